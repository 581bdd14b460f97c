// Navigating in the real window with the mouse and keyboard through the X server: a middle
// drag orbits, Shift with the middle drag pans, the wheel zooms about the point under the
// pointer and the Zoom tool zooms while dragging. After each step the application's camera is
// the one the navigation formulas give, the screen shows what a snapshot of a file carrying
// that camera shows, and closing asks nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "app/window/CloseWindow.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"
#include "viewport/View.h"

namespace {

namespace fs = std::filesystem;

constexpr double kDegree = std::numbers::pi / 180.0;

struct V3 {
  double x, y, z;
  V3 operator+(V3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  V3 operator-(V3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  V3 operator*(double s) const { return {x * s, y * s, z * s}; }
};
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Unit(V3 v) { return v * (1.0 / std::sqrt(Dot(v, v))); }
V3 Eye(const model::Camera& c) { return {c.GetEye().x, c.GetEye().y, c.GetEye().z}; }
V3 Target(const model::Camera& c) { return {c.GetTarget().x, c.GetTarget().y, c.GetTarget().z}; }
V3 Up(const model::Camera& c) { return {c.GetUp().x, c.GetUp().y, c.GetUp().z}; }
model::Camera With(const model::Camera& c, V3 eye, V3 target) {
  return model::Camera({eye.x, eye.y, eye.z}, {target.x, target.y, target.z}, c.GetUp(), c.IsPerspective(),
                       c.GetFieldOfView());
}

/// The turntable orbit about the target for a horizontal drag of `dx` pixels (up stays +z).
model::Camera Turntable(const model::Camera& c, double dx) {
  const V3 d = Eye(c) - Target(c);
  const double distance = std::sqrt(Dot(d, d));
  double azimuth = std::atan2(d.y / distance, d.x / distance);
  if (azimuth < 0) azimuth += 2 * std::numbers::pi;
  double yaw = std::fmod(azimuth / kDegree + 180.0, 360.0);
  if (yaw < 0) yaw += 360.0;
  yaw -= 180.0;
  const double pitch = std::atan2(d.z, std::hypot(d.x, d.y)) / kDegree;
  double yaw1 = std::fmod(yaw - 0.25 * dx + 180.0, 360.0);
  if (yaw1 < 0) yaw1 += 360.0;
  yaw1 -= 180.0;
  const double theta = (90.0 - pitch) * kDegree;
  const V3 eye = Target(c) + V3{std::sin(theta) * std::cos(yaw1 * kDegree), std::sin(theta) * std::sin(yaw1 * kDegree),
                                std::cos(theta)} * distance;
  return With(c, eye, Target(c));
}

/// The pan for a drag of (dx, dy) pixels in a view `height` pixels high.
model::Camera Pan(const model::Camera& c, double dx, double dy, double height) {
  const V3 d = Eye(c) - Target(c);
  const V3 f = Unit(Target(c) - Eye(c));
  const V3 r = Unit(Cross(f, Up(c)));
  const V3 u = Unit(Cross(r, f));
  const double k = std::tan(c.GetFieldOfView() * kDegree / 2) * 2 * std::sqrt(Dot(d, d)) / height;
  const V3 offset = (u * dy - r * dx) * k;
  return With(c, Eye(c) + offset, Target(c) + offset);
}

model::Camera ScaleAbout(const model::Camera& c, V3 anchor, double s) {
  return With(c, anchor + (Eye(c) - anchor) * s, anchor + (Target(c) - anchor) * s);
}

/// Where the view lies in the window, whole pixels.
struct ViewRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

/// One wheel step of +1 at `pixel` (view pixels) over the face x = `faceX` that faces the camera.
model::Camera WheelStepOverFace(const model::Camera& c, const ViewRect& rect, std::array<float, 2> pixel,
                                double faceX) {
  viewport::View view;
  view.Camera() = c;
  view.SetSize({rect.width, rect.height}, {rect.width, rect.height}, 1.0f);
  const auto ray = view.PickRay({pixel[0], pixel[1]});
  EXPECT_TRUE(ray.has_value());
  const V3 origin{ray->origin.x, ray->origin.y, ray->origin.z};
  const V3 direction{ray->direction.x, ray->direction.y, ray->direction.z};
  const V3 hit = origin + direction * ((faceX - origin.x) / direction.x);
  const V3 n = Unit(Target(c) - Eye(c));
  const double depth = Dot(hit - Eye(c), n);
  const double t = (depth - Dot(origin - Eye(c), n)) / Dot(direction, n);
  return ScaleAbout(c, origin + direction * t, 1.0 / 1.2);
}

::testing::AssertionResult SameCamera(const model::Camera& actual, const model::Camera& expected) {
  const V3 pairs[3][2] = {{Eye(actual), Eye(expected)}, {Target(actual), Target(expected)}, {Up(actual), Up(expected)}};
  for (const auto& pair : pairs) {
    const V3 delta = pair[0] - pair[1];
    if (std::sqrt(Dot(delta, delta)) > 1e-9) {
      return ::testing::AssertionFailure()
             << "eye (" << actual.GetEye().x << ", " << actual.GetEye().y << ", " << actual.GetEye().z
             << ") target (" << actual.GetTarget().x << ", " << actual.GetTarget().y << ", " << actual.GetTarget().z
             << ") vs eye (" << expected.GetEye().x << ", " << expected.GetEye().y << ", " << expected.GetEye().z
             << ") target (" << expected.GetTarget().x << ", " << expected.GetTarget().y << ", "
             << expected.GetTarget().z << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

/// The pixels of the view's rectangle in the grab that differ from the snapshot's, leaving out
/// those next to an edge of the snapshot (antialiasing); -1 when the images cannot be read.
int DifferingPixels(const fs::path& grab, const fs::path& snapshot, const ViewRect& rect) {
  const std::string command = "/usr/bin/python3 '" + std::string(PLENORA_SOURCE_DIR) +
                              "/tests/app/window/compare_images.py' '" + grab.string() + "' '" + snapshot.string() +
                              "' " + std::to_string(rect.width) + " " + std::to_string(rect.height) + " " +
                              std::to_string(rect.left) + " " + std::to_string(rect.top);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  int count = -1;
  if (std::fscanf(pipe, "%d", &count) != 1) count = -1;
  pclose(pipe);
  return count;
}

class NavigationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_testing::WriteProjectAt(Box(), BoxModel(), kStart);
  }
  static model::Model BoxModel() { return app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}); }
  fs::path Box() const { return scratch_.path() / "box.plen"; }
  app_testing::WindowHarness::Environment Environment() const {
    return {{"PLENORA_DATA_DIR", (scratch_.path() / "data").string()}, {"PLENORA_RECOVERY_SECONDS", std::nullopt}};
  }

  /// Where the view lies in the harness's window.
  static ViewRect AskViewRect(app_testing::WindowHarness& app) {
    const std::optional<std::array<double, 4>> rect = app.ViewRect();
    EXPECT_TRUE(rect);
    if (!rect) return {};
    return {static_cast<int>((*rect)[0]), static_cast<int>((*rect)[1]), static_cast<int>((*rect)[2]),
            static_cast<int>((*rect)[3])};
  }

  /// The view on screen matches the view in an interface snapshot of a copy of the box
  /// carrying `camera` (the same window size and layout).
  void ExpectScreenShows(app_testing::WindowHarness& app, const model::Camera& camera, const std::string& name) {
    const fs::path copy = scratch_.path() / (name + ".plen");
    app_testing::WriteProjectAt(copy, BoxModel(), camera);
    const fs::path snapshot = scratch_.path() / (name + ".png");
    const fs::path runFolder = scratch_.path() / (name + "-run");
    fs::create_directories(runFolder);
    const app_testing::ProcessResult run =
        app_testing::RunPlenora({"--snapshot-ui", snapshot.string(), copy.string()}, Environment(), runFolder);
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_TRUE(app.Sync());
    const fs::path grab = scratch_.path() / (name + ".ppm");
    ASSERT_TRUE(app.Grab(grab));
    const ViewRect rect = AskViewRect(app);
    ASSERT_GT(rect.width, 0);
    EXPECT_EQ(DifferingPixels(grab, snapshot, rect), 0) << name;
  }

  static inline const model::Camera kStart{{0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0};
  testing_support::ScratchFolder scratch_{"navigation-window"};
};

TEST_F(NavigationWindowTest, OrbitPanWheelAndZoomDragMoveTheCameraAsTheFormulasSayAndAskNothingOnClose) {
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, Box(), Environment());
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(SameCamera(*app.Camera(), kStart));
  const ViewRect view = AskViewRect(app);
  ASSERT_GT(view.width, 400);
  const int skyRow = view.top + 20;
  const int centreX = view.left + view.width / 2;
  const int centreY = view.top + view.height / 2;

  // Middle drag 360 px right over the sky: a quarter turn about the target.
  ASSERT_TRUE(app.Drag(2, {view.left + 20, skyRow}, {view.left + 380, skyRow}));
  const model::Camera orbited = Turntable(kStart, 360);
  EXPECT_TRUE(SameCamera(*app.Camera(), orbited));
  EXPECT_EQ(app.Ask("tool"), "3") << "the release hands back from the temporary Orbit tool to Select";
  ExpectScreenShows(app, orbited, "orbited");

  // Shift with a middle drag 20 px right: the scene follows the pointer.
  ASSERT_TRUE(app.KeyDown("shift"));
  ASSERT_TRUE(app.Drag(2, {centreX, skyRow}, {centreX + 20, skyRow}, 2));
  ASSERT_TRUE(app.KeyUp("shift"));
  const model::Camera panned = Pan(orbited, 20, 0, view.height);
  EXPECT_TRUE(SameCamera(*app.Camera(), panned));

  // One wheel step over the box's face x = -0.5.
  ASSERT_TRUE(app.MoveTo(centreX, centreY + 10));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Wheel(1));
  ASSERT_TRUE(app.Sync());
  const model::Camera wheeled = WheelStepOverFace(
      panned, view, {static_cast<float>(centreX - view.left), static_cast<float>(centreY + 10 - view.top)}, -0.5);
  EXPECT_TRUE(SameCamera(*app.Camera(), wheeled));

  // Z picks the Zoom tool; a left drag 100 px up comes closer by e^-0.3.
  ASSERT_TRUE(app.Key("z"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("tool"), "7");
  ASSERT_TRUE(app.Drag(1, {centreX, centreY + 80}, {centreX, centreY - 20}));
  const model::Camera zoomed = ScaleAbout(wheeled, Target(wheeled), std::exp(-0.3));
  EXPECT_TRUE(SameCamera(*app.Camera(), zoomed));
  ExpectScreenShows(app, zoomed, "zoomed");

  // Navigation is no edit: the window closes without asking.
  EXPECT_EQ(app.Ask("modified"), "0");
  ASSERT_TRUE(RequestClose("Plenora - box.plen"));
  const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(30));
  EXPECT_EQ(run.code, 0) << run.err;
}

}  // namespace
