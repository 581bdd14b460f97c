// Creating, recolouring, retexturing, renaming, deleting and purging materials: the checks
// and the one-step bodies.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "application/RequestFields.h"
#include "document/DocumentError.h"
#include "model/Entity.h"
#include "model/ImageTexture.h"
#include "model/Model.h"

namespace application {

/// The plugin id a material's credit JSON is stored under.
inline constexpr std::string_view kCreditPluginId = materialfile::kCreditPluginId;

/// "Material is unavailable" or "Invalid material color"; true when the colour differs.
[[nodiscard]] std::expected<bool, document::DocumentError> ValidateMaterialColor(const model::Model& model,
                                                                                const model::Material& material,
                                                                                const RgbaColor& color);

/// One step "Edit material color"; with `amendRevision` equal to the model's revision the
/// change joins the newest step instead.
[[nodiscard]] std::expected<void, document::DocumentError> ApplyMaterialColor(
    model::Model& model, const model::Material& material, const RgbaColor& color,
    std::optional<std::uint64_t> amendRevision = std::nullopt);

/// What a texture request changes.
struct TextureEdit {
  bool colorChanged = false;
  bool textureChanged = false;
};

/// "Material is unavailable" or "Invalid material color"; what would change (no texture
/// requested removes the material's one).
[[nodiscard]] std::expected<TextureEdit, document::DocumentError> ValidateMaterialTexture(
    const model::Model& model, const model::Material& material, const std::optional<model::ImageTexture>& texture,
    const RgbaColor& color);

/// One step "Edit material texture" with the parts `edit` names.
[[nodiscard]] std::expected<void, document::DocumentError> ApplyMaterialTexture(
    model::Model& model, const model::Material& material, const std::optional<model::ImageTexture>& texture,
    const RgbaColor& color, TextureEdit edit);

/// "Material is unavailable", "Material name is empty" or "Material names must be valid UTF-8
/// text"; true when the name differs.
[[nodiscard]] std::expected<bool, document::DocumentError> ValidateMaterialName(const model::Model& model,
                                                                               const model::Material& material,
                                                                               const std::string& name);

/// One step "Rename material".
[[nodiscard]] std::expected<void, document::DocumentError> ApplyMaterialName(model::Model& model,
                                                                            const model::Material& material,
                                                                            const std::string& name);

/// One step "Delete material": the paint comes off what used it.
[[nodiscard]] std::expected<void, document::DocumentError> ApplyDeleteMaterial(model::Model& model,
                                                                              const model::Material& material);

/// One step "Remove unused materials".
[[nodiscard]] std::expected<void, document::DocumentError> ApplyRemoveUnusedMaterials(model::Model& model);

/// "Material name cannot be empty", "Material names must be valid UTF-8 text", "Invalid
/// material color", "Material credits must be valid UTF-8 text".
[[nodiscard]] std::expected<void, document::DocumentError> ValidateNewMaterial(const NewMaterial& wanted);

/// One step "Create material" with its credit (stored under kCreditPluginId when not empty);
/// the new material.
[[nodiscard]] std::expected<model::Material, document::DocumentError> CreateMaterialBody(model::Model& model,
                                                                                        const NewMaterial& wanted);

}  // namespace application
