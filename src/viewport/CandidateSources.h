// The inference solver's candidate sources after the point pass: plugin snap targets, the
// section cut outline, the faces under the cursor and the free point on the working plane.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Ray.h"
#include "model/InstancePath.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryScene.h"
#include "viewport/SceneLookups.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

/// A face the pick ray meets, where it meets it.
struct FaceHit {
  std::uint64_t element = 0;
  FaceOccurrence occurrence;
  cgmath::Point3<double> point{};
};

/// @name Offered sources
/// Each offers into `best` through OfferCandidate with `cursor`, an aperture of 8 pixels, the
/// visibility test and `filter`. Candidates made here carry no vertex or edge and no reference.
/// What cannot be measured (a degenerate line, a ray parallel to a line, no pick ray) is
/// skipped without a report.
/// @{
/// The view's plugin snap targets in list order: a point as a Snap of rank 1 at the point; a
/// line (more than 1e-18 squared long) as a Snap of rank 2 at its point nearest the pick ray,
/// kept between its ends unless unbounded. Plane targets offer nothing here.
void OfferPluginSnapCandidates(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                               cgmath::Point2<float> cursor, const CandidateFilter& filter);
/// While the scene clips to sections: each segment of the cut outline (points in pairs, an odd
/// last one ignored) as an On Section of rank 2 at its point nearest the pick ray.
void OfferSectionCandidates(std::optional<Candidate>& best, const View& view, const QueryScene& scene,
                            cgmath::Point2<float> cursor, const CandidateFilter& filter);
/// Each visible face hit along the pick ray (FindVisibleFaceHits), in the face index's order, as
/// an On Face of rank 3 carrying the face, its path, transform, unit normal (when the outer
/// loop has one) and view depth. `nearestFace` takes a copy of the first least deep of them
/// (it is not emptied first: one already held stays unless a hit is strictly less deep).
void OfferFaceCandidates(std::optional<Candidate>& best, std::optional<Candidate>& nearestFace, const View& view,
                         const QueryScene& scene, cgmath::Point2<float> cursor, const CandidateFilter& filter);
/// OfferFaceCandidates with the hits FindVisibleFaceHits gave for the pick ray at `cursor`.
void OfferFaceHits(std::optional<Candidate>& best, std::optional<Candidate>& nearestFace, const View& view,
                   const QueryScene& scene, cgmath::Point2<float> cursor, std::vector<FaceHit> hits,
                   const CandidateFilter& filter);
/// @}

/// The faces along `ray` (the view's pick ray) whose paths the view shows, that project, and
/// that no such face lies in front of by more than 1e-7 × max(1, distance): distances from the
/// eye, or for a parallel camera from the eye plane, on the side of it the hit lies. In the
/// order the face index returns them. Each face along the ray is intersected at most once: the
/// walk goes nearer boxes first and skips those whose every hit lies behind a nearer one.
[[nodiscard]] std::vector<FaceHit> FindVisibleFaceHits(const View& view, const QueryScene& scene,
                                                       const cgmath::Ray<double>& ray);

/// The normal of the working plane: the plane's, else that of the first On Face inference
/// among `inferences`, else the third column of `axes`. Not normalised.
[[nodiscard]] cgmath::Vector3<double> WorkingPlaneNormal(const std::optional<cgmath::Plane3<double>>& plane,
                                                         std::span<const Inference> inferences,
                                                         const cgmath::Affine3<double>& axes);

/// Where the pick ray at `cursor` meets the working plane, as a free candidate of rank 6 (not
/// offered) in `activePath` with `activeTransform`. The plane runs through the origin of
/// `plane`, else `from`'s position while it is valid, else the context origin, with
/// WorkingPlaneNormal of `plane`, `from`'s inferences and `activeTransform`. None without a pick
/// ray, for a ray parallel to the plane (|n · d| ≤ 1e-12) and for a meeting behind the ray.
[[nodiscard]] std::optional<Candidate> FindFreePoint(const View& view, cgmath::Point2<float> cursor,
                                                     const std::optional<cgmath::Plane3<double>>& plane,
                                                     const InputPoint& from, const model::InstancePath& activePath,
                                                     const cgmath::Affine3<double>& activeTransform);

}  // namespace viewport::detail
