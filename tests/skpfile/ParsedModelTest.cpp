// The parsed model: assembly rules on hand-made raw parses, and the whole scenario file as
// written by the C++ writers and by an independent Python script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "skpfile/Parse.h"
#include "support/ContainerWriter.h"
#include "support/ModelDump.h"

namespace {

using namespace skptest;

// Channels are signed 32-bit, so a raw material can hold values outside 0 to 255. Returning a
// shared_ptr lets one material be entered in several maps.
std::shared_ptr<skpfile::RawMaterial> RawColor(std::string name, std::int32_t r, std::int32_t g,
                                               std::int32_t b, std::int32_t a = 255) {
  auto m = std::make_shared<skpfile::RawMaterial>();
  m->name = std::move(name);
  m->red = r;
  m->green = g;
  m->blue = b;
  m->alpha = a;
  return m;
}

TEST(BuildModel, EmptyRawParse) {
  // With no input at all the model must still have a usable root definition, so its id, guid and
  // name come from the builder and not from the file.
  const skpfile::SkpModel m = skpfile::build_model(skpfile::RawParsed{});
  EXPECT_EQ(m.version, "unknown");
  EXPECT_FALSE(m.units);
  EXPECT_TRUE(m.definitions.empty() && m.layers.empty() && m.pages.empty() &&
              m.materials.empty() && m.material_index.empty());
  EXPECT_EQ(m.root_definition().id, 0);
  EXPECT_EQ(m.root_definition().guid, "ROOT");
  EXPECT_EQ(m.root_definition().name, "ROOT_MODEL");
}

TEST(BuildModel, LayerReferences) {
  skpfile::RawParsed raw;
  raw.layer_names = {{7, "Walls"}};
  // One reference for each outcome: a known id, a number with no layer, text that is no number,
  // nothing, and a number with a blank before it and a letter behind it. The last is read as 7 and
  // finds "Walls"; the ones that find no layer keep their text as the name.
  const char* references[] = {"7", "99", "abc", "", " 7x"};
  for (const char* r : references) {
    skpfile::RawFace face;
    face.layer_id = r;
    // The new key is worked out before the face is inserted, so the faces get ids 1 to 5 in the
    // order of the references. The check loop below relies on this with i + 1.
    raw.root.geometry.faces[static_cast<std::int64_t>(raw.root.geometry.faces.size()) + 1] = face;
    skpfile::RawInstance instance;
    instance.layer_id = r;
    raw.definitions[5].geometry.instances.push_back(instance);
  }
  std::vector<std::string> warnings;
  skpfile::ParseOptions options;
  options.log = [&](skpfile::LogLevel level, std::string_view text) {
    if (level == skpfile::LogLevel::warning) warnings.emplace_back(text);
  };
  // The raw parse is moved into the builder, so the checks from here on use the model alone.
  const skpfile::SkpModel m = skpfile::build_model(std::move(raw), options);
  const std::vector<std::string> expected = {"Walls", "99", "abc", "", "Walls"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(references[i]);
    EXPECT_EQ(m.root.faces.at(static_cast<std::int64_t>(i) + 1).layer, expected[i]);
    EXPECT_EQ(m.definitions.at(5).instances[i].layer, expected[i]);
  }
  // Once per reference text met: one face and one instance hold "abc".
  EXPECT_EQ(warnings, (std::vector<std::string>{"Failed to resolve layer id 'abc' to a name",
                                                "Failed to resolve layer id 'abc' to a name"}));
}

TEST(BuildModel, MaterialsAndTheirIds) {
  skpfile::RawParsed raw;
  const auto brick = RawColor("Brick", 300, -5, 255, 256);
  // The same object is entered by name here and by folder below. It must become one material in
  // the model, hence two materials and not three.
  raw.materials = {{"Brick", brick}, {"Glass", RawColor("Glass", 1, 2, 3, 4)}};
  raw.materials_by_folder = {{"BrickFolder", brick}};
  // An id may point to a material by its name, as 9 does, or by its folder, as 4 does. "Nothing"
  // matches neither, so id 5 gets no entry in the index.
  raw.material_names = {{9, "Brick"}, {4, "BrickFolder"}, {5, "Nothing"}, {6, "Glass"}};
  const skpfile::SkpModel m = skpfile::build_model(std::move(raw));
  ASSERT_EQ(m.materials.size(), 2u);
  // material_index gives a position in the materials vector, not an id, so a lookup by id takes
  // both steps.
  const skpfile::SkpMaterial& b = m.materials[m.material_index.at(4)];
  EXPECT_EQ(b.name, "Brick");
  EXPECT_EQ(b.id, 4);  // the smallest of 4 and 9
  EXPECT_EQ(m.material_index.at(9), m.material_index.at(4));
  EXPECT_FALSE(m.material_index.contains(5));
  // Clamped, not cut to their low bytes (300 would be 44, alpha 256 invisible).
  EXPECT_EQ((std::array<int, 4>{b.red, b.green, b.blue, b.alpha}),
            (std::array<int, 4>{255, 0, 255, 255}));
  const skpfile::SkpMaterial& g = m.materials[m.material_index.at(6)];
  EXPECT_EQ((std::array<int, 4>{g.red, g.green, g.blue, g.alpha}),
            (std::array<int, 4>{1, 2, 3, 4}));
}

TEST(BuildModel, EdgesLayersAndPages) {
  skpfile::RawParsed raw;
  auto& g = raw.root.geometry;
  g.edges[1] = {3, 4};
  g.edges[2] = {std::nullopt, 4};
  g.edges[3] = {5, 6};
  // 0x19 is 0x10 + 0x08 + 0x01 and sets soft, smooth and hidden together, while 0x08 alone sets
  // soft. Edge 3 has no flags entry and must come out with all three off.
  g.edge_flags = {{1, 0x19}, {2, 0x08}, {77, 0x19}};
  g.edge_curves = {{1, 40}};
  // The model's layers follow this order, but a name is taken once and needs a colour. "NoColour"
  // is left out even though it has a hidden state.
  raw.layer_order = {"A", "NoColour", "A"};
  raw.layer_colors = {{"A", {1, 2, 3}}};
  raw.layer_hidden = {{"NoColour", true}};
  raw.layer_names = {{5, "A"}};
  skpfile::RawPage page;
  page.name = "P";
  // Id 3 has no entry in layer_names and drops out of the page's list; id 5 becomes "A".
  page.hidden_layers = {3, 5};
  raw.pages.push_back(page);
  const skpfile::SkpModel m = skpfile::build_model(std::move(raw));
  const auto& e = m.root.edges;
  ASSERT_EQ(e.size(), 3u);  // no edge for the flags of 77
  EXPECT_TRUE(e.at(1).soft && e.at(1).smooth && e.at(1).hidden);
  EXPECT_EQ(e.at(1).curve, 40);
  EXPECT_TRUE(e.at(2).soft && !e.at(2).smooth && !e.at(2).hidden);
  // Edge 2 was stored without a start vertex. The edge is kept, with 0 in place of the missing id.
  EXPECT_EQ(e.at(2).start, 0);
  EXPECT_FALSE(e.at(3).soft || e.at(3).smooth || e.at(3).hidden);
  ASSERT_EQ(m.layers.size(), 2u);  // "A" twice, no colourless layer
  EXPECT_EQ(m.layers[0].name, "A");
  EXPECT_FALSE(m.layers[0].hidden);
  ASSERT_EQ(m.pages.size(), 1u);
  EXPECT_EQ(m.pages[0].hidden_layers, std::vector<std::string>{"A"});
}

std::optional<skpfile::SkpModel> ParseFile(const Bytes& file) {
  auto model = skpfile::parse(file);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the empty result lets the caller's ASSERT_TRUE end the test. The error is read only when
  // the check fails.
  EXPECT_TRUE(model) << model.error().what();
  if (!model) return std::nullopt;
  return std::move(*model);
}

TEST(ParsedModel, ScenarioFile) {
  const auto m = ParseFile(SkpFile(ScenarioEntries()));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->units, "Inches");
  const skpfile::SkpFace& face = m->root.faces.at(20);
  EXPECT_EQ(face.layer, "Walls");  // layer 7
  EXPECT_EQ(face.front_material, 4);
  EXPECT_TRUE(m->root.edges.at(15).soft && m->root.edges.at(15).smooth &&
              m->root.edges.at(15).hidden);  // flags 0x19
  ASSERT_EQ(m->materials.size(), 2u);
  const skpfile::SkpMaterial& brick = m->materials[m->material_index.at(4)];
  EXPECT_EQ(brick.name, "Brick");
  EXPECT_EQ(brick.id, 4);
  ASSERT_TRUE(brick.texture);
  EXPECT_TRUE(brick.texture->image_data);
  ASSERT_EQ(m->layers.size(), 2u);
  EXPECT_EQ(m->layers[0].name, "Walls");
  EXPECT_EQ(m->layers[0].red, 255);
  EXPECT_EQ(m->layers[1].name, "Layer0");
  // The page can name "Hidden" although the model lists just "Walls" and "Layer0": page entries
  // are resolved through the layer ids, not through the model's layer list.
  EXPECT_EQ(m->pages[0].hidden_layers, std::vector<std::string>{"Hidden"});
  ASSERT_EQ(m->styles.size(), 1u);
  EXPECT_EQ(m->definitions.at(100).name, "Chair");
}

TEST(ParsedModel, CallbacksChangeNothingButTheCalls) {
  const Bytes file = SkpFile(ScenarioEntries());
  skpfile::ParseOptions options;
  int calls = 0;
  options.log = [&](skpfile::LogLevel, std::string_view) { ++calls; };
  options.progress = [&](skpfile::ParseProgress) { ++calls; };
  const auto quiet = skpfile::parse(file);
  const auto heard = skpfile::parse(file, options);
  ASSERT_TRUE(quiet && heard);
  // Comparing the text dumps covers what DumpModel writes in one step. The call count below makes
  // sure the callbacks really ran, as the comparison would also hold if they were ignored.
  EXPECT_EQ(DumpModel(*heard), DumpModel(*quiet));
  EXPECT_GT(calls, 2);
}

TEST(ParsedModel, PythonWrittenScenarioGivesTheSameModel) {
  // The script is found through the environment, so the test fails with this message when the
  // variable is not set.
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "PLENORA_SOURCE_DIR names the source tree";
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("skp_scenario_" + std::to_string(::getpid()) + ".skp");
  const std::string command = std::string("python3 ") + source +
                              "/tests/skpfile/write_scenario_skp.py " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out, std::ios::binary);
  // The extra parentheses round the first argument are needed: without them the line would declare
  // a function instead of building the byte vector.
  const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(out);
  ASSERT_FALSE(written.empty());

  const auto fromPython = ParseFile(written);
  const auto fromCpp = ParseFile(SkpFile(ScenarioEntries()));
  ASSERT_TRUE(fromPython && fromCpp);
  const std::string dump = DumpModel(*fromCpp);
  EXPECT_EQ(DumpModel(*fromPython), dump);
  // The dump holds what both writers put in, not an empty model twice.
  for (const char* line : {"face 20 normal=[0, 0, 1] front=4 back=none hidden=false layer=Walls",
                           "material id 4 -> 0", "units Inches", "  item 2002 type=3 value=16711935",
                           "  texture brick.png 12.5 6 89504e4701020304",
                           "    dynamic lenx = 12.5"}) {
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  }
}

}  // namespace
