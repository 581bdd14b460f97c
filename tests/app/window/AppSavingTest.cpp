// Saving through the shell's requests on a real session drawn in a hidden window's context:
// Save and Save As with the interface's dialog recorded or refused, the "Unsaved changes" and
// "Replace project?" answers, and that a failed or cancelled save loses nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/AppImpl.h"
#include "app/Preferences.h"
#include "app/support/BoxProject.h"
#include "app/support/RecordedShellTest.h"
#include "app/support/RecordingGui.h"
#include "document/ProjectReader.h"
#include "document/project/support/ProjectDump.h"
#include "render/support/GlContext.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace application;  // NOLINT(google-build-using-namespace): the request names

using app_testing::ReadBytes;

class AppSavingTest : public app_testing::RecordedShellTest {
 protected:
  AppSavingTest() : RecordedShellTest("app-saving") {}

  /// Writes a box project at `path` and opens it.
  void OpenBox(const fs::path& path) {
    app_testing::WriteProjectAt(path, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
    ASSERT_TRUE(app_.OpenModel(path).has_value());
    FinishLoad();
    ASSERT_EQ(app_.session.DocumentPath(), path);
  }
  /// One committed edit: the document is modified.
  void DrawLine() {
    AppSessionTest::DrawLine(5);
    ASSERT_TRUE(app_.session.IsModified());
  }
  void Quit() {
    platform::WindowEvent quit;
    quit.type = platform::EventType::QuitRequested;
    app_.OnEvent(quit);
  }
  bool PromptShown() const {
    PresentationState presentation;
    app_.PresentSaveQuestions(presentation);
    return presentation.unsavedChangesPrompt;
  }
  /// The file at `path` holds the session's model.
  void ExpectSavedEqual(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    auto read = document::ReadProject(bytes);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(projecttest::CanonicalDump(read->model), projecttest::CanonicalDump(app_.session.GetModel()));
  }
  std::size_t RootEdges() { return app_.session.GetModel().RootContext().Edges().size(); }
};

TEST_F(AppSavingTest, SaveAsksForAProjectNameUnlessTheDocumentHasOne) {
  // Never saved: "Untitled.plen" in the dialog folder.
  DrawLine();
  Dispatch(RequestSaveAction{false});
  ASSERT_EQ(gui_->opened.size(), 1u);
  FileDialogRequest expected;
  expected.purpose = FileDialogPurpose::SaveProjectAs;
  expected.folder = folder_;
  expected.file_name = "Untitled.plen";
  EXPECT_EQ(gui_->opened[0], expected);
  EXPECT_TRUE(app_.session.IsModified()) << "nothing is written before a name is chosen";

  ASSERT_TRUE(app_.session.Execute(UndoAction{}).has_value());
  ASSERT_FALSE(app_.session.IsModified());

  // Save As on a project: the dialog, with its name.
  OpenBox(folder_ / "box.plen");
  Dispatch(RequestSaveAction{true});
  ASSERT_EQ(gui_->opened.size(), 2u);
  EXPECT_EQ(gui_->opened[1].file_name, fs::path("box.plen"));

  // Opened from another format (here a restored copy of a ".skp" model): its name as a project.
  ASSERT_TRUE(app_.session.OpenRecovered(folder_ / "box.plen", folder_ / "models" / "house.skp").has_value());
  FinishLoad();
  ASSERT_EQ(app_.session.DocumentPath(), folder_ / "models" / "house.skp");
  Dispatch(RequestSaveAction{false});
  ASSERT_EQ(gui_->opened.size(), 3u);
  EXPECT_EQ(gui_->opened[2].file_name, fs::path("house.plen"));
  EXPECT_FALSE(fs::exists(folder_ / "models" / "house.plen"));
}

TEST_F(AppSavingTest, SaveWritesAProjectInPlaceEvenWithACapitalExtension) {
  const fs::path path = folder_ / "BOX.PLEN";
  OpenBox(path);
  DrawLine();
  app_.dialog_folder.clear();
  Dispatch(RequestSaveAction{false});
  EXPECT_TRUE(gui_->asked.empty());
  EXPECT_FALSE(app_.session.IsModified());
  EXPECT_EQ(app_.dialog_folder, folder_);
  ExpectSavedEqual(path);
  EXPECT_EQ(RootEdges(), 13u) << "the box's twelve and the line";
}

TEST_F(AppSavingTest, QuitAnsweredSaveWhoseDialogIsCancelledKeepsTheWindowAndAsksAgainLater) {
  DrawLine();
  Quit();
  ASSERT_TRUE(app_.quit_requested);
  EXPECT_TRUE(PromptShown());
  Dispatch(ResolveDiscardAction{0});
  ASSERT_EQ(gui_->opened.size(), 1u);
  EXPECT_TRUE(app_.continue_after_save);
  EXPECT_FALSE(PromptShown()) << "the dialog stands in for the question";
  // The dialog is cancelled: the file-dialog step gives the continuation up.
  app_.AbandonSaveContinuation();
  EXPECT_FALSE(app_.quit_requested);
  EXPECT_FALSE(app_.continue_after_save);
  EXPECT_FALSE(PromptShown());
  EXPECT_TRUE(app_.session.IsModified());
  EXPECT_EQ(RootEdges(), 1u);
  Quit();
  EXPECT_TRUE(app_.quit_requested);
  EXPECT_TRUE(PromptShown());
}

TEST_F(AppSavingTest, EachFramesPlanCarriesTheQuestionsAndTheTitle) {
  App::Impl::FramePlan plan;
  app_.BuildUiFrame(plan, {64, 64});
  EXPECT_FALSE(plan.presentation.unsavedChangesPrompt);
  EXPECT_EQ(app_.window_title, "Plenora");
  DrawLine();
  Quit();
  app_.BuildUiFrame(plan, {64, 64});
  EXPECT_TRUE(plan.presentation.unsavedChangesPrompt);
  EXPECT_EQ(app_.window_title, "Plenora *");
  // A destination that exists: the replace question instead, named by its file.
  app_.continue_after_save = true;
  app_.pending_overwrite = folder_ / "wall \xFF.plen";
  app_.BuildUiFrame(plan, {64, 64});
  EXPECT_FALSE(plan.presentation.unsavedChangesPrompt);
  EXPECT_EQ(plan.presentation.replaceProjectName, "wall \xEF\xBF\xBD.plen") << "valid UTF-8 for the interface";
}

TEST_F(AppSavingTest, ARefusedDialogGivesTheWaitingQuitUpAndLosesNothing) {
  struct Case {
    const char* name;
    bool withInterface;
  };
  for (const Case c : {Case{"dialog open already", true}, Case{"no interface", false}}) {
    SCOPED_TRACE(c.name);
    gui_->refuse = true;
    if (!c.withInterface) app_.shell_gui.reset();
    DrawLine();
    Quit();
    Dispatch(ResolveDiscardAction{0});
    EXPECT_FALSE(app_.quit_requested);
    EXPECT_FALSE(app_.continue_after_save);
    EXPECT_TRUE(app_.session.IsModified());
    EXPECT_FALSE(PromptShown());
    // Save As while the dialog cannot open: nothing else happens.
    Dispatch(RequestSaveAction{true});
    EXPECT_TRUE(app_.session.IsModified());
    EXPECT_TRUE(fs::is_empty(folder_));
  }
}

TEST_F(AppSavingTest, QuitAnsweredDiscardRemovesTheRecoveryFiles) {
  app_.recovery_folder = folder_ / "recovery";
  app_.SetupRecoveryStore();
  ASSERT_TRUE(app_.recovery.has_value());
  DrawLine();
  auto bytes = app_.session.EncodeRecovery();
  ASSERT_TRUE(bytes.has_value());
  ASSERT_TRUE(app_.recovery->WriteNow(*bytes, app_.MakeRecoveryInfo()).has_value());
  const fs::path copy = recovery::RecoveryPath(app_.recovery_folder, app_.recovery->Id(), ".plen");
  ASSERT_TRUE(fs::exists(copy));
  Quit();
  Dispatch(ResolveDiscardAction{1});
  EXPECT_FALSE(app_.quit_requested);
  EXPECT_FALSE(fs::exists(copy));
  // The rest of the frame runs before the window closes: its autosave writes no new copy.
  app_.AutosaveRecovery();
  app_.recovery.reset();  // waits for a write under way
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::is_empty(app_.recovery_folder));
}

TEST_F(AppSavingTest, AnOpenWaitingForSaveLoadsOnlyWhenTheSaveSucceeded) {
  const fs::path other = folder_ / "other.plen";
  app_testing::WriteProjectAt(other, app_testing::BoxModel({0, 0, 0}, {2, 2, 2}, {1, 0, 0, 1}), std::nullopt);

  // The save succeeds: the document is written, then the other file loads.
  const fs::path first = folder_ / "first.plen";
  OpenBox(first);
  DrawLine();
  ASSERT_TRUE(app_.session.Open(other).has_value());
  ASSERT_TRUE(app_.session.HasPendingReplacement());
  EXPECT_TRUE(PromptShown());
  Dispatch(ResolveDiscardAction{0});
  EXPECT_FALSE(app_.continue_after_save);
  EXPECT_FALSE(app_.session.HasPendingReplacement());
  {
    auto read = document::ReadProject(ReadBytes(first));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->model.RootContext().Edges().size(), 13u);
  }
  FinishLoad();
  EXPECT_EQ(app_.session.DocumentPath(), other);

  // The save fails (its folder is gone): the message shows, the other file does not load,
  // and the document stays open as it was.
  const fs::path gone = folder_ / "gone" / "second.plen";
  fs::create_directories(gone.parent_path());
  OpenBox(gone);
  DrawLine();
  fs::remove_all(gone.parent_path());
  ASSERT_TRUE(app_.session.Open(other).has_value());
  const std::uint64_t serial = app_.session.MessageSerial();
  Dispatch(ResolveDiscardAction{0});
  EXPECT_GT(app_.session.MessageSerial(), serial);
  EXPECT_FALSE(app_.session.Message().empty());
  EXPECT_FALSE(app_.session.HasPendingReplacement()) << "the replacement is dropped";
  EXPECT_FALSE(app_.session.IsLoading());
  EXPECT_FALSE(app_.continue_after_save);
  EXPECT_EQ(app_.session.DocumentPath(), gone);
  EXPECT_TRUE(app_.session.IsModified());
  EXPECT_EQ(RootEdges(), 13u);
}

TEST_F(AppSavingTest, ReplaceProjectWritesOnlyWhenAnsweredReplace) {
  const fs::path existing = folder_ / "existing.plen";
  app_testing::WriteProjectAt(existing, app_testing::BoxModel({0, 0, 0}, {3, 3, 3}, {0, 0, 1, 1}), std::nullopt);
  const std::vector<std::uint8_t> before = ReadBytes(existing);
  DrawLine();
  // Quit, Save, a name that exists: the replace question names it.
  Quit();
  Dispatch(ResolveDiscardAction{0});
  app_.pending_overwrite = existing;
  PresentationState presentation;
  app_.PresentSaveQuestions(presentation);
  EXPECT_EQ(presentation.replaceProjectName, "existing.plen");
  EXPECT_FALSE(presentation.unsavedChangesPrompt);
  // Cancel: nothing written, the quit given up.
  Dispatch(ConfirmOverwriteAction{false});
  EXPECT_EQ(ReadBytes(existing), before);
  EXPECT_FALSE(app_.pending_overwrite.has_value());
  EXPECT_FALSE(app_.quit_requested);
  EXPECT_TRUE(app_.session.IsModified());

  // Replace: the document is written over it and read back equal.
  app_.pending_overwrite = existing;
  Dispatch(ConfirmOverwriteAction{true});
  EXPECT_FALSE(app_.pending_overwrite.has_value());
  EXPECT_FALSE(app_.session.IsModified());
  EXPECT_EQ(app_.session.DocumentPath(), existing);
  ExpectSavedEqual(existing);

  // An answer with nothing pending does nothing.
  const std::vector<std::uint8_t> saved = ReadBytes(existing);
  Dispatch(ConfirmOverwriteAction{true});
  EXPECT_EQ(ReadBytes(existing), saved);
}

TEST_F(AppSavingTest, SaveWhileTheDocumentLoadsGivesTheContinuationUp) {
  const fs::path path = folder_ / "box.plen";
  OpenBox(path);
  DrawLine();
  ASSERT_TRUE(app_.session.Save(path).has_value());
  const std::vector<std::uint8_t> before = ReadBytes(path);
  ASSERT_TRUE(app_.session.Open(path).has_value());  // saved: the load starts at once
  ASSERT_TRUE(app_.session.IsLoading());
  app_.quit_requested = true;
  Dispatch(ResolveDiscardAction{0});
  EXPECT_FALSE(app_.quit_requested);
  EXPECT_FALSE(app_.continue_after_save);
  EXPECT_TRUE(gui_->asked.empty());
  EXPECT_EQ(ReadBytes(path), before);
  FinishLoad();
}

TEST_F(AppSavingTest, UnitsAreStoredOnlyWhenTheSessionTakesThem) {
  const fs::path preferences = folder_ / "preferences.json";
  app_.preferences_path = preferences;
  std::vector<gui::AppRequest> queue;
  queue.emplace_back(SetNewModelUnitsAction{{2, 1, false}});
  queue.emplace_back(SetNewModelUnitsAction{{4, 2, true}});
  app_.DispatchRequests(queue);
  EXPECT_EQ(LoadPreferences(preferences).new_model_units, (model::UnitSettings{4, 2, true}));
  const std::uint64_t serial = app_.session.MessageSerial();
  Dispatch(SetNewModelUnitsAction{{9, 2, true}});
  EXPECT_EQ(app_.session.Message(), "Invalid unit settings");
  EXPECT_GT(app_.session.MessageSerial(), serial);
  EXPECT_EQ(LoadPreferences(preferences).new_model_units, (model::UnitSettings{4, 2, true}));
}

TEST_F(AppSavingTest, PluginRequestsWithoutACoordinatorTakeTheSessionsPath) {
  // Without an editable document the session's access check answers.
  const fs::path path = folder_ / "box.plen";
  app_testing::WriteProjectAt(path, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
  ASSERT_TRUE(app_.OpenModel(path).has_value());
  ASSERT_TRUE(app_.session.IsLoading());
  Dispatch(RunPluginCommandAction{"plugin", "command"});
  EXPECT_EQ(app_.session.Message(), "Document is unavailable");
  FinishLoad();
}

}  // namespace
