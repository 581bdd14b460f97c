// Backing pages ahead: the bytes stay as they were, later writes take no page fault, and
// memory the system will not back is refused without change.
#include "platform/BackPages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/PageBuffer.h"

namespace {

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Minor faults taken while every page of `buffer` is written once.
long FaultsWriting(platform::PageBuffer& buffer) {
  const long before = MinorFaults();
  for (std::size_t at = 0; at < buffer.Size(); at += 4096) buffer.Data()[at] = 1;
  return MinorFaults() - before;
}

TEST(BackPages, BackedPagesKeepTheirBytesAndTakeNoFaultWhenWritten) {
  constexpr std::size_t kSize = std::size_t{6} << 20;
  constexpr long kPages = static_cast<long>(kSize / 4096);
  platform::PageBuffer unbacked(kSize);
  EXPECT_GE(FaultsWriting(unbacked), kPages);

  {
    platform::PageBuffer buffer(kSize);
    std::fill(buffer.Data() + 100, buffer.Data() + 9000, std::uint8_t{7});
    // Unaligned at both ends: the pages touched are backed whole.
    ASSERT_TRUE(platform::BackPages(buffer.Data() + 5, kSize - 10));
    EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + 100, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(buffer.Data() + 100, buffer.Data() + 9000, [](std::uint8_t b) { return b == 7; }));
    EXPECT_TRUE(std::all_of(buffer.Data() + 9000, buffer.Data() + kSize, [](std::uint8_t b) { return b == 0; }));
    // A sanitizer's own bookkeeping may fault a few pages of its own on the writes.
    EXPECT_LT(FaultsWriting(buffer), kPages / 4);
  }
  platform::PageBuffer buffer(4096);
  EXPECT_TRUE(platform::BackPages(nullptr, 100));
  EXPECT_TRUE(platform::BackPages(buffer.Data(), 0));
}

TEST(BackPages, MemoryThatCannotBeWrittenIsRefusedAndLeftAsItWas) {
  constexpr std::size_t kSize = 64 * 4096;
  void* mapped = ::mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const auto* bytes = static_cast<const std::uint8_t*>(mapped);
  EXPECT_FALSE(platform::BackPages(mapped, kSize));
  EXPECT_TRUE(std::all_of(bytes, bytes + kSize, [](std::uint8_t b) { return b == 0; }));
  ::munmap(mapped, kSize);
  // A range running past the end of the address space.
  EXPECT_FALSE(platform::BackPages(reinterpret_cast<void*>(UINTPTR_MAX - 4095), 8192));
}

}  // namespace
