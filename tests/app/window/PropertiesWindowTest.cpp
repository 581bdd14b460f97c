// The Properties panel in the real window: on a project holding one unnamed box group, the
// group selected from the Outliner, its "Name" field renames it on Enter and leaves it as it
// was on Escape; on a project of loose edges, all selected, "Soft" softens them. The dumps
// tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/window/BoxGroupWindow.h"

namespace {

namespace fs = std::filesystem;
using box_group_window::BoxGroupWindow;

/// Clicks the item with that label once it is drawn.
void ClickWhenShown(app_testing::WindowHarness& app, const std::string& label) {
  ASSERT_TRUE(app.WaitForItem(label).has_value()) << label;
  ASSERT_TRUE(app.ClickItem(label)) << label;
  ASSERT_TRUE(app.Sync());
}

/// Clicks the text field of `label` and waits until it holds the keyboard, so that no typed
/// key arrives before it does.
void FocusField(app_testing::WindowHarness& app, const std::string& label) {
  ClickWhenShown(app, label);
  for (int i = 0; i < 100; ++i) {
    const std::string field = app.Ask("activefield").value_or("");
    if (field.starts_with(label + " ") || field.starts_with(label + "##")) return;
    ASSERT_TRUE(app.Sync());
  }
  ADD_FAILURE() << label << " never took the keyboard: " << app.Ask("activefield").value_or("");
}

/// The window on a project of `model` seen from above, with a dump taken at the start.
class ModelWindow {
 public:
  ModelWindow(const char* name, const model::Model& model)
      : scratch_(name), channel_(scratch_.path() / "channel"), project_(scratch_.path() / "model.plen") {
    fs::create_directories(channel_);
    app_testing::WriteProjectAt(project_, model, box_group_window::kTopCamera);
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }
  app_testing::WindowHarness& App() { return *app_; }

  /// Waits for the window and dumps the model as it opened; false when either fails.
  bool Start() {
    if (!app_->Started() || !app_->WaitReady()) return false;
    const std::optional<std::string> first = app_->Ask("dump", (scratch_.path() / "before.txt").string());
    if (!first || !first->starts_with("ok ")) return false;
    tableEnd_ = first->substr(3);
    return true;
  }
  /// The dump now, deleted records past the first dump's table left out.
  std::string Dump() {
    const fs::path path = scratch_.path() / "after.txt";
    EXPECT_TRUE(app_->Ask("dumpto", tableEnd_ + " " + path.string()).has_value());
    return app_testing::ReadFile(path);
  }
  /// The dump the project's model gives after `edit`, in one operation named as undo names the
  /// window's last step.
  std::string Expected(const std::function<bool(model::Entities&, model::ModelOperation&)>& edit) {
    return ExpectedInModel(
        [&](model::Model&, model::Entities& root, model::ModelOperation& op) { return edit(root, op); });
  }
  /// The same, for an edit that needs the model's own tables (its layers).
  std::string ExpectedInModel(
      const std::function<bool(model::Model&, model::Entities&, model::ModelOperation&)>& edit) {
    const std::string steps = app_->Ask("steps").value_or("");
    EXPECT_FALSE(steps.empty()) << "the window made no step";
    auto contents = document::ReadProjectFile(project_);
    EXPECT_TRUE(contents.has_value());
    if (!contents) return {};
    auto operation = contents->model.BeginOperation(steps.substr(steps.rfind('|') + 1));
    EXPECT_TRUE(operation.has_value());
    if (!operation) return {};
    model::Entities root = contents->model.RootContext();
    EXPECT_TRUE(edit(contents->model, root, *operation));
    EXPECT_TRUE(operation->Commit().has_value());
    return model::edit_testing::ExactDump(*contents->model.State(), std::stoull(tableEnd_)) + "valid\n";
  }

 private:
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  fs::path project_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::string tableEnd_;
};

model::ModelBuilder MetreBuilder() { return model::ModelBuilder(model::LengthUnit::Metres, 0, 1, 0, {}); }

model::Model Built(model::ModelBuilder& b) {
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

TEST(PropertiesWindow, SoftOnSelectedEdgesSoftensThemAll) {
  model::ModelBuilder b = MetreBuilder();
  for (int i = 0; i < 3; ++i) {
    const model::Vertex from = b.AddVertex(b.RootContext(), {0, 0.5 * i, 0});
    const model::Vertex to = b.AddVertex(b.RootContext(), {1, 0.5 * i, 0});
    (void)b.AddEdge(b.RootContext(), from, to, std::nullopt, {});
  }
  ModelWindow window("properties-window-soft", Built(b));
  app_testing::WindowHarness& app = window.App();
  ASSERT_TRUE(window.Start());
  ASSERT_TRUE(app.Key("ctrl+a"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(box_group_window::Entries(app.Ask("selection").value_or("")), 3u);
  ClickWhenShown(app, "Soft");
  EXPECT_EQ(window.Dump(), window.Expected([](model::Entities& root, model::ModelOperation& op) {
    for (const model::Edge& edge : root.Edges()) {
      if (!edge.SetSoft(op, true)) return false;
    }
    return true;
  }));
}

TEST(PropertiesWindow, TheNameFieldRenamesTheGroupOnEnterAndEscapeKeepsItsName) {
  BoxGroupWindow window("properties-window-name", box_group_window::Affine::Identity());
  app_testing::WindowHarness& app = window.App();
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitReady());
  const std::string before = window.CheckedDump("before.txt");
  ClickWhenShown(app, "Group");
  ASSERT_TRUE(app.Ask("selection").value_or("").starts_with("group "));

  // Escape in the field drops what was typed.
  FocusField(app, "Name");
  ASSERT_TRUE(app.Key("x"));
  window.Key("Escape");
  EXPECT_EQ(window.CheckedDump("escaped.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");

  FocusField(app, "Name");
  // One key a frame, so that a loaded machine delivers them all to the field before Enter.
  for (const char* key : {"S", "h", "e", "d"}) window.Key(key);
  window.Key("Return");
  for (int i = 0; i < 100 && app.Ask("steps").value_or("").empty(); ++i) ASSERT_TRUE(app.Sync());
  const std::string expected = window.ExpectedDump("Rename", [](model::Entities& root, model::ModelOperation& op) {
    const auto groups = root.Groups();
    return groups.size() == 1 && groups[0].SetName(op, "Shed").has_value();
  });
  EXPECT_EQ(window.CheckedDump("renamed.txt"), expected);
  EXPECT_EQ(app.Ask("steps"), "Rename group");
  EXPECT_TRUE(app.WaitForItem("Shed").has_value()) << "the Outliner shows the new name";
  window.Quit();
}

TEST(PropertiesWindow, ADimensionsTextIsTypedIntoItsTextFieldAndAppliedOnEnter) {
  model::ModelBuilder builder = MetreBuilder();
  builder.AddLinearDimension(builder.RootContext(), {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, "", model::Visibility::Visible);
  ModelWindow window("properties-window-dimension", Built(builder));
  app_testing::WindowHarness& app = window.App();
  ASSERT_TRUE(window.Start());
  const std::string before = window.Dump();

  // Select All picks the one dimension; Properties shows its text field.
  ASSERT_TRUE(app.Key("ctrl+a"));
  for (int i = 0; i < 100 && app.Ask("selection").value_or("").empty(); ++i) ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("selection"), "dimension 0") << "the dimension alone";

  // Escape drops what was typed.
  FocusField(app, "Text");
  ASSERT_TRUE(app.Key("x"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(window.Dump(), before);

  // "<>" stands for the length in the text typed; Enter applies it as one step.
  FocusField(app, "Text");
  for (const char* key : {"W", "space", "less", "greater"}) {
    ASSERT_TRUE(app.Key(key));
    ASSERT_TRUE(app.Sync());
  }
  ASSERT_TRUE(app.Key("Return"));
  for (int i = 0; i < 100 && app.Ask("steps").value_or("").empty(); ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(window.Dump(), window.Expected([](model::Entities& root, model::ModelOperation& op) {
    const auto dimensions = root.Dimensions();
    return dimensions.size() == 1 && dimensions[0].SetText(op, "W <>").has_value();
  }));
  EXPECT_EQ(app.Ask("quit"), "ok");
}

TEST(PropertiesWindow, TheLayerChoicePutsTheSelectionOnTheChosenLayer) {
  model::ModelBuilder builder = MetreBuilder();
  (void)builder.AddLayer("Walls", {0.8f, 0.2f, 0.2f, 1}, model::Visibility::Visible);
  (void)builder.AddLayer("Roof", {0.2f, 0.2f, 0.8f, 1}, model::Visibility::Visible);
  const model::Vertex from = builder.AddVertex(builder.RootContext(), {0, 0, 0});
  const model::Vertex to = builder.AddVertex(builder.RootContext(), {1, 0, 0});
  (void)builder.AddEdge(builder.RootContext(), from, to, std::nullopt, {});
  ModelWindow window("properties-window-layer", Built(builder));
  app_testing::WindowHarness& app = window.App();
  ASSERT_TRUE(window.Start());
  ASSERT_TRUE(app.Key("ctrl+a"));
  for (int i = 0; i < 100 && app.Ask("selection").value_or("").empty(); ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Ask("selection").value_or("").starts_with("edge ")) << app.Ask("selection").value_or("");

  // The Layers panel lists the same names: the choice's own entries are clicked.
  ASSERT_TRUE(app.WaitForItem("Layer"));
  ASSERT_TRUE(app.ClickItemExact("Layer##control"));
  for (int i = 0; i < 100 && app.Ask("itemexact", "Roof##choice").value_or("none") == "none"; ++i) {
    ASSERT_TRUE(app.Sync());
  }
  ASSERT_TRUE(app.ClickItemExact("Roof##choice"));
  for (int i = 0; i < 100 && app.Ask("steps").value_or("").empty(); ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(window.Dump(),
            window.ExpectedInModel([](model::Model& m, model::Entities& root, model::ModelOperation& op) {
              const auto edges = root.Edges();
              const auto layers = m.Layers();
              const auto roof =
                  std::find_if(layers.begin(), layers.end(), [](const model::Layer& l) { return l.Name() == "Roof"; });
              return edges.size() == 1 && roof != layers.end() && edges[0].SetLayer(op, *roof).has_value();
            }));
  EXPECT_EQ(app.Ask("quit"), "ok");
}

}  // namespace
