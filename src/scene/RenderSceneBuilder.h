// Building the render scene of a model: one mesh per drawing context, lent from the previous
// scene where the changes since it leave the context's mesh as it was, and one instance per
// drawn occurrence.
#pragma once

#include <expected>

#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "render/RenderScene.h"
#include "scene/SceneError.h"

namespace scene {

/// `previous`, `changes` and `prepared` may each be null. The previous scene lends its
/// meshes only when `changes` is the step from its revision to the model's present one, of
/// the same model, asking for no full rebuild; a context's mesh is then reused unless the
/// changes touched its geometry, paint or visibility there. A prepared mesh is always taken.
/// Reads the model only; any thread while the model does not change. Fails with a mesh's
/// error, or code 0 and the model's message for traversal and section-cut failures.
[[nodiscard]] std::expected<drawing::RenderScene, SceneError> BuildRenderScene(
    const model::Model& model, const drawing::RenderScene* previous, const model::ModelChangeSet* changes,
    const drawing::PreparedMeshes* prepared);

}  // namespace scene
