// Canonical text of a whole model state, for comparing states in tests: every record
// (tombstones as kind and flag), every context with its lists, owners, model-level lists and
// values, plugin data and the plugin-data byte counts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/src/state/ModelState.h"

namespace model::testing {

inline std::string IdText(EntityId id) {
  return id.IsValid() ? std::to_string(id.GetValue()) : std::string("-");
}

inline std::string OptionalIdText(const std::optional<EntityId>& id) {
  return id ? IdText(*id) : std::string("none");
}

/// Any range of ids: a payload's vector or a context's list.
template <typename Ids>
std::string IdsText(const Ids& ids) {
  std::string text;
  for (EntityId id : ids) text += IdText(id) + ",";
  return text;
}

inline std::string MapText(const detail::PluginDataMap& map) {
  std::string text = "{";
  for (const auto& [key, value] : map) text += key + "=" + value + ";";
  return text + "}";
}

inline std::string PayloadText(const detail::EntityPayload& payload) {
  using namespace detail;
  return detail::VisitPayload(
      [](const auto& p) -> std::string {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, VertexData>) {
          return fmt::format("vertex({},{},{})", p.position.x, p.position.y, p.position.z);
        } else if constexpr (std::is_same_v<T, EdgeData>) {
          return fmt::format("edge({},{},{})", IdText(p.start), IdText(p.end),
                             p.PluginData() ? MapText(*p.PluginData()) : std::string("{}"));
        } else if constexpr (std::is_same_v<T, EdgeUseData>) {
          return fmt::format("use({},{},{},{})", IdText(p.edge), p.reversed, IdText(p.loop),
                             IdText(p.face));
        } else if constexpr (std::is_same_v<T, LoopData>) {
          return fmt::format("loop({}|{})", IdsText(p.edge_uses), IdText(p.face));
        } else if constexpr (std::is_same_v<T, FaceData>) {
          return fmt::format("face({}|{})", IdsText(p.loops), OptionalIdText(p.Material()));
        } else if constexpr (std::is_same_v<T, DefinitionData>) {
          return fmt::format("definition({},{},{})", p.name, p.context, MapText(p.plugin_data));
        } else if constexpr (std::is_same_v<T, EmptyPayload>) {
          return "empty";
        } else {
          return fmt::format("alternative{}", EntityPayload(p).index());
        }
      },
      payload);
}

/// The owner of id `i`: the model state's owner entries, or a test double's plain vector.
inline std::uint64_t OwnerAt(const detail::OwnerContexts& owners, std::uint64_t i) { return owners.Get(i); }
inline std::uint64_t OwnerAt(const std::vector<std::uint64_t>& owners, std::uint64_t i) { return owners[i]; }

/// Records and lists as they stand; an owner vector shorter than the table counts as none.
/// Works on the model state and on any test double with the same members.
template <typename State>
std::string Dump(const State& state) {
  std::string text;
  const std::uint64_t count = state.EntityCount();
  text += fmt::format("entities {}\n", count);
  for (std::uint64_t i = 0; i < count; ++i) {
    detail::ConstRecordRef record = state.RecordAt(EntityId(i));
    const std::uint64_t owner =
        i < state.owner_contexts.size() ? OwnerAt(state.owner_contexts, i) : detail::kNoContext;
    text += fmt::format("  {} {} owner {}: {}\n", i, KindName(record.Kind()),
                        owner == detail::kNoContext ? std::string("none") : std::to_string(owner),
                        record.IsDeleted() ? std::string("deleted") : PayloadText(record.Payload()));
  }
  for (std::uint64_t c = 0; c < state.contexts.size(); ++c) {
    const detail::DrawingContextData& data = state.contexts[c];
    text += fmt::format("context {} {}\n", c, data.alive ? "alive" : "dead");
    for (const auto& list : detail::kContextLists) {
      const auto& ids = data.*list.member;
      if (!ids.empty()) {
        text += fmt::format("  list {}: {}\n", static_cast<std::uint32_t>(list.list), IdsText(ids));
      }
    }
  }
  text += fmt::format("definitions {}\nmaterials {}\nlayers {}\n", IdsText(state.definitions),
                      IdsText(state.materials), IdsText(state.layers));
  text += fmt::format("units {} {} {}\n", state.unit_settings.length_unit,
                      state.unit_settings.decimals, state.unit_settings.show_suffix);
  text += fmt::format("scenes {} transition {} {} {}\n", state.scenes.size(),
                      state.scene_transition.motion, state.scene_transition.glide_time,
                      state.scene_transition.pause_time);
  for (const auto& [key, value] : state.plugin_data) text += fmt::format("plugin {}={}\n", key, value);
  for (const auto& [key, bytes] : state.plugin_data_bytes) {
    text += fmt::format("plugin bytes {}={}\n", key, bytes);
  }
  return text;
}

}  // namespace model::testing
