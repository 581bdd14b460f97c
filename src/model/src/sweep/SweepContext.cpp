// The sweep's reading of the profile's context, as a list of named steps.
#include "model/src/sweep/SweepContext.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "cgmath/Tolerance.h"
#include "model/Occurrences.h"
#include "model/src/extrusion/ClosedShellJunctions.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/sweep/SweepSurface.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

const EntityRecord* LiveRecord(const ModelState& state, EntityId id) {
  const EntityRecord* record = state.entity_table.Find(id);
  return record == nullptr || record->IsDeleted() ? nullptr : record;
}

// The edge of every use of every loop of `face`, in loop and use order.
std::vector<EntityId> EdgesOf(ModelState& state, EntityId face) {
  return EdgesOfFace(FaceCacheHandle{&state, 0, true}, face);
}

const std::vector<EntityId>& FacesAt(const SweepContext& context, EntityId edge) {
  static const std::vector<EntityId> kNone;
  const auto found = context.edgeFaces.find(edge);
  return found == context.edgeFaces.end() ? kNone : found->second;
}

// Step 1: the owner context, the faces of every edge and the planar faces.
void ReadContext(SweepContext& context, const ModelState& state, EntityId profile) {
  context.ownerContext = state.FindOwnerContext(profile).value_or(0);
  for (EntityId use : state.GetList(context.ownerContext, ContextList::EdgeUses)) {
    const EntityRecord* record = LiveRecord(state, use);
    if (record == nullptr) continue;
    const auto& data = std::get<EdgeUseData>(record->payload);
    context.edgeFaces[data.edge].push_back(data.face);
  }
  for (EntityId face : state.GetList(context.ownerContext, ContextList::Faces)) {
    if (face == profile || LiveRecord(state, face) == nullptr) continue;
    const PolygonSet loops = FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
    const Plane plane = PlaneOfPolygon(loops);
    const bool flat = std::all_of(loops.begin(), loops.end(), [&](const PointLoop& loop) {
      return std::all_of(loop.begin(), loop.end(), [&](const Point& p) { return plane.Contains(p); });
    });
    if (flat) context.planarFaces.emplace(face, plane);
  }
}

// A path segment runs along the edge a–b: both its ends within 1e-9 of the edge's line and
// overlapping the edge by more than 1e-9.
bool RunsAlongEdge(const Point& p0, const Point& p1, const Point& a, const Point& b) {
  const Vector d = b - a;
  const double length = cgmath::Length(d);
  if (!(length >= kSweepPointTolerance)) return false;
  const double reach = length * cgmath::kDistanceTolerance;
  if (!(cgmath::Length(cgmath::Cross(p0 - a, d)) <= reach) ||
      !(cgmath::Length(cgmath::Cross(p1 - a, d)) <= reach)) {
    return false;
  }
  const double t0 = cgmath::Dot(p0 - a, d) / length;
  const double t1 = cgmath::Dot(p1 - a, d) / length;
  return std::min(std::max(t0, t1), length) - std::max(std::min(t0, t1), 0.0) > cgmath::kDistanceTolerance;
}

bool PathRunsAlongEdge(const ModelState& state, EntityId edge, std::span<const Point> path) {
  const EdgeData& data = std::get<EdgeData>(state.RecordAt(edge).payload);
  const Point& a = std::get<VertexData>(state.RecordAt(data.start).payload).position;
  const Point& b = std::get<VertexData>(state.RecordAt(data.end).payload).position;
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (RunsAlongEdge(path[i - 1], path[i], a, b)) return true;
  }
  return false;
}

// Step 2: sheet faces, and those the path runs along.
void FindSheets(SweepContext& context, ModelState& state, EntityId profile,
                std::span<const Point> path) {
  for (const auto& [face, plane] : context.planarFaces) {
    bool sheet = true;
    bool touched = false;
    for (EntityId edge : EdgesOf(state, face)) {
      for (EntityId other : FacesAt(context, edge)) {
        if (other == profile) continue;
        const auto found = context.planarFaces.find(other);
        if (found == context.planarFaces.end() || !plane.IsCoplanar(found->second)) sheet = false;
      }
      if (!touched) touched = PathRunsAlongEdge(state, edge, path);
    }
    if (!sheet) continue;
    context.sheetFaces.insert(face);
    if (touched) context.pathSheets.insert(face);
  }
}

// Step 3: every sheet face edge-connected to a path sheet is one too.
void GrowPathSheets(SweepContext& context, ModelState& state) {
  std::deque<EntityId> work(context.pathSheets.begin(), context.pathSheets.end());
  while (!work.empty()) {
    const EntityId face = work.front();
    work.pop_front();
    for (EntityId edge : EdgesOf(state, face)) {
      for (EntityId other : FacesAt(context, edge)) {
        if (context.sheetFaces.contains(other) && context.pathSheets.insert(other).second) {
          work.push_back(other);
        }
      }
    }
  }
}

// Step 4.
bool PathSheetsTouchProfile(const SweepContext& context, ModelState& state, EntityId profile) {
  const std::vector<EntityId> profileEdges = EdgesOf(state, profile);
  const std::set<EntityId> edges(profileEdges.begin(), profileEdges.end());
  for (EntityId sheet : context.pathSheets) {
    for (EntityId edge : EdgesOf(state, sheet)) {
      if (edges.contains(edge)) return true;
    }
  }
  return false;
}

std::optional<PolygonSet> CheckedBoundary(const Face& face) {
  auto boundary = FaceBoundary(face, cgmath::Affine3<double>::Identity());
  if (!boundary || !ValidateSweepPolygons(*boundary)) return std::nullopt;
  return std::move(*boundary);
}

// Step 5: faces filling the profile's holes, found only when the whole edge-connected surface
// around the profile is flat, valid and in the profile's plane.
void FindHoleFillingFaces(SweepContext& context, ModelState& state, const Face& profile) {
  const std::optional<PolygonSet> boundary = CheckedBoundary(profile);
  if (!boundary || boundary->size() < 2) return;
  const Plane plane = PlaneOfPolygon(*boundary);
  std::set<EntityId> filling;
  std::set<EntityId> visited{profile.Id()};
  std::deque<EntityId> work{profile.Id()};
  while (!work.empty()) {
    const EntityId face = work.front();
    work.pop_front();
    const std::optional<PolygonSet> loops = CheckedBoundary(Face(profile.State(), face));
    if (!loops) return;
    for (const PointLoop& loop : *loops) {
      if (!std::all_of(loop.begin(), loop.end(), [&](const Point& p) { return plane.Contains(p); })) return;
    }
    if (face != profile.Id()) {
      for (std::size_t hole = 1; hole < boundary->size(); ++hole) {
        if (extrusion::Covered(*loops, PolygonSet{(*boundary)[hole]}, plane)) {
          filling.insert(face);
          break;
        }
      }
    }
    for (EntityId edge : EdgesOf(state, face)) {
      for (EntityId other : FacesAt(context, edge)) {
        if (visited.insert(other).second) work.push_back(other);
      }
    }
  }
  context.holeFillingFaces = std::move(filling);
}

// Steps 6 to 8: the nonmanifold refusal and attachment.
std::expected<void, ModelError> DecideAttachment(SweepContext& context, ModelState& state,
                                                 EntityId profile, bool sheetsTouchProfile) {
  std::map<EntityId, int> uses;
  std::map<EntityId, int> usesOutsideHoles;
  for (const auto& [edge, faces] : context.edgeFaces) {
    uses[edge] = static_cast<int>(faces.size());
    usesOutsideHoles[edge] = static_cast<int>(std::count_if(
        faces.begin(), faces.end(), [&](EntityId f) { return !context.holeFillingFaces.contains(f); }));
  }
  bool shared = false;
  for (EntityId edge : EdgesOf(state, profile)) {
    if (uses[edge] >= 3) return std::unexpected(MakeModelError("The profile already has a nonmanifold boundary."));
    if (usesOutsideHoles[edge] == 2) shared = true;
  }
  context.attached = shared && !sheetsTouchProfile;
  return {};
}

}  // namespace

std::expected<SweepContext, ModelError> AnalyzeSweepContext(const Face& profile,
                                                            const std::shared_ptr<ModelState>& state,
                                                            std::span<const Point> path) {
  SweepContext context;
  ReadContext(context, *state, profile.Id());
  FindSheets(context, *state, profile.Id(), path);
  GrowPathSheets(context, *state);
  const bool sheetsTouchProfile = PathSheetsTouchProfile(context, *state, profile.Id());
  FindHoleFillingFaces(context, *state, profile);
  if (auto decided = DecideAttachment(context, *state, profile.Id(), sheetsTouchProfile); !decided) {
    return std::unexpected(std::move(decided.error()));
  }
  return context;
}

}  // namespace model::detail
