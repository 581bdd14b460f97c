// The polyline edge collector.
#include "scripting/src/natives/PolylineEdges.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "cgmath/BBox3.h"

namespace scripting {
namespace {

constexpr double kParameterTolerance = 1e-9;
constexpr double kDistanceTolerance = 1e-9;

bool OnOneSegment(const model::Edge& edge, std::span<const cgmath::Point3<double>> points) {
  const cgmath::Point3<double> start = edge.Start().Position();
  const cgmath::Point3<double> end = edge.End().Position();
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (OnSegment(start, points[i - 1], points[i]) && OnSegment(end, points[i - 1], points[i])) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool OnSegment(const cgmath::Point3<double>& q, const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const double dd = dx * dx + dy * dy + dz * dz;
  if (dd == 0) return false;
  const double t = ((q.x - a.x) * dx + (q.y - a.y) * dy + (q.z - a.z) * dz) / dd;
  if (!(t >= -kParameterTolerance && t <= 1.0 + kParameterTolerance)) return false;
  const double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y, ez = a.z + t * dz - q.z;
  return std::sqrt(ex * ex + ey * ey + ez * ez) <= kDistanceTolerance;
}

bool OnPolyline(const cgmath::Point3<double>& q, std::span<const cgmath::Point3<double>> points) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (OnSegment(q, points[i - 1], points[i])) return true;
  }
  return false;
}

PolylinePoints::PolylinePoints(std::span<const cgmath::Point3<double>> points) : points_(points) {
  corners_.reserve(2 * points.size());
  for (std::size_t i = 1; i < points.size(); ++i) {
    // A corner is on its own segment (parameter 0 or 1, distance 0) unless that has no length.
    if (points[i - 1] == points[i]) continue;
    corners_.insert(points[i - 1]);
    corners_.insert(points[i]);
  }
}

bool PolylinePoints::Contains(const cgmath::Point3<double>& q) const {
  return corners_.contains(q) || OnPolyline(q, points_);
}

std::size_t PolylinePoints::Hash::operator()(const cgmath::Point3<double>& p) const noexcept {
  // Adding zero makes -0 and +0, which compare equal, hash alike.
  std::size_t seed = 0;
  for (const double value : {p.x + 0.0, p.y + 0.0, p.z + 0.0}) {
    seed ^= std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(value)) + 0x9e3779b97f4a7c15ULL + (seed << 6) +
            (seed >> 2);
  }
  return seed;
}

std::vector<model::Edge> EdgesOnPolylineByScan(const model::Entities& context,
                                               std::span<const cgmath::Point3<double>> points) {
  std::vector<model::Edge> result;
  for (const model::Edge& edge : context.Edges()) {
    if (OnOneSegment(edge, points)) result.push_back(edge);
  }
  return result;
}

std::vector<model::Edge> EdgesOnPolyline(const model::Entities& context,
                                         std::span<const cgmath::Point3<double>> points) {
  // An edge on a segment has its box inside the segment's box grown by the tolerances, so
  // the grid's candidates for each segment hold every edge on that segment: testing each
  // candidate against its own segment selects what the scan selects, in linear time for a
  // chain whose segments' boxes hold few edges each.
  std::vector<model::Edge> result;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const cgmath::Point3<double>& a = points[i - 1];
    const cgmath::Point3<double>& b = points[i];
    if (a == b) continue;
    cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(a);
    box.Extend(b);
    const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    for (model::Edge& edge :
         context.EdgesInBox(box.Widened(2 * kDistanceTolerance + 2 * kParameterTolerance * length))) {
      if (edge.IsValid() && OnSegment(edge.Start().Position(), a, b) && OnSegment(edge.End().Position(), a, b)) {
        result.push_back(std::move(edge));
      }
    }
  }
  std::ranges::sort(result, {}, [](const model::Edge& edge) { return edge.Id(); });
  const auto [first, last] = std::ranges::unique(result, {}, [](const model::Edge& edge) { return edge.Id(); });
  result.erase(first, last);
  return result;
}

}  // namespace scripting
