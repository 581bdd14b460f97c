// The Export Image and Export Animation dialogs drawn alone: the sizes they open with, the
// typed sizes kept in proportion and range, and what Export sends; and the File menu opening
// them.
#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/ExportDialogs.h"
#include "support/GuiHarness.h"

namespace {

using gui_test::kKeyEnter;
using gui_test::Only;

// Draws the image dialog alone and drives it with simulated input. The constructor hands the
// driver a callback, so that the frames it runs draw `dialog` and collect the requests it makes. A
// test first calls Open, then types or chooses through the helpers, and at the end reads the
// dialog's getters or the actions that Export returns. The callback keeps `this`, so a fixture
// must stay where it was built.
struct ExportImageFixture : ::testing::Test, gui_test::WindowDriver {
  gui::ImExportImageDialog dialog;

  ExportImageFixture() {
    Draw([this](std::vector<gui::AppRequest>& requests) { dialog.Draw(requests); });
  }
  // `largest` bounds each side of the picture in pixels. The frames after opening let the dialog
  // be drawn before a test looks for its fields.
  void Open(int width, int height, int largest = 8192) {
    dialog.Open(width, height, largest);
    (void)Frames(2);
    // A failed ASSERT leaves this helper only; the calling test still runs on.
    ASSERT_TRUE(dialog.IsOpen());
  }
  /// Types into the field and ends its editing with Enter.
  void Enter(const char* field, std::string_view text) {
    (void)ClickItem(field);
    Retype(text);
    (void)PressKey(kKeyEnter);
  }
  // The combo is looked up inside the dialog's window, but the item by its label alone, because
  // ImGui draws an open combo's list in a popup window of its own.
  void Choose(const char* combo, const char* item) {
    (void)ClickWidget(gui::ImExportImageDialog::kTitle, combo);
    (void)ClickItem(item);
  }
  std::vector<application::ExportImageAction> Export() {
    return Only<application::ExportImageAction>(ClickLast("Export"));
  }
};

TEST_F(ExportImageFixture, TheViewportSizeOpensTheDialogAndTypedSizesKeepItsProportion) {
  Open(1500, 900);
  // The drawn text comes without blanks, so the expected preset name and size are written
  // together.
  EXPECT_NE(gui_test::DrawnText(gui::ImExportImageDialog::kTitle).find("Viewport1500x900"), std::string::npos);
  EXPECT_EQ(dialog.Width(), 1500);
  EXPECT_EQ(dialog.Height(), 900);
  EXPECT_NEAR(dialog.AspectRatio(), 1.6667, 1e-4);
  // The ratio stays 1500 / 900, so a width of 3000 gives a height of 3000 * 900 / 1500 = 1800. A
  // typed size also moves the preset to the custom one.
  Enter("Width", "3000");
  EXPECT_EQ(dialog.Width(), 3000);
  EXPECT_EQ(dialog.Height(), 1800);
  EXPECT_EQ(dialog.SizePreset(), gui::ImExportImageDialog::kCustomPreset);
}

TEST_F(ExportImageFixture, TypedSizesStayWithinTheLargestSideInProportion) {
  struct Case {
    const char* field;
    const char* typed;
    int width;
    int height;
  };
  // At 16:9, a width of 9000 is cut to 8192 and the height becomes 8192 * 9 / 16 = 4608. A height
  // of 8000 would need a width of about 14222, so the width limit decides and the height comes
  // back to 4608 too. A width of 0 is raised to 1, and the height doesn't fall below 1 either.
  const Case cases[] = {{"Width", "9000", 8192, 4608}, {"Height", "8000", 8192, 4608}, {"Width", "0", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    // Each case starts again from 1920 x 1080; the Escape at the end of the loop closes the dialog
    // for the next Open.
    Open(1920, 1080);
    Enter(c.field, c.typed);
    EXPECT_EQ(dialog.Width(), c.width);
    EXPECT_EQ(dialog.Height(), c.height);
    (void)PressKey(gui_test::kKeyEscape);
    (void)Frames(1);
  }
}

TEST_F(ExportImageFixture, APresetLargerThanTheLimitIsCutToIt) {
  Open(1500, 900, 2048);
  // Unlike typed sizes, a preset has each side cut on its own: 3840 and 2160 both become 2048,
  // which leaves a square with the ratio 1.
  Choose("Size", "4K 3840 x 2160");
  EXPECT_EQ(dialog.Width(), 2048);
  EXPECT_EQ(dialog.Height(), 2048);
  EXPECT_DOUBLE_EQ(dialog.AspectRatio(), 1.0);
  // The viewport larger than the limit is cut likewise.
  Open(3000, 900, 2048);
  EXPECT_EQ(dialog.Width(), 2048);
  // 900 is already below 2048, so only the width changes.
  EXPECT_EQ(dialog.Height(), 900);
}

TEST_F(ExportImageFixture, JpegDisablesTransparencyButKeepsTheChoiceForPng) {
  Open(640, 480);
  // The dialog starts with a format that has no quality setting, so the slider isn't drawn at all
  // rather than drawn disabled.
  EXPECT_TRUE(gui_test::ItemsLabelled("Quality").empty());
  (void)ClickItem("Transparent background");
  Choose("Format", "JPEG");
  ASSERT_EQ(gui_test::ItemsLabelled("Quality").size(), 1u) << "the quality slider shows for JPEG";
  const auto box = gui_test::ItemsLabelled("Transparent background");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_TRUE(box[0].disabled);
  (void)ClickItem("Transparent background");  // disabled: changes nothing
  auto sent = Export();
  ASSERT_EQ(sent.size(), 1u);
  // Format 1 is JPEG here and 0, checked further down, is PNG.
  EXPECT_EQ(sent[0].format, 1u);
  EXPECT_EQ(sent[0].jpegQuality, 90u);
  EXPECT_TRUE(sent[0].transparentBackground) << "the stored choice is sent";

  Open(640, 480);
  EXPECT_FALSE(gui_test::ItemsLabelled("Quality").empty()) << "the format is kept from the last use";
  Choose("Format", "PNG");
  EXPECT_FALSE(gui_test::ItemsLabelled("Transparent background")[0].disabled);
  sent = Export();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].format, 0u);
  EXPECT_TRUE(sent[0].transparentBackground);
  EXPECT_EQ(sent[0].width, 640u);
  EXPECT_EQ(sent[0].height, 480u);
}

TEST_F(ExportImageFixture, EnterInAFieldEndsTheEditAndTheNextEnterExports) {
  Open(1500, 900);
  (void)ClickItem("Width");
  Retype("3000");
  // The field being edited takes this Enter, so the dialog must not read the same key press as its
  // own confirmation.
  EXPECT_TRUE(Only<application::ExportImageAction>(PressKey(kKeyEnter)).empty()) << "the first Enter ends the edit";
  const auto sent = Only<application::ExportImageAction>(PressKey(kKeyEnter));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].width, 3000u);
  EXPECT_EQ(sent[0].height, 1800u);
  EXPECT_FALSE(dialog.IsOpen());
  // Escape cancels without a request.
  Open(1500, 900);
  EXPECT_TRUE(Only<application::ExportImageAction>(PressKey(gui_test::kKeyEscape)).empty());
  (void)Frames(1);
  EXPECT_FALSE(dialog.IsOpen());
}

// Draws the animation dialog in the same way. It has no Open helper, because one test reads the
// sizes straight after opening, before a frame is drawn.
struct ExportAnimationFixture : ::testing::Test, gui_test::WindowDriver {
  gui::ImExportAnimationDialog dialog;

  ExportAnimationFixture() {
    Draw([this](std::vector<gui::AppRequest>& requests) { dialog.Draw(requests); });
  }
};

TEST_F(ExportAnimationFixture, TheViewportGivesTheProportionAndAWidthOfAtMost800) {
  struct Case {
    int viewportWidth;
    int viewportHeight;
    double ratio;
    int width;
    int height;
  };
  // 1500 x 900 is cut to a width of 800, and 800 * 900 / 1500 = 480. A width of 400 is below the
  // cap and stays. An empty viewport falls back to 16:9 and the size 16 x 9. For 100 x 4000 the
  // height is limited to 1920, so the width is 1920 * 0.025 = 48.
  const Case cases[] = {{1500, 900, 1500.0 / 900.0, 800, 480},
                        {400, 1000, 0.4, 400, 1000},
                        {0, 0, 16.0 / 9.0, 16, 9},
                        {100, 4000, 0.025, 48, 1920}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.viewportWidth) + " x " + std::to_string(c.viewportHeight));
    dialog.Open(c.viewportWidth, c.viewportHeight);
    EXPECT_DOUBLE_EQ(dialog.AspectRatio(), c.ratio);
    EXPECT_EQ(dialog.Width(), c.width);
    EXPECT_EQ(dialog.Height(), c.height);
    EXPECT_EQ(dialog.FramesPerSecond(), 15);
  }
}

TEST_F(ExportAnimationFixture, ATypedWidthIsKeptWithinRangeAndTheHeightFollows) {
  dialog.Open(1500, 900);
  (void)Frames(2);
  (void)ClickItem("Width");
  // 5000 is cut to 1920, and the height follows as 1920 * 900 / 1500 = 1152.
  Retype("5000");
  (void)PressKey(kKeyEnter);
  EXPECT_EQ(dialog.Width(), 1920);
  EXPECT_EQ(dialog.Height(), 1152);
  (void)ClickWidget(gui::ImExportAnimationDialog::kTitle, "Frames per second");
  (void)ClickItem("25");
  // No field is being edited after the choice in the combo, so a single Enter exports.
  const auto sent = Only<application::ExportAnimationAction>(PressKey(kKeyEnter));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].width, 1920u);
  EXPECT_EQ(sent[0].height, 1152u);
  EXPECT_EQ(sent[0].framesPerSecond, 25u);
  EXPECT_FALSE(dialog.IsOpen());
}

TEST(ExportMenu, TheFileMenuOpensBothDialogsWithTheFrameSize) {
  gui_test::GuiHarness harness;
  application::PresentationState state;
  state.hasDocument = true;
  state.canExport = true;
  state.sceneNames = {"One", "Two"};
  (void)harness.Frame(state);
  struct Case {
    const char* item;
    const char* field;  ///< shown only by the dialog
  };
  for (const Case& c : {Case{"Save to Image...", "Keep aspect ratio"}, Case{"Export Animation...", "Width"}}) {
    SCOPED_TRACE(c.item);
    // The label must be missing before the click, or finding it later would prove nothing. The
    // second pass relies on this, since the image dialog of the first pass has a "Width" field too
    // and must be closed by then.
    EXPECT_TRUE(gui_test::ItemsLabelled(c.field).empty());
    (void)harness.Click("File", state);
    (void)harness.Click(c.item, state);
    (void)harness.Frame(state);
    EXPECT_FALSE(gui_test::ItemsLabelled(c.field).empty()) << "opened by the menu";
    (void)harness.Key(gui_test::kKeyEscape, state);
    (void)harness.Frame(state);
    EXPECT_TRUE(gui_test::ItemsLabelled(c.field).empty()) << "closed by Escape";
  }
}

}  // namespace
