// The section-plane outline: a basis in the plane, the context's extent in it, the rectangle
// around that extent and an arrow on each corner.
#include "scene/SectionPlaneOutline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cgmath/Vector3.h"

namespace scene {
namespace {

constexpr double kMinimumHalfSize = 0.5;

// Gives the zero vector when the input has no direction, so callers can scale and add the result
// without a test.
cgmath::Vector3<double> UnitOrZero(const cgmath::Vector3<double>& v) {
  return cgmath::Normalized(v).value_or(cgmath::Vector3<double>{});
}

}  // namespace

SectionPlaneOutline BuildAnnotationGeometry(const cgmath::Plane3<double>& plane,
                                            const std::optional<cgmath::BBox3<double>>& bounds,
                                            const cgmath::Affine3<double>& transformation) {
  const cgmath::Point3<double>& p = plane.origin;
  const cgmath::Vector3<double>& n = plane.normal;
  // The reference must not run nearly parallel to the normal, or the cross product below shrinks
  // towards zero. For a unit normal with |z| of 0.9 or more, x is at most about 0.44, so the X
  // axis is far enough away.
  const cgmath::Vector3<double> reference =
      std::abs(n.z) < 0.9 ? cgmath::Vector3<double>{0.0, 0.0, 1.0} : cgmath::Vector3<double>{1.0, 0.0, 0.0};
  const cgmath::Vector3<double> u = UnitOrZero(cgmath::Cross(reference, n));
  const cgmath::Vector3<double> v = cgmath::Cross(n, u);

  double loU = 0.0, loV = 0.0, hiU = 0.0, hiV = 0.0;
  // A box with min.x above max.x counts as empty. The extents then stay 0, as they do without
  // bounds, and the result is a 1 by 1 square centred on the plane's origin.
  if (bounds && bounds->min.x <= bounds->max.x) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    loU = loV = kLargest;
    hiU = hiV = -kLargest;
    for (int i = 0; i < 8; ++i) {
      const cgmath::Vector3<double> d = bounds->Corner(i) - p;
      const double cu = cgmath::Dot(u, d);
      const double cv = cgmath::Dot(v, d);
      loU = std::min(loU, cu);
      loV = std::min(loV, cv);
      hiU = std::max(hiU, cu);
      hiV = std::max(hiV, cv);
    }
    // Widening to include 0 keeps the plane's origin inside the rectangle even when the box lies
    // wholly to one side of it.
    loU = std::min(0.0, loU);
    loV = std::min(0.0, loV);
    hiU = std::max(0.0, hiU);
    hiV = std::max(0.0, hiV);
  }
  const double eu = hiU - loU;
  const double ev = hiV - loV;
  // Both axes get the same margin, a tenth of the longer extent. Extents of 10 and 4 give m = 10,
  // hu = 6 and hv = 3.
  const double m = std::max({eu, ev, 1.0});
  const double hu = std::max(0.1 * m + 0.5 * eu, kMinimumHalfSize);
  const double hv = std::max(0.1 * m + 0.5 * ev, kMinimumHalfSize);
  const double cu = (loU + hiU) / 2.0;
  const double cv = (loV + hiV) / 2.0;

  // The corners go round the rectangle, so neighbours in the array share an edge and the loop
  // below can close it with % 4.
  const std::array<cgmath::Point3<double>, 4> q = {
      p + u * (cu - hu) + v * (cv - hv), p + u * (cu + hu) + v * (cv - hv), p + u * (cu + hu) + v * (cv + hv),
      p + u * (cu - hu) + v * (cv + hv)};

  SectionPlaneOutline outline;
  for (int i = 0; i < 4; ++i) outline.corners[i] = transformation.ApplyPoint(q[i]);
  // Four edges and four arrows of three segments each, two points per segment: 8 + 24 = 32.
  outline.segments.reserve(32);
  for (int i = 0; i < 4; ++i) {
    outline.segments.push_back(outline.corners[i]);
    outline.segments.push_back(outline.corners[(i + 1) % 4]);
  }

  const double length = 0.2 * std::min(hu, hv);
  const double head = 0.35 * length;
  const cgmath::Point3<double> centre = p + u * cu + v * cv;
  // Arrows are built from the untransformed corners, because n, centre and the lengths belong to
  // that space; each point is transformed last.
  for (const cgmath::Point3<double>& corner : q) {
    const cgmath::Point3<double> tip = corner + n * length;
    const cgmath::Point3<double> base = tip - n * head;
    const cgmath::Vector3<double> side = UnitOrZero(centre - corner) * head;
    const cgmath::Point3<double> worldTip = transformation.ApplyPoint(tip);
    outline.segments.push_back(transformation.ApplyPoint(corner));
    outline.segments.push_back(worldTip);
    outline.segments.push_back(worldTip);
    outline.segments.push_back(transformation.ApplyPoint(base + side));
    outline.segments.push_back(worldTip);
    outline.segments.push_back(transformation.ApplyPoint(base - side));
  }
  return outline;
}

void DrawSectionPlanePreview(viewport::ViewOverlay& overlay, const SectionPlaneOutline& outline,
                             const viewport::Rgba& color) {
  overlay.SetColor(color);
  overlay.SetLineWidth(1.0f);
  overlay.SetLineStyle(viewport::LineStyle::Solid);
  overlay.AddLines(outline.segments);
}

}  // namespace scene
