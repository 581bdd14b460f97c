// The mutation writer: the only way a model state is changed. Every write saves its
// before-state once into the writer's journal; a writer destroyed without Commit (also by
// an exception) replays that journal backward and leaves no trace. Writers nest.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/ChangeCategories.h"
#include "model/EntityKind.h"
#include "model/Id.h"
#include "model/Scene.h"
#include "model/UnitSettings.h"
#include "model/UvTransform.h"
#include "model/src/state/EntityRecordRef.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/ParallelFor.h"

namespace model::detail {

struct Journal;

/// One loop of a new face: its edges in order and whether each use runs against its edge.
struct FaceLoopSpec {
  std::vector<EntityId> edges;
  std::vector<bool> reversed;
};

/// How many entities of each kind a writer is about to create in one context.
struct CreationCounts {
  std::size_t vertices = 0;
  std::size_t edges = 0;
  std::size_t edge_uses = 0;
  std::size_t loops = 0;
  std::size_t faces = 0;
};

/// The categories and context of one record change; no context for model-level records.
struct RecordChangeClass {
  ChangeCategories categories = 0;
  std::optional<std::uint64_t> context;
};

/// Classifies a record change: created when `before` is empty.
RecordChangeClass ClassifyRecordChange(const ModelState& state, EntityId id, ConstRecordPtr before,
                                       ConstRecordRef current);

class MutationWriter {
 public:
  explicit MutationWriter(ModelState& state);
  ~MutationWriter();
  MutationWriter(const MutationWriter&) = delete;
  MutationWriter& operator=(const MutationWriter&) = delete;

  /// Hands the journal on to the enclosing writer or the open operation and reports the
  /// change categories it implies. Called at most once.
  void Commit();
  bool IsCommitted() const { return committed_; }
  ModelState& State() { return state_; }

  // Entities.
  EntityId CreateEntity(EntityKind kind, EntityPayload payload);
  /// Creates `count` entities with consecutive ids as CreateEntity does one by one, each
  /// written once, where it stays: the i-th takes a slot for kind `kindOf(i)`, and
  /// `write(i, record)` sets its payload there. When `write` throws, its slot is cleared and
  /// the entities made before stay for the writer's rollback. Returns the first id.
  template <typename KindOf, typename Write>
  EntityId CreateEntities(std::size_t count, KindOf&& kindOf, Write&& write) {
    EntityTable& table = state_.entity_table;
    const std::uint64_t first = table.entity_count;
    // The slots are made at once; each entity is then counted, takes its kind and is written
    // in place.
    table.MakePages(first, first + count, [&](std::uint64_t id) { return kindOf(id - first); });
    for (std::size_t i = 0; i < count; ++i) {
      RecordRef record = table.At(EntityId(first + i));
      record.SetKind(kindOf(i));
      ++table.entity_count;
      try {
        write(i, record);
      } catch (...) {
        AbandonCreatedSlot();
        throw;
      }
      FinishCreated(record);
    }
    EndCreated();
    return EntityId(first);
  }
  /// Grows the entity table, the owner table, the journal's created memberships and the
  /// context's lists (and an open membership batch's, for that context) once for the
  /// entities `counts` names, as CreateEntity, AddToContext and CreateFace will add them, so
  /// that they do not grow step by step. Changes no content.
  void ReserveCreations(std::uint64_t context, const CreationCounts& counts);
  /// For reading, or for writing an entity this writer created.
  RecordRef Record(EntityId id);
  /// For writing: saves the before-record the first time within this writer.
  RecordRef Modify(EntityId id);
  /// Marks the record deleted and takes it out of its lists.
  void DeleteEntity(EntityId id);
  /// Deletes the entities as DeleteEntity does one by one; each list is passed once.
  void DeleteEntities(std::span<const EntityId> ids);
  /// Deletes a face with its loops and edge uses; edges and vertices stay.
  void DeleteFace(EntityId face);
  /// Deletes the faces with their loops and edge uses as DeleteFace does one by one.
  void DeleteFaces(std::span<const EntityId> faces);
  /// Makes the edge uses, loops (the first is the outer loop) and the face in `context`.
  EntityId CreateFace(std::uint64_t context, const std::vector<FaceLoopSpec>& loops,
                      std::optional<EntityId> material, bool hidden,
                      std::optional<UvTransform> texturePlacement, SharedPluginData pluginData,
                      std::optional<EntityId> layer);

  // Memberships.
  void SetMember(std::uint64_t context, ContextList list, EntityId id, bool member);
  void RecordMembership(std::uint64_t context, ContextList list, EntityId id, bool before,
                        bool after);
  /// Removes every listed id the list holds in one pass; `ids` must be ascending.
  void RemoveMembers(std::uint64_t context, ContextList list, std::span<const EntityId> ids);
  /// Adds every listed id the list lacks in one pass, journaled as SetMember would one by
  /// one in ascending order; `ids` must be ascending.
  void InsertMembers(std::uint64_t context, ContextList list, std::span<const EntityId> ids);
  /// Puts an entity into the lists of its kind (vertices, edges, guides, annotations).
  void AddToContext(std::uint64_t context, EntityId id);
  /// From here to EndMembershipBatch, the list memberships that AddToContext and CreateFace
  /// give entities this writer created in `context` are gathered and made in one pass per
  /// list, journaled as InsertMembers journals them: at the end, or before any other write
  /// that changes lists or records (deletions, Modify, SetMember, ...). Until then those
  /// entities stand in no list and have no owner, so reads of the state's lists, owners and
  /// indexes do not see them. Commit ends an open batch; a rollback drops it.
  void BeginMembershipBatch(std::uint64_t context);
  void EndMembershipBatch();
  /// Creates one empty-payload entity per kind with consecutive ids in a context this
  /// writer created and that is still empty; returns the first id. From 65,536 kinds on the
  /// records are written on up to 16 threads; when a thread cannot start, the started ones
  /// are joined and the error propagates (the writer then rolls back).
  EntityId FillContext(std::uint64_t context, std::span<const EntityKind> kinds);
  EntityId FillContext(std::uint64_t context, std::span<const EntityKind> kinds,
                       const ThreadStarter& startThread);

  // Contexts.
  std::uint64_t CreateContext();
  void RetireContext(std::uint64_t context);

  // Model-level values.
  void SetUnitSettings(const UnitSettings& settings);
  void SetScenes(std::vector<Scene> scenes);
  void SetSceneTransition(const SceneTransition& transition);
  void SetModelPluginData(const std::string& pluginId, std::optional<std::string> value);

 private:
  /// The ids that leave each list of a context, gathered so that each list is passed once.
  using LeavingMembers = std::map<std::pair<std::uint64_t, ContextList>, std::vector<EntityId>>;
  void MarkDeleted(EntityId id, std::optional<std::uint64_t> owner, LeavingMembers& leaving);
  void RemoveLeaving(LeavingMembers& leaving);

  Journal& journal();
  /// Notes the joining of `list` in `context` by `id`, an entity this writer created, as a
  /// bit while joinings are noted so (see `created_joins_`); false when it must be journaled
  /// as a created membership, after the noted ones were spelled out in front of them.
  bool NoteCreatedJoin(std::uint64_t context, ContextList list, EntityId id);
  /// NoteCreatedJoin for each of `ids` in turn up to the first it refuses; how many it noted.
  std::size_t NoteCreatedJoins(std::uint64_t context, ContextList list, std::span<const EntityId> ids);
  /// Ends the noting of joinings: the noted ones go into the journal, in front of its created
  /// memberships, as runs where `asRuns` and an entity stands live in all its kind's lists,
  /// otherwise as memberships.
  void SettleCreatedJoins(bool asRuns);
  /// Adds a member now, or to the open batch when it gathers this one.
  void AddMember(std::uint64_t context, ContextList list, EntityId id);
  /// AddMember for the `count` consecutive ids from `first`, in ascending order.
  void AddMembers(std::uint64_t context, ContextList list, EntityId first, std::size_t count);
  /// Makes the memberships the open batch gathered so far; the batch stays open.
  void FlushMembershipBatch();
  // The steps of CreateEntities after its slots are made: the last counted slot taken back;
  // the entity made there journaled and reported to the state; the owner table grown to the
  // new count.
  void AbandonCreatedSlot();
  void FinishCreated(ConstRecordRef record);
  void EndCreated();
  /// Grows the owner table to cover the entity table; see the definition for its pages.
  void GrowOwnersToTable();
  void Rollback();
  void Report(ChangeCategories categories, std::optional<std::uint64_t> context);
  // The steps of Commit. The outermost writer also counts the plugin data its records
  // gained and lost, in the same pass.
  enum class PluginDataCount { Skip, Count };
  void CountCommittedPluginData(const Journal& j);
  /// Drops model-level before-values the state has come back to and reports the rest.
  void ReportModelValueChanges(Journal& j);
  /// Drops record entries that end as they began and reports the rest.
  void ReportRecordChanges(Journal& j, PluginDataCount count);
  void ReportCreatedEntities(Journal& j, PluginDataCount count);
  /// Memberships, created memberships, and created and retired contexts.
  void ReportMembershipChanges(const Journal& j);

  ModelState& state_;
  std::uint64_t entity_count_at_open_;
  std::uint64_t owner_size_at_open_;
  std::uint64_t bounds_size_at_open_;
  std::uint64_t pending_release_size_at_open_;
  ChangeCategories operation_categories_at_open_ = 0;
  std::vector<std::uint64_t> changed_contexts_at_open_;
  std::map<std::uint64_t, ChangeCategories> context_categories_at_open_;
  bool committed_ = false;
  // The memberships gathered by an open batch, per list, ascending.
  struct MembershipBatch {
    std::uint64_t context = 0;
    std::vector<std::pair<ContextList, std::vector<EntityId>>> lists;
  };
  std::optional<MembershipBatch> batch_;
  // While every list change of the entities this writer created is a first joining of its
  // kind's list or of the element list, all in one context, the joinings are kept as bits by
  // created id (1: the kind's list, 2: the element list) instead of one 16-byte created
  // membership each; the first other change spells them out.
  bool noting_created_joins_ = true;
  std::optional<std::uint64_t> created_joins_context_;
  std::vector<std::uint8_t> created_joins_;
  // The last report made, to skip an identical one.
  std::optional<std::pair<ChangeCategories, std::optional<std::uint64_t>>> last_report_;
};

}  // namespace model::detail
