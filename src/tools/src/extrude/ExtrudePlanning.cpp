// The Extrude tool's preview planning for the current distance and its commit: one
// "Extrude" step written by the operation that fits the target, or the last step amended.
#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/Entities.h"
#include "model/MultiFaceExtrusion.h"
#include "model/Occurrences.h"
#include "model/Selection.h"
#include "tools/ExtrudeTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

constexpr std::string_view kEdgeAlongDirection =
    "Edges can't be extruded along their own direction. Press an arrow key to choose another axis.";
constexpr std::string_view kAxisInPlane = "A face can't be extruded along its own plane. Press another arrow key.";
constexpr std::string_view kJoinedInward = "A face joined to other faces can only be extruded outward along an axis.";
constexpr std::string_view kSideAlongAxis = "The face has a side along this axis. Press another arrow key.";
constexpr std::string_view kNotADistance = "Enter a distance, optionally followed by mm, cm, m, in, ft, or yd.";
constexpr std::string_view kStepName = "Extrude";

// Builds a result that carries nothing but the handled flag; Commit adds the change set and input
// point afterwards.
ToolResult Answer(bool handled) {
  ToolResult result;
  result.handled = handled;
  return result;
}

// A vector that can't be normalized yields a default V3 instead of an error, so callers can go
// straight on to their parallel tests.
V3 Unit(const V3& v) { return cgmath::Normalized(v).value_or(V3{}); }

// Projects p onto the line through a and b, then clamps the parameter so the nearest point stays
// on the segment. With a = (0, 0, 0), b = (2, 0, 0) and p = (5, 4, 0), t is 10 / 4 = 2.5, clamped
// to 1, and the distance is 5. A zero-length segment keeps t at 0 and measures to a.
double DistanceToSegment(const P3& p, const P3& a, const P3& b) {
  const V3 ab = b - a;
  const double ll = cgmath::LengthSquared(ab);
  double t = ll > 0.0 ? cgmath::Dot(p - a, ab) / ll : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return cgmath::Length(p - (a + ab * t));
}

// Plain copies of an edge's end points, taken before the extrusion so that matching doesn't depend
// on the edges afterwards.
struct EdgeSegment {
  P3 start;
  P3 end;
};

/// The edges of the new faces that lie on the moved copies of the extruded edges.
std::vector<model::DrawingElement> TopEdges(const std::vector<EdgeSegment>& segments, const V3& v,
                                            const std::vector<model::Face>& created) {
  std::vector<model::DrawingElement> result;
  std::set<model::EntityId> seen;
  for (const model::Face& face : created) {
    for (const model::Loop& loop : face.Loops()) {
      for (const model::EdgeUse& use : loop.EdgeUses()) {
        const model::Edge edge = use.Edge();
        // Neighbouring faces share edges, so an edge can turn up more than once; the set lets it
        // into the result once.
        if (!seen.insert(edge.Id()).second) continue;
        const P3 p = edge.Start().Position();
        const P3 q = edge.End().Position();
        for (const EdgeSegment& s : segments) {
          const P3 a = s.start + v;
          const P3 b = s.end + v;
          // Both ends must lie on the same moved segment. This accepts a shorter piece of a moved
          // edge as well as the whole, while an edge running down the side has one end away from
          // it and fails.
          if (DistanceToSegment(p, a, b) <= 1e-7 && DistanceToSegment(q, a, b) <= 1e-7) {
            result.push_back(edge);
            break;
          }
        }
      }
    }
  }
  return result;
}

}  // namespace

// Stores nothing itself, so callers decide whether a failed plan discards the previous one or
// leaves it in place.
std::expected<std::shared_ptr<model::detail::ExtrudeFacesPlanData>, model::ModelError> ExtrudeTool::PlanFaces(
    const ToolContext& context, double distance) const {
  return model::PlanExtrudeFaces(context.binding->editPath.get().Context(), faces_, distance,
                                 separateFaces_ ? model::SeparateFaces::kOn : model::SeparateFaces::kOff,
                                 contextTransform_, pushedFace_);
}

// Rebuilds what is drawn for the current distance and leaves any refusal in message_, which Commit
// reads to decide whether it may go on. Edges produce quads, a single face on a chosen axis goes
// to PreviewAlongAxis, and the remaining cases keep a plan for Commit to publish.
void ExtrudeTool::UpdatePreview(const ToolContext& context) {
  message_.clear();
  // After a commit there is no live preview; the call then does no more than clear the message.
  if (state_ == ExtrudeState::Done) return;
  const double distance = PreviewDistance();
  if (!edges_.empty()) {
    edgeQuads_.clear();
    const V3 o = direction_ * distance;
    for (const model::Edge& edge : edges_) {
      const P3 a = contextTransform_.ApplyPoint(edge.Start().Position());
      const P3 b = contextTransform_.ApplyPoint(edge.End().Position());
      const V3 u = Unit(b - a);
      // For unit vectors the cross product's length is the sine of the angle between them, so a
      // value near zero means the edge would sweep out no area. One such edge rejects the whole
      // set, including quads already built.
      if (cgmath::Length(cgmath::Cross(u, direction_)) <= cgmath::kDistanceTolerance) {
        message_ = kEdgeAlongDirection;
        edgeQuads_.clear();
        return;
      }
      edgeQuads_.push_back({a, b, b + o, a + o});
    }
    return;
  }
  if (axis_ >= 0 && faces_.empty()) {
    PreviewAlongAxis(distance);
    return;
  }
  if (!faces_.empty()) {
    auto planned = PlanFaces(context, distance);
    if (planned) {
      // The polygons are read before the plan is moved into facesPlan_, because the move empties
      // the pointer. Several faces carry no distance limits, hence the two nullopt values.
      preview_ = Preview{model::PreviewPolygons(**planned), std::nullopt, std::nullopt};
      facesPlan_ = std::move(*planned);
    } else {
      message_ = planned.error().message;
      preview_.reset();
      facesPlan_.reset();
    }
  } else {
    auto planned = model::PlanExtrusion(*pushedFace_, preparation_, distance);
    if (planned) {
      preview_ =
          Preview{model::PreviewPolygons(**planned), model::MinDistance(**planned), model::MaxDistance(**planned)};
      plan_ = std::move(*planned);
    } else {
      message_ = planned.error().message;
      preview_.reset();
      plan_.reset();
    }
  }
  context.view.get().SetCursorTooltip(report_ ? std::string{"Perpendicular to face"} : std::string{});
}

// Previews a single face moved along a fixed axis without a model plan. plan_ stays empty here, so
// Commit runs these checks again before it writes.
void ExtrudeTool::PreviewAlongAxis(double distance) {
  preview_.reset();
  plan_.reset();
  // A dot product near zero means the direction lies in the face's plane, so the move would
  // enclose no volume.
  if (std::abs(cgmath::Dot(direction_, faceNormal_)) <= cgmath::kDistanceTolerance) {
    message_ = kAxisInPlane;
    return;
  }
  if (faceJoined_ && distance < 0.0) {
    message_ = kJoinedInward;
    return;
  }
  const std::vector<std::vector<P3>> loops = model::FaceLoopPoints(*pushedFace_, contextTransform_);
  for (const std::vector<P3>& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      // The modulo joins the last point back to the first, so the closing side is tested too.
      // Holes are tested like the outer loop.
      const V3 u = Unit(loop[(i + 1) % loop.size()] - loop[i]);
      if (cgmath::Length(cgmath::Cross(u, direction_)) <= cgmath::kDistanceTolerance) {
        message_ = kSideAlongAxis;
        return;
      }
    }
  }
  const V3 o = direction_ * distance;
  Preview preview;
  model::PreviewPolygonSet moved;
  for (const std::vector<P3>& loop : loops) {
    model::PreviewLoop shifted;
    for (const P3& p : loop) shifted.push_back(p + o);
    moved.push_back(std::move(shifted));
  }
  // The moved face goes in as one set with its holes, then each side follows as a set of its own.
  // A square face without holes gives 1 + 4 = 5 sets.
  preview.polygonSets.push_back(std::move(moved));
  for (const std::vector<P3>& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const P3& p = loop[i];
      const P3& q = loop[(i + 1) % loop.size()];
      preview.polygonSets.push_back({{p, q, q + o, p + o}});
    }
  }
  preview_ = std::move(preview);
}

// Aborts the operation and resets the tool, for failures returned as errors. Refusals the user can
// correct go through message_ instead and keep the tool's state.
ToolError ExtrudeTool::FailOperation(const ToolContext& context, model::ModelOperation& operation,
                                     const model::ModelError& error) {
  ToolError failure = ToolError::FromModelError(error);
  operation.Abort();
  Reset(context);
  return failure;
}

// Settles the distance and plan, then writes the step. In the Done state it replaces the last step
// instead of adding another: that step is reverted, the plan is made again on the restored model,
// and the operation is closed with Amend.
ToolAnswer ExtrudeTool::Commit(const ToolContext& context) {
  if (IsTyping()) {
    const std::optional<double> value = valueEntry_.ParseLength();
    if (!value) {
      message_ = kNotADistance;
      secondPress_ = false;
      return MakeHandledResult();
    }
    // A typed 2 with displaySign_ at -1 and valueSign_ at 1 becomes -2 along direction_.
    const double d = *value * displaySign_ * valueSign_;
    // In the Done state planning waits until the earlier step has been reverted, since the model
    // still contains its result.
    if (state_ == ExtrudeState::Extruding) {
      if (!faces_.empty()) {
        auto planned = PlanFaces(context, d);
        if (!planned) {
          message_ = planned.error().message;
          secondPress_ = false;
          return MakeHandledResult();
        }
        facesPlan_ = std::move(*planned);
      } else if (edges_.empty() && axis_ < 0) {
        auto planned = model::PlanExtrusion(*pushedFace_, preparation_, d);
        if (!planned) {
          message_ = planned.error().message;
          secondPress_ = false;
          return MakeHandledResult();
        }
        plan_ = std::move(*planned);
      }
    }
    message_.clear();
    distance_ = d;
    // These cases have no stored plan, so UpdatePreview is run for its checks and leaves a refusal
    // in message_.
    if (!edges_.empty() || (axis_ >= 0 && faces_.empty())) UpdatePreview(context);
  } else if (state_ == ExtrudeState::Done || (!plan_ && !facesPlan_)) {
    UpdatePreview(context);
  }
  // Refusals stop here, before an operation is opened on the model.
  if (!message_.empty()) {
    secondPress_ = false;
    return MakeHandledResult();
  }

  const bool amending = state_ == ExtrudeState::Done;
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string{kStepName});
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  const model::InstancePath& path = context.binding->editPath.get();
  if (amending) {
    // The revision held in stamp_ identifies the step to revert, and the same value is handed to
    // Amend at the end.
    if (auto reverted = operation->RevertLastCommitted(stamp_.Revision()); !reverted) {
      return std::unexpected(ToolError::FromModelError(reverted.error()));
    }
    if (!faces_.empty()) {
      auto planned = PlanFaces(context, distance_);
      if (!planned) {
        message_ = planned.error().message;
        return MakeHandledResult();
      }
      facesPlan_ = std::move(*planned);
    } else if (edges_.empty() && axis_ < 0) {
      // The preparation was dropped when the previous commit finished, so it has to be built again
      // along with the plan.
      auto planned = model::PrepareAndPlanExtrusion(*pushedFace_, distance_, contextTransform_);
      if (!planned) {
        message_ = planned.error().message;
        return MakeHandledResult();
      }
      plan_ = std::move(*planned);
    }
  }

  std::vector<model::DrawingElement> newSelection;
  model::Entities entities = path.Context();
  // direction_ and distance_ are in the transformed space, while the entities are edited in the
  // context's own coordinates. If contextTransform_ scales by 2, a move of 6 becomes an offset of
  // 3.
  const V3 offset = contextTransform_.Inverse().ApplyVector(direction_ * distance_);
  if (!edges_.empty()) {
    // A distance of practically zero skips the extrusion, leaving the check for changes further
    // down to deal with the operation.
    if (std::abs(distance_) > 1e-9) {
      for (const model::Edge& edge : edges_) {
        if (!edge.IsValid()) return std::unexpected(ToolError{6, "The extruded edges no longer exist."});
      }
      std::vector<EdgeSegment> segments;
      // Positions are recorded before ExtrudeEdges changes the model; TopEdges then shifts them by
      // the same offset to find the new edges.
      for (const model::Edge& edge : edges_) segments.push_back({edge.Start().Position(), edge.End().Position()});
      auto created = entities.ExtrudeEdges(*operation, edges_, offset);
      if (!created) {
        operation->Abort();
        message_ = "Could not extrude the edges: " + created.error().message;
        secondPress_ = false;
        return MakeHandledResult();
      }
      newSelection = TopEdges(segments, offset, *created);
    }
  } else if (!faces_.empty()) {
    auto published = model::PublishExtrudeFaces(entities, *operation, facesPlan_);
    if (!published) return std::unexpected(FailOperation(context, *operation, published.error()));
    newSelection.assign(published->begin(), published->end());
  } else if (axis_ >= 0) {
    if (!pushedFace_ || !pushedFace_->IsValid()) {
      return std::unexpected(ToolError{6, "The extruded face no longer exists."});
    }
    auto moved = model::ExtrudeFaceAlong(entities, *operation, *pushedFace_, offset);
    if (!moved) {
      operation->Abort();
      message_ = moved.error().message;
      secondPress_ = false;
      return MakeHandledResult();
    }
    // Success may still come without a face, in which case there is nothing to select.
    if (*moved) newSelection.push_back(**moved);
  } else {
    auto published = model::PublishExtrusion(*pushedFace_, *operation, plan_);
    if (!published) return std::unexpected(FailOperation(context, *operation, published.error()));
    if (published->face) newSelection.push_back(*published->face);
  }

  // Nothing changed, so no step is recorded and the tool starts over, still reporting the input as
  // handled.
  if (!operation->HasChanges()) {
    operation->Abort();
    Reset(context);
    return Answer(true);
  }
  // Copied now because report_ is cleared before the result is filled in.
  const std::optional<InputPointReport> report = report_;
  auto closed = amending ? operation->Amend(stamp_.Revision()) : operation->Commit();
  if (!closed) return std::unexpected(FailOperation(context, *operation, closed.error()));

  // The step stands even when the selection refuses the new geometry: the session must get
  // the change set and the stamp the new revision, so the refusal is only shown.
  std::string selectionRefusal;
  if (faceSelected_ && !newSelection.empty()) {
    if (auto applied = context.binding->selection.get().Apply(newSelection, model::SelectionMode::Replace); !applied) {
      selectionRefusal = applied.error().message;
    }
  }
  // Must follow the commit, so that a later amendment refers to the revision this step produced.
  stamp_.UpdateRevision(context);
  // Multiplying by displaySign_ again undoes the sign applied to typed input: -2 with a sign of -1
  // is remembered as 2. Edge and single-face axis extrusions leave the remembered distance alone.
  if (edges_.empty() && axis_ < 0) lastDistance_ = distance_ * displaySign_;
  // From here another Commit amends this step. The edges, faces, direction and distance are
  // deliberately not cleared below, as amending reads them again.
  state_ = ExtrudeState::Done;
  pointerDown_ = false;
  secondPress_ = false;
  dragged_ = false;
  reanchor_ = false;
  hoveredFace_.reset();
  preview_.reset();
  edgeQuads_.clear();
  preparation_.reset();
  plan_.reset();
  facesPlan_.reset();
  report_.reset();
  lockedDistance_.reset();
  valueEntry_.text.clear();
  // Set after the clean-up so a selection refusal stays visible; without one this leaves the
  // message empty.
  message_ = std::move(selectionRefusal);
  viewport::View& view = context.view.get();
  view.SetCursorTooltip(std::string{});
  view.ClearInferenceLock();
  ToolResult result = Answer(true);
  result.changeSet = std::move(*closed);
  result.inputPoint = report;
  return result;
}

}  // namespace tools
