/*
 * Lets a plugin's tool run as one of the application's own tools. Input and lifecycle callbacks
 * become events, which SendEvent stamps with the pointer, modifiers and current input point and
 * appends to a queue. The plugin's side comes back through SetState, whose status, measurement,
 * shapes and reference point the display methods read. Pointer callbacks refresh the input point
 * before they send, so the event describes the new position. Typed value text is kept here, and
 * while there is any, snapping and the inference lock keys rest.
 */
#include "application/PluginToolAdapter.h"

#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "application/PluginToolShapes.h"
#include "tools/ToolHelpers.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"

namespace application {
namespace {

using Kind = plugincontract::PluginToolEventKind;
using Inference = plugincontract::PluginInference;

plugincontract::PluginToolEvent EventOf(Kind kind) {
  plugincontract::PluginToolEvent event;
  event.kind = kind;
  return event;
}

std::vector<model::EntityId> StepIds(const model::InstancePath& path) {
  std::vector<model::EntityId> ids;
  ids.reserve(path.Steps().size());
  for (const model::DrawingElement& step : path.Steps()) ids.push_back(step.Id());
  return ids;
}

// Vertex, edge, face and path are each filled only when the input point has one, so one point may
// carry several of them or none.
plugincontract::PluginToolPoint PointOf(const viewport::InputPoint& input) {
  plugincontract::PluginToolPoint point;
  for (viewport::InferenceKind kind : input.InferenceKinds()) point.inferences.push_back(PluginInferenceOf(kind));
  point.position = input.Position();
  if (const auto vertex = input.Vertex()) point.vertex = vertex->Id();
  if (const auto edge = input.Edge()) point.edge = edge->Id();
  if (const auto face = input.Face()) point.face = face->Id();
  if (const auto path = input.EntityPath()) point.path = StepIds(*path);
  return point;
}

/// The entity under `pointer` in the context's edit context, with the groups above it.
std::optional<plugincontract::PluginPickedEntity> PickedAt(const tools::ToolContext& context,
                                                           cgmath::Point2<float> pointer) {
  if (!context.binding) return std::nullopt;
  viewport::PickHelper picker(&context.view.get(), context.binding->editPath.get());
  const auto hits = picker.PickPoint(pointer, PluginToolAdapter::kPickAperture);
  // A failed pick and a pick without hits both count as nothing under the pointer.
  if (!hits || *hits == 0) return std::nullopt;
  const std::optional<model::DrawingElement> leaf = picker.HitElement(0);
  if (!leaf) return std::nullopt;
  plugincontract::PluginPickedEntity picked;
  picked.leaf = leaf->Id();
  if (const auto path = picker.BestHit()) picked.path = StepIds(*path);
  return picked;
}

std::int64_t NowNs(const tools::ToolContext& context) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(tools::Now(context.clock).time_since_epoch()).count();
}

}  // namespace

// A key without a name is sent as "unknown", so the plugin never gets an empty key.
std::string_view PluginKeyName(tools::ToolKey key) {
  const std::string_view name = tools::ToolKeyName(key);
  return name.empty() ? std::string_view("unknown") : name;
}

Inference PluginInferenceOf(viewport::InferenceKind kind) {
  using K = viewport::InferenceKind;
  // From Origin to OnLine the two enums must list the same kinds in the same order, one apart: a
  // kind with value 3 becomes the Inference with value 2. Inserting or moving a value in only one
  // of them would silently mislabel points. Kinds outside this range are mapped by name below.
  const auto k = static_cast<std::uint32_t>(kind);
  if (k >= static_cast<std::uint32_t>(K::Origin) && k <= static_cast<std::uint32_t>(K::OnLine)) {
    return static_cast<Inference>(k - 1);
  }
  switch (kind) {
    case K::RedAxis: return Inference::RedAxis;
    case K::GreenAxis: return Inference::GreenAxis;
    case K::BlueAxis: return Inference::BlueAxis;
    case K::FromPoint: return Inference::FromPoint;
    case K::Parallel: return Inference::Parallel;
    case K::ExtendEdge: return Inference::ExtendEdge;
    case K::Perpendicular: return Inference::Perpendicular;
    case K::PerpendicularToEdge: return Inference::PerpendicularToEdge;
    case K::PerpendicularToFace: return Inference::PerpendicularToFace;
    case K::Free: return Inference::Free;
    case K::Custom: return Inference::Snap;
    default: return Inference::Other;
  }
}

// The queue is borrowed, not owned, and must outlive the adapter. It may be null, in which case
// events are dropped.
PluginToolAdapter::PluginToolAdapter(std::string pluginId, std::string toolId, bool snap,
                                     std::vector<QueuedPluginToolEvent>* queue)
    : pluginId_(std::move(pluginId)), toolId_(std::move(toolId)), queue_(queue), snap_(snap) {}

// No tool context is at hand here, so the view's lock cannot be cleared on the spot; a flag leaves
// that to ClearPendingLock. Replacing one reference by another keeps the lock, since only dropping
// the reference sets the flag.
void PluginToolAdapter::SetState(plugincontract::PluginToolState state) {
  state_ = std::move(state);
  if (state_.reference) {
    viewport::InputPoint fixed;
    fixed.AssignFixed(viewport::InputPoint(*state_.reference));
    reference_ = std::move(fixed);
  } else if (reference_) {
    // The lock that was based on the dropped reference goes at the next pointer update or draw.
    reference_.reset();
    clearLockPending_ = true;
  }
}

// ---- Sending ------------------------------------------------------------------------------------

void PluginToolAdapter::SendEvent(const tools::ToolContext& context, plugincontract::PluginToolEvent event,
                                  tools::Modifiers modifiers) {
  // The last recorded pointer position is used, so key and lifecycle events carry a position too.
  event.x = pointer_.x;
  event.y = pointer_.y;
  event.shift = (modifiers & tools::kShift) != 0;
  // Ctrl and Super both arrive as ctrl, so a plugin cannot tell them apart.
  event.ctrl = (modifiers & (tools::kCtrl | tools::kSuper)) != 0;
  event.alt = (modifiers & tools::kAlt) != 0;
  if (input_.IsValid()) event.point = PointOf(input_);
  // The pick under the pointer is made only for these four kinds; other events leave picked empty.
  const bool pointerEvent =
      event.kind == Kind::Down || event.kind == Kind::DoubleClick || event.kind == Kind::Up || event.kind == Kind::Move;
  if (pointerEvent) event.picked = PickedAt(context, pointer_);
  if (queue_ != nullptr) queue_->push_back({pluginId_, toolId_, std::move(event)});
}

// Resets the shift lock flag together with the view's lock, so that the two do not disagree.
void PluginToolAdapter::ClearPendingLock(const tools::ToolContext& context) {
  if (!clearLockPending_) return;
  clearLockPending_ = false;
  shiftLock_ = false;
  context.view.get().ClearInferenceLock();
}

// Records the position in every case, but picks only when snapping is on, a document is bound and
// no value is being typed. Otherwise input_ keeps its previous point, and later events still carry
// it if it is valid.
void PluginToolAdapter::UpdatePointer(const tools::ToolContext& context, cgmath::Point2<float> position) {
  ClearPendingLock(context);
  pointer_ = position;
  if (!snap_ || !context.binding || !typed_.text.empty()) return;
  viewport::View& view = context.view.get();
  const model::InstancePath& path = context.binding->editPath.get();
  // With a reference from the plugin, the pick is made relative to that point.
  const auto picked = reference_ ? input_.PickFrom(view, path, position, *reference_) : input_.Pick(view, path, position);
  // A failed pick empties the tooltip, so no label of an earlier point lingers.
  view.SetCursorTooltip(picked ? std::string(input_.Label()) : std::string());
}

tools::ToolAnswer PluginToolAdapter::HandledResult() const {
  return tools::ToolResult(true, std::nullopt, tools::ReportOf(input_));
}

// Both ids are compared because the queue may also hold events of other tools. True implies a
// queue that is neither null nor empty, which OnPointerMove relies on before it removes the last
// event.
bool PluginToolAdapter::LastQueuedIs(Kind kind) const {
  if (queue_ == nullptr || queue_->empty()) return false;
  const QueuedPluginToolEvent& last = queue_->back();
  return last.event.kind == kind && last.pluginId == pluginId_ && last.toolId == toolId_;
}

// ---- Lifecycle ----------------------------------------------------------------------------------

void PluginToolAdapter::Activate(const tools::ToolContext& context) {
  typed_.text.clear();
  // Typed text is read in the model's units; without a binding the earlier units stay.
  if (context.binding) typed_.units = context.binding->model.get().UnitSettings();
  SendEvent(context, EventOf(Kind::Activate), 0);
}

void PluginToolAdapter::Deactivate(const tools::ToolContext& context) {
  // The plugin always sees a cancel before the deactivate, never two cancels in a row.
  if (!LastQueuedIs(Kind::Cancel)) Cancel(context, tools::CancelReason::Reselected);
  viewport::View& view = context.view.get();
  typed_.text.clear();
  // Cleared before the last SendEvent, which would otherwise attach the point if it was still
  // valid.
  input_.Clear();
  shiftLock_ = false;
  view.ClearInferenceLock();
  view.SetCursorTooltip({});
  SendEvent(context, EventOf(Kind::Deactivate), 0);
}

void PluginToolAdapter::Suspend(const tools::ToolContext& context) { SendEvent(context, EventOf(Kind::Suspend), 0); }

void PluginToolAdapter::Resume(const tools::ToolContext& context) { SendEvent(context, EventOf(Kind::Resume), 0); }

// Drops the typed text and the lock before telling the plugin why. The input point is kept, so the
// event can still carry it.
void PluginToolAdapter::Cancel(const tools::ToolContext& context, tools::CancelReason reason) {
  typed_.text.clear();
  shiftLock_ = false;
  context.view.get().ClearInferenceLock();
  plugincontract::PluginToolEvent event = EventOf(Kind::Cancel);
  event.reason = std::string(tools::CancelReasonName(reason));
  SendEvent(context, std::move(event), 0);
}

// ---- Display ------------------------------------------------------------------------------------

void PluginToolAdapter::Draw(const tools::ToolContext& context) {
  // Clears a lock left over from a dropped reference before drawing, even if the pointer has not
  // moved since.
  ClearPendingLock(context);
  viewport::View& view = context.view.get();
  RecordPluginToolShapes(view, state_.shapes);
  if (reference_) reference_->Draw(view);
  if (input_.IsDisplayable()) input_.Draw(view);
}

std::string_view PluginToolAdapter::StatusText() const { return state_.status; }

tools::ToolGuidance PluginToolAdapter::Guidance() const {
  tools::ToolGuidance guidance;
  guidance.prompt = StatusText();
  return guidance;
}

// The view refers to text inside state_, so it must not be kept past the next SetState.
std::string_view PluginToolAdapter::ValueLabel() const {
  return state_.measurementLabel.empty() ? std::string_view("Value") : std::string_view(state_.measurementLabel);
}

std::string PluginToolAdapter::ValueText() const { return state_.measurement; }

tools::ValueBoxState PluginToolAdapter::ValueBox() const {
  tools::ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  box.state = box.text.empty() ? tools::ValueBoxState::kEmpty : tools::ValueBoxState::kShowing;
  // Typed text wins over the plugin's measurement: with "2" measured and "35" typed, the box shows
  // "35" as typing.
  if (!typed_.text.empty()) {
    box.text = typed_.text;
    box.state = tools::ValueBoxState::kTyping;
  }
  return box;
}

bool PluginToolAdapter::IsTypingValue() const { return !typed_.text.empty(); }

// ---- Input --------------------------------------------------------------------------------------

tools::ToolAnswer PluginToolAdapter::OnCharacter(const tools::ToolContext&, std::uint32_t codePoint) {
  // A refused character leaves the typed text alone and returns the default answer.
  if (!typed_.AcceptsCharacter(static_cast<char32_t>(codePoint))) return tools::ToolResult{};
  typed_.Append(static_cast<char32_t>(codePoint));
  return HandledResult();
}

tools::ToolAnswer PluginToolAdapter::OnLeftButtonDown(const tools::ToolContext& context, tools::Modifiers modifiers,
                                                      cgmath::Point2<float> point) {
  UpdatePointer(context, point);
  const std::int64_t now = NowNs(context);
  // A press pairs with the one before it if it is near enough in both time and distance. After a
  // pair the stored time is empty, so of four quick presses at one spot the second and the fourth
  // are double clicks.
  const bool doubleClick = lastDownTime_ && now - *lastDownTime_ <= kDoubleClickNs &&
                           std::hypot(point.x - lastDownPosition_.x, point.y - lastDownPosition_.y) <=
                               kDoubleClickPixels;
  // A third press cannot pair with the second.
  lastDownTime_ = doubleClick ? std::nullopt : std::optional<std::int64_t>(now);
  lastDownPosition_ = point;
  SendEvent(context, EventOf(Kind::Down), modifiers);
  // The double click follows its own Down, so a plugin sees Down, Up, Down, DoubleClick, Up.
  if (doubleClick) SendEvent(context, EventOf(Kind::DoubleClick), modifiers);
  return HandledResult();
}

tools::ToolAnswer PluginToolAdapter::OnLeftButtonUp(const tools::ToolContext& context, tools::Modifiers modifiers,
                                                    cgmath::Point2<float> point) {
  UpdatePointer(context, point);
  SendEvent(context, EventOf(Kind::Up), modifiers);
  return HandledResult();
}

tools::ToolAnswer PluginToolAdapter::OnPointerMove(const tools::ToolContext& context, tools::Modifiers modifiers,
                                                   cgmath::Point2<float> point) {
  UpdatePointer(context, point);
  // Consecutive moves of one tool merge into the latest.
  if (LastQueuedIs(Kind::Move)) queue_->pop_back();
  // Only neighbouring moves merge: Move, Move, Down, Move is queued as Move, Down, Move, which
  // keeps the order around the press.
  SendEvent(context, EventOf(Kind::Move), modifiers);
  return HandledResult();
}

// The order of the checks matters: a typed value claims Enter and Backspace first, then the
// inference lock may take the key, and only what is left reaches the plugin as KeyDown.
tools::ToolAnswer PluginToolAdapter::OnKeyDown(const tools::ToolContext& context, tools::ToolKey key, bool repeat,
                                               tools::Modifiers modifiers) {
  if (key == tools::ToolKey::Enter && !typed_.text.empty()) {
    // A repeating Enter with text still present is swallowed without sending the value.
    if (!repeat) {
      plugincontract::PluginToolEvent event = EventOf(Kind::Value);
      // The text goes out as typed; it is not parsed here.
      event.text = typed_.text;
      SendEvent(context, std::move(event), modifiers);
      typed_.text.clear();
      // Set because the text is now empty, so further repeats of this Enter would otherwise pass
      // as KeyDown events.
      enterHeld_ = true;
    }
    return HandledResult();
  }
  // Holding the Enter that sent a value sends nothing more.
  if (key == tools::ToolKey::Enter && repeat && enterHeld_) return HandledResult();
  // Any fresh press ends the held state, even if the release of Enter was not seen.
  if (!repeat) enterHeld_ = false;
  if (key == tools::ToolKey::Backspace && !typed_.text.empty()) {
    typed_.Backspace();
    return HandledResult();
  }
  if (!repeat && snap_ && typed_.text.empty()) {
    // On 2 the point is picked again where the pointer rests and sent as a Move, so the plugin
    // follows without real movement. On 1 the key is used up with nothing sent. Any other result
    // passes the key on.
    switch (tools::HandleInferenceLockKey(shiftLock_, context.view.get(), key, input_)) {
      case 2:
        UpdatePointer(context, pointer_);
        SendEvent(context, EventOf(Kind::Move), modifiers);
        return HandledResult();
      case 1:
        return HandledResult();
      default:
        break;
    }
  }
  plugincontract::PluginToolEvent event = EventOf(Kind::KeyDown);
  event.key = std::string(PluginKeyName(key));
  event.repeat = repeat;
  SendEvent(context, std::move(event), modifiers);
  // Space stays the application's as well.
  return tools::ToolResult(key != tools::ToolKey::Space);
}

tools::ToolAnswer PluginToolAdapter::OnKeyUp(const tools::ToolContext& context, tools::ToolKey key,
                                             tools::Modifiers modifiers) {
  if (key == tools::ToolKey::Enter) enterHeld_ = false;
  // A release that the lock handling takes is not sent to the plugin.
  if (snap_ && tools::HandleInferenceLockKeyUp(shiftLock_, context.view.get(), key)) return HandledResult();
  plugincontract::PluginToolEvent event = EventOf(Kind::KeyUp);
  event.key = std::string(PluginKeyName(key));
  SendEvent(context, std::move(event), modifiers);
  return tools::ToolResult{};
}

}  // namespace application
