// Annotation segments, their coverage blended into the screenshot, and its PNG encoding.
#include "http/FeedbackAnnotations.h"

#include <algorithm>
#include <cmath>

// Private to this file, so another user of the library cannot clash with it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace feedback {
namespace {

// Turns annotations into line segments, measures how much of each pixel they cover, and blends
// their colour into the RGBA pixels; a separate step encodes a bitmap as PNG in memory. Each
// annotation has its own coverage pass, in which overlapping segments keep the larger value, so a
// translucent stroke is not darker where it crosses itself. Later annotations are blended over
// earlier ones. Coordinates are in image pixels, with pixel centres at one half.
constexpr float kHeadAngle = 0.5f;  // radians either side of the shaft

Point2f Minus(Point2f p, Point2f q) { return {p.x - q.x, p.y - q.y}; }

/// A pixel bound of a segment's box, clamped to 0 … limit.
std::int64_t ClampBound(double value, std::uint32_t limit) {
  if (!(value > 0)) return 0;  // also NaN
  // Comparing before the cast matters: converting a huge or infinite double to an integer is
  // undefined.
  return value >= limit ? std::int64_t{limit} : static_cast<std::int64_t>(value);
}

void AddSegmentCoverage(const Segment& segment, double radius, std::uint32_t width,
                        std::uint32_t height, std::vector<float>& coverage) {
  const double x0 = segment.a.x, y0 = segment.a.y, x1 = segment.b.x, y1 = segment.b.y;
  const std::int64_t left = ClampBound(std::floor(std::min(x0, x1) - radius), width);
  const std::int64_t right = ClampBound(std::ceil(std::max(x0, x1) + radius), width);
  const std::int64_t top = ClampBound(std::floor(std::min(y0, y1) - radius), height);
  const std::int64_t bottom = ClampBound(std::ceil(std::max(y0, y1) + radius), height);
  // The box is half-open, so a segment wholly outside the image leaves nothing to visit.
  if (left >= right || top >= bottom) return;
  const double dx = x1 - x0, dy = y1 - y0;
  const double lengthSquared = dx * dx + dy * dy;
  for (std::int64_t py = top; py < bottom; ++py) {
    for (std::int64_t px = left; px < right; ++px) {
      const double cx = px + 0.5, cy = py + 0.5;
      // Position of the pixel centre's projection along the segment, 0 at `a` and 1 at `b`. A
      // zero-length segment takes 0, which avoids dividing by zero and draws a round dot.
      double t = lengthSquared > 0 ? ((cx - x0) * dx + (cy - y0) * dy) / lengthSquared : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      const double d = std::hypot(cx - (x0 + t * dx), cy - (y0 + t * dy));
      // Coverage fades over the outermost pixel. With annotation width 4 the radius is 2.5: a
      // distance up to 1.5 gives 1, 2 gives 0.5, and 2.5 or more gives 0.
      const float value = static_cast<float>(std::clamp(radius - d, 0.0, 1.0));
      float& cell = coverage[static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px)];
      cell = std::max(cell, value);
    }
  }
}

// With `share` in 0 to 1 and `target` in 0 to 255 the result fits a byte: old 100, target 200 and
// share 0.5 give 150.
std::uint8_t Blend(std::uint8_t old, double target, double share) {
  return static_cast<std::uint8_t>(std::lround(old * (1 - share) + target * share));
}

// The encoder's write callback; `context` is the vector that `EncodeScreenshotPng` passes in.
// Appending keeps the output whole if it arrives in several pieces.
void AppendPng(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<Segment> BuildAnnotationSegments(const Annotation& annotation) {
  const std::vector<Point2f>& points = annotation.points;
  if (points.empty()) return {};
  const Point2f a = points.front();
  const Point2f b = points.back();
  switch (annotation.tool) {
    case AnnotationTool::Pen: {
      if (points.size() == 1) return {{a, a}};
      std::vector<Segment> segments;
      segments.reserve(points.size() - 1);
      for (std::size_t i = 1; i < points.size(); ++i) segments.push_back({points[i - 1], points[i]});
      return segments;
    }
    case AnnotationTool::Arrow: {
      std::vector<Segment> segments{{a, b}};
      const Point2f d = Minus(b, a);
      const float length = std::hypot(d.x, d.y);
      // Without a length the arrow has no direction, so only the shaft is returned, drawn as a
      // dot.
      if (!(length > 0)) return segments;
      const float angle = std::atan2(d.y, d.x);
      // At width 3 a 100-pixel arrow gets head strokes of 12, while a 10-pixel one gets 5, half
      // its length.
      const float head = std::min(length * 0.5f, annotation.width * 4);
      for (const float k : {-kHeadAngle, kHeadAngle}) {
        segments.push_back(
            {b, {b.x - head * std::cos(angle + k), b.y - head * std::sin(angle + k)}});
      }
      return segments;
    }
    case AnnotationTool::Box: {
      const Point2f c0{a.x, a.y}, c1{b.x, a.y}, c2{b.x, b.y}, c3{a.x, b.y};
      return {{c0, c1}, {c1, c2}, {c2, c3}, {c3, c0}};
    }
  }
  return {};
}

void DrawAnnotationsIntoImage(drawing::ImageBitmap& image,
                              std::span<const Annotation> annotations) {
  if (!image.IsWellFormed()) return;
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  std::vector<float> coverage;
  for (const Annotation& annotation : annotations) {
    const std::vector<Segment> segments = BuildAnnotationSegments(annotation);
    if (segments.empty()) continue;
    // Clears the previous annotation's coverage while reusing the buffer's memory.
    coverage.assign(static_cast<std::size_t>(width) * height, 0.0f);
    const double radius = annotation.width * 0.5 + 0.5;
    for (const Segment& segment : segments) {
      AddSegmentCoverage(segment, radius, width, height, coverage);
    }
    // The colour is packed with red in the lowest byte and alpha in the highest: 0x80FF0000 is
    // blue at 128/255, about half opacity.
    const double r = annotation.color & 0xFF;
    const double g = (annotation.color >> 8) & 0xFF;
    const double b = (annotation.color >> 16) & 0xFF;
    const double alpha = ((annotation.color >> 24) & 0xFF) / 255.0;
    for (std::size_t i = 0; i < coverage.size(); ++i) {
      const double share = coverage[i] * alpha;
      if (!(share > 0)) continue;
      std::uint8_t* pixel = &image.pixels[i * 4];
      pixel[0] = Blend(pixel[0], r, share);
      pixel[1] = Blend(pixel[1], g, share);
      pixel[2] = Blend(pixel[2], b, share);
      // Alpha moves towards 255, so drawing on a transparent pixel makes the mark visible.
      pixel[3] = Blend(pixel[3], 255, share);
    }
  }
}

std::expected<std::vector<std::uint8_t>, std::string> EncodeScreenshotPng(
    const drawing::ImageBitmap& image) {
  constexpr std::uint32_t kMaxSide = 1u << 20;  // keeps width · 4 within an int stride
  if (!image.IsWellFormed() || image.width > kMaxSide || image.height > kMaxSide) {
    return std::unexpected("the screenshot has no pixels");
  }
  std::vector<std::uint8_t> png;
  const int width = static_cast<int>(image.width);
  const int height = static_cast<int>(image.height);
  // Four channels per pixel and rows without padding, hence the stride of `width * 4`. The encoder
  // returns 0 on failure.
  if (stbi_write_png_to_func(&AppendPng, &png, width, height, 4, image.pixels.data(), width * 4) ==
          0 ||
      png.empty()) {
    return std::unexpected("could not encode the screenshot as PNG");
  }
  return png;
}

}  // namespace feedback
