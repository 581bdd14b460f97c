// The walk that bounds a scene build before it starts: no definition inside itself, no
// nesting past the reader's limit, and no more nodes or triangles than a build may place.
#pragma once

#include "skpfile/RawParsed.h"

namespace skpfile::detail {

/// Which totals bound the build: the flat scene copies every placement's triangles, the
/// instanced one shares them (its meshes are counted as they are built).
enum class SceneKind { Flat, Instanced };

/// Throws the scene's parse error when the root's placements, followed through every
/// definition, revisit a definition of their own chain ("Recursive component definition"
/// with its id), nest deeper than kMaxNesting, or add up past kMaxSceneNodes nodes or (flat)
/// kMaxSceneTriangles triangles. Work is linear in the instances and faces of the parse.
void CheckSceneLimits(const RawParsed& raw, SceneKind kind);

/// An upper bound of the triangles the face grouping makes of one geometry.
[[nodiscard]] std::uint64_t TriangleBound(const RawParsed& raw, const GeometryBuilder& geometry);

/// a + b, saturating.
[[nodiscard]] inline std::uint64_t AddCapped(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace skpfile::detail
