// The canvas: a framed drawing surface of polylines, polygons, circles and texts in canvas
// pixels, reporting one pointer event per frame (click, double click, drag step, drag end)
// with the id of the shape pressed on. Shapes with a non-finite number are skipped.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

enum class CanvasShapeKind : std::uint32_t { Polyline = 0, Polygon = 1, Circle = 2, Text = 3 };

struct CanvasShape {
  CanvasShapeKind kind = CanvasShapeKind::Polyline;
  std::string id;              ///< empty: drawn, never hit
  std::vector<ImVec2> points;  ///< canvas pixels; a circle's centre or a text's top-left first
  float radius = 0;
  std::string text;
  std::optional<ImVec4> stroke;  ///< outline colour; a text's colour
  std::optional<ImVec4> fill;
  float thickness = 1;
};

enum class CanvasEventKind : std::uint32_t { None = 0, Click = 1, DoubleClick = 2, Drag = 3, DragEnd = 4 };

struct CanvasEvent {
  CanvasEventKind kind = CanvasEventKind::None;
  ImVec2 position{0, 0};  ///< the pointer in canvas pixels
  ImVec2 delta{0, 0};     ///< a drag step's movement
  std::string shapeId;    ///< the shape pressed on; empty for none
  int button = 0;         ///< 0 left, 1 right, 2 middle
};

/// The one press in progress on any canvas.
struct CanvasPressState {
  ImGuiID canvasId = 0;  ///< 0: none
  int button = 0;
  std::string shapeId;
  ImVec2 pressPosition{0, 0};  ///< screen
  ImVec2 lastPosition{0, 0};
  bool dragging = false;
  bool doubleClick = false;
  bool releasePending = false;
  int frame = 0;
};

[[nodiscard]] CanvasEvent Canvas(std::string_view id, float height, std::span<const CanvasShape> shapes);

/// The id of the topmost shape hit at canvas point `p`, or empty.
[[nodiscard]] std::string HitTestCanvas(std::span<const CanvasShape> shapes, ImVec2 p);

/// Fills a simple polygon, concave or not, by ear clipping; nothing when it cannot be cut.
void FillConcavePolygon(ImDrawList* draw, std::span<const ImVec2> points, ImU32 colour);

/// Whether every point, the radius and the thickness are finite (other shapes are skipped).
[[nodiscard]] bool IsDrawableShape(const CanvasShape& shape);

}  // namespace gui
