// The document prompts, the loading card and what events the GUI keeps from the view.
#include <gtest/gtest.h>

#include <variant>

#include "gui/support/GuiHarness.h"
#include "platform/KeyCodes.h"

namespace {

using gui_test::GuiHarness;

// Picks one alternative out of the request variant, in queue order and by copy. Other kinds are
// dropped silently, so a size of 1 in these tests means one request of that kind, not one request
// in total.
template <typename T>
std::vector<T> Requests(const std::vector<gui::AppRequest>& requests) {
  std::vector<T> found;
  for (const gui::AppRequest& request : requests) {
    if (const T* value = std::get_if<T>(&request)) found.push_back(*value);
  }
  return found;
}

// The other fields keep their defaults, so no second prompt or loading card competes with this
// one.
application::PresentationState UnsavedAsked() {
  application::PresentationState state;
  state.unsavedChangesPrompt = true;
  return state;
}

TEST(GuiPrompts, UnsavedChangesOffersThreeButtonsAndDiscardAnswersOne) {
  GuiHarness harness;
  const application::PresentationState state = UnsavedAsked();
  // The prompt gets two frames before it is read, so the checks see a popup that was already open
  // in the frame before.
  harness.Frame(state);
  harness.Frame(state);
  for (const char* label : {"Save", "Discard", "Cancel"}) {
    EXPECT_TRUE(gui::FindItemByLabel(label)) << label;
  }
  EXPECT_TRUE(harness.gui.HasModal());
  // Escape does not answer this prompt.
  EXPECT_TRUE(Requests<application::ResolveDiscardAction>(harness.Key(platform::key::kEscape, state)).empty());
  // The click comes after the Escape press on the same harness, so a single answer here also shows
  // that Escape left the prompt open.
  const auto answers = Requests<application::ResolveDiscardAction>(harness.Click("Discard", state));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].choice, 1u);
}

TEST(GuiPrompts, EachButtonOfUnsavedChangesAnswersItsChoice) {
  // The numbers are the contract with whoever receives the answer: Save is 0, Discard is 1, Cancel
  // is 2. Reordering the buttons must not change them.
  const std::pair<const char*, std::uint32_t> kRows[] = {{"Save", 0}, {"Discard", 1}, {"Cancel", 2}};
  for (const auto& [label, choice] : kRows) {
    SCOPED_TRACE(label);
    // A fresh GUI for each row, because an answer closes the popup and would leave nothing to
    // click for the next label.
    GuiHarness harness;
    const application::PresentationState state = UnsavedAsked();
    harness.Frame(state);
    harness.Frame(state);
    const auto answers = Requests<application::ResolveDiscardAction>(harness.Click(label, state));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].choice, choice);
    // The popup closed: no further answer while the flag stays down.
    EXPECT_TRUE(Requests<application::ResolveDiscardAction>(harness.Frame()).empty());
  }
}

TEST(GuiPrompts, ReplaceProjectNamesTheFileAndEscapeDeclines) {
  GuiHarness harness;
  application::PresentationState state;
  // A non-empty name is itself the request for this prompt; there is no separate flag, and
  // clearing the name withdraws it.
  state.replaceProjectName = "house.plen";
  harness.Frame(state);
  harness.Frame(state);
  EXPECT_TRUE(gui::FindItemByLabel("Replace"));
  EXPECT_TRUE(harness.gui.HasModal());
  // Unlike the unsaved changes prompt, this one treats Escape as an answer: a request is queued,
  // and it says not to overwrite.
  const auto answers = Requests<application::ConfirmOverwriteAction>(harness.Key(platform::key::kEscape, state));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].overwrite);
}

TEST(GuiPrompts, ReplaceConfirmedQueuesTrue) {
  GuiHarness harness;
  application::PresentationState state;
  state.replaceProjectName = "house.plen";
  harness.Frame(state);
  harness.Frame(state);
  const auto answers = Requests<application::ConfirmOverwriteAction>(harness.Click("Replace", state));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].overwrite);
}

TEST(GuiPrompts, UnsavedChangesWaitsWhileAnotherPopupIsOpen) {
  GuiHarness harness;
  application::PresentationState state;
  // Both prompts are asked for in the same frame and the replace prompt wins. Both have a "Cancel"
  // button, so the checks use "Replace" and "Discard" to tell which one is showing.
  state.replaceProjectName = "house.plen";
  state.unsavedChangesPrompt = true;
  harness.Frame(state);
  harness.Frame(state);
  EXPECT_TRUE(gui::FindItemByLabel("Replace"));
  EXPECT_FALSE(gui::FindItemByLabel("Discard"));
  // Answered: the name goes, and the other prompt opens in a following frame.
  (void)harness.Click("Cancel", state);
  // The test plays the application's part here: the state passed with the click still held the
  // name, and the prompt stops being asked for when the caller clears it.
  state.replaceProjectName.clear();
  harness.Frame(state);
  harness.Frame(state);
  EXPECT_TRUE(gui::FindItemByLabel("Discard"));
  EXPECT_FALSE(gui::FindItemByLabel("Replace"));
}

TEST(GuiPrompts, WhileLoadingOnlyTheCardIsDrawnAndInputIsKept) {
  GuiHarness harness;
  application::PresentationState state;
  state.loading = true;
  state.loadingFileName = "box.plen";
  harness.Frame(state);
  harness.Frame(state);
  EXPECT_TRUE(harness.gui.HasModal());
  // No panel tab: the dock space was not drawn.
  EXPECT_FALSE(gui::FindItemByLabel("\xEE\x80\x84  Outliner"));
  using platform::EventType;
  for (EventType type : {EventType::KeyDown, EventType::Char, EventType::MouseDown, EventType::MouseUp,
                         EventType::MouseScroll, EventType::MouseMove, EventType::FilesDropped}) {
    // One event carries a position, a key and a character together, so the same loop body serves
    // each event type. A true result means the GUI kept the event.
    platform::WindowEvent event = gui_test::MouseEvent(type, 10, 10);
    event.key_code = platform::key::kA;
    event.char_code = 'a';
    EXPECT_TRUE(harness.Event(event)) << static_cast<int>(type);
  }
  state.loading = false;
  harness.Frame(state);
  harness.Frame(state);
  EXPECT_FALSE(harness.gui.HasModal());
  // The same move at the same point was kept during loading, so it was the loading state, not the
  // position, that held it back.
  EXPECT_FALSE(harness.Event(gui_test::MouseEvent(EventType::MouseMove, 10, 10)));
  EXPECT_TRUE(gui::FindItemByLabel("\xEE\x80\x84  Outliner"));
}

// The click is spelled out event by event because the state has to change between the release and
// the frame that handles it. That frame is also the first one with loading set, and the answer
// must not be lost to the card.
TEST(GuiPrompts, AnAnswerGivenAsALoadStartsIsStillReturned) {
  GuiHarness harness;
  application::PresentationState state = UnsavedAsked();
  harness.Frame(state);
  harness.Frame(state);
  const std::optional<gui::RegisteredItem> discard = gui::FindItemByLabel("Discard");
  ASSERT_TRUE(discard);
  const ImVec2 at = discard->Centre();
  (void)harness.Event(gui_test::MouseEvent(platform::EventType::MouseMove, at.x, at.y));
  harness.Frame(state);
  (void)harness.Event(gui_test::MouseEvent(platform::EventType::MouseDown, at.x, at.y));
  harness.Frame(state);
  (void)harness.Event(gui_test::MouseEvent(platform::EventType::MouseUp, at.x, at.y));
  state.loading = true;
  const auto answers = Requests<application::ResolveDiscardAction>(harness.Frame(state));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].choice, 1u);
}

TEST(GuiPrompts, ADropUnderAModalIsConsumedAndOtherwisePassedOn) {
  GuiHarness harness;
  platform::WindowEvent drop;
  drop.type = platform::EventType::FilesDropped;
  drop.dropped_files = {"/tmp/a.plen"};
  // With no prompt drawn, the drop is left for others; the same event is consumed once the prompt
  // is open.
  harness.Frame();
  EXPECT_FALSE(harness.Event(drop));
  const application::PresentationState state = UnsavedAsked();
  harness.Frame(state);
  harness.Frame(state);
  EXPECT_TRUE(harness.Event(drop));
}

// A bare Gui is used, without the harness, so queries and a repeated Shutdown are exercised on an
// object that was never initialized.
TEST(GuiPrompts, BeforeInitializeTheGuiIsNeutral) {
  gui::Gui gui;
  EXPECT_FALSE(gui.HandleEvent(gui_test::MouseEvent(platform::EventType::MouseDown, 1, 1)));
  EXPECT_FALSE(gui.GetInputCapture().mouse);
  EXPECT_FALSE(gui.GetInputCapture().keyboard);
  EXPECT_TRUE(gui.IsIdle());
  EXPECT_FALSE(gui.HasModal());
  gui.Shutdown();
  gui.Shutdown();
}

}  // namespace
