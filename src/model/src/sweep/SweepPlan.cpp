// The sweep planner: inputs, context analysis, swept surface, then the plan's assembly in steps.
#include "model/src/sweep/SweepPlan.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cgmath/BBox3.h"
#include "cgmath/Tolerance.h"
#include "model/Occurrences.h"
#include "model/detail/BoxTree.h"
#include "model/src/extrusion/ClosedShellJunctions.h"
#include "model/src/extrusion/ShellCuts.h"
#include "model/src/extrusion/ShellSubtraction.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/polygons/PlanarOverlap.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/FaceLoops.h"
#include "model/src/state/ModelState.h"
#include "model/src/sweep/SweepContext.h"
#include "model/src/sweep/SweepSurface.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;

// These limits count points, not segments: 4096 points make the 4095 segments named in the
// refusal. The lower limit also matters further on, because FindCutFace reads the last two points
// of the path without testing its length.
constexpr std::size_t kMinPathPoints = 2;
constexpr std::size_t kMaxPathPoints = 4096;

std::unexpected<ModelError> Refuse(std::string message) { return std::unexpected(MakeModelError(std::move(message))); }

// Whether a planned face takes the texture placement of the face it comes from.
enum class Placement { Dropped, Kept };

// The attributes come from the record of the face being replaced or swept, so the new face keeps
// its material, hidden flag, plugin data and layer. With Placement::Dropped the texture placement
// stays at its default value.
TopologyPolygon PlannedFrom(PolygonSet loops, const FaceData& source, Placement placement) {
  TopologyPolygon face;
  face.loops = std::move(loops);
  face.material = source.Material();
  face.hidden = source.hidden;
  if (placement == Placement::Kept) face.texturePlacement = source.TexturePlacement();
  face.pluginData = source.PluginData();
  face.layer = source.Layer();
  return face;
}

// Nothing is tested here, so the caller must already know that the id names a face. The result
// refers into the model's own record and is not a copy.
const FaceData& FaceRecord(const ModelState& state, EntityId face) {
  return state.RecordAt(face).As<FaceData>();
}

// An id that is not found, a deleted record and a record of another kind all give false, so ids
// from lists and caches can be passed in without a test beforehand.
bool IsLiveFace(const ModelState& state, EntityId id) {
  ConstRecordPtr record = state.entity_table.Find(id);
  return record != nullptr && !record->IsDeleted() && record->Kind() == EntityKind::Face;
}

// The order matters: a null `state` must stop the test before IsLiveFace dereferences it.
// Comparing the owners comes before the id lookup, because an id from another model could also
// name a live face in this one.
bool IsLiveProfile(const Face& profile, const std::shared_ptr<ModelState>& state) {
  return state && profile.State().lock() == state && IsLiveFace(*state, profile.Id());
}

PolygonSet LoopPoints(const ModelState& state, EntityId face) {
  return FaceLoopPoints(state, face, cgmath::Affine3<double>::Identity());
}

cgmath::BBox3<double> BoxOf(const PolygonSet& polygons) {
  cgmath::BBox3<double> box;
  for (const PointLoop& loop : polygons) {
    for (const Point& p : loop) box.Extend(p);
  }
  return box;
}

// The faces reachable from the profile across shared edges.
std::set<EntityId> ProfileShell(ModelState& state, SweepContext& context, EntityId profile) {
  // The set doubles as the visited marker. A face is queued only when its insertion succeeds, so
  // the walk ends even though edges lead back to faces already seen. On a closed box the profile
  // queues its four sides, and the first side then adds the opposite face.
  std::set<EntityId> shell{profile};
  std::deque<EntityId> work{profile};
  while (!work.empty()) {
    const EntityId face = work.front();
    work.pop_front();
    for (EntityId edge : EdgesOfFace(FaceCacheHandle{&state, context.ownerContext, true}, face)) {
      for (EntityId other : SweepFacesAt(context, state, edge)) {
        if (shell.insert(other).second) work.push_back(other);
      }
    }
  }
  return shell;
}

// Whether `face` faces along `last`, lies in `capPlane` and covers `endCap`.
bool CutsEndCap(const ModelState& state, const Face& face, const PolygonSet& endCap, const Plane& capPlane,
                const Vector& last) {
  // The direction test comes first because it needs no loops. It is signed: with `last` at
  // (0,0,1), a normal of (0,0,1) gives 1 and passes, while (0,0,-1) gives -1 and fails, so a face
  // turned against the path is not opened.
  const std::optional<Vector> normal = face.Normal();
  if (!normal || cgmath::Dot(*normal, last) < cgmath::kParallelCosine) return false;
  const PolygonSet loops = LoopPoints(state, face.Id());
  if (!PolygonsInPlane(loops, capPlane)) return false;
  return extrusion::Covered(endCap, loops, PlaneOfPolygon(loops));
}

// The first face of the profile's shell, in ascending id, that faces along the path's last
// segment, lies in the end cap's plane and covers the end cap. With the nearby reach only the
// faces whose boxes meet the end cap's are tried, and the shell is read once one of them
// passes the rest.
std::optional<EntityId> FindCutFace(ModelState& state, SweepContext& context, const Face& profile,
                                    const PolygonSet& endCap, std::span<const Point> path) {
  const Plane capPlane = PlaneOfPolygon(endCap);
  // Only the last segment counts. A path ending (0,0,5), (0,0,8) gives the direction (0,0,1). If
  // the last two points coincide there is no direction to compare with, and no face is cut.
  const std::optional<Vector> last = cgmath::Normalized(path[path.size() - 1] - path[path.size() - 2]);
  if (!last) return std::nullopt;
  // Path sheets are left out because PlanPathSheets trims them on its own. A sheet taken here as
  // well would be replaced by two sets of pieces.
  const auto candidate = [&](EntityId face) {
    return face != profile.Id() && IsLiveFace(state, face) && !context.pathSheets.contains(face);
  };
  if (context.reach == SweepReach::Whole) {
    const std::set<EntityId> shell = ProfileShell(state, context, profile.Id());
    for (EntityId face : state.GetList(context.ownerContext, ContextList::Faces)) {
      if (!candidate(face) || !shell.contains(face)) continue;
      if (CutsEndCap(state, Face(profile.State(), face), endCap, capPlane, *last)) return face;
    }
    return std::nullopt;
  }
  // Both reaches return the first face that passes all the tests, so they agree as long as this
  // list and the context's face list run in the same order.
  const std::vector<EntityId> near =
      QueryFaces(GetFaceCache(state, context.ownerContext), BoxOf(endCap), cgmath::Affine3<double>::Identity());
  // Walking the shell reads more of the context, so it is put off until a face passes the
  // geometric tests, and it is then done at most once for all candidates.
  std::optional<std::set<EntityId>> shell;
  for (EntityId face : near) {
    if (!candidate(face) || !CutsEndCap(state, Face(profile.State(), face), endCap, capPlane, *last)) continue;
    if (!shell) shell = ProfileShell(state, context, profile.Id());
    if (shell->contains(face)) return face;
  }
  return std::nullopt;
}

// Step 6: an end cap landing inside an opposite face of the profile's shell opens that face.
std::expected<void, ModelError> PlanThroughCut(SweepPlan& plan, SweepSurface& surface, ModelState& state,
                                               SweepContext& context, const Face& profile,
                                               std::span<const Point> path) {
  // A surface without an end cap has nothing that could open a face, so the plan is left as it is.
  if (!surface.endCapIndex) return {};
  const std::size_t capIndex = *surface.endCapIndex;
  const PolygonSet& endCap = surface.polygons[capIndex];
  const std::optional<EntityId> cut = FindCutFace(state, context, profile, endCap, path);
  if (!cut) return {};
  auto boundary = FaceBoundary(Face(profile.State(), *cut), cgmath::Affine3<double>::Identity());
  if (!boundary) return std::unexpected(std::move(boundary.error()));
  const Plane plane = PlaneOfPolygon(*boundary);
  // The positions in this list are what the region rule refers to: 0 is the outline of the cut
  // face and 1 is the end cap. The end cap is copied here.
  const std::vector<PolygonSet> candidates{*boundary, endCap};
  // Keeps the part of the face that the cap does not cover. A 10 by 10 face with a 2 by 2 cap
  // inside it keeps an area of 96. Where the cap has the same outline as the face, no region meets
  // the rule.
  const extrusion::RegionRule outsideCap = [](const extrusion::RegionSample& s) { return s.Inside(0) && !s.Inside(1); };
  auto pieces = extrusion::MakeValidPolygons(candidates, plane, outsideCap);
  if (!pieces) return Refuse(std::move(pieces.error().message));
  // Listing the face as replaced also takes it out of the later overlap check. Its pieces take its
  // place there, since they lie in the plan ahead of the swept range.
  plan.replacedFaces.insert(*cut);
  const FaceData& record = FaceRecord(state, *cut);
  for (PolygonSet& piece : *pieces) plan.faces.push_back(PlannedFrom(std::move(piece), record, Placement::Kept));
  // The opening needs no lid, so the cap must be gone before PlanSweep copies the polygons into
  // the plan. `endCap` refers to this element, so the erase has to stay after its last use.
  surface.polygons.erase(surface.polygons.begin() + static_cast<std::ptrdiff_t>(capIndex));
  return {};
}

// Step 8: the swept solid trims the path sheets it reaches.
std::expected<void, ModelError> PlanPathSheets(SweepPlan& plan, const SweepSurface& surface, const ModelState& state,
                                               const SweepContext& context, const std::weak_ptr<ModelState>& model) {
  // This test comes before the shell test, so an open swept shell is refused only when there is a
  // sheet to trim. The surface is seen as the through cut left it, possibly without its end cap.
  if (context.pathSheets.empty()) return {};
  if (!extrusion::IntersectCuts(surface.polygons)) {
    return Refuse("Sweep cannot integrate a path sheet with an open swept shell.");
  }
  for (EntityId sheet : context.pathSheets) {
    auto loops = FaceBoundary(Face(model, sheet), cgmath::Affine3<double>::Identity());
    if (!loops) return std::unexpected(std::move(loops.error()));
    auto trimmed = extrusion::SubtractClosedShell(*loops, surface.polygons);
    if (!trimmed) return Refuse(std::move(trimmed.error().message));
    // A sheet the solid does not change is neither replaced nor rewritten, so it stays in the
    // context and counts as an obstacle in the overlap check. A changed sheet with no pieces left
    // is deleted with nothing put in its place.
    if (!trimmed->changed) continue;
    plan.integratesPathSheet = true;
    plan.replacedFaces.insert(sheet);
    const FaceData& record = FaceRecord(state, sheet);
    for (PolygonSet& piece : trimmed->pieces) {
      plan.faces.push_back(PlannedFrom(std::move(piece), record, Placement::Kept));
    }
  }
  return {};
}

// Geometry a swept face may not overlap.
struct Obstacle {
  PolygonSet loops;
  // Empty for a face of the plan. It must be set whenever `unchecked` is true, because
  // CheckObstacle then dereferences it.
  std::optional<EntityId> face;
  /// An existing face not yet checked to be a valid outline.
  bool unchecked = false;
};

// The range is half open and leaves out the swept faces, which are not tested against one another.
// With one cut piece, five swept faces and two sheet pieces the range is 1 to 6, so the faces at
// 0, 6 and 7 become obstacles.
void CollectPlannedObstacles(std::vector<Obstacle>& obstacles, const SweepPlan& plan, std::size_t sweptBegin,
                             std::size_t sweptEnd) {
  for (std::size_t i = 0; i < plan.faces.size(); ++i) {
    if (i >= sweptBegin && i < sweptEnd) continue;
    obstacles.push_back(Obstacle{plan.faces[i].loops, std::nullopt, false});
  }
}

std::vector<Obstacle> CollectObstacles(const SweepPlan& plan, const ModelState& state, const SweepContext& context,
                                       std::size_t sweptBegin, std::size_t sweptEnd) {
  std::vector<Obstacle> obstacles;
  for (EntityId face : state.GetList(context.ownerContext, ContextList::Faces)) {
    // Replaced faces will be gone once the plan is carried out, so they cannot block it. The
    // profile is among them.
    if (!IsLiveFace(state, face) || plan.replacedFaces.contains(face)) continue;
    obstacles.push_back(Obstacle{LoopPoints(state, face), face, true});
  }
  CollectPlannedObstacles(obstacles, plan, sweptBegin, sweptEnd);
  return obstacles;
}

// An existing face is checked the first time a swept face comes near it.
std::expected<void, ModelError> CheckObstacle(Obstacle& obstacle, const std::weak_ptr<ModelState>& model) {
  if (!obstacle.unchecked) return {};
  // The boundary is read only for its error, which is passed on unchanged. The outline validated
  // next is the one already held in `loops`, the same one the intersection test uses.
  auto boundary = FaceBoundary(Face(model, *obstacle.face), cgmath::Affine3<double>::Identity());
  if (!boundary) return std::unexpected(std::move(boundary.error()));
  if (auto valid = ValidateExtrusionPolygons(obstacle.loops); !valid) {
    return Refuse("Sweep cannot check an existing face: " + valid.error().message);
  }
  // Clearing the flag on the caller's obstacle is what keeps later swept faces from repeating the
  // check.
  obstacle.unchecked = false;
  return {};
}

constexpr std::string_view kIntersectMessage =
    "Sweep would intersect existing geometry. Choose a path with a clear exit.";

// The padding lets faces that merely touch, or miss each other by rounding, reach the exact test.
// A face lying in an axis plane has a box of no thickness, so an unpadded comparison could pass
// over a neighbour at almost the same height.
cgmath::BBox3<double> PaddedBox(const PolygonSet& polygons) {
  const Vector pad{cgmath::kBoxPad, cgmath::kBoxPad, cgmath::kBoxPad};
  cgmath::BBox3<double> box = BoxOf(polygons);
  box.min -= pad;
  box.max += pad;
  return box;
}

// Step 9 with the nearby reach: the same obstacles met in the same order, the context's faces
// found through the face cache by each swept face's box.
std::expected<void, ModelError> CheckNearbyOverlaps(const SweepPlan& plan, const SweepSurface& surface,
                                                    ModelState& state, const SweepContext& context,
                                                    const std::weak_ptr<ModelState>& model, std::size_t sweptBegin,
                                                    std::size_t sweptEnd) {
  std::vector<Obstacle> planned;
  CollectPlannedObstacles(planned, plan, sweptBegin, sweptEnd);
  std::vector<cgmath::BBox3<double>> plannedBoxes;
  plannedBoxes.reserve(planned.size());
  for (const Obstacle& obstacle : planned) plannedBoxes.push_back(BoxOf(obstacle.loops));
  const FaceCache& cache = GetFaceCache(state, context.ownerContext);
  // Holds each context face once it has been loaded, so a face near several swept faces has its
  // points read and its outline checked only once.
  std::map<EntityId, Obstacle> read;
  std::vector<EntityId> near;
  FaceQueryScratch scratch;
  for (const PolygonSet& swept : surface.polygons) {
    const cgmath::BBox3<double> query = PaddedBox(swept);
    QueryFaces(cache, BoxOf(swept), cgmath::Affine3<double>::Identity(), near, scratch);
    for (EntityId face : near) {
      if (!IsLiveFace(state, face) || plan.replacedFaces.contains(face)) continue;
      auto entry = read.find(face);
      if (entry == read.end()) entry = read.emplace(face, Obstacle{LoopPoints(state, face), face, true}).first;
      Obstacle& obstacle = entry->second;
      // Applies the padded box test that CheckOverlaps makes through its tree. It must come before
      // CheckObstacle: otherwise a face outside the padded box, but returned by the cache, could
      // refuse the sweep for a bad outline.
      if (!query.Overlaps(BoxOf(obstacle.loops))) continue;
      if (auto checked = CheckObstacle(obstacle, model); !checked) return checked;
      if (PolygonsIntersect(swept, obstacle.loops)) return Refuse(std::string(kIntersectMessage));
    }
    // The plan's faces follow the context's faces, as in CollectObstacles, so that the same
    // refusal comes first when several apply. `plannedBoxes` runs parallel to `planned`.
    for (std::size_t i = 0; i < planned.size(); ++i) {
      if (!plannedBoxes[i].Overlaps(query)) continue;
      if (PolygonsIntersect(swept, planned[i].loops)) return Refuse(std::string(kIntersectMessage));
    }
  }
  return {};
}

// Step 9: no swept face may overlap other faces of the context or the plan's other faces.
std::expected<void, ModelError> CheckOverlaps(const SweepPlan& plan, const SweepSurface& surface, ModelState& state,
                                              const SweepContext& context, const std::weak_ptr<ModelState>& model,
                                              std::size_t sweptBegin, std::size_t sweptEnd) {
  if (context.reach == SweepReach::Reached) {
    return CheckNearbyOverlaps(plan, surface, state, context, model, sweptBegin, sweptEnd);
  }
  std::vector<Obstacle> obstacles = CollectObstacles(plan, state, context, sweptBegin, sweptEnd);
  if (obstacles.empty()) return {};
  std::vector<cgmath::BBox3<double>> boxes;
  boxes.reserve(obstacles.size());
  // The boxes are added in the order of `obstacles`, because the tree answers with positions that
  // are used to index that vector. The vector must not be reordered or resized while the tree is
  // in use.
  for (const Obstacle& obstacle : obstacles) boxes.push_back(BoxOf(obstacle.loops));
  BoxTree tree;
  tree.Build(std::move(boxes));
  const Vector pad{cgmath::kBoxPad, cgmath::kBoxPad, cgmath::kBoxPad};
  for (const PolygonSet& swept : surface.polygons) {
    cgmath::BBox3<double> query = BoxOf(swept);
    query.min -= pad;
    query.max += pad;
    for (std::uint64_t index : tree.Overlapping(query)) {
      // A reference and not a copy, so that the cleared `unchecked` flag lasts into the queries of
      // the following swept faces.
      Obstacle& obstacle = obstacles[index];
      if (auto checked = CheckObstacle(obstacle, model); !checked) return checked;
      if (PolygonsIntersect(swept, obstacle.loops)) {
        return Refuse(std::string(kIntersectMessage));
      }
    }
  }
  return {};
}

}  // namespace

// Polygons without points count as lying in the plane, since there is no point to fail the test.
bool PolygonsInPlane(const PolygonSet& polygons, const Plane& plane) {
  return std::all_of(polygons.begin(), polygons.end(), [&](const PointLoop& loop) {
    return std::all_of(loop.begin(), loop.end(), [&](const Point& p) { return plane.Contains(p); });
  });
}

// Works on a plan of its own and returns it only when every step succeeds; the first error ends
// the planning. The steps depend on their order: the cut may shorten the surface, the swept faces
// are copied from what is left, the sheets are trimmed by the same polygons, and the overlap check
// needs the finished lists.
std::expected<SweepPlan, ModelError> PlanSweep(const Face& profile, const std::shared_ptr<ModelState>& state,
                                               std::span<const Point> path, SweepReach reach) {
  // Inputs, context and surface.
  if (!IsLiveProfile(profile, state)) return Refuse("Sweep requires a live profile face.");
  if (path.size() < kMinPathPoints || path.size() > kMaxPathPoints) {
    return Refuse("Choose a connected path with 1 to 4095 segments.");
  }
  auto context = AnalyzeSweepContext(profile, state, path, reach);
  if (!context) return std::unexpected(std::move(context.error()));
  auto surface = BuildSweepSurface(profile, path, context->attached);
  if (!surface) return std::unexpected(std::move(surface.error()));

  // The plan's faces, step by step.
  ModelState& model = *state;
  SweepPlan plan;
  // Seeded before the overlap check, which skips replaced faces. Otherwise the profile, where the
  // sweep starts, would itself be tested as an obstacle.
  plan.replacedFaces = context->holeFillingFaces;
  plan.replacedFaces.insert(profile.Id());
  if (auto cut = PlanThroughCut(plan, *surface, model, *context, profile, path); !cut) {
    return std::unexpected(std::move(cut.error()));
  }
  // Everything already in the plan is a piece of a cut face. The two indexes around the loop mark
  // the swept faces, so nothing may later be inserted ahead of them.
  const std::size_t sweptBegin = plan.faces.size();
  const FaceData& profileRecord = FaceRecord(model, profile.Id());
  // The polygons are copied, not moved, because the sheet trimming and the overlap check still
  // read them from the surface.
  for (const PolygonSet& polygons : surface->polygons) {
    plan.faces.push_back(PlannedFrom(polygons, profileRecord, Placement::Dropped));
  }
  const std::size_t sweptEnd = plan.faces.size();
  if (auto sheets = PlanPathSheets(plan, *surface, model, *context, profile.State()); !sheets) {
    return std::unexpected(std::move(sheets.error()));
  }
  // Runs last because trimmed sheets must already be listed as replaced and their pieces added.
  // Run earlier, it would test the swept faces against the full outlines of sheets they are meant
  // to pass through.
  if (auto clear = CheckOverlaps(plan, *surface, model, *context, profile.State(), sweptBegin, sweptEnd); !clear) {
    return std::unexpected(std::move(clear.error()));
  }
  return plan;
}

}  // namespace model::detail
