// The current paint and its fallback to the stored colour.
#include "application/PaintSettings.h"

#include <algorithm>
#include <cmath>

#include "application/src/commands/CommandRefusal.h"

namespace application {
namespace {

// Keeps the current paint as a material plus a stored colour, so a plain colour is still there to
// paint with when the material does not resolve. The getters ask Resolves() on every call, so the
// answer follows the material's present state. Choosing a colour drops the material, while
// choosing a material refreshes the colour from it.
RgbaColor ToRgba(const model::Color& color) { return {color.r, color.g, color.b, color.a}; }

}  // namespace

// Both ends count, so 0 and 1 pass. NaN fails, because every comparison with it is false.
bool IsValidColor(const RgbaColor& color) {
  return std::ranges::all_of(color, [](float c) { return c >= 0.0f && c <= 1.0f; });
}

std::expected<void, document::DocumentError> ResolveMaterial(const model::Model& model,
                                                             const std::optional<model::Material>& material) {
  if (!material) return {};
  const std::vector<model::Material> materials = model.Materials();
  // Validity is tested before the search, and a valid material that is not in this model's list is
  // refused too.
  if (!material->IsValid() || std::ranges::find(materials, *material) == materials.end()) {
    return detail::Refuse("Material is unavailable");
  }
  return {};
}

std::optional<RgbaColor> PaintSettings::CurrentPaint() const {
  if (Resolves()) return ToRgba(material_->Color());
  return color_;
}

std::optional<model::Material> PaintSettings::CurrentMaterial() const {
  return Resolves() ? material_ : std::nullopt;
}

std::optional<model::TextureSample> PaintSettings::CurrentPaintRecord() const {
  return Resolves() ? record_ : std::nullopt;
}

std::expected<void, document::DocumentError> PaintSettings::SetPaintColor(const std::optional<RgbaColor>& color) {
  if (color && !IsValidColor(*color)) return detail::Refuse("Invalid paint color");
  color_ = color;
  ForgetMaterial();
  return {};
}

void PaintSettings::SetMaterial(const std::optional<model::Material>& material,
                                const std::optional<model::TextureSample>& record) {
  material_ = material;
  record_ = material ? record : std::nullopt;
  // This copy is what CurrentPaint falls back to; an invalid material leaves no colour at all.
  color_ = material && material->IsValid() ? std::optional(ToRgba(material->Color())) : std::nullopt;
}

void PaintSettings::OnMaterialColorEdited(const model::Material& material, const RgbaColor& color) {
  // Keeps the fallback equal to the edited material's colour.
  if (material_ && *material_ == material) color_ = color;
}

void PaintSettings::RelinkMaterial(const model::Model& model) {
  if (!color_ || Resolves()) return;
  const RgbaColor wanted = *color_;
  for (const model::Material& material : model.Materials()) {
    // The match is exact on all four channels, and the first untextured hit wins.
    if (ToRgba(material.Color()) == wanted && !material.HasTexture()) {
      material_ = material;
      return;
    }
  }
}

void PaintSettings::ForgetMaterial() {
  material_.reset();
  record_.reset();
}

}  // namespace application
