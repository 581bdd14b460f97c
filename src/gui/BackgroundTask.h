// One piece of slow work on a thread of its own, its outcome polled by the owner once a frame.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace gui {

/// Starts `work` on a detached thread; the owner polls TakeResult. Dropping the task is the
/// only way to give it up: the worker then finishes alone and frees what it holds, never
/// touching the owner. Nothing waits or joins. The work must not throw (its failures travel
/// inside T) and must capture by value.
template <typename T>
struct BackgroundTask {
  struct State {
    std::mutex mutex;  // guards result
    std::optional<T> result;
  };

  /// Returns at once; `work` is moved away. Throws std::system_error when no thread starts.
  explicit BackgroundTask(std::function<T()>&& work) : state(std::make_shared<State>()) {
    std::thread([shared = state, job = std::move(work)]() mutable {
      T outcome = job();
      const std::lock_guard lock(shared->mutex);
      shared->result = std::move(outcome);
    }).detach();
  }

  /// Nothing while the work runs; its outcome once it has finished; nothing after that.
  [[nodiscard]] std::optional<T> TakeResult() {
    const std::lock_guard lock(state->mutex);
    std::optional<T> taken = std::move(state->result);
    state->result.reset();
    return taken;
  }

  std::shared_ptr<State> state;
};

}  // namespace gui
