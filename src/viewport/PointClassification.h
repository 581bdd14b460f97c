// What a model point lies on exactly: the active context's origin, an edge's end, middle or
// segment, a crossing of two edges, or a face, judged by small model tolerances instead of
// the cursor and the pixel aperture.
#pragma once

#include <optional>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/InstancePath.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/QueryScene.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

/// Empties `result`, then leaves in it the strongest candidate that describes `point` itself:
/// the origin of `axes` (rank 0, with `activePath`), an Endpoint (0), a crossing of two edges
/// through the point (0), a Midpoint (1), On Edge (2) or On Face (3) of the elements the view
/// shows. The origin and a crossing count within 1e-7 of the point, an edge's ends, middle and
/// segment within 1e-7 × max(1, its world length), a face within 1e-7 along its normal.
/// A candidate replaces the one kept only with a strictly lower rank, so at equal rank the
/// first found stays; every one kept must pass the point visibility test at its position.
/// An Endpoint has no path, since a vertex cannot end one. Finds nothing for a point on
/// nothing shown or hidden from the eye.
void ClassifyPoint(std::optional<Candidate>& result, const View& view, const QueryScene& scene,
                   const model::InstancePath& activePath, const cgmath::Affine3<double>& axes,
                   const cgmath::Point3<double>& point);

}  // namespace viewport::detail
