// The recovery store: ids and their locks, listing other windows' files, leftovers, claims
// and removal, within one process and across processes that end or are killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "document/ExternalTool.h"
#include "document/ProjectFile.h"
#include "document/ProjectWriter.h"
#include "document/project/support/ProjectModels.h"
#include "recovery/RecoveryStore.h"
#include "recovery/support/RecoveryFolder.h"
#include "support/ChildProcess.h"

namespace {

using recovery::RecoveryFile;
using recovery::RecoveryInfo;
using recovery::RecoveryPath;
using recovery::RecoveryStore;
using recoverytest::WriteText;
using testing_support::NamesIn;
using testing_support::TempDir;

// The tests compare these refusals as whole strings, so a change of wording in the store has to be
// made here too. In the process test, kInUse is also the line that a refused child prints.
constexpr std::string_view kInUse = "Another Plenora window is using this recovery file";
constexpr std::string_view kOwn = "This recovery file belongs to the running session";
constexpr std::string_view kGone = "The recovery file no longer exists";

// Throws instead of using ASSERT, which can only return from a void function. An exception that
// leaves the test body is reported by gtest as a failure of that test.
RecoveryStore MakeStore(const std::filesystem::path& folder) {
  auto store = RecoveryStore::Create(folder);
  if (!store) throw std::runtime_error(store.error());
  return std::move(*store);
}

/// The file as List would give it, without description fields.
RecoveryFile FileOf(const std::filesystem::path& folder, const std::string& id) {
  // Sets just the id and the project path, so a test can try to claim an id that a listing would
  // not offer, such as the store's own.
  RecoveryFile file;
  file.id = id;
  file.projectPath = RecoveryPath(folder, id, ".plen");
  return file;
}

/// A copy left by an ended window: project copy and, unless `description` is empty, its
/// description; no lock file.
void LeaveCopy(const std::filesystem::path& folder, const std::string& id, std::string_view description) {
  // The text carries the id, so a test can still tell whose copy it is after a rename. An empty
  // description writes no .json at all, which is a different case from a .json without content.
  WriteText(RecoveryPath(folder, id, ".plen"), "copy of " + id);
  if (!description.empty()) WriteText(RecoveryPath(folder, id, ".json"), description);
}

// Keeps the order of the listing, so comparing the result checks the order as well as the
// membership.
std::vector<std::string> IdsOf(const std::vector<RecoveryFile>& files) {
  std::vector<std::string> ids;
  for (const RecoveryFile& file : files) ids.push_back(file.id);
  return ids;
}

// The probe tries to take the lock itself. The lock it gets is a temporary that ends with the
// return statement, so probing does not keep the id locked.
bool LockIsFree(const std::filesystem::path& folder, const std::string& id) {
  return recovery::LockFile(RecoveryPath(folder, id, ".lock")).has_value();
}

TEST(RecoveryStoreTest, CreatesTheFolderAndHoldsAFreshIdUntilDestroyed) {
  const TempDir dir;
  // Neither "data" nor "recovery" exists yet, so Create has to make both levels.
  const auto folder = dir.Path() / "data" / "recovery";
  std::string id;
  {
    const RecoveryStore store = MakeStore(folder);
    id = store.Id();
    ASSERT_EQ(id.size(), 16u);
    // The id is 16 lowercase hexadecimal digits. isxdigit also accepts A to F, hence the second
    // condition.
    EXPECT_TRUE(std::ranges::all_of(id, [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{id + ".lock"});
    // Locks that belong to a whole process, such as classic fcntl record locks, would let this
    // second attempt succeed. Tests that run several stores in one process need a lock that also
    // refuses its own process.
    EXPECT_FALSE(LockIsFree(folder, id)) << "held against another descriptor of this process";
    EXPECT_FALSE(store.HasRecoveryFile());

    const RecoveryStore second = MakeStore(folder);
    EXPECT_NE(second.Id(), id);
    EXPECT_TRUE(store.List().empty()) << "the other store is running";
  }
  EXPECT_TRUE(NamesIn(folder).empty()) << "destruction removes the own lock file";
}

TEST(RecoveryStoreTest, CreateRefusesAFolderThatCannotBeMade) {
  const TempDir dir;
  // A regular file in the place of a parent folder makes the creation fail for every user, whereas
  // missing permissions would not stop root.
  WriteText(dir.Path() / "file", "");
  const auto store = RecoveryStore::Create(dir.Path() / "file" / "recovery");
  ASSERT_FALSE(store.has_value());
  EXPECT_TRUE(store.error().starts_with("Could not create the recovery folder: ")) << store.error();
  // The system's reason has to follow the prefix. Its wording varies between systems, so only its
  // presence is checked.
  EXPECT_GT(store.error().size(), std::string("Could not create the recovery folder: ").size());
}

TEST(RecoveryStoreTest, AMovedStoreKeepsItsLockAndAMovedFromStoreDoesNothing) {
  const TempDir dir;
  RecoveryStore first = MakeStore(dir.Path());
  const std::string id = first.Id();
  // `first` is moved from here and once more into `sink` below. If the first move left the id or
  // the lock behind, destroying `sink` would remove the lock file that `moved` now depends on.
  RecoveryStore moved(std::move(first));
  { RecoveryStore sink = std::move(first); }  // destroying a moved-from store touches nothing
  EXPECT_FALSE(LockIsFree(dir.Path(), id));
  EXPECT_EQ(moved.Id(), id);

  RecoveryStore other = MakeStore(dir.Path());
  const std::string otherId = other.Id();
  // Assigning has to give up the target's old id before taking the new one. The folder then holds
  // a single lock file, the one that came from `moved`.
  other = std::move(moved);  // the store assigned over ends as if destroyed
  EXPECT_EQ(other.Id(), id);
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{id + ".lock"});
}

TEST(RecoveryStoreTest, ListsOnlyUnheldCopiesOfOtherIdsNewestFirst) {
  const TempDir dir;
  const auto& folder = dir.Path();
  RecoveryStore store = MakeStore(folder);
  // Both this store and `running` have a real copy on disk, so their absence from the listing
  // comes from the own id and the held lock, not from a missing file.
  ASSERT_TRUE(store.WriteNow(std::vector<std::uint8_t>{1, 2, 3}, RecoveryInfo{{}, "mine", 0, "0.25"}));
  RecoveryStore running = MakeStore(folder);
  ASSERT_TRUE(running.WriteNow(std::vector<std::uint8_t>{4}, {}));

  // Seconds 100, 300, 300, 200, and two without a time; ids chosen against that order.
  auto described = [](int seconds) {
    // The name repeats the seconds, so described(300) gives {"name": "n300", "savedAt": 300} and
    // an entry shows which description it was read from.
    return "{\"name\": \"n" + std::to_string(seconds) + "\", \"savedAt\": " + std::to_string(seconds) + "}";
  };
  LeaveCopy(folder, "0000000000000005", described(100));
  LeaveCopy(folder, "0000000000000004", described(300));
  LeaveCopy(folder, "0000000000000006", described(300));
  LeaveCopy(folder, "0000000000000001", described(200));
  LeaveCopy(folder, "0000000000000003", "");
  LeaveCopy(folder, "0000000000000002", "{\"name\": 5, \"savedAt\": \"soon\"}");  // members of other types

  const std::vector<RecoveryFile> files = store.List();
  // The two copies of second 300 come first, their tie settled by ascending id (4 before 6), then
  // 200 (id 1) and 100 (id 5). Copies without a time come last, again by id: 2, whose members have
  // the wrong types, and 3, which has no description.
  EXPECT_EQ(IdsOf(files), (std::vector<std::string>{"0000000000000004", "0000000000000006", "0000000000000001",
                                                    "0000000000000005", "0000000000000002", "0000000000000003"}));
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[0].name, "n300");
  // savedAt counts 10,000,000 ticks per second, so 300 seconds are 3,000,000,000 ticks. That
  // exceeds a 32-bit int, hence the LL suffix.
  EXPECT_EQ(files[0].savedAt, 300 * 10'000'000LL);
  EXPECT_EQ(files[0].projectPath, RecoveryPath(folder, "0000000000000004", ".plen"));
  EXPECT_FALSE(files[5].savedAt.has_value());
  for (const RecoveryFile& file : files) {
    EXPECT_TRUE(LockIsFree(folder, file.id)) << "List releases what it examined";
  }
}

TEST(RecoveryStoreTest, ListRemovesTheLeftoversOfUnheldIdsWithoutACopy) {
  const TempDir dir;
  const auto& folder = dir.Path();
  const RecoveryStore store = MakeStore(folder);
  const std::string leftover = "00000000000000a1";
  // This id has a description, temporaries of unfinished writes and a lock file but no .plen, so
  // there is nothing to offer and all four files go.
  WriteText(RecoveryPath(folder, leftover, ".json"), "{}");
  WriteText(RecoveryPath(folder, leftover, ".json.tmp"), "{");
  WriteText(RecoveryPath(folder, leftover, ".plen.tmp-1-2"), "partial");
  WriteText(RecoveryPath(folder, leftover, ".lock"), "");
  // The name before the first dot counts as an id, so this file belongs to the id "notes", which
  // has no copy, and is removed with the other leftovers. ".hidden" has nothing before its dot and
  // stays.
  WriteText(folder / "notes.txt", "a stray file");
  WriteText(folder / ".hidden", "an empty id: ignored");
  // A folder named like a copy is neither offered nor deleted. The inner folder keeps it from
  // being empty.
  std::filesystem::create_directories(folder / "00000000000000b2.plen" / "inside");  // no regular file
  LeaveCopy(folder, "00000000000000c3", "");

  EXPECT_EQ(IdsOf(store.List()), std::vector<std::string>{"00000000000000c3"});
  // LeaveCopy made no lock file for c3; the listing creates one when it examines the id and leaves
  // it beside the copy. For the id without a copy the lock file is gone too.
  EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{".hidden", "00000000000000b2.plen", "00000000000000c3.lock",
                                                       "00000000000000c3.plen", store.Id() + ".lock"}));
}

// A description that is there but cannot be read keeps its copy from being offered without
// a name or time: both are kept aside, once, and later listings pass over them.
TEST(RecoveryStoreTest, ACopyWithADamagedDescriptionIsKeptAsideAndNotListed) {
  // Each text fails to read as a JSON object. The "empty" row holds one space because LeaveCopy
  // would skip the file for an empty string. The nested row has 100,000 brackets each way, so a
  // reader that recursed without a limit could run out of stack.
  const struct {
    const char* name;
    std::string description;
  } rows[] = {{"not JSON", "not json"},
              {"cut short", "{\"name\": \"plan\", \"savedAt\": 12"},
              {"not an object", "[\"plan\"]"},
              {"empty", " "},
              {"too deeply nested", std::string(100'000, '[') + std::string(100'000, ']')}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TempDir dir;
    const auto& folder = dir.Path();
    const RecoveryStore store = MakeStore(folder);
    const std::string damaged = "00000000000000d4";
    const std::string sound = "00000000000000e5";
    const std::string undescribed = "00000000000000f6";
    LeaveCopy(folder, damaged, row.description);
    LeaveCopy(folder, sound, "{\"name\": \"kept\"}");
    LeaveCopy(folder, undescribed, "");
    std::vector<std::filesystem::path> keptAside;
    const std::vector<RecoveryFile> files = store.List(keptAside);
    EXPECT_EQ(IdsOf(files), (std::vector<std::string>{sound, undescribed}));
    // Only the project copy's new path is reported, although the description is renamed as well.
    EXPECT_EQ(keptAside, std::vector<std::filesystem::path>{RecoveryPath(folder, damaged, ".plen.damaged")});
    // The damaged id keeps no lock file, while the two ids that are still offered do. The names
    // are in sorted order, as NamesIn is expected to give them.
    const std::vector<std::string> names{damaged + ".json.damaged", damaged + ".plen.damaged", sound + ".json",
                                         sound + ".lock",           sound + ".plen",           undescribed + ".lock",
                                         undescribed + ".plen",     store.Id() + ".lock"};
    EXPECT_EQ(NamesIn(folder), names);
    EXPECT_EQ(recoverytest::ReadText(RecoveryPath(folder, damaged, ".plen.damaged")), "copy of " + damaged);
    EXPECT_EQ(recoverytest::ReadText(RecoveryPath(folder, damaged, ".json.damaged")), row.description);

    // Cleared so that the check below speaks for the second listing alone.
    keptAside.clear();
    EXPECT_EQ(IdsOf(store.List(keptAside)), (std::vector<std::string>{sound, undescribed}));
    EXPECT_TRUE(keptAside.empty()) << "kept aside once";
    EXPECT_EQ(NamesIn(folder), names);
  }
}

// A copy that could not be read is kept aside: never listed again, never removed.
TEST(RecoveryStoreTest, ADamagedCopyKeptAsideIsNeitherListedNorRemoved) {
  const TempDir dir;
  const auto& folder = dir.Path();
  const RecoveryStore store = MakeStore(folder);
  const std::string damaged = "00000000000000d4";
  const std::string sound = "00000000000000e5";
  LeaveCopy(folder, damaged, "{}");
  LeaveCopy(folder, sound, "{}");
  // The description "{}" is readable, so this copy would be offered. The damage stands for one
  // found in the project itself, after the claim, which is why the entry already holds the lock.
  auto claimed = store.Claim(FileOf(folder, damaged));
  ASSERT_TRUE(claimed.has_value()) << claimed.error();
  // Unlike a listing that meets a damaged description, this keeps the project copy alone: the
  // names below contain no .json or .json.damaged for the id.
  const auto aside = recovery::KeepDamagedRecoveryEntry(*claimed);
  ASSERT_TRUE(aside.has_value());
  EXPECT_EQ(*aside, RecoveryPath(folder, damaged, ".plen.damaged"));
  EXPECT_FALSE(claimed->lock.has_value());
  EXPECT_FALSE(recovery::KeepDamagedRecoveryEntry(*claimed).has_value()) << "no lock, nothing happens";
  // The second pass shows that the first listing left the folder in a state that later listings do
  // not change.
  for (int listing = 0; listing < 2; ++listing) {
    EXPECT_EQ(IdsOf(store.List()), std::vector<std::string>{sound});
    EXPECT_EQ(NamesIn(folder),
              (std::vector<std::string>{"00000000000000d4.plen.damaged", "00000000000000e5.json",
                                        "00000000000000e5.lock", "00000000000000e5.plen", store.Id() + ".lock"}));
  }
  // Removing the id's files must not reach the copy kept aside, even though its name starts with
  // the same id.
  recovery::RemoveRecoveryFiles(folder, damaged);
  EXPECT_EQ(recoverytest::ReadText(*aside), "copy of " + damaged);
}

TEST(RecoveryStoreTest, AnIdLockedByAnotherProcessIsNeitherListedNorClaimedNorCleaned) {
  if (!recoverytest::ForeignLock::Available()) GTEST_SKIP() << "python3 is not installed";
  const TempDir dir;
  const auto& folder = dir.Path();
  const RecoveryStore store = MakeStore(folder);
  const std::string held = "00000000000000aa";
  // This id has a description but no copy, so a listing would clean it up. Only the foreign lock
  // protects it.
  const std::string heldLeftover = "00000000000000bb";
  LeaveCopy(folder, held, R"({"name": "held"})");
  WriteText(RecoveryPath(folder, heldLeftover, ".json"), "{}");
  {
    const recoverytest::ForeignLock lockA(RecoveryPath(folder, held, ".lock"));
    const recoverytest::ForeignLock lockB(RecoveryPath(folder, heldLeftover, ".lock"));
    EXPECT_TRUE(store.List().empty());
    const auto claim = store.Claim(FileOf(folder, held));
    ASSERT_FALSE(claim.has_value());
    EXPECT_EQ(claim.error(), kInUse);
    EXPECT_TRUE(std::filesystem::exists(RecoveryPath(folder, heldLeftover, ".json")));
    EXPECT_TRUE(std::filesystem::exists(RecoveryPath(folder, held, ".json")));
  }
  // The foreign locks ended with the block. The same call now offers the one id and cleans up the
  // other.
  const auto files = store.List();
  EXPECT_EQ(IdsOf(files), std::vector<std::string>{held}) << "offered once the other process ends";
  EXPECT_FALSE(std::filesystem::exists(RecoveryPath(folder, heldLeftover, ".json")));
  EXPECT_TRUE(store.Claim(files.at(0)).has_value());
}

TEST(RecoveryStoreTest, ClaimRefusals) {
  const TempDir dir;
  const auto& folder = dir.Path();
  const RecoveryStore store = MakeStore(folder);
  const RecoveryStore other = MakeStore(folder);
  LeaveCopy(folder, "0000000000000001", "");
  LeaveCopy(folder, "0000000000000002", "");

  // The claimer is a reference, so rows for both stores share one table while the stores keep
  // their locks.
  struct Case {
    const char* name;
    const RecoveryStore& claimer;
    RecoveryFile file;
    std::string_view message;
  };
  // The entry has to outlive the loop, because its lock is what the "claimed by this window
  // already" and "held by another store" rows run into.
  const auto entry = store.Claim(FileOf(folder, "0000000000000001"));
  ASSERT_TRUE(entry.has_value());
  std::filesystem::remove(RecoveryPath(folder, "0000000000000002", ".plen"));
  // The store's own id is locked as well, so answering kOwn instead of kInUse shows that the id is
  // compared before the lock can decide. A default RecoveryFile, with its empty id, gets the same
  // answer.
  const Case kCases[] = {
      {"the own id", store, FileOf(folder, store.Id()), kOwn},
      {"the empty id", store, RecoveryFile{}, kOwn},
      {"claimed by this window already", store, FileOf(folder, "0000000000000001"), kInUse},
      {"held by another store of this process", other, FileOf(folder, "0000000000000001"), kInUse},
      {"a running window's own id", store, FileOf(folder, other.Id()), kInUse},
      {"the copy was deleted after listing", store, FileOf(folder, "0000000000000002"), kGone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto claimed = c.claimer.Claim(c.file);
    ASSERT_FALSE(claimed.has_value());
    EXPECT_EQ(claimed.error(), c.message);
  }
  EXPECT_TRUE(LockIsFree(folder, "0000000000000002")) << "a refused claim releases the lock";
}

TEST(RecoveryStoreTest, ClaimedEntriesHoldTheirLockUntilDiscardedDestroyedOrAssignedOver) {
  const TempDir dir;
  const auto& folder = dir.Path();
  const RecoveryStore store = MakeStore(folder);
  const std::string a = "000000000000000a";
  const std::string b = "000000000000000b";
  LeaveCopy(folder, a, R"({"name": "a"})");
  LeaveCopy(folder, b, R"({"name": "b"})");
  // Neither description has a time, so the ids decide the order: files[0] is a and files[1] is b.
  const std::vector<RecoveryFile> files = store.List();
  ASSERT_EQ(files.size(), 2u);

  {
    auto entry = store.Claim(files[0]);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->file.name, "a");
    EXPECT_EQ(entry->folder, folder);
    // The store that made the claim does not get the entry offered again either, since the lock
    // refuses it like any other caller.
    EXPECT_EQ(IdsOf(store.List()), std::vector<std::string>{b});
  }
  EXPECT_EQ(IdsOf(store.List()), (std::vector<std::string>{a, b})) << "destroying keeps the files";

  auto entryA = store.Claim(files[0]);
  auto entryB = store.Claim(files[1]);
  ASSERT_TRUE(entryA && entryB);
  *entryA = std::move(*entryB);  // releases a's lock, takes b's
  // Moving from a std::optional leaves it engaged, so a lock kept in one has to be reset by the
  // move itself. Otherwise entryB would still pass for an owner in the discard below.
  EXPECT_FALSE(entryB->lock.has_value());
  EXPECT_TRUE(LockIsFree(folder, a));
  EXPECT_FALSE(LockIsFree(folder, b));

  recovery::DiscardRecoveryEntry(*entryB);  // holds no lock: nothing happens
  EXPECT_TRUE(std::filesystem::exists(RecoveryPath(folder, b, ".plen")));
  // After the assignment entryA stands for b, so b's files are deleted and a's stay. The entry
  // keeps its file details and loses only the lock.
  recovery::DiscardRecoveryEntry(*entryA);
  EXPECT_FALSE(entryA->lock.has_value());
  EXPECT_EQ(entryA->file.id, b);
  EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{a + ".json", a + ".lock", a + ".plen", store.Id() + ".lock"}));
  recovery::DiscardRecoveryEntry(*entryA);  // already released
  EXPECT_EQ(IdsOf(store.List()), std::vector<std::string>{a});
}

TEST(RecoveryStoreTest, DiscardKeepsTheIdAndItsLock) {
  const TempDir dir;
  RecoveryStore store = MakeStore(dir.Path());
  const std::string id = store.Id();
  // Empty details still produce a description: the names at the end of this test include the
  // .json.
  ASSERT_TRUE(store.WriteNow(std::vector<std::uint8_t>{1}, {}).has_value());
  EXPECT_TRUE(store.HasRecoveryFile());
  // Deletes the copy and its description but not the lock file. The id stays reserved, and the
  // next write uses it again.
  store.Discard();
  EXPECT_FALSE(store.HasRecoveryFile());
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{id + ".lock"});
  EXPECT_FALSE(LockIsFree(dir.Path(), id));
  ASSERT_TRUE(store.WriteNow(std::vector<std::uint8_t>{2}, {}).has_value());
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{id + ".json", id + ".lock", id + ".plen"}));
}

// Three windows write copies; one is killed. A fourth offers only the killed one's copy;
// two windows that claim it at once split into one owner and one refusal; the windows that
// end normally leave their copies for the next listing.
TEST(RecoveryProcessesTest, AKilledWindowsCopyIsOfferedAndClaimedOnce) {
  const TempDir dir;
  const auto folder = dir.Path() / "recovery";
  const auto project = dir.Path() / "project.plen";
  // A real project is needed here, because the copy left by the killed window is later opened with
  // ReadProjectFile.
  const auto bytes = document::WriteProject(projecttest::SmallModel(), std::nullopt);
  ASSERT_TRUE(bytes.has_value());
  testing_support::WriteBytes(project, *bytes);

  using testing_support::ChildProcess;
  ChildProcess alpha(PLENORA_RECOVERY_CHILD, {"hold", folder.string(), "alpha", project.string()});
  ChildProcess beta(PLENORA_RECOVERY_CHILD, {"hold", folder.string(), "beta", project.string()});
  ChildProcess gamma(PLENORA_RECOVERY_CHILD, {"hold", folder.string(), "gamma", project.string()});
  // Each child reports its id as a line. The checks on gamma need its copy to be complete when
  // that line arrives, so the kill has to come after the reads.
  const auto alphaId = alpha.ReadLine();
  const auto betaId = beta.ReadLine();
  const auto gammaId = gamma.ReadLine();
  ASSERT_TRUE(alphaId && betaId && gammaId);
  // SIGKILL cannot be caught, so gamma runs no destructor and the system drops its lock. Waiting
  // for its end makes sure the lock is free before the store lists.
  gamma.Kill(SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(gamma.Wait()));

  const RecoveryStore store = MakeStore(folder);
  const std::vector<RecoveryFile> files = store.List();
  ASSERT_EQ(IdsOf(files), std::vector<std::string>{*gammaId});
  EXPECT_EQ(files[0].name, "gamma");
  EXPECT_EQ(files[0].documentPath, "/models/gamma.plen");
  EXPECT_EQ(files[0].appVersion, "0.25");
  EXPECT_TRUE(files[0].savedAt.has_value());
  EXPECT_TRUE(document::ReadProjectFile(files[0].projectPath).has_value());

  {
    ChildProcess first(PLENORA_RECOVERY_CHILD, {"claim", folder.string(), *gammaId});
    ChildProcess second(PLENORA_RECOVERY_CHILD, {"claim", folder.string(), *gammaId});
    // Both children are up before either is told to go, so their claims run close together.
    // Without this exchange one could finish before the other had started, and there would be no
    // contest.
    ASSERT_EQ(first.ReadLine(), "ready");
    ASSERT_EQ(second.ReadLine(), "ready");
    first.WriteLine("go");
    second.WriteLine("go");
    // A child that ends without an answer gives an empty string, which fails the comparison
    // instead of dereferencing an empty optional.
    std::vector<std::string> answers{first.ReadLine().value_or(""), second.ReadLine().value_or("")};
    // Either child may win. Sorting puts the refusal first, since 'A' comes before 'c' in ASCII.
    std::ranges::sort(answers);
    EXPECT_EQ(answers, (std::vector<std::string>{std::string(kInUse), "claimed"}));
    // The winner still runs inside this block and holds its lock, so a third claim, from this
    // process, is refused as well.
    const auto ours = store.Claim(files[0]);
    ASSERT_FALSE(ours.has_value());
    EXPECT_EQ(ours.error(), kInUse);
  }

  // Closing their input lets alpha and beta end normally, which removes their lock files and
  // leaves their copies.
  alpha.CloseInput();
  beta.CloseInput();
  ASSERT_TRUE(WIFEXITED(alpha.Wait()));
  ASSERT_TRUE(WIFEXITED(beta.Wait()));
  // Checked before the next listing, which creates lock files for the ids it examines.
  EXPECT_FALSE(std::filesystem::exists(RecoveryPath(folder, *alphaId, ".lock")));
  std::vector<std::string> offered = IdsOf(store.List());
  // The ids are random, so both sides are sorted and only the membership counts.
  std::ranges::sort(offered);
  std::vector<std::string> expected{*alphaId, *betaId, *gammaId};
  std::ranges::sort(expected);
  EXPECT_EQ(offered, expected);
}

}  // namespace
