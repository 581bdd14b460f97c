// Change sets: construction from the state's change record, per-context lookup and
// accumulation.
#include "model/ModelChangeSet.h"

#include "model/Model.h"
#include "model/src/state/Resolve.h"

namespace model {

ModelChangeSet::ModelChangeSet(std::weak_ptr<detail::ModelState> state, std::uint64_t revisionBefore,
                               std::uint64_t revisionAfter, bool fullRebuild, detail::ChangeCategories categories,
                               std::vector<std::uint64_t>&& contexts,
                               std::map<std::uint64_t, detail::ChangeCategories>&& contextCategories)
    : ModelChangeSet(std::move(state), detail::ChangeRecord::Make(revisionBefore, revisionAfter, categories,
                                                                  std::move(contexts), std::move(contextCategories))) {
  // Set after the delegated constructor, since ChangeRecord::Make takes no such flag.
  record_.full_rebuild = fullRebuild;
  contexts.clear();
}

ModelChangeSet::ModelChangeSet(std::weak_ptr<detail::ModelState> state, detail::ChangeRecord record)
    : state_(std::move(state)), record_(std::move(record)) {
  Settle();
}

detail::ChangeCategories ModelChangeSet::CategoriesOf(Entities context) const {
  // A context of another model yields 0, the same answer as a context the record does not list.
  // Without this test an equal index in a different model would match.
  if (!detail::SameModel(context.State(), state_)) return 0;
  const auto it = record_.context_categories.find(context.Context());
  return it == record_.context_categories.end() ? 0 : it->second;
}

bool ModelChangeSet::IsFor(const Model& model) const { return detail::SameModel(state_, model.State()); }

const std::vector<Entities>& ModelChangeSet::Contexts() const {
  if (!settled_) Settle();
  return contexts_;
}

const std::optional<std::vector<std::uint64_t>>& ModelChangeSet::TouchedEntities() const {
  if (!settled_) Settle();
  // spelled_ exists only when Settle put the expansion off; otherwise the record already holds the
  // full list.
  if (!spelled_) return record_.entities;
  // Only reads the settled record, which nothing writes until a merge.
  std::call_once(spelled_->once, [this] { spelled_->ids = record_.ExpandedSettledEntities(); });
  return spelled_->ids;
}

void ModelChangeSet::Merge(const ModelChangeSet& later) {
  record_.Merge(later.record_);
  // The expanded ids describe the record before the merge, so they are dropped, and the next read
  // of Contexts or TouchedEntities settles again.
  spelled_.reset();
  settled_ = false;
}

void ModelChangeSet::Settle() const {
  record_.Settle();
  // A once_flag cannot be rearmed, so each settling starts without the old holder and makes a
  // fresh one if needed.
  spelled_.reset();
  if (!record_.entity_runs.empty()) {
    std::uint64_t runIds = 0;
    for (const detail::IdRun& run : record_.entity_runs) runIds += run.end - run.first;
    // Runs are half-open. With 3 listed ids, a run from 10 to 20 stands for 10 and is left for
    // later; with 12 listed ids it is expanded at once and the runs are cleared.
    if (record_.entities && runIds > record_.entities->size()) {
      // Spelled out when first read: the runs stand for most of the ids.
      spelled_ = std::make_shared<SpelledEntities>();
    } else {
      record_.entities = record_.ExpandedSettledEntities();
      record_.entity_runs.clear();
      record_.settled_runs = 0;
    }
  }
  contexts_.clear();
  contexts_.reserve(record_.contexts.size());
  for (const std::uint64_t index : record_.contexts) contexts_.emplace_back(state_, index);
  settled_ = true;
}

}  // namespace model
