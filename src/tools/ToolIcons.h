// The tools' built-in pictures: the catalogue of SVG texts, and the palette icons (48 pixels,
// white shaped by alpha) and pointers (32 pixels, with a hot spot) rendered from them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "svg/Svg.h"
#include "tools/IconView.h"

namespace tools {

/// One picture of the catalogue.
struct ToolIconSvg {
  std::string_view key;  ///< such as "icons/line"
  std::string_view svg;
};

using ToolIconTable = std::array<ToolIconSvg, 28>;

/// The pictures, sorted by key: "cursors/crosshair" and one "icons/<name>" a listed tool.
extern const ToolIconTable ToolIconCatalog;

/// The entry under exactly `key`, or ToolIconCatalog.end().
[[nodiscard]] ToolIconTable::const_iterator FindToolIconSvg(std::string_view key);

/// The parsed picture under `key`. A missing key or a text that does not parse is a fault
/// of the program's own data: it stops the program.
[[nodiscard]] svg::Document LoadToolIconSvg(std::string_view key);

/// A tool's rendered pictures; the pixels never change once made.
struct ToolIcon {
  std::vector<std::uint8_t> iconPixels;    ///< 48 x 48 RGBA
  std::vector<std::uint8_t> cursorPixels;  ///< 32 x 32 RGBA
  std::int32_t hotSpotX = 0;               ///< in cursor pixels
  std::int32_t hotSpotY = 0;

  [[nodiscard]] tools::IconView IconView() const;
  /// All zero without cursor pixels.
  [[nodiscard]] tools::IconView CursorView() const;
};

/// One picture placed in a 32 x 32 pointer.
struct CursorLayer {
  const svg::Document* document = nullptr;
  double scale = 1.0;
  double offsetX = 0;  ///< cursor pixels
  double offsetY = 0;
  double strokeWidth = 0;  ///< pixels, with overrideStrokeWidth
  bool overrideStrokeWidth = false;
};

/// "icons/<name>" as a pointer showing the picture itself, centred; the hot spot is given in
/// the picture's 24-unit frame.
[[nodiscard]] ToolIcon MakePointerToolIcon(std::string_view name, double hotSpotX, double hotSpotY);

/// "icons/<name>" as the crosshair with a small copy of the picture at its lower right; the
/// hot spot is the crosshair's centre.
[[nodiscard]] ToolIcon MakePrecisionToolIcon(std::string_view name);

/// The layers' pointer: off-white opaque strokes with a dark rim over a dark wash where the
/// pictures have faint fills. 32 x 32 RGBA.
[[nodiscard]] std::vector<std::uint8_t> ComposeToolCursor(std::span<const CursorLayer> layers);

/// 32 x 32 coverages in [0, 1], the most of every layer drawn opaque black with the shape
/// filter (svg::RasterizeOptions::layers) and outline growth given.
[[nodiscard]] std::vector<double> RenderCursorCoverage(std::span<const CursorLayer> layers, std::uint32_t shapeFilter,
                                                       double outlineGrowth);

}  // namespace tools
