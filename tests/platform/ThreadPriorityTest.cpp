// Background threads: the calling thread, and only it, runs as background work.
#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/ThreadPriority.h"

namespace platform {
namespace {

TEST(ThreadPriorityTest, OnlyTheCallingThreadBecomesBackgroundWork) {
  const int callerPolicy = sched_getscheduler(0);
  ASSERT_NE(callerPolicy, SCHED_BATCH);
  bool applied = false;
  int before = -1;
  int after = -1;
  std::thread worker([&] {
    before = sched_getscheduler(0);
    applied = RunCurrentThreadAsBackground();
    after = sched_getscheduler(0);
  });
  worker.join();
  EXPECT_EQ(before, callerPolicy);
  EXPECT_TRUE(applied);
  EXPECT_EQ(after, SCHED_BATCH);
  EXPECT_EQ(sched_getscheduler(0), callerPolicy);
}

}  // namespace
}  // namespace platform
