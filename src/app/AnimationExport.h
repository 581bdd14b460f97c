// The checks and the opening state of a GIF export of the model's scenes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "model/Scene.h"

namespace application {

struct AnimationExportOptions {
  std::int32_t width = 0;  ///< pixels
  std::int32_t height = 0;
  std::int32_t fps = 0;

  friend bool operator==(const AnimationExportOptions&, const AnimationExportOptions&) = default;
};

}  // namespace application

/// A GIF export's progress through the tour of the scenes.
struct AnimationExport {
  application::AnimationExportOptions options;
  std::chrono::steady_clock::time_point start;
  std::uint64_t min_frames = 1;  ///< frames that hold the first scene before the playback
  std::uint64_t frames_written = 0;
  bool left_first_scene = false;
  bool returned_to_first_scene = false;
  std::int64_t frame_delay = 0;  ///< hundredths of a second
};

inline constexpr std::int32_t kMaxAnimationSide = 1920;
inline constexpr std::int32_t kMinAnimationFps = 5;
inline constexpr std::int32_t kMaxAnimationFps = 30;

/// Sides within 1..1920 pixels and 5..30 frames per second, then at least two scenes; the
/// first scene is held for the pause time (at least one frame, none held for less than two).
[[nodiscard]] std::expected<AnimationExport, std::string> PlanAnimationExport(
    const application::AnimationExportOptions& options, std::size_t sceneCount,
    const model::SceneTransition& transition);
