// The per-frame time budget of plugin work nobody asked for (redraws, overlays, timers, change
// events, finished requests) and the turn rule that keeps refused work from waiting for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace scripting {

/// Keys name one activity of one plugin: the plugin id, a line feed and a word ("timers",
/// "viewport", "events", "fetch", "surface/" and a surface id).
struct FrameBudget {
  std::optional<std::chrono::milliseconds> budget;  ///< none: no limit
  std::int64_t spent = 0;  ///< steady-clock nanoseconds of plugin time in this frame, every run counted
  std::uint64_t frame = 0;
  std::map<std::string, std::uint64_t> waiting;  ///< refused keys, each with the frame it was first refused in
  std::set<std::string> asked;  ///< keys that asked in this frame
  std::optional<std::string> priority;  ///< the key that waited longest; runs this frame whatever was spent

  /// Starts the next frame: nothing spent, keys that stopped asking no longer wait, and the
  /// longest-waiting key (first by bytes among equals) gets priority.
  void BeginFrame();
  /// Whether the activity `key` may run now; a refusal keeps it waiting for a later frame.
  [[nodiscard]] bool TakeTurn(const std::string& key);
  /// The index of the plugin visited `step`-th in this frame among `count` plugins: a different
  /// plugin goes first in each frame.
  [[nodiscard]] std::uint64_t RotatedIndex(std::uint64_t step, std::uint64_t count) const {
    return (frame + step) % count;
  }
};

}  // namespace scripting
