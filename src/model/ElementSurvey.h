// One walk over a list of drawing elements that answers what a panel shows of them all: whether
// they share the first one's layer and paint, how many are edges and how many of those are
// soft or smooth, whether all are texts, and the box around those that are not annotations.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "cgmath/BBox3.h"
#include "model/Entity.h"

namespace model {

/// Which answers the walk reads; the others keep their defaults.
struct SurveyParts {
  bool material = false;
  bool bounds = false;
};

/// A stale element has no layer and no paint; annotations (guides, texts, dimensions and
/// section planes) have no paint.
struct ElementSurvey {
  /// Every element's layer equals the first element's (both none included).
  bool sameLayer = true;
  /// Every element's paint equals the first element's: read only with `SurveyParts::material`.
  bool sameMaterial = true;
  /// Every element is a valid edge.
  bool allEdges = true;
  /// Every element is a valid text.
  bool allTexts = true;
  std::size_t edges = 0;  ///< valid edges
  std::size_t soft = 0;   ///< of which soft
  std::size_t smooth = 0; ///< of which smooth
  /// With `SurveyParts::bounds`: the box around the bounds of the elements that are not
  /// annotations and have some, exactly as ElementsBounds makes it over them in order.
  std::optional<cgmath::BBox3<double>> bounds;
};

/// Walks `elements` once, in ranges on the shared pool for long lists; the answers do not
/// depend on how the list is split. The elements' model must not change during the call.
[[nodiscard]] ElementSurvey SurveyElements(std::span<const DrawingElement> elements, SurveyParts parts);

}  // namespace model
