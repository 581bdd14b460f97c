// The working state that the stages of IntersectFaceSets share, and the stages themselves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "cgmath/Point3.h"
#include "model/Id.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/intersection/FaceIntersection.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {

struct InputFaceRecord {
  EntityId id;
  FaceData data;      // as it was when the call began
  PolygonSet points;  // loop points in the context's coordinates, outer loop first
};

struct InputEdgeRecord {
  EntityId id;
  EdgeData data;
  cgmath::Point3<double> start;  // vertex positions when the call began
  cgmath::Point3<double> end;
};

/// A curve an input edge belonged to, copied before anything changed.
struct CurveCopy {
  EntityKind kind = EntityKind::Curve;
  EntityPayload payload;  // CurveData or ArcCurveData
};

/// One call of IntersectFaceSets. Sets and maps are ordered by id (the sets as ascending
/// lists without repeats) so that every walk, and so every id the call makes, is fixed by the
/// input.
struct FaceSetMerge {
  FaceSetMerge(const std::shared_ptr<ModelState>& modelState, std::uint64_t contextIndex,
               MergeMode mergeMode)
      : state(modelState), context(contextIndex), mode(mergeMode), writer(*modelState) {}

  const std::shared_ptr<ModelState>& state;
  std::uint64_t context;
  MergeMode mode;
  MutationWriter writer;

  /// The live input faces in input order, as collected; DropUntouchedGroups reads the
  /// records of those it keeps into `faces`.
  std::vector<EntityId> input_faces;
  std::vector<InputFaceRecord> faces;
  /// Collected with their records; DropUntouchedGroups reads the end positions of those it
  /// keeps.
  std::vector<InputEdgeRecord> edges;
  /// Every collected input face, ascending.
  std::vector<EntityId> input_face_ids;
  /// The ends of the input edges, ascending.
  std::vector<EntityId> endpoint_vertices;
  /// Ascending by curve id.
  std::vector<std::pair<EntityId, CurveCopy>> curves;
  std::map<EntityId, PolygonSet> neighbours;
  std::uint64_t first_new_id = 0;
  /// Input edge or face → the ids that stand for it after the merge, in order.
  std::map<EntityId, std::vector<EntityId>> replacement;
  /// Faces that took an input face's attributes, ascending.
  std::vector<EntityId> matched;
};

/// Bounding box of every point of the loops; empty for no points.
[[nodiscard]] cgmath::BBox3<double> BoxOfLoops(const PolygonSet& loops);
/// `box` grown by `pad` on every side.
[[nodiscard]] cgmath::BBox3<double> PadBox(cgmath::BBox3<double> box, double pad);

// FaceIntersectionGroups.cpp
/// Leaves untouched the groups that are isolated or hold an invalid face: their edge
/// records, endpoint vertices and curve copies leave the merge, the other edges get their
/// end positions, and `faces` gets the records of the other input faces, in input order.
void DropUntouchedGroups(FaceSetMerge& merge);

// FaceIntersectionRestore.cpp
/// The faces around the input that are not input faces, with valid loop points.
void CollectNeighbourFaces(FaceSetMerge& merge);
/// Gives every face that an input face covers its attributes and orientation; deletes new
/// faces that fill an input face's hole over nothing.
void RestoreInputFaces(FaceSetMerge& merge);

// FaceIntersectionReinsert.cpp
/// Deletes the remaining input, re-inserts every input edge and finds its pieces.
[[nodiscard]] std::expected<void, ModelError> ReinsertInputEdges(FaceSetMerge& merge);
/// A new curve over the pieces of every copied curve whose pieces still chain.
void RebuildCurves(FaceSetMerge& merge);

// FaceIntersectionOrphans.cpp
/// Deletes the faces the merge made that stand for nothing (modes 1 and 2).
void DeleteOrphanFaces(FaceSetMerge& merge);

}  // namespace model::detail
