// The model operation lifecycle: commit, amend, abort and revert of the last commit.
#include "model/ModelOperation.h"

#include <algorithm>
#include <atomic>
#include <ranges>

#include "model/CommitValidation.h"
#include "model/src/edits/CommitMend.h"
#include "model/src/state/Check.h"
#include "model/src/state/History.h"
#include "model/src/state/Journal.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/validation/ModelValidator.h"

namespace model {
namespace {

// Null means commits are not validated afterwards. The holder is shared by all models in the
// process, and it is atomic so that one thread can set it while another commits.
std::atomic<CommitValidationFailure> g_commitValidationFailure{nullptr};

[[nodiscard]] ModelError NoLongerActive() { return detail::OperationError("model operation is no longer active"); }

/// The newest history entry produced `revision` and nothing has been undone since.
bool CanAmend(const detail::ModelState& state, std::uint64_t revision) {
  // With 3 entries and position 2, one step has been undone and amending is refused. The test
  // against 0 matters for an empty history, where position and size are both 0 and would match
  // although there is no newest entry to fold into.
  const detail::History& history = *state.history;
  return state.revision == revision && history.position != 0 && history.position == history.entries.size();
}

/// An operation without a change category must have written nothing that outlives it.
void DiscardEmpty(detail::ModelState& state, detail::ActiveOperation& active) {
  // Records that were both created and deleted within the operation are allowed: every id in the
  // half-open range created_begin to created_end must be deleted by now.
  CHECK(active.changes.records.empty() && active.changes.memberships.empty() &&
            std::ranges::all_of(std::views::iota(active.changes.created_begin, active.changes.created_end),
                                [&](std::uint64_t value) { return state.RecordAt(EntityId(value)).IsDeleted(); }),
        "operation '{}' changed records without a category", active.name);
  state.ReleaseDeletedPayloads(active.changes);
}

// Only the journal is moved out of `active`. Categories and contexts are copied, because
// CommitImpl still builds its change record from them afterwards.
void AppendEntry(detail::History& history, detail::ActiveOperation& active, std::uint64_t revision) {
  detail::HistoryEntry entry;
  entry.revision = revision;
  entry.last_revision = revision;
  entry.name = active.name;
  entry.changes = std::move(active.changes);
  entry.categories = active.categories;
  entry.contexts = active.contexts;
  entry.context_categories = active.context_categories;
  history.entries.push_back(std::move(entry));
}

/// Folds the operation's journal, categories and contexts into the newest entry.
void MergeIntoNewestEntry(detail::ModelState& state, detail::ActiveOperation& active, std::uint64_t revision) {
  detail::History& history = *state.history;
  detail::HistoryEntry& entry = history.entries.back();
  // The old estimate leaves the total before the entry grows, and SettleNewestEntry adds the new
  // one. With a total of 500 and an entry of 120 that becomes 150, the total goes to 380 and then
  // 530. Skipping this would count the entry twice.
  history.total_bytes -= entry.estimated_bytes;
  entry.estimated_bytes = 0;
  // `revision` keeps the number of the first commit. An entry made at 5 and amended at 6 has
  // revision 5, last_revision 6 and 6 in its amended list.
  entry.last_revision = revision;
  entry.amended.push_back(revision);
  detail::Journal::Merge(entry.changes, std::move(active.changes));
  // Captured again over the merged journal, since the capture in CommitImpl covered only the
  // amending operation's own changes.
  detail::Journal::CaptureAfter(state, entry.changes);
  entry.categories |= active.categories;
  std::vector<std::uint64_t> contexts;
  // set_union needs both inputs in ascending order and an output that does not overlap them, hence
  // the separate vector. {1, 3} and {2, 3} give {1, 2, 3}.
  std::ranges::set_union(entry.contexts, active.contexts, std::back_inserter(contexts));
  entry.contexts = std::move(contexts);
  for (const auto& [context, categories] : active.context_categories) {
    entry.context_categories[context] |= categories;
  }
}

/// Frees what the newest entry deleted, counts its bytes and trims the history to its limits.
void SettleNewestEntry(detail::ModelState& state) {
  detail::History& history = *state.history;
  detail::HistoryEntry& newest = history.entries.back();
  // Releasing and compacting come before the estimate, so that the counted bytes are those the
  // entry really keeps. The position moves to the end before the limits are enforced, and `newest`
  // must not be used after that call because trimming can remove entries.
  state.ReleaseDeletedPayloads(newest.changes);
  detail::Journal::CompactCreatedMemberships(state, newest.changes);
  newest.estimated_bytes = detail::History::EstimateEntryBytes(newest);
  history.total_bytes += newest.estimated_bytes;
  history.position = history.entries.size();
  history.EnforceLimits();
}

}  // namespace

void ValidateEveryCommit(CommitValidationFailure onFailure) { g_commitValidationFailure.store(onFailure); }

// Serial 0 marks a handle without an operation, so the destructor of the moved-from object finds
// nothing to abort.
ModelOperation::ModelOperation(ModelOperation&& other) noexcept
    : state_(std::move(other.state_)), serial_(std::exchange(other.serial_, 0)) {}

ModelOperation& ModelOperation::operator=(ModelOperation&& other) noexcept {
  if (this == &other) return *this;
  // The operation this handle already holds is undone first; once the serial is overwritten, no
  // handle could end it. The self-assignment test has to come earlier, or the handle would abort
  // its own operation.
  Abort();
  state_ = std::move(other.state_);
  serial_ = std::exchange(other.serial_, 0);
  return *this;
}

// Leaving scope without a commit rolls the operation back. After a successful commit the serial is
// 0 and this does nothing.
ModelOperation::~ModelOperation() { Abort(); }

bool ModelOperation::IsActive() const {
  const auto state = state_.lock();
  return state && state->IsOperationActive(serial_);
}

bool ModelOperation::HasChanges() const {
  const auto state = state_.lock();
  // `active` may be dereferenced only because IsOperationActive was tested first.
  return state && state->IsOperationActive(serial_) && state->history->active->categories != 0;
}

std::expected<ModelChangeSet, ModelError> ModelOperation::Commit() { return CommitImpl(std::nullopt); }

std::expected<ModelChangeSet, ModelError> ModelOperation::Amend(std::uint64_t revision) { return CommitImpl(revision); }

std::expected<ModelChangeSet, ModelError> ModelOperation::CommitImpl(std::optional<std::uint64_t> amend) {
  const auto state = state_.lock();
  if (!state || !state->IsOperationActive(serial_)) return std::unexpected(NoLongerActive());
  detail::History& history = *state->history;
  // A refusal here leaves the operation active with its changes in place, so the caller can still
  // commit it as an entry of its own or abort it. A failed mend below undoes everything instead.
  if (amend && !CanAmend(*state, *amend)) {
    return std::unexpected(detail::OperationError("cannot amend an intervening history change"));
  }
  // The faces the operation shaped must be ones the validator accepts: mended here, or the
  // whole operation undone.
  if (history.active->categories != 0) {
    if (auto mended = detail::MendShapedFaces(*state); !mended) {
      Abort();
      return std::unexpected(std::move(mended.error()));
    }
  }

  state->UpdateDerivedBounds();
  // The operation moves into a local and the handle is cleared, so a later Abort or the destructor
  // cannot undo what is being committed.
  detail::ActiveOperation active = std::move(*history.active);
  history.active.reset();
  serial_ = 0;

  // Without a category the revision stays the same, no entry is added and the redo entries
  // survive, since DiscardRedo is not reached.
  if (active.categories == 0) {
    DiscardEmpty(*state, active);
    return ModelChangeSet(state_, detail::ChangeRecord::Make(state->revision, state->revision, 0, {}, {}));
  }

  const std::uint64_t r = state->revision;
  history.DiscardRedo();
  detail::Journal::CaptureAfter(*state, active.changes);
  // Must be read before either branch below moves the journal out of `active`.
  detail::JournalIds written = detail::Journal::TouchedIds(active.changes);
  if (amend) {
    MergeIntoNewestEntry(*state, active, r + 1);
  } else {
    AppendEntry(history, active, r + 1);
  }
  SettleNewestEntry(*state);
  // Amend(7) on a model at revision 7 leaves it at 8, so the next amendment has to name 8.
  state->revision = r + 1;

  detail::ChangeRecord changes = detail::ChangeRecord::Make(r, r + 1, active.categories, std::move(active.contexts),
                                                            std::move(active.context_categories));
  changes.entities = std::move(written.listed);
  changes.entity_runs.push_back(written.created);
  state->AccumulateChanges(changes);
  // Validation runs after the commit has taken effect. A problem goes only to the callback;
  // nothing is rolled back and the caller still gets the change set. The pointer is loaded once,
  // so the test and the call use the same value.
  if (const CommitValidationFailure onFailure = g_commitValidationFailure.load()) {
    if (std::optional<ModelError> problem = detail::ValidateModel(*state, detail::HoleCheck::Complete)) {
      onFailure(active.name, *problem);
    }
  }
  return ModelChangeSet(state_, std::move(changes));
}

void ModelOperation::Abort() {
  const auto state = state_.lock();
  if (!state || !state->IsOperationActive(serial_)) {
    serial_ = 0;
    return;
  }
  // The journal is taken out before `active` is reset, which would destroy it, and is then
  // replayed backward.
  detail::Journal journal = std::move(state->history->active->changes);
  state->history->active.reset();
  state->ReplayJournal(journal, detail::ReplayDirection::Backward, detail::ReplayFinish::Finish);
  serial_ = 0;
}

std::expected<void, ModelError> ModelOperation::RevertLastCommitted(std::uint64_t revision) {
  const auto state = state_.lock();
  if (!state || !state->IsOperationActive(serial_)) return std::unexpected(NoLongerActive());
  detail::History& history = *state->history;
  // The commit to revert must be the newest one with nothing undone since, and this operation must
  // have recorded no change and have no open writer.
  if (state->revision != revision || history.position == 0 || history.position != history.entries.size() ||
      history.active->categories != 0 || !history.writers.empty()) {
    return std::unexpected(detail::OperationError("cannot restore an intervening or active edit"));
  }
  const detail::HistoryEntry& entry = history.entries.back();
  const detail::Journal& journal = entry.changes;
  // The steps below restore settings, records and memberships but have none for contexts. Like the
  // refusals above, this returns before the writer exists, so a refused revert has written
  // nothing.
  if (!journal.created_contexts.empty() || !journal.retired_contexts.empty()) {
    return std::unexpected(detail::OperationError("cannot restore an operation that created or retired contexts"));
  }

  // The runs' memberships are read while their records stand, before the deletions.
  std::vector<detail::CreatedMembership> runMemberships;
  detail::Journal::ForEachRunMembership(*state, journal, [&](std::uint64_t context, detail::ContextList list, EntityId id) {
    runMemberships.push_back({context, id, list, 1});
  });
  // Unlike Abort, which replays a journal, this writes the old values as new edits of the current
  // operation. The reverted entry stays in the history.
  detail::MutationWriter writer(*state);
  if (journal.unit_settings) writer.SetUnitSettings(journal.unit_settings->before);
  if (journal.scenes) writer.SetScenes(journal.scenes->before);
  if (journal.scene_transition) writer.SetSceneTransition(journal.scene_transition->before);
  for (const auto& [pluginId, change] : journal.plugin_data) {
    writer.SetModelPluginData(pluginId, change.before);
  }
  for (const auto& [id, change] : journal.records) {
    // A record without a before value did not exist before the commit, so undoing it means
    // deleting it.
    if (change.before) {
      writer.Modify(id) = *change.before;
    } else {
      writer.DeleteEntity(id);
    }
  }
  for (std::uint64_t value = journal.created_begin; value < journal.created_end; ++value) {
    writer.DeleteEntity(EntityId(value));
  }
  // The stored number becomes plain membership: 0 takes the id out of the list, 1 puts it back.
  for (const auto& [key, change] : journal.memberships) {
    writer.SetMember(key.context, key.list, key.id, change.before != 0);
  }
  for (const detail::CreatedMembership& m : runMemberships) writer.SetMember(m.context, m.list(), m.id, false);
  for (const detail::CreatedMembership& m : journal.created_memberships) {
    writer.SetMember(m.context, m.list(), m.id, false);
  }
  for (const auto& [context, categories] : entry.context_categories) {
    state->MarkChanged(serial_, context, categories);
  }
  writer.Commit();
  return {};
}

}  // namespace model
