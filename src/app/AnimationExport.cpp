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
  const double pause = std::isfinite(transition.pause_time) ? transition.pause_time : 0.0;
  const long long held = std::llround(static_cast<double>(options.fps) * pause);
  plan.min_frames = held < 2 ? 1 : static_cast<std::uint64_t>(held);
  plan.start = std::chrono::steady_clock::now();
  return plan;
}
