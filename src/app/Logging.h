// The windowed application's logger: one asynchronous default logger over a console sink and
// a rotated log file.
#pragma once

#include <filesystem>

/// Which console stream, if any, receives log lines.
enum class LogConsole {
  None = 0,
  StandardOutput = 1,
  StandardError = 2,  ///< while the agent protocol owns standard output
};

/// Makes "async_logger" the default logger: the chosen console sink, then a file sink on
/// `logFile` (truncated), written by one worker thread from a queue of 8192 messages that
/// blocks the caller when full. The three previous logs are kept as `logFile` with ".1"
/// (newest), ".2" and ".3" appended. Level debug when `verbose`, otherwise info; critical
/// messages are flushed at once, everything else at least every 2 seconds. A file that cannot
/// be opened leaves the console sink alone and logs the warning
/// "Logging to the console only: {reason}". Call once, before any other thread logs.
void SetUpLogging(const std::filesystem::path& logFile, bool verbose, LogConsole console);

/// Logs "Shutting down the application logger.", writes out and flushes everything queued,
/// stops the logger's threads and leaves a synchronous standard-output logger as the default
/// for whatever is logged during process exit.
void ShutDownLogging();
