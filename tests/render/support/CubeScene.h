// Hand-made render scenes for drawing tests: box meshes with their edges, flat quads, and an
// independent pinhole projection and ray test to say where the scene must show.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Camera.h"
#include "render/MeshResource.h"
#include "render/RenderScene.h"

namespace render::testing {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Rgba = std::array<float, 4>;

inline drawing::EdgeEnd EdgeEndAt(const P3& p) {
  return {{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}};
}

inline drawing::RenderVertex MeshVertex(const P3& p, const V3& normal, const Rgba& color, std::uint32_t mask) {
  drawing::RenderVertex v;
  v.position[0] = static_cast<float>(p.x);
  v.position[1] = static_cast<float>(p.y);
  v.position[2] = static_cast<float>(p.z);
  v.normal[0] = static_cast<float>(normal.x);
  v.normal[1] = static_cast<float>(normal.y);
  v.normal[2] = static_cast<float>(normal.z);
  std::copy(color.begin(), color.end(), v.color);
  v.appearance_mask = mask;
  return v;
}

/// A face colour; without one the face takes the instance's inherited colour.
struct FacePaint {
  Rgba color{1, 1, 1, 1};
  drawing::SurfaceKind kind = drawing::SurfaceKind::Opaque;
};

/// Appends a quad (corners counter-clockwise seen from `normal`) as one surface range.
inline void AddQuad(drawing::MeshResource& mesh, const std::array<P3, 4>& corners, const V3& normal,
                    const FacePaint& paint, bool hidden = false) {
  const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
  const std::uint32_t mask = paint.kind == drawing::SurfaceKind::Inherited ? 0u : 1u;
  for (const P3& c : corners) mesh.vertices.push_back(MeshVertex(c, normal, paint.color, mask));
  const auto firstIndex = static_cast<std::uint32_t>(mesh.indices.size());
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(first + i);
  P3 centre{};
  for (const P3& c : corners) centre = centre + c.AsVector() * 0.25;
  mesh.ranges.push_back({.firstIndex = firstIndex,
                         .indexCount = 6,
                         .kind = paint.kind,
                         .center = centre,
                         .hidden = hidden,
                         .textureIndex = -1});
}

/// The six faces of the box from `lo` to `hi`, in the order −x, +x, −y, +y, −z, +z.
inline std::array<std::pair<std::array<P3, 4>, V3>, 6> BoxFaces(const P3& lo, const P3& hi) {
  const auto p = [&](int x, int y, int z) { return P3{x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z}; };
  return {{{{p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)}, {-1, 0, 0}},
           {{p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)}, {1, 0, 0}},
           {{p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)}, {0, -1, 0}},
           {{p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)}, {0, 1, 0}},
           {{p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)}, {0, 0, -1}},
           {{p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)}, {0, 0, 1}}}};
}

/// A box with one surface range per face (paints by face, in BoxFaces order) and its twelve
/// edges in the default edge colour.
inline std::shared_ptr<drawing::MeshResource> BoxMesh(const P3& lo, const P3& hi, const std::array<FacePaint, 6>& paints,
                                                      bool withEdges = true) {
  auto mesh = std::make_shared<drawing::MeshResource>();
  const auto faces = BoxFaces(lo, hi);
  for (std::size_t i = 0; i < faces.size(); ++i) AddQuad(*mesh, faces[i].first, faces[i].second, paints[i]);
  if (withEdges) {
    const auto p = [&](int x, int y, int z) { return P3{x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z}; };
    for (int axis = 0; axis < 3; ++axis) {
      for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
          std::array<int, 3> from{};
          std::array<int, 3> to{};
          const int u = (axis + 1) % 3;
          const int w = (axis + 2) % 3;
          from[static_cast<std::size_t>(u)] = to[static_cast<std::size_t>(u)] = a;
          from[static_cast<std::size_t>(w)] = to[static_cast<std::size_t>(w)] = b;
          to[static_cast<std::size_t>(axis)] = 1;
          mesh->edgeVertices.push_back(EdgeEndAt(p(from[0], from[1], from[2])));
          mesh->edgeVertices.push_back(EdgeEndAt(p(to[0], to[1], to[2])));
        }
      }
    }
  }
  mesh->bounds = cgmath::BBox3<double>{lo, hi};
  return mesh;
}

inline std::array<FacePaint, 6> AllFaces(const FacePaint& paint) { return {paint, paint, paint, paint, paint, paint}; }

inline drawing::MeshInstance PlaceMesh(std::uint64_t mesh, std::vector<std::uint64_t> path,
                                       const cgmath::Affine3<double>& transform = {}) {
  drawing::MeshInstance instance;
  instance.meshIndex = mesh;
  instance.pathIds = std::move(path);
  instance.transform = transform;
  return instance;
}

/// A perspective camera's view of pixels, computed from its own basis (not the renderer's
/// matrices).
class Pinhole {
 public:
  Pinhole(const model::Camera& camera, int width, int height) : camera_(camera), width_(width), height_(height) {
    f_ = cgmath::Normalized(camera.GetTarget() - camera.GetEye()).value();
    r_ = cgmath::Normalized(cgmath::Cross(f_, camera.GetUp())).value();
    u_ = cgmath::Cross(r_, f_);
    t_ = std::tan(camera.GetFieldOfView() * 3.14159265358979323846 / 360.0);
  }
  /// The pixel (column, row from the top) that shows `p`, as real numbers.
  [[nodiscard]] std::array<double, 2> Project(const P3& p) const {
    const V3 d = p - camera_.GetEye();
    const double depth = cgmath::Dot(d, f_);
    const double aspect = static_cast<double>(width_) / height_;
    const double x = cgmath::Dot(d, r_) / (depth * t_ * aspect);
    const double y = cgmath::Dot(d, u_) / (depth * t_);
    return {0.5 * width_ * (1.0 + x), 0.5 * height_ * (1.0 - y)};
  }
  /// The pixel containing the projection of `p`.
  [[nodiscard]] std::array<int, 2> PixelOf(const P3& p) const {
    const auto q = Project(p);
    return {static_cast<int>(std::floor(q[0])), static_cast<int>(std::floor(q[1]))};
  }
  /// The unit direction of the ray through the centre of pixel (column, row).
  [[nodiscard]] V3 Ray(int column, int row) const {
    const double aspect = static_cast<double>(width_) / height_;
    const double x = (2.0 * (column + 0.5) / width_ - 1.0) * t_ * aspect;
    const double y = (1.0 - 2.0 * (row + 0.5) / height_) * t_;
    return cgmath::Normalized(f_ + r_ * x + u_ * y).value();
  }
  [[nodiscard]] const P3& Eye() const { return camera_.GetEye(); }

 private:
  model::Camera camera_;
  int width_;
  int height_;
  V3 f_{};
  V3 r_{};
  V3 u_{};
  double t_ = 0.0;
};

/// Where a ray enters and leaves a box, with the outward normals of those faces.
struct BoxHit {
  double enter = 0.0;
  double leave = 0.0;
  V3 enterNormal{};
  V3 leaveNormal{};
};

[[nodiscard]] inline std::optional<BoxHit> RayBox(const P3& origin, const V3& direction, const P3& lo, const P3& hi) {
  BoxHit hit{.enter = -1e300, .leave = 1e300};
  const std::array<double, 3> o{origin.x, origin.y, origin.z};
  const std::array<double, 3> d{direction.x, direction.y, direction.z};
  const std::array<double, 3> a{lo.x, lo.y, lo.z};
  const std::array<double, 3> b{hi.x, hi.y, hi.z};
  for (std::size_t k = 0; k < 3; ++k) {
    V3 axis{};
    (k == 0 ? axis.x : k == 1 ? axis.y : axis.z) = 1.0;
    if (d[k] == 0.0) {
      if (o[k] < a[k] || o[k] > b[k]) return std::nullopt;
      continue;
    }
    double t0 = (a[k] - o[k]) / d[k];
    double t1 = (b[k] - o[k]) / d[k];
    V3 n0 = axis * -1.0;
    V3 n1 = axis;
    if (t0 > t1) {
      std::swap(t0, t1);
      std::swap(n0, n1);
    }
    if (t0 > hit.enter) {
      hit.enter = t0;
      hit.enterNormal = n0;
    }
    if (t1 < hit.leave) {
      hit.leave = t1;
      hit.leaveNormal = n1;
    }
  }
  if (hit.enter > hit.leave || hit.leave < 0.0) return std::nullopt;
  return hit;
}

}  // namespace render::testing
