// A headless GUI for tests: frames run without a window or GPU, events are injected, items
// are found and clicked by label, layout file writes are counted.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "application/PresentationState.h"
#include "gui/Gui.h"
#include "gui/TestItems.h"
#include "support/ScratchFolder.h"

namespace gui_test {

/// Records what the GUI asks of the window.
class RecordingHost final : public gui::WindowHost {
 public:
  void SetCursor(platform::CursorShape shape) override { shapes.push_back(shape); }
  std::optional<platform::CustomCursor> CreateCursor(const drawing::ImageBitmap& image, int hotX, int hotY) override;
  void SetCustomCursor(platform::CustomCursor cursor) override { customSet.push_back(cursor.id); }
  void DestroyCursor(platform::CustomCursor cursor) override { destroyed.push_back(cursor.id); }
  std::string ClipboardText() override { return clipboard; }
  void SetClipboardText(const std::string& text) override { clipboard = text; }

  std::vector<platform::CursorShape> shapes;
  std::vector<std::uint32_t> customSet;
  std::vector<std::uint32_t> destroyed;
  std::vector<std::uint32_t> created;  ///< bytes checked: each created cursor read them all
  std::string clipboard;
  std::uint32_t next = 1;
};

struct HarnessOptions {
  int width = 1280;
  int height = 800;
  bool saveLayout = true;
  std::string layoutText;  ///< the layout file's contents at start; none when empty
  /// False: frames draw only `extra` (a panel under test alone), not the GUI's own windows.
  bool drawInterface = true;
};

/// Options for a panel drawn alone.
inline HarnessOptions PanelOnly() {
  HarnessOptions options;
  options.drawInterface = false;
  return options;
}

class GuiHarness {
 public:
  explicit GuiHarness(const HarnessOptions& options = {});
  ~GuiHarness();

  /// One frame: NewFrame, Draw, Render. `seconds` is the frame's duration.
  std::vector<gui::AppRequest> Frame(const application::PresentationState& state = {}, double seconds = 1.0 / 60.0);
  /// Drawn after Draw in each frame, for tests that need a window of their own.
  std::function<void()> extra;
  /// Moves the pointer to the item's centre, presses and releases the left button, one frame
  /// for each, and returns the requests of those frames. Fails the test when no item shows
  /// the label.
  std::vector<gui::AppRequest> Click(const std::string& label, const application::PresentationState& state = {});
  std::vector<gui::AppRequest> ClickAt(ImVec2 at, const application::PresentationState& state = {});
  /// Presses and releases a key, one frame each; the requests of both frames.
  std::vector<gui::AppRequest> Key(int glfwKey, const application::PresentationState& state = {},
                                   std::uint32_t modifiers = 0);
  /// Types the text as character events, then runs one frame.
  void Type(std::string_view text, const application::PresentationState& state = {});
  /// Clicks the last frame's item whose whole label (with any "##" part) is `label`.
  void ClickLabelled(const std::string& label, const application::PresentationState& state = {});
  bool Event(const platform::WindowEvent& event) { return gui.HandleEvent(event); }
  [[nodiscard]] std::filesystem::path LayoutPath() const { return folder.path() / "plenora_gui.ini"; }

  testing_support::ScratchFolder folder{"plenora_gui_test"};
  RecordingHost host;
  gui::Gui gui;
  std::vector<std::string> writes;  ///< every layout text written, in order
  /// The model frames draw; Properties shows only with one and a selection in the state.
  const model::Model* model = nullptr;
  int width;
  int height;
  bool drawInterface;
};

platform::WindowEvent MouseEvent(platform::EventType type, float x, float y);

/// Moves the pointer to `at` (one frame), then presses and releases `button` `clicks` times
/// with `modifiers` held, one frame for each press and each release.
void PressMouse(GuiHarness& harness, ImVec2 at, platform::MouseButton button, std::uint32_t modifiers = 0,
                int clicks = 1);
/// Presses `glfwKey` and runs one frame with `state`, then types `character` and releases the
/// key; the caller's next frame is the one right after the key's.
void KeyThenCharacterNextFrame(GuiHarness& harness, int glfwKey, std::uint32_t character,
                               const application::PresentationState& state);
/// Every item of the last frame whose visible label is `label`, in drawing order.
[[nodiscard]] std::vector<gui::RegisteredItem> ItemsLabelled(std::string_view label);

/// Whether the last frame drew an item of the window named `window` with `label`'s id there.
[[nodiscard]] bool HasWidget(const char* window, const char* label);

/// One glyph a frame drew: its character as UTF-8, its quad on the screen and its colour.
struct DrawnGlyph {
  std::string text;
  ImVec2 min;
  ImVec2 max;
  ImU32 color = 0;
};
/// The glyphs the last frame drew in the window named `name` and its child windows, in
/// drawing order, read back from their atlas coordinates; blanks draw nothing, so they are
/// absent, and the icon font's private-use glyphs are left out.
[[nodiscard]] std::vector<DrawnGlyph> DrawnGlyphs(const char* name);
/// The text of DrawnGlyphs ("3Entities").
[[nodiscard]] std::string DrawnText(const char* name);

/// Windows under test drawn alone through the harness's `extra` (set with Draw), keeping the
/// requests they queue; each input helper returns the requests of its own frames.
struct WindowDriver {
  GuiHarness harness{PanelOnly()};
  std::vector<gui::AppRequest> queued;

  /// `draw` runs in every frame with the request list.
  void Draw(std::function<void(std::vector<gui::AppRequest>&)> draw);
  std::vector<gui::AppRequest> Frames(int count);
  /// Clicks the `n`-th item of the last frame with that visible label; fails the test
  /// without one.
  std::vector<gui::AppRequest> ClickItem(const std::string& label, std::size_t n = 0);
  /// The last such item: a button rather than the window of that title.
  std::vector<gui::AppRequest> ClickLast(const std::string& label);
  /// Clicks the item of the window named `window` whose id is `label`'s there: for items that
  /// give no label, such as combo boxes.
  std::vector<gui::AppRequest> ClickWidget(const char* window, const char* label);
  std::vector<gui::AppRequest> Mouse(ImVec2 at, platform::MouseButton button, std::uint32_t modifiers = 0,
                                     int clicks = 1);
  std::vector<gui::AppRequest> PressKey(int glfwKey, std::uint32_t modifiers = 0);
  /// Types UTF-8 text as character events, one frame per character.
  void TypeEach(std::string_view text);
  /// Selects the focused field's text (Ctrl+A) and types `text` over it.
  void Retype(std::string_view text);
  /// Presses at `from`, moves to `to` in eight steps and releases there, a frame each.
  std::vector<gui::AppRequest> Drag(ImVec2 from, ImVec2 to);
};

/// GLFW key values the tests press.
inline constexpr int kKeyEscape = 256;
inline constexpr int kKeyEnter = 257;
inline constexpr int kKeyBackspace = 259;
inline constexpr int kKeyEnd = 269;
inline constexpr int kKeyA = 65;

/// The requests of type `T` among `requests`, in order.
template <typename T>
[[nodiscard]] std::vector<T> Only(const std::vector<gui::AppRequest>& requests) {
  std::vector<T> out;
  for (const gui::AppRequest& request : requests) {
    if (const T* value = std::get_if<T>(&request)) out.push_back(*value);
  }
  return out;
}

}  // namespace gui_test
