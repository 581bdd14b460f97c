// The Flip tool: its planes, pointer and keys, the mirror commit, drawing and guidance.
#include "tools/FlipTool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "tools/PlaneBasis.h"
#include "tools/ToolHelpers.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;
using Corners = std::array<Point, 4>;

// Shared cut-off for near-parallel directions, applied to 1 - cos² between the drag axis and the
// ray, and to the cosine between a plane normal and the ray.
constexpr double kParallel = 1e-8;

struct Rgba {
  float r, g, b, a;
};
// Indexed by plane number in Draw, the three box planes first and then kFacePlane, so the order
// must match the plane numbering.
constexpr Rgba kPlaneColours[] = {
    {1.0f, 0.15f, 0.15f, 0.25f}, {0.15f, 0.85f, 0.2f, 0.25f}, {0.2f, 0.4f, 1.0f, 0.25f}, {0.9f, 0.15f, 0.85f, 0.3f}};

constexpr KeyHint kHints[] = {{"CTRL", "", "", "Toggle copy"},
                              {"ALT", "", "", "Toggle axes"},
                              {"ARROWS", "", "", "Lock axis"},
                              {"ESC", "", "", "Cancel"}};

// A vector that cannot be normalized comes back unchanged, so the result is not guaranteed to have
// length 1.
Vector Unit(const Vector& v) { return cgmath::Normalized(v).value_or(v); }

// Pick ray with its direction brought to length 1, which AxisParameterAt relies on. Gives nullopt
// when the view has no ray or the direction cannot be normalized.
std::optional<cgmath::Ray<double>> UnitRay(const viewport::View& view, cgmath::Point2<float> point) {
  auto ray = view.PickRay(point);
  if (!ray) return std::nullopt;
  const std::optional<Vector> d = cgmath::Normalized(ray->direction);
  if (!d) return std::nullopt;
  ray->direction = *d;
  return *ray;
}

bool WithinClick(cgmath::Point2<float> a, cgmath::Point2<float> b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  // The limit is inclusive and measured as a straight distance: an offset of (3, 2) is about 3.6
  // and still a click, (3, 3) is about 4.2 and a drag.
  return std::sqrt(dx * dx + dy * dy) <= 4.0f;
}

}  // namespace

// ---- Lifecycle ------------------------------------------------------------------------------

void FlipTool::Reset(viewport::View& view) {
  // Copy mode and axis mode are left alone here, so they outlast a cancel, a suspend and a commit;
  // Deactivate is what clears them.
  targets_.Reset();
  activePlane_ = kNoPlane;
  dragging_ = false;
  message_.clear();
  inputPoint_.Clear();
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
}

void FlipTool::Deactivate(const ToolContext& context) {
  Reset(context.view.get());
  copy_ = false;
  modelAxes_ = false;
}

void FlipTool::Suspend(const ToolContext& context) { Reset(context.view.get()); }
void FlipTool::Cancel(const ToolContext& context, CancelReason) { Reset(context.view.get()); }

// Gatekeeper for the handlers: true means that targets are captured and their frame is computed.
// Targets that are no longer current, or whose frame cannot be computed, reset the whole tool,
// including a drag in progress. An empty selection returns false without a reset, so message_
// stays visible.
bool FlipTool::EnsureTargets(const ToolContext& context) {
  if (targets_.IsCurrent(context)) {
    if (targets_.stamp.Path()) return true;
    if (!context.binding || context.binding->selection.get().Elements().empty()) return false;
    targets_.Capture(context, std::nullopt);
    // The axis mode is read only at capture, so a change of modelAxes_ has no effect until the
    // targets are reset and captured again.
    if (targets_.ComputeFrame(context.view.get(), modelAxes_ ? 0 : 1)) return true;
  }
  Reset(context.view.get());
  return false;
}

// ---- Planes ---------------------------------------------------------------------------------

std::array<Point, 4> FlipTool::PlaneCorners(std::int32_t index) const {
  // The corners run round the quad in order. Callers rely on this: q[1] - q[0] and q[3] - q[0] are
  // taken as its two edges, and Draw joins neighbours to form the outline.
  const cgmath::BBox3<double>& box = targets_.frameBox;
  const Vector e = box.max - box.min;
  if (index == kFacePlane) {
    // Half the side of the face plane's square, taken from the box diagonal after the frame is
    // applied. A diagonal of 10 gives 5.5, a square 11 wide.
    const double h = 0.55 * cgmath::Length(targets_.frame.ApplyVector(e));
    const auto [t1, t2] = PlaneBasis(planeNormal_);
    const Point& o = planeOrigin_;
    return {o - t1 * h - t2 * h, o + t1 * h - t2 * h, o + t1 * h + t2 * h, o - t1 * h + t2 * h};
  }
  // The quad spans the two axes other than its own: index 0 spans 1 and 2, index 1 spans 2 and 0.
  // This cyclic order also sets the sign of the normal in SetActivePlane.
  const int a = (index + 1) % 3;
  const int b = (index + 2) % 3;
  // Each half side reaches 5% of the box's extent past its edge, but is at least 15% of the
  // diagonal so that a flat box still gets a usable quad. For extents (10, 0, 0), plane 0 gets
  // half sides of 1.5 and 1.5, plane 1 gets 1.5 and 5.5.
  const double g = 0.15 * cgmath::Length(e);
  const double ha = std::max(g, 0.55 * e[a]);
  const double hb = std::max(g, 0.55 * e[b]);
  const Point c = AsPoint((box.min.AsVector() + box.max.AsVector()) * 0.5);
  const auto at = [&](double u, double v) {
    Point p = c;
    p[a] += u;
    p[b] += v;
    return targets_.frame.ApplyPoint(p);
  };
  Corners corners{at(-ha, -hb), at(ha, -hb), at(ha, hb), at(-ha, hb)};
  // The box planes are rebuilt around the box centre on every call, so the dragged one is shifted
  // by the distance its origin has moved since the press.
  if (dragging_ && activePlane_ == index) {
    const Vector shift = planeOrigin_ - dragStartOrigin_;
    for (Point& q : corners) q = q + shift;
  }
  return corners;
}

void FlipTool::SetActivePlane(std::int32_t axis) {
  activePlane_ = axis;
  const cgmath::BBox3<double>& box = targets_.frameBox;
  planeOrigin_ = targets_.frame.ApplyPoint(AsPoint((box.min.AsVector() + box.max.AsVector()) * 0.5));
  const Corners q = PlaneCorners(axis);
  // The normal is taken from the transformed edges, not from a frame axis, so it stays
  // perpendicular to the quad even if the frame skews it.
  planeNormal_ = Unit(cgmath::Cross(q[1] - q[0], q[3] - q[0]));
}

// Signed distance from anchor along axis to the point nearest the pick ray. Both directions must
// have length 1. With the anchor at 0, axis x and a ray from (3, 0, 5) straight down z, r is 0 and
// the result is 3.
std::optional<double> FlipTool::AxisParameterAt(const viewport::View& view, cgmath::Point2<float> point,
                                                const Point& anchor, const Vector& axis) const {
  const std::optional<cgmath::Ray<double>> ray = UnitRay(view, point);
  if (!ray) return std::nullopt;
  const double r = cgmath::Dot(axis, ray->direction);
  // When the ray runs along the axis the divisor goes to zero and no nearest point stands out, so
  // the caller gets nothing.
  if (1.0 - r * r < kParallel) return std::nullopt;
  const Vector w = ray->origin - anchor;
  return (cgmath::Dot(axis, w) - r * cgmath::Dot(ray->direction, w)) / (1.0 - r * r);
}

// Without a drag this picks the plane under the pointer; during a drag it slides the chosen plane
// along its normal. Call it only after EnsureTargets has returned true, because it dereferences
// the target path.
void FlipTool::UpdatePlane(const ToolContext& context, cgmath::Point2<float> point) {
  const viewport::View& view = context.view.get();
  const model::InstancePath& path = *targets_.stamp.Path();
  if (!dragging_) {
    // Every hover starts from no plane, so moving off a plane deselects it.
    activePlane_ = kNoPlane;
    const std::optional<cgmath::Ray<double>> ray = UnitRay(view, point);
    if (!ray) return;
    const Point& o = ray->origin;
    const Vector& d = ray->direction;
    double best = std::numeric_limits<double>::infinity();
    for (std::int32_t i = 0; i < 3; ++i) {
      const Corners q = PlaneCorners(i);
      const Vector e1 = q[1] - q[0];
      const Vector e3 = q[3] - q[0];
      const Vector n = Unit(cgmath::Cross(e3, e1));
      const double along = cgmath::Dot(n, d);
      if (std::abs(along) < kParallel) continue;
      const double t = cgmath::Dot(q[0] - o, n) / along;
      // Keeps the nearest quad in front of the ray origin. Written as a negated test so that a NaN
      // distance is skipped too.
      if (!(t >= 0.0 && t < best)) continue;
      const Vector w = (o + d * t) - q[0];
      // Solves w = u * e1 + v * e3 by least squares, which also holds when the edges are not
      // perpendicular. For e1 = (4, 0, 0), e3 = (0, 2, 0) and w = (1, 1, 0), det is 64, u is 0.25
      // and v is 0.5, so the hit is inside.
      const double a11 = cgmath::Dot(e1, e1);
      const double a12 = cgmath::Dot(e1, e3);
      const double a22 = cgmath::Dot(e3, e3);
      const double b1 = cgmath::Dot(w, e1);
      const double b2 = cgmath::Dot(w, e3);
      const double det = a11 * a22 - a12 * a12;
      const double u = (b1 * a22 - b2 * a12) / det;
      const double v = (a11 * b2 - a12 * b1) / det;
      if (u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0) {
        SetActivePlane(i);
        best = t;
      }
    }
    // Box planes take precedence: a face is considered only when the ray misses all three quads,
    // even if the face is nearer.
    if (activePlane_ != kNoPlane) return;
    if (!inputPoint_.Pick(view, path, point) || !inputPoint_.IsValid()) return;
    const std::optional<model::Face> face = inputPoint_.Face();
    if (!face) return;
    const std::optional<Vector> normal = face->Normal();
    if (!normal) return;
    const Affine placed = inputPoint_.FaceTransform().value_or(Affine::Identity());
    const auto [t1, t2] = PlaneBasis(*normal);
    // Two directions in the face are transformed and then crossed. Transforming the normal itself
    // would tilt it off the face under uneven scaling.
    planeNormal_ = Unit(cgmath::Cross(placed.ApplyVector(t1), placed.ApplyVector(t2)));
    planeOrigin_ = inputPoint_.Position();
    activePlane_ = kFacePlane;
    return;
  }
  // Small movements leave the plane where it is, so a plain click mirrors at the position that was
  // pressed.
  if (WithinClick(point, pressPoint_)) return;
  if (const std::optional<double> s = AxisParameterAt(view, point, dragAnchor_, planeNormal_)) {
    // Only the change since the press counts, so the plane does not jump to the pointer: pressed
    // at 2 and now at 5 moves it by 3.
    planeOrigin_ = dragStartOrigin_ + planeNormal_ * (*s - pressParameter_);
  }
  if (inputPoint_.Pick(view, path, point) && inputPoint_.IsValid() && inputPoint_.Mode() == 0) {
    const Point w = inputPoint_.Position();
    // A pick in this mode overrides the free drag and puts the plane through the picked point.
    // Only the part along the normal is used: with normal z, start (0, 0, 1) and pick (7, 2, 4),
    // the origin becomes (0, 0, 4).
    planeOrigin_ = dragStartOrigin_ + planeNormal_ * cgmath::Dot(w - dragStartOrigin_, planeNormal_);
  }
}

Affine FlipTool::MirrorTransform() const {
  // Reflection I - 2nnᵀ written column by column; it is a true mirror only if n has length 1.
  const Vector& n = planeNormal_;
  Affine f;
  f.x_axis = Vector{1, 0, 0} - n * (2.0 * n.x);
  f.y_axis = Vector{0, 1, 0} - n * (2.0 * n.y);
  f.z_axis = Vector{0, 0, 1} - n * (2.0 * n.z);
  // Keeps points of the plane fixed. With normal x and origin (3, 0, 0) the translation is 3 -
  // (-3) = 6, so x = 5 maps to -5 + 6 = 1.
  f.translation = planeOrigin_.AsVector() - f.ApplyVector(planeOrigin_.AsVector());
  return f;
}

// ---- Events ---------------------------------------------------------------------------------

ToolAnswer FlipTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (EnsureTargets(context)) UpdatePlane(context, point);
  return ToolResult(true);
}

ToolAnswer FlipTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  viewport::View& view = context.view.get();
  message_.clear();
  if (EnsureTargets(context)) {
    UpdatePlane(context, point);
    if (activePlane_ >= 0) {
      dragging_ = true;
      pressPoint_ = point;
      dragStartOrigin_ = planeOrigin_;
      dragAnchor_ = planeOrigin_;
      if (const std::optional<cgmath::Ray<double>> ray = UnitRay(view, point)) {
        const double along = cgmath::Dot(ray->direction, planeNormal_);
        if (std::abs(along) > kParallel) {
          // Anchors the drag where the press ray meets the plane, so movement is measured from the
          // grabbed spot. If the plane is seen edge-on, the anchor stays at the plane origin.
          dragAnchor_ = ray->origin + ray->direction * (cgmath::Dot(planeOrigin_ - ray->origin, planeNormal_) / along);
        }
      }
      pressParameter_ = AxisParameterAt(view, point, dragAnchor_, planeNormal_).value_or(0.0);
    }
    return ToolResult(true);
  }
  if (!context.binding) return ToolResult{};
  const std::expected<bool, ToolError> selected = SelectTargetUnderPointer(context, point);
  if (!selected) return std::unexpected(selected.error());
  // Captures the new selection at once, so the planes are ready without waiting for a pointer
  // move.
  if (*selected) EnsureTargets(context);
  return ToolResult(true);
}

ToolAnswer FlipTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!dragging_ || !EnsureTargets(context) || !dragging_) return ToolResult{};
  // Must run while dragging_ is still set; otherwise it would take the hover branch, pick a plane
  // afresh and lose the dragged position.
  UpdatePlane(context, point);
  dragging_ = false;
  return Commit(context);
}

ToolAnswer FlipTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  // Key repeat is ignored, because holding Ctrl or Alt would otherwise keep switching the mode
  // back and forth.
  if (repeat) return ToolResult{};
  if (key == ToolKey::Alt) {
    // Dropping the targets makes EnsureTargets below capture them again in the new axes. This also
    // ends a drag in progress.
    Reset(context.view.get());
    modelAxes_ = !modelAxes_;
    EnsureTargets(context);
    return ToolResult(true);
  }
  if (key == ToolKey::Ctrl) {
    copy_ = !copy_;
    return ToolResult(true);
  }
  const int axis = ArrowKeyAxisIndex(key);
  // Arrow keys do nothing during a drag. Otherwise they choose a box plane through the box centre
  // and commit immediately, with no click needed.
  if (axis < 0 || !EnsureTargets(context) || dragging_) return ToolResult{};
  SetActivePlane(axis);
  return Commit(context);
}

ToolAnswer FlipTool::Commit(const ToolContext& context) {
  if (!EnsureTargets(context) || activePlane_ == kNoPlane) return ToolResult{};
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(copy_ ? "Mirror Copy" : "Flip");
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  const Affine& world = targets_.stamp.Transform();
  // The mirror is built in world space, but the entities are changed in their own context, so it
  // is wrapped in the context's transform. With a context shifted by 10 and a mirror at x = 12,
  // local 5 goes to world 15, then 9, then local -1, a mirror at local 2.
  const Affine local = world.Inverse() * MirrorTransform() * world;
  model::Entities entities = targets_.stamp.Path()->Context();
  std::vector<model::DrawingElement> copies;
  if (copy_) {
    auto copied = entities.CopyEntities(*operation, targets_.elements, local);
    if (!copied) return std::unexpected(ToolError::FromModelError(copied.error()));
    copies = std::move(*copied);
  } else if (auto moved = entities.TransformEntities(*operation, targets_.elements, local); !moved) {
    return std::unexpected(ToolError::FromModelError(moved.error()));
  }
  auto changes = operation->Commit();
  if (!changes) return std::unexpected(ToolError::FromModelError(changes.error()));
  // The flip stands from here on: a refused selection of the copies is shown, not returned.
  std::string refusal = copy_ ? targets_.SelectCopies(context, copies) : std::string();
  // The order matters: Reset drops targets_, so the copies are selected before it, and it clears
  // message_, so the refusal is stored after it.
  Reset(context.view.get());
  message_ = std::move(refusal);
  return ToolResult(true, std::move(*changes));
}

// ---- Drawing and guidance -------------------------------------------------------------------

void FlipTool::Draw(const ToolContext& context) {
  if (!EnsureTargets(context)) return;
  viewport::View& view = context.view.get();
  // The three box planes are drawn every time; the face plane joins them only while it is the
  // active one, since its origin and normal are set only then.
  const std::int32_t last = activePlane_ == kFacePlane ? kFacePlane : 2;
  for (std::int32_t i = 0; i <= last; ++i) {
    const Corners q = PlaneCorners(i);
    const Rgba& c = kPlaneColours[i];
    const bool active = i == activePlane_;
    view.SetOverlayColor(c.r, c.g, c.b, active ? 0.5f : c.a);
    // Two triangles sharing the diagonal from q[0] to q[2].
    const Point fill[] = {q[0], q[1], q[2], q[0], q[2], q[3]};
    view.AddOverlayPrimitive(viewport::OverlayPrimitiveKind::Triangles, fill);
    view.SetOverlayColor(c.r, c.g, c.b, 1.0f);
    view.SetOverlayLineWidth(active ? 3.0f : 1.5f);
    view.SetOverlayLineStyle(viewport::LineStyle::Solid);
    const Point outline[] = {q[0], q[1], q[1], q[2], q[2], q[3], q[3], q[0]};
    view.AddOverlayLines(outline);
  }
  if (activePlane_ < 0) return;
  view.SetOverlayColor(1.0f, 0.65f, 0.0f, 1.0f);
  view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
  // The preview takes the world-space mirror, not the local form that Commit passes to the
  // entities.
  targets_.DrawPreview(view, MirrorTransform(), copy_);
}

bool FlipTool::IsCopyMode() const { return copy_; }

std::string_view FlipTool::StatusText() const { return Guidance().prompt; }

ToolGuidance FlipTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt =
      copy_ ? "Click or drag a plane to mirror a copy." : "Click or drag a plane; hover a face for a custom plane.";
  guidance.keyHints = kHints;
  guidance.toggles[0] = {"Copy", copy_};
  guidance.toggles[1] = {"Model axes", modelAxes_};
  // A stored message replaces the usual prompt and is flagged as one; it stays until the next
  // Reset or left press clears it.
  if (!message_.empty()) {
    guidance.prompt = message_;
    guidance.promptIsMessage = true;
  }
  return guidance;
}

}  // namespace tools
