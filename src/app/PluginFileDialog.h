// The file browser for a plugin's file dialog: which dialog purpose each kind of plugin dialog
// opens, and the request that opens it in the folder the last file dialog ended in.
#pragma once

#include <filesystem>

#include "app/ShellGui.h"
#include "extensions/PluginDialogRequest.h"

/// Open 12, save 13, import 14, export 15, install 16; any other kind opens as an open dialog.
[[nodiscard]] FileDialogPurpose PluginDialogPurpose(extensions::PluginDialogKind kind);

/// The browser's request for `request`, starting in `folder`.
[[nodiscard]] FileDialogRequest PluginFileDialogRequest(extensions::PluginDialogRequest request,
                                                        std::filesystem::path folder);

/// Opens the plugin's dialog; false, opening and queuing nothing, while another dialog is open
/// or without an interface.
[[nodiscard]] bool OpenPluginFileDialog(ShellGui* shell, const std::filesystem::path& folder,
                                        extensions::PluginDialogRequest request);
