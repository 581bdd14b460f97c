// Layer validators and bodies.
#include "application/LayerCommands.h"

#include <algorithm>
#include "application/PaintSettings.h"
#include "application/SelectionChecks.h"
#include "application/src/commands/OperationFrame.h"

namespace application {
namespace {

using Result = std::expected<void, document::DocumentError>;

model::Color ToColor(const RgbaColor& c) { return {c[0], c[1], c[2], c[3]}; }

}  // namespace

std::string DefaultLayerName(const std::vector<model::Layer>& layers) {
  // The search starts at the layer count plus one and climbs until a name is free. With "Layer 1"
  // and "Layer 3" present it tries "Layer 3", finds it taken and returns "Layer 4"; the gap at 2
  // is not filled. It ends because a finite list can block only finitely many names.
  for (std::uint64_t n = layers.size() + 1;; ++n) {
    std::string name = "Layer " + std::to_string(n);
    const bool taken = std::any_of(layers.begin(), layers.end(), [&](const model::Layer& l) { return l.Name() == name; });
    if (!taken) return name;
  }
}

Result ResolveLayer(const model::Model& model, const model::Layer& layer) {
  // A valid handle is not enough, as it could belong to another model. The layer must also be
  // found in this model's own list.
  if (layer.IsValid()) {
    const std::vector<model::Layer> layers = model.Layers();
    if (std::find(layers.begin(), layers.end(), layer) != layers.end()) return {};
  }
  return detail::Refuse("Layer is unavailable");
}

// The validators share one contract: an error refuses the request, false means it would change
// nothing, and true means the matching apply function should run. The layer is resolved first
// because its current value is read at the end.
std::expected<bool, document::DocumentError> ValidateLayerName(const model::Model& model,
                                                              const LayerNameRequest& request) {
  if (auto resolved = ResolveLayer(model, request.layer); !resolved) return std::unexpected(resolved.error());
  if (request.name.empty()) return detail::Refuse("A layer needs a name");
  if (auto utf8 = detail::CheckUtf8(request.name, "A layer name"); !utf8) return std::unexpected(utf8.error());
  // The comparison is exact, so a change of case alone counts as a rename. A name that another
  // layer already uses is not refused here.
  return request.name != request.layer.Name();
}

std::expected<bool, document::DocumentError> ValidateLayerColor(const model::Model& model,
                                                               const LayerColorRequest& request) {
  if (auto resolved = ResolveLayer(model, request.layer); !resolved) return std::unexpected(resolved.error());
  if (!IsValidColor(request.color)) return detail::Refuse("Invalid layer color");
  // The requested color is converted first so that both sides are compared in the model's own
  // color type.
  return !(ToColor(request.color) == request.layer.Color());
}

std::expected<bool, document::DocumentError> ValidateLayerVisibility(const model::Model& model,
                                                                    const LayerVisibilityRequest& request) {
  if (auto resolved = ResolveLayer(model, request.layer); !resolved) return std::unexpected(resolved.error());
  return (request.visibility == LayerVisibility::Visible) != request.layer.IsVisible();
}

std::expected<bool, document::DocumentError> ValidateLayerDeletion(const model::Model& model,
                                                                  const model::Layer& layer) {
  if (auto resolved = ResolveLayer(model, layer); !resolved) return std::unexpected(resolved.error());
  // Deleting has no state in which nothing would change, so a layer that resolves always gives
  // true.
  return true;
}

std::expected<bool, document::DocumentError> ValidateLayerAssignment(const model::Model& model,
                                                                    std::span<const model::DrawingElement> elements,
                                                                    const std::optional<model::Layer>& layer) {
  if (layer) {
    // An empty optional asks for no layer at all, and there is then nothing to resolve.
    if (auto resolved = ResolveLayer(model, *layer); !resolved) return std::unexpected(resolved.error());
  }
  // One element that would change is enough for true, and an empty list gives false.
  return std::any_of(elements.begin(), elements.end(), [&](const model::DrawingElement& element) {
    const std::optional<model::Layer> current = element.Layer();
    if (current.has_value() != layer.has_value()) return true;
    // After the line above, either both layers exist or neither does, so dereferencing the
    // requested one is covered by the test of the current one. Two absent layers count as equal.
    return current && !(*current == *layer);
  });
}

Result ApplyAddLayer(model::Model& model) {
  // The list is read before the layer is created, so the new layer does not count itself when its
  // name and color are chosen.
  const std::vector<model::Layer> layers = model.Layers();
  return detail::RunInOperation(model, "Add layer", [&](model::ModelOperation& op) -> std::expected<void, model::ModelError> {
    // The remainder makes the colors start over once the palette is used up. With a palette of
    // eight, the first layer would take index 0 and the ninth would take index 0 again.
    const model::Color& color = kLayerPalette[layers.size() % kLayerPalette.size()];
    auto created = model.CreateLayer(op, DefaultLayerName(layers), color);
    if (!created) return std::unexpected(created.error());
    return {};
  });
}

Result ApplyLayerName(model::Model& model, const LayerNameRequest& request) {
  // The name is not checked again here, so ValidateLayerName has to come first. The same division
  // holds for the color, visibility and deletion functions below.
  return detail::RunInOperation(model, "Rename layer",
                                [&](model::ModelOperation& op) { return request.layer.SetName(op, request.name); });
}

Result ApplyLayerColor(model::Model& model, const LayerColorRequest& request) {
  return detail::RunInOperation(model, "Change layer color", [&](model::ModelOperation& op) {
    return request.layer.SetColor(op, ToColor(request.color));
  });
}

Result ApplyLayerVisibility(model::Model& model, const LayerVisibilityRequest& request) {
  const bool visible = request.visibility == LayerVisibility::Visible;
  return detail::RunInOperation(model, visible ? "Show layer" : "Hide layer",
                                [&](model::ModelOperation& op) { return request.layer.SetVisible(op, visible); });
}

Result ApplyDeleteLayer(model::Model& model, const model::Layer& layer) {
  return detail::RunInOperation(model, "Delete layer",
                                [&](model::ModelOperation& op) { return model.EraseLayer(op, layer); });
}

Result ApplyLayerAssignment(model::Model& model, std::span<const model::DrawingElement> elements,
                            const std::optional<model::Layer>& layer) {
  return detail::RunInOperation(model, "Change layer", [&](model::ModelOperation& op) -> std::expected<void, model::ModelError> {
    // The layer is set on every element, including those that already have it, because the
    // validator only reports that at least one differs. All of it happens in one operation.
    for (const model::DrawingElement& element : elements) {
      // The first failure ends the loop and goes back to RunInOperation as the body's error,
      // leaving the remaining elements unvisited.
      if (auto set = element.SetLayer(op, layer); !set) return set;
    }
    return {};
  });
}

}  // namespace application
