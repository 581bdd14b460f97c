// Lazy per-context face cache and its box queries.
#include "model/src/state/FaceCache.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>
#include <variant>

#include "base/Check.h"
#include "cgmath/Tolerance.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

using cgmath::kBoxPad;

// The positions of each loop's edge-use start vertices, in loop order, written over `loops`
// so that the storage of a face cached before is reused.
void ReadLoopsOfFace(const ModelState& state, EntityId face, PolygonSet& loops) {
  const FaceData& data = std::get<FaceData>(state.RecordAt(face).payload);
  loops.resize(data.loops.size());
  for (std::size_t l = 0; l < data.loops.size(); ++l) {
    const LoopData& loop = std::get<LoopData>(state.RecordAt(data.loops[l]).payload);
    PointLoop& points = loops[l];
    points.clear();
    points.reserve(loop.edge_uses.size());
    for (const EntityId useId : loop.edge_uses) {
      const EdgeUseData& use = std::get<EdgeUseData>(state.RecordAt(useId).payload);
      const EdgeData& edge = std::get<EdgeData>(state.RecordAt(use.edge).payload);
      const EntityId start = use.reversed ? edge.end : edge.start;
      points.push_back(std::get<VertexData>(state.RecordAt(start).payload).position);
    }
  }
}

// Drops the loops of faces that are no longer cached.
void ForgetStaleLoops(FaceCache& record) {
  if (record.loops.size() == record.faces.size()) return;
  const bool sorted = std::is_sorted(record.faces.begin(), record.faces.end());
  std::unordered_set<EntityId, FnvIdHash> live;
  if (!sorted) live.insert(record.faces.begin(), record.faces.end());
  std::erase_if(record.loops, [&](const auto& entry) {
    if (sorted) return !std::binary_search(record.faces.begin(), record.faces.end(), entry.first);
    return !live.contains(entry.first);
  });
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

std::size_t FnvIdHash::operator()(EntityId id) const noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::uint64_t value = id.GetValue();
  for (int byte = 0; byte < 8; ++byte) {
    hash ^= value & 0xffU;
    hash *= 0x100000001b3ULL;
    value >>= 8;
  }
  return static_cast<std::size_t>(hash);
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
  boxes.reserve(faceList.size());
  record.faces.reserve(faceList.size());
  record.loops.reserve(faceList.size());
  for (const EntityId face : faceList) {
    if (!state.RecordAt(face).IsDeleted()) record.faces.push_back(face);
  }
  // All map lookups first: they do not depend on one another, so their misses overlap.
  std::vector<PolygonSet*> slots;
  slots.reserve(record.faces.size());
  for (const EntityId face : record.faces) slots.push_back(&record.loops[face]);
  for (std::size_t k = 0; k < record.faces.size(); ++k) {
    PolygonSet& loops = *slots[k];
    ReadLoopsOfFace(state, record.faces[k], loops);
    cgmath::BBox3<double> box;
    for (const PointLoop& loop : loops) {
      for (const cgmath::Point3<double>& p : loop) box.Extend(p);
    }
    boxes.push_back(box);
  }
  ForgetStaleLoops(record);
  record.boxTree.Build(std::move(boxes));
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
