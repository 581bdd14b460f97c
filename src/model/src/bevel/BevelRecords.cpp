// Key order, small helpers and the model reads of the bevel's records.
#include "model/src/bevel/BevelRecords.h"

#include <algorithm>

#include "model/src/state/ModelState.h"

namespace model::detail {

std::partial_ordering ComparePoints(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  for (int axis = 0; axis < 3; ++axis) {
    const std::partial_ordering order = a[axis] <=> b[axis];
    if (order != std::partial_ordering::equivalent) return order;
  }
  return std::partial_ordering::equivalent;
}

std::partial_ordering CompareSegments(const PointPair& a, const PointPair& b) {
  const std::partial_ordering first = ComparePoints(a.first, b.first);
  if (first != std::partial_ordering::equivalent) return first;
  return ComparePoints(a.second, b.second);
}

PointPair CanonicalSegment(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  return ComparePoints(b, a) < 0 ? PointPair{b, a} : PointPair{a, b};
}

void SortedSegments::Seal() {
  if (sorted_) return;
  if (!std::is_sorted(segments_.begin(), segments_.end(), SegmentLess{})) {
    std::sort(segments_.begin(), segments_.end(), SegmentLess{});
  }
  // Sorted, so neighbours out of order are one segment (they differ at most in a zero's sign).
  segments_.erase(std::unique(segments_.begin(), segments_.end(),
                              [](const PointPair& a, const PointPair& b) { return !SegmentLess{}(a, b); }),
                  segments_.end());
  sorted_ = true;
}

bool SortedSegments::contains(const PointPair& segment) const {
  const auto same = [&](const PointPair& s) { return !SegmentLess{}(s, segment) && !SegmentLess{}(segment, s); };
  if (!sorted_) return std::any_of(segments_.begin(), segments_.end(), same);
  return std::binary_search(segments_.begin(), segments_.end(), segment, SegmentLess{});
}

std::size_t SectionIntervals(const BevelOptions& options) {
  return options.profile == BevelProfile::Fillet && options.segments > 0
             ? static_cast<std::size_t>(options.segments)
             : 1;
}

ModelError InconsistentModelError(EntityId id) {
  return ModelError(ModelError::kGeometry, "Bevel met an inconsistent model.", {id});
}

std::expected<cgmath::Point3<double>, ModelError> MappedPosition(const BevelPlanningState& state,
                                                                 EntityId vertex) {
  auto data = BevelRead<VertexData>(*state.model, vertex, EntityKind::Vertex);
  if (!data) return std::unexpected(std::move(data.error()));
  return state.measurement.ApplyPoint((*data)->position);
}

std::expected<cgmath::Point3<double>, ModelError> MappedFarEnd(const BevelPlanningState& state,
                                                               EntityId edge, EntityId vertex) {
  auto data = BevelRead<EdgeData>(*state.model, edge, EntityKind::Edge);
  if (!data) return std::unexpected(std::move(data.error()));
  return MappedPosition(state, (*data)->start == vertex ? (*data)->end : (*data)->start);
}

ModelError InvalidBevelFaceError() {
  return GeometryError("Bevel would create an invalid face; try a smaller distance.");
}

std::expected<void, ModelError> RequireFinite(const cgmath::Point3<double>& p) {
  if (!IsFinitePoint(p)) return std::unexpected(InvalidBevelFaceError());
  return {};
}

}  // namespace model::detail
