// The widget kit and the dialog pieces: rows, labels, the disabled stack, the footer, dialog
// placement, the loading trace, the tooltip's place and typed text.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "gui/Dialogs.h"
#include "gui/ValueFields.h"
#include "gui/WidgetKit.h"
#include "gui/support/GuiHarness.h"

namespace {

using gui_test::GuiHarness;

/// Runs `draw` inside a window of its own for two frames; returns the items of the last.
std::vector<gui::RegisteredItem> InWindow(GuiHarness& harness, std::function<void()> draw, float width = 600) {
  // Captures the parameters draw and width by reference, so the callback must not outlive this
  // call; that is why it is cleared before returning. Since draw runs once per frame, whatever it
  // appends to has to be emptied at its start.
  harness.extra = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, 400});
    ImGui::Begin("kit test", nullptr, ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
  };
  harness.Frame();
  harness.Frame();
  harness.extra = nullptr;
  return gui::LastFrameItems();
}

TEST(GuiWidgetKit, DialogFooterWidthsAndOrder) {
  struct Row {
    const char* name;
    const char* secondary;
    float windowWidth;
  };
  // Three buttons need 330 plus two gaps. That fits in 600 but not in 200, so the last row takes
  // the branch for a footer that is too narrow.
  const Row kRows[] = {{"two buttons", nullptr, 600}, {"three buttons", "Discard", 600}, {"narrow", "Discard", 200}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    GuiHarness harness;
    float lineStart = 0;
    float available = 0;
    InWindow(
        harness,
        [&] {
          // Both values must be read before the buttons move the cursor. The window sits at x = 0,
          // so screen and window coordinates agree here.
          lineStart = ImGui::GetCursorScreenPos().x;
          available = ImGui::GetContentRegionAvail().x;
          (void)gui::DialogButtons({"OK", true, true, row.secondary});
        },
        row.windowWidth);
    const auto ok = gui::FindItemByLabel("OK");
    ASSERT_TRUE(ok);
    EXPECT_FLOAT_EQ(ok->max.x - ok->min.x, 110.0f);
    const int count = row.secondary ? 3 : 2;
    const float width = count * 110.0f + (count - 1) * ImGui::GetStyle().ItemSpacing.x;
    // The footer is set against the right edge. In the narrow window the start worked out this way
    // is negative, left of the line's start, so the row begins at the line's start instead.
    if (available - width < lineStart) {
      // Too narrow: the row starts at the line's start and runs past the window (clipped).
      EXPECT_FLOAT_EQ(ok->min.x, lineStart);
      // The other buttons run out of the narrow window, so their places aren't compared.
      continue;
    }
    const auto cancel = gui::FindItemByLabel("Cancel");
    ASSERT_TRUE(cancel);
    // From the left of the first button to the right of the last: this fails if any button or gap
    // differs from the expected width.
    EXPECT_FLOAT_EQ(cancel->max.x - ok->min.x, width);
    {
      // The row starts at the available width less its own, in window coordinates.
      EXPECT_FLOAT_EQ(ok->min.x, available - width);
    }
    if (row.secondary) {
      const auto secondary = gui::FindItemByLabel(row.secondary);
      ASSERT_TRUE(secondary);
      EXPECT_LT(ok->max.x, secondary->min.x);
      EXPECT_LT(secondary->max.x, cancel->min.x);
    }
  }
}

TEST(GuiWidgetKit, ADisabledConfirmCannotBePressed) {
  GuiHarness harness;
  bool confirmed = false;
  harness.extra = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({600, 300});
    ImGui::Begin("kit test", nullptr, ImGuiWindowFlags_NoSavedSettings);
    // Keeps a confirmation from any frame; without the or, a later frame returning false would
    // wipe it out before the check.
    confirmed = confirmed || gui::DialogButtons({"OK", false, true, nullptr}).confirmed;
    ImGui::End();
  };
  harness.Frame();
  harness.Frame();
  (void)harness.Click("OK");
  EXPECT_FALSE(confirmed);
}

TEST(GuiWidgetKit, TheDisabledStackCallsImGuiOnlyForTrueFlags) {
  GuiHarness harness;
  std::vector<int> depths;
  InWindow(harness, [&] {
    // The callback runs for two frames, and without this the depths of both would be in the list.
    depths.clear();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    gui::BeginDisabled(false);
    // A false flag never reaches ImGui, so its depth stays 0.
    depths.push_back(g.DisabledStackSize);
    gui::EndDisabled();
    gui::BeginDisabled(true);
    gui::BeginDisabled(false);
    // Still 1: the outer true was passed on and the inner false was not.
    depths.push_back(g.DisabledStackSize);
    // EndDisabled takes no flag, so the kit has to remember what each BeginDisabled was given.
    // This one belongs to the false and must leave ImGui's stack alone; the next one pops it.
    gui::EndDisabled();
    gui::EndDisabled();
    depths.push_back(g.DisabledStackSize);
    gui::EndDisabled();  // an empty stack: nothing
    depths.push_back(g.DisabledStackSize);
  });
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 0, 0}));
}

TEST(GuiWidgetKit, LabelsShowTheirTextAndKeepTheirOwnIds) {
  GuiHarness harness;
  float gridControlX = 0, inlineLabelX = 0, headlessControlX = 0;
  std::string a = "a", b = "b";
  InWindow(harness, [&] {
    // Two rows show the same "Name"; only the part after ## keeps their ids apart.
    if (gui::BeginPropertyTable("table")) {
      (void)gui::TextField("Name##first", &a);
      (void)gui::TextField("Name##second", &b);
      gui::EndPropertyTable();
    }
    if (gui::BeginGrid("grid", 0)) {
      // Asking for 0 columns still gives a table with one.
      EXPECT_EQ(ImGui::TableGetColumnCount(), 1);
      // A grid is a table to ImGui but not a property table to the kit, so labels in it are placed
      // inline.
      EXPECT_FALSE(gui::InPropertyTable());
      inlineLabelX = ImGui::GetCursorPosX();
      gui::PropertyLabel("Inline", false);
      gridControlX = ImGui::GetCursorPosX();
      ImGui::Button("##grid control");
      // PropertyLabel leaves an id pushed for the control that follows, and the caller has to pop
      // it.
      ImGui::PopID();
      gui::EndPropertyTable();
    }
    gui::PropertyLabel("##hidden", false);
    // A label with no visible text takes up no room, so the control starts at the window's left
    // padding.
    headlessControlX = ImGui::GetCursorPosX();
    ImGui::Button("##whole line");
    ImGui::PopID();
  });
  std::vector<ImGuiID> ids;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    // Only the two text fields use this label; the buttons above go straight to ImGui under names
    // of their own.
    if (item.label == "##control") ids.push_back(item.id);
  }
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_FLOAT_EQ(gridControlX, inlineLabelX + gui::kLabelWidth + ImGui::GetStyle().ItemSpacing.x);
  EXPECT_FLOAT_EQ(headlessControlX, ImGui::GetStyle().WindowPadding.x);
  EXPECT_EQ(gui::VisibleLabel("Name##first"), "Name");
  EXPECT_EQ(gui::VisibleLabel("##hidden"), "");
  // A single # is ordinary text; only two in a row begin the hidden part.
  EXPECT_EQ(gui::VisibleLabel("#"), "#");
}

TEST(GuiWidgetKit, ControlsWithTheirOwnTextTakeTheValueColumnOfTheirOwnRows) {
  GuiHarness harness;
  std::string name = "n";
  bool one = false, two = true, snap = false;
  float messageX = 0, messageY = 0, inlineX = 0;
  const auto items = InWindow(harness, [&] {
    if (gui::BeginPropertyTable("form")) {
      (void)gui::TextField("Name", &name);
      (void)gui::Checkbox("Show axes##one", &one);
      (void)gui::Checkbox("Show axes##two", &two);
      (void)gui::Switch("Snap", &snap);
      gui::TextWithColor("Enter a number.");
      // Reads the rectangle of the message just drawn, so nothing may be submitted in between.
      messageX = ImGui::GetItemRectMin().x;
      messageY = ImGui::GetItemRectMin().y;
      gui::EndPropertyTable();
    }
    inlineX = ImGui::GetCursorScreenPos().x;
    (void)gui::Checkbox("Outside", &one);
  });
  std::vector<gui::RegisteredItem> controls;
  std::optional<gui::RegisteredItem> outside;
  for (const gui::RegisteredItem& item : items) {
    // Has to be tested first, since this label ends with "##control" as well and would otherwise
    // be counted among the table's rows.
    if (item.label == "Outside##control") {
      outside = item;
    } else if (item.label.ends_with("##control")) {
      controls.push_back(item);
    }
  }
  ASSERT_EQ(controls.size(), 4u) << "the text field, two check boxes and the switch";
  // Everything is measured against the text field at index 0, which sets the left edge of the
  // value column. Each control must also begin no higher than the bottom of the one before it.
  for (std::size_t i = 1; i < controls.size(); ++i) {
    EXPECT_FLOAT_EQ(controls[i].min.x, controls[0].min.x) << controls[i].label << " starts in the value column";
    EXPECT_GE(controls[i].min.y, controls[i - 1].max.y) << controls[i].label << " starts a row of its own";
  }
  EXPECT_GT(controls[0].min.x, gui::kLabelWidth) << "the value column lies past the label column";
  EXPECT_NE(controls[1].id, controls[2].id) << "the whole label is the row's id";
  EXPECT_FLOAT_EQ(messageX, controls[0].min.x);
  // Index 3 is the switch, the last control before the message, so the message lies below the
  // whole form.
  EXPECT_GE(messageY, controls[3].max.y);
  ASSERT_TRUE(outside);
  EXPECT_FLOAT_EQ(outside->min.x, inlineX) << "outside a table the control starts inline";
}

TEST(GuiWidgetKit, SizesOfFieldsAndButtons) {
  GuiHarness harness;
  std::string text;
  InWindow(harness, [&] {
    (void)gui::MultilineTextField("##none", &text, 0);
    (void)gui::MultilineTextField("##negative", &text, -3);
    (void)gui::MultilineTextField("##three", &text, 3);
    (void)gui::Button("Wide", gui::ButtonKind::Primary, 110);
    (void)gui::Button("Fit", gui::ButtonKind::Normal, 0);
  });
  std::vector<float> heights;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    // Picks out the three text fields in drawing order: 0, -3 and 3 lines. The buttons are
    // registered under their own labels.
    if (item.label == "##control") heights.push_back(item.max.y - item.min.y);
  }
  ASSERT_EQ(heights.size(), 3u);
  const float line = ImGui::GetFontSize();
  const float padding = 2 * ImGui::GetStyle().FramePadding.y;
  EXPECT_FLOAT_EQ(heights[0], line + padding);
  // Zero and negative line counts both give one line. The padding is added once per field, not per
  // line, so 3 lines make 3 * line + padding.
  EXPECT_FLOAT_EQ(heights[1], line + padding);
  EXPECT_FLOAT_EQ(heights[2], 3 * line + padding);
  const auto wide = gui::FindItemByLabel("Wide");
  const auto fit = gui::FindItemByLabel("Fit");
  ASSERT_TRUE(wide && fit);
  EXPECT_FLOAT_EQ(wide->max.x - wide->min.x, 110.0f);
  // A width of 0 asks for a button that fits: its text plus the frame padding on both sides.
  EXPECT_FLOAT_EQ(fit->max.x - fit->min.x, ImGui::CalcTextSize("Fit").x + 2 * ImGui::GetStyle().FramePadding.x);
}

TEST(GuiWidgetKit, ADialogOpensNearItsAnchorAndStaysThere) {
  GuiHarness harness;
  ImVec2 position{};
  bool open = true;
  harness.extra = [&] {
    // Opens the popup only while it isn't open, so later frames don't open it again.
    if (open && !ImGui::IsPopupOpen("anchored")) ImGui::OpenPopup("anchored");
    // Comes before BeginPopupModal, because it sets the position of the next window to begin.
    gui::PlaceDialogNearAnchor(ImVec2{100, 50});
    if (ImGui::BeginPopupModal("anchored", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      position = ImGui::GetWindowPos();
      ImGui::TextUnformatted("text");
      ImGui::EndPopup();
    }
  };
  harness.Frame();
  harness.Frame();
  // The dialog lies 16 right of and 16 below its anchor: (100, 50) gives (116, 66).
  EXPECT_FLOAT_EQ(position.x, 116.0f);
  EXPECT_FLOAT_EQ(position.y, 66.0f);
  ImGui::SetCurrentContext(ImGui::GetCurrentContext());
  // No OpenPopup this time: the modal is still open from the frames before, so it doesn't appear
  // anew, and the different anchor must have no effect.
  harness.extra = [&] {
    gui::PlaceDialogNearAnchor(ImVec2{300, 300});
    if (ImGui::BeginPopupModal("anchored", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      position = ImGui::GetWindowPos();
      ImGui::EndPopup();
    }
  };
  harness.Frame();
  EXPECT_FLOAT_EQ(position.x, 116.0f) << "placed only as it appears";
}

// The first argument is the head, the second the point asked about. Brightness falls in a straight
// line with the distance behind the head, 1 - distance / 0.18: it is 0.5 at 0.09, 0 at 0.18, and
// below zero further back because it isn't clamped.
TEST(GuiWidgetKit, TheTraceHeadIsBrightAndFadesOverItsTail) {
  EXPECT_FLOAT_EQ(gui::TraceBrightness(0.0f, 0.0f), 1.0f);
  EXPECT_NEAR(gui::TraceBrightness(0.5f, 0.5f - 0.18f), 0.0f, 1e-5f);
  EXPECT_NEAR(gui::TraceBrightness(0.5f, 0.5f - 0.09f), 0.5f, 1e-5f);
  EXPECT_LT(gui::TraceBrightness(0.0f, 0.5f), 0.0f) << "far behind the head: not drawn";
  // The point lies 0.05 - 0.95 = -0.9 from the head, which wraps to 0.1 behind it and gives about
  // 0.44.
  EXPECT_NEAR(gui::TraceBrightness(0.05f, 0.95f), 1.0f - 0.10f / 0.18f, 1e-5f) << "the tail wraps round";
}

TEST(GuiWidgetKit, TheTooltipStaysFourPointsInsideTheView) {
  struct Row {
    const char* name;
    std::string text;
    float pointerX;
  };
  // Near the view's right edge the tooltip would cover the panel column: it shifts left.
  const Row kRows[] = {{"near the view's right edge", "Midpoint \xC2\xB7 On Red Axis", 800.0f},
                       {"wider than the view", std::string(400, 'W'), 600.0f},
                       {"in the open", "Edge", 200.0f}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    GuiHarness harness;
    application::PresentationState state;
    state.cursorTooltip = row.text;
    state.pointer = {row.pointerX, 300.0f};
    harness.Frame(state);
    // ImGui knows the size of a window that fits its content only after drawing it once, so the
    // place is checked on the second frame.
    harness.Frame(state);
    const gui::ViewportRect view = harness.gui.GetViewportRect();
    ASSERT_TRUE(view.valid);
    // Makes sure the view ends before the window does; otherwise staying inside the view couldn't
    // be told from staying inside the window.
    ASSERT_LT(view.x + view.width, 1280.0f) << "the panels take the right of the window";
    ImGuiWindow* tooltip = nullptr;
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
      if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0 && window->Active) tooltip = window;
    }
    ASSERT_NE(tooltip, nullptr);
    const ImVec2 text = ImGui::CalcTextSize(row.text.c_str());
    const float width = text.x + 2 * ImGui::GetStyle().WindowPadding.x;
    // The tooltip starts 14 right of the pointer, is pulled left to end 4 before the view's right
    // edge, and never starts less than 4 inside the left edge. The max comes last, so a text wider
    // than the view keeps its beginning in sight.
    const float expected = std::max(std::min(row.pointerX + 14, view.x + view.width - width - 4), view.x + 4);
    EXPECT_FLOAT_EQ(tooltip->Pos.x, expected);
    // The pointer's y of 300 plus 18.
    EXPECT_FLOAT_EQ(tooltip->Pos.y, 318.0f);
    // The right edge can be kept only if the tooltip and both margins of 4 fit, which the 400
    // letters don't.
    if (width + 8 <= view.width) EXPECT_LE(tooltip->Pos.x + width, view.x + view.width - 4);
  }
}

TEST(GuiWidgetKit, ATypedEuroSignLandsInTheField) {
  GuiHarness harness;
  std::string text;
  InWindow(harness, [&] { (void)gui::TextField("Price", &text); });
  const auto field = gui::FindItemByLabel("##control");
  ASSERT_TRUE(field);
  // InWindow has cleared its callback, so the field needs one that goes on through the click and
  // the typing. The same window name, size and label keep the field's id and the rectangle found
  // above.
  harness.extra = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({600, 400});
    ImGui::Begin("kit test", nullptr, ImGuiWindowFlags_NoSavedSettings);
    (void)gui::TextField("Price", &text);
    ImGui::End();
  };
  (void)harness.ClickAt(field->Centre());
  // AltGr+E arrives as the character alone.
  platform::WindowEvent euro;
  euro.type = platform::EventType::Char;
  euro.char_code = 0x20AC;
  EXPECT_FALSE(harness.Event(euro));
  // The character is only queued until the field is drawn again and takes it in.
  harness.Frame();
  // U+20AC takes three bytes in UTF-8: E2 82 AC.
  EXPECT_EQ(text, "\xE2\x82\xAC");
  // The field is still being edited, so the interface keeps the keyboard to itself.
  EXPECT_TRUE(harness.gui.GetInputCapture().keyboard);
}

}  // namespace
