#include "scene/SectionPlaneOutline.h"

namespace scene {

SectionPlaneOutline BuildAnnotationGeometry(const cgmath::Plane3<double>&, const std::optional<cgmath::BBox3<double>>&,
                                            const cgmath::Affine3<double>&) {
  return {};
}

void DrawSectionPlanePreview(viewport::ViewOverlay&, const SectionPlaneOutline&, const viewport::Rgba&) {}

}  // namespace scene
