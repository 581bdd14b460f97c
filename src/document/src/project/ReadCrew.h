// A few threads started once for the reads of one context write, so that no pass waits for a
// new thread while the buffer's pages are being backed (both take the process's mapping lock),
// and giving a job neither allocates nor takes a lock that the threads hold.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

namespace document {

/// Jobs run in the order given, each on one of the crew's threads, up to kRoom of them given
/// and not yet waited for. One thread gives jobs and waits for them; a job must not throw, and
/// what it names must outlive it. The destructor ends the threads once their jobs have run.
class ReadCrew {
 public:
  /// Ticket of a job, for Wait.
  using Ticket = std::uint32_t;
  /// A job: `run(context, argument)`.
  using Run = void (*)(void* context, std::size_t argument);
  /// Jobs that may be given and not yet have run: room for a long job beside many short ones
  /// given after it.
  static constexpr std::size_t kRoom = 64;

  ReadCrew() = default;
  ReadCrew(const ReadCrew&) = delete;
  ReadCrew& operator=(const ReadCrew&) = delete;
  ~ReadCrew() {
    stopping_.store(true, std::memory_order_relaxed);
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_all();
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

  /// Queues `run(context, argument)`; false (and nothing run) when the crew has no thread, or
  /// the job kRoom places back has not run yet.
  [[nodiscard]] bool Give(Run run, void* context, std::size_t argument, Ticket& ticket) {
    if (threads_.empty()) return false;
    const Ticket next = given_.load(std::memory_order_relaxed);
    Place& place = places_[next % kRoom];
    if (next >= kRoom && place.done.load(std::memory_order_acquire) != next - kRoom + 1) return false;
    place.run = run;
    place.context = context;
    place.argument = argument;
    given_.store(next + 1, std::memory_order_release);
    wake_.fetch_add(1, std::memory_order_release);
    wake_.notify_one();
    ticket = next;
    return true;
  }

  /// Waits until the job of `ticket` has run.
  void Wait(Ticket ticket) {
    const std::atomic<Ticket>& done = places_[ticket % kRoom].done;
    for (Ticket seen = done.load(std::memory_order_acquire); seen < ticket + 1;
         seen = done.load(std::memory_order_acquire)) {
      done.wait(seen, std::memory_order_acquire);
    }
  }

 private:
  /// The job of every kRoom-th ticket, and the last of them that has run (its ticket + 1).
  struct Place {
    Run run = nullptr;
    void* context = nullptr;
    std::size_t argument = 0;
    std::atomic<Ticket> done{0};
  };

  void Work() {
    for (;;) {
      const std::uint32_t wake = wake_.load(std::memory_order_acquire);
      Ticket claimed = claimed_.load(std::memory_order_relaxed);
      if (claimed == given_.load(std::memory_order_acquire)) {
        if (stopping_.load(std::memory_order_relaxed)) return;
        wake_.wait(wake, std::memory_order_acquire);
        continue;
      }
      if (!claimed_.compare_exchange_weak(claimed, claimed + 1, std::memory_order_acq_rel)) continue;
      Place& place = places_[claimed % kRoom];
      place.run(place.context, place.argument);
      place.done.store(claimed + 1, std::memory_order_release);
      place.done.notify_all();
    }
  }

  std::array<Place, kRoom> places_;
  /// Jobs given, and jobs that a thread has taken.
  std::atomic<Ticket> given_{0};
  std::atomic<Ticket> claimed_{0};
  /// Changes with every job given and at the end, for the threads that wait for one.
  std::atomic<std::uint32_t> wake_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace document
