// Multi-face push/pull: planning and publication on real models. Every published row is
// validated, checked for coincident vertices and closed outward shells with their volume,
// and undone to the exact dump before it and redone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "model/MultiFaceExtrusion.h"
#include "model/src/pushpull/MultiFacePlan.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/support/EditSupport.h"
#include "model/support/SmallStack.h"

namespace model::edit_testing {
namespace {

using detail::ContextList;
using topology_testing::FaceStyle;
using topology_testing::LiveIds;

constexpr const char* kFoldBack = "Extrude can't move faces that fold back onto each other.";
constexpr const char* kInsideOut = "The distance is too large: a face would turn inside out.";
constexpr const char* kObstacle = "Extrude would run into other geometry; try a smaller distance.";
constexpr const char* kSelfCollision = "The extruded faces would run into each other; try a smaller distance.";

// Faces as loops of point indexes, written straight through one writer with shared vertices
// and edges.
struct Mesh {
  std::vector<Point> points;
  std::vector<std::vector<std::vector<int>>> faces;
  std::vector<FaceStyle> styles;  // per face, or empty for none
};

std::vector<EntityId> WriteMesh(TopologyModel& m, const Mesh& mesh) {
  std::vector<EntityId> faces;
  Write(m, [&](detail::MutationWriter& writer) {
    std::vector<EntityId> vertices;
    for (const Point& p : mesh.points) {
      vertices.push_back(writer.CreateEntity(EntityKind::Vertex, detail::VertexData{p}));
      writer.AddToContext(0, vertices.back());
    }
    std::map<std::pair<int, int>, EntityId> edges;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
      std::vector<detail::FaceLoopSpec> loops;
      for (const auto& loop : mesh.faces[f]) {
        detail::FaceLoopSpec& spec = loops.emplace_back();
        for (std::size_t i = 0; i < loop.size(); ++i) {
          const int a = loop[i];
          const int b = loop[(i + 1) % loop.size()];
          auto [it, inserted] = edges.try_emplace({std::min(a, b), std::max(a, b)});
          if (inserted) {
            detail::EdgeData edge;
            edge.start = vertices[std::min(a, b)];
            edge.end = vertices[std::max(a, b)];
            it->second = writer.CreateEntity(EntityKind::Edge, edge);
            writer.AddToContext(0, it->second);
          }
          spec.edges.push_back(it->second);
          spec.reversed.push_back(a > b);
        }
      }
      const FaceStyle style = f < mesh.styles.size() ? mesh.styles[f] : FaceStyle{};
      faces.push_back(writer.CreateFace(0, loops, style.material, style.hidden, style.texture,
                                        style.plugin, style.layer));
    }
  });
  return faces;
}

// A prism over the counter-clockwise outline `section` (in x, y) from z = 0 to z = height:
// faces bottom, top, then one side per outline edge, all facing outward.
Mesh Prism(const std::vector<std::array<double, 2>>& section, double height) {
  Mesh mesh;
  const int n = static_cast<int>(section.size());
  for (const auto& [x, y] : section) mesh.points.push_back(Point{x, y, 0});
  for (const auto& [x, y] : section) mesh.points.push_back(Point{x, y, height});
  std::vector<int> bottom;
  std::vector<int> top;
  for (int i = n - 1; i >= 0; --i) bottom.push_back(i);
  for (int i = 0; i < n; ++i) top.push_back(n + i);
  mesh.faces.push_back({bottom});
  mesh.faces.push_back({top});
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    mesh.faces.push_back({{i, j, n + j, n + i}});
  }
  return mesh;
}

// Vertices of a grid z = height(x, y) over [0, columns] × [0, rows], split into triangles.
Mesh Terrain(int columns, int rows, const std::function<double(double, double)>& height) {
  Mesh mesh;
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= columns; ++x) mesh.points.push_back(Point{double(x), double(y), height(x, y)});
  }
  const auto at = [&](int x, int y) { return y * (columns + 1) + x; };
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      mesh.faces.push_back({{at(x, y), at(x + 1, y), at(x + 1, y + 1)}});
      mesh.faces.push_back({{at(x, y), at(x + 1, y + 1), at(x, y + 1)}});
    }
  }
  return mesh;
}

std::vector<Face> Handles(TopologyModel& m, const std::vector<EntityId>& ids) {
  std::vector<Face> faces;
  for (EntityId id : ids) faces.emplace_back(m.GetModel().State(), id);
  return faces;
}

std::expected<std::shared_ptr<detail::ExtrudeFacesPlanData>, ModelError> Plan(
    TopologyModel& m, const std::vector<EntityId>& ids, double distance,
    SeparateFaces separate = SeparateFaces::kOff) {
  return PlanExtrudeFaces(m.Root(), Handles(m, ids), distance, separate, Transform::Identity(),
                          std::nullopt);
}

void ExpectNoCoincidentVertices(const ModelState& state) {
  const std::vector<EntityId> vertices = LiveIds(state, ContextList::Vertices);
  std::vector<Point> points;
  for (EntityId v : vertices) points.push_back(state.RecordAt(v).As<detail::VertexData>().position);
  std::vector<std::size_t> order(points.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) { return points[a].x < points[b].x; });
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t j = i + 1; j < order.size() && points[order[j]].x - points[order[i]].x <= 1e-9; ++j) {
      EXPECT_GT(cgmath::Distance(points[order[i]], points[order[j]]), 1e-9)
          << vertices[order[i]].GetValue() << " " << vertices[order[j]].GetValue();
    }
  }
}

// Plans and publishes in one stepped operation; then no coincident vertices.
std::expected<std::vector<Face>, ModelError> PushPull(TopologyModel& m, const std::vector<EntityId>& ids,
                                                      double distance,
                                                      SeparateFaces separate = SeparateFaces::kOff) {
  auto result = Step(m, [&](ModelOperation& operation) -> std::expected<std::vector<Face>, ModelError> {
    auto plan = Plan(m, ids, distance, separate);
    if (!plan) return std::unexpected(plan.error());
    return PublishExtrudeFaces(m.Root(), operation, *plan);
  });
  ExpectNoCoincidentVertices(m.State());
  return result;
}

double TotalClosedVolume(const ModelState& state) {
  double volume = 0.0;
  for (const Shell& shell : ClosedShells(state)) {
    EXPECT_TRUE(shell.opposite);
    volume += SignedVolume(state, shell.faces);
  }
  return volume;
}

std::size_t LiveFaceCount(const ModelState& state) { return LiveIds(state, ContextList::Faces).size(); }

Point VertexPosition(const ModelState& state, EntityId v) {
  return state.RecordAt(v).As<detail::VertexData>().position;
}

bool HasVertexAt(const ModelState& state, const Point& p) {
  for (EntityId v : LiveIds(state, ContextList::Vertices)) {
    if (cgmath::Distance(VertexPosition(state, v), p) <= 1e-9) return true;
  }
  return false;
}

// The L section in (x, y): a 2 × 2 square missing its upper right quarter.
const std::vector<std::array<double, 2>> kLSection = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

TEST(MultiFaceExtrusion, LShapedSolidTwoOuterFacesAtRightAngles) {
  struct Case {
    const char* name;
    SeparateFaces separate;
    double volume;       // the L prism of area 3 grown by the two moved faces
    std::size_t shells;  // closed shells afterwards
  };
  // Joined: the new section is the L grown to [−0.5, 2] × [−0.5, 2] minus the notch: 5.25.
  // Separate: each face moves on its own and the corner between them stays empty: 3 + 1 + 1.
  const Case kCases[] = {{"joined", SeparateFaces::kOff, 5.25, 1}, {"separate", SeparateFaces::kOn, 5.0, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const std::vector<EntityId> faces = WriteMesh(m, Prism(kLSection, 1.0));
    // Sides 2 (y = 0, facing −y) and 7 (x = 0, facing −x) meet at the convex edge x = y = 0.
    auto result = PushPull(m, {faces[2], faces[7]}, 0.5, c.separate);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->size(), 2u);
    EXPECT_EQ(ClosedShells(m.State()).size(), c.shells);
    EXPECT_NEAR(TotalClosedVolume(m.State()), c.volume, 1e-9);
    if (c.separate == SeparateFaces::kOff) {
      // d·(n_a + n_b) from the corner edge's ends.
      EXPECT_TRUE(HasVertexAt(m.State(), Point{-0.5, -0.5, 0}));
      EXPECT_TRUE(HasVertexAt(m.State(), Point{-0.5, -0.5, 1}));
    } else {
      EXPECT_TRUE(HasVertexAt(m.State(), Point{0, -0.5, 0}));
      EXPECT_TRUE(HasVertexAt(m.State(), Point{-0.5, 0, 0}));
      EXPECT_FALSE(HasVertexAt(m.State(), Point{-0.5, -0.5, 0}));
    }
  }
}

TEST(MultiFaceExtrusion, BoxTopStretchesItsSides) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  auto result = PushPull(m, {box[1]}, 0.5);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  ASSERT_EQ(result->size(), 1u);
  EXPECT_EQ(LiveFaceCount(m.State()), 6u);
  EXPECT_EQ(ClosedShells(m.State()).size(), 1u);
  EXPECT_NEAR(TotalClosedVolume(m.State()), 1.5, 1e-12);
  EXPECT_EQ(LiveIds(m.State(), ContextList::Vertices).size(), 8u);
  EXPECT_EQ(LiveIds(m.State(), ContextList::Edges).size(), 12u);
}

TEST(MultiFaceExtrusion, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<std::vector<EntityId>(TopologyModel&)> build;  // returns the faces to move
    double distance;
    const char* message;
  };
  const Case kCases[] = {
      {"two faces back to back",
       [](TopologyModel& m) {
         Mesh sheet;
         // A square facing up and a triangle folded flat onto it across their shared edge.
         sheet.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0}};
         sheet.faces = {{{0, 1, 2, 3}}, {{0, 3, 4}}};
         return WriteMesh(m, sheet);
       },
       0.25, kFoldBack},
      {"truncated pyramid top past the apex",
       [](TopologyModel& m) {
         // Base 2 × 2 at z = 0, top 1 × 1 at z = 1: the sides meet at z = 2.
         Mesh frustum;
         frustum.points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0},
                           {0.5, 0.5, 1}, {1.5, 0.5, 1}, {1.5, 1.5, 1}, {0.5, 1.5, 1}};
         frustum.faces = {{{4, 5, 6, 7}}, {{3, 2, 1, 0}}, {{0, 1, 5, 4}},
                          {{1, 2, 6, 5}}, {{2, 3, 7, 6}}, {{3, 0, 4, 7}}};
         return std::vector<EntityId>{WriteMesh(m, frustum).front()};
       },
       1.5, kInsideOut},
      {"a face pulled into a plate above it",
       [](TopologyModel& m) {
         const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
         Mesh plate;
         plate.points = {{-1, -1, 1.5}, {2, -1, 1.5}, {2, 2, 1.5}, {-1, 2, 1.5}};
         plate.faces = {{{0, 1, 2, 3}}};
         WriteMesh(m, plate);
         return std::vector<EntityId>{box[1]};
       },
       1.0, kObstacle},
      {"a step's low top pulled flush with its high top",
       [](TopologyModel& m) {
         // Section in x, z: the riser at x = 1 runs together once the low top reaches z = 2.
         Mesh step = Prism({{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}, 1.0);
         for (Point& p : step.points) p = Point{p.x, p.z, p.y};  // the section into x, z
         for (auto& face : step.faces) std::ranges::reverse(face.front());
         return std::vector<EntityId>{WriteMesh(m, step)[6]};
       },
       1.0, "The distance is too large: a face around the extrusion would disappear."},
      {"two separate surfaces toward each other",
       [](TopologyModel& m) {
         Mesh pair;
         pair.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
         pair.faces = {{{0, 1, 2, 3}}, {{7, 6, 5, 4}}};
         return WriteMesh(m, pair);
       },
       0.6, kSelfCollision},
      {"a face whose boundary runs out along a slit and back",
       [](TopologyModel& m) {
         Mesh slit;
         slit.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0}};
         slit.faces = {{{0, 1, 2, 3, 0, 4}}};
         return WriteMesh(m, slit);
       },
       0.5, "Extrude can't move a face whose boundary runs along one edge twice."},
      {"a face whose corners lie on one line",
       [](TopologyModel& m) {
         Mesh line;
         line.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
         line.faces = {{{0, 1, 2}}};
         return WriteMesh(m, line);
       },
       0.5, "Extrude can't move a degenerate face."},
      {"a holed top pulled until its widening hole crosses its narrowing sides",
       [](TopologyModel& m) {
         // The outer sides lean in by 0.5, the long hole's sides out by 0.25: pulled up 1.2 the
         // top's outline is 2.8 wide and the hole 3.6 long and 1.6 wide.
         Mesh block;
         const auto ring = [&](double x, double y, double z) {
           constexpr std::array<std::array<double, 2>, 4> kCorners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
           for (const auto& [sx, sy] : kCorners) block.points.push_back(Point{sx * x, sy * y, z});
         };
         ring(2.5, 2.5, 0);   // 0..3 outer, bottom
         ring(2, 2, 1);       // 4..7 outer, top
         ring(1.5, 0.5, 1);   // 8..11 hole, top
         ring(1.25, 0.25, 0); // 12..15 hole, bottom
         block.faces.push_back({{4, 5, 6, 7}, {11, 10, 9, 8}});
         for (int i = 0; i < 4; ++i) {
           const int j = (i + 1) % 4;
           block.faces.push_back({{i, j, 4 + j, 4 + i}});
           block.faces.push_back({{8 + i, 8 + j, 12 + j, 12 + i}});
         }
         return std::vector<EntityId>{WriteMesh(m, block).front()};
       },
       1.2, "Extrude would make an invalid face; try a smaller distance."},
      {"a warped cap with a corner a rounding outside its edge",
       [](TopologyModel& m) {
         // The quads of WarpedCapIsSplitWithSoftSmoothDiagonals; the first has a fifth corner
         // 1e-13 outside the middle of its lower edge, in its plane z = 0.5x + 0.3y, so that
         // the ear cut off there has no plane.
         const double f[] = {0.0, 0.5, 0.2};
         const double g[] = {0.0, 0.3, 0.1};
         Mesh mesh;
         for (int y = 0; y <= 2; ++y) {
           for (int x = 0; x <= 2; ++x) mesh.points.push_back(Point{double(x), double(y), f[x] + g[y]});
         }
         mesh.points.push_back(Point{0.5, -1e-13, 0.25 - 0.3e-13});
         mesh.faces = {{{0, 9, 1, 4, 3}}, {{1, 2, 5, 4}}, {{3, 4, 7, 6}}, {{4, 5, 8, 7}}};
         return WriteMesh(m, mesh);
       },
       0.2, "Extrude can't split a warped face into triangles."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const std::vector<EntityId> faces = c.build(m);
    const std::string before = ExactDump(m.State());
    auto result = PushPull(m, faces, c.distance);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().code, ModelErrorCode::kGeometry);
    EXPECT_EQ(ExactDump(m.State()), before);
  }
}

// Two squares facing each other 1 apart among a row of separate squares, all pulled 0.6 at
// once: the pair crosses wherever it stands in the row, however many faces the row adds to
// the checks; without the pair's upper square the same row pulls up.
TEST(MultiFaceExtrusion, FacesRunningIntoEachOtherAmongManyAreFound) {
  struct Case {
    int bystanders;
    int pairAt;  // the pair's place in the row
  };
  const Case kCases[] = {{0, 0}, {9, 0}, {9, 9}, {60, 0}, {60, 31}, {60, 60}, {300, 7}, {300, 150}, {300, 300}};
  for (const Case& c : kCases) {
    for (const bool withUpper : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.bystanders << " squares, pair at " << c.pairAt
                                      << (withUpper ? "" : ", lower square alone"));
      TopologyModel m;
      Mesh row;
      const auto square = [&](double x, double z, bool up) {
        const int base = static_cast<int>(row.points.size());
        row.points.insert(row.points.end(), {{x, 0, z}, {x + 1, 0, z}, {x + 1, 1, z}, {x, 1, z}});
        if (up) {
          row.faces.push_back({{base, base + 1, base + 2, base + 3}});
        } else {
          row.faces.push_back({{base + 3, base + 2, base + 1, base}});
        }
      };
      for (int k = 0; k <= c.bystanders; ++k) {
        const double x = 2.0 * k;
        square(x, 0, true);
        if (k == c.pairAt && withUpper) square(x, 1, false);
      }
      const std::vector<EntityId> faces = WriteMesh(m, row);
      const std::string before = ExactDump(m.State());
      auto result = PushPull(m, faces, 0.6);
      if (withUpper) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, kSelfCollision);
        EXPECT_EQ(ExactDump(m.State()), before);
      } else {
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(LiveFaceCount(m.State()), 6 * faces.size());
      }
    }
  }
}

// A row of separate squares pulled 1 up, with a plate across the walls of one of them, a
// pair of squares facing each other 1 apart (as above) at another, or both: the plate is met
// wherever it stands in the row, and when both are there the plate is what refuses, as the
// faces are checked against other geometry before against each other.
TEST(MultiFaceExtrusion, ObstaclesAmongManyAreFoundBeforeCrossingFaces) {
  struct Case {
    int bystanders;
    int plateAt;  // -1: no plate
    int pairAt;   // -1: no pair
    const char* message;
  };
  const Case kCases[] = {{0, 0, -1, kObstacle},     {300, 0, -1, kObstacle},   {300, 120, -1, kObstacle},
                         {300, 300, -1, kObstacle}, {300, 290, 5, kObstacle},  {300, 5, 290, kObstacle},
                         {300, 150, 150, kObstacle}, {300, -1, 290, kSelfCollision}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.bystanders << " squares, plate at " << c.plateAt << ", pair at "
                                      << c.pairAt);
    TopologyModel m;
    Mesh row;
    const auto quad = [&](std::array<Point, 4> corners) {
      const int base = static_cast<int>(row.points.size());
      row.points.insert(row.points.end(), corners.begin(), corners.end());
      row.faces.push_back({{base, base + 1, base + 2, base + 3}});
    };
    for (int k = 0; k <= c.bystanders; ++k) {
      const double x = 2.0 * k;
      quad({Point{x, 0, 0}, Point{x + 1, 0, 0}, Point{x + 1, 1, 0}, Point{x, 1, 0}});
      if (k == c.pairAt) quad({Point{x, 1, 1}, Point{x + 1, 1, 1}, Point{x + 1, 0, 1}, Point{x, 0, 1}});
    }
    std::vector<EntityId> faces = WriteMesh(m, row);
    if (c.plateAt >= 0) {
      // Wider than the square, narrower than the gap to its neighbours, halfway up its walls.
      const double x = 2.0 * c.plateAt;
      Mesh plate;
      plate.points = {{x - 0.25, -0.25, 0.5}, {x + 1.25, -0.25, 0.5}, {x + 1.25, 1.25, 0.5}, {x - 0.25, 1.25, 0.5}};
      plate.faces = {{{0, 1, 2, 3}}};
      WriteMesh(m, plate);
    }
    const std::string before = ExactDump(m.State());
    auto result = PushPull(m, faces, c.pairAt >= 0 ? 0.6 : 1.0);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(ExactDump(m.State()), before);
  }
}

// A step's low top, whose riser would disappear, and a holed top that would make an invalid
// face, pulled together, alone or with many separate squares selected between them: the
// holed top refuses in either order, as the riser, a neighbour, is planned after every
// selected face, however many faces the checks share among threads.
TEST(MultiFaceExtrusion, TheFirstRefusedFaceDecidesAmongMany) {
  constexpr const char* kInvalid = "Extrude would make an invalid face; try a smaller distance.";
  const auto refusal = [&](bool stepFirst, int bystanders) {
    TopologyModel m;
    const auto shifted = [](Mesh mesh, double dx) {
      for (Point& p : mesh.points) p = Point{p.x + dx, p.y, p.z};
      return mesh;
    };
    // As in RefusalsChangeNothing, pulled 1: the step's riser runs together; the hole, 3.5
    // long, crosses the top's sides, 3 apart.
    Mesh step = Prism({{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}, 1.0);
    for (Point& p : step.points) p = Point{p.x, p.z, p.y};
    for (auto& face : step.faces) std::ranges::reverse(face.front());
    Mesh block;
    const auto ring = [&](double x, double y, double z) {
      constexpr std::array<std::array<double, 2>, 4> kCorners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
      for (const auto& [sx, sy] : kCorners) block.points.push_back(Point{sx * x, sy * y, z});
    };
    ring(2.5, 2.5, 0);
    ring(2, 2, 1);
    ring(1.5, 0.5, 1);
    ring(1.25, 0.25, 0);
    block.faces.push_back({{4, 5, 6, 7}, {11, 10, 9, 8}});
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      block.faces.push_back({{i, j, 4 + j, 4 + i}});
      block.faces.push_back({{8 + i, 8 + j, 12 + j, 12 + i}});
    }
    Mesh row;
    for (int k = 0; k < bystanders; ++k) {
      const double x = 2.0 * k;
      const int base = static_cast<int>(row.points.size());
      row.points.insert(row.points.end(), {{x, 20, 0}, {x + 1, 20, 0}, {x + 1, 21, 0}, {x, 21, 0}});
      row.faces.push_back({{base, base + 1, base + 2, base + 3}});
    }
    const EntityId stepTop = WriteMesh(m, shifted(step, -20))[6];
    const EntityId holedTop = WriteMesh(m, shifted(block, -40)).front();
    std::vector<EntityId> selected = WriteMesh(m, row);
    selected.insert(selected.begin(), stepFirst ? stepTop : holedTop);
    selected.push_back(stepFirst ? holedTop : stepTop);
    const std::string before = ExactDump(m.State());
    auto result = PushPull(m, selected, 1.0);
    EXPECT_EQ(ExactDump(m.State()), before);
    return result.has_value() ? std::string("pulled") : result.error().message;
  };
  for (const bool stepFirst : {true, false}) {
    SCOPED_TRACE(stepFirst ? "step first" : "holed top first");
    EXPECT_EQ(refusal(stepFirst, 0), kInvalid);
    EXPECT_EQ(refusal(stepFirst, 400), kInvalid);
  }
}

// Two free faces pulled together: the placed texture moves with its cap, and the plain face's
// cap and base get no placement.
TEST(MultiFaceExtrusion, FreeCapsCarryOnlyTheTextureTheyHad) {
  TopologyModel m;
  EntityId paint;
  EntityId placed;
  EntityId plain;
  UvTransform placement;
  placement.m = {0.5, 0.1, 0.0, -0.1, 0.5, 0.0, 3.0, 7.0, 1.0};
  m.Setup([&] {
    paint = m.Material("paint");
    FaceStyle style;
    style.material = paint;
    style.texture = placement;
    placed = m.Face({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, style);
    plain = m.Face({{{3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {3, 1, 0}}});
  });
  const Point probe{0.3, 0.6, 0};
  const cgmath::Point2<double> uvBefore = Face(m.GetModel().State(), placed).TextureCoordinates(probe);

  auto caps = PushPull(m, {placed, plain}, 0.75);
  ASSERT_TRUE(caps.has_value()) << caps.error().message;
  ASSERT_EQ(caps->size(), 2u);
  EXPECT_NEAR(TotalClosedVolume(m.State()), 1.5, 1e-12);
  std::size_t placedFaces = 0;
  for (const Face& cap : *caps) {
    const auto& data = m.State().RecordAt(cap.Id()).As<detail::FaceData>();
    const std::optional<cgmath::BBox3<double>> box = cap.Bounds();
    ASSERT_TRUE(box.has_value());
    if (box->min.x < 2) {
      ASSERT_TRUE(data.TexturePlacement().has_value());
      const cgmath::Point2<double> uvAfter = cap.TextureCoordinates(probe + Vector{0, 0, 0.75});
      EXPECT_NEAR(uvAfter.x, uvBefore.x, 1e-9);
      EXPECT_NEAR(uvAfter.y, uvBefore.y, 1e-9);
    } else {
      EXPECT_FALSE(data.TexturePlacement().has_value());
    }
  }
  for (EntityId face : LiveIds(m.State(), ContextList::Faces)) {
    const auto& data = m.State().RecordAt(face).As<detail::FaceData>();
    if (data.TexturePlacement().has_value()) ++placedFaces;
  }
  // The placed face's cap and its base.
  EXPECT_EQ(placedFaces, 2u);
}

TEST(MultiFaceExtrusion, NeighboursKeepTheirAttributes) {
  TopologyModel m;
  EntityId paint;
  EntityId layer;
  m.Setup([&] {
    paint = m.Material("paint");
    layer = m.Layer("walls");
  });
  FaceStyle style;
  style.material = paint;
  style.layer = layer;
  style.plugin = topology_testing::Plugin({{"k", "v"}});
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1}, style);
  auto result = PushPull(m, {box[1]}, -0.25);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_NEAR(TotalClosedVolume(m.State()), 0.75, 1e-12);
  for (EntityId face : LiveIds(m.State(), ContextList::Faces)) {
    const auto& data = m.State().RecordAt(face).As<detail::FaceData>();
    EXPECT_EQ(data.Material(), paint);
    EXPECT_EQ(data.Layer(), layer);
    EXPECT_TRUE(detail::PluginDataEqual(data.PluginData(), style.plugin));
  }
}

TEST(MultiFaceExtrusion, RemovedEdgeDissolvesItsCurve) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  EntityId topEdge;
  EntityId loose;
  EntityId curve;
  m.Setup([&] {
    topEdge = m.EdgeBetween(Point{0, 0, 1}, Point{1, 0, 1});
    loose = m.EdgeBetween(Point{1, 0, 1}, Point{2, 0, 1});
    curve = m.Curve({topEdge, loose});
  });
  auto result = PushPull(m, {box[1]}, 0.5);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(m.State().RecordAt(topEdge).IsDeleted());
  EXPECT_TRUE(m.State().RecordAt(curve).IsDeleted());
  ASSERT_FALSE(m.State().RecordAt(loose).IsDeleted());
  EXPECT_FALSE(m.State().RecordAt(loose).As<detail::EdgeData>().Curve().has_value());
  // The loose edge keeps its end on the side faces, which now pass through it.
  EXPECT_TRUE(HasVertexAt(m.State(), Point{1, 0, 1}));
  EXPECT_NEAR(TotalClosedVolume(m.State()), 1.5, 1e-12);
}

TEST(MultiFaceExtrusion, InsetFacePushedAndPulled) {
  struct Case {
    const char* name;
    double distance;
    double volume;
    std::size_t faces;
  };
  // A 0.5 × 0.5 square inside the box top: a pocket or a boss, walls on all four edges.
  const Case kCases[] = {{"pocket", -0.3, 1.0 - 0.075, 11}, {"boss", 0.3, 1.0 + 0.075, 11}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    Mesh box = Prism({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1.0);
    const int base = static_cast<int>(box.points.size());
    for (const auto& [x, y] : std::vector<std::array<double, 2>>{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}) {
      box.points.push_back(Point{x, y, 1});
    }
    box.faces[1].push_back({base + 3, base + 2, base + 1, base});  // the top's hole
    box.faces.push_back({{base, base + 1, base + 2, base + 3}});
    const std::vector<EntityId> faces = WriteMesh(m, box);
    auto result = PushPull(m, {faces.back()}, c.distance);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(LiveFaceCount(m.State()), c.faces);
    EXPECT_NEAR(TotalClosedVolume(m.State()), c.volume, 1e-12);
  }
}

TEST(MultiFaceExtrusion, CollinearWallsMergeIntoOne) {
  TopologyModel m;
  Mesh face;
  face.points = {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  face.faces = {{{0, 1, 2, 3, 4}}};
  const std::vector<EntityId> faces = WriteMesh(m, face);
  auto result = PushPull(m, faces, 1.0);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Cap, base and four walls: the two walls along y = 0 became one six-cornered face.
  EXPECT_EQ(LiveFaceCount(m.State()), 6u);
  EXPECT_NEAR(TotalClosedVolume(m.State()), 1.0, 1e-12);
}

TEST(MultiFaceExtrusion, NewVerticesWeldOntoNearbyVertices) {
  struct Case {
    const char* name;
    double offset;  // of the neighbouring plate above the moved corners
    std::size_t vertices;
  };
  const Case kCases[] = {{"within 1e-9", 0.5e-9, 10}, {"2e-9 away", 2e-9, 12}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    Mesh mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                   {1, 0, 1 + c.offset}, {2, 0, 1 + c.offset}, {2, 1, 1 + c.offset}, {1, 1, 1 + c.offset}};
    mesh.faces = {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}};
    const std::vector<EntityId> faces = WriteMesh(m, mesh);
    auto result = PushPull(m, {faces[0]}, 1.0);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(LiveIds(m.State(), ContextList::Vertices).size(), c.vertices);
  }
}

TEST(MultiFaceExtrusion, NewVertexInsideAnEdgeSplitsThatFace) {
  // A unit square pulled up to a plate whose left edge (x = 1, z = 1) runs past both of the
  // square's new corners, or past one only. Other squares pulled with it change how the
  // planned vertices are looked up: many of them make the plate's edge long against their
  // spacing, and a crowd of tiny ones packs many vertices close together.
  struct Others {
    double x0, y0;  // corner of the first
    double side, spacing;
    int columns, rows;
  };
  struct Row {
    const char* name;
    double plateFrom, plateTo;  // the plate's extent along y
    std::vector<Others> others;
    // The plate's corners once split: one more for each new corner inside its edge.
    std::size_t plateCorners = 6;
  };
  const Row kRows[] = {
      {"alone", -0.5, 1.5, {}},
      {"among many squares, the plate's edge long", -100, 101, {{10, 0, 1, 2, 10, 10}}},
      {"beside a crowd of tiny squares", -0.5, 1.5, {{5, 0, 0.001, 0.002, 10, 10}}},
      // The corner at y = 0 lies inside the plate's edge, the one at y = 1 past its end: the
      // first alone splits the plate, whichever corner is looked at before or after it.
      {"the plate under one new corner only", -0.5, 0.5, {}, 5},
      // As many planned faces as the checks share among threads.
      {"the plate under one new corner only, among many squares", -0.5, 0.5, {{10, 0, 1, 2, 30, 10}}, 5},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    TopologyModel m;
    Mesh mesh;
    mesh.points = {
        {0, 0, 0},           {1, 0, 0},          {1, 1, 0}, {0, 1, 0}, {1, row.plateFrom, 1}, {2, row.plateFrom, 1},
        {2, row.plateTo, 1}, {1, row.plateTo, 1}};
    mesh.faces = {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}};
    for (const Others& o : row.others) {
      for (int r = 0; r < o.rows; ++r) {
        for (int c = 0; c < o.columns; ++c) {
          const double x = o.x0 + c * o.spacing, y = o.y0 + r * o.spacing;
          const int first = static_cast<int>(mesh.points.size());
          mesh.points.insert(mesh.points.end(),
                             {{x, y, 0}, {x + o.side, y, 0}, {x + o.side, y + o.side, 0}, {x, y + o.side, 0}});
          mesh.faces.push_back({{first, first + 1, first + 2, first + 3}});
        }
      }
    }
    std::vector<EntityId> faces = WriteMesh(m, mesh);
    std::vector<EntityId> selected{faces[0]};
    selected.insert(selected.end(), faces.begin() + 2, faces.end());
    auto result = PushPull(m, selected, 1.0);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(m.State().RecordAt(faces[1]).IsDeleted());
    // The plate's left edge now runs through the new corners inside it; the piece of it along
    // the cap's edge is shared by the plate, the cap and the wall.
    std::size_t plateCorners = 0;
    std::size_t sharedByThree = 0;
    for (EntityId face : LiveIds(m.State(), ContextList::Faces)) {
      const auto loops = detail::FaceLoopPoints(m.State(), face, Transform::Identity());
      if (loops.front().front().x >= 1.0 && loops.front().size() > 4) plateCorners = loops.front().size();
    }
    for (EntityId edge : LiveIds(m.State(), ContextList::Edges)) {
      if (m.State().EdgeUsesOfEdge(0, edge).size() == 3) ++sharedByThree;
    }
    EXPECT_EQ(plateCorners, row.plateCorners);
    EXPECT_EQ(sharedByThree, 1u);
    // Each square pulled became a closed box of six faces, beside the split plate.
    EXPECT_EQ(LiveFaceCount(m.State()), 1 + 6 * selected.size());
  }
}

TEST(MultiFaceExtrusion, FreeTerrainBecomesOneClosedSolid) {
  TopologyModel m;
  const auto height = [](double x, double y) { return 0.3 * std::sin(0.7 * x) * std::cos(0.5 * y) + 0.05 * x; };
  const std::vector<EntityId> faces = WriteMesh(m, Terrain(20, 20, height));
  double area = 0.0;
  for (EntityId face : faces) area += topology_testing::FaceArea(m.State(), face);
  auto result = PushPull(m, faces, 0.1);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->size(), faces.size());
  const std::vector<Shell> shells = ClosedShells(m.State());
  ASSERT_EQ(shells.size(), 1u);
  EXPECT_EQ(shells.front().faces.size(), LiveFaceCount(m.State()));
  // A thin slab over a gentle terrain: about its area times the distance.
  EXPECT_NEAR(SignedVolume(m.State(), shells.front().faces), area * 0.1, area * 0.1 * 0.02);
}

TEST(MultiFaceExtrusion, WarpedCapIsSplitWithSoftSmoothDiagonals) {
  // Four planar quads z = f(x) + g(y) whose planes miss each other at the middle vertex, so the
  // least-squares corner leaves every cap's plane.
  const double f[] = {0.0, 0.5, 0.2};
  const double g[] = {0.0, 0.3, 0.1};
  Mesh mesh;
  for (int y = 0; y <= 2; ++y) {
    for (int x = 0; x <= 2; ++x) mesh.points.push_back(Point{double(x), double(y), f[x] + g[y]});
  }
  const auto at = [](int x, int y) { return y * 3 + x; };
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) mesh.faces.push_back({{at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)}});
  }
  TopologyModel m;
  const std::vector<EntityId> faces = WriteMesh(m, mesh);
  std::set<EntityId> oldVertices;
  for (EntityId v : LiveIds(m.State(), ContextList::Vertices)) oldVertices.insert(v);
  auto result = PushPull(m, faces, 0.2);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->size(), 8u);  // every cap in two triangles
  int capDiagonals = 0;
  for (EntityId e : LiveIds(m.State(), ContextList::Edges)) {
    const auto& edge = m.State().RecordAt(e).As<detail::EdgeData>();
    const bool onCap = !oldVertices.contains(edge.start) && !oldVertices.contains(edge.end);
    if (onCap && edge.soft && edge.smooth) ++capDiagonals;
    if (onCap && !(edge.soft && edge.smooth)) EXPECT_FALSE(edge.soft || edge.smooth);
  }
  EXPECT_EQ(capDiagonals, 4);
  EXPECT_EQ(ClosedShells(m.State()).size(), 1u);
}

TEST(MultiFaceExtrusion, ZeroDistancePreviewsTheFacesAndWritesNothing) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  const auto toWorld = Transform::Translation({0, 0, 5});
  auto plan = PlanExtrudeFaces(m.Root(), Handles(m, {box[1], box[1]}), 0.0, SeparateFaces::kOff, toWorld,
                               std::nullopt);
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  ASSERT_EQ((*plan)->previewPolygons.size(), 1u);
  EXPECT_EQ((*plan)->previewPolygons.front().front().front(), (Point{0, 0, 6}));
  const std::string before = ExactDump(m.State());
  auto published = Step(m, [&](ModelOperation& op) { return PublishExtrudeFaces(m.Root(), op, *plan); });
  ASSERT_TRUE(published.has_value());
  EXPECT_TRUE(published->empty());
  EXPECT_EQ(ExactDump(m.State()), before);
}

// Rows of separate squares, with a holed square among them, pulled up: the preview holds
// each cap and wall once, at the corners the geometry gives, however many faces the checks
// share among threads.
TEST(MultiFaceExtrusion, ManyFacesPreviewTheirOutlines) {
  // Loops of coordinates, each loop sorted, then the loops: one outline whatever the order.
  using Outline = std::vector<std::vector<std::array<double, 3>>>;
  const auto canonical = [](const std::vector<std::vector<Point>>& loops) {
    Outline outline;
    for (const auto& loop : loops) {
      auto& coordinates = outline.emplace_back();
      for (const Point& p : loop) coordinates.push_back({p.x, p.y, p.z});
      std::ranges::sort(coordinates);
    }
    std::ranges::sort(outline);
    return outline;
  };
  const auto raised = [](const Point& p, double d) { return Point{p.x, p.y, p.z + d}; };
  struct Case {
    int squares;
    int holedAt;  // -1: none
    double distance;
  };
  const Case kCases[] = {{1, -1, 1.0}, {3, 1, 0.5}, {300, -1, 1.0}, {300, 0, 2.0}, {300, 157, 1.0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.squares << " squares, holed at " << c.holedAt);
    TopologyModel m;
    Mesh row;
    std::vector<Outline> expected;
    for (int k = 0; k < c.squares; ++k) {
      const double x = 3.0 * k;
      const std::vector<Point> outer = {{x, 0, 0}, {x + 2, 0, 0}, {x + 2, 2, 0}, {x, 2, 0}};
      std::vector<std::vector<Point>> loops = {outer};
      const int base = static_cast<int>(row.points.size());
      row.points.insert(row.points.end(), outer.begin(), outer.end());
      std::vector<std::vector<int>> face = {{base, base + 1, base + 2, base + 3}};
      if (k == c.holedAt) {
        const std::vector<Point> hole = {{x + 0.5, 0.5, 0}, {x + 0.5, 1.5, 0}, {x + 1.5, 1.5, 0}, {x + 1.5, 0.5, 0}};
        row.points.insert(row.points.end(), hole.begin(), hole.end());
        face.push_back({base + 4, base + 5, base + 6, base + 7});
        loops.push_back(hole);
      }
      row.faces.push_back(face);
      std::vector<std::vector<Point>> cap;
      for (const auto& loop : loops) {
        std::vector<Point>& up = cap.emplace_back();
        for (const Point& p : loop) up.push_back(raised(p, c.distance));
        for (std::size_t i = 0; i < loop.size(); ++i) {
          const Point& a = loop[i];
          const Point& b = loop[(i + 1) % loop.size()];
          expected.push_back(canonical({{a, b, raised(b, c.distance), raised(a, c.distance)}}));
        }
      }
      expected.push_back(canonical(cap));
    }
    const std::vector<EntityId> faces = WriteMesh(m, row);
    auto plan = PlanExtrudeFaces(m.Root(), Handles(m, faces), c.distance, SeparateFaces::kOff, Transform::Identity(),
                                 std::nullopt);
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    std::vector<Outline> preview;
    for (const detail::PolygonSet& polygon : (*plan)->previewPolygons) {
      preview.push_back(canonical(std::vector<std::vector<Point>>(polygon.begin(), polygon.end())));
    }
    std::ranges::sort(preview);
    std::ranges::sort(expected);
    EXPECT_EQ(preview, expected);
  }
}

TEST(MultiFaceExtrusion, EntryRefusals) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  TopologyModel other;
  const std::vector<EntityId> otherBox = AddBox(other, Point{0, 0, 0}, Point{1, 1, 1});
  const Face foreign(other.GetModel().State(), otherBox[0]);
  const Face top(m.GetModel().State(), box[1]);
  Transform singular = Transform::Identity();
  singular.x_axis = {0, 0, 0};
  Transform notFinite = Transform::Identity();
  notFinite.y_axis.z = std::nan("");

  struct Case {
    const char* name;
    std::vector<Face> faces;
    double distance;
    Transform toWorld;
    ModelErrorCode code;
    const char* message;
  };
  const Case kCases[] = {
      {"no faces", {}, 1.0, Transform::Identity(), ModelErrorCode::kGeometry, "Select faces to extrude."},
      {"foreign face", {top, foreign}, 1.0, Transform::Identity(), ModelErrorCode::kInvalidEntity,
       "face does not belong to this drawing context"},
      {"NaN distance", {top}, std::nan(""), Transform::Identity(), ModelErrorCode::kGeometry,
       "The extrusion distance must be finite."},
      {"singular transform", {top}, 1.0, singular, ModelErrorCode::kTransform,
       "extrusion transform must be invertible"},
      {"NaN transform", {top}, 1.0, notFinite, ModelErrorCode::kTransform, "extrusion transform must be finite"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto plan = PlanExtrudeFaces(m.Root(), c.faces, c.distance, SeparateFaces::kOff, c.toWorld, std::nullopt);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().code, c.code);
    EXPECT_EQ(plan.error().message, c.message);
  }
  auto badContext = PlanExtrudeFaces(Entities(m.GetModel().State(), 7), std::vector<Face>{top}, 1.0,
                                     SeparateFaces::kOff, Transform::Identity(), std::nullopt);
  ASSERT_FALSE(badContext.has_value());
  EXPECT_EQ(badContext.error().message, "drawing context is invalid");
  EXPECT_EQ(badContext.error().contexts, std::vector<std::uint64_t>{7});
}

TEST(MultiFaceExtrusion, StalePlansAreRefused) {
  constexpr const char* kStale = "extrusion plan is expired, foreign or stale";
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  auto plan = Plan(m, {box[1]}, 0.5);
  ASSERT_TRUE(plan.has_value());

  {  // outside the open operation
    auto closed = m.GetModel().BeginOperation("closed");
    ASSERT_TRUE(closed.has_value());
    ModelOperation op = std::move(*closed);
    op.Abort();
    auto refused = PublishExtrudeFaces(m.Root(), op, *plan);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Extrude requires the active model operation.");
  }
  // Twice in one operation: the first publication changed the context.
  const std::string before = ExactDump(m.State());
  auto twice = Step(m, [&](ModelOperation& op) -> std::expected<std::vector<Face>, ModelError> {
    auto first = PublishExtrudeFaces(m.Root(), op, *plan);
    EXPECT_TRUE(first.has_value());
    const std::string afterFirst = ExactDump(m.State());
    auto second = PublishExtrudeFaces(m.Root(), op, *plan);
    EXPECT_EQ(ExactDump(m.State()), afterFirst);
    return second;
  });
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().message, kStale);
  EXPECT_EQ(twice.error().code, ModelErrorCode::kInvalidOperation);
  EXPECT_NE(ExactDump(m.State()), before);

  // After the commit, after undo, for another model and without a plan.
  auto afterCommit = Step(m, [&](ModelOperation& op) { return PublishExtrudeFaces(m.Root(), op, *plan); });
  EXPECT_FALSE(afterCommit.has_value());
  auto fresh = Plan(m, {box[0]}, 0.5);
  ASSERT_TRUE(fresh.has_value());
  ASSERT_TRUE(m.GetModel().Undo().has_value());
  auto afterUndo = Step(m, [&](ModelOperation& op) { return PublishExtrudeFaces(m.Root(), op, *fresh); });
  ASSERT_FALSE(afterUndo.has_value());
  EXPECT_EQ(afterUndo.error().message, kStale);
  TopologyModel other;
  AddBox(other, Point{0, 0, 0}, Point{1, 1, 1});
  auto currentPlan = Plan(m, {box[1]}, 0.5);
  ASSERT_TRUE(currentPlan.has_value());
  auto foreign = Step(other, [&](ModelOperation& op) { return PublishExtrudeFaces(other.Root(), op, *currentPlan); });
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(foreign.error().message, kStale);
  auto none = Step(m, [&](ModelOperation& op) { return PublishExtrudeFaces(m.Root(), op, nullptr); });
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, kStale);
}

TEST(MultiFaceExtrusion, PlanNamingWhatTheModelLacksRollsBack) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  struct Case {
    const char* name;
    std::function<void(detail::ExtrudeFacesPlanData&)> spoil;
  };
  const Case kCases[] = {
      {"missing vertex position", [](detail::ExtrudeFacesPlanData& p) { p.newVertexPositions.clear(); }},
      {"missing edge", [](detail::ExtrudeFacesPlanData& p) { p.newEdges.erase(std::prev(p.newEdges.end())); }},
      {"sides naming the edges of other sides",
       [](detail::ExtrudeFacesPlanData& p) { std::ranges::rotate(p.loopEdges, p.loopEdges.begin() + 1); }},
      {"a side naming an edge made for an earlier side",
       [](detail::ExtrudeFacesPlanData& p) { p.loopEdges.back() = p.loopEdges.front(); }},
      {"reused edge of the wrong kind",
       [&](detail::ExtrudeFacesPlanData& p) {
         for (auto& [key, edge] : p.newEdges) {
           if (edge.Reuses()) edge.edge = box[0];
         }
       }},
      {"attributes from an entity of the wrong kind",
       [&](detail::ExtrudeFacesPlanData& p) {
         for (auto& [key, edge] : p.newEdges) {
           if (edge.kind == detail::PlannedEdge::Kind::kInherit) edge.edge = box[0];
         }
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto plan = Plan(m, {box[1]}, 0.5);
    ASSERT_TRUE(plan.has_value());
    auto spoilt = std::make_shared<detail::ExtrudeFacesPlanData>(**plan);
    c.spoil(*spoilt);
    const std::string before = ExactDump(m.State());
    auto result = Step(m, [&](ModelOperation& op) { return PublishExtrudeFaces(m.Root(), op, spoilt); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "extrusion plan does not match the model");
    EXPECT_EQ(ExactDump(m.State()), before);
  }
}

TEST(MultiFaceExtrusion, SurfacesAndOrientation) {
  // A strip of three coplanar squares: the middle one is stored facing down.
  Mesh strip;
  strip.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}};
  strip.faces = {{{0, 1, 5, 4}}, {{1, 5, 6, 2}}, {{2, 3, 7, 6}}};
  struct Case {
    const char* name;
    std::optional<int> reference;
    double top;  // the height the faces end at
  };
  // Two of three face up, so up wins; the reference face keeps its own facing.
  const Case kCases[] = {{"majority", std::nullopt, 0.5}, {"reference", 1, -0.5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const std::vector<EntityId> faces = WriteMesh(m, strip);
    std::optional<Face> reference;
    if (c.reference) reference = Face(m.GetModel().State(), faces[*c.reference]);
    auto result = Step(m, [&](ModelOperation& op) -> std::expected<std::vector<Face>, ModelError> {
      auto plan = PlanExtrudeFaces(m.Root(), Handles(m, faces), 0.5, SeparateFaces::kOff, Transform::Identity(),
                                   reference);
      if (!plan) return std::unexpected(plan.error());
      return PublishExtrudeFaces(m.Root(), op, *plan);
    });
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_TRUE(HasVertexAt(m.State(), Point{1, 0, c.top}));
    ASSERT_EQ(ClosedShells(m.State()).size(), 1u);
    EXPECT_NEAR(TotalClosedVolume(m.State()), 1.5, 1e-12);
  }
}

// A band of quads around the z axis with a half twist: no orientation suits every face.
Mesh MoebiusBand(int n) {
  Mesh mesh;
  for (int i = 0; i < n; ++i) {
    const double theta = 2 * std::numbers::pi * i / n;
    const double phi = theta / 2;
    const Vector radial{std::cos(theta), std::sin(theta), 0};
    const Vector across = radial * (0.3 * std::cos(phi)) + Vector{0, 0, 0.3 * std::sin(phi)};
    const Point centre = cgmath::AsPoint(radial * 2.0);
    mesh.points.push_back(centre + across);
    mesh.points.push_back(centre - across);
  }
  for (int i = 0; i + 1 < n; ++i) mesh.faces.push_back({{2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1}});
  mesh.faces.push_back({{2 * (n - 1), 1, 0, 2 * (n - 1) + 1}});  // the twist joins top to bottom
  return mesh;
}

TEST(MultiFaceExtrusion, SurfaceRefusals) {
  struct Case {
    const char* name;
    Mesh mesh;
    std::vector<int> selected;
    const char* message;
  };
  Mesh fin;
  fin.points = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, 0, 1}, {0, 1, 1}};
  fin.faces = {{{0, 2, 3, 1}}, {{0, 1, 5, 4}}, {{0, 6, 7, 1}}};
  const Case kCases[] = {
      {"three faces on an edge, one selected", fin, {0},
       "Extrude can't move faces along an edge shared by more than two faces."},
      {"one-sided band", MoebiusBand(8), {0, 1, 2, 3, 4, 5, 6, 7},
       "Extrude can't orient the selected faces to one side."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const std::vector<EntityId> faces = WriteMesh(m, c.mesh);
    std::vector<EntityId> selected;
    for (int i : c.selected) selected.push_back(faces[i]);
    auto plan = Plan(m, selected, 0.1);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().message, c.message);
  }
}

TEST(MultiFaceExtrusion, SeparateFacesStillJoinCoplanarNeighbours) {
  TopologyModel m;
  Mesh pair;
  pair.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  pair.faces = {{{0, 1, 4, 3}}, {{1, 2, 5, 4}}};
  const std::vector<EntityId> faces = WriteMesh(m, pair);
  auto result = PushPull(m, faces, 0.5, SeparateFaces::kOn);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // One surface: no wall along the shared edge; the walls along each long side merge.
  EXPECT_EQ(LiveFaceCount(m.State()), 8u);
  ASSERT_EQ(ClosedShells(m.State()).size(), 1u);
  EXPECT_NEAR(TotalClosedVolume(m.State()), 1.0, 1e-12);
}

TEST(MultiFaceExtrusion, TenThousandJoinedFacesPlanOnASmallStack) {
  TopologyModel m;
  Mesh grid;
  const int n = 100;
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) grid.points.push_back(Point{double(x), double(y), 0});
  }
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x;
      grid.faces.push_back({{a, a + 1, a + n + 2, a + n + 1}});
    }
  }
  const std::vector<EntityId> faces = WriteMesh(m, grid);
  std::expected<std::shared_ptr<detail::ExtrudeFacesPlanData>, ModelError> plan =
      std::unexpected(MakeModelError("not run"));
  testing::OnSmallStack([&] { plan = Plan(m, faces, 0.25); });
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  std::size_t caps = 0;
  for (const detail::PlannedFace& face : (*plan)->plannedFaces) caps += face.isCap ? 1 : 0;
  EXPECT_EQ(caps, faces.size());
}

TEST(MultiFaceExtrusionStages, OffsetPlanesSolveByLeastSquares) {
  using detail::OffsetPlane;
  const double s = std::sqrt(0.5);
  struct Case {
    const char* name;
    std::vector<OffsetPlane> planes;
    Vector expected;
  };
  const Case kCases[] = {
      {"none", {}, {0, 0, 0}},
      {"one plane", {{{0, 0, 1}, 2.0}}, {0, 0, 2}},
      {"right angle", {{{0, 0, 1}, 1.0}, {{0, -1, 0}, 1.0}}, {0, -1, 1}},
      {"back to back", {{{0, 0, 1}, 1.0}, {{0, 0, -1}, 1.0}}, {0, 0, 0}},
      {"three and a kept side", {{{0, 0, 1}, 1.0}, {{s, 0, s}, 1.0}, {{0, 1, 0}, 0.0}}, {1.0 / s - 1.0, 0, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Vector p = detail::SolveOffsetPlanes(c.planes);
    EXPECT_NEAR(p.x, c.expected.x, 1e-12);
    EXPECT_NEAR(p.y, c.expected.y, 1e-12);
    EXPECT_NEAR(p.z, c.expected.z, 1e-12);
  }
  std::vector<OffsetPlane> list;
  detail::AddOffsetPlane(list, {{0, 0, 1}, 1.0});
  detail::AddOffsetPlane(list, {{0, 1e-6, 1}, 5.0});  // parallel within the cosine: dropped
  detail::AddOffsetPlane(list, {{0, 0, -1}, 1.0});    // opposite: kept
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].normal.z, -1.0);
}

TEST(MultiFaceExtrusionStages, EdgeOriginsThatCircleEndAtTheFirstRepeat) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, Point{0, 0, 0}, Point{1, 1, 1});
  detail::ExtrudeFacesPlanner planner(m.GetModel().State(), 0, Transform::Identity(), 1.0, SeparateFaces::kOff);
  const auto& edge = m.State().RecordAt(m.State().GetList(0, ContextList::Edges).front()).As<detail::EdgeData>();
  const detail::VertexKey a{edge.start, -1};
  const detail::VertexKey b{edge.end, -1};
  const detail::VertexKey na{edge.start, 0};
  const detail::VertexKey nb{edge.end, 0};
  const detail::EdgeKey moved = detail::OrderedEdge(na, nb);
  const detail::EdgeKey existing = detail::OrderedEdge(a, b);
  // moved → existing → moved: the chain stops at `existing`, an edge of the model, whose
  // attributes a derived edge inherits rather than reusing it.
  planner.edgeOrigins[moved] = existing;
  planner.edgeOrigins[existing] = moved;
  const detail::PlannedEdge resolved = planner.ResolveEdge(moved);
  EXPECT_FALSE(resolved.Reuses());
  EXPECT_EQ(resolved.kind, detail::PlannedEdge::Kind::kInherit);
  const detail::PlannedEdge direct = planner.ResolveEdge(detail::OrderedEdge(a, b));
  EXPECT_FALSE(direct.Reuses());  // derived from `moved` through the loop
  planner.edgeOrigins.clear();
  EXPECT_TRUE(planner.ResolveEdge(existing).Reuses());
}

}  // namespace
}  // namespace model::edit_testing
