// An array of plain records that copies share without copying them, and that a copy may
// lengthen in place: the room after the elements goes to the first copy that appends, so a
// mesh made from another by appending lines shares the other's lists.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace drawing {

/// Reads like a const vector; equal by content. The elements an array holds never change
/// while it lives: an append writes only past every element any copy holds, or copies.
template <class T>
class SharedArray {
  static_assert(std::is_trivially_copyable_v<T>, "the elements are copied as bytes");

  struct Storage {
    /// Sized to the capacity: the first `claimed` are some array's, the rest is room.
    std::vector<T> items;
    std::atomic<std::size_t> claimed{0};
  };

 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = const T*;
  using iterator = const_iterator;

  SharedArray() = default;
  /// Takes the vector's buffer; its spare capacity becomes room to append into.
  SharedArray(std::vector<T>&& items) {  // NOLINT: converts as a vector does
    const std::size_t count = items.size();
    items.resize(items.capacity());
    size_ = count;
    if (items.empty()) return;
    storage_ = std::make_shared<Storage>();
    storage_->items = std::move(items);
    storage_->claimed.store(count, std::memory_order_relaxed);
  }
  /// Copies the elements.
  SharedArray(const std::vector<T>& items) : SharedArray(std::vector<T>(items)) {}  // NOLINT
  SharedArray(std::initializer_list<T> items) : SharedArray(std::vector<T>(items)) {}

  SharedArray(const SharedArray&) = default;
  SharedArray& operator=(const SharedArray&) = default;
  SharedArray(SharedArray&& other) noexcept
      : storage_(std::move(other.storage_)), size_(std::exchange(other.size_, 0)) {}
  SharedArray& operator=(SharedArray&& other) noexcept {
    storage_ = std::move(other.storage_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const T* data() const { return storage_ ? storage_->items.data() : nullptr; }
  [[nodiscard]] const T* begin() const { return data(); }
  [[nodiscard]] const T* end() const { return data() + size_; }
  [[nodiscard]] const T& operator[](std::size_t i) const { return data()[i]; }
  [[nodiscard]] const T& front() const { return data()[0]; }
  [[nodiscard]] const T& back() const { return data()[size_ - 1]; }
  operator std::span<const T>() const { return {data(), size_}; }  // NOLINT: reads as a span does
  /// Elements the buffer has room for from its start, this array's and any after them.
  [[nodiscard]] std::size_t capacity() const { return storage_ ? storage_->items.size() : 0; }

  /// Appends `more` (which may be this array's own elements): in place when the room after
  /// this array's elements is free and large enough, else into a copy with room to grow.
  void Append(std::span<const T> more) {
    if (more.empty()) return;
    const std::size_t need = size_ + more.size();
    if (storage_ && need <= storage_->items.size() && Claim(need)) {
      std::copy(more.begin(), more.end(), storage_->items.begin() + static_cast<std::ptrdiff_t>(size_));
      size_ = need;
      return;
    }
    std::vector<T> items;
    items.reserve(std::max(need, size_ + size_ / 2 + 16));
    items.assign(begin(), end());
    items.insert(items.end(), more.begin(), more.end());
    *this = SharedArray(std::move(items));
  }
  void push_back(const T& value) { Append(std::span<const T>(&value, 1)); }

  /// This array's elements start with all of `prefix`'s, read from the same buffer (so they
  /// are the same and stay so). Always true for an empty prefix.
  [[nodiscard]] bool StartsWithBufferOf(const SharedArray& prefix) const {
    return prefix.size_ == 0 || (storage_ == prefix.storage_ && prefix.size_ <= size_);
  }

  friend bool operator==(const SharedArray& a, const SharedArray& b) {
    return (a.storage_ == b.storage_ && a.size_ == b.size_) || std::ranges::equal(a, b);
  }
  friend bool operator==(const SharedArray& a, const std::vector<T>& b) { return std::ranges::equal(a, b); }

 private:
  /// Takes the buffer's elements up to `need` for this array, when no array holds any past
  /// its own end: another copy's appended elements are never written over.
  bool Claim(std::size_t need) {
    std::size_t expected = size_;
    if (storage_->claimed.compare_exchange_strong(expected, need, std::memory_order_acq_rel)) return true;
    // A buffer no other array holds has no element past this one's that anything reads.
    if (storage_.use_count() != 1) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    storage_->claimed.store(need, std::memory_order_relaxed);
    return true;
  }

  std::shared_ptr<Storage> storage_;
  std::size_t size_ = 0;
};

}  // namespace drawing
