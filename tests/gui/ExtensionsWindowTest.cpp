// The extension manager drawn alone from its view: the install confirmation's texts, tones,
// buttons and answers (also with the window closed), the list's information lines, verdicts,
// permissions and switches, the folder block and the catalog field, and the trust texts.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/Extensions.h"
#include "gui/Theme.h"
#include "gui/support/GuiHarness.h"

namespace {

namespace fs = std::filesystem;
using gui::ImExtensions;
using gui::TextTone;
using gui_test::ItemsLabelled;
using gui_test::Only;
using gui_test::WindowDriver;

// ImGui remembers windows that are no longer drawn, so finding one by name isn't enough; `Active`
// tells whether it was drawn in the latest frame.
bool Shown(const char* name) {
  const ImGuiWindow* window = ImGui::FindWindowByName(name);
  return window != nullptr && window->Active;
}

/// A switch drawn inside the ID scopes `scopes` (a plugin's index, then its label) of the
/// window: the kit's switches register their control as "##control".
std::optional<gui::RegisteredItem> SwitchIn(const char* window, std::optional<int> index, std::string_view label) {
  // Rebuilds the ID that ImGui gave the control, because the label "##control" is shared and can't
  // tell one switch from another. Each hash seeds the next: window, plugin index, switch label,
  // control. The scopes must be hashed in the order in which the window pushes them, or no item
  // matches.
  const ImGuiWindow* found = ImGui::FindWindowByName(window);
  if (found == nullptr) return std::nullopt;
  ImGuiID seed = found->ID;
  // An index is hashed by its bytes, as ImGui's PushID(int) does. Switches outside the plugin
  // list, such as the reload switch, have no index and skip this step.
  if (index) seed = ImHashData(&*index, sizeof(int), seed);
  seed = ImHashStr(label.data(), label.size(), seed);
  // A length of 0 makes ImGui hash up to the terminating zero.
  const ImGuiID id = ImHashStr("##control", 0, seed);
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    if (item.id == id) return item;
  }
  return std::nullopt;
}

// This label is also part of the switch's ID, so it must match the window's text exactly for
// SwitchIn to find it.
constexpr const char* kReload = "Reload plugins when their files change";

// Blanks leave no glyph in ImGui's draw data, so a wanted text must lose its spaces before it is
// compared with drawn glyphs.
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

/// The colour the window drew `text` in (its first glyph), or none when it is not drawn.
std::optional<ImU32> ColourOf(const char* window, std::string_view text) {
  // Joins the glyphs into one string and searches it. Line breaks and the borders between widgets
  // leave no trace in that string, so a text is found even when it wraps, and a test can look for
  // two neighbouring texts as one.
  const std::vector<gui_test::DrawnGlyph> glyphs = gui_test::DrawnGlyphs(window);
  const std::string wanted = WithoutBlanks(text);
  std::string drawn;
  std::vector<std::size_t> owner;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    drawn += glyphs[i].text;
    // Notes for each byte which glyph it came from. A bullet, for example, is one glyph but three
    // bytes in UTF-8, so a byte position found in `drawn` isn't a glyph index.
    owner.insert(owner.end(), glyphs[i].text.size(), i);
  }
  const std::size_t at = drawn.find(wanted);
  // An empty text would be found at position 0 even when nothing is drawn, and `owner` would then
  // have no element to read.
  if (at == std::string::npos || wanted.empty()) return std::nullopt;
  return glyphs[owner[at]].color;
}

// The muted, warning and error tones come from the theme's colour table by index. Plain has no
// case of its own and takes the default branch, the text colour of the current style.
ImU32 ToneColour(TextTone tone) {
  switch (tone) {
    case TextTone::Muted:
      return gui::ThemeColorU32(10);
    case TextTone::Warning:
      return gui::ThemeColorU32(15);
    case TextTone::Error:
      return gui::ThemeColorU32(17);
    default:
      return ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_Text]);
  }
}

// Compares the colour of the first glyph of the first match, so a text that occurs twice is judged
// by its earlier place. A text that isn't drawn ends this helper with the whole drawn text in the
// message, while the calling test goes on.
void ExpectTone(const char* window, std::string_view text, TextTone tone) {
  SCOPED_TRACE(std::string(text));
  const std::optional<ImU32> colour = ColourOf(window, text);
  ASSERT_TRUE(colour) << "not drawn; drawn: " << gui_test::DrawnText(window);
  EXPECT_EQ(*colour, ToneColour(tone));
}

// Ignores spaces and line breaks, as ColourOf does. An empty text counts as not drawn.
bool Drawn(const char* window, std::string_view text) { return ColourOf(window, text).has_value(); }

// The package the confirmation tests start from. It sets no installed version, no changed digest
// and no catalog status, so it stands for a new plugin that the catalog doesn't list; tests change
// the fields they are about.
extensions::PluginInstallPreview Preview() {
  extensions::PluginInstallPreview preview;
  preview.name = "Point Cloud";
  preview.version = "1.2";
  preview.author = "Ada";
  preview.description = "Reads scanned points.";
  preview.permissionLines = {"Show file dialogs, and read or write the files you choose",
                             "Connect to a.example.com, b.example.org"};
  // As long as a SHA-256 digest in hexadecimal, 64 characters, so the popup has to fit a line of
  // real length.
  preview.digest = std::string(64, 'a');
  return preview;
}

// The entry is enabled, so a click on its switch asks for it to be disabled. Version, author,
// permissions and the rest are left for the test to fill in.
gui::ExtensionEntryView Entry(std::string id, std::string name) {
  gui::ExtensionEntryView entry;
  entry.id = std::move(id);
  entry.name = std::move(name);
  entry.enabled = true;
  return entry;
}

// Holds the manager, the view it draws from and the input driver. The callback passes `view` in
// for each frame, so a test changes what is shown by assigning to `view` and running frames.
// Requests come back from the driver's calls and nothing here applies them to the view. Both
// callbacks keep `this`, so a Rig must not be copied or moved.
struct Rig {
  WindowDriver driver;
  ImExtensions extensions;
  gui::ExtensionsView view;
  std::vector<fs::path> opened;

  Rig() {
    view.pluginsFolder = "/data/plenora/plugins";
    view.editable = true;
    view.pluginCatalogSource = "catalog.example.com";
    // Records the folder instead of opening it, so the tests start no file manager.
    extensions.SetFolderOpener([this](const fs::path& folder) { opened.push_back(folder); });
    driver.Draw([this](std::vector<gui::AppRequest>& requests) { extensions.Draw(view, requests); });
  }
  // Opens the window through the menu entry's action, as the application's menu would, then runs
  // frames so its items are registered before a test looks for them.
  void OpenWindow() {
    extensions.GetMenuEntry().action();
    (void)driver.Frames(2);
  }
  // Among items with the same label the last registered one is taken. The result is empty when
  // there is none, so tests use it for presence checks as well.
  std::optional<gui::RegisteredItem> Item(const std::string& label) {
    const auto items = ItemsLabelled(label);
    if (items.empty()) return std::nullopt;
    return items.back();
  }
};

TEST(CatalogVerdictText, EveryVerdictHasItsSentenceAndTone) {
  struct Case {
    std::uint32_t verdict;
    bool warn;
    const char* text;
    TextTone tone;
  };
  // Verdicts 1 to 3 have their own sentences whatever the warn flag says. A number without a
  // meaning, such as 7, is treated like 0, not listed. Only for an unlisted plugin does the flag
  // matter: without it the text is empty and the tone plain.
  const Case cases[] = {
      {1, true, "Reviewed: cat.example lists it as a version whose code was reviewed.", TextTone::Plain},
      {2, false, "Community: cat.example lists it as published by its author, without a review.", TextTone::Muted},
      {3, false, "cat.example lists this version with other files, so this isn't the copy it describes.",
       TextTone::Error},
      {0, true, "Not in the plugin catalog. Install only plugins from authors you trust.", TextTone::Warning},
      {7, true, "Not in the plugin catalog. Install only plugins from authors you trust.", TextTone::Warning},
      {0, false, "", TextTone::Plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    const gui::CatalogVerdictText text = gui::DescribeCatalogVerdict(c.verdict, "cat.example", c.warn);
    EXPECT_EQ(text.text, c.text);
    EXPECT_EQ(text.tone, c.tone);
  }
}

TEST(ExtensionsConfirmation, ShowsThePackageOverTheApplicationWithTheWindowClosed) {
  Rig rig;
  // Setting the preview is enough to bring up the popup; the test never calls OpenWindow.
  rig.view.installPreview = Preview();
  (void)rig.driver.Frames(2);
  ASSERT_FALSE(rig.extensions.IsOpen());
  ASSERT_TRUE(Shown(ImExtensions::kConfirmationName));
  const char* popup = ImExtensions::kConfirmationName;
  ExpectTone(popup, "Point Cloud 1.2", TextTone::Plain);
  ExpectTone(popup, "By Ada", TextTone::Muted);
  ExpectTone(popup, "Reads scanned points.", TextTone::Plain);
  ExpectTone(popup, "Not in the plugin catalog. Install only plugins from authors you trust.", TextTone::Warning);
  ExpectTone(popup, "Installing allows it to:", TextTone::Plain);
  ExpectTone(popup, "\xE2\x80\xA2 Show file dialogs, and read or write the files you choose", TextTone::Plain);
  ExpectTone(popup, "\xE2\x80\xA2 Connect to a.example.com, b.example.org", TextTone::Plain);
  ExpectTone(popup, "SHA-256 " + std::string(64, 'a'), TextTone::Muted);
  // The lines about a replaced version and changed files belong to plugins that were installed
  // before, so a new one must show neither.
  EXPECT_FALSE(Drawn(popup, "Replaces"));
  EXPECT_FALSE(Drawn(popup, "before, with other files"));
  EXPECT_TRUE(rig.Item("Install"));
  EXPECT_FALSE(rig.Item("Replace"));
  EXPECT_TRUE(rig.Item("Cancel"));
  // Pressing nothing sends nothing, and the popup stays.
  EXPECT_TRUE(rig.driver.Frames(5).empty());
  EXPECT_TRUE(Shown(popup));
}

TEST(ExtensionsConfirmation, SaysWhatItReplacesAndWarnsOfChangedFiles) {
  struct Case {
    const char* name;
    std::optional<std::string> installed;
    bool digestChanged;
    std::uint32_t status;
    std::optional<std::string> replaces;
    const char* button;
  };
  // The installed version has three states: a value names the version replaced, an empty string
  // means an installed plugin without a version, and no value means nothing is replaced. The
  // button follows this state, not the changed digest: the third case has changed files and still
  // says "Install". The statuses 1, 3 and 2 also take the three catalog verdicts through the
  // popup.
  const Case cases[] = {
      {"an installed version", std::string("1.1"), false, 1, "Replaces the installed version 1.1.", "Replace"},
      {"an installed plugin without a version", std::string(), true, 3,
       "Replaces the installed plugin with the same id.", "Replace"},
      {"a new plugin whose files changed", std::nullopt, true, 2, std::nullopt, "Install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    extensions::PluginInstallPreview preview = Preview();
    preview.installedVersion = c.installed;
    preview.digestChanged = c.digestChanged;
    preview.catalogStatus = c.status;
    rig.view.installPreview = preview;
    (void)rig.driver.Frames(2);
    const char* popup = ImExtensions::kConfirmationName;
    if (c.replaces) ExpectTone(popup, *c.replaces, TextTone::Muted);
    // Checked in both directions, so the line must also be missing when nothing is replaced.
    EXPECT_EQ(Drawn(popup, "Replaces"), c.replaces.has_value());
    // 1.2 is the version of the new package from Preview(), not the installed one: the warning is
    // about the same version with different files.
    const std::string changed = "You installed version 1.2 before, with other files. Continue only if you expected it "
                                "to change.";
    if (c.digestChanged) ExpectTone(popup, changed, TextTone::Warning);
    EXPECT_EQ(Drawn(popup, changed), c.digestChanged);
    // The expected sentence uses the source name set by Rig, which shows that the popup passes on
    // the view's catalog source.
    const gui::CatalogVerdictText trust = gui::DescribeCatalogVerdict(c.status, "catalog.example.com", true);
    ExpectTone(popup, trust.text, trust.tone);
    EXPECT_TRUE(rig.Item(c.button));
  }
}

TEST(ExtensionsConfirmation, ItsTextLinesAreRecordedTopToBottomInsideThePopup) {
  Rig rig;
  extensions::PluginInstallPreview preview = Preview();
  // With an installed version and a changed digest both optional lines appear, so the order below
  // covers them too.
  preview.installedVersion = "1.1";
  preview.digestChanged = true;
  rig.view.installPreview = preview;
  (void)rig.driver.Frames(2);
  const ImGuiWindow* popup = ImGui::FindWindowByName(ImExtensions::kConfirmationName);
  ASSERT_NE(popup, nullptr);
  const std::vector<std::string> lines = {
      "Point Cloud 1.2",
      "By Ada",
      "Reads scanned points.",
      "Replaces the installed version 1.1.",
      "Not in the plugin catalog. Install only plugins from authors you trust.",
      "You installed version 1.2 before, with other files. Continue only if you expected it to change.",
      "Installing allows it to:",
      "\xE2\x80\xA2 Show file dialogs, and read or write the files you choose",
      "\xE2\x80\xA2 Connect to a.example.com, b.example.org",
      "SHA-256 " + std::string(64, 'a'),
  };
  // Holds the top of the previous line, starting with the popup's own top. Each line must begin
  // strictly lower than that, so no two lines may share a row or change places.
  float above = popup->Pos.y;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const std::vector<gui::RegisteredItem> items = ItemsLabelled(line);
    // Each text is registered as one item under its full wording, also where it is too long for
    // one row. Its rectangle must then lie within the popup's sides and above its lower edge.
    ASSERT_EQ(items.size(), 1u);
    const gui::RegisteredItem& item = items.front();
    EXPECT_GT(item.min.y, above);
    EXPECT_GT(item.max.x, item.min.x);
    EXPECT_GE(item.min.x, popup->Pos.x);
    EXPECT_LE(item.max.x, popup->Pos.x + popup->Size.x);
    EXPECT_LE(item.max.y, popup->Pos.y + popup->Size.y);
    above = item.min.y;
  }
  // The buttons below keep their own labels and still answer.
  const std::optional<gui::RegisteredItem> replace = rig.Item("Replace");
  ASSERT_TRUE(replace);
  // `above` now holds the top of the digest line, the last text, so the buttons come after all of
  // them.
  EXPECT_GT(replace->min.y, above);
  EXPECT_EQ(Only<application::ConfirmPluginInstallAction>(rig.driver.ClickLast("Replace")).size(), 1u);
}

TEST(ExtensionsConfirmation, APackageWithoutPermissionsSaysSo) {
  Rig rig;
  extensions::PluginInstallPreview preview = Preview();
  // An empty list replaces the heading and its bullets with a single muted sentence, so the user
  // isn't left with a heading over nothing.
  preview.permissionLines.clear();
  preview.version.clear();
  rig.view.installPreview = preview;
  (void)rig.driver.Frames(2);
  const char* popup = ImExtensions::kConfirmationName;
  ExpectTone(popup, "It needs no permissions beyond editing the model.", TextTone::Muted);
  EXPECT_FALSE(Drawn(popup, "Installing allows it to:"));
  // The heading is the name alone, right under the title.
  EXPECT_TRUE(gui_test::DrawnText(popup).starts_with("Installplugin?PointCloudByAda")) << gui_test::DrawnText(popup);
}

TEST(ExtensionsConfirmation, EachAnswerIsSentOnceAndClosesThePopup) {
  struct Case {
    const char* name;
    bool install;
  };
  // Cancel and Escape must give the same answer, a request with `install` false, so that the
  // pending package can be dropped. Closing the popup silently would leave it waiting.
  for (const Case& c : {Case{"Install", true}, Case{"Cancel", false}, Case{"Escape", false}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.view.installPreview = Preview();
    (void)rig.driver.Frames(2);
    // Escape is a key and not a button label, so it takes its own way in.
    const std::vector<gui::AppRequest> sent = std::string(c.name) == "Escape"
                                                  ? rig.driver.PressKey(gui_test::kKeyEscape)
                                                  : rig.driver.ClickLast(c.name);
    const auto answers = Only<application::ConfirmPluginInstallAction>(sent);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].install, c.install);
    // Counts the requests of all types, so an answer brings nothing else with it.
    EXPECT_EQ(sent.size(), 1u);
    // The coordinator drops the pending package; the popup is gone with it.
    rig.view.installPreview.reset();
    // Closing the popup because the preview is gone must not send a second answer.
    EXPECT_TRUE(rig.driver.Frames(2).empty());
    EXPECT_FALSE(Shown(ImExtensions::kConfirmationName));
  }
}

// The popup follows the preview: it goes when the preview is reset and must not stay closed when
// another arrives. The second package has a different name, so its heading proves that the new
// preview is shown and not the old one.
TEST(ExtensionsConfirmation, ClosesWhenThePreviewGoesAndOpensAgainForTheNext) {
  Rig rig;
  rig.view.installPreview = Preview();
  (void)rig.driver.Frames(2);
  ASSERT_TRUE(Shown(ImExtensions::kConfirmationName));
  rig.view.installPreview.reset();
  (void)rig.driver.Frames(2);
  EXPECT_FALSE(Shown(ImExtensions::kConfirmationName));
  extensions::PluginInstallPreview next = Preview();
  next.name = "Mesh Tools";
  rig.view.installPreview = next;
  (void)rig.driver.Frames(2);
  EXPECT_TRUE(Shown(ImExtensions::kConfirmationName));
  EXPECT_TRUE(Drawn(ImExtensions::kConfirmationName, "Mesh Tools 1.2"));
}

TEST(ExtensionsWindow, TheMenuEntryOpensTheWindow) {
  Rig rig;
  // Fetching the entry only describes the menu item; the window opens when the entry's action
  // runs, which is why it is still hidden after the next frame.
  const gui::MenuEntry entry = rig.extensions.GetMenuEntry();
  EXPECT_EQ(entry.label, "Manage Extensions...");
  EXPECT_TRUE(entry.shortcut.empty());
  EXPECT_TRUE(entry.enabled);
  (void)rig.driver.Frames(1);
  EXPECT_FALSE(Shown(ImExtensions::kWindowName));
  rig.OpenWindow();
  EXPECT_TRUE(Shown(ImExtensions::kWindowName));
}

TEST(ExtensionsWindow, InformationLinesJoinTheirPartsAndShowOnlyTheShortVerdicts) {
  Rig rig;
  gui::ExtensionEntryView full = Entry("full", "Full");
  full.version = "2.0";
  full.author = "Ada";
  full.builtIn = true;
  full.catalogStatus = 1;
  full.digest = std::string(64, 'b');
  gui::ExtensionEntryView noVersion = Entry("nover", "No Version");
  noVersion.author = "Bea";
  noVersion.catalogStatus = 2;
  gui::ExtensionEntryView other = Entry("other", "Other Files");
  other.version = "3";
  other.catalogStatus = 3;
  other.description = "Copied from somewhere.";
  other.error = "index.js: SyntaxError";
  gui::ExtensionEntryView bare = Entry("bare", "Bare");
  // The four entries lack different parts of the line: none, the version, the author, and all of
  // them. A missing part must take its separator with it.
  rig.view.plugins = {full, noVersion, other, bare};
  rig.view.pluginsFolder.clear();  // the list alone fits the window
  rig.OpenWindow();
  const char* window = ImExtensions::kWindowName;
  // The bytes C2 B7 are the middle dot in UTF-8, used as the separator. The parts keep a fixed
  // order: version, author, origin, verdict.
  ExpectTone(window, "Version 2.0 \xC2\xB7 Ada \xC2\xB7 Built in \xC2\xB7 Reviewed by catalog.example.com",
             TextTone::Muted);
  ExpectTone(window, "Bea \xC2\xB7 Community, listed by catalog.example.com", TextTone::Muted);
  EXPECT_TRUE(Drawn(window, "No Version Bea \xC2\xB7"));  // an empty version: the line starts with the author
  // Verdict 3 is not in the line; its sentence follows.
  EXPECT_TRUE(Drawn(window, "Other Files Version 3 catalog.example.com lists this version"));
  ExpectTone(window, "catalog.example.com lists this version with other files, so this isn't the copy it describes.",
             TextTone::Error);
  ExpectTone(window, "Copied from somewhere.", TextTone::Plain);
  ExpectTone(window, "index.js: SyntaxError", TextTone::Error);
  // Without version, author, origin and verdict there is no line: the name is followed by the
  // switch's label.
  EXPECT_TRUE(Drawn(window, "Bare Enabled"));
  // The index is the plugin's place in `view.plugins`, which is part of its switch's ID. Each of
  // the four must have its own switch, also the one with an error.
  for (int index = 0; index < 4; ++index) EXPECT_TRUE(SwitchIn(window, index, "Enabled")) << index;
}

TEST(ExtensionsWindow, PermissionsShowTheirSignsAndTheButtonsTheyNeed) {
  Rig rig;
  // The length of `granted` decides how many of the three texts become permissions, so it may have
  // at most three elements.
  const auto withPermissions = [](std::string id, std::vector<bool> granted, bool builtIn) {
    gui::ExtensionEntryView entry = Entry(id, "Plugin " + id);
    entry.builtIn = builtIn;
    const char* texts[] = {"Show file dialogs", "Connect to a.example.com", "Connect to b.example.org"};
    for (std::size_t i = 0; i < granted.size(); ++i) entry.permissions.push_back({texts[i], granted[i]});
    return entry;
  };
  struct Case {
    const char* name;
    std::vector<bool> granted;
    bool builtIn;
    bool allow;
    bool revoke;
  };
  // "Allow" is there while something is still refused, "Revoke" while something is granted, so a
  // mixed list such as false, true, false has both. A built-in plugin has neither, even with a
  // refused permission.
  const Case cases[] = {
      {"one of three granted", {false, true, false}, false, true, true},
      {"all granted", {true, true}, false, false, true},
      {"none granted", {false}, false, true, false},
      {"built in", {true, false}, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.view.plugins = {withPermissions("p", c.granted, c.builtIn)};
    rig.OpenWindow();
    const char* window = ImExtensions::kWindowName;
    ExpectTone(window, "Permissions:", TextTone::Muted);
    EXPECT_EQ(rig.Item("Allow").has_value(), c.allow);
    EXPECT_EQ(rig.Item("Revoke").has_value(), c.revoke);
    if (c.allow && c.revoke) EXPECT_EQ(rig.Item("Allow")->min.y, rig.Item("Revoke")->min.y) << "side by side";
    if (c.allow) {
      const auto sent = Only<application::SetPluginPermissionsAction>(rig.driver.ClickLast("Allow"));
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].pluginId, "p");
      // One flag answers for the whole plugin; the request names no single permission.
      EXPECT_TRUE(sent[0].allowed);
    }
    // The click on "Allow" changed nothing in `rig.view`, so in the mixed case "Revoke" is still
    // there to be clicked.
    if (c.revoke) {
      const auto sent = Only<application::SetPluginPermissionsAction>(rig.driver.ClickLast("Revoke"));
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_FALSE(sent[0].allowed);
    }
  }
  // The signs and tones of granted and refused permissions.
  Rig mixed;
  mixed.view.plugins = {withPermissions("m", {true, false}, false)};
  mixed.OpenWindow();
  // Granted and refused permissions differ in sign, tone and wording, so the state doesn't rest on
  // colour alone.
  ExpectTone(ImExtensions::kWindowName, "\xE2\x9C\x93 Show file dialogs", TextTone::Plain);
  ExpectTone(ImExtensions::kWindowName, "\xE2\x9C\x97 Connect to a.example.com (not allowed)", TextTone::Warning);
}

TEST(ExtensionsWindow, ASecondEntryWithTheSameIdShowsOnlyItsTexts) {
  Rig rig;
  gui::ExtensionEntryView first = Entry("dup", "First copy");
  first.permissions = {{"Show file dialogs", false}};
  gui::ExtensionEntryView second = Entry("dup", "Second copy");
  second.permissions = {{"Show file dialogs", false}};
  second.error = "Another plugin has this id";
  // Requests name a plugin by its id, so controls on both copies would send requests that can't be
  // told apart. The first copy keeps the controls and the second shows its name and error.
  rig.view.plugins = {first, second};
  rig.OpenWindow();
  EXPECT_TRUE(Drawn(ImExtensions::kWindowName, "Second copy"));
  EXPECT_TRUE(Drawn(ImExtensions::kWindowName, "Another plugin has this id"));
  EXPECT_TRUE(SwitchIn(ImExtensions::kWindowName, 0, "Enabled"));
  EXPECT_FALSE(SwitchIn(ImExtensions::kWindowName, 1, "Enabled"));
  // Both entries have a refused permission, so two buttons would appear if the second copy were
  // treated like the first.
  EXPECT_EQ(ItemsLabelled("Allow").size(), 1u);
  // Equal first and last positions mean that the heading isn't drawn a second time.
  EXPECT_EQ(gui_test::DrawnText(ImExtensions::kWindowName).find("Permissions:"),
            gui_test::DrawnText(ImExtensions::kWindowName).rfind("Permissions:"));
}

TEST(ExtensionsWindow, WithoutAPluginsFolderOnlyTheListRemains) {
  Rig rig;
  // An empty folder path takes away the whole block: installing, opening the folder and the
  // catalog section.
  rig.view.pluginsFolder.clear();
  rig.OpenWindow();
  EXPECT_FALSE(rig.Item("Install plugin..."));
  EXPECT_FALSE(rig.Item("Open plugins folder"));
  EXPECT_FALSE(rig.Item("Plugin catalog"));
  ExpectTone(ImExtensions::kWindowName, "No plugins are installed.", TextTone::Muted);
}

TEST(ExtensionsWindow, TheFolderBlockSendsItsRequestsAndOpensTheFolder) {
  Rig rig;
  rig.OpenWindow();
  ExpectTone(ImExtensions::kWindowName, "No plugins are installed.", TextTone::Muted);
  EXPECT_EQ(Only<application::RequestPluginInstallAction>(rig.driver.ClickLast("Install plugin...")).size(), 1u);
  // Opening the folder goes straight to the opener set in Rig, so no request reaches the
  // application.
  EXPECT_TRUE(rig.driver.ClickLast("Open plugins folder").empty());
  EXPECT_EQ(rig.opened, (std::vector<fs::path>{"/data/plenora/plugins"}));
  // The switch registers as "##control", so it can't be clicked by its visible label; it is found
  // by its ID and clicked at its centre. It stands outside the plugin list, hence no index.
  const auto reload = Only<application::SetPluginReloadAction>(
      rig.driver.Mouse(SwitchIn(ImExtensions::kWindowName, std::nullopt, kReload)->Centre(), platform::MouseButton::Left));
  ASSERT_EQ(reload.size(), 1u);
  EXPECT_TRUE(reload[0].reloadOnChange);
  // Without an opener the button does nothing.
  rig.extensions.SetFolderOpener({});
  EXPECT_TRUE(rig.driver.ClickLast("Open plugins folder").empty());
  // The count stays at the one folder recorded before, so the removed opener wasn't called again.
  EXPECT_EQ(rig.opened.size(), 1u);
}

TEST(ExtensionsWindow, TheCatalogFieldSendsOnEnterOrRefreshAndFollowsTheAddress) {
  Rig rig;
  rig.view.pluginCatalogUrl = "https://one.example.com/catalog.json";
  rig.view.pluginCatalogError = "The plugin catalog is invalid: no plugins";
  rig.OpenWindow();
  EXPECT_FALSE(rig.Item("Refresh"));  // the section starts closed
  (void)rig.driver.ClickLast("Plugin catalog");
  (void)rig.driver.Frames(1);
  ASSERT_TRUE(rig.Item("Refresh"));
  ExpectTone(ImExtensions::kWindowName, "The plugin catalog is invalid: no plugins", TextTone::Error);
  // "Refresh" sends the field's text, also unchanged.
  auto sent = Only<application::SetPluginCatalogAction>(rig.driver.ClickLast("Refresh"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, "https://one.example.com/catalog.json");
  // Editing without Enter sends nothing; Enter sends the edited text.
  const float top = rig.Item("Plugin catalog")->max.y;
  const float bottom = rig.Item("Refresh")->min.y;
  std::optional<gui::RegisteredItem> field;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    if (item.label == "##control" && item.Centre().y > top && item.Centre().y < bottom) field = item;
  }
  ASSERT_TRUE(field);
  (void)rig.driver.Mouse(field->Centre(), platform::MouseButton::Left);
  // Drops the requests gathered so far, so that the check after typing sees just those caused by
  // the typing.
  rig.driver.queued.clear();
  rig.driver.Retype("https://two.example.com/catalog.json");
  EXPECT_TRUE(Only<application::SetPluginCatalogAction>(rig.driver.queued).empty());
  sent = Only<application::SetPluginCatalogAction>(rig.driver.PressKey(gui_test::kKeyEnter));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, "https://two.example.com/catalog.json");
  // The address changed elsewhere: the field shows it.
  rig.view.pluginCatalogUrl = "https://three.example.com/catalog.json";
  (void)rig.driver.Frames(2);
  // "Refresh" sends what the field holds, so its request shows that the field gave up the address
  // typed before and took the one from the view.
  sent = Only<application::SetPluginCatalogAction>(rig.driver.ClickLast("Refresh"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].address, "https://three.example.com/catalog.json");
}

TEST(ExtensionsWindow, WhileNotEditableInstallAndEnabledAreDisabledAndTheRestWorks) {
  Rig rig;
  rig.view.editable = false;
  gui::ExtensionEntryView entry = Entry("p", "Plugin");
  // One refused and one granted permission, so that both buttons are there to be tried.
  entry.permissions = {{"Show file dialogs", false}, {"Connect to a.example.com", true}};
  rig.view.plugins = {entry};
  rig.OpenWindow();
  (void)rig.driver.ClickLast("Plugin catalog");
  (void)rig.driver.Frames(1);
  EXPECT_TRUE(rig.Item("Install plugin...")->disabled);
  // Looks the switch up again at each use, because its state and place are those of the latest
  // frame. The result is read without a check, so the assertion below must come before the first
  // call.
  const auto enabledSwitch = [] { return *SwitchIn(ImExtensions::kWindowName, 0, "Enabled"); };
  const auto reloadSwitch = [] { return *SwitchIn(ImExtensions::kWindowName, std::nullopt, kReload); };
  ASSERT_TRUE(SwitchIn(ImExtensions::kWindowName, 0, "Enabled"));
  EXPECT_TRUE(enabledSwitch().disabled);
  EXPECT_FALSE(reloadSwitch().disabled);
  // Expects no request of any type, so a disabled control can't send something else instead.
  EXPECT_TRUE(rig.driver.ClickLast("Install plugin...").empty());
  EXPECT_TRUE(rig.driver.Mouse(enabledSwitch().Centre(), platform::MouseButton::Left).empty());
  // Permissions, the catalog and the reload switch don't depend on `editable` and must still
  // answer.
  EXPECT_EQ(Only<application::SetPluginPermissionsAction>(rig.driver.ClickLast("Allow")).size(), 1u);
  EXPECT_EQ(Only<application::SetPluginPermissionsAction>(rig.driver.ClickLast("Revoke")).size(), 1u);
  EXPECT_EQ(Only<application::SetPluginCatalogAction>(rig.driver.ClickLast("Refresh")).size(), 1u);
  EXPECT_EQ(Only<application::SetPluginReloadAction>(
                rig.driver.Mouse(reloadSwitch().Centre(), platform::MouseButton::Left)).size(),
            1u);
  // Editable again, the switch sends the plugin's new state.
  rig.view.editable = true;
  (void)rig.driver.Frames(1);
  const auto enabled =
      Only<application::SetPluginEnabledAction>(rig.driver.Mouse(enabledSwitch().Centre(), platform::MouseButton::Left));
  ASSERT_EQ(enabled.size(), 1u);
  EXPECT_EQ(enabled[0].pluginId, "p");
  // The entry was enabled, so the click asks for the opposite state.
  EXPECT_FALSE(enabled[0].enabled);
}

}  // namespace
