// The ordinary push/pull of one face: base, cap (or what remains of the faces it lands on),
// one wall per boundary edge, partition strips, and side faces grown or shrunk by their
// walls. Steps, in the order BuildOrdinaryExtrusion runs them: AddHoleEdges, PlanBase,
// PlanCapOrConsumed, SortWalls, AddPartitionStrips, MergeGroups, PlanMergedWalls.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/extrusion/ShellCuts.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/pushpull/FaceExtrusionPlanner.h"

namespace model::detail {

namespace {

using Point = cgmath::Point3<double>;

// Walls lying on side faces, with the side faces they touch.
struct WallGroup {
  // Holds at least one face, since SortWalls makes a group only for a wall with side faces;
  // PlanMergedWalls dereferences the first without a check.
  std::set<EntityId> sideFaces;
  std::vector<PolygonSet> walls;
};

// What the steps pass to each other. SortWalls fills partitionWalls and groups, which the later
// steps use up; finished faces go straight into the plan held by state.
struct OrdinaryRun {
  ExtrudePlannerState& state;
  cgmath::Vector3<double> offset;
  // A face stays at the old place as the back of the new volume.
  bool keepBase = false;
  // The outline moved by offset, in the outline's own loop direction. Steps that need it to face
  // the other way reverse a copy.
  PolygonSet cap;
  std::map<EntityId, std::vector<PolygonSet>> partitionWalls;
  std::vector<WallGroup> groups;
};

// The direction of the edge does not matter, as two faces may run along it in opposite ways. The
// whole edge must match: a side face with an extra vertex between p and q does not count.
bool HasEdge(const PolygonSet& loops, const Point& p, const Point& q) {
  for (const PointLoop& loop : loops) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point& a = loop[i];
      const Point& b = loop[(i + 1) % n];
      if ((SamePoint(a, p) && SamePoint(b, q)) || (SamePoint(a, q) && SamePoint(b, p))) return true;
    }
  }
  return false;
}

// A base or cap: the face's own attributes with the texture carried onto the copy.
TopologyPolygon CopyOfFace(ExtrudePlannerState& state, PolygonSet loops,
                           const cgmath::Vector3<double>& translation, CopyFacing facing) {
  TopologyPolygon copy = WithAttributesOf(WorldPolygon(state, state.face.Id()), std::move(loops));
  copy.texturePlacement = CarryTexturePlacement(state, translation, facing);
  return copy;
}

// Starts at loop 1, so the outer boundary is left out. The points are mapped with fromWorld here
// because the final planning step maps only the planned faces.
void AddHoleEdges(ExtrudePlannerState& state) {
  if (!state.coplanarSurround) return;
  for (std::size_t l = 1; l < state.outline.size(); ++l) {
    const PointLoop& loop = state.outline[l];
    for (std::size_t i = 0; i < loop.size(); ++i) {
      state.plan.holeEdges.push_back(Segment3{state.fromWorld.ApplyPoint(loop[i]),
                                              state.fromWorld.ApplyPoint(loop[(i + 1) % loop.size()])});
    }
  }
}

void PlanBase(OrdinaryRun& run) {
  if (!run.keepBase) return;
  ExtrudePlannerState& state = run.state;
  PolygonSet base = state.outline;
  // The base must face away from the new volume. With a distance of 3 the volume lies in front of
  // the face, so the base is reversed; with -3 it lies behind, the base keeps its direction and
  // the cap is reversed instead.
  const bool flipped = state.distance > 0.0;
  if (flipped) ReverseLoops(base);
  state.plan.plannedFaces.push_back(CopyOfFace(state, std::move(base), {0.0, 0.0, 0.0},
                                               flipped ? CopyFacing::Reversed : CopyFacing::Same));
}

// Each face the cap lands on keeps what lies outside the cap.
std::expected<void, ModelError> PlanCapOrConsumed(OrdinaryRun& run) {
  ExtrudePlannerState& state = run.state;
  ExtrusionPlan& plan = state.plan;
  if (state.consumedFaces.empty()) {
    // Without a base, an inward push only moves the surface back, so the cap keeps the face's
    // direction.
    const bool flipped = run.keepBase && state.distance < 0.0;
    PolygonSet cap = run.cap;
    if (flipped) ReverseLoops(cap);
    plan.capIndex = plan.plannedFaces.size();
    plan.plannedFaces.push_back(CopyOfFace(state, std::move(cap), run.offset,
                                           flipped ? CopyFacing::Reversed : CopyFacing::Same));
    return {};
  }
  plan.capMerged = true;
  for (EntityId f : state.consumedFaces) {
    plan.retiredFaces.insert(f);
    const TopologyPolygon& landed = WorldPolygon(state, f);
    const Plane plane = PlaneOfPolygon(landed.loops);
    const std::vector<PolygonSet> sets{landed.loops, run.cap};
    // For a landed face of 10 by 10 and a cap of 4 by 4 inside it, this keeps the remaining 84
    // square units. If the cap covers the whole face, no region is left and the face is just
    // retired.
    const extrusion::RegionRule outsideCap = [](const extrusion::RegionSample& s) {
      return s.Inside(0) && !s.Inside(1);
    };
    std::expected<std::vector<PolygonSet>, ModelError> regions =
        extrusion::MakeValidPolygons(sets, plane, outsideCap);
    if (!regions) return std::unexpected(std::move(regions.error()));
    for (PolygonSet& region : *regions) {
      plan.plannedFaces.push_back(WithAttributesOf(landed, std::move(region)));
    }
  }
  return {};
}

void PlanPlainWall(OrdinaryRun& run, PolygonSet wall) {
  // A kept base with a negative distance puts the new volume behind the face, so the walls turn
  // around together with the cap.
  if (run.keepBase && run.state.distance < 0.0) ReverseLoops(wall);
  run.state.plan.plannedFaces.push_back(WallOf(run.state, std::move(wall)));
}

// One wall per boundary edge: on a partition, plain, or grouped with the side faces it lies on.
std::expected<void, ModelError> SortWalls(OrdinaryRun& run) {
  ExtrudePlannerState& state = run.state;
  for (const PointLoop& loop : state.outline) {
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Point& p = loop[i];
      const Point& q = loop[(i + 1) % loop.size()];
      // The corner order sets the facing. For p (0,0,0), q (1,0,0) and an offset of (0,0,2) the
      // wall faces -y, away from a face that lies on the +y side of the edge. A negative distance
      // turns the wall to the other side.
      PolygonSet wall{{p, q, q + run.offset, p + run.offset}};
      std::set<EntityId> sides;
      for (EntityId f : state.sideFaces) {
        if (HasEdge(WorldPolygon(state, f).loops, p, q)) sides.insert(f);
      }
      const auto partition = std::find_if(sides.begin(), sides.end(),
                                          [&](EntityId f) { return state.partitionFaces.contains(f); });
      if (partition != sides.end()) {
        // A partition is split by its own step and side faces are merged by another, so a wall
        // lying on both is refused.
        if (sides.size() >= 2) {
          return std::unexpected(GeometryError("extrusion does not support partitions coplanar with other walls"));
        }
        run.partitionWalls[*partition].push_back(std::move(wall));
        continue;
      }
      if (sides.empty()) {
        PlanPlainWall(run, std::move(wall));
        continue;
      }
      // At a tee junction a wall joins its side faces only if it lies fully on the support. On a
      // support 3 high, a wall 2 high is grouped, a wall 4 high is an error, and a wall that runs
      // away from the support becomes a plain wall.
      if (state.teeJunction) {
        const TopologyPolygon& support = WorldPolygon(state, *sides.rbegin());
        const Plane plane = PlaneOfPolygon(support.loops);
        if (!extrusion::Covered(wall, support.loops, plane)) {
          if (extrusion::Overlap(wall, support.loops, plane)) {
            return std::unexpected(
                GeometryError("extrusion attached face must not partly cross the supporting surface"));
          }
          PlanPlainWall(run, std::move(wall));
          continue;
        }
      }
      run.groups.push_back(WallGroup{std::move(sides), {std::move(wall)}});
    }
  }
  return {};
}

// Partitions covered by their walls split into strips: the covered part, then the rest.
std::expected<void, ModelError> AddPartitionStrips(OrdinaryRun& run) {
  ExtrudePlannerState& state = run.state;
  for (const auto& [partition, walls] : run.partitionWalls) {
    const TopologyPolygon& face = WorldPolygon(state, partition);
    const Plane plane = PlaneOfPolygon(face.loops);
    bool covered = false;
    for (const PolygonSet& wall : walls) {
      // Each wall must be fully on the partition or fully off it. Walls that are off it become
      // ordinary walls, and the partition stays untouched if no wall covers it.
      if (extrusion::Covered(wall, face.loops, plane)) {
        covered = true;
      } else if (extrusion::Overlap(wall, face.loops, plane)) {
        return std::unexpected(GeometryError("extrusion must not partly cross a partition"));
      } else {
        state.plan.plannedFaces.push_back(WallOf(state, wall));
      }
    }
    if (!covered) continue;
    std::vector<PolygonSet> sets{face.loops};
    // Walls that lie off the partition are added too, but have no effect, because the rule below
    // keeps only what is inside set 0, the partition itself.
    sets.insert(sets.end(), walls.begin(), walls.end());
    // The first pass keeps the part under the walls and the second the rest. A partition 3 high
    // with a wall 1 high gives strips of 1 and 2, both with the partition's attributes.
    for (const bool inWall : {true, false}) {
      const extrusion::RegionRule keep = [&](const extrusion::RegionSample& s) {
        return s.Inside(0) && s.InsideAny(1, sets.size()) == inWall;
      };
      std::expected<std::vector<PolygonSet>, ModelError> regions =
          extrusion::MakeValidPolygons(sets, plane, keep);
      if (!regions) return std::unexpected(std::move(regions.error()));
      for (PolygonSet& region : *regions) {
        state.plan.plannedFaces.push_back(WithAttributesOf(face, std::move(region)));
      }
    }
    state.plan.retiredFaces.insert(partition);
  }
  return {};
}

// Groups that share a side face become one.
void MergeGroups(std::vector<WallGroup>& groups) {
  bool merged = true;
  // The scan starts again after each merge, because a grown group can now share a face with one
  // that was passed over. With {1}, {2} and {1,2}, the first pass joins the first and third, and
  // only the next pass can take in {2}.
  while (merged) {
    merged = false;
    for (std::size_t i = 0; i < groups.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < groups.size(); ++j) {
        const bool shares = std::any_of(groups[j].sideFaces.begin(), groups[j].sideFaces.end(),
                                        [&](EntityId f) { return groups[i].sideFaces.contains(f); });
        if (!shares) continue;
        groups[i].sideFaces.insert(groups[j].sideFaces.begin(), groups[j].sideFaces.end());
        groups[i].walls.insert(groups[i].walls.end(), groups[j].walls.begin(), groups[j].walls.end());
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
        break;
      }
    }
  }
}

// The side face reaching farthest behind the face's plane, against the extrusion, owns the
// regions no single side face covers.
EntityId ReferenceFace(ExtrudePlannerState& state, const std::set<EntityId>& sides) {
  // The lowest id is the fallback when no side face reaches behind the plane.
  EntityId reference = *sides.begin();
  for (EntityId f : sides) {
    double farthest = 0.0;
    for (const PointLoop& loop : WorldPolygon(state, f).loops) {
      for (const Point& p : loop) {
        const double e = cgmath::Dot(p - state.plane.origin, state.plane.normal);
        // Compares sizes but keeps the sign, so the test below can tell the side. With a distance
        // of 2 and points from 0 to -5, farthest is -5 and the product -10, which marks the face
        // as lying behind.
        if (std::abs(e) > std::abs(farthest)) farthest = e;
      }
    }
    if (farthest * state.distance < 0.0) reference = f;
  }
  return reference;
}

// Each group's side faces and walls by parity: a wall over a side face cancels it, a wall
// beyond it adds area.
std::expected<void, ModelError> PlanMergedWalls(OrdinaryRun& run) {
  ExtrudePlannerState& state = run.state;
  for (const WallGroup& group : run.groups) {
    const EntityId reference = ReferenceFace(state, group.sideFaces);
    // All regions of the group are built in the plane of its first side face, which is why pieces
    // may need turning further down.
    const Plane plane = PlaneOfPolygon(WorldPolygon(state, *group.sideFaces.begin()).loops);
    std::vector<PolygonSet> sets;
    for (EntityId f : group.sideFaces) sets.push_back(WorldPolygon(state, f).loops);
    const std::size_t sideCount = sets.size();
    sets.insert(sets.end(), group.walls.begin(), group.walls.end());
    // On a side face 3 high, an inward push of 1 puts the wall over the face and leaves 2, while
    // an outward push of 1 puts it beyond the edge and gives 4.
    const extrusion::RegionRule parity = [&](const extrusion::RegionSample& s) {
      bool inside = s.InsideAny(0, sideCount);
      for (std::size_t w = sideCount; w < sets.size(); ++w) {
        if (s.Inside(w)) inside = !inside;
      }
      return inside;
    };
    std::expected<std::vector<PolygonSet>, ModelError> regions = extrusion::MakeValidPolygons(sets, plane, parity);
    if (!regions) return std::unexpected(std::move(regions.error()));
    // Every side face of the group is retired, even one that the walls cancel completely and that
    // gets no region back.
    state.plan.retiredFaces.insert(group.sideFaces.begin(), group.sideFaces.end());
    for (PolygonSet& region : *regions) {
      EntityId owner = reference;
      for (EntityId f : group.sideFaces) {
        // A region lying within one side face takes that face's attributes; one that reaches past
        // them, such as a face grown by its wall, goes to the reference face.
        if (extrusion::Covered(region, WorldPolygon(state, f).loops, plane)) owner = f;
      }
      const TopologyPolygon& ownerFace = WorldPolygon(state, owner);
      // A side face without a normal cannot say which way its piece faces.
      const std::expected<Plane, ModelError> ownerPlane = RequirePolygonPlane(ownerFace.loops);
      if (!ownerPlane) return std::unexpected(ownerPlane.error());
      // Side faces in one group can face opposite ways, so a piece is turned when its owner faces
      // against the plane the regions were built in.
      if (cgmath::Dot(ownerPlane->normal, plane.normal) < 0.0) ReverseLoops(region);
      state.plan.plannedFaces.push_back(WithAttributesOf(ownerFace, std::move(region)));
    }
  }
  return {};
}

}  // namespace

// Runs after the distance and consumedFaces are settled, as the offset and the cap depend on both.
// The pushed face is always retired; a base that stays behind is a new planned copy. Groups must
// be merged before PlanMergedWalls, or a side face shared by two groups would be planned twice.
std::expected<void, ModelError> BuildOrdinaryExtrusion(ExtrudePlannerState& state) {
  state.plan.retiredFaces.insert(state.face.Id());
  state.plan.keepTeeJunctions = state.teeJunction;
  state.plan.hasPartitions = !state.partitionFaces.empty();
  const cgmath::Vector3<double> offset = state.plane.normal * state.distance;
  // A base is kept when the pushed face is isolated, forms a tee junction or is surrounded by
  // coplanar faces. Otherwise the old place is left open and the cap replaces the face.
  OrdinaryRun run{state, offset, state.isolated || state.teeJunction || state.coplanarSurround,
                  TranslatePolygonSet(state.outline, offset), {}, {}};
  AddHoleEdges(state);
  PlanBase(run);
  if (auto capped = PlanCapOrConsumed(run); !capped) return capped;
  if (auto sorted = SortWalls(run); !sorted) return sorted;
  if (auto strips = AddPartitionStrips(run); !strips) return strips;
  MergeGroups(run.groups);
  return PlanMergedWalls(run);
}

}  // namespace model::detail
