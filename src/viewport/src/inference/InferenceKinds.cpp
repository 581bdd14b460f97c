// Kind labels, the point-kind test and the input point's markers.
#include "viewport/InferenceKinds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {

namespace {

// Gives inference kinds their labels, tells which of them count as point kinds, and draws the
// markers of an input point on the view's overlay. The label table and the bit mask are both
// indexed by the numeric value of the kind, so a kind inserted in the middle of the enumeration
// shifts both. Drawing goes from the dotted guide of a reference, through the first point kind in
// the list, to a marker made of two stacked shapes, or to a plain outline when only a reference is
// there.
constexpr std::array<std::string_view, 36> kKindLabels = {
    "",
    "Origin",
    "Component Origin Point",
    "Endpoint",
    "Intersection",
    "Midpoint",
    "Arc Midpoint",
    "On Edge",
    "On Face",
    "Center",
    "Guide Point",
    "On Line",
    "On Section",
    "Intersection with Hidden Section",
    "On Red Axis",
    "On Green Axis",
    "On Blue Axis",
    "From Point",
    "Through Point",
    "Parallel",
    "Extend Edge",
    "Perpendicular",
    "Perpendicular to Edge",
    "Perpendicular to Face",
    "Tangent at Vertex",
    "Square",
    "Golden Section",
    "Half Circle",
    "Quarter Circle",
    "Three-Quarter Circle",
    "Arc Side and Center",
    "Circle/Polygon Center",
    "",
    "Equal Corner Distance",
    "Tangent to Both Edges",
    "Snap",
};

/// Bits 1, 3, 4, 5, 7, 8, 10, 12, 21 and 35.
constexpr std::uint64_t kPointKinds = 0x8002015BAull;

// The fill is drawn over the outer shape, so the difference of 1.5 is what remains visible as the
// ring on discs and squares.
constexpr float kOuterSize = 6.5f;
constexpr float kInnerSize = 5.0f;
// Sine and cosine of 45 degrees, used for the arms of the cross.
constexpr float kHalfSqrt2 = 0.70710677f;

enum class Shape { Disc, Square, Diamond, Cross };

struct Marker {
  Shape shape;
  Rgba ring;
  Rgba fill;
};

using Point2f = cgmath::Point2<float>;

// The kinds listed here match the bits of kPointKinds. A kind added to the mask alone would end
// the search in DrawInferenceMarkers without giving a marker.
std::optional<Marker> MarkerOf(InferenceKind kind) {
  switch (kind) {
    case InferenceKind::Origin:
      return Marker{Shape::Disc, kMarkerNearWhite, kMarkerRing};
    case InferenceKind::Endpoint:
      return Marker{Shape::Disc, kMarkerRing, kMarkerGreen};
    case InferenceKind::Intersection:
      return Marker{Shape::Cross, kMarkerRing, kMarkerRed};
    case InferenceKind::Midpoint:
      return Marker{Shape::Disc, kMarkerRing, kMarkerCyan};
    case InferenceKind::OnEdge:
      return Marker{Shape::Square, kMarkerRing, kMarkerRed};
    case InferenceKind::OnFace:
      return Marker{Shape::Diamond, kMarkerRing, kMarkerBlue};
    case InferenceKind::GuidePoint:
      // Ring and fill share one color, so this shows as a single solid disc.
      return Marker{Shape::Disc, kMarkerRing, kMarkerRing};
    case InferenceKind::OnSection:
      return Marker{Shape::Square, kMarkerRing, kMarkerOrange};
    case InferenceKind::Perpendicular:
      return Marker{Shape::Disc, kMarkerRing, kMarkerMagenta};
    case InferenceKind::Custom:
      return Marker{Shape::Diamond, kMarkerRing, kMarkerMagenta};
    default:
      return std::nullopt;
  }
}

// Writes 24 separate triangles, 72 points, since the shape is drawn as a triangle list and not as
// a fan. Each spans 15 degrees, and the last one ends at the full turn where the first began.
void AppendDisc(std::vector<Point2f>& out, Point2f c, float r) {
  constexpr int kSegments = 24;
  const auto rim = [&](int i) {
    const float a = static_cast<float>(i) * 6.2831855f / static_cast<float>(kSegments);
    return Point2f{c.x + r * std::cos(a), c.y + r * std::sin(a)};
  };
  for (int i = 0; i < kSegments; ++i) {
    out.push_back(c);
    out.push_back(rim(i));
    out.push_back(rim(i + 1));
  }
}

// Here r is half the side; the two triangles share the diagonal from the first corner to the
// third.
void AppendSquare(std::vector<Point2f>& out, Point2f c, float r) {
  out.insert(out.end(), {{c.x - r, c.y - r},
                         {c.x + r, c.y - r},
                         {c.x + r, c.y + r},
                         {c.x - r, c.y - r},
                         {c.x + r, c.y + r},
                         {c.x - r, c.y + r}});
}

// Here r runs from the center to a corner, so the diamond covers half the area of a square with
// the same r.
void AppendDiamond(std::vector<Point2f>& out, Point2f c, float r) {
  out.insert(out.end(),
             {{c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x, c.y - r}, {c.x, c.y + r}, {c.x - r, c.y}});
}

// The directions d and n must be perpendicular unit vectors, or the bar is skewed or scaled.
void AppendBar(std::vector<Point2f>& out, Point2f c, Point2f d, Point2f n, float halfLength, float halfWidth) {
  const auto at = [&](float along, float across) {
    return Point2f{c.x + along * d.x + across * n.x, c.y + along * d.y + across * n.y};
  };
  const float l = halfLength;
  const float w = halfWidth;
  out.insert(out.end(), {at(-l, -w), at(l, -w), at(l, w), at(-l, -w), at(l, w), at(-l, w)});
}

void AppendCross(std::vector<Point2f>& out, Point2f c, float r, float halfWidth) {
  // Shortens the arms so that their corners end exactly at r horizontally or vertically. For r 6.5
  // and half width 2.5 the half length is about 6.69, and (6.69 + 2.5) * 0.7071 gives 6.5 again.
  const float halfLength = r / kHalfSqrt2 - halfWidth;
  AppendBar(out, c, {kHalfSqrt2, kHalfSqrt2}, {-kHalfSqrt2, kHalfSqrt2}, halfLength, halfWidth);
  AppendBar(out, c, {kHalfSqrt2, -kHalfSqrt2}, {kHalfSqrt2, kHalfSqrt2}, halfLength, halfWidth);
}

std::vector<Point2f> ShapeTriangles(Shape shape, Point2f c, float r, bool outer) {
  std::vector<Point2f> out;
  switch (shape) {
    case Shape::Disc:
      AppendDisc(out, c, r);
      break;
    case Shape::Square:
      AppendSquare(out, c, r);
      break;
    case Shape::Diamond:
      AppendDiamond(out, c, r);
      break;
    case Shape::Cross:
      // The half widths differ by 1.5, the same margin as between the two sizes, so the arms get a
      // ring along their sides too.
      AppendCross(out, c, r, outer ? 2.5f : 1.0f);
      break;
  }
  return out;
}

void SetColor(View& view, const Rgba& color) { view.SetOverlayColor(color[0], color[1], color[2], color[3]); }

// The order matters: the smaller fill must come after the ring or it would be covered. The color
// is state of the view and has to be set before each shape.
void DrawShape(View& view, const Marker& marker, Point2f c) {
  SetColor(view, marker.ring);
  view.AddOverlayScreenPrimitive(OverlayPrimitiveKind::Triangles, ShapeTriangles(marker.shape, c, kOuterSize, true));
  SetColor(view, marker.fill);
  view.AddOverlayScreenPrimitive(OverlayPrimitiveKind::Triangles, ShapeTriangles(marker.shape, c, kInnerSize, false));
}

// An empty optional equals none of the three kinds and so falls through to grey.
const Rgba& GuideColor(const std::optional<InferenceKind>& axis) {
  if (axis == InferenceKind::RedAxis) return kMarkerAxisRed;
  if (axis == InferenceKind::GreenAxis) return kMarkerAxisGreen;
  if (axis == InferenceKind::BlueAxis) return kMarkerAxisBlue;
  return kMarkerGrey;
}

void DrawReference(View& view, const InputPointData& point, const FromPointInference& from) {
  SetColor(view, GuideColor(from.axis));
  view.SetOverlayLineWidth(1.0f);
  view.SetOverlayLineStyle(LineStyle::Dotted);
  const std::array<cgmath::Point3<double>, 2> guide = {from.point, point.position};
  view.AddOverlayPrimitive(OverlayPrimitiveKind::Lines, guide);
  // The line style persists in the view, so it is set back before anything else is drawn.
  view.SetOverlayLineStyle(LineStyle::Solid);

  // A temporary record with just the source's inference lets DrawInferenceMarkers draw the source
  // point like any other.
  InputPointData reference;
  reference.valid = true;
  reference.position = from.point;
  reference.inferences.push_back(ToInference(from.source));
  DrawInferenceMarkers(view, reference);
}

}  // namespace

std::string InferenceKindLabel(InferenceKind kind) {
  const auto index = static_cast<std::uint32_t>(kind);
  // The unsigned index makes one comparison enough: a negative value would become a large one and
  // give an empty label.
  return index < kKindLabels.size() ? std::string(kKindLabels[index]) : std::string();
}

bool IsPointInference(InferenceKind kind) {
  const auto index = static_cast<std::uint32_t>(kind);
  // The range test must come first, because shifting a 64-bit value by 64 or more is undefined.
  return index < 36 && ((kPointKinds >> index) & 1u) != 0;
}

void DrawInferenceMarkers(View& view, const InputPointData& point) {
  if (!point.valid) return;
  if (!point.fixed) {
    for (const Inference& inference : point.inferences) {
      // Done before the visibility test below, so the guide and the source's marker are requested
      // even when the point itself is not visible. Only the first reference is drawn.
      if (const auto* from = std::get_if<FromPointInference>(&inference)) {
        DrawReference(view, point, *from);
        break;
      }
    }
  }

  const ProjectedPoint projected = ProjectWithView(view, point.position);
  if (!projected.visible) return;
  const Point2f c = projected.screen;

  std::optional<Marker> marker;
  if (point.fixed) {
    marker = Marker{Shape::Disc, kMarkerRing, kMarkerGreen};
  } else {
    for (const Inference& inference : point.inferences) {
      const InferenceKind kind = KindOf(inference);
      // The first point kind in the list decides, so the order in which the record was assembled
      // matters: for Endpoint followed by On Red Axis the endpoint's green disc is drawn.
      if (IsPointInference(kind)) {
        marker = MarkerOf(kind);
        break;
      }
    }
  }
  if (marker) {
    DrawShape(view, *marker, c);
    return;
  }

  // Reached only without a marker, for instance when a point was moved onto a lock line and
  // nothing lies exactly there.
  const bool hasReference = std::ranges::any_of(point.inferences, [](const Inference& inference) {
    return std::holds_alternative<FromPointInference>(inference);
  });
  if (!hasReference) return;
  SetColor(view, kMarkerRing);
  view.SetOverlayLineWidth(1.5f);
  // The first corner is repeated at the end because a line strip does not close itself.
  const std::array<Point2f, 5> outline = {Point2f{c.x - 5.0f, c.y - 5.0f}, Point2f{c.x + 5.0f, c.y - 5.0f},
                                          Point2f{c.x + 5.0f, c.y + 5.0f}, Point2f{c.x - 5.0f, c.y + 5.0f},
                                          Point2f{c.x - 5.0f, c.y - 5.0f}};
  view.AddOverlayScreenPrimitive(OverlayPrimitiveKind::LineStrip, outline);
}

}  // namespace viewport::detail
