// The application window on GLFW: window hints, callbacks into one event record, the loop.
#include "platform/Window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/KeyCodes.h"
#include "platform/src/x11/X11Keys.h"

namespace platform {

// Runs one GLFW window from creation to teardown and drives the caller's init, frame, event and
// cleanup callbacks on the calling thread. RunWindow keeps one State on its stack, and both the
// GLFW callbacks and the Window handles reach it by pointer. Input callbacks build an event from
// the live window and pass it on through Deliver, which also marks that a new frame is due. Each
// pass of the loop polls, draws, swaps and then sleeps in WaitForNextFrame, where further events
// may be delivered. The user pointer must be set before the callbacks are installed, since they
// read State through it.
static_assert(key::kSpace == GLFW_KEY_SPACE && key::kEqual == GLFW_KEY_EQUAL && key::kA == GLFW_KEY_A &&
              key::kGraveAccent == GLFW_KEY_GRAVE_ACCENT && key::kEscape == GLFW_KEY_ESCAPE &&
              key::kEnd == GLFW_KEY_END && key::kF12 == GLFW_KEY_F12 && key::kKeypadSubtract == GLFW_KEY_KP_SUBTRACT &&
              key::kKeypadEnter == GLFW_KEY_KP_ENTER && key::kRightSuper == GLFW_KEY_RIGHT_SUPER);
// The project's "no key" is 0 while GLFW reports an unknown key as -1, so OnKey has to translate
// one into the other.
static_assert(kInvalidKey != GLFW_KEY_UNKNOWN);

// Shared by the loop, the GLFW callbacks and every Window handle. It lives only as long as
// RunWindow's call, so a handle kept after that points at nothing.
struct Window::State {
  // Borrowed from RunWindow's caller; the callbacks and limits are read through it until the loop
  // has ended.
  const WindowDesc* desc = nullptr;
  GLFWwindow* window = nullptr;
  std::uint64_t frameCount = 0;
  // Holds 1/60 until a second frame starts, because the first has no earlier start to measure
  // from.
  double frameDuration = 1.0 / 60.0;
  bool quit = false;
  bool quitRequested = false;  ///< RequestQuit was called during the frame
  // False until the first cursor report, so that the first move carries no jump from the initial
  // 0, 0.
  bool hasMousePosition = false;
  float mouseX = 0.0f;
  float mouseY = 0.0f;
  // Filled on first use by SetCursor, one entry per shape, and kept until GLFW is terminated.
  std::map<CursorShape, GLFWcursor*> shapes;
  std::map<std::uint32_t, GLFWcursor*> customCursors;
  // Counts up from 1, because id 0 means no cursor in CustomCursor.
  std::uint32_t nextCursor = 1;
  /// The shortest spacing of frame starts, in seconds.
  double minFrameInterval = 1.0 / 60.0;
  /// How long the next frame may wait for an event; none: it follows at once.
  std::optional<double> idleWait;
  /// Something arrived since the last frame ended that the next frame must show.
  bool eventSeen = false;
  // Atomic because RequestFrame may set it from another thread while the loop sleeps.
  std::atomic<bool> frameRequested{false};
  // Tells RequestFrame whether GLFW may be asked to wake the loop; true from just before init
  // until after cleanup.
  std::atomic<bool> running{false};
};

namespace {

// Valid only once RunWindow has set the user pointer; before that it would dereference null.
Window::State& StateOf(GLFWwindow* window) { return *static_cast<Window::State*>(glfwGetWindowUserPointer(window)); }

/// Framebuffer pixels per window coordinate along x and y.
std::pair<float, float> PixelRatio(GLFWwindow* window) {
  // A window 800 wide with a 1200 pixel framebuffer gives 1.5. A side of size 0 gives 1 instead of
  // dividing by zero.
  int ww = 0, wh = 0, fw = 0, fh = 0;
  glfwGetWindowSize(window, &ww, &wh);
  glfwGetFramebufferSize(window, &fw, &fh);
  return {ww > 0 ? static_cast<float>(fw) / static_cast<float>(ww) : 1.0f,
          wh > 0 ? static_cast<float>(fh) / static_cast<float>(wh) : 1.0f};
}

// Asks GLFW for the present button state, so a button event already reflects its own press or
// release in these bits.
std::uint32_t HeldButtons(GLFWwindow* window) {
  std::uint32_t bits = 0;
  if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS) bits |= kModifierLeftButton;
  if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS) bits |= kModifierRightButton;
  if (glfwGetMouseButton(window, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS) bits |= kModifierMiddleButton;
  return bits;
}

// Either the left or the right key of a pair sets the one shared bit; the bits match GLFW's own
// modifier values.
std::uint32_t KeyModifiers(GLFWwindow* window) {
  std::uint32_t bits = 0;
  const auto held = [&](int a, int b) {
    return glfwGetKey(window, a) == GLFW_PRESS || glfwGetKey(window, b) == GLFW_PRESS;
  };
  if (held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT)) bits |= kModifierShift;
  if (held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL)) bits |= kModifierControl;
  if (held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT)) bits |= kModifierAlt;
  if (held(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER)) bits |= kModifierSuper;
  return bits;
}

/// An event of `type` with the frame count, sizes, mouse position and held modifiers.
WindowEvent MakeEvent(GLFWwindow* window, EventType type) {
  Window::State& state = StateOf(window);
  WindowEvent event;
  event.frame_count = state.frameCount;
  event.type = type;
  event.time = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  glfwGetWindowSize(window, &event.window_width, &event.window_height);
  glfwGetFramebufferSize(window, &event.framebuffer_width, &event.framebuffer_height);
  // The position is the last one OnCursorPos stored, already in framebuffer pixels. It is 0, 0
  // until the pointer has first moved over the window.
  event.mouse_x = state.mouseX;
  event.mouse_y = state.mouseY;
  event.modifiers = KeyModifiers(window) | HeldButtons(window);
  return event;
}

// The common way out for events. The flag is set even when no event callback is given, so input
// still ends an idle wait and brings a new frame.
void Deliver(GLFWwindow* window, const WindowEvent& event) {
  Window::State& state = StateOf(window);
  state.eventSeen = true;
  if (state.desc->event) {
    // A handle holds just the State pointer, so a temporary one acts on the same window as the
    // handle given to init and frame.
    Window handle(state);
    state.desc->event(handle, event);
  }
}

void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
  WindowEvent event = MakeEvent(window, action == GLFW_RELEASE ? EventType::KeyUp : EventType::KeyDown);
  // GLFW's unknown key becomes 0; the scan code still identifies the physical key in that case.
  event.key_code = key == GLFW_KEY_UNKNOWN ? kInvalidKey : key;
  event.scan_code = scancode;
  // A repeat arrives as KeyDown with this flag set, so a handler that wants only the first press
  // must test it.
  event.key_repeat = action == GLFW_REPEAT;
  // GLFW's own bits, which lag behind the modifier key itself, plus the held buttons.
  event.modifiers = (static_cast<std::uint32_t>(mods) & 0xF) | HeldButtons(window);
  Deliver(window, event);
}

// Kept apart from KeyDown: this carries the text the layout produced, as a code point, and no key
// code.
void OnChar(GLFWwindow* window, unsigned int codepoint) {
  WindowEvent event = MakeEvent(window, EventType::Char);
  event.char_code = codepoint;
  Deliver(window, event);
}

void OnMouseButton(GLFWwindow* window, int button, int action, int mods) {
  WindowEvent event = MakeEvent(window, action == GLFW_PRESS ? EventType::MouseDown : EventType::MouseUp);
  switch (button) {
    case GLFW_MOUSE_BUTTON_LEFT:
      event.mouse_button = MouseButton::Left;
      break;
    case GLFW_MOUSE_BUTTON_RIGHT:
      event.mouse_button = MouseButton::Right;
      break;
    case GLFW_MOUSE_BUTTON_MIDDLE:
      event.mouse_button = MouseButton::Middle;
      break;
    default:
      // Extra buttons still produce an event, marked Invalid, so they are not mistaken for one of
      // the three named ones.
      event.mouse_button = MouseButton::Invalid;
      break;
  }
  // The mask keeps Shift, Control, Alt and Super and drops GLFW's lock-key bits. Held mouse
  // buttons start at 0x100 and so cannot collide with them.
  event.modifiers = (static_cast<std::uint32_t>(mods) & 0xF) | HeldButtons(window);
  Deliver(window, event);
}

void OnCursorPos(GLFWwindow* window, double x, double y) {
  Window::State& state = StateOf(window);
  // GLFW reports window coordinates; events use framebuffer pixels. With a ratio of 1.5, x = 100
  // becomes 150.
  const auto [rx, ry] = PixelRatio(window);
  const float px = static_cast<float>(x) * rx;
  const float py = static_cast<float>(y) * ry;
  WindowEvent event = MakeEvent(window, EventType::MouseMove);
  // The movement has to be taken before the stored position is overwritten below. A move from 150
  // to 156 gives a mouse_dx of 6.
  if (state.hasMousePosition) {
    event.mouse_dx = px - state.mouseX;
    event.mouse_dy = py - state.mouseY;
  }
  // MakeEvent filled in the previous position, so the new one replaces it here.
  event.mouse_x = px;
  event.mouse_y = py;
  // Stored before Deliver, so that any event made while the handler runs already carries the new
  // position.
  state.mouseX = px;
  state.mouseY = py;
  state.hasMousePosition = true;
  Deliver(window, event);
}

void OnCursorEnter(GLFWwindow* window, int entered) {
  Deliver(window, MakeEvent(window, entered ? EventType::MouseEnter : EventType::MouseLeave));
}

void OnScroll(GLFWwindow* window, double x, double y) {
  WindowEvent event = MakeEvent(window, EventType::MouseScroll);
  // Scroll offsets are passed on as GLFW gives them, without the pixel ratio applied to positions.
  event.scroll_x = static_cast<float>(x);
  event.scroll_y = static_cast<float>(y);
  Deliver(window, event);
}

void OnFocus(GLFWwindow* window, int focused) {
  // Gaining the focus sends no event but still brings a new frame; only losing it is reported to
  // the application.
  StateOf(window).eventSeen = true;
  if (!focused) Deliver(window, MakeEvent(window, EventType::Unfocused));
}

void OnIconify(GLFWwindow* window, int iconified) {
  // Restoring the window likewise only brings a new frame, while iconifying it sends Suspended.
  StateOf(window).eventSeen = true;
  if (iconified) Deliver(window, MakeEvent(window, EventType::Suspended));
}

/// The window was uncovered, resized or moved to another scale: the next frame draws it anew.
void OnRefresh(GLFWwindow* window) { StateOf(window).eventSeen = true; }
void OnFramebufferSize(GLFWwindow* window, int, int) { StateOf(window).eventSeen = true; }
void OnContentScale(GLFWwindow* window, float, float) { StateOf(window).eventSeen = true; }

void OnClose(GLFWwindow* window) {
  // GLFW has set the close flag; the handler may clear it again through CancelQuit.
  Deliver(window, MakeEvent(window, EventType::QuitRequested));
}

void OnDrop(GLFWwindow* window, int count, const char** paths) {
  const WindowDesc& desc = *StateOf(window).desc;
  WindowEvent event = MakeEvent(window, EventType::FilesDropped);
  // The cap counts accepted paths, not offered ones: with a cap of 2, an overlong first path still
  // leaves room for the next two. The event is sent even if no path is accepted.
  for (int i = 0; i < count && static_cast<int>(event.dropped_files.size()) < desc.max_dropped_files; ++i) {
    const std::size_t length = std::strlen(paths[i]);
    // The limit is exclusive: with 8192, a path of 8191 bytes is kept and one of 8192 is left out.
    // Accepted paths are copied, since GLFW's strings last only for the callback.
    if (length < static_cast<std::size_t>(desc.max_dropped_file_path_length))
      event.dropped_files.emplace_back(paths[i]);
  }
  Deliver(window, event);
}

// Call after the user pointer is set, because each of these handlers reads State through it.
void InstallCallbacks(GLFWwindow* window) {
  glfwSetKeyCallback(window, OnKey);
  glfwSetCharCallback(window, OnChar);
  glfwSetMouseButtonCallback(window, OnMouseButton);
  glfwSetCursorPosCallback(window, OnCursorPos);
  glfwSetCursorEnterCallback(window, OnCursorEnter);
  glfwSetScrollCallback(window, OnScroll);
  glfwSetWindowFocusCallback(window, OnFocus);
  glfwSetWindowIconifyCallback(window, OnIconify);
  glfwSetWindowCloseCallback(window, OnClose);
  glfwSetDropCallback(window, OnDrop);
  glfwSetWindowRefreshCallback(window, OnRefresh);
  glfwSetFramebufferSizeCallback(window, OnFramebufferSize);
  glfwSetWindowContentScaleCallback(window, OnContentScale);
}

/// The shortest spacing of frames: 1/60 s without vertical sync; with it, one refresh of the
/// monitor where that is shorter, so that a faster display keeps its rate while a display
/// that does not pace the swap (a virtual one) is held to 60 frames a second.
double MinFrameInterval(const WindowDesc& desc) {
  constexpr double kSixtieth = 1.0 / 60.0;
  // Without vertical sync the swap returns at once, so the timer alone holds the rate.
  if (desc.swap_interval <= 0) return kSixtieth;
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
  // No monitor, no video mode or a rate of 60 or less falls back to 1/60 s. A 144 Hz mode gives
  // 1/144, about 6.9 ms.
  if (mode == nullptr || mode->refreshRate <= 60) return kSixtieth;
  return 1.0 / static_cast<double>(mode->refreshRate);
}

using Clock = std::chrono::steady_clock;

double SecondsUntil(Clock::time_point end) { return std::chrono::duration<double>(end - Clock::now()).count(); }

/// Between frames: events are taken as they come until the pacing allows the next frame, and
/// then, if the last frame asked for it, until an event, a request or the wait's end, both
/// counted from the frame's start.
void WaitForNextFrame(GLFWwindow* window, Window::State& state, Clock::time_point frameStart) {
  // Bounds a finite wait so that its conversion to clock ticks cannot overflow; longer ones end
  // after 86400 seconds. An infinite wait does not use this end time.
  constexpr double kLongestWait = 86400.0;
  // Checked on each turn of both loops, since a handler run by the waiting calls may quit or the
  // user may close the window.
  const auto done = [&] { return state.quit || glfwWindowShouldClose(window); };
  const auto after = [](Clock::time_point from, double seconds) {
    return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  // Taken and cleared together, so a wait asked for in one frame does not carry over to the next.
  const std::optional<double> wait = std::exchange(state.idleWait, std::nullopt);
  const bool forever = wait && !std::isfinite(*wait);
  const Clock::time_point waitEnd = after(frameStart, wait ? std::clamp(*wait, 0.0, kLongestWait) : 0.0);
  const Clock::time_point paced = after(frameStart, state.minFrameInterval);
  // The wait returns early for each event, so the remaining time is worked out again each turn. A
  // frame that already took longer than the interval skips this loop.
  for (double left = SecondsUntil(paced); left > 0 && !done(); left = SecondsUntil(paced)) {
    glfwWaitEventsTimeout(left);
  }
  // An event seen or a frame requested during the frame or the pacing above skips the idle wait.
  // Otherwise, a wait of 0.5 s after a frame of 20 ms sleeps for about 480 ms.
  while (wait && !state.eventSeen && !state.frameRequested.load() && !done()) {
    if (forever) {
      glfwWaitEvents();
      continue;
    }
    const double left = SecondsUntil(waitEnd);
    if (left <= 0) break;
    glfwWaitEventsTimeout(left);
  }
  // The frame about to start answers any request made so far. One that arrives later stays set and
  // skips the next idle wait.
  state.frameRequested.store(false);
}

GLFWwindow* OpenWindow(const WindowDesc& desc) {
  // Hints persist between window creations, so they are reset before the ones needed here are set.
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  // A count of 1 or less asks for no multisampling.
  glfwWindowHint(GLFW_SAMPLES, desc.sample_count > 1 ? desc.sample_count : 0);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHint(GLFW_VISIBLE, desc.visibility == WindowVisibility::Shown ? GLFW_TRUE : GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(desc.width, desc.height, desc.title.c_str(), nullptr, nullptr);
  // Both minimums must be positive for a limit to be set. A minimum width of 400 at scale 1.5
  // becomes 600; a scale below 1 does not shrink it.
  if (window != nullptr && desc.min_width > 0 && desc.min_height > 0) {
    // The limits are screen coordinates, which the monitor's content scale enlarges as it
    // does the window's size.
    float scaleX = 1.0f, scaleY = 1.0f;
    glfwGetWindowContentScale(window, &scaleX, &scaleY);
    glfwSetWindowSizeLimits(window, static_cast<int>(desc.min_width * std::max(scaleX, 1.0f)),
                            static_cast<int>(desc.min_height * std::max(scaleY, 1.0f)), GLFW_DONT_CARE, GLFW_DONT_CARE);
  }
  return window;
}

}  // namespace

// Only sets a flag: a frame in progress is still finished and swapped, and the loop then ends
// without a QuitRequested event.
void Window::Quit() { state_->quit = true; }
void Window::CancelQuit() { glfwSetWindowShouldClose(state_->window, GLFW_FALSE); }
// Deferred to the end of the frame, so the event handler does not run in the middle of the
// application's drawing.
void Window::RequestQuit() { state_->quitRequested = true; }

int Window::FramebufferWidth() const {
  int w = 0, h = 0;
  glfwGetFramebufferSize(state_->window, &w, &h);
  return w;
}
int Window::FramebufferHeight() const {
  int w = 0, h = 0;
  glfwGetFramebufferSize(state_->window, &w, &h);
  return h;
}
int Window::WindowWidth() const {
  int w = 0, h = 0;
  glfwGetWindowSize(state_->window, &w, &h);
  return w;
}
int Window::WindowHeight() const {
  int w = 0, h = 0;
  glfwGetWindowSize(state_->window, &w, &h);
  return h;
}

// Uses the horizontal ratio alone.
float Window::DpiScale() const { return PixelRatio(state_->window).first; }
int Window::SampleCount() const { return state_->desc->sample_count; }
std::uint64_t Window::FrameCount() const { return state_->frameCount; }
double Window::FrameDuration() const { return state_->frameDuration; }

void Window::WaitForEvents(double seconds) {
  // A NaN would defeat the comparisons in min and clamp, so such a call leaves the wait as it was.
  if (std::isnan(seconds)) return;
  // Calls with 0.5 and then 0.2 leave 0.2, and a later call with infinity does not lengthen it.
  state_->idleWait = state_->idleWait ? std::min(*state_->idleWait, seconds) : seconds;
}

void Window::RequestFrame() const {
  // The flag goes first, so the loop finds it set when the empty event wakes it. Before the loop
  // runs, the flag alone is kept, as GLFW may not be initialised.
  state_->frameRequested.store(true);
  if (state_->running.load()) glfwPostEmptyEvent();
}
void Window::SetTitle(const std::string& title) { glfwSetWindowTitle(state_->window, title.c_str()); }

bool Window::EscapeKeyDown() const { return X11EscapeKeyDown(state_->window); }

void Window::SetIcon(std::span<const IconImage> images) {
  std::vector<GLFWimage> glfwImages;
  for (const IconImage& image : images) {
    // Images whose size and byte count disagree are skipped, because GLFW would read width ×
    // height × 4 bytes regardless; 32 × 32 needs 4096.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
      continue;
    }
    // GLFW copies the pixels during the call and never writes them.
    glfwImages.push_back({image.width, image.height, const_cast<unsigned char*>(image.pixels.data())});
  }
  // Passing no images would reset the icon to the default, so with none usable the present icon
  // stays.
  if (!glfwImages.empty()) glfwSetWindowIcon(state_->window, static_cast<int>(glfwImages.size()), glfwImages.data());
}

std::uint32_t Window::LayoutCharacter(int key, int scanCode) const {
  const char* name = glfwGetKeyName(key, scanCode);
  if (name == nullptr || *name == '\0') return 0;
  // The first code point of the UTF-8 name.
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  if (bytes[0] < 0x80) return bytes[0];
  // The lead byte tells how many bytes follow; a stray continuation byte (0x80 to 0xBF) gives -1
  // and is rejected.
  int extra = bytes[0] >= 0xF0 ? 3 : bytes[0] >= 0xE0 ? 2 : bytes[0] >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0;
  // Strips the length marker from the lead byte. For C3 A9 one byte follows: C3 & 1F is 3, and 3
  // << 6 | 29 gives E9, which is é.
  std::uint32_t code = bytes[0] & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    // Also stops at the terminating zero of a truncated name, so nothing past the string's end is
    // read.
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (bytes[i] & 0x3F);
  }
  return code;
}

namespace {

/// A 16 × 16 cursor image of our own: black strokes with a white rim, hot spot in the middle.
GLFWcursor* DrawnCursor(CursorShape shape) {
  constexpr int kSide = 16;
  std::vector<unsigned char> pixels(kSide * kSide * 4, 0);
  // Tells whether a pixel belongs to the black stroke, measured from the centre at 8, 8. It
  // accepts coordinates outside the image, which the rim search below relies on at the edges.
  const auto inked = [shape](int x, int y) {
    const int dx = x - 8, dy = y - 8;
    switch (shape) {
      case CursorShape::ResizeAll:
        // A cross with arms of 6 pixels, then arrowheads that narrow towards the tips: half-width
        // 2 at distance 4, 1 at 5 and 0 at 6.
        return (std::abs(dx) <= 0 && std::abs(dy) <= 6) || (std::abs(dy) <= 0 && std::abs(dx) <= 6) ||
               (std::abs(dy) >= 4 && std::abs(dy) <= 6 && std::abs(dx) <= 6 - std::abs(dy) + 0) ||
               (std::abs(dx) >= 4 && std::abs(dx) <= 6 && std::abs(dy) <= 6 - std::abs(dx) + 0);
      case CursorShape::ResizeNESW:
        // Image rows run downwards, so dx + dy = 0 is the diagonal from lower left to upper right.
        return std::abs(dx + dy) <= 0 && std::abs(dx) <= 6;
      case CursorShape::ResizeNWSE:
        return std::abs(dx - dy) <= 0 && std::abs(dx) <= 6;
      case CursorShape::NotAllowed: {
        const int r2 = dx * dx + dy * dy;
        // A ring between squared radii 25 and 42, about 5 to 6.5 pixels, with a diagonal bar
        // inside it.
        return (r2 >= 25 && r2 <= 42) || (std::abs(dx + dy) <= 0 && r2 <= 36);
      }
      default:
        return false;
    }
  };
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      unsigned char* p = &pixels[static_cast<std::size_t>((y * kSide + x) * 4)];
      bool rim = false;
      // A pixel belongs to the rim when it or one of its eight neighbours is inked; ink itself is
      // tested first when colouring.
      for (int oy = -1; oy <= 1 && !rim; ++oy) {
        for (int ox = -1; ox <= 1; ++ox) rim = rim || inked(x + ox, y + oy);
      }
      if (inked(x, y)) {
        // The buffer starts as transparent black, so raising alpha alone gives an opaque black
        // pixel.
        p[3] = 255;
      } else if (rim) {
        p[0] = p[1] = p[2] = p[3] = 255;
      }
    }
  }
  GLFWimage image{kSide, kSide, pixels.data()};
  return glfwCreateCursor(&image, 8, 8);
}

int StandardShape(CursorShape shape) {
  switch (shape) {
    case CursorShape::Arrow:
      return GLFW_ARROW_CURSOR;
    case CursorShape::IBeam:
      return GLFW_IBEAM_CURSOR;
    case CursorShape::Crosshair:
      return GLFW_CROSSHAIR_CURSOR;
    case CursorShape::Hand:
      return GLFW_HAND_CURSOR;
    case CursorShape::ResizeEW:
      return GLFW_HRESIZE_CURSOR;
    case CursorShape::ResizeNS:
      return GLFW_VRESIZE_CURSOR;
    case CursorShape::ResizeAll:
    case CursorShape::ResizeNESW:
    case CursorShape::ResizeNWSE:
    case CursorShape::NotAllowed:
      // Tells SetCursor to draw the shape itself.
      return 0;
  }
  return 0;
}

}  // namespace

void Window::SetCursor(CursorShape shape) {
  auto found = state_->shapes.find(shape);
  if (found == state_->shapes.end()) {
    const int standard = StandardShape(shape);
    GLFWcursor* cursor = standard != 0 ? glfwCreateStandardCursor(standard) : DrawnCursor(shape);
    // The result is cached even when creation failed; GLFW then shows the default arrow for the
    // null cursor.
    found = state_->shapes.emplace(shape, cursor).first;
  }
  glfwSetCursor(state_->window, found->second);
}

std::optional<CustomCursor> Window::CreateCursor(int width, int height, std::span<const std::uint8_t> pixels, int hotX,
                                                 int hotY) {
  // The hot spot must lie inside the image. The byte count is computed in 64 bits, so large sizes
  // do not overflow int.
  if (width < 1 || height < 1 || hotX < 0 || hotY < 0 || hotX >= width || hotY >= height ||
      pixels.size() != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4) {
    return std::nullopt;
  }
  // GLFW copies the pixels during the call and never writes them.
  GLFWimage image{width, height, const_cast<unsigned char*>(pixels.data())};
  GLFWcursor* cursor = glfwCreateCursor(&image, hotX, hotY);
  if (cursor == nullptr) return std::nullopt;
  const std::uint32_t id = state_->nextCursor++;
  state_->customCursors.emplace(id, cursor);
  return CustomCursor{id};
}

void Window::SetCustomCursor(CustomCursor cursor) {
  const auto found = state_->customCursors.find(cursor.id);
  // An unknown or destroyed id leaves the present cursor in place.
  if (found != state_->customCursors.end()) glfwSetCursor(state_->window, found->second);
}

void Window::DestroyCursor(CustomCursor cursor) {
  const auto found = state_->customCursors.find(cursor.id);
  if (found == state_->customCursors.end()) return;
  // If this cursor is in use, GLFW puts the window back to the default arrow. Erasing the entry
  // makes later uses of the id do nothing.
  glfwDestroyCursor(found->second);
  state_->customCursors.erase(found);
}

std::string Window::ClipboardText() const {
  const char* text = glfwGetClipboardString(state_->window);
  // Copied because GLFW owns the string and may replace it at a later clipboard call.
  return text != nullptr ? std::string(text) : std::string();
}

void Window::SetClipboardText(const std::string& text) { glfwSetClipboardString(state_->window, text.c_str()); }

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable set to an empty string counts as not set.
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::expected<void, WindowError> RunWindow(const WindowDesc& desc) {
  if (!HasDisplay()) return std::unexpected(WindowError{WindowErrorKind::NoDisplay, "no display is set"});
  if (glfwInit() != GLFW_TRUE) {
    const char* why = nullptr;
    (void)glfwGetError(&why);
    return std::unexpected(WindowError{WindowErrorKind::NoDisplay, std::string("the display could not be opened: ") +
                                                                       (why ? why : "no reason given")});
  }
  GLFWwindow* window = OpenWindow(desc);
  if (window == nullptr) {
    // GLFW is already initialised here, so it has to be shut down before returning; a failed
    // glfwInit above cleans up after itself.
    glfwTerminate();
    return std::unexpected(
        WindowError{WindowErrorKind::NoContext, "could not create a window with an OpenGL 4.1 core context"});
  }
  Window::State state;
  state.desc = &desc;
  state.window = window;
  state.minFrameInterval = MinFrameInterval(desc);
  glfwSetWindowUserPointer(window, &state);
  // The swap interval applies to the current context, so this must come before it, and before init
  // makes any OpenGL calls.
  glfwMakeContextCurrent(window);
  glfwSwapInterval(desc.swap_interval);
  InstallCallbacks(window);

  Window handle(state);
  state.running.store(true);
  if (desc.init) desc.init(handle);
  std::optional<Clock::time_point> lastStart;
  while (!state.quit) {
    const auto frameStart = Clock::now();
    // Handlers run in here, before the frame, so the frame draws the state they leave behind. A
    // quit or an uncancelled close then skips the frame.
    glfwPollEvents();
    if (glfwWindowShouldClose(window) || state.quit) break;
    // The time this frame's timers advance by: from the last frame's start to this one's,
    // that frame's own work and the wait after it included.
    if (lastStart) state.frameDuration = std::chrono::duration<double>(frameStart - *lastStart).count();
    lastStart = frameStart;
    // This frame shows what has arrived so far.
    state.eventSeen = false;
    // Drops waits asked for by init or an event handler; only those made during this frame count.
    state.idleWait.reset();
    if (desc.frame) desc.frame(handle);
    glfwSwapBuffers(window);
    // Cleared before the handler runs, so a RequestQuit made inside it is kept for the end of the
    // next frame.
    if (std::exchange(state.quitRequested, false)) {
      // The close flag first, as GLFW sets it for the button; the handler may clear it.
      glfwSetWindowShouldClose(window, GLFW_TRUE);
      Deliver(window, MakeEvent(window, EventType::QuitRequested));
    }
    // Counted after the quit event, which therefore still carries the number of the frame just
    // shown.
    ++state.frameCount;
    WaitForNextFrame(window, state, frameStart);
  }
  // Runs while the context is still current, so the application can release its OpenGL objects
  // here.
  if (desc.cleanup) desc.cleanup(handle);
  state.running.store(false);
  glfwDestroyWindow(window);
  // Also destroys the cursors still held in State's two maps.
  glfwTerminate();
  return {};
}

}  // namespace platform
