// The plugins built into the program: their manifests as the program carries them, the
// commands and file formats each registers when the host starts it, and their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BuiltInRun.h"
#include "scripting/PluginManifest.h"

namespace {

using scripting_testing::BuiltInRunTest;

// What one built-in plugin is expected to carry. The first test compares the manifest fields, the
// second the registrations. The latter runs only for the ids in kChecked, so the empty lists of
// the other rows are placeholders that no test compares.
struct Row {
  std::string id;
  std::string name;
  std::string version;
  // Empty means the manifest's description is not compared.
  std::string description;
  // Command ids in registration order; the comparison is between whole vectors, so a reordering
  // fails too.
  std::vector<std::string> commands;
  // Format ids, each also expected to be the format's single file extension.
  std::vector<std::string> exporters;
};

/// Every built-in plugin in registration order.
const std::vector<Row>& Table() {
  // One static vector serves every call, so the iterators that callers get from find and compare
  // with end() belong to the same container, and references to rows stay valid.
  static const std::vector<Row> rows = {
      {"cleanup", "Clean Up", "1.0.0",
       "Purges unused components and materials, merges coplanar faces and identical materials, repairs split "
       "edges, erases stray edges and hidden geometry, and smooths edges.",
       {"clean", "clean-again", "purge", "merge-faces", "merge-materials", "repair-edges", "stray-edges",
        "erase-hidden"},
       {}},
      {"face-area", "Face Area", "1.0.0", "Totals the area of the selected faces in the model's units.",
       {"total-area"}, {}},
      {"levels", "Levels", "1.0.0", "", {}, {}},
      {"modify-solids", "Modify Solids", "1.0.0",
       "Unites, subtracts, trims and intersects solids in place, keeping their names, paint and placement.",
       {"mark-modifiers", "keep-modifiers", "union", "subtract", "trim", "intersect"}, {}},
      {"obj", "OBJ", "1.1.0", "Exports Wavefront OBJ models, with each group and component as an object.",
       {"options"}, {"obj"}},
      {"rail-sweep", "Rail Sweep", "1.0.0", "", {}, {}},
      {"select-similar", "Select Similar", "1.0.0",
       "Grows or filters the selection by plane, direction, material or type.",
       {"coplanar-faces", "parallel-faces", "same-direction-faces", "same-material-faces", "connected-planar-faces",
        "keep-faces", "keep-edges", "keep-containers"},
       {}},
      {"shapes", "Shapes", "1.0.0", "", {}, {}},
      {"solid-repair", "Solid Repair", "1.0.0", "", {}, {}},
      {"stl", "STL", "1.1.0", "Exports STL models, binary or ASCII, for 3D printing and other tools.", {"options"},
       {"stl"}},
      {"curve-bend", "Curve Bend", "1.0.0", "", {}, {}},
  };
  return rows;
}

/// The rows this file checks the registrations of.
const std::vector<std::string> kChecked = {"cleanup", "face-area", "modify-solids", "obj", "select-similar", "stl"};

TEST(BuiltInPluginTableTest, ManifestsAndOrderAreTheProgramsOwn) {
  const std::vector<scripting::PluginFolder> folders = scripting::BuiltInPluginFolders();
  std::vector<std::string> ids;
  for (const scripting::PluginFolder& folder : folders) {
    const std::string id = folder.folder.filename().string();
    ids.push_back(id);
    SCOPED_TRACE(id);
    EXPECT_EQ(folder.folder.parent_path(), "plenora-plugins");
    // Fatal, because the lines below dereference builtInFiles.
    ASSERT_TRUE(folder.builtInFiles);
    // Exactly the entry module and the manifest.
    EXPECT_EQ(folder.builtInFiles->size(), 2u);
    EXPECT_TRUE(folder.builtInFiles->contains("index.js"));
    EXPECT_EQ(folder.builtInFiles->at("plugin.json"), folder.manifestText);

    const auto row = std::ranges::find(Table(), id, &Row::id);
    // Also fatal: row is dereferenced below, and a plugin without a row has nothing to be compared
    // with.
    ASSERT_NE(row, Table().end()) << "not a built-in plugin";
    const nlohmann::json manifest = nlohmann::json::parse(folder.manifestText);
    EXPECT_EQ(manifest.at("id"), id);
    EXPECT_EQ(manifest.at("name"), row->name);
    EXPECT_EQ(manifest.at("version"), row->version);
    EXPECT_EQ(manifest.at("apiVersion"), 1);
    EXPECT_EQ(manifest.at("license"), "MIT");
    EXPECT_FALSE(manifest.at("author").get<std::string>().empty());
    // The keys themselves must be absent; an empty list would fail as well.
    EXPECT_FALSE(manifest.contains("permissions"));
    EXPECT_FALSE(manifest.contains("requires"));
    if (!row->description.empty()) EXPECT_EQ(manifest.at("description"), row->description);
  }
  // Table order, whatever subset the program holds, and every plugin this file checks.
  std::vector<std::string> expected;
  // Walking the table rather than ids gives the expected order. If the program held obj before
  // cleanup, ids would be {obj, cleanup} but expected {cleanup, obj}. A plugin listed twice fails
  // too, since each row is added at most once.
  for (const Row& row : Table()) {
    if (std::ranges::find(ids, row.id) != ids.end()) expected.push_back(row.id);
  }
  EXPECT_EQ(ids, expected);
  // The order check skips rows the program lacks, so a missing plugin would pass it; this catches
  // those that the registration test depends on.
  for (const std::string& id : kChecked) EXPECT_NE(std::ranges::find(ids, id), ids.end()) << id;
}

// Adds nothing to the fixture but a suite name of its own; the inherited SetUp still has every
// commit validated.
class BuiltInRegistrationTest : public BuiltInRunTest {};

TEST_F(BuiltInRegistrationTest, EachPluginStartsAndRegistersItsCommandsAndExporters) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  Open(builder, kChecked);
  for (const std::string& id : kChecked) {
    SCOPED_TRACE(id);
    const scripting::PluginRecord& record = Record(id);
    EXPECT_TRUE(record.status.builtIn);
    EXPECT_EQ(record.status.generation, 1u);
    // Dereferenced without a check against end(), so every id in kChecked must have a row in
    // Table().
    const Row& row = *std::ranges::find(Table(), id, &Row::id);
    std::vector<std::string> commands;
    for (const scripting::PluginCommand& command : record.status.commands) commands.push_back(command.id);
    EXPECT_EQ(commands, row.commands);
    std::vector<std::string> exporters;
    for (const scripting::PluginFileFormat& format : record.status.fileFormats) {
      EXPECT_TRUE(format.exporter);
      // For example, the format obj must list exactly {"obj"}, with no further extensions.
      EXPECT_EQ(format.extensions, std::vector<std::string>{format.id});
      exporters.push_back(format.id);
    }
    EXPECT_EQ(exporters, row.exporters);
  }
  // Display names are not part of Row, so they are checked here; at(0) throws and fails the test
  // if no format was registered.
  EXPECT_EQ(Record("obj").status.fileFormats.at(0).name, "OBJ Model");
  EXPECT_EQ(Record("stl").status.fileFormats.at(0).name, "STL Model");
}

}  // namespace
