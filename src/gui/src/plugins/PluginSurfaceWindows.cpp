// Plugin surfaces in windows: panels float under their own identity, dialogs open centred
// (modal ones nested as a stack kept in step with the open ones), Properties sections fold in
// the Properties panel and a tool's options sit in the viewport's corner.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include "gui/PluginSurfaces.h"
#include "gui/WidgetKit.h"

namespace gui {
namespace {

using extensions::PluginSurfaceKind;
using extensions::PluginSurfaceView;

// The surface stores its kind as a plain number. Casting the enum to it, not the reverse, lets an
// unknown number simply match nothing; Draw then treats such a surface as a panel.
bool IsKind(const PluginSurfaceView& surface, PluginSurfaceKind kind) {
  return surface.kind == static_cast<std::uint32_t>(kind);
}

// Both sides must be positive: 300 by 0 counts as no size, and so does a negative or NaN side,
// which PluginExtent turns into 0.
bool HasSize(const PluginSurfaceView& surface) {
  return PluginExtent(surface.width) > 0.0f && PluginExtent(surface.height) > 0.0f;
}

// Without a size the dialog fits its content in every frame; with one, the user can resize it.
ImGuiWindowFlags DialogFlags(const PluginSurfaceView& surface) {
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse;
  if (!HasSize(surface)) flags |= ImGuiWindowFlags_AlwaysAutoResize;
  return flags;
}

// Asks about the window being drawn, so it must be called between its begin and end. The false
// turns off key repeat: holding Escape counts once.
bool EscapeInFocusedWindow() {
  return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && ImGui::IsKeyPressed(ImGuiKey_Escape, false);
}

// Nothing closes here: the surface stays open in the state until the request is carried out.
void RequestClose(const PluginSurfaceView& surface, std::vector<AppRequest>& requests) {
  requests.emplace_back(application::SetPluginSurfaceOpenAction{surface.pluginId, surface.surfaceId, false});
}

}  // namespace

// ImGui restarts its ID hash at "###", so a '#' from a plugin must not reach the name. '%' is
// escaped too, to keep different texts apart: "a#b" becomes "a%23b", while "a%23b" becomes
// "a%2523b".
std::string EscapePluginIdentity(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '%') {
      escaped += "%25";
    } else if (c == '#') {
      escaped += "%23";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// ImGui takes the window's ID from the part after "###", so a plugin can change the title without
// losing the window's place and size.
std::string PluginSurfaceWindowName(const PluginSurfaceView& surface) {
  return surface.title + "###plugin:" + EscapePluginIdentity(surface.pluginId) + "/" +
         EscapePluginIdentity(surface.surfaceId);
}

void DrawPluginSurfaceContent(const PluginSurfaceView& surface, const model::UnitSettings& units,
                              std::vector<AppRequest>& requests) {
  if (!surface.error.empty()) Text(surface.error, TextTone::Error);
  if (!surface.widgets) return;
  // Events are gathered locally first, then each is wrapped with the plugin, surface and
  // generation it came from, which the widgets themselves don't know.
  std::vector<plugincontract::PluginWidgetEvent> events;
  DrawPluginWidgetList(*surface.widgets, units, events);
  for (plugincontract::PluginWidgetEvent& event : events) {
    requests.emplace_back(
        application::PluginUiInputAction{surface.pluginId, surface.surfaceId, surface.generation, std::move(event)});
  }
}

// Must come right before the dialog's begin call, since these settings go to the next window. The
// centre is applied on appearing, so a dialog can be moved while open; a given size applies on
// first use, so a later resize is kept.
void ImPluginSurfaces::PlaceDialog(const PluginSurfaceView& surface) {
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  if (!HasSize(surface)) {
    ImGui::SetNextWindowSizeConstraints({280.0f, 0.0f}, {480.0f, kMostPluginExtent});
  } else {
    ImGui::SetNextWindowSize({PluginExtent(surface.width), PluginExtent(surface.height)}, ImGuiCond_FirstUseEver);
  }
}

void ImPluginSurfaces::Draw(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  // Points into state.pluginSurfaces, which doesn't change during the call.
  std::vector<const PluginSurfaceView*> modal;
  for (const PluginSurfaceView& surface : state.pluginSurfaces) {
    if (!surface.open || IsKind(surface, PluginSurfaceKind::Properties) ||
        IsKind(surface, PluginSurfaceKind::ToolOptions)) {
      continue;
    }
    const bool dialog = IsKind(surface, PluginSurfaceKind::Dialog);
    if (dialog && surface.modal) {
      modal.push_back(&surface);
      continue;
    }
    ImGuiWindowFlags flags = ImGuiWindowFlags_None;
    if (dialog) {
      PlaceDialog(surface);
      flags = DialogFlags(surface);
    } else {
      const ImVec2 size =
          HasSize(surface) ? ImVec2{PluginExtent(surface.width), PluginExtent(surface.height)} : ImVec2{320, 420};
      ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
    }
    bool open = true;
    const std::string name = PluginSurfaceWindowName(surface);
    if (ImGui::Begin(name.c_str(), &open, flags)) {
      DrawPluginSurfaceContent(surface, state.modelUnits, requests);
      if (dialog && EscapeInFocusedWindow()) open = false;
    }
    ImGui::End();
    // Covers both the title bar's close button, which clears open through the pointer, and Escape
    // in a dialog.
    if (!open) RequestClose(surface, requests);
  }

  // The modal stack follows the open modal dialogs: the first level whose dialog closed goes,
  // with every level above it; those still open are opened again above the ones kept.
  std::vector<const PluginSurfaceView*> drawn;
  // With A, B and C stacked and B closed, A is kept, B's popup is closed along with C's, and the
  // stack shrinks to one level. C is then added to drawn after A and opened again at level 1.
  for (std::size_t level = 0; level < modalStack_.size(); ++level) {
    const auto found = std::find_if(modal.begin(), modal.end(), [&](const PluginSurfaceView* surface) {
      return PluginSurfaceWindowName(*surface) == modalStack_[level].windowName;
    });
    // A dialog can hold one level; a second level that finds the same one counts as closed.
    if (found != modal.end() && std::find(drawn.begin(), drawn.end(), *found) == drawn.end()) {
      drawn.push_back(*found);
      continue;
    }
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Popups from elsewhere may share ImGui's stack, so the index is found by ID instead of being
    // taken from the level.
    for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
      if (g.OpenPopupStack[i].PopupId == modalStack_[level].popupId) {
        ImGui::ClosePopupToLevel(i, true);
        break;
      }
    }
    modalStack_.resize(level);
    break;
  }
  for (const PluginSurfaceView* surface : modal) {
    if (std::find(drawn.begin(), drawn.end(), surface) == drawn.end()) drawn.push_back(surface);
  }
  DrawModalDialogs(drawn, 0, state.modelUnits, requests);
}

void ImPluginSurfaces::DrawModalDialogs(const std::vector<const PluginSurfaceView*>& dialogs, std::size_t level,
                                        const model::UnitSettings& units, std::vector<AppRequest>& requests) {
  if (level >= dialogs.size()) return;
  const PluginSurfaceView& surface = *dialogs[level];
  const std::string name = PluginSurfaceWindowName(surface);
  // The ID depends on the window being drawn, so it has to be taken in the same place as OpenPopup
  // and BeginPopupModal for all three to agree.
  const ImGuiID popupId = ImGui::GetID(name.c_str());
  // Draw has cut the stack down to the levels that still match, so at most this one level is
  // missing.
  if (modalStack_.size() <= level) modalStack_.push_back({name, popupId});
  if (!ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None)) ImGui::OpenPopup(name.c_str());
  PlaceDialog(surface);
  bool open = true;
  if (ImGui::BeginPopupModal(name.c_str(), &open, DialogFlags(surface))) {
    DrawPluginSurfaceContent(surface, units, requests);
    if (EscapeInFocusedWindow()) open = false;
    // The next dialog is begun inside this one, before EndPopup, because ImGui stacks a popup
    // above another only when it is nested in it.
    DrawModalDialogs(dialogs, level + 1, units, requests);
    ImGui::EndPopup();
  }
  // Stands outside the block because BeginPopupModal returns false once the close button has
  // cleared open.
  if (!open) RequestClose(surface, requests);
}

void ImPluginSurfaces::DrawToolOptions(const application::PresentationState& state, float minX, float minY, float maxX,
                                       float maxY, std::vector<AppRequest>& requests) {
  const float width = maxX - minX;
  const float height = maxY - minY;
  for (const PluginSurfaceView& surface : state.pluginSurfaces) {
    if (!surface.open || !IsKind(surface, PluginSurfaceKind::ToolOptions)) continue;
    ImGui::SetNextWindowPos({minX + 12.0f, minY + 12.0f}, ImGuiCond_Always, {0.0f, 0.0f});
    // 24 is the margin of 12 on both sides. A viewport 300 wide allows 276; one 200 wide still
    // gives 220, so the maximum never drops below the minimum.
    ImGui::SetNextWindowSizeConstraints({220.0f, 0.0f},
                                        {std::max(220.0f, std::min(360.0f, width - 24.0f)), std::max(0.0f, height - 24.0f)});
    const std::string name = PluginSurfaceWindowName(surface);
    // Without a title bar the title is drawn as a heading below, and the window doesn't take the
    // focus from the viewport when it appears.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
    if (ImGui::Begin(name.c_str(), nullptr, flags)) {
      Heading(surface.title);
      DrawPluginSurfaceContent(surface, state.modelUnits, requests);
    }
    ImGui::End();
  }
}

void ImPluginSurfaces::DrawPropertiesSections(const application::PresentationState& state,
                                              std::vector<AppRequest>& requests) {
  for (const PluginSurfaceView& surface : state.pluginSurfaces) {
    if (!surface.open || !IsKind(surface, PluginSurfaceKind::Properties)) continue;
    const std::string scope =
        "plugin:" + EscapePluginIdentity(surface.pluginId) + "/" + EscapePluginIdentity(surface.surfaceId);
    // The sections share one window, so the scope keeps equal titles or widget keys of two
    // surfaces from clashing.
    ImGui::PushID(scope.c_str());
    Spacing();
    if (BeginSection(surface.title, true)) DrawPluginSurfaceContent(surface, state.modelUnits, requests);
    ImGui::PopID();
  }
}

std::vector<MenuEntry> ImPluginSurfaces::MenuEntries(const application::PresentationState& state,
                                                     std::vector<AppRequest>& requests) {
  std::vector<MenuEntry> entries;
  for (const PluginSurfaceView& surface : state.pluginSurfaces) {
    if (!IsKind(surface, PluginSurfaceKind::Panel)) continue;
    // The action copies the ids and the open state but keeps a pointer to requests, so that vector
    // must outlive the entries. It asks for the opposite of the state seen when the menu was
    // built.
    entries.push_back(MenuEntry::Toggle(
        surface.title, surface.open, true,
        [requests = &requests, pluginId = surface.pluginId, surfaceId = surface.surfaceId, open = surface.open] {
          requests->emplace_back(application::SetPluginSurfaceOpenAction{pluginId, surfaceId, !open});
        }));
  }
  return entries;
}

}  // namespace gui
