// Boxes over blocks of consecutive edge ids, nested 8 blocks to a block: the first edge in id
// order that passes a test is found without reading the edges of blocks whose box rules them
// all out.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
  /// the list must have been given to Extend with its current ends.
  template <typename Meets, typename Accept>
  [[nodiscard]] std::optional<EntityId> First(const IdList& edges, Meets&& meets, Accept&& accept) const {
    const std::vector<Block>& top = levels_.back();
    return Search(edges, kLevels - 1, 0, top.size(), meets, accept);
  }

  /// The blocks of one level, ascending (level 0 holds 8 ids to a block).
  [[nodiscard]] const std::vector<Block>& Level(std::size_t level) const { return levels_[level]; }

 private:
  /// The first block from `from` on whose index is not below `target`, for a `from` with only
  /// blocks below `target` before it: found by steps that double from `from`, so that a walk
  /// over ascending targets pays for the distance it moves, not for the level's size.
  static std::vector<Block>::const_iterator NotBelow(std::vector<Block>::const_iterator from,
                                                     std::vector<Block>::const_iterator end, std::uint64_t target) {
    const auto below = [](const Block& x, std::uint64_t i) { return x.index < i; };
    std::size_t step = 1;
    while (static_cast<std::size_t>(end - from) > step && from[static_cast<std::ptrdiff_t>(step)].index < target) {
      from += static_cast<std::ptrdiff_t>(step);
      step *= 2;
    }
    const auto last = static_cast<std::size_t>(end - from) > step ? from + static_cast<std::ptrdiff_t>(step + 1) : end;
    return std::lower_bound(from, last, target, below);
  }

  template <typename Meets, typename Accept>
  std::optional<EntityId> Search(const IdList& edges, std::size_t level, std::size_t begin, std::size_t end,
                                 Meets& meets, Accept& accept) const {
    const std::vector<Block>& blocks = levels_[level];
    // The blocks come in ascending order, and so do the ranges of the level below they cover.
    auto cursor = level == 0 ? std::vector<Block>::const_iterator{} : levels_[level - 1].begin();
    for (std::size_t b = begin; b < end; ++b) {
      const Block& block = blocks[b];
      if (!meets(block.box)) continue;
      const std::uint64_t low = block.index << kShift;
      const std::uint64_t high = low + (std::uint64_t{1} << kShift);
      if (level == 0) {
        for (auto it = edges.LowerBound(EntityId(low)); it != edges.end() && it->GetValue() < high; ++it) {
          if (accept(*it)) return *it;
        }
        continue;
      }
      const std::vector<Block>& below = levels_[level - 1];
      const auto first = NotBelow(cursor, below.end(), low);
      const auto last = NotBelow(first, below.end(), high);
      cursor = last;
      if (std::optional<EntityId> found = Search(edges, level - 1, static_cast<std::size_t>(first - below.begin()),
                                                 static_cast<std::size_t>(last - below.begin()), meets, accept)) {
        return found;
      }
    }
    return std::nullopt;
  }

  std::array<std::vector<Block>, kLevels> levels_;
};

}  // namespace model::detail
