// The worker fetcher with fetch functions of the tests' own: ids, taking results, cancelling
// in every state, the size of the pool and destruction while fetches hang.
#include "http/WorkerFetcher.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http/support/Wait.h"

namespace {

using http::FetchRequest;
using http::FetchResponse;
using http::FetchResult;
using http_testing::WaitUntil;

FetchRequest RequestFor(std::string url) {
  FetchRequest request;
  request.url = std::move(url);
  return request;
}

// A fetch function whose calls wait until the test opens the gate or cancels them, and which
// records what ran where.
struct GatedFetch {
  std::mutex mutex;
  std::vector<std::string> started;
  std::set<std::thread::id> threads;
  std::atomic<int> running{0};
  std::atomic<int> returned{0};
  std::atomic<int> sawCancel{0};
  std::atomic<bool> open{false};

  http::FetchFunction Function() {
    return [this](const FetchRequest& request, const std::atomic<bool>& cancelled) -> FetchResult {
      {
        const std::lock_guard lock(mutex);
        started.push_back(request.url);
        threads.insert(std::this_thread::get_id());
      }
      ++running;
      WaitUntil([&] { return open.load() || cancelled.load(); });
      --running;
      const bool wasCancelled = cancelled.load();
      sawCancel += wasCancelled ? 1 : 0;
      ++returned;
      if (wasCancelled) return std::unexpected("the request was cancelled");
      return FetchResponse{200, {}, {request.url.begin(), request.url.end()}};
    };
  }

  std::vector<std::string> Started() {
    const std::lock_guard lock(mutex);
    return started;
  }
};

// Takes results until `count` have arrived (bounded).
std::vector<std::pair<std::uint64_t, FetchResult>> TakeAtLeast(http::Fetcher& fetcher,
                                                               std::size_t count) {
  std::vector<std::pair<std::uint64_t, FetchResult>> taken;
  WaitUntil([&] {
    for (auto& entry : fetcher.TakeCompleted()) taken.push_back(std::move(entry));
    return taken.size() >= count;
  });
  return taken;
}

TEST(WorkerFetcherTest, IdsCountFromOneAndResultsPassUnchanged) {
  http::WorkerFetcher fetcher([](const FetchRequest& request, const std::atomic<bool>&) -> FetchResult {
    if (request.url == "fails") return std::unexpected("the request timed out");
    return FetchResponse{404, {{"server", "test"}}, {}};
  });
  EXPECT_TRUE(fetcher.TakeCompleted().empty());
  EXPECT_EQ(fetcher.Start(RequestFor("a")), 1u);
  const std::uint64_t cancelled = fetcher.Start(RequestFor("b"));
  fetcher.Cancel(cancelled);
  EXPECT_EQ(cancelled, 2u);
  EXPECT_EQ(fetcher.Start(RequestFor("fails")), 3u);

  auto taken = TakeAtLeast(fetcher, 2);
  std::erase_if(taken, [](const auto& entry) { return entry.first == 2; });  // it may have run first
  ASSERT_EQ(taken.size(), 2u);
  for (const auto& [id, result] : taken) {
    if (id == 1) {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->status, 404);  // any status is a successful fetch
    } else {
      EXPECT_EQ(id, 3u);
      EXPECT_EQ(result.error(), "the request timed out");
    }
  }
  EXPECT_TRUE(fetcher.TakeCompleted().empty());
}

TEST(WorkerFetcherTest, CancelledQueuedRequestNeverRuns) {
  GatedFetch gate;
  http::WorkerFetcher fetcher(gate.Function());
  for (int i = 0; i < 8; ++i) fetcher.Start(RequestFor("busy"));
  ASSERT_TRUE(WaitUntil([&] { return gate.running.load() == 8; }));
  const std::uint64_t queued = fetcher.Start(RequestFor("queued"));
  fetcher.Cancel(queued);
  gate.open = true;

  const auto taken = TakeAtLeast(fetcher, 8);
  EXPECT_EQ(taken.size(), 8u);
  for (const auto& entry : taken) EXPECT_NE(entry.first, queued);
  EXPECT_EQ(std::ranges::count(gate.Started(), "queued"), 0);
}

TEST(WorkerFetcherTest, CancelledRunningRequestGivesNoResult) {
  GatedFetch gate;
  http::WorkerFetcher fetcher(gate.Function());
  const std::uint64_t id = fetcher.Start(RequestFor("running"));
  ASSERT_TRUE(WaitUntil([&] { return gate.running.load() == 1; }));
  fetcher.Cancel(id);
  ASSERT_TRUE(WaitUntil([&] { return gate.returned.load() == 1; }));
  EXPECT_EQ(gate.sawCancel.load(), 1);

  // A later request on the same worker proves the cancelled one has been dealt with.
  gate.open = true;
  const std::uint64_t later = fetcher.Start(RequestFor("later"));
  const auto taken = TakeAtLeast(fetcher, 1);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].first, later);
}

TEST(WorkerFetcherTest, CancelledFinishedRequestIsNotHandedOver) {
  GatedFetch gate;
  http::WorkerFetcher fetcher(gate.Function());
  gate.open = true;
  const std::uint64_t finished = fetcher.Start(RequestFor("finished"));
  ASSERT_TRUE(WaitUntil([&] { return gate.returned.load() == 1; }));
  gate.open = false;
  // The worker files the result right after the function returns; the second request then
  // runs on that same worker, so the first result is filed once the second has started.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint64_t second = fetcher.Start(RequestFor("second"));
  ASSERT_TRUE(WaitUntil([&] { return gate.running.load() == 1; }));
  fetcher.Cancel(finished);
  fetcher.Cancel(finished);  // twice, and unknown ids, change nothing
  fetcher.Cancel(999);
  gate.open = true;

  const auto taken = TakeAtLeast(fetcher, 1);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].first, second);
  fetcher.Cancel(second);  // already taken
  EXPECT_TRUE(fetcher.TakeCompleted().empty());
}

TEST(WorkerFetcherTest, TenRequestsRunOnAtMostEightThreads) {
  GatedFetch gate;
  http::WorkerFetcher fetcher(gate.Function());
  std::set<std::uint64_t> ids;
  for (int i = 0; i < 10; ++i) ids.insert(fetcher.Start(RequestFor("r" + std::to_string(i))));
  ASSERT_TRUE(WaitUntil([&] { return gate.running.load() == 8; }));
  // Two stay queued while eight run.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(gate.Started().size(), 8u);
  gate.open = true;

  const auto taken = TakeAtLeast(fetcher, 10);
  std::set<std::uint64_t> takenIds;
  for (const auto& entry : taken) takenIds.insert(entry.first);
  EXPECT_EQ(takenIds, ids);
  EXPECT_EQ(gate.threads.size(), 8u);
}

TEST(WorkerFetcherTest, DestructionDuringHungFetchesReturns) {
  GatedFetch gate;
  auto fetcher = std::make_unique<http::WorkerFetcher>(gate.Function());
  for (int i = 0; i < 10; ++i) fetcher->Start(RequestFor("hung"));
  ASSERT_TRUE(WaitUntil([&] { return gate.running.load() == 8; }));

  EXPECT_TRUE(http_testing::ReturnsWithin([&fetcher] { fetcher.reset(); }));
  EXPECT_EQ(gate.sawCancel.load(), 8);
  EXPECT_EQ(gate.Started().size(), 8u);  // the queued two never started
}

}  // namespace
