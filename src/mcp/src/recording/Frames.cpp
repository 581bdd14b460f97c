// Admitting a recording frame: the file name, the writers' queue, the storyboard entry and
// the step of the frame-rate grid.
#include <fmt/format.h>

#include <memory>
#include <utility>

#include "mcp/src/recording/RecordingState.h"

namespace mcp {

// Each capture becomes a queued encoding job and a storyboard entry: Capture wraps finished PNG
// bytes as an encoder and passes them to CaptureFrame, which changes the storyboard and counters
// only after the pool has admitted the job. The running frame count is both the file number and
// the entry's index, so Finish can match failed frame numbers to entries.
std::string RecordingFrameName(std::uint64_t frame) { return fmt::format("frame-{:06}.png", frame); }

std::expected<void, std::string> Recording::Capture(std::vector<std::uint8_t> png, std::uint64_t renderedFrame,
                                                    const InteractionState& state, std::int64_t nowMs) {
  const std::uint64_t size = png.size();
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(png));
  FrameEncoder encoder = [bytes]() -> std::expected<std::vector<std::uint8_t>, std::string> { return *bytes; };
  return CaptureFrame(std::move(encoder), size, renderedFrame, state, nowMs);
}

std::expected<void, std::string> Recording::CaptureFrame(FrameEncoder encoder, std::uint64_t byteCount,
                                                         std::uint64_t renderedFrame, const InteractionState& state,
                                                         std::int64_t nowMs) {
  Impl& s = *impl_;
  if (!s.status.active) return std::unexpected(std::string("no recording is active"));
  const std::string image = RecordingFrameName(s.status.frames);
  if (!encoder) return std::unexpected(std::string("recording frame has no encoder"));
  if (auto admitted = s.writers->Admit(s.status.frames, s.directory / image, std::move(encoder), byteCount);
      !admitted) {
    return admitted;
  }
  nlohmann::json& frames = s.storyboard["frames"];
  if (frames.empty()) {
    s.firstFrameMs = nowMs;
  } else {
    CloseLastFrame(nowMs);
  }
  // The slot then moves past `nowMs`, so a late frame skips missed slots. At 30 fps slots open 4
  // ms early, at -4, 29 and 62 ms; a frame at 40 leaves slot 2 next.
  frames.push_back(s.FrameEntry(image, renderedFrame, state, nowMs));
  while (s.SlotStartMs(s.frameSlot) <= nowMs) ++s.frameSlot;
  s.frameForced = false;
  ++s.status.frames;
  return {};
}

}  // namespace mcp
