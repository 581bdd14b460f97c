// A fixed-size scratch array of plain values whose pages are first written on the model's
// worker threads, so that a large table costs its caller neither a serial fill nor its page
// faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "model/src/state/ParallelFor.h"

namespace model::detail {

template <typename T>
class ParallelArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  ParallelArray() = default;
  ParallelArray(ParallelArray&& other) noexcept
      : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  ParallelArray& operator=(ParallelArray&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  /// `count` values, each `value`, written in ranges on the shared pool.
  ParallelArray(std::size_t count, const T& value) : data_(Allocate(count)), size_(count) {
    ParallelFor(size_, Ranges([&](std::size_t i) { std::construct_at(data_.get() + i, value); }));
  }

  /// The same on `hardwareThreads` threads started by `start` (the shared pool when empty).
  ParallelArray(std::size_t count, const T& value, unsigned hardwareThreads, const ThreadStarter& start)
      : data_(Allocate(count)), size_(count) {
    ParallelForWith(size_, hardwareThreads, start,
                    Ranges([&](std::size_t i) { std::construct_at(data_.get() + i, value); }));
  }

  /// A copy of `values`, written in ranges on the shared pool.
  explicit ParallelArray(std::span<const T> values) : data_(Allocate(values.size())), size_(values.size()) {
    ParallelFor(size_, Ranges([&](std::size_t i) { std::construct_at(data_.get() + i, values[i]); }));
  }

  /// `count` slots whose values the caller writes before reading: each slot must be set
  /// through `Set` (or an assignment that constructs it) first.
  static ParallelArray ForOverwrite(std::size_t count) {
    ParallelArray array;
    array.data_ = Allocate(count);
    array.size_ = count;
    return array;
  }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + size_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + size_; }
  /// Starts the lifetime of slot `i` with `value` (for an array made by ForOverwrite).
  void Set(std::size_t i, const T& value) { std::construct_at(data_.get() + i, value); }

 private:
  struct Free {
    std::size_t count = 0;
    void operator()(T* p) const { std::allocator<T>().deallocate(p, count); }
  };
  using Storage = std::unique_ptr<T[], Free>;

  static Storage Allocate(std::size_t count) {
    if (count == 0) return Storage(nullptr, Free{0});
    return Storage(std::allocator<T>().allocate(count), Free{count});
  }

  template <typename Body>
  static RangeBody Ranges(const Body& body) {
    return [&body](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) body(static_cast<std::size_t>(i));
    };
  }

  Storage data_{nullptr, Free{0}};
  std::size_t size_ = 0;
};

}  // namespace model::detail
