// The session's current paint: a colour, optionally the material it came from and a texture
// sample taken with it; the material is held weakly and reads fall back to the colour. The
// Paint tool reads it as its paint source.
#pragma once

#include <expected>
#include <optional>

#include "application/RequestFields.h"
#include "document/DocumentError.h"
#include "model/Entity.h"
#include "model/Model.h"
#include "model/TextureCarry.h"
#include "tools/PaintSource.h"

namespace application {

/// Each component a number from 0 to 1 (NaN and infinities fail, -0 passes).
[[nodiscard]] bool IsValidColor(const RgbaColor& color);

/// No material passes; otherwise it must be live and one of the model's materials, else code 5
/// "Material is unavailable".
[[nodiscard]] std::expected<void, document::DocumentError> ResolveMaterial(const model::Model& model,
                                                                          const std::optional<model::Material>& material);

class PaintSettings : public tools::PaintSource {
 public:
  /// The colour a new session paints with.
  static constexpr RgbaColor kInitialColor{0.25f, 0.55f, 0.85f, 1.0f};

  /// The held material's colour while it resolves, else the stored colour (maybe none).
  [[nodiscard]] std::optional<RgbaColor> CurrentPaint() const override;
  /// The held material while it resolves.
  [[nodiscard]] std::optional<model::Material> CurrentMaterial() const override;
  /// The texture sample taken with the held material while it resolves.
  [[nodiscard]] std::optional<model::TextureSample> CurrentPaintRecord() const override;

  /// A plain colour (or none) and no material; code 5 "Invalid paint color" changes nothing.
  [[nodiscard]] std::expected<void, document::DocumentError> SetPaintColor(const std::optional<RgbaColor>& color);
  /// A resolving material (its colour becomes the stored one) with its sample, or none at all.
  void SetMaterial(const std::optional<model::Material>& material, const std::optional<model::TextureSample>& record);
  /// Keeps the stored colour in step with an edit of the held material.
  void OnMaterialColorEdited(const model::Material& material, const RgbaColor& color);
  /// With a colour and no resolving material: holds the first untextured material of exactly
  /// that colour, in model order, when there is one.
  void RelinkMaterial(const model::Model& model);
  /// Drops the material and its sample; the colour stays.
  void ForgetMaterial();

 private:
  [[nodiscard]] bool Resolves() const { return material_.has_value() && material_->IsValid(); }

  std::optional<RgbaColor> color_ = kInitialColor;
  std::optional<model::Material> material_;
  std::optional<model::TextureSample> record_;
};

}  // namespace application
