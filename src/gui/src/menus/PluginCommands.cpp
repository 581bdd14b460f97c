/*
 * Turns the plugins in the presentation state into menu entries and listens for their command
 * shortcuts. Neither path runs a plugin directly: a click or a key press appends a
 * RunPluginCommandAction with the plugin and command ids to the request list. Both use
 * IsPluginCommandEnabled, so they agree on what can run.
 */
#include "gui/PluginCommands.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <utility>

#include "gui/Shortcuts.h"

namespace gui {

std::vector<MenuEntry> GetExtensionsMenuEntries(const application::PresentationState& state, RequestList& requests) {
  std::vector<MenuEntry> entries;
  for (const extensions::PluginEntry& plugin : state.plugins) {
    if (!plugin.enabled) continue;
    // A plugin with an error becomes one disabled line with the error as tooltip, and its commands
    // are not listed.
    if (!plugin.error.empty()) {
      MenuEntry line = MenuEntry::Item(plugin.name + kPluginDidNotLoad, {}, false, {});
      line.tooltip = plugin.error;
      entries.push_back(std::move(line));
      continue;
    }
    std::vector<MenuEntry> items;
    for (const extensions::PluginCommandEntry& command : plugin.commands) {
      MenuEntry item = MenuEntry::Item(
          command.title, command.shortcut, IsPluginCommandEnabled(state, plugin, command),
          [&requests, pluginId = plugin.id, commandId = command.id] {
            requests.emplace_back(application::RunPluginCommandAction{pluginId, commandId});
          });
      item.tooltip = command.tip;
      item.toggle = command.checked;
      items.push_back(std::move(item));
    }
    if (items.empty()) items.push_back(MenuEntry::Item(kNoPluginCommands, {}, false, {}));
    entries.push_back(MenuEntry::Submenu(plugin.name, true, std::move(items)));
  }
  return entries;
}

void HandlePluginShortcuts(const application::PresentationState& state, int flags, RequestList& requests) {
  for (const extensions::PluginEntry& plugin : state.plugins) {
    for (const extensions::PluginCommandEntry& command : plugin.commands) {
      if (command.shortcut.empty() || !IsPluginCommandEnabled(state, plugin, command)) continue;
      const std::optional<KeyChord> chord = ParseShortcutText(command.shortcut);
      // Text that does not parse still shows in the menu but triggers nothing.
      if (!chord) continue;
      if (ImGui::Shortcut(*chord, 0, flags)) {
        requests.emplace_back(application::RunPluginCommandAction{plugin.id, command.id});
      }
    }
  }
}

}  // namespace gui
