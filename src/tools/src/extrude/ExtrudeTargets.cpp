// The Extrude tool's targets and distance: what lies under the pointer, what a press on a
// face or on edges sets up, how a pointer position becomes a snapped, limited distance, and
// the arrow-key axis lock.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>

#include "cgmath/Tolerance.h"
#include "model/Entities.h"
#include "model/LoopNormal.h"
#include "model/Occurrences.h"
#include "tools/ExtrudeTool.h"
#include "tools/ToolHelpers.h"
#include "viewport/InputPoint.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

constexpr float kPickAperture = 6.0f;
// Pointer travel from the press that turns it into a drag; the test in UpdateDrag is strict, so a
// travel of exactly 4.0 is still a click.
constexpr float kClickRadius = 4.0f;

bool SameSteps(const model::InstancePath& a, const model::InstancePath& b) { return a.Steps() == b.Steps(); }

model::Face AsFace(const model::DrawingElement& element) { return model::Face(element.State(), element.Id()); }
model::Edge AsEdge(const model::DrawingElement& element) { return model::Edge(element.State(), element.Id()); }

// A vector that can't be normalised becomes zero, so later dot and cross products with it are 0. A
// zero-length segment therefore passes the squareness test in NaturalEdgeDirection but makes
// CommonFaceNormal give up.
V3 Unit(const V3& v) { return cgmath::Normalized(v).value_or(V3{}); }

/// The context's red, green and blue axes in world coordinates, normalised.
std::array<V3, 3> ContextAxes(const cgmath::Affine3<double>& m) {
  return {Unit(m.x_axis), Unit(m.y_axis), Unit(m.z_axis)};
}

/// The map for normals: the inverse transpose of the linear part.
V3 MapNormal(const cgmath::Affine3<double>& m, const V3& n) {
  // r0, r1 and r2 are the rows of the inverse, and weighting them by n applies its transpose. With
  // x stretched by 2, r0 is (0.5, 0, 0), so the normal (1, 1, 0) becomes (0.5, 1, 0), still square
  // to (1, -1, 0) mapped to (2, -1, 0). The result isn't unit length; the caller normalises it.
  const double det = m.Determinant();
  const V3 r0 = cgmath::Cross(m.y_axis, m.z_axis) / det;
  const V3 r1 = cgmath::Cross(m.z_axis, m.x_axis) / det;
  const V3 r2 = cgmath::Cross(m.x_axis, m.y_axis) / det;
  return r0 * n.x + r1 * n.y + r2 * n.z;
}

// An edge's two ends after the context transform, so directions taken from it compare directly
// with mapped normals and context axes.
struct Segment {
  P3 a;
  P3 b;
};

// Finds one direction square to all faces around the edges. It gives nothing when there are no
// usable faces, when two faces aren't parallel, or when a segment runs along the candidate.
std::optional<V3> CommonFaceNormal(const std::vector<model::Edge>& edges, const std::vector<Segment>& segments,
                                   const cgmath::Affine3<double>& m) {
  std::set<model::EntityId> seen;
  std::optional<V3> candidate;
  for (const model::Edge& edge : edges) {
    for (const model::Face& face : edge.Faces()) {
      // Two edges of the list can border the same face; the set makes each face count once.
      if (!seen.insert(face.Id()).second) continue;
      const std::optional<V3> normal = face.Normal();
      if (!normal) continue;
      const std::optional<V3> mapped = cgmath::Normalized(MapNormal(m, *normal));
      if (!mapped) continue;
      // The first usable normal sets the sign of the answer. Later ones are compared by absolute
      // value, so a face pointing the opposite way still agrees.
      if (!candidate) {
        candidate = mapped;
      } else if (std::abs(cgmath::Dot(*mapped, *candidate)) < cgmath::kParallelCosine) {
        return std::nullopt;
      }
    }
  }
  if (!candidate) return std::nullopt;
  // Both vectors are unit length, so the cross product's length is the sine of their angle. An
  // edge moved along itself would sweep no area, hence the refusal.
  for (const Segment& s : segments) {
    if (cgmath::Length(cgmath::Cross(Unit(s.b - s.a), *candidate)) <= cgmath::kDistanceTolerance) return std::nullopt;
  }
  return candidate;
}

// Needs at least one segment, since it measures everything from the first one. Collinear segments
// fix no plane and segments out of plane share none; both give nothing.
std::optional<V3> PlaneOfSegments(const std::vector<Segment>& segments) {
  const P3 p0 = segments.front().a;
  const V3 e0 = segments.front().b - p0;
  // The cross product below has the length of e0 times the point's distance from the first line,
  // so the threshold grows with e0. For a length of 10 the scale is 100 and a point must lie more
  // than 10 tolerances off the line; the floor of 1.0 keeps the threshold from vanishing for short
  // edges.
  const double scale = std::max(cgmath::LengthSquared(e0), 1.0);
  std::optional<V3> normal;
  for (const Segment& s : segments) {
    for (const P3& q : {s.a, s.b}) {
      const V3 n = cgmath::Cross(e0, q - p0);
      if (cgmath::Length(n) > scale * cgmath::kDistanceTolerance) {
        normal = Unit(n);
        break;
      }
    }
    // The break above leaves only the inner loop; this one stops the search at the first point off
    // the line.
    if (normal) break;
  }
  if (!normal) return std::nullopt;
  for (const Segment& s : segments) {
    for (const P3& q : {s.a, s.b}) {
      if (std::abs(cgmath::Dot(q - p0, *normal)) > cgmath::kDistanceTolerance) return std::nullopt;
    }
  }
  return normal;
}

// Tries the most specific answer first: the adjoining faces' normal, then the plane the edges lie
// in, then a context axis square to every segment, and last a direction built from the least
// aligned axis.
V3 NaturalEdgeDirection(const std::vector<model::Edge>& edges, const std::vector<Segment>& segments,
                        const cgmath::Affine3<double>& m) {
  if (const std::optional<V3> common = CommonFaceNormal(edges, segments, m)) return *common;
  if (const std::optional<V3> plane = PlaneOfSegments(segments)) return *plane;
  const std::array<V3, 3> axes = ContextAxes(m);
  // Blue comes first, so a lone line along red goes along blue although green is square to it too.
  for (const V3& axis : {axes[2], axes[0], axes[1]}) {
    const bool square = std::all_of(segments.begin(), segments.end(), [&](const Segment& s) {
      return std::abs(cgmath::Dot(Unit(s.b - s.a), axis)) <= cgmath::kDistanceTolerance;
    });
    if (square) return axis;
  }
  // Takes the axis least aligned with the first segment and removes the part along it. For u = (1,
  // 2, 2)/3 on plain axes the dots are 1/3, 2/3 and 2/3, so red wins and leaves (8, -2, -2)/9,
  // which is square to u before the final normalising.
  const V3 u = Unit(segments.front().b - segments.front().a);
  V3 best = axes[2];
  if (std::abs(cgmath::Dot(axes[0], u)) < std::abs(cgmath::Dot(best, u))) best = axes[0];
  if (std::abs(cgmath::Dot(axes[1], u)) < std::abs(cgmath::Dot(best, u))) best = axes[1];
  return Unit(best - u * cgmath::Dot(best, u));
}

}  // namespace

// An empty result means "push this face alone": BeginFace branches on it. It is empty when the
// face isn't selected or when fewer than two selected faces are valid and belong to the context
// being edited.
std::vector<model::Face> ExtrudeTool::SelectedFacesWith(const ToolContext& context, const model::Face& face) const {
  const model::Selection& selection = context.binding->selection.get();
  if (!selection.Contains(face)) return {};
  const model::Entities entities = context.binding->editPath.get().Context();
  std::vector<model::Face> faces;
  for (const model::DrawingElement& element : selection.Elements()) {
    // AsFace wraps the id without looking at the kind, so the kind has to be tested before it.
    if (element.Kind() != model::EntityKind::Face || !element.IsValid() || !entities.Contains(element)) continue;
    faces.push_back(AsFace(element));
  }
  if (faces.size() < 2) return {};
  return faces;
}

// A selected edge brings every valid selected edge with it. An unselected edge counts only when it
// borders no face, and then brings its whole curve if it has one.
std::vector<model::Edge> ExtrudeTool::EdgesToExtrude(const ToolContext& context, const model::Edge& edge) const {
  const model::Selection& selection = context.binding->selection.get();
  if (selection.Contains(edge)) {
    std::vector<model::Edge> edges;
    for (const model::DrawingElement& element : selection.Elements()) {
      if (element.Kind() == model::EntityKind::Edge && element.IsValid()) edges.push_back(AsEdge(element));
    }
    return edges;
  }
  // Returning nothing here makes UpdateHover pass on to the next hit, so pointing at a face's
  // border can still find the face.
  if (!edge.Faces().empty()) return {};
  if (const std::optional<model::Curve> curve = edge.Curve()) {
    std::vector<model::Edge> edges = curve->Edges();
    if (!edges.empty()) return edges;
  }
  return {edge};
}

// Clears the old hover first and stops at the first usable hit, so a face and edges are never
// hovered together. A failed pick leaves nothing hovered.
std::expected<void, ToolError> ExtrudeTool::UpdateHover(const ToolContext& context, cgmath::Point2<float> point) {
  hoveredFace_.reset();
  hoveredFaces_.clear();
  hoveredEdges_.clear();
  hoveredEdge_.reset();
  message_.clear();
  const model::InstancePath& active = context.binding->editPath.get();
  viewport::PickHelper picker = context.view.get().MakePickHelper(active);
  if (auto picked = picker.PickPoint(point, kPickAperture); !picked) {
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  for (std::uint64_t i = 0; i < picker.HitCount(); ++i) {
    const std::optional<model::DrawingElement> element = picker.HitElement(i);
    const std::optional<model::InstancePath> path = picker.HitAt(i);
    if (!element || !path) continue;
    // A hit under another instance path ends the search instead of being skipped, so geometry
    // behind it can't be hovered.
    if (!SameSteps(*path, active)) return {};
    if (element->Kind() == model::EntityKind::Face && element->IsValid()) {
      hoveredFace_ = AsFace(*element);
      hoveredFaces_ = SelectedFacesWith(context, *hoveredFace_);
      return {};
    }
    if (element->Kind() == model::EntityKind::Edge && element->IsValid()) {
      const model::Edge edge = AsEdge(*element);
      std::vector<model::Edge> list = EdgesToExtrude(context, edge);
      if (!list.empty()) {
        hoveredEdges_ = std::move(list);
        hoveredEdge_ = edge;
        return {};
      }
    }
  }
  return {};
}

// Needs hoveredFace_ to be set, as OnLeftButtonDown checks. state_ becomes Extruding only after
// the preparation and trial plan have succeeded, so an error returned earlier doesn't start a
// push.
ToolAnswer ExtrudeTool::BeginFace(const ToolContext& context, cgmath::Point2<float> point) {
  const model::Face face = *hoveredFace_;
  const model::InstancePath& active = context.binding->editPath.get();
  const cgmath::Affine3<double> transform = active.Transformation();
  const std::vector<std::vector<P3>> loops = model::FaceLoopPoints(face, transform);
  const std::optional<V3> normal = loops.empty() ? std::nullopt : model::NewellNormal(loops.front());
  const auto ray = context.view.get().PickRay(point);
  // A ray almost within the face's plane has no usable crossing point, and the division for t
  // would blow up. Leaving here happens before any member is changed.
  if (!normal || !ray || std::abs(cgmath::Dot(ray->direction, *normal)) < 1e-9) return ToolResult{};
  const V3 n = *normal;
  const V3 d = ray->direction;
  contextTransform_ = transform;
  faces_ = SelectedFacesWith(context, face);
  faceSelected_ = context.binding->selection.get().Contains(face);
  minDistance_.reset();
  maxDistance_.reset();
  // Only a lone face has limits. It is planned at distance 0.0 just to read them, and the
  // preparation is kept; a push of several faces runs with both limits unset.
  if (faces_.empty()) {
    auto prepared = model::PrepareExtrusion(face, contextTransform_);
    if (!prepared) {
      faces_.clear();
      return std::unexpected(ToolError::FromModelError(prepared.error()));
    }
    auto planned = model::PlanExtrusion(face, *prepared, 0.0);
    if (!planned) return std::unexpected(ToolError::FromModelError(planned.error()));
    preparation_ = std::move(*prepared);
    minDistance_ = model::MinDistance(**planned);
    maxDistance_ = model::MaxDistance(**planned);
  }
  // Meets the pick ray with the face's plane. For the plane z = 0 and a ray from (0, 0, 10) along
  // (0, 0, -1), t is 10 and origin_ lands on z = 0. Distances are measured from this point.
  const P3 p0 = loops.front().front();
  const double t = cgmath::Dot(n, p0 - ray->origin) / cgmath::Dot(n, d);
  origin_ = ray->origin + d * t;
  faceNormal_ = n;
  direction_ = n;
  axis_ = -1;
  faceJoined_ = false;
  // One boundary edge shared with another face is enough to count the face as joined, so both
  // loops stop there.
  for (const model::Loop& loop : face.Loops()) {
    for (const model::EdgeUse& use : loop.EdgeUses()) {
      if (use.Edge().Faces().size() >= 2) {
        faceJoined_ = true;
        break;
      }
    }
    if (faceJoined_) break;
  }
  // Seen from the front the ray runs against the normal and the sign is 1. Seen from behind it is
  // -1, so a push of -3 along the normal, towards the viewer, reads as 3 in the value box.
  displaySign_ = cgmath::Dot(d, direction_) < 0.0 ? 1.0 : -1.0;
  valueSign_ = 1.0;
  pushedFace_ = face;
  state_ = ExtrudeState::Extruding;
  stamp_.Capture(context);
  valueEntry_.units = context.binding->model.get().UnitSettings();
  pressPointer_ = dragAnchor_ = point;
  lastPointer_ = point;
  pressTime_ = Now(context.clock);
  pointerDown_ = true;
  UpdatePreview(context);
  return MakeHandledResult();
}

ToolAnswer ExtrudeTool::BeginEdges(const ToolContext& context, cgmath::Point2<float> point) {
  const auto ray = context.view.get().PickRay(point);
  if (!ray) return std::unexpected(ToolError::WithCode5(ray.error()));
  const P3 o = ray->origin;
  const V3 d = ray->direction;
  contextTransform_ = context.binding->editPath.get().Transformation();
  // A moved-from vector has no promised content, so it is cleared explicitly. hoveredEdge_ stays
  // set until the anchor and the selection test have used it.
  edges_ = std::move(hoveredEdges_);
  hoveredEdges_.clear();
  faceSelected_ = context.binding->selection.get().Contains(*hoveredEdge_);
  const cgmath::Affine3<double>& t = contextTransform_;
  {
    // Finds the point of the edge nearest to the pick ray. For an edge from (0, 0, 0) to (10, 0,
    // 0) and a ray from (3, 0, 5) straight down, ee is 100, den is 100 and s is 30/100, so origin_
    // is (3, 0, 0). An edge parallel to the ray gives s = 0, its start.
    const P3 a = t.ApplyPoint(hoveredEdge_->Start().Position());
    const P3 b = t.ApplyPoint(hoveredEdge_->End().Position());
    const V3 e = b - a;
    const V3 w = a - o;
    const double ee = cgmath::Dot(e, e);
    const double dd = cgmath::Dot(d, d);
    const double ed = cgmath::Dot(e, d);
    const double den = ee * dd - ed * ed;
    double s = den > 1e-12 ? (ed * cgmath::Dot(d, w) - dd * cgmath::Dot(e, w)) / den : 0.0;
    // The formula works on the infinite line; the clamp keeps the anchor on the edge itself.
    s = std::clamp(s, 0.0, 1.0);
    origin_ = a + e * s;
  }
  hoveredEdge_.reset();
  std::vector<Segment> segments;
  for (const model::Edge& edge : edges_) {
    segments.push_back({t.ApplyPoint(edge.Start().Position()), t.ApplyPoint(edge.End().Position())});
  }
  edgeDirection_ = NaturalEdgeDirection(edges_, segments, t);
  axis_ = -1;
  direction_ = edgeDirection_;
  distance_ = 0.0;
  distanceOffset_ = 0.0;
  // Edges have no front or back here, so the value shown is the plain distance along direction_.
  displaySign_ = 1.0;
  valueSign_ = 1.0;
  minDistance_.reset();
  maxDistance_.reset();
  state_ = ExtrudeState::Extruding;
  stamp_.Capture(context);
  valueEntry_.units = context.binding->model.get().UnitSettings();
  lastPointer_ = pressPointer_ = dragAnchor_ = point;
  pointerDown_ = true;
  UpdatePreview(context);
  return MakeHandledResult();
}

// Turns the pointer into a distance along direction_, then lets a Shift lock or a snap replace it,
// and applies the limits last.
std::expected<void, ToolError> ExtrudeTool::UpdateDrag(const ToolContext& context, Modifiers modifiers,
                                                       cgmath::Point2<float> point) {
  lastPointer_ = point;
  if (pointerDown_) {
    const float dx = point.x - pressPointer_.x;
    const float dy = point.y - pressPointer_.y;
    // The flag is only ever set here, so a pointer that strays and returns to the press point
    // still counts as dragged.
    if (std::sqrt(dx * dx + dy * dy) > kClickRadius) dragged_ = true;
  }
  viewport::View& view = context.view.get();
  const auto ray = view.PickRay(point);
  if (!ray) return std::unexpected(ToolError::WithCode5(ray.error()));
  const P3 o = ray->origin;
  const V3 d = ray->direction;
  const model::Camera& camera = view.Camera();
  const P3 eye = camera.GetEye();
  const double c = cgmath::Dot(direction_, d);
  const V3 g = Unit(origin_ - eye);
  const double gd = cgmath::Dot(g, direction_);
  double t = 0.0;
  // 1 - c² is the squared sine of the angle between push line and ray, so 0.01 is about 5.7
  // degrees. Closer than that, the nearest-point formula swings wildly or divides by zero, and
  // pixel travel is used instead. The sight line to the anchor must pass the same test.
  if (1.0 - c * c > 0.01 && 1.0 - gd * gd > 0.01) {
    const V3 r = o - origin_;
    t = (cgmath::Dot(direction_, r) - c * cgmath::Dot(d, r)) / (1.0 - c * c);
  } else {
    // One pixel's length at the anchor's depth; a parallel view has one scale at every depth.
    const double depth =
        camera.IsPerspective() ? cgmath::Length(eye - origin_) : cgmath::Length(camera.GetTarget() - eye);
    const double height = std::max<double>(view.Size().height, 1.0);
    const double fov = camera.GetFieldOfView() * std::numbers::pi / 180.0;
    // With depth 10, a 90 degree field of view and a height of 1000, one pixel is worth 0.02, so
    // 50 pixels towards smaller y give 1.0. displaySign_ makes that direction raise the shown
    // value.
    t = static_cast<double>(dragAnchor_.y - point.y) * (2.0 * depth * std::tan(fov / 2.0) / height) * displaySign_;
  }
  // After a pause the pointer may be elsewhere. If distance_ is 5 and t is now 2, the offset
  // becomes 3, so the push continues from 5 without a jump.
  if (reanchor_) {
    distanceOffset_ = distance_ - t;
    reanchor_ = false;
  }
  // Typing freezes distance_, but the pointer, the drag flag and the new offset above are already
  // recorded.
  if (IsTyping()) return {};
  distance_ = t + distanceOffset_;
  report_.reset();
  if ((modifiers & kShift) != 0 && lockedDistance_) {
    distance_ = *lockedDistance_;
  } else {
    const model::InstancePath& active = context.binding->editPath.get();
    viewport::InputPoint input;
    if (auto picked = input.Pick(view, active, point); !picked) {
      return std::unexpected(ToolError::WithCode5(picked.error()));
    }
    const bool pointLike = input.IsValid() && InputPointHasKind(input);
    bool faceSnap = false;
    if (input.IsValid()) {
      if (const std::optional<model::Face> f = input.Face()) {
        // The pushed face is always parallel to itself and would hold the distance at 0, so it is
        // no snap target by itself; point-like inferences on it still count.
        const bool itself = pushedFace_ && *f == *pushedFace_ && input.IsOnEntity(active);
        if (!itself && f->IsValid()) {
          const cgmath::Affine3<double> faceTransform =
              input.FaceTransform().value_or(cgmath::Affine3<double>::Identity());
          const std::vector<std::vector<P3>> loops = model::FaceLoopPoints(*f, faceTransform);
          const std::optional<V3> normal = loops.empty() ? std::nullopt : model::NewellNormal(loops.front());
          // Only a face parallel to the push can be matched by a single distance; either facing is
          // accepted.
          faceSnap = normal && std::abs(cgmath::Dot(*normal, direction_)) > cgmath::kParallelCosine;
        }
      }
    }
    if (pointLike || faceSnap) {
      // Keeps only the part along the push. From origin (0, 0, 0) along (0, 0, 1), a point at (7,
      // 2, 5) gives 5, and the report shows (0, 0, 5) rather than the picked point.
      distance_ = cgmath::Dot(input.Position() - origin_, direction_);
      InputPointReport report;
      for (const viewport::InferenceKind kind : input.InferenceKinds()) {
        report.kinds.push_back(static_cast<std::uint32_t>(kind));
      }
      report.kinds.push_back(static_cast<std::uint32_t>(viewport::InferenceKind::PerpendicularToFace));
      report.position = origin_ + direction_ * distance_;
      report_ = std::move(report);
    }
  }
  // The limits were planned along the face's normal, so they don't apply to a lone face locked to
  // an axis.
  const bool limited = axis_ < 0 || !edges_.empty() || !faces_.empty();
  if (limited && minDistance_) distance_ = std::max(*minDistance_, distance_);
  if (limited && maxDistance_) distance_ = std::min(*maxDistance_, distance_);
  // At zero the previous sign is kept, so a typed number still goes the way the pointer last went.
  if (std::abs(distance_) > 1e-9) valueSign_ = distance_ * displaySign_ < 0.0 ? -1.0 : 1.0;
  UpdatePreview(context);
  return {};
}

// Sets only the direction; the caller must measure the distance again. A negative axis returns to
// the face's normal or the edges' natural direction.
void ExtrudeTool::SetAxis(int axis) {
  axis_ = axis;
  if (axis < 0) {
    direction_ = edges_.empty() ? faceNormal_ : edgeDirection_;
    return;
  }
  V3 v = ContextAxes(contextTransform_)[static_cast<std::size_t>(axis)];
  // A face normal of (0, 0, -1) locked to blue gives (0, 0, -1), so positive distances still leave
  // the front of the face. Edges keep the axis as it is.
  if (edges_.empty() && cgmath::Dot(v, faceNormal_) < 0.0) v = -v;
  direction_ = v;
}

}  // namespace tools
