// The mesh of one drawing context: its faces triangulated with smooth normals and texture
// coordinates, batched by how they are drawn, and its edges as line lists.
#pragma once

#include <expected>
#include <memory>

#include "model/Entities.h"
#include "render/MeshResource.h"
#include "scene/SceneError.h"

namespace scene {

/// Reads only; safe on any thread while the model does not change. A face that cannot be
/// triangulated (also one on a hidden layer) fails the build with its own error; a batch or
/// the mesh past 32-bit indices fails with code 0 "render mesh exceeds 32-bit index limits".
[[nodiscard]] std::expected<std::shared_ptr<const drawing::MeshResource>, SceneError> BuildMeshResource(
    const model::Entities& context);

}  // namespace scene
