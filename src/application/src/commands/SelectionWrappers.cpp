// The wrappers of delete, hide and unhide, the clipboard and the selection requests.
#include <unordered_set>

#include "application/ClipboardCommands.h"
#include "application/EditState.h"
#include "application/SelectCommands.h"
#include "application/SelectionChecks.h"
#include "application/src/commands/CommandRefusal.h"

namespace application {
namespace {

// Carries out the delete, visibility, clipboard and selection requests of EditState. Most requests
// first work out whether there is anything to do, return success quietly if not, and only then
// cancel the running tool, so an empty request leaves that tool alone. Model edits hand their
// result to FinishCommand, while selection requests replace the selection through ApplyReplacing.
// The clipboard member links the rest: CopyOrCut fills it, and Paste and PasteInPlace read it.
constexpr tools::ToolId kSelectTool = 3;

EditState::Result ApplyReplacing(document::EditContext& edit, const std::vector<model::DrawingElement>& elements) {
  if (auto applied = edit.selection.Apply(elements, model::SelectionMode::Replace); !applied) {
    return detail::Refuse(applied.error());
  }
  return {};
}

}  // namespace

EditState::Result EditState::DeleteSelectionRequest(document::EditContext& edit, CommandContext& context,
                                                    EditHost& host) {
  return DeleteSelection(edit, context, host, "Delete selection");
}

EditState::Result EditState::DeleteSelection(document::EditContext& edit, CommandContext& context, EditHost& host,
                                             const std::string& name) {
  // A copy is needed because EraseSelection receives the elements as a span and clears the
  // selection they came from.
  const std::vector<model::DrawingElement> elements = edit.selection.Elements();
  const auto checked = CheckEditSelection(edit);
  if (!checked) return std::unexpected(checked.error());
  // Nothing selected is a success without effect, unlike a selection outside the edit path, which
  // is an error.
  if (!*checked) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, EraseSelection(context.document->Model(), edit, elements, name),
                       ReportCommitted::Yes);
}

EditState::Result EditState::ApplySelectionVisibility(SessionDocument& record, CommandContext& context,
                                                      EditHost& host) {
  return ApplyVisibility(record, context, host, SelectionVisibilityRequest(record.editContext));
}

EditState::Result EditState::UnhideRequest(std::uint32_t mode, SessionDocument& record, CommandContext& context,
                                           EditHost& host) {
  return ApplyVisibility(record, context, host,
                         UnhideVisibilityRequest(context.document->Model(), record.editContext, record.hideHistory, mode));
}

EditState::Result EditState::SetTargetVisibility(const SetHiddenAction& action, SessionDocument& record,
                                                 CommandContext& context, EditHost& host) {
  const Visibility wanted = action.hidden ? Visibility::Hidden : Visibility::Shown;
  return ApplyVisibility(record, context, host, TargetVisibilityRequest(context.document->Model(), action.path, wanted));
}

// Takes the request together with its possible error, so the three callers can pass on what their
// request builders return without checking it themselves.
EditState::Result EditState::ApplyVisibility(SessionDocument& record, CommandContext& context, EditHost& host,
                                             std::expected<VisibilityRequest, document::DocumentError> request) {
  if (!request) return std::unexpected(std::move(request.error()));
  // Narrows the request to the elements that need changing. If none remain, no tool is cancelled
  // and no model edit is made.
  request->elements = ElementsToChange(*request);
  if (request->elements.empty()) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, SetElementsHidden(context.document->Model(), record.hideHistory, *request),
                       ReportCommitted::No);
}

EditState::Result EditState::CopySelection(document::EditContext& edit, CommandContext& context, EditHost& host) {
  return CopyOrCut(ClipboardAction::Copy, edit, context, host);
}

EditState::Result EditState::CutSelection(document::EditContext& edit, CommandContext& context, EditHost& host) {
  return CopyOrCut(ClipboardAction::Cut, edit, context, host);
}

EditState::Result EditState::CopyOrCut(ClipboardAction action, document::EditContext& edit, CommandContext& context,
                                       EditHost& host) {
  // The capture must come before the deletion, which removes the captured elements from the model.
  auto captured = CaptureClipboard(edit);
  if (!captured) return std::unexpected(std::move(captured.error()));
  // The outer result holds an error and the inner optional tells whether there was anything to
  // capture. When there was not, the previous clipboard content stays.
  if (!captured->has_value()) return {};
  const bool cut = action == ClipboardAction::Cut;
  Result result = cut ? DeleteSelection(edit, context, host, "Cut") : Result{};
  // Deletion can report an error although its change was committed. The outcome reveals that case,
  // and without an outcome only the result counts.
  const bool deleted = context.outcome != nullptr && context.outcome->committed;
  // A cut that failed before committing keeps the old clipboard. Once the elements have left the
  // model the new content is stored even on error, or it would be lost.
  if (!cut || result || deleted) {
    clipboard = std::move(**captured);
    if (context.outcome != nullptr) {
      context.outcome->handled = true;
      // A copy changes nothing in the model, so it reports false here, while a cut reaching this
      // point has been committed.
      context.outcome->committed = cut;
    }
  }
  return result;
}

EditState::Result EditState::Paste(CommandContext& context, EditHost& host) {
  if (!clipboard) return {};
  host.CancelToolOperation(tools::CancelReason::FocusLost);
  // The request counts as handled only once the host has accepted the paste.
  if (auto begun = host.BeginPaste(*clipboard); !begun) return begun;
  if (context.outcome != nullptr) context.outcome->handled = true;
  return {};
}

EditState::Result EditState::PasteInPlace(document::EditContext& edit, CommandContext& context, EditHost& host) {
  if (!clipboard) return {};
  host.CancelToolOperation(tools::CancelReason::History);
  // The tool is cancelled before the model is edited, so the paste does not run in the middle of a
  // tool's work.
  Result body = PasteInPlaceBody(context.document->Model(), edit, *clipboard);
  // Without a registered Select tool the pasted elements stay selected all the same.
  if (body) (void)host.ActivateTool(kSelectTool);
  // A failed paste skips the tool change but still passes through here, so its error reaches the
  // host and the caller.
  return FinishCommand(host, context.outcome, std::move(body), ReportCommitted::Yes);
}

EditState::Result EditState::SelectNone(document::EditContext& edit, EditHost& host) {
  if (edit.selection.Elements().empty()) return {};
  host.CancelToolOperation(tools::CancelReason::FocusLost);
  edit.selection.Clear();
  return {};
}

EditState::Result EditState::SelectAll(document::EditContext& edit, CommandContext& context, EditHost& host) {
  // Guides are collected only while the host displays them, so invisible guides do not end up
  // selected.
  const IncludeGuides guides = host.ShowsGuides() ? IncludeGuides::Yes : IncludeGuides::No;
  if (auto applied = ApplyReplacing(edit, CollectSelectableElements(edit.path.Context(), guides)); !applied) {
    return applied;
  }
  // Set after the selection was replaced; a refused selection returns earlier and leaves the
  // outcome alone.
  if (context.outcome != nullptr) context.outcome->handled = true;
  return {};
}

EditState::Result EditState::InvertSelection(document::EditContext& edit, EditHost& host) {
  // Ids go into a hash set so that each candidate is looked up directly instead of scanning the
  // selection again.
  std::unordered_set<std::uint64_t> selected;
  for (const model::DrawingElement& element : edit.selection.Elements()) selected.insert(element.Id().GetValue());
  const IncludeGuides guides = host.ShowsGuides() ? IncludeGuides::Yes : IncludeGuides::No;
  std::vector<model::DrawingElement> inverse = CollectSelectableElements(edit.path.Context(), guides);
  // With elements 1, 2 and 3 selectable and 2 selected, 1 and 3 remain. If everything was selected
  // the list is empty, and applying it clears the selection.
  std::erase_if(inverse, [&](const model::DrawingElement& e) { return selected.contains(e.Id().GetValue()); });
  return ApplyReplacing(edit, inverse);
}

EditState::Result EditState::SelectRelated(std::uint32_t mode, document::EditContext& edit, EditHost& host) {
  // The namespace qualifier is required, because the member function of the same name hides the
  // free function inside this class.
  const std::vector<model::DrawingElement> related = application::SelectRelated(edit, mode, host.HiddenDisplay());
  // Finding nothing keeps the present selection instead of replacing it with an empty one.
  if (related.empty()) return {};
  host.CancelToolOperation(tools::CancelReason::FocusLost);
  return ApplyReplacing(edit, related);
}

}  // namespace application
