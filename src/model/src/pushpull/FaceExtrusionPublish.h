// Publishing a planned push/pull of one face into the model inside the active operation.
#pragma once

#include <expected>
#include <memory>

#include "model/Entity.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/src/extrusion/ExtrusionRecords.h"

namespace model {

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
    const Face& face, ModelOperation& operation,
    const std::shared_ptr<const detail::ExtrudePlanData>& plan);

}  // namespace model
