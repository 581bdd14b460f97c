// Page buffers: zero until written, writable whole, populated without change, moved as one.
#include "platform/PageBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <utility>

namespace {

bool AllEqual(const platform::PageBuffer& buffer, std::size_t begin, std::size_t end, std::uint8_t value) {
  return std::all_of(buffer.Data() + begin, buffer.Data() + end, [&](std::uint8_t b) { return b == value; });
}

TEST(PageBuffer, ReadsZeroUntilWrittenAndKeepsWhatIsWritten) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{4097}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    platform::PageBuffer buffer(size);
    ASSERT_NE(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), size);
    EXPECT_TRUE(AllEqual(buffer, 0, size, 0));
    std::fill(buffer.Data(), buffer.Data() + size, std::uint8_t{0xA5});
    EXPECT_TRUE(AllEqual(buffer, 0, size, 0xA5));
  }
}

TEST(PageBuffer, PopulatingLeavesTheBytesAsTheyAre) {
  constexpr std::size_t kSize = std::size_t{6} << 20;
  platform::PageBuffer buffer(kSize);
  // The back half written, then every range populated, partly past the end, unaligned.
  std::fill(buffer.Data() + kSize / 2, buffer.Data() + kSize, std::uint8_t{7});
  buffer.Populate(12345, kSize + 99999);
  buffer.Populate(0, 1);
  buffer.Populate(kSize, kSize + 1);
  buffer.Populate(10, 5);
  EXPECT_TRUE(AllEqual(buffer, 0, kSize / 2, 0));
  EXPECT_TRUE(AllEqual(buffer, kSize / 2, kSize, 7));
}

TEST(PageBuffer, PopulatingBesideWritesKeepsTheWrites) {
  constexpr std::size_t kSize = std::size_t{8} << 20;
  platform::PageBuffer buffer(kSize);
  {
    std::jthread populating([&] { buffer.Populate(0, kSize); });
    // Written from the end toward the front, as a builder writes, while the pages are backed.
    for (std::size_t end = kSize; end > 0; end -= 4096) {
      std::fill(buffer.Data() + end - 4096, buffer.Data() + end, static_cast<std::uint8_t>(end >> 12));
    }
  }
  for (std::size_t end = kSize; end > 0; end -= 4096) {
    ASSERT_TRUE(AllEqual(buffer, end - 4096, end, static_cast<std::uint8_t>(end >> 12))) << end;
  }
}

TEST(PageBuffer, MovesLeaveTheSourceEmpty) {
  platform::PageBuffer first(10000);
  first.Data()[9999] = 3;
  std::uint8_t* const data = first.Data();
  platform::PageBuffer second(std::move(first));
  EXPECT_EQ(first.Data(), nullptr);
  EXPECT_EQ(first.Size(), 0u);
  EXPECT_EQ(second.Data(), data);
  EXPECT_EQ(second.Data()[9999], 3);
  platform::PageBuffer third(5);
  third = std::move(second);
  EXPECT_EQ(second.Data(), nullptr);
  EXPECT_EQ(third.Data(), data);
  EXPECT_EQ(third.Size(), 10000u);
  // Nothing to populate in an empty buffer.
  second.Populate(0, 100);
  EXPECT_EQ(platform::PageBuffer(0).Data(), nullptr);
}

}  // namespace
