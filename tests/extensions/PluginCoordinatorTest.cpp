// The plugin coordinator through a recording host and session: its load, the order, guards and
// limits of its frame steps, the requests it takes from the window, its picture of the plugins
// and surfaces, and what it logs.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "extensions/PluginCoordinator.h"
#include "extensions/RecordingLinks.h"
#include "scripting/PluginDiscovery.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using extensions_testing::CallLog;
using extensions_testing::RecordingHost;
using extensions_testing::RecordingSession;

/// Collects the warnings logged while it lives.
class LogCapture {
 public:
  // The sink is a ring of 256 messages, so a test that logged more than that would lose its oldest
  // lines. The tests here log a handful at most.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    // The logger in place is kept before the swap, because the destructor has to put it back.
    // Without that, later tests would go on logging into this capture.
    previous_ = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("coordinator", sink_);
    // The pattern leaves the bare message, without time or level, so that whole lines can be
    // compared with the expected text.
    logger->set_pattern("%v");
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  // Returns the captured messages, oldest first. The formatter ends a message with the platform's
  // line end, one or two characters, which is stripped here so that the comparisons hold on any
  // platform.
  [[nodiscard]] std::vector<std::string> Lines() const {
    std::vector<std::string> lines = sink_->last_formatted();
    for (std::string& line : lines) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    }
    return lines;
  }
  // Counts the lines that contain the text, not its occurrences, so a line with the text twice
  // still counts once. The match is a substring, so a short text also counts longer messages that
  // contain it.
  [[nodiscard]] std::size_t Count(const std::string& text) const {
    std::size_t n = 0;
    for (const std::string& line : Lines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

 private:
  // Shared with the logger made in the constructor: the logger writes into it while Lines reads
  // from it.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

// A plugin without error, commands or surfaces, which the tests then fill in. Generation 1 is what
// the events and requests sent in the tests must name to match it.
scripting::PluginStatus Plugin(std::string id, std::string name) {
  scripting::PluginStatus status;
  status.manifest.id = std::move(id);
  status.manifest.name = std::move(name);
  status.generation = 1;
  return status;
}

// Without a third argument the shortcut is empty, so the command takes no part in shortcut
// clashes.
scripting::PluginCommand Command(std::string id, std::string title, std::string shortcut = {}) {
  scripting::PluginCommand command;
  command.id = std::move(id);
  command.title = std::move(title);
  command.shortcut = std::move(shortcut);
  return command;
}

scripting::PluginSurface Surface(std::string id, bool open = true) {
  scripting::PluginSurface surface;
  surface.id = std::move(id);
  // The title is built from the member, because the parameter was moved from on the line before
  // and its content can no longer be relied on.
  surface.title = "Title of " + surface.id;
  surface.open = open;
  return surface;
}

// An event counts for one plugin, one surface and one generation of that plugin. The key tells
// events apart in the tests, and the value is the same in each.
application::PluginUiInputAction WidgetEvent(std::string pluginId, std::string surfaceId, std::uint64_t generation,
                                             std::string key) {
  application::PluginUiInputAction action;
  action.pluginId = std::move(pluginId);
  action.surfaceId = std::move(surfaceId);
  action.generation = generation;
  action.event.key = std::move(key);
  action.event.value = true;
  return action;
}

class PluginCoordinatorTest : public ::testing::Test {
 protected:
  /// A coordinator on `folder` (none: no plugins folder).
  void Make(fs::path folder = {}) {
    // Host and session are handed over by reference and belong to the fixture, so a test can
    // change their canned answers after the coordinator is made. A second call to Make would
    // replace the coordinator but keep both recordings.
    coordinator_ = std::make_unique<extensions::PluginCoordinator>(host_, session_, std::move(folder),
                                                                    extensions_testing::RecordingServices(log_));
  }
  /// The calls of one Update, without the scope markers.
  std::vector<std::string> UpdateCalls() {
    // Clearing first limits the result to this one frame. It also discards what was recorded
    // before, so a test that still needs earlier calls must look at them before calling this.
    log_.calls.clear();
    coordinator_->Update();
    std::vector<std::string> calls;
    for (const std::string& call : log_.calls) {
      // A step is recorded between a "scope N" line and an "end" line. Dropping both leaves the
      // calls themselves, whose "@N" suffix still shows the limit they ran under.
      if (!call.starts_with("scope") && call != "end") calls.push_back(call);
    }
    return calls;
  }
  // Starts from an empty state, so that what comes back was written by this one call and nothing
  // is carried over from an earlier picture.
  application::PresentationState Describe() {
    application::PresentationState state;
    coordinator_->DescribeExtensions(state);
    return state;
  }

  // Declared before the host and session, which take a reference to it when they are constructed.
  // The coordinator comes last and so is destroyed first, while all three still exist.
  CallLog log_;
  RecordingHost host_{log_};
  RecordingSession session_{log_};
  std::unique_ptr<extensions::PluginCoordinator> coordinator_;
};

// ---- Load ----

TEST_F(PluginCoordinatorTest, LoadRunsOnceWithTheBuiltInFoldersFirstAndLogsPluginsThatDidNotLoad) {
  testing_support::ScratchFolder scratch("coordinator");
  const fs::path plugins = scratch.path() / "data" / "plugins";  // made by the load
  Make(plugins);
  // The first load makes the folder, so discovery finds an installed plugin only the next time
  // round; put one in place at once to see the order.
  fs::create_directories(plugins / "zeta");
  std::ofstream(plugins / "zeta" / "plugin.json") << "{}";
  scripting::PluginStatus broken = Plugin("broken", "Broken Tools");
  // The error alone sets this plugin apart from "Fine". The log line is expected for it and not
  // for the other, and it uses the manifest name, not the id.
  broken.error = "its entry module threw";
  host_.statuses = {Plugin("fine", "Fine"), broken};
  LogCapture captured;

  coordinator_->Load();
  // The callback must be in place before plugins load, and the load is the one call here that runs
  // inside a scope. The catalog fetch and the reading of the statuses come after the scope has
  // ended.
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"SetPluginCallback", "scope 60000", "Load @60000", "end",
                                                  "FetchCatalog", "Statuses"}));
  const std::vector<scripting::PluginFolder> builtIn = scripting::BuiltInPluginFolders();
  // One more than the built-in folders: the "zeta" plugin. The size is asserted so that the
  // indexing below can't run past the end.
  ASSERT_EQ(host_.loadedFolders.size(), builtIn.size() + 1);
  for (std::size_t i = 0; i < builtIn.size(); ++i) EXPECT_EQ(host_.loadedFolders[i].folder, builtIn[i].folder);
  EXPECT_EQ(host_.loadedFolders.back().folder, plugins / "zeta");
  EXPECT_EQ(captured.Lines(),
            (std::vector<std::string>{"Plugin 'Broken Tools' did not load: its entry module threw"}));

  log_.calls.clear();
  // A second load must return before it touches the host; otherwise the plugins would be loaded
  // twice.
  coordinator_->Load();
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(PluginCoordinatorTest, LoadWithoutAPluginsFolderLoadsOnlyTheBuiltInPluginsAndMakesAMissingFolder) {
  Make();
  coordinator_->Load();
  EXPECT_EQ(host_.loadedFolders.size(), scripting::BuiltInPluginFolders().size());

  testing_support::ScratchFolder scratch("coordinator");
  // Neither "a" nor "b" exists, so the load has to make the parents as well as the last folder.
  const fs::path missing = scratch.path() / "a" / "b" / "plugins";
  // A separate host keeps the first one's recorded folders apart, while the log and the session
  // are shared by the two coordinators.
  RecordingHost second(log_);
  extensions::PluginCoordinator other(second, session_, missing, extensions_testing::RecordingServices(log_));
  other.Load();
  EXPECT_TRUE(fs::is_directory(missing));
}

// The journal names the folder that the staged files belong in. The load must complete that move
// before it looks for plugins, so that "survey" is found at this start and not at the next.
TEST_F(PluginCoordinatorTest, LoadFinishesACutOffInstallBeforeDiscovery) {
  testing_support::ScratchFolder scratch("coordinator");
  const fs::path plugins = scratch.path() / "plugins";
  // The crash came after the journal and the staged files, before the folder moved in.
  fs::create_directories(plugins / ".survey-00000001.installing");
  std::ofstream(plugins / ".survey-00000001.installing" / "plugin.json") << R"({"id":"survey"})";
  std::ofstream(plugins / ".survey-00000001.journal") << R"({"directory":"survey"})";
  Make(plugins);
  coordinator_->Load();
  ASSERT_FALSE(host_.loadedFolders.empty());
  EXPECT_EQ(host_.loadedFolders.back().folder, plugins / "survey");
  // The manifest text is the one written into the staging folder, which shows that those very
  // files moved. With the journal gone as well, the next start has nothing left to finish.
  EXPECT_EQ(host_.loadedFolders.back().manifestText, R"({"id":"survey"})");
  EXPECT_FALSE(fs::exists(plugins / ".survey-00000001.journal"));
}

// ---- Frame steps ----

TEST_F(PluginCoordinatorTest, AnUpdateRunsEveryStepInOrderWithItsLimit) {
  Make();
  coordinator_->Load();
  coordinator_->Update();  // the load's synchronisation
  log_.calls.clear();
  coordinator_->Update();
  // Timers come first, then requests, deletions, reloads, notifications and drawing, so a frame
  // draws what its earlier steps changed. Taking the deletions needs no scope, as it runs no
  // script. Reloading gets 60000 because it starts plugins anew; the frame steps around it get
  // 5000.
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"scope 5000", "RunTimers @5000", "end", "scope 5000",
                                                  "PollRequests @5000", "end", "TakeQueuedDeletions", "scope 60000",
                                                  "ReloadChangedPlugins @60000", "end", "scope 5000",
                                                  "NotifyChanges @5000", "end", "scope 5000", "DrawSurfaces @5000",
                                                  "end", "scope 5000", "DrawViewport @5000", "end"}));
}

TEST_F(PluginCoordinatorTest, WhileAModelLoadsTheStepsThatNeedTheDocumentWaitAndKeepTheirQueues) {
  Make();
  coordinator_->Load();
  coordinator_->Update();
  session_.loading = true;
  // One deletion is queued while the model loads. It must still be there after the frame, since
  // taking it from the session without carrying it out would lose it.
  session_.deletions = {{"p", 1, {"a"}}};
  // Timers, polled requests, deletions and viewport drawing are absent from the list; reloading,
  // notifications and surface drawing go on.
  EXPECT_EQ(UpdateCalls(),
            (std::vector<std::string>{"ReloadChangedPlugins @60000", "NotifyChanges @5000", "DrawSurfaces @5000"}));
  EXPECT_EQ(session_.deletions.size(), 1u);
  EXPECT_TRUE(session_.viewports.size() == 1u);  // only the first frame's drawing

  session_.loading = false;
  // With loading over, the very next frame takes up the deletion that waited, without anyone
  // queuing it again.
  const std::vector<std::string> calls = UpdateCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "DeleteItems p 1 1 @60000"), calls.end());
  EXPECT_TRUE(session_.deletions.empty());
}

TEST_F(PluginCoordinatorTest, BeforeLoadOnlyTheQueuedPanelRequestsRun) {
  Make();
  // Before the load a frame makes no host call at all, not even for timers or drawing.
  EXPECT_TRUE(UpdateCalls().empty());
  // The request is accepted before the load and queued; the host hears of it in the update below.
  ASSERT_TRUE(coordinator_->HandleCommand(application::SetPluginEnabledAction{"p", true}));
  // Nothing to synchronise before the request; the request asks for it afterwards (the entries
  // and the tool registration share one read of the statuses).
  EXPECT_EQ(UpdateCalls(), (std::vector<std::string>{"SetEnabled p 1 @60000", "Statuses", "TakeNotices"}));
}

TEST_F(PluginCoordinatorTest, DeletionsMakeOneScopeEachThenOnePublicationAndNoneWithoutDeletions) {
  Make();
  coordinator_->Load();
  coordinator_->Update();
  log_.calls.clear();
  // A frame with nothing queued must neither delete nor publish the viewport state again. The log
  // is cleared just before, so the earlier frames don't count.
  coordinator_->Update();
  EXPECT_FALSE(log_.Has("DeleteItems p 1 1 @60000"));
  for (const std::string& call : log_.calls) EXPECT_FALSE(call.starts_with("SetViewportState")) << call;

  // The recorded call holds the plugin, its generation and the number of items: {"q", 4, {"b",
  // "c"}} becomes "DeleteItems q 4 2".
  session_.deletions = {{"p", 1, {"a"}}, {"q", 4, {"b", "c"}}};
  const std::vector<std::string> calls = UpdateCalls();
  const auto first = std::find(calls.begin(), calls.end(), "DeleteItems p 1 1 @60000");
  const auto second = std::find(calls.begin(), calls.end(), "DeleteItems q 4 2 @60000");
  const auto published = std::find(calls.begin(), calls.end(), "SetViewportState 640x480");
  // The three finds are asserted before they are compared, because an iterator at the end would
  // make the order checks below pass or fail for the wrong reason.
  ASSERT_NE(first, calls.end());
  ASSERT_NE(second, calls.end());
  ASSERT_NE(published, calls.end());
  EXPECT_LT(first, second);
  EXPECT_LT(second, published);
  // Two deletions, one publication: the state goes out after the last of them, not after each.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetViewportState 640x480"), 1);
}

TEST_F(PluginCoordinatorTest, AFrameWithoutOverlaysClearsTheSessionsAndWaitingNoticesAreTakenThatFrame) {
  Make();
  coordinator_->Load();
  coordinator_->Update();
  // The overlay names generation 2, and the session must receive that same number along with it.
  host_.overlays = {{"p", 2, nullptr}};
  coordinator_->Update();
  ASSERT_EQ(session_.viewports.back().size(), 1u);
  EXPECT_EQ(session_.viewports.back()[0].generation, 2u);
  host_.overlays.clear();
  host_.notices = {"p: its overlays drew more than 8 MiB"};
  coordinator_->Update();
  // The empty list has to reach the session. If the drawing step were skipped when there is
  // nothing to draw, the overlay of the frame before would stay on screen.
  EXPECT_TRUE(session_.viewports.back().empty());
  const application::PresentationState state = Describe();
  // The notice was put in place just before a single update, so the picture shows it without a
  // second frame.
  EXPECT_EQ(state.pluginNotice, "p: its overlays drew more than 8 MiB");
  EXPECT_EQ(state.pluginNoticeCount, 1u);
}

TEST_F(PluginCoordinatorTest, ARepeatedListenerFailureIsLoggedOnceUntilItChangesOrTheListenerRecovers) {
  Make();
  coordinator_->Load();
  LogCapture captured;
  // The flag says whether listeners were notified in the frame, and the list holds the failures.
  // Five equal frames give one log line per text, so the memory is kept by text and not merely by
  // the last failure.
  host_.notification = {true, {"Orbit Counter: boom", "Other: bad"}};
  for (int frame = 0; frame < 5; ++frame) coordinator_->Update();
  EXPECT_EQ(captured.Count("Plugin change listener failed in Orbit Counter: boom"), 1u);
  EXPECT_EQ(captured.Count("Plugin change listener failed in Other: bad"), 1u);
  // Frames without a change tell nobody and forget nothing.
  host_.notification = {false, {}};
  coordinator_->Update();
  host_.notification = {true, {"Orbit Counter: boom"}};
  coordinator_->Update();
  EXPECT_EQ(captured.Count("Plugin change listener failed in Orbit Counter: boom"), 1u);
  // A new text is logged; after a notification without the failure the old one comes back.
  host_.notification = {true, {"Orbit Counter: worse"}};
  coordinator_->Update();
  host_.notification = {true, {}};
  coordinator_->Update();
  host_.notification = {true, {"Orbit Counter: boom"}};
  coordinator_->Update();
  EXPECT_EQ(captured.Count("Plugin change listener failed in Orbit Counter: worse"), 1u);
  // Two lines in total: one from the first five frames and one from the last. The frame without a
  // notification in between added none, and the successful notification before the last frame is
  // what made the text new again.
  EXPECT_EQ(captured.Count("Plugin change listener failed in Orbit Counter: boom"), 2u);
}

// ---- Surfaces ----

TEST_F(PluginCoordinatorTest, WidgetEventsGoToOneInputPerSurfaceAndGenerationUnderTheLongLimit) {
  Make();
  coordinator_->Load();
  // Three events make two inputs: "a" and "b" share plugin, surface and generation 1 and keep
  // their order, while "c" names generation 2 and gets an input of its own.
  for (const application::PluginUiInputAction& event :
       {WidgetEvent("p", "s", 1, "a"), WidgetEvent("p", "s", 1, "b"), WidgetEvent("p", "s", 2, "c")}) {
    ASSERT_TRUE(coordinator_->HandleCommand(event));
  }
  const std::vector<std::string> calls = UpdateCalls();
  // With events waiting, drawing runs plugin handlers, so it gets 60000 in place of the usual
  // 5000.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawSurfaces @60000"), calls.end());
  ASSERT_EQ(host_.drawnInputs.size(), 2u);
  ASSERT_EQ(host_.drawnInputs[0].events.size(), 2u);
  EXPECT_EQ(host_.drawnInputs[0].events[0].key, "a");
  EXPECT_EQ(host_.drawnInputs[0].events[1].key, "b");
  EXPECT_EQ(host_.drawnInputs[1].generation, 2u);
  // Consumed: the next frame draws without events, under the short limit.
  const std::vector<std::string> next = UpdateCalls();
  EXPECT_NE(std::find(next.begin(), next.end(), "DrawSurfaces @5000"), next.end());
  EXPECT_TRUE(host_.drawnInputs.empty());
}

TEST_F(PluginCoordinatorTest, SurfacesAreDescribedWithCachedWidgetsAndAnUnknownKindIsAPanel) {
  Make();
  coordinator_->Load();
  scripting::PluginStatus plugin = Plugin("p", "Panels");
  plugin.generation = 3;
  scripting::PluginSurface odd = Surface("odd");
  // A value the surface kinds tested here don't cover, as a plugin could hand over. It must come
  // out as kind 0, the panel, and the dialog below as 1.
  odd.kind = static_cast<scripting::SurfaceKind>(7);
  plugincontract::PluginWidget image;
  image.kind = plugincontract::PluginWidgetKind::Image;
  image.text = "logo";
  plugincontract::PluginWidget column;
  column.kind = plugincontract::PluginWidgetKind::Column;
  // The image sits inside a column, so resolving it has to go down into the children and not stop
  // at the top level.
  column.children = {image};
  odd.widgets = std::make_shared<const std::vector<plugincontract::PluginWidget>>(
      std::vector<plugincontract::PluginWidget>{column});
  scripting::PluginSurface dialog = Surface("dlg", false);
  dialog.kind = scripting::SurfaceKind::Dialog;
  dialog.modal = true;
  // The closed dialog has the same list as the open panel. That it is still described without
  // widgets therefore comes from being closed, not from having none.
  dialog.widgets = odd.widgets;
  plugin.surfaces = {odd, dialog};
  host_.statuses = {plugin};
  const auto logo = std::make_shared<const drawing::ImageBitmap>();
  // Images are looked up by plugin id and the widget's text, here "p" and "logo".
  host_.images["p/logo"] = logo;

  coordinator_->Update();
  application::PresentationState state = Describe();
  ASSERT_EQ(state.pluginSurfaces.size(), 2u);
  // This refers into the local state, which is not reassigned later in the test. It therefore
  // keeps the first widget list alive, and the pointer comparisons below can't be fooled by a
  // reused address.
  const extensions::PluginSurfaceView& view = state.pluginSurfaces[0];
  EXPECT_EQ(view.kind, 0u);
  EXPECT_EQ(view.generation, 3u);
  EXPECT_EQ(view.title, "Title of odd");
  ASSERT_TRUE(view.widgets);
  EXPECT_EQ(view.widgets->at(0).children.at(0).image, logo);  // resolved in the copy
  EXPECT_EQ(odd.widgets->at(0).children.at(0).image, nullptr);  // the host's list untouched
  EXPECT_EQ(state.pluginSurfaces[1].kind, 1u);
  EXPECT_TRUE(state.pluginSurfaces[1].modal);
  EXPECT_FALSE(state.pluginSurfaces[1].widgets);  // closed

  // The same list again is shared, not copied; an image registered since stays unresolved.
  host_.images["p/logo"] = std::make_shared<const drawing::ImageBitmap>();
  coordinator_->Update();
  const auto shared = Describe().pluginSurfaces[0].widgets;
  // Compares the pointers, not the contents: an unchanged list must not be copied in each frame.
  EXPECT_EQ(shared, view.widgets);
  EXPECT_EQ(shared->at(0).children.at(0).image, logo);
  // Closing drops the cache entry; reopening copies and resolves again.
  host_.statuses[0].surfaces[0].open = false;
  coordinator_->Update();
  EXPECT_FALSE(Describe().pluginSurfaces[0].widgets);
  host_.statuses[0].surfaces[0].open = true;
  coordinator_->Update();
  const auto again = Describe().pluginSurfaces[0].widgets;
  EXPECT_NE(again, view.widgets);
  EXPECT_EQ(again->at(0).children.at(0).image, host_.images["p/logo"]);
  // A restarted plugin with the same list object is copied again too.
  host_.statuses[0].generation = 4;
  coordinator_->Update();
  EXPECT_NE(Describe().pluginSurfaces[0].widgets, again);
}

TEST_F(PluginCoordinatorTest, ADrawErrorIsLoggedOnceWhenItComesUpAndAgainWhenItComesBack) {
  Make();
  coordinator_->Load();
  scripting::PluginStatus plugin = Plugin("p", "Slow Panels");
  scripting::PluginSurface surface = Surface("s");
  surface.error = "Stopped: it took longer than 5 s to draw. Close and reopen it to try again.";
  plugin.surfaces = {surface};
  host_.statuses = {plugin};
  LogCapture captured;
  for (int frame = 0; frame < 3; ++frame) coordinator_->Update();
  // The message names the plugin and the surface by what the user sees, the name and the title,
  // not by the ids "p" and "s".
  const std::string logged =
      "Plugin 'Slow Panels' could not draw 'Title of s': Stopped: it took longer than 5 s to draw. Close and reopen "
      "it to try again.";
  EXPECT_EQ(captured.Count(logged), 1u);
  EXPECT_EQ(Describe().pluginSurfaces[0].error, *surface.error);
  host_.statuses[0].surfaces[0].error = "Malformed widgets: x";
  coordinator_->Update();
  host_.statuses[0].surfaces[0].error.reset();
  coordinator_->Update();
  EXPECT_EQ(Describe().pluginSurfaces[0].error, "");
  // The same text returns after a frame without an error, so it counts as new. That makes two
  // lines for this text and one for the malformed widgets.
  host_.statuses[0].surfaces[0].error = surface.error;
  coordinator_->Update();
  EXPECT_EQ(captured.Count("Malformed widgets: x"), 1u);
  EXPECT_EQ(captured.Count(logged), 2u);
}

// ---- Requests from the window ----

TEST_F(PluginCoordinatorTest, OnlyThePluginRequestsAreTakenAndTheirWorkWaitsForTheNextUpdate) {
  Make();
  // Two other alternatives of the request, made with default values. They must be refused with
  // false and leave the log empty, so that the caller can pass them on elsewhere.
  EXPECT_FALSE(coordinator_->HandleCommand(gui::AppRequest{std::in_place_index<33>}));
  EXPECT_FALSE(coordinator_->HandleCommand(gui::AppRequest{std::in_place_index<44>}));
  EXPECT_TRUE(log_.calls.empty());

  // These two settings go to the host at once, as the log shows before any update. The requests
  // below have to run plugin code or change plugins, so they wait.
  EXPECT_TRUE(coordinator_->HandleCommand(application::SetPluginReloadAction{true}));
  EXPECT_TRUE(coordinator_->HandleCommand(application::SetPluginCatalogAction{"https://catalog.example/c.json"}));
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"SetReloadOnChange 1", "SetCatalogUrl https://catalog.example/c.json"}));
  for (const gui::AppRequest& request : std::vector<gui::AppRequest>{
           application::RunPluginCommandAction{"p", "go"}, application::SetPluginEnabledAction{"p", false},
           application::SetPluginEnabledAction{"p", true}, application::SetPluginPermissionsAction{"p", true},
           application::RequestPluginFormatAction{"p", "f", false}, application::RequestPluginInstallAction{},
           application::ConfirmPluginInstallAction{true}, WidgetEvent("p", "s", 1, "k"),
           application::SetPluginSurfaceOpenAction{"p", "s", true}}) {
    EXPECT_TRUE(coordinator_->HandleCommand(request)) << request.index();
  }
  // Nothing ran yet: the format request only brought the entries up to date to find its format.
  for (std::size_t i = 2; i < log_.calls.size(); ++i) {
    EXPECT_TRUE(log_.calls[i] == "Statuses" || log_.calls[i] == "TakeNotices") << log_.calls[i];
  }

  // The host now fails its calls, so that each of the five requests that reach it has a message to
  // show.
  host_.failure = scripting::ScriptError{4, "No plugin named 'p' is installed", std::nullopt};
  log_.calls.clear();
  coordinator_->Update();
  std::vector<std::string> requests;
  for (const std::string& call : log_.calls) {
    if (call.starts_with("RunCommand") || call.starts_with("Set") || call.starts_with("Install")) {
      requests.push_back(call);
    }
  }
  // The requests run in the order they were sent. Turning the plugin off and on again is therefore
  // two calls; the later request does not replace the earlier one.
  EXPECT_EQ(requests, (std::vector<std::string>{"RunCommand p go @60000", "SetEnabled p 0 @60000",
                                                "SetEnabled p 1 @60000", "SetPermissionsGranted p 1 @60000",
                                                "SetSurfaceOpen p s 1 @60000"}));
  // Each failure reaches the message line once its scope has ended; the install answer with
  // nothing pending shows nothing.
  EXPECT_EQ(session_.messages.size(), 5u);
  // A message shown while a script scope is open is recorded with this mark, so its absence shows
  // that the scopes were closed first.
  for (const std::string& call : log_.calls) EXPECT_EQ(call.find("(inside a scope)"), std::string::npos) << call;
  EXPECT_EQ(log_.Count("scope 60000"), 6u);
}

// ---- The picture of the plugins ----

TEST_F(PluginCoordinatorTest, EntriesCopyThePluginsWithTheirPermissionsVerdictsAndCommands) {
  // The bytes C3 A9 are the UTF-8 form of an accented e. The folder must come out of the picture
  // with the same bytes, whatever the platform's own path encoding.
  Make("/tmp/pl\xC3\xA9nora/plugins");
  scripting::PluginStatus first = Plugin("net", "Net Tools");
  first.manifest.version = "1.2";
  // The manifest says what the plugin asks for, and the next line what it was granted. The lines
  // shown follow the request and take their verdict from the grant: file dialogs and a.example are
  // refused, b.example is allowed.
  first.manifest.permissions = {true, false, {"a.example", "b.example"}};
  first.permissions = {false, false, {"b.example"}};
  // A standing of 4 comes out as status 0, while the 2 of the second plugin is passed on as it is.
  first.catalogStanding = 4;
  first.filesDigest = std::string(64, 'a');
  scripting::PluginCommand tool = Command("pencil", "Pencil");
  tool.isTool = true;
  // False is not the same as no value: a tool has a tick that is off, while the plain command
  // "count" has no tick at all.
  tool.checked = false;
  tool.when = 1;
  first.commands = {tool, Command("count", "Count")};
  first.fileFormats = {{"pts", "Point Cloud", {"pts", "xyz"}, false}};
  scripting::PluginStatus second = Plugin("rev", "Reviewed");
  second.catalogStanding = 2;
  second.error = "did not start";
  host_.statuses = {first, second};
  host_.catalogUrl = "https://catalog.example/c.json";
  host_.catalogSource = "catalog.example";
  coordinator_->Load();
  const application::PresentationState state = Describe();

  ASSERT_EQ(state.plugins.size(), 2u);
  const extensions::PluginEntry& net = state.plugins[0];
  EXPECT_EQ(net.version, "1.2");
  EXPECT_EQ(net.error, "");
  EXPECT_EQ(net.catalogStatus, 0u);
  EXPECT_EQ(net.digest, std::string(64, 'a'));
  EXPECT_EQ(net.permissions,
            (std::vector<extensions::PluginPermissionEntry>{
                {"Show file dialogs, and read or write the files you choose", false},
                {"Connect to a.example", false},
                {"Connect to b.example", true}}));
  ASSERT_EQ(net.commands.size(), 2u);
  EXPECT_TRUE(net.commands[0].checked.has_value());
  EXPECT_TRUE(net.commands[0].needsSelection);
  EXPECT_FALSE(net.commands[1].checked.has_value());
  EXPECT_EQ(net.fileFormats, (std::vector<extensions::PluginFileFormatEntry>{{"pts", "Point Cloud", {"pts", "xyz"}, false}}));
  EXPECT_EQ(state.plugins[1].catalogStatus, 2u);
  EXPECT_EQ(state.plugins[1].error, "did not start");
  EXPECT_EQ(state.pluginsFolder, "/tmp/pl\xC3\xA9nora/plugins");
  EXPECT_EQ(state.pluginCatalogError, "");
  EXPECT_EQ(state.pluginCatalogUrl, "https://catalog.example/c.json");
  EXPECT_EQ(state.pluginCatalogSource, "catalog.example");

  // Without a change nothing is asked of the host again.
  log_.calls.clear();
  (void)Describe();
  // The entries are cached between changes. The catalog error set below still shows up at once, so
  // it is read for each picture and not kept with the entries.
  EXPECT_FALSE(log_.Has("Statuses"));
  host_.catalogError = "The catalog URL must use https";
  EXPECT_EQ(Describe().pluginCatalogError, "The catalog URL must use https");
}

TEST_F(PluginCoordinatorTest, AShortcutClashIsLoggedByTheFirstSynchronisationOnly) {
  Make();
  scripting::PluginStatus first = Plugin("a", "Alpha");
  // Ctrl+S is reserved and is taken away, while Alt+S is free and stays. Ctrl+Shift+K goes to the
  // first plugin in the list, so the second one's command loses it.
  first.commands = {Command("k", "Knife", "Ctrl+Shift+K"), Command("s", "Save Copy", "Ctrl+S"),
                    Command("alts", "Alt Save", "Alt+S")};
  scripting::PluginStatus second = Plugin("b", "Beta");
  second.commands = {Command("k2", "Kite", "Ctrl+Shift+K"), Command("q", "Quit", "Alt+F4")};
  host_.statuses = {first, second};
  LogCapture captured;
  coordinator_->Load();
  for (int frame = 0; frame < 3; ++frame) {
    // The rebuild starts again from the host's own shortcuts, so the same clashes are found and
    // settled three times. Still there must be three log lines, not nine.
    ASSERT_TRUE(coordinator_->HandleCommand(application::SetPluginCatalogAction{"x"}));  // rebuilds the entries
    const application::PresentationState state = Describe();
    EXPECT_EQ(state.plugins[0].commands[0].shortcut, "Ctrl+Shift+K");
    EXPECT_EQ(state.plugins[0].commands[1].shortcut, "");
    EXPECT_EQ(state.plugins[0].commands[2].shortcut, "Alt+S");
    EXPECT_EQ(state.plugins[1].commands[0].shortcut, "");
    EXPECT_EQ(state.plugins[1].commands[1].shortcut, "");
  }
  EXPECT_EQ(captured.Lines(), (std::vector<std::string>{"Alpha can't use Ctrl+S for Save Copy: it is already taken",
                                                        "Beta can't use Ctrl+Shift+K for Kite: it is already taken",
                                                        "Beta can't use Alt+F4 for Quit: it is already taken"}));
}

TEST_F(PluginCoordinatorTest, ThreeNoticesTakenAtOnceLeaveTheLastAndCountThree) {
  Make();
  coordinator_->Load();
  coordinator_->Update();
  EXPECT_EQ(Describe().pluginNoticeCount, 0u);
  // One synchronisation takes all three. The picture has room for a single text, so the last one
  // stays and the count tells that there were more.
  host_.notices = {"one", "two", "three"};
  host_.timersRan = true;  // asks for a synchronisation
  coordinator_->Update();
  host_.timersRan = false;
  application::PresentationState state = Describe();
  EXPECT_EQ(state.pluginNotice, "three");
  EXPECT_EQ(state.pluginNoticeCount, 3u);
  // No new notice arrives in this frame. The text is kept and the count stays at 3, as it is a
  // running total and not the number taken in the last frame.
  coordinator_->Update();
  state = Describe();
  EXPECT_EQ(state.pluginNotice, "three");
  EXPECT_EQ(state.pluginNoticeCount, 3u);
}

TEST(ShortcutConflictsTest, OnlyTheFourteenReservedTextsAreTaken) {
  EXPECT_EQ(extensions::ReservedShortcuts().size(), 14u);
  std::vector<extensions::PluginEntry> entries(1);
  entries[0].name = "P";
  // Seven shortcuts are tried and three are reserved. The other four are near misses, such as
  // Shift+F4 beside Alt+F4, so a match on part of the text would show up here.
  for (const char* shortcut : {"Ctrl+Shift+V", "Alt+F4", "Ctrl+Y", "Ctrl+Alt+S", "Alt+S", "Ctrl+Shift+Y", "Shift+F4"}) {
    extensions::PluginCommandEntry command;
    command.title = shortcut;
    command.shortcut = shortcut;
    entries[0].commands.push_back(command);
  }
  const std::vector<std::string> messages = extensions::ResolveShortcutConflicts(entries);
  EXPECT_EQ(messages, (std::vector<std::string>{"P can't use Ctrl+Shift+V for Ctrl+Shift+V: it is already taken",
                                                "P can't use Alt+F4 for Alt+F4: it is already taken",
                                                "P can't use Ctrl+Y for Ctrl+Y: it is already taken"}));
  // The first call cleared the three shortcuts it reported, so a second call on the same entries
  // has nothing left to settle.
  EXPECT_TRUE(extensions::ResolveShortcutConflicts(entries).empty());  // settled again: nothing new
  EXPECT_EQ(entries[0].commands[3].shortcut, "Ctrl+Alt+S");
}

}  // namespace
