/*
 * Plans an animation export and decides, frame by frame, whether it goes on, is complete or has
 * failed. The plan checks the options and fixes a start time, and the AnimationExport it returns
 * carries the progress between calls. The clock turns the count of written frames into a playback
 * time, and each successful advance raises that count, so a clock read after an advance gives the
 * next frame's time.
 */
#include "app/AnimationExport.h"

#include <fmt/format.h>

#include <cmath>

std::expected<AnimationExport, std::string> PlanAnimationExport(const application::AnimationExportOptions& options,
                                                                std::size_t sceneCount,
                                                                const model::SceneTransition& transition) {
  const auto within = [](std::int32_t value, std::int32_t low, std::int32_t high) {
    return value >= low && value <= high;
  };
  if (!within(options.width, 1, kMaxAnimationSide) || !within(options.height, 1, kMaxAnimationSide) ||
      !within(options.fps, kMinAnimationFps, kMaxAnimationFps)) {
    return std::unexpected(
        fmt::format("Animation sizes must be between 1 and {} pixels, at {} to {} frames per second.",
                    kMaxAnimationSide, kMinAnimationFps, kMaxAnimationFps));
  }
  if (sceneCount < 2) return std::unexpected(std::string("Add at least two scenes to export an animation."));
  AnimationExport plan;
  plan.options = options;
  // A NaN or infinite pause counts as none, because llround has no meaningful result for it.
  const double pause = std::isfinite(transition.pause_time) ? transition.pause_time : 0.0;
  const long long held = std::llround(static_cast<double>(options.fps) * pause);
  // At 30 frames per second a pause of 1.5 s holds 45 frames. Short or negative pauses give 1,
  // which also keeps a negative number out of the unsigned cast.
  plan.min_frames = held < 2 ? 1 : static_cast<std::uint64_t>(held);
  plan.start = std::chrono::steady_clock::now();
  return plan;
}

// Time follows the frame count, not how long rendering takes: 45 frames at 30 per second is start
// plus 1.5 s. Computing it from the total avoids adding up rounding errors.
std::chrono::steady_clock::time_point AnimationExportClock(const AnimationExport& state) {
  const double seconds = static_cast<double>(state.frames_written) / static_cast<double>(state.options.fps);
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
  return state.start + elapsed;
}

// False means the frame was counted and the export goes on; true means it is complete, with no
// frame added.
std::expected<bool, std::string> AdvanceAnimationExport(AnimationExport& state, const ScenePlayback& playback) {
  const std::uint64_t i = state.frames_written;
  // During the opening hold neither the playback state nor the scene flags are looked at.
  if (i >= state.min_frames) {
    if (!playback.playing) {
      return std::unexpected(std::string("The animation export stopped because the view changed."));
    }
    const bool atFirst = playback.current_scene && *playback.current_scene == 0;
    // The loop closes after playback has left scene 0 and come back. Frames continue while it is
    // still moving on scene 0, and the export ends once it stops or passes on.
    if (state.returned_to_first_scene && (!playback.moving || !atFirst)) return true;
    if (state.left_first_scene) {
      state.returned_to_first_scene = atFirst;
    } else {
      state.left_first_scene = !atFirst;
      state.returned_to_first_scene = false;
    }
  }
  // Tested after the end condition, so an animation that completes exactly at the limit still
  // succeeds.
  if (i >= kMaxAnimationFrames) {
    return std::unexpected(
        std::string("The animation is too long to export. Shorten the scenes' glide and pause times."));
  }
  const double fps = static_cast<double>(state.options.fps);
  // The delay is in hundredths of a second, taken as the difference of rounded running totals. At
  // 30 frames per second the delays run 3, 4, 3, so three frames last exactly 10 and no drift
  // builds up.
  state.frame_delay = std::llround(static_cast<double>(i + 1) * 100.0 / fps) -
                      std::llround(static_cast<double>(i) * 100.0 / fps);
  state.frames_written = i + 1;
  return false;
}
