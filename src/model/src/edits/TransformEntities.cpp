// Transforming drawing elements of a context: classification, the writes of vertices,
// containers, guides and annotations, and the follow-up that keeps faces, textures and arcs
// valid around the moved vertices.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/TextureCarry.h"
#include "model/TransformationCheck.h"
#include "model/src/edits/AnnotationTransforms.h"
#include "model/src/edits/FaceBoundaries.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/edits/MovedVertices.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/VertexMoves.h"
#include "model/src/state/RecordPrefetch.h"

namespace model {
namespace {

using detail::ConstRecordPtr;

using detail::ConstRecordRef;

using detail::EntityRecord;

using detail::RecordPtr;

using detail::ModelState;
using detail::MutationWriter;
using detail::RecordRef;

// Moves a selection of drawing elements by one affine transform, then updates what depends on the
// moved vertices. ApplyTransform locks the state, Classify reduces the elements to unique ids, and
// PlanFollowUp records old normals, texture references and vertex positions while the model still
// holds them. Only then does a MutationWriter change containers, vertices, guides and annotations,
// after which FollowUpMovedVertices handles faces, textures, mirrored faces, warped faces and
// arcs. These steps name a face by its place among the touched faces, so the plan's boundaries,
// its indices and the computed normals must share one order.
constexpr double kOrthonormalTolerance = 1e-10;

/// What the given elements ask to move, each once.
struct TransformSubjects {
  // Holds duplicates while Classify collects, as two edges with a common corner push it twice. It
  // is sorted and made unique at the end of Classify, and the binary search in CarryArcs relies on
  // that order.
  detail::SortedIds vertices;
  detail::SortedIds faces;  // given themselves, so wholly moved
  // PlanFollowUp may move this into the plan, so it must not be read after that call.
  detail::FaceBoundaries boundaries;  // of `faces`, in their order
  std::set<EntityId> containers;
  std::set<EntityId> guides;
  std::set<EntityId> annotations;
};

/// A wholly moved textured face (its place among the touched faces): where its texture was
/// before the move.
struct TextureCarrier {
  // Indexes both the plan's boundaries and the normals that CheckMovedFaces returns.
  std::size_t face;
  // A copy of the position, since the vertex record is overwritten before CarryTextures needs the
  // old one.
  cgmath::Point3<double> reference;
  cgmath::Vector3<double> normal;
  // Empty when the texture comes from the material alone and the face has no placement of its own.
  std::optional<UvTransform> placement;
};

/// The faces around the moved vertices, sorted out before anything is written.
struct TransformPlan {
  detail::TouchedGeometry touched;
  detail::FaceBoundaries boundaries;  // of the touched faces, in their order
  // Stays empty unless there are split candidates.
  detail::OldPositions prior;
  // Faces that were planar before the move and have both moved and unmoved corners.
  std::vector<EntityId> splitCandidates;
  std::vector<TextureCarrier> carriers;
  // Includes untextured faces, because a mirror turns every face listed here.
  std::vector<std::size_t> whollyMoved;  // places among the touched faces
};

ModelError TransformError(ModelErrorCode code, const char* message) {
  return ModelError(code, message);
}

// Follows the face's first loop to its first edge use and returns the corner where that use
// begins. A reversed use runs its edge from end to start, so there the edge's end is the first
// corner. The result refers into the vertex record, so a caller that needs the old position must
// copy it before the vertex is written.
const cgmath::Point3<double>& OuterStart(const ModelState& state, EntityId face) {
  const detail::FaceData& data = state.RecordAt(face).As<detail::FaceData>();
  const detail::LoopData& loop = state.RecordAt(data.loops.at(0)).As<detail::LoopData>();
  const detail::EdgeUseData& use =
      state.RecordAt(loop.edge_uses.at(0)).As<detail::EdgeUseData>();
  const detail::EdgeData& edge = state.RecordAt(use.edge).As<detail::EdgeData>();
  return state.RecordAt(use.reversed ? edge.end : edge.start).As<detail::VertexData>()
      .position;
}

/// The face has its own placement or a live material with a texture.
bool HasTexture(const ModelState& state, const detail::FaceData& face) {
  if (face.TexturePlacement()) return true;
  if (!face.Material()) return false;
  // The material is looked up with Find and tested, so a missing, deleted or wrong-kind material
  // counts as no texture and does not fail the transformation.
  ConstRecordPtr record = state.entity_table.Find(*face.Material());
  if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Material) return false;
  return record->As<detail::MaterialData>().texture != nullptr;
}

/// Steps 3 and 4: every element lies in the context and is of a kind that moves.
std::expected<TransformSubjects, ModelError> Classify(const Entities& context,
                                                      const ModelState& state,
                                                      std::span<const DrawingElement> elements) {
  TransformSubjects subjects;
  std::vector<EntityId> ids;
  ids.reserve(elements.size());
  for (const DrawingElement& element : elements) ids.push_back(element.Id());
  std::optional<ModelError> refused;
  for (std::size_t i = 0; i < elements.size() && !refused; ++i) {
    detail::FetchAhead(state.entity_table, ids, i, ids.size(), detail::FetchDepth::Record);
    const DrawingElement& element = elements[i];
    if (!context.Contains(element)) {
      refused = TransformError(ModelError::kInvalidEntity, "entity is outside the drawing context");
      break;
    }
    ConstRecordRef record = state.RecordAt(element.Id());
    switch (record.Kind()) {
      case EntityKind::Vertex: subjects.vertices.push_back(element.Id()); break;
      case EntityKind::Edge: {
        // An edge contributes only its two end vertices; moving them moves the edge.
        const auto& edge = record.As<detail::EdgeData>();
        subjects.vertices.push_back(edge.start);
        subjects.vertices.push_back(edge.end);
        break;
      }
      case EntityKind::Face: subjects.faces.push_back(element.Id()); break;
      case EntityKind::ComponentInstance:
      case EntityKind::Group: subjects.containers.insert(element.Id()); break;
      case EntityKind::Guide: subjects.guides.insert(element.Id()); break;
      case EntityKind::Text:
      case EntityKind::LinearDimension:
      case EntityKind::SectionPlane: subjects.annotations.insert(element.Id()); break;
      case EntityKind::Curve:
      case EntityKind::ArcCurve:
      case EntityKind::Loop:
      case EntityKind::EdgeUse:
      case EntityKind::ComponentDefinition:
      case EntityKind::Material:
      case EntityKind::Layer:
        // One such element refuses the whole call, even when all the others could move.
        refused = TransformError(ModelError::kTransform, "unsupported entity transformation");
        break;
    }
  }
  // The faces are read down to their vertices all at once, the faces before a refused element
  // too: a broken one among them fails the lookups first.
  detail::SortUniqueIds(subjects.faces);
  subjects.boundaries = detail::GatherFaceBoundaries(state, subjects.faces);
  if (refused) return std::unexpected(std::move(*refused));
  // A given face moves through its corners. Adding them here also means that every corner of a
  // given face counts as moved, which PlanFollowUp relies on when it skips the corner test for
  // given faces.
  const std::span<const EntityId> corners = subjects.boundaries.AllCorners();
  subjects.vertices.insert(subjects.vertices.end(), corners.begin(), corners.end());
  detail::SortUniqueIds(subjects.vertices);
  return subjects;
}

/// Steps 6 to 9, still without a writer; takes the subjects' boundaries.
TransformPlan PlanFollowUp(ModelState& state, std::uint64_t context, TransformSubjects& subjects) {
  const detail::SortedIds& vertices = subjects.vertices;
  TransformPlan plan;
  // Starts from the moved vertices, so it also finds neighbouring faces that were not given but
  // share a moved corner.
  plan.touched = detail::GatherTouched(state, context, vertices);
  const detail::SortedIds& faces = plan.touched.faces;
  // Each touched face is a given one (its boundary read already) or one whose boundary is
  // read now; both lists ascend.
  std::vector<std::size_t> givenAt(faces.size(), subjects.faces.size());
  std::vector<EntityId> others;
  // Walks both ascending lists in step. The count of given faces marks a touched face that was not
  // given: with touched faces 3, 5, 8 and given face 5, givenAt becomes 1, 0, 1 and others becomes
  // 3, 8.
  for (std::size_t i = 0, g = 0; i < faces.size(); ++i) {
    while (g < subjects.faces.size() && subjects.faces[g] < faces[i]) ++g;
    if (g < subjects.faces.size() && subjects.faces[g] == faces[i]) {
      givenAt[i] = g;
    } else {
      others.push_back(faces[i]);
    }
  }
  // The sizes are compared too, because a given face that is absent from the touched list would
  // shift the places, and the given boundaries could not be reused as they are.
  if (others.empty() && faces.size() == subjects.faces.size()) {
    // The given faces are exactly the touched ones.
    plan.boundaries = std::move(subjects.boundaries);
  } else {
    const detail::FaceBoundaries otherBoundaries = detail::GatherFaceBoundaries(state, others);
    // The faces in others were collected in the order of the touched faces, so o advances through
    // otherBoundaries in step and the merged boundaries keep that order.
    for (std::size_t i = 0, o = 0; i < faces.size(); ++i) {
      if (givenAt[i] < subjects.faces.size()) {
        plan.boundaries.AddFaceOf(subjects.boundaries, givenAt[i]);
      } else {
        plan.boundaries.AddFaceOf(otherBoundaries, o++);
      }
    }
  }
  const detail::DenseIdSet moved(vertices);
  std::vector<cgmath::Point3<double>> scratch;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    // All corners of a given face are in the moved set already, so both flags can keep their
    // initial true.
    const bool given = givenAt[i] < subjects.faces.size();
    bool anyMoved = true;
    bool allMoved = true;
    if (!given) {
      anyMoved = false;
      for (EntityId vertex : plan.boundaries.AllCorners(i)) {
        const bool isMoved = moved.Has(vertex);
        anyMoved = anyMoved || isMoved;
        allMoved = allMoved && isMoved;
      }
    }
    const EntityId face = faces[i];
    // A partly moved face can warp. Moving one corner of a square gives anyMoved true and allMoved
    // false, so the square becomes a split candidate; a face that was not planar beforehand is
    // left out.
    if (anyMoved && !allMoved) {
      if (detail::IsFacePlanar(state, face)) plan.splitCandidates.push_back(face);
      continue;
    }
    // Recorded before the texture tests below, so that untextured faces are also turned by a
    // mirror.
    plan.whollyMoved.push_back(i);
    // A negative answer spares the lookups of the face and its material.
    if (!plan.boundaries.MayBeTextured(i)) continue;
    const auto& data = state.RecordAt(face).As<detail::FaceData>();
    if (!HasTexture(state, data)) continue;
    // The normal has to be read now, from the unmoved corners. A face that yields no normal gets
    // no carrier, so CarryTextures passes it by.
    if (const std::optional<cgmath::Vector3<double>> normal =
            detail::OuterLoopNormal(state, plan.boundaries, i, scratch)) {
      plan.carriers.push_back({i, OuterStart(state, face), *normal, data.TexturePlacement()});
    }
  }
  // Only a split needs where the vertices were.
  if (!plan.splitCandidates.empty()) plan.prior = detail::PriorPositions(state, vertices);
  return plan;
}

// Tests the six distinct dot products of the axes: an axis with itself must give 1, two different
// axes 0, within the tolerance. A uniform scale by 2 gives 4 - 1 = 3 and fails. A mirror passes,
// which is why CarryArcs also looks at the determinant.
bool IsOrthonormal(const cgmath::Affine3<double>& t) {
  const cgmath::Vector3<double> c[3] = {t.x_axis, t.y_axis, t.z_axis};
  for (int i = 0; i < 3; ++i) {
    for (int j = i; j < 3; ++j) {
      const double dot = cgmath::Dot(c[i], c[j]);
      // Written as a negated less-than so that a NaN product, which compares false, is rejected as
      // well.
      if (!(std::abs(i == j ? dot - 1.0 : dot) < kOrthonormalTolerance)) return false;
    }
  }
  return true;
}

/// Step 10.
std::expected<void, ModelError> PlaceContainers(MutationWriter& writer,
                                                const std::set<EntityId>& containers,
                                                const cgmath::Affine3<double>& t) {
  for (EntityId id : containers) {
    auto& placement = writer.Modify(id).As<detail::ContainerData>().transformation;
    // The new transform goes on the left, so it acts after the container's existing placement, in
    // the coordinates of the surrounding context.
    placement = t * placement;
    // The product needs its own check: two transforms that are valid by themselves can multiply to
    // one that is out of range.
    if (!IsValidTransformation(placement)) {
      return std::unexpected(TransformError(
          ModelError::kTransform, "resulting transformation is outside the supported range"));
    }
  }
  return {};
}

/// Step 11: the moves in ascending vertex id order.
std::expected<std::vector<detail::PointMove>, ModelError> MoveVertexRecords(
    MutationWriter& writer, const detail::SortedIds& vertices, const cgmath::Affine3<double>& t) {
  // One pair of old and new position per vertex, including vertices the transform leaves in place.
  // ApplyTransform hands the list to MoveAttachedAnnotations.
  std::vector<detail::PointMove> moves;
  moves.reserve(vertices.size());
  for (EntityId id : vertices) {
    cgmath::Point3<double>& position = writer.Modify(id).As<detail::VertexData>().position;
    // A copy, because position refers into the record that the next statement overwrites.
    const cgmath::Point3<double> before = position;
    position = t.ApplyPoint(before);
    // Finite input can still overflow: a coordinate of 1e200 scaled by 1e200 exceeds the range of
    // a double and becomes infinite.
    if (!cgmath::IsFinite(position)) {
      return std::unexpected(TransformError(
          ModelError::kTransform, "resulting vertex position is outside the supported range"));
    }
    moves.push_back({before, position});
  }
  return moves;
}

/// Steps 12 and 13.
std::expected<void, ModelError> TransformGuidesAndAnnotations(MutationWriter& writer,
                                                              const TransformSubjects& subjects,
                                                              const cgmath::Affine3<double>& t) {
  for (EntityId id : subjects.guides) {
    auto& guide = writer.Modify(id).As<detail::GuideData>();
    guide.point = t.ApplyPoint(guide.point);
    // A direction goes through ApplyVector, so the translation that shifts the point leaves it
    // alone.
    guide.direction = t.ApplyVector(guide.direction);
    // The squared length is stricter than testing the components: a direction of length 1e200 is
    // finite, but its square overflows and the guide is refused.
    if (!cgmath::IsFinite(guide.point) || !std::isfinite(cgmath::LengthSquared(guide.direction))) {
      return std::unexpected(TransformError(
          ModelError::kTransform, "resulting guide geometry is outside the supported range"));
    }
  }
  for (EntityId id : subjects.annotations) {
    if (!detail::TransformAnnotation(writer.Modify(id).MutablePayload(), t)) {
      return std::unexpected(TransformError(
          ModelError::kTransform, "resulting annotation geometry is outside the supported range"));
    }
  }
  return {};
}

/// Step 17: textures stay fixed to the wholly moved faces.
void CarryTextures(MutationWriter& writer, const TransformPlan& plan,
                   std::span<const cgmath::Vector3<double>> normals,
                   const cgmath::Affine3<double>& t) {
  for (const TextureCarrier& carrier : plan.carriers) {
    // Combines the placement, reference and normal from before the move with the normal after it.
    // This must run before TurnMirroredFaces, which reads the placement written here and assumes
    // the face still has the normal in normals.
    writer.Modify(plan.boundaries.Face(carrier.face)).As<detail::FaceData>()
        .SetTexturePlacement(ProjectTextureMapping(carrier.placement, carrier.reference, carrier.normal, t,
                                                   normals[carrier.face]));
  }
}

/// A mirror leaves a wholly moved face showing its back outward; turn it over, keeping its
/// texture where it is. Turning a face leaves the other faces' normals as they were.
void TurnMirroredFaces(ModelState& state, MutationWriter& writer, const TransformPlan& plan,
                       std::span<const cgmath::Vector3<double>> normals) {
  for (std::size_t index : plan.whollyMoved) {
    const EntityId face = plan.boundaries.Face(index);
    const cgmath::Vector3<double>& normal = normals[index];
    const auto& data = state.RecordAt(face).As<detail::FaceData>();
    if (HasTexture(state, data)) {
      const std::optional<UvTransform> placement = data.TexturePlacement();
      // The vertices are already written, so this is the moved corner, unlike the reference stored
      // in a TextureCarrier.
      const cgmath::Point3<double> reference = OuterStart(state, face);
      // The identity transform with opposite normals re-expresses the mapping for the other side
      // without moving it.
      writer.Modify(face).As<detail::FaceData>()
          .SetTexturePlacement(ProjectTextureMapping(placement, reference, normal,
                                                     cgmath::Affine3<double>::Identity(), -normal));
    }
    // Covers all loops of the face, not only the outer one, so that holes turn together with the
    // outline. The ids are copied out because records are written while they are walked.
    const std::vector<EntityId> loops = state.RecordAt(face).As<detail::FaceData>().loops.ToVector();
    for (EntityId loop : loops) {
      auto& uses = writer.Modify(loop).As<detail::LoopData>().edge_uses;
      // Reversing the order and flipping each use belong together. The uses A to B, B to C, C to A
      // become C to A, B to C, A to B by order alone, which no longer connect; flipping them gives
      // A to C, C to B, B to A, the same loop run backwards.
      std::reverse(uses.begin(), uses.end());
      const std::vector<EntityId> turned = uses.ToVector();
      for (EntityId use : turned) {
        bool& reversed = writer.Modify(use).As<detail::EdgeUseData>().reversed;
        reversed = !reversed;
      }
    }
  }
}

/// Steps 19 to 21: an arc stays an arc only under a proper rigid motion of all of it.
std::expected<void, ModelError> CarryArcs(MutationWriter& writer, const detail::SortedIds& arcs,
                                          const detail::SortedIds& vertices,
                                          const cgmath::Affine3<double>& t) {
  const auto moved = [&vertices](EntityId v) {
    return std::binary_search(vertices.begin(), vertices.end(), v);
  };
  // A mirror has orthonormal axes but a negative determinant, and a scale fails the axis test; in
  // both cases all the arcs below are dissolved.
  const bool rigid = IsOrthonormal(t) && t.Determinant() > 0.0;
  for (EntityId id : arcs) {
    const auto& arc = writer.Record(id).As<detail::ArcCurveData>();
    // Starting from rigid skips the edge lookups when the transform already rules the arc out.
    // Otherwise a single edge end outside the moved vertices is enough to dissolve it.
    bool whole = rigid;
    for (EntityId edge : arc.edges) {
      if (!whole) break;
      const auto& data = writer.Record(edge).As<detail::EdgeData>();
      whole = moved(data.start) && moved(data.end);
    }
    if (!whole) {
      detail::DissolveArcCurve(writer, id);
      continue;
    }
    auto& moved = writer.Modify(id).As<detail::ArcCurveData>();
    const cgmath::Vector3<double> normal = t.ApplyVector(moved.normal);
    const cgmath::Vector3<double> xAxis = t.ApplyVector(moved.x_axis);
    // The tolerance admits axes that are slightly off unit length. Scaling back to length 1 keeps
    // such errors from building up over repeated moves.
    moved.normal = normal / cgmath::Length(normal);
    moved.x_axis = xAxis / cgmath::Length(xAxis);
    moved.center = t.ApplyPoint(moved.center);
    if (!cgmath::IsFinite(moved.center)) {
      return std::unexpected(TransformError(ModelError::kTransform,
                                            "resulting arc center is outside the supported range"));
    }
  }
  return {};
}

/// Steps 15 to 21, with the mirror turn after the texture carry.
std::expected<void, ModelError> FollowUpMovedVertices(ModelState& state, MutationWriter& writer,
                                                      std::uint64_t context,
                                                      const TransformPlan& plan,
                                                      const detail::SortedIds& vertices,
                                                      const cgmath::Affine3<double>& t) {
  // Collected before any face is turned or split, although CarryArcs uses the list last.
  auto arcs = detail::ArcsOfMovedEdges(state, plan.touched);
  if (!arcs) return std::unexpected(std::move(arcs.error()));
  // Computed from the moved positions, one normal per touched face in the order of the plan's
  // boundaries. An error here returns before any texture or loop is changed.
  const auto normals = detail::CheckMovedFaces(state, context, plan.boundaries);
  if (!normals) return std::unexpected(normals.error());
  CarryTextures(writer, plan, *normals, t);
  // Partly moved faces are not turned, as the plan lists only the wholly moved ones.
  if (t.IsMirroring()) TurnMirroredFaces(state, writer, plan, *normals);
  if (auto split = detail::SplitWarpedFaces(state, writer, context, plan.splitCandidates, plan.prior);
      !split) {
    return split;
  }
  return CarryArcs(writer, *arcs, vertices, t);
}

}  // namespace

std::expected<void, ModelError> Entities::TransformEntities(
    ModelOperation& operation, std::span<const DrawingElement> elements,
    const cgmath::Affine3<double>& transformation) {
  // The copy keeps the element list fixed during the call, whatever happens to the storage behind
  // the caller's span.
  const std::vector<DrawingElement> own(elements.begin(), elements.end());
  return ApplyTransform(operation, own, transformation, AttachedAnnotations::Follow);
}

std::expected<void, ModelError> Entities::ApplyTransform(ModelOperation& operation,
                                                         std::span<const DrawingElement> elements,
                                                         const cgmath::Affine3<double>& transformation,
                                                         AttachedAnnotations attached) {
  auto locked = detail::LockContextForEdit(*this, operation, "transformation");
  if (!locked) return std::unexpected(std::move(locked.error()));
  // Holding the shared pointer keeps the model alive until the lambda below has finished.
  const std::shared_ptr<ModelState> state = std::move(*locked);
  return detail::GuardLookups("transformation", [&]() -> std::expected<void, ModelError> {
    if (elements.empty() || !IsValidTransformation(transformation)) {
      return std::unexpected(TransformError(
          ModelError::kTransform, "transformation requires entities and a finite, invertible transform"));
    }
    auto subjects = Classify(*this, *state, elements);
    if (!subjects) return std::unexpected(std::move(subjects.error()));
    // Tested only after Classify, so an element that is foreign or cannot move is refused even for
    // the identity. The return comes before a writer exists, and nothing is marked as changed.
    if (transformation == cgmath::Affine3<double>::Identity()) return {};

    const TransformPlan plan = PlanFollowUp(*state, context_, *subjects);
    MutationWriter writer(*state);
    if (auto placed = PlaceContainers(writer, subjects->containers, transformation); !placed) {
      return placed;
    }
    auto moves = MoveVertexRecords(writer, subjects->vertices, transformation);
    if (!moves) return std::unexpected(std::move(moves.error()));
    if (auto carried = TransformGuidesAndAnnotations(writer, *subjects, transformation); !carried) {
      return carried;
    }
    // The given annotations are passed along because the step above has already transformed them.
    // The moves are given away here and must not be used afterwards.
    if (attached == AttachedAnnotations::Follow && !moves->empty()) {
      detail::MoveAttachedAnnotations(writer, *state, context_, std::move(*moves),
                                      subjects->annotations);
    }
    // With only containers, guides or annotations given, no vertex moved and there are no faces or
    // arcs to follow up.
    if (!subjects->vertices.empty()) {
      if (auto followed = FollowUpMovedVertices(*state, writer, context_, plan, subjects->vertices,
                                                transformation);
          !followed) {
        return followed;
      }
    }
    // The error returns above all leave before this commit and before the model is marked as
    // changed.
    writer.Commit();
    detail::ChangeCategories categories = kTransformChange;
    if (!subjects->containers.empty()) categories |= kContainerChange;
    // Given edges and faces count as geometry through their corners, which Classify put into the
    // vertices.
    if (!subjects->vertices.empty() || !subjects->guides.empty() || !subjects->annotations.empty()) {
      categories |= kGeometryChange;
    }
    state->MarkChanged(operation.Serial(), context_, categories);
    return {};
  });
}

}  // namespace model
