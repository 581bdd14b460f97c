// Boxes over blocks of consecutive edge ids, nested 8 blocks to a block: the first edge in id
// order that passes a test is found without reading the edges of blocks whose box rules them
// all out.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/src/state/IdList.h"

namespace model::detail {

class EdgeIdBoxes {
 public:
  /// A block holds 8 ids, or 8 blocks of the level below. Under a box that a test meets,
  /// few of the eight smaller boxes do, so a test that meets the boxes of blocks far apart in
  /// space (a plane across long runs of ids) reads few edges that fail it.
  static constexpr unsigned kShift = 3;
  static constexpr std::size_t kLevels = 8;

  struct Block {
    std::uint64_t index;  // the ids it covers, shifted right by kShift per level
    cgmath::BBox3<double> box;
  };

  void Clear() {
    for (std::vector<Block>& level : levels_) level.clear();
  }

  /// Grows the box of every block holding `edge` over both points. Boxes only grow: each
  /// holds every position an edge of its block was given since the last Clear.
  void Extend(EntityId edge, const cgmath::Point3<double>& start, const cgmath::Point3<double>& end) {
    std::uint64_t index = edge.GetValue();
    for (std::vector<Block>& level : levels_) {
      index >>= kShift;
      auto at = level.end();
      if (level.empty() || level.back().index < index) {
        at = level.insert(level.end(), Block{index, {}});
      } else if (level.back().index == index) {
        at = level.end() - 1;  // ascending edges stay in the last block for a while
      } else {
        at = std::lower_bound(level.begin(), level.end(), index,
                              [](const Block& block, std::uint64_t i) { return block.index < i; });
        if (at == level.end() || at->index != index) at = level.insert(at, Block{index, {}});
      }
      at->box.Extend(start);
      at->box.Extend(end);
    }
  }

  /// The first id of the ascending `edges` for which `accept` holds, asking `accept` only of
  /// ids whose every enclosing block `meets`: as a walk over the whole list would find it,
  /// for an `accept` that fails on any edge lying outside a box `meets` refuses. Every edge of
  /// the list must have been given to Extend with its current ends. The lowest level's blocks
  /// are taken 8 at a time: `fetch` is handed the listed ids of those the test meets before
  /// `accept` is asked of any of them, so that what `accept` reads can be loaded together.
  template <typename Meets, typename Accept, typename Fetch>
  [[nodiscard]] std::optional<EntityId> First(const IdList& edges, Meets&& meets, Accept&& accept,
                                              Fetch&& fetch) const {
    Search<Meets, Accept, Fetch> search{*this, edges, edges.Slots(), meets, accept, fetch};
    return search.Blocks(kLevels - 1, 0, levels_.back().size());
  }

  template <typename Meets, typename Accept>
  [[nodiscard]] std::optional<EntityId> First(const IdList& edges, Meets&& meets, Accept&& accept) const {
    return First(edges, meets, accept, [](std::span<const EntityId>) {});
  }

  /// The blocks of one level, ascending (level 0 holds 8 ids to a block).
  [[nodiscard]] const std::vector<Block>& Level(std::size_t level) const { return levels_[level]; }

 private:
  /// The first position from `from` on whose key is not below `target` in `items`, ascending
  /// by `key`, for a `from` with only keys below `target` before it: found by steps that
  /// double from `from`, so that a walk over ascending targets pays for the distance it
  /// moves, not for the size.
  template <typename Items, typename Key>
  static std::size_t NotBelow(const Items& items, std::size_t from, std::uint64_t target, Key key) {
    const std::size_t size = items.size();
    if (from >= size) return size;
    std::size_t step = 1;
    while (size - from > step && key(items[from + step]) < target) {
      from += step;
      step *= 2;
    }
    const std::size_t last = size - from > step ? from + step + 1 : size;
    const auto at = std::partition_point(items.begin() + static_cast<std::ptrdiff_t>(from),
                                         items.begin() + static_cast<std::ptrdiff_t>(last),
                                         [&](const auto& item) { return key(item) < target; });
    return static_cast<std::size_t>(at - items.begin());
  }

  /// NotBelow over a level's blocks, first tried where the block would sit if the level ran
  /// without a gap from its first block, as it mostly does.
  static std::size_t BlockNotBelow(const std::vector<Block>& level, std::size_t from, std::uint64_t target) {
    const std::size_t size = level.size();
    if (from >= size) return size;
    const std::uint64_t base = level.front().index;
    std::size_t guess = target > base ? static_cast<std::size_t>(std::min<std::uint64_t>(target - base, size)) : 0;
    guess = std::max(guess, from);
    if ((guess == size || level[guess].index >= target) && (guess == from || level[guess - 1].index < target)) {
      return guess;
    }
    return NotBelow(std::span<const Block>(level), from, target, [](const Block& block) { return block.index; });
  }

  template <typename Meets, typename Accept, typename Fetch>
  struct Search {
    const EdgeIdBoxes& boxes;
    const IdList& edges;
    IdSlots slots;
    Meets& meets;
    Accept& accept;
    Fetch& fetch;
    /// Every slot before it holds an id below the next block met at the lowest level: those
    /// come in ascending order.
    std::size_t slot = 0;

    std::optional<EntityId> Blocks(std::size_t level, std::size_t begin, std::size_t end) {
      if (level == 0) return Edges(begin, end);
      const std::vector<Block>& blocks = boxes.levels_[level];
      const std::vector<Block>& below = boxes.levels_[level - 1];
      // The blocks come in ascending order, and so do the ranges of the level below they cover.
      std::size_t cursor = 0;
      for (std::size_t b = begin; b < end; ++b) {
        if (!meets(blocks[b].box)) continue;
        const std::uint64_t low = blocks[b].index << kShift;
        const std::uint64_t high = low + (std::uint64_t{1} << kShift);
        const std::size_t first = BlockNotBelow(below, cursor, low);
        const std::size_t last = BlockNotBelow(below, first, high);
        cursor = last;
        if (std::optional<EntityId> found = Blocks(level - 1, first, last)) return found;
      }
      return std::nullopt;
    }

    std::optional<EntityId> Edges(std::size_t begin, std::size_t end) {
      constexpr std::size_t kBatch = std::size_t{1} << kShift;
      const std::vector<Block>& blocks = boxes.levels_[0];
      const auto idOf = [](EntityId id) { return id.GetValue(); };
      for (std::size_t from = begin; from < end; from += kBatch) {
        EntityId batch[kBatch << kShift];
        std::size_t count = 0;
        for (std::size_t b = from; b < std::min(end, from + kBatch); ++b) {
          if (!meets(blocks[b].box)) continue;
          const std::uint64_t low = blocks[b].index << kShift;
          const std::uint64_t high = low + (std::uint64_t{1} << kShift);
          for (slot = NotBelow(slots, slot, low, idOf); slot < slots.size() && slots[slot].GetValue() < high; ++slot) {
            if (!edges.IsRemovedSlot(slot)) batch[count++] = slots[slot];
          }
        }
        if (count == 0) continue;
        fetch(std::span<const EntityId>(batch, count));
        for (std::size_t i = 0; i < count; ++i) {
          if (accept(batch[i])) return batch[i];
        }
      }
      return std::nullopt;
    }
  };

  std::array<std::vector<Block>, kLevels> levels_;
};

}  // namespace model::detail
