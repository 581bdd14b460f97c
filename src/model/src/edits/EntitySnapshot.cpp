// Capturing a selection: the depth-first walk over references (an explicit stack, so nesting
// depth from files cannot exhaust the thread's stack), whole curves, the record copy on
// worker threads and the slot index.
#include "model/EntitySnapshot.h"

#include <algorithm>
#include <array>
#include <span>
#include <thread>
#include <unordered_set>

#include "model/Model.h"
#include "model/src/edits/EntitySnapshotData.h"
#include "model/src/state/ModelState.h"

namespace model {
namespace {

using Data = EntitySnapshot::Data;
using detail::ConstRecordPtr;
using detail::ConstRecordRef;
using detail::ContextList;
using detail::EntityRecord;
using detail::ModelState;
using detail::RecordPtr;
using detail::RecordRef;

// Kinds that may be selected for a copy. Vertices, loops, edge uses, curves, definitions,
// materials and layers are refused as selections and enter a snapshot through the walk or the
// whole-curve step.
bool IsClipboardKind(EntityKind kind) {
  switch (kind) {
    case EntityKind::Edge:
    case EntityKind::Face:
    case EntityKind::ComponentInstance:
    case EntityKind::Group:
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::SectionPlane: return true;
    default: return false;
  }
}

ModelError CaptureError(const char* message) {
  return ModelError(ModelError::kInvalidEntity, message);
}

/// The lists of a definition's context whose live entities a capture takes, in order.
constexpr ContextList kDefinitionLists[] = {ContextList::Elements, ContextList::Vertices,
                                            ContextList::Guides, ContextList::Annotations,
                                            ContextList::Curves};

/// One entity being captured: its references are taken one by one through `cursor`.
struct CaptureFrame {
  EntityId id;
  // The context its references are captured under, except for a definition, whose entities go
  // under the definition's own context.
  std::uint64_t context;
  // Counts the references already looked at, dead ones included. For a definition it runs on
  // through the slots of all its lists.
  std::uint64_t cursor = 0;
};

// Walks references from each root and gives every entity reached a slot. The table, indexed by id
// value, serves both as the id-to-slot map and as the visited mark, so entities that are shared or
// refer back to each other are captured once and the walk ends.
class Capturer {
 public:
  Capturer(const ModelState& state, Data& data)
      : state_(state), data_(data), table_(state.EntityCount(), Data::kMissing) {}

  /// CaptureEntity, depth-first in reference order.
  void Capture(EntityId id, std::uint64_t context) {
    // An edge with vertices v1 and v2 and a layer gets slots in the order edge, v1, v2, layer.
    // Each reference is followed to its end before the next one is taken.
    Enter(id, context);
    while (!stack_.empty()) {
      // Advances the cursor of the top frame in place. The result is a copy, because Enter may
      // reallocate the stack and leave references to its frames dangling.
      const std::optional<std::pair<EntityId, std::uint64_t>> next = NextReference(stack_.back());
      if (!next) {
        stack_.pop_back();
      } else if (table_[next->first.GetValue()] == Data::kMissing) {
        Enter(next->first, next->second);
      }
    }
  }

  bool IsCaptured(EntityId id) const {
    return id.GetValue() < table_.size() && table_[id.GetValue()] != Data::kMissing;
  }

  const std::vector<std::uint32_t>& Table() const { return table_; }

 private:
  bool IsLive(EntityId id) const {
    ConstRecordPtr record = state_.entity_table.Find(id);
    return record != nullptr && !record->IsDeleted();
  }

  void Enter(EntityId id, std::uint64_t context) {
    ConstRecordRef record = state_.RecordAt(id);
    // The slot is set before any reference is followed, so a path leading back here finds the
    // entity captured already.
    table_[id.GetValue()] = static_cast<std::uint32_t>(data_.ids.size());
    data_.ids.push_back(id);
    if (record.Kind() == EntityKind::ComponentDefinition) {
      // The index operator alone creates the entry, so a definition whose context is empty still
      // has one.
      data_.context_ids[record.As<detail::DefinitionData>().context];
    } else if (record.Kind() != EntityKind::Material && record.Kind() != EntityKind::Layer) {
      data_.context_ids[context].push_back(id);
    }
    stack_.push_back({id, context});
  }

  /// The frame's next live reference and the context it is captured under.
  std::optional<std::pair<EntityId, std::uint64_t>> NextReference(CaptureFrame& frame) const {
    ConstRecordRef record = state_.RecordAt(frame.id);
    const std::uint64_t context = frame.context;
    // References of kinds with a short fixed list; absent ones are skipped.
    std::array<std::optional<EntityId>, 4> fixed{};
    std::optional<std::span<const EntityId>> listed;
    switch (record.Kind()) {
      case EntityKind::Edge: {
        const auto& edge = record.As<detail::EdgeData>();
        // The edge's curve is left out on purpose of the walk: following it would pull in the
        // curve's other edges. CaptureWholeCurves adds the curve once all its edges are in.
        fixed = {edge.start, edge.end, edge.Material(), edge.Layer()};
        break;
      }
      case EntityKind::Curve: listed = record.As<detail::CurveData>().edges; break;
      case EntityKind::ArcCurve: listed = record.As<detail::ArcCurveData>().edges; break;
      case EntityKind::Loop:
        return NextListed(frame, std::span<const detail::CompactEntityId>(
                                     record.As<detail::LoopData>().edge_uses),
                          context);
      case EntityKind::EdgeUse: fixed = {record.As<detail::EdgeUseData>().edge}; break;
      case EntityKind::Face: {
        const auto& face = record.As<detail::FaceData>();
        // The loops come first, then material and layer, under one cursor. With two loops,
        // positions 0 and 1 are loops, 2 is the material and 3 the layer; the loop count is passed
        // on as the offset.
        while (frame.cursor < face.loops.size()) {
          const EntityId loop = face.loops[frame.cursor++];
          if (IsLive(loop)) return std::pair{loop, context};
        }
        fixed = {face.Material(), face.Layer()};
        return NextFixed(frame, fixed, face.loops.size(), context);
      }
      case EntityKind::ComponentDefinition:
        return NextDefinitionEntity(frame, record.As<detail::DefinitionData>().context);
      case EntityKind::ComponentInstance:
      case EntityKind::Group: {
        const auto& container = record.As<detail::ContainerData>();
        // Several instances of one definition reach the same id here, and the visited table keeps
        // it to one slot.
        fixed = {container.definition, container.material, container.layer};
        break;
      }
      case EntityKind::Guide: fixed = {record.As<detail::GuideData>().layer}; break;
      case EntityKind::Text: fixed = {record.As<detail::TextData>().layer}; break;
      case EntityKind::LinearDimension:
        fixed = {record.As<detail::DimensionData>().layer};
        break;
      case EntityKind::SectionPlane:
        fixed = {record.As<detail::SectionPlaneData>().layer};
        break;
      case EntityKind::Vertex:
      case EntityKind::Material:
      // These end a path: their frame is popped without following anything.
      case EntityKind::Layer: return std::nullopt;
    }
    if (listed) return NextListed(frame, *listed, context);
    return NextFixed(frame, fixed, 0, context);
  }

  /// The next live id of a record's id list, full or compact.
  template <typename Id>
  std::optional<std::pair<EntityId, std::uint64_t>> NextListed(CaptureFrame& frame, std::span<const Id> listed,
                                                               std::uint64_t context) const {
    while (frame.cursor < listed.size()) {
      // The cursor moves on before the liveness test, so a dead id is passed over and not looked
      // at again.
      const EntityId id = listed[frame.cursor++];
      if (IsLive(id)) return std::pair{id, context};
    }
    return std::nullopt;
  }

  std::optional<std::pair<EntityId, std::uint64_t>> NextFixed(
      CaptureFrame& frame, std::span<const std::optional<EntityId>> fixed, std::uint64_t offset,
      std::uint64_t context) const {
    // The subtraction is unsigned and needs a cursor of at least `offset`; the face case reaches
    // this only after its loop has used up all loop positions. Unused entries of the array are
    // empty and are skipped.
    while (frame.cursor - offset < fixed.size()) {
      const std::optional<EntityId>& id = fixed[frame.cursor - offset];
      ++frame.cursor;
      if (id && IsLive(*id)) return std::pair{*id, context};
    }
    return std::nullopt;
  }

  /// The live entities of the definition's lists in list order, under its own context.
  std::optional<std::pair<EntityId, std::uint64_t>> NextDefinitionEntity(
      CaptureFrame& frame, std::uint64_t context) const {
    if (context >= state_.ContextCount()) return std::nullopt;
    // Turns the single cursor into a slot of one list by taking off the length of each finished
    // list. If the first list has 3 slots, cursor 4 becomes position 1 in the second. Removed and
    // dead slots count as well, which keeps the positions steady between calls.
    std::uint64_t position = frame.cursor;
    for (ContextList list : kDefinitionLists) {
      const detail::IdList& ids = state_.GetList(context, list);
      while (position < ids.SlotCount()) {
        ++frame.cursor;
        const std::size_t slot = position++;
        if (!ids.IsRemovedSlot(slot) && IsLive(ids.AtSlot(slot))) return std::pair{ids.AtSlot(slot), context};
      }
      position -= ids.SlotCount();
    }
    return std::nullopt;
  }

  const ModelState& state_;
  Data& data_;
  std::vector<std::uint32_t> table_;
  std::vector<CaptureFrame> stack_;
};

/// Step 5: curves of the source context whose every edge was captured.
void CaptureWholeCurves(const ModelState& state, Data& data, Capturer& capturer) {
  // Looks only at the source context, since captured definitions bring their curves through their
  // own lists. It has to run after all roots are in, as a curve's edges may have been selected one
  // by one.
  for (EntityId curve : state.GetList(data.context_index, ContextList::Curves)) {
    ConstRecordPtr record = state.entity_table.Find(curve);
    if (record == nullptr || record->IsDeleted() || capturer.IsCaptured(curve)) continue;
    const std::vector<EntityId>& edges = record->Kind() == EntityKind::ArcCurve
                                             ? record->As<detail::ArcCurveData>().edges
                                             : record->As<detail::CurveData>().edges;
    if (std::all_of(edges.begin(), edges.end(),
                    [&](EntityId e) { return capturer.IsCaptured(e); })) {
      // The curve's edges all have slots by now, so this adds only the curve itself.
      capturer.Capture(curve, data.context_index);
    }
  }
}

/// Step 6 (CopyCapturedRecords): each range writes only its own records.
void CopyCapturedRecords(const ModelState& state, Data& data, const Capturer& capturer,
                         const detail::SnapshotThreads& threads) {
  const std::uint64_t n = data.ids.size();
  // Sized before the work is split up, so the vector does not move while ranges write to it.
  data.records.resize(n);
  const auto copyRange = [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      RecordRef copy = data.records[i];
      copy = state.RecordAt(data.ids[i]);
      copy.SetDeleted(false);
      if (auto* edge = copy.If<detail::EdgeData>()) {
        // An edge of a partly captured curve must not name a curve that has no slot. If two of a
        // curve's three edges are copied, the curve is not captured and both copies become plain
        // edges. This relies on CaptureWholeCurves having run.
        if (edge->Curve() && !capturer.IsCaptured(*edge->Curve())) edge->SetCurve(std::nullopt);
      }
    }
  };
  detail::ParallelForWith(n, threads.hardware_threads, threads.start, copyRange,
                          detail::WorkerStartFailure::RunOnCaller);
}

/// Step 8: a dense table for compact ids, a hash map for spread-out ones.
void BuildSlotIndex(Data& data, const std::vector<std::uint32_t>& table) {
  // Without ids there is no smallest or largest to read; SlotOf then answers kMissing through the
  // empty dense table.
  if (data.ids.empty()) return;
  const auto [lo, hi] = std::minmax_element(data.ids.begin(), data.ids.end());
  const std::uint64_t n = data.ids.size();
  // With 100 ids the limit is 4296. Ids from 10 to 4000 span 3990 and use the dense table of 3991
  // entries, while ids from 10 to 5000 span 4990 and use the map. Gaps in the dense table hold
  // kMissing, copied from the walk's table.
  if (hi->GetValue() - lo->GetValue() < 2 * n + 4096) {
    data.dense_base = lo->GetValue();
    data.dense_slots.assign(table.begin() + static_cast<std::ptrdiff_t>(lo->GetValue()),
                            table.begin() + static_cast<std::ptrdiff_t>(hi->GetValue() + 1));
    return;
  }
  data.sparse_slots.reserve(n);
  for (std::uint32_t slot = 0; slot < n; ++slot) data.sparse_slots.emplace(data.ids[slot], slot);
}

}  // namespace

std::uint32_t EntitySnapshot::Data::SlotOf(EntityId id) const {
  // An empty map means the dense table is in use, because BuildSlotIndex fills only one of the
  // two.
  if (sparse_slots.empty()) {
    // The comparison with the base comes first, as the unsigned subtraction would wrap for a
    // smaller id.
    if (id.GetValue() < dense_base || id.GetValue() - dense_base >= dense_slots.size()) {
      return kMissing;
    }
    return dense_slots[id.GetValue() - dense_base];
  }
  const auto it = sparse_slots.find(id);
  return it == sparse_slots.end() ? kMissing : it->second;
}

namespace detail {

SnapshotThreads DefaultSnapshotThreads() {
  return {std::thread::hardware_concurrency(), DefaultThreadStarter()};
}

std::expected<EntitySnapshot, ModelError> CaptureSnapshot(const Entities& context,
                                                          std::span<const DrawingElement> elements,
                                                          const SnapshotThreads& threads) {
  if (!context.IsValid() || elements.empty()) {
    return std::unexpected(CaptureError("Copy requires a nonempty valid selection"));
  }
  // The whole selection is checked before the walk starts, so a refusal builds no data.
  for (const DrawingElement& element : elements) {
    if (!IsClipboardKind(element.Kind())) {
      return std::unexpected(CaptureError("Unsupported clipboard element"));
    }
    if (!context.Contains(element)) {
      return std::unexpected(CaptureError("Copy selection is outside the active context"));
    }
  }
  const std::shared_ptr<ModelState> state = context.State().lock();
  if (!state) return std::unexpected(CaptureError("Copy requires a nonempty valid selection"));

  auto data = std::make_shared<EntitySnapshot::Data>();
  data->model_id = state->model_id;
  data->context_index = context.Context();
  Capturer capturer(*state, *data);
  std::unordered_set<EntityId> roots;
  for (const DrawingElement& element : elements) {
    // An element stays a root even if an earlier root already reached it: selecting a face and
    // then one of its edges gives two roots, but the edge keeps its first slot.
    if (roots.insert(element.Id()).second) data->roots.push_back(element.Id());
    if (!capturer.IsCaptured(element.Id())) capturer.Capture(element.Id(), data->context_index);
  }
  CaptureWholeCurves(*state, *data, capturer);
  CopyCapturedRecords(*state, *data, capturer, threads);
  // Only these per-context lists are sorted. `ids` must keep capture order, because the position
  // in it is the slot.
  for (auto& [index, ids] : data->context_ids) std::sort(ids.begin(), ids.end());
  BuildSlotIndex(*data, capturer.Table());
  return EntitySnapshot(std::move(data));
}

}  // namespace detail

std::expected<EntitySnapshot, ModelError> EntitySnapshot::Capture(
    Entities context, std::span<const DrawingElement> elements) {
  return detail::CaptureSnapshot(context, elements, detail::DefaultSnapshotThreads());
}

// Context pairs of the last paste into this model, as a copy. Empty if the snapshot has not been
// pasted there or the model's state is gone.
std::vector<std::pair<std::uint64_t, std::uint64_t>> EntitySnapshot::LookupForModel(
    const Model& model) const {
  const std::shared_ptr<ModelState> state = model.RootContext().State().lock();
  if (!state) return {};
  const auto it = data_->pasted_contexts.find(state->model_id);
  return it == data_->pasted_contexts.end() ? std::vector<std::pair<std::uint64_t, std::uint64_t>>{}
                                            : it->second;
}

}  // namespace model
