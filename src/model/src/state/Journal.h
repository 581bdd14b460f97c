// The journal: what one operation or nested writer changed, replayable backward and forward.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/Id.h"
#include "model/Scene.h"
#include "model/UnitSettings.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ModelState.h"

namespace model::detail {

template <typename T>
struct BeforeAfter {
  T before;
  T after;
};

struct PluginDataChange {
  std::optional<std::string> before;
  std::optional<std::string> after;
};

/// Entities that existed before the journal; `after` is filled by CaptureAfter.
struct RecordChange {
  std::optional<EntityRecord> before;
  std::optional<EntityRecord> after;
};

struct MembershipKey {
  std::uint64_t context = 0;
  ContextList list = ContextList::Elements;
  EntityId id;
  friend auto operator<=>(const MembershipKey&, const MembershipKey&) = default;
};

struct MembershipChange {
  std::uint8_t before = 0;
  std::uint8_t after = 0;
};

struct CreatedMembership {
  std::uint64_t context = 0;
  ContextList list = ContextList::Elements;
  EntityId id;
  std::uint8_t member = 0;
};

/// Invariants: ids in [created_begin, created_end) never appear in `records` and their list
/// changes go to `created_memberships`; no `memberships` entry has before == after; a saved
/// before-value is never replaced; `created_after` is empty while the journal is applied.
struct Journal {
  std::optional<BeforeAfter<UnitSettings>> unit_settings;
  std::optional<BeforeAfter<std::vector<Scene>>> scenes;
  std::optional<BeforeAfter<SceneTransition>> scene_transition;
  std::map<std::string, PluginDataChange, std::less<>> plugin_data;
  std::map<EntityId, RecordChange> records;
  std::map<MembershipKey, MembershipChange> memberships;
  std::uint64_t created_begin = 0;
  std::uint64_t created_end = 0;
  std::vector<EntityRecord> created_after;
  std::vector<CreatedMembership> created_memberships;
  std::vector<std::uint64_t> created_contexts;
  std::vector<std::uint64_t> retired_contexts;

  bool IsEmpty() const;
  bool IsCreated(EntityId id) const {
    return created_begin <= id.GetValue() && id.GetValue() < created_end;
  }
  /// Extends the created range by a newly created id, which must follow the range.
  static void AppendCreated(Journal& journal, EntityId id);
  /// Saves `before` for `id` unless an entry exists already.
  void EmplaceRecord(EntityId id, const EntityRecord& before);
  /// Merges a committed nested journal into `parent`; the parent's older values win.
  static void Merge(Journal& parent, Journal&& child);
  /// Fills the after-values from the model's present state.
  static void CaptureAfter(const ModelState& state, Journal& journal);
};

}  // namespace model::detail
