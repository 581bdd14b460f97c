// The checks and the opening state of a GIF export of the model's scenes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "mcp/GifAnimation.h"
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
  std::optional<GifAnimation> gif;  ///< made when the export starts, at the options' size
  std::filesystem::path path;
  std::uint64_t model_id = 0;  ///< the model open when the export started
};

/// What the scene player shows in the frame being added.
struct ScenePlayback {
  bool playing = false;  ///< the scenes play in a loop
  bool moving = false;   ///< the camera glides between scenes
  std::optional<std::uint64_t> current_scene;
};

/// Frames the tour may have before it is refused as too long.
inline constexpr std::uint64_t kMaxAnimationFrames = 18000;

inline constexpr std::int32_t kMaxAnimationSide = 1920;
inline constexpr std::int32_t kMinAnimationFps = 5;
inline constexpr std::int32_t kMaxAnimationFps = 30;

/// Sides within 1..1920 pixels and 5..30 frames per second, then at least two scenes; the
/// first scene is held for the pause time (at least one frame, none held for less than two).
[[nodiscard]] std::expected<AnimationExport, std::string> PlanAnimationExport(
    const application::AnimationExportOptions& options, std::size_t sceneCount,
    const model::SceneTransition& transition);

/// The export's own time: the start plus one frame period for every frame added, so the
/// playback moves on by exactly one period a frame whatever the real frame rate.
[[nodiscard]] std::chrono::steady_clock::time_point AnimationExportClock(const AnimationExport& state);

/// Counts the next frame and sets its delay, so that the delays add up to the exact length
/// (3, 4, 3, 3, 4, 3, ... at 30 frames per second); true, adding nothing, once the camera has
/// glided back to the first scene. Errors when the playback stopped after the held frames
/// (the view changed) and when the tour passes 18000 frames.
[[nodiscard]] std::expected<bool, std::string> AdvanceAnimationExport(AnimationExport& state,
                                                                      const ScenePlayback& playback);
[[nodiscard]] inline std::int64_t AnimationFrameDelay(const AnimationExport& state) { return state.frame_delay; }
/// The first scene has been held for its pause: the playback is due.
[[nodiscard]] inline bool AnimationExportReachedMinimum(const AnimationExport& state) {
  return state.frames_written == state.min_frames;
}
