// The edit state's layer wrappers: validate, cancel the tool operation, run the body, finish.
#include <utility>

#include "application/EditState.h"
#include "application/SelectionChecks.h"

namespace application {
namespace {

using Result = std::expected<void, document::DocumentError>;

/// The common shape: nothing to change does nothing at all.
template <typename Body>
Result RunValidated(std::expected<bool, document::DocumentError> validated, CommandContext& context, EditHost& host,
                    Body&& body) {
  // The validator has run as an argument before this point, so a bad request is refused while the
  // current tool operation is still intact.
  if (!validated) return std::unexpected(std::move(validated.error()));
  if (!*validated) return {};
  // This has to precede the body, which is evaluated as an argument of the next line and changes
  // the model.
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, body(context.document->Model()), ReportCommitted::No);
}

}  // namespace

Result EditState::AddLayer(CommandContext& context, EditHost& host) {
  // Adding has no request to refuse or compare, so the validation is simply true and each call
  // goes on to try to create a layer.
  return RunValidated(true, context, host, [](model::Model& model) { return ApplyAddLayer(model); });
}

Result EditState::RenameLayer(const LayerNameRequest& request, CommandContext& context, EditHost& host) {
  // The lambda holds the request by reference, which is enough because RunValidated calls the body
  // before it returns.
  return RunValidated(ValidateLayerName(context.document->Model(), request), context, host,
                      [&](model::Model& model) { return ApplyLayerName(model, request); });
}

Result EditState::SetLayerColor(const LayerColorRequest& request, CommandContext& context, EditHost& host) {
  return RunValidated(ValidateLayerColor(context.document->Model(), request), context, host,
                      [&](model::Model& model) { return ApplyLayerColor(model, request); });
}

Result EditState::SetLayerVisible(const LayerVisibilityRequest& request, CommandContext& context, EditHost& host) {
  return RunValidated(ValidateLayerVisibility(context.document->Model(), request), context, host,
                      [&](model::Model& model) { return ApplyLayerVisibility(model, request); });
}

Result EditState::DeleteLayer(const model::Layer& layer, CommandContext& context, EditHost& host) {
  return RunValidated(ValidateLayerDeletion(context.document->Model(), layer), context, host,
                      [&](model::Model& model) { return ApplyDeleteLayer(model, layer); });
}

Result EditState::MoveSelectionToLayer(const std::optional<model::Layer>& layer, const document::EditContext& edit,
                                       CommandContext& context, EditHost& host) {
  // Copied once so that the validator and the body see the same elements, even though the tool
  // operation is cancelled between them.
  const std::vector<model::DrawingElement> elements = edit.selection.Elements();
  // The selection is checked before the layer, so a selection that is refused or has nothing to
  // offer ends the command without the layer being looked at. Only then does
  // ValidateLayerAssignment decide whether some element would really change.
  auto inEditPath = CheckEditSelection(edit);
  if (!inEditPath) return std::unexpected(std::move(inEditPath.error()));
  if (!*inEditPath) return {};
  return RunValidated(ValidateLayerAssignment(context.document->Model(), elements, layer), context, host,
                      [&](model::Model& model) { return ApplyLayerAssignment(model, elements, layer); });
}

}  // namespace application
