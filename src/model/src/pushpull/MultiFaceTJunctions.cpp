// Multi-face push/pull, stage seven: faces that stay but have a new vertex inside an edge are
// re-planned, and every planned edge is split at the planned vertices lying inside it.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <span>

#include "cgmath/Tolerance.h"
#include "model/detail/BoxTree.h"
#include "model/src/pushpull/MultiFacePlanner.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/state/SortedIdMap.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;

// The parameter of `p` strictly inside segment a–b, away from both ends, within 1e-9 of it.
std::optional<double> InsideSegment(const Point& p, const Point& a, const Point& b) {
  const cgmath::Vector3<double> d = b - a;
  const double len2 = cgmath::Dot(d, d);
  if (!(len2 > 0.0)) return std::nullopt;
  const double t = cgmath::Dot(p - a, d) / len2;
  if (!(t > 0.0 && t < 1.0)) return std::nullopt;
  if (cgmath::Distance(p, a) <= cgmath::kDistanceTolerance || cgmath::Distance(p, b) <= cgmath::kDistanceTolerance) {
    return std::nullopt;
  }
  if (cgmath::Distance(p, a + d * t) > cgmath::kDistanceTolerance) return std::nullopt;
  return t;
}

struct Hit {
  double t = 0.0;
  VertexKey key;
  friend bool operator<(const Hit& x, const Hit& y) { return x.t != y.t ? x.t < y.t : x.key < y.key; }
};

// Points by cell of a uniform grid, for box queries that cover a few cells: one probe per
// cell instead of a descent through a tree. Cells are cubes of `side_` from `low_`; a box's
// cells are found with the same rounding as the points', so every point inside a box lies in
// one of its cells. Where the points' cells are not many more than the points, the cells
// stand in one array in x, y, z order, so that neighbouring cells sit side by side; else they
// are found through a hash of their code.
class PointGrid {
 public:
  // False when a point is not finite, the points span no length or crowd into some cell;
  // the grid must not be asked then.
  bool Build(std::span<const Point> points) {
    if (points.empty()) return false;
    cgmath::BBox3<double> bounds;
    for (const Point& p : points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
      bounds.Extend(p);
    }
    // About one point per cell over the axes the points spread along.
    const cgmath::Vector3<double> extent = bounds.max - bounds.min;
    const double largest = std::max({extent.x, extent.y, extent.z});
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    double volume = 1.0;
    int axes = 0;
    for (int axis = 0; axis < 3; ++axis) {
      if (extent[axis] > largest * 1e-3) {
        volume *= extent[axis];
        ++axes;
      }
    }
    side_ = std::pow(volume / static_cast<double>(points.size()), 1.0 / axes);
    if (!(side_ > 0.0) || !std::isfinite(side_) || largest / side_ >= static_cast<double>(kMostCells)) return false;
    low_ = bounds.min;

    std::uint64_t cells = 1;
    for (int axis = 0; axis < 3; ++axis) {
      counts_[axis] = Cell(bounds.max[axis], axis) + 1;
      cells *= counts_[axis];
    }
    dense_ = cells <= 4 * static_cast<std::uint64_t>(points.size()) + 4096;
    std::size_t capacity = 0;
    if (dense_) {
      capacity = static_cast<std::size_t>(cells);
      codes_.clear();
    } else {
      capacity = std::bit_ceil(2 * points.size());
      mask_ = capacity - 1;
      codes_.assign(capacity, kFree);
    }
    starts_.assign(capacity + 1, 0);
    std::vector<std::size_t> slotOf(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& p = points[i];
      const std::uint64_t x = Cell(p.x, 0), y = Cell(p.y, 1), z = Cell(p.z, 2);
      slotOf[i] = dense_ ? DenseSlot(x, y, z) : Place(Code(x, y, z));
      ++starts_[slotOf[i] + 1];
    }
    // Crowded cells would make a query cost what a crowd costs; the tree serves those points.
    for (std::size_t k = 1; k < starts_.size(); ++k) {
      if (starts_[k] > kMostPerCell) return false;
      starts_[k] += starts_[k - 1];
    }
    members_.resize(points.size());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < points.size(); ++i) members_[next[slotOf[i]]++] = static_cast<std::uint32_t>(i);
    return true;
  }

  // The points of the cells `box` meets that `keep` accepts, into `found` (unsorted), or false
  // with `found` untouched when the box covers more than `kMostQueryCells` cells.
  template <typename Keep>
  bool Near(const cgmath::BBox3<double>& box, std::vector<std::uint64_t>& found, const Keep& keep) const {
    const CellRange cells{{Cell(box.min.x, 0), Cell(box.min.y, 1), Cell(box.min.z, 2)},
                          {Cell(box.max.x, 0), Cell(box.max.y, 1), Cell(box.max.z, 2)}};
    if (!FewCells(cells)) return false;
    found.clear();
    AnyInCells(cells, [&](std::uint32_t k) {
      if (keep(k)) found.push_back(k);
      return false;
    });
    return true;
  }

  // Notes the cells of each point's box grown by `pad` on every side, for NearSide.
  void PadCells(std::span<const Point> points, double pad) {
    padded_.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& p = points[i];
      for (int axis = 0; axis < 3; ++axis) {
        padded_[i].low[axis] = static_cast<std::uint32_t>(Cell(p[axis] - pad, axis));
        padded_[i].high[axis] = static_cast<std::uint32_t>(Cell(p[axis] + pad, axis));
      }
    }
  }

  // Whether `visit(k)` is true for a point of the cells that the box of points `a` and `b`,
  // grown by PadCells' pad, meets; nullopt when the box covers more than `kMostQueryCells`
  // cells. The cells are those Near finds for that box: rounding to a cell keeps the order.
  template <typename Visit>
  std::optional<bool> NearSide(std::size_t a, std::size_t b, const Visit& visit) const {
    CellRange cells;
    for (int axis = 0; axis < 3; ++axis) {
      cells.low[axis] = std::min(padded_[a].low[axis], padded_[b].low[axis]);
      cells.high[axis] = std::max(padded_[a].high[axis], padded_[b].high[axis]);
    }
    if (!FewCells(cells)) return std::nullopt;
    return AnyInCells(cells, visit);
  }

 private:
  struct CellRange {
    std::array<std::uint64_t, 3> low{};
    std::array<std::uint64_t, 3> high{};
  };
  struct PaddedCells {
    std::array<std::uint32_t, 3> low{};
    std::array<std::uint32_t, 3> high{};
  };

  [[nodiscard]] static bool FewCells(const CellRange& c) {
    return (c.high[0] - c.low[0] + 1) * (c.high[1] - c.low[1] + 1) * (c.high[2] - c.low[2] + 1) <= kMostQueryCells;
  }

  // Whether `visit(k)` is true for some point k of the cells, stopping at the first.
  template <typename Visit>
  bool AnyInCells(const CellRange& c, const Visit& visit) const {
    if (dense_) {
      // Cells past the points' last along an axis hold none.
      const std::uint64_t xEnd = std::min(c.high[0], counts_[0] - 1);
      const std::uint64_t yEnd = std::min(c.high[1], counts_[1] - 1);
      const std::uint64_t zEnd = std::min(c.high[2], counts_[2] - 1);
      if (c.low[0] > xEnd) return false;
      for (std::uint64_t z = c.low[2]; z <= zEnd; ++z) {
        for (std::uint64_t y = c.low[1]; y <= yEnd; ++y) {
          const std::size_t first = DenseSlot(c.low[0], y, z);
          const std::size_t last = DenseSlot(xEnd, y, z) + 1;
          for (std::uint32_t k = starts_[first]; k < starts_[last]; ++k) {
            if (visit(members_[k])) return true;
          }
        }
      }
      return false;
    }
    for (std::uint64_t z = c.low[2]; z <= c.high[2]; ++z) {
      for (std::uint64_t y = c.low[1]; y <= c.high[1]; ++y) {
        for (std::uint64_t x = c.low[0]; x <= c.high[0]; ++x) {
          const std::uint64_t code = Code(x, y, z);
          for (std::size_t slot = Hash(code);; slot = (slot + 1) & mask_) {
            if (codes_[slot] == kFree) break;
            if (codes_[slot] != code) continue;
            for (std::uint32_t k = starts_[slot]; k < starts_[slot + 1]; ++k) {
              if (visit(members_[k])) return true;
            }
            break;
          }
        }
      }
    }
    return false;
  }

  static constexpr std::uint64_t kMostCells = std::uint64_t{1} << 20;
  static constexpr std::uint64_t kMostQueryCells = 64;
  static constexpr std::uint64_t kFree = ~std::uint64_t{0};
  static constexpr std::uint32_t kMostPerCell = 32;

  // The cell along `axis` of a coordinate, clamped to the grid (NaN goes to cell 0).
  [[nodiscard]] std::uint64_t Cell(double value, int axis) const {
    const double cell = std::max(0.0, std::floor((value - low_[axis]) / side_));
    return static_cast<std::uint64_t>(std::min(cell, static_cast<double>(kMostCells - 1)));
  }
  [[nodiscard]] static std::uint64_t Code(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    return x | (y << 21) | (z << 42);
  }
  [[nodiscard]] std::size_t Hash(std::uint64_t code) const {
    return static_cast<std::size_t>((code * 0x9E3779B97F4A7C15ULL) >> 17) & mask_;
  }
  [[nodiscard]] std::size_t DenseSlot(std::uint64_t x, std::uint64_t y, std::uint64_t z) const {
    return static_cast<std::size_t>(x + counts_[0] * (y + counts_[1] * z));
  }
  // The slot of `code`, taken when it had none.
  std::size_t Place(std::uint64_t code) {
    std::size_t slot = Hash(code);
    while (codes_[slot] != kFree && codes_[slot] != code) slot = (slot + 1) & mask_;
    codes_[slot] = code;
    return slot;
  }

  Point low_{0, 0, 0};
  double side_ = 1.0;
  std::size_t mask_ = 0;
  // Cells along each axis up to the points' last, and whether the cells stand in one array.
  std::array<std::uint64_t, 3> counts_{1, 1, 1};
  bool dense_ = false;
  // By slot: the cell's code (kFree for none; hashed cells only) and where its points begin
  // in `members_`.
  std::vector<std::uint64_t> codes_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> members_;
  // By point: the cells of its padded box (PadCells).
  std::vector<PaddedCells> padded_;
};

}  // namespace

void ExtrudeFacesPlanner::ResolveTJunctions() {
  // Phase 1: faces that stay and have a new vertex inside one of their edges.
  const SortedIdSet erased(ErasedFaces());
  std::size_t sides = 0;
  for (const PlannedFace& face : plannedFaces) {
    for (const auto& loop : face.loops) sides += loop.size();
  }
  // The new keys of the planned loops, flagged by their place among the moved vertices, whose
  // keys ascend; and the existing vertices of the loops.
  std::vector<std::uint8_t> isNewKey(movedVertices.size(), 0);
  std::vector<EntityId> existing;
  existing.reserve(sides);
  for (const PlannedFace& face : plannedFaces) {
    for (const auto& loop : face.loops) {
      for (const VertexKey& key : loop) {
        if (key.IsNew()) {
          isNewKey[movedVertices.IndexOf(key)] = 1;
        } else {
          existing.push_back(key.vertex);
        }
      }
    }
  }
  std::set<EntityId> touched;
  const FaceCache& cache = GetFaceCache(*state, context);
  for (std::size_t k = 0; k < isNewKey.size(); ++k) {
    if (isNewKey[k] == 0) continue;
    const Point& p = movedVertices.Positions()[k];
    // The welding asked the same question of the same faces for most keys.
    std::span<const EntityId> near;
    if (k < weldNear_.size() && weldNear_[k].second != kNotSearched) {
      near = std::span<const EntityId>(weldNearFaces_).subspan(weldNear_[k].first, weldNear_[k].second);
    } else {
      QueryFaces(cache, PaddedBox(p, kMultiFaceBoxPad), toLocal, nearFaces_, faceQuery_);
      near = nearFaces_;
    }
    for (EntityId face : near) {
      if (erased.contains(face) || touched.contains(face)) continue;
      bool hit = false;
      for (EntityId loopId : Read<FaceData>(face).loops) {
        for (EntityId useId : Read<LoopData>(loopId).edge_uses) {
          const EdgeData& edge = Read<EdgeData>(Read<EdgeUseData>(useId).edge);
          const Point a = toWorld.ApplyPoint(Read<VertexData>(edge.start).position);
          const Point b = toWorld.ApplyPoint(Read<VertexData>(edge.end).position);
          if (InsideSegment(p, a, b)) {
            hit = true;
            break;
          }
        }
        if (hit) break;
      }
      if (hit) touched.insert(face);
    }
  }

  // Phase 2: re-plan them.
  const std::size_t firstReplanned = plannedFaces.size();
  for (EntityId face : touched) {
    replacedFaces.emplace_back(plannedFaces.size(), face);
    plannedFaces.push_back(ReplanFace(face, ExistingKeyLoops(face)));
  }

  // Phase 3: split every planned edge at the planned vertices inside it. The vertices sit in
  // a box tree, so an edge meets only the vertices near its own box.
  // Every key of the loops, ascending: the existing vertices, now with those of the re-planned
  // faces, merged with the new keys (a new key never equals an existing one).
  for (std::size_t i = firstReplanned; i < plannedFaces.size(); ++i) {
    for (const auto& loop : plannedFaces[i].loops) {
      for (const VertexKey& key : loop) existing.push_back(key.vertex);
    }
  }
  SortUniqueIds(existing);
  std::vector<VertexKey> keys;
  std::vector<Point> positions;
  keys.reserve(existing.size() + isNewKey.size());
  positions.reserve(existing.size() + isNewKey.size());
  {
    std::size_t e = 0;
    const std::vector<VertexKey>& moved = movedVertices.Keys();
    const auto takeExisting = [&] {
      keys.push_back(VertexKey{existing[e++], -1});
      positions.push_back(RestPosition(keys.back()));
    };
    for (std::size_t k = 0; k < isNewKey.size(); ++k) {
      if (isNewKey[k] == 0) continue;
      while (e < existing.size() && VertexKey{existing[e], -1} < moved[k]) takeExisting();
      keys.push_back(moved[k]);
      positions.push_back(movedVertices.Positions()[k]);
    }
    while (e < existing.size()) takeExisting();
  }
  // Short edges look in the grid's cells; a long one, or every edge when the grid cannot be
  // built, in a tree of the points built the first time it is needed.
  PointGrid grid;
  const bool gridded = grid.Build(positions);
  BoxTree tree;
  bool treeBuilt = false;
  const auto buildTree = [&] {
    std::vector<cgmath::BBox3<double>> boxes;
    boxes.reserve(positions.size());
    for (const Point& p : positions) boxes.push_back(cgmath::BBox3<double>{p, p});
    tree.BuildInCurveOrder(std::move(boxes));
    treeBuilt = true;
  };
  // The points whose box, the point alone, overlaps the query.
  const auto insideOf = [&](const cgmath::BBox3<double>& query) {
    return [&](std::uint64_t k) {
      const Point& p = positions[k];
      return !(query.min.x > p.x || p.x > query.max.x || query.min.y > p.y || p.y > query.max.y ||
               query.min.z > p.z || p.z > query.max.z);
    };
  };
  const auto near = [&](const cgmath::BBox3<double>& query) {
    if (gridded && grid.Near(query, found_, insideOf(query))) return;
    if (!treeBuilt) buildTree();
    tree.Overlapping(query, found_, descent_);
  };
  const cgmath::Vector3<double> pad{cgmath::kDistanceTolerance, cgmath::kDistanceTolerance, cgmath::kDistanceTolerance};

  // Every key of a planned loop is in `keys`, sorted: its position is found there.
  SortedKeyIndex<VertexKey> index;
  index.Build(keys);

  // Walks a loop's sides in order, giving `side` each side's end keys, their places in `keys`,
  // their positions and its box padded by the tolerance, until `side` says true; says whether
  // it did. Each key is looked up once: a side's end is the next side's start.
  const auto anySide = [&](const std::vector<VertexKey>& loop, auto&& side) {
    const std::size_t firstPosition = loop.empty() ? 0 : *index.Find(loop.front());
    std::size_t kb = firstPosition;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const VertexKey a = loop[i];
      const VertexKey b = loop[NextCorner(i, loop.size())];
      const std::size_t ka = kb;
      kb = i + 1 < loop.size() ? *index.Find(b) : firstPosition;
      const Point pa = positions[ka];
      const Point pb = positions[kb];
      cgmath::BBox3<double> box;
      box.Extend(pa);
      box.Extend(pb);
      if (side(a, b, ka, kb, pa, pb, cgmath::BBox3<double>{box.min - pad, box.max + pad})) return true;
    }
    return false;
  };

  // Which faces may have a vertex inside an edge: all but those whose every edge the grid
  // (or, without a grid, the tree) answered with no vertex inside it. Only reads, so the
  // faces are asked on the pool; the faces found are split below, one after another.
  if (gridded) {
    grid.PadCells(positions, cgmath::kDistanceTolerance);
  } else {
    buildTree();
  }
  std::vector<std::uint8_t> maySplit(plannedFaces.size(), 0);
  ParallelForGrained(plannedFaces.size(), kPlannedFacesPerThread, [&](std::uint64_t begin, std::uint64_t end) {
    std::vector<std::uint64_t> found;
    std::vector<std::uint64_t> descent;
    const auto anyInside = [&](const std::vector<VertexKey>& loop) {
      return anySide(loop, [&](const VertexKey&, const VertexKey&, std::size_t ka, std::size_t kb, const Point& pa,
                               const Point& pb, const cgmath::BBox3<double>& query) {
        // A place in `keys` holds one key, so the ends are told apart by place.
        const auto inside = [&](std::uint64_t k) {
          return k != ka && k != kb && insideOf(query)(k) && InsideSegment(positions[k], pa, pb).has_value();
        };
        if (gridded) return grid.NearSide(ka, kb, inside).value_or(true);  // many cells: left to the split
        tree.Overlapping(query, found, descent);
        return std::ranges::any_of(found, inside);
      });
    };
    for (std::uint64_t f = begin; f < end; ++f) {
      maySplit[f] = std::ranges::any_of(plannedFaces[f].loops, anyInside) ? 1 : 0;
    }
  });

  std::vector<VertexKey> rebuilt;
  std::vector<Hit> hits;
  for (std::size_t f = 0; f < plannedFaces.size(); ++f) {
    if (maySplit[f] == 0) continue;
    for (auto& loop : plannedFaces[f].loops) {
      rebuilt.clear();
      rebuilt.reserve(loop.size());
      anySide(loop, [&](const VertexKey& a, const VertexKey& b, std::size_t, std::size_t, const Point& pa,
                        const Point& pb, const cgmath::BBox3<double>& query) {
        rebuilt.push_back(a);
        hits.clear();
        near(query);
        for (std::uint64_t k : found_) {
          if (keys[k] == a || keys[k] == b) continue;
          if (const std::optional<double> t = InsideSegment(positions[k], pa, pb)) hits.push_back(Hit{*t, keys[k]});
        }
        if (hits.empty()) return false;
        std::sort(hits.begin(), hits.end());
        const EdgeKey whole = OrderedEdge(a, b);
        VertexKey prev = a;
        for (const Hit& hit : hits) {
          edgeOrigins[OrderedEdge(prev, hit.key)] = whole;
          rebuilt.push_back(hit.key);
          prev = hit.key;
        }
        edgeOrigins[OrderedEdge(prev, b)] = whole;
        return false;
      });
      loop.assign(rebuilt.begin(), rebuilt.end());
    }
  }
}

}  // namespace model::detail
