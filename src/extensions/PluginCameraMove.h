// Camera moves plugins ask for: set at once, or a glide of up to a minute from the camera of
// the moment to the asked one, one step a frame, that ends when it arrives, when its time is
// up, when anything else moves the camera, or when the plugin that asked stops, restarts or
// loses its model.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "model/Camera.h"
#include "scripting/HostRequests.h"

namespace extensions {

/// Every field equal; a NaN is never equal.
[[nodiscard]] bool SameCamera(const model::Camera& a, const model::Camera& b);

/// What a camera move reads and sets in the document session.
class PluginCameraSession {
 public:
  virtual ~PluginCameraSession() = default;
  [[nodiscard]] virtual model::Camera Camera() const = 0;
  /// The session's check of the camera, and why it refused it.
  virtual std::expected<void, std::string> SetCamera(const model::Camera& camera) = 0;
  /// The identity of the open model.
  [[nodiscard]] virtual std::uint64_t ModelId() const = 0;
};

/// The move in progress.
struct PluginCameraMove {
  model::Camera from;
  model::Camera to;
  std::chrono::steady_clock::time_point start;
  std::int64_t durationMs = 1;
  /// The camera the session held right after the last step.
  model::Camera last;
  scripting::PluginOrigin origin;
};

class PluginCameraMover {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  /// The origin's plugin still runs in its generation and its model is the one given.
  using CurrentTest = std::function<bool(const scripting::PluginOrigin& origin, std::uint64_t modelId)>;

  PluginCameraMover(Clock clock, CurrentTest isCurrent) : clock_(std::move(clock)), isCurrent_(std::move(isCurrent)) {}

  /// Carries out a plugin's request: one that is not current is dropped (a running move goes
  /// on); otherwise the running move ends and the camera is set at once (0 ms or less, a
  /// refusal logged) or a move starts with its first step. True when the request was current,
  /// so that the viewport state plugins read is published again.
  bool Request(PluginCameraSession& session, const scripting::PluginCameraRequest& request);
  /// One frame of the running move, if any.
  void Step(PluginCameraSession& session);

  [[nodiscard]] const std::optional<PluginCameraMove>& Move() const { return move_; }

 private:
  Clock clock_;
  CurrentTest isCurrent_;
  std::optional<PluginCameraMove> move_;
};

}  // namespace extensions
