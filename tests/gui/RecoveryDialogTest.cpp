// The "Recover unsaved changes" dialog: when it opens, what its rows show, and the answers it
// queues for restoring, discarding and keeping the files.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <ctime>

#include "gui/RecoveryDialog.h"
#include "support/GuiHarness.h"
#include "support/ScopedVariable.h"

namespace {

using gui_test::kKeyEscape;
using gui_test::Only;

// The three rows cover the cases the dialog tells apart: a full entry, one with no name, path or
// time, and a second full one. Tests match answers to rows through the ids. Times count
// 100-nanosecond ticks from 1970, so 864'000'000'000 / 10'000'000 is 86,400 seconds, one day.
std::vector<gui::RecoveryListEntry> ThreeEntries() {
  return {{"a1", "House", "/home/me/house.plen", 0},
          {"b2", "", "", std::nullopt},
          {"c3", "Barn", "/home/me/barn.plen", 864'000'000'000}};
}

// The base class drives frames and input, and the constructor hands it the draw call. Requests the
// dialog queues in a frame go into the vector passed there, which is how ClickItem and PressKey
// can return them.
struct RecoveryFixture : ::testing::Test, gui_test::WindowDriver {
  gui::ImRecoveryDialog dialog;

  RecoveryFixture() {
    Draw([this](std::vector<gui::AppRequest>& requests) { dialog.Draw(requests); });
  }
  // Looks for the button among the drawn items rather than asking the dialog, so the answer is as
  // old as the last frame. Tests draw a frame before they call it.
  [[nodiscard]] bool Shown() const { return !gui_test::ItemsLabelled("Keep for Later").empty(); }
  // The text comes back without the spaces inside labels, so searches here must leave them out, as
  // in "UntitledNotsavedyet".
  [[nodiscard]] std::string Text() const { return gui_test::DrawnText(gui::ImRecoveryDialog::kTitle); }
  std::vector<application::ResolveRecoveryAction> Answers(const std::vector<gui::AppRequest>& requests) {
    return Only<application::ResolveRecoveryAction>(requests);
  }
};

TEST(RecoveryRows, LongPathsShowTheirTailFromAWholeCharacter) {
  const std::string eighty = "/" + std::string(79, 'a');
  const std::string tail60 = std::string(60, 'a');
  // "é" is two bytes: at byte 80 - 60 = 20 of the second path its second byte begins the tail.
  const std::string cut = std::string(19, 'b') + "\xC3\xA9" + std::string(59, 'c');
  struct Case {
    std::string path;
    std::string shown;
  };
  // A path of exactly 60 bytes is shown whole; the 80-byte one keeps its last 60 behind "...". In
  // the last case the tail would start with the stray byte 0xA9, which is skipped, leaving 59
  // characters instead of 60.
  const Case cases[] = {{"", "Not saved yet"},
                        {"/short/model.plen", "/short/model.plen"},
                        {std::string(60, 'x'), std::string(60, 'x')},
                        {eighty, "..." + tail60},
                        {cut, "..." + std::string(59, 'c')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(gui::RecoveryLocation(c.path), c.shown);
  }
}

TEST(RecoveryRows, TimesShowInLocalTimeAndAMissingOneIsUnknown) {
  {
    // The C library keeps its own copy of the zone, so changing TZ needs a tzset before local
    // times follow it.
    const testing_support::ScopedVariable zone("TZ", "UTC");
    tzset();
    EXPECT_EQ(gui::RecoveryTime(0), "1970-01-01 00:00");
    // 86,400 + 5,400 seconds is one day and an hour and a half. The extra 9'999'999 ticks stop one
    // short of the next second and must not round the minute up.
    EXPECT_EQ(gui::RecoveryTime(std::int64_t{86'400 + 5'400} * 10'000'000 + 9'999'999), "1970-01-02 01:30");
    EXPECT_EQ(gui::RecoveryTime(std::nullopt), "Unknown time");
  }
  // Runs after the block has ended the variable's life, so later tests in this process don't keep
  // UTC.
  tzset();
}

TEST_F(RecoveryFixture, AnEmptyListOpensNothing) {
  dialog.Open({});
  EXPECT_FALSE(dialog.IsWaiting());
  (void)Frames(2);
  EXPECT_FALSE(Shown());
}

TEST_F(RecoveryFixture, RowsNameTheModelItsPlaceAndTime) {
  dialog.Open(ThreeEntries());
  (void)Frames(2);
  ASSERT_TRUE(Shown());
  const std::string text = Text();
  EXPECT_NE(text.find("House/home/me/house.plen"), std::string::npos) << text;
  EXPECT_NE(text.find("UntitledNotsavedyet"), std::string::npos) << text;
  EXPECT_NE(text.find("Barn/home/me/barn.plen"), std::string::npos) << text;
  EXPECT_EQ(gui_test::ItemsLabelled("Restore").size(), 3u);
}

TEST_F(RecoveryFixture, TheLocationsTooltipGivesTheWholePathAndAnUnsavedModelHasNone) {
  // 9 + 80 + 11 = 100 bytes, well over the 60 a row shows, so the full path can come from the
  // tooltip alone.
  const std::string deep = "/home/me/" + std::string(80, 'd') + "/house.plen";
  dialog.Open({{"a1", "House", deep, 0}, {"b2", "", "", std::nullopt}});
  (void)Frames(2);
  ASSERT_TRUE(Shown());
  const std::vector<gui::RegisteredItem> restore = gui_test::ItemsLabelled("Restore");
  ASSERT_EQ(restore.size(), 2u);
  const ImGuiWindow* window = ImGui::FindWindowByName(gui::ImRecoveryDialog::kTitle);
  ASSERT_NE(window, nullptr);
  // The location is each row's second line, under the model's name.
  const auto hover = [&](const gui::RegisteredItem& row) {
    // The row's Restore button gives the top of the row; one line down plus half the font size is
    // the middle of the second line.
    const float y = row.min.y + ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFontSize() / 2;
    (void)harness.Event(gui_test::MouseEvent(platform::EventType::MouseMove, window->Pos.x + 24, y));
    (void)Frames(2);
    // ImGui keeps a tooltip's window after it stops showing, so finding it by name isn't enough.
    // WasActive tells whether the last frame drew it; without that check the second row could
    // report the first row's path.
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip != nullptr && tip->WasActive ? gui_test::DrawnText("##Tooltip_00") : std::string();
  };
  EXPECT_EQ(hover(restore[0]), deep);
  EXPECT_EQ(hover(restore[1]), "") << "a model never saved has no path to show";
  EXPECT_EQ(Text().find(deep), std::string::npos) << "the row itself shows only the path's tail";
}

TEST_F(RecoveryFixture, DiscardingRemovesOneRowAndTheLastClosesTheDialog) {
  dialog.Open(ThreeEntries());
  (void)Frames(2);
  // Rows count from 0, so this is the second one, "b2".
  auto answers = Answers(ClickItem("Discard", 1));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].recoveryId, "b2");
  // Choice 1 stands for discarding and 0 for restoring.
  EXPECT_EQ(answers[0].choice, 1u);
  // The dialog drops the row itself in the frame of the click, without waiting for the application
  // to act on the request.
  ASSERT_EQ(dialog.Entries().size(), 2u);
  EXPECT_EQ(dialog.Entries()[0].id, "a1");
  EXPECT_EQ(dialog.Entries()[1].id, "c3");
  EXPECT_TRUE(Shown()) << "open while files are left";

  // Opening again replaces the rows still listed: the first Discard button now belongs to "c3",
  // not "a1".
  dialog.Open({ThreeEntries()[2]});
  (void)Frames(2);
  answers = Answers(ClickItem("Discard"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].recoveryId, "c3");
  (void)Frames(1);
  EXPECT_FALSE(Shown());
}

TEST_F(RecoveryFixture, RestoringOneClosesAndKeepingOrEscapeAsksNothing) {
  dialog.Open(ThreeEntries());
  (void)Frames(2);
  const auto restored = Answers(ClickItem("Restore", 2));
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(restored[0].recoveryId, "c3");
  EXPECT_EQ(restored[0].choice, 0u);
  (void)Frames(1);
  EXPECT_FALSE(Shown());
  // One restore ends the whole question: the other two rows go as well, and no request is queued
  // for them.
  EXPECT_TRUE(dialog.Entries().empty());

  dialog.Open(ThreeEntries());
  (void)Frames(2);
  // Keeping the files sends nothing at all, so there is no third choice value to look for.
  EXPECT_TRUE(Answers(ClickItem("Keep for Later")).empty());
  (void)Frames(1);
  EXPECT_FALSE(Shown());

  dialog.Open(ThreeEntries());
  (void)Frames(2);
  EXPECT_TRUE(Answers(PressKey(kKeyEscape)).empty());
  (void)Frames(1);
  EXPECT_FALSE(Shown());
}

TEST(RecoveryInTheGui, TheDialogWaitsForTheUnsavedChangesQuestion) {
  gui_test::GuiHarness harness;
  application::PresentationState state;
  state.hasDocument = true;
  state.unsavedChangesPrompt = true;
  harness.gui.ShowRecoveryDialog(ThreeEntries());
  for (int i = 0; i < 3; ++i) (void)harness.Frame(state);
  EXPECT_TRUE(gui_test::ItemsLabelled("Keep for Later").empty()) << "waits while another question is open";
  // The recovery dialog isn't drawn yet, so this button belongs to the unsaved changes question,
  // as the type of the answer confirms.
  const auto answered = Only<application::ResolveDiscardAction>(harness.Click("Discard", state));
  ASSERT_EQ(answered.size(), 1u);
  // The test plays the application's part here: the question stays up for as long as the state
  // asks for it.
  state.unsavedChangesPrompt = false;
  for (int i = 0; i < 3; ++i) (void)harness.Frame(state);
  EXPECT_EQ(gui_test::ItemsLabelled("Restore").size(), 3u) << "opens once no other popup is open";
  EXPECT_TRUE(harness.gui.HasModal());
}

}  // namespace
