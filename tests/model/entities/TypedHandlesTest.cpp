// Typed handles of vertices, guides, texts, dimensions, section planes, loops, edge uses,
// curves and arc curves: what each accessor reads, and the check that stops on a handle
// that does not resolve as its type.
#include <gtest/gtest.h>

#include <cmath>

#include "model/ElementCasts.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/support/DeathSupport.h"
#include "model/support/SelectionModelFixture.h"

namespace model {
namespace {

using testing::Point;
using testing::Vec;

// The model helpers are inherited as protected: each TEST_F body is a class derived from this one,
// so it can call them unqualified.
class TypedHandles : public ::testing::Test, protected testing::ModelFixture {};

// IsPoint depends on the squared length. In double, 1e-200 squared would be 1e-400, which is below
// the smallest representable value and becomes 0, so the guide is a point. 1e-100 squared is
// 1e-200, still above zero, so that guide is a line.
TEST_F(TypedHandles, GuidePointTestSquaresTheDirection) {
  struct Case {
    const char* name;
    Vec direction;
    bool point;
  };
  const Case cases[] = {
      {"zero", {0, 0, 0}, true},
      {"underflows to zero", {1e-200, 0, 0}, true},
      {"tiny but representable square", {1e-100, 0, 0}, false},
      {"unit", {0, 0, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EntityId id = CreateIn(0, EntityKind::Guide, detail::GuideData{{1, 2, 3}, c.direction, false, std::nullopt});
    const Guide guide(weak(), id);
    EXPECT_EQ(guide.IsPoint(), c.point);
    // The direction is returned exactly as stored, even when it is so small that the guide counts
    // as a point.
    EXPECT_EQ(guide.Direction(), c.direction);
    EXPECT_EQ(guide.Position(), (Point{1, 2, 3}));
  }
}

TEST_F(TypedHandles, TextReadsEveryField) {
  detail::TextData data;
  data.text = "Door";
  data.point = {1, 2, 3};
  data.leader = {0, 0, 1};
  data.style = {"serif", 20.0, {0.1f, 0.2f, 0.3f, 1.0f}};
  // No screen position is set yet, so this text is the anchored one. The same data is reused below
  // with that single field added.
  const Text leader(weak(), CreateIn(0, EntityKind::Text, data));
  EXPECT_EQ(leader.Content(), "Door");
  EXPECT_EQ(leader.Point(), (Point{1, 2, 3}));
  EXPECT_EQ(leader.Leader(), (Vec{0, 0, 1}));
  EXPECT_EQ(leader.Style(), data.style);
  EXPECT_FALSE(leader.ScreenPosition().has_value());
  EXPECT_FALSE(leader.IsScreenText());

  // A screen position is all that turns the text into screen text; the point and leader are still
  // set and do not decide it.
  data.screen_position = cgmath::Point2<double>{0.25, 0.75};
  const Text screen(weak(), CreateIn(0, EntityKind::Text, data));
  EXPECT_TRUE(screen.IsScreenText());
  EXPECT_EQ(*screen.ScreenPosition(), (cgmath::Point2<double>{0.25, 0.75}));
}

TEST_F(TypedHandles, DimensionAndSectionPlaneRead) {
  const LinearDimension dimension(weak(), NewDimension({0, 0, 0}, {2, 0, 0}, {0, 1, 0}));
  // The text is put straight into the stored payload, since NewDimension takes only the two points
  // and the offset.
  Change(dimension.Id(), [](detail::EntityPayload& p) { detail::PayloadAs<detail::DimensionData>(p).text = "W <>"; });
  EXPECT_EQ(dimension.Start(), (Point{0, 0, 0}));
  EXPECT_EQ(dimension.End(), (Point{2, 0, 0}));
  EXPECT_EQ(dimension.Offset(), (Vec{0, 1, 0}));
  // Text returns the stored string with its `<>` still in it; the accessor puts no measured value
  // there.
  EXPECT_EQ(dimension.Text(), "W <>");

  const SectionPlane plane(weak(), NewSectionPlane(true));
  EXPECT_EQ(plane.Plane().normal, (Vec{0, 0, 1}));
  // The name and symbol are not passed in above; they come from the fixture's NewSectionPlane, and
  // these checks must change along with it.
  EXPECT_EQ(plane.Name(), "Section");
  EXPECT_EQ(plane.Symbol(), "S1");
  EXPECT_TRUE(plane.IsActive());
}

TEST_F(TypedHandles, EdgeUsesFollowTheirReversedFlag) {
  // A triangle whose second side is used against its direction.
  const EntityId a = NewVertex({0, 0, 0});
  const EntityId b = NewVertex({1, 0, 0});
  const EntityId c = NewVertex({0, 1, 0});
  const EntityId ab = NewEdge(a, b);
  // Stored from c to b, while the loop runs a, b, c and back to a. This is the side that needs the
  // reversed flag below.
  const EntityId cb = NewEdge(c, b);
  const EntityId ca = NewEdge(c, a);
  // The nested braces are a list of loops, each a list of edge and reversed pairs. One loop is
  // given, so the face has an outer boundary and no holes.
  const Face face(weak(), NewFace({{{ab, false}, {cb, true}, {ca, false}}}));

  const std::vector<Loop> loops = face.Loops();
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].Face(), face);
  const std::vector<EdgeUse> uses = loops[0].EdgeUses();
  ASSERT_EQ(uses.size(), 3u);
  // Loop order as stored, not id order of the edges.
  EXPECT_EQ(uses[0].Edge().Id(), ab);
  EXPECT_EQ(uses[1].Edge().Id(), cb);
  EXPECT_EQ(uses[2].Edge().Id(), ca);

  EXPECT_FALSE(uses[0].IsReversed());
  // The uses must join into a closed walk. The first runs a to b, the second starts at b and ends
  // at c thanks to the swap, and the third starts at c.
  EXPECT_EQ(uses[0].Start().Id(), a);
  EXPECT_EQ(uses[0].End().Id(), b);
  EXPECT_TRUE(uses[1].IsReversed());
  EXPECT_EQ(uses[1].Start().Id(), b);  // the edge's end
  EXPECT_EQ(uses[1].End().Id(), c);    // the edge's start
  EXPECT_EQ(uses[2].Start().Id(), c);
}

// The hub is the start of two edges and the end of the third, so a search that looked at only one
// end of each edge would miss some.
TEST_F(TypedHandles, VertexEdgesComeFromItsContext) {
  const EntityId hub = NewVertex({0, 0, 0});
  const EntityId lone = NewVertex({5, 5, 5});
  const EntityId e1 = NewEdge(hub, NewVertex({1, 0, 0}));
  const EntityId e2 = NewEdge(NewVertex({0, 1, 0}), hub);
  const EntityId e3 = NewEdge(hub, NewVertex({0, 0, 1}));
  NewEdge(NewVertex({9, 0, 0}), NewVertex({9, 1, 0}));  // elsewhere

  EXPECT_EQ(Vertex(weak(), hub).Position(), (Point{0, 0, 0}));
  std::vector<EntityId> ids;
  for (const Edge& e : Vertex(weak(), hub).Edges()) ids.push_back(e.Id());
  // Sorted before comparing, so the test does not depend on the order in which Edges lists them.
  // e1, e2 and e3 were created in ascending order.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<EntityId>{e1, e2, e3}));
  EXPECT_TRUE(Vertex(weak(), lone).Edges().empty());

  // A vertex no context owns has no edges.
  const EntityId floating = Create(EntityKind::Vertex, detail::VertexData{{0, 0, 0}});
  EXPECT_TRUE(Vertex(weak(), floating).Edges().empty());
}

TEST_F(TypedHandles, VertexContextIsItsOwner) {
  // Many definitions, so a vertex in a late one is not found by luck.
  std::vector<std::uint64_t> contexts;
  // Each group brings a definition with its own context, which leaves forty contexts besides the
  // root for the search to go through.
  for (int i = 0; i < 40; ++i) contexts.push_back(NewGroup().context);
  const EntityId inRoot = NewVertex({0, 0, 0});
  NewEdge(inRoot, NewVertex({1, 0, 0}));
  const EntityId inLate = NewVertex({2, 0, 0}, contexts[37]);
  NewEdge(inLate, NewVertex({3, 0, 0}, contexts[37]));
  // This vertex has no edge, so its context cannot be found by way of an edge; it has to come from
  // the context's own vertices.
  const EntityId loneInDefinition = NewVertex({4, 0, 0}, contexts[21]);
  const EntityId floating = Create(EntityKind::Vertex, detail::VertexData{{0, 0, 0}});

  struct Case {
    const char* name;
    EntityId vertex;
    std::optional<std::uint64_t> context;
  };
  const Case cases[] = {
      {"root vertex with an edge", inRoot, 0},
      {"definition vertex with an edge", inLate, contexts[37]},
      {"definition vertex with no edges", loneInDefinition, contexts[21]},
      {"vertex no context owns", floating, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Entities context = Vertex(weak(), c.vertex).Context();
    // A vertex without an owner gives an invalid Entities handle rather than the root's, so a
    // caller must check it before using it.
    EXPECT_EQ(context.IsValid(), c.context.has_value());
    if (c.context) {
      EXPECT_EQ(context.Context(), *c.context);
      // Checks the relation from the other side as well: the context that was found must itself
      // list the vertex.
      EXPECT_TRUE(context.Contains(DrawingElement(weak(), c.vertex, EntityKind::Vertex)));
    }
  }
}

TEST_F(TypedHandles, CurveEdgesAndLength) {
  const std::vector<EntityId> edges = Polygon({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});  // sides 3, 4 and 5
  const EntityId curveId = NewCurve(edges);
  const Curve curve(weak(), curveId, EntityKind::Curve);
  std::vector<EntityId> ids;
  for (const Edge& e : curve.Edges()) ids.push_back(e.Id());
  // Compared without sorting: a curve gives its edges back in the order in which it was made.
  EXPECT_EQ(ids, edges);
  // The length is the sum of the edge lengths after the transform, here 3 + 4 + 5 = 12. Doubling
  // every axis below gives 24.
  EXPECT_DOUBLE_EQ(curve.Length(cgmath::Affine3<double>::Identity()), 12.0);
  EXPECT_DOUBLE_EQ(curve.Length(cgmath::Affine3<double>::Scaling(2, 2, 2)), 24.0);
  // Not a uniform factor: the 3-side doubles, the 4-side stays, the 5-side becomes √52.
  EXPECT_DOUBLE_EQ(curve.Length(cgmath::Affine3<double>::Scaling(2, 1, 1)), 6.0 + 4.0 + std::sqrt(52.0));

  const std::vector<EntityId> arcEdges = Polygon({{0, 0, 1}, {1, 0, 1}});
  // Only the first side is used; it runs from (0, 0, 1) to (1, 0, 1). The second argument makes
  // the curve an arc.
  const EntityId arcId = NewCurve({arcEdges[0]}, true);
  const Curve asCurve(weak(), arcId, EntityKind::ArcCurve);
  ASSERT_EQ(asCurve.Edges().size(), 1u);
  EXPECT_EQ(asCurve.Edges()[0].Id(), arcEdges[0]);
  const ArcCurve arc(weak(), arcId);
  EXPECT_EQ(arc.Kind(), EntityKind::ArcCurve);
  // The arc's values are read from its own record, not worked out from its edge: the edge ends √2
  // away from the center checked below, yet the radius is 1.
  EXPECT_EQ(arc.Radius(), 1.0);
  EXPECT_EQ(arc.Normal(), (Vec{0, 0, 1}));
  EXPECT_EQ(arc.XAxis(), (Vec{1, 0, 0}));
  EXPECT_EQ(arc.StartAngle(), 0.0);
  EXPECT_EQ(arc.EndAngle(), 1.0);
  EXPECT_FALSE(arc.IsCircle());
  EXPECT_EQ(arc.Center(), (Point{0, 0, 0}));
}

TEST_F(TypedHandles, HandlesHoldNoStrongReference) {
  const EntityId v = NewVertex({1, 1, 1});
  NewEdge(v, NewVertex({2, 2, 2}));
  // Read after the setup and again while the edge handles are alive. Whatever the call itself adds
  // to the count is in both readings, so a difference could only come from the handles.
  const long before = model.State().use_count();
  const std::vector<Edge> edges = Vertex(weak(), v).Edges();
  EXPECT_EQ(model.State().use_count(), before);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_TRUE(edges[0].IsValid());
}

TEST_F(TypedHandles, AccessorOnAnErasedEntityStops) {
  const EntityId text = NewText({0, 0, 0});
  Erase(text);
  // Making a handle to an erased entity is allowed, and IsValid answers false. Only reading a
  // field through it stops the program.
  const Text handle(weak(), text);
  EXPECT_FALSE(handle.IsValid());
  // The statement runs in a child process, and gtest matches the expected text against what that
  // process writes to stderr. The log is therefore sent there before the accessor is called.
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        static_cast<void>(handle.Content());
      },
      fmt::format("entity {} does not resolve as its requested type", text.GetValue()));
}

TEST_F(TypedHandles, AccessorOfTheWrongKindStops) {
  const EntityId guide = CreateIn(0, EntityKind::Guide, detail::GuideData{});
  // The id is live but names a guide. The check has to compare the kind as well as existence, or
  // Start would read a payload of another type.
  const LinearDimension wrong(weak(), guide);
  EXPECT_DEATH(
      {
        testing::LogToStderr();
        static_cast<void>(wrong.Start());
      },
      fmt::format("entity {} does not resolve as its requested type", guide.GetValue()));
}

TEST_F(TypedHandles, TryAsGivesAHandleOnlyForALiveElementOfItsKind) {
  const EntityId a = NewVertex({0, 0, 0}), b = NewVertex({1, 0, 0}), c = NewVertex({0, 1, 0});
  const EntityId ab = NewEdge(a, b), bc = NewEdge(b, c), ca = NewEdge(c, a);
  const EntityId face = NewFace({{{ab, false}, {bc, false}, {ca, false}}});
  const EntityId text = NewText({0, 0, 0});
  const EntityId dimension = NewDimension({0, 0, 0}, {2, 0, 0}, {0, 1, 0});
  const EntityId plane = NewSectionPlane(false);
  const EntityId group = NewGroup().group;
  // The same helper places a component instance when given that kind; its id still arrives in the
  // member named `group`.
  const EntityId instance = NewGroup(0, EntityKind::ComponentInstance).group;
  const EntityId erased = NewText({1, 1, 1});
  Erase(erased);
  struct Case {
    const char* name;
    DrawingElement element;
    int expected;  ///< index of the one helper that answers, -1 for none
  };
  // The last two rows are refused for different reasons: the edge is live but of a kind none of
  // the six helpers takes, and the erased text has the right kind but is gone.
  const Case cases[] = {
      {"text", {weak(), text, EntityKind::Text}, 0},
      {"dimension", {weak(), dimension, EntityKind::LinearDimension}, 1},
      {"section plane", {weak(), plane, EntityKind::SectionPlane}, 2},
      {"face", {weak(), face, EntityKind::Face}, 3},
      {"group", {weak(), group, EntityKind::Group}, 4},
      {"component instance", {weak(), instance, EntityKind::ComponentInstance}, 5},
      {"edge", {weak(), ab, EntityKind::Edge}, -1},
      {"erased text", {weak(), erased, EntityKind::Text}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order here defines the numbers in `expected`: text 0, dimension 1, section plane 2, face
    // 3, group 4, instance 5. Each result is reduced to an id so that the different handle types
    // fit in one array.
    const std::optional<EntityId> ids[] = {
        TryAsText(c.element).transform(&Entity::Id),         TryAsLinearDimension(c.element).transform(&Entity::Id),
        TryAsSectionPlane(c.element).transform(&Entity::Id), TryAsFace(c.element).transform(&Entity::Id),
        TryAsGroup(c.element).transform(&Entity::Id),        TryAsComponentInstance(c.element).transform(&Entity::Id),
    };
    // All six helpers are tried on each element, so a helper that also accepts a kind it should
    // not fails the test.
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      if (i == c.expected) {
        ASSERT_TRUE(ids[i].has_value());
        EXPECT_EQ(*ids[i], c.element.Id());
      } else {
        EXPECT_FALSE(ids[i].has_value());
      }
    }
  }
}

}  // namespace
}  // namespace model
