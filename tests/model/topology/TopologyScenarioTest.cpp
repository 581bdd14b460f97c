// Drawing on one face and erasing it again, step by step: every step is validated, undone and
// redone, and the faces' areas and inherited attributes are checked against the table.
#include <functional>

#include "model/src/geometry/PlanarPrimitives.h"
#include "model/support/TopologySupport.h"

namespace model {
namespace {

using namespace topology_testing;

// Live edges lying on the segment a–b.
std::vector<EntityId> EdgesOn(TopologyModel& m, const Point& a, const Point& b) {
  std::vector<EntityId> found;
  for (EntityId id : LiveIds(m.State(), detail::ContextList::Edges)) {
    const EdgeData& edge = m.State().RecordAt(id).As<EdgeData>();
    const Point s = m.State().RecordAt(edge.start).As<detail::VertexData>().position;
    const Point e = m.State().RecordAt(edge.end).As<detail::VertexData>().position;
    // Both ends must lie on a–b, so the pieces of a line divided by later drawing are found, while
    // an edge that only touches the segment at one end is left out.
    if (detail::PointOnSegment(s, a, b) && detail::PointOnSegment(e, a, b)) found.push_back(id);
  }
  return found;
}

// Rows share one model and build on each other, so `areas` describes the whole model after `act`,
// and moving a row can change what later rows must expect.
struct Row {
  const char* name;
  std::function<void(TopologyModel&)> act;
  std::vector<double> areas;
};

// A failed ASSERT returns from this helper only, so the calling row still runs its remaining
// steps.
void DrawOk(TopologyModel& m, const Point& a, const Point& b) {
  const auto result = m.Draw(a, b);
  ASSERT_TRUE(result.has_value()) << result.error().message;
}

// The edges are listed once, then each is erased in a call of its own, so erasing one piece must
// leave the ids of the others usable.
void EraseOneByOne(TopologyModel& m, const Point& a, const Point& b) {
  const std::vector<EntityId> edges = EdgesOn(m, a, b);
  ASSERT_FALSE(edges.empty());
  for (EntityId edge : edges) {
    const auto result = m.Erase({edge});
    ASSERT_TRUE(result.has_value()) << result.error().message;
  }
  EXPECT_TRUE(EdgesOn(m, a, b).empty());
}

TEST(TopologyScenario, DrawingOnAFaceAndErasingItAgain) {
  TopologyModel m;
  FaceStyle style;
  style.hidden = true;
  style.texture = UvTransform{{2.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.5, 0.25, 1.0}};
  style.plugin = Plugin({{"k", "v"}});
  m.Setup([&] {
    style.material = m.Material("paint");
    style.layer = m.Layer("walls");
    m.Face({{P(0, 0), P(4, 0), P(4, 2), P(0, 2)}}, style);
  });
  ExpectValid(m.State());

  // The 4 × 2 rectangle has area 8, and its diagonals meet at (2, 1), giving four triangles of 2.
  // The line x = 3 later cuts three faces: the bottom right one into 0.75 + 0.25, the right one
  // into 0.5 + 1.5 and the top one into 1.75 + 0.25.
  const Row rows[] = {
      {"rectangle", [](TopologyModel&) {}, {8}},
      {"one diagonal", [](TopologyModel& t) { DrawOk(t, P(0, 0), P(4, 2)); }, {4, 4}},
      {"the other diagonal", [](TopologyModel& t) { DrawOk(t, P(0, 2), P(4, 0)); }, {2, 2, 2, 2}},
      {"three sides of a square inside a face",
       [](TopologyModel& t) {
         // Three sides enclose nothing, so the areas stay as they were. The fourth side, in the
         // next row, closes a 0.4 × 0.4 square: 0.16 inside, and 2 - 0.16 = 1.84 left around it.
         DrawOk(t, P(0.2, 0.8), P(0.6, 0.8));
         DrawOk(t, P(0.6, 0.8), P(0.6, 1.2));
         DrawOk(t, P(0.6, 1.2), P(0.2, 1.2));
       },
       {2, 2, 2, 2}},
      {"closing the square: a hole and an inner face",
       [](TopologyModel& t) { DrawOk(t, P(0.2, 1.2), P(0.2, 0.8)); },
       {1.84, 0.16, 2, 2, 2}},
      {"T-junction on the bottom edge to the centre",
       [](TopologyModel& t) { DrawOk(t, P(2, 0), P(2, 1)); },
       {1.84, 0.16, 2, 2, 1, 1}},
      {"along the bottom edge and beyond",
       [](TopologyModel& t) {
         // The T-junction at (2, 0) has already divided the bottom edge, so only the stretch from
         // (-1, 0) to (0, 0) is new. It hangs free and bounds no region, which is why no face is
         // made and the areas stay the same.
         const std::size_t edgesBefore = LiveIds(t.State(), detail::ContextList::Edges).size();
         const auto result = t.Draw(P(-1, 0), P(4, 0));
         ASSERT_TRUE(result.has_value());
         ASSERT_EQ(result->edges.size(), 3u);  // one created, the two bottom pieces reused
         EXPECT_EQ(result->edges[1].Id(), t.EdgeAt(P(0, 0), P(2, 0)));
         EXPECT_EQ(result->edges[2].Id(), t.EdgeAt(P(2, 0), P(4, 0)));
         EXPECT_FALSE(result->madeFaces);
         EXPECT_EQ(LiveIds(t.State(), detail::ContextList::Edges).size(), edgesBefore + 1);
       },
       {1.84, 0.16, 2, 2, 1, 1}},
      {"a line crossing three faces and two diagonals",
       [](TopologyModel& t) { DrawOk(t, P(3, -1), P(3, 3)); },
       {1.84, 0.16, 1, 0.75, 0.25, 1.5, 0.5, 0.25, 1.75}},
      {"erase the crossing line", [](TopologyModel& t) { EraseOneByOne(t, P(3, -1), P(3, 3)); },
       {1.84, 0.16, 1, 1, 2, 2}},
      {"erase the square",
       [](TopologyModel& t) {
         EraseOneByOne(t, P(0.2, 0.8), P(0.6, 0.8));
         EraseOneByOne(t, P(0.6, 0.8), P(0.6, 1.2));
         EraseOneByOne(t, P(0.6, 1.2), P(0.2, 1.2));
         EraseOneByOne(t, P(0.2, 1.2), P(0.2, 0.8));
       },
       {2, 2, 2, 1, 1}},
      {"erase the T-junction line", [](TopologyModel& t) { EraseOneByOne(t, P(2, 0), P(2, 1)); },
       {2, 2, 2, 2}},
      {"erase the extension", [](TopologyModel& t) { EraseOneByOne(t, P(-1, 0), P(0, 0)); },
       {2, 2, 2, 2}},
      {"erase the second diagonal", [](TopologyModel& t) { EraseOneByOne(t, P(0, 2), P(4, 0)); },
       {4, 4}},
      {"erase the first diagonal", [](TopologyModel& t) { EraseOneByOne(t, P(0, 0), P(4, 2)); },
       {8}},
      {"erase the bottom edge: the face no longer closes",
       [](TopologyModel& t) { EraseOneByOne(t, P(0, 0), P(4, 0)); },
       {}},
      {"erase everything left",
       [](TopologyModel& t) {
         for (EntityId edge : LiveIds(t.State(), detail::ContextList::Edges)) {
           ASSERT_TRUE(t.Erase({edge}).has_value());
         }
         // With no edge left, a use or loop that is still live would refer to nothing.
         EXPECT_TRUE(LiveIds(t.State(), detail::ContextList::Edges).empty());
         EXPECT_TRUE(LiveIds(t.State(), detail::ContextList::EdgeUses).empty());
         EXPECT_TRUE(LiveIds(t.State(), detail::ContextList::Loops).empty());
       },
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.act(m);
    ExpectAreas(m.State(), row.areas);
    ExpectFacesCarry(m, style, true);
    for (EntityId face : LiveIds(m.State(), detail::ContextList::Faces)) {
      // Every face keeps the rectangle's facing (+z, as its loop was laid out).
      EXPECT_GT(FaceNewell(m.State(), face).z, 0.0);
    }
  }
}

// The same drawing on a face that faces down: the pieces keep facing down.
TEST(TopologyScenario, PiecesOfAFaceFacingDownFaceDown) {
  TopologyModel m;
  m.Setup([&] { m.Face({{P(0, 0), P(0, 2), P(4, 2), P(4, 0)}}); });
  ASSERT_LT(FaceNewell(m.State(), LiveIds(m.State(), detail::ContextList::Faces)[0]).z, 0.0);
  DrawOk(m, P(0, 0), P(4, 2));
  DrawOk(m, P(1, 0), P(1, 2));
  // The diagonal is y = x / 2 and the second line is x = 1. Below the diagonal, the part left of x
  // = 1 is 1 × 0.5 / 2 = 0.25, leaving 3.75 of 4; above it, the left part is 2 - 0.25 = 1.75,
  // leaving 2.25.
  ExpectAreas(m.State(), {0.25, 3.75, 1.75, 2.25});
  for (EntityId face : LiveIds(m.State(), detail::ContextList::Faces)) {
    EXPECT_LT(FaceNewell(m.State(), face).z, 0.0);
  }
}

}  // namespace
}  // namespace model
