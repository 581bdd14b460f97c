/*
 * Turns one viewport input event into an outcome: a tool answer, an application request, a context
 * menu position, a consumed key or nothing. A Router built for each event updates the pointer and
 * right-press state, handles the right button by itself, tries session shortcuts for keys, and
 * hands what is left to the current tool. What must outlast an event, such as an armed right
 * press, a held modifier or a temporary orbit, lives in InputRoutingState. The GUI capture flags
 * decide at each step whether the tools may see the event. The remaining functions convert key
 * codes and compute view sizes and areas.
 */
#include "application/InputRouting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "tools/BuiltinTools.h"
#include "tools/ZoomTool.h"
#include "viewport/View.h"

namespace application {
namespace {

using tools::ToolKey;
using Kind = ViewportInputKind;

constexpr tools::ToolId kOrbitTool = 1;
// Measured in the units of the scaled pointer position, not raw input: at a pixel scale of 2 it
// spans 8 input pixels.
constexpr float kRightClickSlop = 4.0f;

// Indexed by key code minus one, so the order must follow the numeric values of ViewportKey.
// Inserting or moving an entry shifts the meaning of those after it.
constexpr std::array<ToolKey, 41> kToolKeys{
    ToolKey::Plus,  ToolKey::Minus, ToolKey::Escape, ToolKey::None,  ToolKey::Backspace, ToolKey::B,
    ToolKey::A,     ToolKey::C,     ToolKey::E,      ToolKey::F,     ToolKey::H,         ToolKey::L,
    ToolKey::M,     ToolKey::O,     ToolKey::P,      ToolKey::Q,     ToolKey::R,         ToolKey::S,
    ToolKey::T,     ToolKey::Y,     ToolKey::Z,      ToolKey::X,     ToolKey::V,         ToolKey::G,
    ToolKey::D,     ToolKey::I,     ToolKey::J,      ToolKey::K,     ToolKey::N,         ToolKey::U,
    ToolKey::W,     ToolKey::Space, ToolKey::Shift,  ToolKey::Ctrl,  ToolKey::Alt,       ToolKey::Command,
    ToolKey::Down,  ToolKey::Left,  ToolKey::Right,  ToolKey::Up,    ToolKey::Enter};

bool IsModifierKey(ViewportKey key) {
  return key == ViewportKey::Shift || key == ViewportKey::Control || key == ViewportKey::Alt ||
         key == ViewportKey::Super;
}

/// The modifier bit of a held key: Ctrl 2, Alt 4, Super 8.
tools::Modifiers HeldBit(ViewportKey key) {
  switch (key) {
    case ViewportKey::Control: return tools::kCtrl;
    case ViewportKey::Alt: return tools::kAlt;
    case ViewportKey::Super: return tools::kSuper;
    default: return 0;
  }
}

bool IsHandledResult(const tools::ToolAnswer& answer) { return answer.has_value() && answer->handled; }

float Distance(cgmath::Point2<float> a, cgmath::Point2<float> b) {
  return static_cast<float>(std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y));
}

// Anything but the middle button counts as left, so callers filter out other buttons first.
std::uint32_t ButtonIndex(ViewportButton button) {
  return button == ViewportButton::Middle ? tools::kMiddleButton : tools::kLeftButton;
}

/// The request of a Ctrl chord or the plain G, when the key and modifiers match one exactly.
std::optional<gui::AppRequest> ChordRequest(ViewportKey key, tools::Modifiers modifiers, bool typing) {
  // The comparison is exact, so an extra modifier defeats a chord: Ctrl+Shift+C matches nothing
  // here and goes on to the tool. Only plain G depends on typing, because the chords stay
  // available while a value is being entered.
  if (modifiers == tools::kCtrl) {
    switch (key) {
      case ViewportKey::A: return SelectAllAction{};
      case ViewportKey::C: return CopyAction{};
      case ViewportKey::X: return CutAction{};
      case ViewportKey::V: return PasteAction{};
      case ViewportKey::G: return MakeGroupAction{};
      default: return std::nullopt;
    }
  }
  if (modifiers == (tools::kCtrl | tools::kShift) && key == ViewportKey::V) return PasteInPlaceAction{};
  if (modifiers == 0 && key == ViewportKey::G && !typing) return RequestMakeComponentAction{};
  return std::nullopt;
}

// Lives for a single event and keeps references to its arguments, so it must not outlive the call
// that made it.
class Router {
 public:
  Router(InputRoutingState& state, RoutedInput& outcome, tools::Tools& tools, const tools::ToolContext& context,
         const ViewportInput& input, GuiCapture capture)
      : state_(state),
        outcome_(outcome),
        tools_(tools),
        context_(context),
        input_(input),
        capture_(capture),
        modifiers_(input.modifiers & 0xFu) {}

  // The order matters. The right button returns before any tool or shortcut sees it. A held
  // modifier is replayed before the new key is routed, so the tool is back in its earlier mode by
  // then. The typing flag is read after that replay. Scaling example: input (300, 200) at a pixel
  // scale of 2 becomes (150, 100).
  void Run() {
    state_.capture = capture_;
    const float inverse = 1.0f / context_.view.get().PixelScale();
    point_ = {input_.x * inverse, input_.y * inverse};
    outcome_.Clear();
    TrackPointer();
    ClearRightPressArming();
    if (input_.button == ViewportButton::Right && (input_.kind == Kind::MouseDown || input_.kind == Kind::MouseUp)) {
      RouteRightButton();
      return;
    }
    if (input_.kind == Kind::KeyDown) ReplayHeldModifier();
    if (input_.kind == Kind::FocusLost || (input_.kind == Kind::KeyUp && input_.key == state_.heldModifier)) {
      ForgetHeldModifier();
    }
    const tools::Tool* current = tools_.CurrentTool();
    typing_ = current != nullptr && current->IsTypingValue();
    if ((input_.kind == Kind::KeyDown || input_.kind == Kind::KeyUp) && RouteSessionShortcut()) return;
    Dispatch();
    // Must run before the answer is moved out below, because it reads whether the tool handled the
    // key.
    RememberModifier();
    if (stored_) outcome_.StoreToolAnswer(std::move(*stored_));
  }

 private:
  void Store(tools::ToolAnswer answer) { stored_ = std::move(answer); }

  // Leaving or losing focus keeps the last position and only marks the pointer as outside. Key
  // events carry no position worth keeping.
  void TrackPointer() {
    switch (input_.kind) {
      case Kind::MouseEnter:
        state_.pointerInside = true;
        state_.lastPointer = point_;
        break;
      case Kind::MouseLeave:
      case Kind::FocusLost: state_.pointerInside = false; break;
      case Kind::MouseDown:
      case Kind::MouseUp:
      case Kind::MouseMove:
      case Kind::MouseScroll: state_.lastPointer = point_; break;
      case Kind::KeyDown:
      case Kind::KeyUp:
      case Kind::Character: break;
    }
  }

  void Disarm() {
    state_.rightPressArmed = false;
    state_.rightPress = {};
  }

  // Drops a pending right click once the gesture can no longer be one. A move by (3, 2) is about
  // 3.6 units and keeps it; (3, 3) is about 4.2 and drops it, and moving back does not arm it
  // again. A right release is not listed, since the menu decision still needs the armed press.
  void ClearRightPressArming() {
    const bool clears =
        capture_.mouse || capture_.keyboard || input_.kind == Kind::MouseLeave || input_.kind == Kind::MouseScroll ||
        input_.kind == Kind::KeyDown || input_.kind == Kind::FocusLost ||
        (input_.kind == Kind::MouseMove && state_.rightPressArmed &&
         Distance(point_, state_.rightPress) > kRightClickSlop) ||
        (input_.kind == Kind::MouseDown && input_.button != ViewportButton::Right);
    if (clears) Disarm();
  }

  void RouteRightButton() {
    if (input_.kind == Kind::MouseDown) {
      if (!capture_.mouse && !capture_.keyboard && !tools_.IsPointerCaptured() && context_.binding.has_value()) {
        state_.rightPressArmed = true;
        state_.rightPress = point_;
      } else {
        Disarm();
      }
      return;
    }
    // The distance is checked again because the release may lie elsewhere than the last move
    // event. Disarming before the menu is set lets one press open at most one menu.
    const bool opens = state_.rightPressArmed && Distance(point_, state_.rightPress) <= kRightClickSlop &&
                       !tools_.IsPointerCaptured();
    Disarm();
    if (opens && context_.binding.has_value()) outcome_.SetContextMenu(point_);
  }

  void ForgetHeldModifier() {
    state_.heldModifier = ViewportKey::None;
    state_.heldModifierTool = 0;
  }

  /// A tool mode toggled by a held modifier toggles back once the modifier turns out to be
  /// part of a chord.
  void ReplayHeldModifier() {
    // A further modifier leaves the remembered one in place. For Ctrl then C, the tool that
    // handled Ctrl gets a second Ctrl press, which toggles its mode back, before the copy request
    // is made. If the modifier is no longer held or the tool has changed, nothing is sent and the
    // modifier is just forgotten.
    if (state_.heldModifier == ViewportKey::None || IsModifierKey(input_.key)) return;
    if ((modifiers_ & HeldBit(state_.heldModifier)) != 0 && tools_.CurrentToolId() == state_.heldModifierTool) {
      (void)tools_.KeyDown(context_, ToToolKey(static_cast<std::uint32_t>(state_.heldModifier)), false, modifiers_);
    }
    ForgetHeldModifier();
  }

  /// True when the event ends here.
  bool RouteSessionShortcut() {
    const bool down = input_.kind == Kind::KeyDown;
    const ViewportKey key = input_.key;
    if (key == ViewportKey::Delete || key == ViewportKey::Backspace) {
      // The tool gets Backspace first, for instance to edit a typed value. Its answer ends the
      // event when it handled the key or failed; an unhandled press falls through to deleting the
      // selection.
      if (key == ViewportKey::Backspace && !capture_.keyboard) {
        tools::ToolAnswer answer = down ? tools_.KeyDown(context_, ToolKey::Backspace, input_.repeat, 0)
                                        : tools_.KeyUp(context_, ToolKey::Backspace, 0);
        if (!answer.has_value() || answer->handled) {
          outcome_.StoreToolAnswer(std::move(answer));
          return true;
        }
      }
      if (!down) return true;
      // A repeated press must not delete again, and a modified or captured one is swallowed
      // without a request.
      if (capture_.keyboard || input_.repeat || modifiers_ != 0) {
        outcome_.SetKeyConsumed();
      } else {
        outcome_.EmplaceRequest(DeleteSelectionAction{});
      }
      return true;
    }
    // A matching key ends here on release, repeat and capture too, though only a fresh uncaptured
    // press makes a request. The tool therefore never receives half of a chord.
    if (auto request = ChordRequest(key, modifiers_, typing_)) {
      if (down && !input_.repeat && !capture_.keyboard) outcome_.EmplaceRequest(std::move(*request));
      return true;
    }
    if (down && key == ViewportKey::Z && modifiers_ == tools::kShift) {
      // While a value is typed, or on a repeat, Shift+Z goes to the tool instead of zooming. With
      // the keyboard captured it is swallowed.
      if (!typing_ && !capture_.keyboard && !input_.repeat) {
        outcome_.EmplaceRequest(ZoomExtentsAction{});
      } else if (!capture_.keyboard) {
        outcome_.StoreToolAnswer(tools_.KeyDown(context_, ToolKey::Z, input_.repeat, tools::kShift));
      }
      return true;
    }
    return false;
  }

  void Dispatch() {
    const bool pointerFree = !capture_.mouse;
    switch (input_.kind) {
      case Kind::MouseDown:
        if (pointerFree && (input_.button == ViewportButton::Left || input_.button == ViewportButton::Middle)) {
          // The orbit tool is pushed before the press is delivered, so that it receives the press
          // itself. The flag is set only if the push succeeded, which keeps the later pop paired
          // with it.
          if (input_.button == ViewportButton::Middle && tools_.PushTemporary(context_, kOrbitTool).has_value()) {
            state_.temporaryOrbit = 1;
          }
          Store(tools_.PointerDown(context_, ButtonIndex(input_.button), modifiers_, point_));
        }
        break;
      case Kind::MouseUp:
        if (input_.button == ViewportButton::Left || input_.button == ViewportButton::Middle) {
          // A tool that captured the pointer still gets the release over the GUI, so its drag can
          // end.
          if (tools_.IsPointerCaptured() || pointerFree) {
            Store(tools_.PointerUp(context_, ButtonIndex(input_.button), modifiers_, point_));
          }
          // Sits outside the capture check and after the release: the orbit is popped even when
          // the GUI holds the mouse, and the orbit tool sees its release first.
          if (input_.button == ViewportButton::Middle && state_.temporaryOrbit != 0) {
            (void)tools_.PopTemporary(context_);
            state_.temporaryOrbit = 0;
          }
        }
        break;
      case Kind::MouseMove:
        if (tools_.IsPointerCaptured() || pointerFree) Store(tools_.PointerMove(context_, modifiers_, point_));
        break;
      case Kind::MouseScroll:
        if (pointerFree && input_.scroll_y != 0.0f) {
          tools::ToolAnswer answer = tools_.Wheel(context_, modifiers_, input_.scroll_y, point_);
          // Zooming is the fallback for a wheel turn the tool left unhandled; an error is kept and
          // does not zoom.
          if (answer.has_value() && !answer->handled) answer = tools::WheelZoom(context_, point_, input_.scroll_y);
          Store(std::move(answer));
        }
        break;
      case Kind::KeyDown: DispatchKeyDown(); break;
      case Kind::KeyUp:
        if (!capture_.keyboard) {
          tools::ToolAnswer answer = tools_.KeyUp(context_, ToToolKey(static_cast<std::uint32_t>(input_.key)), modifiers_);
          // Unhandled releases of these three keys leave no answer in the outcome; handled ones
          // and errors are still stored.
          const bool ignorable =
              input_.key == ViewportKey::Equal || input_.key == ViewportKey::Minus || input_.key == ViewportKey::Enter;
          if (!(ignorable && answer.has_value() && !answer->handled)) Store(std::move(answer));
        }
        break;
      case Kind::Character:
        if (!capture_.keyboard) Store(tools_.Character(context_, input_.character));
        break;
      case Kind::MouseLeave:
      case Kind::FocusLost:
        tools_.CancelCurrent(context_, tools::CancelReason::FocusLost);
        state_.temporaryOrbit = 0;
        break;
      case Kind::MouseEnter: break;
    }
  }

  void DispatchKeyDown() {
    if (input_.key == ViewportKey::Escape) {
      // Escape reaches a tool that holds the pointer even while the GUI has the keyboard, so a
      // drag can be cancelled.
      if (!tools_.IsPointerCaptured() && capture_.keyboard) return;
      Store(tools_.KeyDown(context_, ToolKey::Escape, input_.repeat, modifiers_));
      state_.temporaryOrbit = 0;
      return;
    }
    const ToolKey key = ToToolKey(static_cast<std::uint32_t>(input_.key));
    // Only a fresh, unmodified press can switch tools; repeats and modified keys go to the current
    // tool.
    if (modifiers_ != 0 || input_.repeat || capture_.keyboard) {
      if (!capture_.keyboard) Store(tools_.KeyDown(context_, key, input_.repeat, modifiers_));
      return;
    }
    const tools::ToolId shortcut = tools::BuiltinToolForKey(key);
    // While a value is typed, letters belong to the tool, so they do not activate another one.
    if (shortcut == 0 || typing_) {
      Store(tools_.KeyDown(context_, key, false, 0));
      return;
    }
    // Success stores nothing, so only a failed activation shows up as an answer.
    if (auto activated = tools_.Activate(context_, shortcut); !activated) Store(std::unexpected(activated.error()));
    state_.temporaryOrbit = 0;
  }

  // Remembers a modifier only if the tool handled its press, with the tool current after dispatch.
  // Shift has no held bit and is never remembered.
  void RememberModifier() {
    const ViewportKey key = input_.key;
    if (input_.kind != Kind::KeyDown || input_.repeat || HeldBit(key) == 0) return;
    if (stored_ && IsHandledResult(*stored_)) {
      state_.heldModifier = key;
      state_.heldModifierTool = tools_.CurrentToolId();
    }
  }

  InputRoutingState& state_;
  RoutedInput& outcome_;
  tools::Tools& tools_;
  const tools::ToolContext& context_;
  const ViewportInput& input_;
  GuiCapture capture_;
  tools::Modifiers modifiers_;
  cgmath::Point2<float> point_{};
  bool typing_ = false;
  // Empty when no tool answered, which differs from an answer that says unhandled.
  std::optional<tools::ToolAnswer> stored_;
};

}  // namespace

// Pointer position, pointer presence and GUI capture are kept, since they describe the
// surroundings and not an unfinished gesture.
void InputRoutingState::ForgetInteraction() {
  rightPressArmed = false;
  rightPress = {};
  temporaryOrbit = 0;
  heldModifier = ViewportKey::None;
  heldModifierTool = 0;
}

void RoutedInput::StoreToolAnswer(tools::ToolAnswer answer) {
  if (auto* held = std::get_if<tools::ToolAnswer>(&value_)) {
    *held = std::move(answer);
  } else {
    value_.emplace<tools::ToolAnswer>(std::move(answer));
  }
}

void RouteViewportInput(InputRoutingState& state, RoutedInput& outcome, tools::Tools& tools,
                        const tools::ToolContext& context, const ViewportInput& input, GuiCapture capture) {
  Router(state, outcome, tools, context, input, capture).Run();
}

// Narrower than the routing of Escape above, which also passes on repeats and presses made during
// a pointer capture.
bool IsEscapePress(const ViewportInput& input, GuiCapture capture) {
  return input.kind == ViewportInputKind::KeyDown && input.key == ViewportKey::Escape && !input.repeat &&
         !capture.keyboard;
}

// Code 0 and codes past the table give None, so unknown keys are harmless to look up.
tools::ToolKey ToToolKey(std::uint32_t code) {
  if (code < 1 || code > kToolKeys.size()) return ToolKey::None;
  return kToolKeys[code - 1];
}

float ApplyViewSize(viewport::View& view, std::int32_t framebufferWidth, std::int32_t framebufferHeight,
                    float pixelScale) {
  // The floor keeps a zero or negative scale from dividing the size. Sizes are truncated: 1921 by
  // 1080 at scale 2 gives 960 by 540. The scale returned is the one actually used.
  const float scale = std::max(pixelScale, 0.01f);
  const viewport::PixelSize size{static_cast<std::int32_t>(static_cast<float>(framebufferWidth) / scale),
                                 static_cast<std::int32_t>(static_cast<float>(framebufferHeight) / scale)};
  view.SetSize(size, {framebufferWidth, framebufferHeight}, scale);
  return scale;
}

// Rounds edges, not widths, so rectangles sharing an edge meet without a gap: x 10.4 with width
// 20.3 gives edges 10 and 31, a width of 21. Edges are clamped to the canvas first. A non-finite
// edge, or an area under one pixel wide or high, yields the whole canvas.
ViewArea LayOutViewArea(std::int32_t canvasWidth, std::int32_t canvasHeight, const std::optional<ScreenRect>& rect) {
  const ViewArea whole{0, 0, std::max(canvasWidth, 0), std::max(canvasHeight, 0)};
  if (!rect) return whole;
  const auto edge = [](float value, std::int32_t limit) -> std::optional<std::int32_t> {
    if (!std::isfinite(value)) return std::nullopt;
    const double clamped = std::clamp(static_cast<double>(value), 0.0, static_cast<double>(limit));
    return static_cast<std::int32_t>(std::lround(clamped));
  };
  const auto left = edge(rect->x, whole.width);
  const auto top = edge(rect->y, whole.height);
  const auto right = edge(rect->x + rect->width, whole.width);
  const auto bottom = edge(rect->y + rect->height, whole.height);
  if (!left || !top || !right || !bottom || *right - *left < 1 || *bottom - *top < 1) return whole;
  return ViewArea{*left, *top, *right - *left, *bottom - *top};
}

}  // namespace application
