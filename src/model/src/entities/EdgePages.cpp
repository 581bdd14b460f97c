/*
 * Reads a context's live edges in pages of at most `limit`, walking the ordered id list from
 * `first`. An expired model, an unknown context or a zero limit gives an empty page.
 */
#include "model/EdgePages.h"

#include "model/Entities.h"
#include "model/src/state/ModelState.h"

namespace model {

std::vector<Edge> EdgesFrom(const Entities& context, EntityId first, std::size_t limit) {
  std::vector<Edge> result;
  const std::shared_ptr<detail::ModelState> state = context.State().lock();
  if (!state || context.Context() >= state->contexts.size() || limit == 0) return result;
  const detail::IdList& edges = state->GetList(context.Context(), detail::ContextList::Edges);
  for (auto it = edges.LowerBound(first); it != edges.end() && result.size() < limit; ++it) {
    detail::ConstRecordPtr record = state->entity_table.Find(*it);
    // Deleted edges do not count towards `limit`, so they never shorten a page.
    if (record == nullptr || record->IsDeleted()) continue;
    result.emplace_back(context.State(), *it);
  }
  return result;
}

}  // namespace model
