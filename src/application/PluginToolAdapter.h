// The application side of a tool a plugin registered: a tool of the registry that turns what
// happens to it into plugin tool events, queued in the document session, and shows the last
// state the plugin sent back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cgmath/Point3.h"
#include "plugincontract/PluginToolEvents.h"
#include "tools/Tool.h"
#include "tools/ValueEntry.h"
#include "viewport/InputPoint.h"

namespace application {

/// One queued event and the plugin tool it belongs to.
struct QueuedPluginToolEvent {
  std::string pluginId;
  std::string toolId;
  plugincontract::PluginToolEvent event;
};

/// The plugin's name of a tool key ("+", "escape", "backspace"); "unknown" for a key without one.
[[nodiscard]] std::string_view PluginKeyName(tools::ToolKey key);
/// The plugin's value for an inference kind of the view; "other" for kinds without their own.
[[nodiscard]] plugincontract::PluginInference PluginInferenceOf(viewport::InferenceKind kind);

/// Owned by the tool registry; appends to the session's queue, which must outlive it.
/// Every call becomes an event (a cancel always comes before a deactivate, never two in a
/// row; consecutive moves of one tool merge into the latest) carrying the snapped input point
/// and, for buttons and moves, the entity under the pointer. Typed characters stay in the
/// value box until Enter sends them as one value; Shift and the arrows lock inference as in
/// the drawing tools. The prompt, the value box and the preview come from the last state.
class PluginToolAdapter final : public tools::Tool {
 public:
  /// Two presses at most this far apart in time and in pixels make a double click.
  static constexpr std::int64_t kDoubleClickNs = 400'000'000;
  static constexpr float kDoubleClickPixels = 4.0f;
  /// The aperture of the pick that names the entity under the pointer.
  static constexpr float kPickAperture = 6.0f;

  /// `snap`: the tool snaps and shows inferences like the drawing tools. `queue` is not owned.
  PluginToolAdapter(std::string pluginId, std::string toolId, bool snap, std::vector<QueuedPluginToolEvent>* queue);

  [[nodiscard]] const std::string& PluginId() const { return pluginId_; }
  [[nodiscard]] const std::string& ToolId() const { return toolId_; }
  [[nodiscard]] bool Snaps() const { return snap_; }
  /// Makes `state` the shown state; its image shapes are resolved already. A state without a
  /// reference point drops the previous one, and the inference lock based on it goes at the
  /// next pointer update or draw.
  void SetState(plugincontract::PluginToolState state);
  [[nodiscard]] const plugincontract::PluginToolState& State() const { return state_; }
  /// The snapped point under the pointer (empty before the first pick).
  [[nodiscard]] const viewport::InputPoint& Input() const { return input_; }
  /// The point inference starts from, made from the state's reference.
  [[nodiscard]] const std::optional<viewport::InputPoint>& Reference() const { return reference_; }

  void Activate(const tools::ToolContext& context) override;
  void Deactivate(const tools::ToolContext& context) override;
  void Suspend(const tools::ToolContext& context) override;
  void Resume(const tools::ToolContext& context) override;
  /// The state's shapes, then the markers of the reference and of the input point.
  void Draw(const tools::ToolContext& context) override;
  [[nodiscard]] std::string_view StatusText() const override;
  [[nodiscard]] tools::ToolGuidance Guidance() const override;
  /// The state's label, or "Value" without one.
  [[nodiscard]] std::string_view ValueLabel() const override;
  [[nodiscard]] std::string ValueText() const override;
  /// The state's measurement, or the typed text while the user types.
  [[nodiscard]] tools::ValueBoxState ValueBox() const override;
  [[nodiscard]] bool IsTypingValue() const override;
  tools::ToolAnswer OnCharacter(const tools::ToolContext& context, std::uint32_t codePoint) override;
  void Cancel(const tools::ToolContext& context, tools::CancelReason reason) override;
  tools::ToolAnswer OnLeftButtonDown(const tools::ToolContext& context, tools::Modifiers modifiers,
                                     cgmath::Point2<float> point) override;
  tools::ToolAnswer OnLeftButtonUp(const tools::ToolContext& context, tools::Modifiers modifiers,
                                   cgmath::Point2<float> point) override;
  tools::ToolAnswer OnPointerMove(const tools::ToolContext& context, tools::Modifiers modifiers,
                                  cgmath::Point2<float> point) override;
  tools::ToolAnswer OnKeyDown(const tools::ToolContext& context, tools::ToolKey key, bool repeat,
                              tools::Modifiers modifiers) override;
  tools::ToolAnswer OnKeyUp(const tools::ToolContext& context, tools::ToolKey key, tools::Modifiers modifiers) override;

 private:
  /// Completes `event` (pointer, modifiers, input point, picked entity) and queues it.
  void SendEvent(const tools::ToolContext& context, plugincontract::PluginToolEvent event, tools::Modifiers modifiers);
  /// Remembers the pointer and, for a snapping tool with nothing typed, re-picks the input point.
  void UpdatePointer(const tools::ToolContext& context, cgmath::Point2<float> position);
  /// Clears the Shift lock and the view's inference lock when a dropped reference asked for it.
  void ClearPendingLock(const tools::ToolContext& context);
  [[nodiscard]] tools::ToolAnswer HandledResult() const;
  /// The queue's last record is an event of `kind` of this tool.
  [[nodiscard]] bool LastQueuedIs(plugincontract::PluginToolEventKind kind) const;

  std::string pluginId_;
  std::string toolId_;
  std::vector<QueuedPluginToolEvent>* queue_;
  plugincontract::PluginToolState state_;
  viewport::InputPoint input_;
  std::optional<viewport::InputPoint> reference_;
  bool shiftLock_ = false;
  tools::ValueEntry typed_;
  cgmath::Point2<float> pointer_{0.0f, 0.0f};
  bool clearLockPending_ = false;
  /// Enter sent the typed value and is still held: its repeats are swallowed.
  bool enterHeld_ = false;
  bool snap_ = false;
  /// The last press that did not complete a double click, in clock nanoseconds; none before
  /// the first press and after a double click.
  std::optional<std::int64_t> lastDownTime_;
  cgmath::Point2<float> lastDownPosition_{0.0f, 0.0f};
};

}  // namespace application
