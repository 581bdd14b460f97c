/*
 * Supplies the behaviour a tool has when it overrides nothing: input handlers return a default
 * ToolResult rather than an error, drawing does nothing, and the mode queries answer false. It
 * also converts model and viewport errors into ToolError, and ValueBox builds its state from the
 * overridable label, text and typing queries.
 */
#include "tools/Tool.h"

namespace tools {

// The message is kept, while the code becomes kModelOperation whatever the model error was.
ToolError ToolError::FromModelError(const model::ModelError& error) {
  return ToolError{kModelOperation, error.message};
}
ToolError ToolError::WithCode5(const viewport::ViewportError& error) { return ToolError{kRefused, error.message}; }

void Tool::Activate(const ToolContext&) {}
void Tool::Resume(const ToolContext&) {}
void Tool::Draw(const ToolContext&) {}
std::string_view Tool::ValueLabel() const { return "Distance"; }
std::string Tool::ValueText() const { return {}; }
bool Tool::IsCopyMode() const { return false; }

ValueBoxState Tool::ValueBox() const {
  ValueBoxState box;
  box.label = ValueLabel();
  box.text = ValueText();
  // An empty text leaves the default state, even while IsTypingValue is true. With the text "2.5"
  // the state is kTyping during entry and kShowing otherwise.
  if (!box.text.empty()) box.state = IsTypingValue() ? ValueBoxState::kTyping : ValueBoxState::kShowing;
  return box;
}

bool Tool::WantsEveryPointerMove() const { return false; }
bool Tool::IsTypingValue() const { return false; }
bool Tool::IsPickingMaterial() const { return false; }
bool Tool::IsHoverRejected() const { return false; }
// No value means that the tool names no successor after a cancel.
std::optional<ToolId> Tool::ToolAfterCancel(CancelReason) const { return std::nullopt; }
ToolAnswer Tool::OnCharacter(const ToolContext&, std::uint32_t) { return ToolResult{}; }
ToolAnswer Tool::OnMiddleButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float>) { return ToolResult{}; }
ToolAnswer Tool::OnMiddleButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) { return ToolResult{}; }
ToolAnswer Tool::OnRightButtonDown(const ToolContext&, Modifiers, cgmath::Point2<float>) { return ToolResult{}; }
ToolAnswer Tool::OnRightButtonUp(const ToolContext&, Modifiers, cgmath::Point2<float>) { return ToolResult{}; }
ToolAnswer Tool::OnWheel(const ToolContext&, Modifiers, float, cgmath::Point2<float>) { return ToolResult{}; }
ToolAnswer Tool::OnKeyDown(const ToolContext&, ToolKey, bool, Modifiers) { return ToolResult{}; }
ToolAnswer Tool::OnKeyUp(const ToolContext&, ToolKey, Modifiers) { return ToolResult{}; }
bool Tool::ShowsCursor(const ToolContext&, cgmath::Point2<float>) const { return true; }

}  // namespace tools
