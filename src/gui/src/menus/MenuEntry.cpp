// The menu entry makers, the drawing of entry lists, and the shared Select and Combine Solids
// lists.
#include "gui/MenuEntry.h"

#include <imgui.h>

#include <array>
#include <utility>

namespace gui {

MenuEntry MenuEntry::Item(std::string label, std::string shortcut, bool enabled, std::function<void()> action) {
  MenuEntry entry;
  entry.kind = kItem;
  entry.label = std::move(label);
  entry.shortcut = std::move(shortcut);
  entry.enabled = enabled;
  entry.action = std::move(action);
  return entry;
}

// Setting the optional at all marks the entry as a toggle: an off toggle holds false, while a
// plain item holds nothing. DrawMenuEntries draws both without a tick.
MenuEntry MenuEntry::Toggle(std::string label, bool state, bool enabled, std::function<void()> action) {
  MenuEntry entry = Item(std::move(label), {}, enabled, std::move(action));
  entry.toggle = state;
  return entry;
}

MenuEntry MenuEntry::Submenu(std::string label, bool enabled, std::vector<MenuEntry> children) {
  MenuEntry entry;
  entry.kind = kSubmenu;
  entry.label = std::move(label);
  entry.enabled = enabled;
  entry.children = std::move(children);
  return entry;
}

MenuEntry MenuEntry::Separator() {
  MenuEntry entry;
  entry.kind = kSeparator;
  return entry;
}

// The action holds the address of requests, so that list must outlive the entry and all copies of
// its action.
MenuEntry MakeRequestMenuItem(RequestList& requests, std::string label, std::string shortcut, bool enabled,
                              AppRequest request) {
  // The item keeps its request; each run appends a copy, so it can fire on a later frame.
  return MenuEntry::Item(std::move(label), std::move(shortcut), enabled,
                         [list = &requests, kept = std::move(request)] { list->push_back(kept); });
}

std::string CtrlShortcut(std::string_view key) { return "Ctrl+" + std::string(key); }

// Separators are only remembered, then drawn just before the next real entry. Leading, trailing
// and doubled ones therefore vanish: separator, A, separator, separator, B, separator draws as A,
// one line, B. Callers can drop entries without tidying the separators around them.
void DrawMenuEntries(const std::vector<MenuEntry>& entries) {
  bool drawnAny = false;
  bool separatorPending = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& entry = entries[i];
    if (entry.kind == MenuEntry::kSeparator) {
      // Taking drawnAny instead of true is what drops a separator that comes before the first
      // drawn entry.
      separatorPending = drawnAny;
      continue;
    }
    if (separatorPending) ImGui::Separator();
    // The index keeps two entries with the same label apart. Separators count too, so adding an
    // entry shifts the IDs of those after it.
    ImGui::PushID(static_cast<int>(i));
    if (entry.kind == MenuEntry::kSubmenu) {
      const bool open = ImGui::BeginMenu(entry.label.c_str(), entry.enabled);
      // The tooltip belongs to the item submitted last, so it must be set before the children are
      // drawn.
      if (!entry.tooltip.empty()) ImGui::SetItemTooltip("%s", entry.tooltip.c_str());
      // EndMenu may only follow a BeginMenu that returned true.
      if (open) {
        DrawMenuEntries(entry.children);
        ImGui::EndMenu();
      }
    } else {
      const bool ticked = entry.toggle.value_or(false);
      const bool clicked = ImGui::MenuItem(
          entry.label.c_str(), entry.shortcut.empty() ? nullptr : entry.shortcut.c_str(), ticked, entry.enabled);
      if (!entry.tooltip.empty()) ImGui::SetItemTooltip("%s", entry.tooltip.c_str());
      // An empty std::function throws when called, so an entry without an action is drawn but does
      // nothing. The action runs while this loop still reads entries, so it must not change the
      // list being drawn.
      if (clicked && entry.enabled && entry.action) entry.action();
    }
    ImGui::PopID();
    drawnAny = true;
    separatorPending = false;
  }
}

// Top-level items and separators are skipped here; only submenus reach the bar, and their contents
// go through DrawMenuEntries.
void DrawMenuBarEntries(const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& entry : entries) {
    if (entry.kind != MenuEntry::kSubmenu) continue;
    if (ImGui::BeginMenu(entry.label.c_str(), entry.enabled)) {
      DrawMenuEntries(entry.children);
      ImGui::EndMenu();
    }
  }
}

// These are the same three flags that enable the rows of GetSelectRelatedEntries, so the result is
// true exactly when omitDisabled would leave at least one row. A row with a new flag needs that
// flag here too.
bool HasSelectRelatedEntries(const application::PresentationState& state) {
  return state.holdsEdgeOrFace || state.holdsFace || state.holdsPainted;
}

// With only holdsFace set, omitDisabled gives the single entry Bounding Edges; without it all five
// come back and the other four are disabled.
std::vector<MenuEntry> GetSelectRelatedEntries(const application::PresentationState& state, bool omitDisabled,
                                               RequestList& requests) {
  struct Row {
    const char* label;
    std::uint32_t relation;
    bool enabled;
  };
  const std::array<Row, 5> rows{{
      {"All Connected", selection_relation::kAllConnected, state.holdsEdgeOrFace},
      {"Connected Edges", selection_relation::kConnectedEdges, state.holdsEdgeOrFace},
      {"Connected Faces", selection_relation::kConnectedFaces, state.holdsEdgeOrFace},
      {"Bounding Edges", selection_relation::kBoundingEdges, state.holdsFace},
      {"Same Material", selection_relation::kSameMaterial, state.holdsPainted},
  }};
  std::vector<MenuEntry> entries;
  for (const Row& row : rows) {
    if (omitDisabled && !row.enabled) continue;
    entries.push_back(
        MakeRequestMenuItem(requests, row.label, {}, row.enabled, application::SelectRelatedAction{row.relation}));
  }
  return entries;
}

void DrawSelectRelatedEntries(const application::PresentationState& state, bool omitDisabled, RequestList& requests) {
  DrawMenuEntries(GetSelectRelatedEntries(state, omitDisabled, requests));
}

// Each row is tied to one flag of the state, and a solidMessage blocks all rows at once. With
// pickSolids, a row that does not fit the selection can still be offered, because the solids are
// clicked afterwards.
std::vector<MenuEntry> GetCombineSolidsEntries(const application::PresentationState& state, RequestList& requests,
                                               bool pickSolids) {
  struct Row {
    const char* label;
    std::uint32_t operation;
    bool flag;
    const char* description;
  };
  const std::array<Row, 6> rows{{
      {"Union", solid_combination::kUnion, state.canUnion, "Joins the selected solids into one."},
      {"Subtract", solid_combination::kSubtract, state.canSubtract,
       "Cuts the first selected solid out of the second and removes it."},
      {"Intersect", solid_combination::kIntersect, state.canUnion, "Keeps only what all selected solids share."},
      {"Trim", solid_combination::kTrim, state.canSubtract,
       "Cuts the first selected solid out of the second and keeps it."},
      {"Split", solid_combination::kSplit, state.canSubtract,
       "Separates two solids into what each has alone and what they share."},
      {"Outer Shell", solid_combination::kOuterShell, state.canOuterShell,
       "Keeps only the outside of the selected solids, without inner faces or hollows."},
  }};
  std::vector<MenuEntry> entries;
  for (const Row& row : rows) {
    const bool applies = row.flag && state.solidMessage.empty();
    bool enabled = applies;
    std::string tooltip = row.description;
    // Picking makes the row depend on canEdit alone. With canSubtract false and canEdit true, Trim
    // is enabled and its tooltip gains the extra sentence; a solidMessage is not shown in this
    // case.
    if (!applies && pickSolids) {
      enabled = state.canEdit;
      tooltip += " Click the solids one after the other.";
    } else if (!applies && !state.solidMessage.empty()) {
      tooltip = state.solidMessage;
    }
    MenuEntry entry = MakeRequestMenuItem(requests, row.label, {}, enabled,
                                          application::CombineSolidsAction{row.operation, pickSolids});
    entry.tooltip = std::move(tooltip);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Both the menu and the key dispatch for plugin commands ask this, so a key cannot run a command
// that its menu item shows as disabled.
bool IsPluginCommandEnabled(const application::PresentationState& state, const extensions::PluginEntry& /*plugin*/,
                            const extensions::PluginCommandEntry& command) {
  return state.canExport && command.enabled && (!command.needsSelection || state.hasSelection);
}

}  // namespace gui
