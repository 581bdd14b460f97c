// Writing a window's recovery copy and description: the description's exact text and how
// listings read descriptions back, background writes and their results, and what survives
// each failing step.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "document/ExternalTool.h"
#include "recovery/RecoveryStore.h"
#include "recovery/support/RecoveryFolder.h"

namespace {

using recovery::RecoveryFile;
using recovery::RecoveryInfo;
using recovery::RecoveryPath;
using recovery::RecoveryStore;
using recovery::WriteResult;
using recoverytest::ReadText;
using recoverytest::WriteText;
using testing_support::NamesIn;
using testing_support::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Times are held in ticks of 100 nanoseconds, while descriptions store whole seconds.
constexpr std::int64_t kSecond = 10'000'000;

// Fails by exception, since a function that returns a store cannot use ASSERT.
RecoveryStore MakeStore(const std::filesystem::path& folder) {
  auto store = RecoveryStore::Create(folder);
  if (!store) throw std::runtime_error(store.error());
  return std::move(*store);
}

/// The next result a background write hands out, polling as the frame loop does.
WriteResult NextResult(RecoveryStore& store) {
  // There is no time limit, so call this only while a result is due; with no write begun it would
  // loop forever. An empty poll means only that there is nothing to hand out yet.
  for (;;) {
    if (auto result = store.PollWrite()) return *result;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(RecoveryDescriptionTest, IsWrittenInItsExactLayout) {
  struct Case {
    const char* name;
    RecoveryInfo info;
    std::string text;
  };
  // Members come in alphabetical order with two-space indentation and a final newline, and a
  // missing time leaves out its member. -15,000,000 ticks are -1.5 seconds and become -1, not -2.
  // A path that is not UTF-8 is written as empty, while a bad byte in a name becomes U+FFFD (EF BF
  // BD). The literal "a\xFF" is split from "b" because a hex escape would otherwise take in the b
  // as another digit.
  const Case kCases[] = {
      {"every member",
       {"/home/ann/house.plen", "house.plen", 1'700'000'000 * kSecond + 9'999'999, "0.25"},
       "{\n  \"appVersion\": \"0.25\",\n  \"documentPath\": \"/home/ann/house.plen\",\n"
       "  \"name\": \"house.plen\",\n  \"savedAt\": 1700000000\n}\n"},
      {"no time, never saved",
       {{}, "", std::nullopt, "0.25"},
       "{\n  \"appVersion\": \"0.25\",\n  \"documentPath\": \"\",\n  \"name\": \"\"\n}\n"},
      {"before 1970: cut toward zero",
       {{}, "old", -15'000'000, ""},
       "{\n  \"appVersion\": \"\",\n  \"documentPath\": \"\",\n  \"name\": \"old\",\n"
       "  \"savedAt\": -1\n}\n"},
      {"escapes and plain UTF-8",
       {"C:\\models\\\"q\".plen", "Caf\xC3\xA9\t\x01", 0, "0.25"},
       "{\n  \"appVersion\": \"0.25\",\n  \"documentPath\": \"C:\\\\models\\\\\\\"q\\\".plen\",\n"
       "  \"name\": \"Caf\xC3\xA9\\t\\u0001\",\n  \"savedAt\": 0\n}\n"},
      {"bytes that are not UTF-8",
       {"/home/\xFF/a.plen",
        "a\xFF"
        "b\xC3",
        0, "0.25"},
       "{\n  \"appVersion\": \"0.25\",\n  \"documentPath\": \"\",\n"
       "  \"name\": \"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\",\n  \"savedAt\": 0\n}\n"},
  };
  // Python acts as a second, independent reader, so that an expected text which is not valid JSON
  // would be noticed. Without python3 the exact comparison still runs.
  const bool checkWithPython = testing_support::HasTool("python3");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    RecoveryStore store = MakeStore(dir.Path());
    // Two arbitrary bytes serve as the project, since WriteNow stores what it is given without
    // requiring a readable project.
    const auto written = store.WriteNow(Bytes{1, 2}, c.info);
    ASSERT_TRUE(written.has_value()) << written.error();
    const auto description = RecoveryPath(dir.Path(), store.Id(), ".json");
    EXPECT_EQ(ReadText(description), c.text);
    if (checkWithPython) {
      const auto parsed =
          testing_support::RunCommand("python3 -m json.tool " + testing_support::ShellQuote(description.string()));
      EXPECT_EQ(parsed.exitCode, 0) << parsed.output;
    }
  }
}

TEST(RecoveryDescriptionTest, ListingsTakeEachMemberOnlyWithItsType) {
  // The defaults are empty strings and no time, so a row with {} expects a listed copy whose
  // description gave nothing usable.
  struct Expected {
    std::string documentPath;
    std::string name;
    std::optional<std::int64_t> savedAt;
    std::string appVersion;
  };
  struct Case {
    const char* name;
    std::string text;
    Expected read;
  };
  // The largest 64-bit tick count, 9,223,372,036,854,775,807, divided by 10,000,000 is about
  // 922,337,203,685.5. So 922337203685 seconds fit and 922337203686 would overflow; the negative
  // side mirrors this. Numbers with a fraction or an exponent are not taken, even where 1.7e9 is a
  // whole value. 18446744073709551615 has to be dropped, not wrapped to -1.
  const Case kCases[] = {
      {"complete",
       R"({"appVersion": "0.25", "documentPath": "/a/b.plen", "name": "b.plen", "savedAt": 1700000000, "extra": 1})",
       {"/a/b.plen", "b.plen", 1'700'000'000 * kSecond, "0.25"}},
      {"negative time", R"({"savedAt": -5})", {"", "", -5 * kSecond, ""}},
      {"name of another type", R"({"name": 5, "appVersion": "0.25", "savedAt": 7})", {"", "", 7 * kSecond, "0.25"}},
      {"exponent", R"({"name": "x", "savedAt": 1.7e9})", {"", "x", std::nullopt, ""}},
      {"fraction", R"({"savedAt": 12.5})", {}},
      {"time as text", R"({"savedAt": "12"})", {}},
      {"largest seconds that fit", R"({"savedAt": 922337203685})", {"", "", 922'337'203'685 * kSecond, ""}},
      {"smallest seconds that fit", R"({"savedAt": -922337203685})", {"", "", -922'337'203'685 * kSecond, ""}},
      {"seconds beyond 64-bit ticks", R"({"name": "n", "savedAt": 922337203686})", {"", "n", std::nullopt, ""}},
      {"huge negative", R"({"savedAt": -9223372036854775808})", {}},
      {"huge unsigned", R"({"savedAt": 18446744073709551615})", {}},
      {"beyond 64 bits", R"({"savedAt": 123456789012345678901234567890})", {}},
  };
  // Descriptions that are not a JSON object: the copy is kept aside instead of offered.
  const Case kDamaged[] = {
      {"damaged", R"({"name": "x", )", {}},
      {"an array", R"([{"name": "x"}])", {}},
      {"a string", R"("name")", {}},
      {"a comment", "{\"name\": \"x\" /* no */}", {}},
      {"empty", "", {}},
  };
  // WriteText creates the .json even for the empty text, so that row tests a file of zero bytes,
  // not a missing description. The listing moves the copy aside although the caller passes no list
  // to receive its path.
  for (const Case& c : kDamaged) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const RecoveryStore store = MakeStore(dir.Path());
    WriteText(RecoveryPath(dir.Path(), "0000000000000001", ".plen"), "copy");
    WriteText(RecoveryPath(dir.Path(), "0000000000000001", ".json"), c.text);
    EXPECT_TRUE(store.List().empty()) << "a copy is not offered without its description";
    EXPECT_TRUE(std::filesystem::exists(RecoveryPath(dir.Path(), "0000000000000001", ".plen.damaged")));
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TempDir dir;
    const RecoveryStore store = MakeStore(dir.Path());
    WriteText(RecoveryPath(dir.Path(), "0000000000000001", ".plen"), "copy");
    WriteText(RecoveryPath(dir.Path(), "0000000000000001", ".json"), c.text);
    const std::vector<RecoveryFile> files = store.List();
    // Stops the test here, as the checks below index files[0].
    ASSERT_EQ(files.size(), 1u) << "a description that is an object never hides its copy";
    EXPECT_EQ(files[0].documentPath, c.read.documentPath);
    EXPECT_EQ(files[0].name, c.read.name);
    EXPECT_EQ(files[0].savedAt, c.read.savedAt);
    EXPECT_EQ(files[0].appVersion, c.read.appVersion);
  }
}

TEST(RecoveryWriteTest, WrittenCopiesReadBackInWholeSeconds) {
  const TempDir dir;
  {
    RecoveryStore store = MakeStore(dir.Path());
    // The extra 1234 ticks are less than a second and are expected to be lost on reading back. The
    // path and name contain a non-ASCII character to show that UTF-8 survives both directions.
    const RecoveryInfo info{"/m/\xE5\x9C\x96.plen", "\xE5\x9C\x96.plen", 1'600'000'000 * kSecond + 1234, "0.25"};
    ASSERT_TRUE(store.WriteNow(Bytes{7, 8, 9}, info).has_value());
  }  // the window ends with unsaved changes: its copy stays
  // The first store has released its lock by now, and this one has an id of its own, so the copy
  // counts as left by another window.
  const RecoveryStore next = MakeStore(dir.Path());
  const std::vector<RecoveryFile> files = next.List();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].documentPath, "/m/\xE5\x9C\x96.plen");
  EXPECT_EQ(files[0].name, "\xE5\x9C\x96.plen");
  EXPECT_EQ(files[0].savedAt, 1'600'000'000 * kSecond);
  EXPECT_EQ(files[0].appVersion, "0.25");
  EXPECT_EQ(testing_support::ReadBytes(files[0].projectPath), (Bytes{7, 8, 9}));
}

TEST(RecoveryWriteTest, BackgroundWritesHandOutEachResultOnce) {
  const TempDir dir;
  RecoveryStore store = MakeStore(dir.Path());
  EXPECT_FALSE(store.PollWrite().has_value()) << "nothing written yet";
  // A megabyte makes it likely that this write is still running when the next one begins.
  store.BeginWrite(Bytes(1 << 20, 1), RecoveryInfo{{}, "first", std::nullopt, "0.25"});
  EXPECT_TRUE(store.HasRecoveryFile()) << "from the first attempt on";
  store.BeginWrite(Bytes(1 << 20, 2), RecoveryInfo{{}, "second", std::nullopt, "0.25"});
  // The second call waited for the first, whose result is kept for the next poll.
  const auto first = store.PollWrite();
  // A single poll has to be enough here: the first result must already be waiting, not replaced by
  // the second write.
  ASSERT_TRUE(first.has_value());
  // There are two layers: the optional says whether a result was handed out, and the WriteResult
  // inside says whether the write succeeded.
  EXPECT_TRUE(first->has_value());
  EXPECT_TRUE(NextResult(store).has_value());
  EXPECT_FALSE(store.PollWrite().has_value()) << "each result once";
  // The writes run one after the other, so the files on disk are those of the later call.
  EXPECT_EQ(testing_support::ReadBytes(RecoveryPath(dir.Path(), store.Id(), ".plen")), Bytes(1 << 20, 2));
  EXPECT_NE(ReadText(RecoveryPath(dir.Path(), store.Id(), ".json")).find("\"second\""), std::string::npos);
}

TEST(RecoveryWriteTest, DiscardRightAfterBeginWriteWaitsAndDropsTheResult) {
  const TempDir dir;
  RecoveryStore store = MakeStore(dir.Path());
  // Four megabytes make it likely that Discard meets a running write. If it did not wait, the
  // write could put its files back after they were deleted.
  store.BeginWrite(Bytes(4 << 20, 3), {});
  store.Discard();
  EXPECT_FALSE(store.PollWrite().has_value());
  EXPECT_FALSE(store.HasRecoveryFile());
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{store.Id() + ".lock"});
}

TEST(RecoveryWriteTest, DestroyingAStoreWaitsForItsWrite) {
  const TempDir dir;
  std::string id;
  {
    RecoveryStore store = MakeStore(dir.Path());
    id = store.Id();
    store.BeginWrite(Bytes(4 << 20, 5), RecoveryInfo{{}, "late", std::nullopt, "0.25"});
  }
  // The block may end in the middle of the write, yet both files have to be complete afterwards.
  // The lock file is gone, so the copy is free for the next listing.
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{id + ".json", id + ".plen"}));
  EXPECT_EQ(testing_support::ReadBytes(RecoveryPath(dir.Path(), id, ".plen")), Bytes(4 << 20, 5));
}

TEST(RecoveryWriteTest, AWriteThatCannotStartItsThreadIsReportedByThePoll) {
  const TempDir dir;
  RecoveryStore store = MakeStore(dir.Path());
  // New threads ask for a stack larger than any address space: none can start.
  pthread_attr_t saved;
  // The default attributes apply to the whole process, so they are saved first and put back right
  // after the one call that should fail.
  ASSERT_EQ(::pthread_getattr_default_np(&saved), 0);
  pthread_attr_t huge;
  ASSERT_EQ(::pthread_attr_init(&huge), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&huge, std::size_t{1} << 46), 0);
  ASSERT_EQ(::pthread_setattr_default_np(&huge), 0);
  // The failure must not leave BeginWrite as an exception; it is kept as the write's result.
  store.BeginWrite(Bytes{1, 2}, RecoveryInfo{{}, "unstarted", std::nullopt, "0.25"});
  ASSERT_EQ(::pthread_setattr_default_np(&saved), 0);
  ::pthread_attr_destroy(&huge);
  ::pthread_attr_destroy(&saved);
  // Polls once instead of using NextResult, because the result has to be there without waiting.
  const auto result = store.PollWrite();
  ASSERT_TRUE(result.has_value()) << "the failure is the write's result at once";
  ASSERT_FALSE(result->has_value());
  // Only the prefix is compared, as the system's reason after it may vary.
  EXPECT_EQ(result->error().rfind("Could not write the recovery file: ", 0), 0u) << result->error();
  EXPECT_FALSE(store.PollWrite().has_value()) << "each result once";
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{store.Id() + ".lock"});
  // The store goes on writing.
  store.BeginWrite(Bytes{3}, RecoveryInfo{{}, "later", std::nullopt, "0.25"});
  EXPECT_TRUE(NextResult(store).has_value());
  EXPECT_EQ(testing_support::ReadBytes(RecoveryPath(dir.Path(), store.Id(), ".plen")), Bytes{3});
}

TEST(RecoveryWriteTest, EachFailingStepKeepsWhatItShould) {
  const TempDir dir;
  const auto& folder = dir.Path();
  RecoveryStore store = MakeStore(folder);
  const std::string id = store.Id();
  const auto copy = RecoveryPath(folder, id, ".plen");
  const auto description = RecoveryPath(folder, id, ".json");
  // Gives every later step an earlier copy and description that it could lose.
  ASSERT_TRUE(store.WriteNow(Bytes{1}, RecoveryInfo{{}, "old", std::nullopt, "0.25"}).has_value());
  const std::string oldDescription = ReadText(description);

  // The project copy cannot be written whole (the file size limit cuts it short), in the
  // background: the previous copy and description stay.
  {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // an error that the store can report.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // The limit of 65,536 bytes cuts the 1,048,576-byte copy short. Only the soft limit is
    // lowered, so it can be raised again without privileges.
    limited.rlim_cur = 1 << 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    store.BeginWrite(Bytes(1 << 20, 9), RecoveryInfo{{}, "new", std::nullopt, "0.25"});
    // The result has to arrive before the limit is lifted, or the background write could still
    // succeed. The assertions wait until after the restore, so a failure does not leave the
    // process limited.
    const WriteResult cut = NextResult(store);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(),
              "Could not write the recovery file: Could not write or replace project; the existing "
              "file was preserved");
    EXPECT_EQ(testing_support::ReadBytes(copy), Bytes{1});
    EXPECT_EQ(ReadText(description), oldDescription);
  }

  // The temporary description cannot be made: the new copy stays with the old description.
  std::filesystem::create_directories(RecoveryPath(folder, id, ".json.tmp") / "inside");
  // The project copy is replaced before the description is written, so a failure at this point
  // pairs the new copy with the old description. The folder in the temporary's place cannot be
  // opened for writing, whoever runs the test.
  const auto unwritten = store.WriteNow(Bytes{2}, RecoveryInfo{{}, "new", std::nullopt, "0.25"});
  ASSERT_FALSE(unwritten.has_value());
  EXPECT_EQ(unwritten.error(), "Could not write the recovery file's description");
  EXPECT_EQ(testing_support::ReadBytes(copy), Bytes{2});
  EXPECT_EQ(ReadText(description), oldDescription);
  std::filesystem::remove_all(RecoveryPath(folder, id, ".json.tmp"));

  // The description cannot be replaced: its temporary goes again.
  std::filesystem::remove(description);
  // The temporary can be written this time, but a file cannot be renamed over a folder.
  std::filesystem::create_directories(description / "inside");
  const auto unreplaced = store.WriteNow(Bytes{3}, RecoveryInfo{{}, "new", std::nullopt, "0.25"});
  ASSERT_FALSE(unreplaced.has_value());
  EXPECT_EQ(unreplaced.error(), "Could not replace the recovery file's description");
  EXPECT_EQ(testing_support::ReadBytes(copy), Bytes{3});
  // No .json.tmp is left, and the .json listed here is the folder made above, which the failed
  // replacement did not touch.
  EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{id + ".json", id + ".lock", id + ".plen"}));
  EXPECT_TRUE(std::filesystem::is_directory(description));

  // No failure ends the store.
  std::filesystem::remove_all(description);
  // With the obstacle removed, the same store writes again under the same id.
  EXPECT_TRUE(store.WriteNow(Bytes{4}, {}).has_value());
}

}  // namespace
