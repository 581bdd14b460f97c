// Change sets: construction, per-context lookup and accumulation.
#include "model/ModelChangeSet.h"

#include "model/Model.h"

namespace model {
namespace {

bool SameOwner(const std::weak_ptr<detail::ModelState>& a,
               const std::weak_ptr<detail::ModelState>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

ModelChangeSet::ModelChangeSet(std::weak_ptr<detail::ModelState> state,
                               std::uint64_t revisionBefore, std::uint64_t revisionAfter,
                               std::uint8_t fullRebuild, detail::ChangeCategories categories,
                               std::vector<std::uint64_t>&& contexts,
                               std::map<std::uint64_t, detail::ChangeCategories>&& contextCategories)
    : state_(std::move(state)),
      revision_before_(revisionBefore),
      revision_after_(revisionAfter),
      full_rebuild_(fullRebuild),
      categories_(categories),
      context_categories_(std::move(contextCategories)) {
  contexts_.reserve(contexts.size());
  for (std::uint64_t index : contexts) {
    contexts_.emplace_back(state_, index);
    context_categories_.try_emplace(index, categories_);
  }
  contexts.clear();
}

detail::ChangeCategories ModelChangeSet::CategoriesOf(Entities context) const {
  if (!SameOwner(context.State(), state_)) return 0;
  const auto it = context_categories_.find(context.Context());
  return it == context_categories_.end() ? 0 : it->second;
}

bool ModelChangeSet::IsFor(const Model& model) const {
  const std::weak_ptr<detail::ModelState> other = model.State();
  return SameOwner(state_, other);
}

void ModelChangeSet::Merge(const ModelChangeSet& later) {
  revision_after_ = later.revision_after_;
  full_rebuild_ |= later.full_rebuild_;
  categories_ |= later.categories_;
  for (const auto& [context, categories] : later.context_categories_) {
    context_categories_[context] |= categories;
  }
  MergeContexts(later.contexts_);
}

void ModelChangeSet::MergeContexts(const std::vector<Entities>& later) {
  std::vector<Entities> merged;
  merged.reserve(contexts_.size() + later.size());
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < contexts_.size() || j < later.size()) {
    if (j == later.size() || (i < contexts_.size() && contexts_[i].Context() < later[j].Context())) {
      merged.push_back(contexts_[i++]);
    } else if (i == contexts_.size() || later[j].Context() < contexts_[i].Context()) {
      merged.push_back(later[j++]);
    } else {
      merged.push_back(contexts_[i++]);
      ++j;
    }
  }
  contexts_ = std::move(merged);
}

}  // namespace model
