// The memory a zip takes while it becomes a package: its entries are copied into the package
// one at a time, each freed once copied, so the unpacked bytes are never held twice.
#include <gtest/gtest.h>

#include <vector>

#include "document/Zip.h"
#include "scripting/PluginPackage.h"
#include "support/AllocationProbe.h"

namespace {

TEST(PackageMemoryTest, UnpackedBytesAreHeldOnceWhileEntriesBecomeFiles) {
  constexpr std::size_t kEntries = 64;
  constexpr std::size_t kEntrySize = 1 << 20;
  std::vector<zip::ZipEntry> entries;
  entries.push_back({"plugin.json", {}});
  const std::string manifest =
      R"({"id": "tool", "name": "Tool", "version": "1.0", "apiVersion": 1, "entry": "main.js"})";
  entries.back().data.assign(manifest.begin(), manifest.end());
  entries.push_back({"main.js", {}});
  for (std::size_t i = 0; i < kEntries; ++i) {
    entries.push_back(
        {"data/" + std::to_string(i) + ".bin", std::vector<std::uint8_t>(kEntrySize, static_cast<std::uint8_t>(i))});
  }
  const auto archive = zip::WriteArchive(entries);
  ASSERT_TRUE(archive.has_value()) << archive.error();
  entries.clear();

  constexpr std::size_t kUnpacked = kEntries * kEntrySize;
  std::size_t peak = 0;
  {
    testing_support::AllocationProbe probe;
    const auto package = scripting::LoadZipPackage(*archive);
    ASSERT_TRUE(package.has_value()) << package.error();
    ASSERT_EQ(package->files.size(), kEntries + 2);
    peak = probe.PeakInUse();
  }
  // The package's own bytes, plus a few entries and the bookkeeping; holding every entry
  // until all are copied would take twice the unpacked size.
  EXPECT_GE(peak, kUnpacked);
  EXPECT_LE(peak, kUnpacked + 4 * kEntrySize) << "peak " << peak << " for " << kUnpacked << " unpacked bytes";
}

}  // namespace
