/*
 * Moves the document's camera for a plugin, at once or spread over a duration. Request drops the
 * earlier move and stores a new one, and Step advances it by the clock's time until it arrives, is
 * interrupted or loses its origin. Both read the camera back from the session rather than assume
 * it.
 */
#include "extensions/PluginCameraMove.h"

#include <spdlog/spdlog.h>


namespace extensions {
namespace {

bool SamePoint(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool SameVector(const cgmath::Vector3<double>& a, const cgmath::Vector3<double>& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

// Exact comparison works because Step compares against a camera it read back from the session, not
// a computed one.
bool SameCamera(const model::Camera& a, const model::Camera& b) {
  return SamePoint(a.GetEye(), b.GetEye()) && SamePoint(a.GetTarget(), b.GetTarget()) &&
         SameVector(a.GetUp(), b.GetUp()) && a.IsPerspective() == b.IsPerspective() &&
         a.GetFieldOfView() == b.GetFieldOfView();
}

bool PluginCameraMover::Request(PluginCameraSession& session, const scripting::PluginCameraRequest& request) {
  // A request that is no longer current leaves a running move untouched.
  if (!isCurrent_(request.origin, session.ModelId())) return false;
  move_.reset();
  if (request.duration <= 0) {
    if (auto shown = session.SetCamera(request.camera); !shown) {
      spdlog::warn("A plugin's camera could not be shown: {}", shown.error());
    }
    return true;
  }
  const model::Camera now = session.Camera();
  move_ = PluginCameraMove{now, request.camera, clock_(), request.duration, now, request.origin};
  Step(session);
  return true;
}

void PluginCameraMover::Step(PluginCameraSession& session) {
  if (!move_) return;
  PluginCameraMove& move = *move_;
  // Anyone else moving the camera, or the plugin going away, ends the move where it stands.
  if (!SameCamera(session.Camera(), move.last) || !isCurrent_(move.origin, session.ModelId())) {
    move_.reset();
    return;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_() - move.start);
  // Request admits only positive durations here, so the divisor is never zero. With 500 ms,
  // 250,000,000 ns elapsed gives 0.25 / 0.5 = 0.5.
  const double t = (static_cast<double>(elapsed.count()) / 1e9) / (static_cast<double>(move.durationMs) / 1000.0);
  const model::Camera camera = model::InterpolateCamera(move.from, move.to, t, 0);
  // A refused in-between camera jumps to the target.
  if (!session.SetCamera(camera)) (void)session.SetCamera(move.to);
  move.last = session.Camera();
  if (t >= 1.0 || SameCamera(move.last, move.to)) move_.reset();
}

}  // namespace extensions
