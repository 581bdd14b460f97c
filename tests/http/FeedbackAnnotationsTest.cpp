// Annotations on the feedback screenshot: their segments, their pixels, and the PNG that
// an independent zlib reader decodes to the same pixels.
#include "http/FeedbackAnnotations.h"

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using feedback::Annotation;
using feedback::AnnotationTool;
using feedback::Point2f;
using feedback::Segment;

// The result is opaque white with four bytes per pixel and no padding between rows. A byte that no
// annotation touches therefore still reads 255, which the tests below rely on. The width is
// widened to size_t before the multiplication.
drawing::ImageBitmap White(std::uint32_t width, std::uint32_t height) {
  return {width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
}

// Rows follow each other, so in a 40-wide image the pixel at x 18, y 10 is number 418 and starts
// at byte 1672. Nothing checks the range: x and y must lie inside the image, and the pointer ends
// with the next reallocation of the pixel vector.
const std::uint8_t* PixelAt(const drawing::ImageBitmap& image, int x, int y) {
  return &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

TEST(FeedbackAnnotationsTest, Segments) {
  // Each side of an arrow head leaves the tip at half a radian from the shaft.
  const float h = 0.5f;
  struct Case {
    const char* name;
    Annotation annotation;
    std::vector<Segment> expected;
  };
  // One side of an arrow head, from the tip back against the shaft's direction, turned by k. With
  // tip (10, 0), length 5, angle 0 and k -0.5 it ends near (5.61, 2.40).
  const auto head = [](Point2f b, float length, float angle, float k) {
    return Segment{b, {b.x - length * std::cos(angle + k), b.y - length * std::sin(angle + k)}};
  };
  // The comparison depends on segment order, so an arrow is its shaft, then the side at -h, then
  // the one at +h. The head is the smaller of half the shaft and four widths: a shaft of 10 at
  // width 4 gives 5 rather than 16, a shaft of 100 at width 2 gives 8 rather than 50. A shaft
  // without length has no direction and so gets no head, and a single point becomes a segment that
  // ends where it starts.
  const Case cases[] = {
      {"no points", {AnnotationTool::Pen, 0, 4, {}}, {}},
      {"dot", {AnnotationTool::Pen, 0, 4, {{3, 4}}}, {{{3, 4}, {3, 4}}}},
      {"pen line", {AnnotationTool::Pen, 0, 4, {{0, 0}, {1, 0}, {1, 2}}},
       {{{0, 0}, {1, 0}}, {{1, 0}, {1, 2}}}},
      {"short arrow: head half its length", {AnnotationTool::Arrow, 0, 4, {{0, 0}, {10, 0}}},
       {{{0, 0}, {10, 0}}, head({10, 0}, 5, 0, -h), head({10, 0}, 5, 0, h)}},
      {"long arrow: head four widths", {AnnotationTool::Arrow, 0, 2, {{0, 0}, {0, 100}}},
       {{{0, 0}, {0, 100}}, head({0, 100}, 8, std::atan2(100.f, 0.f), -h),
        head({0, 100}, 8, std::atan2(100.f, 0.f), h)}},
      {"zero arrow", {AnnotationTool::Arrow, 0, 2, {{5, 5}, {5, 5}}}, {{{5, 5}, {5, 5}}}},
      {"box", {AnnotationTool::Box, 0, 2, {{1, 1}, {4, 3}}},
       {{{1, 1}, {4, 1}}, {{4, 1}, {4, 3}}, {{4, 3}, {1, 3}}, {{1, 3}, {1, 1}}}},
      {"unknown tool", {static_cast<AnnotationTool>(7), 0, 2, {{1, 1}, {4, 3}}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feedback::BuildAnnotationSegments(c.annotation), c.expected);
  }
  // A box drawn the other way round has the same sides.
  auto forward = feedback::BuildAnnotationSegments({AnnotationTool::Box, 0, 2, {{1, 1}, {4, 3}}});
  // Starting from the opposite corner changes the order and direction of the sides, so the two
  // lists can only be compared once both are normalised.
  auto backward = feedback::BuildAnnotationSegments({AnnotationTool::Box, 0, 2, {{4, 3}, {1, 1}}});
  // Works on its own copy. Each segment is first turned so that its smaller end, by x and then y,
  // comes first: (4, 3) to (1, 3) becomes (1, 3) to (4, 3).
  const auto normal = [](std::vector<Segment> segments) {
    for (Segment& s : segments) {
      if (std::tie(s.b.x, s.b.y) < std::tie(s.a.x, s.a.y)) std::swap(s.a, s.b);
    }
    // Sorting has to follow the turning, because the sort key reads end a before end b.
    std::sort(segments.begin(), segments.end(), [](const Segment& p, const Segment& q) {
      return std::tie(p.a.x, p.a.y, p.b.x, p.b.y) < std::tie(q.a.x, q.a.y, q.b.x, q.b.y);
    });
    return segments;
  };
  EXPECT_EQ(normal(forward), normal(backward));
}

TEST(FeedbackAnnotationsTest, RedLineOnWhite) {
  drawing::ImageBitmap image = White(40, 20);
  // The ends sit on pixel centres: pixel (18, 10) has its centre at (18.5, 10.5), exactly on the
  // line, and rows 12 and 13 are 2 and 3 away from it.
  const Annotation line{AnnotationTool::Pen, feedback::kAnnotationColors[0].color, 4,
                        {{5.5f, 10.5f}, {30.5f, 10.5f}}};
  feedback::DrawAnnotationsIntoImage(image, std::span(&line, 1));
  const std::uint8_t* centre = PixelAt(image, 18, 10);
  EXPECT_EQ((std::vector<int>{centre[0], centre[1], centre[2], centre[3]}),
            (std::vector<int>{255, 77, 77, 255}));
  // Full colour out to width / 2 - 0.5, then a linear fade: the pixel 2 away is half covered.
  const std::uint8_t* edge = PixelAt(image, 18, 12);
  // Green is the channel to look at, since red is 255 in both the line and the paper. Half of 255
  // plus half of 77 is 166.
  EXPECT_EQ(edge[1], static_cast<int>(std::lround(255 * 0.5 + 77 * 0.5)));
  EXPECT_EQ(PixelAt(image, 18, 13)[1], 255);  // beyond width / 2 + 0.5
  EXPECT_EQ(PixelAt(image, 2, 10)[1], 255);   // before the start, past the round cap
}

TEST(FeedbackAnnotationsTest, StrokesOffTheImageWriteNothingOutside) {
  drawing::ImageBitmap image = White(8, 8);
  // Guard bytes after the image catch a write past its end.
  image.pixels.resize(image.pixels.size() + 64, 7);
  drawing::ImageBitmap inner = White(8, 8);
  // Only the first stroke can colour an 8 × 8 image: the box's sides run at -5 and 100, the dot is
  // far away, and a NaN coordinate has no place on the image.
  const Annotation annotations[] = {
      {AnnotationTool::Pen, feedback::kAnnotationColors[3].color, 6, {{-20, -20}, {40, 40}}},
      {AnnotationTool::Box, feedback::kAnnotationColors[1].color, 3, {{-5, -5}, {100, 100}}},
      {AnnotationTool::Pen, feedback::kAnnotationColors[2].color, 3, {{1000, 1000}}},
      {AnnotationTool::Pen, feedback::kAnnotationColors[2].color, 3, {{NAN, 2}, {3, NAN}}},
  };
  feedback::DrawAnnotationsIntoImage(inner, annotations);
  EXPECT_EQ(PixelAt(inner, 4, 4)[0], 77);  // the diagonal crosses the image
  feedback::DrawAnnotationsIntoImage(image, annotations);  // not well formed: untouched
  // With the guard bytes the vector holds 320 bytes where 8 × 8 × 4 needs 256, and that mismatch
  // alone makes the call leave the image as it was.
  for (std::size_t i = 0; i < 8 * 8 * 4; ++i) ASSERT_EQ(image.pixels[i], 255) << i;
  for (std::size_t i = 8 * 8 * 4; i < image.pixels.size(); ++i) ASSERT_EQ(image.pixels[i], 7);
}

TEST(FeedbackAnnotationsTest, PngDecodesToTheSamePixels) {
  drawing::ImageBitmap image = White(37, 23);
  // Every channel varies, alpha included, so a swapped or dropped channel or a shifted row would
  // show. Byte 40, for example, is 1240 ^ 1 = 1241, stored as 217.
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 5));
  }
  const Annotation arrow{AnnotationTool::Arrow, feedback::kAnnotationColors[1].color, 3,
                         {{2, 2}, {30, 20}}};
  feedback::DrawAnnotationsIntoImage(image, std::span(&arrow, 1));
  const auto png = feedback::EncodeScreenshotPng(image);
  ASSERT_TRUE(png.has_value()) << png.error();

  const testing_support::ScratchFolder scratch("plenora-png");
  const fs::path& folder = scratch.path();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Python opens it.
  std::ofstream(folder / "shot.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  const std::string command = fmt::format("python3 '{}/tests/http/support/png_pixels.py' '{}' '{}'",
                                          source ? source : ".", (folder / "shot.png").string(),
                                          (folder / "pixels.bin").string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(folder / "pixels.bin", std::ios::binary);
  const std::vector<std::uint8_t> decoded((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
  // The script writes two 32-bit sizes and then the pixels: 8 + 37 × 23 × 4 = 3412 bytes. The
  // assertion must come first, as the copy and the comparison below read without checking the
  // length.
  ASSERT_EQ(decoded.size(), 8 + image.pixels.size());
  std::uint32_t size[2];
  std::memcpy(size, decoded.data(), 8);
  EXPECT_EQ(size[0], 37u);
  EXPECT_EQ(size[1], 23u);
  EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), decoded.begin() + 8));
}

TEST(FeedbackAnnotationsTest, EncodingRefusesImagesWithoutPixels) {
  // The default image is empty, the second has 15 bytes where 2 × 2 pixels need 16, and the third
  // has bytes but no width.
  for (const drawing::ImageBitmap& image :
       {drawing::ImageBitmap{}, drawing::ImageBitmap{2, 2, std::vector<std::uint8_t>(15, 0)},
        drawing::ImageBitmap{0, 2, std::vector<std::uint8_t>(8, 0)}}) {
    const auto png = feedback::EncodeScreenshotPng(image);
    ASSERT_FALSE(png.has_value());
    EXPECT_EQ(png.error(), "the screenshot has no pixels");
  }
}

}  // namespace
