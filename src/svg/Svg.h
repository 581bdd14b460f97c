// SVG images: parsing a text into a document, the bounds of its visible shapes, and
// rasterising it into RGBA pixels with placement, shape filter, stroke and outline options.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

struct NSVGimage;
struct NSVGrasterizer;

namespace svg {

/// A parsed image with its own rasterizer. Move-only; a moved-from document has no shapes.
class Document {
 public:
  struct Extent {
    double width = 0;
    double height = 0;
  };

  Document() = default;
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  /// Width and height in document units; zero for a moved-from document.
  [[nodiscard]] Extent Size() const;

 private:
  friend struct DocumentAccess;
  Document(NSVGimage* image, NSVGrasterizer* rasterizer) : image_(image), rasterizer_(rasterizer) {}

  NSVGimage* image_ = nullptr;
  NSVGrasterizer* rasterizer_ = nullptr;
};

/// An axis-aligned box in document units.
struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

/// How Rasterize places and paints the shapes.
struct RasterizeOptions {
  /// Document units to pixels.
  double scale = 1.0;
  /// Pixel offset of the document's origin.
  double translateX = 0;
  double translateY = 0;
  /// 0 every shape, 1 only the opaque shapes, 2 only the translucent ones.
  std::uint32_t layers = 0;
  /// With `overrideStrokeWidth`, every stroked shape is drawn this wide, in pixels.
  double strokeWidth = 0;
  bool overrideStrokeWidth = false;
  /// Above 0: every shape gets an outline this wide in pixels around it.
  double outlineWidth = 0;
  /// Every fill and stroke fully opaque, gradients as opaque black.
  bool monochrome = false;
};

/// Parses `text` in pixel units at 96 dpi. Fails with "Could not parse the SVG document",
/// "The SVG document has no visible shapes" or "Could not create an SVG rasterizer".
[[nodiscard]] std::expected<Document, std::string> Parse(std::string_view text);

/// The union of the visible shapes' boxes, each grown by half its stroke width when stroked.
/// Without shapes: x = y = +infinity, width = height = -infinity.
[[nodiscard]] Box Bounds(const Document& document);

/// width · height · 4 RGBA bytes, top row first, starting transparent; empty when a side is
/// not above 0 or above the largest image the GPU makes (render::gpu::MaxImageSide). The options change the shapes only for this call, so one document must not
/// be rasterised from two threads at once.
[[nodiscard]] std::vector<std::uint8_t> Rasterize(const Document& document, std::int32_t width, std::int32_t height,
                                                  const RasterizeOptions& options);

}  // namespace svg
