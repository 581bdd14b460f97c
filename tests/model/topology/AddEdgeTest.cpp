// The public edge insertion: its refusals, curves broken where the segment meets them, finding
// the faces an edge can bound, and making faces from chosen edges.
#include <cmath>
#include <limits>

#include "model/support/TopologySupport.h"

namespace model {
namespace {

using namespace topology_testing;

const EdgeData& EdgeOf(TopologyModel& m, EntityId id) {
  return m.State().RecordAt(id).As<EdgeData>();
}

// Returns a copy of the list, so a caller can keep it while the model changes.
std::vector<EntityId> CurveEdges(TopologyModel& m, EntityId curve) {
  return m.State().RecordAt(curve).As<detail::CurveData>().edges;
}

// The live curves as edge lists, in ascending curve id.
std::vector<std::vector<EntityId>> Curves(TopologyModel& m) {
  // Besides collecting the lists, this checks the link in both directions: an edge listed by a
  // curve must name that curve as its own. The fixed order of ids lets callers compare the whole
  // result with one equality.
  std::vector<std::vector<EntityId>> curves;
  for (EntityId id : LiveIds(m.State(), detail::ContextList::Curves)) {
    EXPECT_EQ(m.State().RecordAt(id).Kind(), EntityKind::Curve);
    curves.push_back(CurveEdges(m, id));
    for (EntityId edge : curves.back()) EXPECT_EQ(EdgeOf(m, edge).Curve(), id);
  }
  return curves;
}

// Joins neighbouring points with edges and returns them in drawing order. Four points give three
// edges when open and four when closed, the last one running from point 3 back to point 0 through
// the modulo. An open chain needs at least one point, since the unsigned size minus one would wrap
// around. The tests call it inside Setup because it adds edges to the model.
std::vector<EntityId> Chain(TopologyModel& m, const std::vector<Point>& points, bool closed) {
  std::vector<EntityId> edges;
  const std::size_t n = closed ? points.size() : points.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    edges.push_back(m.EdgeBetween(points[i], points[(i + 1) % points.size()]));
  }
  return edges;
}

TEST(TopologyEdgeInsertion, RefusalsComeBeforeAnyWrite) {
  TopologyModel m;
  TopologyModel other;
  EntityId foreignMaterial;
  other.Setup([&] { foreignMaterial = other.Material("elsewhere"); });
  // A handle joins a model's state with an id, so this material is valid in its own model and is
  // wrong only when used with m.
  const Material foreign(other.GetModel().State(), foreignMaterial);
  const double nan = std::numeric_limits<double>::quiet_NaN();

  struct Case {
    const char* name;
    Point a, b;
    std::optional<Material> material;
    model::ModelErrorCode code;
    std::string message;
  };
  // The NaN case also carries the foreign material, which fixes the order of the checks: the
  // geometry error must win. The first case puts the distance exactly on the 1e-9 limit, which
  // still counts as too short.
  const Case cases[] = {
      {"1e-9 apart", P(0, 0), P(1e-9, 0), std::nullopt, ModelError::kGeometry,
       "edge endpoints must be finite and distinct"},
      {"NaN before the material", P(nan, 0), P(1, 0), foreign, ModelError::kGeometry,
       "edge endpoints must be finite and distinct"},
      {"infinite", P(0, 0), P(std::numeric_limits<double>::infinity(), 0), std::nullopt,
       ModelError::kGeometry, "edge endpoints must be finite and distinct"},
      {"foreign material", P(0, 0), P(1, 0), foreign, ModelError::kInvalidEntity,
       "edge material belongs to another model or is deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dump is compared while the operation is still open. Comparing after Abort would prove
    // nothing, because a rollback could hide a partial write.
    const std::string before = LiveDump(m.State());
    auto operation = m.GetModel().BeginOperation("draw");
    ASSERT_TRUE(operation.has_value());
    const auto result = m.Root().AddEdge(*operation, c.a, c.b, c.material, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, c.code);
    EXPECT_EQ(result.error().message, c.message);
    // The root context has index 0, and the error names it even when the fault lies in the
    // arguments.
    EXPECT_EQ(result.error().contexts, std::vector<std::uint64_t>{0});
    if (c.code == ModelError::kInvalidEntity) {
      EXPECT_EQ(result.error().entities, std::vector<EntityId>{foreignMaterial});
    }
    EXPECT_EQ(LiveDump(m.State()), before);
    operation->Abort();
  }

  // 1.1e-9 apart is long enough.
  EXPECT_TRUE(m.Draw(P(0, 0), P(1.1e-9, 0)).has_value());

  // An operation of another model, or one already committed.
  auto otherOperation = other.GetModel().BeginOperation("other");
  ASSERT_TRUE(otherOperation.has_value());
  // This operation is open, but on the other model, so being active is not enough. The committed
  // one further down is the opposite case: the right model, but no longer active.
  auto refused = m.Root().AddEdge(*otherOperation, P(0, 1), P(1, 1), std::nullopt, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ModelError::kInvalidOperation);
  EXPECT_EQ(refused.error().message, "edge insertion requires the active operation for this model");
  auto committed = m.GetModel().BeginOperation("done");
  ASSERT_TRUE(committed.has_value());
  ASSERT_TRUE(committed->Commit().has_value());
  refused = m.Root().AddEdge(*committed, P(0, 1), P(1, 1), std::nullopt, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ModelError::kInvalidOperation);

  // A context index the model does not have.
  auto operation = m.GetModel().BeginOperation("draw");
  ASSERT_TRUE(operation.has_value());
  // The handle can be built with an index that has no context. The index is checked only when
  // AddEdge runs, with an operation that is valid for m, so the context is the sole reason for the
  // refusal.
  Entities missing(m.GetModel().State(), 7);
  refused = missing.AddEdge(*operation, P(0, 1), P(1, 1), std::nullopt, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ModelError::kInvalidEntity);
  EXPECT_EQ(refused.error().message, "drawing context is invalid");
  EXPECT_EQ(refused.error().contexts, std::vector<std::uint64_t>{7});
}

TEST(TopologyEdgeInsertion, EndpointNearAnExistingVertexReusesIt) {
  TopologyModel m;
  EntityId vertex;
  m.Setup([&] {
    m.EdgeBetween(P(1, 0), P(1, 1));
    vertex = m.Vertex(P(1, 0));
  });
  // The end point is 0.5e-9 away from the vertex at (1, 0), within the distance at which two
  // points count as one. A new vertex there would leave the two edges unconnected.
  const auto result = m.Draw(P(0, 0), P(1 + 0.5e-9, 0));
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->edges.size(), 1u);
  EXPECT_EQ(result->edges[0].End().Id(), vertex);
}

TEST(TopologyEdgeInsertion, CurvesBreakWhereTheSegmentMeetsThem) {
  // A curve, a segment drawn from a to b, and the curves that should remain. The flag curveKept
  // tells whether the original curve entity survives or is deleted in favour of new ones.
  struct Case {
    const char* name;
    std::vector<Point> curve;
    bool closed;
    Point a, b;
    // Expected curves as indexes into the curve's original edges; -1 and -2 stand for the two
    // pieces of a divided edge.
    std::vector<std::vector<int>> curves;
    bool curveKept;
  };
  const std::vector<Point> line{P(0, 0), P(1, 0), P(2, 0), P(3, 0), P(4, 0), P(5, 0)};
  const std::vector<Point> ring{P(0, 0), P(1, 0), P(2, 0), P(2, 1),
                                P(2, 2), P(1, 2), P(0, 2), P(0, 1)};
  // An open curve splits at the meeting vertex, and a run of a single edge is left without a
  // curve, so in the second case edge 0 drops out. One meeting point does not separate a closed
  // curve, which keeps its entity and its eight edges. Two points split it into two runs, the
  // second of which passes through the start of the list: 5, 6, 7, 0. In the last case the segment
  // hits edge 1 at (1.5, 0), and the two halves go to different curves.
  const Case cases[] = {
      {"open, between the second and third edges", line, false, P(2, -1), P(2, 1),
       {{0, 1}, {2, 3, 4}}, false},
      {"open, between the first and second edges", line, false, P(1, -1), P(1, 1),
       {{1, 2, 3, 4}}, false},
      {"closed, at one inner vertex", ring, true, P(3, -1), P(1.5, 0.5),
       {{0, 1, 2, 3, 4, 5, 6, 7}}, true},
      {"closed, at two inner vertices", ring, true, P(1, -1), P(1, 3),
       {{1, 2, 3, 4}, {5, 6, 7, 0}}, false},
      {"open, across the middle of an edge", {P(0, 0), P(1, 0), P(2, 0), P(3, 0)}, false,
       P(1.5, -1), P(1.5, 1), {{0, -1}, {-2, 2}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    std::vector<EntityId> edges;
    EntityId curve;
    m.Setup([&] {
      edges = Chain(m, c.curve, c.closed);
      curve = m.Curve(edges);
    });
    ASSERT_TRUE(m.Draw(c.a, c.b, false).has_value());
    std::vector<EntityId> pieces;
    for (EntityId id : LiveIds(m.State(), detail::ContextList::Edges)) {
      // Picks the halves of a divided edge: they are not among the original edges, but they belong
      // to a curve. The drawn segment's own edges are new as well and are left out because they
      // have no curve.
      if (std::find(edges.begin(), edges.end(), id) == edges.end() && EdgeOf(m, id).Curve()) {
        pieces.push_back(id);
      }
    }
    std::vector<std::vector<EntityId>> expected;
    for (const std::vector<int>& run : c.curves) {
      std::vector<EntityId> ids;
      for (int i : run) {
        // Maps -1 to pieces[0] and -2 to pieces[1], which relies on the half nearer the start of
        // the curve having the lower id. A missing piece makes at() throw instead of reading past
        // the end.
        ids.push_back(i >= 0 ? edges[static_cast<std::size_t>(i)]
                             : pieces.at(static_cast<std::size_t>(-i - 1)));
      }
      expected.push_back(ids);
    }
    EXPECT_EQ(Curves(m), expected);
    EXPECT_EQ(m.State().RecordAt(curve).IsDeleted(), !c.curveKept);
  }
}

TEST(TopologyEdgeInsertion, DividedArcBecomesPlainCurvesOnBothSides) {
  TopologyModel m;
  EntityId arc;
  m.Setup([&] { arc = m.Curve(Chain(m, {P(0, 0), P(1, 1), P(2, 1), P(3, 0)}, false), true); });
  // The vertical segment crosses only the middle of the three edges, at (1.5, 1). Each side keeps
  // one whole edge and one half, hence two curves of two edges.
  ASSERT_TRUE(m.Draw(P(1.5, 0), P(1.5, 2), false).has_value());
  EXPECT_TRUE(m.State().RecordAt(arc).IsDeleted());
  const auto curves = Curves(m);
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(curves[0].size(), 2u);
  EXPECT_EQ(curves[1].size(), 2u);
}

TEST(TopologyEdgeInsertion, FindFacesMakesTheMissingFaceOnly) {
  TopologyModel m;
  std::vector<EntityId> loop;
  m.Setup([&] { loop = Chain(m, {P(0, 0), P(1, 0), P(1, 1), P(0, 1)}, true); });
  const Edge edge(m.GetModel().State(), loop[1]);
  // The edge is one side of a unit square whose four edges exist without a face, so exactly one
  // face is missing.
  auto made = m.Step([&](ModelOperation& operation) { return m.Root().FindFaces(operation, edge); });
  ASSERT_TRUE(made.has_value());
  ASSERT_EQ(made->size(), 1u);
  EXPECT_NEAR((*made)[0].Area(cgmath::Affine3<double>::Identity()), 1.0, 1e-12);
  // Once more: the edge bounds its face already and closes nothing else.
  made = m.Step([&](ModelOperation& operation) { return m.Root().FindFaces(operation, edge); });
  ASSERT_TRUE(made.has_value());
  // Finding nothing is a success with an empty list, not an error. The face count below confirms
  // that no duplicate was added on the same loop.
  EXPECT_TRUE(made->empty());
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces).size(), 1u);

  TopologyModel other;
  EntityId foreign;
  other.Setup([&] { foreign = other.EdgeBetween(P(0, 0), P(1, 0)); });
  auto operation = m.GetModel().BeginOperation("find");
  ASSERT_TRUE(operation.has_value());
  // The operation is valid for m, so the refusal can come only from the edge's model.
  const auto refused = m.Root().FindFaces(*operation, Edge(other.GetModel().State(), foreign));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ModelError::kInvalidEntity);
  EXPECT_EQ(refused.error().message, "the edge must belong to this context");
}

// A chain is a list of points joined in order and closes only if its first point is repeated at
// the end. Indexes in given count the edges across the chains in the order they are drawn.
struct MakeFacesCase {
  const char* name;
  std::vector<std::vector<Point>> chains;
  std::vector<int> given;  // indexes into all chain edges; empty means all
  std::vector<double> areas;
};

TEST(TopologyEdgeInsertion, MakeFacesUsesOnlyTheGivenEdges) {
  // The dangling edge must not stop the triangle from getting its face of area 0.5. In the third
  // case the closing edge, index 3, exists in the model but is not given, so no face may be made.
  // The second square draws just three edges, as it shares the side from (1, 0) to (1, 1) with the
  // first.
  const MakeFacesCase cases[] = {
      {"rectangle", {{P(0, 0), P(2, 0), P(2, 1), P(0, 1), P(0, 0)}}, {}, {2}},
      {"triangle and a dangling edge",
       {{P(0, 0), P(1, 0), P(0, 1), P(0, 0)}, {P(1, 0), P(2, -1)}}, {}, {0.5}},
      {"loop closed only by an edge not given", {{P(0, 0), P(1, 0), P(1, 1), P(0, 1), P(0, 0)}},
       {0, 1, 2}, {}},
      {"two squares sharing an edge",
       {{P(0, 0), P(1, 0), P(1, 1), P(0, 1), P(0, 0)}, {P(1, 0), P(2, 0), P(2, 1), P(1, 1)}},
       {}, {1, 1}},
  };
  for (const MakeFacesCase& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    std::vector<EntityId> all;
    m.Setup([&] {
      for (const auto& chain : c.chains) {
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
          all.push_back(m.EdgeBetween(chain[i], chain[i + 1]));
        }
      }
    });
    std::vector<Edge> given;
    // Because an empty list means all edges here, this table cannot express a call with no edges.
    // MakeFacesRefusals covers that call.
    if (c.given.empty()) {
      for (EntityId id : all) given.emplace_back(m.GetModel().State(), id);
    } else {
      for (int i : c.given) {
        given.emplace_back(m.GetModel().State(), all[static_cast<std::size_t>(i)]);
      }
    }
    const auto made =
        m.Step([&](ModelOperation& operation) { return m.Root().MakeFaces(operation, given); });
    ASSERT_TRUE(made.has_value());
    ASSERT_EQ(made->size(), c.areas.size());
    std::vector<EntityId> ids;
    for (const Face& face : *made) ids.push_back(face.Id());
    std::sort(ids.begin(), ids.end());
    // Matching the returned faces with the live ones shows that none was made without being
    // reported. The ids are sorted first, so the order in which MakeFaces returns them is left
    // open.
    EXPECT_EQ(ids, LiveIds(m.State(), detail::ContextList::Faces));
    ExpectAreas(m.State(), c.areas);
  }
}

TEST(TopologyEdgeInsertion, MakeFacesRefusals) {
  TopologyModel m;
  std::vector<EntityId> loop;
  m.Setup([&] { loop = Chain(m, {P(0, 0), P(1, 0), P(1, 1)}, true); });
  std::vector<Edge> edges;
  for (EntityId id : loop) edges.emplace_back(m.GetModel().State(), id);

  // An empty list succeeds even without an open operation.
  auto committed = m.GetModel().BeginOperation("done");
  ASSERT_TRUE(committed.has_value());
  ASSERT_TRUE(committed->Commit().has_value());
  // With no edges there is nothing to insert, so the finished operation is not objected to. The
  // next call passes the same operation with edges and is refused, with the message that AddEdge
  // gives.
  auto made = m.Root().MakeFaces(*committed, {});
  ASSERT_TRUE(made.has_value());
  EXPECT_TRUE(made->empty());
  // With an edge to insert, the insertion's own refusal.
  made = m.Root().MakeFaces(*committed, edges);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().code, ModelError::kInvalidOperation);
  EXPECT_EQ(made.error().message, "edge insertion requires the active operation for this model");

  // A foreign edge anywhere refuses the whole call before any face is made.
  TopologyModel other;
  EntityId foreign;
  other.Setup([&] { foreign = other.EdgeBetween(P(0, 0), P(1, 0)); });
  // The foreign edge comes last, behind three edges that close a triangle. Checking edges one by
  // one while making faces could create that face before reaching the bad edge.
  edges.emplace_back(other.GetModel().State(), foreign);
  auto operation = m.GetModel().BeginOperation("faces");
  ASSERT_TRUE(operation.has_value());
  made = m.Root().MakeFaces(*operation, edges);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().code, ModelError::kInvalidEntity);
  EXPECT_EQ(made.error().message, "the edges must belong to this context");
  // The operation is still open here, so the absence of faces is due to the early refusal and not
  // to a rollback.
  EXPECT_TRUE(LiveIds(m.State(), detail::ContextList::Faces).empty());
}

}  // namespace
}  // namespace model
