// The box around the open context: computing it, keeping it up to date while the camera moves
// with a camera-facing component inside, its lines and the ray test of clicks on empty space.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "application/ContextNavigation.h"
#include "model/Occurrences.h"
#include "model/TransformationCheck.h"
#include "viewport/View.h"

namespace application {
namespace {

bool SameCamera(const model::Camera& a, const model::Camera& b) {
  const auto same = [](const auto& p, const auto& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
  return same(a.GetEye(), b.GetEye()) && same(a.GetTarget(), b.GetTarget()) && same(a.GetUp(), b.GetUp()) &&
         a.IsPerspective() == b.IsPerspective() && a.GetFieldOfView() == b.GetFieldOfView();
}

void Include(std::optional<cgmath::BBox3<double>>& box, const std::optional<cgmath::BBox3<double>>& part) {
  if (!part) return;
  if (!box) {
    box = part;
    return;
  }
  box->Extend(part->min);
  box->Extend(part->max);
}

bool StartsWith(const std::vector<model::DrawingElement>& steps, const std::vector<model::DrawingElement>& head) {
  return head.size() <= steps.size() && std::equal(head.begin(), head.end(), steps.begin());
}

}  // namespace

bool RayHitsBoundary(const ContextBoundary& boundary, const cgmath::Ray<double>& ray) {
  if (!boundary.bounds || !model::IsValidTransformation(boundary.transform)) return false;
  cgmath::Affine3<double> linear = boundary.transform;
  linear.translation = {};
  const cgmath::Affine3<double> inverse = linear.Inverse();
  const cgmath::Vector3<double> direction = inverse.ApplyVector(ray.direction);
  const cgmath::Vector3<double> origin =
      inverse.ApplyVector(ray.origin.AsVector()) - inverse.ApplyVector(boundary.transform.translation);
  // 1 + 3 * 2^-52: the far side grows by a few ulps so that a ray grazing a corner still hits.
  constexpr double kFarGrowth = 1.0000000000000007;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const cgmath::BBox3<double>& box = *boundary.bounds;
  const double mins[3] = {box.min.x, box.min.y, box.min.z};
  const double maxs[3] = {box.max.x, box.max.y, box.max.z};
  const double origins[3] = {origin.x, origin.y, origin.z};
  const double directions[3] = {direction.x, direction.y, direction.z};
  double near = 0.0;
  double far = kInfinity;
  for (int axis = 0; axis < 3; ++axis) {
    const double reciprocal = 1.0 / directions[axis];
    const double t0 = (mins[axis] - origins[axis]) * reciprocal;
    const double t1 = (maxs[axis] - origins[axis]) * reciprocal;
    const double lo = std::min(t0, t1);
    const double hi = std::max(t0, t1) * kFarGrowth;
    if (axis == 0) {
      near = lo > 0.0 ? lo : 0.0;
      far = hi < kInfinity ? hi : kInfinity;
    } else {
      near = lo <= near ? near : lo;
      far = far <= hi ? far : hi;
    }
    // Written so that a NaN taken on y or z is a miss.
    if (!(near <= far)) return false;
  }
  return true;
}

void ContextNavigation::RefreshBoundary(const document::EditContext& context, const viewport::View& view) {
  boundary_ = ContextBoundary{};
  cameraDependent_ = false;
  facing_ = FacingParts{};
  camera_ = view.Camera();
  const model::InstancePath& path = context.path;
  if (!path.IsValid() || path.IsRoot()) return;
  const cgmath::Affine3<double> transform = path.Transformation();
  boundary_.transform = transform;
  // A container scaled to zero has no inside to frame: no box, and a click on empty space leaves.
  if (!model::IsValidTransformation(transform)) return;
  const cgmath::Affine3<double> inverse = transform.Inverse();
  boundary_.bounds = view.VisibleBounds(path, inverse);

  // The outermost camera-facing instances inside the open context, each once.
  const std::uint64_t depth = path.Steps().size();
  std::vector<std::vector<model::DrawingElement>> facingSteps;
  (void)model::VisitContextOccurrences(path, [&](const model::ContextOccurrence& occurrence) {
    if (!occurrence.facing_camera || occurrence.facing_camera->step_count <= depth) return;
    cameraDependent_ = true;
    const std::vector<model::DrawingElement>& steps = occurrence.path.Steps();
    if (!facingSteps.empty() && StartsWith(steps, facingSteps.back())) return;
    facingSteps.emplace_back(steps.begin(),
                             steps.begin() + static_cast<std::ptrdiff_t>(occurrence.facing_camera->step_count));
  });
  if (!cameraDependent_) return;

  // What stays while the camera moves, so that a frame re-measures only the facing instances.
  facing_.path = path;
  facing_.inverse = inverse;
  facing_.queryRevision = view.QuerySceneRevision();
  facing_.hiddenGeometry = view.ShowsHiddenGeometry();
  facing_.hiddenObjects = view.ShowsHiddenObjects();
  for (const std::vector<model::DrawingElement>& steps : facingSteps) {
    model::InstancePath facingPath = path;
    bool reached = true;
    for (std::size_t k = depth; k < steps.size() && reached; ++k) {
      auto appended = facingPath.Append(steps[k]);
      reached = appended.has_value();
      if (reached) facingPath = std::move(*appended);
    }
    if (!reached) {
      // Cannot happen for a path the traversal just walked; measure everything every time.
      facing_.facingPaths.clear();
      facing_.fixedBounds.reset();
      facing_.facingPaths.push_back(path);
      return;
    }
    facing_.facingPaths.push_back(std::move(facingPath));
  }
  facing_.fixedBounds = view.VisibleBoundsOutside(path, inverse, facing_.facingPaths);
}

void ContextNavigation::RefreshIfCameraMoved(const document::EditContext& context, const viewport::View& view) {
  if (!cameraDependent_ || SameCamera(camera_, view.Camera())) return;
  // Anything but the camera changed since the last full refresh: start over from scratch.
  if (!(facing_.path == context.path) || facing_.queryRevision != view.QuerySceneRevision() ||
      context.path.ModelRevision() != view.QuerySceneRevision() ||
      facing_.hiddenGeometry != view.ShowsHiddenGeometry() || facing_.hiddenObjects != view.ShowsHiddenObjects()) {
    RefreshBoundary(context, view);
    return;
  }
  std::optional<cgmath::BBox3<double>> bounds = facing_.fixedBounds;
  for (const model::InstancePath& facingPath : facing_.facingPaths) {
    Include(bounds, view.VisibleBounds(facingPath, facing_.inverse));
  }
  boundary_.bounds = bounds;
  camera_ = view.Camera();
}

std::vector<cgmath::Point3<double>> ContextNavigation::BoundaryLines() const {
  std::vector<cgmath::Point3<double>> lines;
  if (!boundary_.bounds) return lines;
  const cgmath::BBox3<double>& box = *boundary_.bounds;
  cgmath::Point3<double> corners[8];
  for (int i = 0; i < 8; ++i) {
    const cgmath::Point3<double> local{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                       (i & 4) ? box.max.z : box.min.z};
    corners[i] = boundary_.transform * local;
  }
  lines.reserve(24);
  for (int i = 0; i < 8; ++i) {
    for (int bit = 0; bit < 3; ++bit) {
      const int j = i ^ (1 << bit);
      if (i < j) {
        lines.push_back(corners[i]);
        lines.push_back(corners[j]);
      }
    }
  }
  return lines;
}

}  // namespace application
