// Erasing unused definitions, materials and layers, erasing one material, and finding an
// entity by id.
#include <algorithm>
#include <unordered_set>

#include "model/Model.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/entities/ModelLevelEdits.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using detail::ContainerData;
using detail::DefinitionData;
using detail::DrawingContextData;
using detail::EdgeData;
using detail::EntityPayload;
using detail::FaceData;
using detail::ModelState;

// Returns nullopt both for an unpainted element and for a payload that cannot carry paint; callers
// cannot tell the two apart and need not. Only edges, faces and containers can yield an id.
std::optional<EntityId> MaterialOf(const EntityPayload& payload) {
  return detail::VisitPayload(
      [](const auto& data) -> std::optional<EntityId> {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, EdgeData> || std::is_same_v<T, FaceData> ||
                      std::is_same_v<T, ContainerData>) {
          return detail::ElementMaterial(data);
        } else {
          return std::nullopt;
        }
      },
      payload);
}

// Covers each payload type with a layer field, which is a wider set than MaterialOf accepts:
// guides, texts, dimensions and section planes have a layer but no material.
std::optional<EntityId> LayerOf(const EntityPayload& payload) {
  return detail::VisitPayload(
      [](const auto& data) -> std::optional<EntityId> {
        if constexpr (detail::HasLayerField<std::decay_t<decltype(data)>>) {
          return detail::ElementLayer(data);
        } else {
          return std::nullopt;
        }
      },
      payload);
}

/// The live record of `id`, or null.
detail::ConstRecordPtr LiveRecord(const ModelState& state, EntityId id) {
  detail::ConstRecordPtr record = state.entity_table.Find(id);
  return record != nullptr && !record->IsDeleted() ? record : nullptr;
}

/// The contexts that containers placed from the root reach, and the definitions they place.
struct Reach {
  // Indexed by context number, with the same length as the model's context list.
  std::vector<bool> contexts;
  // Holds raw id values. A definition is entered as soon as a live container names it, before its
  // own record is looked up.
  std::unordered_set<std::uint64_t> definitions;
};

// An explicit stack: nesting depth comes from files.
Reach ReachFromRoot(const ModelState& state) {
  Reach reach{std::vector<bool>(state.contexts.size(), false), {}};
  // Context 0 is the root and the only starting point, so the state must have at least that
  // context.
  std::vector<std::uint64_t> stack{0};
  while (!stack.empty()) {
    const std::uint64_t context = stack.back();
    stack.pop_back();
    reach.contexts[context] = true;
    const DrawingContextData& contents = state.contexts[context];
    // Instances and groups are both containers that place a definition, so both lists lead further
    // down.
    for (const detail::IdList* list : {&contents.instances, &contents.groups}) {
      for (EntityId id : *list) {
        detail::ConstRecordPtr record = LiveRecord(state, id);
        const auto* container =
            record != nullptr ? record->If<ContainerData>() : nullptr;
        if (container == nullptr) continue;
        // Insertion doubles as the visited test. If the root holds two instances of definition 7,
        // the first enters 7 and pushes its context, and the second stops here. This also ends the
        // walk when definitions place each other in a circle.
        if (!reach.definitions.insert(container->definition.GetValue()).second) continue;
        detail::ConstRecordPtr definition = LiveRecord(state, container->definition);
        const auto* data =
            definition != nullptr ? definition->If<DefinitionData>() : nullptr;
        // The context number is used as an index when it is popped, so one that is out of range
        // must not reach the stack.
        if (data != nullptr && data->context < state.contexts.size()) {
          stack.push_back(data->context);
        }
      }
    }
  }
  return reach;
}

}  // namespace

// Erases what the root does not reach, in one commit, and returns how many definitions, materials
// and layers went. Entities erased along with a definition are not counted.
std::expected<PurgeCounts, ModelError> Model::PurgeUnused(ModelOperation& op) {
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return std::unexpected(ok.error());
  const ModelState& state = *state_;
  const Reach reach = ReachFromRoot(state);

  std::unordered_set<std::uint64_t> usedLayers;
  std::unordered_set<std::uint64_t> usedMaterials;
  // Contents of unreached definitions are about to be erased, so they do not count as users. A
  // layer that appears only inside such a definition is purged in the same call, with no second
  // run needed.
  for (std::uint64_t c = 0; c < state.contexts.size(); ++c) {
    if (!reach.contexts[c]) continue;
    const DrawingContextData& contents = state.contexts[c];
    for (const detail::IdList* list :
         {&contents.elements, &contents.guides, &contents.annotations}) {
      for (EntityId id : *list) {
        detail::ConstRecordPtr record = LiveRecord(state, id);
        if (record == nullptr) continue;
        if (const std::optional<EntityId> layer = LayerOf(record->Payload())) {
          usedLayers.insert(layer->GetValue());
        }
        // Guides and annotations are scanned for their layers only; paint is looked for on the
        // elements list.
        if (list != &contents.elements) continue;
        if (const std::optional<EntityId> material = MaterialOf(record->Payload())) {
          usedMaterials.insert(material->GetValue());
        }
      }
    }
  }

  // The three lists are filled completely before the first deletion, because deleting removes ids
  // from the lists being walked here.
  std::vector<EntityId> definitions;
  for (EntityId id : state.definitions) {
    if (!reach.definitions.contains(id.GetValue())) definitions.push_back(id);
  }
  std::vector<EntityId> materials;
  for (EntityId id : state.materials) {
    if (!usedMaterials.contains(id.GetValue())) materials.push_back(id);
  }
  std::vector<EntityId> layers;
  for (EntityId id : state.layers) {
    if (!usedLayers.contains(id.GetValue())) layers.push_back(id);
  }
  const PurgeCounts counts{definitions.size(), materials.size(), layers.size()};
  // Returns before a writer is opened or a change is marked, so a purge that finds nothing leaves
  // no trace.
  if (counts == PurgeCounts{}) return counts;

  detail::MutationWriter writer(*state_);
  // Erased section planes and layers, which scenes may name.
  std::vector<EntityId> erasedForScenes(layers.begin(), layers.end());
  for (EntityId definition : definitions) {
    // Read while the definition still exists; its record is deleted at the end of this pass.
    const std::uint64_t context =
        writer.Record(definition).As<DefinitionData>().context;
    // Erasing takes ids out of the lists, so walk a copy.
    const DrawingContextData contents = state_->contexts[context];
    for (const detail::IdList* list :
         {&contents.edge_uses, &contents.loops, &contents.faces, &contents.curves, &contents.edges,
          &contents.vertices, &contents.instances, &contents.groups, &contents.guides,
          &contents.annotations}) {
      for (EntityId id : *list) {
        // The kind has to be read before the entity is deleted on the next line.
        if (writer.Record(id).Kind() == EntityKind::SectionPlane) erasedForScenes.push_back(id);
        writer.DeleteEntity(id);
      }
    }
    writer.DeleteEntity(definition);
    // `contents` is the copy made before the deletions, so this is the context's state at the
    // start of the pass. A context that was already retired is not retired again.
    if (contents.alive) writer.RetireContext(context);
  }
  for (EntityId id : materials) writer.DeleteEntity(id);
  for (EntityId id : layers) writer.DeleteEntity(id);
  // Section planes were appended after the layers, definition by definition, so the ids are out of
  // order until this sort.
  std::sort(erasedForScenes.begin(), erasedForScenes.end());
  // Uses the same writer, so the scenes lose the erased ids in the commit that erases them.
  detail::DropErasedFromScenes(writer, erasedForScenes);
  writer.Commit();
  state_->MarkChanged(op.Serial(), 0, kNameChange);
  return counts;
}

// Users of the material are kept and become unpainted. Their paint is cleared before the material
// is deleted, within one commit, so no element is left naming a missing material.
std::expected<void, ModelError> Model::EraseMaterial(ModelOperation& op, const Material& material) {
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return ok;
  if (material.State().lock() != state_ ||
      detail::LiveRecordOfKind(*state_, material.Id(), EntityKind::Material) == nullptr) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "material must belong to this model"));
  }
  // The context is kept with the id because the change marks after the commit are made per
  // context.
  struct User {
    EntityId id;
    std::uint64_t context;
  };
  std::vector<User> users;
  // Scans all contexts, not just those reached from the root: an unplaced definition still exists
  // after this edit, and its elements must not keep the erased id.
  for (std::uint64_t c = 0; c < state_->contexts.size(); ++c) {
    for (EntityId id : state_->contexts[c].elements) {
      detail::ConstRecordPtr record = LiveRecord(*state_, id);
      if (record != nullptr && MaterialOf(record->Payload()) == material.Id()) {
        users.push_back({id, c});
      }
    }
  }
  detail::MutationWriter writer(*state_);
  for (const User& user : users) {
    detail::VisitPayload(
        [](auto& data) {
          using T = std::decay_t<decltype(data)>;
          if constexpr (std::is_same_v<T, EdgeData> || std::is_same_v<T, FaceData> ||
                        std::is_same_v<T, ContainerData>) {
            detail::SetElementMaterial(data, std::nullopt);
          }
        },
        writer.Modify(user.id).MutablePayload());
  }
  writer.DeleteEntity(material.Id());
  writer.Commit();
  // Marks follow the commit. Three users in context 5 mark context 5 three times; the last mark,
  // on context 0, reports the change to the material names.
  for (const User& user : users) state_->MarkChanged(op.Serial(), user.context, kMaterialChange);
  state_->MarkChanged(op.Serial(), 0, kNameChange);
  return {};
}

std::expected<std::uint64_t, ModelError> Model::EraseUnusedMaterials(ModelOperation& op) {
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return std::unexpected(ok.error());
  // Held as a separate list, so deleting materials does not disturb the loop. As nothing uses
  // them, no element has to be repainted, unlike in EraseMaterial.
  const std::vector<EntityId> unused = detail::UnusedMaterialIds(*state_);
  if (unused.empty()) return 0;
  detail::MutationWriter writer(*state_);
  for (EntityId id : unused) writer.DeleteEntity(id);
  writer.Commit();
  state_->MarkChanged(op.Serial(), 0, kNameChange);
  return unused.size();
}

// Accepts an id of any kind and takes the handle's kind from the record. Deleted and unknown ids
// both give nullopt.
std::optional<Entity> Model::FindEntity(EntityId id) const {
  detail::ConstRecordPtr record = LiveRecord(*state_, id);
  if (record == nullptr) return std::nullopt;
  return Entity(state_, id, record->Kind());
}

// A live id of another kind gives nullopt, not an error, so a caller may try an id whose kind it
// does not know.
std::optional<ComponentDefinition> Model::FindDefinition(EntityId id) const {
  if (detail::LiveRecordOfKind(*state_, id, EntityKind::ComponentDefinition) == nullptr) {
    return std::nullopt;
  }
  return ComponentDefinition(state_, id);
}

std::optional<Material> Model::FindMaterial(EntityId id) const {
  if (detail::LiveRecordOfKind(*state_, id, EntityKind::Material) == nullptr) return std::nullopt;
  return Material(state_, id);
}

}  // namespace model
