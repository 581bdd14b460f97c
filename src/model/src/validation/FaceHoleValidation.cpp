// Face hole validation.
#include "model/src/validation/FaceHoleValidation.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "cgmath/Tolerance.h"
#include "model/src/state/Check.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

namespace {

constexpr double kTinyHoleArea = 5e-13;

using Point2 = cgmath::Point2<double>;
using Vector2 = cgmath::Vector2<double>;

bool IsFinite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool StrictlyOpposite(double a, double b, double tolerance) {
  return (a > tolerance && b < -tolerance) || (a < -tolerance && b > tolerance);
}

double DistanceToBoundary(std::span<const Point2> loop, const Point2& p, double tolerance) {
  double best = std::numeric_limits<double>::infinity();
  const std::size_t n = loop.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Point2& a = loop[k];
    const Vector2 d = loop[(k + 1) % n] - a;
    const double length = cgmath::Length(d);
    Point2 nearest = a;
    if (length > tolerance) {
      const double t = std::clamp(cgmath::Dot(p - a, d) / (length * length), 0.0, 1.0);
      nearest = a + d * t;
    }
    best = std::min(best, cgmath::Length(p - nearest));
  }
  return best;
}

bool SampleQualifies(std::span<const Point2> b, const Point2& sample, LoopSide side,
                     double tolerance) {
  if (DistanceToBoundary(b, sample, tolerance) <= tolerance) return false;
  return PointInPolygon2D(b, sample) == (side == LoopSide::Inside);
}

bool IsDegenerateHole(std::span<const Point2> hole, double tolerance) {
  const std::size_t n = hole.size();
  if (n < 3) return true;
  double perimeter = 0.0;
  for (std::size_t i = 0; i < n; ++i) perimeter += cgmath::Length(hole[(i + 1) % n] - hole[i]);
  const double area = std::abs(SignedArea2D(hole));
  if (!std::isfinite(area)) return true;
  return area <= kTinyHoleArea && area <= 0.5 * tolerance * perimeter;
}

}  // namespace

[[nodiscard]] ModelError MakeFaceHoleError(EntityId face, std::uint64_t context, std::string_view text) {
  return ModelError(ModelError::kGeometry, fmt::format("face {} {}", face.GetValue(), text),
                    {face}, {context});
}

bool LoopsCrossOrOverlap(std::span<const Point2> a, std::span<const Point2> b,
                         double tolerance) {
  if (a.empty() || b.empty()) return false;
  const std::size_t na = a.size();
  const std::size_t nb = b.size();
  for (std::size_t i = 0; i < na; ++i) {
    const Point2& a0 = a[i];
    const Point2& a1 = a[(i + 1) % na];
    const double length = cgmath::Length(a1 - a0);
    if (!(length > tolerance)) continue;
    const Vector2 d = (a1 - a0) / length;
    for (std::size_t j = 0; j < nb; ++j) {
      const Point2& b0 = b[j];
      const Point2& b1 = b[(j + 1) % nb];
      const double s0 = cgmath::Cross(d, b0 - a0);
      const double s1 = cgmath::Cross(d, b1 - a0);
      if (std::abs(s0) <= tolerance && std::abs(s1) <= tolerance) {
        const double t0 = cgmath::Dot(d, b0 - a0);
        const double t1 = cgmath::Dot(d, b1 - a0);
        const double overlap = std::min(std::max(t0, t1), length) - std::max(std::min(t0, t1), 0.0);
        if (overlap > tolerance) return true;
      }
      if (!StrictlyOpposite(s0, s1, tolerance)) continue;
      const double bLength = cgmath::Length(b1 - b0);
      if (!(bLength > tolerance)) continue;
      const Vector2 e = (b1 - b0) / bLength;
      if (StrictlyOpposite(cgmath::Cross(e, a0 - b0), cgmath::Cross(e, a1 - b0), tolerance)) {
        return true;
      }
    }
  }
  return false;
}

bool LoopHasSampleIn(std::span<const Point2> a, std::span<const Point2> b, LoopSide side,
                     double tolerance) {
  const std::size_t n = a.size();
  std::vector<double> splits;
  for (std::size_t i = 0; i < n; ++i) {
    const Point2& start = a[i];
    if (SampleQualifies(b, start, side, tolerance)) return true;
    const Vector2 along = a[(i + 1) % n] - start;
    const double length = cgmath::Length(along);
    if (!(length > tolerance)) continue;
    const Vector2 u = along / length;
    splits.assign({0.0, length});
    for (const Point2& q : b) {
      const double t = cgmath::Dot(u, q - start);
      if (t > tolerance && t < length - tolerance &&
          std::abs(cgmath::Cross(u, q - start)) <= tolerance) {
        splits.push_back(t);
      }
    }
    std::sort(splits.begin(), splits.end());
    for (std::size_t k = 0; k + 1 < splits.size(); ++k) {
      const double gap = splits[k + 1] - splits[k];
      if (!(gap > tolerance)) continue;
      if (SampleQualifies(b, start + u * (splits[k] + gap / 2.0), side, tolerance)) return true;
    }
  }
  return false;
}

namespace {

/// The loops projected onto the plane through the outer loop's first point, normal to its
/// Newell normal; an error when there is no such normal or a point projects to a non-finite
/// one.
[[nodiscard]] std::expected<std::vector<std::vector<Point2>>, ModelError> ProjectLoops(
    const std::vector<std::vector<cgmath::Point3<double>>>& loops, EntityId face,
    std::uint64_t context) {
  const std::optional<cgmath::Vector3<double>> normal = NewellNormal(loops.front());
  if (!normal) {
    return std::unexpected(
        MakeFaceHoleError(face, context, "has no usable outer boundary for its holes"));
  }
  Plane plane;
  plane.origin = loops.front().front();
  plane.normal = *normal;
  const cgmath::Vector3<double> auxiliary =
      std::abs(normal->x) < 0.9 ? cgmath::Vector3<double>{1.0, 0.0, 0.0}
                                : cgmath::Vector3<double>{0.0, 1.0, 0.0};
  const cgmath::Vector3<double> cross = cgmath::Cross(*normal, auxiliary);
  plane.xAxis = cross / cgmath::Length(cross);
  plane.yAxis = cgmath::Cross(*normal, plane.xAxis);

  std::vector<std::vector<Point2>> projected(loops.size());
  for (std::size_t l = 0; l < loops.size(); ++l) {
    projected[l].reserve(loops[l].size());
    for (const cgmath::Point3<double>& point : loops[l]) {
      const Point2 p = plane.Project(point);
      if (!IsFinite(p)) {
        return std::unexpected(
            MakeFaceHoleError(face, context, "has a non-finite hole projection"));
      }
      projected[l].push_back(p);
    }
  }
  return projected;
}

/// The first problem of hole `k` against the outer loop and, for a complete check, against
/// the holes before it.
[[nodiscard]] std::optional<ModelError> CheckHole(const std::vector<std::vector<Point2>>& projected,
                                                  std::size_t k, EntityId face,
                                                  std::uint64_t context, HoleCheck holeCheck,
                                                  double tolerance) {
  const std::span<const Point2> outer = projected.front();
  const std::span<const Point2> hole = projected[k];
  if (IsDegenerateHole(hole, tolerance)) {
    return MakeFaceHoleError(face, context, "has a degenerate hole boundary");
  }
  if (LoopsCrossOrOverlap(outer, hole, tolerance) ||
      LoopHasSampleIn(hole, outer, LoopSide::Outside, tolerance)) {
    return MakeFaceHoleError(face, context,
                             "has a hole crossing, coinciding with, or outside its outer boundary");
  }
  if (holeCheck != HoleCheck::Complete) return std::nullopt;
  for (std::size_t j = 1; j < k; ++j) {
    const std::span<const Point2> other = projected[j];
    if (LoopsCrossOrOverlap(hole, other, tolerance) ||
        LoopHasSampleIn(hole, other, LoopSide::Inside, tolerance) ||
        LoopHasSampleIn(other, hole, LoopSide::Inside, tolerance)) {
      return MakeFaceHoleError(face, context, "has overlapping or nested holes");
    }
  }
  return std::nullopt;
}

}  // namespace

[[nodiscard]] std::optional<ModelError> ValidateFaceHoles(const ModelState& state, EntityId face,
                                                          std::uint64_t context,
                                                          HoleCheck holeCheck, double tolerance) {
  const EntityRecord* record = state.entity_table.Find(face);
  CheckEntityResolves(record != nullptr && std::holds_alternative<FaceData>(record->payload), face);
  if (std::get<FaceData>(record->payload).loops.size() < 2) return std::nullopt;

  const std::expected<std::vector<std::vector<Point2>>, ModelError> projected =
      ProjectLoops(FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity()), face, context);
  if (!projected) return projected.error();
  for (std::size_t k = 1; k < projected->size(); ++k) {
    if (auto error = CheckHole(*projected, k, face, context, holeCheck, tolerance)) return error;
  }
  return std::nullopt;
}

}  // namespace model::detail
