// The last steps of a geometry command: the results become a new selection on the edit
// path, the operation commits, and only then the document's selection is replaced.
#pragma once

#include <expected>
#include <vector>

#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"

namespace application::detail {

/// `failure` turns a model error into the command's error; a failure leaves the operation
/// open for its owner to abort and the selection as it was.
template <typename Failure>
[[nodiscard]] std::expected<void, document::DocumentError> CommitSelecting(model::ModelOperation& operation,
                                                                         document::EditContext& edit,
                                                                         const std::vector<model::DrawingElement>& results,
                                                                         Failure&& failure) {
  model::Selection chosen(edit.path);
  if (auto applied = chosen.Apply(results, model::SelectionMode::Replace); !applied) {
    return std::unexpected(failure(applied.error()));
  }
  if (auto committed = operation.Commit(); !committed) return std::unexpected(failure(committed.error()));
  edit.selection = std::move(chosen);
  return {};
}

}  // namespace application::detail
