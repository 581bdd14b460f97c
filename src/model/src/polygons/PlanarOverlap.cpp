// Planar boolean selection: boundaries split at every contact, pieces kept where the predicate
// changes across them, and the regions of the kept pieces found by planar-region discovery.
#include "model/src/polygons/PlanarOverlap.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "model/src/polygons/PlanarScratch.h"

namespace model::detail {

namespace extrusion {

namespace {

constexpr double kDistance = 1e-9;
constexpr double kMaxSampleOffset = 1e-7;

bool Parallel(const cgmath::Vector3<double>& d1, const cgmath::Vector3<double>& d2) {
  const double longer = std::max(cgmath::Length(d1), cgmath::Length(d2));
  return cgmath::Length(cgmath::Cross(d1, d2)) <= kDistance * longer;
}

// Two segments whose boxes are farther apart than this cannot touch within the tolerances of
// SplitSegmentPair (1e-9 from a segment, parameters 1e-9 of length beyond its ends).
constexpr double kContactReach = 1e-8;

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

double DistanceToSegment(const cgmath::Point3<double>& p, const SegmentSplits& record) {
  const cgmath::Vector3<double> d = record.b - record.a;
  const double lengthSquared = cgmath::Dot(d, d);
  double t = 0.0;
  if (lengthSquared > 0.0) t = std::clamp(cgmath::Dot(p - record.a, d) / lengthSquared, 0.0, 1.0);
  return cgmath::Distance(p, record.a + d * t);
}

// The step from a piece's midpoint to its sides: a quarter of the piece, and of the distance
// to every segment not through the midpoint, at most 1e-7.
double SampleOffset(const cgmath::Point3<double>& mid, double pieceLength,
                    const std::vector<SegmentSplits>& records) {
  double h = 0.25 * pieceLength;
  for (const SegmentSplits& record : records) {
    const double distance = DistanceToSegment(mid, record);
    if (distance > kDistance) h = std::min(h, 0.25 * distance);
  }
  return std::min(h, kMaxSampleOffset);
}

cgmath::Vector2<double> LeftNormal(const cgmath::Vector2<double>& d, double length) {
  const double scale = length / cgmath::Length(d);
  return {-d.y * scale, d.x * scale};
}

std::vector<SegmentSplits> MakeSegments(std::span<const PolygonSet> polygonSets) {
  std::vector<SegmentSplits> records;
  for (const PolygonSet& set : polygonSets) {
    for (const PointLoop& loop : set) {
      const std::size_t n = loop.size();
      for (std::size_t i = 0; i < n; ++i) {
        const cgmath::Point3<double>& a = loop[i];
        const cgmath::Point3<double>& b = loop[(i + 1) % n];
        if (!(cgmath::Distance(a, b) > kDistance)) continue;
        records.push_back({a, b, {0.0, 1.0}});
      }
    }
  }
  return records;
}

}  // namespace

void SplitSegmentPair(SegmentSplits& first, SegmentSplits& second) {
  double t = 0.0;
  if (PointOnSegment(first.a, second.a, second.b, &t)) second.parameters.push_back(t);
  if (PointOnSegment(first.b, second.a, second.b, &t)) second.parameters.push_back(t);
  if (PointOnSegment(second.a, first.a, first.b, &t)) first.parameters.push_back(t);
  if (PointOnSegment(second.b, first.a, first.b, &t)) first.parameters.push_back(t);

  const cgmath::Vector3<double> d1 = first.b - first.a;
  const cgmath::Vector3<double> d2 = second.b - second.a;
  const cgmath::Vector3<double> c = cgmath::Cross(d1, d2);
  const double cLength = cgmath::Length(c);
  if (!(cLength > kDistance * std::max(cgmath::Length(d1), cgmath::Length(d2)))) return;
  const double cSquared = cLength * cLength;
  const cgmath::Vector3<double> w = second.a - first.a;
  const double s = cgmath::Dot(cgmath::Cross(w, d2), c) / cSquared;
  const double u = cgmath::Dot(cgmath::Cross(w, d1), c) / cSquared;
  if (!(s >= 0.0 && s <= 1.0 && u >= 0.0 && u <= 1.0)) return;
  if (!(cgmath::Distance(first.a + d1 * s, second.a + d2 * u) <= kDistance)) return;
  first.parameters.push_back(s);
  second.parameters.push_back(u);
}

std::vector<PolygonSet> SelectRegions(std::span<const PolygonSet> polygonSets, const Plane& plane,
                                      const RegionPredicate& keep) {
  std::vector<SegmentSplits> records = MakeSegments(polygonSets);
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (std::size_t j = i + 1; j < records.size(); ++j) {
      if (MayTouch(records[i], records[j])) SplitSegmentPair(records[i], records[j]);
    }
  }

  // The scratch state lives until the end of this call; its writer is never committed.
  PlanarScratch scratch;
  std::set<std::pair<EntityId, EntityId>> madeEdges;
  std::vector<EntityId> boundary;
  for (SegmentSplits& record : records) {
    std::sort(record.parameters.begin(), record.parameters.end());
    const cgmath::Vector3<double> d = record.b - record.a;
    for (std::size_t k = 0; k + 1 < record.parameters.size(); ++k) {
      const cgmath::Point3<double> p = record.a + d * record.parameters[k];
      const cgmath::Point3<double> q = record.a + d * record.parameters[k + 1];
      const double length = cgmath::Distance(p, q);
      if (!(length > kDistance)) continue;
      const cgmath::Point3<double> mid = p + (q - p) * 0.5;
      const double h = SampleOffset(mid, length, records);
      const cgmath::Point2<double> p2 = plane.Project(p);
      const cgmath::Point2<double> q2 = plane.Project(q);
      const cgmath::Point2<double> m2 = plane.Project(mid);
      const cgmath::Vector2<double> offset = LeftNormal(q2 - p2, h);
      if (keep(m2 + offset) == keep(m2 - offset)) continue;
      const EntityId from = scratch.FindOrMakeVertex(p);
      const EntityId to = scratch.FindOrMakeVertex(q);
      // Both ends snapped onto one vertex: such a piece encloses nothing.
      if (from == to) continue;
      if (!madeEdges.insert(std::minmax(from, to)).second) continue;
      boundary.push_back(scratch.MakeEdge(from, to));
    }
  }

  std::vector<PolygonSet> result;
  if (boundary.empty()) return result;
  const std::vector<PlanarRegion> regions = DiscoverPlanarRegions(scratch.State(), boundary, plane);

  std::vector<std::vector<std::size_t>> children(regions.size());
  for (std::size_t j = 0; j < regions.size(); ++j) {
    if (regions[j].parent) children[*regions[j].parent].push_back(j);
  }
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const PlanarRegion& region = regions[i];
    const auto [first, second] = scratch.EdgeEnds(region.boundary.edges.front());
    const cgmath::Point3<double> s = region.boundary.reversed.front() ? second : first;
    const cgmath::Point3<double> e = region.boundary.reversed.front() ? first : second;
    const cgmath::Point3<double> mid = s + (e - s) * 0.5;
    const double h = SampleOffset(mid, cgmath::Distance(s, e), records);
    const cgmath::Point2<double> sample =
        plane.Project(mid) + LeftNormal(plane.Project(e) - plane.Project(s), h);
    if (!keep(sample)) continue;
    PolygonSet set;
    set.push_back(RegionLoopPoints(scratch.State(), region));
    for (const std::size_t j : children[i]) {
      PointLoop hole = RegionLoopPoints(scratch.State(), regions[j]);
      std::reverse(hole.begin(), hole.end());
      set.push_back(std::move(hole));
    }
    result.push_back(std::move(set));
  }
  return result;
}

PointLoop RegionLoopPoints(const ModelState& scratch, const PlanarRegion& region) {
  PointLoop points;
  points.reserve(region.boundary.edges.size());
  for (std::size_t k = 0; k < region.boundary.edges.size(); ++k) {
    const auto [start, end] = PlanarScratch::EdgeEnds(scratch, region.boundary.edges[k]);
    points.push_back(region.boundary.reversed[k] ? end : start);
  }
  // Drop the first point lying on the segment between its neighbours, again and again. A
  // removal changes only its neighbours' tests, so the search resumes just before it (or at
  // the start when the last point went, since the first point's neighbour changed).
  std::size_t i = 0;
  while (points.size() > 3 && i < points.size()) {
    const std::size_t n = points.size();
    const cgmath::Point3<double>& previous = points[(i + n - 1) % n];
    const cgmath::Point3<double>& next = points[(i + 1) % n];
    if (!PointOnSegment(points[i], previous, next)) {
      ++i;
      continue;
    }
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
    i = (i == n - 1 || i == 0) ? 0 : i - 1;
  }
  return points;
}

bool Overlap(const PolygonSet& a, const PolygonSet& b, const Plane& plane) {
  const PolygonSet sets[] = {a, b};
  return !SelectRegions(sets, plane, [&](const cgmath::Point2<double>& p) {
            return PointInPolygonSet(a, plane, p) && PointInPolygonSet(b, plane, p);
          }).empty();
}

bool Covered(const PolygonSet& a, const PolygonSet& b, const Plane& plane) {
  const PolygonSet sets[] = {a, b};
  return SelectRegions(sets, plane, [&](const cgmath::Point2<double>& p) {
           return PointInPolygonSet(a, plane, p) && !PointInPolygonSet(b, plane, p);
         }).empty();
}

}  // namespace extrusion

bool IsSimplePolygonSet(const PolygonSet& polygons, const Plane& plane) {
  struct Edge {
    extrusion::SegmentSplits record;
    std::size_t loop;
    std::size_t index;
  };
  std::vector<Edge> edges;
  for (std::size_t l = 0; l < polygons.size(); ++l) {
    const PointLoop& loop = polygons[l];
    const std::size_t n = loop.size();
    // A loop of fewer than three points bounds nothing.
    if (n < 3) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const cgmath::Point3<double>& a = loop[i];
      const cgmath::Point3<double>& b = loop[(i + 1) % n];
      if (!(cgmath::Distance(a, b) > extrusion::kDistance)) return false;
      edges.push_back({{a, b, {0.0, 1.0}}, l, i});
    }
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      const Edge& ei = edges[i];
      const Edge& ej = edges[j];
      const std::size_t n = polygons[ei.loop].size();
      const bool adjacent = ei.loop == ej.loop && (ej.index == (ei.index + 1) % n ||
                                                   ei.index == (ej.index + 1) % n);
      if (adjacent) {
        const cgmath::Vector3<double> di = ei.record.b - ei.record.a;
        const cgmath::Vector3<double> dj = ej.record.b - ej.record.a;
        if (extrusion::Parallel(di, dj) && cgmath::Dot(di, dj) < 0.0) return false;
        continue;
      }
      if (!extrusion::MayTouch(ei.record, ej.record)) continue;
      extrusion::SegmentSplits first = ei.record;
      extrusion::SegmentSplits second = ej.record;
      extrusion::SplitSegmentPair(first, second);
      if (first.parameters.size() > 2 || second.parameters.size() > 2) return false;
    }
  }
  std::vector<std::vector<cgmath::Point2<double>>> projected(polygons.size());
  if (polygons.size() > 1) {
    for (std::size_t l = 0; l < polygons.size(); ++l) {
      for (const cgmath::Point3<double>& p : polygons[l]) projected[l].push_back(plane.Project(p));
    }
  }
  for (std::size_t h = 1; h < polygons.size(); ++h) {
    const cgmath::Point2<double>& q = projected[h].front();
    if (!PointInPolygon2D(projected.front(), q)) return false;
    for (std::size_t k = 1; k < polygons.size(); ++k) {
      if (k != h && PointInPolygon2D(projected[k], q)) return false;
    }
  }
  return true;
}

}  // namespace model::detail
