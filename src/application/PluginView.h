// What the interface shows of each plugin: its file formats and its commands, copied out of
// the plugin system each frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace application {

struct PluginFileFormatView {
  std::string id;
  std::string displayName;
  std::uint32_t direction = 0;  ///< 0 import, 1 export

  friend bool operator==(const PluginFileFormatView&, const PluginFileFormatView&) = default;
};

struct PluginCommandView {
  std::string id;
  std::string label;
  std::string shortcut;  ///< empty for none
  std::string description;
  std::optional<bool> checked;  ///< engaged for a command with an on/off state
  bool needsSelection = false;
  bool inContextMenu = false;
  bool inToolBar = false;
  std::string iconSvg;  ///< SVG text; empty for none
  bool available = false;

  friend bool operator==(const PluginCommandView&, const PluginCommandView&) = default;
};

struct PluginView {
  std::string id;
  std::string name;
  bool enabled = true;  ///< the user's switch
  std::string error;    ///< why it did not load; empty when it loaded
  std::vector<PluginFileFormatView> fileFormats;
  std::vector<PluginCommandView> commands;

  friend bool operator==(const PluginView&, const PluginView&) = default;
};

}  // namespace application
