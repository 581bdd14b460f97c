// Face boundaries read fetching ahead: the same loops and start vertices as a walk down one
// face at a time, whatever order the faces come in, and the same failure on a broken loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "model/src/edits/FaceBoundaries.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

/// Per loop, the vertex each edge use starts at, read down from the face record.
std::vector<std::vector<EntityId>> WalkedLoops(const ModelState& state, EntityId face) {
  // Loops keep the order of the face record and uses the order of their loop, so the nested
  // vectors can be compared directly with gathered ones. A record of another kind on the way makes
  // As throw std::bad_variant_access, which the broken-loop test relies on.
  std::vector<std::vector<EntityId>> loops;
  for (EntityId loop : state.RecordAt(face).As<detail::FaceData>().loops) {
    std::vector<EntityId>& corners = loops.emplace_back();
    for (EntityId use : state.RecordAt(loop).As<detail::LoopData>().edge_uses) {
      const auto& data = state.RecordAt(use).As<detail::EdgeUseData>();
      const auto& edge = state.RecordAt(data.edge).As<detail::EdgeData>();
      // A reversed use runs its edge backwards, so it starts at the edge's end: for an edge from a
      // to b, the forward use gives a and the reversed one b.
      corners.push_back(data.reversed ? edge.end : edge.start);
    }
  }
  return loops;
}

// Copies the spans into the same nested shape as WalkedLoops, so one EXPECT_EQ checks the number
// of loops, their order and their corners together.
std::vector<std::vector<EntityId>> GatheredLoops(const detail::FaceBoundaries& boundaries,
                                                 std::size_t face) {
  std::vector<std::vector<EntityId>> loops;
  for (std::size_t loop = 0; loop < boundaries.LoopCount(face); ++loop) {
    const std::span<const EntityId> corners = boundaries.Corners(face, loop);
    loops.emplace_back(corners.begin(), corners.end());
  }
  return loops;
}

/// A plate with a square hole, the face filling the hole, a box beside it (its faces share
/// edges, so some uses run reversed) and a textured triangle.
struct Scene {
  TopologyModel m;
  // Filled by Build in a fixed order that the tests index by number: the plate at 0, the face in
  // the hole at 1, the textured triangle at 2, the box's faces from 3 on.
  std::vector<EntityId> faces;
  EntityId plate;
  EntityId textured;
};

void Build(Scene& s) {
  const std::vector<EntityId> box = AddBox(s.m, {5, 0, 0}, {6, 1, 1});
  s.m.Setup([&] {
    // Seen from above, the hole runs clockwise while the plate's outer loop runs counterclockwise.
    // Reading the same points backwards, as the filling does, turns them counterclockwise and
    // makes that face look up.
    const std::vector<Point> hole = {{1, 1, 0}, {1, 2, 0}, {2, 2, 0}, {2, 1, 0}};
    s.plate = s.m.Face({{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}}, hole});
    s.faces.push_back(s.plate);
    const std::vector<Point> filling(hole.rbegin(), hole.rend());
    s.faces.push_back(s.m.Face({filling}));
    topology_testing::FaceStyle style;
    style.material = s.m.Material("paint");
    s.textured = s.m.Face({{{0, 5, 0}, {1, 5, 0}, {0, 6, 1}}}, style);
    s.faces.push_back(s.textured);
  });
  // The box was built first but goes in last, so the list doesn't follow the order of creation.
  s.faces.insert(s.faces.end(), box.begin(), box.end());
}

TEST(FaceBoundariesTest, LoopsEqualAWalkDownEachFaceInAnyOrder) {
  Scene s;
  Build(s);
  const ModelState& state = s.m.State();
  // As listed, reversed by the next line, and a subset that takes a box face before the plate.
  std::vector<EntityId> orders[] = {s.faces, s.faces, {s.faces[3], s.faces[0]}};
  std::reverse(orders[1].begin(), orders[1].end());
  for (const std::vector<EntityId>& faces : orders) {
    const detail::FaceBoundaries boundaries = detail::GatherFaceBoundaries(state, faces);
    // Fatal on a mismatch, because the loop below reads the boundaries by every index of faces.
    ASSERT_EQ(boundaries.FaceCount(), faces.size());
    std::size_t corners = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "face " << faces[i].GetValue());
      EXPECT_EQ(boundaries.Face(i), faces[i]);
      const std::vector<std::vector<EntityId>> walked = WalkedLoops(state, faces[i]);
      EXPECT_EQ(GatheredLoops(boundaries, i), walked);
      std::vector<EntityId> all;
      for (const auto& loop : walked) all.insert(all.end(), loop.begin(), loop.end());
      // The corners of one face are its loops laid end to end, outer loop first. The plate gives 4
      // + 4 = 8, hole included.
      const std::span<const EntityId> gathered = boundaries.AllCorners(i);
      EXPECT_EQ(std::vector<EntityId>(gathered.begin(), gathered.end()), all);
      corners += all.size();
      EXPECT_EQ(boundaries.MayBeTextured(i), faces[i] == s.textured);
    }
    // Without an index the span covers all gathered faces. A vertex counts once for each use that
    // starts at it: plate, filling and triangle alone add up to 8 + 4 + 3 = 15.
    EXPECT_EQ(boundaries.AllCorners().size(), corners);
  }
  EXPECT_EQ(detail::GatherFaceBoundaries(state, {}).FaceCount(), 0u);
}

TEST(FaceBoundariesTest, CopiedFacesAndOuterNormalsMatchTheirSource) {
  Scene s;
  Build(s);
  const ModelState& state = s.m.State();
  const detail::FaceBoundaries source = detail::GatherFaceBoundaries(state, s.faces);
  detail::FaceBoundaries copy;
  // Counts down without wrapping the unsigned index, since the test comes before the decrement.
  // The faces land in reverse: face i of the source becomes face size - 1 - i of the copy, which
  // is j below.
  for (std::size_t i = s.faces.size(); i-- > 0;) copy.AddFaceOf(source, i);
  std::vector<Point> scratch;
  for (std::size_t i = 0; i < s.faces.size(); ++i) {
    const std::size_t j = s.faces.size() - 1 - i;
    SCOPED_TRACE(::testing::Message() << "face " << s.faces[i].GetValue());
    EXPECT_EQ(copy.Face(j), s.faces[i]);
    EXPECT_EQ(GatheredLoops(copy, j), GatheredLoops(source, i));
    EXPECT_EQ(copy.MayBeTextured(j), source.MayBeTextured(i));
    const std::vector<std::vector<EntityId>> walked = WalkedLoops(state, s.faces[i]);
    std::vector<Point> outer;
    // Only the first loop feeds the expected normal; the plate's hole must not take part.
    for (EntityId v : walked.front()) outer.push_back(PositionOf(state, v));
    const std::optional<Vector> expected = detail::NewellNormal(outer);
    ASSERT_TRUE(expected.has_value());
    const std::optional<Vector> normal = detail::OuterLoopNormal(state, copy, j, scratch);
    ASSERT_TRUE(normal.has_value());
    // Compared exactly, not within a tolerance, so both sides have to come to the very same
    // doubles.
    EXPECT_EQ(*normal, *expected);
  }
  // The plate and the face filling its hole face up, the box's bottom down.
  EXPECT_EQ(detail::OuterLoopNormal(state, source, 0, scratch)->z, 1.0);
  EXPECT_EQ(detail::OuterLoopNormal(state, source, 1, scratch)->z, 1.0);
  EXPECT_EQ(detail::OuterLoopNormal(state, source, 3, scratch)->z, -1.0);
}

TEST(FaceBoundariesTest, ALoopListingAnotherKindRaisesAsTheWalkDoes) {
  Scene s;
  Build(s);
  const EntityId vertex = s.m.State().contexts[0].vertices.front();
  Write(s.m, [&](detail::MutationWriter& writer) {
    // The plate's last loop is its hole, and the entry replaced is that loop's last, so a reader
    // meets valid corners before the wrong record.
    const EntityId loop = writer.Record(s.plate).As<detail::FaceData>().loops.back();
    writer.Modify(loop).As<detail::LoopData>().edge_uses.back() = vertex;
  });
  const ModelState& state = s.m.State();
  EXPECT_THROW((void)WalkedLoops(state, s.plate), std::bad_variant_access);
  EXPECT_THROW((void)detail::GatherFaceBoundaries(state, s.faces), std::bad_variant_access);
  // The faces beside it are read as before.
  const std::vector<EntityId> others(s.faces.begin() + 1, s.faces.end());
  // The list starts after the plate at index 0. The filling borders the same hole but has a loop
  // record of its own, so the broken one doesn't reach it.
  const detail::FaceBoundaries boundaries = detail::GatherFaceBoundaries(state, others);
  for (std::size_t i = 0; i < others.size(); ++i) {
    EXPECT_EQ(GatheredLoops(boundaries, i), WalkedLoops(state, others[i]));
  }
}

}  // namespace
}  // namespace model::edit_testing
