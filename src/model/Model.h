// The model of one document: a strong handle to its model state with the history queries,
// undo and redo, operation start and change taking.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Color.h"
#include "model/Entities.h"
#include "model/ImageTexture.h"
#include "model/ModelChangeSet.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/PurgeCounts.h"
#include "model/Scene.h"
#include "model/UnitSettings.h"
#include "model/Units.h"

namespace model {

namespace detail {
class ModelState;
struct HistoryLimits;
}  // namespace detail

class InstancePath;

/// A definition's id and the index of its drawing context.
struct DefinitionContext {
  EntityId definition;
  std::uint64_t context = 0;
};

class Model {
 public:
  /// Takes a built state over and brings its derived bounds up to date.
  explicit Model(std::shared_ptr<detail::ModelState>&& state);

  /// A new, empty model.
  static Model CreateEmpty();

  // Identity and history queries.
  std::uint64_t GetId() const;
  std::uint64_t GetRevision() const;
  /// Equal values mean the same history state (the document compares it with its last save).
  std::uint64_t GetHistoryRevision() const;
  bool IsRevisionApplied(std::uint64_t revision) const;
  bool CanUndo() const;
  bool CanRedo() const;
  std::optional<std::string> GetUndoName() const;
  std::optional<std::string> GetRedoName() const;
  std::uint64_t GetUndoCount() const;
  std::uint64_t GetUndoMemoryBytes() const;
  const detail::HistoryLimits& GetHistoryLimits() const;
  /// Total plugin-data bytes stored under `pluginId` (0 without an entry).
  std::uint64_t PluginDataSize(std::string_view pluginId) const;

  // Actions.
  [[nodiscard]] std::expected<ModelOperation, ModelError> BeginOperation(std::string name);
  [[nodiscard]] std::expected<ModelChangeSet, ModelError> Undo();
  [[nodiscard]] std::expected<ModelChangeSet, ModelError> Redo();
  /// The changes accumulated since the last take; none when nothing changed.
  std::optional<ModelChangeSet> TakeChanges();
  /// Brings the derived per-context bounds up to date now.
  void UpdateDerived();

  Entities RootContext() const;
  const std::shared_ptr<detail::ModelState>& State() const { return state_; }

  // Model-level data (ModelSettings.cpp).
  const model::UnitSettings& UnitSettings() const;
  model::LengthUnit LengthUnit() const;
  /// In the order the Scenes panel shows.
  const std::vector<Scene>& Scenes() const;
  const model::SceneTransition& SceneTransition() const;
  const std::map<std::string, std::string, std::less<>>& PluginData() const;
  std::optional<std::string> FindPluginData(std::string_view pluginId) const;
  /// In list order, which is the order of creation.
  std::vector<ComponentDefinition> Definitions() const;
  /// The ids of `Definitions()`, read without handles.
  std::vector<EntityId> DefinitionIds() const;
  /// The definitions of `Definitions()` as ids and context indices, read without handles.
  std::vector<DefinitionContext> DefinitionContexts() const;
  std::vector<Material> Materials() const;
  /// The layers in the order they were added. The default layer (an element without a layer
  /// is on it) is no entity and is not listed: a new model has none.
  std::vector<Layer> Layers() const;
  /// Materials that no edge, face, group or component instance of any context uses.
  std::vector<Material> UnusedMaterials() const;
  /// Whether the element (or context) the path names shows: a hidden layer on the way
  /// always hides; flag 1 shows a hidden leaf, flag 256 hidden containers on the way.
  [[nodiscard]] std::expected<bool, ModelError> IsVisible(const InstancePath& path, std::uint32_t flags) const;

  // Model-level edits inside the open operation `op`; a refused edit writes nothing.
  [[nodiscard]] std::expected<void, ModelError> SetUnitSettings(ModelOperation& op,
                                                  const model::UnitSettings& settings);
  [[nodiscard]] std::expected<void, ModelError> SetScenes(ModelOperation& op, std::vector<Scene> scenes);
  [[nodiscard]] std::expected<void, ModelError> SetSceneTransition(ModelOperation& op,
                                                     const model::SceneTransition& transition);
  /// No data removes the entry.
  [[nodiscard]] std::expected<void, ModelError> SetPluginData(ModelOperation& op, std::string_view pluginId,
                                                std::optional<std::string> data);
  /// Colour components finite within 0 to 1; a texture of 1 byte to 32 MiB with finite
  /// positive sizes.
  [[nodiscard]] std::expected<Material, ModelError> CreateMaterial(ModelOperation& op, std::string name,
                                                     const Color& color,
                                                     std::optional<ImageTexture> texture);
  /// A visible layer, listed last.
  [[nodiscard]] std::expected<Layer, ModelError> CreateLayer(ModelOperation& op, std::string name,
                                               const Color& color);
  /// Moves the layer's elements to the default layer, erases the layer and drops it from
  /// the scenes that hide it.
  [[nodiscard]] std::expected<void, ModelError> EraseLayer(ModelOperation& op, const Layer& layer);

  // Erasing and purging (Purge.cpp).
  /// Erases the definitions nothing placed in the model reaches (with their contexts), then
  /// the materials and layers nothing reached uses; scenes stop naming what was erased.
  [[nodiscard]] std::expected<PurgeCounts, ModelError> PurgeUnused(ModelOperation& op);
  /// Takes the material off everything painted with it, then erases it.
  [[nodiscard]] std::expected<void, ModelError> EraseMaterial(ModelOperation& op, const Material& material);
  /// The number of materials erased.
  [[nodiscard]] std::expected<std::uint64_t, ModelError> EraseUnusedMaterials(ModelOperation& op);
  /// A handle of the record's own kind when `id` resolves to a live entity.
  std::optional<Entity> FindEntity(EntityId id) const;
  std::optional<ComponentDefinition> FindDefinition(EntityId id) const;
  std::optional<Material> FindMaterial(EntityId id) const;

 private:
  [[nodiscard]] std::expected<ModelChangeSet, ModelError> Replay(bool forward);

  std::shared_ptr<detail::ModelState> state_;
};

}  // namespace model
