// File dialogs, file formats and the files the user chose: requestFileDialog,
// registerFileFormat, decodeUtf8, readChosenFile, writeChosenFile and releaseChosenFile.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "base/JsonText.h"
#include "platform/PathText.h"
#include "scripting/LimitedFiles.h"
#include "scripting/PluginPermissionChecks.h"
#include "scripting/ReplaceFiles.h"
#include "scripting/src/natives/PluginCalls.h"
#include "scripting/src/natives/Readers.h"

namespace scripting {
namespace {

// Natives that let a plugin ask for files and then use the ones the user chose. A dialog request
// is only queued and answered with its id, so the script does not wait in the call. Chosen files
// are held in a map by handle: reading and writing look the handle up afresh each time, and
// releasing erases it. Formats are kept in a list of the plugin's own. Lists such as filters and
// extensions arrive as JSON text, and DecodeUtf8 stands apart, needing no plugin.
constexpr const char* kUnavailable = "This file is no longer available; ask the user for it again";

std::deque<PluginFileDialog>& DialogsOf(const PluginNativeContext& plugin) {
  if (plugin.fileDialogs == nullptr) throw MakeReferenceError("File dialogs are not available to this plugin");
  return *plugin.fileDialogs;
}

std::map<std::string, ChosenFile>& ChosenFilesOf(const PluginNativeContext& plugin) {
  // Uses the same message as an unknown handle, so a script sees one kind of failure whether the
  // map or just the entry is gone.
  if (plugin.chosenFiles == nullptr) throw MakeReferenceError(kUnavailable);
  return *plugin.chosenFiles;
}

std::vector<PluginFileFormat>& FormatsOf(const PluginNativeContext& plugin) {
  if (plugin.fileFormats == nullptr) throw MakeReferenceError("The plugin's file formats are no longer available");
  return *plugin.fileFormats;
}

std::string PluginIdOf(const PluginNativeContext& plugin) {
  // Without a record the id is empty rather than an error.
  return plugin.record != nullptr ? plugin.record->status.manifest.id : std::string();
}

/// The filters of a dialog from their JSON text: each element's "name" (a string) and
/// "extensions" (an array of strings), either absent. A member of another type throws the
/// JSON library's type error.
std::vector<FileDialogFilter> ParseFilters(const std::string& text) {
  const nlohmann::json parsed = base::ParseJson(text);
  if (parsed.is_discarded()) throw MakeTypeError("File filters must be JSON values");
  std::vector<FileDialogFilter> filters;
  // Order is kept, and an element {} gives a filter with an empty name and no extensions. An
  // element that isn't an object throws the library's type error as well.
  for (const nlohmann::json& element : parsed) {
    FileDialogFilter filter;
    filter.name = element.value("name", std::string());
    filter.extensions = element.value("extensions", std::vector<std::string>());
    filters.push_back(std::move(filter));
  }
  return filters;
}

/// The chosen file argument 0 names, with the "files.dialog" permission checked again for a
/// file that came from a dialog.
const ChosenFile& FindChosenFile(const Call& call, const PluginNativeContext& plugin) {
  // The reference returned points into the map, so it holds only until that entry is erased;
  // adding other entries doesn't disturb it.
  const std::string handle = call.ArgString(0);
  const std::map<std::string, ChosenFile>& files = ChosenFilesOf(plugin);
  const auto found = files.find(handle);
  if (found == files.end()) throw MakeReferenceError(kUnavailable);
  if (found->second.needsDialogPermission) {
    // Tested at each use, so a permission that is withdrawn after the dialog also stops later
    // reads and writes. Missing permissions count as not granted.
    RequirePermission(plugin, plugin.permissions != nullptr && plugin.permissions->filesDialog, "files.dialog");
  }
  return found->second;
}

// Keeps just the last part of the path, "plan.txt" for "/work/plan.txt", so messages built from it
// don't carry the folder.
std::string FileLabel(const ChosenFile& file) { return platform::ToUtf8(file.path.filename()); }

}  // namespace

namespace natives {

JSValue RequestFileDialog(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "show file dialogs");
  RequirePermission(plugin, plugin.permissions != nullptr && plugin.permissions->filesDialog, "files.dialog");
  PluginFileDialog request;
  request.pluginId = PluginIdOf(plugin);
  // Taken before the remaining arguments are checked, so a refused request still uses up its
  // number: if request 5 fails on its filters, the next one is 6. Ids therefore rise but may have
  // gaps.
  request.id = ++plugin.nextDialogId;
  request.save = call.ArgBool(0);
  request.title = call.ArgString(1);
  RequireAtMost(request.title, kPluginTextBytes, "A dialog's title");
  request.name = call.ArgString(3);
  RequireAtMost(request.name, kPluginTextBytes, "A proposed file name");
  request.generation = plugin.generation;
  request.modelId = call.ModelOf().GetId();
  const std::string filters = call.ArgString(2);
  RequireAtMost(filters, kPluginTextBytes, "File filters");
  request.filters = ParseFilters(filters);

  std::deque<PluginFileDialog>& queue = DialogsOf(plugin);
  // Counts only requests with this plugin's id and generation; those of other plugins, or of
  // another generation of this one, don't use up its allowance.
  const auto waiting = std::ranges::count_if(queue, [&](const PluginFileDialog& held) {
    return held.pluginId == request.pluginId && held.generation == request.generation;
  });
  if (static_cast<std::size_t>(waiting) >= kMostWaitingDialogs) {
    throw MakeRangeError(fmt::format("A plugin may have at most {} file dialogs waiting", kMostWaitingDialogs));
  }
  // Copied out because request is moved into the queue on the next line.
  const std::uint64_t id = request.id;
  queue.push_back(std::move(request));
  return call.MakeNumber(static_cast<double>(id));
}

// Checks everything before the list is touched, so a refused call leaves the registered formats as
// they were.
JSValue RegisterFileFormat(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "register file formats");
  PluginFileFormat format;
  format.id = call.ArgString(1);
  RequireAtMost(format.id, kPluginIdBytes, "A format's id");
  format.name = call.ArgString(2);
  RequireAtMost(format.name, kPluginTextBytes, "A format's name");
  format.exporter = call.ArgBool(0);
  const std::string extensions = call.ArgString(3);
  RequireAtMost(extensions, kPluginTextBytes, "Extensions");
  const nlohmann::json parsed = base::ParseJson(extensions);
  if (parsed.is_discarded()) throw MakeTypeError("Extensions must be JSON values");
  // An element that isn't a string throws the JSON library's type error.
  for (const nlohmann::json& element : parsed) format.extensions.push_back(element.get<std::string>());
  // One reserved extension refuses the whole format, not just that entry.
  for (const std::string& extension : format.extensions) {
    if (extension == "skp" || extension == "plen") {
      throw MakeTypeError(
          fmt::format("Plenora reads and writes .{} files itself; plugins can't claim them", extension));
    }
  }

  std::vector<PluginFileFormat>& formats = FormatsOf(plugin);
  // A format is identified by its id and direction together, so one id can serve one importer and
  // one exporter but not two of either.
  const bool taken = std::ranges::any_of(
      formats, [&](const PluginFileFormat& held) { return held.id == format.id && held.exporter == format.exporter; });
  if (taken) {
    throw MakeTypeError(
        fmt::format("This plugin already has {} '{}'", format.exporter ? "an exporter" : "an importer", format.id));
  }
  // Importers and exporters count towards the same limit.
  if (formats.size() >= kMostFileFormats) {
    throw MakeRangeError(fmt::format("A plugin may register at most {} file formats", kMostFileFormats));
  }
  formats.push_back(std::move(format));
  return JS_UNDEFINED;
}

JSValue DecodeUtf8(Call& call) {
  const ByteView bytes = ArgByteArray(call, 0);
  // The size is passed along, so a zero byte in the data doesn't end the text early.
  return call.MakeString(std::string(reinterpret_cast<const char*>(bytes.bytes), bytes.size));
}

JSValue ReadChosenFile(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "read files");
  const ChosenFile& file = FindChosenFile(call, plugin);
  // Chooses the form of the result: true gives the raw bytes, false a string. The file is read in
  // the same way for both.
  const bool asBytes = call.ArgBool(1);
  const std::string bytes = ReadFileLimited(file.path, FileLabel(file));
  if (asBytes) return MakeByteArray(call, bytes);
  return call.MakeString(bytes);
}

JSValue WriteChosenFile(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "write files");
  const ChosenFile& file = FindChosenFile(call, plugin);
  // Being allowed to read a file is not enough to write it; the entry itself must be marked
  // writable.
  if (!file.writable) {
    throw MakeTypeError("The user chose this file to open; ask with context.files.save to write a file");
  }
  const std::string label = FileLabel(file);
  // Read before the file is touched, so an argument that is refused leaves the file's content
  // alone.
  const std::string data = ArgData(call, 1);
  WriteFileLimited(file.path, data, label);
  return JS_UNDEFINED;
}

JSValue ReleaseChosenFile(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "release files");
  const std::string handle = call.ArgString(0);
  // Drops the handle, not the file on disk. Releasing an unknown handle, or the same one twice,
  // does nothing, so scripts can release without checking first.
  if (plugin.chosenFiles != nullptr) plugin.chosenFiles->erase(handle);
  return JS_UNDEFINED;
}

}  // namespace natives
}  // namespace scripting
