// Face boundaries read in walks by record kind.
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

/// Fetches ahead of a walk over `ids` whose records each hold an id list: the record at the
/// full distance, the list of the record at half of it (by then in the cache).
template <typename Payload, typename HeldList>
void FetchRecordAndList(const EntityTable& table, std::span<const EntityId> ids, std::size_t i,
                        HeldList Payload::*list) {
  if (i + kPrefetchDistance < ids.size()) PrefetchRecord(table, ids[i + kPrefetchDistance]);
  if (i + kPrefetchDistance / 2 < ids.size()) {
    const Payload* payload = PayloadAt<Payload>(table, ids[i + kPrefetchDistance / 2]);
    if (payload != nullptr && !(payload->*list).empty()) __builtin_prefetch((payload->*list).data());
  }
}

/// The walks by record kind, appending to the arrays of FaceBoundaries; false, with the arrays
/// incomplete, at the first record that is missing or of another kind than the one referring
/// to it names.
bool GatherByKind(const EntityTable& table, std::span<const EntityId> faces,
                  std::vector<std::uint32_t>& faceLoops, std::vector<std::uint32_t>& loopCorners,
                  std::vector<EntityId>& corners, std::vector<std::uint8_t>& textured) {
  std::vector<EntityId> loops;
  loops.reserve(faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    FetchRecordAndList(table, faces, i, &FaceData::loops);
    const FaceData* face = PayloadAt<FaceData>(table, faces[i]);
    if (face == nullptr) return false;
    loops.insert(loops.end(), face->loops.begin(), face->loops.end());
    faceLoops.push_back(static_cast<std::uint32_t>(loops.size()));
    textured.push_back(face->texture_placement || face->material ? 1 : 0);
  }
  std::vector<EntityId> uses;
  uses.reserve(4 * loops.size());
  for (std::size_t i = 0; i < loops.size(); ++i) {
    FetchRecordAndList(table, loops, i, &LoopData::edge_uses);
    const LoopData* loop = PayloadAt<LoopData>(table, loops[i]);
    if (loop == nullptr) return false;
    uses.insert(uses.end(), loop->edge_uses.begin(), loop->edge_uses.end());
    loopCorners.push_back(static_cast<std::uint32_t>(uses.size()));
  }
  // The uses' edges, then each use's start vertex, in place.
  corners.resize(uses.size());
  std::vector<std::uint8_t> reversed(uses.size());
  for (std::size_t i = 0; i < uses.size(); ++i) {
    FetchAhead(table, uses, i, uses.size(), FetchDepth::Record);
    const EdgeUseData* use = PayloadAt<EdgeUseData>(table, uses[i]);
    if (use == nullptr) return false;
    corners[i] = use->edge;
    reversed[i] = use->reversed ? 1 : 0;
  }
  const std::span<const EntityId> edges = corners;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    if (i + kPrefetchDistance < edges.size()) PrefetchRecord(table, edges[i + kPrefetchDistance]);
    const EdgeData* edge = PayloadAt<EdgeData>(table, corners[i]);
    if (edge == nullptr) return false;
    corners[i] = reversed[i] != 0 ? edge->end : edge->start;
  }
  return true;
}

}  // namespace

FaceBoundaries GatherFaceBoundaries(const ModelState& state, std::span<const EntityId> faces) {
  FaceBoundaries out;
  out.faces_.assign(faces.begin(), faces.end());
  if (GatherByKind(state.entity_table, faces, out.faceLoops_, out.loopCorners_, out.corners_,
                   out.mayBeTextured_)) {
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
