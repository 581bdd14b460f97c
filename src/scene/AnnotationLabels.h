// Labels of texts and linear dimensions drawn over the view: building them from the model or
// from preview data, sizing their boxes, their screen rectangles, and drawing labels and
// label outlines into an overlay.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Entity.h"
#include "model/TextStyle.h"
#include "model/UnitSettings.h"
#include "render/CameraProjection.h"
#include "render/ViewOverlay.h"

namespace scene {

/// A filled screen shape; its triangles are pixel offsets from its anchor, three points each.
struct AnnotationLabelSymbol {
  drawing::ScreenAnchor anchor;
  std::vector<cgmath::Point2<float>> triangles;
};

/// A text box on a light background at an anchor, with world lines and screen symbols.
struct AnnotationLabel {
  /// World segments, two points each.
  std::vector<cgmath::Point3<double>> segments;
  std::vector<AnnotationLabelSymbol> symbols;
  /// UTF-8, may hold several lines.
  std::string text;
  /// Empty for the default font.
  std::string font;
  /// Text height in pixels.
  float size = 14.0f;
  /// Set only for labels of texts.
  std::optional<viewport::Rgba> color;
  drawing::ScreenAnchor anchor;
  /// Pixel offset from the anchor to the box's top-left corner.
  cgmath::Point2<float> boxOffset{};
  /// Box width and height in pixels.
  cgmath::Point2<float> boxSize{};
  /// The text's glyphs as laid out when the text was set; shared with every label of the
  /// same text, size and font. Drawing lays the text out when this is empty.
  std::shared_ptr<const viewport::OverlayStampRun> glyphs;
};

/// A label's box on the screen, in view pixels.
struct LabelScreenRect {
  cgmath::Point2<float> topLeft{};
  cgmath::Point2<float> size{};
};

/// Stores the text and sizes the box around it: 4·s pixels each side, 1·s above and below,
/// s = size / 14; centred on the anchor, or with its top-left corner on it.
void SetAnnotationLabelText(AnnotationLabel& label, std::string text, bool centered);

/// A screen text whose box's top-left corner lies at `viewFraction` of the view.
[[nodiscard]] AnnotationLabel MakeAnnotationLabel(std::string text, cgmath::Point2<float> viewFraction,
                                                  const model::TextStyle& style);

/// A text centred at point + leader; a non-zero leader adds the leader line and a dot at `point`.
[[nodiscard]] AnnotationLabel BuildTextLabel(std::string text, const cgmath::Point3<double>& point,
                                             const cgmath::Vector3<double>& leader, const model::TextStyle& style);

/// A linear dimension in world coordinates: extension lines for a non-zero offset, the
/// dimension line and, where its ends project apart, arrowheads oriented in `projection`.
[[nodiscard]] AnnotationLabel BuildDimensionLabel(const cgmath::Point3<double>& start,
                                                  const cgmath::Point3<double>& end,
                                                  const cgmath::Vector3<double>& offset, std::string text,
                                                  const viewport::detail::ViewProjection& projection);

/// A text or dimension label placed in the world apart from any camera: all of its label but a
/// dimension's arrowheads, which follow the projection. Kept while the model does not change,
/// it is drawn for each camera without laying the text out again.
struct PlacedAnnotationLabel {
  /// Holds no segments (they are in `segments`) and no arrowheads.
  AnnotationLabel label;
  /// World segments, two points each.
  viewport::SharedPoints segments;
  /// A dimension: arrowheads at `lineStart` and `lineEnd` where they project apart.
  bool arrowheads = false;
  cgmath::Point3<double> lineStart{};
  cgmath::Point3<double> lineEnd{};
};

/// The placed label of a valid text or linear dimension placed by `transformation`; none for
/// anything else. `units` format a dimension's measured length.
[[nodiscard]] std::optional<PlacedAnnotationLabel> PlaceAnnotationLabel(const model::DrawingElement& element,
                                                                        const cgmath::Affine3<double>& transformation,
                                                                        const model::UnitSettings& units);
/// The same for a text and for a linear dimension (none when it is not valid), read through
/// the handle given.
[[nodiscard]] std::optional<PlacedAnnotationLabel> PlaceAnnotationLabel(const model::Text& text,
                                                                        const cgmath::Affine3<double>& transformation);
[[nodiscard]] std::optional<PlacedAnnotationLabel> PlaceAnnotationLabel(const model::LinearDimension& dimension,
                                                                        const cgmath::Affine3<double>& transformation,
                                                                        const model::UnitSettings& units);

/// Draws what DrawAnnotationPreview draws of the label laid out for `projection`; the world
/// segments are handed over shared, not copied.
void DrawPlacedLabel(viewport::ViewOverlay& overlay, const PlacedAnnotationLabel& placed, const viewport::Rgba& color,
                     const viewport::detail::ViewProjection& projection);

/// The label of a valid text or linear dimension placed by `transformation`; none for
/// anything else. `units` format a dimension's measured length.
[[nodiscard]] std::optional<AnnotationLabel> LayoutAnnotationLabels(const model::DrawingElement& element,
                                                                    const cgmath::Affine3<double>& transformation,
                                                                    const model::UnitSettings& units,
                                                                    const viewport::detail::ViewProjection& projection);

/// The label's box on the screen; none when its world anchor does not project.
[[nodiscard]] std::optional<LabelScreenRect> AnnotationHitScreenPoint(
    const AnnotationLabel& label, const viewport::detail::ViewProjection& projection);

/// Draws the label in `color`: lines, symbols, the box and the glyphs. The style stays set;
/// the anchor goes back to the view's top-left corner.
void DrawAnnotationPreview(viewport::ViewOverlay& overlay, const AnnotationLabel& label, const viewport::Rgba& color);

/// Draws the label's lines, symbols and box outline in `color`, two pixels wide, without
/// background or text. The anchor goes back to the view's top-left corner.
void DrawHighlightOutline(viewport::ViewOverlay& overlay, const AnnotationLabel& label, const viewport::Rgba& color);

}  // namespace scene
