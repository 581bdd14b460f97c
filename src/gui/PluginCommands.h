// Plugin commands in the window: the Extensions menu's entries, one submenu per enabled
// plugin (or a line saying it did not load), and the plugin commands' keyboard shortcuts.
#pragma once

#include <vector>

#include "application/PresentationState.h"
#include "gui/MenuEntry.h"

namespace gui {

/// " (did not load)", after the plugin's name.
inline constexpr const char* kPluginDidNotLoad = " (did not load)";
inline constexpr const char* kNoPluginCommands = "No commands";

/// In plugin order: a submenu of its commands for each enabled plugin that loaded ("No
/// commands" when it has none), a disabled line with its error as tooltip for one that did not
/// load, nothing for a plugin turned off. Choosing a command appends one run request to
/// `requests`, which must outlive the entries.
[[nodiscard]] std::vector<MenuEntry> GetExtensionsMenuEntries(const application::PresentationState& state,
                                                              RequestList& requests);

/// Appends a run request for every enabled plugin command whose shortcut ImGui reports pressed
/// this frame with `flags` (the modifiers held must be exactly the shortcut's), in plugin and
/// command order. Called inside the frame.
void HandlePluginShortcuts(const application::PresentationState& state, int flags, RequestList& requests);

}  // namespace gui
