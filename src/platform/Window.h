// The application window: one GLFW window with an OpenGL 4.1 core context, whose callbacks
// fill one event record, and the loop that drives the application's four callbacks: at most
// 60 frames a second where the swap chain does not pace them, and none while the application
// waits for an event.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

/// @name Events
/// @{
/// Event kinds, numbered as the application's event handling expects them.
enum class EventType : std::uint32_t {
  Invalid = 0,
  KeyDown = 1,
  KeyUp = 2,
  Char = 3,
  MouseDown = 4,
  MouseUp = 5,
  MouseScroll = 6,
  MouseMove = 7,
  MouseEnter = 8,
  MouseLeave = 9,
  Unfocused = 18,
  Suspended = 19,  ///< the window was iconified
  QuitRequested = 21,
  FilesDropped = 23,
};

/// Key codes are GLFW's own key values; no key has the value 0, which stands for no key.
inline constexpr int kInvalidKey = 0;

/// Mouse buttons as GLFW numbers them; kInvalidButton for none.
enum class MouseButton : std::int32_t { Left = 0, Right = 1, Middle = 2, Invalid = -1 };

/// Modifier bits: the four keys as GLFW gives them, then the held mouse buttons.
inline constexpr std::uint32_t kModifierShift = 0x1;
inline constexpr std::uint32_t kModifierControl = 0x2;
inline constexpr std::uint32_t kModifierAlt = 0x4;
inline constexpr std::uint32_t kModifierSuper = 0x8;
inline constexpr std::uint32_t kModifierLeftButton = 0x100;
inline constexpr std::uint32_t kModifierRightButton = 0x200;
inline constexpr std::uint32_t kModifierMiddleButton = 0x400;

/// One window event. Positions and movements are in framebuffer pixels (window
/// coordinates times the content scale); sizes are the window's at the event.
struct WindowEvent {
  std::uint64_t frame_count = 0;
  EventType type = EventType::Invalid;
  /// Seconds on the steady clock when the platform received the event; 0 when unknown.
  double time = 0.0;
  int key_code = kInvalidKey;
  int scan_code = 0;            ///< the platform's code of the physical key; 0 for none
  std::uint32_t char_code = 0;  ///< a Unicode code point, for Char events
  bool key_repeat = false;
  std::uint32_t modifiers = 0;
  MouseButton mouse_button = MouseButton::Invalid;
  float mouse_x = 0.0f;
  float mouse_y = 0.0f;
  float mouse_dx = 0.0f;
  float mouse_dy = 0.0f;
  float scroll_x = 0.0f;
  float scroll_y = 0.0f;
  int window_width = 0;
  int window_height = 0;
  int framebuffer_width = 0;
  int framebuffer_height = 0;
  std::vector<std::string> dropped_files;  ///< UTF-8 paths, for FilesDropped events
};
/// @}

/// One square RGBA icon image, rows top first, not premultiplied.
struct IconImage {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> pixels;
};

/// @name Cursors
/// @{
enum class CursorShape : std::uint8_t {
  Arrow, IBeam, Crosshair, Hand, ResizeEW, ResizeNS, ResizeAll, ResizeNESW, ResizeNWSE, NotAllowed
};
/// A cursor made from an image; 0 is none.
struct CustomCursor {
  std::uint32_t id = 0;
  friend bool operator==(const CustomCursor&, const CustomCursor&) = default;
};
/// @}

class Window;

/// Whether the window is shown; a hidden window still renders (for tests and captures).
enum class WindowVisibility { Shown, Hidden };

/// What RunWindow opens and calls. Every callback runs on the calling thread.
struct WindowDesc {
  std::function<void(Window&)> init;     ///< once, after the window and its context exist
  std::function<void(Window&)> frame;    ///< once per frame, before the buffers are swapped
  std::function<void(Window&)> cleanup;  ///< once, after the last frame
  std::function<void(Window&, const WindowEvent&)> event;
  int width = 960;  ///< window coordinates; scaled by the monitor's content scale
  int height = 640;
  int min_width = 0;  ///< the smallest size the user can give the window; 0 for none
  int min_height = 0;
  int sample_count = 4;
  std::string title = "Plenora";
  int max_dropped_files = 2;                ///< longer drops are cut to this many paths
  int max_dropped_file_path_length = 8192;  ///< longer paths are left out of a drop
  int swap_interval = 1;                    ///< 0 presents without waiting for vertical sync
  WindowVisibility visibility = WindowVisibility::Shown;
};

/// Why the window could not run.
enum class WindowErrorKind { NoDisplay, NoContext };
struct WindowError {
  WindowErrorKind kind;
  std::string message;
};

/// The open window, handed to every callback.
class Window {
 public:
  struct State;
  explicit Window(State& state) : state_(&state) {}

  /// Ends the loop after this frame without a quit request.
  void Quit();
  /// Keeps the window open after a quit request (call while handling it).
  void CancelQuit();
  /// Asks to close as the close button does: after this frame the event callback receives
  /// QuitRequested and may keep the window open with CancelQuit.
  void RequestQuit();
  [[nodiscard]] int FramebufferWidth() const;
  [[nodiscard]] int FramebufferHeight() const;
  [[nodiscard]] int WindowWidth() const;
  [[nodiscard]] int WindowHeight() const;
  /// Framebuffer pixels per window coordinate (the monitor's content scale where the
  /// framebuffer matches the window).
  [[nodiscard]] float DpiScale() const;
  [[nodiscard]] int SampleCount() const;
  [[nodiscard]] std::uint64_t FrameCount() const;
  /// During a frame: seconds from the last frame's start to this one's, that frame's work and
  /// the wait for events after it included; 1/60 in the first frame.
  [[nodiscard]] double FrameDuration() const;

  /// @name Pacing
  /// A frame follows the last one at once, but no sooner than 1/60 s after the last one began
  /// when the swap does not wait for the display (swap interval 0, or a display without
  /// vertical sync such as a virtual one). A frame that finds nothing changing lets the next
  /// one wait for an event instead.
  /// @{
  /// Called during a frame: the next frame waits until an event arrives, RequestFrame is
  /// called or `seconds` have passed since this frame began (infinity: no limit), so that a
  /// timer read at the frame's start comes due on time however long the frame and its swap
  /// took; a wait already past lets the next frame follow at once. Of several calls in a
  /// frame the shortest wait holds.
  void WaitForEvents(double seconds);
  /// The next frame follows without waiting for an event (the pacing above still holds).
  /// Safe from any thread while the window runs; it wakes a loop that waits.
  void RequestFrame() const;
  /// @}
  void SetTitle(const std::string& title);
  /// Whether Escape is held now while this window has the input focus. Reads the X server
  /// directly, so it holds while a frame blocks without polling events; false off X11.
  [[nodiscard]] bool EscapeKeyDown() const;
  void SetIcon(std::span<const IconImage> images);
  /// The character the keyboard layout puts on the key (GLFW key value and scan code);
  /// 0 when it gives none or the key is not printable.
  [[nodiscard]] std::uint32_t LayoutCharacter(int key, int scanCode) const;

  /// The pointer's shape over the window. Resize-all, the diagonals and not-allowed, which
  /// GLFW 3.3 lacks, are images of our own.
  void SetCursor(CursorShape shape);
  /// A cursor from RGBA8 pixels (rows top first); none unless pixels holds exactly
  /// width × height × 4 bytes and the hot spot lies in the image.
  [[nodiscard]] std::optional<CustomCursor> CreateCursor(int width, int height, std::span<const std::uint8_t> pixels,
                                                         int hotX, int hotY);
  void SetCustomCursor(CustomCursor cursor);
  void DestroyCursor(CustomCursor cursor);
  /// The clipboard's UTF-8 text; empty when it holds none.
  [[nodiscard]] std::string ClipboardText() const;
  void SetClipboardText(const std::string& text);

 private:
  State* state_;
};

/// Opens the window, runs init, then frames until the window closes or Quit is called, then
/// cleanup, and closes the window. Fails before init when there is no display or no OpenGL
/// 4.1 core context; then no callback runs.
[[nodiscard]] std::expected<void, WindowError> RunWindow(const WindowDesc& desc);

/// Whether an X or Wayland display is named in the environment.
[[nodiscard]] bool HasDisplay();

}  // namespace platform
