// The edit state's wrappers: history steps, model units and the Make Component prompt.
#include "application/EditState.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "application/UnitsCommand.h"
#include "application/src/commands/CommandRefusal.h"
#include "model/EntityKind.h"

namespace application {

// Steps through the model's history, changes its units, runs the Make Component prompt and starts
// the axes tool. History steps and unit changes are checked first; then the tool operation is
// cancelled, and only then is the model changed, in the argument passed to FinishCommand. A
// refused request therefore leaves the running tool operation alone. Both pass
// ReportCommitted::No, so FinishCommand does not mark the outcome for them. The prompt's state is
// `componentName`, filled on opening and emptied by a cancel or a reset.
std::expected<void, document::DocumentError> StepHistory(CommandContext& context, EditHost& host,
                                                        HistoryDirection direction) {
  model::Model& model = context.document->Model();
  if (!HasHistoryStep(model, direction)) {
    return detail::Refuse("There is no model operation in that history direction");
  }
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, UndoOrRedo(model, direction), ReportCommitted::No);
}

// Picks the lowest free number, counting from 1: with Component#1 and Component#3 taken, the
// result is Component#2.
std::string NextComponentName(const model::Model& model) {
  // Collected once, so each candidate costs a lookup and not another pass over the definitions.
  std::set<std::string> taken;
  for (const model::ComponentDefinition& definition : model.Definitions()) taken.insert(definition.Name());
  for (unsigned long long n = 1;; ++n) {
    std::string name = "Component#" + std::to_string(n);
    if (!taken.contains(name)) return name;
  }
}

void EditState::Reset() {
  clipboard.reset();
  componentName.reset();
  paint.ForgetMaterial();
  showSceneMemo.reset();
  softenRecord.reset();
  softenSelection.clear();
  colorEditRecord.reset();
}

std::expected<void, document::DocumentError> EditState::Undo(CommandContext& context, EditHost& host) {
  return StepHistory(context, host, HistoryDirection::Undo);
}

std::expected<void, document::DocumentError> EditState::Redo(CommandContext& context, EditHost& host) {
  return StepHistory(context, host, HistoryDirection::Redo);
}

std::expected<void, document::DocumentError> EditState::ChangeModelUnits(const model::UnitSettings& wanted,
                                                                        CommandContext& context, EditHost& host) {
  model::Model& model = context.document->Model();
  auto changes = CheckUnitSettings(model, wanted);
  if (!changes) return std::unexpected(std::move(changes.error()));
  // False means that the wanted settings change nothing, which is a success that neither cancels
  // the tool nor synchronizes the host.
  if (!*changes) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, ApplyUnitSettings(model, wanted), ReportCommitted::No);
}

// An empty selection or one from another context is a quiet success: no prompt opens and the
// outcome stays unhandled. The name stored here is only a proposal; ValidateComponentName checks
// the one that is finally submitted.
std::expected<void, document::DocumentError> EditState::OpenComponentPrompt(const document::EditContext& editContext,
                                                                           CommandContext& context,
                                                                           EditHost& host) {
  const model::Selection& selection = editContext.selection;
  // A selection may have no context, so that is tested before the dereference.
  const bool inEditPath = selection.Context() && *selection.Context() == editContext.path;
  if (selection.Elements().empty() || !inEditPath) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  componentName = NextComponentName(context.document->Model());
  // Only `handled` is set, since opening the prompt commits nothing to the model.
  if (context.outcome != nullptr) context.outcome->handled = true;
  return {};
}

std::expected<void, document::DocumentError> EditState::CancelComponentPrompt() {
  componentName.reset();
  return {};
}

std::expected<void, document::DocumentError> EditState::ChangeAxes(const document::EditContext& editContext,
                                                                  EditHost& host) {
  constexpr tools::ToolId kChangeAxesTool = 22;
  const std::vector<model::DrawingElement>& selected = editContext.selection.Elements();
  // The size is tested first, so front() is not reached on an empty list. Two instances are
  // refused, and so is a single group.
  if (selected.size() != 1 || !selected.front().IsValid() ||
      selected.front().Kind() != model::EntityKind::ComponentInstance) {
    return detail::Refuse("Select one component to change its axes");
  }
  return host.ActivateTool(kChangeAxesTool);
}

}  // namespace application
