// The pick order on hits made by hand: each rule, and a total order whatever the input order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/PickHelper.h"

namespace viewport {
namespace {

// A model of `edges` free edges, and a root path ending in each, in id order.
struct Paths {
  // The model the paths were made on, moved in beside them so that it lives as long as they do.
  model::Model model;
  model::InstancePath root;
  std::vector<model::InstancePath> leaves;
  // One level deeper than the leaves: root, group, then a face of the group's definition, for the
  // rule about faces directly in the context.
  model::InstancePath inGroup;
};

Paths MakePaths(int edges) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  std::vector<model::Edge> made;
  for (int i = 0; i < edges; ++i) {
    // Edge i runs from x = 2i to 2i + 1, so edge 1 spans 2 to 3 and no two edges touch.
    const double x = 2.0 * i;
    made.push_back(b.AddEdge(b.RootContext(), b.AddVertex(b.RootContext(), {x, 0, 0}),
                             b.AddVertex(b.RootContext(), {x + 1, 0, 0}), std::nullopt, {}));
  }
  const model::ComponentDefinition own = b.AddDefinition("", {});
  const model::Face face = model::testing::AddPolygonFace(b, own.Entities(), model::testing::Rectangle(0, 0, 1, 1, 0));
  const model::Group group =
      b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  model::Model built = *b.Finish();
  const model::InstancePath root = *model::InstancePath::Root(built);
  std::vector<model::InstancePath> leaves;
  // Kept in creation order: leaves[i] is edge i, and the tests count on a lower index having the
  // smaller id.
  for (const model::Edge& e : made) leaves.push_back(*root.WithLeaf(e));
  model::InstancePath inGroup = *root.Append(group)->WithLeaf(face);
  return Paths{std::move(built), root, std::move(leaves), std::move(inGroup)};
}

// A plain hit: identity placement, no guide, no label order. Tests that need a label or a guide
// set those fields afterwards.
PickHit Hit(const model::InstancePath& path, double depth, float distance, bool measured, bool unobstructed) {
  return PickHit{path, depth, distance, measured, unobstructed, cgmath::Affine3<double>::Identity(), false, {}};
}

TEST(PickOrderTest, EachRuleDecidesWhereTheEarlierOnesTie) {
  const Paths p = MakePaths(2);
  const model::InstancePath& first = p.leaves[0];
  const model::InstancePath& second = p.leaves[1];
  PickHit label3 = Hit(second, 50, 0, true, true);
  label3.labelOrder = 3;
  // A copy, so that the two labels differ in labelOrder alone.
  PickHit label5 = label3;
  label5.labelOrder = 5;
  // On the path with the smaller id, so it would win on ids if the guide rule did not come before
  // them.
  PickHit guide = Hit(first, 1, 0, true, false);
  guide.isGuide = true;
  struct Case {
    const char* name;
    detail::RankedPickHit better;
    detail::RankedPickHit worse;
  };
  // The number after each hit is its depth run, given by hand. The better hit is usually made to
  // lose on later rules: the unobstructed one at distance 5 in run 9 must still beat the
  // obstructed one at distance 0 in run 0.
  const Case cases[] = {
      {"a label before a nearer unobstructed edge", {label3, 9}, {Hit(first, 1, 0, true, true), 0}},
      {"the later label first", {label5, 9}, {label3, 0}},
      {"unobstructed before obstructed", {Hit(second, 9, 5, true, true), 9}, {Hit(first, 1, 0, true, false), 0}},
      {"unobstructed: nearer on screen first", {Hit(second, 9, 1, true, true), 9}, {Hit(first, 1, 2, true, true), 0}},
      {"then the smaller depth run", {Hit(second, 1, 5, false, false), 0}, {Hit(first, 2, 0, true, false), 1}},
      {"an edge before a face in one run", {Hit(second, 1, 0, true, false), 0}, {Hit(first, 1, 0, false, false), 0}},
      {"then the smaller screen distance", {Hit(second, 1, 1, true, false), 0}, {Hit(first, 1, 2, true, false), 0}},
      {"a face directly in the context first", {Hit(second, 1, 0, false, false), 0}, {Hit(p.inGroup, 1, 0, false, false), 0}},
      {"a non-guide before a guide", {Hit(second, 1, 0, true, false), 0}, {guide, 0}},
      {"then the smaller ids", {Hit(first, 1, 0, true, false), 0}, {Hit(second, 1, 0, true, false), 0}},
      {"a path that opens the other first", {Hit(p.root, 1, 0, true, false), 0}, {Hit(first, 1, 0, true, false), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(detail::ComparePickHits(c.better, c.worse, 0));
    // Asked both ways round, so a comparison that answers true for either order fails too.
    EXPECT_FALSE(detail::ComparePickHits(c.worse, c.better, 0));
  }
  // A hit must not come before itself, as std::sort needs a strict order.
  const detail::RankedPickHit same{Hit(first, 1, 0, true, false), 0};
  EXPECT_FALSE(detail::ComparePickHits(same, same, 0));
}

// Ids of the hits' leaves, in the sorted order.
std::vector<std::uint64_t> LeafIds(const std::vector<PickHit>& hits) {
  std::vector<std::uint64_t> ids;
  // Each hit needs a path with a leaf, so a bare root path can't be passed here.
  for (const PickHit& hit : hits) ids.push_back(hit.path.Leaf()->Id().GetValue());
  return ids;
}

// Every shuffle of `hits` sorts to `expected`.
void ExpectOneOrder(std::vector<PickHit> hits, const std::vector<std::uint64_t>& expected) {
  // A fixed seed, so a failing shuffle comes up again on the next run.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::shuffle(hits.begin(), hits.end(), random);
    std::vector<PickHit> sorted = hits;
    detail::SortPickHits(sorted, 0);
    ASSERT_EQ(LeafIds(sorted), expected) << "shuffle " << round;
  }
}

// Pairwise, A < B and B < C by distance but C < A by depth; depths 0.6e-9 apart are one run.
TEST(PickOrderTest, ObstructedHitsCloserInDepthThanTheToleranceSortByDistanceInAnyInputOrder) {
  const Paths p = MakePaths(3);
  // Listed in the expected order. The depths chain into one run, so distances 1, 2, 3 decide,
  // although depth alone would give the reverse.
  const std::vector<PickHit> hits{Hit(p.leaves[0], 1.2e-9, 1, true, false), Hit(p.leaves[1], 0.6e-9, 2, true, false),
                                  Hit(p.leaves[2], 0.0, 3, true, false)};
  ExpectOneOrder(hits, LeafIds(hits));
}

// Two clusters a microunit apart, each a chain of depths 0.6e-9 apart: the nearer cluster
// first, each by screen distance.
TEST(PickOrderTest, TwentyHitsInTwoDepthRunsSortTheSameInAnyInputOrder) {
  const Paths p = MakePaths(20);
  std::vector<PickHit> hits;
  std::vector<std::pair<float, std::uint64_t>> nearRun;
  std::vector<std::pair<float, std::uint64_t>> farRun;
  for (int i = 0; i < 20; ++i) {
    const bool far = i % 2 == 1;
    // Ten steps of 0.6e-9 per cluster span 5.4e-9 in all, far less than the 1e-6 between the
    // clusters, so the two chains never join.
    const double depth = (far ? 5.0 + 1e-6 : 5.0) + (i / 2) * 0.6e-9;
    // 7 and 20 share no factor, so the distances are 0 to 19 without a tie. Even i gives even
    // distances and odd i odd ones (i = 3 gives 1), so sorting by distance alone would interleave
    // the clusters.
    const float distance = float((i * 7) % 20);
    // Obstructed, because unobstructed hits compare screen distance before depth run.
    hits.push_back(Hit(p.leaves[i], depth, distance, true, false));
    (far ? farRun : nearRun).push_back({distance, p.leaves[i].Leaf()->Id().GetValue()});
  }
  std::sort(nearRun.begin(), nearRun.end());
  std::sort(farRun.begin(), farRun.end());
  std::vector<std::uint64_t> expected;
  // The whole near run goes first, even where a far hit is closer on screen: distance 18 near
  // comes before distance 1 far.
  for (const auto& [distance, id] : nearRun) expected.push_back(id);
  for (const auto& [distance, id] : farRun) expected.push_back(id);
  ExpectOneOrder(hits, expected);
}

}  // namespace
}  // namespace viewport
