// Plan vertices welded within 1e-9 in publication order, and plan edges with the existing
// edge they reuse or lie on.
#include "model/src/bevel/BevelPlanKeys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <unordered_map>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/SpatialGrid.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;

constexpr double kWeldTolerance = cgmath::kDistanceTolerance;
// Far larger than the weld tolerance, so that a point's neighbours are nearly always in its
// own cell; not a round number, so that round coordinates do not fall on cell borders.
constexpr double kCellSize = 1.0471975511965976e-6;
// Cell indices are clamped here; points beyond share the outermost cells, which is slower but
// still exact.
constexpr double kCellLimit = 4.0e18;
// Planned points this close to a side's end in every coordinate may split it; farther along a
// side the bevel's faces meet only at shared corners.
constexpr double kNearCorner = 4.0 * kWeldTolerance;

// The exact bits of a point's coordinates.
struct PointBits {
  std::uint64_t x, y, z;
  static PointBits Of(const Point& p) {
    return {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y),
            std::bit_cast<std::uint64_t>(p.z)};
  }
  friend bool operator==(const PointBits&, const PointBits&) = default;
};

struct PointBitsHash {
  std::size_t operator()(const PointBits& key) const noexcept {
    return static_cast<std::size_t>(HashId(key.z) ^ (kHashMix * (HashId(key.y) ^ (kHashMix * HashId(key.x)))));
  }
};

std::int64_t CellIndex(double coordinate) {
  return static_cast<std::int64_t>(std::clamp(std::floor(coordinate / kCellSize), -kCellLimit, kCellLimit));
}

// Points by grid cell, each cell holding the latest point entered there, then `next` down.
class PointCells {
 public:
  void Reserve(std::size_t count) {
    heads_.reserve(count);
    next_.reserve(count);
  }

  // Enters item `item`, the next number after the last one entered, at `p`.
  void Insert(std::uint32_t item, const Point& p) {
    const auto [head, added] = heads_.try_emplace(CellKey{CellIndex(p.x), CellIndex(p.y), CellIndex(p.z)}, item);
    next_.push_back(added ? kNone : head->second);
    head->second = item;
  }

  // Calls `visit` for every item in the cells that the box around `p` of half-size `reach`
  // touches.
  template <typename Visit>
  void ForNear(const Point& p, double reach, Visit&& visit) const {
    for (std::int64_t x = CellIndex(p.x - reach); x <= CellIndex(p.x + reach); ++x) {
      for (std::int64_t y = CellIndex(p.y - reach); y <= CellIndex(p.y + reach); ++y) {
        for (std::int64_t z = CellIndex(p.z - reach); z <= CellIndex(p.z + reach); ++z) {
          const auto head = heads_.find(CellKey{x, y, z});
          if (head == heads_.end()) continue;
          for (std::uint32_t item = head->second; item != kNone; item = next_[item]) visit(item);
        }
      }
    }
  }

  static constexpr std::uint32_t kNone = 0xffffffffu;

 private:
  std::unordered_map<CellKey, std::uint32_t, CellKeyHash> heads_;
  std::vector<std::uint32_t> next_;
};

// One side of a planned loop cut at the planned points near its ends: the points computed
// for it and the index of the loop point it starts from.
struct Piece {
  Point start;
  Point end;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

class KeyAssignment {
 public:
  KeyAssignment(ModelState& model, std::uint64_t context, const BevelFacePoints& faces, BevelPlanData& plan)
      : model_(model), context_(context), faces_(faces), plan_(plan) {}

  void Run() {
    const std::size_t count = faces_.points.size();
    IndexPlannedPoints();
    // Existing vertices win over new points whatever the order, so they come first.
    vertexCells_.Reserve(count);
    exact_.reserve(count);
    for (std::size_t j = 0; j < count; ++j) {
      if (faces_.vertices[j].IsValid()) ExistingKey(faces_.vertices[j]);
    }
    MakePieces();
    for (const Piece& piece : pieces_) {
      pieceKeys_.push_back(Reach(piece.end));
      pieceKeys_.push_back(Reach(piece.start));
    }
    for (const auto& [point, edge] : plan_.cutPoints) cutEdges_.emplace(PointBits::Of(point), edge);
    plan_.sides.reserve(pieces_.size());
    pairs_.reserve(pieces_.size());
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
      const std::uint32_t end = pieceKeys_[2 * k];
      const std::uint32_t start = pieceKeys_[2 * k + 1];
      plan_.sides.push_back(
          BevelPlanSide{start, end, start == end ? kBevelNoEdge : EdgeKey(start, end, pieces_[k])});
    }
  }

 private:
  static constexpr std::uint32_t kNone = PointCells::kNone;

  // Every planned point once, under the cells.
  void IndexPlannedPoints() {
    std::unordered_map<PointBits, std::uint32_t, PointBitsHash> seen;
    seen.reserve(faces_.points.size());
    plannedCells_.Reserve(faces_.points.size());
    for (const Point& p : faces_.points) {
      const auto next = static_cast<std::uint32_t>(plannedPoints_.size());
      if (!seen.try_emplace(PointBits::Of(p), next).second) continue;
      plannedPoints_.push_back(p);
      plannedCells_.Insert(next, p);
    }
  }

  // Each side from a to b split at the parameters of the planned points on it near its ends,
  // each piece running from a + (b - a) * t to a + (b - a) * t' for consecutive parameters
  // whose points differ, as the sides of the faces are welded.
  void MakePieces() {
    pieces_.reserve(faces_.points.size());
    std::uint32_t begin = 0;
    for (const std::uint32_t end : faces_.loopEnds) {
      const std::uint32_t n = end - begin;
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t from = begin + i;
        const std::uint32_t to = begin + (i + 1) % n;
        const Point& a = faces_.points[from];
        const Point& b = faces_.points[to];
        parameters_.assign({0.0, 1.0});
        for (const Point& corner : {a, b}) {
          plannedCells_.ForNear(corner, kNearCorner, [&](std::uint32_t k) {
            double t = 0.0;
            if (PointOnSegment(plannedPoints_[k], a, b, &t)) parameters_.push_back(t);
          });
        }
        std::sort(parameters_.begin(), parameters_.end());
        for (std::size_t j = 1; j < parameters_.size(); ++j) {
          const Point u = a + (b - a) * parameters_[j - 1];
          const Point v = a + (b - a) * parameters_[j];
          if (!SamePoint(u, v)) pieces_.push_back(Piece{u, v, from, to});
        }
      }
      plan_.loopEnds.push_back(static_cast<std::uint32_t>(pieces_.size()));
      begin = end;
    }
  }

  std::uint32_t ExistingKey(EntityId vertex) {
    const auto [it, added] = existing_.try_emplace(vertex, 0);
    if (!added) return it->second;
    it->second = AddVertex(BevelPlanVertex{vertex, PositionOf(vertex)});
    return it->second;
  }

  std::uint32_t AddVertex(const BevelPlanVertex& vertex) {
    const auto key = static_cast<std::uint32_t>(plan_.vertices.size());
    plan_.vertices.push_back(vertex);
    vertexCells_.Insert(key, vertex.position);
    exact_.try_emplace(PointBits::Of(vertex.position), key);
    return key;
  }

  // Whether plan vertex `a` would be found before `b` for a point within reach of both: an
  // existing vertex by its id before any new one, new ones in the order they were made.
  bool FoundBefore(std::uint32_t a, std::uint32_t b) const {
    const BevelPlanVertex& va = plan_.vertices[a];
    const BevelPlanVertex& vb = plan_.vertices[b];
    if (va.IsNew() != vb.IsNew()) return !va.IsNew();
    return va.IsNew() ? a < b : va.existing < vb.existing;
  }

  // The plan vertex that `p` welds to, made when there is none.
  std::uint32_t Reach(const Point& p) {
    if (const auto known = exact_.find(PointBits::Of(p)); known != exact_.end()) return known->second;
    std::uint32_t best = kNone;
    vertexCells_.ForNear(p, 2.0 * kWeldTolerance, [&](std::uint32_t key) {
      if (cgmath::Distance(plan_.vertices[key].position, p) <= kWeldTolerance &&
          (best == kNone || FoundBefore(key, best))) {
        best = key;
      }
    });
    if (best == kNone) return AddVertex(BevelPlanVertex{EntityId::Invalid(), p});
    exact_.emplace(PointBits::Of(p), best);
    return best;
  }

  const Point& PositionOf(EntityId vertex) const {
    return std::get<VertexData>(model_.RecordAt(vertex).payload).position;
  }

  // The lowest existing edge at the loop points the piece was cut from, or cut by the bevel
  // at them, on which both of its welded ends lie.
  EntityId HostEdge(std::uint32_t start, std::uint32_t end, const Piece& piece) {
    hostCandidates_.clear();
    for (const std::uint32_t j : {piece.from, piece.to}) {
      if (faces_.vertices[j].IsValid()) {
        const std::span<const EntityId> at = model_.EdgesAtVertex(context_, faces_.vertices[j]);
        hostCandidates_.insert(hostCandidates_.end(), at.begin(), at.end());
      }
      if (const auto cut = cutEdges_.find(PointBits::Of(faces_.points[j])); cut != cutEdges_.end()) {
        hostCandidates_.push_back(cut->second);
      }
    }
    const Point& pa = plan_.vertices[start].position;
    const Point& pb = plan_.vertices[end].position;
    EntityId host = EntityId::Invalid();
    for (const EntityId edge : hostCandidates_) {
      if (host.IsValid() && host < edge) continue;
      const EdgeData& data = std::get<EdgeData>(model_.RecordAt(edge).payload);
      const Point& s = PositionOf(data.start);
      const Point& e = PositionOf(data.end);
      if (PointOnSegment(pa, s, e) && PointOnSegment(pb, s, e)) host = edge;
    }
    return host;
  }

  std::uint32_t EdgeKey(std::uint32_t start, std::uint32_t end, const Piece& piece) {
    const std::uint32_t first = std::min(start, end);
    const std::uint32_t second = std::max(start, end);
    const std::uint64_t pair = (static_cast<std::uint64_t>(first) << 32) | second;
    const auto [it, added] = pairs_.try_emplace(pair, static_cast<std::uint32_t>(plan_.edges.size()));
    if (!added) return it->second;
    BevelPlanEdge edge{first, second};
    const BevelPlanVertex& va = plan_.vertices[first];
    const BevelPlanVertex& vb = plan_.vertices[second];
    if (!va.IsNew() && !vb.IsNew()) {
      for (const EntityId joining : model_.EdgesBetween(context_, va.existing, vb.existing)) {
        const EntityRecord* record = model_.entity_table.Find(joining);
        if (record != nullptr && !record->IsDeleted() && (!edge.existing.IsValid() || joining < edge.existing)) {
          edge.existing = joining;
        }
      }
    }
    if (!edge.existing.IsValid()) {
      edge.host = HostEdge(start, end, piece);
      edge.soft = plan_.softSegments.contains(CanonicalSegment(va.position, vb.position));
    }
    plan_.edges.push_back(edge);
    return it->second;
  }

  ModelState& model_;
  std::uint64_t context_;
  const BevelFacePoints& faces_;
  BevelPlanData& plan_;
  // Every planned point once, for the splits.
  std::vector<Point> plannedPoints_;
  PointCells plannedCells_;
  std::vector<double> parameters_;
  std::vector<Piece> pieces_;
  // Per piece, the plan vertices of its end and of its start.
  std::vector<std::uint32_t> pieceKeys_;
  std::unordered_map<EntityId, std::uint32_t, IdHash> existing_;
  // The plan vertices by position, and the one each exact point reached resolved to.
  PointCells vertexCells_;
  std::unordered_map<PointBits, std::uint32_t, PointBitsHash> exact_;
  // The edge each cut point lies on.
  std::unordered_map<PointBits, EntityId, PointBitsHash> cutEdges_;
  std::vector<EntityId> hostCandidates_;
  std::unordered_map<std::uint64_t, std::uint32_t> pairs_;
};

}  // namespace

void AssignBevelPlanKeys(ModelState& model, std::uint64_t context, const BevelFacePoints& faces,
                         BevelPlanData& plan) {
  KeyAssignment(model, context, faces, plan).Run();
}

}  // namespace model::detail
