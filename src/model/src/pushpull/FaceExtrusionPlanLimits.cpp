// How far a pushed face may go: snapping onto parallel faces, the faces the cap lands on,
// the covering limits, and the scan for nonparallel faces in the face's sweep.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/intersection/FaceIntersectionStages.h"
#include "model/src/extrusion/SweptOverlap.h"
#include "model/src/polygons/ExtrusionValidation.h"
#include "model/src/pushpull/FaceExtrusionPlanner.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

// Settles how far the face really moves and which parallel faces its cap lands on, then looks
// through the swept volume for faces at an angle to it. CheckCollisionLimits must run before
// ScanObstructions: it sets the face cache that the scan queries, may change state.distance, and
// fills consumedFaces, which the scan skips. Both work on the shared planner state, and an error
// from either means the push cannot be planned at this distance.
constexpr double kTolerance = cgmath::kDistanceTolerance;

ModelError PartialOverlap() {
  return GeometryError("extrusion encounters a partially overlapping opposite face");
}

// Parallel faces the cap meets exactly but none of which covers it alone: consumed together
// when no piece of the outline stays uncovered.
std::expected<void, ModelError> ConsumeExactHits(ExtrudePlannerState& state,
                                                 const std::vector<const ExtrusionStop*>& hits) {
  // Set 0 is the outline and sets 1 onwards are the hit faces; the region rule below relies on
  // this order.
  std::vector<PolygonSet> sets{state.outline};
  for (const ExtrusionStop* hit : hits) {
    // A hit lies at its own distance along the normal, so a face 2.0 away is moved by -2.0 to
    // bring it into the outline's plane, where the two can be compared.
    sets.push_back(TranslatePolygonSet(WorldPolygon(state, hit->face).loops,
                                       state.plane.normal * -hit->distance));
  }
  const extrusion::RegionRule uncovered = [&](const extrusion::RegionSample& s) {
    return s.Inside(0) && !s.InsideAny(1, sets.size());
  };
  const std::expected<std::vector<PolygonSet>, ModelError> left =
      extrusion::MakeValidPolygons(sets, state.plane, uncovered);
  // A failed polygon build and a leftover region give the same error. Nothing is consumed until
  // this test has passed.
  if (!left || !left->empty()) return std::unexpected(PartialOverlap());
  for (const ExtrusionStop* hit : hits) state.consumedFaces.push_back(hit->face);
  return {};
}

}  // namespace

// Fixes the distance first, then sorts every stop against it. Covering faces that are met exactly
// are consumed at once, other exact hits are collected for a joint test, and passing a face that
// does not cover the outline is an error unless the pushed face is isolated.
std::expected<void, ModelError> CheckCollisionLimits(ExtrudePlannerState& state) {
  state.faceCache = &GetFaceCache(*state.state, state.plan.context);
  state.consumedFaces.clear();
  for (const ExtrusionStop& stop : state.stops) {
    // The first stop in list order within the snap distance wins. Without the break, the changed
    // distance would be compared with later stops and could move again.
    if (std::abs(stop.distance - state.distance) <= kStopSnapDistance) {
      state.distance = stop.distance;
      break;
    }
  }
  const double d = state.distance;
  std::vector<const ExtrusionStop*> exactHits;
  for (const ExtrusionStop& stop : state.stops) {
    const bool exact = std::abs(d - stop.distance) <= kTolerance;
    if (stop.covering) {
      if (exact) state.consumedFaces.push_back(stop.face);
    } else if (exact) {
      // Kept aside because one such face leaves part of the outline open; two that cover half each
      // can still pass together.
      exactHits.push_back(&stop);
    } else if (!state.isolated && d * stop.distance > 0.0 &&
               std::abs(d) >= std::abs(stop.distance) - kTolerance) {
      return std::unexpected(PartialOverlap());
    }
  }
  // A covering face already takes the whole cap, so partial hits at the same distance are then
  // left alone.
  if (state.consumedFaces.empty() && !exactHits.empty()) {
    if (auto consumed = ConsumeExactHits(state, exactHits); !consumed) return consumed;
  }
  const std::optional<double>& below = state.plan.minDistance;
  const std::optional<double>& above = state.plan.maxDistance;
  // Either limit may be absent. With a minimum of -4, a distance of -4 passes and -5 fails; the
  // tolerance keeps a push exactly onto the limit from failing by rounding.
  if ((below && *below - kTolerance > d) || (above && d > *above + kTolerance)) {
    return std::unexpected(GeometryError("extrusion distance exceeds the opposite face"));
  }
  return {};
}

std::expected<SweepObstruction, ModelError> ScanObstructions(ExtrudePlannerState& state) {
  const cgmath::Vector3<double>& normal = state.plane.normal;
  const double d = state.distance;
  // The face moves in a straight line, so a box around its start and end outlines holds the whole
  // sweep.
  cgmath::BBox3<double> sweep = BoxOfLoops(state.outline);
  sweep.Extend(BoxOfLoops(TranslatePolygonSet(state.outline, normal * d)));
  // The query pads the box itself; the box test below uses the padded box.
  const std::vector<EntityId> candidates = QueryFaces(*state.faceCache, sweep, state.fromWorld);
  const cgmath::BBox3<double> padded = PadBox(sweep, cgmath::kBoxPad);

  SweepObstruction found = SweepObstruction::None;
  const EntityId self = state.face.Id();
  for (EntityId f : candidates) {
    if (f == self || state.sideFaces.contains(f) ||
        std::find(state.consumedFaces.begin(), state.consumedFaces.end(), f) != state.consumedFaces.end()) {
      continue;
    }
    const TopologyPolygon& other = WorldPolygon(state, f);
    if (other.loops.empty()) continue;
    const std::optional<cgmath::Vector3<double>> n = NewellNormal(other.loops.front());
    // The absolute value drops parallel faces whichever way they point; faces without a normal are
    // dropped too.
    if (!n || std::abs(cgmath::Dot(*n, normal)) > cgmath::kParallelCosine) continue;
    const cgmath::BBox3<double> box = BoxOfLoops(other.loops);
    if (box.max.x < padded.min.x || box.min.x > padded.max.x || box.max.y < padded.min.y ||
        box.min.y > padded.max.y || box.max.z < padded.min.z || box.min.z > padded.max.z) {
      continue;
    }
    const std::expected<bool, ModelError> overlaps =
        extrusion::SweptOverlap(WithHolesAgainstOuter(other.loops), state.outline, d);
    if (!overlaps) return std::unexpected(overlaps.error());
    // For an isolated face an overlap is ignored, though a failure of the overlap test itself is
    // still returned above.
    if (!*overlaps || state.isolated) continue;
    if (!state.obliqueFaces.contains(f)) {
      return std::unexpected(GeometryError("extrusion encounters a nonparallel obstruction"));
    }
    // The loop goes on after this, because a later candidate outside obliqueFaces must still turn
    // the result into an error.
    found = SweepObstruction::ObliqueNeighbour;
  }
  return found;
}

}  // namespace model::detail
