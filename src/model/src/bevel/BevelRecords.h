// The records the bevel passes between its stages: the immutable plan that preparation makes
// and application consumes, the planning state the planner and its workers fill, and the
// exact lexicographic order of the point and segment keys inside them.
//
// Which file works on which records:
//   BevelFaceGeometry.cpp  face records, corners, inward directions, end sections, join points
//   BevelCorners.cpp       corner sections, cut points, corner points and profiles, patches
//   BevelFaceRebuild.cpp   rebuilt faces and the orientation of corner patches
//   BevelPlanner.cpp       edge plans, strips and the plan
//   BevelPlanKeys.cpp      the plan's vertices, sides and edges
//   BevelPublication.cpp   the plan written into the model
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Bevel.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/EntityRecord.h"

namespace model::detail {

class ModelState;

/// @name Keys
/// x, then y, then z, exactly; a NaN coordinate met on the way makes it unordered.
[[nodiscard]] std::partial_ordering ComparePoints(const cgmath::Point3<double>& a,
                                                  const cgmath::Point3<double>& b);

/// An undirected segment entered with its smaller point first (CanonicalSegment).
using PointPair = std::pair<cgmath::Point3<double>, cgmath::Point3<double>>;

/// The first points, then the second points, by ComparePoints.
[[nodiscard]] std::partial_ordering CompareSegments(const PointPair& a, const PointPair& b);

/// Unordered counts as not less.
struct PointLess {
  bool operator()(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) const {
    return ComparePoints(a, b) < 0;
  }
};
/// CompareSegments(a, b) < 0, written out so that sorts and searches inline it.
struct SegmentLess {
  bool operator()(const PointPair& a, const PointPair& b) const {
    for (int axis = 0; axis < 3; ++axis) {
      if (a.first[axis] < b.first[axis]) return true;
      if (!(a.first[axis] == b.first[axis])) return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
      if (a.second[axis] < b.second[axis]) return true;
      if (!(a.second[axis] == b.second[axis])) return false;
    }
    return false;
  }
};

using SegmentSet = std::set<PointPair, SegmentLess>;

/// Segments kept once each, with a hash table over them: two segments are one when every
/// coordinate compares equal (so 0 and -0 are one). Segments added wait in a list until Seal
/// enters them all, in the order added, looking ahead in the table. Every segment added is
/// finite.
class SegmentTable {
 public:
  void Add(const PointPair& segment) { pending_.push_back(segment); }
  /// Room for `count` segments added before the next Seal.
  void Reserve(std::size_t count) { pending_.reserve(count); }
  void Seal();

  /// A lookup in the table, then a scan of the segments not sealed yet.
  [[nodiscard]] bool contains(const PointPair& segment) const;
  /// Asks the processor for the slot where a lookup of `segment` starts.
  void Prefetch(const PointPair& segment) const;
  [[nodiscard]] bool empty() const { return segments_.empty() && pending_.empty(); }
  /// The sealed segments, in the order first added.
  [[nodiscard]] std::size_t size() const { return segments_.size(); }
  [[nodiscard]] std::vector<PointPair>::const_iterator begin() const { return segments_.begin(); }
  [[nodiscard]] std::vector<PointPair>::const_iterator end() const { return segments_.end(); }

 private:
  // The segment's hash; its highest bits are the slot where its probe starts.
  [[nodiscard]] static std::uint32_t Tag(const PointPair& segment);
  void Rehash(std::size_t capacity);
  static constexpr std::size_t kHeld = static_cast<std::size_t>(-1);
  // The free slot where `segment` would go, or kHeld when the table holds it already.
  [[nodiscard]] std::size_t FreeSlotFor(const PointPair& segment, std::uint32_t tag) const;

  std::vector<PointPair> segments_;
  std::vector<PointPair> pending_;
  // A segment's tag in the high half and one past its index in the low half, 0 for a free
  // slot; a power of two in size, at most half full, or empty.
  std::vector<std::uint64_t> slots_;
  unsigned shift_ = 32;
};

/// The pair of `a` and `b` with the point that is not greater first.
[[nodiscard]] PointPair CanonicalSegment(const cgmath::Point3<double>& a,
                                         const cgmath::Point3<double>& b);

/// @name The plan
/// A vertex of the planned faces: an existing vertex of the context, or a new one to place
/// at `position` (context coordinates). An existing vertex's `position` is its own.
struct BevelPlanVertex {
  EntityId existing = EntityId::Invalid();
  cgmath::Point3<double> position;

  [[nodiscard]] bool IsNew() const { return !existing.IsValid(); }
};

/// An edge of the planned faces between two plan vertices (indices into
/// `BevelPlanData::vertices`, in either order): an existing edge used again, or a new edge
/// that takes the attributes of `host`, the existing edge it lies on, when there is one, and
/// is made soft and smooth with no other attributes when `soft`.
struct BevelPlanEdge {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  EntityId existing = EntityId::Invalid();
  EntityId host = EntityId::Invalid();
  bool soft = false;
};

/// One side of a planned loop: the plan vertices at its start and end, and its plan edge,
/// kBevelNoEdge when both ends are one vertex (the side collapses). A loop's sides are the
/// pieces its points make once every planned point near a corner splits the sides there, so
/// a side's ends are the points computed for it, welded.
struct BevelPlanSide {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t edge = 0;
};

inline constexpr std::uint32_t kBevelNoEdge = 0xffffffffu;

/// One face to create: its loops (outer loop first, the side order gives the orientation)
/// as the range [firstLoop, endLoop) of `BevelPlanData::loopEnds`, and the attributes of the
/// face it replaces or extends.
struct BevelPlannedFace {
  std::uint32_t firstLoop = 0;
  std::uint32_t endLoop = 0;
  std::optional<EntityId> material;
  bool hidden = false;
  std::optional<UvTransform> texturePlacement;
  SharedPluginData pluginData;
  std::optional<EntityId> layer;
};

/// A prepared bevel, shared immutably between the tool's frames. `stamp` names the model,
/// the context and every generation it was planned at; application refuses the plan once any
/// of them moved on.
struct BevelPlanData {
  PlanStamp stamp;
  /// The loop of each new strip and corner face (not the re-made faces), measurement space;
  /// the tool draws them.
  std::vector<PointLoop> previewLoops;
  /// Faces that lose geometry; application deletes them.
  std::set<EntityId> replacedFaces;
  /// The faces to create, in the order they are written. The sides of loop l are
  /// `sides[loopEnds[l - 1], loopEnds[l])` (from 0 for the first loop).
  std::vector<BevelPlannedFace> faces;
  std::vector<std::uint32_t> loopEnds;
  std::vector<BevelPlanSide> sides;
  /// The existing vertices the loops use, then the new ones in the order publication makes
  /// them; points within 1e-9 are one vertex, placed where the first of them was reached.
  std::vector<BevelPlanVertex> vertices;
  std::vector<BevelPlanEdge> edges;
  /// Segments whose new edges become soft and smooth, context coordinates.
  SegmentTable softSegments;
  /// Points placed on existing edges the bevel shortens, with the edge each lies on.
  std::map<cgmath::Point3<double>, EntityId, PointLess> cutPoints;
};

/// @name The planning state
/// One use of an edge by a face loop.
struct BevelFaceUse {
  EntityId face;
  bool reversed = false;
};

/// A point of measurement space and the existing vertex it stands for, if any.
struct BevelSample {
  cgmath::Point3<double> point;
  std::optional<EntityId> vertex;
};

using SampleLoop = std::vector<BevelSample>;

/// A face corner replaced by a whole end section, starting on the reference edge's side.
struct CornerProfile {
  EntityId referenceEdge;
  SampleLoop samples;
};

/// How a working face's orientation is decided.
enum class BevelWorkFaceKind : std::uint32_t {
  Settled = 0,      // strips and rebuilt faces
  CornerPatch = 1,  // turned to match the settled faces it meets
};

/// One face to build, in measurement space.
struct BevelWorkFace {
  /// Outer loop first; each loop closes from its last sample to its first.
  std::vector<SampleLoop> loops;
  /// The data of the face whose attributes the new faces take.
  FaceData source;
  BevelWorkFaceKind kind = BevelWorkFaceKind::Settled;
  /// True for a rebuilt face: one face of all loops in place of its source. Otherwise every
  /// loop becomes a face of its own.
  bool replacesSource = false;
};

/// One corner of a face loop: the vertex where the leaving use starts, and the edges of the
/// previous and of this use.
struct FaceCorner {
  EntityId vertex;
  EntityId incoming;
  EntityId outgoing;
};

/// A face as the bevel reads it, made once per planning run.
struct BevelFaceRecord {
  /// Per loop, outer loop first, the corners in edge-use order.
  std::vector<std::vector<FaceCorner>> corners;
  /// Unit normal of the outer loop in measurement space.
  cgmath::Vector3<double> normal;
  FaceData data;
};

/// One selected edge, measurement space.
struct BevelEdgePlan {
  EntityId edge;
  EntityId start;
  EntityId end;
  /// Profile Bevel only (`hasReference`).
  EntityId referenceFace;
  bool hasReference = false;
  /// Face A uses the edge first without reversal (the first use when both are reversed).
  BevelFaceUse faceA;
  BevelFaceUse faceB;
  /// Unit, from the start vertex to the end vertex.
  cgmath::Vector3<double> direction;
  /// Offsets from the mapped start vertex, square to the edge, from face A's setback point to
  /// face B's: n + 1 entries.
  std::vector<cgmath::Vector3<double>> profile;
  /// Fillets: the arc centre's offset from the mapped start vertex.
  cgmath::Vector3<double> filletCentre;
  /// The cross-section placed at each end, n + 1 samples from face A's side.
  SampleLoop startSection;
  SampleLoop endSection;
  /// That end meets a curved corner patch.
  bool startSmooth = false;
  bool endSmooth = false;
};

/// (vertex or face id, edge or vertex id), compared first member first.
using IdPair = std::pair<EntityId, EntityId>;

/// Everything one planning run builds; dropped with its tables when preparation ends.
struct BevelPlanningState {
  /// Kept alive while planning runs.
  std::shared_ptr<ModelState> model;
  std::uint64_t contextIndex = 0;
  cgmath::Affine3<double> measurement = cgmath::Affine3<double>::Identity();
  BevelOptions options;
  /// For every edge ending at an end vertex of a selected edge: the uses in edge-use order.
  std::unordered_map<EntityId, std::vector<BevelFaceUse>, IdHash> edgeFaces;
  /// For every end vertex of a selected edge: the context's edges there, ascending.
  std::unordered_map<EntityId, std::vector<EntityId>, IdHash> vertexEdges;
  std::unordered_map<EntityId, BevelFaceRecord, IdHash> faceRecords;
  std::map<EntityId, BevelEdgePlan> edgePlans;
  /// Faces around planned corners; all of them are re-made. Ascending without repeats once
  /// every corner is planned.
  std::vector<EntityId> cornerFaces;
  /// (vertex, unbevelled edge): where the bevel cuts the edge near the vertex, in order added.
  std::map<IdPair, std::vector<cgmath::Point3<double>>> edgeCuts;
  /// (face, vertex): the face's moved corner where two of its bevelled edges meet.
  std::unordered_map<IdPair, cgmath::Point3<double>, VertexPairHash> cornerPoints;
  /// (face, vertex): the section that replaces the face's corner.
  std::unordered_map<IdPair, CornerProfile, VertexPairHash> cornerProfiles;
  /// Only grows by appending.
  std::vector<BevelWorkFace> workFaces;
  /// Segments whose new edges become soft and smooth, measurement space.
  SegmentTable softSegments;
};

/// Sample intervals of a section: `segments` for a fillet, 1 otherwise.
[[nodiscard]] std::size_t SectionIntervals(const BevelOptions& options);

/// @name Reading the model
/// The payload of the live entity `id` of `kind`. Any other record (deleted, out of range, of
/// another kind) comes back as code 1 "Bevel met an inconsistent model." naming the id.
[[nodiscard]] ModelError InconsistentModelError(EntityId id);

template <typename Payload>
[[nodiscard]] std::expected<const Payload*, ModelError> BevelRead(const ModelState& state,
                                                                  EntityId id, EntityKind kind) {
  const Payload* payload = LivePayload<Payload>(state, id, kind);
  if (payload == nullptr) return std::unexpected(InconsistentModelError(id));
  return payload;
}

/// The position of `vertex` mapped through the measurement transform.
[[nodiscard]] std::expected<cgmath::Point3<double>, ModelError> MappedPosition(
    const BevelPlanningState& state, EntityId vertex);

/// The mapped position of the end of `edge` that is not `vertex`.
[[nodiscard]] std::expected<cgmath::Point3<double>, ModelError> MappedFarEnd(
    const BevelPlanningState& state, EntityId edge, EntityId vertex);

/// The refusal of a sample that is not finite, or of a face the validator refuses.
[[nodiscard]] ModelError InvalidBevelFaceError();

/// InvalidBevelFaceError unless every coordinate of `p` is finite. Samples pass this before
/// any ordered set or map sees them: a NaN breaks their ordering.
[[nodiscard]] std::expected<void, ModelError> RequireFinite(const cgmath::Point3<double>& p);

}  // namespace model::detail
