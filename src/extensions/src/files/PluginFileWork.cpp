// Plugin imports, exports and file dialogs: the queues, the dialog in progress and the answers
// of the application's file dialogs.
#include "extensions/PluginFileWork.h"

#include <fmt/format.h>

#include <memory>
#include <utility>

namespace extensions {
namespace {

/// The time limit of one import, export or dialog answer.
constexpr std::chrono::milliseconds kFileRunLimit{60000};

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

std::filesystem::path FromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

/// The extension after the last '.' of the file name, without the dot, ASCII lower-cased.
std::string ExtensionKey(const std::filesystem::path& path) {
  // "Scene.OBJ" gives "obj" and "a.tar.GZ" gives "gz". A name without an extension, or one like
  // ".config" whose only dot leads it, gives an empty key.
  std::string extension = Utf8(path.extension());
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace

PluginFileWork::PluginFileWork(PluginFileHost& host, CoordinatorServices services)
    : host_(host), services_(std::move(services)) {}

// Error kind 3 is treated as a refusal for now and retried; success and every other error end the
// work. The caller owns `since`, which holds the time of the first refusal in a row and is empty
// when there is none. Outcomes other than Retry leave it empty, ready for the next piece of work.
PluginFileWork::Outcome PluginFileWork::Judge(const std::expected<void, scripting::ScriptError>& result,
                                              std::optional<std::chrono::steady_clock::time_point>& since,
                                              std::string_view pluginId) {
  if (result || result.error().kind != 3) {
    since.reset();
    return Outcome::Done;
  }
  const auto now = services_.clock();
  if (!since) {
    since = now;
    return Outcome::Retry;
  }
  // The time runs from the first refusal, not the latest, so repeated tries cannot extend it. Past
  // the limit the work is given up and the user is told why.
  if (now - *since < kRefusalRetryLimit) return Outcome::Retry;
  since.reset();
  host_.ShowMessage(fmt::format("{}: {}", host_.PluginName(pluginId), result.error().message));
  return Outcome::Dropped;
}

bool PluginFileWork::RunFileFormats() {
  // Requests wait while a document is loading, as they act on the session's document.
  if (host_.IsLoading() || fileRequests_.empty()) return false;
  while (true) {
    const PluginFileRequest& front = fileRequests_.front();
    std::unique_ptr<RunScope> scope = services_.makeRunScope(kFileRunLimit);
    const std::expected<void, scripting::ScriptError> result = host_.RunFileFormat(front, scope->Options());
    // The scope ends before the result is judged, so a message is shown outside the plugin's run.
    scope.reset();
    // A refused request stays at the front and stops the loop, which keeps the requests in order;
    // the next call tries it again. Done and Dropped both remove it and go on to the next.
    if (Judge(result, frontRefusedSince_, front.origin.pluginId) == Outcome::Retry) break;
    fileRequests_.pop_front();
    if (fileRequests_.empty()) break;
  }
  return true;
}

bool PluginFileWork::CompleteFileDialogs() {
  // The answer is an optional inside an optional: the outer one empty means no answer yet, the
  // inner one empty means the dialog closed without a path.
  if (!fileDialogAnswer_ || !fileDialog_ || host_.IsLoading()) return false;
  std::unique_ptr<RunScope> scope = services_.makeRunScope(kFileRunLimit);
  const std::expected<void, scripting::ScriptError> result =
      host_.CompleteFileDialog(*fileDialog_, *fileDialogAnswer_, scope->Options());
  scope.reset();
  // The dialog and its answer are both kept for the next try. Only when they are cleared below can
  // ShowFileDialogs take another dialog.
  if (Judge(result, answerRefusedSince_, fileDialog_->pluginId) == Outcome::Retry) return false;
  fileDialog_.reset();
  fileDialogAnswer_.reset();
  return true;
}

void PluginFileWork::ShowFileDialogs() {
  // One plugin dialog is handled at a time. The answer and the refusal time of the one before are
  // cleared along with taking the next.
  if (!fileDialog_) {
    fileDialog_ = host_.TakeFileDialogRequest();
    fileDialogShown_ = false;
    fileDialogAnswer_.reset();
    answerRefusedSince_.reset();
    if (!fileDialog_) return;
  }
  // Already on screen or already answered; CompleteFileDialogs carries on from here.
  if (fileDialogShown_) return;
  // A dialog that cannot be shown is marked as shown and answered without a path, so the request
  // still ends through CompleteFileDialogs instead of blocking the ones behind it.
  if (!host_.CanShowFileDialog(*fileDialog_)) {
    fileDialogShown_ = true;
    fileDialogAnswer_.emplace();
    return;
  }
  PluginDialogRequest request;
  request.kind = fileDialog_->save ? PluginDialogKind::Save : PluginDialogKind::Open;
  request.title = fileDialog_->title;
  for (const scripting::FileDialogFilter& filter : fileDialog_->filters) {
    // The comma goes between whole filters, as in "Mesh{.obj},Image{.png}".
    if (!request.filter.empty()) request.filter += ',';
    request.filter += MakeFileDialogFilter(filter.name, filter.extensions);
  }
  request.path = FromUtf8(fileDialog_->name);
  // If the application could not open the dialog, the flag stays false and the next call tries
  // again.
  fileDialogShown_ = services_.openFileDialog(std::move(request));
}

std::optional<std::filesystem::path> PluginFileWork::CompleteDialog(std::int32_t kind,
                                                                    std::optional<std::filesystem::path> path) {
  switch (kind) {
    case static_cast<std::int32_t>(PluginDialogKind::Open):
    case static_cast<std::int32_t>(PluginDialogKind::Save):
      // Assigning an empty path still fills the outer optional, so a cancelled dialog counts as an
      // answer.
      fileDialogAnswer_ = std::move(path);
      return std::nullopt;
    case static_cast<std::int32_t>(PluginDialogKind::Import):
    case static_cast<std::int32_t>(PluginDialogKind::Export): {
      if (!pendingFileRequest_) return std::nullopt;
      PluginFileRequest request = std::move(*pendingFileRequest_);
      // The pending request is used up even when the user cancels; it joins the queue only with a
      // chosen path.
      pendingFileRequest_.reset();
      if (path) {
        request.path = std::move(*path);
        fileRequests_.push_back(std::move(request));
      }
      return std::nullopt;
    }
    case static_cast<std::int32_t>(PluginDialogKind::Install):
      return path;
    default:
      return std::nullopt;
  }
}

void PluginFileWork::RequestFileFormat(const application::RequestPluginFormatAction& action,
                                       std::span<const PluginFormatOwner> plugins) {
  const PluginFormatFacts* format = nullptr;
  for (const PluginFormatOwner& plugin : plugins) {
    if (plugin.id != action.pluginId) continue;
    for (const PluginFormatFacts& candidate : plugin.fileFormats) {
      // The direction is compared as well as the id, since a plugin may use one id for an importer
      // and an exporter.
      if (candidate.id == action.formatId && candidate.exporter == action.isExport) format = &candidate;
    }
  }
  // An unknown plugin or format ends the request silently. The extension check also guards the
  // front() used for the export name.
  if (format == nullptr || format->extensions.empty()) return;
  PluginDialogRequest request;
  request.kind = action.isExport ? PluginDialogKind::Export : PluginDialogKind::Import;
  request.title = (action.isExport ? "Export " : "Import ") + format->name;
  request.filter = MakeFileDialogFilter(format->name, format->extensions);
  if (action.isExport) {
    std::filesystem::path stem = host_.DocumentPath().stem();
    // A document without a path has no stem to suggest.
    if (stem.empty()) stem = "Untitled";
    request.path = stem;
    // The extension is appended rather than replaced, so a dot in the stem survives: "part.v2"
    // becomes "part.v2.stl".
    request.path += FromUtf8("." + format->extensions.front());
  }
  if (!services_.openFileDialog(std::move(request))) return;
  // Stored only once the dialog is open; CompleteDialog adds the path. The origin is taken now, so
  // it names the model the user was looking at when asking.
  pendingFileRequest_ = PluginFileRequest{host_.OriginOf(action.pluginId), action.formatId, action.isExport, {}};
}

bool PluginFileWork::OpenWithFileFormat(const std::filesystem::path& path, std::span<const PluginFormatOwner> plugins) {
  // The key is lower-case and has no dot, and the comparison below is exact, so a format matches
  // when it lists its extension in that form.
  const std::string key = ExtensionKey(path);
  if (key.empty()) return false;
  for (const PluginFormatOwner& plugin : plugins) {
    for (const PluginFormatFacts& format : plugin.fileFormats) {
      if (format.exporter) continue;
      for (const std::string& extension : format.extensions) {
        if (extension != key) continue;
        // The first importer that lists the extension takes the file, and later ones are not
        // considered. The import is only queued here.
        fileRequests_.push_back(PluginFileRequest{host_.OriginOf(plugin.id), format.id, false, path});
        return true;
      }
    }
  }
  return false;
}

}  // namespace extensions
