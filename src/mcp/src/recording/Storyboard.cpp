// The storyboard document: its header, the frame entries and their durations, which add up
// to the time from the first frame to the last close without drift.
#include <utility>

#include "mcp/src/recording/RecordingState.h"

namespace mcp {

namespace {

// The document grows in stages: StoryboardHeader lays out empty frame and marker lists, FrameEntry
// supplies entries with a provisional duration, and CloseLastFrame sets the real one when the next
// frame or the finish arrives. DropFailedFrames runs last and gives the time of lost frames to
// their neighbours. The total in `assignedMs` links one close to the next.
nlohmann::json Triple(double x, double y, double z) { return nlohmann::json::array({x, y, z}); }

}  // namespace

nlohmann::json StoryboardHeader(const std::string& title, std::int32_t width, std::int32_t height, std::int32_t fps,
                                bool includeInterface, const std::string& version, const model::Camera& camera) {
  const auto& eye = camera.GetEye();
  const auto& target = camera.GetTarget();
  const auto& up = camera.GetUp();
  return {{"build", version},
          {"camera",
           {{"eye", Triple(eye.x, eye.y, eye.z)},
            {"fieldOfView", camera.GetFieldOfView()},
            {"perspective", camera.IsPerspective()},
            {"target", Triple(target.x, target.y, target.z)},
            {"up", Triple(up.x, up.y, up.z)}}},
          {"capture_size", {{"height", height}, {"width", width}}},
          {"fps", fps},
          {"frames", nlohmann::json::array()},
          {"include_interface", includeInterface},
          {"markers", nlohmann::json::array()},
          {"title", title.empty() ? std::string("PLENORA / EXPLAINER") : title},
          {"view_height", height},
          {"width", width < 480 ? 480 : width}};
}

nlohmann::json Recording::Impl::FrameEntry(const std::string& image, std::uint64_t renderedFrame,
                                           const InteractionState& interaction, std::int64_t nowMs) const {
  // The frame interval to the nearest 10 ms, a remainder of 5 going up.
  const std::int64_t provisional = std::max<std::int64_t>(10, ((1000 / status.fps + 5) / 10) * 10);
  // At 60 fps, 1000 / 60 is 16 and the provisional duration 20; at 30 fps, 33 gives 30.
  nlohmann::json entry = {{"caption", caption},
                          {"duration_ms", provisional},
                          {"image", image},
                          {"keys", keys},
                          {"label", label},
                          {"rendered_frame", renderedFrame},
                          {"state",
                           {{"active_tool", interaction.activeTool},
                            {"copy_mode", interaction.copyMode},
                            {"inference_lock", interaction.inferenceLock},
                            {"measurement_text", interaction.measurementText},
                            {"selection_count", interaction.selectionCount}}},
                          {"timestamp_ms", nowMs - startMs}};
  // Before the first input the key is left out, not stored as null.
  if (!pointer.is_null()) entry["pointer"] = pointer;
  return entry;
}

// Rounds the time since the first frame and subtracts what earlier frames were given, so rounding
// errors do not add up. Closes at 33, 67 and 100 ms round to 30, 70 and 100, giving durations 30,
// 40 and 30.
void Recording::CloseLastFrame(std::int64_t nowMs) {
  Impl& s = *impl_;
  if (!s.storyboard.is_object()) return;
  nlohmann::json& frames = s.storyboard["frames"];
  if (frames.empty()) return;
  std::int64_t rounded = ((nowMs - s.firstFrameMs + 5) / 10) * 10;
  if (rounded < 11) rounded = 10;
  std::int64_t duration = rounded - s.assignedMs;
  // No frame gets less than 10 ms. The excess stays in `assignedMs` and shortens later frames:
  // closes at 2, 4 and 40 ms give 10, 10 and 20.
  if (duration < 11) duration = 10;
  frames.back()["duration_ms"] = duration;
  s.assignedMs += duration;
}

// Walks the entries and `failed` together, which needs `failed` ascending and without repeats. A
// lost frame's time goes to the kept frame before it: 30, 40, 30 without frame 1 becomes 70, 30.
// If every frame failed, the list ends up empty.
void Recording::DropFailedFrames(const std::vector<std::uint64_t>& failed) {
  Impl& s = *impl_;
  if (failed.empty() || !s.storyboard.is_object()) return;
  nlohmann::json& frames = s.storyboard["frames"];
  nlohmann::json kept = nlohmann::json::array();
  std::size_t p = 0;
  std::int64_t carry = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::int64_t duration = frames[i]["duration_ms"].get<std::int64_t>();
    if (p < failed.size() && failed[p] == i) {
      ++p;
      if (kept.empty()) {
        // With no kept frame before it, the time waits for the first one that follows: 30, 40, 30
        // without frame 0 also becomes 70, 30.
        carry += duration;
      } else {
        kept.back()["duration_ms"] = kept.back()["duration_ms"].get<std::int64_t>() + duration;
      }
      continue;
    }
    kept.push_back(std::move(frames[i]));
    if (kept.size() == 1) kept.back()["duration_ms"] = duration + carry;
  }
  frames = std::move(kept);
  // From here the count is that of the listed frames; image names keep their original numbers,
  // gaps included.
  s.status.frames = frames.size();
}

}  // namespace mcp
