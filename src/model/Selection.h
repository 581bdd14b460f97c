// The selection: the selected drawing elements of one document, in selection order, within
// the drawing context where they were selected. Changing it is not a model edit: no
// operation, no journal, no undo.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "model/Entity.h"
#include "model/InstancePath.h"
#include "model/ModelError.h"

namespace model {
namespace detail {
class SelectionIds;
}
class ModelChangeSet;

/// How Selection::Apply combines the given elements with the selected ones.
enum class SelectionMode : std::uint32_t {
  Replace = 0,  // the given elements become the selection
  Add = 1,      // the given elements are added
  Remove = 2,   // the given elements are removed
  Toggle = 3,   // given elements that were selected are removed, the others added
};

/// Holds element handles weakly: elements may go stale (erased, moved out of the context)
/// and stay until Prune, Add, Apply, SelectOnly, SetContext to another context or Clear
/// drops them. No two elements are equal handles. Refusals are code 0 errors: "selected
/// element does not belong to the active context" naming the element, or "selection
/// context must be a valid leafless path". Membership goes through an index of the ids
/// beside the ordered list, so that k additions cost O(k) while the model stays unchanged.
/// A copy shares the list and the index with its original until either changes, so that a
/// snapshot of a large selection costs nothing until the next change.
class Selection {
 public:
  /// A path with a leaf is replaced by its parent; one whose parent cannot be taken (an
  /// invalid path) leaves the selection without a context, refusing every addition.
  explicit Selection(InstancePath context);
  /// Copies share the list; moves are copies, so that a moved-from selection stays usable.
  Selection(const Selection&) = default;
  Selection& operator=(const Selection&) = default;

  /// @name Changing the selection
  /// @{
  /// Prunes first; true when the element was appended, false when already selected.
  [[nodiscard]] std::expected<bool, ModelError> Add(const DrawingElement& element);
  /// True when the element was selected; no membership test, no pruning.
  bool Remove(const DrawingElement& element);
  /// Removes a selected element (false), else adds it as Add does (true or the error).
  [[nodiscard]] std::expected<bool, ModelError> Toggle(DrawingElement element);
  /// The selection becomes exactly `element`; on refusal nothing changes.
  [[nodiscard]] std::expected<void, ModelError> SelectOnly(DrawingElement element);
  /// Combines `elements` with the selection by `mode`, each element once, keeping the
  /// current order and appending in the given order; stale elements are dropped. When any
  /// given element is refused nothing changes.
  [[nodiscard]] std::expected<void, ModelError> Apply(const std::vector<DrawingElement>& elements, SelectionMode mode);
  /// Drops, keeping order, every element that no longer belongs to the active context.
  void Prune();
  /// Prunes as Prune does, after `changes` brought the model to its current revision. When
  /// every element was seen belonging at the revision the changes start from, only the
  /// selected elements they touched are looked at; otherwise (or with null) all are.
  void Prune(const ModelChangeSet* changes);
  /// Moves to another valid leafless context, dropping the elements; the same context
  /// keeps them. A refused path changes nothing.
  [[nodiscard]] std::expected<void, ModelError> SetContext(InstancePath context);
  void Clear();
  /// @}

  /// @name Queries
  /// @{
  /// Handle equality; stale elements count.
  bool Contains(const DrawingElement& element) const;
  /// In selection order, unpruned.
  const std::vector<DrawingElement>& Elements() const { return *elements_; }
  /// Raised by every call that changes the elements or their order, and by no other, so that
  /// readers can tell a changed selection without copying it. Values are unique across
  /// selections (a copy keeps its original's): a selection assigned in place of another never
  /// repeats a revision the other showed.
  std::uint64_t Revision() const { return revision_; }
  /// The drawing context the elements belong to; empty when the selection has none.
  const std::optional<InstancePath>& Context() const { return context_; }
  /// The curve or arc curve whose edges are exactly the selected elements, in any order.
  std::optional<Curve> SelectedCurve() const;
  /// Every element lies in the active context (true for none; false without a context).
  /// Answered from the fact the selection keeps while it holds, that is while neither the
  /// selection nor its model has changed since every element was last seen belonging; walked
  /// otherwise.
  bool AllInContext() const;
  /// How many selected elements are of `kind`, stale ones included; kept with every change,
  /// so that a check of the kinds selected walks nothing.
  std::uint64_t CountOf(EntityKind kind) const;
  /// @}

 private:
  /// The element lies in the active context: valid leafless context that contains it.
  bool Belongs(const DrawingElement& element) const;
  /// The context model's generation while no writer of it is open; empty otherwise (also
  /// when the context or its model is gone).
  std::optional<std::uint64_t> SettledGeneration() const;
  /// Prune, unless the kept fact says every element still belongs.
  void PruneIfModelChanged();
  /// The kept fact holds: every element belonged at this revision and the model's current
  /// settled generation.
  bool AllInContextKnown() const;
  /// Makes `elements` the selection, raising the revision when that changes anything.
  void Assign(std::vector<DrawingElement> elements);
  /// Rebuilds the id index and the kind counts from the list.
  void Reindex();
  void CountKind(EntityKind kind, bool added);
  /// The list and the index, copied first when a copy of the selection still shares them.
  std::vector<DrawingElement>& OwnElements();
  detail::SelectionIds& OwnIds();
  /// The block a copy held when a change last took one of its own. Once no copy holds it any
  /// more, the next change fills it again instead of a new block, so that changes to a large
  /// selection reuse memory already in place. A copy of the selection starts without one.
  template <typename T>
  struct Spare {
    std::shared_ptr<T> block;
    Spare() = default;
    Spare(const Spare&) {}
    Spare& operator=(const Spare&) { return *this; }
  };
  /// The spare block when nothing else holds it any more, else a new empty one.
  template <typename T>
  static std::shared_ptr<T> TakeSpare(Spare<T>& spare);
  void DropSpares();
  /// A new revision after a change that kept every element in the context.
  void ChangedBelonging();
  /// Every element was seen belonging just now.
  void SeenBelonging();
  /// The selected elements `changes` touched, when they are all that may have stopped
  /// belonging; empty when every element has to be looked at.
  std::optional<std::vector<std::uint64_t>> SuspectsOf(const ModelChangeSet& changes) const;
  /// Drops the elements for which `gone` holds, raising the revision when any is dropped.
  template <typename Gone>
  void DropWhere(Gone gone);

  /// Empty for a selection built from an invalid path with a leaf.
  std::optional<InstancePath> context_;
  /// Never null; shared with copies until one of them changes.
  std::shared_ptr<std::vector<DrawingElement>> elements_;
  /// The ids of `elements_`; every element is of the context's model. Shared like the list.
  std::shared_ptr<detail::SelectionIds> ids_;
  Spare<std::vector<DrawingElement>> spareElements_;
  Spare<detail::SelectionIds> spareIds_;
  std::uint64_t revision_ = 0;
  /// Selected elements by kind index.
  std::array<std::uint64_t, 16> kinds_{};
  /// At this revision of the selection and generation (and revision) of its model every
  /// element belonged to the context.
  struct Belonging {
    std::uint64_t revision = 0;
    std::uint64_t generation = 0;
    std::uint64_t modelRevision = 0;
  };
  std::optional<Belonging> belonging_;
};

}  // namespace model
