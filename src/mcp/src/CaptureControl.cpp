// Capture control: the capture and recording requests and the recording's finish.
#include "mcp/CaptureControl.h"

#include <limits>

namespace mcp {

std::expected<void, std::string> CaptureControl::HandleRequest(const Request& request, Runtime& runtime,
                                                               std::pair<std::uint32_t, std::uint32_t> framebufferSize,
                                                               const model::Camera& camera, std::string version,
                                                               std::int64_t nowMs) {
  switch (request.kind) {
    case RequestKind::RecordingStart: {
      const auto [width, height] = CanvasSizeOr(framebufferSize);
      constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
      return recording_.Start(request, static_cast<std::int32_t>(std::min(width, kMax)),
                              static_cast<std::int32_t>(std::min(height, kMax)), camera, includeInterface_,
                              std::move(version), nowMs);
    }
    case RequestKind::RecordingStop:
      // The shell finishes the recording after the stop's own frame is captured.
      if (!recording_.IsActive()) return std::unexpected(std::string("no recording is active"));
      return {};
    case RequestKind::RecordingMark: {
      auto marked = recording_.Mark(request, nowMs);
      if (marked) {
        constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
        runtime.HoldFor(static_cast<std::int32_t>(std::min(request.durationMs, kMax)));
      }
      return marked;
    }
    case RequestKind::CaptureConfigure:
      // One recording keeps one framing.
      if (recording_.IsActive()) return std::unexpected(std::string("stop recording before changing capture framing"));
      fixedCanvas_ = {request.width, request.height};
      includeInterface_ = request.includeInterface;
      hideAutomation_ = request.hideAutomation;
      return {};
    default:
      return {};
  }
}

std::pair<std::uint32_t, std::uint32_t> CaptureControl::CanvasSizeOr(std::pair<std::uint32_t, std::uint32_t> size) const {
  return fixedCanvas_ ? *fixedCanvas_ : size;
}

float CaptureControl::UiScaleOr(float scale) const { return fixedCanvas_ ? 1.0f : scale; }

std::expected<void, std::string> CaptureControl::FinishRecording(std::string reason, std::int64_t nowMs) {
  recording_.SetFinishReason(std::move(reason));
  if (!recording_.IsActive()) return {};
  return recording_.Finish(nowMs);
}

}  // namespace mcp
