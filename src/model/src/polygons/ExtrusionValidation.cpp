// Validation of planned face outlines and the validated region selection.
#include "model/src/polygons/ExtrusionValidation.h"

#include <cmath>
#include <optional>

namespace model::detail {

namespace {

constexpr const char* kDegenerate = "extrusion produces a degenerate polygon";
constexpr const char* kWinding = "extrusion produces invalid loop winding";
constexpr const char* kNonplanar = "extrusion produces nonfinite or nonplanar geometry";
constexpr const char* kIntersecting = "extrusion produces intersecting polygon boundaries";

}  // namespace

[[nodiscard]] std::expected<void, ModelError> ValidateExtrusionPolygons(const PolygonSet& polygons) {
  Plane plane;
  return ValidateExtrusionPolygons(polygons, plane);
}

[[nodiscard]] std::expected<void, ModelError> ValidateExtrusionPolygons(const PolygonSet& polygons, Plane& plane) {
  // Only the outer loop's size is tested here; a hole with too few points is left to the later
  // checks.
  if (polygons.empty() || polygons.front().size() < 3) {
    return std::unexpected(GeometryError(kDegenerate));
  }
  const std::optional<cgmath::Vector3<double>> outerNormal = NewellNormal(polygons.front());
  if (!outerNormal) return std::unexpected(GeometryError(kDegenerate));
  // Assigned before the loops are checked, so the caller gets the plane even when a later check
  // fails; the returns above leave it untouched.
  plane = PlaneOfPolygon(polygons);
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const std::optional<cgmath::Vector3<double>> normal = i == 0 ? outerNormal : NewellNormal(polygons[i]);
    if (!normal) return std::unexpected(GeometryError(kWinding));
    // Only the sign counts: outer (0, 0, 1) accepts a hole at (0, 0, -1) and refuses one at (0, 0,
    // 1). The negated test also refuses a zero or NaN product.
    if (i > 0 && !(cgmath::Dot(*normal, *outerNormal) < 0.0)) {
      return std::unexpected(GeometryError(kWinding));
    }
    for (const cgmath::Point3<double>& p : polygons[i]) {
      if (!IsFinitePoint(p) || !plane.Contains(p)) return std::unexpected(GeometryError(kNonplanar));
    }
  }
  // Comes last because it projects onto the plane and intersects segments, which needs finite
  // points lying on it.
  if (!IsSimplePolygonSet(polygons, plane)) return std::unexpected(GeometryError(kIntersecting));
  return {};
}

namespace extrusion {

[[nodiscard]] std::expected<std::vector<PolygonSet>, ModelError> MakeValidPolygons(
    std::span<const PolygonSet> polygonSets, const Plane& plane, const RegionRule& keep) {
  std::vector<PolygonSet> regions = SelectRegions(polygonSets, plane, keep);
  for (const PolygonSet& region : regions) {
    // Each region is checked against the plane of its own outer loop, not `plane`; one refusal
    // drops the whole selection.
    if (auto valid = ValidateExtrusionPolygons(region); !valid) {
      return std::unexpected(std::move(valid.error()));
    }
  }
  return regions;
}

}  // namespace extrusion
}  // namespace model::detail
