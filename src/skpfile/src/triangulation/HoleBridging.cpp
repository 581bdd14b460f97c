// Holes of a projected face: left out when inside another hole, bridged into the outer ring
// along segments that cross no edge, or cut out triangle by triangle when they overlap.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <unordered_map>

#include "skpfile/Triangulation.h"
#include "skpfile/src/triangulation/RingGeometry.h"

namespace skpfile {

namespace {

using detail::Cross;

// Nearest candidates tried for a bridge before the plain nearest vertex is taken unchecked.
constexpr std::size_t kBridgeTries = 64;

struct Hole {
  ProjectedRing ring;
  detail::RingBox box;
};

[[nodiscard]] bool AnyVertexInside(const Hole& inner, const Hole& outer) {
  if (!inner.box.Overlaps(outer.box)) return false;
  for (const ProjectedPoint& p : inner.ring) {
    if (outer.box.Contains(p.x, p.y) && detail::PointInRing(p.x, p.y, outer.ring)) return true;
  }
  return false;
}

[[nodiscard]] bool AllVerticesInside(const Hole& inner, const Hole& outer) {
  for (const ProjectedPoint& p : inner.ring) {
    if (!outer.box.Contains(p.x, p.y) || !detail::PointInRing(p.x, p.y, outer.ring)) return false;
  }
  return true;
}

[[nodiscard]] bool AnyNested(const std::vector<Hole>& holes) {
  for (std::size_t i = 0; i < holes.size(); ++i) {
    for (std::size_t j = i + 1; j < holes.size(); ++j) {
      if (AnyVertexInside(holes[i], holes[j]) || AnyVertexInside(holes[j], holes[i])) return true;
    }
  }
  return false;
}

// A hole inside another hole removes nothing more from the face.
[[nodiscard]] std::vector<Hole> WithoutContainedHoles(std::vector<Hole> holes) {
  std::vector<double> areas;
  for (const Hole& h : holes) areas.push_back(std::fabs(detail::SignedArea(h.ring)));
  std::vector<bool> contained(holes.size(), false);
  for (std::size_t i = 0; i < holes.size(); ++i) {
    for (std::size_t j = 0; j < holes.size() && !contained[i]; ++j) {
      if (j == i || areas[j] < areas[i] || (areas[j] == areas[i] && j > i)) continue;
      contained[i] = AllVerticesInside(holes[i], holes[j]);
    }
  }
  std::vector<Hole> kept;
  for (std::size_t i = 0; i < holes.size(); ++i) {
    if (!contained[i]) kept.push_back(std::move(holes[i]));
  }
  return kept;
}

// Triangles of the outer ring alone whose centroids lie in no hole.
[[nodiscard]] std::vector<IdTriangle> CutOutHoles(const ProjectedRing& outer,
                                                  const std::vector<Hole>& holes) {
  std::unordered_map<std::int64_t, ProjectedPoint> byId;
  for (const ProjectedPoint& p : outer) byId.emplace(p.id, p);
  std::vector<IdTriangle> kept;
  for (const IdTriangle& t : clip_ears(outer)) {
    const double x = (byId[t[0]].x + byId[t[1]].x + byId[t[2]].x) / 3.0;
    const double y = (byId[t[0]].y + byId[t[1]].y + byId[t[2]].y) / 3.0;
    const bool inHole = std::any_of(holes.begin(), holes.end(), [&](const Hole& h) {
      return h.box.Contains(x, y) && detail::PointInRing(x, y, h.ring);
    });
    if (!inHole) kept.push_back(t);
  }
  return kept;
}

[[nodiscard]] bool ProperlyCross(const ProjectedPoint& p1, const ProjectedPoint& p2,
                                 const ProjectedPoint& q1, const ProjectedPoint& q2) {
  const double d1 = Cross(q1, q2, p1), d2 = Cross(q1, q2, p2);
  const double d3 = Cross(p1, p2, q1), d4 = Cross(p1, p2, q2);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

[[nodiscard]] bool CrossesRing(const ProjectedPoint& a, const ProjectedPoint& b,
                               const ProjectedRing& ring) {
  for (std::size_t i = 0, prev = ring.size() - 1; i < ring.size(); prev = i++) {
    if (ProperlyCross(a, b, ring[prev], ring[i])) return true;
  }
  return false;
}

// The direction from corner t to q points into the counter-clockwise ring's interior.
[[nodiscard]] bool LocallyInside(const ProjectedRing& ring, std::size_t t, const ProjectedPoint& q) {
  const std::size_t n = ring.size();
  const ProjectedPoint& p = ring[(t + n - 1) % n];
  const ProjectedPoint& c = ring[t];
  const ProjectedPoint& next = ring[(t + 1) % n];
  const bool left = Cross(p, c, q) >= 0.0, leftNext = Cross(c, next, q) >= 0.0;
  return Cross(p, c, next) >= 0.0 ? (left && leftNext) : (left || leftNext);
}

class Bridger {
 public:
  Bridger(ProjectedRing outer, std::vector<Hole> holes)
      : outer_(std::move(outer)), holes_(std::move(holes)) {}

  ProjectedRing Run() {
    if (detail::SignedArea(outer_) < 0.0) std::reverse(outer_.begin(), outer_.end());
    for (next_ = 0; next_ < holes_.size(); ++next_) {
      ProjectedRing& hole = holes_[next_].ring;
      if (detail::SignedArea(hole) > 0.0) std::reverse(hole.begin(), hole.end());
      const std::size_t b = RightmostVertex(hole);
      Splice(hole, b, BridgeVertex(hole, b));
    }
    return std::move(outer_);
  }

 private:
  static std::size_t RightmostVertex(const ProjectedRing& hole) {
    std::size_t b = 0;
    for (std::size_t i = 1; i < hole.size(); ++i) {
      if (hole[i].x > hole[b].x || (hole[i].x == hole[b].x && hole[i].y < hole[b].y)) b = i;
    }
    return b;
  }

  // The nearest outer vertex at or right of b that b sees, else the nearest that it sees,
  // else the nearest at or right of b (0 when there is none).
  std::size_t BridgeVertex(const ProjectedRing& hole, std::size_t b) {
    const ProjectedPoint& from = hole[b];
    std::vector<bool> tried(outer_.size(), false);
    std::optional<std::size_t> plain;
    for (const bool rightOnly : {true, false}) {
      std::fill(tried.begin(), tried.end(), false);
      for (std::size_t attempt = 0; attempt < kBridgeTries; ++attempt) {
        const std::optional<std::size_t> t = Nearest(from, rightOnly, tried);
        if (!t) break;
        if (rightOnly && !plain) plain = t;
        tried[*t] = true;
        if (Visible(hole, from, *t)) return *t;
      }
    }
    return plain.value_or(0);
  }

  std::optional<std::size_t> Nearest(const ProjectedPoint& from, bool rightOnly,
                                     const std::vector<bool>& tried) const {
    std::optional<std::size_t> best;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t t = 0; t < outer_.size(); ++t) {
      if (tried[t] || (rightOnly && !(outer_[t].x >= from.x))) continue;
      const double dx = outer_[t].x - from.x, dy = outer_[t].y - from.y;
      const double d = dx * dx + dy * dy;
      if (!best || d < bestD) {
        best = t;
        bestD = d;
      }
    }
    return best;
  }

  bool Visible(const ProjectedRing& hole, const ProjectedPoint& from, std::size_t t) const {
    if (!LocallyInside(outer_, t, from)) return false;
    const ProjectedPoint& to = outer_[t];
    if (CrossesRing(from, to, outer_) || CrossesRing(from, to, hole)) return false;
    for (std::size_t h = next_ + 1; h < holes_.size(); ++h) {
      if (CrossesRing(from, to, holes_[h].ring)) return false;
    }
    return true;
  }

  void Splice(const ProjectedRing& hole, std::size_t b, std::size_t j) {
    ProjectedRing joined;
    joined.reserve(outer_.size() + hole.size() + 2);
    joined.insert(joined.end(), outer_.begin(), outer_.begin() + std::ptrdiff_t(j) + 1);
    for (std::size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(b + k) % hole.size()]);
    joined.push_back(outer_[j]);
    joined.insert(joined.end(), outer_.begin() + std::ptrdiff_t(j) + 1, outer_.end());
    outer_ = std::move(joined);
  }

  ProjectedRing outer_;
  std::vector<Hole> holes_;
  std::size_t next_ = 0;  // the hole being bridged; later ones are still in the way
};

}  // namespace

std::vector<IdTriangle> triangulate_rings(std::vector<ProjectedRing> rings) {
  if (rings.empty()) return {};
  for (const ProjectedRing& ring : rings) {
    if (!detail::IsFinite(ring)) return {};
  }
  // Holes of fewer than three corners or no area remove nothing.
  std::vector<Hole> holes;
  for (std::size_t i = 1; i < rings.size(); ++i) {
    if (rings[i].size() < 3 || detail::SignedArea(rings[i]) == 0.0) continue;
    const detail::RingBox box = detail::BoxOf(rings[i]);
    holes.push_back({std::move(rings[i]), box});
  }
  if (holes.size() >= 2 && AnyNested(holes)) {
    holes = WithoutContainedHoles(std::move(holes));
    if (AnyNested(holes)) return CutOutHoles(rings[0], holes);
  }
  if (rings[0].size() < 3) return {};
  return clip_ears(Bridger(std::move(rings[0]), std::move(holes)).Run());
}

}  // namespace skpfile
