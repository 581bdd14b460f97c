// What select all, invert and select related put into the selection: the visible selectable
// elements of a context and the elements related to the selection.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "application/EditHost.h"
#include "document/TaskHost.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Selection.h"

namespace application {

enum class IncludeGuides : bool { No = false, Yes = true };

/// The context's visible elements in element order, then its visible texts, dimensions and
/// section planes, then (when asked) its visible guides.
[[nodiscard]] std::vector<model::DrawingElement> CollectSelectableElements(const model::Entities& context,
                                                                           IncludeGuides guides);

/// Keeps, in order, the elements on a visible layer that are not hidden, or hidden while the
/// view shows hidden elements of their kind (geometry, or groups and instances).
[[nodiscard]] std::vector<model::DrawingElement> FilterVisible(std::vector<model::DrawingElement> elements,
                                                               HiddenShown shown);

/// Keeps, in order, the elements that pass the visibility rule (a visible layer, and not
/// hidden unless the view shows hidden elements of their kind) or are already selected.
[[nodiscard]] std::vector<model::DrawingElement> FilterRelatedVisible(std::vector<model::DrawingElement> elements,
                                                                      const model::Selection& selection,
                                                                      HiddenShown shown);

/// The elements connected to the selection that are of `kind`, in order.
[[nodiscard]] std::vector<model::DrawingElement> KeepKind(const model::Selection& selection, model::EntityKind kind);

/// Mode 0 everything connected, 1 connected edges, 2 connected faces, 3 the selection with
/// the bounding edges of its faces, 4 the visible elements of the context with a selected
/// material; any other mode nothing.
[[nodiscard]] std::vector<model::DrawingElement> SelectRelated(const document::EditContext& edit, std::uint32_t mode,
                                                               HiddenShown shown);

}  // namespace application
