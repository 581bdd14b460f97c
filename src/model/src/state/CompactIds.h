// An id list of 4-byte ids with its first few held in place, for the use lists of loops: a
// loop of up to four uses keeps them, its size and its face in the record itself.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Check.h"
#include "model/Id.h"
#include "model/src/state/CompactEntityId.h"

namespace model::detail {

/// Behaves as `std::vector<CompactEntityId>` does for the calls the records make (iterators
/// are pointers, copies are deep, comparison is element-wise), with up to `kInline` ids held
/// in place and more on the heap. Elements convert to and from `EntityId`, so reading a list
/// reads ids. Any write may move the ids: iterators and pointers into the list stay valid
/// only until the next write, as a vector's after a reallocation.
///
/// The list takes `kInline` + 1 words of 4 bytes and needs no more than 4-byte alignment: the
/// last word holds the size and, in its top bit, whether the ids are on the heap; on the
/// heap, the first two slots hold the block's address and the third its capacity.
template <std::size_t kInline>
class CompactIds {
  static_assert(kInline >= 3, "a compact list keeps its heap block and capacity in three slots");
  static_assert(kInline < 256, "a compact list is kept small");

 public:
  using value_type = CompactEntityId;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = CompactEntityId&;
  using const_reference = const CompactEntityId&;
  using pointer = CompactEntityId*;
  using const_pointer = const CompactEntityId*;
  using iterator = CompactEntityId*;
  using const_iterator = const CompactEntityId*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  CompactIds() noexcept = default;
  explicit CompactIds(size_type count, EntityId value = EntityId()) { assign(count, value); }
  CompactIds(std::initializer_list<EntityId> ids) { assign(ids.begin(), ids.end()); }
  template <std::input_iterator It>
  CompactIds(It first, It last) {
    assign(first, last);
  }
  CompactIds(const std::vector<EntityId>& ids) { assign(ids.begin(), ids.end()); }  // NOLINT: converts as a vector copies
  CompactIds(const CompactIds& other) { assign(other.begin(), other.end()); }
  CompactIds(CompactIds&& other) noexcept { TakeFrom(other); }
  ~CompactIds() { Release(); }

  CompactIds& operator=(const CompactIds& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  CompactIds& operator=(CompactIds&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  CompactIds& operator=(const std::vector<EntityId>& ids) {
    assign(ids.begin(), ids.end());
    return *this;
  }
  CompactIds& operator=(std::initializer_list<EntityId> ids) {
    assign(ids.begin(), ids.end());
    return *this;
  }

  // --- Reading -------------------------------------------------------------------------------
  [[nodiscard]] CompactEntityId* data() noexcept { return OnHeap() ? Heap() : slots_; }
  [[nodiscard]] const CompactEntityId* data() const noexcept { return OnHeap() ? Heap() : slots_; }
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
  [[nodiscard]] size_type size() const noexcept { return count_ & ~kHeapBit; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] size_type capacity() const noexcept { return OnHeap() ? HeapCapacity() : kInline; }
  [[nodiscard]] static constexpr size_type max_size() noexcept { return kHeapBit - 1; }
  CompactEntityId& operator[](size_type i) noexcept { return data()[i]; }
  const CompactEntityId& operator[](size_type i) const noexcept { return data()[i]; }
  CompactEntityId& at(size_type i) {
    if (i >= size()) throw std::out_of_range("CompactIds::at");
    return data()[i];
  }
  const CompactEntityId& at(size_type i) const {
    if (i >= size()) throw std::out_of_range("CompactIds::at");
    return data()[i];
  }
  CompactEntityId& front() noexcept { return data()[0]; }
  const CompactEntityId& front() const noexcept { return data()[0]; }
  CompactEntityId& back() noexcept { return data()[size() - 1]; }
  const CompactEntityId& back() const noexcept { return data()[size() - 1]; }
  /// The bytes of the heap block, 0 while the ids sit in place.
  [[nodiscard]] std::size_t HeapBytes() const noexcept {
    return OnHeap() ? HeapCapacity() * sizeof(CompactEntityId) : 0;
  }
  [[nodiscard]] std::vector<EntityId> ToVector() const { return {begin(), end()}; }
  operator std::span<const CompactEntityId>() const noexcept { return {data(), size()}; }  // NOLINT: reads as a span

  // --- Writing -------------------------------------------------------------------------------
  void reserve(size_type count) {
    if (count > capacity()) Grow(count);
  }
  void shrink_to_fit() {
    const size_type count = size();
    if (!OnHeap() || HeapCapacity() == count) return;
    if (count <= kInline) {
      CompactEntityId* heap = Heap();
      std::copy_n(heap, count, slots_);
      count_ = static_cast<std::uint32_t>(count);
      FreeIds(heap);
      return;
    }
    Reallocate(count);
  }
  void clear() noexcept { SetSize(0); }
  void push_back(EntityId id) {
    const CompactEntityId compact(id);
    const size_type count = size();
    if (count == capacity()) Grow(count + 1);
    data()[count] = compact;
    SetSize(count + 1);
  }
  CompactEntityId& emplace_back(EntityId id) {
    push_back(id);
    return back();
  }
  void pop_back() noexcept { SetSize(size() - 1); }
  void resize(size_type count, EntityId value = EntityId()) {
    const CompactEntityId compact(value);
    const size_type old = size();
    reserve(count);
    if (count > old) std::fill(data() + old, data() + count, compact);
    SetSize(count);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      const auto count = static_cast<size_type>(std::distance(first, last));
      SetSize(0);
      reserve(count);
      std::transform(first, last, data(), [](const auto& id) { return CompactEntityId(EntityId(id)); });
      SetSize(count);
    } else {
      SetSize(0);
      for (; first != last; ++first) push_back(EntityId(*first));
    }
  }
  void assign(size_type count, EntityId value) {
    SetSize(0);
    resize(count, value);
  }
  void assign(std::initializer_list<EntityId> ids) { assign(ids.begin(), ids.end()); }

  iterator insert(const_iterator at, EntityId id) { return insert(at, size_type{1}, id); }
  iterator insert(const_iterator at, size_type count, EntityId id) {
    const CompactEntityId compact(id);
    const size_type slot = Slot(at);
    OpenGap(slot, count);
    std::fill_n(data() + slot, count, compact);
    return data() + slot;
  }
  template <std::forward_iterator It>
  iterator insert(const_iterator at, It first, It last) {
    const size_type slot = Slot(at);
    // The source may lie in this list: copied out before the gap moves it.
    std::vector<CompactEntityId> ids;
    ids.reserve(static_cast<size_type>(std::distance(first, last)));
    for (; first != last; ++first) ids.emplace_back(EntityId(*first));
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
  void swap(CompactIds& other) noexcept {
    CompactIds held(std::move(other));
    other = std::move(*this);
    *this = std::move(held);
  }

  /// As std::erase and std::erase_if do for a vector; found by argument lookup.
  friend size_type erase(CompactIds& ids, EntityId id) {
    const auto kept = std::remove(ids.begin(), ids.end(), id);
    const auto count = static_cast<size_type>(ids.end() - kept);
    ids.erase(kept, ids.end());
    return count;
  }
  template <typename Predicate>
  friend size_type erase_if(CompactIds& ids, Predicate predicate) {
    const auto kept = std::remove_if(ids.begin(), ids.end(), predicate);
    const auto count = static_cast<size_type>(ids.end() - kept);
    ids.erase(kept, ids.end());
    return count;
  }

  friend bool operator==(const CompactIds& a, const CompactIds& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const CompactIds& a, const std::vector<EntityId>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](CompactEntityId x, EntityId y) { return EntityId(x) == y; });
  }
  friend auto operator<=>(const CompactIds& a, const CompactIds& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::uint32_t kHeapBit = std::uint32_t{1} << 31;

  [[nodiscard]] bool OnHeap() const noexcept { return (count_ & kHeapBit) != 0; }
  [[nodiscard]] CompactEntityId* Heap() const noexcept {
    CompactEntityId* heap = nullptr;
    std::memcpy(&heap, static_cast<const void*>(slots_), sizeof(heap));
    return heap;
  }
  [[nodiscard]] size_type HeapCapacity() const noexcept {
    std::uint32_t capacity = 0;
    std::memcpy(&capacity, static_cast<const void*>(&slots_[2]), sizeof(capacity));
    return capacity;
  }
  void SetSize(size_type count) noexcept {
    count_ = (count_ & kHeapBit) | static_cast<std::uint32_t>(count);
  }
  void SetHeap(CompactEntityId* heap, size_type count, size_type capacity) noexcept {
    std::memcpy(static_cast<void*>(slots_), &heap, sizeof(heap));
    const auto capacityWord = static_cast<std::uint32_t>(capacity);
    std::memcpy(static_cast<void*>(&slots_[2]), &capacityWord, sizeof(capacityWord));
    count_ = kHeapBit | static_cast<std::uint32_t>(count);
  }

  size_type Slot(const_iterator at) const noexcept { return static_cast<size_type>(at - data()); }
  void Grow(size_type count) {
    CHECK(count <= max_size(), "an id list of {} ids is longer than a record holds", count);
    if (OnHeap() && count <= HeapCapacity()) return;
    size_type target = std::max<size_type>({count, 2 * capacity(), kInline + 1});
    target = std::min<size_type>(target, max_size());
    Reallocate(target);
  }
  void Reallocate(size_type capacity) {
    const size_type held = size();
    auto* heap = static_cast<CompactEntityId*>(::operator new(capacity * sizeof(CompactEntityId)));
    std::uninitialized_copy_n(data(), held, heap);
    if (OnHeap()) FreeIds(Heap());
    SetHeap(heap, held, capacity);
  }
  static void FreeIds(CompactEntityId* heap) noexcept { ::operator delete(heap); }
  void OpenGap(size_type slot, size_type count) {
    const size_type old = size();
    if (old + count > capacity()) Grow(old + count);
    CompactEntityId* ids = data();
    std::copy_backward(ids + slot, ids + old, ids + old + count);
    SetSize(old + count);
  }
  void Release() noexcept {
    if (OnHeap()) FreeIds(Heap());
    count_ = 0;
  }
  /// Takes `other`'s ids and leaves it empty; this list holds none on entry.
  void TakeFrom(CompactIds& other) noexcept {
    std::copy_n(other.slots_, kInline, slots_);
    count_ = other.count_;
    other.count_ = 0;
  }

  // CompactEntityId is trivially copyable: the heap block's address and capacity are copied
  // into and out of its bytes.
  static_assert(std::is_trivially_copyable_v<CompactEntityId>);
  CompactEntityId slots_[kInline];
  std::uint32_t count_ = 0;
};

static_assert(sizeof(CompactIds<4>) == 5 * sizeof(CompactEntityId), "a compact list takes its slots and its size");
static_assert(alignof(CompactIds<4>) == alignof(CompactEntityId));

}  // namespace model::detail
