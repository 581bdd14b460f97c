// Face boundaries read by the shared face walk, with a face-by-face descent for broken ones.
#include "model/src/edits/FaceBoundaries.h"

#include <variant>

#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/FaceBoundaryWalk.h"

namespace model::detail {

// Two offset tables lead to the corners. With faceLoops_ {0, 2, 3} and loopCorners_ {0, 4, 7, 10},
// loop 0 of face 1 has index 2 and gets 3 corners from position 7. Neither index is checked, and
// the span is valid until corners are added.
std::span<const EntityId> FaceBoundaries::Corners(std::size_t face, std::size_t loop) const {
  const std::size_t index = faceLoops_[face] + loop;
  return std::span<const EntityId>(corners_).subspan(
      loopCorners_[index], loopCorners_[index + 1] - loopCorners_[index]);
}

// Loops of a face lie side by side, so one span covers them. In the example above, face 0 runs
// from loopCorners_[0] = 0 to loopCorners_[2] = 7.
std::span<const EntityId> FaceBoundaries::AllCorners(std::size_t face) const {
  const std::size_t first = loopCorners_[faceLoops_[face]];
  return std::span<const EntityId>(corners_).subspan(first,
                                                     loopCorners_[faceLoops_[face + 1]] - first);
}

// Repeating the last offset gives the new face zero loops; each AddLoop that follows raises that
// offset by one.
void FaceBoundaries::AddFace(EntityId face, bool mayBeTextured) {
  faces_.push_back(face);
  mayBeTextured_.push_back(mayBeTextured ? 1 : 0);
  faceLoops_.push_back(faceLoops_.back());
}

// The loop goes to the face added last, so AddFace must come first; otherwise the leading 0 would
// be raised and every offset shifted. The corners must not come from this object's own array,
// which may move while growing.
void FaceBoundaries::AddLoop(std::span<const EntityId> corners) {
  corners_.insert(corners_.end(), corners.begin(), corners.end());
  loopCorners_.push_back(static_cast<std::uint32_t>(corners_.size()));
  ++faceLoops_.back();
}

void FaceBoundaries::AddFaceOf(const FaceBoundaries& from, std::size_t face) {
  AddFace(from.Face(face), from.MayBeTextured(face));
  for (std::size_t loop = 0; loop < from.LoopCount(face); ++loop) AddLoop(from.Corners(face, loop));
}

// The two offset tables need one place more for their leading 0.
void FaceBoundaries::Reserve(std::size_t faces, std::size_t loops, std::size_t corners) {
  faces_.reserve(faces);
  mayBeTextured_.reserve(faces);
  faceLoops_.reserve(faces + 1);
  loopCorners_.reserve(loops + 1);
  corners_.reserve(corners);
}

namespace {

/// Appends each walked face's loops to the arrays of FaceBoundaries.
struct CornerWriter {
  const EntityTable& table;
  std::vector<std::uint32_t>& faceLoops;
  std::vector<std::uint32_t>& loopCorners;
  std::vector<EntityId>& corners;
  std::vector<std::uint8_t>& textured;

  // Accepts every record the walk offers, as this writer keeps nothing from that stage.
  bool Take(std::size_t, ConstRecordPtr) { return true; }
  void Face(const FaceData& face) { textured.push_back(face.TexturePlacement() || face.Material() ? 1 : 0); }
  // A use starts at its edge's start, or at the end when it runs against the edge. Returning false
  // reports an edge that can't be read.
  bool Use(const EdgeUseData& use) {
    const EdgeData* edge = face_walk::PayloadAt<EdgeData>(table, use.edge);
    if (edge == nullptr) return false;
    corners.push_back(use.reversed ? edge->end : edge->start);
    return true;
  }
  void EndLoop() { loopCorners.push_back(static_cast<std::uint32_t>(corners.size())); }
  // The leading 0 isn't a loop, hence the minus one: after loops of 4 and 3 corners, loopCorners
  // is {0, 4, 7} and the face ends at offset 2.
  void EndFace() { faceLoops.push_back(static_cast<std::uint32_t>(loopCorners.size() - 1)); }
};

}  // namespace

FaceBoundaries GatherFaceBoundaries(const ModelState& state, std::span<const EntityId> faces) {
  FaceBoundaries out;
  // The ids are filled in up front because the writer's callbacks add only flags, loops and
  // corners.
  out.faces_.assign(faces.begin(), faces.end());
  // Most faces have one loop of a few edges.
  out.Reserve(faces.size(), faces.size(), 4 * faces.size());
  CornerWriter writer{state.entity_table, out.faceLoops_, out.loopCorners_, out.corners_, out.mayBeTextured_};
  if (WalkFaceBoundaries(state.entity_table, faces, EdgeFetch::Records, writer)) return out;
  // Something on the way is broken: the face-by-face descent, whose lookups raise there.
  FaceBoundaries strict;
  // One buffer serves all loops; AddLoop copies its contents before the next clear.
  std::vector<EntityId> corners;
  for (EntityId face : faces) {
    // The result starts anew in strict, since the failed walk may have left half a face in out.
    const FaceData& data = state.RecordAt(face).As<FaceData>();
    strict.AddFace(face, data.TexturePlacement() || data.Material());
    for (EntityId loop : data.loops) {
      corners.clear();
      for (EntityId use : state.RecordAt(loop).As<LoopData>().edge_uses) {
        const EdgeUseData& useData = state.RecordAt(use).As<EdgeUseData>();
        const EdgeData& edge = state.RecordAt(useData.edge).As<EdgeData>();
        corners.push_back(useData.reversed ? edge.end : edge.start);
      }
      strict.AddLoop(corners);
    }
  }
  // Reached only if every lookup succeeded, in which case the result is complete.
  return strict;
}

std::optional<cgmath::Vector3<double>> OuterLoopNormal(const ModelState& state,
                                                       const FaceBoundaries& boundaries,
                                                       std::size_t face,
                                                       std::vector<cgmath::Point3<double>>& scratch) {
  // Corners(face, 0) on a face without loops would read the next face's entry.
  if (boundaries.LoopCount(face) == 0) return std::nullopt;
  scratch.clear();
  for (EntityId vertex : boundaries.Corners(face, 0)) {
    scratch.push_back(state.RecordAt(vertex).As<VertexData>().position);
  }
  return NewellNormal(scratch);
}

}  // namespace model::detail
