// Element lookups and the exact geometric tests of picking and inference.
#include "viewport/SceneLookups.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Check.h"
#include "model/LoopNormal.h"
#include "model/SectionPlanes.h"
#include "viewport/SpatialQueries.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

// The occurrence holding edge (kind 0) or face (kind 1) number `element`, and the element's
// number within its geometry: in its chunk, the last occurrence whose first number is at most
// the element's number there.
template <typename FirstOf>
std::pair<const QueryOccurrence&, std::uint64_t> OccurrenceOf(const QueryScene& scene, std::uint8_t kind,
                                                              std::uint64_t element, FirstOf firstOf) {
  const OccurrenceList& occurrences = scene.occurrences;
  const std::size_t chunk = occurrences.ChunkOfElement(kind, element);
  const OccurrenceList::Start& start = occurrences.ChunkStart(chunk);
  // Turns the scene-wide number into one relative to the chunk. With a chunk start of 100, element
  // 107 becomes 7. If the first numbers are 0, 3, 3, 8, the search stops at 8, the occurrence
  // before it is the later 3, and the position returned is 4.
  const std::uint64_t local = element - (kind == 0 ? start.edge : start.face);
  const auto& list = occurrences.Chunk(chunk).occurrences;
  const auto after = std::upper_bound(list.begin(), list.end(), local,
                                      [&](std::uint64_t n, const QueryOccurrence& o) { return n < firstOf(o); });
  // Without this check, `after - 1` would step in front of the list.
  CHECK(after != list.begin(), "element number {} precedes every occurrence", element);
  const QueryOccurrence& occurrence = *(after - 1);
  return {occurrence, local - firstOf(occurrence)};
}

// Falls back to the unchanged path when the leaf is no drawing element or cannot be appended, so
// the caller gets a usable path either way.
model::InstancePath PathWithLeaf(const model::InstancePath& path, const model::Entity& leaf) {
  const std::optional<model::DrawingElement> element = leaf.AsDrawingElement();
  if (!element) return path;
  auto withLeaf = path.WithLeaf(*element);
  return withLeaf ? std::move(*withLeaf) : path;
}

std::vector<cgmath::Plane3<double>> ClipPlanesOf(const QueryScene& scene, const QueryOccurrence& occurrence) {
  // With clipping off the occurrence gets no planes, and IsCutAway then returns false for its
  // points.
  if (scene.clipToSections != 1) return {};
  return occurrence.clipPlanes;
}

// The two coordinates left when `axis` is dropped.
std::pair<double, double> Remaining(const cgmath::Point3<double>& p, int axis) {
  // Any axis other than 0 or 1 drops z. Points and loops must be dropped along the same axis to be
  // comparable.
  if (axis == 0) return {p.y, p.z};
  if (axis == 1) return {p.x, p.z};
  return {p.x, p.y};
}

bool CutsAway(const cgmath::Point3<double>& q, const cgmath::Vector3<double>& n, const cgmath::Point3<double>& p) {
  const cgmath::Vector3<double> d = p - q;
  // A point is cut when it lies on the negative side of the plane by more than a slack that grows
  // with its distance from q. For a unit normal the slack is 1e-9 up to distance 1 and 1e-6 at
  // distance 1000, so points on the plane survive rounding.
  return cgmath::Dot(n, d) < -1e-9 * std::max(1.0, cgmath::Length(d));
}

// IntersectRayWithFace with the outer loop's normal `n` given (the face has an outer loop).
std::optional<cgmath::Point3<double>> IntersectRayWithFacePlane(const cgmath::Ray<double>& ray,
                                                                const FaceOccurrence& face,
                                                                const cgmath::Vector3<double>& n, double* parameter) {
  const auto& outer = face.worldLoops[0];
  const double denominator = cgmath::Dot(n, ray.direction);
  // A ray parallel to the plane has a denominator near zero, and the division below would blow up.
  if (std::abs(denominator) < 1e-12) return std::nullopt;
  // Solves n · (origin + t · direction − outer[0]) = 0. From z = 10 looking along −z at the plane
  // z = 4 with normal +z, this is −6 / −1 = 6.
  const double t = cgmath::Dot(n, outer[0] - ray.origin) / denominator;
  // The negated comparison rejects NaN as well as hits behind the origin; a hit at exactly 0
  // counts.
  if (!(t >= 0.0)) return std::nullopt;
  const cgmath::Point3<double> x = ray.origin + ray.direction * t;
  const double ax = std::abs(n.x);
  const double ay = std::abs(n.y);
  const double az = std::abs(n.z);
  // Dropping the axis of the largest normal component keeps the flattened loop from collapsing to
  // a line. Ties fall to the later axis: (1, 1, 0) drops y and (1, 1, 1) drops z.
  const int axis = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
  if (!PointInLoop(x, outer, axis)) return std::nullopt;
  // The loops after the first are holes: a hit inside one passes through the face.
  for (std::size_t i = 1; i < face.worldLoops.size(); ++i) {
    if (PointInLoop(x, face.worldLoops[i], axis)) return std::nullopt;
  }
  if (IsCutAway(face.clipPlanes, x)) return std::nullopt;
  // Written on a hit alone; on every other return the caller's value stays as it was.
  if (parameter) *parameter = t;
  return x;
}

// The visibility test's rule for one face whose outer loop has normal `n`: the ray meets it
// more than 1e-7 × max(L, 1) before the point at L.
bool LiesInFront(const cgmath::Ray<double>& ray, double length, const FaceOccurrence& face,
                 const cgmath::Vector3<double>& n) {
  double t = 0.0;
  // The margin keeps a face from hiding points that lie on it. At length 10 it is 1e-6, so a face
  // met at t = 10 does not count, while one met at t = 9.9 does.
  return IntersectRayWithFacePlane(ray, face, n, &t) && length > t + 1e-7 * std::max(length, 1.0);
}

// The same, finding the normal as IntersectRayWithFace does.
bool LiesInFront(const cgmath::Ray<double>& ray, double length, const FaceOccurrence& face) {
  double t = 0.0;
  return IntersectRayWithFace(ray, face, &t) && length > t + 1e-7 * std::max(length, 1.0);
}

struct Flat {
  double u = 0.0;
  double v = 0.0;
};

Flat Drop(const cgmath::Point3<double>& p, int axis) {
  const auto [u, v] = Remaining(p, axis);
  return {u, v};
}

double Cross(const Flat& o, const Flat& a, const Flat& b) {
  // Twice the signed area of the triangle o, a, b: positive when a to b turns counterclockwise
  // about o in (u, v), zero when the three are collinear.
  return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u);
}

double PointSegmentDistance(const Flat& p, const Flat& a, const Flat& b) {
  const double eu = b.u - a.u;
  const double ev = b.v - a.v;
  const double l2 = eu * eu + ev * ev;
  double t = 0.0;
  // Clamping moves the foot of the perpendicular to the nearer end when it falls outside the
  // segment. A segment of zero length keeps t = 0 and yields the distance to a.
  if (l2 > 0.0) t = std::clamp(((p.u - a.u) * eu + (p.v - a.v) * ev) / l2, 0.0, 1.0);
  return std::hypot(p.u - (a.u + t * eu), p.v - (a.v + t * ev));
}

double SegmentDistance(const Flat& a, const Flat& b, const Flat& c, const Flat& d) {
  const double abc = Cross(a, b, c);
  const double abd = Cross(a, b, d);
  const double cda = Cross(c, d, a);
  const double cdb = Cross(c, d, b);
  // The segments cross when each one's ends lie on different sides of the other. A zero counts as
  // crossing, so collinear segments give 0 even when they are apart; for PickSquareOccluder that
  // merely means declining the face.
  if (((abc > 0.0) != (abd > 0.0) || abc == 0.0 || abd == 0.0) &&
      ((cda > 0.0) != (cdb > 0.0) || cda == 0.0 || cdb == 0.0)) {
    return 0.0;
  }
  // Segments that do not cross are closest at an end of one of them, so four point distances
  // suffice.
  return std::min({PointSegmentDistance(a, c, d), PointSegmentDistance(b, c, d), PointSegmentDistance(c, a, b),
                   PointSegmentDistance(d, a, b)});
}

// Inside the convex quadrilateral or on its border.
bool InsideQuad(const Flat (&quad)[4], const Flat& p) {
  // A point inside has all sides turning the same way, whichever way the corners wind. Zeros set
  // neither flag, which is what lets border points count as inside.
  bool positive = false;
  bool negative = false;
  for (int k = 0; k < 4; ++k) {
    const double c = Cross(quad[k], quad[(k + 1) % 4], p);
    positive = positive || c > 0.0;
    negative = negative || c < 0.0;
  }
  return !(positive && negative);
}

}  // namespace

// Yields a plane only when the face covers the whole widened pick square, so that what lies behind
// the plane within the square is hidden by it. Every doubtful case returns nullopt, which costs a
// shortcut but not a correct answer.
std::optional<PickOccluder> PickSquareOccluder(const View& view, const PickSquare& square, const FaceOccurrence& face) {
  // An invisible face hides nothing, and one with clip planes may be partly cut away.
  if (!view.IsPathVisible(face.path) || !face.clipPlanes.empty()) return std::nullopt;
  if (face.worldLoops.empty() || face.worldLoops[0].size() < 3) return std::nullopt;
  const std::optional<cgmath::Vector3<double>> newell = model::NewellNormal(face.worldLoops[0]);
  if (!newell) return std::nullopt;
  const std::optional<cgmath::Vector3<double>> unit = cgmath::Normalized(*newell);
  if (!unit) return std::nullopt;
  const cgmath::Point3<double> origin = face.worldLoops[0][0];
  cgmath::BBox3<double> box;
  for (const auto& loop : face.worldLoops) {
    for (const cgmath::Point3<double>& p : loop) box.Extend(p);
  }
  // Rounding error grows with the size of the coordinates as well as with the face's extent, so
  // both enter the scale. A largest value of 5000 gives a tolerance of 5e-6.
  const double size = std::max({1.0, cgmath::Length(box.Diagonal()), std::abs(box.min.x), std::abs(box.min.y),
                                std::abs(box.min.z), std::abs(box.max.x), std::abs(box.max.y), std::abs(box.max.z)});
  const double tolerance = 1e-9 * size;
  for (const auto& loop : face.worldLoops) {
    for (const cgmath::Point3<double>& p : loop) {
      // Every vertex, holes included, must lie on the plane through the first one, because a
      // single plane stands for the whole face later. NaN fails the test too.
      if (!(std::abs(cgmath::Dot(p - origin, *unit)) <= tolerance)) return std::nullopt;
    }
  }

  // The four corner sight lines of the widened square.
  const ViewProjection& projection = square.projection;
  const cgmath::Point3<double> eye = projection.camera.GetEye();
  const bool perspective = projection.camera.IsPerspective();
  const double cx = square.point.x;
  const double cy = square.point.y;
  // Widens the square by a fixed margin plus one relative to the screen coordinates. At (800, 600)
  // with aperture 5, r is 5 + 0.01 + 0.001405 = 5.011405.
  const double r = square.aperture + 1e-2 + 1e-6 * (std::abs(cx) + std::abs(cy) + square.aperture);
  const double xs[4] = {cx - r, cx + r, cx + r, cx - r};
  const double ys[4] = {cy - r, cy - r, cy + r, cy + r};
  cgmath::Point3<double> starts[4];
  cgmath::Vector3<double> directions[4];
  for (int k = 0; k < 4; ++k) {
    // Maps pixels to −1..1, so x = 200 in a width of 800 gives −0.5. The y formula is flipped
    // because screen y grows downwards.
    const double nx = 2.0 * xs[k] / projection.size.width - 1.0;
    const double ny = 1.0 - 2.0 * ys[k] / projection.size.height;
    const cgmath::Vector3<double> o = projection.right * (nx * projection.tanHalfFov * projection.aspect) +
                                      projection.up * (ny * projection.tanHalfFov);
    // In perspective the four lines fan out from the eye. In a parallel view they share one
    // direction and the starts are spread instead.
    if (perspective) {
      starts[k] = eye;
      directions[k] = projection.forward + o;
    } else {
      starts[k] = eye + o * projection.distance;
      directions[k] = projection.forward;
    }
  }
  // The normal away from the eye, with no sight line grazing the plane.
  cgmath::Vector3<double> normal = *unit;
  // Oriented by the first corner line; the check on `along` below then makes the other three agree
  // with it.
  if (cgmath::Dot(normal, directions[0]) < 0.0) normal = -normal;
  // The dropped axis as the ray test picks it, from the same normal.
  const double ax = std::abs(newell->x);
  const double ay = std::abs(newell->y);
  const double az = std::abs(newell->z);
  const int axis = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
  Flat quad[4];
  for (int k = 0; k < 4; ++k) {
    const double along = cgmath::Dot(normal, directions[k]);
    // 1e-3 is the sine of the angle between line and plane, about 0.06 degrees. Below that, small
    // errors in the line would move the hit point far across the plane.
    if (!(along > 1e-3 * cgmath::Length(directions[k]))) return std::nullopt;
    const double t = cgmath::Dot(origin - starts[k], normal) / along;
    if (!(t > 0.0) || !std::isfinite(t)) return std::nullopt;
    const cgmath::Point3<double> x = starts[k] + directions[k] * t;
    // Each corner must land on the face's material: within the outer loop and outside every hole.
    if (!PointInLoop(x, face.worldLoops[0], axis)) return std::nullopt;
    for (std::size_t i = 1; i < face.worldLoops.size(); ++i) {
      if (PointInLoop(x, face.worldLoops[i], axis)) return std::nullopt;
    }
    quad[k] = Drop(x, axis);
  }
  // Four covered corners are not enough, since a small hole or a notch could still open within the
  // square. So no loop vertex may lie in the quadrilateral and no loop edge may touch or come
  // within the tolerance of its sides.
  for (const auto& loop : face.worldLoops) {
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
      const Flat a = Drop(loop[j], axis);
      const Flat b = Drop(loop[i], axis);
      if (InsideQuad(quad, b)) return std::nullopt;
      for (int k = 0; k < 4; ++k) {
        if (!(SegmentDistance(a, b, quad[k], quad[(k + 1) % 4]) > tolerance)) return std::nullopt;
      }
    }
  }
  return PickOccluder{origin, normal, eye};
}

EdgeOccurrence ResolveEdge(const QueryScene& scene, std::uint64_t element) {
  // Checked before the lookup, which takes the number as given when it picks the chunk.
  CHECK(element < scene.edgeCount, "edge number {} out of range", element);
  const auto [occurrence, position] =
      OccurrenceOf(scene, 0, element, [](const QueryOccurrence& o) { return o.firstEdge; });
  const QueryEdge& record = occurrence.geometry->edges[position];
  // The edge and its vertices share one model state, while the end positions are moved from the
  // geometry's own space into world space by the occurrence's transform.
  return EdgeOccurrence{record.edge,
                        model::Vertex(record.edge.State(), record.start),
                        model::Vertex(record.edge.State(), record.end),
                        PathWithLeaf(occurrence.path, record.edge),
                        occurrence.transform,
                        occurrence.transform.ApplyPoint(record.startPosition),
                        occurrence.transform.ApplyPoint(record.endPosition),
                        ClipPlanesOf(scene, occurrence)};
}

FaceOccurrence ResolveFace(const QueryScene& scene, std::uint64_t element) {
  CHECK(element < scene.faceCount, "face number {} out of range", element);
  const auto [occurrence, position] =
      OccurrenceOf(scene, 1, element, [](const QueryOccurrence& o) { return o.firstFace; });
  const QueryFace& record = occurrence.geometry->faces[position];
  std::vector<std::vector<cgmath::Point3<double>>> loops;
  loops.reserve(record.loops.size());
  for (const auto& loop : record.loops) {
    // Loop order is kept, because the ray tests read loop 0 as the outer boundary and the rest as
    // holes.
    auto& world = loops.emplace_back();
    world.reserve(loop.size());
    for (const cgmath::Point3<double>& p : loop) world.push_back(occurrence.transform.ApplyPoint(p));
  }
  return FaceOccurrence{record.face, PathWithLeaf(occurrence.path, record.face), occurrence.transform, std::move(loops),
                        ClipPlanesOf(scene, occurrence)};
}

std::optional<cgmath::Point3<double>> IntersectRayWithFace(const cgmath::Ray<double>& ray, const FaceOccurrence& face,
                                                           double* parameter) {
  // The plane test reads the first point of the first loop without checking, so empty faces must
  // be turned away here.
  if (face.worldLoops.empty() || face.worldLoops[0].empty()) return std::nullopt;
  const std::optional<cgmath::Vector3<double>> normal = model::NewellNormal(face.worldLoops[0]);
  if (!normal) return std::nullopt;
  return IntersectRayWithFacePlane(ray, face, *normal, parameter);
}

bool PointInLoop(const cgmath::Point3<double>& point, std::span<const cgmath::Point3<double>> loop, int droppedAxis) {
  if (loop.empty()) return false;
  const auto [pu, pv] = Remaining(point, droppedAxis);
  bool inside = false;
  // j trails i by one and starts at the last point, so the first pass handles the closing edge.
  for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
    const auto [au, av] = Remaining(loop[j], droppedAxis);
    const auto [bu, bv] = Remaining(loop[i], droppedAxis);
    // Toggles for each edge crossed by a line from the point towards larger u. For the square
    // (0,0) to (4,4) and the point (1,2), the side at u = 4 toggles and the one at u = 0 does not,
    // so it is inside. The strict comparisons count a vertex shared by a rising pair of edges once
    // and skip level edges, which also keeps av − bv from being zero.
    if ((pv < bv) != (pv < av) && bu + (pv - bv) * (au - bu) / (av - bv) > pu) inside = !inside;
  }
  return inside;
}

bool IsCutAway(std::span<const cgmath::Plane3<double>> planes, const cgmath::Point3<double>& point) {
  // One plane is enough to cut a point, so what remains is the part kept by all of them.
  return std::any_of(planes.begin(), planes.end(),
                     [&](const cgmath::Plane3<double>& plane) { return CutsAway(plane.origin, plane.normal, point); });
}

VisibilityMemo::VisibilityMemo(const View& view) {
  // The projection is taken once, so a memo fits the view as it stood at construction and should
  // not outlive a camera change.
  if (auto projection = view.Projection()) projection_ = std::move(*projection);
}

ProjectedPoint VisibilityMemo::Project(const cgmath::Point3<double>& point) const {
  if (!projection_) return {};
  return ProjectPoint(*projection_, point);
}

const std::vector<model::detail::AppliedSectionPlane>& VisibilityMemo::SectionPlanes(const model::Entities& rootContext,
                                                                                     const model::InstancePath& path) {
  // Holds the planes of the last path asked for. The context is not part of the key, so one memo
  // must serve one root context, and the returned reference changes content when another path is
  // asked for.
  if (!planesPath_ || !(*planesPath_ == path)) {
    planes_ = model::detail::ActiveSectionPlanes(rootContext, path);
    planesPath_ = path;
  }
  return planes_;
}

bool VisibilityMemo::AnyHides(const cgmath::Ray<double>& ray, double length) {
  const BoundedRay bounded{ray.origin, ray.direction, length};
  // The cheap box test comes before the exact one. Path visibility was tested when the face was
  // remembered and is not tested again, so it must not change during the memo's life.
  const auto hider = std::find_if(faces_.begin(), faces_.end(), [&](const Remembered& r) {
    return r.normal && RayMeetsBox(bounded, r.box) && LiesInFront(ray, length, r.face, *r.normal);
  });
  if (hider == faces_.end()) return false;
  // Moves the hider to the front and keeps the order of the rest: A, B, C, D with a hit on C
  // becomes C, A, B, D. The next call tries it first, and faces that stop hiding points drift to
  // the back.
  std::rotate(faces_.begin(), hider, hider + 1);
  return true;
}

void VisibilityMemo::Remember(FaceOccurrence face) {
  // The box the face index holds for it: its world points' bounds.
  cgmath::BBox3<double> box;
  for (const auto& loop : face.worldLoops) {
    for (const cgmath::Point3<double>& p : loop) box.Extend(p);
  }
  std::optional<cgmath::Vector3<double>> normal;
  if (!face.worldLoops.empty() && !face.worldLoops[0].empty()) normal = model::NewellNormal(face.worldLoops[0]);
  // Drops the back entry, the one longest without a hit or insertion, before inserting, so the
  // list stays within kCapacity.
  if (faces_.size() == kCapacity) faces_.pop_back();
  faces_.insert(faces_.begin(), Remembered{std::move(face), box, normal});
}

bool IsPointVisible(const View& view, const QueryScene& scene, const cgmath::Point3<double>& point,
                    const model::InstancePath* path, VisibilityMemo* memo) {
  if (!(memo ? memo->Project(point) : ProjectWithView(view, point)).visible) return false;
  // Without a path there is no context to find section planes for, so the point itself is not
  // tested against them.
  if (path && scene.clipToSections == 1) {
    const auto cuts = [&](const model::detail::AppliedSectionPlane& plane) {
      return CutsAway(plane.point, plane.normal, point);
    };
    if (memo) {
      if (std::ranges::any_of(memo->SectionPlanes(scene.rootPath.Context(), *path), cuts)) return false;
    } else if (std::ranges::any_of(model::detail::ActiveSectionPlanes(scene.rootPath.Context(), *path), cuts)) {
      return false;
    }
  }
  const model::Camera& camera = view.Camera();
  const cgmath::Point3<double> eye = camera.GetEye();
  cgmath::Point3<double> origin = eye;
  if (!camera.IsPerspective()) {
    const std::optional<cgmath::Vector3<double>> f = cgmath::Normalized(camera.GetTarget() - eye);
    if (!f) return false;
    // In a parallel view the sight line starts at the point's foot on the plane through the eye.
    // With the eye at (0,0,10) looking along −z, the point (3,0,4) gets the origin (3,0,10) and
    // length 6.
    origin = point - *f * cgmath::Dot(point - eye, *f);
  }
  const double length = cgmath::Length(point - origin);
  // A point at the ray's origin has nothing before it, and the division below needs a length above
  // zero.
  if (!(length > 0.0)) return true;
  const cgmath::Ray<double> ray{origin, (point - origin) / length, 0.0};
  // The memo can only settle that a point is hidden; when it finds no hider, the index still has
  // to be walked.
  if (memo && memo->AnyHides(ray, length)) return false;
  // Any one face in front of the point hides it: the walk stops at the first.
  const bool hidden =
      AnyRayElement(scene.faceIndex, BoundedRay{ray.origin, ray.direction, length}, [&](std::uint64_t number) {
        FaceOccurrence face = ResolveFace(scene, number);
        // Returning false lets the walk go on to the next face.
        if (!view.IsPathVisible(face.path) || !LiesInFront(ray, length, face)) return false;
        if (memo) memo->Remember(std::move(face));
        return true;
      });
  return !hidden;
}

std::optional<cgmath::Point3<double>> ClosestPointOnLineToRay(const cgmath::Point3<double>& linePoint,
                                                              const cgmath::Vector3<double>& lineDirection,
                                                              const cgmath::Ray<double>& ray) {
  const cgmath::Vector3<double>& d = lineDirection;
  const cgmath::Vector3<double>& u = ray.direction;
  const cgmath::Vector3<double> w = linePoint - ray.origin;
  const double a = cgmath::Dot(d, d);
  const double b = cgmath::Dot(d, u);
  const double c = cgmath::Dot(u, u);
  const double denominator = a * c - b * b;
  // Nearly parallel lines have no single closest point, and NaN is refused as well.
  if (!(std::abs(denominator) > 1e-12)) return std::nullopt;
  // The ray is treated as an endless line, so the result may belong to a spot behind its origin.
  // For the x axis and a ray from (3,5,0) along −y, w is (−3,−5,0), s is 3 and the result is
  // (3,0,0).
  const double s = (b * cgmath::Dot(u, w) - c * cgmath::Dot(d, w)) / denominator;
  return linePoint + d * s;
}

float DistanceToScreenSegment(cgmath::Point2<float> p, cgmath::Point2<float> a, cgmath::Point2<float> b,
                              float* fraction) {
  const float ex = b.x - a.x;
  const float ey = b.y - a.y;
  const float l2 = ex * ex + ey * ey;
  float t = 0.0f;
  // For a = (0,0), b = (10,0) and p = (12,3), the raw 1.2 is clamped to 1 and the distance is √13,
  // measured to b. Coinciding ends leave t at 0.
  if (l2 > 0.0f) t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / l2, 0.0f, 1.0f);
  if (fraction) *fraction = t;
  const float dx = p.x - (a.x + t * ex);
  const float dy = p.y - (a.y + t * ey);
  return std::sqrt(dx * dx + dy * dy);
}

ProjectedPoint ProjectWithView(const View& view, const cgmath::Point3<double>& point) {
  // Asks the view for its projection on each call; VisibilityMemo::Project keeps one for repeated
  // use.
  const auto projection = view.Projection();
  if (!projection) return {};
  return ProjectPoint(*projection, point);
}

std::optional<cgmath::Ray<double>> PickRayAt(const View& view, cgmath::Point2<float> screen) {
  auto ray = view.PickRay(screen);
  if (!ray) return std::nullopt;
  return cgmath::Ray<double>{ray->origin, ray->direction, 0.0};
}

bool PathHasPrefix(const model::InstancePath& path, const model::InstancePath& prefix) {
  const auto& steps = path.Steps();
  const auto& head = prefix.Steps();
  // Needed before std::equal, which would otherwise read past the end of the shorter path. A path
  // counts as its own prefix, and an empty prefix matches every path.
  if (head.size() > steps.size()) return false;
  return std::equal(head.begin(), head.end(), steps.begin());
}

bool IsHiddenSoftEdge(const View& view, const model::Edge& edge) {
  return !view.ShowsHiddenGeometry() && edge.IsSoft();
}

}  // namespace viewport::detail
