// The main menu's tree headless: which items stand where, their enabled flags, ticks and
// labels for the states the menu must tell apart, and what their actions queue or flip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/MainMenu.h"

namespace {

using gui::MenuEntry;

/// The switches the menu reads and flips, owned here.
struct MenuRig {
  // The context holds pointers to this object's own members, so a copied rig would still read and
  // flip the switches of the original. Each test therefore builds its rig in place.
  MenuRig() {
    context.environment = &environment;
    context.theme = &theme;
    context.themeChangePending = &themePending;
    context.recoveryFiles = &recovery;
    context.usageStatistics = &usage;
    context.modelSettingsOpen = &modelSettings;
    context.diagnosticsOpen = &diagnostics;
    context.propertiesOpen = &properties;
    context.materialsOpen = &materials;
    context.backdropColorOpen = &backdrop;
    context.resetLayout = &reset;
  }
  // Entries and rig stay linked after the call: running an action writes through the context's
  // pointers into this rig and appends to `requests`. The rig must outlive the entries it
  // returned. `requests` is not emptied between builds, so the sizes the tests check count
  // everything queued since the rig was made.
  std::vector<MenuEntry> Build(const application::PresentationState& state) {
    gui::MainMenuContext copy = context;
    return gui::BuildMainMenu(copy, state, requests);
  }

  gui::MainMenuContext context;
  drawing::Environment environment{drawing::Backdrop::Studio, {}};
  std::uint32_t theme = 0;
  bool themePending = false;
  // Three states matter here: an empty optional leaves the item out of the menu, while false and
  // true both show it, unticked or ticked.
  std::optional<bool> recovery;
  std::optional<bool> usage;
  bool modelSettings = false, diagnostics = false, properties = false, materials = false, backdrop = false,
       reset = false;
  gui::RequestList requests;
};

// Separators become "-", so one comparison checks the items, their order and where the dividing
// lines fall.
std::vector<std::string> Labels(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> labels;
  for (const MenuEntry& entry : entries) labels.push_back(entry.kind == MenuEntry::kSeparator ? "-" : entry.label);
  return labels;
}

// Gives the first entry with exactly this label, or null. The pointer leads into `entries`, so it
// is good only while that vector lives and is not reassigned.
const MenuEntry* Find(const std::vector<MenuEntry>& entries, std::string_view label) {
  for (const MenuEntry& entry : entries) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

// A missing menu is recorded as a failure and answered with an empty entry, so the caller can go
// on reading `children` without following a null pointer. The entry is static because a reference
// to it leaves the function.
const MenuEntry& Menu(const std::vector<MenuEntry>& menus, std::string_view label) {
  const MenuEntry* menu = Find(menus, label);
  EXPECT_NE(menu, nullptr) << label;
  static const MenuEntry kNone;
  return menu != nullptr ? *menu : kNone;
}

// Turns on five flags and leaves the rest at their defaults, so undo and scripting stay off until
// a test sets them.
application::PresentationState Editable() {
  application::PresentationState state;
  state.ready = state.hasDocument = state.canImport = state.canEdit = state.canExport = true;
  return state;
}

TEST(MainMenuTest, TopMenusFollowScripting) {
  MenuRig rig;
  application::PresentationState state = Editable();
  EXPECT_EQ(Labels(rig.Build(state)), (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));
  // The temporary menu list lives to the end of this statement, which is long enough for a
  // comparison with null. A pointer kept for later use needs a named list, as with `menus` below.
  EXPECT_EQ(Find(Menu(rig.Build(state), "File").children, "Run Script..."), nullptr);
  state.scriptingAvailable = true;
  const std::vector<MenuEntry> menus = rig.Build(state);
  EXPECT_EQ(Labels(menus),
            (std::vector<std::string>{"File", "Edit", "View", "Window", "Scripting", "Extensions", "Help"}));
  const MenuEntry* run = Find(Menu(menus, "File").children, "Run Script...");
  ASSERT_NE(run, nullptr);
  run->action();
  ASSERT_EQ(rig.requests.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<application::RequestRunScriptAction>(rig.requests[0]));
}

TEST(MainMenuTest, FileMenuFollowsTheOptionSwitchesAndPreferenceSwitches) {
  struct Case {
    const char* name;
    // Filled by position. In the cases below, turning off the first flag drops New to Save As...
    // and also Export glTF..., the second drops both Save to Image... and Export Animation..., and
    // the third drops Exit. The fourth stays true throughout.
    gui::GuiOptions options;
    std::optional<bool> recovery;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"all switches",
       {},
       std::nullopt,
       {"New", "Open...", "Import...", "Save", "Save As...", "-", "Save to Image...", "Export Animation...",
        "Export glTF...", "Exit"}},
      {"no document commands",
       {false, true, true, true},
       std::nullopt,
       {"-", "Save to Image...", "Export Animation...", "Exit"}},
      {"no image exports",
       {true, false, true, true},
       std::nullopt,
       {"New", "Open...", "Import...", "Save", "Save As...", "-", "Export glTF...", "Exit"}},
      {"no exit",
       {true, true, false, true},
       std::nullopt,
       {"New", "Open...", "Import...", "Save", "Save As...", "-", "Save to Image...", "Export Animation...",
        "Export glTF..."}},
      {"recovery switch set false",
       {},
       false,
       {"New", "Open...", "Import...", "Save", "Save As...", "Save Recovery Files", "-", "Save to Image...",
        "Export Animation...", "Export glTF...", "Exit"}},
  };
  for (const Case& c : cases) {
    MenuRig rig;
    rig.context.options = c.options;
    // The case with false expects Save Recovery Files to appear: having a value puts the item in
    // the menu, whatever the value is.
    rig.recovery = c.recovery;
    EXPECT_EQ(Labels(Menu(rig.Build(Editable()), "File").children), c.labels) << c.name;
  }
}

TEST(MainMenuTest, PreferenceTogglesFlipTheirSwitchAndTellTheShell) {
  // Both starting values are tried, so an action that set a fixed value instead of flipping would
  // fail in one of the rounds.
  for (const bool start : {false, true}) {
    MenuRig rig;
    rig.recovery = start;
    rig.usage = start;
    const std::vector<MenuEntry> menus = rig.Build(Editable());
    const MenuEntry* recovery = Find(Menu(menus, "File").children, "Save Recovery Files");
    const MenuEntry* usage = Find(Menu(menus, "Help").children, "Send Anonymous Usage Statistics");
    ASSERT_NE(recovery, nullptr);
    ASSERT_NE(usage, nullptr);
    // The ticks are compared before the actions run, while the switches still hold `start`.
    EXPECT_EQ(recovery->toggle, start);
    EXPECT_EQ(usage->toggle, start);
    recovery->action();
    usage->action();
    // The switch is an optional compared with a plain bool, so an action that emptied it would
    // fail here as well.
    EXPECT_EQ(rig.recovery, !start);
    EXPECT_EQ(rig.usage, !start);
    ASSERT_EQ(rig.requests.size(), 2u);
    // The request carries the new value, not the old one: starting from false, `on` must be true.
    // The requests stand in the order the actions ran, recovery first.
    EXPECT_EQ(std::get<application::SetRecoveryFilesAction>(rig.requests[0]).on, !start);
    EXPECT_EQ(std::get<application::SetUsageStatisticsAction>(rig.requests[1]).on, !start);
  }
  // A rig whose usage switch has no value must leave the item out of Help.
  MenuRig unset;
  EXPECT_EQ(Find(Menu(unset.Build(Editable()), "Help").children, "Send Anonymous Usage Statistics"), nullptr);
}

TEST(MainMenuTest, ScenesAndAnimation) {
  struct Case {
    const char* name;
    std::vector<std::string> scenes;
    bool playing;
    std::vector<std::string> labels;
    // Playing takes at least two scenes: the cases with none and with one expect false, those with
    // two expect true. Animation export follows the same threshold.
    bool playEnabled;
    bool animationEnabled;
  };
  const std::vector<Case> cases = {
      {"no scenes", {}, false, {"-", "Add Scene", "Play Scenes"}, false, false},
      {"one scene", {"Hall"}, false, {"Hall", "-", "Add Scene", "Play Scenes"}, false, false},
      {"two scenes", {"Hall", "Hall"}, false, {"Hall", "Hall", "-", "Add Scene", "Play Scenes"}, true, true},
      {"playing", {"Hall", "Yard"}, true, {"Hall", "Yard", "-", "Add Scene", "Stop Scenes"}, true, true},
      {"a scene named ##", {"##", "a###b"}, false, {"# #", "a# # #b", "-", "Add Scene", "Play Scenes"}, true, true},
  };
  // The last case guards the labels against ImGui, which hides whatever follows "##". A space goes
  // between neighbouring hashes, so "a###b" becomes "a# # #b" and the whole name stays readable.
  for (const Case& c : cases) {
    MenuRig rig;
    application::PresentationState state = Editable();
    state.sceneNames = c.scenes;
    state.scenesPlaying = c.playing;
    const std::vector<MenuEntry> menus = rig.Build(state);
    const MenuEntry* scenes = Find(Menu(menus, "View").children, "Scenes");
    ASSERT_NE(scenes, nullptr) << c.name;
    EXPECT_EQ(Labels(scenes->children), c.labels) << c.name;
    // The play item closes the list even without scenes, so `back()` has an entry to return in
    // each case.
    const MenuEntry& last = scenes->children.back();
    EXPECT_EQ(last.enabled, c.playEnabled || c.playing) << c.name;
    EXPECT_EQ(Find(Menu(menus, "File").children, "Export Animation...")->enabled, c.animationEnabled) << c.name;
  }
  // Two scenes of one name stay two items, each showing its own scene.
  MenuRig rig;
  application::PresentationState state = Editable();
  state.sceneNames = {"Hall", "Hall"};
  // The index counts from zero, so this is the second "Hall". The tick and the request below must
  // follow the index, since the names cannot tell the two apart.
  state.currentScene = 1;
  const std::vector<MenuEntry> menus = rig.Build(state);
  const MenuEntry* scenes = Find(Menu(menus, "View").children, "Scenes");
  EXPECT_EQ(scenes->children[0].toggle, false);
  EXPECT_EQ(scenes->children[1].toggle, true);
  scenes->children[1].action();
  ASSERT_EQ(rig.requests.size(), 1u);
  EXPECT_EQ(std::get<application::ShowSceneAction>(rig.requests[0]).index, 1u);
  // The menu leaves the glide time unset rather than choosing one itself.
  EXPECT_FALSE(std::get<application::ShowSceneAction>(rig.requests[0]).glideSeconds.has_value());
}

TEST(MainMenuTest, UndoNamesSectionFillAndDisplayGroups) {
  MenuRig rig;
  application::PresentationState state = Editable();
  std::vector<MenuEntry> menus = rig.Build(state);
  // This reference leads into `menus` and dies when `menus` is reassigned below, which is why the
  // later checks fetch the entry again.
  const MenuEntry& undo = Menu(menus, "Edit").children[0];
  EXPECT_EQ(undo.label, "Undo");
  EXPECT_EQ(undo.shortcut, "Ctrl+Z");
  EXPECT_FALSE(undo.enabled);
  EXPECT_EQ(Menu(menus, "Edit").children[1].shortcut, "Ctrl+Y");

  state.canUndo = true;
  state.undoName = "Push/Pull";
  // With the cuts off, Section Fill must be greyed out while Section Cuts stays usable, or the
  // user could not turn the cuts back on.
  state.display.sectionCuts = false;
  state.display.guides = false;
  menus = rig.Build(state);
  EXPECT_EQ(Menu(menus, "Edit").children[0].label, "Undo Push/Pull");
  EXPECT_TRUE(Menu(menus, "Edit").children[0].enabled);
  const std::vector<MenuEntry>& view = Menu(menus, "View").children;
  EXPECT_FALSE(Find(view, "Section Fill")->enabled);
  EXPECT_TRUE(Find(view, "Section Cuts")->enabled);
  EXPECT_EQ(Find(view, "Guides")->toggle, false);
  // Guides are hidden at this point, so the action asks for them to be shown and leaves hidden
  // geometry as it was.
  Find(view, "Guides")->action();
  Find(view, "Section Planes")->action();
  ASSERT_EQ(rig.requests.size(), 2u);
  const auto& reveal = std::get<application::RevealHiddenAction>(rig.requests[0]);
  EXPECT_EQ(reveal.guides, true);
  EXPECT_EQ(reveal.hiddenGeometry, false);
  // The request carries the whole section group, not just the flipped switch: planes go from on to
  // off, cuts keep the false set above, and fill keeps its true although its item is disabled.
  const auto& section = std::get<application::ShowSectionDisplayAction>(rig.requests[1]);
  EXPECT_EQ(section.sectionPlanes, false);
  EXPECT_EQ(section.sectionCuts, false);
  EXPECT_EQ(section.sectionFill, true);
}

TEST(MainMenuTest, PluginFormatsStandBehindImportAndExportGltf) {
  MenuRig rig;
  application::PresentationState state = Editable();
  extensions::PluginEntry plugin;
  plugin.id = "survey";
  // The last flag of a format picks its side: false gives "Import Point Cloud..." right after
  // Import..., true gives "Export Drawing Exchange..." right after Export glTF....
  plugin.fileFormats = {{"pts", "Point Cloud", {"pts"}, false}, {"dxf", "Drawing Exchange", {"dxf"}, true}};
  state.plugins = {plugin};
  // The children are copied out, because the menu list returned by Build is gone after this
  // statement.
  const std::vector<MenuEntry> file = Menu(rig.Build(state), "File").children;
  EXPECT_EQ(Labels(file), (std::vector<std::string>{"New", "Open...", "Import...", "Import Point Cloud...", "Save",
                                                    "Save As...", "-", "Save to Image...", "Export Animation...",
                                                    "Export glTF...", "Export Drawing Exchange...", "Exit"}));
  Find(file, "Import Point Cloud...")->action();
  Find(file, "Export Drawing Exchange...")->action();
  ASSERT_EQ(rig.requests.size(), 2u);
  const auto& in = std::get<application::RequestPluginFormatAction>(rig.requests[0]);
  const auto& out = std::get<application::RequestPluginFormatAction>(rig.requests[1]);
  EXPECT_EQ(in.pluginId, "survey");
  EXPECT_EQ(in.formatId, "pts");
  EXPECT_FALSE(in.isExport);
  EXPECT_EQ(out.formatId, "dxf");
  EXPECT_TRUE(out.isExport);
}

TEST(MainMenuTest, ThemeAndEnvironmentItemsChangeTheInterfaceAndTellTheShell) {
  MenuRig rig;
  // Set before the build so that the environment request further down can be checked for carrying
  // this colour along.
  rig.environment.studio_color = {10, 20, 30};
  std::vector<MenuEntry> menus = rig.Build(Editable());
  const MenuEntry* theme = Find(Menu(menus, "View").children, "Theme");
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->children[0].toggle, true);
  EXPECT_EQ(theme->children[1].toggle, false);
  theme->children[1].action();  // Light while Dark
  EXPECT_EQ(rig.theme, 1u);
  EXPECT_TRUE(rig.themePending);
  // A fresh build is needed to see the ticks move. It also replaces the vector `theme` pointed
  // into, so the entry is looked up again.
  menus = rig.Build(Editable());
  theme = Find(Menu(menus, "View").children, "Theme");
  EXPECT_EQ(theme->children[0].toggle, false);
  EXPECT_EQ(theme->children[1].toggle, true);

  const MenuEntry* environment = Find(Menu(menus, "View").children, "Environment");
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(Labels(environment->children),
            (std::vector<std::string>{"Studio", "Sky", "Plain", "-", "Backdrop Color..."}));
  environment->children[2].action();
  EXPECT_EQ(rig.environment.backdrop, drawing::Backdrop::Plain);
  // Index 4, not 3, because the separator takes a place in the list.
  environment->children[4].action();
  EXPECT_TRUE(rig.backdrop);
  // Two requests from three actions: opening the backdrop colour window sets its flag and queues
  // nothing.
  ASSERT_EQ(rig.requests.size(), 2u);
  EXPECT_EQ(std::get<application::SetInterfaceThemeAction>(rig.requests[0]).theme, 1u);
  const auto& set = std::get<application::SetEnvironmentAction>(rig.requests[1]);
  // The backdrop travels as a number, 2 for Plain, together with the studio colour, which choosing
  // a backdrop leaves unchanged.
  EXPECT_EQ(set.backdrop, 2u);
  EXPECT_EQ(set.red, 10);
  EXPECT_EQ(set.blue, 30);
}

TEST(MainMenuTest, WindowMenuTogglesPanelsUnderTheirWindowTitles) {
  MenuRig rig;
  rig.properties = true;
  const std::vector<MenuEntry> window = Menu(rig.Build(Editable()), "Window").children;
  // The label is the window's full title. ImGui shows the part before "###" and uses the part
  // after it as the identity, so the search needs the complete string.
  const MenuEntry* properties = Find(window, "\xEE\x80\x82  Properties###Properties");
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(properties->toggle, true);
  // The panel started open, so the same item that opens a closed panel must close this one.
  properties->action();
  EXPECT_FALSE(rig.properties);
  const MenuEntry* settings = Find(window, gui::kModelSettingsWindow);
  ASSERT_NE(settings, nullptr);
  settings->action();
  EXPECT_TRUE(rig.modelSettings);
  Find(window, "Reset workspace layout")->action();
  EXPECT_TRUE(rig.reset);
}

}  // namespace
