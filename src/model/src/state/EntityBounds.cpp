// Slots of the per-entity bounds: given out in id order as the ids are covered, and taken
// back with the ids cut off when they hold the last slots. A slot given out late to an id
// among others with slots moves its block's slots to the end, leaving the old ones unused.
#include "model/src/state/EntityBounds.h"

#include <algorithm>

#include "base/Check.h"
#include "model/src/state/ParallelFor.h"

namespace model::detail {

void EntityBounds::CoverWholeBlocks(std::uint64_t end, bool keeps) {
  if (end <= covered_) return;
  const std::uint64_t blocks = (end - covered_) / kBlockIds;
  const std::uint64_t slots = boxes_.size() + (keeps ? blocks * kBlockIds : 0);
  CHECK(slots < kNoSlot, "more than {} entities keep bounds", kNoSlot - 1);
  std::uint64_t first = boxes_.size();
  for (std::uint64_t b = 0; b < blocks; ++b) {
    if (keeps) {
      blocks_.emplace_back(Block{~std::uint64_t{0}, static_cast<std::uint32_t>(first)});
      first += kBlockIds;
    } else {
      blocks_.emplace_back();
    }
  }
  // The first writes of many new slots (a bulk build's) are spread over worker threads.
  const auto inRanges = [](std::size_t n, const auto& body) {
    ParallelFor(n, [&](std::uint64_t begin, std::uint64_t rangeEnd) { body(begin, rangeEnd); });
  };
  boxes_.Resize(slots, inRanges);
  present_.Resize(slots, inRanges);
  covered_ = end;
}

void EntityBounds::AddSlot(std::uint64_t id) {
  Block& block = blocks_[id / kBlockIds];
  const std::uint64_t bit = std::uint64_t{1} << (id % kBlockIds);
  const auto held = static_cast<std::uint32_t>(std::popcount(block.keeps));
  const bool last = block.keeps < bit && block.first + held == boxes_.size();
  CHECK(boxes_.size() + (last ? 1 : held + 1) < kNoSlot, "more than {} entities keep bounds", kNoSlot - 1);
  if (block.keeps == 0 || last) {
    // The block's slots end the storage and the id follows them: one more slot on the end.
    if (block.keeps == 0) block.first = static_cast<std::uint32_t>(boxes_.size());
    block.keeps |= bit;
    boxes_.emplace_back();
    present_.emplace_back(std::uint8_t{0});
    return;
  }
  // The block's slots move to the end, the new one in its place by id.
  const std::uint64_t keeps = block.keeps | bit;
  const auto first = static_cast<std::uint32_t>(boxes_.size());
  for (std::uint64_t rest = keeps; rest != 0; rest &= rest - 1) {
    const std::uint64_t one = rest & (~rest + 1);
    if (one == bit) {
      boxes_.emplace_back();
      present_.emplace_back(std::uint8_t{0});
    } else {
      const std::uint32_t from = block.first + static_cast<std::uint32_t>(std::popcount(block.keeps & (one - 1)));
      const Box box = boxes_[from];
      const std::uint8_t present = present_[from];
      boxes_.emplace_back(box);
      present_.emplace_back(present);
    }
  }
  block.keeps = keeps;
  block.first = first;
}

void EntityBounds::Truncate(std::uint64_t count) {
  if (count >= size()) return;
  // The slots of the ids cut off are freed when they are the last ones; a slot given out late
  // (AddSlots) may sit among them and keep them, unreachable, until the storage goes.
  std::uint64_t first = boxes_.size();
  std::uint64_t cut = 0;
  const std::uint64_t blocks = (count + kBlockIds - 1) / kBlockIds;
  for (std::uint64_t b = count / kBlockIds; b < blocks_.size(); ++b) {
    Block& block = blocks_[b];
    const std::uint64_t from = b * kBlockIds < count ? count - b * kBlockIds : 0;
    const std::uint64_t below = from == 0 ? 0 : (std::uint64_t{1} << from) - 1;
    const std::uint64_t dropped = block.keeps & ~below;
    if (dropped == 0) continue;
    first = std::min<std::uint64_t>(first, block.first + std::popcount(block.keeps & below));
    cut += std::popcount(dropped);
    block.keeps &= below;
  }
  if (cut == boxes_.size() - first) {
    boxes_.Truncate(first);
    present_.Truncate(first);
  }
  blocks_.Truncate(blocks);
  covered_ = count;
}

}  // namespace model::detail
