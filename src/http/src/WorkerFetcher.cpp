// The worker pool of the fetcher: queue, cancel flags and completed results under one mutex
// that is never held while a fetch runs.
#include "http/WorkerFetcher.h"

#include <algorithm>
#include <utility>

namespace http {

WorkerFetcher::WorkerFetcher(FetchFunction fetch) : fetch_(std::move(fetch)) {}

// Queued requests are dropped and running fetches are asked to stop through their flags. The joins
// come after the lock is released, since a worker needs the mutex to finish; a fetch that ignores
// its flag delays destruction until it returns.
WorkerFetcher::~WorkerFetcher() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
    for (auto& [id, flag] : cancel_flags_) flag->store(true);
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::uint64_t WorkerFetcher::Start(FetchRequest request) {
  std::unique_lock lock(mutex_);
  const std::uint64_t id = ++last_id_;
  queue_.emplace_back(id, std::move(request));
  // Queued plus running requests is the work at hand, so a thread is added only when there are
  // fewer workers than that. One idle worker and one new request give 1 < 1, and no thread starts.
  if (workers_.size() < kMaxWorkers && workers_.size() < queue_.size() + cancel_flags_.size()) {
    try {
      workers_.emplace_back([this] { RunWorker(); });
    } catch (...) {
      lock.unlock();
      wake_.notify_one();
      throw;
    }
  }
  wake_.notify_one();
  return id;
}

// Covers the three places a request can be: queued, running or completed. An unknown id changes
// nothing.
void WorkerFetcher::Cancel(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  std::erase_if(queue_, [id](const auto& entry) { return entry.first == id; });
  if (const auto running = cancel_flags_.find(id); running != cancel_flags_.end()) {
    running->second->store(true);
  }
  std::erase_if(completed_, [id](const auto& entry) { return entry.first == id; });
}

std::vector<std::pair<std::uint64_t, FetchResult>> WorkerFetcher::TakeCompleted() {
  const std::lock_guard lock(mutex_);
  return std::exchange(completed_, {});
}

void WorkerFetcher::RunWorker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    auto [id, request] = std::move(queue_.front());
    queue_.pop_front();
    const auto flag = std::make_shared<std::atomic<bool>>(false);
    cancel_flags_.emplace(id, flag);

    lock.unlock();
    FetchResult result = fetch_(request, *flag);
    lock.lock();

    cancel_flags_.erase(id);
    // Tested under the same lock that Cancel takes, so a cancelled result is either dropped here
    // or erased from completed_ by Cancel.
    if (!flag->load()) completed_.emplace_back(id, std::move(result));
  }
}

}  // namespace http
