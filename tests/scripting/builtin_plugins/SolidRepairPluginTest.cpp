// The solid repair tool through the host: what it finds in a selected group, the options panel's
// rows and buttons, the fixes as one undo step, and the status texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "BuiltInPluginFixture.h"
#include "scripting/HostRequests.h"

namespace {

using plugincontract::PluginToolEventKind;
using scripting_testing::AddMeshGroup;
using scripting_testing::BoxOf;
using scripting_testing::BuiltInPluginTest;
using scripting_testing::TestMesh;

constexpr const char* kIdle = "Click a group or component to inspect it. The arrow keys cycle through the errors.";

TestMesh Flipped(TestMesh mesh, std::size_t polygon) {
  std::reverse(mesh.polygons[polygon].begin(), mesh.polygons[polygon].end());
  return mesh;
}
TestMesh AllFlipped(TestMesh mesh) {
  for (std::size_t i = 0; i < mesh.polygons.size(); ++i) mesh = Flipped(std::move(mesh), i);
  return mesh;
}
TestMesh Without(TestMesh mesh, std::size_t polygon) {
  mesh.polygons.erase(mesh.polygons.begin() + static_cast<std::ptrdiff_t>(polygon));
  return mesh;
}

class SolidRepairPluginTest : public BuiltInPluginTest {
 protected:
  /// Loads a model whose root holds one group of `meshes`, selects it and activates the tool.
  void Inspect(const std::vector<TestMesh>& meshes,
               const std::function<void(model::ModelBuilder&, const model::Entities&)>& more = {}) {
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    const model::Group group = AddMeshGroup(builder, meshes);
    if (more) more(builder, group.Definition().Entities());
    auto built = builder.Finish();
    ASSERT_TRUE(built.has_value()) << built.error().message;
    LoadBuiltIns(std::move(*built));
    ASSERT_TRUE(Selection().SelectOnly(Model().RootContext().Groups().at(0)).has_value());
    ASSERT_TRUE(pluginHost_->SetSurfaceOpen(*document_, "solid-repair", "@tool/inspect", true, Limited(5000)));
    state_ = Tool("solid-repair", "inspect", {Event(PluginToolEventKind::Activate)});
  }
  Widgets Options(std::vector<plugincontract::PluginWidgetEvent> events = {}) {
    return Draw("solid-repair", "@tool/inspect", std::move(events));
  }
  /// The error table's rows as "name count".
  std::vector<std::string> Rows(const Widgets& widgets) {
    const plugincontract::PluginWidget* table = Find(widgets, "Errors");
    if (table == nullptr) return {};
    std::vector<std::string> rows;
    for (const plugincontract::PluginTableRow& row : table->rows) rows.push_back(row.cells.at(0) + " " + row.cells.at(1));
    return rows;
  }
  /// Presses the button `label` of the options panel.
  Widgets Press(const std::string& label) {
    const Widgets widgets = Options();
    EXPECT_NE(Find(widgets, label), nullptr) << label;
    return Options({Set(widgets, label, true)});
  }
  std::optional<plugincontract::PluginToolState> state_;
};

// Each case's errors by kind, and whether Fix All is offered.
TEST_F(SolidRepairPluginTest, ErrorsFoundInAGroup) {
  const TestMesh box = BoxOf({0, 0, 0}, {1, 1, 1});
  struct Row {
    const char* name;
    std::vector<TestMesh> meshes;
    std::vector<std::string> rows;
    bool fixAll;
  };
  const std::vector<Row> rows = {
      {"closed box", {box}, {}, false},
      {"one face reversed", {Flipped(box, 2)}, {"Reversed Faces 1"}, true},
      {"open box", {Without(box, 1)}, {"Surface Borders 1"}, false},
      {"two boxes sharing an edge", {scripting_testing::Joined(box, BoxOf({1, 1, 0}, {2, 2, 1}))}, {"Shared Edges 1"}, false},
      {"a hollow box", {BoxOf({0, 0, 0}, {3, 3, 3}), AllFlipped(BoxOf({1, 1, 1}, {2, 2, 2}))}, {}, false},
      {"a hollow box with its cavity facing in", {BoxOf({0, 0, 0}, {3, 3, 3}), BoxOf({1, 1, 1}, {2, 2, 2})},
       {"Reversed Faces 6"}, true},
      {"three nested boxes",
       {BoxOf({0, 0, 0}, {5, 5, 5}), AllFlipped(BoxOf({1, 1, 1}, {4, 4, 4})), BoxOf({2, 2, 2}, {3, 3, 3}),
        BoxOf({7, 0, 0}, {8, 1, 1})},
       {},
       false},
      {"a box inside a box, both facing out",
       {BoxOf({0, 0, 0}, {5, 5, 5}), BoxOf({2, 2, 2}, {3, 3, 3}), BoxOf({1, 1, 6}, {4, 4, 9})},
       {"Reversed Faces 6"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Inspect(row.meshes);
    ASSERT_TRUE(state_);
    EXPECT_EQ(state_->status, kIdle);
    const Widgets widgets = Options();
    EXPECT_EQ(Rows(widgets), row.rows);
    EXPECT_EQ(Find(widgets, "Fix All") != nullptr, row.fixAll);
    if (row.rows.empty()) {
      EXPECT_EQ(Texts(widgets), (std::vector<std::string>{"Inspecting Group", "No errors: it's a solid."}));
    }
  }
}

// Fix All on a reversed face: one "Repair Solid" step, a solid with a positive volume, the
// message, and one undo restores the dump.
TEST_F(SolidRepairPluginTest, FixAllMakesASolid) {
  Inspect({Flipped(BoxOf({0, 0, 0}, {1, 1, 1}), 3)});
  const std::string before = Dump();
  (void)TakeNotices();
  const Widgets widgets = Press("Fix All");
  EXPECT_EQ(TakeNotices(), std::vector<std::string>{"All errors fixed: it's a solid."});
  EXPECT_EQ(Model().GetUndoName(), "Repair Solid");
  EXPECT_EQ(Invalid(), std::nullopt);
  EXPECT_EQ(Outcome(*document_, "plenora.activeModel.entities.at(0).volume"), "1\n");
  EXPECT_EQ(Rows(Options()), std::vector<std::string>{});
  ExpectOneUndoRestores(before);
}

// Internal faces, stray edges and hidden faces are fixed together; a nested group stays and
// the message says so.
TEST_F(SolidRepairPluginTest, WhatCannotBeFixedRemains) {
  TestMesh partitioned = BoxOf({0, 0, 0}, {2, 1, 1});
  // Split the box at x = 1 with a wall, its side faces cut in two.
  partitioned.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                        {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}};
  partitioned.polygons = {{0, 3, 4, 1}, {1, 4, 5, 2},   {6, 7, 10, 9}, {7, 8, 11, 10}, {0, 1, 7, 6},
                          {1, 2, 8, 7}, {3, 9, 10, 4}, {4, 10, 11, 5}, {0, 6, 9, 3},  {2, 5, 11, 8},
                          {1, 4, 10, 7}};
  Inspect({partitioned}, [](model::ModelBuilder& builder, const model::Entities& inside) {
    const model::Vertex a = builder.AddVertex(inside, {3, 0, 0});
    const model::Vertex b = builder.AddVertex(inside, {4, 0, 0});
    builder.AddEdge(inside, a, b, std::nullopt, {});
    const model::ComponentDefinition nested = builder.AddDefinition("", {});
    scripting_testing::AddMesh(builder, nested.Entities(), BoxOf({5, 5, 5}, {6, 6, 6}));
    builder.AddGroup(inside, "", nested, cgmath::Affine3<double>{}, std::nullopt, model::Visibility::Visible);
  });
  EXPECT_EQ(Rows(Options()), (std::vector<std::string>{"Internal Faces 1", "Stray Edges 1", "Nested Instances 1"}));
  (void)TakeNotices();
  Press("Fix All");
  EXPECT_EQ(TakeNotices(), std::vector<std::string>{"Some errors can't be fixed automatically and remain."});
  EXPECT_EQ(Rows(Options()), std::vector<std::string>{"Nested Instances 1"});
  EXPECT_EQ(Invalid(), std::nullopt);
  EXPECT_EQ(Outcome(*document_, "plenora.activeModel.entities.at(0).entities.ofType('Face').length"), "10\n");
}

// Choosing a row shows only its kind with its description and fix; the arrow keys cycle through
// the shown errors in the status and glide the camera to each.
TEST_F(SolidRepairPluginTest, RowsKeysAndStatus) {
  Inspect({Flipped(Flipped(BoxOf({0, 0, 0}, {1, 1, 1}), 2), 4)}, [](model::ModelBuilder& builder,
                                                                          const model::Entities& inside) {
    builder.AddEdge(inside, builder.AddVertex(inside, {3, 0, 0}), builder.AddVertex(inside, {4, 0, 0}), std::nullopt,
                    {});
  });
  Widgets widgets = Options();
  EXPECT_EQ(Rows(widgets), (std::vector<std::string>{"Reversed Faces 2", "Stray Edges 1"}));
  widgets = Options({Set(widgets, "Errors", std::vector<std::string>{"strayEdge"})});
  EXPECT_NE(Find(widgets, "Fix Stray Edges"), nullptr);
  const std::vector<std::string> texts = Texts(widgets);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Edges that bound no face, so they aren't part of any solid. Fixed by erasing them."),
            texts.end());
  auto state = Tool("solid-repair", "inspect", {Key("right")});
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, "Error 1 of 1: Stray Edges. The arrow keys cycle through the errors.");
  const auto camera = pluginHost_->TakeCameraRequest();
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->duration, 400);
  // The stray edge runs from (3, 0, 0) to (4, 0, 0): radius 0.5 about (3.5, 0, 0).
  const double distance = 1.5 * 0.5 / std::tan(45.0 / 2 * std::numbers::pi / 180) + 0.5;
  EXPECT_NEAR(cgmath::Length(camera->camera.GetTarget() - cgmath::Point3<double>{3.5, 0, 0}), 0, 1e-9);
  EXPECT_NEAR(cgmath::Length(camera->camera.GetEye() - camera->camera.GetTarget()), distance, 1e-9);

  widgets = Options({Set(Options(), "Errors", std::vector<std::string>{"reversedFace"})});
  state = Tool("solid-repair", "inspect", {Key("up"), Key("up"), Key("up")});
  EXPECT_EQ(state->status, "Error 1 of 2: Reversed Faces. The arrow keys cycle through the errors.");
  state = Tool("solid-repair", "inspect", {Key("left")});
  EXPECT_EQ(state->status, "Error 2 of 2: Reversed Faces. The arrow keys cycle through the errors.");
  state = Tool("solid-repair", "inspect", {Event(PluginToolEventKind::Cancel)});
  EXPECT_EQ(state->status, kIdle);
}

// Short edges are looked for only while "Find short edges" is on, below 1 mm at first and then
// below the typed length; they have no fix.
TEST_F(SolidRepairPluginTest, ShortEdgesAreFoundBelowTheThresholdWhileAskedFor) {
  Inspect({BoxOf({0, 0, 0}, {1, 1, 0.0005})});
  Widgets widgets = Options();
  EXPECT_EQ(Rows(widgets), std::vector<std::string>{});
  EXPECT_EQ(Find(widgets, "Shorter than"), nullptr);
  widgets = Options({Set(widgets, "Find short edges", true)});
  widgets = Options();
  EXPECT_EQ(Rows(widgets), std::vector<std::string>{"Short Edges 4"});
  EXPECT_EQ(Find(widgets, "Fix All"), nullptr) << "short edges have no fix";
  ASSERT_NE(Find(widgets, "Shorter than"), nullptr);
  widgets = Options({Set(widgets, "Shorter than", 0.0004)});
  widgets = Options();
  EXPECT_EQ(Rows(widgets), std::vector<std::string>{});
  widgets = Options({Set(widgets, "Shorter than", 0.002)});
  widgets = Options();
  EXPECT_EQ(Rows(widgets), std::vector<std::string>{"Short Edges 4"});
  widgets = Options({Set(widgets, "Find short edges", false)});
  widgets = Options();
  EXPECT_EQ(Rows(widgets), std::vector<std::string>{});
  EXPECT_EQ(Find(widgets, "Shorter than"), nullptr);
}

}  // namespace
