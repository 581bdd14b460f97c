// What one commit, undo or redo changed: revisions, categories and the changed contexts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "model/ChangeCategories.h"
#include "model/Entities.h"

namespace model {

class Model;

namespace detail {
class ModelState;
}  // namespace detail

/// Holds its model weakly and may outlive it. Contexts are in ascending index, each listed
/// once and each with an entry in the per-context map.
class ModelChangeSet {
 public:
  /// Takes `contexts` over in the given order; a context without an entry in
  /// `contextCategories` gets the overall categories.
  ModelChangeSet(std::weak_ptr<detail::ModelState> state, std::uint64_t revisionBefore, std::uint64_t revisionAfter,
                 bool fullRebuild, detail::ChangeCategories categories, std::vector<std::uint64_t>&& contexts,
                 std::map<std::uint64_t, detail::ChangeCategories>&& contextCategories);
  /// The change set of a record the model state kept.
  ModelChangeSet(std::weak_ptr<detail::ModelState> state, detail::ChangeRecord record);

  std::uint64_t RevisionBefore() const { return record_.revision_before; }
  std::uint64_t RevisionAfter() const { return record_.revision_after; }
  bool RequiresFullRebuild() const { return record_.full_rebuild; }
  detail::ChangeCategories Categories() const { return record_.categories; }
  const std::vector<Entities>& Contexts() const;
  const std::map<std::uint64_t, detail::ChangeCategories>& ContextCategories() const {
    return record_.context_categories;
  }
  /// The entities whose records or context-list memberships the change wrote, ascending;
  /// unset when not known, and then any entity of the changed contexts may have changed.
  /// The ids a commit created are spelled out on the first call (safe from several threads
  /// at once), so that a set nobody asks has no list of them.
  const std::optional<std::vector<std::uint64_t>>& TouchedEntities() const;
  /// 0 for a context of another model and for a context without an entry.
  detail::ChangeCategories CategoriesOf(Entities context) const;
  /// The change set belongs to `model` (same model state object).
  bool IsFor(const Model& model) const;

  /// Folds a later change set of the same model into this one: the span widens to its
  /// revision after, flags and categories are ORed, contexts united in index order. The
  /// contexts and entities are united when next read, so that a run of merges costs about
  /// what the ids merged do; until then, read a merged set from one thread at a time.
  void Merge(const ModelChangeSet& later);

 private:
  /// Folds what merges left unsettled into the record and makes the context handles.
  void Settle() const;

  /// The record's listed ids and runs as one list, made once; copies of a set share it.
  struct SpelledEntities {
    std::once_flag once;
    std::optional<std::vector<std::uint64_t>> ids;
  };

  std::weak_ptr<detail::ModelState> state_;
  mutable detail::ChangeRecord record_;
  mutable std::vector<Entities> contexts_;
  /// Set while the settled record keeps runs of ids.
  mutable std::shared_ptr<SpelledEntities> spelled_;
  mutable bool settled_ = false;
};

}  // namespace model
