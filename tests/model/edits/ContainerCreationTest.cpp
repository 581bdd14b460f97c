// Making groups and components: what moves, what is copied for the geometry that stays,
// how cut curves split, and the refusals of placing instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <set>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

// Goes from the group's container record to its definition and returns the context number stored
// there. Passing that number to LiveIds lists what the group holds; the calls without it list the
// context the geometry was taken from.
std::uint64_t ContextOf(const ModelState& state, const Group& group) {
  const auto& data = state.RecordAt(group.Id()).As<detail::ContainerData>();
  return state.RecordAt(data.definition).As<detail::DefinitionData>().context;
}

TEST(ContainerCreationTest, OneFaceOfABoxMovesAndItsSharedBoundaryIsCopied) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  // Both lists are taken before the step, because the later checks compare the ids left in the
  // outer context with exactly these.
  const std::vector<EntityId> edgesBefore = LiveIds(m.State(), detail::ContextList::Edges);
  const std::vector<EntityId> verticesBefore = LiveIds(m.State(), detail::ContextList::Vertices);
  const auto group = Step(m, [&](ModelOperation& op) {
    return m.Root().MakeGroup(op, Elements(m, {box[1]}));
  });
  // The message is streamed only when the assertion fails, so error() is not read on a group that
  // was made.
  ASSERT_TRUE(group.has_value()) << group.error().message;
  const ModelState& state = m.State();
  const std::uint64_t inside = ContextOf(state, *group);
  const auto& top = state.RecordAt(box[1]).As<detail::FaceData>();
  // The face keeps its id inside the group, which shows it was moved and not rebuilt; its loops
  // are checked the same way, against the list in the face's own record.
  EXPECT_EQ(LiveIds(state, detail::ContextList::Faces, inside), std::vector<EntityId>{box[1]});
  EXPECT_EQ(LiveIds(state, detail::ContextList::Loops, inside), top.loops);
  EXPECT_EQ(LiveIds(state, detail::ContextList::EdgeUses, inside).size(), 4u);
  // The four edges and corners stay for the side faces; the group holds copies of them.
  EXPECT_EQ(LiveIds(state, detail::ContextList::Edges), edgesBefore);
  EXPECT_EQ(LiveIds(state, detail::ContextList::Vertices), verticesBefore);
  const std::vector<EntityId> copiedEdges = LiveIds(state, detail::ContextList::Edges, inside);
  ASSERT_EQ(copiedEdges.size(), 4u);
  // Ids tell copies from originals: a copied edge must have an id above the last vertex id that
  // existed before the step.
  for (EntityId e : copiedEdges) EXPECT_GT(e, verticesBefore.back());
  EXPECT_EQ(LiveIds(state, detail::ContextList::Vertices, inside).size(), 4u);
  EXPECT_EQ(LiveIds(state, detail::ContextList::Groups), std::vector<EntityId>{group->Id()});
  EXPECT_EQ(group->Transformation(), Transform::Identity());
}

// Grouping more and more of a box: the edges and corners the staying faces still use are
// copied, the rest moves. Small selections are closed through the lookups, large ones by a
// pass over the box's lists; both must copy the same.
TEST(ContainerCreationTest, GroupingMoreOfABoxCopiesExactlyWhatTheStayingFacesUse) {
  // The box has 12 edges and 8 corners, so whatever the inside and staying counts add up to beyond
  // that was copied. For top and front, 7 + 11 - 12 = 6 edges are copied, and the one edge between
  // the two faces moves because no staying face uses it.
  struct Case {
    const char* name;
    std::vector<int> faces;  // of AddBox's bottom, top, front, back, left, right
    bool oneEdge;            // the edge between the bottom and the front instead
    std::size_t insideEdges, insideVertices, stayingEdges, stayingVertices;
  };
  const Case cases[] = {
      {"one edge", {}, true, 1, 2, 12, 8},
      {"top", {1}, false, 4, 4, 12, 8},
      {"top and front", {1, 2}, false, 7, 6, 11, 8},
      {"all but the bottom", {1, 2, 3, 4, 5}, false, 12, 8, 4, 4},
      {"whole box", {0, 1, 2, 3, 4, 5}, false, 12, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an untouched box, since grouping takes faces, edges and corners out of the
    // outer context.
    TopologyModel m;
    const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
    std::vector<EntityId> grouped;
    for (int face : c.faces) grouped.push_back(box[face]);
    // With no face selected, both faces at this edge stay, so the edge and its two ends are copied
    // and the outer counts remain 12 and 8.
    if (c.oneEdge) grouped.push_back(m.EdgeAt({0, 0, 0}, {1, 0, 0}));
    const auto group = Step(m, [&](ModelOperation& op) {
      return m.Root().MakeGroup(op, Elements(m, grouped));
    });
    // A refusal here ends the whole test, so the cases after it don't run.
    ASSERT_TRUE(group.has_value()) << group.error().message;
    const ModelState& state = m.State();
    const std::uint64_t inside = ContextOf(state, *group);
    EXPECT_EQ(LiveIds(state, detail::ContextList::Edges, inside).size(), c.insideEdges);
    EXPECT_EQ(LiveIds(state, detail::ContextList::Vertices, inside).size(), c.insideVertices);
    EXPECT_EQ(LiveIds(state, detail::ContextList::Edges).size(), c.stayingEdges);
    EXPECT_EQ(LiveIds(state, detail::ContextList::Vertices).size(), c.stayingVertices);
    // Faces are never shared between the two sides, so the number inside equals the number
    // selected, which is zero for the single edge.
    EXPECT_EQ(LiveIds(state, detail::ContextList::Faces, inside).size(), c.faces.size());
  }
}

// Two edges of a staying square go into the group with six free edges, each of those from a
// corner that a staying edge also ends at: the corner between the two square edges is kept
// only by them, and is copied like the others.
TEST(ContainerCreationTest, ACornerKeptOnlyBySharedEdgesIsCopiedAmongManySharedCorners) {
  TopologyModel m;
  std::vector<EntityId> moving, corners, tips, stems;
  EntityId ab, bc, a, b, c;
  m.Setup([&] {
    for (int i = 0; i < 6; ++i) {
      const double x = 10.0 + i;
      moving.push_back(m.EdgeBetween({x, 0, 0}, {x, 1, 0}));
      // This second edge at (x, 0, 0) is never grouped. It gives the corner a staying user, so the
      // corner has to be copied while the tip at (x, 1, 0) is free to move.
      stems.push_back(m.EdgeBetween({x, 0, 0}, {x, -1, 0}));
      corners.push_back(m.Vertex({x, 0, 0}));
      tips.push_back(m.Vertex({x, 1, 0}));
    }
    // The face is not grouped, so it holds on to all four of its edges. Corner b touches only ab
    // and bc, both of them grouped, and has to stay because those edges themselves stay for the
    // face; a and c each also end an ungrouped side.
    m.Face({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}});
    ab = m.EdgeAt({0, 0, 0}, {1, 0, 0});
    bc = m.EdgeAt({1, 0, 0}, {1, 1, 0});
    a = m.Vertex({0, 0, 0});
    b = m.Vertex({1, 0, 0});
    c = m.Vertex({1, 1, 0});
  });
  std::vector<EntityId> grouped = moving;
  grouped.push_back(ab);
  grouped.push_back(bc);
  const std::vector<EntityId> edgesBefore = LiveIds(m.State(), detail::ContextList::Edges);
  const auto group = Step(m, [&](ModelOperation& op) {
    return m.Root().MakeGroup(op, Elements(m, grouped));
  });
  ASSERT_TRUE(group.has_value()) << group.error().message;
  const ModelState& state = m.State();
  const std::uint64_t inside = ContextOf(state, *group);
  // The square keeps its edges and corners; the free edges left with their tips.
  std::vector<EntityId> staying = edgesBefore;
  // Only the free edges are taken out of the expected list. ab and bc remain in it, as the group
  // gets copies of them, leaving six ungrouped free edges and four sides. Erasing keeps the order,
  // so the list can be compared directly.
  std::erase_if(staying, [&](EntityId e) { return std::ranges::find(moving, e) != moving.end(); });
  EXPECT_EQ(LiveIds(state, detail::ContextList::Edges), staying);
  const std::vector<EntityId> vertices = LiveIds(state, detail::ContextList::Vertices);
  // The binary searches rely on LiveIds returning ids in ascending order.
  for (EntityId v : corners) EXPECT_TRUE(std::ranges::binary_search(vertices, v));
  for (EntityId v : {a, b, c}) EXPECT_TRUE(std::ranges::binary_search(vertices, v)) << v.GetValue();
  for (EntityId v : tips) EXPECT_FALSE(std::ranges::binary_search(vertices, v));
  // Inside: the free edges themselves and copies of the two square edges; the tips, and
  // copies of the six corners and of the square's three corners.
  const std::vector<EntityId> insideEdges = LiveIds(state, detail::ContextList::Edges, inside);
  // This has to stop the test on a wrong size before the next check, because std::equal reads as
  // many entries from insideEdges as moving holds.
  ASSERT_EQ(insideEdges.size(), moving.size() + 2);
  // The moved edges keep their ids and come first in the list, ahead of the two later-made copies.
  EXPECT_TRUE(std::equal(moving.begin(), moving.end(), insideEdges.begin()));
  const std::vector<EntityId> insideVertices = LiveIds(state, detail::ContextList::Vertices, inside);
  // Six tips, six copied corners and three copied square corners make 15.
  EXPECT_EQ(insideVertices.size(), tips.size() + corners.size() + 3);
  for (EntityId v : tips) EXPECT_TRUE(std::ranges::binary_search(insideVertices, v));
}

TEST(ContainerCreationTest, GroupingPartOfACircleSplitsItsArc) {
  TopologyModel m;
  // Twelve edges divide the circle into steps of pi/6, so edge i runs from i * pi/6 to (i + 1) *
  // pi/6. The angles expected below follow from this.
  const CircleIds circle = AddCircle(m, {0, 0, 0}, 1.0, 12);
  // Edges 0, 1, 10 and 11 wrap around the circle's start; the staying 2 to 9 stay one arc.
  const std::vector<EntityId> grouped = {circle.edges[0], circle.edges[1], circle.edges[10],
                                         circle.edges[11]};
  const auto group = Step(m, [&](ModelOperation& op) {
    return m.Root().MakeGroup(op, Elements(m, grouped));
  });
  ASSERT_TRUE(group.has_value()) << group.error().message;
  const ModelState& state = m.State();
  const auto& staying = state.RecordAt(circle.arc).As<detail::ArcCurveData>();
  // The end of the range is exclusive: begin() + 10 leaves out edge 10, giving the eight edges 2
  // to 9, from 2 * pi/6 to 10 * pi/6.
  EXPECT_EQ(staying.edges, std::vector<EntityId>(circle.edges.begin() + 2, circle.edges.begin() + 10));
  EXPECT_FALSE(staying.full_circle);
  EXPECT_NEAR(staying.start_angle, 2 * std::numbers::pi / 6, 1e-12);
  EXPECT_NEAR(staying.end_angle, 10 * std::numbers::pi / 6, 1e-12);
  // The staying part keeps the id of the original curve, so the arc inside the group is a new
  // entity.
  EXPECT_EQ(LiveIds(state, detail::ContextList::Curves), std::vector<EntityId>{circle.arc});

  const std::uint64_t inside = ContextOf(state, *group);
  const std::vector<EntityId> arcs = LiveIds(state, detail::ContextList::Curves, inside);
  ASSERT_EQ(arcs.size(), 1u);
  const auto& moved = state.RecordAt(arcs.front()).As<detail::ArcCurveData>();
  // The order follows the arc and not the edge numbers: starting at edge 10 lets each edge
  // continue from the one before, across the circle's start.
  EXPECT_EQ(moved.edges, (std::vector<EntityId>{circle.edges[10], circle.edges[11], circle.edges[0],
                                                circle.edges[1]}));
  EXPECT_NEAR(moved.start_angle, 10 * std::numbers::pi / 6, 1e-12);
  // The end angle goes past a full turn (12 * pi/6) and is not wrapped back to 2 * pi/6, so it
  // stays above the start angle and the span is four steps.
  EXPECT_NEAR(moved.end_angle, 14 * std::numbers::pi / 6, 1e-12);
  // The grouped edges' end vertices 2 and 10 are shared with staying edges and copied.
  EXPECT_EQ(LiveIds(state, detail::ContextList::Vertices, inside).size(), 5u);
  // Vertices 11, 0 and 1 are used by grouped edges alone and move. With the copies of 2 and 10
  // that makes five inside, and nine remain outside.
  EXPECT_EQ(LiveIds(state, detail::ContextList::Vertices).size(), 12u - 3u);
}

TEST(ContainerCreationTest, MiddleOfAnOpenCurveLeavesTwoCurvesAndAPlainEdge) {
  TopologyModel m;
  std::vector<EntityId> edges;
  EntityId curve;
  m.Setup([&] {
    // The height alternates between 0 and 0.5, so the chain runs (0, 0), (1, 0.5), (2, 0) and so
    // on, and no two neighbouring edges lie in line.
    const auto zig = [](int i) { return Point{double(i), (i % 2) * 0.5, 0}; };
    for (int i = 0; i < 5; ++i) edges.push_back(m.EdgeBetween(zig(i), zig(i + 1)));
    curve = m.Curve(edges);
  });
  const auto group = Step(m, [&](ModelOperation& op) {
    return m.Root().MakeGroup(op, Elements(m, {edges[2]}));
  });
  ASSERT_TRUE(group.has_value()) << group.error().message;
  const ModelState& state = m.State();
  // Taking out edge 2 breaks the chain into two runs. The first keeps the id of the original
  // curve, and the second becomes a new curve, listed after it.
  EXPECT_EQ(state.RecordAt(curve).As<detail::CurveData>().edges,
            (std::vector<EntityId>{edges[0], edges[1]}));
  const std::vector<EntityId> curves = LiveIds(state, detail::ContextList::Curves);
  ASSERT_EQ(curves.size(), 2u);
  EXPECT_EQ(state.RecordAt(curves[1]).As<detail::CurveData>().edges,
            (std::vector<EntityId>{edges[3], edges[4]}));
  // The moved run is a single edge, which is not given a curve of its own: the edge drops its link
  // to the old curve and the group's curve list is empty.
  EXPECT_FALSE(state.RecordAt(edges[2]).As<detail::EdgeData>().Curve().has_value());
  EXPECT_TRUE(LiveIds(state, detail::ContextList::Curves, ContextOf(state, *group)).empty());
}

TEST(ContainerCreationTest, RefusalsLeaveNothingBehind) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  const EntityId vertex = m.State().contexts[0].vertices.front();
  TopologyModel other;
  const std::vector<EntityId> foreign = AddBox(other, {0, 0, 0}, {1, 1, 1});
  struct Case {
    const char* name;
    // Holds elements and not bare ids, so that one selection can mix elements of two models.
    std::vector<DrawingElement> elements;
    ModelError error;
  };
  // One bad element refuses the whole selection, even after a valid face. In the last row both
  // elements would be refused, and the expected error belongs to the foreign one, which comes
  // first.
  const Case cases[] = {
      {"empty", {}, {ModelError::kGeometry, "cannot contain an empty selection"}},
      {"vertex", Elements(m, {box[0], vertex}), {ModelError::kGeometry, "unsupported container element"}},
      {"foreign first", {Elements(other, foreign)[0], Elements(m, {vertex})[0]},
       {ModelError::kInvalidEntity, "element is outside the drawing context"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().AddComponent(op, c.elements, "Box");
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(ContainerCreationTest, InstancesAreRefusedWhereTheyWouldNestTheirDefinition) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  const auto instance = Step(m, [&](ModelOperation& op) {
    return m.Root().AddComponent(op, Elements(m, box), "Box");
  });
  ASSERT_TRUE(instance.has_value()) << instance.error().message;
  const ComponentDefinition definition = instance->Definition();
  // The group is made without a selection; it is needed only for its definition, which the second
  // case below tries to place.
  const auto group = Step(m, [&](ModelOperation& op) { return m.Root().AddGroup(op); });
  ASSERT_TRUE(group.has_value());
  const Entities inside = definition.Entities();

  // Placing the same definition in the root with an invertible transform succeeds, so the refusals
  // below come from what each case changes.
  const auto placed = Step(m, [&](ModelOperation& op) {
    return m.Root().AddInstance(op, definition, Transform::Translation({2, 0, 0}));
  });
  ASSERT_TRUE(placed.has_value());
  struct Case {
    const char* name;
    Entities context;
    ComponentDefinition definition;
    Transform transformation;
    ModelError error;
  };
  // The first two cases use the identity so that the transform can't be the reason for the
  // refusal. Their errors also carry the ids involved, and the first one the context as well.
  // Scaling z by 0 flattens the component and has no inverse.
  const Case cases[] = {
      {"own context", inside, definition, Transform::Identity(),
       {ModelError::kInvalidEntity, "a component can't be placed inside its own definition",
        {definition.Id()}, {inside.Context()}}},
      {"group's definition", m.Root(), group->Definition(), Transform::Identity(),
       {ModelError::kInvalidEntity, "a group's definition can't be placed as a component",
        {group->Definition().Id()}}},
      {"singular", m.Root(), definition, Transform::Scaling(1, 1, 0),
       {ModelError::kTransform, "placing a component requires a finite invertible transform"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case is const, so the call is made on a local copy of its context.
    Entities context = c.context;
    const auto result = Step(m, [&](ModelOperation& op) {
      return context.AddInstance(op, c.definition, c.transformation);
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

}  // namespace
}  // namespace model::edit_testing
