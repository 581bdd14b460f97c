// The limits of a model's undo history, as Model::GetHistoryLimits reports them.
#pragma once

#include <cstdint>

namespace model::detail {

/// 0 in either turns that limit off.
struct HistoryLimits {
  std::uint64_t max_entries = 500;
  std::uint64_t max_bytes = 0x10000000;  // 256 MiB
};

}  // namespace model::detail
