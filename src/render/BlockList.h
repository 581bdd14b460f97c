// A list of values held in blocks that copies of the list share: copying the list copies no
// value and no block table, a list built from another can take whole blocks of it over, and
// writing to a block that another list also holds first gives the writer a copy of its own.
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
  /// The blocks in order; copies of the list share it until one of them changes it.
  struct Table {
    std::vector<std::shared_ptr<Block>> blocks;
    /// Per block, the index one past its last value; no block is empty.
    std::vector<std::size_t> ends;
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
    return Blocks()[block]->items[at];
  }
  T& operator[](std::size_t i) {
    const auto [block, at] = Locate(i);
    return Own(block).items[at];
  }
  const T& front() const { return Blocks().front()->items.front(); }
  T& front() { return Own(0).items.front(); }
  const T& back() const { return Blocks().back()->items.back(); }
  T& back() { return Own(BlockCount() - 1).items.back(); }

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
    Table& table = *table_;
    table.blocks.back()->items.push_back(std::move(value));
    table.ends.back() = ++size_;
    reserved_ = 0;
  }
  /// Room for `count` values in all; past what the last block can take, it is kept for the
  /// next block started.
  void reserve(std::size_t count) {
    if (count <= size_) return;
    if (LastBlockTakesValues()) {
      std::vector<T>& items = table_->blocks.back()->items;
      items.reserve(items.size() + (count - size_));
    } else {
      reserved_ = count - size_;
    }
  }
  void clear() {
    table_.reset();
    size_ = 0;
    open_ = false;
    reserved_ = 0;
  }

  // Blocks, for lists built from the blocks of others.

  [[nodiscard]] std::size_t BlockCount() const { return Blocks().size(); }
  /// The index of the first value of block `block`.
  [[nodiscard]] std::size_t BlockBegin(std::size_t block) const { return block == 0 ? 0 : table_->ends[block - 1]; }
  [[nodiscard]] std::size_t BlockEnd(std::size_t block) const { return table_->ends[block]; }
  /// The block holding value `i` (below `size()`).
  [[nodiscard]] std::size_t BlockOf(std::size_t i) const { return Locate(i).first; }
  [[nodiscard]] std::span<const T> BlockValues(std::size_t block) const { return Blocks()[block]->items; }
  [[nodiscard]] const Note& BlockNote(std::size_t block) const { return Blocks()[block]->note; }

  /// Closes the block that `push_back` fills, giving it `note`; later values start a new
  /// block. Does nothing while no block is open.
  void CloseBlock(Note note) {
    if (!LastBlockTakesValues()) return;
    table_->blocks.back()->note = std::move(note);
    open_ = false;
  }
  /// Appends block `block` of `other` (which may be this list), values and note, without
  /// copying them.
  void AppendBlock(const BlockList& other, std::size_t block) {
    std::shared_ptr<Block> shared = other.Blocks()[block];
    size_ += shared->items.size();
    Table& table = OwnTable();
    table.blocks.push_back(std::move(shared));
    table.ends.push_back(size_);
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
        return list_->Blocks()[block_]->items[at_];
      } else {
        return list_->Own(block_).items[at_];
      }
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    Iterator& operator++() {
      ++index_;
      if (++at_ == list_->Blocks()[block_]->items.size()) {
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
        block_ = list_->BlockCount();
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
  const std::vector<std::shared_ptr<Block>>& Blocks() const {
    static const std::vector<std::shared_ptr<Block>> kNone;
    return table_ ? table_->blocks : kNone;
  }

  /// While another list shares the table, neither may append to the last block.
  bool LastBlockTakesValues() const {
    if (!open_ || !table_ || table_.use_count() != 1 || table_->blocks.empty() ||
        table_->blocks.back().use_count() != 1) {
      return false;
    }
    // Another list's last reads of them come before its release of them.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
  }

  void AddBlock(std::vector<T>&& items, bool open) {
    size_ += items.size();
    Table& table = OwnTable();
    table.blocks.push_back(std::make_shared<Block>(Block{std::move(items), Note{}}));
    table.ends.push_back(size_);
    open_ = open;
  }

  /// The block and the place in it of value `i`.
  std::pair<std::size_t, std::size_t> Locate(std::size_t i) const {
    if (BlockCount() == 1) return {0, i};
    const std::vector<std::size_t>& ends = table_->ends;
    const auto found = std::ranges::upper_bound(ends, i);
    const auto block = static_cast<std::size_t>(found - ends.begin());
    return {block, i - BlockBegin(block)};
  }

  /// The table for changing: copied first while another list holds it (the copy shares
  /// every block, so none of them is then the list's alone).
  Table& OwnTable() {
    if (!table_) {
      table_ = std::make_shared<Table>();
    } else if (table_.use_count() != 1) {
      table_ = std::make_shared<Table>(*table_);
    } else {
      // Another list's last reads of the table come before its release of it.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *table_;
  }

  /// Block `block` for writing: copied first while another list holds it, its note reset.
  Block& Own(std::size_t block) {
    std::shared_ptr<Block>& held = OwnTable().blocks[block];
    if (held.use_count() != 1) {
      held = std::make_shared<Block>(Block{held->items, Note{}});
    } else {
      // Another list's last reads of the block come before its release of it.
      std::atomic_thread_fence(std::memory_order_acquire);
      held->note = Note{};
    }
    return *held;
  }

  /// Null while the list has no block.
  std::shared_ptr<Table> table_;
  std::size_t size_ = 0;
  /// The last block takes the values `push_back` appends (while the list alone holds it).
  bool open_ = false;
  /// Room asked for before a block could take it.
  std::size_t reserved_ = 0;
};

}  // namespace drawing
