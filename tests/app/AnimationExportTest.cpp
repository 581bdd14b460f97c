// The animation export's progress: frame delays, the end of the tour, its limits and its clock.
#include "app/AnimationExport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

AnimationExport Planned(std::int32_t fps, double pause) {
  model::SceneTransition transition;
  transition.pause_time = pause;
  auto plan = PlanAnimationExport({32, 24, fps}, 3, transition);
  EXPECT_TRUE(plan.has_value());
  return plan ? std::move(*plan) : AnimationExport{};
}

constexpr ScenePlayback kHeld{.playing = false, .moving = false, .current_scene = 0};

ScenePlayback Gliding(std::uint64_t scene) { return {.playing = true, .moving = true, .current_scene = scene}; }
ScenePlayback Pausing(std::uint64_t scene) { return {.playing = true, .moving = false, .current_scene = scene}; }

TEST(AnimationExportAdvanceTest, DelaysAddUpToTheExactLength) {
  AnimationExport state = Planned(30, 0.0);
  std::vector<std::int64_t> delays;
  for (int i = 0; i < 6; ++i) {
    const auto more = AdvanceAnimationExport(state, i == 0 ? kHeld : Gliding(1));
    ASSERT_TRUE(more.has_value()) << more.error();
    EXPECT_FALSE(*more);
    delays.push_back(AnimationFrameDelay(state));
  }
  EXPECT_EQ(delays, (std::vector<std::int64_t>{3, 4, 3, 3, 4, 3}));
  EXPECT_EQ(state.frames_written, 6u);

  // Every rate: n frames last n / fps seconds to the hundredth.
  for (std::int32_t fps = kMinAnimationFps; fps <= kMaxAnimationFps; ++fps) {
    SCOPED_TRACE(fps);
    AnimationExport rate = Planned(fps, 0.0);
    std::int64_t total = 0;
    for (int i = 0; i < 997; ++i) {
      ASSERT_TRUE(AdvanceAnimationExport(rate, i == 0 ? kHeld : Gliding(2)).has_value());
      total += AnimationFrameDelay(rate);
    }
    EXPECT_EQ(total, std::llround(997 * 100.0 / fps));
  }
}

TEST(AnimationExportAdvanceTest, TheTourEndsWhenTheGlideBackToTheFirstSceneEnds) {
  // Held for 5 frames (0.5 s at 10 fps), then two scenes visited and the glide back.
  AnimationExport state = Planned(10, 0.5);
  ASSERT_EQ(state.min_frames, 5u);
  const std::vector<ScenePlayback> tour = {kHeld,      kHeld,      kHeld,      kHeld,      kHeld,
                                           Gliding(1), Gliding(1), Pausing(1), Gliding(2), Pausing(2),
                                           Gliding(0), Gliding(0), Gliding(0)};
  for (const ScenePlayback& frame : tour) {
    const auto more = AdvanceAnimationExport(state, frame);
    ASSERT_TRUE(more.has_value()) << more.error();
    ASSERT_FALSE(*more);
  }
  EXPECT_EQ(state.frames_written, tour.size());
  // The camera has arrived: the tour is complete, nothing more is counted.
  for (int i = 0; i < 2; ++i) {
    const auto more = AdvanceAnimationExport(state, Pausing(0));
    ASSERT_TRUE(more.has_value());
    EXPECT_TRUE(*more);
    EXPECT_EQ(state.frames_written, tour.size());
  }

  // The playback passing scene 0 while still at its start does not end the tour early, and
  // a glide that moves on to another scene does.
  AnimationExport early = Planned(10, 0.0);
  for (const ScenePlayback& frame : {kHeld, Pausing(0), Gliding(1), Gliding(0)}) {
    const auto more = AdvanceAnimationExport(early, frame);
    ASSERT_TRUE(more.has_value());
    EXPECT_FALSE(*more);
  }
  EXPECT_TRUE(*AdvanceAnimationExport(early, Gliding(1)));
}

TEST(AnimationExportAdvanceTest, StoppedPlaybackAndEndlessToursAreRefused) {
  const std::string kViewChanged = "The animation export stopped because the view changed.";
  const std::string kTooLong = "The animation is too long to export. Shorten the scenes' glide and pause times.";
  // Not playing is expected while the first scene is held, not after.
  AnimationExport held = Planned(10, 0.3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AdvanceAnimationExport(held, kHeld).has_value());
  const auto stopped = AdvanceAnimationExport(held, kHeld);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), kViewChanged);
  EXPECT_EQ(held.frames_written, 3u);

  AnimationExport endless = Planned(30, 0.0);
  std::uint64_t added = 0;
  for (;;) {
    const auto more = AdvanceAnimationExport(endless, added == 0 ? kHeld : Gliding(1));
    if (!more) {
      EXPECT_EQ(more.error(), kTooLong);
      break;
    }
    ASSERT_FALSE(*more);
    ++added;
    ASSERT_LE(added, kMaxAnimationFrames);
  }
  EXPECT_EQ(added, 18000u);
  EXPECT_EQ(endless.frames_written, 18000u);
}

TEST(AnimationExportClockTest, MovesOnByOneFramePeriodPerAddedFrame) {
  AnimationExport state = Planned(30, 0.0);
  const auto start = state.start;
  EXPECT_EQ(AnimationExportClock(state), start);
  ASSERT_TRUE(AdvanceAnimationExport(state, kHeld).has_value());
  EXPECT_EQ(AnimationExportClock(state) - start, std::chrono::nanoseconds(33333333));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(AdvanceAnimationExport(state, Gliding(1)).has_value());
  EXPECT_EQ(AnimationExportClock(state) - start, std::chrono::nanoseconds(100000000));
  // The clock stands still between frames, whatever the real time does.
  EXPECT_EQ(AnimationExportClock(state), AnimationExportClock(state));
  state.frames_written = 18000;
  EXPECT_EQ(AnimationExportClock(state) - start, std::chrono::seconds(600));
}

}  // namespace
