// The answers of the "Recover unsaved changes" dialog through the shell's requests, on a real
// session drawn in a hidden window's context: Discard deletes the file, Restore opens it and
// keeps it claimed until its document has loaded and become this session's copy, and a second
// answer, a failed or a cancelled restore leaves the rest as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/AppImpl.h"
#include "app/support/AppSessionTest.h"
#include "app/support/BoxProject.h"
#include "app/support/RecordingGui.h"
#include "document/ProjectReader.h"
#include "document/ProjectWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace application;  // NOLINT(google-build-using-namespace): the request names

using app_testing::ReadBytes;

// Plants recovery files in a scratch folder through a second store, lists them into the app and
// checks what an answer does to the files, the session and the claim. The usual order is
// LeaveRecoveryFile, Offer, Answer, because an answer finds its file by id in the listing taken
// before it. A restore then goes through two more steps that the tests drive by hand: FinishLoad
// completes the load, and CheckRestoredRecovery settles the claim kept in app_.restored_recovery.
// Stopping between these steps lets a test look at the state while a restore is still under way.
class AppRecoveryAnswerTest : public app_testing::AppSessionTest {
 protected:
  AppRecoveryAnswerTest() : AppSessionTest("app-recovery-answer") {}

  // A failed ASSERT in the base SetUp only leaves that function, so the check for a fatal failure
  // stops this one from going on with a half-built session. The folder must be set before
  // SetupRecoveryStore, so that the store works in the scratch folder the helpers use.
  void SetUp() override {
    AppSessionTest::SetUp();
    if (HasFatalFailure()) return;
    app_.recovery_folder = folder_;
    app_.SetupRecoveryStore();
    ASSERT_TRUE(app_.recovery.has_value());
  }
  // Lets go of a restore still held first, then of the store, and only then takes the session
  // down; some tests end with a claim still in place.
  void TearDown() override {
    app_.restored_recovery.reset();
    app_.recovery.reset();
    AppSessionTest::TearDown();
  }

  /// A recovery file left by another window that closed: a box project of `document`.
  std::string LeaveRecoveryFile(const fs::path& document) {
    auto other = recovery::RecoveryStore::Create(folder_);
    // EXPECT with an early return, since gtest's ASSERT macros cannot be used in a function that
    // returns a value. Callers get an empty id when the store could not be created.
    EXPECT_TRUE(other.has_value());
    if (!other) return {};
    auto bytes = document::WriteProject(app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
    EXPECT_TRUE(bytes.has_value());
    recovery::RecoveryInfo info;
    info.documentPath = document;
    info.name = document.filename().string();
    EXPECT_TRUE(other->WriteNow(*bytes, info).has_value());
    return other->Id();  // the store closes: its copy stays for others to offer
  }
  // Needs a live store, as it dereferences app_.recovery. It replaces the whole listing, so files
  // left later are answerable only after another call.
  void Offer() { app_.recovery_listing = app_.recovery->List(); }
  // Action 0 restores the file and action 1 discards it.
  void Answer(const std::string& id, std::uint32_t action) { Dispatch(ResolveRecoveryAction{id, action}); }
  /// Whether another window could claim the file now (its lock is free).
  bool Claimable(const std::string& id) {
    // Probes with a store of its own, as a second window would. The claim is a temporary that ends
    // with the return expression, so asking does not keep the file. A store that cannot be created
    // also gives false.
    auto another = recovery::RecoveryStore::Create(folder_);
    if (!another) return false;
    recovery::RecoveryFile file;
    file.id = id;
    file.projectPath = recovery::RecoveryPath(folder_, id, ".plen");
    return another->Claim(file).has_value();
  }

  // Built from the base class's scratch folder, which exists by then because bases are constructed
  // before members.
  const fs::path folder_ = scratch_.path() / "recovery";
};

TEST_F(AppRecoveryAnswerTest, DiscardDeletesTheFileAndASecondAnswerDoesNothing) {
  const std::string kept = LeaveRecoveryFile(scratch_.path() / "kept.plen");
  const std::string id = LeaveRecoveryFile(scratch_.path() / "draft.plen");
  Offer();
  ASSERT_EQ(app_.recovery_listing.size(), 2u);
  Answer(id, 1);
  EXPECT_FALSE(fs::exists(recovery::RecoveryPath(folder_, id, ".plen")));
  EXPECT_FALSE(fs::exists(recovery::RecoveryPath(folder_, id, ".json")));
  ASSERT_EQ(app_.recovery_listing.size(), 1u);
  EXPECT_EQ(app_.recovery_listing[0].id, kept) << "the others keep their order";
  // The serial grows with each message shown, so an equal value afterwards means that neither late
  // answer, discard or restore, reported anything.
  const std::uint64_t serial = app_.session.MessageSerial();
  Answer(id, 1);
  Answer(id, 0);
  EXPECT_EQ(app_.session.MessageSerial(), serial);
  EXPECT_FALSE(app_.restored_recovery.has_value());
  EXPECT_FALSE(app_.session.IsLoading());
  EXPECT_TRUE(fs::exists(recovery::RecoveryPath(folder_, kept, ".plen")));
}

TEST_F(AppRecoveryAnswerTest, RestoreOpensTheCopyUnderItsDocumentsNameAndHoldsTheClaim) {
  const fs::path document = scratch_.path() / "draft.plen";
  const std::string id = LeaveRecoveryFile(document);
  Offer();
  // Taken before the answer: the id recorded with the claim is that of the model open when the
  // restore began, not of the restored one.
  const std::uint64_t before = app_.session.GetModel().GetId();
  Answer(id, 0);
  ASSERT_TRUE(app_.restored_recovery.has_value());
  EXPECT_EQ(app_.restored_recovery->file.id, id);
  EXPECT_EQ(app_.restored_recovery_model, before);
  EXPECT_TRUE(app_.recovery_listing.empty());
  FinishLoad();
  EXPECT_EQ(app_.session.DocumentPath(), document);
  EXPECT_TRUE(app_.session.IsModified());
  EXPECT_EQ(app_.session.GetModel().RootContext().Faces().size(), 6u);
  EXPECT_FALSE(Claimable(id)) << "held until the restored document has been taken over";
}

TEST_F(AppRecoveryAnswerTest, ARestoreTheSessionRefusesReleasesTheFileAndKeepsIt) {
  const std::string id = LeaveRecoveryFile(scratch_.path() / "draft.plen");
  Offer();
  // A replacement that waits for the unsaved-changes answer: the session takes no other.
  DrawLine();
  const fs::path other = scratch_.path() / "other.plen";
  app_testing::WriteProjectAt(other, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
  ASSERT_TRUE(app_.session.Open(other).has_value());
  ASSERT_TRUE(app_.session.HasPendingReplacement());

  // The listing entry is used up even though the restore is refused, but the file stays on disk
  // and can be claimed, so a later listing can offer it again.
  Answer(id, 0);
  EXPECT_EQ(app_.session.Message(), "Resolve the pending document replacement first");
  EXPECT_FALSE(app_.restored_recovery.has_value());
  EXPECT_TRUE(app_.recovery_listing.empty());
  EXPECT_TRUE(fs::exists(recovery::RecoveryPath(folder_, id, ".plen")));
  EXPECT_TRUE(Claimable(id)) << "the lock was released";
}

TEST_F(AppRecoveryAnswerTest, AFileThatIsGoneShowsWhyAndWithoutAStoreNothingHappens) {
  const std::string id = LeaveRecoveryFile(scratch_.path() / "draft.plen");
  Offer();
  // Removed behind the listing's back, so the entry is still there to answer while its files are
  // not.
  recovery::RemoveRecoveryFiles(folder_, id);
  Answer(id, 0);
  EXPECT_EQ(app_.session.Message(), "The recovery file no longer exists");
  EXPECT_TRUE(app_.recovery_listing.empty());

  const std::string second = LeaveRecoveryFile(scratch_.path() / "second.plen");
  Offer();
  // Dropped only after Offer, which needs it. The entry stays listed, and the discard must then
  // touch neither the listing nor the file.
  app_.recovery.reset();
  const std::uint64_t serial = app_.session.MessageSerial();
  Answer(second, 1);
  EXPECT_EQ(app_.session.MessageSerial(), serial);
  EXPECT_EQ(app_.recovery_listing.size(), 1u);
  EXPECT_TRUE(fs::exists(recovery::RecoveryPath(folder_, second, ".plen")));
}

}  // namespace

TEST_F(AppRecoveryAnswerTest, ARestoredDocumentThatLoadedBecomesThisSessionsCopy) {
  const std::string id = LeaveRecoveryFile(scratch_.path() / "draft.plen");
  Offer();
  Answer(id, 0);
  app_.CheckRestoredRecovery();
  EXPECT_TRUE(app_.restored_recovery.has_value()) << "nothing is taken over while the copy loads";
  FinishLoad();
  app_.CheckRestoredRecovery();
  EXPECT_FALSE(app_.restored_recovery.has_value());
  // The copy is now under this session's own store id, while the files under the id it was
  // restored from are gone.
  const fs::path own = recovery::RecoveryPath(folder_, app_.recovery->Id(), ".plen");
  ASSERT_TRUE(fs::exists(own));
  auto read = document::ReadProject(ReadBytes(own));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->model.RootContext().Faces().size(), 6u);
  EXPECT_TRUE(app_.autosave.written);
  EXPECT_EQ(app_.autosave.written_model, app_.session.GetModel().GetId());
  EXPECT_FALSE(fs::exists(recovery::RecoveryPath(folder_, id, ".plen")));
  EXPECT_FALSE(fs::exists(recovery::RecoveryPath(folder_, id, ".json")));
}

TEST_F(AppRecoveryAnswerTest, ACopyThatCannotBeReadIsKeptAsideAndNoLongerOffered) {
  const std::string id = LeaveRecoveryFile(scratch_.path() / "draft.plen");
  const fs::path copy = recovery::RecoveryPath(folder_, id, ".plen");
  // Only the project is overwritten; its .json stays, so the file is still listed. The temporary
  // stream closes at the end of the statement, which puts the bytes on disk before Offer.
  std::ofstream(copy, std::ios::binary | std::ios::trunc) << "PLEN but not a project";
  const std::string sound = LeaveRecoveryFile(scratch_.path() / "sound.plen");
  Offer();
  ASSERT_EQ(app_.recovery_listing.size(), 2u);
  const std::uint64_t before = app_.session.GetModel().GetId();
  Answer(id, 0);
  FinishLoad();
  app_.CheckRestoredRecovery();
  EXPECT_FALSE(app_.restored_recovery.has_value());
  EXPECT_EQ(app_.session.GetModel().GetId(), before) << "the open model stays";
  fs::path aside = copy;
  // Appends to the file name without a separator, so a copy named x.plen is looked for as
  // x.plen.damaged.
  aside += ".damaged";
  {
    // The inner block closes this reader before the folder is listed again.
    std::ifstream in(aside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PLEN but not a project");
  }
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(recovery::RecoveryPath(folder_, id, ".json")));
  Offer();
  ASSERT_EQ(app_.recovery_listing.size(), 1u) << "only the sound copy is offered again";
  EXPECT_EQ(app_.recovery_listing[0].id, sound);
  EXPECT_TRUE(fs::exists(aside)) << "a listing never removes the copy kept aside";
}

TEST_F(AppRecoveryAnswerTest, ARestoreWhoseReplacementWasCancelledReleasesItsFiles) {
  const std::string id = LeaveRecoveryFile(scratch_.path() / "draft.plen");
  Offer();
  // On a modified document the restore waits for the unsaved-changes answer, which cancels it.
  DrawLine();
  Answer(id, 0);
  ASSERT_TRUE(app_.restored_recovery.has_value());
  app_.CheckRestoredRecovery();
  EXPECT_TRUE(app_.restored_recovery.has_value()) << "held while the answer waits";
  // False cancels the replacement, so the model never changes. The next check must see that the
  // restore is over and give the claim up without deleting the file.
  ASSERT_TRUE(app_.session.ResolvePendingReplacement(false).has_value());
  app_.CheckRestoredRecovery();
  EXPECT_FALSE(app_.restored_recovery.has_value());
  EXPECT_TRUE(fs::exists(recovery::RecoveryPath(folder_, id, ".plen")));
  EXPECT_TRUE(Claimable(id)) << "the lock was released";
  // Nothing was taken over, so this session has no copy of its own.
  EXPECT_FALSE(fs::exists(recovery::RecoveryPath(folder_, app_.recovery->Id(), ".plen")));
}

TEST_F(AppRecoveryAnswerTest, TheFilesLeftBehindAreOfferedToTheInterfaceOnceAfterTheFirstFrame) {
  auto recording = std::make_unique<app_testing::RecordingGui>();
  // The reference is taken before ownership moves to the app; the object itself stays where it is,
  // so it remains valid while shell_gui holds it.
  const app_testing::RecordingGui& gui = *recording;
  app_.shell_gui = std::move(recording);
  app_.OfferRecoveryFiles();
  EXPECT_TRUE(gui.recoveryLists.empty()) << "nothing before the interface has drawn";

  app_.gui_drew_once = true;
  app_.OfferRecoveryFiles();
  EXPECT_TRUE(gui.recoveryLists.empty()) << "an empty folder opens no dialog";

  // Clearing the flag lets the same session offer again, as a fresh run would.
  app_.recovery_offered = false;
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, \xB6
  // and the f of "ft" would read as \xB6f, which does not fit a char. The two bytes are one UTF-8
  // letter, so the name and path are also checked beyond ASCII.
  const fs::path document = scratch_.path() /
                            "Dra\xC3\xB6"
                            "ft.plen";
  const std::string id = LeaveRecoveryFile(document);
  app_.OfferRecoveryFiles();
  ASSERT_EQ(gui.recoveryLists.size(), 1u);
  ASSERT_EQ(gui.recoveryLists[0].size(), 1u);
  const gui::RecoveryListEntry& entry = gui.recoveryLists[0][0];
  EXPECT_EQ(entry.id, id);
  EXPECT_EQ(entry.name, document.filename().string());
  EXPECT_EQ(entry.documentPath, document.string());
  ASSERT_EQ(app_.recovery_listing.size(), 1u) << "kept for the answers";
  EXPECT_EQ(entry.savedAt, app_.recovery_listing[0].savedAt);

  // The file is still in the folder, so only the once-a-run rule keeps a second list from being
  // sent.
  app_.OfferRecoveryFiles();
  EXPECT_EQ(gui.recoveryLists.size(), 1u) << "offered once a run";
}
