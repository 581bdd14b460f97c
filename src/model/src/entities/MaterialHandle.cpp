// Material reads and the name, colour and texture edits.
#include <cmath>

#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/values/KindTable.h"

namespace model {
namespace {

using detail::MaterialData;

// Gives a reference and not a copy, so the getters below copy only the field they return.
const MaterialData& Data(const Material& material) {
  return detail::ReadPayload<MaterialData>(material.State(), material.Id(), EntityKind::Material);
}

/// The common checks of every material edit: the model, the open operation, then a live
/// material record.
[[nodiscard]] std::expected<std::shared_ptr<detail::ModelState>, ModelError> BeginMaterialEdit(
    const Material& material, const ModelOperation& op) {
  // The checks run in a fixed order: the model and operation first, then the record. A failure of
  // the first kind is passed on as it is, and the record is looked up only in a state that was
  // locked successfully.
  auto state = detail::LockEntityForEdit(material.State(), op, "invalid material operation");
  if (!state) return state;
  if (detail::LivePayload<MaterialData>(**state, material.Id(), EntityKind::Material) == nullptr) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "invalid material"));
  }
  return state;
}

/// Whether the element's record paints it with `material`.
bool PaintedWith(detail::ConstRecordRef record, EntityId material, bool includeEdges) {
  if (record.IsDeleted()) return false;
  // Stays null when the record's kind and its payload type disagree, and the final test then
  // answers false instead of reading a wrong payload.
  const detail::OptionalEntityId* id = nullptr;
  switch (record.Kind()) {
    case EntityKind::Edge:
      // Edges count only when the caller asks: SetColor passes true, SetTexture passes false, so
      // an element list with nothing but edges in the material is not marked for a texture edit.
      if (!includeEdges) return false;
      if (const auto* edge = record.If<detail::EdgeData>()) id = &edge->Material();
      break;
    case EntityKind::Face:
      if (const auto* face = record.If<detail::FaceData>()) id = &face->Material();
      break;
    case EntityKind::Group:
    case EntityKind::ComponentInstance:
      if (const auto* c = record.If<detail::ContainerData>()) id = &c->material;
      break;
    // The remaining kinds are spelled out instead of using a default, so a compiler that warns
    // about unhandled enumerators can point here when a kind is added.
    case EntityKind::Vertex:
    case EntityKind::Curve:
    case EntityKind::ArcCurve:
    case EntityKind::Loop:
    case EntityKind::EdgeUse:
    case EntityKind::ComponentDefinition:
    case EntityKind::Material:
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::Layer:
    case EntityKind::SectionPlane: return false;
  }
  return id != nullptr && *id == material;
}

/// Records a material change for every context with an element painted with `material`,
/// saying whether faces and edges, containers or both show it.
void MarkContextsUsing(detail::ModelState& state, std::uint64_t serial, EntityId material,
                       bool includeEdges) {
  constexpr detail::ChangeCategories kBoth = kGeometryPaintChange | kContainerPaintChange;
  for (std::uint64_t c = 0; c < state.contexts.size(); ++c) {
    // Collects what kinds of element show the material in this context. A painted face gives
    // kGeometryPaintChange, a painted group adds kContainerPaintChange, and a result of 0 leaves
    // the context unmarked.
    detail::ChangeCategories painted = 0;
    for (EntityId id : state.contexts[c].elements) {
      detail::ConstRecordPtr record = state.entity_table.Find(id);
      if (record != nullptr && PaintedWith(*record, material, includeEdges)) {
        painted |= detail::IsContainerKind(record->Kind()) ? kContainerPaintChange : kGeometryPaintChange;
        // Once both bits are set no further element can change the result, so the rest of a long
        // list is skipped.
        if (painted == kBoth) break;
      }
    }
    if (painted != 0) state.MarkChanged(serial, c, kMaterialChange | painted);
  }
}

bool IsValidTexture(const ImageTexture& texture) {
  // The finite test is what stops infinity, which would pass v > 0.0; zero, negative sizes and NaN
  // fail as well.
  const auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
  // The image must hold at least one byte and may be exactly kMaxTextureBytes long.
  return !texture.image.empty() && texture.image.size() <= Material::kMaxTextureBytes &&
         positive(texture.width) && positive(texture.height);
}

}  // namespace

std::string Material::Name() const { return Data(*this).name; }

Color Material::Color() const { return Data(*this).color; }

bool Material::HasTexture() const { return Data(*this).texture != nullptr; }

// Shares the stored image without copying its bytes; the const element type keeps holders from
// changing it. TextureCopy gives an independent value instead.
std::shared_ptr<const ImageTexture> Material::Texture() const { return Data(*this).texture; }

std::optional<ImageTexture> Material::TextureCopy() const {
  const std::shared_ptr<const ImageTexture>& texture = Data(*this).texture;
  if (!texture) return std::nullopt;
  return *texture;
}

std::optional<std::string> Material::PluginData(std::string_view pluginId) const {
  return detail::FindPluginData(Data(*this).plugin_data, pluginId);
}

std::map<std::string, std::string> Material::AllPluginData() const {
  return detail::CopyPluginData(Data(*this).plugin_data);
}

std::expected<void, ModelError> Material::SetName(ModelOperation& op, std::string name) const {
  auto state = BeginMaterialEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  if (Data(*this).name == name) return {};
  detail::MutationWriter writer(**state);
  writer.Modify(Id()).As<MaterialData>().name = std::move(name);
  (*state)->MarkChanged(op.Serial(), 0, kNameChange);
  writer.Commit();
  return {};
}

std::expected<void, ModelError> Material::SetColor(ModelOperation& op, const model::Color& color) const {
  auto state = BeginMaterialEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  // Checked before the comparison with the stored colour, so an invalid colour is an error and
  // never a silent success.
  if (!detail::IsNormalizedColor(color)) {
    return std::unexpected(
        detail::OperationError("material color must be finite and normalized"));
  }
  if (Data(*this).color == color) return {};
  detail::MutationWriter writer(**state);
  writer.Modify(Id()).As<MaterialData>().color = color;
  (*state)->MarkChanged(op.Serial(), 0, kNameChange);
  // Edges are included because a colour edit shows on them too. Each context that uses the
  // material is marked with the kinds of element affected.
  MarkContextsUsing(**state, op.Serial(), Id(), true);
  writer.Commit();
  return {};
}

std::expected<void, ModelError> Material::SetTexture(ModelOperation& op,
                                                     std::optional<ImageTexture> texture) const {
  auto state = BeginMaterialEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  if (texture && !IsValidTexture(*texture)) {
    return std::unexpected(detail::OperationError("invalid material texture"));
  }
  const std::shared_ptr<const ImageTexture>& stored = Data(*this).texture;
  // Nothing to do when both sides are empty or both hold equal textures. The comparison is by
  // content, so passing a separate but identical image changes nothing; one side empty and the
  // other set counts as a change.
  if (stored == nullptr ? !texture : (texture && *stored == *texture)) return {};
  std::shared_ptr<const ImageTexture> replacement;
  // The argument is moved from only here, after validation and comparison have read it. The edit
  // installs a new object and leaves the old one as it was, so a pointer obtained earlier from
  // Texture() still shows the previous image.
  if (texture) replacement = std::make_shared<const ImageTexture>(std::move(*texture));
  detail::MutationWriter writer(**state);
  writer.Modify(Id()).As<MaterialData>().texture = std::move(replacement);
  (*state)->MarkChanged(op.Serial(), 0, kNameChange);
  MarkContextsUsing(**state, op.Serial(), Id(), false);
  writer.Commit();
  return {};
}

}  // namespace model
