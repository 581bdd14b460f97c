// An immutable list shared by reference: copies share one buffer, so a list kept between
// frames reaches the recorder, the frame snapshot and the renderer without being copied.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace viewport {

/// Reads like a const vector; equal by content. Empty lists hold no buffer.
template <class T>
class SharedList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = const T*;
  using iterator = const_iterator;

  SharedList() = default;
  /// Takes the vector's buffer; no element is copied.
  SharedList(std::vector<T>&& items) : items_(Make(std::move(items))) {}  // NOLINT: converts as a vector does
  /// Copies the elements.
  SharedList(const std::vector<T>& items) : items_(Make(std::vector<T>(items))) {}  // NOLINT
  SharedList(std::initializer_list<T> items) : items_(Make(std::vector<T>(items))) {}
  /// Copies the elements.
  explicit SharedList(std::span<const T> items) : items_(Make(std::vector<T>(items.begin(), items.end()))) {}

  [[nodiscard]] std::size_t size() const { return items_ ? items_->size() : 0; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] const T* data() const { return items_ ? items_->data() : nullptr; }
  [[nodiscard]] const T* begin() const { return data(); }
  [[nodiscard]] const T* end() const { return items_ ? items_->data() + items_->size() : nullptr; }
  [[nodiscard]] const T& operator[](std::size_t i) const { return (*items_)[i]; }
  [[nodiscard]] const T& front() const { return items_->front(); }
  [[nodiscard]] const T& back() const { return items_->back(); }
  /// The elements as a vector (an empty one for an empty list); readers of a vector take it.
  [[nodiscard]] const std::vector<T>& Vector() const { return items_ ? *items_ : Empty(); }
  operator const std::vector<T>&() const { return Vector(); }  // NOLINT: reads as a vector does
  /// The elements' vector, buffer and all, when no other list shares it; the list is then
  /// empty. Otherwise an empty vector, and the list stays as it was. Lets a list that is
  /// replaced every frame fill its old buffer again once nothing reads it.
  [[nodiscard]] std::vector<T> TakeUnshared() {
    if (!items_ || items_.use_count() != 1) return {};
    // Whatever another thread read through a copy it has since dropped is done with.
    std::atomic_thread_fence(std::memory_order_acquire);
    std::vector<T> taken = std::move(*items_);
    items_.reset();
    return taken;
  }
  /// Both lists read the same buffer (two empty lists do).
  [[nodiscard]] bool SharesBufferWith(const SharedList& other) const { return items_ == other.items_; }

  friend bool operator==(const SharedList& a, const SharedList& b) {
    return a.items_ == b.items_ || std::ranges::equal(a, b);
  }
  friend bool operator==(const SharedList& a, const std::vector<T>& b) { return std::ranges::equal(a, b); }

 private:
  static std::shared_ptr<std::vector<T>> Make(std::vector<T>&& items) {
    if (items.empty()) return nullptr;
    return std::make_shared<std::vector<T>>(std::move(items));
  }
  static const std::vector<T>& Empty() {
    static const std::vector<T> empty;
    return empty;
  }

  /// Never written while shared: only TakeUnshared moves from it, as its one owner.
  std::shared_ptr<std::vector<T>> items_;
};

}  // namespace viewport
