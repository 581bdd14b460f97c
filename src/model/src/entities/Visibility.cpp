// The hidden flag, layer and paint of drawing elements: reads and edits.
#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/values/KindTable.h"

namespace model {
namespace {

using detail::ConstRecordPtr;
using detail::ConstRecordRef;
using detail::EntityPayload;
using detail::EntityRecord;
using detail::RecordPtr;
using detail::RecordRef;

/// The fields a payload shares with other drawing elements; null where it has none. The
/// layer and material are written through SetLayerOf and SetMaterialOf.
struct DisplayFields {
  // The one field that may be written through this struct, and only when it was taken from a
  // payload obtained for modification.
  bool* hidden = nullptr;
  const detail::OptionalEntityId* layer = nullptr;
  // Null means that the payload cannot be painted. An element that can be painted but is not has a
  // non-null pointer to an empty id.
  const detail::OptionalEntityId* material = nullptr;
};

// The pointers lead into `payload`, so they must not be used after it is gone or has been
// replaced. Callers test for null instead of switching on the kind themselves.
DisplayFields FieldsOf(EntityPayload& payload) {
  return detail::VisitPayload(
      [](auto& data) -> DisplayFields {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, detail::EdgeData> || std::is_same_v<T, detail::FaceData> ||
                      std::is_same_v<T, detail::ContainerData>) {
          return {&data.hidden, &detail::ElementLayer(data), &detail::ElementMaterial(data)};
        } else if constexpr (std::is_same_v<T, detail::GuideData> ||
                             std::is_same_v<T, detail::TextData> ||
                             std::is_same_v<T, detail::DimensionData> ||
                             std::is_same_v<T, detail::SectionPlaneData>) {
          // These kinds can be hidden and can be on a layer, but have no material, hence the null.
          return {&data.hidden, &data.layer, nullptr};
        } else {
          return {};
        }
      },
      payload);
}

// Casting const away lets both overloads share one visitor. The result still carries a writable
// `hidden` pointer, so whoever uses this overload must only read through it.
DisplayFields FieldsOf(const EntityPayload& payload) {
  return FieldsOf(const_cast<EntityPayload&>(payload));
}

void SetLayerOf(EntityPayload& payload, std::optional<EntityId> layer) {
  detail::VisitPayload(
      [&](auto& data) {
        // A payload without a layer is left as it is and nothing is reported, so callers must have
        // checked the element first.
        if constexpr (detail::HasLayerField<std::decay_t<decltype(data)>>) detail::SetElementLayer(data, layer);
      },
      payload);
}

void SetMaterialOf(EntityPayload& payload, std::optional<EntityId> material) {
  detail::VisitPayload(
      [&](auto& data) {
        // Also does nothing for payloads that have no material. SetMaterial and PaintColor reject
        // such elements before they get here.
        if constexpr (detail::HasMaterialField<std::decay_t<decltype(data)>>) {
          detail::SetElementMaterial(data, material);
        }
      },
      payload);
}

/// The read check of this family: a live record of the handle's own kind.
ConstRecordRef ReadRecord(const DrawingElement& element) {
  return detail::ReadRecord(element.State(), element.Id(), element.Kind());
}

/// A live record of the handle's own kind in `state`, or null.
ConstRecordPtr EditRecord(const detail::ModelState& state, const DrawingElement& element) {
  return detail::LiveRecordOfKind(state, element.Id(), element.Kind());
}

// Answers from the kind table, while detail::HasLayerField answers for a payload type at compile
// time. A kind with no row in the table has no layer.
bool HasLayerField(EntityKind kind) {
  const detail::KindRow* row = detail::FindKindRow(kind);
  return row != nullptr && row->has_layer;
}

using detail::IsContainerKind;

/// `handle` names a live entity of `kind` in the element's own model.
bool BelongsToModel(const detail::ModelState& state, const std::weak_ptr<detail::ModelState>& model,
                    const Entity& handle, EntityKind kind) {
  // Both tests are needed: the id alone could match an entity of another model, and the right
  // model alone does not show that the entity still exists.
  return detail::SameModel(handle.State(), model) &&
         detail::LiveRecordOfKind(state, handle.Id(), kind) != nullptr;
}

/// Stores the material id of a paintable element and records the paint change.
void WriteMaterial(detail::MutationWriter& writer, const DrawingElement& element,
                   std::uint64_t serial, std::optional<EntityId> material) {
  // Commits the writer it is given, so everything the caller has queued, such as a newly created
  // material, lands in the same commit. The writer must not be used for further edits afterwards.
  SetMaterialOf(writer.Modify(element.Id()).MutablePayload(), material);
  writer.Commit();
  detail::MarkOwnerChanged(writer.State(), serial, element.Id(), kMaterialChange);
}

}  // namespace

bool DrawingElement::IsHidden() const {
  const DisplayFields fields = FieldsOf(ReadRecord(*this).Payload());
  // An element whose payload has no hidden flag counts as not hidden.
  return fields.hidden != nullptr && *fields.hidden;
}

std::optional<Layer> DrawingElement::Layer() const {
  const DisplayFields fields = FieldsOf(ReadRecord(*this).Payload());
  // Two separate cases give nullopt: a payload with no layer field, and an element that has the
  // field but is on no layer.
  if (fields.layer == nullptr || !*fields.layer) return std::nullopt;
  return model::Layer(State(), **fields.layer);
}

bool DrawingElement::IsLayerVisible() const {
  const std::optional<model::Layer> layer = Layer();
  // An element on no layer counts as visible.
  return !layer || layer->IsVisible();
}

// Looks at this element alone. A face inside a hidden group can still be visible here;
// Model::IsVisible takes the enclosing steps into account.
bool DrawingElement::IsVisible() const { return !IsHidden() && IsLayerVisible(); }

std::expected<void, ModelError> DrawingElement::SetHidden(ModelOperation& op, bool hidden) const {
  auto state = detail::LockEntityForEdit(State(), op, "invalid visibility operation");
  if (!state) return std::unexpected(std::move(state.error()));
  ConstRecordPtr record = EditRecord(**state, *this);
  // A missing record gives empty fields, so the null test on `hidden` below covers it as well.
  const DisplayFields fields = record != nullptr ? FieldsOf(record->Payload()) : DisplayFields{};
  if (Kind() == EntityKind::ComponentDefinition || !AsDrawingElement() || fields.hidden == nullptr) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "invalid drawing element"));
  }
  // Setting the present value succeeds without a commit or a change mark.
  if (*fields.hidden == hidden) return {};
  // The pointers in `fields` come from the record as read. The write goes through the payload
  // returned by Modify, so the fields are looked up again there.
  detail::MutationWriter writer(**state);
  *FieldsOf(writer.Modify(Id()).MutablePayload()).hidden = hidden;
  writer.Commit();
  // Marked after the commit, on the element's owner, so that the mark stands for a change already
  // in the model.
  detail::MarkOwnerChanged(**state, op.Serial(), Id(), kVisibilityChange);
  return {};
}

std::expected<void, ModelError> DrawingElement::SetLayer(ModelOperation& op,
                                                         const std::optional<model::Layer>& layer) const {
  auto state = detail::LockEntityForEdit(State(), op, "invalid layer operation");
  if (!state) return std::unexpected(std::move(state.error()));
  ConstRecordPtr record = EditRecord(**state, *this);
  // The null test has to come first, since the last condition reads through the record.
  if (record == nullptr || !HasLayerField(Kind()) || FieldsOf(record->Payload()).layer == nullptr) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "only drawing elements can be on a layer"));
  }
  if (layer && !BelongsToModel(**state, State(), *layer, EntityKind::Layer)) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "layer must belong to this model"));
  }
  // No layer requested becomes an empty id, which takes the element off its layer.
  const std::optional<EntityId> requested = layer ? std::optional(layer->Id()) : std::nullopt;
  // Compares the optional ids, so clearing an element that is on no layer also ends here.
  if (*FieldsOf(record->Payload()).layer == requested) return {};
  detail::MutationWriter writer(**state);
  SetLayerOf(writer.Modify(Id()).MutablePayload(), requested);
  writer.Commit();
  return {};
}

std::expected<void, ModelError> DrawingElement::SetMaterial(
    ModelOperation& op, const std::optional<model::Material>& material) const {
  auto state = detail::LockEntityForEdit(State(), op, "invalid paint operation");
  if (!state) return std::unexpected(std::move(state.error()));
  ConstRecordPtr record = EditRecord(**state, *this);
  // Edges are accepted here but not by PaintColor, which takes only faces and containers.
  const bool paintable = Kind() == EntityKind::Edge || Kind() == EntityKind::Face || IsContainerKind(Kind());
  if (record == nullptr || !paintable || FieldsOf(record->Payload()).material == nullptr) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "painting requires a face, edge or container"));
  }
  if (material && !BelongsToModel(**state, State(), *material, EntityKind::Material)) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "material must belong to this model"));
  }
  const std::optional<EntityId> requested = material ? std::optional(material->Id()) : std::nullopt;
  // Must precede WriteMaterial, which commits and marks a paint change without comparing.
  if (*FieldsOf(record->Payload()).material == requested) return {};
  detail::MutationWriter writer(**state);
  WriteMaterial(writer, *this, op.Serial(), requested);
  return {};
}

// Paints by color instead of by material: it keeps the current material if the color fits, else
// reuses one of that color, else creates one. Passing no color removes the paint.
std::expected<void, ModelError> DrawingElement::PaintColor(ModelOperation& op,
                                                           const std::optional<Color>& color) const {
  auto state = detail::LockEntityForEdit(State(), op, "invalid paint operation");
  if (!state) return std::unexpected(std::move(state.error()));
  detail::ModelState& model = **state;
  ConstRecordPtr record = EditRecord(model, *this);
  const bool paintable = Kind() == EntityKind::Face || IsContainerKind(Kind());
  if (record == nullptr || !paintable || FieldsOf(record->Payload()).material == nullptr) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "painting requires a face or container"));
  }
  if (color && !detail::IsNormalizedColor(*color)) {
    return std::unexpected(detail::OperationError("paint color must be finite and normalized"));
  }
  // Copied out of the record, so the value does not depend on the payload once the writer is in
  // use.
  const std::optional<EntityId> current = *FieldsOf(record->Payload()).material;
  if (current && color) {
    const auto* material =
        detail::LivePayload<detail::MaterialData>(model, *current, EntityKind::Material);
    // Keeps the element's own material when the color already matches. If materials 3 and 8 share
    // a color and the element has 8, it stays on 8, although the search below would pick 3.
    if (material != nullptr && material->color == *color) return {};
  }
  if (!current && !color) return {};

  detail::MutationWriter writer(model);
  std::optional<EntityId> paint;
  if (color) {
    // The first match in list order wins, so painting many elements in one color shares a single
    // material.
    for (EntityId id : model.materials) {
      const auto* material = detail::LivePayload<detail::MaterialData>(model, id, EntityKind::Material);
      if (material != nullptr && material->color == *color) {
        paint = id;
        break;
      }
    }
    // Creates and lists the material with the writer that also paints the element. The commit in
    // WriteMaterial covers both, so no unused material is left behind in between.
    if (!paint) {
      paint = writer.CreateEntity(EntityKind::Material,
                                  detail::MaterialData{"Paint", *color, nullptr, {}});
      writer.SetMember(0, detail::ContextList::Materials, *paint, true);
    }
  }
  // `paint` is still empty when no color was given, and writing it clears the element's material.
  WriteMaterial(writer, *this, op.Serial(), paint);
  return {};
}

}  // namespace model
