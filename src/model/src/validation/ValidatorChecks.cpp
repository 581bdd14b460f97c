// Passes 2 and 3 of a validator run: layer references, the references and topology of edges,
// edge uses, loops, faces (their holes and planarity) and curves, and the checks of component
// instances and groups.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "model/src/geometry/PlanarFit.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/validation/CoplanarOverlap.h"
#include "model/src/validation/FaceHoleValidation.h"
#include "model/src/validation/ModelValidatorImpl.h"

namespace model::detail {

namespace {

// CheckContainer needs a determinant whose magnitude is strictly above this. A uniform scale of
// 1e-4 gives 1e-12 and passes, while 1e-6 gives 1e-18 and counts as singular.
constexpr double kSmallestDeterminant = 1e-15;

using OptionalError = std::optional<ModelError>;

// Builds the error for structure and geometry faults; broken references use kInvalidEntity
// instead. Callers put the entity at fault for the check first in most lists, and `context`
// becomes the single entry of the context list.
[[nodiscard]] ModelError TopologyError(std::string message, std::vector<EntityId> entities,
                         std::uint64_t context) {
  return ModelError(ModelError::kGeometry, std::move(message), std::move(entities), {context});
}

bool IsFinite(const cgmath::Vector3<double>& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The type list is settled at compile time: a payload type that is not named here yields nothing,
// and CheckLayerReferences then accepts its entity without looking at a layer. A new payload with
// a layer must be added to the list.
std::optional<EntityId> LayerOf(const EntityPayload& payload) {
  return VisitPayload(
      [](const auto& data) -> std::optional<EntityId> {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, EdgeData> || std::is_same_v<T, FaceData> ||
                      std::is_same_v<T, ContainerData> || std::is_same_v<T, GuideData> ||
                      std::is_same_v<T, TextData> || std::is_same_v<T, DimensionData> ||
                      std::is_same_v<T, SectionPlaneData>) {
          return ElementLayer(data);
        } else {
          return std::nullopt;
        }
      },
      payload);
}

}  // namespace

// A referenced id that is not live and one of the wrong kind give the same error. The context is
// only written into that error and never compared, which is why references to model-wide layers
// and materials can use this check alone.
OptionalError ModelValidator::CheckReference(EntityId referenced, EntityKind kind, EntityId from,
                                             std::uint64_t context) const {
  ConstRecordPtr record = Live(referenced);
  if (record != nullptr && record->Kind() == kind) return std::nullopt;
  return ModelError(ModelError::kInvalidEntity,
                    EntityLabel(from) + " has an invalid reference to " + EntityLabel(referenced),
                    {from, referenced}, {context});
}

// Tries the run's own listing first and falls back to the record lookup when the id is unlisted or
// listed with another kind. A miss in the listing is therefore not an error by itself.
OptionalError ModelValidator::CheckReference(const ValidatorRun& run, EntityId referenced,
                                             EntityKind kind, EntityId from,
                                             std::uint64_t context) const {
  if (const ListedSlot* slot = run.Listed(referenced); slot != nullptr && slot->Kind() == kind) {
    return std::nullopt;
  }
  return CheckReference(referenced, kind, from, context);
}

OptionalError ModelValidator::CheckSameContext(const ValidatorRun& run, EntityId referenced,
                                               EntityId from, std::uint64_t context) const {
  const std::uint64_t owner = OwnerContextOf(run, referenced);
  if (owner == context) return std::nullopt;
  // Both contexts are reported, the referring entity's first and the referenced entity's owner
  // second.
  return ModelError(ModelError::kInvalidEntity,
                    EntityLabel(from) + " crosses a drawing-context boundary through " +
                        EntityLabel(referenced),
                    {from, referenced}, {context, owner});
}

OptionalError ModelValidator::CheckLocalReference(const ValidatorRun& run, EntityId referenced,
                                                  EntityKind kind, EntityId from,
                                                  std::uint64_t context) const {
  // A listed id of the wanted kind in this context passes both checks.
  if (const ListedSlot* slot = run.Listed(referenced);
      slot != nullptr && slot->Kind() == kind && slot->Context() == context) {
    return std::nullopt;
  }
  // Existence and kind come before ownership, so a dead or wrongly typed id is reported as an
  // invalid reference and not as a boundary crossing.
  if (auto error = CheckReference(referenced, kind, from, context)) return error;
  return CheckSameContext(run, referenced, from, context);
}

// --- Pass 2 ------------------------------------------------------------------------------------

OptionalError ModelValidator::CheckLayerReferences(EntityId element, ConstRecordPtr record, std::uint64_t context,
                                                   ContextList list) const {
  // Pass 1 did not walk the element list; an entry that is not a live edge, face, instance or
  // group is reported rather than read.
  if (list == ContextList::Elements && (record == nullptr || !IsInElementList(record->Kind()))) {
    return ModelError(ModelError::kInvalidEntity,
                      "drawing context contains an invalid " + EntityLabel(element), {element},
                      {context});
  }
  // Guides and annotations arrive here without the null test above, so their records must already
  // be known to exist. Only the element list is tested in this method.
  const std::optional<EntityId> layer = LayerOf(record->Payload());
  if (!layer) return std::nullopt;
  return CheckReference(*layer, EntityKind::Layer, element, context);
}

// Elements, then guides, then annotations: an error in one list returns before the next is
// scanned, so this order decides which fault of a context is reported.
OptionalError ModelValidator::PassTwo(const ValidatorRun&, std::uint64_t c) const {
  const DrawingContextData& contents = state_.contexts[c];
  if (auto error = ScanList(contents.elements, [&](EntityId id, ConstRecordPtr record) {
        return CheckLayerReferences(id, record, c, ContextList::Elements);
      })) {
    return error;
  }
  if (auto error = ScanList(contents.guides, [&](EntityId id, ConstRecordPtr record) {
        return CheckLayerReferences(id, record, c, ContextList::Guides);
      })) {
    return error;
  }
  return ScanList(contents.annotations, [&](EntityId id, ConstRecordPtr record) {
    return CheckLayerReferences(id, record, c, ContextList::Annotations);
  });
}

// --- Pass 3 ------------------------------------------------------------------------------------

namespace {

/// The face checks keep room for a face of up to this many loops and corners between faces;
/// a larger face's room is given back.
constexpr std::size_t kKeptLoops = 64;
constexpr std::size_t kKeptPoints = 4096;

}  // namespace

// Both endpoints are proved to be live vertices of this context before they are compared, so a
// broken reference is reported ahead of identical endpoints.
OptionalError ModelValidator::CheckEdges(const ValidatorRun& run, EntityId e, ConstRecordRef record,
                                         std::uint64_t c) const {
  const EdgeData& edge = record.As<EdgeData>();
  if (auto error = CheckLocalReference(run, edge.start, EntityKind::Vertex, e, c)) return error;
  if (auto error = CheckLocalReference(run, edge.end, EntityKind::Vertex, e, c)) return error;
  // Ids are compared, not positions. Two different vertices at the same point pass this test.
  if (edge.start == edge.end) {
    return TopologyError(EntityLabel(e) + " has identical endpoints", {e, edge.start}, c);
  }
  if (edge.Material()) {
    // Materials are listed by the model and not by a drawing context, so no context check follows.
    // The owner context passed here only labels a possible error.
    return CheckReference(*edge.Material(), EntityKind::Material, e, OwnerContextOf(run, e));
  }
  return std::nullopt;
}

// Confirms only that the edge, loop and face exist in this context. Whether the loop and face
// agree with the use is settled in CheckLoops, which sees both sides.
OptionalError ModelValidator::CheckEdgeUses(const ValidatorRun& run, EntityId u, ConstRecordRef record,
                                            std::uint64_t c) const {
  const EdgeUseData& use = record.As<EdgeUseData>();
  if (auto error = CheckLocalReference(run, use.edge, EntityKind::Edge, u, c)) return error;
  if (auto error = CheckLocalReference(run, use.loop, EntityKind::Loop, u, c)) return error;
  return CheckLocalReference(run, use.face, EntityKind::Face, u, c);
}

// Walks the uses in stored order as a chain of corners. Edges A-B, C-B (reversed) and C-A give the
// starts A, B, C and the ends B, C, A: each start equals the end before it, and the last end
// equals the first start, so the loop is closed.
OptionalError ModelValidator::CheckLoops(const ValidatorRun& run, EntityId l, ConstRecordRef record,
                                         std::uint64_t c) const {
  const LoopData& loop = record.As<LoopData>();
  // Besides rejecting loops too short to enclose anything, this guarantees that the walk below
  // runs and sets `firstStart` and `previousEnd` before they are compared.
  if (loop.edge_uses.size() < 3) {
    return TopologyError(EntityLabel(l) + " has fewer than three edge uses", {l}, c);
  }
  if (auto error = CheckLocalReference(run, loop.face, EntityKind::Face, l, c)) return error;

  // A loop is degenerate with fewer than three distinct corners; the first two distinct ones
  // are kept until a third differs from both.
  EntityId distinct[2];
  std::size_t distinctCount = 0;
  EntityId firstStart;
  EntityId previousEnd;
  for (std::size_t i = 0; i < loop.edge_uses.size(); ++i) {
    const EntityId u = loop.edge_uses[i];
    if (auto error = CheckLocalReference(run, u, EntityKind::EdgeUse, l, c)) return error;
    // RecordAt is called only after the reference check has accepted the id; keep that order,
    // because the record is read as an EdgeUseData at once.
    const EdgeUseData& use = state_.RecordAt(u).As<EdgeUseData>();
    // The use must point back to this loop and to the loop's own face. A use listed by two loops
    // names just one of them, so it fails in the other.
    if (use.loop != l || use.face != loop.face) {
      return TopologyError(EntityLabel(u) + " has inconsistent loop or face ownership", {l, u}, c);
    }
    // The edge-use list ran before; this only guards a use the lists do not hold.
    if (auto error = CheckReference(run, use.edge, EntityKind::Edge, u, c)) return error;
    const EdgeData& edge = state_.RecordAt(use.edge).As<EdgeData>();
    // A reversed use runs along its edge from end to start, so the two corners swap.
    const EntityId start = use.reversed ? edge.end : edge.start;
    const EntityId end = use.reversed ? edge.start : edge.end;
    if (i == 0) {
      firstStart = start;
    } else if (previousEnd != start) {
      return TopologyError(EntityLabel(l) + " is disconnected", {l, u}, c);
    }
    // The third distinct corner is counted but not stored, since the array has two slots and the
    // search stops at three. A walk A-B, B-A, A-B, B-A is connected and closed, yet it stops at a
    // count of two and is degenerate.
    if (distinctCount < 3 &&
        std::find(distinct, distinct + distinctCount, start) == distinct + distinctCount) {
      if (distinctCount < 2) distinct[distinctCount] = start;
      ++distinctCount;
    }
    previousEnd = end;
  }
  // Closure can be tested only after the walk, and it comes before the corner count, so a loop
  // that is both open and short of corners is reported as open.
  if (previousEnd != firstStart) return TopologyError(EntityLabel(l) + " is open", {l}, c);
  if (distinctCount < 3) return TopologyError(EntityLabel(l) + " is degenerate", {l}, c);
  return std::nullopt;
}

// Checks the face's references first and reads geometry only once they hold. The first loop is the
// outer one and further loops are holes.
OptionalError ModelValidator::CheckFaces(const ValidatorRun& run, EntityId f, ConstRecordRef record,
                                         std::uint64_t c) const {
  const FaceData& face = record.As<FaceData>();
  if (face.loops.empty()) return TopologyError(EntityLabel(f) + " has no outer loop", {f}, c);
  for (EntityId l : face.loops) {
    if (auto error = CheckLocalReference(run, l, EntityKind::Loop, f, c)) return error;
    // The loop must name this face in return. Since a loop stores one face, a loop listed by two
    // faces fails for at least one of them.
    if (state_.RecordAt(l).As<LoopData>().face != f) {
      return TopologyError(EntityLabel(l) + " has an inconsistent parent face", {f, l}, c);
    }
  }
  if (face.Material()) {
    if (auto error =
            CheckReference(*face.Material(), EntityKind::Material, f, OwnerContextOf(run, f))) {
      return error;
    }
  }
  const bool holes = face.loops.size() >= 2;
  // Without holes and with planarity skipped there is nothing to measure, so the corners are not
  // read and no frame is kept for the face.
  if (!holes && planarity_ == PlanarityCheck::Skipped) return std::nullopt;
  // The corners are read once for both checks, into room kept on each thread from face to face.
  thread_local FlatLoopPoints corners;
  // PassThreeTopology scans the loops before the faces, so the loops read here have already been
  // found connected, closed and made of live edges.
  FaceLoopPositions(state_, f, corners);
  // The plane test and the overlap search's frame share the outer loop's Newell sum.
  const std::span<const cgmath::Point3<double>> outer = corners.Loop(0);
  // An outer loop of fewer than three corners gets a zero sum instead of a call to NewellSum.
  const cgmath::Vector3<double> outerSum = outer.size() >= 3 ? NewellSum(outer) : cgmath::Vector3<double>{};
  OptionalError error;
  // Holes are tested before planarity, and each later step runs only while there is no error. The
  // error is held until the end, not returned at once, so that the room check below runs for
  // failing faces too.
  if (holes) error = ValidateFaceHoles(corners, f, c, holeCheck_);
  if (!error && planarity_ != PlanarityCheck::Skipped) error = CheckFacePlanarity(f, c, corners, outerSum);
  // The overlap search measures faces by their outer loop's frame: worked out here, from the
  // corners read already.
  if (!error && run.faceFrames != nullptr) {
    thread_local std::vector<cgmath::Point3<double>> framePoints;
    // The frame is kept only for a face that passed the checks above. `framePoints` is lent as
    // working room and outlives the call, so it has its own size limit.
    run.faceFrames->Keep(f, FrameOfOuterLoop(outer, outerSum, framePoints));
    if (framePoints.capacity() > kKeptPoints) framePoints = {};
  }
  // Capacity is tested, not size, because a vector keeps its storage when it is refilled with
  // fewer items. Without this, one huge face would hold its memory on the thread for as long as
  // the thread lives.
  if (corners.points.capacity() > kKeptPoints || corners.starts.capacity() > kKeptLoops + 1) {
    corners = FlatLoopPoints();
  }
  return error;
}

// Works in two stages: a test against the outer loop's plane settles the common case without
// copying, and only a face that misses it goes to the search over all loops. Failing the first
// stage is not yet an error, because the search may still find no point off its plane.
OptionalError ModelValidator::CheckFacePlanarity(EntityId f, std::uint64_t c, const FlatLoopPoints& corners,
                                                 const cgmath::Vector3<double>& outerSum) const {
  if (LiesInOuterLoopPlane(corners.points, corners.Loop(0).size(), outerSum)) return std::nullopt;
  // The rest of the search reads the loops one by one, copied to room kept on each thread
  // from face to face; the vertex ids are only read again for a face that fails.
  thread_local PolygonSet points;
  points.resize(corners.LoopCount());
  // `assign` refills the inner vectors in place, so storage from an earlier face is reused where
  // it is large enough.
  for (std::size_t l = 0; l < points.size(); ++l) points[l].assign(corners.Loop(l).begin(), corners.Loop(l).end());
  const std::optional<PolygonSetPoint> off = FindPointOffFlattestPlane(points);
  // Releasing the polygons here is possible because `off` is used below only for its loop and
  // point indices.
  if (points.size() > kKeptLoops || (!points.empty() && points.front().capacity() > kKeptPoints)) points = PolygonSet();
  if (!off) return std::nullopt;
  const std::vector<std::vector<EntityId>> vertices = FaceLoopVertices(state_, f);
  // The indices come from the corner positions, so FaceLoopVertices must list loops and corners in
  // the same order as FaceLoopPositions, or the error would name the wrong vertex.
  const EntityId vertex = vertices[off->loop][off->point];
  return TopologyError(EntityLabel(f) + " has " + EntityLabel(vertex) + " farther than 1e-9 from its plane",
                       {f, vertex}, c);
}

OptionalError ModelValidator::CheckCoplanarOverlaps(std::uint64_t c, const ListFrames& frames) const {
  // The search hands back at most one overlap, so a context with several overlapping pairs still
  // yields a single error.
  const std::optional<CoplanarOverlap> overlap = FindCoplanarOverlap(state_, c, frames);
  if (!overlap) return std::nullopt;
  return TopologyError(EntityLabel(overlap->first) + " and " + EntityLabel(overlap->second) +
                           " overlap in one plane beside " + EntityLabel(overlap->edge),
                       {overlap->first, overlap->second, overlap->edge}, c);
}

// Plain curves and arc curves share one walk over their edges. An empty edge list passes, and a
// curve need not close.
OptionalError ModelValidator::CheckCurves(const ValidatorRun& run, EntityId k, ConstRecordRef record,
                                          std::uint64_t c) const {
  // A record that is not an ArcCurve is read as CurveData, so the list given to this check must
  // hold no other kinds.
  const std::vector<EntityId>& edges =
      record.Kind() == EntityKind::ArcCurve ? record.As<ArcCurveData>().edges : record.As<CurveData>().edges;
  EntityId previousEnd;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const EntityId e = edges[i];
    if (auto error = CheckLocalReference(run, e, EntityKind::Edge, k, c)) return error;
    const EdgeData& edge = state_.RecordAt(e).As<EdgeData>();
    if (edge.Curve() != k) {
      return TopologyError(EntityLabel(e) + " has inconsistent curve membership", {k, e}, c);
    }
    // Curve edges carry no reversed flag, so each must start where the one before it ends. A-B
    // followed by C-B is disconnected here although both edges touch B.
    if (i > 0 && previousEnd != edge.start) {
      return TopologyError(EntityLabel(k) + " has disconnected edges", {k, e}, c);
    }
    previousEnd = edge.end;
  }
  return std::nullopt;
}

// Tests the definition, then the optional material, then the transform, and reports the first that
// fails.
OptionalError ModelValidator::CheckContainer(EntityId g, std::uint64_t c) const {
  const ContainerData& container = state_.RecordAt(g).As<ContainerData>();
  ConstRecordPtr definition = Live(container.definition);
  if (definition == nullptr || definition->Kind() != EntityKind::ComponentDefinition) {
    return ModelError(ModelError::kInvalidEntity,
                      EntityLabel(g) + " references an invalid component definition",
                      {g, container.definition}, {c});
  }
  if (container.material) {
    ConstRecordPtr material = Live(*container.material);
    if (material == nullptr || material->Kind() != EntityKind::Material) {
      return ModelError(ModelError::kInvalidEntity, EntityLabel(g) + " references an invalid material",
                        {g, *container.material}, {c});
    }
  }
  const cgmath::Affine3<double>& t = container.transformation;
  const double determinant = t.Determinant();
  // The determinant has its own finite test because finite axes can overflow it: three axes of
  // length 1e200 multiply past the range of a double. The translation is tested too since it does
  // not enter the determinant. Taking the magnitude lets mirroring transforms pass.
  if (!IsFinite(t.x_axis) || !IsFinite(t.y_axis) || !IsFinite(t.z_axis) ||
      !IsFinite(t.translation) || !std::isfinite(determinant) ||
      !(std::abs(determinant) > kSmallestDeterminant)) {
    return ModelError(ModelError::kTransform,
                      EntityLabel(g) + " has a non-finite or singular transform",
                      {g, container.definition}, {c});
  }
  return std::nullopt;
}

// The order of the four scans matters: edges, then edge uses, then loops, then faces. Loops read
// the records of edges and uses, and faces read the corners of their loops, so each scan builds on
// what the earlier ones accepted.
OptionalError ModelValidator::PassThreeTopology(const ValidatorRun& run, std::uint64_t c) const {
  const DrawingContextData& contents = state_.contexts[c];
  // Pass 1 found every id of these lists live and of its list's kind.
  if (auto error = ScanList(contents.edges, [&](EntityId id, ConstRecordPtr record) {
        return CheckEdges(run, id, RecordOf(id, record), c);
      })) {
    return error;
  }
  if (auto error = ScanList(contents.edge_uses, [&](EntityId id, ConstRecordPtr record) {
        return CheckEdgeUses(run, id, RecordOf(id, record), c);
      })) {
    return error;
  }
  if (auto error = ScanList(
          contents.loops,
          [&](EntityId id, ConstRecordPtr record) { return CheckLoops(run, id, RecordOf(id, record), c); },
          FetchDepth::LoopEdges)) {
    return error;
  }
  if (auto error = ScanList(
          contents.faces,
          [&](EntityId id, ConstRecordPtr record) { return CheckFaces(run, id, RecordOf(id, record), c); },
          FetchDepth::FaceLoops)) {
    return error;
  }
  return std::nullopt;
}

OptionalError ModelValidator::PassThreeRest(const ValidatorRun& run, std::uint64_t c) const {
  const DrawingContextData& contents = state_.contexts[c];
  if (auto error = ScanList(contents.curves, [&](EntityId id, ConstRecordPtr record) {
        return CheckCurves(run, id, RecordOf(id, record), c);
      })) {
    return error;
  }
  for (const IdList* list : {&contents.instances, &contents.groups}) {
    for (EntityId id : *list) {
      ConstRecordPtr record = state_.entity_table.Find(id);
      // An entry whose record is marked deleted is passed over, not reported.
      if (record != nullptr && record->IsDeleted()) continue;
      if (auto error = CheckContainer(id, c)) return error;
    }
  }
  return std::nullopt;
}

}  // namespace model::detail
