// Offsetting in the real window: F picks the Offset tool; a drag inward on the box's top
// face then a typed "10cm" make one step holding an inner loop 10 cm in, which undo takes
// back whole, and Escape during a drag leaves the model as it was.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

class OffsetWindow {
 public:
  OffsetWindow()
      : scratch_{"offset-window"}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "box.plen") {
    fs::create_directories(channel_);
    // Seen from the front and above, so that the top face is in view.
    app_testing::WriteProjectAt(project_, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {0.8f, 0.3f, 0.2f, 1.0f}),
                                model::Camera({2.5, -5, 4}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Channel() const { return channel_; }

  /// The exact dump, valid and sound; the first records the table end later dumps use.
  std::string CheckedDump(const std::string& name) {
    const fs::path path = scratch_.path() / name;
    const std::optional<std::string> answer =
        tableEnd_.empty() ? app_->Ask("dump", path.string()) : app_->Ask("dumpto", tableEnd_ + " " + path.string());
    EXPECT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("no answer");
    if (tableEnd_.empty() && answer) tableEnd_ = answer->substr(3);
    const std::string dump = app_testing::ReadFile(path);
    EXPECT_TRUE(dump.ends_with("\nvalid\n")) << name;
    EXPECT_EQ(app_->Ask("check"), "sound") << name;
    return dump;
  }

  std::array<int, 2> Screen(const P3& p) {
    const auto screen = app_->ScreenOf(p.x, p.y, p.z);
    EXPECT_TRUE(screen.has_value()) << p.x << " " << p.y << " " << p.z;
    return screen.value_or(std::array<int, 2>{0, 0});
  }

  /// The root's edge from `a` to `b` (either way round) exists.
  bool HasEdge(const P3& a, const P3& b) {
    std::istringstream edges(app_->Ask("edges").value_or(""));
    std::string edge;
    const auto same = [](const P3& p, const P3& q) { return std::hypot(p.x - q.x, p.y - q.y, p.z - q.z) < 1e-9; };
    while (std::getline(edges, edge, ';')) {
      std::istringstream in(edge);
      P3 p, q;
      if (!(in >> p.x >> p.y >> p.z >> q.x >> q.y >> q.z)) continue;
      if ((same(p, a) && same(q, b)) || (same(p, b) && same(q, a))) return true;
    }
    return false;
  }

  /// F, then a press on the top face near its left side and a drag toward its middle.
  void PressAndDragInward(bool release) {
    ASSERT_TRUE(app_->Key("f"));
    ASSERT_TRUE(app_->Sync());
    ASSERT_EQ(app_->Ask("tool"), "16");
    const auto press = Screen({0.1, 0.5, 1});
    const auto inner = Screen({0.4, 0.5, 1});
    ASSERT_TRUE(app_->MoveTo(press[0], press[1]));
    ASSERT_TRUE(app_->Sync());
    ASSERT_TRUE(app_->Press(1));
    for (int step = 1; step <= 4; ++step) {
      ASSERT_TRUE(
          app_->MoveTo(press[0] + (inner[0] - press[0]) * step / 4, press[1] + (inner[1] - press[1]) * step / 4));
    }
    ASSERT_TRUE(app_->Sync());
    if (!release) return;
    ASSERT_TRUE(app_->Release(1));
    ASSERT_TRUE(app_->Sync());
  }

  void TypeAndEnter(const std::string& text) {
    for (const char c : text) ASSERT_TRUE(app_->Key(std::string(1, c)));
    ASSERT_TRUE(app_->Key("Return"));
    ASSERT_TRUE(app_->Sync());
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
};

TEST(OffsetWindowTest, ADragInwardAndATypedLengthMakeOneStepWithAnInnerLoop) {
  OffsetWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.PressAndDragInward(true);
  EXPECT_EQ(app.Ask("steps"), "Offset");
  w.TypeAndEnter("10cm");
  EXPECT_EQ(app.Ask("steps"), "Offset") << "the typed length amends the step";
  const std::array<P3, 4> corners = {P3{0.1, 0.1, 1}, P3{0.9, 0.1, 1}, P3{0.9, 0.9, 1}, P3{0.1, 0.9, 1}};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    EXPECT_TRUE(w.HasEdge(corners[i], corners[(i + 1) % corners.size()])) << i;
  }
  w.CheckedDump("offset.txt");
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

TEST(OffsetWindowTest, EscapeDuringADragLeavesTheModel) {
  OffsetWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  w.PressAndDragInward(false);
  EXPECT_NE(app.Ask("value").value_or(""), "") << "offsetting shows the distance";
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("value"), "") << "idle again";
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(w.CheckedDump("escaped.txt"), before);
  w.Quit();
}

}  // namespace
