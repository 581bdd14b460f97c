// Face boundaries read face by face, fetching ahead in stages.
#include "model/src/edits/FaceBoundaries.h"

#include <variant>

#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/RecordPrefetch.h"

namespace model::detail {

std::span<const EntityId> FaceBoundaries::Corners(std::size_t face, std::size_t loop) const {
  const std::size_t index = faceLoops_[face] + loop;
  return std::span<const EntityId>(corners_).subspan(
      loopCorners_[index], loopCorners_[index + 1] - loopCorners_[index]);
}

std::span<const EntityId> FaceBoundaries::AllCorners(std::size_t face) const {
  const std::size_t first = loopCorners_[faceLoops_[face]];
  return std::span<const EntityId>(corners_).subspan(first,
                                                     loopCorners_[faceLoops_[face + 1]] - first);
}

void FaceBoundaries::AddFace(EntityId face, bool mayBeTextured) {
  faces_.push_back(face);
  mayBeTextured_.push_back(mayBeTextured ? 1 : 0);
  faceLoops_.push_back(faceLoops_.back());
}

void FaceBoundaries::AddLoop(std::span<const EntityId> corners) {
  corners_.insert(corners_.end(), corners.begin(), corners.end());
  loopCorners_.push_back(static_cast<std::uint32_t>(corners_.size()));
  ++faceLoops_.back();
}

void FaceBoundaries::AddFaceOf(const FaceBoundaries& from, std::size_t face) {
  AddFace(from.Face(face), from.MayBeTextured(face));
  for (std::size_t loop = 0; loop < from.LoopCount(face); ++loop) AddLoop(from.Corners(face, loop));
}

void FaceBoundaries::Reserve(std::size_t faces, std::size_t loops, std::size_t corners) {
  faces_.reserve(faces);
  mayBeTextured_.reserve(faces);
  faceLoops_.reserve(faces + 1);
  loopCorners_.reserve(loops + 1);
  corners_.reserve(corners);
}

namespace {

template <typename Payload>
const Payload* PayloadAt(const EntityTable& table, EntityId id) {
  const EntityRecord* record = table.Find(id);
  return record == nullptr ? nullptr : std::get_if<Payload>(&record->payload);
}

/// Calls `visit` with each loop record of `face` that is one; nothing for a face that is not.
template <typename Visit>
void ForEachLoopRecord(const EntityTable& table, EntityId face, Visit&& visit) {
  if (const FaceData* data = PayloadAt<FaceData>(table, face)) {
    for (EntityId loop : data->loops) {
      if (const LoopData* loopData = PayloadAt<LoopData>(table, loop)) visit(*loopData);
    }
  }
}

// How many faces ahead of the walk each stage fetches: a stage reads only records that the
// stage before fetched, so that none of its reads waits for memory.
constexpr std::size_t kFaceStage = 24;
constexpr std::size_t kLoopStage = 16;
constexpr std::size_t kUseStage = 8;
constexpr std::size_t kEdgeStage = 4;

void FetchStagesAhead(const EntityTable& table, std::span<const EntityId> faces, std::size_t i) {
  const std::size_t n = faces.size();
  if (i + kFaceStage < n) PrefetchRecord(table, faces[i + kFaceStage]);
  if (i + kLoopStage < n) {
    if (const FaceData* face = PayloadAt<FaceData>(table, faces[i + kLoopStage])) {
      for (EntityId loop : face->loops) PrefetchRecord(table, loop);
    }
  }
  if (i + kUseStage < n) {
    ForEachLoopRecord(table, faces[i + kUseStage], [&](const LoopData& loop) {
      for (EntityId use : loop.edge_uses) PrefetchRecord(table, use);
    });
  }
  if (i + kEdgeStage < n) {
    ForEachLoopRecord(table, faces[i + kEdgeStage], [&](const LoopData& loop) {
      for (EntityId use : loop.edge_uses) {
        if (const EdgeUseData* data = PayloadAt<EdgeUseData>(table, use)) {
          PrefetchRecord(table, data->edge);
        }
      }
    });
  }
}

/// The walk with fetching ahead, appending to the arrays of FaceBoundaries; false, with the
/// arrays incomplete, at the first record that is missing or of another kind than the one
/// referring to it names.
bool GatherFetchingAhead(const EntityTable& table, std::span<const EntityId> faces,
                         std::vector<std::uint32_t>& faceLoops,
                         std::vector<std::uint32_t>& loopCorners, std::vector<EntityId>& corners,
                         std::vector<std::uint8_t>& textured) {
  // Most faces have one loop of a few edges.
  faceLoops.reserve(faces.size() + 1);
  loopCorners.reserve(faces.size() + 1);
  corners.reserve(4 * faces.size());
  textured.reserve(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    FetchStagesAhead(table, faces, i);
    const FaceData* face = PayloadAt<FaceData>(table, faces[i]);
    if (face == nullptr) return false;
    for (EntityId loopId : face->loops) {
      const LoopData* loop = PayloadAt<LoopData>(table, loopId);
      if (loop == nullptr) return false;
      for (EntityId useId : loop->edge_uses) {
        const EdgeUseData* use = PayloadAt<EdgeUseData>(table, useId);
        if (use == nullptr) return false;
        const EdgeData* edge = PayloadAt<EdgeData>(table, use->edge);
        if (edge == nullptr) return false;
        corners.push_back(use->reversed ? edge->end : edge->start);
      }
      loopCorners.push_back(static_cast<std::uint32_t>(corners.size()));
    }
    faceLoops.push_back(static_cast<std::uint32_t>(loopCorners.size() - 1));
    textured.push_back(face->texture_placement || face->material ? 1 : 0);
  }
  return true;
}

}  // namespace

FaceBoundaries GatherFaceBoundaries(const ModelState& state, std::span<const EntityId> faces) {
  FaceBoundaries out;
  out.faces_.assign(faces.begin(), faces.end());
  if (GatherFetchingAhead(state.entity_table, faces, out.faceLoops_, out.loopCorners_,
                          out.corners_, out.mayBeTextured_)) {
    return out;
  }
  // Something on the way is broken: the face-by-face descent, whose lookups raise there.
  FaceBoundaries strict;
  std::vector<EntityId> corners;
  for (EntityId face : faces) {
    const FaceData& data = std::get<FaceData>(state.RecordAt(face).payload);
    strict.AddFace(face, data.texture_placement || data.material);
    for (EntityId loop : data.loops) {
      corners.clear();
      for (EntityId use : std::get<LoopData>(state.RecordAt(loop).payload).edge_uses) {
        const EdgeUseData& useData = std::get<EdgeUseData>(state.RecordAt(use).payload);
        const EdgeData& edge = std::get<EdgeData>(state.RecordAt(useData.edge).payload);
        corners.push_back(useData.reversed ? edge.end : edge.start);
      }
      strict.AddLoop(corners);
    }
  }
  return strict;
}

std::optional<cgmath::Vector3<double>> OuterLoopNormal(const ModelState& state,
                                                       const FaceBoundaries& boundaries,
                                                       std::size_t face,
                                                       std::vector<cgmath::Point3<double>>& scratch) {
  if (boundaries.LoopCount(face) == 0) return std::nullopt;
  scratch.clear();
  for (EntityId vertex : boundaries.Corners(face, 0)) {
    scratch.push_back(std::get<VertexData>(state.RecordAt(vertex).payload).position);
  }
  return NewellNormal(scratch);
}

}  // namespace model::detail
