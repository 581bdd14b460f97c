// Model state construction, the entity table, context lists and owner bookkeeping, and the
// recording of changes into the open operation.
#include "model/src/state/ModelState.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <numeric>

#include "model/src/state/Check.h"
#include "model/src/state/FaceCache.h"
#include "model/src/state/History.h"
#include "model/src/state/ParallelFor.h"

namespace model::detail {
namespace {

// Atomic, so models constructed on different threads still draw distinct ids; counting starts at
// 1.
std::atomic<std::uint64_t> gNextModelId{1};

}  // namespace

// A kind without a row falls back to Elements, and IsInElementList answers false for it.
// ForEachRunMembership therefore visits such an entity once in the element list, not twice.
ContextList ListOfKind(EntityKind kind) {
  const KindRow* row = FindKindRow(kind);
  return row != nullptr ? row->list : ContextList::Elements;
}

bool IsInElementList(EntityKind kind) {
  const KindRow* row = FindKindRow(kind);
  return row != nullptr && row->in_element_list;
}

ModelState::ModelState()
    : contexts(1),
      model_id(gNextModelId.fetch_add(1)),
      history(std::make_unique<History>()) {}

// Defaulted here, where History.h is included, because a unique_ptr can delete only a complete
// type.
ModelState::~ModelState() = default;

IdList& ModelState::GetList(std::uint64_t context, ContextList list) {
  // The three model-level lists ignore `context`. For the others it must be a valid index into
  // `contexts`, and the enum value picks the row of kContextLists, so the table's order must
  // follow the enum.
  switch (list) {
    case ContextList::Definitions: return definitions;
    case ContextList::Materials: return materials;
    case ContextList::Layers: return layers;
    default: break;
  }
  return contexts[context].*(kContextLists[static_cast<std::uint32_t>(list)].member);
}

const IdList& ModelState::GetList(std::uint64_t context, ContextList list) const {
  return const_cast<ModelState*>(this)->GetList(context, list);
}

bool ModelState::ListContains(std::uint64_t context, ContextList list, EntityId id) const {
  return GetList(context, list).Contains(id);
}

// Keeps the reverse lookup from an entity to the context that lists it. Element lists are left
// out, and model-level lists belong to no context.
void ModelState::SetOwnerContext(std::uint64_t context, ContextList list, EntityId id,
                                 bool added) {
  if (list == ContextList::Elements || IsModelLevelList(list)) return;
  // The table grows only when a membership is recorded; entities it has not seen yet get
  // kNoContext.
  if (owner_contexts.size() < entity_table.entity_count) {
    owner_contexts.resize(entity_table.entity_count, kNoContext);
  }
  if (id.GetValue() >= owner_contexts.size()) return;
  if (added) {
    owner_contexts.Set(id.GetValue(), context);
  } else if (owner_contexts.Get(id.GetValue()) == context) {
    owner_contexts.Set(id.GetValue(), kNoContext);
  }
}

bool ModelState::ApplyMembership(std::uint64_t context, ContextList list, EntityId id,
                                 bool member) {
  IdList& ids = GetList(context, list);
  // Already in the wanted state: no hook runs and no generation moves, and the caller learns from
  // false that nothing changed.
  if (ids.Contains(id) == member) return false;
  // The hooks run before the list changes here, but after it in RemoveListedMembers and
  // InsertMembers, so a hook can't count on finding the id present or absent.
  OnMembershipChanged(context, list, id);
  if (member) {
    ids.Insert(id);
  } else {
    ids.Erase(id);
  }
  SetOwnerContext(context, list, id, member);
  return true;
}

std::vector<EntityId> ModelState::RemoveListedMembers(std::uint64_t context, ContextList list,
                                                      std::span<const EntityId> ids) {
  // Hooks and owners follow the ids EraseAscending hands back, not the whole request.
  std::vector<EntityId> removed = GetList(context, list).EraseAscending(ids);
  OnMembershipsChanged(context, list, removed);
  for (EntityId id : removed) SetOwnerContext(context, list, id, false);
  return removed;
}

std::vector<EntityId> ModelState::InsertMembers(std::uint64_t context, ContextList list,
                                                std::span<const EntityId> ids) {
  std::vector<EntityId> added = GetList(context, list).InsertAscending(ids);
  OnMembershipsChanged(context, list, added);
  for (EntityId id : added) SetOwnerContext(context, list, id, true);
  return added;
}

void ModelState::OnMembershipChanged(std::uint64_t context, ContextList list, EntityId id) {
  OnMembershipsChanged(context, list, std::span<const EntityId>(&id, 1));
}

void ModelState::OnMembershipsChanged(std::uint64_t context, ContextList list,
                                      std::span<const EntityId> ids) {
  if (ids.empty()) return;
  // The hooks of one id read nothing the hooks of another write, so they go kind by kind.
  switch (list) {
    case ContextList::Vertices:
    case ContextList::Edges:
    case ContextList::Curves:
    case ContextList::EdgeUses:
    case ContextList::Loops:
    case ContextList::Faces: NoteDerivedChanges(context, ids, DerivedChangeKind::Geometry); break;
    case ContextList::Instances:
    case ContextList::Groups: NoteDerivedChanges(context, ids, DerivedChangeKind::Container); break;
    default: break;
  }
  switch (list) {
    case ContextList::EdgeUses: OnEdgeUseListChanged(context, ids); break;
    case ContextList::Edges: OnEdgeListChanged(context, ids); break;
    case ContextList::Vertices: OnVertexListChanged(context, ids); break;
    case ContextList::Loops:
    case ContextList::Faces: context_indexes.At(context).generation += ids.size(); break;
    // Curves, instances and groups end here: they have noted their derived change above, but the
    // face cache is not told of them.
    default: return;
  }
  // Each hook above raised the generation by one per id.
  NoteFaceCacheChanges(*this, context, ids, ids.size());
}

// Recomputes each owner from the lists alone. Contexts are walked in ascending order and a later
// Set overwrites, so an id listed in two contexts ends with the higher one.
void ModelState::RebuildOwnerContexts() {
  ++owner_rebuild_count;
  owner_contexts.assign(entity_table.entity_count, kNoContext);
  bool expanded = false;
  for (std::uint64_t c = 0; c < contexts.size(); ++c) {
    for (std::size_t l = 1; l < kContextLists.size(); ++l) {
      const IdList& list = contexts[c].*(kContextLists[l].member);
      const detail::IdSlots slots = list.Slots();
      // A strictly ascending list names each id once: its ranges set disjoint ids.
      if (slots.size() >= kParallelMinItems &&
          std::adjacent_find(slots.begin(), slots.end(), std::greater_equal<>()) == slots.end()) {
        // Threads may set ids of one page at once only where each id has a slot of its own.
        if (!expanded) owner_contexts.Expand();
        expanded = true;
        ParallelFor(slots.size(), [&](std::uint64_t begin, std::uint64_t end) {
          for (std::uint64_t position = begin; position < end; ++position) {
            const EntityId id = slots[position];
            // The slots include removed positions; without this test an erased id would be given
            // an owner again.
            if (!list.IsRemovedSlot(position) && id.GetValue() < owner_contexts.size()) {
              owner_contexts.Set(id.GetValue(), c);
            }
          }
        });
        continue;
      }
      for (EntityId id : list) {
        if (id.GetValue() < owner_contexts.size()) owner_contexts.Set(id.GetValue(), c);
      }
    }
  }
  owner_contexts.Compact();
}

// Serial 0 matches no operation, nor does the serial of one that is no longer active, so
// MarkChanged drops such calls silently where MarkChangedImpl would fail its check.
bool ModelState::IsOperationActive(std::uint64_t serial) const {
  return serial != 0 && history->active && history->active->serial == serial;
}

void ModelState::MarkChanged(std::uint64_t serial, std::uint64_t context,
                             ChangeCategories categories) {
  if (!IsOperationActive(serial)) return;
  MarkChangedImpl(context, categories);
}

void ModelState::SizeDerivedRecords() { derived_records.resize(contexts.size()); }

void ModelState::MarkChangedImpl(std::optional<std::uint64_t> context,
                                 ChangeCategories categories) {
  CHECK(history->active.has_value(), "changes can only be recorded inside a model operation");
  ActiveOperation& op = *history->active;
  op.categories |= categories;
  // Without a context only the operation-wide categories are recorded.
  if (!context) return;
  const std::uint64_t c = *context;
  if ((categories & (kGeometryChange | kContainerChange | kTransformChange)) != 0) {
    SizeDerivedRecords();
    if (c < derived_records.size()) {
      DerivedContextRecord& record = derived_records[c];
      record.stale = true;
      const bool containersOnly =
          (categories & kContainerChange) != 0 && (categories & kGeometryChange) == 0;
      if (!containersOnly) record.geometry_stale = true;
    }
  }
  op.context_categories[c] |= categories;
  // Keeps the contexts ascending without repeats: with 1 and 4 present, 3 goes between them, and a
  // second 3 adds nothing.
  const auto at = std::lower_bound(op.contexts.begin(), op.contexts.end(), c);
  if (at == op.contexts.end() || *at != c) op.contexts.insert(at, c);
}

void ModelState::AccumulateChanges(const ChangeRecord& changes) {
  if (changes.IsEmpty()) return;
  std::vector<std::uint64_t> changed = changes.contexts;
  // A full rebuild counts as a change to each context: with three contexts the list becomes 0, 1,
  // 2, whatever it held.
  if (changes.full_rebuild) {
    changed.resize(contexts.size());
    std::iota(changed.begin(), changed.end(), std::uint64_t{0});
  }
  std::vector<std::uint64_t> united;
  // Both inputs must be ascending, and the result needs its own vector because set_union may not
  // write over its inputs. Uniting 1, 4 with 2, 4 gives 1, 2, 4.
  std::ranges::set_union(unchecked_contexts, changed, std::back_inserter(united));
  unchecked_contexts = std::move(united);
  if (!pending_changes) {
    pending_changes = changes;
  } else {
    pending_changes->Merge(changes);
  }
}

}  // namespace model::detail
