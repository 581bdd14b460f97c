// The real window on a project holding one box group, for the Scale and Flip window tests:
// the group holds the box [kLow, kHigh] (six faces sharing twelve edges) under a placement of
// the test's choosing; the camera looks at it from the front left, above.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Affine3.h"
#include "document/ProjectFile.h"
#include "model/Camera.h"
#include "model/ModelBuilder.h"
#include "model/support/EditSupport.h"
#include "support/ScratchFolder.h"

namespace grip_window {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;

// The corners are in the group's own coordinates, before its placement. Their centre (2.5, 2.5,
// 0.5) is also written out as the camera's target below, so moving the box means changing that
// too.
inline const P3 kLow{2, 2, 0};
inline const P3 kHigh{3, 3, 1};

// Builds the box inside its own definition and places that definition once in the root context, so
// the placement moves the group while the box's coordinates stay as they are.
inline model::Model BoxGroupModel(const Affine& placement) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 1, 0, {});
  const model::ComponentDefinition own = b.AddDefinition("", {});
  const model::Entities box = own.Entities();
  std::vector<model::Vertex> v;
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of the index choose the high x, y and z: vertex 5 (binary 101) is (3, 2, 1).
    v.push_back(b.AddVertex(box, {i & 1 ? kHigh.x : kLow.x, i & 2 ? kHigh.y : kLow.y, i & 4 ? kHigh.z : kLow.z}));
  }
  // Each loop runs counterclockwise seen from outside the box, so two neighbouring faces walk
  // their shared edge in opposite directions. The edge search below relies on this.
  const std::array<std::array<int, 4>, 6> faces{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  for (const auto& face : faces) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const int a = face[i];
      const int c = face[(i + 1) % 4];
      // Looks for the edge as the neighbour stored it, the other way round. The first face adds
      // 2→3; the fourth later walks 3→2, finds {2, 3} and uses it reversed. The 24 sides thus give
      // 12 edges.
      auto found = std::find_if(edges.begin(), edges.end(), [&](const auto& e) { return e.first == std::pair{c, a}; });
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
  b.AddGroup(b.RootContext(), "", own, placement, std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) ADD_FAILURE() << built.error().message;
  return std::move(*built);
}

// Owns the scratch folder, the project in it and the running application. Tests wait for
// App().WaitReady() before driving the window, because the constructor does not wait.
class GripWindow {
 public:
  GripWindow(const char* name, const Affine& placement)
      : scratch_{name}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "box.plen") {
    fs::create_directories(channel_);
    // The project has to be on disk before the application is started with its path.
    app_testing::WriteProjectAt(project_, BoxGroupModel(placement),
                                model::Camera({-1, -4, 6}, {2.5, 2.5, 0.5}, {0, 0, 1}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Channel() const { return channel_; }
  const fs::path& Project() const { return project_; }
  // Needs an earlier CheckedDump: std::stoull throws on the empty string held until then.
  std::uint64_t TableEnd() const { return std::stoull(tableEnd_); }

  /// The exact dump, which must be valid; the first records the table end later dumps use.
  std::string CheckedDump(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    const std::optional<std::string> answer =
        tableEnd_.empty() ? app_->Ask("dump", path.string()) : app_->Ask("dumpto", tableEnd_ + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    // Drops the leading "ok ", so "ok 57" leaves "57". Later dumps pass that same end, which lets
    // a dump taken after an undo be compared with the first as plain text.
    if (tableEnd_.empty() && answer) tableEnd_ = answer->substr(3);
    const std::string dump = app_testing::ReadFile(path);
    EXPECT_TRUE(dump.ends_with("\nvalid\n")) << name;
    return dump;
  }

  /// The dump the project's model gives after `edit` (one operation named `name`) in process.
  template <typename Edit>
  std::string ExpectedDump(const std::string& name, Edit&& edit) {
    // Starts from the project on disk, not from the window's current state, so the result
    // describes one edit of the saved model. A failed read or operation start returns an empty
    // string.
    auto contents = document::ReadProjectFile(project_);
    EXPECT_TRUE(contents.has_value()) << (contents ? "" : contents.error());
    if (!contents) return {};
    model::Model& expected = contents->model;
    auto operation = expected.BeginOperation(name);
    EXPECT_TRUE(operation.has_value());
    if (!operation) return {};
    model::Entities root = expected.RootContext();
    EXPECT_TRUE(edit(root, *operation));
    EXPECT_TRUE(operation->Commit().has_value());
    // The added line matches the ending CheckedDump requires, so both dumps compare as whole
    // strings.
    return model::edit_testing::ExactDump(*expected.State(), TableEnd()) + "valid\n";
  }

  std::array<int, 2> Screen(const P3& p) {
    const auto screen = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(screen.has_value()) << p.x << " " << p.y << " " << p.z;
    // The fallback pixel lets the helper return after the failure is recorded.
    return screen.value_or(std::array<int, 2>{0, 0});
  }
  void MoveTo(const std::array<int, 2>& at) {
    if (pointer_ == at) return;  // a synchronous move to where the pointer is would wait forever
    ASSERT_TRUE(app_->MoveTo(at[0], at[1]));
    ASSERT_TRUE(app_->Sync());
    // Only moves made through this helper are remembered; the first one is always sent because
    // pointer_ starts empty.
    pointer_ = at;
  }
  void ClickAt(const P3& p) {
    MoveTo(Screen(p));
    ASSERT_TRUE(app_->Press(1));
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
  }
  void Key(const std::string& key) {
    ASSERT_TRUE(app_->Key(key));
    ASSERT_TRUE(app_->Sync());
  }
  /// Each character as its key, then Return.
  void Type(const std::string& text) {
    for (const char c : text) {
      // Space and percent go by key names: "5 %" is sent as 5, space, percent and then Return.
      const std::string key = c == ' ' ? "space" : c == '%' ? "percent" : std::string(1, c);
      ASSERT_TRUE(app_->Key(key));
    }
    Key("Return");
  }
  /// A click of the Select tool on the box's top face takes its group.
  void SelectBox(const P3& onTop) {
    ClickAt(onTop);
    const std::string selection = app_->Ask("selection").value_or("");
    // A semicolon would mean more than one selected item, so exactly one group must be reported.
    EXPECT_TRUE(selection.starts_with("group ") && selection.find(';') == std::string::npos) << selection;
  }

  void Quit() {
    EXPECT_EQ(app_->Ask("quit"), "ok");
    // The answer alone does not prove a clean end; the process must also exit with code 0.
    EXPECT_EQ(app_->Process().Wait(std::chrono::seconds(30)).code, 0);
  }

 private:
  // Declared first because the paths are built from it, and destroyed last, after app_ has gone.
  testing_support::ScratchFolder scratch_;
  fs::path channel_;
  fs::path project_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::string tableEnd_;
  std::optional<std::array<int, 2>> pointer_;
};

}  // namespace grip_window
