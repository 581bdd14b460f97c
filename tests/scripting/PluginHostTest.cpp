// The plugin host's Load and registration: what each folder becomes, in which order its faults
// are found, and that one folder's fault never stops the next one from loading.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/PluginHostTesting.h"

namespace scripting_testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotAnObject = "plugin.json is not a JSON object";
constexpr const char* kImportRefused = "': plugins import only modules in their own folder";

TEST_F(PluginHostTest, AnEmptyListRegistersNothing) {
  Load({});
  EXPECT_TRUE(Impl().plugins.empty());
  EXPECT_TRUE(Impl().notices.empty());
}

// Hostile and faulty folders loaded in one list: each ends with its own message, stopped, and
// the good folder after them still loads and runs.
TEST_F(PluginHostTest, EachFaultyFolderGetsItsMessageAndTheNextFolderLoads) {
  const fs::path outside =
      WriteFolder("outside", {{"x.js", "export const x = 1;\n"}, {"entry.js", Activating("outside")}});
  struct Row {
    const char* name;
    std::string manifest;
    Files files;
    std::string error;  ///< the first line of the record's error, or its start when `prefix`
    bool prefix = false;
  };
  const fs::path base = scratch_.path();
  std::vector<Row> rows = {
      {"broken", "{", {}, kNotAnObject},
      {"needs-network",
       Manifest("needs-network", R"(,"requires":["network"])"),
       {{"index.js", Activating("n")}},
       "This plugin needs network, which Plenora can't offer here."},
      {"no-entry",
       Manifest("no-entry"),
       {},
       "Could not read the entry module '" + (base / "no-entry/index.js").string() + "'"},
      {"no-activate",
       Manifest("no-activate"),
       {{"index.js", "export const x = 1;\n"}},
       "The plugin's entry module must export a function named activate"},
      {"throws",
       Manifest("throws"),
       {{"index.js", "export function activate() { throw new Error('refused'); }\n"}},
       "Error: refused"},
      {"loops",
       Manifest("loops"),
       {{"index.js", "export function activate() { for (;;) {} }\n"}},
       "Script stopped: it ran longer than its 0.2 s time limit"},
      {"exhausts",
       Manifest("exhausts"),
       {{"index.js", "export function activate() { const a = []; for (;;) a.push(new Array(100000).fill(1)); }\n"}},
       "InternalError: out of memory",
       true},
      {"recurses",
       Manifest("recurses"),
       {{"index.js", "function f() { return f() + 1; }\nexport function activate() { f(); }\n"}},
       "InternalError: stack overflow",
       true},
      {"climbs",
       Manifest("climbs"),
       {{"index.js", "import { x } from '../outside/x.js';\nexport function activate() {}\n"}},
       "ReferenceError: Could not read module '" + (outside / "x.js").string() + kImportRefused},
      {"linked-import",
       Manifest("linked-import"),
       {{"index.js", "import { x } from './lib.js';\nexport function activate() {}\n"}},
       "ReferenceError: Could not read module '" + (base / "linked-import/lib.js").string() + kImportRefused},
      {"linked-entry",
       Manifest("linked-entry"),
       {},
       "Could not read the entry module '" + (base / "linked-entry/index.js").string() + "'"},
      {"fifo-entry",
       Manifest("fifo-entry"),
       {},
       "Could not read the entry module '" + (base / "fifo-entry/index.js").string() + "'"},
      {"named\xFE",
       Manifest("named"),
       {},
       "Could not read the entry module '" + (base / "named\xEF\xBF\xBD/index.js").string() + "'"},
      {"\xFF", "not json", {}, kNotAnObject},
  };
  std::vector<scripting::PluginFolder> folders;
  for (const Row& row : rows) folders.push_back(Folder(row.name, row.manifest, row.files));
  fs::create_symlink(outside / "x.js", base / "linked-import/lib.js");
  fs::create_symlink(outside / "entry.js", base / "linked-entry/index.js");
  ASSERT_EQ(mkfifo((base / "fifo-entry/index.js").c_str(), 0600), 0);
  folders.push_back(Folder("good\xFD", Manifest("good"), {{"index.js", Activating("hello")}}));

  scripting::RunOptions options = Limited(200);
  options.memoryLimit = 32 * 1024 * 1024;
  Load(folders, options);

  ASSERT_EQ(Impl().plugins.size(), rows.size() + 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    const scripting::PluginStatus& status = Record(i).status;
    ASSERT_TRUE(status.error.has_value());
    if (rows[i].prefix) {
      EXPECT_TRUE(status.error->starts_with(rows[i].error)) << *status.error;
    } else {
      EXPECT_EQ(FirstLine(*status.error), rows[i].error);
    }
    EXPECT_FALSE(Runs(i));
    EXPECT_TRUE(status.commands.empty());
  }
  // A folder whose manifest failed is named by its folder, in UTF-8 even when its name is not.
  EXPECT_EQ(Record(0).status.manifest.id, "broken");
  EXPECT_EQ(Record(0).status.manifest.name, "broken");
  EXPECT_EQ(Record(rows.size() - 1).status.manifest.id, "\xEF\xBF\xBD");
  EXPECT_EQ(Record(rows.size() - 1).status.manifest.name, "\xEF\xBF\xBD");
  // Starts that failed counted; registration failures never started.
  EXPECT_EQ(Record(0).status.generation, 0u);
  EXPECT_EQ(Record(4).status.generation, 1u);

  const std::uint64_t good = rows.size();
  EXPECT_FALSE(Record(good).status.error) << *Record(good).status.error;
  EXPECT_TRUE(Runs(good));
  EXPECT_EQ(Record(good).status.generation, 1u);
  EXPECT_EQ(CommandIds(good), std::vector<std::string>{"hello"});

  // The record named with U+FFFD is turned off by that name, which is UTF-8.
  EXPECT_TRUE(host_.SetEnabled(taskHost_, "\xEF\xBF\xBD", false, {}));
  EXPECT_EQ(Impl().disabled, std::set<std::string>{"\xEF\xBF\xBD"});
}

// The first registered keeps an id; a later folder with it fails, also behind a folder whose
// manifest failed or a record that failed later checks. Compatibility is tested before the
// duplicate, the duplicate before the entry module.
TEST_F(PluginHostTest, TheFirstRegisteredKeepsAnId) {
  Load({Folder("dup", "{"), Folder("second", Manifest("dup"), {{"index.js", Activating("c")}}),
        Folder("first-ok", Manifest("same"), {{"index.js", Activating("c")}}),
        Folder("again", Manifest("same"), {{"index.js", Activating("c")}}),
        Folder("incompatible", Manifest("same", R"(,"requires":["network"])"), {{"index.js", Activating("c")}}),
        Folder("no-entry", Manifest("same")), Folder("failed-first", Manifest("late", R"(,"requires":["network"])")),
        Folder("later", Manifest("late"), {{"index.js", Activating("c")}})});
  ASSERT_EQ(Impl().plugins.size(), 8u);
  const std::vector<std::optional<std::string>> errors = {
      kNotAnObject,
      "Another plugin already uses the id 'dup'",
      std::nullopt,
      "Another plugin already uses the id 'same'",
      "This plugin needs network, which Plenora can't offer here.",
      "Another plugin already uses the id 'same'",
      "This plugin needs network, which Plenora can't offer here.",
      "Another plugin already uses the id 'late'",
  };
  for (std::size_t i = 0; i < errors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Record(i).status.error, errors[i]);
    EXPECT_EQ(Runs(i), !errors[i].has_value());
  }
  EXPECT_EQ(Record(2).status.folder, scratch_.path() / "first-ok");
}

// A plugin the user turned off is registered but not started; a broken folder is looked up by
// its folder name.
TEST_F(PluginHostTest, APluginTurnedOffRegistersWithoutStarting) {
  Impl().disabled = {"off", "broken"};
  Load({Folder("off", Manifest("off"), {{"index.js", Activating("c")}}), Folder("broken", "[]"),
        Folder("on", Manifest("on"), {{"index.js", Activating("c")}})});
  EXPECT_FALSE(Record(0).status.enabled);
  EXPECT_TRUE(Record(0).registered);
  EXPECT_FALSE(Record(0).status.error);
  EXPECT_FALSE(Runs(0));
  EXPECT_EQ(Record(0).status.generation, 0u);
  EXPECT_EQ(Record(0).entrySource, Activating("c"));
  EXPECT_FALSE(Record(1).status.enabled);
  EXPECT_EQ(Record(1).status.error, kNotAnObject);
  EXPECT_TRUE(Record(2).status.enabled);
  EXPECT_TRUE(Runs(2));
}

// Built-in plugins run from their files: an entry written with backslashes is found under its
// "/" form, an entry missing from the files fails without a disk read, and imports of files
// that are only on disk are refused.
TEST_F(PluginHostTest, BuiltInPluginsRunFromTheirFiles) {
  const fs::path folder =
      WriteFolder("builtin-missing", {{"index.js", Activating("from-disk")}, {"disk.js", "export const x = 1;\n"}});
  const std::string entry =
      "import { id } from './id.js';\nexport function activate(context) {\n"
      "  context.registerCommand({ id, title: 'T', run() {} });\n}\n";
  Load({{scratch_.path() / "builtin", Manifest("backslash", R"(,"entry":"lib\\main.js")"),
         Files{{"lib/main.js", entry}, {"lib/id.js", "export const id = 'from-files';\n"}}},
        {folder, Manifest("missing"), Files{{"other.js", Activating("c")}}},
        {folder, Manifest("imports-disk"),
         Files{{"index.js", "import { x } from './disk.js';\nexport function activate() {}\n"}}}});

  EXPECT_FALSE(Record(0).status.error) << *Record(0).status.error;
  EXPECT_TRUE(Record(0).status.builtIn);
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"from-files"});
  EXPECT_EQ(Record(1).status.error, "Could not read the entry module '" + (folder / "index.js").string() + "'");
  EXPECT_EQ(FirstLine(Record(2).status.error.value_or("")),
            "ReferenceError: Could not read module '" + (folder / "disk.js").string() + kImportRefused);
}

// A re-registration refreshes the folder but keeps id, generation and the running instance; a
// manifest bringing another id is refused until the next start of the application.
TEST_F(PluginHostTest, ReRegistrationKeepsTheIdAndTheRun) {
  Load({Folder("plugin", Manifest("first"), {{"index.js", Activating("c")}})});
  ASSERT_TRUE(Runs(0));
  const scripting::Engine* engine = Record(0).instance.engine.get();

  scripting::PluginFolder renamed = Folder("plugin", Manifest("renamed"));
  EXPECT_FALSE(scripting::PluginHostTesting::AddPlugin(host_, 0, renamed));
  EXPECT_EQ(Record(0).status.error, "The plugin's id changed to 'renamed'; restart Plenora to load it");
  EXPECT_EQ(Record(0).status.manifest.id, "first");
  EXPECT_EQ(Record(0).status.manifest.name, "Plugin first");

  scripting::PluginFolder broken = Folder("plugin", "{");
  EXPECT_FALSE(scripting::PluginHostTesting::AddPlugin(host_, 0, broken));
  EXPECT_EQ(Record(0).status.error, kNotAnObject);
  EXPECT_EQ(Record(0).status.manifest.id, "first");

  scripting::PluginFolder same = Folder("plugin", Manifest("first", R"(,"description":"new")"));
  EXPECT_TRUE(scripting::PluginHostTesting::AddPlugin(host_, 0, same));
  EXPECT_FALSE(Record(0).status.error);
  EXPECT_EQ(Record(0).status.manifest.description, "new");
  EXPECT_EQ(Record(0).status.generation, 1u);
  EXPECT_EQ(Record(0).instance.engine.get(), engine);
}

// Granted permissions: a built-in plugin gets all it declares; another the declared ones its
// grant also holds, hosts in declared order; none without a grant.
TEST_F(PluginHostTest, PermissionsAreTheDeclaredOnesThatAreGranted) {
  const std::string declares =
      R"(,"permissions":{"files.dialog":true,"files.pluginData":true,"network":["a.example","b.example","c.example"]})";
  scripting::PluginPermissions grant;
  grant.filesDialog = true;
  grant.network = {"c.example", "a.example", "z.example"};
  Impl().granted["granted"] = grant;
  Impl().granted["builtin"] = {};
  Load({{scratch_.path() / "builtin", Manifest("builtin", declares), Files{{"index.js", Activating("c")}}},
        Folder("granted", Manifest("granted", declares), {{"index.js", Activating("c")}}),
        Folder("ungranted", Manifest("ungranted", declares), {{"index.js", Activating("c")}})});
  const scripting::PluginPermissions all{true, true, {"a.example", "b.example", "c.example"}};
  const scripting::PluginPermissions part{true, false, {"a.example", "c.example"}};
  EXPECT_EQ(Record(0).status.permissions, all);
  EXPECT_EQ(Record(1).status.permissions, part);
  EXPECT_EQ(Record(2).status.permissions, scripting::PluginPermissions{});
}

// The entry text read at registration is what later starts run; the modules it imports are
// read from the disk anew.
TEST_F(PluginHostTest, LaterStartsRunTheRegisteredEntryAndFreshImports) {
  const auto entry = [](const std::string& tag) {
    return "import { name } from './name.js';\nexport function activate(context) {\n"
           "  context.registerCommand({ id: '" +
           tag + "-' + name, title: 'T', run() {} });\n}\n";
  };
  Load({Folder("plugin", Manifest("plugin"),
               {{"index.js", entry("entry1")}, {"name.js", "export const name = 'lib1';\n"}})});
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"entry1-lib1"});
  Write(scratch_.path() / "plugin/index.js", entry("entry2"));
  Write(scratch_.path() / "plugin/name.js", "export const name = 'lib2';\n");
  EXPECT_FALSE(Start(0));
  EXPECT_EQ(CommandIds(0), std::vector<std::string>{"entry1-lib2"});
  EXPECT_EQ(Record(0).status.generation, 2u);
}

// The snapshot counts regular files, links to files among them, but does not enter linked
// folders.
TEST_F(PluginHostTest, FolderSnapshotsCountRegularFilesWithoutEnteringLinkedFolders) {
  const fs::path elsewhere = WriteFolder("elsewhere", {{"big.txt", std::string(1000, 'x')}});
  const fs::path folder = WriteFolder("snap", {{"a.txt", "12345"}, {"sub/b.txt", "1234567"}});
  fs::create_symlink(elsewhere, folder / "linked");
  fs::create_symlink(folder / "a.txt", folder / "also-a.txt");
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  const scripting::FolderSnapshot snapshot = scripting::TakeFolderSnapshot(folder);
  EXPECT_EQ(snapshot.fileCount, 3u);
  EXPECT_EQ(snapshot.totalBytes, 17u);
  EXPECT_GT(snapshot.newestModification, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(scripting::TakeFolderSnapshot(scratch_.path() / "absent"), scripting::FolderSnapshot{});

  Load({{folder, Manifest("builtin"), Files{{"index.js", Activating("c")}}}, Folder("disk", Manifest("disk"))});
  EXPECT_EQ(Record(0).snapshot, scripting::FolderSnapshot{});
  EXPECT_EQ(Record(1).snapshot.fileCount, 1u);
}

}  // namespace
}  // namespace scripting_testing
