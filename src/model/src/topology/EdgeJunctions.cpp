// Junctions of the faces around one edge.
#include "model/src/topology/EdgeJunctions.h"

#include <algorithm>
#include <cmath>

#include "cgmath/Affine3.h"
#include "cgmath/Tolerance.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

EdgeJunction ClassifyEdgeJunction(std::span<const cgmath::Vector3<double>> w, int orientationSum) {
  constexpr double k = cgmath::kParallelCosine;
  // For unit directions a dot product near -1 means the two faces lie on opposite sides of the
  // edge in one surface.
  const auto flat = [&](std::size_t i, std::size_t j) { return cgmath::Dot(w[i], w[j]) < -k; };
  // Rules out both the flat continuation and two faces folded onto each other, where the dot
  // product is near +1.
  const auto angled = [&](std::size_t i, std::size_t j) {
    return std::abs(cgmath::Dot(w[i], w[j])) < k;
  };
  if (w.size() < 3) return EdgeJunction::None;
  if (w.size() == 3) {
    // The three tests try each pair as the flat surface and compare the remaining face with one
    // arm of it; the other arm is just its opposite. Directions (1,0), (-1,0), (0,1) across the
    // edge pass the third test and give Tee.
    if (flat(1, 2) && angled(0, 1)) return EdgeJunction::Tee;
    if (angled(1, 2) && flat(0, 2)) return EdgeJunction::Tee;
    if (flat(0, 1) && angled(0, 2)) return EdgeJunction::Tee;
    return EdgeJunction::Irregular;
  }
  // A zero sum means two forward and two reversed uses. Four faces with any other balance are
  // Irregular, however they lie.
  if (w.size() == 4 && orientationSum == 0) {
    const auto crossing = [](bool holds) {
      return holds ? EdgeJunction::Crossing : EdgeJunction::Irregular;
    };
    if (flat(0, 1)) return crossing(flat(2, 3) && angled(0, 2));
    // Once the first direction has a flat partner, the other two must form the second flat pair.
    // For (1,0), (0,1), (-1,0), (0,-1) the partner is number 2, directions 1 and 3 are flat, and
    // the result is Crossing.
    if (flat(0, 2)) return crossing(flat(1, 3) && angled(0, 1));
    if (flat(0, 3) && flat(1, 2)) return crossing(angled(0, 1));
  }
  return EdgeJunction::Irregular;
}

namespace {

ConstRecordPtr LiveRecord(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  return record == nullptr || record->IsDeleted() ? nullptr : record;
}

const cgmath::Point3<double>& PositionOf(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<VertexData>().position;
}

}  // namespace

EdgeTally TallyEdgeUses(ModelState& state, std::uint64_t context, EntityId edge) {
  EdgeTally tally;
  if (LiveRecord(state, edge) == nullptr) return tally;
  for (EntityId use : state.EdgeUsesOfEdge(context, edge)) {
    ConstRecordPtr record = LiveRecord(state, use);
    if (record == nullptr) continue;
    tally.uses.push_back(use);
    tally.orientationSum += record->As<EdgeUseData>().reversed ? -1 : 1;
  }
  // Classify builds its directions in this order, so sorting makes them independent of the order
  // in the index.
  std::sort(tally.uses.begin(), tally.uses.end());
  return tally;
}

JunctionCheck::JunctionCheck(ModelState& state, std::uint64_t context, EntryEdgeUses entry)
    : state_(state), context_(context), entry_(entry) {}

// A missing normal is cached as well, so a face without loops is not read again. Entries are not
// refreshed: faces must stay unchanged while one JunctionCheck is in use. The returned reference
// survives later insertions, as unordered_map keeps its elements in place.
const std::optional<cgmath::Vector3<double>>& JunctionCheck::FaceNormal(EntityId face) {
  const auto it = normals_.find(face);
  if (it != normals_.end()) return it->second;
  const std::vector<PointLoop> loops = FaceLoopPoints(state_, face, cgmath::Affine3<double>::Identity());
  std::optional<cgmath::Vector3<double>> normal;
  if (!loops.empty()) normal = NewellNormal(loops.front());
  return normals_.emplace(face, normal).first->second;
}

EdgeJunction JunctionCheck::Classify(const EdgeData& edge, const EdgeTally& tally) {
  const cgmath::Point3<double>& s = PositionOf(state_, edge.start);
  const cgmath::Point3<double>& e = PositionOf(state_, edge.end);
  const cgmath::Vector3<double> u = (e - s) / cgmath::Distance(s, e);
  std::vector<cgmath::Vector3<double>> directions;
  directions.reserve(tally.uses.size());
  for (EntityId use : tally.uses) {
    const EdgeUseData& data = state_.RecordAt(use).As<EdgeUseData>();
    const std::optional<cgmath::Vector3<double>>& normal = FaceNormal(data.face);
    if (!normal) return EdgeJunction::Irregular;
    // Normal cross edge direction points to the left of the use, into its face. With normal
    // (0,0,1) and a forward use along (1,0,0) this is (0,1,0); a reversed use flips it to
    // (0,-1,0).
    directions.push_back(cgmath::Cross(*normal, data.reversed ? -u : u));
  }
  return ClassifyEdgeJunction(directions, tally.orientationSum);
}

std::optional<std::size_t> JunctionCheck::EntryUseCount(EntityId edge) {
  if (edge.GetValue() >= entry_.entityCount) return std::nullopt;
  // The binary search relies on the candidates being ascending, and the position found also
  // indexes the parallel list of counts.
  const auto it = std::lower_bound(entry_.candidates.begin(), entry_.candidates.end(), edge);
  if (it != entry_.candidates.end() && *it == edge) {
    return entry_.candidateUseCounts[static_cast<std::size_t>(it - entry_.candidates.begin())];
  }
  // Only the candidates have lost uses since the call started.
  const std::span<const EntityId> uses = state_.EdgeUsesOfEdge(context_, edge);
  return static_cast<std::size_t>(std::count_if(uses.begin(), uses.end(), [&](EntityId use) {
    // Uses made during the call have ids from entityCount on and are left out, so the count
    // describes the state at entry.
    return use.GetValue() < entry_.entityCount && LiveRecord(state_, use) != nullptr;
  }));
}

bool JunctionCheck::WasAlreadyJunction(const EdgeData& edge, const EdgeTally& tally) {
  const cgmath::Point3<double>& s = PositionOf(state_, edge.start);
  const cgmath::Point3<double>& e = PositionOf(state_, edge.end);
  cgmath::BBox3<double> box = cgmath::BBox3<double>::FromPoint(s);
  box.Extend(e);
  // The padded box only gathers nearby edges; the segment tests below decide.
  for (EntityId entry : state_.EdgesInBox(context_, PaddedBox(box, cgmath::kDistanceTolerance))) {
    const std::optional<std::size_t> count = EntryUseCount(entry);
    // For a tally of three uses, an entry edge that had two is passed over, while one that had
    // three or more can excuse the junction.
    if (!count || *count < tally.uses.size()) continue;
    const EdgeData& data = state_.RecordAt(entry).As<EdgeData>();
    const cgmath::Point3<double>& a = PositionOf(state_, data.start);
    const cgmath::Point3<double>& b = PositionOf(state_, data.end);
    // Both ends on the segment put the whole edge on it, so a shorter piece of a longer entry edge
    // is recognised too.
    if (PointOnSegment(s, a, b) && PointOnSegment(e, a, b)) return true;
  }
  return false;
}

}  // namespace model::detail
