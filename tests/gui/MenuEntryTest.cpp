// Menu entries headless: the list drawing's separators, ids, disabled items and ticks, the
// request item's fresh copies, and the shared Select and Combine Solids lists.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/MenuEntry.h"
#include "gui/support/GuiHarness.h"

namespace {

using gui::MenuEntry;
using gui_test::GuiHarness;

/// Draws one entry list in a plain window below the bars each frame.
struct MenuRig {
  // The drawing callback captures this, so the rig has to stay at one address for as long as its
  // harness draws frames. The tests build it as a local and never move it. The callback reads
  // entries afresh in each frame, so a test sets entries first and calls Frame() afterwards to see
  // the effect.
  MenuRig() {
    harness.extra = [this] {
      // endY is a screen coordinate, so the window needs the same position in each frame for two
      // readings to be comparable.
      ImGui::SetNextWindowPos({300, 200});
      ImGui::SetNextWindowSize({400, 400});
      ImGui::Begin("menu rig", nullptr, ImGuiWindowFlags_NoSavedSettings);
      gui::DrawMenuEntries(entries);
      // This has to be read before End(), because afterwards the cursor belongs to another window.
      // It stands just below the last drawn entry.
      endY = ImGui::GetCursorScreenPos().y;
      ImGui::End();
    };
  }
  GuiHarness harness;
  std::vector<MenuEntry> entries;
  float endY = 0;
};

// The pointer is captured by value and written when the action runs, so the counter must outlive
// the entry.
MenuEntry Counting(const std::string& label, int* count) {
  return MenuEntry::Item(label, {}, true, [count] { ++*count; });
}

TEST(MenuEntriesTest, SeparatorsStandOnlyBetweenDrawnEntries) {
  int unused = 0;
  MenuRig rig;
  // Replaces the whole list, draws one frame and returns the lower edge of what was drawn. This is
  // a position and not a height, but since the window's top is fixed a taller list gives a larger
  // value.
  const auto height = [&](std::vector<MenuEntry> list) {
    rig.entries = std::move(list);
    rig.harness.Frame();
    return rig.endY;
  };
  const float plain = height({Counting("A", &unused), Counting("B", &unused)});
  const float one = height({Counting("A", &unused), MenuEntry::Separator(), Counting("B", &unused)});
  // Holds four separators, at the start, doubled in the middle and at the end. Just one of them,
  // between A and B, may take up room, so the result has to equal the list with a single
  // separator.
  const float messy = height({MenuEntry::Separator(), Counting("A", &unused), MenuEntry::Separator(),
                              MenuEntry::Separator(), Counting("B", &unused), MenuEntry::Separator()});
  // An empty first group (a Scenes submenu without scenes) leaves no line before "Add Scene".
  const float emptyGroup = height({MenuEntry::Separator(), Counting("A", &unused), Counting("B", &unused)});
  // Shows that a drawn separator does add height. Without this check the two equalities below
  // would also hold if separators took no space at all.
  EXPECT_GT(one, plain);
  EXPECT_FLOAT_EQ(messy, one);
  EXPECT_FLOAT_EQ(emptyGroup, plain);
}

TEST(MenuEntriesTest, EqualLabelsGetDistinctIdsAndEachRunsItsOwnAction) {
  int first = 0;
  int second = 0;
  MenuRig rig;
  // Widgets with one label in one window share an ImGui id unless something else is mixed in, and
  // a click could then reach the wrong entry. Two counters tell which action ran.
  rig.entries = {Counting("Same", &first), Counting("Same", &second)};
  rig.harness.Frame();
  std::vector<gui::RegisteredItem> same;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    if (item.label == "Same") same.push_back(item);
  }
  ASSERT_EQ(same.size(), 2u);
  EXPECT_NE(same[0].id, same[1].id);
  (void)rig.harness.ClickAt(same[1].Centre());
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(MenuEntriesTest, DisabledItemsNeverRunAndItemsWithoutActionsDoNothing) {
  int runs = 0;
  MenuRig rig;
  // "Off" has an action but is disabled, while "Bare" is enabled but carries an empty action. A
  // click on "Bare" has to get through without trying to call anything.
  rig.entries = {MenuEntry::Item("Off", {}, false, [&runs] { ++runs; }), MenuEntry::Item("Bare", {}, true, {})};
  rig.harness.Frame();
  (void)rig.harness.Click("Off");
  (void)rig.harness.Click("Bare");
  EXPECT_EQ(runs, 0);
}

TEST(MenuEntriesTest, TicksShowOnlyOnTogglesThatAreOn) {
  // A ticked item draws a check mark: more vertices than the same item unticked.
  struct Case {
    MenuEntry entry;
    bool ticked;
  };
  std::vector<Case> cases;
  // The first flag of Toggle is its on state and the second its enabled state. All three entries
  // share one label, so the text adds the same number of vertices to each.
  cases.push_back({MenuEntry::Toggle("Row", true, true, {}), true});
  cases.push_back({MenuEntry::Toggle("Row", false, true, {}), false});
  cases.push_back({MenuEntry::Item("Row", {}, true, {}), false});
  std::vector<int> vertices;
  for (Case& c : cases) {
    // A new harness for each case keeps the vertex count free of hover or layout state from the
    // case before.
    GuiHarness harness;
    int count = 0;
    harness.extra = [&] {
      ImGui::SetNextWindowPos({300, 200});
      ImGui::SetNextWindowSize({300, 100});
      ImGui::Begin("tick rig", nullptr, ImGuiWindowFlags_NoSavedSettings);
      ImDrawList* list = ImGui::GetWindowDrawList();
      // The window's own background and title may already be in this draw list, so the count is
      // taken as a difference around the entry.
      const int before = list->VtxBuffer.Size;
      gui::DrawMenuEntries({c.entry});
      count = list->VtxBuffer.Size - before;
      ImGui::End();
    };
    harness.Frame();
    // The callback overwrites count in each frame, so the value kept comes from the second frame,
    // after the new window's first one.
    harness.Frame();
    vertices.push_back(count);
  }
  // The tick must add vertices, and a toggle that is off must draw exactly like a plain item.
  EXPECT_GT(vertices[0], vertices[1]);
  EXPECT_EQ(vertices[1], vertices[2]);
}

TEST(MenuEntriesTest, RequestItemAppendsAFreshCopyPerRun) {
  // The menu item appends to this list when its action runs, so the list is declared first and
  // outlives the item and its copy.
  gui::RequestList requests;
  const MenuEntry item = gui::MakeRequestMenuItem(requests, "Undo", gui::CtrlShortcut("Z"), true,
                                                  application::RenameSceneAction{3, "Hall"});
  EXPECT_EQ(item.shortcut, "Ctrl+Z");
  const MenuEntry copy = item;  // a copied tree keeps its own request
  // Two runs of the item and one of its copy should queue three equal requests. An action that
  // moved its stored request out would leave the name "Hall" missing from the second one.
  item.action();
  item.action();
  copy.action();
  ASSERT_EQ(requests.size(), 3u);
  for (const gui::AppRequest& request : requests) {
    const auto* rename = std::get_if<application::RenameSceneAction>(&request);
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->index, 3u);
    EXPECT_EQ(rename->name, "Hall");
  }
  EXPECT_EQ(gui::CtrlShortcut("Shift+S"), "Ctrl+Shift+S");
}

// Keeps the order of the entries, so a comparison checks their order as well as which ones are
// there.
std::vector<std::string> Labels(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> labels;
  for (const MenuEntry& entry : entries) labels.push_back(entry.label);
  return labels;
}

TEST(MenuEntriesTest, SelectRelatedEntriesFollowTheirFlags) {
  gui::RequestList requests;
  application::PresentationState state;
  EXPECT_FALSE(gui::HasSelectRelatedEntries(state));
  // With true, entries that do not apply are left out. With false they all come back greyed, so a
  // state with no flag set gives zero entries here and five below.
  EXPECT_TRUE(gui::GetSelectRelatedEntries(state, true, requests).empty());
  const std::vector<MenuEntry> greyed = gui::GetSelectRelatedEntries(state, false, requests);
  ASSERT_EQ(greyed.size(), 5u);
  for (const MenuEntry& entry : greyed) EXPECT_FALSE(entry.enabled) << entry.label;

  state.holdsFace = true;  // bounding edges only
  EXPECT_TRUE(gui::HasSelectRelatedEntries(state));
  const std::vector<MenuEntry> shown = gui::GetSelectRelatedEntries(state, true, requests);
  EXPECT_EQ(Labels(shown), std::vector<std::string>{"Bounding Edges"});
  // The entry is at index 0 of the filtered list, yet its request must carry relation 3. The
  // number therefore belongs to the entry and not to its place in what is shown.
  shown[0].action();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(std::get<application::SelectRelatedAction>(requests[0]).relation, 3u);

  // Clears holdsFace from the step before, so that "Bounding Edges" stays out of the list expected
  // below.
  state = {};
  state.holdsEdgeOrFace = true;
  state.holdsPainted = true;
  EXPECT_EQ(Labels(gui::GetSelectRelatedEntries(state, true, requests)),
            (std::vector<std::string>{"All Connected", "Connected Edges", "Connected Faces", "Same Material"}));
}

TEST(MenuEntriesTest, CombineSolidsEnabledFlagsAndTooltips) {
  struct Case {
    const char* name;
    bool canUnion;
    bool canEdit;
    std::string message;
    // Passed on as the last argument of GetCombineSolidsEntries and expected back as fromMainMenu
    // in the request.
    bool pick;
    bool enabled;         // "Union"
    std::string tooltip;  // "Union"
  };
  const std::string joins = "Joins the selected solids into one.";
  // Without a message, a set flag enables Union with the plain tooltip. With the flag clear, Union
  // is enabled only if pick and canEdit both hold, and pick adds the hint about clicking the
  // solids. In the two rows with a message, Union is off and the message replaces the tooltip,
  // even where canUnion is set.
  const std::vector<Case> cases = {
      {"flags clear, main menu", false, true, "", true, true, joins + " Click the solids one after the other."},
      {"flags clear, read-only main menu", false, false, "", true, false,
       joins + " Click the solids one after the other."},
      {"flags clear, context menu", false, true, "", false, false, joins},
      {"flags clear with a message, context menu", false, true, "Select two solids.", false, false,
       "Select two solids."},
      {"set flag with a message does not apply", true, true, "Select two solids.", false, false, "Select two solids."},
      {"set flag applies", true, true, "", false, true, joins},
      {"set flag applies in the main menu", true, true, "", true, true, joins},
  };
  for (const Case& c : cases) {
    gui::RequestList requests;
    application::PresentationState state;
    state.canUnion = c.canUnion;
    state.canEdit = c.canEdit;
    state.solidMessage = c.message;
    const std::vector<MenuEntry> entries = gui::GetCombineSolidsEntries(state, requests, c.pick);
    // An assertion that stops the test, since the checks below index into the list by position.
    ASSERT_EQ(Labels(entries),
              (std::vector<std::string>{"Union", "Subtract", "Intersect", "Trim", "Split", "Outer Shell"}))
        << c.name;
    EXPECT_EQ(entries[0].enabled, c.enabled) << c.name;
    EXPECT_EQ(entries[0].tooltip, c.tooltip) << c.name;
    EXPECT_EQ(entries[2].enabled, c.enabled) << c.name << ": Intersect shares Union's flag";
    // Runs the "Split" action directly, without a click, so it queues its request whether or not
    // the entry is enabled. Its number, 4, matches its place in the full list.
    entries[4].action();
    ASSERT_EQ(requests.size(), 1u);
    const auto& combine = std::get<application::CombineSolidsAction>(requests[0]);
    EXPECT_EQ(combine.combination, 4u);
    EXPECT_EQ(combine.fromMainMenu, c.pick) << c.name;
  }
}

}  // namespace
