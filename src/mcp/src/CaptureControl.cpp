// Capture framing set by capture_configure, the recording requests and the recording's finish.
#include "mcp/CaptureControl.h"

#include <algorithm>
#include <limits>

#include "mcp/Runtime.h"

namespace mcp {

namespace {

// Keeps the framing that capture_configure sets and passes the recording requests on to the one
// Recording. A recording start reads the canvas and interface flag stored here, so a configure has
// to come before it. The shell reads the same settings back each frame, and ends a recording
// through FinishRecording once the stop's frame is captured.
std::int32_t ClampToInt32(std::uint32_t value) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::int32_t>::max();
  // Capping first keeps the cast from turning negative: 3000000000 becomes 2147483647.
  return static_cast<std::int32_t>(std::min(value, kMax));
}

}  // namespace

std::expected<void, std::string> CaptureControl::HandleRequest(const Request& request, Runtime& runtime,
                                                               Size framebuffer, const model::Camera& camera,
                                                               std::string version, std::int64_t nowMs) {
  switch (request.kind) {
    case RequestKind::RecordingStart: {
      // A configured 960 x 640 canvas wins over a 1920 x 1080 framebuffer.
      const auto [width, height] = CanvasSizeOr(framebuffer);
      return recording_.Start(request, ClampToInt32(width), ClampToInt32(height), camera, include_interface_,
                              std::move(version), nowMs);
    }
    case RequestKind::RecordingStop:
      // The shell finishes the recording after the stop's own frame is captured.
      if (!recording_.IsActive()) return std::unexpected(std::string("no recording is active"));
      return {};
    case RequestKind::RecordingMark: {
      auto marked = recording_.Mark(request, nowMs);
      // Only an accepted mark holds its answer; a refused one returns its error without a wait.
      if (marked) runtime.HoldFor(ClampToInt32(request.durationMs));
      return marked;
    }
    case RequestKind::CaptureConfigure:
      // One recording keeps one framing.
      if (recording_.IsActive()) return std::unexpected(std::string("stop recording before changing capture framing"));
      fixed_canvas_ = Size{request.width, request.height};
      include_interface_ = request.includeInterface;
      hide_automation_ = request.hideAutomation;
      return {};
    default:
      return {};
  }
}

CaptureControl::Size CaptureControl::CanvasSizeOr(Size size) const { return fixed_canvas_ ? *fixed_canvas_ : size; }

float CaptureControl::UiScaleOr(float scale) const { return fixed_canvas_ ? 1.0f : scale; }

std::expected<void, std::string> CaptureControl::FinishRecording(std::string reason, std::int64_t nowMs) {
  // Set before Finish, whose own error text follows this reason, and replaced even when no
  // recording is active.
  recording_.SetFinishReason(std::move(reason));
  if (!recording_.IsActive()) return {};
  return recording_.Finish(nowMs);
}

}  // namespace mcp
