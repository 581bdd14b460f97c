// The typed fields driven headless: typing, Enter and Tab, clicking from one field into
// another, refused text (red frame, tooltip, nothing committed) and the live length field.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "gui/Theme.h"
#include "gui/ValueFields.h"
#include "gui/support/GuiHarness.h"
#include "platform/KeyCodes.h"

namespace {

using gui_test::GuiHarness;

/// Fields drawn in one window each frame; every frame's results are kept per field.
struct FieldRig {
  // The parameter hides the member of the same name and has been moved from, so the body must go
  // through this->fields; a plain fields.size() would read the emptied vector. The callback stored
  // in the harness captures this, so a rig must stay where it was built and not be copied or
  // moved.
  explicit FieldRig(std::vector<std::function<bool()>> fields) : fields(std::move(fields)) {
    rects.resize(this->fields.size());
    results.resize(this->fields.size());
    harness.extra = [this] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 400});
      ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoSavedSettings);
      for (std::size_t i = 0; i < this->fields.size(); ++i) {
        // Each callback has to leave its control as ImGui's last item, because the rectangle and
        // the id read next belong to whatever was submitted last.
        results[i].push_back(this->fields[i]());
        rects[i] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ids.resize(this->fields.size());
        ids[i] = ImGui::GetItemID();
      }
      // Taken between Begin and End, while the window is current, so that its draw list can be
      // read once the frame is over.
      window = ImGui::GetCurrentWindow();
      ImGui::End();
    };
    // These frames fill the rectangles that Click aims at. Their results are then dropped, so a
    // test counts only what follows its own input.
    harness.Frame();
    harness.Frame();
    Reset();
  }

  // Empties the list of each field but keeps the outer vector's size, so results[i] stays valid in
  // the next frame.
  void Reset() {
    for (auto& r : results) r.clear();
  }
  // Counts the frames since the last Reset in which the field returned true. A 1 therefore means
  // reported exactly once, not at least once.
  [[nodiscard]] int Trues(std::size_t field) const {
    int count = 0;
    for (const bool r : results[field]) count += r ? 1 : 0;
    return count;
  }
  ImVec2 Centre(std::size_t field) const {
    return {(rects[field].first.x + rects[field].second.x) / 2, (rects[field].first.y + rects[field].second.y) / 2};
  }
  void Click(std::size_t field) { (void)harness.ClickAt(Centre(field)); }
  /// One frame per character (UTF-8 of one or two bytes), then one more so that the field
  /// has read its new text.
  void Type(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::uint32_t code = static_cast<unsigned char>(text[i]);
      // A lead byte 110xxxxx gives five bits and the byte after it six. The degree sign C2 B0
      // becomes (2 << 6) | 0x30 = 0xB0, and ++i steps over the second byte so that it isn't sent
      // as a character of its own.
      if ((code & 0xE0) == 0xC0 && i + 1 < text.size()) {
        code = ((code & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
      }
      platform::WindowEvent event;
      event.type = platform::EventType::Char;
      event.char_code = code;
      (void)harness.Event(event);
      harness.Frame();
    }
    harness.Frame();
  }
  void Key(int key) { (void)harness.Key(key); }
  /// Whether this frame's window drew anything in the error colour (the red frame).
  [[nodiscard]] bool RedFrameDrawn() const {
    const ImU32 red = gui::ThemeColorU32(17);
    // Looks at the whole window, so with several fields it can't tell which of them drew the
    // frame.
    for (const ImDrawVert& vertex : window->DrawList->VtxBuffer) {
      if (vertex.col == red) return true;
    }
    return false;
  }

  GuiHarness harness;
  std::vector<std::function<bool()>> fields;
  std::vector<std::pair<ImVec2, ImVec2>> rects;
  std::vector<ImGuiID> ids;
  std::vector<std::vector<bool>> results;
  ImGuiWindow* window = nullptr;
};

/// The tooltip window shown this frame, if any.
ImGuiWindow* ShownTooltip() {
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    // ImGui keeps windows in this list after they stop being drawn, so the flag alone could find
    // an old tooltip; Active limits the match to one in use now.
    if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0 && window->Active) return window;
  }
  return nullptr;
}

TEST(GuiValueFields, RefusedTextShowsTheMessageAndCommitsNothing) {
  double value = 2.5;
  FieldRig rig({[&] { return gui::NumberField("Width", &value, {std::nullopt, std::nullopt, 2}); }});
  EXPECT_FALSE(rig.RedFrameDrawn());
  rig.Click(0);
  rig.Type("abc");
  EXPECT_TRUE(rig.RedFrameDrawn());
  for (int i = 0; i < 4; ++i) rig.harness.Frame({}, 0.25);  // the tooltip's hover delay
  const ImGuiWindow* tooltip = ShownTooltip();
  ASSERT_NE(tooltip, nullptr) << "the pointer rests on the refused field";
  // The message is recognised by its width alone: the tooltip's content must be as wide as the
  // expected sentence.
  EXPECT_FLOAT_EQ(tooltip->ContentSize.x, ImGui::CalcTextSize("Enter a number.").x);
  rig.Key(platform::key::kEnter);
  EXPECT_EQ(rig.Trues(0), 0);
  EXPECT_EQ(value, 2.5);
  // Id 0 stands for no edit in progress: Enter ends the edit even though the text was refused.
  EXPECT_EQ(gui::ActiveEditSlot().id, 0u);
  rig.harness.Frame();
  EXPECT_FALSE(rig.RedFrameDrawn());
  // Entering again starts from the old value's text.
  rig.Click(0);
  // The refused "abc" is gone, and 2.5 is shown with the two decimals asked for in the options.
  EXPECT_EQ(gui::ActiveEditSlot().initialText, "2.50");
  rig.Key(platform::key::kEscape);
}

TEST(GuiValueFields, AnUnchangedTextWritesBackTheValueAtActivation) {
  double value = 2.5;
  FieldRig rig({[&] { return gui::NumberField("Width", &value, {std::nullopt, std::nullopt, 2}); }});
  rig.Click(0);
  rig.Key(platform::key::kEnter);
  EXPECT_EQ(rig.Trues(0), 0);
  EXPECT_EQ(value, 2.5);

  rig.Reset();
  rig.Click(0);
  // The text still says 2.50 while the variable holds 9.0. Enter writes 2.5 and returns true,
  // whereas the same key above returned false because 2.5 already stood there: what counts is a
  // change of the value, not of the text.
  value = 9.0;  // changed elsewhere during the edit
  rig.Key(platform::key::kEnter);
  EXPECT_EQ(rig.Trues(0), 1);
  EXPECT_EQ(value, 2.5);
}

TEST(GuiValueFields, ClickingFromOneFieldIntoAnotherCommitsTheFirstOnce) {
  // Fields run in drawing order, so in the second pass B handles the click before A has had its
  // turn in that frame. A must commit once either way.
  for (const bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "A drawn before B" : "A drawn after B");
    double a = 1.0;
    double b = 2.0;
    std::function<bool()> fieldA = [&] { return gui::NumberField("A", &a, {std::nullopt, std::nullopt, 2}); };
    std::function<bool()> fieldB = [&] { return gui::NumberField("B", &b, {std::nullopt, std::nullopt, 2}); };
    FieldRig rig(aFirst ? std::vector{fieldA, fieldB} : std::vector{fieldB, fieldA});
    const std::size_t indexA = aFirst ? 0 : 1;
    const std::size_t indexB = 1 - indexA;
    rig.Click(indexA);
    // The result is 7.0, not a number made of "1.00" and "7", so the click has left the old text
    // selected and the first character replaces it.
    rig.Type("7");
    EXPECT_EQ(a, 1.0) << "nothing is written while typing";
    rig.Click(indexB);
    rig.harness.Frame();
    EXPECT_EQ(a, 7.0);
    EXPECT_EQ(rig.Trues(indexA), 1);
    EXPECT_EQ(rig.Trues(indexB), 0);
    EXPECT_EQ(b, 2.0);
    EXPECT_EQ(gui::ActiveEditSlot().id, rig.ids[indexB]);
    EXPECT_EQ(gui::PendingEditSlot().id, 0u) << "the pending slot is cleared by A's commit";
    // Ends B's edit before the next pass builds a new rig; the edit slots are reached through free
    // functions and aren't part of the rig.
    rig.Key(platform::key::kEscape);
  }
}

TEST(GuiValueFields, ALiveLengthFieldFollowsValidTextAndRestoresOnLeavingInvalid) {
  double value = 0.25;
  const model::UnitSettings metres;
  double other = 0;
  FieldRig rig({[&] {
                  return gui::LengthField("Offset", &value, metres, {std::nullopt, std::nullopt, true});
                },
                [&] { return gui::NumberField("Next", &other, {}); }});
  rig.Click(0);
  struct Step {
    const char* typed;
    bool wrote;
    double value;
  };
  // The text grows from step to step: "1", "1.", "1.5", "1.5m", "1.5mx". The second and fourth
  // leave the number as it was, so no write is reported, and the unreadable last one keeps the 1.5
  // written before it.
  const Step kSteps[] = {{"1", true, 1.0}, {".", false, 1.0}, {"5", true, 1.5}, {"m", false, 1.5}, {"x", false, 1.5}};
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.typed);
    rig.Reset();
    rig.Type(step.typed);
    EXPECT_EQ(rig.Trues(0), step.wrote ? 1 : 0);
    EXPECT_DOUBLE_EQ(value, step.value);
  }
  rig.Reset();
  // Leaving with "1.5mx" in the field brings back 0.25, the value from before the edit. That is a
  // write as well, so it is reported once.
  rig.Key(platform::key::kTab);
  EXPECT_EQ(rig.Trues(0), 1);
  EXPECT_DOUBLE_EQ(value, 0.25);
}

TEST(GuiValueFields, TypedValuesCommitPerKind) {
  struct Row {
    const char* name;
    const char* typed;
    double expected;  // the value after Enter, in the field's own units
    bool wrote;
  };
  // A number outside the range is refused, not clamped: "0" against 1 to 60 keeps the 5 set below.
  // Refused rows therefore expect the starting value of their variable.
  const Row kRows[] = {
      {"integer in range", "42", 42, true},         {"integer below the range", "0", 5, false},
      {"angle in degrees", "90°", 90, true},        {"length with a unit", "18cm", 0.18, true},
      {"length unreadable", "3 parsecs", 1, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    int whole = 5;
    double angle = 0;
    double length = 1;
    const std::string_view name = row.name;
    FieldRig rig({[&]() -> bool {
      // The start of the row's name picks the field, here and again when the result is read. A
      // name beginning with neither "integer" nor "angle" is run as a length.
      if (name.starts_with("integer")) return gui::IntegerField("Count", &whole, {1, 60});
      if (name.starts_with("angle")) return gui::AngleField("Angle", &angle, {std::nullopt, std::nullopt, 1});
      return gui::LengthField("Length", &length, model::UnitSettings{}, {});
    }});
    rig.Click(0);
    rig.Type(row.typed);
    // Checked before Enter, because ending the edit takes the red frame away.
    if (!row.wrote) {
      EXPECT_TRUE(rig.RedFrameDrawn());
    }
    rig.Key(platform::key::kEnter);
    EXPECT_EQ(rig.Trues(0), row.wrote ? 1 : 0);
    // The angle is stored in radians, so 90 degrees comes back from about 1.5708; the conversion
    // is one reason for the tolerance below.
    const double got = name.starts_with("integer") ? whole
                       : name.starts_with("angle") ? angle * gui::kDegreesPerRadian
                                                   : length;
    EXPECT_NEAR(got, row.expected, 1e-9);
  }
}

TEST(GuiValueFields, PercentSliderFormatDoublesPercentSigns) {
  // The result is a printf format, in which a literal percent sign must be written twice. A suffix
  // of two signs therefore becomes four.
  EXPECT_EQ(gui::PercentSliderFormat({0, "%"}), "%.0f%%");
  // Negative decimals count as none: -2 gives "%.0f".
  EXPECT_EQ(gui::PercentSliderFormat({-2, " px"}), "%.0f px");
  EXPECT_EQ(gui::PercentSliderFormat({2, "%%"}), "%.2f%%%%");
}

TEST(GuiValueFields, CheckboxAndSwitchToggleOnClick) {
  bool box = false;
  bool on = false;
  FieldRig rig({[&] { return gui::Checkbox("Show axes", &box); }, [&] { return gui::Switch("Snap", &on); }});
  rig.Click(0);
  EXPECT_TRUE(box);
  EXPECT_EQ(rig.Trues(0), 1);
  rig.Click(1);
  EXPECT_TRUE(on);
  // Read before the switch is clicked again, since nothing resets the count in this test.
  EXPECT_EQ(rig.Trues(1), 1);
  rig.Click(1);
  EXPECT_FALSE(on);
}

}  // namespace
