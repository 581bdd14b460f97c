// A few threads started once for the reads of one context write, so that no pass waits for a
// new thread while the buffer's pages are being backed (both take the process's mapping lock).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace document {

/// Jobs run in the order given, each on one of the crew's threads. A job must not throw. The
/// destructor waits for the jobs given and ends the threads.
class ReadCrew {
 public:
  /// Ticket of a job, for Wait.
  using Ticket = std::uint64_t;

  ReadCrew() = default;
  ReadCrew(const ReadCrew&) = delete;
  ReadCrew& operator=(const ReadCrew&) = delete;
  ~ReadCrew() {
    {
      const std::lock_guard guard(lock_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  /// Starts up to `count` threads in all; fewer when the system refuses more.
  void Start(std::size_t count) {
    while (threads_.size() < count) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  /// Whether any thread runs jobs; without one, Give refuses them all.
  [[nodiscard]] bool Staffed() const { return !threads_.empty(); }

  /// Queues `job`; false (and `job` not run) when the crew has no thread or no memory for it.
  [[nodiscard]] bool Give(std::function<void()> job, Ticket& ticket) {
    if (threads_.empty()) return false;
    try {
      const std::lock_guard guard(lock_);
      ticket = next_;
      pending_.insert(ticket);
      try {
        queue_.emplace_back(ticket, std::move(job));
      } catch (...) {
        pending_.erase(ticket);
        throw;
      }
      ++next_;
    } catch (const std::bad_alloc&) {
      return false;
    }
    work_.notify_one();
    return true;
  }

  /// Waits until the job of `ticket` has run.
  void Wait(Ticket ticket) {
    std::unique_lock guard(lock_);
    done_.wait(guard, [&] { return !pending_.contains(ticket); });
  }

 private:
  void Work() {
    std::unique_lock guard(lock_);
    for (;;) {
      work_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      std::pair<Ticket, std::function<void()>> item = std::move(queue_.front());
      queue_.pop_front();
      guard.unlock();
      item.second();
      item.second = nullptr;
      guard.lock();
      pending_.erase(item.first);
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<std::pair<Ticket, std::function<void()>>> queue_;
  std::set<Ticket> pending_;
  Ticket next_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace document
