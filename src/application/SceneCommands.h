// The scene commands' pieces: default names, the hidden layers, the pure list edits, the
// common tail that replaces the list, the transition settings and applying a shown scene.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/CommandFramework.h"
#include "application/EditHost.h"
#include "application/SectionState.h"
#include "document/DocumentError.h"
#include "model/Camera.h"
#include "model/Id.h"
#include "model/Model.h"
#include "model/Scene.h"

namespace application {

using SceneList = std::vector<model::Scene>;
using SceneListResult = std::expected<SceneList, document::DocumentError>;

/// The model id and revision right after the last scene shown with a change.
struct ShowSceneMemo {
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
};

struct SceneLayersRequest {
  std::uint64_t index = 0;
  bool save = false;
};
struct SceneRenameRequest {
  std::uint64_t index = 0;
  std::string name;
};
struct SceneMoveRequest {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

/// "Scene N" with the first N from the count plus one that no scene is named.
[[nodiscard]] std::string DefaultSceneName(const SceneList& scenes);
/// The ids of the hidden layers in the model's layer order.
[[nodiscard]] std::vector<model::EntityId> HiddenLayerIds(const model::Model& model);

// Pure list edits; an index past the end is "There is no such scene" (code 5).
[[nodiscard]] SceneListResult WithAddedScene(SceneList scenes, const model::Camera& camera,
                                             std::vector<model::EntityId> hiddenLayers,
                                             const SectionState& sections);
[[nodiscard]] SceneListResult WithUpdatedScene(SceneList scenes, std::uint64_t index, const model::Camera& camera,
                                               std::vector<model::EntityId> hiddenLayers,
                                               const SectionState& sections);
[[nodiscard]] SceneListResult WithSceneLayersSaved(SceneList scenes, const SceneLayersRequest& request,
                                                   std::vector<model::EntityId> hiddenLayers);
/// An empty name is "A scene needs a name"; one that is not UTF-8 is refused too.
[[nodiscard]] SceneListResult WithRenamedScene(SceneList scenes, const SceneRenameRequest& request);
[[nodiscard]] SceneListResult WithoutScene(SceneList scenes, std::uint64_t index);
/// Takes the scene out at `from` and puts it at `to`.
[[nodiscard]] SceneListResult WithMovedScene(SceneList scenes, const SceneMoveRequest& request);

/// Replaces the model's list by `list` in one step named `stepName` when it differs: the tool
/// operation is cancelled and the session synchronises; an equal list does nothing at all.
[[nodiscard]] std::expected<void, document::DocumentError> CommitSceneList(CommandContext& context, EditHost& host,
                                                                          std::string_view stepName,
                                                                          SceneListResult list);
/// One model operation that replaces the scene list.
[[nodiscard]] std::expected<void, document::DocumentError> ApplySceneList(model::Model& model,
                                                                         std::string_view stepName,
                                                                         SceneList scenes);
/// One model operation "Change scene transitions".
[[nodiscard]] std::expected<void, document::DocumentError> ApplySceneTransition(
    model::Model& model, const model::SceneTransition& transition);

/// Whether showing `scene` would change the layer visibility or the active section planes.
[[nodiscard]] bool SceneWouldChangeModel(const model::Model& model, const model::Scene& scene);
/// Applies the scene's section state and saved layers in "Show scene", amended into the newest
/// history entry when `amendRevision` is the model's revision.
[[nodiscard]] std::expected<void, document::DocumentError> ApplyScene(model::Model& model,
                                                                     const model::Scene& scene,
                                                                     std::optional<std::uint64_t> amendRevision);

}  // namespace application
