// The steady clock the tools read for double-click windows: the session's clock when it
// set one (tests set it, so no test sleeps), else the system's steady clock.
#pragma once

#include <chrono>
#include <functional>

namespace tools {

using ToolTime = std::chrono::steady_clock::time_point;
using ToolClock = std::function<ToolTime()>;

/// The clock's time; steady_clock::now() for an empty clock.
[[nodiscard]] inline ToolTime Now(const ToolClock& clock) {
  return clock ? clock() : std::chrono::steady_clock::now();
}

/// At most `window` after `earlier` (a later time than `now` never counts).
[[nodiscard]] inline bool WithinWindow(ToolTime earlier, ToolTime now, std::chrono::nanoseconds window) {
  return now >= earlier && now - earlier <= window;
}

/// The double-click window of the tools.
inline constexpr std::chrono::milliseconds kDoubleClickWindow{500};

}  // namespace tools
