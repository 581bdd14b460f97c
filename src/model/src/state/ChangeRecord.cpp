// Accumulation of change records.
#include <algorithm>
#include <iterator>

#include "model/ChangeCategories.h"

namespace model::detail {
namespace {

// Below this many merged values a record folds nothing in: sorting a few thousand ids is
// cheaper than folding each small merge.
constexpr std::size_t kFoldAtLeast = 4096;

/// Folds `merged` (any order, repeats) into the ascending `settled` and empties it.
void Fold(std::vector<std::uint64_t>& settled, std::vector<std::uint64_t>& merged) {
  if (merged.empty()) return;
  // Sorting and removing repeats first gives the union below its two ascending, repeat-free
  // inputs, so an id present in both lists comes out once.
  std::ranges::sort(merged);
  merged.erase(std::ranges::unique(merged).begin(), merged.end());
  if (settled.empty()) {
    settled.swap(merged);
  } else {
    std::vector<std::uint64_t> united;
    united.reserve(settled.size() + merged.size());
    std::ranges::set_union(settled, merged, std::back_inserter(united));
    settled = std::move(united);
  }
  merged.clear();
}

/// Folds once the merged values outnumber the settled ones (and kFoldAtLeast), so that each
/// fold's cost is paid for by the merges since the last.
void FoldIfLarge(std::vector<std::uint64_t>& settled, std::vector<std::uint64_t>& merged) {
  // With 100 settled values the fold waits for 4097 merged ones, with 10000 settled for 10001.
  if (merged.size() > std::max(kFoldAtLeast, settled.size())) Fold(settled, merged);
}

template <typename T>
void Append(std::vector<T>& to, const std::vector<T>& values) {
  to.insert(to.end(), values.begin(), values.end());
}

/// Sorts `runs` and joins those that overlap or touch, dropping empty ones.
void FoldRuns(std::vector<IdRun>& runs, std::size_t& settled) {
  // An inverted run has to go as well as an empty one, since ExpandedSettledEntities adds up end -
  // first in unsigned arithmetic.
  std::erase_if(runs, [](const IdRun& run) { return run.first >= run.end; });
  std::ranges::sort(runs, {}, &IdRun::first);
  std::size_t out = 0;
  for (const IdRun& run : runs) {
    // Runs are half-open, so [3,5) and [5,8) join into [3,8). The max keeps the longer end when
    // one run lies inside another, as [4,6) in [3,10).
    if (out > 0 && run.first <= runs[out - 1].end) {
      runs[out - 1].end = std::max(runs[out - 1].end, run.end);
    } else {
      runs[out++] = run;
    }
  }
  runs.resize(out);
  settled = out;
}

}  // namespace

ChangeRecord ChangeRecord::Make(std::uint64_t revisionBefore, std::uint64_t revisionAfter, ChangeCategories categories,
                                std::vector<std::uint64_t> contexts,
                                std::map<std::uint64_t, ChangeCategories> contextCategories) {
  ChangeRecord record;
  record.revision_before = revisionBefore;
  record.revision_after = revisionAfter;
  record.categories = categories;
  record.contexts = std::move(contexts);
  record.context_categories = std::move(contextCategories);
  for (const std::uint64_t context : record.contexts) {
    // An entry the caller passed in keeps its categories; only contexts without one get the
    // record's own.
    record.context_categories.try_emplace(context, categories);
  }
  return record;
}

// `later` must follow this record: its end revision replaces this one's, while revision_before
// stays.
void ChangeRecord::Merge(const ChangeRecord& later) {
  revision_after = later.revision_after;
  full_rebuild = full_rebuild || later.full_rebuild;
  categories |= later.categories;
  for (const auto& [context, laterCategories] : later.context_categories) {
    context_categories[context] |= laterCategories;
  }
  Append(merged_contexts, later.contexts);
  Append(merged_contexts, later.merged_contexts);
  FoldIfLarge(contexts, merged_contexts);
  // A record without an entity list makes the merged one lack it too, and later merges do not
  // bring it back.
  if (entities && later.entities) {
    Append(merged_entities, *later.entities);
    Append(merged_entities, later.merged_entities);
    FoldIfLarge(*entities, merged_entities);
    Append(entity_runs, later.entity_runs);
    // entity_runs still contains its settled runs, hence the factor of two: with 5000 settled,
    // folding starts once the total passes 10000.
    if (entity_runs.size() > std::max(kFoldAtLeast, 2 * settled_runs)) FoldRuns(entity_runs, settled_runs);
  } else {
    entities.reset();
    merged_entities = {};
    entity_runs = {};
    settled_runs = 0;
  }
}

void ChangeRecord::Settle() {
  Fold(contexts, merged_contexts);
  if (entities) Fold(*entities, merged_entities);
  // Merge appends runs without raising settled_runs, so differing counts mean some are not folded
  // yet.
  if (settled_runs != entity_runs.size()) FoldRuns(entity_runs, settled_runs);
}

std::optional<std::vector<std::uint64_t>> ChangeRecord::ExpandedEntities() {
  Settle();
  return ExpandedSettledEntities();
}

// Expects a settled record: ids still in merged_entities would be left out, and the walk relies on
// ascending ids and ascending, disjoint runs. Returns nullopt when the record has no entity list.
std::optional<std::vector<std::uint64_t>> ChangeRecord::ExpandedSettledEntities() const {
  if (!entities) return std::nullopt;
  if (entity_runs.empty()) return entities;
  std::vector<std::uint64_t> expanded;
  std::size_t runIds = 0;
  // An upper bound for the reserve, as an id both listed and inside a run counts twice.
  for (const IdRun& run : entity_runs) runIds += run.end - run.first;
  expanded.reserve(entities->size() + runIds);
  auto listed = entities->begin();
  // Merges both in ascending order: ids 2, 5, 9 with run [4,7) give 2, then 4, 5, 6, then 9, the
  // listed 5 being skipped as covered by the run.
  for (const IdRun& run : entity_runs) {
    for (; listed != entities->end() && *listed < run.first; ++listed) expanded.push_back(*listed);
    for (std::uint64_t id = run.first; id < run.end; ++id) expanded.push_back(id);
    while (listed != entities->end() && *listed < run.end) ++listed;
  }
  expanded.insert(expanded.end(), listed, entities->end());
  return expanded;
}

}  // namespace model::detail
