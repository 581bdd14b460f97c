// Edge reads (ends, faces, length, material, curve, plugin data) and the soft and smooth
// display-flag edits.
#include <algorithm>

#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "model/src/entities/ContainerEdits.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using detail::EdgeData;

// The shared read behind the getters below. It returns a reference to the payload, so they take
// what they need from it at once.
const EdgeData& Data(const Edge& edge) {
  return detail::ReadPayload<EdgeData>(edge.State(), edge.Id(), EntityKind::Edge);
}

enum class DisplayFlag { Soft = 0, Smooth = 1 };

// Both flag setters come through here. The order is operation, live edge, then equal value, so a
// wrong operation is reported even when the edge is also deleted.
[[nodiscard]] std::expected<void, ModelError> SetDisplayFlag(const std::weak_ptr<detail::ModelState>& model,
                                               EntityId id, ModelOperation& op,
                                               std::uint64_t serial, DisplayFlag flag,
                                               bool value) {
  auto state = detail::LockEntityForEdit(model, op, "edge softening requires the active operation");
  if (!state) return std::unexpected(std::move(state.error()));
  const EdgeData* data = detail::LivePayload<EdgeData>(**state, id, EntityKind::Edge);
  if (data == nullptr) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "edge is deleted", {id}));
  }
  // Setting the value the edge already has succeeds without a writer or a change mark:
  // SetSoft(true) on a soft edge does nothing.
  if ((flag == DisplayFlag::Soft ? data->soft : data->smooth) == value) return {};
  detail::MutationWriter writer(**state);
  // Writes go through the payload that Modify returns; `data` served only the tests above.
  EdgeData& edge = writer.Modify(id).As<EdgeData>();
  (flag == DisplayFlag::Soft ? edge.soft : edge.smooth) = value;
  writer.Commit();
  // Only visibility is marked, since the edge's ends and faces stay as they were.
  detail::MarkOwnerChanged(**state, serial, id, kVisibilityChange);
  return {};
}

}  // namespace

Vertex Edge::Start() const { return Vertex(State(), Data(*this).start); }

Vertex Edge::End() const { return Vertex(State(), Data(*this).end); }

std::vector<Face> Edge::Faces() const {
  // The result is dropped: the call is made for its check of the handle, as `state` is used below
  // without a null test.
  Data(*this);
  const std::shared_ptr<detail::ModelState> state = State().lock();
  std::vector<Face> faces;
  const std::optional<std::uint64_t> context = detail::LiveOwnerContext(*state, Id());
  if (!context) return faces;
  std::vector<EntityId> ids;
  // One face can use the edge more than once, so each face id is kept at its first use: uses on
  // faces 7, 9, 7 give 7, 9. An edge without uses gives an empty list.
  for (EntityId useId : state->EdgeUsesOfEdge(*context, Id())) {
    const auto* use = detail::LivePayload<detail::EdgeUseData>(*state, useId, EntityKind::EdgeUse);
    if (use == nullptr) continue;
    if (std::ranges::find(ids, EntityId(use->face)) == ids.end()) ids.push_back(use->face);
  }
  faces.reserve(ids.size());
  for (EntityId id : ids) faces.emplace_back(State(), id);
  return faces;
}

bool Edge::IsSoft() const { return Data(*this).soft; }

bool Edge::IsSmooth() const { return Data(*this).smooth; }

std::optional<Material> Edge::Material() const {
  const std::optional<EntityId>& id = Data(*this).Material();
  if (!id) return std::nullopt;
  // Qualified because `Material` alone names this method here.
  return model::Material(State(), *id);
}

// The ends are transformed before measuring, so uneven scaling counts by direction: an edge from
// (0,0,0) to (3,0,0) measures 6 when x is doubled, and still 3 when only y is.
double Edge::Length(const cgmath::Affine3<double>& transform) const {
  const EdgeData& data = Data(*this);
  const cgmath::Point3<double> start = Vertex(State(), data.start).Position();
  const cgmath::Point3<double> end = Vertex(State(), data.end).Position();
  return cgmath::Distance(transform.ApplyPoint(start), transform.ApplyPoint(end));
}

std::optional<Curve> Edge::Curve() const {
  const std::optional<EntityId> id = Data(*this).Curve();
  if (!id) return std::nullopt;
  // The stored id is resolved before use; a missing record or one of another kind reads as no
  // curve.
  detail::ConstRecordPtr record = detail::ResolveRecord(State(), *id, false);
  if (record == nullptr || (record->Kind() != EntityKind::Curve && record->Kind() != EntityKind::ArcCurve)) {
    return std::nullopt;
  }
  // The record's kind is passed on so that the handle tells an arc from a plain curve.
  return model::Curve(State(), *id, record->Kind());
}

std::optional<std::string> Edge::PluginData(std::string_view pluginId) const {
  return detail::FindSharedPluginData(Data(*this).PluginData(), pluginId);
}

std::map<std::string, std::string> Edge::AllPluginData() const {
  const detail::SharedPluginData& data = Data(*this).PluginData();
  // The shared data may be unset, so it is tested before it is dereferenced; unset reads as an
  // empty map.
  if (!data) return {};
  return detail::CopyPluginData(*data);
}

std::expected<void, ModelError> Edge::SetSoft(ModelOperation& op, bool soft) const {
  return SetDisplayFlag(State(), Id(), op, op.Serial(), DisplayFlag::Soft, soft);
}

std::expected<void, ModelError> Edge::SetSmooth(ModelOperation& op, bool smooth) const {
  return SetDisplayFlag(State(), Id(), op, op.Serial(), DisplayFlag::Smooth, smooth);
}

}  // namespace model
