// The Properties panel in the real window: on a project holding one unnamed box group, the
// group selected from the Outliner, its "Name" field renames it on Enter and leaves it as it
// was on Escape; on a project of loose edges, all selected, "Soft" softens them. The dumps
// tell.
#include <gtest/gtest.h>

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
    const std::string steps = app_->Ask("steps").value_or("");
    EXPECT_FALSE(steps.empty()) << "the window made no step";
    auto contents = document::ReadProjectFile(project_);
    EXPECT_TRUE(contents.has_value());
    if (!contents) return {};
    auto operation = contents->model.BeginOperation(steps.substr(steps.rfind('|') + 1));
    EXPECT_TRUE(operation.has_value());
    if (!operation) return {};
    model::Entities root = contents->model.RootContext();
    EXPECT_TRUE(edit(root, *operation));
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

}  // namespace
