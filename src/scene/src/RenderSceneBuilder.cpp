// The render scene build, in its steps: decide what the previous scene may lend, make or
// take one mesh per context, place every visible occurrence, then add the section cuts.
#include "scene/RenderSceneBuilder.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "base/Check.h"
#include "model/FacingCamera.h"
#include "model/InstancePath.h"
#include "model/Occurrences.h"
#include "model/SectionCuts.h"
#include "model/SectionPlanes.h"
#include "scene/MeshResources.h"

namespace scene {
namespace {

/// Changes in these categories make a context's mesh stale: geometry, paint and texture
/// placement, visibility and softening. Containers, transforms and model data do not.
constexpr model::detail::ChangeCategories kMeshCategories =
    model::kGeometryChange | model::kMaterialChange | model::kVisibilityChange;

SceneError FromModel(const model::ModelError& error) { return SceneError{SceneErrorCode::kInvalidInput, error.message}; }

/// Step 1: the previous scene's meshes by context index, when it may lend them.
std::unordered_map<std::uint64_t, drawing::MeshPointer> LendableMeshes(const model::Model& model,
                                                                       const drawing::RenderScene* previous,
                                                                       const model::ModelChangeSet* changes) {
  std::unordered_map<std::uint64_t, drawing::MeshPointer> lendable;
  if (previous == nullptr || changes == nullptr || !changes->IsFor(model) || previous->modelId != model.GetId() ||
      previous->modelRevision != changes->RevisionBefore() || changes->RevisionAfter() != model.GetRevision() ||
      changes->RequiresFullRebuild()) {
    return lendable;
  }
  for (std::size_t i = 0; i < previous->meshKeys.size() && i < previous->meshes.size(); ++i) {
    lendable.emplace(previous->meshKeys[i], previous->meshes[i]);
  }
  return lendable;
}

class MeshStep {
 public:
  MeshStep(const model::ModelChangeSet* changes, const drawing::PreparedMeshes* prepared,
           std::unordered_map<std::uint64_t, drawing::MeshPointer> lendable, drawing::RenderScene& scene)
      : changes_(changes), prepared_(prepared), lendable_(std::move(lendable)), scene_(scene) {}

  [[nodiscard]] std::expected<void, SceneError> Run(const model::Entities& context) {
    const std::uint64_t key = context.Context();
    scene_.meshKeys.push_back(key);
    auto mesh = Take(context, key);
    if (!mesh) return std::unexpected(std::move(mesh.error()));
    scene_.meshes.push_back(std::move(*mesh));
    return {};
  }

 private:
  std::expected<drawing::MeshPointer, SceneError> Take(const model::Entities& context, std::uint64_t key) {
    if (prepared_ != nullptr) {
      if (const auto found = prepared_->find(key); found != prepared_->end()) return found->second;
    }
    if (const auto found = lendable_.find(key); found != lendable_.end()) {
      if ((changes_->CategoriesOf(context) & kMeshCategories) == 0) return found->second;
    }
    return BuildMeshResource(context);
  }

  const model::ModelChangeSet* changes_;
  const drawing::PreparedMeshes* prepared_;
  std::unordered_map<std::uint64_t, drawing::MeshPointer> lendable_;
  drawing::RenderScene& scene_;
};

/// Steps 2 to 5: the root's mesh, then one per definition; the mesh index of each definition.
std::expected<std::unordered_map<model::EntityId, std::uint64_t>, SceneError> BuildMeshes(
    const model::Model& model, const model::ModelChangeSet* changes, const drawing::PreparedMeshes* prepared,
    std::unordered_map<std::uint64_t, drawing::MeshPointer> lendable, drawing::RenderScene& scene) {
  const std::vector<model::ComponentDefinition> definitions = model.Definitions();
  scene.meshes.reserve(definitions.size() + 1);
  MeshStep step(changes, prepared, std::move(lendable), scene);
  if (auto root = step.Run(model.RootContext()); !root) return std::unexpected(std::move(root.error()));
  std::unordered_map<model::EntityId, std::uint64_t> meshOfDefinition;
  meshOfDefinition.reserve(definitions.size());
  for (const model::ComponentDefinition& definition : definitions) {
    meshOfDefinition.emplace(definition.Id(), scene.meshes.size());
    if (auto built = step.Run(definition.Entities()); !built) return std::unexpected(std::move(built.error()));
  }
  scene.meshCount = scene.meshes.size();
  for (const drawing::MeshPointer& mesh : scene.meshes) {
    scene.uniqueTriangleCount += mesh->triangleCount;
    scene.uniqueEdgeCount += mesh->edgeCount;
  }
  return meshOfDefinition;
}

/// Step 7: one instance per occurrence that is on visible layers and has something to draw.
class InstancePlacer {
 public:
  InstancePlacer(const model::Model& model, const std::unordered_map<model::EntityId, std::uint64_t>& meshOfDefinition,
                 drawing::RenderScene& scene)
      : root_(model.RootContext()), meshOfDefinition_(meshOfDefinition), scene_(scene) {}

  void Place(const model::ContextOccurrence& occurrence) {
    std::uint64_t meshIndex = 0;
    if (occurrence.definition) {
      const auto found = meshOfDefinition_.find(occurrence.definition->Id());
      CHECK(found != meshOfDefinition_.end(), "definition {} is not in the model's list", occurrence.definition->Id().GetValue());
      meshIndex = found->second;
    }
    const drawing::MeshResource& mesh = *scene_.meshes[meshIndex];
    const auto& steps = occurrence.path.Steps();
    const bool onHiddenLayer = std::ranges::any_of(steps, [](const model::DrawingElement& s) { return !s.IsLayerVisible(); });
    if (onHiddenLayer || !mesh.HasDrawables()) return;

    drawing::MeshInstance instance;
    instance.meshIndex = meshIndex;
    instance.transform = occurrence.transformation;
    instance.inheritedColor = occurrence.inherited_color;
    instance.pathIds.reserve(steps.size());
    for (const model::DrawingElement& s : steps) {
      instance.pathIds.push_back(s.Id().GetValue());
      instance.hidden = instance.hidden || s.IsHidden();
    }
    if (occurrence.inherited_texture_material) instance.texture = TextureOf(*occurrence.inherited_texture_material);
    if (occurrence.facing_camera) {
      instance.facing = drawing::FacingFrame{occurrence.facing_camera->transformation, occurrence.facing_camera->step_count};
    }
    for (const model::detail::AppliedSectionPlane& plane : model::detail::ActiveSectionPlanes(root_, occurrence.path)) {
      instance.clipPlanes.push_back({plane.point, plane.normal});
    }
    scene_.drawnTriangleCount += mesh.triangleCount;
    scene_.drawnEdgeCount += mesh.edgeCount;
    if (!instance.hidden && mesh.bounds) Grow(instance, *mesh.bounds);
    scene_.instances.push_back(std::move(instance));
  }

 private:
  std::shared_ptr<const drawing::TextureImage> TextureOf(const model::Material& material) {
    const auto found = textures_.find(material.Id());
    if (found != textures_.end()) return found->second;
    std::shared_ptr<const drawing::TextureImage> image;
    if (auto copy = material.TextureCopy()) {
      image = std::make_shared<const drawing::TextureImage>(
          drawing::TextureImage{std::move(copy->image), copy->width, copy->height});
    }
    textures_.emplace(material.Id(), image);
    return image;
  }

  void Grow(const drawing::MeshInstance& instance, const cgmath::BBox3<double>& meshBox) {
    cgmath::BBox3<double> box = cgmath::TransformBox(instance.transform, meshBox);
    if (instance.facing) box = model::FacingCameraBounds(instance.facing->transform, box);
    if (!scene_.bounds) {
      scene_.bounds = box;
    } else {
      scene_.bounds->Extend(box);
    }
  }

  model::Entities root_;
  const std::unordered_map<model::EntityId, std::uint64_t>& meshOfDefinition_;
  drawing::RenderScene& scene_;
  std::map<model::EntityId, std::shared_ptr<const drawing::TextureImage>> textures_;
};

}  // namespace

std::expected<drawing::RenderScene, SceneError> BuildRenderScene(const model::Model& model,
                                                                 const drawing::RenderScene* previous,
                                                                 const model::ModelChangeSet* changes,
                                                                 const drawing::PreparedMeshes* prepared) {
  // The root path first: a model without state has no contexts to build meshes of.
  const auto root = model::InstancePath::Root(model);
  if (!root) return std::unexpected(FromModel(root.error()));
  drawing::RenderScene scene;
  auto meshOfDefinition = BuildMeshes(model, changes, prepared, LendableMeshes(model, previous, changes), scene);
  if (!meshOfDefinition) return std::unexpected(std::move(meshOfDefinition.error()));

  InstancePlacer placer(model, *meshOfDefinition, scene);
  if (auto visited = model::VisitContextOccurrences(
          *root, [&](const model::ContextOccurrence& occurrence) { placer.Place(occurrence); });
      !visited) {
    return std::unexpected(FromModel(visited.error()));
  }
  scene.instanceCount = scene.instances.size();

  auto cuts = model::ComputeSectionCuts(model, model::SectionFills::Included);
  if (!cuts) return std::unexpected(FromModel(cuts.error()));
  for (const model::SectionCut& cut : *cuts) {
    scene.sectionOutline.insert(scene.sectionOutline.end(), cut.segments.begin(), cut.segments.end());
    scene.sectionFill.insert(scene.sectionFill.end(), cut.fillTriangles.begin(), cut.fillTriangles.end());
  }
  scene.modelId = model.GetId();
  scene.modelRevision = model.GetRevision();
  return scene;
}

}  // namespace scene
