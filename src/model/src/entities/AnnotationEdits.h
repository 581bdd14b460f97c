// Helpers of the annotation edits: the dimension offset rule and the first check of every
// section-plane edit.
#pragma once

#include <expected>
#include <memory>

#include "cgmath/Point3.h"
#include "cgmath/Vector3.h"
#include "model/Id.h"
#include "model/ModelError.h"

namespace model {
class ModelOperation;
}  // namespace model

namespace model::detail {

class ModelState;

/// `offset` without its component along end − start; unchanged when the squared distance
/// between the ends is zero or not finite.
[[nodiscard]] cgmath::Vector3<double> PerpendicularDimensionOffset(
    const cgmath::Point3<double>& start, const cgmath::Point3<double>& end,
    const cgmath::Vector3<double>& offset);

/// The locked model of a section-plane edit: code 4 "invalid section plane operation" when
/// the model is gone or `op` is not active, code 0 "invalid section plane" when `id` is not
/// a live section plane.
[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> CheckSectionPlaneEdit(
    const std::weak_ptr<ModelState>& state, const ModelOperation& op, EntityId id);

}  // namespace model::detail
