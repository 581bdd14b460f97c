// The vector surface of the id lists that hold their first few ids in place (InlineIds,
// CompactIds), written once over the slots each of them keeps its ids in.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Check.h"
#include "model/Id.h"

namespace model::detail {

/// Behaves as `std::vector<Element>` does for the calls the records make (iterators are
/// pointers, copies are deep, comparison is element-wise), reading and writing through
/// `Slots`; `Derived` is the list type, named in results and comparisons. Elements convert
/// to and from `EntityId`. Any write may move the ids: iterators and pointers into the list
/// stay valid only until the next write, as a vector's after a reallocation.
///
/// `Slots` holds the ids and keeps all of the list's state. It offers `Element`, `kInPlace`
/// (how many ids fit in place), `data()`, `size()`, `empty()`, `max_size()`, `HeapBytes()`
/// and `shrink_to_fit()`, and to this class: a default constructor making an empty list, a
/// move constructor taking the other's ids, a destructor freeing them, `kAtName`, `OnHeap()`,
/// `HeapCapacity()`, `SetSize(count)` (the ids below `count` are in place), `Reallocate(n)`
/// (a heap block of `n` ids holding the list's), `Release()`, `TakeFrom(other)` (this list
/// holds none) and `FitsInPlace(element)` / `FitsInPlace(first, last)` (whether the ids may
/// stay in place; a list given one that may not keeps its ids on the heap).
template <typename Derived, typename Slots>
class SmallIdVector : public Slots {
  static_assert(Slots::kInPlace < 256, "a list holding ids in place is kept small");

 public:
  using Element = typename Slots::Element;
  using value_type = Element;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Element&;
  using const_reference = const Element&;
  using pointer = Element*;
  using const_pointer = const Element*;
  using iterator = Element*;
  using const_iterator = const Element*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  using Slots::data;
  using Slots::max_size;
  using Slots::size;

  SmallIdVector() noexcept = default;
  explicit SmallIdVector(size_type count, EntityId value = EntityId()) { assign(count, value); }
  SmallIdVector(std::initializer_list<EntityId> ids) { assign(ids.begin(), ids.end()); }
  template <std::input_iterator It>
  SmallIdVector(It first, It last) {
    assign(first, last);
  }
  SmallIdVector(const std::vector<EntityId>& ids) { assign(ids.begin(), ids.end()); }  // NOLINT: converts as a vector copies
  SmallIdVector(const SmallIdVector& other) : Slots() { assign(other.begin(), other.end()); }
  SmallIdVector(SmallIdVector&& other) noexcept = default;
  ~SmallIdVector() = default;

  SmallIdVector& operator=(const SmallIdVector& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  SmallIdVector& operator=(SmallIdVector&& other) noexcept {
    if (this != &other) {
      this->Release();
      this->TakeFrom(other);
    }
    return *this;
  }
  Derived& operator=(const std::vector<EntityId>& ids) {
    assign(ids.begin(), ids.end());
    return Self();
  }
  Derived& operator=(std::initializer_list<EntityId> ids) {
    assign(ids.begin(), ids.end());
    return Self();
  }

  // --- Reading -------------------------------------------------------------------------------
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
  [[nodiscard]] size_type capacity() const noexcept { return this->OnHeap() ? this->HeapCapacity() : Slots::kInPlace; }
  Element& operator[](size_type i) noexcept { return data()[i]; }
  const Element& operator[](size_type i) const noexcept { return data()[i]; }
  Element& at(size_type i) {
    if (i >= size()) throw std::out_of_range(Slots::kAtName);
    return data()[i];
  }
  const Element& at(size_type i) const {
    if (i >= size()) throw std::out_of_range(Slots::kAtName);
    return data()[i];
  }
  Element& front() noexcept { return data()[0]; }
  const Element& front() const noexcept { return data()[0]; }
  Element& back() noexcept { return data()[size() - 1]; }
  const Element& back() const noexcept { return data()[size() - 1]; }
  [[nodiscard]] std::vector<EntityId> ToVector() const { return {begin(), end()}; }
  operator std::span<const Element>() const noexcept { return {data(), size()}; }  // NOLINT: reads as a span

  // --- Writing -------------------------------------------------------------------------------
  void reserve(size_type count) {
    if (count > capacity()) Grow(count);
  }
  void clear() noexcept { this->SetSize(0); }
  void push_back(EntityId id) {
    const Element element(id);
    const size_type count = size();
    if (count == capacity() || !Slots::FitsInPlace(element)) Grow(count + 1);
    data()[count] = element;
    this->SetSize(count + 1);
  }
  Element& emplace_back(EntityId id) {
    push_back(id);
    return back();
  }
  template <typename... Args>
  Element& emplace_back(Args&&... args) {
    return emplace_back(EntityId(std::forward<Args>(args)...));
  }
  void pop_back() noexcept { this->SetSize(size() - 1); }
  void resize(size_type count, EntityId value = EntityId()) {
    const Element element(value);
    const size_type old = size();
    if (count > old && !Slots::FitsInPlace(element)) Grow(count);
    reserve(count);
    if (count > old) std::fill(data() + old, data() + count, element);
    this->SetSize(count);
  }
  template <std::input_iterator It>
  void assign(It first, It last) {
    if constexpr (std::forward_iterator<It>) {
      const auto count = static_cast<size_type>(std::distance(first, last));
      this->SetSize(0);
      reserve(count);
      if (!Slots::FitsInPlace(first, last)) Grow(count);
      if constexpr (kCopies<It>) {
        std::copy(first, last, data());
      } else {
        std::transform(first, last, data(), [](const auto& id) { return Element(EntityId(id)); });
      }
      this->SetSize(count);
    } else {
      this->SetSize(0);
      for (; first != last; ++first) push_back(EntityId(*first));
    }
  }
  void assign(size_type count, EntityId value) {
    this->SetSize(0);
    resize(count, value);
  }
  void assign(std::initializer_list<EntityId> ids) { assign(ids.begin(), ids.end()); }

  iterator insert(const_iterator at, EntityId id) { return insert(at, size_type{1}, id); }
  iterator insert(const_iterator at, size_type count, EntityId id) {
    const Element element(id);
    const size_type slot = Slot(at);
    if (count > 0 && !Slots::FitsInPlace(element)) Grow(size() + count);
    OpenGap(slot, count);
    std::fill_n(data() + slot, count, element);
    return data() + slot;
  }
  template <std::forward_iterator It>
  iterator insert(const_iterator at, It first, It last) {
    const size_type slot = Slot(at);
    // The source may lie in this list: copied out before the gap moves it.
    std::vector<Element> ids;
    if constexpr (kCopies<It>) {
      ids.assign(first, last);
    } else {
      ids.reserve(static_cast<size_type>(std::distance(first, last)));
      for (; first != last; ++first) ids.emplace_back(EntityId(*first));
    }
    if (!Slots::FitsInPlace(ids.begin(), ids.end())) Grow(size() + ids.size());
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
    this->SetSize(count - (to - from));
    return data() + from;
  }
  void swap(Derived& other) noexcept {
    Derived held(std::move(other));
    other = std::move(Self());
    Self() = std::move(held);
  }

  /// As std::erase and std::erase_if do for a vector; found by argument lookup.
  friend size_type erase(Derived& ids, EntityId id) {
    const auto kept = std::remove(ids.begin(), ids.end(), id);
    const auto count = static_cast<size_type>(ids.end() - kept);
    ids.erase(kept, ids.end());
    return count;
  }
  template <typename Predicate>
  friend size_type erase_if(Derived& ids, Predicate predicate) {
    const auto kept = std::remove_if(ids.begin(), ids.end(), predicate);
    const auto count = static_cast<size_type>(ids.end() - kept);
    ids.erase(kept, ids.end());
    return count;
  }

  friend bool operator==(const Derived& a, const Derived& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const Derived& a, const std::vector<EntityId>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Element& x, EntityId y) { return EntityId(x) == y; });
  }
  friend auto operator<=>(const Derived& a, const Derived& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  /// Whether ids read from an `It` are copied as they are: they are elements already.
  template <typename It>
  static constexpr bool kCopies = std::is_same_v<std::iter_value_t<It>, Element>;

  Derived& Self() noexcept { return static_cast<Derived&>(*this); }

  size_type Slot(const_iterator at) const noexcept { return static_cast<size_type>(at - data()); }
  /// Room for `count` ids, on the heap (a list that must leave its slots asks for this even
  /// when `count` would fit in place).
  void Grow(size_type count) {
    CHECK(count <= max_size(), "an id list of {} ids is longer than a record holds", count);
    if (this->OnHeap() && count <= this->HeapCapacity()) return;
    size_type target = std::max<size_type>({count, 2 * capacity(), Slots::kInPlace + 1});
    target = std::min<size_type>(target, max_size());
    this->Reallocate(target);
  }
  void OpenGap(size_type slot, size_type count) {
    const size_type old = size();
    if (old + count > capacity()) Grow(old + count);
    Element* ids = data();
    std::copy_backward(ids + slot, ids + old, ids + old + count);
    this->SetSize(old + count);
  }
};

}  // namespace model::detail
