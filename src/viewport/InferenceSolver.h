// The inference solver: turns one cursor position into an input point record (position,
// inferences, freedom, label) over a view's query scene, honouring the view's inference lock
// and an optional constraint plane.
#pragma once

#include <optional>

#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "model/InstancePath.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"

namespace viewport::detail {

/// The line a lock holds the point to, as a rank-0 candidate through the reference origin, and
/// the plane it is held to.
struct LockSetting {
  /// The constraint plane: the face lock's plane (when no `plane` is given), else `plane`.
  std::optional<cgmath::Plane3<double>> effectivePlane;
  /// An axis lock, or a perpendicular lock with its origin and direction.
  bool axisLocked = false;
  /// The origin of every axis and direction line of the solve.
  cgmath::Point3<double> origin{};
  std::optional<Candidate> lockLine;
};

/// The lock setting for `state` with the active transform `axes`, the reference `from` and the
/// caller's `plane`.
[[nodiscard]] LockSetting MakeLockSetting(const InferenceState& state, const cgmath::Affine3<double>& axes,
                                          const InputPoint& from, const std::optional<cgmath::Plane3<double>>& plane);

/// Where the cursor goes on the lock line's screen image: its foot on the image line, or the
/// cursor itself when the line does not project to two distinct visible points.
[[nodiscard]] cgmath::Point2<float> LockCursor(const View& view, const Candidate& lockLine,
                                               cgmath::Point2<float> cursor);

/// One solve. `scene` must have passed the query validation for `activePath`. Reports nothing:
/// an unusable lock line, a lock without an axis candidate, no candidate or a position that is
/// not finite give a record that is not valid. Writes only `state.rememberedEdge`.
[[nodiscard]] InputPointData SolveInference(const View& view, const QueryScene& scene, InferenceState& state,
                                            const model::InstancePath& activePath, cgmath::Point2<float> cursor,
                                            const InputPoint& from, const std::optional<cgmath::Plane3<double>>& plane);

}  // namespace viewport::detail
