// The edit state's wrappers of the geometry commands: make faces, divide, soften, edge
// flags, intersect and the solid operations.
#include <algorithm>
#include <utility>

#include "application/EdgeCommands.h"
#include "application/EditState.h"
#include "application/GeometryCommands.h"
#include "application/IntersectCommands.h"
#include "application/SolidCommands.h"

namespace application {
namespace {

using Result = std::expected<void, document::DocumentError>;

/// The common shape: a refusal or nothing to do returns at once; otherwise the tool
/// operation is cancelled, the body runs and the session synchronises.
template <typename Body>
Result RunChecked(std::expected<bool, document::DocumentError> available, CommandContext& context, EditHost& host,
                  ReportCommitted report, Body&& body) {
  // The caller has already evaluated the availability check as an argument, so a refusal or a
  // plain false ends the command before the running tool is touched. A refusal keeps its own
  // error, while false counts as success.
  if (!available) return std::unexpected(std::move(available.error()));
  if (!*available) return {};
  // The body runs only as an argument of FinishCommand, which puts it after this cancel. Moving
  // the body's call above this line would let a geometry command change the model while a tool
  // operation is still open.
  host.CancelToolOperation(tools::CancelReason::History);
  return FinishCommand(host, context.outcome, body(), report);
}

// Order counts here: the same two elements listed the other way round compare as different. The
// size test comes first because std::equal is given no end for b and would read past it if b were
// shorter.
bool SameElements(const std::vector<model::DrawingElement>& a, const std::vector<model::DrawingElement>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

Result EditState::MakeFaces(document::EditContext& edit, CommandContext& context, EditHost& host) {
  // The selection is copied before RunChecked cancels the tool operation, so the body works on the
  // elements that were selected when the command arrived. The other wrappers below take their copy
  // for the same reason.
  const std::vector<model::DrawingElement> selected = edit.selection.Elements();
  model::Model& model = context.document->Model();
  return RunChecked(CanMakeFaces(edit), context, host, ReportCommitted::Yes,
                    [&] { return MakeFacesFromSelection(model, edit, selected); });
}

Result EditState::DivideEdges(const DivideEdgesAction& action, document::EditContext& edit, CommandContext& context,
                              EditHost& host) {
  const std::vector<model::DrawingElement> selected = edit.selection.Elements();
  model::Model& model = context.document->Model();
  return RunChecked(CanEditEdges(edit), context, host, ReportCommitted::Yes,
                    [&] { return DivideSelectedEdges(model, edit, selected, action.segments); });
}

Result EditState::SoftenEdges(const SoftenEdgesAction& action, document::EditContext& edit, CommandContext& context,
                              EditHost& host) {
  model::Model& model = context.document->Model();
  const std::vector<model::DrawingElement> selected = edit.selection.Elements();
  // A soften may replace the previous one only if that one was on this model, nothing has moved
  // the revision since, and the same elements are selected in the same order. For example, a
  // record at revision 12 allows amending while the model is still at 12; once it is at 13, the
  // next soften becomes a new step.
  const bool mayAmend = softenRecord && softenRecord->modelId == model.GetId() &&
                        softenRecord->revision == model.GetRevision() && SameElements(softenSelection, selected);
  const std::optional<std::uint64_t> amendRevision =
      mayAmend ? std::optional<std::uint64_t>(model.GetRevision()) : std::nullopt;
  // RunChecked also succeeds when there was nothing to do, so its result cannot tell whether the
  // model changed. Comparing this number with the revision afterwards can.
  const std::uint64_t revisionBefore = model.GetRevision();
  Result result = RunChecked(CanEditEdges(edit), context, host, ReportCommitted::No, [&] {
    return SoftenSelectedEdges(model, edit.path.Context(), selected, action, amendRevision);
  });
  // The record is dropped after every run, including a refused or failed one, and is set again
  // only by the test below. It therefore never describes a soften older than the latest call.
  softenRecord.reset();
  softenSelection.clear();
  // An amending run needs only success to keep its record, whether or not the revision number
  // moved. A run that was not amending must also have changed the revision, so an empty run leaves
  // no record behind.
  if (result && (mayAmend || model.GetRevision() != revisionBefore)) {
    // The revision is read after the command has finished, because the next call compares the
    // model with the state this one left.
    softenRecord = SoftenRecord{model.GetId(), model.GetRevision()};
    softenSelection = selected;
  }
  return result;
}

Result EditState::SetEdgeFlags(const SetEdgesSoftAction& action, document::EditContext& edit, CommandContext& context,
                               EditHost& host) {
  const std::vector<model::DrawingElement> selected = edit.selection.Elements();
  model::Model& model = context.document->Model();
  return RunChecked(CanEditEdges(edit), context, host, ReportCommitted::No,
                    [&] { return SetSelectedEdgeFlags(model, selected, action.soft, action.smooth); });
}

Result EditState::IntersectFaces(const IntersectFacesAction& action, document::EditContext& edit,
                                 CommandContext& context, EditHost& host) {
  const std::vector<model::DrawingElement> selected = edit.selection.Elements();
  model::Model& model = context.document->Model();
  return RunChecked(CanIntersectFaces(edit), context, host, ReportCommitted::Yes, [&] {
    // The scope arrives as a plain number, and IntersectScopeFrom turns anything above 1 into the
    // Context scope.
    return IntersectSelectedFaces(model, edit, selected, IntersectScopeFrom(action.scope));
  });
}

Result EditState::CombineSolids(const CombineSolidsAction& action, document::EditContext& edit,
                                CommandContext& context, EditHost& host) {
  const std::vector<model::DrawingElement> selected = edit.selection.Elements();
  model::Model& model = context.document->Model();
  const std::uint32_t operation = action.combination;
  auto available = CanCombineSolids(edit, operation);
  // A refusal from CanCombineSolids skips this block and is returned by RunChecked. Only a check
  // that gave an answer may be dereferenced in the next line.
  if (action.fromMainMenu && available) {
    // From the main menu, a selection that cannot be combined at once starts the matching solid
    // tool instead of ending in an error or in silence. Combining goes ahead directly only when
    // the selection is available and no solid problem is described for it.
    const bool direct = *available && !DescribeSolidProblem(model, edit);
    if (!direct) return host.ActivateTool(SolidToolFor(operation));
  }
  // Requests from elsewhere come here without the solid test, so an unavailable selection ends
  // quietly as success and other problems are left to the body to report.
  return RunChecked(std::move(available), context, host, ReportCommitted::Yes,
                    [&] { return CombineSelectedSolids(model, edit, selected, operation); });
}

}  // namespace application
