// Soft and smooth edges: the fold angles of edges, the Soften Edges body that may amend the
// previous panel change, the flag body of Unsoften/Smooth Edges and its availability.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "application/AppRequest.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace application {

/// Per edge, in the given order: the angle in degrees between the normals of its two faces
/// (0 for coplanar, consistently oriented faces), none unless exactly two different faces
/// with normals use it. Holes are read with the direction of their outer loop.
[[nodiscard]] std::vector<std::optional<double>> EdgeFoldAngles(const model::Entities& context,
                                                                std::span<const model::Edge> edges);

/// Softens the collected edges whose fold is up to the panel's angle and hardens the others
/// in one step "Soften Edges"; with `amendRevision` equal to the model's revision the change
/// joins the newest step instead. No change records nothing.
[[nodiscard]] std::expected<void, document::DocumentError> SoftenSelectedEdges(
    model::Model& model, const model::Entities& context, const std::vector<model::DrawingElement>& selected,
    const SoftenEdgesAction& panel, std::optional<std::uint64_t> amendRevision);

/// Sets the flags that hold a value on the collected edges, in one step named after the
/// change ("Soften Edges", "Unsoften Edges", "Smooth Edges", "Unsmooth Edges").
[[nodiscard]] std::expected<void, document::DocumentError> SetSelectedEdgeFlags(
    model::Model& model, const std::vector<model::DrawingElement>& selected, std::optional<bool> soft,
    std::optional<bool> smooth);

/// Whether one of the valid edges among `elements`, or an edge of one of their curves, is soft
/// or smooth.
[[nodiscard]] bool AnySoftOrSmoothEdge(std::span<const model::DrawingElement> elements);

/// The selection test, then whether a collected edge is soft or smooth.
[[nodiscard]] std::expected<bool, document::DocumentError> HasSoftOrSmoothEdges(const document::EditContext& edit);

}  // namespace application
