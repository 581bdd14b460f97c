// Lazy per-context face cache and its box queries.
#include "model/src/state/FaceCache.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include "base/Check.h"
#include "cgmath/Tolerance.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/EntityRecordRef.h"
#include "model/src/state/FaceBoundaryWalk.h"
#include "model/src/state/FaceCacheEntries.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/RecordPrefetch.h"
#include "model/src/state/SortedIdMap.h"

namespace model::detail {

namespace {

using cgmath::kBoxPad;

// A rebuild reads the context's records once each, in table order where it can: first the
// vertex list into flat positions by id, then the edge list into flat ends by id, then the
// faces with the loops and edge uses that follow each face in the table, whose start
// positions it looks up in the flat arrays. A vertex or edge the lists did not give (or a
// context whose ids spread too thinly for flat arrays) is read from its record instead, so
// that the loops are the records' loops either way.

using Ends = FaceCacheScratch::Ends;

// The ids of `list`, from its first to its last, when flat arrays over them pay: the list
// holds at most twice the context's edge uses and spans at most eight times as many ids, so
// that gathering it stays within the work of reading the face boundaries.
struct IdSpan {
  std::uint64_t base = 0;
  std::uint64_t count = 0;
};
std::optional<IdSpan> GatherSpan(const EntityTable& table, const IdList& list, std::size_t uses) {
  if (list.empty()) return std::nullopt;
  constexpr std::size_t kSmall = 4096;
  const std::uint64_t first = list.front().GetValue();
  const std::uint64_t last = list.back().GetValue();
  if (last < first || last >= table.entity_count) return std::nullopt;
  const std::uint64_t span = last - first + 1;
  if (list.size() > 2 * uses + kSmall || span > 8 * uses + kSmall || span >= FaceCacheScratch::kNotGathered) {
    return std::nullopt;
  }
  return IdSpan{first, span};
}

// Fetches the record of the id `kPrefetchDistance` slots ahead of a walk over a list; an id
// beyond the table is passed by. Always inlined: the compiler takes a function
// that only prefetches for one without effects and drops its calls.
[[gnu::always_inline]] inline void FetchListed(const EntityTable& table, IdSlots slots, std::size_t slot) {
  if (slot + kPrefetchDistance >= slots.size()) return;
  const EntityId ahead = slots[slot + kPrefetchDistance];
  if (ahead.GetValue() < table.entity_count) PrefetchRecord(table.At(ahead));
}

// Each listed vertex's position by id. A list out of order may name ids outside the span;
// they are passed by.
void GatherPositions(const EntityTable& table, const IdList& vertices, const IdSpan& span,
                     FaceCacheScratch& scratch) {
  scratch.vertexBase = span.base;
  scratch.positions.resize(span.count);
  scratch.hasPosition.assign(span.count, 0);
  const detail::IdSlots slots = vertices.Slots();
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    FetchListed(table, slots, slot);
    const std::uint64_t at = slots[slot].GetValue() - span.base;
    if (at >= span.count || vertices.IsRemovedSlot(slot)) continue;
    if (const auto* vertex = table.At(slots[slot]).If<VertexData>()) {
      scratch.positions[at] = vertex->position;
      scratch.hasPosition[at] = 1;
    }
  }
}

// Each listed edge's ends as offsets into the gathered positions, for edges whose ends both
// were gathered.
void GatherEnds(const EntityTable& table, const IdList& edges, const IdSpan& span, FaceCacheScratch& scratch) {
  scratch.edgeBase = span.base;
  scratch.ends.assign(span.count, Ends{});
  const detail::IdSlots slots = edges.Slots();
  const std::uint64_t vertexCount = scratch.positions.size();
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    FetchListed(table, slots, slot);
    const std::uint64_t at = slots[slot].GetValue() - span.base;
    if (at >= span.count || edges.IsRemovedSlot(slot)) continue;
    const auto* edge = table.At(slots[slot]).If<EdgeData>();
    if (edge == nullptr) continue;
    const std::uint64_t start = edge->start.GetValue() - scratch.vertexBase;
    const std::uint64_t end = edge->end.GetValue() - scratch.vertexBase;
    if (start >= vertexCount || end >= vertexCount || scratch.hasPosition[start] == 0 ||
        scratch.hasPosition[end] == 0) {
      continue;
    }
    scratch.ends[at] = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
  }
}

// Where `use` starts: the edge's end for a reversed use.
const cgmath::Point3<double>& StartOf(const EntityTable& table, const FaceCacheScratch& scratch,
                                      const EdgeUseData& use) {
  const std::uint64_t at = use.edge.GetValue() - scratch.edgeBase;
  if (at < scratch.ends.size()) {
    const Ends& ends = scratch.ends[at];
    if (ends.start != FaceCacheScratch::kNotGathered) return scratch.positions[use.reversed ? ends.end : ends.start];
  }
  const EdgeData& edge = table.At(use.edge).As<EdgeData>();
  return table.At(use.reversed ? edge.end : edge.start).As<VertexData>().position;
}

// Writes the walked faces into the record: each face's loops (the start positions of its
// uses) and the box of all its points.
struct FaceWriter {
  const IdList& faceList;
  IdSlots slots;
  const EntityTable& table;
  FaceCache& record;
  std::vector<cgmath::BBox3<double>>& boxes;
  std::size_t slot = 0;
  cgmath::BBox3<double> box;

  // Removed slots and deleted faces still listed are passed by.
  bool Take(std::size_t at, ConstRecordPtr face) {
    slot = at;
    return !faceList.IsRemovedSlot(at) && (face == nullptr || !face->IsDeleted());
  }
  void Face(const FaceData&) {
    record.faces.push_back(slots[slot]);
    record.loops.BeginFace(slots[slot]);
    box = {};
  }
  bool Use(const EdgeUseData& use) {
    const cgmath::Point3<double>& p = StartOf(table, record.scratch, use);
    record.loops.AddPoint(p);
    box.Extend(p);
    return true;
  }
  void EndLoop() { record.loops.EndLoop(); }
  void EndFace() { boxes.push_back(box); }
};

// The live faces of the list, ascending, with their loops and boxes. A reference to a record
// of another kind raises std::bad_variant_access. Flattened: left to itself, the compiler
// calls the appends per face and per point out of line.
[[gnu::flatten]] void WriteFaces(const EntityTable& table, const IdList& faceList, FaceCache& record,
                                 std::vector<cgmath::BBox3<double>>& boxes) {
  const detail::IdSlots slots = faceList.Slots();
  record.loops.Clear();
  // Most faces have one loop of four points.
  record.loops.Reserve(slots.size(), slots.size(), 4 * slots.size());
  FaceWriter writer{faceList, slots, table, record, boxes, 0, {}};
  if (!WalkFaceBoundaries(table, slots, EdgeFetch::Skip, writer)) throw std::bad_variant_access();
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

// The faces whose boxes pass `meets` (for node and leaf boxes alike), ascending: those of the
// whole build's tree that are not stale, merged with those of the tree of faces added since.
template <typename Meets>
void Collect(const FaceCache& record, const Meets& meets, std::vector<EntityId>& faces, FaceQueryScratch& scratch) {
  faces.clear();
  record.boxTree.Matching(meets, scratch.found, scratch.stack);
  if (record.treeFaces.empty()) {
    for (const std::uint64_t b : scratch.found) faces.push_back(record.faces[b]);
  } else {
    for (const std::uint64_t b : scratch.found) {
      if (record.treeStale[b] == 0) faces.push_back(record.treeFaces[b]);
    }
  }
  for (const FaceCache::FaceRun& run : record.runs) {
    run.tree.Matching(meets, scratch.found, scratch.stack);
    for (const std::uint64_t b : scratch.found) {
      if (run.stale[b] == 0) faces.push_back(run.faces[b]);
    }
  }
  if (!record.runs.empty()) std::ranges::sort(faces);
}

// --- Following changes -----------------------------------------------------------------------

// Noted ids past this many per cached face (and a margin) cost more to follow than a whole
// build.
std::size_t PendingBound(const FaceCache& record) { return 16 * record.faces.size() + 4096; }

// Faces updated since the whole build past as many as the faces (and a margin) make the
// next request build whole again: that bounds the unreferenced points and the stale tree
// entries by the live ones.
bool UpdatesDue(const FaceCache& record, std::size_t touched) {
  return record.updatedSinceBuild + touched <= 1024 + record.faces.size();
}

// Marks `face` stale in `faces` (ascending) when it is there and was live.
bool MarkStale(const std::vector<EntityId>& faces, std::vector<std::uint8_t>& stale, EntityId face) {
  const auto at = std::ranges::lower_bound(faces, face);
  if (at == faces.end() || *at != face) return false;
  std::uint8_t& mark = stale[static_cast<std::size_t>(at - faces.begin())];
  if (mark != 0) return false;
  mark = 1;
  return true;
}

// The live faces of two runs (live faces of different runs are different faces) as one run.
FaceCache::FaceRun MergeRuns(const FaceCache::FaceRun& a, const FaceCache::FaceRun& b,
                             BoxTree::CurveScratch& scratch) {
  FaceCache::FaceRun merged;
  std::vector<cgmath::BBox3<double>> boxes;
  merged.faces.reserve(a.live + b.live);
  boxes.reserve(a.live + b.live);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.faces.size() || j < b.faces.size()) {
    const bool fromA = j == b.faces.size() || (i < a.faces.size() && a.faces[i] < b.faces[j]);
    const FaceCache::FaceRun& run = fromA ? a : b;
    std::size_t& at = fromA ? i : j;
    if (run.stale[at] == 0) {
      merged.faces.push_back(run.faces[at]);
      boxes.push_back(run.tree.boxes[at]);
    }
    ++at;
  }
  merged.live = merged.faces.size();
  merged.stale.assign(merged.live, 0);
  merged.tree.BuildInCurveOrder(std::move(boxes), scratch);
  return merged;
}

// The faces whose loops may differ after changes to `ids`, ascending: a face itself, the face
// of a loop or edge use, and, through the context's topology index as it is now, the faces
// using an edge or an edge at a vertex. An id without a record may have been a face. A face
// that lost a loop, a use or an edge changed its own record or that of one of its loops,
// which is noted too.
std::vector<EntityId> FacesTouchedBy(ModelState& state, std::uint64_t context, std::vector<EntityId>& ids) {
  SortUniqueIds(ids);
  const EntityTable& table = state.entity_table;
  std::vector<EntityId> faces;
  std::vector<EntityId> uses;
  std::vector<EntityId> edges;
  const auto usesOfEdge = [&](EntityId edge) {
    const std::span<const EntityId> found = state.EdgeUsesOfEdge(context, edge);
    uses.insert(uses.end(), found.begin(), found.end());
  };
  for (const EntityId id : ids) {
    ConstRecordPtr record = face_walk::RecordOf(table, id);
    if (record == nullptr) {
      faces.push_back(id);
      continue;
    }
    if (const auto* loop = record->If<LoopData>()) {
      faces.push_back(loop->face);
    } else if (const auto* use = record->If<EdgeUseData>()) {
      faces.push_back(use->face);
    } else if (record->Holds<EdgeData>()) {
      usesOfEdge(id);
    } else if (record->Holds<VertexData>()) {
      const std::span<const EntityId> found = state.EdgesAtVertex(context, id);
      edges.assign(found.begin(), found.end());
      for (const EntityId edge : edges) usesOfEdge(edge);
    } else {
      faces.push_back(id);
    }
  }
  for (const EntityId id : uses) {
    if (const EdgeUseData* use = face_walk::PayloadAt<EdgeUseData>(table, id)) faces.push_back(use->face);
  }
  SortUniqueIds(faces);
  return faces;
}

// Writes walked faces into a table of their own, with each face's box.
struct TouchedWriter {
  std::span<const EntityId> slots;
  const EntityTable& table;
  const FaceCacheScratch& nothingGathered;
  FaceLoopTable& loops;
  std::vector<cgmath::BBox3<double>>& boxes;
  std::size_t slot = 0;
  cgmath::BBox3<double> box;

  bool Take(std::size_t at, ConstRecordPtr) {
    slot = at;
    return true;
  }
  void Face(const FaceData&) {
    loops.BeginFace(slots[slot]);
    box = {};
  }
  bool Use(const EdgeUseData& use) {
    const cgmath::Point3<double>& p = StartOf(table, nothingGathered, use);
    loops.AddPoint(p);
    box.Extend(p);
    return true;
  }
  void EndLoop() { loops.EndLoop(); }
  void EndFace() { boxes.push_back(box); }
};

// Brings the record up to date with the faces `touched` (ascending) in place of a whole
// build. False, with the record unchanged, when a touched face's boundary does not read as
// one (the whole build then raises as it does for any).
bool UpdateFaces(ModelState& state, std::uint64_t context, FaceCache& record, std::span<const EntityId> touched) {
  const EntityTable& table = state.entity_table;
  std::vector<EntityId> live;
  for (const EntityId face : touched) {
    ConstRecordPtr found = face_walk::RecordOf(table, face);
    if ((found == nullptr || !found->IsDeleted()) && state.ListContains(context, ContextList::Faces, face)) {
      live.push_back(face);
    }
  }
  FaceLoopTable fresh;
  std::vector<cgmath::BBox3<double>> boxes;
  boxes.reserve(live.size());
  const FaceCacheScratch nothingGathered;
  TouchedWriter writer{live, table, nothingGathered, fresh, boxes, 0, {}};
  if (!WalkFaceBoundaries(table, live, EdgeFetch::Skip, writer)) return false;

  // The whole build's tree keeps its positions: the faces touched go stale in it.
  if (record.treeFaces.empty()) {
    record.treeFaces = record.faces;
    record.treeStale.assign(record.treeFaces.size(), 0);
  }
  for (const EntityId face : touched) {
    MarkStale(record.treeFaces, record.treeStale, face);
    for (FaceCache::FaceRun& run : record.runs) {
      if (MarkStale(run.faces, run.stale, face)) --run.live;
    }
  }
  if (!live.empty()) {
    FaceCache::FaceRun run;
    run.faces = live;
    run.stale.assign(live.size(), 0);
    run.live = live.size();
    run.tree.BuildInCurveOrder(std::move(boxes), record.scratch.tree);
    record.runs.push_back(std::move(run));
  }
  std::vector<FaceCache::FaceRun>& runs = record.runs;
  while (runs.size() >= 2 && 2 * runs.back().live >= runs[runs.size() - 2].live) {
    FaceCache::FaceRun merged = MergeRuns(runs[runs.size() - 2], runs.back(), record.scratch.tree);
    runs.pop_back();
    runs.back() = std::move(merged);
  }
  if (!runs.empty() && runs.back().live == 0) runs.pop_back();
  record.loops.Replace(touched, fresh);
  SortedReplacement::Apply(record.faces, touched, live, [](std::size_t, std::size_t) {});
  record.updatedSinceBuild += touched.size();
  ++record.updates;
  return true;
}

}  // namespace

PolygonSet FaceLoopsView::ToPolygonSet() const {
  PolygonSet loops(loopCount_);
  for (std::size_t l = 0; l < loopCount_; ++l) loops[l].assign(points_ + starts_[l], points_ + starts_[l + 1]);
  return loops;
}

std::optional<FaceLoopsView> FaceLoopTable::Find(EntityId face) const {
  const auto at = std::lower_bound(faces_.begin(), faces_.end(), face);
  if (at == faces_.end() || *at != face) return std::nullopt;
  const LoopRange& range = faceLoops_[static_cast<std::size_t>(at - faces_.begin())];
  return FaceLoopsView(loopStarts_.data() + range.first, points_.data(), range.count);
}

FaceLoopsView FaceLoopTable::At(EntityId face) const {
  const std::optional<FaceLoopsView> loops = Find(face);
  if (!loops) throw std::out_of_range("face is not in the face cache");
  return *loops;
}

bool FaceLoopTable::Erase(EntityId face) {
  const auto at = std::lower_bound(faces_.begin(), faces_.end(), face);
  if (at == faces_.end() || *at != face) return false;
  const std::ptrdiff_t position = at - faces_.begin();
  faces_.erase(at);
  faceLoops_.erase(faceLoops_.begin() + position);
  erased_ = true;
  return true;
}

void FaceLoopTable::Replace(std::span<const EntityId> touched, const FaceLoopTable& fresh) {
  if (touched.empty()) return;
  CHECK(points_.size() + fresh.points_.size() < std::numeric_limits<std::uint32_t>::max(), "face cache of {} points",
        points_.size() + fresh.points_.size());
  const auto pointBase = static_cast<std::uint32_t>(points_.size());
  const auto loopBase = static_cast<std::uint32_t>(loopStarts_.size() - 1);
  points_.insert(points_.end(), fresh.points_.begin(), fresh.points_.end());
  for (std::size_t l = 1; l < fresh.loopStarts_.size(); ++l) loopStarts_.push_back(fresh.loopStarts_[l] + pointBase);
  const auto pointsOf = [&](const LoopRange& range) {
    return std::size_t{loopStarts_[range.first + range.count]} - loopStarts_[range.first];
  };
  const auto freshRange = [&](std::size_t f) {
    return LoopRange{fresh.faceLoops_[f].first + loopBase, fresh.faceLoops_[f].count};
  };
  // Entries that stay take their fresh loops in place; the others go or come.
  const SortedReplacement replacement =
      SortedReplacement::Apply(faces_, touched, fresh.faces_, [&](std::size_t position, std::size_t f) {
        unreferenced_ += pointsOf(faceLoops_[position]);
        if (f != SortedReplacement::kNotFresh) faceLoops_[position] = freshRange(f);
      });
  replacement.Follow(faceLoops_, freshRange);
}

void FaceLoopTable::Clear() {
  faces_.clear();
  faceLoops_.clear();
  loopStarts_.assign(1, 0);
  points_.clear();
  unreferenced_ = 0;
  erased_ = false;
}

void FaceLoopTable::Reserve(std::size_t faces, std::size_t loops, std::size_t points) {
  faces_.reserve(faces);
  faceLoops_.reserve(faces);
  loopStarts_.reserve(loops + 1);
  points_.reserve(points);
}

void FaceLoopTable::EndLoop() {
  CHECK(points_.size() < std::numeric_limits<std::uint32_t>::max(), "face cache of {} points", points_.size());
  loopStarts_.push_back(static_cast<std::uint32_t>(points_.size()));
  ++faceLoops_.back().count;
}

FaceCache& GetFaceCache(ModelState& state, std::uint64_t context) {
  CHECK(context < state.ContextCount(), "face cache of context {} that does not exist", context);
  const std::uint64_t generation = state.context_indexes.At(context).generation;
  if (state.face_caches.size() <= context) state.face_caches.resize(context + 1);
  // Records are held through pointers, so growing the store never moves one.
  std::shared_ptr<FaceCache>& slot = state.face_caches[context];
  if (!slot) slot = std::make_shared<FaceCache>();
  FaceCache& record = *slot;
  // Followed: every change since the last whole build was noted.
  const bool followed = record.valid && !record.pendingWhole && record.contextGeneration == generation;
  if (followed && record.pending.empty() && record.replayGeneration == state.model_generation) return record;
  if (followed && !record.pending.empty() && !record.loops.HasErased()) {
    std::vector<EntityId> pending = std::move(record.pending);
    record.pending.clear();
    const std::vector<EntityId> touched = FacesTouchedBy(state, context, pending);
    // The lookups above may have patched the topology index; they changed nothing it counts.
    if (UpdatesDue(record, touched.size()) && UpdateFaces(state, context, record, touched)) {
      ++state.face_cache_rebuild_count;
      record.replayGeneration = state.model_generation;
      return record;
    }
  }

  ++state.face_cache_rebuild_count;
  ++record.wholeBuilds;
  record.pending.clear();
  record.pendingWhole = false;
  record.updatedSinceBuild = 0;
  record.treeFaces.clear();
  record.treeStale.clear();
  record.runs.clear();
  record.faces.clear();
  std::vector<cgmath::BBox3<double>> boxes = std::move(record.boxTree.boxes);
  boxes.clear();
  const EntityTable& table = state.entity_table;
  const IdList& faceList = state.GetList(context, ContextList::Faces);
  const std::size_t uses = state.GetList(context, ContextList::EdgeUses).size();
  FaceCacheScratch& scratch = record.scratch;
  scratch.positions.clear();
  scratch.hasPosition.clear();
  scratch.ends.clear();
  const IdList& vertices = state.GetList(context, ContextList::Vertices);
  if (const std::optional<IdSpan> vertexSpan = GatherSpan(table, vertices, uses)) {
    GatherPositions(table, vertices, *vertexSpan, scratch);
    const IdList& edges = state.GetList(context, ContextList::Edges);
    if (const std::optional<IdSpan> edgeSpan = GatherSpan(table, edges, uses)) {
      GatherEnds(table, edges, *edgeSpan, scratch);
    }
  }
  record.faces.reserve(faceList.size());
  boxes.reserve(faceList.size());
  WriteFaces(table, faceList, record, boxes);
  record.boxTree.BuildInCurveOrder(std::move(boxes), scratch.tree);
  // The scratch's gathered ends say nothing once the records change; an update reads records.
  record.contextGeneration = generation;
  record.replayGeneration = state.model_generation;
  record.valid = true;
  return record;
}

std::vector<EntityId> QueryFaces(const FaceCache& record, const cgmath::BBox3<double>& box,
                                 const cgmath::Affine3<double>& toContext) {
  std::vector<EntityId> faces;
  FaceQueryScratch scratch;
  QueryFaces(record, box, toContext, faces, scratch);
  return faces;
}

void QueryFaces(const FaceCache& record, const cgmath::BBox3<double>& box, const cgmath::Affine3<double>& toContext,
                std::vector<EntityId>& faces, FaceQueryScratch& scratch) {
  const cgmath::BBox3<double> padded = PadAndNormalise(box);
  cgmath::BBox3<double> query;
  for (int corner = 0; corner < 8; ++corner) query.Extend(toContext.ApplyPoint(padded.Corner(corner)));
  Collect(record, [&](const cgmath::BBox3<double>& b) { return b.Overlaps(query); }, faces, scratch);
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
  std::vector<EntityId> faces;
  FaceQueryScratch scratch;
  Collect(
      record,
      [&](const cgmath::BBox3<double>& b) {
        Rect2 seen;
        for (int corner = 0; corner < 8; ++corner) {
          seen.Extend(plane.Project(fromContext.ApplyPoint(b.Corner(corner))));
        }
        return seen.Meets(query);
      },
      faces, scratch);
  return faces;
}

void NoteFaceCacheChanges(ModelState& state, std::uint64_t context, std::span<const EntityId> ids,
                          std::uint64_t raisedBy) {
  if (ids.empty() || context >= state.face_caches.size()) return;
  FaceCache* record = state.face_caches[context].get();
  if (record == nullptr || !record->valid || record->pendingWhole) return;
  const std::uint64_t generation = state.context_indexes.At(context).generation;
  // Before this change the generation stood where the record followed it to, unless a change
  // went unnoted; and past the bound following costs more than a whole build.
  if (generation - raisedBy != record->contextGeneration ||
      !FitsUnderBound(record->pending.size(), ids.size(), PendingBound(*record))) {
    record->pendingWhole = true;
    std::vector<EntityId>().swap(record->pending);
    return;
  }
  record->pending.insert(record->pending.end(), ids.begin(), ids.end());
  record->contextGeneration = generation;
}

}  // namespace model::detail
