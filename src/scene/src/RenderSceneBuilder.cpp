// The render scene build, in its steps: decide what the previous scene may lend, make or
// take one mesh per context, place every visible occurrence (keeping the previous scene's
// instances below root containers that nothing changed), then add the section cuts.
#include "scene/RenderSceneBuilder.h"

#include <algorithm>
#include <optional>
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
  detail::DefinitionMeshes meshOfDefinition;
  /// With a lender: the contexts whose mesh draws where the lent one did not, or the other
  /// way round, and those it has no mesh for.
  std::unordered_set<std::uint64_t> drawablesChanged;
  SectionPlanesPresent planes = SectionPlanesPresent::No;
};

class MeshStep {
 public:
  MeshStep(const model::ModelChangeSet* changes, const drawing::PreparedMeshes* prepared,
           const drawing::RenderScene* lender, drawing::RenderScene& scene, MeshTable& table)
      : changes_(changes), prepared_(prepared), lent_(lender), scene_(scene), table_(table) {}

  [[nodiscard]] std::expected<void, SceneError> Run(const model::Entities& context) {
    const std::uint64_t key = context.Context();
    const drawing::MeshPointer* lent = lent_.Find(key, scene_.meshes.size());
    scene_.meshKeys.push_back(key);
    auto mesh = Take(context, key, lent);
    if (!mesh) return std::unexpected(std::move(mesh.error()));
    if (lent_.HasLender() &&
        (lent == nullptr || (*lent != *mesh && (*lent)->HasDrawables() != (*mesh)->HasDrawables()))) {
      table_.drawablesChanged.insert(key);
    }
    if (context.ActiveSectionPlane()) table_.planes = SectionPlanesPresent::Yes;
    scene_.meshes.push_back(std::move(*mesh));
    return {};
  }

 private:
  std::expected<drawing::MeshPointer, SceneError> Take(const model::Entities& context, std::uint64_t key,
                                                      const drawing::MeshPointer* lent) {
    if (prepared_ != nullptr) {
      if (const auto found = prepared_->find(key); found != prepared_->end()) return found->second;
    }
    if (lent != nullptr && (changes_->CategoriesOf(context) & kMeshCategories) == 0) return *lent;
    return BuildMeshResource(context);
  }

  const model::ModelChangeSet* changes_;
  const drawing::PreparedMeshes* prepared_;
  LentMeshes lent_;
  drawing::RenderScene& scene_;
  MeshTable& table_;
};

/// Steps 2 to 5: the root's mesh, then one per definition; the mesh index of each definition.
std::expected<MeshTable, SceneError> BuildMeshes(const model::Model& model, const model::ModelChangeSet* changes,
                                                 const drawing::PreparedMeshes* prepared,
                                                 const drawing::RenderScene* lender, drawing::RenderScene& scene) {
  const std::vector<model::ComponentDefinition> definitions = model.Definitions();
  scene.meshes.reserve(definitions.size() + 1);
  scene.meshKeys.reserve(definitions.size() + 1);
  MeshTable table;
  MeshStep step(changes, prepared, lender, scene, table);
  if (auto root = step.Run(model.RootContext()); !root) return std::unexpected(std::move(root.error()));
  table.meshOfDefinition.Reserve(definitions.size());
  for (const model::ComponentDefinition& definition : definitions) {
    table.meshOfDefinition.Add(definition.Id(), scene.meshes.size());
    if (auto built = step.Run(definition.Entities()); !built) return std::unexpected(std::move(built.error()));
  }
  scene.meshCount = scene.meshes.size();
  for (const drawing::MeshPointer& mesh : scene.meshes) {
    scene.uniqueTriangleCount += mesh->triangleCount;
    scene.uniqueEdgeCount += mesh->edgeCount;
  }
  return table;
}

std::expected<void, SceneError> PlaceBelow(const model::InstancePath& path, detail::InstancePlacer& placer) {
  auto visited =
      model::VisitContextOccurrences(path, [&](const model::ContextOccurrence& occurrence) { placer.Place(occurrence); });
  if (!visited) return std::unexpected(FromModel(visited.error()));
  return {};
}

/// Step 7 with a plan: the root's own occurrence, then per root container either its kept
/// instances or a walk of its occurrences. Gives what one walk from the root gives.
std::expected<void, SceneError> PlaceByPlan(const model::InstancePath& root, const drawing::RenderScene& lender,
                                            const detail::PlacementPlan& plan, detail::InstancePlacer& placer) {
  placer.Place(model::ContextOccurrence{root, root.Context(), cgmath::Affine3<double>::Identity(), std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt});
  for (const detail::TopLevelPlacement& placement : plan.containers) {
    if (placement.reused) {
      for (std::size_t i = placement.begin; i < placement.end; ++i) {
        const drawing::MeshInstance& kept = lender.instances[i];
        placer.Reuse(kept, plan.meshIndexOfPrevious[kept.meshIndex]);
      }
      continue;
    }
    auto path = root.Append(placement.container);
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

  // A lender's instance count is the likely count after an edit.
  if (lender != nullptr) scene.instances.reserve(lender->instances.size());
  detail::InstancePlacer placer(model.RootContext(), meshes->meshOfDefinition, meshes->planes, scene);
  // With an active plane anywhere every occurrence is placed and cut afresh.
  std::optional<detail::PlacementPlan> plan;
  if (lender != nullptr && meshes->planes == SectionPlanesPresent::No) {
    plan = detail::PlanPlacementReuse(model, *lender, *changes, scene, meshes->drawablesChanged);
  }
  if (auto placed = plan ? PlaceByPlan(*root, *lender, *plan, placer) : PlaceBelow(*root, placer); !placed) {
    return std::unexpected(std::move(placed.error()));
  }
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
