// A plugin's viewport drawing in the real window, under the harness's stand-in for the plugin
// coordinator: its screen points and its line are drawn over the model, a Select click picks
// its pickable line, which turns orange, and Delete hands the line's id to the plugin without
// a model step.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/support/BoxProject.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowHarness.h"
#include "base/JsonText.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

bool HasSanitizerReport(const std::string& errors) {
  return errors.find("AddressSanitizer") != std::string::npos || errors.find("LeakSanitizer") != std::string::npos ||
         errors.find("runtime error:") != std::string::npos;
}

/// Red, green and blue of 0xRRGGBB.
std::array<int, 3> Channels(std::uint32_t rgb) {
  return {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)};
}

bool IsRed(std::uint32_t rgb) {
  const auto [r, g, b] = Channels(rgb);
  return r >= 230 && g <= 40 && b <= 40;
}
bool IsBlue(std::uint32_t rgb) {
  const auto [r, g, b] = Channels(rgb);
  return b >= 160 && r <= 90 && g <= 90;
}
bool IsOrange(std::uint32_t rgb) {
  const auto [r, g, b] = Channels(rgb);
  return r >= 200 && g >= 60 && g <= 190 && b <= 60;
}

/// How many pixels of the square of side 2·`half` + 1 around (x, y) pass `test`.
template <typename Test>
int CountAround(const app_testing::GrabImage& grab, int x, int y, int half, Test test) {
  int count = 0;
  for (int j = y - half; j <= y + half; ++j) {
    for (int i = x - half; i <= x + half; ++i) {
      if (i >= 0 && j >= 0 && i < grab.width && j < grab.height && test(grab.Rgb(i, j))) ++count;
    }
  }
  return count;
}

class PluginViewportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 1 m red box at the origin seen from 10 m along −y.
    app_testing::WriteProjectAt(Box(), app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
    fs::create_directories(Channel());
    // Red screen points of width 6 at (100, 50), a blue line above the box, and that line as
    // the pickable item "rail", whose deletion the plugin keeps in its settings.
    const fs::path folder = Data() / "plugins" / "marker";
    fs::create_directories(folder);
    std::ofstream(folder / "plugin.json", std::ios::binary)
        << R"({"id":"marker","name":"Marker","version":"1.0","apiVersion":1})";
    std::ofstream(folder / "index.js", std::ios::binary)
        << "export function activate(context) {\n"
           "  context.addOverlay((view) => {\n"
           "    view.points([[100, 50]], { color: { r: 1, g: 0, b: 0 }, width: 6, screen: true });\n"
           "    view.lines([[-3, 0, 1.5], [3, 0, 1.5]], { color: { r: 0, g: 0, b: 1 }, width: 2 });\n"
           "  });\n"
           "  context.addPickableItems({\n"
           "    items: () => [{ id: 'rail', lines: [[[-3, 0, 1.5], [3, 0, 1.5]]] }],\n"
           "    onDelete: (ids) => context.settings.set('deleted', ids.join(',')),\n"
           "  });\n}\n";
  }
  fs::path Box() const { return scratch_.path() / "box.plen"; }
  fs::path Channel() const { return scratch_.path() / "channel"; }
  fs::path Data() const { return scratch_.path() / "data"; }
  fs::path Grab() const { return scratch_.path() / "grab.ppm"; }

  /// What the plugin's settings hold under "deleted"; none before it kept anything.
  std::optional<std::string> Deleted() const {
    const fs::path settings = Data() / "plugin-settings" / "marker.json";
    if (!fs::exists(settings)) return std::nullopt;
    const nlohmann::json json = base::ParseJson(app_testing::ReadFile(settings));
    if (!json.is_object() || !json.contains("deleted") || !json["deleted"].is_string()) return std::nullopt;
    return json["deleted"].get<std::string>();
  }

  app_testing::WindowHarness::Environment PluginEnvironment() const {
    app_testing::WindowHarness::Environment environment = app_testing::ScratchEnvironment(scratch_.path());
    environment["PLENORA_HARNESS_PLUGIN_LIMIT_MS"] = "3000";
    return environment;
  }

  testing_support::ScratchFolder scratch_{"plugin-viewport-window"};
};

TEST_F(PluginViewportWindowTest, ADrawnItemIsPickedHighlightedAndDeletedByItsPlugin) {
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), Box(), PluginEnvironment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
  const std::optional<std::array<double, 4>> view = app.ViewRect();
  ASSERT_TRUE(view);
  const int squareX = static_cast<int>((*view)[0]) + 100;
  const int squareY = static_cast<int>((*view)[1]) + 50;
  const std::optional<std::array<int, 2>> onLine = app.ScreenOf(1.5, 0, 1.5);
  ASSERT_TRUE(onLine);

  // A frame whose budget is spent puts the drawing off to a later one.
  std::optional<app_testing::GrabImage> grab;
  for (int frame = 0; frame < 20; ++frame) {
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Grab(Grab()));
    grab = app_testing::ReadGrab(Grab());
    ASSERT_TRUE(grab);
    if (CountAround(*grab, squareX, squareY, 1, IsRed) == 9) break;
  }
  // The 6 × 6 square: its middle is red, and red ends within a pixel of its sides.
  EXPECT_EQ(CountAround(*grab, squareX, squareY, 2, IsRed), 25);
  const int red = CountAround(*grab, squareX, squareY, 8, IsRed);
  EXPECT_GE(red, 30);
  EXPECT_LE(red, 49);
  EXPECT_GT(CountAround(*grab, (*onLine)[0], (*onLine)[1], 3, IsBlue), 0) << "the line is drawn";
  EXPECT_EQ(CountAround(*grab, (*onLine)[0], (*onLine)[1], 3, IsOrange), 0);
  const std::string steps = app.Ask("steps").value_or("?");

  // The Select tool is active from the start: a click on the line picks the item.
  ASSERT_EQ(app.Ask("tool"), "3");
  ASSERT_TRUE(app.MoveTo((*onLine)[0], (*onLine)[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Grab(Grab()));
  grab = app_testing::ReadGrab(Grab());
  ASSERT_TRUE(grab);
  EXPECT_GT(CountAround(*grab, (*onLine)[0], (*onLine)[1], 3, IsOrange), 0) << "the picked line is highlighted";
  EXPECT_EQ(app.Ask("selection"), "") << "no model element was picked";

  // Delete goes to the plugin; the model keeps its steps.
  EXPECT_FALSE(Deleted());
  ASSERT_TRUE(app.Key("Delete"));
  std::optional<std::string> deleted;
  for (int frame = 0; frame < 20 && !deleted; ++frame) {
    ASSERT_TRUE(app.Sync());
    deleted = Deleted();
  }
  EXPECT_EQ(deleted, "rail");
  EXPECT_EQ(app.Ask("steps"), steps);
  ASSERT_TRUE(app.Grab(Grab()));
  grab = app_testing::ReadGrab(Grab());
  ASSERT_TRUE(grab);
  EXPECT_EQ(CountAround(*grab, (*onLine)[0], (*onLine)[1], 3, IsOrange), 0) << "the deleted item is not selected";

  EXPECT_EQ(app.Ask("quit"), "ok");
  const app_testing::ProcessResult run = app.Process().Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
}

}  // namespace
