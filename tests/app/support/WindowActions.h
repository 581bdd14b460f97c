// What the window tests do as a user does, through the harness's X input: walking a menu path
// entry by entry, painting the box at the view's centre and drawing one line across the view
// (each fails the test when the document is not modified afterwards), typing a name or a whole
// path into the file browser, importing a file placed with a click, and resizing the window
// until the 3D view has a given width.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/support/WindowHarness.h"

namespace app_testing {

/// One entry of a menu path: its visible label, and how many frames it may take to be drawn
/// once the entry before it is clicked (a plugin's submenu shows only once the plugins load).
struct MenuStep {
  MenuStep(const char* label, int frames = 200) : label(label), frames(frames) {}
  MenuStep(std::string label, int frames = 200) : label(std::move(label)), frames(frames) {}
  std::string label;
  int frames;
};

/// Clicks each entry of `path` in turn, as a user opens a menu and its submenus: the first (a
/// menu of the menu bar) at once, each later one as soon as it is drawn. The failure names the
/// entry that did not appear or could not be clicked.
///
///   ASSERT_TRUE(ClickMenuPath(app, {"View", "Standard Views", "Iso"}));
///   ASSERT_TRUE(ClickMenuPath(app, {"Extensions", {"Shapes", 600}, "Box..."}));
inline ::testing::AssertionResult ClickMenuPath(WindowHarness& app, const std::vector<MenuStep>& path) {
  const MenuStep* opened = nullptr;
  for (const MenuStep& step : path) {
    if (opened != nullptr && !app.WaitForItem(step.label, step.frames)) {
      return ::testing::AssertionFailure() << "the menu entry \"" << step.label << "\" did not appear within "
                                           << step.frames << " frames after \"" << opened->label << "\" was clicked";
    }
    if (!app.ClickItem(step.label)) {
      return ::testing::AssertionFailure() << "the menu entry \"" << step.label << "\" is not drawn to be clicked";
    }
    opened = &step;
  }
  return ::testing::AssertionSuccess();
}

/// Paint (B), then a click on the box at the view's centre.
inline void PaintTheBox(WindowHarness& app) {
  ASSERT_TRUE(app.Key("b"));
  const std::optional<std::array<int, 2>> centre = app.ViewCentre();
  ASSERT_TRUE(centre);
  ASSERT_TRUE(app.MoveTo((*centre)[0], (*centre)[1]));
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("modified"), "1");
}

/// One line drawn with the Line tool's two clicks from the view's centre, then Escape.
inline void DrawALine(WindowHarness& app) {
  const std::optional<std::array<int, 2>> centre = app.ViewCentre();
  ASSERT_TRUE(centre);
  ASSERT_TRUE(app.Key("l"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.MoveTo((*centre)[0], (*centre)[1]));
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.MoveTo((*centre)[0] + 80, (*centre)[1] + 10));
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.Sync());
  ASSERT_EQ(app.Ask("modified"), "1");
}

/// Clicks the file browser's name field, types `name` over its whole text and presses Enter.
inline void EnterName(WindowHarness& app, const std::string& name) {
  ASSERT_TRUE(app.ClickItemExact("##FileName"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("ctrl+a"));
  if (name.empty()) {
    ASSERT_TRUE(app.Key("BackSpace"));
  } else {
    ASSERT_TRUE(app.Type(name));
  }
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.Sync());
}

/// Chooses `path` in the open file browser as a user types it: Ctrl+L, the whole path into the
/// location field and Enter, which goes to its folder and names the file, then the name entered.
inline void ChooseTypedPath(WindowHarness& app, const std::filesystem::path& path) {
  ASSERT_TRUE(app.WaitForItem("Cancel")) << "the file browser opens";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("ctrl+l"));
  bool typing = false;
  for (int i = 0; i < 200 && !typing; ++i) {
    typing = app.Ask("activefield").value_or("").rfind("##Location ", 0) == 0;
    if (!typing) ASSERT_TRUE(app.Sync());
  }
  ASSERT_TRUE(typing);
  ASSERT_TRUE(app.Type(path.string()));
  ASSERT_TRUE(app.Key("Return"));
  bool named = false;
  for (int i = 0; i < 200 && !named; ++i) {
    const std::optional<app_testing::BrowserState> state = app.Browser();
    named = state && state->fileName == path.filename().string() && state->folder == path.parent_path();
    if (!named) ASSERT_TRUE(app.Sync());
  }
  ASSERT_TRUE(named);
  app_testing::EnterName(app, path.filename().string());
}

/// File > Import..., the file's path typed into the location field and its name entered, the
/// Import Options taken as they are, then, once the Paste tool holds the component, a click
/// 60 px left of and 40 px below the view's centre.
inline void ImportAndPlace(WindowHarness& app, const std::filesystem::path& file) {
  ASSERT_TRUE(ClickMenuPath(app, {"File", "Import..."}));
  ASSERT_NO_FATAL_FAILURE(ChooseTypedPath(app, file));
  bool asked = false;
  for (int i = 0; i < 200 && !asked; ++i) {
    asked = app.WindowRect("Import Options").has_value();
    if (!asked) ASSERT_TRUE(app.Sync());
  }
  ASSERT_TRUE(asked);
  ASSERT_TRUE(app.ClickLastItem("Import"));
  bool placing = false;
  for (int i = 0; i < 500 && !placing; ++i) {
    placing = app.Ask("status").value_or("").rfind("Click to place imported component", 0) == 0;
    if (!placing) ASSERT_TRUE(app.Sync());
  }
  ASSERT_TRUE(placing) << app.Ask("message").value_or("");
  const std::optional<std::array<int, 2>> centre = app.ViewCentre();
  ASSERT_TRUE(centre);
  ASSERT_TRUE(app.MoveTo((*centre)[0] - 60, (*centre)[1] + 40));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Press(1));
  ASSERT_TRUE(app.Release(1));
  ASSERT_TRUE(app.Sync());
  EXPECT_EQ(app.Ask("modified"), "1");
}

/// Resizes the window until the 3D view is `width` pixels wide (the side panels take a share
/// of the width, so a guess by proportion, then single pixels); false when it does not get there.
inline bool ResizeViewTo(WindowHarness& app, int width) {
  const std::string id = PlenoraWindow();
  if (id.empty()) return false;
  for (int attempt = 0; attempt < 24; ++attempt) {
    const std::optional<std::array<double, 4>> view = app.ViewRect();
    if (!view) return false;
    const long viewWidth = std::lround((*view)[2]);
    if (viewWidth == width) return true;
    std::istringstream in(CommandOutput("xdotool getwindowgeometry --shell " + id +
                                        " | sed -n 's/^\\(WIDTH\\|HEIGHT\\)=//p' | tr '\\n' ' '"));
    long windowWidth = 0;
    long windowHeight = 0;
    if (!(in >> windowWidth >> windowHeight) || viewWidth <= 0) return false;
    long next = std::lround(static_cast<double>(windowWidth) * width / static_cast<double>(viewWidth));
    if (std::labs(viewWidth - width) <= 3) next = windowWidth + (viewWidth < width ? 1 : -1);
    if (!app.Burst("windowsize " + id + " " + std::to_string(next) + " " + std::to_string(windowHeight))) return false;
    for (int i = 0; i < 4; ++i) {
      if (!app.Sync()) return false;
    }
  }
  return false;
}

}  // namespace app_testing
