// The interface's frame in the real window: the menu row and 60-pixel tool strip at the top
// and the 34-pixel status strip at the bottom hold the interface's bars, the panel column at the
// right shows its two tabbed areas, and the 3D view with the box lies in between.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 960;
constexpr int kHeight = 640;
// The menu row is one frame height (14-point text, 5 points of padding above and below).
constexpr int kTopRows = 24 + 60;
constexpr int kStatusRows = 34;

using app_testing::Grab;
using app_testing::Near;
using app_testing::ReadPpm;

/// How many pixels of the rectangle [x0, x1) × [y0, y1) have the colour.
int Count(const Grab& grab, int x0, int y0, int x1, int y1, std::uint32_t color) {
  int count = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) count += Near(grab.At(x, y), color) ? 1 : 0;
  }
  return count;
}

TEST(GuiLayoutWindow, TheBarsRowsThePanelColumnAndTheViewHoldTheirRectangles) {
  const testing_support::ScratchFolder scratch("gui-layout-window");
  const fs::path box = scratch.path() / "box.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                              model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(
      PLENORA_WINDOW_HARNESS, channel, box,
      {{"PLENORA_DATA_DIR", (scratch.path() / "data").string()}, {"PLENORA_RECOVERY_SECONDS", std::nullopt}});
  ASSERT_TRUE(app.Started());
  ASSERT_TRUE(app.WaitReady());
  ASSERT_TRUE(app.Sync());
  const fs::path grabPath = scratch.path() / "grab.ppm";
  ASSERT_TRUE(app.Grab(grabPath));
  const std::optional<Grab> grab = ReadPpm(grabPath);
  ASSERT_TRUE(grab) << "unreadable grab of " << fs::file_size(grabPath) << " bytes";
  ASSERT_GE(grab->width, kWidth);
  ASSERT_GE(grab->height, kHeight);

  constexpr std::uint32_t kWindowBackground = 0x0D0E12;
  constexpr std::uint32_t kPanelBackground = 0x14151B;
  // The column is 340 / 960 of the width, right of a 3-pixel splitter.
  const int columnLeft = static_cast<int>(std::floor(kWidth - kWidth * (340.0 / kWidth)));
  const int viewRight = columnLeft - 3;
  const int rows = kHeight - kTopRows - kStatusRows;

  // The menu row (window background behind its texts), the tool strip and the status strip
  // (panel background behind their buttons and texts) span the window.
  constexpr int kMenuRow = 24;
  EXPECT_GT(Count(*grab, 0, 0, kWidth, kMenuRow, kWindowBackground), kWidth * kMenuRow * 8 / 10);
  EXPECT_LT(Count(*grab, 0, 0, kWidth, kMenuRow, kWindowBackground), kWidth * kMenuRow) << "the menus are drawn";
  EXPECT_GT(Count(*grab, 0, kMenuRow + 1, kWidth, kTopRows - 1, kPanelBackground),
            kWidth * (kTopRows - kMenuRow - 2) * 8 / 10);
  EXPECT_GT(Count(*grab, 0, kHeight - kStatusRows + 1, kWidth, kHeight, kPanelBackground),
            kWidth * (kStatusRows - 1) * 8 / 10);
  EXPECT_LT(Count(*grab, 0, kHeight - kStatusRows + 1, kWidth, kHeight, kPanelBackground), kWidth * (kStatusRows - 1))
      << "the status bar's pill and units are drawn";
  // The panel column: mostly panel background (tab titles and the area split aside).
  const int column = (kWidth - columnLeft) * rows;
  EXPECT_GT(Count(*grab, columnLeft, kTopRows, kWidth, kHeight - kStatusRows, kPanelBackground), column * 8 / 10);
  // The 3D view holds neither interface colour, and the box is drawn in it.
  const int view = viewRight * rows;
  EXPECT_EQ(Count(*grab, 0, kTopRows, viewRight, kHeight - kStatusRows, kPanelBackground), 0);
  EXPECT_LT(Count(*grab, 0, kTopRows, viewRight, kHeight - kStatusRows, kWindowBackground), view / 100);
  int red = 0;
  double sumX = 0.0;
  double sumY = 0.0;
  for (int y = kTopRows; y < kHeight - kStatusRows; ++y) {
    for (int x = 0; x < viewRight; ++x) {
      const std::uint32_t c = grab->At(x, y);
      if (((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60) {
        ++red;
        sumX += x + 0.5;
        sumY += y + 0.5;
      }
    }
  }
  EXPECT_GT(red, 1000) << "the box shows in the 3D view";

  // The session lays the view out in that rectangle, and the box, seen head on, sits at its
  // centre rather than at the window's.
  std::istringstream area(app.Ask("viewrect").value_or(""));
  double x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(area >> x >> y >> width >> height);
  EXPECT_NEAR(x, 0.0, 1.0);
  EXPECT_NEAR(y, kTopRows, 1.0);
  EXPECT_NEAR(x + width, viewRight, 1.0);
  EXPECT_NEAR(y + height, kHeight - kStatusRows, 1.0);
  ASSERT_GT(red, 0);
  EXPECT_NEAR(sumX / red, x + width / 2, 2.0);
  EXPECT_NEAR(sumY / red, y + height / 2, 2.0);
  (void)app.Ask("quit");
}

}  // namespace
