// The sweep's reading of the profile's context, as a list of named steps.
#include "model/src/sweep/SweepContext.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "cgmath/BBox3.h"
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

// Classifies the faces around a profile for a sweep along a path: which are planar, which form
// flat sheets the path runs along, which fill the profile's holes, and whether the profile counts
// as attached. AnalyzeSweepContext runs the steps on one SweepContext, and later steps read what
// earlier ones stored there. For the whole reach the edge and plane tables are filled up front;
// for the nearby reach the same tables are caches filled on demand. Records that are missing or
// deleted are skipped when uses and faces are read.
ConstRecordPtr LiveRecord(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  return record == nullptr || record->IsDeleted() ? nullptr : record;
}

// The edge of every use of every loop of `face`, in loop and use order.
std::vector<EntityId> EdgesOf(ModelState& state, EntityId face) {
  return EdgesOfFace(FaceCacheHandle{&state, 0, true}, face);
}

const std::vector<EntityId>& FacesAt(SweepContext& context, ModelState& state, EntityId edge) {
  return SweepFacesAt(context, state, edge);
}

// The plane is derived from the face's own loops, then every point of every loop, holes included,
// is tested against it; a single point off the plane gives nullopt.
std::optional<Plane> FlatPlane(const ModelState& state, EntityId face) {
  const PolygonSet loops = FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
  const Plane plane = PlaneOfPolygon(loops);
  const bool flat = std::all_of(loops.begin(), loops.end(), [&](const PointLoop& loop) {
    return std::all_of(loop.begin(), loop.end(), [&](const Point& p) { return plane.Contains(p); });
  });
  if (!flat) return std::nullopt;
  return plane;
}

// Step 1: the owner context; for the whole reach, the faces of every edge and the planar faces.
void ReadContext(SweepContext& context, const ModelState& state, EntityId profile) {
  context.ownerContext = state.FindOwnerContext(profile).value_or(0);
  context.profile = profile;
  // The nearby reach leaves both tables empty here; SweepFacesAt and PlaneOf fill in entries as
  // they are asked for.
  if (context.reach == SweepReach::Reached) return;
  for (EntityId use : state.GetList(context.ownerContext, ContextList::EdgeUses)) {
    ConstRecordPtr record = LiveRecord(state, use);
    if (record == nullptr) continue;
    const auto& data = record->As<EdgeUseData>();
    // One entry is added per live use, so a face that uses an edge twice is listed twice and
    // counts twice in DecideAttachment.
    context.edgeFaces[data.edge].push_back(data.face);
  }
  for (EntityId face : state.GetList(context.ownerContext, ContextList::Faces)) {
    // Leaving the profile out of the planar faces keeps it from becoming a sheet itself; PlaneOf
    // refuses it for the same effect in the nearby reach.
    if (face == profile || LiveRecord(state, face) == nullptr) continue;
    if (const std::optional<Plane> plane = FlatPlane(state, face)) context.planarFaces.emplace(face, *plane);
  }
}

// The plane of a planar face of the context other than the profile, read on demand for the
// nearby reach.
const Plane* PlaneOf(SweepContext& context, const ModelState& state, EntityId face) {
  if (face == context.profile) return nullptr;
  if (const auto found = context.planarFaces.find(face); found != context.planarFaces.end()) {
    return &found->second;
  }
  // For the whole reach a face missing from planarFaces is final. For the nearby reach readFaces
  // remembers each face tried, so one found not to be planar gets null again without a second
  // reading.
  if (context.reach == SweepReach::Whole || !context.readFaces.insert(face).second) return nullptr;
  ConstRecordPtr record = LiveRecord(state, face);
  if (record == nullptr || record->Kind() != EntityKind::Face ||
      !state.ListContains(context.ownerContext, ContextList::Faces, face)) {
    return nullptr;
  }
  const std::optional<Plane> plane = FlatPlane(state, face);
  if (!plane) return nullptr;
  // ReadSheet holds on to this pointer while further planes are emplaced, so planarFaces must be a
  // container whose elements stay in place on insertion.
  return &context.planarFaces.emplace(face, *plane).first->second;
}

// A planar face whose every neighbour across an edge, the profile aside, is planar and
// coplanar with it.
bool ReadSheet(SweepContext& context, ModelState& state, EntityId face) {
  const Plane* plane = PlaneOf(context, state, face);
  if (plane == nullptr) return false;
  for (EntityId edge : EdgesOf(state, face)) {
    for (EntityId other : FacesAt(context, state, edge)) {
      if (other == context.profile) continue;
      const Plane* found = PlaneOf(context, state, other);
      // A neighbour without a plane, whether curved or outside the context's face list,
      // disqualifies the face just as a tilted one does. The face also meets itself among the
      // faces of its edges, which is harmless because it is compared with its own plane.
      if (found == nullptr || !plane->IsCoplanar(*found)) return false;
    }
  }
  return true;
}

// For the nearby reach a face is marked in readSheets before it is judged, so ReadSheet runs once
// per face and a refusal is remembered by its absence from sheetFaces. For the whole reach
// FindSheets has already filled sheetFaces, and the set alone answers.
bool IsSheet(SweepContext& context, ModelState& state, EntityId face) {
  if (context.reach == SweepReach::Whole || !context.readSheets.insert(face).second) {
    return context.sheetFaces.contains(face);
  }
  if (!ReadSheet(context, state, face)) return false;
  context.sheetFaces.insert(face);
  return true;
}

// A path segment runs along the edge a–b: both its ends within 1e-9 of the edge's line and
// overlapping the edge by more than 1e-9.
bool RunsAlongEdge(const Point& p0, const Point& p1, const Point& a, const Point& b) {
  const Vector d = b - a;
  const double length = cgmath::Length(d);
  if (!(length >= kSweepPointTolerance)) return false;
  // The length of the cross product is the point's distance from the line times the edge length,
  // so the tolerance is scaled by that length instead of dividing. The negated comparisons below
  // also turn away NaN.
  const double reach = length * cgmath::kDistanceTolerance;
  if (!(cgmath::Length(cgmath::Cross(p0 - a, d)) <= reach) || !(cgmath::Length(cgmath::Cross(p1 - a, d)) <= reach)) {
    return false;
  }
  // Positions are measured from a in units of length, and min and max make the segment's direction
  // irrelevant. On an edge of length 10, a segment running from 12 back to 4 overlaps by min(12,
  // 10) - max(4, 0) = 6 and counts; one from 10 to 15 only touches the end, overlaps by 0 and does
  // not.
  const double t0 = cgmath::Dot(p0 - a, d) / length;
  const double t1 = cgmath::Dot(p1 - a, d) / length;
  return std::min(std::max(t0, t1), length) - std::max(std::min(t0, t1), 0.0) > cgmath::kDistanceTolerance;
}

bool PathRunsAlongEdge(const ModelState& state, EntityId edge, std::span<const Point> path) {
  const EdgeData& data = state.RecordAt(edge).As<EdgeData>();
  const Point& a = state.RecordAt(data.start).As<VertexData>().position;
  const Point& b = state.RecordAt(data.end).As<VertexData>().position;
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (RunsAlongEdge(path[i - 1], path[i], a, b)) return true;
  }
  return false;
}

// Step 2 for the whole reach: sheet faces, and those the path runs along.
void FindSheets(SweepContext& context, ModelState& state, EntityId profile, std::span<const Point> path) {
  for (const auto& [face, plane] : context.planarFaces) {
    bool sheet = true;
    bool touched = false;
    for (EntityId edge : EdgesOf(state, face)) {
      for (EntityId other : FacesAt(context, state, edge)) {
        if (other == profile) continue;
        const auto found = context.planarFaces.find(other);
        if (found == context.planarFaces.end() || !plane.IsCoplanar(found->second)) sheet = false;
      }
      if (!touched) touched = PathRunsAlongEdge(state, edge, path);
    }
    // All sheets are kept, touched or not, because GrowPathSheets later spreads through them; only
    // the touched ones become its starting points.
    if (!sheet) continue;
    context.sheetFaces.insert(face);
    if (touched) context.pathSheets.insert(face);
  }
}

bool Finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Step 2 for the nearby reach: the sheet faces of the edges some path segment runs along.
// Such an edge comes within 1e-9 of the segment, so it meets the segment's box grown by a
// margin well above that and above rounding.
void FindSheetsAlongPath(SweepContext& context, ModelState& state, std::span<const Point> path) {
  std::set<EntityId> along;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const Point& p0 = path[i - 1];
    const Point& p1 = path[i];
    // A segment with a non-finite end cannot pass RunsAlongEdge, and its box would make no
    // sensible query.
    if (!Finite(p0) || !Finite(p1)) continue;
    cgmath::BBox3<double> box;
    box.Extend(p0);
    box.Extend(p1);
    // The margin grows with the largest coordinate, as rounding does: at coordinates near 5000 it
    // is 0.005, and close to the origin the floor of 1.0 keeps it at 1e-6.
    const double scale =
        std::max({1.0, std::abs(p0.x), std::abs(p0.y), std::abs(p0.z), std::abs(p1.x), std::abs(p1.y), std::abs(p1.z)});
    const double margin = 1e-6 * scale;
    box.min -= Vector{margin, margin, margin};
    box.max += Vector{margin, margin, margin};
    // The box only narrows the candidates; RunsAlongEdge makes the decision, and edges already
    // accepted for an earlier segment are not tested again.
    for (EntityId edge : state.EdgesInBox(context.ownerContext, box)) {
      if (along.contains(edge)) continue;
      const EdgeData& data = state.RecordAt(edge).As<EdgeData>();
      const Point& a = state.RecordAt(data.start).As<VertexData>().position;
      const Point& b = state.RecordAt(data.end).As<VertexData>().position;
      if (RunsAlongEdge(p0, p1, a, b)) along.insert(edge);
    }
  }
  for (EntityId edge : along) {
    for (EntityId face : FacesAt(context, state, edge)) {
      if (IsSheet(context, state, face)) context.pathSheets.insert(face);
    }
  }
}

// Step 3: every sheet face edge-connected to a path sheet is one too.
void GrowPathSheets(SweepContext& context, ModelState& state) {
  // Breadth-first spread from the sheets found so far. Inserting into pathSheets also serves as
  // the visited mark, so a face is queued once and the loop ends; with no starting sheet nothing
  // happens.
  std::deque<EntityId> work(context.pathSheets.begin(), context.pathSheets.end());
  while (!work.empty()) {
    const EntityId face = work.front();
    work.pop_front();
    for (EntityId edge : EdgesOf(state, face)) {
      for (EntityId other : FacesAt(context, state, edge)) {
        if (IsSheet(context, state, other) && context.pathSheets.insert(other).second) {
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
  // One shared edge with any path sheet is enough. The sheets must have been grown by now, since
  // the one beside the profile may be reached only through others.
  for (EntityId sheet : context.pathSheets) {
    for (EntityId edge : EdgesOf(state, sheet)) {
      if (edges.contains(edge)) return true;
    }
  }
  return false;
}

// An unreadable boundary and one that fails validation both give nullopt, because the hole search
// gives up in either case.
std::optional<PolygonSet> CheckedBoundary(const Face& face) {
  auto boundary = FaceBoundary(face, cgmath::Affine3<double>::Identity());
  if (!boundary || !ValidateSweepPolygons(*boundary)) return std::nullopt;
  return std::move(*boundary);
}

// Step 5: faces filling the profile's holes, found only when the whole edge-connected surface
// around the profile is flat, valid and in the profile's plane.
void FindHoleFillingFaces(SweepContext& context, ModelState& state, const Face& profile) {
  const std::optional<PolygonSet> boundary = CheckedBoundary(profile);
  // Loop 0 is the outline and holes start at index 1, so a boundary with a single loop has nothing
  // to fill.
  if (!boundary || boundary->size() < 2) return;
  const Plane plane = PlaneOfPolygon(*boundary);
  std::set<EntityId> filling;
  std::set<EntityId> visited{profile.Id()};
  std::deque<EntityId> work{profile.Id()};
  while (!work.empty()) {
    const EntityId face = work.front();
    work.pop_front();
    const std::optional<PolygonSet> loops = CheckedBoundary(Face(profile.State(), face));
    // Giving up on one face discards the whole search, since the local set is handed to the
    // context only once the queue is empty. With a holed profile on top of a box, the walk reaches
    // a side wall, whose points leave the plane, and holeFillingFaces stays empty.
    if (!loops) return;
    for (const PointLoop& loop : *loops) {
      if (!std::all_of(loop.begin(), loop.end(), [&](const Point& p) { return plane.Contains(p); })) return;
    }
    if (face != profile.Id()) {
      for (std::size_t hole = 1; hole < boundary->size(); ++hole) {
        // Each hole is tested on its own as a one-loop polygon set, and the first match settles
        // the face.
        if (extrusion::Covered(*loops, PolygonSet{(*boundary)[hole]}, plane)) {
          filling.insert(face);
          break;
        }
      }
    }
    for (EntityId edge : EdgesOf(state, face)) {
      for (EntityId other : FacesAt(context, state, edge)) {
        if (visited.insert(other).second) work.push_back(other);
      }
    }
  }
  context.holeFillingFaces = std::move(filling);
}

// Steps 6 to 8: the nonmanifold refusal and attachment.
std::expected<void, ModelError> DecideAttachment(SweepContext& context, ModelState& state, EntityId profile,
                                                 bool sheetsTouchProfile) {
  bool shared = false;
  for (EntityId edge : EdgesOf(state, profile)) {
    const std::vector<EntityId>& faces = FacesAt(context, state, edge);
    // The count includes the profile's own use and any hole-filling faces, so the refusal comes
    // before those faces are discounted.
    if (faces.size() >= 3) return std::unexpected(MakeModelError("The profile already has a nonmanifold boundary."));
    const auto outsideHoles =
        std::count_if(faces.begin(), faces.end(), [&](EntityId f) { return !context.holeFillingFaces.contains(f); });
    // Two remaining faces mean the profile and a neighbour that fills no hole. A border edge used
    // by the profile alone gives 1, and a hole edge whose other face fills the hole gives 2 - 1 =
    // 1, so neither makes the profile shared.
    if (outsideHoles == 2) shared = true;
  }
  // Contact with a path sheet overrides a shared edge: such a profile is not attached.
  context.attached = shared && !sheetsTouchProfile;
  return {};
}

}  // namespace

// The order of steps is binding: sheets are grown before the contact test, and hole-filling faces
// are found before attachment discounts them. The nonmanifold refusal is the one error returned
// here; a curved or invalid face merely yields fewer sheets or no hole filling.
std::expected<SweepContext, ModelError> AnalyzeSweepContext(const Face& profile,
                                                            const std::shared_ptr<ModelState>& state,
                                                            std::span<const Point> path, SweepReach reach) {
  SweepContext context;
  context.reach = reach;
  ReadContext(context, *state, profile.Id());
  if (reach == SweepReach::Whole) {
    FindSheets(context, *state, profile.Id(), path);
  } else {
    FindSheetsAlongPath(context, *state, path);
  }
  GrowPathSheets(context, *state);
  const bool sheetsTouchProfile = PathSheetsTouchProfile(context, *state, profile.Id());
  FindHoleFillingFaces(context, *state, profile);
  if (auto decided = DecideAttachment(context, *state, profile.Id(), sheetsTouchProfile); !decided) {
    return std::unexpected(std::move(decided.error()));
  }
  return context;
}

// The reference points into edgeFaces or at a shared empty list. GrowPathSheets still iterates
// over one result while IsSheet looks up other edges, so edgeFaces must keep references valid when
// entries are added.
const std::vector<EntityId>& SweepFacesAt(SweepContext& context, ModelState& state, EntityId edge) {
  static const std::vector<EntityId> kNone;
  if (context.reach == SweepReach::Whole) {
    const auto found = context.edgeFaces.find(edge);
    return found == context.edgeFaces.end() ? kNone : found->second;
  }
  const auto [entry, added] = context.edgeFaces.try_emplace(edge);
  // An edge with no live use keeps its empty list, so it is not queried again.
  if (added) {
    for (EntityId use : state.EdgeUsesOfEdge(context.ownerContext, edge)) {
      ConstRecordPtr record = LiveRecord(state, use);
      if (record != nullptr) entry->second.push_back(record->As<EdgeUseData>().face);
    }
  }
  return entry->second;
}

}  // namespace model::detail
