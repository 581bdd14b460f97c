// The About dialog in the real window: opened from the Help menu, its wordmark capped at 340
// points and centred with the logo's pixels where its design puts them, "Copy build info"
// read back from the X clipboard, and Escape closing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "app/window/ReadClipboard.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

using app_testing::Near;

/// The logo's three colours: the outline, the top face and the right face.
bool LogoColour(std::uint32_t c) { return Near(c, 0xFF9307) || Near(c, 0xFFC766) || Near(c, 0xC25A00); }

struct Span {
  int left = 1 << 30;
  int top = 1 << 30;
  int right = -1;  ///< one past the last column
  int bottom = -1;
};

/// The About dialog's rectangle and the span of the logo's pixels in a grab of the screen: the
/// leftmost logo-coloured pixels in the dialog, short of the dot over the lettering's "ı",
/// which lies further right than the logo is wide.
struct Measured {
  std::array<double, 4> dialog{};
  Span logo;
};

std::optional<Measured> MeasureAbout(app_testing::WindowHarness& app, const fs::path& grabPath) {
  if (!app.ClickItem("Help") || !app.WaitForItem("About Plenora...") || !app.ClickItem("About Plenora...") ||
      !app.WaitForItem("Copy build info")) {
    return std::nullopt;
  }
  for (int i = 0; i < 3; ++i) app.Sync();
  Measured measured;
  const std::optional<std::array<double, 4>> dialog = app.WindowRect("About Plenora");
  if (!dialog || !app.Grab(grabPath)) return std::nullopt;
  measured.dialog = *dialog;
  const std::optional<app_testing::GrabImage> grab = app_testing::ReadGrab(grabPath);
  if (!grab) return std::nullopt;
  const int x0 = std::max(0, static_cast<int>((*dialog)[0]));
  const int y0 = std::max(0, static_cast<int>((*dialog)[1]));
  const int x1 = std::min(grab->width, static_cast<int>((*dialog)[0] + (*dialog)[2]));
  const int y1 = std::min(grab->height, static_cast<int>((*dialog)[1] + (*dialog)[3]));
  int leftmost = x1;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (LogoColour(grab->Rgb(x, y))) leftmost = std::min(leftmost, x);
    }
  }
  // The logo is 0.2 of the wordmark's width wide, the dot starts past a quarter of it.
  const int reach = static_cast<int>(0.23 * std::min((*dialog)[2], 340.0));
  Span& logo = measured.logo;
  for (int y = y0; y < y1; ++y) {
    for (int x = leftmost; x < std::min(x1, leftmost + reach); ++x) {
      if (!LogoColour(grab->Rgb(x, y))) continue;
      logo = {std::min(logo.left, x), std::min(logo.top, y), std::max(logo.right, x + 1), std::max(logo.bottom, y + 1)};
    }
  }
  return measured;
}

/// The logo's design span, in its 512-unit square, from its pixels in a wordmark of `width`
/// points starting at `left`: the logo is drawn at 0.48 of the wordmark's unit from 31.2 units
/// left of it. Its design covers x 65 to 447 and y 63 to 448.8; the anti-aliased rim, up to a
/// pixel and a half, is not counted.
void ExpectLogoSpan(const Span& logo, double left, double width) {
  const double unit = width / 902.56;
  const double scale = 0.48 * unit;
  const double originX = left - 31.2 * unit;
  const double tolerance = 1.5 / scale;
  EXPECT_NEAR((logo.left - originX) / scale, 65.0, tolerance);
  EXPECT_NEAR((logo.right - originX) / scale, 447.0, tolerance);
  EXPECT_NEAR((logo.bottom - logo.top) / scale, 448.8 - 63.0, 2 * tolerance);
}

TEST(AboutWindowTest, TheLogoSitsWhereItsDesignSaysAndTheDialogCopiesItsBuildInfo) {
  const testing_support::ScratchFolder scratch("about-window");
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt,
                                 app_testing::ScratchEnvironment(scratch.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");

  // 720 points wide (the window's 960 allow it): the wordmark is capped at 340 points and centred.
  const std::optional<Measured> wide = MeasureAbout(app, scratch.path() / "wide.ppm");
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->dialog[2], 720.0, 0.5) << "a 960-point window gives the dialog its full width";
  ASSERT_GE(wide->logo.right, 0) << "no logo in the dialog";
  ExpectLogoSpan(wide->logo, wide->dialog[0] + (wide->dialog[2] - 340.0) / 2, 340.0);
  EXPECT_GT(wide->logo.top, wide->dialog[1]);

  // "Copy build info" puts the name and version on the clipboard, where other programs read it.
  ASSERT_TRUE(app.ClickItem("Copy build info"));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(ReadClipboard(), std::optional<std::string>("Plenora 0.25"));
  ASSERT_TRUE(app.Key("Escape"));
  EXPECT_TRUE(app.WaitForItemGone("Copy build info"));

  EXPECT_TRUE(app.Process().Running());
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
