// Our files against the schema compiler: it decodes what we write with our schema, and what
// it encodes from JSON we read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "document/ExternalTool.h"
#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"
#include "document/project/support/ProjectModels.h"

namespace {

using testing_support::RunCommand;
using testing_support::ShellQuote;

// Holds the project format against flatc in both directions. The first test writes a rich model
// with our writer, lets flatc decode it to JSON and compares chosen fields. The second lets flatc
// encode the JSON fixture and opens the result with our reader, which also shows what the model
// holds for fields the file lacks. Each checks flatc's exit code before it reads the output, so a
// tool failure is reported as such.
TEST(ProjectFlatc, DecodesOurFileWithOurSchema) {
  testing_support::TempDir dir;
  const auto bytes = document::WriteProject(projecttest::RichModel(), projecttest::SavedCamera());
  ASSERT_TRUE(bytes);
  testing_support::WriteBytes(dir.Path() / "rich.plen", *bytes);
  // `--size-prefixed` matches the length at the start of our files, and `--strict-json` quotes the
  // field names so the JSON parser accepts them. Without `--defaults-json`, fields that hold their
  // default would be missing. The `--` separates the schema from the binary input.
  const auto result = RunCommand(std::string(PLENORA_FLATC) +
                                 " --json --strict-json --defaults-json --size-prefixed --raw-binary -o " +
                                 ShellQuote(dir.Path().string()) + " " + PLENORA_PROJECT_SCHEMA +
                                 " -- " + ShellQuote((dir.Path() / "rich.plen").string()));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // flatc names its output after the input, so `rich.plen` gives `rich.json`.
  const auto text = testing_support::ReadBytes(dir.Path() / "rich.json");
  const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end());

  EXPECT_EQ(json["version"], 1);
  EXPECT_EQ(json["length_unit"], 2);
  EXPECT_EQ(json["decimals"], 2);
  EXPECT_EQ(json["unit_suffix"], false);
  EXPECT_EQ(json["materials"][0]["name"], "Brick");
  EXPECT_EQ(json["materials"][0]["texture_width"], 0.75);
  // A byte vector decodes to a JSON array of numbers, so the size is the image's byte count.
  EXPECT_EQ(json["materials"][0]["texture_image"].size(), 10u);
  EXPECT_EQ(json["materials"][1]["texture_width"], 1.0);  // a default, shown by --defaults-json
  EXPECT_EQ(json["layers"][1]["hidden"], true);
  EXPECT_EQ(json["definitions"][0]["name"], "Window");
  EXPECT_EQ(json["definitions"][0]["facing_camera"], true);
  EXPECT_EQ(json["definitions"][0]["context"]["curves"][0]["is_arc"], true);
  const auto& root = json["root_context"];
  EXPECT_EQ(root["texts"][0]["content"], "Entrance");
  EXPECT_EQ(root["texts"][1]["screen_position"]["y"], 0.9);
  EXPECT_EQ(root["containers"][1]["is_group"], true);
  // The transformation is one flat list: index 9 is the first value after the nine of the linear
  // part.
  EXPECT_EQ(root["containers"][0]["transformation"][9], 1.0);
  EXPECT_EQ(root["faces"][0]["texture_placement"][6], 1.0);
  EXPECT_EQ(json["camera"]["field_of_view"], 30.0);
  EXPECT_EQ(json["scenes"][0]["hidden_layers"][0], 1);
  EXPECT_EQ(json["scenes"][1]["settings"]["active_section_planes"], nlohmann::json::array({0, 1}));
  EXPECT_EQ(json["scenes"][1]["settings"]["section_flag_2"], false);
  EXPECT_EQ(json["scene_transition"]["kind"], 1);
  EXPECT_EQ(json["scene_transition"]["glide_time"], 2.5);
  EXPECT_EQ(json["plugin_data"][0]["key"], "a.plugin");
}

TEST(ProjectFlatc, FileEncodedFromJsonOpens) {
  testing_support::TempDir dir;
  const std::string fixture =
      std::string(std::getenv("PLENORA_SOURCE_DIR")) + "/tests/document/project/data/minimal.json";
  const auto result = RunCommand(std::string(PLENORA_FLATC) + " -b --size-prefixed -o " +
                                 ShellQuote(dir.Path().string()) + " " + PLENORA_PROJECT_SCHEMA +
                                 " " + ShellQuote(fixture));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const auto bytes = testing_support::ReadBytes(dir.Path() / "minimal.plen");
  const auto read = document::ReadProject(bytes);
  ASSERT_TRUE(read) << read.error();

  const model::Model& m = read->model;
  EXPECT_EQ(m.UnitSettings(), (model::UnitSettings{0, 3, true}));  // absent: inches
  EXPECT_EQ(m.SceneTransition(), (model::SceneTransition{0, 1.0, 1.0}));
  ASSERT_EQ(m.Layers().size(), 1u);
  // The file stores a `hidden` flag while the model answers whether the layer is visible, so the
  // sense is reversed on reading.
  EXPECT_FALSE(m.Layers()[0].IsVisible());
  const auto faces = m.RootContext().Faces();
  ASSERT_EQ(faces.size(), 1u);
  // Checked first because the next line dereferences the material.
  ASSERT_TRUE(faces[0].Material());
  EXPECT_EQ(faces[0].Material()->Id(), m.Materials()[0].Id());  // from back_material
  // Ids are given out while reading, so the edge's layer is compared with the layer the model
  // holds, not with a number from the file.
  EXPECT_EQ(m.RootContext().Edges()[1].Layer()->Id(), m.Layers()[0].Id());
  const auto texts = m.RootContext().Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Style(), (model::TextStyle{"", 14.0, {0.12f, 0.12f, 0.12f, 1.0f}}));
  ASSERT_EQ(m.Scenes().size(), 1u);
  // The layer itself is hidden, yet the scene lists none: the two are kept apart.
  EXPECT_EQ(m.Scenes()[0].hidden_layers, std::vector<model::EntityId>{});
  EXPECT_FALSE(m.Scenes()[0].sections);
  // A file without a camera gives none, not a default one.
  EXPECT_FALSE(read->camera);
}

}  // namespace
