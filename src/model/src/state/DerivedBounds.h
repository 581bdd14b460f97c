// Derived per-context bounds and hulls, the record of what changed since they were last
// brought up to date, and box union helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/ParallelFor.h"

namespace model::detail {

/// The cached bounds of one drawing context. A new record is stale with nothing cached.
struct DerivedContextRecord {
  /// `own_bounds` united with the transformed hull points of every live instance and group.
  std::optional<cgmath::BBox3<double>> bounds;
  /// The union of the bounds of the context's own vertices.
  std::optional<cgmath::BBox3<double>> own_bounds;
  /// Vertices of the convex hull of everything the context shows; filled only when a parent
  /// context needs it.
  std::optional<std::vector<cgmath::Point3<double>>> hull_points;
  /// Rebuild at the next update.
  bool stale = true;
  /// Also recompute the per-entity bounds of the context's own elements.
  bool geometry_stale = true;
};

/// Unites `box` into `bounds`: an empty `box` changes nothing; empty `bounds` become `box`.
inline void ExtendBounds(std::optional<cgmath::BBox3<double>>& bounds,
                         const cgmath::BBox3<double>& box) {
  if (box.IsEmpty()) return;
  if (!bounds) {
    bounds = box;
  } else {
    bounds->Extend(box);
  }
}
inline void ExtendBounds(std::optional<cgmath::BBox3<double>>& bounds,
                         const std::optional<cgmath::BBox3<double>>& box) {
  if (box) ExtendBounds(bounds, *box);
}
inline void ExtendBounds(std::optional<cgmath::BBox3<double>>& bounds,
                         const cgmath::Point3<double>& point) {
  ExtendBounds(bounds, cgmath::BBox3<double>::FromPoint(point));
}

/// What changed in one context since its per-entity bounds were last brought up to date, and
/// the per-page union of its vertex bounds that lets `own_bounds` shrink without a scan. The
/// change hooks of the writer and the journal replay fill it; the update consumes it.
struct DerivedContextChanges {
  /// Recompute from the context's whole lists (new, filled in bulk, retired or revived).
  bool whole = true;
  /// Ids whose record or membership changed in this context; repeats allowed.
  std::vector<EntityId> ids;
  /// Page (id / 1024) → union of the positions of the context's live listed vertices with ids
  /// in that page; pages without one are absent. Valid while `whole` is clear.
  std::unordered_map<std::uint64_t, cgmath::BBox3<double>> vertex_pages;

  /// Recompute every container's share of `bounds` (new, filled in bulk, retired or revived).
  bool containers_whole = true;
  /// Instances and groups whose record or membership changed, or whose definition's context
  /// was rebuilt; repeats allowed.
  std::vector<EntityId> container_ids;
  /// Per live listed container: the box of its definition's hull points carried through its
  /// transformation (absent when the hull has no point).
  std::unordered_map<EntityId, cgmath::BBox3<double>, IdHash> container_hulls;
  /// Page → union of the `container_hulls` boxes of the context's containers in that page.
  std::unordered_map<std::uint64_t, cgmath::BBox3<double>> container_pages;
  /// The union of every `container_hulls` box: `bounds` is `own_bounds` united with it.
  std::optional<cgmath::BBox3<double>> containers_bounds;
};

/// Below this many changed ids a context's derived bounds always follow the ids; from it on
/// they may be recomputed from the context's lists instead.
inline constexpr std::size_t kMinimumDerivedChanges = 4096;

/// Which part of a context's change record a change goes to.
enum class DerivedChangeKind { Geometry, Container };

class ModelState;

/// The working state of one derived-bounds update: the contexts to rebuild and those rebuilt.
struct DerivedBoundsUpdate {
  ModelState& state;
  std::vector<bool> to_rebuild;
  std::vector<bool> rebuilt;
  /// Context → the contexts to rebuild that it shows through its containers, found while
  /// adding the dependants; rebuilt before it.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> children;
};

/// Rebuilds the record of `context` when it is to be rebuilt and not rebuilt yet, after the
/// records of the definitions its instances and groups show (`update.children`). Walks
/// nesting with an explicit stack, so depth is limited only by memory.
void RebuildDerivedRecord(DerivedBoundsUpdate& update, std::uint64_t context);
/// Sets the container's own bounds from its definition's bounds and returns the box of the
/// container's transformed hull points, which the context being rebuilt unites into its
/// bounds (empty for a deleted container or a hull without points).
std::optional<cgmath::BBox3<double>> AddContainerBounds(ModelState& state, EntityId container);
/// The cached hull points of `context`, computed (with those of every context it shows) when
/// absent. A context that shows itself through a cycle of definitions contributes no points
/// to its own hull.
const std::vector<cgmath::Point3<double>>& ContextHullPoints(ModelState& state,
                                                             std::uint64_t context);
/// Appends `hull`, carried through the container's transformation, to `points`.
void AppendContainerHullPoints(const cgmath::Affine3<double>& transformation,
                               const std::vector<cgmath::Point3<double>>& hull,
                               std::vector<cgmath::Point3<double>>& points);

}  // namespace model::detail
