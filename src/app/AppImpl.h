// App::Impl: the application's state and the shell's steps. Which file holds which group:
//   AppStartup.cpp  construction, start-up, recovery store set-up, shutdown, scene presenter
//   AppFrame.cpp    the frame step and the UI frame plan
//   AppEvents.cpp   window events, the quit rule, drops
//   AppOutputs.cpp  the snapshot pass and the frame's outputs
//   AppRecovery.cpp recovery autosave and the listing of earlier sessions' files
//   AppDispatch.cpp the requests of a frame: who serves each, preferences, recovery answers
//   AppSaving.cpp   saving and the answers of the unsaved-changes and replace questions
//   AppFileDialogs.cpp the open, import and export dialogs, their results, file imports
//   AppScripts.cpp  the frame's script step, script runs and their title
//   AppPacing.cpp   the wait before the next frame while nothing changes
//   AppPlugins.cpp  the plugin coordinator's services: run scopes, plugin file dialogs, the clock
//   AppAnimation.cpp the GIF export of the scenes' tour
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AgentRuntime.h"
#include "app/AnimationExport.h"
#include "app/App.h"
#include "app/AppOptions.h"
#include "app/DesktopRunScope.h"
#include "app/ImageOutput.h"
#include "app/ImportFormats.h"
#include "app/RecoveryAutosave.h"
#include "app/ScriptConsole.h"
#include "app/ScriptRunTitle.h"
#include "app/ShellGui.h"
#include "application/AppRequest.h"
#include "application/DocumentSession.h"
#include "application/PresentationState.h"
#include "application/ScenePresenter.h"
#include "document/DocumentError.h"
#include "extensions/CoordinatorServices.h"
#include "extensions/PluginDialogRequest.h"
#include "extensions/RunScope.h"
#include "gui/Gui.h"
#include "http/UsageStatistics.h"
#include "mcp/CaptureControl.h"
#include "mcp/Runtime.h"
#include "model/Camera.h"
#include "platform/Window.h"
#include "recovery/RecoveryStore.h"
#include "render/Environment.h"
#include "render/FrameSnapshot.h"
#include "render/Renderer.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"
#include "scripting/PluginHost.h"
#include "scripting/Runtime.h"

/// Hands the scenes the session builds to the renderer.
class ScenePresenter : public application::ScenePresenter {
 public:
  explicit ScenePresenter(render::Renderer& renderer) : renderer_(&renderer) {}
  [[nodiscard]] std::expected<void, std::string> PresentScene(drawing::RenderScene scene) override;

 private:
  render::Renderer* renderer_;
};

/// One queued image capture.
struct CaptureRequest {
  std::filesystem::path path;
  SnapshotKind kind = SnapshotKind::Viewport;
  bool exit_when_done = false;
  std::optional<application::ImageExportOptions> image;  ///< empty: the canvas size
};

struct App::Impl {
  /// What one frame draws and captures.
  struct FramePlan {
    std::pair<std::int32_t, std::int32_t> canvas_size{0, 0};
    application::PresentationState presentation;  ///< what the interface draws from
    drawing::FrameSnapshot frame;
    std::optional<CaptureRequest> capture_request;
    std::vector<gui::AppRequest> requests;  ///< queued during the frame, in queue order
    bool capture_needed = false;
    bool include_interface = false;
    bool workspace_capture = false;  ///< the feedback form's picture is taken from this frame
    bool animation_frame = false;    ///< the running GIF export takes this frame's snapshot
    bool agent_image = false;        ///< the agent's answer of this frame carries its image
    bool recording_frame = false;    ///< the explainer recording takes this frame
  };
  /// What a frame showed, to tell whether the rest of the frame changed it.
  struct FrameMarks {
    std::uint64_t message_serial = 0;
    std::uint64_t model_id = 0;
    std::uint64_t model_revision = 0;
    std::uint64_t console_revision = 0;
    std::uint32_t load_status = 0;
    std::uint32_t tool = 0;
    bool context_menu = false;
    bool pending_replacement = false;
    std::string title;
    friend bool operator==(const FrameMarks&, const FrameMarks&) = default;
  };
  /// What the snapshot pass leaves for the frame's outputs.
  struct CaptureResult {
    std::optional<CaptureRequest> request;
    bool rendered = false;
  };

  explicit Impl(AppOptions appOptions);

  // Members in construction order.
  AppOptions options;
  render::Renderer renderer;
  ScenePresenter presenter{renderer};
  application::DocumentSession session{presenter};
  render::SnapshotTarget snapshot_target;
  /// The samples of the window's frames and of snapshots. The window's own surface has none:
  /// its frames are drawn into `window_target` and resolved as a snapshot is, then copied to it.
  static constexpr int kFrameSampleCount = 4;
  render::SnapshotTarget window_target;
  /// A failure to make or show `window_target` has been logged (once a run).
  bool window_target_warned = false;
  std::deque<CaptureRequest> capture_queue;
  /// A window event that waits for the interface's frame that handles it, and the interface's
  /// queued-input count after it was fed (see gui::Gui::HandledInputCount).
  struct QueuedInput {
    platform::WindowEvent event;
    std::uint64_t ticket = 0;
    bool from_agent = false;
  };
  /// Window events in arrival order, handed on as the interface handles them; consecutive
  /// moves wait as one unless the current tool wants each of them.
  std::deque<QueuedInput> pending_input;
  render::gpu::PassAction pass_action{};
  std::filesystem::path dialog_folder;
  std::optional<std::filesystem::path> pending_open;
  bool quit_requested = false;
  /// The user answered Save: the held quit or the pending replacement goes on once it saved.
  bool continue_after_save = false;
  /// A Save As destination that exists and waits for the "Replace project?" answer.
  std::optional<std::filesystem::path> pending_overwrite;
  /// The options of an Export Image or Export Animation whose dialog is open.
  std::optional<application::ImageExportOptions> image_export_options;
  std::optional<application::AnimationExportOptions> animation_export_options;
  std::optional<AnimationExport> animation_export;  ///< engaged while a GIF export runs
  std::string window_title = "Plenora";             ///< the title last given to the window
  bool workspace_capture_pending = false;           ///< the feedback form waits for a picture
  /// A script file waiting to run.
  struct QueuedScript {
    std::filesystem::path script;
    bool show_errors = false;
  };
  std::optional<QueuedScript> queued_script;
  /// The interface's file dialogs and theme; none without an interface.
  std::unique_ptr<ShellGui> shell_gui;
  bool gui_drew_once = false;
  /// The interface, and the window services it uses; initialised in start-up step 6.
  gui::Gui gui;
  std::unique_ptr<gui::WindowHost> gui_host;
  std::filesystem::path preferences_path;
  std::filesystem::path recovery_folder;
  std::optional<recovery::RecoveryStore> recovery;
  RecoveryAutosaveState autosave;
  std::int64_t last_input_ns = 0;
  bool recovery_offered = false;
  std::vector<recovery::RecoveryFile> recovery_listing;
  /// A recovery file claimed by a restore, held until its document has loaded.
  std::optional<recovery::RecoveryEntry> restored_recovery;
  std::uint64_t restored_recovery_model = 0;  ///< the model open when that restore began
  drawing::Environment environment;           ///< the backdrop the frames draw (from the preferences)
  bool exit_failure = false;
  bool gpu_valid = false;
  bool session_initialized = false;
  /// The command-line model was handed to the session and its load has not been judged yet.
  bool command_line_load_pending = false;
  platform::Window* window = nullptr;  ///< set by Initialize, valid until Cleanup returns
  /// The script runtime and the console on it; both absent when the runtime failed to start.
  std::unique_ptr<scripting::Runtime> scripts;
  std::unique_ptr<ConsoleTranscript> console;
  /// The plugin host on the script runtime; absent without one. Destroyed before the runtime.
  std::unique_ptr<scripting::PluginHost> plugin_host;
  /// The folder of installed plugins: the data folder's "plugins"; empty without a data folder.
  std::filesystem::path plugins_folder;
  bool command_line_script_done = false;
  application::LastScriptRun last_script_run;
  /// A `run_script` request waiting for the frame's script step.
  struct PendingAgentScript {
    std::uint64_t id = 0;
    bool queued = false;
  };
  PendingAgentScript pending_agent_script;
  /// The agent protocol; absent without an agent.
  std::unique_ptr<AgentRuntime> agent;
  /// What an answered agent request reports after the next rendered frame.
  struct ShellInteraction {
    bool committed = false;  ///< the script changed the model that was open
  };
  std::optional<std::uint64_t> shell_request_id;
  ShellInteraction shell_interaction;
  std::string shell_request_text;
  /// The agent protocol's runtime behind `agent`; made at construction with "--mcp".
  std::unique_ptr<mcp::Runtime> mcp_runtime;
  /// The agent's canvas, interface and automation-panel choices, and its explainer recording.
  mcp::CaptureControl capture;
  /// The request the agent's synthetic input belongs to, and what that input did.
  std::optional<std::uint64_t> input_request_id;
  application::InputOutcome input_interaction;
  std::uint64_t input_request_messages = 0;  ///< the message serial when that request began
  std::string shell_request_saved_path;      ///< the path a save_model wrote
  /// The view took agent input after this frame's presentation was built.
  bool agent_input_after_presentation = false;
  /// The state in which the active agent request began, to tell what it changed.
  struct RequestStart {
    std::uint64_t request = 0;
    std::uint64_t model = 0;
    std::uint64_t revision = 0;
    std::uint32_t active_tool = 0;
    std::uint32_t current_tool = 0;
    std::uint64_t selection_hash = 0;
    std::vector<model::DrawingElement> selection;
    model::Camera camera;
    bool modified = false;
    bool modal = false;
  };
  std::optional<RequestStart> request_start_state;
  std::optional<std::uint64_t> last_agent_request;  ///< served once
  bool complete_agent_request = false;              ///< this frame answers the active request
  /// The plugin coordinator's per-frame work; absent until plugins exist. Declared after the
  /// host it drives, so that it goes first.
  struct PluginPump {
    virtual ~PluginPump() = default;
    virtual void AnimateCamera() = 0;
    virtual void Load() = 0;
    virtual void Update() = 0;
    /// A plugin file dialog ended (kind 0 open, 1 save, 2 import, 3 export, 4 install).
    virtual void CompleteInstallDialog(std::uint32_t /*kind*/, std::optional<std::filesystem::path> /*path*/) {}
    /// True when a plugin importer registered for the file's extension took it.
    virtual bool OpenWithFileFormat(const std::filesystem::path& /*path*/) { return false; }
    /// True when the request is the plugins' to serve; it is then served by them alone.
    virtual bool HandleCommand(const gui::AppRequest& /*request*/) { return false; }
    /// The plugins' members of the frame's presentation state.
    virtual void DescribeExtensions(application::PresentationState& /*state*/) {}
    /// How long an idle window may wait before the plugins need a frame; none: not at all.
    [[nodiscard]] virtual std::optional<double> IdleSeconds() const { return std::nullopt; }
  };
  std::unique_ptr<PluginPump> plugins;
  /// Replaces the window's title, clock and key state for script runs (tests).
  std::optional<ScriptRunTitle::Hooks> script_title_hooks;
  /// The usage statistics reporter; absent when none was made at start-up.
  std::unique_ptr<telemetry::UsageStatistics> usage_statistics;

  // AppStartup.cpp
  void Initialize(platform::Window& window);
  void SetupRecoveryStore();
  void Cleanup();
  /// Ends start-up or a command-line run: `message` on standard error and, unless it is the
  /// session's message (logged when shown), in the log; exit code 1; the window closes after
  /// this frame.
  void Fail(const std::string& message);

  // AppFrame.cpp
  void Frame();
  /// Begins the frame's pass into `window_target`, true; into the window itself when
  /// `offscreen` is false or the target cannot be made (or the window has no size), false.
  bool BeginWindowPass(int width, int height, bool offscreen);
  /// Whether this frame shows nothing of the view: the loading card's opaque backdrop covers
  /// the whole window and no capture is taken from it.
  [[nodiscard]] bool LoadingCardCoversWindow(const FramePlan& plan, int windowWidth, int windowHeight) const;
  void BuildUiFrame(FramePlan& plan, std::pair<std::int32_t, std::int32_t> canvasSize);
  /// A command-line model that failed to load ends a snapshot run without writing a file.
  void CheckCommandLineLoad();
  /// The window's title follows the presentation state's, set only when it changes.
  void UpdateWindowTitle(const application::PresentationState& presentation);

  // AppEvents.cpp
  void OnEvent(const platform::WindowEvent& event);
  /// One window event: the quit rule at once; anything else goes to the interface and waits in
  /// `pending_input` for the frame in which the interface handles it.
  void HandleEvent(const platform::WindowEvent& event, bool fromAgent);
  /// Hands the waiting events that the interface has handled to the drop rule and the
  /// viewport, in order, each with the interface's capture of its own frame; without an
  /// interface every event but a trailing move (which may still merge) goes at once.
  void DeliverHandledInput(bool keepTrailingMove);
  /// Events still wait for the interface or the viewport.
  [[nodiscard]] bool HasPendingInput() const;
  /// One dropped file opens as a model or imports; anything else is refused with a message.
  void HandleDrop(const platform::WindowEvent& event);
  /// A focus loss handed to the viewport, so that nothing stays held while a quit waits.
  void ReleaseInput();
  /// The session's record of what the agent's input did, into the request's note.
  void MergeSessionOutcome();
  /// Opens a model file; on success its folder becomes the dialog folder.
  [[nodiscard]] std::expected<void, document::DocumentError> OpenModel(const std::filesystem::path& path);

  // AppOutputs.cpp
  [[nodiscard]] CaptureResult PrepareSnapshots(const FramePlan& plan);
  void CompleteFrameOutputs(const FramePlan& plan, const CaptureResult& result);
  /// The queued image file the snapshot pass rendered, and the end of a command-line run.
  void WriteCaptureFile(const CaptureResult& result);

  // AppDispatch.cpp
  /// The frame's requests in queue order, each served to its end before the next.
  void DispatchRequests(std::vector<gui::AppRequest>& requests);
  /// Serves one request by its alternative; a request without a value is logged and dropped.
  void DispatchRequest(const gui::AppRequest& request);
  /// The session runs the request; its error goes to the message line.
  void ExecuteSessionCommand(const gui::AppRequest& request);
  void SetNewModelUnits(const application::SetNewModelUnitsAction& action);
  void QueueScriptFile(const std::filesystem::path& path);
  void SetRecoveryFilesEnabled(bool enabled);
  void SetTheme(std::uint8_t mode);
  void AnswerRecovery(const std::string& id, std::uint32_t action);
  void SetEnvironment(const drawing::Environment& environment);
  void SetFeedbackEmail(const std::string& email);
  void SetShortcuts(const std::map<std::string, std::string>& shortcuts);
  /// Asks the window to close as its close button does; the quit rule then applies.
  void RequestQuit();

  // AppSaving.cpp
  void SaveDocument(bool saveAs);
  void AnswerUnsavedChanges(std::uint32_t answer);
  void AnswerReplaceProject(bool replace);
  /// True when the document was saved to `path`; the error goes to the message line.
  bool SaveToPath(const std::filesystem::path& path);
  void ContinueAfterSave();
  void AbandonSaveContinuation();
  /// Opens the "Unsaved changes" question while a quit or a replacement waits for it and no
  /// save answering it is under way, and names the "Replace project?" destination.
  void PresentSaveQuestions(application::PresentationState& presentation) const;

  // AppFileDialogs.cpp
  void ShowOpenDialog();
  void ShowImportDialog();
  void ExportImage(const application::ImageExportOptions& options);
  void ExportGif(const application::AnimationExportOptions& options);
  void ExportGlb();
  void ShowRunScriptDialog();
  /// The document's file name with `extension`, "Untitled" for a document never saved.
  [[nodiscard]] std::filesystem::path SuggestedExportName(const char* extension) const;
  /// The answer of the file dialog that finished, if any: opens, saves, imports, exports,
  /// queues a script or hands it to the plugins.
  void HandleFileDialogResult();
  /// True when an importer took the file; false when nothing imports it.
  bool ImportFile(const std::filesystem::path& path);

  // AppAnimation.cpp
  /// Starts the export of the scenes' tour into `path`, replacing a running one; a refused
  /// start goes to the message line and changes nothing.
  void StartAnimation(const application::AnimationExportOptions& options, const std::filesystem::path& path);
  /// The frame's first look at a running export: another model ends it; once the first scene
  /// has been held for its pause, the scenes start playing.
  void CheckAnimationExport();
  /// Adds the frame's snapshot to the GIF, or writes the file once the tour is complete.
  void WriteAnimationFrame(const application::PresentationState& presentation);
  /// Ends a running export without writing its file, and stops the scenes.
  void EndAnimationExport();
  void StopAnimationExport(const std::string& message);

  // AppScripts.cpp
  /// Step 9 of the frame: plugin work, the command-line script, the agent's script, the queued
  /// script file and console input.
  void RunScripts();
  /// Creates the script runtime and the console; a failure goes to the message line.
  void StartScripting();
  void StopScripting();
  /// The console's text, revision and prompt, and the last script file run.
  void PresentScripts(application::PresentationState& presentation) const;
  void RunCommandLineScript();
  void RunAgentScript(std::uint64_t id);
  [[nodiscard]] std::expected<void, scripting::ScriptError> RunScriptFile(
      const std::filesystem::path& path, std::optional<std::chrono::milliseconds> limit);
  [[nodiscard]] ScriptRunTitle::Hooks ScriptTitleHooks();
  /// Runs `job` with a run's limits, its Esc check and the running-script title.
  template <typename Job>
  auto WithScriptOptions(std::optional<std::chrono::milliseconds> limit, Job&& job) {
    ScriptRunTitle title(window_title, ScriptTitleHooks());
    scripting::RunOptions runOptions;
    runOptions.timeLimit = limit;
    runOptions.memoryLimit = kScriptMemoryLimit;
    runOptions.cancel = [&title] { return title.Poll(); };
    return std::forward<Job>(job)(std::move(runOptions));
  }
  static constexpr std::uint64_t kScriptMemoryLimit = 1073741824;  ///< 1 GiB

  // AppAgent.cpp
  /// With "--mcp": the runtime on the standard streams, or the message and exit status 1.
  void StartAgent();
  /// Frame step 4: reads the agent's input, activates a request and serves it once.
  void ProcessAgentRequests();
  void RecordRequestStart(const mcp::Request* request);
  /// While the interface is built: whether the active request is answered after this frame.
  void DecideAgentCompletion(FramePlan& plan);
  /// The frame's last output: the interaction state and the answer of the active request,
  /// with the frame's PNG `image` when the request wants one.
  void CompleteAgentRequest(const FramePlan& plan, std::vector<std::uint8_t> image);
  /// With an agent, the frame's end waits until 16.667 ms after its start unless a request is due.
  void PaceFrame(std::int64_t frameStartNs);
  /// Cleanup: a running recording finished, every open request answered, the protocol
  /// stream closed.
  void ShutDownAgent();
  /// Logs one injected event in the explainer recording, before the event is handled.
  void LogAgentInput(const mcp::InputEvent& event);
  /// Ends the explainer recording after one of its steps failed and shows why.
  void FailRecording(std::string message);
  /// Reads the snapshot back for the agent's image (encoded into `image`) and the explainer
  /// recording's frame; a failure stops the recording, answers the request and returns false,
  /// which ends the frame's outputs.
  bool CaptureAgentPixels(const FramePlan& plan, const CaptureResult& result, std::vector<std::uint8_t>& image);
  /// While the frame is planned: an explainer recording frame is due, or the stop's last one.
  [[nodiscard]] bool RecordingFrameDue() const;
  // AppAgentRequests.cpp
  /// The canvas of a frame: the agent's fixed canvas, else the window's framebuffer.
  [[nodiscard]] std::pair<std::int32_t, std::int32_t> CanvasSize() const;
  /// The interface scale: 1.0 with a fixed canvas, else the window's.
  [[nodiscard]] float UiScale() const;
  /// The released agent events, each through the event path as the agent's.
  void DeliverAgentInput(const std::vector<mcp::InputEvent>& events);
  /// Serves a ready request once; a failure answers it at once.
  void ServeAgentRequest(const mcp::Request& request);
  [[nodiscard]] std::expected<void, std::string> FitCameraForAgent(const mcp::Request& request);
  [[nodiscard]] std::expected<void, std::string> OpenModelForAgent(const mcp::Request& request);
  [[nodiscard]] std::expected<void, std::string> SaveModelForAgent(const mcp::Request& request);
  [[nodiscard]] std::expected<void, std::string> ShowSceneForAgent(const mcp::Request& request);
  /// What the request's synthetic input did, into its result.
  void MergeAgentInputNote(const mcp::Request& request, const FramePlan& plan, mcp::InteractionResult& result) const;
  static constexpr std::int64_t kAgentFrameNs = 16667000;
  // AppOnline.cpp
  /// Start-up steps 7 to 9: the feedback client, the usage statistics reporter and the update
  /// checker, each handed to the interface.
  void StartOnlineServices(const std::optional<std::filesystem::path>& dataFolder);
  /// The frame's usage milestones, then the reporter's heartbeat and one message.
  void ReportMilestones();
  /// The window's picture from the snapshot pass, interface included.
  [[nodiscard]] std::expected<drawing::ImageBitmap, std::string> CaptureWorkspace(const CaptureResult& result);
  /// The queued stop message at exit, waited for at most 3 s.
  void StopUsageStatistics();

  // AppPacing.cpp
  [[nodiscard]] FrameMarks CurrentMarks();
  /// How long the next frame may wait for an event: none while something changes without
  /// input (waiting input, loads, tasks, camera motion, scripts, captures, a change made after
  /// the frame was drawn), else the time until the interface's next timer or the next
  /// recovery copy, infinity without any; counted from the frame's start, `frameStartNs`, as
  /// the window counts its wait.
  [[nodiscard]] std::optional<double> IdleWaitSeconds(const FrameMarks& drawn, bool requested,
                                                      std::int64_t frameStartNs);
  /// The frame's last step: lets the window wait for an event while nothing changes.
  void ScheduleNextFrame(const FrameMarks& drawn, bool requested, std::int64_t frameStartNs);

  // AppPlugins.cpp
  /// A run scope for one piece of plugin work under the current window title; `limit` empty:
  /// no time limit.
  [[nodiscard]] std::unique_ptr<extensions::RunScope> MakeRunScope(std::optional<std::chrono::milliseconds> limit);
  /// Opens the file browser for a plugin's dialog in `dialog_folder`; false, queuing nothing,
  /// while another dialog is open or without an interface.
  [[nodiscard]] bool OpenPluginDialog(extensions::PluginDialogRequest request);
  /// The run-scope factory, the plugin dialog opener and the steady clock, the first two bound
  /// to this application.
  [[nodiscard]] extensions::CoordinatorServices PluginServices();
  /// Start-up step 17: the plugin coordinator on the plugin host, as `plugins`; none without a
  /// host.
  void MakePluginCoordinator();

  // AppRecovery.cpp
  /// The open document as the recovery autosave judges it.
  [[nodiscard]] AutosaveDocument CurrentAutosaveDocument();
  void AutosaveRecovery();
  void OfferRecoveryFiles();
  /// Once a restored document has loaded, its copy becomes this session's recovery file and
  /// the claimed files are deleted; a restore that replaced nothing releases its claim.
  void CheckRestoredRecovery();
  [[nodiscard]] recovery::RecoveryInfo MakeRecoveryInfo() const;
};

/// The code an agent's script runs as: the source in a block, strict when it opens with the
/// directive.
[[nodiscard]] std::string AgentScriptCode(std::string_view source);

/// The GUI's cursor request for the cursor the viewport asks for.
[[nodiscard]] gui::CursorRequest CursorRequestFor(const application::ViewportCursor& cursor);

/// Steady-clock nanoseconds.
[[nodiscard]] std::int64_t SteadyNowNs();
