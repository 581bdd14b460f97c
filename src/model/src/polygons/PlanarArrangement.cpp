// Box-tree contacts and sample offsets of boundary segments; hashed vertex lookup.
#include "model/src/polygons/PlanarArrangement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Check.h"
#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail::extrusion {

namespace {

// Two segments whose boxes are farther apart than this cannot touch within the tolerances of
// SplitSegmentPair (1e-9 from a segment, parameters 1e-9 of length beyond its ends).
constexpr double kContactReach = 10 * cgmath::kDistanceTolerance;

// Rounding in coordinates of this magnitude, with room to spare: the tree's searches reach
// this much farther than the exact tests that follow them, so they never miss a candidate.
double RoundingMargin(double magnitude) { return magnitude * 1e-14; }

cgmath::BBox3<double> BoxOf(const SegmentSplits& record) {
  cgmath::BBox3<double> box;
  box.Extend(record.a);
  box.Extend(record.b);
  return box;
}

double DistanceToSegment(const cgmath::Point3<double>& p, const SegmentSplits& record) {
  const cgmath::Vector3<double> d = record.b - record.a;
  const double lengthSquared = cgmath::Dot(d, d);
  double t = 0.0;
  if (lengthSquared > 0.0) t = std::clamp(cgmath::Dot(p - record.a, d) / lengthSquared, 0.0, 1.0);
  return cgmath::Distance(p, record.a + d * t);
}

cgmath::BBox3<double> Grown(const cgmath::BBox3<double>& box, double by) {
  return {{box.min.x - by, box.min.y - by, box.min.z - by}, {box.max.x + by, box.max.y + by, box.max.z + by}};
}

}  // namespace

bool MayTouch(const SegmentSplits& r1, const SegmentSplits& r2) {
  for (int axis = 0; axis < 3; ++axis) {
    const double min1 = std::min(r1.a[axis], r1.b[axis]);
    const double max1 = std::max(r1.a[axis], r1.b[axis]);
    const double min2 = std::min(r2.a[axis], r2.b[axis]);
    const double max2 = std::max(r2.a[axis], r2.b[axis]);
    if (min1 - kContactReach > max2 || min2 - kContactReach > max1) return false;
  }
  return true;
}

double LargestCoordinate(std::span<const SegmentSplits> records) {
  double magnitude = 0.0;
  for (const SegmentSplits& record : records) {
    for (const cgmath::Point3<double>& p : {record.a, record.b}) {
      for (int axis = 0; axis < 3; ++axis) {
        if (std::isfinite(p[axis])) magnitude = std::max(magnitude, std::abs(p[axis]));
      }
    }
  }
  return magnitude;
}

SegmentIndex::SegmentIndex(std::span<const SegmentSplits> records) : records_(records) {
  std::vector<cgmath::BBox3<double>> boxes;
  boxes.reserve(records.size());
  for (const SegmentSplits& record : records) boxes.push_back(BoxOf(record));
  tree_.Build(std::move(boxes));
  const double margin = RoundingMargin(LargestCoordinate(records));
  contactReach_ = 2 * kContactReach + margin;
  // A record at distance d lowers the offset only when 0.25·d < 1e-7.
  sampleReach_ = 8 * cgmath::kMaxSampleOffset + margin;
}

std::vector<std::uint64_t> SegmentIndex::LaterContacts(std::size_t record) const {
  std::vector<std::uint64_t> near = tree_.Overlapping(Grown(tree_.boxes[record], contactReach_));
  std::erase_if(near, [&](std::uint64_t j) { return j <= record || !MayTouch(records_[record], records_[j]); });
  return near;
}

double SegmentIndex::SampleOffset(const cgmath::Point3<double>& mid, double pieceLength) const {
  double h = 0.25 * pieceLength;
  for (const std::uint64_t j : tree_.Overlapping(Grown({mid, mid}, sampleReach_))) {
    const double distance = DistanceToSegment(mid, records_[j]);
    if (distance > cgmath::kDistanceTolerance) h = std::min(h, 0.25 * distance);
  }
  return std::min(h, cgmath::kMaxSampleOffset);
}

VertexTable::VertexTable(double magnitude)
    : reach_(2 * cgmath::kDistanceTolerance + RoundingMargin(magnitude)) {
  // Cells at least twice the reach: a search spans at most two cells per axis.
  cellSize_ = std::max(10 * cgmath::kDistanceTolerance, 2 * reach_);
}

std::int64_t VertexTable::CellOf(double coordinate) const {
  return static_cast<std::int64_t>(std::floor(coordinate / cellSize_));
}

std::uint64_t VertexTable::SlotTraits::Hash(const Cell& cell) {
  std::uint64_t h = static_cast<std::uint64_t>(cell.x) * 0x9e3779b97f4a7c15ULL;
  h ^= static_cast<std::uint64_t>(cell.y) + 0x7f4a7c159e3779b9ULL + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(cell.z) + 0x94d049bb133111ebULL + (h << 6) + (h >> 2);
  return Mix(h);
}

std::uint32_t VertexTable::FindOrMake(const cgmath::Point3<double>& point) {
  CHECK(positions_.size() < std::numeric_limits<std::uint32_t>::max(), "too many arrangement vertices");
  const auto made = static_cast<std::uint32_t>(positions_.size());
  // A non-finite point is the same point as no other (SamePoint's distance is not finite).
  if (!IsFinitePoint(point)) {
    positions_.push_back(point);
    previous_.push_back(kNone);
    return made;
  }
  std::uint32_t first = made;
  const std::int64_t x0 = CellOf(point.x - reach_), x1 = CellOf(point.x + reach_);
  const std::int64_t y0 = CellOf(point.y - reach_), y1 = CellOf(point.y + reach_);
  const std::int64_t z0 = CellOf(point.z - reach_), z1 = CellOf(point.z + reach_);
  for (std::int64_t x = x0; x <= x1; ++x) {
    for (std::int64_t y = y0; y <= y1; ++y) {
      for (std::int64_t z = z0; z <= z1; ++z) {
        const Slot* cell = cells_.Find({x, y, z});
        if (cell == nullptr) continue;
        for (std::uint32_t v = cell->newest; v != kNone; v = previous_[v]) {
          if (v < first && SamePoint(positions_[v], point)) first = v;
        }
      }
    }
  }
  if (first != made) return first;
  bool added = false;
  Slot& cell = cells_.FindOrAdd({CellOf(point.x), CellOf(point.y), CellOf(point.z)}, added);
  positions_.push_back(point);
  previous_.push_back(cell.newest);
  cell.newest = made;
  return made;
}

}  // namespace model::detail::extrusion
