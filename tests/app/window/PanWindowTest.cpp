// Panning in the real window: H picks the Pan tool, a left drag moves eye and target so that
// the scene follows the pointer, Escape in the middle of a drag ends it where it stands, and
// none of it is an edit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "cgmath/Vector3.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// At 10 m and a 90 degree field of view one pixel of a view h pixels high is
// tan(45°) × 2 × 10 / h m at the target's distance.
const model::Camera kStart({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 90.0);

/// The start camera with eye and target moved by (x, y, z).
model::Camera Moved(double x, double y, double z) {
  const cgmath::Vector3<double> offset{x, y, z};
  return model::Camera(kStart.GetEye() + offset, kStart.GetTarget() + offset, kStart.GetUp(), true, 90.0);
}

::testing::AssertionResult SameCamera(const std::optional<model::Camera>& actual, const model::Camera& expected) {
  if (!actual) return ::testing::AssertionFailure() << "no camera answer";
  const auto far = [](const auto& a, const auto& b) { return cgmath::Length(a - b) > 1e-9; };
  if (far(actual->GetEye(), expected.GetEye()) || far(actual->GetTarget(), expected.GetTarget()) ||
      far(actual->GetUp(), expected.GetUp()) || actual->GetFieldOfView() != expected.GetFieldOfView()) {
    return ::testing::AssertionFailure() << "eye (" << actual->GetEye().x << ", " << actual->GetEye().y << ", "
                                         << actual->GetEye().z << ") target (" << actual->GetTarget().x << ", "
                                         << actual->GetTarget().y << ", " << actual->GetTarget().z << ") expected eye ("
                                         << expected.GetEye().x << ", " << expected.GetEye().y << ", "
                                         << expected.GetEye().z << ")";
  }
  return ::testing::AssertionSuccess();
}

TEST(PanWindowTest, ALeftDragPansEscapeEndsTheDragAndNothingIsEdited) {
  testing_support::ScratchFolder scratch{"pan-window"};
  const fs::path box = scratch.path() / "box.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}), kStart);
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(
      PLENORA_WINDOW_HARNESS, channel, box,
      {{"PLENORA_DATA_DIR", (scratch.path() / "data").string()}, {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(SameCamera(app.Camera(), kStart));

  // A waited move to where the pointer already is never returns, so each waited move below
  // goes somewhere new; this first one is not waited for.
  ASSERT_TRUE(app.Burst("mousemove 399 299"));
  ASSERT_TRUE(app.Key("h"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("tool"), "2");
  const std::optional<std::array<double, 4>> view = app.ViewRect();
  ASSERT_TRUE(view);
  const double m = 20.0 / (*view)[3];  // metres per pixel

  // 64 px right and 64 px down: eye and target move by 64 px left and up.
  ASSERT_TRUE(app.Drag(1, {400, 300}, {464, 364}));
  EXPECT_TRUE(SameCamera(app.Camera(), Moved(-64 * m, 0, 64 * m)));

  // 32 px left, Escape, then 96 px more before the release: only the first 32 px count.
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.MoveTo(432, 364));
  ASSERT_TRUE(app.Sync());
  EXPECT_TRUE(SameCamera(app.Camera(), Moved(-32 * m, 0, 64 * m)));
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.MoveTo(336, 300));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_TRUE(SameCamera(app.Camera(), Moved(-32 * m, 0, 64 * m)));
  EXPECT_EQ(app.Ask("tool"), "2") << "Escape leaves the Pan tool current";

  // The next drag pans again: 32 px up raises the view's content, the camera goes down 32 px.
  ASSERT_TRUE(app.Drag(1, {340, 300}, {340, 268}, 2));
  EXPECT_TRUE(SameCamera(app.Camera(), Moved(-32 * m, 0, 32 * m)));

  // Navigation is no edit.
  EXPECT_EQ(app.Ask("modified"), "0");
  EXPECT_EQ(app.Ask("steps"), "");
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
