// The model handle: history queries, undo and redo, operation start and change taking.
#include "model/Model.h"

#include "model/src/state/History.h"
#include "model/src/state/Journal.h"
#include "model/src/state/ModelState.h"

namespace model {

// A null state only skips the bounds update here. The other methods dereference state_ without a
// test, so a usable model needs a non-null one.
Model::Model(std::shared_ptr<detail::ModelState>&& state) : state_(std::move(state)) {
  if (state_) state_->UpdateDerivedBounds();
}

Model Model::CreateEmpty() { return Model(std::make_shared<detail::ModelState>()); }

std::uint64_t Model::GetId() const { return state_->model_id; }
std::uint64_t Model::GetRevision() const { return state_->revision; }
std::uint64_t Model::GetHistoryRevision() const { return state_->history->HistoryRevision(); }

bool Model::IsRevisionApplied(std::uint64_t revision) const {
  return state_->history->IsRevisionApplied(revision);
}

// position splits the history: entries below it are applied, those from it onward are undone.
// While an operation is open neither undo nor redo is offered.
bool Model::CanUndo() const {
  const detail::History& h = *state_->history;
  return !h.active && h.position > 0;
}

bool Model::CanRedo() const {
  const detail::History& h = *state_->history;
  return !h.active && h.position < h.entries.size();
}

std::optional<std::string> Model::GetUndoName() const {
  const detail::History& h = *state_->history;
  if (h.active || h.position == 0) return std::nullopt;
  // With three entries and position 2, undo names entries[1] and redo names entries[2].
  return h.entries[h.position - 1].name;
}

std::optional<std::string> Model::GetRedoName() const {
  const detail::History& h = *state_->history;
  if (h.active || h.position == h.entries.size()) return std::nullopt;
  return h.entries[h.position].name;
}

// Counts the applied entries even while an operation is open, when CanUndo answers false.
std::uint64_t Model::GetUndoCount() const { return state_->history->position; }
std::uint64_t Model::GetUndoMemoryBytes() const { return state_->history->AppliedBytes(); }
const detail::HistoryLimits& Model::GetHistoryLimits() const { return state_->history->limits; }

std::uint64_t Model::PluginDataSize(std::string_view pluginId) const {
  const auto it = state_->plugin_data_bytes.find(pluginId);
  return it == state_->plugin_data_bytes.end() ? 0 : it->second;
}

std::expected<ModelOperation, ModelError> Model::BeginOperation(std::string name) {
  detail::History& h = *state_->history;
  if (h.active) return std::unexpected(detail::OperationError("model operations cannot be nested"));
  if (name.empty()) {
    return std::unexpected(detail::OperationError("model operation name cannot be empty"));
  }
  // The serial is taken only after both checks pass, so a refused call uses none up. Each
  // operation gets its own number, which lets later checks tell a finished operation's handle from
  // the open one.
  const std::uint64_t serial = h.next_serial++;
  h.active.emplace();
  h.active->serial = serial;
  h.active->name = std::move(name);
  return ModelOperation(state_, serial);
}

// Shared body of Undo and Redo; forward means redo. Both refusals come before anything is changed,
// so a failed call leaves position and revision as they were.
std::expected<ModelChangeSet, ModelError> Model::Replay(bool forward) {
  detail::History& h = *state_->history;
  if (h.active) {
    return std::unexpected(detail::OperationError(forward ? "cannot redo during a model operation"
                                                          : "cannot undo during a model operation"));
  }
  if (forward ? h.position == h.entries.size() : h.position == 0) {
    return std::unexpected(ModelError(ModelError::kNothingToUndo,
                                      forward ? "there is no model operation to redo"
                                              : "there is no model operation to undo"));
  }
  // The entry is picked with the old position, before it moves. From position 2, undo takes
  // entries[1] and leaves 1; a redo from there takes entries[1] again and returns to 2.
  detail::HistoryEntry& entry = forward ? h.entries[h.position] : h.entries[h.position - 1];
  if (forward) {
    ++h.position;
  } else {
    --h.position;
  }
  state_->ReplayJournal(entry.changes,
                        forward ? detail::ReplayDirection::Forward : detail::ReplayDirection::Backward,
                        detail::ReplayFinish::Finish);
  h.ReestimateEntry(entry);
  const std::uint64_t r = state_->revision;
  // The revision rises for undo as well as redo: an undo at revision 7 yields 8, and its change
  // set spans 7 to 8.
  state_->revision = r + 1;
  detail::ChangeRecord changes = detail::ChangeRecord::Make(
      r, r + 1, entry.categories, entry.contexts, entry.context_categories);
  detail::JournalIds touched = detail::Journal::TouchedIds(entry.changes);
  changes.entities = std::move(touched.listed);
  changes.entity_runs.push_back(touched.created);
  // Has to come before the return, which moves changes away.
  state_->AccumulateChanges(changes);
  return ModelChangeSet(state_, std::move(changes));
}

std::expected<ModelChangeSet, ModelError> Model::Undo() { return Replay(false); }
std::expected<ModelChangeSet, ModelError> Model::Redo() { return Replay(true); }

std::optional<ModelChangeSet> Model::TakeChanges() {
  // The exchange empties the pending record while taking it, so a second call gives nullopt unless
  // new changes have gathered in between.
  std::optional<detail::ChangeRecord> pending = std::exchange(state_->pending_changes, std::nullopt);
  if (!pending) return std::nullopt;
  return ModelChangeSet(state_, std::move(*pending));
}

void Model::UpdateDerived() { state_->UpdateDerivedBounds(); }

// Context 0 is the root context.
Entities Model::RootContext() const { return Entities(state_, 0); }

}  // namespace model
