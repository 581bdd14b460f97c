// Field-level damage, made by editing a JSON fixture and encoding it with the schema
// compiler: each edit that breaks a value rule gives its sentence, and its sound neighbour
// opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "document/ExternalTool.h"
#include "document/ProjectReader.h"

namespace {

using nlohmann::json;

// Checks the project reader one field at a time: parsed JSON is edited, turned into a binary file
// by flatc and handed to `document::ReadProject`. Both tests walk a table of rows and parse the
// fixture anew for each row, so an edit never carries over to the next. The first test compares
// the reader's error, or expects the file to open; the second expects the file to open and
// compares the notices and the plugin data that is left.
json Fixture() {
  std::ifstream in(std::string(std::getenv("PLENORA_SOURCE_DIR")) +
                   "/tests/document/project/data/minimal.json");
  return json::parse(in);
}

/// JSON has no NaN: this value is written as flatc's `nan`.
constexpr double kNaN = 123456789.0;

json Vec(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }

/// A definition holding one triangle, placed in the root with `transformation`.
void PlaceDefinition(json& p, const json& transformation) {
  // This is a copy, taken before the root gets its container below, so the definition does not
  // hold that container too. Edits made to the root after this call do not reach the definition
  // either.
  json context = p["root_context"];
  context.erase("texts");
  context["edges"][1].erase("layer");
  // `json::array` keeps the one-element list an array. The braces inside it are pairs that start
  // with a string, so they become an object.
  p["definitions"] = json::array({{{"name", "d"}, {"context", context}}});
  p["root_context"]["containers"] = json::array({{{"name", "c"}, {"transformation", transformation}}});
}

json Plane(bool active) {
  return {{"point", Vec(0, 0, 0)}, {"normal", Vec(0, 0, 1)}, {"active", active}};
}

// Goes through files because flatc is a separate program: the JSON is written to a temporary
// directory, encoded there and read back as bytes.
std::vector<std::uint8_t> Encode(const json& project) {
  testing_support::TempDir dir;
  const auto input = dir.Path() / "edited.json";
  std::string text = project.dump();
  // `dump` would write a real NaN as null, so `kNaN` travels as an ordinary number and is swapped
  // in the text. Its printed form has 11 characters: `"x":123456789.0` becomes `"x":nan`. The
  // replacement does not contain the searched text, so the loop ends.
  for (std::size_t at; (at = text.find("123456789.0")) != std::string::npos;) {
    text.replace(at, 11, "nan");
  }
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before flatc opens it.
  std::ofstream(input) << text;
  const auto result = testing_support::RunCommand(
      std::string(PLENORA_FLATC) + " -b --size-prefixed -o " +
      testing_support::ShellQuote(dir.Path().string()) + " " + PLENORA_PROJECT_SCHEMA + " " +
      testing_support::ShellQuote(input.string()));
  // A failed encoding must not pass for a file the reader refused, so it throws and the test fails
  // with flatc's own output.
  if (result.exitCode != 0) throw std::runtime_error(result.output);
  return testing_support::ReadBytes(dir.Path() / "edited.plen");
}

// One row of the table. `edit` changes the parsed fixture in place, and `message` must equal the
// reader's whole error, not just occur in it.
struct Case {
  const char* name;
  std::function<void(json&)> edit;
  const char* message;  // null: the file opens
};

// Twelve values: nine for the linear part, then three zeros. The determinant rows below change
// only the first value, so the determinant equals that value.
const json kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Limits are tried from both sides where a sound neighbour exists: 6 decimals open and 7 do not,
// and a determinant of 2e-15 opens while exactly 1e-15 still counts as singular.
const Case kCases[] = {
    {"fixture", [](json&) {}, nullptr},
    {"decimals 7", [](json& p) { p["decimals"] = 7; }, "Project contains invalid unit settings"},
    {"decimals 6", [](json& p) { p["decimals"] = 6; }, nullptr},
    {"length unit 6", [](json& p) { p["length_unit"] = 6; }, "Project contains invalid unit settings"},
    {"colour above 1", [](json& p) { p["materials"][0]["color"]["g"] = 1.0000001; },
     "Project contains invalid material color"},
    {"colour -0.0", [](json& p) { p["materials"][0]["color"]["g"] = -0.0; }, nullptr},
    {"layer colour negative", [](json& p) { p["layers"][0]["color"]["r"] = -0.5; },
     "Project contains invalid layer color"},
    {"empty texture", [](json& p) { p["materials"][0]["texture_image"] = json::array(); },
     "Project contains invalid material texture"},
    {"texture width 0",
     [](json& p) {
       // The next row opens with the same three bytes and no sizes given, so the refusal here
       // comes from the zero width and not from the image data.
       p["materials"][0]["texture_image"] = {1, 2, 3};
       p["materials"][0]["texture_width"] = 0.0;
     },
     "Project contains invalid material texture"},
    {"texture with default sizes", [](json& p) { p["materials"][0]["texture_image"] = {1, 2, 3}; },
     nullptr},
    {"sizes without a texture", [](json& p) { p["materials"][0]["texture_width"] = -1.0; }, nullptr},
    {"placement of 8 values",
     [](json& p) { p["root_context"]["faces"][0]["texture_placement"] = {1, 0, 0, 0, 1, 0, 0, 0}; },
     "Project contains invalid texture coordinates"},
    {"layer without a layers vector", [](json& p) { p.erase("layers"); p["scenes"][0].erase("has_layers"); },
     "Project contains an invalid edge reference"},
    {"face layer out of range", [](json& p) { p["root_context"]["faces"][0]["layer"] = 1; },
     "Project contains invalid face data"},
    {"text size 3.9", [](json& p) { p["root_context"]["texts"][0]["size"] = 3.9; },
     "Project contains invalid text"},
    {"text size 400", [](json& p) { p["root_context"]["texts"][0]["size"] = 400.0; }, nullptr},
    {"text alpha 0.99",
     [](json& p) {
       // Black with an alpha just under 1: a value between 0 and 1 is still refused for a text.
       p["root_context"]["texts"][0]["color"] = {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0.99}};
     },
     "Project contains invalid text"},
    {"empty text", [](json& p) { p["root_context"]["texts"][0]["content"] = ""; },
     "Project contains invalid text"},
    {"two active planes in one context",
     [](json& p) { p["root_context"]["section_planes"] = {Plane(true), Plane(true)}; },
     "Project contains an invalid section plane"},
    {"plane normal not unit",
     [](json& p) {
       p["root_context"]["section_planes"] = {Plane(false)};
       // The direction stays the same and only the length grows to 1.1. The plane is inactive, so
       // the normal is checked whether or not the plane cuts.
       p["root_context"]["section_planes"][0]["normal"] = Vec(0, 0, 1.1);
     },
     "Project contains an invalid section plane"},
    {"one active plane in each of two contexts",
     [](json& p) {
       // Has to come first: it replaces `definitions`, so a plane put into the definition earlier
       // would be lost.
       PlaceDefinition(p, kIdentity);
       p["definitions"][0]["context"]["section_planes"] = {Plane(true)};
       p["root_context"]["section_planes"] = {Plane(true)};
       // Scenes number section planes across all contexts. The definition and the root hold one
       // plane each, which makes both 0 and 1 valid.
       p["scenes"][0]["settings"] = {{"active_section_planes", {0, 1}}};
     },
     nullptr},
    {"scene lists a section plane past the last",
     [](json& p) {
       p["root_context"]["section_planes"] = {Plane(true)};
       // With a single plane only index 0 exists, so 1 is the first index past the end.
       p["scenes"][0]["settings"] = {{"active_section_planes", {1}}};
     },
     "Project contains an invalid scene"},
    {"hidden layer at the count, layers not saved",
     [](json& p) {
       p["scenes"][0]["has_layers"] = false;
       // The fixture has one layer, so 1 equals the count. The list is checked even though the
       // scene says it saves no layers.
       p["scenes"][0]["hidden_layers"] = {1};
     },
     "Project contains an invalid scene"},
    {"container transform of 11 values",
     [](json& p) { PlaceDefinition(p, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}); },
     "Project contains an invalid container reference or transform"},
    {"determinant exactly 1e-15",
     [](json& p) { PlaceDefinition(p, {1e-15, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}); },
     "Project contains a singular container transform"},
    {"determinant 2e-15",
     [](json& p) { PlaceDefinition(p, {2e-15, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}); }, nullptr},
    {"invalid camera",
     [](json& p) {
       // Eye and target are the same point, which leaves the camera no direction to look in.
       p["camera"] = {{"eye", Vec(0, 0, 0)}, {"target", Vec(0, 0, 0)}, {"up", Vec(0, 0, 1)}};
     },
     "Project contains an invalid camera"},
    {"guide direction NaN",
     [](json& p) {
       p["root_context"]["guides"] = {{{"position", Vec(0, 0, 0)}, {"direction", Vec(kNaN, 0, 0)}}};
     },
     "Project contains invalid guide geometry"},
    {"a dimension",
     [](json& p) {
       p["root_context"]["dimensions"] = {
           {{"start", Vec(0, 0, 0)}, {"end", Vec(1, 0, 0)}, {"offset", Vec(0, 1, 0)}, {"text", "ok"}}};
     },
     nullptr},
};

TEST(ProjectFieldDamage, EachEditGivesItsSentence) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json project = Fixture();
    c.edit(project);
    const auto read = document::ReadProject(Encode(project));
    if (c.message == nullptr) {
      // The streamed part is evaluated only when the check fails, so `error()` is not called on a
      // result that holds a value.
      EXPECT_TRUE(read) << read.error();
    } else {
      // ASSERT and not EXPECT, because `error()` may be read only when there is no value. A
      // failure here ends the whole test, later rows included.
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), c.message);
    }
  }
}

// No writer stores plugin data without a plugin id. A forged entry on an edge, face or
// container is left out, the element's other entries stay, and the load says so.
TEST(ProjectFieldDamage, UnnamedElementPluginDataIsLeftOutAndNoted) {
  const json unnamed = {{"key", ""}, {"value", "forged"}};
  const json named = {{"key", "a.plugin"}, {"value", "kept"}};
  const struct {
    const char* name;
    std::function<void(json&)> edit;
    const char* notice;  // null: none
  } rows[] = {
      {"named entries only",
       [&](json& p) { p["root_context"]["edges"][0]["plugin_data"] = {named}; }, nullptr},
      {"edge",
       [&](json& p) { p["root_context"]["edges"][0]["plugin_data"] = {unnamed, named}; },
       "Left out 1 plugin data entry of an edge, face or container that names no plugin"},
      {"face and container",
       [&](json& p) {
         // Placed before the entries are added, since it copies the root context. Called after the
         // face edit, it would copy the unnamed entry into the definition and raise the count from
         // 3 to 4.
         PlaceDefinition(p, kIdentity);
         p["root_context"]["faces"][0]["plugin_data"] = {named, unnamed};
         p["root_context"]["containers"][0]["plugin_data"] = {unnamed};
         // Shows that contexts of definitions are counted along with the root: one entry each from
         // the face, the container and this edge make 3.
         p["definitions"][0]["context"]["edges"][2]["plugin_data"] = {unnamed};
       },
       "Left out 3 plugin data entries of edges, faces or containers that name no plugin"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    json project = Fixture();
    row.edit(project);
    const auto read = document::ReadProject(Encode(project));
    ASSERT_TRUE(read) << read.error();
    if (row.notice == nullptr) {
      EXPECT_TRUE(read->notices.empty());
    } else {
      EXPECT_EQ(read->notices, std::vector<std::string>{row.notice});
    }
    // The named entry survives beside the unnamed one, and nothing is stored under "".
    std::map<std::string, std::string> stored;
    const model::Entities root = read->model.RootContext();
    // `merge` adds only keys not yet present, so one map can gather every element. An entry kept
    // under an empty key would appear as a second key and break the comparison.
    for (const model::Edge& edge : root.Edges()) stored.merge(edge.AllPluginData());
    for (const model::Face& face : root.Faces()) stored.merge(face.AllPluginData());
    EXPECT_EQ(stored, (std::map<std::string, std::string>{{"a.plugin", "kept"}}));
  }
}

}  // namespace
