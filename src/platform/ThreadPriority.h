// Running a thread as background work, behind the threads the user waits on.
#pragma once

namespace platform {

/// Lets the calling thread run as background work: when woken it waits for the running
/// thread's turn to end instead of taking its processor, and otherwise gets its share of the
/// processors as before. False when the system refuses; the thread then runs as it did.
[[nodiscard]] bool RunCurrentThreadAsBackground();

}  // namespace platform
