// The cached bounds of single entities, kept only for the kinds whose bounds take more than
// two reads to find: faces, curves, component instances and groups. Vertices give their bounds
// from their position and edges from their two ends (ModelState::EntityBoundsOf), and edge
// uses and loops are only steps from edges to faces, so they keep none.
// Each keeping id has a slot of its own in chunked storage: past the first chunk, growing
// moves no stored box. Ids find their slots by blocks of 64: a block holds a bit per id that
// keeps a slot and its first slot, the block's slots following in id order, so that the ids
// that keep none cost nothing but their bit.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "cgmath/BBox3.h"
#include "model/EntityKind.h"
#include "model/Id.h"
#include "model/src/state/ChunkedVector.h"

namespace model::detail {

class EntityBounds {
 public:
  using Box = cgmath::BBox3<double>;

  /// Whether entities of `kind` keep bounds here.
  static constexpr bool Keeps(EntityKind kind) {
    switch (kind) {
      case EntityKind::Face:
      case EntityKind::Curve:
      case EntityKind::ArcCurve:
      case EntityKind::ComponentInstance:
      case EntityKind::Group: return true;
      default: return false;
    }
  }

  /// The ids covered: those below it may keep a box.
  [[nodiscard]] std::uint64_t size() const { return covered_; }
  [[nodiscard]] bool empty() const { return covered_ == 0; }

  /// Covers the first `count` ids. New ids whose kind (`kindOf(id)`) keeps bounds take a
  /// slot, without a box; ids from `count` on are dropped with their boxes.
  template <typename KindOf>
  void Resize(std::uint64_t count, KindOf kindOf) {
    if (count <= size()) {
      Truncate(count);
      return;
    }
    for (std::uint64_t id = size(); id < count; ++id) CoverNext(Keeps(kindOf(EntityId(id))));
  }
  /// Resize for new ids that are all of one kind, or of kinds that all keep bounds or all keep
  /// none (`keeps`): the slots of whole blocks are given out at once, as Resize gives them.
  void CoverRun(std::uint64_t count, bool keeps) {
    if (count <= size()) {
      Truncate(count);
      return;
    }
    const std::uint64_t blockStart = std::min(count, (size() + kBlockIds - 1) / kBlockIds * kBlockIds);
    while (size() < blockStart) CoverNext(keeps);
    CoverWholeBlocks(count / kBlockIds * kBlockIds, keeps);
    while (size() < count) CoverNext(keeps);
  }
  /// Covers the first `count` ids at most.
  void Truncate(std::uint64_t count);

  /// Whether `id` is covered and has no slot: AddSlots would give it one.
  [[nodiscard]] bool LacksSlot(EntityId id) const { return id.GetValue() < size() && SlotOf(id.GetValue()) == kNoSlot; }
  /// Gives a slot to each covered id of `ids` that has none, so that they can take boxes from
  /// several threads at once. For an id whose kind became one that keeps bounds after the
  /// ids were covered.
  void AddSlots(std::span<const EntityId> ids) {
    for (EntityId id : ids) {
      if (id.GetValue() < size() && SlotOf(id.GetValue()) == kNoSlot) AddSlot(id.GetValue());
    }
  }

  /// The box of `id`; none when it has none, is not covered or keeps no bounds.
  [[nodiscard]] std::optional<Box> Get(EntityId id) const {
    const Box* box = Find(id);
    return box != nullptr ? std::optional<Box>(*box) : std::nullopt;
  }
  /// The stored box of `id`, or null.
  [[nodiscard]] const Box* Find(EntityId id) const {
    if (id.GetValue() >= size()) return nullptr;
    const std::uint32_t slot = SlotOf(id.GetValue());
    return slot != kNoSlot && present_[slot] != 0 ? &boxes_[slot] : nullptr;
  }
  /// Sets or clears the box of `id`. An id without a slot takes nothing: its kind keeps no
  /// bounds. Ids with slots of their own may be set from several threads at once.
  void Set(EntityId id, const std::optional<Box>& box) {
    if (id.GetValue() >= size()) return;
    const std::uint32_t slot = SlotOf(id.GetValue());
    if (slot == kNoSlot) return;
    present_[slot] = box.has_value() ? 1 : 0;
    if (box) boxes_[slot] = *box;
  }
  void Reset(EntityId id) { Set(id, std::nullopt); }

 private:
  static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();

  static constexpr std::uint64_t kBlockIds = 64;

  /// The ids [64 k, 64 k + 64): a bit per id with a slot, and the first of their slots.
  struct Block {
    std::uint64_t keeps = 0;
    std::uint32_t first = 0;
  };

  /// The slot of covered id `id`, or kNoSlot.
  [[nodiscard]] std::uint32_t SlotOf(std::uint64_t id) const {
    const Block& block = blocks_[id / kBlockIds];
    const std::uint64_t bit = std::uint64_t{1} << (id % kBlockIds);
    if ((block.keeps & bit) == 0) return kNoSlot;
    return block.first + static_cast<std::uint32_t>(std::popcount(block.keeps & (bit - 1)));
  }
  void AddSlot(std::uint64_t id);
  /// Covers the next id; it takes a slot when `keeps`.
  void CoverNext(bool keeps) {
    const std::uint64_t id = covered_;
    if (id % kBlockIds == 0) blocks_.emplace_back();
    covered_ = id + 1;
    if (keeps) AddSlot(id);
  }
  /// Covers the ids up to `end`, from a size and to an end on block bounds: each block keeps
  /// a slot for every id or for none.
  void CoverWholeBlocks(std::uint64_t end, bool keeps);

  std::uint64_t covered_ = 0;
  ChunkedVector<Block> blocks_;
  ChunkedVector<Box> boxes_;
  /// Per slot, whether it holds a box (one byte each, so that threads may set slots apart).
  ChunkedVector<std::uint8_t> present_;
};

}  // namespace model::detail
