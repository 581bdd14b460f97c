// The install journal reader: one plain folder name or unreadable; the sequence only when it is
// an unsigned integer; a pipe read without a wait; the texts also replayed through the fuzz
// entry point. Cleaning a journal's install removes exactly the names of its base.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scripting/install/InstallTesting.h"
#include "support/ScratchFolder.h"

// The entry point that libFuzzer calls, declared here so that a test can call it directly. A C
// symbol name carries no parameter types, so a signature that differed from the definition would
// still link.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace install_testing;
using namespace std::string_literals;

struct JournalCase {
  const char* name;
  std::string text;
  std::optional<std::string> directory;  ///< none: unreadable
  // Stays 0 in readable rows whose sequence is absent, negative, fractional or text: the directory
  // alone makes a journal readable.
  std::uint64_t sequence = 0;
};

// Both the reader's test and the fuzz entry's test loop over this one table, so a row added here
// runs through both.
const std::vector<JournalCase>& JournalCases() {
  static const std::vector<JournalCase> cases = {
      {"as written", R"({"directory":"p","sequence":1700000000000000000})", "p", 1700000000000000000},
      {"the largest sequence", R"({"directory":"p","sequence":18446744073709551615})", "p", 18446744073709551615u},
      {"only the directory", R"({"directory":"p"})", "p"},
      {"a negative sequence", R"({"directory":"p","sequence":-5})", "p"},
      {"a fractional sequence", R"({"directory":"p","sequence":1.5})", "p"},
      {"a text sequence", R"({"directory":"p","sequence":"5"})", "p"},
      {"other keys", R"({"a":1,"directory":"p","sequence":7,"z":[]})", "p", 7},
      {"a name beyond ASCII", R"({"directory":"caf\u00e9"})", "caf\xc3\xa9"},
      {"a separator", R"({"directory":"a/b"})", std::nullopt},
      {"a root", R"({"directory":"/p"})", std::nullopt},
      {"a trailing separator", R"({"directory":"p/"})", std::nullopt},
      {"dot-dot", R"({"directory":".."})", std::nullopt},
      {"dot", R"({"directory":"."})", std::nullopt},
      {"empty", R"({"directory":""})", std::nullopt},
      {"the lock file", R"({"directory":".plenora-install.lock"})", std::nullopt},
      {"a temporary name", R"({"directory":".p-00000001.installing"})", std::nullopt},
      {"a NUL", R"({"directory":"p\u0000q"})", std::nullopt},
      {"a lone surrogate", R"({"directory":"\ud800"})", std::nullopt},
      {"bytes that are not UTF-8", "{\"directory\":\"\xff\"}", std::nullopt},
      {"a number", R"({"directory":5})", std::nullopt},
      {"no directory", R"({"sequence":5})", std::nullopt},
      {"an array", R"([{"directory":"p"}])", std::nullopt},
      {"no JSON", "{not json", std::nullopt},
      {"cut short", R"({"directory":"p","seq)", std::nullopt},
      {"nothing", "", std::nullopt},
      {"a comment", "/* x */{\"directory\":\"p\"}", std::nullopt},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), std::nullopt},
      {"a NUL before", "\0{\"directory\":\"p\"}"s, std::nullopt},
  };
  return cases;
}

TEST(InstallJournalTest, ReadsOnePlainFolderOrNothing) {
  const testing_support::ScratchFolder scratch("plenora-journal");
  for (const JournalCase& c : JournalCases()) {
    SCOPED_TRACE(c.name);
    const fs::path path = scratch.path() / ".p-00000001.journal";
    fs::remove(path);
    WriteBytes(path, c.text);
    const std::optional<scripting::InstallJournal> journal = scripting::ReadInstallJournal(path);
    // Stops at the first mismatch, since the lines below read the journal and the expected
    // directory, which must both be present.
    ASSERT_EQ(journal.has_value(), c.directory.has_value());
    if (!journal) continue;
    EXPECT_EQ(journal->directory.native(), *c.directory);
    EXPECT_EQ(journal->sequence, c.sequence);
  }
}

TEST(InstallJournalTest, FuzzEntryReplaysTheJournals) {
  for (const JournalCase& c : JournalCases()) {
    SCOPED_TRACE(c.name);
    // Pointer and size are passed together, so a text with a NUL inside arrives whole. 0 is the
    // result libFuzzer expects of a normal run.
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()), 0);
  }
}

TEST(InstallJournalTest, WhatIsNoFileReadsAsUnreadableWithoutAWait) {
  const testing_support::ScratchFolder scratch("plenora-journal");
  const fs::path fifo = scratch.path() / ".p-00000001.journal";
  // Nobody opens the pipe's writing end, so a plain blocking open for reading would hang the test
  // here instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(scripting::ReadInstallJournal(fifo).has_value());
  EXPECT_FALSE(scripting::ReadInstallJournal(scratch.path() / "missing.journal").has_value());
  fs::create_directory(scratch.path() / ".q-00000001.journal");
  EXPECT_FALSE(scripting::ReadInstallJournal(scratch.path() / ".q-00000001.journal").has_value());
  // Well-formed JSON with a name of plain letters, 70,016 bytes in all, so its length is the
  // reason it is refused.
  WriteBytes(scratch.path() / ".r-00000001.journal", R"({"directory":")" + std::string(70000, 'a') + "\"}");
  EXPECT_FALSE(scripting::ReadInstallJournal(scratch.path() / ".r-00000001.journal").has_value())
      << "larger than any journal the installer writes";
}

TEST(InstallJournalTest, CleaningRemovesTheNamesOfTheJournalsBaseOnly) {
  const testing_support::ScratchFolder scratch("plenora-journal");
  const fs::path folder = scratch.path();
  // The journal's text names no folder, so the removals expected below have to follow from the
  // file's name, whose base is ".p-00000001".
  WriteBytes(folder / ".p-00000001.journal", "{}");
  WriteBytes(folder / ".p-00000001.installing/lib/a.js", "a");
  WriteBytes(folder / ".p-00000001.replaced/index.js", "b");
  WriteBytes(folder / ".p-00000002.installing/index.js", "c");
  // This name also begins with ".p-00000001" but goes on with another digit, so matching by prefix
  // alone would remove it.
  WriteBytes(folder / ".p-000000011.replaced/index.js", "d");
  WriteBytes(folder / "p/index.js", "e");
  scripting::CleanInstallTemporaries(folder / ".p-00000001.journal");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{".p-000000011.replaced", ".p-00000002.installing", "p"}));
}

}  // namespace
