// The window while a model loads: the loading card over its opaque backdrop fills the window,
// drawn straight into it without the view, and the view shows again once the model is in.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The dark palette's first entry, the loading card's backdrop.
constexpr std::uint32_t kBackdrop = 0x0D0E12;
// Spots of the 960 × 640 window away from the 360-wide card at its centre: in the view, on
// the menu row, the status strip and the panel column.
constexpr std::array<std::array<int, 2>, 6> kAroundCard{{{100, 320}, {250, 150}, {480, 30}, {480, 625}, {850, 320}, {20, 600}}};

// A field of separate boxes, enough to load for well over a second under the sanitizers.
model::Model BoxField(int columns, int rows) {
  std::vector<std::array<cgmath::Point3<double>, 2>> boxes;
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) boxes.push_back({{{2.0 * i, 2.0 * j, 0}, {2.0 * i + 1, 2.0 * j + 1, 1}}});
  }
  return app_testing::BoxesModel(boxes, {0.8, 0.2, 0.2, 1});
}

int CountBackdrop(const app_testing::GrabImage& grab, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += app_testing::Near(grab.Rgb(x, y), kBackdrop) ? 1 : 0;
  }
  return count;
}

TEST(LoadingWindowTest, TheCardCoversTheWindowWhileAModelLoadsAndTheViewShowsAfter) {
  const testing_support::ScratchFolder scratch("loading-window");
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  const fs::path small = scratch.path() / "box.plen";
  app_testing::WriteProjectAt(small, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                              std::nullopt);
  const fs::path large = scratch.path() / "field.plen";
  app_testing::WriteProjectAt(large, BoxField(200, 200), std::nullopt);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, small, app_testing::ScratchEnvironment(scratch.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");

  // Before: the view and the interface, nowhere the backdrop's colour.
  ASSERT_TRUE(app.Grab(scratch.path() / "before.ppm"));
  const std::optional<app_testing::GrabImage> before = app_testing::ReadGrab(scratch.path() / "before.ppm");
  ASSERT_TRUE(before);
  EXPECT_FALSE(app_testing::Near(before->Rgb(100, 320), kBackdrop)) << "the view shows";

  // While loading: a grab between two answers that a load is under way, once the card has
  // had a few frames to open (one answer a frame).
  ASSERT_TRUE(app.DropFile(large));
  for (int frame = 0; frame < 6; ++frame) ASSERT_EQ(app.Ask("loading"), std::optional<std::string>("1"));
  ASSERT_TRUE(app.Grab(scratch.path() / "loading.ppm"));
  ASSERT_EQ(app.Ask("loading"), std::optional<std::string>("1")) << "the load ended before the grab did";
  const std::optional<app_testing::GrabImage> loading = app_testing::ReadGrab(scratch.path() / "loading.ppm");
  ASSERT_TRUE(loading);
  ASSERT_GE(loading->width, 960);
  ASSERT_GE(loading->height, 640);
  for (const auto& [x, y] : kAroundCard) {
    EXPECT_TRUE(app_testing::Near(loading->Rgb(x, y), kBackdrop))
        << "at " << x << "," << y << ": " << std::hex << loading->Rgb(x, y);
  }
  // The whole window outside the card's column is the backdrop; the card itself is drawn.
  EXPECT_EQ(CountBackdrop(*loading, 0, 0, 290, 640), 290 * 640);
  EXPECT_EQ(CountBackdrop(*loading, 670, 0, 960, 640), 290 * 640);
  const int cardArea = 340 * 200;
  EXPECT_LT(CountBackdrop(*loading, 310, 220, 650, 420), cardArea * 9 / 10) << "no card over the backdrop";

  // After: the loaded field in the view, with the interface around it.
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("loading"), std::optional<std::string>("0"));
  ASSERT_TRUE(app.Grab(scratch.path() / "after.ppm"));
  const std::optional<app_testing::GrabImage> after = app_testing::ReadGrab(scratch.path() / "after.ppm");
  ASSERT_TRUE(after);
  EXPECT_LT(CountBackdrop(*after, 0, 90, 600, 600), 600 * 510 / 100) << "the view is drawn again";
  EXPECT_EQ(app.Ask("document"), std::optional<std::string>(large.string()));
}

}  // namespace
