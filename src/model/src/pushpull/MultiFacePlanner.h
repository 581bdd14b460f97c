// The multi-face push/pull planner: the state its nine stages share and the stages in the
// order the driver runs them.
//
// MultiFacePlanner.cpp        entry, reading faces, surfaces, finishing the plan, edge resolution
// MultiFaceVertices.cpp       PlaceNewVertices, OrientedLoops, NeighbourPlane, SolveDisplacement
// MultiFaceSurfaces.cpp       PlanSurfaceFaces, CarryTexturePlacement
// MultiFaceWallMerge.cpp      MergeWalls
// MultiFaceNeighbours.cpp     ExtendNeighbourFaces
// MultiFaceWelding.cpp        WeldVertices
// MultiFaceSimplify.cpp       SimplifyLoops
// MultiFaceTJunctions.cpp     ResolveTJunctions
// MultiFaceChecks.cpp         CheckPlannedFaces, CheckCollisions
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/MultiFaceExtrusion.h"
#include "model/UvTransform.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/pushpull/MultiFacePlan.h"
#include "model/src/state/EntityRecordRef.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/FlatIdMap.h"
#include "model/src/state/VertexPairLists.h"

namespace model::detail {

class ModelState;

/// The multi-face stages pad their box queries by this much (metres).
inline constexpr double kMultiFaceBoxPad = 1e-7;
/// The fewest planned faces a thread of the checks takes: a face's validation and collision
/// queries cost some microseconds, a pool thread's wake some tens.
inline constexpr std::uint64_t kPlannedFacesPerThread = 256;
/// A neighbour at most this steep (|n_f·n_g|) keeps its plane whatever the slide.
inline constexpr double kSteepNeighbourCosine = 0.5;
/// Eigenvalues below this fraction of the largest count as zero in the plane solve.
inline constexpr double kRelativeEigenCutoff = 1e-8;

/// A face's loop enters `edge` at `from` and leaves at `to`.
struct OrientedEdge {
  EntityId edge;
  EntityId from;
  EntityId to;
  /// The one other face on the edge; invalid for none (set by BuildSurfaces).
  EntityId other;

  /// The other faces on the edge: none or `other`.
  [[nodiscard]] std::span<const EntityId> OtherFaces() const {
    return other.IsValid() ? std::span<const EntityId>(&other, 1) : std::span<const EntityId>();
  }
};

/// One selected face as read at the start of planning.
struct SelectedFace {
  EntityId face;
  std::vector<std::vector<OrientedEdge>> loops;
  /// Unit world normal of the outer loop, negated for faces in `reversedFaces`.
  cgmath::Vector3<double> normal;
  /// The face's payload as read (loop ids and attributes).
  FaceData data;
  std::int32_t surface = -1;
  /// The last surface whose walk reached the face (PlanSurfaceFaces).
  std::int32_t walked = -1;
  /// The face's position in the selection.
  std::size_t order = 0;
};

/// The selected faces as read, in the order they were added, found by id through a hash.
/// Adding may move the faces; nothing is added once planning reads them.
class SelectedFaces {
 public:
  /// Room for `count` faces.
  void reserve(std::size_t count) {
    faces_.reserve(count);
    index_.reserve(count);
  }
  /// Adds `face` unless a face of its id is held (false).
  bool Add(SelectedFace face) {
    std::uint32_t& slot = index_[face.face];
    if (slot != 0) return false;
    faces_.push_back(std::move(face));
    slot = static_cast<std::uint32_t>(faces_.size());
    return true;
  }
  /// The face of `id`, or null.
  [[nodiscard]] SelectedFace* Find(EntityId id) {
    const std::uint32_t* slot = index_.Find(id);
    return slot == nullptr ? nullptr : &faces_[*slot - 1];
  }
  [[nodiscard]] const SelectedFace* Find(EntityId id) const { return const_cast<SelectedFaces*>(this)->Find(id); }
  /// Throws std::out_of_range for an id not held, as std::map::at does.
  [[nodiscard]] SelectedFace& at(EntityId id) {
    SelectedFace* face = Find(id);
    if (face == nullptr) throw std::out_of_range("multi-face plan: the face is not selected");
    return *face;
  }
  [[nodiscard]] const SelectedFace& at(EntityId id) const { return const_cast<SelectedFaces*>(this)->at(id); }
  [[nodiscard]] bool contains(EntityId id) const { return Find(id) != nullptr; }

 private:
  std::vector<SelectedFace> faces_;
  // By id, the face's place in `faces_` plus one (0 for none).
  FlatIdMap<std::uint32_t> index_;
};

/// A displacement p satisfies the plane when normal·p = offset.
struct OffsetPlane {
  cgmath::Vector3<double> normal;
  double offset = 0.0;
};

using KeyLoops = std::vector<std::vector<VertexKey>>;

/// The vertex a key is led by: its own, or an edge key's first.
[[nodiscard]] inline EntityId LeadVertex(const VertexKey& key) { return key.vertex; }
[[nodiscard]] inline EntityId LeadVertex(const EdgeKey& key) { return key.first.vertex; }
[[nodiscard]] inline EntityId LeadVertex(const std::pair<VertexKey, VertexKey>& edge) { return edge.first.vertex; }

/// Finds keys in an ascending list without repeats. Where the lead vertex ids are dense
/// enough, a table by vertex id gives each id's run of keys, searched by bisection; else the
/// whole list is. The list holds `Entry`s whose key `KeyOf` gives (the entries themselves by
/// default).
template <typename Key, typename Entry = Key, typename KeyOf = std::identity>
class SortedKeyIndex {
 public:
  /// Indexes `entries`, which must outlive the index and stay as they are while it is used.
  void Build(std::span<const Entry> entries) {
    entries_ = entries;
    starts_.clear();
    if (entries.empty()) return;
    base_ = Lead(entries.front());
    const std::uint64_t range = Lead(entries.back()) - base_ + 1;
    if (range > 8 * entries.size() + 4096 || entries.size() >= kTooMany) return;
    starts_.assign(static_cast<std::size_t>(range) + 1, 0);
    for (const Entry& entry : entries) ++starts_[static_cast<std::size_t>(Lead(entry) - base_) + 1];
    for (std::size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
  }
  /// The position of the entry of `key`, if there is one.
  [[nodiscard]] std::optional<std::size_t> Find(const Key& key) const {
    auto first = entries_.begin();
    auto last = entries_.end();
    if (!starts_.empty()) {
      const std::uint64_t id = LeadVertex(key).GetValue();
      if (id < base_ || id - base_ + 1 >= starts_.size()) return std::nullopt;
      const auto slot = static_cast<std::size_t>(id - base_);
      first = entries_.begin() + starts_[slot];
      last = entries_.begin() + starts_[slot + 1];
      // An id leads a few keys (one per surface that moves it): a scan is cheaper there.
      if (last - first <= kFewKeys) {
        for (auto it = first; it != last; ++it) {
          if (KeyOf{}(*it) == key) return static_cast<std::size_t>(it - entries_.begin());
        }
        return std::nullopt;
      }
    }
    const auto it =
        std::lower_bound(first, last, key, [](const Entry& entry, const Key& k) { return KeyOf{}(entry) < k; });
    if (it == last || KeyOf{}(*it) != key) return std::nullopt;
    return static_cast<std::size_t>(it - entries_.begin());
  }

 private:
  static constexpr std::size_t kTooMany = std::size_t{1} << 31;
  static constexpr std::ptrdiff_t kFewKeys = 8;
  [[nodiscard]] static std::uint64_t Lead(const Entry& entry) { return LeadVertex(KeyOf{}(entry)).GetValue(); }
  std::span<const Entry> entries_;
  std::uint64_t base_ = 0;
  // By lead vertex id − base_: where that id's keys begin, then where the last id's end.
  std::vector<std::uint32_t> starts_;
};

/// Membership in an ascending list of ids: through a flag per id where the ids are dense
/// enough, else by bisection.
class SortedIdSet {
 public:
  explicit SortedIdSet(std::vector<EntityId> ids) : ids_(std::move(ids)) {
    if (ids_.empty()) return;
    base_ = ids_.front().GetValue();
    const std::uint64_t range = ids_.back().GetValue() - base_ + 1;
    if (range > 8 * ids_.size() + 4096) return;
    flags_.assign(static_cast<std::size_t>(range), 0);
    for (EntityId id : ids_) flags_[static_cast<std::size_t>(id.GetValue() - base_)] = 1;
  }
  [[nodiscard]] bool contains(EntityId id) const {
    if (flags_.empty()) return std::ranges::binary_search(ids_, id);
    const std::uint64_t value = id.GetValue();
    return value >= base_ && value - base_ < flags_.size() && flags_[static_cast<std::size_t>(value - base_)] != 0;
  }

 private:
  std::vector<EntityId> ids_;
  std::uint64_t base_ = 0;
  std::vector<std::uint8_t> flags_;
};

/// Positions by vertex key in ascending key order; a key is set once.
class KeyPositions {
 public:
  /// Adds `key` at `p`, or moves it there when it is held; cheapest for keys set in ascending
  /// order.
  void Set(const VertexKey& key, const cgmath::Point3<double>& p);
  [[nodiscard]] const cgmath::Point3<double>* Find(const VertexKey& key) const;
  /// Throws std::out_of_range for a key not held, as std::map::at does.
  [[nodiscard]] const cgmath::Point3<double>& at(const VertexKey& key) const;
  /// The key's place in Keys() and Positions(); throws std::out_of_range as `at` does.
  [[nodiscard]] std::size_t IndexOf(const VertexKey& key) const;
  [[nodiscard]] std::size_t size() const { return keys_.size(); }
  [[nodiscard]] const std::vector<VertexKey>& Keys() const { return keys_; }
  [[nodiscard]] const std::vector<cgmath::Point3<double>>& Positions() const { return positions_; }
  /// Makes later finds faster, until the next Set.
  void Index();

 private:
  std::vector<VertexKey> keys_;
  std::vector<cgmath::Point3<double>> positions_;
  SortedKeyIndex<VertexKey> index_;
  bool indexed_ = false;
};
using Status = std::expected<void, ModelError>;

/// Appends `plane` unless a plane in `planes` is parallel to it with the same facing.
void AddOffsetPlane(std::vector<OffsetPlane>& planes, const OffsetPlane& plane);
/// The minimum-norm least-squares displacement for the planes (zero for none).
[[nodiscard]] cgmath::Vector3<double> SolveOffsetPlanes(std::span<const OffsetPlane> planes);

/// Frees room for `count` planes that need no destruction.
struct FreePlanes {
  std::size_t count = 0;
  void operator()(Plane* planes) const { std::allocator<Plane>().deallocate(planes, count); }
};
static_assert(std::is_trivially_destructible_v<Plane>);

class ExtrudeFacesPlanner {
 public:
  ExtrudeFacesPlanner(std::shared_ptr<ModelState> state, std::uint64_t context, const cgmath::Affine3<double>& toWorld,
                      double distance, SeparateFaces separateFaces);

  /// The driver: checks, reads, joins and runs the stages; the first refusal ends it.
  [[nodiscard]] std::expected<ExtrudeFacesPlanData, ModelError> Plan(std::span<const EntityId> faces,
                                                                     std::optional<EntityId> referenceFace);

  // --- MultiFacePlanner.cpp
  [[nodiscard]] Status ReadFaces(std::span<const EntityId> faces);
  [[nodiscard]] Status BuildSurfaces(std::optional<EntityId> referenceFace);
  [[nodiscard]] Status FinishPlan(ExtrudeFacesPlanData& plan);
  [[nodiscard]] PolygonSet WorldLoops(const KeyLoops& loops) const;
  /// WorldLoops into `out`, whose storage is reused.
  void WorldLoopsInto(const KeyLoops& loops, PolygonSet& out) const;
  [[nodiscard]] cgmath::Point3<double> WorldPosition(const VertexKey& key) const;
  /// The key's own position before the move.
  [[nodiscard]] cgmath::Point3<double> RestPosition(const VertexKey& key) const;
  [[nodiscard]] PlannedEdge ResolveEdge(const EdgeKey& key) const;
  /// The first edge between two vertices, remembered for the vertex asked about last: the
  /// planned edges come in key order, so a base edge and its cap ask about the same two.
  struct EdgesBetweenMemo {
    EntityId from = EntityId::Invalid();
    std::vector<std::pair<EntityId, EntityId>> to;  // vertex, first edge (or invalid)
    /// When set, answers every pair of vertices asked about instead.
    const VertexPairLists* between = nullptr;
  };
  /// The key whose edge `start` takes: its origin's origin and so on (`start` itself for none);
  /// `derived` tells whether there was an origin.
  [[nodiscard]] EdgeKey OriginalKey(const EdgeKey& start, bool& derived) const;
  /// ResolveEdge asking for the edges between two vertices through `memo`.
  [[nodiscard]] PlannedEdge ResolveEdge(const EdgeKey& key, EdgesBetweenMemo& memo) const;
  /// The alias of a new key (itself when it has none).
  [[nodiscard]] VertexKey Alias(const VertexKey& key) const;
  /// The record of `id` as payload `T` (a wrong kind throws std::bad_variant_access).
  template <typename T>
  [[nodiscard]] const T& Read(EntityId id) const {
    return RecordOf(id).As<T>();
  }
  [[nodiscard]] ConstRecordRef RecordOf(EntityId id) const;
  /// The vertex a use of `edge` starts at.
  [[nodiscard]] EntityId UseStart(const EdgeUseData& use) const;
  /// The faces of the uses of `edge` in the context, in use order.
  [[nodiscard]] std::vector<EntityId> FacesOfEdge(EntityId edge) const;
  /// FacesOfEdge without `face`, in storage the next call reuses.
  [[nodiscard]] std::span<const EntityId> OtherFacesOfEdge(EntityId edge, EntityId face);

  // --- MultiFaceVertices.cpp (stage 1)
  void PlaceNewVertices(Status& status);
  /// The face's loops, turned around for a reversed face; valid until the next call.
  [[nodiscard]] const std::vector<std::vector<OrientedEdge>>& OrientedLoops(const SelectedFace& face);
  [[nodiscard]] const Plane* NeighbourPlane(EntityId face);
  [[nodiscard]] std::optional<cgmath::Vector3<double>> SolveDisplacement(std::span<const OffsetPlane> own,
                                                                         std::span<const OffsetPlane> neighbour) const;

  // --- MultiFaceSurfaces.cpp (stage 2)
  /// `members` are the surface's faces in selection order.
  void PlanSurfaceFaces(Status& status, std::int32_t surface, std::span<const SelectedFace* const> members);
  [[nodiscard]] std::optional<UvTransform> CarryTexturePlacement(const SelectedFace& face,
                                                                 const cgmath::Vector3<double>& offset,
                                                                 bool flipped) const;

  // --- stages 3 to 9
  void MergeWalls();
  void ExtendNeighbourFaces(Status& status);
  void WeldVertices();
  void SimplifyLoops();
  void ResolveTJunctions();
  void CheckPlannedFaces(Status& status);
  void CheckCollisions(Status& status);

  /// The selected faces and the faces re-planned so far, ascending, without repeats: what
  /// publication erases.
  [[nodiscard]] std::vector<EntityId> ErasedFaces() const;
  /// A face's loops as existing keys, from the start vertex of each use.
  [[nodiscard]] KeyLoops ExistingKeyLoops(EntityId face) const;
  /// A planned face copying an existing face's loops and attributes (no loop ids, no cap).
  [[nodiscard]] PlannedFace ReplanFace(EntityId face, KeyLoops loops) const;

  std::shared_ptr<ModelState> state;
  std::uint64_t context = 0;
  cgmath::Affine3<double> toWorld;
  cgmath::Affine3<double> toLocal;
  double distance = 0.0;
  SeparateFaces separateFaces = SeparateFaces::kOff;
  SelectedFaces faces;
  std::map<EntityId, std::optional<Plane>> neighbourPlanes;
  std::vector<EntityId> faceOrder;
  /// The sides of every loop of the selected faces.
  std::size_t selectedSides = 0;
  std::set<EntityId> reversedFaces;
  std::set<EntityId> joinedEdges;
  std::int32_t surfaceCount = 0;
  KeyPositions movedVertices;
  std::map<VertexKey, VertexKey> vertexAliases;
  std::map<EntityId, std::map<EntityId, std::int32_t>> extendedFaces;
  std::vector<PlannedFace> plannedFaces;
  std::set<std::uint64_t> baseFaces;
  std::vector<std::pair<std::uint64_t, EntityId>> replacedFaces;
  std::vector<std::uint64_t> planarWalls;
  /// The plane of each of `planarWalls`, as the planarity test found it.
  struct WallPlane {
    cgmath::Point3<double> origin;
    cgmath::Vector3<double> normal;
  };
  std::vector<WallPlane> planarWallPlanes;
  std::set<EdgeKey> diagonalEdges;
  std::map<EdgeKey, EdgeKey> edgeOrigins;
  std::set<EntityId> junctionVertices;

 private:
  // Working storage reused from face to face.
  std::vector<EntityId> metEdges_;
  PointLoop outerScratch_;
  std::vector<EntityId> otherFaces_;
  std::vector<EntityId> walkStack_;
  std::vector<std::vector<OrientedEdge>> turnedLoops_;
  PolygonSet worldScratch_;
  // PlanSurfaceFaces' rest positions of each face's corners, and its wall's corners.
  PolygonSet restScratch_;
  PolygonSet wallScratch_;
  std::vector<cgmath::Point3<double>> cornerScratch_;
  // Each planned face's world loops, made by CheckPlannedFaces once the loops are final and
  // read by the later checks and the preview.
  std::vector<PolygonSet> plannedWorld_;
  // Each planned face's plane, as the validation found it in CheckPlannedFaces: bare storage
  // whose planes the checking threads construct, each its own faces', so that no one thread
  // first touches all of it.
  std::unique_ptr<Plane[], FreePlanes> plannedPlanes_;
  // The faces near each moved vertex, as WeldVertices found them, for ResolveTJunctions to
  // read instead of asking the face cache again: by the vertex's place among the moved
  // vertices, where its faces begin in `weldNearFaces_` and how many there are (none found
  // for an entry of kNotSearched).
  static constexpr std::uint32_t kNotSearched = ~std::uint32_t{0};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> weldNear_;
  std::vector<EntityId> weldNearFaces_;
  // Box queries' storage, reused from query to query.
  FaceQueryScratch faceQuery_;
  std::vector<EntityId> nearFaces_;
  std::vector<std::uint64_t> found_;
  std::vector<std::uint64_t> descent_;
};

/// A union-find over ordered keys with path compression; roots are found without recursion,
/// however long the chains a large selection builds. A key never met is its own root.
template <typename Key>
class KeyUnion {
 public:
  Key Find(Key x) {
    Key root = x;
    for (;;) {
      auto [it, inserted] = parent_.try_emplace(root, root);
      if (inserted || it->second == root) break;
      root = it->second;
    }
    while (x != root) {
      Key& p = parent_.at(x);
      const Key next = p;
      p = root;
      x = next;
    }
    return root;
  }
  /// The root of `b`'s set goes under the root of `a`'s.
  void Unite(Key a, Key b) {
    const Key rootB = Find(b);
    const Key rootA = Find(a);
    parent_[rootB] = rootA;
  }

 private:
  std::map<Key, Key> parent_;
};

/// The corner after `i` of a loop of `n` corners (i < n), without a division.
[[nodiscard]] inline std::size_t NextCorner(std::size_t i, std::size_t n) { return i + 1 == n ? 0 : i + 1; }
/// The corner before `i` of a loop of `n` corners (i < n).
[[nodiscard]] inline std::size_t PreviousCorner(std::size_t i, std::size_t n) { return i == 0 ? n - 1 : i - 1; }

/// The box from p − pad to p + pad on every axis.
[[nodiscard]] cgmath::BBox3<double> PaddedBox(const cgmath::Point3<double>& p, double pad);

/// Drops consecutive repeats of a key (the last against the first too) until none is left,
/// as long as the loop keeps two keys.
void RemoveRepeatedCorners(std::vector<VertexKey>& loop);

}  // namespace model::detail
