// Material edits, each one model operation.
#include "application/MaterialCommands.h"

#include <type_traits>

#include "application/PaintSettings.h"
#include "application/src/commands/CommandRefusal.h"
#include "application/src/commands/OperationFrame.h"
#include "document/ProjectFormat.h"

namespace application {
namespace {

// Splits material edits into checks that leave the model alone and functions that apply the change
// inside a model operation. The checks refuse bad input or report whether anything would differ,
// and the apply functions rely on that and do not repeat them, so callers validate first. Color
// edits can also be folded into the preceding step when the caller passes the revision that step
// left. Creating a material stores its optional credit in the same operation.
model::Color ToColor(const RgbaColor& c) { return {c[0], c[1], c[2], c[3]}; }

bool IsUtf8(const std::string& text) { return document::IsValidUtf8(text.data(), text.size()); }

std::expected<void, document::DocumentError> CheckColor(const RgbaColor& color) {
  if (!IsValidColor(color)) return detail::Refuse("Invalid material color");
  return {};
}

bool TextureDiffers(const model::Material& material, const std::optional<model::ImageTexture>& wanted) {
  const std::shared_ptr<const model::ImageTexture> current = material.Texture();
  // Without a current texture, the two differ exactly when a texture is wanted.
  if (!current) return wanted.has_value();
  // Asking for no texture while one is set is a change too. Two textures are compared by content,
  // so a separate but equal copy is no change.
  return !wanted || !(*wanted == *current);
}

}  // namespace

std::expected<bool, document::DocumentError> ValidateMaterialColor(const model::Model& model,
                                                                   const model::Material& material,
                                                                   const RgbaColor& color) {
  if (auto resolved = ResolveMaterial(model, material); !resolved) return std::unexpected(resolved.error());
  if (auto checked = CheckColor(color); !checked) return std::unexpected(checked.error());
  // The color was checked above, so only an accepted one is converted and compared, in the model's
  // color type.
  return !(material.Color() == ToColor(color));
}

std::expected<void, document::DocumentError> ApplyMaterialColor(model::Model& model, const model::Material& material,
                                                                const RgbaColor& color,
                                                                std::optional<std::uint64_t> amendRevision) {
  // Amending is only tried while the given revision is still the model's current one. If 41 is
  // passed and the model has moved on to 42, the edit becomes an ordinary step, because the last
  // step is no longer the one the caller meant.
  if (!amendRevision || *amendRevision != model.GetRevision()) {
    return detail::RunInOperation(model, "Edit material color",
                                  [&](model::ModelOperation& op) { return material.SetColor(op, ToColor(color)); });
  }
  // This path drives the operation by hand because it has to choose between Amend and Commit at
  // the end.
  auto operation = model.BeginOperation("Edit material color");
  if (!operation) return detail::Refuse(operation.error());
  if (auto set = material.SetColor(*operation, ToColor(color)); !set) return detail::Refuse(set.error());
  // When the amend succeeds, the edit joins the previous step, and a series of color changes can
  // be undone at once. When it is refused, the code falls through to Commit, so the edit becomes a
  // step of its own instead of being lost.
  if (auto amended = operation->Amend(*amendRevision); amended) return {};
  if (auto committed = operation->Commit(); !committed) return detail::Refuse(committed.error());
  return {};
}

std::expected<TextureEdit, document::DocumentError> ValidateMaterialTexture(
    const model::Model& model, const model::Material& material, const std::optional<model::ImageTexture>& texture,
    const RgbaColor& color) {
  if (auto resolved = ResolveMaterial(model, material); !resolved) return std::unexpected(resolved.error());
  if (auto checked = CheckColor(color); !checked) return std::unexpected(checked.error());
  // The two parts are judged separately so that the apply function writes only what differs. Both
  // flags false means there is nothing to do.
  return TextureEdit{!(material.Color() == ToColor(color)), TextureDiffers(material, texture)};
}

std::expected<void, document::DocumentError> ApplyMaterialTexture(model::Model& model, const model::Material& material,
                                                                  const std::optional<model::ImageTexture>& texture,
                                                                  const RgbaColor& color, TextureEdit edit) {
  return detail::RunInOperation(model, "Edit material texture",
                     [&](model::ModelOperation& op) -> std::expected<void, model::ModelError> {
                       if (edit.colorChanged) {
                         // A failed color change returns before the texture is touched.
                         if (auto set = material.SetColor(op, ToColor(color)); !set) return set;
                       }
                       if (edit.textureChanged) return material.SetTexture(op, texture);
                       return {};
                     });
}

std::expected<bool, document::DocumentError> ValidateMaterialName(const model::Model& model,
                                                                  const model::Material& material,
                                                                  const std::string& name) {
  if (auto resolved = ResolveMaterial(model, material); !resolved) return std::unexpected(resolved.error());
  if (name.empty()) return detail::Refuse("Material name is empty");
  // Checked after the empty test and before the comparison, so a name that is not valid text is
  // refused and never reported as a change.
  if (!IsUtf8(name)) return detail::Refuse("Material names must be valid UTF-8 text");
  return name != material.Name();
}

std::expected<void, document::DocumentError> ApplyMaterialName(model::Model& model, const model::Material& material,
                                                               const std::string& name) {
  return detail::RunInOperation(model, "Rename material", [&](model::ModelOperation& op) { return material.SetName(op, name); });
}

std::expected<void, document::DocumentError> ApplyDeleteMaterial(model::Model& model, const model::Material& material) {
  // No check for deletion stands beside this function, so the caller has to resolve the material
  // beforehand, as EditState::DeleteMaterial does.
  return detail::RunInOperation(model, "Delete material",
                     [&](model::ModelOperation& op) { return model.EraseMaterial(op, material); });
}

std::expected<void, document::DocumentError> ApplyRemoveUnusedMaterials(model::Model& model) {
  return detail::RunInOperation(model, "Remove unused materials",
                     [&](model::ModelOperation& op) -> std::expected<void, model::ModelError> {
                       // The value of a successful erase is not passed on; callers learn only
                       // whether it worked.
                       auto erased = model.EraseUnusedMaterials(op);
                       if (!erased) return std::unexpected(erased.error());
                       return {};
                     });
}

// Of the two texts only the name is required. The credit may be empty, but when it is given it
// must be valid UTF-8, as it is stored with the material.
std::expected<void, document::DocumentError> ValidateNewMaterial(const NewMaterial& wanted) {
  if (wanted.name.empty()) return detail::Refuse("Material name cannot be empty");
  if (!IsUtf8(wanted.name)) return detail::Refuse("Material names must be valid UTF-8 text");
  if (auto checked = CheckColor(wanted.color); !checked) return checked;
  if (!IsUtf8(wanted.credit)) return detail::Refuse("Material credits must be valid UTF-8 text");
  return {};
}

std::expected<model::Material, document::DocumentError> CreateMaterialBody(model::Model& model,
                                                                          const NewMaterial& wanted) {
  return detail::RunInOperation(model, "Create material",
                     [&](model::ModelOperation& op) -> std::expected<model::Material, model::ModelError> {
                       auto material = model.CreateMaterial(op, wanted.name, ToColor(wanted.color), wanted.texture);
                       // One return covers two cases: a failed creation passes on its error, and a
                       // material without a credit is already complete.
                       if (!material || wanted.credit.empty()) return material;
                       // A credit that cannot be stored makes the whole body fail, even though the
                       // material was just created. RunInOperation then receives an error and not
                       // a material that lacks its credit.
                       if (auto credited = material->SetPluginData(op, kCreditPluginId, wanted.credit); !credited) {
                         return std::unexpected(credited.error());
                       }
                       return material;
                     });
}

}  // namespace application
