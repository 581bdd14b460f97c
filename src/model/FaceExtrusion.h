// Push/pull of one face along its normal: preparing the face once, planning it for a
// distance without writing, publishing a plan inside an operation, and reading a plan's
// preview outlines and distance limits.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Point3.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"

namespace model {

namespace detail {
struct ExtrudePreparationData;
struct ExtrudePlanData;
}  // namespace detail

/// A closed loop of world points (the last joins the first, which is not repeated).
using PreviewLoop = std::vector<cgmath::Point3<double>>;
/// One planar polygon of a preview: the outer loop first, then the holes.
using PreviewPolygonSet = std::vector<PreviewLoop>;

/// @name Preparing and planning
/// Analyses `face` seen through `toWorld` (the world transformation of the occurrence being
/// edited) and stamps the result. Reads the model only; refusals are values.
[[nodiscard]] std::expected<std::shared_ptr<const detail::ExtrudePreparationData>, ModelError> PrepareExtrusion(
    const Face& face, const cgmath::Affine3<double>& toWorld);

/// Plans `face`, prepared as `preparation`, pushed or pulled by `distance` along its normal.
/// The preparation is only read, so it can be planned again with other distances. Code 4
/// "extrusion preparation is expired, foreign or stale" unless the preparation was made for
/// this face of this model and the model, the face's context and the containers are
/// unchanged since; the planner's refusals (code 1) otherwise, among them "extrusion distance
/// must be finite". A lookup that meets an inconsistent model is refused, never thrown.
[[nodiscard]] std::expected<std::shared_ptr<const detail::ExtrudePlanData>, ModelError> PlanExtrusion(
    const Face& face, const std::shared_ptr<const detail::ExtrudePreparationData>& preparation, double distance);

/// Refuses a distance that is not finite (code 1 "extrusion distance must be finite") before
/// preparing; then PrepareExtrusion and PlanExtrusion, their refusals passed on.
[[nodiscard]] std::expected<std::shared_ptr<const detail::ExtrudePlanData>, ModelError> PrepareAndPlanExtrusion(
    const Face& face, double distance, const cgmath::Affine3<double>& toWorld);

/// @name Reading a plan
/// The outlines a tool draws for the plan, world coordinates, in the planner's order.
[[nodiscard]] const std::vector<PreviewPolygonSet>& PreviewPolygons(const detail::ExtrudePlanData& plan);
/// The nearest distances below zero and at or above zero at which the face would meet a
/// parallel face covering its outline; empty where none lies in the way.
[[nodiscard]] std::optional<double> MinDistance(const detail::ExtrudePlanData& plan);
[[nodiscard]] std::optional<double> MaxDistance(const detail::ExtrudePlanData& plan);

/// @name Publishing
/// Writes `plan`, made by PlanExtrusion for `face`, inside `operation`; returns the face the
/// moved face became. Refusals, after which the model is as before: code 4 "extrusion
/// requires the active operation for this model"; code 4 "extrusion plan is expired, foreign
/// or stale" for no plan, a plan of another model or face, a face no longer valid, or a plan
/// made before any commit, undo, redo, abort, writer rollback or change to the face's
/// context (so also a plan published once already); code 1 "extrusion would create a
/// nonmanifold boundary" and "extrusion publication would break closed oriented
/// connectivity", and the other refusals of the topology publication. A plan that changes
/// nothing writes nothing and returns `face`.
[[nodiscard]] std::expected<ExtrusionResult, ModelError> PublishExtrusion(
    const Face& face, ModelOperation& operation, const std::shared_ptr<const detail::ExtrudePlanData>& plan);

}  // namespace model
