// The update window on a scripted fetcher: its menu entries, the offer panel's placement,
// width limit and buttons, the addresses its buttons open through the desktop's opener, and
// the check dialog's texts in each state.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Version.h"
#include "gui/ImUpdates.h"
#include "gui/support/GuiHarness.h"

namespace {

/// Whether the last frame drew the window of that name.
bool Shown(const char* name) {
  // ImGui keeps a window's record after it stops being drawn, so finding it is not enough.
  // WasActive tells whether the last finished frame drew it.
  const ImGuiWindow* window = ImGui::FindWindowByName(name);
  return window != nullptr && window->WasActive;
}

using gui_test::ItemsLabelled;
using gui_test::WindowDriver;
using updates::CheckState;

// Runs nothing: the test completes each request itself.
struct FetchLog {
  // A record of every request made; cancelling does not remove anything here, so its size counts
  // all starts.
  std::vector<http::FetchRequest> started;
  // Tests put results in here, and the fetcher hands them over when asked.
  std::vector<std::pair<std::uint64_t, http::FetchResult>> completed;
  // Raised before use, so the first request gets 1 and 0 means that none has started.
  std::uint64_t lastId = 0;
};

// Never touches the network. The log is shared because the checker owns the fetcher, while the
// test still has to read requests and supply answers.
class ScriptedFetcher final : public http::Fetcher {
 public:
  explicit ScriptedFetcher(std::shared_ptr<FetchLog> log) : log_(std::move(log)) {}
  std::uint64_t Start(http::FetchRequest request) override {
    log_->started.push_back(std::move(request));
    return ++log_->lastId;
  }
  void Cancel(std::uint64_t id) override {
    // An answer already queued for a cancelled request is dropped, so TakeCompleted can't deliver
    // it afterwards.
    std::erase_if(log_->completed, [id](const auto& entry) { return entry.first == id; });
  }
  std::vector<std::pair<std::uint64_t, http::FetchResult>> TakeCompleted() override {
    // The exchange empties the queue as it returns it, so each result is delivered once.
    return std::exchange(log_->completed, {});
  }

 private:
  std::shared_ptr<FetchLog> log_;
};

// Builds a successful answer as raw JSON. The arguments go in unescaped, so they must not hold
// quotes or backslashes. With empty notes the notes_url key is left out altogether, which is how
// an offer without notes is made.
http::FetchResult Release(const std::string& version, const std::string& notes) {
  std::string json = R"({"version":")" + version + R"(","download_url":"https://d.example/get/)" + version + R"(")";
  if (!notes.empty()) json += R"(,"notes_url":")" + notes + R"(")";
  json += "}";
  return http::FetchResponse{200, {}, {json.begin(), json.end()}};
}

/// The update window drawn alone over a view area, with its checker on a scripted fetcher.
struct UpdatesRig {
  // Declared first so that it is built before the update window and destroyed after it.
  WindowDriver driver;
  gui::ImUpdates updates;
  std::shared_ptr<FetchLog> log = std::make_shared<FetchLog>();
  // The default view is 600 wide and 480 high, and does not start at the origin, so a panel placed
  // without regard to the view's corner is noticed.
  ImVec2 areaMin{100, 80};
  ImVec2 areaMax{700, 560};

  UpdatesRig() {
    // The clock always returns 1000 hours, so no time passes during a test. The program's own
    // version is the one compared against, and it must parse, since the result is dereferenced
    // unchecked.
    updates.SetChecker(std::make_unique<updates::UpdateChecker>(
        std::make_unique<ScriptedFetcher>(log), "https://updates.example/latest",
        *updates::ParseVersion(base::Version()), driver.harness.folder.path() / "updates.txt",
        updates::UpdateSettings{}, [] { return std::chrono::nanoseconds(std::chrono::hours(1000)); }));
    // The callback reads the area anew in each frame, so a test may change it after construction.
    // It captures this, so a rig must stay where it was built.
    driver.Draw([this](std::vector<gui::AppRequest>&) { updates.Draw(areaMin, areaMax); });
  }
  /// The running request answers; two frames take and show it.
  void Answer(http::FetchResult result) {
    // With no request started there is no id to answer. The assertion leaves only this helper, not
    // the calling test.
    ASSERT_FALSE(log->started.empty());
    // The answer goes to the latest request; earlier ones stay unanswered.
    log->completed.emplace_back(log->lastId, std::move(result));
    driver.Frames(2);
  }
  /// The offer panel of the last frame, when it was drawn.
  static ImGuiWindow* Panel() {
    ImGuiWindow* window = ImGui::FindWindowByName(gui::ImUpdates::kPanelName);
    return window != nullptr && window->WasActive ? window : nullptr;
  }
  void RunMenuEntry(const std::string& label) {
    // A label that matches nothing runs nothing and reports nothing, so callers must check the
    // effect.
    for (gui::MenuEntry& entry : updates.GetMenuEntries()) {
      if (entry.label == label && entry.action) entry.action();
    }
  }
};

std::vector<std::string> PanelButtons() {
  std::vector<std::string> labels;
  // The result follows this fixed order and not the order on screen, so it proves which buttons
  // exist but not how they are laid out.
  for (const char* label : {"Download", "What's new", "Skip this version", "Not now"}) {
    if (!ItemsLabelled(label).empty()) labels.emplace_back(label);
  }
  return labels;
}

TEST(UpdatesWindow, WithoutACheckerThereAreNoEntriesAndNothingIsDrawn) {
  WindowDriver driver;
  gui::ImUpdates updates;
  driver.Draw([&](std::vector<gui::AppRequest>&) { updates.Draw({0, 0}, {800, 600}); });
  driver.Frames(3);
  // With no checker set there is nothing to run, so the menu offers neither the check nor the
  // toggle.
  EXPECT_TRUE(updates.GetMenuEntries().empty());
  EXPECT_EQ(UpdatesRig::Panel(), nullptr);
  EXPECT_FALSE(Shown(gui::ImUpdates::kDialogName));
  EXPECT_TRUE(PanelButtons().empty());
}

TEST(UpdatesWindow, TheMenuHasTheCheckAndTheAutomaticToggleWhichFlips) {
  UpdatesRig rig;
  std::vector<gui::MenuEntry> entries = rig.updates.GetMenuEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].label, "Check for Updates...");
  EXPECT_EQ(entries[1].label, "Check for Updates Automatically");
  EXPECT_EQ(entries[1].toggle, std::optional<bool>(true));
  // The entries are a snapshot: the action changes the checker, and the list has to be fetched
  // again to see the toggle as false.
  entries[1].action();
  EXPECT_FALSE(rig.updates.Checker()->AutomaticChecks());
  EXPECT_EQ(rig.updates.GetMenuEntries()[1].toggle, std::optional<bool>(false));
}

TEST(UpdatesWindow, TheOfferShowsAtTheViewsTopRightWithinTheWidthLimit) {
  struct Case {
    float width;
    bool shown;
  };
  // 264 is the narrowest view that shows the panel: less a margin of 12 on each side it leaves
  // 240. At 263 the offer is withheld.
  for (const Case& c : {Case{263, false}, Case{264, true}, Case{600, true}}) {
    SCOPED_TRACE(c.width);
    UpdatesRig rig;
    rig.areaMax.x = rig.areaMin.x + c.width;
    rig.driver.Frames(1);  // the automatic check starts
    rig.Answer(Release("99.0", "https://d.example/notes"));
    // The checker has the update in every case, so a missing panel is due to the width and not to
    // a failed check.
    ASSERT_NE(rig.updates.Checker()->AvailableUpdate(), nullptr);
    ImGuiWindow* panel = UpdatesRig::Panel();
    ASSERT_EQ(panel != nullptr, c.shown);
    if (!panel) continue;
    // The view less both margins, but at most 460: a view of 600 would allow 576 and is capped,
    // one of 264 gives 240. Half a pixel is allowed for rounding.
    EXPECT_LE(panel->Size.x, std::min(c.width - 24, 460.0f) + 0.5f);
    EXPECT_NEAR(panel->Pos.x + panel->Size.x, rig.areaMax.x - 12, 0.5f);
    EXPECT_NEAR(panel->Pos.y, rig.areaMin.y + 12, 0.5f);
    const std::string own(base::Version());
    // The drawn text comes back without spaces, so the expected text has none. Only the beginning
    // is compared because the button labels follow it.
    const std::string expected = "Plenora99.0isavailableYou'reusingversion" + own + ".";
    EXPECT_EQ(gui_test::DrawnText(gui::ImUpdates::kPanelName).substr(0, expected.size()), expected);
  }
}

TEST(UpdatesWindow, AnOfferWithoutNotesHasThreeButtons) {
  for (const bool notes : {false, true}) {
    SCOPED_TRACE(notes);
    UpdatesRig rig;
    rig.driver.Frames(1);
    rig.Answer(Release("99.0", notes ? "https://d.example/notes" : ""));
    const std::vector<std::string> expected =
        notes ? std::vector<std::string>{"Download", "What's new", "Skip this version", "Not now"}
              : std::vector<std::string>{"Download", "Skip this version", "Not now"};
    EXPECT_EQ(PanelButtons(), expected);
  }
}

/// A stand-in opener that appends its one argument to a file.
std::filesystem::path RecordingOpener(const std::filesystem::path& folder) {
  const std::filesystem::path script = folder / "opener.sh";
  // The quoted argument keeps an address in one piece, and appending keeps earlier ones. The
  // temporary stream closes at the end of this statement, so the script is complete before it is
  // run. The folder's path must not hold a single quote.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (folder / "opened.txt").string() << "'\n";
  ::chmod(script.c_str(), 0755);
  return script;
}

std::string WaitForText(const std::filesystem::path& file) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // The opener writes from another process, so the file may be absent or half written. A final
    // newline means the last line is complete; after 1000 tries with 10 ms pauses the result is
    // empty.
    if (!text.str().empty() && text.str().back() == '\n') return text.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(UpdatesWindow, DownloadOpensTheSentAddressThroughTheOpenerAndWithdrawsTheOffer) {
  UpdatesRig rig;
  rig.updates.SetLinkOpener(RecordingOpener(rig.driver.harness.folder.path()).string());
  rig.driver.Frames(1);
  rig.Answer(Release("99.0", "https://d.example/notes"));
  rig.driver.ClickItem("What's new");
  rig.driver.Frames(1);
  // Reading the notes must not count as an answer to the offer; only the download below withdraws
  // it.
  EXPECT_NE(UpdatesRig::Panel(), nullptr) << "the notes leave the offer";
  rig.driver.ClickItem("Download");
  rig.driver.Frames(2);
  EXPECT_EQ(UpdatesRig::Panel(), nullptr);
  EXPECT_EQ(rig.updates.Checker()->AvailableUpdate(), nullptr);
  // Both addresses, each as the opener's one argument, in order.
  const std::filesystem::path opened = rig.driver.harness.folder.path() / "opened.txt";
  std::string text;
  // WaitForText is content with the first complete line, which may be the notes alone, so the file
  // is read again until the download address is in it.
  for (int i = 0; i < 1000 && text.find("get/99.0") == std::string::npos; ++i) {
    text = WaitForText(opened);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(text, "https://d.example/notes\nhttps://d.example/get/99.0\n");
}

TEST(UpdatesWindow, SkipAndNotNowWithdrawTheOffer) {
  for (const char* button : {"Skip this version", "Not now"}) {
    SCOPED_TRACE(button);
    // Each button withdraws the offer, so each needs a rig with an offer of its own.
    UpdatesRig rig;
    rig.driver.Frames(1);
    rig.Answer(Release("99.0", ""));
    rig.driver.ClickItem(button);
    rig.driver.Frames(1);
    EXPECT_EQ(UpdatesRig::Panel(), nullptr);
  }
}

TEST(UpdatesWindow, TheCheckDialogFollowsTheCheckAndEscapeResetsItInEachState) {
  const std::string own(base::Version());
  struct Case {
    const char* name;
    std::optional<http::FetchResult> answer;  // none: still checking
    std::vector<std::string> lines;
    std::vector<std::string> buttons;
  };
  // Offering the program's own version counts as up to date. The failed case lists no lines
  // because its message is taken from the checker further down.
  const std::vector<Case> cases = {
      {"checking", std::nullopt, {"Checking for updates..."}, {"Close"}},
      {"up to date", Release(own, ""), {"Plenora " + own + " is the latest version."}, {"Close"}},
      {"newer", Release("99.0", "https://d.example/notes"),
       {"Plenora 99.0 is available", "You're using version " + own + "."}, {"Download", "What's new", "Close"}},
      {"failed", http::FetchResult(std::unexpected(std::string("could not connect"))), {}, {"Close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdatesRig rig;
    // An asked-for check at once: its request is the only one.
    rig.RunMenuEntry("Check for Updates...");
    rig.driver.Frames(2);
    // One request shows that the automatic check did not start a second one beside the check that
    // was asked for.
    EXPECT_EQ(rig.log->started.size(), 1u);
    if (c.answer) rig.Answer(*c.answer);
    const std::string text = gui_test::DrawnText(gui::ImUpdates::kDialogName);
    std::string lines;
    // The lines are joined and stripped of spaces to match the drawn text. For the failed case
    // this leaves an empty string, which is found anywhere, so the check on the message below does
    // the work.
    for (const std::string& line : c.lines) lines += line;
    std::erase(lines, ' ');
    EXPECT_NE(text.find(lines), std::string::npos) << text;
    if (std::string(c.name) == "failed") {
      EXPECT_EQ(rig.updates.Checker()->State(), CheckState::Failed);
      std::string message = rig.updates.Checker()->Message();
      std::erase(message, ' ');
      EXPECT_NE(text.find(message), std::string::npos) << text;
    }
    for (const std::string& button : c.buttons) EXPECT_FALSE(ItemsLabelled(button).empty()) << button;
    // A state without an offer must not show a download button; checking just the expected buttons
    // would miss an extra one.
    if (std::find(c.buttons.begin(), c.buttons.end(), "Download") == c.buttons.end()) {
      EXPECT_TRUE(ItemsLabelled("Download").empty());
    }
    rig.driver.PressKey(gui_test::kKeyEscape);
    rig.driver.Frames(2);
    // Escape must return the checker to idle and not merely hide the dialog, even while the
    // request is still unanswered.
    EXPECT_EQ(rig.updates.Checker()->State(), CheckState::Idle);
    EXPECT_FALSE(Shown(gui::ImUpdates::kDialogName));
  }
}

}  // namespace
