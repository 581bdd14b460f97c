// The bodies and availability tests of Make Faces and Divide, and the edge list that the
// edge commands share.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace application {

/// The selection test, then true when a selected element is stored as an edge.
[[nodiscard]] std::expected<bool, document::DocumentError> CanMakeFaces(const document::EditContext& edit);
/// The same test as CanMakeFaces, for Divide and the soften commands.
[[nodiscard]] std::expected<bool, document::DocumentError> CanEditEdges(const document::EditContext& edit);

/// The valid selected edges, each followed by the rest of its curve, each edge once in order
/// of first arrival.
[[nodiscard]] std::vector<model::Edge> CollectSelectedEdges(const std::vector<model::DrawingElement>& selected);

/// One step "Make Faces" selecting the new faces; when none can be made, code 5 with the
/// reason (an open end, not one plane, faces already there) and nothing changed.
[[nodiscard]] std::expected<void, document::DocumentError> MakeFacesFromSelection(
    model::Model& model, document::EditContext& edit, const std::vector<model::DrawingElement>& selected);

/// One step "Divide": each selected edge (curves not expanded) cut into `segments`, the
/// segments selected; all or nothing.
[[nodiscard]] std::expected<void, document::DocumentError> DivideSelectedEdges(
    model::Model& model, document::EditContext& edit, const std::vector<model::DrawingElement>& selected,
    std::uint32_t segments);

}  // namespace application
