// The canvas: drawing (polygons triangulated, as ImGui fills only convex outlines), the hit
// test and the one press state shared by all canvases.
#include "gui/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mapbox/earcut.hpp>

#include "gui/Theme.h"

namespace gui {
namespace {

// One state is enough because there is one mouse. Canvases tell whether the press is theirs by
// comparing canvasId.
CanvasPressState& Press() {
  static CanvasPressState press;
  return press;
}

ImVec2 Add(ImVec2 a, ImVec2 b) { return {a.x + b.x, a.y + b.y}; }
ImVec2 Sub(ImVec2 a, ImVec2 b) { return {a.x - b.x, a.y - b.y}; }
float Length(ImVec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Projects p onto the line and clamps to the ends. From (0, 0) to (10, 0), the point (5, 3) is 3
// away, and (14, 3) clamps to the end and is 5 away. When both ends coincide, t stays 0 and the
// distance to that point results.
float SegmentDistance(ImVec2 p, ImVec2 a, ImVec2 b) {
  const ImVec2 ab = Sub(b, a);
  const float squared = ab.x * ab.x + ab.y * ab.y;
  float t = 0;
  if (squared > 0) {
    t = std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / squared, 0.0f, 1.0f);
  }
  return Length(Sub(p, {a.x + t * ab.x, a.y + t * ab.y}));
}

// Needs at least one point, since n - 1 would wrap around at zero; Hit asks for two before
// calling.
bool NearOutline(const std::vector<ImVec2>& points, ImVec2 p, float tolerance, bool closed) {
  const std::size_t n = points.size();
  const std::size_t edges = closed ? n : n - 1;
  for (std::size_t i = 0; i < edges; ++i) {
    if (SegmentDistance(p, points[i], points[(i + 1) % n]) <= tolerance) return true;
  }
  return false;
}

// Each edge that crosses p's height to the right of p flips the result. Comparing both ends with
// the same > counts a corner shared by two edges once and skips horizontal edges, so the division
// never sees zero.
bool InsideEvenOdd(const std::vector<ImVec2>& points, ImVec2 p) {
  bool inside = false;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const ImVec2 a = points[i];
    const ImVec2 b = points[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

// Takes p relative to the canvas and needs at least one point, which HitTestCanvas checks. Thin
// lines get a reach of 4 pixels; a thickness of 12 gives 6.
bool Hit(const CanvasShape& shape, ImVec2 p) {
  const float tolerance = std::max(4.0f, shape.thickness / 2);
  const auto& points = shape.points;
  switch (shape.kind) {
    case CanvasShapeKind::Polyline:
      return points.size() >= 2 && shape.stroke && NearOutline(points, p, tolerance, false);
    case CanvasShapeKind::Polygon:
      // A filled polygon is judged by its interior alone; the outline counts when there is no
      // fill.
      if (shape.fill && points.size() >= 3) return InsideEvenOdd(points, p);
      return points.size() >= 2 && shape.stroke && NearOutline(points, p, tolerance, true);
    case CanvasShapeKind::Circle: {
      const float r = Length(Sub(p, points[0]));
      return (shape.fill && r <= shape.radius) || (shape.stroke && std::fabs(r - shape.radius) <= tolerance);
    }
    case CanvasShapeKind::Text: {
      // Measured with the current font, so the hit box matches the text only while the same font
      // is active as when drawing.
      const ImVec2 size = ImGui::CalcTextSize(shape.text.c_str());
      return p.x >= points[0].x && p.y >= points[0].y && p.x <= points[0].x + size.x && p.y <= points[0].y + size.y;
    }
  }
  return false;
}

void DrawShape(ImDrawList* draw, const CanvasShape& shape, ImVec2 origin) {
  std::vector<ImVec2> screen;
  screen.reserve(shape.points.size());
  for (const ImVec2& point : shape.points) screen.push_back(Add(origin, point));
  const auto colour = [](const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); };
  const int count = static_cast<int>(screen.size());
  switch (shape.kind) {
    case CanvasShapeKind::Polyline:
      if (count >= 2 && shape.stroke)
        draw->AddPolyline(screen.data(), count, colour(*shape.stroke), 0, shape.thickness);
      break;
    case CanvasShapeKind::Polygon:
      // The fill goes first so that the stroke stays visible on top of it.
      if (count >= 3 && shape.fill) FillConcavePolygon(draw, screen, colour(*shape.fill));
      if (count >= 2 && shape.stroke) {
        draw->AddPolyline(screen.data(), count, colour(*shape.stroke), ImDrawFlags_Closed, shape.thickness);
      }
      break;
    case CanvasShapeKind::Circle:
      // Zero segments lets ImGui choose the number from the radius.
      if (shape.fill) draw->AddCircleFilled(screen[0], shape.radius, colour(*shape.fill), 0);
      if (shape.stroke) draw->AddCircle(screen[0], shape.radius, colour(*shape.stroke), 0, shape.thickness);
      break;
    case CanvasShapeKind::Text:
      // Text without a stroke colour is still drawn, in the theme's text colour.
      draw->AddText(screen[0], shape.stroke ? colour(*shape.stroke) : ImGui::GetColorU32(ImGuiCol_Text),
                    shape.text.c_str());
      break;
  }
}

}  // namespace

void FillConcavePolygon(ImDrawList* draw, std::span<const ImVec2> screen, ImU32 colour) {
  // Earcut takes a list of rings, the first being the outer one; there are no holes here.
  std::vector<std::vector<std::array<float, 2>>> rings(1);
  for (const ImVec2& point : screen) rings[0].push_back({point.x, point.y});
  const std::vector<std::uint32_t> indices = mapbox::earcut<std::uint32_t>(rings);
  if (indices.empty()) return;  // not triangulable: the outline alone
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // Must come before the index is read, since PrimReserve can start a new vertex offset and reset
  // it. The base must in turn be read before the writes, because PrimWriteVtx advances the same
  // counter.
  draw->PrimReserve(static_cast<int>(indices.size()), static_cast<int>(screen.size()));
  const auto base = static_cast<ImDrawIdx>(draw->_VtxCurrentIdx);
  for (const ImVec2& point : screen) draw->PrimWriteVtx(point, uv, colour);
  for (const std::uint32_t index : indices) draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + index));
}

// Used for both drawing and hit testing, so a shape left out of the picture cannot be clicked. A
// shape without points passes, which is why callers test for that separately.
bool IsDrawableShape(const CanvasShape& shape) {
  if (!std::isfinite(shape.radius) || !std::isfinite(shape.thickness)) return false;
  return std::all_of(shape.points.begin(), shape.points.end(),
                     [](const ImVec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Walks backwards because later shapes are painted over earlier ones, so the topmost hit wins.
// Shapes without an id are skipped and let the click through to what lies below; an empty result
// means nothing was hit.
std::string HitTestCanvas(std::span<const CanvasShape> shapes, ImVec2 p) {
  for (auto shape = shapes.rbegin(); shape != shapes.rend(); ++shape) {
    if (shape->id.empty() || shape->points.empty() || !IsDrawableShape(*shape)) continue;
    if (Hit(*shape, p)) return shape->id;
  }
  return {};
}

CanvasEvent Canvas(std::string_view id, float height, std::span<const CanvasShape> shapes) {
  ImGui::PushID(id.data(), id.data() + id.size());
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const ImVec2 available = ImGui::GetContentRegionAvail();
  // InvisibleButton asserts on a zero size, so both sides are kept at one pixel or more.
  const ImVec2 size{std::max(1.0f, available.x), std::max(1.0f, height)};
  // Taken inside the PushID scope, so it differs between canvases with different ids.
  const ImGuiID canvasId = ImGui::GetID("##canvas");
  (void)ImGui::InvisibleButton(
      "##canvas", size,
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
  const bool hovered = ImGui::IsItemHovered(0);
  ImGui::PopID();

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 end = Add(o, size);
  draw->AddRectFilled(o, end, ThemeColorU32(3), 4.0f);
  draw->PushClipRect(o, end, true);
  for (const CanvasShape& shape : shapes) {
    if (!shape.points.empty() && IsDrawableShape(shape)) DrawShape(draw, shape, o);
  }
  draw->PopClipRect();
  draw->AddRect(o, end, ThemeColorU32(7), 4.0f, 0, 1.0f);

  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 m = io.MousePos;
  const int frame = ImGui::GetFrameCount();
  CanvasPressState& press = Press();
  CanvasEvent event;
  event.position = Sub(m, o);
  // An owned press is stamped on each frame, so a gap means this canvas was not drawn for a while
  // and the press is stale. A press stamped at frame 10 survives at 11 and is dropped at 12.
  if (press.canvasId == canvasId && press.frame < frame - 1) {
    press = CanvasPressState{};
  }
  // A call returns one event, so when the mouse moves and is released in the same frame, that
  // frame reports Drag and the next one DragEnd, at the position of the release.
  if (press.canvasId == canvasId && press.releasePending) {
    event = {CanvasEventKind::DragEnd, Sub(press.lastPosition, o), {0, 0}, press.shapeId, press.button};
    press = CanvasPressState{};
    return event;
  }
  for (int b = 0; b < 3; ++b) {
    if (!hovered || !ImGui::IsMouseClicked(b, false)) continue;
    const bool doubleClick = ImGui::IsMouseDoubleClicked(b);
    const std::string hit = HitTestCanvas(shapes, Sub(m, o));
    // Replaces whatever press was held, including one owned by another canvas.
    press = {canvasId, b, hit, m, m, false, doubleClick, false, frame};
    // A double click is reported on the press, and its release then gives no Click.
    if (event.kind == CanvasEventKind::None && doubleClick) {
      event.kind = CanvasEventKind::DoubleClick;
      event.shapeId = hit;
      event.button = b;
    }
  }
  if (event.kind != CanvasEventKind::None) return event;
  // Hover is not asked for here, so a drag goes on outside the canvas. The event names the shape
  // that was pressed, not the one now under the mouse.
  if (press.canvasId == canvasId) {
    press.frame = frame;
    event.shapeId = press.shapeId;
    event.button = press.button;
    const float d = Length(Sub(m, press.pressPosition));
    const ImVec2 step = Sub(m, press.lastPosition);
    const bool moved = step.x != 0 || step.y != 0;
    // lastPosition stays at the press until the threshold is passed, so no movement is lost: with
    // a threshold of 6, moving 3 pixels reports nothing, and reaching 7 reports a delta of 7.
    if ((d >= io.MouseDragThreshold || press.dragging) && moved) {
      press.dragging = true;
      press.lastPosition = m;
      press.releasePending = !ImGui::IsMouseDown(press.button);
      event.kind = CanvasEventKind::Drag;
      event.delta = step;
    } else if (ImGui::IsMouseDown(press.button)) {
      event.kind = CanvasEventKind::None;
    } else {
      event.kind = press.dragging      ? CanvasEventKind::DragEnd
                   : press.doubleClick ? CanvasEventKind::None
                                       : CanvasEventKind::Click;
      press = CanvasPressState{};
    }
  }
  return event;
}

}  // namespace gui
