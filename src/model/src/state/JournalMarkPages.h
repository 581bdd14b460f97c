// Per entity id, the mark of the writer journal that last saved its record, in pages made on
// the first mark they hold: a writer's first save on a large model costs a page, not a table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Id.h"

namespace model::detail {

class JournalMarkPages {
 public:
  static constexpr unsigned kPageShift = 12;
  static constexpr std::uint64_t kPageSize = std::uint64_t{1} << kPageShift;

  /// The mark of `id`; 0 when it has none.
  [[nodiscard]] std::uint32_t Get(EntityId id) const {
    const std::uint64_t page = id.GetValue() >> kPageShift;
    if (page >= pages_.size() || pages_[page] == nullptr) return 0;
    return (*pages_[page])[id.GetValue() & (kPageSize - 1)];
  }

  void Set(EntityId id, std::uint32_t mark) {
    const std::uint64_t page = id.GetValue() >> kPageShift;
    if (page >= pages_.size()) pages_.resize(page + 1);
    if (pages_[page] == nullptr) {
      if (mark == 0) return;
      pages_[page] = std::make_unique<Page>();
      pages_[page]->fill(0);
    }
    (*pages_[page])[id.GetValue() & (kPageSize - 1)] = mark;
  }

  /// Every id's mark becomes 0.
  void Clear() { pages_.clear(); }

 private:
  using Page = std::array<std::uint32_t, kPageSize>;
  std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace model::detail
