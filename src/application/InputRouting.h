// Viewport input routing: one window event to the current tool, a session request, the
// context menu or nothing, with the middle-button temporary Orbit, the wheel zoom fallback,
// the Escape cancel, the shortcut letters and the held-modifier rule.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "application/AppRequest.h"
#include "application/CameraFraming.h"
#include "application/ViewportInput.h"
#include "cgmath/Point3.h"
#include "tools/Tool.h"
#include "tools/ToolId.h"
#include "tools/Tools.h"

namespace viewport {
class View;
}  // namespace viewport

namespace application {

/// What the interface held while the event arrived.
struct GuiCapture {
  bool mouse = false;
  bool keyboard = false;

  friend bool operator==(const GuiCapture&, const GuiCapture&) = default;
};

/// Kept by the session between events; starts zeroed.
struct InputRoutingState {
  cgmath::Point2<float> lastPointer{};  ///< view units
  cgmath::Point2<float> rightPress{};   ///< view units; (0, 0) unless armed
  bool rightPressArmed = false;
  /// 1 while the middle button holds the Orbit tool pushed as a temporary tool.
  std::uint32_t temporaryOrbit = 0;
  bool pointerInside = false;
  GuiCapture capture;
  /// Control, Alt or Super while a press the tool handled is remembered; None otherwise.
  ViewportKey heldModifier = ViewportKey::None;
  tools::ToolId heldModifierTool = 0;

  /// The session's own cancel or activation forgets the right press, the temporary orbit and
  /// the held modifier.
  void ForgetInteraction();
};

/// The view position of a right click that opens the context menu.
struct ContextMenuPoint {
  cgmath::Point2<float> position{};
  friend bool operator==(const ContextMenuPoint&, const ContextMenuPoint&) = default;
};

/// The key was the session's and nothing else answers it.
struct KeyConsumed {
  friend bool operator==(const KeyConsumed&, const KeyConsumed&) = default;
};

/// The outcome of routing one event: index 0 nothing, 1 a tool answer, 2 a request for
/// `Execute`, 3 the context menu, 4 a consumed key.
class RoutedInput {
 public:
  using Value = std::variant<std::monostate, tools::ToolAnswer, gui::AppRequest, ContextMenuPoint, KeyConsumed>;

  [[nodiscard]] const Value& Get() const { return value_; }
  [[nodiscard]] Value& Get() { return value_; }
  [[nodiscard]] std::size_t Index() const { return value_.index(); }
  void Clear() { value_.emplace<std::monostate>(); }
  void EmplaceRequest(gui::AppRequest request) { value_.emplace<gui::AppRequest>(std::move(request)); }
  /// Move-assigns over an answer already held.
  void StoreToolAnswer(tools::ToolAnswer answer);
  void SetContextMenu(cgmath::Point2<float> position) { value_.emplace<ContextMenuPoint>(ContextMenuPoint{position}); }
  void SetKeyConsumed() { value_.emplace<KeyConsumed>(); }

 private:
  Value value_;
};

/// Routes one record and writes the outcome in place; never fails by itself: a tool's or the
/// registry's failure travels inside the tool answer.
void RouteViewportInput(InputRoutingState& state, RoutedInput& outcome, tools::Tools& tools,
                        const tools::ToolContext& context, const ViewportInput& input, GuiCapture capture);

/// A key-down of Escape, not repeated, while the interface does not want the keyboard.
[[nodiscard]] bool IsEscapePress(const ViewportInput& input, GuiCapture capture);

/// The tool key of a viewport key code; codes outside 1..41 and Delete give None.
[[nodiscard]] tools::ToolKey ToToolKey(std::uint32_t code);

/// Sets the view's size to the framebuffer size divided by the scale (at least 0.01, each
/// truncated), its framebuffer size and pixel scale; returns the scale used.
float ApplyViewSize(viewport::View& view, std::int32_t framebufferWidth, std::int32_t framebufferHeight,
                    float pixelScale);

/// Where the view lies in a canvas, in whole framebuffer pixels from the canvas's top-left corner.
struct ViewArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  friend bool operator==(const ViewArea&, const ViewArea&) = default;
};

/// The view's area for a canvas and the rectangle the interface leaves to it: the rectangle's
/// edges rounded to whole pixels and kept inside the canvas; the whole canvas without a
/// rectangle, or for one that is not finite or keeps less than a pixel either way.
[[nodiscard]] ViewArea LayOutViewArea(std::int32_t canvasWidth, std::int32_t canvasHeight,
                                      const std::optional<ScreenRect>& rect);

}  // namespace application
