// Faces that lie in one plane on the same side of an edge they share: they cover each other
// beside that edge. The validator refuses them and the face mend removes one that the other
// covers whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "cgmath/Point3.h"
#include "model/Id.h"

namespace model::detail {

class ModelState;

struct CoplanarOverlap {
  EntityId first;   ///< the lower face id
  EntityId second;  ///< the higher one
  EntityId edge;
};

/// The first live edge of `context` (in list order) with two faces into which it leads the
/// same way, each face's corners within 1e-9 of the other's plane (its outer loop's normal
/// through the edge's start). The faces must pass the validator's face checks.
[[nodiscard]] std::optional<CoplanarOverlap> FindCoplanarOverlap(const ModelState& state, std::uint64_t context);

/// FindCoplanarOverlap over `edges` of `context` alone, in the given order: the cost follows
/// those edges and the faces along them, not the context's size. Ids that are not live edges
/// are passed over.
[[nodiscard]] std::optional<CoplanarOverlap> FindCoplanarOverlapAtEdges(ModelState& state, std::uint64_t context,
                                                                        std::span<const EntityId> edges);

/// The test of FindCoplanarOverlapAtEdges one edge at a time, for a caller that walks the
/// uses of each edge itself; each face's frame is kept from edge to edge.
class EdgeOverlapCheck {
 public:
  explicit EdgeOverlapCheck(const ModelState& state);
  ~EdgeOverlapCheck();
  EdgeOverlapCheck(const EdgeOverlapCheck&) = delete;
  EdgeOverlapCheck& operator=(const EdgeOverlapCheck&) = delete;

  /// Spares reading `face` again: `outer` holds its outer loop's corners as
  /// OuterLoopPositions gives them.
  void KnowOuterLoop(EntityId face, std::span<const cgmath::Point3<double>> outer);

  /// The first overlapping pair along live edge `edge`, whose uses with a live record and a
  /// live face are `uses`.
  [[nodiscard]] std::optional<CoplanarOverlap> AtEdge(EntityId edge, std::span<const EntityId> uses);

 private:
  struct Scratch;
  const ModelState& state_;
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace model::detail
