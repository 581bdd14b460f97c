// Planar boolean selection: boundaries split at every contact, pieces kept where the predicate
// changes across them, and the regions of the kept pieces found by planar-region discovery.
#include "model/src/polygons/PlanarOverlap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PolygonLocator.h"
#include "model/src/polygons/PlanarArrangement.h"

namespace model::detail {

namespace extrusion {

namespace {

constexpr double kDistance = cgmath::kDistanceTolerance;

bool Parallel(const cgmath::Vector3<double>& d1, const cgmath::Vector3<double>& d2) {
  const double longer = std::max(cgmath::Length(d1), cgmath::Length(d2));
  return cgmath::Length(cgmath::Cross(d1, d2)) <= kDistance * longer;
}

cgmath::Vector2<double> LeftNormal(const cgmath::Vector2<double>& d, double length) {
  const double scale = length / cgmath::Length(d);
  return {-d.y * scale, d.x * scale};
}

// 1. Every input edge longer than 1e-9 as a record split only at its ends.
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

// 2. Every pair that may touch is split, in the order of all pairs i < j, so that each
// record's parameters arrive in the same order as a test of every pair would append them.
void SplitAtContacts(std::vector<SegmentSplits>& records, const SegmentIndex& index) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (const std::uint64_t j : index.LaterContacts(i)) SplitSegmentPair(records[i], records[j]);
  }
}

// The sample at `point` with the input sets that contain it.
RegionSample Sample(const PolygonSetLocator& inside, const cgmath::Point2<double>& point) {
  return RegionSample(point, inside.SetsContaining(point));
}

// 3. The pieces between consecutive split parameters whose sides the rule tells apart,
// as edges between vertices found or made in piece order (P before Q); a piece met twice
// (overlapping input edges) is kept once.
std::vector<ArrangementEdge> KeepBoundaryPieces(std::vector<SegmentSplits>& records,
                                                const SegmentIndex& index, const Plane& plane,
                                                const PolygonSetLocator& inside,
                                                const RegionRule& keep) {
  VertexTable vertices(LargestCoordinate(records));
  std::unordered_set<std::uint64_t> madeEdges;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
  for (SegmentSplits& record : records) {
    std::sort(record.parameters.begin(), record.parameters.end());
    const cgmath::Vector3<double> d = record.b - record.a;
    for (std::size_t k = 0; k + 1 < record.parameters.size(); ++k) {
      const cgmath::Point3<double> p = record.a + d * record.parameters[k];
      const cgmath::Point3<double> q = record.a + d * record.parameters[k + 1];
      const double length = cgmath::Distance(p, q);
      if (!(length > kDistance)) continue;
      const cgmath::Point3<double> mid = p + (q - p) * 0.5;
      const double h = index.SampleOffset(mid, length);
      const cgmath::Point2<double> p2 = plane.Project(p);
      const cgmath::Point2<double> q2 = plane.Project(q);
      const cgmath::Point2<double> m2 = plane.Project(mid);
      const cgmath::Vector2<double> offset = LeftNormal(q2 - p2, h);
      if (keep(Sample(inside, m2 + offset)) == keep(Sample(inside, m2 - offset))) continue;
      const std::uint32_t from = vertices.FindOrMake(p);
      const std::uint32_t to = vertices.FindOrMake(q);
      // Both ends snapped onto one vertex: such a piece encloses nothing.
      if (from == to) continue;
      const auto [low, high] = std::minmax(from, to);
      if (!madeEdges.insert((std::uint64_t{low} << 32) | high).second) continue;
      pieces.emplace_back(from, to);
    }
  }
  const std::vector<cgmath::Point3<double>>& positions = vertices.Positions();
  std::vector<ArrangementEdge> edges;
  edges.reserve(pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const auto [from, to] = pieces[k];
    edges.push_back({EntityId(k), EntityId(from), EntityId(to), positions[from], positions[to]});
  }
  return edges;
}

// 4. Every region whose sample point, just left of its first edge, the rule keeps, with
// the regions directly inside it as holes.
std::vector<PolygonSet> CollectSelected(const std::vector<PlanarRegion>& regions,
                                        std::span<const ArrangementEdge> edges,
                                        const SegmentIndex& index, const Plane& plane,
                                        const PolygonSetLocator& inside, const RegionRule& keep) {
  std::vector<std::vector<std::size_t>> children(regions.size());
  for (std::size_t j = 0; j < regions.size(); ++j) {
    if (regions[j].parent) children[*regions[j].parent].push_back(j);
  }
  std::vector<PolygonSet> result;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const PlanarRegion& region = regions[i];
    const ArrangementEdge& first = edges[region.boundary.edges.front().GetValue()];
    const bool reversed = region.boundary.reversed.front();
    const cgmath::Point3<double> s = reversed ? first.endPosition : first.startPosition;
    const cgmath::Point3<double> e = reversed ? first.startPosition : first.endPosition;
    const cgmath::Point3<double> mid = s + (e - s) * 0.5;
    const double h = index.SampleOffset(mid, cgmath::Distance(s, e));
    const cgmath::Point2<double> sample =
        plane.Project(mid) + LeftNormal(plane.Project(e) - plane.Project(s), h);
    if (!keep(Sample(inside, sample))) continue;
    PolygonSet set;
    set.push_back(RegionLoopPoints(edges, region));
    for (const std::size_t j : children[i]) {
      PointLoop hole = RegionLoopPoints(edges, regions[j]);
      std::reverse(hole.begin(), hole.end());
      set.push_back(std::move(hole));
    }
    result.push_back(std::move(set));
  }
  return result;
}

}  // namespace

bool RegionSample::Inside(std::size_t set) const {
  return std::binary_search(sets_.begin(), sets_.end(), set);
}

bool RegionSample::InsideAny(std::size_t first, std::size_t last) const {
  const auto at = std::lower_bound(sets_.begin(), sets_.end(), first);
  return at != sets_.end() && *at < last;
}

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
                                      const RegionRule& keep) {
  std::vector<SegmentSplits> records = MakeSegments(polygonSets);
  const SegmentIndex index(records);
  SplitAtContacts(records, index);
  const PolygonSetLocator inside(polygonSets, plane);
  const std::vector<ArrangementEdge> boundary =
      KeepBoundaryPieces(records, index, plane, inside, keep);
  if (boundary.empty()) return {};
  const std::vector<PlanarRegion> regions = DiscoverPlanarRegions(boundary, plane);
  return CollectSelected(regions, boundary, index, plane, inside, keep);
}

PointLoop RegionLoopPoints(std::span<const ArrangementEdge> arrangement, const PlanarRegion& region) {
  const std::size_t n = region.boundary.edges.size();
  PointLoop points;
  points.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const ArrangementEdge& edge = arrangement[region.boundary.edges[k].GetValue()];
    points.push_back(region.boundary.reversed[k] ? edge.endPosition : edge.startPosition);
  }
  // Drop the first point lying on the segment between its neighbours, again and again. A
  // removal changes only its neighbours' tests, so the search resumes just before it (or at
  // the start when the first or last point went, since the first point's neighbour changed).
  // The points stay in place, linked in loop order, so that a removal costs nothing.
  constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> next(n);
  std::vector<std::size_t> previous(n);
  for (std::size_t k = 0; k < n; ++k) {
    next[k] = k + 1 < n ? k + 1 : kEnd;
    previous[k] = k > 0 ? k - 1 : kEnd;
  }
  std::size_t head = 0;
  std::size_t tail = n - 1;
  std::size_t count = n;
  std::size_t i = head;
  while (count > 3 && i != kEnd) {
    const std::size_t before = previous[i] == kEnd ? tail : previous[i];
    const std::size_t after = next[i] == kEnd ? head : next[i];
    if (!PointOnSegment(points[i], points[before], points[after])) {
      i = next[i];
      continue;
    }
    const bool atEnds = i == head || i == tail;
    if (previous[i] != kEnd) next[previous[i]] = next[i];
    if (next[i] != kEnd) previous[next[i]] = previous[i];
    if (i == head) head = next[i];
    if (i == tail) tail = previous[i];
    --count;
    i = atEnds ? head : previous[i];
  }
  PointLoop kept;
  kept.reserve(count);
  for (std::size_t k = head; k != kEnd && n > 0; k = next[k]) kept.push_back(points[k]);
  return kept;
}

bool Overlap(const PolygonSet& a, const PolygonSet& b, const Plane& plane) {
  const PolygonSet sets[] = {a, b};
  return !SelectRegions(sets, plane, [](const RegionSample& s) {
            return s.Inside(0) && s.Inside(1);
          }).empty();
}

bool Covered(const PolygonSet& a, const PolygonSet& b, const Plane& plane) {
  const PolygonSet sets[] = {a, b};
  return SelectRegions(sets, plane, [](const RegionSample& s) {
           return s.Inside(0) && !s.Inside(1);
         }).empty();
}

}  // namespace extrusion

namespace {

// The pairs of neighbouring edges of one loop: a fold back along the line is a contact.
bool FoldsBack(const std::vector<extrusion::SegmentSplits>& records, std::span<const std::size_t> loopStarts) {
  for (std::size_t l = 0; l + 1 < loopStarts.size(); ++l) {
    const std::size_t first = loopStarts[l];
    const std::size_t n = loopStarts[l + 1] - first;
    for (std::size_t i = 0; i < n; ++i) {
      const extrusion::SegmentSplits& ei = records[first + i];
      const extrusion::SegmentSplits& ej = records[first + (i + 1) % n];
      const cgmath::Vector3<double> di = ei.b - ei.a;
      const cgmath::Vector3<double> dj = ej.b - ej.a;
      if (extrusion::Parallel(di, dj) && cgmath::Dot(di, dj) < 0.0) return true;
    }
  }
  return false;
}

}  // namespace

namespace {

// The working lists of IsSimplePolygonSet, kept from call to call on each thread so that the
// many small outlines of one operation allocate nothing; given back past a large outline. A
// call made while the thread's lists are in use works on lists of its own.
struct SimplicityScratch {
  std::vector<extrusion::SegmentSplits> records;
  std::vector<std::size_t> loopStarts;
  std::vector<std::size_t> loopOf;
  bool busy = false;
};

thread_local SimplicityScratch tSimplicityScratch;

class ScratchLease {
 public:
  ScratchLease() : scratch_(tSimplicityScratch.busy ? own_ : tSimplicityScratch) {
    scratch_.busy = true;
    scratch_.records.clear();
    scratch_.loopStarts.clear();
    scratch_.loopOf.clear();
  }
  ~ScratchLease() {
    constexpr std::size_t kKeptSides = 1024;
    if (scratch_.records.capacity() > kKeptSides || scratch_.loopStarts.capacity() > kKeptSides) {
      std::vector<extrusion::SegmentSplits>().swap(scratch_.records);
      std::vector<std::size_t>().swap(scratch_.loopStarts);
      std::vector<std::size_t>().swap(scratch_.loopOf);
    }
    scratch_.busy = false;
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  SimplicityScratch& operator*() { return scratch_; }

 private:
  SimplicityScratch own_;
  SimplicityScratch& scratch_;
};

}  // namespace

bool IsSimplePolygonSet(const PolygonSet& polygons, const Plane& plane) {
  ScratchLease lease;
  std::vector<extrusion::SegmentSplits>& records = (*lease).records;
  // Record index of each loop's first edge, and one past the last loop's edges.
  std::vector<std::size_t>& loopStarts = (*lease).loopStarts;
  // Sized once: growing would move every record's splits.
  std::size_t sides = 0;
  for (const PointLoop& loop : polygons) sides += loop.size();
  records.reserve(sides);
  loopStarts.reserve(polygons.size() + 1);
  for (const PointLoop& loop : polygons) {
    const std::size_t n = loop.size();
    // A loop of fewer than three points bounds nothing.
    if (n < 3) return false;
    loopStarts.push_back(records.size());
    for (std::size_t i = 0; i < n; ++i) {
      const cgmath::Point3<double>& a = loop[i];
      const cgmath::Point3<double>& b = loop[(i + 1) % n];
      if (!(cgmath::Distance(a, b) > extrusion::kDistance)) return false;
      // The ends only: a pair that may touch is split on copies that start whole.
      records.push_back({a, b, {}});
    }
  }
  loopStarts.push_back(records.size());
  if (FoldsBack(records, loopStarts)) return false;

  std::vector<std::size_t>& loopOf = (*lease).loopOf;
  loopOf.resize(records.size());
  for (std::size_t l = 0; l + 1 < loopStarts.size(); ++l) {
    std::fill(loopOf.begin() + static_cast<std::ptrdiff_t>(loopStarts[l]),
              loopOf.begin() + static_cast<std::ptrdiff_t>(loopStarts[l + 1]), l);
  }
  auto adjacent = [&](std::size_t i, std::size_t j) {
    if (loopOf[i] != loopOf[j]) return false;
    const std::size_t first = loopStarts[loopOf[i]];
    const std::size_t n = loopStarts[loopOf[i] + 1] - first;
    const std::size_t a = i - first;
    const std::size_t b = j - first;
    return b == (a + 1) % n || a == (b + 1) % n;
  };
  const auto touches = [&](std::size_t i, std::size_t j) {
    if (adjacent(i, j)) return false;
    extrusion::SegmentSplits first{records[i].a, records[i].b};
    extrusion::SegmentSplits second{records[j].a, records[j].b};
    extrusion::SplitSegmentPair(first, second);
    return first.parameters.size() > 2 || second.parameters.size() > 2;
  };
  // A few segments are compared pair by pair; among many, the index finds the same pairs.
  constexpr std::size_t kFewSegments = 24;
  if (records.size() <= kFewSegments) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      for (std::size_t j = i + 1; j < records.size(); ++j) {
        if (extrusion::MayTouch(records[i], records[j]) && touches(i, j)) return false;
      }
    }
  } else {
    const extrusion::SegmentIndex index(records);
    for (std::size_t i = 0; i < records.size(); ++i) {
      for (const std::uint64_t j : index.LaterContacts(i)) {
        if (touches(i, j)) return false;
      }
    }
  }
  if (polygons.size() < 2) return true;

  std::vector<std::vector<cgmath::Point2<double>>> projected(polygons.size());
  for (std::size_t l = 0; l < polygons.size(); ++l) {
    for (const cgmath::Point3<double>& p : polygons[l]) projected[l].push_back(plane.Project(p));
  }
  const LoopLocator loops(projected);
  for (std::size_t h = 1; h < polygons.size(); ++h) {
    const std::vector<std::size_t> inside = loops.LoopsContaining(projected[h].front());
    if (inside.empty() || inside.front() != 0) return false;
    for (const std::size_t k : inside) {
      if (k != 0 && k != h) return false;
    }
  }
  return true;
}

}  // namespace model::detail
