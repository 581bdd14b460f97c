// Ctrl+C (SIGINT) as a request to stop, for a run in the terminal that stops on its own terms.
#pragma once

namespace platform {

/// While it lives, the process's first SIGINT only sets a flag, so the running work can stop
/// and end the process itself; a second one ends the process as SIGINT does by default. One
/// watch at a time; the earlier handling comes back when it goes.
class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  /// Whether SIGINT came since the watch began; safe to call from any thread.
  [[nodiscard]] bool Interrupted() const;
};

}  // namespace platform
