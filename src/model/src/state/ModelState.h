// The whole of one model in memory: entity table, drawing contexts, history and caches.
//
// Which file defines which members:
//   ModelState.cpp     construction, lists, owners, MarkChanged, AccumulateChanges
//   Journal.cpp        ReplayJournal, ReleaseDeletedPayloads, plugin-data counts
//   ContextIndexes.cpp change hooks and topology lookups
//   VerticesInsideEdges.cpp  the vertices lying inside edges
//   DerivedBounds.cpp  UpdateDerivedBounds and its change record
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/ChangeCategories.h"
#include "model/EntityKind.h"
#include "model/Id.h"
#include "model/Scene.h"
#include "model/UnitSettings.h"
#include "model/src/state/ChunkedVector.h"
#include "model/src/state/ContextIndexes.h"
#include "model/src/state/DerivedBounds.h"
#include "model/src/state/EntityBounds.h"
#include "model/src/state/EntityRecordRef.h"
#include "model/src/state/EntityTable.h"
#include "model/src/state/IdList.h"
#include "model/src/state/JournalMarkPages.h"
#include "model/src/state/OwnerContexts.h"
#include "model/src/values/KindTable.h"

namespace model::detail {

class History;
struct Journal;
struct FaceCache;  // kept by the extrusion engine

/// The list that holds entities of `kind` (Edges for edges; list 0 is extra).
ContextList ListOfKind(EntityKind kind);
/// Whether `kind` also stands in the element list (edges, faces, instances, groups).
bool IsInElementList(EntityKind kind);
/// Lists 11 to 13 belong to the model, not to a context.
inline bool IsModelLevelList(ContextList list) {
  return static_cast<std::uint32_t>(list) >= static_cast<std::uint32_t>(ContextList::Definitions);
}

/// One drawing context: a live flag and eleven id lists, each ascending without duplicates.
/// A retired context is never removed, only marked dead.
struct DrawingContextData {
  bool alive = true;
  IdList elements;
  IdList vertices;
  IdList guides;
  IdList annotations;
  IdList edges;
  IdList curves;
  IdList edge_uses;
  IdList loops;
  IdList faces;
  IdList instances;
  IdList groups;

  /// How many ids the geometry lists hold, whose bounds the derived bounds follow.
  [[nodiscard]] std::size_t GeometryListed() const {
    return vertices.size() + edges.size() + edge_uses.size() + loops.size() + faces.size() + curves.size();
  }
};

/// Which values a journal replay applies: the before-values or the after-values.
enum class ReplayDirection { Backward, Forward };

/// What a journal replay does after applying the journal.
enum class ReplayFinish {
  /// An abandoned writer's rollback: the touched contexts are only flagged; plugin-data
  /// counts, deleted payloads and the derived bounds are left to the enclosing commit.
  FlagOnly,
  /// Undo, redo and abort: keeps the plugin-data counts, then releases deleted payloads and
  /// brings the derived bounds up to date.
  Finish,
};

struct ContextListMember {
  ContextList list;
  IdList DrawingContextData::*member;
};

/// The eleven per-context lists in list order, for code that treats every list alike.
inline constexpr std::array<ContextListMember, 11> kContextLists{{
    {ContextList::Elements, &DrawingContextData::elements},
    {ContextList::Vertices, &DrawingContextData::vertices},
    {ContextList::Guides, &DrawingContextData::guides},
    {ContextList::Annotations, &DrawingContextData::annotations},
    {ContextList::Edges, &DrawingContextData::edges},
    {ContextList::Curves, &DrawingContextData::curves},
    {ContextList::EdgeUses, &DrawingContextData::edge_uses},
    {ContextList::Loops, &DrawingContextData::loops},
    {ContextList::Faces, &DrawingContextData::faces},
    {ContextList::Instances, &DrawingContextData::instances},
    {ContextList::Groups, &DrawingContextData::groups},
}};

class ModelState {
 public:
  ModelState();
  ~ModelState();
  ModelState(const ModelState&) = delete;
  ModelState& operator=(const ModelState&) = delete;

  // --- Members, in declaration order -------------------------------------------------------
  UnitSettings unit_settings;
  std::vector<Scene> scenes;
  SceneTransition scene_transition;
  std::map<std::string, std::string, std::less<>> plugin_data;
  /// Total bytes of plugin data per plugin id over the model and every live entity.
  std::map<std::string, std::uint64_t, std::less<>> plugin_data_bytes;
  EntityTable entity_table;
  /// Owning context per entity id; kNoContext for none. May be shorter than the table.
  OwnerContexts owner_contexts;
  std::vector<DrawingContextData> contexts;
  IdList definitions;
  IdList materials;
  IdList layers;
  std::uint64_t model_id;
  std::uint64_t revision = 0;
  /// Raised by every non-empty writer commit and every non-empty journal replay.
  std::uint64_t model_generation = 0;
  /// Raised only by non-empty journal replays: undo, redo, abort and writer rollback.
  std::uint64_t replay_generation = 0;
  /// What commits, undo and redo changed since the change set was last taken.
  std::optional<ChangeRecord> pending_changes;
  /// The contexts commits, undo and redo changed since MendChangedContexts last checked them
  /// (every context after a change that asked for a full rebuild), ascending.
  std::vector<std::uint64_t> unchecked_contexts;
  std::unique_ptr<History> history;
  /// Per entity id, the mark of the writer journal that last saved its record (0: none), so
  /// that a writer saves a record once.
  JournalMarkPages journal_marks;
  std::uint32_t last_journal_mark = 0;
  /// Cached bounds of single entities, by id, in their context's coordinates; kept for the
  /// kinds EntityBounds::Keeps names. Grown with the table in chunks, past the first one
  /// moving no entry.
  EntityBounds entity_bounds;
  /// Per-context bounds and hull, by context index.
  std::vector<DerivedContextRecord> derived_records;
  /// Per context, what changed since its per-entity bounds were last updated (the derived
  /// bounds update works from it instead of the whole lists).
  std::vector<DerivedContextChanges> derived_changes;
  ContextIndexStore context_indexes;
  std::vector<std::shared_ptr<FaceCache>> face_caches;
  // Statistics: each counts a costly path; nothing reads them.
  std::uint64_t owner_lookup_count = 0;
  std::uint64_t box_scan_count = 0;
  std::uint64_t owner_rebuild_count = 0;
  std::uint64_t index_rebuild_count = 0;
  std::uint64_t instance_map_rebuild_count = 0;
  std::uint64_t face_cache_rebuild_count = 0;
  std::uint64_t derived_rebuild_count = 0;
  std::uint64_t extrusion_analysis_count = 0;
  std::uint64_t face_polygon_build_count = 0;
  std::uint64_t validation_count = 0;

  // --- Entity table and lists (ModelState.cpp) --------------------------------------------
  RecordRef RecordAt(EntityId id) { return entity_table.At(id); }
  ConstRecordRef RecordAt(EntityId id) const { return entity_table.At(id); }
  std::uint64_t EntityCount() const { return entity_table.entity_count; }
  std::uint64_t ContextCount() const { return contexts.size(); }

  /// Lists 11 to 13 whatever the context; lists 0 to 10 of that context.
  IdList& GetList(std::uint64_t context, ContextList list);
  const IdList& GetList(std::uint64_t context, ContextList list) const;
  /// Whether the list holds `id` (bisection).
  bool ListContains(std::uint64_t context, ContextList list, EntityId id) const;

  /// Makes the id's presence in the list equal `member`: index and bounds hooks, the insert
  /// or erase, the owner entry. False when it already was. Journals nothing.
  bool ApplyMembership(std::uint64_t context, ContextList list, EntityId id, bool member);
  /// Takes every id of the ascending `ids` that the list holds out of it in one walk, then
  /// runs the hooks and owner entries of each; returns the ids taken out, ascending.
  std::vector<EntityId> RemoveListedMembers(std::uint64_t context, ContextList list,
                                            std::span<const EntityId> ids);
  /// Puts every id of the ascending `ids` that the list lacks into it in one walk, then runs
  /// the hooks and owner entries of each; returns the ids put in, ascending.
  std::vector<EntityId> InsertMembers(std::uint64_t context, ContextList list,
                                      std::span<const EntityId> ids);
  /// Keeps the owner entry in step with a list change; lists 0, 11, 12, 13 set no owner.
  void SetOwnerContext(std::uint64_t context, ContextList list, EntityId id, bool added);
  /// Forwards a list change to the context's topology index.
  void OnMembershipChanged(std::uint64_t context, ContextList list, EntityId id);
  /// OnMembershipChanged for each of `ids` in turn, with the work of the whole run done at
  /// once: the same notes, pending ids and invalidations.
  void OnMembershipsChanged(std::uint64_t context, ContextList list, std::span<const EntityId> ids);
  /// The context that lists `id`, if any; inline, as the writer and the engines ask it per entity.
  std::optional<std::uint64_t> FindOwnerContext(EntityId id) const {
    if (!id.IsValid() || id.GetValue() >= owner_contexts.size()) return std::nullopt;
    const std::uint64_t owner = owner_contexts.Get(id.GetValue());
    if (owner == kNoContext) return std::nullopt;
    return owner;
  }
  /// Owner entries from scratch, from lists 1 to 10 of every context.
  void RebuildOwnerContexts();

  // --- Operations and change sets (ModelState.cpp) ----------------------------------------
  bool IsOperationActive(std::uint64_t serial) const;
  /// Records `categories` for `context` when `serial` names the open operation.
  void MarkChanged(std::uint64_t serial, std::uint64_t context, ChangeCategories categories);
  /// Records into the open operation; without a context only the overall categories grow.
  void MarkChangedImpl(std::optional<std::uint64_t> context, ChangeCategories categories);
  /// Folds a non-empty change record into the pending one.
  void AccumulateChanges(const ChangeRecord& changes);
  /// Sizes the derived records to the context count (new records stale).
  void SizeDerivedRecords();

  // --- Journal replay and plugin-data counts (Journal.cpp) --------------------------------
  /// Applies the journal's before-values or after-values; see ReplayFinish for what follows.
  void ReplayJournal(Journal& journal, ReplayDirection direction, ReplayFinish finish);
  void ReleaseDeletedPayloads(const Journal& journal);
  void CountPluginData(std::string_view pluginId, std::uint64_t bytes, bool add);
  void CountRecordPluginData(ConstRecordRef record, bool add);
  std::uint64_t ModelPluginDataSize(std::string_view pluginId) const;

  // --- Topology index hooks and lookups (ContextIndexes.cpp) ------------------------------
  void OnEdgeListChanged(std::uint64_t context, EntityId edge);
  void OnVertexListChanged(std::uint64_t context, EntityId vertex);
  void OnEdgeUseListChanged(std::uint64_t context, EntityId edgeUse);
  void OnFaceListChanged(std::uint64_t context);
  /// The hooks above for each of `ids` in turn, done at once for the run; one new edge stamp.
  void OnEdgeListChanged(std::uint64_t context, std::span<const EntityId> edges);
  void OnVertexListChanged(std::uint64_t context, std::span<const EntityId> vertices);
  void OnEdgeUseListChanged(std::uint64_t context, std::span<const EntityId> edgeUses);
  /// A record was created or is about to be written.
  void OnRecordChanged(EntityId id, EntityKind kind);
  void InvalidateContextIndex(std::uint64_t context);

  /// Spans stay valid only until the next hook, invalidation or lookup.
  std::span<const EntityId> EdgesAtVertex(std::uint64_t context, EntityId vertex);
  std::span<const EntityId> EdgesBetween(std::uint64_t context, EntityId a, EntityId b);
  std::span<const EntityId> EdgeUsesOfEdge(std::uint64_t context, EntityId edge);
  std::vector<EntityId> VerticesInBox(std::uint64_t context, const cgmath::BBox3<double>& box);
  std::vector<EntityId> EdgesInBox(std::uint64_t context, const cgmath::BBox3<double>& box);
  cgmath::BBox3<double> ContextBoxOf(std::uint64_t context);
  std::span<const EntityId> InstancesOfDefinition(EntityId definition);
  ContextIndex& GetContextIndex(std::uint64_t context);
  ContextIndex& GetSpatialIndex(std::uint64_t context);
  /// The end pages of the context's live listed edges as they are now, valid; reads only, so
  /// that it may run beside other readers.
  [[nodiscard]] EdgeEndPages TakeEdgeEndPages(std::uint64_t context) const;
  /// Readies the context's edge topology and spatial grid for `expected` edges and vertices
  /// about to be added: their tables get room for them, and a grid that is to be rebuilt is
  /// rebuilt now with cells sized from the live edges and the expected ones together, as a
  /// build after they came would size them. Every lookup answers as before.
  void PrepareIndexesFor(std::uint64_t context, const ExpectedGeometry& expected);
  /// The spatial grid of `context` built from its lists, its cells sized for the live edges and
  /// the `expected` ones.
  void RebuildSpatialGrid(std::uint64_t context, ContextIndex& index, const ExpectedGeometry& expected);
  /// The context's index with `id_boxes` up to date: every live edge of the context listed
  /// under its current ends.
  ContextIndex& GetEdgeIdBoxes(std::uint64_t context);
  /// The edge-use part of the context's index built from the context's list, or brought up to
  /// date from its pending uses.
  void RebuildEdgeUses(std::uint64_t context, ContextIndex& index);
  void PatchEdgeUses(std::uint64_t context, ContextIndex& index);

  // --- Vertices inside edges (VerticesInsideEdges.cpp) -------------------------------------
  /// Edge → the live vertices of the context that lie inside it (LiesInsideSegment), for
  /// every live edge of the context that has some. Built once through the spatial grid, then
  /// patched from the vertices and edges that changed. Valid until the next hook or lookup.
  const std::unordered_map<EntityId, std::vector<EntityId>, IdHash>& VerticesInsideEdges(
      std::uint64_t context);

  // --- Derived bounds (DerivedBounds.cpp) --------------------------------------------------
  /// Brings every stale derived record, and every record that shows one through instances,
  /// up to date.
  void UpdateDerivedBounds();
  /// The bounds of one entity as a query sees them: an edge's from the positions of its live
  /// ends, a kept kind's from its entry in `entity_bounds`; none for a deleted entity.
  std::optional<cgmath::BBox3<double>> EntityBoundsOf(EntityId id) const;
  /// Covers every id of the table in `entity_bounds`; the entries already there stay in place.
  void SizeEntityBounds();
  /// The change record of `context`, growing the vector with whole-rebuild records first.
  DerivedContextChanges& DerivedChangesOf(std::uint64_t context);
  /// Notes that the record or a membership of `id` changed in `context`.
  void NoteDerivedChange(std::uint64_t context, EntityId id, DerivedChangeKind kind);
  /// NoteDerivedChange for each of `ids` in turn, done at once.
  void NoteDerivedChanges(std::uint64_t context, std::span<const EntityId> ids, DerivedChangeKind kind);
  /// Whether the per-entity bounds of the context's listed geometry are up to date: nothing
  /// changed in it since the last update.
  bool DerivedEntriesCurrent(std::uint64_t context) const;
  /// For geometry that moved, unchanged and in place, from a context whose entries were
  /// current (DerivedEntriesCurrent before the move) into `target`, a context made for it:
  /// the target takes the entries over instead of recomputing them at the next update.
  /// `copies` pairs each original with its copy in the same place, which takes its entry;
  /// the entries of `changed` (of the target's lists, ids whose records the move did change
  /// in a way their bounds may show) are recomputed at the next update.
  void CarryDerivedEntries(std::uint64_t target,
                           std::span<const std::pair<EntityId, EntityId>> copies,
                           std::span<const EntityId> changed);
};

}  // namespace model::detail
