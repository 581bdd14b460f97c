// The shell's request dispatch on a session that never initialised (its start-up failed): every
// alternative reaches the handler of its row, the settings land in "preferences.json", a
// request without a value is dropped, and recovery files are switched off and on.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "app/AppImpl.h"
#include "app/Preferences.h"
#include "app/support/RecordingGui.h"
#include "application/RequestNames.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace application;  // NOLINT(google-build-using-namespace): the request names

// Reads in binary mode so that comparisons against the file are byte for byte. A file that cannot
// be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Expands the index pack into one braced list: for I = 0, 1, 2 it builds three requests, each
// holding the value-initialised alternative of that index. The position in the vector therefore
// equals the request's index(), which the tests below rely on. Every alternative must be default
// constructible for this to compile.
template <std::size_t... I>
std::vector<gui::AppRequest> DefaultRequests(std::index_sequence<I...>) {
  return {gui::AppRequest(std::in_place_index<I>)...};
}

/// One default request of every alternative, in index order.
std::vector<gui::AppRequest> EveryAlternative() {
  // The length comes from the variant itself, so an added alternative lengthens the list and the
  // row table below fails until it has a row for it.
  return DefaultRequests(std::make_index_sequence<std::variant_size_v<gui::AppRequest>>());
}

/// Sets GTK_THEME for one scope and restores what was there.
class ThemeVariable {
 public:
  // A null value removes the variable for the scope, which is not the same as setting it to an
  // empty string.
  explicit ThemeVariable(const char* value) {
    // The old value is copied into a string before the change, because the pointer from getenv may
    // no longer be valid after setenv or unsetenv.
    if (const char* old = std::getenv("GTK_THEME")) old_ = old;
    if (value != nullptr) {
      ::setenv("GTK_THEME", value, 1);
    } else {
      ::unsetenv("GTK_THEME");
    }
  }
  ~ThemeVariable() {
    if (old_) {
      ::setenv("GTK_THEME", old_->c_str(), 1);
    } else {
      ::unsetenv("GTK_THEME");
    }
  }
  // A copy would restore the variable a second time, when its own scope ends.
  ThemeVariable(const ThemeVariable&) = delete;
  ThemeVariable& operator=(const ThemeVariable&) = delete;

 private:
  // Empty when the variable was not set before, so the destructor knows to remove it again and not
  // to set it to "".
  std::optional<std::string> old_;
};

class RequestDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before ownership moves to the app. It is valid only as long as
    // app_.shell_gui keeps that object; a test that resets shell_gui must not use gui_ afterwards.
    auto recording = std::make_unique<app_testing::RecordingGui>();
    gui_ = recording.get();
    app_.shell_gui = std::move(recording);
    app_.preferences_path = preferences_;
  }
  /// A queue of one request, as a frame hands it on.
  void Dispatch(gui::AppRequest request) {
    // Each call builds a fresh queue, so nothing one dispatch leaves in it can reach the next.
    std::vector<gui::AppRequest> queue;
    queue.push_back(std::move(request));
    app_.DispatchRequests(queue);
  }
  // Loads the file anew at each call, so a test sees what was really written and not a value held
  // in memory.
  Preferences Stored() const { return LoadPreferences(preferences_); }

  // The order of these members matters: preferences_ is built from scratch_, and destruction runs
  // in reverse, so the app and all it owns are gone before the scratch folder is.
  testing_support::ScratchFolder scratch_{"app-dispatch"};
  const fs::path preferences_ = scratch_.path() / "preferences.json";
  App::Impl app_{AppOptions{}};
  app_testing::RecordingGui* gui_ = nullptr;
};

TEST_F(RequestDispatchTest, EveryAlternativeReachesTheHandlerOfItsRow) {
  // Session: the session's gate answers, on the message line. Shell: served here, nothing on
  // the message line; `check` sees the effect.
  enum class Route { Session, Shell };
  // One run of consecutive indexes, both ends included, that share a route. The check runs after
  // each index of the run, not once per row; an empty function means there is nothing further to
  // look at.
  struct Row {
    std::size_t first;
    std::size_t last;
    Route route;
    std::function<void()> check;
  };
  std::vector<gui::AppRequest> requests = EveryAlternative();
  // These positions get values with an effect that can be told from the defaults. Assignment picks
  // the alternative by type and not by position, so each number here must be the index of that
  // type in the variant, or the slot would change its index.
  requests[33] = RunScriptFileAction{L"tour.js"};
  requests[49] = SetRecoveryFilesAction{true};
  requests[50] = SetInterfaceThemeAction{1};
  requests[52] = SetEnvironmentAction{2, 10, 20, 30};
  requests[53] = SetFeedbackEmailAction{"me@example.org"};
  requests[54] = SetCustomShortcutsAction{{{"tool.line", "L"}}};
  // Shared by the rows whose request must end quietly: no dialog is asked for, and neither a
  // pending continuation nor a quit is left behind.
  const auto nothingAsked = [this] {
    EXPECT_TRUE(gui_->asked.empty());
    EXPECT_FALSE(app_.continue_after_save);
    EXPECT_FALSE(app_.quit_requested);
  };
  const std::vector<Row> rows = {
      {0, 9, Route::Session, {}},
      {10, 10, Route::Session, [this] { EXPECT_FALSE(fs::exists(preferences_)) << "units the session refused"; }},
      {11, 22, Route::Session, {}},
      {23, 23, Route::Shell,
       [this] {
         // Open is always offered.
         ASSERT_EQ(gui_->asked.size(), 1u);
         EXPECT_EQ(gui_->asked[0].purpose, FileDialogPurpose::OpenModel);
         // All rows run on the same app, so the recorded dialog is cleared here; otherwise the
         // nothingAsked checks of the next rows would find it.
         gui_->asked.clear();
         gui_->opened.clear();
       }},
      {24, 26, Route::Shell, nothingAsked},  // save, its answers: no document to save
      {27, 27, Route::Shell, nothingAsked},  // import: nothing editable
      {28, 28, Route::Session, {}},
      {29, 32, Route::Shell, nothingAsked},  // exports: nothing editable; no script runtime
      {33, 33, Route::Shell,
       [this] {
         ASSERT_TRUE(app_.queued_script.has_value());
         EXPECT_EQ(app_.queued_script->script, fs::path("tour.js"));
         EXPECT_FALSE(app_.queued_script->show_errors);
       }},
      {34, 43, Route::Session, {}},  // no plugin coordinator: the session's path
      {44, 46, Route::Shell, {}},    // no console
      {47, 47, Route::Shell, [this] { EXPECT_TRUE(app_.workspace_capture_pending); }},
      {48, 48, Route::Shell, {}},  // no usage statistics client
      {49, 49, Route::Shell, [this] { EXPECT_EQ(Stored().recovery_files, true); }},
      {50, 50, Route::Shell,
       [this] {
         EXPECT_EQ(Stored().theme, InterfaceTheme::Light);
         EXPECT_TRUE(gui_->themes.empty()) << "the menu has set light itself";
       }},
      {51, 51, Route::Shell, {}},  // no recovery store
      {52, 52, Route::Shell,
       [this] {
         EXPECT_EQ(Stored().environment, (drawing::Environment{drawing::Backdrop::Plain, {10, 20, 30}}));
       }},
      {53, 53, Route::Shell, [this] { EXPECT_EQ(Stored().feedback_email, "me@example.org"); }},
      {54, 54, Route::Shell,
       [this] {
         EXPECT_EQ(Stored().shortcuts, (std::map<std::string, std::string>{{"tool.line", "L"}}));
       }},
      {55, 114, Route::Session, {}},
      {115, 115, Route::Shell, [this] { EXPECT_FALSE(app_.quit_requested) << "no window to ask"; }},
  };
  std::size_t next = 0;
  for (const Row& row : rows) {
    // Proves that there is no gap or overlap: the row {0, 9} sets next to 10, so the following row
    // must start at 10. It is an ASSERT because the rows after a mismatch would be checked against
    // the wrong expectations.
    ASSERT_EQ(row.first, next) << "the rows cover every index once, in order";
    next = row.last + 1;
    for (std::size_t index = row.first; index <= row.last; ++index) {
      const gui::AppRequest& request = requests[index];
      SCOPED_TRACE(fmt::format("{} {}", index, RequestName(request)));
      // The text of the message line is the same for each refused request, so it alone can't show
      // that this request was answered. The serial read just before the dispatch can: it must grow
      // by exactly one for the session's rows and stay as it is for the shell's.
      const std::uint64_t serial = app_.session.MessageSerial();
      Dispatch(request);
      switch (row.route) {
        case Route::Session:
          EXPECT_EQ(app_.session.Message(), "Session is not initialized");
          EXPECT_EQ(app_.session.MessageSerial(), serial + 1);
          break;
        case Route::Shell:
          EXPECT_EQ(app_.session.MessageSerial(), serial);
          break;
      }
      if (row.check) row.check();
    }
  }
  // The last row ends at 115, so next is 116 here. Comparing it with the size catches alternatives
  // added at the end of the variant, which the check inside the loop does not see.
  EXPECT_EQ(next, requests.size());
}

/// Takes the plugin alternatives and records every request it was offered.
struct TakingPlugins final : App::Impl::PluginPump {
  void AnimateCamera() override {}
  void Load() override {}
  void Update() override {}
  bool HandleCommand(const gui::AppRequest& request) override {
    offered.push_back(request.index());
    // The same range as the row {34, 43} of the table above, where the session answers because no
    // plugins are set.
    return request.index() >= 34 && request.index() <= 43;
  }
  std::vector<std::size_t> offered;
};

TEST_F(RequestDispatchTest, ThePluginsAreOfferedEveryRequestFirstAndWhatTheyTakeGoesNowhereElse) {
  auto plugins = std::make_unique<TakingPlugins>();
  // The reference is taken before the pump moves into the app, which owns it from then on; it ends
  // with the reset at the bottom of this test.
  TakingPlugins& taking = *plugins;
  app_.plugins = std::move(plugins);
  std::vector<gui::AppRequest> every = EveryAlternative();
  // The end iterator is exclusive, so this copies eleven requests. The last, 44, is one the pump
  // declines, which shows that declined requests are offered too and then go on.
  std::vector<gui::AppRequest> queue(every.begin() + 34, every.begin() + 45);  // 34 to 44
  const std::uint64_t serial = app_.session.MessageSerial();
  app_.DispatchRequests(queue);
  EXPECT_EQ(taking.offered, (std::vector<std::size_t>{34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44}));
  // Only 44 (the console's) went on, and the shell serves it without the message line; none
  // of the plugin requests reached the session's gate.
  EXPECT_EQ(app_.session.MessageSerial(), serial);
  app_.plugins.reset();
}

TEST_F(RequestDispatchTest, RequestsAreServedInQueueOrderEachToItsEnd) {
  std::vector<gui::AppRequest> queue;
  // The two settings alternate and each is set twice, so the stored result depends on the order:
  // served backwards, the file would hold "first" and the light theme.
  queue.emplace_back(SetFeedbackEmailAction{"first"});
  queue.emplace_back(SetInterfaceThemeAction{1});
  queue.emplace_back(SetFeedbackEmailAction{"second"});
  queue.emplace_back(SetInterfaceThemeAction{0});
  app_.DispatchRequests(queue);
  EXPECT_EQ(Stored().feedback_email, "second");
  EXPECT_EQ(Stored().theme, InterfaceTheme::Dark);
}

struct Throwing {};
/// Throws when converted, so that the variant it is emplaced into loses its value.
struct ThrowingRename {
  // The conversion runs inside emplace, while the variant builds its new alternative. By then the
  // old value may already be destroyed, and the exception leaves the variant without one.
  operator RenameSceneAction() const { throw Throwing{}; }  // NOLINT(google-explicit-constructor)
};

TEST_F(RequestDispatchTest, ARequestWithoutAValueIsLoggedAndDropped) {
  std::vector<gui::AppRequest> queue(2, SetFeedbackEmailAction{"kept"});
  try {
    queue[0].emplace<RenameSceneAction>(ThrowingRename{});
  } catch (const Throwing&) {
  }
  // The standard allows a variant to keep its old value when emplace throws, so the state this
  // test needs is checked before it is used.
  ASSERT_TRUE(queue[0].valueless_by_exception());
  // The default logger is swapped for one that keeps its last 16 messages in memory, where the
  // test can read them.
  const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("dispatch", sink));
  const std::uint64_t serial = app_.session.MessageSerial();
  EXPECT_NO_THROW(app_.DispatchRequests(queue));
  // Restored before the first ASSERT below, since a failed ASSERT returns at once and would leave
  // the test's logger in place for later tests.
  spdlog::set_default_logger(previous);
  const std::vector<std::string> logged = sink->last_formatted();
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged.front().find("Dropped a request that holds no value"), std::string::npos) << logged.front();
  EXPECT_EQ(app_.session.MessageSerial(), serial);
  EXPECT_EQ(Stored().feedback_email, "kept") << "the requests after it are still served";
}

TEST_F(RequestDispatchTest, EachSettingReplacesItsOwnMemberAndKeepsTheRest) {
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the first dispatch reads it. The "plugin.panel" member belongs to none of the settings changed
  // here and must survive each rewrite.
  std::ofstream(preferences_) << R"({"feedbackEmail": "old@example.org", "plugin.panel": [1, 2],)"
                              << R"( "shortcuts": {"edit.undo": "Ctrl+Z", "edit.redo": "Ctrl+Y"}, "theme": "light"})";
  Dispatch(SetFeedbackEmailAction{""});
  Dispatch(SetCustomShortcutsAction{{{"tool.line", "L"}}});
  const Preferences stored = Stored();
  EXPECT_EQ(stored.feedback_email, "") << "an empty address is stored, not removed";
  EXPECT_EQ(stored.shortcuts, (std::map<std::string, std::string>{{"tool.line", "L"}})) << "replaced whole";
  EXPECT_EQ(stored.theme, InterfaceTheme::Light);
  const std::string text = ReadAll(preferences_);
  EXPECT_NE(text.find("\"feedbackEmail\": \"\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"plugin.panel\""), std::string::npos) << text;
  // Python's json reads the file the requests wrote.
  const std::string command = fmt::format(
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "sys.exit(0 if d[\"feedbackEmail\"] == \"\" and d[\"plugin.panel\"] == [1, 2] else 1)' '{}'",
      preferences_.string());
  // Zero means that python3 started, parsed the file and found both values. A parse error or a
  // differing value ends it with another status.
  EXPECT_EQ(std::system(command.c_str()), 0);

  Dispatch(SetCustomShortcutsAction{});
  EXPECT_EQ(ReadAll(preferences_).find("shortcuts"), std::string::npos) << "an empty map removes the member";
}

TEST_F(RequestDispatchTest, UnknownThemesAndBackdropsStoreNothing) {
  std::ofstream(preferences_)
      << R"({"environment": {"backdrop": "plain", "studioColor": "#010203"}, "theme": "light"})";
  // Comparing the raw text is stricter than comparing loaded preferences: even a rewrite with
  // equal values but other spacing would show.
  const std::string before = ReadAll(preferences_);
  // The modes with a meaning in these tests are 0 for dark, 1 for light and 2 for the system's, so
  // 3 is the first value past them.
  Dispatch(SetInterfaceThemeAction{3});
  Dispatch(SetEnvironmentAction{7, 1, 2, 3});
  EXPECT_EQ(ReadAll(preferences_), before);
  EXPECT_TRUE(gui_->themes.empty());
}

TEST_F(RequestDispatchTest, WithoutADataFolderNothingIsStored) {
  app_.preferences_path.clear();
  const fs::path cwd = fs::current_path();
  // With an empty path, a file written by mistake under a relative name would land in the working
  // directory. Moving that into the scratch folder, still empty at this point, makes such a file
  // visible.
  fs::current_path(scratch_.path());
  Dispatch(SetInterfaceThemeAction{1});
  Dispatch(SetFeedbackEmailAction{"a@b"});
  // The working directory belongs to the whole process, so it is put back before the check.
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_empty(scratch_.path()));
}

TEST_F(RequestDispatchTest, MatchSystemTellsTheInterfaceWhetherTheSystemIsLight) {
  struct Case {
    const char* variable;  ///< GTK_THEME, or none
    bool light;
  };
  const Case cases[] = {{nullptr, false}, {"Adwaita", true}, {"Adwaita:dark", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable != nullptr ? c.variable : "unset");
    // Must be in place before the dispatch, and is undone at the end of each pass, so the cases
    // depend neither on each other nor on the theme of the desktop that runs the tests.
    const ThemeVariable theme(c.variable);
    gui_->themes.clear();
    Dispatch(SetInterfaceThemeAction{2});
    EXPECT_EQ(gui_->themes, (std::vector<std::pair<std::uint8_t, bool>>{{2, c.light}}));
    EXPECT_EQ(Stored().theme, InterfaceTheme::System);
  }
  // Without an interface the mode is stored all the same.
  app_.shell_gui.reset();
  // The recording interface is destroyed by now and gui_ dangles, so only the stored file is
  // checked from here on.
  Dispatch(SetInterfaceThemeAction{0});
  EXPECT_EQ(Stored().theme, InterfaceTheme::Dark);
}

TEST_F(RequestDispatchTest, AThemeChangeKeepsADamagedFileAsideOnce) {
  const std::string damaged = "{\"theme\": \"light\", \"shortcuts\": {\"edit.undo\": \"Ctrl+Z\"";  // cut short
  std::ofstream(preferences_) << damaged;
  Dispatch(SetInterfaceThemeAction{0});
  const fs::path aside = scratch_.path() / "preferences.json.damaged";
  // The copy holds the damaged text byte for byte, so what the user had in it can still be
  // recovered by hand.
  EXPECT_EQ(ReadAll(aside), damaged);
  EXPECT_EQ(Stored().theme, InterfaceTheme::Dark);
  // The file is sound now: later changes leave the kept copy alone.
  fs::remove(aside);
  // With the first copy removed, a second one made by this change would show up as a new file.
  Dispatch(SetInterfaceThemeAction{1});
  EXPECT_FALSE(fs::exists(aside));
}

TEST_F(RequestDispatchTest, TurningRecoveryFilesOffWaitsForTheWriteAndRemovesThem) {
  app_.recovery_folder = scratch_.path() / "recovery";
  Dispatch(SetRecoveryFilesAction{true});
  ASSERT_TRUE(app_.recovery.has_value());
  // Taken as a copy, because the store that hands it out is gone once recovery is switched off.
  const std::string firstId = app_.recovery->Id();
  const fs::path copy = recovery::RecoveryPath(app_.recovery_folder, firstId, ".plen");
  const fs::path description = recovery::RecoveryPath(app_.recovery_folder, firstId, ".json");
  // A large write, still under way when the switch is turned off.
  app_.recovery->BeginWrite(std::vector<std::uint8_t>(32u << 20, 7), recovery::RecoveryInfo{});
  // The write of 32 MiB was begun just above. Were the store dropped without waiting for it, the
  // files could appear after their removal, and the checks below would find them.
  Dispatch(SetRecoveryFilesAction{false});
  EXPECT_FALSE(app_.recovery.has_value());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(description));
  EXPECT_EQ(Stored().recovery_files, false);
  EXPECT_TRUE(fs::is_empty(app_.recovery_folder)) << "the lock file goes with the store";

  Dispatch(SetRecoveryFilesAction{true});
  ASSERT_TRUE(app_.recovery.has_value());
  // Turning the switch on again makes a new store with its own id, so its files don't share names
  // with those of the first.
  EXPECT_NE(app_.recovery->Id(), firstId);
  EXPECT_EQ(Stored().recovery_files, true);
}

}  // namespace

TEST_F(RequestDispatchTest, AScriptPathThatIsNotUtf8KeepsItsBytes) {
  // A Linux file name is bytes: one that no text encoding round-trips must reach the queue as is.
  const fs::path script = scratch_.path() / std::string("caf\xE9-\xFF.js");
  Dispatch(RunScriptFileAction{script});
  ASSERT_TRUE(app_.queued_script.has_value());
  // native() gives the stored bytes without any conversion, so this compares exactly what the file
  // system would be given.
  EXPECT_EQ(app_.queued_script->script.native(), script.native());
}

namespace {

TEST_F(RequestDispatchTest, TheStatisticsSwitchReachesTheReporterAndIsIgnoredWithoutOne) {
  Dispatch(SetUsageStatisticsAction{false});  // no reporter: nothing to switch, nothing stored
  EXPECT_FALSE(fs::exists(scratch_.path() / "analytics.txt"));
  // A closed local port: the messages fail on the reporter's thread and are dropped.
  app_.usage_statistics = telemetry::MakeUsageStatistics(scratch_.path() / "analytics.txt", "http://127.0.0.1:9/stats",
                                                         "linux", "0.25", "off");
  ASSERT_TRUE(app_.usage_statistics);
  // With no settings file yet, the reporter starts switched on, so the first switch below is a
  // real change.
  ASSERT_TRUE(app_.usage_statistics->IsEnabled());
  Dispatch(SetUsageStatisticsAction{false});
  EXPECT_FALSE(app_.usage_statistics->IsEnabled());
  // The choice is read back from the file as well as from the reporter, since it has to outlast
  // this object.
  EXPECT_FALSE(telemetry::LoadSettings(scratch_.path() / "analytics.txt").enabled);
  Dispatch(SetUsageStatisticsAction{true});
  EXPECT_TRUE(app_.usage_statistics->IsEnabled());
  EXPECT_TRUE(telemetry::LoadSettings(scratch_.path() / "analytics.txt").enabled);
}

}  // namespace
