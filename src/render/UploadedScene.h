// The render scene as the renderer keeps it after an upload: instances with their textures
// and world bounds, the scene's bounds, and the section-cut overlays.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/FrameCamera.h"
#include "render/GpuMesh.h"
#include "render/RenderScene.h"
#include "render/ViewOverlay.h"

namespace render::detail {

/// An instance's world box without, then with, its hidden faces and edges.
struct InstanceBounds {
  std::array<Box, 2> boxes{};
};

/// Index into `UploadedScene::bounds`.
enum class HiddenGeometry { Excluded = 0, Included = 1 };
enum class HiddenInstances { Excluded = 0, Included = 2 };
[[nodiscard]] constexpr int SceneBoundsIndex(HiddenGeometry geometry, HiddenInstances instances) {
  return static_cast<int>(geometry) + static_cast<int>(instances);
}

struct UploadedScene {
  /// The render scene's own list, taken over: its blocks stay shared with the scene's copies.
  drawing::InstanceList instances;
  /// One per instance; null where the instance has no texture.
  std::vector<std::shared_ptr<const GpuTexture>> instance_textures;
  std::uint64_t model_id = 0;
  std::uint64_t revision = 0;
  std::array<Box, 4> bounds{};
  std::vector<InstanceBounds> instance_bounds;
  bool has_face_camera = false;
  std::vector<viewport::OverlayItem> section_outline_items;
  std::vector<viewport::OverlayItem> section_fill_items;
};

/// The world boxes of `instance` drawn with `mesh`.
[[nodiscard]] InstanceBounds ComputeInstanceBounds(const drawing::MeshInstance& instance, const GpuMesh& mesh);

/// Union of the boxes of a kind, skipping hidden instances unless they are included.
[[nodiscard]] std::array<Box, 4> ComputeSceneBounds(const drawing::InstanceList& instances,
                                                    std::span<const InstanceBounds> bounds);

}  // namespace render::detail
