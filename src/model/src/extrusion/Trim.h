// The new boundary of a closed solid when one of its faces is pushed or pulled.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/ModelError.h"
#include "model/src/extrusion/ExtrusionRecords.h"
#include "model/src/extrusion/ShellSubtraction.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/geometry/PolygonLocator.h"

namespace model::detail::extrusion {

/// What a trim's sample points are classified against.
struct TrimSampleContext {
  std::span<const PolygonSet> shell;
  /// The plane of every shell face, in shell order.
  std::span<const Plane> shellPlanes;
  /// Prepared over `shell` and `shellPlanes`; not null.
  const ShellClassifier* classifier = nullptr;
  /// Over the face at `index` in `capPlane`; not null.
  const PolygonSetLocator* cap = nullptr;
  Plane capPlane;
  /// Along the cap's normal.
  double distance = 0.0;
  std::uint64_t index = 0;
  /// The push adds volume (removes it otherwise).
  bool outward = false;
};

/// Inside the new solid: in the old solid or the swept prism when outward, in the old solid
/// and not in the prism when inward. A point on the old shell fails with "extrusion
/// intersection has insufficient sampling clearance"; classification failures pass on.
[[nodiscard]] std::expected<bool, ModelError> ClassifyTrimmedPoint(const TrimSampleContext& context,
                                                                   const cgmath::Point3<double>& point);

/// Pushes face `index` of the closed, consistently oriented `shell` by `distance` along its
/// Newell normal and returns, face by face, the new boundary (positive volume or not, kept
/// pieces face the way the shell's faces face). Refusals, all code 1: "extrusion trim face
/// is outside the shell", "extrusion distance must be finite", "extrusion trim distance must
/// not be zero" (1e-9 or less), the errors of IntersectCuts on the shell and on the result,
/// "extrusion requires a shell with nonzero volume", the sampling and classification errors
/// and the validation errors of kept regions.
[[nodiscard]] std::expected<TrimmedShell, ModelError> Trim(std::span<const PolygonSet> shell,
                                                           std::uint64_t index, double distance);

/// Signed volume of a closed shell by the divergence theorem, every loop of three or more
/// points fanned from `reference`.
[[nodiscard]] double SignedShellVolume(std::span<const PolygonSet> shell,
                                       const cgmath::Point3<double>& reference);

}  // namespace model::detail::extrusion
