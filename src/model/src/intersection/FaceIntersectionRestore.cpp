// Neighbour faces of the face-set merge, the coplanar coverage test, and the restoration of
// input faces over the faces that cover them after the merge.
#include "cgmath/Tolerance.h"
#include <algorithm>
#include <map>
#include <vector>

#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/state/FaceCache.h"
#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/SortedIdMap.h"
#include "model/src/polygons/PlanarOverlap.h"

namespace model::detail {
namespace {


// Inclusive on every side, so a box equal to the outer one passes; a NaN bound fails.
bool BoxInside(const cgmath::BBox3<double>& inner, const cgmath::BBox3<double>& outer) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!(inner.min[axis] >= outer.min[axis] && inner.max[axis] <= outer.max[axis])) return false;
  }
  return true;
}

// Reverses the boundary of a face, and with it the normal. Uses a, b, c become c, b, a, each run
// backwards; changing only the order or only the flags would leave edges that no longer join head
// to tail.
void TurnOver(MutationWriter& writer, EntityId face) {
  const std::vector<EntityId> loops = writer.Record(face).As<FaceData>().loops.ToVector();
  for (EntityId loop : loops) {
    auto& uses = writer.Modify(loop).As<LoopData>().edge_uses;
    std::reverse(uses.begin(), uses.end());
    const std::vector<EntityId> order = uses.ToVector();
    for (EntityId use : order) {
      bool& reversed = writer.Modify(use).As<EdgeUseData>().reversed;
      reversed = !reversed;
    }
  }
}

}  // namespace

// Tells whether `a` covers `b`, not the reverse. An empty `b` is never covered. The box and plane
// tests reject cheaply before the area test, and `a` must have a usable plane, which is why
// callers validate loops first.
bool CoplanarCovers(const PolygonSet& a, const PolygonSet& b) {
  const cgmath::BBox3<double> boxB = BoxOfLoops(b);
  if (boxB.IsEmpty() || !BoxInside(boxB, PadBox(BoxOfLoops(a), cgmath::kBoxPad))) return false;
  const Plane plane = PlaneOfPolygon(a);
  for (const PointLoop& loop : b) {
    for (const cgmath::Point3<double>& p : loop) {
      if (!plane.Contains(p)) return false;
    }
  }
  return extrusion::Covered(b, a, plane);
}

void CollectNeighbourFaces(FaceSetMerge& merge) {
  ModelState& state = *merge.state;
  std::vector<cgmath::BBox3<double>> boxes;
  // In this mode only the holes of the input faces matter, so the loops from index 1 on each give
  // a box. Input faces without holes yield no neighbours.
  if (merge.mode == MergeMode::Solid) {
    for (const InputFaceRecord& face : merge.faces) {
      for (std::size_t i = 1; i < face.points.size(); ++i) {
        boxes.push_back(BoxOfLoops(PolygonSet{face.points[i]}));
      }
    }
  } else {
    cgmath::BBox3<double> box;
    for (const InputEdgeRecord& edge : merge.edges) {
      box.Extend(edge.start);
      box.Extend(edge.end);
    }
    boxes.push_back(PadBox(box, cgmath::kBoxPad));
  }
  const FaceCache& cache = GetFaceCache(state, merge.context);
  for (const cgmath::BBox3<double>& box : boxes) {
    for (EntityId face : QueryFaces(cache, box, cgmath::Affine3<double>::Identity())) {
      // A face met by several boxes is stored once. The lookup needs `input_face_ids` in ascending
      // order.
      if (SortedHas(merge.input_face_ids, face) || merge.neighbours.contains(face)) continue;
      const std::optional<FaceLoopsView> loops = cache.loops.Find(face);
      if (!loops) continue;
      PolygonSet points = loops->ToPolygonSet();
      if (!ValidateExtrusionPolygons(points)) continue;
      merge.neighbours.emplace(face, std::move(points));
    }
  }
}

void RestoreInputFaces(FaceSetMerge& merge) {
  if (merge.faces.empty()) return;
  ModelState& state = *merge.state;
  MutationWriter& writer = merge.writer;
  // Maps each face to the input records whose boxes it meets, by index and so in input order. The
  // lists are gathered in full before the loop below starts to modify and delete faces, so the
  // cache isn't read during those changes.
  std::map<EntityId, std::vector<std::size_t>> candidates;
  {
    const FaceCache& cache = GetFaceCache(state, merge.context);
    for (std::size_t r = 0; r < merge.faces.size(); ++r) {
      const cgmath::BBox3<double> box = BoxOfLoops(merge.faces[r].points);
      for (EntityId face : QueryFaces(cache, box, cgmath::Affine3<double>::Identity())) {
        candidates[face].push_back(r);
      }
    }
  }

  for (const auto& [face, records] : candidates) {
    const PolygonSet points = FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    if (!ValidateExtrusionPolygons(points)) continue;
    const InputFaceRecord* match = nullptr;
    bool insideOuter = false;
    for (std::size_t r : records) {
      const InputFaceRecord& record = merge.faces[r];
      // The first covering record in input order wins. Older faces can match too, as ids are
      // compared only further down.
      if (CoplanarCovers(record.points, points)) {
        match = &record;
        break;
      }
      // The outer loop alone, holes ignored. For a 10 by 10 face with a 4 by 4 hole, a face
      // filling the hole fails the test above but passes this one. The search goes on, since a
      // later record may still cover the face.
      if (!insideOuter && CoplanarCovers(PolygonSet{record.points.front()}, points)) {
        insideOuter = true;
      }
    }
    if (match != nullptr) {
      merge.replacement[match->id].push_back(face);
      merge.matched.push_back(face);  // ascending: the candidates are walked in face order
      const Plane facePlane = PlaneOfPolygon(points);
      const Plane inputPlane = PlaneOfPolygon(match->points);
      if (cgmath::Dot(facePlane.normal, inputPlane.normal) < 0.0) TurnOver(writer, face);
      FaceData& data = writer.Modify(face).As<FaceData>();
      FaceData restored = match->data;
      // The copied attributes still name the loops of the input face, so the current loops are put
      // back before the record is replaced. The record is copied, not moved, because several faces
      // may take their attributes from it.
      restored.loops = data.loops;
      data = std::move(restored);
      continue;
    }
    // Only a new face inside a hole may be deleted here, and only if no neighbour face lies
    // beneath it.
    if (!insideOuter || face.GetValue() < merge.first_new_id) continue;
    const bool onNeighbour = std::ranges::any_of(merge.neighbours, [&points](const auto& entry) {
      return CoplanarCovers(entry.second, points);
    });
    if (!onNeighbour) writer.DeleteFace(face);
  }
}

}  // namespace model::detail
