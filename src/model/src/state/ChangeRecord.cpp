// Accumulation of change records.
#include <algorithm>
#include <iterator>

#include "model/ChangeCategories.h"

namespace model::detail {

ChangeRecord ChangeRecord::Make(std::uint64_t revisionBefore, std::uint64_t revisionAfter,
                                ChangeCategories categories,
                                std::vector<std::uint64_t> contexts,
                                std::map<std::uint64_t, ChangeCategories> contextCategories) {
  ChangeRecord record{revisionBefore, revisionAfter,       false,
                      categories,     std::move(contexts), std::move(contextCategories)};
  for (const std::uint64_t context : record.contexts) {
    record.context_categories.try_emplace(context, categories);
  }
  return record;
}

void ChangeRecord::Merge(const ChangeRecord& later) {
  revision_after = later.revision_after;
  full_rebuild = full_rebuild || later.full_rebuild;
  categories |= later.categories;
  for (const auto& [context, laterCategories] : later.context_categories) {
    context_categories[context] |= laterCategories;
  }
  std::vector<std::uint64_t> united;
  united.reserve(contexts.size() + later.contexts.size());
  std::ranges::set_union(contexts, later.contexts, std::back_inserter(united));
  contexts = std::move(united);
  if (entities && later.entities) {
    std::vector<std::uint64_t> ids;
    ids.reserve(entities->size() + later.entities->size());
    std::ranges::set_union(*entities, *later.entities, std::back_inserter(ids));
    entities = std::move(ids);
  } else {
    entities.reset();
  }
}

}  // namespace model::detail
