// The file browser in the real window: saving an untitled model before closing asks for its
// path in "Save project as", and the name typed there is where the project is written; the
// first dialog opens in Documents; crumbs, history, bookmarks, typed locations, new folders,
// hidden and unreadable folders, filters, the replace question, the layout file's section
// and the download variant, each driven by X input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "app/window/CloseWindow.h"
#include "gui/FileBrowser.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using app_testing::DrawALine;
using app_testing::EnterName;

using app_testing::BrowserState;
using app_testing::WindowHarness;

constexpr const char* kFolderGlyph = "\xEE\x80\x86";
constexpr const char* kFileGlyph = "\xEE\x80\x87";
constexpr const char* kNewFolderButton = "\xEE\x80\x8E##New folder";

/// A list entry's label: its glyph, two spaces and its name.
std::string Entry(const char* glyph, const std::string& name) { return std::string(glyph) + "  " + name; }

class FileBrowserWindowTest : public ::testing::Test {
 protected:
  app_testing::WindowHarness::Environment Environment() const {
    return app_testing::ScratchEnvironment(scratch_.path());
  }
  fs::path Home() const { return scratch_.path() / "home"; }
  fs::path Channel() const {
    fs::create_directories(scratch_.path() / "channel");
    return scratch_.path() / "channel";
  }
  /// The browser's state once `done` holds for it, or its last state after 200 frames.
  static BrowserState WaitFor(WindowHarness& app, const std::function<bool(const BrowserState&)>& done) {
    BrowserState state;
    for (int i = 0; i < 200; ++i) {
      if (std::optional<BrowserState> now = app.Browser()) {
        state = *now;
        if (done(state)) break;
      }
      if (!app.Sync()) break;
    }
    return state;
  }
  static BrowserState WaitForFolder(WindowHarness& app, const fs::path& folder) {
    return WaitFor(app, [&](const BrowserState& s) { return s.folder == folder; });
  }
  /// Waits until the text field of that label holds the keyboard; typing before would be lost.
  static bool WaitForActiveField(WindowHarness& app, const std::string& label) {
    for (int i = 0; i < 200; ++i) {
      if (app.Ask("activefield").value_or("").rfind(label + " ", 0) == 0) return true;
      if (!app.Sync()) return false;
    }
    return false;
  }
  /// The dialog opened as the interface's callers open it.
  static void OpenDialog(WindowHarness& app, int purpose, const std::string& name, const fs::path& folder,
                         bool download = false) {
    ASSERT_EQ(app.Ask("opendialog", std::to_string(purpose) + (download ? " 1 " : " 0 ") + (name.empty() ? "-" : name) +
                                        " " + folder.string()),
              "ok");
    ASSERT_TRUE(app.WaitForItem("Cancel"));
    // The popup takes the keyboard over the frames after it shows.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  }
  /// Picks the filter group of that label from the combo right of the name field.
  static void PickFilter(WindowHarness& app, const std::string& label) {
    ASSERT_TRUE(app.ClickNextItem("##FileName"));
    ASSERT_TRUE(app.WaitForItem(label));
    ASSERT_TRUE(app.ClickItem(label));
    ASSERT_TRUE(app.WaitForItemGone(label == "PNG image" ? "JPEG image" : "PNG image"));
  }
  /// The crumbs drawn left to right: the labels of the items with these labels, by x.
  static std::vector<std::string> ShownInOrder(WindowHarness& app, const std::vector<std::string>& labels) {
    std::vector<std::pair<double, std::string>> shown;
    for (const std::string& label : labels) {
      if (const std::optional<std::array<double, 4>> rect = app.ItemRect(label)) shown.emplace_back((*rect)[0], label);
    }
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> order;
    for (const auto& [x, label] : shown) order.push_back(label);
    return order;
  }
  testing_support::ScratchFolder scratch_{"file-browser-window"};
};

TEST_F(FileBrowserWindowTest, SavingAnUntitledModelOnCloseWritesWhereTheNameSays) {
  fs::create_directories(scratch_.path() / "home" / "Documents");
  fs::create_directories(scratch_.path() / "target");
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  DrawALine(app);

  ASSERT_TRUE(RequestClose("Plenora *"));
  ASSERT_TRUE(app.WaitForItem("Discard"));
  ASSERT_TRUE(app.ClickItem("Save"));
  // The picker opens in Documents (its crumbs start at Home) with the suggested name, its
  // base selected: typing replaces "Untitled" and keeps ".plen".
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  EXPECT_TRUE(app.ItemRect("Save"));
  EXPECT_TRUE(app.ItemRect("\xEE\x80\x89 Home")) << "the crumbs start at Home";
  EXPECT_TRUE(app.Process().Running());
  // The name field takes the keyboard over the frames after the picker shows.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  const fs::path target = scratch_.path() / "target" / "house";
  ASSERT_TRUE(app.Type(target.string()));
  ASSERT_TRUE(app.Key("Return"));
  // The save lets the close go on.
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0) << app_testing::ReadFile(channel / "stderr.txt");
  std::error_code error;
  EXPECT_GT(fs::file_size(scratch_.path() / "target" / "house.plen", error), 0u);
  EXPECT_FALSE(error) << error.message();
}

TEST_F(FileBrowserWindowTest, AFirstDialogStartsInDocumentsAndABareNameSavesThere) {
  fs::create_directories(scratch_.path() / "home" / "Documents");
  const fs::path channel = scratch_.path() / "channel";
  fs::create_directories(channel);
  app_testing::WindowHarness app(PLENORA_WINDOW_HARNESS, channel, std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(channel / "stderr.txt");
  DrawALine(app);

  // Ctrl+S on a model never saved asks for its name; typing replaces "Untitled".
  ASSERT_TRUE(app.Key("ctrl+s"));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("house"));
  ASSERT_TRUE(app.Key("Return"));
  for (int i = 0; i < 600 && app.Ask("modified") != "0"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(app.Ask("modified"), "0");
  EXPECT_TRUE(fs::exists(scratch_.path() / "home" / "Documents" / "house.plen"));
  EXPECT_FALSE(fs::exists(scratch_.path() / "home" / "house.plen"));
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

}  // namespace

TEST_F(FileBrowserWindowTest, CrumbsHistoryBookmarksAndHiddenAndUnreadableFoldersFollowTheUser) {
  const fs::path documents = Home() / "Documents";
  fs::create_directories(documents / "Work");
  const fs::path h = scratch_.path() / "h";
  fs::create_directories(h / "A" / "B" / "C");
  std::ofstream(h / ".hidden") << "x";
  std::ofstream(h / "shown.plen") << "x";
  fs::create_directories(h / "locked");
  std::ofstream(h / "locked" / "secret.plen") << "x";
  ASSERT_EQ(chmod((h / "locked").c_str(), 0), 0);
  // Root reads every folder: the program runs without that power, as a user would.
  WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), std::nullopt, Environment(),
                    app_testing::WithoutPermissionOverride());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");

  // File > Open's shortcut: the first dialog opens in Documents, whose crumbs start at Home.
  ASSERT_TRUE(app.Key("ctrl+o"));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  EXPECT_EQ(WaitForFolder(app, documents).folder, documents);
  const std::string home = std::string(gui::kHomeGlyph) + " Home";
  ASSERT_TRUE(app.DoubleClickItem(Entry(kFolderGlyph, "Work")));
  EXPECT_EQ(WaitForFolder(app, documents / "Work").folder, documents / "Work");
  EXPECT_EQ(ShownInOrder(app, {"Work", "Documents", home, gui::kDriveGlyph}),
            (std::vector<std::string>{home, "Documents", "Work"}));
  ASSERT_TRUE(app.ClickItem("Documents"));
  EXPECT_EQ(WaitForFolder(app, documents).folder, documents);
  // A click on the current folder's crumb turns the crumbs into a location field that takes
  // the keyboard at once.
  const auto typeLocation = [&app](const fs::path& location) {
    ASSERT_TRUE(WaitForActiveField(app, "##Location"));
    ASSERT_TRUE(app.Type(location.string()));
    ASSERT_TRUE(app.Key("Return"));
  };
  ASSERT_TRUE(app.ClickItem("Documents"));
  EXPECT_TRUE(WaitFor(app, [](const BrowserState& s) { return s.typedLocation; }).typedLocation);
  typeLocation(h);
  BrowserState state = WaitForFolder(app, h);
  ASSERT_EQ(state.folder, h);

  // Outside Home the crumbs start at the root, which leads to "/"; Ctrl+L after that click
  // types a location too.
  const std::vector<std::string> crumbs = ShownInOrder(app, {gui::kDriveGlyph, "h", home});
  EXPECT_EQ(crumbs, (std::vector<std::string>{gui::kDriveGlyph, "h"}));
  ASSERT_TRUE(app.ClickItem(gui::kDriveGlyph));
  EXPECT_EQ(WaitForFolder(app, "/").folder, fs::path("/"));
  ASSERT_TRUE(app.Key("ctrl+l"));
  ASSERT_TRUE(app.Sync());
  typeLocation(h);
  state = WaitForFolder(app, h);
  ASSERT_EQ(state.folder, h);
  // Names starting with a dot are not listed.
  EXPECT_EQ(state.shown, (std::vector<std::string>{"A", "locked", "shown.plen"}));
  EXPECT_FALSE(app.ItemRect(Entry(kFileGlyph, ".hidden")));

  // History: into A, B and C, then back twice.
  ASSERT_TRUE(app.DoubleClickItem(Entry(kFolderGlyph, "A")));
  ASSERT_EQ(WaitForFolder(app, h / "A").folder, h / "A");
  ASSERT_TRUE(app.DoubleClickItem(Entry(kFolderGlyph, "B")));
  ASSERT_EQ(WaitForFolder(app, h / "A" / "B").folder, h / "A" / "B");
  ASSERT_TRUE(app.DoubleClickItem(Entry(kFolderGlyph, "C")));
  ASSERT_EQ(WaitForFolder(app, h / "A" / "B" / "C").folder, h / "A" / "B" / "C");
  ASSERT_TRUE(app.Key("alt+Left"));
  EXPECT_EQ(WaitForFolder(app, h / "A" / "B").folder, h / "A" / "B");
  ASSERT_TRUE(app.Key("alt+Left"));
  EXPECT_EQ(WaitForFolder(app, h / "A").folder, h / "A");
  // Ctrl+D twice bookmarks the folder once, and the sidebar offers it no more.
  EXPECT_TRUE(app.ItemRect("+  Add this folder"));
  ASSERT_TRUE(app.Key("ctrl+d"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("ctrl+d"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
  state = WaitFor(app, [](const BrowserState& s) { return !s.bookmarks.empty(); });
  EXPECT_EQ(state.bookmarks, (std::vector<std::string>{(h / "A").string()}));
  EXPECT_FALSE(app.ItemRect("+  Add this folder"));

  // An unreadable folder opens empty; the program goes on.
  ASSERT_TRUE(app.Key("alt+Up"));
  ASSERT_EQ(WaitForFolder(app, h).folder, h);
  ASSERT_TRUE(app.DoubleClickItem(Entry(kFolderGlyph, "locked")));
  state = WaitForFolder(app, h / "locked");
  EXPECT_EQ(state.folder, h / "locked");
  EXPECT_TRUE(state.shown.empty());
  EXPECT_TRUE(state.open);
  EXPECT_TRUE(app.Process().Running());
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  chmod((h / "locked").c_str(), 0700);
}

TEST_F(FileBrowserWindowTest, TypedLocationsNewFoldersAndAConfirmedFolderName) {
  const fs::path s = scratch_.path() / "s";
  fs::create_directories(s / "t");
  fs::create_directories(s / "sub");
  fs::create_directories(s / "taken");
  // A folder whose path is longer than 2,000 bytes, and than the crumb bar.
  fs::path deep = s;
  for (char c = 'a'; deep.native().size() < 2000; ++c) deep /= std::string(200, c);
  fs::create_directories(deep);
  WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
  OpenDialog(app, 0, "", s);

  // A location naming a file opens its folder with the name filled; one naming a folder opens it.
  const auto typeLocation = [&](const std::string& text) {
    ASSERT_TRUE(app.Key("ctrl+l"));
    ASSERT_TRUE(WaitForActiveField(app, "##Location"));
    ASSERT_TRUE(app.Type(text));
    ASSERT_TRUE(app.Key("Return"));
  };
  typeLocation((s / "t" / "report.txt").string());
  BrowserState state = WaitFor(app, [](const BrowserState& b) { return !b.fileName.empty(); });
  EXPECT_EQ(state.folder, s / "t");
  EXPECT_EQ(state.fileName, "report.txt");
  EXPECT_FALSE(state.typedLocation);
  ASSERT_TRUE(app.Key("alt+Up"));
  ASSERT_EQ(WaitForFolder(app, s).folder, s);
  typeLocation((s / "t").string() + "/");
  state = WaitFor(app, [&](const BrowserState& b) { return b.folder != s; });
  EXPECT_TRUE(fs::equivalent(state.folder, s / "t")) << state.folder;

  // Confirming a subfolder's name enters it and returns nothing.
  ASSERT_TRUE(app.Key("alt+Up"));
  ASSERT_EQ(WaitForFolder(app, s).folder, s);
  EnterName(app, "sub");
  state = WaitFor(app, [&](const BrowserState& b) { return b.folder == s / "sub"; });
  EXPECT_EQ(state.folder, s / "sub");
  EXPECT_EQ(state.fileName, "");
  EXPECT_TRUE(state.open);
  EXPECT_EQ(app.Ask("dialogresult"), "none");

  // New folder names: slashes and dot names are refused, and so is an existing name.
  ASSERT_TRUE(app.Key("alt+Up"));
  ASSERT_EQ(WaitForFolder(app, s).folder, s);
  struct Row {
    const char* name;
    const char* error;
  };
  for (const Row& row :
       {Row{"a/b", "Folder names cannot contain slashes."}, Row{"a\\b", "Folder names cannot contain slashes."},
        Row{"..", "Folder names cannot contain slashes."}, Row{"taken", "A folder with that name already exists."}}) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(app.ClickItemExact(kNewFolderButton));
    ASSERT_TRUE(app.WaitForItem("Create"));
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Type(row.name));
    ASSERT_TRUE(app.Key("Return"));
    EXPECT_EQ(WaitFor(app, [](const BrowserState& b) { return !b.newFolderError.empty(); }).newFolderError, row.error);
    // Escape closes the popup, not the dialog.
    ASSERT_TRUE(app.Key("Escape"));
    ASSERT_TRUE(app.WaitForItemGone("Create"));
    EXPECT_TRUE(app.Browser().value_or(BrowserState{}).open);
  }
  EXPECT_FALSE(fs::exists(s / "a"));
  ASSERT_TRUE(app.ClickItemExact(kNewFolderButton));
  ASSERT_TRUE(app.WaitForItem("Create"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Type("fresh"));
  ASSERT_TRUE(app.ClickItem("Create"));
  EXPECT_EQ(WaitForFolder(app, s / "fresh").folder, s / "fresh");
  EXPECT_TRUE(fs::is_directory(s / "fresh"));
  // The popup closes a frame after the folder opens; Escape before then would close it
  // instead of the dialog.
  ASSERT_TRUE(app.WaitForItemGone("Create"));
  ASSERT_TRUE(app.Sync());

  // The long folder: from its parent, the location field takes the last name on top of the
  // parent's 1,800 bytes and opens exactly that folder.
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  EXPECT_EQ(app.Ask("dialogresult"), "0 -");
  OpenDialog(app, 0, "", deep.parent_path());
  ASSERT_TRUE(app.Key("ctrl+l"));
  ASSERT_TRUE(WaitForActiveField(app, "##Location"));
  ASSERT_TRUE(app.Key("End"));
  ASSERT_TRUE(app.Type("/" + deep.filename().string()));
  ASSERT_TRUE(app.Key("Return"));
  EXPECT_EQ(WaitForFolder(app, deep).folder, deep);
  // The crumbs do not fit: "…" stands for the hidden ones and opens the folder above the
  // first one shown.
  ASSERT_TRUE(app.WaitForItem("\xE2\x80\xA6"));
  EXPECT_TRUE(app.ItemRect(deep.filename().string()));
  fs::path firstShown = deep;
  while (app.ItemRect(firstShown.parent_path().filename().string())) firstShown = firstShown.parent_path();
  ASSERT_TRUE(app.ClickItem("\xE2\x80\xA6"));
  EXPECT_EQ(WaitForFolder(app, firstShown.parent_path()).folder, firstShown.parent_path());
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

TEST_F(FileBrowserWindowTest, FiltersFixTheTypedNamesExtensionAndAnExistingExportIsReplacedOnlyWhenAsked) {
  const fs::path out = scratch_.path() / "out";
  fs::create_directories(out);
  std::ofstream(out / "x.glb") << "old";
  fs::create_directories(Home() / "Documents");
  WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");

  // The first name shows with its base selected and the cursor before its extension.
  ASSERT_TRUE(app.Key("ctrl+shift+s"));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  std::string field;
  for (int i = 0; i < 20 && (field = app.Ask("activefield").value_or("")) == "none"; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(field, "##FileName 0 8 8");
  EXPECT_EQ(app.Browser().value_or(BrowserState{}).fileName, "Untitled.plen");
  ASSERT_TRUE(app.ClickItem("Cancel"));
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  EXPECT_EQ(app.Ask("dialogresult"), "1 -");

  // A filter change swaps a known extension only; a typed name gets the group's extension.
  OpenDialog(app, 3, "shot.png", out);
  EXPECT_EQ(app.Browser().value_or(BrowserState{}).filter, "PNG image");
  PickFilter(app, "JPEG image");
  EXPECT_EQ(WaitFor(app, [](const BrowserState& b) { return b.fileName != "shot.png"; }).fileName, "shot.jpg");
  ASSERT_TRUE(app.ClickItemExact("##FileName"));
  ASSERT_TRUE(app.Key("ctrl+a"));
  ASSERT_TRUE(app.Type("shot.backup"));
  PickFilter(app, "PNG image");
  EXPECT_EQ(app.Browser().value_or(BrowserState{}).fileName, "shot.backup");
  EnterName(app, "render");
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  EXPECT_EQ(app.Ask("dialogresult"), "3 " + (out / "render.png").string());
  struct Row {
    const char* filter;
    const char* typed;
    const char* result;
  };
  for (const Row& row : {Row{"JPEG image", "render", "render.jpg"}, Row{nullptr, "render.tif", "render.tif"}}) {
    SCOPED_TRACE(row.typed);
    OpenDialog(app, 3, "view.png", out);
    if (row.filter != nullptr) PickFilter(app, row.filter);
    EnterName(app, row.typed);
    ASSERT_TRUE(app.WaitForItemGone("Cancel"));
    EXPECT_EQ(app.Ask("dialogresult"), "3 " + (out / row.result).string());
  }
  // The captures the two accepted exports queued are written.
  for (int i = 0; i < 200 && !(fs::exists(out / "render.png") && fs::exists(out / "render.jpg")); ++i) {
    ASSERT_TRUE(app.Sync());
  }
  EXPECT_TRUE(fs::exists(out / "render.png"));
  EXPECT_TRUE(fs::exists(out / "render.jpg"));
  // A suggested JPEG name lists the JPEG group first.
  OpenDialog(app, 3, "shot.JPEG", out);
  EXPECT_EQ(app.Browser().value_or(BrowserState{}).filter, "JPEG image");
  ASSERT_TRUE(app.ClickItem("Cancel"));
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  EXPECT_EQ(app.Ask("dialogresult"), "3 -");

  // Onto an existing glTF file: the question first; its Cancel gives the name field back.
  OpenDialog(app, 5, "x.glb", out);
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.WaitForItem("Replace"));
  EXPECT_EQ(app.Browser().value_or(BrowserState{}).pendingReplace, (out / "x.glb").string());
  EXPECT_TRUE(app.WindowRect("Replace file?##PlenoraReplaceFile"));
  ASSERT_TRUE(app.ClickLastItem("Cancel"));
  ASSERT_TRUE(app.WaitForItemGone("Replace"));
  for (int i = 0; i < 20 && (field = app.Ask("activefield").value_or("")) == "none"; ++i) ASSERT_TRUE(app.Sync());
  EXPECT_EQ(field.substr(0, field.find(' ')), "##FileName");
  EXPECT_EQ(app.Ask("dialogresult"), "none");
  EXPECT_EQ(app_testing::ReadFile(out / "x.glb"), "old");
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.WaitForItem("Replace"));
  ASSERT_TRUE(app.ClickItem("Replace"));
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  EXPECT_EQ(app.Ask("dialogresult"), "5 " + (out / "x.glb").string());

  // A plugin's export without filters offers every file and keeps the name as typed.
  OpenDialog(app, 15, "", out);
  EXPECT_EQ(app.Browser().value_or(BrowserState{}).filter, "All files");
  // A second request while one is open is refused and changes nothing.
  EXPECT_EQ(app.Ask("opendialog", "0 0 - " + out.string()), "refused");
  EnterName(app, "data");
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  EXPECT_EQ(app.Ask("dialogresult"), "15 " + (out / "data").string());
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

TEST_F(FileBrowserWindowTest, TheLayoutSectionIsReadAndWrittenAndTheDownloadVariantTakesOnlyAPlainName) {
  const fs::path remembered = scratch_.path() / "remembered";
  fs::create_directories(remembered);
  const std::vector<std::string> bookmarks = {(scratch_.path() / "b3").string(), (scratch_.path() / "b1").string(),
                                              (scratch_.path() / "b2").string()};
  for (const std::string& bookmark : bookmarks) fs::create_directories(bookmark);
  fs::create_directories(scratch_.path() / "data");
  {
    // The bad sizes after the good one are ignored.
    std::ofstream ini(scratch_.path() / "data" / "plenora_gui.ini");
    ini << "[PlenoraFileDialog][State]\nDirectory=" << remembered.string()
        << "\nSize=640.5,480\nSize=640\nSize=nan,nan\nSize=-5,10\n";
    for (const std::string& bookmark : bookmarks) ini << "Bookmark=" << bookmark << "\n";
    ini << "\n";
  }
  WindowHarness app(PLENORA_WINDOW_HARNESS, Channel(), std::nullopt, Environment());
  ASSERT_TRUE(app.WaitReady()) << app_testing::ReadFile(Channel() / "stderr.txt");
  ASSERT_TRUE(app.Key("ctrl+o"));
  ASSERT_TRUE(app.WaitForItem("Cancel"));
  const BrowserState state = WaitForFolder(app, remembered);
  EXPECT_EQ(state.folder, remembered);
  EXPECT_EQ(state.bookmarks, bookmarks);
  const std::optional<std::array<double, 4>> picker = app.WindowRect("Open model##PlenoraFilePicker");
  ASSERT_TRUE(picker);
  EXPECT_NEAR((*picker)[2], 640.5, 1.0);
  EXPECT_NEAR((*picker)[3], 480.0, 0.5);
  // The sidebar lists the bookmarks in their order.
  std::vector<double> rows;
  for (const char* name : {"b3", "b1", "b2"}) {
    const std::optional<std::array<double, 4>> rect = app.ItemRect(std::string("\xEE\x80\x8D  ") + name);
    ASSERT_TRUE(rect) << name;
    rows.push_back((*rect)[1]);
  }
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_LT(rows.front(), rows.back());
  ASSERT_TRUE(app.Key("Escape"));
  ASSERT_TRUE(app.WaitForItemGone("Cancel"));
  EXPECT_EQ(app.Ask("dialogresult"), "0 -");

  // The download variant refuses a name with a folder part, a drive or a dot name.
  OpenDialog(app, 13, "", {}, true);
  for (const char* bad : {"a/b", "a\\b", "C:x", "..", ".", ""}) {
    SCOPED_TRACE(bad);
    // Enter leaves the field: a click gives it the keyboard back.
    ASSERT_TRUE(app.ClickItem("Filename"));
    ASSERT_TRUE(app.Sync());
    ASSERT_TRUE(app.Key("ctrl+a"));
    if (*bad == '\0') {
      ASSERT_TRUE(app.Key("BackSpace"));
    } else {
      ASSERT_TRUE(app.Type(bad));
    }
    ASSERT_TRUE(app.Key("Return"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(app.Sync());
    EXPECT_TRUE(app.ItemRect("Download"));
    EXPECT_EQ(app.Ask("dialogresult"), "none");
  }
  ASSERT_TRUE(app.ClickItem("Filename"));
  ASSERT_TRUE(app.Sync());
  ASSERT_TRUE(app.Key("ctrl+a"));
  ASSERT_TRUE(app.Type("plain"));
  ASSERT_TRUE(app.Key("Return"));
  ASSERT_TRUE(app.WaitForItemGone("Download"));
  EXPECT_EQ(app.Ask("dialogresult"), "13 plain");

  // The section is written back as it was read, the bad sizes gone.
  EXPECT_EQ(app.Ask("quit"), "ok");
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
  const std::string ini = app_testing::ReadFile(scratch_.path() / "data" / "plenora_gui.ini");
  std::string expected = "[PlenoraFileDialog][State]\nDirectory=" + remembered.string() + "\nSize=640,480\n";
  for (const std::string& bookmark : bookmarks) expected += "Bookmark=" + bookmark + "\n";
  EXPECT_NE(ini.find(expected), std::string::npos) << ini;
}
