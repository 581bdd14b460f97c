// Derived per-context bounds and hulls, box union helpers, and the parallel loop of the
// model's bulk passes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/Id.h"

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

class ModelState;

/// The working state of one derived-bounds update: the contexts to rebuild and those rebuilt.
struct DerivedBoundsUpdate {
  ModelState& state;
  std::vector<bool> to_rebuild;
  std::vector<bool> rebuilt;
};

/// Rebuilds the record of `context` when it is to be rebuilt and not rebuilt yet, after the
/// records of the definitions its instances and groups show. Walks nesting with an explicit
/// stack, so depth is limited only by memory.
void RebuildDerivedRecord(DerivedBoundsUpdate& update, std::uint64_t context);
/// Sets the container's own bounds from its definition's bounds and unites the container's
/// transformed hull points into the bounds of `context`, the context being rebuilt.
void AddContainerBounds(ModelState& state, std::uint64_t context, EntityId container);
/// The cached hull points of `context`, computed (with those of every context it shows) when
/// absent. A context that shows itself through a cycle of definitions contributes no points
/// to its own hull.
const std::vector<cgmath::Point3<double>>& ContextHullPoints(ModelState& state,
                                                             std::uint64_t context);
/// Appends `hull`, carried through the container's transformation, to `points`.
void AppendContainerHullPoints(const cgmath::Affine3<double>& transformation,
                               const std::vector<cgmath::Point3<double>>& hull,
                               std::vector<cgmath::Point3<double>>& points);

/// Items from which the parallel loop starts worker threads, and the most threads it uses.
inline constexpr std::uint64_t kParallelMinItems = 65'536;
inline constexpr std::uint64_t kParallelMaxThreads = 16;

/// How ParallelFor splits `count` items: `threads` threads (the caller included) over
/// contiguous chunks of `chunk` items; workers take [k·chunk, (k+1)·chunk) while
/// (k+1)·chunk < count and the caller takes the rest.
struct ParallelPlan {
  std::uint64_t threads = 1;
  std::uint64_t chunk = 0;
  std::uint64_t workers = 0;
};
[[nodiscard]] ParallelPlan PlanParallelFor(std::uint64_t count, unsigned hardwareThreads);

/// Starts a thread running `work`; may throw (as std::thread does when no thread can start).
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
using RangeBody = std::function<void(std::uint64_t begin, std::uint64_t end)>;

/// Runs `body` over [0, count) in ranges, on worker threads from 65,536 items (at most 16
/// threads, the caller included) and on the caller alone below that. Every item is processed
/// and every worker is joined before it returns, also when a worker cannot be started (its
/// range then runs on the calling thread) or a body throws (the first exception is rethrown
/// after the joins). Bodies of different ranges run concurrently: each must write only what
/// belongs to its own range.
void ParallelFor(std::uint64_t count, const RangeBody& body);

/// ParallelFor with the hardware thread count and the thread starter given, for tests.
void ParallelForWith(std::uint64_t count, unsigned hardwareThreads, const ThreadStarter& start,
                     const RangeBody& body);

}  // namespace model::detail
