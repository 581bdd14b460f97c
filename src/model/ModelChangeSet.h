// What one commit, undo or redo changed: revisions, categories and the changed contexts.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
  ModelChangeSet(std::weak_ptr<detail::ModelState> state, std::uint64_t revisionBefore,
                 std::uint64_t revisionAfter, std::uint8_t fullRebuild,
                 detail::ChangeCategories categories, std::vector<std::uint64_t>&& contexts,
                 std::map<std::uint64_t, detail::ChangeCategories>&& contextCategories);

  std::uint64_t RevisionBefore() const { return revision_before_; }
  std::uint64_t RevisionAfter() const { return revision_after_; }
  bool RequiresFullRebuild() const { return full_rebuild_ != 0; }
  detail::ChangeCategories Categories() const { return categories_; }
  const std::vector<Entities>& Contexts() const { return contexts_; }
  const std::map<std::uint64_t, detail::ChangeCategories>& ContextCategories() const {
    return context_categories_;
  }
  /// 0 for a context of another model and for a context without an entry.
  detail::ChangeCategories CategoriesOf(Entities context) const;
  /// The change set belongs to `model` (same model state object).
  bool IsFor(const Model& model) const;

  /// Folds a later change set of the same model into this one: the span widens to its
  /// revision after, flags and categories are ORed, contexts united in index order.
  void Merge(const ModelChangeSet& later);

 private:
  void MergeContexts(const std::vector<Entities>& later);

  std::weak_ptr<detail::ModelState> state_;
  std::uint64_t revision_before_ = 0;
  std::uint64_t revision_after_ = 0;
  std::uint8_t full_rebuild_ = 0;
  detail::ChangeCategories categories_ = 0;
  std::vector<Entities> contexts_;
  std::map<std::uint64_t, detail::ChangeCategories> context_categories_;
};

}  // namespace model
