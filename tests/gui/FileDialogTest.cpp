// The file dialog service in a headless GUI: purposes, extensions, the replace prompt, folders
// confirmed by name, the browser's keys, the layout file's section and the download variant.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>

#include "gui/FileDialogs.h"
#include "gui/support/GuiHarness.h"
#include "platform/KeyCodes.h"
#include "platform/Window.h"

namespace {
namespace fs = std::filesystem;
using gui::FileDialogPurpose;
using gui_test::GuiHarness;

struct Dialog {
  // Must come before folder, whose initialiser reads the harness's own folder: members are
  // initialised in the order of their declaration.
  GuiHarness harness;
  fs::path folder = harness.folder.path() / "work";

  // Made on construction, so that a test can put files into it before the dialog opens and lists
  // them.
  Dialog() { fs::create_directories(folder); }

  gui::ImFileBrowser& Browser() { return harness.gui.FileDialogs().Browser(); }

  void Open(FileDialogPurpose purpose, fs::path fileName = {}, std::string filters = {}) {
    gui::FileDialogRequest request;
    request.purpose = purpose;
    request.folder = folder;
    request.fileName = std::move(fileName);
    request.title = "Plugin dialog";
    request.filters = std::move(filters);
    // A fatal check leaves just this function, not the test that called it. It also needs the
    // function to return void.
    ASSERT_TRUE(harness.gui.OpenFileDialog(std::move(request)));
    harness.Frame();
    harness.Frame();
  }
  /// Types `name` into the name field's text and presses the confirm button.
  std::optional<gui::FileDialogResult> Confirm(const std::string& name, const std::string& button) {
    // Sets the text directly, without key input; the frame after it lets the dialog draw with the
    // new name before the button is clicked.
    Browser().SetFileName(name);
    harness.Frame();
    harness.Click(button);
    // Empty as long as the dialog has not finished, for example while it asks about replacing a
    // file or after it has entered a subfolder. A result without a path means that it was
    // cancelled.
    return harness.gui.TakeFileDialogResult();
  }
  void SelectFilter(std::size_t index) {
    Browser().SelectFilter(index);
    harness.Frame();
  }
};

// The single byte is of no interest; what counts is that the file exists.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(FileDialog, ExportImageAddsTheSelectedFiltersExtension) {
  struct Row {
    std::size_t filter;
    const char* typed;
    const char* expected;
  };
  // The suggested name view.png puts the PNG group first, so filter 0 adds .png and filter 1 adds
  // .jpg. A typed .tif is kept, though neither group has it.
  for (const Row& row :
       {Row{0, "render", "render.png"}, Row{1, "render", "render.jpg"}, Row{1, "render.tif", "render.tif"}}) {
    SCOPED_TRACE(row.typed);
    Dialog dialog;
    dialog.Open(FileDialogPurpose::ExportImage, "view.png");
    dialog.SelectFilter(row.filter);
    const auto result = dialog.Confirm(row.typed, "Export");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->purpose, FileDialogPurpose::ExportImage);
    EXPECT_EQ(result->path, dialog.folder / row.expected);
  }
}

TEST(FileDialog, PurposeTablesGiveFiltersAndExtensions) {
  gui::FileDialogRequest image;
  image.purpose = FileDialogPurpose::ExportImage;
  // The extension of the suggested name decides which group is listed first, in any case, so .JPEG
  // moves the JPEG group to the front.
  image.fileName = "shot.JPEG";
  EXPECT_EQ(gui::ConfigureForPurpose(image).filters, "JPEG image{.jpg,.jpeg},PNG image{.png}");
  image.fileName = "shot.png";
  EXPECT_EQ(gui::ConfigureForPurpose(image).filters, "PNG image{.png},JPEG image{.jpg,.jpeg}");
  gui::FileDialogRequest plugin;
  plugin.purpose = FileDialogPurpose::PluginExport;
  plugin.title = "Export data";
  const gui::FileDialogPurposeConfig config = gui::ConfigureForPurpose(plugin);
  EXPECT_EQ(config.filters, "All files{.*}");
  EXPECT_EQ(config.title, "Export data");
  // This filter stands for any extension, so none is added to the name.
  EXPECT_EQ(gui::WithExtension("/s/data", config, "All files"), fs::path("/s/data"));
  gui::FileDialogRequest script;
  script.purpose = FileDialogPurpose::SaveScriptAs;
  const auto scriptConfig = gui::ConfigureForPurpose(script);
  EXPECT_EQ(gui::WithExtension("/s/tool", scriptConfig, "JavaScript"), fs::path("/s/tool.js"));
  // An extension that the user typed stays; the result is not tool.mjs.js.
  EXPECT_EQ(gui::WithExtension("/s/tool.mjs", scriptConfig, "JavaScript"), fs::path("/s/tool.mjs"));
  // A value that matches no purpose has to give a usable dialog with a general title.
  script.purpose = static_cast<FileDialogPurpose>(99);
  EXPECT_EQ(gui::ConfigureForPurpose(script).title, "Select file");
}

TEST(FileDialog, SaveScriptAndPluginExportThroughTheWindow) {
  {
    // Each dialog lives in its own block, so the first GUI is gone before the second is built.
    Dialog dialog;
    dialog.Open(FileDialogPurpose::SaveScriptAs);
    EXPECT_EQ(dialog.Confirm("tool", "Save")->path, dialog.folder / "tool.js");
  }
  {
    Dialog dialog;
    dialog.Open(FileDialogPurpose::PluginExport, {}, "");
    // An empty filter text becomes the group for all files, so "data" is returned without an
    // extension.
    EXPECT_EQ(dialog.Browser().GetCurrentFilter(), "All files");
    EXPECT_EQ(dialog.Confirm("data", "Export")->path, dialog.folder / "data");
  }
}

TEST(FileDialog, ReplacePromptCancelReturnsToTheNameFieldAndReplaceCompletes) {
  Dialog dialog;
  Touch(dialog.folder / "x.glb");
  dialog.Open(FileDialogPurpose::ExportGltf);
  // "x" becomes x.glb before the check for an existing file, and that file was created above. The
  // prompt appears, so there is no result yet.
  const auto early = dialog.Confirm("x", "Export");
  EXPECT_FALSE(early) << (early && early->path ? early->path->native() : "no path");
  dialog.harness.Frame();
  ASSERT_TRUE(gui::FindItemByLabel("Replace"));
  ASSERT_TRUE(dialog.harness.gui.FileDialogs().PendingReplace());
  const auto lines = gui::ReplacePromptLines(*dialog.harness.gui.FileDialogs().PendingReplace());
  // The escapes are the UTF-8 bytes of the curly quotes. A hex escape takes in every hex digit
  // after it, so a name starting with a to f would be swallowed here; "x" and "work" are not
  // affected.
  EXPECT_EQ(lines[0], "\xE2\x80\x9Cx.glb\xE2\x80\x9D already exists.");
  EXPECT_EQ(lines[1], "Replacing it will overwrite its contents in \xE2\x80\x9Cwork\xE2\x80\x9D.");
  // The prompt's Cancel, drawn after the picker's own.
  std::optional<gui::RegisteredItem> cancel;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    // No break, so that a later match replaces an earlier one and the last in drawing order
    // remains.
    if (item.label == "Cancel") cancel = item;
  }
  ASSERT_TRUE(cancel);
  dialog.harness.ClickAt(cancel->Centre());
  // The focus request is taken up over the next two frames.
  dialog.harness.Frame();
  dialog.harness.Frame();
  // Cancelling the prompt is not cancelling the dialog: nothing has finished and the dialog is
  // still open.
  EXPECT_FALSE(dialog.harness.gui.TakeFileDialogResult());
  EXPECT_TRUE(dialog.harness.gui.FileDialogs().IsOpen());
  EXPECT_FALSE(dialog.harness.gui.FileDialogs().PendingReplace());
  // The name field holds the keyboard again.
  const ImGuiID active = ImGui::GetActiveID();
  ImGuiID field = 0;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    if (item.label == "##FileName") field = item.id;
  }
  // ImGui uses 0 for no active item. Without this check, a missing field and a lost focus would
  // compare equal.
  EXPECT_NE(field, 0u);
  EXPECT_EQ(active, field);
  // The name is not typed again: the field has kept it, so Export leads straight back to the
  // prompt.
  dialog.harness.Click("Export");
  dialog.harness.Frame();
  dialog.harness.Click("Replace");
  const auto result = dialog.harness.gui.TakeFileDialogResult();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->path, dialog.folder / "x.glb");
}

TEST(FileDialog, SaveProjectAsOverAnExistingFileCompletesAtOnce) {
  Dialog dialog;
  Touch(dialog.folder / "house.plen");
  dialog.Open(FileDialogPurpose::SaveProjectAs, "Untitled.plen");
  // "house" becomes house.plen, which exists, and still the result is there after one click. For
  // this purpose the dialog shows no replace prompt, unlike the glTF export.
  const auto result = dialog.Confirm("house", "Save");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->path, dialog.folder / "house.plen");
  // The folder is remembered for the next dialog and in the layout file.
  EXPECT_EQ(dialog.harness.gui.FileDialogs().RememberedFolder(), dialog.folder);
}

TEST(FileDialog, ConfirmingASubfoldersNameEntersIt) {
  Dialog dialog;
  fs::create_directories(dialog.folder / "sub");
  dialog.Open(FileDialogPurpose::OpenModel);
  // The typed name is that of a folder, so confirming it goes into the folder and returns no
  // result.
  EXPECT_FALSE(dialog.Confirm("sub", "Open"));
  dialog.harness.Frame();
  EXPECT_EQ(dialog.Browser().GetCurrentPath(), dialog.folder / "sub");
  // The name has to be cleared, or the next press of Open would look for "sub" inside "sub".
  EXPECT_TRUE(dialog.Browser().FileName().empty());
  EXPECT_TRUE(dialog.harness.gui.FileDialogs().IsOpen());
}

TEST(FileDialog, OpenIsRefusedWhileAResultWaitsAndAVanishedPopupEndsTheRequest) {
  Dialog dialog;
  dialog.Open(FileDialogPurpose::OpenModel);
  gui::FileDialogRequest second;
  // Refused because the first dialog is still open.
  EXPECT_FALSE(dialog.harness.gui.OpenFileDialog(second));
  // Confirm also takes the result, which frees the service for the next request. The file a.plen
  // was not created, so opening does not check for it here.
  ASSERT_TRUE(dialog.Confirm("a.plen", "Open"));
  ASSERT_TRUE(dialog.harness.gui.OpenFileDialog(second));
  dialog.harness.Frame();
  EXPECT_TRUE(dialog.harness.gui.HasModal());
  // A result that is not taken blocks the next request.
  dialog.harness.Key(platform::key::kEscape);
  // Escape has finished the dialog, but its result is still waiting. A new request would lose it.
  EXPECT_FALSE(dialog.harness.gui.OpenFileDialog(second));
  const auto cancelled = dialog.harness.gui.TakeFileDialogResult();
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->path);
  // Closed from outside: the next frame completes it with no path.
  ASSERT_TRUE(dialog.harness.gui.OpenFileDialog(second));
  dialog.harness.Frame();
  // Runs within the next frame and closes the popups from the lowest level up, without going
  // through the dialog's own buttons. It is removed before the frame in which the dialog notices.
  dialog.harness.extra = [] { ImGui::ClosePopupToLevel(0, false); };
  dialog.harness.Frame();
  dialog.harness.extra = nullptr;
  dialog.harness.Frame();
  const auto vanished = dialog.harness.gui.TakeFileDialogResult();
  ASSERT_TRUE(vanished);
  EXPECT_FALSE(vanished->path);
  EXPECT_FALSE(dialog.harness.gui.FileDialogs().IsOpen());
}

TEST(FileDialog, FilterChangeAdjustsTheNameAndTheInitialNameIsSelectedBeforeItsExtension) {
  Dialog dialog;
  dialog.Open(FileDialogPurpose::ExportImage, "shot.png");
  dialog.SelectFilter(1);
  EXPECT_EQ(dialog.Browser().FileName(), "shot.jpg");
  // ".backup" is not an extension of either group, so changing the filter leaves the name as it
  // is.
  dialog.Browser().SetFileName("shot.backup");
  dialog.SelectFilter(0);
  EXPECT_EQ(dialog.Browser().FileName(), "shot.backup");

  Dialog project;
  project.Open(FileDialogPurpose::SaveProjectAs, "Untitled.plen");
  // ImGui holds this state for the field being edited, so a null pointer would mean that the name
  // field did not get the keyboard.
  const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetActiveID());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetSelectionStart(), 0);
  // "Untitled" has 8 characters. Typing replaces the name and leaves ".plen" in place.
  EXPECT_EQ(state->GetSelectionEnd(), 8);
  EXPECT_EQ(state->GetCursorPos(), 8);
}

TEST(FileDialog, BrowserKeysGoBackAndBookmarkOnce) {
  Dialog dialog;
  for (const char* name : {"A", "B", "C"}) fs::create_directories(dialog.folder / name);
  dialog.Open(FileDialogPurpose::OpenModel);
  for (const char* name : {"A", "B", "C"}) {
    // Going through the folders directly builds the history work, A, B, C, so two steps back from
    // C end in A.
    dialog.Browser().NavigateTo(dialog.folder / name);
    dialog.harness.Frame();
  }
  dialog.harness.Key(platform::key::kLeft, {}, platform::kModifierAlt);
  EXPECT_EQ(dialog.Browser().GetCurrentPath(), dialog.folder / "B");
  dialog.harness.Key(platform::key::kLeft, {}, platform::kModifierAlt);
  EXPECT_EQ(dialog.Browser().GetCurrentPath(), dialog.folder / "A");
  // The key code of a letter is its ASCII capital, here D.
  constexpr int kD = 68;
  dialog.harness.Key(kD, {}, platform::kModifierControl);
  dialog.harness.Key(kD, {}, platform::kModifierControl);
  EXPECT_EQ(dialog.Browser().GetBookmarks(), (std::vector<fs::path>{dialog.folder / "A"}));
  dialog.harness.Frame();
  // Once the folder is bookmarked, the entry for adding it is no longer offered.
  EXPECT_FALSE(gui::FindItemByLabel("+  Add this folder"));
}

TEST(FileDialog, TypedLocationOpensTheFolderAndFillsTheName) {
  Dialog dialog;
  fs::create_directories(dialog.folder / "t");
  dialog.Open(FileDialogPurpose::OpenModel);
  constexpr int kL = 76;
  dialog.harness.Key(kL, {}, platform::kModifierControl);
  EXPECT_TRUE(dialog.Browser().InTypedLocation());
  // The field needs a frame to appear and take the keyboard before any text is sent to it.
  dialog.harness.Frame();
  // The field holds the folder, all selected: typing replaces it.
  dialog.harness.Type((dialog.folder / "t" / "report.txt").native());
  dialog.harness.Key(platform::key::kEnter);
  // The last part of the typed text is not a folder, so it goes to the name field and its parent
  // is opened.
  EXPECT_EQ(dialog.Browser().GetCurrentPath(), dialog.folder / "t");
  EXPECT_EQ(dialog.Browser().FileName(), "report.txt");
  EXPECT_FALSE(dialog.Browser().InTypedLocation());
}

TEST(FileDialog, NewFolderPopupShowsItsErrors) {
  Dialog dialog;
  fs::create_directories(dialog.folder / "taken");
  dialog.Open(FileDialogPurpose::OpenModel);
  // Opens the popup, types the name and presses Create. After an error the popup stays open, so
  // the caller has to close it before the next try.
  const auto tryName = [&](const std::string& name) {
    dialog.harness.ClickLabelled("\xEE\x80\x8E##New folder");
    dialog.harness.Frame();
    dialog.harness.Type(name);
    dialog.harness.Click("Create");
    dialog.harness.Frame();
  };
  for (const char* bad : {"a/b", "a\\b", ".."}) {
    SCOPED_TRACE(bad);
    tryName(bad);
    EXPECT_EQ(dialog.Browser().NewFolderError(), "Folder names cannot contain slashes.");
    dialog.harness.Key(platform::key::kEscape);
  }
  // Escape went to the popup each time, not to the dialog.
  EXPECT_TRUE(dialog.harness.gui.FileDialogs().IsOpen());
  tryName("taken");
  EXPECT_EQ(dialog.Browser().NewFolderError(), "A folder with that name already exists.");
  dialog.harness.Key(platform::key::kEscape);
  tryName("fresh");
  // After success the browser goes straight into the new folder.
  EXPECT_EQ(dialog.Browser().GetCurrentPath(), dialog.folder / "fresh");
  EXPECT_TRUE(fs::is_directory(dialog.folder / "fresh"));
}

TEST(FileDialog, LayoutSectionRoundTripsAndBadSizesAreIgnored) {
  // No GUI is needed here: the section is read and written as plain text, one line at a time.
  gui::FileDialogService service({}, {});
  for (const char* line : {"Directory=/srv/models", "Size=640.5,480", "Bookmark=/a", "Bookmark=/b", "Bookmark=/c"}) {
    service.ReadIniLine(line);
  }
  EXPECT_EQ(service.RememberedFolder(), fs::path("/srv/models"));
  EXPECT_EQ(service.SavedSize()[0], 640.5f);
  EXPECT_EQ(service.SavedSize()[1], 480.0f);
  // The size is written in whole numbers, so 640.5 becomes 640, while the value in memory keeps
  // its fraction. The bookmarks keep their order.
  EXPECT_EQ(
      service.WriteIniState(),
      "[PlenoraFileDialog][State]\nDirectory=/srv/models\nSize=640,480\nBookmark=/a\nBookmark=/b\nBookmark=/c\n\n");
  // A missing part, a value that is not finite, a negative one, or a line without an equals sign.
  // One bad half rejects the pair: after "-5,10" the height is still 480, not 10.
  for (const char* bad : {"Size=640", "Size=nan,nan", "Size=-5,10", "Size=inf,10", "no equals sign"}) {
    service.ReadIniLine(bad);
    EXPECT_EQ(service.SavedSize()[0], 640.5f) << bad;
    EXPECT_EQ(service.SavedSize()[1], 480.0f) << bad;
  }
}

TEST(FileDialog, LayoutFileRestoresTheSectionAtStart) {
  gui_test::HarnessOptions options;
  // The text is in place before the GUI is built, so this covers reading at the start and not a
  // later reload.
  options.layoutText = "[PlenoraFileDialog][State]\nDirectory=/tmp\nSize=700,400\nBookmark=/x\n\n";
  GuiHarness harness(options);
  EXPECT_EQ(harness.gui.FileDialogs().RememberedFolder(), fs::path("/tmp"));
  EXPECT_EQ(harness.gui.FileDialogs().SavedSize()[0], 700.0f);
  EXPECT_EQ(harness.gui.FileDialogs().Browser().GetBookmarks(), (std::vector<fs::path>{"/x"}));
}

TEST(FileDialog, DownloadVariantTakesOnlyAPlainName) {
  // Both kinds of slash, the colon, the two dot names and an empty name are refused, so what
  // remains cannot name another folder.
  for (const char* bad : {"a/b", "a\\b", "C:x", "..", ".", ""}) EXPECT_FALSE(gui::IsValidDownloadName(bad)) << bad;
  EXPECT_TRUE(gui::IsValidDownloadName("plain"));
  GuiHarness harness;
  gui::FileDialogRequest request;
  request.purpose = FileDialogPurpose::SaveProjectAs;
  request.download = true;
  request.fileName = "plain";
  ASSERT_TRUE(harness.gui.OpenFileDialog(std::move(request)));
  harness.Frame();
  harness.Frame();
  harness.Click("Download");
  const auto result = harness.gui.TakeFileDialogResult();
  ASSERT_TRUE(result);
  // The result is the bare name. Unlike the ordinary save dialog, this variant puts neither a
  // folder before it nor .plen after it.
  EXPECT_EQ(result->path, fs::path("plain"));
  EXPECT_TRUE(result->path->is_relative());
}

TEST(FileDialog, HiddenEntriesAreNotListed) {
  Dialog dialog;
  Touch(dialog.folder / ".hidden");
  Touch(dialog.folder / "shown.plen");
  dialog.Open(FileDialogPurpose::OpenModel);
  ASSERT_EQ(dialog.Browser().Visible().size(), 1u);
  // Visible holds positions in Entries. The check on its size above must be fatal, since its first
  // element is read here.
  EXPECT_EQ(dialog.Browser().Entries()[dialog.Browser().Visible()[0]].displayName, "shown.plen");
  EXPECT_FALSE(gui::FindItemByLabel(std::string("\xEE\x80\x87  .hidden")));
}

TEST(FileDialog, DoubleClicksInQuickSuccessionEnterNestedFolders) {
  // Each double click lands where the last one was, so the presses run on as clicks 3 and 4.
  Dialog dialog;
  fs::create_directories(dialog.folder / "a" / "b" / "c");
  dialog.Open(FileDialogPurpose::OpenModel);
  for (const char* name : {"a", "b", "c"}) {
    SCOPED_TRACE(name);
    // Looked up again in each round, because entering a folder replaces the list.
    const auto item = gui::FindItemByLabel(std::string("\xEE\x80\x86  ") + name);
    ASSERT_TRUE(item);
    gui_test::PressMouse(dialog.harness, item->Centre(), platform::MouseButton::Left, 0, 2);
  }
  // ImGui counts clicks in one place as a single run, and its double-click test is true just at a
  // count of 2. A browser that relied on it would stay in "a".
  EXPECT_EQ(dialog.Browser().GetCurrentPath(), dialog.folder / "a" / "b" / "c");
}

}  // namespace
