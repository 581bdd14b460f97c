// Ray-parity classification against closed shells and the subtraction of a shell from a
// planar surface by region selection.
#include "model/src/extrusion/ShellSubtraction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/src/extrusion/IndexedPolygon.h"
#include "model/src/extrusion/ShellCuts.h"
#include "model/src/polygons/ExtrusionValidation.h"

namespace model::detail::extrusion {

namespace {

// Decides whether a point is outside, inside or on a closed shell, and uses that answer to cut
// away the parts of a planar surface that the shell covers. SubtractClosedShell first finds the
// planes, then gathers the surface and its cuts with each shell face as boundaries, and lets a
// region rule classify one sample point per query through ShellClassifier. Classify tests the
// surface itself first and then casts rays, moving to the next fixed direction when one gives an
// ambiguous hit. The classifier holds spans, not copies, so the shell and its planes must outlive
// it.
constexpr double kTolerance = cgmath::kDistanceTolerance;

// Off every axis and every diagonal, so that rays rarely graze the edges of axis-aligned
// shells; normalised before use.
constexpr std::array<cgmath::Vector3<double>, 6> kRayDirections{{
    {1.0, 0.371, 0.529},
    {0.217, 1.0, 0.613},
    {0.419, 0.283, 1.0},
    {-1.0, 0.723, 0.193},
    {0.631, -1.0, 0.457},
    {0.829, 0.137, -1.0},
}};

// Projection discards the distance from the plane, so a point far above the face can still pass.
// Callers must first know that the point lies in the plane.
bool InsideFace(const PolygonSet& face, const Plane& plane, const cgmath::Point3<double>& point) {
  return PointInPolygonSet(face, plane, plane.Project(point));
}

// Whether the ray from `origin` along `direction` passes through `box` at some t >= 0.
bool RayMeetsBox(const cgmath::Point3<double>& origin, const cgmath::Vector3<double>& direction,
                 const cgmath::BBox3<double>& box) {
  // Starting at zero rejects boxes behind the origin. With the origin at 0, d = -1 and a slab from
  // 2 to 4, the parameters are -4 and -2, so far becomes -2 and the test fails.
  double near = 0.0;
  double far = std::numeric_limits<double>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const double d = direction[axis];
    // A zero component never leaves its slab, so only the origin's position matters. Dividing
    // instead could give 0/0 when the origin lies on a box side.
    if (d == 0.0) {
      if (!(origin[axis] >= box.min[axis] && origin[axis] <= box.max[axis])) return false;
      continue;
    }
    double a = (box.min[axis] - origin[axis]) / d;
    double b = (box.max[axis] - origin[axis]) / d;
    if (a > b) std::swap(a, b);
    near = std::max(near, a);
    far = std::min(far, b);
    if (!(near <= far)) return false;
  }
  return true;
}

// Unit length makes the ray parameter t a distance, which lets RayCrossings compare it with the
// distance tolerance.
cgmath::Vector3<double> RayDirection(std::size_t k) { return kRayDirections[k] / cgmath::Length(kRayDirections[k]); }

}  // namespace

cgmath::Point3<double> LiftToPlane(const Plane& plane, const cgmath::Point2<double>& p) {
  return plane.origin + plane.xAxis * p.x + plane.yAxis * p.y;
}

std::expected<std::vector<Plane>, ModelError> PlanesOf(std::span<const PolygonSet> polygonSets) {
  std::vector<Plane> planes;
  planes.reserve(polygonSets.size());
  for (const PolygonSet& set : polygonSets) {
    std::expected<Plane, ModelError> plane = RequirePolygonPlane(set);
    if (!plane) return std::unexpected(std::move(plane.error()));
    planes.push_back(*plane);
  }
  return planes;
}

std::vector<PolygonSet> SweptWalls(const PolygonSet& base, const cgmath::Vector3<double>& offset) {
  std::vector<PolygonSet> walls;
  for (const PointLoop& loop : base) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const cgmath::Point3<double>& p = loop[i];
      const cgmath::Point3<double>& q = loop[(i + 1) % n];
      // Inner loops get walls too, and a zero offset or a repeated point still yields a quad, one
      // without area. Callers that need a plane must filter those out.
      walls.push_back(PolygonSet{{p, q, q + offset, p + offset}});
    }
  }
  return walls;
}

void AppendCuts(std::vector<PolygonSet>& boundaries, const PolygonSet& polygons, const Plane& plane,
                const PolygonSet& other, const Plane& otherPlane, const IndexedPolygon* indexed) {
  // This case has to come first: coplanar faces have no single crossing line, and CrossingSegments
  // returns nothing for parallel planes, so the cut would be lost.
  if (plane.IsCoplanar(otherPlane)) {
    boundaries.push_back(other);
    return;
  }
  std::vector<PointLoop> pieces = indexed != nullptr ? CrossingSegments(polygons, plane, *indexed, other, otherPlane)
                                                     : CrossingSegments(polygons, plane, other, otherPlane);
  for (PointLoop& piece : pieces) {
    boundaries.push_back(PolygonSet{std::move(piece)});
  }
}

std::vector<cgmath::BBox3<double>> ReachBoxes(std::span<const PolygonSet> polygonSets) {
  std::vector<cgmath::BBox3<double>> boxes;
  boxes.reserve(polygonSets.size());
  for (const PolygonSet& set : polygonSets) {
    cgmath::BBox3<double> box;
    for (const PointLoop& loop : set) {
      for (const cgmath::Point3<double>& p : loop) box.Extend(p);
    }
    // A set without points keeps its empty box, so positions here still match positions in the
    // input.
    boxes.push_back(box.IsEmpty() ? box : box.Widened(ReachPad(box)));
  }
  return boxes;
}

// Needs a plane for every shell face, at the same index. The tree's boxes are padded a second time
// because they only preselect faces; the tighter boxes_ then decide whether a point or hit can
// belong to a face.
ShellClassifier::ShellClassifier(std::span<const PolygonSet> shell, std::span<const Plane> planes)
    : shell_(shell), planes_(planes), boxes_(ReachBoxes(shell)), parallel_(kRayDirections.size()), large_(shell.size()) {
  std::vector<cgmath::BBox3<double>> treeBoxes;
  treeBoxes.reserve(boxes_.size());
  for (const cgmath::BBox3<double>& box : boxes_) treeBoxes.push_back(box.IsEmpty() ? box : box.Widened(ReachPad(box)));
  faceTree_.Build(std::move(treeBoxes));
  for (std::size_t k = 0; k < kRayDirections.size(); ++k) {
    const cgmath::Vector3<double> direction = RayDirection(k);
    for (std::size_t i = 0; i < shell.size(); ++i) {
      if (std::abs(cgmath::Dot(planes[i].normal, direction)) <= kTolerance) parallel_[k].push_back(i);
    }
  }
  for (std::size_t i = 0; i < shell.size(); ++i) {
    if (EdgeCount(shell[i]) > kIndexedPolygonEdges) large_[i] = std::make_unique<IndexedPolygon>(shell[i], planes[i]);
  }
}

// The move constructor and destructor are defined here because destroying the unique_ptr members
// needs the complete IndexedPolygon, which the header only forward declares.
ShellClassifier::ShellClassifier(ShellClassifier&&) noexcept = default;
ShellClassifier::~ShellClassifier() = default;

// PointOnPolygonBoundary of the face, through its index where it has one.
bool ShellClassifier::OnBoundary(std::size_t face, const cgmath::Point3<double>& point) const {
  if (const IndexedPolygon* large = large_[face].get()) return large->OnBoundary(point);
  return PointOnPolygonBoundary(shell_[face], point);
}

// PointInPolygonSet of the point's projection into the face's plane, through its index where
// it has one.
bool ShellClassifier::Inside(std::size_t face, const cgmath::Point3<double>& point) const {
  if (const IndexedPolygon* large = large_[face].get()) return large->Contains(planes_[face].Project(point));
  return InsideFace(shell_[face], planes_[face], point);
}

// The number of faces the ray crosses, or nothing when it runs in a face's plane or meets an
// edge. Only the faces whose boxes the ray passes are measured, in no set order: neither the
// count nor a refusal found anywhere depends on it.
std::optional<std::uint32_t> ShellClassifier::RayCrossings(const cgmath::Point3<double>& origin, std::size_t k) const {
  // Checked apart from the tree walk, against the whole plane: a ray running in a face's plane is
  // given up even if it would miss the face itself.
  for (const std::size_t i : parallel_[k]) {
    if (std::abs(cgmath::Dot(planes_[i].origin - origin, planes_[i].normal)) <= kTolerance) return std::nullopt;
  }
  const cgmath::Vector3<double> direction = RayDirection(k);
  std::uint32_t count = 0;
  std::vector<std::uint64_t> stack;
  const bool refused = faceTree_.AnyMatching(
      [&](const cgmath::BBox3<double>& box) { return RayMeetsBox(origin, direction, box); },
      [&](std::uint64_t position) {
        const auto i = static_cast<std::size_t>(position);
        const Plane& plane = planes_[i];
        const double denominator = cgmath::Dot(plane.normal, direction);
        // A parallel face that passed the loop above is off the ray and cannot be crossed;
        // skipping it also avoids dividing by a value near zero.
        if (std::abs(denominator) <= kTolerance) return false;
        const double t = cgmath::Dot(plane.origin - origin, plane.normal) / denominator;
        // Drops faces behind the origin or at it. Classify has already ruled out an origin on the
        // surface, so no real crossing is meant to be lost here.
        if (t <= kTolerance) return false;
        const cgmath::Point3<double> hit = origin + direction * t;
        // Beyond its box the hit is neither on the face's boundary nor inside it.
        if (!boxes_[i].Contains(hit)) return false;
        // Returning true stops the walk and gives up this direction. An edge is shared by
        // neighbouring faces, so one passage through it could count as zero, one or two crossings
        // and spoil the parity.
        if (OnBoundary(i, hit)) return true;
        if (Inside(i, hit)) ++count;
        return false;
      },
      stack);
  if (refused) return std::nullopt;
  return count;
}

std::expected<ShellPointClass, ModelError> ShellClassifier::Classify(const cgmath::Point3<double>& point) const {
  std::vector<std::uint64_t> stack;
  // Must precede the rays, since parity says nothing useful about a point on the shell. The cheap
  // box and plane tests run before the loop tests, and the plane test is what makes the projected
  // Inside test valid.
  const bool onSurface = faceTree_.AnyMatching(
      [&](const cgmath::BBox3<double>& box) { return box.Contains(point); },
      [&](std::uint64_t position) {
        const auto i = static_cast<std::size_t>(position);
        return boxes_[i].Contains(point) && planes_[i].Contains(point) && (OnBoundary(i, point) || Inside(i, point));
      },
      stack);
  if (onSurface) return ShellPointClass::OnSurface;
  for (std::size_t k = 0; k < kRayDirections.size(); ++k) {
    const std::optional<std::uint32_t> crossings = RayCrossings(point, k);
    // From inside a cube a ray leaves through one face, which is odd; from outside it crosses none
    // or two, which is even. An empty shell gives zero and so Outside.
    if (crossings) return *crossings % 2 == 1 ? ShellPointClass::Inside : ShellPointClass::Outside;
  }
  return std::unexpected(GeometryError("extrusion cannot classify a degenerate solid intersection"));
}

std::expected<ShellPointClass, ModelError> ClassifyPointInShell(std::span<const PolygonSet> shell,
                                                                std::span<const Plane> planes,
                                                                const cgmath::Point3<double>& point) {
  // Builds the boxes, tree and indexes anew on each call; for many points against one shell, keep
  // a ShellClassifier instead.
  return ShellClassifier(shell, planes).Classify(point);
}

std::expected<TrimmedSurface, ModelError> SubtractClosedShell(const PolygonSet& surface,
                                                              std::span<const PolygonSet> shell) {
  const std::expected<Plane, ModelError> plane = RequirePolygonPlane(surface);
  if (!plane) return std::unexpected(plane.error());
  const std::expected<std::vector<Plane>, ModelError> shellPlanes = PlanesOf(shell);
  if (!shellPlanes) return std::unexpected(shellPlanes.error());
  const ShellClassifier classifier(shell, *shellPlanes);

  // The surface must stay at position 0, because the rule below asks s.Inside(0) to discard
  // regions beyond it.
  std::vector<PolygonSet> boundaries{surface};
  for (std::size_t i = 0; i < shell.size(); ++i) {
    AppendCuts(boundaries, surface, *plane, shell[i], (*shellPlanes)[i]);
  }

  bool changed = false;
  // The rule can only answer true or false, so a classification failure is carried out through
  // this variable.
  std::optional<ModelError> recorded;
  // The surface is the first boundary set.
  const RegionRule outside = [&](const RegionSample& s) {
    if (!s.Inside(0)) return false;
    const std::expected<ShellPointClass, ModelError> where =
        classifier.Classify(LiftToPlane(*plane, s.Point()));
    if (!where) {
      recorded = where.error();
      return false;
    }
    // Inside and OnSurface are both removed, so a part of the surface coplanar with a shell face
    // and covered by it goes too.
    if (*where != ShellPointClass::Outside) {
      changed = true;
      return false;
    }
    return true;
  };
  std::expected<std::vector<PolygonSet>, ModelError> regions =
      MakeValidPolygons(boundaries, *plane, outside);
  // Tested before the regions, because a failed sample was reported as not kept and the resulting
  // regions cannot be relied on.
  if (recorded) return std::unexpected(std::move(*recorded));
  if (!regions) return std::unexpected(std::move(regions.error()));
  if (changed) return TrimmedSurface{std::move(*regions), true};
  // Nothing was removed, so the surface is returned as it was given rather than as regions rebuilt
  // from the cuts. A refusal from MakeValidPolygons has still been returned before this point.
  return TrimmedSurface{{surface}, false};
}

}  // namespace model::detail::extrusion
