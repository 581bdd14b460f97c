// The check and mend of changed contexts before a save.
#include "model/FaceRepair.h"

#include <vector>

#include "model/ModelOperation.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/FaceMend.h"
#include "model/src/validation/ModelValidator.h"

namespace model {

std::expected<FaceMends, ModelError> MendChangedContexts(Model& model) {
  detail::ModelState& state = *model.State();
  // Mending opens an operation of its own below, which needs that none is active.
  if (state.history->active) return std::unexpected(detail::OperationError("model operations cannot be nested"));
  std::vector<std::uint64_t> contexts;
  // Contexts that no longer exist or were removed are passed over; the index is tested before it
  // is used.
  for (const std::uint64_t context : state.unchecked_contexts) {
    if (context < state.ContextCount() && state.contexts[context].alive) contexts.push_back(context);
  }
  // With nothing wrong, the list is emptied and no operation begins.
  if (contexts.empty() || !detail::ValidateEntities(state, contexts, detail::HoleCheck::Complete)) {
    state.unchecked_contexts.clear();
    return FaceMends{};
  }
  // Structural problems are returned before any write, as mending faces relies on sound records.
  if (std::optional<ModelError> problem = detail::ValidateEntitiesStructure(state, contexts)) {
    return std::unexpected(std::move(*problem));
  }
  std::expected<ModelOperation, ModelError> op = model.BeginOperation("Repair Faces");
  if (!op) return std::unexpected(std::move(op.error()));
  FaceMends mended;
  {
    // The inner scope ends the writer before the result is checked and the operation committed.
    detail::MutationWriter writer(state);
    for (const std::uint64_t context : contexts) {
      if (auto done = detail::MendContextFaces(state, writer, context, mended); !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
    writer.Commit();
  }
  // Mended contexts must pass the same complete check. On failure the list keeps its contexts, so
  // the next call looks at them again.
  if (std::optional<ModelError> problem = detail::ValidateEntities(state, contexts, detail::HoleCheck::Complete)) {
    return std::unexpected(std::move(*problem));
  }
  if (auto committed = op->Commit(); !committed) return std::unexpected(std::move(committed.error()));
  state.unchecked_contexts.clear();
  return mended;
}

}  // namespace model
