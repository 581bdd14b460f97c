// Ctrl+C as a request to stop: the first SIGINT is only noted while a watch lives, and the
// earlier handling comes back after it.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/Interrupt.h"

namespace {

volatile std::sig_atomic_t g_earlierCalls = 0;
void Earlier(int) { g_earlierCalls = g_earlierCalls + 1; }

TEST(InterruptWatch, NotesTheFirstSigintAndGivesTheEarlierHandlingBack) {
  const auto before = std::signal(SIGINT, Earlier);
  {
    const platform::InterruptWatch watch;
    EXPECT_FALSE(watch.Interrupted());
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_TRUE(watch.Interrupted()) << "the process goes on and the run can stop itself";
    EXPECT_EQ(g_earlierCalls, 0);
  }
  // A new watch starts without the old request.
  {
    const platform::InterruptWatch again;
    EXPECT_FALSE(again.Interrupted());
  }
  ASSERT_EQ(std::raise(SIGINT), 0);
  EXPECT_EQ(g_earlierCalls, 1);
  std::signal(SIGINT, before);
}

TEST(InterruptWatchDeathTest, ASecondSigintEndsTheProcessAsSigintDoes) {
  EXPECT_EXIT(
      {
        std::signal(SIGINT, SIG_DFL);
        const platform::InterruptWatch watch;
        std::raise(SIGINT);
        std::raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
