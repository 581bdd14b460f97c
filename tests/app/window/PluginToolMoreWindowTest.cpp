// More of plugins in the real window, run by the application's own plugin coordinator: a
// tool's preview drawn over the model before the tool commits; a pickable line, picked with
// Select and deleted by its plugin; the Extensions menu and a command's shortcut; a camera
// glide the user's orbit stops; the notice box; and a tool's plugin reloaded while it is active.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/support/PluginFolders.h"
#include "app/support/PluginWindowFixture.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "base/JsonText.h"

namespace {

namespace fs = std::filesystem;

// Tests channel limits instead of one exact colour, so a line pixel blended a little with what
// lies behind it still counts. The value holds red in bits 16 to 23, green in 8 to 15 and blue in
// 0 to 7: 0x5A5AA0 is (90, 90, 160) and just passes, while white fails on red and green.
bool IsBlue(std::uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  return b >= 160 && r <= 90 && g <= 90;
}
// The band for green keeps out pure red (green 0) as well as yellow (green 255), and the limit on
// blue keeps out white. Red must be at least 200 here and at most 90 in IsBlue, so no pixel passes
// both tests.
bool IsOrange(std::uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  return r >= 200 && g >= 60 && g <= 190 && b <= 60;
}

/// How many pixels of the square of side 2·`half` + 1 around `at` pass `test`.
template <typename Test>
int CountAround(const app_testing::GrabImage& grab, const std::array<int, 2>& at, int half, Test test) {
  int count = 0;
  // Both ends are included: with `half` 3 around (10, 20) the loops visit x 7 to 13 and y 17 to
  // 23, 49 pixels.
  for (int j = at[1] - half; j <= at[1] + half; ++j) {
    for (int i = at[0] - half; i <= at[0] + half; ++i) {
      // The bounds are tested before the pixel is read, so a square that hangs over the image's
      // edge counts just the part inside, and one wholly outside gives 0.
      if (i >= 0 && j >= 0 && i < grab.width && j < grab.height && test(grab.Rgb(i, j))) ++count;
    }
  }
  return count;
}

/// A tool that, once clicked, previews a blue line above the box until a typed value commits a
/// face at z = 3; its plugin also offers that line as the pickable item "rail".
constexpr const char* kPreviewer =
    "let clicked = false;\n"
    "export function activate(context) {\n"
    "  const tool = context.registerTool({ id: 'preview', title: 'Preview Tool', snap: true,\n"
    "    activate() { clicked = false; },\n"
    "    onMouseUp(event) { clicked = true; },\n"
    "    onValue(text) {\n"
    "      if (!clicked) return;\n"
    "      const m = plenora.activeModel;\n"
    "      m.operation('Preview Face', () => m.entities.addFace([[0, 0, 3], [1, 0, 3], [1, 1, 3], [0, 1, 3]]));\n"
    "      clicked = false;\n"
    "    },\n"
    "    draw(view) {\n"
    "      tool.status = clicked ? 'Type a value.' : 'Click anywhere.';\n"
    "      if (clicked) view.lines([[-3, 0, 1.5], [3, 0, 1.5]], { color: { r: 0, g: 0, b: 1 }, width: 3 });\n"
    "    },\n"
    "  });\n"
    "  context.addPickableItems({\n"
    "    items: () => [{ id: 'rail', lines: [[[-3, 0, -1.5], [3, 0, -1.5]]] }],\n"
    "    onDelete: (ids) => context.settings.set('deleted', ids.join(',') + '|' + ids.length),\n"
    "  });\n"
    "  context.addOverlay((view) =>\n"
    "    view.lines([[-3, 0, -1.5], [3, 0, -1.5]], { color: { r: 0, g: 0, b: 1 }, width: 2 }));\n"
    "}\n";

// Writes the previewer plugin before a test calls Start(), so it is already in the plugin folder
// when the window opens. The menu tests below derive from this fixture and have it too.
class PluginToolMoreWindowTest : public app_testing::PluginWindowFixture {
 protected:
  PluginToolMoreWindowTest() : PluginWindowFixture("plugin-tool-more-window") {}
  void SetUp() override {
    PluginWindowFixture::SetUp();
    app_testing::WritePluginFolder(Plugins(), "previewer", app_testing::PluginManifest("previewer"), kPreviewer);
  }
  // Each grab goes to this same path, so an image to be compared later has to be read into memory
  // first, as Grab does.
  fs::path GrabPath() const { return Scratch() / "grab.ppm"; }

  /// What the plugin's settings hold under `key`; none before it kept anything.
  std::optional<std::string> Setting(const std::string& plugin, const std::string& key) const {
    // Reads the settings file from disk instead of asking the window, so a value appears only once
    // it has been written there. Tests that expect one therefore poll with Sync between reads.
    const fs::path settings = Data() / "plugin-settings" / (plugin + ".json");
    if (!fs::exists(settings)) return std::nullopt;
    const nlohmann::json json = base::ParseJson(app_testing::ReadFile(settings));
    // The order matters: `contains` needs an object, and `[]` on a constant object needs a key
    // that exists. A value that is not a string is reported like a missing one, which is why the
    // plugins' scripts store their counts as text.
    if (!json.is_object() || !json.contains(key) || !json[key].is_string()) return std::nullopt;
    return json[key].get<std::string>();
  }
  // Does a Sync of its own before the grab, so loops that poll with it need no other. A failed
  // sync and a failed grab both give nullopt, and callers must assert on the result before they
  // use it.
  std::optional<app_testing::GrabImage> Grab(app_testing::WindowHarness& app) const {
    if (!app.Sync() || !app.Grab(GrabPath())) return std::nullopt;
    return app_testing::ReadGrab(GrabPath());
  }
  /// Chooses the plugin tool from the plugin's submenu of the Extensions menu.
  static ::testing::AssertionResult ChooseTool(app_testing::WindowHarness& app, const std::string& plugin,
                                               const std::string& title) {
    return app_testing::ClickMenuPath(app, {"Extensions", {plugin, 600}, title});
  }
};

// Looks at one spot three times: before the click, after it and after the commit. The spot (1.5,
// 0, 1.5) lies on the preview's line; the plugin's other blue line runs at z = -1.5, so it does
// not stand in for the preview.
TEST_F(PluginToolMoreWindowTest, TheToolsPreviewShowsInTheViewBeforeItCommitsAndGoesAfter) {
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  ASSERT_TRUE(ChooseTool(app, "previewer", "Preview Tool")) << ErrorOutput();
  // The plugin sets its status inside draw(), so seeing this text means the tool has drawn at
  // least once while `clicked` was false. The check for no blue is then about a tool that is
  // really running.
  ASSERT_EQ(WaitForStatus(app, "Click anywhere."), "Click anywhere.");
  const std::optional<std::array<int, 2>> onPreview = app.ScreenOf(1.5, 0, 1.5);
  ASSERT_TRUE(onPreview);

  std::optional<app_testing::GrabImage> grab = Grab(app);
  ASSERT_TRUE(grab);
  EXPECT_EQ(CountAround(*grab, *onPreview, 3, IsBlue), 0) << "no preview before the click";

  // Where the click lands does not matter to the tool, because its onMouseUp sets `clicked`
  // without looking at the event.
  ASSERT_TRUE(app.MoveTo(app_testing::kDefaultViewCentre[0] - 60, app_testing::kDefaultViewCentre[1] + 60));
  ASSERT_TRUE(app.Burst("click 1"));
  ASSERT_EQ(WaitForStatus(app, "Type a value."), "Type a value.");
  // The status can be known before the line is on the screen, so up to 20 grabs are tried. The
  // last one stays in `grab`, and the check after the loop judges that image whether the loop
  // broke off or ran out.
  for (int frame = 0; frame < 20; ++frame) {
    grab = Grab(app);
    ASSERT_TRUE(grab);
    if (CountAround(*grab, *onPreview, 3, IsBlue) > 0) break;
  }
  EXPECT_GT(CountAround(*grab, *onPreview, 3, IsBlue), 0) << "the preview is drawn over the model";
  const std::string stepsBefore = app.Ask("steps").value_or("");
  EXPECT_FALSE(stepsBefore.ends_with("Preview Face")) << "nothing is committed yet";

  // Any text would do, since onValue commits without reading it. It does nothing unless a click
  // came first, so this step depends on the one above.
  ASSERT_TRUE(app.Type("1"));
  ASSERT_TRUE(app.Key("Return"));
  // onValue clears `clicked` after the operation, so the return of this text shows that the commit
  // has run; the steps can be read straight away.
  ASSERT_EQ(WaitForStatus(app, "Click anywhere."), "Click anywhere.");
  EXPECT_TRUE(app.Ask("steps").value_or("").ends_with("Preview Face"));
  grab = Grab(app);
  ASSERT_TRUE(grab);
  EXPECT_EQ(CountAround(*grab, *onPreview, 3, IsBlue), 0) << "the preview ends with the commit";
  Quit(app);
}

TEST_F(PluginToolMoreWindowTest, APickableLineOfAToolsPluginIsPickedWithSelectAndDeletedOnceByItsPlugin) {
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  // 3 is the Select tool. The test picks with whatever tool is active at the start, so it makes
  // sure of that first.
  ASSERT_EQ(app.Ask("tool"), "3");
  // The overlay draws the line and the pickable item has the same two end points, so the spot
  // where blue is found is also a spot where "rail" can be picked.
  const std::optional<std::array<int, 2>> onLine = app.ScreenOf(1.5, 0, -1.5);
  ASSERT_TRUE(onLine);
  std::optional<app_testing::GrabImage> grab;
  for (int frame = 0; frame < 600; ++frame) {
    grab = Grab(app);
    ASSERT_TRUE(grab);
    if (CountAround(*grab, *onLine, 3, IsBlue) > 0) break;
  }
  ASSERT_GT(CountAround(*grab, *onLine, 3, IsBlue), 0) << "the plugin's line is drawn";
  // No orange before the pick, so orange found here afterwards comes from the highlight.
  EXPECT_EQ(CountAround(*grab, *onLine, 3, IsOrange), 0);
  // A failed answer is kept as "?", while the comparison at the end uses the unwrapped answer, so
  // two failed requests do not pass as equal steps.
  const std::string steps = app.Ask("steps").value_or("?");

  ASSERT_TRUE(app.MoveTo((*onLine)[0], (*onLine)[1]));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  for (int frame = 0; frame < 20; ++frame) {
    grab = Grab(app);
    ASSERT_TRUE(grab);
    if (CountAround(*grab, *onLine, 3, IsOrange) > 0) break;
  }
  EXPECT_GT(CountAround(*grab, *onLine, 3, IsOrange), 0) << "the picked line is highlighted orange";
  EXPECT_EQ(app.Ask("selection"), "") << "no model element was picked";

  // Nothing is stored before the key is pressed, so the value the loop waits for comes from this
  // Delete.
  EXPECT_FALSE(Setting("previewer", "deleted"));
  ASSERT_TRUE(app.Key("Delete"));
  std::optional<std::string> deleted;
  for (int frame = 0; frame < 60 && !deleted; ++frame) {
    ASSERT_TRUE(app.Sync());
    deleted = Setting("previewer", "deleted");
  }
  // The plugin joins the ids with commas and adds their number: the single id gives "rail|1",
  // where a list naming it twice would give "rail,rail|2".
  EXPECT_EQ(deleted, "rail|1") << "one deletion naming the item";
  EXPECT_EQ(app.Ask("steps"), steps) << "the model keeps its steps";
  Quit(app);
}

/// Commands: one that counts its runs with the shortcut Ctrl+Shift+K, one that needs a
/// selection, one that glides the camera for a minute, one that shows a notice; and a tool.
constexpr const char* kCommander =
    "export function activate(context) {\n"
    "  const count = (key) => context.settings.set(key, String(Number(context.settings.get(key, '0')) + 1));\n"
    "  context.registerCommand({ id: 'count', title: 'Count Runs', shortcut: 'Ctrl+Shift+K', run: () => count('runs') });\n"
    "  context.registerCommand({ id: 'picked', title: 'Needs Selection', when: 'selection',\n"
    "    run: () => count('picked') });\n"
    "  context.registerCommand({ id: 'glide', title: 'Glide Away', run: () =>\n"
    "    context.viewport.setCamera(new plenora.Camera([0, -40, 0], [0, 0, 0]), { duration: 60 }) });\n"
    "  context.registerCommand({ id: 'notice', title: 'Show Notice', run: () => context.showMessage('Saved the rails') });\n"
    "  context.registerTool({ id: 'menutool', title: 'Menu Tool', draw() {} });\n"
    "}\n";

// Adds two plugins to the previewer: one with commands and a tool, and one that throws while its
// script is loaded, before it could export anything to activate.
class PluginMenuWindowTest : public PluginToolMoreWindowTest {
 protected:
  void SetUp() override {
    PluginToolMoreWindowTest::SetUp();
    app_testing::WritePluginFolder(Plugins(), "commander", app_testing::PluginManifest("commander"), kCommander);
    app_testing::WritePluginFolder(Plugins(), "broken", app_testing::PluginManifest("broken"),
                                   "throw new Error('broken on purpose');\n");
  }
  /// The count the commander plugin keeps under `key`, "0" before any.
  std::string Count(const std::string& key) const { return Setting("commander", key).value_or("0"); }
  /// Opens the Extensions menu and the commander's submenu.
  static bool OpenCommander(app_testing::WindowHarness& app) {
    // "Count Runs" is an item of the submenu itself, so true means the submenu is drawn, not just
    // that its parent was clicked.
    return app_testing::ClickMenuPath(app, {"Extensions", {"commander", 600}}) && app.WaitForItem("Count Runs");
  }
  /// The last item drawn with that visible label: the menu's, after any tool bar button.
  static std::optional<std::array<double, 4>> LastRect(app_testing::WindowHarness& app, const std::string& label) {
    const std::vector<std::array<double, 4>> rects = app.ItemRects(label);
    if (rects.empty()) return std::nullopt;
    return rects.back();
  }
  /// How many pixels differ by more than 40 in a channel between the grabs inside `rect`.
  static int Changed(const app_testing::GrabImage& a, const app_testing::GrabImage& b,
                     const std::array<double, 4>& rect) {
    // The rectangle is left, top, width and height, cut to whole pixels with the far edges left
    // out: left 10.6 and width 20 give x 10 to 29. Nothing here clips it, so it must lie inside
    // both grabs.
    int changed = 0;
    for (int y = static_cast<int>(rect[1]); y < static_cast<int>(rect[1] + rect[3]); ++y) {
      for (int x = static_cast<int>(rect[0]); x < static_cast<int>(rect[0] + rect[2]); ++x) {
        if (app_testing::Distance(a.At(x, y), b.At(x, y)) > 40) ++changed;
      }
    }
    return changed;
  }
};

TEST_F(PluginMenuWindowTest, TheExtensionsMenuListsCommandsGreysTicksAndNamesAPluginThatDidNotLoad) {
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  ASSERT_TRUE(OpenCommander(app)) << ErrorOutput();
  for (const char* title : {"Needs Selection", "Glide Away", "Show Notice", "Menu Tool"}) {
    EXPECT_TRUE(app.ItemRect(title)) << title;
  }
  EXPECT_TRUE(app.ItemRect("broken (did not load)"));
  EXPECT_TRUE(app.ItemRect("previewer"));
  const std::optional<std::array<double, 4>> toolItem = LastRect(app, "Menu Tool");
  ASSERT_TRUE(toolItem);
  // This one image serves twice: for the contrast of the greyed item, and later as the state
  // without a tick. It has to be taken before the tool is chosen.
  const std::optional<app_testing::GrabImage> unticked = Grab(app);
  ASSERT_TRUE(unticked);

  // A command that needs a selection is greyed without one: its text stands out less from the
  // menu than an enabled command's, and its click runs nothing.
  const auto inSubmenu = [&](const std::string& label) -> std::optional<std::array<double, 4>> {
    for (const std::array<double, 4>& rect : app.ItemRects(label)) {
      // Items of one submenu share their left edge, so the tool item's edge tells the submenu's
      // entries from the same label drawn elsewhere.
      if (rect[0] == (*toolItem)[0]) return rect;
    }
    return std::nullopt;
  };
  const auto contrast = [&](const std::array<double, 4>& rect) {
    // The pixel one in from the corner stands for the menu's background. The largest distance from
    // it found in the rectangle is then how strongly the text stands out.
    const app_testing::Pixel corner = unticked->At(static_cast<int>(rect[0]) + 1, static_cast<int>(rect[1]) + 1);
    int most = 0;
    for (int y = static_cast<int>(rect[1]); y < static_cast<int>(rect[1] + rect[3]); ++y) {
      for (int x = static_cast<int>(rect[0]); x < static_cast<int>(rect[0] + rect[2]); ++x) {
        most = std::max(most, app_testing::Distance(unticked->At(x, y), corner));
      }
    }
    return most;
  };
  const std::optional<std::array<double, 4>> greyed = inSubmenu("Needs Selection");
  const std::optional<std::array<double, 4>> enabled = inSubmenu("Show Notice");
  ASSERT_TRUE(greyed && enabled);
  // A margin of 30 is asked for, so small drawing differences do not decide: if the greyed text
  // reaches 100, the enabled text must exceed 130.
  EXPECT_LT(contrast(*greyed) + 30, contrast(*enabled)) << "the command is greyed";
  ASSERT_TRUE(app.ClickItem("Needs Selection"));
  for (int frame = 0; frame < 10; ++frame) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(Count("picked"), "0");
  // Clicked in the menu that is still open after the greyed item. Both commands store through the
  // same `count` function, so this run also shows that the "0" above was not a failure to store.
  ASSERT_TRUE(app.ClickItem("Count Runs"));
  for (int frame = 0; frame < 60 && Count("runs") == "0"; ++frame) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(Count("runs"), "1");

  // The broken plugin's line gives its reason as a tooltip.
  ASSERT_TRUE(app.ClickItem("Extensions"));
  ASSERT_TRUE(app.WaitForItem("broken (did not load)"));
  const std::optional<std::array<double, 4>> broken = app.ItemRect("broken (did not load)");
  ASSERT_TRUE(broken);
  ASSERT_TRUE(app.MoveTo(static_cast<int>((*broken)[0] + 10), static_cast<int>((*broken)[1] + (*broken)[3] / 2)));
  bool tooltip = false;
  // A tooltip need not appear in the first frame under the pointer, so the loop allows 120. It
  // looks only for the window; the reason's text is checked through the "extensions" answer.
  for (int frame = 0; frame < 120 && !tooltip; ++frame) {
    ASSERT_TRUE(app.Sync());
    tooltip = app.WindowRect("##Tooltip_00").has_value();
  }
  EXPECT_TRUE(tooltip) << "the reason shows over the line";
  EXPECT_NE(app.Ask("extensions").value_or("").find("broken on purpose"), std::string::npos)
      << app.Ask("extensions").value_or("");
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.WaitForItemGone("broken (did not load)"));

  // The active tool is ticked: the end of its item changes, nothing else in the submenu does.
  ASSERT_TRUE(OpenCommander(app));
  ASSERT_TRUE(app.ClickLastItem("Menu Tool"));
  // Waits until the old submenu is gone. Otherwise OpenCommander, which waits for this same item,
  // could be satisfied by the menu that is closing.
  ASSERT_TRUE(app.WaitForItemGone("Count Runs"));
  ASSERT_TRUE(OpenCommander(app));
  {
    const std::vector<std::array<double, 4>> drawn = app.ItemRects("Menu Tool");
    // The comparison is pixel by pixel at fixed places, so the item must have exactly its old
    // rectangle; a shifted menu would count as changed everywhere.
    ASSERT_NE(std::find(drawn.begin(), drawn.end(), *toolItem), drawn.end()) << "the submenu is where it was";
  }
  // Like the first image, this follows OpenCommander with no pointer move in between, so hover
  // highlighting should be the same in both.
  const std::optional<app_testing::GrabImage> ticked = Grab(app);
  ASSERT_TRUE(ticked);
  EXPECT_GT(Changed(*unticked, *ticked, *toolItem), 0) << "the tool's item shows its tick";
  const std::optional<std::array<double, 4>> countItem = LastRect(app, "Glide Away");
  ASSERT_TRUE(countItem);
  EXPECT_EQ(Changed(*unticked, *ticked, *countItem), 0) << "another command is not ticked";
  Quit(app);
}

TEST_F(PluginMenuWindowTest, ACommandsShortcutRunsItThroughTheWindowsKeysAndAnotherChordDoesNot) {
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  ASSERT_TRUE(app.ClickItem("Extensions"));
  // The menu is opened only to wait until the plugin is listed, then closed again so that the
  // chord goes to the window and not to an open menu.
  ASSERT_TRUE(app.WaitForItem("commander", 600)) << ErrorOutput();
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.WaitForItemGone("commander"));
  ASSERT_TRUE(app.MoveTo(app_testing::kDefaultViewCentre[0], app_testing::kDefaultViewCentre[1]));

  ASSERT_TRUE(app.Key("ctrl+shift+k"));
  for (int frame = 0; frame < 60 && Count("runs") == "0"; ++frame) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(Count("runs"), "1");
  ASSERT_TRUE(app.Key("ctrl+k"));
  for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(Count("runs"), "1") << "Ctrl+K is not the command's chord";
  // The right chord is pressed once more, which shows that the count stood still because of the
  // chord Ctrl+K and not because the shortcut had stopped working.
  ASSERT_TRUE(app.Key("ctrl+shift+k"));
  for (int frame = 0; frame < 60 && Count("runs") == "1"; ++frame) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(Count("runs"), "2") << "one run a press";
  Quit(app);
}

TEST_F(PluginMenuWindowTest, APluginsCameraGlideStopsWhenTheUserOrbits) {
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  ASSERT_TRUE(OpenCommander(app)) << ErrorOutput();
  ASSERT_TRUE(app.ClickItem("Glide Away"));
  // The glide is under way: the eye backs off along -y, frame by frame.
  double eyeY = -10;
  for (int frame = 0; frame < 200 && eyeY > -10.05; ++frame) {
    ASSERT_TRUE(app.Sync());
    eyeY = app.Camera()->GetEye().y;
  }
  // The glide aims at y = -40. The eye must be past -10.05, so that it has begun, and short of
  // -39, so that there is movement left for the orbit to stop.
  ASSERT_LT(eyeY, -10.05) << "the glide started";
  ASSERT_GT(eyeY, -39.0) << "a minute's glide is not over yet";

  const auto [cx, cy] = app_testing::kDefaultViewCentre;
  ASSERT_TRUE(app.MoveTo(cx, cy));
  ASSERT_TRUE(app.Press(2));
  ASSERT_TRUE(app.MoveTo(cx + 80, cy));
  ASSERT_TRUE(app.Release(2));
  ASSERT_TRUE(app.Sync());
  // Taken after the button is released and a sync. A glide still running would move the eye during
  // the 30 frames that follow, so exact equality is the right test.
  const model::Camera orbited = *app.Camera();
  for (int frame = 0; frame < 30; ++frame) ASSERT_TRUE(app.Sync());
  const model::Camera later = *app.Camera();
  EXPECT_EQ(later.GetEye(), orbited.GetEye()) << "the glide stopped where the user took over";
  EXPECT_EQ(later.GetTarget(), orbited.GetTarget());
  // The glide's target has x = 0, so the sideways drag is what takes the eye off that plane.
  // Squaring accepts either direction: more than 0.1 to the left or right passes.
  EXPECT_GT(orbited.GetEye().x * orbited.GetEye().x, 0.01) << "the orbit turned the camera";
  Quit(app);
}

TEST_F(PluginMenuWindowTest, ANoticeShowsCentredAboveTheViewsBottomForFourSeconds) {
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  const std::optional<std::array<double, 4>> view = app.ViewRect();
  ASSERT_TRUE(view);
  ASSERT_TRUE(OpenCommander(app)) << ErrorOutput();
  ASSERT_TRUE(app.ClickItem("Show Notice"));
  ASSERT_TRUE(app.WaitForItemGone("Show Notice"));
  // Parks the pointer in the view's corner, where it stays for both grabs, so it adds no
  // difference between them near the notice.
  ASSERT_TRUE(app.MoveTo(static_cast<int>((*view)[0] + 5), static_cast<int>((*view)[1] + 5)));
  const auto started = std::chrono::steady_clock::now();
  std::optional<app_testing::GrabImage> shown;
  for (int frame = 0; frame < 60; ++frame) {
    shown = Grab(app);
    ASSERT_TRUE(shown);
    const int x = static_cast<int>((*view)[0] + (*view)[2] / 2);
    const int y = static_cast<int>((*view)[1] + (*view)[3]) - 30;
    // A point 30 px above the view's bottom is 6 px inside a box that ends 24 px above it. The box
    // shows once that point differs from one 40 px higher.
    if (app_testing::Distance(shown->At(x, y), shown->At(x, y - 40)) > 20) break;
  }
  // The clock starts a little after the click, so the limit of three seconds leaves about one of
  // the notice's four as a margin.
  ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "grabbed while the notice shows";
  // Long after four seconds the view is back to the model alone.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  // With this image as the background, the notice is found by difference alone, and the test need
  // not know its colours or size.
  const std::optional<app_testing::GrabImage> gone = Grab(app);
  ASSERT_TRUE(gone);
  // The box is where the two grabs differ: centred on the view, 24 px above its bottom.
  int left = shown->width, right = -1, bottom = -1;
  const int viewBottom = static_cast<int>((*view)[1] + (*view)[3]);
  for (int y = static_cast<int>((*view)[1]); y < viewBottom; ++y) {
    for (int x = static_cast<int>((*view)[0]); x < static_cast<int>((*view)[0] + (*view)[2]); ++x) {
      if (app_testing::Distance(shown->At(x, y), gone->At(x, y)) > 20) {
        // The starting values are an empty range: the first differing pixel replaces all three,
        // and `right` stays -1 if there is none, which the assertion after the loops catches.
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GE(right, 0) << "the notice was drawn";
  // `right` is the last pixel inside the box, hence the + 1: pixels 100 to 299 have their centre
  // at 200.
  EXPECT_NEAR((left + right + 1) / 2.0, (*view)[0] + (*view)[2] / 2, 2.0);
  // In the same way, with the view's bottom at 800 the box's last row is 775 and its edge 776.
  EXPECT_NEAR(bottom + 1, viewBottom - 24, 2.0);
  Quit(app);
}

/// A tool whose status names its version; the second version keeps the types of the events
/// it receives, moves left out, under "events".
std::string LiveTool(int version) {
  // The version goes into the script twice, as this word in the status and as a number in the test
  // `=== 2`. Version 1 therefore stores nothing, and whatever is found under "events" was written
  // by version 2.
  const std::string name = version == 1 ? "one" : "two";
  return "export function activate(context) {\n"
         "  const seen = [];\n"
         "  const keep = (type) => { seen.push(type); if (" + std::to_string(version) +
         " === 2) context.settings.set('events', seen.join(',')); };\n"
         "  const tool = context.registerTool({ id: 'live', title: 'Live Tool',\n"
         "    activate: () => keep('activate'), onMouseDown: () => keep('down'), onMouseUp: () => keep('up'),\n"
         "    draw() { tool.status = 'Version " + name + ".'; },\n"
         "  });\n"
         "}\n";
}

TEST_F(PluginToolMoreWindowTest, AToolsPluginEditedWhileItIsActiveReloadsAsTheActiveToolWithoutOldEvents) {
  app_testing::WritePluginFolder(Plugins(), "reloader", app_testing::PluginManifest("reloader"), LiveTool(1));
  app_testing::WindowHarness& app = Start();
  ASSERT_TRUE(Ready(app));
  ASSERT_TRUE(ChooseTool(app, "reloader", "Live Tool")) << ErrorOutput();
  ASSERT_EQ(WaitForStatus(app, "Version one."), "Version one.");
  ASSERT_EQ(app.Ask("pluginrequest", "reload 1"), "ok");
  const auto [cx, cy] = app_testing::kDefaultViewCentre;
  ASSERT_TRUE(app.MoveTo(cx - 50, cy + 50));
  // This click gives version one a press and a release. They are the old events that must not turn
  // up in version two's list.
  ASSERT_TRUE(app.Burst("click 1"));
  ASSERT_TRUE(app.Sync());

  const fs::path entry = Plugins() / "reloader" / "index.js";
  const auto stamp = fs::last_write_time(entry);
  app_testing::WritePluginFolder(Plugins(), "reloader", app_testing::PluginManifest("reloader"), LiveTool(2));
  // Two writes close together could carry the same file time, so the new entry's time is set two
  // seconds past the old one and the edit shows as a change.
  fs::last_write_time(entry, stamp + std::chrono::seconds(2));
  // Nobody chooses the tool again after the edit, so this status can only come from the new
  // version having been made active by the reload.
  ASSERT_EQ(WaitForStatus(app, "Version two."), "Version two.") << ErrorOutput();
  EXPECT_NE(app.Ask("tool").value_or(""), "3") << "a plugin tool stays active, not Select";
  // Allows five frames for a stray old event to be delivered and stored. "activate" may be in the
  // list by now, but no press or release.
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(app.Sync());
  const std::string before = Setting("reloader", "events").value_or("");
  EXPECT_EQ(before.find("down"), std::string::npos) << before;
  EXPECT_EQ(before.find("up"), std::string::npos) << before;

  ASSERT_TRUE(app.MoveTo(cx + 50, cy + 50));
  ASSERT_TRUE(app.Burst("click 1"));
  std::string events;
  // Every event stores the whole list again, so it grows as "activate", "activate,down",
  // "activate,down,up". Waiting for "up" means the click is complete.
  for (int frame = 0; frame < 60 && events.find("up") == std::string::npos; ++frame) {
    ASSERT_TRUE(app.Sync());
    events = Setting("reloader", "events").value_or("");
  }
  EXPECT_TRUE(events.ends_with("down,up")) << events;
  // The first and last "down" are at the same place only when there is one, so a click replayed
  // from before the reload would fail here.
  EXPECT_EQ(events.find("down"), events.rfind("down")) << "only the new click: " << events;
  Quit(app);
}

}  // namespace
