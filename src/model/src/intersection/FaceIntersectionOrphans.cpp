// Faces the face-set merge filled that stand for nothing: found and deleted, except, when
// copying, those whose coplanar group is bounded on its outside by copied edges only.
#include "cgmath/Tolerance.h"
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/SortedIdMap.h"

namespace model::detail {
namespace {


// Links a neighbour's padded box to its polygons, which stay in `merge.neighbours`. The pointer
// owns nothing, so that map must keep its entries as long as a list of these is in use.
struct NeighbourEntry {
  cgmath::BBox3<double> box;  // padded
  const PolygonSet* points;
};

// One boundary edge of a group, directed as if the face using it had the seed's normal. Faces of
// opposite orientation can then share one chain.
struct HalfEdge {
  EntityId edge;
  EntityId from;
  EntityId to;
};

// Equal bounds count as inside. The negated form also makes a NaN coordinate fail the test.
bool BoxInside(const cgmath::BBox3<double>& inner, const cgmath::BBox3<double>& outer) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!(inner.min[axis] >= outer.min[axis] && inner.max[axis] <= outer.max[axis])) return false;
  }
  return true;
}

/// Face planes, each computed once per call.
class FacePlaneCache {
 public:
  explicit FacePlaneCache(const ModelState& state) : state_(state) {}

  // A face with invalid loops is stored as an empty plane, so it isn't tried again. The reference
  // stays good while further faces are added, because map nodes don't move; the walk below relies
  // on this when it holds one plane and asks for another. Nothing refreshes an entry, so faces
  // mustn't change while the cache is in use.
  const std::optional<Plane>& PlaneOf(EntityId face) {
    auto it = planes_.find(face);
    if (it != planes_.end()) return it->second;
    const PolygonSet points = FaceLoopPoints(state_, face, cgmath::Affine3<double>::Identity());
    std::optional<Plane> plane;
    if (ValidateExtrusionPolygons(points)) plane = PlaneOfPolygon(points);
    return planes_.emplace(face, plane).first->second;
  }

 private:
  const ModelState& state_;
  std::map<EntityId, std::optional<Plane>> planes_;
};

/// Groups the orphans of one plane and takes out of `orphans` the groups whose outer
/// boundary runs along edge pieces only.
void KeepCopiedRegions(FaceSetMerge& merge, const std::vector<EntityId>& orphanList,
                       std::set<EntityId>& orphans) {
  ModelState& state = *merge.state;
  // The edges that stand for input edges after the re-insertion. They stop the walk between faces
  // and decide whether a group is kept.
  std::set<EntityId> pieces;
  for (const InputEdgeRecord& edge : merge.edges) {
    const auto entry = merge.replacement.find(edge.id);
    if (entry != merge.replacement.end()) pieces.insert(entry->second.begin(), entry->second.end());
  }
  FacePlaneCache planes(state);
  // Orphans whose group has been judged. A later seed from the same group is skipped.
  std::set<EntityId> grouped;
  const auto positionOf = [&state](EntityId vertex) {
    return state.RecordAt(vertex).As<VertexData>().position;
  };

  for (EntityId seed : orphanList) {
    if (grouped.contains(seed)) continue;
    const std::optional<Plane> seedPlane = planes.PlaneOf(seed);
    if (!seedPlane) continue;
    std::set<EntityId> group{seed};
    // `group` is the visited set and `work` the queue. The queue grows while it is walked, hence
    // the index loop and the id copied out by value.
    std::vector<EntityId> work{seed};
    std::vector<HalfEdge> boundary;
    for (std::size_t w = 0; w < work.size(); ++w) {
      const EntityId g = work[w];
      const std::optional<Plane>& gPlane = planes.PlaneOf(g);
      // This face looks the other way than the seed, so its loops run the opposite way round and
      // its edges must be flipped.
      const bool turned = gPlane && cgmath::Dot(gPlane->normal, seedPlane->normal) < 0.0;
      const std::vector<EntityId> loops = state.RecordAt(g).As<FaceData>().loops.ToVector();
      for (EntityId loop : loops) {
        const std::vector<EntityId> uses = state.RecordAt(loop).As<LoopData>().edge_uses.ToVector();
        for (EntityId use : uses) {
          const EdgeUseData& useData = state.RecordAt(use).As<EdgeUseData>();
          const EntityId e = useData.edge;
          bool isBoundary = true;
          // A piece of an input edge is a boundary even with a coplanar face behind it, so a group
          // never spreads across one.
          if (!pieces.contains(e)) {
            const std::span<const EntityId> others = state.EdgeUsesOfEdge(merge.context, e);
            const std::vector<EntityId> otherUses(others.begin(), others.end());
            for (EntityId other : otherUses) {
              ConstRecordRef record = state.RecordAt(other);
              if (record.IsDeleted()) continue;
              const EntityId h = record.As<EdgeUseData>().face;
              // An edge used twice by one face doesn't lead to another face and stays a boundary,
              // entered once for each use.
              if (h == g) continue;
              const std::optional<Plane>& hPlane = planes.PlaneOf(h);
              if (!hPlane || !seedPlane->IsCoplanar(*hPlane)) continue;
              // Besides the planes matching, each loop point of the face must lie on the seed's
              // plane; a single point off it keeps the face out.
              bool onSeed = true;
              for (const PointLoop& hLoop :
                   FaceLoopPoints(state, h, cgmath::Affine3<double>::Identity())) {
                for (const cgmath::Point3<double>& p : hLoop) onSeed = onSeed && seedPlane->Contains(p);
              }
              if (!onSeed) continue;
              isBoundary = false;
              // The face joins whether or not it is an orphan. The edge is interior even if the
              // face was already in the group.
              if (group.insert(h).second) work.push_back(h);
            }
          }
          if (!isBoundary) continue;
          const EdgeData& edge = state.RecordAt(e).As<EdgeData>();
          // Two flips cancel: a reversed use in a turned face runs from start to end, just like a
          // plain use in an unturned one. If only one of the two holds, the edge runs from end to
          // start.
          if (useData.reversed == turned) {
            boundary.push_back({e, edge.start, edge.end});
          } else {
            boundary.push_back({e, edge.end, edge.start});
          }
        }
      }
    }

    std::map<EntityId, std::vector<std::size_t>> byFrom;
    for (std::size_t i = 0; i < boundary.size(); ++i) byFrom[boundary[i].from].push_back(i);
    std::vector<bool> taken(boundary.size(), false);
    // Below any possible measure, so the first chain is always taken, and a group with no boundary
    // at all ends with a value that fails the test for survival.
    double outerMeasure = -1.0;
    bool outerAllPieces = false;
    for (std::size_t first = 0; first < boundary.size(); ++first) {
      if (taken[first]) continue;
      cgmath::Vector3<double> sum{};
      bool allPieces = true;
      std::optional<std::size_t> current = first;
      // Follows half-edges head to tail until none that is free leaves the vertex reached. Each
      // step takes one out of the pool, so the walk ends and no half-edge is counted in two
      // chains.
      while (current) {
        taken[*current] = true;
        const HalfEdge& half = boundary[*current];
        // For a closed chain the cross products add up to twice its area along the normal: a 2 by
        // 3 rectangle gives 12, wherever the origin lies in the plane.
        sum += cgmath::Cross(positionOf(half.from) - seedPlane->origin,
                             positionOf(half.to) - seedPlane->origin);
        allPieces = allPieces && pieces.contains(half.edge);
        current.reset();
        const auto next = byFrom.find(half.to);
        if (next == byFrom.end()) break;
        for (std::size_t candidate : next->second) {
          if (!taken[candidate]) {
            current = candidate;
            break;
          }
        }
      }
      const double measure = std::abs(cgmath::Dot(sum, seedPlane->normal));
      // The chain with the largest area is taken as the outer boundary. With an outer chain of 12
      // and a hole of 2, only the edges of the first decide, whatever bounds the hole.
      if (measure > outerMeasure) {
        outerMeasure = measure;
        outerAllPieces = allPieces;
      }
    }
    const bool survives = outerMeasure > 0.0 && outerAllPieces;
    // Members that aren't orphans only helped to find the outline. Orphans of a group that doesn't
    // survive stay in the set and are deleted by the caller.
    for (EntityId face : group) {
      if (!orphans.contains(face)) continue;
      grouped.insert(face);
      if (survives) orphans.erase(face);
    }
  }
}

}  // namespace

void DeleteOrphanFaces(FaceSetMerge& merge) {
  ModelState& state = *merge.state;
  std::vector<NeighbourEntry> neighbours;
  for (const auto& [face, points] : merge.neighbours) {
    neighbours.push_back({PadBox(BoxOfLoops(points), cgmath::kBoxPad), &points});
  }
  std::vector<EntityId> orphanList;
  const std::vector<EntityId> faces = state.contexts[merge.context].faces.ToVector();
  for (EntityId face : faces) {
    // Ids below `first_new_id` existed before the re-insertion. `matched` must already be filled
    // and ascending, so this stage relies on RestoreInputFaces having run.
    if (face.GetValue() < merge.first_new_id || SortedHas(merge.matched, face)) continue;
    if (state.RecordAt(face).IsDeleted()) continue;
    const PolygonSet points = FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    if (!ValidateExtrusionPolygons(points)) continue;
    const cgmath::BBox3<double> box = BoxOfLoops(points);
    bool onOlderFace = false;
    for (const NeighbourEntry& entry : neighbours) {
      // The box test comes first because it spares most distant neighbours the costlier coverage
      // test. A face lying wholly on one neighbour is not an orphan.
      if (BoxInside(box, entry.box) && CoplanarCovers(*entry.points, points)) {
        onOlderFace = true;
        break;
      }
    }
    if (!onOlderFace) orphanList.push_back(face);
  }
  std::set<EntityId> orphans(orphanList.begin(), orphanList.end());
  if (merge.mode == MergeMode::Copy && !orphanList.empty()) {
    KeepCopiedRegions(merge, orphanList, orphans);
  }
  // Deletion waits until the groups are judged, since that walk reads the loops and edge uses of
  // the orphans themselves.
  for (EntityId face : orphans) merge.writer.DeleteFace(face);
}

}  // namespace model::detail
