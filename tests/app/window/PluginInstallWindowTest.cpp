// Installing a plugin as a user does, through the application's own plugin coordinator:
// Extensions > Manage Extensions..., "Install plugin...", the zip's path typed into the file
// browser, the confirmation, and nothing written before the answer; then the plugin's command
// in the Extensions menu; a package changed on disk after the confirmation opened, other files
// and a newer version, each confirmation read line by line. The manager's switches, and plugin
// importers chosen from File > Import or taking a dropped file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/support/PluginWindowFixture.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"

namespace {

namespace fs = std::filesystem;

/// The confirmation's warning for version 1.0 installed before with other files.
constexpr const char* kChangedFiles =
    "You installed version 1.0 before, with other files. Continue only if you expected it to change.";

/// The plugin "acme.stamp" as a zip: it asks for file dialogs and two network hosts, and its
/// command "Add stamp face" adds one face at z = 2.
constexpr const char* kStampZip =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
    "    z.writestr('stamp/plugin.json', '{\"id\":\"acme.stamp\",\"name\":\"Stamp\",\"version\":\"1.0\",'\n"
    "               '\"author\":\"Ada\",\"apiVersion\":1,\"permissions\":{\"files.dialog\":true,'\n"
    "               '\"network\":[\"a.example.com\",\"b.example.org\"]}}')\n"
    "    z.writestr('stamp/index.js', \"export function activate(context) {\\n\"\n"
    "               \"  context.registerCommand({ id: 'stamp', title: 'Add stamp face', run() {\\n\"\n"
    "               \"    const m = plenora.activeModel;\\n\"\n"
    "               \"    m.operation('Stamp', () => m.entities.addFace([[0, 0, 2], [2, 0, 2], [2, 1, 2], [0, 1, 2]]));\\n\"\n"
    "               \"  } });\\n}\\n\")\n";

/// "acme.stamp" at `version`, its command titled `title`: packages with the same id and other
/// files.
std::string StampVersionZip(const std::string& version, const std::string& title) {
  return "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
         "    z.writestr('plugin.json', '{\"id\":\"acme.stamp\",\"name\":\"Stamp\",\"version\":\"" +
         version +
         "\",\"apiVersion\":1}')\n"
         "    z.writestr('index.js', \"export function activate(context) {\\n\"\n"
         "               \"  context.registerCommand({ id: 'stamp', title: '" +
         title + "', run() {} });\\n}\\n\")\n";
}

class PluginInstallWindowTest : public app_testing::PluginWindowFixture {
 protected:
  PluginInstallWindowTest() : PluginWindowFixture("plugin-install-window") {}
  /// The files of the plugins folder, the install's hidden bookkeeping included.
  std::set<std::string> PluginFiles() const {
    std::set<std::string> files;
    if (!fs::exists(Plugins())) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(Plugins())) {
      files.insert(entry.path().lexically_relative(Plugins()).generic_string());
    }
    return files;
  }
  fs::path WriteZip(const std::string& script, const std::string& name) {
    const fs::path zip = Scratch() / name;
    std::ofstream(Scratch() / "make_zip.py", std::ios::binary) << script;
    const std::string command = "python3 '" + (Scratch() / "make_zip.py").string() + "' '" + zip.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return zip;
  }
  /// Python's SHA-256 of the package in `zip`: over its files by path, each as its path below
  /// the top folder, a zero byte, its length (8 bytes, little-endian) and its contents.
  std::string PythonDigest(const fs::path& zip) {
    std::ofstream(Scratch() / "digest.py", std::ios::binary)
        << "import sys, zipfile, hashlib, struct\n"
           "with zipfile.ZipFile(sys.argv[1]) as z:\n"
           "    files = [(i.filename.encode('utf-8'), z.read(i)) for i in z.infolist() if not i.is_dir()]\n"
           "if b'plugin.json' not in [name for name, _ in files]:\n"
           "    top = files[0][0].split(b'/')[0] + b'/'\n"
           "    files = [(name[len(top):], contents) for name, contents in files]\n"
           "h = hashlib.sha256()\n"
           "for name, contents in sorted(files):\n"
           "    h.update(name + b'\\0' + struct.pack('<Q', len(contents)) + contents)\n"
           "print(h.hexdigest(), end='')\n";
    const std::string digest = app_testing::CommandOutput("python3 '" + (Scratch() / "digest.py").string() +
                                                          "' '" + zip.string() + "'");
    EXPECT_EQ(digest.size(), 64u) << digest;
    return digest;
  }
  /// Each of `lines` is a line of the open confirmation, in that order from the top.
  static void ExpectConfirmationLines(app_testing::WindowHarness& app, const std::vector<std::string>& lines) {
    const std::optional<std::array<double, 4>> popup = app.WindowRect("Install plugin?###InstallPlugin");
    ASSERT_TRUE(popup);
    double above = (*popup)[1];
    for (const std::string& line : lines) {
      SCOPED_TRACE(line);
      const std::optional<std::array<double, 4>> item = app.ItemRect(line);
      ASSERT_TRUE(item);
      EXPECT_GT((*item)[1], above);
      EXPECT_GE((*item)[0], (*popup)[0]);
      EXPECT_LE((*item)[0] + (*item)[2], (*popup)[0] + (*popup)[2]);
      EXPECT_LE((*item)[1] + (*item)[3], (*popup)[1] + (*popup)[3]);
      above = (*item)[1];
    }
  }
  /// Extensions > Manage Extensions..., and the manager's window open.
  static void OpenManager(app_testing::WindowHarness& app) {
    ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Extensions", "Manage Extensions..."}));
    ASSERT_TRUE(app.WaitForItem("Install plugin..."));
  }
  /// In the open manager, "Install plugin..." and `zip` typed into the browser; then, unless
  /// `confirm` is empty, the wait for the confirmation showing that button.
  static void InstallThroughTheBrowser(app_testing::WindowHarness& app, const fs::path& zip,
                                       const std::string& confirm) {
    ASSERT_TRUE(app.ClickItem("Install plugin..."));
    ASSERT_TRUE(app.WaitForItem("Cancel"));
    app_testing::EnterName(app, zip.string());
    if (!confirm.empty()) ASSERT_TRUE(app.WaitForItem(confirm, 400)) << app.Ask("message").value_or("");
  }
  /// Scrolls the manager's list down until an item labelled `label` shows, past the built-in
  /// plugins, and clicks it.
  static void ScrollToAndClick(app_testing::WindowHarness& app, const std::string& label) {
    const std::optional<std::array<double, 4>> window = app.WindowRect("\xEE\x80\x87  Extensions###Extensions");
    ASSERT_TRUE(window);
    ASSERT_TRUE(app.MoveTo(static_cast<int>((*window)[0] + (*window)[2] / 2),
                           static_cast<int>((*window)[1] + (*window)[3] / 2)));
    for (int i = 0; i < 40 && !app.ItemRect(label); ++i) {
      ASSERT_TRUE(app.Burst("click --repeat 5 5"));
      ASSERT_TRUE(app.Sync());
    }
    ASSERT_TRUE(app.ClickItem(label));
  }

  /// The line of the harness's extensions dump that starts with `prefix`, or "".
  static std::string ExtensionsLine(app_testing::WindowHarness& app, const std::string& prefix) {
    for (const std::string& line : Split(app.Ask("extensions").value_or(""), '\n')) {
      if (line.starts_with(prefix)) return line;
    }
    return "";
  }
  /// Waits until the extensions dump has a line starting with `prefix`, and returns it.
  static std::string WaitForExtensionsLine(app_testing::WindowHarness& app, const std::string& prefix) {
    std::string line = ExtensionsLine(app, prefix);
    for (int i = 0; i < 200 && line.empty(); ++i) {
      if (!app.Sync()) break;
      line = ExtensionsLine(app, prefix);
    }
    return line;
  }
  /// Clicks the confirmation's `button` and waits until the install wrote `file` holding `marker`.
  void ConfirmAndWaitFor(app_testing::WindowHarness& app, const std::string& button, const fs::path& file,
                         const std::string& marker) {
    ASSERT_TRUE(app.ClickItem(button));
    ASSERT_TRUE(app.WaitForItemGone(button));
    bool written = false;
    for (int i = 0; i < 200 && !written; ++i) {
      ASSERT_TRUE(app.Sync());
      written = app_testing::ReadFile(file).find(marker) != std::string::npos;
    }
    ASSERT_TRUE(written) << app.Ask("message").value_or("") << "\n" << app_testing::ReadFile(file);
  }
};

TEST_F(PluginInstallWindowTest, AZipChosenInTheBrowserIsInstalledOnlyAfterTheConfirmationAndItsCommandRuns) {
  const fs::path zip = WriteZip(kStampZip, "stamp package.zip");
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  const std::set<std::string> before = PluginFiles();
  ASSERT_NO_FATAL_FAILURE(OpenManager(app));
  ASSERT_NO_FATAL_FAILURE(InstallThroughTheBrowser(app, zip, "Install"));
  ASSERT_NO_FATAL_FAILURE(ExpectConfirmationLines(
      app, {"Stamp 1.0", "By Ada", "Not in the plugin catalog. Install only plugins from authors you trust.",
            "Installing allows it to:", "\xE2\x80\xA2 Show file dialogs, and read or write the files you choose",
            "\xE2\x80\xA2 Connect to a.example.com, b.example.org", "SHA-256 " + PythonDigest(zip)}));
  EXPECT_FALSE(app.ItemRect(kChangedFiles));
  // Frames pass with the question open: nothing is written.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(PluginFiles(), before);

  ASSERT_TRUE(app.ClickItem("Install"));
  ASSERT_TRUE(app.WaitForItemGone("Install"));
  bool installed = false;
  for (int i = 0; i < 200 && !installed; ++i) {
    ASSERT_TRUE(app.Sync());
    installed = fs::exists(Plugins() / "acme.stamp" / "index.js");
  }
  ASSERT_TRUE(installed) << app.Ask("message").value_or("");
  EXPECT_EQ(app.Ask("message"), "");

  // Its command is in the Extensions menu, in the plugin's submenu, and runs.
  const std::set<std::string> faces = Faces(app);
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Extensions", "Stamp", "Add stamp face"}));
  std::set<std::string> after = faces;
  for (int i = 0; i < 100 && after.size() == faces.size(); ++i) {
    ASSERT_TRUE(app.Sync());
    after = Faces(app);
  }
  EXPECT_EQ(after.size(), faces.size() + 1) << app.Ask("message").value_or("");
  Quit(app);
}

TEST_F(PluginInstallWindowTest, CancelEscapeABuiltInIdAndABadZipInstallNothing) {
  const fs::path zip = WriteZip(kStampZip, "stamp.zip");
  const fs::path builtIn = WriteZip(
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('plugin.json', '{\"id\":\"cleanup\",\"name\":\"Mine\",\"version\":\"9.0\",\"apiVersion\":1}')\n"
      "    z.writestr('index.js', 'export function activate() {}\\n')\n",
      "builtin.zip");
  const fs::path escaping = WriteZip(
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('plugin.json', '{\"id\":\"acme.bad\",\"name\":\"Bad\",\"version\":\"1.0\",\"apiVersion\":1}')\n"
      "    z.writestr('index.js', 'export function activate() {}\\n')\n"
      "    z.writestr('../x.js', 'bad')\n",
      "escaping.zip");
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  const std::set<std::string> before = PluginFiles();

  ASSERT_NO_FATAL_FAILURE(OpenManager(app));
  ASSERT_NO_FATAL_FAILURE(InstallThroughTheBrowser(app, zip, "Install"));
  ASSERT_TRUE(app.ClickItem("Cancel"));
  ASSERT_TRUE(app.WaitForItemGone("Install"));

  ASSERT_NO_FATAL_FAILURE(InstallThroughTheBrowser(app, zip, "Install"));
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.WaitForItemGone("Install"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(PluginFiles(), before);

  ASSERT_NO_FATAL_FAILURE(InstallThroughTheBrowser(app, builtIn, ""));
  std::string message;
  for (int i = 0; i < 100 && message.empty(); ++i) {
    ASSERT_TRUE(app.Sync());
    message = app.Ask("message").value_or("");
  }
  EXPECT_TRUE(message.ends_with(" is built into Plenora and can't be replaced.")) << message;
  EXPECT_FALSE(app.ItemRect("Install"));
  ASSERT_NO_FATAL_FAILURE(DismissMessage(app));

  ASSERT_NO_FATAL_FAILURE(InstallThroughTheBrowser(app, escaping, ""));
  for (int i = 0; i < 100 && !message.starts_with("Could not install the plugin: "); ++i) {
    ASSERT_TRUE(app.Sync());
    message = app.Ask("message").value_or("");
  }
  EXPECT_TRUE(message.starts_with("Could not install the plugin: ")) << message;
  EXPECT_FALSE(app.ItemRect("Install"));
  EXPECT_EQ(PluginFiles(), before);
  Quit(app);
}

TEST_F(PluginInstallWindowTest, APluginImporterAndExporterRunOnceOnTheFilesChosenFromTheFileMenu) {
  fs::create_directories(Plugins() / "points");
  std::ofstream(Plugins() / "points" / "plugin.json", std::ios::binary)
      << R"({"id":"points","name":"Points","version":"1.0","apiVersion":1})";
  std::ofstream(Plugins() / "points" / "index.js", std::ios::binary)
      << "let runs = 0;\n"
         "export function activate(context) {\n"
         "  const model = () => plenora.activeModel;\n"
         "  context.registerImporter({ id: 'pts', name: 'Point lines', extensions: ['pts'], import(file) {\n"
         "    for (const line of file.readText().split('\\n').filter((l) => l !== '')) {\n"
         "      const [x, y, z] = line.split(' ').map(Number);\n"
         "      model().entities.addEdges([[0, 0, 5], [x, y, z]]);\n"
         "    }\n"
         "  } });\n"
         "  context.registerExporter({ id: 'pts', name: 'Point lines', extensions: ['pts'], export(file) {\n"
         "    runs += 1;\n"
         "    file.writeText('runs ' + runs);\n"
         "  } });\n"
         "}\n";
  const fs::path input = Scratch() / "in.pts";
  std::ofstream(input, std::ios::binary) << "3 0 5\n0 4 5\n";
  const fs::path output = Scratch() / "out.pts";
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));

  const std::size_t edgesBefore = Split(app.Ask("edges").value_or(""), ';').size();
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"File", {"Import Point lines...", 600}}));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  app_testing::EnterName(app, input.string());
  std::vector<std::string> edges;
  for (int i = 0; i < 200 && edges.size() < edgesBefore + 2; ++i) {
    ASSERT_TRUE(app.Sync());
    edges = Split(app.Ask("edges").value_or(""), ';');
  }
  EXPECT_EQ(edges.size(), edgesBefore + 2) << app.Ask("message").value_or("");
  EXPECT_NE(std::find(edges.begin(), edges.end(), "0 0 5 3 0 5"), edges.end()) << app.Ask("edges").value_or("");

  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"File", "Export Point lines..."}));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  app_testing::EnterName(app, output.string());
  for (int i = 0; i < 200 && !fs::exists(output); ++i) ASSERT_TRUE(app.Sync());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app_testing::ReadFile(output), "runs 1");
  Quit(app);
}

TEST_F(PluginInstallWindowTest, APluginsSaveDialogAllowedInTheExtensionsWindowIsAnsweredAndCancelled) {
  fs::create_directories(Plugins() / "saver");
  std::ofstream(Plugins() / "saver" / "plugin.json", std::ios::binary)
      << R"({"id":"saver","name":"Saver","version":"1.0","apiVersion":1,"permissions":{"files.dialog":true}})";
  std::ofstream(Plugins() / "saver" / "index.js", std::ios::binary)
      << "export function activate(context) {\n"
         "  context.registerCommand({ id: 'save', title: 'Save notes', async run() {\n"
         "    const file = await context.files.save({ title: 'Save notes',\n"
         "        filters: [{ name: 'Text', extensions: ['txt'] }], name: 'notes.txt' });\n"
         "    if (file !== null) { file.writeText('saved'); return; }\n"
         "    const m = plenora.activeModel;\n"
         "    m.operation('No file', () => m.entities.addFace([[0, 0, 7], [1, 0, 7], [1, 1, 7], [0, 1, 7]]));\n"
         "  } });\n"
         "}\n";
  const fs::path notes = Scratch() / "notes.txt";
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));

  // Allowed in the Extensions window: its entry comes after the built-in plugins.
  ASSERT_NO_FATAL_FAILURE(OpenManager(app));
  ASSERT_NO_FATAL_FAILURE(ScrollToAndClick(app, "Allow"));
  ASSERT_TRUE(app.WaitForItem("Revoke"));

  // Answered: the plugin writes the chosen file.
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Extensions", "Saver", "Save notes"}));
  ASSERT_TRUE(app.WaitForItem("Cancel", 400)) << app.Ask("message").value_or("");
  EXPECT_TRUE(app.WindowRect("Save notes##PlenoraFilePicker")) << "the browser does not carry the plugin's title";
  app_testing::EnterName(app, notes.string());
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  for (int i = 0; i < 200 && app_testing::ReadFile(notes) != "saved"; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app_testing::ReadFile(notes), "saved");

  // Cancelled: the plugin hears of no file.
  const std::set<std::string> faces = Faces(app);
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Extensions", "Saver", "Save notes"}));
  ASSERT_TRUE(app.WaitForItem("Cancel", 400));
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  std::set<std::string> after = faces;
  for (int i = 0; i < 200 && after.size() == faces.size(); ++i) {
    ASSERT_TRUE(app.Sync());
    after = Faces(app);
  }
  EXPECT_EQ(after.size(), faces.size() + 1) << app.Ask("message").value_or("");
  EXPECT_EQ(app_testing::ReadFile(notes), "saved");
  Quit(app);
}

TEST_F(PluginInstallWindowTest, TheConfirmedPackageIsInstalledThenOtherFilesAndANewerVersionReplaceIt) {
  const fs::path zip = WriteZip(StampVersionZip("1.0", "First stamp"), "stamp.zip");
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  const fs::path script = Plugins() / "acme.stamp" / "index.js";

  // The zip is rewritten while the confirmation is open: what was previewed is installed.
  ASSERT_NO_FATAL_FAILURE(OpenManager(app));
  ASSERT_NO_FATAL_FAILURE(InstallThroughTheBrowser(app, zip, "Install"));
  EXPECT_EQ(ExtensionsLine(app, "preview "), "preview Stamp 1.0 replaces - otherfiles 0");
  ASSERT_NO_FATAL_FAILURE(ExpectConfirmationLines(app, {"Stamp 1.0", "SHA-256 " + PythonDigest(zip)}));
  EXPECT_FALSE(app.ItemRect(kChangedFiles));
  ASSERT_EQ(WriteZip(StampVersionZip("1.0", "Second stamp"), "stamp.zip"), zip);
  ASSERT_NO_FATAL_FAILURE(ConfirmAndWaitFor(app, "Install", script, "First stamp"));
  EXPECT_EQ(app_testing::ReadFile(script).find("Second stamp"), std::string::npos);
  EXPECT_EQ(ExtensionsLine(app, "preview "), "");

  // The same version with other files: "Replace", with the warning about the earlier install.
  ASSERT_NO_FATAL_FAILURE(InstallThroughTheBrowser(app, zip, "Replace"));
  EXPECT_FALSE(app.ItemRect("Install"));
  EXPECT_EQ(ExtensionsLine(app, "preview "), "preview Stamp 1.0 replaces 1.0 otherfiles 1");
  ASSERT_NO_FATAL_FAILURE(ExpectConfirmationLines(
      app, {"Stamp 1.0", "Replaces the installed version 1.0.", kChangedFiles, "SHA-256 " + PythonDigest(zip)}));
  ASSERT_NO_FATAL_FAILURE(ConfirmAndWaitFor(app, "Replace", script, "Second stamp"));

  // A newer version: "Replace" without the warning.
  const fs::path newer = WriteZip(StampVersionZip("2.0", "Third stamp"), "stamp-2.zip");
  ASSERT_NO_FATAL_FAILURE(InstallThroughTheBrowser(app, newer, "Replace"));
  EXPECT_EQ(ExtensionsLine(app, "preview "), "preview Stamp 2.0 replaces 1.0 otherfiles 0");
  ASSERT_NO_FATAL_FAILURE(ExpectConfirmationLines(
      app, {"Stamp 2.0", "Replaces the installed version 1.0.", "SHA-256 " + PythonDigest(newer)}));
  EXPECT_FALSE(app.ItemRect(kChangedFiles));
  ASSERT_NO_FATAL_FAILURE(ConfirmAndWaitFor(app, "Replace", script, "Third stamp"));
  EXPECT_NE(app_testing::ReadFile(Plugins() / "acme.stamp" / "plugin.json").find("\"2.0\""), std::string::npos);
  EXPECT_EQ(app.Ask("message"), "");
  Quit(app);
}

TEST_F(PluginInstallWindowTest, TheManagersSwitchesAndADroppedFileReachThePlugins) {
  fs::create_directories(Plugins() / "points");
  std::ofstream(Plugins() / "points" / "plugin.json", std::ios::binary)
      << R"({"id":"points","name":"Points","version":"1.0","apiVersion":1,"permissions":{"files.dialog":true}})";
  std::ofstream(Plugins() / "points" / "index.js", std::ios::binary)
      << "export function activate(context) {\n"
         "  context.registerImporter({ id: 'pts', name: 'Point lines', extensions: ['pts'], import(file) {\n"
         "    for (const line of file.readText().split('\\n').filter((l) => l !== '')) {\n"
         "      const [x, y, z] = line.split(' ').map(Number);\n"
         "      plenora.activeModel.entities.addEdges([[0, 0, 5], [x, y, z]]);\n"
         "    }\n"
         "  } });\n"
         "}\n";
  const fs::path input = Scratch() / "dropped.pts";
  std::ofstream(input, std::ios::binary) << "3 0 5\n0 4 5\n";
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  ASSERT_EQ(WaitForExtensionsLine(app, "plugin points "), "plugin points on granted 0/1 commands 0");

  // A dropped file no importer of Plenora's own takes goes to the plugin's importer, once.
  const std::size_t edgesBefore = Split(app.Ask("edges").value_or(""), ';').size();
  ASSERT_TRUE(app.DropFile(input));
  std::vector<std::string> edges;
  for (int i = 0; i < 200 && edges.size() < edgesBefore + 2; ++i) {
    ASSERT_TRUE(app.Sync());
    edges = Split(app.Ask("edges").value_or(""), ';');
  }
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  edges = Split(app.Ask("edges").value_or(""), ';');
  EXPECT_EQ(edges.size(), edgesBefore + 2) << app.Ask("message").value_or("");
  EXPECT_NE(std::find(edges.begin(), edges.end(), "0 0 5 0 4 5"), edges.end()) << app.Ask("edges").value_or("");

  ASSERT_NO_FATAL_FAILURE(OpenManager(app));

  // The reload switch, on and off again; a switch's label is drawn, so it is found as the item
  // after the folder button.
  ASSERT_TRUE(app.ClickNextItem("Open plugins folder"));
  EXPECT_EQ(WaitForExtensionsLine(app, "reload 1"), "reload 1");
  ASSERT_TRUE(app.ClickNextItem("Open plugins folder"));
  EXPECT_EQ(WaitForExtensionsLine(app, "reload 0"), "reload 0");

  // The catalog's address, typed into its field.
  ASSERT_TRUE(app.ClickItem("Plugin catalog"));
  ASSERT_TRUE(app.WaitForItem("Refresh"));
  ASSERT_TRUE(app.ClickNextItem("Plugin catalog"));
  ASSERT_TRUE(app.Type("https://catalog.invalid/plugins.json"));
  ASSERT_TRUE(app.Key("Return"));
  EXPECT_EQ(WaitForExtensionsLine(app, "catalog "), "catalog https://catalog.invalid/plugins.json");

  // Down to the plugin's entry, after the built-in plugins.
  ASSERT_NO_FATAL_FAILURE(ScrollToAndClick(app, "Allow"));
  EXPECT_EQ(WaitForExtensionsLine(app, "plugin points on granted 1/1"), "plugin points on granted 1/1 commands 0");
  ASSERT_TRUE(app.WaitForItem("Revoke"));
  ASSERT_TRUE(app.ClickItem("Revoke"));
  EXPECT_EQ(WaitForExtensionsLine(app, "plugin points on granted 0/1"), "plugin points on granted 0/1 commands 0");
  ASSERT_TRUE(app.WaitForItem("Allow"));

  // Its switch, right after its "Allow", turns it off and on; the other plugins stay as they were.
  const std::string others = app.Ask("extensions").value_or("");
  ASSERT_TRUE(app.ClickNextItem("Allow"));
  EXPECT_EQ(WaitForExtensionsLine(app, "plugin points off"), "plugin points off granted 0/1 commands 0");
  ASSERT_TRUE(app.WaitForItem("Allow"));
  ASSERT_TRUE(app.ClickNextItem("Allow"));
  EXPECT_EQ(WaitForExtensionsLine(app, "plugin points on"), "plugin points on granted 0/1 commands 0");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("extensions").value_or(""), others);
  Quit(app);
}

}  // namespace
