/*
 * Turns SVG text into a Document that owns a nanosvg image and its rasterizer, then measures or
 * paints that image. Parse hides shapes with non-finite geometry by clearing their visible flag,
 * and Bounds and Rasterize both rely on that flag. Rasterize applies its options by editing the
 * shared shape list in place, so it first saves the fields it may touch, draws, and then puts them
 * back. A const Document is therefore written to during the call, and its pixels are only right if
 * no other call uses it meanwhile.
 */
#include "svg/Svg.h"

#include "render/gpu/Gpu.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#define NANOSVG_IMPLEMENTATION
#include <nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvgrast.h>

namespace svg {

// The one friend of Document, through which the free functions reach its private constructor and
// pointers. Image gives a non-const pointer even from a const document, which is what lets
// Rasterize edit shapes.
struct DocumentAccess {
  static Document Make(NSVGimage* image, NSVGrasterizer* rasterizer) { return Document(image, rasterizer); }
  static NSVGimage* Image(const Document& document) { return document.image_; }
  static NSVGrasterizer* Rasterizer(const Document& document) { return document.rasterizer_; }
};

namespace {

bool IsVisible(const NSVGshape& shape) { return (shape.flags & NSVG_FLAGS_VISIBLE) != 0; }

// Other paint types count as no paint, so a shape's stroke width matters only when this holds for
// its stroke.
bool HasPaint(const NSVGpaint& paint) {
  return paint.type == NSVG_PAINT_COLOR || paint.type == NSVG_PAINT_LINEAR_GRADIENT ||
         paint.type == NSVG_PAINT_RADIAL_GRADIENT;
}

/// Finite bounds, and a finite stroke width where the shape is stroked.
bool IsFinite(const NSVGshape& shape) {
  for (const float bound : shape.bounds) {
    if (!std::isfinite(bound)) return false;
  }
  return !HasPaint(shape.stroke) || std::isfinite(shape.strokeWidth);
}

// Alpha is the top byte: 0x80FFFFFF gives 128 and is translucent. A gradient does not count here,
// whatever its stops hold.
bool IsTranslucentColour(const NSVGpaint& paint) { return paint.type == NSVG_PAINT_COLOR && (paint.color >> 24) < 255; }

bool IsTranslucent(const NSVGshape& shape) {
  return shape.opacity < 1.0f || IsTranslucentColour(shape.fill) || IsTranslucentColour(shape.stroke);
}

void MakeOpaque(NSVGpaint& paint) {
  if (paint.type == NSVG_PAINT_COLOR) {
    paint.color |= 0xFF000000u;
  } else if (paint.type == NSVG_PAINT_LINEAR_GRADIENT || paint.type == NSVG_PAINT_RADIAL_GRADIENT) {
    // The gradient record stays owned by the saved paint; this one is a flat colour meanwhile.
    paint.type = NSVG_PAINT_COLOR;
    // Colour and gradient pointer share a union in nanosvg, so this write destroys the pointer in
    // the shape. Only the saved copy can bring it back.
    paint.color = 0xFF000000u;
  }
}

/// What Rasterize may change in a shape, to be put back afterwards.
struct SavedShape {
  // Points into the image's own list, so an entry is valid only while that image lives.
  NSVGshape* shape;
  NSVGpaint fill;
  NSVGpaint stroke;
  float opacity;
  float strokeWidth;
  char strokeLineJoin;
  unsigned char flags;
};

}  // namespace

Document::Document(Document&& other) noexcept
    : image_(std::exchange(other.image_, nullptr)), rasterizer_(std::exchange(other.rasterizer_, nullptr)) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    // `old` takes the current pointers and frees them at the end of this block. Without the self
    // check, the exchange below would read pointers already set to null and the image would be
    // lost.
    Document old(std::move(*this));
    image_ = std::exchange(other.image_, nullptr);
    rasterizer_ = std::exchange(other.rasterizer_, nullptr);
  }
  return *this;
}

Document::~Document() {
  if (rasterizer_ != nullptr) nsvgDeleteRasterizer(rasterizer_);
  if (image_ != nullptr) nsvgDelete(image_);
}

Document::Extent Document::Size() const {
  if (image_ == nullptr) return {};
  return {image_->width, image_->height};
}

std::expected<Document, std::string> Parse(std::string_view text) {
  // The parser writes into its input. Without an svg element it reads nothing.
  if (text.find("<svg") == std::string_view::npos) return std::unexpected("Could not parse the SVG document");
  // The copy also supplies the ending zero the parser needs, which a string_view does not promise.
  std::string copy(text);
  NSVGimage* image = nsvgParse(copy.data(), "px", 96.0f);
  if (image == nullptr) return std::unexpected("Could not parse the SVG document");
  bool anyVisible = false;
  for (NSVGshape* shape = image->shapes; shape != nullptr; shape = shape->next) {
    // Coordinates or a stroke width beyond float range cannot be drawn or measured: such a
    // shape is hidden rather than giving bounds that are not numbers.
    if (!IsFinite(*shape)) shape->flags &= static_cast<unsigned char>(~NSVG_FLAGS_VISIBLE);
    anyVisible = anyVisible || IsVisible(*shape);
  }
  // Written as !(x > 0) so that a NaN size is refused along with zero and negative ones.
  if (!anyVisible || !(image->width > 0) || !(image->height > 0)) {
    // No Document owns the image yet, so each failing path from here on must delete it itself.
    nsvgDelete(image);
    return std::unexpected("The SVG document has no visible shapes");
  }
  NSVGrasterizer* rasterizer = nsvgCreateRasterizer();
  if (rasterizer == nullptr) {
    nsvgDelete(image);
    return std::unexpected("Could not create an SVG rasterizer");
  }
  return DocumentAccess::Make(image, rasterizer);
}

Box Bounds(const Document& document) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
  if (const NSVGimage* image = DocumentAccess::Image(document)) {
    for (const NSVGshape* shape = image->shapes; shape != nullptr; shape = shape->next) {
      if (!IsVisible(*shape)) continue;
      // A stroke is centred on its path, so half of it lies outside. A shape from 10 to 20 with
      // stroke width 4 spans 8 to 22.
      const double grow = HasPaint(shape->stroke) ? 0.5 * shape->strokeWidth : 0.0;
      minX = std::min(minX, shape->bounds[0] - grow);
      minY = std::min(minY, shape->bounds[1] - grow);
      maxX = std::max(maxX, shape->bounds[2] + grow);
      maxY = std::max(maxY, shape->bounds[3] + grow);
    }
  }
  if (minX > maxX) return {kInf, kInf, -kInf, -kInf};
  return {minX, minY, maxX - minX, maxY - minY};
}

std::vector<std::uint8_t> Rasterize(const Document& document, std::int32_t width, std::int32_t height,
                                    const RasterizeOptions& options) {
  if (width <= 0 || height <= 0) return {};
  // No image the device could not hold: a side past its limit is refused before anything
  // is allocated, and the byte count is taken in 64 bits.
  const int maxSide = render::gpu::MaxImageSide();
  if (width > maxSide || height > maxSide) return {};
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  NSVGimage* image = DocumentAccess::Image(document);
  NSVGrasterizer* rasterizer = DocumentAccess::Rasterizer(document);
  // A scale of zero, below zero or NaN ends here with transparent pixels, so the divisions by
  // scale below always have a positive divisor.
  if (image == nullptr || rasterizer == nullptr || !(options.scale > 0)) return pixels;

  // Every shape is saved before the first one is changed, so running out of memory in this loop
  // leaves the document as it was.
  std::vector<SavedShape> saved;
  for (NSVGshape* shape = image->shapes; shape != nullptr; shape = shape->next) {
    saved.push_back(
        {shape, shape->fill, shape->stroke, shape->opacity, shape->strokeWidth, shape->strokeLineJoin, shape->flags});
  }
  const float scale = static_cast<float>(options.scale);
  for (NSVGshape* shape = image->shapes; shape != nullptr; shape = shape->next) {
    // Decided from the shape's own paint, before monochrome can make it opaque. The layer choice
    // is thus the same with and without monochrome.
    const bool translucent = IsTranslucent(*shape);
    if ((options.layers == 1 && translucent) || (options.layers == 2 && !translucent)) {
      shape->flags &= static_cast<unsigned char>(~NSVG_FLAGS_VISIBLE);
      continue;
    }
    if (!IsVisible(*shape)) continue;
    if (options.monochrome) {
      shape->opacity = 1.0f;
      MakeOpaque(shape->fill);
      MakeOpaque(shape->stroke);
    }
    if (options.overrideStrokeWidth && HasPaint(shape->stroke)) {
      // The rasterizer multiplies widths by the scale, so pixels are divided by it here: 3 pixels
      // at scale 2 become 1.5 units.
      shape->strokeWidth = static_cast<float>(options.strokeWidth / options.scale);
    }
    if (options.outlineWidth > 0) {
      // Doubled because only the outer half of a stroke shows around the shape. An outline of 2
      // pixels at scale 4 adds 1 unit, which is 4 pixels across and 2 on each side.
      const float grow = static_cast<float>(2.0 * options.outlineWidth / options.scale);
      if (HasPaint(shape->stroke)) {
        shape->strokeWidth += grow;
      } else {
        // A shape without a stroke is outlined in its fill paint. For a gradient both paints then
        // hold the same pointer, which must not last until nsvgDelete, as that frees the gradient
        // of each paint.
        shape->stroke = shape->fill;
        shape->strokeWidth = grow;
      }
      shape->strokeLineJoin = NSVG_JOIN_ROUND;
    }
  }
  nsvgRasterize(rasterizer, image, static_cast<float>(options.translateX), static_cast<float>(options.translateY),
                scale, pixels.data(), width, height, width * 4);
  // Must run before the document is used again or destroyed: it brings back the gradient pointers,
  // the hidden shapes' flags and the original widths.
  for (const SavedShape& s : saved) {
    s.shape->fill = s.fill;
    s.shape->stroke = s.stroke;
    s.shape->opacity = s.opacity;
    s.shape->strokeWidth = s.strokeWidth;
    s.shape->strokeLineJoin = s.strokeLineJoin;
    s.shape->flags = s.flags;
  }
  return pixels;
}

}  // namespace svg
