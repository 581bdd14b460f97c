// The About dialog in the real window: opened from the Help menu, its wordmark capped at 340
// points and centred with the logo's pixels where its design puts them, scaled down when the
// dialog is dragged narrower, "Copy build info" read back from the X clipboard, Escape closing
// it, every licence row's link starting the desktop's opener with its address, and a link
// that no program can open saying so in the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "app/window/ReadClipboard.h"
#include "gui/About.h"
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

std::optional<Measured> MeasureOpenAbout(app_testing::WindowHarness& app, const fs::path& grabPath) {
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

/// Opens the About dialog from the Help menu and measures it.
std::optional<Measured> MeasureAbout(app_testing::WindowHarness& app, const fs::path& grabPath) {
  if (!app_testing::ClickMenuPath(app, {"Help", "About Plenora..."}) || !app.WaitForItem("Copy build info")) {
    return std::nullopt;
  }
  for (int i = 0; i < 3; ++i) app.Sync();
  return MeasureOpenAbout(app, grabPath);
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

  // Dragged by its corner to 300 points wide, the dialog scales the wordmark down to its
  // content width, inside the padding, with the logo where its design puts it at that size.
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Help", "About Plenora..."}));
  ASSERT_TRUE(app.WaitForItem("Copy build info"));
  ASSERT_TRUE(app.Sync());
  const std::optional<std::array<double, 4>> open = app.WindowRect("About Plenora");
  ASSERT_TRUE(open);
  const int right = static_cast<int>((*open)[0] + (*open)[2]) - 4;
  const int bottom = static_cast<int>((*open)[1] + (*open)[3]) - 4;
  ASSERT_TRUE(app.MoveTo(right, bottom) && app.Sync() && app.Press(1));
  for (int step = 1; step <= 6; ++step) ASSERT_TRUE(app.MoveTo(right - 70 * step, bottom) && app.Sync());
  ASSERT_TRUE(app.Release(1));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  const std::optional<Measured> narrow = MeasureOpenAbout(app, scratch.path() / "narrow.ppm");
  ASSERT_TRUE(narrow);
  EXPECT_NEAR(narrow->dialog[2], 300.0, 2.0);
  ASSERT_GE(narrow->logo.right, 0) << "no logo in the narrow dialog";
  const double content = narrow->dialog[2] - 2 * 18.0;
  ASSERT_LT(content, 340.0);
  ExpectLogoSpan(narrow->logo, narrow->dialog[0] + 18.0, content);
  ASSERT_TRUE(app.Key("Escape"));
  EXPECT_TRUE(app.WaitForItemGone("Copy build info"));

  EXPECT_TRUE(app.Process().Running());
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

/// The addresses the stand-in opener was started with, one a line.
std::vector<std::string> OpenedAddresses(const fs::path& log) {
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AboutWindowTest, EveryLicenceRowOpensItsComponentsAddressThroughTheDesktopOpener) {
  const testing_support::ScratchFolder scratch("about-licences");
  const fs::path channel = scratch.path() / "channel";
  const fs::path bin = scratch.path() / "bin";
  const fs::path log = scratch.path() / "opened.txt";
  fs::create_directories(channel);
  fs::create_directories(bin);
  {
    std::ofstream opener(bin / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  auto environment = app_testing::ScratchEnvironment(scratch.path());
  environment["PATH"] = bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, environment);
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Help", "About Plenora..."}));
  ASSERT_TRUE(app.WaitForItem("Copy build info"));
  ASSERT_TRUE(app.Sync());
  const std::optional<std::array<double, 4>> dialog = app.WindowRect("About Plenora");
  ASSERT_TRUE(dialog);
  // Links wholly between the frozen header row (where the first row starts before any
  // scrolling) and the table's bottom edge, just above the Close button, can be clicked.
  const std::vector<std::array<double, 4>> first = app.ItemRects("View license");
  const std::optional<std::array<double, 4>> close = app.ItemRect("Close");
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(close);
  const double tableTop = first.front()[1] - 1.0;
  const double tableBottom = (*close)[1] - 4.0;

  // Down the table a wheel step at a time, clicking every link in view: each click starts the
  // opener once with its row's address as the one argument.
  std::size_t clicked = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::array<double, 4>> links = app.ItemRects("View license");
    ASSERT_FALSE(links.empty());
    for (const auto& link : links) {
      if (link[1] + link[3] > tableBottom || link[1] < tableTop) continue;
      ASSERT_TRUE(app.MoveTo(static_cast<int>(link[0] + link[2] / 2), static_cast<int>(link[1] + link[3] / 2)));
      ASSERT_TRUE(app.Sync());
      ASSERT_TRUE(app.Press(1) && app.Release(1) && app.Sync());
      ++clicked;
      for (int i = 0; i < 100 && OpenedAddresses(log).size() < clicked; ++i) ASSERT_TRUE(app.Sync());
    }
    ASSERT_TRUE(app.MoveTo(static_cast<int>((*dialog)[0] + (*dialog)[2] / 2), static_cast<int>(tableBottom - 40)));
    ASSERT_TRUE(app.Wheel(-1) && app.Sync() && app.Sync());
    const std::vector<std::array<double, 4>> after = app.ItemRects("View license");
    if (!after.empty() && !links.empty() && after.back()[1] == links.back()[1]) break;  // at the end
  }

  // First appearances, in table order, are the build's component list, each address once.
  const std::vector<std::string> opened = OpenedAddresses(log);
  EXPECT_EQ(opened.size(), clicked) << "one start per click";
  std::vector<std::string> rows;
  for (const std::string& address : opened) {
    if (std::find(rows.begin(), rows.end(), address) == rows.end()) rows.push_back(address);
  }
  std::vector<std::string> expected;
  for (const gui::OpenSourceComponent& component : gui::OpenSourceComponents()) {
    expected.emplace_back(component.link);
  }
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(app.Process().Running());
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

TEST(AboutWindowTest, ALinkThatNoProgramOpensSaysSoInTheDialog) {
  const testing_support::ScratchFolder scratch("about-no-opener");
  const fs::path channel = scratch.path() / "channel";
  const fs::path bin = scratch.path() / "bin";
  fs::create_directories(channel);
  fs::create_directories(bin);
  // A PATH without any opener on it.
  auto environment = app_testing::ScratchEnvironment(scratch.path());
  environment["PATH"] = bin.string();
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, environment);
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Help", "About Plenora..."}));
  ASSERT_TRUE(app.WaitForItem("Copy build info"));
  ASSERT_TRUE(app.Sync());
  const std::string first(gui::OpenSourceComponents().front().name);
  const std::string message =
      "Could not open the license of " + first + ": no program opens links here (xdg-open was not found)";
  EXPECT_FALSE(app.ItemRect(message));
  ASSERT_TRUE(app.ClickItem("View license"));
  const std::optional<std::array<double, 4>> shown = app.WaitForItem(message);
  ASSERT_TRUE(shown) << "the dialog does not say why nothing opened";
  // Inside the dialog, above its Close button, which stays in reach.
  const std::optional<std::array<double, 4>> dialog = app.WindowRect("About Plenora");
  const std::optional<std::array<double, 4>> close = app.ItemRect("Close");
  ASSERT_TRUE(dialog && close);
  EXPECT_GE((*shown)[0], (*dialog)[0]);
  EXPECT_LE((*shown)[1] + (*shown)[3], (*close)[1] + 0.5);
  EXPECT_LE((*close)[1] + (*close)[3], (*dialog)[1] + (*dialog)[3]);
  EXPECT_EQ(app.Ask("itemcount", message), "1");

  // Closed and opened again, the dialog starts without the old message.
  ASSERT_TRUE(app.ClickItem("Close"));
  ASSERT_TRUE(app.WaitForItemGone("Copy build info"));
  ASSERT_TRUE(app_testing::ClickMenuPath(app, {"Help", "About Plenora..."}));
  ASSERT_TRUE(app.WaitForItem("Copy build info"));
  ASSERT_TRUE(app.Sync());
  EXPECT_FALSE(app.ItemRect(message));
  EXPECT_TRUE(app.Process().Running());
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace
