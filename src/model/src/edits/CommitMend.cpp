// The face check and mend of a commit.
#include "model/src/edits/CommitMend.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <variant>

#include "model/ChangeCategories.h"
#include "model/src/edits/RankedIds.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/FlatIdMap.h"
#include "model/src/state/History.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/Journal.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/topology/FaceMend.h"
#include "model/src/validation/CoplanarOverlap.h"
#include "model/src/validation/FaceHoleValidation.h"

namespace model::detail {
namespace {

template <typename Data>
const Data& Payload(ConstRecordRef record) {
  return record.As<Data>();
}

/// The live record of `id` when it is of `kind` and holds that kind's payload.
template <typename Data>
const Data* LiveAs(const ModelState& state, EntityId id, EntityKind kind) {
  ConstRecordPtr record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted() || record->Kind() != kind) return nullptr;
  return record->If<Data>();
}

/// Every loop, edge use, edge and vertex of `face` resolves as the face's topology should,
/// so that the face can be read as the mend and the overlap check read it.
bool FaceResolves(const ModelState& state, EntityId face) {
  const FaceData* data = LiveAs<FaceData>(state, face, EntityKind::Face);
  if (data == nullptr || data->loops.empty()) return false;
  for (EntityId l : data->loops) {
    const LoopData* loop = LiveAs<LoopData>(state, l, EntityKind::Loop);
    if (loop == nullptr || loop->face != face || loop->edge_uses.empty()) return false;
    for (EntityId u : loop->edge_uses) {
      const EdgeUseData* use = LiveAs<EdgeUseData>(state, u, EntityKind::EdgeUse);
      if (use == nullptr || use->loop != l || use->face != face) return false;
      const EdgeData* edge = LiveAs<EdgeData>(state, use->edge, EntityKind::Edge);
      if (edge == nullptr || LiveAs<VertexData>(state, edge->start, EntityKind::Vertex) == nullptr ||
          LiveAs<VertexData>(state, edge->end, EntityKind::Vertex) == nullptr) {
        return false;
      }
    }
  }
  return true;
}

/// Whether the write from `before` to `now` (both of one kind) changed the record's shape.
bool ShapeChanged(ConstRecordRef before, ConstRecordRef now) {
  if (before.PayloadIndex() != now.PayloadIndex()) return true;
  switch (now.Kind()) {
    case EntityKind::Vertex:
      return Payload<VertexData>(before).position != Payload<VertexData>(now).position;
    case EntityKind::Edge: {
      const EdgeData& a = Payload<EdgeData>(before);
      const EdgeData& b = Payload<EdgeData>(now);
      return a.start != b.start || a.end != b.end;
    }
    case EntityKind::EdgeUse:
      return Payload<EdgeUseData>(before) != Payload<EdgeUseData>(now);
    case EntityKind::Loop:
      return Payload<LoopData>(before) != Payload<LoopData>(now);
    case EntityKind::Face:
      return Payload<FaceData>(before).loops != Payload<FaceData>(now).loops;
    default:
      return false;
  }
}

bool IsShapeKind(EntityKind kind) {
  return kind == EntityKind::Vertex || kind == EntityKind::Edge || kind == EntityKind::EdgeUse ||
         kind == EntityKind::Loop || kind == EntityKind::Face;
}

/// Sorts `ids` ascending without repeats: by one bit per id over the span they cover where
/// that span is at most 64 times their count, by sorting otherwise.
void SortUniqueIds(std::vector<EntityId>& ids) {
  if (ids.empty()) return;
  const auto [lowest, highest] = std::ranges::minmax_element(ids);
  const std::uint64_t low = lowest->GetValue();
  const std::uint64_t span = highest->GetValue() - low + 1;
  if (span / 64 > ids.size()) {
    std::ranges::sort(ids);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return;
  }
  std::vector<std::uint64_t> bits((span + 63) / 64, 0);
  for (EntityId id : ids) {
    const std::uint64_t at = id.GetValue() - low;
    bits[at / 64] |= std::uint64_t{1} << (at % 64);
  }
  ids.clear();
  for (std::size_t word = 0; word < bits.size(); ++word) {
    for (std::uint64_t rest = bits[word]; rest != 0; rest &= rest - 1) {
      ids.emplace_back(low + 64 * word + static_cast<std::uint64_t>(std::countr_zero(rest)));
    }
  }
}

class ShapedFaces {
 public:
  explicit ShapedFaces(ModelState& state) : state_(state) {}

  /// Collected as given; Take keeps each face once, and only faces that resolve.
  void AddFace(EntityId face) { candidates_.push_back(face); }

  void AddFacesAlong(std::uint64_t context, EntityId edge) {
    // Only the entity table is read while the span is held.
    for (EntityId use : state_.EdgeUsesOfEdge(context, edge)) {
      ConstRecordPtr record = state_.entity_table.Find(use);
      if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::EdgeUse) continue;
      if (const auto* data = record->If<EdgeUseData>()) AddFace(data->face);
    }
  }

  void AddFacesAt(std::uint64_t context, EntityId vertex) {
    // Copied: the lookups along each edge may rebuild the index that holds the span.
    const std::span<const EntityId> found = state_.EdgesAtVertex(context, vertex);
    edgesAtVertex_.assign(found.begin(), found.end());
    for (EntityId edge : edgesAtVertex_) AddFacesAlong(context, edge);
  }

  /// The faces of a changed record of a shape kind.
  void AddChanged(EntityId id, ConstRecordRef record) {
    switch (record.Kind()) {
      case EntityKind::Face:
        AddFace(id);
        return;
      case EntityKind::Loop:
        if (const auto* loop = record.If<LoopData>()) AddFace(loop->face);
        return;
      case EntityKind::EdgeUse:
        if (const auto* use = record.If<EdgeUseData>()) AddFace(use->face);
        return;
      case EntityKind::Edge:
      case EntityKind::Vertex: {
        const std::optional<std::uint64_t> context = state_.FindOwnerContext(id);
        if (!context || *context >= state_.ContextCount() || !state_.contexts[*context].alive) return;
        if (record.Kind() == EntityKind::Edge) {
          AddFacesAlong(*context, id);
        } else {
          AddFacesAt(*context, id);
        }
        return;
      }
      default:
        return;
    }
  }

  std::map<std::uint64_t, std::vector<EntityId>> Take() {
    SortUniqueIds(candidates_);
    // The live context of each candidate that resolves, worked out in parallel ranges.
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> contextOf(candidates_.size(), kNone);
    ParallelFor(candidates_.size(), [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t k = begin; k < end; ++k) {
        if (!FaceResolves(state_, candidates_[k])) continue;
        const std::optional<std::uint64_t> context = state_.FindOwnerContext(candidates_[k]);
        if (!context || *context >= state_.ContextCount() || !state_.contexts[*context].alive) continue;
        contextOf[k] = *context;
      }
    });
    std::map<std::uint64_t, std::vector<EntityId>> faces;
    for (std::size_t k = 0; k < candidates_.size(); ++k) {
      if (contextOf[k] != kNone) faces[contextOf[k]].push_back(candidates_[k]);
    }
    return faces;
  }

 private:
  ModelState& state_;
  std::vector<EntityId> candidates_;
  std::vector<EntityId> edgesAtVertex_;
};

/// The edges of `faces`, ascending, once each; faces that do not resolve are passed over
/// unless `resolved` says that every one does.
std::vector<EntityId> SortedEdgesOfFaces(const ModelState& state, std::span<const EntityId> faces, bool resolved) {
  const auto forEachEdge = [&](std::uint64_t begin, std::uint64_t end, const auto& take) {
    for (std::uint64_t k = begin; k < end; ++k) {
      if (!resolved && !FaceResolves(state, faces[k])) continue;
      for (EntityId loop : Payload<FaceData>(state.RecordAt(faces[k])).loops) {
        for (EntityId use : Payload<LoopData>(state.RecordAt(loop)).edge_uses) {
          take(Payload<EdgeUseData>(state.RecordAt(use)).edge);
        }
      }
    }
  };
  // Where a bit per entity id takes less room than an entry per face would, the ranges mark
  // their edges in one table of bits, read out in id order: no list of every edge use.
  const std::uint64_t count = state.EntityCount();
  if (count / 64 <= faces.size()) {
    std::vector<std::uint64_t> bits((count + 63) / 64, 0);
    std::atomic<bool> outside = false;
    ParallelFor(faces.size(), [&](std::uint64_t begin, std::uint64_t end) {
      forEachEdge(begin, end, [&](EntityId edge) {
        const std::uint64_t id = edge.GetValue();
        if (id >= count) {
          outside.store(true, std::memory_order_relaxed);
          return;
        }
        std::atomic_ref<std::uint64_t>(bits[id / 64]).fetch_or(std::uint64_t{1} << (id % 64),
                                                                std::memory_order_relaxed);
      });
    });
    if (!outside.load()) {
      std::size_t marked = 0;
      for (const std::uint64_t word : bits) marked += static_cast<std::size_t>(std::popcount(word));
      std::vector<EntityId> edges;
      edges.reserve(marked);
      for (std::size_t word = 0; word < bits.size(); ++word) {
        for (std::uint64_t rest = bits[word]; rest != 0; rest &= rest - 1) {
          edges.emplace_back(64 * word + static_cast<std::uint64_t>(std::countr_zero(rest)));
        }
      }
      return edges;
    }
  }
  // Collected in parallel ranges; their order does not matter before the sort.
  std::mutex lock;
  std::vector<std::vector<EntityId>> parts;
  ParallelFor(faces.size(), [&](std::uint64_t begin, std::uint64_t end) {
    std::vector<EntityId> edges;
    forEachEdge(begin, end, [&](EntityId edge) { edges.push_back(edge); });
    const std::lock_guard locked(lock);
    parts.push_back(std::move(edges));
  });
  std::vector<EntityId> edges;
  if (parts.size() == 1) {
    edges = std::move(parts.front());
  } else {
    std::size_t count = 0;
    for (const std::vector<EntityId>& part : parts) count += part.size();
    edges.reserve(count);
    for (const std::vector<EntityId>& part : parts) edges.insert(edges.end(), part.begin(), part.end());
  }
  SortUniqueIds(edges);
  // Faces share their edges: about half the entries were repeats, and the list is kept while
  // the tables of the overlap search are built.
  edges.shrink_to_fit();
  return edges;
}

/// The uses of the edges an operation created, from its journal alone: a use names a created
/// edge only when the operation created or wrote it. So a context whose use index is not
/// built is checked without building one over the whole context. Each use is kept in 32 bits:
/// a created use by its distance from the first created id, a written one by its place among
/// the written uses after them.
class CreatedEdgeUses {
 public:
  /// Every live use listed in `context` whose edge is one of `edges` (ascending, each created
  /// by the journal), ascending per edge. The list goes once its bits are set, before the
  /// groups are made: EdgeCount and ForEachEdge give the edges from then on.
  CreatedEdgeUses(const ModelState& state, const Journal& journal, std::uint64_t context, std::vector<EntityId> edges)
      : begin_(journal.created_begin), end_(journal.created_end), edges_(begin_, end_) {
    // The edges are numbered in id order by a bit per created id, so that the groups below
    // take a place per edge, not per created id.
    const std::uint64_t created = end_ - begin_;
    for (EntityId edge : edges) edges_.Insert(edge);
    std::vector<EntityId>().swap(edges);
    edges_.Count();
    const auto marked = static_cast<std::uint32_t>(edges_.size());
    // The place of the listed edge that a live listed use names, or kNone.
    const auto placeOf = [&](EntityId id) {
      const EdgeUseData* use = LiveAs<EdgeUseData>(state, id, EntityKind::EdgeUse);
      if (use == nullptr || !state.ListContains(context, ContextList::EdgeUses, id)) return kNone;
      return PlaceOf(use->edge);
    };
    // Written uses outside the created range, ascending: those below it, then those above.
    std::vector<std::pair<EntityId, std::uint32_t>> written;
    for (const auto& [id, change] : journal.records) {
      if (journal.IsCreated(id)) continue;
      if (const std::uint32_t place = placeOf(id); place != kNone) written.emplace_back(id, place);
    }
    std::ranges::sort(written);
    written.erase(std::unique(written.begin(), written.end()), written.end());
    written_.reserve(written.size());
    for (const auto& [id, place] : written) written_.push_back(id);
    const auto above =
        std::ranges::lower_bound(written, EntityId(end_), {}, &std::pair<EntityId, std::uint32_t>::first);
    // The created ids are walked twice, in step with the context's use list (both ascend):
    // once in parallel ranges to count each edge's uses, once in order to put them in place.
    // The places are found again on the second walk instead of being kept for every id.
    const IdList& listed = state.GetList(context, ContextList::EdgeUses);
    const detail::IdSlots slots = listed.Slots();
    const auto walkCreated = [&](std::uint64_t first, std::uint64_t last, const auto& visit) {
      std::size_t at = slots.LowerBound(EntityId(begin_ + first));
      for (std::uint64_t k = first; k < last; ++k) {
        const EntityId id(begin_ + k);
        const EdgeUseData* use = LiveAs<EdgeUseData>(state, id, EntityKind::EdgeUse);
        if (use == nullptr) continue;
        const std::uint32_t place = PlaceOf(use->edge);
        if (place == kNone) continue;
        while (at < slots.size() && slots[at] < id) ++at;
        if (at == slots.size() || slots[at] != id || listed.IsRemovedSlot(at)) continue;
        visit(id, place);
      }
    };
    // Grouped by edge place, each group ascending by use id, as the sorted pairs would be.
    starts_.assign(std::size_t{marked} + 1, 0);
    for (const auto& [id, place] : written) ++starts_[place + 1];
    ParallelFor(created, [&](std::uint64_t first, std::uint64_t last) {
      walkCreated(first, last, [&](EntityId, std::uint32_t place) {
        std::atomic_ref<std::uint32_t>(starts_[place + 1]).fetch_add(1, std::memory_order_relaxed);
      });
    });
    for (std::size_t k = 1; k < starts_.size(); ++k) starts_[k] += starts_[k - 1];
    uses_.resize(starts_.back());
    // Each group is filled from its start, which then moves up to the next group's start: the
    // starts end one place ahead and are moved back, without a second table of positions.
    const auto put = [&](std::uint32_t code, std::uint32_t place) { uses_[starts_[place]++] = code; };
    const auto putWritten = [&](auto it) {
      put(static_cast<std::uint32_t>(created + static_cast<std::uint64_t>(it - written.begin())), it->second);
    };
    for (auto it = written.begin(); it != above; ++it) putWritten(it);
    walkCreated(0, created,
                [&](EntityId id, std::uint32_t place) { put(static_cast<std::uint32_t>(id.GetValue() - begin_), place); });
    for (auto it = above; it != written.end(); ++it) putWritten(it);
    std::shift_right(starts_.begin(), starts_.end(), 1);
    starts_.front() = 0;
  }

  /// Whether the journal answers for every one of `edges`: each was created by it, and its
  /// created and written ids can be told in 32 bits.
  static bool Covers(const Journal& journal, std::span<const EntityId> edges) {
    const std::uint64_t created = journal.created_end - journal.created_begin;
    if (created >= kNone || journal.records.size() >= kNone - created) return false;
    return std::ranges::all_of(edges, [&](EntityId edge) { return journal.IsCreated(edge); });
  }

  /// How many edges were given.
  [[nodiscard]] std::uint64_t EdgeCount() const { return edges_.size(); }

  /// `visit` for the given edges from the `first`-th to before the `last`-th, ascending,
  /// until it returns false; only reads.
  template <typename Visit>
  void ForEachEdge(std::uint64_t first, std::uint64_t last, const Visit& visit) const {
    edges_.ForEach(first, last, visit);
  }

  /// `visit` for each use of `edge`, one of the given edges, ascending as the index lists
  /// them, until it returns false; only reads.
  template <typename Visit>
  void ForEach(EntityId edge, const Visit& visit) const {
    const std::uint32_t place = PlaceOf(edge);
    if (place == kNone) return;
    const std::uint64_t created = end_ - begin_;
    for (std::uint32_t k = starts_[place]; k < starts_[place + 1]; ++k) {
      const std::uint32_t code = uses_[k];
      if (!visit(code < created ? EntityId(begin_ + code) : written_[code - created])) return;
    }
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  /// The number of `edge` among the given edges, or kNone.
  [[nodiscard]] std::uint32_t PlaceOf(EntityId edge) const { return edges_.Number(edge); }

  std::uint64_t begin_;
  std::uint64_t end_;
  RankedIds edges_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> uses_;
  /// The written uses outside the created range, ascending.
  std::vector<EntityId> written_;
};

/// The uses of each edge of a context: the journal's created uses, or the context's use index
/// brought up to date once, before the first lookup. After Settle, Of only reads, so walks on
/// several threads may share the source while nothing is written.
class EdgeUsesSource {
 public:
  EdgeUsesSource(ModelState& state, std::uint64_t context, const CreatedEdgeUses* created)
      : state_(state), context_(context), created_(created) {}

  /// Brings the index up to date, as a lookup of `edge` would.
  void Settle(EntityId edge) {
    if (created_ != nullptr || index_ != nullptr) return;
    static_cast<void>(state_.EdgeUsesOfEdge(context_, edge));
    index_ = &state_.context_indexes.At(context_);
  }

  /// `visit` for each use of `edge` in index order, until it returns false.
  template <typename Visit>
  void ForEach(EntityId edge, const Visit& visit) const {
    if (created_ != nullptr) {
      created_->ForEach(edge, visit);
      return;
    }
    index_->ForEachListedUse(edge, visit);
  }

 private:
  ModelState& state_;
  std::uint64_t context_;
  const CreatedEdgeUses* created_;
  const ContextIndex* index_ = nullptr;
};

/// Whether each live face along an edge resolves; each face is resolved once.
class FacesAlongResolve {
 public:
  /// The faces of `known` resolve; others are resolved on first sight. `uses` is settled.
  FacesAlongResolve(const ModelState& state, const EdgeUsesSource& uses, const KnownFrames* known)
      : state_(state), uses_(uses), known_(known) {}

  /// Marks every one of `faces` as resolving.
  void KnowResolve(std::span<const EntityId> faces) {
    resolves_.reserve(faces.size());
    for (EntityId face : faces) resolves_[face] = kResolves;
  }

  /// Whether every live face along `edge` resolves; when it does and `liveUses` is given, it
  /// receives the edge's uses with a live record and a live face.
  bool Along(EntityId edge, std::vector<EntityId>* liveUses) {
    if (liveUses != nullptr) liveUses->clear();
    bool resolves = true;
    uses_.ForEach(edge, [&](EntityId u) {
      const EdgeUseData* use = LiveAs<EdgeUseData>(state_, u, EntityKind::EdgeUse);
      if (use == nullptr) return true;
      ConstRecordPtr face = state_.entity_table.Find(use->face);
      if (face == nullptr || face->IsDeleted()) return true;
      if (known_ == nullptr || !known_->Find(use->face)) {
        std::uint8_t& known = resolves_[use->face];
        if (known == kUnknown) known = FaceResolves(state_, use->face) ? kResolves : kFails;
        if (known == kFails) {
          resolves = false;
          return false;
        }
      }
      if (liveUses != nullptr) liveUses->push_back(u);
      return true;
    });
    return resolves;
  }

 private:
  const ModelState& state_;
  const EdgeUsesSource& uses_;
  const KnownFrames* known_;
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kResolves = 1;
  static constexpr std::uint8_t kFails = 2;
  FlatIdMap<std::uint8_t> resolves_;
};

/// The edges of `faces` (faces that resolve) along which every live face resolves, ascending;
/// each face along them is resolved once.
std::vector<EntityId> EdgesOfFaces(ModelState& state, std::uint64_t context, std::span<const EntityId> faces) {
  std::vector<EntityId> edges = SortedEdgesOfFaces(state, faces, false);
  if (edges.empty()) return edges;
  EdgeUsesSource source(state, context, nullptr);
  source.Settle(edges.front());
  FacesAlongResolve along(state, source, nullptr);
  along.KnowResolve(faces);
  std::erase_if(edges, [&](EntityId edge) { return !along.Along(edge, nullptr); });
  return edges;
}

/// The first of several parallel ranges to find something: the one that starts lowest.
template <typename Found>
class LowestRangeFind {
 public:
  /// Whether a range starting at `begin` may still find what comes first.
  [[nodiscard]] bool MayWin(std::uint64_t begin) const { return begin < lowest_.load(std::memory_order_relaxed); }
  void Offer(std::uint64_t begin, Found found) {
    const std::lock_guard lock(mutex_);
    if (found_ && found_->first <= begin) return;
    found_.emplace(begin, std::move(found));
    lowest_.store(begin, std::memory_order_relaxed);
  }
  [[nodiscard]] std::optional<Found> Take() {
    if (!found_) return std::nullopt;
    return std::move(found_->second);
  }

 private:
  std::mutex mutex_;
  std::atomic<std::uint64_t> lowest_{std::numeric_limits<std::uint64_t>::max()};
  std::optional<std::pair<std::uint64_t, Found>> found_;
};

/// FindCoplanarOverlapAtEdges over EdgesOfFaces: the first overlap in ascending edge order;
/// every one of `faces` resolves and has its frame in `frames`. Where the context's use index
/// is not built and the journal created every edge, the uses come from the journal. Ranges of
/// edges are walked in parallel, each with its own memory of the other faces.
std::optional<CoplanarOverlap> FindOverlapAlongFaces(ModelState& state, const Journal& journal, std::uint64_t context,
                                                     std::span<const EntityId> faces, const KnownFrames& frames) {
  std::vector<EntityId> edges = SortedEdgesOfFaces(state, faces, true);
  if (!state.context_indexes.At(context).uses_valid && CreatedEdgeUses::Covers(journal, edges)) {
    // The journal's uses, the edges taken from their bits in ranges of ascending edges.
    const CreatedEdgeUses created(state, journal, context, std::move(edges));
    const EdgeUsesSource source(state, context, &created);
    LowestRangeFind<CoplanarOverlap> first;
    ParallelFor(created.EdgeCount(), [&](std::uint64_t begin, std::uint64_t end) {
      FacesAlongResolve along(state, source, &frames);
      EdgeOverlapCheck check(state, &frames);
      std::vector<EntityId> uses;
      created.ForEachEdge(begin, end, [&](EntityId edge) {
        if (!first.MayWin(begin)) return false;
        if (LiveAs<EdgeData>(state, edge, EntityKind::Edge) == nullptr || !along.Along(edge, &uses)) return true;
        if (std::optional<CoplanarOverlap> overlap = check.AtEdge(edge, uses)) {
          first.Offer(begin, *overlap);
          return false;
        }
        return true;
      });
    });
    return first.Take();
  }
  std::erase_if(edges, [&](EntityId edge) { return LiveAs<EdgeData>(state, edge, EntityKind::Edge) == nullptr; });
  if (edges.empty()) return std::nullopt;
  EdgeUsesSource source(state, context, nullptr);
  source.Settle(edges.front());
  LowestRangeFind<CoplanarOverlap> first;
  ParallelFor(edges.size(), [&](std::uint64_t begin, std::uint64_t end) {
    FacesAlongResolve along(state, source, &frames);
    EdgeOverlapCheck check(state, &frames);
    std::vector<EntityId> uses;
    for (std::uint64_t k = begin; k < end && first.MayWin(begin); ++k) {
      if (!along.Along(edges[k], &uses)) continue;
      if (std::optional<CoplanarOverlap> overlap = check.AtEdge(edges[k], uses)) {
        first.Offer(begin, *overlap);
        return;
      }
    }
  });
  return first.Take();
}

/// The first fault of a face of `faces` in their order: one out of plane, or a hole that
/// leaves its outer loop or meets another hole. Otherwise each face's frame lands in `frames`
/// at its place. Ranges of faces are checked in parallel.
std::optional<ModelError> FindFaceFault(const ModelState& state, std::uint64_t context, std::span<const EntityId> faces,
                                        std::vector<StoredFrame>& frames) {
  frames.assign(faces.size(), StoredFrame(FaceFrame{}));
  LowestRangeFind<ModelError> first;
  ParallelFor(faces.size(), [&](std::uint64_t begin, std::uint64_t end) {
    // Each face's corners are read once, for its plane, its holes and its frame in the overlap check.
    std::vector<std::vector<cgmath::Point3<double>>> points;
    std::vector<cgmath::Point3<double>> scratch;
    for (std::uint64_t k = begin; k < end && first.MayWin(begin); ++k) {
      const EntityId face = faces[k];
      std::optional<ModelError> fault;
      if (!FaceLiesInPlane(state, face, points)) {
        fault = ModelError(ModelError::kGeometry, fmt::format("entity {} lies out of plane", face.GetValue()), {face},
                           {context});
      } else {
        fault = ValidateFaceHoles(points, face, context, HoleCheck::Complete);
      }
      if (fault) {
        first.Offer(begin, std::move(*fault));
        return;
      }
      frames[k] = StoredFrame(
          FrameOfOuterLoop(points.empty() ? std::span<const cgmath::Point3<double>>() : points.front(), scratch));
    }
  });
  return first.Take();
}

/// The first fault among the shaped faces (faces that resolve, as FacesShapedBy gives them):
/// one out of plane, a hole that leaves its outer loop or meets another hole, or two faces
/// overlapping in one plane.
std::optional<ModelError> FindFault(ModelState& state, const Journal& journal,
                                    const std::map<std::uint64_t, std::vector<EntityId>>& shaped) {
  std::vector<StoredFrame> frames;
  for (const auto& [context, faces] : shaped) {
    if (std::optional<ModelError> fault = FindFaceFault(state, context, faces, frames)) return fault;
    const KnownFrames known(faces, std::move(frames));
    if (const std::optional<CoplanarOverlap> overlap = FindOverlapAlongFaces(state, journal, context, faces, known)) {
      return ModelError(ModelError::kGeometry,
                        fmt::format("entity {} and entity {} overlap in one plane", overlap->first.GetValue(),
                                    overlap->second.GetValue()),
                        {overlap->first, overlap->second, overlap->edge}, {context});
    }
  }
  return std::nullopt;
}

ModelError Refusal(ModelError fault) {
  fault.message = "the edit was refused: " + fault.message;
  return fault;
}

}  // namespace

std::map<std::uint64_t, std::vector<EntityId>> FacesShapedBy(ModelState& state, const Journal& journal) {
  ShapedFaces shaped(state);
  for (const auto& [id, change] : journal.records) {
    ConstRecordPtr now = state.entity_table.Find(id);
    if (now == nullptr || !IsShapeKind(now->Kind())) continue;
    ConstRecordPtr before = change.before ? &*change.before : nullptr;
    const bool beforeLive = before != nullptr && !before->IsDeleted() && before->Kind() == now->Kind();
    if (now->IsDeleted()) {
      // A deleted loop or edge use leaves its face, when that lives on, with a loop less.
      if (beforeLive && (now->Kind() == EntityKind::Loop || now->Kind() == EntityKind::EdgeUse)) {
        shaped.AddChanged(id, *before);
      }
      continue;
    }
    if (!beforeLive || ShapeChanged(*before, *now)) shaped.AddChanged(id, *now);
  }
  for (std::uint64_t value = journal.created_begin; value < journal.created_end; ++value) {
    ConstRecordPtr record = state.entity_table.Find(EntityId(value));
    if (record != nullptr && !record->IsDeleted() && record->Kind() == EntityKind::Face) {
      shaped.AddFace(EntityId(value));
    }
  }
  return shaped.Take();
}

void LeaveFacesAsWritten(ModelState& state) {
  if (state.history->active) state.history->active->faces_as_written = true;
}

std::expected<void, ModelError> MendShapedFaces(ModelState& state) {
  if (!state.history->active || state.history->active->faces_as_written) return {};
  // Every write that changes a shape reports a geometry change; a stream of soft flags or
  // paint is passed by here without reading its journal.
  if ((state.history->active->categories & kGeometryChange) == 0) return {};
  const Journal& journal = state.history->active->changes;
  const std::map<std::uint64_t, std::vector<EntityId>> shaped = FacesShapedBy(state, journal);
  if (shaped.empty() || !FindFault(state, journal, shaped)) return {};
  {
    MutationWriter writer(state);
    for (const auto& [context, faces] : shaped) {
      const std::vector<EntityId> edges = EdgesOfFaces(state, context, faces);
      static_cast<void>(MendHoleFaults(state, writer, context, faces));
      if (auto flattened = MendOutOfPlaneFaces(state, writer, context, faces); !flattened) {
        return std::unexpected(Refusal(std::move(flattened.error())));
      }
      if (auto covered = MendCoplanarOverlapsAtEdges(state, writer, context, edges); !covered) {
        return std::unexpected(Refusal(std::move(covered.error())));
      }
    }
    writer.Commit();
  }
  const Journal& mended = state.history->active->changes;
  if (std::optional<ModelError> fault = FindFault(state, mended, FacesShapedBy(state, mended))) {
    return std::unexpected(Refusal(std::move(*fault)));
  }
  return {};
}

}  // namespace model::detail
