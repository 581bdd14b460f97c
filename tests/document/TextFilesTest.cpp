// Whole text files: reading missing and present files, and replacing a file through a
// temporary sibling so that a failure keeps the old contents and leaves nothing behind.
#include "document/TextFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "document/ExternalTool.h"

namespace {

using testing_support::NamesIn;
using testing_support::TempDir;

// Exercises `ReadTextFile` and `WriteTextFile` on real paths, each test in a temporary folder of
// its own. Contents are checked by reading back, and `NamesIn` lists the folder afterwards to show
// that only the target remains. Failures are told apart by their exact error text, so rewording a
// message in the writer means changing it here too.
TEST(TextFilesTest, MissingFileReadsAsEmpty) {
  const TempDir dir;
  EXPECT_EQ(document::ReadTextFile(dir.Path() / "missing.txt"), "");
  EXPECT_EQ(document::ReadTextFile(dir.Path()), "");  // a folder is no file
  const auto fifo = dir.Path() / "pipe.txt";
  // Opening a pipe for reading normally blocks until a writer opens it, so a plain open would hang
  // this test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(document::ReadTextFile(fifo), "") << "a pipe without a writer is not waited for";
}

TEST(TextFilesTest, WritesNewFilesAndReplacesOldOnes) {
  const TempDir dir;
  const auto path = dir.Path() / "updates.txt";
  // The explicit length 6 keeps the zero byte and what follows; built from the literal alone, the
  // string would end after "a". The line ending and the 0xFF byte must come back unchanged.
  const std::string binary("a\0b\r\n\xFF", 6);
  ASSERT_TRUE(document::WriteTextFile(path, binary).has_value());
  EXPECT_EQ(document::ReadTextFile(path), binary);
  ASSERT_TRUE(document::WriteTextFile(path, "short\n").has_value());
  EXPECT_EQ(document::ReadTextFile(path), "short\n");
  ASSERT_TRUE(document::WriteTextFile(path, "").has_value());
  EXPECT_EQ(document::ReadTextFile(path), "");
  // An empty read alone does not prove that the empty file was written, since a missing file reads
  // as "" too; the listing shows that it exists.
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"updates.txt"});
}

TEST(TextFilesTest, FailedReplaceKeepsTheOldFileAndLeavesNoTemporary) {
  const TempDir dir;
  // A folder in the target's place cannot be replaced by a file.
  const auto blocked = dir.Path() / "blocked.txt";
  // The inner folder makes the target a non-empty directory, and its survival is checked below.
  std::filesystem::create_directories(blocked / "inside");
  const auto refused = document::WriteTextFile(blocked, "new");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "Could not write or replace '" + blocked.string() +
                                 "'; the existing file was preserved");
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"blocked.txt"});

  // The parent folder does not exist, so the write fails at an earlier step than above and reports
  // a different error.
  const auto nowhere = dir.Path() / "no-folder" / "file.txt";
  const auto uncreatable = document::WriteTextFile(nowhere, "new");
  ASSERT_FALSE(uncreatable.has_value());
  EXPECT_EQ(uncreatable.error(),
            "Could not create a temporary file beside '" + nowhere.string() + "'");
}

TEST(TextFilesTest, ConcurrentWritersEachLeaveAWholeFile) {
  const TempDir dir;
  const auto path = dir.Path() / "shared.txt";
  const std::string a(100000, 'a');
  const std::string b(100000, 'b');
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int i = 0; i < 8; ++i) {
    // `i` is copied because the loop goes on changing it while threads run; the rest is captured
    // by reference and stays alive until the joins. Even writers store `a`, odd ones `b`.
    writers.emplace_back([&, i] {
      for (int round = 0; round < 10; ++round) {
        if (!document::WriteTextFile(path, i % 2 == 0 ? a : b)) ++failures;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string text = document::ReadTextFile(path);
  // A cut or mixed text would equal neither string. Comparing inside `EXPECT_TRUE` also keeps
  // 100,000 characters out of a failure message.
  EXPECT_TRUE(text == a || text == b);
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"shared.txt"});
}

}  // namespace
