// Inserting one segment: crossings, divided edges and their curves, reused edges, the faces
// of other planes rewritten over the pieces, and the coplanar rebuild's error.
#include "model/support/TopologySupport.h"

namespace model {
namespace {

using namespace topology_testing;

// Runs one insertion in context 0 as its own step. If it fails, the expectation is recorded and an
// empty result returned, so callers check the number of edges with ASSERT before indexing. A test
// that expects a refusal must call SplitFacesAtNewEdges itself.
detail::SplitFacesResult Insert(TopologyModel& m, const Point& a, const Point& b,
                                const detail::SplitFacesOptions& options = {}) {
  auto result = m.Step([&](ModelOperation&) {
    return detail::SplitFacesAtNewEdges(m.GetModel().State(), 0, a, b, EdgeData{}, options);
  });
  EXPECT_TRUE(result.has_value());
  return result.value_or(detail::SplitFacesResult{});
}

const EdgeData& EdgeOf(TopologyModel& m, EntityId id) {
  return m.State().RecordAt(id).As<EdgeData>();
}

Point PositionOf(TopologyModel& m, EntityId vertex) {
  return m.State().RecordAt(vertex).As<detail::VertexData>().position;
}

TEST(TopologyInsertion, SegmentInEmptySpaceMakesOneEdge) {
  TopologyModel m;
  const detail::SplitFacesResult r = Insert(m, P(0, 0), P(1, 0));
  ASSERT_EQ(r.edges.size(), 1u);
  // Split vertices are those where something was divided or where two pieces meet. The ends of a
  // lone segment are neither, though both are newly created.
  EXPECT_TRUE(r.split_vertices.empty());
  EXPECT_TRUE(r.first_created);
  EXPECT_TRUE(r.last_created);
  EXPECT_FALSE(r.faces_added);
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Vertices).size(), 2u);
}

TEST(TopologyInsertion, SegmentOverAnExistingEdgeReusesIt) {
  TopologyModel m;
  EntityId edge;
  m.Setup([&] { edge = m.EdgeBetween(P(0, 0), P(1, 0)); });
  const std::uint64_t count = m.State().EntityCount();
  // The segment runs against the existing edge, which shows that direction does not matter for
  // reuse. The unchanged entity count rules out a new edge or vertex that was created on the way.
  const detail::SplitFacesResult r = Insert(m, P(1, 0), P(0, 0));
  EXPECT_EQ(r.edges, std::vector<EntityId>{edge});
  EXPECT_FALSE(r.first_created);
  EXPECT_FALSE(r.last_created);
  EXPECT_EQ(m.State().EntityCount(), count);
}

TEST(TopologyInsertion, CrossedEdgeIsDividedKeepingItsAttributesAndCurvePosition) {
  TopologyModel m;
  EntityId crossed, before, after, curve, material, layer;
  const detail::SharedPluginData plugin = Plugin({{"p", "1"}});
  m.Setup([&] {
    material = m.Material("red");
    layer = m.Layer("lines");
    before = m.EdgeBetween(P(1, -2), P(1, -1));
    crossed = m.EdgeBetween(P(1, -1), P(1, 1));
    after = m.EdgeBetween(P(1, 1), P(1, 2));
    // The crossed edge is the middle one of three, so its pieces must take its place inside the
    // curve and not be appended at the end.
    curve = m.Curve({before, crossed, after});
    EdgeData& data = m.State().RecordAt(crossed).As<EdgeData>();
    data.SetMaterial(material);
    data.SetLayer(layer);
    // Soft and hidden are set while smooth stays false. The pieces are checked for all three, so a
    // mix-up of the flags would show.
    data.soft = true;
    data.hidden = true;
    data.SetPluginData(plugin);
  });
  const detail::SplitFacesResult r = Insert(m, P(0, 0), P(2, 0));
  ASSERT_EQ(r.edges.size(), 2u);
  // The crossing vertex: once as the divided edge's inner vertex, once between the pieces.
  ASSERT_EQ(r.split_vertices.size(), 2u);
  EXPECT_EQ(r.split_vertices[0], r.split_vertices[1]);
  // The limit is on the squared distance: 1e-18 allows 1e-9 between the vertex and the computed
  // crossing.
  EXPECT_TRUE(cgmath::DistanceSquared(PositionOf(m, r.split_vertices[0]), P(1, 0)) <= 1e-18);
  EXPECT_TRUE(m.State().RecordAt(crossed).IsDeleted());

  const auto& curveEdges = m.State().RecordAt(curve).As<detail::CurveData>().edges;
  // One of three edges became two, so the curve has four and keeps its own id.
  ASSERT_EQ(curveEdges.size(), 4u);
  EXPECT_EQ(curveEdges[0], before);
  EXPECT_EQ(curveEdges[3], after);
  for (EntityId piece : {curveEdges[1], curveEdges[2]}) {
    const EdgeData& data = EdgeOf(m, piece);
    EXPECT_EQ(data.Material(), material);
    EXPECT_EQ(data.Layer(), layer);
    EXPECT_EQ(data.Curve(), curve);
    EXPECT_TRUE(data.soft);
    EXPECT_FALSE(data.smooth);
    EXPECT_TRUE(data.hidden);
    EXPECT_EQ(data.PluginData(), plugin);  // shared, not copied
  }
  // The pieces run in the old edge's direction.
  EXPECT_EQ(PositionOf(m, EdgeOf(m, curveEdges[1]).start), P(1, -1));
  EXPECT_EQ(EdgeOf(m, curveEdges[1]).end, EdgeOf(m, curveEdges[2]).start);
  EXPECT_EQ(PositionOf(m, EdgeOf(m, curveEdges[2]).end), P(1, 1));
}

// All three lines pass through (1, 0), the two existing edges and the new segment. They must be
// divided at one common vertex and not at one for each pair.
TEST(TopologyInsertion, TwoEdgesCrossingAtOnePointShareTheNewVertex) {
  TopologyModel m;
  m.Setup([&] {
    m.EdgeBetween(P(1, -1), P(1, 1));
    m.EdgeBetween(P(0, -1), P(2, 1));
  });
  const detail::SplitFacesResult r = Insert(m, P(0, 1), P(2, -1));
  ASSERT_EQ(r.edges.size(), 2u);
  // Six end points and one shared crossing make seven vertices. Each of the three lines is in two
  // pieces, which gives six edges, and all six meet at the crossing.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Vertices).size(), 7u);
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 6u);
  EXPECT_EQ(m.State().EdgesAtVertex(0, EdgeOf(m, r.edges[0]).end).size(), 6u);
}

TEST(TopologyInsertion, SegmentEndingInsideAnEdgeDividesIt) {
  TopologyModel m;
  m.Setup([&] { m.EdgeBetween(P(0, 0), P(2, 0)); });
  const detail::SplitFacesResult r = Insert(m, P(1, 1), P(1, 0));
  ASSERT_EQ(r.edges.size(), 1u);
  // The vertex is listed once, for the divided edge. The segment itself stays in one piece, so it
  // has no inner vertex that would add a second entry.
  ASSERT_EQ(r.split_vertices.size(), 1u);
  EXPECT_EQ(r.split_vertices[0], EdgeOf(m, r.edges[0]).end);
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 3u);
}

TEST(TopologyInsertion, PartialOverlapReusesTheCoincidentPiece) {
  TopologyModel m;
  m.Setup([&] { m.EdgeBetween(P(1, 0), P(3, 0)); });
  const detail::SplitFacesResult r = Insert(m, P(0, 0), P(2, 0));
  ASSERT_EQ(r.edges.size(), 2u);
  EXPECT_TRUE(r.first_created);
  // The end at (2, 0) lies inside the old edge, and dividing that edge made its vertex. It
  // therefore does not count as created by the segment's end.
  EXPECT_FALSE(r.last_created);
  // The old edge was divided at B; the segment's second piece is its first piece, reused.
  EXPECT_EQ(PositionOf(m, EdgeOf(m, r.edges[1]).start), P(1, 0));
  EXPECT_EQ(PositionOf(m, EdgeOf(m, r.edges[1]).end), P(2, 0));
  // (2,0) divided the old edge; (1,0) lies between a created and a reused piece.
  ASSERT_EQ(r.split_vertices.size(), 2u);
  EXPECT_EQ(PositionOf(m, r.split_vertices[0]), P(2, 0));
  EXPECT_EQ(PositionOf(m, r.split_vertices[1]), P(1, 0));
  // The pieces are (0,0) to (1,0), which is new, and (1,0) to (2,0) and (2,0) to (3,0) from the
  // old edge. A missed reuse would leave a fourth edge on top of the second.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 3u);
}

TEST(TopologyInsertion, DividingAnArcEdgeTurnsTheArcIntoAPlainCurve) {
  TopologyModel m;
  EntityId arc, first, second;
  m.Setup([&] {
    first = m.EdgeBetween(P(0, 0), P(1, 1));
    second = m.EdgeBetween(P(1, 1), P(2, 0));
    arc = m.Curve({first, second}, true);
  });
  // The line crosses the first arc edge at (0.5, 0.5) and passes the second, which starts at x =
  // 1.
  Insert(m, P(0.5, -1), P(0.5, 2));
  // Unlike a plain curve, which keeps its id when an edge is divided, the arc is deleted and a new
  // curve of plain kind takes over its edges.
  EXPECT_TRUE(m.State().RecordAt(arc).IsDeleted());
  const std::vector<EntityId> curves = LiveIds(m.State(), detail::ContextList::Curves);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(m.State().RecordAt(curves[0]).Kind(), EntityKind::Curve);
  const auto& edges = m.State().RecordAt(curves[0]).As<detail::CurveData>().edges;
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[2], second);
  // The untouched second edge must point to the new curve too, otherwise it would still refer to
  // the deleted arc.
  for (EntityId edge : edges) EXPECT_EQ(EdgeOf(m, edge).Curve(), curves[0]);
}

TEST(TopologyInsertion, VerticesWithinTheToleranceSplitTheSegment) {
  struct Case {
    const char* name;
    double offset;
    bool hasEdge;
    std::size_t pieces;
  };
  // The first two offsets lie on either side of the 1e-9 tolerance: 0.9e-9 splits the segment and
  // 2e-9 does not. A vertex that no edge uses does not split it even when it lies exactly on the
  // line.
  const Case cases[] = {{"used vertex 0.9e-9 away", 0.9e-9, true, 2},
                        {"used vertex 2e-9 away", 2e-9, true, 1},
                        {"isolated vertex on the segment", 0.0, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    m.Setup([&] {
      if (c.hasEdge) {
        // The edge leads away from the segment up to (1, 5), so only its lower end comes near.
        m.EdgeBetween(P(1, c.offset), P(1, 5));
      } else {
        m.Vertex(P(1, c.offset));
      }
    });
    EXPECT_EQ(Insert(m, P(0, 0), P(2, 0)).edges.size(), c.pieces);
  }
}

// Two crossings 0.8e-9 apart along the segment, each within 1e-9 of one free vertex: both
// match that vertex, and the piece between them would run from the vertex to itself.
TEST(TopologyInsertion, NoEdgeFromAVertexToItself) {
  TopologyModel m;
  EntityId free;
  m.Setup([&] {
    free = m.Vertex(P(1, 0));
    m.EdgeBetween(P(1 - 0.8e-9, -1), P(1 - 0.8e-9, 1));
    m.EdgeBetween(P(1 + 0.8e-9, -1), P(1 + 0.8e-9, 1));
  });
  const detail::SplitFacesResult r = Insert(m, P(0, 0), P(2, 0));
  // Pieces would run from (0, 0) to the free vertex, from that vertex to itself, and from it to
  // (2, 0). The middle one is left out and two remain.
  ASSERT_EQ(r.edges.size(), 2u);
  EXPECT_EQ(EdgeOf(m, r.edges[0]).end, free);
  EXPECT_EQ(EdgeOf(m, r.edges[1]).start, free);
  // Covers the pieces of the two divided edges as well as those of the new segment.
  for (EntityId edge : LiveIds(m.State(), detail::ContextList::Edges)) {
    EXPECT_NE(EdgeOf(m, edge).start, EdgeOf(m, edge).end);
  }
}

// A floor and a wall share an edge; a line across the floor divides it. The wall keeps its
// shape and attributes under a new id, its loop running over both pieces.
TEST(TopologyInsertion, FaceInAnotherPlaneIsRewrittenOverThePieces) {
  TopologyModel m;
  EntityId floor, wall, shared;
  FaceStyle wallStyle;
  wallStyle.hidden = true;
  wallStyle.plugin = Plugin({{"w", "1"}});
  wallStyle.texture = UvTransform{};
  m.Setup([&] {
    // Material and layer are created during the setup, so the style is completed here, before the
    // wall is made with it.
    wallStyle.material = m.Material("brick");
    wallStyle.layer = m.Layer("walls");
    // The loop runs clockwise seen from above, so the floor faces down, and its pieces must do the
    // same.
    floor = m.Face({{P(0, 0), P(0, 2), P(2, 2), P(2, 0)}});
    wall = m.Face({{P(0, 0), P(2, 0), P(2, 0, 2), P(0, 0, 2)}}, wallStyle);
    shared = m.EdgeAt(P(0, 0), P(2, 0));
  });
  Insert(m, P(1, 0), P(1, 2));
  EXPECT_TRUE(m.State().RecordAt(floor).IsDeleted());
  EXPECT_TRUE(m.State().RecordAt(wall).IsDeleted());
  EXPECT_TRUE(m.State().RecordAt(shared).IsDeleted());
  const std::vector<EntityId> faces = LiveIds(m.State(), detail::ContextList::Faces);
  // Two halves of the floor and one rewritten wall.
  ASSERT_EQ(faces.size(), 3u);
  std::size_t walls = 0;
  for (EntityId face : faces) {
    const cgmath::Vector3<double> n = FaceNewell(m.State(), face);
    // The floor lies in the plane z = 0, so its normal has no y part, while the wall in the plane
    // y = 0 has a clear one. The old ids are gone, so the faces are told apart by direction.
    if (std::abs(n.y) < 1e-12) {
      EXPECT_LT(n.z, 0.0);  // the floor pieces keep facing down
      // The 2 × 2 floor is cut at x = 1 into two halves of area 2.
      EXPECT_NEAR(FaceArea(m.State(), face), 2.0, 1e-12);
      continue;
    }
    ++walls;
    EXPECT_LT(n.y, 0.0);
    EXPECT_NEAR(FaceArea(m.State(), face), 4.0, 1e-12);
    const FaceData& data = m.FaceRecord(face);
    EXPECT_EQ(data.Material(), wallStyle.material);
    EXPECT_EQ(data.Layer(), wallStyle.layer);
    EXPECT_TRUE(data.hidden);
    EXPECT_EQ(data.TexturePlacement(), wallStyle.texture);
    EXPECT_EQ(data.PluginData(), wallStyle.plugin);
    const auto vertices = detail::FaceLoopVertices(m.State(), face);
    ASSERT_EQ(vertices.size(), 1u);
    // The wall's four corners and the dividing vertex (1, 0). The loop still starts at (0, 0) and
    // keeps its direction.
    ASSERT_EQ(vertices[0].size(), 5u);
    EXPECT_EQ(PositionOf(m, vertices[0][0]), P(0, 0));
    EXPECT_EQ(PositionOf(m, vertices[0][1]), P(1, 0));
    EXPECT_EQ(PositionOf(m, vertices[0][2]), P(2, 0));
  }
  EXPECT_EQ(walls, 1u);
}

TEST(TopologyInsertion, UntouchedCoplanarNeighbourKeepsItsId) {
  TopologyModel m;
  EntityId left, right;
  m.Setup([&] {
    left = m.Face({{P(0, 0), P(1, 0), P(1, 1), P(0, 1)}});
    right = m.Face({{P(1, 0), P(2, 0), P(2, 1), P(1, 1)}});
  });
  // The line crosses the left face only. The right face lies in the same plane and shares the edge
  // at x = 1, but nothing on its boundary is divided, so it must not be rebuilt under a new id.
  Insert(m, P(0.5, 0), P(0.5, 1));
  EXPECT_TRUE(m.State().RecordAt(left).IsDeleted());
  EXPECT_FALSE(m.State().RecordAt(right).IsDeleted());
  ExpectAreas(m.State(), {0.5, 0.5, 1.0});
}

TEST(TopologyInsertion, ClosedLoopInEmptySpaceFollowsTheFillOptions) {
  struct Case {
    const char* name;
    bool fill;
    bool accept;  // the predicate's answer; checked only with a predicate
    bool predicate;
    std::size_t faces;
  };
  const Case cases[] = {{"filled", true, true, false, 1},
                        {"not filled", false, true, false, 0},
                        {"accepted", true, true, true, 1},
                        {"refused", true, false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    std::vector<EntityId> asked;
    detail::SplitFacesOptions options;
    options.fill_regions = c.fill;
    // Without a predicate the callback stays empty, and fill_regions alone decides.
    if (c.predicate) {
      options.accept_region = [&](std::span<const EntityId> ids) {
        asked.assign(ids.begin(), ids.end());
        return c.accept;
      };
    }
    const Point corners[] = {P(0, 0), P(1, 0), P(1, 1), P(0, 1)};
    std::vector<EntityId> loop;
    for (int i = 0; i < 4; ++i) {
      const detail::SplitFacesResult r = Insert(m, corners[i], corners[(i + 1) % 4], options);
      loop.insert(loop.end(), r.edges.begin(), r.edges.end());
      // The region exists only once the fourth segment returns to (0, 0), so the first three
      // insertions must not report a new face.
      EXPECT_EQ(r.faces_added, i == 3 && c.faces == 1);
    }
    const std::vector<EntityId> faces = LiveIds(m.State(), detail::ContextList::Faces);
    ASSERT_EQ(faces.size(), c.faces);
    if (c.predicate) {
      // The order in which the predicate gets the edges is not part of the test. Only this list is
      // sorted; the other is taken to be ascending already, each insertion's new edge having a
      // higher id than the one before.
      std::sort(asked.begin(), asked.end());
      EXPECT_EQ(asked, loop);
    }
    if (c.faces == 1) {
      const FaceData& data = m.FaceRecord(faces[0]);
      // The loop closes in empty space with no older face to take attributes from, so the new face
      // has no material, layer or plugin data.
      EXPECT_FALSE(data.Material().has_value());
      EXPECT_FALSE(data.Layer().has_value());
      EXPECT_EQ(data.PluginData(), nullptr);
      EXPECT_NEAR(FaceArea(m.State(), faces[0]), 1.0, 1e-12);
    }
  }
}

// A loop of loose edges inside the part of a face that a new line cuts off becomes a hole of
// that part and a face of its own with the old face's attributes.
TEST(TopologyInsertion, LooseLoopInsideASplitRegionBecomesAHoleAndAFace) {
  TopologyModel m;
  FaceStyle style;
  style.plugin = Plugin({{"a", "b"}});
  m.Setup([&] {
    style.material = m.Material("m");
    m.Face({{P(0, 0), P(4, 0), P(4, 4), P(0, 4)}}, style);
    m.EdgeBetween(P(1, 1), P(2, 1));
    m.EdgeBetween(P(2, 1), P(2, 2));
    m.EdgeBetween(P(2, 2), P(1, 2));
    m.EdgeBetween(P(1, 2), P(1, 1));
  });
  Insert(m, P(3, 0), P(3, 4));
  // The cut at x = 3 divides the area 16 into 12 and 4. The loose unit square takes 1 out of the
  // larger part, which leaves 11, 1 and 4.
  ExpectAreas(m.State(), {11, 1, 4});
  ExpectFacesCarry(m, style, true);
}

// Two faces over the same area: the rebuild refuses, and nothing of the insertion remains.
TEST(TopologyInsertion, OverlappingCoplanarFacesAreRefusedWithoutATrace) {
  TopologyModel m;
  EntityId square, triangle;
  m.Setup([&] {
    square = m.Face({{P(0, 0), P(2, 0), P(2, 2), P(0, 2)}});
    triangle = m.Face({{P(0, 0), P(2, 0), P(2, 2)}});
  });
  // Taken after the setup and before the operation opens, so it holds just the two faces with
  // their edges and vertices.
  const std::string before = LiveDump(m.State());
  auto operation = m.GetModel().BeginOperation("draw");
  ASSERT_TRUE(operation.has_value());
  // The line meets the shared bottom side at (1.5, 0), the triangle's slanted side at (1.5, 1.5)
  // and the square's top at (1.5, 2), so both faces are affected.
  const auto result = detail::SplitFacesAtNewEdges(m.GetModel().State(), 0, P(1.5, 0), P(1.5, 2),
                                                    EdgeData{}, {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, ModelError::kGeometry);
  EXPECT_EQ(result.error().message, "affected coplanar faces have overlapping interiors");
  // Both overlapping faces are named, not just the one at which the overlap was found.
  EXPECT_EQ(result.error().entities, (std::vector<EntityId>{square, triangle}));
  EXPECT_EQ(result.error().contexts, std::vector<std::uint64_t>{0});
  EXPECT_EQ(LiveDump(m.State()), before);
  // The operation is still open after the refusal but counts as unchanged, so the failed insertion
  // has taken back its own writes.
  EXPECT_FALSE(operation->HasChanges());
}

}  // namespace
}  // namespace model
