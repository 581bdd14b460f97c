// The polyline edge collector and the outline test shared by addEdges and addFace.
#pragma once

#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Entities.h"
#include "model/Entity.h"

namespace scripting {

/// Whether `q` lies on the segment from `a` to `b`: parameter within −1e-9 to 1 + 1e-9 and
/// distance at most 1e-9. A zero-length segment holds no point.
bool OnSegment(const cgmath::Point3<double>& q, const cgmath::Point3<double>& a, const cgmath::Point3<double>& b);

/// Whether `q` lies on some segment of the polyline.
bool OnPolyline(const cgmath::Point3<double>& q, std::span<const cgmath::Point3<double>> points);

/// The edges of `context` whose two ends lie on one segment of the polyline, in the
/// context's edge order. Candidates come from the context's spatial grid, segment by segment.
std::vector<model::Edge> EdgesOnPolyline(const model::Entities& context,
                                         std::span<const cgmath::Point3<double>> points);

/// The same selection by a scan over every edge of the context; the reference the grid
/// query must match.
std::vector<model::Edge> EdgesOnPolylineByScan(const model::Entities& context,
                                               std::span<const cgmath::Point3<double>> points);

}  // namespace scripting
