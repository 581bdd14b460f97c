// The Scenes, Layers and Soften Edges panels, each drawn alone: what they follow between
// frames, which controls are enabled, and the requests their clicks, drags and edits queue.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>

#include "gui/DockLayout.h"
#include "gui/Panels.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "support/GuiHarness.h"
#include "support/OutlinerModels.h"

namespace {

using gui_test::Finish;
using gui_test::NewBuilder;
using model::Visibility;

using gui_test::Only;

/// One panel drawn alone in a headless GUI.
struct PanelFixture : ::testing::Test, gui_test::WindowDriver {};

constexpr int kKeyEnter = 257;
constexpr int kKeyBackspace = 259;

// Builds an editable session's state in which the two per-scene lists have the same length. With
// the default id, assigning a second SceneState in a test presents new scenes of the same model; a
// different id presents a new model.
application::PresentationState SceneState(std::vector<std::string> names, std::uint64_t modelId = 7) {
  application::PresentationState state;
  state.modelId = modelId;
  state.sessionEditable = true;
  state.sceneNames = std::move(names);
  // The count is read from state.sceneNames because names has been moved from by this point.
  state.sceneSavesLayers.assign(state.sceneNames.size(), false);
  return state;
}

// --- Scenes ------------------------------------------------------------------------------

struct ScenesFixture : PanelFixture {
  gui::ImScenes scenes;
  application::PresentationState state;
  // The callback reads state through this when a frame is drawn, so a test steers the panel by
  // changing state and then running a frame.
  ScenesFixture() {
    Draw([this](std::vector<gui::AppRequest>& requests) { scenes.Draw(state, requests); });
  }
  // Finds a row by its position among the registered "##scene" items, so frames must have drawn
  // the panel first. Gives nullopt when there are i rows or fewer, which tests check before
  // dereferencing.
  std::optional<gui::RegisteredItem> Row(std::size_t i) {
    const std::vector<gui::RegisteredItem> rows = gui_test::ItemsLabelled("##scene");
    if (rows.size() <= i) return std::nullopt;
    return rows[i];
  }
};

// Walks through models 1 to 5, since a changed id is what marks a newly opened model. Models 2 and
// 4 have scenes and open the panel; 1 and 3 have none and leave it closed; 5 has none and leaves
// it open.
TEST_F(ScenesFixture, AModelWithScenesOpensThePanelAndOneWithoutLeavesIt) {
  state = SceneState({}, 1);
  (void)Frames(1);
  EXPECT_FALSE(scenes.open);
  state = SceneState({"Front"}, 2);
  (void)Frames(1);
  EXPECT_TRUE(scenes.open);
  // The id stays 2 for the next frame, so this checks that having scenes opens the panel once for
  // a model and does not reopen it against the user.
  scenes.open = false;  // the user closes it
  (void)Frames(1);
  EXPECT_FALSE(scenes.open);
  state = SceneState({}, 3);
  (void)Frames(1);
  EXPECT_FALSE(scenes.open);
  state = SceneState({"Front", "Back"}, 4);
  (void)Frames(1);
  EXPECT_TRUE(scenes.open);
  // EXPECT_TRUE does not end the test on failure, so the flag is set again to start the last step
  // from an open panel in any case.
  scenes.open = true;
  state = SceneState({}, 5);
  (void)Frames(1);
  EXPECT_TRUE(scenes.open);
}

TEST_F(ScenesFixture, PlayNeedsTwoScenesAndReadsStopWhilePlaying) {
  state = SceneState({"Front"});
  (void)Frames(2);
  EXPECT_TRUE(Only<application::PlayScenesAction>(ClickItem("Play")).empty());
  state = SceneState({"Front", "Back"});
  (void)Frames(1);
  EXPECT_EQ(Only<application::PlayScenesAction>(ClickItem("Play")).size(), 1u);
  state.scenesPlaying = true;
  (void)Frames(1);
  // The button's label itself changes, so a lookup of "Play" finds no item during playback.
  EXPECT_TRUE(gui_test::ItemsLabelled("Play").empty());
  EXPECT_EQ(Only<application::StopScenesAction>(ClickItem("Stop")).size(), 1u);
  // Stop stays available with fewer than two scenes while playing.
  state.sceneNames = {"Front"};
  // Shortened together with sceneNames to keep one entry per scene.
  state.sceneSavesLayers = {false};
  (void)Frames(1);
  EXPECT_EQ(Only<application::StopScenesAction>(ClickItem("Stop")).size(), 1u);
}

TEST_F(ScenesFixture, ARowClickSelectsAndShowsTheSceneAndEnablesItsButtons) {
  state = SceneState({"Front", "Back", "Top"});
  (void)Frames(2);
  // No row has been clicked and currentScene is unset, so there is no selection for these buttons
  // to act on.
  EXPECT_TRUE(ClickItem("Update").empty());
  EXPECT_TRUE(ClickItem("Delete").empty());
  ASSERT_TRUE(Row(1).has_value());
  // PressMouse drives the harness directly, so its requests are read from queued, which has to be
  // emptied of earlier ones first.
  queued.clear();
  gui_test::PressMouse(harness, Row(1)->Centre(), platform::MouseButton::Left);
  const auto shown = Only<application::ShowSceneAction>(queued);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].index, 1u);
  // A row click leaves the glide time unset instead of sending a duration of its own.
  EXPECT_FALSE(shown[0].glideSeconds.has_value());
  EXPECT_EQ(scenes.SelectedIndex(), 1u);
  EXPECT_EQ(scenes.SelectedName(), "Back");
  const auto updated = Only<application::UpdateSceneAction>(ClickItem("Update"));
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0].index, 1u);
  const auto deleted = Only<application::DeleteSceneAction>(ClickItem("Delete"));
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].index, 1u);
  const auto saves = Only<application::SetSceneSavesLayersAction>(ClickItem("Save layers"));
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].index, 1u);
  // SceneState starts with savesLayers false for all scenes, so the click asks for true. The
  // request is merely queued here; state itself does not change.
  EXPECT_TRUE(saves[0].savesLayers);
}

TEST_F(ScenesFixture, TheSelectionFollowsTheCameraAndRenamesByName) {
  state = SceneState({"Front", "Back", "Top"});
  state.currentScene = 1;
  (void)Frames(1);
  EXPECT_EQ(scenes.SelectedIndex(), 1u);
  // A script renames: the first scene still called "Back" is selected.
  state.sceneNames = {"Back", "Side", "Top"};
  (void)Frames(1);
  // The selection is held by name here: "Back" moved from index 1 to index 0 and the selection
  // went with it, although currentScene is still 1.
  EXPECT_EQ(scenes.SelectedIndex(), 0u);
  state.sceneNames = {"Front", "Side", "Top"};
  (void)Frames(1);
  // No scene is called "Back" any more, so the selection empties. The unchanged currentScene of 1
  // does not select a scene again; it takes a change, as from 1 to 2 below.
  EXPECT_FALSE(scenes.SelectedIndex().has_value());
  // The camera moves to another scene; a new model drops the selection.
  state.currentScene = 2;
  (void)Frames(1);
  EXPECT_EQ(scenes.SelectedIndex(), 2u);
  EXPECT_EQ(scenes.SelectedName(), "Top");
  // The names stay the same and "Top" still exists, so an empty selection afterwards shows that a
  // name is not carried over to another model.
  state.modelId = 8;
  state.currentScene.reset();
  (void)Frames(1);
  EXPECT_FALSE(scenes.SelectedIndex().has_value());
}

TEST_F(ScenesFixture, NameCommitsWithEnterAndNeverSendsAnEmptyName) {
  // The session renames before the next frame.
  Draw([this](std::vector<gui::AppRequest>& requests) {
    // The panel draws first and its renames are applied afterwards, so the next frame already sees
    // the new name in state and the selection by name still finds scene 0.
    scenes.Draw(state, requests);
    for (const auto& rename : Only<application::RenameSceneAction>(requests))
      state.sceneNames[rename.index] = rename.name;
  });
  state = SceneState({"Front", "Back"});
  state.currentScene = 0;
  (void)Frames(2);
  queued.clear();
  (void)ClickItem("##control");
  TypeEach("2");
  // Typing changes the field alone; the rename is queued when Enter is pressed.
  EXPECT_TRUE(queued.empty());
  const auto renamed = Only<application::RenameSceneAction>(PressKey(kKeyEnter));
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].index, 0u);
  // The typed "2" lands after the existing text, so the click put the caret at the end and did not
  // select the name for replacement.
  EXPECT_EQ(renamed[0].name, "Front2");
  EXPECT_EQ(scenes.SelectedName(), "Front2");
  EXPECT_EQ(state.sceneNames[0], "Front2");
  EXPECT_EQ(scenes.SelectedIndex(), 0u);
  (void)ClickItem("##control");
  // "Front2" has six characters, so eight backspaces are enough to empty the field before Enter.
  for (int i = 0; i < 8; ++i) (void)PressKey(kKeyBackspace);
  EXPECT_TRUE(Only<application::RenameSceneAction>(PressKey(kKeyEnter)).empty());
}

TEST_F(ScenesFixture, DroppingARowOnAnotherMovesItAndOnItselfDoesNothing) {
  state = SceneState({"Front", "Back", "Top"});
  (void)Frames(2);
  // Guards the dereferences below. A third row implies a second, so Row(1) needs no check of its
  // own.
  ASSERT_TRUE(Row(0) && Row(2));
  const auto moved = Only<application::MoveSceneAction>(Drag(Row(0)->Centre(), Row(2)->Centre()));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].from, 0u);
  EXPECT_EQ(moved[0].to, 2u);
  const ImVec2 centre = Row(1)->Centre();
  // Moving 30 pixels sideways exceeds ImGui's default drag threshold of 6, so a drag does start,
  // while the unchanged height keeps the pointer on the same row.
  EXPECT_TRUE(Only<application::MoveSceneAction>(Drag(centre, {centre.x + 30.0f, centre.y})).empty());
}

TEST_F(ScenesFixture, APayloadOfAnyOtherSizeIsRefused) {
  state = SceneState({"Front", "Back", "Top"});
  // Replaces the fixture's callback with one that also draws a second window, whose button acts as
  // a drag source under the panel's own payload type.
  Draw([this](std::vector<gui::AppRequest>& requests) {
    scenes.Draw(state, requests);
    ImGui::SetNextWindowPos({20, 20}, ImGuiCond_Always);
    ImGui::Begin("Foreign source");
    ImGui::Button("Foreign");
    // A drag source attaches to the last submitted item, so this has to follow the button
    // directly.
    if (ImGui::BeginDragDropSource()) {
      // ImGui matches payloads by type name and not by size, so this 4-byte index reaches the row
      // as a matching type. The row has to compare the size itself before reading the data as an
      // index.
      const std::uint32_t index = 0;
      ImGui::SetDragDropPayload(gui::kScenePayload, &index, sizeof index);
      ImGui::EndDragDropSource();
    }
    ImGui::End();
  });
  (void)Frames(2);
  const std::vector<gui::RegisteredItem> foreign = gui_test::ItemsLabelled("Foreign");
  ASSERT_EQ(foreign.size(), 1u);
  ASSERT_TRUE(Row(2).has_value());
  const std::vector<gui::AppRequest> dropped = Drag(foreign[0].Centre(), Row(2)->Centre());
  EXPECT_TRUE(Only<application::MoveSceneAction>(dropped).empty());
}

TEST_F(ScenesFixture, WhileLoadingThePanelQueuesNothing) {
  state = SceneState({"Front", "Back"});
  state.loading = true;
  (void)Frames(2);
  EXPECT_TRUE(ClickItem("Add Scene").empty());
  EXPECT_TRUE(ClickItem("Play").empty());
  // Rows are still drawn during loading; it is their clicks that queue nothing.
  ASSERT_TRUE(Row(0).has_value());
  queued.clear();
  gui_test::PressMouse(harness, Row(0)->Centre(), platform::MouseButton::Left);
  EXPECT_TRUE(queued.empty());
  state.loading = false;
  (void)Frames(1);
  // The same click works once loading ends, which shows that the empty results above came from the
  // loading flag and not from a missed button.
  EXPECT_EQ(Only<application::AddSceneAction>(ClickItem("Add Scene")).size(), 1u);
}

// --- Layers ------------------------------------------------------------------------------

struct LayersFixture : PanelFixture {
  gui::ImLayers layers;
  application::PresentationState state;
  std::optional<model::Model> model;
  LayersFixture() {
    // The panel receives a null model until a test sets one, and the pointer is taken anew for
    // each draw because the optional's content may be replaced.
    Draw([this](std::vector<gui::AppRequest>& requests) { layers.Draw(state, model ? &*model : nullptr, requests); });
  }
  // Takes over the model and starts from a fresh state, so flags such as loading do not carry
  // over. The panel is opened explicitly because a model without layers would not be relied on to
  // open it.
  void Open(model::Model opened) {
    model = std::move(opened);
    state = application::PresentationState{};
    state.modelId = model->GetId();
    state.sessionEditable = true;
    layers.open = true;
    (void)Frames(2);
  }
};

TEST_F(LayersFixture, WithoutLayersOnlyTheDefaultRowShowsAndDeleteIsDisabled) {
  model::ModelBuilder b = NewBuilder();
  Open(Finish(b));
  // The default row is not counted as a layer and has no "##layer" item, yet it does have an eye.
  // With layers present, the eye at index i + 1 therefore belongs to layer i.
  EXPECT_TRUE(layers.Layers().empty());
  EXPECT_TRUE(gui_test::ItemsLabelled("##layer").empty());
  ASSERT_EQ(gui_test::ItemsLabelled("visibility").size(), 1u);  // the default row's eye
  EXPECT_TRUE(ClickItem("Delete").empty());
  EXPECT_TRUE(ClickItem("visibility").empty());  // the default eye cannot be pressed
  EXPECT_EQ(Only<application::AddLayerAction>(ClickItem("Add Layer")).size(), 1u);
}

TEST_F(LayersFixture, AModelWithLayersOpensThePanelAndEyesQueueTheOppositeVisibility) {
  model::ModelBuilder b = NewBuilder();
  const model::Layer shown = b.AddLayer("Shown", {1, 0, 0, 1}, Visibility::Visible);
  const model::Layer hidden = b.AddLayer("Hidden", {0, 1, 0, 1}, Visibility::Hidden);
  // Sets the model up by hand because Open() would set layers.open itself and hide whether the
  // panel opened on its own.
  model = Finish(b);
  state.modelId = model->GetId();
  state.sessionEditable = true;
  (void)Frames(2);
  EXPECT_TRUE(layers.open);
  ASSERT_EQ(layers.Layers().size(), 2u);
  const std::vector<gui::RegisteredItem> eyes = gui_test::ItemsLabelled("visibility");
  // One eye for the default row and one for each of the two layers, so eyes[1] is "Shown" and
  // eyes[2] is "Hidden".
  ASSERT_EQ(eyes.size(), 3u);
  queued.clear();
  gui_test::PressMouse(harness, eyes[1].Centre(), platform::MouseButton::Left);
  auto set = Only<application::SetLayerVisibleAction>(queued);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].layer, shown);
  EXPECT_FALSE(set[0].visible);
  queued.clear();
  gui_test::PressMouse(harness, eyes[2].Centre(), platform::MouseButton::Left);
  set = Only<application::SetLayerVisibleAction>(queued);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].layer, hidden);
  EXPECT_TRUE(set[0].visible);
  // While loading the eyes show but queue nothing.
  state.loading = true;
  (void)Frames(1);
  queued.clear();
  gui_test::PressMouse(harness, eyes[2].Centre(), platform::MouseButton::Left);
  EXPECT_TRUE(queued.empty());
}

TEST_F(LayersFixture, ASelectedLayerDeletedElsewhereIsDroppedInTheNextFrame) {
  model::ModelBuilder b = NewBuilder();
  (void)b.AddLayer("Keep", {1, 0, 0, 1}, Visibility::Visible);
  const model::Layer doomed = b.AddLayer("Doomed", {0, 1, 0, 1}, Visibility::Visible);
  Open(Finish(b));
  (void)ClickItem("##layer", 1);
  ASSERT_TRUE(layers.Selected().has_value());
  EXPECT_EQ(*layers.Selected(), doomed);
  // The request is queued but not carried out here, so the layer stays in the model and stays
  // selected until the operation below erases it.
  const auto deleted = Only<application::DeleteLayerAction>(ClickItem("Delete"));
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].layer, doomed);
  // A script erases it.
  auto operation = model->BeginOperation("Erase layer");
  ASSERT_TRUE(operation.has_value());
  ASSERT_TRUE(model->EraseLayer(*operation, doomed).has_value());
  // The erase is committed before the next frame, in which the panel compares its selection with
  // the model.
  ASSERT_TRUE(operation->Commit().has_value());
  (void)Frames(1);
  EXPECT_FALSE(layers.Selected().has_value());
  EXPECT_EQ(layers.Layers().size(), 1u);
}

TEST_F(LayersFixture, NameAndColourEditTheSelectedLayer) {
  model::ModelBuilder b = NewBuilder();
  const model::Layer walls = b.AddLayer("Walls", {0.25f, 0.5f, 0.75f, 0.5f}, Visibility::Visible);
  Open(Finish(b));
  (void)ClickItem("##layer");
  (void)Frames(1);
  (void)ClickItem("##control");
  TypeEach("!");
  const auto renamed = Only<application::RenameLayerAction>(PressKey(kKeyEnter));
  ASSERT_EQ(renamed.size(), 1u);
  EXPECT_EQ(renamed[0].layer, walls);
  // "Walls" plus the typed "!": the edit extends the selected layer's current name.
  EXPECT_EQ(renamed[0].name, "Walls!");
}

// --- Soften Edges ------------------------------------------------------------------------

struct SoftenFixture : PanelFixture {
  gui::ImSoftenEdges soften;
  application::PresentationState state;
  std::optional<model::Model> model;
  SoftenFixture() {
    Draw([this](std::vector<gui::AppRequest>& requests) { soften.Draw(state, requests); });
  }
  /// A model with one loose edge, selected or not.
  void EdgeModel(bool selectEdge) {
    // Two vertices one unit apart joined by an edge, with no face built on it. The selection list
    // holds that edge or stays empty, which is the one difference between the two cases.
    model::ModelBuilder b = NewBuilder();
    const model::Vertex a = b.AddVertex(b.RootContext(), {0, 0, 0});
    const model::Vertex c = b.AddVertex(b.RootContext(), {1, 0, 0});
    const model::Edge edge = b.AddEdge(b.RootContext(), a, c, std::nullopt, {});
    model = Finish(b);
    std::vector<model::DrawingElement> selected;
    if (selectEdge) selected.push_back(edge);
    state = gui_test::StateFor(*model, *model::InstancePath::Root(*model), selected);
  }
};

TEST_F(SoftenFixture, WithoutASelectedEdgeTheControlsQueueNothing) {
  EdgeModel(false);
  soften.Open();
  (void)Frames(2);
  EXPECT_TRUE(ClickItem("Smooth normals").empty());
  // The setting starts as true, so a click that got through would have turned it off even if no
  // request had been queued.
  EXPECT_TRUE(soften.settings.smoothNormals);
  EXPECT_TRUE(Frames(3).empty());
}

TEST_F(SoftenFixture, EachChangedFrameOfASliderDragQueuesTheSettings) {
  EdgeModel(true);
  soften.Open();
  (void)Frames(2);
  const std::vector<gui::RegisteredItem> sliders = gui_test::ItemsLabelled("##control");
  ASSERT_EQ(sliders.size(), 1u);
  // Both ends lie 4 pixels inside the slider so that the press hits it, and the drag runs left to
  // right so that the angle rises.
  const ImVec2 from{sliders[0].min.x + 4.0f, sliders[0].Centre().y};
  const ImVec2 to{sliders[0].max.x - 4.0f, sliders[0].Centre().y};
  const auto softened = Only<application::SoftenEdgesAction>(Drag(from, to));
  // Every move but none of the still frames changed the angle.
  ASSERT_GE(softened.size(), 5u);
  ASSERT_LE(softened.size(), 9u);
  // The strict comparison also catches repeats: a frame that queued an unchanged angle would leave
  // two equal neighbours and fail.
  for (std::size_t i = 1; i < softened.size(); ++i) EXPECT_GT(softened[i].angleDegrees, softened[i - 1].angleDegrees);
  // The last request matches the panel's own setting, so the final position of the drag is not
  // lost.
  EXPECT_DOUBLE_EQ(softened.back().angleDegrees, soften.settings.angleDegrees);
  // A request carries all the settings and not just the changed one, so the two checkboxes must
  // keep their values throughout the drag.
  for (const auto& action : softened) {
    EXPECT_TRUE(action.smoothNormals);
    EXPECT_FALSE(action.softenCoplanar);
  }
  const auto coplanar = Only<application::SoftenEdgesAction>(ClickItem("Soften coplanar"));
  ASSERT_EQ(coplanar.size(), 1u);
  EXPECT_TRUE(coplanar[0].softenCoplanar);
  EXPECT_DOUBLE_EQ(coplanar[0].angleDegrees, soften.settings.angleDegrees);
  state.loading = true;
  EXPECT_TRUE(ClickItem("Soften coplanar").empty());
}

TEST(SoftenEdgesDocked, OpenWhileOpenSelectsItsTab) {
  gui_test::GuiHarness harness{gui_test::PanelOnly()};
  gui::DockLayout layout;
  bool propertiesOpen = true;
  // The panel is given the layout's address, so layout is declared first and outlives it.
  gui::ImSoftenEdges soften(&layout);
  layout.AddPanel("Properties###Properties", &propertiesOpen, gui::DockArea::Lower);
  // Both panels go into the Lower area and so share it as tabs. The layout is also given the
  // address of soften.open, so soften must stay in place while the layout is used.
  layout.AddPanel(gui::ImSoftenEdges::kWindowName, &soften.open, gui::DockArea::Lower);
  application::PresentationState state;
  std::vector<gui::AppRequest> requests;
  harness.extra = [&] {
    (void)layout.Arrange({{0, 80}, {1280, 760}}, 1280);
    if (layout.BeginPanel("Properties###Properties", &propertiesOpen)) ImGui::TextUnformatted("Properties");
    // EndPanel is called whether or not BeginPanel returned true.
    layout.EndPanel();
    soften.Draw(state, requests);
  };
  const auto frames = [&] {
    for (int i = 0; i < 3; ++i) (void)harness.Frame();
  };
  soften.Open();
  frames();
  EXPECT_EQ(layout.SelectedId(gui::DockArea::Lower), "Soften Edges");
  layout.SelectPanel("Properties");
  frames();
  // An assertion, because if "Soften Edges" were still in front the last check would pass without
  // the second Open() doing anything.
  ASSERT_EQ(layout.SelectedId(gui::DockArea::Lower), "Properties");
  // soften.open is already true here, so setting the flag alone would change nothing; Open() has
  // to bring the tab forward as well.
  soften.Open();
  frames();
  EXPECT_EQ(layout.SelectedId(gui::DockArea::Lower), "Soften Edges");
  EXPECT_TRUE(soften.open);
}

TEST(DockedPanels, APanelFirstShownAfterItsAreaTakesTheClicks) {
  gui_test::GuiHarness harness{gui_test::PanelOnly()};
  gui::DockLayout layout;
  bool firstOpen = true;
  bool secondOpen = true;
  layout.AddPanel("First###First", &firstOpen, gui::DockArea::Upper);
  layout.AddPanel("Second###Second", &secondOpen, gui::DockArea::Upper);
  int first = 0;
  int second = 0;
  harness.extra = [&] {
    (void)layout.Arrange({{0, 80}, {1280, 760}}, 1280);
    // The button is submitted only when BeginPanel returns true, so a counter can rise only while
    // its panel's contents are drawn.
    if (layout.BeginPanel("First###First", &firstOpen) && ImGui::Button("Press first")) ++first;
    layout.EndPanel();
    if (layout.BeginPanel("Second###Second", &secondOpen) && ImGui::Button("Press second")) ++second;
    layout.EndPanel();
  };
  for (int i = 0; i < 3; ++i) (void)harness.Frame();
  ASSERT_EQ(layout.SelectedId(gui::DockArea::Upper), "First");
  (void)harness.Click("Press first");
  EXPECT_EQ(first, 1);
  // "Second" comes to the front after the area has been on screen for several frames. Its counter
  // would stay 0 if another window lay above it and took the click.
  layout.SelectPanel("Second");
  for (int i = 0; i < 3; ++i) (void)harness.Frame();
  (void)harness.Click("Press second");
  EXPECT_EQ(second, 1);
}

}  // namespace
