// Vertex moves that keep faces planar: planarity, the corner cut and applying split plans.
#include "model/src/topology/VertexMoves.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/geometry/PlanarMeasures.h"
#include "model/src/geometry/PlanarPrimitives.h"

namespace model::detail {
namespace {

// Moves vertices and replaces the faces that the move bent with planar ones.
// MoveVerticesKeepingFacesPlanar saves the old positions, lists the faces that are planar, writes
// the new positions and tests the listed faces again. A face that fails goes to
// MoveVerticesSplittingWarpedFaces, which gets a plan of vertex loops from one of two planners,
// and ApplyFaceSplitPlan turns that plan into edges and faces. The order matters because planarity
// is read from the stored positions: after the write, the records show the moved shape and the old
// one is known from the OldPositions map.
cgmath::Point3<double> Stored(const ModelState& state, EntityId vertex) {
  return state.RecordAt(vertex).As<VertexData>().position;
}

std::vector<cgmath::Point3<double>> StoredLoop(const ModelState& state,
                                               const std::vector<EntityId>& vertices) {
  std::vector<cgmath::Point3<double>> points;
  points.reserve(vertices.size());
  for (EntityId v : vertices) points.push_back(Stored(state, v));
  return points;
}

// Puts the smaller id first, so an edge gets one key whichever way it is walked: (7, 3) and (3, 7)
// both give (3, 7).
std::pair<EntityId, EntityId> PairKey(EntityId a, EntityId b) {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

}  // namespace

FaceLoopUseList FaceLoopUses(const ModelState& state, EntityId face) {
  FaceLoopUseList result;
  for (EntityId loop : state.RecordAt(face).As<FaceData>().loops) {
    std::vector<std::pair<EntityId, EntityId>>& list = result.emplace_back();
    for (EntityId use : state.RecordAt(loop).As<LoopData>().edge_uses) {
      const EdgeUseData& data = state.RecordAt(use).As<EdgeUseData>();
      const EdgeData& edge = state.RecordAt(data.edge).As<EdgeData>();
      // A reversed use begins at the edge's end. ApplyFaceSplitPlan relies on this: the vertices
      // of entry i and of the entry after it are the two ends of entry i's edge.
      list.emplace_back(data.edge, data.reversed ? edge.end : edge.start);
    }
  }
  return result;
}

bool IsFacePlanar(const ModelState& state, EntityId face) {
  const FaceLoopUseList uses = FaceLoopUses(state, face);
  if (uses.empty()) return false;
  std::vector<cgmath::Point3<double>> outer;
  for (const auto& [edge, vertex] : uses.front()) outer.push_back(Stored(state, vertex));
  const std::optional<cgmath::Vector3<double>> normal = NewellNormal(outer);
  // A face that has no normal before the move is thus not listed for splitting, while a planar
  // face that the move collapses fails the retest and is sent to the planners.
  if (!normal) return false;
  Plane plane;
  plane.origin = outer.front();
  plane.normal = *normal;
  for (const auto& loop : uses) {
    for (const auto& [edge, vertex] : loop) {
      if (!plane.Contains(Stored(state, vertex))) return false;
    }
  }
  return true;
}

[[nodiscard]] ModelError MakeWarpedFaceError(EntityId face, std::uint64_t context) {
  return ModelError(ModelError::kGeometry,
                    "move would warp a face that cannot be split into planar faces", {face},
                    {context});
}

std::optional<FaceSplitPlan> PlanCornerCut(const ModelState& state, const FaceLoopUseList& uses,
                                           const OldPositions& oldPositions) {
  if (uses.size() != 1 || uses.front().empty()) return std::nullopt;
  const auto& loop = uses.front();
  const std::size_t n = loop.size();
  std::optional<std::size_t> moved;
  for (std::size_t k = 0; k < n; ++k) {
    if (!oldPositions.contains(loop[k].second)) continue;
    if (moved) return std::nullopt;
    moved = k;
  }
  // A triangle has no diagonal to cut along: taking one corner away would leave two vertices.
  if (!moved || n < 4) return std::nullopt;
  const std::size_t i = *moved;
  const EntityId m = loop[i].second;
  const EntityId prev = loop[(i + n - 1) % n].second;
  const EntityId next = loop[(i + 1) % n].second;
  const cgmath::Point3<double> o = oldPositions.at(m);

  std::vector<EntityId> restIds;
  // Starts just after the moved corner and ends just before it. For loop A, B, C, D with C moved,
  // i is 2 and the rest is D, A, B, whose closing side from B to D is the diagonal.
  for (std::size_t k = 1; k < n; ++k) restIds.push_back(loop[(i + k) % n].second);
  const std::vector<cgmath::Point3<double>> rest = StoredLoop(state, restIds);
  std::vector<cgmath::Point3<double>> whole{o};
  whole.insert(whole.end(), rest.begin(), rest.end());

  const std::optional<cgmath::Vector3<double>> wholeNormal = NewellNormal(whole);
  const std::optional<cgmath::Vector3<double>> restNormal = NewellNormal(rest);
  if (!wholeNormal || !restNormal || !(cgmath::Dot(*wholeNormal, *restNormal) > 0.0)) {
    return std::nullopt;
  }
  const cgmath::Point3<double> p = Stored(state, prev);
  const cgmath::Point3<double> q = Stored(state, next);
  // Asks for a convex turn at the old corner, seen against the normal. At a reflex corner the
  // diagonal would leave the face, and at a straight one the product is zero; both are refused.
  if (!(cgmath::Dot(*wholeNormal, cgmath::Cross(o - p, q - o)) > 0.0)) return std::nullopt;
  if (!ValidateExtrusionPolygons(PolygonSet{rest})) return std::nullopt;
  const std::vector<cgmath::Point3<double>> corner{p, Stored(state, m), q};
  if (!NewellNormal(corner)) return std::nullopt;

  FaceSplitPlan plan;
  plan.faces.push_back({restIds});
  plan.faces.push_back({{prev, m, next}});
  return plan;
}

[[nodiscard]] std::expected<void, ModelError> ApplyFaceSplitPlan(ModelState& state, MutationWriter& writer,
                                                   std::uint64_t context, EntityId face,
                                                   const FaceLoopUseList& uses,
                                                   const FaceSplitPlan& plan) {
  for (const auto& planned : plan.faces) {
    PolygonSet polygons;
    for (const auto& loop : planned) polygons.push_back(StoredLoop(state, loop));
    if (!ValidateExtrusionPolygons(polygons)) return std::unexpected(MakeWarpedFaceError(face, context));
  }

  // Starts with the face's own edges and gains each edge found or created below, so two planned
  // faces that meet at a diagonal share one edge. With the plan D, A, B and B, C, D, the first
  // face may create the edge from B to D, and the second then finds it when it asks for D to B.
  std::map<std::pair<EntityId, EntityId>, EntityId> edgeOf;
  for (const auto& loop : uses) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      edgeOf.try_emplace(PairKey(loop[i].second, loop[(i + 1) % loop.size()].second), loop[i].first);
    }
  }

  std::vector<std::vector<FaceLoopSpec>> specs;
  for (const auto& planned : plan.faces) {
    std::vector<FaceLoopSpec>& faceSpecs = specs.emplace_back();
    for (const auto& loop : planned) {
      FaceLoopSpec& spec = faceSpecs.emplace_back();
      for (std::size_t k = 0; k < loop.size(); ++k) {
        const EntityId a = loop[k];
        const EntityId b = loop[(k + 1) % loop.size()];
        const auto key = PairKey(a, b);
        auto found = edgeOf.find(key);
        if (found == edgeOf.end()) {
          std::optional<EntityId> existing;
          for (EntityId edge : state.EdgesBetween(context, a, b)) {
            if (!state.RecordAt(edge).IsDeleted()) {
              existing = edge;
              break;
            }
          }
          if (!existing) {
            EdgeData data;
            data.start = a;
            data.end = b;
            existing = writer.CreateEntity(EntityKind::Edge, std::move(data));
            writer.AddToContext(context, *existing);
          }
          found = edgeOf.emplace(key, *existing).first;
        }
        spec.edges.push_back(found->second);
        // Tells whether this loop walks the edge against its stored direction: for a diagonal
        // created with start B and end D, it is false in the first face and true in the second.
        spec.reversed.push_back(state.RecordAt(found->second).As<EdgeData>().start != a);
      }
    }
  }

  // Copied by value, because the face is deleted before its attributes are passed on.
  const FaceData old = writer.Record(face).As<FaceData>();
  writer.DeleteFace(face);
  for (const auto& faceSpecs : specs) {
    writer.CreateFace(context, faceSpecs, old.Material(), old.hidden, old.TexturePlacement(),
                      old.PluginData(), old.Layer());
  }
  return {};
}

[[nodiscard]] std::expected<void, ModelError> MoveVerticesSplittingWarpedFaces(ModelState& state,
                                                                 MutationWriter& writer,
                                                                 std::uint64_t context,
                                                                 EntityId face,
                                                                 const OldPositions& oldPositions) {
  const FaceLoopUseList uses = FaceLoopUses(state, face);
  if (uses.empty()) return std::unexpected(MakeWarpedFaceError(face, context));
  std::set<EntityId> seen;
  for (const auto& loop : uses) {
    for (const auto& [edge, vertex] : loop) {
      // The planners and the edge lookup identify a corner by its vertex id, so a repeated id
      // would be ambiguous. The set spans all loops, so a hole that touches the outer loop at a
      // vertex is refused too.
      if (!seen.insert(vertex).second) return std::unexpected(MakeWarpedFaceError(face, context));
    }
  }
  std::optional<FaceSplitPlan> plan = PlanCornerCut(state, uses, oldPositions);
  // Takes over for holes, several moved corners or a corner that the cut refused. If
  // ApplyFaceSplitPlan then rejects the chosen plan, no other one is tried.
  if (!plan) plan = PlanTriangleRegions(state, face, uses, oldPositions);
  if (!plan) return std::unexpected(MakeWarpedFaceError(face, context));
  return ApplyFaceSplitPlan(state, writer, context, face, uses, *plan);
}

[[nodiscard]] std::expected<void, ModelError> MoveVerticesKeepingFacesPlanar(
    ModelState& state, MutationWriter& writer, std::uint64_t context,
    const std::map<EntityId, cgmath::Point3<double>>& newPositions) {
  OldPositions oldPositions;
  std::set<EntityId> faces;
  for (const auto& [vertex, position] : newPositions) {
    oldPositions.emplace(vertex, Stored(state, vertex));
    const std::span<const EntityId> edges = state.EdgesAtVertex(context, vertex);
    const std::vector<EntityId> edgeCopy(edges.begin(), edges.end());
    for (EntityId edge : edgeCopy) {
      const std::span<const EntityId> edgeUses = state.EdgeUsesOfEdge(context, edge);
      for (EntityId use : std::vector<EntityId>(edgeUses.begin(), edgeUses.end())) {
        ConstRecordRef record = state.RecordAt(use);
        if (record.IsDeleted()) continue;
        faces.insert(record.As<EdgeUseData>().face);
      }
    }
  }
  std::vector<EntityId> planar;
  for (EntityId face : faces) {
    // Has to come before the write below. Faces that were already bent are left out, so they move
    // with their vertices and are not split.
    if (!state.RecordAt(face).IsDeleted() && IsFacePlanar(state, face)) planar.push_back(face);
  }
  // All positions are written before a face is tested again: lifting the four corners of a square
  // by the same amount keeps it flat, though it would look warped after the first one.
  for (const auto& [vertex, position] : newPositions) {
    writer.Modify(vertex).As<VertexData>().position = position;
  }
  for (EntityId face : planar) {
    if (IsFacePlanar(state, face)) continue;
    if (auto split = MoveVerticesSplittingWarpedFaces(state, writer, context, face, oldPositions);
        !split) {
      return split;
    }
  }
  return {};
}

}  // namespace model::detail
