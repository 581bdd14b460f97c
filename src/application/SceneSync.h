// Keeps the presented render scene in step with the model: rebuilds after changes, reuses
// unchanged meshes, remembers a failed revision and withholds editing while stale.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "application/ScenePresenter.h"
#include "viewport/QueryScene.h"
#include "viewport/View.h"
#include "cgmath/BBox3.h"
#include "model/EntitySnapshot.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/Selection.h"
#include "render/RenderScene.h"
#include "scene/SceneError.h"

namespace application {

/// Scenes built for one revision and not yet shown.
struct PreparedScenes {
  drawing::RenderScene scene;
  std::unique_ptr<viewport::detail::QueryScene> queries;
};

/// What a sync let go of when a loaded document's scene replaced the held one.
struct RetiredScenes {
  std::optional<drawing::RenderScene> scene;
  std::optional<PreparedScenes> prepared;
};

/// A rebuild that failed for one model identity and revision.
struct RebuildFailure {
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
  std::string message;
};

/// Meshes already built for a snapshot's contexts by the placement of pasted content, keyed by
/// the context ids captured in the snapshot.
struct CarriedMeshes {
  std::shared_ptr<const model::EntitySnapshot::Data> snapshot;
  std::unordered_map<std::uint64_t, drawing::MeshPointer> meshes;
};

/// Builds a model's render scene from the previous scene, the changes and prepared meshes (each
/// may be null); the session's seam for the scene builder.
using SceneBuilder = std::function<std::expected<drawing::RenderScene, scene::SceneError>(
    const model::Model&, const drawing::RenderScene*, const model::ModelChangeSet*, const drawing::PreparedMeshes*)>;

/// The scene layer's builder.
[[nodiscard]] SceneBuilder DefaultSceneBuilder();

/// Builds the query scene of a rebuild: from the view's bound scene and `changes`, or afresh
/// when `changes` is null; the session's seam for the query scene builder.
using QuerySceneBuilder =
    std::function<std::expected<std::unique_ptr<viewport::detail::QueryScene>, viewport::ViewportError>(
        const model::Model&, const viewport::View&, const model::ModelChangeSet*)>;

/// The viewport's builder.
[[nodiscard]] QuerySceneBuilder DefaultQuerySceneBuilder();

class SceneSync {
 public:
  /// `presenter` is not owned and must outlive the sync.
  explicit SceneSync(ScenePresenter& presenter, SceneBuilder builder = DefaultSceneBuilder(),
                     QuerySceneBuilder queryBuilder = DefaultQuerySceneBuilder())
      : presenter_(&presenter), builder_(std::move(builder)), queryBuilder_(std::move(queryBuilder)) {}

  /// Builds the render and query scenes of the model's current revision (incrementally with
  /// `changes`, fully without), presents the render scene and, once it is shown, installs the
  /// query scene in `view`. A failure is remembered for that revision and returned again
  /// without rebuilding, and the older scenes stay; a refused presentation keeps the prepared
  /// scenes for the next call. Messages: "Could not rebuild the edited model: ", "Could not
  /// rebuild viewport queries: " or "Could not render the edited model: " followed by the
  /// reason.
  [[nodiscard]] std::expected<void, std::string> Rebuild(const model::Model& model, viewport::View& view,
                                                         model::Selection* selection,
                                                         const model::ModelChangeSet* changes);
  /// False after a remembered failure of the model's revision; else true while stale, without a
  /// held scene, or when the held scene shows another model or revision.
  [[nodiscard]] bool NeedsRebuild(const model::Model& model) const;
  /// Presents a complete scene of a new or loaded document and gives back the scenes it
  /// replaces, for the caller to drop; the presenter's message on refusal.
  [[nodiscard]] std::expected<RetiredScenes, std::string> PresentLoaded(drawing::RenderScene scene);
  void KeepScene(drawing::RenderScene scene);
  void CarryMeshes(std::shared_ptr<const model::EntitySnapshot::Data> snapshot,
                   std::unordered_map<std::uint64_t, drawing::MeshPointer> meshes);
  void DropCarriedMeshes();
  void Reset();

  /// A rebuild has started and its scene has not been presented: editing is withheld.
  [[nodiscard]] bool IsStale() const { return stale_; }
  [[nodiscard]] const std::optional<drawing::RenderScene>& HeldScene() const { return scene_; }
  [[nodiscard]] const cgmath::BBox3<double>& Box() const { return box_; }
  [[nodiscard]] bool HasCarriedMeshes() const { return carried_.has_value(); }

 private:
  drawing::PreparedMeshes CollectCarriedMeshes(const model::Model& model, const model::ModelChangeSet& changes);

  ScenePresenter* presenter_;
  SceneBuilder builder_;
  QuerySceneBuilder queryBuilder_;
  cgmath::BBox3<double> box_{{0, 0, 0}, {0, 0, 0}};
  std::optional<drawing::RenderScene> scene_;
  std::variant<std::monostate, PreparedScenes, RebuildFailure> outcome_;
  std::optional<CarriedMeshes> carried_;
  bool stale_ = false;
};

}  // namespace application
