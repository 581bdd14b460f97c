// Face occurrences as polygons: validation of the occurrence and the frame of its outer loop.
#include "model/src/intersection/FaceOccurrencePolygons.h"

#include <cmath>
#include <memory>

#include "model/TransformationCheck.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/Resolve.h"

namespace model::detail {

// Results are matched to occurrences by index, so an unusable outer loop adds an empty entry
// instead of being left out. An invalid occurrence ends the whole call.
[[nodiscard]] std::expected<std::vector<std::optional<FacePolygon>>, ModelError> BuildFacePolygons(
    const ModelState& state, std::span<const FaceOccurrence> occurrences) {
  std::vector<std::optional<FacePolygon>> polygons;
  polygons.reserve(occurrences.size());
  for (const FaceOccurrence& occurrence : occurrences) {
    const EntityId id = occurrence.face.Id();
    // An expired owner locks to null and so fails the comparison. The record is read only after
    // the owner and validity tests have passed.
    const std::shared_ptr<ModelState> owner = occurrence.face.State().lock();
    if (owner.get() != &state || !occurrence.face.IsValid() || state.RecordAt(id).Kind() != EntityKind::Face) {
      return std::unexpected(ModelError(ModelError::kInvalidEntity,
                                        "an intersected face belongs to another model or is "
                                        "deleted",
                                        {id}));
    }
    if (!IsValidTransformation(occurrence.transformation)) {
      return std::unexpected(ModelError(ModelError::kTransform,
                                        "an intersected face has an unsupported transform", {id}));
    }
    FacePolygon polygon;
    polygon.loops = FaceLoopPoints(state, id, occurrence.transformation);
    if (polygon.loops.empty() || polygon.loops.front().size() < 3) {
      polygons.emplace_back();
      continue;
    }
    const std::vector<cgmath::Point3<double>>& outer = polygon.loops.front();
    const std::optional<cgmath::Vector3<double>> normal = NewellNormal(outer);
    if (!normal) {
      polygons.emplace_back();
      continue;
    }
    polygon.normal = *normal;
    double sum = 0.0;
    for (const cgmath::Point3<double>& p : outer) sum += cgmath::Dot(polygon.normal, p.AsVector());
    // The mean spreads small deviations from the plane over all points: distances 1, 1, 1 and
    // 1.004 give 1.001.
    polygon.offset = sum / static_cast<double>(outer.size());
    // The helper must not be near parallel to the normal, or the cross product would lose its
    // length. If |x| is at least 0.9, the other components are at most about 0.44, so the y axis
    // is clear of the normal.
    const cgmath::Vector3<double> helper =
        std::abs(polygon.normal.x) < 0.9 ? cgmath::Vector3<double>{1, 0, 0}
                                         : cgmath::Vector3<double>{0, 1, 0};
    const cgmath::Vector3<double> x = cgmath::Cross(polygon.normal, helper);
    polygon.x_axis = x / cgmath::Length(x);
    // Needs no scaling, being the product of two perpendicular unit vectors. For the normal
    // (0,0,1) the axes are (0,1,0) and (-1,0,0).
    polygon.y_axis = cgmath::Cross(polygon.normal, polygon.x_axis);
    for (const auto& loop : polygon.loops) {
      for (const cgmath::Point3<double>& p : loop) polygon.box.Extend(p);
    }
    polygons.emplace_back(std::move(polygon));
  }
  return polygons;
}

}  // namespace model::detail
