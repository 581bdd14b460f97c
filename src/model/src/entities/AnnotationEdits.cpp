// Edits of texts, linear dimensions and section planes, and the dimension label and offset
// rules.
#include "model/src/entities/AnnotationEdits.h"

#include <cmath>
#include <utility>

#include "model/DimensionText.h"
#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "model/src/validation/AnnotationValidity.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/state/Resolve.h"

namespace model {

// Checks and writes the edits of texts, linear dimensions and section planes, and holds the rules
// for dimension labels and offsets. An edit first runs a Begin check, which yields the locked
// model state or an error, and then writes through a MutationWriter, in most cases by way of
// WritePayload. Setters of a plain value return success without a writer when the stored value is
// already equal. A dimension label is its override text with each marker replaced by the measured
// text, or the measured text alone when the override is empty.
std::string FormatDimensionText(std::string_view overrideText, std::string_view measured) {
  if (overrideText.empty()) return std::string(measured);
  std::string result;
  result.reserve(overrideText.size() + measured.size());
  std::size_t from = 0;
  for (std::size_t at = overrideText.find("<>"); at != std::string_view::npos;
       at = overrideText.find("<>", from)) {
    result.append(overrideText.substr(from, at - from));
    result.append(measured);
    // Continues after the two characters of the marker. The search runs over the override only, so
    // a marker inside the measured text is not expanded again.
    from = at + 2;
  }
  // Appends what follows the last marker. Without a marker, from is still 0 and the override
  // replaces the measured text entirely.
  result.append(overrideText.substr(from));
  return result;
}

}  // namespace model

namespace model::detail {

// Removes the part of the offset that runs along the measured line. With start (0,0,0), end
// (2,0,0) and offset (3,4,0), q is 4 and the dot product 6, so 1.5 times d, which is (3,0,0), is
// subtracted and (0,4,0) remains.
cgmath::Vector3<double> PerpendicularDimensionOffset(const cgmath::Point3<double>& start,
                                                     const cgmath::Point3<double>& end,
                                                     const cgmath::Vector3<double>& offset) {
  const cgmath::Vector3<double> d = end - start;
  const double q = d.x * d.x + d.y * d.y + d.z * d.z;
  // Coinciding points have no direction and would divide by zero, and a squared length that
  // overflowed or is NaN gives no usable quotient; the offset then stays as it was.
  if (q == 0.0 || !std::isfinite(q)) return offset;
  return offset - d * (cgmath::Dot(offset, d) / q);
}

// Works from a state and an id, without a SectionPlane handle. It does not compare the operation's
// model with the plane's; BeginSectionPlaneEdit adds that. The returned pointer keeps the model
// alive for the caller.
[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> CheckSectionPlaneEdit(
    const std::weak_ptr<ModelState>& state, const ModelOperation& op, EntityId id) {
  std::shared_ptr<ModelState> locked = state.lock();
  if (!locked || !op.IsActive()) {
    return std::unexpected(OperationError("invalid section plane operation"));
  }
  ConstRecordPtr record = locked->entity_table.Find(id);
  if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::SectionPlane) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "invalid section plane"));
  }
  return locked;
}

namespace {

// The first message reports a lost model or an unsuitable operation, the second a record that is
// missing, deleted or of another kind.
struct AnnotationMessages {
  const char* operation;
  const char* entity;
};

constexpr AnnotationMessages kTextMessages{"invalid text operation", "invalid text"};
constexpr AnnotationMessages kDimensionMessages{"invalid dimension operation",
                                                "invalid dimension"};

/// The common checks of text and dimension edits, in their order: the handle's model, the
/// operation (same model, active), then the live record of `kind`.
[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> BeginAnnotationEdit(
    const Entity& handle, const ModelOperation& op, EntityKind kind,
    const AnnotationMessages& messages) {
  std::shared_ptr<ModelState> state = handle.State().lock();
  if (!state) return std::unexpected(OperationError(messages.operation));
  const std::shared_ptr<ModelState> opState = op.State().lock();
  // Compares the locked pointers. If the operation's model is gone, opState is null and differs
  // from state, which is known to be set here.
  if (opState != state || !op.IsActive()) {
    return std::unexpected(OperationError(messages.operation));
  }
  ConstRecordPtr record = state->entity_table.Find(handle.Id());
  if (record == nullptr || record->IsDeleted() || record->Kind() != kind) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, messages.entity));
  }
  return state;
}

/// The section-plane check, then the operation's model must be the plane's.
[[nodiscard]] std::expected<std::shared_ptr<ModelState>, ModelError> BeginSectionPlaneEdit(
    const SectionPlane& plane, const ModelOperation& op) {
  auto state = CheckSectionPlaneEdit(plane.State(), op, plane.Id());
  if (!state) return state;
  // Comes after the record check, so a deleted plane edited with an active operation of another
  // model is reported as an invalid plane. Text and dimension edits report the operation first.
  if (op.State().lock() != *state) {
    return std::unexpected(OperationError("invalid section plane operation"));
  }
  return state;
}

[[nodiscard]] ModelError TextError(std::string message, EntityId text) {
  return ModelError(ModelError::kInvalidOperation, std::move(message), {text});
}

/// Writes `update` into the payload of `id` through one committed writer.
template <typename Payload, typename Update>
void WritePayload(ModelState& state, EntityId id, Update&& update) {
  // The update runs exactly once, between Modify and Commit. Payload has to match the record's
  // kind, which the callers' Begin checks have established.
  MutationWriter writer(state);
  update(writer.Modify(id).As<Payload>());
  writer.Commit();
}

}  // namespace

}  // namespace model::detail

namespace model {

using detail::BeginAnnotationEdit;
using detail::DimensionData;
using detail::SectionPlaneData;
using detail::TextData;
using detail::WritePayload;

std::expected<void, ModelError> Text::SetContent(ModelOperation& op, std::string content) const {
  auto state = BeginAnnotationEdit(*this, op, EntityKind::Text, detail::kTextMessages);
  if (!state) return std::unexpected(std::move(state.error()));
  if (content.empty()) return std::unexpected(detail::TextError("text must not be empty", Id()));
  // Equal content succeeds without opening a writer, so an edit that changes nothing writes
  // nothing.
  if ((*state)->RecordAt(Id()).As<TextData>().text == content) return {};
  // The content is moved only here, after the last comparison that reads it.
  WritePayload<TextData>(**state, Id(), [&](TextData& data) { data.text = std::move(content); });
  return {};
}

std::expected<void, ModelError> Text::SetStyle(ModelOperation& op, const TextStyle& style) const {
  auto state = BeginAnnotationEdit(*this, op, EntityKind::Text, detail::kTextMessages);
  if (!state) return std::unexpected(std::move(state.error()));
  if (!detail::IsValidTextStyle(style)) {
    return std::unexpected(detail::TextError(
        "text needs a size from 4 to 400 pixels and an opaque color", Id()));
  }
  if ((*state)->RecordAt(Id()).As<TextData>().style == style) return {};
  WritePayload<TextData>(**state, Id(), [&](TextData& data) { data.style = style; });
  return {};
}

std::expected<void, ModelError> Text::SetScreenPosition(ModelOperation& op,
                                                        cgmath::Point2<double> position) const {
  auto state = BeginAnnotationEdit(*this, op, EntityKind::Text, detail::kTextMessages);
  if (!state) return std::unexpected(std::move(state.error()));
  const TextData& current = (*state)->RecordAt(Id()).As<TextData>();
  // The presence of a position is what marks screen text, so this setter can move such a text but
  // cannot turn another text into one.
  if (!current.screen_position) {
    return std::unexpected(detail::TextError("only screen text has a screen position", Id()));
  }
  // Checked before the comparison below, since NaN never equals anything and would go on to be
  // written.
  if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
    return std::unexpected(detail::TextError("screen position must be finite", Id()));
  }
  if (current.screen_position->x == position.x && current.screen_position->y == position.y) {
    return {};
  }
  WritePayload<TextData>(**state, Id(), [&](TextData& data) { data.screen_position = position; });
  return {};
}

std::expected<void, ModelError> LinearDimension::SetText(ModelOperation& op,
                                                         std::string text) const {
  auto state =
      BeginAnnotationEdit(*this, op, EntityKind::LinearDimension, detail::kDimensionMessages);
  if (!state) return std::unexpected(std::move(state.error()));
  // An empty text is accepted here, unlike in Text::SetContent: FormatDimensionText then yields
  // the measured text alone.
  if ((*state)->RecordAt(Id()).As<DimensionData>().text == text) return {};
  WritePayload<DimensionData>(**state, Id(),
                              [&](DimensionData& data) { data.text = std::move(text); });
  return {};
}

std::expected<void, ModelError> SectionPlane::SetName(ModelOperation& op, std::string name) const {
  auto state = detail::BeginSectionPlaneEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  // Names have no content rule, so an empty name can be stored.
  if ((*state)->RecordAt(Id()).As<SectionPlaneData>().name == name) return {};
  WritePayload<SectionPlaneData>(**state, Id(),
                                 [&](SectionPlaneData& data) { data.name = std::move(name); });
  return {};
}

std::expected<void, ModelError> SectionPlane::SetSymbol(ModelOperation& op,
                                                        std::string symbol) const {
  auto state = detail::BeginSectionPlaneEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  if ((*state)->RecordAt(Id()).As<SectionPlaneData>().symbol == symbol) return {};
  WritePayload<SectionPlaneData>(
      **state, Id(), [&](SectionPlaneData& data) { data.symbol = std::move(symbol); });
  return {};
}

std::expected<void, ModelError> SectionPlane::Reverse(ModelOperation& op) const {
  auto state = detail::BeginSectionPlaneEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  // Has no unchanged case to skip, so each call writes. Only the normal is negated, and a second
  // call restores it.
  WritePayload<SectionPlaneData>(**state, Id(), [](SectionPlaneData& data) {
    data.plane.normal = -data.plane.normal;
  });
  return {};
}

std::expected<void, ModelError> SectionPlane::SetActive(ModelOperation& op, bool active) const {
  auto state = detail::BeginSectionPlaneEdit(*this, op);
  if (!state) return std::unexpected(std::move(state.error()));
  detail::ModelState& model = **state;
  // The owning context bounds the edit: planes in other contexts keep their active flag.
  const std::optional<std::uint64_t> context = model.FindOwnerContext(Id());
  if (!context) {
    return std::unexpected(
        ModelError(ModelError::kInvalidEntity, "section plane is not in a drawing context"));
  }
  detail::MutationWriter writer(model);
  // Copied out of the state, because records are written while the ids are walked.
  const std::vector<EntityId> annotations =
      model.GetList(*context, detail::ContextList::Annotations).ToVector();
  for (EntityId id : annotations) {
    detail::ConstRecordRef record = writer.Record(id);
    // The list mixes section planes with other annotations, and deleted records are passed over.
    if (record.IsDeleted() || record.Kind() != EntityKind::SectionPlane) continue;
    const bool current = record.As<SectionPlaneData>().active;
    // Activating a plane clears every other plane of the context; deactivating changes only this
    // one. If A is active, activating B writes false to A and true to B, while deactivating B
    // afterwards leaves A at false.
    const bool wanted = id == Id() ? active : (active ? false : current);
    if (wanted != current) writer.Modify(id).As<SectionPlaneData>().active = wanted;
  }
  // One commit covers the whole switch, the cleared planes together with the newly active one.
  writer.Commit();
  return {};
}

}  // namespace model
