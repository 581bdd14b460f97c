#include "application/PluginToolAdapter.h"

#include <utility>

#include "application/PluginToolShapes.h"

namespace application {
namespace {

using Kind = plugincontract::PluginToolEventKind;

plugincontract::PluginToolEvent EventOf(Kind kind) {
  plugincontract::PluginToolEvent event;
  event.kind = kind;
  return event;
}

tools::ToolAnswer Handled() { return tools::ToolResult(true); }

}  // namespace

PluginToolAdapter::PluginToolAdapter(std::string pluginId, std::string toolId, bool snap,
                                     std::vector<QueuedPluginToolEvent>* queue)
    : pluginId_(std::move(pluginId)), toolId_(std::move(toolId)), queue_(queue), snap_(snap) {}

void PluginToolAdapter::SetState(plugincontract::PluginToolState state) { state_ = std::move(state); }

void PluginToolAdapter::SendEvent(plugincontract::PluginToolEvent event, tools::Modifiers modifiers) {
  event.x = pointer_.x;
  event.y = pointer_.y;
  event.shift = (modifiers & tools::kShift) != 0;
  event.ctrl = (modifiers & (tools::kCtrl | tools::kSuper)) != 0;
  event.alt = (modifiers & tools::kAlt) != 0;
  if (queue_ != nullptr) queue_->push_back({pluginId_, toolId_, std::move(event)});
}

bool PluginToolAdapter::LastQueuedIs(Kind kind) const {
  if (queue_ == nullptr || queue_->empty()) return false;
  const QueuedPluginToolEvent& last = queue_->back();
  return last.event.kind == kind && last.pluginId == pluginId_ && last.toolId == toolId_;
}

void PluginToolAdapter::Activate(const tools::ToolContext&) { SendEvent(EventOf(Kind::Activate), 0); }

void PluginToolAdapter::Deactivate(const tools::ToolContext& context) {
  // The plugin always sees a cancel before the deactivate, never two cancels in a row.
  if (!LastQueuedIs(Kind::Cancel)) Cancel(context, tools::CancelReason::Reselected);
  SendEvent(EventOf(Kind::Deactivate), 0);
}

void PluginToolAdapter::Suspend(const tools::ToolContext&) { SendEvent(EventOf(Kind::Suspend), 0); }

void PluginToolAdapter::Resume(const tools::ToolContext&) { SendEvent(EventOf(Kind::Resume), 0); }

void PluginToolAdapter::Draw(const tools::ToolContext& context) {
  RecordPluginToolShapes(context.view.get(), state_.shapes);
}

std::string_view PluginToolAdapter::StatusText() const { return state_.status; }

tools::ToolGuidance PluginToolAdapter::Guidance() const {
  tools::ToolGuidance guidance;
  guidance.prompt = StatusText();
  return guidance;
}

std::string_view PluginToolAdapter::ValueLabel() const {
  return state_.measurementLabel.empty() ? std::string_view("Value") : std::string_view(state_.measurementLabel);
}

std::string PluginToolAdapter::ValueText() const { return state_.measurement; }

void PluginToolAdapter::Cancel(const tools::ToolContext&, tools::CancelReason reason) {
  plugincontract::PluginToolEvent event = EventOf(Kind::Cancel);
  event.reason = std::string(tools::CancelReasonName(reason));
  SendEvent(std::move(event), 0);
}

tools::ToolAnswer PluginToolAdapter::OnLeftButtonDown(const tools::ToolContext&, tools::Modifiers modifiers,
                                                      cgmath::Point2<float> point) {
  pointer_ = point;
  SendEvent(EventOf(Kind::Down), modifiers);
  return Handled();
}

tools::ToolAnswer PluginToolAdapter::OnLeftButtonUp(const tools::ToolContext&, tools::Modifiers modifiers,
                                                    cgmath::Point2<float> point) {
  pointer_ = point;
  SendEvent(EventOf(Kind::Up), modifiers);
  return Handled();
}

tools::ToolAnswer PluginToolAdapter::OnPointerMove(const tools::ToolContext&, tools::Modifiers modifiers,
                                                   cgmath::Point2<float> point) {
  pointer_ = point;
  // Consecutive moves of one tool merge into the latest.
  if (LastQueuedIs(Kind::Move)) queue_->pop_back();
  SendEvent(EventOf(Kind::Move), modifiers);
  return Handled();
}

}  // namespace application
