// The mutation writer: journaled writes, nesting, rollback and the commit that reports
// change categories.
#include "model/src/state/MutationWriter.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <map>
#include <ranges>
#include <utility>

#include "model/src/state/Check.h"
#include "model/src/state/History.h"
#include "model/src/state/Journal.h"
#include "model/src/state/RecordPrefetch.h"
#include "model/src/state/SortedIdMap.h"

namespace model::detail {
namespace {

// Whether ModelState::OnRecordChanged can act on `id`: it notes nothing for an entity that no
// context lists yet, as every entity just made, unless it is a container.
bool RecordChangeNoted(const ModelState& state, EntityId id, EntityKind kind) {
  return kind == EntityKind::ComponentInstance || kind == EntityKind::Group || state.FindOwnerContext(id).has_value();
}

ChangeCategories KindCategories(EntityKind kind) {
  const KindRow* row = FindKindRow(kind);
  return row != nullptr ? row->categories : ChangeCategories(kGeometryChange | kTransformChange);
}

ChangeCategories SameAlternativeCategories(const EntityPayload& before, const EntityPayload& current) {
  return VisitPayload(
      [&](const auto& now) -> ChangeCategories {
        using T = std::decay_t<decltype(now)>;
        const T& old = PayloadAs<T>(before);
        if constexpr (std::is_same_v<T, VertexData>) {
          return kGeometryChange | kTransformChange;
        } else if constexpr (std::is_same_v<T, SectionPlaneData>) {
          return kContainerChange;
        } else if constexpr (std::is_same_v<T, EdgeData>) {
          ChangeCategories c = 0;
          if (old.start != now.start || old.end != now.end || old.Curve() != now.Curve()) c |= kGeometryChange;
          if (old.Material() != now.Material()) c |= kMaterialChange | kGeometryPaintChange;
          if (old.soft != now.soft || old.smooth != now.smooth || old.hidden != now.hidden || old.Layer() != now.Layer()) {
            c |= kVisibilityChange;
          }
          if (!PluginDataEqual(old.PluginData(), now.PluginData())) c |= kNameChange;
          return c != 0 ? c : kGeometryChange;
        } else if constexpr (std::is_same_v<T, FaceData>) {
          ChangeCategories c = 0;
          if (old.loops != now.loops) c |= kGeometryChange;
          if (old.Material() != now.Material() || old.TexturePlacement() != now.TexturePlacement()) {
            c |= kMaterialChange | kGeometryPaintChange;
          }
          if (old.hidden != now.hidden || old.Layer() != now.Layer()) c |= kVisibilityChange;
          if (!PluginDataEqual(old.PluginData(), now.PluginData())) c |= kNameChange;
          return c != 0 ? c : kGeometryChange;
        } else if constexpr (std::is_same_v<T, DefinitionData>) {
          return old.faces_camera != now.faces_camera
                     ? ChangeCategories(kNameChange | kTransformChange | kContainerChange)
                     : kNameChange;
        } else if constexpr (std::is_same_v<T, ContainerData>) {
          ChangeCategories c = 0;
          if (!(old.transformation == now.transformation) || old.definition != now.definition) {
            c |= kContainerChange | kTransformChange;
          }
          if (old.material != now.material) c |= kMaterialChange | kContainerPaintChange;
          if (old.hidden != now.hidden || old.layer != now.layer) c |= kVisibilityChange;
          if (old.name != now.name || old.plugin_data != now.plugin_data) c |= kNameChange;
          return c != 0 ? c : kGeometryChange;
        } else if constexpr (std::is_same_v<T, MaterialData> || std::is_same_v<T, LayerData>) {
          return kNameChange;
        } else if constexpr (std::is_same_v<T, EmptyPayload>) {
          return 0;
        } else {
          return kGeometryChange;  // guide, text, dimension, curves, edge use, loop
        }
      },
      current);
}

ChangeCategories MembershipCategories(const ModelState& state, ContextList list, EntityId id) {
  switch (list) {
    case ContextList::Elements: {
      ConstRecordPtr record = state.entity_table.Find(id);
      return KindCategories(record != nullptr ? record->Kind() : EntityKind::Vertex);
    }
    case ContextList::Guides:
    case ContextList::Annotations:
      return kGeometryChange;
    case ContextList::Instances:
    case ContextList::Groups:
      return kContainerChange | kTransformChange;
    case ContextList::Definitions:
    case ContextList::Materials:
    case ContextList::Layers:
      return kNameChange;
    default:
      return kGeometryChange | kTransformChange;
  }
}

/// How many entries ahead the commit's walks fetch the records they will read.
constexpr std::size_t kFetchDistance = 8;

/// A mark no open writer journal has. When the marks run out they start over: every entity's
/// mark is cleared and the open journals are marked afresh, so their records may be saved
/// again, and the older copy wins.
std::uint32_t NextJournalMark(ModelState& state) {
  if (state.last_journal_mark == std::numeric_limits<std::uint32_t>::max()) {
    state.journal_marks.Clear();
    state.last_journal_mark = 0;
    for (Journal& open : state.history->writers) open.writer_mark = ++state.last_journal_mark;
  }
  return ++state.last_journal_mark;
}

/// The kinds whose first joinings are noted as bits; the others' are journaled as created
/// memberships.
bool JoinsNotedAsBits(EntityKind kind) {
  switch (kind) {
    case EntityKind::Vertex:
    case EntityKind::Edge:
    case EntityKind::EdgeUse:
    case EntityKind::Loop:
    case EntityKind::Face:
      return true;
    default:
      return false;
  }
}

/// The bit a first joining of `list` by an entity of `kind` is noted as, or 0 when such a
/// joining is journaled as a created membership.
std::uint8_t CreatedJoinBit(EntityKind kind, ContextList list) {
  if (!JoinsNotedAsBits(kind)) return 0;
  if (list == ListOfKind(kind)) return 1;
  if (list == ContextList::Elements && IsInElementList(kind)) return 2;
  return 0;
}

/// Besides the two bits of the lists, the noted joinings carry this one for an entity the
/// writer made itself: a nested writer's entities, which came into the range at its commit
/// with their memberships journaled already, are journaled as memberships.
constexpr std::uint8_t kMadeHere = 4;
/// The two bits of the lists.
constexpr std::uint8_t kJoinedLists = 3;
/// Above those three bits an entity made here carries the code of its kind (KindCode), so
/// that its joinings are noted without reading its record.
constexpr unsigned kKindShift = 3;

/// One more than the kind for the kinds whose joinings are noted as bits; 0 for the others,
/// whose record is read.
std::uint8_t KindCode(EntityKind kind) {
  return JoinsNotedAsBits(kind) ? static_cast<std::uint8_t>(ToIndex(kind) + 1) : 0;
}

void NoteMadeHere(std::vector<std::uint8_t>& joins, std::uint64_t createdBegin, EntityId id, EntityKind kind) {
  const std::uint64_t slot = id.GetValue() - createdBegin;
  if (slot >= joins.size()) joins.resize(slot + 1, 0);
  joins[slot] = static_cast<std::uint8_t>((joins[slot] & kJoinedLists) | kMadeHere | (KindCode(kind) << kKindShift));
}

// Room for `more` entries past the size, at least doubling the capacity when it grows, so
// that repeated small reservations stay amortised.
template <typename List>
void GrowFor(List& list, std::size_t more) {
  const std::size_t needed = list.size() + more;
  if (list.capacity() < needed) list.reserve(std::max(needed, 2 * list.capacity()));
}

}  // namespace

RecordChangeClass ClassifyRecordChange(const ModelState& state, EntityId id, ConstRecordPtr before,
                                       ConstRecordRef current) {
  RecordChangeClass result;
  const bool sameShape = before != nullptr && before->Deleted() == current.Deleted() &&
                         before->Kind() == current.Kind() && before->PayloadIndex() == current.PayloadIndex();
  if (before == nullptr) {
    result.categories = KindCategories(current.Kind());
  } else if (!sameShape) {
    result.categories = KindCategories(current.Kind()) | KindCategories(before->Kind());
  } else {
    result.categories = SameAlternativeCategories(before->Payload(), current.Payload());
    if (result.categories == 0) result.categories = KindCategories(current.Kind());
  }

  switch (current.Kind()) {
    case EntityKind::Material:
    case EntityKind::Layer:
      break;
    case EntityKind::ComponentDefinition:
      if (sameShape && !current.IsDeleted()) {
        if (const auto* data = current.If<DefinitionData>()) {
          result.context = data->context;
        }
      }
      break;
    case EntityKind::Vertex:
    case EntityKind::Edge:
    case EntityKind::Curve:
    case EntityKind::ArcCurve:
    case EntityKind::Loop:
    case EntityKind::EdgeUse:
    case EntityKind::Face:
    case EntityKind::ComponentInstance:
    case EntityKind::Group:
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::SectionPlane:
      result.context = state.FindOwnerContext(id);
      break;
  }
  return result;
}

MutationWriter::MutationWriter(ModelState& state)
    : state_(state),
      entity_count_at_open_(state.entity_table.entity_count),
      owner_size_at_open_(state.owner_contexts.size()),
      bounds_size_at_open_(state.entity_bounds.size()),
      pending_release_size_at_open_(state.history->pending_release.size()) {
  if (const auto& active = state.history->active) {
    operation_categories_at_open_ = active->categories;
    changed_contexts_at_open_ = active->contexts;
    context_categories_at_open_ = active->context_categories;
  }
  state.history->writers.emplace_back();
  const std::uint32_t mark = NextJournalMark(state);
  state.history->writers.back().writer_mark = mark;
}

MutationWriter::~MutationWriter() {
  batch_.reset();
  if (!committed_) Rollback();
}

Journal& MutationWriter::journal() { return state_.history->writers.back(); }

void MutationWriter::Rollback() {
  SettleCreatedJoins(true);
  History& history = *state_.history;
  state_.ReplayJournal(history.writers.back(), ReplayDirection::Backward, ReplayFinish::FlagOnly);
  history.writers.pop_back();
  state_.entity_table.Truncate(entity_count_at_open_);
  state_.owner_contexts.resize(owner_size_at_open_, kNoContext);
  state_.entity_bounds.Truncate(bounds_size_at_open_);
  history.pending_release.resize(pending_release_size_at_open_);
  if (history.active) {
    history.active->categories = operation_categories_at_open_;
    history.active->contexts = std::move(changed_contexts_at_open_);
    history.active->context_categories = std::move(context_categories_at_open_);
  }
}

void MutationWriter::Report(ChangeCategories categories, std::optional<std::uint64_t> context) {
  if (categories == 0 || !state_.history->active) return;
  const auto report = std::make_pair(categories, context);
  if (last_report_ == report) return;
  last_report_ = report;
  state_.MarkChangedImpl(context, categories);
}

// The commit's steps, in the order Commit takes them.

void MutationWriter::CountCommittedPluginData(const Journal& j) {
  for (const auto& [pluginId, change] : j.plugin_data) {
    state_.CountPluginData(pluginId, change.before ? change.before->size() : 0, false);
    state_.CountPluginData(pluginId, state_.ModelPluginDataSize(pluginId), true);
  }
}

void MutationWriter::ReportModelValueChanges(Journal& j) {
  if (j.unit_settings && j.unit_settings->before == state_.unit_settings) j.unit_settings.reset();
  if (j.scenes && j.scenes->before.size() == state_.scenes.size() &&
      std::ranges::equal(j.scenes->before, state_.scenes)) {
    j.scenes.reset();
  }
  if (j.scene_transition && j.scene_transition->before == state_.scene_transition) {
    j.scene_transition.reset();
  }
  std::erase_if(j.plugin_data, [&](const auto& entry) {
    const auto it = state_.plugin_data.find(entry.first);
    const std::optional<std::string> current =
        it == state_.plugin_data.end() ? std::nullopt : std::optional<std::string>(it->second);
    return entry.second.before == current;
  });
  if (j.unit_settings || j.scenes || j.scene_transition || !j.plugin_data.empty()) {
    Report(kNameChange, std::nullopt);
  }
}

void MutationWriter::ReportRecordChanges(Journal& j, PluginDataCount count) {
  History& history = *state_.history;
  j.records.EraseIf(
      [&](const RecordJournal::value_type& entry) {
        const EntityId id = entry.first;
        ConstRecordRef current = state_.RecordAt(id);
        const std::optional<EntityRecord>& before = entry.second.before;
        if (count == PluginDataCount::Count) {
          if (before) state_.CountRecordPluginData(*before, false);
          state_.CountRecordPluginData(current, true);
        }
        if (current.IsDeleted()) history.pending_release.push_back(id);
        const bool unchanged = before ? (before->Kind() == current.Kind() && before->Deleted() == current.Deleted() &&
                                         before->Payload() == current.Payload())
                                      : current.IsDeleted();
        if (unchanged) return true;
        const RecordChangeClass change = ClassifyRecordChange(state_, id, before ? &*before : nullptr, current);
        Report(change.categories, change.context);
        return false;
      },
      [&](const RecordJournal::value_type& entry) { PrefetchRecord(state_.entity_table, entry.first); },
      kFetchDistance);
}

// Also forgets a created range none of whose entities survived or ended in a list.
void MutationWriter::ReportCreatedEntities(Journal& j, PluginDataCount count) {
  History& history = *state_.history;
  bool anyCreatedAlive = false;
  for (std::uint64_t value = j.created_begin; value < j.created_end; ++value) {
    const EntityId id(value);
    ConstRecordRef record = state_.RecordAt(id);
    if (record.IsDeleted()) {
      history.pending_release.push_back(id);
      continue;
    }
    if (count == PluginDataCount::Count) state_.CountRecordPluginData(record, true);
    anyCreatedAlive = true;
    const RecordChangeClass change = ClassifyRecordChange(state_, id, nullptr, record);
    Report(change.categories, change.context);
  }
  if (!anyCreatedAlive && j.created_begin != j.created_end) {
    // A nested writer's runs joined before the memberships that follow them.
    std::map<MembershipKey, std::uint8_t> last;
    Journal::ForEachRunMembership(state_, j, [&](std::uint64_t context, ContextList list, EntityId id) {
      last[{context, list, id}] = 1;
    });
    for (const CreatedMembership& m : j.created_memberships) last[{m.context, m.list(), m.id}] = m.member;
    if (std::ranges::none_of(last, [](const auto& entry) { return entry.second != 0; })) {
      j.created_begin = 0;
      j.created_end = 0;
      j.created_memberships.clear();
      j.created_runs.clear();
    }
  }
}

void MutationWriter::ReportMembershipChanges(const Journal& j) {
  const EntityTable& table = state_.entity_table;
  const MembershipJournal::const_iterator end = j.memberships.end();
  const MembershipJournal::const_iterator begin = j.memberships.begin();
  const auto count = static_cast<std::size_t>(end - begin);
  for (std::size_t i = 0; i < count;) {
    const MembershipKey& key = begin[static_cast<std::ptrdiff_t>(i)].first;
    const ChangeCategories c = MembershipCategories(state_, key.list, key.id);
    Report(c, IsModelLevelList(key.list) ? std::nullopt : std::optional(key.context));
    if (key.list != ContextList::Elements) {
      // Only the element list's categories differ by id: the rest of the run reports the same.
      i = static_cast<std::size_t>(j.memberships.RunEnd(begin + static_cast<std::ptrdiff_t>(i)) - begin);
      continue;
    }
    ++i;
    if (i + kFetchDistance < count &&
        begin[static_cast<std::ptrdiff_t>(i + kFetchDistance)].first.list == ContextList::Elements) {
      PrefetchRecord(table, begin[static_cast<std::ptrdiff_t>(i + kFetchDistance)].first.id);
    }
  }
  const std::vector<CreatedMembership>& created = j.created_memberships;
  for (std::size_t i = 0; i < created.size(); ++i) {
    if (i + kFetchDistance < created.size() && created[i + kFetchDistance].list() == ContextList::Elements) {
      PrefetchRecord(table, created[i + kFetchDistance].id);
    }
    const CreatedMembership& m = created[i];
    const std::optional<std::uint64_t> where = IsModelLevelList(m.list()) ? std::nullopt : std::optional(m.context);
    // Outside the element list the categories do not depend on the entity: the same report
    // as the last one is skipped without reading the record.
    if (m.list() != ContextList::Elements && last_report_ &&
        *last_report_ == std::make_pair(MembershipCategories(state_, m.list(), m.id), where)) {
      continue;
    }
    if (state_.RecordAt(m.id).IsDeleted()) continue;
    Report(MembershipCategories(state_, m.list(), m.id), where);
  }
  // A run's memberships report by kind alone, and a report made once stands for its
  // repeats: each kind met in a run reports once.
  for (const CreatedListRun& run : j.created_runs) {
    std::uint64_t reportedKinds = 0;
    for (std::uint64_t value = run.first; value < run.end; ++value) {
      const EntityId id(value);
      const EntityKind kind = state_.RecordAt(id).Kind();
      if (ToIndex(kind) < 64) {
        const std::uint64_t bit = std::uint64_t{1} << ToIndex(kind);
        if ((reportedKinds & bit) != 0) continue;
        reportedKinds |= bit;
      }
      Report(MembershipCategories(state_, ListOfKind(kind), id), run.context);
      if (IsInElementList(kind)) Report(MembershipCategories(state_, ContextList::Elements, id), run.context);
    }
  }
  for (std::uint64_t context : j.created_contexts) Report(kGeometryChange | kTransformChange, context);
  for (std::uint64_t context : j.retired_contexts) Report(kGeometryChange | kTransformChange, context);
}

void MutationWriter::Commit() {
  EndMembershipBatch();
  SettleCreatedJoins(true);
  History& history = *state_.history;
  Journal j = std::move(history.writers.back());
  history.writers.pop_back();
  // Nested writers leave the plugin-data counts to the outermost.
  const PluginDataCount count = history.writers.empty() ? PluginDataCount::Count : PluginDataCount::Skip;
  if (count == PluginDataCount::Count) CountCommittedPluginData(j);
  ReportModelValueChanges(j);
  ReportRecordChanges(j, count);
  ReportCreatedEntities(j, count);
  ReportMembershipChanges(j);
  if (!j.IsEmpty()) ++state_.model_generation;
  // The created pages that growth left spread (see GrowOwnersToTable).
  if (count == PluginDataCount::Count) state_.owner_contexts.CompactRange(j.created_begin, j.created_end);
  if (!history.writers.empty()) {
    // The saved records now belong to the enclosing writer's journal.
    Journal& parent = history.writers.back();
    for (const auto& [id, change] : j.records) {
      if (!parent.IsCreated(id)) state_.journal_marks.Set(id, parent.writer_mark);
    }
    Journal::Merge(parent, std::move(j));
  } else if (history.active) {
    Journal::Merge(history.active->changes, std::move(j));
  }
  committed_ = true;
}

EntityId MutationWriter::CreateEntity(EntityKind kind, EntityPayload payload) {
  const EntityId id(state_.entity_table.entity_count);
  Journal::AppendCreated(journal(), id);
  if (noting_created_joins_) NoteMadeHere(created_joins_, journal().created_begin, id, kind);
  state_.entity_table.Append(EntityRecord{kind, 0, std::move(payload)});
  GrowOwnersToTable();
  if (RecordChangeNoted(state_, id, kind)) state_.OnRecordChanged(id, kind);
  return id;
}

void MutationWriter::AbandonCreatedSlot() { state_.entity_table.Truncate(state_.entity_table.entity_count - 1); }

void MutationWriter::FinishCreated(ConstRecordRef record) {
  const EntityId id(state_.entity_table.entity_count - 1);
  Journal::AppendCreated(journal(), id);
  if (noting_created_joins_) NoteMadeHere(created_joins_, journal().created_begin, id, record.Kind());
  if (RecordChangeNoted(state_, id, record.Kind())) state_.OnRecordChanged(id, record.Kind());
}

void MutationWriter::EndCreated() { GrowOwnersToTable(); }

void MutationWriter::GrowOwnersToTable() {
  OwnerContexts& owners = state_.owner_contexts;
  const std::size_t before = owners.size();
  const std::size_t after = state_.entity_table.entity_count;
  if (before >= after) return;
  owners.resize(after, kNoContext);
  // New ids take their owners one by one as they join lists, which gives their page an
  // owner per id. A page with a whole page of ids after it is taken to be done with: when
  // its ids ended with one owner, it keeps that alone (Commit looks at the rest).
  constexpr std::size_t kPage = OwnerContexts::kPageIds;
  const auto done = [](std::size_t count) { return count / kPage >= 2 ? (count / kPage - 2) * kPage : 0; };
  const std::size_t doneBefore = done(before);
  const std::size_t doneAfter = done(after);
  if (doneBefore < doneAfter) owners.CompactRange(doneBefore, doneAfter);
}

void MutationWriter::ReserveCreations(std::uint64_t context, const CreationCounts& counts) {
  const std::size_t entities = counts.vertices + counts.edges + counts.edge_uses + counts.loops + counts.faces;
  EntityTable& table = state_.entity_table;
  const std::uint64_t pages = (table.entity_count + entities + kRecordsPerPage - 1) / kRecordsPerPage;
  if (table.PageCapacity() < pages) table.ReservePages(std::max<std::size_t>(pages, 2 * table.PageCapacity()));
  // The owner table may be shorter than the entity table; it grows to cover every new id.
  OwnerContexts& owners = state_.owner_contexts;
  const std::size_t owned = std::max<std::size_t>(owners.size(), table.entity_count) + entities;
  if (owners.capacity() < owned) owners.reserve(std::max(owned, 2 * owners.capacity()));
  if (noting_created_joins_) {
    // One bit set per created entity, by its distance from the first.
    const Journal& j = journal();
    const std::uint64_t made = j.created_begin == j.created_end ? 0 : table.entity_count - j.created_begin;
    GrowFor(created_joins_, made + entities - created_joins_.size());
  } else {
    // Edges and faces also stand in the element list.
    GrowFor(journal().created_memberships, entities + counts.edges + counts.faces);
  }
  if (batch_ && batch_->context == context) {
    // An open batch gathers the memberships: each of its lists gets room for its share.
    for (auto& [list, ids] : batch_->lists) {
      switch (list) {
        case ContextList::Vertices:
          GrowFor(ids, counts.vertices);
          break;
        case ContextList::Edges:
          GrowFor(ids, counts.edges);
          break;
        case ContextList::EdgeUses:
          GrowFor(ids, counts.edge_uses);
          break;
        case ContextList::Loops:
          GrowFor(ids, counts.loops);
          break;
        case ContextList::Faces:
          GrowFor(ids, counts.faces);
          break;
        case ContextList::Elements:
          GrowFor(ids, counts.edges + counts.faces);
          break;
        default:
          break;
      }
    }
  }
  if (context >= state_.contexts.size()) return;
  DrawingContextData& data = state_.contexts[context];
  GrowFor(data.vertices, counts.vertices);
  GrowFor(data.edges, counts.edges);
  GrowFor(data.edge_uses, counts.edge_uses);
  GrowFor(data.loops, counts.loops);
  GrowFor(data.faces, counts.faces);
  GrowFor(data.elements, counts.edges + counts.faces);
  // Each created entity joins a geometry list, which notes it for the derived bounds. When
  // the creations are many and at least match what the lists hold, the next update
  // recomputes the context from its lists anyway (it would choose that for them too): it is
  // marked so now, and the ids are not noted one by one.
  DerivedContextChanges& changes = state_.DerivedChangesOf(context);
  if (!changes.whole && entities >= kMinimumDerivedChanges && entities >= data.GeometryListed()) {
    changes.whole = true;
    std::vector<EntityId>().swap(changes.ids);
  }
  if (!changes.whole) GrowFor(changes.ids, entities);
}

RecordRef MutationWriter::Record(EntityId id) { return state_.RecordAt(id); }

RecordRef MutationWriter::Modify(EntityId id) {
  FlushMembershipBatch();
  RecordRef record = state_.RecordAt(id);
  Journal& j = journal();
  if (!j.IsCreated(id)) {
    if (state_.journal_marks.Get(id) != j.writer_mark) {
      state_.journal_marks.Set(id, j.writer_mark);
      j.EmplaceRecord(id, record);
    }
  }
  state_.OnRecordChanged(id, record.Kind());
  return record;
}

void MutationWriter::SetMember(std::uint64_t context, ContextList list, EntityId id, bool member) {
  FlushMembershipBatch();
  if (state_.ListContains(context, list, id) == member) return;
  RecordMembership(context, list, id, !member, member);
  state_.ApplyMembership(context, list, id, member);
}

void MutationWriter::RecordMembership(std::uint64_t context, ContextList list, EntityId id, bool before, bool after) {
  Journal& j = journal();
  if (j.IsCreated(id)) {
    if (after && !before && NoteCreatedJoin(context, list, id)) return;
    SettleCreatedJoins(false);
    j.created_memberships.push_back({context, id, list, static_cast<std::uint8_t>(after)});
    return;
  }
  j.memberships.Append({context, list, id},
                       MembershipChange{static_cast<std::uint8_t>(before), static_cast<std::uint8_t>(after)});
}

void MutationWriter::RemoveMembers(std::uint64_t context, ContextList list, std::span<const EntityId> ids) {
  FlushMembershipBatch();
  for (EntityId id : state_.RemoveListedMembers(context, list, ids)) {
    RecordMembership(context, list, id, true, false);
  }
}

void MutationWriter::InsertMembers(std::uint64_t context, ContextList list, std::span<const EntityId> ids) {
  FlushMembershipBatch();
  const std::vector<EntityId> added = state_.InsertMembers(context, list, ids);
  Journal& j = journal();
  // Ids this writer created, as a copy's are, go to the created memberships all at once.
  if (!added.empty() && j.IsCreated(added.front()) && j.IsCreated(added.back())) {
    const std::size_t noted = NoteCreatedJoins(context, list, added);
    if (noted == added.size()) return;
    std::vector<CreatedMembership>& created = j.created_memberships;
    const std::size_t rest = added.size() - noted;
    if (created.capacity() < created.size() + rest) {
      created.reserve(std::max(created.size() + rest, 2 * created.capacity()));
    }
    for (std::size_t i = noted; i < added.size(); ++i) created.push_back({context, added[i], list, 1});
    return;
  }
  for (EntityId id : added) RecordMembership(context, list, id, false, true);
}

bool MutationWriter::NoteCreatedJoin(std::uint64_t context, ContextList list, EntityId id) {
  if (!noting_created_joins_) return false;
  const Journal& j = journal();
  const std::uint64_t slot = id.GetValue() - j.created_begin;
  const bool sameContext = !created_joins_context_ || *created_joins_context_ == context;
  const std::uint8_t noted = slot < created_joins_.size() ? created_joins_[slot] : 0;
  const bool madeHere = (noted & kMadeHere) != 0;
  // The kind noted when the entity was made; the record is read only for other kinds.
  const std::uint8_t code = static_cast<std::uint8_t>(noted >> kKindShift);
  const std::uint8_t bit =
      madeHere ? CreatedJoinBit(code != 0 ? static_cast<EntityKind>(code - 1) : state_.RecordAt(id).Kind(), list) : 0;
  if (bit == 0 || !sameContext || !madeHere || (noted & bit) != 0) {
    SettleCreatedJoins(false);
    return false;
  }
  created_joins_[slot] |= bit;
  created_joins_context_ = context;
  return true;
}

std::size_t MutationWriter::NoteCreatedJoins(std::uint64_t context, ContextList list, std::span<const EntityId> ids) {
  if (!noting_created_joins_) return 0;
  const std::uint64_t createdBegin = journal().created_begin;
  // The list's bit for each kind code met, worked out once: ids of one list are mostly of
  // one kind.
  constexpr std::uint8_t kUnknown = 0xFF;
  std::array<std::uint8_t, 32> bitOfCode;
  bitOfCode.fill(kUnknown);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const EntityId id = ids[i];
    const std::uint64_t slot = id.GetValue() - createdBegin;
    const bool sameContext = !created_joins_context_ || *created_joins_context_ == context;
    const std::uint8_t noted = slot < created_joins_.size() ? created_joins_[slot] : 0;
    const bool madeHere = (noted & kMadeHere) != 0;
    const std::uint8_t code = static_cast<std::uint8_t>(noted >> kKindShift);
    std::uint8_t bit = 0;
    if (madeHere) {
      if (code == 0 || code >= bitOfCode.size()) {
        bit = CreatedJoinBit(code != 0 ? static_cast<EntityKind>(code - 1) : state_.RecordAt(id).Kind(), list);
      } else {
        if (bitOfCode[code] == kUnknown) bitOfCode[code] = CreatedJoinBit(static_cast<EntityKind>(code - 1), list);
        bit = bitOfCode[code];
      }
    }
    if (bit == 0 || !sameContext || !madeHere || (noted & bit) != 0) {
      SettleCreatedJoins(false);
      return i;
    }
    created_joins_[slot] |= bit;
    created_joins_context_ = context;
  }
  return ids.size();
}

void MutationWriter::SettleCreatedJoins(bool asRuns) {
  if (!noting_created_joins_) return;
  noting_created_joins_ = false;
  const std::vector<std::uint8_t> joins = std::move(created_joins_);
  created_joins_ = {};
  if (joins.empty()) return;
  Journal& j = journal();
  const std::uint64_t context = *created_joins_context_;
  // Each noted joining came before every created membership of its entity and list.
  std::vector<CreatedMembership> spelled;
  for (std::uint64_t slot = 0; slot < joins.size(); ++slot) {
    const std::uint8_t joined = joins[slot] & kJoinedLists;
    if (joined == 0) continue;
    const EntityId id(j.created_begin + slot);
    ConstRecordRef record = state_.RecordAt(id);
    const std::uint8_t whole = IsInElementList(record.Kind()) ? 3 : 1;
    if (asRuns && joined == whole && !record.IsDeleted()) {
      std::vector<CreatedListRun>& runs = j.created_runs;
      if (!runs.empty() && runs.back().end == id.GetValue() && runs.back().context == context) {
        ++runs.back().end;
      } else {
        runs.push_back({id.GetValue(), id.GetValue() + 1, context});
      }
      continue;
    }
    if ((joined & 1) != 0) spelled.push_back({context, id, ListOfKind(record.Kind()), 1});
    if ((joined & 2) != 0) spelled.push_back({context, id, ContextList::Elements, 1});
  }
  if (spelled.empty()) return;
  spelled.insert(spelled.end(), j.created_memberships.begin(), j.created_memberships.end());
  j.created_memberships = std::move(spelled);
}

void MutationWriter::BeginMembershipBatch(std::uint64_t context) {
  EndMembershipBatch();
  batch_.emplace();
  batch_->context = context;
  for (ContextList list : {ContextList::Vertices, ContextList::Edges, ContextList::EdgeUses, ContextList::Loops,
                           ContextList::Faces, ContextList::Elements}) {
    batch_->lists.emplace_back(list, std::vector<EntityId>());
  }
}

void MutationWriter::EndMembershipBatch() {
  FlushMembershipBatch();
  batch_.reset();
}

void MutationWriter::FlushMembershipBatch() {
  if (!batch_) return;
  std::vector<std::pair<ContextList, std::vector<EntityId>>> gathered;
  for (auto& [list, ids] : batch_->lists) {
    if (ids.empty()) continue;
    gathered.emplace_back(list, std::move(ids));
    ids.clear();
  }
  // The batch is empty now, so the insertions below do not flush it again.
  for (const auto& [list, ids] : gathered) InsertMembers(batch_->context, list, ids);
}

void MutationWriter::AddMember(std::uint64_t context, ContextList list, EntityId id) {
  if (batch_ && batch_->context == context && journal().IsCreated(id)) {
    for (auto& [gathered, ids] : batch_->lists) {
      // Created ids come in ascending order; one out of order joins at once instead.
      if (gathered == list && (ids.empty() || ids.back() < id)) {
        ids.push_back(id);
        return;
      }
    }
  }
  SetMember(context, list, id, true);
}

void MutationWriter::AddMembers(std::uint64_t context, ContextList list, EntityId first, std::size_t count) {
  if (count == 0) return;
  const EntityId last(first.GetValue() + count - 1);
  // The created ids form one range, so the run is created when both its ends are.
  if (batch_ && batch_->context == context && journal().IsCreated(first) && journal().IsCreated(last)) {
    for (auto& [gathered, ids] : batch_->lists) {
      if (gathered == list && (ids.empty() || ids.back() < first)) {
        for (std::size_t i = 0; i < count; ++i) ids.push_back(EntityId(first.GetValue() + i));
        return;
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) AddMember(context, list, EntityId(first.GetValue() + i));
}

void MutationWriter::AddToContext(std::uint64_t context, EntityId id) {
  switch (state_.RecordAt(id).Kind()) {
    case EntityKind::Vertex:
      AddMember(context, ContextList::Vertices, id);
      break;
    case EntityKind::Edge:
      AddMember(context, ContextList::Edges, id);
      AddMember(context, ContextList::Elements, id);
      break;
    case EntityKind::Guide:
      SetMember(context, ContextList::Guides, id, true);
      break;
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::SectionPlane:
      SetMember(context, ContextList::Annotations, id, true);
      break;
    case EntityKind::Curve:
    case EntityKind::ArcCurve:
    case EntityKind::Loop:
    case EntityKind::EdgeUse:
    case EntityKind::Face:
    case EntityKind::ComponentDefinition:
    case EntityKind::ComponentInstance:
    case EntityKind::Group:
    case EntityKind::Material:
    case EntityKind::Layer:
      break;
  }
}

void MutationWriter::DeleteEntity(EntityId id) {
  FlushMembershipBatch();
  const EntityKind kind = state_.RecordAt(id).Kind();
  const std::optional<std::uint64_t> owner = state_.FindOwnerContext(id);
  Modify(id).SetDeleted(true);
  const ContextList list = ListOfKind(kind);
  if (!owner && !IsModelLevelList(list)) return;
  const std::uint64_t context = IsModelLevelList(list) ? 0 : *owner;
  SetMember(context, list, id, false);
  if (IsInElementList(kind)) SetMember(context, ContextList::Elements, id, false);
}

void MutationWriter::DeleteFace(EntityId face) { DeleteFaces(std::span<const EntityId>(&face, 1)); }

void MutationWriter::MarkDeleted(EntityId id, std::optional<std::uint64_t> owner, LeavingMembers& leaving) {
  const EntityKind kind = state_.RecordAt(id).Kind();
  Modify(id).SetDeleted(true);
  const ContextList list = ListOfKind(kind);
  if (!owner && !IsModelLevelList(list)) return;
  const std::uint64_t context = IsModelLevelList(list) ? 0 : *owner;
  leaving[{context, list}].push_back(id);
  if (IsInElementList(kind)) leaving[{context, ContextList::Elements}].push_back(id);
}

void MutationWriter::RemoveLeaving(LeavingMembers& leaving) {
  for (auto& [where, ids] : leaving) {
    SortUniqueIds(ids);
    RemoveMembers(where.first, where.second, ids);
  }
}

void MutationWriter::DeleteEntities(std::span<const EntityId> ids) {
  FlushMembershipBatch();
  LeavingMembers leaving;
  for (EntityId id : ids) MarkDeleted(id, state_.FindOwnerContext(id), leaving);
  RemoveLeaving(leaving);
}

void MutationWriter::DeleteFaces(std::span<const EntityId> faces) {
  FlushMembershipBatch();
  // The records are saved in ascending id order, which the journal keeps without a merge
  // copy (a face is made before its uses and loops, so face by face they come out of
  // order); the uses, loops and faces leave each list of a context in one pass, not one
  // move of the list per id.
  struct Doomed {
    EntityId id;
    std::optional<std::uint64_t> context;
  };
  std::vector<Doomed> doomed;
  for (EntityId face : faces) {
    const std::optional<std::uint64_t> context = state_.FindOwnerContext(face);
    for (EntityId loop : Record(face).As<FaceData>().loops) {
      for (EntityId use : Record(loop).As<LoopData>().edge_uses) doomed.push_back({use, context});
      doomed.push_back({loop, context});
    }
    doomed.push_back({face, context});
  }
  std::ranges::stable_sort(doomed, {}, &Doomed::id);
  LeavingMembers leaving;
  for (const Doomed& entry : doomed) {
    if (!entry.context || state_.FindOwnerContext(entry.id) != entry.context) {
      DeleteEntity(entry.id);
      continue;
    }
    MarkDeleted(entry.id, entry.context, leaving);
  }
  RemoveLeaving(leaving);
}

EntityId MutationWriter::CreateFace(std::uint64_t context, const std::vector<FaceLoopSpec>& loops,
                                    std::optional<EntityId> material, bool hidden,
                                    std::optional<UvTransform> texturePlacement, SharedPluginData pluginData,
                                    std::optional<EntityId> layer) {
  const EntityId face =
      CreateEntity(EntityKind::Face, FaceData::With({}, material, hidden, texturePlacement, std::move(pluginData), layer));
  std::vector<EntityId> loopIds;
  loopIds.reserve(loops.size());
  for (const FaceLoopSpec& given : loops) {
    // The uses take the next ids and the loop the one after them, so each use names its loop
    // as it is made and the loop takes the list of uses without a copy.
    const std::size_t n = given.edges.size();
    const std::uint64_t firstUse = state_.entity_table.entity_count;
    const EntityId loop(firstUse + n);
    std::vector<EntityId> uses(n);
    for (std::size_t i = 0; i < n; ++i) uses[i] = EntityId(firstUse + i);
    CreateEntities(
        n + 1, [n](std::size_t i) { return i < n ? EntityKind::EdgeUse : EntityKind::Loop; },
        [&](std::size_t i, RecordRef record) {
          if (i < n) {
            const bool reversed = i < given.reversed.size() && given.reversed[i];
            record.SetPayload(EdgeUseData{given.edges[i], loop, face, reversed});
          } else {
            record.SetPayload(LoopData{std::move(uses), face});
          }
        });
    AddMembers(context, ContextList::EdgeUses, EntityId(firstUse), n);
    AddMember(context, ContextList::Loops, loop);
    loopIds.push_back(loop);
  }
  Record(face).As<FaceData>().loops = std::move(loopIds);
  AddMember(context, ContextList::Faces, face);
  AddMember(context, ContextList::Elements, face);
  return face;
}

EntityId MutationWriter::FillContext(std::uint64_t context, std::span<const EntityKind> kinds) {
  return FillContext(context, kinds, DefaultThreadStarter());
}

EntityId MutationWriter::FillContext(std::uint64_t context, std::span<const EntityKind> kinds,
                                     const ThreadStarter& startThread) {
  EntityTable& table = state_.entity_table;
  const std::uint64_t n = kinds.size();
  const std::uint64_t first = table.entity_count;
  if (n == 0) return EntityId(first);

  SettleCreatedJoins(false);
  Journal& journal = this->journal();
  CHECK(std::ranges::find(journal.created_contexts, context) != journal.created_contexts.end(),
        "context {} was not added by this writer", context);
  const DrawingContextData& contents = state_.contexts[context];
  CHECK(std::ranges::all_of(kContextLists, [&](const auto& list) { return (contents.*list.member).empty(); }),
        "context {} already has contents", context);
  std::array<std::uint64_t, 7> counts{};
  for (EntityKind kind : kinds) {
    if (ToIndex(kind) > ToIndex(EntityKind::Face)) {
      CHECK(false, "a context's contents cannot hold entity kind {}", ToIndex(kind));
    }
    ++counts[ToIndex(kind)];
  }

  // Pages first, so that workers write into storage that does not move.
  table.MakePages(first, first + n, [kinds, first](std::uint64_t id) { return kinds[id - first]; });
  auto writeRange = [&table, kinds, first](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      RecordRef record = table.At(EntityId(first + i));
      record.SetKind(kinds[i]);
      record.SetDeleted(false);
      record.SetPayload(EmptyPayload{});
    }
  };
  try {
    ParallelForWith(n, HardwareThreadsFor(n), startThread, writeRange, WorkerStartFailure::Propagate);
  } catch (...) {
    // Every started worker has finished; the slots are cleared before the error leaves, and
    // the writer's rollback then undoes the rest.
    for (std::uint64_t i = 0; i < n; ++i) table.At(EntityId(first + i)).Clear();
    throw;
  }

  Journal::AppendCreated(journal, EntityId(first));
  if (n >= 2) Journal::AppendCreated(journal, EntityId(first + n - 1));
  table.entity_count = first + n;

  DrawingContextData& target = state_.contexts[context];
  const std::uint64_t edgesAndFaces = counts[ToIndex(EntityKind::Edge)] + counts[ToIndex(EntityKind::Face)];
  target.elements.reserve(edgesAndFaces);
  target.vertices.reserve(counts[ToIndex(EntityKind::Vertex)]);
  target.edges.reserve(counts[ToIndex(EntityKind::Edge)]);
  target.curves.reserve(counts[ToIndex(EntityKind::Curve)] + counts[ToIndex(EntityKind::ArcCurve)]);
  target.loops.reserve(counts[ToIndex(EntityKind::Loop)]);
  target.edge_uses.reserve(counts[ToIndex(EntityKind::EdgeUse)]);
  target.faces.reserve(counts[ToIndex(EntityKind::Face)]);
  journal.created_memberships.reserve(journal.created_memberships.size() + n + edgesAndFaces);
  for (std::uint64_t i = 0; i < n; ++i) {
    const EntityId id(first + i);
    const ContextList list = ListOfKind(kinds[i]);
    state_.GetList(context, list).push_back(id);
    journal.created_memberships.push_back({context, id, list, 1});
    if (IsInElementList(kinds[i])) {
      target.elements.push_back(id);
      journal.created_memberships.push_back({context, id, ContextList::Elements, 1});
    }
  }
  state_.owner_contexts.resize(first, kNoContext);
  state_.owner_contexts.resize(first + n, context);
  state_.InvalidateContextIndex(context);
  return EntityId(first);
}

std::uint64_t MutationWriter::CreateContext() {
  const std::uint64_t index = state_.contexts.size();
  state_.contexts.emplace_back();
  state_.InvalidateContextIndex(index);
  journal().created_contexts.push_back(index);
  return index;
}

void MutationWriter::RetireContext(std::uint64_t context) {
  state_.contexts[context].alive = false;
  state_.InvalidateContextIndex(context);
  journal().retired_contexts.push_back(context);
}

void MutationWriter::SetUnitSettings(const UnitSettings& settings) {
  Journal& j = journal();
  if (!j.unit_settings) j.unit_settings = BeforeAfter<UnitSettings>{state_.unit_settings, settings};
  state_.unit_settings = settings;
}

void MutationWriter::SetScenes(std::vector<Scene> scenes) {
  Journal& j = journal();
  if (!j.scenes) j.scenes = BeforeAfter<std::vector<Scene>>{state_.scenes, {}};
  state_.scenes = std::move(scenes);
}

void MutationWriter::SetSceneTransition(const SceneTransition& transition) {
  Journal& j = journal();
  if (!j.scene_transition) {
    j.scene_transition = BeforeAfter<SceneTransition>{state_.scene_transition, transition};
  }
  state_.scene_transition = transition;
}

void MutationWriter::SetModelPluginData(const std::string& pluginId, std::optional<std::string> value) {
  Journal& j = journal();
  if (!j.plugin_data.contains(pluginId)) {
    const auto it = state_.plugin_data.find(pluginId);
    j.plugin_data.emplace(
        pluginId,
        PluginDataChange{it == state_.plugin_data.end() ? std::nullopt : std::optional<std::string>(it->second),
                         std::nullopt});
  }
  if (value) {
    state_.plugin_data.insert_or_assign(pluginId, std::move(*value));
  } else if (const auto it = state_.plugin_data.find(pluginId); it != state_.plugin_data.end()) {
    state_.plugin_data.erase(it);
  }
}

}  // namespace model::detail
