// Plugin commands in the window: the Extensions menu's entries for plugins that loaded, did
// not load or are off; the commands' enabled flags, ticks, tooltips and run requests; two
// plugins of one name drawn as two menus; the shortcut texts' chords; and shortcuts pressed
// through the window's own key path.
#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/PluginCommands.h"
#include "gui/Shortcuts.h"
#include "gui/TestItems.h"
#include "gui/support/GuiHarness.h"
#include "platform/KeyCodes.h"
#include "platform/Window.h"

namespace {

using extensions::PluginCommandEntry;
using extensions::PluginEntry;
using gui::MenuEntry;

// Each test builds plugins and their commands by hand, puts them into an otherwise editable state,
// and reads back either menu entries or run requests. The first group calls the entry builder
// directly and fires the entries' actions into a request list. The later ones draw real frames
// through the harness, clicking items or pressing keys. Whichever way a request arises, Runs picks
// the plugin commands out of it, so a test compares plugin and command ids and ignores other
// requests.
PluginCommandEntry Command(std::string id, std::string label, std::string shortcut = {}) {
  PluginCommandEntry command;
  command.id = std::move(id);
  command.title = std::move(label);
  command.shortcut = std::move(shortcut);
  command.enabled = true;
  return command;
}

// The plugin is enabled and its error is left unset, which gives it an ordinary submenu. Tests for
// other outcomes change one field afterwards.
PluginEntry Plugin(std::string id, std::string name, std::vector<PluginCommandEntry> commands) {
  PluginEntry plugin;
  plugin.id = std::move(id);
  plugin.name = std::move(name);
  plugin.enabled = true;
  plugin.commands = std::move(commands);
  return plugin;
}

// The starting point in which a plain command can run. No selection is set, so commands that need
// one start out disabled until a test sets hasSelection.
application::PresentationState Editable() {
  application::PresentationState state;
  state.ready = state.hasDocument = state.canImport = state.canEdit = state.canExport = true;
  state.scriptingAvailable = true;
  return state;
}

// Goes by the variant's held type, so other requests made in the same frame are passed over. The
// order of queuing is kept, which lets callers index the runs in the order they were triggered.
std::vector<application::RunPluginCommandAction> Runs(const std::vector<gui::AppRequest>& requests) {
  std::vector<application::RunPluginCommandAction> runs;
  for (const gui::AppRequest& request : requests) {
    if (const auto* run = std::get_if<application::RunPluginCommandAction>(&request)) runs.push_back(*run);
  }
  return runs;
}

// ---- Menu entries -----------------------------------------------------------------------------

TEST(ExtensionsMenuTest, OnePerEnabledPluginInOrder) {
  application::PresentationState state = Editable();
  PluginEntry off = Plugin("off", "Off", {Command("c", "C")});
  off.enabled = false;
  off.error = "it broke";  // off wins over the error
  PluginEntry broken = Plugin("broken", "Broken", {Command("c", "C")});
  broken.error = "SyntaxError: unexpected token";
  state.plugins = {off, broken, Plugin("empty", "Empty", {}), Plugin("tools", "Tools", {Command("c", "C")})};
  gui::RequestList requests;
  const std::vector<MenuEntry> entries = gui::GetExtensionsMenuEntries(state, requests);
  // Four plugins give three entries because the disabled one is left out altogether. The assert
  // stops the test here if the count is wrong, so the indexing below stays in range.
  ASSERT_EQ(entries.size(), 3u);

  EXPECT_EQ(entries[0].kind, MenuEntry::kItem);
  EXPECT_EQ(entries[0].label, "Broken (did not load)");
  EXPECT_FALSE(entries[0].enabled);
  EXPECT_EQ(entries[0].tooltip, "SyntaxError: unexpected token");
  // An entry that cannot be chosen carries no action at all, so the test checks for the empty
  // action and must not call it.
  EXPECT_FALSE(static_cast<bool>(entries[0].action));

  EXPECT_EQ(entries[1].kind, MenuEntry::kSubmenu);
  EXPECT_EQ(entries[1].label, "Empty");
  EXPECT_TRUE(entries[1].enabled);
  // A plugin without commands still opens a submenu, holding one disabled placeholder line.
  ASSERT_EQ(entries[1].children.size(), 1u);
  EXPECT_EQ(entries[1].children[0].label, "No commands");
  EXPECT_FALSE(entries[1].children[0].enabled);
  EXPECT_FALSE(static_cast<bool>(entries[1].children[0].action));

  EXPECT_EQ(entries[2].label, "Tools");
  EXPECT_EQ(entries[2].children.size(), 1u);
}

TEST(ExtensionsMenuTest, CommandItemsShowTheirStateAndQueueOneRunEach) {
  // Its checked field stays unset, which must come out as no toggle at all. That differs from the
  // idle command below, whose explicit false gives a toggle that is off.
  PluginCommandEntry plain = Command("plain", "Plain", "Ctrl+Shift+K");
  plain.tip = "Does a plain thing.";
  PluginCommandEntry selected = Command("sel", "On Selection");
  selected.needsSelection = true;
  PluginCommandEntry tool = Command("box", "Box");
  tool.checked = true;
  PluginCommandEntry idle = Command("idle", "Idle");
  idle.checked = false;
  PluginCommandEntry unavailable = Command("no", "Unavailable");
  unavailable.enabled = false;

  // The flags stand in the order in which the commands are handed to the plugin below, because
  // they are compared by index. Adding a command means extending the list in each case.
  struct Case {
    const char* name;
    bool canExport;
    bool hasSelection;
    std::vector<bool> enabled;  // plain, on selection, box, idle, unavailable
  };
  // Only the second flag changes between the first two cases, as only that command needs a
  // selection. In the third case canExport is false, which turns off every command even though
  // something is selected.
  for (const Case& c : {Case{"editable, nothing selected", true, false, {true, false, true, true, false}},
                        Case{"editable, something selected", true, true, {true, true, true, true, false}},
                        Case{"read-only", false, true, {false, false, false, false, false}}}) {
    SCOPED_TRACE(c.name);
    application::PresentationState state = Editable();
    state.canExport = c.canExport;
    state.hasSelection = c.hasSelection;
    state.plugins = {Plugin("p", "Plugin", {plain, selected, tool, idle, unavailable})};
    // The actions take no arguments yet add to this list, so it has to outlive the entries. A new
    // list for each case also keeps the run counts below starting from zero.
    gui::RequestList requests;
    const std::vector<MenuEntry> entries = gui::GetExtensionsMenuEntries(state, requests);
    ASSERT_EQ(entries.size(), 1u);
    const std::vector<MenuEntry>& items = entries[0].children;
    ASSERT_EQ(items.size(), 5u);
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].enabled, c.enabled[i]) << items[i].label;
    EXPECT_EQ(items[0].shortcut, "Ctrl+Shift+K");
    EXPECT_EQ(items[0].tooltip, "Does a plain thing.");
    EXPECT_EQ(items[1].shortcut, "");
    EXPECT_EQ(items[0].toggle, std::nullopt);
    EXPECT_EQ(items[2].toggle, std::optional<bool>(true));
    EXPECT_EQ(items[3].toggle, std::optional<bool>(false));

    // The action is called directly, without drawing, so this checks what the entry queues and not
    // how a click reaches it.
    items[2].action();
    const std::vector<application::RunPluginCommandAction> runs = Runs(requests);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pluginId, "p");
    EXPECT_EQ(runs[0].commandId, "box");
    // A copied entry runs the same command.
    const MenuEntry copy = items[0];
    copy.action();
    // The list still holds the run of the box command, so the copy's run is the second one, at
    // index 1.
    ASSERT_EQ(Runs(requests).size(), 2u);
    EXPECT_EQ(Runs(requests)[1].commandId, "plain");
  }
}

// Two plugins with one name, each with a command of one title: two menus, each item its own.
TEST(ExtensionsMenuTest, PluginsNamedAlikeAreTwoMenusRunningTheirOwnCommands) {
  gui_test::GuiHarness harness;
  // ItemsLabelled looks items up among those registered while drawing, so registration is turned
  // on before the first frame and off again at the end.
  gui::SetItemRegistryEnabled(true);
  application::PresentationState state = Editable();
  state.plugins = {Plugin("first", "Twin", {Command("run", "Run")}), Plugin("second", "Twin", {Command("run", "Run")})};
  harness.Frame(state);
  std::vector<std::string> ran;
  // The menu is opened anew for each twin, and the items are looked up again each time because
  // their positions and ids come from the frame just drawn.
  for (std::size_t which = 0; which < 2; ++which) {
    harness.Click("Extensions", state);
    harness.Frame(state);
    const std::vector<gui::RegisteredItem> twins = gui_test::ItemsLabelled("Twin");
    ASSERT_EQ(twins.size(), 2u);
    // ImGui derives an item's id from its label unless told otherwise, so equal labels in one menu
    // would share an id and clash.
    EXPECT_NE(twins[0].id, twins[1].id);
    harness.ClickAt(twins[which].Centre(), state);
    harness.Frame(state);
    const std::vector<gui::RegisteredItem> items = gui_test::ItemsLabelled("Run");
    // Both twins have a Run command, but only the submenu just clicked is open, so just one such
    // item may be drawn.
    ASSERT_EQ(items.size(), 1u);
    for (const auto& run : Runs(harness.ClickAt(items[0].Centre(), state))) ran.push_back(run.pluginId);
    harness.Frame(state);
  }
  // The command ids are the same in both plugins, so only the plugin id shows which twin's command
  // ran.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  gui::SetItemRegistryEnabled(false);
}

// ---- Shortcuts ------------------------------------------------------------------------------

TEST(PluginShortcutTest, ShortcutTextsGiveTheirChordsAndRefuseOtherForms) {
  struct Case {
    const char* text;
    std::optional<int> chord;
  };
  // A chord is ImGui's modifier bits joined to its key number. Ctrl is 0x1000, Shift 0x2000 and
  // Alt 0x4000, so Ctrl+Shift gives 0x3000 and all three give 0x7000. K is 556 and Z, fifteen
  // letters on, is 571. The refused texts lack a key, put the key first, have a gap between plus
  // signs, use the wrong case, or name a key outside the letters, digits and F1 to F12.
  for (const Case& c : {Case{"Ctrl+Shift+K", 0x3000 | 556}, Case{"F12", 583}, Case{"Alt+0", 0x4000 | 536},
                        Case{"Ctrl+Alt+Shift+Z", 0x7000 | 571}, Case{"F1", 572}, Case{"Ctrl+", std::nullopt},
                        Case{"Ctrl", std::nullopt}, Case{"K+Ctrl", std::nullopt}, Case{"Ctrl++K", std::nullopt},
                        Case{"+K", std::nullopt}, Case{"ctrl+K", std::nullopt}, Case{"Ctrl+k", std::nullopt},
                        Case{"CTRL+K", std::nullopt}, Case{"F0", std::nullopt}, Case{"F13", std::nullopt},
                        Case{"Ctrl+Esc", std::nullopt}, Case{"", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(gui::ParseShortcutText(c.text), c.chord);
  }
}

TEST(PluginShortcutTest, TheWindowsKeyPathRunsExactlyTheChordPressed) {
  gui_test::GuiHarness harness;
  application::PresentationState state = Editable();
  // This chord belongs to a command that needs a selection, so the same key press can be tried
  // before and after one exists.
  PluginCommandEntry selected = Command("sel", "On Selection", "Ctrl+J");
  selected.needsSelection = true;
  state.plugins = {Plugin("p", "Plugin", {Command("k", "K", "Ctrl+Shift+K"), selected})};
  harness.Frame(state);  // a chord's route is taken a frame before it can fire
  const auto both = harness.Key(platform::key::Letter('K'), state, platform::kModifierControl | platform::kModifierShift);
  const std::vector<application::RunPluginCommandAction> runs = Runs(both);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].pluginId, "p");
  EXPECT_EQ(runs[0].commandId, "k");
  // Ctrl+K is another chord.
  EXPECT_TRUE(Runs(harness.Key(platform::key::Letter('K'), state, platform::kModifierControl)).empty());
  // Needs a selection: nothing until there is one.
  EXPECT_TRUE(Runs(harness.Key(platform::key::Letter('J'), state, platform::kModifierControl)).empty());
  application::PresentationState picked = state;
  picked.hasSelection = true;
  // The changed state is drawn once before the key press, so that the chord's route is already in
  // place when the key arrives.
  harness.Frame(picked);
  EXPECT_EQ(Runs(harness.Key(platform::key::Letter('J'), picked, platform::kModifierControl)).size(), 1u);
  // A read-only document runs none.
  application::PresentationState locked = state;
  // Only this flag differs from the state in which the same chord ran its command above, so the
  // missing run can be put down to the read-only document alone.
  locked.canExport = false;
  harness.Frame(locked);
  EXPECT_TRUE(
      Runs(harness.Key(platform::key::Letter('K'), locked, platform::kModifierControl | platform::kModifierShift)).empty());
}

}  // namespace
