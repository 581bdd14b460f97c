// A plugin's widgets drawn headless through the shared controls: runs of property rows become
// tables, one drag of a slider or one stretch of typing carries one token, a typed number is
// committed once, missing swatch colours are white, a disabled section dims what it holds but
// its own error line, and a table reports a row's activation only when asked to.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gui/PluginSurfaces.h"
#include "gui/Theme.h"
#include "gui/support/GuiHarness.h"
#include "model/UnitSettings.h"
#include "platform/KeyCodes.h"

namespace {

using plugincontract::PluginWidget;
using plugincontract::PluginWidgetEvent;
using plugincontract::PluginWidgetKind;

// The tests hand a list of widgets to a rig that redraws it every frame in one fixed window of
// this name, then steer it with mouse, key and character events. Everything the widgets report
// piles up in one event list, which the tests read and clear between steps. Only a table's
// selection is fed back into the widgets, so other controls keep the values they were given. Drawn
// results are checked through ImGui's own tables and vertices, or through the glyphs and items the
// harness recorded.
constexpr const char* kWindow = "plugin widgets";

PluginWidget Widget(PluginWidgetKind kind, std::string key, std::string label = {}) {
  PluginWidget widget;
  widget.kind = kind;
  widget.key = std::move(key);
  widget.label = std::move(label);
  return widget;
}

/// A widget list drawn in one window each frame, as a surface draws it; the events of every
/// frame are kept. With `each`, every widget is drawn alone (no property tables) and the
/// rectangle of the control it drew last is kept.
struct WidgetRig {
  // The drawing callback holds this, so a rig must stay where it was built and must not be copied
  // or moved. Two frames are run here to let the layout settle, and whatever they reported is
  // dropped, so each test starts with an empty event list.
  explicit WidgetRig(std::vector<PluginWidget> list, bool each = false) : widgets(std::move(list)) {
    // Sized before the first frame, because the callback writes to it by index.
    rects.resize(widgets.size());
    harness.extra = [this, each] {
      // Position and size are forced on every frame, so rectangles noted in one frame are still
      // right for the clicks sent in later ones.
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({700, 500});
      ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDecoration);
      if (each) {
        for (std::size_t i = 0; i < widgets.size(); ++i) {
          gui::DrawPluginWidgets(widgets[i], units, events);
          // ImGui reports the rectangle of the last item submitted, so for a widget made of
          // several items this is its last one and not the whole row.
          rects[i] = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        }
      } else {
        gui::DrawPluginWidgetList(widgets, units, events);
      }
      // Runs after the widgets are drawn, so a new selection shows from the next frame on.
      Answer();
      window = ImGui::GetCurrentWindow();
      ImGui::End();
    };
    harness.Frame();
    harness.Frame();
    Clear();
  }
  // Both must be reset together. If answered stayed at 3 after the events were cleared, the next
  // three events would be skipped by Answer.
  void Clear() {
    events.clear();
    answered = 0;
  }

  /// A table's new selection, taken as its plugin takes it into its next drawing.
  void Answer() {
    // The counter carries on where the last frame stopped, so each event is applied once although
    // the list keeps growing.
    for (; answered < events.size(); ++answered) {
      const auto* selection = std::get_if<std::vector<std::string>>(&events[answered].value);
      // Other values, such as numbers or a row's activation, are counted as answered but change
      // nothing in the widgets.
      if (selection == nullptr) continue;
      for (PluginWidget& widget : widgets) {
        if (widget.key == events[answered].key) widget.selection = *selection;
      }
    }
  }
  // Meaningful only when the rig draws each widget alone. Otherwise the rectangles stay at zero
  // and the centre is the window's corner.
  [[nodiscard]] ImVec2 Centre(std::size_t i) const {
    return {(rects[i].first.x + rects[i].second.x) / 2, (rects[i].first.y + rects[i].second.y) / 2};
  }
  // The id is hashed with the window's id as seed, just as when the table was begun directly in
  // that window. ImGui remembers tables between frames, so this tells whether one was drawn at any
  // time in this rig's context.
  [[nodiscard]] bool HasTable(const std::string& id) const {
    return ImGui::TableFindByID(window->GetID(id.c_str())) != nullptr;
  }
  /// Presses at `from`, moves to `to` in eight frames and releases there.
  void Drag(ImVec2 from, ImVec2 to) {
    using platform::EventType;
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseMove, from.x, from.y));
    // The pointer rests on the control for a frame before the press, since ImGui has to see an
    // item hovered before a press can activate it.
    harness.Frame();
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseDown, from.x, from.y));
    harness.Frame();
    for (int step = 1; step <= 8; ++step) {
      // Runs from 1/8 to 1, so the last move lands exactly on the end point before the button is
      // released.
      const float t = static_cast<float>(step) / 8.0f;
      (void)harness.Event(
          gui_test::MouseEvent(EventType::MouseMove, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
      harness.Frame();
    }
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseUp, to.x, to.y));
    harness.Frame();
  }
  // Sends one character event per byte with a frame after each, so it suits ASCII text only. The
  // control that should receive the text must already be active.
  void Type(std::string_view text) {
    for (const char c : text) {
      platform::WindowEvent event;
      event.type = platform::EventType::Char;
      event.char_code = static_cast<unsigned char>(c);
      (void)harness.Event(event);
      harness.Frame();
    }
    harness.Frame();
  }

  // Declared first, so it is built before the other members and destroyed after them.
  gui_test::GuiHarness harness{gui_test::PanelOnly()};
  std::vector<PluginWidget> widgets;
  model::UnitSettings units;
  std::vector<PluginWidgetEvent> events;
  std::size_t answered = 0;  ///< events the widgets have taken in
  std::vector<std::pair<ImVec2, ImVec2>> rects;
  // Refreshed on every drawn frame and owned by the harness's ImGui context, so it is valid only
  // as long as the rig.
  ImGuiWindow* window = nullptr;
};

TEST(PluginWidgetDrawingTest, EachRunOfPropertyRowsIsOneTableAndOtherKindsEndARun) {
  struct Case {
    std::vector<PluginWidgetKind> kinds;  // keys "w0", "w1", ...
    std::vector<bool> tableAt;            // whether a table of that key was drawn
  };
  using K = PluginWidgetKind;
  // A table bears the key of the first row in its run. In the first case the heading splits the
  // rows, so w2 starts a second table and w3 joins it without one of its own. In the second case
  // all four rows share w0's table. In the third, the slider, the read-only row and the toggle
  // each stand alone between other kinds and get a table each.
  const std::vector<Case> cases = {
      {{K::TextField, K::Heading, K::Number, K::Number}, {true, false, true, false}},
      {{K::TextField, K::Number, K::Checkbox, K::Swatches}, {true, false, false, false}},
      {{K::Button, K::Slider, K::Text, K::ReadOnly, K::Separator, K::Toggle}, {false, true, false, true, false, true}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<PluginWidget> widgets;
    for (std::size_t i = 0; i < cases[c].kinds.size(); ++i) {
      PluginWidget widget = Widget(cases[c].kinds[i], "w" + std::to_string(i), "Row " + std::to_string(i));
      widget.text = "text";
      widgets.push_back(widget);
    }
    // Uses the list form of drawing, because runs only form when neighbouring widgets are drawn
    // together.
    WidgetRig rig(widgets);
    for (std::size_t i = 0; i < widgets.size(); ++i) {
      EXPECT_EQ(rig.HasTable(widgets[i].key), cases[c].tableAt[i]) << "case " << c << ", widget " << i;
    }
  }
}

TEST(PluginWidgetDrawingTest, OneDragOfASliderCarriesOneTokenAndTheNextDragANewerOne) {
  PluginWidget slider = Widget(PluginWidgetKind::Slider, "amount", "Amount");
  slider.number = 0.5;  // no bounds: 0 to 1
  WidgetRig rig({slider}, true);
  // Copies the rectangle, so the bounds stay fixed while later frames rewrite the rig's own entry.
  const auto [min, max] = rig.rects[0];
  const float y = (min.y + max.y) / 2;
  rig.Drag(rig.Centre(0), {max.x + 200, y});
  // Only a lower limit is checked, as the number of changes depends on how the eight mouse steps
  // fall on the slider.
  ASSERT_GE(rig.events.size(), 2u) << "one event per frame the value changed";
  const std::uint64_t first = rig.events.front().interaction;
  EXPECT_NE(first, 0u);
  for (const PluginWidgetEvent& event : rig.events) {
    EXPECT_EQ(event.key, "amount");
    EXPECT_EQ(event.interaction, first);
    const double value = std::get<double>(event.value);
    EXPECT_GE(value, 0.0);
    EXPECT_LE(value, 1.0);
  }
  EXPECT_EQ(std::get<double>(rig.events.back().value), 1.0) << "dragged past the end: the upper bound";

  rig.Clear();
  // The slider's own number is still 0.5, because the rig does not feed values back, so this drag
  // also starts from the middle.
  rig.Drag(rig.Centre(0), {min.x - 200, y});
  ASSERT_FALSE(rig.events.empty());
  // Tokens grow from one interaction to the next, which lets the receiver tell two drags of the
  // same control apart.
  EXPECT_GT(rig.events.front().interaction, first);
  EXPECT_EQ(std::get<double>(rig.events.back().value), 0.0) << "the lower bound";
}

TEST(PluginWidgetDrawingTest, ATypedNumberIsCommittedOnceWithItsActivationsTokenWhenAnotherControlIsClicked) {
  PluginWidget number = Widget(PluginWidgetKind::Number, "width", "Width");
  number.number = 2;
  number.decimals = 2;
  PluginWidget keep = Widget(PluginWidgetKind::Checkbox, "keep", "Keep");
  WidgetRig rig({number, keep}, true);
  (void)rig.harness.ClickAt(rig.Centre(0));
  // Selects the whole text of the field, so that what is typed next replaces the old value and is
  // not added to it.
  rig.harness.Key(gui_test::kKeyA, {}, platform::kModifierControl);
  rig.Type("7.25");
  EXPECT_TRUE(rig.events.empty()) << "nothing while typing";
  (void)rig.harness.ClickAt(rig.Centre(1));
  // One more frame gives the field, which loses focus through the click on the checkbox, time to
  // report its value.
  rig.harness.Frame();

  std::vector<PluginWidgetEvent> widths;
  std::vector<PluginWidgetEvent> keeps;
  // Sorted by key because a single click causes both events: the field's commit and the checkbox's
  // change.
  for (const PluginWidgetEvent& event : rig.events) (event.key == "width" ? widths : keeps).push_back(event);
  ASSERT_EQ(widths.size(), 1u);
  EXPECT_EQ(std::get<double>(widths[0].value), 7.25);
  ASSERT_EQ(keeps.size(), 1u);
  EXPECT_EQ(std::get<bool>(keeps[0].value), true);
  EXPECT_NE(widths[0].interaction, 0u);
  EXPECT_NE(keeps[0].interaction, 0u);
  EXPECT_LT(widths[0].interaction, keeps[0].interaction) << "the field keeps the token of its own activation";

  // Refused text commits nothing.
  rig.Clear();
  (void)rig.harness.ClickAt(rig.Centre(0));
  rig.harness.Key(gui_test::kKeyA, {}, platform::kModifierControl);
  // This text cannot be read as a number, so even Enter, an explicit commit, must not produce an
  // event.
  rig.Type("wide");
  rig.harness.Key(platform::key::kEnter);
  rig.harness.Frame();
  EXPECT_TRUE(rig.events.empty());
}

TEST(PluginWidgetDrawingTest, ChoicesWithoutASwatchColourShowOpaqueWhite) {
  for (const auto& [index, expected] : std::vector<std::pair<int, ImU32>>{
           {0, IM_COL32(255, 0, 0, 255)}, {1, IM_COL32_WHITE}, {2, IM_COL32_WHITE}}) {
    PluginWidget swatches = Widget(PluginWidgetKind::Swatches, "paint", "Paint");
    swatches.choices = {"Red", "Second", "Third"};
    // One colour for three choices: index 0 has its red, while 1 and 2 lie past the end of the
    // list and fall back to white.
    swatches.swatches = {{1, 0, 0, 1}};
    swatches.index = index;
    WidgetRig rig({swatches}, true);
    // The chosen entry's swatch sits just left of the drop-down.
    const auto [combo, comboMax] = rig.rects[0];
    // The swatch is taken to be a square as high as the drop-down, so the height also serves as
    // its width.
    const float side = comboMax.y - combo.y;
    bool found = false;
    for (const ImDrawVert& vertex : rig.window->DrawList->VtxBuffer) {
      // Covers the strip from the swatch's left edge up to the drop-down, with 1 px to spare. For
      // a drop-down at x = 100 that is 20 high, with a spacing of 4, it runs from 75 up to but not
      // including 100.
      const bool inSwatch = vertex.pos.x >= combo.x - side - ImGui::GetStyle().ItemInnerSpacing.x - 1 &&
                            vertex.pos.x < combo.x && vertex.pos.y >= combo.y && vertex.pos.y <= comboMax.y;
      // The whole packed colour must match, alpha included, so a white that is partly transparent
      // does not count.
      if (inSwatch && vertex.col == expected) found = true;
    }
    EXPECT_TRUE(found) << "choice " << index;
  }
}

TEST(PluginWidgetDrawingTest, ADisabledSectionDimsItsControlsAndTheirErrorsButNotItsOwnError) {
  PluginWidget keep = Widget(PluginWidgetKind::Checkbox, "keep", "Keep");
  keep.error = "inner";
  PluginWidget section = Widget(PluginWidgetKind::Section, "options", "Options");
  section.flag = true;
  section.disabled = true;
  section.error = "outer";
  section.children = {keep};
  // Stands after the section, outside it, to show that the disabled state ends with the section
  // and does not spread to what follows.
  PluginWidget live = Widget(PluginWidgetKind::Button, "go", "Go");
  WidgetRig rig({section, live});

  const std::vector<gui::RegisteredItem> keeps = gui_test::ItemsLabelled("Keep");
  ASSERT_EQ(keeps.size(), 1u);
  EXPECT_TRUE(keeps[0].disabled);
  const std::vector<gui::RegisteredItem> goes = gui_test::ItemsLabelled("Go");
  ASSERT_EQ(goes.size(), 1u);
  EXPECT_FALSE(goes[0].disabled);

  // The glyph list and the text run in step, so an offset found in the text is also the index of
  // that character's glyph.
  const std::vector<gui_test::DrawnGlyph> glyphs = gui_test::DrawnGlyphs(kWindow);
  const std::string text = gui_test::DrawnText(kWindow);
  const std::size_t inner = text.find("inner");
  const std::size_t outer = text.find("outer");
  ASSERT_NE(inner, std::string::npos) << text;
  ASSERT_NE(outer, std::string::npos) << text;
  const auto alpha = [](ImU32 colour) { return (colour >> IM_COL32_A_SHIFT) & 0xFF; };
  // Dimming is a lower alpha. The inner error goes dim along with the control it belongs to, while
  // the section's own line stays fully opaque so that it can still be read.
  EXPECT_LT(alpha(glyphs[inner].color), alpha(glyphs[outer].color));
  EXPECT_EQ(alpha(glyphs[outer].color), 255u);
  EXPECT_EQ(glyphs[outer].color, gui::ThemeColorU32(17)) << "the error colour";

  // A click in the dimmed section changes nothing.
  (void)rig.harness.ClickAt(keeps[0].Centre());
  EXPECT_TRUE(rig.events.empty());
}

TEST(PluginWidgetDrawingTest, ADoubleClickedRowIsReportedAsActivatedOnlyWhenTheTableAsksForIt) {
  for (const bool activates : {true, false}) {
    PluginWidget table = Widget(PluginWidgetKind::Table, "files");
    table.columns = {{"Name", false}, {"Size", true}};
    table.rows = {{"r1", {"a.txt", "1"}}, {"r2", {"b.txt", "2"}}};
    table.index = 5;
    table.activates = activates;
    WidgetRig rig({table});
    std::vector<ImVec2> rows;
    // Each row registers one item with this label, in drawing order, so the second centre found
    // belongs to r2.
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      if (item.label == "##row") rows.push_back(item.Centre());
    }
    ASSERT_EQ(rows.size(), 2u);
    gui_test::PressMouse(rig.harness, rows[1], platform::MouseButton::Left, 0, 2);
    rig.harness.Frame();

    // The selection is reported whether or not the table asks for activations, so there are events
    // to look at in both cases.
    ASSERT_FALSE(rig.events.empty());
    std::vector<plugincontract::PluginTableActivation> activations;
    for (const PluginWidgetEvent& event : rig.events) {
      EXPECT_EQ(event.key, "files");
      if (const auto* activation = std::get_if<plugincontract::PluginTableActivation>(&event.value)) {
        activations.push_back(*activation);
      } else {
        // An event must hold either an activation or a selection, and std::get throws on anything
        // else. The second press must leave r2 selected and not switch it off again.
        EXPECT_EQ(std::get<std::vector<std::string>>(event.value), std::vector<std::string>{"r2"});
      }
    }
    if (activates) {
      // A double click counts as one activation, and the event carries the selection along with
      // the row, so the receiver needs no earlier event to know it.
      ASSERT_EQ(activations.size(), 1u);
      EXPECT_EQ(activations[0].activated, "r2");
      EXPECT_EQ(activations[0].selection, std::vector<std::string>{"r2"});
    } else {
      EXPECT_TRUE(activations.empty());
    }
  }
}

}  // namespace
