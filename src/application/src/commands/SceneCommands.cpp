// The scene list edits, their common tail, the transition settings and applying a scene.
#include "application/SceneCommands.h"

#include <algorithm>
#include <utility>

#include "application/src/commands/OperationFrame.h"

namespace application {
namespace {

using Result = std::expected<void, document::DocumentError>;

// Edits the scene list by value: each With function takes a copy, changes it and returns it or an
// error, leaving the model alone. CommitSceneList then compares the new list with the model's and,
// only if they differ, cancels the tool and stores the whole list in one operation. Showing a
// scene is separate: SceneWouldChangeModel tells whether layers or sections would change, and
// ApplyScene changes them.
bool Contains(const std::vector<model::EntityId>& ids, model::EntityId id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The index is unsigned, so this one comparison covers every bad value, and an empty list refuses
// index 0.
Result CheckIndex(const SceneList& scenes, std::uint64_t index) {
  if (index >= scenes.size()) return detail::Refuse("There is no such scene");
  return {};
}

bool SameList(const SceneList& a, const SceneList& b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

}  // namespace

std::string DefaultSceneName(const SceneList& scenes) {
  // Counting starts after the list's size and skips taken names. With "Scene 1" and "Scene 3" the
  // size is 2, so "Scene 3" is tried first, found taken, and "Scene 4" is returned.
  for (std::uint64_t n = scenes.size() + 1;; ++n) {
    std::string name = "Scene " + std::to_string(n);
    const bool taken = std::any_of(scenes.begin(), scenes.end(), [&](const model::Scene& s) { return s.name == name; });
    if (!taken) return name;
  }
}

std::vector<model::EntityId> HiddenLayerIds(const model::Model& model) {
  std::vector<model::EntityId> hidden;
  for (const model::Layer& layer : model.Layers()) {
    if (!layer.IsVisible()) hidden.push_back(layer.Id());
  }
  return hidden;
}

SceneListResult WithAddedScene(SceneList scenes, const model::Camera& camera,
                               std::vector<model::EntityId> hiddenLayers, const SectionState& sections) {
  model::Scene scene;
  scene.name = DefaultSceneName(scenes);
  scene.camera = camera;
  // A new scene always records its layers, even when none are hidden: an empty list means "show
  // all layers", while no list means "leave layers alone".
  scene.hidden_layers = std::move(hiddenLayers);
  scene.sections = sections;
  scenes.push_back(std::move(scene));
  return scenes;
}

SceneListResult WithUpdatedScene(SceneList scenes, std::uint64_t index, const model::Camera& camera,
                                 std::vector<model::EntityId> hiddenLayers, const SectionState& sections) {
  if (auto valid = CheckIndex(scenes, index); !valid) return std::unexpected(std::move(valid.error()));
  model::Scene& scene = scenes[index];
  scene.camera = camera;
  scene.sections = sections;
  // Refreshed only if the scene already saves layers; updating must not switch that on.
  if (scene.hidden_layers) scene.hidden_layers = std::move(hiddenLayers);
  return scenes;
}

SceneListResult WithSceneLayersSaved(SceneList scenes, const SceneLayersRequest& request,
                                     std::vector<model::EntityId> hiddenLayers) {
  if (auto valid = CheckIndex(scenes, request.index); !valid) return std::unexpected(std::move(valid.error()));
  model::Scene& scene = scenes[request.index];
  // Asking for the state already in place returns the list unchanged, so a repeated save does not
  // overwrite the recorded layers.
  if (request.save == scene.hidden_layers.has_value()) return scenes;
  if (request.save) {
    scene.hidden_layers = std::move(hiddenLayers);
  } else {
    scene.hidden_layers.reset();
  }
  return scenes;
}

SceneListResult WithRenamedScene(SceneList scenes, const SceneRenameRequest& request) {
  if (auto valid = CheckIndex(scenes, request.index); !valid) return std::unexpected(std::move(valid.error()));
  if (request.name.empty()) return detail::Refuse("A scene needs a name");
  if (auto utf8 = detail::CheckUtf8(request.name, "A scene name"); !utf8) return std::unexpected(std::move(utf8.error()));
  scenes[request.index].name = request.name;
  return scenes;
}

// Deleting the last remaining scene is allowed and gives an empty list.
SceneListResult WithoutScene(SceneList scenes, std::uint64_t index) {
  if (auto valid = CheckIndex(scenes, index); !valid) return std::unexpected(std::move(valid.error()));
  scenes.erase(scenes.begin() + static_cast<std::ptrdiff_t>(index));
  return scenes;
}

SceneListResult WithMovedScene(SceneList scenes, const SceneMoveRequest& request) {
  if (auto valid = CheckIndex(scenes, request.from); !valid) return std::unexpected(std::move(valid.error()));
  if (auto valid = CheckIndex(scenes, request.to); !valid) return std::unexpected(std::move(valid.error()));
  const auto from = scenes.begin() + static_cast<std::ptrdiff_t>(request.from);
  const auto to = scenes.begin() + static_cast<std::ptrdiff_t>(request.to);
  if (request.from < request.to) {
    // Moving 0 to 2 in A B C D rotates the first three by one and gives B C A D, so the scene ends
    // up exactly at index "to".
    std::rotate(from, from + 1, to + 1);
  } else if (request.to < request.from) {
    // The other direction: moving 2 to 0 in A B C D gives C A B D. Equal indexes match neither
    // branch and leave the order as it is.
    std::rotate(to, from, from + 1);
  }
  return scenes;
}

Result CommitSceneList(CommandContext& context, EditHost& host, std::string_view stepName, SceneListResult list) {
  if (!list) return std::unexpected(std::move(list.error()));
  model::Model& model = context.document->Model();
  // Catches every edit without effect, such as a rename to the same name or a move onto itself,
  // before the tool is cancelled.
  if (SameList(*list, model.Scenes())) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ApplySceneList(model, stepName, std::move(*list)), ReportCommitted::No);
}

Result ApplySceneList(model::Model& model, std::string_view stepName, SceneList scenes) {
  return detail::RunInOperation(model, stepName,
                                [&](model::ModelOperation& op) { return model.SetScenes(op, std::move(scenes)); });
}

Result ApplySceneTransition(model::Model& model, const model::SceneTransition& transition) {
  return detail::RunInOperation(model, "Change scene transitions",
                                [&](model::ModelOperation& op) { return model.SetSceneTransition(op, transition); });
}

bool SceneWouldChangeModel(const model::Model& model, const model::Scene& scene) {
  if (scene.hidden_layers) {
    for (const model::Layer& layer : model.Layers()) {
      const bool wantHidden = Contains(*scene.hidden_layers, layer.Id());
      // Visible and wanted hidden, or hidden and wanted visible, is a difference. A layer the
      // scene does not list is wanted visible, including one added after the scene was saved.
      if (layer.IsVisible() == wantHidden) return true;
    }
  }
  return SectionStateDiffers(model, scene);
}

Result ApplyScene(model::Model& model, const model::Scene& scene, std::optional<std::uint64_t> amendRevision) {
  // A scene that stores neither layers nor sections has nothing to apply, so no step is begun.
  if (!scene.hidden_layers && !scene.sections) return {};
  auto operation = model.BeginOperation("Show scene");
  if (!operation) return detail::Refuse(operation.error());
  if (auto applied = ApplySectionState(*operation, model, scene); !applied) return detail::Refuse(applied.error());
  if (scene.hidden_layers) {
    for (const model::Layer& layer : model.Layers()) {
      const bool wantVisible = !Contains(*scene.hidden_layers, layer.Id());
      // Touches only layers whose visibility differs. Ids in the scene that match no layer of the
      // model are never looked up, so they do no harm.
      if (layer.IsVisible() == wantVisible) continue;
      if (auto set = layer.SetVisible(*operation, wantVisible); !set) return detail::Refuse(set.error());
    }
  }
  // The caller read this revision before cancelling the tool. If the model has moved on since, the
  // test fails and the change is committed as its own step.
  if (amendRevision && *amendRevision == model.GetRevision()) {
    if (auto amended = operation->Amend(*amendRevision)) return {};
    // A refused amend leaves the operation open; it becomes a new entry instead.
  }
  if (auto committed = operation->Commit(); !committed) return detail::Refuse(committed.error());
  return {};
}

}  // namespace application
