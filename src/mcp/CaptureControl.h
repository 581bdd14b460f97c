// What an agent configured about the frames it sees and records: a fixed canvas, whether
// captures show the interface, its choice for the automation panel, and the explainer recording.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "mcp/Recording.h"
#include "mcp/Request.h"
#include "model/Camera.h"

namespace mcp {

class Runtime;

class CaptureControl {
 public:
  using Size = std::pair<std::uint32_t, std::uint32_t>;

  CaptureControl() = default;
  CaptureControl(const CaptureControl&) = delete;
  CaptureControl& operator=(const CaptureControl&) = delete;

  /// Serves "capture_configure", "recording_start", "recording_stop" (the shell finishes the
  /// recording after the stop's frame) and "recording_mark" (its answer held for its
  /// durationMs) once a request is ready; every other kind succeeds untouched. The message
  /// makes the shell answer the request as failed; a refused request changes no setting.
  std::expected<void, std::string> HandleRequest(const Request& request, Runtime& runtime, Size framebuffer,
                                                 const model::Camera& camera, std::string version,
                                                 std::int64_t nowMs);

  /// @name Per frame
  /// @{
  /// The fixed canvas once configured, else `size`.
  [[nodiscard]] Size CanvasSizeOr(Size size) const;
  /// 1.0 with a fixed canvas, else `scale`.
  [[nodiscard]] float UiScaleOr(float scale) const;
  [[nodiscard]] bool IncludeInterface() const { return include_interface_; }
  /// The agent's override of the hide-automation-panel setting, once configured.
  [[nodiscard]] std::optional<bool> AutomationFlags() const { return hide_automation_; }
  /// @}

  /// Gives the recording `reason` as its error text and finishes it when it is active;
  /// succeeds when none is.
  std::expected<void, std::string> FinishRecording(std::string reason, std::int64_t nowMs);

  [[nodiscard]] Recording& GetRecording() { return recording_; }
  [[nodiscard]] const Recording& GetRecording() const { return recording_; }

 private:
  std::optional<Size> fixed_canvas_;
  bool include_interface_ = true;
  std::optional<bool> hide_automation_;
  Recording recording_;
};

}  // namespace mcp
