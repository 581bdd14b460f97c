// What the window shows of each plugin and of each plugin surface, copied out of the plugin
// coordinator every frame: the plugin's facts, its commands, permissions and file formats, and
// the panels, dialogs, Properties sections and tool options it drew this frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugincontract/PluginWidgets.h"

namespace extensions {

/// One command or tool a plugin registered.
struct PluginCommandEntry {
  std::string id;
  std::string title;   ///< the menu entry's text
  std::string tip;     ///< the tooltip sentence; "" for none
  bool needsSelection = false;  ///< runs only while something is selected
  bool contextMenu = false;     ///< also in the viewport's right-click menu
  std::string shortcut;         ///< as registered; "" for none or when another command holds it
  bool enabled = true;          ///< the plugin's own enabled test, true without one
  std::optional<bool> checked;  ///< engaged for commands with a checked test (every tool)
  std::string icon;             ///< the SVG icon's text; "" for none
  bool toolbar = false;         ///< also a tool-bar button

  friend bool operator==(const PluginCommandEntry&, const PluginCommandEntry&) = default;
};

/// One permission a plugin asks for, described for the user.
struct PluginPermissionEntry {
  std::string text;
  bool granted = false;

  friend bool operator==(const PluginPermissionEntry&, const PluginPermissionEntry&) = default;
};

/// One importer or exporter a plugin registered.
struct PluginFileFormatEntry {
  std::string id;
  std::string name;                     ///< shown in menus and dialog titles
  std::vector<std::string> extensions;  ///< lower case, without the dot, never empty
  bool exporter = false;

  friend bool operator==(const PluginFileFormatEntry&, const PluginFileFormatEntry&) = default;
};

/// One plugin, in the plugin host's order.
struct PluginEntry {
  std::string id;
  std::string name;
  std::string version;
  std::string description;
  std::string author;
  bool builtIn = false;
  bool enabled = false;
  std::string error;  ///< why it did not load; "" when it did
  std::vector<PluginCommandEntry> commands;
  std::vector<PluginPermissionEntry> permissions;
  std::vector<PluginFileFormatEntry> fileFormats;
  std::string digest;  ///< of the installed files; "" for none
  /// The plugin catalog's word on these files: 0 not listed, 1 reviewed, 2 community, 3 the
  /// version is listed with other files.
  std::uint32_t catalogStatus = 0;

  friend bool operator==(const PluginEntry&, const PluginEntry&) = default;
};

/// What a surface is.
enum class PluginSurfaceKind : std::uint32_t {
  Panel = 0,
  Dialog = 1,
  Properties = 2,   ///< a section of the Properties panel
  ToolOptions = 3,  ///< the options of one of the plugin's tools
};

/// One panel, dialog, Properties section or tool's options of one plugin, as drawn this frame.
struct PluginSurfaceView {
  std::string pluginId;
  /// The plugin's start generation; every widget event for this surface carries it.
  std::uint64_t generation = 0;
  std::string surfaceId;
  std::string title;
  std::uint32_t kind = 0;  ///< a PluginSurfaceKind value
  bool modal = false;
  bool open = false;
  float width = 0.0f;  ///< the size the plugin asked for; 0 for none
  float height = 0.0f;
  /// The widgets to draw, images resolved; null for a closed surface or one without widgets.
  std::shared_ptr<const std::vector<plugincontract::PluginWidget>> widgets;
  std::string error;  ///< why it failed to draw; "" when it drew
};

}  // namespace extensions
