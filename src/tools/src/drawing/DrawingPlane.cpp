// The drawing plane at a shape's first point and the pick that keeps the pointer in it.
#include "tools/DrawingPlane.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/Entity.h"
#include "model/LoopNormal.h"
#include "tools/PlaneBasis.h"

namespace tools {
namespace {

using Vector = cgmath::Vector3<double>;
using Point = cgmath::Point3<double>;

/// A singular context has no axis plane of its own: the model's axis stands in.
Vector NormalOr(const Vector& v, const Vector& fallback) { return cgmath::Normalized(v).value_or(fallback); }

/// The outer loop's vertices through `transform`: where each edge use starts, a vertex that
/// starts consecutive uses once, and no closing repeat of the first vertex.
std::vector<Point> OuterLoopPoints(const model::Face& face, const cgmath::Affine3<double>& transform) {
  // Duplicates are dropped on vertices, before any mapping, so what counts as a repeat doesn't
  // depend on the transform.
  std::vector<model::Vertex> starts;
  for (const model::EdgeUse& use : face.OuterLoop().EdgeUses()) {
    const model::Vertex start = use.Start();
    if (starts.empty() || !(starts.back() == start)) starts.push_back(start);
  }
  while (starts.size() > 1 && starts.back() == starts.front()) starts.pop_back();
  std::vector<Point> points;
  points.reserve(starts.size());
  for (const model::Vertex& vertex : starts) points.push_back(transform.ApplyPoint(vertex.Position()));
  return points;
}

/// The edges the point's vertex or edge gives: every edge at an Endpoint's vertex, else the
/// point's one edge.
std::vector<model::Edge> GatheredEdges(const viewport::InputPoint& point) {
  // A point with a vertex doesn't fall back to its edge: an invalid vertex gives no edges at all.
  if (const std::optional<model::Vertex> vertex = point.Vertex()) {
    if (vertex->IsValid()) return vertex->Edges();
    return {};
  }
  if (const std::optional<model::Edge> edge = point.Edge()) {
    if (edge->IsValid()) return {*edge};
  }
  return {};
}

}  // namespace

// Crosses the two transformed axes that span the plane instead of taking the third transformed
// axis, so the normal stays perpendicular under shear. With y (0,1,0) and z (1,0,1) the result is
// (1,0,-1) normalized, whatever x is. Any axis other than 1 or 2, including 0, means the x-y
// plane.
Vector AxisPlaneNormal(const model::InstancePath& path, std::uint32_t axis) {
  const cgmath::Affine3<double> t = path.Transformation();
  switch (axis) {
    case 1:
      return NormalOr(cgmath::Cross(t.y_axis, t.z_axis), Vector{1.0, 0.0, 0.0});
    case 2:
      return NormalOr(cgmath::Cross(t.z_axis, t.x_axis), Vector{0.0, 1.0, 0.0});
    default:
      return NormalOr(cgmath::Cross(t.x_axis, t.y_axis), Vector{0.0, 0.0, 1.0});
  }
}

// Tries the axis lock, then the faces around the point's edges, then the point's own face plane,
// then the x-y plane of the context.
Vector RectangleDrawingFrame(const viewport::InputPoint& point, const model::InstancePath& path,
                             std::uint32_t axisLock) {
  if (axisLock >= 1 && axisLock <= 3) return AxisPlaneNormal(path, axisLock);
  const cgmath::Affine3<double> transform = point.Transform();
  std::vector<Vector> normals;
  for (const model::Edge& edge : GatheredEdges(point)) {
    for (const model::Face& face : edge.Faces()) {
      // Only the outer loop decides the normal, so the holes are never mapped.
      const std::vector<Point> outer = OuterLoopPoints(face, transform);
      if (const std::optional<Vector> normal = model::NewellNormal(outer)) normals.push_back(*normal);
    }
  }
  // A face reached through two edges is listed twice, which changes nothing because all the
  // normals must agree anyway.
  if (!normals.empty()) {
    const Vector& first = normals.front();
    // The absolute value lets faces turned opposite ways count as one plane. At a box corner the
    // normals are perpendicular, the product is 0, and the x-y plane is used.
    const bool common = std::all_of(normals.begin(), normals.end(),
                                    [&](const Vector& n) { return std::abs(cgmath::Dot(n, first)) > 0.999999999; });
    return common ? first : AxisPlaneNormal(path, 3);
  }
  if (const std::optional<cgmath::Plane3<double>> plane = point.FacePlane()) return plane->normal;
  return AxisPlaneNormal(path, 3);
}

// Projects the context's axes into the plane and takes the first that doesn't vanish as u. For n =
// (1,0,0) in an untransformed context, x projects to zero, so u is y and v = n × u = (0,0,1).
DrawingAxes RectangleDrawingAxes(const viewport::InputPoint& point, const model::InstancePath& path,
                                 std::uint32_t axisLock) {
  const Vector n = RectangleDrawingFrame(point, path, axisLock);
  const cgmath::Affine3<double> t = path.Transformation();
  for (const Vector& a : {t.x_axis, t.y_axis, t.z_axis}) {
    const Vector w = a - cgmath::Dot(a, n) * n;
    if (cgmath::LengthSquared(w) > 1e-18) {
      const Vector u = w * (1.0 / cgmath::Length(w));
      return {u, NormalOr(cgmath::Cross(n, u), Vector{})};
    }
  }
  // Reached when all three axes are parallel to n or zero, as under a collapsed transform.
  const auto [b1, b2] = PlaneBasis(n);
  return {b1, b2};
}

// World length that covers `pixels` at the depth of `at`. With a 90 degree field of view, depth
// 10, height 1000 and 50 pixels, half is 10 and the size is 2 * 10 * 50 / 1000 = 1. A parallel
// camera uses the eye-to-target distance, so its size doesn't vary with `at`.
double RectangleSquareSize(const viewport::View& view, const Point& at, double pixels) {
  const model::Camera& camera = view.Camera();
  const Vector toTarget = camera.GetTarget() - camera.GetEye();
  double depth = cgmath::Length(toTarget);
  if (camera.IsPerspective()) {
    const std::optional<Vector> d = cgmath::Normalized(toTarget);
    depth = d ? std::abs(cgmath::Dot(at - camera.GetEye(), *d)) : 0.0;
  }
  const double half = std::tan(camera.GetFieldOfView() * std::numbers::pi / 360.0) * depth;
  const std::int32_t height = view.Size().height;
  const double h = height < 2 ? 1.0 : static_cast<double>(height);
  const double size = 2.0 * half * pixels / h;
  // Written so that NaN also fails the comparison and yields the minimum.
  return size >= 1e-6 ? size : 1e-6;
}

bool LiesInDrawingPlane(const viewport::InputPoint& point, const viewport::InputPoint& reference,
                        const Vector& normal) {
  return point.IsValid() && std::abs(cgmath::Dot(point.Position() - reference.Position(), normal)) <= 1e-9;
}

std::expected<void, ToolError> PlaneConstrainedPick(viewport::InputPoint& point, const viewport::InputPoint& reference,
                                                    const ToolContext& context, cgmath::Point2<float> screen,
                                                    const Vector& normal, const PlanePickHooks& hooks) {
  viewport::View& view = context.view.get();
  const model::InstancePath none;
  const model::InstancePath& path = context.binding ? context.binding->editPath.get() : none;
  const auto fail = [&](const viewport::ViewportError& error) {
    view.SetCursorTooltip({});
    return std::unexpected(ToolError::WithCode5(error));
  };

  // Success doesn't promise a usable point: callers must still check that it is valid, since the
  // last fallback can leave it cleared.
  if (auto picked = point.PickFrom(view, path, screen, reference); !picked) return fail(picked.error());
  if (hooks.afterFirstPick) hooks.afterFirstPick();
  if (LiesInDrawingPlane(point, reference, normal)) return {};

  // Picks again without the reference, since an inference drawn from it may be what took the point
  // off the plane.
  if (auto picked = point.Pick(view, path, screen); !picked) return fail(picked.error());
  if (LiesInDrawingPlane(point, reference, normal)) return {};
  if (hooks.acceptOffPlane && hooks.acceptOffPlane(point)) return {};

  // Cleared before the ray is cast, so neither an error nor a miss leaves the off-plane pick
  // behind.
  point.Clear();
  const auto ray = view.PickRay(screen);
  if (!ray) return fail(ray.error());
  const double along = cgmath::Dot(ray->direction, normal);
  if (std::abs(along) > 1e-12) {
    // For the plane z = 0, a ray from z = 10 pointing down has along = -1 and t = -10 / -1 = 10. A
    // negative t lies behind the ray's origin and is ignored.
    const double t = cgmath::Dot(reference.Position() - ray->origin, normal) / along;
    if (t >= 0.0) point = viewport::InputPoint(ray->At(t));
  }
  return {};
}

}  // namespace tools
