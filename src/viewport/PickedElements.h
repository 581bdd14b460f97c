// The elements a rectangle pick selected: their ids and kinds in order, with the model they
// belong to held once, so that a pick over a large context hands out no handle per element.
// Handles are made when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "model/Entity.h"

namespace viewport {

class PickedElements {
 public:
  PickedElements() = default;

  /// @name Filling
  /// @{
  void Reserve(std::size_t count) { items_.reserve(count); }
  /// Appends `element` as the last one.
  void Append(const model::DrawingElement& element) { items_.push_back(ItemOf(element)); }
  /// Orders the elements by ascending id, keeping the order of equal ids; cheap when they
  /// come as a few ascending runs.
  void SortById();
  /// @}

  /// @name Reading
  /// @{
  [[nodiscard]] std::size_t size() const { return items_.size(); }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  /// The handle of the element at `index` (< size()).
  [[nodiscard]] model::DrawingElement operator[](std::size_t index) const;
  [[nodiscard]] model::EntityId IdAt(std::size_t index) const { return model::EntityId(items_[index].id); }
  /// Every handle, in order.
  [[nodiscard]] std::vector<model::DrawingElement> Elements() const;

  /// Visits the handles in order; each is made as it is read.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = model::DrawingElement;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const PickedElements* set, std::size_t index) : set_(set), index_(index) {}
    model::DrawingElement operator*() const { return (*set_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    const PickedElements* set_ = nullptr;
    std::size_t index_ = 0;
  };
  [[nodiscard]] Iterator begin() const { return {this, 0}; }
  [[nodiscard]] Iterator end() const { return {this, items_.size()}; }
  /// @}

  /// The same elements in the same order, compared as handles are (model and id).
  friend bool operator==(const PickedElements& a, const PickedElements& b);
  friend bool operator==(const PickedElements& a, const std::vector<model::DrawingElement>& b);

 private:
  struct Entry {
    std::uint64_t id;
    std::uint32_t owner;  // index into owners_
    model::EntityKind kind;
  };

  std::uint32_t OwnerOf(const std::weak_ptr<model::detail::ModelState>& state);
  Entry ItemOf(const model::DrawingElement& element) {
    return {element.Id().GetValue(), OwnerOf(element.State()), element.Kind()};
  }

  // The distinct model states of the elements, one in practice; the last one is tried first.
  std::vector<std::weak_ptr<model::detail::ModelState>> owners_;
  std::uint32_t lastOwner_ = 0;
  std::vector<Entry> items_;
};

}  // namespace viewport
