// Which placements of the previous render scene stand unchanged: the instances below each
// group or component instance of the root, kept when nothing they depend on changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "model/Entity.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "render/RenderScene.h"

namespace scene::detail {

/// One group or component instance of the root context, in occurrence traversal order.
struct TopLevelPlacement {
  model::Container container;
  /// The previous scene's instances below it stand: [begin, end) of its `instances`.
  bool reused = false;
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct PlacementPlan {
  std::vector<TopLevelPlacement> containers;
  /// The index in the new scene of each previous mesh that a kept instance draws.
  std::vector<std::uint64_t> meshIndexOfPrevious;
};

/// The plan for placing the root's containers, for a model without active section planes,
/// given a previous scene that may lend its meshes and the change set that leads from it to
/// `model`. `built` is the new scene with its meshes; `drawablesChanged` the contexts whose
/// mesh now has something to draw where the lent one had not, or the other way round.
///
/// An occurrence's instance depends on the containers on its path (placement, definition,
/// material, hidden flag and layer), the nested containers of the contexts it passes through,
/// the definitions' camera-facing flags and whether its mesh has anything to draw; its counts
/// and bounds are taken from the mesh when it is placed. Every edit of those records a
/// container, material or visibility change on the context that holds the edited element,
/// so the instances below a root container stand when no context below it records one or
/// changes whether its mesh draws, and the root records none. Empty when the root's
/// containers must all be placed afresh, or the previous scene does not line up with them.
/// Instances with a texture are never kept.
[[nodiscard]] std::optional<PlacementPlan> PlanPlacementReuse(const model::Model& model,
                                                              const drawing::RenderScene& previous,
                                                              const model::ModelChangeSet& changes,
                                                              const drawing::RenderScene& built,
                                                              const std::unordered_set<std::uint64_t>& drawablesChanged);

}  // namespace scene::detail
