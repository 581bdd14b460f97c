// Planning one face's push/pull: the entry that checks the preparation, the driver that runs
// the planner's steps, and the attributes planned faces carry.
#include "model/src/pushpull/FaceExtrusionPlan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cgmath/Tolerance.h"
#include "model/Occurrences.h"
#include "model/TextureCarry.h"
#include "model/src/edits/LookupGuard.h"
#include "model/src/pushpull/FaceExtrusionPlanner.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

namespace {

// Turns a prepared face and a distance into an immutable plan without writing to the model. The
// public entry checks that the preparation still fits the face and model, copies its analysis and
// hands the copy to the driver. The driver passes that one mutable state through the limit check,
// the obstruction scan, one of two builders and the preview step, then moves the plan out of it.
// The attribute helpers supply texture, material and layer for planned polygons.
ModelError StalePreparation() {
  return OperationError("extrusion preparation is expired, foreign or stale");
}

// Farther from the context's origin no point is held to the model's tolerance.
constexpr double kCoordinateRange = 1e9;

// Whether every corner of the face, moved by `distance` along its normal, stays within the
// supported coordinate range of its context.
bool StaysInRange(const ExtrudePlannerState& state, double distance) {
  const cgmath::Vector3<double> offset = state.plane.normal * distance;
  return std::ranges::all_of(state.outline, [&](const PointLoop& loop) {
    return std::ranges::all_of(loop, [&](const cgmath::Point3<double>& corner) {
      // The offset is added in world space, where the normal and distance are measured, and only
      // the sum is mapped to the context. If the mapping halves lengths, a corner at height 0
      // moved by 4 is tested at 2. A NaN coordinate fails the comparisons and counts as out of
      // range.
      const cgmath::Point3<double> moved = state.fromWorld.ApplyPoint(corner + offset);
      return std::abs(moved.x) <= kCoordinateRange && std::abs(moved.y) <= kCoordinateRange &&
             std::abs(moved.z) <= kCoordinateRange;
    });
  });
}

}  // namespace

// Consumes the plan inside `state`, so a state serves one call; planning again needs a fresh copy
// of the analysis.
std::expected<ExtrusionPlan, ModelError> PlanFaceExtrusion(ExtrudePlannerState& state, double distance) {
  if (!std::isfinite(distance)) return std::unexpected(GeometryError("extrusion distance must be finite"));
  if (!StaysInRange(state, distance)) {
    return std::unexpected(GeometryError("the extrusion would reach outside the supported coordinate range"));
  }
  // From here on the steps read the distance from the state, and so does the zero test below, not
  // the argument.
  state.distance = distance;
  if (auto limits = CheckCollisionLimits(state); !limits) return std::unexpected(std::move(limits.error()));
  if (std::abs(state.distance) <= cgmath::kDistanceTolerance) {
    // Nothing retired or planned: publication leaves the face as it is.
    state.plan.previewPolygons.push_back(state.outline);
    return std::move(state.plan);
  }
  const std::expected<SweepObstruction, ModelError> obstruction = ScanObstructions(state);
  if (!obstruction) return std::unexpected(obstruction.error());
  // Only an oblique neighbour needs the shell cut; every other scan result takes the ordinary
  // build.
  std::expected<void, ModelError> built = *obstruction == SweepObstruction::ObliqueNeighbour
                                              ? CutShell(state)
                                              : BuildOrdinaryExtrusion(state);
  if (!built) return std::unexpected(std::move(built.error()));
  if (auto finished = PreparePreviewAndReplacements(state); !finished) {
    return std::unexpected(std::move(finished.error()));
  }
  return std::move(state.plan);
}

// Falls back to the face's stored placement, which may be empty, when there is no normal or
// nothing textured to project.
std::optional<UvTransform> CarryTexturePlacement(ExtrudePlannerState& state,
                                                 const cgmath::Vector3<double>& translation,
                                                 CopyFacing facing) {
  const TopologyPolygon& own = WorldPolygon(state, state.face.Id());
  const std::optional<cgmath::Vector3<double>> n = state.face.Normal();
  if (!n) return own.texturePlacement;
  // A missing placement alone does not end the work: a valid textured material is still projected.
  if (!own.texturePlacement) {
    const std::optional<Material> material = state.face.Material();
    if (!material || !material->IsValid() || !material->HasTexture()) return own.texturePlacement;
  }
  const bool reversed = facing == CopyFacing::Reversed;
  // A reversed copy starts from the resolved placement instead of the stored one, and is projected
  // with the negated normal.
  const std::optional<UvTransform> source =
      reversed ? state.face.ResolveTexturePlacement() : own.texturePlacement;
  const cgmath::Vector3<double> normal = reversed ? -*n : *n;
  // The translation arrives in world space while the loop points below are in the face's own
  // coordinates. It is mapped as a vector, so the mapping's own offset does not enter.
  const auto move = cgmath::Affine3<double>::Translation(state.fromWorld.ApplyVector(translation));
  const auto loops = FaceLoopPoints(state.face, cgmath::Affine3<double>::Identity());
  // A pure translation leaves the normal unchanged, so the same one serves as source and target.
  return ProjectTextureMapping(source, loops.front().front(), normal, move, normal);
}

// Expects the outer loop first. The input comes back unchanged when there are no holes or the
// outer loop has no normal.
PolygonSet WithHolesAgainstOuter(PolygonSet loops) {
  if (loops.size() < 2) return loops;
  const std::optional<cgmath::Vector3<double>> outer = NewellNormal(loops.front());
  if (!outer) return loops;
  for (std::size_t i = 1; i < loops.size(); ++i) {
    const std::optional<cgmath::Vector3<double>> hole = NewellNormal(loops[i]);
    // A positive dot product means the hole winds like the outer loop: normals (0,0,1) and (0,0,1)
    // give 1 and the hole is reversed, while (0,0,-1) gives -1 and it stays. A hole without a
    // normal is left alone.
    if (hole && cgmath::Dot(*hole, *outer) > 0.0) std::reverse(loops[i].begin(), loops[i].end());
  }
  return loops;
}

// Carries everything but the loops from the source, unlike `WallOf`, which takes only material and
// layer.
TopologyPolygon WithAttributesOf(const TopologyPolygon& source, PolygonSet loops) {
  TopologyPolygon polygon = source;
  polygon.loops = std::move(loops);
  return polygon;
}

TopologyPolygon WallOf(ExtrudePlannerState& state, PolygonSet loops) {
  const TopologyPolygon& own = WorldPolygon(state, state.face.Id());
  // Starts from an empty polygon so that the face's texture placement, which belongs to another
  // plane, is not carried to the wall.
  TopologyPolygon wall;
  wall.loops = std::move(loops);
  wall.material = own.material;
  wall.layer = own.layer;
  return wall;
}

}  // namespace model::detail

namespace model {

std::expected<std::shared_ptr<const detail::ExtrudePlanData>, ModelError> PlanExtrusion(
    const Face& face, const std::shared_ptr<const detail::ExtrudePreparationData>& preparation,
    double distance) {
  const std::shared_ptr<detail::ModelState> state = face.State().lock();
  if (!state || !preparation) return std::unexpected(detail::StalePreparation());
  // The preparation must come from the same model, name the same face and bear a current stamp;
  // otherwise its analysis may describe geometry that has since changed.
  if (preparation->analysis.model.lock() != state || preparation->faceId != face.Id() ||
      !detail::IsCurrent(preparation->stamp, *state) || !face.IsValid()) {
    return std::unexpected(detail::StalePreparation());
  }
  return detail::GuardLookups(
      "extrusion planning",
      [&]() -> std::expected<std::shared_ptr<const detail::ExtrudePlanData>, ModelError> {
        // Works on a copy because planning changes the state and empties its plan, while the
        // shared preparation can be planned again with another distance.
        detail::ExtrudePlannerState planner = preparation->analysis;
        // These raw pointers are borrowed from the locked `state`, which keeps the model alive
        // until the call returns.
        planner.state = state.get();
        planner.cacheHandle.state = state.get();
        planner.cacheHandle.valid = true;
        std::expected<detail::ExtrusionPlan, ModelError> plan = detail::PlanFaceExtrusion(planner, distance);
        if (!plan) return std::unexpected(std::move(plan.error()));
        auto data = std::make_shared<detail::ExtrudePlanData>();
        // The stamp reads the plan's context, so it must be taken before the plan is moved on the
        // next line.
        data->stamp = detail::StampPlan(state, plan->context);
        data->plan = std::move(*plan);
        data->faceId = face.Id();
        return std::shared_ptr<const detail::ExtrudePlanData>(std::move(data));
      });
}

std::expected<std::shared_ptr<const detail::ExtrudePlanData>, ModelError> PrepareAndPlanExtrusion(
    const Face& face, double distance, const cgmath::Affine3<double>& toWorld) {
  // Checked here as well as in the planner, so that a bad distance fails before the preparation is
  // made.
  if (!std::isfinite(distance)) {
    return std::unexpected(detail::GeometryError("extrusion distance must be finite"));
  }
  auto preparation = PrepareExtrusion(face, toWorld);
  if (!preparation) return std::unexpected(std::move(preparation.error()));
  return PlanExtrusion(face, *preparation, distance);
}

// The reference points into `plan` and lives no longer than it does.
const std::vector<PreviewPolygonSet>& PreviewPolygons(const detail::ExtrudePlanData& plan) {
  return plan.plan.previewPolygons;
}

std::optional<double> MinDistance(const detail::ExtrudePlanData& plan) { return plan.plan.minDistance; }

std::optional<double> MaxDistance(const detail::ExtrudePlanData& plan) { return plan.plan.maxDistance; }

}  // namespace model
