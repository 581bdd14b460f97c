// Face hole validation: every hole of a face is a proper boundary inside the outer loop and,
// in the complete check, apart from the other holes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Tolerance.h"
#include "model/Id.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;
struct FlatLoopPoints;

/// Which holes the hole check tests: each against the outer loop only, or also against one
/// another.
enum class HoleCheck : std::uint32_t { OuterOnly = 0, Complete = 1 };

enum class LoopSide { Outside, Inside };

/// The first problem of the holes of `face` (in drawing context `context`), or nothing when
/// they are usable or the face has no holes. HoleCheck::Complete adds the hole-against-hole
/// tests. Reads the state
/// only; safe to call from several threads on one unchanging state.
[[nodiscard]] std::optional<ModelError> ValidateFaceHoles(
    const ModelState& state, EntityId face, std::uint64_t context, HoleCheck holeCheck,
    double tolerance = cgmath::kDistanceTolerance);

/// The same for a face whose loops' corners are read already: `loops` as FaceLoopPositions
/// gives them for `face`. Reads nothing else of the state.
[[nodiscard]] std::optional<ModelError> ValidateFaceHoles(std::span<const std::vector<cgmath::Point3<double>>> loops,
                                                          EntityId face, std::uint64_t context, HoleCheck holeCheck,
                                                          double tolerance = cgmath::kDistanceTolerance);

/// The same for loops laid out one after another, as the flat FaceLoopPositions gives them.
[[nodiscard]] std::optional<ModelError> ValidateFaceHoles(const FlatLoopPoints& loops, EntityId face,
                                                          std::uint64_t context, HoleCheck holeCheck,
                                                          double tolerance = cgmath::kDistanceTolerance);

/// Some side of `a` properly crosses a side of `b`, or runs along one for more than
/// `tolerance`. Sides that only touch at an end point do not count.
[[nodiscard]] bool LoopsCrossOrOverlap(std::span<const cgmath::Point2<double>> a,
                                       std::span<const cgmath::Point2<double>> b,
                                       double tolerance = cgmath::kDistanceTolerance);

/// Some sample of `a` (its points, and the midpoints between the points of `b` that lie on
/// each side of `a`) lies on `side` of `b` and more than `tolerance` from `b`'s boundary.
[[nodiscard]] bool LoopHasSampleIn(std::span<const cgmath::Point2<double>> a,
                                   std::span<const cgmath::Point2<double>> b, LoopSide side,
                                   double tolerance = cgmath::kDistanceTolerance);

/// Code 1, "face {id} {text}", entity ids [face], contexts [context].
[[nodiscard]] ModelError MakeFaceHoleError(EntityId face, std::uint64_t context,
                                           std::string_view text);

}  // namespace model::detail
