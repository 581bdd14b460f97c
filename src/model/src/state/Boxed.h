// A value held on the heap with the meaning of a plain member: copies are deep, equality
// compares the values, a move hands over the pointer.
#pragma once

#include <memory>
#include <utility>

namespace model::detail {

/// Holds one `T`. An empty box (default made or moved from) reads as a default `T` and makes
/// one when written, so a box always behaves as a value.
template <typename T>
class Boxed {
 public:
  Boxed() = default;
  Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: converts as T does
  Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  ~Boxed() = default;

  Boxed& operator=(const Boxed& other) {
    if (this == &other) return *this;
    if (!other.value_) {
      value_.reset();
    } else if (value_) {
      *value_ = *other.value_;
    } else {
      value_ = std::make_unique<T>(*other.value_);
    }
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;

  const T& Get() const { return value_ ? *value_ : Default(); }
  T& Get() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }

  /// Whether the box holds its own value (heap bytes it owns are `sizeof(T)`).
  bool Owns() const { return value_ != nullptr; }

  friend bool operator==(const Boxed& a, const Boxed& b) { return a.Get() == b.Get(); }

 private:
  static const T& Default() {
    static const T value{};
    return value;
  }

  std::unique_ptr<T> value_;
};

}  // namespace model::detail
