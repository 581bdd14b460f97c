// What the window tests do as a user does, through the harness's X input: painting the box at
// the view's centre and drawing one line across the view (each fails the test when the
// document is not modified afterwards), and typing a name into the file browser.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "app/support/WindowHarness.h"

namespace app_testing {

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

}  // namespace app_testing
