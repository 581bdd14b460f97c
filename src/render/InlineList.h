// A short list of plain values held in the object itself up to a fixed count, so that copying
// one allocates nothing; longer lists move to the heap whole.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <type_traits>
#include <vector>

namespace drawing {

template <typename T, std::size_t N>
class InlineList {
  static_assert(std::is_trivially_copyable_v<T>, "the inline part is copied as plain values");

 public:
  InlineList() = default;
  InlineList(std::span<const T> items) { Assign(items); }
  InlineList(std::initializer_list<T> items) { Assign(std::span<const T>(items.begin(), items.size())); }
  InlineList(const std::vector<T>& items) { Assign(std::span<const T>(items)); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T* data() const { return OnHeap() ? heap_.data() : inline_.data(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  const T& front() const { return data()[0]; }
  const T& back() const { return data()[size_ - 1]; }
  const T& operator[](std::size_t i) const { return data()[i]; }

  void reserve(std::size_t count) {
    if (count > N) heap_.reserve(count);
  }
  void push_back(const T& value) {
    if (size_ < N) {
      inline_[size_] = value;
    } else {
      if (size_ == N) heap_.assign(inline_.begin(), inline_.end());
      heap_.push_back(value);
    }
    ++size_;
  }
  void clear() {
    size_ = 0;
    heap_.clear();
  }

  friend bool operator==(const InlineList& a, const InlineList& b) { return std::ranges::equal(a, b); }
  friend auto operator<=>(const InlineList& a, const InlineList& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool OnHeap() const { return size_ > N; }
  void Assign(std::span<const T> items) {
    clear();
    reserve(items.size());
    for (const T& item : items) push_back(item);
  }

  std::size_t size_ = 0;
  std::array<T, N> inline_{};
  /// Every element once there are more than N; empty (and so copied without allocating) before.
  std::vector<T> heap_;
};

}  // namespace drawing
