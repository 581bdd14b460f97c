// Recovery at start-up: the newest readable journal per folder is finished and older ones are
// discarded, whatever the order of their names; unreadable journals keep their folders; leftovers
// whose journal is gone are removed; a finish that fails says so at every start.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/PathText.h"
#include "scripting/install/InstallTesting.h"
#include "support/ScratchFolder.h"

namespace {

using namespace install_testing;
namespace packages = scripting::packages;

// Plants the states a cut-off install can leave in a plugins folder, runs the recovery over them
// and compares its messages and the files that remain. The fixture supplies the folder's path and
// a way to plant a staged attempt; each test gets its own scratch folder. Tests of the outcome
// call scripting::RecoverInstallJournals on the real file system. Tests of failures and of call
// order pass a RecordingSystem to packages::RecoverInstallJournals, and set its failure before the
// run because it counts calls from there.
class RecoverInstallsTest : public ::testing::Test {
 protected:
  // Only forms the path and creates nothing. The folder comes to exist through WriteBytes, which
  // makes parent folders, or through an explicit create_directories, so a test can also run with
  // no plugins folder at all.
  fs::path Plugins() const { return scratch_.path() / "plugins"; }
  /// A cut-off attempt named `base` at `directory` with the files of `tree` staged, and the
  /// journal `journal` (none when empty).
  void Attempt(const std::string& base, const std::string& journal, const std::map<std::string, std::string>& staged) {
    // With base ".p-00000001" and a staged "index.js" this writes .p-00000001.installing/index.js,
    // and the journal lands beside it as .p-00000001.journal. The shared base is what pairs the
    // two. An empty map creates no staging folder.
    for (const auto& [path, bytes] : staged) WriteBytes(Plugins() / (base + ".installing") / path, bytes);
    if (!journal.empty()) WriteBytes(Plugins() / (base + ".journal"), journal);
  }
  testing_support::ScratchFolder scratch_{"plenora-recover"};
};

TEST_F(RecoverInstallsTest, WhatIsLeftBehindComesToAnEnd) {
  // The contents tell the attempts apart: whichever text ends up in p/index.js shows whose staging
  // folder was moved into place.
  const std::map<std::string, std::string> five = {{"index.js", "five"}};
  const std::map<std::string, std::string> seven = {{"index.js", "seven"}};
  const std::map<std::string, std::string> installed = {{"index.js", "installed"}};
  struct Case {
    const char* name;
    // Runs just after the plugins folder was emptied, so a case starts from nothing but what it
    // writes itself.
    std::function<void()> leave;
    std::vector<std::string> messages;
    std::map<std::string, std::string> after;  ///< the whole plugins folder but the lock file
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, {}, {}},
      {"installed plugins only",
       [&] { WriteBytes(Plugins() / "p/index.js", "installed"); },
       {},
       {{"p/", ""}, {"p/index.js", "installed"}}},
      {"a staging folder without a journal", [&] { Attempt(".p-00000001", "", five); }, {}, {}},
      {"a backup folder without a journal",
       [&] { WriteBytes(Plugins() / ".p-00000001.replaced/index.js", "old"); },
       {},
       {}},
      {"sequences 5 and 7, the 7 sorting last",
       [&] {
         // Here the order of names and the order of sequences agree. The next case swaps them, so
         // a recovery that went by name would pass this one and install "five" there.
         Attempt(".p-00000001", R"({"directory":"p","sequence":5})", five);
         Attempt(".p-00000002", R"({"directory":"p","sequence":7})", seven);
       },
       {"Finished installing p, which was cut off"},
       {{"p/", ""}, {"p/index.js", "seven"}}},
      {"sequences 5 and 7, the 7 sorting first",
       [&] {
         Attempt(".p-00000001", R"({"directory":"p","sequence":7})", seven);
         // Both attempts also have a backup folder. The expected tree holds neither, so the backup
         // of the finished attempt and that of the discarded one must both go.
         WriteBytes(Plugins() / ".p-00000001.replaced/index.js", "old");
         Attempt(".p-00000002", R"({"directory":"p","sequence":5})", five);
         WriteBytes(Plugins() / ".p-00000002.replaced/index.js", "older");
       },
       {"Finished installing p, which was cut off"},
       {{"p/", ""}, {"p/index.js", "seven"}}},
      {"equal sequences: the last by path",
       [&] {
         // Written in the reverse of path order, so the tie at 7 can't be settled by which was
         // created last: that would give "five", while the path order gives "seven".
         Attempt(".p-00000002", R"({"directory":"p","sequence":7})", seven);
         Attempt(".p-00000001", R"({"directory":"p","sequence":7})", five);
       },
       {"Finished installing p, which was cut off"},
       {{"p/", ""}, {"p/index.js", "seven"}}},
      {"a staged version over an installed one",
       [&] {
         // The journal below names no sequence, which still counts as readable: the attempt is
         // finished and replaces the installed file.
         WriteBytes(Plugins() / "p/index.js", "installed");
         Attempt(".p-00000001", R"({"directory":"p"})", seven);
       },
       {"Finished installing p, which was cut off"},
       {{"p/", ""}, {"p/index.js", "seven"}}},
      {"the staging folder already moved into place",
       [&] {
         // No staging folder is left, so there is nothing to move. Recovery keeps p as it stands,
         // drops the journal and the backup, and reports nothing.
         WriteBytes(Plugins() / "p/index.js", "installed");
         WriteBytes(Plugins() / ".p-00000001.journal", R"({"directory":"p","sequence":3})");
         WriteBytes(Plugins() / ".p-00000001.replaced/index.js", "old");
       },
       {},
       {{"p/", ""}, {"p/index.js", "installed"}}},
      {"an unreadable journal beside its staging folder",
       [&] { Attempt(".p-00000001", R"({"directory":"../p"})", five); },
       {"An install journal is unreadable, so its install was left as it is: .p-00000001.journal"},
       {{".p-00000001.journal", R"({"directory":"../p"})"},
        {".p-00000001.installing/", ""},
        {".p-00000001.installing/index.js", "five"}}},
      {"two folders, each finished",
       [&] {
         // Sequences are compared within one target folder only. The 1 for b is finished although
         // a has a 9.
         Attempt(".a-00000001", R"({"directory":"a","sequence":9})", five);
         Attempt(".b-00000001", R"({"directory":"b","sequence":1})", seven);
       },
       {"Finished installing a, which was cut off", "Finished installing b, which was cut off"},
       {{"a/", ""}, {"a/index.js", "five"}, {"b/", ""}, {"b/index.js", "seven"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Plugins());
    // Recreated even for the case that leaves nothing, because recovery does not make a missing
    // folder and the lock file is expected below.
    fs::create_directories(Plugins());
    c.leave();
    EXPECT_EQ(scripting::RecoverInstallJournals(Plugins()), c.messages);
    // Tree lists folders as well, with a closing slash, so a leftover folder would show up even if
    // it were empty.
    std::map<std::string, std::string> after = Tree(Plugins());
    ASSERT_EQ(after.count(scripting::kInstallLockName), 1u) << "the lock was taken";
    // The lock file stays behind after a run. It is taken out here so that the cases need not list
    // it.
    after.erase(scripting::kInstallLockName);
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(RecoverInstallsTest, AFolderThatIsNotThereOrNoFolderIsLeftAlone) {
  EXPECT_TRUE(scripting::RecoverInstallJournals(Plugins()).empty());
  // Not even the lock file may bring the folder into being.
  EXPECT_FALSE(fs::exists(Plugins()));
  // Now the path itself is a regular file, which must be neither replaced nor changed.
  WriteBytes(Plugins(), "a file");
  EXPECT_TRUE(scripting::RecoverInstallJournals(Plugins()).empty());
  EXPECT_EQ(ReadBytes(Plugins()), "a file");
}

TEST_F(RecoverInstallsTest, ALockThatCannotBeTakenLeavesEverything) {
  Attempt(".p-00000001", R"({"directory":"p"})", {{"index.js", "new"}});
  RecordingSystem system;
  // The double answers this request itself with no lock and never reaches the real system, which
  // is why the names checked below include no lock file.
  system.Fail(Call::WaitForLock, 1, 1);
  EXPECT_EQ(packages::RecoverInstallJournals(Plugins(), system),
            std::vector<std::string>{"Could not lock " + platform::ToUtf8(Plugins()) +
                                     ", so installs that were cut off are left as they are"});
  EXPECT_EQ(Names(Plugins()), (std::vector<std::string>{".p-00000001.installing", ".p-00000001.journal"}));
}

TEST_F(RecoverInstallsTest, AFailedFinishKeepsEverythingAndSaysSoAtEveryStart) {
  WriteBytes(Plugins() / "p/index.js", "installed");
  Attempt(".p-00000001", R"({"directory":"p"})", {{"index.js", "new"}});
  // The end of the message is the text of the error code that RecordingSystem::Rename returns for
  // a failed call, so the two must name the same code.
  const std::string expected = "Could not finish installing p: Could not replace " + platform::ToUtf8(Plugins() / "p") +
                               ": " + std::make_error_code(std::errc::device_or_resource_busy).message();
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    // A new double for each start, since its count of seen calls would otherwise carry over and
    // the second start's first rename would be number 2, outside the failing range 1 to 1.
    RecordingSystem system;
    system.Fail(Call::Rename, 1, 1);
    EXPECT_EQ(packages::RecoverInstallJournals(Plugins(), system), std::vector<std::string>{expected});
    // The first rename is the one that moves the installed p aside. As it fails, the old version
    // never leaves its place.
    EXPECT_EQ(Tree(Plugins() / "p"), (std::map<std::string, std::string>{{"index.js", "installed"}}));
    EXPECT_EQ(Names(Plugins()), (std::vector<std::string>{".p-00000001.installing", ".p-00000001.journal",
                                                          scripting::kInstallLockName, "p"}));
  }
  // With renames working again the same journal is still enough to finish, so the failed starts
  // used up nothing.
  EXPECT_EQ(scripting::RecoverInstallJournals(Plugins()),
            std::vector<std::string>{"Finished installing p, which was cut off"});
  EXPECT_EQ(Tree(Plugins() / "p"), (std::map<std::string, std::string>{{"index.js", "new"}}));
}

// A journal whose state cannot be learnt (a link to itself) does not count as gone: its
// staging folder may be the only copy of the plugin.
TEST_F(RecoverInstallsTest, ATemporaryWhoseJournalCannotBeQueriedIsKept) {
  Attempt(".p-00000001", "", {{"index.js", "staged"}});
  // The relative target resolves beside the link and leads back to it, so a status query ends in a
  // loop error and not in "not found".
  ASSERT_EQ(::symlink(".p-00000001.journal", (Plugins() / ".p-00000001.journal").c_str()), 0);
  EXPECT_EQ(scripting::RecoverInstallJournals(Plugins()),
            std::vector<std::string>{
                "An install journal is unreadable, so its install was left as it is: .p-00000001.journal"});
  // In the table above a staging folder with no journal is removed; here the name exists, so the
  // folder stays.
  EXPECT_EQ(ReadBytes(Plugins() / ".p-00000001.installing/index.js"), "staged");
}

TEST_F(RecoverInstallsTest, JournalsReachTheDiskBeforeTheFirstRenameAndTheSwapBeforeTheBackupGoes) {
  WriteBytes(Plugins() / "p/index.js", "installed");
  Attempt(".p-00000001", R"({"directory":"p"})", {{"index.js", "new"}});
  RecordingSystem system;
  EXPECT_EQ(packages::RecoverInstallJournals(Plugins(), system),
            std::vector<std::string>{"Finished installing p, which was cut off"});
  std::vector<std::string> calls;
  // Only flushes, renames and removals matter for the order, and a rename is noted by its source.
  for (const RecordingSystem::Record& record : system.records()) {
    if (record.call == Call::FlushFolder) calls.push_back("flush " + record.path.filename().string());
    if (record.call == Call::Rename) calls.push_back("rename " + record.path.filename().string());
    if (record.call == Call::RemoveAll) calls.push_back("remove " + record.path.filename().string());
  }
  // The first flush covers the journal's name before p is moved aside and the staged folder takes
  // its place. The second covers that swap before the backup, the only copy of the old version, is
  // removed. The journal goes after the backup.
  EXPECT_EQ(calls, (std::vector<std::string>{"flush plugins", "rename p", "rename .p-00000001.installing",
                                             "flush plugins", "remove .p-00000001.replaced",
                                             "remove .p-00000001.journal", "remove .p-00000001.installing"}));

  // Journals whose names may not be on the disk allow no rename.
  Attempt(".p-00000002", R"({"directory":"p"})", {{"index.js", "newer"}});
  RecordingSystem failing;
  // Fails the flush that comes before the renames, so the attempt has to stop while p is
  // untouched.
  failing.Fail(Call::FlushFolder, 1, 1);
  EXPECT_EQ(packages::RecoverInstallJournals(Plugins(), failing),
            std::vector<std::string>{"Could not finish installing p: Could not write " +
                                     platform::ToUtf8(Plugins() / ".p-00000002.journal")});
  // Still "new" from the first half of the test; "newer" stays staged for a later start.
  EXPECT_EQ(Tree(Plugins() / "p"), (std::map<std::string, std::string>{{"index.js", "new"}}));
  EXPECT_TRUE(fs::exists(Plugins() / ".p-00000002.installing"));
}

}  // namespace
