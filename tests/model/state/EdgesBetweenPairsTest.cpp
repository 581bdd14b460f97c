// Edges between many vertex pairs at once: whether the topology part answers or one pass over
// the context's edges does, every pair gets the lists EdgesBetween gives, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/support/IndexesSupport.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/EdgesBetweenPairs.h"

namespace model::testing {
namespace {

using detail::VertexPair;

// Vertices with no edge, one edge, several (two each way between hub and spoke, a loop at
// the hub) and edges erased after the lists were first read; `filler` more edges on a chain
// of their own make few pairs cheaper to answer by the built part.
struct Fixture {
  Model model = Model::CreateEmpty();
  EntityId lone, a, b, hub, spoke, gone1, gone2;
  std::vector<EntityId> chain;
  std::vector<VertexPair> pairs;

  explicit Fixture(int filler) {
    EntityId hubSpoke;
    Edit(model, [&](MutationWriter& w) {
      lone = AddVertex(w, 0, {9, 9, 0});
      a = AddVertex(w, 0, {0, 0, 0});
      b = AddVertex(w, 0, {1, 0, 0});
      hub = AddVertex(w, 0, {0, 2, 0});
      spoke = AddVertex(w, 0, {1, 2, 0});
      gone1 = AddVertex(w, 0, {2, 2, 0});
      gone2 = AddVertex(w, 0, {3, 2, 0});
      (void)AddEdge(w, 0, a, b);
      hubSpoke = AddEdge(w, 0, hub, spoke);
      (void)AddEdge(w, 0, spoke, hub);
      (void)AddEdge(w, 0, hub, spoke);
      (void)AddEdge(w, 0, hub, hub);
      (void)AddEdge(w, 0, hub, gone1);
      (void)AddEdge(w, 0, gone1, gone2);
      for (int i = 0; i <= filler; ++i) chain.push_back(AddVertex(w, 0, {double(i), 5, 0}));
      for (int i = 0; i < filler; ++i) (void)AddEdge(w, 0, chain[i], chain[i + 1]);
    });
    ModelState& s = *model.State();
    (void)s.EdgesAtVertex(0, hub);
    // Erased while the part is built: it patches them out.
    Edit(model, [&](MutationWriter& w) {
      w.DeleteEntity(hubSpoke);
      for (EntityId edge : BruteEdgesAt(s, 0, gone1)) w.DeleteEntity(edge);
    });
    pairs = {{lone, a},     {lone, lone}, {a, b},       {b, a},       {spoke, hub},
             {hub, hub},    {hub, gone1}, {gone2, gone1}, {a, hub},   {b, b}};
  }
};

struct Case {
  std::string name;
  int filler;
  bool unbuilt;           // the part dropped before the pairs are asked
  bool staysUnbuilt;      // whether one pass answers, leaving it unbuilt
};

TEST(EdgesBetweenPairs, EveryPairGetsTheListsTheTopologyPartGives) {
  const std::vector<Case> cases = {
      {"unbuilt, pairs enough for one pass", 0, true, true},
      {"unbuilt, few pairs among many edges", 200, true, false},
      {"built and patched after erasures", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.filler);
    ModelState& s = *f.model.State();
    if (c.unbuilt) s.InvalidateContextIndex(0);
    const detail::VertexPairLists found = detail::EdgesBetweenPairs(s, 0, f.pairs);
    EXPECT_EQ(s.context_indexes.At(0).edges_valid == 0, c.staysUnbuilt);
    for (const auto& [x, y] : f.pairs) {
      const std::vector<EntityId> got = ToVector(found.Find({std::min(x, y), std::max(x, y)}));
      EXPECT_EQ(got, BruteEdgesBetween(s, 0, x, y)) << x.GetValue() << "-" << y.GetValue();
      EXPECT_EQ(got, ToVector(s.EdgesBetween(0, x, y))) << x.GetValue() << "-" << y.GetValue();
    }
    // The fixture has what the table claims: several edges each way, a loop, erased ones.
    EXPECT_EQ(BruteEdgesBetween(s, 0, f.hub, f.spoke).size(), 2u);
    EXPECT_EQ(BruteEdgesBetween(s, 0, f.hub, f.hub).size(), 1u);
    EXPECT_TRUE(BruteEdgesAt(s, 0, f.gone1).empty());
    EXPECT_TRUE(BruteEdgesAt(s, 0, f.lone).empty());
  }
}

}  // namespace
}  // namespace model::testing
