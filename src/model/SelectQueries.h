// Select-related queries: the element lists that selection gestures and select commands
// hand to Selection::Apply. Read-only; the order of each result is its selection order.
// Arguments are not checked against any context.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "model/Entity.h"

namespace model {

/// An edge of a curve gives the curve's edges in curve order; anything else itself.
[[nodiscard]] std::vector<DrawingElement> ExpandToCurve(const DrawingElement& element);

/// A face gives itself, then every visible face reached across soft edges (hidden soft edges
/// are crossed too), then the visible soft edges crossed; anything else itself.
[[nodiscard]] std::vector<DrawingElement> FaceWithBoundingEdges(const DrawingElement& element);

/// An edge or face gives every edge and face joined to it through vertices and faces,
/// edges first, then faces, whatever their visibility; anything else itself.
[[nodiscard]] std::vector<DrawingElement> ConnectedElements(const DrawingElement& element);

/// The union of ConnectedElements over the edges and faces given, each element once;
/// other kinds are left out.
[[nodiscard]] std::vector<DrawingElement> ConnectedElementsOfAll(
    std::span<const DrawingElement> elements);

/// The material painted on a face, edge, group or component instance.
[[nodiscard]] std::optional<Material> ElementMaterial(const DrawingElement& element);

/// The candidates, in order, painted with a material of one of the references; empty when
/// no reference is painted.
[[nodiscard]] std::vector<DrawingElement> ElementsWithSameMaterial(
    std::span<const DrawingElement> references, std::span<const DrawingElement> candidates);

/// The element, then a face's loop edges or an edge's faces, each once.
[[nodiscard]] std::vector<DrawingElement> AdjacentElements(const DrawingElement& element);

}  // namespace model
