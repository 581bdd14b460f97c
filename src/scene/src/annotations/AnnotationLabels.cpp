#include "scene/AnnotationLabels.h"

namespace scene {

void SetAnnotationLabelText(AnnotationLabel& label, std::string text, bool) { label.text = std::move(text); }

AnnotationLabel MakeAnnotationLabel(std::string text, cgmath::Point2<float>, const model::TextStyle&) {
  AnnotationLabel label;
  label.text = std::move(text);
  return label;
}

AnnotationLabel BuildTextLabel(std::string text, const cgmath::Point3<double>&, const cgmath::Vector3<double>&,
                               const model::TextStyle&) {
  AnnotationLabel label;
  label.text = std::move(text);
  return label;
}

AnnotationLabel BuildDimensionLabel(const cgmath::Point3<double>&, const cgmath::Point3<double>&,
                                    const cgmath::Vector3<double>&, std::string text,
                                    const viewport::detail::ViewProjection&) {
  AnnotationLabel label;
  label.text = std::move(text);
  return label;
}

std::optional<AnnotationLabel> LayoutAnnotationLabels(const model::DrawingElement&, const cgmath::Affine3<double>&,
                                                      const model::UnitSettings&,
                                                      const viewport::detail::ViewProjection&) {
  return std::nullopt;
}

std::optional<LabelScreenRect> AnnotationHitScreenPoint(const AnnotationLabel&,
                                                        const viewport::detail::ViewProjection&) {
  return std::nullopt;
}

void DrawAnnotationPreview(viewport::ViewOverlay&, const AnnotationLabel&, const viewport::Rgba&) {}

void DrawHighlightOutline(viewport::ViewOverlay&, const AnnotationLabel&, const viewport::Rgba&) {}

}  // namespace scene
