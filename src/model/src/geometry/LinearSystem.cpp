// Gauss-Jordan elimination with partial pivoting.
#include "model/src/geometry/LinearSystem.h"

#include <cmath>
#include <utility>

#include "base/Check.h"

namespace model::detail {

// Each pivot column is cleared in the rows above as well as below, so one division per row gives
// the solution without back substitution; a refusal leaves `augmented` partly reduced.
std::optional<std::vector<double>> SolveLinearSystem(std::span<double> augmented,
                                                     std::size_t unknowns) {
  const std::size_t n = unknowns;
  const std::size_t width = n + 1;
  CHECK(augmented.size() == n * width, "augmented matrix of {} values for {} unknowns",
        augmented.size(), n);
  auto at = [&](std::size_t row, std::size_t col) -> double& {
    return augmented[row * width + col];
  };

  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivotRow = k;
    double largest = std::abs(at(k, k));
    for (std::size_t r = k + 1; r < n; ++r) {
      if (std::abs(at(r, k)) > largest) {
        largest = std::abs(at(r, k));
        pivotRow = r;
      }
    }
    // The negated comparison also refuses a NaN pivot, which `largest < 1e-12` would let through.
    if (!(largest >= 1e-12) || !std::isfinite(largest)) return std::nullopt;
    if (pivotRow != k) {
      for (std::size_t c = 0; c < width; ++c) std::swap(at(k, c), at(pivotRow, c));
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const double factor = -at(i, k) / at(k, k);
      if (factor == 0.0) continue;
      // Columns left of k are already eliminated in row k and are not read again, so the update
      // can start at k.
      for (std::size_t c = k; c < width; ++c) at(i, c) += factor * at(k, c);
    }
  }

  std::vector<double> solution(n);
  // Pivots were never scaled to one: a row reduced to 3x = 6 gives 2 here.
  for (std::size_t k = 0; k < n; ++k) solution[k] = at(k, n) / at(k, k);
  return solution;
}

}  // namespace model::detail
