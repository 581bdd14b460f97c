// The walk over the model data: the scenario, the record list, progress, failures and the
// camera and style selection.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "skpfile/ModelData.h"
#include "skpfile/src/walk/ModelDataWalk.h"
#include "support/RecordWriter.h"
#include "support/Scenario.h"

namespace {

using namespace skptest;
using skpfile::read_model_data;

// The entities record's children are walked one at a time: only the first "8813" in record
// order, at whatever depth, holds the model's dictionaries.
TEST(ModelDataWalk, FirstDictionaryHolderOfTheEntities) {
  const Bytes first = ModelDictionaries(Dictionaries({Dict("first", Attr("k", Str("1")))}));
  const Bytes second = ModelDictionaries(Dictionaries({Dict("second", Attr("k", Str("2")))}));
  // This holder has a D007 record with nothing in it. It yields no dictionaries but still counts
  // as the holder, so the walk must stop on finding the record, not on finding entries.
  const Bytes empty = Node("8813", {Record("D007", {})});
  struct Case {
    const char* name;
    Bytes children;
    std::vector<std::string> dictionaries;
  };
  // In the first case the holder sits one level down inside D430 and still wins over the direct
  // child behind it. A search that tried the direct children before going deeper would return
  // "second" here.
  const Case cases[] = {
      {"nested holder first", Cat({Vertex(1, {0, 0, 0}), Node("D430", {first}), second}), {"first"}},
      {"direct holder first", Cat({second, Node("D430", {first})}), {"second"}},
      {"an empty holder ends the search", Cat({empty, first}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = read_model_data(Record("F601", c.children));
    ASSERT_TRUE(parsed) << parsed.error().what();
    std::vector<std::string> names;
    for (const auto& [name, dictionary] : parsed->attributes) names.push_back(name);
    EXPECT_EQ(names, c.dictionaries);
  }
}

// Checks the raw parse, before build_model resolves any reference. The size checks are ASSERTs
// because the indexing after them would otherwise read past the end of a short vector.
TEST(ModelDataWalk, Scenario) {
  const auto parsed = read_model_data(ScenarioModelData());
  ASSERT_TRUE(parsed) << parsed.error().what();
  const skpfile::GeometryBuilder& g = parsed->root.geometry;

  ASSERT_EQ(g.vertices.size(), 12u);
  EXPECT_EQ(g.vertices.at(3), (Xyz{10, 10, 0}));
  ASSERT_EQ(g.edges.size(), 12u);
  EXPECT_EQ(g.edges.at(12).start_vertex, 2u);
  EXPECT_EQ(g.edges.at(12).end_vertex, 3u);
  // Flags live in a map of their own, keyed by edge id. Edge 11 has no entry there, so code that
  // reads flags has to allow for a missing key.
  EXPECT_EQ(g.edge_flags.at(15), 0x19u);
  EXPECT_FALSE(g.edge_flags.contains(11));

  ASSERT_EQ(g.faces.size(), 1u);
  const skpfile::RawFace& face = g.faces.at(20);
  ASSERT_EQ(face.loops.size(), 3u);
  ASSERT_EQ(face.loops[0].size(), 4u);
  // A loop names its edges by id and adds a direction for that use, 1 or -1. The stored edge
  // itself is not turned round.
  EXPECT_EQ(face.loops[0][1].edge_id, 12);
  EXPECT_EQ(face.loops[0][1].direction, 1);
  EXPECT_EQ(face.loops[1][0].edge_id, 18);
  EXPECT_EQ(face.loops[1][0].direction, -1);
  EXPECT_EQ(face.loops[2][3].edge_id, 25);
  // References stay as ids at this stage: material 4 is the key of "Brick" in material_names, and
  // the layer is still the text "7", whose number is the key of "Walls" in layer_names.
  EXPECT_EQ(face.front_material, 4u);
  EXPECT_EQ(face.layer_id, "7");

  ASSERT_EQ(g.instances.size(), 3u);
  EXPECT_EQ(g.instances[0].id, 30);
  EXPECT_EQ(g.instances[0].definition_id, 100u);
  EXPECT_EQ(g.instances[0].name, "left");
  EXPECT_EQ(g.instances[0].transform, kMirror);
  EXPECT_EQ(g.instances[1].transform, kScaledBy2);  // kept as stored
  const skpfile::RawInstance& dictionaries = g.instances[2];
  EXPECT_EQ(dictionaries.attributes.at("outer").size(), 2u);  // "b" flattened into "outer"
  EXPECT_EQ(dictionaries.attributes.at("outer").at("a").integer, 1);
  // The nested dictionary shows up twice: its key "b" counts towards the two entries of "outer",
  // and it also stands under its own name "inner".
  EXPECT_EQ(dictionaries.attributes.at("inner").at("b").text, "x");
  EXPECT_EQ(dictionaries.dynamic_attributes.at("lenx"), "12.5");
  EXPECT_EQ(parsed->attributes.at("model").at("title").text, "Demo");

  ASSERT_EQ(parsed->definitions.size(), 2u);
  const skpfile::RawDefinition& chair = parsed->definitions.at(100);
  EXPECT_EQ(chair.name, "Chair");
  EXPECT_EQ(chair.guid, "ABABABABABABABABABABABABABABABAB");
  EXPECT_EQ(chair.geometry.vertices.at(50), (Xyz{1, 2, 3}));
  EXPECT_TRUE(parsed->definitions.at(101).is_group);

  EXPECT_EQ(parsed->layer_names.at(7), "Walls");
  EXPECT_EQ(parsed->layer_names.at(1), "Layer0");
  // Hidden state is keyed by layer name while layer_names is keyed by id, so getting from an id to
  // its visibility takes both maps.
  EXPECT_TRUE(parsed->layer_hidden.at("Hidden"));
  EXPECT_FALSE(parsed->layer_hidden.at("Walls"));
  EXPECT_EQ(parsed->material_names.at(4), "Brick");

  ASSERT_EQ(parsed->pages.size(), 2u);
  EXPECT_EQ(parsed->pages[0].name, "Front");
  EXPECT_TRUE(parsed->pages[0].selected);
  EXPECT_EQ(parsed->pages[0].field_of_view, 40.0);
  // A raw page lists hidden layers by id; build_model turns the ids into names.
  EXPECT_EQ(parsed->pages[0].hidden_layers, std::vector<std::uint64_t>{8});
  EXPECT_FALSE(parsed->pages[1].selected);
  EXPECT_TRUE(parsed->pages[1].parallel);
  EXPECT_EQ(parsed->pages[1].height, 50.0);

  ASSERT_TRUE(parsed->camera);
  EXPECT_EQ(parsed->camera->eye, (Xyz{5, 5, 5}));
  EXPECT_EQ(parsed->camera->up, (Xyz{0, 0, 1}));  // no up stored

  ASSERT_EQ(parsed->dimensions.size(), 2u);
  EXPECT_EQ(parsed->dimensions[0].start, (Xyz{1, 1, 1}));
  // Dimension points come out already placed, while the instance transforms above stay as stored.
  // With the mirror and the move, an x of 1 becomes -1 + 20 = 19.
  EXPECT_EQ(parsed->dimensions[0].end, (Xyz{19, 2, 3}));  // mirrored, moved by 20
  EXPECT_EQ(parsed->dimensions[0].scalar_23506, 2.5);
  EXPECT_EQ(parsed->dimensions[1].start, (Xyz{2, 64, 6}));  // scale 2 applied
  EXPECT_EQ(parsed->dimensions[1].end, (Xyz{1, 2, 3}));
}

TEST(ModelDataWalk, ProgressAtOneFiveHundredOneAndTheLast) {
  Bytes md;
  // Reports come at record 1 and then 500 further on. Since 1001 = 1 + 2 * 500, the last record
  // also falls on a step, and it must still be reported once, not twice.
  for (int i = 0; i < 1001; ++i) Append(md, Record("0000", {}));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  skpfile::ParseOptions options;
  options.progress = [&](skpfile::ParseProgress p) {
    EXPECT_EQ(p.stage, skpfile::ParseStage::tlv_walk);
    reports.emplace_back(p.current, p.total);
  };
  ASSERT_TRUE(read_model_data(md, options));
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
      {1, 1001}, {501, 1001}, {1001, 1001}};
  EXPECT_EQ(reports, expected);
}

TEST(ModelDataWalk, FailingRecordCarriesItsContext) {
  // The first two records are kept in variables because their sizes give the expected offset: the
  // failing record starts right behind them.
  const Bytes first = MaterialId(4, "Brick");
  const Bytes second = Layers({{7, "Walls", 0}});
  const Bytes md =
      Cat({first, second, ModelEntities({Node("C409", {IdRecord(1, 9), Record("C509", Point({1, 2, 3}))})})});
  const auto parsed = read_model_data(md);
  ASSERT_FALSE(parsed);
  // The fault lies in a vertex inside the entities, but the context names the top-level record
  // around it. The index here counts from zero, so the third of three records reads 2/3, whereas
  // the progress reports count from one.
  EXPECT_EQ(std::string(parsed.error().what()),
            fmt::format("Failed while processing record | stage=tlv_walk | record=2/3 | tag=F601 | "
                        "offset=0x{:x}",
                        first.size() + second.size()));
  // Rethrowing a null exception_ptr is undefined behaviour, so the test has to stop here when no
  // cause was kept.
  ASSERT_TRUE(parsed.error().cause);
  try {
    std::rethrow_exception(parsed.error().cause);
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "varint exceeds 64 bits");
  }
}

TEST(ModelDataWalk, RecordListLevels) {
  // F401 wrapping everything is walked inside; F901 definitions become records of their own.
  const Bytes defs = Definitions(Cat({Definition({.id = 1}), Definition({.id = 2}), Definition({.id = 3})}));
  struct Case {
    const char* name;
    Bytes md;
    std::uint64_t records;
  };
  // Beside another record the F401 counts as one, which gives 2; unwrapping it there would give 3.
  // An F901 is split only when the levels 7017, 7117 and 7C15 are found beneath it, otherwise it
  // stays one record. The header in the last case announces 100 bytes that are not there, so it is
  // not counted.
  const Case cases[] = {
      {"F401 alone is unwrapped", Node("F401", {Record("0000", {}), Record("0000", {})}), 2},
      {"F401 beside another record stays", Cat({Node("F401", {Record("0000", {}), Record("0000", {})}), Record("0000", {})}), 2},
      {"three definitions are three records", defs, 3},
      {"F901 without 7017 is one record", Node("F901", {Record("0000", {})}), 1},
      {"7117 without 7C15 is one record", Node("F901", {Node("7017", {Node("7117", {Record("0000", {})})})}), 1},
      {"overrunning header ends the list", Cat({Record("0000", {}), Header("0000", 100)}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record count is read from the progress reports. Starting again from 0 for each case
    // keeps a walk that reports nothing from passing on the count of the case before.
    std::uint64_t total = 0;
    skpfile::ParseOptions options;
    options.progress = [&](skpfile::ParseProgress p) { total = p.total; };
    ASSERT_TRUE(read_model_data(c.md, options));
    EXPECT_EQ(total, c.records);
  }
}

TEST(ModelDataWalk, CameraAndStyleSelection) {
  struct Case {
    const char* name;
    Bytes md;
    bool camera;
  };
  // A camera needs both eye and target. In the last case the second BC34 replaces the first as a
  // whole: its missing target is not filled from the earlier value, so no camera is left.
  const Case cases[] = {
      {"eye without target", ModelCamera({.eye = Xyz{1, 2, 3}}), false},
      {"eye and target", ModelCamera({.eye = Xyz{1, 2, 3}, .target = Xyz{0, 0, 0}, .up = Xyz{0, 1, 0}}), true},
      {"a later value without target empties it",
       Record("FA01", Cat({Record("BC34", CameraValue({.eye = Xyz{1, 2, 3}, .target = Xyz{0, 0, 0}})),
                           Record("BC34", CameraValue({.eye = Xyz{1, 2, 3}}))})),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = read_model_data(c.md);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->camera.has_value(), c.camera);
  }

  // The walk marks styles that are already in the output, so they must be filled in before it
  // runs. The match is made on the folder, the one field set here.
  skpfile::RawParsed out;
  out.styles.resize(3);
  out.styles[0].folder = "Default";
  out.styles[1].folder = "Other";
  out.styles[2].folder = "";
  const Bytes md = StyleSelection("Default", {0x01, 0x02}, true);
  const auto walk = skpfile::walk_model_records(md, out, {});
  EXPECT_TRUE(out.styles[0].is_current);
  EXPECT_TRUE(out.styles[0].is_current_flagged);
  EXPECT_FALSE(out.styles[1].is_current);
  EXPECT_FALSE(out.styles[2].is_current);  // an empty name selects nothing
}

TEST(ModelDataWalk, DefaultsAndWarnings) {
  std::vector<std::string> warnings;
  std::vector<std::string> infos;
  skpfile::ParseOptions options;
  // Everything that is not a warning lands in infos, so the exact comparisons below also catch an
  // unexpected message of another level.
  options.log = [&](skpfile::LogLevel level, std::string_view text) {
    (level == skpfile::LogLevel::warning ? warnings : infos).emplace_back(text);
  };
  // A record that parses into no node cannot come from the list; a page item of 9 bytes loses
  // the pages; the walk still completes.
  const Bytes md = Cat({Pages({Page({.name = "p", .hiddenRun = Cat({Bytes{9}, Bytes(9, 1)})})}),
                        Vertex(1, {0, 0, 0})});
  const auto parsed = read_model_data(md, options);
  ASSERT_TRUE(parsed);
  // A failure in the pages costs the pages and a warning, and the parse still succeeds. The
  // oversized vertex id in FailingRecordCarriesItsContext, by contrast, ends the whole parse.
  EXPECT_TRUE(parsed->pages.empty());
  EXPECT_EQ(warnings, std::vector<std::string>{"Failed to parse pages"});
  EXPECT_EQ(infos, std::vector<std::string>{"Parse complete: 0 defs"});
  // The data holds no layer record, yet layer 1 exists afterwards in all four layer containers:
  // names, order, colours and hidden state.
  EXPECT_EQ(parsed->layer_names.at(1), "Layer0");
  EXPECT_EQ(parsed->layer_order, std::vector<std::string>{"Layer0"});
  EXPECT_EQ(parsed->layer_colors.at("Layer0"), (std::array<std::uint8_t, 3>{136, 136, 136}));
  EXPECT_FALSE(parsed->layer_hidden.at("Layer0"));
}

}  // namespace
