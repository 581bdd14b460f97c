// Drawing on the feedback screenshot: annotation geometry, burning annotations into the
// image with anti-aliasing, and the PNG that is sent.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/ImageBitmap.h"

namespace feedback {

enum class AnnotationTool : std::uint32_t { Pen = 0, Arrow = 1, Box = 2 };

struct Point2f {
  float x = 0;
  float y = 0;

  friend bool operator==(const Point2f&, const Point2f&) = default;
};

/// R in the lowest byte, then G, B, and A in the highest.
[[nodiscard]] constexpr std::uint32_t PackColor(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                std::uint8_t a) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) |
         (std::uint32_t{a} << 24);
}

struct AnnotationColor {
  std::string_view name;
  std::uint32_t color;
};

inline constexpr std::array<AnnotationColor, 4> kAnnotationColors = {{
    {"Red", PackColor(255, 77, 77, 255)},
    {"Yellow", PackColor(255, 194, 51, 255)},
    {"Green", PackColor(64, 201, 104, 255)},
    {"Blue", PackColor(77, 163, 255, 255)},
}};

struct Annotation {
  AnnotationTool tool = AnnotationTool::Pen;
  std::uint32_t color = kAnnotationColors[0].color;
  float width = 4;              ///< in screenshot pixels
  std::vector<Point2f> points;  ///< screenshot pixels, y down; arrows and boxes keep two
};

struct Segment {
  Point2f a;
  Point2f b;

  friend bool operator==(const Segment&, const Segment&) = default;
};

/// The straight pieces of an annotation: a pen's polyline (a dot for one point), an arrow's
/// shaft and two head strokes, a box's four sides.
[[nodiscard]] std::vector<Segment> BuildAnnotationSegments(const Annotation& annotation);

/// Blends the annotations into the image in order, each with anti-aliased coverage merged
/// over its segments; nothing outside the image is written. Does nothing to an image that is
/// not well formed.
void DrawAnnotationsIntoImage(drawing::ImageBitmap& image,
                              std::span<const Annotation> annotations);

/// The image as a PNG in memory (RGBA, 8 bits a channel).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> EncodeScreenshotPng(
    const drawing::ImageBitmap& image);

}  // namespace feedback
