// An ascending id list whose removals do not move the list: a removed id stays in its slot,
// marked, until the marked slots make up a quarter of the list, and reading passes them by.
// The ids are kept in 32 bits while every one fits; a list given a larger id (or the invalid
// one) keeps all its ids in 64 bits from then on.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

#include "model/Id.h"

namespace model::detail {

/// A read-only view of a list's slots, removed ones too, in slot order: ids held in 32 or
/// 64 bits, read as ids. A span of ids converts to it.
class IdSlots {
 public:
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = EntityId;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = EntityId;

    Iterator() = default;
    reference operator*() const { return At(slot_); }
    reference operator[](difference_type n) const {
      return At(static_cast<std::size_t>(static_cast<difference_type>(slot_) + n));
    }
    Iterator& operator++() {
      ++slot_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++slot_;
      return before;
    }
    Iterator& operator--() {
      --slot_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --slot_;
      return before;
    }
    Iterator& operator+=(difference_type n) {
      slot_ = static_cast<std::size_t>(static_cast<difference_type>(slot_) + n);
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.slot_) - static_cast<difference_type>(b.slot_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.slot_ == b.slot_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.slot_ <=> b.slot_; }

   private:
    friend class IdSlots;
    Iterator(const std::uint32_t* narrow, const EntityId* wide, std::size_t slot)
        : narrow_(narrow), wide_(wide), slot_(slot) {}
    [[nodiscard]] EntityId At(std::size_t slot) const {
      return narrow_ != nullptr ? EntityId(narrow_[slot]) : wide_[slot];
    }
    const std::uint32_t* narrow_ = nullptr;
    const EntityId* wide_ = nullptr;
    std::size_t slot_ = 0;
  };

  IdSlots() = default;
  IdSlots(std::span<const EntityId> wide) : wide_(wide.data()), size_(wide.size()) {}
  IdSlots(const std::vector<EntityId>& wide) : IdSlots(std::span<const EntityId>(wide)) {}
  IdSlots(std::span<const std::uint32_t> narrow) : narrow_(narrow.data()), size_(narrow.size()) {}

  [[nodiscard]] EntityId operator[](std::size_t slot) const {
    return narrow_ != nullptr ? EntityId(narrow_[slot]) : wide_[slot];
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] EntityId front() const { return (*this)[0]; }
  [[nodiscard]] EntityId back() const { return (*this)[size_ - 1]; }
  [[nodiscard]] Iterator begin() const { return {narrow_, wide_, 0}; }
  [[nodiscard]] Iterator end() const { return {narrow_, wide_, size_}; }

 private:
  /// Null unless the ids are held in 32 bits (an empty narrow list reads as wide).
  const std::uint32_t* narrow_ = nullptr;
  const EntityId* wide_ = nullptr;
  std::size_t size_ = 0;
};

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
    using reference = EntityId;
    /// `it->` reads the id through a copy.
    struct Arrow {
      EntityId id;
      const EntityId* operator->() const { return &id; }
    };
    using pointer = Arrow;

    Iterator() = default;
    reference operator*() const { return list_->Get(slot_); }
    Arrow operator->() const { return {list_->Get(slot_)}; }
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
  IdList(std::initializer_list<EntityId> ids) { Assign(std::vector<EntityId>(ids)); }
  explicit IdList(std::vector<EntityId> ids) { Assign(std::move(ids)); }
  IdList& operator=(std::vector<EntityId> ids) {
    Assign(std::move(ids));
    marks_.clear();
    removed_ = 0;
    return *this;
  }

  // --- Reading ------------------------------------------------------------------------------
  [[nodiscard]] Iterator begin() const { return {this, removed_ == 0 ? 0 : LiveFrom(0)}; }
  [[nodiscard]] Iterator end() const { return {this, Count()}; }
  [[nodiscard]] std::size_t size() const { return Count() - removed_; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] EntityId front() const { return *begin(); }
  /// The last slot is never a marked one.
  [[nodiscard]] EntityId back() const { return Get(Count() - 1); }
  /// Whether the ascending list holds `id` (bisection, unless `id` is past the last id, as a
  /// new entity's is).
  [[nodiscard]] bool Contains(EntityId id) const {
    if (Count() == 0 || back() < id) return false;
    const std::size_t at = Bisect(0, Count(), id);
    return at != Count() && Get(at) == id && !IsMarked(at);
  }
  /// The first id not below `id`, for a walk from there on (bisection).
  [[nodiscard]] Iterator LowerBound(EntityId id) const {
    const std::size_t slot = Bisect(0, Count(), id);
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
      if (from == Count()) break;
      if (Get(from) == id && !IsMarked(from)) held.push_back(id);
    }
    return held;
  }

  // --- Reading slot by slot, for a cursor kept between calls (a slot keeps its place until
  // the list changes) ---------------------------------------------------------------------------
  [[nodiscard]] std::size_t SlotCount() const { return Count(); }
  /// Whether the id in `slot` was removed (and is to be passed by).
  [[nodiscard]] bool IsRemovedSlot(std::size_t slot) const { return removed_ != 0 && IsMarked(slot); }
  [[nodiscard]] EntityId AtSlot(std::size_t slot) const { return Get(slot); }
  /// Every slot, removed ones too: for fetching records ahead of a walk by slot. Valid until
  /// the list changes.
  [[nodiscard]] IdSlots Slots() const {
    return wide_ ? IdSlots(std::span<const EntityId>(wide_ids_)) : IdSlots(std::span<const std::uint32_t>(narrow_ids_));
  }
  /// The first slot from `slot` on that holds an id, or the slot count.
  [[nodiscard]] std::size_t LiveSlotFrom(std::size_t slot) const {
    return removed_ == 0 ? std::min(slot, Count()) : LiveFrom(slot);
  }
  friend bool operator==(const IdList& a, const IdList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const IdList& a, const std::vector<EntityId>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

  // --- Writing as they stand -----------------------------------------------------------------
  void push_back(EntityId id) {
    Admit(id);
    if (wide_) {
      wide_ids_.push_back(id);
    } else {
      narrow_ids_.push_back(static_cast<std::uint32_t>(id.GetValue()));
    }
  }
  /// Appends the `count` ids from `first` on, as push_back of each would.
  void AppendRun(EntityId first, std::size_t count) {
    if (count == 0) return;
    Admit(EntityId(first.GetValue() + (count - 1)));
    const std::size_t at = Count();
    ResizeTo(at + count);
    if (wide_) {
      for (std::size_t k = 0; k < count; ++k) wide_ids_[at + k] = EntityId(first.GetValue() + k);
    } else {
      const auto value = static_cast<std::uint32_t>(first.GetValue());
      for (std::size_t k = 0; k < count; ++k) narrow_ids_[at + k] = value + static_cast<std::uint32_t>(k);
    }
  }
  void reserve(std::size_t count) {
    if (wide_) {
      wide_ids_.reserve(count + removed_);
    } else {
      narrow_ids_.reserve(count + removed_);
    }
  }
  [[nodiscard]] std::size_t capacity() const {
    return (wide_ ? wide_ids_.capacity() : narrow_ids_.capacity()) - removed_;
  }
  void clear() { *this = std::vector<EntityId>{}; }

  // --- Writing an ascending list ----------------------------------------------------------
  /// Puts `id` in its place; false when the list holds it already.
  bool Insert(EntityId id) {
    if (Count() == 0 || back() < id) {
      push_back(id);
      return true;
    }
    std::size_t slot = Bisect(0, Count(), id);
    if (Get(slot) == id) {
      if (!IsMarked(slot)) return false;
      Unmark(slot);
      return true;
    }
    if (removed_ != 0) {
      Compact();
      slot = Bisect(0, Count(), id);
    }
    InsertAt(slot, id);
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
    if (!ids.empty()) Admit(ids.back());  // the largest: the others fit when it does
    std::vector<EntityId> added;
    std::vector<EntityId> between;
    std::size_t from = 0;  // where the last search ended
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const EntityId id = ids[i];
      if (i > 0 && ids[i - 1] == id) continue;
      if (Count() == 0 || back() < id) {
        push_back(id);
        added.push_back(id);
        continue;
      }
      from = SlotNotBelow(from, id);
      if (Get(from) == id) {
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
    std::size_t old = Count();
    ResizeTo(old + between.size());
    std::size_t out = Count();
    std::size_t next = between.size();
    while (next > 0) {
      if (old > 0 && between[next - 1] < Get(old - 1)) {
        --out;
        --old;
        Put(out, Get(old));
      } else {
        Put(--out, between[--next]);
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
      if (from == Count() || Get(from) != id || IsMarked(from)) continue;
      Mark(from);
      erased.push_back(id);
    }
    DropMarkedTail();
    if (removed_ >= kCompactAtLeast && removed_ * 4 >= Count()) Compact();
    return erased;
  }
  /// Takes `id` out; false when the list does not hold it.
  bool Erase(EntityId id) {
    const std::size_t slot = Bisect(0, Count(), id);
    if (slot == Count() || Get(slot) != id) return false;
    if (IsMarked(slot)) return false;
    if (slot + 1 == Count()) {
      ResizeTo(slot);
      DropMarkedTail();
      return true;
    }
    Mark(slot);
    if (removed_ >= kCompactAtLeast && removed_ * 4 >= Count()) Compact();
    return true;
  }

 private:
  static constexpr std::size_t kCompactAtLeast = 32;

  static bool Fits(EntityId id) { return id.GetValue() <= std::numeric_limits<std::uint32_t>::max(); }

  // --- Storage: 32-bit ids until one does not fit -------------------------------------------
  [[nodiscard]] std::size_t Count() const { return wide_ ? wide_ids_.size() : narrow_ids_.size(); }
  [[nodiscard]] EntityId Get(std::size_t slot) const { return wide_ ? wide_ids_[slot] : EntityId(narrow_ids_[slot]); }
  /// `id` fits the storage (Admit was called for it or a larger id).
  void Put(std::size_t slot, EntityId id) {
    if (wide_) {
      wide_ids_[slot] = id;
    } else {
      narrow_ids_[slot] = static_cast<std::uint32_t>(id.GetValue());
    }
  }
  void ResizeTo(std::size_t count) {
    if (wide_) {
      wide_ids_.resize(count);
    } else {
      narrow_ids_.resize(count);
    }
  }
  void InsertAt(std::size_t slot, EntityId id) {
    Admit(id);
    if (wide_) {
      wide_ids_.insert(wide_ids_.begin() + static_cast<std::ptrdiff_t>(slot), id);
    } else {
      narrow_ids_.insert(narrow_ids_.begin() + static_cast<std::ptrdiff_t>(slot),
                         static_cast<std::uint32_t>(id.GetValue()));
    }
  }
  /// The first slot of [low, high) whose id is not below `id` (marked slots included), or
  /// `high`.
  [[nodiscard]] std::size_t Bisect(std::size_t low, std::size_t high, EntityId id) const {
    if (wide_) {
      return static_cast<std::size_t>(std::lower_bound(wide_ids_.begin() + static_cast<std::ptrdiff_t>(low),
                                                       wide_ids_.begin() + static_cast<std::ptrdiff_t>(high), id) -
                                      wide_ids_.begin());
    }
    if (!Fits(id)) return high;  // above every id held
    return static_cast<std::size_t>(std::lower_bound(narrow_ids_.begin() + static_cast<std::ptrdiff_t>(low),
                                                     narrow_ids_.begin() + static_cast<std::ptrdiff_t>(high),
                                                     static_cast<std::uint32_t>(id.GetValue())) -
                                    narrow_ids_.begin());
  }
  /// Makes the storage hold `id`: a list of 32-bit ids widens when it does not fit.
  void Admit(EntityId id) {
    if (wide_ || Fits(id)) return;
    wide_ids_.reserve(std::max(narrow_ids_.capacity(), narrow_ids_.size() + 1));
    for (const std::uint32_t value : narrow_ids_) wide_ids_.emplace_back(value);
    narrow_ids_ = {};
    wide_ = true;
  }
  void Assign(std::vector<EntityId> ids) {
    if (std::all_of(ids.begin(), ids.end(), Fits)) {
      std::vector<std::uint32_t> narrow;
      narrow.reserve(ids.size());
      for (const EntityId id : ids) narrow.push_back(static_cast<std::uint32_t>(id.GetValue()));
      narrow_ids_ = std::move(narrow);
      wide_ids_ = {};
      wide_ = false;
    } else {
      wide_ids_ = std::move(ids);
      narrow_ids_ = {};
      wide_ = true;
    }
  }

  /// The first slot from `from` on whose id is not below `id` (marked slots included): a
  /// search widening in doubling steps from `from`, then a bisection, so that a run of
  /// ascending ids costs about one merge with the list and a single id a few bisections.
  [[nodiscard]] std::size_t SlotNotBelow(std::size_t from, EntityId id) const {
    const std::size_t count = Count();
    std::size_t low = std::min(from, count);
    std::size_t high = low;
    for (std::size_t step = 1; high < count && Get(high) < id; step *= 2) {
      low = high + 1;
      high = from + step;
    }
    high = std::min(high, count);
    return Bisect(std::min(low, high), high, id);
  }

  [[nodiscard]] bool IsMarked(std::size_t slot) const {
    const std::size_t word = slot >> 6;
    return word < marks_.size() && ((marks_[word] >> (slot & 63)) & 1) != 0;
  }
  /// The first unmarked slot from `slot` on, or the slot count.
  [[nodiscard]] std::size_t LiveFrom(std::size_t slot) const {
    const std::size_t count = Count();
    while (slot < count) {
      const std::size_t word = slot >> 6;
      if (word >= marks_.size()) return slot;
      const std::uint64_t bits = marks_[word] >> (slot & 63);
      if ((bits & 1) == 0) return slot;
      slot += static_cast<std::size_t>(std::countr_one(bits));
    }
    return count;
  }
  void Mark(std::size_t slot) {
    if ((slot >> 6) >= marks_.size()) marks_.resize((Count() + 63) / 64, 0);
    marks_[slot >> 6] |= std::uint64_t{1} << (slot & 63);
    ++removed_;
  }
  void Unmark(std::size_t slot) {
    marks_[slot >> 6] &= ~(std::uint64_t{1} << (slot & 63));
    --removed_;
  }
  void DropMarkedTail() {
    while (Count() != 0 && IsMarked(Count() - 1)) {
      Unmark(Count() - 1);
      ResizeTo(Count() - 1);
    }
  }
  void Compact() {
    if (removed_ == 0) return;
    std::size_t out = 0;
    for (std::size_t slot = LiveFrom(0); slot < Count(); slot = LiveFrom(slot + 1)) Put(out++, Get(slot));
    ResizeTo(out);
    marks_.clear();
    removed_ = 0;
  }

  /// Ascending for the state's lists; marked slots among them. One of the two is in use:
  /// `narrow_ids_` while every id fits in 32 bits, `wide_ids_` once `wide_` is set.
  std::vector<std::uint32_t> narrow_ids_;
  std::vector<EntityId> wide_ids_;
  bool wide_ = false;
  /// One bit per slot, set for a removed id; slots past its end are unmarked.
  std::vector<std::uint64_t> marks_;
  std::size_t removed_ = 0;
};

}  // namespace model::detail
