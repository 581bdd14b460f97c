// The clean-up passes that run after a solid boolean has decided its faces.
#include "model/src/solids/BooleanCleanup.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/ChangeCategories.h"
#include "model/LoopNormal.h"
#include "model/Occurrences.h"
#include "model/src/edits/EdgeEdits.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/solids/SolidTolerances.h"
#include "model/src/solids/SurfaceQueries.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model::detail {
namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

/// The distinct live faces using `edge`, an edge of `context`, as Edge::Faces lists them,
/// into `ids`, read without a handle per face.
void FaceIdsOfEdge(ModelState& state, std::uint64_t context, EntityId edge, std::vector<EntityId>& ids) {
  ids.clear();
  for (EntityId useId : state.EdgeUsesOfEdge(context, edge)) {
    const auto* use = LivePayload<EdgeUseData>(state, useId, EntityKind::EdgeUse);
    if (use != nullptr && std::ranges::find(ids, use->face) == ids.end()) ids.push_back(use->face);
  }
}

/// Whether a live face uses `edge`, an edge of `context`.
bool HasFace(ModelState& state, std::uint64_t context, EntityId edge) {
  return std::ranges::any_of(state.EdgeUsesOfEdge(context, edge), [&](EntityId useId) {
    return LivePayload<EdgeUseData>(state, useId, EntityKind::EdgeUse) != nullptr;
  });
}

/// The ascending ids of the edges of all the face's uses, an edge met twice listed twice.
std::vector<std::uint64_t> EdgeKey(const ModelState& state, const Face& face) {
  std::vector<std::uint64_t> key;
  for (EntityId loop : ReadPayload<FaceData>(state, face.Id(), EntityKind::Face).loops) {
    for (EntityId use : ReadPayload<LoopData>(state, loop, EntityKind::Loop).edge_uses) {
      key.push_back(ReadPayload<EdgeUseData>(state, use, EntityKind::EdgeUse).edge.GetValue());
    }
  }
  std::sort(key.begin(), key.end());
  return key;
}

/// What the seam pass reads of a face, taken when first asked for: its loops' points and the
/// Newell normal of its outer loop, which is also the face's normal.
struct SeamFace {
  std::vector<std::vector<Point>> loops;
  std::optional<Vector> normal;
};

/// The seam pass's faces by id, valid while no face changes: emptied at every merge attempt.
class SeamFaces {
 public:
  const std::optional<Vector>& Normal(const Face& face) { return Seen(face).normal; }
  const std::vector<std::vector<Point>>& Loops(const Face& face) { return Seen(face).loops; }
  /// Null for a face without loops, as LiesInPlaneOf takes it.
  const std::optional<Vector>* OuterNormal(const Face& face) {
    const SeamFace& seen = Seen(face);
    return seen.loops.empty() ? nullptr : &seen.normal;
  }
  void Clear() { faces_.clear(); }

 private:
  const SeamFace& Seen(const Face& face) {
    const auto [it, inserted] = faces_.try_emplace(face.Id().GetValue());
    if (inserted) {
      it->second.loops = FaceLoopPoints(face, cgmath::Affine3<double>::Identity());
      if (!it->second.loops.empty()) it->second.normal = NewellNormal(it->second.loops.front());
    }
    return it->second;
  }

  std::unordered_map<std::uint64_t, SeamFace> faces_;
};

/// LiesInPlaneOf(a, b) at the distance tolerance, from what `seen` holds of both faces.
bool LiesInPlaneOfSeen(SeamFaces& seen, const Face& a, const Face& b) {
  const std::optional<Vector>* n = seen.OuterNormal(b);
  if (n == nullptr || !*n) return false;
  const Point origin = seen.Loops(b).front().front();
  for (const auto& loop : seen.Loops(a)) {
    for (const Point& v : loop) {
      if (std::abs(cgmath::Dot(v - origin, **n)) > cgmath::kDistanceTolerance) return false;
    }
  }
  return true;
}

/// Two faces that may become one: same side, each in the other's plane, same paint and
/// texture placement. The planes are asked first: they rule out most pairs from what `seen`
/// already holds.
bool MayMerge(SeamFaces& seen, const Face& f0, const Face& f1) {
  const std::optional<Vector> n0 = seen.Normal(f0);
  const std::optional<Vector> n1 = seen.Normal(f1);
  if (!n0 || !n1 || !(cgmath::Dot(*n0, *n1) > 0.0)) return false;
  if (!LiesInPlaneOfSeen(seen, f0, f1) || !LiesInPlaneOfSeen(seen, f1, f0)) return false;
  return f0.Material() == f1.Material() && f0.TexturePlacement() == f1.TexturePlacement();
}

/// The first face of the context, among faces with a normal, whose loops contain `p`.
std::optional<Face> FaceContaining(Entities context, const Point& p) {
  for (const Face& face : context.Faces()) {
    const std::optional<Vector> normal = face.Normal();
    if (!normal) continue;
    OperandSurface single;
    single.polygons.push_back({FaceLoopPoints(face, cgmath::Affine3<double>::Identity()), *normal});
    if (FindSurfaceAt(single, p)) return face;
  }
  return std::nullopt;
}

/// One merge attempt across `edge`; kept only when the context lost exactly one face and
/// the face now at f0's interior point has the area of both.
void TryMergeAcross(ModelState& state, ModelOperation& operation, Entities context,
                    const Edge& edge, const Face& f0, const Face& f1) {
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
  const double sum = f0.Area(identity) + f1.Area(identity);
  const std::optional<Point> p =
      InteriorPoint(FaceLoopPoints(f0, identity), f0.Normal().value_or(Vector{0, 0, 1}));
  const std::size_t facesBefore = context.Faces().size();
  MutationWriter writer(state);
  if (!p) return;
  const Edge edges[] = {edge};
  if (!EraseEdgeSet(state, operation, context, edges)) return;
  if (context.Faces().size() + 1 != facesBefore) return;
  const std::optional<Face> healed = FaceContaining(context, *p);
  if (!healed || std::abs(healed->Area(identity) - sum) > sum * kSeamAreaRatio) return;
  writer.Commit();
}

}  // namespace

std::expected<void, ModelError> RemoveDuplicateFaces(Entities context,
                                                     ModelOperation& operation) {
  std::map<std::vector<std::uint64_t>, std::vector<Face>> byKey;
  const ModelState* state = ResolveState(context.State());
  for (const Face& face : context.Faces()) byKey[EdgeKey(*state, face)].push_back(face);
  std::vector<DrawingElement> erase;
  for (const auto& [key, faces] : byKey) {
    if (faces.size() < 2) continue;
    const std::optional<Vector> first = faces.front().Normal();
    const bool opposed = first && std::any_of(faces.begin(), faces.end(), [&](const Face& f) {
                           const std::optional<Vector> n = f.Normal();
                           return n && cgmath::Dot(*n, *first) < 0.0;
                         });
    erase.insert(erase.end(), faces.begin() + (opposed ? 0 : 1), faces.end());
  }
  if (erase.empty()) return {};
  return context.EraseElements(operation, erase);
}

void MergeCoplanarSeams(ModelState& state, ModelOperation& operation, Entities context,
                        const std::array<OperandSurface, 2>& surfaces) {
  SeamFaces seen;
  std::vector<EntityId> ids;
  for (const Edge& edge : context.Edges()) {
    if (!edge.IsValid()) continue;
    FaceIdsOfEdge(state, context.Context(), edge.Id(), ids);
    if (ids.size() != 2) continue;
    const Face faces[] = {Face(context.State(), ids[0]), Face(context.State(), ids[1])};
    if (!MayMerge(seen, faces[0], faces[1])) continue;
    // Pieces of one operand face are left as the intersection cut them.
    if (FaceSurfaceSignature(faces[0], surfaces) == FaceSurfaceSignature(faces[1], surfaces)) continue;
    TryMergeAcross(state, operation, context, edge, faces[0], faces[1]);
    seen.Clear();
  }
}

std::expected<void, ModelError> EraseLooseEdges(ModelState& state, ModelOperation& operation,
                                                Entities context) {
  std::vector<Edge> loose;
  for (const Edge& edge : context.Edges()) {
    if (!HasFace(state, context.Context(), edge.Id())) loose.push_back(edge);
  }
  if (loose.empty()) return {};
  return EraseEdgeSet(state, operation, context, loose);
}

std::expected<void, ModelError> EraseEdgeSet(ModelState& state, ModelOperation& operation,
                                             Entities context, std::span<const Edge> edges) {
  std::set<EntityId> ids;
  for (const Edge& edge : edges) ids.insert(edge.Id());
  MutationWriter writer(state);
  BuildEdgeChains(writer, context.Context(), ids);
  if (auto erased = context.EraseEdges(operation, edges); !erased) {
    return std::unexpected(std::move(erased.error()));
  }
  writer.Commit();
  return {};
}

void DeleteOrphanVertices(ModelState& state, std::uint64_t serial, std::uint64_t contextIndex,
                          MutationWriter& writer, Entities context) {
  // The edges' ends, ascending, read from the records.
  std::vector<EntityId> used;
  for (const Edge& edge : context.Edges()) {
    const EdgeData& data = ReadPayload<EdgeData>(state, edge.Id(), EntityKind::Edge);
    used.push_back(data.start);
    used.push_back(data.end);
  }
  std::ranges::sort(used);
  for (const Vertex& vertex : context.Vertices()) {
    if (!std::ranges::binary_search(used, vertex.Id())) writer.DeleteEntity(vertex.Id());
  }
  state.MarkChanged(serial, contextIndex, kGeometryChange | kTransformChange);
}

}  // namespace model::detail
