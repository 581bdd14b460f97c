// Face loops read straight from the entity records: vertex ids and positions per loop.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Id.h"

namespace model::detail {

class ModelState;

/// The vertex where each edge use starts (the edge's end for a reversed use), loop by loop,
/// outer loop first, under the repeated-vertex rule: a vertex that starts consecutive uses
/// stands once, and a closing repeat of the first vertex is dropped. On a valid face (no
/// edge with identical ends) the rule drops nothing. The face and everything it references
/// must resolve (checked).
[[nodiscard]] std::vector<std::vector<EntityId>> FaceLoopVertices(const ModelState& state,
                                                                  EntityId face);

/// FaceLoopVertices as vertex positions, written over `loops` (whose room is kept).
void FaceLoopPositions(const ModelState& state, EntityId face, std::vector<std::vector<cgmath::Point3<double>>>& loops);

/// The outer loop of FaceLoopVertices as vertex positions, written over `points`.
void OuterLoopPositions(const ModelState& state, EntityId face, std::vector<cgmath::Point3<double>>& points);

/// The same loops as vertex positions carried through `transformation`.
[[nodiscard]] std::vector<std::vector<cgmath::Point3<double>>> FaceLoopPoints(
    const ModelState& state, EntityId face, const cgmath::Affine3<double>& transformation);

/// A face's loops one after another in one array: loop k is points[starts[k], starts[k + 1]),
/// and starts has one entry more than the face has loops.
struct FlatLoopPoints {
  std::vector<cgmath::Point3<double>> points;
  std::vector<std::size_t> starts;

  [[nodiscard]] std::size_t LoopCount() const { return starts.empty() ? 0 : starts.size() - 1; }
  [[nodiscard]] std::span<const cgmath::Point3<double>> Loop(std::size_t k) const {
    return std::span<const cgmath::Point3<double>>(points).subspan(starts[k], starts[k + 1] - starts[k]);
  }
};

/// FaceLoopPositions in one array, written over `loops` (whose room is kept): one
/// allocation for the points however many loops the face has.
void FaceLoopPositions(const ModelState& state, EntityId face, FlatLoopPoints& loops);

/// FaceLoopPoints in one array.
[[nodiscard]] FlatLoopPoints FaceLoopPointsFlat(const ModelState& state, EntityId face,
                                                const cgmath::Affine3<double>& transformation);

}  // namespace model::detail
