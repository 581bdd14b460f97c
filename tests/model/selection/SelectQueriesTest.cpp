// Select-related queries: curve expansion, the smooth surface around a face, connected
// geometry, materials and adjacency, with the orders their results promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "model/SelectQueries.h"
#include "model/support/SelectionModelFixture.h"

namespace model {
namespace {

using testing::Point;

// Keeps order and duplicates, so comparing the result checks the promised order as well as the
// members.
std::vector<EntityId> Ids(const std::vector<DrawingElement>& elements) {
  std::vector<EntityId> ids;
  for (const DrawingElement& e : elements) ids.push_back(e.Id());
  return ids;
}

class SelectQueries : public ::testing::Test, protected testing::ModelFixture {
 protected:
  // Takes the kind from the current record, so callers pass just an id. It is also used on an
  // erased edge, whose record must still be readable.
  DrawingElement Element(EntityId id) { return DrawingElement(weak(), id, state().RecordAt(id).Kind()); }

  // Works on edges alone: std::get throws if the payload holds another kind.
  void SetSoft(EntityId edge) {
    Change(edge, [](detail::EntityPayload& p) { std::get<detail::EdgeData>(p).soft = true; });
  }
  // Accepts an id of any kind by visiting the payload.
  void SetHidden(EntityId id) {
    Change(id, [](detail::EntityPayload& p) {
      detail::VisitPayload(
          [](auto& data) {
            // A kind without a hidden field compiles to an empty branch, so the call then changes
            // nothing and reports nothing.
            if constexpr (requires { data.hidden; }) data.hidden = true;
          },
          p);
    });
  }
  void Paint(EntityId id, EntityId material) {
    Change(id, [&](detail::EntityPayload& p) {
      detail::VisitPayload(
          [&](auto& data) {
            // The reference has to be stripped from decltype(data) before the trait sees it. As in
            // SetHidden, kinds without the field are left as they are.
            if constexpr (detail::HasMaterialField<std::decay_t<decltype(data)>>) {
              detail::SetElementMaterial(data, material);
            }
          },
          p);
    });
  }

  /// Four side faces of a square prism: side i runs over bottom edge i, vertical i+1,
  /// top edge i and vertical i. Verticals are soft, bottom and top edges hard.
  struct Prism {
    // Four ids in each list, with matching indices: bottom edge i, top edge i and side i lie above
    // one another, and vertical i rises from corner i.
    std::vector<EntityId> bottom, top, vertical, sides;
    EntityId cap;
  };
  // Builds the edges first and the sides second, because side i needs vertical i + 1, which does
  // not exist yet while edge i is being made.
  Prism MakePrism() {
    Prism p;
    std::vector<EntityId> b, t;
    const Point corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const Point& c : corners) {
      b.push_back(NewVertex(c));
      t.push_back(NewVertex({c.x, c.y, 1}));
    }
    for (int i = 0; i < 4; ++i) {
      // The modulo closes the ring: edge 3 runs from corner 3 back to corner 0.
      p.bottom.push_back(NewEdge(b[i], b[(i + 1) % 4]));
      p.top.push_back(NewEdge(t[i], t[(i + 1) % 4]));
      p.vertical.push_back(NewEdge(b[i], t[i]));
      SetSoft(p.vertical.back());
    }
    for (int i = 0; i < 4; ++i) {
      // The flag tells whether the loop runs against the edge. Side 0 goes b0 to b1, up to t1,
      // back along the top edge to t0 and down vertical 0, so the last two are reversed.
      p.sides.push_back(NewFace({{{p.bottom[i], false},
                                  {p.vertical[(i + 1) % 4], false},
                                  {p.top[i], true},
                                  {p.vertical[i], true}}}));
    }
    // Shares the hard top edges with all four sides, so it would appear in a result if hard edges
    // were crossed.
    p.cap = FaceOver(p.top);
    return p;
  }
};

TEST_F(SelectQueries, ExpandToCurve) {
  // Four points give a closed polygon; edges[3] leads back to the origin and stays out of the
  // curve below, as the plain edge to compare with.
  const std::vector<EntityId> edges = Polygon({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 3, 0}});
  NewCurve({edges[2], edges[0], edges[1]});  // curve order differs from id order
  const EntityId face = FaceOver(edges);
  // Starting from the middle edge of the curve still gives the curve from its own beginning, not
  // from the element passed in.
  EXPECT_EQ(Ids(ExpandToCurve(Element(edges[0]))),
            (std::vector<EntityId>{edges[2], edges[0], edges[1]}));
  EXPECT_EQ(Ids(ExpandToCurve(Element(edges[3]))), (std::vector<EntityId>{edges[3]}));
  EXPECT_EQ(Ids(ExpandToCurve(Element(face))), (std::vector<EntityId>{face}));
  // Erasing a member of the curve checks that a dead element comes back alone instead of being
  // expanded.
  Erase(edges[1]);
  EXPECT_EQ(Ids(ExpandToCurve(Element(edges[1]))), (std::vector<EntityId>{edges[1]}));
}

TEST_F(SelectQueries, FaceWithBoundingEdgesFollowsSoftEdges) {
  // From s[0], crossing v[1] reaches s[1] and crossing v[0] reaches s[3]. s[3] is taken next and
  // reaches s[2] over v[3]; s[2] then adds v[2], whose other side, s[1], is already known.
  const Prism p = MakePrism();
  const std::vector<EntityId>& s = p.sides;
  const std::vector<EntityId>& v = p.vertical;
  // Faces in the order first reached (depth first from the last pushed), then the soft
  // edges in the order first crossed; no hard edge, not the cap.
  EXPECT_EQ(Ids(FaceWithBoundingEdges(Element(s[0]))),
            (std::vector<EntityId>{s[0], s[1], s[3], s[2], v[1], v[0], v[3], v[2]}));
  // Neighbours across hard edges do not count, so the cap stays alone. An input that is not a
  // face, such as v[0] below, also comes back by itself.
  EXPECT_EQ(Ids(FaceWithBoundingEdges(Element(p.cap))), (std::vector<EntityId>{p.cap}));
  const EntityId lone = FaceOver(Polygon({{5, 0, 0}, {6, 0, 0}, {6, 1, 0}}));
  EXPECT_EQ(Ids(FaceWithBoundingEdges(Element(lone))), (std::vector<EntityId>{lone}));
  EXPECT_EQ(Ids(FaceWithBoundingEdges(Element(v[0]))), (std::vector<EntityId>{v[0]}));
}

TEST_F(SelectQueries, FaceWithBoundingEdgesStopsAtHiddenFaces) {
  const Prism p = MakePrism();
  const std::vector<EntityId>& s = p.sides;
  const std::vector<EntityId>& v = p.vertical;
  const EntityId layer = NewLayer("Hidden", false);
  // Ends the setup before the cases start, so that aborting a case takes back its hiding and not
  // the prism.
  Finish();
  struct Case {
    const char* name;
    // Deferred so that the change happens inside the operation opened for its case.
    std::function<void()> hide;
    std::vector<EntityId> expected;
  };
  // With s[2] out, v[3] is still met from s[3] and v[2] from s[1], so both are listed. With v[1]
  // hidden, s[1] still comes before s[3], which shows that it was reached across v[1] and not the
  // long way round over v[0], v[3] and v[2].
  const Case cases[] = {
      {"hidden face: the soft edges leading to it are still listed", [&] { SetHidden(s[2]); },
       {s[0], s[1], s[3], v[1], v[0], v[3], v[2]}},
      {"face on a hidden layer",
       [&] {
         // Hides the face through its layer and leaves its own flag alone; the expected list
         // equals that of the hidden face.
         Change(s[2], [&](detail::EntityPayload& d) {
           std::get<detail::FaceData>(d).SetLayer(layer);
         });
       },
       {s[0], s[1], s[3], v[1], v[0], v[3], v[2]}},
      {"hidden soft edge is crossed, not listed", [&] { SetHidden(v[1]); },
       {s[0], s[1], s[3], s[2], v[0], v[3], v[2]}},
      {"hidden starting face comes first", [&] { SetHidden(s[0]); },
       {s[0], s[1], s[3], s[2], v[1], v[0], v[3], v[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelOperation op = Begin();
    c.hide();
    EXPECT_EQ(Ids(FaceWithBoundingEdges(Element(s[0]))), c.expected);
    // Needed for the cases to be independent: the third expects s[2] again, which the first two
    // hid.
    op.Abort();
  }
}

TEST_F(SelectQueries, ConnectedElements) {
  // A chain a-b-c-d: from the middle edge the stack pops the far side first.
  const EntityId a = NewVertex({0, 0, 0}), b = NewVertex({1, 0, 0});
  const EntityId c = NewVertex({2, 0, 0}), d = NewVertex({3, 0, 0});
  const EntityId ab = NewEdge(a, b), bc = NewEdge(b, c), cd = NewEdge(c, d);
  EXPECT_EQ(Ids(ConnectedElements(Element(bc))), (std::vector<EntityId>{bc, cd, ab}));

  // Has its own two vertices, and connection runs through shared vertices and faces, so nothing
  // else is reached.
  const EntityId lone = NewEdge(NewVertex({9, 9, 9}), NewVertex({9, 9, 10}));
  EXPECT_EQ(Ids(ConnectedElements(Element(lone))), (std::vector<EntityId>{lone}));

  // A face with a hole not joined to its outer loop: the hole's edges come through the face.
  const std::vector<EntityId> outer = Polygon({{0, 5, 0}, {4, 5, 0}, {4, 9, 0}, {0, 9, 0}});
  // Wound against the outer polygon, so its edges also go into their loop unreversed. It shares no
  // vertex with the outer loop.
  const std::vector<EntityId> hole = Polygon({{1, 6, 0}, {1, 7, 0}, {2, 7, 0}});
  std::vector<std::pair<EntityId, bool>> outerLoop, holeLoop;
  for (EntityId e : outer) outerLoop.emplace_back(e, false);
  for (EntityId e : hole) holeLoop.emplace_back(e, false);
  const EntityId face = NewFace({outerLoop, holeLoop});
  SetHidden(hole[0]);  // hidden geometry is connected like any other
  const std::vector<DrawingElement> fromFace = ConnectedElements(Element(face));
  // 4 outer edges, 3 hole edges and the face make 8. It has to stop the test on failure, because
  // the lines below take the last element and the range before it.
  ASSERT_EQ(fromFace.size(), outer.size() + hole.size() + 1);
  EXPECT_EQ(fromFace.back().Id(), face);  // edges first, then faces
  // Sorted on both sides, since this part checks which edges are found and not their order among
  // themselves.
  std::vector<EntityId> edges = Ids({fromFace.begin(), fromFace.end() - 1});
  std::sort(edges.begin(), edges.end());
  std::vector<EntityId> expected = outer;
  expected.insert(expected.end(), hole.begin(), hole.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(edges, expected);
  // From an edge of the outer loop the face is reached, and through it the hole.
  EXPECT_EQ(ConnectedElements(Element(outer[2])).size(), fromFace.size());

  // A group or text has no connected geometry and gives just itself when asked alone.
  const GroupIds group = NewGroup();
  const EntityId text = NewText({0, 0, 0});
  EXPECT_EQ(Ids(ConnectedElements(Element(group.group))), (std::vector<EntityId>{group.group}));
  EXPECT_EQ(Ids(ConnectedElements(Element(text))), (std::vector<EntityId>{text}));

  // The union: the group is left out, a part reached twice is listed once.
  const std::vector<DrawingElement> all = ConnectedElementsOfAll(
      std::vector<DrawingElement>{Element(group.group), Element(ab), Element(cd), Element(lone)});
  // ab brings in the whole chain, so cd adds nothing, and lone follows in the order of the inputs.
  // The group, which gave itself above, contributes nothing here.
  EXPECT_EQ(Ids(all), (std::vector<EntityId>{ab, bc, cd, lone}));
}

TEST_F(SelectQueries, Materials) {
  const EntityId brick = NewMaterial("Brick");
  const EntityId wood = NewMaterial("Wood");
  const std::vector<EntityId> edges = Polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  const EntityId face = FaceOver(edges);
  const GroupIds group = NewGroup();
  const GroupIds instance = NewGroup(0, EntityKind::ComponentInstance);
  const EntityId text = NewText({0, 0, 0});
  Paint(face, brick);
  Paint(edges[0], wood);
  Paint(group.group, brick);
  Paint(instance.group, wood);

  // Covers a face, an edge, a group and an instance; the unpainted edge and the text give no
  // material.
  EXPECT_EQ(ElementMaterial(Element(face))->Id(), brick);
  EXPECT_EQ(ElementMaterial(Element(edges[0]))->Id(), wood);
  EXPECT_EQ(ElementMaterial(Element(group.group))->Id(), brick);
  EXPECT_EQ(ElementMaterial(Element(instance.group))->Id(), wood);
  EXPECT_FALSE(ElementMaterial(Element(edges[1])).has_value());
  EXPECT_FALSE(ElementMaterial(Element(text)).has_value());

  // Mixes kinds and materials in an order unlike that of creation, so the results show that they
  // follow the candidates' order.
  const std::vector<DrawingElement> candidates{
      Element(edges[1]), Element(instance.group), Element(face), Element(text),
      Element(edges[0]), Element(group.group)};
  // Matching goes by material across kinds, so the brick group also finds the face. The reference
  // itself is listed because it is among the candidates.
  EXPECT_EQ(Ids(ElementsWithSameMaterial(std::vector<DrawingElement>{Element(group.group)},
                                         candidates)),
            (std::vector<EntityId>{face, group.group}));
  // Two references select the union of brick and wood, still in candidate order and not grouped by
  // material.
  EXPECT_EQ(Ids(ElementsWithSameMaterial(
                std::vector<DrawingElement>{Element(face), Element(edges[0])}, candidates)),
            (std::vector<EntityId>{instance.group, face, edges[0], group.group}));
  // Unpainted references select nothing, not the unpainted candidates.
  EXPECT_TRUE(ElementsWithSameMaterial(
                  std::vector<DrawingElement>{Element(edges[1]), Element(text)}, candidates)
                  .empty());
}

TEST_F(SelectQueries, AdjacentElements) {
  const EntityId a = NewVertex({0, 0, 0}), b = NewVertex({1, 0, 0});
  const EntityId c = NewVertex({1, 1, 0}), d = NewVertex({1, -1, 0});
  const EntityId shared = NewEdge(a, b);
  const EntityId bc = NewEdge(b, c), ca = NewEdge(c, a);
  const EntityId bd = NewEdge(b, d), da = NewEdge(d, a);
  const EntityId upper = FaceOver({shared, bc, ca});
  // Runs b to a, a to d and d to b, against the direction of all three edges, so it lies on the
  // other side of the shared edge.
  const EntityId lower = NewFace({{{shared, true}, {da, true}, {bd, true}}});
  EXPECT_EQ(Ids(AdjacentElements(Element(shared))),
            (std::vector<EntityId>{shared, upper, lower}));
  // The element comes first, then its edges in loop order. The face across the shared edge is not
  // included.
  EXPECT_EQ(Ids(AdjacentElements(Element(upper))), (std::vector<EntityId>{upper, shared, bc, ca}));

  // A face whose loop runs along one edge twice lists it once.
  const EntityId slit = FaceOver({shared, bc, ca, shared});
  EXPECT_EQ(Ids(AdjacentElements(Element(slit))), (std::vector<EntityId>{slit, shared, bc, ca}));

  const EntityId text = NewText({0, 0, 0});
  EXPECT_EQ(Ids(AdjacentElements(Element(text))), (std::vector<EntityId>{text}));
}

}  // namespace
}  // namespace model
