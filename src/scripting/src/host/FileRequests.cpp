// File dialogs plugins asked for, the answers handed back to them, and the runs of plugin
// importers and exporters with the file lent to them.
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {
namespace {

// Shows a plugin's file dialog requests one at a time, sends the chosen file back, and runs plugin
// importers and exporters on a given path. A plugin is told a handle and a file name; the full
// path stays in its instance's chosen files, stored under that handle. Both kinds of run fill a
// surface request, wrap the engine's dispatch in a job and pass it to the job runner. Requests and
// origins carry a generation and a model id, compared with the current ones so that an answer or
// file doesn't reach a restarted plugin or another model by mistake.
constexpr std::uint32_t kFileFormatAction = 6;
constexpr std::uint32_t kFileDialogAction = 8;

std::unexpected<ScriptError> Refusal(std::string message) {
  return std::unexpected(ScriptError{4, std::move(message), std::nullopt});
}

// Engine pointers are dereferenced in this file only after this check, so keep it ahead of any new
// use of the engine.
bool Runs(const PluginRecord& record) { return record.registered && record.instance.engine != nullptr; }

std::string Compact(const nlohmann::json& value) {
  // The replace handler matters because the library's default throws on text that isn't valid
  // UTF-8; here the bad bytes become replacement characters.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// Gives `file` to the plugin's run under the next handle, which it returns.
std::string Lend(PluginInstance& instance, ChosenFile file) {
  // The counter rises before use, so a handle isn't reused while the instance's counter lives:
  // with the counter at 4, the file is stored under "5".
  std::string handle = std::to_string(++instance.nextFileHandle);
  instance.chosenFiles[handle] = std::move(file);
  return handle;
}

}  // namespace

// Pops requests until one belongs to a plugin that still runs in the generation that asked; the
// others are discarded for good. With requests from generations 2 and 3 queued and the plugin now
// at 3, the first is dropped and the second returned. Nothing is returned once the queue runs out.
std::optional<PluginFileDialog> PluginHost::TakeFileDialogRequest() {
  Impl& impl = *impl_;
  while (!impl.fileDialogRequests.empty()) {
    PluginFileDialog request = std::move(impl.fileDialogRequests.front());
    impl.fileDialogRequests.pop_front();
    const std::optional<std::uint64_t> index = impl.Find(request.pluginId);
    if (index && Runs(impl.Record(*index)) && impl.Record(*index).status.generation == request.generation) {
      return request;
    }
  }
  return std::nullopt;
}

// Stricter than the test for taking a request: the file dialog permission must also be held at
// this moment.
bool PluginHost::HasPlugin(const PluginFileDialog& request) const {
  const std::optional<std::uint64_t> index = impl_->Find(request.pluginId);
  if (!index) return false;
  const PluginRecord& record = *impl_->plugins[*index];
  return Runs(record) && record.status.generation == request.generation && record.status.permissions.filesDialog;
}

// Sends the plugin one of three answers: a file with handle and name, a null file when nothing was
// chosen or the permission is gone, or "closed" when another model is now open. If the plugin
// stopped or restarted, the answer is dropped and the call still succeeds.
std::expected<void, ScriptError> PluginHost::CompleteFileDialog(document::TaskHost& taskHost,
                                                                const PluginFileDialog& request,
                                                                std::optional<std::filesystem::path> chosen,
                                                                const RunOptions& options) {
  Impl& impl = *impl_;
  const std::optional<std::uint64_t> index = impl.Find(request.pluginId);
  if (!index || !Runs(impl.Record(*index)) || impl.Record(*index).status.generation != request.generation) return {};

  SurfaceRequest surface;
  surface.action = kFileDialogAction;
  surface.mode = static_cast<std::uint32_t>(DocumentAccess::RunTask);
  const Job job = [&impl, plugin = *index, &request, &chosen, &surface,
                   name = platform::ToUtf8(impl.Record(*index).entryPath)](
                      Lease& lease, const RunOptions& runOptions) -> std::optional<ScriptError> {
    // The record is looked up by index inside the job, which works because records are never
    // removed from the list.
    PluginRecord& record = impl.Record(plugin);
    nlohmann::json answer = {{"id", request.id}, {"file", nullptr}};
    const bool sameModel = lease.task.model.GetId() == request.modelId;
    if (!sameModel) {
      answer = {{"id", request.id}, {"closed", true}};
    } else if (chosen && record.status.permissions.filesDialog) {
      // This handle isn't erased after the run, unlike the one lent for an importer or exporter,
      // so the plugin can still use it later in the same instance.
      const std::string handle = Lend(record.instance, ChosenFile{*chosen, request.save, true});
      answer["file"] = {{"handle", handle}, {"name", platform::ToUtf8(chosen->filename())}};
    }
    surface.inputs = Compact(answer);
    Engine& engine = *record.instance.engine;
    std::string ignored;
    if (sameModel) return engine.Dispatch(lease, runOptions, surface, ignored, name);
    // The flag surrounds only the "closed" answer. The result is held in a local so that the flag
    // is cleared before returning, also when the dispatch reports an error.
    engine.SetDispatching(true);
    std::optional<ScriptError> failure = engine.Dispatch(lease, runOptions, surface, ignored, name);
    engine.SetDispatching(false);
    return failure;
  };
  std::expected<void, ScriptError> ran = RunJob(taskHost, *index, options, job, DocumentAccess::RunTask);
  // An error of kind 3 goes back to the caller without a notice; other kinds are also shown to the
  // user.
  if (!ran && ran.error().kind != 3) {
    impl.notices.push_back(impl.Record(*index).status.manifest.name + ": " + ran.error().message);
  }
  return ran;
}

// Uses one sentence for both the notice and the returned error, such as "Name: the export was
// dropped because the plugin restarted".
std::unexpected<ScriptError> PluginHost::DropFileFormatRun(std::uint64_t index, bool exporter,
                                                           std::string_view reason) {
  std::string sentence = fmt::format("{}: the {} was dropped because {}", impl_->Record(index).status.manifest.name,
                                     exporter ? "export" : "import", reason);
  impl_->notices.push_back(sentence);
  return Refusal(std::move(sentence));
}

std::expected<void, ScriptError> PluginHost::RunFileFormat(document::TaskHost& taskHost, const PluginOrigin& origin,
                                                           std::string_view formatId, bool exporter,
                                                           const std::filesystem::path& path,
                                                           const RunOptions& options) {
  Impl& impl = *impl_;
  const std::optional<std::uint64_t> index = impl.Find(origin.pluginId);
  if (!index || !Runs(impl.Record(*index))) return Refusal(fmt::format("No plugin '{}' is running", origin.pluginId));
  PluginRecord& record = impl.Record(*index);
  if (record.status.generation != origin.generation) return DropFileFormatRun(*index, exporter, "the plugin restarted");
  const std::vector<PluginFileFormat>& formats = record.status.fileFormats;
  // Id and direction must both match, since an importer and an exporter may share an id.
  const bool registered = std::ranges::any_of(
      formats, [&](const PluginFileFormat& format) { return format.id == formatId && format.exporter == exporter; });
  if (!registered) {
    return Refusal(
        fmt::format("{} has no {} '{}'", record.status.manifest.name, exporter ? "exporter" : "importer", formatId));
  }

  // Copied by value because `record` refers to live data, which a restart during the run would
  // change.
  const std::uint64_t generation = record.status.generation;
  const std::string handle = Lend(record.instance, ChosenFile{path, exporter, false});
  SurfaceRequest surface;
  surface.action = kFileFormatAction;
  surface.target = std::string(formatId);
  surface.inputs = Compact({{"handle", handle}, {"name", platform::ToUtf8(path.filename())}, {"export", exporter}});
  // An export gets read access to the document, while an import gets the access of a full run.
  const DocumentAccess access = exporter ? DocumentAccess::ReadTask : DocumentAccess::RunTask;
  surface.mode = static_cast<std::uint32_t>(access);
  bool otherModel = false;
  const Job job = [&impl, plugin = *index, &origin, &surface, &otherModel, name = platform::ToUtf8(record.entryPath)](
                      Lease& lease, const RunOptions& runOptions) -> std::optional<ScriptError> {
    if (lease.task.model.GetId() != origin.modelId) {
      otherModel = true;
      // Returning no error makes the run look successful, so the flag is what tells the code after
      // the run that nothing was dispatched.
      return std::nullopt;
    }
    std::string ignored;
    return impl.Record(plugin).instance.engine->Dispatch(lease, runOptions, surface, ignored, name);
  };
  std::expected<void, ScriptError> ran = RunJob(taskHost, *index, options, job, access);
  // A restart during the run replaced the run's files: the handle may name a new one there.
  PluginRecord& after = impl.Record(*index);
  // Comes before the returns below so that the handle is taken back after a failed or dropped run
  // too.
  if (after.status.generation == generation) after.instance.chosenFiles.erase(handle);

  if (otherModel) return DropFileFormatRun(*index, exporter, "another model opened");
  if (!ran && ran.error().kind != 3) impl.notices.push_back(after.status.manifest.name + ": " + ran.error().message);
  return ran;
}

}  // namespace scripting
