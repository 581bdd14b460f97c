// The slot table of a legacy archive: every class and object seen, by slot number. Slots
// from the walk's first one up lie in one array, the few others (classes adopted below it)
// in a map, so that a file of millions of objects is looked up in constant time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace skpfile {
struct V;
namespace detail {

struct SlotEntry {
  bool is_class = false;
  std::string class_name;  ///< never empty for a slot in the table
  std::shared_ptr<V> record;
};

class SlotTable {
 public:
  /// The first slot of the dense part; only while the table is empty.
  void set_base(std::uint64_t base);

  /// The entry of a slot, created empty when absent.
  SlotEntry& operator[](std::uint64_t slot);
  /// Null when the slot is not in the table.
  [[nodiscard]] const SlotEntry* find(std::uint64_t slot) const;
  [[nodiscard]] bool contains(std::uint64_t slot) const { return find(slot) != nullptr; }
  /// Throws std::out_of_range for a slot not in the table.
  [[nodiscard]] const SlotEntry& at(std::uint64_t slot) const;

  /// Calls `visit(slot, entry)` for every entry in ascending slot order.
  template <typename Visit>
  void for_each(const Visit& visit) const {
    auto sparse = sparse_.begin();
    for (; sparse != sparse_.end() && sparse->first < base_; ++sparse) visit(sparse->first, sparse->second);
    for (std::size_t i = 0; i < dense_.size(); ++i) {
      if (!dense_[i].class_name.empty()) visit(base_ + i, dense_[i]);
    }
    for (; sparse != sparse_.end(); ++sparse) visit(sparse->first, sparse->second);
  }

 private:
  void grow_to(std::size_t size);

  std::uint64_t base_ = 0;
  std::vector<SlotEntry> dense_;  ///< slot base_ + i; absent while its class name is empty
  std::map<std::uint64_t, SlotEntry> sparse_;  ///< below base_, or beyond the dense part
};

}  // namespace detail
}  // namespace skpfile
