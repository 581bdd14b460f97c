// The Offset tool's distance and result: the distance from the pointer with point snaps on
// the offset plane, the preview from the planar offset engine, and the commit that writes
// the offset as edges and curves in one "Offset" step.
#include <algorithm>
#include <cmath>

#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "tools/OffsetTool.h"
#include "tools/ToolHelpers.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;

constexpr std::string_view kStepName = "Offset";
constexpr std::string_view kShallow = "View the offset plane at a less shallow angle.";
constexpr std::string_view kBadDistance = "Enter a nonzero distance, optionally with metric or imperial units.";
constexpr std::string_view kNoChange = "The offset lies on existing edges, so nothing changed. Try another distance.";
constexpr float kClickRadius = 4.0f;

ToolResult Answer(bool handled) {
  ToolResult result;
  result.handled = handled;
  return result;
}

// Shared by curve and edge insertion, so both parts of a contour are written with the same fill
// settings.
model::FaceFill OffsetFill() {
  model::FaceFill fill;
  fill.fill = true;
  fill.includeExisting = false;
  return fill;
}

// Fills error only when it returns false; aborting the operation is left to Commit.
bool AddCurveRun(model::Entities& entities, model::ModelOperation& operation, const std::vector<P3>& points,
                 bool isCircle, ToolError& error) {
  auto added = entities.AddCurve(operation, points, isCircle, OffsetFill());
  if (added) return true;
  error = ToolError::FromModelError(added.error());
  return false;
}

bool AddSegment(model::Entities& entities, model::ModelOperation& operation, const P3& a, const P3& b,
                ToolError& error) {
  auto added = entities.AddEdge(operation, a, b, std::nullopt, OffsetFill());
  if (added) return true;
  error = ToolError::FromModelError(added.error());
  return false;
}

/// Writes one offset contour (context coordinates) as curves and edges.
bool AddContour(model::Entities& entities, model::ModelOperation& operation, const model::Contour& contour,
                const std::vector<bool>& circles, ToolError& error) {
  const std::vector<P3>& p = contour.points;
  const std::size_t n = p.size();
  // Number of segments: four points make four segments when closed and three when open. An empty
  // or single-point open contour has none and counts as success.
  const std::size_t s = contour.closed ? n : (n == 0 ? 0 : n - 1);
  if (s == 0) return true;
  const std::vector<std::uint64_t>& ids = contour.curves;
  // Curve ids are used only when there is one per segment; otherwise each segment is written as a
  // plain edge.
  const bool hasIds = ids.size() == s;
  // One curve covers the whole contour, so it goes in as a single run. This is the only case that
  // can stay a circle.
  if (hasIds && ids.front() != model::kNoCurve &&
      std::all_of(ids.begin(), ids.end(), [&](std::uint64_t id) { return id == ids.front(); })) {
    std::vector<P3> run = p;
    // Contours do not repeat their first point, so a closed run has to add it to close.
    if (contour.closed) run.push_back(p.front());
    const bool circle = contour.closed && ids.front() < circles.size() && circles[ids.front()];
    return AddCurveRun(entities, operation, run, circle, error);
  }
  const auto idOf = [&](std::size_t segment) { return hasIds ? ids[segment % s] : model::kNoCurve; };
  std::size_t start = 0;
  // Starts a closed contour where the curve id changes, so that a curve crossing the end of the
  // list is not split. For ids 0, 0, 5, 0 the start is 2, giving the order 5, 0, 0, 0: one edge,
  // then one curve of three segments.
  if (contour.closed && hasIds) {
    for (std::size_t i = 0; i < s; ++i) {
      if (ids[i] != ids[(i + s - 1) % s]) {
        start = i;
        break;
      }
    }
  }
  // Holds s + 1 points so that segment i runs from rotated[i] to rotated[i + 1]. For a closed
  // contour the modulo makes the last point equal the first.
  std::vector<P3> rotated(s + 1);
  for (std::size_t j = 0; j <= s; ++j) rotated[j] = p[(start + j) % n];
  std::size_t j = 0;
  while (j < s) {
    const std::uint64_t id = idOf(start + j);
    std::size_t k = j + 1;
    if (hasIds) {
      while (k < s && idOf(start + k) == id) ++k;
    }
    // Only runs of two or more segments on the same curve become a curve; single segments and
    // those without a curve become edges.
    if (id != model::kNoCurve && k - j >= 2) {
      // A run of k - j segments needs k - j + 1 points, hence the extra one at the end: j = 1 and
      // k = 4 take points 1 to 4.
      const std::vector<P3> run(rotated.begin() + static_cast<std::ptrdiff_t>(j),
                                rotated.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      if (!AddCurveRun(entities, operation, run, false, error)) return false;
    } else {
      for (std::size_t i = j; i < k; ++i) {
        if (!AddSegment(entities, operation, rotated[i], rotated[i + 1], error)) return false;
      }
    }
    j = k;
  }
  return true;
}

}  // namespace

// Turns the pointer position into a signed distance, unless a value is being typed, and then
// refreshes the preview. Needs a binding for the pick; PointOnOffsetPlane returns nothing without
// an active target, so activeTarget_ is set where it is dereferenced.
void OffsetTool::UpdateDistance(const ToolContext& context, cgmath::Point2<float> point) {
  if (buttonDown_) {
    const float dx = point.x - pressPoint_.x;
    const float dy = point.y - pressPoint_.y;
    // Once set, dragged_ stays set when the pointer comes back to the press point. An offset of
    // (3, 4) has length 5 and counts as a drag; (2, 3) does not.
    if (std::sqrt(dx * dx + dy * dy) > kClickRadius) dragged_ = true;
  }
  if (!IsTyping()) {
    const std::optional<P3> onPlane = PointOnOffsetPlane(context, point);
    if (!onPlane) {
      preview_.clear();
      message_ = kShallow;
      return;
    }
    P3 p = *onPlane;
    viewport::View& view = context.view.get();
    viewport::InputPoint input;
    const auto picked = input.Pick(view, context.binding->editPath.get(), point);
    // A snapped point counts only when it lies within 1e-8 of the offset plane. Other snaps are
    // ignored, not projected, and the plain ray hit is used.
    if (picked && input.IsValid() && InputPointHasKind(input) &&
        std::abs(cgmath::Dot(input.Position() - anchor_, activeTarget_->normal)) < 1e-8) {
      p = input.Position();
      view.SetCursorTooltip(std::string{input.Label()});
    } else {
      view.SetCursorTooltip(std::string{});
    }
    // Only movement along direction_ counts. With the anchor at the origin and direction (1, 0,
    // 0), the point (3, 4, 0) gives 3; a point on the opposite side gives a negative distance.
    distance_ = cgmath::Dot(p - anchor_, direction_);
  }
  UpdatePreview();
}

// Rebuilds preview_ from distance_ or the typed text. A failure leaves the preview empty and sets
// message_; a zero pointer distance leaves both empty.
void OffsetTool::UpdatePreview() {
  message_.clear();
  preview_.clear();
  if (!activeTarget_) return;
  if (IsTyping()) {
    const std::optional<double> v = valueEntry_.ParseLength();
    if (!v || std::abs(*v) <= 1e-9) {
      message_ = kBadDistance;
      return;
    }
    // The typed sign is relative to the side chosen when typing began. With signFactor_ at -1,
    // typing -2 gives +2.
    distance_ = *v * signFactor_;
  }
  if (std::abs(distance_) <= 1e-9) return;
  cgmath::Vector3<double> normal = activeTarget_->normal;
  auto offset = model::OffsetPlanarBoundary(activeTarget_->contours, normal, distance_, overlaps_);
  if (!offset) {
    message_ = offset.error().message;
    return;
  }
  preview_ = std::move(*offset);
}

// Writes the preview as one operation. With amend set, the previous offset is taken back inside
// the same operation and replaced, so there is still one step.
ToolAnswer OffsetTool::Commit(const ToolContext& context, bool amend) {
  UpdatePreview();
  buttonDown_ = false;
  secondPress_ = false;
  // Nothing to write: the event counts as handled and the state stays as it is, so the user can
  // try another distance.
  if (preview_.empty() || !message_.empty()) return Answer(true);

  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string{kStepName});
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  if (amend) {
    // Must run before the new geometry is added, so that the new offset does not meet the edges of
    // the old one.
    if (auto reverted = operation->RevertLastCommitted(stamp_.Revision()); !reverted) {
      operation->Abort();
      return std::unexpected(ToolError::FromModelError(reverted.error()));
    }
  }
  model::Entities entities = context.binding->editPath.get().Context();
  // Target points carry the edit path's transformation, while entities are added in context
  // coordinates, so each point is mapped back first.
  const cgmath::Affine3<double> toContext = stamp_.Transform().Inverse();
  std::vector<bool> circles;
  circles.reserve(activeTarget_->curves.size());
  // Parallel to activeTarget_->curves: contour curve ids index this list, so each curve needs an
  // entry, valid or not.
  for (const model::Curve& curve : activeTarget_->curves) {
    const bool arc = curve.IsValid() && curve.Kind() == model::EntityKind::ArcCurve;
    circles.push_back(arc && model::ArcCurve(curve.State(), curve.Id()).IsCircle());
  }
  ToolError error;
  for (const model::Contour& contour : preview_) {
    model::Contour local = contour;
    for (P3& p : local.points) p = toContext.ApplyPoint(p);
    if (!AddContour(entities, *operation, local, circles, error)) {
      // Aborting here also drops the contours already added by this operation.
      operation->Abort();
      return std::unexpected(error);
    }
  }
  if (!operation->HasChanges()) {
    operation->Abort();
    // Cleared so that Guidance shows the message; while invalid text is being typed it would hold
    // the message back.
    valueEntry_.text.clear();
    message_ = kNoChange;
    return Answer(true);
  }
  auto closed = amend ? operation->Amend(stamp_.Revision()) : operation->Commit();
  if (!closed) {
    operation->Abort();
    return std::unexpected(ToolError::FromModelError(closed.error()));
  }
  // The next amend passes this revision to RevertLastCommitted and Amend, so it has to name the
  // step just closed.
  stamp_.UpdateRevision(context);
  // Kept for a double-click on another face, which repeats this distance.
  lastDistance_ = distance_;
  hasLastDistance_ = true;
  // In Adjust, a typed value and Enter amend this step. activeTarget_ is kept because the amended
  // offset is computed from the same boundary.
  state_ = OffsetState::Adjust;
  valueEntry_.text.clear();
  preview_.clear();
  hoverTarget_.reset();
  viewport::View& view = context.view.get();
  view.ClearInferenceLock();
  view.SetCursorTooltip(std::string{});
  ToolResult result = Answer(true);
  result.changeSet = std::move(*closed);
  return result;
}

}  // namespace tools
