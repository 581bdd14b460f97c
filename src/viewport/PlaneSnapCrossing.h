// The last move of a solved point: where its line or surface meets a plugin's plane snap target
// near it on screen, the point moves there with a Snap inference carrying the target's label.
#pragma once

#include <optional>
#include <vector>

#include "cgmath/Plane3.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryScene.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

/// With freedom 1 (the winner's plugin line or edge, else the axis line of `axisBest` when its
/// kind is in `kinds`) or 2 (the surface through the result's position), finds the nearest plane
/// target of the view's plugin snaps that this constraint crosses within 8 pixels of the result
/// on screen (the later of equally near ones), on `effectivePlane` when there is one and visible;
/// skipped are lines along a plane or nearly at the eye and planes nearly facing the eye
/// (|cos| > 0.97). The result then moves there: a face winner whose face no longer holds the
/// point loses its On Face inferences (everything, at freedom 2), a Snap inference and kind are
/// appended, the freedom drops by one (2 when the Snap is all that is left; unchanged when the
/// target lies in the winner face's plane) and the face record is made again for the new
/// position. Nothing changes at other freedoms, without plane targets or without a crossing.
void CrossPlaneSnapTargets(InputPointData& result, std::vector<InferenceKind>& kinds, const Candidate& winner,
                           const std::optional<Candidate>& axisBest,
                           const std::optional<cgmath::Plane3<double>>& effectivePlane,
                           const std::optional<Candidate>& nearestFace, const View& view, const QueryScene& scene);

}  // namespace viewport::detail
