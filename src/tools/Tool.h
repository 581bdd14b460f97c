// The interface every interactive tool implements, the context it is called with, and the
// values that travel through it: the result of an input event, the error, the guidance for
// the status area and the state of the value box.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/Selection.h"
#include "model/TextureCarry.h"
#include "render/ViewportError.h"
#include "tools/ToolClock.h"
#include "tools/ToolId.h"

namespace viewport {
class View;
}  // namespace viewport

namespace tools {

/// Codes 0 to 4 come from the registry; 5 is a tool's own refusal; 6 a failed model
/// operation carrying its message unchanged.
struct ToolError {
  std::uint32_t code = 0;
  std::string message;

  static constexpr std::uint32_t kInvalidArgument = 0;
  static constexpr std::uint32_t kAlreadyRegistered = 1;
  static constexpr std::uint32_t kNullTool = 2;
  static constexpr std::uint32_t kNotRegistered = 3;
  static constexpr std::uint32_t kNoTemporaryTool = 4;
  static constexpr std::uint32_t kRefused = 5;
  static constexpr std::uint32_t kModelOperation = 6;

  /// Code 6 with the model error's message.
  static ToolError FromModelError(const model::ModelError& error);
  /// Code 5 with the message of a failed pick or pick ray.
  static ToolError WithCode5(const viewport::ViewportError& error);

  friend bool operator==(const ToolError&, const ToolError&) = default;
};

/// The model, selection and edit path of an open, editable document.
struct EditBinding {
  std::reference_wrapper<model::Model> model;
  std::reference_wrapper<model::Selection> selection;
  std::reference_wrapper<const model::InstancePath> editPath;
};

/// Made by the session for each call into the tools.
struct ToolContext {
  ToolContext(viewport::View& view, std::optional<EditBinding> binding, ToolClock clock = {})
      : view(view), binding(std::move(binding)), clock(std::move(clock)) {}

  std::reference_wrapper<viewport::View> view;
  /// Engaged while a document is open and editable.
  std::optional<EditBinding> binding;
  /// The session's clock; empty reads the steady clock (see `Now`).
  ToolClock clock;
};

/// What a tool's input point shows after an event: its inference kind numbers and position.
struct InputPointReport {
  std::vector<std::uint32_t> kinds;
  cgmath::Point3<double> position{};
};

/// Asks the session to enter or leave a group or component.
struct ContextNavigationRequest {
  std::optional<model::DrawingElement> target;
  cgmath::Point2<float> screenPoint{};
  /// The request names an item (the session's context navigation reads it).
  bool namedItem = false;
};

/// A paint picked from a surface, for the session to store as its current paint.
struct PaintPickRequest {
  std::optional<model::Material> material;
  std::optional<model::TextureSample> record;
};

/// Index 0 none, 1 context navigation, 2 picked paint.
using ToolRequest = std::variant<std::monostate, ContextNavigationRequest, PaintPickRequest>;

/// A tool's answer to an input event. The default value is the "ignored" answer.
struct ToolResult {
  ToolResult() = default;
  explicit ToolResult(bool handledEvent, std::optional<model::ModelChangeSet> changes = std::nullopt,
                      std::optional<InputPointReport> point = std::nullopt)
      : handled(handledEvent), changeSet(std::move(changes)), inputPoint(std::move(point)) {}

  /// The tool used the event; on a press it also captures the pointer for that button.
  bool handled = false;
  std::optional<model::ModelChangeSet> changeSet;
  std::optional<InputPointReport> inputPoint;
  ToolRequest request;
  /// Activated by the registry once the event is done, handled or not.
  std::optional<ToolId> nextTool;
};

using ToolAnswer = std::expected<ToolResult, ToolError>;

/// One line of key help ("SHIFT" ... "Pan"); views into static text.
struct KeyHint {
  std::string_view key;
  std::string_view second;
  std::string_view third;
  std::string_view action;
};

struct GuidanceToggle {
  std::string_view label;  ///< empty when unused
  bool on = false;
};

/// The help the status area shows for the current tool; it points into text that outlives
/// it and is read at once.
struct ToolGuidance {
  std::string_view prompt;
  std::span<const KeyHint> keyHints;
  std::span<const std::string_view> stepNames;
  std::uint64_t currentStep = 0;
  std::span<const std::pair<std::string_view, std::string_view>> sampleValues;
  GuidanceToggle toggles[3]{};
  /// The prompt is a message of the tool (such as why typed text was refused).
  bool promptIsMessage = false;
};

/// What the value box shows.
struct ValueBoxState {
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kShowing = 1;
  static constexpr std::uint8_t kTyping = 2;
  static constexpr std::uint8_t kRefused = 3;

  std::string_view label;
  std::string text;
  std::uint8_t state = kEmpty;
  std::string message;
};

/// Every interactive tool derives from this. The registry owns the tools and guarantees the
/// order of the lifecycle calls; screen points are in view units, origin top left, y down.
class Tool {
 public:
  virtual ~Tool() = default;

  /// The tool becomes active or is pushed as a temporary tool.
  virtual void Activate(const ToolContext& context);
  virtual void Deactivate(const ToolContext& context) = 0;
  /// A temporary tool is pushed over this one.
  virtual void Suspend(const ToolContext& context) = 0;
  /// This tool is current again after temporary tools.
  virtual void Resume(const ToolContext& context);
  /// Records the preview into the view's overlay, once a frame.
  virtual void Draw(const ToolContext& context);
  [[nodiscard]] virtual std::string_view StatusText() const = 0;
  [[nodiscard]] virtual ToolGuidance Guidance() const = 0;
  /// "Distance".
  [[nodiscard]] virtual std::string_view ValueLabel() const;
  [[nodiscard]] virtual std::string ValueText() const;
  [[nodiscard]] virtual bool IsCopyMode() const;
  /// The label and text above; state 0 for empty text, else 1, or 2 while typing.
  [[nodiscard]] virtual ValueBoxState ValueBox() const;
  /// Every pointer move is delivered instead of one per frame.
  [[nodiscard]] virtual bool WantsEveryPointerMove() const;
  /// Letter keys go to the tool instead of selecting tools.
  [[nodiscard]] virtual bool IsTypingValue() const;
  [[nodiscard]] virtual bool IsPickingMaterial() const;
  [[nodiscard]] virtual bool IsHoverRejected() const;
  /// The tool the registry activates after a cancel with `reason`; none by default.
  [[nodiscard]] virtual std::optional<ToolId> ToolAfterCancel(CancelReason reason) const;
  virtual ToolAnswer OnCharacter(const ToolContext& context, std::uint32_t codePoint);
  /// Resets the operation in progress without deactivating the tool.
  virtual void Cancel(const ToolContext& context, CancelReason reason) = 0;
  virtual ToolAnswer OnLeftButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) = 0;
  virtual ToolAnswer OnLeftButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) = 0;
  virtual ToolAnswer OnMiddleButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point);
  virtual ToolAnswer OnMiddleButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point);
  virtual ToolAnswer OnRightButtonDown(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point);
  virtual ToolAnswer OnRightButtonUp(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point);
  virtual ToolAnswer OnPointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point) = 0;
  virtual ToolAnswer OnWheel(const ToolContext& context, Modifiers modifiers, float delta, cgmath::Point2<float> point);
  virtual ToolAnswer OnKeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers);
  virtual ToolAnswer OnKeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers);
  /// False: no tool cursor at this pointer position.
  [[nodiscard]] virtual bool ShowsCursor(const ToolContext& context, cgmath::Point2<float> point) const;
};

}  // namespace tools
