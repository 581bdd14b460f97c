// How the faces around one edge meet: the live uses of an edge, the junction class of their
// in-face directions, and whether an edge the call found already joined as many faces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/EntityRecord.h"

namespace model::detail {

class ModelState;

/// How the faces around one edge meet. The numbers are stable.
enum class EdgeJunction : std::int32_t {
  None = 0,       // fewer than three faces
  Tee = 1,        // one flat surface runs through, one more face meets it at an angle
  Crossing = 2,   // two flat surfaces in different planes cross
  Irregular = 3,  // anything else
};

/// `inFaceDirections` are the unit directions from the edge into each using face, in use
/// order; `orientationSum` adds +1 per forward and −1 per reversed use. Directions whose dot
/// product is below −0.999999999 continue each other flat across the edge.
[[nodiscard]] EdgeJunction ClassifyEdgeJunction(std::span<const cgmath::Vector3<double>> inFaceDirections,
                                                int orientationSum);

/// The live uses of one edge, ascending, and +1 per forward and −1 per reversed use.
struct EdgeTally {
  std::vector<EntityId> uses;
  int orientationSum = 0;
};

/// The live uses of `edge` in `context` as the model stands; none for a dead edge.
[[nodiscard]] EdgeTally TallyEdgeUses(ModelState& state, std::uint64_t context, EntityId edge);

/// The edges of a context as a call that changes faces found them: every id from
/// `entityCount` on was made by the call, and `candidates` (ascending) are the edges whose
/// uses the call took away, each with its live uses before that in `candidateUseCounts`.
struct EntryEdgeUses {
  std::uint64_t entityCount = 0;
  std::span<const EntityId> candidates;
  std::span<const std::size_t> candidateUseCounts;
};

/// Judges the junctions of changed edges of one context, each face's normal read once.
class JunctionCheck {
 public:
  JunctionCheck(ModelState& state, std::uint64_t context, EntryEdgeUses entry);

  /// How the faces of the tally's uses meet along `edge`, from the normals of their outer
  /// loops; Irregular when one of them has none.
  [[nodiscard]] EdgeJunction Classify(const EdgeData& edge, const EdgeTally& tally);
  /// Whether an edge of the entry within reach, on which both ends of `edge` lie, had at
  /// least as many uses as the tally holds: the junction is no worse than it was.
  [[nodiscard]] bool WasAlreadyJunction(const EdgeData& edge, const EdgeTally& tally);

 private:
  [[nodiscard]] const std::optional<cgmath::Vector3<double>>& FaceNormal(EntityId face);
  /// The live uses of an entry edge when the call started; nothing for an edge it made.
  [[nodiscard]] std::optional<std::size_t> EntryUseCount(EntityId edge);

  ModelState& state_;
  std::uint64_t context_;
  EntryEdgeUses entry_;
  std::unordered_map<EntityId, std::optional<cgmath::Vector3<double>>, IdHash> normals_;
};

}  // namespace model::detail
