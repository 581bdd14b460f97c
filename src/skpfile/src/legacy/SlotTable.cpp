// The dense and sparse parts of the slot table.
#include "skpfile/src/legacy/SlotTable.h"

#include <stdexcept>

namespace skpfile::detail {
namespace {

// A slot this far beyond the dense part goes to the map instead of growing the array.
constexpr std::uint64_t kMaxDenseGap = 4096;

}  // namespace

void SlotTable::set_base(std::uint64_t base) {
  if (dense_.empty() && sparse_.empty()) base_ = base;
}

void SlotTable::grow_to(std::size_t size) {
  const std::size_t old = dense_.size();
  dense_.resize(size);
  // Entries the map held for the newly covered slots move into the array.
  auto first = sparse_.lower_bound(base_ + old);
  while (first != sparse_.end() && first->first < base_ + size) {
    dense_[first->first - base_] = std::move(first->second);
    first = sparse_.erase(first);
  }
}

SlotEntry& SlotTable::operator[](std::uint64_t slot) {
  if (slot >= base_ && slot - base_ < dense_.size()) return dense_[slot - base_];
  if (slot >= base_ && slot - base_ - dense_.size() <= kMaxDenseGap) {
    grow_to(static_cast<std::size_t>(slot - base_ + 1));
    return dense_[slot - base_];
  }
  return sparse_[slot];
}

const SlotEntry* SlotTable::find(std::uint64_t slot) const {
  if (slot >= base_ && slot - base_ < dense_.size()) {
    const SlotEntry& entry = dense_[slot - base_];
    return entry.class_name.empty() ? nullptr : &entry;
  }
  const auto found = sparse_.find(slot);
  return found == sparse_.end() ? nullptr : &found->second;
}

const SlotEntry& SlotTable::at(std::uint64_t slot) const {
  const SlotEntry* entry = find(slot);
  if (entry == nullptr) throw std::out_of_range("no such legacy slot");
  return *entry;
}

}  // namespace skpfile::detail
