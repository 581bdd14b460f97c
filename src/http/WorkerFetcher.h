// The fetcher on a pool of up to eight worker threads, started as requests need them.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "http/Fetch.h"

namespace http {

/// Runs its fetch function on worker threads: no thread until the first request, one more
/// only while fewer exist than requests queued and running, at most eight. The destructor
/// drops queued requests, sets the cancel flag of running ones and joins every worker.
class WorkerFetcher final : public Fetcher {
 public:
  static constexpr std::size_t kMaxWorkers = 8;

  /// Starts no thread.
  explicit WorkerFetcher(FetchFunction fetch);
  ~WorkerFetcher() override;
  WorkerFetcher(const WorkerFetcher&) = delete;
  WorkerFetcher& operator=(const WorkerFetcher&) = delete;

  /// Throws the standard thread-start error when a needed worker cannot be started; the
  /// request then stays queued for the workers that exist.
  std::uint64_t Start(FetchRequest request) override;
  void Cancel(std::uint64_t id) override;
  std::vector<std::pair<std::uint64_t, FetchResult>> TakeCompleted() override;

 private:
  void RunWorker();

  FetchFunction fetch_;
  std::mutex mutex_;  // guards every field below
  std::condition_variable wake_;
  bool stopping_ = false;
  std::uint64_t last_id_ = 0;
  std::deque<std::pair<std::uint64_t, FetchRequest>> queue_;
  std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>> cancel_flags_;  // running ones
  std::vector<std::thread> workers_;
  std::vector<std::pair<std::uint64_t, FetchResult>> completed_;
};

}  // namespace http
