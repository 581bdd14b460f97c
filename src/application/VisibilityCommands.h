// Hiding and unhiding: the requests the three entry points build, the unhide candidates and
// the body that hides or unhides in one step, keeping the bounded hide history.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "application/SessionDocument.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/Model.h"

namespace application {

/// The most hide records the history keeps.
inline constexpr std::size_t kHideHistoryLimit = 1024;

enum class UnhideMode : std::uint32_t { Selected = 0, Last = 1, All = 2 };

enum class Visibility : bool { Shown = false, Hidden = true };

struct VisibilityRequest {
  std::vector<model::DrawingElement> elements;
  Visibility wanted = Visibility::Hidden;
  model::Entities context;  ///< where the elements are
};

/// The selection to hide; code 5 "Invalid selection" for a selection outside the edit path.
[[nodiscard]] std::expected<VisibilityRequest, document::DocumentError> SelectionVisibilityRequest(
    const document::EditContext& edit);

/// The elements `mode` unhides (values above 2 act as Selected). Last: the newest record of
/// this context, still applied, with an element that is live here and hidden; its elements
/// that are live here. All: the context's elements, guides, texts, dimensions and section planes.
[[nodiscard]] std::vector<model::DrawingElement> UnhideCandidates(const model::Model& model,
                                                                  const document::EditContext& edit,
                                                                  const std::vector<HideRecord>& history,
                                                                  std::uint32_t mode);

/// The candidates to show; "Invalid selection" as above for mode 0.
[[nodiscard]] std::expected<VisibilityRequest, document::DocumentError> UnhideVisibilityRequest(
    const model::Model& model, const document::EditContext& edit, const std::vector<HideRecord>& history,
    std::uint32_t mode);

/// One container (the path's leaf, else its last step) in the context that holds it; code 5
/// "Invalid visibility target" for an invalid or root path or one the model cannot resolve.
[[nodiscard]] std::expected<VisibilityRequest, document::DocumentError> TargetVisibilityRequest(
    const model::Model& model, const model::InstancePath& target, Visibility wanted);

/// The request's elements not yet in the wanted state, in order.
[[nodiscard]] std::vector<model::DrawingElement> ElementsToChange(const VisibilityRequest& request);

/// One operation "Hide" or "Unhide" over the live elements not yet in the wanted state; a hide
/// that changed something is appended to `history`, which then drops one record past the
/// limit: the oldest undone one, else the oldest. A refusal changes neither.
[[nodiscard]] std::expected<void, document::DocumentError> SetElementsHidden(model::Model& model,
                                                                            std::vector<HideRecord>& history,
                                                                            const VisibilityRequest& request);

}  // namespace application
