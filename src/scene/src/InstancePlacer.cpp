// One render-scene instance per drawn occurrence, or one carried over from the previous scene.
#include "scene/src/InstancePlacer.h"

#include <algorithm>
#include <utility>

#include "base/Check.h"
#include "model/FacingCamera.h"
#include "model/SectionPlanes.h"

namespace scene::detail {
namespace {

// An empty optional means no box so far, so the first box is copied instead of being merged with a
// default one.
void Widen(std::optional<cgmath::BBox3<double>>& bounds, const cgmath::BBox3<double>& box) {
  if (!bounds) {
    bounds = box;
  } else {
    bounds->Extend(box);
  }
}

}  // namespace

std::uint64_t DefinitionMeshes::MeshOf(model::EntityId definition) {
  if (!built_) {
    entries_.reserve(definitions_.size());
    // The mesh index is stored beside the id because sorting loses the list order: ids {9, 4}
    // become (4, 2), (9, 1), and looking up 4 gives mesh 2. Index 0 stays free for an occurrence
    // without a definition.
    for (std::uint64_t i = 0; i < definitions_.size(); ++i) entries_.emplace_back(definitions_[i], i + 1);
    std::ranges::sort(entries_);
    built_ = true;
  }
  const auto found = std::ranges::lower_bound(entries_, definition, {}, &std::pair<model::EntityId, std::uint64_t>::first);
  // The lower bound is merely the first id not below the one sought, so a missing id can land on
  // its neighbour; both tests are needed.
  CHECK(found != entries_.end() && found->first == definition, "definition {} is not in the model's list",
        definition.GetValue());
  return found->second;
}

void InstancePlacer::Place(const model::ContextOccurrence& occurrence) {
  const std::uint64_t meshIndex = occurrence.definition ? meshOfDefinition_.MeshOf(occurrence.definition->Id()) : 0;
  const drawing::MeshResource& mesh = MeshAt(meshIndex);
  const auto& steps = occurrence.path.Steps();
  // A hidden layer anywhere on the path leaves the instance out altogether, while a hidden element
  // further down only marks it hidden and keeps it in the list.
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
  // Must follow the transform and the facing frame, since BoundsOf reads both.
  instance.bounds = BoundsOf(instance, mesh);
  Append(std::move(instance));
  // The root's own instance changes with every root edit; the blocks below it can stand.
  if (steps.empty()) CloseBlock();
}

void InstancePlacer::Reuse(const drawing::InstanceList& previous, std::size_t begin, std::size_t end,
                           const KeptMeshes& kept) {
  CHECK(planes_ == SectionPlanesPresent::No, "instances are kept only while no plane clips them");
  // Ends whatever Place left open, so that kept instances don't mix with it.
  CloseBlock();
  for (std::size_t at = begin; at < end;) {
    const std::size_t block = previous.BlockOf(at);
    const std::size_t blockEnd = std::min(previous.BlockEnd(block), end);
    // Only a block lying wholly inside the range can be shared. With blocks [1, 129) and [129,
    // 200) and a range of [1, 150), the first may be shared, but 129 to 149 are copied one by one.
    if (at == previous.BlockBegin(block) && blockEnd == previous.BlockEnd(block) && Shareable(previous, block, kept)) {
      Share(previous, block);
      at = blockEnd;
      continue;
    }
    const std::span<const drawing::MeshInstance> values = previous.BlockValues(block);
    for (; at < blockEnd; ++at) {
      drawing::MeshInstance instance = values[at - previous.BlockBegin(block)];
      CHECK(instance.texture == nullptr, "a textured instance is placed afresh");
      const std::uint64_t previousMesh = instance.meshIndex;
      instance.meshIndex = kept.meshIndexOfPrevious[previousMesh];
      // The previous scene may have been clipped, whereas this build has no active plane.
      if (!instance.clipPlanes.empty()) instance.clipPlanes.clear();
      const drawing::MeshResource& mesh = MeshAt(instance.meshIndex);
      // The box stands while the mesh is the one it was taken from.
      if (&mesh != kept.previousMeshes[previousMesh].get()) instance.bounds = BoundsOf(instance, mesh);
      Append(std::move(instance));
    }
  }
  CloseBlock();
}

bool InstancePlacer::Shareable(const drawing::InstanceList& previous, std::size_t block, const KeptMeshes& kept) {
  const std::optional<drawing::InstanceBlockTally>& tally = previous.BlockNote(block);
  // Without the replaced list, mesh indices may have shifted, and a shared block would keep the
  // old ones.
  if (!tally || !tally->plain || kept.replaced == nullptr) return false;
  return std::ranges::none_of(*kept.replaced, [&](std::uint64_t index) {
    // The range test spares most searches, and the search relies on CloseBlock having sorted the
    // list. For a block drawing {2, 5, 9}, a replaced 4 is in range but not found, so it doesn't
    // prevent sharing; a replaced 5 does.
    return index >= tally->lowestMesh && index <= tally->highestMesh &&
           std::ranges::binary_search(tally->meshIndices, index);
  });
}

void InstancePlacer::Share(const drawing::InstanceList& previous, std::size_t block) {
  // The open block has to end first, or its instances would come after the shared ones. The caller
  // must have had true from Shareable, as the tally is read unchecked.
  CloseBlock();
  const drawing::InstanceBlockTally& tally = *previous.BlockNote(block);
  scene_.instances.AppendBlock(previous, block);
  scene_.drawnTriangleCount += tally.drawnTriangleCount;
  scene_.drawnEdgeCount += tally.drawnEdgeCount;
  if (tally.bounds) Widen(scene_.bounds, *tally.bounds);
}

void InstancePlacer::CloseBlock() {
  // Count skips only adjacent repeats, so 3, 3, 5, 3 arrives as 3, 5, 3 and leaves here as 3, 5.
  // Shareable needs the list ascending.
  std::ranges::sort(open_.meshIndices);
  open_.meshIndices.erase(std::ranges::unique(open_.meshIndices).begin(), open_.meshIndices.end());
  if (!open_.meshIndices.empty()) {
    open_.lowestMesh = open_.meshIndices.front();
    open_.highestMesh = open_.meshIndices.back();
  }
  scene_.instances.CloseBlock(std::move(open_));
  // The tally was moved from, so it is set back to a fresh one before the next block counts into
  // it.
  open_ = drawing::InstanceBlockTally{};
  openCount_ = 0;
}

std::shared_ptr<const drawing::TextureImage> InstancePlacer::TextureOf(const model::Material& material) {
  const auto found = textures_.find(material.Id());
  if (found != textures_.end()) return found->second;
  std::shared_ptr<const drawing::TextureImage> image;
  if (auto copy = material.TextureCopy()) {
    image = std::make_shared<const drawing::TextureImage>(
        drawing::TextureImage{std::move(copy->image), copy->width, copy->height});
  }
  // A null image is stored too, so a material that yields no copy is asked only once.
  textures_.emplace(material.Id(), image);
  return image;
}

std::optional<cgmath::BBox3<double>> InstancePlacer::BoundsOf(const drawing::MeshInstance& instance,
                                                             const drawing::MeshResource& mesh) {
  if (!mesh.bounds) return std::nullopt;
  // The facing bounds are worked out from the box already placed by the transform, so the order of
  // these two steps matters.
  cgmath::BBox3<double> box = cgmath::TransformBox(instance.transform, *mesh.bounds);
  if (instance.facing) box = model::FacingCameraBounds(instance.facing->transform, box);
  return box;
}

const drawing::MeshResource& InstancePlacer::MeshAt(std::uint64_t index) const {
  // Read through the const list: writing access would copy a block the previous scene shares.
  return *std::as_const(scene_.meshes)[index];
}

void InstancePlacer::Count(const drawing::MeshInstance& instance, const drawing::MeshResource& mesh) {
  // Hidden instances count towards the totals here, but are kept out of the bounds below.
  scene_.drawnTriangleCount += mesh.triangleCount;
  scene_.drawnEdgeCount += mesh.edgeCount;
  open_.drawnTriangleCount += mesh.triangleCount;
  open_.drawnEdgeCount += mesh.edgeCount;
  if (open_.meshIndices.empty() || open_.meshIndices.back() != instance.meshIndex) {
    open_.meshIndices.push_back(instance.meshIndex);
  }
  // Once a textured or clipped instance joins the block, plain stays false until the block closes,
  // and Shareable then refuses it.
  open_.plain = open_.plain && instance.texture == nullptr && instance.clipPlanes.empty();
  if (!instance.hidden && instance.bounds) {
    Widen(scene_.bounds, *instance.bounds);
    Widen(open_.bounds, *instance.bounds);
  }
}

void InstancePlacer::Append(drawing::MeshInstance&& instance) {
  // Counting comes before the push, which moves the instance's contents away.
  Count(instance, MeshAt(instance.meshIndex));
  scene_.instances.push_back(std::move(instance));
  // 300 instances in a row make blocks of 128, 128 and 44, the last one closed by Finish or by the
  // next Reuse.
  if (++openCount_ == kBlockInstances) CloseBlock();
}

}  // namespace scene::detail
