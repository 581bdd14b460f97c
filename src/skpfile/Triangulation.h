// Triangulation of a planar face with holes into triangles of vertex ids.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace skpfile {

/// A vertex projected onto the face's plane, with the id of the vertex it came from.
struct ProjectedPoint {
  double x = 0.0;
  double y = 0.0;
  std::int64_t id = 0;
};
using ProjectedRing = std::vector<ProjectedPoint>;

/// Three vertex ids, counter-clockwise seen from the side the face's normal points to.
using IdTriangle = std::array<std::int64_t, 3>;

/// Triangles of a face: ring 0 is the outer boundary, the others holes; `normal` need not be
/// unit length (a zero normal projects onto the XY plane). A ring of three ids is one
/// triangle and a ring of four two, without further checks (a concave quadrilateral is split
/// along its inner diagonal). Never fails: a vertex id missing from `positions`, a
/// non-finite position or a degenerate ring gives fewer or no triangles.
[[nodiscard]] std::vector<IdTriangle> triangulate_face(
    const std::map<std::int64_t, std::array<double, 3>>& positions,
    const std::vector<std::vector<std::int64_t>>& rings, std::array<double, 3> normal);

/// Triangles of projected rings (ring 0 outer): holes are bridged into the outer ring along
/// segments that cross no edge, holes inside other holes are left out, and the ring is
/// clipped into ears. Holes that overlap one another are cut out triangle by triangle.
[[nodiscard]] std::vector<IdTriangle> triangulate_rings(std::vector<ProjectedRing> rings);

/// Ears of one ring (either orientation), at most size − 2 triangles, each counter-clockwise
/// and together never larger than the ring's area; the work is bounded by the square of the
/// ring's size whatever the input.
[[nodiscard]] std::vector<IdTriangle> clip_ears(ProjectedRing ring);

}  // namespace skpfile
