// Exploding groups and component instances: guides and annotations copied here, the other
// contents by capture and paste under the container's transformation, the container's paint,
// visibility and layer handed on, then the containers erased.
#include <algorithm>
#include <cmath>
#include <set>

#include "model/EntitySnapshot.h"
#include "model/ModelOperation.h"
#include "model/TextureCarry.h"
#include "model/src/edits/AnnotationTransforms.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using detail::ConstRecordPtr;
using detail::ConstRecordRef;
using detail::ContextList;
using detail::EntityRecord;
using detail::ModelState;
using detail::MutationWriter;
using detail::RecordPtr;
using detail::RecordRef;

/// What a container hands on to the copies of its contents.
struct ContainerTraits {
  // Leads from the definition's frame to the frame of the context that holds the container; it
  // carries guides, annotations and pasted elements alike.
  cgmath::Affine3<double> transformation;
  // Empty when the container has no paint, in which case nothing is handed on and unpainted
  // contents stay unpainted.
  std::optional<EntityId> material;
  bool hidden = false;
  std::optional<EntityId> layer;
  // The context that holds the definition's contents. The 0 is a placeholder until ReadContainer
  // fills it in.
  std::uint64_t definitionContext = 0;
};

// Follows the container to its definition and the definition to its context. The values are copied
// rather than referenced, because the records are written to while the traits are still in use.
ContainerTraits ReadContainer(const ModelState& state, EntityId id) {
  const auto& container = state.RecordAt(id).As<detail::ContainerData>();
  const auto& definition =
      state.RecordAt(container.definition).As<detail::DefinitionData>();
  return {container.transformation, container.material, container.hidden, container.layer,
          definition.context};
}

// Deleted records stay in the table with a mark, so finding an id isn't enough. An unknown id
// counts as not live and raises nothing.
bool IsLive(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  return record != nullptr && !record->IsDeleted();
}

/// Step 5.2.
void CopyGuides(ModelState& state, MutationWriter& writer, std::uint64_t context,
                const ContainerTraits& container, const std::weak_ptr<ModelState>& handle,
                std::vector<DrawingElement>& result) {
  // Taken as a copy, so that entities created and listed below can't disturb the loop.
  const std::vector<EntityId> guides = state.GetList(container.definitionContext, ContextList::Guides).ToVector();
  for (EntityId id : guides) {
    if (!IsLive(state, id)) continue;
    // A copy of the payload: the definition's own guide stays as it is for other instances that
    // share it.
    detail::GuideData guide = state.RecordAt(id).As<detail::GuideData>();
    // The point moves with the whole transformation, while the direction goes through as a vector,
    // which a translation must not shift.
    guide.point = container.transformation.ApplyPoint(guide.point);
    guide.direction = container.transformation.ApplyVector(guide.direction);
    // Inside a hidden container nothing showed, so the copy is visible only if both the guide and
    // the container were.
    guide.hidden = guide.hidden || container.hidden;
    // A layer of the guide's own wins; the container's fills the gap and may itself be empty.
    if (!guide.layer) guide.layer = container.layer;
    const EntityId copy = writer.CreateEntity(EntityKind::Guide, std::move(guide));
    writer.AddToContext(context, copy);
    result.push_back(Guide(handle, copy));
  }
}

/// Step 5.3.
std::expected<void, ModelError> CopyAnnotations(const Entities& target, ModelState& state,
                                                MutationWriter& writer,
                                                const ContainerTraits& container,
                                                std::vector<DrawingElement>& result) {
  const std::vector<EntityId> annotations =
      state.GetList(container.definitionContext, ContextList::Annotations).ToVector();
  // The first annotation that can't be transformed ends the loop with an error. Copies made before
  // it are left to the caller, whose uncommitted writer takes them back.
  for (EntityId id : annotations) {
    if (!IsLive(state, id)) continue;
    ConstRecordRef record = state.RecordAt(id);
    const EntityKind kind = record.Kind();
    // Transformed and altered as a copy, so a failure below leaves the definition's annotation
    // untouched.
    detail::EntityPayload payload = record.Payload();
    // Changes the payload in place. On failure the error names the annotation inside the
    // definition, since no copy exists yet, and the context that was to receive it.
    if (!detail::TransformAnnotation(payload, container.transformation)) {
      return std::unexpected(ModelError(ModelError::kTransform,
                                        "explode produces invalid annotation geometry", {id},
                                        {target.Context()}));
    }
    detail::VisitPayload(
        [&](auto& data) {
          using T = std::decay_t<decltype(data)>;
          // Decided per payload type at compile time: a type lacking either a layer or a hidden
          // flag goes through unchanged.
          if constexpr (detail::HasLayerField<T> && requires { data.hidden; }) {
            data.hidden = data.hidden || container.hidden;
            if (!detail::ElementLayer(data)) detail::SetElementLayer(data, container.layer);
          }
        },
        payload);
    // A plane that was active in the container stays active only if the target has no active
    // section plane at this moment. The question is asked anew for each such plane, and an
    // inactive plane stays inactive.
    if (auto* plane = detail::PayloadIf<detail::SectionPlaneData>(&payload); plane && plane->active) {
      plane->active = !target.ActiveSectionPlane().has_value();
    }
    const EntityId copy = writer.CreateEntity(kind, std::move(payload));
    writer.AddToContext(target.Context(), copy);
    result.emplace_back(target.State(), copy, kind);
  }
  return {};
}

// Answers false for no material, an unknown or deleted one, or an id of another kind. The kind is
// tested before As, which would otherwise raise on a wrong record.
bool IsTexturedMaterial(const ModelState& state, const std::optional<EntityId>& material) {
  if (!material) return false;
  ConstRecordPtr record = state.entity_table.Find(*material);
  if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Material) return false;
  return record->As<detail::MaterialData>().texture != nullptr;
}

/// Inside the container, a face without paint of its own showed the container's texture in
/// the default projection of the definition's frame. The pasted face (already carried by the
/// container's transformation, and turned over when it mirrors) gets the placement that keeps
/// the texture there; a degenerate face keeps the default projection.
std::optional<UvTransform> InheritedTexturePlacement(const ModelState& state, EntityId face,
                                                     const cgmath::Affine3<double>& t) {
  // The identity keeps the points where the paste has put them, in the target's frame and not the
  // definition's.
  const auto loops = detail::FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
  // Guards the two front() calls below, which need a first loop with at least one point.
  if (loops.empty() || loops.front().empty()) return std::nullopt;
  // The outer loop alone decides the normal; holes play no part.
  const std::optional<cgmath::Vector3<double>> normal = detail::NewellNormal(loops.front());
  if (!normal) return std::nullopt;
  // The definition's face normal: normals map by the inverse transpose, so back by the
  // transpose (the paste's turn-over makes the sign come out right for mirrors too).
  const cgmath::Vector3<double> local{cgmath::Dot(t.x_axis, *normal), cgmath::Dot(t.y_axis, *normal),
                                      cgmath::Dot(t.z_axis, *normal)};
  // Scaling changes the length, so it is divided out below. With x_axis = (-1, 0, 0) and the other
  // axes unchanged, a pasted normal (1, 0, 0) gives local = (-1, 0, 0) with length 1.
  const double length = cgmath::Length(local);
  // Written as a negated comparison so that NaN is refused along with zero; a collapsed or
  // overflowing transformation ends here before the division.
  if (!(length > 0.0) || !std::isfinite(length)) return std::nullopt;
  // One point of the face fixes the plane together with the normal; any corner would do, and the
  // first is known to exist.
  const cgmath::Point3<double>& corner = loops.front().front();
  // The normal as it stood before the paste turned a mirrored face over. In the mirror example
  // above, normal is (1, 0, 0) and carried is (-1, 0, 0).
  const cgmath::Vector3<double> carried = t.IsMirroring() ? -*normal : *normal;
  // Starts from no placement, meaning the default projection, on the face's plane in the
  // definition. The corner goes back through the inverse so that it and the local normal belong to
  // the same frame.
  std::optional<UvTransform> placement = ProjectTextureMapping(
      std::nullopt, t.Inverse().ApplyPoint(corner), local / length, t, carried);
  // The first projection ended on the side facing carried. A second one, in place and without a
  // transformation, brings the placement to the opposite side, which is the way the turned face
  // now looks.
  if (t.IsMirroring()) {
    placement = ProjectTextureMapping(placement, corner, carried,
                                      cgmath::Affine3<double>::Identity(), -carried);
  }
  return placement;
}

/// Step 5.4's hand-on: what a pasted element lacks it takes from the container. Faces of a
/// mirroring container were already turned outward by the paste's transform.
void HandOn(ModelState& state, MutationWriter& writer, const DrawingElement& element,
            const ContainerTraits& container) {
  // The placement must be settled before the material is handed on below. Afterwards the face
  // would have a material, and the test for a face without paint would no longer recognise it.
  if (element.Kind() == EntityKind::Face) {
    const auto& face = state.RecordAt(element.Id()).As<detail::FaceData>();
    // A face with its own material or placement keeps its look. An untextured container material
    // needs no placement, because plain colour has no position.
    if (!face.Material() && !face.TexturePlacement() &&
        IsTexturedMaterial(state, container.material)) {
      // Without a placement nothing is written and the face falls back to the default projection,
      // still taking the material below.
      if (const std::optional<UvTransform> placement =
              InheritedTexturePlacement(state, element.Id(), container.transformation)) {
        writer.Modify(element.Id()).As<detail::FaceData>().SetTexturePlacement(*placement);
      }
    }
  }
  // Works on the pasted element itself. A nested container takes the paint, hidden flag and layer
  // as a whole, and the contents of its definition aren't touched.
  detail::VisitPayload(
      [&](auto& data) {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, detail::ContainerData> ||
                      std::is_same_v<T, detail::FaceData> || std::is_same_v<T, detail::EdgeData>) {
          // Paint the element brought along wins over the container's.
          if (!detail::ElementMaterial(data)) detail::SetElementMaterial(data, container.material);
          data.hidden = data.hidden || container.hidden;
        }
        // Kept apart from the test above because more kinds may have a layer than take paint;
        // those get the layer alone.
        if constexpr (detail::HasLayerField<T>) {
          if (!detail::ElementLayer(data)) detail::SetElementLayer(data, container.layer);
        }
      },
      writer.Modify(element.Id()).MutablePayload());
}

}  // namespace

// Returns the copies container by container: guides first, then annotations, then pasted elements.
// Contents are lifted by one level, so a group inside an exploded group comes out as a group.
std::expected<std::vector<DrawingElement>, ModelError> Entities::Explode(
    ModelOperation& operation, std::span<const DrawingElement> containers) {
  auto locked = detail::LockContextForEdit(*this, operation, "explode");
  if (!locked) return std::unexpected(std::move(locked.error()));
  // The shared pointer keeps the state alive for the whole edit, while the handles given out hold
  // weak ones.
  const std::shared_ptr<ModelState> state = std::move(*locked);
  using Result = std::expected<std::vector<DrawingElement>, ModelError>;
  return detail::GuardLookups("explode", [&]() -> Result {
    // An empty request is an error rather than an edit that does nothing.
    if (containers.empty()) {
      return std::unexpected(ModelError(ModelError::kInvalidEntity, "explode requires containers"));
    }
    std::vector<DrawingElement> order;
    std::set<EntityId> seen;
    // All containers are checked before the first write, so one bad element refuses the whole
    // call.
    for (const DrawingElement& element : containers) {
      // Contains comes first, so the record lookup is reached only for elements of this context.
      // The last test refuses a handle whose kind disagrees with the stored record.
      if (!Contains(element) ||
          (element.Kind() != EntityKind::ComponentInstance && element.Kind() != EntityKind::Group) ||
          state->RecordAt(element.Id()).Kind() != element.Kind()) {
        return std::unexpected(
            ModelError(ModelError::kInvalidEntity, "container is outside the drawing context"));
      }
      // A container named twice is exploded once, at its first place: A, B, A becomes A, B. A
      // second pass would duplicate its contents and then try to erase it again.
      if (seen.insert(element.Id()).second) order.push_back(element);
    }

    // Returning before Commit, by an error or an exception, makes the writer roll back what was
    // written through it.
    MutationWriter writer(*state);
    std::vector<DrawingElement> result;
    for (const DrawingElement& element : order) {
      // Read afresh for every container, so two instances of one definition each use their own
      // transformation, paint and layer.
      const ContainerTraits container = ReadContainer(*state, element.Id());
      CopyGuides(*state, writer, context_, container, state_, result);
      if (auto copied = CopyAnnotations(*this, *state, writer, container, result); !copied) {
        return std::unexpected(std::move(copied.error()));
      }
      const Entities inside(state_, container.definitionContext);
      const std::vector<DrawingElement> elements = inside.Elements();
      // Nothing to paste, for instance when the definition held just guides. The container is
      // still erased below, because it remains in order.
      if (elements.empty()) continue;
      // The contents are captured in the definition's frame; the paste then applies the
      // container's transformation once.
      auto snapshot = EntitySnapshot::Capture(inside, elements);
      if (!snapshot) return std::unexpected(std::move(snapshot.error()));
      auto pasted = PasteEntities(operation, *snapshot, container.transformation);
      if (!pasted) return std::unexpected(std::move(pasted.error()));
      // Only pasted elements need this step, as guides and annotations took over their layer and
      // visibility while being copied.
      for (const DrawingElement& copy : *pasted) HandOn(*state, writer, copy, container);
      result.insert(result.end(), pasted->begin(), pasted->end());
    }
    // Erasing waits until all containers are copied, so instances that share a definition have
    // read its contents before any of them goes.
    for (const DrawingElement& element : order) {
      if (auto erased = Erase(operation, element); !erased) {
        return std::unexpected(std::move(erased.error()));
      }
    }
    writer.Commit();
    // One change mark covers the whole explode, set after the commit so that a failed call never
    // reports a change.
    state->MarkChanged(operation.Serial(), context_,
                       kGeometryChange | kContainerChange | kMaterialChange | kTransformChange |
                           kVisibilityChange);
    return result;
  });
}

}  // namespace model
