// The candidate queries over a query scene's element indexes: the elements whose bounds come
// within a square of pixels around a screen point, or that a ray passes through.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "render/CameraProjection.h"
#include "viewport/QueryScene.h"

namespace viewport::detail {

/// A square of pixels around a screen point.
struct PickSquare {
  const ViewProjection& projection;
  /// View pixels.
  cgmath::Point2<float> point{};
  /// Half the square's side in pixels; not negative.
  float aperture = 0.0f;
};

/// A ray whose parameters from 0 to `largestParameter` count.
struct BoundedRay {
  cgmath::Point3<double> origin{};
  /// Not necessarily unit length.
  cgmath::Vector3<double> direction{};
  double largestParameter = std::numeric_limits<double>::infinity();
};

/// Whether the ray passes through `box`, each axis padded by 1e-7 of its larger coordinate,
/// within [0, largestParameter]: the box test of QueryRay and AnyRayElement.
[[nodiscard]] bool RayMeetsBox(const BoundedRay& ray, const cgmath::BBox3<double>& box);

/// The four planes that bound the sight lines through a pick square widened by 1e-2 pixels
/// plus 1e-6 of its coordinates (through a perspective eye; along the view of a parallel
/// camera), made once for a query. A box wholly outside one of them fails
/// BoxTouchesPickSquare, and so does every box inside it, so a walk may drop it untested.
class PickSquareBounds {
 public:
  explicit PickSquareBounds(const PickSquare& square);

  /// Whether `box`, grown as BoxTouchesPickSquare grows it, lies beyond one of the planes by
  /// more than 1e-10 of the coordinates involved; never for an empty box or one that is
  /// not finite.
  [[nodiscard]] bool Excludes(const cgmath::BBox3<double>& box) const;

 private:
  /// Pointing into the sight lines' side.
  cgmath::Vector3<double> normals_[4]{};
  /// A point p is inside plane k when Dot(normals_[k], p) >= offsets_[k].
  double offsets_[4]{};
};

/// Element numbers, ascending, of the elements of `index` whose boxes may come within the
/// square: conservative, never missing one whose box does.
[[nodiscard]] std::vector<std::uint64_t> QueryPickSquare(const ElementIndex& index, const PickSquare& square);

/// A plane that hides, from the eye, what lies beyond it inside a pick square: made only from
/// a face that covers the whole square there (SceneLookups' PickSquareOccluder).
struct PickOccluder {
  cgmath::Point3<double> origin{};
  /// Unit, pointing away from the eye.
  cgmath::Vector3<double> normal{};
  cgmath::Point3<double> eye{};
};

/// Whether every corner of `box` lies beyond the occluder's plane by more than 1e-7 ×
/// max(1, the corners' largest distance from the eye), plus 1e-8 of the distances involved:
/// then a face on that plane in front of a point of the box lies in front of it by more than
/// the visibility test's slack.
[[nodiscard]] bool OccluderHidesBox(const PickOccluder& occluder, const cgmath::BBox3<double>& box);

/// QueryPickSquare without the elements (and whole parts of the index) whose boxes the
/// occluder hides; QueryPickSquare itself without one.
[[nodiscard]] std::vector<std::uint64_t> QueryPickSquare(const ElementIndex& index, const PickSquare& square,
                                                         const PickOccluder* occluder);

/// Element numbers, ascending, of the elements of `index` whose boxes (padded by 1e-7 of
/// their coordinates) the ray passes through within [0, largestParameter].
[[nodiscard]] std::vector<std::uint64_t> QueryRay(const ElementIndex& index, const BoundedRay& ray);

/// Whether `accept(number)` is true for some element that QueryRay would list, asked in no
/// promised order (within an occurrence, the halves the ray enters first are asked first) and
/// stopping at the first.
[[nodiscard]] bool AnyRayElement(const ElementIndex& index, const BoundedRay& ray,
                                 const std::function<bool(std::uint64_t)>& accept);

/// Calls `visit(number)` for each element that QueryRay would list, except where `keep`,
/// asked of the world boxes on the way (the occurrences', the tree nodes', the elements'),
/// says no: then nothing inside that box is visited. Within an occurrence the half nearer
/// along the ray comes first, and `keep` is asked when a box is reached, so a caller may
/// narrow it as it visits; `keep` must answer no for a box when it does for a box around it.
void WalkRayElements(const ElementIndex& index, const BoundedRay& ray,
                     const std::function<bool(const cgmath::BBox3<double>&)>& keep,
                     const std::function<void(std::uint64_t)>& visit);

/// Whether `box` (model space, grown by 1e-7 of its diagonal, at least 1e-7) may project
/// into the square: never when no corner lies in front of the eye, else when the screen
/// rectangle of its part in front of the eye (its corners there and where its edges cross
/// the eye's nearest projected depth) meets the square (boundaries included), and the box's
/// shape keeps it within 1e-2 pixels (plus 1e-6 of the screen coordinates) of the square: the
/// outline of a box wholly in front, else the box against the cone of sight lines through the
/// square, by the separating-axis test. A box whose rectangle merely spans the square, such
/// as a long thin one crossing the view aslant, is not a candidate.
[[nodiscard]] bool BoxTouchesPickSquare(const PickSquare& square, const cgmath::BBox3<double>& box);

}  // namespace viewport::detail
