// Rotating in the real window: Q picks the Rotate tool; three clicks and a typed "60" turn a
// selected 1 m box about a vertical axis through its top corner in one "Rotate" step, exactly
// as the same rotation made in process; Escape between the clicks changes nothing; Ctrl makes
// "Rotate Copy", whose typed arrays replace the copies inside that one step. Every step leaves
// a valid model, and one undo gives back the exact model from before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Affine3.h"
#include "model/Camera.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

const P3 kLow{2, 2, 0};
const P3 kHigh{3, 3, 1};

/// The "edges" answer as its coordinates, six per edge.
std::vector<std::array<double, 6>> ParseEdges(const std::string& text) {
  std::vector<std::array<double, 6>> edges;
  std::istringstream in(text);
  std::string entry;
  while (std::getline(in, entry, ';')) {
    std::istringstream numbers(entry);
    std::array<double, 6> edge{};
    for (double& v : edge) numbers >> v;
    edges.push_back(edge);
  }
  return edges;
}

class RotateWindow {
 public:
  RotateWindow() : scratch_{"rotate-window"}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "box.plen") {
    fs::create_directories(channel_);
    app_testing::WriteProjectAt(project_, app_testing::BoxModel(kLow, kHigh, {200, 180, 120, 255}),
                                model::Camera({0, 1, 10}, {0, 1, 0}, {0, 1, 0}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Channel() const { return channel_; }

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

  /// The Select tool's window around the whole box: its faces and edges.
  void SelectBox() {
    const std::array<int, 2> a = Screen({kLow.x, kHigh.y, kHigh.z});
    const std::array<int, 2> b = Screen({kHigh.x, kLow.y, kLow.z});
    const std::array<int, 2> from{std::min(a[0], b[0]) - 20, std::min(a[1], b[1]) - 20};
    const std::array<int, 2> to{std::max(a[0], b[0]) + 20, std::max(a[1], b[1]) + 20};
    MoveTo(from);
    ASSERT_TRUE(app_->Press(1));
    ASSERT_TRUE(app_->Sync());
    MoveTo({(from[0] + to[0]) / 2, (from[1] + to[1]) / 2});
    MoveTo(to);
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
    const std::string selection = app_->Ask("selection").value_or("");
    EXPECT_EQ(std::count(selection.begin(), selection.end(), ';') + 1, 18) << selection;
  }

  void PickRotate() {
    ASSERT_TRUE(app_->Key("q"));
    ASSERT_TRUE(app_->Sync());
    ASSERT_EQ(app_->Ask("tool"), "11");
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

TEST(RotateWindowTest, ClicksThenATypedAngleTurnTheBoxInOneStepThatUndoTakesBack) {
  RotateWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickRotate();
  const P3 corner = kHigh;  // the top face's corner: an endpoint, so the center is exact
  w.ClickAt(corner);
  w.ClickAt({2.5, 3, 1});  // the midpoint of the top face's back edge: reference along −x
  w.ClickAt({3, 2.5, 1});  // the midpoint of its right edge: about 90 degrees
  EXPECT_EQ(app.Ask("steps"), "Rotate");
  w.Type("60");
  EXPECT_EQ(app.Ask("steps"), "Rotate");
  w.CheckedDump("rotated.txt");

  // The same rotation in process.
  model::Model expected = app_testing::BoxModel(kLow, kHigh, {200, 180, 120, 255});
  {
    auto operation = expected.BeginOperation("Rotate");
    ASSERT_TRUE(operation.has_value());
    const cgmath::Affine3<double> rotation =
        cgmath::Affine3<double>::RotationAbout(corner, {0, 0, 1}, std::remainder(60.0, 360.0) * std::numbers::pi / 180);
    model::Entities root = expected.RootContext();
    ASSERT_TRUE(root.TransformEntities(*operation, root.Elements(), rotation).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  std::vector<std::array<double, 6>> want;
  for (const model::Edge& edge : expected.RootContext().Edges()) {
    const P3 s = edge.Start().Position();
    const P3 e = edge.End().Position();
    want.push_back({s.x, s.y, s.z, e.x, e.y, e.z});
  }
  const std::vector<std::array<double, 6>> got = ParseEdges(app.Ask("edges").value_or(""));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-12) << "edge " << i;
  }

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

TEST(RotateWindowTest, EscapeBetweenTheClicksChangesNothing) {
  RotateWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickRotate();
  w.ClickAt(kHigh);
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  w.ClickAt(kHigh);
  w.ClickAt({2.5, 3, 1});
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  w.ClickAt({3, 2.5, 1});  // after Escape this only places a new center
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.CheckedDump("escaped.txt"), before);
  w.Quit();
}

TEST(RotateWindowTest, CtrlMakesCopiesAndTypedArraysReplaceThemInOneStep) {
  RotateWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.SelectBox();
  w.PickRotate();
  ASSERT_TRUE(app.Key("ctrl"));
  ASSERT_TRUE(app.Sync());
  w.ClickAt({0, 0, 0});  // the origin, clear of the box: the copies do not touch it
  w.ClickAt({1, 0, 0});
  w.Type("30");
  EXPECT_EQ(app.Ask("steps"), "Rotate Copy");
  const auto faces = [&] {
    const std::string text = app.Ask("faces").value_or("");
    return std::count(text.begin(), text.end(), ';') + 1;
  };
  const auto selected = [&] {
    const std::string text = app.Ask("selection").value_or("");
    return text.empty() ? 0 : std::count(text.begin(), text.end(), ';') + 1;
  };
  EXPECT_EQ(faces(), 12);
  EXPECT_EQ(selected(), 18);
  for (const std::string array : {"x3", "x3 80%"}) {
    SCOPED_TRACE(array);
    w.Type(array);
    EXPECT_EQ(app.Ask("steps"), "Rotate Copy");
    EXPECT_EQ(faces(), 24);
    EXPECT_EQ(selected(), 54);
    w.CheckedDump("copies.txt");
  }
  // The last copy of "x3 80%" is the box turned 90 degrees about the origin and scaled to 51.2%.
  std::string corners = app.Ask("faces").value_or("");
  std::ranges::replace(corners, ';', ',');
  std::istringstream in(corners);
  std::string entry;
  bool found = false;
  while (std::getline(in, entry, ',')) {
    std::istringstream numbers(entry);
    double x = 0, y = 0, z = 0;
    numbers >> x >> y >> z;
    found = found || (std::abs(x + 1.024) < 1e-9 && std::abs(y - 1.024) < 1e-9 && std::abs(z) < 1e-9);
  }
  EXPECT_TRUE(found) << corners;
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

}  // namespace
