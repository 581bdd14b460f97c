// How many faces and edges a model places once every component instance and group is
// expanded, and the most this machine can show: a model past that is refused before any
// scene is built for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/Model.h"

namespace application {

/// Counts over every placement of every context; saturated at the largest u64.
struct PlacedCounts {
  std::uint64_t faces = 0;
  std::uint64_t edges = 0;
};

struct PlacementBudget {
  std::uint64_t faces = 0;  ///< 0: no limit
  std::uint64_t edges = 0;  ///< 0: no limit
};

/// Bytes a model's scenes take per placed face with its four edges, and per placed edge:
/// measured at 1.7 kB per placed square (10^5 and 10^6 of them, in the window and in a
/// snapshot), rounded up.
inline constexpr std::uint64_t kBytesPerPlacedFace = 2000;
inline constexpr std::uint64_t kBytesPerPlacedEdge = kBytesPerPlacedFace / 4;

/// The faces and edges of the root context and of each definition, times the placements of
/// each context; linear in the model, however deep the nesting.
[[nodiscard]] PlacedCounts CountPlaced(const model::Model& model);

/// What fits in half of `physicalBytes` at the bytes per placed face and edge; no limit for 0.
[[nodiscard]] PlacementBudget BudgetForMemory(std::uint64_t physicalBytes);
/// The budget of this machine's physical memory.
[[nodiscard]] PlacementBudget DefaultPlacementBudget();

/// "This model places N faces, more than this computer can show (at most M)" (or edges) when
/// the model exceeds `budget`; nothing otherwise.
[[nodiscard]] std::optional<std::string> CheckPlacementBudget(const model::Model& model, const PlacementBudget& budget);

}  // namespace application
