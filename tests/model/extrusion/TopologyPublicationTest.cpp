// Topology publication: every successful row is validated and undone and redone by the
// fixture; every refusal must leave the live records exactly as they were.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/src/extrusion/TopologyPublication.h"
#include "model/support/TopologySupport.h"

namespace model::topology_testing {
namespace {

using detail::PolygonSet;
using detail::Segment3;
using detail::TopologyPolygon;
using detail::TopologyPublishOptions;

// The refusal tests compare these texts exactly. Options hands both to the publisher, so a refusal
// must come back with the wording its caller supplied rather than one of the publisher's own.
constexpr std::string_view kNonmanifold = "extrusion would create a nonmanifold boundary";
constexpr std::string_view kConnectivity =
    "extrusion publication would break closed oriented connectivity";

// Sets only the tolerance and the two messages. Tee junctions, junction segments and the closed
// shell rule keep their defaults, and the tests rely on those: a tee junction must be refused, and
// an open shell accepted, unless a test sets the option itself.
TopologyPublishOptions Options(double tolerance = 1e-9) {
  TopologyPublishOptions options;
  options.vertexTolerance = tolerance;
  options.nonmanifoldMessage = kNonmanifold;
  options.connectivityMessage = kConnectivity;
  return options;
}

TopologyPolygon Planned(PolygonSet loops) {
  TopologyPolygon face;
  face.loops = std::move(loops);
  return face;
}

struct BoxFaces {
  EntityId bottom, top, front, back, left, right;
};

// The unit cube, faces outward.
BoxFaces UnitBox(TopologyModel& m) {
  // Neighbouring faces run their common edge in opposite directions, which is what closes the
  // shell: the bottom runs b to a where the front runs a to b. Reordering one loop's corners
  // breaks that pairing.
  BoxFaces f;
  const Point a = P(0, 0, 0), b = P(1, 0, 0), c = P(1, 1, 0), d = P(0, 1, 0);
  const Point e = P(0, 0, 1), g = P(1, 0, 1), h = P(1, 1, 1), k = P(0, 1, 1);
  f.bottom = m.Face({{a, d, c, b}});
  f.top = m.Face({{e, g, h, k}});
  f.front = m.Face({{a, b, g, e}});
  f.back = m.Face({{d, k, h, c}});
  f.left = m.Face({{a, e, k, d}});
  f.right = m.Face({{b, c, h, g}});
  return f;
}

// Holds the model by reference, so the model must outlive it. A temporary is enough for a single
// call, since no state is kept between calls.
class Publisher {
 public:
  explicit Publisher(TopologyModel& m) : m_(m) {}

  std::expected<std::vector<EntityId>, ModelError> Publish(const std::vector<TopologyPolygon>& planned,
                                                           const std::set<EntityId>& replaced,
                                                           const TopologyPublishOptions& options) {
    // The publisher needs the serial of a running operation, so it is called from inside a step.
    // Its own result is handed back through the step, which lets a test read the error of a
    // refusal.
    return m_.Step([&](ModelOperation& operation) {
      return detail::PublishTopology(m_.GetModel().State(), 0, planned, replaced, options,
                                     operation.Serial());
    });
  }

  // A refusal with `message` that changes nothing.
  void ExpectRefused(const std::vector<TopologyPolygon>& planned, const std::set<EntityId>& replaced,
                     const TopologyPublishOptions& options, std::string_view message,
                     ModelErrorCode code = ModelErrorCode::kGeometry) {
    // Taken before the attempt and compared after it, so a half-finished publication shows up even
    // when the error itself is right.
    const std::string before = LiveDump(m_.State());
    const auto result = Publish(planned, replaced, options);
    // Reading error() from a result that holds a value is undefined, so this check has to end the
    // helper first. It ends only the helper: the calling test goes on to its next block.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, message);
    EXPECT_EQ(result.error().code, code);
    EXPECT_EQ(LiveDump(m_.State()), before);
  }

 private:
  TopologyModel& m_;
};

std::size_t Count(TopologyModel& m, detail::ContextList list) { return LiveIds(m.State(), list).size(); }

TEST(TopologyPublication, BoxTopReplacedByItsOutlineReusesVerticesAndEdges) {
  // Both windings must publish. The reversed outline runs its four edges in the same direction as
  // the side faces do, which passes here because a closed shell is not asked for.
  for (const double facing : {1.0, -1.0}) {
    SCOPED_TRACE(facing > 0 ? "same winding" : "reversed winding");
    TopologyModel m;
    BoxFaces box;
    m.Setup([&] { box = UnitBox(m); });
    const std::vector<EntityId> edgesBefore = LiveIds(m.State(), detail::ContextList::Edges);
    const std::vector<EntityId> verticesBefore = LiveIds(m.State(), detail::ContextList::Vertices);

    // The same four corners in the same order as the box's own top, so nothing about the geometry
    // is new.
    PolygonSet outline{{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}};
    if (facing < 0) detail::ReverseLoops(outline);
    const auto result = Publisher(m).Publish({Planned(outline)}, {box.top}, Options());
    ASSERT_TRUE(result.has_value()) << result.error().message;
    ASSERT_EQ(result->size(), 1u);
    // Even an outline equal to the old face yields a new face record; only the edges and vertices
    // below it keep their ids.
    EXPECT_NE(result->front(), box.top);
    EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges), edgesBefore);
    EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Vertices), verticesBefore);
    EXPECT_EQ(Count(m, detail::ContextList::Faces), 6u);
    ExpectAreas(m.State(), {1, 1, 1, 1, 1, 1});
    // The Newell vector is twice the area long and points along the winding's normal: 2 for the
    // unit square, -2 once reversed. Coordinates of 0 and 1 make the exact comparison sound.
    EXPECT_EQ(cgmath::Dot(FaceNewell(m.State(), result->front()), cgmath::Vector3<double>{0, 0, 1}),
              2.0 * facing);
  }
}

TEST(TopologyPublication, OldTeeJunctionOfAKeptFaceIsSplitAndAFreeEdgeIsNot) {
  TopologyModel m;
  EntityId floor, freeEdge;
  m.Setup([&] {
    floor = m.Face({{P(0, 0, 0), P(2, 0, 0), P(2, 1, 0), P(0, 1, 0)}});
    // A triangle whose corner touches the floor's bottom edge without sharing a vertex.
    m.Face({{P(1, 0, 0), P(0.5, -1, 0), P(1.5, -1, 0)}});
    freeEdge = m.EdgeBetween(P(5, 0, 0), P(7, 0, 0));
  });
  // The planned corner (6, 0, 0) lies inside the free edge from x = 5 to x = 7, and nothing
  // planned comes near the floor. The floor's split can therefore come only from the junction made
  // in the setup.
  const auto result = Publisher(m).Publish(
      {Planned({{P(6, 0, 0), P(5.5, -1, 0), P(6.5, -1, 0)}})}, {}, Options());
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Splitting a side rebuilds the face under a new id. The floor's side from x = 0 to x = 2
  // becomes two edges meeting at x = 1, with one use apiece, and the area stays 2.
  EXPECT_TRUE(m.State().RecordAt(floor).IsDeleted());
  EXPECT_EQ(m.State().EdgeUsesOfEdge(0, m.EdgeAt(P(0, 0, 0), P(1, 0, 0))).size(), 1u);
  EXPECT_EQ(m.State().EdgeUsesOfEdge(0, m.EdgeAt(P(1, 0, 0), P(2, 0, 0))).size(), 1u);
  // An edge that bounds no face stays whole although a planned corner now lies on it.
  EXPECT_FALSE(m.State().RecordAt(freeEdge).IsDeleted());
  EXPECT_EQ(m.State().EdgeUsesOfEdge(0, freeEdge).size(), 0u);
  ExpectAreas(m.State(), {2, 0.5, 0.5});
}

TEST(TopologyPublication, PlannedVertexInsideASharedEdgeRebuildsBothFaces) {
  TopologyModel m;
  EntityId floor, wall, shared, curveEdge, curve, material, layer;
  const detail::SharedPluginData plugin = Plugin({{"p", "v"}});
  m.Setup([&] {
    floor = m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}});
    wall = m.Face({{P(1, 0, 0), P(0, 0, 0), P(0, 0, 1), P(1, 0, 1)}});
    material = m.Material("m");
    layer = m.Layer("l");
    shared = m.EdgeAt(P(0, 0, 0), P(1, 0, 0));
    curveEdge = m.EdgeAt(P(1, 0, 0), P(1, 1, 0));
    detail::MutationWriter writer(m.State());
    // Fills the fields that are checked on both halves at the end, so that a split which drops one
    // of them is noticed.
    EdgeData& data = writer.Modify(shared).As<EdgeData>();
    data.SetMaterial(material);
    data.soft = data.smooth = data.hidden = true;
    data.SetPluginData(plugin);
    data.SetLayer(layer);
    writer.Commit();
    // The curve joins the edge about to be split to one that is left alone, which shows what
    // happens to the curve and to its surviving member.
    curve = m.Curve({shared, curveEdge});
  });

  Publisher publisher(m);
  // The corner (0.5, 0, 0) falls in the middle of the edge that floor and wall share, so both
  // faces have to be rebuilt on the two halves.
  const auto result = publisher.Publish(
      {Planned({{P(0.5, 0, 0), P(0, -1, 0), P(1, -1, 0)}})}, {}, Options());
  ASSERT_TRUE(result.has_value()) << result.error().message;
  ASSERT_EQ(result->size(), 1u);
  ModelState& state = m.State();
  EXPECT_TRUE(state.RecordAt(floor).IsDeleted());
  EXPECT_TRUE(state.RecordAt(wall).IsDeleted());
  EXPECT_TRUE(state.RecordAt(shared).IsDeleted());
  // A curve does not survive the split of one of its edges. The other edge stays live but must let
  // go of the deleted curve.
  EXPECT_TRUE(state.RecordAt(curve).IsDeleted());
  EXPECT_FALSE(state.RecordAt(curveEdge).As<EdgeData>().Curve().has_value());
  EXPECT_EQ(Count(m, detail::ContextList::Faces), 3u);
  ExpectAreas(state, {1, 1, 0.5});
  for (const auto& [a, b] : {std::pair{P(0, 0, 0), P(0.5, 0, 0)}, std::pair{P(0.5, 0, 0), P(1, 0, 0)}}) {
    const EdgeData& piece = state.RecordAt(m.EdgeAt(a, b)).As<EdgeData>();
    EXPECT_EQ(piece.Material(), material);
    EXPECT_TRUE(piece.soft && piece.smooth && piece.hidden);
    EXPECT_EQ(piece.PluginData(), plugin);
    EXPECT_EQ(piece.Layer(), layer);
    EXPECT_FALSE(piece.Curve().has_value());
    // The two uses are the rebuilt floor's and wall's. The planned triangle meets the halves only
    // at their common end and adds none.
    EXPECT_EQ(state.EdgeUsesOfEdge(0, m.EdgeAt(a, b)).size(), 2u);
  }
}

TEST(TopologyPublication, LeftoversOfAReplacedFaceAreRemoved) {
  TopologyModel m;
  EntityId old;
  m.Setup([&] { old = m.Face({{P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)}}); });
  const std::vector<EntityId> oldEdges = LiveIds(m.State(), detail::ContextList::Edges);
  const std::vector<EntityId> oldVertices = LiveIds(m.State(), detail::ContextList::Vertices);
  const auto result = Publisher(m).Publish({Planned({{P(5, 0, 0), P(6, 0, 0), P(5, 1, 0)}})},
                                           {old}, Options());
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // The three left are the new triangle's. The old triangle's edges and corners served no other
  // face, so they go with it.
  EXPECT_EQ(Count(m, detail::ContextList::Edges), 3u);
  EXPECT_EQ(Count(m, detail::ContextList::Vertices), 3u);
  for (EntityId id : oldEdges) EXPECT_TRUE(m.State().RecordAt(id).IsDeleted());
  for (EntityId id : oldVertices) EXPECT_TRUE(m.State().RecordAt(id).IsDeleted());
}

TEST(TopologyPublication, WeldTolerance) {
  struct Row {
    const char* name;
    double tolerance;
    std::size_t newVertices;
  };
  // The planned corner lies 5e-9 from the square's corner at x = 1. At 1e-9 that is too far to
  // weld, so the 4 vertices become 7; at 1e-8 the two merge and there are 6.
  for (const Row& row : {Row{"extrusion 1e-9", 1e-9, 3}, Row{"sweep 1e-8", 1e-8, 2}}) {
    SCOPED_TRACE(row.name);
    TopologyModel m;
    m.Setup([&] { m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}}); });
    const std::size_t before = Count(m, detail::ContextList::Vertices);
    Publisher publisher(m);
    const auto result = publisher.Publish(
        {Planned({{P(1 + 5e-9, 0, 0), P(2, 0, 0), P(1.5, 1, 0)}})}, {}, Options(row.tolerance));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(Count(m, detail::ContextList::Vertices), before + row.newVertices);
  }
}

TEST(TopologyPublication, PieceWeldedToOneVertexIsLeftOut) {
  TopologyModel m;
  Publisher publisher(m);
  // The first two corners are 5e-9 apart and weld at 1e-8, leaving a side of no length. That side
  // is dropped and the other three corners still make a face, so the loop is not refused.
  const auto result = publisher.Publish(
      {Planned({{P(2, 0, 0), P(2 + 5e-9, 0, 0), P(3, 0, 0), P(2.5, 1, 0)}})}, {}, Options(1e-8));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(Count(m, detail::ContextList::Vertices), 3u);
  EXPECT_EQ(Count(m, detail::ContextList::Edges), 3u);
}

// Two coplanar floor squares meeting at x = 1 and a wall standing on their shared edge.
struct TeeScene {
  TopologyModel m;
  EntityId wall;
};

// The wall's lower side is the edge the two floors share, so publishing it puts a third face on
// that edge.
std::vector<TopologyPolygon> Wall() { return {Planned({{P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1)}})}; }

// The floors run their shared edge in opposite directions, so before the wall arrives it is an
// ordinary edge between two faces.
void Floors(TopologyModel& m) {
  m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}});
  m.Face({{P(1, 0, 0), P(2, 0, 0), P(2, 1, 0), P(1, 1, 0)}});
}

TEST(TopologyPublication, TeeJunctionPassesOnlyByOptionSegmentOrOldJunction) {
  {
    SCOPED_TRACE("refused without leave");
    TopologyModel m;
    m.Setup([&] { Floors(m); });
    Publisher(m).ExpectRefused(Wall(), {}, Options(), kNonmanifold);
  }
  {
    SCOPED_TRACE("allowed by option");
    TopologyModel m;
    m.Setup([&] { Floors(m); });
    TopologyPublishOptions options = Options();
    options.allowTeeJunctions = true;
    EXPECT_TRUE(Publisher(m).Publish(Wall(), {}, options).has_value());
  }
  {
    SCOPED_TRACE("allowed by a segment under the edge");
    TopologyModel m;
    m.Setup([&] { Floors(m); });
    // Runs from y = -1 to y = 2 and so covers the whole edge, which spans y = 0 to y = 1.
    const std::vector<Segment3> segments{{P(1, -1, 0), P(1, 2, 0)}};
    TopologyPublishOptions options = Options();
    options.teeJunctionSegments = segments;
    EXPECT_TRUE(Publisher(m).Publish(Wall(), {}, options).has_value());
  }
  {
    SCOPED_TRACE("a segment beside the edge does not help");
    TopologyModel m;
    m.Setup([&] { Floors(m); });
    // Parallel to the edge and just as long as the segment above, but half a unit away in x: only
    // a segment the edge lies on gives leave.
    const std::vector<Segment3> segments{{P(1.5, -1, 0), P(1.5, 2, 0)}};
    TopologyPublishOptions options = Options();
    options.teeJunctionSegments = segments;
    Publisher(m).ExpectRefused(Wall(), {}, options, kNonmanifold);
  }
  {
    SCOPED_TRACE("the junction was there before");
    TopologyModel m;
    EntityId wall;
    m.Setup([&] {
      Floors(m);
      wall = m.Face(Wall().front().loops);
    });
    // Replacing the wall by an equal one leaves three faces on an edge that already had three, so
    // the default options accept it.
    EXPECT_TRUE(Publisher(m).Publish(Wall(), {wall}, Options()).has_value());
  }
}

TEST(TopologyPublication, Refusals) {
  {
    SCOPED_TRACE("single-use edge under requireClosedShell");
    TopologyModel m;
    BoxFaces box;
    m.Setup([&] { box = UnitBox(m); });
    TopologyPublishOptions options = Options();
    options.requireClosedShell = true;
    // An empty plan with one replaced face is a plain removal. Without the top, four side edges
    // are left with a single use, and the refusal must keep the top in place.
    Publisher(m).ExpectRefused({}, {box.top}, options, kConnectivity);
  }
  {
    SCOPED_TRACE("a loop collapsing under the weld tolerance");
    TopologyModel m;
    m.Setup([&] { Floors(m); });
    // The sides are 3e-9, 3e-9 and about 4.2e-9 long, below the tolerance of 1e-8, so the loop
    // shrinks to one vertex. No three distinct corners remain, and the whole plan is refused.
    Publisher(m).ExpectRefused({Planned({{P(5, 0, 0), P(5 + 3e-9, 0, 0), P(5, 3e-9, 0)}})}, {},
                               Options(1e-8), kNonmanifold);
  }
  {
    SCOPED_TRACE("a loop passing a vertex twice");
    TopologyModel m;
    m.Setup([&] { Floors(m); });
    // The corner (5, 0, 0) comes first and fourth, which pinches the loop into two triangles
    // touching at a point.
    Publisher(m).ExpectRefused(
        {Planned({{P(5, 0, 0), P(6, 0, 0), P(6, 1, 0), P(5, 0, 0), P(4, 1, 0), P(4, 0, 0)}})}, {},
        Options(), kNonmanifold);
  }
  {
    SCOPED_TRACE("a replaced face that is gone");
    TopologyModel m;
    EntityId gone;
    m.Setup([&] {
      Floors(m);
      gone = m.Face({{P(5, 0, 0), P(6, 0, 0), P(6, 1, 0)}});
    });
    // The face is deleted in a committed step of its own, so the publisher meets an id whose
    // record is already gone.
    ASSERT_TRUE(m.Step([&](ModelOperation&) {
                   detail::MutationWriter writer(m.State());
                   writer.DeleteFace(gone);
                   writer.Commit();
                   return true;
                 }));
    // This refusal concerns the input and not the geometry, so it has a fixed message of its own
    // and a different code.
    Publisher(m).ExpectRefused({}, {gone}, Options(), "face is deleted or expired",
                               ModelErrorCode::kInvalidEntity);
  }
}

TEST(TopologyPublication, EmptyPlanMarksTheContextAndCreatesNothing) {
  TopologyModel m;
  m.Setup([&] { Floors(m); });
  const std::string before = LiveDump(m.State());
  // The operation is begun and committed by hand so that the commit's own result can be checked:
  // it must succeed although no live record changed.
  auto operation = m.GetModel().BeginOperation("empty");
  ASSERT_TRUE(operation.has_value());
  const auto result = detail::PublishTopology(m.GetModel().State(), 0, {}, {}, Options(),
                                              operation->Serial());
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
  const auto changes = operation->Commit();
  ASSERT_TRUE(changes.has_value());
  EXPECT_EQ(LiveDump(m.State()), before);
  // Called directly because this test does not go through the step that validates the others.
  ExpectValid(m.State());
}

TEST(TopologyPublication, EdgeJunctionClasses) {
  using V = cgmath::Vector3<double>;
  using detail::EdgeJunction;
  struct Row {
    const char* name;
    std::vector<V> directions;
    // Passed beside the directions and decisive along with them: the four directions of a crossing
    // count as one at sum 0 but are irregular at sum 2.
    int sum;
    EdgeJunction expected;
  };
  const V x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  // The rows vary the order because the class must not depend on it. A tee needs a flat pair such
  // as x and -x plus a third direction off that line, so x, -x, x is irregular. A crossing needs
  // two flat pairs on different lines, so x, -x, x, -x is irregular too.
  const std::vector<Row> rows = {
      {"two faces", {x, -x}, 0, EdgeJunction::None},
      {"tee, flat pair last", {z, x, -x}, 1, EdgeJunction::Tee},
      {"tee, flat pair first", {x, -x, z}, 1, EdgeJunction::Tee},
      {"three at angles", {x, y, z}, 1, EdgeJunction::Irregular},
      {"three, third parallel", {x, -x, x}, 1, EdgeJunction::Irregular},
      {"crossing", {x, -x, z, -z}, 0, EdgeJunction::Crossing},
      {"crossing, interleaved", {x, z, -x, -z}, 0, EdgeJunction::Crossing},
      {"four, unbalanced", {x, -x, z, -z}, 2, EdgeJunction::Irregular},
      {"four in one plane", {x, -x, x, -x}, 0, EdgeJunction::Irregular},
      {"five", {x, -x, z, -z, y}, 1, EdgeJunction::Irregular},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(detail::ClassifyEdgeJunction(row.directions, row.sum), row.expected);
  }
}

}  // namespace
}  // namespace model::topology_testing
