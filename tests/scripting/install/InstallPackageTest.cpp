// Installing packages: the installed bytes equal the package with its install record, no
// temporary name is left, unsafe package paths stop the install before the disk is touched,
// earlier cut-off attempts at the same folder go while others stay, the files and folders
// reach the disk before the journal and the journal before any rename, each failing call
// gives its message and leaves the earlier version or a journal that finishes the install,
// and an install waits for another holder of the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/PathText.h"
#include "scripting/install/InstallTesting.h"
#include "support/ScratchFolder.h"

namespace {

using namespace install_testing;
namespace packages = scripting::packages;

// As the last call number to fail, it makes the failure go on however often the call is repeated.
constexpr int kAll = std::numeric_limits<int>::max();

class InstallPackageTest : public ::testing::Test {
 protected:
  fs::path Plugins() const { return scratch_.path() / "plugins"; }
  fs::path Target() const { return Plugins() / "p"; }
  const std::string& Busy() const { return busy_; }

  /// Names in the plugins folder other than the lock file and the target.
  std::vector<std::string> Leftovers() const {
    // The lock file and the target remain after a finished install, so an empty result means that
    // no temporary is left.
    std::vector<std::string> names = Names(Plugins());
    std::erase(names, scripting::kInstallLockName);
    std::erase(names, "p");
    return names;
  }

  testing_support::ScratchFolder scratch_{"plenora-install"};
  // The system's own wording for a busy resource, looked up instead of written out because it can
  // differ between platforms. The failing renames below are expected to report it.
  std::string busy_ = std::make_error_code(std::errc::device_or_resource_busy).message();
};

TEST_F(InstallPackageTest, InstallsTheBytesOfThePackageAndLeavesNoTemporaryName) {
  const scripting::PluginPackage first = VersionedPackage("p", 1);
  const scripting::PluginPackage second = VersionedPackage("p", 2);
  // The order counts: the second pass installs version 2 over the version 1 that the first pass
  // left, so it also covers replacing a version.
  for (const auto& [name, package] : {std::pair<const char*, const scripting::PluginPackage*>{"a new folder", &first},
                                      std::pair<const char*, const scripting::PluginPackage*>{"over it", &second}}) {
    SCOPED_TRACE(name);
    const auto installed = scripting::InstallPackage(*package, Target());
    ASSERT_TRUE(installed.has_value()) << installed.error().message;
    EXPECT_EQ(Tree(Target()), InstalledTree(*package));
    const std::string record = ReadBytes(Target() / scripting::kInstallRecordName);
    EXPECT_EQ(record.size(), 64u) << "the digest and no line end";
    EXPECT_EQ(record, DigestOf(package->files));
    EXPECT_EQ(Names(Plugins()), (std::vector<std::string>{scripting::kInstallLockName, "p"}));
    // The lock file stays after the install, still empty. Its presence alone doesn't lock: the
    // second pass succeeds with the file already there.
    EXPECT_EQ(fs::file_size(Plugins() / scripting::kInstallLockName), 0u);
  }
}

TEST_F(InstallPackageTest, UnsafePackagePathsAndTargetsFailBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string path;
    const char* target = "p";
  };
  // "lib/../../x.js" would land beside the target, in the plugins folder. The NUL row passes the
  // length 6 because a plain literal would end at the NUL and leave the valid name "a".
  const std::vector<Case> cases = {
      {"empty", ""},
      {"leading slash", "/abs.js"},
      {"empty component", "lib//x.js"},
      {"trailing slash", "lib/"},
      {"dot component", "./main.js"},
      {"dot-dot component", "lib/../../x.js"},
      {"dot-dot alone", ".."},
      {"NUL", std::string("a\0b.js", 6)},
      {"not UTF-8", "\xff.js"},
      {"hidden target", "index.js", ".hidden"},
      {"dot-dot target", "index.js", ".."},
      {"target not UTF-8", "index.js", "p\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own folder, numbered by its place in the vector (the fourth gets
    // "gate-3"), so the last check sees what this row alone created. The subtraction needs c to be
    // a reference into the vector, not a copy.
    const fs::path plugins = scratch_.path() / ("gate-" + std::to_string(&c - cases.data())) / "plugins";
    // The package brings valid files and the row's path goes in behind them, so the install has to
    // check the whole list before it writes the first file.
    scripting::PluginPackage package = VersionedPackage("p", 1);
    package.files.push_back({c.path, "bytes"});
    const fs::path target = plugins / c.target;
    const auto installed = scripting::InstallPackage(package, target);
    ASSERT_FALSE(installed.has_value());
    // A bad file path is named after the target, a bad target by itself. The parts are joined as
    // text because the / of fs::path would drop the target before "/abs.js". Bytes of the file
    // path that aren't UTF-8 are replaced, which keeps the message valid text.
    const std::string expected = c.target == std::string("p") ? "Could not write " + platform::ToUtf8(target) + "/" +
                                                                    platform::ReplaceInvalidUtf8(c.path)
                                                              : "Could not write " + platform::ToUtf8(target);
    EXPECT_EQ(installed.error().message, expected);
    EXPECT_FALSE(installed.error().finishesAtNextStart);
    EXPECT_FALSE(fs::exists(plugins)) << "nothing was written, not even the plugins folder";
  }
}

TEST_F(InstallPackageTest, EarlierAttemptsAtTheSameFolderGoAndOtherJournalsStay) {
  // A cut-off attempt at "p", one at "other" and an unreadable journal, each with its folders.
  const std::map<std::string, std::string> kept = {
      {".other-00000002.journal", R"({"directory":"other","sequence":100})"},
      {".other-00000002.installing/index.js", "other"},
      {".q-00000003.journal", "{not json"},
      {".q-00000003.installing/index.js", "q"},
      {".q-00000003.replaced/index.js", "q old"},
      {"other/index.js", "installed other"},
  };
  for (const auto& [path, bytes] : kept) WriteBytes(Plugins() / path, bytes);
  // This journal names "p", so the new install supersedes it. Its staging folder and backup must
  // go with it; the comparison at the end covers the rest of the plugins folder and would show any
  // of them.
  WriteBytes(Plugins() / ".p-00000001.journal", R"({"directory":"p","sequence":100})");
  WriteBytes(Plugins() / ".p-00000001.installing/index.js", "cut off");
  WriteBytes(Plugins() / ".p-00000001.replaced/index.js", "older");

  const scripting::PluginPackage package = VersionedPackage("p", 2);
  const auto installed = scripting::InstallPackage(package, Target());
  ASSERT_TRUE(installed.has_value()) << installed.error().message;
  EXPECT_EQ(Tree(Target()), InstalledTree(package));
  std::map<std::string, std::string> expected = kept;
  // Tree lists a folder as its path with a slash at the end and no bytes, while the map above
  // holds only files.
  expected["other/"] = "";
  expected[".other-00000002.installing/"] = "";
  expected[".q-00000003.installing/"] = "";
  expected[".q-00000003.replaced/"] = "";
  std::map<std::string, std::string> left = Tree(Plugins());
  std::erase_if(left, [](const auto& entry) { return entry.first == "p/" || entry.first.starts_with("p/"); });
  left.erase(scripting::kInstallLockName);
  EXPECT_EQ(left, expected);
}

TEST_F(InstallPackageTest, FilesAndFoldersReachTheDiskBeforeTheJournalAndTheJournalBeforeAnyRename) {
  ASSERT_TRUE(scripting::InstallPackage(VersionedPackage("p", 1), Target()).has_value());
  RecordingSystem system;
  const auto installed = packages::InstallPackage(VersionedPackage("p", 2), Target(), system, {});
  ASSERT_TRUE(installed.has_value()) << installed.error().message;

  const auto& records = system.records();
  // Gives the index of the first match, or records.size() when there is none, which is why the
  // results are checked with ASSERT_LT before they index the records.
  const auto find = [&](auto predicate) {
    return static_cast<std::size_t>(std::find_if(records.begin(), records.end(), predicate) - records.begin());
  };
  const std::size_t journal = find([](const RecordingSystem::Record& r) {
    return r.call == Call::WriteNewFile && r.path.extension() == ".journal";
  });
  ASSERT_LT(journal, records.size());
  // The journal's stem is the base that its folders share: ".p-00000001.journal" gives
  // ".p-00000001.installing" and ".p-00000001.replaced".
  const fs::path staging =
      records[journal].path.parent_path() / (records[journal].path.stem().string() + ".installing");
  const fs::path backup = records[journal].path.parent_path() / (records[journal].path.stem().string() + ".replaced");
  const auto flushedBefore = [&](const fs::path& folder, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (records[i].call == Call::FlushFolder && records[i].path == folder) return true;
    }
    return false;
  };
  std::size_t stagedFiles = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].call != Call::WriteNewFile || i == journal) continue;
    ++stagedFiles;
    EXPECT_LT(i, journal) << records[i].path << " is written before the journal";
    // The file's folder and every folder above it up to the plugins folder are flushed after
    // the file and before the journal.
    for (fs::path folder = records[i].path.parent_path(); folder != Plugins().parent_path();
         folder = folder.parent_path()) {
      EXPECT_TRUE(flushedBefore(folder, i + 1, journal)) << folder << " after " << records[i].path;
    }
  }
  EXPECT_EQ(stagedFiles, 4u) << "three package files and the install record";
  const std::size_t firstRename = find([](const RecordingSystem::Record& r) { return r.call == Call::Rename; });
  ASSERT_LT(firstRename, records.size());
  // Without that flush a power cut after the first rename could leave the target moved away and no
  // journal to tell the recovery what to finish.
  EXPECT_TRUE(flushedBefore(Plugins(), journal + 1, firstRename)) << "the journal's name is on the disk first";
  // The reverse search gives the distance from the end: with 20 records and the last rename at
  // index 16, the distance is 3 and 20 - 1 - 3 = 16. The check on firstRename has shown that a
  // rename exists; without one the subtraction would wrap around.
  const std::size_t lastRename =
      records.size() - 1 -
      static_cast<std::size_t>(std::find_if(records.rbegin(), records.rend(),
                                            [](const RecordingSystem::Record& r) { return r.call == Call::Rename; }) -
                               records.rbegin());
  const std::size_t backupGone =
      find([&](const RecordingSystem::Record& r) { return r.call == Call::RemoveAll && r.path == backup; });
  ASSERT_LT(backupGone, records.size());
  EXPECT_LT(lastRename, backupGone);
  // Were the backup removed before the renames reach the disk, a power cut could lose the earlier
  // version while the new one is not yet in its place.
  EXPECT_TRUE(flushedBefore(Plugins(), lastRename + 1, backupGone)) << "the swap is on the disk before the backup goes";
  EXPECT_EQ(records[firstRename].path, Target());
  EXPECT_EQ(records[firstRename].to, backup);
  EXPECT_EQ(records[lastRename].path, staging);
}

TEST_F(InstallPackageTest, EachFailingCallGivesItsMessageAndKeepsAVersion) {
  enum class Outcome { Old, New, NoTarget };
  struct Case {
    const char* name;
    bool earlier;  ///< version 1 is installed first
    Call call;
    // Which calls of that kind fail, counted from 1 with both ends included: 2 and 3 fail the
    // second and the third.
    int first, last;
    // When both this and the suffix are empty, the install is expected to succeed in spite of the
    // failing call.
    std::string message;  ///< with {plugins}, {target} and {busy} in place
    std::string suffix;   ///< the message's end, when its middle holds the random name
    bool finishesAtNextStart;
    Outcome before;                           ///< after the install
    // Listed in the order of their names, since they are compared with the folder's listing index
    // by index.
    std::vector<std::string> leftovers = {};  ///< name endings of temporaries left
    std::vector<std::string> recovered = {};  ///< recovery's messages
  };
  const std::string finishes = "; Plenora finishes installing it at its next start";
  // Call numbers follow the install's order. Writes 1 to 3 are the package files, 4 the record, 5
  // the journal. Flushes 1 to 4 come before the journal, 5 belongs to the journal, 6 to the swap.
  // Rename 1 moves the earlier version aside, 2 moves the new one in, 3 puts the earlier one back;
  // with no earlier version, rename 1 moves the new one in. A change to the files of the test
  // package can shift these numbers.
  const std::vector<Case> cases = {
      {"the lock", true, Call::WaitForLock, 1, 1, "Could not lock {plugins} for installing", "", false, Outcome::Old},
      {"every staging folder", true, Call::CreateFolder, 1, kAll, "Could not write to {plugins}", "", false,
       Outcome::Old},
      {"a package file", true, Call::WriteNewFile, 2, 2, "", ".installing/lib/deep/util.js", false, Outcome::Old},
      {"the install record", true, Call::WriteNewFile, 4, 4, "", ".installing/.plenora-install", false, Outcome::Old},
      {"a staged folder's flush", true, Call::FlushFolder, 1, 1, "", ".installing/lib/deep", false, Outcome::Old},
      {"the journal", true, Call::WriteNewFile, 5, 5, "", ".journal", false, Outcome::Old},
      {"the journal's flush", false, Call::FlushFolder, 5, 5, "", ".journal", false, Outcome::NoTarget},
      {"moving the earlier version aside", true, Call::Rename, 1, 1, "Could not replace {target}: {busy}", "", false,
       Outcome::Old},
      {"moving the new one in, the earlier put back", true, Call::Rename, 2, 2, "Could not write {target}: {busy}", "",
       false, Outcome::Old},
      {"moving the new one in and putting back",
       true,
       Call::Rename,
       2,
       3,
       "Could not write {target}: {busy}; the earlier version couldn't be put back either: {busy}" + finishes,
       "",
       true,
       Outcome::NoTarget,
       {".installing", ".journal", ".replaced"},
       {"Finished installing p, which was cut off"}},
      {"moving the new one in, no earlier version",
       false,
       Call::Rename,
       1,
       1,
       "Could not write {target}: {busy}" + finishes,
       "",
       true,
       Outcome::NoTarget,
       {".installing", ".journal"},
       {"Finished installing p, which was cut off"}},
      {"the flush after the swap", true, Call::FlushFolder, 6, 6, "", "", false, Outcome::New, {".replaced"}},
  };
  const scripting::PluginPackage oldPackage = VersionedPackage("p", 1);
  const scripting::PluginPackage newPackage = VersionedPackage("p", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Plugins());
    if (c.earlier) {
      ASSERT_TRUE(scripting::InstallPackage(oldPackage, Target()).has_value());
    }
    RecordingSystem system;
    // Version 1 was installed without this system, so the count covers just the calls of the
    // install under test.
    system.Fail(c.call, c.first, c.last);
    const auto installed = packages::InstallPackage(newPackage, Target(), system, {});
    const bool succeeds = c.message.empty() && c.suffix.empty();
    ASSERT_EQ(installed.has_value(), succeeds);
    if (!succeeds) {
      const std::string& message = installed.error().message;
      if (!c.message.empty()) {
        std::string expected = c.message;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{plugins}", platform::ToUtf8(Plugins())},
                                         {"{target}", platform::ToUtf8(Target())},
                                         {"{busy}", Busy()}}) {
          // Repeats until the key is gone, as one row holds {busy} twice. The loop ends only if
          // the value doesn't contain its own key.
          for (std::size_t at = expected.find(key); at != std::string::npos; at = expected.find(key)) {
            expected.replace(at, key.size(), value);
          }
        }
        EXPECT_EQ(message, expected);
      } else {
        const std::string prefix = "Could not write " + platform::ToUtf8(Plugins()) + "/.p-";
        EXPECT_TRUE(message.starts_with(prefix) && message.ends_with(c.suffix)) << message;
        // The start and the end are compared as text and the length fixes the middle: exactly
        // eight characters stand between ".p-" and the suffix.
        EXPECT_EQ(message.size(), prefix.size() + 8 + c.suffix.size()) << "eight hex digits name the attempt";
      }
      EXPECT_EQ(installed.error().finishesAtNextStart, c.finishesAtNextStart);
    }
    // Every attempt at creating a staging folder fails in this row; the install gives up after
    // eight calls instead of retrying without end.
    if (c.call == Call::CreateFolder) {
      EXPECT_EQ(std::count_if(system.records().begin(), system.records().end(),
                              [](const auto& r) { return r.call == Call::CreateFolder; }),
                8);
    }
    switch (c.before) {
      case Outcome::Old:
        EXPECT_EQ(Tree(Target()), InstalledTree(oldPackage));
        break;
      case Outcome::New:
        EXPECT_EQ(Tree(Target()), InstalledTree(newPackage));
        break;
      case Outcome::NoTarget:
        EXPECT_FALSE(fs::exists(Target()));
        break;
    }
    const std::vector<std::string> left = Leftovers();
    ASSERT_EQ(left.size(), c.leftovers.size()) << ::testing::PrintToString(left);
    for (std::size_t i = 0; i < left.size(); ++i) EXPECT_TRUE(left[i].ends_with(c.leftovers[i])) << left[i];
    if (!c.leftovers.empty()) {
      // Runs without the failing system, so the recovery isn't hit by the same failure. When just
      // the backup is left, it is removed without a message.
      EXPECT_EQ(scripting::RecoverInstallJournals(Plugins()), c.recovered);
      EXPECT_EQ(Tree(Target()), InstalledTree(newPackage));
      EXPECT_TRUE(Leftovers().empty());
    }
  }
}

TEST_F(InstallPackageTest, InstallAndRecoveryWaitForAnotherHolderOfTheLock) {
  ASSERT_TRUE(scripting::InstallPackage(VersionedPackage("p", 1), Target()).has_value());
  std::mutex mutex;
  std::condition_variable changed;
  bool requested = false;
  RecordingSystem system;
  system.beforeLock = [&] {
    const std::lock_guard guard(mutex);
    requested = true;
    changed.notify_all();
  };
  const auto waitForRequest = [&] {
    std::unique_lock guard(mutex);
    // The predicate covers a signal that came before the wait as well as a wakeup without one. The
    // flag is then cleared, because the same hook reports the recovery's request later.
    changed.wait(guard, [&] { return requested; });
    requested = false;
  };

  // The install: it asks for the lock and goes no further while another holds it.
  std::optional<platform::FileLock> held = scripting::LockInstalls(Plugins());
  // Fatal checks stand before a thread starts or after its join, because returning with a joinable
  // std::thread would end the process. In between, the test uses EXPECT.
  ASSERT_TRUE(held.has_value());
  std::atomic<bool> locked = false;
  const scripting::PluginPackage second = VersionedPackage("p", 2);
  std::optional<std::expected<void, scripting::InstallError>> installed;
  std::thread installer([&] {
    // Cut off once its journal is written, so that the recovery below has work to do.
    installed = packages::InstallPackage(second, Target(), system, [&](packages::InstallStep step) {
      if (step == packages::InstallStep::Locked) locked = true;
      // The install turns this exception into an error result; one that escaped the thread
      // function would end the process.
      if (step == packages::InstallStep::JournalWritten) throw std::runtime_error("cut off");
    });
  });
  waitForRequest();
  EXPECT_FALSE(locked.load());
  EXPECT_TRUE(Leftovers().empty()) << "no staging folder while the lock is held elsewhere";
  // The lock has to be released before the join, since the installer can't finish while it is held
  // here. After the join its results can be read without the mutex.
  held.reset();
  installer.join();
  ASSERT_TRUE(locked.load());
  ASSERT_TRUE(installed.has_value());
  ASSERT_FALSE(installed->has_value());
  EXPECT_TRUE(installed->error().finishesAtNextStart) << "the journal was written";
  ASSERT_EQ(Leftovers().size(), 2u) << "the staging folder and the journal";

  // The recovery: the same, and it finishes the install once it has the lock.
  held = scripting::LockInstalls(Plugins());
  ASSERT_TRUE(held.has_value());
  std::vector<std::string> messages;
  std::thread recovery([&] { messages = packages::RecoverInstallJournals(Plugins(), system); });
  waitForRequest();
  EXPECT_EQ(Leftovers().size(), 2u);
  EXPECT_EQ(Tree(Target()), InstalledTree(VersionedPackage("p", 1)));
  held.reset();
  recovery.join();
  EXPECT_EQ(messages, std::vector<std::string>{"Finished installing p, which was cut off"});
  EXPECT_EQ(Tree(Target()), InstalledTree(second));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(InstallPackageTest, TheJournalNamesTheTargetWithTheClockInHundredsOfNanoseconds) {
  std::string journal;
  const auto now = [] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  };
  const std::uint64_t before = now();
  const auto installed = packages::InstallPackage(VersionedPackage("p", 1), Target(), packages::SystemInstallCalls(),
                                                  [&](packages::InstallStep step) {
                                                    // A finished install leaves no journal behind, so
                                                    // its bytes are taken while the install is still
                                                    // under way.
                                                    if (step != packages::InstallStep::JournalWritten) return;
                                                    for (const std::string& name : Names(Plugins())) {
                                                      if (name.ends_with(".journal"))
                                                        journal = ReadBytes(Plugins() / name);
                                                    }
                                                  });
  const std::uint64_t after = now();
  ASSERT_TRUE(installed.has_value());
  // Compact, keys in order, nothing else: the digits of the sequence between a fixed start and end.
  const std::string start = R"({"directory":"p","sequence":)";
  ASSERT_TRUE(journal.starts_with(start) && journal.ends_with("}")) << journal;
  const std::string digits = journal.substr(start.size(), journal.size() - start.size() - 1);
  ASSERT_TRUE(!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      << journal;
  EXPECT_TRUE(digits.ends_with("00")) << "a count of 100-nanosecond ticks times 100";
  const std::uint64_t sequence = std::stoull(digits);
  // Cutting to whole ticks lowers the time by up to 99: a clock at 1250 is written as 1200, so 100
  // is added before comparing with the start. The upper bound needs no allowance, as cutting never
  // raises the value.
  EXPECT_GE(sequence + 100, before);
  EXPECT_LE(sequence, after);
}

}  // namespace
