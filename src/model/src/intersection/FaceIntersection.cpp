// The face-set intersection core: collecting the input, running the stages, the result.
#include "model/src/intersection/FaceIntersection.h"

#include <algorithm>
#include <set>
#include <utility>
#include <variant>

#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/SortedIdMap.h"

namespace model::detail {
namespace {

// Drives the face-set merge through stages that share one FaceSetMerge. CollectInput fills it with
// the live input, DropUntouchedGroups reduces it to the groups that need work, and the later
// stages re-insert edges, rebuild curves and restore faces. BuildResult then translates the
// caller's elements through merge.replacement, so it has to run after the stages that replace
// geometry. BoxOfLoops and PadBox are small box helpers.
MergeMode ModeOf(std::int32_t mode) {
  if (mode == 0) return MergeMode::Solid;
  if (mode == 2) return MergeMode::Copy;
  return MergeMode::Intersect;
}

// The input faces' records and the input edges' end positions are read once their groups are
// known: an untouched group's are never needed.
void CollectInput(FaceSetMerge& merge, std::span<const DrawingElement> elements) {
  ModelState& state = *merge.state;
  const auto edgeCount = std::ranges::count(elements, EntityKind::Edge, &DrawingElement::Kind);
  merge.edges.reserve(static_cast<std::size_t>(edgeCount));
  merge.endpoint_vertices.reserve(2 * static_cast<std::size_t>(edgeCount));
  merge.input_faces.reserve(elements.size() - static_cast<std::size_t>(edgeCount));
  std::vector<EntityId> curves;
  for (const DrawingElement& element : elements) {
    const EntityId id = element.Id();
    ConstRecordPtr record = state.entity_table.Find(id);
    if (record == nullptr || record->IsDeleted()) continue;
    if (record->Holds<FaceData>()) {
      merge.input_faces.push_back(id);
    } else if (const auto* edge = record->If<EdgeData>()) {
      // The two empty members are the end positions, which DropUntouchedGroups fills for the edges
      // it keeps.
      merge.edges.push_back({id, *edge, {}, {}});
      merge.endpoint_vertices.push_back(edge->start);
      merge.endpoint_vertices.push_back(edge->end);
      if (edge->Curve()) curves.push_back(*edge->Curve());
    }
  }
  // input_faces keeps the given order and any repeats, as group data is matched to it by position;
  // input_face_ids is the ascending copy for lookups by id.
  merge.input_face_ids = merge.input_faces;
  SortUniqueIds(merge.input_face_ids);
  SortUniqueIds(merge.endpoint_vertices);
  SortUniqueIds(curves);
  merge.curves.reserve(curves.size());
  // A curve shared by several input edges is taken once, and the entries end up in ascending id
  // order.
  for (EntityId curve : curves) {
    ConstRecordRef record = state.RecordAt(curve);
    merge.curves.emplace_back(curve, CurveCopy{record.Kind(), record.Payload()});
  }
}

std::vector<DrawingElement> BuildResult(const FaceSetMerge& merge,
                                        std::span<const DrawingElement> elements) {
  std::vector<DrawingElement> result;
  std::set<EntityId> listed;
  for (const DrawingElement& element : elements) {
    const auto entry = merge.replacement.find(element.Id());
    if (entry != merge.replacement.end()) {
      for (EntityId id : entry->second) {
        // The first mention fixes an id's place: if A became {7, 8} and B became {8, 9}, the
        // result is 7, 8, 9. An empty replacement list drops the element.
        if (!listed.insert(id).second) continue;
        result.emplace_back(merge.state, id, merge.state->RecordAt(id).Kind());
      }
    } else if (element.IsValid() && listed.insert(element.Id()).second) {
      result.push_back(element);
    }
  }
  return result;
}

}  // namespace

cgmath::BBox3<double> BoxOfLoops(const PolygonSet& loops) {
  cgmath::BBox3<double> box;
  for (const PointLoop& loop : loops) {
    for (const cgmath::Point3<double>& p : loop) box.Extend(p);
  }
  return box;
}

// The box is taken by value, so the caller's own stays unchanged; each extent grows by twice
// `pad`.
cgmath::BBox3<double> PadBox(cgmath::BBox3<double> box, double pad) {
  box.min -= cgmath::Vector3<double>{pad, pad, pad};
  box.max += cgmath::Vector3<double>{pad, pad, pad};
  return box;
}

[[nodiscard]] std::expected<std::vector<DrawingElement>, ModelError> IntersectFaceSets(
    const std::shared_ptr<ModelState>& state, std::uint64_t context,
    std::span<const DrawingElement> elements, std::int32_t mode) {
  FaceSetMerge merge(state, context, ModeOf(mode));
  CollectInput(merge, elements);
  DropUntouchedGroups(merge);
  // Without edges there is nothing to re-insert, even if faces remain, so the elements go back
  // exactly as given, repeats included.
  if (merge.edges.empty()) {
    merge.writer.Commit();
    return std::vector<DrawingElement>(elements.begin(), elements.end());
  }
  CollectNeighbourFaces(merge);
  // A failure leaves here before the Commit that both successful paths reach.
  if (auto inserted = ReinsertInputEdges(merge); !inserted) {
    return std::unexpected(std::move(inserted.error()));
  }
  RebuildCurves(merge);
  RestoreInputFaces(merge);
  // Orphans are judged only after the input faces are restored, because a filled face may stand
  // for one of them; Solid keeps all filled faces.
  if (merge.mode != MergeMode::Solid) DeleteOrphanFaces(merge);
  std::vector<DrawingElement> result = BuildResult(merge, elements);
  merge.writer.Commit();
  return result;
}

}  // namespace model::detail
