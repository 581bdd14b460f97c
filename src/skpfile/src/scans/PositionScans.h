// Vertex positions and composed instance transforms of a record tree, keyed by id text.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "skpfile/TlvNode.h"

namespace skpfile {

namespace detail {
class TreeIndex;
}

/// Vertex id (uppercase hexadecimal of its bytes) to x, y, z in inches.
using VertexPositions = std::map<std::string, std::array<double, 3>>;
/// Instance id text to the transform composed with every enclosing instance's (13 values,
/// or empty when none of them stores one).
using InstanceTransforms = std::map<std::string, std::vector<double>>;

/// Both add to the map; a later record with the same id replaces the earlier value.
void scan_vertex_positions(const TlvNode& root, VertexPositions& positions);
void scan_instance_transforms(const TlvNode& root, InstanceTransforms& transforms);

void scan_vertex_positions(const detail::TreeIndex& index, const TlvNode& root,
                           VertexPositions& positions);
void scan_instance_transforms(const detail::TreeIndex& index, const TlvNode& root,
                              InstanceTransforms& transforms);

}  // namespace skpfile
