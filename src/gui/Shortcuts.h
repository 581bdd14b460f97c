// The user's own keyboard shortcuts: command paths from the menu tree, shortcut texts and
// chords, the shortcuts in force and their dispatch, and the Keyboard Shortcuts window.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/MenuEntry.h"

namespace gui {

/// Command path to shortcut text, as "preferences.json" keeps it.
using ShortcutMap = std::map<std::string, std::string>;

/// An ImGui key chord: the key in the low bits, Ctrl 0x1000, Shift 0x2000, Alt 0x4000.
using KeyChord = int;

inline constexpr const char* kKeyboardShortcutsWindow = "Keyboard Shortcuts";

/// One command that can take a shortcut: a tool or a menu item with an action.
struct ShortcutCommand {
  std::string path;              ///< visible labels from the menu bar down, joined by " > "
  std::string shortcut;          ///< the item's own shortcut text; empty for none
  bool enabled = true;           ///< the item and every submenu above it
  std::function<void()> action;  ///< empty for a path that is not unique
};

/// One shortcut in force: the first command with the entry's path and the entry's chord.
struct ResolvedShortcut {
  const ShortcutCommand* command = nullptr;
  KeyChord chord = 0;
};

/// "Ctrl", "Alt" and "Shift" in any order, then one key: "A".."Z", "0".."9" or "F1".."F12".
[[nodiscard]] std::optional<KeyChord> ParseShortcutText(std::string_view text);
/// A menu item's own text, read as ParseShortcutText reads it, with a leading "Cmd+" as "Ctrl+".
[[nodiscard]] std::optional<KeyChord> ParseMenuShortcut(std::string_view text);
/// "Ctrl+", "Alt+", "Shift+" as held, then the key; nothing after them for another key.
[[nodiscard]] std::string KeyChordToText(KeyChord chord);
/// The label before any "##", without a leading icon glyph and spaces, after "prefix > ".
[[nodiscard]] std::string JoinCommandPath(std::string_view prefix, std::string_view label);
/// Appends every item with an action, depth first in menu order.
void CollectMenuCommands(const std::vector<MenuEntry>& entries, std::string_view prefix, bool parentEnabled,
                         std::vector<ShortcutCommand>& commands);

class ImShortcuts {
 public:
  /// Appends the menu's commands, takes the actions of duplicate paths, and writes the user's
  /// shortcuts in force into the items that have none of their own.
  static void UpdateCommands(std::vector<MenuEntry>& menus, const ShortcutMap& shortcuts,
                             std::vector<ShortcutCommand>& commands);
  /// The shortcuts in force, in the map's order of paths.
  [[nodiscard]] static std::vector<ResolvedShortcut> ResolveUserShortcuts(const std::vector<ShortcutCommand>& commands,
                                                                          const ShortcutMap& shortcuts);
  /// Runs each enabled command whose chord ImGui reports pressed with `flags`.
  static void RunPressedShortcuts(const std::vector<ShortcutCommand>& commands, const ShortcutMap& shortcuts,
                                  int flags);
  /// Refuses a chord without Ctrl or Alt (F1-F12 aside), a command's own and a reserved one.
  [[nodiscard]] static std::expected<void, std::string> ValidateShortcut(KeyChord chord,
                                                                         const std::vector<ShortcutCommand>& commands);

  /// Shows the window with nothing captured and no message, and focuses it.
  void Open();
  [[nodiscard]] bool IsOpen() const { return open; }
  [[nodiscard]] bool IsCapturingKeys() const { return open && capturingPath.has_value(); }
  /// The window; an assignment or a clear changes `shortcuts` and queues the whole map.
  void Draw(const std::vector<ShortcutCommand>& commands, ShortcutMap& shortcuts, RequestList& requests);
  /// One capture step: Escape stops, the first pressed key with its modifiers is checked.
  void CaptureKeys(const std::vector<ShortcutCommand>& commands, ShortcutMap& shortcuts, RequestList& requests);

  bool open = false;
  std::optional<std::string> capturingPath;
  std::string message;
  bool messageIsError = false;
  std::string filter;
};

}  // namespace gui
