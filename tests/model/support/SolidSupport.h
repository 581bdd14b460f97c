// Shared fixture of the solid tests: closed meshes (boxes, UV spheres, prisms) placed as
// groups through real operations, and an independent ray-parity classifier and signed
// volume computed from the loops.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/MeshInput.h"
#include "model/Model.h"
#include "model/Occurrences.h"
#include "model/support/EditSupport.h"

namespace model::solid_testing {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;
using edit_testing::ExactDump;
using topology_testing::TopologyModel;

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

/// Adds the mesh's faces to `context` inside `operation`.
inline void AddMeshTo(ModelOperation& operation, Entities context, const Mesh& mesh) {
  std::vector<MeshPolygon> polygons;
  for (const auto& corners : mesh.polygons) polygons.push_back({corners, std::nullopt});
  const auto faces = context.AddMesh(operation, mesh.points, polygons, MeshOptions{});
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
}

/// A new group in the root holding the mesh, placed by `placement`, in one committed
/// operation.
inline Group AddSolidGroup(TopologyModel& m, const Mesh& mesh,
                           const Transform& placement = Transform::Identity()) {
  auto operation = m.GetModel().BeginOperation("setup");
  EXPECT_TRUE(operation.has_value());
  auto group = m.Root().AddGroup(*operation);
  EXPECT_TRUE(group.has_value());
  AddMeshTo(*operation, group->Definition().Entities(), mesh);
  if (!(placement == Transform::Identity())) {
    EXPECT_TRUE(group->SetTransformation(*operation, placement).has_value());
  }
  EXPECT_TRUE(operation->Commit().has_value());
  return *group;
}

inline Transform Translation(const Vector& offset) {
  Transform t = Transform::Identity();
  t.translation = offset;
  return t;
}

/// The group's faces in root coordinates.
inline std::vector<std::vector<std::vector<Point>>> PlacedLoops(const Group& group) {
  std::vector<std::vector<std::vector<Point>>> faces;
  const Transform t = group.Transformation();
  for (const Face& face : group.Definition().Entities().Faces()) {
    faces.push_back(FaceLoopPoints(face, t));
  }
  return faces;
}

/// The signed volume the group's faces bound, from their loops in root coordinates:
/// positive when the fronts face outward.
inline double SignedGroupVolume(const Group& group) {
  double volume = 0.0;
  for (const auto& loops : PlacedLoops(group)) {
    const Vector origin = loops.front().front().AsVector();
    for (const auto& loop : loops) {
      Vector newell{0, 0, 0};
      for (std::size_t i = 0; i < loop.size(); ++i) {
        newell += cgmath::Cross(loop[i].AsVector(), loop[(i + 1) % loop.size()].AsVector());
      }
      volume += cgmath::Dot(origin, newell) / 6.0;
    }
  }
  return volume;
}

/// Triangles of a convex-fan triangulation of each face's outer loop, holes left out; the
/// test's own ray parity runs over them.
struct Triangles {
  std::vector<std::array<Point, 3>> items;

  static Triangles Of(const Group& group) {
    Triangles t;
    for (const auto& loops : PlacedLoops(group)) {
      EXPECT_EQ(loops.size(), 1u) << "the test classifier handles faces without holes";
      const auto& loop = loops.front();
      for (std::size_t i = 1; i + 1 < loop.size(); ++i) t.items.push_back({loop[0], loop[i], loop[i + 1]});
    }
    return t;
  }

  /// Möller–Trumbore crossings along a fixed skew ray; odd is inside.
  bool Inside(const Point& p) const {
    const Vector d{0.3162, 0.5477, 0.7746};
    int count = 0;
    for (const auto& tri : items) {
      const Vector e1 = tri[1] - tri[0];
      const Vector e2 = tri[2] - tri[0];
      const Vector h = cgmath::Cross(d, e2);
      const double a = cgmath::Dot(e1, h);
      if (std::abs(a) < 1e-15) continue;
      const Vector s = p - tri[0];
      const double u = cgmath::Dot(s, h) / a;
      if (u < 0.0 || u > 1.0) continue;
      const Vector q = cgmath::Cross(s, e1);
      const double v = cgmath::Dot(d, q) / a;
      if (v < 0.0 || u + v > 1.0) continue;
      if (cgmath::Dot(e2, q) / a > 0.0) ++count;
    }
    return count % 2 == 1;
  }

  /// Distance from `p` to the nearest triangle's plane within its extent, bounded below by
  /// the distance to the nearest vertex: small means near the surface.
  double Distance(const Point& p) const {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& tri : items) best = std::min(best, PointTriangleDistance(p, tri));
    return best;
  }

  static double PointTriangleDistance(const Point& p, const std::array<Point, 3>& t) {
    // Closest point on a triangle (Ericson, Real-Time Collision Detection, 5.1.5).
    const Vector ab = t[1] - t[0], ac = t[2] - t[0], ap = p - t[0];
    const double d1 = cgmath::Dot(ab, ap), d2 = cgmath::Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return cgmath::Distance(p, t[0]);
    const Vector bp = p - t[1];
    const double d3 = cgmath::Dot(ab, bp), d4 = cgmath::Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return cgmath::Distance(p, t[1]);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return cgmath::Distance(p, t[0] + (d1 / (d1 - d3)) * ab);
    const Vector cp = p - t[2];
    const double d5 = cgmath::Dot(ab, cp), d6 = cgmath::Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return cgmath::Distance(p, t[2]);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return cgmath::Distance(p, t[0] + (d2 / (d2 - d6)) * ac);
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
      return cgmath::Distance(p, t[1] + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (t[2] - t[1]));
    }
    const double denom = 1.0 / (va + vb + vc);
    return cgmath::Distance(p, t[0] + (vb * denom) * ab + (vc * denom) * ac);
  }
};

}  // namespace model::solid_testing
