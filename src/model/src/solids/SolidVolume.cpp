// The volume of a closed solid, the bounds of elements and a box's size along axes.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "model/Occurrences.h"
#include "model/Solids.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/solids/SurfacePolygons.h"

namespace model {
namespace {

using Point = cgmath::Point3<double>;

/// One shell's share of the volume: its divergence sum, box and polygons.
struct ShellVolume {
  // Each face adds (point on it · normal) · area / 3. For a unit cube with a corner at the origin
  // and outward normals, the three faces through the origin add 0 and the other three add 1/3
  // each, giving 1. Inward normals give -1, so SolidVolume takes the absolute value.
  double sum = 0.0;
  cgmath::BBox3<double> box;
  std::vector<detail::SurfacePolygon> polygons;
};

// Two opposite corners are enough because both boxes are aligned to the same axes.
bool BoxInside(const cgmath::BBox3<double>& inner, const cgmath::BBox3<double>& outer) {
  return outer.Contains(inner.min) && outer.Contains(inner.max);
}

/// The shells of the faces with their sums, ordered by label.
std::vector<ShellVolume> CollectShells(const std::vector<Face>& faces) {
  const std::vector<std::uint64_t> labels = detail::LabelShells(faces);
  // An entry appears only once a face with a usable normal is met, so each collected shell has at
  // least one polygon. SolidVolume relies on this when it takes a shell's first vertex.
  std::unordered_map<std::uint64_t, ShellVolume> byLabel;
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
  for (std::size_t i = 0; i < faces.size(); ++i) {
    std::vector<std::vector<Point>> loops = FaceLoopPoints(faces[i], identity);
    if (loops.empty()) continue;
    const std::optional<cgmath::Vector3<double>> n = detail::NewellNormal(loops.front());
    if (!n) continue;
    ShellVolume& shell = byLabel[labels[i]];
    // The face's divergence term: summed over a closed shell, its signed volume.
    shell.sum += (cgmath::Dot(loops.front().front().AsVector(), *n) * faces[i].Area(identity)) / 3.0;
    for (const auto& loop : loops) {
      for (const Point& p : loop) shell.box.Extend(p);
    }
    // Comes last in the loop body, because it moves the loops that the sum and the box still read.
    shell.polygons.push_back({std::move(loops), *n});
  }
  // The hash map's iteration order is unspecified; sorting by label fixes the order in which
  // SolidVolume adds the shells, and with it the rounding.
  std::vector<std::pair<std::uint64_t, ShellVolume>> ordered(byLabel.begin(), byLabel.end());
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ShellVolume> shells;
  for (auto& [label, shell] : ordered) shells.push_back(std::move(shell));
  return shells;
}

}  // namespace

std::optional<double> SolidVolume(const Entities& context,
                                  const cgmath::Affine3<double>& transformation) {
  if (!IsSolid(context)) return std::nullopt;
  const std::vector<ShellVolume> shells = CollectShells(context.Faces());
  double total = 0.0;
  for (std::size_t s = 0; s < shells.size(); ++s) {
    const Point& probe = shells[s].polygons.front().loops.front().front();
    // Counts the shells around this one to find its sign. A cube of side 10 counts 0 and adds
    // 1000, a cavity of side 4 in it counts 1 and subtracts 64, and a cube of side 2 floating in
    // the cavity counts 2 and adds 8: 944 in total.
    std::size_t enclosing = 0;
    for (std::size_t t = 0; t < shells.size(); ++t) {
      if (t == s || !BoxInside(shells[s].box, shells[t].box)) continue;
      if (detail::PointInsideShell(shells[t].polygons, probe)) ++enclosing;
    }
    // A shell inside an odd number of others bounds a cavity.
    total += std::abs(shells[s].sum) * (enclosing % 2 == 1 ? -1.0 : 1.0);
  }
  // The shells were measured in the context's own coordinates, so the transformation enters once,
  // here. Doubling all three axes gives a factor of 8, and the absolute value keeps a mirrored
  // solid positive.
  return total * std::abs(transformation.Determinant());
}

// Elements without bounds are passed over, and the result is absent only when no element has any.
std::optional<cgmath::BBox3<double>> ElementsBounds(std::span<const DrawingElement> elements) {
  std::optional<cgmath::BBox3<double>> result;
  for (const DrawingElement& element : elements) {
    const std::optional<cgmath::BBox3<double>> box = element.Bounds();
    if (!box) continue;
    if (!result) {
      result = *box;
    } else {
      result->Extend(box->min);
      result->Extend(box->max);
    }
  }
  return result;
}

std::optional<cgmath::Vector3<double>> TransformedBoxSize(
    const std::optional<cgmath::BBox3<double>>& box, const cgmath::Affine3<double>& transformation) {
  if (!box) return std::nullopt;
  const cgmath::Vector3<double> size = box->max - box->min;
  // Written as a negated "all at least zero" so that NaN sizes are refused along with boxes whose
  // min exceeds their max.
  if (!(size.x >= 0.0 && size.y >= 0.0 && size.z >= 0.0)) return std::nullopt;
  // Measures along the box's own axes after the transformation, not along the world's. A size of 2
  // in x with an x axis of (0, 3, 0) stays in the x slot as 6.
  return cgmath::Vector3<double>{size.x * cgmath::Length(transformation.x_axis),
                                 size.y * cgmath::Length(transformation.y_axis),
                                 size.z * cgmath::Length(transformation.z_axis)};
}

}  // namespace model
