// Validating a query against the view's bound scene.
#include "viewport/QueryValidation.h"

#include <optional>
#include <utility>

namespace viewport::detail {

// Climbs one parent at a time; if a path reports no parent before IsRoot() holds, the climb stops
// there and that path is returned.
model::InstancePath RootOfPath(const model::InstancePath& path) {
  model::InstancePath root = path;
  while (!root.IsRoot()) {
    std::optional<model::InstancePath> parent = root.Parent();
    if (!parent) break;
    root = std::move(*parent);
  }
  return root;
}

// Every check comes before the camera and clipping updates, so a rejected query returns an error
// without reaching them.
std::expected<QueryScene*, ViewportError> ValidateQuery(const View& view, const model::InstancePath& activePath) {
  QueryScene* scene = BoundQueryScene(view);
  if (!scene) return std::unexpected(ViewportError{0, "view has no bound model"});
  if (!activePath.IsValid() || activePath.HasLeaf()) {
    return std::unexpected(ViewportError{2, "active path is invalid or has a leaf"});
  }
  if (!(RootOfPath(activePath) == scene->rootPath)) {
    return std::unexpected(ViewportError{2, "active path belongs to another model"});
  }
  const std::optional<std::uint64_t> revision = activePath.ModelRevision();
  // A path that carries no revision is refused as stale, just like one whose revision differs.
  if (!revision || *revision != scene->revision) {
    return std::unexpected(ViewportError{1, "viewport queries are stale for the model revision"});
  }
  const std::optional<model::InstancePath>& viewPath = view.ActivePath();
  // Uses the view's own active path, not the `activePath` being validated; with none set, the
  // scene's root takes its place.
  UpdateFacingCamera(*scene, view.Camera(), viewPath ? *viewPath : scene->rootPath);
  scene->clipToSections = view.ShowsSectionCuts() ? 1 : 0;
  return scene;
}

}  // namespace viewport::detail
