// The undo history of one model: the open operation, the writer stack, committed entries
// with the undo position, revision bookkeeping and the limits.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/ChangeCategories.h"
#include "model/Id.h"
#include "model/detail/HistoryLimits.h"
#include "model/src/state/Journal.h"

namespace model::detail {

struct ActiveOperation {
  std::uint64_t serial = 0;
  std::string name;
  Journal changes;
  ChangeCategories categories = 0;
  std::vector<std::uint64_t> contexts;  // ascending, no duplicates
  std::map<std::uint64_t, ChangeCategories> context_categories;
  /// The commit leaves the faces as written, neither checked nor mended: for fixtures built
  /// on purpose as the validator would refuse them.
  bool faces_as_written = false;
};

struct HistoryEntry {
  std::uint64_t revision = 0;
  /// The revision the entry leaves when applied: `revision` until amended.
  std::uint64_t last_revision = 0;
  std::string name;
  Journal changes;
  ChangeCategories categories = 0;
  std::vector<std::uint64_t> contexts;
  std::map<std::uint64_t, ChangeCategories> context_categories;
  std::vector<std::uint64_t> amended;  // revisions of the amends, ascending
  std::uint64_t estimated_bytes = 0;

  /// `revision` or one of the amends' revisions.
  bool HoldsRevision(std::uint64_t r) const;
  /// The last amend's revision, or `revision`.
  std::uint64_t HighestRevision() const { return amended.empty() ? revision : amended.back(); }
};

struct RevisionRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  friend bool operator==(const RevisionRange&, const RevisionRange&) = default;
};

class History {
 public:
  History() = default;
  explicit History(HistoryLimits limits) : limits(limits) {}

  std::uint64_t next_serial = 1;
  std::optional<ActiveOperation> active;
  /// One journal per open mutation writer, innermost last.
  std::vector<Journal> writers;
  /// Entities created and deleted under committed writers, released at the next release.
  std::vector<EntityId> pending_release;
  /// Oldest first. A deque, so that dropping the oldest at the limit moves no other entry.
  std::deque<HistoryEntry> entries;
  /// Entries below are applied (undoable), entries from here on undone (redoable).
  std::uint64_t position = 0;
  std::uint64_t base_revision = 0;
  std::uint64_t dropped_revision = 0;
  /// Revision ranges of undone entries a commit threw away; ascending, not overlapping.
  std::vector<RevisionRange> discarded;
  std::uint64_t total_bytes = 0;
  const HistoryLimits limits;

  /// Throws the undone entries away, remembering their revisions as discarded.
  void DiscardRedo();
  /// Drops the oldest applied entries while more than max_entries are applied, or while the
  /// applied bytes exceed max_bytes and at least three are applied.
  void EnforceLimits();
  void ReestimateEntry(HistoryEntry& entry);
  static std::uint64_t EstimateEntryBytes(const HistoryEntry& entry);
  static std::uint64_t EstimateRecordBytes(ConstRecordRef record);

  bool IsRevisionApplied(std::uint64_t revision) const;
  /// `base_revision` at position 0, else the `last_revision` of the newest applied entry.
  std::uint64_t HistoryRevision() const;
  std::uint64_t AppliedBytes() const;
};

}  // namespace model::detail
