// Choices driven headless: radio rows, the search choice's box, child list and cached filter,
// the colour field's alpha and tooltip, the clipped material list and the model's materials.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gui/Choices.h"
#include "gui/WidgetKit.h"
#include "gui/support/GuiHarness.h"
#include "model/ModelBuilder.h"

namespace {

using gui_test::GuiHarness;

/// One control drawn in a window each frame; its results and rectangle are kept.
struct ChoiceRig {
  // The control runs inside the harness's frame, so each frame adds one result. The callback
  // captures this, so the rig must not move.
  explicit ChoiceRig(std::function<bool()> control) : control(std::move(control)) {
    harness.extra = [this] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 700});
      ImGui::Begin("choices", nullptr, ImGuiWindowFlags_NoSavedSettings);
      const ImVec2 start = ImGui::GetCursorScreenPos();
      results.push_back(this->control());
      rowStart = start;
      // Holds the last item the control submitted, which need not be the whole control; Open
      // clicks its centre. It is read before the after callback, which may submit items.
      rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
      window = ImGui::GetCurrentWindow();
      // Still in the same window and straight after the control, so a tooltip made here belongs to
      // the control's last item.
      if (after) after();
      ImGui::End();
    };
    harness.Frame();
    harness.Frame();
    results.clear();
  }
  // Counts the frames since set-up in which the control returned true. It grows over the whole
  // test, so a second click that changes nothing leaves it at 1.
  [[nodiscard]] int Trues() const {
    int count = 0;
    for (const bool r : results) count += r ? 1 : 0;
    return count;
  }
  /// Clicks the control, then one frame more: a new popup lays itself out in its first frame.
  void Open() {
    (void)harness.ClickAt({(rect.first.x + rect.second.x) / 2, (rect.first.y + rect.second.y) / 2});
    harness.Frame();
  }
  // Sends one byte per event and frame, so the text must be ASCII. The last frame lets the list
  // show the finished search.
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

  GuiHarness harness;
  std::function<bool()> control;
  std::function<void()> after;
  std::vector<bool> results;
  std::pair<ImVec2, ImVec2> rect;
  ImVec2 rowStart;
  ImGuiWindow* window = nullptr;
};

/// Items with that label; a label of only a "##" part also counts items that show a name before it.
int CountItems(std::string_view label) {
  int count = 0;
  // Without the ## prefix the whole label must match: "option 3" does not count "option 30".
  for (const auto& item : gui::LastFrameItems())
    count += item.label == label || (label.starts_with("##") && item.label.ends_with(label)) ? 1 : 0;
  return count;
}

bool ChildWindowShown(std::string_view name) {
  // ImGui keeps windows from earlier frames in this list, so only active ones count. A child's
  // full name also holds its parent's name and an id, hence the search inside it.
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (window->Active && (window->Flags & ImGuiWindowFlags_ChildWindow) != 0 &&
        std::string_view(window->Name).find(name) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("option " + std::to_string(i));
  return names;
}

TEST(GuiChoices, AChoiceWithoutOptionsDrawsOnlyItsLabel) {
  int selected = 0;
  ChoiceRig rig([&] { return gui::Choice("Mode", &selected, {}); });
  EXPECT_EQ(rig.Trues(), 0);
  const std::size_t withoutOptions = gui::LastFrameItems().size();

  const std::array<std::string_view, 3> options{"Left", "Middle", "Right"};
  ChoiceRig radios([&] { return gui::Choice("Mode", &selected, options); });
  EXPECT_EQ(gui::LastFrameItems().size(), withoutOptions + 3) << "one item per option, none without";
  (void)radios.harness.Click("Middle");
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(radios.Trues(), 1);
  (void)radios.harness.Click("Middle");
  EXPECT_EQ(radios.Trues(), 1) << "clicking the selected option changes nothing";
}

TEST(GuiChoices, SearchChoiceHasASearchBoxFromThirteenOptions) {
  for (const int count : {12, 13}) {
    SCOPED_TRACE(count);
    std::vector<std::string> names = Names(count);
    names[7] = "Alpha Wall";
    std::vector<std::string_view> options(names.begin(), names.end());
    int selected = 2;
    ChoiceRig rig([&] { return gui::SearchChoice("Layer", &selected, options); });
    rig.Open();
    const bool searchable = count >= 13;
    EXPECT_EQ(CountItems("##search"), searchable ? 1 : 0);
    EXPECT_EQ(ChildWindowShown("##choices"), searchable);
    EXPECT_EQ(CountItems("option 3"), 1);
    if (searchable) {
      rig.Type("aLpHa w");
      EXPECT_EQ(CountItems("Alpha Wall"), 1) << "a search in other letter case keeps the option";
      EXPECT_EQ(CountItems("option 3"), 0);
      (void)rig.harness.Click("Alpha Wall");
      // The result is the index in the full option list, not the row 0 that the match has in the
      // filtered list.
      EXPECT_EQ(selected, 7);
      EXPECT_EQ(rig.Trues(), 1);
    }
  }
}

TEST(GuiChoices, SearchChoiceFiltersOnlyWhenTheSearchOrTheOptionsChange) {
  std::vector<std::string> names = Names(40);
  std::vector<std::string_view> options(names.begin(), names.end());
  int selected = -1;
  ChoiceRig rig([&] { return gui::SearchChoice("Layer", &selected, options); });
  rig.Open();
  rig.Type("1");
  const std::size_t runs = gui::SearchChoiceFilterCount();
  for (int i = 0; i < 5; ++i) rig.harness.Frame();
  EXPECT_EQ(gui::SearchChoiceFilterCount(), runs) << "nothing changed: no new filtering";
  // The search text is found anywhere in the name: with "1" typed, option 21 stays and option 2
  // goes.
  EXPECT_EQ(CountItems("option 21"), 1);
  EXPECT_EQ(CountItems("option 2"), 0);
  // The box now holds "12". Type runs two frames, yet only one new filtering is allowed.
  rig.Type("2");
  EXPECT_EQ(gui::SearchChoiceFilterCount(), runs + 1);
  EXPECT_EQ(CountItems("option 12"), 1);
  names.push_back("option 312");
  // Growing names can move its strings, which leaves the old views dangling, so options is rebuilt
  // before the next frame. "option 312" contains "12" and so passes the search still in the box.
  options.assign(names.begin(), names.end());
  rig.harness.Frame();
  EXPECT_EQ(CountItems("option 312"), 1) << "new options are filtered again";
}

TEST(GuiChoices, MaterialChoiceLaysOutOnlyTheVisibleItemsAndTheSelectedOne) {
  std::vector<gui::MaterialChoiceItem> items;
  for (int i = 0; i < 10000; ++i) items.push_back({"m" + std::to_string(i), {0.5f, 0.5f, 0.5f, 1}});
  int selected = 5000;
  ChoiceRig rig([&] { return gui::MaterialChoice("Material", &selected, items); });
  rig.Open();
  EXPECT_GT(CountItems("##choice"), 1);
  // Every submitted item, clipped ones included (those give no label): far fewer than the list.
  EXPECT_LT(gui::LastFrameItems().size(), 300u) << "the open list is clipped";
  // The selected row, far below the first ones, was laid out: its default focus scrolled
  // the list to it.
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    // ImGui names combo popups with this prefix; a closed one can remain in the list, so it must
    // be active.
    if (window->Active && std::string_view(window->Name).starts_with("##Combo_")) list = window;
  }
  ASSERT_NE(list, nullptr);
  const float rowHeight = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
  // Row 5000 starts 5000 row heights down. A scroll between 4900 and 5000 rows puts the list's top
  // edge above that row and less than 100 rows away.
  EXPECT_GT(list->Scroll.y, 4900 * rowHeight);
  EXPECT_LT(list->Scroll.y, 5000 * rowHeight);
  EXPECT_EQ(rig.Trues(), 0);
}

TEST(GuiChoices, ColorFieldKeepsAlphaAndTheTooltipBelongsToTheSwatch) {
  ImVec4 color{0.2f, 0.4f, 0.6f, 0.5f};
  ChoiceRig rig([&] { return gui::ColorField("Colour", &color, false); });
  rig.after = [] { gui::ItemTooltip("Pick a colour"); };
  rig.harness.Frame();
  const auto swatch = rig.rect;
  const auto hover = [&](ImVec2 at) {
    (void)rig.harness.Event(gui_test::MouseEvent(platform::EventType::MouseMove, at.x, at.y));
    // Four frames of 0.25 s keep the pointer still for a second, so a tooltip with a short delay
    // has time to appear.
    for (int i = 0; i < 4; ++i) rig.harness.Frame({}, 0.25);
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
      // Tooltip windows stay in the list after they close, so the flag alone would not prove that
      // one is showing.
      if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0 && window->Active) return true;
    }
    return false;
  };
  const float midY = (swatch.first.y + swatch.second.y) / 2;
  EXPECT_TRUE(hover({(swatch.first.x + swatch.second.x) / 2, midY})) << "the swatch has the tooltip";
  EXPECT_FALSE(hover({swatch.second.x + ImGui::GetStyle().ItemSpacing.x + 10, midY})) << "the hex text has none";

  rig.Open();
  std::string labels;
  for (const auto& item : gui::LastFrameItems()) labels += "[" + item.label + "]";
  const auto picker = gui::FindItemByLabel("sv");
  // ImGui's picker gives its saturation and value square the label "sv". Near its top left the
  // colour is almost white, so the click below moves green far from 0.4.
  ASSERT_TRUE(picker) << labels;
  (void)rig.harness.ClickAt({picker->min.x + 5, picker->min.y + 5});
  EXPECT_GE(rig.Trues(), 1);
  EXPECT_NE(color.y, 0.4f) << "the colour was edited";
  EXPECT_EQ(color.w, 0.5f) << "alpha stays";
  // Channels are clamped to the range 0 to 1 and rounded: 1.2 gives FF, 0.5 gives 127.5 and so 80,
  // -1 gives 00. Alpha is left out.
  EXPECT_EQ(gui::HexColorText({1.2f, 0.5f, -1, 1}), "#FF8000");
}

TEST(GuiChoices, ModelMaterialChoiceOffersTheDefaultMaterialFirst) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 2, 0, model::ContextReservation{});
  (void)builder.AddMaterial("Red", model::Color{1, 0, 0, 1}, std::nullopt);
  (void)builder.AddMaterial("Green", model::Color{0, 1, 0, 1}, std::nullopt);
  auto model = builder.Finish();
  ASSERT_TRUE(model.has_value());
  model::ModelBuilder otherBuilder(model::LengthUnit::Metres, 0, 1, 0, model::ContextReservation{});
  const model::Material foreign = otherBuilder.AddMaterial("Blue", model::Color{0, 0, 1, 1}, std::nullopt);
  auto other = otherBuilder.Finish();
  ASSERT_TRUE(other.has_value());
  const std::vector<model::Material> materials = model->Materials();
  ASSERT_EQ(materials.size(), 2u);

  // A material of another model is not among materials, so the choice must fall back to the
  // default. A swatch painted from this one would be reported as "blue".
  std::optional<model::Material> material = foreign;
  ChoiceRig rig([&] { return gui::ModelMaterialChoice("Material", &material, materials); });
  // Not in the list: the default material's white swatch before the drop-down.
  const auto swatchColour = [&] {
    const ImVec2 at{rig.rowStart.x, rig.rowStart.y};
    for (const ImDrawVert& vertex : rig.window->DrawList->VtxBuffer) {
      // Looks only at the 40 px left of the drop-down, from the row's top down, and returns the
      // first of the three colours in drawing order.
      if (vertex.pos.x >= rig.rect.first.x - 40 && vertex.pos.x < rig.rect.first.x && vertex.pos.y >= at.y) {
        if (vertex.col == ImGui::ColorConvertFloat4ToU32({1, 1, 1, 1})) return std::string("white");
        if (vertex.col == ImGui::ColorConvertFloat4ToU32({0, 1, 0, 1})) return std::string("green");
        if (vertex.col == ImGui::ColorConvertFloat4ToU32({0, 0, 1, 1})) return std::string("blue");
      }
    }
    return std::string("none");
  };
  EXPECT_EQ(swatchColour(), "white");
  material = materials[1];
  // The draw list holds the last frame, so the new material needs a frame before its colour can be
  // read.
  rig.harness.Frame();
  EXPECT_EQ(swatchColour(), "green");

  rig.Open();
  std::vector<gui::RegisteredItem> rows;
  for (const auto& item : gui::LastFrameItems()) {
    // Copies the rows, since clicking runs more frames and replaces the items.
    if (item.label.ends_with("##choice")) rows.push_back(item);
  }
  ASSERT_EQ(rows.size(), 3u);
  (void)rig.harness.ClickAt(rows[0].Centre());
  EXPECT_FALSE(material.has_value()) << "the default material empties the optional";
  EXPECT_EQ(rig.Trues(), 1);
}

}  // namespace
