// The face-set merge: re-inserted input edges and their pieces, endpoint vertices that other
// edges still use, curves reaching outside the input, copied rings, untouched isolated
// geometry, and welding loose coplanar pieces during an intersection.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/support/BuilderSupport.h"
#include "model/Entities.h"
#include "model/FaceOccurrence.h"
#include "model/ModelOperation.h"
#include "model/src/intersection/FaceIntersection.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/Dump.h"

namespace model::testing {
namespace {

using P = cgmath::Point3<double>;

// Makes two new vertices on each call, so an edge placed on existing geometry shares nothing with
// it until a merge. The two AddVertex calls are arguments of one call and may run in either order;
// do not rely on which vertex gets the lower id.
Edge LooseEdge(ModelBuilder& builder, const Entities& root, const P& a, const P& b) {
  return builder.AddEdge(root, builder.AddVertex(root, a), builder.AddVertex(root, b), std::nullopt,
                         EdgeFlags{});
}

// Returns a reference into the state, not a copy. `id` must name an existing edge, so after a
// merge use the ids from the result rather than those of the input.
const detail::EdgeData& EdgeOf(const detail::ModelState& state, EntityId id) {
  return state.RecordAt(id).As<detail::EdgeData>();
}

P PositionOf(const detail::ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<detail::VertexData>().position;
}

/// Merges `elements` of the root context inside one committed operation.
std::vector<DrawingElement> Merge(Model& model, const std::vector<DrawingElement>& elements,
                                  detail::MergeMode mode) {
  // The merge edits the state directly, so the operation has to be open before it and committed
  // after it. Callers see the committed state.
  ModelOperation op = std::move(model.BeginOperation("Merge").value());
  auto result = detail::IntersectFaceSets(model.State(), 0, elements, static_cast<std::int32_t>(mode));
  // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
  // value. On failure the empty list returned below makes the callers' size checks fail too.
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  EXPECT_TRUE(op.Commit().has_value());
  return result.value_or(std::vector<DrawingElement>{});
}

void ExpectValid(const detail::ModelState& state) {
  // The validator returns the problem it found, or nothing for a valid model.
  const std::optional<ModelError> problem = detail::ValidateModel(state, detail::HoleCheck::Complete);
  EXPECT_FALSE(problem.has_value()) << (problem ? problem->message : "");
}

TEST(FaceSetMerge, CrossedInputEdgeIsReplacedByItsPiecesAndKeepsSharedEndpoints) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex a = builder.AddVertex(root, {0, 0, 0});
  const Vertex shared = builder.AddVertex(root, {2, 0, 0});
  const Edge input = builder.AddEdge(root, a, shared, std::nullopt, EdgeFlags{});
  // Not part of the input, but it ends at the input's end vertex.
  const Edge neighbour = builder.AddEdge(root, shared, builder.AddVertex(root, {2, 2, 0}),
                                         std::nullopt, EdgeFlags{});
  // Meets the input at (1, 0, 0), the middle of both edges, and so divides the input into 0..1 and
  // 1..2.
  const Edge crossing = LooseEdge(builder, root, {1, -1, 0}, {1, 1, 0});
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();

  // Only `input` is passed. The crossing edge is found by the merge and split as well, but its
  // halves are not in the result, which holds just the two pieces of the input.
  const std::vector<DrawingElement> result = Merge(model, {input}, detail::MergeMode::Intersect);
  ASSERT_EQ(result.size(), 2u);
  const auto& first = EdgeOf(state, result[0].Id());
  const auto& second = EdgeOf(state, result[1].Id());
  EXPECT_EQ(result[0].Kind(), EntityKind::Edge);
  EXPECT_EQ(PositionOf(state, first.start), (P{0, 0, 0}));
  EXPECT_EQ(PositionOf(state, first.end), (P{1, 0, 0}));
  EXPECT_EQ(PositionOf(state, second.end), (P{2, 0, 0}));
  // The handle refers to an id, and the pieces have ids of their own, so the old handle goes
  // invalid although its whole length is still covered.
  EXPECT_FALSE(input.IsValid());
  EXPECT_FALSE(crossing.IsValid());  // divided at the crossing
  ASSERT_TRUE(neighbour.IsValid());
  EXPECT_TRUE(neighbour.Start().IsValid());
  // Compares ids, not positions: the second piece must end at the very vertex the neighbour starts
  // from. A new vertex at the same place would leave the two edges disconnected.
  EXPECT_EQ(second.end, EdgeOf(state, neighbour.Id()).start);
  ExpectValid(state);
}

TEST(FaceSetMerge, CurveReachingOutsideTheInputIsDroppedCleanly) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex v0 = builder.AddVertex(root, {0, 0, 0});
  const Vertex v1 = builder.AddVertex(root, {1, 0, 0});
  const Vertex v2 = builder.AddVertex(root, {2, 1, 0});
  const Edge e0 = builder.AddEdge(root, v0, v1, std::nullopt, EdgeFlags{});
  const Edge e1 = builder.AddEdge(root, v1, v2, std::nullopt, EdgeFlags{});
  const std::vector<Edge> chain{e0, e1};
  builder.AddCurve(root, chain);
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();

  // Passes one of the curve's two edges, so the curve lies partly inside the input and partly
  // outside it.
  const std::vector<DrawingElement> result = Merge(model, {e0}, detail::MergeMode::Intersect);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_FALSE(EdgeOf(state, result[0].Id()).Curve().has_value());
  ASSERT_TRUE(e1.IsValid());
  // The edge outside the input survives but must lose its reference as well; otherwise it would
  // name a curve that its context no longer lists.
  EXPECT_FALSE(EdgeOf(state, e1.Id()).Curve().has_value());
  EXPECT_TRUE(state.contexts[0].curves.empty());
  ExpectValid(state);
}

TEST(FaceSetMerge, CurveOfMergedEdgesIsRebuiltOverTheirPieces) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex v0 = builder.AddVertex(root, {0, 0, 0});
  const Vertex v1 = builder.AddVertex(root, {2, 0, 0});
  const Vertex v2 = builder.AddVertex(root, {3, 2, 0});
  const Edge e0 = builder.AddEdge(root, v0, v1, std::nullopt, EdgeFlags{});
  const Edge e1 = builder.AddEdge(root, v1, v2, std::nullopt, EdgeFlags{});
  const std::vector<Edge> chain{e0, e1};
  builder.AddCurve(root, chain);
  // Crosses e0 at (1, 0, 0) and stays clear of e1, so the result has two pieces of e0 followed by
  // e1's one.
  LooseEdge(builder, root, {1, -1, 0}, {1, 1, 0});  // splits e0
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();

  const std::vector<DrawingElement> result = Merge(model, {e0, e1}, detail::MergeMode::Intersect);
  ASSERT_EQ(result.size(), 3u);
  ASSERT_EQ(state.contexts[0].curves.size(), 1u);
  const EntityId curve = state.contexts[0].curves.front();
  EXPECT_EQ(state.RecordAt(curve).Kind(), EntityKind::Curve);
  // The link is checked from both sides: the curve must list the pieces in the order of the
  // result, and each piece must point back to that curve.
  std::vector<EntityId> expected;
  for (const DrawingElement& e : result) expected.push_back(e.Id());
  EXPECT_EQ(state.RecordAt(curve).As<detail::CurveData>().edges, expected);
  for (EntityId piece : expected) EXPECT_EQ(EdgeOf(state, piece).Curve(), std::optional<EntityId>(curve));
  ExpectValid(state);
}

TEST(FaceSetMerge, ClosedRingIsFilledWhenCopiedAndNotWhenIntersected) {
  for (const detail::MergeMode mode : {detail::MergeMode::Intersect, detail::MergeMode::Copy}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ModelBuilder builder = MakeBuilder();
    const Entities root = builder.RootContext();
    std::vector<Vertex> corners;
    for (const P& p : Rectangle(0, 0, 3, 2, 0)) corners.push_back(builder.AddVertex(root, p));
    std::vector<DrawingElement> ring;
    // Neighbouring edges share their corner vertex, and the modulo joins the fourth edge to the
    // first corner. The ring is closed from the start, without any welding.
    for (std::size_t i = 0; i < 4; ++i) {
      ring.push_back(builder.AddEdge(root, corners[i], corners[(i + 1) % 4], std::nullopt, EdgeFlags{}));
    }
    Model model = std::move(builder.Finish().value());
    detail::ModelState& state = *model.State();
    const std::vector<DrawingElement> result = Merge(model, ring, mode);
    EXPECT_EQ(result.size(), 4u);
    // The result has four elements in both modes, so whether the ring was filled is read from the
    // context's face list.
    const std::size_t faces = state.contexts[0].faces.size();
    EXPECT_EQ(faces, mode == detail::MergeMode::Copy ? 1u : 0u);
    ExpectValid(state);
  }
}

TEST(FaceSetMerge, CopiedEdgesClosingALoopWithAnOlderEdgeLeaveNoFace) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Vertex a = builder.AddVertex(root, {0, 0, 0});
  const Vertex b = builder.AddVertex(root, {3, 0, 0});
  const Vertex apex = builder.AddVertex(root, {1.5, 2, 0});
  builder.AddEdge(root, a, b, std::nullopt, EdgeFlags{});  // older, not copied
  // With the older edge from a to b these two close a triangle. Unlike the fully copied ring
  // above, one side is not part of the input, and that is enough for no face to be made.
  const std::vector<DrawingElement> copied{builder.AddEdge(root, b, apex, std::nullopt, EdgeFlags{}),
                                           builder.AddEdge(root, apex, a, std::nullopt, EdgeFlags{})};
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();
  EXPECT_EQ(Merge(model, copied, detail::MergeMode::Copy).size(), 2u);
  EXPECT_TRUE(state.contexts[0].faces.empty());
  EXPECT_EQ(state.contexts[0].edges.size(), 3u);
  ExpectValid(state);
}

TEST(FaceSetMerge, InputEdgePluginDataReachesItsPiecesWithoutOverwriting) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Edge input = LooseEdge(builder, root, {0, 0, 0}, {2, 0, 0});
  // Lies on the same line as the input and covers x = 1..3, so the two share 1..2. The input
  // breaks at x = 1, where the overlap begins.
  const Edge overlap = LooseEdge(builder, root, {1, 0, 0}, {3, 0, 0});
  ASSERT_TRUE(builder.SetPluginData(input, "p", "input").has_value());
  ASSERT_TRUE(builder.SetPluginData(input, "q", "1").has_value());
  ASSERT_TRUE(builder.SetPluginData(overlap, "p", "own").has_value());
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();
  // Taken before the merge because the input edge's record does not outlive it. Holding the shared
  // pointer keeps the map alive, so its address can be compared afterwards.
  const detail::SharedPluginData inputData = EdgeOf(state, input.Id()).PluginData();

  const std::vector<DrawingElement> result = Merge(model, {input}, detail::MergeMode::Intersect);
  // The pieces are 0..1 and 1..2. The rest of the overlapping edge, 2..3, lies outside the input
  // and is not reported.
  ASSERT_EQ(result.size(), 2u);
  const auto& first = EdgeOf(state, result[0].Id());
  const auto& second = EdgeOf(state, result[1].Id());
  EXPECT_EQ(PositionOf(state, first.start), (P{0, 0, 0}));
  EXPECT_EQ(PositionOf(state, second.end), (P{2, 0, 0}));
  // A piece that had nothing shares the input's map; the overlapped piece keeps its value.
  EXPECT_EQ(first.PluginData().get(), inputData.get());
  ASSERT_NE(second.PluginData(), nullptr);
  // Data is combined key by key: "p" exists on both edges and keeps the overlapped edge's value,
  // while "q" exists only on the input and is added.
  EXPECT_EQ(*second.PluginData(), (detail::PluginDataMap{{"p", "own"}, {"q", "1"}}));
  ExpectValid(state);
}

/// The six faces and twelve edges of an axis-aligned box from `low` to `high`.
std::vector<DrawingElement> AddBoxElements(ModelBuilder& builder, const Entities& context,
                                           const P& low, const P& high) {
  std::vector<Vertex> v;
  // The bits of a corner's number choose its coordinates: bit 0 for x, bit 1 for y, bit 2 for z.
  // Corner 5, binary 101, is (high.x, low.y, high.z).
  for (int i = 0; i < 8; ++i) {
    v.push_back(builder.AddVertex(context, {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y,
                                            (i & 4) ? high.z : low.z}));
  }
  // Each loop is wound so that its face's normal points out of the box. Two faces meeting at an
  // edge therefore run along it in opposite directions.
  const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::map<std::pair<int, int>, Edge> edges;
  std::vector<DrawingElement> faces;
  for (const auto& loop : loops) {
    std::vector<EdgeUse> uses;
    for (int k = 0; k < 4; ++k) {
      // The key is the edge's corner pair with the lower number first, so both faces at an edge
      // find the same entry. In loop {0, 2, 3, 1} the step from 3 to 1 gives key (1, 3).
      const auto key = std::minmax(loop[k], loop[(k + 1) % 4]);
      auto it = edges.find(key);
      // The first face to reach an edge creates it, the second reuses it. That yields twelve
      // shared edges instead of twenty-four loose ones.
      if (it == edges.end()) {
        it = edges.emplace(key, builder.AddEdge(context, v[key.first], v[key.second], std::nullopt,
                                                EdgeFlags{})).first;
      }
      // Edges run from the lower corner number to the higher, so a step that starts at the higher
      // one, such as 3 to 1, uses its edge reversed.
      uses.push_back(builder.AddEdgeUse(context, it->second,
                                        model::ReversedIf(loop[k] != key.first)));
    }
    const std::vector<Loop> faceLoops{builder.AddLoop(context, uses)};
    faces.push_back(builder.AddFace(context, faceLoops, std::nullopt, model::Visibility::Visible, std::nullopt));
  }
  std::vector<DrawingElement> elements;
  // The edges come first, in the map's order: (0,1), (0,2), (0,4) and so on to (6,7). The faces
  // start at index 12. Tests pick edges by index, so changing this order breaks them.
  for (const auto& [key, edge] : edges) elements.push_back(edge);
  elements.insert(elements.end(), faces.begin(), faces.end());
  return elements;
}

TEST(FaceSetMerge, IsolatedBoxStaysUntouched) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  AddBoxElements(builder, root, {0, 0, 0}, {1, 1, 1});
  const std::vector<DrawingElement> copy = AddBoxElements(builder, root, {5, 5, 5}, {6, 6, 6});
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();
  // The dump is compared as text after the merge, which also catches changes to elements that are
  // not in the result.
  const std::string before = Dump(state);

  const std::vector<DrawingElement> result = Merge(model, copy, detail::MergeMode::Copy);
  ASSERT_EQ(result.size(), copy.size());
  for (std::size_t i = 0; i < copy.size(); ++i) EXPECT_EQ(result[i].Id(), copy[i].Id());
  EXPECT_EQ(Dump(state), before);
  // An empty input is not an error: the merge succeeds with an empty result.
  EXPECT_TRUE(Merge(model, {}, detail::MergeMode::Copy).empty());
}

/// A square face of fresh vertices and edges: the face, then its four edges; `corners` gets
/// its vertices.
std::vector<DrawingElement> AddSquareElements(ModelBuilder& builder, const Entities& context,
                                              const Loop3& points, std::vector<Vertex>* corners = nullptr) {
  std::vector<Vertex> vertices;
  for (const P& p : points) vertices.push_back(builder.AddVertex(context, p));
  // Slot 0 is held for the face, which can only be built once its edges and loop exist.
  std::vector<DrawingElement> elements(1);
  std::vector<EdgeUse> uses;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    // Each edge runs in the direction of the loop, which is why all the uses below are Forward.
    const Edge edge = builder.AddEdge(context, vertices[i], vertices[(i + 1) % vertices.size()],
                                      std::nullopt, EdgeFlags{});
    elements.push_back(edge);
    uses.push_back(builder.AddEdgeUse(context, edge, model::UseDirection::Forward));
  }
  const std::vector<Loop> loops{builder.AddLoop(context, uses)};
  elements[0] = builder.AddFace(context, loops, std::nullopt, model::Visibility::Visible, std::nullopt);
  // Replaces whatever the caller's list held; nothing is appended to it.
  if (corners != nullptr) *corners = vertices;
  return elements;
}

/// The merge left every element of `group` alone: each still exists and stands for itself in
/// `result`.
bool LeftAlone(const std::vector<DrawingElement>& group, const std::vector<DrawingElement>& result) {
  // True for an empty group, so callers test for an empty second group before asking.
  return std::ranges::all_of(group, [&](const DrawingElement& e) {
    return e.IsValid() && std::ranges::find(result, e) != result.end();
  });
}

/// The merge put every edge of `group` back through edge insertion: none of them exists now.
bool Reinserted(const std::vector<DrawingElement>& group) {
  // Not the exact opposite of LeftAlone: if only some edges survive, both return false. The tests
  // check both so that a half-merged group is noticed. Faces are ignored, and an empty group gives
  // true.
  return std::ranges::none_of(group, [](const DrawingElement& e) {
    return e.Kind() == EntityKind::Edge && e.IsValid();
  });
}

// Each group of the input is judged on its own: left alone when nothing but its own input
// lies in its box, or when it holds a face whose loops are invalid; merged otherwise.
TEST(FaceSetMerge, EachInputGroupIsLeftAloneOnlyWhenIsolatedOrHoldingAnInvalidFace) {
  enum class Scene {
    Apart,             // a box far from the other geometry
    OnTop,             // a box standing on another
    OnALargeFace,      // a square on a larger face, sharing nothing: inside the face's box only
    NestedCopies,      // a small copied box inside a large copied box
    LiftedOnTop,       // a square on a box's top, one corner lifted: not planar
    LiftedApart,       // the same far away
    ApartAndOnTop,     // two copied boxes, one far away and one on another box
    LooseDiagonal,     // a box far away with a loose input edge across its top
  };
  struct Case {
    Scene scene;
    bool firstLeftAlone;
    bool secondLeftAlone;  // for the scenes with two input groups
  };
  // The less obvious one is NestedCopies: the large box has the small one within its bounds and is
  // merged, while nothing of the large box, whose faces lie at 0 and 5, reaches the small one's
  // 2..3. For scenes with one group the second flag is not read.
  const Case cases[] = {
      {Scene::Apart, true, true},          {Scene::OnTop, false, false},
      {Scene::OnALargeFace, false, false}, {Scene::NestedCopies, true, false},
      {Scene::LiftedOnTop, true, true},    {Scene::LiftedApart, true, true},
      {Scene::ApartAndOnTop, true, false}, {Scene::LooseDiagonal, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scene));
    ModelBuilder builder = MakeBuilder();
    const Entities root = builder.RootContext();
    std::vector<DrawingElement> first;
    std::vector<DrawingElement> second;
    std::vector<Vertex> corners;
    switch (c.scene) {
      case Scene::Apart:
        AddBoxElements(builder, root, {0, 0, 0}, {1, 1, 1});
        first = AddBoxElements(builder, root, {5, 5, 5}, {6, 6, 6});
        break;
      case Scene::OnTop:
        AddBoxElements(builder, root, {0, 0, 0}, {2, 2, 1});
        first = AddBoxElements(builder, root, {0.5, 0.5, 1}, {1.5, 1.5, 2});
        break;
      case Scene::OnALargeFace:
        AddPolygonFace(builder, root, Rectangle(0, 0, 10, 10, 0));
        first = AddSquareElements(builder, root, Rectangle(4, 4, 5, 5, 0));
        break;
      case Scene::NestedCopies:
        first = AddBoxElements(builder, root, {2, 2, 2}, {3, 3, 3});
        second = AddBoxElements(builder, root, {0, 0, 0}, {5, 5, 5});
        break;
      case Scene::LiftedOnTop:
      case Scene::LiftedApart: {
        AddBoxElements(builder, root, {0, 0, 0}, {2, 2, 1});
        // At 0.5 the square stands over the box's top, at 20 it is far from it. Both are expected
        // to be left alone, so the invalid face decides and not the position.
        const double x = c.scene == Scene::LiftedOnTop ? 0.5 : 20;
        first = AddSquareElements(builder, root, Rectangle(x, 0.5, x + 1, 1.5, 1), &corners);
        break;
      }
      case Scene::ApartAndOnTop:
        AddBoxElements(builder, root, {0, 0, 0}, {2, 2, 1});
        first = AddBoxElements(builder, root, {-10, -10, 0}, {-9, -9, 1});
        second = AddBoxElements(builder, root, {0.5, 0.5, 1}, {1.5, 1.5, 2});
        break;
      case Scene::LooseDiagonal: {
        first = AddBoxElements(builder, root, {5, 5, 5}, {6, 6, 6});
        // The box's edges come ordered by their corners' numbers: the third runs from corner 0
        // to corner 4 (5, 5, 6), the last from corner 6 to corner 7 (6, 6, 6).
        const Vertex from = Edge(first[2].State(), first[2].Id()).End();
        const Vertex to = Edge(first[11].State(), first[11].Id()).End();
        // Guards the index arithmetic above: if the order of AddBoxElements changed, the diagonal
        // would silently join other corners and test something else.
        ASSERT_EQ(from.Position(), (P{5, 5, 6}));
        ASSERT_EQ(to.Position(), (P{6, 6, 6}));
        // Uses the box's own corner vertices, so the diagonal belongs to the box's group. It runs
        // across the top face, and that is why a box with no foreign geometry near it still has to
        // be merged.
        first.push_back(builder.AddEdge(root, from, to, std::nullopt, EdgeFlags{}));
        break;
      }
    }
    Model model = std::move(builder.Finish().value());
    detail::ModelState& state = *model.State();
    // Only the two lifted scenes fill `corners`. The third corner goes up by 0.5 while the other
    // three stay at z = 1, and four such points share no plane.
    if (!corners.empty()) {
      // Written past the builder's checks: the square's loop is no longer planar.
      state.RecordAt(corners[2].Id()).As<detail::VertexData>().position.z += 0.5;
    }
    // Taken after the corner is lifted, so that the lift itself does not count as a change made by
    // the merge.
    const std::string before = Dump(state);
    std::vector<DrawingElement> input = first;
    input.insert(input.end(), second.begin(), second.end());

    const std::vector<DrawingElement> result = Merge(model, input, detail::MergeMode::Copy);
    EXPECT_EQ(LeftAlone(first, result), c.firstLeftAlone);
    EXPECT_EQ(Reinserted(first), !c.firstLeftAlone);
    if (!second.empty()) {
      EXPECT_EQ(LeftAlone(second, result), c.secondLeftAlone);
      EXPECT_EQ(Reinserted(second), !c.secondLeftAlone);
    }
    const bool allAlone = c.firstLeftAlone && (second.empty() || c.secondLeftAlone);
    // Compared as a whole: the dumps are long.
    EXPECT_EQ(Dump(state) == before, allAlone);
    // Elements left alone come back in the order they were passed.
    if (allAlone) EXPECT_TRUE(result == input);
    // The lifted square is invalid by construction, so the model as a whole is validated only in
    // the other scenes.
    if (corners.empty()) ExpectValid(state);
  }
}

// Many input squares, each a group of its own, of sizes and places that grow by a fifth from
// one to the next (the last some 7e8 from the origin): a square crossed by an older edge, or
// overlapping another input square, is merged; the others are left alone.
TEST(FaceSetMerge, ManyGroupsFarApartAreEachJudgedByTheirOwnBox) {
  constexpr int kSquares = 100;
  constexpr int kOverlapped = 16;
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  std::vector<std::vector<DrawingElement>> groups;
  std::vector<bool> merged;
  double scale = 1.0;
  for (int i = 0; i < kSquares; ++i, scale *= 1.2) {
    // Square i spans 10 to 11 times its scale in x, and the next one starts at 10 · 1.2 = 12 times
    // that scale. The gap is one side length, so neighbours never touch.
    const double x = 10.0 * scale;
    groups.push_back(AddSquareElements(builder, root, Rectangle(x, 0, x + scale, scale, 0)));
    merged.push_back(i % 3 == 0);
    // Runs through the middle of the square and beyond it on both sides, from -1 to 2 times the
    // scale in y, so it cuts two opposite sides.
    if (i % 3 == 0) LooseEdge(builder, root, {x + 0.5 * scale, -scale, 0}, {x + 0.5 * scale, 2 * scale, 0});
    // 16 is not a multiple of 3, so no older edge crosses this square and only the overlap can
    // cause its merge. The extra square reaches 11.5 times the scale, short of the next one at 12.
    if (i == kOverlapped) {
      groups.push_back(
          AddSquareElements(builder, root, Rectangle(x + 0.5 * scale, 0.5 * scale, x + 1.5 * scale, 1.5 * scale, 0)));
      // `merged` runs parallel to `groups`: its last entry is still square 16's here, and the
      // extra square's entry follows. From here on a group's index is one more than its i.
      merged.back() = true;
      merged.push_back(true);
    }
  }
  Model model = std::move(builder.Finish().value());
  std::vector<DrawingElement> input;
  for (const std::vector<DrawingElement>& group : groups) input.insert(input.end(), group.begin(), group.end());

  const std::vector<DrawingElement> result = Merge(model, input, detail::MergeMode::Copy);
  // Indexes groups, not squares, so the trace number is one higher than the square's number after
  // the overlapped pair.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(LeftAlone(groups[i], result), !merged[i]);
    EXPECT_EQ(Reinserted(groups[i]), merged[i]);
  }
  ExpectValid(*model.State());
}

TEST(FaceSetMerge, TouchingBoxIsMergedAndItsFacesRestored) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const Material paint = builder.AddMaterial("Red", Color{1, 0, 0, 1}, std::nullopt);
  AddBoxElements(builder, root, {0, 0, 0}, {2, 2, 1});
  // Stands on the first box's top, inside it.
  std::vector<DrawingElement> copy = AddBoxElements(builder, root, {0.5, 0.5, 1}, {1.5, 1.5, 2});
  // The material is written straight into the face records while the builder still owns the model.
  // It marks the box's faces, so they can be recognised after the merge whatever their ids are
  // then.
  for (const DrawingElement& e : copy) {
    if (e.Kind() == EntityKind::Face) {
      builder.RootContext().State().lock()->RecordAt(e.Id()).As<detail::FaceData>()
          .SetMaterial(paint.Id());
    }
  }
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();

  const std::vector<DrawingElement> result = Merge(model, copy, detail::MergeMode::Copy);
  std::size_t painted = 0;
  for (const DrawingElement& e : result) {
    ASSERT_TRUE(e.IsValid());
    if (e.Kind() != EntityKind::Face) continue;
    const auto& data = state.RecordAt(e.Id()).As<detail::FaceData>();
    // A face rebuilt from new edges must get back the attributes of the face it replaces; one
    // without the paint would show that they were lost.
    EXPECT_EQ(data.Material(), std::optional<EntityId>(paint.Id()));
    ++painted;
  }
  // The four sides and the top must be there. Whether the sixth face, the bottom lying in the
  // plane of the first box's top, is reported as well is left open.
  EXPECT_GE(painted, 5u);
  ExpectValid(state);
}

TEST(FaceSetMerge, IntersectionWeldsTheSmallerLoosePieceIntoTheLarger) {
  ModelBuilder builder = MakeBuilder();
  const Entities root = builder.RootContext();
  const std::vector<DrawingElement> slab = AddBoxElements(builder, root, {0, 0, 0}, {4, 4, 1});
  // One more edge on the slab makes it the larger piece.
  const Vertex tail = builder.AddVertex(root, {6, 0, 0});
  // The elements begin with the edges, so slab[0] is the one from corner 0 to corner 1 and starts
  // at (0, 0, 0). The extra edge hangs on that shared vertex and so counts towards the slab: 13
  // edges against the box's 12.
  const Edge slabEdge(slab[0].State(), slab[0].Id());
  builder.AddEdge(root, slabEdge.Start(), tail, std::nullopt, EdgeFlags{});
  const std::vector<DrawingElement> box = AddBoxElements(builder, root, {1, 1, 1}, {2, 2, 2});
  Model model = std::move(builder.Finish().value());
  detail::ModelState& state = *model.State();

  std::vector<FaceOccurrence> all;
  for (const auto* set : {&slab, &box}) {
    for (const DrawingElement& e : *set) {
      if (e.Kind() == EntityKind::Face) all.push_back({Face(model.State(), e.Id()), {}, 0});
    }
  }
  ModelOperation op = std::move(model.BeginOperation("Intersect").value());
  // The same list is passed on both sides, so faces of the slab and of the box are tested against
  // each other. The two pieces share no vertex or edge; they only touch in the plane z = 1, where
  // the box's base 1..2 lies inside the slab's top 0..4.
  const auto edges = model.RootContext().IntersectFaces(op, all, all);
  ASSERT_TRUE(edges.has_value()) << edges.error().message;
  ASSERT_TRUE(op.Commit().has_value());
  // The slab stays where it is: its edges keep their ids.
  for (const DrawingElement& e : slab) {
    // Faces are skipped: the slab's top is where the box lands, and the test makes no claim about
    // whether that face keeps its id.
    if (e.Kind() == EntityKind::Edge) {
      EXPECT_TRUE(e.IsValid()) << e.Id().GetValue();
    }
  }
  // Counts the box's old edges that still exist. It must reach zero, since the smaller piece is
  // the one put back into the larger; together with the check on the slab this fixes the direction
  // of the weld.
  std::size_t boxEdgesLeft = 0;
  for (const DrawingElement& e : box) boxEdgesLeft += e.Kind() == EntityKind::Edge && e.IsValid();
  EXPECT_EQ(boxEdgesLeft, 0u);
  ExpectValid(state);
}

}  // namespace
}  // namespace model::testing
