// The loops of many faces read once into flat arrays, by the shared walk down the records
// (face, loops, edge uses, edges) that fetches what the faces ahead will read in stages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

/// Per face its loops (the outer loop first), per loop the vertex where each of its edge uses
/// starts, in loop order: what ForEachLoopStart visits.
class FaceBoundaries {
 public:
  [[nodiscard]] std::size_t FaceCount() const { return faces_.size(); }
  [[nodiscard]] EntityId Face(std::size_t face) const { return faces_[face]; }
  [[nodiscard]] std::size_t LoopCount(std::size_t face) const {
    return faceLoops_[face + 1] - faceLoops_[face];
  }
  /// The start vertices of loop `loop` of face `face`.
  [[nodiscard]] std::span<const EntityId> Corners(std::size_t face, std::size_t loop) const;
  /// Every start vertex of every loop of face `face`, loop after loop.
  [[nodiscard]] std::span<const EntityId> AllCorners(std::size_t face) const;
  /// Every start vertex of every face.
  [[nodiscard]] std::span<const EntityId> AllCorners() const { return corners_; }
  /// The face has its own texture placement or a material (which may carry a texture).
  [[nodiscard]] bool MayBeTextured(std::size_t face) const { return mayBeTextured_[face] != 0; }

  /// Adds a face with its loops' start vertices.
  void AddFace(EntityId face, bool mayBeTextured);
  void AddLoop(std::span<const EntityId> corners);
  /// Adds face `face` of `from` with everything it holds.
  void AddFaceOf(const FaceBoundaries& from, std::size_t face);
  void Reserve(std::size_t faces, std::size_t loops, std::size_t corners);

 private:
  friend FaceBoundaries GatherFaceBoundaries(const ModelState& state,
                                             std::span<const EntityId> faces);
  std::vector<EntityId> faces_;
  std::vector<std::uint8_t> mayBeTextured_;
  std::vector<std::uint32_t> faceLoops_{0};    // faces + 1 offsets into loopCorners_
  std::vector<std::uint32_t> loopCorners_{0};  // loops + 1 offsets into corners_
  std::vector<EntityId> corners_;
};

/// The boundaries of `faces`, in the given order. A reference to a record of another kind
/// raises std::bad_variant_access, as ForEachLoopStart does, for the operation's edge to turn
/// into an error.
[[nodiscard]] FaceBoundaries GatherFaceBoundaries(const ModelState& state,
                                                  std::span<const EntityId> faces);

/// The Newell normal of the outer loop of face `face` of `boundaries` at the vertices' stored
/// positions; none for a degenerate loop or a face without loops. `scratch` holds the points.
[[nodiscard]] std::optional<cgmath::Vector3<double>> OuterLoopNormal(
    const ModelState& state, const FaceBoundaries& boundaries, std::size_t face,
    std::vector<cgmath::Point3<double>>& scratch);

}  // namespace model::detail
