// Extruding in the real window: P picks the Extrude tool; a drag up from the box's front
// face pulls it out by the value shown (the translucent preview over the face mid-drag), a
// click and typed "50cm" then "1m" make one step that undo takes back whole, and Escape
// during a drag leaves the model as it was. Every step leaves a valid, sound model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Point3.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using P3 = cgmath::Point3<double>;

const P3 kFrontCentre{0.5, 0.0, 0.5};

class ExtrudeWindow {
 public:
  ExtrudeWindow()
      : scratch_{"extrude-window"}, channel_(scratch_.path() / "channel"), project_(scratch_.path() / "box.plen") {
    fs::create_directories(channel_);
    // Seen from the front and below, so that pulling the front out moves up the screen.
    app_testing::WriteProjectAt(project_, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {0.8f, 0.3f, 0.2f, 1.0f}),
                                model::Camera({2.5, -5, -1.5}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45.0));
    app_ = std::make_unique<app_testing::WindowHarness>(
        PLENORA_WINDOW_HARNESS, channel_, project_,
        app_testing::WindowHarness::Environment{{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()},
                                                {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  }

  app_testing::WindowHarness& App() { return *app_; }
  const fs::path& Folder() const { return scratch_.path(); }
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

  /// The least y of the corners of the root's faces: the box's front.
  double FrontY() {
    std::istringstream faces(app_->Ask("faces").value_or(""));
    double least = std::numeric_limits<double>::infinity();
    std::string face;
    while (std::getline(faces, face, ';')) {
      std::istringstream corners(face);
      std::string corner;
      while (std::getline(corners, corner, ',')) {
        std::istringstream xyz(corner);
        double x = 0, y = 0, z = 0;
        if (xyz >> x >> y >> z) least = std::min(least, y);
      }
    }
    return least;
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

/// The number at the start of a shown length such as "0.523 m".
double ShownMetres(const std::string& text) {
  std::istringstream in(text);
  double value = std::numeric_limits<double>::quiet_NaN();
  in >> value;
  return value;
}

TEST(ExtrudeWindowTest, ADragUpPullsTheFrontByTheShownValueAndShowsThePreview) {
  ExtrudeWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  ASSERT_TRUE(app.Key("p"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("tool"), "8");

  // The plain face is grabbed with the pointer away from the box, where nothing is hovered.
  const auto press = w.Screen(kFrontCentre);
  const std::vector<app_testing::Spot> spots = {{press[0], press[1]}, {press[0] + 6, press[1] + 4}};
  const auto away = w.Screen({3, -3, 0});
  ASSERT_TRUE(app.MoveTo(away[0], away[1]));
  ASSERT_TRUE(app.Sync());
  const fs::path plain = w.Folder() / "plain.ppm";
  ASSERT_TRUE(app.Grab(plain));
  ASSERT_TRUE(app.MoveTo(press[0], press[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  for (int step = 1; step <= 5; ++step) ASSERT_TRUE(app.MoveTo(press[0], press[1] - 20 * step));
  ASSERT_TRUE(app.Sync());
  const fs::path pulling = w.Folder() / "pulling.ppm";
  ASSERT_TRUE(app.Grab(pulling));
  const double shown = ShownMetres(app.Ask("value").value_or(""));
  ASSERT_GT(shown, 0.05) << "dragging up pulls the front toward the viewer";
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("steps"), "Extrude");
  EXPECT_NEAR(w.FrontY(), -shown, 0.0005 + 1e-9) << "the box is 1 m + the shown value deep";

  // The preview's translucent blue lies over the face: bluer than before the press.
  const std::vector<app_testing::Pixel> without = app_testing::ReadPixels(plain, spots);
  const std::vector<app_testing::Pixel> with = app_testing::ReadPixels(pulling, spots);
  ASSERT_EQ(without.size(), spots.size());
  ASSERT_EQ(with.size(), spots.size());
  for (std::size_t i = 0; i < spots.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(with[i][2] - with[i][0], without[i][2] - without[i][0] + 20);
  }

  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  w.Quit();
}

TEST(ExtrudeWindowTest, ATypedDistanceAndItsAmendmentAreOneStep) {
  ExtrudeWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  ASSERT_TRUE(app.Key("p"));
  ASSERT_TRUE(app.Sync());
  const auto press = w.Screen(kFrontCentre);
  ASSERT_TRUE(app.MoveTo(press[0], press[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  w.TypeAndEnter("50cm");
  EXPECT_EQ(app.Ask("steps"), "Extrude");
  EXPECT_NEAR(w.FrontY(), -0.5, 1e-9);
  w.CheckedDump("half.txt");
  w.TypeAndEnter("1m");
  EXPECT_EQ(app.Ask("steps"), "Extrude") << "the amendment joins the step";
  EXPECT_NEAR(w.FrontY(), -1.0, 1e-9);
  w.CheckedDump("whole.txt");
  EXPECT_EQ(app.Ask("undo"), "ok");
  EXPECT_EQ(w.CheckedDump("undone.txt"), before);
  EXPECT_EQ(app.Ask("steps"), "");
  w.Quit();
}

TEST(ExtrudeWindowTest, EscapeDuringADragLeavesTheModel) {
  ExtrudeWindow w;
  app_testing::WindowHarness& app = w.App();
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(w.Channel() / "stderr.txt");
  const std::string before = w.CheckedDump("before.txt");
  ASSERT_TRUE(app.Key("p"));
  ASSERT_TRUE(app.Sync());
  const auto press = w.Screen(kFrontCentre);
  ASSERT_TRUE(app.MoveTo(press[0], press[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.MoveTo(press[0], press[1] - 30));
  ASSERT_TRUE(app.MoveTo(press[0], press[1] - 60));
  ASSERT_TRUE(app.Sync());
  EXPECT_NE(app.Ask("value").value_or(""), "") << "extruding shows the distance";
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
