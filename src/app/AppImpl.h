// App::Impl: the application's state and the shell's steps. Which file holds which group:
//   AppStartup.cpp  construction, start-up, recovery store set-up, shutdown, scene presenter
//   AppFrame.cpp    the frame step and the UI frame plan
//   AppEvents.cpp   window events, the quit rule, drops
//   AppOutputs.cpp  the snapshot pass and the frame's outputs
//   AppRecovery.cpp recovery autosave and the listing of earlier sessions' files
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/App.h"
#include "app/AppOptions.h"
#include "app/ImageOutput.h"
#include "app/RecoveryAutosave.h"
#include "application/DocumentSession.h"
#include "application/ScenePresenter.h"
#include "document/DocumentError.h"
#include "gui/Gui.h"
#include "platform/Window.h"
#include "recovery/RecoveryStore.h"
#include "render/Environment.h"
#include "render/FrameSnapshot.h"
#include "render/Renderer.h"
#include "render/SnapshotTarget.h"
#include "render/gpu/Gpu.h"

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
    drawing::FrameSnapshot frame;
    std::optional<CaptureRequest> capture_request;
    std::vector<gui::AppRequest> requests;  ///< queued during the frame, in queue order
    bool capture_needed = false;
    bool include_interface = false;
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
  std::deque<CaptureRequest> capture_queue;
  std::optional<platform::WindowEvent> held_mouse_move;
  render::gpu::PassAction pass_action{};
  std::filesystem::path dialog_folder;
  std::optional<std::filesystem::path> pending_open;
  bool quit_requested = false;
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
  drawing::Environment environment;  ///< the backdrop the frames draw (from the preferences)
  bool exit_failure = false;
  bool gpu_valid = false;
  bool session_initialized = false;
  /// The command-line model was handed to the session and its load has not been judged yet.
  bool command_line_load_pending = false;
  platform::Window* window = nullptr;  ///< set by Initialize, valid until Cleanup returns

  // AppStartup.cpp
  void Initialize(platform::Window& window);
  void SetupRecoveryStore();
  void Cleanup();
  /// Ends start-up or a command-line run: `message` on standard error, exit code 1, the
  /// window closes after this frame.
  void Fail(const std::string& message);

  // AppFrame.cpp
  void Frame();
  void BuildUiFrame(FramePlan& plan, std::pair<std::int32_t, std::int32_t> canvasSize);
  /// A command-line model that failed to load ends a snapshot run without writing a file.
  void CheckCommandLineLoad();

  // AppEvents.cpp
  void OnEvent(const platform::WindowEvent& event);
  void HandleEvent(const platform::WindowEvent& event, bool fromAgent);
  /// A focus loss handed to the viewport, so that nothing stays held while a quit waits.
  void ReleaseInput();
  /// Opens a model file; on success its folder becomes the dialog folder.
  [[nodiscard]] std::expected<void, document::DocumentError> OpenModel(const std::filesystem::path& path);

  // AppOutputs.cpp
  [[nodiscard]] CaptureResult PrepareSnapshots(const FramePlan& plan);
  void CompleteFrameOutputs(const FramePlan& plan, const CaptureResult& result);

  // AppRecovery.cpp
  void AutosaveRecovery();
  void OfferRecoveryFiles();
  [[nodiscard]] recovery::RecoveryInfo MakeRecoveryInfo() const;
};

/// The GUI's cursor request for the cursor the viewport asks for.
[[nodiscard]] gui::CursorRequest CursorRequestFor(const application::ViewportCursor& cursor);

/// Steady-clock nanoseconds.
[[nodiscard]] std::int64_t SteadyNowNs();
