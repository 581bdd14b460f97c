// The mesh of one drawing context: its faces triangulated with smooth normals and texture
// coordinates, batched by how they are drawn, and its edges as line lists.
#pragma once

#include <expected>
#include <memory>
#include <optional>

#include "model/Entities.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "render/MeshResource.h"
#include "scene/SceneError.h"

namespace scene {

/// Reads only; safe on any thread while the model does not change. A face that cannot be
/// triangulated (also one on a hidden layer) fails the build with its own error; a batch or
/// the mesh past 32-bit indices fails with code 0 "render mesh exceeds 32-bit index limits".
[[nodiscard]] std::expected<std::shared_ptr<const drawing::MeshResource>, SceneError> BuildMeshResource(
    const model::Entities& context);

/// The mesh of `context` when `changes` (which brought `model` to its current revision) did
/// nothing to it since `lent` was built from it but add edges that bound no face, on visible
/// or hidden layers, none smooth, with vertices no earlier edge ends at: `lent` with their
/// lines appended, as a fresh build would make it. Empty when the changes may have done
/// anything else (erased something, touched a face, a layer or an earlier edge), and then
/// the mesh is to be built afresh.
[[nodiscard]] std::optional<std::shared_ptr<const drawing::MeshResource>> AppendFreeEdges(
    const model::Model& model, const model::Entities& context, const drawing::MeshResource& lent,
    const model::ModelChangeSet& changes);

}  // namespace scene
