// The script editor drawn alone and through its calls: unsaved changes, the quit question,
// recent files and the layout section, run results, Run and F5, and files that cannot be
// opened or saved.
#include <gtest/gtest.h>
#include <imgui.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>

#include "gui/ScriptEditor.h"
#include "platform/KeyCodes.h"
#include "support/GuiHarness.h"
#include "support/WithoutPermissionOverride.h"

namespace {

namespace fs = std::filesystem;
using gui::ScriptEditorAction;

// Binary mode keeps "\r\n" as given, and the stream closes on return, so the bytes are in the file
// before the caller goes on.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A file that can't be opened reads as an empty string, so comparing with non-empty contents also
// proves that the file exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

using gui_test::Only;

// Directory iteration has no fixed order, hence the sort. Comparing the full list shows whether a
// save left an extra file behind.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Draws the editor without the rest of the interface, so the test does what the GUI otherwise
// would: answer file dialogs through Answer and report script runs through Result. Requests pile
// up in queued from frame to frame until a test clears it.
struct EditorFixture : ::testing::Test {
  gui_test::GuiHarness harness{gui_test::PanelOnly()};
  gui::ImScriptEditor editor;
  gui::FileDialogService dialogs;
  application::PresentationState state;
  std::vector<gui::AppRequest> queued;
  // Initialised from harness, which therefore has to be declared before it.
  fs::path dir = harness.folder.path();

  EditorFixture() {
    state.scriptingAvailable = true;
    state.canEdit = true;
    harness.extra = [this] { editor.Draw(state, dialogs, queued); };
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) (void)harness.Frame(state);
  }
  fs::path Script(const std::string& name, std::string_view text) {
    const fs::path path = dir / name;
    WriteFile(path, text);
    return path;
  }
  /// The dialog's answer, as the GUI hands it over.
  void Answer(gui::FileDialogPurpose purpose, std::optional<fs::path> path) {
    // A failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(editor.pendingDialog.has_value());
    EXPECT_EQ(editor.pendingDialog->purpose, purpose);
    // The request is cleared before the result is handed over, so one that the editor makes while
    // handling the result isn't wiped out.
    editor.pendingDialog.reset();
    editor.HandleFileDialogResult({purpose, std::move(path)}, queued);
  }
  void Result(const fs::path& path, std::optional<std::uint32_t> line, std::string text) {
    // The count goes up with each result, so two runs with the same outcome still differ. The
    // editor picks the result up when it is next drawn, so callers draw a frame before checking.
    state.lastScriptRun.runCount++;
    state.lastScriptRun.path = path;
    state.lastScriptRun.errorLine = line;
    state.lastScriptRun.errorText = std::move(text);
  }
  std::string Title() {
    // The toolbar's title is the only text after the buttons; read it from the state.
    return (editor.file ? editor.file->filename().string() : std::string("Untitled")) + (editor.modified ? " *" : "");
  }
};

TEST_F(EditorFixture, UndoingBackToTheOpenedTextClearsModified) {
  editor.OpenFile(Script("a.js", "let a = 1;\n"));
  // Equal start and end positions make this an insertion; column 10 is the end of "let a = 1;".
  editor.code.Replace({0, 10}, {0, 10}, " // x");
  EXPECT_TRUE(editor.modified);
  EXPECT_TRUE(editor.code.Undo());
  // No frame is drawn between the undo and this check, so the flag has to follow the text at once.
  // It compares with the opened text: an undo is a change too, yet it ends up unmodified.
  EXPECT_FALSE(editor.modified);
  EXPECT_EQ(Title(), "a.js");
  // Typed through the window, undone with Ctrl+Z.
  editor.open = true;
  editor.focusRequest = true;
  Frames(3);
  EXPECT_TRUE(editor.code.IsActive());
  harness.Type("z", state);
  Frames(1);
  EXPECT_TRUE(editor.modified);
  // The character lands at the very start, which shows where the cursor stands after the undo
  // above.
  EXPECT_EQ(editor.code.Text(), "zlet a = 1;\n");
  (void)harness.Key('Z', state, platform::kModifierControl);
  Frames(1);
  EXPECT_EQ(editor.code.Text(), "let a = 1;\n");
  EXPECT_FALSE(editor.modified);
}

TEST_F(EditorFixture, QuitQuestionAnswers) {
  // Don't Save: the quit goes on; typing afterwards is unsaved again.
  editor.code.Replace({0, 0}, {0, 0}, "x");
  ASSERT_TRUE(editor.modified);
  // True means the quit has to wait for an answer; the editor then shows its question in the next
  // frames. False, as after Don't Save below, lets the quit go on.
  EXPECT_TRUE(editor.HoldCloseForUnsavedScript());
  Frames(2);
  queued.clear();
  (void)harness.Click("Don't Save", state);
  EXPECT_EQ(Only<application::ExitAction>(queued).size(), 1u);
  // The text is still in the editor and in no file. Don't Save marks this state of it as given up,
  // and the next edit ends that.
  EXPECT_FALSE(editor.HasUnsavedChanges());
  EXPECT_FALSE(editor.HoldCloseForUnsavedScript());
  editor.code.Replace({0, 1}, {0, 1}, "y");
  EXPECT_TRUE(editor.HasUnsavedChanges());

  // Cancel: nothing is queued and the text stays unsaved.
  EXPECT_TRUE(editor.HoldCloseForUnsavedScript());
  Frames(2);
  queued.clear();
  (void)harness.Click("Cancel", state);
  EXPECT_TRUE(queued.empty());
  EXPECT_TRUE(editor.HasUnsavedChanges());

  // Save on an untitled script: "Save script as", then the quit after the save.
  EXPECT_TRUE(editor.HoldCloseForUnsavedScript());
  Frames(2);
  queued.clear();
  (void)harness.Click("Save", state);
  // With no file name yet, Save can't finish here, so the quit must not be queued until the dialog
  // has been answered and the file written.
  EXPECT_TRUE(Only<application::ExitAction>(queued).empty());
  Answer(gui::FileDialogPurpose::SaveScriptAs, dir / "quit.js");
  // "x" from the first edit and "y" inserted after it at column 1: neither Don't Save nor Cancel
  // changed the text.
  EXPECT_EQ(ReadFile(dir / "quit.js"), "xy");
  EXPECT_EQ(Only<application::ExitAction>(queued).size(), 1u);
  EXPECT_FALSE(editor.HasUnsavedChanges());
}

TEST_F(EditorFixture, RecentListNamesEachFileOnceAndKeepsEight) {
  const fs::path a = Script("a.js", "1");
  // The working directory belongs to the whole process, so it is put back straight after the two
  // opens.
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  // The relative name and the full path mean the same file. They share one entry because the list
  // stores the full path, as the check on front() shows.
  editor.OpenFile("a.js");
  editor.OpenFile(a);
  fs::current_path(previous);
  ASSERT_EQ(editor.recent.size(), 1u);
  EXPECT_EQ(editor.recent.front(), a);
  // With a.js this makes nine different files for eight places. The newest goes to the front, so
  // the oldest falls off the back.
  for (int i = 0; i < 8; ++i) editor.OpenFile(Script("s" + std::to_string(i) + ".js", "1"));
  ASSERT_EQ(editor.recent.size(), 8u);
  EXPECT_EQ(editor.recent.front(), dir / "s7.js");
  EXPECT_EQ(editor.recent.back(), dir / "s0.js");  // a.js, the oldest, went
  const std::string written = editor.WriteIniState();
  std::size_t lines = 0;
  // Stepping at forward by one after each match keeps find from returning the same match again.
  for (std::size_t at = 0; (at = written.find("Recent=", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 8u);
  EXPECT_NE(written.find("File=" + (dir / "s7.js").string() + "\n"), std::string::npos);
}

TEST_F(EditorFixture, LayoutSectionReadsEightRecentAndDropsAFileThatIsGone) {
  struct Case {
    std::string file;
  };
  // A folder with a script's name exists but can't be opened as a file, while deleted.js is never
  // created. Both must end the same way.
  fs::create_directory(dir / "folder.js");
  for (const std::string& file : {(dir / "deleted.js").string(), (dir / "folder.js").string()}) {
    gui::ImScriptEditor fresh;
    fresh.ReadIniLine("Open=1");
    fresh.ReadIniLine("File=" + file);
    // A line without "=" has to be passed over without harming the lines read after it.
    fresh.ReadIniLine("no equals sign");
    for (int i = 0; i < 10; ++i) fresh.ReadIniLine("Recent=" + (dir / ("r" + std::to_string(i))).string());
    EXPECT_TRUE(fresh.open);
    EXPECT_EQ(fresh.recent.size(), 8u);
    // The lambda refers to this pass's editor, so it is set anew before each pass draws.
    harness.extra = [&] { fresh.Draw(state, dialogs, queued); };
    Frames(2);
    // The file named in the layout is tried when the editor is drawn, not when the line is read.
    // One that is gone is dropped in silence, unlike a failed OpenFile, which sets the status.
    EXPECT_FALSE(fresh.file.has_value()) << file;
    EXPECT_TRUE(fresh.code.Text().empty());
    EXPECT_TRUE(fresh.status.empty());
  }
  gui::ImScriptEditor closed;
  // "yes" doesn't count as open; the loop above uses "1".
  closed.ReadIniLine("Open=yes");
  EXPECT_FALSE(closed.open);
}

TEST_F(EditorFixture, RunResultsMarkTheFailingLineOfTheirOwnFile) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "x();\n";
  twenty.pop_back();
  const fs::path mine = Script("mine.js", twenty);
  editor.OpenFile(mine);
  Result(dir / "other.js", 3, "boom");
  Frames(1);
  EXPECT_TRUE(editor.code.Markers().empty());
  EXPECT_TRUE(editor.status.empty());

  Result(mine, 1000, "ReferenceError: y is not defined");
  Frames(1);
  ASSERT_EQ(editor.code.Markers().size(), 1u);
  EXPECT_EQ(editor.code.Markers()[0].line, 19);
  EXPECT_EQ(editor.code.Markers()[0].tooltip, "ReferenceError: y is not defined");
  EXPECT_EQ(editor.status, "Line 1000: ReferenceError: y is not defined");

  // A later result of another file leaves the marker; a clean run of this one clears it.
  Result(dir / "other.js", std::nullopt, "");
  Frames(1);
  EXPECT_EQ(editor.code.Markers().size(), 1u);
  // The extra "." makes this path unequal to mine when compared as paths, yet it names the same
  // file, so the result must still count as this script's.
  Result(dir / "." / "mine.js", std::nullopt, "");
  Frames(1);
  EXPECT_TRUE(editor.code.Markers().empty());
  EXPECT_TRUE(editor.status.empty());
}

TEST_F(EditorFixture, F5RunsOnlyWhileEditableAndAsksForANameFirst) {
  editor.open = true;
  editor.focusRequest = true;
  Frames(3);
  editor.code.Replace({0, 0}, {0, 0}, "plenora.x = 1;");
  // The key kF1 + 4 pressed next is F5. While editing is off it must neither run the script nor
  // ask for a name.
  state.canEdit = false;
  queued.clear();
  (void)harness.Key(platform::key::kF1 + 4, state);
  EXPECT_TRUE(queued.empty());
  EXPECT_FALSE(editor.pendingDialog.has_value());

  state.canEdit = true;
  (void)harness.Key(platform::key::kF1 + 4, state);
  // The service took the request: answer it as the dialog would.
  editor.pendingDialog = gui::FileDialogRequest{gui::FileDialogPurpose::SaveScriptAs, {}, "untitled.js"};
  // Drawing has already moved the request into the service, so it is put back by hand, because
  // Answer requires a pending one, and the service's own dialog is closed.
  dialogs.Close();
  Answer(gui::FileDialogPurpose::SaveScriptAs, dir / "run.js");
  EXPECT_EQ(ReadFile(dir / "run.js"), "plenora.x = 1;");
  // The run was held back until the script had a name. The answer first writes the file and then
  // queues the run, with the path just saved.
  const auto runs = Only<application::RunScriptFileAction>(queued);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].path, dir / "run.js");
}

TEST_F(EditorFixture, CarriageReturnsDropOnOpenAndSavesEndLinesInNewline) {
  const fs::path path = Script("crlf.js", "a();\r\nb();\r\n");
  editor.OpenFile(path);
  EXPECT_EQ(editor.code.Text().find('\r'), std::string::npos);
  // The text now differs from the file's bytes, but dropping the carriage returns isn't an edit by
  // the user and must not ask for a save.
  EXPECT_FALSE(editor.modified);
  editor.code.Replace({2, 0}, {2, 0}, "c();");
  ASSERT_TRUE(editor.Save(path));
  EXPECT_EQ(ReadFile(path), "a();\nb();\nc();");
}

TEST_F(EditorFixture, FailedSavesKeepTheOldFileAndSayWhy) {
  const fs::path path = Script("x.js", "old bytes");
  editor.OpenFile(path);
  // 65,536 bytes, far over the 1,024 allowed below, so the write fails partway instead of at the
  // start.
  std::string large(1 << 16, 'a');
  editor.code.Replace({0, 0}, {0, 9}, large);

  // The file size limit cuts the write short.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
  // error the editor can report.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  // Lowering just the soft limit leaves the hard one alone, so the old value can be set again
  // afterwards.
  limited.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The result is kept and checked later, because the limit covers the whole process: it is lifted
  // before a check might write output of its own.
  const bool written = editor.Save(path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(editor.status, "Could not save x.js.");
  EXPECT_EQ(ReadFile(path), "old bytes");
  // Neither the old file nor its folder may show a trace of the attempt, so a partly written file
  // has to be removed again.
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"x.js"}));
  EXPECT_TRUE(editor.modified);

  // A folder where the file would go.
  fs::create_directory(dir / "taken.js");
  EXPECT_FALSE(editor.Save(dir / "taken.js"));
  EXPECT_EQ(editor.status, "Could not save taken.js.");
  // A failed save under another name leaves the editor on the file it had, so the next plain save
  // doesn't go to taken.js.
  EXPECT_EQ(editor.file, path);
}

TEST_F(EditorFixture, SaveIntoAReadOnlyFolder) {
  // A process with rights over file permissions, such as root's, could write into the folder
  // regardless of its mode. The test goes on only if Binds reports that the mode applies.
  const testing_support::WithoutPermissionOverride bound;
  ASSERT_TRUE(bound.Binds());
  fs::create_directory(dir / "locked");
  // Read and execute allow listing and entering the folder, but no file can be created in it.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(editor.Save(dir / "locked" / "x.js"));
  EXPECT_EQ(editor.status, "Could not save x.js.");
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST_F(EditorFixture, SavingThroughALinkReplacesTheFileItNames) {
  const fs::path real = Script("real.js", "old");
  fs::create_symlink(real, dir / "link.js");
  editor.OpenFile(dir / "link.js");
  editor.code.Replace({0, 0}, {0, 3}, "new");
  ASSERT_TRUE(editor.Save(dir / "link.js"));
  // Renaming a new file onto the link's own path would replace the link and leave real.js with
  // "old". The save has to follow the link first.
  EXPECT_TRUE(fs::is_symlink(dir / "link.js"));
  EXPECT_EQ(ReadFile(real), "new");
}

TEST_F(EditorFixture, OpeningAPipeOrAHugeFileIsRefusedWithoutBlocking) {
  editor.OpenFile(Script("keep.js", "kept"));
  const fs::path fifo = dir / "pipe.js";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Put in the list by hand, to show that a failed open takes the file's entry out.
  editor.recent.insert(editor.recent.begin(), fifo);
  // Opening a pipe for reading normally waits for a writer, and none comes here. The call runs on
  // its own thread so that the wait below has an end; the editor isn't touched from this thread
  // until the call is done.
  auto opened = std::async(std::launch::async, [&] { editor.OpenFile(fifo); });
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(editor.status, "Could not open pipe.js.");
  EXPECT_EQ(editor.code.Text(), "kept");
  EXPECT_EQ(std::count(editor.recent.begin(), editor.recent.end(), fifo), 0);

  const fs::path huge = dir / "huge.js";
  // 17ull << 20 is 17 MiB. Resizing an empty file gives it that length without writing the bytes,
  // and the size is enough for the editor to refuse it.
  fs::resize_file(Script("huge.js", ""), 17ull << 20);
  editor.OpenFile(huge);
  EXPECT_EQ(editor.status, "Could not open huge.js.");
  EXPECT_EQ(editor.code.Text(), "kept");
}

TEST_F(EditorFixture, IndentAndDedentThroughTheWidget) {
  editor.code.SetText("  if (a) {\n");
  editor.code.SetCursor({1, 0});
  editor.IndentNewLine();
  // Two spaces carried over from the line above and two more for its open bracket make four.
  EXPECT_EQ(editor.code.Text(), "  if (a) {\n    ");
  EXPECT_EQ(editor.code.Cursor(), (gui::CodePosition{1, 4}));
  editor.code.Replace({1, 4}, {1, 4}, "}");
  editor.DedentClosingBracket();
  EXPECT_EQ(editor.code.Text(), "  if (a) {\n  }");
  // The bracket typed at column 4 left the cursor at 5; taking out two spaces moves both back, so
  // it still stands right after the bracket.
  EXPECT_EQ(editor.code.Cursor(), (gui::CodePosition{1, 3}));
}

TEST_F(EditorFixture, KeysThroughTheWindowRunAndIndentWithoutLosingTheNextCharacter) {
  editor.open = true;
  editor.code.SetText("a();\nb();\nif (c) {");
  editor.focusRequest = true;
  Frames(3);
  ASSERT_TRUE(editor.code.IsActive());
  // Shift+Enter runs the statement and moves to the next one; the key adds no line.
  queued.clear();
  (void)harness.Key(platform::key::kEnter, state, platform::kModifierShift);
  const auto sent = Only<application::RunInConsoleAction>(queued);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].script, "a();");
  EXPECT_EQ(editor.code.Text(), "a();\nb();\nif (c) {");
  EXPECT_EQ(editor.code.Cursor(), (gui::CodePosition{1, 0}));
  // The character goes in front of "b();", so the cursor really is on the next statement and the
  // window still has the keyboard.
  harness.Type("x", state);
  EXPECT_EQ(editor.code.Line(1), "xb();");
  // Enter after an opening bracket indents the new line; a character typed in the very next
  // frame lands after the indent.
  editor.code.SetCursor({2, 8});
  Frames(1);
  gui_test::KeyThenCharacterNextFrame(harness, platform::key::kEnter, 'y', state);
  Frames(1);
  EXPECT_EQ(editor.code.Text(), "a();\nxb();\nif (c) {\n  y");
}

TEST_F(EditorFixture, RunSelectionWalksStatementByStatement) {
  editor.code.SetText("if (a) {\n  b();\n  c();\n}\nd();\n");
  queued.clear();
  editor.RunSelection(state, queued);
  auto sent = Only<application::RunInConsoleAction>(queued);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].script, "if (a) {\n  b();\n  c();\n}");
  EXPECT_EQ(editor.code.Cursor(), (gui::CodePosition{4, 0}));

  // A selection ending at column 0 of line 5.
  editor.code.SetText("a();\nb();\nc();\nd();\ne();\nf();\ng();");
  editor.code.SetSelection({1, 0}, {5, 0});
  queued.clear();
  editor.RunSelection(state, queued);
  sent = Only<application::RunInConsoleAction>(queued);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].script, "b();\nc();\nd();\ne();\n");
  EXPECT_EQ(editor.code.Cursor(), (gui::CodePosition{5, 0}));

  // Not editable: nothing is sent and the cursor stays.
  state.canEdit = false;
  queued.clear();
  editor.RunSelection(state, queued);
  EXPECT_TRUE(queued.empty());
  EXPECT_EQ(editor.code.Cursor(), (gui::CodePosition{5, 0}));
}

}  // namespace

namespace {

TEST(ScriptEditorInGui, TheFocusedEditorKeepsTheApplicationShortcutsOff) {
  gui_test::GuiHarness harness;
  application::PresentationState state;
  state.ready = state.hasDocument = state.canEdit = state.canUndo = true;
  state.scriptingAvailable = true;
  harness.Frame(state);
  // Counts requests to undo in the model; an undo inside the editor queues none.
  const auto undoCount = [&](const std::vector<gui::AppRequest>& requests) {
    return std::count_if(requests.begin(), requests.end(), [](const gui::AppRequest& request) {
      return std::holds_alternative<application::UndoAction>(request);
    });
  };
  // Shows first that the shortcut works with the editor closed. Without this, the zeros below
  // could simply mean that undo never works in this state.
  EXPECT_EQ(undoCount(harness.Key('Z', state, platform::kModifierControl)), 1);
  (void)harness.Click("Scripting", state);
  (void)harness.Click("\xEE\x80\x87  Script Editor", state);
  for (int i = 0; i < 3; ++i) harness.Frame(state);
  // Gives the editor something of its own to undo.
  harness.Type("x", state);
  EXPECT_EQ(undoCount(harness.Key('Z', state, platform::kModifierControl)), 0);
  // The editor's own undo took the key instead: Ctrl+Z again finds nothing more to undo
  // and still reaches no model undo.
  EXPECT_EQ(undoCount(harness.Key('Z', state, platform::kModifierControl)), 0);
}

}  // namespace
