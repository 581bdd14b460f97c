// A private model state in which the planar selection writes its boundary graph.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Id.h"

namespace model::detail {

class ModelState;
class MutationWriter;

/// Owns a fresh model state with an empty active operation and an open writer. Vertices and
/// edges are created through the writer, which is dropped uncommitted on destruction (every
/// scratch entity is rolled back) before the state itself goes. Nothing else sees the state.
class PlanarScratch {
 public:
  PlanarScratch();
  ~PlanarScratch();
  PlanarScratch(const PlanarScratch&) = delete;
  PlanarScratch& operator=(const PlanarScratch&) = delete;

  /// The first vertex made so far within 1e-9 of `point`, else a new one there.
  EntityId FindOrMakeVertex(const cgmath::Point3<double>& point);
  /// A new edge from `start` to `end`.
  EntityId MakeEdge(EntityId start, EntityId end);

  [[nodiscard]] const ModelState& State() const { return *state_; }

  /// Positions of an edge's start and end vertices.
  [[nodiscard]] std::pair<cgmath::Point3<double>, cgmath::Point3<double>> EdgeEnds(EntityId edge) const;
  [[nodiscard]] static std::pair<cgmath::Point3<double>, cgmath::Point3<double>> EdgeEnds(
      const ModelState& state, EntityId edge);

 private:
  std::unique_ptr<ModelState> state_;
  std::unique_ptr<MutationWriter> writer_;
  std::vector<std::pair<EntityId, cgmath::Point3<double>>> vertices_;
};

}  // namespace model::detail
