// The inference solver: the lock setting, the candidate sources in order and the choice.
#include "viewport/InferenceSolver.h"

#include <cmath>
#include <limits>
#include <utility>

#include "cgmath/Vector3.h"
#include "viewport/AxisInference.h"
#include "viewport/CandidateSources.h"
#include "viewport/InferenceChoice.h"
#include "viewport/LockLineFilter.h"
#include "viewport/PointCandidates.h"
#include "viewport/SceneLookups.h"

namespace viewport::detail {

namespace {

// Turns a cursor position and the current lock state into one input point record. MakeLockSetting
// resolves the state into an origin, an optional lock line and an optional plane. SolveInference
// builds a candidate filter from the line and the plane, then runs the candidate sources over one
// shared InferenceSlots. The face hits are found first, because the occluder for the point pass is
// derived from them. ChooseInference then makes the final record from the filled slots.
Candidate MakeLockLine(const cgmath::Point3<double>& origin, InferenceKind kind,
                       const cgmath::Vector3<double>& direction) {
  return Candidate(origin, kind, 0, std::numeric_limits<float>::max(), 0.0, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, cgmath::Affine3<double>::Identity(), std::nullopt, origin, direction);
}

bool IsUsableLine(const Candidate& line) {
  // An infinite or NaN component makes the squared length non-finite, so one test covers the whole
  // direction. A direction of length 1e-8 has a squared length of 1e-16 and is refused as too
  // short.
  const double squared = cgmath::LengthSquared(line.lineDirection);
  return cgmath::IsFinite(line.lineOrigin) && std::isfinite(squared) && squared > 1e-14;
}

}  // namespace

LockSetting MakeLockSetting(const InferenceState& state, const cgmath::Affine3<double>& axes, const InputPoint& from,
                            const std::optional<cgmath::Plane3<double>>& plane) {
  LockSetting setting;
  // Under a face lock that has an origin, the caller's plane wins and the stored normal is only
  // the fallback; with neither, there is no plane. Without such a lock, the caller's plane passes
  // through unchanged, even when it is empty.
  if (state.lock == InferenceLock::Face && state.lockOrigin) {
    if (plane) {
      setting.effectivePlane = plane;
    } else if (state.lockNormal) {
      setting.effectivePlane = cgmath::Plane3<double>{*state.lockOrigin, *state.lockNormal};
    }
  } else {
    setting.effectivePlane = plane;
  }

  // A perpendicular lock counts only when both its origin and its direction are stored. An axis
  // lock needs neither, as its direction comes from the active axes.
  const bool perpendicularLocked =
      state.lock == InferenceLock::Perpendicular && state.lockOrigin && state.perpendicularDirection;
  const bool axisLock = state.lock == InferenceLock::RedAxis || state.lock == InferenceLock::GreenAxis ||
                        state.lock == InferenceLock::BlueAxis;
  setting.axisLocked = axisLock || perpendicularLocked;

  // The stored lock origin is used only while a line is locked, so a face lock does not move the
  // origin. The fallbacks are the from point and then the origin of the active axes.
  if (setting.axisLocked && state.lockOrigin) {
    setting.origin = *state.lockOrigin;
  } else if (from.IsValid()) {
    setting.origin = from.Position();
  } else {
    setting.origin = axes.Origin();
  }

  if (perpendicularLocked) {
    setting.lockLine = MakeLockLine(setting.origin, InferenceKind::PerpendicularToEdge, *state.perpendicularDirection);
  } else if (axisLock) {
    const auto lock = static_cast<std::uint32_t>(state.lock);
    const cgmath::Vector3<double>& direction =
        state.lock == InferenceLock::RedAxis ? axes.x_axis
                                             : (state.lock == InferenceLock::GreenAxis ? axes.y_axis : axes.z_axis);
    // The sum maps lock numbers to kind numbers, so red, green and blue must be consecutive and in
    // the same order in both enums. For red to land on 14, the index of "red_axis" in kKindIds,
    // its lock value has to be 1.
    setting.lockLine = MakeLockLine(setting.origin, static_cast<InferenceKind>(13 + lock), direction);
  }
  return setting;
}

// Moves the cursor to the nearest point on the line's screen image. With a at (0, 0), b at (10, 0)
// and the cursor at (5, 3), t is 50 / 100 = 0.5 and the result is (5, 0). The factor t is not
// clamped, so the result may lie beyond either projected point.
cgmath::Point2<float> LockCursor(const View& view, const Candidate& lockLine, cgmath::Point2<float> cursor) {
  const ProjectedPoint a = ProjectWithView(view, lockLine.lineOrigin);
  const ProjectedPoint b = ProjectWithView(view, lockLine.lineOrigin + lockLine.lineDirection);
  if (!a.visible || !b.visible) return cursor;
  const cgmath::Vector2<float> along = b.screen - a.screen;
  const float squared = cgmath::LengthSquared(along);
  // A line seen end-on projects to almost a single point, and dividing by its length would blow
  // up. The negated comparison also catches NaN.
  if (!(squared > 1e-12f)) return cursor;
  const float t = cgmath::Dot(cursor - a.screen, along) / squared;
  return cgmath::Point2<float>{a.screen.x + t * along.x, a.screen.y + t * along.y};
}

InputPointData SolveInference(const View& view, const QueryScene& scene, InferenceState& state,
                              const model::InstancePath& activePath, cgmath::Point2<float> cursor,
                              const InputPoint& from, const std::optional<cgmath::Plane3<double>>& plane) {
  const cgmath::Affine3<double> axes = activePath.Transformation();
  const LockSetting lock = MakeLockSetting(state, axes, from, plane);

  InferenceSlots slots;
  slots.lockLine = lock.lockLine;
  cgmath::Point2<float> lockCursor = cursor;
  if (slots.lockLine) {
    // A lock line without a usable direction ends the solve with a default record before anything
    // is projected or searched.
    if (!IsUsableLine(*slots.lockLine)) return InputPointData{};
    lockCursor = LockCursor(view, *slots.lockLine, cursor);
  }

  // The filter stores the addresses of these arguments, not copies. The slots, the lock cursor,
  // the axes and the lock setting must therefore outlive each use of the filter, including uses
  // through CandidateFilter.
  const LockLineFilter lockFilter(slots.lockLine, view, lockCursor, axes, lock.effectivePlane);
  // Without a lock line or a plane the filter keeps every candidate as it is: none is needed.
  const CandidateFilter filter =
      slots.lockLine || lock.effectivePlane ? CandidateFilter(lockFilter) : CandidateFilter{};

  std::optional<cgmath::Point3<double>> fromPosition;
  if (from.IsValid()) fromPosition = from.Position();

  // The faces under the cursor are found first: one that covers the whole search square
  // hides every edge beyond its plane there, and the point pass need not list those.
  std::vector<FaceHit> faceHits;
  if (const std::optional<cgmath::Ray<double>> ray = PickRayAt(view, cursor)) {
    faceHits = FindVisibleFaceHits(view, scene, *ray);
  }
  std::optional<PickOccluder> occluder;
  // With a filter active, the point pass receives a null occluder and gets no shortcut from the
  // covering face.
  if (!filter) occluder = FindPickOccluder(view, cursor, faceHits);

  CollectPointCandidates(slots.best, view, scene, activePath, cursor, axes, fromPosition, filter,
                         occluder ? &*occluder : nullptr);
  OfferPluginSnapCandidates(slots.best, view, scene, cursor, filter);
  OfferSectionCandidates(slots.best, view, scene, cursor, filter);
  // The hits are moved away here, so FindPickOccluder has to read them earlier.
  OfferFaceHits(slots.best, slots.nearestFace, view, scene, cursor, std::move(faceHits), filter);
  slots.freePoint = FindFreePoint(view, cursor, lock.effectivePlane, from, activePath, axes);
  CollectAxisCandidates(slots.axisBest, view, scene, state, cursor, lock.origin, slots.lockLine, axes,
                        lock.effectivePlane, from);

  const ChoiceSetting setting{view,        scene, activePath,          axes,           cursor,
                              lock.origin, from,  lock.effectivePlane, lock.axisLocked};
  return ChooseInference(setting, slots, state);
}

}  // namespace viewport::detail
