// Holes of a projected face: left out when inside another hole, bridged into the outer ring
// along segments that cross no edge, or cut out triangle by triangle when they overlap.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <tuple>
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

// A uniform grid over the face's box with about one cell per vertex.
class CellGrid {
 public:
  CellGrid(const detail::RingBox& box, std::size_t items) : minX_(box.minX), minY_(box.minY) {
    const double w = box.maxX - box.minX, h = box.maxY - box.minY;
    const double n = static_cast<double>(std::max<std::size_t>(items, 1));
    const double side = std::sqrt(std::max(w * h, 0.0) / n);
    if (side > 0.0) {
      cols_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(w / side)), 1, 4 * items + 1);
      rows_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(h / side)), 1, 4 * items + 1);
    } else {
      // A flat box: one row or column of cells along its length.
      const bool wide = w >= h;
      cols_ = wide ? std::max<std::size_t>(1, std::min<std::size_t>(items, 1 << 20)) : 1;
      rows_ = wide ? 1 : std::max<std::size_t>(1, std::min<std::size_t>(items, 1 << 20));
    }
    cellW_ = cols_ > 1 && w > 0.0 ? w / double(cols_) : std::max(w, 1.0);
    cellH_ = rows_ > 1 && h > 0.0 ? h / double(rows_) : std::max(h, 1.0);
  }

  [[nodiscard]] std::size_t Cols() const { return cols_; }
  [[nodiscard]] std::size_t Rows() const { return rows_; }
  [[nodiscard]] double CellW() const { return cellW_; }
  [[nodiscard]] double CellH() const { return cellH_; }
  [[nodiscard]] std::size_t Column(double x) const { return Clamp((x - minX_) / cellW_, cols_); }
  [[nodiscard]] std::size_t Row(double y) const { return Clamp((y - minY_) / cellH_, rows_); }

  // Every cell the segment a–b passes through, and the cells above and below those: column by
  // column, the rows of the segment's span over the column, one more on each side.
  template <typename Visit>
  void ForCellsAlong(const ProjectedPoint& a, const ProjectedPoint& b, Visit&& visit) const {
    const std::size_t c0 = Column(std::min(a.x, b.x)), c1 = Column(std::max(a.x, b.x));
    const double dx = b.x - a.x;
    for (std::size_t c = c0; c <= c1; ++c) {
      double lowY = std::min(a.y, b.y), highY = std::max(a.y, b.y);
      if (c0 != c1 && dx != 0.0) {
        const double left = std::max(std::min(a.x, b.x), minX_ + double(c) * cellW_);
        const double right = std::min(std::max(a.x, b.x), minX_ + double(c + 1) * cellW_);
        const double ya = a.y + (left - a.x) / dx * (b.y - a.y);
        const double yb = a.y + (right - a.x) / dx * (b.y - a.y);
        lowY = std::max(lowY, std::min(ya, yb));
        highY = std::min(highY, std::max(ya, yb));
      }
      const std::size_t r0 = Row(lowY), r1 = Row(highY);
      const std::size_t from = r0 == 0 ? 0 : r0 - 1, to = std::min(rows_ - 1, std::max(r0, r1) + 1);
      for (std::size_t r = from; r <= to; ++r) visit(r * cols_ + c);
    }
  }

 private:
  static std::size_t Clamp(double cell, std::size_t count) {
    const double f = std::floor(cell);
    return f <= 0.0 ? 0 : std::min(count - 1, static_cast<std::size_t>(f));
  }

  double minX_, minY_;
  double cellW_ = 1.0, cellH_ = 1.0;
  std::size_t cols_ = 1, rows_ = 1;
};

// The outer ring as a linked list that holes are spliced into; labels rise along the ring
// from node 0, so that they order nodes as their positions in the ring would. A grid of the
// ring's nodes finds the nearest candidates, a grid of every edge that a bridge must not
// cross (the ring's, the holes' and the bridges') the crossings. The candidates come in the
// order of a scan of the whole ring (by distance, then position) and the edges are tested in
// the directions the rings have, so the bridges are those that scanning every vertex and
// every edge would choose.
class Bridger {
 public:
  Bridger(ProjectedRing outer, std::vector<Hole> holes) : holes_(std::move(holes)) {
    points_ = std::move(outer);
  }

  ProjectedRing Run() {
    if (detail::SignedArea(points_) < 0.0) std::reverse(points_.begin(), points_.end());
    Build();
    std::vector<std::size_t> deferred;
    for (next_ = 0; next_ < holes_.size(); ++next_) {
      ProjectedRing& hole = holes_[next_].ring;
      if (detail::SignedArea(hole) > 0.0) {
        std::reverse(hole.begin(), hole.end());
        reversed_[next_] = true;
      }
      const std::size_t b = RightmostVertex(hole);
      if (const std::optional<std::uint32_t> t = BridgeVertex(hole, b)) {
        Splice(hole, b, *t);
      } else {
        deferred.push_back(next_);
      }
    }
    // A hole whose nearest candidates are all hidden, typically behind holes not yet bridged,
    // waits for the others; then the holes that waited go from the rightmost leftwards, so
    // that every hole left to bridge lies left of the one being bridged and the ray to its
    // right meets the ring first.
    std::stable_sort(deferred.begin(), deferred.end(), [&](std::size_t a, std::size_t b) {
      const ProjectedPoint& pa = holes_[a].ring[RightmostVertex(holes_[a].ring)];
      const ProjectedPoint& pb = holes_[b].ring[RightmostVertex(holes_[b].ring)];
      return pa.x > pb.x || (pa.x == pb.x && pa.y < pb.y);
    });
    for (const std::size_t h : deferred) {
      next_ = h;
      const ProjectedRing& hole = holes_[h].ring;
      const std::size_t b = RightmostVertex(hole);
      std::optional<std::uint32_t> t = VertexAlongRay(hole[b]);
      if (!t) t = BridgeVertex(hole, b);
      Splice(hole, b, t.value_or(NearestAtOrRight(hole[b])));
    }
    ProjectedRing ring;
    ring.reserve(points_.size());
    std::uint32_t node = 0;
    do {
      ring.push_back(points_[node]);
      node = next_node_[node];
    } while (node != 0);
    return ring;
  }

 private:
  static constexpr std::uint32_t kOuter = ~std::uint32_t{0};

  // An edge as its ring first had it; edges of a hole run the other way once it is reversed.
  struct Edge {
    ProjectedPoint a, b;
    std::uint32_t hole = kOuter;
  };

  struct Candidate {
    double d;
    std::uint64_t label;
    std::uint32_t node;
    bool operator>(const Candidate& o) const { return d > o.d || (d == o.d && label > o.label); }
  };

  void Build() {
    const std::size_t outerSize = points_.size();
    std::size_t total = outerSize, edges = outerSize;
    detail::RingBox box = detail::BoxOf(points_);
    for (const Hole& h : holes_) {
      total += h.ring.size() + 2;
      edges += h.ring.size() + 2;
      box.minX = std::fmin(box.minX, h.box.minX);
      box.minY = std::fmin(box.minY, h.box.minY);
      box.maxX = std::fmax(box.maxX, h.box.maxX);
      box.maxY = std::fmax(box.maxY, h.box.maxY);
    }
    grid_.emplace(box, total);
    box_ = box;
    reversed_.assign(holes_.size(), false);
    bridged_.assign(holes_.size(), false);
    points_.reserve(total);
    next_node_.reserve(total);
    prev_node_.reserve(total);
    labels_.reserve(total);
    spacing_ = (std::uint64_t{1} << 62) / std::max<std::uint64_t>(total, 1);
    nodeCells_.assign(grid_->Cols() * grid_->Rows(), {});
    for (std::uint32_t i = 0; i < outerSize; ++i) {
      next_node_.push_back(static_cast<std::uint32_t>((i + 1) % outerSize));
      prev_node_.push_back(static_cast<std::uint32_t>((i + outerSize - 1) % outerSize));
      labels_.push_back(std::uint64_t{i} * spacing_);
      IndexNode(i);
    }
    edgeCells_.assign(grid_->Cols() * grid_->Rows(), {});
    edges_.reserve(edges);
    for (std::size_t i = 0, prev = outerSize - 1; i < outerSize; prev = i++) {
      AddEdge({points_[prev], points_[i], kOuter});
    }
    for (std::uint32_t h = 0; h < holes_.size(); ++h) {
      const ProjectedRing& ring = holes_[h].ring;
      for (std::size_t i = 0, prev = ring.size() - 1; i < ring.size(); prev = i++) {
        AddEdge({ring[prev], ring[i], h});
      }
    }
    seen_.assign(edges_.size(), 0);
  }

  void IndexNode(std::uint32_t node) {
    const ProjectedPoint& p = points_[node];
    nodeCells_[grid_->Row(p.y) * grid_->Cols() + grid_->Column(p.x)].push_back(node);
  }

  void AddEdge(const Edge& edge) {
    const auto index = static_cast<std::uint32_t>(edges_.size());
    edges_.push_back(edge);
    grid_->ForCellsAlong(edge.a, edge.b, [&](std::size_t cell) {
      std::vector<std::uint32_t>& list = edgeCells_[cell];
      if (list.empty() || list.back() != index) list.push_back(index);
    });
  }

  static std::size_t RightmostVertex(const ProjectedRing& hole) {
    std::size_t b = 0;
    for (std::size_t i = 1; i < hole.size(); ++i) {
      if (hole[i].x > hole[b].x || (hole[i].x == hole[b].x && hole[i].y < hole[b].y)) b = i;
    }
    return b;
  }

  // The nearest ring node at or right of b that b sees, else the nearest that it sees; none
  // when no candidate tried is seen.
  std::optional<std::uint32_t> BridgeVertex(const ProjectedRing& hole, std::size_t b) {
    const ProjectedPoint& from = hole[b];
    for (const bool rightOnly : {true, false}) {
      NearestFirst nearest(*this, from, rightOnly);
      for (std::size_t attempt = 0; attempt < kBridgeTries; ++attempt) {
        const std::optional<std::uint32_t> t = nearest.Next();
        if (!t) break;
        if (Visible(from, *t)) return *t;
      }
    }
    return std::nullopt;
  }

  // The last resort: the nearest ring node at or right of `from`, seen or not (node 0 when
  // there is none).
  std::uint32_t NearestAtOrRight(const ProjectedPoint& from) {
    return NearestFirst(*this, from, true).Next().value_or(0);
  }

  // Of two points, the one further right (the lower on a tie).
  static const ProjectedPoint& Further(const ProjectedPoint& a, const ProjectedPoint& b) {
    return a.x > b.x || (a.x == b.x && a.y < b.y) ? a : b;
  }

  // A ring node that `from` sees when no hole left to bridge reaches right of it: the ray to
  // the right meets a ring edge first (of several meeting it there, the one whose end is
  // further right); that end is seen unless ring nodes lie in the triangle between `from`,
  // the meeting point and the end, and then the one at the smallest angle to the ray is (the
  // nearest on a tie, then the earliest in the ring). None when the ray meets no ring edge or
  // the node found is not seen after all (degenerate rings).
  std::optional<std::uint32_t> VertexAlongRay(const ProjectedPoint& from) {
    ++stamp_;
    double hitX = INFINITY;
    ProjectedPoint far{};
    grid_->ForCellsAlong(from, ProjectedPoint{box_.maxX, from.y, 0}, [&](std::size_t cell) {
      for (const std::uint32_t e : edgeCells_[cell]) {
        if (seen_[e] == stamp_) continue;
        seen_[e] = stamp_;
        const Edge& edge = edges_[e];
        if (edge.hole != kOuter && !bridged_[edge.hole]) continue;
        // From the lower end, whichever way the edge runs.
        const ProjectedPoint& a = edge.a.y < edge.b.y ? edge.a : edge.b;
        const ProjectedPoint& c = edge.a.y < edge.b.y ? edge.b : edge.a;
        if (a.y == c.y || from.y < a.y || from.y > c.y) continue;
        const double x = a.x + (from.y - a.y) * (c.x - a.x) / (c.y - a.y);
        const ProjectedPoint& end = Further(a, c);
        if (x >= from.x && (x < hitX || (x == hitX && &Further(far, end) == &end))) {
          hitX = x;
          far = end;
        }
      }
    });
    if (!(hitX < INFINITY)) return std::nullopt;
    const ProjectedPoint hit{hitX, from.y, 0};
    // Corners of the triangle counter-clockwise.
    const bool below = far.y < from.y;
    const ProjectedPoint& p0 = from;
    const ProjectedPoint& p1 = below ? far : hit;
    const ProjectedPoint& p2 = below ? hit : far;
    const auto inside = [&](const ProjectedPoint& q) {
      return Cross(p0, p1, q) >= 0.0 && Cross(p1, p2, q) >= 0.0 && Cross(p2, p0, q) >= 0.0;
    };
    std::optional<std::uint32_t> best;
    double bestTan = INFINITY, bestDistance = INFINITY;
    std::uint64_t bestLabel = 0;
    const std::size_t c0 = grid_->Column(from.x), c1 = grid_->Column(std::max(hitX, far.x));
    const std::size_t r0 = grid_->Row(std::min(from.y, far.y)), r1 = grid_->Row(std::max(from.y, far.y));
    for (std::size_t row = r0; row <= r1; ++row) {
      for (std::size_t col = c0; col <= c1; ++col) {
        for (const std::uint32_t node : nodeCells_[row * grid_->Cols() + col]) {
          const ProjectedPoint& q = points_[node];
          if (!(q.x > from.x) || !inside(q) || !LocallyInside(node, from)) continue;
          const double tan = std::fabs(q.y - from.y) / (q.x - from.x);
          const double dx = q.x - from.x, dy = q.y - from.y;
          const double distance = dx * dx + dy * dy;
          if (tan < bestTan || (tan == bestTan && (distance < bestDistance ||
                                                   (distance == bestDistance && labels_[node] < bestLabel)))) {
            best = node;
            bestTan = tan;
            bestDistance = distance;
            bestLabel = labels_[node];
          }
        }
      }
    }
    if (best && Visible(from, *best)) return best;
    return std::nullopt;
  }

  // The ring's nodes by rising distance from a point, ties by position: the grid is read in
  // square rings of cells around the point's cell, as far as the next candidate needs.
  class NearestFirst {
   public:
    NearestFirst(const Bridger& bridger, const ProjectedPoint& from, bool rightOnly)
        : b_(bridger), from_(from), rightOnly_(rightOnly) {
      const CellGrid& g = *b_.grid_;
      col_ = g.Column(from.x);
      row_ = g.Row(from.y);
      lastRing_ = std::max({col_, g.Cols() - 1 - col_, row_, g.Rows() - 1 - row_});
      step_ = std::min(g.CellW(), g.CellH());
    }

    std::optional<std::uint32_t> Next() {
      while (ring_ <= lastRing_ && (heap_.empty() || !(heap_.front().d < Bound(ring_)))) ScanRing(ring_++);
      if (heap_.empty()) return std::nullopt;
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
      const std::uint32_t node = heap_.back().node;
      heap_.pop_back();
      return node;
    }

   private:
    // No node in ring r of cells lies nearer than this (squared), with a cell to spare for
    // rounding.
    double Bound(std::size_t r) const {
      if (r < 2) return 0.0;
      const double gap = (double(r) - 1.5) * step_;
      return gap * gap;
    }

    void ScanRing(std::size_t r) {
      const CellGrid& g = *b_.grid_;
      const std::size_t c0 = col_ >= r ? col_ - r : 0, c1 = std::min(g.Cols() - 1, col_ + r);
      const std::size_t r0 = row_ >= r ? row_ - r : 0, r1 = std::min(g.Rows() - 1, row_ + r);
      // Columns left of the point's hold only points left of it.
      const std::size_t first = rightOnly_ ? std::max(c0, col_) : c0;
      for (std::size_t row = r0; row <= r1; ++row) {
        if (row + r == row_ || row == row_ + r) {
          for (std::size_t col = first; col <= c1; ++col) Take(row * g.Cols() + col);
          continue;
        }
        if (col_ >= r && col_ - r >= first) Take(row * g.Cols() + col_ - r);
        if (col_ + r < g.Cols()) Take(row * g.Cols() + col_ + r);
      }
    }

    void Take(std::size_t cell) {
      for (const std::uint32_t node : b_.nodeCells_[cell]) {
        const ProjectedPoint& p = b_.points_[node];
        if (rightOnly_ && !(p.x >= from_.x)) continue;
        const double dx = p.x - from_.x, dy = p.y - from_.y;
        heap_.push_back({dx * dx + dy * dy, b_.labels_[node], node});
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
      }
    }

    const Bridger& b_;
    ProjectedPoint from_;
    bool rightOnly_;
    std::size_t col_ = 0, row_ = 0, ring_ = 0, lastRing_ = 0;
    double step_ = 1.0;
    std::vector<Candidate> heap_;
  };

  // The direction from node t to q points into the counter-clockwise ring's interior.
  [[nodiscard]] bool LocallyInside(std::uint32_t t, const ProjectedPoint& q) const {
    const ProjectedPoint& p = points_[prev_node_[t]];
    const ProjectedPoint& c = points_[t];
    const ProjectedPoint& next = points_[next_node_[t]];
    const bool left = Cross(p, c, q) >= 0.0, leftNext = Cross(c, next, q) >= 0.0;
    return Cross(p, c, next) >= 0.0 ? (left && leftNext) : (left || leftNext);
  }

  // Seen: pointing into the ring's corner at t, crossing no edge, and passing through no
  // vertex whose edges leave it to both sides of the segment (a row of holes whose corners
  // lie on one line would otherwise let a bridge run through them from corner to corner).
  bool Visible(const ProjectedPoint& from, std::uint32_t t) {
    if (!LocallyInside(t, from)) return false;
    const ProjectedPoint& to = points_[t];
    ++stamp_;
    bool crossed = false;
    through_.clear();
    const auto passesThrough = [&](const ProjectedPoint& q, const ProjectedPoint& r) {
      if (Cross(from, to, q) != 0.0) return false;
      const double along = (q.x - from.x) * (to.x - from.x) + (q.y - from.y) * (to.y - from.y);
      const double length = (to.x - from.x) * (to.x - from.x) + (to.y - from.y) * (to.y - from.y);
      if (!(along > 0.0 && along < length)) return false;
      const double side = Cross(from, to, r);
      if (side == 0.0) return false;
      for (const auto& [x, y, other] : through_) {
        if (x == q.x && y == q.y && (other > 0.0) != (side > 0.0)) return true;
      }
      through_.push_back({q.x, q.y, side});
      return false;
    };
    grid_->ForCellsAlong(from, to, [&](std::size_t cell) {
      if (crossed) return;
      for (const std::uint32_t e : edgeCells_[cell]) {
        if (seen_[e] == stamp_) continue;
        seen_[e] = stamp_;
        const Edge& edge = edges_[e];
        const bool flipped = edge.hole != kOuter && reversed_[edge.hole];
        if ((flipped ? ProperlyCross(from, to, edge.b, edge.a) : ProperlyCross(from, to, edge.a, edge.b)) ||
            passesThrough(edge.a, edge.b) || passesThrough(edge.b, edge.a)) {
          crossed = true;
          return;
        }
      }
    });
    return !crossed;
  }

  // The hole from b round to b again and the bridge back to t follow t in the ring.
  void Splice(const ProjectedRing& hole, std::size_t b, std::uint32_t t) {
    const std::size_t count = hole.size() + 2;
    const std::uint32_t after = next_node_[t];
    std::uint64_t low = labels_[t];
    std::uint64_t high = after == 0 ? std::uint64_t{1} << 63 : labels_[after];
    if ((high - low) / (count + 1) == 0) {
      Relabel();
      low = labels_[t];
      high = after == 0 ? std::uint64_t{1} << 63 : labels_[after];
    }
    const std::uint64_t step = (high - low) / (count + 1);
    std::uint32_t last = t;
    for (std::size_t k = 0; k < count; ++k) {
      const auto node = static_cast<std::uint32_t>(points_.size());
      const ProjectedPoint p = k + 1 < count ? hole[(b + k) % hole.size()] : points_[t];
      points_.push_back(p);
      labels_.push_back(low + step * (k + 1));
      prev_node_.push_back(last);
      next_node_.push_back(after);
      next_node_[last] = node;
      IndexNode(node);
      last = node;
    }
    prev_node_[after] = last;
    const ProjectedPoint target = points_[t];
    AddEdge({target, hole[b], kOuter});
    AddEdge({hole[b], target, kOuter});
    seen_.resize(edges_.size(), 0);
    bridged_[next_] = true;
  }

  // Labels evenly spaced again along the ring.
  void Relabel() {
    std::uint32_t node = 0;
    std::uint64_t label = 0;
    const std::uint64_t spacing = (std::uint64_t{1} << 62) / std::max<std::uint64_t>(points_.size(), 1);
    do {
      labels_[node] = label;
      label += spacing;
      node = next_node_[node];
    } while (node != 0);
  }

  std::vector<Hole> holes_;
  std::vector<bool> reversed_;
  std::vector<bool> bridged_;
  std::size_t next_ = 0;  // the hole being bridged
  ProjectedRing points_;  // the ring's nodes; node 0 stays first
  std::vector<std::uint32_t> next_node_, prev_node_;
  std::vector<std::uint64_t> labels_;
  std::uint64_t spacing_ = 1;
  std::optional<CellGrid> grid_;
  detail::RingBox box_;
  std::vector<std::vector<std::uint32_t>> nodeCells_;
  std::vector<Edge> edges_;
  std::vector<std::vector<std::uint32_t>> edgeCells_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
  // Vertices on the segment being tested, with the side the edge read from each leaves to.
  std::vector<std::tuple<double, double, double>> through_;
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
