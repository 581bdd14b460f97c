/*
 * Stores picked elements compactly: an entry holds an id, a kind and an index into a table of
 * owners, and a full element is rebuilt from these when it is read. Entries refer to owners by
 * index, so the table is only appended to here. Two lists may number the same owners differently,
 * which is why equality compares the owners themselves and not their indexes.
 */
#include "viewport/PickedElements.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace viewport {

namespace {

// Ordering by control block needs no lock, so it still tells owners apart after they have expired.
// Two empty pointers count as the same owner.
bool SameOwner(const std::weak_ptr<model::detail::ModelState>& a, const std::weak_ptr<model::detail::ModelState>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

std::uint32_t PickedElements::OwnerOf(const std::weak_ptr<model::detail::ModelState>& state) {
  // A run of elements with one owner is answered from the remembered index; the linear search runs
  // only when the owner changes.
  if (owners_.empty() || !SameOwner(owners_[lastOwner_], state)) {
    std::uint32_t owner = 0;
    while (owner < owners_.size() && !SameOwner(owners_[owner], state)) ++owner;
    if (owner == owners_.size()) owners_.push_back(state);
    lastOwner_ = owner;
  }
  return lastOwner_;
}

void PickedElements::SortById() {
  std::vector<std::size_t> bounds{0};  // where each ascending run starts, then the end
  for (std::size_t i = 1; i < items_.size(); ++i) {
    // Equal ids do not start a new run. Ids 1 4 7 2 5 3 give bounds 0, 3, 5 and then the end, 6.
    if (items_[i].id < items_[i - 1].id) bounds.push_back(i);
  }
  if (bounds.size() == 1) return;
  bounds.push_back(items_.size());
  const auto byId = [](const Entry& a, const Entry& b) { return a.id < b.id; };
  constexpr std::size_t kMostRunsMerged = 64;
  // The list holds one bound more than there are runs, so 64 runs or more are sorted outright.
  if (bounds.size() > kMostRunsMerged) {
    std::ranges::stable_sort(items_, byId);
    return;
  }
  // Runs are merged pairwise down to two, and the last two straight into a new list.
  while (bounds.size() > 3) {
    std::vector<std::size_t> merged;
    std::size_t k = 0;
    for (; k + 2 < bounds.size(); k += 2) {
      std::inplace_merge(items_.begin() + std::ptrdiff_t(bounds[k]), items_.begin() + std::ptrdiff_t(bounds[k + 1]),
                         items_.begin() + std::ptrdiff_t(bounds[k + 2]), byId);
      merged.push_back(bounds[k]);
    }
    // An odd run is carried over unmerged: bounds 0, 3, 5, 6 become 0, 5, 6.
    for (; k + 1 < bounds.size(); ++k) merged.push_back(bounds[k]);
    merged.push_back(bounds.back());
    bounds = std::move(merged);
  }
  if (bounds.size() < 3) return;
  std::vector<Entry> sorted;
  sorted.reserve(items_.size());
  const auto middle = items_.begin() + std::ptrdiff_t(bounds[1]);
  std::merge(items_.begin(), middle, middle, items_.end(), std::back_inserter(sorted), byId);
  items_ = std::move(sorted);
}

model::DrawingElement PickedElements::operator[](std::size_t index) const {
  const Entry& item = items_[index];
  return {owners_[item.owner], model::EntityId(item.id), item.kind};
}

std::vector<model::DrawingElement> PickedElements::Elements() const {
  std::vector<model::DrawingElement> elements;
  elements.reserve(items_.size());
  for (const Entry& item : items_) elements.emplace_back(owners_[item.owner], model::EntityId(item.id), item.kind);
  return elements;
}

bool operator==(const PickedElements& a, const PickedElements& b) {
  if (a.items_.size() != b.items_.size()) return false;
  for (std::size_t i = 0; i < a.items_.size(); ++i) {
    const PickedElements::Entry& x = a.items_[i];
    const PickedElements::Entry& y = b.items_[i];
    // Order matters here, and the kind is not compared.
    if (x.id != y.id || !SameOwner(a.owners_[x.owner], b.owners_[y.owner])) return false;
  }
  return true;
}

bool operator==(const PickedElements& a, const std::vector<model::DrawingElement>& b) {
  if (a.items_.size() != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const PickedElements::Entry& x = a.items_[i];
    if (x.id != b[i].Id().GetValue() || !SameOwner(a.owners_[x.owner], b[i].State())) return false;
  }
  return true;
}

}  // namespace viewport
