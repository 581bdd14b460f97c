// Healing faces after edges are erased: the erasure widens to whole curves, coplanar faces
// around erased edges merge into the faces the remaining edges bound, and faces that lose a
// boundary without a coplanar neighbour are deleted.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "model/Id.h"
#include "model/ModelError.h"
#include "model/UvTransform.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/topology/FaceSplit.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/geometry/PlanarMeasures.h"

namespace model::detail {

/// One face along an erased edge, as it was before anything changed.
struct HealFaceRecord {
  EntityId face;
  std::vector<LoopRecord> loops;  // outer loop first
  std::optional<EntityId> material;
  /// The outer loop's plane; absent for a face not planar within 1e-9, with fewer than three
  /// outer edges, or not affected (nothing reads the plane of an unaffected face).
  std::optional<Plane> plane;
  /// Outer area minus hole areas in the plane; 0 without a plane.
  double area = 0.0;
  /// Some loop runs along an erased edge.
  bool affected = false;
  bool hidden = false;
  std::optional<UvTransform> texture_placement;
  SharedPluginData plugin_data;  // shared, not copied
  std::optional<EntityId> layer;
};

/// The working state of one healing call.
struct HealFacesState {
  HealFacesState(const std::shared_ptr<ModelState>& modelState, std::uint64_t contextIndex,
                 std::uint64_t operationSerial, std::span<const EntityId> erasedEdges);

  const std::shared_ptr<ModelState>& state;
  std::uint64_t context;
  std::uint64_t serial;
  std::span<const EntityId> edges;
  MutationWriter writer;
  DrawingContextData* contents;
  std::unordered_set<EntityId, IdHash> erased;
  std::unordered_set<EntityId, IdHash> curves;
  std::vector<HealFaceRecord> faces;
  std::unordered_set<EntityId, IdHash> replaced;
};

/// Erases `edges` (live, distinct edges of `context`) with their whole curves inside the open
/// operation `serial`, rebuilding or deleting the faces that lose boundary edges, in one
/// nested writer committed only on success. Returns the end vertices of every erased edge,
/// ascending and without repeats (the vertices stay). The only failure is the rebuild's
/// overlap error, and then nothing has changed. An empty list changes nothing.
[[nodiscard]] std::expected<std::vector<EntityId>, ModelError> HealFacesAfterErase(
    const std::shared_ptr<ModelState>& state, std::uint64_t context, std::uint64_t serial,
    std::span<const EntityId> edges);

/// Replaces the affected faces of every plane by the faces that the remaining edges bound
/// inside them; each new face takes the attributes of the largest face it swallows and the
/// plugin data of all of them.
[[nodiscard]] std::expected<void, ModelError> RebuildHealedCoplanarFaces(HealFacesState& heal);

}  // namespace model::detail
