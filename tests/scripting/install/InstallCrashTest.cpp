// Installs cut off at every step: a forked child installs version 2 over version 1 and ends
// at once at the chosen step (or in the middle of writing the journal); then the recovery
// runs. Whenever the new version is not in place, the old one is, byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/PathText.h"
#include "scripting/install/InstallTesting.h"
#include "support/ScratchFolder.h"

namespace {

using namespace install_testing;
namespace packages = scripting::packages;
using Step = packages::InstallStep;

/// Writes only the first `keep` bytes of the journal and ends the process: a cut in the
/// middle of the journal's write.
class CutJournalSystem : public RecordingSystem {
 public:
  explicit CutJournalSystem(std::size_t keep) : keep_(keep) {}
  bool WriteNewFile(const fs::path& path, std::string_view bytes) override {
    if (path.extension() != ".journal") return RecordingSystem::WriteNewFile(path, bytes);
    WriteBytes(path, bytes.substr(0, keep_));
    ::_exit(0);
  }

 private:
  std::size_t keep_;
};

enum class Outcome { Old, New, None };

struct Row {
  const char* name;
  Step step;
  int nth = 1;                                             ///< the step's n-th report
  std::optional<std::size_t> journalBytes = std::nullopt;  ///< cut while writing the journal
  bool earlier = true;                                     ///< version 1 installed first
  Outcome outcome = Outcome::Old;
  bool finishedMessage = false;
  bool unreadable = false;  ///< the journal and its staging folder stay
};

class InstallCrashTest : public ::testing::Test {
 protected:
  fs::path Plugins() const { return scratch_.path() / "plugins"; }
  fs::path Target() const { return Plugins() / "p"; }

  /// Runs the install of `package` in a child that ends at `row`'s cut.
  void InstallInChild(const scripting::PluginPackage& package, const Row& row) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::unique_ptr<RecordingSystem> system = row.journalBytes ? std::make_unique<CutJournalSystem>(*row.journalBytes)
                                                                 : std::make_unique<RecordingSystem>();
      int seen = 0;
      static_cast<void>(packages::InstallPackage(package, Target(), *system, [&](Step step) {
        if (step == row.step && ++seen == row.nth) ::_exit(0);
      }));
      ::_exit(3);  // the cut was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child reached its cut";
  }

  testing_support::ScratchFolder scratch_{"plenora-install-crash"};
};

TEST_F(InstallCrashTest, EveryCutIsFinishedOrRolledBackAndNoVersionIsLost) {
  const std::vector<Row> rows = {
      {"holding the lock", Step::Locked},
      {"the staging folder made", Step::StagingCreated},
      {"one file written", Step::FileWritten, 1},
      {"all but the install record written", Step::FileWritten, 3},
      {"every file and folder on the disk", Step::Staged},
      {"an empty journal", Step::Done, 1, 0, true, Outcome::Old, false, true},
      {"half a journal", Step::Done, 1, 12, true, Outcome::Old, false, true},
      {"the journal written", Step::JournalWritten, 1, std::nullopt, true, Outcome::New, true},
      {"earlier attempts discarded", Step::Superseded, 1, std::nullopt, true, Outcome::New, true},
      {"the earlier version moved aside", Step::MovedAside, 1, std::nullopt, true, Outcome::New, true},
      {"the new version moved into place", Step::MovedIntoPlace, 1, std::nullopt, true, Outcome::New},
      {"the backup removed", Step::BackupRemoved, 1, std::nullopt, true, Outcome::New},
      {"no earlier version, staging made", Step::StagingCreated, 1, std::nullopt, false, Outcome::None},
      {"no earlier version, the journal written", Step::JournalWritten, 1, std::nullopt, false, Outcome::New, true},
      {"no earlier version, moved into place", Step::MovedIntoPlace, 1, std::nullopt, false, Outcome::New},
  };
  const scripting::PluginPackage oldPackage = VersionedPackage("p", 1);
  const scripting::PluginPackage newPackage = VersionedPackage("p", 2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(Plugins());
    if (row.earlier) {
      ASSERT_TRUE(scripting::InstallPackage(oldPackage, Target()).has_value());
    }
    InstallInChild(newPackage, row);
    if (HasFatalFailure()) return;

    // Before the recovery: the old version, the new one, or a complete staged one.
    if (fs::exists(Target())) {
      const auto tree = Tree(Target());
      EXPECT_TRUE(tree == InstalledTree(oldPackage) || tree == InstalledTree(newPackage));
    }

    std::vector<std::string> expected;
    std::string journal;
    for (const std::string& name : Names(Plugins())) {
      if (name.ends_with(".journal")) journal = name;
    }
    if (row.finishedMessage) expected.push_back("Finished installing p, which was cut off");
    if (row.unreadable) {
      expected.push_back("An install journal is unreadable, so its install was left as it is: " + journal);
    }
    EXPECT_EQ(scripting::RecoverInstallJournals(Plugins()), expected);

    switch (row.outcome) {
      case Outcome::Old:
        EXPECT_EQ(Tree(Target()), InstalledTree(oldPackage));
        break;
      case Outcome::New:
        EXPECT_EQ(Tree(Target()), InstalledTree(newPackage));
        break;
      case Outcome::None:
        EXPECT_FALSE(fs::exists(Target()));
        break;
    }
    std::vector<std::string> left = Names(Plugins());
    std::erase(left, scripting::kInstallLockName);
    std::erase(left, "p");
    if (row.unreadable) {
      ASSERT_EQ(left.size(), 2u);
      EXPECT_EQ(left[0].substr(0, left[0].size() - std::string(".installing").size()),
                journal.substr(0, journal.size() - std::string(".journal").size()));
      EXPECT_EQ(Tree(Plugins() / left[0]), InstalledTree(newPackage)) << "the staged files stay whole";
    } else {
      EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    }
    // A second start finds nothing more to do.
    EXPECT_EQ(scripting::RecoverInstallJournals(Plugins()).size(), row.unreadable ? 1u : 0u);
  }
}

// Two cut-off attempts at one folder: the later one, with the larger sequence, is finished and
// the earlier one discarded with its folders.
TEST_F(InstallCrashTest, OfTwoCutOffAttemptsTheLaterIsFinished) {
  ASSERT_TRUE(scripting::InstallPackage(VersionedPackage("p", 1), Target()).has_value());
  InstallInChild(VersionedPackage("p", 2), {"first", Step::JournalWritten});
  InstallInChild(VersionedPackage("p", 3), {"second", Step::JournalWritten});
  if (HasFatalFailure()) return;
  std::vector<std::string> names = Names(Plugins());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".journal"); }), 2);
  EXPECT_EQ(scripting::RecoverInstallJournals(Plugins()),
            std::vector<std::string>{"Finished installing p, which was cut off"});
  EXPECT_EQ(Tree(Target()), InstalledTree(VersionedPackage("p", 3)));
  EXPECT_EQ(Names(Plugins()), (std::vector<std::string>{scripting::kInstallLockName, "p"}));
}

}  // namespace
