// The release thread: what it is handed is destroyed off the caller's thread, and what is
// handed over while a hold lives waits until the last hold ends.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "application/src/session/BackgroundRelease.h"

namespace application {
namespace {

/// A value whose destruction is recorded, with the thread that did it.
struct Watched {
  std::atomic<bool> destroyed = false;
  std::atomic<bool> destroyedOffCaller = false;
  /// The scheduling policy of the thread that destroyed it.
  std::atomic<int> destroyerPolicy = -1;
  std::thread::id caller = std::this_thread::get_id();

  std::shared_ptr<int> Make() {
    return {new int(0), [this](const int* value) {
              delete value;
              destroyedOffCaller = std::this_thread::get_id() != caller;
              destroyerPolicy = sched_getscheduler(0);
              destroyed = true;
            }};
  }
  bool WaitForDestruction() const {
    for (int i = 0; i < 10000 && !destroyed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return destroyed;
  }
};

TEST(BackgroundReleaseTest, AHandOverIsDestroyedOffTheCallersThread) {
  BackgroundRelease release;
  Watched watched;
  release.Release(watched.Make());
  EXPECT_TRUE(watched.WaitForDestruction());
  EXPECT_TRUE(watched.destroyedOffCaller);
}

// Woken at the end of a frame, the thread must not take the processor from the window's.
TEST(BackgroundReleaseTest, TheThreadDestroysAsBackgroundWorkAndLeavesTheCallerAsItWas) {
  const int callerPolicy = sched_getscheduler(0);
  BackgroundRelease release;
  Watched watched;
  {
    const BackgroundRelease::Hold hold(release);
    release.Release(watched.Make());
  }
  ASSERT_TRUE(watched.WaitForDestruction());
  EXPECT_EQ(watched.destroyerPolicy, SCHED_BATCH);
  EXPECT_EQ(sched_getscheduler(0), callerPolicy);
}

TEST(BackgroundReleaseTest, WhatIsHandedOverDuringHoldsWaitsForTheLastToEnd) {
  BackgroundRelease release;
  Watched watched;
  std::optional<BackgroundRelease::Hold> outer(std::in_place, release);
  std::optional<BackgroundRelease::Hold> inner(std::in_place, release);
  release.Release(watched.Make());
  inner.reset();
  // Long enough for a thread that was let go to have destroyed it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(watched.destroyed);
  outer.reset();
  EXPECT_TRUE(watched.WaitForDestruction());
  EXPECT_TRUE(watched.destroyedOffCaller);
}

TEST(BackgroundReleaseTest, FinishingDuringAHoldDestroysWhatItHeld) {
  BackgroundRelease release;
  Watched first;
  Watched held;
  release.Release(first.Make());
  const BackgroundRelease::Hold hold(release);
  release.Release(held.Make());
  release.Finish();
  EXPECT_TRUE(first.destroyed);
  EXPECT_TRUE(held.destroyed);
  EXPECT_TRUE(held.destroyedOffCaller);
}

}  // namespace
}  // namespace application
