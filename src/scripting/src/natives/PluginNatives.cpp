// The table of the 45 plugin-only natives in their fixed order, and the calling-plugin rule
// every one of them but three applies before it reads an argument.
#include <fmt/format.h>

#include <array>
#include <string>

#include "scripting/src/natives/PluginCalls.h"

namespace scripting {
namespace {

// Pairs the name of each native with its function; the two often differ, as "viewportState" runs
// ReadViewportState. The size is part of the type: an entry too many does not compile, while one
// too few would leave a last element with no function, so change the number together with the
// list.
constexpr std::array<NativeFunction, 45> kTable = {{
    {"addSurface", natives::AddSurface},
    {"setSurfaceOpen", natives::SetSurfaceOpen},
    {"isSurfaceOpen", natives::IsSurfaceOpen},
    {"setListening", natives::SetListening},
    {"setTimerDue", natives::SetTimerDue},
    {"setViewportHooks", natives::SetViewportHooks},
    {"viewportState", natives::ReadViewportState},
    {"setViewportCamera", natives::SetViewportCamera},
    {"selectTool", natives::SelectTool},
    {"locale", natives::ReadLocale},
    {"numberFormat", natives::ReadNumberFormat},
    {"projectToViewport", natives::ProjectToViewport},
    {"viewportRay", natives::ViewportRay},
    {"createImage", natives::CreateImage},
    {"createImageFromPixels", natives::CreateImageFromPixels},
    {"imagePixels", natives::ImagePixels},
    {"encodeImagePng", natives::EncodeImagePng},
    {"loadImage", natives::LoadImage},
    {"disposeImage", natives::DisposeImage},
    {"selectedItems", natives::SelectedItems},
    {"permissions", natives::ReadPermissions},
    {"features", natives::ListFeatures},
    {"requestFileDialog", natives::RequestFileDialog},
    {"registerFileFormat", natives::RegisterFileFormat},
    {"fetch", natives::Fetch},
    {"takeResponseBody", natives::TakeResponseBody},
    {"decodeUtf8", natives::DecodeUtf8},
    {"readChosenFile", natives::ReadChosenFile},
    {"writeChosenFile", natives::WriteChosenFile},
    {"releaseChosenFile", natives::ReleaseChosenFile},
    {"readDataFile", natives::ReadDataFile},
    {"writeDataFile", natives::WriteDataFile},
    {"removeDataFile", natives::RemoveDataFile},
    {"listDataFiles", natives::ListDataFiles},
    {"setCommandState", natives::SetCommandState},
    {"registerCommand", natives::RegisterCommand},
    {"showMessage", natives::ShowMessage},
    {"getSetting", natives::GetSetting},
    {"setSetting", natives::SetSetting},
    {"getDocumentData", natives::GetDocumentData},
    {"getEntityData", natives::GetEntityData},
    {"setEntityData", natives::SetEntityData},
    {"getSkpModelAttributes", natives::GetSkpModelAttributes},
    {"getSkpAttributes", natives::GetSkpAttributes},
    {"setDocumentData", natives::SetDocumentData},
}};

}  // namespace

// Natives call this first, so a caller that is no plugin gets this TypeError before any complaint
// about its arguments. The words finish the sentence: "read document data" gives "Only plugins can
// read document data".
const PluginNativeContext& CallingPlugin(const Call& call, std::string_view words) {
  const void* plugin = call.State().plugin;
  if (plugin == nullptr) throw MakeTypeError(fmt::format("Only plugins can {}", words));
  // The pointer is untyped and the cast checks nothing, so whatever sets the state's plugin must
  // store a PluginNativeContext there. The caller gets a reference to that same object, not a
  // copy.
  return *static_cast<const PluginNativeContext*>(plugin);
}

// Counts bytes, not characters, and the limit itself passes: with kPluginIdBytes, 256 bytes are
// accepted and 257 throw.
void RequireAtMost(const std::string& text, std::uint64_t limit, std::string_view what) {
  if (text.size() > limit) throw MakeRangeError(fmt::format("{} can't be longer than {} bytes", what, limit));
}

// The span points into the static table, so it stays valid for the whole run of the program and
// owns nothing.
std::span<const NativeFunction> PluginHostFunctions() { return kTable; }

}  // namespace scripting
