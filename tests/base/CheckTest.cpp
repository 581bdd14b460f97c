// A failed check logs the condition, source position and message at critical level, then stops.
#include "base/Check.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace {

// Death tests read standard error, so the default logger is pointed there inside the child.
void UseStderrLogger() {
  spdlog::set_default_logger(spdlog::stderr_logger_st("check_test"));
  spdlog::set_pattern("[%l] %v");
}

int CountDown(int n) {
  CHECK(n > 0, "count {} must stay positive", n);
  return n - 1;
}

TEST(CheckDeathTest, FailedCheckLogsCriticalLineAndAborts) {
  EXPECT_DEATH(
      {
        UseStderrLogger();
        CountDown(0);
      },
      "\\[critical\\] CHECK FAILED: n > 0  \\[.*tests/base/CheckTest\\.cpp:[0-9]+\\] count 0 must "
      "stay positive");
}

TEST(CheckDeathTest, MessageWithoutArguments) {
  EXPECT_DEATH(
      {
        UseStderrLogger();
        CHECK(false, "unreachable state");
      },
      "CHECK FAILED: false  \\[.*:[0-9]+\\] unreachable state");
}

TEST(CheckDeathTest, PassingCheckDoesNothing) {
  EXPECT_EQ(CountDown(3), 2);
}

}  // namespace
