// The widget gallery drawn alone: the disabled button, the canvas drag, the accent fill, the
// sections, the total rise following typed edits and the material choice's entries.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/WidgetGallery.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Units.h"
#include "platform/KeyCodes.h"
#include "platform/Window.h"
#include "support/GuiHarness.h"
#include "support/OutlinerModels.h"

namespace {

/// A display tall enough for the whole gallery.
gui_test::HarnessOptions TallPanel() {
  gui_test::HarnessOptions options = gui_test::PanelOnly();
  // The gallery window starts at y = 20 and is 1700 high, so it ends at 1720 and fits.
  options.height = 1800;
  return options;
}

// Compares the whole label, id suffix included. Many rows register their control as plain
// "##control", so the count for that label can be well above one.
std::size_t Count(std::string_view label) {
  const std::vector<gui::RegisteredItem>& items = gui::LastFrameItems();
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [&](const gui::RegisteredItem& item) { return item.label == label; }));
}

struct GalleryFixture : ::testing::Test {
  gui_test::GuiHarness harness{TallPanel()};
  // Members are initialised in the order they are declared, so the builder has to stand before the
  // model that is finished from it.
  model::ModelBuilder builder = gui_test::NewBuilder();
  model::Model model = gui_test::Finish(builder);
  gui::ImWidgetGallery gallery;

  GalleryFixture() {
    gallery.open = true;
    harness.extra = [this] {
      ImGui::SetNextWindowPos({20, 20}, ImGuiCond_Always);
      gallery.Draw(model);
      // Setting a size by name works only on a window that already exists, so this comes after
      // Draw and takes effect from the following frame. The three frames run by the constructor
      // leave time for that.
      ImGui::SetWindowSize(gui::ImWidgetGallery::kWindowName, {380, 1700}, ImGuiCond_Always);
    };
    Frames(3);
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) (void)harness.Frame();
  }
  // Returns a copy, which stays usable after later frames. With several items of one label the
  // first one wins.
  std::optional<gui::RegisteredItem> Item(std::string_view label) {
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      if (item.label == label) return item;
    }
    return gui::FindItemByLabel(label);
  }
  /// The control of the property row `row` in the table `table`, found by ImGui's id of it.
  std::optional<gui::RegisteredItem> Control(const char* table, const char* row) {
    ImGuiWindow* window = ImGui::FindWindowByName(gui::ImWidgetGallery::kWindowName);
    if (window == nullptr) return std::nullopt;
    // Repeats ImGui's id stack by hand: the window's id seeds the table's, that one the row's, and
    // that one "##control". One more pushed id between these levels in the gallery would change
    // the hash, and nothing would be found.
    const ImGuiID id = ImHashStr("##control", 0, ImHashStr(row, 0, ImHashStr(table, 0, window->ID)));
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      if (item.id == id) return item;
    }
    return std::nullopt;
  }
  /// Clicks the control, selects its text and types `text` and Enter.
  void Retype(const char* table, const char* row, std::string_view text) {
    const std::optional<gui::RegisteredItem> control = Control(table, row);
    // A failed ASSERT leaves only this helper; the calling test runs on and fails at its own
    // checks.
    ASSERT_TRUE(control.has_value()) << row;
    (void)harness.ClickAt(control->Centre());
    (void)harness.Key('A', {}, platform::kModifierControl);
    harness.Type(text);
    (void)harness.Key(platform::key::kEnter);
    // Draws once more so that text derived from the edited value is up to date when the test reads
    // it.
    Frames(1);
  }
  void Drag(ImVec2 from, ImVec2 to) {
    using platform::EventType;
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseMove, from.x, from.y));
    // ImGui works out per frame what lies under the pointer, so the pointer gets a frame at the
    // start position before the button goes down.
    Frames(1);
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseDown, from.x, from.y));
    Frames(1);
    // Eight even moves, the last ending exactly on the target. From x = 140 to 100 the pointer
    // goes 135, 130 and so on down to 100.
    for (int step = 1; step <= 8; ++step) {
      const float t = static_cast<float>(step) / 8.0f;
      (void)harness.Event(
          gui_test::MouseEvent(EventType::MouseMove, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
      Frames(1);
    }
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseUp, to.x, to.y));
    Frames(2);
  }
};

TEST_F(GalleryFixture, CreateStairIsDisabledWhileTheNameIsEmpty) {
  ASSERT_TRUE(Item("Create stair").has_value());
  EXPECT_FALSE(Item("Create stair")->disabled);
  // Changes the field behind the gallery's back. The registered items describe the last frame
  // drawn, so the button's state follows only after another frame.
  gallery.name.clear();
  Frames(1);
  EXPECT_TRUE(Item("Create stair")->disabled);
  EXPECT_FALSE(Item("Reset")->disabled);
  // Typing a character into "Name" enables it again.
  const std::vector<gui::RegisteredItem>& items = gui::LastFrameItems();
  // Takes the first control registered under this label, which works only while "Name" is the
  // first such row the gallery draws.
  const auto name = std::find_if(items.begin(), items.end(),
                                 [](const gui::RegisteredItem& item) { return item.label == "##control"; });
  ASSERT_NE(name, items.end());
  (void)harness.ClickAt(name->Centre());
  harness.Type("S");
  Frames(1);
  EXPECT_EQ(gallery.name, "S");
  EXPECT_FALSE(Item("Create stair")->disabled);
}

TEST_F(GalleryFixture, NotesStartsCollapsed) {
  EXPECT_EQ(Count("Notes"), 1u);
  EXPECT_EQ(Count("Notes##control"), 0u) << "Notes starts collapsed";
}

TEST_F(GalleryFixture, DraggingTheCircleMovesItAndItsLabelOnly) {
  const std::optional<gui::RegisteredItem> canvas = Item("##canvas");
  ASSERT_TRUE(canvas.has_value());
  // The circle's position is relative to the canvas corner, so this corner is added to each point
  // of the drags below.
  const ImVec2 origin = canvas->min;
  // On the polyline and on the label: nothing moves.
  Drag({origin.x + 25, origin.y + 80}, {origin.x + 60, origin.y + 90});
  // Starts 20 to the right of and 6 above the circle's centre at (140, 30), on the label, about 21
  // away: too far to pick the circle up.
  Drag({origin.x + 160, origin.y + 24}, {origin.x + 190, origin.y + 50});
  EXPECT_EQ(gallery.landingPosition.x, 140.0f);
  EXPECT_EQ(gallery.landingPosition.y, 30.0f);
  // Starts on the centre and moves by (-40, +20), which takes the circle from (140, 30) to (100,
  // 50).
  Drag({origin.x + 140, origin.y + 30}, {origin.x + 100, origin.y + 50});
  EXPECT_NEAR(gallery.landingPosition.x, 100.0f, 1.0f);
  EXPECT_NEAR(gallery.landingPosition.y, 50.0f, 1.0f);
}

TEST_F(GalleryFixture, TheCircleIsFilledWithTheAccent) {
  gallery.accent = {0.0f, 0.5f, 1.0f, 1.0f};
  Frames(1);
  // Packs the colour to the 32-bit form that vertices carry, so that the two can be compared
  // exactly.
  const ImU32 accent = ImGui::ColorConvertFloat4ToU32(gallery.accent);
  // Only this window's own draw list is searched; a canvas drawn in a child window would put its
  // vertices elsewhere.
  ImGuiWindow* window = ImGui::FindWindowByName(gui::ImWidgetGallery::kWindowName);
  ASSERT_NE(window, nullptr);
  const std::optional<gui::RegisteredItem> canvas = Item("##canvas");
  ASSERT_TRUE(canvas.has_value());
  const ImVec2 centre{canvas->min.x + gallery.landingPosition.x, canvas->min.y + gallery.landingPosition.y};
  bool filled = false;
  for (const ImDrawVert& vertex : window->DrawList->VtxBuffer) {
    // The accent may colour other parts of the window too, so only vertices within 9 of the
    // circle's centre on both axes count.
    if (vertex.col == accent && std::abs(vertex.pos.x - centre.x) <= 9 && std::abs(vertex.pos.y - centre.y) <= 9) {
      filled = true;
    }
  }
  EXPECT_TRUE(filled);
}

TEST_F(GalleryFixture, CollapsedSectionsHideTheirRows) {
  struct Case {
    std::string section;
    std::string row;  ///< an item the section holds
    bool startsOpen;
  };
  // An empty row name means that the section has no control with a label of its own to look for.
  // "Notes" is then judged by whether more plain "##control" items exist after the click.
  const Case cases[] = {{"Options", "Add railing##control", true}, {"Data", "Treads", true}, {"Notes", "", false}};
  for (const Case& c : cases) {
    // Counted anew for each case, because the sections closed by earlier cases stay closed and
    // have taken their controls with them.
    const std::size_t controlsBefore = Count("##control");
    const std::size_t rowBefore = c.row.empty() ? 0 : Count(c.row);
    (void)harness.Click(c.section);
    Frames(1);
    if (!c.row.empty()) {
      EXPECT_EQ(rowBefore, 1u) << c.section;
      EXPECT_EQ(Count(c.row), c.startsOpen ? 0u : 1u) << c.section;
    } else {
      EXPECT_GT(Count("##control"), controlsBefore) << c.section << " opened shows its rows";
    }
  }
}

TEST_F(GalleryFixture, TotalRiseFollowsTypedStepsAndRiserHeight) {
  const auto shown = [] {
    std::string text = gui_test::DrawnText(gui::ImWidgetGallery::kWindowName);
    const std::size_t at = text.find("Totalrise");
    // The text is compared without blanks, so "Total rise" reads "Totalrise", and 9 is its length.
    // Everything drawn after it comes along too, which is why the checks use starts_with. If it
    // isn't found, the empty result fails them.
    return at == std::string::npos ? std::string() : text.substr(at + 9);
  };
  const auto expected = [this](double metres) {
    std::string text = model::FormatLength(metres, model.UnitSettings());
    std::erase(text, ' ');
    return text;
  };
  (void)harness.Click("Notes");
  Frames(1);
  // The gallery begins with 14 steps of 0.18, which makes 2.52. The edits below lead to 20 * 0.18
  // = 3.6 and then, with the 20 kept, to 20 * 0.15 = 3.0.
  EXPECT_TRUE(shown().starts_with(expected(14 * 0.18))) << shown();
  Retype("Basics", "Steps", "20");
  EXPECT_EQ(gallery.steps, 20);
  EXPECT_TRUE(shown().starts_with(expected(20 * 0.18))) << shown();
  Retype("Basics", "Riser height", "0.15");
  EXPECT_DOUBLE_EQ(gallery.riserHeight, 0.15);
  EXPECT_TRUE(shown().starts_with(expected(20 * 0.15))) << shown();
}

TEST(GalleryMaterials, TreadsListsDefaultMaterialThenTheModelsMaterials) {
  struct Case {
    std::vector<std::string> materials;
    std::string listed;  ///< the popup's glyphs, blanks left out
  };
  const Case cases[] = {{{}, "DefaultMaterial"}, {{"Oak", "Slate"}, "DefaultMaterialOakSlate"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed);
    gui_test::GuiHarness harness{TallPanel()};
    model::ModelBuilder builder = gui_test::NewBuilder();
    for (const std::string& name : c.materials) (void)builder.AddMaterial(name, {0.5f, 0.4f, 0.3f, 1.0f}, std::nullopt);
    const model::Model model = gui_test::Finish(builder);
    gui::ImWidgetGallery gallery;
    gallery.open = true;
    harness.extra = [&] {
      ImGui::SetNextWindowPos({20, 20}, ImGuiCond_Always);
      gallery.Draw(model);
      ImGui::SetWindowSize(gui::ImWidgetGallery::kWindowName, {380, 1700}, ImGuiCond_Always);
    };
    for (int i = 0; i < 3; ++i) (void)harness.Frame();
    ImGuiWindow* window = ImGui::FindWindowByName(gui::ImWidgetGallery::kWindowName);
    ASSERT_NE(window, nullptr);
    // The same chain of hashes as in the fixture's Control, for the row "Treads" in the table
    // "Appearance".
    const ImGuiID id = ImHashStr("##control", 0, ImHashStr("Treads", 0, ImHashStr("Appearance", 0, window->ID)));
    const std::vector<gui::RegisteredItem>& items = gui::LastFrameItems();
    const auto combo =
        std::find_if(items.begin(), items.end(), [&](const gui::RegisteredItem& i) { return i.id == id; });
    ASSERT_NE(combo, items.end());
    (void)harness.ClickAt(combo->Centre());
    (void)harness.Frame();
    // One entry more than the model has materials, for the default: 1 entry for the empty model
    // and 3 for Oak and Slate.
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count_if(gui::LastFrameItems().begin(), gui::LastFrameItems().end(),
                                [](const gui::RegisteredItem& i) { return i.label.ends_with("##choice"); })),
              c.materials.size() + 1);
    // ImGui gives the popup of a combo that isn't nested this name. The drawn text also fixes the
    // order of the entries, which the count above can't.
    EXPECT_EQ(gui_test::DrawnText("##Combo_00"), c.listed);
    // Opening the list without clicking an entry must leave the choice unset.
    EXPECT_FALSE(gallery.treadMaterial.has_value());
  }
}

}  // namespace
