// Values held on the heap with the meaning of plain members: copies are deep, equality
// compares the values, a move hands over the pointer.
#pragma once

#include <memory>
#include <optional>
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

/// An optional `T` kept on the heap, for a rarely set member of a record: behaves as
/// `std::optional<T>` does (deep copies, comparison by value, empty before any value) and
/// converts to and from it, while it takes one pointer in the record.
template <typename T>
class BoxedOptional {
 public:
  BoxedOptional() = default;
  BoxedOptional(std::nullopt_t) {}  // NOLINT: converts as std::optional does
  BoxedOptional(const T& value) : value_(std::make_unique<T>(value)) {}  // NOLINT
  BoxedOptional(const std::optional<T>& value)  // NOLINT
      : value_(value ? std::make_unique<T>(*value) : nullptr) {}
  BoxedOptional(const BoxedOptional& other)
      : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  BoxedOptional(BoxedOptional&&) noexcept = default;
  ~BoxedOptional() = default;

  BoxedOptional& operator=(const BoxedOptional& other) {
    if (this != &other) Assign(other.value_.get());
    return *this;
  }
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  BoxedOptional& operator=(const T& value) {
    Assign(&value);
    return *this;
  }
  BoxedOptional& operator=(const std::optional<T>& value) {
    Assign(value ? &*value : nullptr);
    return *this;
  }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }
  const T& value() const {
    if (!value_) throw std::bad_optional_access();
    return *value_;
  }
  void reset() { value_.reset(); }

  operator std::optional<T>() const {  // NOLINT: reads as the optional it stands for
    return value_ ? std::optional<T>(*value_) : std::nullopt;
  }

  friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
    return Same(a.value_.get(), b.value_.get());
  }
  friend bool operator==(const BoxedOptional& a, const std::optional<T>& b) {
    return Same(a.value_.get(), b ? &*b : nullptr);
  }
  friend bool operator==(const BoxedOptional& a, std::nullopt_t) { return !a.value_; }

 private:
  static bool Same(const T* a, const T* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return *a == *b;
  }
  void Assign(const T* value) {
    if (value == nullptr) {
      value_.reset();
    } else if (value_) {
      *value_ = *value;
    } else {
      value_ = std::make_unique<T>(*value);
    }
  }

  std::unique_ptr<T> value_;
};

/// The rarely set fields of a record, `T`, behind one box: reads give the defaults while none
/// is set, the box is made when a field is first set away from its default and dropped when
/// `T::IsUnset` holds again, so a record that sets none keeps one null pointer. Copies are
/// deep, equality compares the fields.
template <typename T>
class RareFields {
 public:
  RareFields() = default;
  RareFields(const RareFields& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  RareFields(RareFields&&) noexcept = default;
  ~RareFields() = default;

  RareFields& operator=(const RareFields& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  RareFields& operator=(RareFields&&) noexcept = default;

  const T& Get() const { return value_ ? *value_ : Default(); }
  /// The fields, for rewriting in place, while the box holds them; else null.
  T* Find() { return value_.get(); }
  const T* Find() const { return value_.get(); }

  /// Sets one field of the box.
  template <typename Field, typename Value>
  void Set(Field T::*field, Value&& value) {
    if (!value_) {
      T fields;
      fields.*field = std::forward<Value>(value);
      if (!fields.IsUnset()) value_ = std::make_unique<T>(std::move(fields));
      return;
    }
    (*value_).*field = std::forward<Value>(value);
    if (value_->IsUnset()) value_.reset();
  }

  /// Whether the box holds fields of its own (heap bytes it owns are `sizeof(T)`).
  bool Owns() const { return value_ != nullptr; }

  friend bool operator==(const RareFields& a, const RareFields& b) { return a.Get() == b.Get(); }

 private:
  static const T& Default() {
    static const T value{};
    return value;
  }

  std::unique_ptr<T> value_;
};

}  // namespace model::detail
