// The session's navigation and close-context commands, and the edit path's revalidation.
#include <utility>

#include "application/src/session/SessionData.h"
#include "tools/SelectTool.h"

namespace application {

using document::DocumentError;
using document::DocumentErrorCode;

// Moves the edit path: into a navigation target, out to the parent, or wherever revalidation
// against the model leaves it. Navigate and LeaveContext check access first and cancel the running
// tool operation before they move the path, whereas RevalidateEditPath cancels it only after
// Revalidate returns true. In Navigate the target is validated before anything is touched, so a
// refused or unchanged target leaves the tool running. Making groups unique yields the path that
// is then applied in place of the requested one.
std::expected<void, DocumentError> DocumentSession::Data::Navigate(const model::InstancePath& target,
                                                                   NavigationMode mode, OutlinerClickMode clickMode) {
  if (auto access = CheckSessionAccess(Availability(), AccessKind::Editable); !access) return access;
  SessionDocument& record = *documentState;
  model::Model& model = record.document.Model();
  auto plan = ContextNavigation::ValidateTarget(model, record.editContext, view, target, mode, clickMode);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (plan->unchanged) return {};
  CancelToolOperation(tools::CancelReason::FocusLost);
  auto path = ContextNavigation::MakeGroupsUnique(model, *plan);
  if (!path) return Fail(DocumentErrorCode::kFailed, std::move(path.error().message));
  std::expected<void, DocumentError> applied =
      navigation.Apply(record.editContext, model, view, *path, *plan, clickMode);
  // Entering a context ends with the select tool active, but only if the path was applied; a
  // failure to activate it becomes the command's result.
  if (applied && mode == NavigationMode::Enter) applied = ActivateTool(tools::SelectTool::kId);
  // Groups made unique on the way stay so even when the Outliner's selection failed.
  return FinishCommand(*this, &outcome, std::move(applied), ReportCommitted::No);
}

std::expected<void, DocumentError> DocumentSession::Data::LeaveContext() {
  if (auto access = CheckSessionAccess(Availability(), AccessKind::Editable); !access) return access;
  document::EditContext& context = documentState->editContext;
  // At the root there is no parent: the call succeeds and does not disturb the running tool.
  std::optional<model::InstancePath> parent = context.path.Parent();
  if (!parent) return {};
  CancelToolOperation(tools::CancelReason::FocusLost);
  navigation.SetEditPath(context, view, *parent);
  return {};
}

void DocumentSession::Data::RevalidateEditPath(const model::ModelChangeSet* changes) {
  if (!documentState) return;
  if (navigation.Revalidate(documentState->editContext, documentState->document.Model(), view, changes)) {
    CancelToolOperation(tools::CancelReason::FocusLost);
  }
}

const ContextNavigation& DocumentSession::Navigation() const { return data_->navigation; }

model::InstancePath DocumentSession::EditPath() const {
  // Without a document the result is a default path rather than an error.
  if (!data_->documentState) return {};
  return data_->documentState->editContext.path;
}

}  // namespace application
