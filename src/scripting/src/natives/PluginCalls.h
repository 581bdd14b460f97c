// What every plugin-only native shares: the calling-plugin rule that finds the run's plugin
// context, and the bodies built so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/PluginRecord.h"
#include "scripting/src/natives/Call.h"

namespace scripting {

/// The calling plugin's context; a call from a script or the console (no context) throws the
/// TypeError "Only plugins can {words}". Reads no argument.
const PluginNativeContext& CallingPlugin(const Call& call, std::string_view words);

/// Throws the RangeError "{what} can't be longer than {limit} bytes" when `text` is longer.
void RequireAtMost(const std::string& text, std::uint64_t limit, std::string_view what);

/// @name Limits of what plugins hand the host
/// @{
inline constexpr std::uint64_t kPluginIdBytes = 256;  ///< an id a plugin gives
inline constexpr std::uint64_t kPluginTextBytes = 65536;  ///< a text a plugin gives
inline constexpr std::size_t kMostWaitingDialogs = 100;  ///< file dialogs waiting per plugin run
inline constexpr std::size_t kMostFileFormats = 50;  ///< importers and exporters per plugin run
/// @}

/// @name Notices the host adds for plugins, under showMessage's rules
/// @{
inline constexpr std::size_t kMostPluginNotices = 100;  ///< notices waiting at most
inline constexpr std::size_t kPluginNoticeBytes = 4096;  ///< a longer one is cut at a whole character
/// Appends `text` unless kMostPluginNotices wait; a text over kPluginNoticeBytes is cut to them at a whole
/// character and ends in an ellipsis. False when nothing was added.
bool AppendNotice(std::vector<std::string>& notices, std::string text);
/// @}

namespace natives {

// CommandNatives.cpp
JSValue RegisterCommand(Call& call);
JSValue SetCommandState(Call& call);
JSValue ShowMessage(Call& call);

// SettingsNatives.cpp
JSValue GetSetting(Call& call);
JSValue SetSetting(Call& call);

// LocaleNatives.cpp
JSValue ReadLocale(Call& call);
JSValue ReadNumberFormat(Call& call);
JSValue ReadPermissions(Call& call);
JSValue ListFeatures(Call& call);

// ListenerNatives.cpp
JSValue SetListening(Call& call);

// ImageNatives.cpp
JSValue CreateImage(Call& call);
JSValue CreateImageFromPixels(Call& call);
JSValue ImagePixels(Call& call);
JSValue EncodeImagePng(Call& call);
JSValue LoadImage(Call& call);
JSValue DisposeImage(Call& call);

// DataFileNatives.cpp
JSValue ReadDataFile(Call& call);
JSValue WriteDataFile(Call& call);
JSValue RemoveDataFile(Call& call);
JSValue ListDataFiles(Call& call);
// FileNatives.cpp
JSValue RequestFileDialog(Call& call);
JSValue RegisterFileFormat(Call& call);
JSValue DecodeUtf8(Call& call);
JSValue ReadChosenFile(Call& call);
JSValue WriteChosenFile(Call& call);
JSValue ReleaseChosenFile(Call& call);
// NetworkNatives.cpp
JSValue Fetch(Call& call);
JSValue TakeResponseBody(Call& call);

// ToolNatives.cpp
JSValue SelectTool(Call& call);
JSValue SetViewportHooks(Call& call);

// PluginDataNatives.cpp
JSValue GetDocumentData(Call& call);
JSValue SetDocumentData(Call& call);
JSValue GetEntityData(Call& call);
JSValue SetEntityData(Call& call);
JSValue GetSkpModelAttributes(Call& call);
JSValue GetSkpAttributes(Call& call);
// TimerNatives.cpp
JSValue SetTimerDue(Call& call);

// ViewportNatives.cpp
JSValue ReadViewportState(Call& call);
JSValue SetViewportCamera(Call& call);
JSValue ProjectToViewport(Call& call);
JSValue ViewportRay(Call& call);
JSValue SelectedItems(Call& call);
// SurfaceNatives.cpp
JSValue AddSurface(Call& call);
JSValue SetSurfaceOpen(Call& call);
JSValue IsSurfaceOpen(Call& call);

}  // namespace natives
}  // namespace scripting
