// PluginCoordinator: connects the plugin host to the running application. It loads the plugins
// once the first model has settled, pumps the host every frame in a fixed order of steps (each
// host call under a run scope of its own), keeps the queues the window fills between frames,
// and keeps the picture of the plugins and their surfaces the window draws from.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"
#include "extensions/CoordinatorLinks.h"
#include "extensions/CoordinatorServices.h"
#include "extensions/PluginCameraMove.h"
#include "extensions/PluginFileWork.h"
#include "extensions/PluginInstallPreparation.h"
#include "extensions/PluginTools.h"
#include "plugincontract/PluginEntry.h"
#include "scripting/PluginPackage.h"
#include "scripting/PluginRecord.h"

namespace extensions {

/// @name Work the window asks of the plugins, carried out by the next Update
/// @{
namespace ui_request {
struct RunCommand {
  std::string pluginId;
  std::string commandId;
};
struct SetEnabled {
  std::string pluginId;
  bool enabled = false;
};
struct SetPermissionsGranted {
  std::string pluginId;
  bool granted = false;
};
struct SetSurfaceOpen {
  std::string pluginId;
  std::string surfaceId;
  bool open = false;
};
struct AnswerInstall {
  bool install = false;
};
}  // namespace ui_request

using PluginUiRequest = std::variant<ui_request::RunCommand, ui_request::SetEnabled, ui_request::SetPermissionsGranted,
                                     ui_request::SetSurfaceOpen, ui_request::AnswerInstall>;
/// @}

/// A widget list as the window draws it: the host's list with its images resolved.
struct CachedSurfaceWidgets {
  std::shared_ptr<const std::vector<plugincontract::PluginWidget>> source;  ///< the host's list
  std::uint64_t plugin = 0;  ///< the plugin's start generation when it was made
  std::shared_ptr<const std::vector<plugincontract::PluginWidget>> resolved;
};

/// @name Time limits of the coordinator's runs
/// @{
inline constexpr std::chrono::milliseconds kShortRunLimit{5000};
inline constexpr std::chrono::milliseconds kLongRunLimit{60000};
/// @}

/// Settles the plugins' shortcuts: reserved ones and ones an earlier command holds are cleared
/// in their entry; one message per refused shortcut, in order.
[[nodiscard]] std::vector<std::string> ResolveShortcutConflicts(std::vector<PluginEntry>& entries);

/// The shortcuts no plugin may take.
[[nodiscard]] const std::vector<std::string>& ReservedShortcuts();

class PluginCoordinator {
 public:
  /// Stores its arguments; calls neither the host nor the session. Both must outlive it.
  PluginCoordinator(CoordinatorHost& host, CoordinatorSession& session, std::filesystem::path pluginsFolder,
                    CoordinatorServices services);
  PluginCoordinator(const PluginCoordinator&) = delete;
  PluginCoordinator& operator=(const PluginCoordinator&) = delete;
  ~PluginCoordinator();

  /// The first call loads the plugins: installs a crash cut off are finished or rolled back,
  /// then the built-in plugins and those of the plugins folder start. Later calls do nothing.
  void Load();
  /// Every frame, before Load: the host's frame start and the view the plugins read.
  void AnimateCamera();
  /// Every frame, after the frame's scripts: the coordinator's steps, always all, in order.
  void Update();
  /// Takes the plugin requests of the window (true), queuing what runs plugin code for the next
  /// Update; false for any other request.
  bool HandleCommand(const gui::AppRequest& request);
  /// Fills the plugin members of the frame's presentation state.
  void DescribeExtensions(application::PresentationState& state);
  /// One of the coordinator's file dialogs ended (kind 0 open, 1 save, 2 import, 3 export,
  /// 4 install); no path when it was cancelled.
  void CompleteDialog(std::uint32_t kind, std::optional<std::filesystem::path> path);
  /// True when a plugin importer took the dropped file.
  bool OpenWithFileFormat(const std::filesystem::path& path);

 private:
  friend struct PluginCoordinatorTesting;

  /// One run scope of `limit` for `job`, destroyed as soon as the job returns.
  template <typename Job>
  auto WithScope(std::chrono::milliseconds limit, Job&& job) {
    const std::unique_ptr<RunScope> scope = services_.makeRunScope(limit);
    return std::forward<Job>(job)(scope->Options());
  }
  [[nodiscard]] bool Pumping() const { return loaded_ && !session_.IsLoading(); }
  void PublishViewportState();

  /// @name The steps of Update, in order
  /// @{
  void RunTimers();
  void PollRequests();
  void RunTools();
  void HandleUiRequests();
  void RunFileFormats();
  void DeleteItems();
  void ReloadChangedPlugins();
  void CompleteFileDialogs();
  void NotifyChanges();
  void DrawSurfaces();
  void MoveCameras();
  void DrawViewport();
  void ShowFileDialogs();
  void SyncPluginUi();
  void SelectRequestedTool();
  /// @}
  /// The application's plugin tools brought in line with the plugins' (SyncPluginUi).
  void RestartPluginTools(const std::vector<scripting::PluginStatus>& statuses);
  /// The camera move in progress, one step (AnimateCamera).
  void ApplyCameraStep();
  /// The file dialog of a plugin importer or exporter (HandleCommand).
  void RequestFileFormat(const application::RequestPluginFormatAction& action);
  /// The "Install plugin" file dialog (HandleCommand).
  void RequestInstallDialog();
  /// The package the user chose becomes the pending install, or the message line says why not.
  void PrepareInstall(const std::filesystem::path& chosen);
  /// The file formats and install facts of the entries.
  [[nodiscard]] std::vector<PluginFormatOwner> FormatOwners() const;
  [[nodiscard]] std::vector<InstalledPluginFacts> InstalledFacts() const;
  /// The preview of the pending install, if any.
  [[nodiscard]] std::optional<PluginInstallPreview> DescribePlugin() const;
  /// Fills a widget tree's images from the host.
  void ResolveWidgetImages(const std::string& pluginId, std::vector<plugincontract::PluginWidget>& widgets) const;

  CoordinatorHost& host_;
  CoordinatorSession& session_;
  std::filesystem::path pluginsFolder_;
  CoordinatorServices services_;
  bool loaded_ = false;
  bool uiDirty_ = false;
  std::deque<PluginUiRequest> uiRequests_;
  std::vector<application::PluginUiInputAction> widgetEvents_;
  std::vector<PluginEntry> entries_;
  std::vector<PluginSurfaceView> surfaceViews_;
  std::map<std::string, CachedSurfaceWidgets> widgetCache_;
  std::map<std::string, std::string> drawErrors_;
  /// The application tool of every registered plugin tool.
  PluginTools pluginTools_;
  bool refreshTools_ = false;
  PluginCameraMover cameraMover_;

  /// The file work's view of the host, the session and the entries' names.
  class FileHost final : public PluginFileHost {
   public:
    explicit FileHost(PluginCoordinator& coordinator) : coordinator_(coordinator) {}
    std::expected<void, scripting::ScriptError> RunFileFormat(const PluginFileRequest& request,
                                                              const scripting::RunOptions& options) override;
    std::expected<void, scripting::ScriptError> CompleteFileDialog(const scripting::PluginFileDialog& dialog,
                                                                   std::optional<std::filesystem::path> chosen,
                                                                   const scripting::RunOptions& options) override;
    std::optional<scripting::PluginFileDialog> TakeFileDialogRequest() override;
    bool CanShowFileDialog(const scripting::PluginFileDialog& dialog) const override;
    scripting::PluginOrigin OriginOf(std::string_view pluginId) const override;
    std::filesystem::path DocumentPath() const override;
    bool IsLoading() const override;
    std::string PluginName(std::string_view pluginId) const override;
    void ShowMessage(std::string text) override;

   private:
    PluginCoordinator& coordinator_;
  };
  FileHost fileHost_{*this};
  /// Imports, exports, plugin file dialogs and the answers of the coordinator's dialogs.
  PluginFileWork fileWork_;
  PendingInstall pendingInstall_;
  std::set<std::string> loggedConflicts_;
  /// The change-listener failures logged and not yet outgrown.
  std::set<std::string> loggedListenerFailures_;
  std::string latestNotice_;
  std::uint64_t noticeCount_ = 0;
};

}  // namespace extensions
