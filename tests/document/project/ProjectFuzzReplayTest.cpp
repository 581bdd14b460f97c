// Replays damaged and sound project files through the reader's fuzz entry point, so its
// round-trip checks run in every test build and not only under the fuzzer.
#include <gtest/gtest.h>

#include "document/ProjectWriter.h"
#include "document/project/support/ProjectModels.h"
#include "document/project/support/RawProject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(ProjectFuzzReplay, DamagedAndSoundFiles) {
  std::vector<projecttest::Bytes> files;
  files.push_back(*document::WriteProject(projecttest::RichModel(), projecttest::SavedCamera()));
  files.push_back(*document::WriteProject(projecttest::SmallModel(), std::nullopt));
  files.push_back(projecttest::Encode(projecttest::RawProject{}));
  files.push_back(projecttest::Encode(projecttest::NestedDefinitions(257)));
  files.push_back(projecttest::SharedTables(2000, 2000));
  files.push_back(projecttest::SharedTables(3, 100));
  // Every single-byte change of a small sound file.
  const projecttest::Bytes small = files[1];
  for (std::size_t i = 0; i < small.size(); ++i) {
    for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      projecttest::Bytes damaged = small;
      damaged[i] ^= flip;
      files.push_back(std::move(damaged));
    }
  }
  for (const projecttest::Bytes& file : files) {
    EXPECT_EQ(LLVMFuzzerTestOneInput(file.data(), file.size()), 0);
  }
}

}  // namespace
