// The records that push/pull, multi-face extrusion, sweep and bevel share: planned faces and
// publication options, the planner's state and plan, the trimmed shell, and the stamps that
// tell a preparation or plan made for an older model apart from a current one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Tolerance.h"
#include "model/Entity.h"
#include "model/Id.h"
#include "model/UvTransform.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/EntityRecord.h"

namespace model::detail {

class ModelState;
struct FaceCache;

/// @name Topology publication
/// A straight segment from `a` to `b`.
struct Segment3 {
  cgmath::Point3<double> a;
  cgmath::Point3<double> b;

  friend bool operator==(const Segment3&, const Segment3&) = default;
};

/// One planned face: point loops in the drawing context's coordinates (outer loop first, the
/// point order gives the orientation) and the attributes the face is to carry. The plugin-data
/// map is shared with the face made from it.
struct TopologyPolygon {
  PolygonSet loops;
  std::optional<EntityId> material;
  bool hidden = false;
  std::optional<UvTransform> texturePlacement;
  SharedPluginData pluginData;
  std::optional<EntityId> layer;
};

/// How PublishTopology judges the faces around every edge it changed.
struct TopologyPublishOptions {
  /// Every changed edge that keeps face uses must have exactly two, in opposite directions.
  bool requireClosedShell = false;
  /// Changed edges where one flat surface runs on and one face meets it at an angle pass.
  bool allowTeeJunctions = false;
  /// Such an edge also passes when both its ends lie on one of these segments.
  std::span<const Segment3> teeJunctionSegments;
  /// A new point this close to a vertex (in metres) uses that vertex.
  double vertexTolerance = cgmath::kDistanceTolerance;
  /// The refusal for faces that meet in a way not accepted, and for loops that collapse.
  std::string_view nonmanifoldMessage;
  /// The refusal when `requireClosedShell` fails.
  std::string_view connectivityMessage;
};

/// @name Single-face push/pull
/// A parallel face in the pushed face's way: the signed distance along the face's normal at
/// which the face reaches its plane, and whether it covers the whole outline.
struct ExtrusionStop {
  EntityId face;
  double distance = 0.0;
  bool covering = false;
};

/// What the planner hands to publication and to the tool's preview.
struct ExtrusionPlan {
  std::uint64_t context = 0;
  /// Existing faces that publication deletes.
  std::set<EntityId> retiredFaces;
  /// The faces to create, in the drawing context's coordinates.
  std::vector<TopologyPolygon> plannedFaces;
  /// Which planned face is the moved face.
  std::optional<std::size_t> capIndex;
  bool cutsShell = false;
  bool keepTeeJunctions = false;
  bool hasPartitions = false;
  /// Edges of the face's holes, drawing-context coordinates.
  std::vector<Segment3> holeEdges;
  /// The outlines the tool draws, world coordinates.
  std::vector<PolygonSet> previewPolygons;
  /// The nearest covering stops below zero and at or above zero.
  std::optional<double> minDistance;
  std::optional<double> maxDistance;
  /// The moved face became no face of its own (it landed on faces or vanished).
  bool capMerged = false;
};

/// The face cache of one drawing context as the shell walks reach it.
struct FaceCacheHandle {
  ModelState* state = nullptr;
  std::uint64_t context = 0;
  bool valid = false;
};

/// The working state of one single-face planning: a copy of the preparation's analysis and
/// the plan being filled. World coordinates are the face's context mapped by `toWorld`.
struct ExtrudePlannerState {
  /// Not owning; valid while planning runs.
  ModelState* state = nullptr;
  std::weak_ptr<ModelState> model;
  Face face;
  /// Signed, along the face's normal; set by planning.
  double distance = 0.0;
  cgmath::Affine3<double> toWorld = cgmath::Affine3<double>::Identity();
  cgmath::Affine3<double> fromWorld = cgmath::Affine3<double>::Identity();
  /// The planner's output; `plan.context` is the face's drawing context.
  ExtrusionPlan plan;
  /// The face's loops and plane in world coordinates.
  PolygonSet outline;
  Plane plane;
  /// Other faces in world coordinates, filled on first use.
  std::map<EntityId, TopologyPolygon> worldPolygons;
  FaceCacheHandle cacheHandle;
  FaceCache* faceCache = nullptr;
  bool isolated = false;
  bool teeJunction = false;
  bool crossingJunction = false;
  bool coplanarSurround = false;
  std::set<EntityId> sideFaces;
  std::set<EntityId> partitionFaces;
  std::set<EntityId> adjacentFaces;
  std::set<EntityId> obliqueFaces;
  std::vector<EntityId> consumedFaces;
  std::vector<ExtrusionStop> stops;
};

/// @name Stamps
/// What a plan was made from. It stays current while the same model state lives and no
/// commit, undo, redo, abort, writer rollback or change to the context happened since.
struct PlanStamp {
  std::weak_ptr<ModelState> model;
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
  std::uint64_t replayGeneration = 0;
  std::uint64_t context = 0;
  /// The context's topology generation.
  std::uint64_t topologyGeneration = 0;
};

/// A preparation's stamp also goes stale when any container changes.
struct PreparationStamp {
  PlanStamp plan;
  std::uint64_t instanceGeneration = 0;
};

/// The present stamp of `context` in `state`.
[[nodiscard]] PlanStamp StampPlan(const std::shared_ptr<ModelState>& state, std::uint64_t context);
[[nodiscard]] PreparationStamp StampPreparation(const std::shared_ptr<ModelState>& state,
                                                std::uint64_t context);

/// The stamp names `state` (the same live object and model id) and every generation it holds
/// is still the state's.
[[nodiscard]] bool IsCurrent(const PlanStamp& stamp, const ModelState& state);
[[nodiscard]] bool IsCurrent(const PreparationStamp& stamp, const ModelState& state);

/// A planned push/pull shared with the tool: the plan, the face it was made for and its stamp.
struct ExtrudePlanData {
  ExtrusionPlan plan;
  EntityId faceId;
  PlanStamp stamp;
};

namespace extrusion {

/// A closed shell after one face was pushed or pulled: per shell face the pieces it keeps, the
/// moved face's pieces, and the new side pieces that lie in no shell face's plane.
struct TrimmedShell {
  std::vector<std::vector<PolygonSet>> faces;
  std::vector<PolygonSet> cap;
  std::vector<PolygonSet> sides;
};

}  // namespace extrusion
}  // namespace model::detail
