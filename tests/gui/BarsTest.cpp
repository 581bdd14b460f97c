// The window's bars headless: the global shortcuts with and without a modal, the error popup
// beside another popup, the context menu's opening, dismissal and Properties focus, the tool
// bar's overflow and broken plugin icons, and the status bar's texts.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "gui/IconAtlas.h"
#include "gui/StatusBar.h"
#include "gui/Theme.h"
#include "gui/ToolBar.h"
#include "gui/ViewportContextMenu.h"
#include "gui/support/GuiHarness.h"

namespace {

using gui_test::GuiHarness;

// The letters' key codes equal their upper-case ASCII values: 83 is S, 89 is Y and 90 is Z.
constexpr int kKeyS = 83;
constexpr int kKeyY = 89;
constexpr int kKeyZ = 90;

// Every flag the tests here may need is on, so a test switches off just what it is about. There is
// no selection, no paste and no tool yet.
application::PresentationState Editable() {
  application::PresentationState state;
  state.ready = state.hasDocument = state.canImport = state.canEdit = state.canExport = true;
  state.sessionEditable = true;
  state.canUndo = state.canRedo = true;
  return state;
}

/// A GUI with every bar and the state of an editable document with history.
struct BarsFixture : ::testing::Test {
  // GoogleTest builds a new fixture for each test, so popups, focus and changes to `state` do not
  // carry over from one test to the next.
  GuiHarness harness;
  application::PresentationState state = Editable();
};
using ErrorPopupTest = BarsFixture;
using StatusBarTest = BarsFixture;
using ViewportContextMenuTest = BarsFixture;

// Counts one kind of request and ignores the rest, so a test need not know what else a frame
// queues. Action has to be one of the request variant's types, or this does not compile.
template <class Action>
std::size_t Count(const std::vector<gui::AppRequest>& requests) {
  std::size_t n = 0;
  for (const gui::AppRequest& r : requests) n += std::holds_alternative<Action>(r) ? 1 : 0;
  return n;
}

// The same four key presses run twice, each time on a new harness. The pass without a modal proves
// that the keys work at all; without it, the empty results under the modal would mean nothing.
TEST(GlobalShortcutsTest, RunWithoutAModalAndNeverUnderOne) {
  constexpr std::uint32_t kCtrl = platform::kModifierControl;
  constexpr std::uint32_t kShift = platform::kModifierShift;
  for (const bool modal : {false, true}) {
    GuiHarness harness;
    const application::PresentationState state = Editable();
    if (modal) {
      harness.extra = [] {
        // ImGui wants a popup submitted in each frame but opened just once, hence the check before
        // OpenPopup. Both calls stand at the same ID level, as the name is hashed with the ID
        // stack.
        if (!ImGui::IsPopupOpen("Blocking")) ImGui::OpenPopup("Blocking");
        if (ImGui::BeginPopupModal("Blocking", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
          ImGui::TextUnformatted("modal");
          ImGui::EndPopup();
        }
      };
    }
    // These frames bring the modal up before the first key, so no shortcut is pressed while it is
    // still opening.
    harness.Frame(state);
    harness.Frame(state);
    const auto save = harness.Key(kKeyS, state, kCtrl);
    const auto saveAs = harness.Key(kKeyS, state, kCtrl | kShift);
    const auto undo = harness.Key(kKeyZ, state, kCtrl);
    const auto redo = harness.Key(kKeyY, state, kCtrl);
    if (modal) {
      EXPECT_TRUE(save.empty());
      EXPECT_TRUE(saveAs.empty());
      EXPECT_TRUE(undo.empty());
      EXPECT_TRUE(redo.empty());
      continue;
    }
    ASSERT_EQ(save.size(), 1u);
    EXPECT_FALSE(std::get<application::RequestSaveAction>(save[0]).saveAs);
    ASSERT_EQ(saveAs.size(), 1u) << "Ctrl+Shift+S queues the save-as request alone";
    EXPECT_TRUE(std::get<application::RequestSaveAction>(saveAs[0]).saveAs);
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<application::UndoAction>(undo[0]));
    ASSERT_EQ(redo.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<application::RedoAction>(redo[0]));
  }
}

TEST(GlobalShortcutsTest, FollowTheStateFlags) {
  GuiHarness harness;
  // The opposite of Editable(): the keys are the same, so an empty result comes from the flags and
  // not from a modal.
  application::PresentationState state;  // no document, nothing to undo
  harness.Frame(state);
  EXPECT_TRUE(harness.Key(kKeyS, state, platform::kModifierControl).empty());
  EXPECT_TRUE(harness.Key(kKeyZ, state, platform::kModifierControl).empty());
}

TEST_F(ErrorPopupTest, TwoErrorsInOneFrameShowTheNewer) {
  harness.Frame(state);
  state.message = "The second error";
  // The GUI sees the state once per frame. Going from no message straight to number 2 is how two
  // errors raised between two frames look to it: the first is never seen.
  state.messageSerial = 2;
  harness.Frame(state);
  harness.Frame(state);
  EXPECT_TRUE(gui::FindItemByLabel("OK").has_value());
  bool shown = false;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) shown = shown || item.label == "OK";
  EXPECT_TRUE(shown);
  ImGuiWindow* popup = ImGui::FindWindowByName("Application error");
  ASSERT_NE(popup, nullptr);
  // ImGui keeps a window's record after it closes, so finding it by name is not enough. Active
  // tells whether it was submitted in the last frame.
  EXPECT_TRUE(popup->Active);
  (void)harness.Click("OK", state);
  harness.Frame(state);
  // The state still carries the message with number 2 here. Only a changed number may open the
  // popup again, or OK could never get rid of it.
  EXPECT_FALSE(ImGui::FindWindowByName("Application error")->Active) << "an equal number does not reopen it";
}

// Opening a popup at the root level closes one that is already open there, so an error arriving
// while the browser is up must be held back. The test raises two errors meanwhile, then closes the
// browser and looks for the popup.
TEST_F(ErrorPopupTest, AnErrorWaitsWhileAnotherPopupIsOpenAndThenShowsTheNewest) {
  bool browserOpen = true;
  int browserFramesOpen = 0;
  harness.extra = [&] {
    if (browserOpen && !ImGui::IsPopupOpen("Browser")) ImGui::OpenPopup("Browser");
    if (ImGui::BeginPopupModal("Browser", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      // Counts the frames in which the modal was really open, since this block is skipped once
      // ImGui has closed it.
      ++browserFramesOpen;
      ImGui::TextUnformatted("files");
      // CloseCurrentPopup acts on the popup being built, so it has to be called between Begin and
      // End. Clearing `browserOpen` therefore takes effect in the next frame.
      if (!browserOpen) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
  };
  harness.Frame(state);
  harness.Frame(state);
  state.message = "First";
  state.messageSerial = 1;
  harness.Frame(state);
  state.message = "Newest";
  state.messageSerial = 2;
  harness.Frame(state);
  // One more frame must add exactly one to the counter. If the error had closed the browser, the
  // count would stay the same, or the browser would have to be opened again.
  const int before = browserFramesOpen;
  harness.Frame(state);
  EXPECT_EQ(browserFramesOpen, before + 1) << "the error popup closed the browser";
  ImGuiWindow* error = ImGui::FindWindowByName("Application error");
  // Both outcomes are fine: the window was never created, or it exists but was not submitted.
  EXPECT_TRUE(error == nullptr || !error->Active);
  browserOpen = false;
  // The first of these frames still builds the browser and closes it; the error popup can open
  // only after that, so it gets further frames to appear.
  harness.Frame(state);
  harness.Frame(state);
  harness.Frame(state);
  error = ImGui::FindWindowByName("Application error");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->Active) << "the popup follows once the browser has closed";
}

/// The bars' windows appear in the first frames; a right-click comes later.
void Settle(GuiHarness& harness) {
  const application::PresentationState state = Editable();
  harness.Frame(state);
  harness.Frame(state);
}

// A right-click at (400, 300) as the session reports it. Undo and redo are off, so that without a
// selection or paste nothing in the menu applies; the dismissal test depends on that.
application::PresentationState WithMenu(std::uint64_t serial) {
  application::PresentationState state = Editable();
  state.canUndo = state.canRedo = false;
  application::ViewportMenuState menu;
  menu.serial = serial;
  menu.point = {400, 300};
  state.contextMenu = menu;
  return state;
}

/// The menu shows: its "Erase" or "Paste" item was drawn in the last frame.
bool MenuOpen() { return gui::FindItemByLabel("Erase").has_value() || gui::FindItemByLabel("Paste").has_value(); }

// The serial is what makes a request new. The state keeps its menu request through all these
// frames, so a menu opened by the request's mere presence would come back after being closed.
TEST_F(ViewportContextMenuTest, OpensOncePerRequestNumberAndDismissesWhenNothingApplies) {
  Settle(harness);
  state = WithMenu(1);
  state.hasSelection = true;
  harness.Frame(state);
  harness.Frame(state);
  EXPECT_TRUE(MenuOpen());
  // A click outside closes it; the same number never reopens it.
  std::vector<gui::AppRequest> closing = harness.ClickAt({20, 400}, state);
  // The click is far to the left of the menu's corner at (400, 300), so it lands on no menu item.
  EXPECT_FALSE(MenuOpen());
  EXPECT_EQ(Count<application::DismissContextMenuAction>(closing), 1u);
  harness.Frame(state);
  EXPECT_FALSE(MenuOpen());

  // Nothing applies: it closes in the frame it opens and tells the session.
  application::PresentationState empty = WithMenu(2);
  // Number 1 is used up, so this needs number 2 to count as a new request. The session must hear
  // of the dismissal even though the user never saw a menu.
  const std::vector<gui::AppRequest> requests = harness.Frame(empty);
  EXPECT_FALSE(MenuOpen());
  EXPECT_EQ(Count<application::DismissContextMenuAction>(requests), 1u);
}

TEST_F(ViewportContextMenuTest, EraseQueuesOnlyItsCommandAndPropertiesFocusesThePanelById) {
  Settle(harness);
  state = WithMenu(1);
  state.hasSelection = true;
  harness.Frame(state);
  harness.Frame(state);
  std::vector<gui::AppRequest> erase = harness.Click("Erase", state);
  EXPECT_EQ(Count<application::DeleteSelectionAction>(erase), 1u);
  EXPECT_EQ(Count<application::DismissContextMenuAction>(erase), 0u);

  // The panel's window; its title part differs from the id the menu focuses it by.
  harness.extra = [] {
    // Drawn by the test through `extra`, so that the menu has a window with this id to focus.
    ImGui::SetNextWindowPos({700, 200});
    // ImGui makes the window's ID from "###" onwards, so the icon and title in front can change
    // without losing the window.
    ImGui::Begin("\xEE\x80\x82  Properties###Properties");
    ImGui::TextUnformatted("panel");
    ImGui::End();
  };
  Settle(harness);
  // The pointer leads to the GUI's own flag for the panel. It is cleared before the click, so
  // finding it true afterwards shows that the menu item turned the panel on.
  bool* properties = harness.gui.PanelFlag("Properties");
  ASSERT_NE(properties, nullptr);
  *properties = false;
  // A new number again, as the menu for number 1 has already been opened and used.
  application::PresentationState again = WithMenu(2);
  again.hasSelection = true;
  harness.Frame(again);
  harness.Frame(again);
  std::vector<gui::AppRequest> chosen = harness.Click("Properties", again);
  EXPECT_TRUE(*properties);
  EXPECT_EQ(Count<application::DismissContextMenuAction>(chosen), 1u) << "Properties queues no command";
  harness.Frame(again);
  // NavWindow is the window that has ImGui's keyboard focus. Its Name holds the full string with
  // title and id, so the test searches for the id part.
  ImGuiWindow* focused = GImGui->NavWindow;
  ASSERT_NE(focused, nullptr);
  EXPECT_NE(std::string(focused->Name).find("###Properties"), std::string::npos) << "focused: " << focused->Name;
}

// Contrast with a click outside: here the state itself takes the menu away, with the request
// number unchanged, and the session is not told.
TEST_F(ViewportContextMenuTest, LosingTheEditableDocumentClosesItWithoutDismissal) {
  Settle(harness);
  state = WithMenu(1);
  state.hasSelection = true;
  harness.Frame(state);
  harness.Frame(state);
  ASSERT_TRUE(MenuOpen());
  state.canEdit = false;
  std::vector<gui::AppRequest> requests = harness.Frame(state);
  // Requests of both frames are gathered, so a dismissal queued one frame late would be caught as
  // well.
  for (auto& r : harness.Frame(state)) requests.push_back(std::move(r));
  EXPECT_FALSE(MenuOpen());
  EXPECT_EQ(Count<application::DismissContextMenuAction>(requests), 0u);
}

TEST_F(ViewportContextMenuTest, PluginCommandsNeedASelection) {
  Settle(harness);
  state = WithMenu(1);
  // With neither paste nor a selection the menu would close at once, and the missing plugin item
  // would prove nothing.
  state.canPaste = true;  // something else shows, so the menu stays
  extensions::PluginEntry plugin;
  plugin.id = "tools";
  extensions::PluginCommandEntry command;
  command.id = "weld";
  command.title = "Weld Edges";
  command.contextMenu = true;
  command.enabled = true;
  plugin.commands = {command};
  state.plugins = {plugin};
  harness.Frame(state);
  harness.Frame(state);
  ASSERT_TRUE(MenuOpen());
  EXPECT_FALSE(gui::FindItemByLabel("Weld Edges").has_value());
  state.hasSelection = true;
  // The request number stays at 1: the open menu is built anew from the state each frame, so the
  // item appears without reopening it.
  harness.Frame(state);
  EXPECT_TRUE(gui::FindItemByLabel("Weld Edges").has_value());
}

// Ids start at 1 while labels start at 0, so "Tool 2" has id 3. An `active` of `count` or more
// leaves every tool inactive.
application::PresentationState WithTools(std::size_t count, std::size_t active) {
  application::PresentationState state = Editable();
  for (std::size_t i = 0; i < count; ++i) {
    application::ToolbarEntry tool;
    tool.id = static_cast<tools::ToolId>(i + 1);
    tool.label = "Tool " + std::to_string(i);
    tool.active = i == active;
    state.toolbar.push_back(tool);
  }
  return state;
}

TEST(ToolBarTest, NarrowWindowsPutEveryToolInMoreTools) {
  gui_test::HarnessOptions narrow;
  narrow.width = 140;
  GuiHarness harness(narrow);
  const application::PresentationState state = WithTools(3, 1);
  harness.Frame(state);
  harness.Frame(state);
  std::size_t buttons = 0;
  // Tool buttons share this label, so the sum is the number of tools drawn directly on the bar.
  // None may remain, not even the active one.
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) buttons += item.label == "##tool" ? 1 : 0;
  EXPECT_EQ(buttons, 0u);
  const std::optional<gui::RegisteredItem> more = gui::FindItemByLabel("##more");
  ASSERT_TRUE(more.has_value());
  (void)harness.ClickAt(more->Centre(), state);
  harness.Frame(state);
  const std::optional<gui::RegisteredItem> item = gui::FindItemByLabel("Tool 2");
  ASSERT_TRUE(item.has_value());
  const std::vector<gui::AppRequest> requests = harness.ClickAt(item->Centre(), state);
  ASSERT_EQ(Count<application::SelectToolAction>(requests), 1u);
  for (const gui::AppRequest& r : requests) {
    if (const auto* select = std::get_if<application::SelectToolAction>(&r)) {
      // The third tool, labelled "Tool 2", was made with id 2 + 1 = 3.
      EXPECT_EQ(select->tool, 3u);
    }
  }
}

TEST(ToolBarTest, TheLogoStandsAtTheRightEndOnlyWhileItFits) {
  // Vertices the tool bar drew after its last button in the last 56 pixels before its
  // content's right edge, and the room left after that button.
  const auto rightEnd = [](int width) {
    gui_test::HarnessOptions options;
    options.width = width;
    GuiHarness harness(options);
    const application::PresentationState state = WithTools(3, 1);
    harness.Frame(state);
    harness.Frame(state);
    ImGuiWindow* bar = ImGui::FindWindowByName("Tool bar");
    EXPECT_NE(bar, nullptr);
    // Written as an int and a float so that both returns give the lambda the same type; `return
    // {}` would not let it be deduced.
    if (bar == nullptr) return std::pair{0, 0.0f};
    const float right = bar->ContentRegionRect.Max.x;
    // Starts at the bar's left edge, so with no buttons the whole width counts as free room.
    float last = bar->Pos.x;
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      if (item.label == "##tool" || item.label == "##more") last = std::max(last, item.max.x);
    }
    int vertices = 0;
    for (const ImDrawVert& vertex : bar->DrawList->VtxBuffer) {
      // The later of the two limits wins, which keeps the last button's own vertices out. With
      // right = 1000 and last = 300, x from above 944 to 1001 counts; with last = 980 it is from
      // above 981.
      const bool after = vertex.pos.x > std::max(last + 1, right - 56) && vertex.pos.x <= right + 1;
      vertices += after && vertex.pos.y > bar->Pos.y + 1 && vertex.pos.y < bar->Pos.y + 58 ? 1 : 0;
    }
    return std::pair{vertices, right - last};
  };
  const auto [wide, wideRoom] = rightEnd(1280);
  EXPECT_GT(wideRoom, 180.0f);
  EXPECT_GT(wide, 20) << "the logo is drawn";
  const auto [narrow, narrowRoom] = rightEnd(150);
  // Checks the premise first: if 150 pixels left more room than this, finding no logo below would
  // say nothing about whether it fits.
  ASSERT_LE(narrowRoom, 55.762756f);
  EXPECT_EQ(narrow, 0) << "no logo without its room";
}

TEST(ToolBarTest, ABrokenPluginIconShowsAQuestionMarkAndIsParsedOnce) {
  GuiHarness harness;
  application::PresentationState state = WithTools(2, 0);
  extensions::PluginEntry plugin;
  plugin.id = "p";
  extensions::PluginCommandEntry command;
  command.id = "c";
  command.title = "Broken";
  command.toolbar = true;
  command.enabled = true;
  // Unfinished markup that cannot be parsed as SVG.
  command.icon = "<svg this is not";
  plugin.commands = {command};
  state.plugins = {plugin};
  harness.Frame(state);
  // The atlas is the GUI's own: count parses through a second atlas fed the same way.
  gui::IconAtlas atlas(nullptr);
  gui::ToolBarIcons icons(nullptr, &atlas);
  const std::size_t start = atlas.NumParses();
  for (int frame = 0; frame < 10; ++frame) {
    const std::vector<gui::ToolBarItem> items = gui::BuildToolBarItems(state, icons);
    // Two tools and then the plugin's command, which makes index 2 the broken one. It starts a
    // group, so it is set apart from the tools.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[2].hasIcon);
    EXPECT_TRUE(items[2].groupStart);
    harness.Frame(state);
  }
  // Ten builds, one parse: the failure has to be remembered like a success, or a broken icon would
  // be parsed again in every frame.
  EXPECT_EQ(atlas.NumParses() - start, 1u);
}

TEST(ToolBarTest, ADisabledPluginCommandStaysDisabled) {
  application::PresentationState state = Editable();
  extensions::PluginEntry plugin;
  plugin.id = "p";
  extensions::PluginCommandEntry command;
  command.id = "c";
  command.title = "Needs selection";
  command.toolbar = true;
  command.enabled = true;
  // `enabled` alone is not enough for a command that needs a selection: both conditions must hold.
  // With no tools in the state, the command is item 0.
  command.needsSelection = true;
  command.icon = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 4'><rect width='4' height='4'/></svg>";
  plugin.commands = {command};
  state.plugins = {plugin};
  gui::IconAtlas atlas(nullptr);
  gui::ToolBarIcons icons(nullptr, &atlas);
  EXPECT_FALSE(gui::BuildToolBarItems(state, icons)[0].enabled);
  state.hasSelection = true;
  EXPECT_TRUE(gui::BuildToolBarItems(state, icons)[0].enabled);
}

TEST_F(StatusBarTest, FinishedStepsShowTheirTickNotTheFallbackGlyph) {
  state.guidance.prompt = "Pick the opposite corner";
  state.guidance.stepNames = {"First corner", "Opposite corner"};
  // Steps count from 0, so 1 makes "Opposite corner" the current step and "First corner" a
  // finished one.
  state.guidance.currentStep = 1;
  harness.Frame(state);
  harness.Frame(state);
  const std::string drawn = gui_test::DrawnText("Status bar");
  // The literal is split because a hex escape takes in every hex digit that follows, and the F of
  // "First" would be read as part of \x93. The text is compared without its spaces.
  EXPECT_NE(drawn.find("\xE2\x9C\x93" "Firstcorner"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find('?'), std::string::npos) << drawn;
}

TEST_F(StatusBarTest, PlaceholderJoinsTheExamples) {
  // The names, such as "Offset", are left out. Commas join all but the last pair, which gets "or",
  // so two examples have no comma and a single one stands alone.
  EXPECT_EQ(gui::ValuePlaceholder({{"50cm", "Offset"}, {"2m", ""}, {"10'", ""}}), "50cm, 2m or 10'");
  EXPECT_EQ(gui::ValuePlaceholder({{"50cm", "Offset"}}), "50cm");
  EXPECT_EQ(gui::ValuePlaceholder({{"1", ""}, {"2", ""}}), "1 or 2");
}

TEST_F(StatusBarTest, NarrowingDropsHintsThenExamplesThenCompactsTheSteps) {
  // Fitting measures text, which needs ImGui's current font, so a frame runs first.
  harness.Frame();
  application::ToolGuidanceText g;
  g.prompt = "Pick a point";
  g.stepNames = {"Start", "End", "Height"};
  g.currentStep = 1;
  g.sampleValues = {{"50cm", "Offset"}, {"2m", "Length"}};
  g.keyHints = {{"Shift", "", "", "lock"}, {"Ctrl", "", "", "copy"}};
  std::vector<gui::GuidanceFit> fits;
  // Widths from 2000 down to 0 in steps of 5, so each entry in `fits` has a little less room than
  // the one before it.
  for (float room = 2000; room >= 0; room -= 5) fits.push_back(gui::FitGuidance(g, room));
  EXPECT_EQ(fits.front().keyHints, 2u);
  EXPECT_FALSE(fits.front().reduced);
  EXPECT_TRUE(fits.back().compact);
  EXPECT_TRUE(fits.back().reduced);
  // Comparing neighbours checks the order of giving way without fixing any pixel width: nothing
  // may come back as the room shrinks, and examples may drop only when no key hint is left.
  for (std::size_t i = 1; i < fits.size(); ++i) {
    const gui::GuidanceFit& a = fits[i - 1];
    const gui::GuidanceFit& b = fits[i];
    EXPECT_LE(b.keyHints, a.keyHints);
    EXPECT_LE(b.examples, a.examples);
    if (b.examples < a.examples) {
      EXPECT_EQ(b.keyHints, 0u) << "examples go only after every key hint";
    }
    if (b.compact) {
      EXPECT_EQ(b.examples, 0u) << "the steps compact only after every example";
    }
  }
  EXPECT_LT(gui::MeasureGuidanceSteps(g.stepNames, 1, true), gui::MeasureGuidanceSteps(g.stepNames, 1, false));
}

TEST_F(StatusBarTest, ThePillReadsTheActiveToolOrReadyWithoutOne) {
  // The label carries the word the pill shows, so looking up the old word also proves that it is
  // gone.
  const auto pillRow = [&](const char* word) -> std::optional<gui::RegisteredItem> {
    for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
      if (item.label == std::string(word) + "##pill") return item;
    }
    return std::nullopt;
  };
  state.toolLabel.clear();
  harness.Frame(state);
  harness.Frame(state);
  // A copy of the item, not a reference into the frame's list, so its width can still be compared
  // after later frames.
  const std::optional<gui::RegisteredItem> ready = pillRow("Ready");
  ASSERT_TRUE(ready.has_value());
  // The item's bottom lies within 30 pixels of the window's bottom edge.
  EXPECT_NEAR(ready->max.y, static_cast<float>(harness.height), 30.0f) << "in the status row";
  state.toolLabel = "Push/Pull";
  harness.Frame(state);
  harness.Frame(state);
  EXPECT_FALSE(pillRow("Ready").has_value());
  const std::optional<gui::RegisteredItem> tool = pillRow("Push/Pull");
  ASSERT_TRUE(tool.has_value());
  EXPECT_GT(tool->max.x - tool->min.x, ready->max.x - ready->min.x) << "the pill fits its longer word";
}

/// Vertices of glyphs (anything textured, not the atlas's white pixel) the status bar drew in
/// `colour` in the last frame.
int GlyphVerticesIn(ImU32 colour) {
  const ImGuiWindow* bar = ImGui::FindWindowByName("Status bar");
  // A negative count fails both of the test's checks, at least 12 and exactly 0, so a missing
  // status bar cannot pass for one without error glyphs.
  if (bar == nullptr) return -1;
  // ImGui draws plain shapes with the texture coordinate of the atlas's white pixel, which tells
  // them apart from letters in the same colour.
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  int count = 0;
  for (const ImDrawVert& v : bar->DrawList->VtxBuffer) {
    count += v.col == colour && (v.uv.x != white.x || v.uv.y != white.y) ? 1 : 0;
  }
  return count;
}

TEST_F(StatusBarTest, TheSuffixTakesTheErrorColourOnlyWhileTheTypedValueIsRefused) {
  // The box and caret are lines; only the suffix's letters are glyphs in the error colour.
  state.valueLabel = "Angle";
  state.valueText = "4x";
  struct Row {
    std::uint32_t boxState;
    const char* suffix;
    bool errorGlyphs;
  };
  // The first three rows change only the box state, so the colour must follow from it. The last
  // keeps state 3 but has no suffix, which shows that no other text in the bar takes the error
  // colour.
  for (const Row row : {Row{1, "deg", false}, Row{2, "deg", false}, Row{3, "deg", true}, Row{3, "", false}}) {
    SCOPED_TRACE(std::to_string(row.boxState) + " " + row.suffix);
    state.valueBoxState = row.boxState;
    state.valueSuffix = row.suffix;
    harness.Frame(state);
    harness.Frame(state);
    const int glyphs = GlyphVerticesIn(gui::ThemeColorU32(17));
    if (row.errorGlyphs) {
      EXPECT_GE(glyphs, 12) << "three letters of four corners";
    } else {
      EXPECT_EQ(glyphs, 0);
    }
  }
}

TEST_F(StatusBarTest, UnitsButtonOpensModelSettingsAndShowsTheModelsUnit) {
  state.modelUnits.length_unit = 2;  // millimetres
  harness.Frame(state);
  const std::optional<gui::RegisteredItem> units = gui::FindItemByLabel("Units");
  ASSERT_TRUE(units.has_value());
  // The button is aligned to the right: in a window 1280 wide its right edge would be at 1270,
  // give or take 1.
  EXPECT_NEAR(units->max.x, static_cast<float>(harness.width) - 10, 1.0f)
      << "without Feedback it ends 10 from the edge";
  (void)harness.ClickAt(units->Centre(), state);
  harness.Frame(state);
  // This window is not submitted before the click, so its existence alone shows that the button
  // opened it.
  EXPECT_NE(ImGui::FindWindowByName("\xEE\x80\x80  Model Settings###Model Settings"), nullptr);
  // A tool showing a value hides the button.
  state.valueBoxState = 1;
  harness.Frame(state);
  EXPECT_FALSE(gui::FindItemByLabel("Units").has_value());
}

}  // namespace
