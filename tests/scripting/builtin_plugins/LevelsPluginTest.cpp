// The levels plugin through the host: the panel's rows and edits as named undo steps, level
// lines and snaps in side views only, deletion by picking and the front elevation's camera.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "BuiltInPluginFixture.h"
#include "scripting/HostRequests.h"

namespace {

using scripting_testing::AddMeshGroup;
using scripting_testing::BoxOf;
using scripting_testing::BuiltInPluginTest;

const model::Camera kSideways({0, -20, 1.5}, {0, 0, 1.5}, {0, 0, 1}, true, 45);
const model::Camera kLookingDown({0, -10, 10}, {0, 0, 0}, {0, 0, 1}, true, 45);

class LevelsPluginTest : public BuiltInPluginTest {
 protected:
  void SetUp() override {
    BuiltInPluginTest::SetUp();
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    AddMeshGroup(builder, {BoxOf({0, 0, 0}, {4, 2, 5})});
    auto built = builder.Finish();
    ASSERT_TRUE(built.has_value());
    viewport_.camera = kSideways;
    LoadBuiltIns(std::move(*built));
    ASSERT_EQ(Command("levels", "open"), std::nullopt);
    EXPECT_TRUE(IsOpen("levels", "levels"));
  }
  Widgets Panel(std::vector<plugincontract::PluginWidgetEvent> events = {}) {
    Notify();
    return Draw("levels", "levels", std::move(events));
  }
  Widgets Press(const std::string& label) { return Panel({Set(Panel(), label, true)}); }
  std::vector<std::string> Rows(const Widgets& widgets) {
    std::vector<std::string> rows;
    const plugincontract::PluginWidget* table = Find(widgets, "Levels");
    if (table == nullptr) return rows;
    for (const auto& row : table->rows) rows.push_back(row.id + " " + row.cells.at(0) + " " + row.cells.at(1));
    return rows;
  }
  plugincontract::PluginViewport Overlay() {
    pluginHost_->BeginFrame();
    pluginHost_->SetViewportState(viewport_);
    for (const scripting::ViewportOutput& output : pluginHost_->DrawViewport(*document_, Limited(5000))) {
      if (output.pluginId == "levels" && output.viewport) return *output.viewport;
    }
    return {};
  }
};

TEST_F(LevelsPluginTest, AddingChangingAndRemovingAreOneUndoStepEach) {
  EXPECT_EQ(Texts(Panel()), (std::vector<std::string>{"No levels yet. Add the ground floor to start."}));
  const std::string empty = Dump();
  Widgets widgets = Press("Add Level");
  EXPECT_EQ(Model().GetUndoName(), "Add Level");
  EXPECT_EQ(Invalid(), std::nullopt);
  const std::string one = Dump();
  widgets = Press("Add Level");
  EXPECT_EQ(Rows(Panel()), (std::vector<std::string>{"level-2 Level 1 +3.000 m", "level-1 Ground Floor +0.000 m"}));
  EXPECT_EQ(Find(Panel(), "Name")->text, "Level 1") << "the added level is chosen";
  const std::string two = Dump();

  Panel({Set(Panel(), "Elevation", -2.5)});
  EXPECT_EQ(Model().GetUndoName(), "Change Level");
  EXPECT_EQ(Rows(Panel()), (std::vector<std::string>{"level-1 Ground Floor +0.000 m", "level-2 Level 1 -2.500 m"}));
  ExpectOneUndoRestores(two);
  EXPECT_EQ(Rows(Panel()), (std::vector<std::string>{"level-2 Level 1 +3.000 m", "level-1 Ground Floor +0.000 m"}));

  // Removing the ground floor leaves level-2 alone: the next id made is taken, so level-3.
  Panel({Set(Panel(), "Levels", std::vector<std::string>{"level-1"})});
  Press("Remove");
  EXPECT_EQ(Model().GetUndoName(), "Remove Level");
  EXPECT_EQ(Find(Panel(), "Name"), nullptr) << "nothing is chosen";
  EXPECT_TRUE(Find(Panel(), "Remove")->disabled);
  const std::string removed = Dump();
  Press("Add Level");
  EXPECT_EQ(Rows(Panel()), (std::vector<std::string>{"level-3 Level 1 +6.000 m", "level-2 Level 1 +3.000 m"}));
  ExpectOneUndoRestores(removed);
  ExpectOneUndoRestores(two);
  ASSERT_TRUE(Model().Undo().has_value());
  ExpectOneUndoRestores(empty);
  (void)one;
}

// Side views draw a dashed line per level with its label and offer snaps and pickable lines;
// looking down more than about 30 degrees draws none and the panel says why.
TEST_F(LevelsPluginTest, LinesSnapsAndPicksOnlyInSideViews) {
  Press("Add Level");
  Press("Add Level");
  plugincontract::PluginViewport drawn = Overlay();
  std::vector<std::string> labels;
  int dashed = 0;
  for (const auto& shape : drawn.shapes) {
    if (shape.kind == plugincontract::PluginShapeKind::Text) labels.push_back(shape.text);
    if (shape.stipple == plugincontract::PluginStipple::Dashed && shape.screen) ++dashed;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Ground Floor  +0.000 m", "Level 1  +3.000 m"}));
  EXPECT_EQ(dashed, 2);
  ASSERT_EQ(drawn.snaps.size(), 2u);
  ASSERT_EQ(drawn.items.size(), 2u);
  EXPECT_EQ(drawn.items[1].id, "level-2");
  EXPECT_EQ(Texts(Panel()).size(), 0u);

  viewport_.camera = kLookingDown;
  drawn = Overlay();
  EXPECT_TRUE(drawn.shapes.empty());
  EXPECT_TRUE(drawn.items.empty());
  EXPECT_EQ(Texts(Panel()), (std::vector<std::string>{"Level lines show in front, back and side views."}));
}

// A picked level line deleted: the level goes in the delete step, which one undo takes back;
// picking a line chooses its level in the panel.
TEST_F(LevelsPluginTest, APickedLevelIsChosenAndDeleted) {
  Press("Add Level");
  Press("Add Level");
  const std::string two = Dump();
  ASSERT_EQ(Overlay().items.size(), 2u);
  pluginHost_->SetPickedItems({{"levels", "level-1"}});
  EXPECT_EQ(Find(Panel(), "Name")->text, "Ground Floor");
  const std::vector<std::string> ids{"level-1"};
  ASSERT_TRUE(pluginHost_->DeleteItems(*document_, "levels", Record("levels").status.generation, ids, Limited(5000)));
  EXPECT_EQ(Rows(Panel()), (std::vector<std::string>{"level-2 Level 1 +3.000 m"}));
  EXPECT_EQ(Invalid(), std::nullopt);
  ExpectOneUndoRestores(two);
}

// Front Elevation glides to a parallel view from the front framing the model and the levels.
TEST_F(LevelsPluginTest, FrontElevationAsksForAParallelFrontView) {
  Press("Add Level");
  Press("Add Level");
  Press("Add Level");  // at 6 m, above the 5 m box
  (void)pluginHost_->TakeCameraRequest();
  Press("Front Elevation");
  const auto request = pluginHost_->TakeCameraRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->duration, 600);
  EXPECT_FALSE(request->camera.IsPerspective());
  EXPECT_EQ(request->camera.GetFieldOfView(), 45);
  // Bounds 4 x 2 x 5 from the origin, levels up to 6: centre (2, 1, 3); half = 0.9 x 6.
  const double distance = 0.9 * 6 / std::tan(22.5 * std::numbers::pi / 180) + 2;
  EXPECT_NEAR(request->camera.GetTarget().x, 2, 1e-6);
  EXPECT_NEAR(request->camera.GetTarget().y, 1, 1e-6);
  EXPECT_NEAR(request->camera.GetTarget().z, 3, 1e-6);
  EXPECT_NEAR(request->camera.GetEye().y, 1 - distance, 1e-6);
  EXPECT_NEAR(request->camera.GetEye().x, 2, 1e-6);
}

}  // namespace
