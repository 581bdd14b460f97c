// The whole-context overlap search over lists long enough for worker threads: with covered
// triangles planted beside several squares of a long row, it names the overlap at the lowest
// edge of the list, whether the edges' or the faces' ids run without gaps or between other
// records; the validator, whose face checks keep the frames the search reads, names the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/LoopNormal.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/validation/CoplanarOverlap.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;

constexpr int kSquares = 17'000;  // 68,000 edges, above the 65,536 from which workers start

/// How the row's records are laid out in the table.
enum class Layout {
  Blocks,       // every vertex, then every edge, then every face: the edge ids run without gaps
  Interleaved,  // each square's vertices, edges and face together
  FacesFirst,   // as Blocks, but every face record made before any loop: the face ids run without gaps
};

struct Row {
  StateBuilder b;
  std::vector<EntityId> squares;  // the face of each square
  std::vector<EntityId> bottoms;  // the edge of each square along y = 0
  std::vector<std::pair<int, EntityId>> triangles;  // square and face of each planted triangle
};

P Corner(int square, int k) {
  const double x = 2.0 * square + ((k == 1 || k == 2) ? 1.0 : 0.0);
  return {x, (k >= 2) ? 1.0 : 0.0, 0.0};
}

/// A row of unit squares in z = 0, wound by turns up and down, and, beside the bottom edge of each square of `planted`, a
/// triangle inside that square, leading into it from the shared edge.
void BuildRow(Row& row, Layout layout, const std::vector<int>& planted) {
  StateBuilder& b = row.b;
  std::vector<std::vector<EntityId>> corners(kSquares);
  std::vector<std::vector<EntityId>> edges(kSquares);
  const auto squareVertices = [&](int s) {
    for (int k = 0; k < 4; ++k) corners[s].push_back(b.Vertex(0, Corner(s, k)));
  };
  const auto squareEdges = [&](int s) {
    for (int k = 0; k < 4; ++k) edges[s].push_back(b.Edge(0, corners[s][k], corners[s][(k + 1) % 4]));
  };
  // The face records made ahead, in the FacesFirst layout; each is taken in order.
  std::vector<EntityId> madeFaces;
  std::size_t nextMade = 0;
  const auto face = [&](const std::vector<std::pair<EntityId, bool>>& loop) {
    if (layout != Layout::FacesFirst) return b.Face(0, {loop}).face;
    const EntityId id = madeFaces[nextMade++];
    const EntityId loopId = b.Create(EntityKind::Loop, detail::LoopData{{}, id});
    std::vector<EntityId> uses;
    for (const auto& [edge, reversed] : loop) {
      uses.push_back(b.Create(EntityKind::EdgeUse, detail::EdgeUseData{edge, loopId, id, reversed}));
      b.List(0, detail::ContextList::EdgeUses, uses.back());
    }
    b.State().RecordAt(loopId).As<detail::LoopData>().edge_uses = uses;
    b.List(0, detail::ContextList::Loops, loopId);
    b.State().RecordAt(id).As<detail::FaceData>().loops = {loopId};
    return id;
  };
  // Odd squares wind the other way, so that a face given its neighbour's frame leads out of
  // itself across the shared edge.
  const auto squareFace = [&](int s) {
    std::vector<std::pair<EntityId, bool>> loop;
    for (EntityId e : edges[s]) loop.emplace_back(e, false);
    if (s % 2 == 1) {
      std::ranges::reverse(loop);
      for (auto& use : loop) use.second = true;
    }
    row.squares.push_back(face(loop));
    row.bottoms.push_back(edges[s][0]);
  };
  std::vector<EntityId> apexes;
  const auto apexVertices = [&] {
    for (int s : planted) apexes.push_back(b.Vertex(0, {2.0 * s + 0.5, 0.5, 0.0}));
  };
  std::vector<std::pair<EntityId, EntityId>> sides;
  const auto triangleEdges = [&] {
    for (std::size_t t = 0; t < planted.size(); ++t) {
      const int s = planted[t];
      sides.emplace_back(b.Edge(0, corners[s][1], apexes[t]), b.Edge(0, apexes[t], corners[s][0]));
    }
  };
  const auto triangleFaces = [&] {
    for (std::size_t t = 0; t < planted.size(); ++t) {
      const int s = planted[t];
      row.triangles.emplace_back(s, face({{edges[s][0], false}, {sides[t].first, false}, {sides[t].second, false}}));
    }
  };
  if (layout != Layout::Interleaved) {
    for (int s = 0; s < kSquares; ++s) squareVertices(s);
    apexVertices();
    for (int s = 0; s < kSquares; ++s) squareEdges(s);
    triangleEdges();
    if (layout == Layout::FacesFirst) {
      for (std::size_t f = 0; f < kSquares + planted.size(); ++f) {
        madeFaces.push_back(b.Create(EntityKind::Face, detail::FaceData{}));
        b.List(0, detail::ContextList::Faces, madeFaces.back());
        b.List(0, detail::ContextList::Elements, madeFaces.back());
      }
    }
    for (int s = 0; s < kSquares; ++s) squareFace(s);
  } else {
    for (int s = 0; s < kSquares; ++s) {
      squareVertices(s);
      squareEdges(s);
      squareFace(s);
    }
    apexVertices();
    triangleEdges();
  }
  triangleFaces();
}

TEST(CoplanarOverlapSearch, TheOverlapAtTheLowestEdgeOfALongListIsFound) {
  struct Case {
    const char* name;
    std::vector<int> planted;
  };
  const Case cases[] = {
      {"none", {}},
      {"the first square", {0}},
      {"the last square, in the caller's range", {kSquares - 1}},
      {"two far apart", {kSquares / 2, kSquares - 1}},
      {"three, the lowest planted last", {kSquares - 2, kSquares / 3, 7}},
      {"two in one range", {kSquares / 2 + 1, kSquares / 2}},
      // Three faces at one edge: the pair met first in the list's order of edge uses.
      {"two beside one square", {kSquares / 3, kSquares / 3}},
  };
  const std::pair<Layout, const char*> layouts[] = {
      {Layout::Blocks, ", blocks"}, {Layout::Interleaved, ", interleaved"}, {Layout::FacesFirst, ", faces first"}};
  for (const auto& [layout, layoutName] : layouts) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + layoutName);
      Row row;
      BuildRow(row, layout, c.planted);
      const std::optional<detail::CoplanarOverlap> found = detail::FindCoplanarOverlap(row.b.State(), 0);
      if (c.planted.empty()) {
        EXPECT_FALSE(found.has_value());
        continue;
      }
      ASSERT_TRUE(found.has_value());
      // The bottom edges ascend with their squares, so the lowest planted square has the
      // first overlapping edge of the list.
      const auto lowest = std::ranges::min_element(row.triangles, {}, &std::pair<int, EntityId>::first);
      const auto [first, second] = std::minmax(row.squares[lowest->first], lowest->second);
      EXPECT_EQ(found->edge, row.bottoms[lowest->first]);
      EXPECT_EQ(found->first, first);
      EXPECT_EQ(found->second, second);
    }
  }
}

TEST(CoplanarOverlapSearch, ThreeFacesAtAnEdgeMeetInTheOrderOfTheUseList) {
  // A square and two triangles inside it on its bottom edge, between squares that overlap
  // nothing: of the three faces at that edge, the pair reported is the first pair in the
  // order of the context's edge use list, ascending or not.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "use list reversed" : "use list ascending");
    StateBuilder b;
    const auto squareAt = [&](double x) {
      const LoopIds loop = b.Polygon(0, {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
      std::vector<std::pair<EntityId, bool>> edges;
      for (EntityId e : loop.edges) edges.emplace_back(e, false);
      return std::pair{loop, b.Face(0, {edges}).face};
    };
    squareAt(-4);
    const auto [square, squareFace] = squareAt(0);
    std::vector<EntityId> triangles;
    for (int t = 0; t < 2; ++t) {
      const EntityId apex = b.Vertex(0, {0.5, 0.5, 0});
      const EntityId toApex = b.Edge(0, square.vertices[1], apex);
      const EntityId fromApex = b.Edge(0, apex, square.vertices[0]);
      triangles.push_back(b.Face(0, {{{square.edges[0], false}, {toApex, false}, {fromApex, false}}}).face);
    }
    squareAt(4);
    if (reversed) {
      detail::IdList& uses = b.State().GetList(0, detail::ContextList::EdgeUses);
      std::vector<EntityId> ids = uses.ToVector();
      std::ranges::reverse(ids);
      uses = detail::IdList(std::move(ids));
    }
    const std::optional<detail::CoplanarOverlap> found = detail::FindCoplanarOverlap(b.State(), 0);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->edge, square.edges[0]);
    // Ascending: the square's use comes first, then the first triangle's. Reversed: the
    // second triangle's, then the first's.
    EXPECT_EQ(found->first, reversed ? triangles[0] : squareFace);
    EXPECT_EQ(found->second, reversed ? triangles[1] : triangles[0]);
  }
}

TEST(CoplanarOverlapSearch, TheValidatorRefusesTheOverlapTheSearchFinds) {
  // The validator's face checks keep each face's frame for its search: a frame kept for the
  // wrong face, or read for a face whose frame was not kept, turns a square that winds the
  // other way from its neighbour out of itself, and the overlap goes missing or another is
  // named.
  const std::vector<int> cases[] = {{}, {0}, {kSquares - 1}, {kSquares - 2, kSquares / 3, 7}};
  for (const Layout layout : {Layout::Blocks, Layout::Interleaved, Layout::FacesFirst}) {
    for (const std::vector<int>& planted : cases) {
      SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout) << ", " << planted.size()
                                        << " planted");
      Row row;
      BuildRow(row, layout, planted);
      const std::optional<detail::CoplanarOverlap> found = detail::FindCoplanarOverlap(row.b.State(), 0);
      const std::optional<ModelError> error = detail::ValidateModel(row.b.State(), detail::HoleCheck::Complete);
      ASSERT_EQ(found.has_value(), !planted.empty());
      if (!found) {
        EXPECT_FALSE(error.has_value()) << error->message;
        continue;
      }
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->code, ModelError::kGeometry);
      EXPECT_EQ(error->message, "entity " + std::to_string(found->first.GetValue()) + " and entity " +
                                    std::to_string(found->second.GetValue()) + " overlap in one plane beside entity " +
                                    std::to_string(found->edge.GetValue()));
      EXPECT_EQ(error->entities, (std::vector<EntityId>{found->first, found->second, found->edge}));
    }
  }
}

TEST(CoplanarOverlapSearch, AFaceLedIntoAcrossItsHoleIsFound) {
  // A square with a square hole, and a triangle in its plane on an edge of the hole that
  // leads away from the hole, into the square: the two overlap beside that edge, whichever
  // way the triangle's loop and the hole run along it. The hole's side of the edge is the
  // other side of its winding, which the bound on how far the faces rise from each other
  // does not see: the search must still measure the hole's use.
  for (const bool holeReversed : {false, true}) {
    for (const bool triangleReversed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "hole reversed " << holeReversed << ", triangle reversed "
                                        << triangleReversed);
      StateBuilder b;
      const LoopIds outer = b.Polygon(0, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
      const LoopIds hole = b.Polygon(0, {{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}});
      std::vector<std::pair<EntityId, bool>> outerUses;
      for (EntityId e : outer.edges) outerUses.emplace_back(e, false);
      std::vector<std::pair<EntityId, bool>> holeUses;
      for (EntityId e : hole.edges) holeUses.emplace_back(e, holeReversed);
      if (holeReversed) std::ranges::reverse(holeUses);
      const EntityId square = b.Face(0, {outerUses, holeUses}).face;
      // Below the hole's bottom edge, from (4, 4) to (6, 4): into the square's material.
      const EntityId apex = b.Vertex(0, {5, 2, 0});
      const EntityId toApex = b.Edge(0, hole.vertices[1], apex);
      const EntityId fromApex = b.Edge(0, apex, hole.vertices[0]);
      std::vector<std::pair<EntityId, bool>> triangleUses{
          {hole.edges[0], true}, {fromApex, true}, {toApex, true}};
      if (triangleReversed) {
        triangleUses = {{hole.edges[0], false}, {toApex, false}, {fromApex, false}};
      }
      const EntityId triangle = b.Face(0, {triangleUses}).face;
      const std::optional<detail::CoplanarOverlap> found = detail::FindCoplanarOverlap(b.State(), 0);
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->first, std::min(square, triangle));
      EXPECT_EQ(found->second, std::max(square, triangle));
      EXPECT_EQ(found->edge, hole.edges[0]);
      const std::optional<ModelError> error = detail::ValidateModel(b.State(), detail::HoleCheck::Complete);
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->entities, (std::vector<EntityId>{found->first, found->second, found->edge}));
    }
  }
}

using V = cgmath::Vector3<double>;

V Unit(const V& v) { return *cgmath::Normalized(v); }

/// `v` turned by `angle` about the unit `axis`.
V Turned(const V& v, const V& axis, double angle) {
  return v * std::cos(angle) + cgmath::Cross(axis, v) * std::sin(angle) +
         axis * (cgmath::Dot(axis, v) * (1.0 - std::cos(angle)));
}

/// A pair of faces at an edge of direction `along` (unit) and length `length`: face a's
/// normal leaves the edge's normal plane by `tilt` toward the edge, face b's is a's turned
/// about the edge so that over the extent one face rises `rise` off the other's plane.
struct EdgePair {
  V aNormal, bNormal, edge;
  double extent;
};

EdgePair MakePair(const V& along, double length, double tilt, double rise, double extent) {
  const V side = Unit(cgmath::Cross(along, std::abs(along.z) < 0.9 ? V{0, 0, 1} : V{1, 0, 0}));
  const V a = side * std::cos(tilt) + along * std::sin(tilt);
  return {a, Turned(a, along, rise / extent), along * length, extent};
}

TEST(CoplanarOverlapBound, TheClearRejectionNeverRejectsAPairTheBoundKeeps) {
  // The quick rejection is taken only where the rise bound rejects the pair too: over edges of
  // several directions and lengths, faces from square to the edge to nearly along it, rises
  // from a quarter of the limit to far past it and extents up to beyond its range. It also
  // rejects the plain pairs, which is what it is for.
  const double limit = 4.0 * cgmath::kDistanceTolerance;
  const V alongs[] = {{1, 0, 0}, {0, 0, 1}, Unit(V{1, 2, 3}), Unit(V{-1e-7, 1, 1e-9})};
  const double lengths[] = {1e-6, 1.0, 1e4};
  // Radians toward the edge: 1.047 is 60 degrees, and the last leaves the normal along the edge.
  const double tilts[] = {0.0, 0.7, 1.04, 1.1, 1.5, 1.5707963, std::acos(-1.0) / 2};
  const double rises[] = {0.25, 0.5, 0.9, 0.999, 1.001, 1.2, 1.9, 2.1, 2.5, 10.0, 1e6};
  const double extents[] = {1e-3, 1.0, 1e3, 1e5, 2e5};
  int clear = 0;
  for (const V& along : alongs) {
    for (double length : lengths) {
      for (double tilt : tilts) {
        for (double rise : rises) {
          for (double extent : extents) {
            SCOPED_TRACE(::testing::Message()
                         << "along " << along.x << "," << along.y << "," << along.z << " length " << length << " tilt "
                         << tilt << " rise " << rise << " extent " << extent);
            const EdgePair pair = MakePair(along, length, tilt, rise * limit, extent);
            const bool quick =
                detail::RiseClearlyRejects(pair.aNormal, pair.bNormal, pair.edge, pair.extent, pair.extent);
            const std::optional<bool> bound =
                detail::RiseRejects(pair.aNormal, pair.bNormal, pair.edge, pair.extent, pair.extent);
            if (quick) {
              ++clear;
              EXPECT_EQ(bound, std::optional<bool>(true));
            }
            if (rise >= 2.5 && tilt <= 0.7 && extent <= 1e5 && rise * limit / extent < 1.0) {
              EXPECT_TRUE(quick);
            }
            if (rise < 1.0) EXPECT_FALSE(quick);
          }
        }
      }
    }
  }
  EXPECT_GT(clear, 0);
  // Perpendicular faces of a box's edge, and random pairs near the limit in either order.
  EXPECT_TRUE(detail::RiseClearlyRejects({0, 0, 1}, {0, -1, 0}, {1, 0, 0}, 1.414, 1.414));
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> near(0.5, 3.0);
  for (int k = 0; k < 20'000; ++k) {
    const V along = Unit(V{unit(random), unit(random), unit(random)});
    const double extent = std::pow(10.0, 5.5 * unit(random));
    const EdgePair pair =
        MakePair(along, std::pow(10.0, 3.0 * unit(random)), 1.1 * std::abs(unit(random)), near(random) * limit, extent);
    if (detail::RiseClearlyRejects(pair.aNormal, pair.bNormal, pair.edge, extent, 2.0 * extent)) {
      EXPECT_EQ(detail::RiseRejects(pair.aNormal, pair.bNormal, pair.edge, extent, 2.0 * extent),
                std::optional<bool>(true))
          << k;
    }
    if (detail::RiseClearlyRejects(pair.bNormal, pair.aNormal, -pair.edge, 2.0 * extent, extent)) {
      EXPECT_EQ(detail::RiseRejects(pair.bNormal, pair.aNormal, -pair.edge, 2.0 * extent, extent),
                std::optional<bool>(true))
          << k;
    }
  }
  // Where nothing can be made of the edge or the normals, the pair is left to the bound.
  EXPECT_FALSE(detail::RiseClearlyRejects({0, 0, 1}, {0, -1, 0}, {0, 0, 0}, 1.0, 1.0));
  EXPECT_FALSE(detail::RiseClearlyRejects({0, 0, 1}, {0, -1, 0}, {std::nan(""), 0, 0}, 1.0, 1.0));
  EXPECT_FALSE(detail::RiseClearlyRejects({0, 0, 1}, {0, -1, 0}, {1, 0, 0}, std::nan(""), 1.0));
  EXPECT_FALSE(detail::RiseClearlyRejects({0, 0, 1}, {0, -1, 0}, {1e200, 0, 0}, 1.0, 1.0));
  EXPECT_FALSE(detail::RiseClearlyRejects({0, 0, 10}, {0, -1, 0}, {1, 0, 0}, 1.0, 1.0));
}

TEST(ListFrames, AListThatFallsBackAtTheEdgeOfARangeGetsNoRoom) {
  // A face list long enough for worker threads, its ids without gaps (so that room, if made,
  // is found by id alone) and ascending but for one step down placed where one of the ranges
  // the list is read in meets the next.
  constexpr std::uint64_t kFaces = 70'000;
  const detail::ParallelPlan plan = detail::PlanParallelFor(kFaces, detail::HardwareThreadsFor(kFaces));
  std::vector<std::uint64_t> steps{1, kFaces - 1};
  for (std::uint64_t k = 1; plan.chunk > 0 && k * plan.chunk < kFaces; ++k) steps.push_back(k * plan.chunk);
  for (const std::uint64_t step : steps) {
    SCOPED_TRACE(step);
    std::vector<EntityId> ids;
    for (std::uint64_t k = 0; k < kFaces; ++k) ids.emplace_back(10 + k);
    std::swap(ids[step - 1], ids[step]);
    const detail::IdList list(ids);
    detail::ListFrames frames(list);
    detail::FaceFrame frame;
    frame.extent = 1.0;
    frames.Keep(ids[step], frame);
    EXPECT_FALSE(frames.Find(ids[step]).has_value());
  }
}

TEST(ListFrames, EachFaceOfTheListGetsBackItsOwnFrame) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> ids;
    bool room;  // whether the list ascends strictly
  };
  const Case cases[] = {
      {"ids without gaps", {10, 11, 12, 13, 14}, true},
      {"ids with gaps", {3, 7, 8, 20, 21, 40}, true},
      {"one id", {9}, true},
      {"ids out of order", {5, 3, 9}, false},
      {"a repeated id", {4, 6, 6, 8}, false},
  };
  // A frame told apart by its id: an extent of the id, a normal or none by turns.
  const auto frameOf = [](std::uint64_t id) {
    detail::FaceFrame frame;
    frame.extent = static_cast<double>(id);
    if (id % 2 == 0) frame.normal = cgmath::Vector3<double>{0.0, 0.0, id % 4 == 0 ? 1.0 : -1.0};
    return frame;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EntityId> ids;
    for (std::uint64_t id : c.ids) ids.emplace_back(id);
    const detail::IdList list(ids);
    detail::ListFrames frames(list);
    // Every other face is kept; the rest must not be found.
    for (std::size_t k = 0; k < ids.size(); k += 2) frames.Keep(ids[k], frameOf(ids[k].GetValue()));
    for (std::size_t k = 0; k < ids.size(); ++k) {
      SCOPED_TRACE(ids[k].GetValue());
      const std::optional<detail::FaceFrame> found = frames.Find(ids[k]);
      if (!c.room || k % 2 == 1) {
        EXPECT_FALSE(found.has_value());
        continue;
      }
      ASSERT_TRUE(found.has_value());
      const detail::FaceFrame expected = frameOf(ids[k].GetValue());
      EXPECT_EQ(found->extent, expected.extent);
      ASSERT_EQ(found->normal.has_value(), expected.normal.has_value());
      if (expected.normal) {
        EXPECT_EQ(found->normal->z, expected.normal->z);
      }
    }
    // Ids the list does not hold: below, between and above its own.
    for (std::uint64_t id : {std::uint64_t{0}, c.ids.front() + 100, std::uint64_t{2}, std::uint64_t{19}}) {
      if (std::ranges::find(c.ids, id) != c.ids.end()) continue;
      EXPECT_FALSE(frames.Find(EntityId(id)).has_value()) << id;
    }
  }
}

/// A face's frame as the overlap search first measured it: the outer loop's corners moved by
/// minus the first, their box's diagonal and their Newell normal.
detail::FaceFrame FrameOfMovedCorners(const std::vector<P>& outer) {
  detail::FaceFrame frame;
  if (outer.empty()) return frame;
  std::vector<P> moved;
  cgmath::Vector3<double> low{0, 0, 0}, high{0, 0, 0};
  for (const P& p : outer) {
    const cgmath::Vector3<double> d = p - outer.front();
    moved.push_back({d.x, d.y, d.z});
    low = {std::min(low.x, d.x), std::min(low.y, d.y), std::min(low.z, d.z)};
    high = {std::max(high.x, d.x), std::max(high.y, d.y), std::max(high.z, d.z)};
  }
  frame.normal = NewellNormal(moved);
  frame.extent = cgmath::Length(high - low);
  return frame;
}

TEST(CoplanarOverlapFrames, FramesFromTheOuterLoopsSumEqualThoseOfTheMovedCorners) {
  // Squares and slivers at sizes from 1e-9 to 1e3, near the origin and far from it, nearly
  // flat or folded, with too few corners or none; slivers whose tiny sums leave the normal to
  // the perimeter of the corners moved to the first.
  std::vector<std::vector<P>> loops = {
      {},
      {{1, 2, 3}},
      {{0, 0, 0}, {1, 0, 0}},
      {{0, 0, 0}, {1e-4, 0, 0}, {1e-4, 1.5e-9, 0}},
      {{0, 0, 0}, {1e-4, 0, 0}, {1e-4, 2.5e-9, 0}},
      {{1e7, 1e7, 1e7}, {1e7 + 1e-4, 1e7, 1e7}, {1e7 + 1e-4, 1e7 + 1.5e-9, 1e7}},
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
  };
  std::mt19937_64 rng(156);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int k = 0; k < 2000; ++k) {
    const std::size_t n = 3 + rng() % 20;
    const double size = std::pow(10.0, -9.0 + double(rng() % 13));
    const double far = (k % 4 == 0) ? 1e6 : 0.0;
    std::vector<P> loop;
    for (std::size_t i = 0; i < n; ++i) {
      const double angle = 6.283185307179586 * double(i) / double(n);
      loop.push_back({far + size * std::cos(angle), far + size * std::sin(angle), size * 1e-3 * unit(rng)});
    }
    loops.push_back(std::move(loop));
  }
  std::vector<P> points;
  const auto expectSame = [](const detail::FaceFrame& actual, const detail::FaceFrame& expected) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual.extent), std::bit_cast<std::uint64_t>(expected.extent));
    ASSERT_EQ(actual.normal.has_value(), expected.normal.has_value());
    if (!expected.normal) return;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual.normal->x), std::bit_cast<std::uint64_t>(expected.normal->x));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual.normal->y), std::bit_cast<std::uint64_t>(expected.normal->y));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual.normal->z), std::bit_cast<std::uint64_t>(expected.normal->z));
  };
  for (std::size_t k = 0; k < loops.size(); ++k) {
    SCOPED_TRACE(k);
    const std::vector<P>& outer = loops[k];
    const detail::FaceFrame expected = FrameOfMovedCorners(outer);
    expectSame(detail::FrameOfOuterLoop(outer, points), expected);
    const cgmath::Vector3<double> sum = outer.size() >= 3 ? detail::NewellSum(outer) : cgmath::Vector3<double>{};
    expectSame(detail::FrameOfOuterLoop(outer, sum, points), expected);
  }
}

}  // namespace
}  // namespace model::testing
