// What an agent configured about the frames it sees and records: a fixed canvas, whether
// captures include the interface, the automation-panel override, and the explainer recording.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "mcp/Recording.h"
#include "mcp/Request.h"
#include "mcp/Runtime.h"
#include "model/Camera.h"

namespace mcp {

class CaptureControl {
 public:
  CaptureControl() = default;
  CaptureControl(const CaptureControl&) = delete;
  CaptureControl& operator=(const CaptureControl&) = delete;

  /// Serves "recording_start", "recording_stop" (the finish follows the stop's frame),
  /// "recording_mark" (its answer held for its durationMs) and "capture_configure"; does
  /// nothing for other kinds. The message of a refused request changes no setting.
  std::expected<void, std::string> HandleRequest(const Request& request, Runtime& runtime,
                                                 std::pair<std::uint32_t, std::uint32_t> framebufferSize,
                                                 const model::Camera& camera, std::string version,
                                                 std::int64_t nowMs);

  /// The fixed canvas when one is set, else `size`.
  [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> CanvasSizeOr(
      std::pair<std::uint32_t, std::uint32_t> size) const;
  /// 1.0 with a fixed canvas, else `scale`.
  [[nodiscard]] float UiScaleOr(float scale) const;
  [[nodiscard]] bool IncludeInterface() const { return includeInterface_; }
  /// The agent's choice to hide (true) or show the automation panel, once it made one.
  [[nodiscard]] std::optional<bool> AutomationFlags() const { return hideAutomation_; }

  /// Gives the recording `reason` as its error text and finishes it when it is active;
  /// succeeds when none is.
  std::expected<void, std::string> FinishRecording(std::string reason, std::int64_t nowMs);

  [[nodiscard]] Recording& GetRecording() { return recording_; }
  [[nodiscard]] const Recording& GetRecording() const { return recording_; }

 private:
  std::optional<std::pair<std::uint32_t, std::uint32_t>> fixedCanvas_;
  bool includeInterface_ = true;
  std::optional<bool> hideAutomation_;
  Recording recording_;
};

}  // namespace mcp
