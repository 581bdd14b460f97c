// Rebuilding and presenting the render scene after model changes.
#include "application/SceneSync.h"

#include <algorithm>
#include <utility>

#include "scene/RenderSceneBuilder.h"
#include "viewport/QueryScene.h"

namespace application {

QuerySceneBuilder DefaultQuerySceneBuilder() {
  return [](const model::Model& model, const viewport::View& view, const model::ModelChangeSet* changes)
             -> std::expected<std::unique_ptr<viewport::detail::QueryScene>, viewport::ViewportError> {
    // The view is const here, so the new query scene is only returned; Rebuild installs it once
    // the render scene has been presented.
    if (changes) return view.PrepareQueryScene(model, changes);
    return viewport::detail::BuildQueryScene(model, nullptr, nullptr);
  };
}

SceneBuilder DefaultSceneBuilder() {
  return [](const model::Model& model, const drawing::RenderScene* previous, const model::ModelChangeSet* changes,
            const drawing::PreparedMeshes* prepared) {
    return scene::BuildRenderScene(model, previous, changes, prepared);
  };
}

// Builds the render scene and the query scene first, then presents, and only then replaces the
// held ones, so a failure at any step leaves both in place. The result of building stays in
// outcome_, tagged with model id and revision, so a later call can reuse it.
std::expected<void, std::string> SceneSync::Rebuild(const model::Model& model, viewport::View& view,
                                                    model::Selection* selection,
                                                    const model::ModelChangeSet* changes) {
  // Set before anything can fail. A successful rebuild clears it in KeepScene, so after a failed
  // presentation NeedsRebuild still answers true.
  stale_ = true;
  if (selection) selection->Prune(changes);
  const std::uint64_t modelId = model.GetId();
  const std::uint64_t revision = model.GetRevision();

  const auto* prepared = std::get_if<PreparedScenes>(&outcome_);
  // Scenes prepared for model 7 at revision 12 are used again while the model stays at 12; at
  // revision 13 they are built anew.
  const bool preparedForThis =
      prepared && prepared->scene.modelId == modelId && prepared->scene.modelRevision == revision;
  if (!preparedForThis) {
    // A build that failed for this very revision is not repeated: the stored message is returned
    // until the model's id or revision changes.
    if (const auto* failure = std::get_if<RebuildFailure>(&outcome_);
        failure && failure->modelId == modelId && failure->revision == revision) {
      return std::unexpected(failure->message);
    }
    outcome_ = std::monostate{};
    drawing::PreparedMeshes meshCache;
    // Carried meshes are matched against a change set, so a rebuild without one leaves them
    // untouched. The check of carried_ is also what CollectCarriedMeshes relies on when it
    // dereferences it.
    if (changes && carried_) meshCache = CollectCarriedMeshes(model, *changes);
    auto built = builder_(model, scene_ ? &*scene_ : nullptr, changes, &meshCache);
    if (!built) {
      RebuildFailure failure{modelId, revision, "Could not rebuild the edited model: " + built.error().message};
      // The message is copied first because the failure is moved into outcome_ on the next line.
      std::string message = failure.message;
      outcome_ = std::move(failure);
      return std::unexpected(std::move(message));
    }
    auto queries = queryBuilder_(model, view, changes);
    if (!queries) {
      RebuildFailure failure{modelId, revision, "Could not rebuild viewport queries: " + queries.error().message};
      std::string message = failure.message;
      outcome_ = std::move(failure);
      return std::unexpected(std::move(message));
    }
    outcome_ = PreparedScenes{std::move(*built), std::move(*queries)};
  }

  // At this point outcome_ holds prepared scenes on every path: either they matched above or they
  // were just stored.
  PreparedScenes& ready = std::get<PreparedScenes>(outcome_);
  // A failed presentation keeps the prepared scenes in outcome_, so the next call for the same
  // revision only presents again.
  if (auto presented = presenter_->PresentScene(ready.scene); !presented) {
    return std::unexpected("Could not render the edited model: " + presented.error());
  }
  // Moved out before KeepScene, which resets outcome_ and so destroys the object that ready refers
  // to.
  std::unique_ptr<viewport::detail::QueryScene> queries = std::move(ready.queries);
  KeepScene(std::move(ready.scene));
  view.InstallQueryScene(std::move(queries));
  return {};
}

// Maps the meshes of captured entities to the entities created from them in this model. carried_
// must hold a value.
drawing::PreparedMeshes SceneSync::CollectCarriedMeshes(const model::Model& model,
                                                        const model::ModelChangeSet& changes) {
  drawing::PreparedMeshes cache;
  const auto pairs = model::EntitySnapshot(carried_->snapshot).LookupForModel(model);
  // Without any match the carried meshes are kept for a later change set.
  if (pairs.empty()) return cache;
  const auto& changed = changes.Contexts();
  for (const auto& [captured, created] : pairs) {
    const auto mesh = carried_->meshes.find(captured);
    if (mesh == carried_->meshes.end()) continue;
    // Only contexts named in the change set receive a carried mesh.
    const bool isChanged = std::any_of(changed.begin(), changed.end(), [&](const model::Entities& context) {
      return context.Context() == created;
    });
    if (isChanged) cache.emplace(created, mesh->second);
  }
  // Once pairs were found the meshes are used up, even if none of them entered the cache.
  carried_.reset();
  return cache;
}

// A failure recorded for the current revision wins over the stale flag, so a model that cannot be
// built is not tried again in every frame.
bool SceneSync::NeedsRebuild(const model::Model& model) const {
  if (const auto* failure = std::get_if<RebuildFailure>(&outcome_);
      failure && failure->modelId == model.GetId() && failure->revision == model.GetRevision()) {
    return false;
  }
  if (stale_ || !scene_) return true;
  return scene_->modelId != model.GetId() || scene_->modelRevision != model.GetRevision();
}

// Presents first, so a failure changes nothing held here. On success the old scene and any unused
// prepared scenes go to the caller, who thereby decides when they are destroyed.
std::expected<RetiredScenes, std::string> SceneSync::PresentLoaded(drawing::RenderScene scene) {
  if (auto presented = presenter_->PresentScene(scene); !presented) return std::unexpected(presented.error());
  RetiredScenes retired;
  retired.scene = std::exchange(scene_, std::nullopt);
  // Must come before KeepScene, which clears outcome_.
  if (auto* prepared = std::get_if<PreparedScenes>(&outcome_)) retired.prepared = std::move(*prepared);
  KeepScene(std::move(scene));
  return retired;
}

void SceneSync::KeepScene(drawing::RenderScene scene) {
  // Read before the scene is moved away. A scene without bounds gives a box of zero size at the
  // origin.
  box_ = scene.bounds.value_or(cgmath::BBox3<double>{{0, 0, 0}, {0, 0, 0}});
  scene_ = std::move(scene);
  outcome_ = std::monostate{};
  stale_ = false;
}

void SceneSync::CarryMeshes(std::shared_ptr<const model::EntitySnapshot::Data> snapshot,
                            std::unordered_map<std::uint64_t, drawing::MeshPointer> meshes) {
  carried_ = CarriedMeshes{std::move(snapshot), std::move(meshes)};
}

void SceneSync::DropCarriedMeshes() { carried_.reset(); }

// stale_ may be cleared here because the missing scene alone makes NeedsRebuild answer true.
void SceneSync::Reset() {
  box_ = cgmath::BBox3<double>{{0, 0, 0}, {0, 0, 0}};
  scene_.reset();
  outcome_ = std::monostate{};
  carried_.reset();
  stale_ = false;
}

}  // namespace application
