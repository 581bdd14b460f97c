// Placing drawn occurrences in a render scene: one instance per occurrence that is on visible
// layers and has something to draw, with the scene's drawn counts and bounds kept up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/Occurrences.h"
#include "render/RenderScene.h"

namespace scene::detail {

/// Whether any context of the model holds an active section plane; without one no
/// occurrence is clipped and there is nothing to cut.
enum class SectionPlanesPresent { No, Yes };

/// Each definition's mesh index, looked up by definition id: definition i of the model's
/// list draws mesh i + 1.
class DefinitionMeshes {
 public:
  /// `definitions` must outlive the table.
  explicit DefinitionMeshes(const std::vector<model::EntityId>& definitions) : definitions_(definitions) {}
  /// Checked: the definition must be one of the model's. The first lookup sorts.
  std::uint64_t MeshOf(model::EntityId definition);

 private:
  const std::vector<model::EntityId>& definitions_;
  std::vector<std::pair<model::EntityId, std::uint64_t>> entries_;
  bool built_ = false;
};

/// The previous scene's meshes, and where each one a kept instance draws is in the new scene.
struct KeptMeshes {
  const drawing::MeshList& previousMeshes;
  const std::vector<std::uint64_t>& meshIndexOfPrevious;
  /// Set when every previous mesh keeps its index: the indices whose mesh is another one
  /// now, ascending. A block of the previous instances that draws none of them is shared.
  const std::vector<std::uint64_t>* replaced = nullptr;
};

/// Instances go into blocks that later scenes can share: the root's own instance has a block
/// of its own, each run of kept instances starts and ends a block, and a block ends once it
/// holds kBlockInstances, so that an edit below one of many containers copies one block.
class InstancePlacer {
 public:
  static constexpr std::size_t kBlockInstances = 128;

  /// `scene` holds its meshes already; `meshOfDefinition` gives each definition's mesh index.
  InstancePlacer(const model::Entities& root, DefinitionMeshes& meshOfDefinition,
                 SectionPlanesPresent planes, drawing::RenderScene& scene)
      : root_(root), meshOfDefinition_(meshOfDefinition), planes_(planes), scene_(scene) {}

  /// Appends the occurrence's instance unless a container on its path is on a hidden layer
  /// or its mesh has nothing to draw.
  void Place(const model::ContextOccurrence& occurrence);

  /// Appends the instances [begin, end) of the previous scene that this build would place
  /// unchanged, each with its mesh index mapped to the new scene's and its box kept where
  /// its mesh is the same. A whole block whose tally stands is shared, not copied. Only
  /// without active planes (they are left unclipped), and they must carry no texture: images
  /// are made afresh in every build.
  void Reuse(const drawing::InstanceList& previous, std::size_t begin, std::size_t end, const KeptMeshes& kept);

  /// Closes the last block; the scene's instances are complete.
  void Finish() { CloseBlock(); }

 private:
  std::shared_ptr<const drawing::TextureImage> TextureOf(const model::Material& material);
  static std::optional<cgmath::BBox3<double>> BoundsOf(const drawing::MeshInstance& instance,
                                                       const drawing::MeshResource& mesh);
  const drawing::MeshResource& MeshAt(std::uint64_t index) const;
  /// Counts the instance's mesh into the drawn totals and its box into the bounds.
  void Count(const drawing::MeshInstance& instance, const drawing::MeshResource& mesh);
  /// Counts the instance and appends it to the open block.
  void Append(drawing::MeshInstance&& instance);
  /// Whether block `block` of `previous` may be shared as it stands.
  static bool Shareable(const drawing::InstanceList& previous, std::size_t block, const KeptMeshes& kept);
  void Share(const drawing::InstanceList& previous, std::size_t block);
  void CloseBlock();

  model::Entities root_;
  DefinitionMeshes& meshOfDefinition_;
  SectionPlanesPresent planes_;
  drawing::RenderScene& scene_;
  std::map<model::EntityId, std::shared_ptr<const drawing::TextureImage>> textures_;
  /// What the open block holds so far.
  drawing::InstanceBlockTally open_;
  std::size_t openCount_ = 0;
};

}  // namespace scene::detail
