// Face hole validation.
#include "model/src/validation/FaceHoleValidation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/Check.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"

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
  // The least of the squared distances, rooted once: the root is monotonic, so this is the
  // least distance to the last bit.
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
    best = std::min(best, cgmath::LengthSquared(p - nearest));
  }
  return std::sqrt(best);
}

bool SampleQualifies(std::span<const Point2> b, const Point2& sample, LoopSide side, double tolerance) {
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
  return ModelError(ModelError::kGeometry, fmt::format("face {} {}", face.GetValue(), text), {face}, {context});
}

bool LoopsCrossOrOverlap(std::span<const Point2> a, std::span<const Point2> b, double tolerance) {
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

bool LoopHasSampleIn(std::span<const Point2> a, std::span<const Point2> b, LoopSide side, double tolerance) {
  const std::size_t n = a.size();
  // Room kept on each thread from call to call: most sides have only their two ends.
  thread_local std::vector<double> splits;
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
      if (t > tolerance && t < length - tolerance && std::abs(cgmath::Cross(u, q - start)) <= tolerance) {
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

/// The plane the holes are tested in: through the outer loop's first point, normal to its
/// Newell normal; an error when there is no such normal.
[[nodiscard]] std::expected<Plane, ModelError> HolePlane(std::span<const cgmath::Point3<double>> outer, EntityId face,
                                                         std::uint64_t context) {
  const std::optional<cgmath::Vector3<double>> normal = NewellNormal(outer);
  if (!normal) {
    return std::unexpected(MakeFaceHoleError(face, context, "has no usable outer boundary for its holes"));
  }
  Plane plane;
  plane.origin = outer.front();
  plane.normal = *normal;
  const cgmath::Vector3<double> auxiliary =
      std::abs(normal->x) < 0.9 ? cgmath::Vector3<double>{1.0, 0.0, 0.0} : cgmath::Vector3<double>{0.0, 1.0, 0.0};
  const cgmath::Vector3<double> cross = cgmath::Cross(*normal, auxiliary);
  plane.xAxis = cross / cgmath::Length(cross);
  plane.yAxis = cgmath::Cross(*normal, plane.xAxis);
  return plane;
}

/// `loop` projected into `plane`, written over `into`; false when a point projects to a
/// non-finite one.
bool ProjectLoop(const Plane& plane, std::span<const cgmath::Point3<double>> loop, std::vector<Point2>& into) {
  into.clear();
  for (const cgmath::Point3<double>& point : loop) {
    const Point2 p = plane.Project(point);
    if (!IsFinite(p)) return false;
    into.push_back(p);
  }
  return true;
}

/// A loop's bounding box, widened by twice the tolerance and by a few units in the last place
/// of its largest coordinate. Two loops whose widened boxes are apart have no side within
/// the tolerance of the other's and no point inside the other, so neither loop test can find
/// anything between them.
struct LoopBox {
  Point2 low;
  Point2 high;
  bool Overlaps(const LoopBox& other) const {
    return low.x <= other.high.x && other.low.x <= high.x && low.y <= other.high.y && other.low.y <= high.y;
  }
};

LoopBox WidenedBox(std::span<const Point2> loop, double tolerance) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  LoopBox box{{kInf, kInf}, {-kInf, -kInf}};
  double largest = 0.0;
  for (const Point2& p : loop) {
    box.low = {std::min(box.low.x, p.x), std::min(box.low.y, p.y)};
    box.high = {std::max(box.high.x, p.x), std::max(box.high.y, p.y)};
    largest = std::max({largest, std::abs(p.x), std::abs(p.y)});
  }
  const double pad = 2.0 * tolerance + 64.0 * std::numeric_limits<double>::epsilon() * largest;
  box.low = {box.low.x - pad, box.low.y - pad};
  box.high = {box.high.x + pad, box.high.y + pad};
  return box;
}

/// The pairs of holes whose widened boxes meet, each as (later, earlier), ascending: found by
/// one sweep along the axis over which the holes' boxes spread most, over the holes ordered
/// by their boxes' low end on it. `boxes[0]` stands for the outer loop and is not read.
std::vector<std::pair<std::uint32_t, std::uint32_t>> MeetingHoles(std::vector<LoopBox> boxes) {
  const std::size_t n = boxes.size();
  // Overlaps reads both axes alike, so the sweep may run along y by swapping them.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  LoopBox spread{{kInf, kInf}, {-kInf, -kInf}};
  for (std::size_t k = 1; k < n; ++k) {
    spread.low = {std::min(spread.low.x, boxes[k].low.x), std::min(spread.low.y, boxes[k].low.y)};
    spread.high = {std::max(spread.high.x, boxes[k].low.x), std::max(spread.high.y, boxes[k].low.y)};
  }
  if (spread.high.y - spread.low.y > spread.high.x - spread.low.x) {
    for (std::size_t k = 1; k < n; ++k) {
      std::swap(boxes[k].low.x, boxes[k].low.y);
      std::swap(boxes[k].high.x, boxes[k].high.y);
    }
  }
  std::vector<std::uint32_t> order;
  order.reserve(n);
  for (std::size_t k = 1; k < n; ++k) order.push_back(static_cast<std::uint32_t>(k));
  // Holes drawn along the sweep axis come in order already; only others are sorted.
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    return boxes[a].low.x < boxes[b].low.x || (boxes[a].low.x == boxes[b].low.x && a < b);
  };
  if (!std::ranges::is_sorted(order, before)) std::ranges::sort(order, before);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<std::uint32_t> active;
  for (const std::uint32_t k : order) {
    const LoopBox& box = boxes[k];
    std::erase_if(active, [&](std::uint32_t j) { return boxes[j].high.x < box.low.x; });
    for (const std::uint32_t j : active) {
      if (!box.Overlaps(boxes[j])) continue;
      pairs.emplace_back(std::max(j, k), std::min(j, k));
    }
    active.push_back(k);
  }
  if (!std::ranges::is_sorted(pairs)) std::ranges::sort(pairs);
  return pairs;
}

/// The first problem of the holes of the `count` loops `loopAt` gives (outer loop first, at
/// least one): every loop is projected into the hole plane first, so that a non-finite
/// projection is found before any hole is tested; then each hole in order against the outer
/// loop and, for a complete check, against the holes before it that lie near it. Holes are
/// projected again where they are tested, so that no projection of the whole face is kept.
template <typename LoopAt>
[[nodiscard]] std::optional<ModelError> CheckHoles(std::size_t count, const LoopAt& loopAt, EntityId face,
                                                   std::uint64_t context, HoleCheck holeCheck, double tolerance) {
  const std::expected<Plane, ModelError> plane = HolePlane(loopAt(0), face, context);
  if (!plane) return plane.error();
  const bool complete = holeCheck == HoleCheck::Complete;
  std::vector<Point2> outer;
  std::vector<Point2> hole;
  std::vector<Point2> other;
  const auto nonFinite = [&] { return MakeFaceHoleError(face, context, "has a non-finite hole projection"); };
  if (!ProjectLoop(*plane, loopAt(0), outer)) return nonFinite();
  std::vector<LoopBox> boxes(complete ? count : 0);
  for (std::size_t k = 1; k < count; ++k) {
    if (!ProjectLoop(*plane, loopAt(k), hole)) return nonFinite();
    if (complete) boxes[k] = WidenedBox(hole, tolerance);
  }
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs =
      complete ? MeetingHoles(std::move(boxes)) : std::vector<std::pair<std::uint32_t, std::uint32_t>>{};
  std::size_t next = 0;  // the first pair whose later hole is not tested yet
  for (std::size_t k = 1; k < count; ++k) {
    ProjectLoop(*plane, loopAt(k), hole);
    if (IsDegenerateHole(hole, tolerance)) {
      return MakeFaceHoleError(face, context, "has a degenerate hole boundary");
    }
    if (LoopsCrossOrOverlap(outer, hole, tolerance) || LoopHasSampleIn(hole, outer, LoopSide::Outside, tolerance)) {
      return MakeFaceHoleError(face, context, "has a hole crossing, coinciding with, or outside its outer boundary");
    }
    for (; next < pairs.size() && pairs[next].first == k; ++next) {
      ProjectLoop(*plane, loopAt(pairs[next].second), other);
      if (LoopsCrossOrOverlap(hole, other, tolerance) || LoopHasSampleIn(hole, other, LoopSide::Inside, tolerance) ||
          LoopHasSampleIn(other, hole, LoopSide::Inside, tolerance)) {
        return MakeFaceHoleError(face, context, "has overlapping or nested holes");
      }
    }
  }
  return std::nullopt;
}

}  // namespace

[[nodiscard]] std::optional<ModelError> ValidateFaceHoles(const ModelState& state, EntityId face, std::uint64_t context,
                                                          HoleCheck holeCheck, double tolerance) {
  ConstRecordPtr record = state.entity_table.Find(face);
  CheckEntityResolves(record != nullptr && record->Holds<FaceData>(), face);
  if (record->As<FaceData>().loops.size() < 2) return std::nullopt;
  return ValidateFaceHoles(FaceLoopPointsFlat(state, face, cgmath::Affine3<double>::Identity()), face, context,
                           holeCheck, tolerance);
}

[[nodiscard]] std::optional<ModelError> ValidateFaceHoles(const FlatLoopPoints& loops, EntityId face,
                                                          std::uint64_t context, HoleCheck holeCheck,
                                                          double tolerance) {
  if (loops.LoopCount() < 2) return std::nullopt;
  return CheckHoles(
      loops.LoopCount(), [&](std::size_t l) { return loops.Loop(l); }, face, context, holeCheck, tolerance);
}

[[nodiscard]] std::optional<ModelError> ValidateFaceHoles(std::span<const std::vector<cgmath::Point3<double>>> loops,
                                                          EntityId face, std::uint64_t context, HoleCheck holeCheck,
                                                          double tolerance) {
  if (loops.size() < 2) return std::nullopt;
  return CheckHoles(
      loops.size(), [&](std::size_t l) { return std::span<const cgmath::Point3<double>>(loops[l]); }, face, context,
      holeCheck, tolerance);
}

}  // namespace model::detail
