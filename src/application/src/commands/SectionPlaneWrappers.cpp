// The edit state's section plane wrappers.
#include <utility>

#include "application/EditState.h"
#include "application/SectionPlaneCommands.h"
#include "application/SelectionQueries.h"
#include "application/src/commands/OperationFrame.h"

namespace application {
namespace {

using Result = std::expected<void, document::DocumentError>;

// Runs the section plane commands for the open document. Toggling and reversing work on the
// selected plane, while changing the symbol works on a handle passed in. Each settles its plane
// first, and a refusal returns before the tool is cancelled; only then does the edit run and its
// result go to FinishCommand.
std::expected<model::SectionPlane, document::DocumentError> SelectedPlane(document::EditContext& edit,
                                                                         CommandContext& context) {
  const EditBinding binding{context.document->Model(), edit.selection, edit.path};
  if (std::optional<model::SectionPlane> plane = SelectedSectionPlane(binding)) return *plane;
  return detail::Refuse("Select one section plane");
}

}  // namespace

Result EditState::ToggleSectionPlane(document::EditContext& edit, CommandContext& context, EditHost& host) {
  auto plane = SelectedPlane(edit, context);
  if (!plane) return std::unexpected(std::move(plane.error()));
  // Reached only with a plane in hand, so a selection that does not give one leaves the running
  // tool alone.
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ApplySectionPlaneActive(context.document->Model(), *plane),
                       ReportCommitted::Yes);
}

Result EditState::ReverseSectionPlane(document::EditContext& edit, CommandContext& context, EditHost& host) {
  auto plane = SelectedPlane(edit, context);
  if (!plane) return std::unexpected(std::move(plane.error()));
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ApplyReverseSectionPlane(context.document->Model(), *plane),
                       ReportCommitted::Yes);
}

Result EditState::SetSectionSymbol(const model::DrawingElement& handle, const std::string& symbol,
                                   CommandContext& context, EditHost& host) {
  model::Model& model = context.document->Model();
  // The handle comes from outside the selection, so it is checked against the model before use.
  auto plane = ResolveSectionPlane(model, handle);
  if (!plane) return std::unexpected(std::move(plane.error()));
  // An unchanged symbol is a success without a step.
  if (symbol == plane->Symbol()) return {};
  // Has to come before the edit, because ApplySectionSymbol does not test the text itself.
  if (auto utf8 = detail::CheckUtf8(symbol, "A section symbol"); !utf8) return utf8;
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ApplySectionSymbol(model, *plane, symbol), ReportCommitted::No);
}

}  // namespace application
