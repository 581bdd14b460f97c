// The Bevel tool's state machine: reset and validity, picking the edges and reference faces,
// the pointer distance, the press, release, move and key slots, and applying or amending.
#include "tools/BevelTool.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_set>
#include <utility>

#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/LoopNormal.h"
#include "model/Occurrences.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

constexpr float kPickAperture = 6.0f;
// Pointer travel up to this radius counts as the same spot; beyond it a held press becomes a drag.
constexpr float kClickRadius = 4.0f;

ToolResult Answer(bool handled) {
  ToolResult result;
  result.handled = handled;
  return result;
}

bool Within(cgmath::Point2<float> a, cgmath::Point2<float> b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy) <= kClickRadius;
}

std::string_view OperationName(model::BevelProfile profile) {
  switch (profile) {
    case model::BevelProfile::Fillet:
      return "Fillet";
    case model::BevelProfile::Chamfer:
      return "Chamfer";
    case model::BevelProfile::Bevel:
      return "Bevel";
  }
  return "Bevel";
}

/// Distance between the ray's line and the line through a and b; none when they are parallel.
std::optional<double> RayLineDistance(const cgmath::Ray<double>& ray, const P3& a, const P3& b) {
  const V3 d = b - a;
  const V3 c = cgmath::Cross(ray.direction, d);
  // Scaling by both lengths makes this a test of the angle's sine, whatever the edge length. An
  // edge of zero length ends here too, before the division by zero.
  if (cgmath::Length(c) <= cgmath::Length(d) * cgmath::Length(ray.direction) * 1e-9) return std::nullopt;
  // c is perpendicular to both lines, so the gap is the projection onto it of a vector joining
  // them. For a ray from (0, 0, 5) along (1, 0, 0) and an edge from (0, 0, 0) to (0, 2, 0), c is
  // (0, 0, 2) and the distance 10 / 2 = 5.
  return std::abs(cgmath::Dot(ray.origin - a, c)) / cgmath::Length(c);
}

}  // namespace

model::BevelOptions BevelTool::Settings::Options() const {
  model::BevelOptions options;
  options.profile = profile;
  options.distance = distance;
  options.segments = segments;
  options.angle = angle;
  if (useSecondDistance) options.secondDistance = secondDistance;
  return options;
}

BevelTool::BevelTool(model::BevelProfile profile) {
  settings_.profile = profile;
  settings_.angle = std::numbers::pi / 4;
  plannedSettings_.angle = std::numbers::pi / 4;
}

BevelTool::~BevelTool() = default;

// settings_ is kept, so profile, segments and angle carry over to the next bevel. Its old distance
// is not planned, because hasValue_ is false until the pointer or a double-click supplies one.
void BevelTool::Reset(const ToolContext& context) {
  hoverEdges_.clear();
  edges_.clear();
  referenceFaces_.clear();
  plan_.reset();
  entry_.text.clear();
  message_.clear();
  limitNote_.clear();
  limitEdges_.clear();
  limitCache_.reset();
  stamp_.Reset();
  hasLastDistance_ = false;
  state_ = BevelState::ChooseEdge;
  buttonHeld_ = false;
  commitOnRelease_ = false;
  dragged_ = false;
  doubleClick_ = false;
  hasValue_ = false;
  context.view.get().SetCursorTooltip(std::string{});
}

// False means that edges, plan and typed text are gone, so the caller must stop handling its
// event.
bool BevelTool::EnsureValid(const ToolContext& context) {
  if (stamp_.Matches(context) && context.binding) return true;
  Reset(context);
  return false;
}

void BevelTool::Deactivate(const ToolContext& context) { Reset(context); }

void BevelTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }

// Only the press is dropped; edges, plan and typed text remain for Resume.
void BevelTool::Suspend(const ToolContext&) {
  buttonHeld_ = false;
  commitOnRelease_ = false;
  dragged_ = false;
  doubleClick_ = false;
}

void BevelTool::Resume(const ToolContext& context) { (void)EnsureValid(context); }

std::expected<void, model::ModelError> BevelTool::ApplyPlan(
    const model::Entities& context, model::ModelOperation& operation,
    const std::shared_ptr<const model::detail::BevelPlanData>& plan) {
  return model::ApplyBevel(context, operation, plan);
}

// Goes through the hits in the picker's order, and the first valid edge or face decides: a face
// ahead of an edge means no edge. Other kinds are passed over.
std::expected<std::optional<model::Edge>, ToolError> BevelTool::PickEdgeAt(const ToolContext& context,
                                                                           cgmath::Point2<float> point) const {
  const model::InstancePath& active = context.binding->editPath.get();
  viewport::PickHelper picker = context.view.get().MakePickHelper(active);
  if (auto picked = picker.PickPoint(point, kPickAperture); !picked) {
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  for (std::uint64_t i = 0; i < picker.HitCount(); ++i) {
    const std::optional<model::DrawingElement> element = picker.HitElement(i);
    const std::optional<model::InstancePath> path = picker.HitAt(i);
    if (!element || !path) continue;
    // A hit outside the instance being edited ends the search, so edges later in the order are not
    // picked past it.
    if (path->Steps() != active.Steps()) return std::optional<model::Edge>{};
    if (!element->IsValid()) continue;
    if (element->Kind() == model::EntityKind::Edge) return model::Edge(element->State(), element->Id());
    if (element->Kind() == model::EntityKind::Face) return std::optional<model::Edge>{};
  }
  return std::optional<model::Edge>{};
}

std::vector<model::Edge> BevelTool::CollectSelectedEdges(const ToolContext& context) const {
  std::vector<model::Edge> edges;
  // One selection belongs to one model, so the id alone tells edges apart.
  std::unordered_set<model::EntityId> seen;
  const auto add = [&](const model::Edge& edge) {
    if (seen.insert(edge.Id()).second) edges.push_back(edge);
  };
  for (const model::DrawingElement& element : context.binding->selection.get().Elements()) {
    if (!element.IsValid()) continue;
    if (element.Kind() == model::EntityKind::Edge) {
      add(model::Edge(element.State(), element.Id()));
    } else if (element.Kind() == model::EntityKind::Face) {
      // A selected face stands for the edges of all its loops. An edge shared by two selected
      // faces reaches `add` twice and is kept once.
      const model::Face face(element.State(), element.Id());
      for (const model::Loop& loop : face.Loops()) {
        for (const model::EdgeUse& use : loop.EdgeUses()) add(use.Edge());
      }
    }
  }
  return edges;
}

// Keeps referenceFaces_ parallel to edges_: entry i belongs to edge i, and an edge without faces
// gets an empty Face to hold its place. For the other profiles the list stays empty.
void BevelTool::ChooseReferenceFaces(const ToolContext& context, cgmath::Point2<float> point) {
  referenceFaces_.clear();
  if (settings_.profile != model::BevelProfile::Bevel) return;
  const cgmath::Affine3<double> transform = context.binding->editPath.get().Transformation();
  const auto ray = context.view.get().PickRay(point);
  std::optional<V3> direction;
  if (ray && cgmath::Length(ray->direction) > 0.0) direction = ray->direction / cgmath::Length(ray->direction);
  const model::Selection& selection = context.binding->selection.get();
  for (const model::Edge& edge : edges_) {
    const std::vector<model::Face> faces = edge.IsValid() ? edge.Faces() : std::vector<model::Face>{};
    if (faces.empty()) {
      referenceFaces_.push_back(model::Face{});
      continue;
    }
    std::optional<model::Face> chosen;
    for (const model::Face& face : faces) {
      if (selection.Contains(face)) {
        chosen = face;
        break;
      }
    }
    if (!chosen) {
      // Without a selected face, the one turned most towards the viewer wins. Looking along (0, 0,
      // -1), a normal of (0, 0, 1) scores 1 and a sideways one 0; a missing ray or normal also
      // scores 0. Starting at minus infinity lets even a face pointing away be chosen, so `chosen`
      // is set when it is dereferenced.
      double best = -std::numeric_limits<double>::infinity();
      for (const model::Face& face : faces) {
        double score = 0.0;
        const auto loops = model::FaceLoopPoints(face, transform);
        const std::optional<V3> normal = loops.empty() ? std::nullopt : model::NewellNormal(loops.front());
        if (direction && normal) score = -cgmath::Dot(*normal, *direction);
        if (score > best) {
          best = score;
          chosen = face;
        }
      }
    }
    // The flip overrides a selected face too, but has a meaning only where exactly two faces meet.
    if (otherFace_ && faces.size() == 2) chosen = *chosen == faces[0] ? faces[1] : faces[0];
    referenceFaces_.push_back(*chosen);
  }
}

// Measures to the anchor edge's whole line, not just to the stretch between its ends. When there
// is no ray, or it runs parallel to the edge, callers keep the distance they had.
std::optional<double> BevelTool::PointerDistance(const ToolContext& context, cgmath::Point2<float> point) const {
  const auto ray = context.view.get().PickRay(point);
  if (!ray) return std::nullopt;
  return RayLineDistance(*ray, anchorStart_, anchorEnd_);
}

ToolAnswer BevelTool::ChooseEdges(const ToolContext& context, cgmath::Point2<float> point) {
  auto picked = PickEdgeAt(context, point);
  if (!picked) return std::unexpected(picked.error());
  // A selection takes precedence over the edge under the pointer, which then serves only to settle
  // the anchor.
  std::vector<model::Edge> chosen = CollectSelectedEdges(context);
  if (chosen.empty()) {
    if (!*picked) return ToolResult{};
    chosen.push_back(**picked);
  }
  edges_ = std::move(chosen);
  const cgmath::Affine3<double> transform = context.binding->editPath.get().Transformation();
  const auto worldEnds = [&](const model::Edge& edge) {
    return std::pair{transform.ApplyPoint(edge.Start().Position()), transform.ApplyPoint(edge.End().Position())};
  };
  // Pointer distances are measured from the anchor: the picked edge if it is among those chosen,
  // else the one whose line passes nearest the pick ray, else the first. edges_ has at least one
  // entry here.
  std::optional<model::Edge> anchor;
  if (*picked) {
    for (const model::Edge& edge : edges_) {
      if (edge == **picked) anchor = edge;
    }
  }
  if (!anchor) {
    if (const auto ray = context.view.get().PickRay(point)) {
      double best = std::numeric_limits<double>::infinity();
      for (const model::Edge& edge : edges_) {
        const auto [a, b] = worldEnds(edge);
        const std::optional<double> distance = RayLineDistance(*ray, a, b);
        if (distance && *distance < best) {
          best = *distance;
          anchor = edge;
        }
      }
    }
  }
  if (!anchor) anchor = edges_.front();
  std::tie(anchorStart_, anchorEnd_) = worldEnds(*anchor);
  // PlanWith takes its transform from this stamp, so it has to be captured before the first
  // Replan.
  stamp_.Capture(context);
  entry_.units = context.binding->model.get().UnitSettings();
  entry_.text.clear();
  message_.clear();
  hoverEdges_.clear();
  plan_.reset();
  // Must be cleared before ChooseReferenceFaces reads it, or a flip made for the previous bevel
  // would carry over.
  otherFace_ = false;
  ChooseReferenceFaces(context, point);
  state_ = BevelState::SetDistance;
  pressPoint_ = point;
  pressTime_ = Now(context.clock);
  buttonHeld_ = true;
  // The release of this same press must not apply anything unless the pointer was dragged;
  // OnLeftButtonUp tests both flags.
  commitOnRelease_ = false;
  dragged_ = false;
  doubleClick_ = false;
  hasValue_ = false;
  return Answer(true);
}

ToolAnswer BevelTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!EnsureValid(context)) return ToolResult{};
  // This includes Adjust: a press there leaves the applied bevel as it is and tries to start
  // another.
  if (state_ != BevelState::SetDistance) return ChooseEdges(context, point);
  // A second press soon after the last one, and near it, repeats the last applied distance. It
  // takes the place of typed text and of the pointer's distance.
  if (hasLastDistance_ && !dragged_ && Within(point, pressPoint_) &&
      WithinWindow(pressTime_, Now(context.clock), kDoubleClickWindow)) {
    doubleClick_ = true;
    entry_.text.clear();
    settings_.distance = lastDistance_;
    hasValue_ = true;
  } else {
    doubleClick_ = false;
  }
  buttonHeld_ = true;
  // With the edges already chosen, the release of this press commits even without a drag.
  commitOnRelease_ = true;
  pressPoint_ = point;
  return Answer(true);
}

ToolAnswer BevelTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!EnsureValid(context)) return ToolResult{};
  if (!buttonHeld_ || state_ != BevelState::SetDistance) return ToolResult{};
  buttonHeld_ = false;
  if (doubleClick_) {
    doubleClick_ = false;
    // Returns before the pointer is read, which would overwrite the repeated distance.
    return Commit(context, false);
  }
  if (!IsTyping()) {
    if (const std::optional<double> distance = PointerDistance(context, point); distance && *distance > 0.0) {
      settings_.distance = *distance;
      hasValue_ = true;
    }
  }
  Replan(context);
  // After the click that chose the edges only the preview is refreshed; a drag or a later click
  // goes on to commit.
  if (!commitOnRelease_ && !dragged_) return Answer(true);
  return Commit(context, false);
}

ToolAnswer BevelTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!EnsureValid(context)) return ToolResult{};
  if (state_ != BevelState::SetDistance) {
    // Follows the same precedence as ChooseEdges, so the highlighted edges are those a press would
    // take.
    hoverEdges_ = CollectSelectedEdges(context);
    if (hoverEdges_.empty()) {
      auto picked = PickEdgeAt(context, point);
      if (!picked) return std::unexpected(picked.error());
      if (*picked) hoverEdges_.push_back(**picked);
    }
    return Answer(true);
  }
  // Stays set even if the pointer returns to the press point, so the release still commits.
  if (buttonHeld_ && !Within(point, pressPoint_)) dragged_ = true;
  if (!IsTyping()) {
    if (const std::optional<double> distance = PointerDistance(context, point); distance && *distance > 0.0) {
      settings_.distance = *distance;
      hasValue_ = true;
    }
  }
  Replan(context);
  return Answer(true);
}

ToolAnswer BevelTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!EnsureValid(context) || state_ == BevelState::ChooseEdge) return ToolResult{};
  // With text in the entry these keys go unhandled here. Key repeat is accepted, and the count
  // stops at 1 and kMaxSegments.
  if (settings_.profile == model::BevelProfile::Fillet && state_ == BevelState::SetDistance && !IsTyping() &&
      (key == ToolKey::Plus || key == ToolKey::Minus)) {
    const std::int32_t step = key == ToolKey::Plus ? 1 : -1;
    settings_.segments = std::clamp(settings_.segments + step, 1, kMaxSegments);
    Replan(context);
    return Answer(true);
  }
  // Repeats are ignored, as holding Alt would otherwise flip the faces back and forth. A key
  // carries no position, so the last press point supplies the view ray.
  if (settings_.profile == model::BevelProfile::Bevel && state_ == BevelState::SetDistance && key == ToolKey::Alt &&
      !repeat) {
    otherFace_ = !otherFace_;
    ChooseReferenceFaces(context, pressPoint_);
    Replan(context);
    return Answer(true);
  }
  if (key == ToolKey::Backspace) {
    entry_.Backspace();
    Replan(context);
    return Answer(true);
  }
  if (key != ToolKey::Enter || repeat) return ToolResult{};
  if (!ApplySegmentsText()) {
    // After a bevel has been applied, Enter without typed text has nothing to amend and is left
    // unhandled.
    if (state_ != BevelState::SetDistance && !IsTyping()) return ToolResult{};
    return Commit(context, state_ == BevelState::Adjust);
  }
  if (!message_.empty()) return Answer(true);
  // A new segment count amends an applied bevel at once; before that it only refreshes the
  // preview.
  if (state_ == BevelState::Adjust) return Commit(context, true);
  Replan(context);
  return Answer(true);
}

// Plans and applies within one operation, either as a new step or in place of the last one. A
// bevel that cannot be planned or applied is not a ToolError: the operation is aborted and the
// event counts as handled, with any reason left in message_.
ToolAnswer BevelTool::Commit(const ToolContext& context, bool amend) {
  buttonHeld_ = false;
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string{OperationName(settings_.profile)});
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  if (amend) {
    // The revert comes before Replan, because edges_ holds the edges that the bevel was made from,
    // not those it produced.
    if (auto reverted = operation->RevertLastCommitted(stamp_.Revision()); !reverted) {
      return std::unexpected(ToolError::FromModelError(reverted.error()));
    }
    // Replan makes no plan in Adjust.
    state_ = BevelState::SetDistance;
  }
  // Back to the applied step, with the bevel being amended as it was.
  const auto keepAmended = [&] {
    operation->Abort();
    state_ = BevelState::Adjust;
    entry_.text.clear();
  };
  // An earlier preview is not reused: the plan has to match the model as it stands inside this
  // operation.
  Replan(context);
  // Both tests are needed: without any distance yet there is no plan and no message either.
  if (!plan_ || !message_.empty()) {
    if (amend) {
      keepAmended();
    } else {
      operation->Abort();
    }
    return Answer(true);
  }
  const model::Entities drawing = context.binding->editPath.get().Context();
  if (auto applied = ApplyPlan(drawing, *operation, plan_); !applied) {
    message_ = applied.error().message;
    plan_.reset();
    if (amend) {
      keepAmended();
    } else {
      operation->Abort();
    }
    return Answer(true);
  }
  auto closed = amend ? operation->Amend(stamp_.Revision()) : operation->Commit();
  if (!closed) return std::unexpected(ToolError::FromModelError(closed.error()));
  // The next amend passes this revision to RevertLastCommitted and Amend, so it must be the one
  // just made.
  stamp_.UpdateRevision(context);
  // Takes over what was really applied, including typed values, so a later amend starts from it.
  settings_ = plannedSettings_;
  hasValue_ = true;
  lastDistance_ = settings_.distance;
  hasLastDistance_ = true;
  // A selection left in place would make the next press gather those edges again instead of the
  // one under the pointer.
  context.binding->selection.get().Clear();
  state_ = BevelState::Adjust;
  // edges_ and referenceFaces_ are kept, unlike the plan and the text, since an amend plans from
  // them again.
  plan_.reset();
  entry_.text.clear();
  hoverEdges_.clear();
  ToolResult result = Answer(true);
  result.changeSet = std::move(*closed);
  return result;
}

}  // namespace tools
