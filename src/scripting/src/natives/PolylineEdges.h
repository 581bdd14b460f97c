// The polyline edge collector and the outline test shared by addEdges and addFace.
#pragma once

#include <span>
#include <unordered_set>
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

/// OnPolyline for many points of one polyline: a point at a corner of a segment of non-zero
/// length is found without the scan, any other point is scanned for.
class PolylinePoints {
 public:
  explicit PolylinePoints(std::span<const cgmath::Point3<double>> points);
  bool Contains(const cgmath::Point3<double>& q) const;

 private:
  struct Hash {
    std::size_t operator()(const cgmath::Point3<double>& p) const noexcept;
  };
  std::span<const cgmath::Point3<double>> points_;
  std::unordered_set<cgmath::Point3<double>, Hash> corners_;
};

/// The edges of `context` whose two ends lie on one segment of the polyline, in the
/// context's edge order. Candidates come from the context's spatial grid, segment by segment.
std::vector<model::Edge> EdgesOnPolyline(const model::Entities& context,
                                         std::span<const cgmath::Point3<double>> points);

/// The same selection by a scan over every edge of the context; the reference the grid
/// query must match.
std::vector<model::Edge> EdgesOnPolylineByScan(const model::Entities& context,
                                               std::span<const cgmath::Point3<double>> points);

}  // namespace scripting
