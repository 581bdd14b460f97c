// Lazy per-context face cache and its box queries.
#include "model/src/state/FaceCache.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <variant>

#include "base/Check.h"
#include "cgmath/Tolerance.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/RecordPrefetch.h"

namespace model::detail {

namespace {

using cgmath::kBoxPad;

// Every cached face's boundary, read kind by kind so that no read waits on the one before it:
// first each face with its loops and edge uses, then the uses' edges, then (while the loops
// are written) the start vertices. Each pass walks a flat array of ids in order and fetches
// ahead the records it will read.
// How far ahead the passes over edges and vertices fetch: they do little per record, so the
// fetch needs a longer start than a list walk's.
constexpr std::size_t kGatherDistance = 64;

struct BoundaryGather {
  /// Per face, its number of loops; per loop, its number of edge uses.
  std::vector<std::size_t> loopCounts;
  std::vector<std::size_t> useCounts;
  /// Per edge use, in loop order: its edge and direction, then the vertex it starts at.
  std::vector<EntityId> edges;
  std::vector<std::uint8_t> reversed;
  std::vector<EntityId> starts;
};

// The live faces of the list, ascending, and the first pass of their boundaries.
void ReadFaces(const EntityTable& table, const IdList& faceList, std::vector<EntityId>& faces,
               BoundaryGather& gather) {
  const std::span<const EntityId> slots = faceList.Slots();
  gather.loopCounts.reserve(faceList.size());
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    FetchAhead(table, slots, slot, slots.size(), FetchDepth::FaceBoundary);
    if (faceList.IsRemovedSlot(slot)) continue;
    const EntityRecord& record = table.At(slots[slot]);
    if (record.IsDeleted()) continue;
    faces.push_back(slots[slot]);
    const FaceData& face = std::get<FaceData>(record.payload);
    gather.loopCounts.push_back(face.loops.size());
    for (const EntityId loopId : face.loops) {
      const LoopData& loop = std::get<LoopData>(table.At(loopId).payload);
      gather.useCounts.push_back(loop.edge_uses.size());
      for (const EntityId useId : loop.edge_uses) {
        const EdgeUseData& use = std::get<EdgeUseData>(table.At(useId).payload);
        gather.edges.push_back(use.edge);
        gather.reversed.push_back(use.reversed ? 1 : 0);
      }
    }
  }
}

// The vertex each use starts at: the edge's end for a reversed use.
void ReadStarts(const EntityTable& table, BoundaryGather& gather) {
  const std::size_t count = gather.edges.size();
  gather.starts.resize(count);
  for (std::size_t u = 0; u < count; ++u) {
    if (u + kGatherDistance < count) PrefetchRecord(table.At(gather.edges[u + kGatherDistance]));
    const EdgeData& edge = std::get<EdgeData>(table.At(gather.edges[u]).payload);
    gather.starts[u] = gather.reversed[u] != 0 ? edge.end : edge.start;
  }
}

// Each face's loops as the start positions of its uses, written over what its slot held, and
// the box of all its points.
void WriteLoops(const EntityTable& table, const BoundaryGather& gather, std::span<PolygonSet> slots,
                std::vector<cgmath::BBox3<double>>& boxes) {
  const std::span<const EntityId> starts = gather.starts;
  std::size_t loopIndex = 0;
  std::size_t use = 0;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    PolygonSet& loops = slots[k];
    loops.resize(gather.loopCounts[k]);
    cgmath::BBox3<double> box;
    for (PointLoop& points : loops) {
      const std::size_t count = gather.useCounts[loopIndex++];
      points.clear();
      points.reserve(count);
      for (const std::size_t end = use + count; use < end; ++use) {
        if (use + kGatherDistance < starts.size()) PrefetchRecord(table.At(starts[use + kGatherDistance]));
        const cgmath::Point3<double>& p = std::get<VertexData>(table.At(starts[use]).payload).position;
        points.push_back(p);
        box.Extend(p);
      }
    }
    boxes.push_back(box);
  }
}

// Padded first, then the corners sorted: a box given inverted shrinks instead of growing.
cgmath::BBox3<double> PadAndNormalise(const cgmath::BBox3<double>& box) {
  cgmath::BBox3<double> padded;
  for (int axis = 0; axis < 3; ++axis) {
    const double low = box.min[axis] - kBoxPad;
    const double high = box.max[axis] + kBoxPad;
    padded.min[axis] = std::min(low, high);
    padded.max[axis] = std::max(low, high);
  }
  return padded;
}

struct Rect2 {
  double minU = std::numeric_limits<double>::infinity();
  double minV = std::numeric_limits<double>::infinity();
  double maxU = -std::numeric_limits<double>::infinity();
  double maxV = -std::numeric_limits<double>::infinity();

  void Extend(const cgmath::Point2<double>& p) {
    minU = std::min(minU, p.x);
    minV = std::min(minV, p.y);
    maxU = std::max(maxU, p.x);
    maxV = std::max(maxV, p.y);
  }
  // Closed test; NaN never separates.
  bool Meets(const Rect2& other) const {
    return !(minU > other.maxU || other.minU > maxU || minV > other.maxV || other.minV > maxV);
  }
};

// `meets` decides for node and leaf boxes alike.
template <typename Meets>
std::vector<EntityId> Collect(const FaceCache& record, Meets meets) {
  const std::vector<std::uint64_t> found = record.boxTree.Matching(meets);
  std::vector<EntityId> faces;
  faces.reserve(found.size());
  for (const std::uint64_t b : found) faces.push_back(record.faces[b]);
  return faces;
}

}  // namespace

const PolygonSet* FaceLoopTable::Find(EntityId face) const {
  const auto at = std::lower_bound(faces_.begin(), faces_.end(), face);
  if (at == faces_.end() || *at != face) return nullptr;
  return &loops_[static_cast<std::size_t>(at - faces_.begin())];
}

const PolygonSet& FaceLoopTable::At(EntityId face) const {
  const PolygonSet* loops = Find(face);
  if (loops == nullptr) throw std::out_of_range("face is not in the face cache");
  return *loops;
}

bool FaceLoopTable::Erase(EntityId face) {
  const auto at = std::lower_bound(faces_.begin(), faces_.end(), face);
  if (at == faces_.end() || *at != face) return false;
  const std::ptrdiff_t position = at - faces_.begin();
  faces_.erase(at);
  loops_.erase(loops_.begin() + position);
  return true;
}

std::span<PolygonSet> FaceLoopTable::Reset(std::span<const EntityId> faces) {
  faces_.assign(faces.begin(), faces.end());
  loops_.resize(faces.size());
  return loops_;
}

FaceCache& GetFaceCache(ModelState& state, std::uint64_t context) {
  CHECK(context < state.ContextCount(), "face cache of context {} that does not exist", context);
  const std::uint64_t generation = state.context_indexes.At(context).generation;
  if (state.face_caches.size() <= context) state.face_caches.resize(context + 1);
  // Records are held through pointers, so growing the store never moves one.
  std::shared_ptr<FaceCache>& slot = state.face_caches[context];
  if (!slot) slot = std::make_shared<FaceCache>();
  FaceCache& record = *slot;
  if (record.valid && record.contextGeneration == generation &&
      record.replayGeneration == state.model_generation) {
    return record;
  }

  ++state.face_cache_rebuild_count;
  record.faces.clear();
  std::vector<cgmath::BBox3<double>> boxes = std::move(record.boxTree.boxes);
  boxes.clear();
  const IdList& faceList = state.GetList(context, ContextList::Faces);
  record.faces.reserve(faceList.size());
  BoundaryGather gather;
  ReadFaces(state.entity_table, faceList, record.faces, gather);
  ReadStarts(state.entity_table, gather);
  boxes.reserve(record.faces.size());
  WriteLoops(state.entity_table, gather, record.loops.Reset(record.faces), boxes);
  record.boxTree.BuildInCurveOrder(std::move(boxes));
  record.contextGeneration = generation;
  record.replayGeneration = state.model_generation;
  record.valid = true;
  return record;
}

std::vector<EntityId> QueryFaces(const FaceCache& record, const cgmath::BBox3<double>& box,
                                 const cgmath::Affine3<double>& toContext) {
  const cgmath::BBox3<double> padded = PadAndNormalise(box);
  cgmath::BBox3<double> query;
  for (int corner = 0; corner < 8; ++corner) query.Extend(toContext.ApplyPoint(padded.Corner(corner)));
  return Collect(record, [&](const cgmath::BBox3<double>& b) { return b.Overlaps(query); });
}

std::vector<EntityId> QueryFacesProjected(const FaceCache& record, const PolygonSet& polygons,
                                          const Plane& plane, const cgmath::Affine3<double>& fromContext) {
  Rect2 outline;
  for (const auto& loop : polygons) {
    for (const cgmath::Point3<double>& p : loop) outline.Extend(plane.Project(p));
  }
  Rect2 query;
  if (outline.minU > outline.maxU) {
    // No points: unbounded both ways, so every face passes.
    query = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  } else {
    const double lowU = outline.minU - kBoxPad, highU = outline.maxU + kBoxPad;
    const double lowV = outline.minV - kBoxPad, highV = outline.maxV + kBoxPad;
    query = {std::min(lowU, highU), std::min(lowV, highV), std::max(lowU, highU), std::max(lowV, highV)};
  }
  return Collect(record, [&](const cgmath::BBox3<double>& b) {
    Rect2 seen;
    for (int corner = 0; corner < 8; ++corner) seen.Extend(plane.Project(fromContext.ApplyPoint(b.Corner(corner))));
    return seen.Meets(query);
  });
}

}  // namespace model::detail
