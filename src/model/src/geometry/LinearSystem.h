// Dense linear systems solved by Gauss-Jordan elimination with partial pivoting.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace model::detail {

/// Solves the N x (N + 1) augmented matrix `augmented` (row-major, rewritten in place) for
/// its N unknowns. Refuses (empty) when a column's largest remaining pivot is below 1e-12 in
/// magnitude or not finite; among equal pivots the first row wins. `augmented` must hold
/// exactly N (N + 1) values.
[[nodiscard]] std::optional<std::vector<double>> SolveLinearSystem(std::span<double> augmented,
                                                                   std::size_t unknowns);

}  // namespace model::detail
