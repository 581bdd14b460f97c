// The Extrude tool's overlay: hover highlights, the planned preview filled and outlined,
// extruded edges with their side quads, and the extrusion axis.
#include <array>
#include <cmath>
#include <mapbox/earcut.hpp>
#include <utility>
#include <vector>

#include "model/LoopNormal.h"
#include "model/Occurrences.h"
#include "tools/ExtrudeTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

struct Style {
  float r, g, b, a;
};
// The fill's alpha of 0.25 keeps it translucent, while the outline colours are fully opaque.
constexpr Style kFill{0.2f, 0.5f, 1.0f, 0.25f};
constexpr Style kOutline{0.1f, 0.35f, 1.0f, 1.0f};
constexpr Style kFreeAxis{0.2f, 0.2f, 0.2f, 1.0f};
// Indexed directly by axis_, so a non-negative axis_ has to stay within 0 to 2.
constexpr Style kAxisColours[] = {{0.85f, 0.1f, 0.1f, 1.0f}, {0.1f, 0.65f, 0.15f, 1.0f}, {0.1f, 0.25f, 0.9f, 1.0f}};

void SetFill(viewport::View& view) { view.SetOverlayColor(kFill.r, kFill.g, kFill.b, kFill.a); }

void SetOutline(viewport::View& view, float width) {
  view.SetOverlayColor(kOutline.r, kOutline.g, kOutline.b, kOutline.a);
  view.SetOverlayLineWidth(width);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
}

}  // namespace

// Fills and outlines one planar polygon. Its loops are projected to 2D in a basis built from the
// first loop's normal, triangulated together, and the resulting indices are looked up in the
// original 3D points. earcut takes the first ring as the outer boundary and later rings as holes,
// so loop order matters.
void ExtrudeTool::DrawPolygonSet(viewport::View& view, const model::PreviewPolygonSet& polygons) {
  if (polygons.empty()) return;
  const std::optional<V3> normal = model::NewellNormal(polygons.front());
  // Without a normal there is no plane to project onto, so a degenerate first loop draws nothing.
  if (!normal || polygons.front().empty()) return;
  const V3 n = *normal;
  // Taking the sign of n.z keeps s + n.z at magnitude 1 or more, so the division below can't hit
  // zero. For a unit normal (0, 0, -1), s is -1 and a is 0.5, giving b1 = (1, 0, 0) and b2 = (0,
  // -1, 0), which are perpendicular to the normal and to each other.
  const double s = std::signbit(n.z) ? -1.0 : 1.0;
  const double a = -1.0 / (s + n.z);
  const double b = n.x * n.y * a;
  const V3 b1{1.0 + s * n.x * n.x * a, s * b, -s * n.x};
  const V3 b2{b, s + n.y * n.y * a, -n.y};
  const P3 p0 = polygons.front().front();
  std::vector<std::vector<std::array<double, 2>>> rings;
  std::vector<P3> points;
  for (const model::PreviewLoop& loop : polygons) {
    std::vector<std::array<double, 2>> ring;
    for (const P3& p : loop) {
      // Measuring from p0 keeps the 2D coordinates small even when the polygon lies far from the
      // origin.
      ring.push_back({cgmath::Dot(b1, p - p0), cgmath::Dot(b2, p - p0)});
      // earcut numbers vertices across all rings in sequence, so points must grow in exactly the
      // same order as the rings.
      points.push_back(p);
    }
    rings.push_back(std::move(ring));
  }
  const std::vector<std::uint32_t> indices = mapbox::earcut<std::uint32_t>(rings);
  std::vector<P3> triangles;
  triangles.reserve(indices.size());
  for (const std::uint32_t i : indices) triangles.push_back(points[i]);
  SetFill(view);
  view.AddOverlayPrimitive(viewport::OverlayPrimitiveKind::Triangles, triangles);
  SetOutline(view, 2.0f);
  for (const model::PreviewLoop& loop : polygons) {
    if (loop.empty()) continue;
    std::vector<P3> strip(loop.begin(), loop.end());
    // A line strip stays open by itself; repeating the first point closes the loop.
    strip.push_back(loop.front());
    view.AddOverlayLineStrip(strip);
  }
}

void ExtrudeTool::DrawEdges(viewport::View& view, const std::vector<model::Edge>& edges,
                            const cgmath::Affine3<double>& transformation) {
  std::vector<P3> segments;
  for (const model::Edge& edge : edges) {
    if (!edge.IsValid()) continue;
    // Points go in as pairs, one pair per separate line. The transformation takes the edge's own
    // coordinates to the space being drawn.
    segments.push_back(transformation.ApplyPoint(edge.Start().Position()));
    segments.push_back(transformation.ApplyPoint(edge.End().Position()));
  }
  SetOutline(view, 3.0f);
  view.AddOverlayPrimitive(viewport::OverlayPrimitiveKind::Lines, segments);
}

void ExtrudeTool::Draw(const ToolContext& context) {
  if (!EnsureValid(context) || !context.binding) return;
  viewport::View& view = context.view.get();
  const cgmath::Affine3<double> active = context.binding->editPath.get().Transformation();
  // The branches are exclusive, and an existing preview takes precedence over the hover
  // highlights.
  if (state_ == ExtrudeState::Extruding && !edges_.empty()) {
    DrawEdges(view, edges_, contextTransform_);
    std::vector<P3> triangles;
    std::vector<P3> outline;
    for (const Quad& q : edgeQuads_) {
      // A quad splits along its q0-q2 diagonal into two triangles; the outline lists its four
      // sides as eight points and so leaves the diagonal out.
      triangles.insert(triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
      outline.insert(outline.end(), {q[0], q[1], q[1], q[2], q[2], q[3], q[3], q[0]});
    }
    SetFill(view);
    view.AddOverlayPrimitive(viewport::OverlayPrimitiveKind::Triangles, triangles);
    SetOutline(view, 2.0f);
    view.AddOverlayPrimitive(viewport::OverlayPrimitiveKind::Lines, outline);
  } else if (preview_) {
    for (const model::PreviewPolygonSet& set : preview_->polygonSets) DrawPolygonSet(view, set);
  } else if (!hoveredEdges_.empty()) {
    DrawEdges(view, hoveredEdges_, active);
  } else if (!hoveredFaces_.empty()) {
    for (const model::Face& face : hoveredFaces_) {
      if (face.IsValid()) DrawPolygonSet(view, model::FaceLoopPoints(face, active));
    }
  } else if (hoveredFace_ && hoveredFace_->IsValid()) {
    DrawPolygonSet(view, model::FaceLoopPoints(*hoveredFace_, active));
  }
  if (state_ != ExtrudeState::Extruding) return;
  // The axis line ends at the current preview distance, so it grows with the extrusion and flips
  // for a negative distance.
  const std::array<P3, 2> axisLine{origin_, origin_ + direction_ * PreviewDistance()};
  if (axis_ < 0) {
    view.SetOverlayColor(kFreeAxis.r, kFreeAxis.g, kFreeAxis.b, kFreeAxis.a);
    view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
  } else {
    const Style& c = kAxisColours[axis_];
    view.SetOverlayColor(c.r, c.g, c.b, c.a);
    view.SetOverlayLineWidth(3.0f);
    view.SetOverlayLineStyle(viewport::LineStyle::Solid);
  }
  view.AddOverlayLineStrip(axisLine);
}

}  // namespace tools
