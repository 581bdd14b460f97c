// Container transformations and names, and plugin data of entities and of faces and edges.
#include "model/src/entities/ContainerEdits.h"

#include <array>
#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "model/ChangeCategories.h"
#include "model/TransformationCheck.h"
#include "model/src/entities/TypedRead.h"
#include "model/src/state/Check.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"

namespace model {

// Checks and writes the state of containers and the plugin data of entities. Each setter tests its
// input, finds the record, and returns early when the stored value already equals the new one.
// Only then does it open a MutationWriter, change the record that Modify returns, commit, and mark
// a context as changed under the operation's serial. Group, component instance, definition and
// material payloads hold their plugin map directly, while faces and edges share immutable maps
// that are replaced whole.
bool IsValidTransformation(const cgmath::Affine3<double>& transformation) {
  const std::array<double, 12> m = transformation.ToArray();
  for (double value : m) {
    // NaN and infinity are refused in all twelve values, including the last three, which the
    // determinant below does not use.
    if (!std::isfinite(value)) return false;
  }
  // Determinant of the 3×3 part held in the first nine values, three per column.
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[3] * (m[1] * m[8] - m[7] * m[2]) +
                     m[6] * (m[1] * m[5] - m[4] * m[2]);
  // Finite values can still overflow in the products, hence the second finiteness test. The
  // absolute value lets mirroring transforms through. A uniform scale of 1e-4 gives 1e-12 and
  // passes, while 1e-6 gives 1e-18 and is refused.
  return std::isfinite(det) && std::abs(det) > 1e-15;
}

}  // namespace model

namespace model::detail {
namespace {

constexpr ChangeCategories kPlacementCategories = kContainerChange | kTransformChange;

[[nodiscard]] ModelError NoParentContext() {
  return ModelError(ModelError::kInvalidEntity, "container has no parent context");
}

/// The owner context of a live container whose context is alive.
std::optional<std::uint64_t> LiveContainerContext(const ModelState& state, EntityId id) {
  // Tests the record and its context but not the payload type, so a live entity of another kind
  // can also get a context here. Callers must make sure of the type themselves.
  ConstRecordPtr record = state.entity_table.Find(id);
  if (record == nullptr || record->IsDeleted()) return std::nullopt;
  // The bound is tested before the index is used, as the owner number is not taken to be a valid
  // position in `contexts`.
  const std::optional<std::uint64_t> owner = state.FindOwnerContext(id);
  if (!owner || *owner >= state.contexts.size() || !state.contexts[*owner].alive) {
    return std::nullopt;
  }
  return owner;
}

// Serves both the read before an edit and the write on the record from Modify.
ContainerData& ContainerPayload(RecordRef record, EntityId id) { return RequirePayload<ContainerData>(record, id); }

}  // namespace

[[nodiscard]] std::expected<void, ModelError> SetContainerTransformation(
    ModelState& state, EntityId container, std::uint64_t serial,
    const cgmath::Affine3<double>& transformation) {
  if (!IsValidTransformation(transformation)) {
    return std::unexpected(
        ModelError(ModelError::kTransform, "container requires a finite invertible transform"));
  }
  const std::optional<std::uint64_t> context = LiveContainerContext(state, container);
  if (!context) return std::unexpected(NoParentContext());
  // The comparison comes before the writer exists, so setting an equal transform succeeds without
  // a write or a change mark.
  if (ContainerPayload(state.RecordAt(container), container).transformation == transformation) {
    return {};
  }
  MutationWriter writer(state);
  ContainerPayload(writer.Modify(container), container).transformation = transformation;
  writer.Commit();
  // `context` was looked up before the write, and the mark is set only after the commit.
  state.MarkChanged(serial, *context, kPlacementCategories);
  return {};
}

[[nodiscard]] std::expected<void, ModelError> SetContainerName(ModelState& state, EntityId container,
                                                 std::uint64_t serial, std::string name) {
  const std::optional<std::uint64_t> context = LiveContainerContext(state, container);
  if (!context) return std::unexpected(NoParentContext());
  // Compared while `name` still holds its text; it is moved from only once a write is certain.
  if (ContainerPayload(state.RecordAt(container), container).name == name) return {};
  MutationWriter writer(state);
  ContainerPayload(writer.Modify(container), container).name = std::move(name);
  writer.Commit();
  state.MarkChanged(serial, *context, kNameChange);
  return {};
}

namespace {

// The plugin-data map of a group, component instance, definition or material; null for any
// other payload.
template <typename Payload>
auto* EntityPluginMap(Payload& payload) {
  using Map = std::conditional_t<std::is_const_v<Payload>, const PluginDataMap, PluginDataMap>;
  // Follows the constness of `Payload`: a const payload gives a read-only map for the comparison,
  // a mutable one gives the map to edit.
  Map* map = nullptr;
  VisitPayload(
      [&](auto& alternative) {
        using T = std::remove_cvref_t<decltype(alternative)>;
        // The branch has to be `if constexpr`, because the lambda is compiled for each payload
        // alternative and those outside this list need not have a `plugin_data` member.
        if constexpr (std::is_same_v<T, ContainerData> || std::is_same_v<T, DefinitionData> ||
                      std::is_same_v<T, MaterialData>) {
          map = &alternative.plugin_data;
        }
      },
      payload);
  return map;
}

// Stores `data` under `pluginId`, or removes the entry when there is no data.
void ApplyPluginData(PluginDataMap& map, std::string_view pluginId, std::optional<std::string> data) {
  // An empty string counts as data and is stored; only a missing optional removes the entry.
  // Removing an unknown id does nothing.
  if (data) {
    map.insert_or_assign(std::string(pluginId), std::move(*data));
  } else if (const auto it = map.find(pluginId); it != map.end()) {
    map.erase(it);
  }
}

}  // namespace

[[nodiscard]] std::expected<void, ModelError> SetEntityPluginData(ModelState& state, EntityId id,
                                                    std::uint64_t serial,
                                                    std::string_view pluginId,
                                                    std::optional<std::string> data) {
  if (pluginId.empty()) {
    return std::unexpected(OperationError("plugin data needs a plugin id"));
  }
  ConstRecordPtr record = state.entity_table.Find(id);
  // Only the null case is settled here, because the payload is read next. Deletion is tested
  // further down, so an entity of an unsupported type gets the type error even when it is deleted.
  CheckEntityResolves(record != nullptr, id);

  const PluginDataMap* map = EntityPluginMap(record->Payload().Get());
  if (map == nullptr) {
    return std::unexpected(
        OperationError("only groups, components, definitions and materials hold plugin data"));
  }
  std::uint64_t context = 0;
  // A deleted container already ends here with the parent-context error, which leaves the deletion
  // check below to definitions and materials.
  if (record->Holds<ContainerData>()) {
    const std::optional<std::uint64_t> owner = LiveContainerContext(state, id);
    if (!owner) return std::unexpected(NoParentContext());
    context = *owner;
  }
  CheckEntityResolves(!record->IsDeleted(), id);

  const auto found = map->find(pluginId);
  // Without an entry, only a removal is a no-op; with one, only equal data is. If "a" is stored,
  // setting "a" returns here, while setting "b" or passing no data goes on to write.
  if (found == map->end() ? !data : (data && found->second == *data)) return {};

  MutationWriter writer(state);
  // The map is looked up again in the record that Modify returns, since `map` is read-only and
  // belongs to the record as it was before the edit.
  ApplyPluginData(*EntityPluginMap(writer.Modify(id).MutablePayload().Get()), pluginId, std::move(data));
  writer.Commit();
  state.MarkChanged(serial, context, kNameChange);
  return {};
}

[[nodiscard]] std::expected<void, ModelError> SetElementPluginData(ModelState& state, EntityId id,
                                                     std::uint64_t serial,
                                                     std::string_view pluginId,
                                                     std::optional<std::string> data) {
  if (pluginId.empty()) {
    return std::unexpected(OperationError("plugin data needs a plugin id"));
  }
  ConstRecordPtr record = state.entity_table.Find(id);
  CheckEntityResolves(record != nullptr && !record->IsDeleted(), id);
  // Points at the record's shared map pointer, which may itself be null when the element has no
  // plugin data.
  const SharedPluginData* current = nullptr;
  if (const auto* edge = record->If<EdgeData>()) {
    current = &edge->PluginData();
  } else if (const auto* face = record->If<FaceData>()) {
    current = &face->PluginData();
  } else {
    return std::unexpected(OperationError("only faces and edges hold this plugin data"));
  }

  // Compares two optionals, so removing an absent entry also counts as equal and returns without
  // building a map.
  if (FindSharedPluginData(*current, pluginId) == data) return {};

  // The whole map is copied because other records may hold the same one; changing it in place
  // would change their data too.
  PluginDataMap map = *current ? **current : PluginDataMap{};
  ApplyPluginData(map, pluginId, std::move(data));
  // Removing the last entry stores null rather than an empty map.
  SharedPluginData replacement =
      map.empty() ? nullptr : std::make_shared<const PluginDataMap>(std::move(map));

  MutationWriter writer(state);
  EntityPayload& payload = writer.Modify(id).MutablePayload();
  if (auto* edge = std::get_if<EdgeData>(&payload)) {
    edge->SetPluginData(std::move(replacement));
  } else {
    // Cannot fail, since anything but an edge or a face was refused above.
    std::get<FaceData>(payload).SetPluginData(std::move(replacement));
  }
  writer.Commit();
  // An element without an owner context still keeps its new data; only the change mark is left
  // out.
  if (const std::optional<std::uint64_t> owner = state.FindOwnerContext(id)) {
    state.MarkChanged(serial, *owner, kNameChange);
  }
  return {};
}

// A stored empty string comes back as a present value, distinct from no entry, and the equality
// test in SetElementPluginData depends on that.
std::optional<std::string> FindSharedPluginData(const SharedPluginData& data,
                                                std::string_view pluginId) {
  if (!data) return std::nullopt;
  const auto it = data->find(pluginId);
  if (it == data->end()) return std::nullopt;
  return it->second;
}

}  // namespace model::detail
