// The main menu's tree: File, Edit, View, Window, Scripting, Extensions and Help, with their
// shortcuts, enabled flags and ticks, each item queuing its request or flipping a switch.
#include "gui/MainMenu.h"

#include <string>
#include <utility>

namespace gui {
namespace {

using application::PresentationState;

// Builds the whole menu tree from a snapshot of the application state. Labels, ticks and enabled
// flags are fixed while building, and a click later runs a stored callback that queues a request,
// flips a flag or calls an opener. The callbacks copy the openers but hold plain pointers to the
// request list and to the flags behind the context, so those must outlive the tree. BuildMainMenu
// puts the menus together and moves ready-made entries out of the context, which therefore has to
// be refilled before the next build.
MenuEntry Request(RequestList& requests, std::string label, bool enabled, AppRequest request,
                  std::string shortcut = {}) {
  return MakeRequestMenuItem(requests, std::move(label), std::move(shortcut), enabled, std::move(request));
}

/// Runs `call` when it is set; the item stays clickable either way.
MenuEntry Call(std::string label, bool enabled, std::function<void()> call, std::string shortcut = {}) {
  // An unset opener makes the click do nothing instead of throwing std::bad_function_call.
  return MenuEntry::Item(std::move(label), std::move(shortcut), enabled, [call = std::move(call)] {
    if (call) call();
  });
}

// The tick shows the flag as it was at build time, while the click inverts whatever it holds by
// then. The pointer is read right away, so it must not be null.
MenuEntry PanelToggle(std::string label, bool* open) {
  return MenuEntry::Toggle(std::move(label), *open, true, [open] { *open = !*open; });
}

/// Items for each plugin file format of one direction, in plugin and format order.
void AddPluginFormats(std::vector<MenuEntry>& menu, const PresentationState& state, RequestList& requests,
                      bool isExport, bool enabled) {
  for (const extensions::PluginEntry& plugin : state.plugins) {
    for (const extensions::PluginFileFormatEntry& format : plugin.fileFormats) {
      // Each format is listed in one direction only, so the import and export passes never show it
      // twice.
      if ((format.exporter) != isExport) continue;
      // The plugin id travels with the format id, so two plugins may use the same format id
      // without being mixed up.
      menu.push_back(Request(requests, (isExport ? "Export " : "Import ") + format.name + "...", enabled,
                             application::RequestPluginFormatAction{plugin.id, format.id, isExport}));
    }
  }
}

// Sections depend on the options: the document commands, the image exports and the exit item can
// each be left out, for a host that doesn't offer them.
std::vector<MenuEntry> FileMenu(MainMenuContext& c, const PresentationState& state, RequestList& requests) {
  std::vector<MenuEntry> menu;
  const bool import = state.canImport;
  const bool exportFlag = state.canExport;
  if (c.options.documentCommands) {
    menu.push_back(Request(requests, "New", state.ready, application::NewDocumentAction{}, CtrlShortcut("N")));
    menu.push_back(Request(requests, "Open...", state.ready, application::RequestOpenAction{}, CtrlShortcut("O")));
    menu.push_back(Request(requests, "Import...", import, application::RequestImportAction{}));
    // Plugin imports need both flags, unlike the plain Import item above, which needs only
    // canImport.
    AddPluginFormats(menu, state, requests, false, exportFlag && import);
    menu.push_back(
        Request(requests, "Save", state.hasDocument, application::RequestSaveAction{false}, CtrlShortcut("S")));
    menu.push_back(Request(requests, "Save As...", state.hasDocument, application::RequestSaveAction{true},
                           CtrlShortcut("Shift+S")));
    // An optional without a value means there is no such setting here, and the item is left out.
    // The pointer itself must not be null.
    if (c.recoveryFiles->has_value()) {
      std::optional<bool>* recovery = c.recoveryFiles;
      // The click flips the value in place and then queues the new one, so the setting and the
      // request agree. The optional must still hold a value at that moment, as it is dereferenced
      // without another check.
      menu.push_back(MenuEntry::Toggle("Save Recovery Files", **recovery, true, [recovery, list = &requests] {
        *recovery = !**recovery;
        list->push_back(application::SetRecoveryFilesAction{**recovery});
      }));
    }
  }
  menu.push_back(MenuEntry::Separator());
  if (c.options.imageExports) {
    // Copied at build time, so the dialogs open with the size of the frame that was last known
    // when the menu was built.
    const FrameDescription frame = c.lastFrame;
    const std::int32_t largest = c.largestImage;
    menu.push_back(Call("Save to Image...", exportFlag, [open = c.openExportImage, frame, largest] {
      if (open) open(frame.width, frame.height, largest);
    }));
    menu.push_back(
        Call("Export Animation...", exportFlag && state.sceneNames.size() >= 2, [open = c.openExportAnimation, frame] {
          if (open) open(frame.width, frame.height);
        }));
  }
  if (c.options.documentCommands) {
    menu.push_back(Request(requests, "Export glTF...", exportFlag, application::RequestExportGltfAction{}));
    AddPluginFormats(menu, state, requests, true, exportFlag);
  }
  if (state.scriptingAvailable) {
    // Queues the request before showing the console; the request goes out even when no console
    // opener is set.
    menu.push_back(MenuEntry::Item("Run Script...", {}, exportFlag, [list = &requests, show = c.showScriptConsole] {
      list->push_back(application::RequestRunScriptAction{});
      if (show) show();
    }));
  }
  if (c.options.exitItem) menu.push_back(Request(requests, "Exit", true, application::ExitAction{}));
  return menu;
}

// Most items queue a request; the 3D text and Divide items call an opener from the context
// instead. Each item takes its enabled flag from the state, so the rules for when a command
// applies are not worked out here.
std::vector<MenuEntry> EditMenu(MainMenuContext& c, const PresentationState& state, RequestList& requests) {
  const bool edit = state.canEdit;
  std::vector<MenuEntry> menu;
  // The name of the step is added when there is one: an undoName of "Move" gives "Undo Move", an
  // empty one plain "Undo".
  menu.push_back(Request(requests, state.undoName.empty() ? std::string("Undo") : "Undo " + state.undoName,
                         state.canUndo, application::UndoAction{}, CtrlShortcut("Z")));
  menu.push_back(Request(requests, state.redoName.empty() ? std::string("Redo") : "Redo " + state.redoName,
                         state.canRedo, application::RedoAction{}, "Ctrl+Y"));
  menu.push_back(MenuEntry::Separator());
  menu.push_back(Request(requests, "Cut", state.canCut, application::CutAction{}, CtrlShortcut("X")));
  menu.push_back(Request(requests, "Copy", state.canCopy, application::CopyAction{}, CtrlShortcut("C")));
  menu.push_back(Request(requests, "Paste", state.canPaste, application::PasteAction{}, CtrlShortcut("V")));
  menu.push_back(
      Request(requests, "Paste in Place", state.canPaste, application::PasteInPlaceAction{}, CtrlShortcut("Shift+V")));
  menu.push_back(Call("Add 3D Text...", edit, c.openNewText3d));
  // The opener is handed over only while a 3D text is selected; otherwise Call gets an empty
  // function, and a click would do nothing even if the item were enabled.
  menu.push_back(Call("Edit 3D Text...", state.selectedText3d.has_value() && edit,
                      state.selectedText3d ? c.openText3d : std::function<void()>{}));
  menu.push_back(MenuEntry::Separator());
  menu.push_back(Request(requests, "Select All", edit, application::SelectAllAction{}, CtrlShortcut("A")));
  menu.push_back(Request(requests, "Invert Selection", edit, application::InvertSelectionAction{}));
  menu.push_back(
      MenuEntry::Submenu("Select", HasSelectRelatedEntries(state), GetSelectRelatedEntries(state, false, requests)));
  menu.push_back(MenuEntry::Separator());
  menu.push_back(Request(requests, "Hide", state.hasSelection, application::HideSelectionAction{}));
  // The number picks what is unhidden: 0 the selection, 1 the last hidden, 2 everything. Only the
  // first needs a selection; the other two rely on the submenu's own flag.
  menu.push_back(MenuEntry::Submenu("Unhide", edit,
                                    {Request(requests, "Selected", state.hasSelection, application::UnhideAction{0}),
                                     Request(requests, "Last", true, application::UnhideAction{1}),
                                     Request(requests, "All", true, application::UnhideAction{2})}));
  menu.push_back(Request(requests, "Explode", state.canExplode, application::ExplodeSelectionAction{}));
  menu.push_back(Request(requests, "Make Unique", state.canMakeUnique, application::MakeUniqueAction{}));
  menu.push_back(Request(requests, "Make Group", state.canGroup, application::MakeGroupAction{}, CtrlShortcut("G")));
  menu.push_back(
      Request(requests, "Make Component...", state.canMakeComponent, application::RequestMakeComponentAction{}, "G"));
  menu.push_back(Request(requests, "Make Faces", state.canMakeFaces, application::MakeFacesAction{}));
  menu.push_back(Call("Divide...", state.canDivide, c.openDivide));
  // Here the number picks what the faces are intersected with: 0 the model, 1 the selection, 2 the
  // context. The items are always enabled because the submenu carries the condition.
  menu.push_back(MenuEntry::Submenu("Intersect Faces", state.canIntersect,
                                    {Request(requests, "With Model", true, application::IntersectFacesAction{0}),
                                     Request(requests, "With Selection", true, application::IntersectFacesAction{1}),
                                     Request(requests, "With Context", true, application::IntersectFacesAction{2})}));
  menu.push_back(MenuEntry::Submenu("Combine Solids", edit, GetCombineSolidsEntries(state, requests, true)));
  // Selected view items are enough to enable Delete, though Hide above looks at hasSelection
  // alone.
  menu.push_back(Request(requests, "Delete", state.hasSelection || state.hasSelectedViewItems,
                         application::DeleteSelectionAction{}, "Delete / Backspace"));
  menu.push_back(Request(requests, "Delete Guides", edit, application::DeleteGuidesAction{}));
  return menu;
}

// Behaves as one choice of a group: a click sets its backdrop rather than flipping it, so clicking
// the ticked item keeps it selected.
MenuEntry EnvironmentItem(MainMenuContext& c, RequestList& requests, std::string label, drawing::Backdrop backdrop) {
  drawing::Environment* environment = c.environment;
  return MenuEntry::Toggle(
      std::move(label), environment->backdrop == backdrop, true, [environment, backdrop, list = &requests] {
        environment->backdrop = backdrop;
        // The action carries the studio colour along with the backdrop. The colour is read at the
        // click, so a change made after the menu was built is included.
        list->push_back(
            application::SetEnvironmentAction{static_cast<std::uint32_t>(backdrop), environment->studio_color.red,
                                              environment->studio_color.green, environment->studio_color.blue});
      });
}

// Like EnvironmentItem, a click sets its value instead of flipping. It also raises the pending
// flag and queues the action, so both whoever watches the flag and whoever handles the requests
// learn of the change.
MenuEntry ThemeItem(MainMenuContext& c, RequestList& requests, std::string label, std::uint8_t value) {
  std::uint32_t* theme = c.theme;
  bool* pending = c.themeChangePending;
  return MenuEntry::Toggle(std::move(label), *theme == value, true, [theme, pending, value, list = &requests] {
    *theme = value;
    *pending = true;
    list->push_back(application::SetInterfaceThemeAction{value});
  });
}

// The two environment and theme submenus write to the context's values directly. The display and
// projection items only queue requests, so their ticks change when a later build sees the new
// state.
std::vector<MenuEntry> ViewMenu(MainMenuContext& c, const PresentationState& state, RequestList& requests) {
  const bool edit = state.canEdit;
  const application::DisplayFlags& d = state.display;
  std::vector<MenuEntry> menu;
  menu.push_back(
      MenuEntry::Submenu("Environment", true,
                         {EnvironmentItem(c, requests, "Studio", drawing::Backdrop::Studio),
                          EnvironmentItem(c, requests, "Sky", drawing::Backdrop::Sky),
                          EnvironmentItem(c, requests, "Plain", drawing::Backdrop::Plain), MenuEntry::Separator(),
                          Call("Backdrop Color...", true, [open = c.backdropColorOpen] { *open = true; })}));
  menu.push_back(MenuEntry::Submenu(
      "Theme", true,
      {ThemeItem(c, requests, "Dark", interface_theme::kDark), ThemeItem(c, requests, "Light", interface_theme::kLight),
       ThemeItem(c, requests, "Match System", interface_theme::kMatchSystem)}));
  menu.push_back(MenuEntry::Separator());
  menu.push_back(Request(requests, "Zoom Extents", edit, application::ZoomExtentsAction{}, "Shift+Z"));
  menu.push_back(Request(requests, "Zoom Selection", state.canZoomSelection, application::ZoomSelectionAction{}));
  std::vector<MenuEntry> views;
  const char* const kViews[] = {"Iso", "Top", "Bottom", "Front", "Back", "Left", "Right"};
  // The view constants index kViews directly, so the names must follow their order, with kIso at 0
  // and kRight at 6. A view added to one has to be added to the other.
  for (std::uint32_t v = standard_view::kIso; v <= standard_view::kRight; ++v) {
    views.push_back(Request(requests, kViews[v], true, application::SetStandardViewAction{v}));
  }
  menu.push_back(MenuEntry::Submenu("Standard Views", edit, std::move(views)));
  // Each item sends a fixed value, not a flip, so choosing the ticked projection again asks for
  // what is already shown. The ticks come from the same flag, one of them inverted, so exactly one
  // is set.
  const auto projection = [&](const char* label, bool perspective, bool ticked) {
    MenuEntry entry = Request(requests, label, edit, application::SetProjectionAction{perspective});
    entry.toggle = ticked;
    return entry;
  };
  menu.push_back(projection("Perspective", true, d.perspective));
  menu.push_back(projection("Parallel Projection", false, !d.perspective));
  menu.push_back(MenuEntry::Submenu("Scenes", edit, GetSceneEntries(state, requests)));
  menu.push_back(MenuEntry::Separator());
  // Each display toggle sends its whole group as it was built, its own flag inverted.
  const auto toggle = [&](const char* label, bool shown, bool enabled, AppRequest request) {
    MenuEntry entry = Request(requests, label, enabled, std::move(request));
    // Set on an ordinary request item, so the tick is display only and the click changes no flag
    // by itself.
    entry.toggle = shown;
    return entry;
  };
  // With hidden geometry off, hidden objects on and guides on, a click sends {true, true, true}:
  // the first flag inverted, the others repeated so that they keep their values. The order must
  // match the fields of the action, as swapped booleans would still compile.
  menu.push_back(toggle("Hidden Geometry", d.hiddenGeometry, edit,
                        application::RevealHiddenAction{!d.hiddenGeometry, d.hiddenObjects, d.guides}));
  menu.push_back(toggle("Hidden Objects", d.hiddenObjects, edit,
                        application::RevealHiddenAction{d.hiddenGeometry, !d.hiddenObjects, d.guides}));
  menu.push_back(
      toggle("Guides", d.guides, edit, application::RevealHiddenAction{d.hiddenGeometry, d.hiddenObjects, !d.guides}));
  menu.push_back(toggle("Axes", d.axes, edit, application::ShowAxesAction{!d.axes}));
  menu.push_back(MenuEntry::Separator());
  menu.push_back(toggle("Section Planes", d.sectionPlanes, edit,
                        application::ShowSectionDisplayAction{!d.sectionPlanes, d.sectionCuts, d.sectionFills}));
  // Turning the cuts off passes sectionFills on unchanged, so the fill setting returns when the
  // cuts do.
  menu.push_back(toggle("Section Cuts", d.sectionCuts, edit,
                        application::ShowSectionDisplayAction{d.sectionPlanes, !d.sectionCuts, d.sectionFills}));
  // Needs the cuts to be on as well, since a fill is drawn where a cut is.
  menu.push_back(toggle("Section Fill", d.sectionFills, d.sectionCuts && edit,
                        application::ShowSectionDisplayAction{d.sectionPlanes, d.sectionCuts, !d.sectionFills}));
  return menu;
}

std::vector<MenuEntry> WindowMenu(MainMenuContext& c) {
  std::vector<MenuEntry> menu;
  menu.push_back(PanelToggle(kModelSettingsWindow, c.modelSettingsOpen));
  menu.push_back(PanelToggle("\xEE\x80\x81  Diagnostics###Model viewer", c.diagnosticsOpen));
  menu.push_back(PanelToggle("\xEE\x80\x82  Properties###Properties", c.propertiesOpen));
  menu.push_back(PanelToggle("\xEE\x80\x83  Materials###Materials", c.materialsOpen));
  // Moving empties the entries but leaves the vector's size as it was, so building twice from one
  // context would add hollow entries.
  for (MenuEntry& entry : c.panelEntries) menu.push_back(std::move(entry));
  menu.push_back(MenuEntry::Separator());
  for (MenuEntry& entry : c.pluginPanelEntries) menu.push_back(std::move(entry));
  menu.push_back(MenuEntry::Separator());
  menu.push_back(Call("Keyboard Shortcuts...", true, c.openShortcuts));
  // Only sets a flag, so the layout isn't reset in the middle of handling the click.
  menu.push_back(Call("Reset workspace layout", true, [reset = c.resetLayout] { *reset = true; }));
  return menu;
}

std::vector<MenuEntry> HelpMenu(MainMenuContext& c, RequestList& requests) {
  std::vector<MenuEntry> menu;
  if (c.feedbackAvailable) {
    // Opens the feedback window first, then queues the request, which is sent even without an
    // opener.
    menu.push_back(
        MenuEntry::Item("Report a Bug or Send Feedback...", {}, true, [open = c.openFeedback, list = &requests] {
          if (open) open();
          list->push_back(application::RequestFeedbackAction{});
        }));
  }
  // Works like Save Recovery Files: no value means no item, and a click flips the setting before
  // queuing its new value.
  if (c.usageStatistics->has_value()) {
    std::optional<bool>* usage = c.usageStatistics;
    menu.push_back(MenuEntry::Toggle("Send Anonymous Usage Statistics", **usage, true, [usage, list = &requests] {
      *usage = !**usage;
      list->push_back(application::SetUsageStatisticsAction{**usage});
    }));
  }
  for (MenuEntry& entry : c.updateEntries) menu.push_back(std::move(entry));
  menu.push_back(Call("About Plenora...", true, c.openAbout));
  return menu;
}

}  // namespace

// Breaks up each "##" so that no pair is left in the label. "A##B" becomes "A# #B".
std::string SceneLabel(std::string_view name) {
  std::string label(name);
  // Searches again from the same position, because the last # of the replacement can pair with the
  // next one: "###" first becomes "# ##", then "# # #". Each replacement puts a space after the
  // first #, so the search moves on and ends.
  for (std::size_t at = label.find("##"); at != std::string::npos; at = label.find("##", at)) {
    label.replace(at, 2, "# #");
  }
  return label;
}

// Lists the scenes in their stored order, then the commands for adding and playing. The View menu
// uses it for its Scenes submenu.
std::vector<MenuEntry> GetSceneEntries(const PresentationState& state, RequestList& requests) {
  std::vector<MenuEntry> entries;
  for (std::uint64_t i = 0; i < state.sceneNames.size(); ++i) {
    // The scene is requested by its index, so equal names do no harm, but the index holds only
    // while the list keeps the order it had at build time.
    MenuEntry entry =
        Request(requests, SceneLabel(state.sceneNames[i]), true, application::ShowSceneAction{i, std::nullopt});
    // Without a current scene no item is ticked.
    entry.toggle = state.currentScene.has_value() && *state.currentScene == i;
    entries.push_back(std::move(entry));
  }
  entries.push_back(MenuEntry::Separator());
  entries.push_back(Request(requests, "Add Scene", true, application::AddSceneAction{}));
  // One slot serves both commands. Stop stays enabled whatever the scene count, while Play needs
  // at least two scenes.
  if (state.scenesPlaying) {
    entries.push_back(Request(requests, "Stop Scenes", true, application::StopScenesAction{}));
  } else {
    entries.push_back(Request(requests, "Play Scenes", state.sceneNames.size() >= 2, application::PlayScenesAction{}));
  }
  return entries;
}

// The context isn't const because the panel, plugin, update, scripting and extension entries are
// moved out of it.
std::vector<MenuEntry> BuildMainMenu(MainMenuContext& context, const PresentationState& state, RequestList& requests) {
  std::vector<MenuEntry> menus;
  menus.push_back(MenuEntry::Submenu("File", true, FileMenu(context, state, requests)));
  menus.push_back(MenuEntry::Submenu("Edit", true, EditMenu(context, state, requests)));
  menus.push_back(MenuEntry::Submenu("View", true, ViewMenu(context, state, requests)));
  menus.push_back(MenuEntry::Submenu("Window", true, WindowMenu(context)));
  // Without scripting both menus are left out, and their entries stay in the context untouched.
  if (state.scriptingAvailable) {
    menus.push_back(MenuEntry::Submenu("Scripting", true, std::move(context.scriptingEntries)));
    std::vector<MenuEntry> extensions = std::move(context.extensionsEntries);
    menus.push_back(MenuEntry::Submenu("Extensions", true, std::move(extensions)));
  }
  menus.push_back(MenuEntry::Submenu("Help", true, HelpMenu(context, requests)));
  return menus;
}

}  // namespace gui
