/*
 * Turns the shapes that a plugin tool drew into overlay items of a view. RecordPluginToolShapes
 * takes the shapes in their given order; for each, RecordShape first sets colour, width and
 * stipple on the view and then adds the geometry through the view or its overlay. Screen shapes
 * are reduced to 2D points by dropping z, while the others keep their model coordinates. Filled
 * polygons and screen points become triangle lists here, and shapes that lack the points or image
 * they need add nothing.
 */
#include "application/PluginToolShapes.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "viewport/View.h"

namespace application {
namespace {

using ModelPoints = std::vector<cgmath::Point3<double>>;
using ScreenPoints = std::vector<cgmath::Point2<float>>;

// Solid is the default branch, so a stipple value without its own case still draws as a plain
// line.
viewport::LineStyle LineStyleOf(plugincontract::PluginStipple stipple) {
  switch (stipple) {
    case plugincontract::PluginStipple::Dashed:
      return viewport::LineStyle::Dashed;
    case plugincontract::PluginStipple::Dotted:
      return viewport::LineStyle::Dotted;
    default:
      return viewport::LineStyle::Solid;
  }
}

// Keeps x and y as they are and ignores z: no projection happens here, so the point must already
// be in screen units.
cgmath::Point2<float> ScreenPoint(const cgmath::Point3<double>& point) {
  return {static_cast<float>(point.x), static_cast<float>(point.y)};
}

/// The triangles (0, i, i + 1) of a fan over `points`; none for fewer than three.
template <typename Point, typename Convert>
std::vector<Point> Fan(const ModelPoints& points, Convert convert) {
  std::vector<Point> corners;
  // The size is unsigned, so without this guard size() - 2 would wrap for zero or one point and
  // ask for a huge reserve. Five points give three triangles, which is nine corners.
  if (points.size() >= 3) corners.reserve((points.size() - 2) * 3);
  // The bound is written as i + 1 < size() because size() - 1 would wrap for an empty list. Four
  // points give i = 1 and 2, so the triangles are (0, 1, 2) and (0, 2, 3).
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    corners.push_back(convert(points[0]));
    corners.push_back(convert(points[i]));
    corners.push_back(convert(points[i + 1]));
  }
  return corners;
}

/// A filled square of side `width` centred on each point, two triangles each.
ScreenPoints Squares(const ModelPoints& points, float width) {
  // Half the side reaches out from the centre: a width of 6 around (10, 10) covers 7 to 13 on both
  // axes.
  const float h = width * 0.5f;
  ScreenPoints corners;
  corners.reserve(points.size() * 6);
  for (const cgmath::Point3<double>& point : points) {
    const cgmath::Point2<float> c = ScreenPoint(point);
    // Both triangles start at the same corner, share the diagonal to the opposite one and run in
    // the same winding direction.
    corners.push_back({c.x - h, c.y - h});
    corners.push_back({c.x + h, c.y - h});
    corners.push_back({c.x + h, c.y + h});
    corners.push_back({c.x - h, c.y - h});
    corners.push_back({c.x + h, c.y + h});
    corners.push_back({c.x - h, c.y + h});
  }
  return corners;
}

ScreenPoints ToScreen(const ModelPoints& points) {
  ScreenPoints screen;
  screen.reserve(points.size());
  for (const cgmath::Point3<double>& point : points) screen.push_back(ScreenPoint(point));
  return screen;
}

// Uses the first point as the text's position and ignores further ones.
void RecordText(viewport::View& view, const plugincontract::PluginToolShape& shape) {
  if (shape.points.empty()) return;
  // Screen text keeps its coordinates and model text is projected. A projection without a result
  // leaves the position empty, and the text is then skipped.
  const std::optional<cgmath::Point2<float>> position =
      shape.screen ? std::optional(ScreenPoint(shape.points.front())) : view.ProjectToScreen(shape.points.front());
  if (position) view.AddOverlayText(*position, shape.text);
}

void RecordImage(viewport::View& view, const plugincontract::PluginToolShape& shape) {
  // The shape does not own its bitmap. Locking yields a shared pointer that the overlay item takes
  // over, so the bitmap lives at least as long as the item; if it is already gone, the image is
  // skipped.
  std::shared_ptr<const drawing::ImageBitmap> image = shape.imageData.lock();
  if (!image || shape.points.size() != 4) return;
  viewport::OverlayImage item;
  item.image = std::move(image);
  for (std::size_t i = 0; i < 4; ++i) {
    const cgmath::Point3<double>& corner = shape.points[i];
    // Screen corners get z = 0, so a stray depth in the shape's points does not reach the item.
    item.corners[i] = shape.screen ? cgmath::Point3<double>{corner.x, corner.y, 0.0} : corner;
  }
  item.screenSpace = shape.screen;
  item.opacity = shape.opacity;
  view.AddOverlayImage(std::move(item));
}

void RecordShape(viewport::View& view, const plugincontract::PluginToolShape& shape) {
  using Kind = plugincontract::PluginShapeKind;
  using Primitive = viewport::OverlayPrimitiveKind;
  view.SetOverlayColor(shape.color.r, shape.color.g, shape.color.b, shape.color.a);
  view.SetOverlayLineWidth(shape.width);
  view.SetOverlayLineStyle(LineStyleOf(shape.stipple));
  // The points made here are handed to the overlay's items without a second copy.
  viewport::ViewOverlay& overlay = view.Overlay();
  switch (shape.kind) {
    case Kind::Lines:
      if (shape.screen) {
        overlay.AddScreen(Primitive::Lines, ToScreen(shape.points));
      } else {
        view.AddOverlayLines(shape.points);
      }
      break;
    case Kind::Polyline:
      if (shape.screen) {
        overlay.AddScreen(Primitive::LineStrip, ToScreen(shape.points));
      } else {
        view.AddOverlayLineStrip(shape.points);
      }
      break;
    case Kind::Polygon:
      if (shape.screen) {
        overlay.AddScreen(Primitive::Triangles, Fan<cgmath::Point2<float>>(shape.points, ScreenPoint));
      } else {
        // Model points pass through unchanged, so the triangles keep double precision; only the
        // screen branch converts to float.
        overlay.AddWorld(Primitive::Triangles, viewport::SharedPoints(Fan<cgmath::Point3<double>>(
                                                   shape.points, [](const auto& p) { return p; })));
      }
      break;
    case Kind::Points:
      if (shape.screen) {
        // Screen points are drawn as filled squares, so here the width is the side of a square and
        // not the thickness of a line.
        overlay.AddScreen(Primitive::Triangles, Squares(shape.points, shape.width));
      } else {
        view.AddOverlayPoints(shape.points, shape.width);
      }
      break;
    case Kind::Text:
      RecordText(view, shape);
      break;
    case Kind::Image:
      RecordImage(view, shape);
      break;
  }
}

}  // namespace

void RecordPluginToolShapes(viewport::View& view, std::span<const plugincontract::PluginToolShape> shapes) {
  for (const plugincontract::PluginToolShape& shape : shapes) RecordShape(view, shape);
  // The style set for the last shape would otherwise stay on the view, so line style and width go
  // back to solid and 1. This also happens when there are no shapes.
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
  view.SetOverlayLineWidth(1.0f);
}

}  // namespace application
