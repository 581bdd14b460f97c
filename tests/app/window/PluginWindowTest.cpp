// Plugins in the real window: the application with a data folder starts and quits without
// writing plugin files; under the harness's stand-in for the plugin coordinator, a plugin's
// command adds a face that Ctrl+Z takes back, a plugin whose activation never ends times out
// while the window goes on answering, a folder whose plugin.json is a FIFO is listed with the
// reason without a wait, and a plugin turned off stays off after a restart; a plugin counting
// camera changes in its settings counts a middle-button orbit and reads the count back after a
// restart; a plugin keeps data on the selected faces that a save and a restart keep, and its
// request reaches a local server only once it is granted; an install cut off after its journal
// is finished before the plugins load; a panel whose draw never ends is stopped while the window
// goes on; a failing overlay is reported once among the notices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/PluginFolders.h"
#include "app/support/PluginWindowFixture.h"
#include "app/support/WindowHarness.h"
#include "app/window/CloseWindow.h"
#include "base/JsonText.h"
#include "http/support/LocalServer.h"
#include "scripting/ExtensionsState.h"
#include "scripting/PluginDiscovery.h"
#include "scripting/PluginInstall.h"
#include "scripting/install/InstallTesting.h"
#include "scripting/src/packages/InstallSteps.h"

namespace {

namespace fs = std::filesystem;

/// Sanitizer reports that end an otherwise clean run.
bool HasSanitizerReport(const std::string& errors) {
  return errors.find("AddressSanitizer") != std::string::npos || errors.find("LeakSanitizer") != std::string::npos ||
         errors.find("runtime error:") != std::string::npos;
}

class PluginWindowTest : public app_testing::PluginWindowFixture {
 protected:
  PluginWindowTest() : PluginWindowFixture("plugin-window") {}

  /// The plugin folder `name` with its manifest and entry module.
  void WritePlugin(const std::string& name, const std::string& manifest, const std::string& entry) {
    app_testing::WritePluginFolder(Plugins(), name, manifest, entry);
  }
  /// "adder", whose command adds a square at z = 2 in one operation; "looper", whose
  /// activation never returns; "Broken", whose plugin.json is a FIFO and which sorts first by
  /// its bytes; and a hidden folder that is no plugin.
  void WritePlugins() {
    fs::create_directories(Plugins() / "Broken");
    ASSERT_EQ(mkfifo((Plugins() / "Broken" / "plugin.json").c_str(), 0600), 0);
    WritePlugin(".hidden", R"({"id":"hidden","name":"Hidden","version":"1.0","apiVersion":1})",
                "export function activate() {}\n");
    WritePlugin("adder",
                R"({"id":"adder","name":"Adder","version":"1.0","apiVersion":1,)"
                R"("permissions":{"files.pluginData":true}})",
                "export function activate(context) {\n"
                "  context.registerCommand({ id: 'addface', title: 'Add Face', run() {\n"
                "    const m = plenora.activeModel;\n"
                "    m.operation('Add Plugin Face',\n"
                "                () => m.entities.addFace([[0, 0, 2], [1, 0, 2], [1, 1, 2], [0, 1, 2]]));\n"
                "  } });\n}\n");
    WritePlugin("looper", R"({"id":"looper","name":"Looper","version":"1.0","apiVersion":1})",
                "export function activate() { for (;;) {} }\n");
  }

  /// "Zeta", which does nothing; "alpha", which counts camera changes in its settings and whose
  /// command "report" shows the count it finds there; and "broken", whose plugin.json is a FIFO.
  /// By their bytes they sort in that order.
  void WriteCountingPlugins() {
    WritePlugin("Zeta", R"({"id":"zeta","name":"Zeta","version":"1.0","apiVersion":1})",
                "export function activate() {}\n");
    WritePlugin("alpha", R"({"id":"alpha","name":"Alpha","version":"1.0","apiVersion":1})",
                "export function activate(context) {\n"
                "  context.onCameraChanged(() => {\n"
                "    context.settings.set('cameraChanges', context.settings.get('cameraChanges', 0) + 1);\n"
                "  });\n"
                "  context.registerCommand({ id: 'report', title: 'Report', run() {\n"
                "    context.showMessage('camera changes ' + JSON.stringify(context.settings.get('cameraChanges', "
                "'none')));\n"
                "  } });\n}\n");
    fs::create_directories(Plugins() / "broken");
    ASSERT_EQ(mkfifo((Plugins() / "broken" / "plugin.json").c_str(), 0600), 0);
  }
  fs::path AlphaSettings() const { return Data() / "plugin-settings" / "alpha.json"; }
  /// The count in alpha's settings file; none when the file or the count is missing.
  std::optional<std::int64_t> StoredCount() const {
    if (!fs::exists(AlphaSettings())) return std::nullopt;
    const nlohmann::json settings = base::ParseJson(app_testing::ReadFile(AlphaSettings()));
    const auto count = settings.is_object() ? settings.find("cameraChanges") : settings.end();
    if (count == settings.end() || !count->is_number_integer()) {
      ADD_FAILURE() << "alpha's settings: " << app_testing::ReadFile(AlphaSettings());
      return std::nullopt;
    }
    return count->get<std::int64_t>();
  }

  app_testing::WindowHarness::Environment PluginEnvironment() const {
    app_testing::WindowHarness::Environment environment = app_testing::ScratchEnvironment(Scratch());
    environment["PLENORA_HARNESS_PLUGIN_LIMIT_MS"] = std::to_string(kLimitMs);
    return environment;
  }

  /// The lines of the plugins found in the data folder, each split at its tabs into id, on or
  /// off, and error. The built-in plugins come first, each on and running.
  static std::vector<std::vector<std::string>> PluginRows(app_testing::WindowHarness& app) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Split(app.Ask("plugins").value_or(""), '\n')) rows.push_back(Split(line, '\t'));
    const std::vector<scripting::PluginFolder> builtIn = scripting::BuiltInPluginFolders();
    EXPECT_GE(rows.size(), builtIn.size());
    const std::size_t shared = std::min(rows.size(), builtIn.size());
    for (std::size_t i = 0; i < shared; ++i) {
      EXPECT_EQ(rows[i], (std::vector<std::string>{builtIn[i].folder.filename().string(), "on", "-"}));
    }
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(shared));
    return rows;
  }

  scripting::ExtensionsState SavedState() const {
    std::vector<std::string> notices;
    scripting::ExtensionsState state = scripting::ReadExtensionsState(Data() / "extensions.json", notices);
    EXPECT_TRUE(notices.empty());
    return state;
  }

  /// Long enough for a start under the sanitizers on a busy machine; the looping activation
  /// costs it once per start of the harness.
  static constexpr int kLimitMs = 3000;
};

TEST_F(PluginWindowTest, TheApplicationWithADataFolderStartsAndQuitsWithoutPluginFiles) {
  app_testing::PlenoraProcess plenora(PLENORA_EXE, {Box().string()}, app_testing::ScratchEnvironment(Scratch()),
                                      Scratch());
  ASSERT_TRUE(plenora.Started());
  // The title names the model once it has loaded; closing then asks nothing.
  bool closed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!closed && std::chrono::steady_clock::now() < deadline && plenora.Running()) {
    closed = RequestClose("Plenora - box.plen");
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(closed) << plenora.ErrorText();
  const app_testing::ProcessResult run = plenora.Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  EXPECT_TRUE(fs::exists(Data() / "plenora.log")) << "the run used the data folder";
  // Nothing is loaded at start-up and no choice was made, so nothing is written.
  for (const char* name : {"extensions.json", "plugin-data", "plugin-settings"}) {
    EXPECT_FALSE(fs::exists(Data() / name)) << name;
  }
}

TEST_F(PluginWindowTest, ACommandAddsAFaceThatUndoTakesBackAndAPluginTurnedOffStaysOff) {
  ASSERT_NO_FATAL_FAILURE(WritePlugins());
  std::set<std::string> facesBefore;
  std::string stepsBefore;
  {
    app_testing::WindowHarness& app = Start(PluginEnvironment());
    ASSERT_TRUE(Ready(app));
    const std::vector<std::vector<std::string>> rows = PluginRows(app);
    ASSERT_EQ(rows.size(), 3u) << app.Ask("plugins").value_or("");
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Broken", "on", "plugin.json is not a JSON object"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"adder", "on", "-"}));
    ASSERT_EQ(rows[2].size(), 3u);
    EXPECT_EQ(rows[2][0], "looper");
    EXPECT_EQ(rows[2][1], "on");
    EXPECT_TRUE(rows[2][2].starts_with("Script stopped: it ran longer than its 3 s time limit")) << rows[2][2];
    // The window went on after the time-out.
    ASSERT_TRUE(app.Sync());

    facesBefore = Faces(app);
    stepsBefore = app.Ask("steps").value_or("?");
    EXPECT_EQ(app.Ask("plugincommand", "adder missing"), "The plugin 'Adder' has no command 'missing'");
    EXPECT_EQ(app.Ask("plugincommand", "looper addface"), "The plugin 'Looper' did not load");
    ASSERT_EQ(app.Ask("plugincommand", "adder addface"), "ok");
    const std::set<std::string> facesAfter = Faces(app);
    ASSERT_EQ(facesAfter.size(), facesBefore.size() + 1);
    std::vector<std::string> added;
    for (const std::string& face : facesAfter) {
      if (!facesBefore.contains(face)) added.push_back(face);
    }
    ASSERT_EQ(added.size(), 1u);
    const std::vector<std::string> corners = Split(added[0], ',');
    ASSERT_EQ(corners.size(), 4u) << added[0];
    for (const std::string& corner : corners) EXPECT_TRUE(corner.ends_with(" 2")) << added[0];
    const std::string steps = app.Ask("steps").value_or("");
    EXPECT_TRUE(steps.ends_with("Add Plugin Face")) << steps;
    EXPECT_EQ(app.Ask("check"), "sound");

    // The failures showed their message in the error box; the user closes it, then presses
    // Ctrl+Z.
    ASSERT_NO_FATAL_FAILURE(DismissMessage(app));
    ASSERT_TRUE(app.Key("ctrl+z"));
    ASSERT_TRUE(app.Sync());
    EXPECT_EQ(Faces(app), facesBefore);
    EXPECT_EQ(app.Ask("steps"), stepsBefore);

    EXPECT_EQ(app.Ask("plugingrant", "absent 1"), "No plugin 'absent' is installed");
    EXPECT_EQ(app.Ask("plugingrant", "adder 1"), "ok");
    EXPECT_EQ(app.Ask("pluginenable", "adder 0"), "ok");
    EXPECT_EQ(PluginRows(app).at(1), (std::vector<std::string>{"adder", "off", "-"}));
    EXPECT_EQ(app.Ask("plugincommand", "adder addface"), "The plugin 'Adder' is turned off");
    EXPECT_EQ(Faces(app), facesBefore);
    Quit(app);
  }
  const scripting::ExtensionsState saved = SavedState();
  EXPECT_EQ(saved.disabled, std::set<std::string>{"adder"});
  ASSERT_TRUE(saved.granted.contains("adder"));
  EXPECT_TRUE(saved.granted.at("adder").pluginData);

  // A new run reads the choice: the plugin is listed, off, and its command refused.
  app_testing::WindowHarness& app = Start(PluginEnvironment());
  ASSERT_TRUE(Ready(app));
  const std::vector<std::vector<std::string>> rows = PluginRows(app);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"adder", "off", "-"}));
  EXPECT_EQ(app.Ask("plugincommand", "adder addface"), "The plugin 'Adder' is turned off");
  EXPECT_EQ(app.Ask("pluginenable", "adder 1"), "ok");
  EXPECT_EQ(app.Ask("plugincommand", "adder addface"), "ok");
  EXPECT_EQ(Faces(app).size(), facesBefore.size() + 1);
  Quit(app);
  EXPECT_TRUE(SavedState().disabled.empty());
}

TEST_F(PluginWindowTest, APluginCountsAnOrbitInItsSettingsAndReadsTheCountBackAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(WriteCountingPlugins());
  std::int64_t counted = 0;
  {
    app_testing::WindowHarness& app = Start(PluginEnvironment());
    ASSERT_TRUE(Ready(app));
    // The found folders follow the built-in plugins.
    const std::vector<std::vector<std::string>> rows = PluginRows(app);
    ASSERT_GE(rows.size(), 3u) << app.Ask("plugins").value_or("");
    const std::vector<std::vector<std::string>> found(rows.end() - 3, rows.end());
    EXPECT_EQ(found[0], (std::vector<std::string>{"zeta", "on", "-"}));
    EXPECT_EQ(found[1], (std::vector<std::string>{"alpha", "on", "-"}));
    EXPECT_EQ(found[2], (std::vector<std::string>{"broken", "on", "plugin.json is not a JSON object"}));
    // The camera has not moved yet, so nothing was counted.
    ASSERT_TRUE(app.Sync());
    EXPECT_FALSE(fs::exists(AlphaSettings())) << app_testing::ReadFile(AlphaSettings());
    EXPECT_EQ(app.Ask("plugincommand", "alpha report"), "ok");
    EXPECT_EQ(app.Ask("pluginnotices"), "camera changes \"none\"");

    // A middle-button drag over the sky orbits the view.
    const std::optional<std::array<double, 4>> view = app.ViewRect();
    ASSERT_TRUE(view);
    const int left = static_cast<int>((*view)[0]);
    const int skyRow = static_cast<int>((*view)[1]) + 20;
    const std::string cameraBefore = app.Ask("camera").value_or("");
    ASSERT_TRUE(app.Drag(2, {left + 20, skyRow}, {left + 220, skyRow}));
    ASSERT_TRUE(app.Sync());
    ASSERT_NE(app.Ask("camera").value_or(""), cameraBefore) << "the drag orbited";
    // A turn the frame budget put off runs a frame later.
    ASSERT_TRUE(app.Sync());
    const std::optional<std::int64_t> stored = StoredCount();
    ASSERT_TRUE(stored) << "alpha heard no camera change";
    EXPECT_GE(*stored, 1);
    counted = *stored;
    EXPECT_EQ(app.Ask("plugincommand", "alpha report"), "ok");
    EXPECT_EQ(app.Ask("pluginnotices"), "camera changes " + std::to_string(counted));
    EXPECT_EQ(app.Ask("pluginnotices"), "") << "the notices were taken";
    EXPECT_EQ(app.Ask("quit"), "ok");
    const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  }
  EXPECT_EQ(StoredCount(), counted) << "quitting changed nothing";

  // A new run reads the count from the file before anything moves the camera.
  app_testing::WindowHarness& app = Start(PluginEnvironment());
  ASSERT_TRUE(Ready(app));
  ASSERT_EQ(app.Ask("plugincommand", "alpha report"), "ok");
  EXPECT_EQ(app.Ask("pluginnotices"), "camera changes " + std::to_string(counted));
  Quit(app);
  EXPECT_EQ(StoredCount(), counted);
}

TEST_F(PluginWindowTest, DataOnTheSelectedFacesSurvivesASaveAndARequestWaitsForTheGrant) {
  const http_testing::LocalServer server;
  const std::string origin = server.Url("");
  const std::string host = origin.substr(std::string("http://").size());
  WritePlugin("keeper",
              R"({"id":"keeper","name":"Keeper","version":"1.0","apiVersion":1,"permissions":{"network":[")" +
                  host + R"("],"files.pluginData":true}})",
              "export function activate(context) {\n"
              "  context.registerCommand({ id: 'mark', title: 'Mark', run() {\n"
              "    const m = plenora.activeModel;\n"
              "    const faces = m.selection.toArray().filter((e) => e.type === 'Face');\n"
              "    m.operation('Mark Faces', () => faces.forEach((face, i) => context.entityData.set(face, { i })));\n"
              "    context.showMessage('marked ' + faces.length);\n"
              "  } });\n"
              "  context.registerCommand({ id: 'fetch', title: 'Fetch', run() {\n"
              "    context.fetch('http://" + host + "/respond?body=kept').then((response) => {\n"
              "      context.settings.set('body', String.fromCharCode(...new Uint8Array(response.bytes())));\n"
              "    }, (error) => context.showMessage(error.message));\n"
              "  } });\n"
              "  context.registerCommand({ id: 'note', title: 'Note', run() {\n"
              "    const faces = plenora.activeModel.selection.toArray().filter((e) => e.type === 'Face');\n"
              "    context.files.data.writeText('notes/faces.txt', String(faces.length));\n"
              "  } });\n"
              "  context.registerCommand({ id: 'report', title: 'Report', run() {\n"
              "    const faces = plenora.activeModel.entities.ofType('Face');\n"
              "    context.showMessage(JSON.stringify(faces.map((face) => context.entityData.get(face) ?? null)));\n"
              "  } });\n}\n");
  app_testing::WindowHarness::Environment environment = PluginEnvironment();
  environment["NO_PROXY"] = "127.0.0.1,localhost";
  environment["no_proxy"] = "127.0.0.1,localhost";
  const fs::path settings = Data() / "plugin-settings" / "keeper.json";
  {
    app_testing::WindowHarness& app = Start(environment);
    ASSERT_TRUE(Ready(app));
    ASSERT_TRUE(app.Key("ctrl+a"));
    ASSERT_TRUE(app.Sync());
    ASSERT_EQ(app.Ask("plugincommand", "keeper mark"), "ok");
    EXPECT_EQ(app.Ask("pluginnotices"), "marked 6");

    // Declared but not granted: refused at the call, and nothing reaches the server.
    const std::string refused = app.Ask("plugincommand", "keeper fetch").value_or("");
    EXPECT_NE(refused.find("PermissionError: Keeper needs the \"network\" permission, which you can grant in "
                           "Extensions > Manage Extensions"),
              std::string::npos)
        << refused;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
    EXPECT_TRUE(server.Requests().empty());

    // Granted, the plugin is not restarted and its next call goes out; the frames deliver it.
    EXPECT_EQ(app.Ask("plugingrant", "keeper 1"), "ok");
    ASSERT_EQ(app.Ask("plugincommand", "keeper fetch"), "ok");
    for (int i = 0; i < 400 && !app_testing::ReadFile(settings).contains("kept"); ++i) {
      ASSERT_TRUE(app.Sync());
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(base::ParseJson(app_testing::ReadFile(settings)), nlohmann::json({{"body", "kept"}}));
    EXPECT_EQ(server.RequestsFor("/respond").size(), 1u);
    EXPECT_EQ(app.Ask("pluginnotices"), "");

    // The same grant opens the plugin's data folder.
    ASSERT_EQ(app.Ask("plugincommand", "keeper note"), "ok");
    EXPECT_EQ(app_testing::ReadFile(Data() / "plugin-data" / "keeper" / "notes" / "faces.txt"), "6");

    // The refused fetch showed its message in the error box, which the user closes first.
    ASSERT_NO_FATAL_FAILURE(DismissMessage(app));
    ASSERT_TRUE(app.Key("ctrl+s"));
    for (int i = 0; i < 600 && app.Ask("modified") != "0"; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(app.Ask("modified"), "0");
    EXPECT_EQ(app.Ask("quit"), "ok");
    const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  }

  // After a restart every face of the saved box holds its value.
  app_testing::WindowHarness& app = Start(environment);
  ASSERT_TRUE(Ready(app));
  ASSERT_EQ(app.Ask("plugincommand", "keeper report"), "ok");
  const nlohmann::json values = base::ParseJson(app.Ask("pluginnotices").value_or(""));
  ASSERT_TRUE(values.is_array()) << values;
  ASSERT_EQ(values.size(), 6u);
  std::set<std::int64_t> numbers;
  for (const nlohmann::json& value : values) {
    ASSERT_TRUE(value.is_object()) << values;
    numbers.insert(value.at("i").get<std::int64_t>());
  }
  EXPECT_EQ(numbers, (std::set<std::int64_t>{0, 1, 2, 3, 4, 5}));
  Quit(app);
}

/// Version `version` of "upgraded", whose command "version" shows the version it is.
scripting::PluginPackage UpgradedPackage(int version) {
  const std::string text = std::to_string(version);
  return install_testing::MakePackage(
      "upgraded",
      {{"plugin.json", R"({"id":"upgraded","name":"Upgraded","version":")" + text + R"(.0","apiVersion":1})"},
       {"index.js",
        "export function activate(context) {\n"
        "  context.registerCommand({ id: 'version', title: 'Version', run() {\n"
        "    context.showMessage('version " +
            text + "');\n  } });\n}\n"}});
}

TEST_F(PluginWindowTest, AnInstallCutOffAfterItsJournalIsFinishedBeforeThePluginsLoad) {
  const fs::path target = Plugins() / "upgraded";
  ASSERT_TRUE(scripting::InstallPackage(UpgradedPackage(1), target).has_value());
  // A plugin that cannot load, whose warning shows in the log when the plugins load.
  fs::create_directories(Plugins() / "broken");
  ASSERT_EQ(mkfifo((Plugins() / "broken" / "plugin.json").c_str(), 0600), 0);

  // Version 2 is installed by a child that ends as soon as its journal is on the disk.
  const scripting::PluginPackage second = UpgradedPackage(2);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static_cast<void>(scripting::packages::InstallPackage(
        second, target, scripting::packages::SystemInstallCalls(), [](scripting::packages::InstallStep step) {
          if (step == scripting::packages::InstallStep::JournalWritten) ::_exit(0);
        }));
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child stopped after the journal";
  ASSERT_EQ(install_testing::Names(Plugins()).size(), 5u) << "the lock, two plugins, the staging folder, the journal";

  {
    app_testing::WindowHarness& app = Start(PluginEnvironment());
    ASSERT_TRUE(Ready(app));
    const std::vector<std::vector<std::string>> rows = PluginRows(app);
    const auto upgraded =
        std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.at(0) == "upgraded"; });
    ASSERT_NE(upgraded, rows.end()) << app.Ask("plugins").value_or("");
    EXPECT_EQ(*upgraded, (std::vector<std::string>{"upgraded", "on", "-"}));
    EXPECT_EQ(app.Ask("plugincommand", "upgraded version"), "ok");
    EXPECT_EQ(app.Ask("pluginnotices"), "version 2") << "the staged version was put in place before loading";
    EXPECT_EQ(app.Ask("quit"), "ok");
    const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  }
  EXPECT_EQ(install_testing::Names(Plugins()),
            (std::vector<std::string>{scripting::kInstallLockName, "broken", "upgraded"}))
      << "no staging or backup name is left";
  EXPECT_EQ(install_testing::Tree(target), install_testing::InstalledTree(second));
  const std::string log = app_testing::ReadFile(Data() / "plenora.log");
  const std::size_t finished = log.find("Finished installing upgraded, which was cut off");
  const std::size_t loaded = log.find("did not load");
  ASSERT_NE(finished, std::string::npos) << log;
  ASSERT_NE(loaded, std::string::npos) << log;
  EXPECT_LT(finished, loaded) << "recovery ran before the plugins were loaded";
}

// A zip written by Python's zipfile is installed through the harness and its command runs; a
// file of the installed folder edited on disk refuses the plugin at the next start.
TEST_F(PluginWindowTest, AZipInstalledRunsAndAnEditedFileIsRefusedAfterARestart) {
  const fs::path zip = Scratch() / "zipped package.zip";
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr('zipped/plugin.json', '{\"id\":\"zipped\",\"name\":\"Zipped\",\"version\":\"1.0\",'\n"
      "               '\"apiVersion\":1}')\n"
      "    z.writestr('zipped/index.js', \"export function activate(context) {\\n\"\n"
      "               \"  context.registerCommand({ id: 'hello', title: 'Hello', run() {\\n\"\n"
      "               \"    context.showMessage('hello from the zip');\\n  } });\\n}\\n\")\n";
  std::ofstream(Scratch() / "make_zip.py", std::ios::binary) << script;
  const std::string command =
      "python3 '" + (Scratch() / "make_zip.py").string() + "' '" + zip.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  fs::create_directories(Plugins());
  {
    app_testing::WindowHarness& app = Start(PluginEnvironment());
    ASSERT_TRUE(Ready(app));
    EXPECT_EQ(app.Ask("plugininstall", zip.string()), "ok");
    EXPECT_EQ(PluginRows(app), (std::vector<std::vector<std::string>>{{"zipped", "on", "-"}}));
    EXPECT_EQ(app.Ask("plugincommand", "zipped hello"), "ok");
    EXPECT_EQ(app.Ask("pluginnotices"), "hello from the zip");
    EXPECT_EQ(app.Ask("quit"), "ok");
    const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  }
  ASSERT_TRUE(fs::exists(Plugins() / "zipped" / ".plenora-install"));
  std::ofstream(Plugins() / "zipped" / "index.js", std::ios::binary | std::ios::app) << "// edited\n";
  {
    app_testing::WindowHarness& app = Start(PluginEnvironment());
    ASSERT_TRUE(Ready(app));
    EXPECT_EQ(PluginRows(app), (std::vector<std::vector<std::string>>{
                                   {"zipped", "on", "Its files changed since it was installed; install it again"}}));
    EXPECT_EQ(app.Ask("quit"), "ok");
    const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
    EXPECT_EQ(run.code, 0) << run.err;
  }
}

}  // namespace

namespace {

// Timers in the running window: one plugin's 100 ms interval adds a face per tick while another
// plugin's timer never returns; that one is stopped, its timers stay off, and the window and
// the first plugin's ticks go on.
TEST_F(PluginWindowTest, AnIntervalKeepsAddingFacesWhileALoopingTimerIsStopped) {
  WritePlugin("ticker", R"({"id":"ticker","name":"Ticker","version":"1.0","apiVersion":1})",
              "export function activate(context) {\n"
              "  let n = 0;\n"
              "  context.setInterval(() => {\n"
              "    n += 1;\n"
              "    const m = plenora.activeModel;\n"
              "    m.operation('Tick', () => m.entities.addFace([[0, 0, n + 1], [1, 0, n + 1], [1, 1, n + 1],\n"
              "                                                  [0, 1, n + 1]]));\n"
              "  }, 100);\n}\n");
  WritePlugin("spinner", R"({"id":"spinner","name":"Spinner","version":"1.0","apiVersion":1})",
              "export function activate(context) { context.setTimeout(() => { for (;;) {} }, 0); }\n");
  app_testing::WindowHarness& app = Start(PluginEnvironment());
  ASSERT_TRUE(Ready(app));

  std::string notices;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (notices.find("Spinner: ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    notices += app.Ask("pluginnotices").value_or("");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(notices.find("Spinner: Script stopped: it ran longer than its 1 s time limit"), std::string::npos)
      << notices;
  EXPECT_NE(notices.find("Its timers are off until it is turned off and on again or reloads"), std::string::npos)
      << notices;
  ASSERT_TRUE(app.Sync());

  std::size_t faces = Faces(app).size();
  for (int second = 0; second < 2; ++second) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(app.Sync());
    const std::size_t now = Faces(app).size();
    EXPECT_GT(now, faces) << "second " << second;
    faces = now;
  }
  // The restarted spinner set its timer again, but it is never run: no second stop.
  EXPECT_EQ(app.Ask("pluginnotices").value_or("?").find("Spinner: "), std::string::npos);
  const std::vector<std::vector<std::string>> rows = PluginRows(app);
  bool listed = false;
  for (const std::vector<std::string>& row : rows) {
    if (!row.empty() && row[0] == "spinner") listed = row.size() == 3 && row[1] == "on";
  }
  EXPECT_TRUE(listed) << app.Ask("plugins").value_or("");
  EXPECT_EQ(app.Ask("check"), "sound");
  Quit(app);
}

// A panel whose draw never ends is stopped after its second: the plugin restarts, the window
// goes on answering, the panel is not drawn again, and the plugin's command still runs.
TEST_F(PluginWindowTest, APanelWhoseDrawNeverEndsIsStoppedWhileTheWindowGoesOn) {
  WritePlugin("panelist", R"({"id":"panelist","name":"Panelist","version":"1.0","apiVersion":1})",
              "export function activate(context) {\n"
              "  context.addPanel({ id: 'stuck', title: 'Stuck', draw(ui) {\n"
              "    context.showMessage('drawn'); for (;;) {}\n"
              "  } }).show();\n"
              "  context.registerCommand({ id: 'hello', title: 'Hello', run() { context.showMessage('hello'); } });\n"
              "}\n");
  app_testing::WindowHarness& app = Start(PluginEnvironment());
  ASSERT_TRUE(Ready(app));
  // The draw waits for its turn of the frame budget at most a few frames.
  std::vector<std::string> notices;
  for (int frame = 0; frame < 20 && notices.empty(); ++frame) {
    ASSERT_TRUE(app.Sync());
    notices = Split(app.Ask("pluginnotices").value_or(""), '\n');
  }
  EXPECT_EQ(notices, std::vector<std::string>{"drawn"});
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("plugincommand", "panelist hello"), "ok");
  EXPECT_EQ(app.Ask("pluginnotices"), "hello") << "the stopped panel was drawn again";
  const std::vector<std::vector<std::string>> rows = PluginRows(app);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), (std::vector<std::string>{"panelist", "on", "-"}));
  EXPECT_EQ(app.Ask("quit"), "ok");
  const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
}

// The pump asks plugins with overlays for their drawings every frame: a failing overlay is
// reported once among the notices and removed, and the other overlay goes on drawing.
TEST_F(PluginWindowTest, AFailingOverlayIsReportedOnceAmongTheNotices) {
  WritePlugin("drawer", R"({"id":"drawer","name":"Drawer","version":"1.0","apiVersion":1})",
              "export function activate(context) {\n"
              "  context.addOverlay(() => { throw new Error('no ink'); });\n"
              "  context.addOverlay((view) => view.lines([[0, 0, 0], [1, 0, 0]]));\n}\n");
  app_testing::WindowHarness& app = Start(PluginEnvironment());
  ASSERT_TRUE(Ready(app));
  std::string notices;
  // A frame whose budget is spent puts the drawing off to a later one.
  for (int frame = 0; frame < 20 && notices.empty(); ++frame) {
    ASSERT_TRUE(app.Sync());
    notices = app.Ask("pluginnotices").value_or("");
  }
  EXPECT_EQ(notices, "Drawer: An overlay was removed after it failed: no ink");
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("pluginnotices"), "") << "the failed overlay was removed";
  EXPECT_EQ(app.Ask("quit"), "ok");
  const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
}

// With reloading on, an edit of a hand-placed plugin's entry module is picked up while the
// window runs: its command soon answers as edited, and the notice says it was reloaded.
TEST_F(PluginWindowTest, AnEditedPluginReloadsWhileReloadingIsOn) {
  const auto entry = [](const std::string& word) {
    return "export function activate(context) {\n"
           "  context.registerCommand({ id: 'say', title: 'Say', run() { context.showMessage('" +
           word + "'); } });\n}\n";
  };
  WritePlugin("echo", R"({"id":"echo","name":"Echo","version":"1.0","apiVersion":1})", entry("first"));
  app_testing::WindowHarness& app = Start(PluginEnvironment());
  ASSERT_TRUE(Ready(app));
  EXPECT_EQ(app.Ask("pluginreload", "2"), "unknown");
  ASSERT_EQ(app.Ask("pluginreload", "1"), "ok");
  ASSERT_EQ(app.Ask("plugincommand", "echo say"), "ok");
  EXPECT_EQ(app.Ask("pluginnotices"), "first");

  std::ofstream(Plugins() / "echo" / "index.js", std::ios::binary | std::ios::trunc) << entry("edited text");
  std::string notices;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (notices.find("edited text") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(app.Ask("plugincommand", "echo say"), "ok");
    notices += app.Ask("pluginnotices").value_or("") + "\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(notices.find("Reloaded Echo"), std::string::npos) << notices;
  EXPECT_TRUE(notices.ends_with("edited text\n")) << notices;
  EXPECT_EQ(PluginRows(app).back(), (std::vector<std::string>{"echo", "on", "-"}));
  Quit(app);
  EXPECT_TRUE(SavedState().reloadOnChange);
}

}  // namespace
