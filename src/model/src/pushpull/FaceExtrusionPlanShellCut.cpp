// The shell cut: a face pushed into an oblique neighbour trims its closed shell, whose
// changed faces are replaced by their pieces, with the cap and the new walls added.
#include <algorithm>
#include <vector>

#include "model/src/extrusion/ClosedShellJunctions.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/extrusion/Trim.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/pushpull/FaceExtrusionPlanner.h"

namespace model::detail {

namespace {

// Trims the closed shell around the pushed face as a whole and turns the result into retired and
// planned faces. CutShell sorts the shell's ids and builds the loops in that order, so each entry
// of the trimmed faces belongs to the shell face at the same index. Faces that keep their outline
// stay out of the plan, and a change is accepted only on the pushed face, its adjacent faces and
// the consumed ones. The distance and consumedFaces must be settled before the cut.
ModelError NoClosedShell() { return GeometryError("extrusion requires a closed shell"); }

// The shell face keeps its outline exactly.
bool IsUnchanged(const TopologyPolygon& face, const std::vector<PolygonSet>& pieces) {
  // No piece means the face is gone and several mean it was split; both count as a change.
  if (pieces.size() != 1) return false;
  const Plane plane = PlaneOfPolygon(face.loops);
  // Cover is tested both ways because a shrunken piece is still covered by the old face.
  return extrusion::Covered(face.loops, pieces.front(), plane) &&
         extrusion::Covered(pieces.front(), face.loops, plane);
}

}  // namespace

// An error can come after faces were added to the plan, so a plan from a failed cut is incomplete.
std::expected<void, ModelError> CutShell(ExtrudePlannerState& state) {
  const EntityId self = state.face.Id();
  ExtrusionPlan& plan = state.plan;
  plan.cutsShell = true;
  std::expected<std::vector<EntityId>, ModelError> collected =
      CollectClosedShell(state.cacheHandle, {self}, {}, ShellWalk::Strict);
  if (!collected) return std::unexpected(std::move(collected.error()));
  std::vector<EntityId> shell = std::move(*collected);
  std::sort(shell.begin(), shell.end());
  const auto position = std::find(shell.begin(), shell.end(), self);
  if (position == shell.end()) return std::unexpected(NoClosedShell());
  // Tells Trim which entry of the loops is the face being pushed.
  const auto k = static_cast<std::uint64_t>(position - shell.begin());

  std::vector<PolygonSet> loops;
  loops.reserve(shell.size());
  for (EntityId f : shell) {
    loops.push_back(f == self ? state.outline : WithHolesAgainstOuter(WorldPolygon(state, f).loops));
  }
  std::expected<extrusion::TrimmedShell, ModelError> trimmed = extrusion::Trim(loops, k, state.distance);
  if (!trimmed) return std::unexpected(std::move(trimmed.error()));
  if (trimmed->cap.size() >= 2) {
    return std::unexpected(GeometryError("extrusion would split the cap into disconnected regions"));
  }
  // An empty cap is accepted only when the push lands on consumed faces, which take the cap's
  // place.
  if (trimmed->cap.empty() && state.consumedFaces.empty()) {
    return std::unexpected(GeometryError("extrusion cap disappears outside a supported through-cut or collapse"));
  }

  for (std::size_t i = 0; i < shell.size(); ++i) {
    const EntityId f = shell[i];
    const TopologyPolygon& face = WorldPolygon(state, f);
    if (IsUnchanged(face, trimmed->faces[i])) continue;
    const bool consumed =
        std::find(state.consumedFaces.begin(), state.consumedFaces.end(), f) != state.consumedFaces.end();
    if (f != self && !state.adjacentFaces.contains(f) && !consumed) {
      return std::unexpected(GeometryError("extrusion intersection requires modifying an unrelated face"));
    }
    // A face trimmed away completely is retired with no piece to replace it.
    plan.retiredFaces.insert(f);
    for (PolygonSet& piece : trimmed->faces[i]) plan.plannedFaces.push_back(WithAttributesOf(face, std::move(piece)));
  }

  if (trimmed->cap.size() == 1) {
    const cgmath::Vector3<double> translation = state.plane.normal * state.distance;
    TopologyPolygon cap = WithAttributesOf(WorldPolygon(state, self), std::move(trimmed->cap.front()));
    cap.texturePlacement = CarryTexturePlacement(state, translation, CopyFacing::Same);
    // Read before the push_back, when the size is still the index the cap will get.
    plan.capIndex = plan.plannedFaces.size();
    plan.plannedFaces.push_back(std::move(cap));
  } else {
    plan.capMerged = true;
  }
  for (PolygonSet& wall : trimmed->sides) plan.plannedFaces.push_back(WallOf(state, std::move(wall)));
  return {};
}

}  // namespace model::detail
