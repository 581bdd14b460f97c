// The solver's lock-line filter, which moves each offered candidate onto the locked line (or
// drops it) and then holds it to the constraint plane, and the crossing of a candidate's own
// line with a line near the cursor.
#pragma once

#include <optional>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/InputPoint.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

/// One solve's filter. It refers to the solver's objects, which must outlive it and every copy
/// (a CandidateFilter made from it included); copies refer to the same objects.
class LockLineFilter {
 public:
  /// `lockLine` is the locked line's candidate (its line origin and direction), empty when
  /// nothing is locked; `lockCursor` is the cursor moved onto the line's screen image; the
  /// axis columns of `activeTransform` are the red, green and blue directions; `effectivePlane`
  /// is the constraint plane, its normal used as stored.
  LockLineFilter(const std::optional<Candidate>& lockLine, const View& view, const cgmath::Point2<float>& lockCursor,
                 const cgmath::Affine3<double>& activeTransform,
                 const std::optional<cgmath::Plane3<double>>& effectivePlane);

  /// Keeps `candidate` when it lies on the lock line (or there is none); moves an Origin,
  /// Endpoint, Intersection or Midpoint to its foot on the line, with a From Point reference
  /// to where it was; moves an On Edge, On Line or plugin line snap to its crossing with the
  /// line near the lock cursor; drops anything else off the line. Whatever is left must lie on
  /// the constraint plane (1e-9 × max(1, distance)). Only `position` and `reference` change;
  /// the screen distance and depth stay as measured before.
  [[nodiscard]] std::optional<Candidate> operator()(Candidate candidate) const;

 private:
  const std::optional<Candidate>* lockLine_;
  const View* view_;
  const cgmath::Point2<float>* lockCursor_;
  const cgmath::Affine3<double>* activeTransform_;
  const std::optional<cgmath::Plane3<double>>* effectivePlane_;
};

/// Where the candidate's own line (a plugin line snap's, an On Line's, or its edge's segment
/// through its transform) meets the line through `origin` along `direction`: the point on that
/// line, when the two are not parallel, meet within 1e-7 relative, the crossing lies on a
/// bounded segment (1e-9 parameter slack) and it projects visibly within 8 pixels of `cursor`.
/// Empty for a candidate with no line or an edge that does not resolve.
[[nodiscard]] std::optional<cgmath::Point3<double>> CrossLockLine(const View& view, const Candidate& candidate,
                                                                  const cgmath::Point3<double>& origin,
                                                                  const cgmath::Vector3<double>& direction,
                                                                  cgmath::Point2<float> cursor);

/// @name From source assignment
/// The source then holds a copy of the payload.
/// @{
void AssignFromSource(FromSource& source, const OriginInference& payload);
void AssignFromSource(FromSource& source, const EndpointInference& payload);
void AssignFromSource(FromSource& source, const MidpointInference& payload);
void AssignFromSource(FromSource& source, const IntersectionInference& payload);
/// @}

}  // namespace viewport::detail
