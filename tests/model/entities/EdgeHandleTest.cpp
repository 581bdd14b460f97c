// Edge reads (ends, faces, length, material, curve) and the soft and smooth edits.
#include <gtest/gtest.h>

#include <cmath>

#include "model/support/AccessorsFixture.h"

namespace model::testing {
namespace {

// Checks edge handles against small models built through fixture helpers. The tests that only read
// build their geometry, call FinishBuild and compare what the handle returns with expected values;
// the edit tests also open an operation and compare errors, recorded changes and state snapshots.
// The two helpers write curve data straight into the state, because a curve's list of edges and an
// edge's own curve id are separate records, and a properly linked edge needs both.
class EdgeTest : public AccessorModel {
 protected:
  /// Sets the edge's curve id directly, as a loader would.
  void SetCurveId(const Edge& edge, EntityId curve) {
    detail::MutationWriter w(state());
    // The id is stored as given, which lets a test link an edge to something that is no curve.
    w.Modify(edge.Id()).As<detail::EdgeData>().SetCurve(curve);
    w.Commit();
  }
  // Makes a curve record over one edge and lists it in context 0. The edge's own curve id stays
  // untouched, so Edge::Curve finds nothing until SetCurveId has been called too.
  EntityId AddCurve(EntityKind kind, const Edge& edge) {
    detail::MutationWriter w(state());
    // The payload type has to fit the kind: plain curve data is the default, replaced by arc data
    // over the same edge for an ArcCurve.
    detail::EntityPayload payload = detail::CurveData{{edge.Id()}};
    if (kind == EntityKind::ArcCurve) {
      detail::ArcCurveData arc;
      arc.edges = {edge.Id()};
      payload = arc;
    }
    const EntityId id = w.CreateEntity(kind, payload);
    w.SetMember(0, detail::ContextList::Curves, id, true);
    w.Commit();
    return id;
  }
};

TEST_F(EdgeTest, EndsAndLength) {
  const Edge edge = EdgeBetween({0, 0, 0}, {3, 4, 0});
  FinishBuild();
  EXPECT_EQ(edge.Start().Position(), (Point{0, 0, 0}));
  EXPECT_EQ(edge.End().Position(), (Point{3, 4, 0}));
  struct Case {
    const char* name;
    Transform transform;
    double length;
  };
  // Lengths follow the transformed direction (3, 4, 0). Stretching x by 2 gives (6, 4, 0), so the
  // length is sqrt(36 + 16) = sqrt(52); a translation moves both ends alike and drops out.
  const Case cases[] = {
      {"identity", Transform::Identity(), 5},
      {"translation only", Transform::Translation({7, -2, 9}), 5},
      {"uniform scale 2", Transform::Scaling(2, 2, 2), 10},
      {"stretched in x", Transform::Scaling(2, 1, 1), std::sqrt(52.0)},
      {"rotated", Transform::Rotation({0, 0, 1}, 1.1), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tolerance is for rounding, as the rotated case goes through inexact sine and cosine
    // values.
    EXPECT_NEAR(edge.Length(c.transform), c.length, 1e-12);
  }
}

TEST_F(EdgeTest, FacesAreListedOnceInEdgeUseOrder) {
  // Two unit squares sharing the edge from (1,0) to (1,1); the right one is made first, so
  // its use of the shared edge has the lower id.
  const EntityId v0 = AddVertex({0, 0, 0}), v1 = AddVertex({1, 0, 0}), v2 = AddVertex({1, 1, 0}),
                 v3 = AddVertex({0, 1, 0}), v4 = AddVertex({2, 0, 0}), v5 = AddVertex({2, 1, 0});
  const EntityId shared = AddEdge(v1, v2);
  // The right loop runs v1, v4, v5, v2 and closes from v2 to v1, against the direction in which
  // the shared edge was made, hence its single true flag.
  const Face right = AddFaceFromLoops(
      {{{AddEdge(v1, v4), AddEdge(v4, v5), AddEdge(v5, v2), shared}, {false, false, false, true}}});
  const Face left = AddFaceFromLoops(
      {{{AddEdge(v0, v1), shared, AddEdge(v2, v3), AddEdge(v3, v0)}, {false, false, false, false}}});
  // A face whose outer loop runs out along a seam edge and back.
  const EntityId a = AddVertex({0, 5, 0}), b = AddVertex({4, 5, 0}), c = AddVertex({4, 9, 0}),
                 d = AddVertex({0, 9, 0}), m = AddVertex({1, 6, 0});
  const EntityId seam = AddEdge(a, m);
  // The loop visits a, b, c, d, a, then m and back to a. The seam therefore has two uses in one
  // face, the second reversed, and the face must still be listed once.
  const Face seamed = AddFaceFromLoops({{{AddEdge(a, b), AddEdge(b, c), AddEdge(c, d), AddEdge(d, a), seam, seam},
                                         {false, false, false, false, false, true}}});
  const Edge loose = EdgeBetween({5, 5, 5}, {6, 6, 6});
  FinishBuild();

  EXPECT_EQ(Edge(weak(), shared).Faces(), (std::vector<Face>{right, left}));
  EXPECT_EQ(Edge(weak(), seam).Faces(), (std::vector<Face>{seamed}));
  EXPECT_TRUE(loose.Faces().empty());
  EXPECT_EQ(Edge(weak(), shared).Faces().front().Kind(), EntityKind::Face);
}

TEST_F(EdgeTest, AnEdgeOfARetiredContextHasNoFaces) {
  DefinitionSlot inside;
  AddGroup(Transform::Identity(), 0, &inside);
  const Face face = AddFace(Square(0, 0, 1), {}, inside.context);
  // The face helper returns no edge ids, so the edge is reached through the face: the first edge
  // use of its outer loop names it.
  const Edge edge(weak(), state().RecordAt(face.OuterLoop().EdgeUses().front().Id()).As<detail::EdgeUseData>()
                              .edge);
  // Proves that the face is found while the context lives, so the empty list further down can only
  // come from retiring it.
  ASSERT_EQ(edge.Faces().size(), 1u);
  {
    detail::MutationWriter w(state());
    w.RetireContext(inside.context);
    w.Commit();
  }
  FinishBuild();
  EXPECT_TRUE(edge.Faces().empty());
}

TEST_F(EdgeTest, MaterialAndCurveHandles) {
  const Edge edge = EdgeBetween({0, 0, 0}, {1, 0, 0});
  const Edge onArc = EdgeBetween({0, 1, 0}, {1, 1, 0});
  const Edge onErased = EdgeBetween({0, 2, 0}, {1, 2, 0});
  const Edge onVertex = EdgeBetween({0, 3, 0}, {1, 3, 0});
  const Material paint = AddMaterial("Paint", {0, 0, 0, 1});
  const EntityId curve = AddCurve(EntityKind::Curve, edge);
  const EntityId arc = AddCurve(EntityKind::ArcCurve, onArc);
  const EntityId erased = AddCurve(EntityKind::Curve, onErased);
  SetCurveId(edge, curve);
  SetCurveId(onArc, arc);
  SetCurveId(onErased, erased);
  // A vertex id resolves to a live entity of the wrong kind, which is a different case from the
  // erased curve.
  SetCurveId(onVertex, onVertex.Start().Id());
  // Erased only after the edge was linked to it, so the edge has been given the id of a curve that
  // no longer exists.
  Erase(Curve(weak(), erased, EntityKind::Curve));
  FinishBuild();

  ASSERT_TRUE(edge.Curve().has_value());
  EXPECT_EQ(edge.Curve()->Id(), curve);
  EXPECT_EQ(edge.Curve()->Kind(), EntityKind::Curve);
  ASSERT_TRUE(onArc.Curve().has_value());
  EXPECT_EQ(onArc.Curve()->Kind(), EntityKind::ArcCurve);
  EXPECT_FALSE(onErased.Curve().has_value());
  EXPECT_FALSE(onVertex.Curve().has_value()) << "an id naming no curve gives no curve";

  EXPECT_FALSE(edge.Material().has_value());
  auto op = Begin();
  ASSERT_TRUE(edge.SetMaterial(op, paint).has_value());
  EXPECT_EQ(edge.Material(), paint);
}

TEST_F(EdgeTest, SoftAndSmoothFlags) {
  DefinitionSlot inside;
  AddGroup(Transform::Identity(), 0, &inside);
  // The edge lies in the group's context and not in the root, so the recorded change below has to
  // name the right one.
  const Edge edge = EdgeBetween({0, 0, 0}, {1, 0, 0}, inside.context);
  FinishBuild();
  const StateSnapshot before = Snapshot(state());
  auto op = Begin();
  // A new edge is neither soft nor smooth, so false is already the current value for both flags.
  EXPECT_TRUE(edge.SetSoft(op, false).has_value());
  EXPECT_TRUE(edge.SetSmooth(op, false).has_value());
  EXPECT_TRUE(NothingRecorded()) << "setting the current value writes nothing";

  ASSERT_TRUE(edge.SetSoft(op, true).has_value());
  EXPECT_TRUE(edge.IsSoft());
  EXPECT_FALSE(edge.IsSmooth());
  ASSERT_TRUE(edge.SetSmooth(op, true).has_value());
  EXPECT_TRUE(edge.IsSmooth());
  // Both flag edits fall under one entry, since the changes are keyed by context and the two share
  // a category.
  EXPECT_EQ(Recorded(),
            (std::map<std::uint64_t, detail::ChangeCategories>{{inside.context, kVisibilityChange}}));
  const StateSnapshot softened = Snapshot(state());
  EXPECT_TRUE(edge.SetSoft(op, true).has_value());
  EXPECT_TRUE(Snapshot(state()) == softened);

  ASSERT_TRUE(edge.SetHidden(op, true).has_value());
  EXPECT_TRUE(edge.IsHidden());
  // Compared with the snapshot taken before the operation opened, so one undo has to take back the
  // soft, smooth and hidden edits together.
  ExpectUndoRedoRoundTrip(op, before);
}

TEST_F(EdgeTest, FlagEditRefusals) {
  const Edge edge = EdgeBetween({0, 0, 0}, {1, 0, 0});
  const Edge erased = EdgeBetween({0, 1, 0}, {1, 1, 0});
  Erase(erased);
  FinishBuild();
  Model other = Model::CreateEmpty();
  auto foreign = *other.BeginOperation("foreign");
  auto op = Begin();
  // One text serves both setters: a refused SetSmooth also speaks of softening.
  const ModelError inactive(model::ModelErrorCode::kInvalidOperation, "edge softening requires the active operation");
  EXPECT_EQ(erased.SetSmooth(op, true).error(), ModelError(ModelError::kInvalidEntity, "edge is deleted", {erased.Id()}));
  EXPECT_EQ(erased.SetSoft(op, true).error(), ModelError(ModelError::kInvalidEntity, "edge is deleted", {erased.Id()}));
  EXPECT_EQ(edge.SetSoft(foreign, true).error(), inactive);
  // The orphan handle carries a valid id but its model is gone; that reports the operation error,
  // not a deleted edge.
  EXPECT_EQ(OrphanOf<Edge>(edge.Id()).SetSoft(op, true).error(), inactive);
  EXPECT_TRUE(NothingRecorded());
  ASSERT_TRUE(op.Commit().has_value());
  // The same operation object was open a moment ago; committing it is what makes the edit refused.
  EXPECT_EQ(edge.SetSmooth(op, true).error(), inactive);
  EXPECT_FALSE(edge.IsSmooth());
}

}  // namespace
}  // namespace model::testing
