// The journal: what one operation or nested writer changed, replayable backward and forward.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Check.h"
#include "model/ChangeCategories.h"
#include "model/Id.h"
#include "model/Scene.h"
#include "model/UnitSettings.h"
#include "model/src/state/Boxed.h"
#include "model/src/state/ChunkedVector.h"
#include "model/src/state/EntityRecordRef.h"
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

/// Entities that existed before the journal; `after` is filled by CaptureAfter. The
/// after-value sits behind a box: an edit journals its records long before a commit captures
/// them, and a large one journals tens of thousands.
struct RecordChange {
  std::optional<EntityRecord> before;
  BoxedOptional<EntityRecord> after;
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

/// The record changes by ascending id, one per id. A writer appends in the order of its
/// writes; the appended entries are sorted in (the first one of an id kept, as the oldest
/// before-value) when the entries are next read, so an edit of many records pays one sort
/// instead of one tree insert per record. Reading is not safe from two threads at once.
class RecordJournal {
 public:
  using value_type = std::pair<EntityId, RecordChange>;
  using iterator = ChunkedVector<value_type>::iterator;
  using const_iterator = ChunkedVector<value_type>::const_iterator;

  /// Adds a change; an older entry of the same id wins.
  void Append(EntityId id, RecordChange change) { entries_.emplace_back(id, std::move(change)); }
  void emplace(EntityId id, RecordChange change) { Append(id, std::move(change)); }

  [[nodiscard]] iterator begin() {
    Settle();
    return entries_.begin();
  }
  [[nodiscard]] iterator end() {
    Settle();
    return entries_.end();
  }
  [[nodiscard]] const_iterator begin() const {
    Settle();
    return std::as_const(entries_).begin();
  }
  [[nodiscard]] const_iterator end() const {
    Settle();
    return std::as_const(entries_).end();
  }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] std::size_t size() const {
    Settle();
    return entries_.size();
  }
  [[nodiscard]] bool contains(EntityId id) const { return Find(id) != nullptr; }
  /// Throws std::out_of_range for an id without an entry.
  [[nodiscard]] const RecordChange& at(EntityId id) const;
  /// Offers every entry to `drop` once, in id order, and drops those it picks; `ahead` is
  /// shown each entry `distance` places before `drop` is, to fetch what `drop` will read.
  template <typename Pick, typename Ahead>
  void EraseIf(Pick drop, Ahead ahead, std::size_t distance) {
    Settle();
    const std::size_t n = entries_.size();
    for (std::size_t i = 0; i < std::min(distance, n); ++i) ahead(entries_[i]);
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (i + distance < n) ahead(entries_[i + distance]);
      if (drop(entries_[i])) continue;
      if (out != i) entries_[out] = std::move(entries_[i]);
      ++out;
    }
    entries_.Truncate(out);
    settled_ = out;
  }
  template <typename Pick>
  void EraseIf(Pick drop) {
    EraseIf(
        drop, [](const value_type&) {}, 0);
  }
  void swap(RecordJournal& other) noexcept {
    entries_.swap(other.entries_);
    std::swap(settled_, other.settled_);
  }

 private:
  [[nodiscard]] const RecordChange* Find(EntityId id) const;
  void Settle() const;

  /// [0, settled_) ascending by id without repeats; the rest in the order appended. In
  /// chunks: the records are large and an edit may save tens of thousands.
  mutable ChunkedVector<value_type> entries_;
  mutable std::size_t settled_ = 0;
};

/// The membership changes by ascending key, one per key and none that ends as it began. A
/// writer appends in the order of its changes; the appended ones are folded in (the first
/// before-value and the last after-value of a key) when the entries are next read. Reading
/// is not safe from two threads at once.
class MembershipJournal {
 public:
  using value_type = std::pair<MembershipKey, MembershipChange>;
  using const_iterator = ChunkedVector<value_type>::const_iterator;

  /// Adds a change that follows every change of the key appended before.
  void Append(const MembershipKey& key, MembershipChange change) { entries_.emplace_back(key, change); }

  [[nodiscard]] const_iterator begin() const {
    Settle();
    return std::as_const(entries_).begin();
  }
  [[nodiscard]] const_iterator end() const {
    Settle();
    return std::as_const(entries_).end();
  }
  [[nodiscard]] bool empty() const {
    Settle();
    return entries_.empty();
  }
  [[nodiscard]] std::size_t size() const {
    Settle();
    return entries_.size();
  }
  /// Nothing appended, not even changes that cancel out; reads nothing.
  [[nodiscard]] bool IsBlank() const { return entries_.empty(); }
  /// The end of the run of entries from `from` on that share its context and list (a
  /// bisection: the entries are in key order); `from` must not be the end.
  [[nodiscard]] const_iterator RunEnd(const_iterator from) const {
    const MembershipKey& key = from->first;
    return std::partition_point(from, end(), [&](const value_type& entry) {
      return entry.first.context == key.context && entry.first.list == key.list;
    });
  }
  void swap(MembershipJournal& other) noexcept {
    entries_.swap(other.entries_);
    std::swap(settled_, other.settled_);
  }

 private:
  void Settle() const;

  /// [0, settled_) ascending by key without repeats; the rest in the order appended. In
  /// chunks: a bulk move journals hundreds of thousands of changes.
  mutable ChunkedVector<value_type> entries_;
  mutable std::size_t settled_ = 0;
};

/// An edit that creates many entities journals two or three of these per entity, so the
/// context, the list and the member flag share one eight-byte slot beside the id.
struct CreatedMembership {
  CreatedMembership(std::uint64_t context, EntityId id, ContextList list, std::uint8_t member)
      : id(id), context(static_cast<std::uint32_t>(context)), list_(static_cast<std::uint8_t>(list)), member(member) {
    CHECK(context <= std::numeric_limits<std::uint32_t>::max(), "context index {} is too large", context);
  }

  [[nodiscard]] ContextList list() const { return static_cast<ContextList>(list_); }

  EntityId id;
  std::uint32_t context;

 private:
  std::uint8_t list_;

 public:
  std::uint8_t member;
};
static_assert(sizeof(CreatedMembership) == 16);

/// Created entities [first, end) that each stand in their kind's list of `context` (and in
/// its element list where the kind belongs there) and in no other list: one entry in place
/// of two or three created memberships per entity.
struct CreatedListRun {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t context = 0;
  friend bool operator==(const CreatedListRun&, const CreatedListRun&) = default;
};

/// The ids a journal touched: those outside its created range, ascending without repeats,
/// and the created range.
struct JournalIds {
  std::vector<std::uint64_t> listed;
  IdRun created;
};

/// Invariants: ids in [created_begin, created_end) never appear in `records` and their list
/// changes go to `created_memberships`; no `memberships` entry has before == after; a saved
/// before-value is never replaced; `created_after` is empty while the journal is applied.
struct Journal {
  std::optional<BeforeAfter<UnitSettings>> unit_settings;
  std::optional<BeforeAfter<std::vector<Scene>>> scenes;
  std::optional<BeforeAfter<SceneTransition>> scene_transition;
  std::map<std::string, PluginDataChange, std::less<>> plugin_data;
  RecordJournal records;
  MembershipJournal memberships;
  std::uint64_t created_begin = 0;
  std::uint64_t created_end = 0;
  std::vector<EntityRecord> created_after;
  std::vector<CreatedMembership> created_memberships;
  /// Created memberships in runs (a committed journal's, see CompactCreatedMemberships);
  /// within the created range, and they take effect before `created_memberships`.
  std::vector<CreatedListRun> created_runs;
  std::vector<std::uint64_t> created_contexts;
  std::vector<std::uint64_t> retired_contexts;
  /// A writer's journal: the mark its saved records carry in ModelState::journal_marks, so
  /// that a record is saved once. 0 for the journals of operations and history entries.
  std::uint32_t writer_mark = 0;

  bool IsEmpty() const;
  bool IsCreated(EntityId id) const { return created_begin <= id.GetValue() && id.GetValue() < created_end; }
  /// Extends the created range by a newly created id, which must follow the range.
  static void AppendCreated(Journal& journal, EntityId id);
  /// Saves `before` for `id`; an entry saved earlier wins.
  void EmplaceRecord(EntityId id, ConstRecordRef before);
  /// Merges a committed nested journal into `parent`; the parent's older values win.
  static void Merge(Journal& parent, Journal&& child);
  /// Fills the after-values from the model's present state.
  static void CaptureAfter(const ModelState& state, Journal& journal);
  /// The ids of every entity the journal created, wrote or moved in or out of a list,
  /// ascending without repeats.
  [[nodiscard]] static std::vector<std::uint64_t> EntityIds(const Journal& journal);
  /// The same ids with the created range kept as one run.
  [[nodiscard]] static JournalIds TouchedIds(const Journal& journal);
  /// Moves the created memberships of every created entity that ends in exactly its kind's
  /// lists of one context into `created_runs`; the rest stay as they are, in their order.
  /// Replaying the journal either way gives the same lists. `state` holds the records as
  /// the journal leaves them.
  static void CompactCreatedMemberships(const ModelState& state, Journal& journal);
  /// Calls `visit(context, list, id)` for every membership of the runs, entity by entity;
  /// the entities' records (their kinds) must be in `state`.
  template <typename Visit>
  static void ForEachRunMembership(const ModelState& state, const Journal& journal, Visit visit) {
    for (const CreatedListRun& run : journal.created_runs) {
      for (std::uint64_t value = run.first; value < run.end; ++value) {
        const EntityId id(value);
        const EntityKind kind = state.RecordAt(id).Kind();
        visit(run.context, ListOfKind(kind), id);
        if (IsInElementList(kind)) visit(run.context, ContextList::Elements, id);
      }
    }
  }
};

}  // namespace model::detail
