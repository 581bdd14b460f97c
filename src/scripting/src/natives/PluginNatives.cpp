// The table of the 45 plugin-only natives in their fixed order, and the calling-plugin rule
// every one of them but three applies before it reads an argument. Natives whose bodies are
// not built yet refuse with an Error after the rule.
#include <fmt/format.h>

#include <array>
#include <string>
#include <utility>

#include "scripting/src/natives/PluginCalls.h"

namespace scripting {
namespace {

struct PluginRow {
  const char* name;
  /// What "Only plugins can {}" says; null for the natives that answer any caller.
  const char* words;
  /// Null until the native is built.
  NativeBody body = nullptr;
  bool built = false;
};

constexpr std::array<PluginRow, 45> kRows = {{
    {"addSurface", "add panels and dialogs", natives::AddSurface, true},
    {"setSurfaceOpen", "open panels and dialogs", natives::SetSurfaceOpen, true},
    {"isSurfaceOpen", "open panels and dialogs", natives::IsSurfaceOpen, true},
    {"setListening", "listen for changes", natives::SetListening, true},
    {"setTimerDue", "use timers", natives::SetTimerDue, true},
    {"setViewportHooks", "draw over the viewport", natives::SetViewportHooks, true},
    {"viewportState", "use the viewport", natives::ReadViewportState, true},
    {"setViewportCamera", "move the camera", natives::SetViewportCamera, true},
    {"selectTool", "select tools", natives::SelectTool, true},
    {"locale", "read the locale", natives::ReadLocale, true},
    {"numberFormat", "read the number format", natives::ReadNumberFormat, true},
    {"projectToViewport", "use the viewport", natives::ProjectToViewport, true},
    {"viewportRay", "use the viewport", natives::ViewportRay, true},
    {"createImage", "create images", natives::CreateImage, true},
    {"createImageFromPixels", "create images", natives::CreateImageFromPixels, true},
    {"imagePixels", "read images", natives::ImagePixels, true},
    {"encodeImagePng", "encode images", natives::EncodeImagePng, true},
    {"loadImage", "load images", natives::LoadImage, true},
    {"disposeImage", "dispose of images", natives::DisposeImage, true},
    {"selectedItems", "pick items", natives::SelectedItems, true},
    {"permissions", "have permissions", natives::ReadPermissions, true},
    {"features", "list features", natives::ListFeatures, true},
    {"requestFileDialog", "show file dialogs", natives::RequestFileDialog, true},
    {"registerFileFormat", "register file formats", natives::RegisterFileFormat, true},
    {"fetch", "make network requests", natives::Fetch, true},
    {"takeResponseBody", "read responses", natives::TakeResponseBody, true},
    {"decodeUtf8", nullptr, natives::DecodeUtf8, true},
    {"readChosenFile", "read files", natives::ReadChosenFile, true},
    {"writeChosenFile", "write files", natives::WriteChosenFile, true},
    {"releaseChosenFile", "release files", natives::ReleaseChosenFile, true},
    {"readDataFile", "read data files", natives::ReadDataFile, true},
    {"writeDataFile", "write data files", natives::WriteDataFile, true},
    {"removeDataFile", "remove data files", natives::RemoveDataFile, true},
    {"listDataFiles", "list data files", natives::ListDataFiles, true},
    {"setCommandState", "change command state", natives::SetCommandState, true},
    {"registerCommand", "register commands", natives::RegisterCommand, true},
    {"showMessage", "show messages", natives::ShowMessage, true},
    {"getSetting", "read settings", natives::GetSetting, true},
    {"setSetting", "change settings", natives::SetSetting, true},
    {"getDocumentData", "read document data", natives::GetDocumentData, true},
    {"getEntityData", "read entity data", natives::GetEntityData, true},
    {"setEntityData", "change entity data", natives::SetEntityData, true},
    {"getSkpModelAttributes", nullptr, natives::GetSkpModelAttributes, true},
    {"getSkpAttributes", nullptr, natives::GetSkpAttributes, true},
    {"setDocumentData", "change document data", natives::SetDocumentData, true},
}};

/// A native not built yet: the calling-plugin rule, then the Error that says so.
template <std::size_t I>
JSValue NotBuilt(Call& call) {
  constexpr PluginRow row = kRows[I];
  if constexpr (row.words != nullptr) {
    (void)CallingPlugin(call, row.words);
    throw ScriptException{4, fmt::format("{}: not built yet", row.words)};
  } else {
    throw ScriptException{4, fmt::format("{}: not built yet", row.name)};
  }
}

template <std::size_t... I>
constexpr std::array<NativeFunction, sizeof...(I)> Table(std::index_sequence<I...>) {
  return {{{kRows[I].name, kRows[I].built ? kRows[I].body : &NotBuilt<I>}...}};
}

constexpr std::array<NativeFunction, kRows.size()> kTable = Table(std::make_index_sequence<kRows.size()>());

}  // namespace

const PluginNativeContext& CallingPlugin(const Call& call, std::string_view words) {
  const void* plugin = call.State().plugin;
  if (plugin == nullptr) throw MakeTypeError(fmt::format("Only plugins can {}", words));
  return *static_cast<const PluginNativeContext*>(plugin);
}

void RequireAtMost(const std::string& text, std::uint64_t limit, std::string_view what) {
  if (text.size() > limit) throw MakeRangeError(fmt::format("{} can't be longer than {} bytes", what, limit));
}

std::span<const NativeFunction> PluginHostFunctions() { return kTable; }

}  // namespace scripting
