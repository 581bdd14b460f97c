// Point classification against a closed shell of polygon sets, and the subtraction of such a
// shell from a planar surface.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/ModelError.h"
#include "model/detail/BoxTree.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail::extrusion {

class IndexedPolygon;

/// Where a point lies against a closed shell. The numbers are stable.
enum class ShellPointClass : std::uint32_t {
  Outside = 0,
  Inside = 1,
  OnSurface = 2,
};

/// What remains of a surface, and whether any of it lay inside or on the shell.
struct TrimmedSurface {
  std::vector<PolygonSet> pieces;
  bool changed = false;
};

/// On the surface when the point lies in a face's plane (1e-9) inside or on that face;
/// otherwise the parity of the faces a ray crosses, trying six fixed directions until one
/// neither runs in a face's plane nor meets a face's edge. Face orientation is not read; an
/// empty shell leaves every point outside. `planes[i]` is the plane of `shell[i]` and
/// Fails with
/// "extrusion cannot classify a degenerate solid intersection" when every ray is given up.
[[nodiscard]] std::expected<ShellPointClass, ModelError> ClassifyPointInShell(
    std::span<const PolygonSet> shell, std::span<const Plane> planes,
    const cgmath::Point3<double>& point);

/// ClassifyPointInShell prepared once for many points: each face's box, and for a face with
/// many edges its projected loops and edge boxes indexed, so that a point is measured only
/// against the faces and edges near it. Answers exactly as ClassifyPointInShell does. Keeps
/// references to `shell` and `planes`.
class ShellClassifier {
 public:
  ShellClassifier(std::span<const PolygonSet> shell, std::span<const Plane> planes);
  ShellClassifier(ShellClassifier&&) noexcept;
  ~ShellClassifier();

  [[nodiscard]] std::expected<ShellPointClass, ModelError> Classify(const cgmath::Point3<double>& point) const;

 private:
  [[nodiscard]] bool OnBoundary(std::size_t face, const cgmath::Point3<double>& point) const;
  [[nodiscard]] bool Inside(std::size_t face, const cgmath::Point3<double>& point) const;
  [[nodiscard]] std::optional<std::uint32_t> RayCrossings(const cgmath::Point3<double>& origin,
                                                          std::size_t direction) const;

  std::span<const PolygonSet> shell_;
  std::span<const Plane> planes_;
  std::vector<cgmath::BBox3<double>> boxes_;
  /// The faces' boxes, widened again for the rounding of a ray's slab test.
  BoxTree faceTree_;
  /// Per ray direction, the faces whose planes run along it.
  std::vector<std::vector<std::size_t>> parallel_;
  /// Per face, its indexes when it has many edges.
  std::vector<std::unique_ptr<IndexedPolygon>> large_;
};

/// Each set's box, widened past PointOnSegment's 1e-9 and rounding: a point outside it lies
/// neither on the set's boundary nor, in the set's plane, inside it.
[[nodiscard]] std::vector<cgmath::BBox3<double>> ReachBoxes(std::span<const PolygonSet> polygonSets);

/// The parts of `surface` outside the closed `shell` (what lies on it is removed too). A
/// surface or shell face without a plane is refused with the validation message; a kept
/// region that is no valid outline, or a point that cannot be classified, is refused too.
[[nodiscard]] std::expected<TrimmedSurface, ModelError> SubtractClosedShell(
    const PolygonSet& surface, std::span<const PolygonSet> shell);

/// The 3D point of `plane` at 2D coordinates `p`.
[[nodiscard]] cgmath::Point3<double> LiftToPlane(const Plane& plane, const cgmath::Point2<double>& p);

/// Planes of every set, in order, or the first set's refusal (RequirePolygonPlane).
[[nodiscard]] std::expected<std::vector<Plane>, ModelError> PlanesOf(
    std::span<const PolygonSet> polygonSets);

/// The side walls `base` sweeps when moved by `offset`: per loop and edge p → q the quad
/// p, q, q + offset, p + offset.
[[nodiscard]] std::vector<PolygonSet> SweptWalls(const PolygonSet& base,
                                                 const cgmath::Vector3<double>& offset);

/// Appends to `boundaries` what of `other` cuts `polygons` in `plane`: the whole of `other`
/// when coplanar, otherwise each crossing segment as its own one-loop set. `indexed`:
/// `polygons` prepared in `plane`, or null.
void AppendCuts(std::vector<PolygonSet>& boundaries, const PolygonSet& polygons, const Plane& plane,
                const PolygonSet& other, const Plane& otherPlane, const IndexedPolygon* indexed = nullptr);

}  // namespace model::detail::extrusion
