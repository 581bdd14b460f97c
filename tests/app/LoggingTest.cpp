// The application logger: rotation of old logs, line layout, console choice, levels, the
// console-only fallback, flushing and the drain at shutdown.
#include "app/Logging.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike to the callers.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The newline that ends the text adds no empty entry, so the number of entries is the number of
// log lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// The message part of a log line: what follows the "[time] [level] [thread] " prefix.
std::string MessageOf(const std::string& line) {
  // Only the first three "] " marks are skipped, so a message may contain that mark itself: "[t]
  // [info] [42] a] b" gives "a] b". A line with fewer than three fields gives an empty string.
  std::size_t position = 0;
  for (int field = 0; field < 3; ++field) {
    position = line.find("] ", position);
    if (position == std::string::npos) return {};
    position += 2;
  }
  return line.substr(position);
}

/// The fields of a "[YYYY-MM-DD hh:mm:ss.mmm] [level] [thread] message" line.
struct ParsedLine {
  std::tm stamp{};
  std::string level;
  long thread = 0;
  std::string message;
};

// The check is strict: a wrong character in the time stamp, a missing bracket or a thread field
// that is not all digits gives no result. The stamp is returned in the form that mktime takes.
std::optional<ParsedLine> ParseLine(const std::string& line) {
  // d: a digit; every other character must match itself.
  const std::string shape = "[dddd-dd-dd dd:dd:dd.ddd] [";
  // The loop below reads the line at every index of the shape, so a shorter line must be turned
  // away first.
  if (line.size() < shape.size()) return std::nullopt;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (shape[i] == 'd' ? !digit : line[i] != shape[i]) return std::nullopt;
  }
  // The shape is 27 characters long and ends with the bracket that opens the level. With "info"
  // and thread 42 the level ends at 31, the thread runs from 34 to 36 and the message starts at
  // 38.
  const std::size_t levelEnd = line.find("] [", shape.size());
  if (levelEnd == std::string::npos) return std::nullopt;
  const std::size_t threadStart = levelEnd + 3;
  const std::size_t threadEnd = line.find("] ", threadStart);
  if (threadEnd == std::string::npos || threadEnd == threadStart) return std::nullopt;
  ParsedLine parsed;
  parsed.level = line.substr(shape.size(), levelEnd - shape.size());
  // std::stol throws when it finds no number and quietly stops at trailing letters, so the field
  // is checked digit by digit before it is converted.
  for (std::size_t i = threadStart; i < threadEnd; ++i) {
    if (line[i] < '0' || line[i] > '9') return std::nullopt;
  }
  parsed.thread = std::stol(line.substr(threadStart, threadEnd - threadStart));
  parsed.message = line.substr(threadEnd + 2);
  std::tm& t = parsed.stamp;
  // The shape check has already proved that these are digits, so the result needs no check. The
  // milliseconds are not read.
  std::sscanf(line.c_str(), "[%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
              &t.tm_min, &t.tm_sec);
  // std::tm counts years from 1900 and months from 0, so 2024-03 is stored as 124 and 2.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // A negative value lets mktime work out whether daylight saving time applies.
  t.tm_isdst = -1;
  return parsed;
}

// Each test gets a new folder of its own, and running_ records whether the logger still has to be
// shut down. Tests go through Start and Stop so that this flag stays true to the logger's state.
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "plenora-log-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
    // buffer, and the path is taken from the same string afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    log_ = root_ / "plenora.log";
  }
  void TearDown() override {
    // A failed ASSERT leaves the test before its Stop. The logger is then shut down here, before
    // its folder is removed.
    if (running_) ShutDownLogging();
    // With an error code remove_all does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void Start(bool verbose = false, LogConsole console = LogConsole::None) {
    // The path is read at this point, so a test may point log_ elsewhere before it starts the
    // logger.
    SetUpLogging(log_, verbose, console);
    running_ = true;
  }
  void Stop() {
    ShutDownLogging();
    running_ = false;
  }
  // Messages pass through a queue, so the file is complete only after Stop; reading it earlier
  // could miss lines.
  std::vector<std::string> LogLines() const { return Lines(ReadAll(log_)); }

  fs::path root_;
  fs::path log_;
  bool running_ = false;
};

TEST_F(LoggingTest, StartKeepsThePreviousThreeLogs) {
  using Files = std::map<std::string, std::string>;  // suffix ("" for the log) -> content
  struct Case {
    const char* name;
    Files before;
    Files after;  // the backups only; the log itself holds this run's lines
  };
  // Each file moves up by one number and the old .3 is dropped. A gap is not closed: with .1 and
  // .3 but no log, .1 becomes .2, while .3 stays because nothing moves onto it.
  const Case cases[] = {
      {"fresh folder", {}, {}},
      {"log only", {{"", "previous"}}, {{".1", "previous"}}},
      {"full set", {{"", "previous"}, {".1", "one"}, {".2", "two"}, {".3", "three"}},
       {{".1", "previous"}, {".2", "one"}, {".3", "two"}}},
      {"gap at .1", {{"", "previous"}, {".2", "two"}}, {{".1", "previous"}, {".3", "two"}}},
      {"backups without a log", {{".1", "one"}, {".3", "three"}}, {{".2", "one"}, {".3", "three"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so whatever the last one left is removed before this one's files
    // are written.
    for (const char* suffix : {"", ".1", ".2", ".3"}) fs::remove(log_.string() + suffix);
    for (const auto& [suffix, content] : c.before) std::ofstream(log_.string() + suffix) << content;

    Start();
    spdlog::info("this run");
    Stop();

    for (const char* suffix : {".1", ".2", ".3"}) {
      SCOPED_TRACE(suffix);
      const auto expected = c.after.find(suffix);
      const fs::path backup = log_.string() + suffix;
      if (expected == c.after.end()) {
        EXPECT_FALSE(fs::exists(backup));
      } else {
        EXPECT_EQ(ReadAll(backup), expected->second);
      }
    }
    const std::vector<std::string> lines = LogLines();
    // Starting writes no line of its own when the file opens, so the probe and the shutdown line
    // are all there is.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MessageOf(lines[0]), "this run");
    EXPECT_EQ(MessageOf(lines[1]), "Shutting down the application logger.");
    EXPECT_FALSE(fs::exists(log_.string() + ".4"));
  }
}

TEST_F(LoggingTest, LinesCarryLocalTimeLevelAndThread) {
  // A fixed offset that no time zone database is needed for; UTC stamps would be 5.5 h off.
  const char* previousZone = std::getenv("TZ");
  // The value is copied because the pointer from getenv may no longer be valid once setenv changes
  // the variable.
  const std::optional<std::string> savedZone =
      previousZone ? std::optional<std::string>(previousZone) : std::nullopt;
  // POSIX zone strings count westward, so -05:30 means a local time 5.5 hours ahead of UTC.
  setenv("TZ", "PLN-05:30", 1);
  tzset();

  Start();
  spdlog::info("info probe");
  spdlog::warn("warn probe");
  spdlog::error("error probe");
  spdlog::critical("critical probe");
  Stop();
  const std::time_t now = std::time(nullptr);

  const std::vector<std::string> lines = LogLines();
  // Four probes and the shutdown line; the loop below compares the probes only.
  ASSERT_EQ(lines.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {{"info", "info probe"},
                                                          {"warning", "warn probe"},
                                                          {"error", "error probe"},
                                                          {"critical", "critical probe"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(lines[i]);
    std::optional<ParsedLine> parsed = ParseLine(lines[i]);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->level, expected[i].first);
    EXPECT_EQ(parsed->message, expected[i].second);
    // The thread that logged, not the writing worker.
    EXPECT_EQ(parsed->thread, static_cast<long>(gettid()));
    // mktime reads the stamp as local time, so the test zone must still be set here and is put
    // back only after the loop. A UTC stamp would be off by 19800 seconds, far beyond the 60
    // allowed.
    EXPECT_LE(std::abs(std::difftime(std::mktime(&parsed->stamp), now)), 60.0);
  }

  if (savedZone) {
    setenv("TZ", savedZone->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(LoggingTest, VerboseAddsDebugLines) {
  // Both rounds use the same path. The second start moves the first log aside, so LogLines returns
  // the current round's lines only. Trace lines are left out in both.
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    Start(verbose);
    spdlog::trace("trace line");
    spdlog::debug("debug line");
    spdlog::info("info line");
    Stop();
    std::vector<std::string> messages;
    for (const std::string& line : LogLines()) messages.push_back(MessageOf(line));
    std::vector<std::string> expected;
    if (verbose) expected.push_back("debug line");
    expected.push_back("info line");
    expected.push_back("Shutting down the application logger.");
    EXPECT_EQ(messages, expected);
  }
}

TEST_F(LoggingTest, ConsoleSinkWritesToTheChosenStreamOnly) {
  struct Case {
    const char* name;
    LogConsole console;
    bool onOut;
    bool onErr;
  };
  const Case cases[] = {{"none", LogConsole::None, false, false},
                        {"standard output", LogConsole::StandardOutput, true, false},
                        {"standard error", LogConsole::StandardError, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Start(false, c.console);
    spdlog::info("console probe");
    Stop();
    // The captures are read after Stop, when the queued lines have been written; reading them
    // earlier could miss some.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string line = "] [info] [";
    for (const auto& [text, expected] : {std::pair{out, c.onOut}, std::pair{err, c.onErr}}) {
      if (expected) {
        const std::vector<std::string> lines = Lines(text);
        ASSERT_EQ(lines.size(), 2u) << text;
        EXPECT_NE(lines[0].find(line), std::string::npos) << text;
        EXPECT_EQ(MessageOf(lines[0]), "console probe");
        EXPECT_EQ(MessageOf(lines[1]), "Shutting down the application logger.");
      } else {
        EXPECT_EQ(text, "");
      }
    }
    // The file receives the lines whatever the console choice.
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(MessageOf(LogLines()[0]), "console probe");
  }
}

TEST_F(LoggingTest, UnopenableFileFallsBackToTheConsole) {
  // A path that leads through a regular file cannot be opened whatever the user's rights are, so
  // this also works when the tests run as root.
  std::ofstream(root_ / "blocker") << "a file where a folder is needed";
  log_ = root_ / "blocker" / "plenora.log";

  ::testing::internal::CaptureStdout();
  Start(false, LogConsole::StandardOutput);
  spdlog::info("still logged");
  Stop();
  const std::vector<std::string> lines = Lines(::testing::internal::GetCapturedStdout());

  // The warning has to come first, ahead of anything the program logs, followed by the probe and
  // the shutdown line.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("] [warning] ["), std::string::npos) << lines[0];
  const std::string warning = MessageOf(lines[0]);
  const std::string prefix = "Logging to the console only: ";
  ASSERT_TRUE(warning.starts_with(prefix)) << warning;
  // The text of the reason depends on the system, so only its presence is checked.
  EXPECT_GT(warning.size(), prefix.size()) << "the reason is missing";
  EXPECT_EQ(MessageOf(lines[1]), "still logged");
  EXPECT_EQ(MessageOf(lines[2]), "Shutting down the application logger.");
  // The logger must not delete the file in its way to make room for a folder.
  EXPECT_TRUE(fs::is_regular_file(root_ / "blocker"));
}

TEST_F(LoggingTest, ShutdownWritesEveryQueuedMessageThenItsOwnLineLast) {
  // Far more messages than the queue holds: a full queue must make the loggers wait.
  constexpr int kThreads = 4;
  // Four threads with 5000 messages each make 20000 lines, and the shutdown line brings the file
  // to 20001.
  constexpr int kPerThread = 5000;
  Start();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) spdlog::info("thread {} message {}", t, i);
    });
  }
  // All loggers must be done before Stop; otherwise a message could arrive after the drain and the
  // line count would vary.
  for (std::thread& thread : threads) thread.join();
  Stop();

  // Logged after shutdown: goes to standard output, not into the closed file.
  ::testing::internal::CaptureStdout();
  spdlog::info("logged during exit");
  const std::string afterShutdown = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(afterShutdown.find("logged during exit"), std::string::npos);
  // spdlog's own initial logger has an empty name, so this shows that the asynchronous logger is
  // no longer the default.
  EXPECT_EQ(spdlog::default_logger()->name(), "");

  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kPerThread + 1));
  EXPECT_EQ(MessageOf(lines.back()), "Shutting down the application logger.");
  // Holds the index expected next from each thread. Lines of different threads may mix freely, but
  // a lost, doubled or reordered message breaks the sequence of its own thread.
  std::vector<int> next(kThreads, 0);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    int thread = -1;
    int index = -1;
    // These checks must end the test when they fail, because the parsed thread number is used as
    // an index into next.
    ASSERT_EQ(std::sscanf(MessageOf(lines[i]).c_str(), "thread %d message %d", &thread, &index), 2)
        << lines[i];
    ASSERT_GE(thread, 0);
    ASSERT_LT(thread, kThreads);
    // Each thread's messages arrive complete and in the order it logged them.
    ASSERT_EQ(index, next[thread]) << lines[i];
    ++next[thread];
  }
}

TEST_F(LoggingTest, CriticalMessagesReachTheFileAtOnce) {
  // The child stops without any exit-time flush, before the 2-second periodic flush is due:
  // only the flush on critical level can have put the lines into the file.
  EXPECT_EXIT(
      {
        SetUpLogging(log_, false, LogConsole::None);
        spdlog::info("queued before");
        spdlog::critical("about to stop");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        _exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  // The child process did the logging and this process never started a logger, so there is nothing
  // to stop. The absent shutdown line confirms that the child ended without a drain. "queued
  // before" is there too because it was ahead of the critical line in the queue.
  std::vector<std::string> messages;
  for (const std::string& line : LogLines()) messages.push_back(MessageOf(line));
  EXPECT_EQ(messages, (std::vector<std::string>{"queued before", "about to stop"}));
}

TEST_F(LoggingTest, DefaultLoggerIsTheAsynchronousOne) {
  Start();
  EXPECT_EQ(spdlog::default_logger()->name(), "async_logger");
  // The logger must be both the default and registered by name, and both must lead to the same
  // object.
  EXPECT_EQ(spdlog::get("async_logger"), spdlog::default_logger());
  Stop();
  // spdlog returns null for a name that is not registered, so shutdown has to remove the logger
  // from the registry as well as replace the default.
  EXPECT_EQ(spdlog::get("async_logger"), nullptr);
}

}  // namespace
