// A random-access iterator over a container read by slot through its operator[].
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>

namespace model::detail {

/// Walks the slots of the container `Source` reaches: a pointer to it, or a small view of it
/// held by value, read as `source[slot]`. `Reference` is what reading a slot gives: a
/// reference for stored elements (then `->` reaches them too) or a value for slots decoded
/// as they are read. Iterators compare by slot alone, so only those of one container compare.
template <typename Source, typename Reference>
class IndexIterator {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = std::remove_cvref_t<Reference>;
  using difference_type = std::ptrdiff_t;
  using pointer = std::conditional_t<std::is_reference_v<Reference>, std::add_pointer_t<Reference>, void>;
  using reference = Reference;

  IndexIterator() = default;
  IndexIterator(Source source, std::size_t slot) : source_(source), slot_(slot) {}

  reference operator*() const { return At(slot_); }
  pointer operator->() const requires std::is_reference_v<Reference> { return &At(slot_); }
  reference operator[](difference_type n) const {
    return At(static_cast<std::size_t>(static_cast<difference_type>(slot_) + n));
  }
  IndexIterator& operator++() {
    ++slot_;
    return *this;
  }
  IndexIterator operator++(int) {
    IndexIterator before = *this;
    ++slot_;
    return before;
  }
  IndexIterator& operator--() {
    --slot_;
    return *this;
  }
  IndexIterator operator--(int) {
    IndexIterator before = *this;
    --slot_;
    return before;
  }
  IndexIterator& operator+=(difference_type n) {
    slot_ = static_cast<std::size_t>(static_cast<difference_type>(slot_) + n);
    return *this;
  }
  IndexIterator& operator-=(difference_type n) { return *this += -n; }
  friend IndexIterator operator+(IndexIterator it, difference_type n) { return it += n; }
  friend IndexIterator operator+(difference_type n, IndexIterator it) { return it += n; }
  friend IndexIterator operator-(IndexIterator it, difference_type n) { return it -= n; }
  friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
    return static_cast<difference_type>(a.slot_) - static_cast<difference_type>(b.slot_);
  }
  friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.slot_ == b.slot_; }
  friend auto operator<=>(const IndexIterator& a, const IndexIterator& b) { return a.slot_ <=> b.slot_; }

 private:
  reference At(std::size_t slot) const {
    if constexpr (std::is_pointer_v<Source>) {
      return (*source_)[slot];
    } else {
      return source_[slot];
    }
  }

  Source source_{};
  std::size_t slot_ = 0;
};

}  // namespace model::detail
