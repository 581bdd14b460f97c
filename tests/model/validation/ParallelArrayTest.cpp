// The validator's scratch arrays: every slot holds the value it was filled or copied with, at
// sizes below, at and past the count from which workers start, on the pool and on threads a
// caller starts (also when none can start).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <span>
#include <thread>
#include <utility>
#include <cstdint>
#include <numeric>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "model/src/state/ParallelFor.h"
#include "model/src/validation/ParallelArray.h"

namespace model::testing {
namespace {

using detail::ParallelArray;

// Around the 65,536 items from which workers start, and one past several workers' ranges
// that does not divide evenly.
constexpr std::size_t kSizes[] = {0, 1, 65'535, 65'536, 200'003};

/// The position of the first slot of `array` that differs from `expected(i)`, or the size.
template <typename T, typename Expected>
std::size_t FirstWrong(const ParallelArray<T>& array, const Expected& expected) {
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (array[i] != expected(i)) return i;
  }
  return array.size();
}

TEST(ParallelArray, EverySlotTakesTheFillOrTheCopy) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const ParallelArray<std::uint32_t> filled(size, 0xA5A5A5A5u);
    EXPECT_EQ(filled.size(), size);
    EXPECT_EQ(filled.empty(), size == 0);
    EXPECT_EQ(FirstWrong(filled, [](std::size_t) { return 0xA5A5A5A5u; }), size);

    std::vector<std::uint64_t> source(size);
    std::iota(source.begin(), source.end(), std::uint64_t{7});
    const ParallelArray<std::uint64_t> copied{std::span<const std::uint64_t>(source)};
    ASSERT_EQ(copied.size(), size);
    EXPECT_EQ(FirstWrong(copied, [](std::size_t i) { return std::uint64_t{7} + i; }), size);
    EXPECT_EQ(std::distance(copied.begin(), copied.end()), static_cast<std::ptrdiff_t>(size));
  }
}

TEST(ParallelArray, ThreadsACallerStartsFillEverySlot) {
  struct Case {
    const char* name;
    bool startFails;
  };
  for (const Case c : {Case{"threads start", false}, Case{"no thread starts", true}}) {
    for (const std::size_t size : kSizes) {
      SCOPED_TRACE(std::string(c.name) + ", size " + std::to_string(size));
      std::atomic<int> asked{0};
      const detail::ThreadStarter start = [&](std::function<void()> work) {
        asked.fetch_add(1);
        if (c.startFails) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(work));
      };
      const ParallelArray<std::int32_t> filled(size, -3, 4, start);
      ASSERT_EQ(filled.size(), size);
      EXPECT_EQ(FirstWrong(filled, [](std::size_t) { return -3; }), size);
      // Workers are asked for from 65,536 slots on, not below.
      EXPECT_EQ(asked.load() > 0, size >= detail::kParallelMinItems);
    }
  }
}

TEST(ParallelArray, SlotsLeftForOverwriteHoldWhatWasSet) {
  const std::size_t size = 100'000;
  auto array = ParallelArray<std::uint32_t>::ForOverwrite(size);
  ASSERT_EQ(array.size(), size);
  detail::ParallelFor(size, [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) array.Set(i, static_cast<std::uint32_t>(size - i));
  });
  EXPECT_EQ(FirstWrong(array, [&](std::size_t i) { return static_cast<std::uint32_t>(size - i); }), size);
  // A moved-from array is empty and the new owner keeps the values.
  ParallelArray<std::uint32_t> moved = std::move(array);
  EXPECT_EQ(array.size(), 0u);  // NOLINT(bugprone-use-after-move): what a move leaves is checked
  EXPECT_EQ(moved.size(), size);
  EXPECT_EQ(moved[size - 1], 1u);
  ParallelArray<std::uint32_t> assigned(3, 9u);
  assigned = std::move(moved);
  EXPECT_EQ(moved.size(), 0u);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(FirstWrong(assigned, [&](std::size_t i) { return static_cast<std::uint32_t>(size - i); }), size);
}

}  // namespace
}  // namespace model::testing
