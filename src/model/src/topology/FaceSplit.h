// Inserting one straight segment into a drawing context as edges while keeping every face
// valid: crossings, divided edges, candidate planes, affected faces and the coplanar rebuild.
//
// Which file defines which part:
//   FaceSplit.cpp          SplitFacesAtNewEdges, the driver and the rewrite of other faces
//   SegmentCrossings.cpp   FindSegmentCrossings, NearbyVertices
//   SegmentInsertion.cpp   DivideCrossedEdges, InsertSegmentEdges
//   CandidatePlanes.cpp    CollectTouchedVertices, candidate planes and their fit to faces
//   EdgeFacePlanes.cpp     FacesOfEdge, FitFaceWith
//   AffectedFaces.cpp      affected faces and their snapshots
//   FaceCycle.cpp          TraceFaceCycle
//   FaceRebuild.cpp        RebuildAffectedCoplanarFaces, gathering a plane, matching regions
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/UvTransform.h"
#include "model/detail/BoxTree.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarRegions.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {

/// One face loop: edge ids in loop order, `reversed[i]` set where the loop runs edge i from
/// its end vertex to its start vertex.
using LoopRecord = EdgeLoop;

/// Face options of one insertion.
struct SplitFacesOptions {
  /// Regions of new edges that no old face covers may become faces.
  bool fill_regions = false;
  /// Asked with the outer-loop edge ids of such a region; empty accepts every region.
  std::function<bool(std::span<const EntityId>)> accept_region;
  /// A segment piece that reuses an existing edge also counts as created.
  bool reuse_counts_as_created = false;
};

/// A face as it was before any face was replaced: everything needed to make it again.
struct FaceSnapshot {
  EntityId face;
  std::vector<LoopRecord> loops;  // outer loop first
  std::optional<EntityId> material;
  bool hidden = false;
  std::optional<UvTransform> texture_placement;
  SharedPluginData plugin_data;  // shared, not copied
  std::optional<EntityId> layer;
};

/// An existing edge near the segment with the parameters at which it is to be divided.
/// `data` holds the edge's payload as it was, so its pieces can be made after the edge itself
/// is erased.
struct EdgeSplit {
  EntityId edge;
  EdgeData data;
  cgmath::Point3<double> start_position;
  cgmath::Point3<double> end_position;
  std::vector<double> params{0.0, 1.0};
  /// Where the segment meets the edge: (segment parameter, edge parameter), both clamped.
  std::vector<std::pair<double, double>> links;
  /// The vertices the edge runs through from its start to its end once divided.
  std::vector<EntityId> chain;
  /// The vertex of each parameter of `params` once the chain is made.
  std::vector<EntityId> param_vertices;
};

/// A vertex of the segment's chain and whether this insertion created it.
struct ChainVertex {
  EntityId id;
  bool created = false;
};

/// The value of a successful insertion.
struct SplitFacesResult {
  std::vector<EntityId> edges;  // the segment's edges from A to B, created or reused
  bool faces_added = false;     // more faces created than erased
  std::vector<EntityId> split_vertices;
  bool first_created = false;
  bool last_created = false;
};

/// Positions of the split's `vertices` hashed into cells much larger than the 1e-9
/// tolerance, so that "the first vertex in `vertices` order within 1e-9" costs a few lookups.
class NearbyVertices {
 public:
  void Add(std::size_t index, const cgmath::Point3<double>& position);
  /// Indexes of the vertices in the cells around `position`, in no particular order.
  [[nodiscard]] std::vector<std::size_t> Around(const cgmath::Point3<double>& position) const;

 private:
  static CellKey CellOf(const cgmath::Point3<double>& position);
  static constexpr double kCell = 1e-6;
  std::unordered_map<CellKey, std::vector<std::size_t>, CellKeyHash> cells_;
};

/// The working state of one insertion; every stage reads what the earlier ones left.
struct SplitFacesState {
  SplitFacesState(const std::shared_ptr<ModelState>& modelState, std::uint64_t contextIndex,
                  const cgmath::Point3<double>& a, const cgmath::Point3<double>& b,
                  const SplitFacesOptions& faceOptions);

  const std::shared_ptr<ModelState>& state;
  std::uint64_t context;
  cgmath::Point3<double> start;
  cgmath::Point3<double> end;
  /// Material, display flags and layer of every edge created for the segment.
  EdgeData style;
  const SplitFacesOptions& options;
  MutationWriter writer;
  DrawingContextData* contents;
  std::int32_t face_balance = 0;
  std::vector<EntityId> vertices;
  NearbyVertices nearby;  // `vertices` by position
  std::vector<EdgeSplit> crossings;
  std::vector<double> params{0.0, 1.0};
  /// Existing vertices on the segment: (segment parameter, vertex).
  std::vector<std::pair<double, EntityId>> vertex_links;
  /// The vertices the segment runs through from A to B.
  std::vector<ChainVertex> segment_chain;
  std::map<EntityId, std::vector<EntityId>> pieces;
  std::vector<EntityId> new_edges;
  std::vector<EntityId> split_vertices;
  bool first_created = false;
  bool last_created = false;
  std::unordered_set<EntityId, IdHash> created;
  std::vector<Plane> planes;
  std::vector<double> spreads;
  /// The edges the candidate planes were made from: those at the touched vertices and along
  /// the segment's line, in no particular order.
  std::vector<EntityId> near_edges;
  std::vector<FaceSnapshot> snapshots;
  std::unordered_set<EntityId, IdHash> rebuilt;
  /// Faces the coplanar rebuild made, as snapshots: a later candidate plane that holds them
  /// (planes that differ by less than the tolerance) re-partitions them instead of making
  /// its regions a second time.
  std::vector<FaceSnapshot> made;
};

/// @name Entry
/// Inserts the segment A–B into `context` as edges in one nested writer, committed only on
/// success. Every edge created for the segment takes `style`'s material, soft, smooth and
/// hidden flags and layer (its ends, curve and plugin data are not used). Callers make sure
/// the context is alive, A and B are finite and more than 1e-9 apart, the material (if any)
/// is live, and a model operation or writer is open. The only failure is the coplanar
/// rebuild's overlap error; the model is then as it was.
[[nodiscard]] std::expected<SplitFacesResult, ModelError> SplitFacesAtNewEdges(
    const std::shared_ptr<ModelState>& state, std::uint64_t context, const cgmath::Point3<double>& start,
    const cgmath::Point3<double>& end, const EdgeData& style, const SplitFacesOptions& options);

/// @name Stages, in the order the driver runs them
/// Edges and vertices near the segment and the sorted segment parameters.
void FindSegmentCrossings(SplitFacesState& split);
/// Divides every crossed edge at its parameters, at every vertex of the insertion that lies
/// within 1e-9 of one of its pieces and where a piece of the segment crosses it, keeping curves
/// consistent; fixes the segment's chain.
void DivideCrossedEdges(SplitFacesState& split);
/// The segment's chain as created or reused edges.
void InsertSegmentEdges(SplitFacesState& split);
/// Candidate planes through the segment's line, oriented and ordered.
void FindCandidatePlanes(SplitFacesState& split);
/// Turns each plane of `planes` to the lowest-id edge of the context that lies in it and is
/// not parallel to the segment and orders them by those edges; a plane without one is dropped.
void OrientCandidatePlanes(SplitFacesState& split);
/// Snapshots of every face the insertion can change, ascending by face id.
void SnapshotAffectedFaces(SplitFacesState& split);
/// Turns each candidate plane to a snapshotted face that lies along it within the tolerance
/// but outside it, where a plane along the face holds all the candidate held near the segment.
void FitCandidatePlanesToFaces(SplitFacesState& split);
/// Re-partitions every candidate plane into faces.
[[nodiscard]] std::expected<void, ModelError> RebuildAffectedCoplanarFaces(SplitFacesState& split);

/// @name Helpers shared by the stages
/// Appends to `vertices` and its position index.
void AddNearbyVertex(SplitFacesState& split, EntityId vertex);
/// Positions in `vertices` of the vertices within 1e-9 of `point`, ascending.
[[nodiscard]] std::vector<std::size_t> MatchingVertices(const SplitFacesState& split,
                                                        const cgmath::Point3<double>& point);
/// Adds t, clamped to [0, 1], unless a value within `tolerance` is already listed.
void AddParameter(std::vector<double>& params, double t, double tolerance);
/// Both vertices of every segment edge and of every piece of a divided edge, ascending.
[[nodiscard]] std::vector<EntityId> CollectTouchedVertices(const SplitFacesState& split);
/// The plane through the segment's line and the edge's direction (x axis along B − A);
/// empty for an edge parallel to the segment or one whose start lies off that plane.
[[nodiscard]] std::optional<Plane> PlaneThroughSegmentAndEdge(const SplitFacesState& split, EntityId edge);
/// A live edge of the split's context with both vertices in the plane.
[[nodiscard]] bool EdgeLiesInPlane(const SplitFacesState& split, const Plane& plane, EntityId edge);
/// Walks the cycle to the left of the half-edge (edge, reversed) among the edges usable in
/// the plane and adds every edge it meets (with its parallel twins) to `output`.
void TraceFaceCycle(const SplitFacesState& split, const Plane& plane, EntityId edge, bool reversed,
                    std::unordered_set<EntityId, IdHash>& output);
/// A snapshot of the face, or nothing for an invalid, unknown or erased face.
[[nodiscard]] std::optional<FaceSnapshot> TakeFaceSnapshot(const ModelState& state, EntityId face);
/// The plane of the face's corners: its outer loop's Newell normal (from differences, which
/// keep their rounding small far from the origin) through its first corner; nothing for a
/// face without one.
[[nodiscard]] std::optional<Plane> FacePlane(const ModelState& state, EntityId face);
/// A ray in a plane from `from` to `to`, beyond the context's box, and the part of its box
/// inside the context's, widened by 1e-9.
struct ContextRay {
  cgmath::Point3<double> from, to;
  cgmath::BBox3<double> box;
};
/// A ray in the plane from the point (inside the context's box) along the axis that lies
/// furthest in the plane, the way that leaves the context soonest: it crosses the outline of
/// every face of the plane around the point. Nothing where the point lies outside the box.
[[nodiscard]] std::optional<ContextRay> RayAcrossContext(ModelState& state, std::uint64_t context, const Plane& plane,
                                                         const cgmath::Point3<double>& from);
/// The face's loops as edges with their directions, outer loop first.
[[nodiscard]] std::vector<LoopRecord> FaceLoopRecords(const ModelState& state, const FaceData& face);

/// A face that an existing edge bounds: its plane's normal (see FacePlane) and the corners of
/// all its loops.
struct EdgeFace {
  cgmath::Vector3<double> normal;
  std::vector<cgmath::Point3<double>> corners;
};
/// The live faces that `edge` bounds, ascending by id; a face without a normal is left out.
[[nodiscard]] std::vector<EdgeFace> FacesOfEdge(const SplitFacesState& split, EntityId edge);
/// The plane along the face's normal midway between the extreme offsets of its corners and
/// `points`, where it holds them all within 1e-9 (so they lie in the face's plane within the
/// tolerance, as a candidate plane fitted to the face would take them); else nothing.
[[nodiscard]] std::optional<Plane> FitFaceWith(const EdgeFace& face, std::span<const cgmath::Point3<double>> points);
/// The same along a unit `normal` of the caller's: a thin face's own normal tilts by far more
/// than its corners lie off a plane.
[[nodiscard]] std::optional<Plane> FitFaceWith(const EdgeFace& face, std::span<const cgmath::Point3<double>> points,
                                               const cgmath::Vector3<double>& normal);

/// @name Loop routines (read records as they stand, erased ones included)
/// The loop's corners in the plane's 2D frame.
[[nodiscard]] std::vector<cgmath::Point2<double>> ProjectLoop(const ModelState& state, const Plane& plane,
                                                              const LoopRecord& loop);
/// Inside the first loop and outside every further loop; false without loops.
[[nodiscard]] bool PointInFaceLoops(const ModelState& state, const Plane& plane, const std::vector<LoopRecord>& loops,
                                    const cgmath::Point2<double>& point);
/// Finds, among loop sets (outer loop first), those whose loops hold a point in the plane,
/// through a box tree over the projected outer loops. The loop sets must outlive it.
class LoopSetLocator {
 public:
  LoopSetLocator(const ModelState& state, const Plane& plane, std::vector<const std::vector<LoopRecord>*> loopSets);
  /// Indexes of the sets with PointInFaceLoops true, ascending, at most `limit` of them.
  [[nodiscard]] std::vector<std::size_t> Containing(const cgmath::Point2<double>& point, std::size_t limit) const;

 private:
  const ModelState& state_;
  Plane plane_;
  std::vector<const std::vector<LoopRecord>*> loop_sets_;
  BoxTree tree_;
};

/// The (edge, reversed) pairs of the loop in its smallest rotation.
using LoopKey = std::vector<std::pair<std::uint64_t, bool>>;
[[nodiscard]] LoopKey CanonicalLoopKey(const LoopRecord& loop);
/// Canonical keys of every loop after the first, sorted.
[[nodiscard]] std::vector<LoopKey> CanonicalHoleKeys(const std::vector<LoopRecord>& loops);
/// The loops as the writer's face specs.
[[nodiscard]] std::vector<FaceLoopSpec> ToFaceLoopSpecs(const std::vector<LoopRecord>& loops);

/// The loop run over the pieces of its divided edges (in reverse order, each reversed, where
/// the loop ran the edge reversed); `changed` tells whether any edge of it was divided. A piece
/// that the loop would run there and straight back (two edges of a corner divided at one
/// vertex) is left out.
[[nodiscard]] LoopRecord LoopOverPieces(const SplitFacesState& split, const LoopRecord& loop, bool& changed);

/// The record's typed payload; a wrong kind throws std::bad_variant_access (a programming
/// error, never a model error).
template <typename Payload>
const Payload& PayloadOf(const ModelState& state, EntityId id) {
  return state.RecordAt(id).As<Payload>();
}

}  // namespace model::detail
