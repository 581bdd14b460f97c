// The GUI object: the one interface the shell drives each frame. It feeds window events to
// ImGui, draws the interface from the presentation state (prompts, loading card, fixed dock
// layout, Diagnostics), returns the frame's requests, renders ImGui's draw data, and keeps
// the layout file, theme, cursors and textures.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "gui/FileDialogs.h"
#include "gui/ImportOptionsDialog.h"
#include "gui/RecoveryDialog.h"
#include "http/FeedbackClient.h"
#include "http/UpdateChecker.h"
#include "platform/Window.h"
#include "render/Environment.h"

namespace model {
class Model;
}  // namespace model

namespace gui {

class DockLayout;
class GuiTextureCache;
class ImFeedback;
class ImUpdates;
class IconAtlas;
class PanelState;

/// The four feature switches of Initialize (the application sets all four).
struct GuiOptions {
  bool documentCommands = true;
  bool imageExports = true;
  bool exitItem = true;
  bool internalImageDialogs = true;
};

/// One frame's size in pixels, its duration in seconds and the DPI scale.
struct FrameDescription {
  std::int32_t width = 0;
  std::int32_t height = 0;
  double duration = 1.0 / 60.0;
  float dpiScale = 1.0f;
};

/// The agent's pointer, drawn over everything while an agent drives the program.
struct AutomationPresentation {
  std::optional<std::array<float, 2>> pointer;  ///< window pixels
  bool showStatus = false;
};

/// The 3D view's area: x, y, width, height in window pixels, and whether a Draw set it.
struct ViewportRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool valid = false;
};

/// What the active tool asks of the pointer: kind 0 default, 1 custom (by id), 2 crosshair,
/// 3 not allowed.
struct CursorRequest {
  std::uint32_t kind = 0;
  std::uint32_t customId = 0;
};

/// A tool's or plugin's cursor as the presentation state describes it. Byte counts are
/// checked, never trusted.
using CursorDescription = application::CursorDescription;

/// The window services the GUI uses: cursors and the clipboard. The application passes its
/// window; tests pass a recording stand-in.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void SetCursor(platform::CursorShape shape) = 0;
  /// A cursor from well-formed RGBA8 pixels; none when the window cannot make one.
  [[nodiscard]] virtual std::optional<platform::CustomCursor> CreateCursor(const drawing::ImageBitmap& image, int hotX,
                                                                           int hotY) = 0;
  virtual void SetCustomCursor(platform::CustomCursor cursor) = 0;
  virtual void DestroyCursor(platform::CustomCursor cursor) = 0;
  [[nodiscard]] virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
};

/// The WindowHost over the application's window.
[[nodiscard]] std::unique_ptr<WindowHost> MakeWindowHost(platform::Window& window);

/// Writes the layout file's bytes; ReplaceFileContents by default (a temporary sibling moved
/// over the file, so a write cut short keeps the old file).
using LayoutWriter = std::function<bool(const std::filesystem::path&, const std::string&)>;

class Gui {
 public:
  struct Data;

  Gui();
  ~Gui();
  Gui(const Gui&) = delete;
  Gui& operator=(const Gui&) = delete;

  /// @name Start-up
  /// @{
  /// Sets ImGui up over `host` (may be null: no cursors or clipboard): theme, fonts, the
  /// layout file read once, the renderer when the GPU layer is set up. The second call only
  /// stores the switches. With `saveLayout` false (an agent drives the program) the layout
  /// file is never written.
  void Initialize(int sampleCount, const GuiOptions& options, const std::filesystem::path& layoutFile, bool saveLayout,
                  WindowHost* host = nullptr);
  void SetLayoutWriter(LayoutWriter writer);
  void SetEnvironment(const drawing::Environment& environment);
  void SetShortcuts(std::map<std::string, std::string> shortcuts);
  /// Mode 0 dark, 1 light, 2 follow the system (`systemUsesLight`); applied at the next
  /// NewFrame.
  void SetTheme(std::uint32_t mode, bool systemUsesLight);
  void SetRecoveryFilesEnabled(bool enabled);
  void SetUsageStatisticsEnabled(bool enabled);
  /// The feedback form's client and the platform word its reports carry.
  void SetFeedbackService(feedback::FeedbackClient client, std::string platform);
  /// The feedback form's reply address (the preference "feedbackEmail").
  void SetFeedbackEmail(std::string email);
  /// The update window owns the checker from here on.
  void SetUpdateChecker(std::unique_ptr<updates::UpdateChecker> checker);
  /// The Materials panel's library: an "http://" or "https://" address is served over HTTP,
  /// anything else is a folder (UTF-8). Its files are cached in `cacheFolder` (none when
  /// empty). Without a call the Library tab says that no library is set up.
  void SetMaterialLibrary(std::string_view address, const std::filesystem::path& cacheFolder);
  /// The 3D view cannot be drawn: from the next Draw its area shows `reason` in place of
  /// the model, and the rest of the interface works as before.
  void ShowViewUnavailable(std::string reason);
  /// @}

  /// @name Each frame
  /// @{
  void NewFrame(const FrameDescription& frame);
  /// `model` is the open model the Layers panel lists; none without a document.
  [[nodiscard]] std::vector<AppRequest> Draw(const application::PresentationState& state, const model::Model* model,
                                             const std::optional<AutomationPresentation>& automation);
  [[nodiscard]] std::vector<AppRequest> Draw(const application::PresentationState& state,
                                             const std::optional<AutomationPresentation>& automation) {
    return Draw(state, nullptr, automation);
  }
  [[nodiscard]] ViewportRect GetViewportRect() const;
  [[nodiscard]] bool IsIdle() const;
  /// After a frame: seconds from its start until the interface may look different without
  /// new input (its timers stand as the frame's start left them). 0 while input waits or the
  /// last input is settling, a window or popup is still being laid out, a key or button is
  /// held or an item is being dragged; otherwise the time until a hover delay (a tooltip, a
  /// menu opened by hovering), the text caret's blink or the layout file's save is due;
  /// infinity when nothing is.
  [[nodiscard]] double SecondsUntilChange() const;
  void UpdateMouseCursor(CursorRequest request);
  [[nodiscard]] const drawing::Environment& GetEnvironment() const;
  /// Renders ImGui's draw data into the current pass, then frees the frame's dead textures.
  void Render();
  /// Registers the cursors a frame describes (the first description of an id wins; at most
  /// 16 window cursors).
  void RegisterCursors(std::span<const CursorDescription> cursors);
  /// @}

  /// @name Events
  /// @{
  /// Feeds the event to ImGui; true when the GUI consumed it (while loading, input and drops;
  /// drops under a modal).
  [[nodiscard]] bool HandleEvent(const platform::WindowEvent& event);
  [[nodiscard]] bool HasModal() const;
  struct InputCapture {
    bool mouse = false;
    bool keyboard = false;
  };
  [[nodiscard]] InputCapture GetInputCapture() const;
  /// ImGui's input events: how many HandleEvent has queued, and how many ImGui's frames have
  /// handled, since start. ImGui handles queued input in order, a button's or key's second
  /// change in a frame waiting for the next one; an event fed when the queued count was N has
  /// been handled once the handled count reaches N, and its capture is that frame's.
  [[nodiscard]] std::uint64_t QueuedInputCount() const;
  [[nodiscard]] std::uint64_t HandledInputCount() const;
  /// True when the quit must wait for an answer the GUI asks first.
  [[nodiscard]] bool ConfirmQuit();
  /// @}

  /// @name File dialogs and About
  /// @{
  /// Asks for a path; false, dropping the request, while a dialog is open or a result waits.
  [[nodiscard]] bool OpenFileDialog(FileDialogRequest request);
  /// The finished dialog's result, once.
  [[nodiscard]] std::optional<FileDialogResult> TakeFileDialogResult();
  /// The same, unless the dialog is one the interface serves itself (the script editor's open
  /// and save, taken at its next frame): the shell's results.
  [[nodiscard]] std::optional<FileDialogResult> TakeShellFileDialogResult();
  /// Help > About: opens "About Plenora" at the next Draw.
  void OpenAbout();
  /// Opens "Import Options" for the file; its Import queues the import with the answers.
  void ShowImportOptions(std::filesystem::path path, ImportPrompt prompt);
  /// Lists the recovery files of earlier runs in "Recover unsaved changes", which opens once
  /// no other popup is open; nothing for an empty list.
  void ShowRecoveryDialog(std::vector<RecoveryListEntry> entries);
  /// The window's picture with the interface, taken after the frame in which the feedback
  /// form was asked for, and the document's saved file (empty for none); kept only while the
  /// form waits for it.
  void CaptureFeedbackScreenshot(std::expected<drawing::ImageBitmap, std::string> capture,
                                 std::filesystem::path modelPath);
  /// @}

  /// The window menu's "Reset workspace layout".
  void ResetLayout();
  void Shutdown();

  /// @name For tests and benchmarks
  /// @{
  [[nodiscard]] bool IsInitialized() const;
  [[nodiscard]] DockLayout& Layout();
  [[nodiscard]] PanelState& Panels();
  [[nodiscard]] GuiTextureCache& Textures();
  /// The cursor a registered id got: the window cursor made for it, if any.
  [[nodiscard]] std::optional<platform::CustomCursor> CursorFor(std::uint32_t id) const;
  [[nodiscard]] bool IsCursorRegistered(std::uint32_t id) const;
  /// The open flags the panel state keeps: "Properties", "Materials", "Outliner", "Scenes",
  /// "Layers", "Soften Edges", and the Diagnostics window's.
  [[nodiscard]] bool* PanelFlag(std::string_view name);
  [[nodiscard]] FileDialogService& FileDialogs();
  [[nodiscard]] ImFeedback& Feedback();
  [[nodiscard]] ImUpdates& Updates();
  /// @}

 private:
  std::unique_ptr<Data> data_;
};

}  // namespace gui
