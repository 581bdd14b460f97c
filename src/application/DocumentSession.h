// The application's one open document: its lifecycle, background loading and per-frame
// install, replacement, saving, recovery encoding, and keeping the scene in step with edits.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "application/AppRequest.h"
#include "application/CameraFraming.h"
#include "application/CommandFramework.h"
#include "application/ContextMenu.h"
#include "application/ContextNavigation.h"
#include "application/EditHost.h"
#include "application/InputFeedback.h"
#include "application/PluginServices.h"
#include "application/PluginToolAdapter.h"
#include "application/PresentationState.h"
#include "application/ScenePlayer.h"
#include "application/ScenePresenter.h"
#include "application/SceneSync.h"
#include "application/SessionAccess.h"
#include "application/ViewportInput.h"
#include "cgmath/BBox3.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Camera.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "model/UnitSettings.h"
#include "tools/ToolId.h"
#include "viewport/View.h"

namespace application {

/// Replace the document by a file; `originalPath` is the project a recovery file stands for.
struct OpenReplacement {
  std::filesystem::path path;
  std::optional<std::filesystem::path> originalPath;
};
/// Replace the document by a new, empty one.
struct NewDocumentReplacement {};
using DocumentReplacement = std::variant<OpenReplacement, NewDocumentReplacement>;

/// The outcome of the last load.
enum class LoadStatus : std::uint32_t { None = 0, Running = 1, Installed = 2, Failed = 3 };

struct UsageCounters {
  std::uint64_t edits = 0;  ///< committed edits, not counting "Import ..." operations
  std::uint64_t saves = 0;
  std::uint64_t imports = 0;  ///< imported files, opened non-project files included
  std::string lastImportKind;
};

/// The viewport area inside the window, view units.
using ViewportRect = ScreenRect;

/// What FrameBounds fits into the viewport and how.
struct FrameRequest {
  std::optional<cgmath::BBox3<double>> box;  ///< none: the shown scene's bounds
  std::optional<std::int32_t> standardView;  ///< the directions of StandardView
  std::optional<bool> perspective;
  double padding = 0.0;  ///< a fraction of the viewport on each side, 0 to 0.4
  double glideSeconds = 0.0;
};

/// The view's size in view units.
struct ViewportSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

/// The session's clock; tests and animation exports replace it.
using SessionClock = std::function<std::chrono::steady_clock::time_point()>;

/// Lives on the main thread: every operation runs on the thread that constructed it. A load
/// runs on a task of its own while the old document stays open and shown. As the task host of
/// scripts and plugins it runs each task at once, between the user's requests.
class DocumentSession : public document::TaskHost {
 public:
  /// `presenter` is not owned and must outlive the session. `builder` and `queryBuilder` make
  /// the render and query scenes of edits (the layers' builders unless a test injects others).
  explicit DocumentSession(ScenePresenter& presenter, SceneBuilder builder = DefaultSceneBuilder(),
                           QuerySceneBuilder queryBuilder = DefaultQuerySceneBuilder());
  /// Waits for a running load and for replaced documents still being destroyed.
  ~DocumentSession() override;
  DocumentSession(const DocumentSession&) = delete;
  DocumentSession& operator=(const DocumentSession&) = delete;

  /// @name Lifecycle
  /// @{
  /// Ignored unless valid (unit below 6, decimals below 7).
  void SetNewModelUnits(const model::UnitSettings& units);
  /// An empty document in the new-model units. Code 2 "Scene synchronization is in progress",
  /// code 0 "Session is already initialized", code 1 with the message line's text when the
  /// first scene cannot be shown (the session is then shut down).
  [[nodiscard]] std::expected<void, document::DocumentError> Initialize();
  /// Drops a parked replacement, waits for and discards a running load, waits until replaced
  /// documents are destroyed, closes the document and unbinds the view's query scene.
  /// The message line, the counters, the new-model units and the load status survive.
  void Shutdown();
  /// The per-frame step: view size, load poll and install (the replaced document is destroyed
  /// off this thread), else scene synchronisation.
  /// A scale below 0.01 counts as 0.01.
  void Update(std::int32_t framebufferWidth, std::int32_t framebufferHeight, float uiScale);
  /// @}

  /// @name Replacement, saving and recovery
  /// @{
  /// On a modified document the request is parked (see ResolvePendingReplacement);
  /// otherwise the load starts. Code 2 "Resolve the pending document replacement first"
  /// while one is parked; the access errors while not ready.
  [[nodiscard]] std::expected<void, document::DocumentError> Open(const std::filesystem::path& path);
  /// As Open; the loaded document carries `originalPath` and counts as modified.
  [[nodiscard]] std::expected<void, document::DocumentError> OpenRecovered(const std::filesystem::path& recoveryPath,
                                                                           const std::filesystem::path& originalPath);
  /// The entry the new-document command uses: as Open for any replacement.
  [[nodiscard]] std::expected<void, document::DocumentError> RequestReplacement(DocumentReplacement replacement);
  [[nodiscard]] bool HasPendingReplacement() const;
  /// Without a parked replacement nothing happens. Not proceeding drops it; proceeding
  /// starts it (it stays parked while the session is not ready).
  [[nodiscard]] std::expected<void, document::DocumentError> ResolvePendingReplacement(bool proceed);
  /// Writes the project safely ("name" becomes "name.plen"); the document takes the path and
  /// counts as saved. Code 5 with the filename check's, encoder's or writer's message.
  [[nodiscard]] std::expected<void, document::DocumentError> Save(const std::filesystem::path& path);
  /// The project bytes of the document and the view's camera; changes nothing, a tool
  /// operation in progress goes on.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, document::DocumentError> EncodeRecovery();
  [[nodiscard]] bool IsModified() const;
  /// @}

  /// @name State
  /// @{
  [[nodiscard]] SessionFlags Flags() const;
  [[nodiscard]] SessionAvailability Availability() const;
  /// The access gate of requests: code 1 or 2 when `kind` is not met now.
  [[nodiscard]] std::expected<void, document::DocumentError> CheckAccess(AccessKind kind) const;
  [[nodiscard]] bool HasDocument() const;
  /// The open document's model and selection; a document must be open (checked).
  [[nodiscard]] model::Model& GetModel();
  [[nodiscard]] model::Selection& GetSelection();
  /// Empty without a document. DocumentPath follows saves; OpenedDocumentPath never changes.
  [[nodiscard]] std::filesystem::path DocumentPath() const;
  [[nodiscard]] std::filesystem::path OpenedDocumentPath() const;
  /// A load task or an import preparation runs.
  [[nodiscard]] bool IsLoading() const;
  [[nodiscard]] application::LoadStatus LoadStatus() const;
  /// The file being loaded; empty when none.
  [[nodiscard]] std::filesystem::path LoadingPath() const;
  [[nodiscard]] const viewport::View& View() const;
  [[nodiscard]] viewport::View& View();
  /// The frame the viewport draws: what RecordViewportFrame records for the view, the tools
  /// and the selection, the open edit context and the dialog preview; the view's own
  /// snapshot while the session is not initialised.
  [[nodiscard]] drawing::FrameSnapshot BuildFrameSnapshot();
  /// The labels and section plane symbols of the open document as an image of `size` view
  /// pixels shows them with the view's camera (the frame's labels are kept to the view's own
  /// size); none while the frame records none.
  [[nodiscard]] viewport::SharedList<viewport::OverlayItem> RecordLabelsForImage(viewport::PixelSize size);
  /// The frame's view model: the presentation state and the frame snapshot that
  /// BuildFrameSnapshot records; before initialisation the state holds the defaults and the
  /// session's own fields, the frame the view's overlay.
  [[nodiscard]] ViewModel BuildViewModel();
  /// What the interface draws from this frame. Facts that walk the selection are kept
  /// between frames while the model, the selection, the edit path and the display flags are
  /// unchanged, so an unchanged frame costs no walk of a large selection.
  [[nodiscard]] PresentationState GetPresentationState();
  /// The scene on screen (its model id and revision are the frame's).
  [[nodiscard]] const std::optional<drawing::RenderScene>& PresentedScene() const;
  /// The notices of the last installed document: what a project reader left out of its
  /// file, or a ".skp" file's conversion warnings.
  [[nodiscard]] const std::vector<std::string>& ImportWarnings() const;
  /// A placed import: a preparation runs; the warnings of the file being placed.
  [[nodiscard]] bool IsPreparingImport() const;
  [[nodiscard]] const std::vector<std::string>& PlacementWarnings() const;
  [[nodiscard]] application::UsageCounters UsageCounters() const;
  /// The top temporary tool's id, else the active tool's; 0 while no tool is active.
  [[nodiscard]] tools::ToolId CurrentToolId() const;
  /// The active tool's id, whatever temporary tool runs on top of it; 0 while none is active.
  [[nodiscard]] tools::ToolId ActiveToolId() const;
  /// The text of the current tool's value box; empty while no tool is active.
  [[nodiscard]] std::string ToolValueText() const;
  /// The current tool's status text (what the status line shows after its label); empty
  /// without a tool.
  [[nodiscard]] std::string ToolStatusText() const;
  /// The rectangle of the canvas (window pixels) the interface leaves to the view: the view
  /// takes its size, draws there and reads pointer input from its corner; unset, the whole
  /// canvas. Applies at once when a frame or an input has given the canvas.
  void SetViewportRect(std::optional<ViewportRect> rect);
  /// @}

  /// @name Message line
  /// @{
  /// Logs the text at error level and makes it the message line; the serial always advances.
  void ShowMessage(std::string text);
  /// The same for a text that is in the log already (a script run's error, which the script
  /// runtime logs with the run's output): not logged again.
  void ShowLoggedMessage(std::string text);
  [[nodiscard]] const std::string& Message() const;
  [[nodiscard]] std::uint64_t MessageSerial() const;
  /// @}

  /// What commands and tasks use to cancel the tool and bring the scenes up to date.
  [[nodiscard]] EditHost& Host();

  /// @name Requests
  /// @{
  /// Checks the access the request needs (codes 1 and 2, nothing changes), closes the Make
  /// Component prompt unless the request keeps it, then runs the request's command. Requests
  /// the shell or the plugin coordinator handle, and commands not built into this session, fail
  /// with code 4 naming the request; a variant without a value fails with code 4.
  [[nodiscard]] std::expected<void, document::DocumentError> Execute(const gui::AppRequest& request);
  /// The name proposed while the Make Component prompt is open.
  [[nodiscard]] const std::optional<std::string>& ComponentPrompt() const;
  /// What the last requests and inputs answered; the shell resets it per agent request.
  [[nodiscard]] const InputOutcome& Outcome() const;
  void ResetOutcome();
  [[nodiscard]] const std::optional<DialogPreview>& GetDialogPreview() const;
  /// The model id recorded with the dialog preview (0 without a document).
  [[nodiscard]] std::uint64_t DialogPreviewModelId() const;
  /// The model, selection and edit path tools and commands edit; none unless editable.
  [[nodiscard]] std::optional<EditBinding> Binding();
  /// The open context's navigation state: the edit path's definitions and the boundary box.
  [[nodiscard]] const ContextNavigation& Navigation() const;
  /// The document's edit path; the empty path without a document.
  [[nodiscard]] model::InstancePath EditPath() const;
  /// @}

  /// @name Camera
  /// @{
  [[nodiscard]] model::Camera GetCamera() const;
  /// Code 4 for a camera that fails the camera check; otherwise the view shows it at once.
  [[nodiscard]] std::expected<void, document::DocumentError> SetCamera(const model::Camera& camera);
  /// Checks the time (0 to 60 s) and the camera, then glides there from the view's camera.
  [[nodiscard]] std::expected<void, document::DocumentError> GlideCamera(const model::Camera& camera, double seconds);
  /// Fits the box (else the shown scene's bounds) into the viewport moved in by the padding
  /// and glides there; code 4 "There is nothing to frame." without a box.
  [[nodiscard]] std::expected<void, document::DocumentError> FrameBounds(const FrameRequest& request);
  [[nodiscard]] ViewportSize GetViewportSize() const;
  /// Where the view lies in the canvas (window pixels): the rectangle SetViewportRect gave,
  /// kept to whole pixels inside the canvas, else the whole canvas; the whole view before
  /// any canvas is known.
  [[nodiscard]] ViewportRect GetViewportRect() const;
  /// The world-space bounds of the selection; none without a document or bounds.
  [[nodiscard]] std::optional<cgmath::BBox3<double>> SelectionBounds();
  void SetClock(SessionClock clock);
  [[nodiscard]] const ScenePlayer& Player() const;
  /// @}

  /// @name Document tasks
  /// Run on the owning thread only (code 2 otherwise), never inside one another (code 2).
  /// @{
  /// Editable document; cancels the tool operation and closes the prompt first; synchronises.
  [[nodiscard]] document::TaskResult RunTask(const document::Task& task) override;
  /// A document, editable or not; nothing before or after.
  [[nodiscard]] document::TaskResult ReadTask(const document::Task& task) override;
  /// Editable document; nothing before; synchronises.
  [[nodiscard]] document::TaskResult RunQuietTask(const document::Task& task) override;
  /// Editable document; `beforeFirstChange` interrupts as RunTask does; synchronises.
  [[nodiscard]] document::TaskResult RunBackgroundTask(const document::Task& task) override;
  /// @}

  /// @name Viewport input
  /// @{
  /// One window event the interface did not take: ignored before initialisation; while the
  /// Make Component prompt is open, Escape closes it and nothing else reaches the viewport;
  /// otherwise the view takes the canvas size and the event goes to the current tool.
  /// `capture` is a set of `InputCapture` flags; failures go to the message line.
  void HandleViewportInput(const ViewportInput& input, std::uint16_t capture, std::int32_t canvasWidth,
                           std::int32_t canvasHeight, float uiScale);
  /// Whether pointer moves must reach the viewport one by one rather than merged per frame.
  [[nodiscard]] bool WantsEveryPointerMove() const;
  /// The cursor the current tool wants over the viewport.
  [[nodiscard]] ViewportCursor UpdateCursor() const;
  /// A copy of the record Outcome reads; ResetInputFeedback clears it as ResetOutcome does.
  [[nodiscard]] InputFeedback GetInputFeedback() const;
  void ResetInputFeedback();
  /// The message of the last failed tool input, shown in place of the tool's prompt.
  [[nodiscard]] const std::string& ToolText() const;
  [[nodiscard]] const PointerState& Pointer() const;
  /// The open viewport context menu's target; none while no menu is open. The menu closes at
  /// the next executed request, tool cancellation or focus change.
  [[nodiscard]] const std::optional<ContextTarget>& ContextMenuTarget() const;
  /// How often a double click on a text or dimension asked for its text to be edited.
  [[nodiscard]] std::uint64_t TextEditRequests() const;
  /// @}

  /// @name Plugin services
  /// What the plugin coordinator and the application use, on the owning thread.
  /// @{
  /// Registers a tool of plugin `pluginId` under the next plugin tool id (from 1000 up, each
  /// taken once even when registration fails); `snap` lets the tool snap like the drawing
  /// tools. Code 4 with the registry's message when it refuses.
  [[nodiscard]] std::expected<tools::ToolId, document::DocumentError> RegisterPluginTool(std::string pluginId,
                                                                                         std::string toolId,
                                                                                         std::string label, bool snap);
  /// Nothing for an id that is not a registered plugin tool. Otherwise the tool leaves the
  /// registry (Select becomes active when it was active) and its queued events are dropped.
  void UnregisterPluginTool(tools::ToolId id);
  /// The queued events of the plugin tools, one input per run of consecutive events of one
  /// tool, in queue order; the queue is empty afterwards.
  [[nodiscard]] std::vector<PluginToolInput> TakePluginToolInputs();
  /// Hands `state` to the first registered plugin tool (by id) with these names, its image
  /// shapes resolved; dropped when there is none.
  void ApplyPluginToolState(std::string_view pluginId, std::string_view toolId, plugincontract::PluginToolState state);
  /// This frame's drawings, in order: their shapes (images resolved) go into every frame;
  /// their snap targets and pickable items (named plugin id, separator, item id) go to the
  /// view only when the drawings are not the same objects as last time.
  void SetPluginViewports(std::span<const PluginViewportOutput> outputs);
  /// The deletions queued since the last call; none afterwards.
  [[nodiscard]] std::vector<PluginItemDeletion> TakeQueuedDeletions();
  /// The view's selected plugin items, in selection order.
  [[nodiscard]] std::vector<PluginItemRef> SelectedPluginItems() const;
  /// Resolves the images of plugin shapes; empty clears it (images then stay empty).
  void SetPluginCallback(PluginImageResolver resolver);
  /// The shapes of this frame's plugin drawings, in drawing order.
  [[nodiscard]] std::span<const plugincontract::PluginToolShape> PluginToolShapes() const;
  /// The Select tool, which plugin messages that select no tool mean.
  [[nodiscard]] static tools::ToolId DefaultToolId();
  /// @}

 private:
  friend struct DocumentSessionTesting;
  struct Data;
  std::unique_ptr<Data> data_;
};

}  // namespace application
