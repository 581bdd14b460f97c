// The id lists of loop and face records: a vector of ids whose first few sit in the record
// itself, so that the common loop (three or four uses) and the common face (one loop) need no
// heap block of their own.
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
template <std::size_t kInline>
class InlineIds {
  static_assert(kInline >= 1, "an inline list holds at least one id in place");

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

  InlineIds() noexcept = default;
  explicit InlineIds(size_type count, EntityId value = EntityId()) { assign(count, value); }
  InlineIds(std::initializer_list<EntityId> ids) { assign(ids.begin(), ids.end()); }
  template <std::input_iterator It>
  InlineIds(It first, It last) {
    assign(first, last);
  }
  InlineIds(const std::vector<EntityId>& ids) { assign(ids.begin(), ids.end()); }  // NOLINT: converts as a vector copies
  InlineIds(const InlineIds& other) { assign(other.begin(), other.end()); }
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
  [[nodiscard]] EntityId* data() noexcept { return OnHeap() ? storage_.heap : storage_.local; }
  [[nodiscard]] const EntityId* data() const noexcept { return OnHeap() ? storage_.heap : storage_.local; }
  [[nodiscard]] iterator begin() noexcept { return data(); }
  [[nodiscard]] iterator end() noexcept { return data() + size_; }
  [[nodiscard]] const_iterator begin() const noexcept { return data(); }
  [[nodiscard]] const_iterator end() const noexcept { return data() + size_; }
  [[nodiscard]] const_iterator cbegin() const noexcept { return begin(); }
  [[nodiscard]] const_iterator cend() const noexcept { return end(); }
  [[nodiscard]] reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  [[nodiscard]] reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  [[nodiscard]] const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  [[nodiscard]] const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  [[nodiscard]] size_type size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] size_type capacity() const noexcept { return OnHeap() ? capacity_ : kInline; }
  [[nodiscard]] static constexpr size_type max_size() noexcept { return std::numeric_limits<std::uint32_t>::max(); }
  EntityId& operator[](size_type i) noexcept { return data()[i]; }
  const EntityId& operator[](size_type i) const noexcept { return data()[i]; }
  EntityId& at(size_type i) {
    if (i >= size_) throw std::out_of_range("InlineIds::at");
    return data()[i];
  }
  const EntityId& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("InlineIds::at");
    return data()[i];
  }
  EntityId& front() noexcept { return data()[0]; }
  const EntityId& front() const noexcept { return data()[0]; }
  EntityId& back() noexcept { return data()[size_ - 1]; }
  const EntityId& back() const noexcept { return data()[size_ - 1]; }
  /// The bytes of the heap block, 0 while the ids sit in place.
  [[nodiscard]] std::size_t HeapBytes() const noexcept { return OnHeap() ? capacity_ * sizeof(EntityId) : 0; }
  [[nodiscard]] std::vector<EntityId> ToVector() const { return {begin(), end()}; }
  operator std::span<const EntityId>() const noexcept { return {data(), size_}; }  // NOLINT: reads as a span

  // --- Writing -------------------------------------------------------------------------------
  void reserve(size_type count) {
    if (count > capacity()) Grow(count);
  }
  void shrink_to_fit() {
    if (!OnHeap() || capacity_ == size_) return;
    if (size_ <= kInline) {
      EntityId* heap = storage_.heap;
      std::uninitialized_copy_n(heap, size_, storage_.local);
      ::operator delete(heap);
      capacity_ = 0;
      return;
    }
    Reallocate(size_);
  }
  void clear() noexcept { size_ = 0; }
  void push_back(EntityId id) {
    if (size_ == capacity()) Grow(size_ + 1);
    data()[size_++] = id;
  }
  EntityId& emplace_back(EntityId id) {
    push_back(id);
    return back();
  }
  template <typename... Args>
  EntityId& emplace_back(Args&&... args) {
    return emplace_back(EntityId(std::forward<Args>(args)...));
  }
  void pop_back() noexcept { --size_; }
  void resize(size_type count, EntityId value = EntityId()) {
    reserve(count);
    if (count > size_) std::fill(data() + size_, data() + count, value);
    size_ = static_cast<std::uint32_t>(count);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      const auto count = static_cast<size_type>(std::distance(first, last));
      size_ = 0;
      reserve(count);
      std::copy(first, last, data());
      size_ = static_cast<std::uint32_t>(count);
    } else {
      size_ = 0;
      for (; first != last; ++first) push_back(*first);
    }
  }
  void assign(size_type count, EntityId value) {
    size_ = 0;
    resize(count, value);
  }
  void assign(std::initializer_list<EntityId> ids) { assign(ids.begin(), ids.end()); }

  iterator insert(const_iterator at, EntityId id) { return insert(at, size_type{1}, id); }
  iterator insert(const_iterator at, size_type count, EntityId id) {
    const size_type slot = Slot(at);
    OpenGap(slot, count);
    std::fill_n(data() + slot, count, id);
    return data() + slot;
  }
  template <std::forward_iterator It>
  iterator insert(const_iterator at, It first, It last) {
    const size_type slot = Slot(at);
    // The source may lie in this list: copied out before the gap moves it.
    const std::vector<EntityId> ids(first, last);
    OpenGap(slot, ids.size());
    std::copy(ids.begin(), ids.end(), data() + slot);
    return data() + slot;
  }
  iterator insert(const_iterator at, std::initializer_list<EntityId> ids) { return insert(at, ids.begin(), ids.end()); }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type from = Slot(first);
    const size_type to = Slot(last);
    std::copy(data() + to, data() + size_, data() + from);
    size_ -= static_cast<std::uint32_t>(to - from);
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
  union Storage {
    Storage() noexcept : heap(nullptr) {}
    EntityId local[kInline];
    EntityId* heap;
  };

  [[nodiscard]] bool OnHeap() const noexcept { return capacity_ != 0; }
  size_type Slot(const_iterator at) const noexcept { return static_cast<size_type>(at - data()); }
  void Grow(size_type count) {
    CHECK(count <= max_size(), "an id list of {} ids is longer than a record holds", count);
    if (count <= kInline) return;
    size_type target = std::max<size_type>(count, 2 * capacity());
    target = std::min<size_type>(target, max_size());
    Reallocate(target);
  }
  void Reallocate(size_type count) {
    auto* heap = static_cast<EntityId*>(::operator new(count * sizeof(EntityId)));
    std::uninitialized_copy_n(data(), size_, heap);
    if (OnHeap()) ::operator delete(storage_.heap);
    storage_.heap = heap;
    capacity_ = static_cast<std::uint32_t>(count);
  }
  void OpenGap(size_type slot, size_type count) {
    const size_type old = size_;
    if (old + count > capacity()) Grow(old + count);
    EntityId* ids = data();
    std::copy_backward(ids + slot, ids + old, ids + old + count);
    size_ = static_cast<std::uint32_t>(old + count);
  }
  void Release() noexcept {
    if (OnHeap()) ::operator delete(storage_.heap);
    capacity_ = 0;
    size_ = 0;
  }
  /// Takes `other`'s ids and leaves it empty; this list holds none on entry.
  void TakeFrom(InlineIds& other) noexcept {
    if (other.OnHeap()) {
      storage_.heap = std::exchange(other.storage_.heap, nullptr);
      capacity_ = std::exchange(other.capacity_, 0);
    } else {
      std::uninitialized_copy_n(other.storage_.local, other.size_, storage_.local);
    }
    size_ = std::exchange(other.size_, 0);
  }

  Storage storage_;
  std::uint32_t size_ = 0;
  /// 0 while the ids sit in place, else the heap block's capacity (above `kInline`).
  std::uint32_t capacity_ = 0;
};

}  // namespace model::detail
