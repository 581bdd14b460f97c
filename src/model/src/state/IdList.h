// An ascending id list whose removals do not move the list: a removed id stays in its slot,
// marked, until the marked slots make up a quarter of the list, and reading passes them by.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "model/Id.h"

namespace model::detail {

/// The ids read in slot order, marked slots left out. The state keeps its lists ascending
/// without repeats; `push_back` and the assignment take ids as they stand, so that a loader
/// or a test can store a list the validator must refuse.
class IdList {
 public:
  class Iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = EntityId;
    using difference_type = std::ptrdiff_t;
    using pointer = const EntityId*;
    using reference = const EntityId&;

    Iterator() = default;
    reference operator*() const { return list_->ids_[slot_]; }
    pointer operator->() const { return &list_->ids_[slot_]; }
    Iterator& operator++() {
      slot_ = list_->removed_ == 0 ? slot_ + 1 : list_->LiveFrom(slot_ + 1);
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() {
      do {
        --slot_;
      } while (list_->removed_ != 0 && list_->IsMarked(slot_));
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.slot_ == b.slot_; }

   private:
    friend class IdList;
    Iterator(const IdList* list, std::size_t slot) : list_(list), slot_(slot) {}
    const IdList* list_ = nullptr;
    std::size_t slot_ = 0;
  };
  using const_iterator = Iterator;
  using iterator = Iterator;
  using value_type = EntityId;
  using size_type = std::size_t;

  IdList() = default;
  IdList(std::initializer_list<EntityId> ids) : ids_(ids) {}
  explicit IdList(std::vector<EntityId> ids) : ids_(std::move(ids)) {}
  IdList& operator=(std::vector<EntityId> ids) {
    ids_ = std::move(ids);
    marks_.clear();
    removed_ = 0;
    return *this;
  }

  // --- Reading ------------------------------------------------------------------------------
  [[nodiscard]] Iterator begin() const { return {this, removed_ == 0 ? 0 : LiveFrom(0)}; }
  [[nodiscard]] Iterator end() const { return {this, ids_.size()}; }
  [[nodiscard]] std::size_t size() const { return ids_.size() - removed_; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] EntityId front() const { return *begin(); }
  /// The last slot is never a marked one.
  [[nodiscard]] EntityId back() const { return ids_.back(); }
  /// Whether the ascending list holds `id` (bisection, unless `id` is past the last id, as a
  /// new entity's is).
  [[nodiscard]] bool Contains(EntityId id) const {
    if (ids_.empty() || ids_.back() < id) return false;
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    return at != ids_.end() && *at == id && !IsMarked(static_cast<std::size_t>(at - ids_.begin()));
  }
  /// The first id not below `id`, for a walk from there on (bisection).
  [[nodiscard]] Iterator LowerBound(EntityId id) const {
    const auto slot = static_cast<std::size_t>(std::lower_bound(ids_.begin(), ids_.end(), id) - ids_.begin());
    return {this, removed_ == 0 ? slot : LiveFrom(slot)};
  }
  [[nodiscard]] std::vector<EntityId> ToVector() const { return {begin(), end()}; }
  /// The ids of the ascending `ids` that the list holds, in their order, found in one walk;
  /// repeats in `ids` stay repeats.
  [[nodiscard]] std::vector<EntityId> HeldAscending(std::span<const EntityId> ids) const {
    std::vector<EntityId> held;
    std::size_t from = 0;
    for (const EntityId id : ids) {
      from = SlotNotBelow(from, id);
      if (from == ids_.size()) break;
      if (ids_[from] == id && !IsMarked(from)) held.push_back(id);
    }
    return held;
  }

  // --- Reading slot by slot, for a cursor kept between calls (a slot keeps its place until
  // the list changes) ---------------------------------------------------------------------------
  [[nodiscard]] std::size_t SlotCount() const { return ids_.size(); }
  /// Whether the id in `slot` was removed (and is to be passed by).
  [[nodiscard]] bool IsRemovedSlot(std::size_t slot) const { return removed_ != 0 && IsMarked(slot); }
  [[nodiscard]] EntityId AtSlot(std::size_t slot) const { return ids_[slot]; }
  /// Every slot, removed ones too: for fetching records ahead of a walk by slot.
  [[nodiscard]] std::span<const EntityId> Slots() const { return ids_; }
  /// The first slot from `slot` on that holds an id, or the slot count.
  [[nodiscard]] std::size_t LiveSlotFrom(std::size_t slot) const {
    return removed_ == 0 ? std::min(slot, ids_.size()) : LiveFrom(slot);
  }
  friend bool operator==(const IdList& a, const IdList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const IdList& a, const std::vector<EntityId>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

  // --- Writing as they stand -----------------------------------------------------------------
  void push_back(EntityId id) { ids_.push_back(id); }
  void reserve(std::size_t count) { ids_.reserve(count + removed_); }
  [[nodiscard]] std::size_t capacity() const { return ids_.capacity() - removed_; }
  void clear() { *this = std::vector<EntityId>{}; }

  // --- Writing an ascending list ----------------------------------------------------------
  /// Puts `id` in its place; false when the list holds it already.
  bool Insert(EntityId id) {
    if (ids_.empty() || ids_.back() < id) {
      ids_.push_back(id);
      return true;
    }
    auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    const auto slot = static_cast<std::size_t>(at - ids_.begin());
    if (*at == id) {
      if (!IsMarked(slot)) return false;
      Unmark(slot);
      return true;
    }
    if (removed_ != 0) {
      Compact();
      at = std::lower_bound(ids_.begin(), ids_.end(), id);
    }
    ids_.insert(at, id);
    return true;
  }
  /// Puts every id of `ids` that the list lacks in its place; returns those ids, ascending.
  /// Ascending `ids` are taken in one walk; others are sorted first.
  std::vector<EntityId> InsertAscending(std::span<const EntityId> ids) {
    if (!std::is_sorted(ids.begin(), ids.end())) {
      std::vector<EntityId> sorted(ids.begin(), ids.end());
      std::sort(sorted.begin(), sorted.end());
      return InsertAscending(sorted);
    }
    std::vector<EntityId> added;
    std::vector<EntityId> between;
    std::size_t from = 0;  // where the last search ended
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const EntityId id = ids[i];
      if (i > 0 && ids[i - 1] == id) continue;
      if (ids_.empty() || ids_.back() < id) {
        ids_.push_back(id);
        added.push_back(id);
        continue;
      }
      from = SlotNotBelow(from, id);
      if (ids_[from] == id) {
        if (!IsMarked(from)) continue;
        Unmark(from);
      } else {
        between.push_back(id);
      }
      added.push_back(id);
    }
    if (between.empty()) return added;
    Compact();
    // Merged from the back: only the ids above the first new one move.
    std::size_t old = ids_.size();
    ids_.resize(old + between.size());
    std::size_t out = ids_.size();
    std::size_t next = between.size();
    while (next > 0) {
      if (old > 0 && between[next - 1] < ids_[old - 1]) {
        ids_[--out] = ids_[--old];
      } else {
        ids_[--out] = between[--next];
      }
    }
    return added;
  }
  /// Takes every id of the ascending `ids` that the list holds out in one walk; returns those
  /// ids in the order given. Any order is taken, at the price of a search from the start for
  /// each id that breaks it.
  std::vector<EntityId> EraseAscending(std::span<const EntityId> ids) {
    std::vector<EntityId> erased;
    std::size_t from = 0;  // every slot before it holds an id below the next one
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const EntityId id = ids[i];
      if (i > 0 && !(ids[i - 1] < id)) from = 0;
      from = SlotNotBelow(from, id);
      if (from == ids_.size() || ids_[from] != id || IsMarked(from)) continue;
      Mark(from);
      erased.push_back(id);
    }
    DropMarkedTail();
    if (removed_ >= kCompactAtLeast && removed_ * 4 >= ids_.size()) Compact();
    return erased;
  }
  /// Takes `id` out; false when the list does not hold it.
  bool Erase(EntityId id) {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (at == ids_.end() || *at != id) return false;
    const auto slot = static_cast<std::size_t>(at - ids_.begin());
    if (IsMarked(slot)) return false;
    if (slot + 1 == ids_.size()) {
      ids_.pop_back();
      DropMarkedTail();
      return true;
    }
    Mark(slot);
    if (removed_ >= kCompactAtLeast && removed_ * 4 >= ids_.size()) Compact();
    return true;
  }

 private:
  static constexpr std::size_t kCompactAtLeast = 32;

  /// The first slot from `from` on whose id is not below `id` (marked slots included): a
  /// search widening in doubling steps from `from`, then a bisection, so that a run of
  /// ascending ids costs about one merge with the list and a single id a few bisections.
  [[nodiscard]] std::size_t SlotNotBelow(std::size_t from, EntityId id) const {
    std::size_t low = std::min(from, ids_.size());
    std::size_t high = low;
    for (std::size_t step = 1; high < ids_.size() && ids_[high] < id; step *= 2) {
      low = high + 1;
      high = from + step;
    }
    high = std::min(high, ids_.size());
    return static_cast<std::size_t>(
        std::lower_bound(ids_.begin() + static_cast<std::ptrdiff_t>(low),
                         ids_.begin() + static_cast<std::ptrdiff_t>(high), id) -
        ids_.begin());
  }

  [[nodiscard]] bool IsMarked(std::size_t slot) const {
    const std::size_t word = slot >> 6;
    return word < marks_.size() && ((marks_[word] >> (slot & 63)) & 1) != 0;
  }
  /// The first unmarked slot from `slot` on, or the slot count.
  [[nodiscard]] std::size_t LiveFrom(std::size_t slot) const {
    while (slot < ids_.size()) {
      const std::size_t word = slot >> 6;
      if (word >= marks_.size()) return slot;
      const std::uint64_t bits = marks_[word] >> (slot & 63);
      if ((bits & 1) == 0) return slot;
      slot += static_cast<std::size_t>(std::countr_one(bits));
    }
    return ids_.size();
  }
  void Mark(std::size_t slot) {
    if ((slot >> 6) >= marks_.size()) marks_.resize((ids_.size() + 63) / 64, 0);
    marks_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    ++removed_;
  }
  void Unmark(std::size_t slot) {
    marks_[slot >> 6] &= ~(std::uint64_t{1} << (slot & 63));
    --removed_;
  }
  void DropMarkedTail() {
    while (!ids_.empty() && IsMarked(ids_.size() - 1)) {
      Unmark(ids_.size() - 1);
      ids_.pop_back();
    }
  }
  void Compact() {
    if (removed_ == 0) return;
    std::size_t out = 0;
    for (std::size_t slot = LiveFrom(0); slot < ids_.size(); slot = LiveFrom(slot + 1)) {
      ids_[out++] = ids_[slot];
    }
    ids_.resize(out);
    marks_.clear();
    removed_ = 0;
  }

  /// Ascending for the state's lists; marked slots among them.
  std::vector<EntityId> ids_;
  /// One bit per slot, set for a removed id; slots past its end are unmarked.
  std::vector<std::uint64_t> marks_;
  std::size_t removed_ = 0;
};

}  // namespace model::detail
