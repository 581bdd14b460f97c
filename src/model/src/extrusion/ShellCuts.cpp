// Crossing lines of planar faces and the closed-shell check of a face list.
#include "model/src/extrusion/ShellCuts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/extrusion/IndexedPolygon.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/polygons/PlanarOverlap.h"

namespace model::detail {

namespace {

constexpr double kTolerance = cgmath::kDistanceTolerance;

bool HasPlane(const PolygonSet& polygons) { return !polygons.empty() && NewellNormal(polygons.front()).has_value(); }

// Where a point lies against a set: inside it or on its boundary (`in`), and on its boundary.
struct Location {
  bool in = false;
  bool on = false;
};

Location Locate(const PolygonSet& polygons, const Plane& plane, const cgmath::Point3<double>& point) {
  if (!plane.Contains(point)) return {};
  if (PointOnPolygonBoundary(polygons, point)) return {true, true};
  return {PointInPolygonSet(polygons, plane, plane.Project(point)), false};
}

// Locate through `indexed`, built over the set in `plane`.
Location Locate(const extrusion::IndexedPolygon& indexed, const Plane& plane, const cgmath::Point3<double>& point) {
  if (!plane.Contains(point)) return {};
  if (indexed.OnBoundary(point)) return {true, true};
  return {indexed.Contains(plane.Project(point)), false};
}

}  // namespace

std::expected<Plane, ModelError> RequirePolygonPlane(const PolygonSet& polygons) {
  if (HasPlane(polygons)) return PlaneOfPolygon(polygons);
  // The refusal the validation gives a set without an outer Newell normal.
  return std::unexpected(GeometryError("extrusion produces a degenerate polygon"));
}

bool PointOnPolygonBoundary(std::span<const PointLoop> loops, const cgmath::Point3<double>& point) {
  for (const PointLoop& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (PointOnSegment(point, loop[i], loop[(i + 1) % n])) return true;
    }
  }
  return false;
}

void PlaneCrossings(std::vector<cgmath::Point3<double>>& points, std::span<const PointLoop> loops, const Plane& plane) {
  for (const PointLoop& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const cgmath::Point3<double>& p = loop[i];
      const cgmath::Point3<double>& q = loop[(i + 1) % n];
      const double dp = cgmath::Dot(p - plane.origin, plane.normal);
      const double dq = cgmath::Dot(q - plane.origin, plane.normal);
      if (std::abs(dp) <= kTolerance) points.push_back(p);
      if ((dp < -kTolerance && dq > kTolerance) || (dq < -kTolerance && dp > kTolerance)) {
        points.push_back(p + (q - p) * (dp / (dp - dq)));
      }
    }
  }
}

namespace {

// Calls `piece(p, q, onBoth)` for each piece CrossingSegments gives, in its order, until a
// call returns true (true then); `onBoth`: the piece's middle lies on both sets' boundaries.
// `indexedA`: `a` prepared in `planeA`, or null.
template <typename Piece>
bool ForEachCrossingPiece(const PolygonSet& a, const Plane& planeA, const extrusion::IndexedPolygon* indexedA,
                          const PolygonSet& b, const Plane& planeB, CrossingScratch& scratch, Piece&& piece) {
  cgmath::Vector3<double> direction = cgmath::Cross(planeA.normal, planeB.normal);
  const double length = cgmath::Length(direction);
  // Written so that a NaN normal counts as parallel too.
  if (!(length > kTolerance)) return false;
  direction = direction / length;

  std::vector<cgmath::Point3<double>>& candidates = scratch.candidates;
  candidates.clear();
  PlaneCrossings(candidates, a, planeB);
  PlaneCrossings(candidates, b, planeA);
  if (candidates.empty()) return false;

  const cgmath::Point3<double> first = candidates.front();
  std::vector<std::pair<double, cgmath::Point3<double>>>& ordered = scratch.ordered;
  ordered.clear();
  ordered.reserve(candidates.size());
  for (const cgmath::Point3<double>& p : candidates) {
    ordered.emplace_back(cgmath::Dot(p - first, direction), p);
  }
  const auto along = [](const auto& x, const auto& y) { return x.first < y.first; };
  // A stable sort; a few points by insertion, without the merge sort's buffer.
  constexpr std::size_t kFewPoints = 16;
  if (ordered.size() <= kFewPoints) {
    for (std::size_t i = 1; i < ordered.size(); ++i) {
      for (std::size_t j = i; j > 0 && along(ordered[j], ordered[j - 1]); --j) std::swap(ordered[j], ordered[j - 1]);
    }
  } else {
    std::stable_sort(ordered.begin(), ordered.end(), along);
  }

  for (std::size_t i = 1; i < ordered.size(); ++i) {
    const cgmath::Point3<double>& p = ordered[i - 1].second;
    const cgmath::Point3<double>& q = ordered[i].second;
    if (!(cgmath::Distance(p, q) > kTolerance)) continue;
    const cgmath::Point3<double> middle = p + (q - p) * 0.5;
    const Location inA = indexedA != nullptr ? Locate(*indexedA, planeA, middle) : Locate(a, planeA, middle);
    if (!inA.in) continue;
    const Location inB = Locate(b, planeB, middle);
    if (inB.in && piece(p, q, inA.on && inB.on)) return true;
  }
  return false;
}

}  // namespace

namespace {

std::vector<PointLoop> CrossingPieces(const PolygonSet& a, const Plane& planeA, const extrusion::IndexedPolygon* indexedA,
                                      const PolygonSet& b, const Plane& planeB) {
  CrossingScratch scratch;
  std::vector<PointLoop> pieces;
  ForEachCrossingPiece(a, planeA, indexedA, b, planeB, scratch, [&](const auto& p, const auto& q, bool) {
    pieces.push_back({p, q});
    return false;
  });
  return pieces;
}

}  // namespace

std::vector<PointLoop> CrossingSegments(const PolygonSet& a, const Plane& planeA, const PolygonSet& b,
                                        const Plane& planeB) {
  return CrossingPieces(a, planeA, nullptr, b, planeB);
}

std::vector<PointLoop> CrossingSegments(const PolygonSet& a, const Plane& planeA,
                                        const extrusion::IndexedPolygon& indexedA, const PolygonSet& b,
                                        const Plane& planeB) {
  return CrossingPieces(a, planeA, &indexedA, b, planeB);
}

bool PolygonsIntersect(const PolygonSet& a, const PolygonSet& b) {
  if (!HasPlane(a) || !HasPlane(b)) return false;
  CrossingScratch scratch;
  return PolygonsIntersect(a, PlaneOfPolygon(a), b, PlaneOfPolygon(b), scratch);
}

bool PolygonsIntersect(const PolygonSet& a, const Plane& planeA, const PolygonSet& b, const Plane& planeB,
                       CrossingScratch& scratch) {
  if (planeA.IsCoplanar(planeB)) return extrusion::Overlap(a, b, planeA);
  return ForEachCrossingPiece(a, planeA, nullptr, b, planeB, scratch,
                              [](const auto&, const auto&, bool onBoth) { return !onBoth; });
}

namespace extrusion {

namespace {

struct PieceCount {
  std::uint32_t uses = 0;
  std::int64_t balance = 0;
};

// Beyond this coordinate magnitude the cell indexes below could overflow: such points, and
// non-finite ones, are compared with every point as before.
constexpr double kIndexedMagnitude = 1e12;
// Cells far wider than the 1e-9 of SamePoint, so a point's matches lie in its own cell or the
// next on each axis.
constexpr double kCellSize = 1e-6;

bool Indexable(const cgmath::Point3<double>& p) {
  return std::abs(p.x) < kIndexedMagnitude && std::abs(p.y) < kIndexedMagnitude && std::abs(p.z) < kIndexedMagnitude;
}

bool AllIndexable(std::span<const PolygonSet> faces) {
  for (const PolygonSet& face : faces) {
    for (const PointLoop& loop : face) {
      if (!std::ranges::all_of(loop, Indexable)) return false;
    }
  }
  return true;
}

using Cell = std::array<std::int64_t, 3>;

struct CellHash {
  std::size_t operator()(const Cell& cell) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const std::int64_t v : cell) h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001b3ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

Cell CellOf(const cgmath::Point3<double>& p) {
  return {static_cast<std::int64_t>(std::floor(p.x / kCellSize)),
          static_cast<std::int64_t>(std::floor(p.y / kCellSize)),
          static_cast<std::int64_t>(std::floor(p.z / kCellSize))};
}

// Each point once, the first within 1e-9 standing for the others. Whether a point is known is
// asked of the points in its cell and the cells around it, which hold every point within 1e-9.
std::vector<cgmath::Point3<double>> DistinctPoints(std::span<const PolygonSet> faces) {
  std::vector<cgmath::Point3<double>> distinct;
  if (!AllIndexable(faces)) {
    for (const PolygonSet& face : faces) {
      for (const PointLoop& loop : face) {
        for (const cgmath::Point3<double>& p : loop) {
          const bool known =
              std::any_of(distinct.begin(), distinct.end(), [&](const auto& q) { return SamePoint(p, q); });
          if (!known) distinct.push_back(p);
        }
      }
    }
    return distinct;
  }
  std::unordered_map<Cell, std::vector<std::size_t>, CellHash> cells;
  for (const PolygonSet& face : faces) {
    for (const PointLoop& loop : face) {
      for (const cgmath::Point3<double>& p : loop) {
        const Cell at = CellOf(p);
        bool known = false;
        for (std::int64_t dx = -1; dx <= 1 && !known; ++dx) {
          for (std::int64_t dy = -1; dy <= 1 && !known; ++dy) {
            for (std::int64_t dz = -1; dz <= 1 && !known; ++dz) {
              const auto it = cells.find({at[0] + dx, at[1] + dy, at[2] + dz});
              if (it == cells.end()) continue;
              known = std::ranges::any_of(it->second, [&](std::size_t q) { return SamePoint(p, distinct[q]); });
            }
          }
        }
        if (known) continue;
        cells[at].push_back(distinct.size());
        distinct.push_back(p);
      }
    }
  }
  return distinct;
}

// The points sorted along each axis, for the points that may lie on a segment: those within
// the segment's box, widened by more than PointOnSegment's reach, walked along the axis on
// which the fewest points fall within the box's span.
class PointsByAxis {
 public:
  explicit PointsByAxis(const std::vector<cgmath::Point3<double>>& points) : points_(points) {
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<std::pair<double, std::size_t>>& sorted = sorted_[static_cast<std::size_t>(axis)];
      sorted.reserve(points.size());
      for (std::size_t k = 0; k < points.size(); ++k) sorted.emplace_back(points[k][axis], k);
      std::ranges::sort(sorted);
    }
  }

  // Calls `visit(k)` for each point k in the widened box of a–b, in no set order.
  template <typename Visit>
  void ForEachNear(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b, Visit&& visit) const {
    using Entry = std::pair<double, std::size_t>;
    using Iterator = std::vector<Entry>::const_iterator;
    std::array<double, 3> low{};
    std::array<double, 3> high{};
    Iterator first{};
    Iterator last{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const int i = static_cast<int>(axis);
      const double magnitude = std::max(std::abs(a[i]), std::abs(b[i]));
      const double pad = 4.0 * kTolerance + 64.0 * std::numeric_limits<double>::epsilon() * magnitude;
      low[axis] = std::min(a[i], b[i]) - pad;
      high[axis] = std::max(a[i], b[i]) + pad;
      const std::vector<Entry>& sorted = sorted_[axis];
      const Iterator from = std::ranges::lower_bound(sorted, low[axis], {}, &Entry::first);
      const Iterator to = std::ranges::upper_bound(sorted, high[axis], {}, &Entry::first);
      if (axis == 0 || to - from < last - first) {
        first = from;
        last = to;
      }
    }
    for (Iterator it = first; it != last; ++it) {
      const cgmath::Point3<double>& p = points_[it->second];
      bool inside = true;
      for (std::size_t axis = 0; axis < 3 && inside; ++axis) {
        const double value = p[static_cast<int>(axis)];
        inside = value >= low[axis] && value <= high[axis];
      }
      if (inside) visit(it->second);
    }
  }

 private:
  const std::vector<cgmath::Point3<double>>& points_;
  std::array<std::vector<std::pair<double, std::size_t>>, 3> sorted_;
};

}  // namespace

std::expected<void, ModelError> IntersectCuts(std::span<const PolygonSet> faces) {
  for (const PolygonSet& face : faces) {
    if (std::expected<void, ModelError> valid = ValidateExtrusionPolygons(face); !valid) {
      return valid;
    }
  }
  const std::vector<cgmath::Point3<double>> distinct = DistinctPoints(faces);
  // Finite points of moderate size are looked up by axis; others are all tried on each side.
  const std::optional<PointsByAxis> byAxis =
      AllIndexable(faces) ? std::optional<PointsByAxis>(std::in_place, distinct) : std::nullopt;

  std::map<std::pair<std::size_t, std::size_t>, PieceCount> pieces;
  std::vector<std::pair<double, std::size_t>> onEdge;
  for (const PolygonSet& face : faces) {
    for (const PointLoop& loop : face) {
      const std::size_t n = loop.size();
      for (std::size_t i = 0; i < n; ++i) {
        const cgmath::Point3<double>& a = loop[i];
        const cgmath::Point3<double>& b = loop[(i + 1) % n];
        if (!(cgmath::Distance(a, b) > kTolerance)) continue;
        onEdge.clear();
        const auto tryPoint = [&](std::size_t k) {
          double t = 0.0;
          if (PointOnSegment(distinct[k], a, b, &t)) onEdge.emplace_back(t, k);
        };
        if (byAxis) {
          byAxis->ForEachNear(a, b, tryPoint);
        } else {
          for (std::size_t k = 0; k < distinct.size(); ++k) tryPoint(k);
        }
        std::sort(onEdge.begin(), onEdge.end());
        for (std::size_t k = 1; k < onEdge.size(); ++k) {
          const std::size_t from = onEdge[k - 1].second;
          const std::size_t to = onEdge[k].second;
          PieceCount& count = pieces[{std::min(from, to), std::max(from, to)}];
          ++count.uses;
          count.balance += from < to ? 1 : -1;
        }
      }
    }
  }
  for (const auto& [key, count] : pieces) {
    if (count.uses != 2 || count.balance != 0) {
      return std::unexpected(
          GeometryError("extrusion intersecting cuts require a closed, consistently oriented shell"));
    }
  }
  return {};
}

}  // namespace extrusion
}  // namespace model::detail
