// The application object: construction, start-up and shutdown in order, the scene presenter.
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "app/AppImpl.h"
#include "app/DataFolder.h"
#include "app/GuiShell.h"
#include "app/Logging.h"
#include "app/NumberFormat.h"
#include "app/Preferences.h"
#include "app/SystemTheme.h"
#include "app/UiLanguage.h"
#include "app/WindowIcon.h"
#include "http/NetworkFetch.h"
#include "model/CommitValidation.h"
#include "platform/Environment.h"

namespace {

/// The one App; destroyed after the window has closed.
std::unique_ptr<App> g_app;

/// The plugin time each frame allows for work nobody asked for.
constexpr std::chrono::milliseconds kPluginFrameBudget{40};

#ifndef NDEBUG
/// A commit left a model the validator refuses: said on standard error and in the log, then
/// the process ends, so that the test driving it fails.
[[noreturn]] void EndOnInvalidCommit(std::string_view operation, const model::ModelError& problem) {
  std::fprintf(stderr, "plenora: invalid model after \"%.*s\": %s\n", static_cast<int>(operation.size()),
               operation.data(), problem.message.c_str());
  spdlog::critical("Invalid model after \"{}\": {}", operation, problem.message);
  spdlog::shutdown();
  std::abort();
}
#endif

void SetWindowIcon(platform::Window& window) {
  std::vector<platform::IconImage> images;
  for (const WindowIconImage& image : WindowIconImages()) images.push_back({image.width, image.height, image.pixels});
  window.SetIcon(images);
}

/// Step 5: "plenora_gui.ini" in the log folder; an "imgui.ini" there is copied to it once, and
/// used itself when it cannot be copied and no "plenora_gui.ini" exists.
std::filesystem::path ChooseLayoutFile(const std::filesystem::path& logFolder) {
  const std::filesystem::path layout = logFolder / "plenora_gui.ini";
  const std::filesystem::path older = logFolder / "imgui.ini";
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(older, error))) return layout;
  if (std::filesystem::exists(layout, error)) return layout;
  if (std::filesystem::copy_file(older, layout, std::filesystem::copy_options::skip_existing, error)) return layout;
  spdlog::warn("Reading the GUI state from imgui.ini: could not copy it: {}", error.message());
  return older;
}

/// Step 12.3: the interval from the environment, or none with the warning.
std::optional<std::int64_t> RecoverySecondsFromEnvironment() {
  const std::optional<std::string> value = platform::GetEnvironmentVariable("PLENORA_RECOVERY_SECONDS");
  if (!value) return std::nullopt;
  const std::optional<std::int64_t> seconds = ParseRecoverySeconds(*value);
  if (!seconds) spdlog::warn("Ignoring PLENORA_RECOVERY_SECONDS={}: not a whole number of seconds", *value);
  return seconds;
}

}  // namespace

std::expected<void, std::string> ScenePresenter::PresentScene(drawing::RenderScene scene) {
  drawing::RenderScene local = std::move(scene);
  // A renderer that could not start has nothing to draw into; the session keeps its scene.
  if (!renderer_->IsInitialized()) return {};
  auto uploaded = renderer_->UploadScene(std::move(local));
  if (!uploaded) return std::unexpected(uploaded.error().message);
  return {};
}

std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

App::Impl::Impl(AppOptions appOptions) : options(std::move(appOptions)) {
  for (const SnapshotRequest& snapshot : options.snapshots) {
    capture_queue.push_back({snapshot.path, snapshot.kind, snapshot.exit_when_done, std::nullopt});
  }
}

App::App(AppOptions options) : impl_(std::make_unique<Impl>(std::move(options))) { impl_->StartAgent(); }
App::~App() = default;
void App::Initialize(platform::Window& window) { impl_->Initialize(window); }
int App::ExitCode() const { return impl_->exit_failure ? 1 : 0; }
application::DocumentSession& App::Session() { return impl_->session; }

void App::Impl::Fail(const std::string& message) {
  // The session logged the message it shows; a failure that repeats it is not logged again.
  if (message != session.Message()) spdlog::error("{}", message);
  std::fprintf(stderr, "plenora: %s\n", message.c_str());
  exit_failure = true;
  if (window != nullptr) window->Quit();
}

void App::Impl::Initialize(platform::Window& appWindow) {
  window = &appWindow;
  // 1. Icon.
  SetWindowIcon(appWindow);
  // 2-3. Data folder and logger.
  const auto dataFolder = ResolveDataFolder(options.app_data_dir);
  const std::filesystem::path logFolder = dataFolder ? *dataFolder : std::filesystem::path();
  SetUpLogging(logFolder / "plenora.log", false,
               mcp_runtime ? LogConsole::StandardError : LogConsole::StandardOutput);
  spdlog::info("Application logger initialized.");
  if (!dataFolder) spdlog::warn("Writing logs and layout to the working directory: {}", dataFolder.error());
  // 4. GPU layer: the sky covers every pixel, so colour is not cleared.
  const auto gpu = render::gpu::Setup({.colorFormat = render::gpu::PixelFormat::Rgba8,
                                       .depthFormat = render::gpu::PixelFormat::DepthStencil,
                                       .sampleCount = kFrameSampleCount});
  gpu_valid = gpu.has_value() && render::gpu::IsValid();
  pass_action.colors[0].load = render::gpu::LoadAction::DontCare;
  pass_action.depth.load = render::gpu::LoadAction::Clear;
  pass_action.depth.clear = 1.0f;
  if (!gpu_valid) {
    Fail("Could not set up the graphics layer: " + (gpu ? std::string("unknown failure") : gpu.error()));
    return;
  }
  // 5-6. The interface, with its layout file; an agent's runs never write the layout.
  gui_host = gui::MakeWindowHost(appWindow);
  gui.Initialize(kFrameSampleCount, gui::GuiOptions{}, ChooseLayoutFile(logFolder),
                 options.mcp_mode == McpMode::Off, gui_host.get());
  gui.SetEnvironment(environment);
  shell_gui = MakeGuiShell(gui);
  // 7-9. Feedback, usage statistics and updates, each only with its service's address.
  StartOnlineServices(dataFolder ? std::optional<std::filesystem::path>(*dataFolder) : std::nullopt);
  // 11. Renderer. Without one the menus, panels and files still work and the view says why;
  //     an image asked for on the command line would come out without its model, so that
  //     run ends.
  if (auto ready = renderer.Initialize(kFrameSampleCount); !ready) {
    if (!capture_queue.empty()) {
      Fail(ready.error().message);
      return;
    }
    session.ShowMessage(ready.error().message);
    gui.ShowViewUnavailable(ready.error().message);
  }
  // 12. Preferences and recovery, with a data folder.
  if (dataFolder) {
    preferences_path = *dataFolder / "preferences.json";
    MoveDamagedPreferencesAside(preferences_path);
    const Preferences preferences = LoadPreferences(preferences_path);
    if (preferences.new_model_units) session.SetNewModelUnits(*preferences.new_model_units);
    if (preferences.environment) environment = *preferences.environment;
    gui.SetEnvironment(environment);
    if (preferences.feedback_email) gui.SetFeedbackEmail(*preferences.feedback_email);
    gui.SetShortcuts(preferences.shortcuts);
    if (preferences.theme) {
      const bool system = *preferences.theme == InterfaceTheme::System;
      const std::optional<bool> dark = system ? SystemUsesDarkTheme() : std::nullopt;
      gui.SetTheme(static_cast<std::uint32_t>(*preferences.theme), dark.has_value() && !*dark);
    }
    std::optional<std::int64_t> seconds = RecoverySecondsFromEnvironment();
    const bool interactive = options.mcp_mode == McpMode::Off && options.snapshots.empty();
    if (seconds || interactive) {
      autosave.seconds = seconds.value_or(120);
      recovery_folder = *dataFolder / "recovery";
      if (preferences.recovery_files.value_or(true)) SetupRecoveryStore();
    }
  }
  // 13. The document session.
  if (auto started = session.Initialize(); !started) {
    spdlog::error("Could not initialize document session: {}", started.error().message);
    exit_failure = true;
    appWindow.Quit();
    return;
  }
  session_initialized = true;
  // 14-15. The script runtime and its console.
  StartScripting();
  // 16. The plugin host on that runtime, with its files in the data folder, its fetcher, the
  //     frame budget and the user's language and number format; the plugins are loaded later,
  //     once the first model has settled.
  if (scripts) {
    const auto inData = [&dataFolder](const char* name) {
      return dataFolder ? *dataFolder / name : std::filesystem::path();
    };
    plugin_host = std::make_unique<scripting::PluginHost>(scripts.get(), inData("plugin-settings"),
                                                          inData("extensions.json"), inData("plugin-data"));
    plugin_host->SetFetcher(http::MakeWorkerFetcher());
    plugin_host->SetFrameBudget(kPluginFrameBudget);
    plugin_host->SetUiLanguage(ResolveUiLanguage());
    plugin_host->SetNumberFormat(PluginNumberFormat(ReadNumberFormat()));
    plugins_folder = inData("plugins");
  }
  // 17. The plugin coordinator on that host.
  MakePluginCoordinator();
  // 18. The command-line model opens in the first idle frame.
  if (!options.model_path.empty()) pending_open = options.model_path;
}

void App::Impl::SetupRecoveryStore() {
  if (recovery_folder.empty() || recovery) return;
  auto store = recovery::RecoveryStore::Create(recovery_folder);
  if (!store) {
    spdlog::warn("Not keeping recovery files: {}", store.error());
    return;
  }
  recovery.emplace(std::move(*store));
  ResetRecoveryAutosave(autosave);
}

void App::Impl::Cleanup() {
  // 1-2. A running recording is finished, then the agent's open requests are answered, before
  //      anything they could reach goes.
  ShutDownAgent();
  // 3. The plugins, which run on the script runtime, then the console and the runtime.
  plugins.reset();
  plugin_host.reset();
  StopScripting();
  // 4-5. Recovery: a claimed file is released first; the own copy goes when nothing is
  //      unsaved, and stays for the next start otherwise.
  restored_recovery.reset();
  if (recovery) {
    if (!session.IsModified()) recovery->Discard();
    recovery.reset();
  }
  // 6. The session.
  session.Shutdown();
  // 7. The usage statistics' stop message, waited for at most 3 s.
  StopUsageStatistics();
  // 8-9. GPU objects, the interface, then the GPU layer.
  renderer.ReleaseResources();
  shell_gui.reset();
  gui.Shutdown();
  snapshot_target.Release();
  window_target.Release();
  if (gpu_valid) render::gpu::Shutdown();
  gpu_valid = false;
  // 10. The logger.
  ShutDownLogging();
  window = nullptr;
}

platform::WindowDesc MakeAppDesc(AppOptions options) {
#ifndef NDEBUG
  // Debug and test builds: PLENORA_VALIDATE_COMMITS=1 runs the full validator after every
  // commit (the window tests set it).
  if (platform::GetEnvironmentVariable("PLENORA_VALIDATE_COMMITS") == "1")
    model::ValidateEveryCommit(&EndOnInvalidCommit);
#endif
  const bool agent = options.mcp_mode != McpMode::Off;
  auto made = std::make_unique<App>(std::move(options));
  std::swap(g_app, made);  // an App held before goes after the replacement exists
  made.reset();
  platform::WindowDesc desc;
  desc.init = OnWindowInit;
  desc.frame = OnWindowFrame;
  desc.cleanup = OnWindowCleanup;
  desc.event = OnWindowEvent;
  desc.width = 960;
  desc.height = 640;
  // The smallest window whose menu row, tool strip and status strip stay readable.
  desc.min_width = 480;
  desc.min_height = 320;
  // Frames are multisampled offscreen (App::Impl::kFrameSampleCount) and copied to the window.
  desc.sample_count = 1;
  desc.title = "Plenora";
  desc.max_dropped_files = 2;
  desc.max_dropped_file_path_length = 8192;
  desc.swap_interval = agent ? 0 : 1;
  return desc;
}

App* TheApp() { return g_app.get(); }
void DestroyApp() { g_app.reset(); }

void OnWindowInit(platform::Window& window) { g_app->Initialize(window); }
void OnWindowFrame(platform::Window&) { g_app->GetImpl().Frame(); }
void OnWindowCleanup(platform::Window&) { g_app->GetImpl().Cleanup(); }
void OnWindowEvent(platform::Window&, const platform::WindowEvent& event) { g_app->GetImpl().OnEvent(event); }

const char* NoDisplaySentence() {
  return "plenora: no display is available to open the window; to render a model without one, run "
         "scripts/with-display plenora --snapshot-viewport out.png MODEL.\n";
}
