// The model's shared parallel loop, for the layers that fill large arrays from a model.
#pragma once

#include <cstdint>
#include <functional>

namespace model {

/// Runs `body` over [0, count) in contiguous ranges, on the model's shared bounded pool from
/// 65,536 items and on the caller alone below that. Every range is finished before it returns;
/// the first exception a body throws is rethrown then. Bodies of different ranges run at once:
/// each must write only what belongs to its own range.
void ParallelRanges(std::uint64_t count, const std::function<void(std::uint64_t begin, std::uint64_t end)>& body);

}  // namespace model
