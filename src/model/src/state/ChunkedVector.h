// A growing sequence stored in fixed chunks: appending moves nothing once the first chunk is
// full, and each chunk is small enough for the allocator to hand out again from freed
// memory, so a long append of large elements costs neither copies nor fresh pages. The first
// chunk grows as a vector does, so a short sequence stays small.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/src/state/IndexIterator.h"

namespace model::detail {

template <typename T, std::size_t ChunkBytes = 60 * 1024>
class ChunkedVector {
  static constexpr std::size_t kPerChunk = ChunkBytes / sizeof(T) > 0 ? ChunkBytes / sizeof(T) : 1;
  using Chunks = std::vector<std::vector<T>>;

 public:
  /// Random access by slot, so that sorting and merging work on the sequence in place.
  template <bool Const>
  using Iterator = IndexIterator<std::conditional_t<Const, const ChunkedVector*, ChunkedVector*>,
                                 std::conditional_t<Const, const T&, T&>>;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (chunks_.empty()) {
      chunks_.emplace_back();
    } else if (chunks_.back().size() == kPerChunk) {
      chunks_.emplace_back().reserve(kPerChunk);
    }
    ++size_;
    return chunks_.back().emplace_back(std::forward<Args>(args)...);
  }
  T& operator[](std::size_t i) { return chunks_[i / kPerChunk][i % kPerChunk]; }
  const T& operator[](std::size_t i) const { return chunks_[i / kPerChunk][i % kPerChunk]; }
  T& back() { return (*this)[size_ - 1]; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  /// Keeps the first `count` elements, or appends value-initialised ones up to `count`.
  void Resize(std::size_t count) {
    if (count <= size_) {
      Truncate(count);
      return;
    }
    while (size_ < count) {
      if (chunks_.empty() || chunks_.back().size() == kPerChunk) {
        // A chunk that will fill is made whole at once; the first grows as a vector does.
        const std::size_t room = std::min(kPerChunk, count - size_);
        chunks_.emplace_back().reserve(chunks_.size() == 1 && room < kPerChunk ? room : kPerChunk);
      }
      std::vector<T>& chunk = chunks_.back();
      const std::size_t add = std::min(kPerChunk - chunk.size(), count - size_);
      chunk.resize(chunk.size() + add);
      size_ += add;
    }
  }
  /// Resize, with the value-initialisation of the new whole chunks given to `inRanges(n,
  /// body)`, which must call `body(begin, end)` for ranges that cover [0, n), possibly at once
  /// from several threads: each call fills the new chunks whose first slot (counted from the
  /// first of them) lies in its range. The chunks are allocated here, in order, so that a long
  /// sequence's first writes may be spread over threads.
  template <typename InRanges>
  void Resize(std::size_t count, const InRanges& inRanges) {
    if (count <= size_) {
      Truncate(count);
      return;
    }
    Resize(std::min(count, (size_ + kPerChunk - 1) / kPerChunk * kPerChunk));
    const std::size_t whole = (count - size_) / kPerChunk;
    if (whole > 0) {
      const std::size_t from = chunks_.size();
      try {
        chunks_.resize(from + whole);
        for (std::size_t c = from; c < from + whole; ++c) chunks_[c].reserve(kPerChunk);
        inRanges(whole * kPerChunk, [&](std::size_t begin, std::size_t end) {
          for (std::size_t c = (begin + kPerChunk - 1) / kPerChunk; c * kPerChunk < end; ++c) {
            chunks_[from + c].resize(kPerChunk);
          }
        });
      } catch (...) {
        chunks_.resize(from);
        throw;
      }
      size_ += whole * kPerChunk;
    }
    Resize(count);
  }
  /// Keeps the first `count` elements.
  void Truncate(std::size_t count) {
    if (count >= size_) return;
    chunks_.resize((count + kPerChunk - 1) / kPerChunk);
    if (!chunks_.empty()) chunks_.back().resize(count - (chunks_.size() - 1) * kPerChunk);
    size_ = count;
  }
  void swap(ChunkedVector& other) noexcept {
    chunks_.swap(other.chunks_);
    std::swap(size_, other.size_);
  }

  /// Shows `visit` the elements from `first` on in order, chunk by chunk, until it returns
  /// false; whether it never did.
  template <typename Visit>
  bool AllFrom(std::size_t first, Visit visit) const {
    for (std::size_t c = first / kPerChunk; c < chunks_.size(); ++c) {
      const std::vector<T>& chunk = chunks_[c];
      for (std::size_t s = c == first / kPerChunk ? first % kPerChunk : 0; s < chunk.size(); ++s) {
        if (!visit(chunk[s])) return false;
      }
    }
    return true;
  }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  Chunks chunks_;
  std::size_t size_ = 0;
};

}  // namespace model::detail
