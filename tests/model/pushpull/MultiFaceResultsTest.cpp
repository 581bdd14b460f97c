// Multi-face push/pull results pinned exactly: each scene is planned and published and the
// whole model state afterwards (every record with its id, every context list) must hash to the
// value recorded for it. Speed work on planning or publication must leave these unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/MultiFaceExtrusion.h"
#include "model/support/EditSupport.h"
#include "model/support/PushPullSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::AddSquare;
using topology_testing::FaceStyle;
using topology_testing::P;

// Builds small models, pushes or pulls chosen faces in each, and compares a hash of the resulting
// state with a recorded number. A builder fills a fresh TopologyModel and returns a Scene holding
// the faces to move, the signed distance and whether they move separately. The test then plans and
// publishes that move inside one Step and hashes the dump. Record ids are part of the dump, so the
// order in which a builder creates things matters as much as their shape.
struct Scene {
  std::vector<EntityId> selected;
  double distance = 0.0;
  SeparateFaces separate = SeparateFaces::kOff;
};

// `columns` × `rows` unit squares two apart, each on its own.
std::vector<EntityId> SeparateSquares(TopologyModel& m, int columns, int rows) {
  std::vector<EntityId> faces;
  m.Setup([&] {
    for (int y = 0; y < rows; ++y) {
      // Squares are one unit wide on a pitch of two, so a gap of one remains between neighbours.
      // With 4 columns and 3 rows this gives 12 faces, the last from (6, 4) to (7, 5).
      for (int x = 0; x < columns; ++x) faces.push_back(AddSquare(m, 2.0 * x, 2.0 * y, 2.0 * x + 1, 2.0 * y + 1, 0));
    }
  });
  return faces;
}

// `n` × `n` unit squares sharing their edges, z = height(x, y) at the corners.
std::vector<EntityId> JoinedGrid(TopologyModel& m, int n, const std::function<double(int, int)>& height) {
  std::vector<EntityId> faces;
  m.Setup([&] {
    // Neighbouring cells ask for a shared corner with the same x and y, so they get identical
    // coordinates for it as long as height returns the same value each time.
    const auto at = [&](int x, int y) { return P(x, y, height(x, y)); };
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const Point a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
        // The corners form a square in plan, so they lie in one plane exactly when the heights on
        // both diagonals have equal sums. Otherwise the cell is split along a-c into two
        // triangles, since one flat face can't hold all four corners.
        if (std::abs(a.z + c.z - b.z - d.z) <= 1e-12) {
          faces.push_back(m.Face({{a, b, c, d}}));
        } else {
          faces.push_back(m.Face({{a, b, c}}));
          faces.push_back(m.Face({{a, c, d}}));
        }
      }
    }
  });
  return faces;
}

// Returns the bottom at index 0, the top at 1 and the wall over section edge i at 2 + i; the
// scenes pick faces by these indices. The section should run counterclockwise at z = 0, because
// height is used as the top's z and not added to the section's.
std::vector<EntityId> Prism(TopologyModel& m, const std::vector<Point>& section, double height) {
  std::vector<EntityId> faces;
  m.Setup([&] {
    // Reversing the section turns the bottom's normal downward, out of the solid, while the top
    // keeps the section's order and faces up.
    std::vector<Point> bottom(section.rbegin(), section.rend());
    std::vector<Point> top;
    for (const Point& p : section) top.push_back(P(p.x, p.y, height));
    faces.push_back(m.Face({bottom}));
    faces.push_back(m.Face({top}));
    for (std::size_t i = 0; i < section.size(); ++i) {
      // Wraps round so that the last wall closes the ring from the last corner back to the first.
      const std::size_t j = (i + 1) % section.size();
      faces.push_back(m.Face({{section[i], section[j], top[j], top[i]}}));
    }
  });
  return faces;
}

// One scene and its expected hash; the name appears in the failure trace.
struct Case {
  const char* name;
  std::function<Scene(TopologyModel&)> build;
  std::uint64_t hash;
};

TEST(MultiFaceResults, ScenesPublishExactlyAsRecorded) {
  const Case kCases[] = {
      {"separate squares pulled",
       [](TopologyModel& m) { return Scene{SeparateSquares(m, 4, 3), 1.0}; }, 2294948718299771944u},
      {"separate squares pushed",
       [](TopologyModel& m) { return Scene{SeparateSquares(m, 3, 2), -0.75}; }, 7822812712770548063u},
      {"joined flat grid",
       [](TopologyModel& m) { return Scene{JoinedGrid(m, 3, [](int, int) { return 0.0; }), 0.5}; }, 8302874668002469103u},
      {"warped grid",
       [](TopologyModel& m) {
         // The squared term cancels in the flatness test and the x * y term leaves 0.05 in every
         // cell, so all nine cells split and 18 triangles are selected.
         return Scene{JoinedGrid(m, 3, [](int x, int y) { return 0.1 * x * x + 0.05 * x * y; }), 0.2};
       },
       10199022758354785707u},
      {"box top pulled",
       [](TopologyModel& m) { return Scene{{AddBox(m, P(0, 0, 0), P(1, 1, 1))[1]}, 0.5}; }, 10163119303191007010u},
      {"styled box top pushed",
       [](TopologyModel& m) {
         FaceStyle style;
         m.Setup([&] {
           style.material = m.Material("paint");
           style.layer = m.Layer("walls");
         });
         return Scene{{AddBox(m, P(0, 0, 0), P(1, 1, 1), style)[1]}, -0.25};
       },
       15995623618649126042u},
      {"L prism corner joined",
       [](TopologyModel& m) {
         const auto faces = Prism(m, {P(0, 0, 0), P(2, 0, 0), P(2, 1, 0), P(1, 1, 0), P(1, 2, 0), P(0, 2, 0)}, 1.0);
         // Indices 2 and 7 are the walls over section edges 0 and 5, (0, 0)-(2, 0) and (0, 2)-(0,
         // 0), which meet in the upright edge at the origin.
         return Scene{{faces[2], faces[7]}, 0.5};
       },
       11204082113138079696u},
      {"L prism corner separate",
       [](TopologyModel& m) {
         const auto faces = Prism(m, {P(0, 0, 0), P(2, 0, 0), P(2, 1, 0), P(1, 1, 0), P(1, 2, 0), P(0, 2, 0)}, 1.0);
         // Same solid, faces and distance as the scene before, so only the separate mode can
         // account for a different result.
         return Scene{{faces[2], faces[7]}, 0.5, SeparateFaces::kOn};
       },
       8949275831291016155u},
      {"two box tops and a side",
       [](TopologyModel& m) {
         const auto a = AddBox(m, P(0, 0, 0), P(1, 1, 1));
         const auto b = AddBox(m, P(3, 0, 0), P(4, 2, 1));
         return Scene{{a[1], b[1], b[5]}, 0.4};
       },
       8126848776059449094u},
      {"inset square raised",
       [](TopologyModel& m) {
         EntityId inset;
         m.Setup([&] {
           // The hole's corners serve twice: reversed as the inner loop of the surrounding face,
           // and in order as the inset face that fills it.
           const std::vector<Point> hole = {P(0.25, 0.25, 1), P(0.75, 0.25, 1), P(0.75, 0.75, 1), P(0.25, 0.75, 1)};
           m.Face({{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}, {hole.rbegin(), hole.rend()}});
           inset = m.Face({hole});
         });
         return Scene{{inset}, 0.3};
       },
       11382765616603317975u},
      {"new corners inside a plate's edge",
       [](TopologyModel& m) {
         EntityId square;
         m.Setup([&] {
           square = AddSquare(m, 0, 0, 1, 1, 0);
           // Raising the square by 1 brings two corners to (1, 0, 1) and (1, 1, 1), strictly
           // inside the plate's edge that runs along x = 1 from y = -0.5 to 1.5.
           m.Face({{P(1, -0.5, 1), P(2, -0.5, 1), P(2, 1.5, 1), P(1, 1.5, 1)}});
         });
         return Scene{{square}, 1.0};
       },
       9493076973426661128u},
      {"new corners welded to a plate's corners",
       [](TopologyModel& m) {
         EntityId square;
         m.Setup([&] {
           square = AddSquare(m, 0, 0, 1, 1, 0);
           // The plate sits 0.5e-9 above the height the square reaches, so the new corners come
           // very near the plate's corners without being equal to them.
           m.Face({{P(1, 0, 1 + 0.5e-9), P(2, 0, 1 + 0.5e-9), P(2, 1, 1 + 0.5e-9), P(1, 1, 1 + 0.5e-9)}});
         });
         return Scene{{square}, 1.0};
       },
       2686825217857433739u},
      {"collinear walls merged",
       [](TopologyModel& m) {
         EntityId face;
         // The corner at (0.5, 0, 0) splits one straight side into two edges, whose walls would
         // lie in the same plane.
         m.Setup([&] { face = m.Face({{P(0, 0, 0), P(0.5, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}}); });
         return Scene{{face}, 1.0};
       },
       4708578868982189378u},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const Scene scene = c.build(m);
    std::vector<Face> handles;
    // The handles refer to the state the builder left, before the step starts.
    for (EntityId id : scene.selected) handles.emplace_back(m.GetModel().State(), id);
    std::vector<EntityId> moved;
    auto result = Step(m, [&](ModelOperation& operation) -> std::expected<void, ModelError> {
      auto plan = PlanExtrudeFaces(m.Root(), handles, scene.distance, scene.separate, Transform::Identity(),
                                   std::nullopt);
      if (!plan) return std::unexpected(plan.error());
      auto published = PublishExtrudeFaces(m.Root(), operation, *plan);
      if (!published) return std::unexpected(published.error());
      // Ids are kept in the order publication returns them, so a change of that order alone also
      // changes the hash.
      for (const Face& face : *published) moved.push_back(face.Id());
      return {};
    });
    // A failed step ends the whole test, while a wrong hash below only records a failure and lets
    // the remaining scenes run.
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::string dump = ExactDump(m.State()) + "moved " + testing::IdsText(moved) + "\n";
    EXPECT_EQ(DumpHash(dump), c.hash);
  }
}

}  // namespace
}  // namespace model::edit_testing
