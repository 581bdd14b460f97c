// Moving vertices by offsets of their own: warped faces split into planar ones, collapsing
// edges are refused with nothing changed, arcs survive only a common offset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

// Keeps the order and any repeats of the ids. Offsets are matched to vertices by position, and the
// case of a vertex given twice needs the repeat to arrive.
std::vector<Vertex> Handles(TopologyModel& m, const std::vector<EntityId>& ids) {
  std::vector<Vertex> vertices;
  for (EntityId id : ids) vertices.emplace_back(m.GetModel().State(), id);
  return vertices;
}

TEST(MoveVerticesTest, LiftingOneCornerOfASquareGivesPlanarFaces) {
  struct Case {
    const char* name;
    Vector offset;
    std::size_t faces;
  };
  // With one corner at z = 0.5 and three at z = 0 no plane holds all four, so the square has to
  // become two triangles. The shift within the plane keeps one face with four corners.
  const Case cases[] = {{"out of the plane", {0, 0, 0.5}, 2}, {"within the plane", {0.2, 0.1, 0}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    m.Setup([&] { m.Face({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}); });
    // Takes the third listed vertex. The expected counts don't depend on which corner that is, as
    // lifting or nudging any one of the four has the same effect on the square.
    const EntityId corner = *std::next(m.State().contexts[0].vertices.begin(), 2);
    const Vector offsets[] = {c.offset};
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().MoveVertices(op, Handles(m, {corner}), offsets);
    });
    ASSERT_TRUE(result.has_value()) << result.error().message;
    const std::vector<EntityId> faces = LiveIds(m.State(), detail::ContextList::Faces);
    EXPECT_EQ(faces.size(), c.faces);
    for (EntityId f : faces) EXPECT_TRUE(detail::IsFacePlanar(m.State(), f));
  }
}

TEST(MoveVerticesTest, MovingOneEndOntoTheOtherIsRefused) {
  TopologyModel m;
  const std::vector<EntityId> box = AddBox(m, {0, 0, 0}, {1, 1, 1});
  const EntityId edge = LiveIds(m.State(), detail::ContextList::Edges).front();
  const auto& data = m.State().RecordAt(edge).As<detail::EdgeData>();
  // End minus start is the offset that carries the start onto the end, leaving the edge without
  // length. Only the start is moved, so the end doesn't get away.
  const Vector offsets[] = {PositionOf(m.State(), data.end) - PositionOf(m.State(), data.start)};
  const auto result = Step(m, [&](ModelOperation& op) {
    return m.Root().MoveVertices(op, Handles(m, {data.start}), offsets);
  });
  ASSERT_FALSE(result.has_value());
  // The expected error names no entity, not even the edge.
  EXPECT_EQ(result.error(), ModelError(ModelError::kGeometry, "move would collapse an edge"));
}

// Some cases break two rules at once, and the error that comes back shows which check runs first.
TEST(MoveVerticesTest, ArgumentChecksComeInOrder) {
  TopologyModel m;
  AddBox(m, {0, 0, 0}, {1, 1, 1});
  const std::vector<EntityId> ids = m.State().contexts[0].vertices.ToVector();
  const EntityId a = ids[0];
  const EntityId b = ids[1];
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<Vertex> vertices;
    std::vector<Vector> offsets;
    ModelError error;
  };
  // The second case pairs an empty handle with an infinite offset and must report the offset; the
  // third has the same handle with a finite offset and reports the handle. The last repeats a
  // vertex with zero offsets, so the repeat is refused even though nothing would move.
  const Case cases[] = {
      {"count", Handles(m, {a, b}), {{1, 0, 0}}, {ModelError::kTransform, "each moved vertex needs one offset"}},
      {"finite first", {Vertex()}, {{inf, 0, 0}}, {ModelError::kTransform, "vertex offsets must be finite"}},
      {"outside", {Vertex()}, {{1, 0, 0}}, {ModelError::kInvalidEntity, "vertex is outside the drawing context"}},
      {"twice", Handles(m, {a, a}), {{0, 0, 0}, {0, 0, 0}},
       {ModelError::kTransform, "each vertex can move once", {a}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = Step(m, [&](ModelOperation& op) {
      return m.Root().MoveVertices(op, c.vertices, c.offsets);
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  // A direct operation instead of Step, so that it can be asked for changes afterwards.
  auto op = m.GetModel().BeginOperation("zero");
  ASSERT_TRUE(op.has_value());
  // Negative zero equals zero but has other bits. The move must succeed and record nothing, so
  // comparing offsets by their bits would not do.
  const Vector zero[] = {{-0.0, 0, 0}};
  EXPECT_TRUE(m.Root().MoveVertices(*op, Handles(m, {a}), zero).has_value());
  EXPECT_FALSE(op->HasChanges());
}

TEST(MoveVerticesTest, ArcKeepsOnlyUnderOneCommonOffset) {
  for (const bool differ : {false, true}) {
    SCOPED_TRACE(differ ? "offsets differ in the last bit" : "one offset");
    TopologyModel m;
    const CircleIds circle = AddCircle(m, {0, 0, 0}, 1.0, 6);
    std::vector<Vector> offsets(circle.vertices.size(), Vector{0.5, 0.25, 0});
    // The next double above 0.5 is 2^-53 away, about 1.1e-16. Even this difference in one offset
    // has to count as a different move, so a tolerance in the comparison would fail the test.
    if (differ) offsets.back().x = std::nextafter(0.5, 1.0);
    // The move succeeds either way; uneven offsets cost the arc, not the edit.
    ASSERT_TRUE(Step(m, [&](ModelOperation& op) {
                  return m.Root().MoveVertices(op, Handles(m, circle.vertices), offsets);
                }).has_value());
    EXPECT_EQ(m.State().RecordAt(circle.arc).IsDeleted(), differ);
    // The centre is read only while the arc is live. It started at the origin, so it must now
    // equal the offset itself.
    if (!differ) {
      EXPECT_EQ(m.State().RecordAt(circle.arc).As<detail::ArcCurveData>().center,
                (Point{0.5, 0.25, 0}));
    }
  }
}

}  // namespace
}  // namespace model::edit_testing
