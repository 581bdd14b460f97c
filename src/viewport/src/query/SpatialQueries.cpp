// The pick-square and ray queries: the box tests and the walk over the occurrence tree and
// then each occurrence's own tree, through the occurrence's transform.
#include "viewport/SpatialQueries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace viewport::detail {
namespace {

using Box = cgmath::BBox3<double>;
using Transform = cgmath::Affine3<double>;

/// The depth along the view from which ProjectPoint counts a perspective point visible.
constexpr double kNearestProjectedDepth = 1e-9;

/// A local box carried into world space as an axis-aligned box that surely holds it: centre
/// through the transform, half extents through the absolute linear part, widened by 1e-12
/// of the coordinates' size (at least 1e-12).
Box CarryBox(const Transform& transform, const Box& box) {
  if (box.IsEmpty()) return box;
  const cgmath::Point3<double> centre = transform.ApplyPoint(box.Center());
  const cgmath::Vector3<double> half = (box.max - box.min) * 0.5;
  const Transform& m = transform;
  const cgmath::Vector3<double> e{
      std::abs(m.x_axis.x) * half.x + std::abs(m.y_axis.x) * half.y + std::abs(m.z_axis.x) * half.z,
      std::abs(m.x_axis.y) * half.x + std::abs(m.y_axis.y) * half.y + std::abs(m.z_axis.y) * half.z,
      std::abs(m.x_axis.z) * half.x + std::abs(m.y_axis.z) * half.y + std::abs(m.z_axis.z) * half.z};
  const double size = std::max({std::abs(centre.x) + e.x, std::abs(centre.y) + e.y, std::abs(centre.z) + e.z, 1.0});
  const double grow = 1e-12 * size;
  return {{centre.x - e.x - grow, centre.y - e.y - grow, centre.z - e.z - grow},
          {centre.x + e.x + grow, centre.y + e.y + grow, centre.z + e.z + grow}};
}

bool IsIdentity(const Transform& transform) { return transform == Transform::Identity(); }

/// Whether the projection of a box wholly in front of the eye (its corners as ProjectPoint
/// gives them) lies apart from the square along the normal of one of its twelve projected
/// edges: the outline of a projected box is made of such edges, so with the square's own axes
/// this is the exact separating-axis test of the two convex shapes. A gap must exceed 1e-2
/// pixels plus 1e-6 of the coordinates, far more than the corners' rounding to float, so that
/// no point that projects into the square is lost.
bool SeparatedAlongBoxEdges(const PickSquare& square, const ProjectedPoint (&corners)[8]) {
  double sx[8];
  double sy[8];
  double largest = std::abs(static_cast<double>(square.point.x)) + std::abs(static_cast<double>(square.point.y));
  for (int i = 0; i < 8; ++i) {
    sx[i] = corners[i].screen.x;
    sy[i] = corners[i].screen.y;
    if (!std::isfinite(sx[i]) || !std::isfinite(sy[i])) return false;
    largest = std::max({largest, std::abs(sx[i]), std::abs(sy[i])});
  }
  const double margin = 1e-2 + 1e-6 * largest;
  const double cx = square.point.x;
  const double cy = square.point.y;
  const double r = square.aperture;
  for (int a = 0; a < 8; ++a) {
    for (const int bit : {1, 2, 4}) {
      const int b = a | bit;
      if (b == a) continue;
      // The normal of the projected edge a–b.
      const double nx = sy[a] - sy[b];
      const double ny = sx[b] - sx[a];
      const double length = std::sqrt(nx * nx + ny * ny);
      if (!(length > 0.0)) continue;
      double low = nx * sx[0] + ny * sy[0];
      double high = low;
      for (int i = 1; i < 8; ++i) {
        const double v = nx * sx[i] + ny * sy[i];
        low = std::min(low, v);
        high = std::max(high, v);
      }
      const double centre = nx * cx + ny * cy;
      const double reach = r * (std::abs(nx) + std::abs(ny));
      const double gap = length * margin;
      if (centre - reach > high + gap || centre + reach < low - gap) return true;
    }
  }
  return false;
}

/// Element numbers of the elements of the index's kind whose boxes pass `meets`: the chunks
/// and then the occurrences whose index boxes pass `around`, ascending, then within each its
/// elements, ascending. `around` must hold for every box around one that `meets` takes; it
/// alone prunes the walk down to the elements.
template <typename Around, typename Meets>
std::vector<std::uint64_t> QueryIndex(const ElementIndex& index, const Around& around, const Meets& meets) {
  std::vector<std::uint64_t> result;
  std::vector<std::uint64_t> found;
  std::vector<std::uint64_t> stack;
  const auto select = [&](const model::detail::BoxTree& tree, std::vector<std::uint64_t>& into) {
    tree.Matching(around, into, stack);
  };
  const bool edges = index.kind == 0;
  ForEachIndexedOccurrence(index, select, [&](const QueryOccurrence& occurrence, std::uint64_t first) {
    const QueryGeometry& geometry = *occurrence.geometry;
    const PagedTree& tree = edges ? geometry.edgeTree : geometry.faceTree;
    const Transform& transform = occurrence.transform;
    if (IsIdentity(transform)) {
      tree.Matching(around, meets, found, stack);
      for (const std::uint64_t k : found) result.push_back(first + k);
      return;
    }
    tree.Matching([&](const Box& box) { return around(CarryBox(transform, box)); }, found, stack);
    for (const std::uint64_t k : found) {
      const Box exact = edges ? WorldBounds(transform, geometry.edges[k]) : WorldBounds(transform, geometry.faces[k]);
      if (meets(exact)) result.push_back(first + k);
    }
  });
  return result;
}

/// The corners of the pick square widened by 1e-2 pixels plus 1e-6 of its coordinates, in
/// the order top left, top right, bottom right, bottom left, as normalised device
/// coordinates scaled by the projection's half extents: right and up offsets per unit of
/// depth for a perspective camera.
void WidenedCorners(const PickSquare& square, double (&xs)[4], double (&ys)[4]) {
  const ViewProjection& projection = square.projection;
  const double cx = square.point.x;
  const double cy = square.point.y;
  const double r = square.aperture + 1e-2 + 1e-6 * (std::abs(cx) + std::abs(cy) + square.aperture);
  const double sx[4] = {cx - r, cx + r, cx + r, cx - r};
  const double sy[4] = {cy - r, cy - r, cy + r, cy + r};
  for (int k = 0; k < 4; ++k) {
    xs[k] = (2.0 * sx[k] / projection.size.width - 1.0) * projection.aspect * projection.tanHalfFov;
    ys[k] = (1.0 - 2.0 * sy[k] / projection.size.height) * projection.tanHalfFov;
  }
}

/// The sight lines of a perspective eye through the widened square's corners.
void WidenedCornerRays(const PickSquare& square, cgmath::Vector3<double> (&rays)[4]) {
  const ViewProjection& projection = square.projection;
  double xs[4];
  double ys[4];
  WidenedCorners(square, xs, ys);
  for (int k = 0; k < 4; ++k) rays[k] = projection.forward + projection.right * xs[k] + projection.up * ys[k];
}

/// Whether `box` lies apart from the cone of sight lines from a perspective eye through the
/// square (widened by 1e-2 pixels plus a relative part), by the separating-axis test of the
/// two convex shapes: the cone's four faces, the box's three and the cross products of their
/// edge directions. For a box that reaches behind the eye.
bool SeparatedFromPickCone(const PickSquare& square, const Box& box) {
  using Vector = cgmath::Vector3<double>;
  const ViewProjection& projection = square.projection;
  const cgmath::Point3<double> eye = projection.camera.GetEye();
  Vector rays[4];
  WidenedCornerRays(square, rays);
  const cgmath::Point3<double> centre = box.Center();
  const Vector half = (box.max - box.min) * 0.5;
  const auto separates = [&](const Vector& m) {
    bool ahead = true;
    bool behind = true;
    for (const Vector& ray : rays) {
      const double s = cgmath::Dot(m, ray);
      ahead = ahead && s >= 0.0;
      behind = behind && s <= 0.0;
    }
    if (!ahead && !behind) return false;
    const double apex = cgmath::Dot(m, eye - cgmath::Point3<double>{});
    const double middle = cgmath::Dot(m, centre - cgmath::Point3<double>{});
    const double extent = std::abs(m.x) * half.x + std::abs(m.y) * half.y + std::abs(m.z) * half.z;
    const double tolerance = 1e-10 * (std::abs(apex) + std::abs(middle) + extent);
    if (ahead && middle + extent < apex - tolerance) return true;
    return behind && middle - extent > apex + tolerance;
  };
  const Vector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int k = 0; k < 4; ++k) {
    if (separates(cgmath::Cross(rays[k], rays[(k + 1) % 4]))) return true;
  }
  for (const Vector& axis : axes) {
    if (separates(axis)) return true;
    for (const Vector& ray : rays) {
      if (separates(cgmath::Cross(axis, ray))) return true;
    }
  }
  return false;
}

}  // namespace

Box WorldBounds(const Transform& transform, const QueryEdge& edge) {
  Box box = Box::FromPoint(transform.ApplyPoint(edge.startPosition));
  box.Extend(transform.ApplyPoint(edge.endPosition));
  return box;
}

Box WorldBounds(const Transform& transform, const QueryFace& face) {
  Box box;
  for (const auto& loop : face.loops) {
    for (const cgmath::Point3<double>& point : loop) box.Extend(transform.ApplyPoint(point));
  }
  return box;
}

bool RayMeetsBox(const BoundedRay& ray, const Box& box) {
  if (box.IsEmpty()) return false;
  double start = 0.0;
  double end = ray.largestParameter;
  const double origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const double direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const double low[3] = {box.min.x, box.min.y, box.min.z};
  const double high[3] = {box.max.x, box.max.y, box.max.z};
  for (int axis = 0; axis < 3; ++axis) {
    const double pad = 1e-7 * std::max(std::abs(low[axis]), std::abs(high[axis]));
    const double lo = low[axis] - pad;
    const double hi = high[axis] + pad;
    if (direction[axis] == 0.0) {
      if (origin[axis] < lo || origin[axis] > hi) return false;
      continue;
    }
    double enter = (lo - origin[axis]) / direction[axis];
    double leave = (hi - origin[axis]) / direction[axis];
    if (enter > leave) std::swap(enter, leave);
    start = std::max(start, enter);
    end = std::min(end, leave);
    if (start > end) return false;
  }
  return true;
}

bool BoxTouchesPickSquare(const PickSquare& square, const Box& box) {
  if (box.IsEmpty()) return false;
  const double length = std::sqrt(cgmath::LengthSquared(box.Diagonal()));
  const Box grown = box.Widened(1e-7 * std::max(1.0, length));
  const ViewProjection& projection = square.projection;
  ProjectedPoint corners[8];
  int projected = 0;
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
  const auto extend = [&](float x, float y) {
    if (projected == 0) {
      left = right = x;
      top = bottom = y;
    } else {
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    ++projected;
  };
  for (int i = 0; i < 8; ++i) {
    corners[i] = ProjectPoint(projection, grown.Corner(i));
    if (corners[i].visible) extend(corners[i].screen.x, corners[i].screen.y);
  }
  if (projected == 0) return false;
  const bool wholeInFront = projected == 8;
  if (!wholeInFront) {
    // Only the part in front of the eye can show: where an edge of the box crosses the depth
    // from which points project, it adds its crossing, projected in double and clamped.
    const cgmath::Point3<double> eye = projection.camera.GetEye();
    const double halfWidth = 0.5 * projection.size.width;
    const double halfHeight = 0.5 * projection.size.height;
    const double scaleX = halfWidth / (projection.aspect * kNearestProjectedDepth * projection.tanHalfFov);
    const double scaleY = halfHeight / (kNearestProjectedDepth * projection.tanHalfFov);
    const auto clamp = [](double v) { return static_cast<float>(std::clamp(v, -1e30, 1e30)); };
    for (int a = 0; a < 8; ++a) {
      if (!corners[a].visible) continue;
      for (const int bit : {1, 2, 4}) {
        const int b = a ^ bit;
        if (corners[b].visible) continue;
        const double t = (corners[a].depth - kNearestProjectedDepth) / (corners[a].depth - corners[b].depth);
        const cgmath::Point3<double> pa = grown.Corner(a);
        const cgmath::Vector3<double> d = (pa + (grown.Corner(b) - pa) * t) - eye;
        extend(clamp(halfWidth + cgmath::Dot(d, projection.right) * scaleX),
               clamp(halfHeight - cgmath::Dot(d, projection.up) * scaleY));
      }
    }
  }
  const float a = square.aperture;
  if (!(left <= square.point.x + a && right >= square.point.x - a && top <= square.point.y + a &&
        bottom >= square.point.y - a)) {
    return false;
  }
  return wholeInFront ? !SeparatedAlongBoxEdges(square, corners) : !SeparatedFromPickCone(square, grown);
}

PickSquareBounds::PickSquareBounds(const PickSquare& square) {
  const ViewProjection& projection = square.projection;
  const cgmath::Point3<double> eye = projection.camera.GetEye();
  const cgmath::Vector3<double> fromOrigin = eye - cgmath::Point3<double>{};
  if (projection.camera.IsPerspective()) {
    cgmath::Vector3<double> rays[4];
    WidenedCornerRays(square, rays);
    for (int k = 0; k < 4; ++k) {
      // The face through rays k and k + 1, turned toward the other two.
      cgmath::Vector3<double> n = cgmath::Cross(rays[k], rays[(k + 1) % 4]);
      if (cgmath::Dot(n, rays[(k + 2) % 4]) < 0.0) n = -n;
      normals_[k] = n;
      offsets_[k] = cgmath::Dot(n, fromOrigin);
    }
    return;
  }
  // A parallel view projects by the offsets from the eye along right and up, scaled by the
  // half height at the target's distance.
  double xs[4];
  double ys[4];
  WidenedCorners(square, xs, ys);
  const double h = projection.distance;
  const double right = cgmath::Dot(projection.right, fromOrigin);
  const double up = cgmath::Dot(projection.up, fromOrigin);
  normals_[0] = projection.right;
  offsets_[0] = right + xs[0] * h;
  normals_[1] = -projection.right;
  offsets_[1] = -(right + xs[1] * h);
  normals_[2] = projection.up;
  offsets_[2] = up + ys[2] * h;
  normals_[3] = -projection.up;
  offsets_[3] = -(up + ys[0] * h);
}

bool PickSquareBounds::Excludes(const Box& box) const {
  if (box.IsEmpty()) return false;
  const double length = std::sqrt(cgmath::LengthSquared(box.Diagonal()));
  const Box grown = box.Widened(1e-7 * std::max(1.0, length));
  const cgmath::Point3<double> centre = grown.Center();
  const cgmath::Vector3<double> half = (grown.max - grown.min) * 0.5;
  for (int k = 0; k < 4; ++k) {
    const cgmath::Vector3<double>& n = normals_[k];
    const double middle = cgmath::Dot(n, centre - cgmath::Point3<double>{});
    const double extent = std::abs(n.x) * half.x + std::abs(n.y) * half.y + std::abs(n.z) * half.z;
    const double tolerance = 1e-10 * (std::abs(offsets_[k]) + std::abs(middle) + extent);
    // False for NaN: such a box is left to the exact test.
    if (middle + extent < offsets_[k] - tolerance) return true;
  }
  return false;
}

std::vector<std::uint64_t> QueryPickSquare(const ElementIndex& index, const PickSquare& square) {
  const PickSquareBounds bounds(square);
  return QueryIndex(
      index, [&](const Box& box) { return !bounds.Excludes(box); },
      [&](const Box& box) { return !bounds.Excludes(box) && BoxTouchesPickSquare(square, box); });
}

bool OccluderHidesBox(const PickOccluder& occluder, const Box& box) {
  if (box.IsEmpty()) return false;
  double beyond = std::numeric_limits<double>::infinity();
  double farthest = 0.0;
  for (int i = 0; i < 8; ++i) {
    const cgmath::Point3<double> corner = box.Corner(i);
    beyond = std::min(beyond, cgmath::Dot(corner - occluder.origin, occluder.normal));
    farthest = std::max(farthest, cgmath::Length(corner - occluder.eye));
  }
  const double reach = cgmath::Length(occluder.origin - occluder.eye) + farthest;
  return beyond > 1e-7 * std::max(1.0, farthest) + 1e-8 * std::max(1.0, reach);
}

std::vector<std::uint64_t> QueryPickSquare(const ElementIndex& index, const PickSquare& square,
                                           const PickOccluder* occluder) {
  if (!occluder) return QueryPickSquare(index, square);
  const PickSquareBounds bounds(square);
  return QueryIndex(
      index, [&](const Box& box) { return !bounds.Excludes(box) && !OccluderHidesBox(*occluder, box); },
      [&](const Box& box) {
        return !bounds.Excludes(box) && BoxTouchesPickSquare(square, box) && !OccluderHidesBox(*occluder, box);
      });
}

std::vector<std::uint64_t> QueryRay(const ElementIndex& index, const BoundedRay& ray) {
  const auto meets = [&](const Box& box) { return RayMeetsBox(ray, box); };
  return QueryIndex(index, meets, meets);
}

void WalkRayElements(const ElementIndex& index, const BoundedRay& ray, const std::function<bool(const Box&)>& keep,
                     const std::function<void(std::uint64_t)>& visit) {
  const auto meets = [&](const Box& box) { return RayMeetsBox(ray, box) && keep(box); };
  const auto rightFirst = [&](const Box& left, const Box& right) {
    return cgmath::Dot(right.Center() - left.Center(), ray.direction) < 0.0;
  };
  std::vector<std::uint64_t> stack;
  const auto select = [&](const model::detail::BoxTree& tree, std::vector<std::uint64_t>& into) {
    tree.Matching(meets, into, stack);
  };
  const bool edges = index.kind == 0;
  ForEachIndexedOccurrence(index, select, [&](const QueryOccurrence& occurrence, std::uint64_t first) {
    const QueryGeometry& geometry = *occurrence.geometry;
    const PagedTree& tree = edges ? geometry.edgeTree : geometry.faceTree;
    const Transform& transform = occurrence.transform;
    if (IsIdentity(transform)) {
      (void)tree.AnyMatchingInOrder(
          meets, rightFirst,
          [&](std::uint64_t k) {
            visit(first + k);
            return false;
          },
          stack);
      return;
    }
    (void)tree.AnyMatchingInOrder(
        [&](const Box& box) { return meets(CarryBox(transform, box)); },
        [&](const Box& left, const Box& right) {
          return cgmath::Dot(transform.ApplyVector(right.Center() - left.Center()), ray.direction) < 0.0;
        },
        [&](std::uint64_t k) {
          const Box exact =
              edges ? WorldBounds(transform, geometry.edges[k]) : WorldBounds(transform, geometry.faces[k]);
          if (meets(exact)) visit(first + k);
          return false;
        },
        stack);
  });
}

bool AnyRayElement(const ElementIndex& index, const BoundedRay& ray, const std::function<bool(std::uint64_t)>& accept) {
  const auto meets = [&](const Box& box) { return RayMeetsBox(ray, box); };
  // The half whose centre lies nearer along the ray first: a face near the eye is the
  // likeliest to be in front of the point.
  const auto rightFirst = [&](const Box& left, const Box& right) {
    return cgmath::Dot(right.Center() - left.Center(), ray.direction) < 0.0;
  };
  std::vector<std::uint64_t> stack;
  bool accepted = false;
  const auto select = [&](const model::detail::BoxTree& tree, std::vector<std::uint64_t>& into) {
    if (accepted) {
      into.clear();
      return;
    }
    tree.Matching(meets, into, stack);
  };
  const bool edges = index.kind == 0;
  ForEachIndexedOccurrence(index, select, [&](const QueryOccurrence& occurrence, std::uint64_t first) {
    if (accepted) return;
    const QueryGeometry& geometry = *occurrence.geometry;
    const PagedTree& tree = edges ? geometry.edgeTree : geometry.faceTree;
    const Transform& transform = occurrence.transform;
    if (IsIdentity(transform)) {
      accepted = tree.AnyMatchingInOrder(
          meets, rightFirst, [&](std::uint64_t k) { return accept(first + k); }, stack);
      return;
    }
    accepted = tree.AnyMatchingInOrder(
        [&](const Box& box) { return meets(CarryBox(transform, box)); },
        [&](const Box& left, const Box& right) {
          return cgmath::Dot(transform.ApplyVector(right.Center() - left.Center()), ray.direction) < 0.0;
        },
        [&](std::uint64_t k) {
          const Box exact =
              edges ? WorldBounds(transform, geometry.edges[k]) : WorldBounds(transform, geometry.faces[k]);
          return meets(exact) && accept(first + k);
        },
        stack);
  });
  return accepted;
}

}  // namespace viewport::detail
