// Finishing commands and resolving the edit binding.
#include "application/CommandFramework.h"

#include <utility>

namespace application {

// Ends a command by synchronizing the host and choosing the result to report, and turns an edit
// path into a binding only while that path still fits the model and the selection. The body's
// result arrives as an argument, so the body has already run when Synchronize is called.
// Synchronize also runs after a failed body, and its own error takes precedence over the body's.
std::expected<void, document::DocumentError> FinishCommand(
    EditHost& host, InputOutcome* outcome, std::expected<void, document::DocumentError>&& bodyResult,
    ReportCommitted reportCommitted) {
  auto synchronized = host.Synchronize();
  // Marked even when synchronizing failed, because the body's success is already a fact by then.
  if (reportCommitted == ReportCommitted::Yes && bodyResult && outcome != nullptr) {
    outcome->handled = true;
    outcome->committed = true;
  }
  if (!synchronized) return synchronized;
  return std::move(bodyResult);
}

std::optional<EditBinding> ResolveEditPath(model::Model& model, model::Selection& selection,
                                           const model::InstancePath& editPath) {
  if (!editPath.IsValid() || editPath.HasLeaf()) return std::nullopt;
  if (!selection.Context() || !(*selection.Context() == editPath)) return std::nullopt;
  model::InstancePath walked = editPath;
  // Climbs parent by parent and gives up at a missing one. The path reached at the end must equal
  // the root of `model`, so a path that belongs elsewhere yields no binding.
  while (!walked.IsRoot()) {
    std::optional<model::InstancePath> parent = walked.Parent();
    if (!parent) return std::nullopt;
    walked = std::move(*parent);
  }
  auto root = model::InstancePath::Root(model);
  if (!root || !(walked == *root)) return std::nullopt;
  return EditBinding{model, selection, editPath};
}

}  // namespace application
