// Replays the hostile and sound archives through the zip fuzz entry point, so its checks run
// in every test build and not only under the fuzzer.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/AllocationProbe.h"
#include "document/zip/HostileZip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(ZipFuzzReplay, HostileArchives) {
  for (const ziptest::HostileCase& c : ziptest::HostileCases()) {
    SCOPED_TRACE(c.name);
    testing_support::AllocationProbe probe;
    EXPECT_EQ(LLVMFuzzerTestOneInput(c.archive.data(), c.archive.size()), 0);
    EXPECT_LT(probe.Largest(), 256u * 1024);
  }
}

TEST(ZipFuzzReplay, SoundArchivesRoundTrip) {
  for (const ziptest::Bytes& archive : ziptest::SoundArchives()) {
    // The round trip inside the entry point aborts on any difference.
    ASSERT_TRUE(zip::ReadArchive(archive, ziptest::kPluginLimits, true));
    EXPECT_EQ(LLVMFuzzerTestOneInput(archive.data(), archive.size()), 0);
  }
}

}  // namespace
