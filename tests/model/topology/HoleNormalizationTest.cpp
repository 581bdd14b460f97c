// Hole normalisation after building: overlapping and nested holes become the outline of
// their union over the face's own vertices and edges; refused faces leave the model as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "model/support/BuilderSupport.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/History.h"
#include "model/src/topology/HoleNormalization.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/Dump.h"
#include "model/support/ValidatorSupport.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;

// The shared pointer keeps the state alive while the test holds it. NormalizeFaces changes this
// same object, so a test can compare it before and after the call without fetching it again.
std::shared_ptr<detail::ModelState> StateOf(const ModelBuilder& builder) {
  return builder.RootContext().State().lock();
}

// Shoelace sum over x and y; z is ignored. A counter-clockwise loop gives a positive area and a
// clockwise one a negative area, which is how the tests tell the winding of holes from that of the
// outer loop. The unit square (0,0), (1,0), (1,1), (0,1) has the terms 0, 1, 1, 0 and so the area
// 1.
double SignedAreaXY(const std::vector<P>& loop) {
  double sum = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const P& a = loop[i];
    // The modulo pairs the last point with the first, so the loop need not repeat its first point.
    const P& b = loop[(i + 1) % loop.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum / 2.0;
}

// Sorting the points makes the comparison independent of the vertex the loop starts at and of its
// direction, so tests check the winding separately with SignedAreaXY. A multiset also catches a
// point that the loop visits twice, which a set would hide. Coordinates are compared exactly.
std::multiset<std::pair<double, double>> PointsXY(const std::vector<P>& loop) {
  std::multiset<std::pair<double, double>> points;
  for (const P& p : loop) points.emplace(p.x, p.y);
  return points;
}

/// Live edges of context 0 that no live edge use references.
std::size_t LooseEdgeCount(const detail::ModelState& state) {
  std::set<EntityId> used;
  // Deleted uses are skipped, so an edge whose uses have all been deleted counts as loose. That is
  // the state in which the pass leaves hole edges that end up inside a union.
  for (EntityId use : state.contexts[0].edge_uses) {
    detail::ConstRecordRef record = state.RecordAt(use);
    if (!record.IsDeleted()) used.insert(record.As<detail::EdgeUseData>().edge);
  }
  std::size_t loose = 0;
  for (EntityId edge : state.contexts[0].edges) {
    if (!state.RecordAt(edge).IsDeleted() && !used.contains(edge)) ++loose;
  }
  return loose;
}

// Two 4 × 4 holes overlap in the square [4, 6]². Their sides cross at (6, 4) and (4, 6), so the
// test covers both the new vertices and the old edges that drop out of the outline.
TEST(HoleNormalisation, OverlappingHolesBecomeTheirUnionWithSharedCrossingVertices) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Face face = AddPolygonFace(builder, root, Rectangle(0, 0, 10, 10, 0),
                                   {Rectangle(2, 2, 6, 6, 0), Rectangle(4, 4, 8, 8, 0)});
  const auto state = StateOf(builder);
  const std::size_t verticesBefore = state->contexts[0].vertices.size();

  const std::expected<std::uint64_t, ModelError> changed = builder.NormalizeFaces();
  ASSERT_TRUE(changed.has_value()) << changed.error().message;
  // The result counts changed faces, not holes: two holes merge here and the count is 1.
  EXPECT_EQ(*changed, 1u);

  // The outer loop comes first and holes follow, so two loops mean that one hole is left. The
  // identity transform leaves the points in the coordinates the face was built with.
  const auto loops = detail::FaceLoopPoints(*state, face.Id(), cgmath::Affine3<double>::Identity());
  ASSERT_EQ(loops.size(), 2u);
  // Three corners of each hole plus the two crossings. The corner (6, 6) of the first hole and the
  // corner (4, 4) of the second lie inside the other hole and must not appear.
  const std::multiset<std::pair<double, double>> expected{
      {2, 2}, {6, 2}, {6, 4}, {8, 4}, {8, 8}, {4, 8}, {4, 6}, {2, 6}};
  EXPECT_EQ(PointsXY(loops[1]), expected);
  // 16 + 16 − 4, wound against the outer loop.
  EXPECT_NEAR(SignedAreaXY(loops[1]), -28.0, 1e-12);
  // Only the hole is rewound against the outer loop; the outer loop itself stays
  // counter-clockwise.
  EXPECT_GT(SignedAreaXY(loops[0]), 0.0);

  // Exactly the two crossings are new vertices, and each joins two pieces of each hole's edge.
  EXPECT_EQ(state->contexts[0].vertices.size(), verticesBefore + 2);
  // At (6, 4) the side from (6, 2) to (6, 6) meets the side from (4, 4) to (8, 4). Each is split
  // in two there, which makes four edges at the vertex. A separate vertex for each hole would show
  // only two.
  for (const P corner : {P{6, 4, 0}, P{4, 6, 0}}) {
    std::optional<EntityId> vertex;
    for (EntityId v : state->contexts[0].vertices) {
      if (state->RecordAt(v).As<detail::VertexData>().position == corner) vertex = v;
    }
    ASSERT_TRUE(vertex.has_value());
    EXPECT_EQ(state->EdgesAtVertex(0, *vertex).size(), 4u);
  }
  // The old hole edges inside the union stay, bounding no face.
  EXPECT_EQ(LooseEdgeCount(*state), 4u);
  EXPECT_FALSE(state->history->active.has_value());

  std::expected<Model, ModelError> model = builder.Finish();
  ASSERT_TRUE(model.has_value()) << model.error().message;
  // Normalisation belongs to building the model, so it must not appear as a step that a user could
  // undo.
  EXPECT_FALSE(model->CanUndo());
  // The pass's temporary operation is gone, so the finished model takes operations.
  EXPECT_TRUE(model->BeginOperation("Edit").has_value());
}

// Holes that share part of a side: the corner of one lies inside the other's edge and on the
// union's outline, so that edge is split there and the new loop passes through the corner.
TEST(HoleNormalisation, HolesSharingPartOfASideBecomeTheirUnion) {
  struct Case {
    const char* name;
    Loop3 second;
    std::multiset<std::pair<double, double>> outline;
  };
  // The outlines keep points that lie in the middle of a straight side. In the first case (3, 2)
  // and (6, 2) are corners of one hole on the bottom side of the other, while (3, 4) is inside the
  // first hole and drops out. In the second case (2, 2) is a corner of both holes but is expected
  // once.
  const Case cases[] = {
      {"bottoms overlap", Rectangle(3, 2, 8, 4, 0),
       {{2, 2}, {3, 2}, {6, 2}, {8, 2}, {8, 4}, {6, 4}, {6, 6}, {2, 6}}},
      {"a shared corner and side", Rectangle(2, 2, 4, 8, 0),
       {{2, 2}, {4, 2}, {6, 2}, {6, 6}, {4, 6}, {4, 8}, {2, 8}, {2, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder = MakeBuilder();
    const Face face = AddPolygonFace(builder, builder.RootContext(), Rectangle(0, 0, 10, 10, 0),
                                     {Rectangle(2, 2, 6, 6, 0), c.second});
    const auto state = StateOf(builder);
    const std::expected<std::uint64_t, ModelError> changed = builder.NormalizeFaces();
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    EXPECT_EQ(*changed, 1u);
    const auto loops = detail::FaceLoopPoints(*state, face.Id(), cgmath::Affine3<double>::Identity());
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(PointsXY(loops[1]), c.outline);
    // Both cases have the same union area. The first gives 16 + 10 − 6 = 20 and the second 16 + 12
    // − 8 = 20; the sign is negative because a hole is wound against the outer loop.
    EXPECT_NEAR(SignedAreaXY(loops[1]), -20.0, 1e-12);
    std::expected<Model, ModelError> model = builder.Finish();
    EXPECT_TRUE(model.has_value()) << model.error().message;
  }
}

// Holes side by side, sharing a whole side through separate vertices at its ends: no hole
// edge runs between the vertices the outline is given at those places, so an edge of the
// other hole that runs between the same places carries the outline, its ends moved onto them.
TEST(HoleNormalisation, HolesSharingAWholeSideThroughSeparateVerticesBecomeTheirUnion) {
  struct Case {
    const char* name;
    Loop3 first;
    Loop3 second;
    std::multiset<std::pair<double, double>> outline;
    double area;
  };
  // The holes touch without overlapping, so the area is the plain sum 8 + 8 = 16. The ends of the
  // shared side, such as (4, 2) and (4, 6), stay in the outline once each, although each hole
  // brings its own vertex there.
  const Case cases[] = {
      {"side by side", Rectangle(2, 2, 4, 6, 0), Rectangle(4, 2, 6, 6, 0),
       {{2, 2}, {4, 2}, {6, 2}, {6, 6}, {4, 6}, {2, 6}}, 16.0},
      {"one on top of the other", Rectangle(2, 2, 6, 4, 0), Rectangle(2, 4, 6, 6, 0),
       {{2, 2}, {6, 2}, {6, 4}, {6, 6}, {2, 6}, {2, 4}}, 16.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder = MakeBuilder();
    const Face face = AddPolygonFace(builder, builder.RootContext(), Rectangle(0, 0, 10, 10, 0),
                                     {c.first, c.second});
    const auto state = StateOf(builder);
    const std::expected<std::uint64_t, ModelError> changed = builder.NormalizeFaces();
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    EXPECT_EQ(*changed, 1u);
    const auto loops = detail::FaceLoopPoints(*state, face.Id(), cgmath::Affine3<double>::Identity());
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(PointsXY(loops[1]), c.outline);
    EXPECT_NEAR(SignedAreaXY(loops[1]), -c.area, 1e-12);
    // The shared sides stay, bounding no face.
    EXPECT_EQ(LooseEdgeCount(*state), 2u);
    std::expected<Model, ModelError> model = builder.Finish();
    EXPECT_TRUE(model.has_value()) << model.error().message;
  }
}

// The small hole is passed first and the large one second, so the test fails if the pass simply
// keeps the first hole it finds.
TEST(HoleNormalisation, NestedHoleGivesWayToTheHoleAroundIt) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Face face = AddPolygonFace(builder, root, Rectangle(0, 0, 10, 10, 0),
                                   {Rectangle(4, 4, 6, 6, 0), Rectangle(2, 2, 8, 8, 0)});
  const auto state = StateOf(builder);
  // The loop list holds the outer loop, then the holes in the order they were passed. Index 2 is
  // therefore the large hole [2, 8]².
  const EntityId bigHoleLoop =
      state->RecordAt(face.Id()).As<detail::FaceData>().loops.at(2);
  // Edge ids are collected before the pass and compared as sets afterwards. This shows that the
  // remaining hole runs over the very same edges, not over new ones in the same places, whatever
  // edge its loop starts with.
  std::set<EntityId> bigHoleEdges;
  for (EntityId use : state->RecordAt(bigHoleLoop).As<detail::LoopData>().edge_uses) {
    bigHoleEdges.insert(state->RecordAt(use).As<detail::EdgeUseData>().edge);
  }
  const std::size_t verticesBefore = state->contexts[0].vertices.size();

  // On an error value_or yields 99, which cannot equal the expected count, so a refused pass fails
  // the assertion.
  ASSERT_EQ(builder.NormalizeFaces().value_or(99), 1u);
  const auto& loops = state->RecordAt(face.Id()).As<detail::FaceData>().loops;
  ASSERT_EQ(loops.size(), 2u);
  std::set<EntityId> holeEdges;
  for (EntityId use : state->RecordAt(loops[1]).As<detail::LoopData>().edge_uses) {
    holeEdges.insert(state->RecordAt(use).As<detail::EdgeUseData>().edge);
  }
  EXPECT_EQ(holeEdges, bigHoleEdges);
  // The boundaries of nested holes do not cross, so no vertex has to be added.
  EXPECT_EQ(state->contexts[0].vertices.size(), verticesBefore);
  // The four edges of the small hole [4, 6]² are still live but bound nothing.
  EXPECT_EQ(LooseEdgeCount(*state), 4u);
  EXPECT_TRUE(builder.Finish().has_value());
}

// The holes [1, 3]² and [5, 7]² are apart and the second face has none, so neither face needs
// work. The pass must report 0 as a success and write nothing, not even an empty history entry.
TEST(HoleNormalisation, ValidModelIsLeftUntouched) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  AddPolygonFace(builder, root, Rectangle(0, 0, 10, 10, 0),
                 {Rectangle(1, 1, 3, 3, 0), Rectangle(5, 5, 7, 7, 0)});
  AddPolygonFace(builder, root, Rectangle(20, 0, 30, 10, 0));
  const auto state = StateOf(builder);
  // This runs before the first dump, so anything it changes is already in that dump and a later
  // difference can only come from the pass.
  state->RebuildOwnerContexts();
  const std::string before = Dump(*state);
  const std::uint64_t count = state->EntityCount();

  ASSERT_EQ(builder.NormalizeFaces().value_or(99), 0u);
  EXPECT_EQ(Dump(*state), before);
  EXPECT_EQ(state->EntityCount(), count);
  EXPECT_TRUE(state->history->entries.empty());
  EXPECT_FALSE(state->history->active.has_value());
}

/// Holes whose union is refused; the whole model must stay as it was and no operation may
/// be left open.
struct RefusedCase {
  const char* name;
  std::string message;
};

// A failed ASSERT leaves only this function, not the test that called it. Its one caller therefore
// has it as the last statement; code placed after such a call would still run after a failure.
void ExpectRefusedUnchanged(ModelBuilder& builder, const std::string& message) {
  const auto state = StateOf(builder);
  state->RebuildOwnerContexts();
  const std::string before = Dump(*state);
  const std::expected<std::uint64_t, ModelError> result = builder.NormalizeFaces();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, message);
  EXPECT_EQ(result.error().code, ModelError::kGeometry);
  EXPECT_EQ(Dump(*state), before);
  EXPECT_FALSE(state->history->active.has_value());
  // Besides the operation, no mutation writer may stay registered after the refusal.
  EXPECT_TRUE(state->history->writers.empty());
}

// The union has two boundaries, an outer one around [2, 8]² and an inner one around [3, 7]². The
// part of the face inside the ring would be cut off from the rest, which one face with simple
// holes cannot express.
TEST(HoleNormalisation, RingOfHolesAroundAnIslandIsRefused) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  // Four bars overlapping at their ends: their union is a ring around [3, 7]².
  AddPolygonFace(builder, root, Rectangle(0, 0, 10, 10, 0),
                 {Rectangle(2, 2, 8, 3, 0), Rectangle(2, 7, 8, 8, 0),
                  Rectangle(2, 2, 3, 8, 0), Rectangle(7, 2, 8, 8, 0)});
  ExpectRefusedUnchanged(builder, "hole normalization would create unsupported islands");
}

/// A 10 × 10 face whose hole [2, 6]² overlaps the hole [4, 8]²; the edge of the first hole
/// from (6, 2) to (6, 6) must be split at (6, 4).
struct SharedHoleModel {
  ModelBuilder builder = MakeBuilder();
  Face face;
  Edge splitEdge;
  // In loop order starting at (2, 2): bottom, right, top, left. The union splits the right edge at
  // (6, 4) and the top edge at (4, 6).
  std::vector<Edge> firstHoleEdges;

  // Each flag gives the first hole's edges a second owner: a face that fills the hole, or a curve
  // that runs over two of them. With both flags false the geometry is the same and nothing stands
  // in the way of a split.
  explicit SharedHoleModel(bool fillFirstHole, bool curveOnFirstHole) {
    const Entities root = builder.RootContext();
    const Loop outer = AddLoopOf(builder, root, Rectangle(0, 0, 10, 10, 0));
    std::vector<Vertex> vertices;
    // The first hole is built step by step instead of through AddLoopOf, because its edges have to
    // be at hand again for the filling face and the curve.
    for (const P& p : Rectangle(2, 2, 6, 6, 0)) vertices.push_back(builder.AddVertex(root, p));
    std::vector<EdgeUse> holeUses;
    for (std::size_t i = 0; i < 4; ++i) {
      firstHoleEdges.push_back(
          builder.AddEdge(root, vertices[i], vertices[(i + 1) % 4], std::nullopt, EdgeFlags{}));
      holeUses.push_back(builder.AddEdgeUse(root, firstHoleEdges.back(), model::UseDirection::Forward));
    }
    splitEdge = firstHoleEdges[1];
    const Loop firstHole = builder.AddLoop(root, holeUses);
    const Loop secondHole = AddLoopOf(builder, root, Rectangle(4, 4, 8, 8, 0));
    const std::vector<Loop> loops{outer, firstHole, secondHole};
    face = builder.AddFace(root, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
    if (fillFirstHole) {
      std::vector<EdgeUse> fillUses;
      // The countdown visits 3, 2, 1, 0 and ends before the unsigned index can wrap. Reversed uses
      // in reverse order form a closed loop: edge 3 runs from vertex 0 to 3, edge 2 from 3 to 2,
      // edge 1 from 2 to 1 and edge 0 from 1 to 0.
      for (std::size_t i = 4; i-- > 0;) {
        fillUses.push_back(builder.AddEdgeUse(root, firstHoleEdges[i], model::UseDirection::Reversed));
      }
      const std::vector<Loop> fill{builder.AddLoop(root, fillUses)};
      builder.AddFace(root, fill, std::nullopt, model::Visibility::Visible, std::nullopt);
    }
    if (curveOnFirstHole) {
      // The right and the top edge are the two that the union must split, so the curve covers
      // exactly those.
      const std::vector<Edge> curveEdges{firstHoleEdges[1], firstHoleEdges[2]};
      builder.AddCurve(root, curveEdges);
    }
  }
};

TEST(HoleNormalisation, HoleEdgeOfAnotherFaceOrOfACurveIsNotSplit) {
  for (const bool curve : {false, true}) {
    SCOPED_TRACE(curve ? "edge on a curve" : "edge shared with the face filling the hole");
    // Exactly one obstacle is present in each round, so each is shown to be enough for a refusal
    // by itself.
    SharedHoleModel m(!curve, curve);
    const auto state = StateOf(m.builder);
    state->RebuildOwnerContexts();
    const std::string before = Dump(*state);
    const std::expected<std::uint64_t, ModelError> result = m.builder.NormalizeFaces();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "hole normalization cannot split shared or curved source edges");
    // The error names the face first and then the edge that could not be split. The top edge needs
    // a split as well, but only the right one is reported.
    EXPECT_EQ(result.error().entities, (std::vector<EntityId>{m.face.Id(), m.splitEdge.Id()}));
    EXPECT_EQ(result.error().contexts, std::vector<std::uint64_t>{0});
    EXPECT_EQ(Dump(*state), before);
    EXPECT_FALSE(state->history->active.has_value());
  }
}

// The counterpart of the refusals above: with the same geometry but no filling face and no curve
// the pass succeeds, so the refusals come from the shared use of the edges and not from their
// shape.
TEST(HoleNormalisation, UnsharedVersionOfTheSameFaceIsNormalised) {
  SharedHoleModel m(false, false);
  ASSERT_EQ(m.builder.NormalizeFaces().value_or(99), 1u);
  EXPECT_TRUE(m.builder.Finish().has_value());
}

// NormalizeFace is called directly with the test's own writer, so the unchanged entity count shows
// that the face is checked before a record is created. The holes overlap, so there would be work
// to do if the face were accepted.
TEST(HoleNormalisation, FaceOffItsPlaneIsRefusedBeforeAnythingIsWritten) {
  StateBuilder b;
  const std::uint64_t context = b.Context();
  // The second hole sits 1e-6 above the face's plane and overlaps the first.
  const FaceIds ids = b.PolygonFace(context, {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
                                              {{2, 2, 0}, {6, 2, 0}, {6, 6, 0}, {2, 6, 0}},
                                              {{4, 4, 1e-6}, {8, 4, 1e-6}, {8, 8, 1e-6}, {4, 8, 1e-6}}});
  detail::ModelState& state = b.State();
  const std::uint64_t count = state.EntityCount();
  detail::MutationWriter writer(state);
  const std::expected<bool, ModelError> result =
      detail::NormalizeFace(state, Face(b.Shared(), ids.face), context, writer);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "hole normalization requires a planar face");
  EXPECT_EQ(result.error().entities, std::vector<EntityId>{ids.face});
  EXPECT_EQ(state.EntityCount(), count);
}

TEST(HoleNormalisation, OpenOperationIsRefusedAndKept) {
  ModelBuilder builder = MakeBuilder();
  AddPolygonFace(builder, builder.RootContext(), Rectangle(0, 0, 1, 1, 0));
  const auto state = StateOf(builder);
  state->RebuildOwnerContexts();
  state->history->active.emplace();
  // The serial is set here and checked after the call, which tells the kept operation from a new
  // one opened in its place.
  state->history->active->serial = 7;
  const std::expected<std::size_t, ModelError> result = detail::NormalizeAllFaces(state);
  ASSERT_FALSE(result.has_value());
  // The code differs from the kGeometry of refused faces: here the state of the history is the
  // reason, and the single 1 × 1 face has no holes at all.
  EXPECT_EQ(result.error().code, ModelError::kInvalidOperation);
  ASSERT_TRUE(state->history->active.has_value());
  EXPECT_EQ(state->history->active->serial, 7u);
  // Removes the operation that the test put in by hand before the builder and the state go out of
  // scope.
  state->history->active.reset();
}

}  // namespace
}  // namespace model::testing
