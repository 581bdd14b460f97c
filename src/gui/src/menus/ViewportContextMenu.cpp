// The viewport context menu's groups, the texture position options, and its opening and
// dismissal rules.
#include "gui/ViewportContextMenu.h"

#include <imgui.h>

#include <string>

namespace gui {
namespace {

// Turns the context menu record in the presentation state into an ImGui popup, and the chosen
// items into requests appended to the caller's list. A record with a new serial opens the popup.
// Later frames redraw it, as texture position commands or as grouped edit items that are left out
// when they don't apply. A small helper places the lines between groups. When the popup goes away
// and the frame has queued nothing, a dismiss request is queued instead, so the order of opening,
// drawing and checking within Draw matters.
constexpr const char* kPopup = "Viewport context menu";

/// Draws the groups of one menu, with a line before a group's first item when anything
/// stands above it.
class Groups {
 public:
  /// Starts a new group.
  void Next() { groupStarted_ = false; }
  /// Call before drawing an item that is shown.
  void Shown() {
    // The line is drawn late, by a group's first visible item and not by Next(). A group with
    // nothing to show therefore leaves no doubled or trailing line: if group 2 of 3 is empty,
    // group 3 still gets one line.
    if (!groupStarted_ && drawnAny_) ImGui::Separator();
    groupStarted_ = true;
    drawnAny_ = true;
  }
  // Returns true in the frame the item is clicked. A hidden item leaves the group state untouched,
  // while a greyed one counts as drawn.
  bool Item(const char* label, bool shown, bool enabled = true, bool selected = false) {
    if (!shown) return false;
    Shown();
    // ImGui takes selected before enabled, the reverse of this method's own parameters.
    return ImGui::MenuItem(label, nullptr, selected, enabled);
  }
  [[nodiscard]] bool DrawnAny() const { return drawnAny_; }

 private:
  bool drawnAny_ = false;
  bool groupStarted_ = false;
};

std::string UndoLabel(const char* verb, const std::string& name) { return std::string(verb) + " " + name; }

}  // namespace

void ViewportContextMenu::DrawTexturePositionOptions(const application::PresentationState& state, bool fixedPins,
                                                     RequestList& requests) {
  // The numbers are a contract with whatever carries out the action: 0 ends, 1 resets, 2 and 3
  // flip, 4 to 6 rotate by 90, 180 and 270, and 7 is the pins entry. Renumbering one side alone
  // would run the wrong command.
  const auto command = [&](std::uint32_t value) {
    requests.emplace_back(application::TexturePositionCommandAction{value});
  };
  if (ImGui::MenuItem("Done")) command(0);
  if (ImGui::MenuItem("Reset")) command(1);
  ImGui::Separator();
  if (ImGui::BeginMenu("Flip")) {
    if (ImGui::MenuItem("Left/Right")) command(2);
    if (ImGui::MenuItem("Up/Down")) command(3);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Rotate")) {
    if (ImGui::MenuItem("90")) command(4);
    if (ImGui::MenuItem("180")) command(5);
    if (ImGui::MenuItem("270")) command(6);
    ImGui::EndMenu();
  }
  if (ImGui::MenuItem("Fixed Pins", nullptr, fixedPins)) command(7);
  ImGui::Separator();
  // Undo and Redo are greyed here when unavailable, whereas the general menu in Draw leaves them
  // out.
  if (ImGui::MenuItem(UndoLabel("Undo", state.undoName).c_str(), nullptr, false, state.canUndo)) {
    requests.emplace_back(application::UndoAction{});
  }
  if (ImGui::MenuItem(UndoLabel("Redo", state.redoName).c_str(), nullptr, false, state.canRedo)) {
    requests.emplace_back(application::RedoAction{});
  }
}

// Call this in frames without a record too: closing a stale popup and noticing a dismissal both
// happen here. An empty callback hides its item.
void ViewportContextMenu::Draw(const application::PresentationState& state, bool& propertiesOpen, RequestList& requests,
                               const std::function<void()>& editText3d, const std::function<void()>& divide,
                               const std::function<void()>& soften) {
  // Asked for in the frame after the click: closing the popup gives the focus back to the
  // window under it. The panel's window is found by its id part alone, "###Properties".
  if (focusProperties_) {
    focusProperties_ = false;
    ImGui::SetWindowFocus(kPropertiesWindowId);
  }
  const application::ViewportMenuState* record = state.contextMenu ? &*state.contextMenu : nullptr;
  const bool active = record != nullptr && state.canEdit;
  // Comparing serials opens the popup once per record, although the record may stay in the state
  // for many frames. With lastRequest_ at 4, serial 5 opens it; in the next frame 5 equals 5 and
  // nothing happens, so a dismissed menu stays shut. While editing is not allowed the serial is
  // not consumed.
  if (active && record->serial != lastRequest_) {
    lastRequest_ = record->serial;
    open_ = true;
    ImGui::SetNextWindowPos({record->point[0], record->point[1]}, 0, {0, 0});
    ImGui::OpenPopup(kPopup, 0);
  }
  // The list may already hold requests from elsewhere, so the size is noted to tell whether this
  // menu added one.
  const std::size_t queuedBefore = requests.size();
  if (ImGui::BeginPopup(kPopup, 0)) {
    // The record was withdrawn or editing ended while the popup was up, so there is nothing left
    // to act on.
    if (!active) {
      ImGui::CloseCurrentPopup();
    } else if (record->textureMode) {
      DrawTexturePositionOptions(state, record->fixedPins, requests);
    } else {
      // Selected view items are enough for Erase and the selection commands; Properties asks for
      // hasSelection itself.
      const bool selected = state.hasSelection || state.hasSelectedViewItems;
      const auto queue = [&](AppRequest request) { requests.push_back(std::move(request)); };
      Groups g;
      if (g.Item("Edit 3D Text...", static_cast<bool>(editText3d))) editText3d();
      if (g.Item("Properties", state.hasSelection)) {
        propertiesOpen = true;
        // No request is queued for this item, so unless something else was added during the menu,
        // the check at the end of Draw sends the dismissal.
        focusProperties_ = true;
      }
      if (g.Item("Zoom Selection", state.canZoomSelection)) queue(application::ZoomSelectionAction{});
      g.Next();
      if (g.Item("Erase", selected)) queue(application::DeleteSelectionAction{});
      if (g.Item("Cut", state.canCut)) queue(application::CutAction{});
      if (g.Item("Copy", state.canCopy)) queue(application::CopyAction{});
      if (g.Item("Paste", state.canPaste)) queue(application::PasteAction{});
      if (g.Item("Paste in Place", state.canPaste)) queue(application::PasteInPlaceAction{});
      g.Next();
      if (g.Item("Hide", record->canHide)) queue(application::HideSelectionAction{});
      // The action's number tells the three variants apart: 0 for Unhide, 1 for the last, 2 for
      // all.
      if (g.Item("Unhide", record->canUnhide)) queue(application::UnhideAction{0});
      if (g.Item("Unhide Last", record->hiddenElementsExist)) queue(application::UnhideAction{1});
      if (g.Item("Unhide All", record->someCandidateHidden)) queue(application::UnhideAction{2});
      g.Next();
      if (record->texture) {
        // A submenu does not pass through Item(), so it reports itself. Without this call its
        // group would lack the line above it.
        g.Shown();
        if (ImGui::BeginMenu("Texture")) {
          if (ImGui::MenuItem("Position")) {
            queue(application::PositionTextureAction{record->texture->face, record->texture->hit});
          }
          if (ImGui::MenuItem("Reset Position", nullptr, false, record->texture->resetAllowed)) {
            queue(application::ResetTexturePositionAction{record->texture->face});
          }
          ImGui::EndMenu();
        }
      }
      g.Next();
      if (g.Item("Make Component...", state.canMakeComponent)) queue(application::RequestMakeComponentAction{});
      if (g.Item("Make Group", state.canGroup)) queue(application::MakeGroupAction{});
      if (g.Item("Explode", state.canExplode)) queue(application::ExplodeSelectionAction{});
      if (g.Item("Make Unique", state.canMakeUnique)) queue(application::MakeUniqueAction{});
      if (g.Item("Make Faces", state.canMakeFaces)) queue(application::MakeFacesAction{});
      // The state must allow the command and the callback must be set; an empty std::function
      // throws when called.
      if (g.Item("Divide...", state.canDivide && static_cast<bool>(divide))) divide();
      if (g.Item("Soften/Smooth Edges", state.canSoften && static_cast<bool>(soften))) soften();
      if (g.Item("Unsoften Edges", state.canUnsoften)) queue(application::SetEdgesSoftAction{false, false});
      if (state.canIntersect) {
        g.Shown();
        if (ImGui::BeginMenu("Intersect Faces")) {
          if (ImGui::MenuItem("With Model")) queue(application::IntersectFacesAction{0});
          if (ImGui::MenuItem("With Selection")) queue(application::IntersectFacesAction{1});
          if (ImGui::MenuItem("With Context")) queue(application::IntersectFacesAction{2});
          ImGui::EndMenu();
        }
      }
      if (state.canOuterShell) {
        g.Shown();
        if (ImGui::BeginMenu("Combine Solids")) {
          DrawMenuEntries(GetCombineSolidsEntries(state, requests, false));
          ImGui::EndMenu();
        }
      }
      g.Next();
      if (g.Item("Active Cut", record->sectionPlaneSelected, true, record->sectionPlaneActive)) {
        queue(application::ToggleSectionCutAction{});
      }
      if (g.Item("Reverse", record->sectionPlaneSelected)) queue(application::ReverseSectionPlaneAction{});
      if (g.Item("Align View", record->sectionPlaneSelected)) queue(application::AlignViewToSectionAction{});
      g.Next();
      // The target is tested first, so without one neither the item nor the dereference below is
      // reached.
      if (record->openTarget && g.Item(record->openLabel.c_str(), true)) {
        queue(application::EnterContextAction{*record->openTarget});
      }
      // An empty label means there is no context to leave. Item() returns before ImGui sees the
      // label, which would otherwise serve as an empty id.
      if (g.Item(record->closeLabel.c_str(), !record->closeLabel.empty())) queue(application::LeaveContextAction{});
      if (g.Item("Deselect All", selected)) queue(application::ClearSelectionAction{});
      if (g.Item("Invert Selection", selected)) queue(application::InvertSelectionAction{});
      if (HasSelectRelatedEntries(state)) {
        g.Shown();
        if (ImGui::BeginMenu("Select")) {
          DrawSelectRelatedEntries(state, true, requests);
          ImGui::EndMenu();
        }
      }
      g.Next();
      for (const extensions::PluginEntry& plugin : state.plugins) {
        // The plugin and command ids go on the id stack so that two commands with the same title
        // remain separate items. Both pops must run even when the item is hidden.
        ImGui::PushID(plugin.id.c_str());
        for (const extensions::PluginCommandEntry& command : plugin.commands) {
          ImGui::PushID(command.id.c_str());
          // Context commands act on what was clicked: none without a selection.
          const bool shown = command.contextMenu && selected && IsPluginCommandEnabled(state, plugin, command);
          if (g.Item(command.title.c_str(), shown)) {
            queue(application::RunPluginCommandAction{plugin.id, command.id});
          }
          ImGui::PopID();
        }
        ImGui::PopID();
      }
      g.Next();
      if (g.Item(UndoLabel("Undo", state.undoName).c_str(), state.canUndo)) queue(application::UndoAction{});
      if (g.Item(UndoLabel("Redo", state.redoName).c_str(), state.canRedo)) queue(application::RedoAction{});
      // With no item to show, the popup would be an empty box. Closing it here lets the check
      // below report the dismissal in the same frame.
      if (!g.DrawnAny()) ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  // The popup id depends on the id stack, so this test must stay at the level of OpenPopup and
  // BeginPopup. It catches a chosen item, a click outside and Escape alike.
  if (open_ && !ImGui::IsPopupOpen(kPopup, 0)) {
    open_ = false;
    // A queued choice stands in for the dismissal. If the list held 2 requests on entry and holds
    // 3 now, nothing is added; if it still holds 2, the dismissal goes out.
    if (active && requests.size() == queuedBefore) requests.emplace_back(application::DismissContextMenuAction{});
  }
}

}  // namespace gui
