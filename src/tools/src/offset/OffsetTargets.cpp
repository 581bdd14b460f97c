// The Offset tool's targets: the face border or selected edge chain under the pointer, the
// offset plane under the pointer and the outward side of the boundary near the press.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/LoopNormal.h"
#include "model/Occurrences.h"
#include "model/Selection.h"
#include "tools/OffsetTool.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

constexpr float kPickAperture = 6.0f;
constexpr std::string_view kChainRefused = "Select two or more connected coplanar edges without branches.";

// Rewraps the element without checking its kind, so callers test the kind first.
model::Edge AsEdge(const model::DrawingElement& element) { return model::Edge(element.State(), element.Id()); }
model::Face AsFace(const model::DrawingElement& element) { return model::Face(element.State(), element.Id()); }

bool IsValidEdge(const model::DrawingElement& element) {
  return element.IsValid() && element.Kind() == model::EntityKind::Edge;
}

/// Each edge's curve as an index into `curves`, appending curves not listed yet; empty when
/// no edge belongs to a curve.
std::vector<std::uint64_t> SegmentCurveIndices(const std::vector<model::Edge>& edges,
                                               std::vector<model::Curve>& curves) {
  std::vector<std::uint64_t> indices;
  indices.reserve(edges.size());
  bool any = false;
  for (const model::Edge& edge : edges) {
    const std::optional<model::Curve> curve = edge.IsValid() ? edge.Curve() : std::nullopt;
    if (!curve || !curve->IsValid()) {
      indices.push_back(model::kNoCurve);
      continue;
    }
    any = true;
    // Both id and kind must match for a curve to count as already listed.
    const auto found = std::find_if(curves.begin(), curves.end(), [&](const model::Curve& c) {
      return c.Id() == curve->Id() && c.Kind() == curve->Kind();
    });
    // The index is taken before the append. For a new curve it equals the current size, which is
    // the slot push_back fills next; afterwards found may no longer be valid.
    indices.push_back(static_cast<std::uint64_t>(found - curves.begin()));
    if (found == curves.end()) curves.push_back(*curve);
  }
  if (!any) indices.clear();
  return indices;
}

}  // namespace

// Builds one closed contour per face loop, with points already transformed by the edit path.
// Returns nothing when the face has no loops or its first loop yields no normal.
std::optional<OffsetTool::Target> OffsetTool::BuildFaceTarget(const ToolContext& context,
                                                              const model::Face& face) const {
  const model::InstancePath& path = context.binding->editPath.get();
  const std::vector<std::vector<P3>> loops = model::FaceLoopPoints(face, path.Transformation());
  const std::vector<model::Loop> faceLoops = face.Loops();
  Target target;
  target.fromFace = true;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    model::Contour contour{loops[i], true, {}};
    if (i < faceLoops.size()) {
      std::vector<model::Edge> edges;
      for (const model::EdgeUse& use : faceLoops[i].EdgeUses()) edges.push_back(use.Edge());
      // All loops share target.curves, so a curve index means the same curve in each contour.
      std::vector<std::uint64_t> indices = SegmentCurveIndices(edges, target.curves);
      // Indices are kept only when there is one per point; otherwise the contour goes on without
      // curve ids and its segments are later written as plain edges.
      if (indices.size() == contour.points.size()) contour.curves = std::move(indices);
    }
    target.contours.push_back(std::move(contour));
  }
  if (target.contours.empty()) return std::nullopt;
  // The first loop sets the normal for the whole target.
  const std::optional<V3> normal = model::NewellNormal(target.contours.front().points);
  if (!normal) return std::nullopt;
  target.normal = *normal;
  return target;
}

// Orders the selected edges into one open or closed path and finds its plane. Branches, separate
// pieces, fewer than two edges and non-coplanar points are refused with the same message.
std::optional<OffsetTool::Target> OffsetTool::BuildChainTarget(const ToolContext& context) {
  const auto refuse = [this]() -> std::optional<Target> {
    message_ = kChainRefused;
    return std::nullopt;
  };
  std::vector<model::Edge> edges;
  for (const model::DrawingElement& element : context.binding->selection.get().Elements()) {
    if (IsValidEdge(element)) edges.push_back(AsEdge(element));
  }
  if (edges.size() < 2) return refuse();

  // Each vertex's collected edges, in selection order, built once.
  std::vector<model::Vertex> starts, ends;
  starts.reserve(edges.size());
  ends.reserve(edges.size());
  std::unordered_map<model::EntityId, std::vector<std::size_t>> atVertex;
  atVertex.reserve(edges.size() * 2);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    starts.push_back(edges[i].Start());
    ends.push_back(edges[i].End());
    std::vector<std::size_t>& s = atVertex[starts[i].Id()];
    s.push_back(i);
    // An edge that starts and ends at the same vertex is listed there once, so it does not count
    // as two edges.
    if (ends[i].Id() != starts[i].Id()) atVertex[ends[i].Id()].push_back(i);
  }

  // A vertex with one edge is a free end, with two an inner joint, with three or more a branch.
  // For A-B, B-C, C-D the free ends are A and D, and the walk starts at D, the last one found.
  std::size_t openEnds = 0;
  model::Vertex start = starts.front();
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (const model::Vertex& v : {starts[i], ends[i]}) {
      const std::size_t count = atVertex[v.Id()].size();
      if (count >= 3) return refuse();
      if (count == 1) {
        ++openEnds;
        start = v;
      }
    }
  }
  // No free ends can mean a loop and two an open chain; any other count means several pieces. A
  // loop beside a chain also passes here and is caught by the walk below.
  if (openEnds != 0 && openEnds != 2) return refuse();
  const bool closed = openEnds == 0;

  const cgmath::Affine3<double> m = context.binding->editPath.get().Transformation();
  std::vector<P3> points{m.ApplyPoint(start.Position())};
  std::vector<model::Edge> ordered;
  ordered.reserve(edges.size());
  std::vector<bool> used(edges.size(), false);
  model::Vertex current = start;
  // Walks from start, taking an unused edge at each vertex. Each step uses up one edge, so
  // finishing the loop proves that all edges are connected.
  for (std::size_t step = 0; step < edges.size(); ++step) {
    std::optional<std::size_t> next;
    for (const std::size_t i : atVertex[current.Id()]) {
      if (!used[i]) {
        next = i;
        break;
      }
    }
    // The walk has run out while edges remain, so the selection falls into separate pieces.
    if (!next) return refuse();
    used[*next] = true;
    ordered.push_back(edges[*next]);
    // Moves to the far end whichever way the edge is stored, since selected edges may point either
    // way.
    current = starts[*next].Id() == current.Id() ? ends[*next] : starts[*next];
    // A closed contour must not repeat its first point; a square gives four points, not five.
    if (!(closed && current.Id() == start.Id())) points.push_back(m.ApplyPoint(current.Position()));
  }

  std::optional<V3> normal;
  if (closed) {
    normal = model::NewellNormal(points);
    if (!normal) return refuse();
  } else {
    std::optional<V3> candidate;
    // Finds the first point that is not in line with the first two; the three together define the
    // plane.
    for (std::size_t k = 2; k < points.size(); ++k) {
      const V3 c = cgmath::Cross(points[1] - points[0], points[k] - points[0]);
      if (cgmath::LengthSquared(c) > 1e-18) {
        candidate = c;
        break;
      }
    }
    // A straight chain fits many planes. The choice is the one whose normal is closest to the
    // context's z axis while still perpendicular to the chain.
    if (!candidate) {
      const V3 y = m.ApplyVector(V3{0, 1, 0});
      const V3 z = cgmath::Normalized(cgmath::Cross(m.ApplyVector(V3{1, 0, 0}), y)).value_or(V3{});
      const V3 d = cgmath::Normalized(points[1] - points[0]).value_or(V3{});
      // Removes the part of z along the chain. With d = (0.6, 0, 0.8), z·d is 0.8 and c becomes
      // (-0.48, 0, 0.36), which is perpendicular to d.
      V3 c = z - d * cgmath::Dot(z, d);
      // A chain along z leaves nothing after the subtraction, so the context's y axis gives the
      // normal instead.
      if (cgmath::LengthSquared(c) <= 1e-18) c = cgmath::Cross(points[1] - points[0], y);
      candidate = c;
    }
    normal = cgmath::Normalized(*candidate);
    if (!normal) return refuse();
  }
  // The normal may rest on just three points, so each point is checked to lie within 1e-8 of the
  // plane.
  for (const P3& p : points) {
    if (std::abs(cgmath::Dot(p - points.front(), *normal)) > 1e-8) return refuse();
  }
  Target target;
  target.fromFace = false;
  target.normal = *normal;
  // Uses the walked order, not the selection order, so that entry i belongs to the segment
  // starting at point i.
  std::vector<std::uint64_t> indices = SegmentCurveIndices(ordered, target.curves);
  target.contours.push_back(model::Contour{std::move(points), closed, std::move(indices)});
  return target;
}

// Sets hoverTarget_ to what an offset at this point would act on, or leaves it empty. Only a
// failed pick is an error; a refused chain still returns success, with message_ set.
std::expected<void, ToolError> OffsetTool::PickTarget(const ToolContext& context, cgmath::Point2<float> point) {
  hoverTarget_.reset();
  message_.clear();
  const model::Selection& selection = context.binding->selection.get();
  const std::vector<model::DrawingElement>& selected = selection.Elements();
  // The emptiness test matters because all_of is true for an empty list, which would turn chain
  // mode on with nothing selected.
  const bool chainMode = !selected.empty() && std::all_of(selected.begin(), selected.end(), IsValidEdge);
  const model::InstancePath& path = context.binding->editPath.get();
  viewport::View& view = context.view.get();
  viewport::PickHelper picker = view.MakePickHelper(path);
  if (auto picked = picker.PickPoint(point, kPickAperture); !picked) {
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  std::optional<model::Face> face;
  std::optional<model::Edge> edge;
  for (std::uint64_t i = 0; i < picker.HitCount(); ++i) {
    const std::optional<model::DrawingElement> element = picker.HitElement(i);
    const std::optional<model::InstancePath> at = picker.HitAt(i);
    if (!element || !at) continue;
    // The first hit outside the edited context ends the search, so hits listed after it cannot be
    // chosen.
    if (at->Steps() != path.Steps()) break;
    if (chainMode) {
      if (IsValidEdge(*element) && selection.Contains(*element)) {
        hoverTarget_ = BuildChainTarget(context);
        return {};
      }
      // In chain mode faces and unselected edges are passed over until a selected edge turns up.
      continue;
    }
    if (element->Kind() == model::EntityKind::Face && element->IsValid()) {
      face = AsFace(*element);
      break;
    }
    // An edge is only remembered while the search goes on, since a face found later takes
    // precedence.
    if (!edge && IsValidEdge(*element)) edge = AsEdge(*element);
  }
  if (chainMode) return {};
  if (!face && edge) {
    // Only the edge's own faces can border it; id order keeps the context's face order.
    std::vector<model::Face> faces = edge->Faces();
    std::sort(faces.begin(), faces.end(), [](const model::Face& a, const model::Face& b) { return a.Id() < b.Id(); });
    const auto ray = view.PickRay(point);
    const cgmath::Affine3<double> m = path.Transformation();
    // Starts below zero so that a visible face is accepted even with score 0, as when the ray or
    // normal is missing.
    double best = -1.0;
    for (const model::Face& candidate : faces) {
      const auto leaf = path.WithLeaf(candidate);
      if (!leaf || !view.IsPathVisible(*leaf)) continue;
      const std::vector<std::vector<P3>> loops = model::FaceLoopPoints(candidate, m);
      const std::optional<V3> n = loops.empty() ? std::nullopt : model::NewellNormal(loops.front());
      const std::optional<V3> r = ray ? cgmath::Normalized(ray->direction) : std::nullopt;
      // Absolute cosine between face normal and view ray: 1 is head-on, 0 is edge-on, and either
      // side of the face counts alike. The strict comparison below leaves a tie with the lower id.
      const double score = n && r ? std::abs(cgmath::Dot(*n, *r)) : 0.0;
      if (score > best) {
        best = score;
        face = candidate;
      }
    }
  }
  if (face) hoverTarget_ = BuildFaceTarget(context, *face);
  return {};
}

// Intersects the pointer ray with the target's plane. Returns nothing without an active target,
// for a ray parallel to the plane, or for a hit behind the ray's origin.
std::optional<cgmath::Point3<double>> OffsetTool::PointOnOffsetPlane(const ToolContext& context,
                                                                     cgmath::Point2<float> point) const {
  if (!activeTarget_ || activeTarget_->contours.empty() || activeTarget_->contours.front().points.empty()) {
    return std::nullopt;
  }
  const auto ray = context.view.get().PickRay(point);
  if (!ray) return std::nullopt;
  const V3& n = activeTarget_->normal;
  const P3& p = activeTarget_->contours.front().points.front();
  const double rn = cgmath::Dot(ray->direction, n);
  if (std::abs(rn) < 1e-12) return std::nullopt;
  // For a ray from (0, 0, 10) along (0, 0, -1) and the plane z = 0 with normal (0, 0, 1), this is
  // -10 / -1 = 10.
  const double t = cgmath::Dot(p - ray->origin, n) / rn;
  if (t < 0.0) return std::nullopt;
  return ray->origin + ray->direction * t;
}

// Points direction_ away from the boundary at the segment nearest to q. Needs an active target,
// and leaves direction_ unchanged when there are no segments.
void OffsetTool::SetOutwardDirection(const cgmath::Point3<double>& q) {
  double best = std::numeric_limits<double>::infinity();
  for (const model::Contour& contour : activeTarget_->contours) {
    const std::size_t n = contour.points.size();
    const std::size_t segments = contour.closed ? n : (n == 0 ? 0 : n - 1);
    for (std::size_t i = 0; i < segments; ++i) {
      const P3& a = contour.points[i];
      const P3& b = contour.points[(i + 1) % n];
      const V3 ab = b - a;
      const double len2 = cgmath::LengthSquared(ab);
      // Clamped so that the nearest point stays on the segment; a zero-length segment is measured
      // from its start.
      const double t = len2 > 0.0 ? std::clamp(cgmath::Dot(q - a, ab) / len2, 0.0, 1.0) : 0.0;
      const double d = cgmath::Length(q - (a + ab * t));
      if (d < best) {
        best = d;
        // For a contour running counterclockwise about the normal, this points outward: ab = (1,
        // 0, 0) with normal (0, 0, 1) gives (0, -1, 0), while the interior lies toward +y.
        direction_ = cgmath::Normalized(cgmath::Cross(ab, activeTarget_->normal)).value_or(V3{});
      }
    }
  }
}

}  // namespace tools
