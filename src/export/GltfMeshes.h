// The visible faces of one drawing context as one glTF mesh: a primitive per material with
// positions, smooth normals, texture coordinates and 32-bit indices, cached per export.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cgmath/Affine3.h"
#include "export/GltfContext.h"
#include "model/Entities.h"
#include "model/Entity.h"

namespace gltf {

/// Whether a primitive of `vertexCount` vertices can be indexed with 32-bit indices that
/// never reach 0xFFFFFFFF: at most 2^32 - 1 vertices.
bool FitsIndices(std::uint64_t vertexCount);

/// The mesh of `entities` for faces without material painted with `inheritedMaterial`, its
/// positions and normals carried through `bakedTransform` first, then turned Z-up to Y-up:
/// its index in "meshes" (found again for the same context, material and transform, whatever
/// the name), empty when the context has no visible face. Fails with "Could not triangulate a
/// face: " and the reason, or "A mesh has too many vertices for glTF's 32-bit indices.". A
/// normal that the transform makes non-finite or zero becomes its placed triangle's unit
/// normal, or (0, 1, 0) for a triangle without area.
std::expected<std::optional<std::uint64_t>, std::string> BuildMeshes(
    ExportContext& context, const model::Entities& entities, const std::string& meshName,
    const std::optional<model::Material>& inheritedMaterial,
    const std::optional<cgmath::Affine3<double>>& bakedTransform);

}  // namespace gltf
