// The elements that lie on one layer, and the guard of every layer edit.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "model/Entity.h"
#include "model/ModelError.h"

namespace model::detail {

class ModelState;

struct LayerUsage {
  /// Live edges, faces, containers, guides and annotations on the layer, context by
  /// context, each context's elements, guides and annotations in ascending id order.
  std::vector<EntityId> elements;
  /// Ascending indexes of the live contexts that hold at least one of them.
  std::vector<std::uint64_t> contexts;
};

[[nodiscard]] LayerUsage ElementsOnLayer(const ModelState& state, EntityId layer);

/// The locked model of a layer edit: code 4 "invalid layer operation" when the layer's
/// model is gone, `op` belongs to another model or is not open; code 0 "invalid layer" when
/// the id is not a live layer.
[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> BeginLayerEdit(
    const Layer& layer, const ModelOperation& op);

}  // namespace model::detail
