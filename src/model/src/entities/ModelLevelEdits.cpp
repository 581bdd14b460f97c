// Shared steps of the model-level edits: the operation check, unused materials and the
// scene references of erased entities.
#include "model/src/entities/ModelLevelEdits.h"

#include <algorithm>
#include <unordered_set>

#include "model/ModelOperation.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {
namespace {

/// Removes the erased ids from `ids`; true when some were removed.
bool RemoveErased(std::vector<EntityId>& ids, std::span<const EntityId> erased) {
  // The binary search needs erased in ascending order, while ids may be in any order and keeps it.
  // Taking {2, 5} out of {7, 2, 9} leaves {7, 9}.
  const auto end = std::remove_if(ids.begin(), ids.end(), [&](EntityId id) {
    return std::binary_search(erased.begin(), erased.end(), id);
  });
  if (end == ids.end()) return false;
  ids.erase(end, ids.end());
  return true;
}

}  // namespace

[[nodiscard]] std::expected<void, ModelError> CheckModelOperation(const ModelState& state,
                                                    const ModelOperation& op) {
  const std::shared_ptr<ModelState> owner = op.State().lock();
  // An expired operation handle locks to null, which never equals the address of state. The serial
  // test then turns away an operation of this model that is no longer the open one.
  if (owner.get() != &state || !state.IsOperationActive(op.Serial())) {
    return std::unexpected(OperationError("invalid model operation"));
  }
  return {};
}

std::vector<EntityId> UnusedMaterialIds(const ModelState& state) {
  std::unordered_set<std::uint64_t> used;
  for (const DrawingContextData& contents : state.contexts) {
    for (EntityId id : contents.elements) {
      ConstRecordPtr record = state.entity_table.Find(id);
      // Deleted elements do not count, so a material that only they refer to is reported as
      // unused.
      if (record == nullptr || record->IsDeleted()) continue;
      const std::optional<EntityId> material = VisitPayload(
          [](const auto& payload) -> std::optional<EntityId> {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, EdgeData> || std::is_same_v<T, FaceData> ||
                          std::is_same_v<T, ContainerData>) {
              return detail::ElementMaterial(payload);
            } else {
              return std::nullopt;
            }
          },
          record->Payload());
      if (material) used.insert(material->GetValue());
    }
  }
  std::vector<EntityId> unused;
  for (EntityId id : state.materials) {
    if (!used.contains(id.GetValue())) unused.push_back(id);
  }
  return unused;
}

void DropErasedFromScenes(MutationWriter& writer, std::span<const EntityId> erased) {
  // Edits a copy, and the writer receives the whole list only if some scene really changed.
  std::vector<Scene> scenes = writer.State().scenes;
  bool changed = false;
  for (Scene& scene : scenes) {
    // The compound assignment runs the removal for each list even when changed is already true; a
    // short-circuiting test would skip it. An unset list stays unset, and one that loses its last
    // id stays set but empty.
    if (scene.hidden_layers) changed |= RemoveErased(*scene.hidden_layers, erased);
    if (scene.sections) changed |= RemoveErased(scene.sections->active_planes, erased);
  }
  if (changed) writer.SetScenes(std::move(scenes));
}

}  // namespace model::detail
