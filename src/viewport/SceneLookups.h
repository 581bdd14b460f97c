// Lookups that turn query-scene element numbers into world-space edges and faces, and the
// small exact tests picking and inference share: ray against face, section cut, point
// visibility, closest points and screen distances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "cgmath/Ray.h"
#include "cgmath/Vector3.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/SectionPlanes.h"
#include "render/CameraProjection.h"
#include "viewport/QueryScene.h"
#include "viewport/SpatialQueries.h"

namespace viewport {
class View;
}  // namespace viewport

namespace viewport::detail {

/// An edge as it occurs in the world.
struct EdgeOccurrence {
  model::Edge edge;
  model::Vertex start;
  model::Vertex end;
  /// The occurrence's path with the edge as leaf; the occurrence's own path when the leaf
  /// cannot be attached.
  model::InstancePath path;
  cgmath::Affine3<double> transform;
  cgmath::Point3<double> worldStart{};
  cgmath::Point3<double> worldEnd{};
  /// The occurrence's clip planes while the scene clips to sections, else empty.
  std::vector<cgmath::Plane3<double>> clipPlanes;
};

/// A face as it occurs in the world.
struct FaceOccurrence {
  model::Face face;
  /// As for the edge.
  model::InstancePath path;
  cgmath::Affine3<double> transform;
  /// Every loop (outer first), every point through the transform.
  std::vector<std::vector<cgmath::Point3<double>>> worldLoops;
  std::vector<cgmath::Plane3<double>> clipPlanes;
};

/// @name Lookups
/// Element numbers must come from the scene's own index queries (below edgeCount or
/// faceCount); anything else is a caller error that stops.
/// @{
[[nodiscard]] EdgeOccurrence ResolveEdge(const QueryScene& scene, std::uint64_t element);
[[nodiscard]] FaceOccurrence ResolveFace(const QueryScene& scene, std::uint64_t element);
/// @}

/// @name Geometric tests
/// Rays are an origin and a direction of any nonzero length; their start parameter is not read.
/// @{
/// Where the ray meets the face inside its outer loop, outside its holes and not cut away by
/// its clip planes; none when parallel (|n·u| < 1e-12) or behind the origin. Writes the ray
/// parameter to `parameter` when given.
[[nodiscard]] std::optional<cgmath::Point3<double>> IntersectRayWithFace(const cgmath::Ray<double>& ray,
                                                                         const FaceOccurrence& face,
                                                                         double* parameter = nullptr);
/// Even-odd test in the plane of the two coordinates other than `droppedAxis` (0, 1 or 2).
[[nodiscard]] bool PointInLoop(const cgmath::Point3<double>& point, std::span<const cgmath::Point3<double>> loop,
                               int droppedAxis);
/// A plane (point q, unit normal n) cuts p away when n·(p − q) < −1e-9 × max(1, |p − q|).
[[nodiscard]] bool IsCutAway(std::span<const cgmath::Plane3<double>> planes, const cgmath::Point3<double>& point);
/// What the visibility tests of one pass over an unchanged view and scene (one pointer move)
/// share: the view's projection, the section planes of the last path asked about, and the
/// latest few faces found in front of a point, which IsPointVisible tries before it walks the
/// face index, so that the many points behind one face cost one walk. A remembered face hides
/// a point only where the walk would find it in front too (its box on the ray, in front of the
/// point), so the answers stay the walk's.
class VisibilityMemo {
 public:
  explicit VisibilityMemo(const View& view);

  /// ProjectWithView through the projection taken at construction.
  [[nodiscard]] ProjectedPoint Project(const cgmath::Point3<double>& point) const;
  /// ActiveSectionPlanes of `path`, answered again without asking when the path is the last one.
  [[nodiscard]] const std::vector<model::detail::AppliedSectionPlane>& SectionPlanes(const model::Entities& rootContext,
                                                                                     const model::InstancePath& path);
  /// Whether a remembered face lies in front of the point `length` along the unit ray; the
  /// face that does is asked first next time.
  [[nodiscard]] bool AnyHides(const cgmath::Ray<double>& ray, double length);
  /// Keeps `face`, found in front of a point, to be asked first; the face asked last goes
  /// when full.
  void Remember(FaceOccurrence face);

 private:
  struct Remembered {
    FaceOccurrence face;
    cgmath::BBox3<double> box;
    /// The outer loop's normal; none for a face the ray test never meets.
    std::optional<cgmath::Vector3<double>> normal;
  };
  static constexpr std::size_t kCapacity = 8;
  std::optional<ViewProjection> projection_;
  std::optional<model::InstancePath> planesPath_;
  std::vector<model::detail::AppliedSectionPlane> planes_;
  /// The face to ask first at the front.
  std::vector<Remembered> faces_;
};

/// The point projects, is not cut away by the section planes that govern `path` (when given
/// and the scene clips to sections) and no face the view finds visible lies in front of it.
/// With `memo` (for this view and scene only), the faces it remembers are tried first and a
/// face the walk finds in front is remembered.
[[nodiscard]] bool IsPointVisible(const View& view, const QueryScene& scene, const cgmath::Point3<double>& point,
                                  const model::InstancePath* path, VisibilityMemo* memo = nullptr);
/// The occluder `face` makes for the square: its plane (through the outer loop's first point,
/// with the outer loop's normal), when the view shows its path, it has no clip planes, every
/// point of its loops lies within 1e-9 of its size of that plane, and the sight lines through
/// the square (widened by 1e-2 pixels plus a relative part) meet the plane in front of the eye,
/// at more than 1e-3 of a right angle, inside the outer loop and outside the holes, at least
/// 1e-9 of the face's size from every loop edge. Then each point beyond the plane inside the
/// square has the face in front of it on its sight line. None otherwise.
[[nodiscard]] std::optional<PickOccluder> PickSquareOccluder(const View& view, const PickSquare& square,
                                                             const FaceOccurrence& face);
/// The point of the unbounded line closest to the ray's unbounded line; none when parallel.
[[nodiscard]] std::optional<cgmath::Point3<double>> ClosestPointOnLineToRay(
    const cgmath::Point3<double>& linePoint, const cgmath::Vector3<double>& lineDirection,
    const cgmath::Ray<double>& ray);
/// Distance from `p` to the screen segment a–b, in float; writes the clamped parameter of the
/// closest point (0 for a segment of zero length) to `fraction` when given.
[[nodiscard]] float DistanceToScreenSegment(cgmath::Point2<float> p, cgmath::Point2<float> a, cgmath::Point2<float> b,
                                            float* fraction = nullptr);
/// @}

/// @name The view's projection
/// @{
/// Screen (0, 0), depth 0 and not visible when the view gives no projection.
[[nodiscard]] ProjectedPoint ProjectWithView(const View& view, const cgmath::Point3<double>& point);
/// The view's pick ray (start parameter 0); none on a projection error.
[[nodiscard]] std::optional<cgmath::Ray<double>> PickRayAt(const View& view, cgmath::Point2<float> screen);
/// @}

/// @name Paths and display
/// @{
/// The prefix's steps open the path's steps (entity identity); leaves are not compared.
[[nodiscard]] bool PathHasPrefix(const model::InstancePath& path, const model::InstancePath& prefix);
/// A soft edge while the view does not show hidden geometry.
[[nodiscard]] bool IsHiddenSoftEdge(const View& view, const model::Edge& edge);
/// @}

}  // namespace viewport::detail
