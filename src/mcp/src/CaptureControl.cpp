// Capture framing set by capture_configure, and the recording kinds' entry.
#include "mcp/CaptureControl.h"
#include "mcp/Runtime.h"

namespace mcp {

std::expected<void, std::string> CaptureControl::HandleRequest(const Request& request, Runtime& /*runtime*/,
                                                               Size /*framebuffer*/, const model::Camera& /*camera*/,
                                                               std::string /*version*/, std::int64_t /*nowMs*/) {
  switch (request.kind) {
    case RequestKind::RecordingStart:
      return std::unexpected(std::string("recording_start is not available yet"));
    case RequestKind::RecordingStop:
      return std::unexpected(std::string("recording_stop is not available yet"));
    case RequestKind::RecordingMark:
      return std::unexpected(std::string("recording_mark is not available yet"));
    case RequestKind::CaptureConfigure:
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

}  // namespace mcp
