// Moving in the real window: M picks the Move tool; a click on the selected box's corner, the
// pointer toward +x with the red axis locked, and a typed "2m" move the box (a group) in one
// "Move" step, giving exactly the dump of the same move made in process, and one undo gives
// back the exact model from before; Escape after the reference click changes nothing and
// leaves the tool waiting for a reference point.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Affine3.h"
#include "document/ProjectFile.h"
#include "model/Camera.h"
#include "model/Entities.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/support/EditSupport.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

const P3 kLow{2, 2, 0};
const P3 kHigh{3, 3, 1};

/// The root holds one group: the box [kLow, kHigh] as six faces sharing twelve edges.
model::Model BoxGroupModel() {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::ComponentDefinition own = b.AddDefinition("", {});
  const model::Entities box = own.Entities();
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i) {
    v.push_back(b.AddVertex(box, {i & 1 ? kHigh.x : kLow.x, i & 2 ? kHigh.y : kLow.y, i & 4 ? kHigh.z : kLow.z}));
  }
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  for (const auto& face : faces) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const int a = face[i];
      const int c = face[(i + 1) % 4];
      auto found = std::ranges::find_if(edges, [&](const auto& e) { return e.first == std::pair{c, a}; });
      if (found != edges.end()) {
        uses.push_back(b.AddEdgeUse(box, found->second, model::UseDirection::Reversed));
      } else {
        edges.push_back({{a, c}, b.AddEdge(box, v[a], v[c], std::nullopt, {})});
        uses.push_back(b.AddEdgeUse(box, edges.back().second, model::UseDirection::Forward));
      }
    }
    const model::Loop loop = b.AddLoop(box, uses);
    b.AddFace(box, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  }
  b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

std::size_t Entries(const std::string& text) {
  return text.empty() ? 0 : static_cast<std::size_t>(std::count(text.begin(), text.end(), ';')) + 1;
}

class MoveWindow {
 public:
  MoveWindow()
      : scratch_{"move-window"}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "box.plen") {
    fs::create_directories(channel_);
    app_testing::WriteProjectAt(project_, BoxGroupModel(), model::Camera({0, 1, 10}, {0, 1, 0}, {0, 1, 0}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Channel() const { return channel_; }
  const fs::path& Project() const { return project_; }
  const std::string& TableEnd() const { return tableEnd_; }

  /// The exact dump, which must be valid; the first records the table end later dumps use.
  std::string CheckedDump(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    const std::optional<std::string> answer =
        tableEnd_.empty() ? app_->Ask("dump", path.string()) : app_->Ask("dumpto", tableEnd_ + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    if (tableEnd_.empty() && answer) tableEnd_ = answer->substr(3);
    const std::string dump = app_testing::ReadFile(path);
    EXPECT_TRUE(dump.ends_with("\nvalid\n")) << name;
    return dump;
  }

  std::array<int, 2> Screen(const P3& p) {
    const auto screen = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(screen.has_value()) << p.x << " " << p.y << " " << p.z;
    return screen.value_or(std::array<int, 2>{0, 0});
  }

  void MoveTo(const std::array<int, 2>& at) {
    if (pointer_ == at) return;  // a synchronous move to where the pointer is would wait forever
    ASSERT_TRUE(app_->MoveTo(at[0], at[1]));
    ASSERT_TRUE(app_->Sync());
    pointer_ = at;
  }
  void ClickAt(const P3& p) {
    MoveTo(Screen(p));
    ASSERT_TRUE(app_->Press(1));
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
  }
  /// Each character as its key, then Return.
  void Type(const std::string& text) {
    for (const char c : text) {
      const std::string key = c == ' ' ? "space" : c == '%' ? "percent" : std::string(1, c);
      ASSERT_TRUE(app_->Key(key));
    }
    ASSERT_TRUE(app_->Key("Return"));
    ASSERT_TRUE(app_->Sync());
  }

  /// A click of the Select tool on the box's top face takes its group.
  void SelectBox() {
    ClickAt({2.5, 2.5, 1});
    const std::string selection = app_->Ask("selection").value_or("");
    EXPECT_TRUE(selection.starts_with("group ") && Entries(selection) == 1) << selection;
  }

  void PickMove() {
    ASSERT_TRUE(app_->Key("m"));
    ASSERT_TRUE(app_->Sync());
    ASSERT_EQ(app_->Ask("tool"), "10");
  }

  void Quit() {
    EXPECT_EQ(app_->Ask("quit"), "ok");
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

 private:
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  fs::path project_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::string tableEnd_;
  std::optional<std::array<int, 2>> pointer_;
};

TEST(MoveWindowTest, ATypedLengthTowardThePointerMovesTheBoxInOneStepThatUndoTakesBack) {
  MoveWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickMove();
  w.ClickAt(kHigh);  // the top face's corner: an endpoint, so the reference is exact
  w.MoveTo(w.Screen(kHigh + cgmath::Vector3<double>{1.5, 0, 0}));
  ASSERT_TRUE(app.Key("Right"));  // the red axis: the direction is exactly +x
  ASSERT_TRUE(app.Sync());
  w.Type("2m");
  EXPECT_EQ(app.Ask("steps"), "Move");
  const std::string moved = w.CheckedDump("moved.txt");

  // The same move in process, on the model read from the same project file.
  auto contents = document::ReadProjectFile(w.Project());
  ASSERT_TRUE(contents.has_value()) << contents.error();
  model::Model& expected = contents->model;
  {
    auto operation = expected.BeginOperation("Move");
    ASSERT_TRUE(operation.has_value());
    model::Entities root = expected.RootContext();
    const cgmath::Affine3<double> shift = cgmath::Affine3<double>::Translation({2, 0, 0});
    ASSERT_TRUE(root.TransformEntities(*operation, root.Elements(), shift).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  EXPECT_EQ(moved, model::edit_testing::ExactDump(*expected.State(), std::stoull(w.TableEnd())) + "valid\n");

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

TEST(MoveWindowTest, EscapeAfterTheReferenceChangesNothing) {
  MoveWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickMove();
  w.ClickAt(kHigh);
  EXPECT_EQ(app.Ask("status"), "Click the destination.");
  w.MoveTo(w.Screen({4, 1, 1}));
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("status"), "Click a reference point to move; drag a red grip to rotate.");
  EXPECT_EQ(app.Ask("tool"), "10");
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.CheckedDump("escaped.txt"), before);
  w.Quit();
}

}  // namespace
