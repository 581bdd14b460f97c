// The layer handle's reads and edits, and the elements on a layer.
#include <cmath>
#include <utility>

#include "model/ChangeCategories.h"
#include "model/ModelOperation.h"
#include "model/src/entities/LayerUsage.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/entities/TypedRead.h"

namespace model::detail {
namespace {

/// The optional layer id of a drawing element's payload; null for payloads without one.
const detail::OptionalEntityId* LayerField(const EntityPayload& payload) {
  return VisitPayload(
      [](const auto& data) -> const detail::OptionalEntityId* {
        using T = std::decay_t<decltype(data)>;
        // Payload types outside this list give null, so ElementsOnLayer passes them over. A new
        // payload type that carries a layer has to be added here, or its elements will be missed
        // by every layer lookup built on this. The returned pointer leads into the payload itself,
        // so the caller keeps the record while using it.
        if constexpr (std::is_same_v<T, EdgeData> || std::is_same_v<T, FaceData> ||
                      std::is_same_v<T, ContainerData> || std::is_same_v<T, GuideData> ||
                      std::is_same_v<T, TextData> || std::is_same_v<T, DimensionData> ||
                      std::is_same_v<T, SectionPlaneData>) {
          return &detail::ElementLayer(data);
        } else {
          return nullptr;
        }
      },
      payload);
}

// Both ends count: 0.0 and 1.0 pass, 1.01 and -0.1 fail, and so do NaN and the infinities.
bool IsUnitInterval(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

// Goes through the writer so that the change belongs to its commit. It checks nothing itself:
// callers have already had the id confirmed as a live layer by BeginLayerEdit.
LayerData& LayerPayload(MutationWriter& writer, EntityId id) {
  return writer.Modify(id).As<LayerData>();
}

}  // namespace

LayerUsage ElementsOnLayer(const ModelState& state, EntityId layer) {
  LayerUsage usage;
  for (std::uint64_t context = 0; context < state.contexts.size(); ++context) {
    const DrawingContextData& contents = state.contexts[context];
    if (!contents.alive) continue;
    // The size before the scan tells whether this context added anything. With two matches in
    // context 0, none in 1 and one in 2, contexts becomes {0, 2}, each index listed once.
    const std::size_t before = usage.elements.size();
    for (const detail::IdList* list :
         {&contents.elements, &contents.guides, &contents.annotations}) {
      for (EntityId id : *list) {
        ConstRecordPtr record = state.entity_table.Find(id);
        if (record == nullptr || record->IsDeleted()) continue;
        const detail::OptionalEntityId* field = LayerField(record->Payload());
        if (field != nullptr && *field == layer) usage.elements.push_back(id);
      }
    }
    if (usage.elements.size() != before) usage.contexts.push_back(context);
  }
  return usage;
}

[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> BeginLayerEdit(const Layer& layer,
                                                                      const ModelOperation& op) {
  std::shared_ptr<ModelState> state = layer.State().lock();
  const std::shared_ptr<ModelState> opState = op.State().lock();
  // The null test on state is needed beside the comparison: two expired handles would both lock to
  // null and compare equal.
  if (!state || opState != state || !op.IsActive()) {
    return std::unexpected(OperationError("invalid layer operation"));
  }
  ConstRecordPtr record = state->entity_table.Find(layer.Id());
  // Kind and payload type are both checked here, so the setters can call As<LayerData>() on this
  // id without testing again.
  if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Layer || !record->Holds<LayerData>()) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "invalid layer"));
  }
  // Handing back the locked pointer keeps the model alive until the calling setter is done with
  // it.
  return state;
}

}  // namespace model::detail

namespace model {

using detail::LayerData;
using detail::ReadPayload;

std::string Layer::Name() const {
  return ReadPayload<LayerData>(State(), Id(), EntityKind::Layer).name;
}

model::Color Layer::Color() const {
  return ReadPayload<LayerData>(State(), Id(), EntityKind::Layer).color;
}

bool Layer::IsVisible() const {
  return ReadPayload<LayerData>(State(), Id(), EntityKind::Layer).visible;
}

std::expected<void, ModelError> Layer::SetName(ModelOperation& op, std::string name) const {
  auto state = detail::BeginLayerEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  // An unchanged name succeeds before any writer exists, so nothing is modified or committed.
  if ((*state)->RecordAt(Id()).As<LayerData>().name == name) return {};
  detail::MutationWriter writer(**state);
  detail::LayerPayload(writer, Id()).name = std::move(name);
  writer.Commit();
  return {};
}

std::expected<void, ModelError> Layer::SetColor(ModelOperation& op,
                                                const model::Color& color) const {
  auto state = detail::BeginLayerEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  // Validation comes before the equality test, and a bad channel in any of the four, alpha
  // included, is refused with the stored colour untouched.
  if (!detail::IsUnitInterval(color.r) || !detail::IsUnitInterval(color.g) ||
      !detail::IsUnitInterval(color.b) || !detail::IsUnitInterval(color.a)) {
    return std::unexpected(detail::OperationError("layer color must be finite and normalized"));
  }
  if ((*state)->RecordAt(Id()).As<LayerData>().color == color) return {};
  detail::MutationWriter writer(**state);
  detail::LayerPayload(writer, Id()).color = color;
  writer.Commit();
  return {};
}

std::expected<void, ModelError> Layer::SetVisible(ModelOperation& op, bool visible) const {
  auto state = detail::BeginLayerEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  detail::ModelState& model = **state;
  if (model.RecordAt(Id()).As<LayerData>().visible == visible) return {};
  detail::MutationWriter writer(model);
  detail::LayerPayload(writer, Id()).visible = visible;
  writer.Commit();
  // Visibility shows in the contexts that hold the layer's elements, so those are the ones marked.
  // A layer with elements in contexts 0 and 2 marks these two; an empty layer marks none.
  for (std::uint64_t context : detail::ElementsOnLayer(model, Id()).contexts) {
    model.MarkChanged(op.Serial(), context, kVisibilityChange);
  }
  return {};
}

}  // namespace model
