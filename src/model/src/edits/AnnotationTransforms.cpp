// Plane and annotation transforms, and annotations that follow moved points.
#include "model/src/edits/AnnotationTransforms.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cgmath/Tolerance.h"
#include "model/PlaneTransform.h"
#include "model/src/entities/AnnotationEdits.h"
#include "model/src/validation/AnnotationValidity.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {

// Carries the origin as a point and the normal by the inverse transpose, because applying the
// matrix itself would tilt the normal under uneven scaling. Doubling x turns the normal (1, 1, 0)
// into (0.5, 1, 0) before scaling to unit length; the in-plane direction (1, -1, 0) becomes (2,
// -1, 0), which is still perpendicular to it.
std::optional<cgmath::Plane3<double>> TransformPlane(
    const cgmath::Plane3<double>& plane, const cgmath::Affine3<double>& transformation) {
  const cgmath::Vector3<double>& c0 = transformation.x_axis;
  const cgmath::Vector3<double>& c1 = transformation.y_axis;
  const cgmath::Vector3<double>& c2 = transformation.z_axis;
  const double det = c0.x * (c1.y * c2.z - c2.y * c1.z) - c1.x * (c0.y * c2.z - c2.y * c0.z) +
                     c2.x * (c0.y * c1.z - c1.y * c0.z);
  // A zero determinant means the transformation flattens space and has no inverse. A NaN
  // determinant gets past this comparison and is caught by the length test below.
  if (det == 0.0) return std::nullopt;

  // The inverse transpose's columns are the cross products of the column pairs over det.
  const cgmath::Vector3<double>& n = plane.normal;
  // The sign of the determinant matters too. Mirroring x gives -1 and reverses the cross product
  // of the x and y axes, so dividing by it keeps a normal of (0, 0, 1) as it was.
  const double inverseDet = 1.0 / det;
  const cgmath::Vector3<double> carried =
      (cgmath::Cross(c1, c2) * n.x + cgmath::Cross(c2, c0) * n.y + cgmath::Cross(c0, c1) * n.z) *
      inverseDet;
  const double s = cgmath::LengthSquared(carried);
  // Written as a negated comparison so that NaN is refused along with zero; the square root test
  // refuses an infinite length.
  if (!std::isfinite(std::sqrt(s)) || !(s > 0.0)) return std::nullopt;

  const cgmath::Point3<double> point = transformation.ApplyPoint(plane.origin);
  const cgmath::Vector3<double> normal = carried * (1.0 / std::sqrt(s));
  const cgmath::Plane3<double> carriedPlane{point, normal};
  // This is the first check that sees the moved origin, which may have overflowed although the
  // normal is fine.
  if (!IsValidPlane(carriedPlane)) return std::nullopt;
  return carriedPlane;
}

}  // namespace model

namespace model::detail {
namespace {

double SquaredDistance(const cgmath::Point3<double>& a, const cgmath::Point3<double>& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double dz = a.z - b.z;
  double squared = dx * dx + dy * dy;
  squared += dz * dz;
  return squared;
}

/// Moves sorted by the x of their old position, found within `tolerance` of a point.
class MoveLookup {
 public:
  MoveLookup(std::vector<PointMove> moves, double tolerance)
      : moves_(std::move(moves)), tolerance_(tolerance) {
    // Stable, so that among moves starting at one place the caller's first one wins on
    // every platform.
    std::stable_sort(moves_.begin(), moves_.end(), [](const PointMove& a, const PointMove& b) {
      return a.old_position.x < b.old_position.x;
    });
  }

  // Binary search finds the first move whose x is not below the window, then the scan runs until x
  // leaves it. The result is the first match in x order, not the nearest, and points into
  // `moves_`, so it lasts only as long as the lookup.
  const PointMove* Find(const cgmath::Point3<double>& p) const {
    const double low = p.x - tolerance_;
    const double high = p.x + tolerance_;
    auto it = std::lower_bound(moves_.begin(), moves_.end(), low,
                               [](const PointMove& m, double x) { return m.old_position.x < x; });
    for (; it != moves_.end() && !(it->old_position.x > high); ++it) {
      // The window limits x alone, so y and z are settled here. For a point (5, 0, 0), a move from
      // (5, 9, 0) lies in the window but is 9 away and is passed over.
      if (SquaredDistance(it->old_position, p) <= tolerance_ * tolerance_) return &*it;
    }
    return nullptr;
  }

 private:
  std::vector<PointMove> moves_;
  double tolerance_;
};

}  // namespace

bool TransformAnnotation(EntityPayload& payload, const cgmath::Affine3<double>& transformation) {
  if (auto* text = PayloadIf<TextData>(&payload)) {
    if (!text->screen_position) {
      text->point = transformation.ApplyPoint(text->point);
      // The leader is a direction, so it takes the linear part without the translation that the
      // point receives.
      text->leader = transformation.ApplyVector(text->leader);
    }
    return IsValidTextData(*text);
  }
  if (auto* dimension = PayloadIf<DimensionData>(&payload)) {
    dimension->start = transformation.ApplyPoint(dimension->start);
    dimension->end = transformation.ApplyPoint(dimension->end);
    // The ends must be transformed first, since the offset is worked out against their new places;
    // a shear can leave the carried offset at a slant to the new line.
    dimension->offset = PerpendicularDimensionOffset(
        dimension->start, dimension->end, transformation.ApplyVector(dimension->offset));
    return IsValidDimensionData(*dimension);
  }
  if (auto* section = PayloadIf<SectionPlaneData>(&payload)) {
    const std::optional<cgmath::Plane3<double>> plane =
        TransformPlane(section->plane, transformation);
    if (!plane) return false;
    section->plane = *plane;
    // No further check is needed, as TransformPlane returns only planes that passed IsValidPlane.
    return true;
  }
  return false;
}

void MoveAttachedAnnotations(MutationWriter& writer, ModelState& state, std::uint64_t context,
                             std::vector<PointMove> moves, const std::set<EntityId>& excluded,
                             double tolerance) {
  // A move from a non-finite place can never match a point; leaving it out also keeps the
  // sort's ordering well defined.
  std::erase_if(moves, [](const PointMove& m) {
    return m.old_position == m.new_position || !cgmath::IsFinite(m.old_position);
  });
  if (moves.empty() || context >= state.contexts.size()) return;
  // A copy of the list, so the walk does not depend on the context's own list while records are
  // modified.
  const std::vector<EntityId> annotations = state.contexts[context].annotations.ToVector();
  if (annotations.empty()) return;
  const MoveLookup lookup(std::move(moves), tolerance);

  for (EntityId id : annotations) {
    ConstRecordRef record = writer.Record(id);
    if (record.IsDeleted() || excluded.contains(id)) continue;
    if (const auto* dimension = record.If<DimensionData>()) {
      // Both ends are looked up by their stored places, once each, so moves do not chain: with
      // moves from A to B and from B to C, an end at A stops at B.
      const PointMove* startMove = lookup.Find(dimension->start);
      const PointMove* endMove = lookup.Find(dimension->end);
      if (startMove == nullptr && endMove == nullptr) continue;
      // The change is built on a copy and Modify is called only once it proves valid, so a
      // rejected dimension is never opened for writing.
      DimensionData moved = *dimension;
      if (startMove != nullptr) moved.start = startMove->new_position;
      if (endMove != nullptr) moved.end = endMove->new_position;
      moved.offset = PerpendicularDimensionOffset(moved.start, moved.end, dimension->offset);
      if (!IsValidDimensionData(moved)) continue;
      writer.Modify(id).As<DimensionData>() = std::move(moved);
    } else if (const auto* text = record.If<TextData>()) {
      if (text->screen_position) continue;
      if (const PointMove* move = lookup.Find(text->point)) {
        const cgmath::Point3<double> point = move->new_position;
        // Only the point moves. The leader is relative to it and keeps its direction and length.
        writer.Modify(id).As<TextData>().point = point;
      }
    }
  }
}

}  // namespace model::detail
