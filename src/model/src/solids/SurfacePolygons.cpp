// Shells, surface polygons, the inside tests and the operand surface.
#include "model/src/solids/SurfacePolygons.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/Occurrences.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/solids/SolidTolerances.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

/// The in-plane axes (u, v) of a plane with unit normal `n`.
struct PlaneBasis {
  Vector u;
  Vector v;
};

// Both axes are unit length and perpendicular to `n`, so dot products with them are true distances
// in the plane.
PlaneBasis BasisOf(const Vector& n) {
  // The helper axis must not be near parallel to `n`, or the cross product would be too short to
  // normalise well. With |n.x| below 0.9 its length is at least sqrt(1 - 0.81), about 0.44;
  // otherwise n.y is at most about 0.44 and the y axis serves.
  const Vector axis = std::abs(n.x) < 0.9 ? Vector{1.0, 0.0, 0.0} : Vector{0.0, 1.0, 0.0};
  const Vector c = cgmath::Cross(n, axis);
  const Vector u = c / cgmath::Length(c);
  return {u, cgmath::Cross(n, u)};
}

/// Union-find root with path halving.
std::uint64_t FindRoot(std::vector<std::uint64_t>& parent, std::uint64_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

/// Negates the normals of every shell whose normals point into the material: a probe just
/// off its first face with an interior point, on the normal's side, lies inside the solid.
void OrientShellsOutward(std::vector<SurfacePolygon>& polygons,
                         const std::vector<std::uint64_t>& shellOfPolygon) {
  // max_element below is dereferenced and needs at least one label.
  if (polygons.empty()) return;
  const std::uint64_t shellCount =
      *std::max_element(shellOfPolygon.begin(), shellOfPolygon.end()) + 1;
  std::vector<std::vector<std::size_t>> members(shellCount);
  for (std::size_t k = 0; k < polygons.size(); ++k) members[shellOfPolygon[k]].push_back(k);
  // Shells whose faces were all dropped, or yield no interior point, stay false here and keep
  // their normals.
  std::vector<bool> inward(shellCount, false);
  for (std::uint64_t s = 0; s < shellCount; ++s) {
    for (std::size_t k : members[s]) {
      const std::optional<Point> p = InteriorPoint(polygons[k].loops, polygons[k].normal);
      if (!p) continue;
      // The probe is tested against the polygons of all shells, which is what makes cavities come
      // out right. Off a cavity wall into the hollow it crosses the cavity and the outer shell, an
      // even count, so the normal stays; into the material it crosses an odd count, so the normal
      // is turned.
      inward[s] = PointInsideShell(polygons, *p + kShellProbeOffset * polygons[k].normal);
      break;
    }
  }
  // Normals are turned only after all probes are done. The ray test gives the same answer for
  // either sign, so the order of the shells does not matter.
  for (std::uint64_t s = 0; s < shellCount; ++s) {
    if (!inward[s]) continue;
    for (std::size_t k : members[s]) polygons[k].normal = -polygons[k].normal;
  }
}

}  // namespace

std::vector<std::uint64_t> LabelShells(const std::vector<Face>& faces) {
  std::vector<std::uint64_t> parent(faces.size());
  for (std::uint64_t i = 0; i < faces.size(); ++i) parent[i] = i;
  std::unordered_map<std::uint64_t, std::uint64_t> firstFaceOfEdge;
  // Read from the records, without a handle per loop and use.
  const ModelState* state = faces.empty() ? nullptr : ResolveState(faces.front().State());
  for (std::uint64_t i = 0; i < faces.size(); ++i) {
    for (EntityId loop : ReadPayload<FaceData>(*state, faces[i].Id(), EntityKind::Face).loops) {
      for (EntityId useId : ReadPayload<LoopData>(*state, loop, EntityKind::Loop).edge_uses) {
        const EdgeUseData& use = ReadPayload<EdgeUseData>(*state, useId, EntityKind::EdgeUse);
        // The map remembers the first face seen on each edge; every later use joins its face to
        // that one, however many faces share the edge. An edge used twice by one face joins the
        // face to itself, which changes nothing.
        const auto [it, inserted] = firstFaceOfEdge.emplace(use.edge.GetValue(), i);
        if (inserted) continue;
        const std::uint64_t ri = FindRoot(parent, i);
        const std::uint64_t re = FindRoot(parent, it->second);
        parent[re] = ri;
      }
    }
  }
  // The roots depend on the order of the joins, so they are renumbered by first appearance: roots
  // 5, 5, 2, 5 become labels 0, 0, 1, 0.
  std::unordered_map<std::uint64_t, std::uint64_t> labelOfRoot;
  std::vector<std::uint64_t> labels(faces.size());
  for (std::uint64_t j = 0; j < faces.size(); ++j) {
    const std::uint64_t root = FindRoot(parent, j);
    // The size is read before the insertion, so a new root gets the number of roots known so far,
    // and a known root keeps its old label.
    labels[j] = labelOfRoot.emplace(root, labelOfRoot.size()).first->second;
  }
  return labels;
}

bool PointInSurfacePolygon(const SurfacePolygon& polygon, const Point& point) {
  const PlaneBasis basis = BasisOf(polygon.normal);
  bool inside = false;
  for (const auto& loop : polygon.loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Vector a = loop[i] - point;
      const Vector b = loop[(i + 1) % loop.size()] - point;
      const double sa = cgmath::Dot(a, basis.v);
      const double sb = cgmath::Dot(b, basis.v);
      // Exactly zero counts as the lower side for both ends, so a scan line through a vertex is
      // counted consistently by the two edges that meet there. Edges along the line are skipped,
      // and past this check sb - sa is never zero.
      if ((sa > 0.0) == (sb > 0.0)) continue;
      const double ta = cgmath::Dot(a, basis.u);
      const double tb = cgmath::Dot(b, basis.u);
      // Where the edge crosses the line through the point, measured along u; only crossings on the
      // positive side count. From (u 2, v -1) to (4, 1) it is 2 - 2 * -1 / 2 = 3, so the parity
      // flips.
      if (ta - (tb - ta) * sa / (sb - sa) > 0.0) inside = !inside;
    }
  }
  return inside;
}

Vector ShellRayDirection() {
  return {0.5774390322975107, 0.6182488582419736, 0.5332283875243425};
}

bool RayCrossesSurfacePolygon(const SurfacePolygon& polygon, const Point& origin,
                              const Vector& direction) {
  if (polygon.loops.empty() || polygon.loops.front().empty()) return false;
  const double denom = cgmath::Dot(polygon.normal, direction);
  if (std::abs(denom) < kParallelRayDot) return false;
  // Solves for the ray parameter at the plane through the outer loop's first point. The sign of
  // the normal cancels out, so a turned normal gives the same t.
  const double t = cgmath::Dot(polygon.loops.front().front() - origin, polygon.normal) / denom;
  // The negated form refuses NaN as well as planes behind the origin or through it.
  if (!(t > 0.0)) return false;
  return PointInSurfacePolygon(polygon, origin + t * direction);
}

// The span may hold one shell or all shells of a solid. With all of them, a point in a cavity
// crosses an even number of polygons and counts as outside.
bool PointInsideShell(std::span<const SurfacePolygon> polygons, const Point& point) {
  const Vector direction = ShellRayDirection();
  bool inside = false;
  for (const SurfacePolygon& polygon : polygons) {
    if (RayCrossesSurfacePolygon(polygon, point, direction)) inside = !inside;
  }
  return inside;
}

std::optional<Point> InteriorPoint(const std::vector<std::vector<Point>>& loops,
                                   const Vector& normal) {
  if (loops.empty() || loops.front().empty()) return std::nullopt;
  const PlaneBasis basis = BasisOf(normal);
  const Point origin = loops.front().front();
  double smin = std::numeric_limits<double>::infinity();
  double smax = -std::numeric_limits<double>::infinity();
  for (const auto& loop : loops) {
    for (const Point& q : loop) {
      // Heights are taken relative to the first outer vertex, which keeps the numbers small for
      // faces far from the origin.
      const double s = cgmath::Dot(q - origin, basis.v);
      smin = std::min(smin, s);
      smax = std::max(smax, s);
    }
  }
  // Slightly off the middle, so that a vertex at the middle seldom sits on the scan line.
  const double level = smin + (smax - smin) * 0.5137;
  std::vector<double> crossings;
  for (const auto& loop : loops) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Vector a = loop[i] - origin;
      const Vector b = loop[(i + 1) % loop.size()] - origin;
      const double sa = cgmath::Dot(a, basis.v);
      const double sb = cgmath::Dot(b, basis.v);
      // The same half-open rule as in PointInSurfacePolygon: each closed loop yields an even
      // number of crossings, and the division below never meets a zero height difference.
      if ((level < sa) == (level < sb)) continue;
      const double ta = cgmath::Dot(a, basis.u);
      const double tb = cgmath::Dot(b, basis.u);
      crossings.push_back(ta + (tb - ta) * (level - sa) / (sb - sa));
    }
  }
  std::sort(crossings.begin(), crossings.end());
  if (crossings.size() < 2) return std::nullopt;
  std::optional<std::size_t> best;
  double bestGap = 0.0;
  // Sorted crossings pair up as enter and leave, so the step of two visits only spans inside the
  // face. An outline from 0 to 10 with a hole from 2 to 4 gives 0, 2, 4, 10: the spans are 2 and 6
  // wide, and the middle of the wider one is 7.
  for (std::size_t k = 1; k < crossings.size(); k += 2) {
    const double gap = crossings[k] - crossings[k - 1];
    // The strict comparison with 0 drops spans of no width, so the point never lands on a pair of
    // coinciding crossings.
    if (gap > bestGap) {
      bestGap = gap;
      best = k;
    }
  }
  if (!best) return std::nullopt;
  const double middle = (crossings[*best] + crossings[*best - 1]) * 0.5;
  return origin + middle * basis.u + level * basis.v;
}

OperandSurface BuildOperandSurface(const Entities& context,
                                   const cgmath::Affine3<double>& placement) {
  const std::vector<Face> faces = context.Faces();
  const std::vector<std::uint64_t> labels = LabelShells(faces);
  OperandSurface surface;
  std::vector<std::uint64_t> shellOfPolygon;
  for (std::size_t i = 0; i < faces.size(); ++i) {
    std::vector<std::vector<Point>> loops = FaceLoopPoints(faces[i], placement);
    if (loops.empty()) continue;
    const std::optional<Vector> normal = NewellNormal(loops.front());
    if (!normal) continue;
    surface.polygons.push_back({std::move(loops), *normal});
    // Pushed together with the polygon, because skipped faces make polygon indices drift from face
    // indices.
    shellOfPolygon.push_back(labels[i]);
  }
  OrientShellsOutward(surface.polygons, shellOfPolygon);
  std::vector<cgmath::BBox3<double>> boxes;
  boxes.reserve(surface.polygons.size());
  const Vector pad{kOperandBoxPad, kOperandBoxPad, kOperandBoxPad};
  for (const SurfacePolygon& polygon : surface.polygons) {
    cgmath::BBox3<double> box;
    // Holes lie within the outer loop, so its points alone set the box.
    for (const Point& p : polygon.loops.front()) box.Extend(p);
    boxes.push_back({box.min - pad, box.max + pad});
  }
  surface.boxes.emplace();
  // Boxes are handed over in polygon order, so an index the tree returns can be used directly on
  // surface.polygons.
  surface.boxes->Build(std::move(boxes));
  return surface;
}

}  // namespace model::detail
