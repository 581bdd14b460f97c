// Section planes along an instance path, carried to world coordinates, and the filter of
// elements they cut away: each outline is clipped plane by plane (Sutherland–Hodgman).
#include "model/SectionPlanes.h"

#include <cmath>
#include <optional>
#include <utility>

#include "model/src/sections/SectionClip.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Transform = cgmath::Affine3<double>;

/// The inverse transpose of the linear part applied to `normal`: cofactor columns over the
/// determinant. Empty when the determinant is 0.
std::optional<Vector> TransformNormal(const Transform& transform, const Vector& normal) {
  const double det = transform.Determinant();
  if (det == 0.0) return std::nullopt;
  // Normals need the inverse transpose to stay perpendicular under uneven scaling. Doubling x
  // turns normal (1, 1, 0) into (0.5, 1, 0), still perpendicular to the image (2, -1, 0) of the
  // tangent (1, -1, 0). Dividing by the signed determinant keeps the direction right under
  // mirroring. The result need not have unit length.
  const Vector r0 = cgmath::Cross(transform.y_axis, transform.z_axis) / det;
  const Vector r1 = cgmath::Cross(transform.z_axis, transform.x_axis) / det;
  const Vector r2 = cgmath::Cross(transform.x_axis, transform.y_axis) / det;
  return r0 * normal.x + r1 * normal.y + r2 * normal.z;
}

/// The world outline of a face (start vertices of its outer loop's uses) or an edge (start,
/// end); empty for anything else or what no longer resolves.
std::vector<Point> WorldOutline(const DrawingElement& element, const Transform& toWorld) {
  std::vector<Point> outline;
  if (!element.IsValid()) return outline;
  if (element.Kind() == EntityKind::Face) {
    const Face face(element.State(), element.Id());
    const std::vector<Loop> loops = face.Loops();
    if (loops.empty()) return outline;
    // Holes are left out; the outer loop alone stands for the face.
    for (const EdgeUse& use : loops.front().EdgeUses()) {
      outline.push_back(toWorld.ApplyPoint(use.Start().Position()));
    }
  } else if (element.Kind() == EntityKind::Edge) {
    const Edge edge(element.State(), element.Id());
    outline.push_back(toWorld.ApplyPoint(edge.Start().Position()));
    outline.push_back(toWorld.ApplyPoint(edge.End().Position()));
  }
  return outline;
}

}  // namespace

std::vector<Point> ClipPolygonToKeptSide(const std::vector<Point>& polygon, const Point& point,
                                         const Vector& normal) {
  std::vector<Point> kept;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point& a = polygon[i];
    // The index wraps round to the closing side. A two-point outline is therefore walked there and
    // back, which may add the crossing twice, so for edges the result is useful as an emptiness
    // test.
    const Point& b = polygon[(i + 1) % polygon.size()];
    const double da = SectionSide(a, point, normal);
    const double db = SectionSide(b, point, normal);
    // A point exactly on the plane is kept, so an outline that merely touches the plane does not
    // become empty.
    if (da >= 0.0) kept.push_back(a);
    // The sides differ in sign here, so da - db is not zero. With da = 3 and db = -1 the crossing
    // lies 3 / 4 of the way from a to b.
    if ((da < 0.0) != (db < 0.0)) kept.push_back(a + (b - a) * (da / (da - db)));
  }
  return kept;
}

std::vector<AppliedSectionPlane> ActiveSectionPlanes(const Entities& rootContext, const InstancePath& path) {
  std::vector<AppliedSectionPlane> planes;
  if (!path.IsValid()) return planes;
  Transform toWorld = Transform::Identity();
  std::vector<Id<EntityIdTag>> containerIds;
  AddActiveSectionPlane(rootContext, toWorld, containerIds, planes);
  for (const DrawingElement& step : path.Steps()) {
    // The walk ends at the first step that is no live group or component instance, such as a leaf
    // face, and keeps the planes gathered so far.
    if (!step.IsValid() ||
        (step.Kind() != EntityKind::Group && step.Kind() != EntityKind::ComponentInstance)) {
      break;
    }
    const Container container(step.State(), step.Id(), step.Kind());
    // The container's own transformation goes on the right, so local points pass through it first
    // and through its parents afterwards.
    toWorld = toWorld * container.Transformation();
    // Added before the call below, so a plane's container list includes the container in which it
    // lies.
    containerIds.push_back(step.Id());
    AddActiveSectionPlane(container.Definition().Entities(), toWorld, containerIds, planes);
  }
  // Planes are collected from the root inwards, so the limit drops the deepest ones.
  if (planes.size() > kMaxAppliedSectionPlanes) planes.resize(kMaxAppliedSectionPlanes);
  return planes;
}

void AddActiveSectionPlane(const Entities& context, const Transform& toWorld,
                           const std::vector<Id<EntityIdTag>>& containerIds,
                           std::vector<AppliedSectionPlane>& planes) {
  const std::optional<SectionPlane> active = context.ActiveSectionPlane();
  if (!active || !active->IsLayerVisible()) return;
  const cgmath::Plane3<double> plane = active->Plane();
  const std::optional<Vector> normal = TransformNormal(toWorld, plane.normal);
  if (!normal) return;
  const double lengthSquared = cgmath::LengthSquared(*normal);
  const double length = std::sqrt(lengthSquared);
  // The squared length can underflow to zero or overflow to infinity under extreme scaling. The
  // negated comparison also rejects NaN, so each plane added has a usable unit normal.
  if (!(lengthSquared > 0.0) || !std::isfinite(length)) return;
  planes.push_back(AppliedSectionPlane{*active, containerIds, toWorld.ApplyPoint(plane.origin),
                                       *normal / length});
}

std::vector<DrawingElement> FilterSectionedElements(const Entities& rootContext, const InstancePath& path,
                                                    std::vector<DrawingElement> elements) {
  const std::vector<AppliedSectionPlane> planes = ActiveSectionPlanes(rootContext, path);
  if (planes.empty()) return elements;
  const Transform toWorld = path.Transformation();
  // The elements are taken to lie directly in the context the path leads to, since its full
  // transformation carries them to world coordinates. The order of those kept is unchanged.
  std::erase_if(elements, [&](const DrawingElement& element) {
    return IsSectionedAway(element, toWorld, planes);
  });
  return elements;
}

bool IsSectionedAway(const DrawingElement& element, const Transform& toWorld,
                     std::span<const AppliedSectionPlane> planes) {
  std::vector<Point> outline = WorldOutline(element, toWorld);
  // Kinds without an outline, such as groups, are never reported as cut away.
  if (outline.empty()) return false;
  for (const AppliedSectionPlane& plane : planes) {
    // Each plane clips what the earlier ones left, so planes can remove an element together that
    // none removes alone. For an edge from x = 0 to 10, one plane keeping x ≥ 6 and another
    // keeping x ≤ 4 leave nothing.
    outline = ClipPolygonToKeptSide(outline, plane.point, plane.normal);
    if (outline.empty()) return true;
  }
  return false;
}

}  // namespace model::detail
