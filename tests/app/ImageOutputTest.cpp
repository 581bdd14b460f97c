// Image output paths, sizes and the frame adapted to an image size.
#include "app/ImageOutput.h"

#include <gtest/gtest.h>

namespace {

using application::ImageExportOptions;

// An extension already in the path decides the format and overrules the one given: "Shot.JPEG"
// asked for as Png stays "Shot.JPEG" and comes back as Jpeg. The given format counts only when the
// path has no extension, as "shot" with Jpeg becomes "shot.jpg".
TEST(ImageOutputTest, OutputPathsGetTheirExtensionAndFormat) {
  struct Case {
    const char* path;
    ImageFormat given;
    const char* resolved;  // nullptr: refused
    ImageFormat format;
  };
  const Case kCases[] = {
      {"shot", ImageFormat::Jpeg, "shot.jpg", ImageFormat::Jpeg},
      {"shot", ImageFormat::Png, "shot.png", ImageFormat::Png},
      {"Shot.JPEG", ImageFormat::Png, "Shot.JPEG", ImageFormat::Jpeg},
      {"dir/a.Png", ImageFormat::Jpeg, "dir/a.Png", ImageFormat::Png},
      {"shot.gif", ImageFormat::Png, nullptr, ImageFormat::Png},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    const auto output = ResolveImageOutputPath(c.path, c.given);
    // A refused path has no output to read, so the row ends here and its format field is not
    // compared.
    if (c.resolved == nullptr) {
      ASSERT_FALSE(output.has_value());
      EXPECT_EQ(output.error(), "Image output must use the .png, .jpg or .jpeg extension.");
      continue;
    }
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->path, c.resolved);
    EXPECT_EQ(output->format, c.format);
  }
  EXPECT_FALSE(ImageFormatFromPath("noextension").has_value());
}

TEST(ImageOutputTest, SizesAndTransparencyRules) {
  // Both limits are inclusive, 1 and 8192, and one side out of range is enough to refuse the size.
  EXPECT_TRUE(IsValidImageSize(1, 1));
  EXPECT_TRUE(IsValidImageSize(8192, 8192));
  EXPECT_FALSE(IsValidImageSize(0, 10));
  EXPECT_FALSE(IsValidImageSize(10, 8193));
  // JPEG has no alpha channel, so the same request is honoured for PNG and ignored for JPEG.
  EXPECT_TRUE(UsesTransparentBackground({.transparent_background = true, .format = ImageFormat::Png}));
  EXPECT_FALSE(UsesTransparentBackground({.transparent_background = true, .format = ImageFormat::Jpeg}));
  EXPECT_STREQ(DefaultImageExtension(ImageFormat::Jpeg), ".jpg");
  EXPECT_STREQ(DefaultImageExtension(ImageFormat::Png), ".png");
}

TEST(ImageOutputTest, SnapshotFramesKeepTheLogicalWidthAndDropTransientMarks) {
  drawing::FrameSnapshot frame;
  frame.view_width = 1920;
  frame.view_height = 1080;
  frame.camera.SetEye({1, 2, 3});
  frame.view_items.resize(2);
  frame.frame_annotation_items.resize(1);
  frame.boundary_items.resize(1);
  frame.guide_items.resize(3);
  frame.label_items = std::vector<viewport::OverlayItem>(4);

  // The scale is image width over view width, 3840 / 1920 = 2. The view keeps its logical size and
  // only the framebuffer takes the image size.
  const auto wide = MakeSnapshotFrame(frame, {.width = 3840, .height = 2160, .include_guides = true});
  EXPECT_FLOAT_EQ(wide.pixel_scale, 2.0f);
  EXPECT_EQ(wide.view_width, 1920);
  EXPECT_EQ(wide.view_height, 1080);
  EXPECT_EQ(wide.framebuffer_width, 3840u);
  EXPECT_TRUE(wide.view_items.empty());
  EXPECT_TRUE(wide.frame_annotation_items.empty());
  EXPECT_TRUE(wide.boundary_items.empty());
  EXPECT_FALSE(wide.show_view_items);
  EXPECT_FALSE(wide.show_frame_annotation_items);
  EXPECT_EQ(wide.guide_items.size(), 3u);
  EXPECT_TRUE(wide.show_guides);
  EXPECT_EQ(wide.label_items.size(), 4u);
  EXPECT_FALSE(wide.show_axes);
  EXPECT_FALSE(wide.hide_sky);
  EXPECT_EQ(wide.camera.GetEye().x, 1.0);

  // The plain ratio 10 / 1920 is about 0.005, but the scale stops at 0.01. The view size then
  // follows from the scale: 10 / 0.01 = 1000 and 5 / 0.01 = 500.
  const auto tiny = MakeSnapshotFrame(frame, {.width = 10, .height = 5, .transparent_background = true});
  EXPECT_FLOAT_EQ(tiny.pixel_scale, 0.01f);
  EXPECT_EQ(tiny.view_width, 1000);
  EXPECT_EQ(tiny.view_height, 500);
  EXPECT_TRUE(tiny.guide_items.empty());
  EXPECT_FALSE(tiny.show_guides);
  EXPECT_TRUE(tiny.hide_sky);

  // No view size is assigned here, and the expected scale is 1 rather than a ratio taken from the
  // 7 by 3 image.
  drawing::FrameSnapshot empty;
  EXPECT_FLOAT_EQ(MakeSnapshotFrame(empty, {.width = 7, .height = 3}).pixel_scale, 1.0f);
}

}  // namespace
