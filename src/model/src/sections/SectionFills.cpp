// Section fills: segment ends joined through an ordered map of 1e-7 grid cells, outlines
// nested by even-odd probes, earcut triangles clipped by the other planes and fanned.
#include "model/src/sections/SectionFills.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <mapbox/earcut.hpp>

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Point2 = std::array<double, 2>;

// Cells per unit of length: a coordinate of 0.25 becomes 2500000. Two ends join when all three of
// their integers are equal; neighbouring cells are not searched.
constexpr double kKeyScale = 1e7;
// Scaled coordinates at or beyond this do not fit a 64-bit integer (2^63 ≈ 9.22e18).
constexpr double kKeyLimit = 9.2e18;

std::optional<std::int64_t> KeyCoordinate(double value) {
  const double scaled = value * kKeyScale;
  // The range test has to come before llround, whose result is unspecified for values that do not
  // fit. A coordinate of 1e12 scales to 1e19 and is refused, while 1e11 scales to 1e18 and passes.
  if (!(std::abs(scaled) < kKeyLimit)) return std::nullopt;  // also NaN
  return std::llround(scaled);
}

/// Segment indices by the cell of each end.
using EndIndex = std::map<SectionPointKey, std::vector<std::size_t>>;

EndIndex IndexSegmentEnds(std::span<const Point> segments) {
  EndIndex index;
  // Points 2k and 2k + 1 form segment k, so i / 2 is the segment number, and a trailing unpaired
  // point is ignored. Numbers enter each cell in ascending order, which makes the chaining pick
  // the lowest unused segment.
  for (std::size_t i = 0; i + 1 < segments.size(); i += 2) {
    for (const Point& end : {segments[i], segments[i + 1]}) {
      if (const auto key = SectionKeyOf(end)) index[*key].push_back(i / 2);
    }
  }
  return index;
}

/// Plane coordinates: u = (h × n)/|h × n|, v = n × u, with h the z axis unless n is near it.
struct PlaneFrame {
  Point origin;
  Vector u;
  Vector v;

  PlaneFrame(const Point& point, const Vector& normal) : origin(point) {
    // A normal of (0, 0, 1) crossed with the z axis gives a zero vector and a division by zero
    // below, so x takes over there: u becomes (0, -1, 0) and v (1, 0, 0). The normal must have
    // unit length, or v would be scaled differently from u.
    const Vector h = std::abs(normal.z) < 0.9 ? Vector{0, 0, 1} : Vector{1, 0, 0};
    const Vector c = cgmath::Cross(h, normal);
    u = c / cgmath::Length(c);
    v = cgmath::Cross(normal, u);
  }
  Point2 Map(const Point& p) const {
    const Vector d = p - origin;
    return {cgmath::Dot(d, u), cgmath::Dot(d, v)};
  }
};

/// Even-odd crossing test of `probe` against the closed ring.
bool RingContains(const std::vector<Point2>& ring, const Point2& probe) {
  bool inside = false;
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const Point2& a = ring[k];
    const Point2& b = ring[k == 0 ? ring.size() - 1 : k - 1];
    // Skips sides with both ends on the same side of the probe's height. An end exactly at that
    // height counts as not above it for both sides sharing it, so a corner is not counted
    // inconsistently. The sides that remain have different heights, so the division below cannot
    // be by zero.
    if ((probe[1] < a[1]) == (probe[1] < b[1])) continue;
    const double x = (probe[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]) + a[0];
    // Crossings to the right of the probe toggle the state. For a square from (0, 0) to (4, 4) and
    // probe (1, 2), the crossings lie at x = 4 and x = 0; the first alone toggles, giving inside.
    if (x > probe[0]) inside = !inside;
  }
  return inside;
}

/// For every ring, the indices of the other rings that contain it (probed halfway along its
/// first side).
std::vector<std::vector<std::size_t>> Containers(const std::vector<std::vector<Point2>>& rings) {
  std::vector<std::vector<std::size_t>> containers(rings.size());
  for (std::size_t i = 0; i < rings.size(); ++i) {
    // One probe stands for the whole ring, which relies on rings not crossing each other. Each
    // ring needs at least two points here.
    const Point2 probe{(rings[i][0][0] + rings[i][1][0]) / 2.0, (rings[i][0][1] + rings[i][1][1]) / 2.0};
    for (std::size_t j = 0; j < rings.size(); ++j) {
      if (j != i && RingContains(rings[j], probe)) containers[i].push_back(j);
    }
  }
  return containers;
}

/// Appends the triangle clipped by every plane, as a fan of the kept polygon.
void EmitClipped(std::vector<Point> polygon, std::span<const SectionClipPlane> clipPlanes,
                 std::vector<Point>& triangles) {
  for (const SectionClipPlane& plane : clipPlanes) {
    polygon = ClipPolygonToKeptSide(polygon, plane.point, plane.normal);
  }
  // A triangle cut by half-spaces stays convex, so a fan from its first corner covers it. Cutting
  // off one corner leaves four points and yields (0, 1, 2) and (0, 2, 3); fewer than three points
  // yield nothing.
  for (std::size_t j = 2; j < polygon.size(); ++j) {
    triangles.push_back(polygon[0]);
    triangles.push_back(polygon[j - 1]);
    triangles.push_back(polygon[j]);
  }
}

}  // namespace

std::optional<SectionPointKey> SectionKeyOf(const Point& point) {
  const auto x = KeyCoordinate(point.x);
  const auto y = KeyCoordinate(point.y);
  const auto z = KeyCoordinate(point.z);
  if (!x || !y || !z) return std::nullopt;
  return SectionPointKey{*x, *y, *z};
}

std::vector<std::vector<Point>> ChainSectionOutlines(std::span<const Point> segments) {
  const std::size_t count = segments.size() / 2;
  const EndIndex index = IndexSegmentEnds(segments);
  std::vector<bool> used(count, false);
  std::vector<std::vector<Point>> outlines;
  for (std::size_t k = 0; k < count; ++k) {
    if (used[k]) continue;
    used[k] = true;
    std::vector<Point> outline{segments[2 * k]};
    Point current = segments[2 * k + 1];
    // If the first point has no key, no later key can equal this empty value, so the chain cannot
    // close.
    const std::optional<SectionPointKey> closing = SectionKeyOf(segments[2 * k]);
    bool closed = false;
    while (true) {
      const std::optional<SectionPointKey> key = SectionKeyOf(current);
      if (!key) break;  // a point off the grid joins nothing
      // Tested before the point is appended, so the start is not repeated: segments AB, BC, CD, DA
      // give A, B, C, D.
      if (key == closing) {
        closed = true;
        break;
      }
      outline.push_back(current);
      const auto at = index.find(*key);
      std::optional<std::size_t> next;
      if (at != index.end()) {
        for (std::size_t candidate : at->second) {
          if (!used[candidate]) {
            next = candidate;
            break;
          }
        }
      }
      // The chain is open. Its segments stay marked as used and are not tried again from another
      // start.
      if (!next) break;
      used[*next] = true;
      const Point& start = segments[2 * *next];
      // Segments may be stored in either direction, so the walk moves to whichever end it did not
      // arrive at. Reaching CB at B finds start C, which does not match the key, and continues
      // from C.
      current = SectionKeyOf(start) == key ? segments[2 * *next + 1] : start;
    }
    // Two segments over the same pair of points close with two points and enclose no area, so they
    // are dropped.
    if (closed && outline.size() > 2) outlines.push_back(std::move(outline));
  }
  return outlines;
}

std::vector<Point> FillSectionOutlines(const std::vector<std::vector<Point>>& outlines, const Point& point,
                                       const Vector& normal, std::span<const SectionClipPlane> clipPlanes) {
  const PlaneFrame frame(point, normal);
  std::vector<std::vector<Point2>> rings;
  for (const std::vector<Point>& outline : outlines) {
    std::vector<Point2>& ring = rings.emplace_back();
    for (const Point& p : outline) ring.push_back(frame.Map(p));
  }
  const std::vector<std::vector<std::size_t>> containers = Containers(rings);

  std::vector<Point> triangles;
  for (std::size_t outer = 0; outer < rings.size(); ++outer) {
    const std::size_t depth = containers[outer].size();
    // The number of containers is the nesting depth. Rings at odd depth are holes and are handled
    // with the outer around them.
    if (depth % 2 != 0) continue;
    std::vector<std::size_t> members{outer};
    for (std::size_t hole = 0; hole < rings.size(); ++hole) {
      // One level deeper and inside this outer means directly inside it. With nested squares A, B
      // and C, A takes B as its hole, while C has depth 2 and becomes an outer of its own.
      if (containers[hole].size() == depth + 1 && std::ranges::find(containers[hole], outer) != containers[hole].end()) {
        members.push_back(hole);
      }
    }
    std::vector<std::vector<Point2>> polygon;
    // Earcut takes the outer ring first and returns indices into the points of all rings laid end
    // to end. This list must follow the same order as `polygon`, so that an index leads back to
    // the original 3D point.
    std::vector<const Point*> worldPoints;
    for (std::size_t member : members) {
      polygon.push_back(rings[member]);
      for (const Point& p : outlines[member]) worldPoints.push_back(&p);
    }
    const std::vector<std::uint32_t> indices = mapbox::earcut<std::uint32_t>(polygon);
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      EmitClipped({*worldPoints[indices[t]], *worldPoints[indices[t + 1]], *worldPoints[indices[t + 2]]},
                  clipPlanes, triangles);
    }
  }
  return triangles;
}

void AppendSectionFills(std::span<const SectionFillInput> inputs, std::vector<SectionCut>& cuts) {
  for (const SectionFillInput& input : inputs) {
    // The index is not checked, so each input must name an existing cut.
    SectionCut& cut = cuts[input.cutIndex];
    const std::vector<Point> triangles =
        FillSectionOutlines(ChainSectionOutlines(input.segments), cut.point, cut.normal, input.clipPlanes);
    // Several inputs may name the same cut, so triangles are added to those already there.
    cut.fillTriangles.insert(cut.fillTriangles.end(), triangles.begin(), triangles.end());
  }
}

}  // namespace model::detail
