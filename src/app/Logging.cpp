// The application logger on spdlog: rotation of old logs, sinks, levels and flushing.
#include "app/Logging.h"

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace {

constexpr std::size_t kQueueSize = 8192;
constexpr std::size_t kWorkerThreads = 1;
// Counts the older logs only; the live file comes on top of them.
constexpr int kKeptLogs = 3;
constexpr auto kFlushInterval = std::chrono::seconds(2);
// The %^ and %$ marks bound the part a colour sink paints, here the level name; %e is milliseconds
// and %t the thread id.
constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] [%t] %v";

// Number 0 is the live log itself, so the rotation can treat it as the first source.
std::filesystem::path WithSuffix(const std::filesystem::path& logFile, int n) {
  if (n == 0) return logFile;
  return std::filesystem::path(logFile.native() + "." + std::to_string(n));
}

/// Shifts log -> .1 -> .2 -> .3, dropping the old .3. A file that cannot be moved stays put.
void RotateLogs(const std::filesystem::path& logFile) {
  // Runs from the oldest down, so each target has already been moved on: .2 to .3, .1 to .2, then
  // the log to .1. The other way round, the first move would overwrite .1 before it was kept.
  for (int n = kKeptLogs; n >= 1; --n) {
    const std::filesystem::path source = WithSuffix(logFile, n - 1);
    const std::filesystem::path target = WithSuffix(logFile, n);
    std::error_code error;
    // symlink_status looks at a link itself, so a dangling link is moved too. A missing source
    // skips the step and leaves its target in place.
    if (!std::filesystem::exists(std::filesystem::symlink_status(source, error))) continue;
    std::filesystem::remove(target, error);
    std::filesystem::rename(source, target, error);
  }
}

}  // namespace

void SetUpLogging(const std::filesystem::path& logFile, bool verbose, LogConsole console) {
  // The pool must exist before the logger below is given it.
  spdlog::init_thread_pool(kQueueSize, kWorkerThreads);

  // Has to precede the file sink, which truncates the file and would wipe the previous run's log.
  RotateLogs(logFile);

  std::shared_ptr<spdlog::sinks::basic_file_sink_mt> fileSink;
  std::string fileFailure;
  try {
    fileSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(logFile.string(),
                                                                   /*truncate=*/true);
  } catch (const spdlog::spdlog_ex& error) {
    // Held back until the new default logger exists and can report it.
    fileFailure = error.what();
  }

  // Colours only when the stream is a terminal.
  constexpr auto kColours = spdlog::color_mode::automatic;
  std::vector<spdlog::sink_ptr> sinks;
  switch (console) {
    case LogConsole::None:
      break;
    case LogConsole::StandardOutput:
      sinks.push_back(std::make_shared<spdlog::sinks::stdout_color_sink_mt>(kColours));
      break;
    case LogConsole::StandardError:
      sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>(kColours));
      break;
  }
  if (fileSink) sinks.push_back(fileSink);

  auto logger = std::make_shared<spdlog::async_logger>("async_logger", sinks.begin(), sinks.end(),
                                                       spdlog::thread_pool(),
                                                       spdlog::async_overflow_policy::block);
  // Comes before the level, flush and pattern calls, which act on the loggers registered at that
  // moment.
  spdlog::set_default_logger(logger);
  spdlog::set_level(verbose ? spdlog::level::debug : spdlog::level::info);
  spdlog::flush_on(spdlog::level::critical);
  spdlog::flush_every(kFlushInterval);
  spdlog::set_pattern(kPattern, spdlog::pattern_time_type::local);

  if (!fileSink) spdlog::warn("Logging to the console only: {}", fileFailure);
}

void ShutDownLogging() {
  spdlog::info("Shutting down the application logger.");
  // A flush is queued behind every message, so the worker writes them all before it stops.
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  spdlog::shutdown();

  // shutdown() also drops the default logger, so a later log call would have none to use. The
  // replacement is synchronous because the worker thread is gone.
  auto console =
      std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("", std::move(console)));
}
