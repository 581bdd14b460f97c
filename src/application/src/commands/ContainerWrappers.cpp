// The wrappers of make group, make component, explode and make unique.
#include "application/ContainerCommands.h"
#include "application/EditState.h"
#include "application/SelectionChecks.h"

namespace application {

// Runs the container commands for the edit state: each wrapper checks the request, cancels the
// running tool operation, executes the body and hands its result to FinishCommand, which
// synchronizes the host. Because the check comes first, a refused command leaves the tool
// operation alone. A check that answers false ends as a plain success with the outcome untouched.
// A successful body marks the outcome, if there is one, as handled and committed.
EditState::Result EditState::MakeGroup(document::EditContext& edit, CommandContext& context, EditHost& host) {
  const std::vector<model::DrawingElement> elements = edit.selection.Elements();
  const auto checked = CheckEditSelection(edit);
  if (!checked) return std::unexpected(checked.error());
  if (!*checked) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, GroupSelection(context.document->Model(), edit, elements),
                       ReportCommitted::Yes);
}

EditState::Result EditState::MakeComponent(const MakeComponentAction& action, document::EditContext& edit,
                                           CommandContext& context, EditHost& host) {
  auto name = ValidateComponentName(context.document->Model(), edit, action.name);
  // Returning before the prompt is closed keeps it open after a refused name.
  if (!name) return std::unexpected(std::move(name.error()));
  // A copy, taken before the cancel, so the body works on these elements whatever the cancel does
  // to the selection.
  const std::vector<model::DrawingElement> elements = edit.selection.Elements();
  host.CancelToolOperation(tools::CancelReason::History);
  CloseComponentPrompt();
  return FinishCommand(host, context.outcome,
                       ComponentFromSelection(context.document->Model(), edit, elements, std::move(*name)),
                       ReportCommitted::Yes);
}

EditState::Result EditState::Explode(document::EditContext& edit, CommandContext& context, EditHost& host) {
  const std::vector<model::DrawingElement> elements = edit.selection.Elements();
  const auto can = CanExplode(edit);
  if (!can) return std::unexpected(can.error());
  if (!*can) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ExplodeSelection(context.document->Model(), edit, elements),
                       ReportCommitted::Yes);
}

EditState::Result EditState::MakeUnique(document::EditContext& edit, CommandContext& context, EditHost& host) {
  const auto can = CanMakeUnique(edit);
  if (!can) return std::unexpected(can.error());
  if (!*can) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  // No element list is copied beforehand in this wrapper; the body reads the selection itself,
  // after the cancel.
  return FinishCommand(host, context.outcome, MakeSelectionUnique(context.document->Model(), edit),
                       ReportCommitted::Yes);
}

}  // namespace application
