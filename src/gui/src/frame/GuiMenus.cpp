// The main menu bar: the menus, the document title, the import notes item, the agent notice
// and the version, then the application's own shortcuts.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "base/Version.h"
#include "gui/MainMenu.h"
#include "gui/ModelSettings.h"
#include "gui/PluginCommands.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "gui/src/frame/GuiData.h"
#include "render/gpu/Gpu.h"

namespace gui {
namespace {

// Builds the menu model, draws the menu bar from it, and turns clicks and key chords into entries
// of the request list the caller passes in. GetMenuBarMenus ties the entries to this object's
// panels and flags; DrawMenus draws them, fits the title and notices into the space left, then
// checks the shortcuts. DrawBars draws the remaining bars and popups and shares the panel flags
// and the shortcutCommands list with DrawMenus. This route claims a chord ahead of windows and
// active items, so DrawMenus has to stop early while the keys belong to something else.
constexpr ImGuiInputFlags kGlobalRoute = ImGuiInputFlags_RouteGlobalHigh;

// Asking also registers the chord's route with ImGui for the frame. A condition that fails before
// this call therefore leaves the chord unclaimed.
bool Pressed(ImGuiKeyChord chord) { return ImGui::Shortcut(chord, 0, kGlobalRoute); }

}  // namespace

// The context carries pointers to this object's fields and lambdas that capture this, so entries
// built from it must not outlive the object.
std::vector<MenuEntry> Gui::Data::GetMenuBarMenus(const application::PresentationState& state,
                                                  std::vector<AppRequest>& requests) {
  MainMenuContext context;
  context.options = options;
  context.environment = &environment;
  context.theme = &themeMode;
  context.themeChangePending = &themeChangePending;
  context.recoveryFiles = &recoveryFilesEnabled;
  context.usageStatistics = &usageStatisticsEnabled;
  context.modelSettingsOpen = &modelSettingsOpen;
  context.diagnosticsOpen = &diagnosticsOpen;
  context.propertiesOpen = &propertiesOpen;
  context.openDivide = [this] { divide.openRequested = true; };
  context.openExportImage = [this](std::int32_t width, std::int32_t height, std::int32_t largest) {
    exportImage.Open(width, height, largest);
  };
  context.openExportAnimation = [this](std::int32_t width, std::int32_t height) {
    exportAnimation.Open(width, height);
  };
  context.openNewText3d = [this] { text3d.OpenNew(); };
  context.openText3d = EditText3dCall(state);
  context.materialsOpen = &materialsOpen;
  context.backdropColorOpen = &backdropColorOpen;
  context.resetLayout = &resetLayout;
  // The tick is read while the model is built, but the lambda keeps the pointer and flips the
  // flag's value at the moment of the click.
  const auto panel = [](const char* title, bool* open) {
    return MenuEntry::Toggle(title, *open, true, [open] { *open = !*open; });
  };
  context.panelEntries = {panel(kOutlinerWindow, &outliner.open), panel(kScenesWindow, &scenes.open),
                          panel(kLayersWindow, &layers.open), panel(kSoftenEdgesWindow, &softenEdges.open)};
  context.pluginPanelEntries = ImPluginSurfaces::MenuEntries(state, requests);
  context.scriptingEntries = {console.GetMenuEntry(), editor.GetMenuEntry(), gallery.GetMenuEntry()};
  context.extensionsEntries = GetExtensionsMenuEntries(state, requests);
  context.extensionsEntries.push_back(MenuEntry::Separator());
  context.extensionsEntries.push_back(extensions.GetMenuEntry());
  context.showScriptConsole = [this] {
    console.open = true;
    console.focusInput = true;
  };
  context.lastFrame = lastFrame;
  // The GPU limit is asked for only after initialisation and with a ready renderer; until then
  // 8192 is the limit.
  context.largestImage = initialized && rendererReady ? render::gpu::MaxImageSide() : 8192;
  context.openAbout = [this] { aboutRequested = true; };
  context.updateEntries = updates.GetMenuEntries();
  context.feedbackAvailable = feedback.IsAvailable();
  context.openFeedback = [this] { feedback.Open(); };
  context.openShortcuts = [this] { shortcutsPanel.Open(); };
  return BuildMainMenu(context, state, requests);
}

// Gives an empty function when no 3D text is selected, so callers can test it. The record is
// copied into the lambda, which therefore stays valid after this state is gone.
std::function<void()> Gui::Data::EditText3dCall(const application::PresentationState& state) {
  if (!state.selectedText3d) return {};
  return [this, record = *state.selectedText3d, saved = state.text3dSettingsReadable] {
    text3d.Open(record.instance, record.settings, !saved);
  };
}

void Gui::Data::DrawMenus(const application::PresentationState& state, std::vector<AppRequest>& requests,
                          const std::optional<AutomationPresentation>& automation) {
  // 1. The menu model.
  std::vector<MenuEntry> menus = GetMenuBarMenus(state, requests);
  // 2. The shortcut commands: the tools, then the menus, which show the user's shortcuts.
  shortcutCommands.clear();
  // The list is filled only when the user has shortcuts or the shortcuts panel is open; otherwise
  // it stays cleared and RunPressedShortcuts below gets no commands.
  if (!shortcuts.empty() || shortcutsPanel.IsOpen()) {
    for (const application::ToolbarEntry& tool : state.toolbar) {
      // The command holds a reference to this call's request list, so it may run only while that
      // vector is alive; the id is copied because the toolbar entry belongs to the state.
      shortcutCommands.push_back({"Tools > " + tool.label, tool.shortcut, true, [&requests, id = tool.id] {
                                    requests.emplace_back(application::SelectToolAction{id});
                                  }});
    }
    ImShortcuts::UpdateCommands(menus, shortcuts, shortcutCommands);
  }
  if (ImGui::BeginMainMenuBar()) {
    DrawMenuBarEntries(menus);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float font = ImGui::GetFontSize();
    const float width = ImGui::GetWindowWidth();
    const std::string version(base::Version());
    // The right side is laid out from the edge inwards. With a width of 1200, padding of 8 and a
    // version 40 wide, versionX is 1152 and right is 1136. An agent notice 120 wide with a font
    // size of 14 and inner spacing of 4 then starts at 998 and moves right to 982.
    const float versionX = width - style.WindowPadding.x - ImGui::CalcTextSize(version.c_str()).x;
    float right = versionX - 16;
    constexpr const char* kAgentNotice = "Agent has control";
    const float agentX = right - (style.ItemInnerSpacing.x + font + ImGui::CalcTextSize(kAgentNotice).x);
    // The cursor stands just after the menus here, so the notice is left out rather than drawn
    // over them.
    const bool agentShown = automation && automation->showStatus && agentX >= ImGui::GetCursorPosX();
    if (agentShown) right = agentX - 16;

    // Title in the middle, dropped before anything else when the bar is narrow.
    std::string title = state.documentFileName.empty() ? std::string("Untitled model") : state.documentFileName;
    if (state.modified) title += " *";
    const bool notes = !state.importWarnings.empty();
    const float notesWidth = notes ? 132.0f : 0.0f;
    const float titleWidth = ImGui::CalcTextSize(title.c_str()).x;
    // Centred on the whole bar, but kept at least 32 past the menus when these reach towards the
    // middle.
    const float titleX = std::max((width - titleWidth) * 0.5f, ImGui::GetCursorPosX() + 32);
    // The width of the import notes is counted in, so the title gives way first and the notes keep
    // their place.
    if (right - 24 > titleX + titleWidth + notesWidth) {
      ImGui::SetCursorPosX(titleX);
      ImGui::PushFont(FontFor(FontRole::Heading, 14.0f));
      ImGui::TextUnformatted(title.c_str());
      ImGui::PopFont();
    }
    // The cursor has moved past the title if one was drawn, so this tests the space that is really
    // left.
    if (notes && right > notesWidth + ImGui::GetCursorPosX()) {
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, ThemeColorVec(15));
      // The leading spaces leave room for the icon, which is drawn over the item afterwards.
      if (ImGui::MenuItem("      Import notes")) diagnosticsOpen = true;
      ImGui::PopStyleColor();
      const ImVec2 min = ImGui::GetItemRectMin();
      const float height = ImGui::GetItemRectSize().y;
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) {
        const std::size_t count = state.importWarnings.size();
        ImGui::SetTooltip("%s", fmt::format("{} import {}. Click to read them in Diagnostics.", count,
                                            count == 1 ? "warning" : "warnings")
                                    .c_str());
      }
      // Centres the icon on the item's height: with a height of 20 and a font size of 14 it is
      // 12.6 high and starts 3.7 below the top. Number 5 is "warning" in DrawIcon's table.
      DrawIcon(5, {min.x + style.ItemSpacing.x * 0.5f, min.y + (height - 0.9f * font) * 0.5f}, 0.9f * font,
               ThemeColorU32(15));
    }
    if (agentShown) {
      ImGui::SameLine();
      // The text starts one icon and one inner spacing after agentX; the icon below steps back by
      // the same amount and so lands on agentX.
      ImGui::SetCursorPosX(agentX + font + style.ItemInnerSpacing.x);
      ImGui::TextColored(ThemeColorVec(15), "%s", kAgentNotice);
      const ImVec2 min = ImGui::GetItemRectMin();
      DrawIcon(7, {min.x - font - style.ItemInnerSpacing.x, min.y + (ImGui::GetItemRectSize().y - font) * 0.5f}, font,
               ThemeColorU32(15));
    }
    ImGui::SameLine();
    // If the earlier items already reach past versionX, the version is left out instead of
    // overlapping them.
    if (versionX >= ImGui::GetCursorPosX()) {
      ImGui::SetCursorPosX(versionX);
      ImGui::TextColored(ThemeColorVec(10), "%s", version.c_str());
      if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) aboutRequested = true;
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayNormal)) {
        ImGui::SetTooltip("Plenora %s. Click for About Plenora.", version.c_str());
      }
    }
    ImGui::EndMainMenuBar();
  }

  // 4. The application's own shortcuts, then the user's; none while a modal window is open,
  //    keys are being captured for a shortcut or the script editor has the keyboard.
  if (ImGui::GetTopMostPopupModal() != nullptr || shortcutsPanel.IsCapturingKeys() || editor.IsFocused()) return;
  if (options.documentCommands && state.hasDocument) {
    // The chord with Shift is tested first and the plain one in the else branch, so a frame adds
    // at most one save request.
    if (Pressed(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_S)) {
      requests.emplace_back(application::RequestSaveAction{true});
    } else if (Pressed(ImGuiMod_Ctrl | ImGuiKey_S)) {
      requests.emplace_back(application::RequestSaveAction{false});
    }
  }
  // New and open need no document, so they depend on ready instead of hasDocument.
  if (options.documentCommands && state.ready) {
    if (Pressed(ImGuiMod_Ctrl | ImGuiKey_N)) requests.emplace_back(application::NewDocumentAction{});
    if (Pressed(ImGuiMod_Ctrl | ImGuiKey_O)) requests.emplace_back(application::RequestOpenAction{});
  }
  if (state.canUndo && Pressed(ImGuiMod_Ctrl | ImGuiKey_Z)) requests.emplace_back(application::UndoAction{});
  // Both chords mean redo; the else branch keeps one frame from redoing twice.
  if (state.canRedo) {
    if (Pressed(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_Z)) {
      requests.emplace_back(application::RedoAction{});
    } else if (Pressed(ImGuiMod_Ctrl | ImGuiKey_Y)) {
      requests.emplace_back(application::RedoAction{});
    }
  }
  // Runs on the list filled earlier in this same call, whose commands append to the request list
  // that is still alive here.
  ImShortcuts::RunPressedShortcuts(shortcutCommands, shortcuts, kGlobalRoute);
  HandlePluginShortcuts(state, kGlobalRoute, requests);
}

// The panels drawn here are opened by flags that the menus, the context menu and the status bar
// set. A flag set by the status bar, such as modelSettingsOpen, takes effect on the next call,
// because its window is drawn first.
void Gui::Data::DrawBars(const application::PresentationState& state, std::vector<AppRequest>& requests) {
  DrawModelSettings(modelSettingsOpen, state, requests);
  DrawBackdropColor(backdropColorOpen, environmentChanged, environment, requests);
  DrawToolBar(state, toolBarIcons, requests);
  contextMenu.Draw(
      state, propertiesOpen, requests, EditText3dCall(state), [this] { divide.openRequested = true; },
      [this] { softenEdges.Open(); });
  // The button stays while the form is asked for or open, so the window's picture shows the
  // bar as it was; only then does a click do nothing.
  const StatusBarResult status = DrawStatusBar(state, feedback.HasService());
  if (status.unitsClicked) modelSettingsOpen = true;
  // The button's presence follows HasService, but a click counts only while IsAvailable agrees.
  if (status.feedbackClicked && feedback.IsAvailable()) {
    feedback.Open();
    requests.emplace_back(application::RequestFeedbackAction{});
  }
  DrawErrorPopup(lastErrorShown, state);
  // Gets the commands DrawMenus last collected, which include the full list only if the panel was
  // already open then or user shortcuts exist.
  shortcutsPanel.Draw(shortcutCommands, shortcuts, requests);
}

}  // namespace gui
