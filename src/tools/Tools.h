// The registry of the session's tools: it owns them with their descriptors, keeps the active
// tool and a stack of temporary tools, captures the pointer for the button that started a
// drag and dispatches every input event to the current tool.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "tools/IconView.h"
#include "tools/PasteTool.h"
#include "tools/Tool.h"
#include "tools/ToolId.h"

namespace tools {

class PaintSource;

/// What the rest of the application knows of a tool without asking it.
struct ToolDescriptor {
  ToolId id = 0;
  std::string label;
  /// Such as "Space"; empty without a shortcut.
  std::string shortcut;
  /// Shown among the tool bar's tools.
  bool listed = false;
  /// The palette icon (48 x 48) and the pointer (32 x 32, with its hot spot).
  IconView icon;
  IconView cursor;
  /// Position among the registered tools; a built-in tool's row in the built-in table.
  std::int32_t order = 0;
  /// The first tool of a run of related tools.
  std::uint8_t startsGroup = 0;
};

/// Pointer buttons as the dispatch takes them.
inline constexpr std::uint32_t kLeftButton = 0;
inline constexpr std::uint32_t kMiddleButton = 1;
inline constexpr std::uint32_t kRightButton = 2;

class Tools {
 public:
  Tools();
  ~Tools();  ///< destroys the tools without Deactivate; call Clear first
  Tools(Tools&& other) noexcept;
  Tools& operator=(Tools&& other) noexcept;
  Tools(const Tools&) = delete;
  Tools& operator=(const Tools&) = delete;

  /// @name Registration and lookup
  /// @{
  /// Code 0 "tool ID must be valid", 2 "tool instance must not be null", 1 "tool ID is
  /// already registered"; activates nothing.
  std::expected<void, ToolError> Register(ToolDescriptor descriptor, std::unique_ptr<Tool> tool);
  /// Registers the built-in table's rows in order, each with its row index as order; stops
  /// at the first error, keeping the rows registered before it.
  std::expected<void, ToolError> RegisterBuiltinTools(PaintSource& paintSource);
  /// Code 3 "tool is not registered", then code 0 "a tool can't fall back to itself". An
  /// active or temporary tool is cancelled (reselected) and deactivated first; the fallback
  /// becomes active when it is registered.
  std::expected<void, ToolError> Unregister(const ToolContext& context, ToolId id, ToolId fallback);
  [[nodiscard]] const ToolDescriptor* FindDescriptor(ToolId id) const;
  /// By order, then id.
  [[nodiscard]] std::vector<const ToolDescriptor*> Descriptors() const;
  /// The top temporary tool, else the active tool; null when none.
  [[nodiscard]] Tool* CurrentTool() const;
  [[nodiscard]] ToolId CurrentToolId() const;
  [[nodiscard]] ToolId ActiveToolId() const { return active_; }
  [[nodiscard]] bool IsPointerCaptured() const { return captured_; }
  /// @}

  /// @name Tool switching
  /// @{
  /// Code 3 for an unregistered id. Clears temporary tools; the active tool again is
  /// cancelled (reselected), another replaces it.
  std::expected<void, ToolError> Activate(const ToolContext& context, ToolId id);
  /// Code 3 for an unregistered id. The current tool is suspended.
  std::expected<void, ToolError> PushTemporary(const ToolContext& context, ToolId id);
  /// Code 4 "no temporary tool is active" on an empty stack.
  std::expected<void, ToolError> PopTemporary(const ToolContext& context);
  /// Cancels and deactivates each temporary tool from the top, then resumes the active tool.
  void ClearTemporaryTools(const ToolContext& context, CancelReason reason);
  /// Clears the inference lock and temporary tools, cancels the active tool and activates
  /// the tool it names after the cancel (an error there is dropped).
  void CancelCurrent(const ToolContext& context, CancelReason reason);
  /// Deactivates the active tool (after clearing temporary tools, focusLost) and removes
  /// every entry.
  void Clear(const ToolContext& context);
  /// Activates the Paste tool (an active one is cancelled as reselected) and hands it the
  /// content with its transformation, the pointer position and the options. Code 3 "Paste is
  /// not the registered placement tool" when tool 15 is not a PasteTool; Select is activated
  /// when the Paste tool then holds nothing.
  std::expected<void, ToolError> BeginPaste(const ToolContext& context, model::EntitySnapshot content,
                                            const cgmath::Affine3<double>& transform, cgmath::Point2<float> pointer,
                                            PlacementOptions options);
  /// @}

  /// @name Input dispatch
  /// With no current tool each gives the empty result. A result naming a next tool
  /// activates it; an activation error replaces the result.
  /// @{
  /// Button 0 left, 1 middle, 2 right. While captured every press is dropped; a handled
  /// press captures the pointer for its button.
  ToolAnswer PointerDown(const ToolContext& context, std::uint32_t button, Modifiers modifiers,
                         cgmath::Point2<float> point);
  /// While captured only the captured button's release is dispatched; it ends the capture.
  ToolAnswer PointerUp(const ToolContext& context, std::uint32_t button, Modifiers modifiers,
                       cgmath::Point2<float> point);
  ToolAnswer PointerMove(const ToolContext& context, Modifiers modifiers, cgmath::Point2<float> point);
  ToolAnswer Wheel(const ToolContext& context, Modifiers modifiers, float delta, cgmath::Point2<float> point);
  /// Escape cancels instead (CancelCurrent, escape): handled tells whether a current tool
  /// exists afterwards.
  ToolAnswer KeyDown(const ToolContext& context, ToolKey key, bool repeat, Modifiers modifiers);
  ToolAnswer KeyUp(const ToolContext& context, ToolKey key, Modifiers modifiers);
  ToolAnswer Character(const ToolContext& context, std::uint32_t codePoint);
  /// False without a current tool.
  [[nodiscard]] bool ShowsCursor(const ToolContext& context, cgmath::Point2<float> point) const;
  /// @}

 private:
  struct Entry {
    ToolDescriptor descriptor;
    std::unique_ptr<Tool> tool;
  };

  [[nodiscard]] Tool* Find(ToolId id) const;
  ToolAnswer ApplyResult(const ToolContext& context, ToolAnswer answer);
  void EndCapture() { captured_ = false; }

  std::unordered_map<ToolId, Entry> entries_;
  ToolId active_ = 0;
  std::vector<ToolId> temporary_;
  bool captured_ = false;
  /// The button of the last capture; it keeps its value after the capture ends.
  std::uint32_t capturedButton_ = 0;
};

}  // namespace tools
