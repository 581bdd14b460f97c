// Bounded regions of a planar arrangement of model edges, with their nesting and holes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/src/geometry/PlanarMeasures.h"

namespace model::detail {

class ModelState;

/// A loop of model edges: `reversed[i]` is set where the loop runs `edges[i]` from its end
/// vertex to its start vertex. Both vectors have the same length.
struct EdgeLoop {
  std::vector<EntityId> edges;
  std::vector<bool> reversed;

  friend bool operator==(const EdgeLoop&, const EdgeLoop&) = default;
};

/// Reverses the loop's direction: edge order and flag order reversed, every flag inverted.
void ReverseLoop(EdgeLoop& loop);

/// One bounded region of a planar arrangement.
struct PlanarRegion {
  /// The outer loop, counter-clockwise in the plane's 2D frame.
  EdgeLoop boundary;
  /// Per loop edge, the projected vertex at which the loop enters it.
  std::vector<cgmath::Point2<double>> points;
  /// SignedArea2D of `points`; always positive.
  double area = 0.0;
  /// InteriorPoint2D of `points`, clear of the holes' edges too.
  cgmath::Point2<double> interiorPoint;
  /// Index of the region that directly encloses this one.
  std::optional<std::size_t> parent;
  /// Inner boundaries attached to this region, each clockwise in the 2D frame.
  std::vector<EdgeLoop> holes;
};

/// One edge of an arrangement with its vertex ids and their positions.
struct ArrangementEdge {
  EntityId edge;
  EntityId start;
  EntityId end;
  cgmath::Point3<double> startPosition;
  cgmath::Point3<double> endPosition;
};

/// The bounded regions of the arrangement that `edges` (edge records of `state` whose
/// vertices lie in `plane`) form, in the order their loops were traced. Edges meet only at
/// shared vertices: callers split crossing edges first. Bridges (dangling edges, chains, edges
/// that alone join two parts) bound nothing. Loops with fewer than three points, an area at
/// most 0.5e-9 times their perimeter or no Newell normal are dropped, and so are outside loops
/// that pass a vertex twice; a bounded face whose holes touch its outline at vertices is split
/// there into its outline (the region) and those holes. Nothing else is reported. An id whose record is not an edge, or an edge whose ends are not
/// vertices, throws std::bad_variant_access.
[[nodiscard]] std::vector<PlanarRegion> DiscoverPlanarRegions(const ModelState& state,
                                                              std::span<const EntityId> edges,
                                                              const Plane& plane);

/// The same over edges given with their ends; a vertex id must have one position throughout.
[[nodiscard]] std::vector<PlanarRegion> DiscoverPlanarRegions(std::span<const ArrangementEdge> edges,
                                                              const Plane& plane);

}  // namespace model::detail
