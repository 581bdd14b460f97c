// The swept-prism overlap test by region selection on the tested face's plane.
#include "model/src/extrusion/SweptOverlap.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/extrusion/IndexedPolygon.h"
#include "model/src/extrusion/ShellCuts.h"
#include "model/src/extrusion/ShellSubtraction.h"
#include "model/src/polygons/ExtrusionValidation.h"

namespace model::detail::extrusion {

namespace {

constexpr double kTolerance = cgmath::kDistanceTolerance;

// The prism's caps, then one wall quad per edge of every loop.
std::vector<PolygonSet> PrismFaces(const PolygonSet& base, const cgmath::Vector3<double>& offset) {
  std::vector<PolygonSet> prism{base, TranslatePolygonSet(base, offset)};
  std::vector<PolygonSet> walls = SweptWalls(base, offset);
  prism.insert(prism.end(), std::make_move_iterator(walls.begin()),
               std::make_move_iterator(walls.end()));
  return prism;
}

}  // namespace

std::expected<bool, ModelError> SweptOverlap(const PolygonSet& tested, const PolygonSet& moving,
                                             double distance) {
  if (std::expected<void, ModelError> valid = ValidateExtrusionPolygons(tested); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  const std::expected<Plane, ModelError> movingPlane = RequirePolygonPlane(moving);
  if (!movingPlane) return std::unexpected(movingPlane.error());
  if (!std::isfinite(distance)) {
    return std::unexpected(GeometryError("extrusion distance must be finite"));
  }
  const Plane testedPlane = PlaneOfPolygon(tested);
  const cgmath::Vector3<double>& normal = movingPlane->normal;

  std::vector<PolygonSet> boundaries{tested};
  const std::vector<PolygonSet> prism = PrismFaces(moving, normal * distance);
  const std::vector<cgmath::BBox3<double>> boxes = ReachBoxes(prism);
  const cgmath::BBox3<double> testedBox = ReachBoxes(std::span(&tested, 1)).front();
  const std::optional<IndexedPolygon> indexedTested =
      EdgeCount(tested) > kIndexedPolygonEdges ? std::optional<IndexedPolygon>(std::in_place, tested, testedPlane)
                                               : std::nullopt;
  for (std::size_t i = 0; i < prism.size(); ++i) {
    const PolygonSet& face = prism[i];
    // A wall of a zero push, or of an edge too short, has no plane and bounds no volume.
    if (!NewellNormal(face.front())) continue;
    const Plane plane = PlaneOfPolygon(face);
    // A crossing lies in both; a coplanar face is taken whole wherever it lies.
    if (!boxes[i].Overlaps(testedBox) && !testedPlane.IsCoplanar(plane)) continue;
    AppendCuts(boundaries, tested, testedPlane, face, plane, indexedTested ? &*indexedTested : nullptr);
  }

  const double low = std::min(distance, 0.0) + kTolerance;
  const double high = std::max(distance, 0.0) - kTolerance;
  const IndexedPolygon inMoving(moving, *movingPlane);
  // The tested face is the first boundary set.
  const RegionRule insidePrism = [&](const RegionSample& s) {
    if (!s.Inside(0)) return false;
    const cgmath::Point3<double> x = LiftToPlane(testedPlane, s.Point());
    const double height = cgmath::Dot(x - movingPlane->origin, normal);
    if (height <= low || height >= high) return false;
    const cgmath::Point3<double> foot = x - normal * height;
    if (inMoving.OnBoundary(foot)) return false;
    return inMoving.Contains(movingPlane->Project(foot));
  };
  std::expected<std::vector<PolygonSet>, ModelError> regions =
      MakeValidPolygons(boundaries, testedPlane, insidePrism);
  if (!regions) return std::unexpected(std::move(regions.error()));
  return !regions->empty();
}

}  // namespace model::detail::extrusion
