// Journal merging, capture of after-values, replay in both directions, release of deleted
// payloads and the per-plugin byte counts of plugin data.
#include "model/src/state/Journal.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <ranges>
#include <stdexcept>
#include <utility>

#include "model/src/state/Check.h"
#include "model/src/state/History.h"

namespace model::detail {
namespace {

// Keeps the parent's change when both journals hold one, since its before-value is the older. The
// child's change is dropped whole, its after-value included, so after-values have to be captured
// once the merging is done.
template <typename T>
void MergeOptional(std::optional<T>& parent, std::optional<T>& child) {
  if (child && !parent) parent = std::move(child);
}

}  // namespace

// --- Record and membership journals -------------------------------------------------------

namespace {

// `a < b` for membership keys, compared field by field without the three-way result.
bool KeyBefore(const MembershipKey& a, const MembershipKey& b) {
  if (a.context != b.context) return a.context < b.context;
  if (a.list != b.list) return a.list < b.list;
  return a.id < b.id;
}

}  // namespace

// Brings the entries into strictly ascending id order with one entry per id, which the binary
// search in Find relies on. Appends may come in any order and may repeat an id; the work is put
// off until someone reads, and a second call without appends between returns at once.
void RecordJournal::Settle() const {
  const std::size_t n = entries_.size();
  if (settled_ == n) return;
  // Appended in ascending order after the settled part, as a single pass of writes is.
  bool ascending = settled_ == 0 || entries_[settled_ - 1].first < entries_[settled_].first;
  // Strict comparison also sends a repeated id down the slow path, because one of its two entries
  // must go.
  for (std::size_t i = settled_ + 1; ascending && i < n; ++i) {
    ascending = entries_[i - 1].first < entries_[i].first;
  }
  if (ascending) {
    settled_ = n;
    return;
  }
  // The appended part is sorted as (id, position) keys and merged with the settled part;
  // the first entry of each id, the oldest, is the one kept. The records move once.
  std::vector<std::pair<EntityId, std::size_t>> tail;
  tail.reserve(n - settled_);
  for (std::size_t i = settled_; i < n; ++i) tail.emplace_back(entries_[i].first, i);
  // The position is the second sort key, so among entries of one id the earliest append comes
  // first and take keeps that one.
  std::sort(tail.begin(), tail.end());
  ChunkedVector<value_type> merged;
  // Expects positions in ascending id order and skips an id that is already at the back of the
  // merged list. With settled ids 2, 5, 9 and appended 7, 2, the order taken is 2, 2, 5, 7, 9; the
  // second 2 is dropped and 2, 5, 7, 9 remain.
  auto take = [&](std::size_t position) {
    if (!merged.empty() && merged.back().first == entries_[position].first) return;
    merged.emplace_back(std::move(entries_[position]));
  };
  std::size_t head = 0;
  // Settled entries with an id up to and including the tail's go first. The equal case matters:
  // the settled entry is older than any appended one and has to win.
  for (const auto& [id, position] : tail) {
    while (head < settled_ && entries_[head].first <= id) take(head++);
    take(position);
  }
  while (head < settled_) take(head++);
  entries_ = std::move(merged);
  settled_ = entries_.size();
}

// Settles first, then searches for the lowest entry not below the id. Returns null when there is
// none or its id differs, which covers an empty journal too. Appending and settling may move
// entries, so the pointer should not be held across further writes.
const RecordChange* RecordJournal::Find(EntityId id) const {
  Settle();
  std::size_t low = 0;
  std::size_t high = entries_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (entries_[middle].first < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < entries_.size() && entries_[low].first == id ? &entries_[low].second : nullptr;
}

const RecordChange& RecordJournal::at(EntityId id) const {
  const RecordChange* change = Find(id);
  if (change == nullptr) throw std::out_of_range("the journal holds no change of the record");
  return *change;
}

// Leaves one entry per key in ascending key order, holding the first before-value and the last
// after-value. This differs from the record journal, which drops later entries: here the
// after-value travels with each write and the newest one counts.
void MembershipJournal::Settle() const {
  const std::size_t n = entries_.size();
  if (settled_ == n) return;
  bool ascending = settled_ == 0 || entries_[settled_ - 1].first < entries_[settled_].first;
  if (ascending) {
    // Appended ascending, each a change, as a bulk move of one list after another writes.
    std::optional<MembershipKey> previous;
    // An entry whose before and after are equal fails this test as well, although it may be in
    // order, because only the collapsing pass at the end removes such entries.
    ascending = std::as_const(entries_).AllFrom(settled_, [&](const value_type& entry) {
      const bool next = entry.second.before != entry.second.after && (!previous || KeyBefore(*previous, entry.first));
      previous = entry.first;
      return next;
    });
  }
  if (ascending) {
    settled_ = n;
    return;
  }
  // Writes come in ascending runs (one list at a time), so the runs are merged pairwise,
  // the settled part as the first run. Merging is stable: the changes of one key stay in the
  // order they were made.
  const auto byKey = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  // Holds the start of each run and, last, the entry count; run k spans bounds[k] up to bounds[k +
  // 1]. With 3 settled entries, 9 in all and a descent at 5, it is 0, 3, 5, 9.
  std::vector<std::size_t> bounds;
  if (settled_ > 0) bounds.push_back(0);
  bounds.push_back(settled_);
  for (std::size_t i = settled_ + 1; i < n; ++i) {
    // Only a descent starts a new run, so equal neighbouring keys stay in one run and keep their
    // order.
    if (entries_[i].first < entries_[i - 1].first) bounds.push_back(i);
  }
  bounds.push_back(n);
  const auto at = [this](std::size_t i) { return entries_.begin() + static_cast<std::ptrdiff_t>(i); };
  // Runs that cover apart ranges of keys (one list after another, as a bulk move writes
  // them) only need ordering by their first keys: one move of each entry.
  std::vector<std::size_t> runs(bounds.size() - 1);
  for (std::size_t k = 0; k < runs.size(); ++k) runs[k] = k;
  std::sort(runs.begin(), runs.end(),
            [&](std::size_t a, std::size_t b) { return entries_[bounds[a]].first < entries_[bounds[b]].first; });
  bool apart = true;
  for (std::size_t k = 1; apart && k < runs.size(); ++k) {
    // Compares the last key of one run with the first key of the next, strictly. A key shared by
    // two runs makes this false, which is needed because the sort of the runs is not stable and
    // could put a later change of that key before an earlier one.
    apart = entries_[bounds[runs[k - 1] + 1] - 1].first < entries_[bounds[runs[k]]].first;
  }
  if (apart) {
    ChunkedVector<value_type> ordered;
    for (std::size_t run : runs) {
      for (std::size_t i = bounds[run]; i < bounds[run + 1]; ++i) ordered.emplace_back(std::move(entries_[i]));
    }
    entries_.swap(ordered);
    // A single run is left, so the merge loop below is skipped and the collapsing pass follows
    // directly.
    bounds = {0, n};
  }
  // Each pass merges neighbouring pairs and roughly halves the number of runs: bounds 0, 3, 5, 9
  // become 0, 5, 9 and then 0, 9. Pairing neighbours alone keeps older changes ahead of newer
  // ones.
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged{bounds.front()};
    std::size_t k = 0;
    for (; k + 2 < bounds.size(); k += 2) {
      std::inplace_merge(at(bounds[k]), at(bounds[k + 1]), at(bounds[k + 2]), byKey);
      merged.push_back(bounds[k + 2]);
    }
    // With an odd number of runs the last has no partner; it stays in place and its end is carried
    // to the next pass.
    if (k + 1 < bounds.size()) merged.push_back(bounds.back());
    bounds = std::move(merged);
  }
  // Each key's run becomes its first before-value and last after-value, dropped when equal.
  std::size_t out = 0;
  // Compacts in place. The write position never passes the read position, since a group of one or
  // more entries yields at most one. A member added (0 to 1) and then removed (1 to 0) collapses
  // to 0 to 0 and disappears.
  for (std::size_t i = 0; i < n;) {
    std::size_t last = i;
    while (last + 1 < n && entries_[last + 1].first == entries_[i].first) ++last;
    const MembershipChange change{entries_[i].second.before, entries_[last].second.after};
    if (change.before != change.after) entries_[out++] = {entries_[i].first, change};
    i = last + 1;
  }
  entries_.Truncate(out);
  settled_ = out;
}

// --- Journals ----------------------------------------------------------------------------------

bool Journal::IsEmpty() const {
  return !unit_settings && !scenes && !scene_transition && plugin_data.empty() && records.empty() &&
         memberships.empty() && created_begin == created_end && created_memberships.empty() &&
         created_runs.empty() && created_contexts.empty() && retired_contexts.empty();
}

// Created ids are kept as one half-open range, so they must be appended in ascending order. Gaps
// are allowed but fall inside the range: appending 10 and then 12 gives 10 up to 13, which also
// covers 11.
void Journal::AppendCreated(Journal& journal, EntityId id) {
  if (journal.created_begin == journal.created_end) {
    journal.created_begin = id.GetValue();
  } else {
    CHECK(id.GetValue() >= journal.created_end, "entity {} was appended before the journal's last", id.GetValue());
  }
  journal.created_end = id.GetValue() + 1;
}

void Journal::EmplaceRecord(EntityId id, ConstRecordRef before) {
  // The after-value stays empty until CaptureAfter fills it. A further append for the same id does
  // no harm, as settling keeps the first.
  records.Append(id, RecordChange{before, std::nullopt});
}

// Folds a nested journal into the one around it, with the child's changes counting as the later
// ones. Before-values already in the parent win, and changes to entities the parent created are
// folded into its creations. The child is emptied at the end.
void Journal::Merge(Journal& parent, Journal&& child) {
  MergeOptional(parent.unit_settings, child.unit_settings);
  MergeOptional(parent.scenes, child.scenes);
  MergeOptional(parent.scene_transition, child.scene_transition);
  for (auto& [pluginId, change] : child.plugin_data) {
    // Does nothing when the parent already has a change for this plugin, so the older before-value
    // survives.
    parent.plugin_data.try_emplace(pluginId, std::move(change));
  }

  // Taken before the child's range is joined to the parent's. Without creations in the parent
  // there is nothing to filter out below, and whole containers can be swapped instead of appended
  // entry by entry.
  const bool parentCreatedEmpty = parent.created_begin == parent.created_end;
  if (parent.records.empty() && parentCreatedEmpty) {
    parent.records.swap(child.records);
  } else {
    for (auto& [id, change] : child.records) {
      // An entity the parent created has no earlier record to go back to: replaying the creation
      // moves its whole record out and in, so a change entry would be superfluous.
      if (parent.IsCreated(id)) continue;
      parent.records.Append(id, std::move(change));
    }
  }

  if (parent.memberships.IsBlank() && parentCreatedEmpty) {
    parent.memberships.swap(child.memberships);
  } else {
    for (const auto& [key, change] : child.memberships) {
      if (parent.IsCreated(key.id)) {
        // Only the after-value is kept, since an entity created in the parent stood in no list
        // before it. Pushing at the end keeps the order of joinings and leavings, which the
        // forward replay applies one by one.
        parent.created_memberships.push_back({key.context, key.id, key.list, change.after});
        continue;
      }
      parent.memberships.Append(key, change);
    }
  }

  if (child.created_begin != child.created_end) {
    if (parentCreatedEmpty) {
      parent.created_begin = child.created_begin;
    } else {
      CHECK(child.created_begin >= parent.created_end, "a nested journal's creations must follow its parent's");
    }
    // The two ranges become one: 10 up to 15 and 15 up to 18 give 10 up to 18. Ids in a gap
    // between them count as created as well.
    parent.created_end = child.created_end;
  }

  if (!parent.created_memberships.empty()) {
    parent.created_memberships.insert(parent.created_memberships.end(), child.created_memberships.begin(),
                                      child.created_memberships.end());
  } else {
    parent.created_memberships = std::move(child.created_memberships);
  }
  parent.created_runs.insert(parent.created_runs.end(), child.created_runs.begin(), child.created_runs.end());
  parent.created_contexts.insert(parent.created_contexts.end(), child.created_contexts.begin(),
                                 child.created_contexts.end());
  parent.retired_contexts.insert(parent.retired_contexts.end(), child.retired_contexts.begin(),
                                 child.retired_contexts.end());
  child = Journal{};
}

// Reads the after-values from the model, so it must run while the journal's changes are in force.
// Records of created entities are not copied here; the backward replay moves them into the
// journal.
void Journal::CaptureAfter(const ModelState& state, Journal& journal) {
  if (journal.unit_settings) journal.unit_settings->after = state.unit_settings;
  if (journal.scenes) journal.scenes->after = state.scenes;
  if (journal.scene_transition) journal.scene_transition->after = state.scene_transition;
  for (auto& [pluginId, change] : journal.plugin_data) {
    const auto it = state.plugin_data.find(pluginId);
    // A missing entry is stored as an empty optional, which tells the forward replay to erase the
    // plugin's data.
    change.after = it == state.plugin_data.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  for (auto& [id, change] : journal.records) {
    change.after = EntityRecord(state.RecordAt(id));
    // A deleted record needs no payload to be replayed as deleted, so the copy lets go of it at
    // once.
    if (change.after->IsDeleted()) change.after->SetPayload(EmptyPayload{});
  }
}

namespace {

// The steps of a replay, in the order ReplayJournal takes them. `forward` picks the after-values.

void ReplayModelValues(ModelState& state, const Journal& journal, bool forward) {
  if (journal.unit_settings) {
    state.unit_settings = forward ? journal.unit_settings->after : journal.unit_settings->before;
  }
  if (journal.scenes) state.scenes = forward ? journal.scenes->after : journal.scenes->before;
  if (journal.scene_transition) {
    state.scene_transition = forward ? journal.scene_transition->after : journal.scene_transition->before;
  }
}

void ReplayModelPluginData(ModelState& state, const Journal& journal, bool forward, bool count) {
  for (const auto& [pluginId, change] : journal.plugin_data) {
    const std::optional<std::string>& chosen = forward ? change.after : change.before;
    // Must come before the map is changed, because the size to take off is read from the value
    // still in place. Replacing 10 bytes by 4 takes 10 off the plugin's total and adds 4; an
    // absent value counts 0 both ways.
    if (count) {
      state.CountPluginData(pluginId, state.ModelPluginDataSize(pluginId), false);
      state.CountPluginData(pluginId, chosen ? chosen->size() : 0, true);
    }
    if (chosen) {
      state.plugin_data.insert_or_assign(pluginId, *chosen);
    } else if (const auto it = state.plugin_data.find(pluginId); it != state.plugin_data.end()) {
      state.plugin_data.erase(it);
    }
  }
}

void ReplayContexts(ModelState& state, const Journal& journal, bool forward) {
  auto setAlive = [&state](const std::vector<std::uint64_t>& list, bool alive) {
    for (std::uint64_t context : list) {
      state.contexts[context].alive = alive;
      state.InvalidateContextIndex(context);
    }
  };
  // The order settles contexts that are in both lists, created and retired within one journal.
  // They have to end up dead in both directions, so the step that clears the flag comes last each
  // time.
  if (forward) {
    setAlive(journal.created_contexts, true);
    setAlive(journal.retired_contexts, false);
  } else {
    setAlive(journal.retired_contexts, true);
    setAlive(journal.created_contexts, false);
  }
}

void ReplayRecords(ModelState& state, const Journal& journal, bool forward, bool count) {
  for (const auto& [id, change] : journal.records) {
    RecordRef record = state.RecordAt(id);
    // Reported with the kind the record has before it is overwritten.
    state.OnRecordChanged(id, record.Kind());
    ConstRecordPtr chosen =
        forward ? (change.after ? &*change.after : nullptr) : (change.before ? &*change.before : nullptr);
    // The record is a reference into the model, so its old bytes must be taken off before the
    // assignment below replaces them.
    if (count) {
      state.CountRecordPluginData(record, false);
      if (chosen != nullptr) state.CountRecordPluginData(*chosen, true);
    }
    if (chosen != nullptr) {
      record = *chosen;
    } else {
      // No value for this direction means the entity did not exist on that side of the journal;
      // the record keeps its place and is marked deleted.
      record.SetDeleted(true);
    }
  }
}

// Backward moves the created records out into `created_after`, forward moves them back.
void ReplayCreatedRecords(ModelState& state, Journal& journal, bool forward, bool count) {
  const std::uint64_t createdCount = journal.created_end - journal.created_begin;
  // Creations can only be replayed in alternation: backward fills the saved records and forward
  // uses them up. A second replay in the same direction fails here whenever the created range is
  // not empty.
  CHECK(forward ? journal.created_after.size() == journal.created_end - journal.created_begin
                : journal.created_after.empty(),
        "replaying creations {} needs their records {}", forward ? "forward" : "backward",
        forward ? "in the journal" : "in the model");
  if (!forward) journal.created_after.reserve(createdCount);
  for (std::uint64_t value = journal.created_begin; value < journal.created_end; ++value) {
    const EntityId id(value);
    RecordRef record = state.RecordAt(id);
    state.OnRecordChanged(id, record.Kind());
    if (count) state.CountRecordPluginData(record, false);
    if (forward) {
      // Saved records lie in id order without gaps, so the offset from the start of the range
      // finds the right one.
      record = std::move(journal.created_after[value - journal.created_begin]);
      if (count) state.CountRecordPluginData(record, true);
    } else {
      // Braced initialisation evaluates from left to right, so the kind and the deleted flag are
      // read before the payload is moved out.
      EntityRecord saved{record.Kind(), record.Deleted(), record.TakePayload()};
      if (saved.IsDeleted()) saved.SetPayload(EmptyPayload{});
      journal.created_after.push_back(std::move(saved));
      record.SetDeleted(true);
      record.SetPayload(EmptyPayload{});
    }
  }
  // Drops the moved-from records, so that the next backward replay finds the list empty as the
  // check above demands.
  if (forward) journal.created_after = {};
}

// Entries come in key order, so each (context, list) is one run: its removals leave the list
// in one pass and its insertions are merged in, instead of moving the list once per id.
void ReplayMemberships(ModelState& state, const Journal& journal, bool forward) {
  std::vector<EntityId> removals;
  std::vector<EntityId> insertions;
  // The inner loop advances the iterator past the whole run, which is why this loop has no step of
  // its own. Keys end with the id, so both id lists come out ascending.
  for (auto it = journal.memberships.begin(); it != journal.memberships.end();) {
    const std::uint64_t context = it->first.context;
    const ContextList list = it->first.list;
    removals.clear();
    insertions.clear();
    for (; it != journal.memberships.end() && it->first.context == context && it->first.list == list; ++it) {
      const bool target = (forward ? it->second.after : it->second.before) != 0;
      (target ? insertions : removals).push_back(it->first.id);
    }
    state.RemoveListedMembers(context, list, removals);
    state.InsertMembers(context, list, insertions);
  }
}

void ReplayCreatedMemberships(ModelState& state, const Journal& journal, bool forward) {
  if (forward) {
    Journal::ForEachRunMembership(state, journal, [&](std::uint64_t context, ContextList list, EntityId id) {
      state.ApplyMembership(context, list, id, true);
    });
    // Applied after the runs and in recorded order, because an entity may join, leave and join
    // again; the last entry decides.
    for (const CreatedMembership& m : journal.created_memberships) {
      state.ApplyMembership(m.context, m.list(), m.id, m.member != 0);
    }
    return;
  }
  // Before the journal these entities stood in no list: remove them group by group.
  std::map<std::pair<std::uint64_t, ContextList>, std::vector<EntityId>> groups;
  Journal::ForEachRunMembership(state, journal, [&](std::uint64_t context, ContextList list, EntityId id) {
    groups[{context, list}].push_back(id);
  });
  for (const CreatedMembership& m : journal.created_memberships) {
    groups[{m.context, m.list()}].push_back(m.id);
  }
  for (auto& [where, ids] : groups) {
    // An id can be recorded several times for one list, for example joined and later left, while
    // the removal takes each id once and in ascending order.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    state.RemoveListedMembers(where.first, where.second, ids);
  }
}

// Both flags of every context the journal touched, owners as they now stand.
void FlagReplayedContexts(ModelState& state, const Journal& journal) {
  state.SizeDerivedRecords();
  auto markStale = [&state](std::uint64_t context) {
    // Contexts beyond the sized table are skipped, so a key whose context number has no entry does
    // no harm.
    if (context >= state.derived_records.size()) return;
    state.derived_records[context].stale = true;
    state.derived_records[context].geometry_stale = true;
  };
  for (const auto& [key, change] : journal.memberships) markStale(key.context);
  for (const CreatedMembership& m : journal.created_memberships) {
    if (!IsModelLevelList(m.list())) markStale(m.context);
  }
  for (const CreatedListRun& run : journal.created_runs) markStale(run.context);
  for (std::uint64_t context : journal.created_contexts) markStale(context);
  for (std::uint64_t context : journal.retired_contexts) markStale(context);
  for (const auto& [id, change] : journal.records) {
    // Owners are looked up in the model as replayed, so this has to follow the membership steps.
    // The context an entity left is covered by the membership entries above.
    if (const auto owner = state.FindOwnerContext(id)) markStale(*owner);
  }
  for (std::uint64_t value = journal.created_begin; value < journal.created_end; ++value) {
    if (const auto owner = state.FindOwnerContext(EntityId(value))) markStale(*owner);
  }
}

}  // namespace

// Applies the journal's after-values (forward) or before-values (backward) to the model, one kind
// of change after another. Byte counts, payload release and derived bounds are touched only when
// the caller asks to finish; the stale flags are set in either case.
void ModelState::ReplayJournal(Journal& journal, ReplayDirection direction, ReplayFinish finish) {
  const bool forward = direction == ReplayDirection::Forward;
  const bool finishing = finish == ReplayFinish::Finish;
  // An empty journal changes nothing, so both generations stand still and whatever compares them
  // sees no change.
  if (!journal.IsEmpty()) {
    ++model_generation;
    ++replay_generation;
  }
  ReplayModelValues(*this, journal, forward);
  ReplayModelPluginData(*this, journal, forward, finishing);
  ReplayContexts(*this, journal, forward);
  ReplayRecords(*this, journal, forward, finishing);
  ReplayCreatedRecords(*this, journal, forward, finishing);
  ReplayMemberships(*this, journal, forward);
  ReplayCreatedMemberships(*this, journal, forward);
  FlagReplayedContexts(*this, journal);
  if (finishing) {
    // Released first, so that the bounds of deleted entities are already reset when the derived
    // bounds are updated.
    ReleaseDeletedPayloads(journal);
    UpdateDerivedBounds();
  }
}

// Gives up payloads and bounds of entities that are deleted now, looking at the changed records,
// the created range and the ids waiting in the history. Ids without a record and live records are
// passed over, so the same id may turn up more than once.
void ModelState::ReleaseDeletedPayloads(const Journal& journal) {
  auto release = [this](EntityId id) {
    RecordPtr record = entity_table.Find(id);
    if (record == nullptr || !record->IsDeleted()) return;
    if (record->PayloadIndex() != kEmptyPayloadIndex) record->SetPayload(EmptyPayload{});
    entity_bounds.Reset(id);
  };
  for (const auto& [id, change] : journal.records) release(id);
  for (std::uint64_t value = journal.created_begin; value < journal.created_end; ++value) {
    release(EntityId(value));
  }
  for (EntityId id : history->pending_release) release(id);
  history->pending_release.clear();
}

// Keeps the byte total of a plugin, with an entry present only while the total is above zero.
// Counting 0 bytes returns early and so creates no entry.
void ModelState::CountPluginData(std::string_view pluginId, std::uint64_t bytes, bool add) {
  if (bytes == 0) return;
  auto it = plugin_data_bytes.find(pluginId);
  if (it == plugin_data_bytes.end()) it = plugin_data_bytes.emplace(std::string(pluginId), 0).first;
  if (add) {
    it->second += bytes;
  } else {
    // Takes off no more than is there, since the unsigned total would otherwise wrap round:
    // removing 8 from 5 leaves 0, and the entry is erased below.
    it->second -= std::min(it->second, bytes);
  }
  if (it->second == 0) plugin_data_bytes.erase(it);
}

void ModelState::CountRecordPluginData(ConstRecordRef record, bool add) {
  // Deleted records count as nothing, which lets the replay pass old and new records alike without
  // testing them first.
  if (record.IsDeleted()) return;
  auto countMap = [&](const PluginDataMap& map) {
    for (const auto& [pluginId, data] : map) CountPluginData(pluginId, data.size(), add);
  };
  VisitPayload(
      [&](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        // Edges and faces may have no plugin data at all, hence the test before the map is read;
        // the payloads in the next branch hold the map directly. Other payload types add nothing.
        if constexpr (std::is_same_v<T, EdgeData> || std::is_same_v<T, FaceData>) {
          if (payload.PluginData()) countMap(*payload.PluginData());
        } else if constexpr (std::is_same_v<T, DefinitionData> || std::is_same_v<T, ContainerData> ||
                             std::is_same_v<T, MaterialData>) {
          countMap(payload.plugin_data);
        }
      },
      record.Payload());
}

std::uint64_t ModelState::ModelPluginDataSize(std::string_view pluginId) const {
  const auto it = plugin_data.find(pluginId);
  return it == plugin_data.end() ? 0 : it->second.size();
}

namespace {

// Sorts `ids` by merging its ascending runs pairwise: the list changes come keyed by context
// and list first, so they hold one run per list touched and the merge costs n log(runs).
void MergeAscendingRuns(std::vector<std::uint64_t>& ids) {
  std::vector<std::size_t> bounds{0};
  for (std::size_t i = 1; i < ids.size(); ++i) {
    if (ids[i] < ids[i - 1]) bounds.push_back(i);
  }
  // One run, or no ids at all: already in order, and the second buffer is not needed.
  if (bounds.size() == 1) return;
  bounds.push_back(ids.size());
  std::vector<std::uint64_t> other(ids.size());
  // Each pass writes the merged pairs into the other buffer at the same offsets and swaps the two.
  // The ids 1, 4, 2, 3 have bounds 0, 2, 4 and need a single pass.
  while (bounds.size() > 2) {
    std::vector<std::size_t> merged{0};
    std::size_t run = 0;
    for (; run + 2 < bounds.size(); run += 2) {
      std::merge(ids.begin() + bounds[run], ids.begin() + bounds[run + 1], ids.begin() + bounds[run + 1],
                 ids.begin() + bounds[run + 2], other.begin() + bounds[run]);
      merged.push_back(bounds[run + 2]);
    }
    if (run + 1 < bounds.size()) {
      // The run without a partner must be copied too, because after the swap the other buffer
      // holds the ids and would lack this part.
      std::copy(ids.begin() + bounds[run], ids.begin() + bounds[run + 1], other.begin() + bounds[run]);
      merged.push_back(bounds[run + 1]);
    }
    ids.swap(other);
    bounds = std::move(merged);
  }
}

}  // namespace

// Unites the listed ids with the created range. Both ascend, so the result ascends and an id found
// in both appears once: listed 3, 8 with created 7 up to 10 gives 3, 7, 8, 9.
std::vector<std::uint64_t> Journal::EntityIds(const Journal& journal) {
  JournalIds touched = TouchedIds(journal);
  const auto created = std::views::iota(touched.created.first, touched.created.end);
  std::vector<std::uint64_t> ids;
  ids.reserve(touched.listed.size() + created.size());
  std::ranges::set_union(touched.listed, created, std::back_inserter(ids));
  return ids;
}

JournalIds Journal::TouchedIds(const Journal& journal) {
  // The record ids already ascend; only the list changes of entities outside the created
  // range (keyed by context first) need merging before the two are united.
  JournalIds touched;
  // The maximum keeps the end from falling below the start, so the range can always be walked.
  touched.created = {journal.created_begin, std::max(journal.created_begin, journal.created_end)};
  std::vector<std::uint64_t> written;
  written.reserve(journal.records.size());
  for (const auto& entry : journal.records) written.push_back(entry.first.GetValue());
  std::vector<std::uint64_t> moved;
  moved.reserve(journal.memberships.size());
  for (const auto& entry : journal.memberships) moved.push_back(entry.first.id.GetValue());
  for (const CreatedMembership& membership : journal.created_memberships) {
    // Created entities are left out here because the range already reports them.
    if (!journal.IsCreated(membership.id)) moved.push_back(membership.id.GetValue());
  }
  MergeAscendingRuns(moved);
  // An entity that changed several lists appears once per key; after the merge its copies are
  // neighbours and collapse to one.
  moved.erase(std::ranges::unique(moved).begin(), moved.end());
  if (moved.empty()) {
    touched.listed = std::move(written);
    return touched;
  }
  touched.listed.reserve(written.size() + moved.size());
  std::ranges::set_union(written, moved, std::back_inserter(touched.listed));
  return touched;
}

namespace {

// The lists a created entity of `kind` stands in when it stands where its kind belongs, as
// a bit per list; 0 for kinds the runs do not take.
std::uint32_t KindListBits(EntityKind kind) {
  switch (kind) {
    case EntityKind::Vertex:
    case EntityKind::EdgeUse:
    case EntityKind::Loop: return 1u << static_cast<std::uint32_t>(ListOfKind(kind));
    case EntityKind::Edge:
    case EntityKind::Face:
      // Edges and faces stand in two lists, their own and the elements list, so both bits must be
      // set for a match.
      return (1u << static_cast<std::uint32_t>(ListOfKind(kind))) |
             (1u << static_cast<std::uint32_t>(ContextList::Elements));
    default: return 0;
  }
}

}  // namespace

// Replaces the memberships of regularly placed created entities by ranges of ids. A range stores
// its ids and one context but no lists, so an entity may enter it only when its lists are exactly
// those its kind implies; all others keep their single entries.
void Journal::CompactCreatedMemberships(const ModelState& state, Journal& journal) {
  const std::uint64_t begin = journal.created_begin;
  if (journal.created_memberships.empty() || journal.created_end <= begin) return;
  std::vector<CreatedMembership>& created = journal.created_memberships;
  if (!journal.created_runs.empty()) {
    // An amend's memberships follow the runs: spelled out first, in front, and taken again.
    std::vector<CreatedMembership> spelled;
    ForEachRunMembership(state, journal, [&](std::uint64_t context, ContextList list, EntityId id) {
      spelled.push_back({context, id, list, 1});
    });
    spelled.insert(spelled.end(), created.begin(), created.end());
    created = std::move(spelled);
    journal.created_runs.clear();
  }
  const auto firstCreated =
      std::ranges::find_if(created, [&](const CreatedMembership& m) { return journal.IsCreated(m.id); });
  if (firstCreated == created.end()) return;
  // All runs of one pass share this context, that of the first membership of a created entity.
  // Entities placed elsewhere stay spelled out.
  const std::uint32_t context = firstCreated->context;

  // A bit per list each entity joined; a joining repeated, a leaving or another context
  // sets the top bit, and such an entity keeps its memberships as they are.
  constexpr std::uint32_t kIrregular = 1u << 31;
  std::vector<std::uint32_t> joined(journal.created_end - begin, 0);
  for (const CreatedMembership& m : created) {
    if (!journal.IsCreated(m.id)) continue;
    std::uint32_t& bits = joined[m.id.GetValue() - begin];
    const std::uint32_t bit = 1u << static_cast<std::uint32_t>(m.list());
    // The top bit is in none of the kinds' patterns, so once it is set the comparison below fails
    // for good. An entity that joined a list and left it again is caught this way.
    bits |= m.context != context || m.member != 1 || (bits & bit) != 0 ? kIrregular : bit;
  }
  std::size_t taken = 0;
  for (std::uint64_t i = 0; i < joined.size(); ++i) {
    ConstRecordRef record = state.RecordAt(EntityId(begin + i));
    const bool inRun = !record.IsDeleted() && joined[i] != 0 && joined[i] == KindListBits(record.Kind());
    // From here on the slot is a plain flag, 1 for entities a run has taken, and the filter below
    // reads it as such.
    joined[i] = inRun ? 1 : 0;
    if (!inRun) continue;
    ++taken;
    // Extends the last run when this id follows on directly. If 10, 11 and 13 qualify and 12 does
    // not, the runs are 10 up to 12 and 13 up to 14.
    if (!journal.created_runs.empty() && journal.created_runs.back().end == begin + i) {
      ++journal.created_runs.back().end;
    } else {
      journal.created_runs.push_back({begin + i, begin + i + 1, context});
    }
  }
  if (taken == 0) return;
  const auto stays = [&](const CreatedMembership& m) {
    // The test for a created id comes first, as ids outside the range have no slot in the flags.
    return !journal.IsCreated(m.id) || joined[m.id.GetValue() - begin] == 0;
  };
  std::vector<CreatedMembership> rest;
  rest.reserve(static_cast<std::size_t>(std::ranges::count_if(created, stays)));
  // Copies in the original order, which the forward replay depends on when an entity has several
  // entries for one list.
  for (const CreatedMembership& m : created) {
    if (stays(m)) rest.push_back(m);
  }
  created = std::move(rest);
  journal.created_runs.shrink_to_fit();
}

}  // namespace model::detail
