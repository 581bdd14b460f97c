// The tools' own pointers in the real window: over the view the X server shows the current
// tool's picture with its hot spot, it changes with the tool, and over the panels the plain
// pointer comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/PlenoraProcess.h"
#include "app/support/WindowHarness.h"
#include "app/support/XCursorImage.h"
#include "support/ScratchFolder.h"
#include "tools/BuiltinTools.h"
#include "tools/Tools.h"

namespace {

namespace fs = std::filesystem;
using app_testing::XCursorImage;

/// Whether the shown pointer is the descriptor's picture: its size, its hot spot and every
/// pixel, premultiplied by its alpha as the window system keeps it (one step of rounding).
::testing::AssertionResult ShowsPointer(const std::optional<XCursorImage>& shown, const tools::ToolDescriptor& tool) {
  if (!shown) return ::testing::AssertionFailure() << "no pointer image";
  const tools::IconView& view = tool.cursor;
  if (view.pixels == nullptr) return ::testing::AssertionFailure() << tool.label << " has no pointer";
  if (shown->width != static_cast<int>(view.width) || shown->height != static_cast<int>(view.height) ||
      shown->hotX != view.hotSpotX || shown->hotY != view.hotSpotY) {
    return ::testing::AssertionFailure() << "shown " << shown->width << " x " << shown->height << " hot spot "
                                         << shown->hotX << ", " << shown->hotY << "; " << tool.label << "'s is "
                                         << view.width << " x " << view.height << " hot spot " << view.hotSpotX << ", "
                                         << view.hotSpotY;
  }
  for (std::size_t i = 0; i < shown->argb.size(); ++i) {
    const std::uint8_t* rgba = view.pixels + i * 4;
    const unsigned alpha = rgba[3];
    const unsigned expected[4] = {alpha, rgba[0] * alpha / 255, rgba[1] * alpha / 255, rgba[2] * alpha / 255};
    for (int channel = 0; channel < 4; ++channel) {
      const unsigned got = (shown->argb[i] >> (24 - 8 * channel)) & 0xFF;
      if (got + 1 < expected[channel] || got > expected[channel] + 1) {
        return ::testing::AssertionFailure() << tool.label << "'s pixel " << i << " channel " << channel << " is "
                                             << got << ", expected " << expected[channel];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

/// Polls the shown pointer until `wanted` holds or 30 s pass; the last image read.
std::optional<XCursorImage> WaitForPointer(const std::function<bool(const std::optional<XCursorImage>&)>& wanted) {
  std::optional<XCursorImage> shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    shown = app_testing::ReadXCursorImage();
    if (wanted(shown)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return shown;
}

std::optional<XCursorImage> WaitForTool(const tools::ToolDescriptor& tool) {
  return WaitForPointer([&](const std::optional<XCursorImage>& shown) { return bool(ShowsPointer(shown, tool)); });
}

TEST(ToolPointerWindowTest, TheViewShowsTheCurrentToolsOwnPointerAndThePanelsThePlainOne) {
  testing_support::ScratchFolder scratch{"tool-pointer-window"};
  const fs::path box = scratch.path() / "box.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                              model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
  const fs::path channel = scratch.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, box, app_testing::ScratchEnvironment(scratch.path()));
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  // The pointer starts off the view, then moves into it.
  ASSERT_TRUE(app.Burst("mousemove 1200 1000"));
  ASSERT_TRUE(app.MoveTo(app_testing::kDefaultViewCentre[0], app_testing::kDefaultViewCentre[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("tool"), std::to_string(tools::SelectDescriptor().id));
  EXPECT_TRUE(ShowsPointer(WaitForTool(tools::SelectDescriptor()), tools::SelectDescriptor()));

  // Each tool's own picture: a pointer-style one and a crosshair with the tool beside it.
  struct Row {
    const char* key;
    const tools::ToolDescriptor& tool;
  };
  const Row kRows[] = {{"l", tools::LineDescriptor()}, {"r", tools::RectangleDescriptor()},
                       {"o", tools::OrbitDescriptor()}, {"m", tools::MoveDescriptor()}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.tool.label);
    ASSERT_TRUE(app.Key(row.key));
    ASSERT_EQ(app.Ask("tool"), std::to_string(row.tool.id));
    EXPECT_TRUE(ShowsPointer(WaitForTool(row.tool), row.tool));
  }

  // Over the panel column the interface has the pointer: no tool's picture shows.
  ASSERT_TRUE(app.MoveTo(800, 300));
  ASSERT_TRUE(app.Sync());
  const std::optional<XCursorImage> plain = WaitForPointer([](const std::optional<XCursorImage>& shown) {
    return shown && !ShowsPointer(shown, tools::MoveDescriptor());
  });
  EXPECT_FALSE(ShowsPointer(plain, tools::MoveDescriptor())) << "the panels show the plain pointer";
  // Back over the view, the tool's own again.
  ASSERT_TRUE(app.MoveTo(app_testing::kDefaultViewCentre[0] + 20, app_testing::kDefaultViewCentre[1]));
  EXPECT_TRUE(ShowsPointer(WaitForTool(tools::MoveDescriptor()), tools::MoveDescriptor()));
}

}  // namespace
