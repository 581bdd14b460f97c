// The wrappers of rename, faces camera, guide deletion, text edits and 3D text.
#include "application/ClipboardCommands.h"
#include "application/EditState.h"
#include "application/PropertyCommands.h"
#include "application/Text3d.h"
#include "application/TextCommands.h"
#include "application/TextOutlineCache.h"
#include "application/src/commands/CommandRefusal.h"

namespace application {
namespace {

/// The common shape: check, nothing to do, or cancel, body and finish.
template <typename Check, typename Body>
EditState::Result CheckedCommand(CommandContext& context, EditHost& host, ReportCommitted report, Check&& check,
                                 Body&& body) {
  // Turns user actions on names, guides, text and 3D text into model edits. Most go through this
  // helper, which runs a read-only check, stops on an error or when nothing would change, and only
  // then cancels the running tool, edits and finishes. Guide deletion and the two 3D text commands
  // follow their own order, because their preconditions differ. Apart from starting a 3D text
  // placement, the edits end in FinishCommand, which receives the body's result.
  model::Model& model = context.document->Model();
  const auto wanted = check(model);
  if (!wanted) return std::unexpected(wanted.error());
  // An unchanged value counts as success and returns before the cancel, so confirming a field
  // without editing it does not interrupt the tool in use.
  if (!*wanted) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  // body(model) is an argument, so the edit has already succeeded or failed by the time
  // FinishCommand is entered.
  return FinishCommand(host, context.outcome, body(model), report);
}

}  // namespace

EditState::Result EditState::Rename(const RenameAction& action, CommandContext& context, EditHost& host) {
  return CheckedCommand(
      context, host, ReportCommitted::No,
      [&](const model::Model& model) { return CheckRename(model, action.element, action.name); },
      [&](model::Model& model) { return RenameEntity(model, action.element, action.name); });
}

EditState::Result EditState::SetFacesCamera(const SetFacingCameraAction& action, CommandContext& context,
                                            EditHost& host) {
  return CheckedCommand(
      context, host, ReportCommitted::No,
      [&](const model::Model& model) { return CheckFacesCamera(model, action.definition, action.facesCamera); },
      [&](model::Model& model) { return ApplyFacesCamera(model, action.definition, action.facesCamera); });
}

EditState::Result EditState::DeleteGuides(document::EditContext& edit, CommandContext& context, EditHost& host) {
  const model::Entities guideContext = edit.path.Context();
  const std::vector<model::Guide> guides = guideContext.Guides();
  // With no guides in the open context there is neither a cancel nor an empty "Delete guides"
  // step.
  if (guides.empty()) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, EraseGuides(context.document->Model(), guideContext, guides),
                       ReportCommitted::Yes);
}

EditState::Result EditState::EditText(const SetAnnotationTextAction& action, CommandContext& context, EditHost& host) {
  return CheckedCommand(
      context, host, ReportCommitted::No,
      [&](const model::Model& model) { return CheckTextEdit(model, action.element, action.text); },
      [&](model::Model& model) { return EditTextContent(model, action.element, action.text); });
}

EditState::Result EditState::ChangeTextStyle(const SetTextStyleAction& action, CommandContext& context,
                                             EditHost& host) {
  // Gathered once so that the check and the edit see the same labels and values.
  const TextStyleChange change{action.labels, action.font, action.sizePixels, action.color};
  return CheckedCommand(
      context, host, ReportCommitted::No, [&](const model::Model& model) { return CheckTextStyle(model, change); },
      [&](model::Model& model) { return ApplyTextStyle(model, change); });
}

EditState::Result EditState::BeginText3dPlacement(const Place3dTextAction& action, CommandContext& context,
                                                  EditHost& host) {
  // Built before the cancel, so text that cannot be built leaves the running tool alone.
  auto built = PlaceText3d(Text3dOptionsOf(action.text), context.document->Model(), Text3dForm::Component);
  if (!built) return std::unexpected(std::move(built.error()));
  host.CancelToolOperation(tools::CancelReason::FocusLost);
  ClipboardContent content = MakeClipboardContent(std::move(*built), cgmath::Affine3<double>::Identity());
  PasteRequest placement{std::nullopt, "3D Text",
                         "Click to place the 3D text. Esc cancels; Shift or arrows lock inference."};
  // The payload is handed to the host, which starts a placement instead of committing an edit
  // here. If it refuses, its error is passed on and the outcome is not marked.
  if (auto begun = host.BeginPasteAt(std::move(content.payload), std::move(placement)); !begun) return begun;
  // This path does not reach FinishCommand, so it marks the outcome itself. The outcome is
  // optional, hence the null test.
  if (context.outcome != nullptr) context.outcome->handled = true;
  return {};
}

EditState::Result EditState::RebuildText3d(const Edit3dTextAction& action, CommandContext& context, EditHost& host) {
  host.CancelToolOperation(tools::CancelReason::History);
  model::Model& model = context.document->Model();
  const model::DrawingElement& element = action.component;
  // Starts out as the refusal and is replaced only when the element is a valid component instance,
  // so a wrong target also reaches FinishCommand as an ordinary failed result.
  Result body = detail::Refuse("Select an editable 3D text component");
  if (element.IsValid() && element.Kind() == model::EntityKind::ComponentInstance) {
    const model::ComponentInstance instance(element.State(), element.Id(), element.Kind());
    // The edit is made on the instance's definition, not on the instance itself.
    body = EditText3d(model, instance.Definition(), Text3dOptionsOf(action.text));
  }
  return FinishCommand(host, context.outcome, std::move(body), ReportCommitted::Yes);
}

}  // namespace application
