// Point classification against a closed shell of polygon sets, and the subtraction of such a
// shell from a planar surface.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/ModelError.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail::extrusion {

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
/// empty shell leaves every point outside. `planes[i]` is the plane of `shell[i]`. Fails with
/// "extrusion cannot classify a degenerate solid intersection" when every ray is given up.
[[nodiscard]] std::expected<ShellPointClass, ModelError> ClassifyPointInShell(
    std::span<const PolygonSet> shell, std::span<const Plane> planes,
    const cgmath::Point3<double>& point);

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
/// when coplanar, otherwise each crossing segment as its own one-loop set.
void AppendCuts(std::vector<PolygonSet>& boundaries, const PolygonSet& polygons, const Plane& plane,
                const PolygonSet& other, const Plane& otherPlane);

}  // namespace model::detail::extrusion
