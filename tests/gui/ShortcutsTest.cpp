// The user's own shortcuts headless: texts and chords, command paths, which entries are in
// force, what the menus show and run, and the Keyboard Shortcuts window's capture.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/Shortcuts.h"
#include "gui/support/GuiHarness.h"
#include "platform/KeyCodes.h"
#include "platform/Window.h"

namespace {

using gui::ImShortcuts;
using gui::MenuEntry;
using gui::ShortcutCommand;
using gui::ShortcutMap;
namespace key = platform::key;

// A chord is an int: modifier bits or'ed with one ImGuiKey. Ctrl+K is kCtrl | ImGuiKey_K.
constexpr int kCtrl = ImGuiMod_Ctrl;
constexpr int kShift = ImGuiMod_Shift;
constexpr int kAlt = ImGuiMod_Alt;

TEST(ShortcutTextTest, ParsesOnlyTheStoredFormAndPrintsModifiersInOneOrder) {
  struct Case {
    const char* text;
    std::optional<int> chord;
    const char* printed;  ///< KeyChordToText of the chord
  };
  // Modifiers may come in any order but are printed as Ctrl, Alt, Shift, so "Shift+Alt+Ctrl+K"
  // comes back as "Ctrl+Alt+Shift+K". The key stands last and alone, letters are upper case, and
  // function keys run from F1 to F12 without a leading zero.
  const Case cases[] = {
      {"Ctrl+K", kCtrl | ImGuiKey_K, "Ctrl+K"},
      {"Shift+Ctrl+K", kCtrl | kShift | ImGuiKey_K, "Ctrl+Shift+K"},
      {"Shift+Alt+Ctrl+K", kCtrl | kAlt | kShift | ImGuiKey_K, "Ctrl+Alt+Shift+K"},
      {"K", ImGuiKey_K, "K"},
      {"Alt+7", kAlt | ImGuiKey_7, "Alt+7"},
      {"F5", ImGuiKey_F5, "F5"},
      {"Shift+F12", kShift | ImGuiKey_F12, "Shift+F12"},
      {"Ctrl+F1", kCtrl | ImGuiKey_F1, "Ctrl+F1"},
      {"ctrl+k", std::nullopt, ""},
      {"Ctrl+k", std::nullopt, ""},
      {"Ctrl+Space", std::nullopt, ""},
      {"Ctrl+F13", std::nullopt, ""},
      {"Ctrl+F0", std::nullopt, ""},
      {"Ctrl+F05", std::nullopt, ""},
      {"Super+K", std::nullopt, ""},
      {"Ctrl+K+L", std::nullopt, ""},
      {"K+Ctrl", std::nullopt, ""},
      {"Ctrl++K", std::nullopt, ""},
      {"Ctrl+", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const auto chord = gui::ParseShortcutText(c.text);
    EXPECT_EQ(chord, c.chord) << c.text;
    // A refused text has no chord to print, and dereferencing the empty optional would be
    // undefined.
    if (chord) EXPECT_EQ(gui::KeyChordToText(*chord), c.printed) << c.text;
  }
  // Menu texts may say "Cmd", which is read as Ctrl. The stored form refuses that word, and a menu
  // text naming two keys gives no chord at all.
  EXPECT_EQ(gui::ParseMenuShortcut("Cmd+E"), kCtrl | ImGuiKey_E);
  EXPECT_EQ(gui::ParseMenuShortcut("Cmd+Shift+E"), kCtrl | kShift | ImGuiKey_E);
  EXPECT_EQ(gui::ParseShortcutText("Cmd+E"), std::nullopt);
  EXPECT_EQ(gui::ParseMenuShortcut("Delete / Backspace"), std::nullopt);
  // A key shortcuts never use prints only its modifiers.
  EXPECT_EQ(gui::KeyChordToText(kCtrl | ImGuiKey_Space), "Ctrl+");
}

TEST(ShortcutTextTest, CommandPathsDropIdsGlyphsAndLeadingSpaces) {
  struct Case {
    const char* prefix;
    const char* label;
    const char* path;
  };
  // Everything from "##" or "###" on is an ImGui id and is cut. The bytes EE 80 81 encode U+E001,
  // a private-use icon, which goes together with the spaces after it. An empty prefix adds no " >
  // ".
  const Case cases[] = {
      {"", "File", "File"},
      {"File", "Save As...", "File > Save As..."},
      {"Window", "\xEE\x80\x81  Diagnostics###Model viewer", "Window > Diagnostics"},
      {"View", "Scene 1##scene0", "View > Scene 1"},
      {"Edit", "  Padded", "Edit > Padded"},
      // Not a private-use glyph (U+20AC): kept.
      {"", "\xE2\x82\xAC Euro", "\xE2\x82\xAC Euro"},
      {"A > B", "C", "A > B > C"},
  };
  for (const Case& c : cases) EXPECT_EQ(gui::JoinCommandPath(c.prefix, c.label), c.path) << c.label;
}

/// A small menu tree: every item counts its runs.
struct MenuFixture {
  // Builds new entries at each call, because UpdateCommands writes the user's shortcut texts into
  // the entries it is given.
  std::vector<MenuEntry> Menus() {
    const auto item = [this](const char* label, const char* shortcut, bool enabled = true) {
      // The action keeps the fixture's address, so the entries must not outlive the fixture or be
      // used after it has moved.
      return MenuEntry::Item(label, shortcut, enabled, [this, label] { runs.push_back(label); });
    };
    return {
        MenuEntry::Submenu("File", true,
                           {item("Save", "Ctrl+S"), item("Export", ""), MenuEntry::Separator(),
                            MenuEntry::Item("Bare", "", true, {})}),
        MenuEntry::Submenu(
            "Edit", true,
            {item("Invert", ""), item("Erase", "Cmd+E"), item("Twin", ""), item("Twin", ""), item("Off", "", false)}),
        MenuEntry::Submenu("Locked", false, {item("Inner", "")}),
    };
  }
  std::vector<ShortcutCommand> Commands(const ShortcutMap& map) {
    // The menus are kept in a member so that Item can read the texts UpdateCommands put into them.
    menus = Menus();
    std::vector<ShortcutCommand> commands;
    ImShortcuts::UpdateCommands(menus, map, commands);
    return commands;
  }
  std::vector<std::string> Resolved(const ShortcutMap& map) {
    // The resolved entries point at commands in this vector, so it has to stay alive and unchanged
    // while they are read.
    const std::vector<ShortcutCommand> commands = Commands(map);
    std::vector<std::string> paths;
    for (const auto& r : ImShortcuts::ResolveUserShortcuts(commands, map)) {
      paths.push_back(r.command->path + "=" + gui::KeyChordToText(r.chord));
    }
    return paths;
  }
  // Call Commands first: without it the menus are empty and front() would be undefined. The
  // reference lasts until the menus are rebuilt. An unknown item fails the test and returns the
  // first submenu, and a repeated label gives its first entry.
  const MenuEntry& Item(std::string_view menu, std::string_view label) const {
    for (const MenuEntry& m : menus) {
      if (m.label != menu) continue;
      for (const MenuEntry& e : m.children) {
        if (e.label == label) return e;
      }
    }
    ADD_FAILURE() << menu << " > " << label;
    return menus.front();
  }

  std::vector<MenuEntry> menus;
  std::vector<std::string> runs;
};

TEST(UserShortcutsTest, OnlyValidFreeChordsOfUniqueCommandsWithoutTheirOwnAreInForce) {
  struct Case {
    ShortcutMap map;
    std::vector<std::string> inForce;
  };
  // Each case pairs a stored map with the entries that take effect. A bad entry is left out
  // without an error, and without Ctrl or Alt only a function key is accepted: "F5" works, while
  // "K" and "Shift+K" do not.
  const Case cases[] = {
      {{{"Edit > Invert", "Ctrl+K"}}, {"Edit > Invert=Ctrl+K"}},
      {{{"Edit > Invert", "Shift+Ctrl+K"}}, {"Edit > Invert=Ctrl+Shift+K"}},
      {{{"Edit > Invert", "F5"}}, {"Edit > Invert=F5"}},
      {{{"Edit > Invert", "K"}}, {}},
      {{{"Edit > Invert", "Shift+K"}}, {}},
      {{{"Edit > Invert", "ctrl+k"}}, {}},
      {{{"Edit > Invert", "Ctrl+Space"}}, {}},
      {{{"Edit > Invert", "Ctrl+F13"}}, {}},
      // Reserved, an item's own chord, and one given by "Cmd+".
      {{{"Edit > Invert", "Ctrl+S"}}, {}},
      {{{"Edit > Invert", "Ctrl+N"}}, {}},
      {{{"Edit > Invert", "Alt+F4"}}, {}},
      {{{"Edit > Invert", "Ctrl+E"}}, {}},
      // Two entries, one chord: the path that sorts first keeps it.
      {{{"File > Export", "Ctrl+K"}, {"Edit > Invert", "Ctrl+K"}}, {"Edit > Invert=Ctrl+K"}},
      // A command with its own shortcut, without an action, a duplicate path, a missing one.
      {{{"File > Save", "Ctrl+K"}}, {}},
      {{{"File > Bare", "Ctrl+K"}}, {}},
      {{{"Edit > Twin", "Ctrl+K"}}, {}},
      {{{"Edit > Gone", "Ctrl+K"}}, {}},
      // Disabled commands stay in force; they only do not run.
      {{{"Edit > Off", "Ctrl+K"}, {"Locked > Inner", "Ctrl+J"}}, {"Edit > Off=Ctrl+K", "Locked > Inner=Ctrl+J"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    MenuFixture fixture;
    const std::string first = c.map.empty() ? "(empty)" : c.map.begin()->first + ":" + c.map.begin()->second;
    EXPECT_EQ(fixture.Resolved(c.map), c.inForce) << first;
  }
}

TEST(UserShortcutsTest, CommandsCarryEnabledFlagsAndDuplicatePathsLoseTheirActions) {
  MenuFixture fixture;
  const std::vector<ShortcutCommand> commands = fixture.Commands({});
  std::vector<std::string> listed;
  for (const ShortcutCommand& c : commands) {
    listed.push_back(c.path + (c.enabled ? "" : " (off)") + (c.action ? "" : " (no action)"));
  }
  // The separator and "Bare", which has no action, are not listed. Both twins stay but lose their
  // actions, since one path could not tell them apart. "Inner" is off because its submenu is,
  // although the item itself is enabled.
  EXPECT_EQ(listed, (std::vector<std::string>{"File > Save", "File > Export", "Edit > Invert", "Edit > Erase",
                                              "Edit > Twin (no action)", "Edit > Twin (no action)", "Edit > Off (off)",
                                              "Locked > Inner (off)"}));
  EXPECT_EQ(commands[0].shortcut, "Ctrl+S");
}

TEST(UserShortcutsTest, MenusShowTheNormalisedTextOnlyOnItemsWithoutTheirOwn) {
  MenuFixture fixture;
  (void)fixture.Commands({{"Edit > Invert", "Shift+Ctrl+K"}, {"File > Save", "Ctrl+J"}, {"Edit > Off", "Alt+1"}});
  // The menu shows the chord as printed, not as stored: "Shift+Ctrl+K" becomes "Ctrl+Shift+K".
  // "Save" keeps its own Ctrl+S over the map's entry, and a disabled item still shows its user
  // shortcut.
  EXPECT_EQ(fixture.Item("Edit", "Invert").shortcut, "Ctrl+Shift+K");
  EXPECT_EQ(fixture.Item("File", "Save").shortcut, "Ctrl+S");
  EXPECT_EQ(fixture.Item("Edit", "Off").shortcut, "Alt+1");
  EXPECT_EQ(fixture.Item("File", "Export").shortcut, "");
}

TEST(UserShortcutsTest, APressedChordRunsItsEnabledCommandOnce) {
  MenuFixture fixture;
  const ShortcutMap map = {{"Edit > Invert", "Ctrl+K"}, {"Edit > Off", "Ctrl+J"}};
  std::vector<ShortcutCommand> commands;
  gui_test::GuiHarness harness(gui_test::PanelOnly());
  // Runs in every frame with references to the locals above, which is why they are declared before
  // the harness.
  harness.extra = [&] {
    commands.clear();
    fixture.menus = fixture.Menus();
    // The commands must be current before the pressed chords are looked up, so this call comes
    // before RunPressedShortcuts.
    ImShortcuts::UpdateCommands(fixture.menus, map, commands);
    ImShortcuts::RunPressedShortcuts(commands, map, ImGuiInputFlags_RouteGlobalHigh);
  };
  harness.Frame();  // a chord's route is taken a frame before it can fire
  harness.Key(key::Letter('K'), {}, platform::kModifierControl);
  EXPECT_EQ(fixture.runs, std::vector<std::string>{"Invert"});
  // Ctrl+J belongs to a disabled command, and K without Ctrl is a different chord. Neither may add
  // a run, so the list still holds the single "Invert".
  harness.Key(key::Letter('J'), {}, platform::kModifierControl);
  harness.Key(key::Letter('K'));
  EXPECT_EQ(fixture.runs, std::vector<std::string>{"Invert"});
}

// The starting state for the menu bar test. Its last step turns off canEdit alone, so the
// different outcome there comes from that flag.
application::PresentationState Editable() {
  application::PresentationState state;
  state.ready = true;
  state.hasDocument = true;
  state.canEdit = true;
  return state;
}

// Only the type of the probe counts; its value is never compared. It must be one of the request
// variant's alternatives, or the call does not compile.
bool Has(const std::vector<gui::AppRequest>& requests, auto probe) {
  for (const auto& r : requests) {
    if (std::holds_alternative<decltype(probe)>(r)) return true;
  }
  return false;
}

TEST(UserShortcutsTest, TheMenuBarRunsTheUserMapAndNothingWithAnEmptyOne) {
  gui_test::GuiHarness harness;
  const application::PresentationState state = Editable();
  harness.Frame(state);
  // With no user map yet, Ctrl+K must do nothing. This shows that the later hit comes from the map
  // and not from a built-in shortcut.
  EXPECT_FALSE(
      Has(harness.Key(key::Letter('K'), state, platform::kModifierControl), application::InvertSelectionAction{}));
  harness.gui.SetShortcuts({{"Edit > Invert Selection", "Ctrl+K"}, {"Edit > Delete Guides", "Ctrl+S"}});
  // The new chord needs one drawn frame to claim its route before the key press can reach it.
  harness.Frame(state);
  const auto pressed = harness.Key(key::Letter('K'), state, platform::kModifierControl);
  EXPECT_TRUE(Has(pressed, application::InvertSelectionAction{}));
  // The reserved Ctrl+S saves and never deletes the guides.
  const auto saved = harness.Key(key::Letter('S'), state, platform::kModifierControl);
  EXPECT_TRUE(Has(saved, application::RequestSaveAction{}));
  EXPECT_FALSE(Has(saved, application::DeleteGuidesAction{}));
  // A disabled item keeps its chord but does not run.
  application::PresentationState locked = state;
  // The shortcut map stays as it was; only the state passed with the key press differs.
  locked.canEdit = false;
  EXPECT_FALSE(
      Has(harness.Key(key::Letter('K'), locked, platform::kModifierControl), application::InvertSelectionAction{}));
}

/// The window drawn alone on a fixed command list.
struct PanelRig {
  PanelRig() {
    // Each command is a path, its own shortcut, an enabled flag and an action. The tests rely on
    // the details: "Twin" has no action, "Erase" is given with "Cmd+", and "Autosave" contains
    // "save" in lower case for the filter.
    commands = {
        {"Tools > Select", "Space", true, [] {}},
        {"File > Save", "Ctrl+S", true, [] {}},
        {"File > Save As...", "Ctrl+Shift+S", true, [] {}},
        {"File > Export", "", true, [] {}},
        {"Edit > Invert", "", true, [] {}},
        {"Edit > Erase", "Cmd+E", true, [] {}},
        {"Edit > Twin", "", true, {}},
        {"View > Autosave Settings", "", true, [] {}},
    };
    panel.open = true;
    // The callback uses this rig's address in every frame, so the rig must not be moved. It draws
    // the window, then rebuilds the rows from the text that was drawn.
    harness.extra = [this] {
      // ImGui's text log records every text the window renders, one line per row; the
      // window's End closes the file.
      const std::filesystem::path log = harness.folder.path() / "rendered.txt";
      // ImGui opens its log file for appending. Without the removal, the first header found would
      // belong to the first frame's table and the rows would never change.
      std::filesystem::remove(log);
      ImGui::LogToFile(-1, log.string().c_str());
      panel.Draw(commands, map, requests);
      // The file must be closed before it is read back. The call does nothing if logging has
      // already ended.
      ImGui::LogFinish();
      // Cleared before the early return below, so a frame without a table leaves no rows from an
      // earlier one.
      rows.clear();
      std::ifstream in(log);
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      // The table logs each row as "| command | shortcut | buttons |", rows one after another.
      constexpr std::string_view kHeader = "| Command | Shortcut | |";
      const std::size_t header = text.find(kHeader);
      if (header == std::string::npos) return;
      std::vector<std::string> cells;
      std::string_view rest = std::string_view(text).substr(header + kHeader.size());
      // Cuts the text at each bar and drops whatever follows the last one. The condition finds the
      // bar that the body and the step then use.
      for (std::size_t bar; (bar = rest.find('|')) != std::string_view::npos; rest.remove_prefix(bar + 1)) {
        std::string_view cell = rest.substr(0, bar);
        while (!cell.empty() && std::isspace(static_cast<unsigned char>(cell.front()))) cell.remove_prefix(1);
        while (!cell.empty() && std::isspace(static_cast<unsigned char>(cell.back()))) cell.remove_suffix(1);
        cells.emplace_back(cell);
      }
      // Between two rows lies only a line break, which is trimmed to an empty cell, so a row takes
      // four cells. Cell 0 is the gap after the header, the first row is cells 1 to 3, and the
      // second is 5 to 7. A row cut short at the end is skipped.
      for (std::size_t i = 1; i + 2 < cells.size(); i += 4) {
        rows.push_back(cells[i] + " | " + cells[i + 1] + " | " + cells[i + 2]);
      }
    };
    harness.Frame();
  }
  /// Shows only `path`'s row and presses its button `label`.
  void Press(const std::string& path, const std::string& label) {
    // Several rows have buttons with the same label, and Click finds them by label. The filter
    // must be drawn for one frame first, so that only the wanted row's button is there.
    panel.filter = path;
    harness.Frame();
    harness.Click(label);
    // Takes effect at the next frame: until then, Rows still returns the filtered table.
    panel.filter.clear();
  }
  /// The last queued map.
  std::optional<ShortcutMap> Queued() const {
    // Requests pile up over the frames, so the search runs from the newest back. An empty optional
    // means nothing was queued, which differs from a queued empty map.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (const auto* set = std::get_if<application::SetCustomShortcutsAction>(&*it)) return set->shortcuts;
    }
    return std::nullopt;
  }
  /// The table's rows as the window drew them: "command | shortcut | buttons".
  const std::vector<std::string>& Rows() const { return rows; }

  // Draws only what the callback submits, so button labels and key presses meet nothing but this
  // window.
  gui_test::GuiHarness harness{gui_test::PanelOnly()};
  ImShortcuts panel;
  std::vector<ShortcutCommand> commands;
  ShortcutMap map;
  gui::RequestList requests;
  std::vector<std::string> rows;
};

TEST(ShortcutsPanelTest, CaptureRefusesWithTheRulesMessageAndAcceptsTheNextChord) {
  struct Case {
    int key;
    std::uint32_t modifiers;
    const char* error;   ///< empty: accepted
    const char* stored;  ///< the text stored when accepted
  };
  // Key codes count up from F1, so kF1 + 3 is F4 and kF1 + 4 is F5. Ctrl+E is refused because
  // "Erase" holds it as "Cmd+E". Shift alone is enough with a function key, as in Shift+F5.
  const Case cases[] = {
      {key::Letter('K'), 0,
       "Shortcuts need Ctrl or Alt, or a function key, so they don't take keys from tools and typed values.", ""},
      {key::Letter('S'), platform::kModifierControl, "Ctrl+S is already the shortcut of File > Save.", ""},
      {key::Letter('E'), platform::kModifierControl, "Ctrl+E is already the shortcut of Edit > Erase.", ""},
      {key::Letter('A'), platform::kModifierControl, "Plenora already uses Ctrl+A.", ""},
      {key::kF1 + 3, platform::kModifierAlt, "Plenora already uses Alt+F4.", ""},
      {key::Letter('K'), platform::kModifierControl, "", "Ctrl+K"},
      {key::Letter('K'), platform::kModifierControl | platform::kModifierAlt | platform::kModifierShift, "",
       "Ctrl+Alt+Shift+K"},
      {key::kF1 + 4, 0, "", "F5"},
      {key::kF1 + 4, platform::kModifierShift, "", "Shift+F5"},
  };
  for (const Case& c : cases) {
    PanelRig rig;
    // The button reads "Assign" because the map has no entry for this command; with an entry it
    // reads "Change".
    rig.Press("Edit > Invert", "Assign");
    ASSERT_TRUE(rig.panel.IsCapturingKeys());
    rig.harness.Key(c.key, {}, c.modifiers);
    if (*c.error != '\0') {
      EXPECT_EQ(rig.panel.message, c.error);
      EXPECT_TRUE(rig.panel.messageIsError);
      EXPECT_TRUE(rig.panel.IsCapturingKeys()) << c.error;
      // A refusal must leave both the map and the request queue untouched, so nothing is saved.
      EXPECT_TRUE(rig.map.empty());
      EXPECT_FALSE(rig.Queued().has_value());
      // A refusal keeps capturing: the next good chord is taken.
      rig.harness.Key(key::Letter('K'), {}, platform::kModifierControl);
      EXPECT_EQ(rig.map, (ShortcutMap{{"Edit > Invert", "Ctrl+K"}})) << c.error;
    } else {
      EXPECT_FALSE(rig.panel.IsCapturingKeys()) << c.stored;
      EXPECT_EQ(rig.panel.message, "");
      EXPECT_EQ(rig.map, (ShortcutMap{{"Edit > Invert", c.stored}}));
      // An accepted chord changes the map at once and also queues the whole map, not just the new
      // entry.
      EXPECT_EQ(rig.Queued(), rig.map);
    }
  }
}

TEST(ShortcutsPanelTest, AChordTakenFromAnotherCommandMovesAndSaysSo) {
  PanelRig rig;
  // Export's chord comes from the user's map, so it can be taken over. A command's own shortcut,
  // like Ctrl+S of Save, is refused instead.
  rig.map = {{"File > Export", "Ctrl+K"}};
  rig.Press("Edit > Invert", "Assign");
  rig.harness.Key(key::Letter('K'), {}, platform::kModifierControl);
  // Export's entry is gone altogether, so one chord never stands under two paths here.
  EXPECT_EQ(rig.map, (ShortcutMap{{"Edit > Invert", "Ctrl+K"}}));
  EXPECT_EQ(rig.panel.message, "Ctrl+K no longer runs File > Export.");
  EXPECT_FALSE(rig.panel.messageIsError);
  EXPECT_EQ(rig.Queued(), rig.map);
}

TEST(ShortcutsPanelTest, EscapeCancelAndClearEndCapturesOrEntries) {
  PanelRig rig;
  rig.map = {{"Edit > Invert", "Ctrl+K"}};
  rig.Press("Edit > Invert", "Change");
  // Escape ends the capture and is not taken as a chord, so the old entry stays.
  rig.harness.Key(key::kEscape);
  EXPECT_FALSE(rig.panel.IsCapturingKeys());
  rig.Press("Edit > Invert", "Change");
  rig.Press("Edit > Invert", "Cancel");
  EXPECT_FALSE(rig.panel.IsCapturingKeys());
  EXPECT_EQ(rig.map, (ShortcutMap{{"Edit > Invert", "Ctrl+K"}}));
  // Neither way of leaving a capture queues a request. The first one comes from "Clear" below.
  EXPECT_FALSE(rig.Queued().has_value());
  rig.Press("Edit > Invert", "Clear");
  EXPECT_TRUE(rig.map.empty());
  // Clearing the last entry queues an empty map, so the removal is passed on as well.
  EXPECT_EQ(rig.Queued(), ShortcutMap{});
  // Closing the window ends a capture.
  rig.Press("File > Export", "Assign");
  ASSERT_TRUE(rig.panel.IsCapturingKeys());
  rig.panel.open = false;
  // The window learns that it was closed only when it is next drawn, so the capture ends in this
  // frame.
  rig.harness.Frame();
  EXPECT_FALSE(rig.panel.capturingPath.has_value());
}

TEST(ShortcutsPanelTest, RowsShowOwnUsedAndUnusedShortcutsAndFollowTheFilter) {
  PanelRig rig;
  rig.map = {{"Edit > Invert", "Ctrl+K"}, {"File > Export", "Ctrl+S"}};
  // The rows still show the empty map from the rig's first frame, so another frame is needed after
  // setting the new one.
  rig.harness.Frame();
  // Own shortcuts without buttons, the entry in force, one taken by Plenora; the command
  // without an action is not listed.
  EXPECT_EQ(
      rig.Rows(),
      (std::vector<std::string>{
          "Tools > Select | Space | ", "File > Save | Ctrl+S | ", "File > Save As... | Ctrl+Shift+S | ",
          "File > Export | Ctrl+S (unused) | [ Change ] [ Clear ]", "Edit > Invert | Ctrl+K | [ Change ] [ Clear ]",
          "Edit > Erase | Cmd+E | ", "View > Autosave Settings |  | [ Assign ]"}));
  rig.Press("View > Autosave Settings", "Assign");
  // Press cleared the filter without drawing, so this frame brings back the full table, with the
  // capturing row last.
  rig.harness.Frame();
  // Stops the test here if no table was read, since back() on an empty vector is undefined.
  ASSERT_FALSE(rig.Rows().empty());
  EXPECT_EQ(rig.Rows().back(), "View > Autosave Settings | Press keys... | [ Cancel ]");
  // The filter ignores case and matches inside words, so "save" finds "Save" and "Autosave". The
  // capture started above goes on while the filter changes.
  rig.panel.filter = "save";
  rig.harness.Frame();
  EXPECT_EQ(rig.Rows(), (std::vector<std::string>{"File > Save | Ctrl+S | ", "File > Save As... | Ctrl+Shift+S | ",
                                                  "View > Autosave Settings | Press keys... | [ Cancel ]"}));
}

}  // namespace
