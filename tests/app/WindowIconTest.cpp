// The window icon: seven square RGBA images with a visible, partly transparent drawing.
#include "app/WindowIcon.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowIconTest, SevenSquareImagesWithTransparentCorners) {
  const auto images = WindowIconImages();
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  ASSERT_EQ(images.size(), std::size(sizes));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const WindowIconImage& image = images[i];
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(image.width, sizes[i]);
    EXPECT_EQ(image.height, sizes[i]);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(sizes[i]) * sizes[i] * 4);
    // A corner is transparent and the centre opaque.
    EXPECT_EQ(image.pixels[3], 0);
    const std::size_t centre = (static_cast<std::size_t>(sizes[i] / 2) * sizes[i] + sizes[i] / 2) * 4;
    EXPECT_EQ(image.pixels[centre + 3], 255);
  }
}

}  // namespace
