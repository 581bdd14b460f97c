// The Sweep tool's state machine: reset and validity, prompts, the press, release, move and
// key slots, the commit and the drawing of the preview and the path.
#include "tools/SweepTool.h"

#include <utility>

#include "model/Model.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "model/Selection.h"
#include "tools/ToolHelpers.h"
#include "viewport/View.h"

namespace tools {
namespace {

constexpr std::string_view kIdlePrompt = "Click a profile to trace a path, or preselect the path first.";
constexpr std::string_view kPreselectedPrompt = "Click the profile to sweep along the selected path.";
constexpr std::string_view kFirstEdgePrompt = "Move to the first path edge.";
constexpr std::string_view kTracePrompt = "Trace connected edges; click to finish.";
constexpr std::string_view kStepName = "Sweep";

constexpr KeyHint kCancelHints[] = {{"ESC", "", "", "Cancel"}};
constexpr KeyHint kTraceHints[] = {
    {"ENTER", "", "", "Finish"}, {"BACKSPACE", "", "", "Shorten path"}, {"ESC", "", "", "Cancel"}};
constexpr std::string_view kProfileFirst[] = {"Profile", "Path"};
constexpr std::string_view kPathFirst[] = {"Path", "Profile"};

ToolResult Handled() {
  ToolResult result;
  result.handled = true;
  return result;
}

}  // namespace

SweepTool::~SweepTool() = default;

// resolved_ is left out, so that a later hover can reuse it; Deactivate() is what drops it.
// pressPoint_ needs no clearing, because it is set again whenever buttonHeld_ becomes true.
void SweepTool::Reset() {
  profile_.reset();
  preview_.reset();
  pathPoints_.clear();
  pathEdges_.clear();
  pathVertices_.clear();
  message_.clear();
  notice_ = false;
  stamp_.Reset();
  tracing_ = false;
  buttonHeld_ = false;
  dragged_ = false;
  showingResolved_ = false;
}

// On false the state is already gone, tracing_ included, so callers must return without touching
// the path. A profile that has become invalid counts as a mismatch too.
bool SweepTool::EnsureCurrent(const ToolContext& context) {
  if (stamp_.Matches(context) && (!profile_ || profile_->IsValid())) return true;
  Reset();
  return false;
}

void SweepTool::Deactivate(const ToolContext&) {
  Reset();
  resolved_.reset();
}

void SweepTool::Cancel(const ToolContext& context, CancelReason) { Deactivate(context); }

// The traced path survives; only the button state is forgotten. A release that arrives after
// resuming is then ignored by OnLeftButtonUp and cannot finish the sweep.
void SweepTool::Suspend(const ToolContext&) {
  buttonHeld_ = false;
  dragged_ = false;
}

void SweepTool::Resume(const ToolContext& context) { (void)EnsureCurrent(context); }

std::string_view SweepTool::StatusText() const { return Guidance().prompt; }

// Derives the prompt from the state instead of storing it. No trace and no preview is the idle
// step 0. A preview without a trace means the path was preselected, so the step names swap their
// order. A message replaces the prompt but leaves the hints and the step as they are.
ToolGuidance SweepTool::Guidance() const {
  ToolGuidance guidance;
  guidance.stepNames = kProfileFirst;
  guidance.currentStep = 1;
  if (!tracing_ && !preview_) {
    guidance.prompt = kIdlePrompt;
    guidance.currentStep = 0;
  } else if (!tracing_) {
    guidance.prompt = kPreselectedPrompt;
    guidance.keyHints = kCancelHints;
    guidance.stepNames = kPathFirst;
  } else if (pathPoints_.empty()) {
    guidance.prompt = kFirstEdgePrompt;
    guidance.keyHints = kCancelHints;
  } else {
    guidance.prompt = kTracePrompt;
    guidance.keyHints = kTraceHints;
  }
  if (!message_.empty()) {
    guidance.prompt = message_;
    guidance.promptIsMessage = true;
  }
  return guidance;
}

// With nothing to commit the event still counts as handled and no change set is returned. An error
// leaves profile, path and preview in place, because Reset() runs only after the commit has
// succeeded.
ToolAnswer SweepTool::Commit(const ToolContext& context) {
  // A tracing notice leaves the preview it stands beside committable.
  if (!preview_ || !profile_ || !(message_.empty() || notice_) || !context.binding) return Handled();
  model::Model& model = context.binding->model.get();
  auto operation = model.BeginOperation(std::string{kStepName});
  if (!operation) return std::unexpected(ToolError::FromModelError(operation.error()));
  // The same profile and points that SweepAlongPath accepted for the preview, so what is built
  // follows the path on screen.
  if (auto swept = model::SweepFace(*profile_, *operation, pathPoints_); !swept) {
    return std::unexpected(ToolError::FromModelError(swept.error()));
  }
  auto committed = operation->Commit();
  if (!committed) return std::unexpected(ToolError::FromModelError(committed.error()));
  Reset();
  ToolResult result = Handled();
  result.changeSet = std::move(*committed);
  return result;
}

ToolAnswer SweepTool::OnPointerMove(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!tracing_) {
    if (auto resolved = ResolveHover(context, point); !resolved) return std::unexpected(resolved.error());
    return Handled();
  }
  if (!EnsureCurrent(context)) return ToolResult{};
  // Once set, dragged_ stays set: moving back close to the press point does not turn the drag into
  // a click again.
  if (buttonHeld_ && IsDrag(pressPoint_, point)) dragged_ = true;
  if (auto traced = TraceTo(context, point); !traced) return std::unexpected(traced.error());
  return Handled();
}

// During a trace the press first extends the path to the edge under the pointer and then commits.
// Otherwise it commits at once if the selection already gave a path, or starts a trace if the
// selection is empty.
ToolAnswer SweepTool::OnLeftButtonDown(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (tracing_) {
    if (!EnsureCurrent(context)) return ToolResult{};
    if (auto traced = TraceTo(context, point); !traced) return std::unexpected(traced.error());
    return Commit(context);
  }
  // Resolved again at the press, so that it acts on this point and the present selection and not
  // on the last hover.
  if (auto resolved = ResolveHover(context, point); !resolved) return std::unexpected(resolved.error());
  if (profile_ && preview_) return Commit(context);
  // With a selection that was refused the press starts nothing, and the message explaining the
  // refusal stays up.
  if (profile_ && context.binding && context.binding->selection.get().Elements().empty()) {
    tracing_ = true;
    // From here the fields belong to the trace and no longer show the kept resolution.
    showingResolved_ = false;
    buttonHeld_ = true;
    dragged_ = false;
    pressPoint_ = point;
    message_.clear();
    notice_ = false;
  }
  return Handled();
}

// Serves two gestures. Press, drag and release finishes the path on release; press and release in
// one place keeps the trace going until a later click or Enter.
ToolAnswer SweepTool::OnLeftButtonUp(const ToolContext& context, Modifiers, cgmath::Point2<float> point) {
  if (!tracing_ || !buttonHeld_) return ToolResult{};
  if (!EnsureCurrent(context)) return ToolResult{};
  buttonHeld_ = false;
  // The release point is tested as well, for a drag that reached its end without a move event in
  // between.
  if (!dragged_ && !IsDrag(pressPoint_, point)) return Handled();
  if (auto traced = TraceTo(context, point); !traced) return std::unexpected(traced.error());
  return Commit(context);
}

ToolAnswer SweepTool::OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers) {
  if (!tracing_) return ToolResult{};
  if (!EnsureCurrent(context)) return ToolResult{};
  if (key == ToolKey::Enter) {
    // A held Enter key must not commit through its repeats.
    if (repeat) return ToolResult{};
    return Commit(context);
  }
  if (key != ToolKey::Backspace) return ToolResult{};
  // There is one more vertex and point than there are edges, so one is taken from each list. Going
  // from one edge to none would leave a lone start point; it is cleared so that the next edge
  // chooses its direction afresh.
  if (!pathEdges_.empty()) {
    pathEdges_.pop_back();
    pathVertices_.pop_back();
    pathPoints_.pop_back();
    if (pathEdges_.empty()) {
      pathVertices_.clear();
      pathPoints_.clear();
    }
  }
  // Also needed when the path is now empty or was empty before: it clears the old preview and
  // message.
  UpdatePreview();
  return Handled();
}

void SweepTool::DrawLoops(viewport::View& view, const cgmath::Affine3<double>& transformation,
                          const model::SweepPolygonSet& loops) {
  std::vector<cgmath::Point3<double>> strip;
  for (const std::vector<cgmath::Point3<double>>& loop : loops) {
    if (loop.empty()) continue;
    strip.clear();
    strip.reserve(loop.size() + 1);
    for (const cgmath::Point3<double>& p : loop) strip.push_back(transformation.ApplyPoint(p));
    // Repeating the first point closes the outline. This needs a loop with at least one point,
    // hence the skip above.
    strip.push_back(strip.front());
    view.AddOverlayLineStrip(strip);
  }
}

void SweepTool::Draw(const ToolContext& context) {
  if (!stamp_.Matches(context)) {
    Reset();
    return;
  }
  if (!profile_) return;
  if (!profile_->IsValid()) {
    Reset();
    return;
  }
  // Profile, preview and path are all held in the edit context's coordinates, and t takes them to
  // the world. FaceLoopPoints gets the identity below so that t is not applied twice.
  const cgmath::Affine3<double> t = context.binding->editPath.get().Transformation();
  viewport::View& view = context.view.get();
  view.SetOverlayColor(0.1f, 0.5f, 1.0f, 1.0f);
  view.SetOverlayLineWidth(2.0f);
  view.SetOverlayLineStyle(viewport::LineStyle::Solid);
  if (preview_) {
    for (const model::SweepPolygonSet& face : *preview_) DrawLoops(view, t, face);
  } else {
    DrawLoops(view, t, model::FaceLoopPoints(*profile_, cgmath::Affine3<double>::Identity()));
  }
  if (pathPoints_.size() >= 2) {
    view.SetOverlayColor(0.95f, 0.15f, 0.1f, 1.0f);
    view.SetOverlayLineWidth(3.0f);
    std::vector<cgmath::Point3<double>> strip;
    strip.reserve(pathPoints_.size());
    for (const cgmath::Point3<double>& p : pathPoints_) strip.push_back(t.ApplyPoint(p));
    view.AddOverlayLineStrip(strip);
  }
}

}  // namespace tools
