// The render scene build, in its steps: decide what the previous scene may lend, make or
// take one mesh per context (only those the changes name when the previous scene drew the
// same definitions), place every visible occurrence (keeping the previous scene's instances
// below root containers that nothing changed, sharing whole blocks of them where they
// stand), then add the section cuts.
#include "scene/RenderSceneBuilder.h"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "model/InstancePath.h"
#include "model/Occurrences.h"
#include "model/SectionCuts.h"
#include "scene/MeshResources.h"
#include "scene/src/InstancePlacer.h"
#include "scene/src/PlacementReuse.h"

namespace scene {
namespace {

using detail::SectionPlanesPresent;

/// Changes in these categories make a context's mesh stale: geometry, paint and texture
/// placement, visibility and softening. Containers, transforms and model data do not.
constexpr model::detail::ChangeCategories kMeshCategories =
    model::kGeometryChange | model::kMaterialChange | model::kVisibilityChange;

SceneError FromModel(const model::ModelError& error) { return SceneError{SceneErrorCode::kInvalidInput, error.message}; }

/// Step 1: whether the previous scene may lend its meshes and placements.
const drawing::RenderScene* Lender(const model::Model& model, const drawing::RenderScene* previous,
                                   const model::ModelChangeSet* changes) {
  if (previous == nullptr || changes == nullptr || !changes->IsFor(model) || previous->modelId != model.GetId() ||
      previous->modelRevision != changes->RevisionBefore() || changes->RevisionAfter() != model.GetRevision() ||
      changes->RequiresFullRebuild()) {
    return nullptr;
  }
  return previous;
}

/// The lender's meshes by context index. Contexts usually keep their positions from one
/// build to the next, so the position is tried before a lookup made on first need.
class LentMeshes {
 public:
  explicit LentMeshes(const drawing::RenderScene* lender) : lender_(lender) {}

  bool HasLender() const { return lender_ != nullptr; }

  /// Whether the context held an active section plane when the lender was built.
  bool HadActivePlane(std::uint64_t key) const {
    return lender_ != nullptr && std::ranges::find(lender_->sectionPlaneContexts, key) != lender_->sectionPlaneContexts.end();
  }

  const drawing::MeshPointer* Find(std::uint64_t key, std::size_t position) {
    if (lender_ == nullptr) return nullptr;
    const auto& keys = lender_->meshKeys;
    const std::size_t count = std::min(keys.size(), lender_->meshes.size());
    if (position < count && keys[position] == key) return &lender_->meshes[position];
    if (!byKey_) {
      byKey_.emplace();
      for (std::size_t i = 0; i < count; ++i) byKey_->emplace(keys[i], i);
    }
    const auto found = byKey_->find(key);
    return found == byKey_->end() ? nullptr : &lender_->meshes[found->second];
  }

 private:
  const drawing::RenderScene* lender_;
  std::optional<std::unordered_map<std::uint64_t, std::size_t>> byKey_;
};

/// What the mesh steps leave for placement.
struct MeshTable {
  /// The model's definitions; definition i draws mesh i + 1.
  std::vector<model::EntityId> definitions;
  /// With a lender: the contexts whose mesh draws where the lent one did not, or the other
  /// way round, and those it has no mesh for.
  std::unordered_set<std::uint64_t> drawablesChanged;
  SectionPlanesPresent planes = SectionPlanesPresent::No;
  /// Set when the lender's contexts are the model's, in the same order: the mesh indices
  /// whose mesh is not the lent one, ascending.
  std::optional<std::vector<std::uint64_t>> replaced;
};

/// A context's mesh: a prepared one first, then the lent one while the changes (`categories`,
/// null for none) leave it standing, else a new one.
std::expected<drawing::MeshPointer, SceneError> TakeMesh(const model::Entities& context, std::uint64_t key,
                                                        const drawing::PreparedMeshes* prepared,
                                                        const drawing::MeshPointer* lent,
                                                        const model::detail::ChangeCategories* categories) {
  if (prepared != nullptr && !prepared->empty()) {
    if (const auto found = prepared->find(key); found != prepared->end()) return found->second;
  }
  if (lent != nullptr && (categories == nullptr || (*categories & kMeshCategories) == 0)) return *lent;
  return BuildMeshResource(context);
}

/// Whether a mesh in place of `lent` (null for none) changes which contexts draw something.
bool DrawablesChange(const drawing::MeshPointer* lent, const drawing::MeshPointer& mesh) {
  return lent == nullptr || (*lent != mesh && (*lent)->HasDrawables() != mesh->HasDrawables());
}

class MeshStep {
 public:
  MeshStep(const model::ModelChangeSet* changes, const drawing::PreparedMeshes* prepared,
           const drawing::RenderScene* lender, drawing::RenderScene& scene, MeshTable& table)
      : changes_(changes), prepared_(prepared), lent_(lender), scene_(scene), table_(table) {}

  [[nodiscard]] std::expected<void, SceneError> Run(const model::Entities& context) {
    const std::uint64_t key = context.Context();
    const drawing::MeshPointer* lent = lent_.Find(key, scene_.meshes.size());
    // A context the changes do not name is as the lender saw it: its mesh and its planes stand.
    const model::detail::ChangeCategories* categories = nullptr;
    if (lent != nullptr) {
      const auto& changed = changes_->ContextCategories();
      if (const auto found = changed.find(key); found != changed.end()) categories = &found->second;
    }
    const bool untouched = lent != nullptr && categories == nullptr;
    auto mesh = TakeMesh(context, key, prepared_, lent, categories);
    if (!mesh) return std::unexpected(std::move(mesh.error()));
    if (lent_.HasLender() && DrawablesChange(lent, *mesh)) table_.drawablesChanged.insert(key);
    if (untouched ? lent_.HadActivePlane(key) : context.ActiveSectionPlane().has_value()) {
      table_.planes = SectionPlanesPresent::Yes;
      scene_.sectionPlaneContexts.push_back(key);
    }
    scene_.meshes.push_back(std::move(*mesh));
    return {};
  }

 private:
  const model::ModelChangeSet* changes_;
  const drawing::PreparedMeshes* prepared_;
  LentMeshes lent_;
  drawing::RenderScene& scene_;
  MeshTable& table_;
};

/// Steps 2 to 5 in full: the root's mesh in a block of its own, then one per definition.
std::expected<void, SceneError> BuildEveryMesh(const model::Model& model, const model::ModelChangeSet* changes,
                                               const drawing::PreparedMeshes* prepared,
                                               const drawing::RenderScene* lender, drawing::RenderScene& scene,
                                               MeshTable& table) {
  const std::vector<model::DefinitionContext> definitions = model.DefinitionContexts();
  scene.meshKeys.reserve(definitions.size() + 1);
  scene.meshKeys.push_back(model.RootContext().Context());
  for (const model::DefinitionContext& definition : definitions) scene.meshKeys.push_back(definition.context);
  MeshStep step(changes, prepared, lender, scene, table);
  if (auto root = step.Run(model.RootContext()); !root) return std::unexpected(std::move(root.error()));
  scene.meshes.CloseBlock({});
  scene.meshes.reserve(definitions.size() + 1);
  for (const model::DefinitionContext& definition : definitions) {
    if (auto built = step.Run(model::Entities(model.State(), definition.context)); !built) {
      return std::unexpected(std::move(built.error()));
    }
  }
  for (const drawing::MeshPointer& mesh : std::as_const(scene.meshes)) {
    scene.uniqueTriangleCount += mesh->triangleCount;
    scene.uniqueEdgeCount += mesh->edgeCount;
  }
  return {};
}

/// The position of each context key in `keys`, looked up on demand.
class KeyPositions {
 public:
  explicit KeyPositions(const std::vector<std::uint64_t>& keys) : keys_(keys) {}

  std::optional<std::size_t> Of(std::uint64_t key) {
    // A few look-ups scan; more make a table once.
    if (++lookups_ > kScans && !table_) {
      table_.emplace();
      table_->reserve(keys_.size());
      for (std::size_t i = 0; i < keys_.size(); ++i) table_->emplace(keys_[i], i);
    }
    if (table_) {
      const auto found = table_->find(key);
      return found == table_->end() ? std::nullopt : std::optional(found->second);
    }
    const auto found = std::ranges::find(keys_, key);
    return found == keys_.end() ? std::nullopt : std::optional(static_cast<std::size_t>(found - keys_.begin()));
  }

 private:
  static constexpr int kScans = 8;
  const std::vector<std::uint64_t>& keys_;
  std::optional<std::unordered_map<std::uint64_t, std::size_t>> table_;
  int lookups_ = 0;
};

/// Steps 2 to 5 when the lender drew the model's definitions in the same order: its meshes
/// are taken as they stand (sharing their blocks), and only the contexts the changes name or
/// a prepared mesh is for are looked at again. Gives what `BuildEveryMesh` gives.
class LentMeshUpdate {
 public:
  LentMeshUpdate(const model::Model& model, const model::ModelChangeSet& changes,
                 const drawing::PreparedMeshes* prepared, const drawing::RenderScene& lender,
                 drawing::RenderScene& scene, MeshTable& table)
      : model_(model), changes_(changes), prepared_(prepared), lender_(lender), scene_(scene), table_(table),
        positions_(lender.meshKeys) {}

  /// False, with the scene untouched, when the changes name a context the lender did not
  /// draw: then its contexts are not the model's.
  [[nodiscard]] std::expected<bool, SceneError> Run() {
    for (const auto& [key, categories] : changes_.ContextCategories()) {
      if (!positions_.Of(key)) return false;
    }
    scene_.meshKeys = lender_.meshKeys;
    scene_.meshes = lender_.meshes;
    scene_.uniqueTriangleCount = lender_.uniqueTriangleCount;
    scene_.uniqueEdgeCount = lender_.uniqueEdgeCount;
    planeContexts_.assign(lender_.sectionPlaneContexts.begin(), lender_.sectionPlaneContexts.end());
    for (const auto& [key, categories] : changes_.ContextCategories()) {
      if (auto visited = Visit(key, &categories); !visited) return std::unexpected(std::move(visited.error()));
    }
    if (prepared_ != nullptr) {
      for (const auto& [key, mesh] : *prepared_) {
        if (changes_.ContextCategories().contains(key)) continue;
        if (auto visited = Visit(key, nullptr); !visited) return std::unexpected(std::move(visited.error()));
      }
    }
    std::ranges::sort(replaced_);
    table_.replaced = std::move(replaced_);
    PutPlaneContexts();
    return true;
  }

 private:
  /// One context: its mesh taken again, and whether it holds an active plane (unchanged
  /// without `categories`).
  std::expected<void, SceneError> Visit(std::uint64_t key, const model::detail::ChangeCategories* categories) {
    const std::optional<std::size_t> index = positions_.Of(key);
    if (!index) return {};
    const model::Entities context(model_.State(), key);
    const drawing::MeshPointer& lent = std::as_const(lender_.meshes)[*index];
    auto mesh = AppendedOrTaken(context, key, lent, categories);
    if (!mesh) return std::unexpected(std::move(mesh.error()));
    if (DrawablesChange(&lent, *mesh)) table_.drawablesChanged.insert(key);
    if (*mesh != lent) {
      scene_.uniqueTriangleCount = scene_.uniqueTriangleCount - lent->triangleCount + (*mesh)->triangleCount;
      scene_.uniqueEdgeCount = scene_.uniqueEdgeCount - lent->edgeCount + (*mesh)->edgeCount;
      scene_.meshes[*index] = std::move(*mesh);
      replaced_.push_back(*index);
    }
    if (categories != nullptr) {
      const bool active = context.ActiveSectionPlane().has_value();
      const auto listed = std::ranges::find(planeContexts_, key);
      if (active && listed == planeContexts_.end()) {
        planeContexts_.push_back(key);
      } else if (!active && listed != planeContexts_.end()) {
        planeContexts_.erase(listed);
      }
    }
    return {};
  }

  /// The lent mesh with the lines of new free edges appended when that is all a geometry
  /// change did to the context, else the mesh TakeMesh gives.
  std::expected<drawing::MeshPointer, SceneError> AppendedOrTaken(const model::Entities& context, std::uint64_t key,
                                                                 const drawing::MeshPointer& lent,
                                                                 const model::detail::ChangeCategories* categories) {
    const bool prepared = prepared_ != nullptr && prepared_->contains(key);
    if (!prepared && categories != nullptr && (*categories & kMeshCategories) == model::kGeometryChange) {
      if (std::optional<drawing::MeshPointer> appended = AppendFreeEdges(model_, context, *lent, changes_)) {
        return std::move(*appended);
      }
    }
    return TakeMesh(context, key, prepared_, &lent, categories);
  }

  /// The contexts with an active plane, in mesh order.
  void PutPlaneContexts() {
    if (planeContexts_.empty()) return;
    std::vector<std::pair<std::size_t, std::uint64_t>> ordered;
    for (const std::uint64_t key : planeContexts_) {
      if (const std::optional<std::size_t> index = positions_.Of(key)) ordered.emplace_back(*index, key);
    }
    std::ranges::sort(ordered);
    for (const auto& [index, key] : ordered) scene_.sectionPlaneContexts.push_back(key);
    if (!scene_.sectionPlaneContexts.empty()) table_.planes = SectionPlanesPresent::Yes;
  }

  const model::Model& model_;
  const model::ModelChangeSet& changes_;
  const drawing::PreparedMeshes* prepared_;
  const drawing::RenderScene& lender_;
  drawing::RenderScene& scene_;
  MeshTable& table_;
  KeyPositions positions_;
  std::vector<std::uint64_t> planeContexts_;
  std::vector<std::uint64_t> replaced_;
};

/// Steps 2 to 5: the root's mesh, then one per definition, in the model's definition order.
std::expected<MeshTable, SceneError> BuildMeshes(const model::Model& model, const model::ModelChangeSet* changes,
                                                 const drawing::PreparedMeshes* prepared,
                                                 const drawing::RenderScene* lender, drawing::RenderScene& scene) {
  MeshTable table;
  table.definitions = model.DefinitionIds();
  scene.meshDefinitions.reserve(table.definitions.size());
  for (const model::EntityId definition : table.definitions) scene.meshDefinitions.push_back(definition.GetValue());
  // A definition keeps the context it was made with, so the lender's definitions in the same
  // order draw the same contexts.
  const std::size_t meshCount = table.definitions.size() + 1;
  if (lender != nullptr && lender->meshDefinitions == scene.meshDefinitions && lender->meshKeys.size() == meshCount &&
      lender->meshes.size() == meshCount && lender->meshKeys.front() == model.RootContext().Context()) {
    auto updated = LentMeshUpdate(model, *changes, prepared, *lender, scene, table).Run();
    if (!updated) return std::unexpected(std::move(updated.error()));
    if (*updated) {
      scene.meshCount = scene.meshes.size();
      return table;
    }
  }
  if (auto built = BuildEveryMesh(model, changes, prepared, lender, scene, table); !built) {
    return std::unexpected(std::move(built.error()));
  }
  scene.meshCount = scene.meshes.size();
  return table;
}

std::expected<void, SceneError> PlaceBelow(const model::InstancePath& path, detail::InstancePlacer& placer) {
  auto visited =
      model::VisitContextOccurrences(path, [&](const model::ContextOccurrence& occurrence) { placer.Place(occurrence); });
  if (!visited) return std::unexpected(FromModel(visited.error()));
  return {};
}

/// Step 7 with a plan: the root's own occurrence, then per root container either its kept
/// instances or a walk of its occurrences. Gives what one walk from the root gives. Kept
/// runs that follow on in the previous scene are kept as one.
std::expected<void, SceneError> PlaceByPlan(const model::InstancePath& root, const drawing::RenderScene& lender,
                                            const detail::PlacementPlan& plan, const MeshTable& meshes,
                                            detail::InstancePlacer& placer) {
  placer.Place(model::ContextOccurrence{root, root.Context(), cgmath::Affine3<double>::Identity(), std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt});
  const detail::KeptMeshes kept{lender.meshes, plan.meshIndexOfPrevious,
                                meshes.replaced ? &*meshes.replaced : nullptr};
  const auto& containers = plan.containers;
  for (std::size_t i = 0; i < containers.size();) {
    if (containers[i].reused) {
      const std::size_t begin = containers[i].begin;
      std::size_t end = containers[i].end;
      for (++i; i < containers.size() && containers[i].reused && containers[i].begin == end; ++i) end = containers[i].end;
      placer.Reuse(lender.instances, begin, end, kept);
      continue;
    }
    auto path = root.Append(*containers[i++].container);
    if (!path) return std::unexpected(FromModel(path.error()));
    if (auto placed = PlaceBelow(*path, placer); !placed) return placed;
  }
  return {};
}

}  // namespace

std::expected<drawing::RenderScene, SceneError> BuildRenderScene(const model::Model& model,
                                                                 const drawing::RenderScene* previous,
                                                                 const model::ModelChangeSet* changes,
                                                                 const drawing::PreparedMeshes* prepared) {
  // The root path first: a model without state has no contexts to build meshes of.
  const auto root = model::InstancePath::Root(model);
  if (!root) return std::unexpected(FromModel(root.error()));
  const drawing::RenderScene* lender = Lender(model, previous, changes);
  drawing::RenderScene scene;
  auto meshes = BuildMeshes(model, changes, prepared, lender, scene);
  if (!meshes) return std::unexpected(std::move(meshes.error()));

  detail::DefinitionMeshes meshOfDefinition(meshes->definitions);
  detail::InstancePlacer placer(model.RootContext(), meshOfDefinition, meshes->planes, scene);
  // With an active plane anywhere every occurrence is placed and cut afresh.
  std::optional<detail::PlacementPlan> plan;
  if (lender != nullptr && meshes->planes == SectionPlanesPresent::No) {
    plan = detail::PlanPlacementReuse(model, *lender, *changes, scene, meshes->drawablesChanged);
  }
  if (auto placed = plan ? PlaceByPlan(*root, *lender, *plan, *meshes, placer) : PlaceBelow(*root, placer); !placed) {
    return std::unexpected(std::move(placed.error()));
  }
  placer.Finish();
  scene.instanceCount = scene.instances.size();

  // Cuts come only from active planes; without one there is nothing to cut.
  if (meshes->planes == SectionPlanesPresent::Yes) {
    auto cuts = model::ComputeSectionCuts(model, model::SectionFills::Included);
    if (!cuts) return std::unexpected(FromModel(cuts.error()));
    for (const model::SectionCut& cut : *cuts) {
      scene.sectionOutline.insert(scene.sectionOutline.end(), cut.segments.begin(), cut.segments.end());
      scene.sectionFill.insert(scene.sectionFill.end(), cut.fillTriangles.begin(), cut.fillTriangles.end());
    }
  }
  scene.modelId = model.GetId();
  scene.modelRevision = model.GetRevision();
  return scene;
}

}  // namespace scene
