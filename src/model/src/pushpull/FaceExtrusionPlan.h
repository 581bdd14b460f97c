// Planning one face's push/pull: a prepared face and a distance give a stamped plan of what
// publishing it would change, without writing to the model.
#pragma once

#include <expected>
#include <memory>

#include "cgmath/Affine3.h"
#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/src/extrusion/ExtrusionPreparation.h"
#include "model/src/extrusion/ExtrusionRecords.h"

namespace model {

/// Plans `face`, prepared as `preparation`, pushed or pulled by `distance` along its normal.
/// The preparation is only read, so it can be planned again with other distances. Code 4
/// "extrusion preparation is expired, foreign or stale" unless the preparation was made for
/// this face of this model and the model, the face's context and the containers are
/// unchanged since; the planner's refusals (code 1) otherwise, among them "extrusion distance
/// must be finite". A lookup that meets an inconsistent model is refused, never thrown.
[[nodiscard]] std::expected<std::shared_ptr<const detail::ExtrudePlanData>, ModelError> PlanExtrusion(
    const Face& face, const std::shared_ptr<const detail::ExtrudePreparationData>& preparation,
    double distance);

/// Refuses a distance that is not finite (code 1 "extrusion distance must be finite") before
/// preparing; then PrepareExtrusion and PlanExtrusion, their refusals passed on.
[[nodiscard]] std::expected<std::shared_ptr<const detail::ExtrudePlanData>, ModelError>
PrepareAndPlanExtrusion(const Face& face, double distance, const cgmath::Affine3<double>& toWorld);

}  // namespace model
