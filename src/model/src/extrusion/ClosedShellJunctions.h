// Closed shells around a pushed face: whether the junction edges of the face lie in a closed
// shell, which partition walls move with it, and the shell collector the planner uses.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/extrusion/ExtrusionRecords.h"

namespace model::detail {

/// The edge ids of every loop of `face`, outer loop first, in use order; repeats kept.
[[nodiscard]] std::vector<EntityId> EdgesOfFace(const FaceCacheHandle& cache, EntityId face);

/// The face of every use of `edge` in the context, ascending; repeats kept.
[[nodiscard]] std::vector<EntityId> FacesAtEdge(const FaceCacheHandle& cache, EntityId edge);

/// Whether the shell collection refuses an edge whose count outside the excluded faces is
/// not two.
enum class ShellWalk { Strict, Connected };

/// Breadth-first over faces sharing edges from `seeds`, never entering `excluded`: the seeds
/// ascending, then faces in the order first reached. Strict: "extrusion requires a closed
/// shell" at the first edge whose faces outside `excluded` are not exactly two.
[[nodiscard]] std::expected<std::vector<EntityId>, ModelError> CollectClosedShell(
    const FaceCacheHandle& cache, const std::set<EntityId>& seeds,
    const std::set<EntityId>& excluded, ShellWalk walk);

/// The seeds and every face reached across two-face edges into faces lying in `state.plane`.
[[nodiscard]] std::set<EntityId> CoplanarRegion(ExtrudePlannerState& state,
                                                const std::set<EntityId>& seeds);

/// Inward directions of faces at edges, keyed (face, edge).
using InwardMemo = std::map<std::pair<EntityId, EntityId>, cgmath::Vector3<double>>;

/// The unit direction in `face`'s surface, perpendicular to `edge`, pointing into the face;
/// none when no loop of the face with a normal uses the edge.
[[nodiscard]] std::optional<cgmath::Vector3<double>> InwardDirection(ExtrudePlannerState& state,
                                                                     InwardMemo& memo,
                                                                     EntityId face, EntityId edge);

/// For a face whose `teeJunction` is set: succeeds when its junction edges lie in a closed
/// shell. Leaves `teeJunction` set when the junction faces close a shell by themselves,
/// clears it when the face's own shell closes without its coplanar junction faces, or when
/// the cell behind the face is bounded by partition walls (then recorded in
/// `partitionFaces`). Otherwise "extrusion does not support nonmanifold face boundaries
/// outside a closed shell".
[[nodiscard]] std::expected<void, ModelError> CheckClosedShellJunctions(ExtrudePlannerState& state);

}  // namespace model::detail
