// Plan vertices welded within 1e-9 in publication order, and plan edges with the existing
// edge they reuse or lie on.
#include "model/src/bevel/BevelPlanKeys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/FlatSlots.h"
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

std::int64_t CellIndex(double coordinate) {
  const double q = coordinate / kCellSize;
  if (std::abs(q) < kCellLimit) {
    // Within the limit the truncation is exact, so one step down where it rounded up is the
    // floor.
    const auto truncated = static_cast<std::int64_t>(q);
    return static_cast<double>(truncated) > q ? truncated - 1 : truncated;
  }
  return static_cast<std::int64_t>(std::clamp(std::floor(q), -kCellLimit, kCellLimit));
}

CellKey CellOf(const cgmath::Point3<double>& p) { return {CellIndex(p.x), CellIndex(p.y), CellIndex(p.z)}; }

// The cells of planned points, each by its newest point: a slot holds a point's index, and
// that point's cell is the slot's key, so that the slots stay small enough to be read fast.
class PointCells {
 public:
  static constexpr std::uint32_t kFree = 0xffffffffu;

  explicit PointCells(const std::vector<cgmath::Point3<double>>& points) : points_(points) { Rehash(16); }

  void Reserve(std::size_t cells) {
    std::size_t capacity = slots_.size();
    while (cells * 2 > capacity) capacity *= 2;
    if (capacity != slots_.size()) Rehash(capacity);
  }

  /// The newest point in `cell`, or kFree in the free slot where the cell would go.
  std::uint32_t& Slot(const CellKey& cell) {
    std::size_t i = Home(cell);
    while (slots_[i] != kFree && !(CellOf(points_[slots_[i]]) == cell)) i = (i + 1) & (slots_.size() - 1);
    return slots_[i];
  }
  [[nodiscard]] std::uint32_t Head(const CellKey& cell) const { return const_cast<PointCells*>(this)->Slot(cell); }

  /// Counts a cell whose free slot just took its first point; may move every slot.
  void CountNewCell() {
    if (++count_ * 2 > slots_.size()) Rehash(2 * slots_.size());
  }

  [[gnu::always_inline]] void Prefetch(const CellKey& cell) const { __builtin_prefetch(&slots_[Home(cell)]); }

 private:
  [[nodiscard]] std::size_t Home(const CellKey& cell) const {
    const auto bits = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    const std::uint64_t h =
        Mix(bits(cell.x) ^ std::rotl(bits(cell.y) * kHashMix, 21) ^ std::rotl(bits(cell.z) * kHashMix, 42));
    return static_cast<std::size_t>(h >> shift_);
  }

  void Rehash(std::size_t capacity) {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(capacity, kFree);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    for (const std::uint32_t point : old) {
      if (point != kFree) Slot(CellOf(points_[point])) = point;
    }
  }

  const std::vector<cgmath::Point3<double>>& points_;
  std::vector<std::uint32_t> slots_;  // a power of two in size, at most half full
  std::size_t count_ = 0;
  unsigned shift_ = 64;
};

// Whether `a` and `b` differ by at most `reach` in every coordinate.
bool WithinBox(const Point& a, const Point& b, double reach) {
  return std::abs(a.x - b.x) <= reach && std::abs(a.y - b.y) <= reach && std::abs(a.z - b.z) <= reach;
}

// One side of a planned loop cut at the planned points near its ends: the points computed
// for it, the planned point each end was computed from, and the loop points of the side.
struct Piece {
  Point start;
  Point end;
  std::uint32_t startOrigin = 0;
  std::uint32_t endOrigin = 0;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

// A split parameter and the planned point it belongs to.
struct Parameter {
  double t = 0.0;
  std::uint32_t origin = 0;
};

// Every vertex lies within 2e-9 of the planned point it was computed from, and every point
// reached within 2e-9 of its own, so the vertices within 1e-9 of a point belong to its
// planned point or to planned points this close to that one.
constexpr double kNeighbourReach = 8.0 * kWeldTolerance;

class KeyAssignment {
 public:
  KeyAssignment(ModelState& model, std::uint64_t context, const BevelFacePoints& faces, BevelPlanData& plan)
      : model_(model), context_(context), faces_(faces), plan_(plan) {}

  void Run() {
    const std::size_t count = faces_.points.size();
    IndexPlannedPoints();
    keyOfDistinct_.assign(distinct_.size(), kNone);
    clusterHead_.assign(distinct_.size(), kNone);
    plan_.vertices.reserve(distinct_.size() + distinct_.size() / 4);
    clusterNext_.reserve(plan_.vertices.capacity());
    headByFirst_.reserve(plan_.vertices.capacity());
    // Existing vertices win over new points whatever the order, so they come first.
    for (std::size_t j = 0; j < count; ++j) {
      if (faces_.vertices[j].IsValid()) ExistingKey(faces_.vertices[j], distinctOf_[j]);
    }
    RecordCutEdges();
    plan_.sides.reserve(count + count / 8);
    plan_.edges.reserve(count / 2 + 1);
    softQueries_.reserve(count / 2 + 1);
    nextByFirst_.reserve(plan_.edges.capacity());
    MakeSides();
    MarkSoftEdges();
  }

 private:
  static constexpr std::uint32_t kNone = 0xffffffffu;

  // --- Planned points ------------------------------------------------------------------

  // Every planned point once (equal coordinates are one point), and the pairs of them within
  // kNeighbourReach of each other in every coordinate.
  void IndexPlannedPoints() {
    const std::size_t count = faces_.points.size();
    distinctOf_.resize(count);
    distinct_.reserve(count / 2);
    cellNext_.reserve(count / 2);
    cells_.Reserve(count / 4);
    constexpr std::size_t kAhead = 8;
    for (std::size_t j = 0; j < count; ++j) {
      if (j + kAhead < count) cells_.Prefetch(CellOf(faces_.points[j + kAhead]));
      distinctOf_[j] = FindOrAddPlanned(faces_.points[j]);
    }
    std::sort(neighbours_.begin(), neighbours_.end());
  }

  std::uint32_t FindOrAddPlanned(const Point& p) {
    const double r = kNeighbourReach;
    const CellKey own{CellIndex(p.x), CellIndex(p.y), CellIndex(p.z)};
    std::uint32_t found = kNone;
    near_.clear();
    const auto scan = [&](std::uint32_t head) {
      for (std::uint32_t q = head; q != kNone && found == kNone; q = cellNext_[q]) {
        if (distinct_[q] == p) {
          found = q;
        } else if (WithinBox(distinct_[q], p, r)) {
          near_.push_back(q);
        }
      }
    };
    const CellKey low{CellIndex(p.x - r), CellIndex(p.y - r), CellIndex(p.z - r)};
    const CellKey high{CellIndex(p.x + r), CellIndex(p.y + r), CellIndex(p.z + r)};
    for (std::int64_t x = low.x; x <= high.x; ++x) {
      for (std::int64_t y = low.y; y <= high.y; ++y) {
        for (std::int64_t z = low.z; z <= high.z; ++z) {
          const CellKey cell{x, y, z};
          if (cell == own) continue;
          if (const std::uint32_t head = cells_.Head(cell); head != kNone) scan(head);
        }
      }
    }
    std::uint32_t& slot = cells_.Slot(own);
    if (found == kNone) scan(slot);
    if (found != kNone) return found;
    const auto d = static_cast<std::uint32_t>(distinct_.size());
    const bool newCell = slot == kNone;
    cellNext_.push_back(slot);
    slot = d;
    distinct_.push_back(p);
    if (newCell) cells_.CountNewCell();
    flagged_.push_back(!near_.empty());
    for (const std::uint32_t q : near_) {
      flagged_[q] = true;
      neighbours_.emplace_back(d, q);
      neighbours_.emplace_back(q, d);
    }
    return d;
  }

  // The planned point equal to `p`, if any.
  std::uint32_t FindPlanned(const Point& p) const {
    for (std::uint32_t q = cells_.Head(CellOf(p)); q != kNone; q = cellNext_[q]) {
      if (distinct_[q] == p) return q;
    }
    return kNone;
  }

  template <typename Visit>
  void ForNeighbours(std::uint32_t d, Visit&& visit) const {
    if (!flagged_[d]) return;
    const auto range = std::equal_range(neighbours_.begin(), neighbours_.end(), std::pair{d, 0u},
                                        [](const auto& l, const auto& r) { return l.first < r.first; });
    for (auto it = range.first; it != range.second; ++it) visit(it->second);
  }

  // Each side from a to b split at the parameters of the planned points on it: its ends and,
  // when planned points lie near either end, those too. Each piece runs from a + (b - a) * t
  // to a + (b - a) * t' for consecutive parameters whose points differ; its end is reached
  // before its start, then it gets its edge.
  void MakeSides() {
    std::uint32_t begin = 0;
    for (const std::uint32_t end : faces_.loopEnds) {
      const std::uint32_t n = end - begin;
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t from = begin + i;
        const std::uint32_t to = begin + (i + 1) % n;
        const Point& a = faces_.points[from];
        const Point& b = faces_.points[to];
        const std::uint32_t da = distinctOf_[from];
        const std::uint32_t db = distinctOf_[to];
        parameters_.assign({Parameter{0.0, da}, Parameter{1.0, db}});
        const auto consider = [&](std::uint32_t q) {
          double t = 0.0;
          if (PointOnSegment(distinct_[q], a, b, &t)) parameters_.push_back(Parameter{t, q});
        };
        for (const std::uint32_t d : {da, db}) {
          consider(d);
          ForNeighbours(d, consider);
        }
        std::sort(parameters_.begin(), parameters_.end(),
                  [](const Parameter& l, const Parameter& r) { return l.t < r.t; });
        for (std::size_t j = 1; j < parameters_.size(); ++j) {
          const Point u = a + (b - a) * parameters_[j - 1].t;
          const Point v = a + (b - a) * parameters_[j].t;
          if (SamePoint(u, v)) continue;
          const Piece piece{u, v, parameters_[j - 1].origin, parameters_[j].origin, from, to};
          const std::uint32_t last = Reach(piece.end, piece.endOrigin);
          const std::uint32_t first = Reach(piece.start, piece.startOrigin);
          plan_.sides.push_back(BevelPlanSide{first, last, first == last ? kBevelNoEdge : EdgeKey(first, last, piece)});
        }
      }
      plan_.loopEnds.push_back(static_cast<std::uint32_t>(plan_.sides.size()));
      begin = end;
    }
  }

  // --- Plan vertices -------------------------------------------------------------------

  std::uint32_t ExistingKey(EntityId vertex, std::uint32_t origin) {
    const auto [it, added] = existing_.try_emplace(vertex, 0);
    if (!added) return it->second;
    it->second = AddVertex(BevelPlanVertex{vertex, PositionOf(vertex)}, origin);
    return it->second;
  }

  std::uint32_t AddVertex(const BevelPlanVertex& vertex, std::uint32_t origin) {
    const auto key = static_cast<std::uint32_t>(plan_.vertices.size());
    plan_.vertices.push_back(vertex);
    headByFirst_.push_back(kNone);
    clusterNext_.push_back(clusterHead_[origin]);
    clusterHead_[origin] = key;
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

  // The plan vertex that `p`, computed from planned point `origin`, welds to: the first
  // found within 1e-9, else a new one at `p`. The answer for a point never changes, so the
  // answer for the planned point itself is kept.
  std::uint32_t Reach(const Point& p, std::uint32_t origin) {
    const bool planned = p == distinct_[origin];
    if (planned && keyOfDistinct_[origin] != kNone) return keyOfDistinct_[origin];
    std::uint32_t best = kNone;
    const auto visit = [&](std::uint32_t d) {
      for (std::uint32_t key = clusterHead_[d]; key != kNone; key = clusterNext_[key]) {
        if (cgmath::Distance(plan_.vertices[key].position, p) <= kWeldTolerance &&
            (best == kNone || FoundBefore(key, best))) {
          best = key;
        }
      }
    };
    visit(origin);
    ForNeighbours(origin, visit);
    if (best == kNone) best = AddVertex(BevelPlanVertex{EntityId::Invalid(), p}, origin);
    if (planned) keyOfDistinct_[origin] = best;
    return best;
  }

  // --- Plan edges ----------------------------------------------------------------------

  // The edge each cut point lies on, under its planned point.
  void RecordCutEdges() {
    cutEdgeOf_.assign(distinct_.size(), EntityId::Invalid());
    for (const auto& [point, edge] : plan_.cutPoints) {
      if (const std::uint32_t d = FindPlanned(point); d != kNone) cutEdgeOf_[d] = edge;
    }
  }

  const Point& PositionOf(EntityId vertex) const {
    return model_.RecordAt(vertex).As<VertexData>().position;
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
      if (const EntityId cut = cutEdgeOf_[distinctOf_[j]]; cut.IsValid()) hostCandidates_.push_back(cut);
    }
    const Point& pa = plan_.vertices[start].position;
    const Point& pb = plan_.vertices[end].position;
    EntityId host = EntityId::Invalid();
    for (const EntityId edge : hostCandidates_) {
      if (host.IsValid() && host < edge) continue;
      const EdgeData& data = model_.RecordAt(edge).As<EdgeData>();
      const Point& s = PositionOf(data.start);
      const Point& e = PositionOf(data.end);
      if (PointOnSegment(pa, s, e) && PointOnSegment(pb, s, e)) host = edge;
    }
    return host;
  }

  std::uint32_t EdgeKey(std::uint32_t start, std::uint32_t end, const Piece& piece) {
    const std::uint32_t first = std::min(start, end);
    const std::uint32_t second = std::max(start, end);
    for (std::uint32_t k = headByFirst_[first]; k != kNone; k = nextByFirst_[k]) {
      if (plan_.edges[k].second == second) return k;
    }
    const auto index = static_cast<std::uint32_t>(plan_.edges.size());
    nextByFirst_.push_back(headByFirst_[first]);
    headByFirst_[first] = index;
    BevelPlanEdge edge{first, second};
    const BevelPlanVertex& va = plan_.vertices[first];
    const BevelPlanVertex& vb = plan_.vertices[second];
    if (!va.IsNew() && !vb.IsNew()) {
      for (const EntityId joining : model_.EdgesBetween(context_, va.existing, vb.existing)) {
        ConstRecordPtr record = model_.entity_table.Find(joining);
        if (record != nullptr && !record->IsDeleted() && (!edge.existing.IsValid() || joining < edge.existing)) {
          edge.existing = joining;
        }
      }
    }
    if (!edge.existing.IsValid()) {
      edge.host = HostEdge(start, end, piece);
      softQueries_.emplace_back(CanonicalSegment(va.position, vb.position), index);
    }
    plan_.edges.push_back(edge);
    return index;
  }

  // The new edges whose ends' positions make a soft segment, looked up a few ahead.
  void MarkSoftEdges() {
    constexpr std::size_t kAhead = 8;
    for (std::size_t k = 0; k < softQueries_.size(); ++k) {
      if (k + kAhead < softQueries_.size()) plan_.softSegments.Prefetch(softQueries_[k + kAhead].first);
      const auto& [segment, index] = softQueries_[k];
      plan_.edges[index].soft = plan_.softSegments.contains(segment);
    }
  }

  ModelState& model_;
  std::uint64_t context_;
  const BevelFacePoints& faces_;
  BevelPlanData& plan_;
  // Every planned point once, by cell, with the planned point of each loop point; the pairs
  // of near planned points, both ways round and sorted, and whether a point has any.
  std::vector<Point> distinct_;
  std::vector<std::uint32_t> distinctOf_;
  PointCells cells_{distinct_};
  std::vector<std::uint32_t> cellNext_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> neighbours_;
  std::vector<bool> flagged_;
  std::vector<std::uint32_t> near_;
  std::vector<Parameter> parameters_;
  std::unordered_map<EntityId, std::uint32_t, IdHash> existing_;
  // Per planned point: the plan vertex it welds to, and the plan vertices computed from it
  // (the latest, then `clusterNext_` down).
  std::vector<std::uint32_t> keyOfDistinct_;
  std::vector<std::uint32_t> clusterHead_;
  std::vector<std::uint32_t> clusterNext_;
  std::vector<EntityId> cutEdgeOf_;
  std::vector<EntityId> hostCandidates_;
  // Plan edges by their first plan vertex: the latest, then `nextByFirst_` down.
  std::vector<std::uint32_t> headByFirst_;
  std::vector<std::uint32_t> nextByFirst_;
  // Per new edge, the segment of its ends' positions.
  std::vector<std::pair<PointPair, std::uint32_t>> softQueries_;
};

}  // namespace

void AssignBevelPlanKeys(ModelState& model, std::uint64_t context, const BevelFacePoints& faces,
                         BevelPlanData& plan) {
  KeyAssignment(model, context, faces, plan).Run();
}

}  // namespace model::detail
