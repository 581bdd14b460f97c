// An id list of 4-byte ids with its first few held in place, for the use lists of loops: a
// loop of up to four uses keeps them, its size and its face in the record itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "model/src/state/CompactEntityId.h"
#include "model/src/state/SmallIdVector.h"

namespace model::detail {

/// The slots of a CompactIds list: up to `kInline` ids in place and more on the heap.
///
/// The list takes `kInline` + 1 words of 4 bytes and needs no more than 4-byte alignment: the
/// last word holds the size and, in its top bit, whether the ids are on the heap; on the
/// heap, the first two slots hold the block's address and the third its capacity.
template <std::size_t kInline>
class CompactIdSlots {
  static_assert(kInline >= 3, "a compact list keeps its heap block and capacity in three slots");

 public:
  using Element = CompactEntityId;
  static constexpr std::size_t kInPlace = kInline;

  [[nodiscard]] CompactEntityId* data() noexcept { return OnHeap() ? Heap() : slots_; }
  [[nodiscard]] const CompactEntityId* data() const noexcept { return OnHeap() ? Heap() : slots_; }
  [[nodiscard]] std::size_t size() const noexcept { return count_ & ~kHeapBit; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] static constexpr std::size_t max_size() noexcept { return kHeapBit - 1; }
  /// The bytes of the heap block, 0 while the ids sit in place.
  [[nodiscard]] std::size_t HeapBytes() const noexcept {
    return OnHeap() ? HeapCapacity() * sizeof(CompactEntityId) : 0;
  }
  void shrink_to_fit() {
    const std::size_t count = size();
    if (!OnHeap() || HeapCapacity() == count) return;
    if (count <= kInline) {
      CompactEntityId* heap = Heap();
      std::copy_n(heap, count, slots_);
      count_ = static_cast<std::uint32_t>(count);
      FreeIds(heap);
      return;
    }
    Reallocate(count);
  }

 protected:
  static constexpr const char* kAtName = "CompactIds::at";

  CompactIdSlots() noexcept = default;
  CompactIdSlots(CompactIdSlots&& other) noexcept { TakeFrom(other); }
  ~CompactIdSlots() { Release(); }

  [[nodiscard]] bool OnHeap() const noexcept { return (count_ & kHeapBit) != 0; }
  [[nodiscard]] std::size_t HeapCapacity() const noexcept {
    std::uint32_t capacity = 0;
    std::memcpy(&capacity, static_cast<const void*>(&slots_[2]), sizeof(capacity));
    return capacity;
  }
  void SetSize(std::size_t count) noexcept {
    count_ = (count_ & kHeapBit) | static_cast<std::uint32_t>(count);
  }
  void Reallocate(std::size_t capacity) {
    const std::size_t held = size();
    auto* heap = static_cast<CompactEntityId*>(::operator new(capacity * sizeof(CompactEntityId)));
    std::uninitialized_copy_n(data(), held, heap);
    if (OnHeap()) FreeIds(Heap());
    SetHeap(heap, held, capacity);
  }
  void Release() noexcept {
    if (OnHeap()) FreeIds(Heap());
    count_ = 0;
  }
  /// Takes `other`'s ids and leaves it empty; this list holds none on entry.
  void TakeFrom(CompactIdSlots& other) noexcept {
    std::copy_n(other.slots_, kInline, slots_);
    count_ = other.count_;
    other.count_ = 0;
  }
  /// Every compact id may sit in place.
  [[nodiscard]] static constexpr bool FitsInPlace(CompactEntityId) noexcept { return true; }
  template <typename It>
  [[nodiscard]] static constexpr bool FitsInPlace(It, It) noexcept {
    return true;
  }

 private:
  static constexpr std::uint32_t kHeapBit = std::uint32_t{1} << 31;

  [[nodiscard]] CompactEntityId* Heap() const noexcept {
    CompactEntityId* heap = nullptr;
    std::memcpy(&heap, static_cast<const void*>(slots_), sizeof(heap));
    return heap;
  }
  void SetHeap(CompactEntityId* heap, std::size_t count, std::size_t capacity) noexcept {
    std::memcpy(static_cast<void*>(slots_), &heap, sizeof(heap));
    const auto capacityWord = static_cast<std::uint32_t>(capacity);
    std::memcpy(static_cast<void*>(&slots_[2]), &capacityWord, sizeof(capacityWord));
    count_ = kHeapBit | static_cast<std::uint32_t>(count);
  }
  static void FreeIds(CompactEntityId* heap) noexcept { ::operator delete(heap); }

  // CompactEntityId is trivially copyable: the heap block's address and capacity are copied
  // into and out of its bytes.
  static_assert(std::is_trivially_copyable_v<CompactEntityId>);
  CompactEntityId slots_[kInline];
  std::uint32_t count_ = 0;
};

/// Behaves as `std::vector<CompactEntityId>` does for the calls the records make (see
/// SmallIdVector), with up to `kInline` ids held in place and more on the heap. Elements
/// convert to and from `EntityId`, so reading a list reads ids.
template <std::size_t kInline>
class CompactIds : public SmallIdVector<CompactIds<kInline>, CompactIdSlots<kInline>> {
 public:
  using SmallIdVector<CompactIds, CompactIdSlots<kInline>>::SmallIdVector;
  using SmallIdVector<CompactIds, CompactIdSlots<kInline>>::operator=;
};

static_assert(sizeof(CompactIds<4>) == 5 * sizeof(CompactEntityId), "a compact list takes its slots and its size");
static_assert(alignof(CompactIds<4>) == alignof(CompactEntityId));

}  // namespace model::detail
