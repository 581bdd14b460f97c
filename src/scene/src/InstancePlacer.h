// Placing drawn occurrences in a render scene: one instance per occurrence that is on visible
// layers and has something to draw, with the scene's drawn counts and bounds kept up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Occurrences.h"
#include "render/RenderScene.h"

namespace scene::detail {

/// Whether any context of the model holds an active section plane; without one no
/// occurrence is clipped and there is nothing to cut.
enum class SectionPlanesPresent { No, Yes };

/// Each definition's mesh index, looked up by definition id.
class DefinitionMeshes {
 public:
  void Reserve(std::size_t count) { entries_.reserve(count); }
  void Add(model::EntityId definition, std::uint64_t meshIndex) {
    entries_.emplace_back(definition, meshIndex);
    sorted_ = false;
  }
  /// Checked: the definition must be one of the model's. The first lookup after an Add sorts.
  std::uint64_t MeshOf(model::EntityId definition);

 private:
  std::vector<std::pair<model::EntityId, std::uint64_t>> entries_;
  bool sorted_ = true;
};

class InstancePlacer {
 public:
  /// `scene` holds its meshes already; `meshOfDefinition` gives each definition's mesh index.
  InstancePlacer(const model::Entities& root, DefinitionMeshes& meshOfDefinition,
                 SectionPlanesPresent planes, drawing::RenderScene& scene)
      : root_(root), meshOfDefinition_(meshOfDefinition), planes_(planes), scene_(scene) {}

  /// Appends the occurrence's instance unless a container on its path is on a hidden layer
  /// or its mesh has nothing to draw.
  void Place(const model::ContextOccurrence& occurrence);

  /// Appends an instance of the previous scene that this build would place unchanged, its
  /// mesh now at `meshIndex`. Only without active planes (it is left unclipped), and it must
  /// carry no texture: images are made afresh in every build.
  void Reuse(const drawing::MeshInstance& previous, std::uint64_t meshIndex);

 private:
  std::shared_ptr<const drawing::TextureImage> TextureOf(const model::Material& material);
  /// Counts the instance's mesh into the drawn totals, grows the bounds and appends it.
  void Append(drawing::MeshInstance&& instance);

  model::Entities root_;
  DefinitionMeshes& meshOfDefinition_;
  SectionPlanesPresent planes_;
  drawing::RenderScene& scene_;
  std::map<model::EntityId, std::shared_ptr<const drawing::TextureImage>> textures_;
};

}  // namespace scene::detail
