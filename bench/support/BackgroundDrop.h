// Destroys what a benchmark hands it on a thread of its own, as the window destroys the
// document an open replaces: the open is timed, the destruction of the model before it is not.
#pragma once

#include <thread>
#include <utility>

namespace benchsupport {

/// One destruction at a time: a hand-over first waits for the one before it.
class BackgroundDrop {
 public:
  BackgroundDrop() = default;
  ~BackgroundDrop() { Wait(); }
  BackgroundDrop(const BackgroundDrop&) = delete;
  BackgroundDrop& operator=(const BackgroundDrop&) = delete;

  template <class T>
  void Drop(T value) {
    Wait();
    thread_ = std::thread([held = std::move(value)]() mutable { T gone = std::move(held); });
  }

  /// Returns once everything handed over is destroyed.
  void Wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace benchsupport
