// Cursors: the kinds the tools ask for, and the checks on the images plugins and tools give.
#include <gtest/gtest.h>

#include "gui/support/GuiHarness.h"

namespace {

using gui_test::GuiHarness;
using platform::CursorShape;

// Makes an image of four bytes per pixel whose buffer is off by extraBytes. For 16 x 16 the right
// size is 1024, so -1 gives 1023 bytes and -1024 gives none. The product is cast to a signed type
// before the addition so that a negative difference works.
drawing::ImageBitmap Image(std::uint32_t width, std::uint32_t height, std::ptrdiff_t extraBytes = 0) {
  drawing::ImageBitmap image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(width * height * 4) + extraBytes), 200);
  return image;
}

gui::CursorDescription Cursor(std::uint32_t id, drawing::ImageBitmap image, int hotX, int hotY) {
  gui::CursorDescription description;
  description.id = id;
  description.cursor = std::move(image);
  description.hotX = hotX;
  description.hotY = hotY;
  return description;
}

// Being registered and having a window cursor are separate things: each id here counts as
// registered, but only the first row's image passes the checks. In a 16-pixel image a hot spot at
// 15 is already refused, and the single pixel of the 1 x 1 image lies on the last column and row
// too.
TEST(GuiCursor, TheImagesChecksDecideWhichIdsGetAWindowCursor) {
  struct Row {
    const char* name;
    gui::CursorDescription cursor;
    bool made;
  };
  const Row kRows[] = {{"32 x 32, hot spot inside", Cursor(1, Image(32, 32), 4, 4), true},
                       {"1 x 1", Cursor(2, Image(1, 1), 0, 0), false},
                       {"hot spot on the last column", Cursor(3, Image(16, 16), 15, 2), false},
                       {"hot spot on the last row", Cursor(4, Image(16, 16), 2, 15), false},
                       {"negative hot spot", Cursor(5, Image(16, 16), -1, 2), false},
                       {"pixels one byte short", Cursor(6, Image(16, 16, -1), 2, 2), false},
                       {"pixels one byte long", Cursor(7, Image(16, 16, 1), 2, 2), false},
                       {"no pixels at all", Cursor(8, Image(16, 16, -1024), 2, 2), false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // A new harness for each row lets the count of created cursors start at zero.
    GuiHarness harness;
    harness.gui.RegisterCursors(std::span(&row.cursor, 1));
    EXPECT_TRUE(harness.gui.IsCursorRegistered(row.cursor.id));
    EXPECT_EQ(harness.gui.CursorFor(row.cursor.id).has_value(), row.made);
    EXPECT_EQ(harness.host.created.size(), row.made ? 1u : 0u);
  }
}

// Seventeen different ids are followed by a second description of id 3. Just 16 window cursors
// come out: the seventeenth id is past the limit, though still registered, and the repeated id
// adds none.
TEST(GuiCursor, TheFirstDescriptionOfAnIdWinsAndTheSeventeenthGetsNone) {
  GuiHarness harness;
  std::vector<gui::CursorDescription> cursors;
  for (std::uint32_t id = 1; id <= 17; ++id) cursors.push_back(Cursor(id, Image(8, 8), 1, 1));
  cursors.push_back(Cursor(3, Image(20, 20), 1, 1));
  harness.gui.RegisterCursors(cursors);
  EXPECT_EQ(harness.host.created.size(), 16u);
  EXPECT_TRUE(harness.gui.CursorFor(16).has_value());
  EXPECT_TRUE(harness.gui.IsCursorRegistered(17));
  EXPECT_FALSE(harness.gui.CursorFor(17).has_value());
  // Asking for the seventeenth shows the arrow.
  harness.gui.UpdateMouseCursor({1, 17});
  ASSERT_FALSE(harness.host.shapes.empty());
  EXPECT_EQ(harness.host.shapes.back(), CursorShape::Arrow);
}

TEST(GuiCursor, KindsMapToShapes) {
  GuiHarness harness;
  const gui::CursorDescription custom = Cursor(9, Image(8, 8), 2, 2);
  harness.gui.RegisterCursors(std::span(&custom, 1));
  harness.Frame();
  // Kind 1 asks for a registered cursor by its id, here 9. The host is handed the id of the window
  // cursor made for it, not the 9 of the description.
  harness.gui.UpdateMouseCursor({1, 9});
  ASSERT_EQ(harness.host.customSet.size(), 1u);
  EXPECT_EQ(harness.host.customSet[0], harness.gui.CursorFor(9)->id);
  // Kinds 0, 2 and 3 have fixed shapes. An id nobody registered (12345) and an unknown kind (99)
  // both fall back to the arrow, so a bad request still sets a shape.
  const std::pair<gui::CursorRequest, CursorShape> kRows[] = {{{0, 0}, CursorShape::Arrow},
                                                              {{1, 12345}, CursorShape::Arrow},
                                                              {{2, 0}, CursorShape::Crosshair},
                                                              {{3, 0}, CursorShape::NotAllowed},
                                                              {{99, 0}, CursorShape::Arrow}};
  for (const auto& [request, shape] : kRows) {
    harness.gui.UpdateMouseCursor(request);
    ASSERT_FALSE(harness.host.shapes.empty());
    EXPECT_EQ(harness.host.shapes.back(), shape) << request.kind;
  }
}

// Here the descriptions arrive through the presentation state, with no direct call to
// RegisterCursors. Since the state repeats them every frame, an id seen before has to be skipped
// or each frame would create another window cursor.
TEST(GuiCursor, AFrameRegistersThePointersItsStateDescribes) {
  GuiHarness harness;
  application::PresentationState state;
  state.cursors.push_back(Cursor(4, Image(32, 32), 4, 20));
  // While a model loads the frame draws only the loading card and registers nothing.
  state.loading = true;
  harness.Frame(state);
  EXPECT_FALSE(harness.gui.IsCursorRegistered(4));
  state.loading = false;
  harness.Frame(state);
  ASSERT_TRUE(harness.gui.CursorFor(4).has_value());
  ASSERT_EQ(harness.host.created.size(), 1u);
  // The same description in later frames makes no second window cursor.
  harness.Frame(state);
  EXPECT_EQ(harness.host.created.size(), 1u);
  harness.gui.UpdateMouseCursor({1, 4});
  ASSERT_EQ(harness.host.customSet.size(), 1u);
  EXPECT_EQ(harness.host.customSet[0], harness.gui.CursorFor(4)->id);
}

TEST(GuiCursor, ShutdownReleasesTheWindowCursors) {
  GuiHarness harness;
  const gui::CursorDescription custom = Cursor(9, Image(8, 8), 2, 2);
  harness.gui.RegisterCursors(std::span(&custom, 1));
  harness.gui.Shutdown();
  // The whole lists are compared, not just their sizes, so the cursors released must be the very
  // ones created. The registration is forgotten as well.
  EXPECT_EQ(harness.host.destroyed, harness.host.created);
  EXPECT_FALSE(harness.gui.IsCursorRegistered(9));
}

}  // namespace
