// An ascending id list whose removals do not move the list: a removed id stays in its slot,
// marked, until the marked slots make up a quarter of the list, and reading passes them by.
// While every id fits in 32 bits the slots are kept in groups of 64: a full group keeps a line
// through its first and last id and each slot's distance above that line in 0, 1, 2 or 4
// bytes, so that a run of ids or ids at a steady stride cost next to nothing and ids of a
// few interleaved kinds about a byte each, while a slot is still read in constant time. The
// slots after the last full group are kept as they are. A list given a larger id (or the
// invalid one) keeps all its ids in 64 bits from then on.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#include "model/Id.h"
#include "model/src/state/IndexIterator.h"

namespace model::detail {

/// Slots a full group of a 32-bit list holds.
inline constexpr std::size_t kIdGroupSlots = 64;

/// One full group of 64 slots of a 32-bit list: slot k holds
/// base + (k * slope >> 16) + its residual, modulo 2^32, the residuals `width` bytes each.
struct IdGroup {
  /// The id in the group's first slot, so that a search finds its group without decoding.
  std::uint32_t first = 0;
  std::uint32_t base = 0;
  std::uint32_t slope = 0;
  /// Where the residuals start, in 64-byte units, shifted left by two; the low two bits give
  /// their width: 0, 1, 2 or 4 bytes.
  std::uint32_t at = 0;

  [[nodiscard]] static constexpr std::size_t WidthBytes(std::uint32_t code) { return code == 3 ? 4 : code; }
  /// The 64-byte units of the residuals' store up to the end of this group's.
  [[nodiscard]] std::size_t EndUnits() const { return (at >> 2) + WidthBytes(at & 3); }
  [[nodiscard]] std::uint32_t Read(const unsigned char* bytes, std::size_t k) const {
    const std::uint32_t line = base + static_cast<std::uint32_t>((std::uint64_t{k} * slope) >> 16);
    return WithResiduals(bytes, [line, k](auto residual) { return line + residual(k); });
  }
  /// The first of the slots [from, to) whose id is not below `value`, or `to`, for a group
  /// whose ids ascend: a group on its line alone is solved for, others bisected with their
  /// residuals' width fixed.
  [[nodiscard]] std::size_t LowerBound(const unsigned char* bytes, std::size_t from, std::size_t to,
                                       std::uint32_t value) const {
    return WithResiduals(bytes, [this, from, to, value](auto residual) -> std::size_t {
      if constexpr (decltype(residual)::kBytes == 0) {
        // line(k) >= value exactly when k * slope >= (value - base) << 16.
        if (value <= base) return from;
        if (slope == 0) return to;
        const std::uint64_t above = std::uint64_t{value - base} << 16;
        const std::uint64_t k = (above + slope - 1) / slope;
        return static_cast<std::size_t>(std::clamp<std::uint64_t>(k, from, to));
      } else {
        return Bisect(from, to, value, residual);
      }
    });
  }
  /// Writes the ids of the slots [from, to) (to <= 64) to `out`, the residuals' width fixed
  /// for the whole run.
  void Decode(const unsigned char* bytes, std::size_t from, std::size_t to, EntityId* out) const {
    WithResiduals(bytes, [this, from, to, out](auto residual) { DecodeWith(from, to, out, residual); });
  }

 private:
  /// Reads slot k's residual, `Bytes` (0, 1, 2 or 4) wide, from the group's residuals.
  template <std::size_t Bytes>
  struct Residuals {
    static constexpr std::size_t kBytes = Bytes;
    const unsigned char* bytes;
    std::uint32_t operator()(std::size_t k) const {
      if constexpr (Bytes == 0) {
        return 0;
      } else if constexpr (Bytes == 1) {
        return bytes[k];
      } else {
        std::conditional_t<Bytes == 2, std::uint16_t, std::uint32_t> r;
        std::memcpy(&r, bytes + Bytes * k, sizeof r);
        return r;
      }
    }
  };
  /// `use` called with the reader of this group's residuals, their width a constant in it.
  template <class Use>
  std::invoke_result_t<Use&, Residuals<0>> WithResiduals(const unsigned char* bytes, Use use) const {
    const unsigned char* residuals = bytes + (std::size_t{at >> 2} << 6);
    switch (at & 3) {
      case 0:
        return use(Residuals<0>{residuals});
      case 1:
        return use(Residuals<1>{residuals});
      case 2:
        return use(Residuals<2>{residuals});
      default:
        return use(Residuals<4>{residuals});
    }
  }
  template <class Residual>
  void DecodeWith(std::size_t from, std::size_t to, EntityId* out, Residual residual) const {
    for (std::size_t k = from; k < to; ++k) {
      *out++ = EntityId(base + static_cast<std::uint32_t>((std::uint64_t{k} * slope) >> 16) + residual(k));
    }
  }
  template <class Residual>
  [[nodiscard]] std::size_t Bisect(std::size_t from, std::size_t to, std::uint32_t value, Residual residual) const {
    std::size_t count = to - from;
    while (count > 0) {
      const std::size_t half = count / 2;
      const std::size_t k = from + half;
      const std::uint32_t id = base + static_cast<std::uint32_t>((std::uint64_t{k} * slope) >> 16) + residual(k);
      if (id < value) {
        from = k + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return from;
  }
};

/// Reads slot `slot` of a 32-bit list: `groups` full groups whose residuals are in `bytes`,
/// then the slots past them as 32-bit values at `tail`.
[[nodiscard]] inline std::uint32_t ReadGroupedSlot(const IdGroup* groups, std::size_t groupCount,
                                                   const unsigned char* bytes, const unsigned char* tail,
                                                   std::size_t slot) {
  const std::size_t group = slot / kIdGroupSlots;
  const std::size_t k = slot % kIdGroupSlots;
  if (group < groupCount) return groups[group].Read(bytes, k);
  std::uint32_t value;
  std::memcpy(&value, tail + 4 * k, sizeof value);
  return value;
}

/// The first of the slots [low, high) of an ascending 32-bit list kept in groups
/// (ReadGroupedSlot) whose id is not below `value`, or `high`: the groups are bisected by
/// their first ids, then only the one group where the bound falls is read.
[[nodiscard]] inline std::size_t GroupedLowerBound(const IdGroup* groups, std::size_t groupCount,
                                                   const unsigned char* bytes, const unsigned char* tail,
                                                   std::size_t low, std::size_t high, std::uint32_t value) {
  if (low >= high) return low;
  // Group `groupCount` stands for the slots past the full groups.
  const auto firstOf = [&](std::size_t group) {
    if (group < groupCount) return groups[group].first;
    std::uint32_t first;
    std::memcpy(&first, tail, sizeof first);
    return first;
  };
  // The last group from low's whose first id is below `value` (low's own when none is): the
  // groups after it begin at or above `value`, so the bound is in it or at its end.
  std::size_t group = low / kIdGroupSlots;
  std::size_t count = (high - 1) / kIdGroupSlots - group;  // the later groups the range meets
  while (count > 0) {
    const std::size_t half = count / 2;
    if (firstOf(group + half + 1) < value) {
      group += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  const std::size_t start = group * kIdGroupSlots;
  const std::size_t from = std::max(low, start) - start;
  const std::size_t to = std::min(high - start, kIdGroupSlots);
  if (group < groupCount) return start + groups[group].LowerBound(bytes, from, to, value);
  std::size_t slot = from;
  std::size_t left = to - from;
  while (left > 0) {
    const std::size_t half = left / 2;
    std::uint32_t id;
    std::memcpy(&id, tail + 4 * (slot + half), sizeof id);
    if (id < value) {
      slot += half + 1;
      left -= half + 1;
    } else {
      left = half;
    }
  }
  return start + slot;
}

/// A read-only view of a list's slots, removed ones too, in slot order, read as ids. A span
/// of ids converts to it.
class IdSlots {
 public:
  using Iterator = IndexIterator<IdSlots, EntityId>;

  IdSlots() = default;
  IdSlots(std::span<const EntityId> wide) : wide_(wide.data()), size_(wide.size()) {}
  IdSlots(const std::vector<EntityId>& wide) : IdSlots(std::span<const EntityId>(wide)) {}
  /// The slots of a 32-bit list kept in groups (ReadGroupedSlot).
  IdSlots(const IdGroup* groups, std::size_t groupCount, const unsigned char* bytes, const unsigned char* tail,
          std::size_t size)
      : groups_(groups), group_count_(groupCount), bytes_(bytes), tail_(tail), size_(size) {}

  [[nodiscard]] EntityId operator[](std::size_t slot) const {
    if (wide_ != nullptr) return wide_[slot];
    return EntityId(ReadGroupedSlot(groups_, group_count_, bytes_, tail_, slot));
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] EntityId front() const { return (*this)[0]; }
  [[nodiscard]] EntityId back() const { return (*this)[size_ - 1]; }
  [[nodiscard]] Iterator begin() const;
  [[nodiscard]] Iterator end() const;
  /// The first slot whose id is not below `id`, or size(), for ascending slots: as
  /// std::lower_bound over them, but a grouped list reads only one group's slots.
  [[nodiscard]] std::size_t LowerBound(EntityId id) const { return LowerBound(0, size_, id); }
  /// Writes the ids of the slots [from, to) (from <= to <= size()) to `out`, a group at a
  /// time: for walks that read every slot.
  void Read(std::size_t from, std::size_t to, EntityId* out) const {
    if (wide_ != nullptr) {
      std::copy(wide_ + from, wide_ + to, out);
      return;
    }
    while (from < to) {
      const std::size_t group = from / kIdGroupSlots;
      const std::size_t k = from % kIdGroupSlots;
      const std::size_t stop = std::min(to - from + k, kIdGroupSlots);
      if (group < group_count_) {
        groups_[group].Decode(bytes_, k, stop, out);
      } else {
        for (std::size_t slot = k; slot < stop; ++slot) {
          std::uint32_t value;
          std::memcpy(&value, tail_ + 4 * slot, sizeof value);
          out[slot - k] = EntityId(value);
        }
      }
      out += stop - k;
      from += stop - k;
    }
  }
  /// LowerBound within the slots [low, high) (low <= high <= size()): `high` when none is.
  [[nodiscard]] std::size_t LowerBound(std::size_t low, std::size_t high, EntityId id) const {
    if (wide_ != nullptr) return static_cast<std::size_t>(std::lower_bound(wide_ + low, wide_ + high, id) - wide_);
    if (id.GetValue() > std::numeric_limits<std::uint32_t>::max()) return high;  // above every id held
    return GroupedLowerBound(groups_, group_count_, bytes_, tail_, low, high, static_cast<std::uint32_t>(id.GetValue()));
  }

 private:
  /// Set for ids held in 64 bits; null for a grouped 32-bit list (an empty one reads as
  /// grouped).
  const EntityId* wide_ = nullptr;
  const IdGroup* groups_ = nullptr;
  std::size_t group_count_ = 0;
  const unsigned char* bytes_ = nullptr;
  const unsigned char* tail_ = nullptr;
  std::size_t size_ = 0;
};

inline IdSlots::Iterator IdSlots::begin() const { return {*this, 0}; }
inline IdSlots::Iterator IdSlots::end() const { return {*this, size_}; }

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
    if (wide_) return IdSlots(std::span<const EntityId>(words_.data(), count_));
    return IdSlots(groups_.data(), groups_.size(), Bytes(), Bytes() + TailByte(), count_);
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
    Append(id);
  }
  /// Appends the `count` ids from `first` on, as push_back of each would.
  void AppendRun(EntityId first, std::size_t count) {
    if (count == 0) return;
    Admit(EntityId(first.GetValue() + (count - 1)));
    if (wide_) {
      words_.reserve(count_ + count);
      for (std::size_t k = 0; k < count; ++k) Append(EntityId(first.GetValue() + k));
      return;
    }
    auto value = static_cast<std::uint32_t>(first.GetValue());
    for (; count > 0 && TailCount() != 0; --count) AppendNarrow(value++);
    // Whole groups of the run sit on a line of slope one with nothing above it.
    const auto units = static_cast<std::uint32_t>(PayloadUnits());
    for (; count >= kIdGroupSlots; count -= kIdGroupSlots) {
      groups_.push_back(IdGroup{value, value, std::uint32_t{1} << 16, units << 2});
      value += static_cast<std::uint32_t>(kIdGroupSlots);
      count_ += kIdGroupSlots;
    }
    for (; count > 0; --count) AppendNarrow(value++);
  }
  /// Appends `count` ids as push_back of each in turn would: `fill(from, to, out)` writes
  /// the ids [from, to) of them (at most 64) to `out`. The full groups are made in ranges by
  /// `inRanges(n, body)`, which must run body(begin, end) over ranges covering [0, n) once,
  /// possibly at once on several threads; `fill` must then be safe to call from them.
  template <typename Fill, typename InRanges>
  void AppendFilled(std::size_t count, const Fill& fill, const InRanges& inRanges) {
    EntityId stretch[kIdGroupSlots];
    // One by one: the ids up to the next group's start, those past the last full group, and
    // all of them for a wide list or one an id widens.
    const auto pushEach = [&](std::size_t from, std::size_t to) {
      while (from < to) {
        const std::size_t stop = std::min(to, from + kIdGroupSlots);
        fill(from, stop, stretch);
        for (std::size_t k = 0; k < stop - from; ++k) push_back(stretch[k]);
        from = stop;
      }
    };
    const std::size_t head = wide_ ? count : std::min(count, (kIdGroupSlots - TailCount()) % kIdGroupSlots);
    pushEach(0, head);
    const std::size_t groups = wide_ ? 0 : (count - head) / kIdGroupSlots;
    if (groups == 0) {
      pushEach(head, count);
      return;
    }
    // Each new group fitted to its ids, its residuals placed after those before it; the list
    // takes the groups once their residuals are written.
    std::vector<IdGroup> fitted(groups);
    std::atomic<bool> allFit{true};
    const auto idsOf = [&](std::size_t g, std::uint32_t* ids) {
      EntityId read[kIdGroupSlots];
      const std::size_t from = head + g * kIdGroupSlots;
      fill(from, from + kIdGroupSlots, read);
      bool narrow = true;
      for (std::size_t k = 0; k < kIdGroupSlots; ++k) {
        narrow = narrow && Fits(read[k]);
        ids[k] = static_cast<std::uint32_t>(read[k].GetValue());
      }
      return narrow;
    };
    inRanges(groups, [&](std::uint64_t begin, std::uint64_t end) {
      std::uint32_t ids[kIdGroupSlots];
      for (std::uint64_t g = begin; g < end; ++g) {
        if (!idsOf(g, ids)) allFit.store(false, std::memory_order_relaxed);
        fitted[g] = FitGroup(ids, 0);
      }
    });
    if (!allFit.load()) {
      pushEach(head, count);
      return;
    }
    const std::size_t startUnits = PayloadUnits();
    std::size_t units = startUnits;
    for (IdGroup& group : fitted) {
      const std::uint32_t code = group.at & 3;
      group.at = static_cast<std::uint32_t>(units << 2) | code;
      units += IdGroup::WidthBytes(code);
    }
    if (groups_.capacity() < groups_.size() + groups) groups_.reserve(std::max(groups_.size() + groups, 2 * groups_.capacity()));
    words_.resize(units * 8);
    try {
      inRanges(groups, [&](std::uint64_t begin, std::uint64_t end) {
        std::uint32_t ids[kIdGroupSlots];
        for (std::uint64_t g = begin; g < end; ++g) {
          if ((fitted[g].at & 3) == 0) continue;
          idsOf(g, ids);
          WriteResiduals(fitted[g], ids, Bytes() + (std::size_t{fitted[g].at >> 2} << 6));
        }
      });
    } catch (...) {
      words_.resize(startUnits * 8);
      throw;
    }
    groups_.insert(groups_.end(), fitted.begin(), fitted.end());
    count_ += groups * kIdGroupSlots;
    pushEach(head + groups * kIdGroupSlots, count);
  }
  void reserve(std::size_t count) {
    const std::size_t slots = count + removed_;
    if (wide_) {
      words_.reserve(slots);
    } else {
      groups_.reserve(slots / kIdGroupSlots);
      // Words for the slots past the last full group; capacity() counts one slot less than
      // they hold, so that an odd count reads back as itself.
      if (groups_.empty() && slots % kIdGroupSlots != 0) words_.reserve((slots % kIdGroupSlots + 2) / 2);
    }
  }
  /// The slots the list takes without growing its storage, removed ones not counted.
  [[nodiscard]] std::size_t capacity() const {
    std::size_t slots = 0;
    if (wide_) {
      slots = words_.capacity();
    } else {
      const std::size_t tailWords = words_.capacity() - std::min(words_.capacity(), PayloadUnits() * 8);
      slots = groups_.capacity() * kIdGroupSlots + std::min(tailWords == 0 ? 0 : 2 * tailWords - 1, kIdGroupSlots - 1);
    }
    return slots - std::min(slots, std::size_t{removed_});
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
        Append(id);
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
    // Only the slots from the first new id on are written again.
    const std::size_t first = Bisect(0, Count(), between.front());
    const std::vector<EntityId> above = Decoded(first, Count());
    TruncateTo(first);
    std::size_t old = 0;
    std::size_t next = 0;
    while (old < above.size() || next < between.size()) {
      if (next == between.size() || (old < above.size() && !(between[next] < above[old]))) {
        Append(above[old++]);
      } else {
        Append(between[next++]);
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
    if (removed_ >= kCompactAtLeast && removed_ * std::size_t{4} >= Count()) Compact();
    return erased;
  }
  /// Takes `id` out; false when the list does not hold it.
  bool Erase(EntityId id) {
    const std::size_t slot = Bisect(0, Count(), id);
    if (slot == Count() || Get(slot) != id) return false;
    if (IsMarked(slot)) return false;
    if (slot + 1 == Count()) {
      TruncateTo(slot);
      DropMarkedTail();
      return true;
    }
    Mark(slot);
    if (removed_ >= kCompactAtLeast && removed_ * std::size_t{4} >= Count()) Compact();
    return true;
  }

 private:
  static constexpr std::size_t kCompactAtLeast = 32;

  static bool Fits(EntityId id) { return id.GetValue() <= std::numeric_limits<std::uint32_t>::max(); }

  // --- Storage -------------------------------------------------------------------------------
  // A 32-bit list keeps `groups_` for its full groups; `words_` holds, as bytes, the groups'
  // residuals in group order, then the slots past the last full group as 32-bit values. A
  // wide list keeps its ids in `words_` and no groups.
  [[nodiscard]] std::size_t Count() const { return count_; }
  [[nodiscard]] const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(words_.data()); }
  [[nodiscard]] unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(words_.data()); }
  /// The 64-byte units the groups' residuals take.
  [[nodiscard]] std::size_t PayloadUnits() const { return groups_.empty() ? 0 : groups_.back().EndUnits(); }
  [[nodiscard]] std::size_t TailByte() const { return PayloadUnits() * 64; }
  [[nodiscard]] std::size_t TailCount() const { return count_ - groups_.size() * kIdGroupSlots; }
  [[nodiscard]] EntityId Get(std::size_t slot) const {
    if (wide_) return words_[slot];
    return EntityId(Narrow(slot));
  }
  [[nodiscard]] std::uint32_t Narrow(std::size_t slot) const {
    const std::size_t group = slot / kIdGroupSlots;
    if (group < groups_.size()) return groups_[group].Read(Bytes(), slot % kIdGroupSlots);
    std::uint32_t value;
    std::memcpy(&value, Bytes() + TailByte() + 4 * (slot % kIdGroupSlots), sizeof value);
    return value;
  }
  /// Appends `id`, which fits the storage (Admit was called for it or a larger id).
  void Append(EntityId id) {
    if (wide_) {
      words_.push_back(id);
      ++count_;
    } else {
      AppendNarrow(static_cast<std::uint32_t>(id.GetValue()));
    }
  }
  void AppendNarrow(std::uint32_t value) {
    const std::size_t k = TailCount();
    if (k % 2 == 0) words_.emplace_back();
    std::memcpy(Bytes() + TailByte() + 4 * k, &value, sizeof value);
    ++count_;
    if (k + 1 == kIdGroupSlots) Seal();
  }
  /// Turns the 64 slots past the last full group into a group. Kept out of line, so that an
  /// append inlines into its caller's loop.
  [[gnu::noinline]] void Seal() {
    const std::size_t units = PayloadUnits();
    std::uint32_t ids[kIdGroupSlots];
    std::memcpy(ids, Bytes() + units * 64, sizeof ids);
    words_.resize(units * 8);
    const IdGroup group = FitGroup(ids, units);
    groups_.push_back(group);
    const std::size_t width = IdGroup::WidthBytes(group.at & 3);
    if (width == 0) return;
    words_.resize((units + width) * 8);
    WriteResiduals(group, ids, Bytes() + units * 64);
  }
  /// The group of the 64 ids `ids`, its residuals from unit `units` on: the line through the
  /// first and the last id (flat when they descend), lowered to the lowest id below it.
  [[nodiscard]] static IdGroup FitGroup(const std::uint32_t* ids, std::size_t units) {
    const std::uint32_t first = ids[0];
    const std::uint32_t last = ids[kIdGroupSlots - 1];
    const std::uint64_t slope64 = last >= first ? (std::uint64_t{last - first} << 16) / (kIdGroupSlots - 1) : 0;
    const auto slope = static_cast<std::uint32_t>(std::min<std::uint64_t>(slope64, 0xffffffffu));
    std::int64_t low = 0;
    std::int64_t high = 0;
    for (std::size_t k = 0; k < kIdGroupSlots; ++k) {
      const std::int64_t line = std::int64_t{first} + static_cast<std::int64_t>((std::uint64_t{k} * slope) >> 16);
      const std::int64_t above = std::int64_t{ids[k]} - line;
      low = std::min(low, above);
      high = std::max(high, above);
    }
    const std::uint64_t spread = static_cast<std::uint64_t>(high - low);
    const std::uint32_t code = spread == 0 ? 0 : spread <= 0xff ? 1 : spread <= 0xffff ? 2 : 3;
    return IdGroup{first, static_cast<std::uint32_t>(std::int64_t{first} + low), slope,
                   static_cast<std::uint32_t>(units << 2) | code};
  }
  /// Writes the residuals of `group`, fitted to the 64 ids `ids`, to `out`.
  static void WriteResiduals(const IdGroup& group, const std::uint32_t* ids, unsigned char* out) {
    const std::size_t width = IdGroup::WidthBytes(group.at & 3);
    for (std::size_t k = 0; k < kIdGroupSlots; ++k) {
      // What lies above the lowered line, modulo 2^32 as the group reads it.
      const std::uint32_t residual =
          ids[k] - group.base - static_cast<std::uint32_t>((std::uint64_t{k} * group.slope) >> 16);
      if (width == 1) {
        out[k] = static_cast<unsigned char>(residual);
      } else if (width == 2) {
        const auto r = static_cast<std::uint16_t>(residual);
        std::memcpy(out + 2 * k, &r, sizeof r);
      } else {
        std::memcpy(out + 4 * k, &residual, sizeof residual);
      }
    }
  }
  /// Keeps the first `count` slots.
  void TruncateTo(std::size_t count) {
    if (wide_) {
      words_.resize(count);
      count_ = count;
      return;
    }
    if (count >= groups_.size() * kIdGroupSlots) {
      words_.resize(PayloadUnits() * 8 + (count - groups_.size() * kIdGroupSlots + 1) / 2);
      count_ = count;
      return;
    }
    // The group `count` falls in goes back to plain slots.
    const std::size_t group = count / kIdGroupSlots;
    EntityId ids[kIdGroupSlots];
    groups_[group].Decode(Bytes(), 0, count % kIdGroupSlots, ids);
    groups_.resize(group);
    words_.resize(PayloadUnits() * 8);
    count_ = group * kIdGroupSlots;
    for (std::size_t k = 0; k < count % kIdGroupSlots; ++k) AppendNarrow(static_cast<std::uint32_t>(ids[k].GetValue()));
  }
  /// The ids of slots [from, to), marked ones too.
  [[nodiscard]] std::vector<EntityId> Decoded(std::size_t from, std::size_t to) const {
    std::vector<EntityId> ids(to - from);
    Slots().Read(from, to, ids.data());
    return ids;
  }
  void InsertAt(std::size_t slot, EntityId id) {
    Admit(id);
    const std::vector<EntityId> above = Decoded(slot, Count());
    TruncateTo(slot);
    Append(id);
    for (const EntityId moved : above) Append(moved);
  }
  /// The first slot of [low, high) whose id is not below `id` (marked slots included), or
  /// `high`.
  [[nodiscard]] std::size_t Bisect(std::size_t low, std::size_t high, EntityId id) const {
    if (wide_) {
      return static_cast<std::size_t>(std::lower_bound(words_.begin() + static_cast<std::ptrdiff_t>(low),
                                                       words_.begin() + static_cast<std::ptrdiff_t>(high), id) -
                                      words_.begin());
    }
    if (!Fits(id)) return high;  // above every id held
    return GroupedLowerBound(groups_.data(), groups_.size(), Bytes(), Bytes() + TailByte(), low, high,
                             static_cast<std::uint32_t>(id.GetValue()));
  }
  /// Makes the storage hold `id`: a list of 32-bit ids widens when it does not fit.
  void Admit(EntityId id) {
    if (wide_ || Fits(id)) return;
    std::vector<EntityId> wide = Decoded(0, Count());
    wide.reserve(Count() + 1);
    words_ = std::move(wide);
    groups_ = {};
    wide_ = true;
  }
  void Assign(std::vector<EntityId> ids) {
    groups_ = {};
    words_ = {};
    count_ = 0;
    if (std::all_of(ids.begin(), ids.end(), Fits)) {
      wide_ = false;
      groups_.reserve(ids.size() / kIdGroupSlots);
      for (const EntityId id : ids) AppendNarrow(static_cast<std::uint32_t>(id.GetValue()));
    } else {
      count_ = ids.size();
      words_ = std::move(ids);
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
    std::size_t count = Count();
    for (; count != 0 && IsMarked(count - 1); --count) Unmark(count - 1);
    if (count != Count()) TruncateTo(count);
  }
  /// Drops the marked slots: the slots from the first marked one on are written again.
  void Compact() {
    if (removed_ == 0) return;
    const std::size_t first = FirstMarked();
    std::vector<EntityId> live = Decoded(first, Count());
    std::size_t kept = 0;
    for (std::size_t slot = LiveFrom(first); slot < Count(); slot = LiveFrom(slot + 1)) live[kept++] = live[slot - first];
    live.resize(kept);
    TruncateTo(first);
    for (const EntityId id : live) Append(id);
    marks_.clear();
    removed_ = 0;
  }
  /// The first marked slot (some slot is marked).
  [[nodiscard]] std::size_t FirstMarked() const {
    std::size_t word = 0;
    while (marks_[word] == 0) ++word;
    return word * 64 + static_cast<std::size_t>(std::countr_zero(marks_[word]));
  }

  std::vector<IdGroup> groups_;
  std::vector<EntityId> words_;
  std::size_t count_ = 0;
  /// One bit per slot, set for a removed id; slots past its end are unmarked.
  std::vector<std::uint64_t> marks_;
  std::uint32_t removed_ = 0;
  bool wide_ = false;
};

}  // namespace model::detail
