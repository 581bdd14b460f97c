// The id lists of face records: a vector of ids whose first few sit in the record itself, so
// that the common face (one loop) needs no heap block of its own, and a list of three or more
// slots takes no more than its ids. Loops keep compact ids (CompactIds.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#include "base/Check.h"
#include "model/Id.h"
#include "model/src/state/SmallIdVector.h"

namespace model::detail {

/// The slots of an InlineIds list: up to `kInline` ids in place and more on the heap.
///
/// A list of three or more ids in place takes no bytes beyond its slots: an unused slot holds
/// `kUnusedSlot`, and a list on the heap keeps its block, its size and its capacity in the
/// first two slots and `kHeapMark` in the last. The two values sit just below the invalid id,
/// past any id a table reaches; a list given either of them keeps its ids on the heap, where
/// they are plain ids. A list of one id in place takes its one slot too: on the heap, the
/// slot holds the block's address tagged by `kHeapTag` in its top two bits, and the block
/// keeps the size and the capacity in a word ahead of the ids; an id with those top bits, or
/// `kUnusedSlot`, keeps its list on the heap. A list of two keeps a size and a capacity
/// beside its slots.
template <std::size_t kInline>
class InlineIdSlots {
  static_assert(kInline >= 1, "an inline list holds at least one id in place");

 public:
  using Element = EntityId;
  static constexpr std::size_t kInPlace = kInline;

  /// Slot values a list held in place cannot hold as ids (see the class comment).
  static constexpr std::uint64_t kUnusedSlot = EntityId::kInvalidValue - 1;
  static constexpr std::uint64_t kHeapMark = EntityId::kInvalidValue - 2;
  /// The top two bits of a one-slot list's slot while its ids are on the heap.
  static constexpr std::uint64_t kHeapTag = std::uint64_t{1} << 62;
  static constexpr std::uint64_t kTagMask = std::uint64_t{3} << 62;
  /// Whether the list keeps its size and heap block in its slots.
  static constexpr bool kPacked = kInline >= 3;
  /// Whether the list keeps its heap block in its one slot and its size in the block.
  static constexpr bool kSingle = kInline == 1;
  /// Whether the list keeps its size and capacity beside its slots.
  static constexpr bool kCounted = !kPacked && !kSingle;

  [[nodiscard]] EntityId* data() noexcept { return OnHeap() ? Heap() : Local(); }
  [[nodiscard]] const EntityId* data() const noexcept { return OnHeap() ? Heap() : Local(); }
  [[nodiscard]] std::size_t size() const noexcept {
    if constexpr (kPacked) {
      if (OnHeap()) return Word(1) & 0xffff'ffffu;
      std::size_t count = 0;
      while (count < kInline && Word(count) != kUnusedSlot) ++count;
      return count;
    } else if constexpr (kSingle) {
      if (OnHeap()) return *Block() & 0xffff'ffffu;
      return Word(0) != kUnusedSlot ? 1 : 0;
    } else {
      return counts_.size;
    }
  }
  [[nodiscard]] bool empty() const noexcept {
    if constexpr (kPacked || kSingle) {
      return OnHeap() ? size() == 0 : Word(0) == kUnusedSlot;
    } else {
      return counts_.size == 0;
    }
  }
  [[nodiscard]] static constexpr std::size_t max_size() noexcept { return std::numeric_limits<std::uint32_t>::max(); }
  /// The bytes of the heap block, 0 while the ids sit in place.
  [[nodiscard]] std::size_t HeapBytes() const noexcept {
    return OnHeap() ? (HeapCapacity() + kHeaderWords) * sizeof(EntityId) : 0;
  }
  void shrink_to_fit() {
    const std::size_t count = size();
    if (!OnHeap() || HeapCapacity() == count) return;
    if (count <= kInline && FitsInPlace(Heap(), Heap() + count)) {
      EntityId* heap = Heap();
      SetEmptyInline();
      std::uninitialized_copy_n(heap, count, Local());
      SetSize(count);
      FreeIds(heap);
      return;
    }
    Reallocate(std::max<std::size_t>(count, kInline + 1));
  }

 protected:
  static constexpr const char* kAtName = "InlineIds::at";

  InlineIdSlots() noexcept { SetEmptyInline(); }
  InlineIdSlots(InlineIdSlots&& other) noexcept { TakeFrom(other); }
  ~InlineIdSlots() { Release(); }

  [[nodiscard]] bool OnHeap() const noexcept {
    if constexpr (kPacked) {
      return Word(kInline - 1) == kHeapMark;
    } else if constexpr (kSingle) {
      return (Word(0) & kTagMask) == kHeapTag;
    } else {
      return counts_.capacity != 0;
    }
  }
  [[nodiscard]] std::size_t HeapCapacity() const noexcept {
    if constexpr (kPacked) {
      return static_cast<std::size_t>(Word(1) >> 32);
    } else if constexpr (kSingle) {
      return static_cast<std::size_t>(*Block() >> 32);
    } else {
      return counts_.capacity;
    }
  }
  /// Takes `count` as the size: the ids below it are in place; in place, the slots past it
  /// are marked unused.
  void SetSize(std::size_t count) noexcept {
    if constexpr (kPacked) {
      if (OnHeap()) {
        SetWord(1, (Word(1) & ~std::uint64_t{0xffff'ffffu}) | count);
      } else {
        for (std::size_t i = count; i < kInline; ++i) SetWord(i, kUnusedSlot);
      }
    } else if constexpr (kSingle) {
      if (OnHeap()) {
        *Block() = (*Block() & ~std::uint64_t{0xffff'ffffu}) | count;
      } else if (count == 0) {
        SetWord(0, kUnusedSlot);
      }
    } else {
      counts_.size = static_cast<std::uint32_t>(count);
    }
  }
  /// Whether the id may be held in place: a packed list's marks may not.
  [[nodiscard]] static bool FitsInPlace(EntityId id) noexcept {
    if constexpr (kPacked) {
      return id.GetValue() != kUnusedSlot && id.GetValue() != kHeapMark;
    } else if constexpr (kSingle) {
      return id.GetValue() != kUnusedSlot && (id.GetValue() & kTagMask) != kHeapTag;
    } else {
      return true;
    }
  }
  template <typename It>
  [[nodiscard]] static bool FitsInPlace(It first, It last) {
    if constexpr (kPacked || kSingle) {
      return std::all_of(first, last, [](EntityId id) { return FitsInPlace(id); });
    } else {
      return true;
    }
  }
  void Reallocate(std::size_t count) {
    const std::size_t held = size();
    auto* block = static_cast<EntityId*>(::operator new((count + kHeaderWords) * sizeof(EntityId)));
    EntityId* heap = block + kHeaderWords;
    std::uninitialized_copy_n(data(), held, heap);
    if (OnHeap()) FreeIds(Heap());
    SetHeap(heap, held, count);
  }
  void Release() noexcept {
    if (OnHeap()) FreeIds(Heap());
    SetEmptyInline();
  }
  /// Takes `other`'s ids and leaves it empty; this list holds none on entry.
  void TakeFrom(InlineIdSlots& other) noexcept {
    storage_ = other.storage_;
    if constexpr (kCounted) counts_ = other.counts_;
    other.SetEmptyInline();
  }

 private:
  // Packed lists keep ids and marks in `local`; the others keep `heap` over it and their size
  // and capacity beside it.
  union Storage {
    Storage() noexcept : heap(nullptr) {}
    EntityId local[kInline];
    EntityId* heap;
  };
  struct Counts {
    std::uint32_t size = 0;
    /// 0 while the ids sit in place, else the heap block's capacity (above `kInline`).
    std::uint32_t capacity = 0;
  };
  struct NoCounts {};
  /// Words ahead of the ids in a heap block.
  static constexpr std::size_t kHeaderWords = kSingle ? 1 : 0;

  [[nodiscard]] std::uint64_t Word(std::size_t i) const noexcept { return storage_.local[i].GetValue(); }
  void SetWord(std::size_t i, std::uint64_t value) noexcept { storage_.local[i] = EntityId(value); }
  [[nodiscard]] EntityId* Local() noexcept { return storage_.local; }
  [[nodiscard]] const EntityId* Local() const noexcept { return storage_.local; }

  /// A one-slot list's heap block: its size and capacity word, then its ids.
  [[nodiscard]] std::uint64_t* Block() const noexcept {
    return reinterpret_cast<std::uint64_t*>(static_cast<std::uintptr_t>(Word(0) & ~kTagMask));
  }
  [[nodiscard]] EntityId* Heap() const noexcept {
    if constexpr (kPacked) {
      return reinterpret_cast<EntityId*>(static_cast<std::uintptr_t>(Word(0)));
    } else if constexpr (kSingle) {
      return reinterpret_cast<EntityId*>(Block() + kHeaderWords);
    } else {
      return storage_.heap;
    }
  }
  void SetHeap(EntityId* heap, std::size_t count, std::size_t capacity) noexcept {
    if constexpr (kPacked) {
      SetWord(0, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(heap)));
      SetWord(1, (static_cast<std::uint64_t>(capacity) << 32) | count);
      for (std::size_t i = 2; i < kInline; ++i) SetWord(i, kHeapMark);
    } else if constexpr (kSingle) {
      auto* block = reinterpret_cast<std::uint64_t*>(heap) - kHeaderWords;
      const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(block));
      CHECK((address & kTagMask) == 0, "an id block at {:#x} lies past the addresses a list tags", address);
      *block = (static_cast<std::uint64_t>(capacity) << 32) | count;
      SetWord(0, address | kHeapTag);
    } else {
      storage_.heap = heap;
      counts_.size = static_cast<std::uint32_t>(count);
      counts_.capacity = static_cast<std::uint32_t>(capacity);
    }
  }
  void SetEmptyInline() noexcept {
    if constexpr (kPacked || kSingle) {
      for (std::size_t i = 0; i < kInline; ++i) SetWord(i, kUnusedSlot);
    } else {
      storage_.heap = nullptr;
      counts_ = {};
    }
  }

  /// Frees the heap block whose ids start at `heap`.
  static void FreeIds(EntityId* heap) noexcept { ::operator delete(heap - kHeaderWords); }

  Storage storage_;
  [[no_unique_address]] std::conditional_t<kCounted, Counts, NoCounts> counts_;
};

/// Behaves as `std::vector<EntityId>` does for the calls the records make (see
/// SmallIdVector), with up to `kInline` ids held in place and more on the heap.
template <std::size_t kInline>
class InlineIds : public SmallIdVector<InlineIds<kInline>, InlineIdSlots<kInline>> {
 public:
  using SmallIdVector<InlineIds, InlineIdSlots<kInline>>::SmallIdVector;
  using SmallIdVector<InlineIds, InlineIdSlots<kInline>>::operator=;
};

static_assert(sizeof(InlineIds<4>) == 4 * sizeof(EntityId), "a packed list takes its slots only");
static_assert(sizeof(InlineIds<1>) == sizeof(EntityId), "a one-slot list takes its slot only");

}  // namespace model::detail
