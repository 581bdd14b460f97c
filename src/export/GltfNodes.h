// Groups and component instances as glTF nodes: names, Y-up node matrices for placements
// whose axes stand at right angles, skewed placements baked into the vertex data.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "export/GltfContext.h"
#include "model/Entities.h"
#include "model/Entity.h"

namespace gltf {

/// Whether each pair of the linear part's columns is at right angles within 1e-6 of the
/// product of their lengths; scaling and mirroring are allowed, NaN is not.
bool IsOrthogonal(const cgmath::Affine3<double>& placement);

/// The nodes of the visible groups (first) and instances of `entities`, each after the nodes
/// of what it holds, walked with a stack of its own however deep the model nests. A node is
/// made only for an element that has a mesh or child nodes. The first error of BuildMeshes
/// ends the walk.
std::expected<std::vector<std::uint64_t>, std::string> BuildNodes(
    ExportContext& context, const model::Entities& entities, const std::optional<model::Material>& inheritedMaterial,
    const cgmath::Affine3<double>& pendingTransform);

/// Appends the node {"name", "matrix" (the placement turned Y-up, when it is given and not
/// exactly the identity), "mesh", "children" (when any)}; its index.
std::uint64_t AddNode(ExportContext& context, std::string name, const std::optional<cgmath::Affine3<double>>& placement,
                      std::optional<std::uint64_t> mesh, const std::vector<std::uint64_t>& children);

}  // namespace gltf
