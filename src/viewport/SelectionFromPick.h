// What a click selects: the best hit of a point pick turned into a new editing context.
#pragma once

#include <expected>
#include <optional>

#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entities.h"
#include "model/InstancePath.h"

namespace viewport {

/// What the section cut test needs; given while the view's section cut is active.
struct SectionFilter {
  /// The model's root context.
  model::Entities rootContext;
};

/// The context `current` with the selection a click on `picked` makes: the element hit, or
/// the group or instance right below the context that holds it. An element already selected
/// keeps the selection; no element empties it. `faceWithEdges` (hidden geometry not shown)
/// selects a face with its visible bounding edges, less what `sectionFilter` cuts away; any
/// other element comes with the rest of its curve. A failed add gives code 5 with the model's
/// message; `current` is never changed.
[[nodiscard]] std::expected<document::EditContext, document::DocumentError> SelectionFromPick(
    const document::EditContext& current, const std::optional<model::InstancePath>& picked,
    bool faceWithEdges, const std::optional<SectionFilter>& sectionFilter);

}  // namespace viewport
