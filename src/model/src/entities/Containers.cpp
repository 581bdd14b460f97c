// Group and component-instance reads and edits: names, plugin data, placement, and private
// definition copies ("make unique").
#include <algorithm>
#include <map>
#include <set>

#include "model/Entities.h"
#include "model/Entity.h"
#include "model/ModelOperation.h"
#include "model/TransformationCheck.h"
#include "model/src/entities/ContainerEdits.h"
#include "model/src/entities/DefinitionCopy.h"
#include "model/src/entities/EditFrame.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/state/MutationWriter.h"

namespace model {
namespace {

using detail::ContainerData;

// Turns container handles into reads and edits of the records they name. Reads go through one
// payload lookup by model, id and expected kind, and return values or new handles. The name,
// plugin data and placement setters lock the model, check the operation and the handle, then pass
// the operation's serial to the detail functions that write. Making unique first works out which
// definitions are also placed by containers outside the request, and copies only those.
const ContainerData& Data(const Container& container, EntityKind kind) {
  return detail::ReadPayload<ContainerData>(container.State(), container.Id(), kind);
}

// A free function because inside the container classes' methods the name `Material` finds the
// method, not the class.
std::optional<Material> MaterialOf(const Container& container, const ContainerData& data) {
  if (!data.material) return std::nullopt;
  return Material(container.State(), *data.material);
}

/// The container payload when `container` names a live record of its own kind.
const ContainerData* LiveContainer(const detail::ModelState& state, const Container& container) {
  // Null also when the record is live but of another kind than the handle, which the edits below
  // use to refuse mismatched handles.
  return detail::LivePayload<ContainerData>(state, container.Id(), container.Kind());
}

[[nodiscard]] ModelError NoParentContext() {
  return ModelError(ModelError::kInvalidEntity, "container has no parent context");
}

/// Requested instance ids per definition id, both ascending.
using DefinitionRequests = std::map<EntityId, std::set<EntityId>>;

/// The definitions that MakeUnique would copy: those placed by more containers than the
/// request names.
std::vector<std::pair<EntityId, std::vector<EntityId>>> DefinitionsToCopy(
    detail::ModelState& state, const DefinitionRequests& requests) {
  std::vector<std::pair<EntityId, std::vector<EntityId>>> result;
  for (const auto& [definition, instances] : requests) {
    // The request holds distinct ids, so a larger total means some container outside it also
    // places the definition. With three placements, a request for two leads to a copy, while a
    // request for all three does not.
    if (state.InstancesOfDefinition(definition).size() > instances.size()) {
      result.emplace_back(definition, std::vector<EntityId>(instances.begin(), instances.end()));
    }
  }
  return result;
}

/// Groups live instances of one model by definition; empty when any instance is of
/// another model or does not resolve as a component instance.
std::optional<DefinitionRequests> GroupByDefinition(
    const detail::ModelState& state, const std::shared_ptr<detail::ModelState>& owner,
    std::span<const ComponentInstance> instances) {
  // The sets drop repeated handles. Counted twice, one instance of a definition placed twice would
  // compare as 2 > 2 and its copy would be missed. An empty span gives an empty map, not a
  // refusal.
  DefinitionRequests requests;
  for (const ComponentInstance& instance : instances) {
    // An expired handle locks to null, which differs from the non-null `owner` that callers pass,
    // so it is refused as well.
    if (instance.State().lock() != owner) return std::nullopt;
    const ContainerData* data =
        detail::LivePayload<ContainerData>(state, instance.Id(), EntityKind::ComponentInstance);
    if (data == nullptr) return std::nullopt;
    // The first instance of a definition creates its set; later ones join it.
    requests[data->definition].insert(instance.Id());
  }
  return requests;
}

}  // namespace

// --- Reads ---------------------------------------------------------------------------------

std::string Container::Name() const { return Data(*this, Kind()).name; }

std::optional<std::string> Container::PluginData(std::string_view pluginId) const {
  return detail::FindPluginData(Data(*this, Kind()).plugin_data, pluginId);
}

std::map<std::string, std::string> Container::AllPluginData() const {
  return detail::CopyPluginData(Data(*this, Kind()).plugin_data);
}

// Returns a handle built from the stored id and this handle's model reference; the definition's
// record is not read here.
ComponentDefinition Container::Definition() const {
  return ComponentDefinition(State(), Data(*this, Kind()).definition);
}

cgmath::Affine3<double> Container::Transformation() const {
  return Data(*this, Kind()).transformation;
}

std::optional<Material> Container::Material() const {
  return MaterialOf(*this, Data(*this, Kind()));
}

// The Group reads ask for EntityKind::Group outright, where the Container reads use the handle's
// own Kind().
std::string Group::Name() const { return Data(*this, EntityKind::Group).name; }

std::optional<std::string> Group::PluginData(std::string_view pluginId) const {
  return detail::FindPluginData(Data(*this, EntityKind::Group).plugin_data, pluginId);
}

std::map<std::string, std::string> Group::AllPluginData() const {
  return detail::CopyPluginData(Data(*this, EntityKind::Group).plugin_data);
}

ComponentDefinition Group::Definition() const {
  return ComponentDefinition(State(), Data(*this, EntityKind::Group).definition);
}

cgmath::Affine3<double> Group::Transformation() const {
  return Data(*this, EntityKind::Group).transformation;
}

std::optional<Material> Group::Material() const {
  return MaterialOf(*this, Data(*this, EntityKind::Group));
}

// --- Edits ---------------------------------------------------------------------------------

std::expected<void, ModelError> Entity::SetPluginData(ModelOperation& op, std::string_view pluginId,
                                                      std::optional<std::string> data) const {
  auto state = detail::LockEntityForEdit(State(), op, "invalid plugin data operation");
  if (!state) return std::unexpected(std::move(state.error()));
  // A handle that is no longer valid gets the same error as a bad operation, before
  // SetEntityPluginData reaches its own check that the entity resolves.
  if (!IsValid()) return std::unexpected(detail::OperationError("invalid plugin data operation"));
  return detail::SetEntityPluginData(**state, Id(), op.Serial(), pluginId, std::move(data));
}

std::expected<void, ModelError> Container::SetName(ModelOperation& op, std::string name) const {
  auto state = detail::LockEntityForEdit(State(), op, "invalid rename operation");
  if (!state) return std::unexpected(std::move(state.error()));
  // A handle whose id names some other kind of entity has no container to rename.
  detail::ConstRecordPtr record = (*state)->entity_table.Find(Id());
  // Missing and deleted records pass on purpose: SetContainerName finds no live context for them
  // and returns the same error. A live record of another kind must stop here, because that
  // function looks up the context without testing the type and then requires a container payload.
  if (record != nullptr && !record->IsDeleted() && LiveContainer(**state, *this) == nullptr) {
    return std::unexpected(NoParentContext());
  }
  return detail::SetContainerName(**state, Id(), op.Serial(), std::move(name));
}

std::expected<void, ModelError> Container::SetTransformation(
    ModelOperation& op, const cgmath::Affine3<double>& transformation) const {
  auto state = detail::LockEntityForEdit(State(), op, "invalid container operation");
  if (!state) return std::unexpected(std::move(state.error()));
  if (!IsValid()) return std::unexpected(detail::OperationError("invalid container operation"));
  // The kind is tested only for a valid transform. An invalid one goes on to
  // SetContainerTransformation, which refuses it first, so the transform error takes precedence
  // over the missing container.
  if (IsValidTransformation(transformation) && LiveContainer(**state, *this) == nullptr) {
    return std::unexpected(NoParentContext());
  }
  return detail::SetContainerTransformation(**state, Id(), op.Serial(), transformation);
}

std::expected<void, ModelError> Container::Transform(ModelOperation& op,
                                                     const cgmath::Affine3<double>& transformation) const {
  const std::shared_ptr<detail::ModelState> state = State().lock();
  // The payload is tested before the owner lookup, so a dead or mismatched handle gets "invalid
  // container", and only a live container without an owner gets the parent-context error.
  if (!state || LiveContainer(*state, *this) == nullptr) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "invalid container"));
  }
  const std::optional<std::uint64_t> owner = state->FindOwnerContext(Id());
  if (!owner) return std::unexpected(NoParentContext());
  // The span needs a DrawingElement to point at, so the handle is copied into a local that
  // outlives the call.
  const DrawingElement self = *this;
  // Writes nothing itself: the container is handed as a selection of one to the context that owns
  // it, along with `op`.
  return Entities(State(), *owner).TransformEntities(op, std::span(&self, 1), transformation);
}

[[nodiscard]] std::expected<void, ModelError> MakeUnique(ModelOperation& op,
                                           std::span<const ComponentInstance> instances) {
  const ModelError refused = detail::OperationError("invalid component operation");
  const std::shared_ptr<detail::ModelState> state = op.State().lock();
  if (!state || !op.IsActive()) return std::unexpected(refused);
  // The whole request is checked before the first copy, so one foreign or dead instance refuses it
  // with the model unchanged.
  const std::optional<DefinitionRequests> requests = GroupByDefinition(*state, state, instances);
  if (!requests) return std::unexpected(refused);
  // The list is complete before the loop starts, so copies made for one definition do not alter
  // which others are chosen. Each definition gets one call with all its requested ids, not one
  // call per instance.
  for (const auto& [definition, ids] : DefinitionsToCopy(*state, *requests)) {
    detail::CopyDefinitionForInstances(*state, op.Serial(), definition, ids, true);
  }
  return {};
}

std::expected<void, ModelError> ComponentInstance::MakeUnique(ModelOperation& op) const {
  const ComponentInstance self = *this;
  // Qualified because the unqualified name would find this method instead of the free function.
  // The span points at the local copy for the length of the call.
  return model::MakeUnique(op, std::span(&self, 1));
}

std::expected<void, ModelError> Group::MakeUnique(ModelOperation& op) const {
  auto state = detail::LockEntityForEdit(State(), op, "invalid group operation");
  if (!state) return std::unexpected(std::move(state.error()));
  const ContainerData* data =
      detail::LivePayload<ContainerData>(**state, Id(), EntityKind::Group);
  if (data == nullptr) return std::unexpected(detail::OperationError("invalid group operation"));
  // Taken by value so that nothing reads through `data` once the copy starts to change the model.
  const EntityId definition = data->definition;
  // The group itself is one of the placements, so a count of 1 means the definition is already
  // private and the call succeeds without a copy.
  if ((*state)->InstancesOfDefinition(definition).size() > 1) {
    const EntityId group = Id();
    detail::CopyDefinitionForInstances(**state, op.Serial(), definition, std::span(&group, 1),
                                       false);
  }
  return {};
}

bool CanMakeUnique(std::span<const ComponentInstance> instances) {
  // Must come first, as front() on an empty span is undefined.
  if (instances.empty()) return false;
  const std::shared_ptr<detail::ModelState> state = instances.front().State().lock();
  if (!state) return false;
  // Uses the same grouping and count test as MakeUnique but writes nothing and needs no operation.
  // The first instance decides the model, so a mix of models gives no grouping and the answer
  // false.
  const std::optional<DefinitionRequests> requests = GroupByDefinition(*state, state, instances);
  return requests && !DefinitionsToCopy(*state, *requests).empty();
}

}  // namespace model
