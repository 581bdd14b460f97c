// Plugin shapes (tool previews and overlay drawings) drawn into the view's overlay.
#pragma once

#include <span>

#include "plugincontract/PluginShapes.h"

namespace viewport {
class View;
}  // namespace viewport

namespace application {

/// Adds `shapes` to the view's overlay in order, each in its own colour, width and line
/// style: lines, strips, filled polygons (fans from the first point), points (squares of side
/// `width` in screen space), texts at their first point and images over their four corners.
/// A model-space text whose point does not project, and an image whose bitmap is gone or that
/// lacks four corners, add nothing. Afterwards the style is solid and the width 1; the colour
/// stays the last shape's. Never fails.
void RecordPluginToolShapes(viewport::View& view, std::span<const plugincontract::PluginToolShape> shapes);

}  // namespace application
