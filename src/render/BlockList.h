// A list of values held in blocks that copies of the list share: copying the list copies no
// value, a list built from another can take whole blocks of it over, and writing to a block
// that another list also holds first gives the writer a copy of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace drawing {

/// Each block carries a `Note`: what its maker recorded about its values. A block that is
/// written to through the list gets its note reset, so a note never describes other values.
template <typename T, typename Note = std::monostate>
class BlockList {
  struct Block {
    std::vector<T> items;
    Note note{};
  };

 public:
  template <bool Const>
  class Iterator;
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  BlockList() = default;
  BlockList(std::initializer_list<T> items) : BlockList(std::vector<T>(items)) {}
  BlockList(std::vector<T> items) {  // NOLINT: a plain list converts
    if (!items.empty()) AddBlock(std::move(items), true);
  }

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  const T& operator[](std::size_t i) const {
    const auto [block, at] = Locate(i);
    return blocks_[block]->items[at];
  }
  T& operator[](std::size_t i) {
    const auto [block, at] = Locate(i);
    return Own(block).items[at];
  }
  const T& front() const { return blocks_.front()->items.front(); }
  T& front() { return Own(0).items.front(); }
  const T& back() const { return blocks_.back()->items.back(); }
  T& back() { return Own(blocks_.size() - 1).items.back(); }

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }
  /// Writable iterators: each block is made the list's own when one of its values is reached.
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }

  /// Appends to the last block while it is open and the list's own; else starts a block.
  void push_back(T value) {
    if (!LastBlockTakesValues()) {
      std::vector<T> items;
      items.reserve(std::max<std::size_t>(reserved_, 1));
      AddBlock(std::move(items), true);
    }
    Block& last = *blocks_.back();
    last.items.push_back(std::move(value));
    ends_.back() = ++size_;
    reserved_ = 0;
  }
  /// Room for `count` values in all; past what the last block can take, it is kept for the
  /// next block started.
  void reserve(std::size_t count) {
    if (count <= size_) return;
    if (LastBlockTakesValues()) {
      std::vector<T>& items = blocks_.back()->items;
      items.reserve(items.size() + (count - size_));
    } else {
      reserved_ = count - size_;
    }
  }
  void clear() {
    blocks_.clear();
    ends_.clear();
    size_ = 0;
    open_ = false;
    reserved_ = 0;
  }

  // Blocks, for lists built from the blocks of others.

  [[nodiscard]] std::size_t BlockCount() const { return blocks_.size(); }
  /// The index of the first value of block `block`.
  [[nodiscard]] std::size_t BlockBegin(std::size_t block) const { return block == 0 ? 0 : ends_[block - 1]; }
  [[nodiscard]] std::size_t BlockEnd(std::size_t block) const { return ends_[block]; }
  /// The block holding value `i` (below `size()`).
  [[nodiscard]] std::size_t BlockOf(std::size_t i) const { return Locate(i).first; }
  [[nodiscard]] std::span<const T> BlockValues(std::size_t block) const { return blocks_[block]->items; }
  [[nodiscard]] const Note& BlockNote(std::size_t block) const { return blocks_[block]->note; }

  /// Closes the block that `push_back` fills, giving it `note`; later values start a new
  /// block. Does nothing while no block is open.
  void CloseBlock(Note note) {
    if (!LastBlockTakesValues()) return;
    blocks_.back()->note = std::move(note);
    open_ = false;
  }
  /// Appends block `block` of `other` (which may be this list), values and note, without
  /// copying them.
  void AppendBlock(const BlockList& other, std::size_t block) {
    std::shared_ptr<Block> shared = other.blocks_[block];
    size_ += shared->items.size();
    blocks_.push_back(std::move(shared));
    ends_.push_back(size_);
    open_ = false;
  }

  friend bool operator==(const BlockList& a, const BlockList& b)
    requires std::equality_comparable<T>
  {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

  template <bool Const>
  class Iterator {
    using List = std::conditional_t<Const, const BlockList, BlockList>;

   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const T&, T&>;
    using pointer = std::conditional_t<Const, const T*, T*>;

    Iterator() = default;
    Iterator(List* list, std::size_t index) : list_(list) { MoveTo(index); }
    operator Iterator<true>() const  // NOLINT: writable converts to read-only
      requires(!Const)
    {
      return Iterator<true>(list_, index_);
    }

    reference operator*() const {
      if constexpr (Const) {
        return list_->blocks_[block_]->items[at_];
      } else {
        return list_->Own(block_).items[at_];
      }
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    Iterator& operator++() {
      ++index_;
      if (++at_ == list_->blocks_[block_]->items.size()) {
        ++block_;
        at_ = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() {
      MoveTo(index_ - 1);
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --*this;
      return before;
    }
    Iterator& operator+=(difference_type n) {
      MoveTo(static_cast<std::size_t>(static_cast<difference_type>(index_) + n));
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

   private:
    void MoveTo(std::size_t index) {
      index_ = index;
      if (index_ >= list_->size_) {
        block_ = list_->blocks_.size();
        at_ = 0;
        return;
      }
      const auto [block, at] = list_->Locate(index_);
      block_ = block;
      at_ = at;
    }

    List* list_ = nullptr;
    std::size_t index_ = 0;
    std::size_t block_ = 0;
    std::size_t at_ = 0;
  };

 private:
  bool LastBlockTakesValues() const { return open_ && !blocks_.empty() && blocks_.back().use_count() == 1; }

  void AddBlock(std::vector<T>&& items, bool open) {
    size_ += items.size();
    blocks_.push_back(std::make_shared<Block>(Block{std::move(items), Note{}}));
    ends_.push_back(size_);
    open_ = open;
  }

  /// The block and the place in it of value `i`.
  std::pair<std::size_t, std::size_t> Locate(std::size_t i) const {
    if (blocks_.size() == 1) return {0, i};
    const auto found = std::ranges::upper_bound(ends_, i);
    const auto block = static_cast<std::size_t>(found - ends_.begin());
    return {block, i - BlockBegin(block)};
  }

  /// Block `block` for writing: copied first while another list holds it, its note reset.
  Block& Own(std::size_t block) {
    std::shared_ptr<Block>& held = blocks_[block];
    if (held.use_count() != 1) {
      held = std::make_shared<Block>(Block{held->items, Note{}});
    } else {
      // Another list's last reads of the block come before its release of it.
      std::atomic_thread_fence(std::memory_order_acquire);
      held->note = Note{};
    }
    return *held;
  }

  std::vector<std::shared_ptr<Block>> blocks_;
  /// Per block, the index one past its last value; no block is empty.
  std::vector<std::size_t> ends_;
  std::size_t size_ = 0;
  /// The last block takes the values `push_back` appends (while the list alone holds it).
  bool open_ = false;
  /// Room asked for before a block could take it.
  std::size_t reserved_ = 0;
};

}  // namespace drawing
