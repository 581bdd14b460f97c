// The session's private state, shared by the files that implement the session:
//   DocumentSession.cpp  lifecycle, loading, installing, replacing, saving, synchronising
//   SessionExecute.cpp   the request gate and the session's own request handlers
//   SessionCamera.cpp    camera requests and the per-frame scene playback step
//   SessionTasks.cpp     the document task host
//   SessionInput.cpp     viewport input, the input feedback and the cursor
//   BackgroundRelease.cpp  the thread that destroys replaced documents
//   DialogPreviews.cpp   the open dialog's preview in each frame
//   SessionFrame.cpp     the frame the viewport draws
//   SessionPresentation.cpp  the presentation state and the view model of each frame
//   ContextNavigationCommands.cpp  entering and leaving groups and components
//   NavigationClickActions.cpp  what finished clicks select or open, and the context menu
//   SessionPlugins.cpp   plugin tools, plugin drawings and plugin item deletions
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "application/AppRequest.h"
#include "application/ClickTracker.h"
#include "application/CommandFramework.h"
#include "application/ContextMenu.h"
#include "application/ContextNavigation.h"
#include "application/DocumentSession.h"
#include "application/EditHost.h"
#include "application/EditState.h"
#include "application/FrameRecording.h"
#include "application/ImportPlacement.h"
#include "application/InputRouting.h"
#include "application/PluginServices.h"
#include "application/PluginToolAdapter.h"
#include "application/PresentationBuilder.h"
#include "application/ScenePlayer.h"
#include "application/SceneSteps.h"
#include "application/SceneSync.h"
#include "application/src/session/BackgroundRelease.h"
#include "application/src/session/DialogPreviews.h"
#include "application/SessionAccess.h"
#include "application/SessionDocument.h"
#include "viewport/View.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "tools/Tools.h"

namespace application {

using LoadResult = std::expected<PendingDocument, std::string>;

inline std::unexpected<document::DocumentError> Fail(document::DocumentErrorCode code, std::string message) {
  return std::unexpected(document::DocumentError{code, std::move(message)});
}

/// The background load: the task's result, the thread that runs it and the file it reads.
struct LoadJob {
  std::optional<std::future<LoadResult>> future;
  /// A thread that built a large model takes a while to end after its result is ready, so it
  /// is joined away from the window's thread.
  std::jthread thread;
  std::filesystem::path path;
};

/// Sets a flag for a scope and clears it on every way out.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

struct DocumentSession::Data final : EditHost {
  Data(ScenePresenter& presenter, SceneBuilder builder, QuerySceneBuilder queryBuilder)
      : sceneSync(presenter, std::move(builder), std::move(queryBuilder)) {}
  ~Data() override {
    AbandonLoad();
    release.Finish();
  }

  // EditHost
  void CancelToolOperation(tools::CancelReason reason) override;
  std::expected<void, document::DocumentError> Synchronize() override;
  std::expected<void, document::DocumentError> ActivateTool(tools::ToolId id) override;
  std::expected<void, document::DocumentError> BeginPaste(const ClipboardContent& content) override;
  std::expected<void, document::DocumentError> BeginPasteAt(std::shared_ptr<const model::EntitySnapshot::Data> payload,
                                                            PasteRequest request) override;
  bool ShowsGuides() const override { return view.ShowsGuides(); }
  HiddenShown HiddenDisplay() const override { return {view.ShowsHiddenGeometry(), view.ShowsHiddenObjects()}; }

  // DocumentSession.cpp
  SessionFlags Flags() const;
  SessionAvailability Availability() const { return ComputeSessionAvailability(Flags()); }
  void ShowMessage(std::string text);
  ViewGeometry CurrentViewGeometry() const;
  // SessionFrame.cpp
  /// The view's frame, drawn at the canvas's corner.
  drawing::FrameSnapshot BuildViewFrame();
  /// Gives the view the size of its area in the canvas; returns the pixel scale used.
  float LayOutView(std::int32_t width, std::int32_t height, float uiScale);
  std::expected<void, document::DocumentError> RequestReplacement(DocumentReplacement replacement);
  std::expected<void, document::DocumentError> StartLoad(DocumentReplacement replacement);
  std::expected<void, document::DocumentError> StartFileLoad(OpenReplacement replacement);
  std::expected<void, document::DocumentError> StartNewDocument();
  std::expected<void, std::string> InstallDocument(OpenedDocument prepared);
  std::expected<std::vector<std::uint8_t>, document::DocumentError> EncodeDocument();
  std::optional<LoadResult> TakeFinishedLoad();
  void InstallLoaded(LoadResult result);
  bool SynchronizeScenes(SyncMode mode);
  void CountEdit(const TakenChanges& taken);
  void AbandonLoad();

  // SessionExecute.cpp
  struct RequestHandlers;
  std::expected<void, document::DocumentError> Dispatch(const gui::AppRequest& request);
  CommandContext MakeCommandContext();
  std::optional<EditBinding> Binding();

  // SessionCamera.cpp
  std::int64_t NowNanoseconds() const;
  /// The model's transition; kind 0, one second each without a document.
  model::SceneTransition CurrentTransition() const;
  std::span<const model::Scene> CurrentScenes() const;
  void StepPlayback();
  std::optional<cgmath::BBox3<double>> PresentedBounds() const;
  /// Fits the camera to `box` in the viewport rectangle, at once.
  void FitCameraTo(const std::optional<cgmath::BBox3<double>>& box);
  std::expected<void, document::DocumentError> Glide(const model::Camera& camera, double seconds);

  // SessionInput.cpp
  /// The view and, while the document is editable, the edit binding.
  tools::ToolContext MakeToolContext();
  void ApplyToolAnswer(const tools::ToolAnswer& answer);

  // ContextNavigationCommands.cpp
  /// The navigation command: checks the target, cancels the tool operation (focusLost) unless
  /// nothing would change, makes shared groups on the way unique, moves the edit path, then
  /// after an Enter activates the Select tool; synchronises.
  std::expected<void, document::DocumentError> Navigate(const model::InstancePath& target, NavigationMode mode,
                                                        OutlinerClickMode clickMode);
  /// The close-context command: cancels the tool operation (focusLost) and opens the edit
  /// path's parent; nothing at the root or without an editable document.
  std::expected<void, document::DocumentError> LeaveContext();
  /// After a synchronisation with model changes or a hidden-display switch: moves the edit
  /// path out of what vanished or is hidden, cancelling the tool operation (focusLost) then.
  void RevalidateEditPath(const model::ModelChangeSet* changes = nullptr);

  // NavigationClickActions.cpp
  /// Classifies a tool's click report and carries out what it means (editable only).
  void ApplyClickReport(const tools::ContextNavigationRequest& request);
  /// A new menu target with the next serial at `point` (interface units); sets the outcome's
  /// handled flag.
  ContextTarget& OpenContextTarget(cgmath::Point2<float> point, std::optional<std::uint8_t> textureMode);
  /// Opens the context menu for `point` (view units), shown there in the window; success
  /// without effect unless editable.
  std::expected<void, document::DocumentError> OpenContextMenu(cgmath::Point2<float> point);

  // SessionPlugins.cpp
  /// Drops the queued pointer, button, value and key events of the plugin tools; their
  /// activations, deactivations, suspends, resumes and cancels stay.
  void DropPluginToolInputEvents();
  /// Each image shape's bitmap as the resolver answers for `pluginId`; none without one.
  void ResolvePluginImages(std::string_view pluginId, std::span<plugincontract::PluginToolShape> shapes) const;
  /// The plugin items the view holds selected, before any deletion: queued per plugin with the
  /// plugin's drawing generation, then no longer selected.
  void QueueSelectedPluginItemDeletions();
  /// The named items that were not selected become the selection, in named-item order.
  void InvertSelectedPluginItems();

  // DialogPreviews.cpp
  /// Drops the dialog preview when the document's model is not the one it was set for;
  /// otherwise appends its items to `frame.view_items`, placed at the viewport's centre.
  void AppendDialogPreview(drawing::FrameSnapshot& frame);

  // SessionTasks.cpp
  /// Cancels the tool operation (history) and closes the Make Component prompt.
  void InterruptInteraction();
  std::expected<void, document::DocumentError> RunEditingTask(const document::Task& task,
                                                              std::function<void()> beforeFirstChange,
                                                              bool interruptFirst);

  /// Destroys replaced documents; declared first, so it is joined after every other member.
  BackgroundRelease release;
  std::optional<DocumentReplacement> pendingReplacement;
  SceneSync sceneSync;
  viewport::View view;
  std::optional<ViewportRect> viewportRect;
  /// The canvas of the last frame or input, framebuffer pixels, and its UI scale.
  std::int32_t canvasWidth = 0;
  std::int32_t canvasHeight = 0;
  float canvasScale = 1.0f;
  ViewArea viewArea;  ///< where the view lies in that canvas
  std::unique_ptr<SessionDocument> documentState;
  ContextNavigation navigation;
  EditState editState;
  /// The input feedback, the commands' outcome and the agent request's interaction in one.
  InputOutcome outcome;
  ScenePlayer scenePlayer;
  std::optional<DialogPreview> dialogPreview;
  std::uint64_t dialogPreviewModelId = 0;
  detail::DialogPreviewCache dialogPreviewShape;
  TextOutlineCache textOutlines;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  LoadJob load;
  std::string message;
  std::uint64_t messageSerial = 0;
  model::UnitSettings newModelUnits{4, 3, true};
  std::vector<std::string> importWarnings;
  bool initialized = false;
  bool taskRunning = false;
  bool synchronizing = false;
  std::thread::id ownerThread = std::this_thread::get_id();
  application::LoadStatus loadStatus = application::LoadStatus::None;
  application::UsageCounters counters;
  PointerState pointer;
  tools::Tools tools;
  /// The selection's highlight kept between frames; starts over with each document.
  viewport::SelectionOverlay selectionOverlay;
  FrameRecordingCache frameRecords;
  /// The selection's facts kept between frames.
  PresentationCache presentation;
  InputRoutingState routing;
  ClickTracker clicks;
  /// When the window received the input being handled; 0 outside input or when unknown.
  std::int64_t inputTimeNs = 0;
  /// The open context menu's target; while it is held every input but a focus change is ignored.
  std::optional<ContextTarget> contextTarget;
  std::uint64_t contextMenuSerial = 0;
  /// Double clicks on a text or dimension, each asking for its text to be edited.
  std::uint64_t textEditRequests = 0;
  /// Plain clicks whose selection the tool applied.
  std::uint64_t selectionClicks = 0;
  std::string toolText;

  /// @name Plugin services
  /// @{
  /// Appended to by the plugin tool adapters.
  std::vector<QueuedPluginToolEvent> pluginToolEvents;
  /// The shapes of the last drawings, in drawing order, drawn into every frame.
  std::vector<plugincontract::PluginToolShape> pluginToolShapes;
  /// The drawings the view's snap targets and named items were built from.
  std::vector<std::shared_ptr<const plugincontract::PluginViewport>> pluginOverlays;
  std::vector<PluginItemDeletion> queuedDeletions;
  /// Each plugin's generation of its last drawing.
  std::map<std::string, std::uint64_t, std::less<>> pluginMap;
  PluginImageResolver pluginCallback;
  /// The registry owns the adapters.
  std::map<tools::ToolId, PluginToolAdapter*> pluginTools;
  tools::ToolId nextPluginToolId = 1000;
  /// @}
  // ---- Placed imports (SessionImport.cpp) ----------------------------------------------------
  ImportPlacement importPlacement;
  /// The file's extension for usage statistics, remembered when its import begins.
  std::string importFormatLabel;
  /// Starts preparing the file for the open model's active context.
  std::expected<void, document::DocumentError> BeginImport(const ImportFileAction& action);
  /// The frame step: a finished, still wanted preparation goes to the Paste tool.
  void StepImport();
  /// Clears the placement's warnings once the Paste tool is no longer the active tool.
  void ForgetImportWarnings();
};

}  // namespace application
