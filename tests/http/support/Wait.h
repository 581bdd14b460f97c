// Bounded waits for what other threads do: the tests never wait longer than `kLongWait`.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace http_testing {

inline constexpr std::chrono::seconds kLongWait{20};

/// Polls `condition` until it holds or `limit` passes; whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = kLongWait) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

/// Runs `work` on a thread and waits (bounded) for it to return; whether it did. A thread that
/// does not return is left running, so the test fails instead of hanging.
template <typename Work>
bool ReturnsWithin(Work work, std::chrono::milliseconds limit = kLongWait) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread runner([done, work = std::move(work)]() mutable {
    work();
    done->store(true);
  });
  const bool returned = WaitUntil([&] { return done->load(); }, limit);
  if (returned) {
    runner.join();
  } else {
    runner.detach();
  }
  return returned;
}

}  // namespace http_testing
