// Moving vertices of a context, each by its own offset, keeping the faces around them planar
// and the arcs whole only when all of an arc moves alike.
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "model/src/edits/AnnotationTransforms.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/edits/MovedVertices.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/topology/VertexMoves.h"

namespace model {
namespace {

using detail::ModelState;
using detail::MutationWriter;
using Offsets = std::map<EntityId, cgmath::Vector3<double>>;

// The comparison is exact, without a tolerance: an offset of 1e-300 still counts as a move, while
// -0.0 counts as zero.
bool IsZero(const cgmath::Vector3<double>& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

/// Steps 2 to 4: one finite offset per vertex of this context, each vertex once; zero
/// offsets dropped.
std::expected<Offsets, ModelError> CollectOffsets(const Entities& context,
                                                  std::span<const Vertex> vertices,
                                                  std::span<const cgmath::Vector3<double>> offsets) {
  // Checked first because the loop indexes both spans with one counter.
  if (vertices.size() != offsets.size()) {
    return std::unexpected(ModelError(ModelError::kTransform, "each moved vertex needs one offset"));
  }
  Offsets result;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (!cgmath::IsFinite(offsets[i])) {
      return std::unexpected(ModelError(ModelError::kTransform, "vertex offsets must be finite"));
    }
    const DrawingElement element(vertices[i].State(), vertices[i].Id(), EntityKind::Vertex);
    if (!vertices[i].IsValid() || !context.Contains(element)) {
      return std::unexpected(
          ModelError(ModelError::kInvalidEntity, "vertex is outside the drawing context"));
    }
    // A repeated vertex is refused even when both offsets are equal or zero, since zero offsets
    // are still in the map at this point.
    if (!result.emplace(vertices[i].Id(), offsets[i]).second) {
      return std::unexpected(
          ModelError(ModelError::kTransform, "each vertex can move once", {vertices[i].Id()}));
    }
  }
  // Dropped only after the loop, so that a vertex with a zero offset still has to be valid, in
  // this context and unique.
  std::erase_if(result, [](const auto& entry) { return IsZero(entry.second); });
  return result;
}

/// Step 14: an arc whose vertices all move by one offset moves with them; any other is
/// dissolved.
void CarryArcs(MutationWriter& writer, const detail::SortedIds& arcs, const Offsets& offsets) {
  const auto offsetOf = [&](EntityId vertex) {
    const auto it = offsets.find(vertex);
    // A vertex that is not in the map stays where it is. If two vertices of an arc move by (1, 0,
    // 0) and a third is missing here, the third yields (0, 0, 0) and the arc counts as broken.
    return it == offsets.end() ? cgmath::Vector3<double>{} : it->second;
  };
  for (EntityId id : arcs) {
    const auto& arc = writer.Record(id).As<detail::ArcCurveData>();
    std::optional<cgmath::Vector3<double>> common;
    bool alike = true;
    for (EntityId edge : arc.edges) {
      const auto& data = writer.Record(edge).As<detail::EdgeData>();
      for (EntityId vertex : {data.start, data.end}) {
        const cgmath::Vector3<double> offset = offsetOf(vertex);
        // The first vertex sets the offset that all others must equal exactly.
        if (!common) common = offset;
        alike = alike && offset == *common;
      }
    }
    // An arc without edges never sets `common` and is dissolved too, which also guards the
    // dereference below.
    if (!alike || !common) {
      detail::DissolveArcCurve(writer, id);
      continue;
    }
    auto& moved = writer.Modify(id).As<detail::ArcCurveData>();
    moved.center = moved.center + *common;
  }
}

}  // namespace

std::expected<void, ModelError> Entities::MoveVertices(
    ModelOperation& operation, std::span<const Vertex> vertices,
    std::span<const cgmath::Vector3<double>> offsets) {
  auto locked = detail::LockContextForEdit(*this, operation, "moving vertices");
  if (!locked) return std::unexpected(std::move(locked.error()));
  const std::shared_ptr<ModelState> state = std::move(*locked);
  return detail::GuardLookups("moving vertices", [&]() -> std::expected<void, ModelError> {
    auto collected = CollectOffsets(*this, vertices, offsets);
    if (!collected) return std::unexpected(std::move(collected.error()));
    // When every offset is zero the call succeeds without opening a writer or marking a change.
    if (collected->empty()) return {};
    detail::SortedIds moved;
    moved.reserve(collected->size());
    // The map iterates in ascending id order, so `moved` meets the SortedIds rule without sorting.
    for (const auto& [vertex, offset] : *collected) moved.push_back(vertex);

    // The touched geometry, old positions and planarity are all read before the first write. Only
    // faces that were planar before the move become candidates; a face that was already warped is
    // left unsplit.
    const detail::TouchedGeometry touched = detail::GatherTouched(*state, context_, moved);
    const detail::OldPositions prior = detail::PriorPositions(*state, moved);
    std::vector<EntityId> candidates;
    for (EntityId face : touched.faces) {
      if (detail::IsFacePlanar(*state, face)) candidates.push_back(face);
    }

    MutationWriter writer(*state);
    std::vector<detail::PointMove> moves;
    for (const auto& [vertex, offset] : *collected) {
      cgmath::Point3<double>& position =
          writer.Modify(vertex).As<detail::VertexData>().position;
      position = prior.at(vertex) + offset;
      // Two finite numbers can still overflow: 1e308 plus 1e308 is infinite.
      if (!cgmath::IsFinite(position)) {
        return std::unexpected(ModelError(ModelError::kTransform,
                                          "resulting vertex position is outside the supported range"));
      }
      moves.push_back({prior.at(vertex), position});
    }
    detail::MoveAttachedAnnotations(writer, *state, context_, std::move(moves), {});
    // This and the face check measure the new positions, so they must follow the loop that writes
    // them.
    auto arcs = detail::ArcsOfMovedEdges(*state, touched);
    if (!arcs) return std::unexpected(std::move(arcs.error()));
    // Has to run before the split, which can replace faces listed in `touched.faces`.
    if (auto faces = detail::CheckMovedFaces(*state, context_, touched.faces); !faces) return faces;
    if (auto split = detail::SplitWarpedFaces(*state, writer, context_, candidates, prior); !split) {
      return split;
    }
    CarryArcs(writer, *arcs, *collected);
    // Reached only when every check and split succeeded; each error above returns without
    // committing the writer.
    writer.Commit();
    state->MarkChanged(operation.Serial(), context_, kGeometryChange | kTransformChange);
    return {};
  });
}

}  // namespace model
