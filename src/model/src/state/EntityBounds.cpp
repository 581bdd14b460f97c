// Slots of the per-entity bounds: given out in id order as the ids are covered, and taken
// back with the ids cut off when they hold the last slots.
#include "model/src/state/EntityBounds.h"

#include <algorithm>

#include "base/Check.h"

namespace model::detail {

void EntityBounds::AddSlot(std::uint64_t id) {
  CHECK(boxes_.size() < kNoSlot, "more than {} entities keep bounds", kNoSlot - 1);
  slots_[id] = static_cast<std::uint32_t>(boxes_.size());
  boxes_.emplace_back();
  present_.emplace_back(std::uint8_t{0});
}

void EntityBounds::Truncate(std::uint64_t count) {
  if (count >= size()) return;
  // The slots of the ids cut off are freed when they are the last ones; a slot given out late
  // (AddSlots) may sit among them and keep them, unreachable, until the storage goes.
  std::uint64_t first = boxes_.size();
  std::uint64_t cut = 0;
  slots_.AllFrom(count, [&](std::uint32_t slot) {
    if (slot != kNoSlot) {
      first = std::min<std::uint64_t>(first, slot);
      ++cut;
    }
    return true;
  });
  if (cut == boxes_.size() - first) {
    boxes_.Truncate(first);
    present_.Truncate(first);
  }
  slots_.Truncate(count);
}

}  // namespace model::detail
