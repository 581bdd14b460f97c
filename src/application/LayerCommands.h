// The layer commands' pieces: the palette, default names, resolving a layer handle, the
// validators (true: something to change) and the bodies, each one named model operation.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "application/RequestFields.h"
#include "document/DocumentError.h"
#include "document/TaskHost.h"
#include "model/Color.h"
#include "model/Entity.h"
#include "model/Model.h"

namespace application {

/// The colours of new layers, by the number of layers modulo 8.
inline constexpr std::array<model::Color, 8> kLayerPalette{{
    {0.85f, 0.37f, 0.33f, 1.0f},
    {0.33f, 0.62f, 0.85f, 1.0f},
    {0.45f, 0.73f, 0.38f, 1.0f},
    {0.93f, 0.68f, 0.27f, 1.0f},
    {0.62f, 0.45f, 0.80f, 1.0f},
    {0.30f, 0.72f, 0.70f, 1.0f},
    {0.85f, 0.48f, 0.68f, 1.0f},
    {0.60f, 0.55f, 0.45f, 1.0f},
}};

struct LayerNameRequest {
  model::Layer layer;
  std::string name;
};
struct LayerColorRequest {
  model::Layer layer;
  RgbaColor color{};
};
/// Whether a layer is to be shown or hidden.
enum class LayerVisibility : bool { Hidden = false, Visible = true };
struct LayerVisibilityRequest {
  model::Layer layer;
  LayerVisibility visibility = LayerVisibility::Visible;
};

/// "Layer N" with the first N from the count plus one that no layer is named.
[[nodiscard]] std::string DefaultLayerName(const std::vector<model::Layer>& layers);
/// A valid handle equal to one of the model's layers, else "Layer is unavailable" (code 5).
[[nodiscard]] std::expected<void, document::DocumentError> ResolveLayer(const model::Model& model,
                                                                       const model::Layer& layer);

[[nodiscard]] std::expected<bool, document::DocumentError> ValidateLayerName(const model::Model& model,
                                                                            const LayerNameRequest& request);
[[nodiscard]] std::expected<bool, document::DocumentError> ValidateLayerColor(const model::Model& model,
                                                                             const LayerColorRequest& request);
[[nodiscard]] std::expected<bool, document::DocumentError> ValidateLayerVisibility(
    const model::Model& model, const LayerVisibilityRequest& request);
[[nodiscard]] std::expected<bool, document::DocumentError> ValidateLayerDeletion(const model::Model& model,
                                                                                const model::Layer& layer);
/// True as soon as one element's layer differs from `layer` (none: no layer).
[[nodiscard]] std::expected<bool, document::DocumentError> ValidateLayerAssignment(
    const model::Model& model, std::span<const model::DrawingElement> elements,
    const std::optional<model::Layer>& layer);

/// "Add layer": the default name and the palette colour by the layer count.
[[nodiscard]] std::expected<void, document::DocumentError> ApplyAddLayer(model::Model& model);
[[nodiscard]] std::expected<void, document::DocumentError> ApplyLayerName(model::Model& model,
                                                                         const LayerNameRequest& request);
[[nodiscard]] std::expected<void, document::DocumentError> ApplyLayerColor(model::Model& model,
                                                                          const LayerColorRequest& request);
/// "Show layer" or "Hide layer".
[[nodiscard]] std::expected<void, document::DocumentError> ApplyLayerVisibility(
    model::Model& model, const LayerVisibilityRequest& request);
[[nodiscard]] std::expected<void, document::DocumentError> ApplyDeleteLayer(model::Model& model,
                                                                           const model::Layer& layer);
/// "Change layer": every element set, also those already on the layer.
[[nodiscard]] std::expected<void, document::DocumentError> ApplyLayerAssignment(
    model::Model& model, std::span<const model::DrawingElement> elements, const std::optional<model::Layer>& layer);

}  // namespace application
