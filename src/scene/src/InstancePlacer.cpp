// One render-scene instance per drawn occurrence, or one carried over from the previous scene.
#include "scene/src/InstancePlacer.h"

#include <algorithm>
#include <utility>

#include "base/Check.h"
#include "model/FacingCamera.h"
#include "model/SectionPlanes.h"

namespace scene::detail {

std::uint64_t DefinitionMeshes::MeshOf(model::EntityId definition) {
  if (!sorted_) {
    std::ranges::sort(entries_);
    sorted_ = true;
  }
  const auto found = std::ranges::lower_bound(entries_, definition, {}, &std::pair<model::EntityId, std::uint64_t>::first);
  CHECK(found != entries_.end() && found->first == definition, "definition {} is not in the model's list",
        definition.GetValue());
  return found->second;
}

void InstancePlacer::Place(const model::ContextOccurrence& occurrence) {
  const std::uint64_t meshIndex = occurrence.definition ? meshOfDefinition_.MeshOf(occurrence.definition->Id()) : 0;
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
  if (planes_ == SectionPlanesPresent::Yes) {
    for (const model::detail::AppliedSectionPlane& plane : model::detail::ActiveSectionPlanes(root_, occurrence.path)) {
      instance.clipPlanes.push_back({plane.point, plane.normal});
    }
  }
  Append(std::move(instance));
}

void InstancePlacer::Reuse(const drawing::MeshInstance& previous, std::uint64_t meshIndex) {
  CHECK(previous.texture == nullptr, "a textured instance is placed afresh");
  CHECK(planes_ == SectionPlanesPresent::No, "instances are kept only while no plane clips them");
  drawing::MeshInstance instance{meshIndex, previous.transform, previous.inheritedColor, previous.pathIds,
                                 previous.hidden, nullptr, previous.facing, {}};
  Append(std::move(instance));
}

std::shared_ptr<const drawing::TextureImage> InstancePlacer::TextureOf(const model::Material& material) {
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

void InstancePlacer::Append(drawing::MeshInstance&& instance) {
  const drawing::MeshResource& mesh = *scene_.meshes[instance.meshIndex];
  scene_.drawnTriangleCount += mesh.triangleCount;
  scene_.drawnEdgeCount += mesh.edgeCount;
  if (!instance.hidden && mesh.bounds) {
    cgmath::BBox3<double> box = cgmath::TransformBox(instance.transform, *mesh.bounds);
    if (instance.facing) box = model::FacingCameraBounds(instance.facing->transform, box);
    if (!scene_.bounds) {
      scene_.bounds = box;
    } else {
      scene_.bounds->Extend(box);
    }
  }
  scene_.instances.push_back(std::move(instance));
}

}  // namespace scene::detail
