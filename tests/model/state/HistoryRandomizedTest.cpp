// Long random sequences of edits, nested and abandoned writers, commits, amends, aborts,
// undo and redo, checked after every step against a naive reference model.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/Model.h"
#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/support/Dump.h"

namespace model {
namespace {

using detail::ConstRecordPtr;
using detail::ConstRecordRef;
using detail::ContextList;
using detail::EntityRecord;
using detail::RecordPtr;
using detail::RecordRef;

// Owner of a record that stands in no context: Create starts with it, Remove puts it back, and
// padded tombstones carry it.
constexpr std::uint64_t kNone = detail::kNoContext;

// One builder serves both the writer and the reference, so the fields left at their defaults are
// the same on both sides.
detail::EdgeData EdgeBetween(EntityId a, EntityId b) {
  detail::EdgeData edge;
  edge.start = a;
  edge.end = b;
  return edge;
}

detail::DefinitionData DefinitionOf(std::string name, std::uint64_t context) {
  detail::DefinitionData definition;
  definition.name = std::move(name);
  definition.context = context;
  return definition;
}

/// The reference: plain vectors edited by the simplest code that can be right.
struct RefState {
  // An EntityId's value is its index here. Deleting only sets the record's flag, so later ids keep
  // their places.
  std::vector<EntityRecord> records;
  // Runs parallel to records: wherever a record is pushed, an owner is pushed with it.
  std::vector<std::uint64_t> owner_contexts;
  // Starts with context 0 alone. RetireDefinition only kills contexts made for definitions, so
  // context 0 stays alive and there is one to pick at every edit.
  std::vector<detail::DrawingContextData> contexts = std::vector<detail::DrawingContextData>(1);
  detail::IdList definitions;
  std::vector<EntityId> materials;
  std::vector<EntityId> layers;
  UnitSettings unit_settings;
  std::vector<Scene> scenes;
  SceneTransition scene_transition;
  std::map<std::string, std::string, std::less<>> plugin_data;
  // Derived from plugin_data and the edges, and filled only on the copy that RefDump takes; in
  // ref_ and the snapshots it is not kept up to date.
  std::map<std::string, std::uint64_t, std::less<>> plugin_data_bytes;

  std::uint64_t EntityCount() const { return records.size(); }
  ConstRecordRef RecordAt(EntityId id) const { return records[id.GetValue()]; }

  // Definitions form one list for the whole model, whichever context is passed, but the context is
  // indexed first and so must exist. An unexpected list fails the test and returns guides only to
  // have something to refer to.
  detail::IdList& List(std::uint64_t context, ContextList list) {
    auto& c = contexts[context];
    switch (list) {
      case ContextList::Elements: return c.elements;
      case ContextList::Vertices: return c.vertices;
      case ContextList::Edges: return c.edges;
      case ContextList::EdgeUses: return c.edge_uses;
      case ContextList::Loops: return c.loops;
      case ContextList::Faces: return c.faces;
      case ContextList::Definitions: return definitions;
      default: ADD_FAILURE() << "list not used by the reference"; return c.guides;
    }
  }

  // The new id is the old record count, so entities must be created here in the same order as by
  // the writer for the ids to agree. The record stands in no list until Add.
  EntityId Create(EntityKind kind, detail::EntityPayload payload) {
    records.push_back(EntityRecord{kind, 0, std::move(payload)});
    owner_contexts.push_back(kNone);
    return EntityId(records.size() - 1);
  }
  void Add(std::uint64_t context, ContextList list, EntityId id) {
    // Edited as a plain vector and stored back whole.
    std::vector<EntityId> ids = List(context, list).ToVector();
    // Inserting at the upper bound keeps the list ascending. An id that is already there would be
    // listed twice.
    ids.insert(std::upper_bound(ids.begin(), ids.end(), id), id);
    List(context, list) = std::move(ids);
    // Ownership follows the list of the entity's own kind. An edge is in both Edges and Elements,
    // and only Edges sets its owner; a definition keeps kNone.
    if (list != ContextList::Elements && list != ContextList::Definitions) {
      owner_contexts[id.GetValue()] = context;
    }
  }
  void Remove(std::uint64_t context, ContextList list, EntityId id) {
    std::vector<EntityId> ids = List(context, list).ToVector();
    std::erase(ids, id);
    List(context, list) = std::move(ids);
    // The owner is cleared only if it is still this context, and the Elements and Definitions
    // lists leave it alone, as in Add.
    if (list != ContextList::Elements && list != ContextList::Definitions &&
        owner_contexts[id.GetValue()] == context) {
      owner_contexts[id.GetValue()] = kNone;
    }
  }

  /// Recomputes the plugin-data byte counts from scratch.
  void CountPluginBytes() {
    // Clearing first keeps a second count from adding to the first.
    plugin_data_bytes.clear();
    auto add = [&](const std::string& key, std::size_t n) {
      // Empty values make no entry: values of 3, 4 and 0 bytes under one key count 7, and a key
      // with only empty values is absent.
      if (n != 0) plugin_data_bytes[key] += n;
    };
    for (const auto& [key, value] : plugin_data) add(key, value.size());
    for (ConstRecordRef record : records) {
      // A deleted record still has its payload here, so it must be skipped or its bytes would go
      // on counting.
      if (record.IsDeleted()) continue;
      if (const auto* edge = record.If<detail::EdgeData>();
          edge != nullptr && edge->PluginData()) {
        for (const auto& [key, value] : *edge->PluginData()) add(key, value.size());
      }
    }
  }
};

/// Context indexes are never reused: contexts made since `snapshot` stay, dead and empty.
RefState WithDeadContexts(RefState snapshot, const RefState& current) {
  while (snapshot.contexts.size() < current.contexts.size()) {
    snapshot.contexts.emplace_back().alive = false;
  }
  return snapshot;
}

/// `snapshot` as the model shows it after a backward or forward replay: ids it lacks stay
/// as tombstones of their current kind.
RefState WithTombstones(RefState snapshot, const RefState& current) {
  // The snapshot comes in by value, so the stored one is untouched and ref_ can be passed as
  // current while being assigned. With 5 records in the snapshot and 8 in current, ids 5, 6 and 7
  // are added as deleted, empty records, and the next new id is 8 on both sides.
  snapshot = WithDeadContexts(std::move(snapshot), current);
  for (std::size_t i = snapshot.records.size(); i < current.records.size(); ++i) {
    snapshot.records.push_back(EntityRecord{current.records[i].kind, 1, detail::EmptyPayload{}});
    snapshot.owner_contexts.push_back(kNone);
  }
  return snapshot;
}

// Takes a copy because the byte counts are written into it just before dumping.
std::string RefDump(RefState state) {
  state.CountPluginBytes();
  return testing::Dump(state);
}

/// The dump without what leaves no change categories behind: tombstones of ids from `base`
/// on and dead, empty contexts made since `base` (by writers that were abandoned).
std::string SignificantDump(RefState state, const RefState& base) {
  std::vector<EntityRecord> kept;
  for (std::size_t i = 0; i < state.records.size(); ++i) {
    // Ids that base already had are kept even when deleted, since deleting them is a real change.
    // With 5 records in base and 8 in state, a deleted id 6 is dropped and 7 records remain.
    if (i < base.records.size() || !state.records[i].IsDeleted()) kept.push_back(state.records[i]);
  }
  if (kept.size() != state.records.size()) {
    // Created-and-deleted entities stand in no list, so dropping them keeps the lists valid.
    state.records = std::move(kept);
    // Only the length is cut. If every record added since base was dropped, the owners left are
    // those of base's ids.
    state.owner_contexts.resize(state.records.size());
  }
  // Works from the back and stops at the first context that is alive or holds vertices or edges,
  // so a dead context in front of a live one stays in the dump.
  while (state.contexts.size() > base.contexts.size() && !state.contexts.back().alive &&
         state.contexts.back().vertices.empty() && state.contexts.back().edges.empty()) {
    state.contexts.pop_back();
  }
  return RefDump(std::move(state));
}

/// Whether the change from `before` to `after` reports change categories.
bool Reports(const RefState& before, const RefState& after) {
  // With itself as base, before loses nothing, so this compares the full earlier dump with the
  // later one less its leftovers.
  return SignificantDump(before, before) != SignificantDump(after, before);
}

// Drives the model and ref_ through the same random steps. entries_ mirrors the history: those
// below position_ can be undone, those from position_ on can be redone.
class RandomHistory {
 public:
  explicit RandomHistory(std::uint64_t seed)
      : model_(Model::CreateEmpty()), state_(*model_.State()), rng_(seed) {}

  void Run(int steps) {
    initial_ = ref_;
    // A failed ASSERT returns only from the function it stands in, so the loop has to look for
    // fatal failures itself.
    for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
      SCOPED_TRACE(step);
      Step();
      Verify();
    }
    if (::testing::Test::HasFatalFailure()) return;
    // An operation left open would have Undo refused, so it is closed before the history is
    // unwound.
    if (op_) Abort();
    Verify();
    // Undo everything: the live state is the first one again.
    while (model_.CanUndo()) {
      ASSERT_TRUE(model_.Undo().has_value());
      // The decrement comes first: at position 3 this takes entry 2, the last one applied, and
      // restores its state from before the operation.
      ref_ = WithTombstones(entries_[--position_].before, ref_);
      ++revision_;
      Verify();
    }
    // Ids used up on the way remain as tombstones, so the first state is padded before it is
    // compared; the next check drops them and expects the bare first state.
    EXPECT_EQ(RefDump(WithTombstones(initial_, ref_)), testing::Dump(state_));
    EXPECT_EQ(SignificantDump(ref_, initial_), SignificantDump(initial_, initial_));
    // Redo everything: the state after the last entry.
    while (model_.CanRedo()) {
      ASSERT_TRUE(model_.Redo().has_value());
      ref_ = WithTombstones(entries_[position_++].after, ref_);
      ++revision_;
      Verify();
    }
    if (!entries_.empty()) {
      EXPECT_EQ(RefDump(WithTombstones(entries_.back().after, ref_)), testing::Dump(state_));
    }
  }

  /// How often each kind of step took effect, so the test can tell that all were driven.
  struct Counts {
    int commits = 0, amends = 0, reverts = 0, aborts = 0, abandoned = 0, nested = 0, undos = 0,
        redos = 0, fills = 0;
  };
  const Counts& counts() const { return counts_; }

 private:
  // One undo step as whole states. changed_contexts is set when the operation made or retired a
  // context, which is when reverting it must be refused.
  struct RefEntry {
    RefState before;
    RefState after;
    bool changed_contexts = false;
  };
  // A writer still open, with the reference as it stood at opening in case it is abandoned. The
  // flags also gather what committed nested writers pass up.
  struct OpenWriter {
    std::unique_ptr<detail::MutationWriter> writer;
    RefState at_open;
    bool reported = false;
    bool changed_contexts = false;
  };

  // Gives 0 to n - 1. n must be above zero, so callers check that a list has items before picking
  // from it.
  int Roll(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  // Multiples of one eighth from -125 to 125 (a roll of 0 gives -125, 2000 gives 125), which a
  // double holds exactly.
  double Coordinate() { return static_cast<double>(Roll(2001) - 1000) / 8.0; }
  // One letter repeated 0 to 11 times. The empty text matters: it is a present value that adds no
  // bytes.
  std::string Text() { return std::string(static_cast<std::size_t>(Roll(12)), "xyzw"[Roll(4)]); }

  void Verify() {
    ASSERT_EQ(RefDump(ref_), testing::Dump(state_));
    ASSERT_EQ(model_.GetRevision(), revision_);
    ASSERT_EQ(model_.GetUndoCount(), position_);
    // Redo is expected to be unavailable while an operation is open, even with entries ahead; the
    // undo count stays the same.
    ASSERT_EQ(model_.CanRedo(), !op_ && position_ < entries_.size());
  }

  // With no operation open, 20 outcomes split into 3 undo, 3 redo, 2 revert and 12 begin. With one
  // open, 40 split into 24 edits, 6 commit, 3 amend, 3 abort, 2 refused undo and 2 dropped
  // handles.
  void Step() {
    if (!op_) {
      const int roll = Roll(20);
      if (roll < 3) return Undo();
      if (roll < 6) return Redo();
      if (roll < 8) return BeginAndRevert();
      op_.emplace(*model_.BeginOperation("step"));
      op_begin_ = ref_;
      op_changed_ = false;
      op_contexts_ = false;
      return;
    }
    const int roll = Roll(40);
    if (roll < 24) return WriterBlock(0);
    if (roll < 30) return Commit();
    if (roll < 33) return Amend();
    if (roll < 36) return Abort();
    if (roll < 38) {
      // Undo inside an open operation must fail and change nothing; the Verify after this step
      // checks the second part.
      const auto refused = model_.Undo();
      ASSERT_FALSE(refused.has_value());
      EXPECT_EQ(refused.error().code, model::ModelErrorCode::kInvalidOperation);
      return;
    }
    // Dropping the handle abandons the operation like Abort.
    ref_ = WithTombstones(op_begin_, ref_);
    op_.reset();
  }

  void Undo() {
    const auto result = model_.Undo();
    ASSERT_EQ(result.has_value(), position_ > 0);
    if (!result) {
      EXPECT_EQ(result.error().code, model::ModelErrorCode::kNothingToUndo);
      return;
    }
    EXPECT_EQ(result->RevisionBefore(), revision_);
    ref_ = WithTombstones(entries_[--position_].before, ref_);
    // Undo moves the revision forward like any other change, so a revision number does not come
    // back.
    ++revision_;
    ++counts_.undos;
  }

  void Redo() {
    const auto result = model_.Redo();
    ASSERT_EQ(result.has_value(), position_ < entries_.size());
    if (!result) return;
    ref_ = WithTombstones(entries_[position_++].after, ref_);
    ++revision_;
    ++counts_.redos;
  }

  void BeginAndRevert() {
    // Reverting needs a last committed entry with nothing undone after it; otherwise the step does
    // nothing.
    if (position_ == 0 || position_ != entries_.size()) return;
    op_.emplace(*model_.BeginOperation("adjust"));
    op_begin_ = ref_;
    op_contexts_ = false;
    const auto reverted = op_->RevertLastCommitted(revision_);
    // A refused revert leaves the operation open and unchanged, so later steps go on editing in
    // it.
    ASSERT_EQ(reverted.has_value(), !entries_.back().changed_contexts);
    if (!reverted) {
      EXPECT_EQ(reverted.error().message, "cannot restore an operation that created or retired contexts");
      op_changed_ = false;
      return;
    }
    // Only the live state goes back. entries_ and position_ stay as they are, because the
    // operation is still open and may be committed, amended or aborted by a later step.
    ref_ = WithTombstones(entries_.back().before, ref_);
    ++counts_.reverts;
    // Whether the revert recorded categories depends on the entry's own context categories,
    // which the reference does not keep; a real change must be seen, though.
    op_changed_ = op_->HasChanges();
    if (Reports(op_begin_, ref_)) {
      ASSERT_TRUE(op_changed_);
    }
  }

  void Commit() {
    const auto result = op_->Commit();
    ASSERT_TRUE(result.has_value());
    if (op_changed_) {
      // A new entry discards those that could be redone. With 5 entries and position 3, entries 3
      // and 4 go, the new one becomes entry 3 and the position 4.
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position_), entries_.end());
      entries_.push_back({op_begin_, ref_, op_contexts_});
      position_ = entries_.size();
      EXPECT_EQ(result->RevisionAfter(), revision_ + 1);
      ++revision_;
      ++counts_.commits;
    } else {
      // Committing an operation without changes succeeds, but makes no entry and leaves the
      // revision and the redo entries alone.
      EXPECT_EQ(result->RevisionBefore(), result->RevisionAfter());
    }
    op_.reset();
  }

  void Amend() {
    const auto result = op_->Amend(revision_);
    const bool allowed = position_ > 0 && position_ == entries_.size();
    ASSERT_EQ(result.has_value(), allowed);
    if (!allowed) {
      EXPECT_EQ(result.error().message, "cannot amend an intervening history change");
      EXPECT_TRUE(op_->IsActive());
      // A refused amend keeps the operation open, so op_ is not reset here.
      return;
    }
    if (op_changed_) {
      // The last entry keeps its before and takes a new after, so one undo takes back both
      // operations. The position stays, the revision rises, and a context change in either
      // operation marks the entry.
      entries_.back().after = ref_;
      entries_.back().changed_contexts = entries_.back().changed_contexts || op_contexts_;
      ++revision_;
      ++counts_.amends;
    }
    op_.reset();
  }

  void Abort() {
    ++counts_.aborts;
    op_->Abort();
    // Ids handed out in the aborted operation are not given out again; they stay as tombstones.
    ref_ = WithTombstones(op_begin_, ref_);
    op_.reset();
  }

  // Nests to depth 3, so up to four writers are open at once. Each block pops the writer it
  // pushed, which makes writers_.back() the block's own writer again once a nested block returns.
  void WriterBlock(int depth) {
    writers_.push_back({std::make_unique<detail::MutationWriter>(state_), ref_});
    const int edits = 1 + Roll(3);
    for (int i = 0; i < edits && !::testing::Test::HasFatalFailure(); ++i) {
      if (depth < 3 && Roll(5) == 0) {
        WriterBlock(depth + 1);
      } else {
        Edit(*writers_.back().writer);
      }
    }
    // Taken off the stack before it is committed, so that writers_.back() below is the parent.
    OpenWriter top = std::move(writers_.back());
    writers_.pop_back();
    if (Roll(6) == 0) {
      ++counts_.abandoned;
      top.writer.reset();  // abandoned: rolls back and cuts the table back
      // Unlike an aborted operation, an abandoned writer leaves no tombstones: its ids are given
      // out again, and only its contexts remain, dead. Its flags are dropped with it.
      ref_ = WithDeadContexts(std::move(top.at_open), ref_);
      return;
    }
    top.writer->Commit();
    if (!writers_.empty()) ++counts_.nested;
    // Creating or retiring a context always reports, even when nothing else is left of it.
    top.reported = top.reported || top.changed_contexts || Reports(top.at_open, ref_);
    // The parent inherits the flags because its own comparison may show nothing: if a nested
    // writer adds a vertex and the parent deletes it, the states agree, yet a change was reported.
    if (!writers_.empty()) {
      writers_.back().reported = writers_.back().reported || top.reported;
      writers_.back().changed_contexts = writers_.back().changed_contexts || top.changed_contexts;
    } else {
      op_changed_ = op_changed_ || top.reported;
      op_contexts_ = op_contexts_ || top.changed_contexts;
    }
  }

  // --- Edits, applied to the writer and to the reference alike ------------------------------

  std::vector<std::uint64_t> LiveContexts() const {
    std::vector<std::uint64_t> result;
    for (std::uint64_t c = 0; c < ref_.contexts.size(); ++c) {
      if (ref_.contexts[c].alive) result.push_back(c);
    }
    return result;
  }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Roll(static_cast<int>(items.size())))];
  }
  EntityId Pick(const detail::IdList& items) {
    return *std::next(items.begin(), Roll(static_cast<int>(items.size())));
  }
  // Scans every record, trading speed for being plainly right. Uses of deleted faces are
  // themselves deleted and do not count.
  bool EdgeHasFace(EntityId edge) const {
    for (ConstRecordRef r : ref_.records) {
      const auto* use = r.If<detail::EdgeUseData>();
      if (!r.IsDeleted() && use != nullptr && use->edge == edge) return true;
    }
    return false;
  }
  bool VertexHasEdge(EntityId vertex) const {
    for (ConstRecordRef r : ref_.records) {
      const auto* edge = r.If<detail::EdgeData>();
      if (!r.IsDeleted() && edge != nullptr && (edge->start == vertex || edge->end == vertex)) {
        return true;
      }
    }
    return false;
  }

  // Each random value is rolled once and given to both sides. A case whose lists are too short
  // does nothing, so a writer may also commit without edits.
  void Edit(detail::MutationWriter& w) {
    const std::uint64_t context = Pick(LiveContexts());
    auto& lists = ref_.contexts[context];
    switch (Roll(12)) {
      case 0:
      case 1: {
        const cgmath::Point3<double> p{Coordinate(), Coordinate(), Coordinate()};
        const EntityId id = w.CreateEntity(EntityKind::Vertex, detail::VertexData{p});
        w.AddToContext(context, id);
        ref_.Add(context, ContextList::Vertices, ref_.Create(EntityKind::Vertex, detail::VertexData{p}));
        // Checks that both sides number entities alike; the later edits use one id for both.
        EXPECT_EQ(id.GetValue(), ref_.records.size() - 1);
        break;
      }
      case 2: {
        if (lists.vertices.size() < 2) break;
        const EntityId a = Pick(lists.vertices);
        EntityId b = Pick(lists.vertices);
        // The two picks are independent and may be the same vertex, in which case no edge is made.
        if (a == b) break;
        w.AddToContext(context, w.CreateEntity(EntityKind::Edge, EdgeBetween(a, b)));
        const EntityId id = ref_.Create(EntityKind::Edge, EdgeBetween(a, b));
        // One AddToContext on the writer answers to two lists here: the edge's own kind and
        // Elements.
        ref_.Add(context, ContextList::Edges, id);
        ref_.Add(context, ContextList::Elements, id);
        break;
      }
      case 3: {
        if (lists.vertices.empty()) break;
        const EntityId v = Pick(lists.vertices);
        const cgmath::Point3<double> p{Coordinate(), Coordinate(), Coordinate()};
        w.Modify(v).As<detail::VertexData>().position = p;
        ref_.records[v.GetValue()].As<detail::VertexData>().position = p;
        break;
      }
      case 4: {
        if (lists.edges.empty()) break;
        const EntityId e = Pick(lists.edges);
        // Only edges that no live face uses are deleted, so the reference has just the flag and
        // two lists to update.
        if (EdgeHasFace(e)) break;
        w.DeleteEntity(e);
        ref_.records[e.GetValue()].deleted = 1;
        ref_.Remove(context, ContextList::Edges, e);
        ref_.Remove(context, ContextList::Elements, e);
        break;
      }
      case 5: {
        if (lists.vertices.empty()) break;
        const EntityId v = Pick(lists.vertices);
        if (VertexHasEdge(v)) break;
        w.DeleteEntity(v);
        ref_.records[v.GetValue()].deleted = 1;
        ref_.Remove(context, ContextList::Vertices, v);
        break;
      }
      case 6: {
        if (lists.edges.empty()) break;
        const EntityId e = Pick(lists.edges);
        const std::string key = Roll(2) == 0 ? "p" : "q";
        // No value means the key is removed, which is also tried when the key is absent; an empty
        // text is a value and stays.
        const std::optional<std::string> value =
            Roll(3) == 0 ? std::nullopt : std::optional<std::string>(Text());
        // The map is stored behind a pointer to const, so it is copied, changed and set anew
        // instead of being edited in place. A map left empty is stored as null.
        auto update = [&](detail::EdgeData& edge) {
          detail::PluginDataMap map = edge.PluginData() ? *edge.PluginData() : detail::PluginDataMap{};
          if (value) {
            map[key] = *value;
          } else {
            map.erase(key);
          }
          edge.SetPluginData(map.empty() ? nullptr : std::make_shared<const detail::PluginDataMap>(map));
        };
        update(w.Modify(e).As<detail::EdgeData>());
        update(ref_.records[e.GetValue()].As<detail::EdgeData>());
        break;
      }
      case 7: {
        const std::string key = Roll(2) == 0 ? "a" : "b";
        const std::optional<std::string> value =
            Roll(3) == 0 ? std::nullopt : std::optional<std::string>(Text());
        w.SetModelPluginData(key, value);
        if (value) {
          ref_.plugin_data[key] = *value;
        } else {
          ref_.plugin_data.erase(key);
        }
        break;
      }
      case 8: {
        UnitSettings units = ref_.unit_settings;
        units.decimals = static_cast<std::uint32_t>(Roll(7));
        w.SetUnitSettings(units);
        ref_.unit_settings = units;
        break;
      }
      case 9: AddDefinition(w); break;
      case 10: {
        if (lists.edges.empty()) break;
        // One to three edges with random directions; they need not join up. The first pick cannot
        // be a repeat, so the loop has at least one edge.
        detail::FaceLoopSpec loop;
        for (int i = 0, n = 1 + Roll(3); i < n; ++i) {
          const EntityId e = Pick(lists.edges);
          if (std::ranges::find(loop.edges, e) != loop.edges.end()) continue;
          loop.edges.push_back(e);
          loop.reversed.push_back(Roll(2) == 0);
        }
        w.CreateFace(context, {loop}, std::nullopt, false, std::nullopt, nullptr, std::nullopt);
        // The reference makes its records in the writer's order: face, uses, loop. With two edges
        // and 10 as the next id, the face is 10, the uses 11 and 12, and the loop 13.
        const EntityId face = ref_.Create(EntityKind::Face, detail::FaceData{});
        std::vector<EntityId> uses;
        for (std::size_t i = 0; i < loop.edges.size(); ++i) {
          const EntityId use = ref_.Create(
              EntityKind::EdgeUse,
              detail::EdgeUseData{loop.edges[i], EntityId::Invalid(), face, loop.reversed[i]});
          ref_.Add(context, ContextList::EdgeUses, use);
          uses.push_back(use);
        }
        const EntityId loopId = ref_.Create(EntityKind::Loop, detail::LoopData{uses, face});
        for (EntityId use : uses) {
          // The loop's id is known only after its uses exist, so they start with an invalid loop
          // and get the real one here.
          ref_.records[use.GetValue()].As<detail::EdgeUseData>().loop = loopId;
        }
        ref_.records[face.GetValue()].As<detail::FaceData>().loops.push_back(loopId);
        ref_.Add(context, ContextList::Loops, loopId);
        ref_.Add(context, ContextList::Faces, face);
        ref_.Add(context, ContextList::Elements, face);
        break;
      }
      case 11: {
        // With no face to delete, the roll goes to retiring a definition instead.
        if (lists.faces.empty()) {
          RetireDefinition(w);
          break;
        }
        const EntityId face = Pick(lists.faces);
        w.DeleteFace(face);
        const auto loops = ref_.records[face.GetValue()].As<detail::FaceData>().loops;
        for (EntityId loop : loops) {
          for (EntityId use : ref_.records[loop.GetValue()].As<detail::LoopData>().edge_uses) {
            // Deleting a face takes its loops and their uses along, while the edges stay.
            ref_.records[use.GetValue()].deleted = 1;
            ref_.Remove(context, ContextList::EdgeUses, use);
          }
          ref_.records[loop.GetValue()].deleted = 1;
          ref_.Remove(context, ContextList::Loops, loop);
        }
        ref_.records[face.GetValue()].deleted = 1;
        ref_.Remove(context, ContextList::Faces, face);
        ref_.Remove(context, ContextList::Elements, face);
        break;
      }
    }
  }

  void AddDefinition(detail::MutationWriter& w) {
    const std::uint64_t context = w.CreateContext();
    ref_.contexts.emplace_back();
    EXPECT_EQ(context, ref_.contexts.size() - 1);
    if (Roll(2) == 0) {
      // Bulk-filled contents: three vertices and two edges between them.
      const std::vector<EntityKind> kinds{EntityKind::Vertex, EntityKind::Vertex,
                                          EntityKind::Vertex, EntityKind::Edge, EntityKind::Edge};
      // The five records get consecutive ids before they have payloads. From f on, three are
      // vertices, then f + 3 joins f to f + 1 and f + 4 joins f + 1 to f + 2.
      const EntityId first = w.FillContext(context, kinds);
      ++counts_.fills;
      const std::uint64_t f = first.GetValue();
      EXPECT_EQ(f, ref_.records.size());
      for (std::uint64_t i = 0; i < 3; ++i) {
        const detail::VertexData vertex{{Coordinate(), Coordinate(), Coordinate()}};
        w.Record(EntityId(f + i)).SetPayload(vertex);
        ref_.Add(context, ContextList::Vertices, ref_.Create(EntityKind::Vertex, vertex));
      }
      for (std::uint64_t i = 0; i < 2; ++i) {
        const detail::EdgeData edge = EdgeBetween(EntityId(f + i), EntityId(f + i + 1));
        w.Record(EntityId(f + 3 + i)).SetPayload(edge);
        const EntityId id = ref_.Create(EntityKind::Edge, edge);
        ref_.Add(context, ContextList::Edges, id);
        ref_.Add(context, ContextList::Elements, id);
      }
    }
    const detail::DefinitionData definition = DefinitionOf("definition " + Text(), context);
    const EntityId id = w.CreateEntity(EntityKind::ComponentDefinition, definition);
    // The definition is listed under context 0, not under the context that holds its contents.
    w.SetMember(0, ContextList::Definitions, id, true);
    ref_.Add(0, ContextList::Definitions, ref_.Create(EntityKind::ComponentDefinition, definition));
    // Marks the innermost open writer; the flag moves outward only if that writer commits.
    writers_.back().changed_contexts = true;
  }

  void RetireDefinition(detail::MutationWriter& w) {
    std::vector<EntityId> live;
    for (EntityId id : ref_.definitions) {
      const auto& data = ref_.records[id.GetValue()].As<detail::DefinitionData>();
      // Only a definition whose context is alive can be retired; with none, the step does nothing.
      if (ref_.contexts[data.context].alive) live.push_back(id);
    }
    if (live.empty()) return;
    const EntityId id = Pick(live);
    const std::uint64_t context = ref_.records[id.GetValue()].As<detail::DefinitionData>().context;
    w.DeleteEntity(id);
    w.RetireContext(context);
    ref_.records[id.GetValue()].deleted = 1;
    ref_.Remove(0, ContextList::Definitions, id);
    // The contents keep their records and lists; the context is only marked dead, and LiveContexts
    // no longer offers it for edits.
    ref_.contexts[context].alive = false;
    writers_.back().changed_contexts = true;
  }

  // Must be declared before state_, which refers into it: members are initialised in this order
  // and destroyed in reverse, so writers and the operation go before the model.
  Model model_;
  detail::ModelState& state_;
  std::mt19937_64 rng_;
  RefState ref_;
  RefState initial_;
  std::vector<RefEntry> entries_;
  std::uint64_t position_ = 0;
  std::uint64_t revision_ = 0;
  std::optional<ModelOperation> op_;
  RefState op_begin_;
  bool op_changed_ = false;
  bool op_contexts_ = false;
  std::vector<OpenWriter> writers_;
  Counts counts_;
};

TEST(HistoryRandomized, StateMatchesReferenceAfterEveryStep) {
  RandomHistory::Counts total;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    RandomHistory history(seed);
    history.Run(400);
    // A fatal failure inside Run ends only Run, so it is checked here before the next seed starts.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto& c = history.counts();
    total.commits += c.commits;
    total.amends += c.amends;
    total.reverts += c.reverts;
    total.aborts += c.aborts;
    total.abandoned += c.abandoned;
    total.nested += c.nested;
    total.undos += c.undos;
    total.redos += c.redos;
    total.fills += c.fills;
  }
  for (int n : {total.commits, total.amends, total.reverts, total.aborts, total.abandoned,
                total.nested, total.undos, total.redos, total.fills}) {
    // A kind of step that took effect in no seed would leave the agreement saying nothing about
    // it. The totals are summed over all 12 seeds, so a single run may miss one.
    EXPECT_GT(n, 0);
  }
}

}  // namespace
}  // namespace model
