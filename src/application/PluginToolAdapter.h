// The application side of a tool a plugin registered: a tool of the registry that turns what
// happens to it into plugin tool events, queued in the document session, and shows the last
// state the plugin sent back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point3.h"
#include "plugincontract/PluginToolEvents.h"
#include "tools/Tool.h"

namespace application {

/// One queued event and the plugin tool it belongs to.
struct QueuedPluginToolEvent {
  std::string pluginId;
  std::string toolId;
  plugincontract::PluginToolEvent event;
};

/// Owned by the tool registry; appends to the session's queue, which must outlive it.
/// Lifecycle, button and move calls become events (a cancel always comes before a deactivate,
/// never two in a row; consecutive moves of one tool merge into the latest); the prompt, the
/// value box and the preview shapes come from the last state. Snapping, picks, typed values
/// and keys are left to the tool's base behaviour for now.
class PluginToolAdapter final : public tools::Tool {
 public:
  /// `snap`: the tool snaps and shows inferences like the drawing tools. `queue` is not owned.
  PluginToolAdapter(std::string pluginId, std::string toolId, bool snap, std::vector<QueuedPluginToolEvent>* queue);

  [[nodiscard]] const std::string& PluginId() const { return pluginId_; }
  [[nodiscard]] const std::string& ToolId() const { return toolId_; }
  [[nodiscard]] bool Snaps() const { return snap_; }
  /// Makes `state` the shown state; its image shapes are resolved already.
  void SetState(plugincontract::PluginToolState state);
  [[nodiscard]] const plugincontract::PluginToolState& State() const { return state_; }

  void Activate(const tools::ToolContext& context) override;
  void Deactivate(const tools::ToolContext& context) override;
  void Suspend(const tools::ToolContext& context) override;
  void Resume(const tools::ToolContext& context) override;
  /// The state's shapes.
  void Draw(const tools::ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] tools::ToolGuidance Guidance() const override;
  /// The state's label, or "Value" without one.
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  void Cancel(const tools::ToolContext& context, tools::CancelReason reason) override;
  tools::ToolAnswer OnLeftButtonDown(const tools::ToolContext& context, tools::Modifiers modifiers,
                                     cgmath::Point2<float> point) override;
  tools::ToolAnswer OnLeftButtonUp(const tools::ToolContext& context, tools::Modifiers modifiers,
                                   cgmath::Point2<float> point) override;
  tools::ToolAnswer OnPointerMove(const tools::ToolContext& context, tools::Modifiers modifiers,
                                  cgmath::Point2<float> point) override;

 private:
  void SendEvent(plugincontract::PluginToolEvent event, tools::Modifiers modifiers);
  /// The queue's last record is an event of `kind` of this tool.
  [[nodiscard]] bool LastQueuedIs(plugincontract::PluginToolEventKind kind) const;

  std::string pluginId_;
  std::string toolId_;
  std::vector<QueuedPluginToolEvent>* queue_;
  plugincontract::PluginToolState state_;
  cgmath::Point2<float> pointer_{0.0f, 0.0f};
  bool snap_ = false;
};

}  // namespace application
