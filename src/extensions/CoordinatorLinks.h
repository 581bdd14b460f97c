// CoordinatorLinks: what the plugin coordinator asks of the plugin host and of the document
// session, as two small interfaces, and the links that forward them to the real ones. Every
// host call that runs plugin code takes the options of one run scope.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/AppRequest.h"
#include "application/DocumentSession.h"
#include "application/PluginServices.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "extensions/PluginCameraMove.h"
#include "extensions/PluginFileRequest.h"
#include "extensions/PluginTools.h"
#include "model/Camera.h"
#include "plugincontract/PluginToolEvents.h"
#include "scripting/ChangeEvents.h"
#include "scripting/HostRequests.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginPackage.h"
#include "scripting/PluginRecord.h"
#include "scripting/PluginSurface.h"
#include "scripting/PluginTools.h"
#include "scripting/ScriptError.h"
#include "tools/ToolId.h"

namespace extensions {

/// The plugin host as the coordinator uses it.
class CoordinatorHost {
 public:
  virtual ~CoordinatorHost() = default;

  /// @name Calls that run plugin code
  /// @{
  virtual void Load(std::span<const scripting::PluginFolder> folders, const scripting::RunOptions& options) = 0;
  virtual bool RunTimers(const scripting::RunOptions& options) = 0;
  virtual bool PollRequests(const scripting::RunOptions& options) = 0;
  virtual std::expected<void, scripting::ScriptError> RunCommand(std::string_view pluginId, std::string_view commandId,
                                                                 scripting::RunOptions options) = 0;
  virtual std::expected<void, scripting::ScriptError> SetEnabled(std::string_view pluginId, bool enabled,
                                                                 const scripting::RunOptions& options) = 0;
  virtual std::expected<void, scripting::ScriptError> SetPermissionsGranted(std::string_view pluginId, bool granted,
                                                                            const scripting::RunOptions& options) = 0;
  virtual std::expected<void, scripting::ScriptError> SetSurfaceOpen(std::string_view pluginId,
                                                                     std::string_view surfaceId, bool open,
                                                                     const scripting::RunOptions& options) = 0;
  virtual std::expected<void, scripting::ScriptError> Install(const scripting::PluginPackage& package,
                                                              const std::filesystem::path& pluginsFolder,
                                                              const scripting::RunOptions& options) = 0;
  virtual std::expected<void, scripting::ScriptError> DeleteItems(std::string_view pluginId, std::uint64_t generation,
                                                                  std::span<const std::string> itemIds,
                                                                  const scripting::RunOptions& options) = 0;
  virtual bool ReloadChangedPlugins(const scripting::RunOptions& options) = 0;
  virtual scripting::ChangeNotification NotifyChanges(const scripting::RunOptions& options) = 0;
  virtual bool DrawSurfaces(std::span<const scripting::SurfaceInput> inputs, const scripting::RunOptions& options) = 0;
  virtual std::vector<scripting::ViewportOutput> DrawViewport(const scripting::RunOptions& options) = 0;
  virtual std::vector<scripting::ToolOutput> RunTools(std::span<const scripting::ToolInput> inputs,
                                                      const scripting::RunOptions& options) = 0;
  virtual std::expected<void, scripting::ScriptError> RunFileFormat(const PluginFileRequest& request,
                                                                    const scripting::RunOptions& options) = 0;
  virtual std::expected<void, scripting::ScriptError> CompleteFileDialog(
      const scripting::PluginFileDialog& dialog, std::optional<std::filesystem::path> chosen,
      const scripting::RunOptions& options) = 0;
  /// @}

  /// @name Calls that run none
  /// @{
  virtual void BeginFrame() = 0;
  virtual void FetchCatalog() = 0;
  [[nodiscard]] virtual std::vector<scripting::PluginStatus> Statuses() const = 0;
  virtual void ForEachPlugin(const std::function<void(const scripting::PluginStatus&)>& visitor) const = 0;
  [[nodiscard]] virtual std::shared_ptr<const drawing::ImageBitmap> FindImage(std::string_view pluginId,
                                                                              std::string_view imageId) const = 0;
  [[nodiscard]] virtual bool HasNotices() const = 0;
  [[nodiscard]] virtual std::vector<std::string> TakeNotices() = 0;
  virtual void SetViewportState(const scripting::ViewportState& state) = 0;
  virtual void SetPickedItems(std::vector<scripting::PickedItem> items) = 0;
  [[nodiscard]] virtual bool ReloadOnChange() const = 0;
  virtual void SetReloadOnChange(bool reload) = 0;
  virtual void SetCatalogUrl(std::string url) = 0;
  [[nodiscard]] virtual std::string CatalogUrl() const = 0;
  [[nodiscard]] virtual std::optional<std::string> CatalogError() const = 0;
  [[nodiscard]] virtual std::string CatalogSource() const = 0;
  /// The catalog's standing of exactly these files: 0 not listed, 1 reviewed, 2 community,
  /// 3 listed with other files.
  [[nodiscard]] virtual std::uint32_t CatalogStanding(std::string_view id, std::string_view version,
                                                      std::string_view digest) const = 0;
  /// The digest recorded when that version was installed before.
  [[nodiscard]] virtual std::optional<std::string> PinnedDigest(std::string_view id,
                                                                std::string_view version) const = 0;
  /// The tool and the camera move a plugin asked for, once each.
  [[nodiscard]] virtual std::optional<scripting::PluginToolRequest> TakeToolRequest() = 0;
  [[nodiscard]] virtual std::optional<scripting::PluginCameraRequest> TakeCameraRequest() = 0;
  [[nodiscard]] virtual scripting::PluginOrigin OriginOf(std::string_view pluginId, std::uint64_t modelId) const = 0;
  [[nodiscard]] virtual bool IsCurrent(const scripting::PluginOrigin& origin, std::uint64_t modelId) const = 0;
  /// The oldest plugin file dialog still waiting, moved out.
  [[nodiscard]] virtual std::optional<scripting::PluginFileDialog> TakeFileDialogRequest() = 0;
  /// The plugin that asked may still have its dialog.
  [[nodiscard]] virtual bool CanShowFileDialog(const scripting::PluginFileDialog& dialog) const = 0;
  /// @}
};

/// The document session as the coordinator uses it: also the session of the plugin tools'
/// registration and of plugin camera moves.
class CoordinatorSession : public PluginToolSession, public PluginCameraSession {
 public:
  /// A model load or a document replacement is outstanding.
  [[nodiscard]] virtual bool IsLoading() const = 0;
  virtual void SetPluginCallback(application::PluginImageResolver resolver) = 0;
  [[nodiscard]] virtual application::ViewportSize GetViewportSize() const = 0;
  [[nodiscard]] virtual std::vector<application::PluginItemRef> SelectedPluginItems() const = 0;
  [[nodiscard]] virtual std::vector<application::PluginItemDeletion> TakeQueuedDeletions() = 0;
  virtual void SetPluginViewports(std::span<const application::PluginViewportOutput> outputs) = 0;
  [[nodiscard]] virtual std::vector<application::PluginToolInput> TakePluginToolInputs() = 0;
  virtual void ApplyPluginToolState(std::string_view pluginId, std::string_view toolId,
                                    plugincontract::PluginToolState state) = 0;
  virtual void ShowMessage(std::string text) = 0;
  /// The open document's file; empty before its first save.
  [[nodiscard]] virtual std::filesystem::path DocumentPath() const = 0;
};

/// The host, with `tasks` (the document session) handed to every call that runs plugin code.
[[nodiscard]] std::unique_ptr<CoordinatorHost> LinkPluginHost(scripting::PluginHost& host, document::TaskHost& tasks);

[[nodiscard]] std::unique_ptr<CoordinatorSession> LinkDocumentSession(application::DocumentSession& session);

}  // namespace extensions
