// PluginFileWork: the plugin imports, exports and file dialogs the coordinator runs for the
// application: the queue of file requests, the plugin dialog in progress, the answers of the
// application's file dialogs, and the requests that menus and dropped files start.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/AppRequest.h"
#include "extensions/CoordinatorServices.h"
#include "extensions/PluginDialogRequest.h"
#include "extensions/PluginFileRequest.h"
#include "scripting/PluginRecord.h"
#include "scripting/ScriptError.h"

namespace extensions {

/// A request refused by the document (error kind 3) is tried again in later frames for this
/// long after its first refusal, then dropped with its message.
inline constexpr std::chrono::seconds kRefusalRetryLimit{10};

/// One importer or exporter a plugin registered.
struct PluginFormatFacts {
  std::string id;
  std::string name;                     ///< shown in dialog titles and filters
  std::vector<std::string> extensions;  ///< lower case, without the dot
  bool exporter = false;
};

/// A plugin's id and its file formats in registration order.
struct PluginFormatOwner {
  std::string id;
  std::vector<PluginFormatFacts> fileFormats;
};

/// What the file work needs of the plugin host and the document session. The host's runs
/// take the session as their task host; each call gets the options of its own run scope.
class PluginFileHost {
 public:
  virtual ~PluginFileHost() = default;
  [[nodiscard]] virtual std::expected<void, scripting::ScriptError> RunFileFormat(
      const PluginFileRequest& request, const scripting::RunOptions& options) = 0;
  [[nodiscard]] virtual std::expected<void, scripting::ScriptError> CompleteFileDialog(
      const scripting::PluginFileDialog& dialog, std::optional<std::filesystem::path> chosen,
      const scripting::RunOptions& options) = 0;
  /// The oldest plugin dialog request still waiting, moved out.
  [[nodiscard]] virtual std::optional<scripting::PluginFileDialog> TakeFileDialogRequest() = 0;
  /// Whether the plugin run that asked may still have its dialog.
  [[nodiscard]] virtual bool CanShowFileDialog(const scripting::PluginFileDialog& dialog) const = 0;
  /// The origin of work for plugin `pluginId` against the model open now.
  [[nodiscard]] virtual scripting::PluginOrigin OriginOf(std::string_view pluginId) const = 0;
  /// The open document's file; empty before its first save.
  [[nodiscard]] virtual std::filesystem::path DocumentPath() const = 0;
  [[nodiscard]] virtual bool IsLoading() const = 0;
  /// The name the user knows plugin `pluginId` by (its id when it has no entry).
  [[nodiscard]] virtual std::string PluginName(std::string_view pluginId) const = 0;
  /// On the session's message line.
  virtual void ShowMessage(std::string text) = 0;
};

class PluginFileWork {
 public:
  /// `host` must outlive the work; of `services` it uses the run scopes, the file-dialog
  /// opener and the clock.
  PluginFileWork(PluginFileHost& host, CoordinatorServices services);

  /// @name Steps of the coordinator's frame
  /// Each returns true when the plugin facts may have changed. The caller runs them only once
  /// plugins are loaded.
  /// @{
  /// Runs the queued imports and exports in order while a load is not pending. A request the
  /// document refuses stays in front, with the ones behind it, until a later frame; refused
  /// for kRefusalRetryLimit it is dropped with "{plugin name}: {message}".
  bool RunFileFormats();
  /// Hands the answer of the plugin dialog in progress to its plugin; refusals as above.
  bool CompleteFileDialogs();
  /// Takes the host's next plugin dialog when none is in progress and asks the application to
  /// show it; a plugin that may no longer have it gets an answer without a file.
  void ShowFileDialogs();
  /// @}

  /// @name Answers and requests from the application
  /// @{
  /// An ended coordinator dialog of kind `kind` (0 to 4) with the chosen file, or none when
  /// cancelled. Open and Save answers wait for CompleteFileDialogs, the later replacing the
  /// earlier; Import and Export answers queue the waiting request with the file or drop it.
  /// Returns the chosen package of an Install answer for install preparation; nothing for
  /// every other answer.
  [[nodiscard]] std::optional<std::filesystem::path> CompleteDialog(std::int32_t kind,
                                                                    std::optional<std::filesystem::path> path);
  /// Shows the import or export dialog of the plugin format the action names (the last of
  /// `plugins`' matching formats), and waits for its answer.
  void RequestFileFormat(const application::RequestPluginFormatAction& action,
                         std::span<const PluginFormatOwner> plugins);
  /// Queues an import of `path` through the first importer of `plugins` that claims its
  /// extension (ASCII case ignored); false when none does.
  bool OpenWithFileFormat(const std::filesystem::path& path, std::span<const PluginFormatOwner> plugins);
  /// @}

  /// @name State
  /// @{
  [[nodiscard]] const std::deque<PluginFileRequest>& FileRequests() const { return fileRequests_; }
  [[nodiscard]] const std::optional<PluginFileRequest>& PendingFileRequest() const { return pendingFileRequest_; }
  [[nodiscard]] const std::optional<scripting::PluginFileDialog>& FileDialog() const { return fileDialog_; }
  /// Outer engaged once the dialog in progress was answered; inner empty when cancelled.
  [[nodiscard]] const std::optional<std::optional<std::filesystem::path>>& FileDialogAnswer() const {
    return fileDialogAnswer_;
  }
  /// @}

 private:
  enum class Outcome { Done, Retry, Dropped };
  /// Whether a run that ended with `result` is consumed. A refusal keeps it until the first
  /// refusal in `since` lies kRefusalRetryLimit back; then the message is shown.
  Outcome Judge(const std::expected<void, scripting::ScriptError>& result,
                std::optional<std::chrono::steady_clock::time_point>& since, std::string_view pluginId);

  PluginFileHost& host_;
  CoordinatorServices services_;
  std::deque<PluginFileRequest> fileRequests_;
  std::optional<PluginFileRequest> pendingFileRequest_;
  std::optional<scripting::PluginFileDialog> fileDialog_;
  bool fileDialogShown_ = false;
  std::optional<std::optional<std::filesystem::path>> fileDialogAnswer_;
  /// When the front file request, and the dialog answer, were first refused.
  std::optional<std::chrono::steady_clock::time_point> frontRefusedSince_;
  std::optional<std::chrono::steady_clock::time_point> answerRefusedSince_;
};

}  // namespace extensions
