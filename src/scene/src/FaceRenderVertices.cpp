// Face triangulation: read the loops, find the normal and a projection basis, drop spikes,
// triangulate (again from the topology when that fails), check and orient the result.
#include "scene/FaceRenderVertices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

#include <fmt/format.h>
#include <mapbox/earcut.hpp>

// The model's own loop normal, so that faces and their render triangles agree on it.
#include "model/LoopNormal.h"
#include "model/Occurrences.h"
#include "model/TextureFrame.h"

namespace scene {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Loops = std::vector<std::vector<Point>>;

/// A cross product shorter than this leaves no projection basis.
constexpr double kBasisTolerance = 1e-12;
/// A lone triangle whose doubled area is below this fraction of its longest squared side
/// goes to earcut instead.
constexpr double kSliverTriangleRatio = 1e-6;

SceneError Error(SceneErrorCode code, std::string message) { return SceneError{code, std::move(message)}; }

// For a unit normal, u and v are unit length, perpendicular to it and to each other, and Cross(u,
// v) gives the normal back. A loop that runs counterclockwise about the normal therefore has
// positive area in (u, v).
struct ProjectionBasis {
  Vector u;
  Vector v;
};

std::optional<ProjectionBasis> ChooseBasis(const Vector& n) {
  // The reference axis must not be nearly parallel to n, or the cross product would shrink towards
  // zero. With n = (0, 0, 1) the x axis is taken, which gives u = (0, 1, 0) and v = (-1, 0, 0).
  const Vector r = std::abs(n.x) < 0.9 ? Vector{1.0, 0.0, 0.0} : Vector{0.0, 1.0, 0.0};
  const Vector w = cgmath::Cross(n, r);
  const double length = cgmath::Length(w);
  // The finite test is needed on its own: a NaN length compares false with the tolerance and would
  // pass.
  if (!std::isfinite(length) || length <= kBasisTolerance) return std::nullopt;
  const Vector u = w / length;
  return ProjectionBasis{u, cgmath::Cross(n, u)};
}

/// Drops B and the second A wherever a loop runs A, B, A, rescanning from the start.
void RemoveSpikes(std::vector<Point>& loop) {
  // One removal can bring another spike together, so the search starts over: A, B, C, D, C, B, E
  // becomes A, B, C, B, E and then A, B, E. Each pass removes two points, so the loop ends.
  for (;;) {
    const std::size_t count = loop.size();
    // A loop of four can still come out with two points, as A, B, A, C leaves A, C.
    if (count < 4) return;
    std::size_t k = 0;
    while (k < count && !(loop[k] == loop[(k + 2) % count])) ++k;
    if (k == count) return;
    const std::size_t first = (k + 1) % count;
    const std::size_t second = (k + 2) % count;
    // The indices wrap past the end of the loop, so second can be the smaller one. Erasing the
    // larger index first keeps the other valid.
    loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(std::max(first, second)));
    loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(std::min(first, second)));
  }
}

/// Each loop's edge-use start vertices, each vertex once per loop.
Loops LoopsFromTopology(const model::Face& face) {
  Loops loops;
  for (const model::Loop& loop : face.Loops()) {
    std::vector<Point> points;
    std::set<model::EntityId> seen;
    for (const model::EdgeUse& use : loop.EdgeUses()) {
      const model::Vertex start = use.Start();
      // Repeats are recognised by vertex id, not by position, and a vertex that two loops share
      // stays in both.
      if (seen.insert(start.Id()).second) points.push_back(start.Position());
    }
    loops.push_back(std::move(points));
  }
  return loops;
}

std::string LoopSizes(const Loops& loops) {
  std::string sizes;
  for (const auto& loop : loops) {
    if (!sizes.empty()) sizes += ',';
    sizes += std::to_string(loop.size());
  }
  return sizes;
}

/// Swaps the second and third index of every triangle when the first one faces away from n.
void OrientTriangles(const std::vector<Point>& p, std::vector<std::uint32_t>& indices, const Vector& n) {
  // Only the first triangle is tested, so all of them must share one winding. The caller has
  // already made sure that there are at least three indices and that each is in range.
  const Vector normal = cgmath::Cross(p[indices[1]] - p[indices[0]], p[indices[2]] - p[indices[0]]);
  if (cgmath::Dot(normal, n) >= 0.0) return;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) std::swap(indices[t + 1], indices[t + 2]);
}

}  // namespace

LoopTriangulation TriangulateLoops(std::span<const std::vector<Point>> loops, const Vector& u,
                                   const Vector& v) {
  using Point2 = std::array<double, 2>;
  LoopTriangulation result;
  std::vector<std::vector<Point2>> projected;
  projected.reserve(loops.size());
  for (const auto& loop : loops) {
    std::vector<Point2>& ring = projected.emplace_back();
    ring.reserve(loop.size());
    for (const Point& p : loop) {
      ring.push_back({cgmath::Dot(u, p.AsVector()), cgmath::Dot(v, p.AsVector())});
      // Positions are joined in loop order, the numbering earcut uses for its rings: after an
      // outer loop of 4 points, a hole's points are 4, 5 and 6.
      result.positions.push_back(p);
    }
  }
  if (projected.size() == 1 && projected[0].size() == 3) {
    const Point2& a = projected[0][0];
    const Point2& b = projected[0][1];
    const Point2& c = projected[0][2];
    // Twice the signed area in the (u, v) plane, positive when a, b, c run counterclockwise.
    const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    const auto squared = [](const Point2& p, const Point2& q) {
      return (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]);
    };
    const double longest = std::max({squared(a, b), squared(a, c), squared(b, c)});
    // Comparing with a squared side makes the test independent of scale: (0,0), (1,0), (0,1) has
    // cross 1 against a limit of 2e-6. Three coincident points give 0 > 0 and go on to earcut.
    if (std::abs(cross) > kSliverTriangleRatio * longest) {
      // Both orders come out counterclockwise in (u, v): 1, 2, 0 keeps the loop's direction and 1,
      // 0, 2 reverses it.
      result.indices = cross > 0.0 ? std::vector<std::uint32_t>{1, 2, 0} : std::vector<std::uint32_t>{1, 0, 2};
      return result;
    }
  }
  // Earcut takes the first ring as the outline and the others as holes, so the order of the loops
  // matters.
  result.indices = mapbox::earcut<std::uint32_t>(projected);
  return result;
}

std::expected<FaceRenderVertices, SceneError> BuildFaceRenderVertices(const model::Face& face) {
  Loops loops = model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
  if (loops.empty() || std::ranges::any_of(loops, [](const auto& loop) { return loop.size() < 3; })) {
    return std::unexpected(
        Error(SceneErrorCode::kInvalidInput, "face has fewer than three distinct render vertices"));
  }
  const std::uint64_t id = face.Id().GetValue();
  // The first loop alone sets the normal, and does so before spikes are dropped. The basis, the
  // second attempt and the final orientation all rest on this one value.
  const auto normal = model::NewellNormal(loops.front());
  if (!normal) {
    return std::unexpected(Error(SceneErrorCode::kInvalidInput, fmt::format("face {} has a degenerate normal", id)));
  }
  const auto basis = ChooseBasis(*normal);
  if (!basis) {
    return std::unexpected(Error(SceneErrorCode::kInvalidInput, fmt::format("face {} has no projection basis", id)));
  }
  for (auto& loop : loops) RemoveSpikes(loop);

  LoopTriangulation triangles = TriangulateLoops(loops, basis->u, basis->v);
  if (triangles.indices.empty()) {
    // Replacing loops as well makes the error below report the sizes that were tried last.
    loops = LoopsFromTopology(face);
    triangles = TriangulateLoops(loops, basis->u, basis->v);
  }
  if (triangles.indices.empty() || triangles.indices.size() % 3 != 0) {
    return std::unexpected(Error(SceneErrorCode::kTriangulationFailed,
                                 fmt::format("failed to triangulate face {} with loop sizes [{}]", id, LoopSizes(loops))));
  }
  // This has to come before OrientTriangles, which uses the indices to read positions unchecked.
  if (std::ranges::any_of(triangles.indices, [&](std::uint32_t i) { return i >= triangles.positions.size(); })) {
    return std::unexpected(Error(SceneErrorCode::kTriangulationFailed,
                                 fmt::format("triangulation produced an invalid vertex for face {}", id)));
  }
  OrientTriangles(triangles.positions, triangles.indices, *normal);
  return FaceRenderVertices{std::move(triangles.positions), std::move(triangles.indices), *normal};
}

cgmath::Point2<float> FaceTextureCoordinate(const Point& position, const Vector& normal,
                                            const cgmath::Point2<double>& textureSize,
                                            const std::optional<model::UvTransform>& placement) {
  const cgmath::Point2<double> uv = model::TextureCoordinatesAt(position, normal, textureSize, placement);
  return {static_cast<float>(uv.x), static_cast<float>(uv.y)};
}

}  // namespace scene
