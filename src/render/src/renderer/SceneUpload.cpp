// Uploading a render scene: GPU meshes reused by source, instance textures through the
// cache, instance and scene bounds, and the section-cut overlays; committed only at the end.
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "model/FacingCamera.h"
#include "model/ParallelRanges.h"
#include "render/RendererImpl.h"
#include "render/src/gpu/Unavailable.h"

namespace render {
namespace {

using detail::Box;
using detail::GpuMesh;
using detail::InstanceBounds;
using MeshList = std::vector<std::shared_ptr<const GpuMesh>>;

std::expected<MeshList, document::DocumentError> UploadMeshes(const drawing::RenderScene& scene,
                                                              const Renderer::Impl& impl,
                                                              detail::GpuTextureCache& textures) {
  std::unordered_map<const drawing::MeshResource*, std::shared_ptr<const GpuMesh>> reuse;
  // The previous meshes by their first list's buffer: a new mesh made from one of them by
  // appending lines reads the same buffer, and shares what it can of that mesh's buffers.
  std::unordered_map<const void*, const GpuMesh*> earlier;
  const auto firstList = [](const drawing::MeshResource& mesh) -> const void* {
    if (!mesh.vertices.empty()) return mesh.vertices.data();
    if (!mesh.edgeVertices.empty()) return mesh.edgeVertices.data();
    return mesh.softEdgeVertices.data();
  };
  if (impl.scene && impl.scene->model_id == scene.modelId) {
    for (const auto& mesh : impl.meshes) {
      reuse.emplace(mesh->source.get(), mesh);
      if (const void* list = firstList(*mesh->source)) earlier.emplace(list, mesh.get());
    }
  }
  MeshList meshes;
  meshes.reserve(scene.meshes.size());
  for (const drawing::MeshPointer& source : scene.meshes) {
    if (!source) return detail::Unavailable("failed to upload a model mesh");
    if (auto found = reuse.find(source.get()); found != reuse.end()) {
      meshes.push_back(found->second);
      continue;
    }
    const void* list = firstList(*source);
    const auto before = list != nullptr ? earlier.find(list) : earlier.end();
    auto made = detail::CreateGpuMesh(source, textures, before != earlier.end() ? before->second : nullptr);
    if (!made) return std::unexpected(made.error());
    reuse.emplace(source.get(), *made);
    meshes.push_back(std::move(*made));
  }
  return meshes;
}

void AddSectionItems(const drawing::RenderScene& scene, detail::UploadedScene& uploaded) {
  if (scene.sectionOutline.empty() && scene.sectionFill.empty()) return;
  uploaded.section_outline_items.push_back(viewport::OverlayPrimitive{.kind = viewport::OverlayPrimitiveKind::Lines,
                                                                      .points = scene.sectionOutline,
                                                                      .color = {0, 0, 0, 1},
                                                                      .lineWidth = 3.0f});
  uploaded.section_fill_items.push_back(viewport::OverlayPrimitive{.kind = viewport::OverlayPrimitiveKind::Triangles,
                                                                   .points = scene.sectionFill,
                                                                   .color = {0.25f, 0.25f, 0.25f, 1},
                                                                   .lineWidth = 0.0f});
}

bool SameFacing(const drawing::MeshInstance& a, const drawing::MeshInstance& b) {
  if (a.facing.has_value() != b.facing.has_value()) return false;
  return !a.facing || (a.facing->transform == b.facing->transform && a.facing->steps == b.facing->steps);
}

// The position in the previous upload of an instance with the same path, asked first at the
// same position: the lists mostly keep their order, so a map by path is made only when the
// instance there has another path.
class EarlierInstances {
 public:
  explicit EarlierInstances(const drawing::InstanceList* previous) : previous_(previous) {
    if (previous_ != nullptr) inStep_ = previous_->begin();
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Called once per instance of the new list, in order.
  std::size_t Find(const drawing::MeshInstance& instance) {
    if (previous_ == nullptr) return kNone;
    const std::size_t position = next_++;
    if (position < previous_->size()) {
      const drawing::MeshInstance& before = *inStep_;
      ++inStep_;
      if (before.pathIds == instance.pathIds) return position;
    }
    if (!byPath_) {
      byPath_.emplace();
      std::size_t j = 0;
      for (const drawing::MeshInstance& before : *previous_) byPath_->emplace(before.pathIds, j++);
    }
    const auto found = byPath_->find(instance.pathIds);
    return found != byPath_->end() ? found->second : kNone;
  }

 private:
  const drawing::InstanceList* previous_;
  drawing::InstanceList::const_iterator inStep_{};
  std::size_t next_ = 0;
  std::optional<std::map<drawing::PathIds, std::size_t>> byPath_;
};

/// `mesh` is `before` with lines appended: the same surfaces and ranges, and line lists that
/// start with before's, read from the same buffers.
bool AppendsLinesTo(const drawing::MeshResource& mesh, const drawing::MeshResource& before) {
  const auto same = [](const auto& a, const auto& b) { return a.size() == b.size() && a.StartsWithBufferOf(b); };
  return same(mesh.vertices, before.vertices) && same(mesh.indices, before.indices) && mesh.ranges == before.ranges &&
         mesh.edgeVertices.StartsWithBufferOf(before.edgeVertices) &&
         mesh.softEdgeVertices.StartsWithBufferOf(before.softEdgeVertices);
}

/// The bounds of an instance of `mesh`, which appends lines to `before`, from those of an
/// instance of `before` in the same place (not facing the camera): its boxes with the
/// appended ends added, as ComputeInstanceBounds would add them.
InstanceBounds ExtendedBounds(const InstanceBounds& earlier, const drawing::MeshInstance& instance,
                              const drawing::MeshResource& mesh, const drawing::MeshResource& before) {
  std::array<cgmath::BBox3<double>, 2> boxes;
  for (std::size_t k = 0; k < 2; ++k) {
    if (earlier.boxes[k].valid) boxes[k] = cgmath::BBox3<double>{earlier.boxes[k].min, earlier.boxes[k].max};
  }
  const auto add = [&](const drawing::SharedArray<drawing::EdgeEnd>& ends, std::size_t from, bool shown) {
    for (std::size_t i = from; i < ends.size(); ++i) {
      const cgmath::Point3<double> p =
          instance.transform * cgmath::Point3<double>{ends[i].position[0], ends[i].position[1], ends[i].position[2]};
      if (shown) boxes[0].Extend(p);
      boxes[1].Extend(p);
    }
  };
  add(mesh.edgeVertices, before.edgeVertices.size(), true);
  add(mesh.softEdgeVertices, before.softEdgeVertices.size(), false);
  InstanceBounds result;
  for (std::size_t k = 0; k < 2; ++k) {
    if (!boxes[k].IsEmpty()) result.boxes[k] = Box{boxes[k].min, boxes[k].max, true};
  }
  return result;
}

// Bounds of instances whose path, placement, facing and mesh source did not change are taken
// from the previous upload; they equal what ComputeInstanceBounds gives, whichever earlier
// instance of the path they come from. Those of a mesh that appends lines to the earlier
// instance's add the appended ends to the earlier bounds.
void AddInstanceBounds(const Renderer::Impl& impl, const MeshList& meshes, detail::UploadedScene& uploaded) {
  const bool sameModel = impl.scene && impl.scene->model_id == uploaded.model_id;
  EarlierInstances earlier(sameModel ? &impl.scene->instances : nullptr);
  uploaded.instance_bounds.reserve(uploaded.instances.size());
  for (const drawing::MeshInstance& instance : std::as_const(uploaded.instances)) {
    const GpuMesh* mesh = instance.meshIndex < meshes.size() ? meshes[instance.meshIndex].get() : nullptr;
    if (const std::size_t j = earlier.Find(instance); j != EarlierInstances::kNone) {
      const drawing::MeshInstance& before = impl.scene->instances[j];
      const GpuMesh* beforeMesh = before.meshIndex < impl.meshes.size() ? impl.meshes[before.meshIndex].get() : nullptr;
      if (before.transform == instance.transform && SameFacing(before, instance) && mesh && beforeMesh) {
        if (beforeMesh->source == mesh->source) {
          uploaded.instance_bounds.push_back(impl.scene->instance_bounds[j]);
          continue;
        }
        if (!instance.facing && AppendsLinesTo(*mesh->source, *beforeMesh->source)) {
          uploaded.instance_bounds.push_back(
              ExtendedBounds(impl.scene->instance_bounds[j], instance, *mesh->source, *beforeMesh->source));
          continue;
        }
      }
    }
    uploaded.instance_bounds.push_back(mesh ? detail::ComputeInstanceBounds(instance, *mesh) : InstanceBounds{});
  }
}

}  // namespace

namespace detail {

InstanceBounds ComputeInstanceBounds(const drawing::MeshInstance& instance, const GpuMesh& mesh) {
  const drawing::MeshResource& source = *mesh.source;
  // One walk over each list: what is shown goes to the first box, what only the second
  // takes (hidden ranges, soft edges) to `extra`; the second box is their union. A large
  // mesh is walked in ranges on the model's pool, whose boxes are merged (exactly, as boxes
  // of points are).
  cgmath::BBox3<double> shown;
  cgmath::BBox3<double> extra;
  std::mutex merging;
  const auto merge = [&](const cgmath::BBox3<double>& a, const cgmath::BBox3<double>& b) {
    const std::lock_guard lock(merging);
    shown.Extend(a);
    extra.Extend(b);
  };
  const auto point = [&](const auto& v) {
    return instance.transform * cgmath::Point3<double>{v.position[0], v.position[1], v.position[2]};
  };
  for (const drawing::SurfaceRange& range : source.ranges) {
    const std::uint64_t first = range.firstIndex;
    model::ParallelRanges(range.indexCount, [&](std::uint64_t begin, std::uint64_t end) {
      cgmath::BBox3<double> box;
      for (std::uint64_t i = first + begin; i < first + end; ++i) {
        if (i < source.indices.size() && source.indices[i] < source.vertices.size()) {
          box.Extend(point(source.vertices[source.indices[i]]));
        }
      }
      merge(range.hidden ? cgmath::BBox3<double>() : box, range.hidden ? box : cgmath::BBox3<double>());
    });
  }
  for (const auto* edges : {&source.edgeVertices, &source.softEdgeVertices}) {
    const bool soft = edges == &source.softEdgeVertices;
    model::ParallelRanges(edges->size(), [&](std::uint64_t begin, std::uint64_t end) {
      cgmath::BBox3<double> box;
      for (std::uint64_t i = begin; i < end; ++i) box.Extend(point((*edges)[i]));
      merge(soft ? cgmath::BBox3<double>() : box, soft ? box : cgmath::BBox3<double>());
    });
  }
  InstanceBounds result;
  cgmath::BBox3<double> all = shown;
  all.Extend(extra);
  for (int k = 0; k < 2; ++k) {
    cgmath::BBox3<double> box = k == 0 ? shown : all;
    if (box.IsEmpty()) continue;
    if (instance.facing) box = model::FacingCameraBounds(instance.facing->transform, box);
    result.boxes[static_cast<std::size_t>(k)] = Box{box.min, box.max, true};
  }
  return result;
}

std::array<Box, 4> ComputeSceneBounds(const drawing::InstanceList& instances,
                                      std::span<const InstanceBounds> bounds) {
  std::array<cgmath::BBox3<double>, 4> boxes;
  auto instance = instances.begin();
  for (std::size_t i = 0; i < instances.size() && i < bounds.size(); ++i, ++instance) {
    for (std::size_t j = 0; j < 4; ++j) {
      if (j < 2 && instance->hidden) continue;
      const Box& box = bounds[i].boxes[j % 2];
      if (box.valid) boxes[j].Extend(cgmath::BBox3<double>{box.min, box.max});
    }
  }
  std::array<Box, 4> result{};
  for (std::size_t j = 0; j < 4; ++j) {
    if (!boxes[j].IsEmpty()) result[j] = Box{boxes[j].min, boxes[j].max, true};
  }
  return result;
}

}  // namespace detail

std::expected<void, document::DocumentError> Renderer::UploadScene(drawing::RenderScene&& scene) {
  Impl& impl = *impl_;
  if (!impl.initialized) return detail::Unavailable("renderer is not initialized");
  auto meshes = UploadMeshes(scene, impl, impl.textures);
  if (!meshes) return std::unexpected(meshes.error());

  detail::UploadedScene uploaded;
  uploaded.instances = std::move(scene.instances);
  uploaded.model_id = scene.modelId;
  uploaded.revision = scene.modelRevision;
  for (const drawing::MeshInstance& instance : std::as_const(uploaded.instances)) {
    uploaded.has_face_camera = uploaded.has_face_camera || instance.facing.has_value();
  }
  AddSectionItems(scene, uploaded);
  uploaded.instance_textures.reserve(uploaded.instances.size());
  for (const drawing::MeshInstance& instance : std::as_const(uploaded.instances)) {
    uploaded.instance_textures.push_back(instance.texture ? impl.textures.Find(instance.texture, instance.texture->bytes)
                                                          : nullptr);
  }
  AddInstanceBounds(impl, *meshes, uploaded);
  uploaded.bounds = detail::ComputeSceneBounds(uploaded.instances, uploaded.instance_bounds);

  impl.meshes = std::move(*meshes);
  impl.scene = std::move(uploaded);
  impl.textures.DropUnused();
  return {};
}

}  // namespace render
