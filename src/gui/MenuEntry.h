// Menu entries as plain values: the tree every menu is built as each frame, its makers, the
// routine that draws it, and the Select and Combine Solids lists both menus share.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application/AppRequest.h"
#include "application/PresentationState.h"

namespace gui {

/// The values of the enumerations requests carry as integers.
namespace selection_relation {
inline constexpr std::uint32_t kAllConnected = 0;
inline constexpr std::uint32_t kConnectedEdges = 1;
inline constexpr std::uint32_t kConnectedFaces = 2;
inline constexpr std::uint32_t kBoundingEdges = 3;
inline constexpr std::uint32_t kSameMaterial = 4;
}  // namespace selection_relation

namespace solid_combination {
inline constexpr std::uint32_t kUnion = 0;
inline constexpr std::uint32_t kSubtract = 1;
inline constexpr std::uint32_t kIntersect = 2;
inline constexpr std::uint32_t kTrim = 3;
inline constexpr std::uint32_t kSplit = 4;
inline constexpr std::uint32_t kOuterShell = 5;
}  // namespace solid_combination

namespace standard_view {
inline constexpr std::uint32_t kIso = 0;
inline constexpr std::uint32_t kTop = 1;
inline constexpr std::uint32_t kBottom = 2;
inline constexpr std::uint32_t kFront = 3;
inline constexpr std::uint32_t kBack = 4;
inline constexpr std::uint32_t kLeft = 5;
inline constexpr std::uint32_t kRight = 6;
}  // namespace standard_view

namespace interface_theme {
inline constexpr std::uint8_t kDark = 0;
inline constexpr std::uint8_t kLight = 1;
inline constexpr std::uint8_t kMatchSystem = 2;
}  // namespace interface_theme

/// One menu entry: an item, a submenu or a separator. Copying copies the subtree and actions.
struct MenuEntry {
  enum Kind : std::uint32_t { kItem = 0, kSubmenu = 1, kSeparator = 2 };

  std::uint32_t kind = kItem;
  std::string label;     ///< may hold an id after "###" and start with an icon glyph
  std::string shortcut;  ///< shown only; empty for none
  std::string tooltip;   ///< empty for none
  bool enabled = true;
  std::optional<bool> toggle;    ///< engaged for a toggle; ticked while true
  std::function<void()> action;  ///< run when clicked; may be empty
  std::vector<MenuEntry> children;

  [[nodiscard]] static MenuEntry Item(std::string label, std::string shortcut, bool enabled,
                                      std::function<void()> action);
  [[nodiscard]] static MenuEntry Toggle(std::string label, bool state, bool enabled, std::function<void()> action);
  [[nodiscard]] static MenuEntry Submenu(std::string label, bool enabled, std::vector<MenuEntry> children);
  [[nodiscard]] static MenuEntry Separator();
};

using RequestList = std::vector<AppRequest>;

/// An item whose action appends a fresh copy of `request` to `requests` each time it runs.
[[nodiscard]] MenuEntry MakeRequestMenuItem(RequestList& requests, std::string label, std::string shortcut,
                                            bool enabled, AppRequest request);
/// "Ctrl+" followed by `key` ("Shift+S" gives "Ctrl+Shift+S").
[[nodiscard]] std::string CtrlShortcut(std::string_view key);

/// Draws `entries` inside an open menu or popup: separators only between drawn entries, the
/// position pushed as the id, a click runs the action at once.
void DrawMenuEntries(const std::vector<MenuEntry>& entries);
/// Draws the top level of a menu bar: only submenus, each as a menu of its children.
void DrawMenuBarEntries(const std::vector<MenuEntry>& entries);

/// True when any of the three select-related flags is set.
[[nodiscard]] bool HasSelectRelatedEntries(const application::PresentationState& state);
/// "All Connected" .. "Same Material"; with `omitDisabled` the ones that cannot run are left out.
[[nodiscard]] std::vector<MenuEntry> GetSelectRelatedEntries(const application::PresentationState& state,
                                                             bool omitDisabled, RequestList& requests);
void DrawSelectRelatedEntries(const application::PresentationState& state, bool omitDisabled, RequestList& requests);
/// "Union" .. "Outer Shell". With `pickSolids` (the main menu) an operation that cannot run on
/// the selection stays enabled in an editable document and starts by picking the solids.
[[nodiscard]] std::vector<MenuEntry> GetCombineSolidsEntries(const application::PresentationState& state,
                                                             RequestList& requests, bool pickSolids);

/// The export flag is set, the command is available, and one that needs a selection has one.
[[nodiscard]] bool IsPluginCommandEnabled(const application::PresentationState& state,
                                          const extensions::PluginEntry& plugin,
                                          const extensions::PluginCommandEntry& command);

}  // namespace gui
