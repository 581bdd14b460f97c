// The model's own data: unit settings, scenes, scene transition and model plugin data, the
// definition, material and layer lists, material and layer creation, layer erasure, and the
// visibility of an element along an instance path.
#include <cmath>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/entities/LayerUsage.h"
#include "model/src/entities/ModelLevelEdits.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

// Builds one handle per id, in the order of `ids`: ids 4 and 9 give handles to 4 and then 9. `Ids`
// needs only size() and iteration, so the stored id lists and a plain vector both fit. No id is
// looked up here, so the caller must pass ids that already name entities of the handle's kind.
template <typename Handle, typename Ids>
std::vector<Handle> HandlesOf(const std::shared_ptr<detail::ModelState>& state, const Ids& ids) {
  std::vector<Handle> handles;
  handles.reserve(ids.size());
  for (EntityId id : ids) handles.emplace_back(state, id);
  return handles;
}

// The isfinite tests are needed beside the sign tests, because infinity is greater than zero and
// would otherwise pass as a size. An image of exactly kMaxTextureBytes is accepted; an empty one
// is not.
bool IsValidTexture(const ImageTexture& texture) {
  return !texture.image.empty() && texture.image.size() <= Material::kMaxTextureBytes &&
         std::isfinite(texture.width) && texture.width > 0.0 && std::isfinite(texture.height) &&
         texture.height > 0.0;
}

}  // namespace

// --- Reads ---------------------------------------------------------------------------------

const UnitSettings& Model::UnitSettings() const { return state_->unit_settings; }

// Inside this class the bare name LengthUnit means the method, so the enum has to be written as
// model::LengthUnit in the cast.
LengthUnit Model::LengthUnit() const {
  return static_cast<model::LengthUnit>(state_->unit_settings.length_unit);
}

const std::vector<Scene>& Model::Scenes() const { return state_->scenes; }

const SceneTransition& Model::SceneTransition() const { return state_->scene_transition; }

const std::map<std::string, std::string, std::less<>>& Model::PluginData() const {
  return state_->plugin_data;
}

// Gives a copy of the data, or nullopt when the id has no entry. SetPluginData compares this
// result with the requested data to recognise an edit that changes nothing.
std::optional<std::string> Model::FindPluginData(std::string_view pluginId) const {
  return detail::FindPluginData(state_->plugin_data, pluginId);
}

std::vector<ComponentDefinition> Model::Definitions() const {
  return HandlesOf<ComponentDefinition>(state_, state_->definitions);
}

std::vector<EntityId> Model::DefinitionIds() const { return state_->definitions.ToVector(); }

// Pairs each definition with the context that holds its contents, in the order of DefinitionIds().
// The payload read is the checked one: an id in the list that is not a live definition stops the
// process instead of being skipped.
std::vector<DefinitionContext> Model::DefinitionContexts() const {
  std::vector<DefinitionContext> result;
  result.reserve(state_->definitions.size());
  for (const EntityId id : state_->definitions) {
    result.push_back(
        {id, detail::ReadPayload<detail::DefinitionData>(*state_, id, EntityKind::ComponentDefinition).context});
  }
  return result;
}

std::vector<Material> Model::Materials() const {
  return HandlesOf<Material>(state_, state_->materials);
}

std::vector<Layer> Model::Layers() const { return HandlesOf<Layer>(state_, state_->layers); }

std::vector<Material> Model::UnusedMaterials() const {
  return HandlesOf<Material>(state_, detail::UnusedMaterialIds(*state_));
}

// An error means the path cannot be judged; false means that it can and something on it is not
// shown. Bit 0x100 of `flags` ignores the hidden flag of the steps and bit 1 that of the leaf, so
// 0x101 ignores both. No bit overrides an invisible layer.
std::expected<bool, ModelError> Model::IsVisible(const InstancePath& path,
                                                 std::uint32_t flags) const {
  const ModelError invalidPath(ModelError::kInvalidEntity, "invalid drawing element path");
  if (!path.IsValid() || path.IsRoot()) return std::unexpected(invalidPath);
  // A valid path holds its model's handles only, so any of them names the path's model.
  const std::optional<DrawingElement> leaf = path.Leaf();
  // A path that is not the root has a step or a leaf, so the leaf can be dereferenced when there
  // are no steps.
  const Entity& first = path.Steps().empty() ? *leaf : path.Steps().front();
  if (first.State().lock() != state_) return std::unexpected(invalidPath);

  // The leaf is checked before the visibility of the steps, so an unsuitable leaf is reported as
  // an error even when an enclosing step is hidden.
  if (leaf && (!leaf->AsDrawingElement() || leaf->Kind() == EntityKind::ComponentDefinition)) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "path must end in a drawing element"));
  }
  // One step that is not shown hides everything below it, so the first such step settles the
  // answer.
  for (const DrawingElement& step : path.Steps()) {
    if (!step.IsLayerVisible()) return false;
    if (step.IsHidden() && (flags & 0x100) == 0) return false;
  }
  // A path of steps alone is as visible as its steps, which have all passed by now.
  if (!leaf) return true;
  if (!leaf->IsLayerVisible()) return false;
  // With flags 0 a hidden leaf gives false; with flags 1 it gives true, provided that its layer
  // and all steps passed above.
  if (leaf->IsHidden()) return (flags & 1) != 0;
  return true;
}

// --- Edits ---------------------------------------------------------------------------------

std::expected<void, ModelError> Model::SetUnitSettings(ModelOperation& op,
                                                       const model::UnitSettings& settings) {
  // The edits of this class share one order: check the operation, check the arguments, return
  // early if nothing would change, and only then open a writer. A rejected or empty edit therefore
  // leaves the state untouched.
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return ok;
  if (!settings.IsValid()) return std::unexpected(detail::OperationError("invalid unit settings"));
  if (settings == state_->unit_settings) return {};
  detail::MutationWriter writer(*state_);
  writer.SetUnitSettings(settings);
  writer.Commit();
  return {};
}

// Replaces the whole list; there is no merging with the stored scenes. One invalid scene rejects
// the call before anything is written.
std::expected<void, ModelError> Model::SetScenes(ModelOperation& op, std::vector<Scene> scenes) {
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return ok;
  for (const Scene& scene : scenes) {
    if (!scene.IsValid()) return std::unexpected(detail::OperationError("invalid scene"));
  }
  // Compares content and order, so the same scenes in another order count as a change. This must
  // come before the move below, which empties `scenes`.
  if (scenes == state_->scenes) return {};
  detail::MutationWriter writer(*state_);
  writer.SetScenes(std::move(scenes));
  writer.Commit();
  return {};
}

std::expected<void, ModelError> Model::SetSceneTransition(
    ModelOperation& op, const model::SceneTransition& transition) {
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return ok;
  if (!transition.IsValid()) {
    return std::unexpected(detail::OperationError("invalid scene transition"));
  }
  if (transition == state_->scene_transition) return {};
  detail::MutationWriter writer(*state_);
  writer.SetSceneTransition(transition);
  writer.Commit();
  return {};
}

std::expected<void, ModelError> Model::SetPluginData(ModelOperation& op, std::string_view pluginId,
                                                     std::optional<std::string> data) {
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return ok;
  if (pluginId.empty()) {
    return std::unexpected(detail::OperationError("plugin data needs a plugin id"));
  }
  // Two absent values compare equal, so passing nullopt for an id that has no entry ends here
  // without a write.
  if (FindPluginData(pluginId) == data) return {};
  detail::MutationWriter writer(*state_);
  writer.SetModelPluginData(std::string(pluginId), std::move(data));
  writer.Commit();
  return {};
}

std::expected<Material, ModelError> Model::CreateMaterial(ModelOperation& op, std::string name,
                                                          const Color& color,
                                                          std::optional<ImageTexture> texture) {
  // The check yields expected<void>, which cannot be returned as expected<Material>, so its error
  // is wrapped again.
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return std::unexpected(ok.error());
  if (!detail::IsNormalizedColor(color)) {
    return std::unexpected(detail::OperationError("material color must be finite and normalized"));
  }
  if (texture && !IsValidTexture(*texture)) {
    return std::unexpected(detail::OperationError("invalid material texture"));
  }
  std::shared_ptr<const ImageTexture> shared;
  // Moves the image bytes out of the parameter, so this must follow the validation above. Without
  // a texture the pointer stays null.
  if (texture) shared = std::make_shared<const ImageTexture>(std::move(*texture));
  detail::MutationWriter writer(*state_);
  const EntityId id = writer.CreateEntity(
      EntityKind::Material, detail::MaterialData{std::move(name), color, std::move(shared), {}});
  // Creating the entity does not list it. This adds the id to the materials list under context 0,
  // in the same commit, so that the material and its listing appear together.
  writer.SetMember(0, detail::ContextList::Materials, id, true);
  writer.Commit();
  return Material(state_, id);
}

std::expected<Layer, ModelError> Model::CreateLayer(ModelOperation& op, std::string name,
                                                    const Color& color) {
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return std::unexpected(ok.error());
  if (!detail::IsNormalizedColor(color)) {
    return std::unexpected(detail::OperationError("layer color must be finite and normalized"));
  }
  detail::MutationWriter writer(*state_);
  // As with a material, creation and listing are two steps of one writer and are committed
  // together.
  const EntityId id =
      writer.CreateEntity(EntityKind::Layer, detail::LayerData{std::move(name), color, true});
  writer.SetMember(0, detail::ContextList::Layers, id, true);
  writer.Commit();
  return Layer(state_, id);
}

// Elements on the layer are kept and end up with no layer. Clearing their references, deleting the
// layer and updating the scenes share one commit.
std::expected<void, ModelError> Model::EraseLayer(ModelOperation& op, const Layer& layer) {
  if (auto ok = detail::CheckModelOperation(*state_, op); !ok) return ok;
  // The model is compared first because an id has meaning only within its own model: layer 12 of
  // another model could match an unrelated entity here.
  if (layer.State().lock() != state_ ||
      detail::LivePayload<detail::LayerData>(*state_, layer.Id(), EntityKind::Layer) == nullptr) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "layer must belong to this model"));
  }
  // Collected before the writer opens, so the loop below walks a finished list while it changes
  // the elements.
  const detail::LayerUsage usage = detail::ElementsOnLayer(*state_, layer.Id());
  detail::MutationWriter writer(*state_);
  for (EntityId id : usage.elements) {
    detail::VisitPayload(
        [](auto& payload) {
          // The visitor is compiled for each payload type, and this test drops the call for types
          // that have no layer to set.
          if constexpr (detail::HasLayerField<std::decay_t<decltype(payload)>>) {
            detail::SetElementLayer(payload, std::nullopt);
          }
        },
        writer.Modify(id).MutablePayload());
  }
  writer.DeleteEntity(layer.Id());
  // A scene must not keep naming the erased layer: readers of saved models map every
  // scene id to an entity.
  const EntityId erased[] = {layer.Id()};
  detail::DropErasedFromScenes(writer, erased);
  writer.Commit();
  return {};
}

}  // namespace model
