// Closed test meshes for the solid tests and benchmarks: boxes, UV spheres and prisms,
// polygons counter-clockwise around their outward fronts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"

namespace model::solid_testing {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

/// Polygons over a point list, counter-clockwise around their outward fronts.
struct Mesh {
  std::vector<Point> points;
  std::vector<std::vector<std::uint32_t>> polygons;
};

inline Mesh BoxMesh(const Point& lo, const Point& hi) {
  Mesh mesh;
  for (int i = 0; i < 8; ++i) {
    mesh.points.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  }
  mesh.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return mesh;
}

/// The mesh with every polygon turned to face inward (a cavity's wall).
inline Mesh Reversed(Mesh mesh) {
  for (auto& polygon : mesh.polygons) std::reverse(polygon.begin(), polygon.end());
  return mesh;
}

/// Both meshes in one; points at exactly the same place become one point.
inline Mesh Joined(Mesh a, const Mesh& b) {
  std::vector<std::uint32_t> index;
  for (const Point& p : b.points) {
    const auto it = std::find(a.points.begin(), a.points.end(), p);
    index.push_back(static_cast<std::uint32_t>(it - a.points.begin()));
    if (it == a.points.end()) a.points.push_back(p);
  }
  for (auto polygon : b.polygons) {
    for (auto& i : polygon) i = index[i];
    a.polygons.push_back(polygon);
  }
  return a;
}

/// A UV sphere of `segments` around the axis and `rings` from pole to pole: triangles at the
/// poles, planar trapezoids between.
inline Mesh SphereMesh(const Point& center, double radius, int segments, int rings) {
  Mesh mesh;
  mesh.points.push_back(center + Vector{0, 0, -radius});
  for (int r = 1; r < rings; ++r) {
    const double polar = std::numbers::pi * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double a = 2.0 * std::numbers::pi * s / segments;
      mesh.points.push_back(center + radius * Vector{std::sin(polar) * std::cos(a),
                                                     std::sin(polar) * std::sin(a),
                                                     -std::cos(polar)});
    }
  }
  mesh.points.push_back(center + Vector{0, 0, radius});
  const auto at = [&](int r, int s) {
    return static_cast<std::uint32_t>(1 + (r - 1) * segments + (s % segments));
  };
  const auto top = static_cast<std::uint32_t>(mesh.points.size() - 1);
  for (int s = 0; s < segments; ++s) {
    mesh.polygons.push_back({0, at(1, s + 1), at(1, s)});
    for (int r = 1; r + 1 < rings; ++r) {
      mesh.polygons.push_back({at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s)});
    }
    mesh.polygons.push_back({at(rings - 1, s), at(rings - 1, s + 1), top});
  }
  return mesh;
}

/// A prism over a regular `sides`-gon of `radius` in the xy plane, from z = 0 to `height`.
inline Mesh PrismMesh(double radius, double height, int sides) {
  Mesh mesh;
  for (int z = 0; z < 2; ++z) {
    for (int s = 0; s < sides; ++s) {
      const double a = 2.0 * std::numbers::pi * s / sides;
      mesh.points.push_back({radius * std::cos(a), radius * std::sin(a), z * height});
    }
  }
  std::vector<std::uint32_t> bottom, top;
  for (int s = 0; s < sides; ++s) {
    bottom.push_back(static_cast<std::uint32_t>(sides - 1 - s));
    top.push_back(static_cast<std::uint32_t>(sides + s));
    const auto a = static_cast<std::uint32_t>(s);
    const auto b = static_cast<std::uint32_t>((s + 1) % sides);
    mesh.polygons.push_back({a, b, b + static_cast<std::uint32_t>(sides),
                             a + static_cast<std::uint32_t>(sides)});
  }
  mesh.polygons.push_back(bottom);
  mesh.polygons.push_back(top);
  return mesh;
}

}  // namespace model::solid_testing
