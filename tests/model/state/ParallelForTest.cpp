// The one parallel loop: plans, coverage, worker start failures and exceptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "model/src/state/ParallelFor.h"

namespace model::testing {
namespace {

TEST(ParallelFor, Plans) {
  struct Case {
    std::uint64_t count;
    unsigned hardware;
    std::uint64_t threads, chunk, workers;
  };
  const Case cases[] = {
      {0, 16, 1, 0, 0},          {65'535, 16, 1, 65'535, 0},  {65'536, 16, 16, 4'096, 15},
      {65'536, 3, 3, 21'846, 2}, {70'000, 64, 16, 4'375, 15}, {65'536, 0, 1, 65'536, 0},
      {65'536, 1, 1, 65'536, 0}, {100'000, 7, 7, 14'286, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " items, " << c.hardware << " threads");
    const detail::ParallelPlan plan = detail::PlanParallelFor(c.count, c.hardware);
    EXPECT_EQ(plan.threads, c.threads);
    EXPECT_EQ(plan.chunk, c.chunk);
    EXPECT_EQ(plan.workers, c.workers);
  }
}

TEST(ParallelFor, GrainedPlans) {
  struct Case {
    std::uint64_t count, grain;
    unsigned hardware;
    std::uint64_t threads, chunk, workers;
  };
  const Case cases[] = {
      {0, 256, 16, 1, 0, 0},        {511, 256, 16, 1, 511, 0},       {512, 256, 16, 2, 32, 1},
      {6'000, 256, 16, 16, 32, 15}, {6'000, 256, 4, 4, 32, 3},       {1'000, 300, 16, 3, 37, 2},
      {6'000, 0, 3, 3, 1, 2},       {6'000, 256, 0, 1, 6'000, 0},    {1'000'000, 256, 64, 16, 32, 15},
      {7, 8, 16, 1, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " items, grain " << c.grain << ", " << c.hardware << " threads");
    const detail::ParallelPlan plan = detail::PlanGrainedParallelFor(c.count, c.grain, c.hardware);
    EXPECT_EQ(plan.threads, c.threads);
    EXPECT_EQ(plan.chunk, c.chunk);
    EXPECT_EQ(plan.workers, c.workers);
  }
}

// Each item records how often it ran and on which thread; every range writes only its items.
struct Coverage {
  explicit Coverage(std::uint64_t n) : runs(n, 0), threads(n) {}
  void operator()(std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      ++runs[i];
      threads[i] = std::this_thread::get_id();
    }
  }
  bool AllOnce() const {
    return std::all_of(runs.begin(), runs.end(), [](int r) { return r == 1; });
  }
  std::vector<int> runs;
  std::vector<std::thread::id> threads;
};

TEST(ParallelFor, EveryItemRunsOnceAndTheCallerTakesTheTail) {
  for (std::uint64_t n : {0u, 1u, 65'535u, 65'536u, 100'003u}) {
    SCOPED_TRACE(n);
    Coverage coverage(n);
    detail::ParallelForWith(n, 4, detail::DefaultThreadStarter(),
                            [&](std::uint64_t b, std::uint64_t e) { coverage(b, e); });
    EXPECT_TRUE(coverage.AllOnce());
    if (n == 0) continue;
    EXPECT_EQ(coverage.threads.back(), std::this_thread::get_id());
    if (n >= 65'536) {
      EXPECT_NE(coverage.threads.front(), std::this_thread::get_id());
    }
  }
}

TEST(ParallelFor, ThreadsThatCannotStartLeaveTheirRangeToTheCaller) {
  for (int failAt : {0, 1, 2}) {
    SCOPED_TRACE(failAt);
    std::atomic<int> started{0};
    int calls = 0;
    const detail::ThreadStarter starter = [&](std::function<void()> work) -> std::thread {
      if (calls++ >= failAt) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      ++started;
      return std::thread(std::move(work));
    };
    Coverage coverage(200'000);
    detail::ParallelForWith(200'000, 8, starter, [&](std::uint64_t b, std::uint64_t e) { coverage(b, e); });
    // Every item ran, and ran before the call returned: no worker is still going.
    EXPECT_TRUE(coverage.AllOnce());
    EXPECT_EQ(started.load(), failAt);
    const auto onCaller = std::count(coverage.threads.begin(), coverage.threads.end(), std::this_thread::get_id());
    EXPECT_EQ(static_cast<std::uint64_t>(onCaller), 200'000u - static_cast<std::uint64_t>(failAt) * 25'000u);
  }
}

TEST(ParallelFor, AThrowingBodyPropagatesAfterEveryRangeFinished) {
  for (std::uint64_t throwingRange : {0u, 7u}) {  // a worker's range, then the caller's
    SCOPED_TRACE(throwingRange);
    Coverage coverage(80'000);
    auto body = [&](std::uint64_t b, std::uint64_t e) {
      coverage(b, e);
      if (b == throwingRange * 10'000) throw std::runtime_error("range failed");
    };
    EXPECT_THROW(detail::ParallelForWith(80'000, 8, detail::DefaultThreadStarter(), body), std::runtime_error);
    EXPECT_TRUE(coverage.AllOnce());
  }
}

TEST(ParallelFor, APropagatingLoopJoinsItsWorkersBeforeTheStartErrorLeaves) {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  int calls = 0;
  const detail::ThreadStarter failSecond = [&](std::function<void()> work) -> std::thread {
    if (calls++ == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++started;
    return std::thread([&finished, work = std::move(work)] {
      work();
      ++finished;
    });
  };
  Coverage coverage(200'000);
  EXPECT_THROW(detail::ParallelForWith(
                   200'000, 8, failSecond, [&](std::uint64_t b, std::uint64_t e) { coverage(b, e); },
                   detail::WorkerStartFailure::Propagate),
               std::system_error);
  EXPECT_EQ(started.load(), 1);
  EXPECT_EQ(finished.load(), 1);  // joined before the error arrived here
  // Only the started worker's range ran: the caller gave up its own.
  EXPECT_EQ(std::count(coverage.runs.begin(), coverage.runs.end(), 1), 25'000);
}

// A grained loop runs each range of its plan once; below two grains the caller alone takes
// every item in one range.
TEST(ParallelFor, GrainedLoopsRunTheirPlannedRanges) {
  const unsigned hardware = std::thread::hardware_concurrency();
  struct Case {
    std::uint64_t count, grain;
  };
  for (const Case c : {Case{0, 256}, Case{300, 256}, Case{511, 256}, Case{512, 256}, Case{6'000, 256},
                       Case{6'001, 56}, Case{100, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.count << " items, grain " << c.grain);
    Coverage coverage(c.count);
    std::mutex lock;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    detail::ParallelForGrained(c.count, c.grain, [&](std::uint64_t b, std::uint64_t e) {
      coverage(b, e);
      const std::lock_guard guard(lock);
      ranges.emplace_back(b, e);
    });
    EXPECT_TRUE(coverage.AllOnce());
    if (c.count == 0) {
      EXPECT_TRUE(ranges.empty());
      continue;
    }
    const detail::ParallelPlan plan = detail::PlanGrainedParallelFor(c.count, c.grain, hardware);
    std::ranges::sort(ranges);
    ASSERT_EQ(ranges.size(), (c.count + plan.chunk - 1) / plan.chunk);
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      EXPECT_EQ(ranges[k].first, k * plan.chunk);
      EXPECT_EQ(ranges[k].second, std::min(c.count, (k + 1) * plan.chunk));
    }
    if (c.count < 2 * std::max<std::uint64_t>(c.grain, 1)) {
      EXPECT_EQ(ranges.size(), 1u);
      EXPECT_EQ(coverage.threads.front(), std::this_thread::get_id());
    }
  }
}

TEST(ParallelFor, AThrowingGrainedBodyPropagatesAfterEveryRangeFinished) {
  const detail::ParallelPlan plan = detail::PlanGrainedParallelFor(6'000, 256, std::thread::hardware_concurrency());
  const std::uint64_t lastBegin = (6'000 - 1) / plan.chunk * plan.chunk;
  for (std::uint64_t throwingBegin : {std::uint64_t{0}, lastBegin}) {  // the first range, the last
    SCOPED_TRACE(throwingBegin);
    Coverage coverage(6'000);
    auto body = [&](std::uint64_t b, std::uint64_t e) {
      coverage(b, e);
      if (b == throwingBegin) throw std::runtime_error("range failed");
    };
    EXPECT_THROW(detail::ParallelForGrained(6'000, 256, body), std::runtime_error);
    EXPECT_TRUE(coverage.AllOnce());
  }
}

// A loop's caller starts one pool thread and each new thread the next, until the pool has
// as many as a loop asked for: loops asking for them again find them all there in the end.
TEST(ParallelFor, ThePoolGrowsToTheThreadsALoopAskedFor) {
  const unsigned hardware = std::thread::hardware_concurrency();
  const std::uint64_t asked = detail::PlanGrainedParallelFor(6'000, 256, hardware).workers;
  std::atomic<std::uint64_t> items{0};
  for (int loop = 0; loop < 200'000 && detail::PoolThreadCount() < asked; ++loop) {
    detail::ParallelForGrained(6'000, 256, [&](std::uint64_t b, std::uint64_t e) { items += e - b; });
    std::this_thread::yield();
  }
  // Other loops of this process may have asked for more.
  EXPECT_GE(detail::PoolThreadCount(), asked);
  EXPECT_LE(detail::PoolThreadCount(), 15u);
  EXPECT_EQ(items.load() % 6'000, 0u);
}

// Readying the pool for a grained loop starts, before any loop runs, the threads that loop
// would ask for; one too small for workers starts none. A loop then runs on them as usual.
TEST(ParallelFor, ReadyingThePoolStartsTheThreadsAGrainedLoopWouldAskFor) {
  const unsigned hardware = std::thread::hardware_concurrency();
  const std::uint64_t before = detail::PoolThreadCount();
  for (const std::uint64_t small : {std::uint64_t{0}, std::uint64_t{300}, std::uint64_t{511}}) {
    detail::ReadyPoolForGrained(small, 256);
    EXPECT_EQ(detail::PoolThreadCount(), before) << small << " items";
  }
  const std::uint64_t asked = detail::PlanGrainedParallelFor(6'000, 256, hardware).workers;
  detail::ReadyPoolForGrained(6'000, 256);
  // The caller starts the first thread before it returns, each new thread the next.
  if (asked > 0) EXPECT_GE(detail::PoolThreadCount(), std::min<std::uint64_t>(before + 1, asked));
  for (int wait = 0; wait < 10'000 && detail::PoolThreadCount() < asked; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(detail::PoolThreadCount(), asked);
  EXPECT_LE(detail::PoolThreadCount(), 15u);
  Coverage coverage(6'000);
  detail::ParallelForGrained(6'000, 256, [&](std::uint64_t b, std::uint64_t e) { coverage(b, e); });
  EXPECT_TRUE(coverage.AllOnce());
}

// Many loops, one after another and from several threads at once, run on one bounded set of
// threads: each thread that runs a range for the first time counts itself once.
TEST(ParallelFor, LoopsShareOneBoundedPoolOfThreads) {
  std::atomic<int> threadsSeen{0};
  auto body = [&](std::uint64_t, std::uint64_t) {
    thread_local bool counted = false;
    if (!counted) {
      counted = true;
      ++threadsSeen;
    }
  };
  const auto loops = [&] {
    for (int i = 0; i < 40; ++i) {
      detail::ParallelFor(70'000, body);
      detail::ParallelForWith(70'000, 16, detail::ThreadStarter{}, body);
    }
  };
  std::thread second(loops);
  loops();
  second.join();
  // The two callers and at most 15 pool threads; a thread a loop starts for each range would
  // count about 40 x 2 x 2 x 15.
  EXPECT_LE(threadsSeen.load(), 17);
  EXPECT_LE(detail::PoolThreadCount(), 15u);
  EXPECT_GE(detail::PoolThreadCount(), 1u);
}

// A body that loops in parallel itself finishes: a caller waiting for its ranges runs those
// no pool thread has taken.
TEST(ParallelFor, LoopsOnThePoolNestAndCoverEveryItem) {
  std::vector<Coverage> inner(16, Coverage(70'000));
  Coverage outer(70'000);
  std::mutex lock;
  std::vector<std::uint64_t> begins;
  detail::ParallelForWith(70'000, 16, detail::ThreadStarter{}, [&](std::uint64_t b, std::uint64_t e) {
    outer(b, e);
    std::size_t slot = 0;
    {
      const std::lock_guard guard(lock);
      slot = begins.size();
      begins.push_back(b);
    }
    detail::ParallelForWith(70'000, 16, detail::ThreadStarter{},
                            [&, slot](std::uint64_t ib, std::uint64_t ie) { inner[slot](ib, ie); });
  });
  EXPECT_TRUE(outer.AllOnce());
  ASSERT_EQ(begins.size(), 16u);
  for (const Coverage& c : inner) EXPECT_TRUE(c.AllOnce());
}

TEST(ParallelFor, AThrowingBodyOnThePoolPropagatesAfterEveryRangeFinished) {
  for (std::uint64_t throwingRange : {0u, 7u}) {  // a pool range, then the caller's
    SCOPED_TRACE(throwingRange);
    Coverage coverage(80'000);
    auto body = [&](std::uint64_t b, std::uint64_t e) {
      coverage(b, e);
      if (b == throwingRange * 10'000) throw std::runtime_error("range failed");
    };
    EXPECT_THROW(detail::ParallelForWith(80'000, 8, detail::ThreadStarter{}, body), std::runtime_error);
    EXPECT_TRUE(coverage.AllOnce());
  }
}

}  // namespace
}  // namespace model::testing
