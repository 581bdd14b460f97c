// The coordinator's tool, camera, file and install steps through a recording host and session:
// plugin tools registered and run, tool selections, camera moves, plugin imports, exports and
// file dialogs, and the install road from the chosen package to the confirmed install.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "extensions/PluginCoordinator.h"
#include "extensions/RecordingLinks.h"
#include "support/HostRig.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using extensions_testing::CallLog;
using extensions_testing::RecordingHost;
using extensions_testing::RecordingSession;

// Enabled, unlike in the coordinator's other tests, because a plugin's tools are registered while
// it is on. The version is what the install preview compares a new package with.
scripting::PluginStatus Plugin(std::string id, std::string name) {
  scripting::PluginStatus status;
  status.manifest.id = std::move(id);
  status.manifest.name = std::move(name);
  status.manifest.version = "1.0";
  status.enabled = true;
  status.generation = 1;
  return status;
}

// A tool is a command with the tool flag set. Its tick starts as off, and the coordinator sets it
// from the active tool when it describes the plugins.
scripting::PluginCommand Tool(std::string id) {
  scripting::PluginCommand command;
  command.id = std::move(id);
  command.title = "Tool " + command.id;
  command.isTool = true;
  command.checked = false;
  return command;
}

scripting::PluginCommand Command(std::string id) {
  scripting::PluginCommand command;
  command.id = std::move(id);
  command.title = "Command " + command.id;
  return command;
}

class PluginCoordinatorWorkTest : public ::testing::Test {
 protected:
  // Starts from the recording services and replaces two of them, the file dialog and the clock, so
  // that the test decides what is chosen and how much time has passed.
  void Make(fs::path folder = {}) {
    extensions::CoordinatorServices services = extensions_testing::RecordingServices(log_);
    // Returns at once, as a dialog that has opened but has no answer yet. The test gives the
    // answer later through CompleteDialog, or never.
    services.openFileDialog = [this](extensions::PluginDialogRequest request) {
      log_.Add("openFileDialog " + std::to_string(static_cast<int>(request.kind)) + " " + request.title);
      dialogs_.push_back(std::move(request));
      return true;
    };
    // Reads the member at each call, so adding to now_ moves the coordinator's time without
    // waiting.
    services.clock = [this] { return now_; };
    coordinator_ =
        std::make_unique<extensions::PluginCoordinator>(host_, session_, std::move(folder), std::move(services));
  }
  /// Loaded with one plugin "p" holding the tool "t" and the command "c".
  void MakeLoaded(fs::path folder = {}) {
    scripting::PluginStatus plugin = Plugin("p", "Pen");
    plugin.commands = {Tool("t"), Command("c")};
    // Two formats share the id "pts" and differ in the last flag: false is the importer, which
    // also takes "xyz", and true is the exporter. A request must therefore name the direction as
    // well as the id.
    plugin.fileFormats = {{"pts", "Point cloud", {"pts", "xyz"}, false}, {"pts", "Point cloud", {"pts"}, true}};
    host_.statuses = {plugin};
    Make(std::move(folder));
    coordinator_->Load();
    // This update is the first synchronisation and registers the tool, which the recording session
    // numbers 100. The log is cleared afterwards, so the tests see their own calls alone.
    coordinator_->Update();
    log_.calls.clear();
  }
  // Picks the recorded calls that start with the prefix and keeps their order. Calls made outside
  // the prefix, such as scopes, are left out.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> calls;
    for (const std::string& call : log_.calls) {
      if (call.starts_with(prefix)) calls.push_back(call);
    }
    return calls;
  }
  application::PresentationState Describe() {
    application::PresentationState state;
    coordinator_->DescribeExtensions(state);
    return state;
  }

  CallLog log_;
  RecordingHost host_{log_};
  RecordingSession session_{log_};
  // A fixed point that moves when a test adds to it. It is declared before the coordinator, which
  // reads it through the clock service and is destroyed first.
  std::chrono::steady_clock::time_point now_{std::chrono::seconds(100)};
  std::vector<extensions::PluginDialogRequest> dialogs_;
  std::unique_ptr<extensions::PluginCoordinator> coordinator_;
};

// ---- Plugin tools ----

TEST_F(PluginCoordinatorWorkTest, ToolsAreRegisteredAtTheFirstSynchronisationAndCheckedWhileActive) {
  scripting::PluginStatus plugin = Plugin("p", "Pen");
  plugin.commands = {Tool("t"), Command("c")};
  host_.statuses = {plugin};
  Make();
  coordinator_->Load();
  coordinator_->Update();
  EXPECT_EQ(Calls("Register"), (std::vector<std::string>{"Register p/t"}));

  // The menu copy ticks the tool only while it is the active tool; the command keeps its own.
  session_.activeTool = 100;
  application::PresentationState state = Describe();
  ASSERT_EQ(state.plugins.size(), 1u);
  ASSERT_EQ(state.plugins[0].commands.size(), 2u);
  EXPECT_EQ(state.plugins[0].commands[0].checked, std::optional<bool>(true));
  EXPECT_EQ(state.plugins[0].commands[1].checked, std::nullopt);
  session_.activeTool = 3;
  EXPECT_EQ(Describe().plugins[0].commands[0].checked, std::optional<bool>(false));

  // Turned off: the tool goes.
  host_.statuses[0].enabled = false;
  ASSERT_TRUE(coordinator_->HandleCommand(application::SetPluginEnabledAction{"p", false}));
  log_.calls.clear();
  coordinator_->Update();
  EXPECT_EQ(Calls("Unregister"), (std::vector<std::string>{"Unregister 100"}));
}

TEST_F(PluginCoordinatorWorkTest, QueuedToolEventsRunInOneScopeAndTheirStatesGoBackToTheSession) {
  MakeLoaded();
  // The first tool has one event and the second none, yet both belong to the same run. The outputs
  // set below are what the host answers, and they must reach the session in that order.
  session_.toolInputs = {{"p", "t", {plugincontract::PluginToolEvent{}}}, {"p", "u", {}}};
  host_.toolOutputs = {{"p", "t", {}}, {"p", "u", {}}};
  coordinator_->Update();
  ASSERT_EQ(host_.toolRuns.size(), 1u);
  ASSERT_EQ(host_.toolRuns[0].size(), 2u);
  EXPECT_EQ(host_.toolRuns[0][0].toolId, "t");
  EXPECT_EQ(host_.toolRuns[0][0].events.size(), 1u);
  EXPECT_EQ(Calls("RunTools"), (std::vector<std::string>{"RunTools 2 @60000"}));
  EXPECT_EQ(session_.appliedStates, (std::vector<std::string>{"p/t", "p/u"}));

  // Nothing queued and no refresh: no run, no scope for it.
  log_.calls.clear();
  // The queue was emptied by the run before, so the same events can't be run twice.
  coordinator_->Update();
  EXPECT_TRUE(Calls("RunTools").empty());
}

TEST_F(PluginCoordinatorWorkTest, ARefreshRunsTheActivePluginToolWithoutEventsAndNoBuiltInTool) {
  struct Case {
    const char* name;
    tools::ToolId active;
    std::size_t runs;
  };
  MakeLoaded();
  host_.timersRan = true;  // timers ran every frame: the tools draw their state again
  // 100 is the plugin's tool and 3 the built-in select tool. With the refresh asked for in both
  // cases, the active tool alone decides whether there is a run.
  for (const Case& c : {Case{"plugin tool active", 100, 1}, Case{"select tool active", 3, 0}}) {
    SCOPED_TRACE(c.name);
    host_.toolRuns.clear();
    session_.activeTool = c.active;
    coordinator_->Update();
    ASSERT_EQ(host_.toolRuns.size(), c.runs);
    if (c.runs == 1) {
      ASSERT_EQ(host_.toolRuns[0].size(), 1u);
      EXPECT_EQ(host_.toolRuns[0][0].toolId, "t");
      EXPECT_TRUE(host_.toolRuns[0][0].events.empty());
    }
  }
}

TEST_F(PluginCoordinatorWorkTest, ACommandNamingAToolSelectsItWithoutRunningTheCommand) {
  MakeLoaded();
  // Both requests look the same to the caller. The first names a tool and becomes a selection, the
  // second a plain command that goes to the host.
  ASSERT_TRUE(coordinator_->HandleCommand(application::RunPluginCommandAction{"p", "t"}));
  ASSERT_TRUE(coordinator_->HandleCommand(application::RunPluginCommandAction{"p", "c"}));
  coordinator_->Update();
  EXPECT_EQ(Calls("Select"), (std::vector<std::string>{"Select 100"}));
  EXPECT_EQ(Calls("RunCommand"), (std::vector<std::string>{"RunCommand p c @60000"}));
  EXPECT_EQ(session_.activeTool, 100);

  // A refused selection shows the session's reason.
  session_.selectFailure = "The document can't be edited now";
  ASSERT_TRUE(coordinator_->HandleCommand(application::RunPluginCommandAction{"p", "t"}));
  coordinator_->Update();
  // The list holds the refusal and nothing else, so the earlier successful selection showed no
  // message.
  EXPECT_EQ(session_.messages, (std::vector<std::string>{"The document can't be edited now"}));
}

TEST_F(PluginCoordinatorWorkTest, APluginsToolRequestSelectsItsToolOrTheSelectToolWhenCurrent) {
  struct Case {
    const char* name;
    std::string toolId;
    std::uint64_t generation;
    std::vector<std::string> selects;
  };
  MakeLoaded();
  // The plugin runs as generation 1. A request from generation 7 is ignored even though it names a
  // real tool, and so is an id that was not registered. The empty id gives the select tool, number
  // 3.
  for (const Case& c : {Case{"its tool", "t", 1, {"Select 100"}}, Case{"the empty id", "", 1, {"Select 3"}},
                        Case{"a tool it never registered", "x", 1, {}},
                        Case{"a plugin restarted since", "t", 7, {}}}) {
    SCOPED_TRACE(c.name);
    log_.calls.clear();
    host_.toolRequest = scripting::PluginToolRequest{c.toolId, {"p", c.generation, 1}};
    coordinator_->Update();
    EXPECT_EQ(Calls("Select"), c.selects);
    // A request left in place would be tried again in each frame, and a refused one would never go
    // away.
    EXPECT_FALSE(host_.toolRequest.has_value());  // taken, whatever came of it
  }
}

// ---- Camera moves ----

TEST_F(PluginCoordinatorWorkTest, ACameraRequestIsSetOrGlidedFrameByFrameAndAStaleOneIsDropped) {
  MakeLoaded();
  const model::Camera start = session_.camera;
  const model::Camera goal{{10, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0};

  // The origin names generation 7 while the plugin is at 1, so the camera must not move.
  host_.cameraRequest = scripting::PluginCameraRequest{goal, 0, {"p", 7, 1}};
  coordinator_->Update();
  EXPECT_TRUE(Calls("SetCamera").empty());

  // The same goal from the running generation, over 1000 milliseconds. The time counts from this
  // update, where the clock stands at its start value.
  host_.cameraRequest = scripting::PluginCameraRequest{goal, 1000, {"p", 1, 1}};
  coordinator_->Update();
  // The first step at once, on the move's own clock, and the view published again.
  EXPECT_TRUE(extensions::SameCamera(session_.camera, model::InterpolateCamera(start, goal, 0.0, 0)));
  EXPECT_EQ(Calls("SetViewportState").size(), 1u);
  now_ += std::chrono::milliseconds(250);
  coordinator_->AnimateCamera();
  // 250 of 1000 milliseconds is a quarter of the way. The position comes from the start camera and
  // the elapsed time, not from adding up steps, so the frame rate has no influence on it.
  EXPECT_TRUE(extensions::SameCamera(session_.camera, model::InterpolateCamera(start, goal, 0.25, 0)));
  now_ += std::chrono::milliseconds(750);
  coordinator_->AnimateCamera();
  // 250 and 750 make the full 1000, and the camera must then stand on the goal itself. The next
  // call, another 100 later, no longer sets anything.
  EXPECT_TRUE(extensions::SameCamera(session_.camera, goal));
  log_.calls.clear();
  now_ += std::chrono::milliseconds(100);
  coordinator_->AnimateCamera();
  EXPECT_TRUE(Calls("SetCamera").empty());  // the move ended
}

TEST_F(PluginCoordinatorWorkTest, TheUserMovingTheCameraStopsTheGlide) {
  MakeLoaded();
  const model::Camera goal{{10, 0, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0};
  host_.cameraRequest = scripting::PluginCameraRequest{goal, 1000, {"p", 1, 1}};
  coordinator_->Update();
  const model::Camera orbited{{0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 45.0};
  // Stands for the user's orbiting: the session's camera no longer equals the one the glide set
  // last. That difference is how the move is found to be interrupted.
  session_.camera = orbited;
  log_.calls.clear();
  now_ += std::chrono::milliseconds(500);
  coordinator_->AnimateCamera();
  // Half of the time has passed, so a glide still running would have set the camera here and
  // thrown away the user's view.
  EXPECT_TRUE(Calls("SetCamera").empty());
  EXPECT_TRUE(extensions::SameCamera(session_.camera, orbited));
}

// ---- Imports, exports and plugin file dialogs ----

TEST_F(PluginCoordinatorWorkTest, AMenuImportAsksForItsDialogAndRunsOnceOnTheChosenFile) {
  MakeLoaded();
  // The dialog is asked for inside this call; no update comes before the checks below.
  ASSERT_TRUE(coordinator_->HandleCommand(application::RequestPluginFormatAction{"p", "pts", false}));
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].kind, extensions::PluginDialogKind::Import);
  EXPECT_EQ(dialogs_[0].title, "Import Point cloud");
  EXPECT_EQ(dialogs_[0].filter, "Point cloud{.pts,.xyz}");

  // The first argument says which dialog is answered: 2 is the import, and the other tests use 1
  // for a plugin's own save dialog, 3 for the export and 4 for the install.
  coordinator_->CompleteDialog(2, fs::path("/data/scan.pts"));
  coordinator_->Update();
  // A second frame with nothing new. The import must have left the queue after its success, or the
  // file would be read in twice.
  coordinator_->Update();
  ASSERT_EQ(host_.fileRuns.size(), 1u);
  EXPECT_EQ(host_.fileRuns[0].path, fs::path("/data/scan.pts"));
  EXPECT_EQ(host_.fileRuns[0].origin, (scripting::PluginOrigin{"p", 1, 1}));
  EXPECT_EQ(Calls("Import"), (std::vector<std::string>{"Import p pts @60000"}));
}

TEST_F(PluginCoordinatorWorkTest, AnExportProposesTheDocumentsNameAndACancelRunsNothing) {
  MakeLoaded();
  session_.documentPath = "/work/House.plen";
  ASSERT_TRUE(coordinator_->HandleCommand(application::RequestPluginFormatAction{"p", "pts", true}));
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].kind, extensions::PluginDialogKind::Export);
  // The proposal is the document's name without its folder, with its extension replaced by the
  // format's: "/work/House.plen" gives "House.pts".
  EXPECT_EQ(dialogs_[0].path, fs::path("House.pts"));
  coordinator_->CompleteDialog(3, std::nullopt);
  coordinator_->Update();
  EXPECT_TRUE(host_.fileRuns.empty());
}

TEST_F(PluginCoordinatorWorkTest, ADroppedFileGoesToTheImporterOfItsExtension) {
  MakeLoaded();
  // The extension is compared without regard to case, so ".XYZ" finds the importer for "xyz", and
  // the path is passed on as it was written. For ".obj" there is no importer, and false leaves the
  // file to the caller.
  EXPECT_TRUE(coordinator_->OpenWithFileFormat("/data/SCAN.XYZ"));
  EXPECT_FALSE(coordinator_->OpenWithFileFormat("/data/scan.obj"));
  coordinator_->Update();
  ASSERT_EQ(host_.fileRuns.size(), 1u);
  EXPECT_FALSE(host_.fileRuns[0].exporter);
  EXPECT_EQ(host_.fileRuns[0].path, fs::path("/data/SCAN.XYZ"));
}

TEST_F(PluginCoordinatorWorkTest, ARefusedImportIsRetriedForTenSecondsThenDroppedWithItsMessage) {
  MakeLoaded();
  host_.fileFailure = scripting::ScriptError{3, "Document is unavailable", std::nullopt};
  ASSERT_TRUE(coordinator_->OpenWithFileFormat("/data/a.pts"));
  ASSERT_TRUE(coordinator_->OpenWithFileFormat("/data/b.pts"));
  // The first try of a.pts happens here, at 100 seconds on the test's clock, and its ten seconds
  // run from this point.
  coordinator_->Update();
  now_ += std::chrono::seconds(9);
  coordinator_->Update();
  EXPECT_EQ(host_.fileRuns.size(), 2u);  // the front one, twice; the second waits behind it
  EXPECT_TRUE(session_.messages.empty());
  // Now at 110, ten seconds after the first try. The next refusal is the last for a.pts, and its
  // message carries the plugin's name in front.
  now_ += std::chrono::seconds(1);
  host_.fileRuns.clear();
  coordinator_->Update();
  EXPECT_EQ(session_.messages, (std::vector<std::string>{"Pen: Document is unavailable"}));
  // The first run is the last try of a.pts, the second the first try of b.pts in the same frame.
  // That one was refused too but shows no message, as its own ten seconds have just begun.
  ASSERT_GE(host_.fileRuns.size(), 2u);
  EXPECT_EQ(host_.fileRuns[1].path, fs::path("/data/b.pts"));  // the next one ran at once
}

TEST_F(PluginCoordinatorWorkTest, APluginDialogIsShownAndItsAnswerDelivered) {
  MakeLoaded();
  scripting::PluginFileDialog dialog;
  dialog.pluginId = "p";
  dialog.save = true;
  dialog.title = "Save points";
  dialog.filters = {{"Points", {"pts"}}};
  dialog.name = "cloud.pts";
  // The same generation as the loaded plugin, so the dialog belongs to the run that is still
  // there.
  dialog.generation = 1;
  host_.fileDialogs = {dialog};
  coordinator_->Update();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].kind, extensions::PluginDialogKind::Save);
  EXPECT_EQ(dialogs_[0].filter, "Points{.pts}");
  EXPECT_EQ(dialogs_[0].path, fs::path("cloud.pts"));
  coordinator_->Update();
  EXPECT_TRUE(host_.dialogAnswers.empty());  // not answered yet

  coordinator_->CompleteDialog(1, fs::path("/out/cloud.pts"));
  coordinator_->Update();
  ASSERT_EQ(host_.dialogAnswers.size(), 1u);
  // The chosen path reaches the host in the update after the answer, not inside CompleteDialog
  // itself.
  EXPECT_EQ(host_.dialogAnswers[0], std::optional<fs::path>("/out/cloud.pts"));

  // A plugin that may no longer have a dialog gets an answer without a file, no dialog.
  host_.fileDialogs = {dialog};
  host_.mayShowFileDialogs = false;
  coordinator_->Update();
  coordinator_->Update();
  EXPECT_EQ(dialogs_.size(), 1u);
  ASSERT_EQ(host_.dialogAnswers.size(), 2u);
  // The empty answer matters: the plugin is waiting for its dialog, and dropping the request
  // silently would leave it waiting.
  EXPECT_EQ(host_.dialogAnswers[1], std::nullopt);
}

// ---- Installing ----

class PluginCoordinatorInstallTest : public PluginCoordinatorWorkTest {
 protected:
  // Sets up one built-in plugin and one installed at version 0.9, so that a package can be new, an
  // update or a forbidden replacement depending on its id.
  void SetUp() override {
    scripting::PluginStatus builtIn = Plugin("builtin.shapes", "Shapes");
    builtIn.builtIn = true;
    scripting::PluginStatus installed = Plugin("acme.stamp", "Stamp");
    installed.manifest.version = "0.9";
    host_.statuses = {builtIn, installed};
    Make(scratch_.path() / "plugins");
    coordinator_->Load();
    coordinator_->Update();
    log_.calls.clear();
  }
  // Writes an unpacked package to disk and returns its manifest, which is what the user picks in
  // the dialog. The name is made from the id, so a test can tell the package's name from that of
  // the installed plugin.
  fs::path Package(const std::string& id, const std::string& version) {
    const fs::path folder = scratch_.path() / "packages" / (id + "-" + version);
    extensions_testing::WriteFiles(
        folder, {{"plugin.json", R"({"id":")" + id + R"(","name":"Name of )" + id + R"(","version":")" + version +
                                     R"(","author":"Ada","description":"Stamps.","apiVersion":1,)" +
                                     R"("permissions":{"network":["a.example"]}})"},
                 {"index.js", "export function activate() {}\n"}});
    return folder / "plugin.json";
  }

  testing_support::ScratchFolder scratch_{"plenora_coordinator_install"};
};

TEST_F(PluginCoordinatorInstallTest, TheChosenPackageIsPreviewedAndInstalledOnlyAfterYes) {
  ASSERT_TRUE(coordinator_->HandleCommand(application::RequestPluginInstallAction{}));
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].kind, extensions::PluginDialogKind::Install);

  host_.catalogStanding = 3;
  // This can't equal the 64 characters of the real digest, so the preview must report that the
  // files differ from the ones pinned before.
  host_.pinnedDigest = "0000";
  // The preview is ready as soon as the dialog is answered; the picture below is taken without an
  // update in between.
  coordinator_->CompleteDialog(4, Package("acme.stamp", "1.0"));
  const application::PresentationState state = Describe();
  ASSERT_TRUE(state.installPreview.has_value());
  EXPECT_EQ(state.installPreview->name, "Name of acme.stamp");
  EXPECT_EQ(state.installPreview->author, "Ada");
  EXPECT_EQ(state.installPreview->permissionLines, (std::vector<std::string>{"Connect to a.example"}));
  EXPECT_EQ(state.installPreview->installedVersion, std::optional<std::string>("0.9"));
  EXPECT_EQ(state.installPreview->catalogStatus, 3u);
  EXPECT_TRUE(state.installPreview->digestChanged);
  EXPECT_EQ(state.installPreview->digest.size(), 64u);
  // The host is asked with the digest of the package's own files, the same one the preview shows,
  // so the standing belongs to exactly this content.
  EXPECT_EQ(Calls("CatalogStanding"),
            (std::vector<std::string>{"CatalogStanding acme.stamp 1.0 " + state.installPreview->digest}));
  coordinator_->Update();
  EXPECT_TRUE(Calls("Install").empty());  // nothing before the answer

  // The answer is queued like the other requests, and the install itself runs in the next update
  // under the long limit.
  ASSERT_TRUE(coordinator_->HandleCommand(application::ConfirmPluginInstallAction{true}));
  coordinator_->Update();
  EXPECT_EQ(Calls("Install"), (std::vector<std::string>{"Install acme.stamp @60000"}));
  EXPECT_FALSE(Describe().installPreview.has_value());
}

TEST_F(PluginCoordinatorInstallTest, NoCancelAndRefusedPackagesInstallNothing) {
  // No: the package goes.
  coordinator_->CompleteDialog(4, Package("acme.new", "1.0"));
  ASSERT_TRUE(Describe().installPreview.has_value());
  ASSERT_TRUE(coordinator_->HandleCommand(application::ConfirmPluginInstallAction{false}));
  coordinator_->Update();
  EXPECT_FALSE(Describe().installPreview.has_value());

  // A cancelled dialog, a built-in id and an unreadable package: no preview, messages for the two.
  coordinator_->CompleteDialog(4, std::nullopt);
  // Refused by its id. The message uses the name of the built-in plugin, "Shapes", and not the one
  // the package claims for itself.
  coordinator_->CompleteDialog(4, Package("builtin.shapes", "2.0"));
  coordinator_->CompleteDialog(4, scratch_.path() / "missing.zip");
  EXPECT_FALSE(Describe().installPreview.has_value());
  // Two messages for three answers: cancelling is the user's own choice and says nothing.
  ASSERT_EQ(session_.messages.size(), 2u);
  EXPECT_EQ(session_.messages[0], "Shapes is built into Plenora and can't be replaced.");
  EXPECT_TRUE(session_.messages[1].starts_with("Could not install the plugin: ")) << session_.messages[1];
  ASSERT_TRUE(coordinator_->HandleCommand(application::ConfirmPluginInstallAction{true}));
  coordinator_->Update();
  // The log hasn't been cleared since the setup, so this covers the declined package as well as
  // the late yes with nothing pending.
  EXPECT_TRUE(Calls("Install").empty());
}

}  // namespace
