// The Outliner: its rows from models built in memory, their names, eyes and selection, the
// requests its clicks and keys queue, the reveal of the edit context and deep nesting.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "gui/Outliner.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "support/GuiHarness.h"
#include "support/OutlinerModels.h"

namespace {

using gui_test::AddGroup;
using gui_test::Finish;
using gui_test::NewBuilder;
using gui_test::StateFor;
using model::ComponentDefinition;
using model::ModelBuilder;
using model::Visibility;
using Transform = cgmath::Affine3<double>;

// A state whose active context is the model's root, with the given elements selected there.
application::PresentationState RootState(const model::Model& model,
                                         const std::vector<model::DrawingElement>& selected = {}) {
  return StateFor(model, *model::InstancePath::Root(model), selected);
}

// The pairs keep the order of the rows, so comparing them checks order, names and numbering at
// once.
std::vector<std::pair<std::string, std::string>> LabelsAndDetails(const gui::OutlinerRows& rows) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const gui::OutlinerRow& row : rows.Rows()) out.emplace_back(row.label, row.detail);
  return out;
}

using gui_test::Only;

/// A harness drawing one floating Outliner, keeping the requests it queues.
struct OutlinerFixture : ::testing::Test, gui_test::WindowDriver {
  gui::ImOutliner outliner;
  application::PresentationState state;

  // The callback reads state anew in each frame, so a test assigns state and then draws or sends
  // input. What the Outliner queues goes to the driver's queued list.
  OutlinerFixture() {
    harness.extra = [this] { outliner.Draw(state, queued); };
  }
};

TEST(OutlinerRows, EmptyModelsAndLooseGeometryHaveNoTree) {
  ModelBuilder empty = NewBuilder();
  const model::Model none = Finish(empty);
  ModelBuilder loose = NewBuilder();
  // Two vertices and an edge lie directly in the root with no group or instance around them, so
  // there is nothing to list.
  const model::Vertex a = loose.AddVertex(loose.RootContext(), {0, 0, 0});
  const model::Vertex b = loose.AddVertex(loose.RootContext(), {1, 0, 0});
  (void)loose.AddEdge(loose.RootContext(), a, b, std::nullopt, {});
  const model::Model edges = Finish(loose);
  for (const model::Model* model : {&none, &edges}) {
    gui::OutlinerRows rows;
    (void)rows.Update(RootState(*model));
    EXPECT_FALSE(rows.HasObjects());
    EXPECT_TRUE(rows.Rows().empty());
  }
}

TEST(OutlinerRows, SiblingsWithOneNameAreNumberedAndInstancesNameTheirDefinition) {
  ModelBuilder b = NewBuilder();
  const model::Entities root = b.RootContext();
  (void)AddGroup(b, root);
  (void)AddGroup(b, root);
  const ComponentDefinition door = b.AddDefinition("Door", {});
  // An unnamed instance shows its definition's name, so the three empty names and the last "Door"
  // count as four siblings of one name. "Back door" stands between them without breaking the
  // count.
  for (const char* name : {"Front door", "Front door", "", "", "", "Back door", "Door"}) {
    (void)b.AddComponentInstance(root, name, door, Transform::Identity(), std::nullopt, Visibility::Visible);
  }
  const model::Model model = Finish(b);
  gui::OutlinerRows rows;
  (void)rows.Update(RootState(model));
  // The detail gives the definition's name only where it differs from the label, and the number
  // only where siblings share a label. "Front door" has both, "Back door" just the definition. The
  // bytes \xC2\xB7 are a middle dot in UTF-8.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Group", "1 of 2"},
      {"Group", "2 of 2"},
      {"Front door", "Door  \xC2\xB7  1 of 2"},
      {"Front door", "Door  \xC2\xB7  2 of 2"},
      {"Door", "1 of 4"},
      {"Door", "2 of 4"},
      {"Door", "3 of 4"},
      {"Back door", "Door"},
      {"Door", "4 of 4"},
  };
  EXPECT_EQ(LabelsAndDetails(rows), expected);
  EXPECT_EQ(gui::RowTooltip(rows.Rows()[0]), "Group\nGroup");
  EXPECT_EQ(gui::RowTooltip(rows.Rows()[2]), "Front door\nInstance of component Door");
  // Row 4 is unnamed and row 8 is really named "Door". Both get the same text, since naming the
  // definition would only repeat the label.
  EXPECT_EQ(gui::RowTooltip(rows.Rows()[4]), "Door\nComponent instance");
  EXPECT_EQ(gui::RowTooltip(rows.Rows()[8]), "Door\nComponent instance");
}

TEST(OutlinerRows, ThreeUnnamedInstancesCountToThree) {
  ModelBuilder b = NewBuilder();
  const ComponentDefinition door = b.AddDefinition("Door", {});
  for (int i = 0; i < 3; ++i) {
    (void)b.AddComponentInstance(b.RootContext(), "", door, Transform::Identity(), std::nullopt, Visibility::Visible);
  }
  const model::Model model = Finish(b);
  gui::OutlinerRows rows;
  (void)rows.Update(RootState(model));
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Door", "1 of 3"}, {"Door", "2 of 3"}, {"Door", "3 of 3"}};
  EXPECT_EQ(LabelsAndDetails(rows), expected);
}

TEST(OutlinerRows, EyeTooltipsFollowTheObjectItsAncestorsAndItsLayer) {
  struct Case {
    bool hidden, ancestor, layer;
    std::string_view text;
  };
  // The third flag is true when the layer is visible, while the first two are true when something
  // is hidden. A hiding ancestor takes precedence over the layer, so the rows that differ only in
  // the layer share one text. Without such an ancestor, a hidden layer changes the wording.
  const Case cases[] = {
      {true, true, true, "Unhide object; an ancestor still hides it"},
      {true, true, false, "Unhide object; an ancestor still hides it"},
      {true, false, true, "Show object"},
      {true, false, false, "Unhide object; its layer still hides it"},
      {false, true, true, "Hidden by ancestor; click to hide this object too"},
      {false, true, false, "Hidden by ancestor; click to hide this object too"},
      {false, false, true, "Hide object"},
      {false, false, false, "Hidden by its layer; click to hide this object too"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gui::EyeTooltip(c.hidden, c.ancestor, c.layer), c.text) << c.hidden << c.ancestor << c.layer;
  }
}

TEST(OutlinerRows, HiddenLayersAndHiddenAncestorsHideTheEye) {
  ModelBuilder b = NewBuilder();
  const model::Layer hiddenLayer = b.AddLayer("Hidden", {0.5f, 0.5f, 0.5f, 1.0f}, Visibility::Hidden);
  const model::Group onLayer = AddGroup(b, b.RootContext(), "On layer");
  ASSERT_TRUE(b.SetLayer(onLayer, hiddenLayer).has_value());
  const ComponentDefinition inner = b.AddDefinition("", {});
  // This group is an instance of inner, so the child added to inner's entities below appears as a
  // row beneath it.
  const model::Group hiddenGroup =
      b.AddGroup(b.RootContext(), "Hidden group", inner, Transform::Identity(), std::nullopt, Visibility::Hidden);
  const model::Group child = AddGroup(b, inner.Entities(), "Child");
  const model::Model model = Finish(b);
  // Making the hidden group the edit context opens its row and adds "[editing]" to its label.
  // Without that, the child would have no row to check.
  const model::InstancePath inside = *model::InstancePath::Make(model, {hiddenGroup});
  gui::OutlinerRows rows;
  (void)rows.Update(StateFor(model, inside));
  ASSERT_EQ(rows.Rows().size(), 3u);
  const gui::OutlinerRow& layerRow = rows.Rows()[0];
  // The object's own flag, its ancestors and its layer are kept apart. Here the layer alone hides
  // the object: hidden stays false, but EyeHidden() is true.
  EXPECT_FALSE(layerRow.layerVisible);
  EXPECT_FALSE(layerRow.hidden);
  EXPECT_TRUE(layerRow.EyeHidden());
  const gui::OutlinerRow& groupRow = rows.Rows()[1];
  EXPECT_TRUE(groupRow.hidden);
  EXPECT_FALSE(groupRow.ancestorHidden);
  EXPECT_EQ(groupRow.label, "Hidden group [editing]");
  EXPECT_TRUE(groupRow.open);
  // The parent is given as an index into Rows(), so 1 is the hidden group's row. The child is not
  // hidden itself but takes ancestorHidden from that group.
  const gui::OutlinerRow& childRow = rows.Rows()[2];
  EXPECT_EQ(childRow.element, model::DrawingElement(child));
  EXPECT_EQ(childRow.parent, 1u);
  EXPECT_TRUE(childRow.ancestorHidden);
  EXPECT_TRUE(childRow.EyeHidden());
  // The row's index alone is enough to get the full path from the root, through the hidden group
  // to the child.
  EXPECT_EQ(rows.PathOf(2), *model::InstancePath::Make(model, {hiddenGroup, child}));
}

TEST(OutlinerRows, SelectionMarksRowsOfTheSelectionContextAndRebuildsOnlyOnChange) {
  ModelBuilder b = NewBuilder();
  const ComponentDefinition definition = b.AddDefinition("", {});
  const model::Group outer =
      b.AddGroup(b.RootContext(), "Outer", definition, Transform::Identity(), std::nullopt, Visibility::Visible);
  const model::Group first = AddGroup(b, definition.Entities(), "First");
  const model::Group second = AddGroup(b, definition.Entities(), "Second");
  const model::Model model = Finish(b);
  const model::InstancePath inside = *model::InstancePath::Make(model, {outer});
  gui::OutlinerRows rows;
  const application::PresentationState secondSelected = StateFor(model, inside, {second});
  EXPECT_TRUE(rows.Update(secondSelected));
  ASSERT_EQ(rows.Rows().size(), 3u);
  EXPECT_FALSE(rows.Rows()[0].selected);  // "Outer" lies in the root, not in the selection's context
  EXPECT_FALSE(rows.Rows()[1].selected);
  EXPECT_TRUE(rows.Rows()[2].selected);
  // The reveal is an index into Rows(), here that of the newly selected group.
  EXPECT_EQ(rows.RevealRow(), 2u);
  // The same state again: no rebuild and no reveal.
  EXPECT_FALSE(rows.Update(secondSelected));
  EXPECT_FALSE(rows.RevealRow().has_value());
  // The session's selection changing in place raises its revision.
  auto changing = std::make_shared<model::Selection>(*secondSelected.activeContext.selection);
  application::PresentationState changed = secondSelected;
  changed.activeContext.selection = changing;
  (void)rows.Update(changed);
  // The Update() just before has already taken in the new selection object. When the next one
  // returns true, the reason is the change inside that object and not a different pointer.
  ASSERT_TRUE(changing->SelectOnly(first).has_value());
  EXPECT_TRUE(rows.Update(changed));
  EXPECT_TRUE(rows.Rows()[1].selected);
  EXPECT_FALSE(rows.Rows()[2].selected);
  EXPECT_EQ(rows.RevealRow(), 1u);
}

TEST(OutlinerRows, OpenStatesBelongToTheirRows) {
  ModelBuilder b = NewBuilder();
  const ComponentDefinition definition = b.AddDefinition("", {});
  (void)b.AddGroup(b.RootContext(), "Outer", definition, Transform::Identity(), std::nullopt, Visibility::Visible);
  (void)AddGroup(b, definition.Entities(), "Inner");
  const model::Model model = Finish(b);
  const application::PresentationState state = RootState(model);
  gui::OutlinerRows rows;
  (void)rows.Update(state);
  // A closed group adds no rows for its children. That leaf is false is the sign that there is
  // something to open.
  ASSERT_EQ(rows.Rows().size(), 1u);
  EXPECT_FALSE(rows.Rows()[0].leaf);
  EXPECT_FALSE(rows.Rows()[0].open);
  // SetOpen() records the state under the row's key, and the rows change at the next Update(),
  // which returns true even though the presentation state is the same.
  rows.SetOpen(rows.Rows()[0].key, true);
  EXPECT_TRUE(rows.Update(state));
  ASSERT_EQ(rows.Rows().size(), 2u);
  EXPECT_EQ(rows.Rows()[1].label, "Inner");
  EXPECT_EQ(rows.Rows()[1].depth, 1u);
  EXPECT_TRUE(rows.Rows()[1].leaf);
  // The rows were rebuilt in between, so the key is read again from the current row instead of
  // from an old reference.
  rows.SetOpen(rows.Rows()[0].key, false);
  EXPECT_TRUE(rows.Update(state));
  EXPECT_EQ(rows.Rows().size(), 1u);
}

TEST(OutlinerRows, AHundredThousandNestedGroupsOpenWithoutRecursion) {
  // Code that called itself once per level would need this many stack frames and could overflow
  // the stack, in building the rows as well as in drawing them.
  constexpr std::size_t kDepth = 100000;
  const gui_test::NestedGroups nested = gui_test::MakeNestedGroups(kDepth);
  gui_test::GuiHarness harness{gui_test::PanelOnly()};
  gui::ImOutliner outliner;
  const application::PresentationState state = RootState(nested.model);
  std::vector<gui::AppRequest> requests;
  harness.extra = [&] { outliner.Draw(state, requests); };
  (void)harness.Frame();
  ASSERT_EQ(outliner.Rows().Rows().size(), 1u);
  // Every row opened, as the user would open them one by one; the panel draws them all.
  gui::OutlinerRows& rows = outliner.Rows();
  // Each key is made from the parent's key and the group's id, so it stands for a whole path and
  // not just for one element. The keys can thus be worked out from the chain while there is still
  // a single row, and SetOpen() takes them before their rows exist.
  std::uint64_t key = gui::OutlinerRows::RootKey(nested.model.GetId());
  for (const model::DrawingElement& group : nested.chain) {
    key = gui::OutlinerRows::RowKey(key, group.Id().GetValue());
    rows.SetOpen(key, true);
  }
  (void)harness.Frame();
  (void)harness.Frame();
  const std::vector<gui::OutlinerRow>& built = rows.Rows();
  // One row per group, in order of depth. The last of the 100000 rows has depth 99999, and its
  // parent is the row at index 99998.
  ASSERT_EQ(built.size(), kDepth);
  EXPECT_EQ(built.back().depth, kDepth - 1);
  EXPECT_EQ(built.back().parent, kDepth - 2);
  EXPECT_TRUE(built.back().leaf);
  // The last row is left out because it is a leaf with nothing to open.
  EXPECT_TRUE(std::all_of(built.begin(), built.end() - 1, [](const gui::OutlinerRow& row) { return row.open; }));
  EXPECT_TRUE(requests.empty());
}

TEST_F(OutlinerFixture, ClicksSelectEnterOpenTheMenuAndClear) {
  ModelBuilder b = NewBuilder();
  const model::Group only = AddGroup(b, b.RootContext(), "Only");
  const model::Model model = Finish(b);
  state = RootState(model);
  (void)Frames(2);
  // The item's position is reused for all clicks below, which works because nothing in this test
  // changes the layout.
  const std::optional<gui::RegisteredItem> row = gui::FindItemByLabel("Only");
  ASSERT_TRUE(row.has_value());
  const model::InstancePath path = *model::InstancePath::Make(model, {only});

  // Mouse() returns the requests its gesture caused, and Only picks out those of one type, so
  // other requests from the same click do not disturb the check.
  const auto select = Only<application::SelectOutlinerItemAction>(Mouse(row->Centre(), platform::MouseButton::Left));
  ASSERT_EQ(select.size(), 1u);
  EXPECT_EQ(select[0].path, path);
  EXPECT_EQ(select[0].modifiers, 0u);

  // The last two arguments are the modifiers held and the number of clicks.
  const std::vector<gui::AppRequest> twice = Mouse(row->Centre(), platform::MouseButton::Left, 0, 2);
  const auto entered = Only<application::EnterContextAction>(twice);
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].path, path);

  // Shift double-click selects with bit 1 and never enters.
  const std::vector<gui::AppRequest> shifted =
      Mouse(row->Centre(), platform::MouseButton::Left, platform::kModifierShift, 2);
  EXPECT_TRUE(Only<application::EnterContextAction>(shifted).empty());
  const auto shiftSelects = Only<application::SelectOutlinerItemAction>(shifted);
  // Both clicks of the pair select, each with one request, since the second one does not turn into
  // an entry into the group.
  ASSERT_EQ(shiftSelects.size(), 2u);
  for (const auto& action : shiftSelects) EXPECT_EQ(action.modifiers, 2u);
  // Control and Super both map to bit 0 of the action's modifiers. The action has its own
  // numbering: a plain click gives 0, these two give 1 and Shift gives 2.
  for (const std::uint32_t held : {platform::kModifierControl, platform::kModifierSuper}) {
    const auto selects =
        Only<application::SelectOutlinerItemAction>(Mouse(row->Centre(), platform::MouseButton::Left, held));
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].modifiers, 1u);
  }

  const auto menu = Only<application::OpenOutlinerMenuAction>(Mouse(row->Centre(), platform::MouseButton::Right));
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].path, path);
  // The menu request carries the point of the click, so the menu can open at the pointer.
  EXPECT_FLOAT_EQ(menu[0].x, row->Centre().x);
  EXPECT_FLOAT_EQ(menu[0].y, row->Centre().y);

  // Empty space below the only row clears; a row click does not.
  const ImVec2 below{row->Centre().x, row->max.y + 60.0f};
  const std::vector<gui::AppRequest> empty = Mouse(below, platform::MouseButton::Left);
  EXPECT_EQ(Only<application::ClearSelectionAction>(empty).size(), 1u);
  EXPECT_TRUE(Only<application::SelectOutlinerItemAction>(empty).empty());
  // With Shift held, a click beside the rows must leave the selection as it is, so a missed click
  // does not lose what was gathered.
  EXPECT_TRUE(
      Only<application::ClearSelectionAction>(Mouse(below, platform::MouseButton::Left, platform::kModifierShift))
          .empty());
  EXPECT_TRUE(Only<application::ClearSelectionAction>(Mouse(row->Centre(), platform::MouseButton::Left)).empty());
}

TEST_F(OutlinerFixture, TheEyeQueuesHidingAndShowing) {
  ModelBuilder b = NewBuilder();
  const model::Layer hiddenLayer = b.AddLayer("Hidden", {0.5f, 0.5f, 0.5f, 1.0f}, Visibility::Hidden);
  const model::Group onLayer = AddGroup(b, b.RootContext(), "On layer");
  ASSERT_TRUE(b.SetLayer(onLayer, hiddenLayer).has_value());
  const ComponentDefinition definition = b.AddDefinition("", {});
  const model::Group hidden =
      b.AddGroup(b.RootContext(), "Hidden", definition, Transform::Identity(), std::nullopt, Visibility::Hidden);
  const model::Model model = Finish(b);
  state = RootState(model);
  (void)Frames(2);
  // The eyes come in row order: index 0 is "On layer", whose layer is hidden, and index 1 is
  // "Hidden", which is hidden itself.
  const std::vector<gui::RegisteredItem> eyes = gui_test::ItemsLabelled("visibility");
  ASSERT_EQ(eyes.size(), 2u);
  // The click acts on the object's own flag and not on how the eye looks. This object already
  // appears hidden through its layer but is not hidden itself, so the click asks to hide it.
  const auto hide = Only<application::SetHiddenAction>(Mouse(eyes[0].Centre(), platform::MouseButton::Left));
  ASSERT_EQ(hide.size(), 1u);
  EXPECT_EQ(hide[0].path, *model::InstancePath::Make(model, {onLayer}));
  EXPECT_TRUE(hide[0].hidden);
  // Here the object's own flag is set, so the click asks to show it.
  const auto show = Only<application::SetHiddenAction>(Mouse(eyes[1].Centre(), platform::MouseButton::Left));
  ASSERT_EQ(show.size(), 1u);
  EXPECT_EQ(show[0].path, *model::InstancePath::Make(model, {hidden}));
  EXPECT_FALSE(show[0].hidden);
  // The eye is no row click.
  EXPECT_TRUE(
      Only<application::SelectOutlinerItemAction>(Mouse(eyes[0].Centre(), platform::MouseButton::Left)).empty());
}

TEST_F(OutlinerFixture, SpaceSelectsAFocusedRowWithoutOpeningItAndTheArrowOpens) {
  ModelBuilder b = NewBuilder();
  const ComponentDefinition definition = b.AddDefinition("", {});
  const model::Group outer =
      b.AddGroup(b.RootContext(), "Outer", definition, Transform::Identity(), std::nullopt, Visibility::Visible);
  (void)AddGroup(b, definition.Entities(), "Inner");
  const model::Model model = Finish(b);
  state = RootState(model);
  (void)Frames(2);
  const std::optional<gui::RegisteredItem> row = gui::FindItemByLabel("Outer");
  ASSERT_TRUE(row.has_value());
  (void)Mouse(row->Centre(), platform::MouseButton::Left);  // focuses the row
  // ImGui activates a focused widget with Space, which for a tree row could also toggle it. Here
  // it has to select, and the checks below make sure the row stays closed.
  const auto selected = Only<application::SelectOutlinerItemAction>(PressKey(32 /* GLFW_KEY_SPACE */));
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].path, *model::InstancePath::Make(model, {outer}));
  (void)Frames(2);
  ASSERT_EQ(outliner.Rows().Rows().size(), 1u);
  EXPECT_FALSE(outliner.Rows().Rows()[0].open);
  // The arrow sits at the row's left, after the frame padding.
  const ImVec2 arrow{row->min.x + ImGui::GetStyle().FramePadding.x + ImGui::GetFontSize() * 0.5f, row->Centre().y};
  // A click on the arrow opens the row without selecting it. The child's row appears once a
  // further frame has rebuilt the rows.
  EXPECT_TRUE(Only<application::SelectOutlinerItemAction>(Mouse(arrow, platform::MouseButton::Left)).empty());
  (void)Frames(1);
  ASSERT_EQ(outliner.Rows().Rows().size(), 2u);
  EXPECT_TRUE(outliner.Rows().Rows()[0].open);
  EXPECT_TRUE(gui::FindItemByLabel("Inner").has_value());
}

TEST_F(OutlinerFixture, WhileLoadingOrNotEditableTheTreeQueuesNothing) {
  ModelBuilder b = NewBuilder();
  (void)AddGroup(b, b.RootContext(), "Only");
  const model::Model model = Finish(b);
  state = RootState(model);
  state.loading = true;
  (void)Frames(2);
  // The row is still drawn while loading, so the empty results below come from ignored input and
  // not from a missing row.
  const std::optional<gui::RegisteredItem> row = gui::FindItemByLabel("Only");
  ASSERT_TRUE(row.has_value());
  EXPECT_TRUE(Mouse(row->Centre(), platform::MouseButton::Left, 0, 2).empty());
  EXPECT_TRUE(Mouse(row->Centre(), platform::MouseButton::Right).empty());
  EXPECT_TRUE(Mouse({row->Centre().x, row->max.y + 60.0f}, platform::MouseButton::Left).empty());
  // Loading is switched off before editable is, so that each condition is shown to block input by
  // itself.
  state.loading = false;
  state.activeContext.editable = false;
  EXPECT_TRUE(Mouse(row->Centre(), platform::MouseButton::Left).empty());
  state.activeContext.editable = true;
  // The same click does queue something once both conditions allow it, which proves that the
  // earlier clicks were on target.
  EXPECT_FALSE(Mouse(row->Centre(), platform::MouseButton::Left).empty());
}

TEST_F(OutlinerFixture, EnteringADeepGroupScrollsItsRowIntoView) {
  ModelBuilder b = NewBuilder();
  // These rows come before the nested groups and fill more than the panel's height, so "Level 0"
  // starts out of view at index 200.
  for (int i = 0; i < 200; ++i) (void)AddGroup(b, b.RootContext(), "Filler");
  std::vector<model::DrawingElement> chain;
  model::Entities context = b.RootContext();
  // Each group goes into the entities of the one before, with "Level 0" in the root. The chain
  // collects them from the outside in, the order in which the path below needs them.
  for (int i = 0; i < 5; ++i) {
    const ComponentDefinition definition = b.AddDefinition("", {});
    chain.push_back(b.AddGroup(context, "Level " + std::to_string(i), definition, Transform::Identity(), std::nullopt,
                               Visibility::Visible));
    context = definition.Entities();
  }
  const model::Model model = Finish(b);
  state = RootState(model);
  (void)Frames(2);
  EXPECT_FALSE(gui::FindItemByLabel("Level 0").has_value());  // clipped away below
  // Entering the innermost group must open the groups around it and scroll to its row. The frames
  // that follow give the scrolling time to take effect.
  state = StateFor(model, *model::InstancePath::Make(model, chain));
  (void)Frames(3);
  const std::optional<gui::RegisteredItem> row = gui::FindItemByLabel("Level 4 [editing]");
  ASSERT_TRUE(row.has_value());
  ImGuiWindow* window = ImGui::FindWindowByName(gui::ImOutliner::kWindowName);
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(window->DC.ChildWindows.empty());
  // The rows scroll inside a child window, so its inner rectangle, and not the Outliner's own,
  // tells what can be seen. Both edges of the row have to lie within it.
  const ImRect visible = window->DC.ChildWindows.back()->InnerRect;
  EXPECT_GE(row->min.y, visible.Min.y);
  EXPECT_LE(row->max.y, visible.Max.y);
  const std::vector<gui::OutlinerRow>& rows = outliner.Rows().Rows();
  // The 200 fillers and the five levels, all with rows because the levels around the context have
  // been opened.
  ASSERT_EQ(rows.size(), 205u);
  // Indices 200 to 203 are "Level 0" to "Level 3", the ancestors of the context. "Level 4" at 204
  // is the context itself and is not checked.
  for (std::size_t i = 200; i < 204; ++i) EXPECT_TRUE(rows[i].open) << i;
}

TEST_F(OutlinerFixture, TheEmptyStateShowsForAModelWithoutObjects) {
  ModelBuilder b = NewBuilder();
  const model::Model model = Finish(b);
  state = RootState(model);
  (void)Frames(2);
  EXPECT_TRUE(outliner.Rows().Rows().empty());
  // Without rows no eye may be registered either, so nothing in the empty panel can ask to hide or
  // show an object.
  EXPECT_TRUE(gui_test::ItemsLabelled("visibility").empty());
}

}  // namespace
