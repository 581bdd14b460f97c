// Plugin drawings over the viewport: the shapes a tool previews or an overlay draws, and one
// plugin's whole overlay drawing (shapes, snap targets, pickable items) read from its JSON.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point3.h"
#include "plugincontract/PluginColor.h"
#include "plugincontract/PluginContract.h"
#include "render/ImageBitmap.h"

namespace plugincontract {

/// What a shape draws.
enum class PluginShapeKind : std::uint32_t {
  Lines = 0,     ///< separate segments, one from each pair of points
  Polyline = 1,  ///< one open line through the points in order
  Polygon = 2,   ///< a filled convex polygon
  Points = 3,
  Text = 4,   ///< the text at the first point
  Image = 5,  ///< an image over four corners: top left, top right, bottom right, bottom left
};

enum class PluginStipple : std::uint32_t { Solid = 0, Dashed = 1, Dotted = 2 };

/// One shape. Points are model coordinates, or logical view pixels (x, y, z 0) when `screen`.
struct PluginToolShape {
  PluginShapeKind kind = PluginShapeKind::Lines;
  std::vector<cgmath::Point3<double>> points;
  bool screen = false;
  /// Opaque black unless the drawing says otherwise.
  PluginColor color{0.0f, 0.0f, 0.0f, 1.0f};
  /// Line width in logical pixels; the point size for kind points. Negative widths are kept.
  float width = 1.0f;
  PluginStipple stipple = PluginStipple::Solid;
  /// Read for every kind, drawn by kind text.
  std::string text;
  /// Kind image: the plugin's image id.
  std::string image;
  /// Kind image: filled by the document session from `image`; the reader never sets it.
  std::weak_ptr<const drawing::ImageBitmap> imageData;
  /// Kind image: in [0, 1].
  float opacity = 1.0f;
};

/// One plugin's overlay drawing; shared read-only once read.
struct PluginViewport {
  std::vector<PluginToolShape> shapes;
  std::vector<PluginSnap> snaps;
  std::vector<PluginPickable> items;
};

/// Reads the JSON a plugin's viewport hooks wrote: a whole drawing, or one message
/// ("A plugin's overlay drawing is not a JSON object", or "Malformed plugin overlay
/// drawing: " and the first problem). Members other than "shapes", "snaps" and "items" are
/// ignored. Never throws for bad input; the caller bounds the text's length.
[[nodiscard]] std::expected<PluginViewport, std::string> ParseOverlay(std::string_view text);

}  // namespace plugincontract
