// Merging freshly made edges and faces of one drawing context into the geometry already
// there, so that old and new cut each other and share edges and vertices afterwards.
//
// Which file defines which stage:
//   FaceIntersection.cpp          IntersectFaceSets: collection, order of stages, result
//   FaceIntersectionGroups.cpp    input groups left untouched (isolated or invalid)
//   FaceIntersectionReinsert.cpp  deleting the input, re-inserting edges, pieces, curves
//   FaceIntersectionRestore.cpp   neighbour faces, CoplanarCovers, restoring input faces
//   FaceIntersectionOrphans.cpp   deleting faces the merge made that stand for nothing
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "cgmath/Point3.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "model/FaceOccurrence.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;

/// Who merges, which decides how faces the insertion filled are judged.
enum class MergeMode : std::int32_t {
  Solid = 0,      // keeps every filled face; neighbours looked for around holes only
  Intersect = 1,  // deletes filled faces that stand for no input face and lie on no old face
  Copy = 2,       // as Intersect, but keeps faces bounded on the outside by copied edges only
};

/// Merges `elements` (live edges and faces of `context`, others passed through) into the
/// context by putting every input edge back through the ordinary edge insertion, then
/// rebuilding curves, restoring the input faces' attributes and orientation over the faces
/// that now cover them and deleting faces that stand for nothing (by mode). Groups of input
/// geometry that touch nothing else, or hold a face whose loops are invalid, stay as they
/// are. Returns, in the given order, the elements that now stand for the input (an edge's
/// pieces from its start, a face's restored faces ascending), each id once. Must run inside
/// an open operation of the model; a failed edge insertion returns its error and leaves
/// the model as it was. The same input on the same model gives the same ids. Mode values
/// other than 0 and 2 act as 1.
[[nodiscard]] std::expected<std::vector<DrawingElement>, ModelError> IntersectFaceSets(
    const std::shared_ptr<ModelState>& state, std::uint64_t context,
    std::span<const DrawingElement> elements, std::int32_t mode);

/// Entities::IntersectFaces of one face set with itself, drawing the same edges, for a caller
/// that needs no list of them.
[[nodiscard]] std::expected<void, ModelError> DrawFaceCrossings(Entities context, ModelOperation& operation,
                                                                std::span<const FaceOccurrence> faces);

/// `b` lies in the plane of `a` (within 1e-9) and inside it: b's box inside a's box padded
/// by 2e-9, every point of b on a's plane, and no part of b's area outside a. An empty `b`
/// is never inside.
[[nodiscard]] bool CoplanarCovers(const std::vector<std::vector<cgmath::Point3<double>>>& a,
                                  const std::vector<std::vector<cgmath::Point3<double>>>& b);

}  // namespace model::detail
