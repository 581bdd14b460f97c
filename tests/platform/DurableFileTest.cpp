// A staged replacement in its separate steps: the target changes only after the bytes were
// written whole and flushed, and every refused step leaves the old file and no temporary.
#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/DurableFile.h"
#include "support/ScratchFolder.h"

namespace {
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

enum class Step { Fill, Flush, Write, Commit };

TEST(StagedReplacement, TheTargetChangesOnlyAfterAWholeFlushedWrite) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool replaced;  ///< the last step succeeds and the target holds the new bytes
  };
  const std::vector<Case> cases = {
      {"fill, flush and commit", {Step::Fill, Step::Flush, Step::Commit}, true},
      {"write and commit", {Step::Write, Step::Commit}, true},
      {"commit after a fill that was not flushed", {Step::Fill, Step::Commit}, false},
      {"commit before anything was written", {Step::Commit}, false},
      {"flush before anything was filled", {Step::Flush, Step::Commit}, false},
      {"a second fill", {Step::Fill, Step::Fill, Step::Flush, Step::Commit}, false},
      {"a second flush", {Step::Fill, Step::Flush, Step::Flush, Step::Commit}, false},
      {"a fill after a write", {Step::Write, Step::Fill, Step::Commit}, false},
  };
  const std::string oldText = "the old contents";
  const std::string newText = "the new contents, longer than the old";
  const std::span<const std::uint8_t> newBytes(reinterpret_cast<const std::uint8_t*>(newText.data()),
                                               newText.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScratchFolder folder("plenora_durable_file");
    const fs::path target = folder.path() / "file.txt";
    std::ofstream(target, std::ios::binary) << oldText;

    auto staged = platform::StagedReplacement::Start(target);
    ASSERT_TRUE(staged.has_value());
    std::expected<void, platform::ReplaceError> last;
    for (const Step step : c.steps) {
      switch (step) {
        case Step::Fill:
          last = staged->Fill(newBytes);
          break;
        case Step::Flush:
          last = staged->Flush();
          break;
        case Step::Write:
          last = staged->Write(newBytes);
          break;
        case Step::Commit:
          last = staged->Commit();
          break;
      }
    }
    EXPECT_EQ(last.has_value(), c.replaced);
    if (!c.replaced) EXPECT_EQ(last.error(), platform::ReplaceError::WriteFailed);
    EXPECT_EQ(ReadText(target), c.replaced ? newText : oldText);
    // No temporary is left either way, not even before the replacement ends.
    EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"file.txt"});
  }
}

}  // namespace
