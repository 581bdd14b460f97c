// The Create Component and Divide dialogs drawn alone: what they send for typed names and
// counts, when they close, and the preview each offers while open.
#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/ComponentDialogs.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "support/GuiHarness.h"
#include "support/OutlinerModels.h"

namespace {

using gui_test::Only;

// These are GLFW key numbers, which the harness takes in the same form for a single dialog and for
// the whole interface.
constexpr int kKeyEnter = 257;
constexpr int kKeyEscape = 256;

// Deriving from the driver as well as from the test class lets test bodies call Frames, Retype and
// harness unqualified. The state is shared: a test writes to it, and the dialog sees the change
// when the next frame draws.
struct DialogFixture : ::testing::Test, gui_test::WindowDriver {
  application::PresentationState state;

  std::vector<gui::AppRequest> Press(int glfwKey) { return PressKey(glfwKey); }
  std::vector<gui::AppRequest> Click(const std::string& label) { return ClickLast(label); }
};

// --- Create Component ----------------------------------------------------------------------

struct CreateComponentFixture : DialogFixture {
  gui::ImCreateComponentDialog dialog;
  // Built once per test by a lambda called on the spot. Crate goes in first, and the rename test
  // relies on that when it takes Definitions()[0] to be Crate.
  model::Model model = [] {
    model::ModelBuilder b = gui_test::NewBuilder();
    (void)b.AddDefinition("Crate", {});
    (void)b.AddDefinition("Chair", {});
    return gui_test::Finish(b);
  }();

  CreateComponentFixture() {
    state.hasSelection = true;
    // The callback captures this, so it reads the current state and model on each call instead of
    // a copy made at construction.
    harness.extra = [this] { dialog.Draw(state, model, queued, ImVec2{100, 100}); };
  }
  // Opening is driven by the state alone: a pending name makes the dialog appear. An engaged
  // TakeResult serves as the sign that it is open. The ASSERT leaves only this helper, so a test
  // whose dialog failed to open still runs on.
  void Open(std::string suggestion = "Component#1") {
    state.pendingComponentName = std::move(suggestion);
    (void)Frames(2);
    ASSERT_TRUE(dialog.TakeResult().has_value()) << "open";
  }
  // Blanks draw no glyph, so text searched for in the result has to be written without them.
  [[nodiscard]] std::string Shown() const { return gui_test::DrawnText(gui::ImCreateComponentDialog::kTitle); }
};

TEST_F(CreateComponentFixture, TheTypedNameIsSentTrimmedAndABlankOneIsRefused) {
  struct Case {
    const char* typed;
    const char* sent;  ///< null: nothing may be sent
  };
  // Blanks are trimmed before the name is compared, which is why "Crate " is refused like "Crate".
  // The comparison respects case, so "crate" passes. A no-break space (C2 A0) is not trimmed and
  // makes a different name. Its literal is split because the C of Crate is a hex digit and would
  // otherwise be read as part of the escape.
  const Case cases[] = {
      {"   ", nullptr},
      {" \t", nullptr},
      {"  Table  ", "Table"},
      {"Crate", nullptr},
      {"crate", "crate"},
      {"Crate ", nullptr},
      {"\xC2\xA0"
       "Crate",
       "\xC2\xA0"
       "Crate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Open();
    Retype(c.typed);
    // Both ways of confirming are tried on the same text. For a refused name neither may send
    // anything; for an accepted one the click has already closed the dialog, so only its request
    // is examined.
    const auto clicked = Only<application::MakeComponentAction>(Click("Create"));
    const auto entered = Only<application::MakeComponentAction>(Press(kKeyEnter));
    if (c.sent == nullptr) {
      EXPECT_TRUE(clicked.empty());
      EXPECT_TRUE(entered.empty());
      EXPECT_TRUE(dialog.TakeResult().has_value()) << "still open";
    } else {
      ASSERT_EQ(clicked.size(), 1u);
      EXPECT_EQ(clicked[0].name, c.sent);
      EXPECT_FALSE(dialog.TakeResult().has_value()) << "closed";
    }
    // A refused name leaves the dialog open. Withdrawing the pending name closes it, so the next
    // row's Open begins with a new session.
    state.pendingComponentName.reset();
    (void)Frames(2);
  }
}

TEST_F(CreateComponentFixture, AnExistingNameShowsTheMessageAtOnce) {
  Open();
  EXPECT_EQ(Shown().find("Acomponentwiththatnamealreadyexists."), std::string::npos);
  Retype("Chair");
  EXPECT_NE(Shown().find("Acomponentwiththatnamealreadyexists."), std::string::npos) << Shown();
  // One letter more clears the message, so the whole name has to match, not just its beginning.
  Retype("Chairs");
  EXPECT_EQ(Shown().find("Acomponentwiththatnamealreadyexists."), std::string::npos) << Shown();
}

TEST_F(CreateComponentFixture, TheNamesAreReadOncePerModelRevision) {
  Open();
  Retype("Crate");
  (void)Frames(5);
  // Seven or more frames have been drawn by now, yet the names were read once: neither a frame nor
  // typing triggers a new read.
  EXPECT_EQ(dialog.NameReads(), 1u);
  // The rename needs an open operation, and the commit completes the change that the dialog must
  // notice. The field still holds "Crate" throughout, so the Enter below succeeds only if the
  // dialog has dropped its old list of names.
  auto operation = model.BeginOperation("Rename");
  ASSERT_TRUE(operation.has_value());
  ASSERT_TRUE(model.Definitions()[0].SetName(*operation, "Box").has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  (void)Frames(3);
  EXPECT_EQ(dialog.NameReads(), 2u);
  EXPECT_EQ(Only<application::MakeComponentAction>(Press(kKeyEnter)).size(), 1u) << "Crate is free now";
}

TEST_F(CreateComponentFixture, EscapeCancelsAndASessionThatDropsTheNameClosesQuietly) {
  Open("Suggested");
  EXPECT_EQ(dialog.Name(), "Suggested");
  // The pending name is still set in the state at this point, so the dialog closes on the key
  // itself without waiting for the session to withdraw the name.
  EXPECT_EQ(Only<application::CancelMakeComponentAction>(Press(kKeyEscape)).size(), 1u);
  EXPECT_FALSE(dialog.TakeResult().has_value());
  state.pendingComponentName.reset();
  (void)Frames(1);
  Open("Again");
  EXPECT_EQ(dialog.Name(), "Again");
  state.pendingComponentName.reset();
  // When the session drops the name, closing must not queue a cancel request, or the session would
  // be told to cancel what it has already ended.
  EXPECT_TRUE(Frames(3).empty());
  EXPECT_FALSE(dialog.TakeResult().has_value());
  // With AnyPopupId ImGui ignores the title, so this checks that no popup at all is left open.
  EXPECT_FALSE(ImGui::IsPopupOpen(gui::ImCreateComponentDialog::kTitle, ImGuiPopupFlags_AnyPopupId));
}

TEST_F(CreateComponentFixture, WithoutAUsableSelectionNothingIsCreatedOrPreviewed) {
  // The state is set by hand because Open asserts that the dialog appears, which must not happen
  // here.
  state.hasSelection = false;
  state.pendingComponentName = "Component#1";
  (void)Frames(2);
  EXPECT_FALSE(dialog.TakeResult().has_value());
  EXPECT_TRUE(Only<application::MakeComponentAction>(Press(kKeyEnter)).empty());
}

// --- Divide ------------------------------------------------------------------------------------

struct DivideFixture : DialogFixture {
  gui::ImDivideDialog dialog;
  DivideFixture() {
    state.canDivide = true;
    harness.extra = [this] { dialog.Draw(state, queued, std::nullopt); };
  }
  void Open() {
    dialog.openRequested = true;
    (void)Frames(2);
  }
  // Empty when the dialog offers no preview, which the tests read as closed. A preview of another
  // kind would make std::get throw and fail the test.
  [[nodiscard]] std::optional<std::uint32_t> Previewed() const {
    const std::optional<application::DialogPreview> preview = dialog.TakeResult();
    if (!preview) return std::nullopt;
    return std::get<application::DivisionPreview>(*preview).count;
  }
};

TEST_F(DivideFixture, EnterInTheFieldConfirmsTheTypedCountKeptInRange) {
  struct Case {
    const char* typed;
    std::uint32_t sent;
  };
  // Counts are kept within 2 to 1000: 1 and -3 become 2, 5000 becomes 1000, and 7 and 1000 pass
  // unchanged. Enter closes the dialog, so each row can simply open it again.
  const Case cases[] = {{"1", 2}, {"5000", 1000}, {"7", 7}, {"-3", 2}, {"1000", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Open();
    Retype(c.typed);
    const auto divided = Only<application::DivideEdgesAction>(Press(kKeyEnter));
    ASSERT_EQ(divided.size(), 1u);
    EXPECT_EQ(divided[0].segments, c.sent);
    EXPECT_FALSE(Previewed().has_value());
    EXPECT_EQ(dialog.Segments(), static_cast<int>(c.sent)) << "kept for the next use";
  }
}

TEST_F(DivideFixture, ThePreviewKeepsItsCountWhileTypingAndEndsWithTheDialog) {
  Open();
  EXPECT_EQ(Previewed(), std::optional<std::uint32_t>(2));
  Retype("12");
  EXPECT_EQ(Previewed(), std::optional<std::uint32_t>(2)) << "the count is stored when the field is left";
  // Pressing the button takes the focus from the field, which stores the 12 before the request is
  // made. The request therefore carries 12 although the preview still showed 2.
  const auto divided = Only<application::DivideEdgesAction>(Click("Divide"));
  ASSERT_EQ(divided.size(), 1u);
  EXPECT_EQ(divided[0].segments, 12u);
  (void)Frames(1);
  EXPECT_FALSE(Previewed().has_value());
  // Cancel and Escape close without a request.
  Open();
  EXPECT_TRUE(Only<application::DivideEdgesAction>(Click("Cancel")).empty());
  EXPECT_FALSE(Previewed().has_value());
  Open();
  EXPECT_TRUE(Only<application::DivideEdgesAction>(Press(kKeyEscape)).empty());
  EXPECT_FALSE(Previewed().has_value());
}

TEST_F(DivideFixture, ASelectionThatNoLongerSuitsClosesTheDialog) {
  Open();
  state.canDivide = false;
  EXPECT_TRUE(Frames(2).empty());
  EXPECT_FALSE(Previewed().has_value());
  // A suitable selection alone does not bring the dialog back; opening takes a new openRequested.
  state.canDivide = true;
  EXPECT_TRUE(Frames(2).empty());
  EXPECT_FALSE(Previewed().has_value()) << "stays closed";
}

// --- In the GUI ----------------------------------------------------------------------------------

TEST(DialogPreview, TheGuiQueuesOnePreviewRequestPerChange) {
  gui_test::GuiHarness harness;
  application::PresentationState state;
  state.canDivide = true;
  state.hasDocument = true;
  std::vector<gui::AppRequest> all;
  // Runs the given number of frames and returns just the preview requests among everything they
  // queued. Clearing first keeps requests from an earlier call out of the count.
  const auto frames = [&](int count) {
    all.clear();
    for (int i = 0; i < count; ++i) {
      for (gui::AppRequest& request : harness.Frame(state)) all.push_back(std::move(request));
    }
    return Only<application::SetDialogPreviewAction>(all);
  };
  EXPECT_TRUE(frames(2).empty());
  (void)harness.Click("Edit", state);
  std::vector<gui::AppRequest> opened = harness.Click("Divide...", state);
  auto previews = frames(3);
  // The request may be queued during the click's own frames or in the three after it, so both are
  // joined before counting. A total of one shows that an unchanged preview is not sent again each
  // frame.
  for (auto& p : Only<application::SetDialogPreviewAction>(opened)) previews.insert(previews.begin(), p);
  ASSERT_EQ(previews.size(), 1u);
  ASSERT_TRUE(previews[0].preview.has_value());
  EXPECT_EQ(std::get<application::DivisionPreview>(*previews[0].preview).count, 2u);
  const std::vector<gui::AppRequest> escaped = harness.Key(kKeyEscape, state);
  previews = frames(2);
  for (auto& p : Only<application::SetDialogPreviewAction>(escaped)) previews.insert(previews.begin(), p);
  ASSERT_EQ(previews.size(), 1u);
  // The end of a preview is itself a request, one whose preview is empty.
  EXPECT_FALSE(previews[0].preview.has_value());
}

}  // namespace
