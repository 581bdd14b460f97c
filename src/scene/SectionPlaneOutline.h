// The outline of a section plane: a rectangle in the plane sized to the context it cuts, with
// an arrow along the normal on each corner, as world segments; and drawing it.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Plane3.h"
#include "cgmath/Point3.h"
#include "render/ViewOverlay.h"

namespace scene {

struct SectionPlaneOutline {
  /// The rectangle's corners in world coordinates, in order around it.
  std::array<cgmath::Point3<double>, 4> corners{};
  /// Two points per segment: the four sides, then stem and two barbs per corner arrow.
  std::vector<cgmath::Point3<double>> segments;
};

/// The outline of `plane` (unit normal) in its context's coordinates, sized to the context's
/// `bounds` (a 1 x 1 square around the plane's point without them), placed by `transformation`.
[[nodiscard]] SectionPlaneOutline BuildAnnotationGeometry(const cgmath::Plane3<double>& plane,
                                                          const std::optional<cgmath::BBox3<double>>& bounds,
                                                          const cgmath::Affine3<double>& transformation);

/// Adds the outline's segments in `color`, line width 1, solid; the style stays set.
void DrawSectionPlanePreview(viewport::ViewOverlay& overlay, const SectionPlaneOutline& outline,
                             const viewport::Rgba& color);

}  // namespace scene
