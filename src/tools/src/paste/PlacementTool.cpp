/*
 * Carries a snapshot of entities on the pointer and pastes it into the captured context on a
 * click. Begin fixes the content, its base transform and a reference point; pointer moves then
 * infer a new position, and the difference between the two points is the offset for both the
 * dashed preview and the paste. Handlers compare the captured stamp with the context before they
 * use the content, and a mismatch drops the placement. A successful paste resets the tool and
 * switches to another, so one Begin leads to at most one paste.
 */
#include "tools/PlacementTool.h"

#include <array>
#include <utility>

#include "cgmath/BBox3.h"
#include "model/FacingCamera.h"
#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "tools/ToolHelpers.h"
#include "tools/src/paste/PastedSelection.h"
#include "viewport/View.h"

namespace tools {

namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;

constexpr ToolId kSelectTool = 3;

constexpr std::array<KeyHint, 3> kKeyHints = {{
    {"ESC", "", "", "Cancel"},
    {"SHIFT", "", "", "Lock inference"},
    {"ARROWS", "", "", "Lock axis"},
}};

}  // namespace

PlacementTool::~PlacementTool() = default;

ToolAnswer PlacementTool::HandOver() {
  ToolResult result;
  result.nextTool = kSelectTool;
  return result;
}

// Besides the tool's own state this takes back what it left in the view: the inference lock and
// the cursor tooltip.
void PlacementTool::Reset(const ToolContext& context) {
  content_.reset();
  stamp_.Reset();
  preview_.clear();
  facingRuns_.clear();
  moving_.Clear();
  reference_.Clear();
  armed_ = false;
  shiftLock_ = false;
  context.view.get().ClearInferenceLock();
  context.view.get().SetCursorTooltip(std::string{});
}

// Has a side effect: on a mismatch the tool is reset, so after a false answer the content and the
// captured path are gone and callers must return.
bool PlacementTool::StillPlacing(const ToolContext& context) {
  if (stamp_.Path() && stamp_.Matches(context)) return true;
  Reset(context);
  return false;
}

void PlacementTool::Cancel(const ToolContext& context, CancelReason) { Reset(context); }
void PlacementTool::Deactivate(const ToolContext& context) { Reset(context); }
// The temporary tool's release never reaches this tool, so a press it interrupted must not
// paste at the next release.
void PlacementTool::Suspend(const ToolContext&) { armed_ = false; }
void PlacementTool::Resume(const ToolContext&) {}

std::string_view PlacementTool::StatusText() const { return options_.prompt; }

ToolGuidance PlacementTool::Guidance() const {
  ToolGuidance guidance;
  guidance.prompt = options_.prompt;
  guidance.keyHints = kKeyHints;
  return guidance;
}

std::optional<ToolId> PlacementTool::ToolAfterCancel(CancelReason) const { return kSelectTool; }

bool PlacementTool::ShowsCursor(const ToolContext&, cgmath::Point2<float>) const { return false; }

// Drops any earlier placement first. Without a binding the tool stays empty, and the next pointer
// move hands over.
void PlacementTool::Begin(const ToolContext& context, model::EntitySnapshot content, const Transform& transform,
                          cgmath::Point2<float> pointer, PlacementOptions options) {
  Reset(context);
  if (!context.binding) return;
  options_ = std::move(options);
  content_.emplace(std::move(content));
  // Has to precede the lines below, which dereference the captured path.
  stamp_.Capture(context);
  base_ = transform;
  facingRuns_.clear();

  const model::InstancePath& path = *stamp_.Path();
  // If the path already leads through a facing-camera instance, no runs are collected and the
  // whole preview is simply translated.
  const bool collectRuns = !model::FindFacingCameraInstance(path).has_value();
  preview_ = content_->Preview(path.Context(), base_, collectRuns ? &facingRuns_ : nullptr);

  // The reference is the grip point if given, else the lowest corner of the preview's box, else
  // the transformed origin. A base that shifts by (5, 0, 0) with a grip at (1, 2, 0) gives (6, 2,
  // 0).
  P3 reference = base_.ApplyPoint(P3{0, 0, 0});
  if (options_.gripPoint) {
    reference = base_.ApplyPoint(*options_.gripPoint);
  } else if (!preview_.empty()) {
    cgmath::BBox3<double> box;
    // A zero offset still applies the turn towards the camera, so the box encloses the points as
    // they are drawn.
    for (const P3& p : DisplacedPreview(context.view.get(), V3{0, 0, 0})) box.Extend(p);
    reference = box.min;
  }
  // Must be set before the pointer move that follows, because that move picks relative to it.
  reference_.AssignFixed(viewport::InputPoint(reference));
  (void)OnPointerMove(context, 0, pointer);
}

std::vector<P3> PlacementTool::DisplacedPreview(const viewport::View& view, const V3& offset) const {
  std::vector<P3> points;
  Displace(view, offset, points);
  return points;
}

// Shifts the points, then overwrites those in facing runs with turned ones. It starts from
// preview_ each time and leaves it unchanged, so offsets do not add up from frame to frame.
void PlacementTool::Displace(const viewport::View& view, const V3& offset, std::vector<P3>& points) const {
  points.resize(preview_.size());
  for (std::size_t i = 0; i < preview_.size(); ++i) points[i] = preview_[i] + offset;
  for (const model::EntitySnapshot::FacingRun& run : facingRuns_) {
    // The rotation is worked out at the displaced position, since the direction to the camera
    // changes as the content moves.
    const Transform moved = Transform::Translation(offset) * run.transform;
    const Transform turn = model::FacingCameraRotation(moved, view.Camera());
    // Keeps a run within the buffer: with 8 points, a run from 4 to 10 covers 4 to 7.
    const std::uint64_t end = std::min<std::uint64_t>(run.end, points.size());
    for (std::uint64_t i = run.begin; i < end; ++i) points[i] = turn.ApplyPoint(preview_[i] + offset);
  }
}

ToolAnswer PlacementTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!content_) return HandOver();
  if (!StillPlacing(context)) return HandOver();
  // Kept so that the key handlers can repeat the pick at the same spot after a lock changes.
  lastPointer_ = point;
  if (auto picked = moving_.PickFrom(context.view.get(), *stamp_.Path(), point, reference_); !picked) {
    return std::unexpected(ToolError::WithCode5(picked.error()));
  }
  context.view.get().SetCursorTooltip(std::string{moving_.Label()});
  return ResultWithInputPoint(moving_);
}

ToolAnswer PlacementTool::OnLeftButtonDown(const ToolContext& context, Modifiers modifiers,
                                           cgmath::Point2<float> point) {
  ToolAnswer answer = OnPointerMove(context, modifiers, point);
  // A press whose pick failed does not arm the tool, so its release pastes nothing.
  armed_ = answer && answer->handled;
  return answer;
}

ToolAnswer PlacementTool::OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) {
  if (!armed_) return ToolResult{};
  // Disarmed before anything can fail, so a press leads to one attempt at most.
  armed_ = false;
  // Picks again at the release point, which is where the content lands. This move may reset the
  // tool, hence the checks after it.
  ToolAnswer moved = OnPointerMove(context, modifiers, point);
  if (!moved || !content_) return moved;
  if (!StillPlacing(context)) return moved;
  if (!moving_.IsValid()) return moved;

  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(options_.operationName);
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  // Reads from right to left: base_ puts the content at its start, the translation carries it
  // along with the pointer, and the inverse takes out the stamp's transform, because the paste
  // goes into that path's context. With the pointer at (7, 0, 0) and the reference at (5, 0, 0)
  // the shift is (2, 0, 0).
  const Transform placement =
      stamp_.Transform().Inverse() * Transform::Translation(moving_.Position() - reference_.Position()) * base_;
  auto pasted =
      stamp_.Path()->Context().PasteEntities(*operation, *content_, placement, model::PastedVertices::JoinLanded);
  if (!pasted) return std::unexpected(ToolError::FromModelError(pasted.error()));
  auto committed = operation->Commit();
  if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));

  detail::SelectPasted(context.binding->selection.get(), *pasted);
  // Built before Reset, which clears the input point that the report reads.
  ToolResult result(true, ResultWithSelection(*committed), ReportOf(moving_));
  result.nextTool = kSelectTool;
  Reset(context);
  return result;
}

ToolAnswer PlacementTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers) {
  // Auto-repeat is dropped, so holding a key down reaches the lock handling once.
  if (repeat) return ToolResult{};
  if (!content_ || !StillPlacing(context)) return HandOver();
  // Result 2 repeats the last pointer move, so the position follows the new lock without waiting
  // for the mouse.
  switch (HandleInferenceLockKey(shiftLock_, context.view.get(), key, moving_)) {
    case 1:
      return ToolResult{true};
    case 2:
      return OnPointerMove(context, modifiers, lastPointer_);
    default:
      return ToolResult{};
  }
}

ToolAnswer PlacementTool::OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers) {
  if (HandleInferenceLockKeyUp(shiftLock_, context.view.get(), key))
    return OnPointerMove(context, modifiers, lastPointer_);
  return ToolResult{};
}

void PlacementTool::Draw(const ToolContext& context) {
  if (!content_) return;
  if (!StillPlacing(context)) return;
  if (!moving_.IsValid()) return;
  viewport::View& view = context.view.get();
  std::vector<P3> points;
  Displace(view, moving_.Position() - reference_.Position(), points);
  view.SetOverlayColor(1.0f, 0.55f, 0.0f, 1.0f);
  view.SetOverlayLineWidth(1.5f);
  view.SetOverlayLineStyle(viewport::LineStyle::Dashed);
  // The overlay takes the buffer over: the points are written once a frame, not copied again.
  if (!points.empty()) view.Overlay().AddLines(viewport::SharedPoints(std::move(points)));
  moving_.Draw(view);
}

}  // namespace tools
