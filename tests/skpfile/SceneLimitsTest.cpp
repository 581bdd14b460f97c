// The scene builds against self-containing definitions, deep nesting and placements that
// multiply, and their layer, progress and missing-vertex rules, on raw parses made directly.
#include <gtest/gtest.h>

#include <string>

#include "skpfile/InstancedScene.h"
#include "skpfile/Scene.h"
#include "skpfile/src/scene/InstancedBuildContext.h"

namespace {

using skpfile::RawInstance;
using skpfile::RawParsed;

// Places a definition one unit along X, with no turn or scale. The definition need not exist.
RawInstance Place(std::uint64_t definition) {
  RawInstance i;
  i.definition_id = definition;
  i.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1};
  return i;
}

// Root → 1 → 2 → … → levels.
RawParsed Chain(std::uint64_t levels) {
  RawParsed raw;
  raw.root.geometry.instances.push_back(Place(1));
  for (std::uint64_t d = 1; d <= levels; ++d) {
    raw.definitions[std::int64_t(d)].name = "D" + std::to_string(d);
    // The last level places nothing, which ends the chain. Chain(256) therefore nests exactly 256
    // placements, counting the one in the root.
    if (d < levels) raw.definitions[std::int64_t(d)].geometry.instances.push_back(Place(d + 1));
  }
  return raw;
}

// `fan` placements of the next level at each of `levels` levels.
RawParsed Fan(std::uint64_t fan, std::uint64_t levels) {
  // The node count is the sum of the powers of fan: Fan(10, 3) gives 10 + 100 + 1000 = 1,110 nodes
  // from only 30 placements.
  RawParsed raw;
  for (std::uint64_t k = 0; k < fan; ++k) raw.root.geometry.instances.push_back(Place(1));
  for (std::uint64_t d = 1; d <= levels; ++d) {
    // The last level gets no placements. Its definition is created by the name assignment after
    // the loop.
    if (d == levels) continue;
    for (std::uint64_t k = 0; k < fan; ++k) raw.definitions[std::int64_t(d)].geometry.instances.push_back(Place(d + 1));
  }
  raw.definitions[std::int64_t(levels)].name = "leaf";
  return raw;
}

// Both fields are empty when the build succeeded.
struct Outcome {
  std::optional<std::string> error;  // what()
  std::optional<std::int64_t> definition;
};

// Takes the parse by value because the build consumes it. Callers can thus pass the same raw to
// both helpers and each build starts from its own copy. It also checks that any failure is
// reported under the build_scene stage.
Outcome Flat(RawParsed raw) {
  auto scene = skpfile::build_scene_raw(std::move(raw));
  if (scene) return {};
  EXPECT_EQ(scene.error().stage, skpfile::ParseStage::build_scene);
  return {scene.error().what(), scene.error().definition_id};
}
Outcome Instanced(RawParsed raw) {
  auto scene = skpfile::build_instanced_scene_raw(std::move(raw));
  if (scene) return {};
  EXPECT_EQ(scene.error().stage, skpfile::ParseStage::build_scene);
  return {scene.error().what(), scene.error().definition_id};
}

TEST(SceneLimits, CyclesAndNestingEndWithAnError) {
  RawParsed cycle;  // root → 7 → 9 → 7
  cycle.root.geometry.instances.push_back(Place(7));
  cycle.definitions[7].geometry.instances.push_back(Place(9));
  cycle.definitions[9].geometry.instances.push_back(Place(7));
  RawParsed self;  // 5 holds itself, below a plain 4
  self.root.geometry.instances.push_back(Place(4));
  self.definitions[4].geometry.instances.push_back(Place(5));
  // Placement 6 has no definition and comes first, so the walk must get past it to reach the one
  // that makes 5 contain itself.
  self.definitions[5].geometry.instances = {Place(6), Place(5)};
  RawParsed unplaced;  // a cycle that nothing places is never walked
  unplaced.definitions[1].geometry.instances.push_back(Place(1));
  const std::string tooDeep = "Component instances nest deeper than 256 levels | stage=build_scene";
  struct Case {
    const char* name;
    RawParsed raw;
    std::optional<std::string> prefix;
    std::optional<std::int64_t> definition;
  };
  // An empty prefix means that both builds must succeed. The depth limit is inclusive: 256 levels
  // pass, and with 257 the error names definition 257, the first one beyond it. The chain of
  // 100,000 levels names the same definition, so the error comes from the first level past the
  // limit and not from the bottom.
  Case cases[] = {
      {"two-definition cycle", cycle,
       "Recursive component definition | stage=build_scene | definitionId=7", 7},
      {"definition inside itself", self, "Recursive component definition", 5},
      {"unplaced cycle", unplaced, std::nullopt, std::nullopt},
      {"256 levels", Chain(256), std::nullopt, std::nullopt},
      {"257 levels", Chain(257), tooDeep, 257},
      {"100,000 levels", Chain(100'000), tooDeep, 257},
      {"shared definitions, 1,110 nodes", Fan(10, 3), std::nullopt, std::nullopt},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Outcome& o : {Flat(c.raw), Instanced(c.raw)}) {
      // An assertion, because the checks after it dereference o.error.
      ASSERT_EQ(o.error.has_value(), c.prefix.has_value()) << o.error.value_or("");
      if (!c.prefix) continue;
      EXPECT_TRUE(o.error->starts_with(*c.prefix)) << *o.error;
      EXPECT_EQ(o.definition, c.definition);
    }
  }
  auto fan = skpfile::build_instanced_scene_raw(Fan(10, 3));
  ASSERT_TRUE(fan);
  // The instanced scene keeps the tree: ten nodes at each level, checked through the last child of
  // the last node down to the third level, where the named leaf sits.
  ASSERT_EQ(fan->nodes.size(), 10u);
  EXPECT_EQ(fan->nodes[9].children[9].children.size(), 10u);
  EXPECT_EQ(fan->nodes[9].children[9].children[0].definition, "leaf");
}

TEST(SceneLimits, MultiplyingPlacementsFailBeforeBuilding) {
  // 10 placements of 10 placements … 9 levels deep: 10^9 nodes from a few dozen records.
  const std::string nodes = "The scene would hold more than 4194304 instance nodes";
  // Fan(10, 9) has 90 placements. The running sum of nodes is 1,111,110 after six levels and
  // 11,111,110 after seven, so it passes 4,194,304 at the seventh.
  EXPECT_TRUE(Flat(Fan(10, 9)).error.value_or("").starts_with(nodes));
  EXPECT_TRUE(Instanced(Fan(10, 9)).error.value_or("").starts_with(nodes));

  // 300 placements of a face of 2^20 corners would bake past 2^28 triangles in the flat
  // scene; the instanced one shares them (its loop names no edges, so it has no triangles).
  RawParsed big;
  skpfile::RawFace face;
  // A face of n corners makes about n triangles, so 256 placements of 2^20 corners reach 2^28 and
  // 300 go clearly past it. Each edge use is the same one, which keeps the input cheap to make.
  face.loops.assign(1, std::vector<skpfile::RawEdgeUse>(std::size_t{1} << 20, {1, 1}));
  big.definitions[1].geometry.faces[1] = face;
  for (int k = 0; k < 300; ++k) big.root.geometry.instances.push_back(Place(1));
  EXPECT_TRUE(Flat(big).error.value_or("").starts_with("The scene would hold more than 268435456 triangles"));
  EXPECT_FALSE(Instanced(big).error);
}

TEST(SceneLimits, TheInstancedSceneCountsTheTrianglesOfEveryMeshItBuilds) {
  // Definitions 1 and 2 hold a triangle each, placed in the root: two meshes, two triangles.
  RawParsed raw;
  for (std::int64_t d = 1; d <= 2; ++d) {
    skpfile::GeometryBuilder& g = raw.definitions[d].geometry;
    g.vertices = {{1, {0, 0, 0}}, {2, {1, 0, 0}}, {3, {0, 1, 0}}};
    // The remainder closes the ring: edge 1 runs from 1 to 2, edge 2 from 2 to 3 and edge 3 from 3
    // back to 1.
    for (std::int64_t e = 1; e <= 3; ++e) g.edges[e] = {std::uint64_t(e), std::uint64_t(e % 3 + 1)};
    skpfile::RawFace f;
    f.loops = {{{1, 1}, {2, 1}, {3, 1}}};
    g.faces[1] = f;
    raw.definitions[d].name = "D" + std::to_string(d);
    raw.root.geometry.instances.push_back(Place(std::uint64_t(d)));
  }
  // A reference to the limit the build itself reads, so assigning to it changes later builds too.
  // The old value is kept here and put back after each build, before the outcome is checked.
  std::uint64_t& limit = skpfile::detail::InstancedTriangleLimit();
  const std::uint64_t saved = limit;
  struct Case {
    std::uint64_t limit;
    bool built;
  };
  // The bound is inclusive: two triangles pass a limit of 2. Under a limit of 1 the first mesh
  // fits and the second, from definition 2, goes over. Counting each mesh alone would let both
  // through.
  for (const Case c : {Case{2, true}, Case{1, false}}) {
    SCOPED_TRACE(c.limit);
    limit = c.limit;
    const Outcome outcome = Instanced(RawParsed(raw));
    limit = saved;
    EXPECT_EQ(!outcome.error.has_value(), c.built);
    if (!c.built) {
      EXPECT_TRUE(outcome.error.value_or("").starts_with("The scene would hold more than 1 triangles"))
          << outcome.error.value_or("");
      EXPECT_EQ(outcome.definition, std::optional<std::int64_t>(2)) << "the mesh that passed the bound";
    }
  }
}

TEST(SceneLimits, LayerIdsProgressAndMissingVertices) {
  RawParsed raw;
  raw.layer_names[12] = "Twelve";
  // A leading number is enough, so "12abc" and " 12" both mean layer 12. Text with no number, or
  // with one too large for 64 bits, stays as the layer name and is warned about. 13 is a valid
  // number without a name, which gives Layer0 and no warning.
  for (const char* id : {"abc", "12abc", " 12", "99999999999999999999", "13"}) {
    RawInstance i;
    i.layer_id = id;
    raw.root.geometry.instances.push_back(i);
  }
  std::vector<std::string> warnings;
  skpfile::ParseOptions options;
  options.log = [&](skpfile::LogLevel level, std::string_view text) {
    // Other levels are left out, so the comparison below does not depend on them.
    if (level == skpfile::LogLevel::warning) warnings.emplace_back(text);
  };
  const std::vector<std::string> layers = {"abc", "Twelve", "Twelve", "99999999999999999999", "Layer0"};
  const auto flat = skpfile::build_scene_raw(RawParsed(raw), options);
  ASSERT_TRUE(flat);
  const auto instanced = skpfile::build_instanced_scene_raw(RawParsed(raw), options);
  ASSERT_TRUE(instanced);
  for (std::size_t k = 0; k < layers.size(); ++k) {
    EXPECT_EQ(flat->nodes[k].layer, layers[k]);
    EXPECT_EQ(instanced->nodes[k].layer, layers[k]);
  }
  // Both builds write to the same list, hence two warnings from the flat build followed by the
  // same two from the instanced one.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Failed to resolve layer id 'abc' to a name",
                          "Failed to resolve layer id '99999999999999999999' to a name",
                          "Failed to resolve layer id 'abc' to a name",
                          "Failed to resolve layer id '99999999999999999999' to a name"}));
  // These instances have no name and no definition. The flat scene leaves the id part empty, while
  // the instanced scene adds a number and marks the name as generated.
  EXPECT_EQ(flat->nodes[0].name, "Component_");
  EXPECT_EQ(instanced->nodes[0].name, "Component_0");
  EXPECT_TRUE(instanced->nodes[0].generated_name);

  // One report at the 500th node, none at 499.
  for (const std::size_t count : {499u, 500u}) {
    RawParsed many;
    // Instances without a definition still count as nodes, so empty ones are enough to drive the
    // progress reports.
    many.root.geometry.instances.resize(count);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    skpfile::ParseOptions progress;
    progress.progress = [&](skpfile::ParseProgress p) { reports.push_back({p.current, p.total}); };
    ASSERT_TRUE(skpfile::build_scene_raw(RawParsed(many), progress));
    ASSERT_TRUE(skpfile::build_instanced_scene_raw(RawParsed(many), progress));
    // Two reports at 500 are one from each build, as both write to the same list.
    EXPECT_EQ(reports.size(), count == 500 ? 2u : 0u);
    for (const auto& r : reports) EXPECT_EQ(r, (std::pair<std::uint64_t, std::uint64_t>{500, 500}));
  }

  // A triangle whose corners have no positions fails the whole build with a clear message.
  RawParsed broken;
  skpfile::GeometryBuilder& g = broken.root.geometry;
  // The edges name vertices 1 to 3 while the vertex table stays empty, so the lookup fails only
  // when the face is turned into triangles.
  for (std::int64_t e = 1; e <= 3; ++e) g.edges[e] = {std::uint64_t(e), std::uint64_t(e % 3 + 1)};
  skpfile::RawFace f;
  f.loops = {{{1, 1}, {2, 1}, {3, 1}}};
  g.faces[1] = f;
  // The helpers catch nothing, so this also checks that the failure comes back as an error result
  // and not as an exception.
  for (const Outcome& o : {Flat(broken), Instanced(broken)}) {
    EXPECT_TRUE(o.error.value_or("").starts_with("A face names a vertex that its drawing context lacks"));
  }
}

}  // namespace
