// The one routine behind every solid boolean: the operands' faces copied into a target
// context, cut against each other, kept, turned or dropped face by face, cleaned up, and
// the result checked to be a closed solid.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "cgmath/Affine3.h"
#include "model/Entities.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/ModelOperation.h"
#include "model/SolidBooleans.h"
#include "model/src/solids/SurfacePolygons.h"

namespace model::detail {

class ModelState;
class MutationWriter;

/// The public mode, under the name the engine uses.
using SolidBooleanMode = model::SolidBooleanMode;

/// What the entry points hand to the evaluation; slot 0 is the first operand.
struct SolidBooleanOperands {
  /// 1 (a clean copy of one solid) or 2.
  std::uint64_t count = 1;
  /// The drawing contexts whose faces and edges are the operands.
  std::array<std::optional<Entities>, 2> operands;
  /// Operand coordinates to target coordinates.
  std::array<cgmath::Affine3<double>, 2> placements{cgmath::Affine3<double>::Identity(),
                                                    cgmath::Affine3<double>::Identity()};
  /// Given to the operand's faces and edges that have no material of their own.
  std::array<std::optional<EntityId>, 2> materials;
  /// Given to the operand's faces and edges that have no layer of their own.
  std::array<std::optional<EntityId>, 2> layers;
  /// The operands in target coordinates, normals out of the material.
  std::array<OperandSurface, 2> surfaces;
};

/// Rebuilds `target` as the boolean of the operands under `operation` (serial `serial`),
/// writing through `writer` and writers nested in it; commits nothing. True when the target
/// holds a closed solid, false when nothing is left; code 1 "the result would not be a
/// closed solid; …" when faces are left that do not close; the errors of the edits it calls
/// pass on unchanged.
[[nodiscard]] std::expected<bool, ModelError> EvaluateSolidBoolean(
    const std::shared_ptr<ModelState>& state, ModelOperation& operation, std::uint64_t serial,
    MutationWriter& writer, Entities target, const SolidBooleanOperands& operands,
    SolidBooleanMode mode);

}  // namespace model::detail
