// The id lists of face records: a vector of ids whose first few sit in the record itself, so
// that the common face (one loop) needs no heap block of its own, and a list of three or more
// slots takes no more than its ids. Loops keep compact ids (CompactIds.h).
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/Check.h"
#include "model/Id.h"

namespace model::detail {

/// Behaves as `std::vector<EntityId>` does for the calls the records make (iterators are
/// pointers, copies are deep, comparison is element-wise), with up to `kInline` ids held in
/// place and more on the heap. Any write may move the ids: iterators and pointers into the
/// list stay valid only until the next write, as a vector's after a reallocation.
///
/// A list of three or more ids in place takes no bytes beyond its slots: an unused slot holds
/// `kUnusedSlot`, and a list on the heap keeps its block, its size and its capacity in the
/// first two slots and `kHeapMark` in the last. The two values sit just below the invalid id,
/// past any id a table reaches; a list given either of them keeps its ids on the heap, where
/// they are plain ids. A list of one id in place takes its one slot too: on the heap, the
/// slot holds the block's address tagged by `kHeapTag` in its top two bits, and the block
/// keeps the size and the capacity in a word ahead of the ids; an id with those top bits, or
/// `kUnusedSlot`, keeps its list on the heap. A list of two keeps a size and a capacity
/// beside its slots.
template <std::size_t kInline>
class InlineIds {
  static_assert(kInline >= 1, "an inline list holds at least one id in place");
  static_assert(kInline < 256, "an inline list is kept small");

 public:
  using value_type = EntityId;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = EntityId&;
  using const_reference = const EntityId&;
  using pointer = EntityId*;
  using const_pointer = const EntityId*;
  using iterator = EntityId*;
  using const_iterator = const EntityId*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  /// Slot values a list held in place cannot hold as ids (see the class comment).
  static constexpr std::uint64_t kUnusedSlot = EntityId::kInvalidValue - 1;
  static constexpr std::uint64_t kHeapMark = EntityId::kInvalidValue - 2;
  /// The top two bits of a one-slot list's slot while its ids are on the heap.
  static constexpr std::uint64_t kHeapTag = std::uint64_t{1} << 62;
  static constexpr std::uint64_t kTagMask = std::uint64_t{3} << 62;
  /// Whether the list keeps its size and heap block in its slots.
  static constexpr bool kPacked = kInline >= 3;
  /// Whether the list keeps its heap block in its one slot and its size in the block.
  static constexpr bool kSingle = kInline == 1;
  /// Whether the list keeps its size and capacity beside its slots.
  static constexpr bool kCounted = !kPacked && !kSingle;

  InlineIds() noexcept { SetEmptyInline(); }
  explicit InlineIds(size_type count, EntityId value = EntityId()) : InlineIds() { assign(count, value); }
  InlineIds(std::initializer_list<EntityId> ids) : InlineIds() { assign(ids.begin(), ids.end()); }
  template <std::input_iterator It>
  InlineIds(It first, It last) : InlineIds() {
    assign(first, last);
  }
  InlineIds(const std::vector<EntityId>& ids) : InlineIds() { assign(ids.begin(), ids.end()); }  // NOLINT: converts as a vector copies
  InlineIds(const InlineIds& other) : InlineIds() { assign(other.begin(), other.end()); }
  InlineIds(InlineIds&& other) noexcept { TakeFrom(other); }
  ~InlineIds() { Release(); }

  InlineIds& operator=(const InlineIds& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  InlineIds& operator=(InlineIds&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  InlineIds& operator=(const std::vector<EntityId>& ids) {
    assign(ids.begin(), ids.end());
    return *this;
  }
  InlineIds& operator=(std::initializer_list<EntityId> ids) {
    assign(ids.begin(), ids.end());
    return *this;
  }

  // --- Reading -------------------------------------------------------------------------------
  [[nodiscard]] EntityId* data() noexcept { return OnHeap() ? Heap() : Local(); }
  [[nodiscard]] const EntityId* data() const noexcept { return OnHeap() ? Heap() : Local(); }
  [[nodiscard]] iterator begin() noexcept { return data(); }
  [[nodiscard]] iterator end() noexcept { return data() + size(); }
  [[nodiscard]] const_iterator begin() const noexcept { return data(); }
  [[nodiscard]] const_iterator end() const noexcept { return data() + size(); }
  [[nodiscard]] const_iterator cbegin() const noexcept { return begin(); }
  [[nodiscard]] const_iterator cend() const noexcept { return end(); }
  [[nodiscard]] reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  [[nodiscard]] reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  [[nodiscard]] const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  [[nodiscard]] const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  [[nodiscard]] size_type size() const noexcept {
    if constexpr (kPacked) {
      if (OnHeap()) return Word(1) & 0xffff'ffffu;
      size_type count = 0;
      while (count < kInline && Word(count) != kUnusedSlot) ++count;
      return count;
    } else if constexpr (kSingle) {
      if (OnHeap()) return *Block() & 0xffff'ffffu;
      return Word(0) != kUnusedSlot ? 1 : 0;
    } else {
      return counts_.size;
    }
  }
  [[nodiscard]] bool empty() const noexcept {
    if constexpr (kPacked || kSingle) {
      return OnHeap() ? size() == 0 : Word(0) == kUnusedSlot;
    } else {
      return counts_.size == 0;
    }
  }
  [[nodiscard]] size_type capacity() const noexcept { return OnHeap() ? HeapCapacity() : kInline; }
  [[nodiscard]] static constexpr size_type max_size() noexcept { return std::numeric_limits<std::uint32_t>::max(); }
  EntityId& operator[](size_type i) noexcept { return data()[i]; }
  const EntityId& operator[](size_type i) const noexcept { return data()[i]; }
  EntityId& at(size_type i) {
    if (i >= size()) throw std::out_of_range("InlineIds::at");
    return data()[i];
  }
  const EntityId& at(size_type i) const {
    if (i >= size()) throw std::out_of_range("InlineIds::at");
    return data()[i];
  }
  EntityId& front() noexcept { return data()[0]; }
  const EntityId& front() const noexcept { return data()[0]; }
  EntityId& back() noexcept { return data()[size() - 1]; }
  const EntityId& back() const noexcept { return data()[size() - 1]; }
  /// The bytes of the heap block, 0 while the ids sit in place.
  [[nodiscard]] std::size_t HeapBytes() const noexcept {
    return OnHeap() ? (HeapCapacity() + kHeaderWords) * sizeof(EntityId) : 0;
  }
  [[nodiscard]] std::vector<EntityId> ToVector() const { return {begin(), end()}; }
  operator std::span<const EntityId>() const noexcept { return {data(), size()}; }  // NOLINT: reads as a span

  // --- Writing -------------------------------------------------------------------------------
  void reserve(size_type count) {
    if (count > capacity()) Grow(count);
  }
  void shrink_to_fit() {
    const size_type count = size();
    if (!OnHeap() || HeapCapacity() == count) return;
    if (count <= kInline && FitsInPlace(Heap(), Heap() + count)) {
      EntityId* heap = Heap();
      SetEmptyInline();
      std::uninitialized_copy_n(heap, count, Local());
      SetSize(count);
      FreeIds(heap);
      return;
    }
    Reallocate(std::max<size_type>(count, kInline + 1));
  }
  void clear() noexcept { SetSize(0); }
  void push_back(EntityId id) {
    const size_type count = size();
    if (count == capacity() || !FitsInPlace(id)) Grow(count + 1);
    data()[count] = id;
    SetSize(count + 1);
  }
  EntityId& emplace_back(EntityId id) {
    push_back(id);
    return back();
  }
  template <typename... Args>
  EntityId& emplace_back(Args&&... args) {
    return emplace_back(EntityId(std::forward<Args>(args)...));
  }
  void pop_back() noexcept { SetSize(size() - 1); }
  void resize(size_type count, EntityId value = EntityId()) {
    const size_type old = size();
    if (count > old && !FitsInPlace(value)) Grow(count);
    reserve(count);
    if (count > old) std::fill(data() + old, data() + count, value);
    SetSize(count);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      const auto count = static_cast<size_type>(std::distance(first, last));
      SetSize(0);
      reserve(count);
      if (!FitsInPlace(first, last)) Grow(count);
      std::copy(first, last, data());
      SetSize(count);
    } else {
      SetSize(0);
      for (; first != last; ++first) push_back(*first);
    }
  }
  void assign(size_type count, EntityId value) {
    SetSize(0);
    resize(count, value);
  }
  void assign(std::initializer_list<EntityId> ids) { assign(ids.begin(), ids.end()); }

  iterator insert(const_iterator at, EntityId id) { return insert(at, size_type{1}, id); }
  iterator insert(const_iterator at, size_type count, EntityId id) {
    const size_type slot = Slot(at);
    if (count > 0 && !FitsInPlace(id)) Grow(size() + count);
    OpenGap(slot, count);
    std::fill_n(data() + slot, count, id);
    return data() + slot;
  }
  template <std::forward_iterator It>
  iterator insert(const_iterator at, It first, It last) {
    const size_type slot = Slot(at);
    // The source may lie in this list: copied out before the gap moves it.
    const std::vector<EntityId> ids(first, last);
    if (!FitsInPlace(ids.begin(), ids.end())) Grow(size() + ids.size());
    OpenGap(slot, ids.size());
    std::copy(ids.begin(), ids.end(), data() + slot);
    return data() + slot;
  }
  iterator insert(const_iterator at, std::initializer_list<EntityId> ids) { return insert(at, ids.begin(), ids.end()); }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type from = Slot(first);
    const size_type to = Slot(last);
    const size_type count = size();
    std::copy(data() + to, data() + count, data() + from);
    SetSize(count - (to - from));
    return data() + from;
  }
  void swap(InlineIds& other) noexcept {
    InlineIds held(std::move(other));
    other = std::move(*this);
    *this = std::move(held);
  }

  /// As std::erase and std::erase_if do for a vector; found by argument lookup.
  friend size_type erase(InlineIds& ids, EntityId id) {
    const auto kept = std::remove(ids.begin(), ids.end(), id);
    const auto count = static_cast<size_type>(ids.end() - kept);
    ids.erase(kept, ids.end());
    return count;
  }
  template <typename Predicate>
  friend size_type erase_if(InlineIds& ids, Predicate predicate) {
    const auto kept = std::remove_if(ids.begin(), ids.end(), predicate);
    const auto count = static_cast<size_type>(ids.end() - kept);
    ids.erase(kept, ids.end());
    return count;
  }

  friend bool operator==(const InlineIds& a, const InlineIds& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const InlineIds& a, const std::vector<EntityId>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend auto operator<=>(const InlineIds& a, const InlineIds& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // Packed lists keep ids and marks in `local`; the others keep `heap` over it and their size
  // and capacity beside it.
  union Storage {
    Storage() noexcept : heap(nullptr) {}
    EntityId local[kInline];
    EntityId* heap;
  };
  struct Counts {
    std::uint32_t size = 0;
    /// 0 while the ids sit in place, else the heap block's capacity (above `kInline`).
    std::uint32_t capacity = 0;
  };
  struct NoCounts {};
  /// Words ahead of the ids in a heap block.
  static constexpr size_type kHeaderWords = kSingle ? 1 : 0;

  [[nodiscard]] std::uint64_t Word(size_type i) const noexcept { return storage_.local[i].GetValue(); }
  void SetWord(size_type i, std::uint64_t value) noexcept { storage_.local[i] = EntityId(value); }
  [[nodiscard]] EntityId* Local() noexcept { return storage_.local; }
  [[nodiscard]] const EntityId* Local() const noexcept { return storage_.local; }

  [[nodiscard]] bool OnHeap() const noexcept {
    if constexpr (kPacked) {
      return Word(kInline - 1) == kHeapMark;
    } else if constexpr (kSingle) {
      return (Word(0) & kTagMask) == kHeapTag;
    } else {
      return counts_.capacity != 0;
    }
  }
  /// A one-slot list's heap block: its size and capacity word, then its ids.
  [[nodiscard]] std::uint64_t* Block() const noexcept {
    return reinterpret_cast<std::uint64_t*>(static_cast<std::uintptr_t>(Word(0) & ~kTagMask));
  }
  [[nodiscard]] EntityId* Heap() const noexcept {
    if constexpr (kPacked) {
      return reinterpret_cast<EntityId*>(static_cast<std::uintptr_t>(Word(0)));
    } else if constexpr (kSingle) {
      return reinterpret_cast<EntityId*>(Block() + kHeaderWords);
    } else {
      return storage_.heap;
    }
  }
  [[nodiscard]] size_type HeapCapacity() const noexcept {
    if constexpr (kPacked) {
      return static_cast<size_type>(Word(1) >> 32);
    } else if constexpr (kSingle) {
      return static_cast<size_type>(*Block() >> 32);
    } else {
      return counts_.capacity;
    }
  }
  /// Takes `count` as the size: the ids below it are in place; in place, the slots past it
  /// are marked unused.
  void SetSize(size_type count) noexcept {
    if constexpr (kPacked) {
      if (OnHeap()) {
        SetWord(1, (Word(1) & ~std::uint64_t{0xffff'ffffu}) | count);
      } else {
        for (size_type i = count; i < kInline; ++i) SetWord(i, kUnusedSlot);
      }
    } else if constexpr (kSingle) {
      if (OnHeap()) {
        *Block() = (*Block() & ~std::uint64_t{0xffff'ffffu}) | count;
      } else if (count == 0) {
        SetWord(0, kUnusedSlot);
      }
    } else {
      counts_.size = static_cast<std::uint32_t>(count);
    }
  }
  void SetHeap(EntityId* heap, size_type count, size_type capacity) noexcept {
    if constexpr (kPacked) {
      SetWord(0, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(heap)));
      SetWord(1, (static_cast<std::uint64_t>(capacity) << 32) | count);
      for (size_type i = 2; i < kInline; ++i) SetWord(i, kHeapMark);
    } else if constexpr (kSingle) {
      auto* block = reinterpret_cast<std::uint64_t*>(heap) - kHeaderWords;
      const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
      CHECK((address & kTagMask) == 0, "an id block at {:#x} lies past the addresses a list tags", address);
      *block = (static_cast<std::uint64_t>(capacity) << 32) | count;
      SetWord(0, address | kHeapTag);
    } else {
      storage_.heap = heap;
      counts_.size = static_cast<std::uint32_t>(count);
      counts_.capacity = static_cast<std::uint32_t>(capacity);
    }
  }
  void SetEmptyInline() noexcept {
    if constexpr (kPacked || kSingle) {
      for (size_type i = 0; i < kInline; ++i) SetWord(i, kUnusedSlot);
    } else {
      storage_.heap = nullptr;
      counts_ = {};
    }
  }
  /// Whether the id may be held in place: a packed list's marks may not.
  [[nodiscard]] static bool FitsInPlace(EntityId id) noexcept {
    if constexpr (kPacked) {
      return id.GetValue() != kUnusedSlot && id.GetValue() != kHeapMark;
    } else if constexpr (kSingle) {
      return id.GetValue() != kUnusedSlot && (id.GetValue() & kTagMask) != kHeapTag;
    } else {
      return true;
    }
  }
  template <typename It>
  [[nodiscard]] static bool FitsInPlace(It first, It last) {
    if constexpr (kPacked || kSingle) {
      return std::all_of(first, last, [](EntityId id) { return FitsInPlace(id); });
    } else {
      return true;
    }
  }

  size_type Slot(const_iterator at) const noexcept { return static_cast<size_type>(at - data()); }
  /// Room for `count` ids, on the heap (a list that must leave its slots asks for this even
  /// when `count` would fit in place).
  void Grow(size_type count) {
    CHECK(count <= max_size(), "an id list of {} ids is longer than a record holds", count);
    if (OnHeap() && count <= HeapCapacity()) return;
    size_type target = std::max<size_type>({count, 2 * capacity(), kInline + 1});
    target = std::min<size_type>(target, max_size());
    Reallocate(target);
  }
  void Reallocate(size_type count) {
    const size_type held = size();
    auto* block = static_cast<EntityId*>(::operator new((count + kHeaderWords) * sizeof(EntityId)));
    EntityId* heap = block + kHeaderWords;
    std::uninitialized_copy_n(data(), held, heap);
    if (OnHeap()) FreeIds(Heap());
    SetHeap(heap, held, count);
  }
  /// Frees the heap block whose ids start at `heap`.
  static void FreeIds(EntityId* heap) noexcept { ::operator delete(heap - kHeaderWords); }
  void OpenGap(size_type slot, size_type count) {
    const size_type old = size();
    if (old + count > capacity()) Grow(old + count);
    EntityId* ids = data();
    std::copy_backward(ids + slot, ids + old, ids + old + count);
    SetSize(old + count);
  }
  void Release() noexcept {
    if (OnHeap()) FreeIds(Heap());
    SetEmptyInline();
  }
  /// Takes `other`'s ids and leaves it empty; this list holds none on entry.
  void TakeFrom(InlineIds& other) noexcept {
    storage_ = other.storage_;
    if constexpr (kCounted) counts_ = other.counts_;
    other.SetEmptyInline();
  }

  Storage storage_;
  [[no_unique_address]] std::conditional_t<kCounted, Counts, NoCounts> counts_;
};

static_assert(sizeof(InlineIds<4>) == 4 * sizeof(EntityId), "a packed list takes its slots only");
static_assert(sizeof(InlineIds<1>) == sizeof(EntityId), "a one-slot list takes its slot only");

}  // namespace model::detail
