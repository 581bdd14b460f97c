// Pasting a snapshot into a drawing context: new entities for what the paste reaches, walked
// with an explicit stack in the order of the references; definitions reused or copied in
// passes; materials and layers mapped; plain-geometry definitions filled in bulk; then the
// transform, the checks and the commit.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "cgmath/Tolerance.h"
#include "model/EntitySnapshot.h"
#include "model/ModelOperation.h"
#include "model/TransformationCheck.h"
#include "model/src/edits/EntitySnapshotData.h"
#include "model/src/state/Check.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/validation/ModelValidator.h"

namespace model {
namespace {

using Data = EntitySnapshot::Data;
using detail::ConstRecordPtr;
using detail::ConstRecordRef;
using detail::ContextList;
using detail::EntityPayload;
using detail::EntityRecord;
using detail::ModelState;
using detail::MutationWriter;
using detail::RecordPtr;
using detail::RecordRef;

// Starting value of the new-id table. Whether an entry can be used is decided by its pass number
// in slotPasses_, not by comparing with this value.
constexpr std::uint64_t kNoId = ~std::uint64_t{0};

/// What one step of rewriting a pasted record does.
enum class RefKind { End, Entity, OptionalEntity, Material, Layer, Definition };

/// An id field of a payload, held as a full id or in 4 bytes.
class IdSlot {
 public:
  IdSlot() = default;
  IdSlot(std::nullptr_t) {}  // NOLINT: an absent field
  IdSlot(EntityId* id) : full_(id) {}  // NOLINT: points at the field
  IdSlot(detail::CompactEntityId* id) : compact_(id) {}  // NOLINT: points at the field
  bool Present() const { return full_ != nullptr || compact_ != nullptr; }
  // Get and Set need Present() to be true: with both pointers null they would go through the null
  // compact_ pointer.
  EntityId Get() const { return full_ != nullptr ? *full_ : EntityId(*compact_); }
  void Set(EntityId id) const {
    if (full_ != nullptr) {
      *full_ = id;
    } else {
      *compact_ = id;
    }
  }

 private:
  EntityId* full_ = nullptr;
  detail::CompactEntityId* compact_ = nullptr;
};

// Entity and Definition steps fill `id`; Material, Layer and OptionalEntity steps fill `optional`,
// where null means the payload lacks the field and the step is skipped. The pointers lead into the
// record itself, so Advance and Deliver each fetch the Ref again instead of keeping it while other
// entities are created.
struct Ref {
  RefKind kind = RefKind::End;
  IdSlot id;
  detail::OptionalEntityId* optional = nullptr;
  bool reuse = false;  // a definition an instance may reuse
};

/// The layer field of the payload for rewriting in place; null for payloads without one and
/// for an edge or face whose rare fields hold none.
detail::OptionalEntityId* LayerOf(detail::RecordRef record) {
  // The branch is picked at compile time from the payload type: rare fields first, then a direct
  // layer field, then null.
  return record.Visit(
      [](auto& data) -> detail::OptionalEntityId* {
        if constexpr (requires { data.extras.Find(); }) {
          auto* extras = data.extras.Find();
          return extras != nullptr ? &extras->layer : nullptr;
        } else if constexpr (requires { data.layer; }) {
          return &data.layer;
        } else {
          return nullptr;
        }
      });
}

/// The material of an edge's or face's rare fields for rewriting in place, or null.
template <typename Data>
detail::OptionalEntityId* RareMaterial(Data& data) {
  auto* extras = data.extras.Find();
  return extras != nullptr ? &extras->material : nullptr;
}

/// Step `step` of rewriting a record of `kind`, in the paste's order; every record ends with
/// its layer (for the kinds that have one).
Ref RefAt(detail::RecordRef record, EntityKind kind, std::uint64_t step) {
  // Kinds that leave this at 0 and break out of the switch, such as guides and texts, have their
  // layer at step 0 and End at step 1.
  std::uint64_t own = 0;  // references before the layer
  Ref ref;
  switch (kind) {
    case EntityKind::Edge: {
      auto& edge = record.As<detail::EdgeData>();
      own = 4;
      if (step == 0) return {RefKind::Entity, &edge.start};
      if (step == 1) return {RefKind::Entity, &edge.end};
      detail::EdgeExtras* extras = edge.extras.Find();
      // Without rare fields this still counts as a step, with a null pointer, so an edge has the
      // same numbering either way: 0 to 3 here, 4 the layer, 5 End.
      if (step == 2) return {RefKind::Material, nullptr, extras != nullptr ? &extras->material : nullptr};
      if (step == 3) return {RefKind::OptionalEntity, nullptr, extras != nullptr ? &extras->curve : nullptr};
      break;
    }
    case EntityKind::Curve:
    case EntityKind::ArcCurve: {
      std::vector<EntityId>& edges = kind == EntityKind::Curve
                                         ? record.As<detail::CurveData>().edges
                                         : record.As<detail::ArcCurveData>().edges;
      // Past the last edge the untouched `ref` is returned, whose kind is End, so curves have no
      // layer step.
      if (step < edges.size()) return {RefKind::Entity, &edges[step]};
      return ref;
    }
    case EntityKind::EdgeUse: {
      auto& use = record.As<detail::EdgeUseData>();
      if (step == 0) return {RefKind::Entity, &use.edge};
      if (step == 1) return {RefKind::Entity, &use.loop};
      if (step == 2) return {RefKind::Entity, &use.face};
      return ref;
    }
    case EntityKind::Loop: {
      auto& loop = record.As<detail::LoopData>();
      if (step == 0) return {RefKind::Entity, &loop.face};
      // Step 0 has returned above, so the unsigned `step - 1` cannot wrap here.
      if (step - 1 < loop.edge_uses.size()) return {RefKind::Entity, &loop.edge_uses[step - 1]};
      return ref;
    }
    case EntityKind::Face: {
      auto& face = record.As<detail::FaceData>();
      // A face with two loops has the loops at steps 0 and 1, the material at 2, the layer at 3
      // and End at 4.
      own = face.loops.size() + 1;
      if (step < face.loops.size()) return {RefKind::Entity, &face.loops[step]};
      if (step == face.loops.size()) return {RefKind::Material, nullptr, RareMaterial(face)};
      break;
    }
    case EntityKind::ComponentInstance:
    case EntityKind::Group: {
      auto& container = record.As<detail::ContainerData>();
      own = 2;
      if (step == 0) {
        // Only component instances may take over a live definition; a group passes false and gets
        // a definition created by this paste.
        return {RefKind::Definition, &container.definition, nullptr,
                kind == EntityKind::ComponentInstance};
      }
      if (step == 1) return {RefKind::Material, nullptr, &container.material};
      break;
    }
    case EntityKind::Guide:
    case EntityKind::Text:
    case EntityKind::LinearDimension:
    case EntityKind::SectionPlane: break;
    default: return ref;
  }
  if (step == own) return {RefKind::Layer, nullptr, LayerOf(record)};
  return ref;
}

/// The bulk-path rule: plain geometry whose references stay inside the list.
bool IsBulkKind(EntityKind kind) {
  // This depends on the order of the EntityKind values. A kind admitted here that refers to other
  // entities also needs a branch in ForEachGeometryReference, or its references would keep their
  // captured ids.
  return ToIndex(kind) <= ToIndex(EntityKind::Face) && kind != EntityKind::ComponentDefinition;
}

/// Runs a loop's workers through `start`; a worker that cannot start gives its range to the
/// calling thread (a thread that is not joinable does so in the parallel loop too).
detail::ThreadStarter CallerTakesOver(const detail::ThreadStarter& start) {
  return [start](std::function<void()> work) -> std::thread {
    try {
      return start(std::move(work));
    } catch (const std::system_error&) {
      return std::thread();
    }
  };
}

/// One entity being pasted: created already, its references rewritten step by step.
struct EntityFrame {
  // `slot` indexes the snapshot's tables, while `id` and `context` belong to the destination.
  // `step` stays on a reference while the referenced entity is being pasted and moves on when
  // Deliver has written the result.
  std::uint32_t slot;
  EntityId id;
  EntityKind kind;
  std::uint64_t context;
  std::uint64_t step = 0;
};

/// One definition copy whose contents are being pasted in their own pass.
struct DefinitionFrame {
  EntityId id;
  std::uint64_t context;
  // Points into the snapshot's context table, so the snapshot must outlive the paste.
  const std::vector<EntityId>* contents;
  std::size_t position = 0;
  // The pass to return to, and the length restore_ had when this copy began; entries beyond that
  // length belong to this copy's pass.
  std::uint32_t outerPass;
  std::size_t restoreLength;
};

// `definition` tells which of the two members is in use; the other keeps its defaults.
struct Frame {
  bool definition = false;
  EntityFrame entity{};
  DefinitionFrame copy{};
};

// What a slot mapped to before a later pass overwrote it, so that the enclosing pass can get its
// mapping back.
struct Restore {
  std::uint32_t slot;
  std::uint64_t id;
  std::uint32_t pass;
};

// Copies captured entities with one stack of frames. Each definition copy opens its own pass, and
// within a pass a captured slot is copied at most once, so shared vertices stay shared; in another
// pass the same slot gets a separate copy. AddElement is the entry for each top-level element, and
// StoreCaches comes last because it moves the caches out.
class Paster {
 public:
  Paster(ModelState& state, MutationWriter& writer, const Data& data,
         const Entities& destination, std::uint64_t serial, const detail::PasteSettings& settings)
      : state_(state),
        writer_(writer),
        data_(data),
        handle_(destination.State()),
        serial_(serial),
        settings_(settings),
        sameModel_(state.model_id == data.model_id),
        newIds_(data.ids.size(), kNoId),
        slotPasses_(data.ids.size(), 0),
        inResult_(data.ids.size(), 0) {
    // Works on a private copy of the cache. The snapshot's own cache changes only in StoreCaches,
    // so a paste that fails leaves it as it was.
    const auto cache = data.pasted_ids.find(state.model_id);
    if (cache != data.pasted_ids.end()) modelCache_ = cache->second;
    // The destination has to be the first entry: EnterEntity compares with front() to tell
    // top-level entities from the contents of definitions.
    changedContexts_.push_back(destination.Context());
  }

  /// AddPastedElement.
  void AddElement(EntityId id, std::uint64_t context) {
    const std::uint32_t slot = SlotOf(id);
    const EntityKind kind = data_.records[slot].kind;
    if (!IsDrawingElementKind(kind) || kind == EntityKind::ComponentDefinition) return;
    // An id can be both a root and a member of the captured context; the second call for it adds
    // nothing to the result.
    if (inResult_[slot] != 0) return;
    inResult_[slot] = 1;
    // If an earlier element already reached this entity through a reference, this returns that
    // copy instead of making another.
    const EntityId pasted = PasteEntity(id, context);
    result_.emplace_back(handle_, pasted, kind);
  }

  std::vector<DrawingElement>& Result() { return result_; }
  const std::vector<std::uint64_t>& ChangedContexts() const { return changedContexts_; }

  /// Step 9: the caches of a successful paste.
  void StoreCaches() {
    data_.pasted_ids[state_.model_id] = std::move(modelCache_);
    data_.pasted_contexts[state_.model_id] = std::move(contextPairs_);
  }

 private:
  std::uint32_t SlotOf(EntityId id) const {
    const std::uint32_t slot = data_.SlotOf(id);
    CHECK(slot != EntitySnapshot::Data::kMissing, "entity {} was not captured", id.GetValue());
    return slot;
  }

  bool Resolves(EntityId id) const {
    ConstRecordPtr record = state_.entity_table.Find(id);
    return record != nullptr && !record->IsDeleted();
  }

  /// A live id of the destination that stands for the captured `id`, if any.
  std::optional<EntityId> Known(EntityId id) const {
    // Within the same model a captured id can be used directly while its entity is alive. The
    // cached id is checked as well, because the entity pasted earlier may have been deleted since.
    if (sameModel_ && Resolves(id)) return id;
    const auto it = modelCache_.find(id);
    if (it != modelCache_.end() && Resolves(it->second)) return it->second;
    return std::nullopt;
  }

  std::optional<EntityId> MapMaterial(std::optional<EntityId> captured) {
    if (!captured) return std::nullopt;
    if (std::optional<EntityId> known = Known(*captured)) return known;
    ConstRecordRef record = data_.records[SlotOf(*captured)];
    const EntityId created = writer_.CreateEntity(EntityKind::Material, record.Payload());
    // Context 0 holds the lists of materials, layers and definitions, whichever context the paste
    // goes into.
    writer_.SetMember(0, ContextList::Materials, created, true);
    modelCache_[*captured] = created;
    return created;
  }

  std::optional<EntityId> MapLayer(std::optional<EntityId> captured) {
    if (!captured) return std::nullopt;
    if (std::optional<EntityId> known = Known(*captured)) return known;
    const auto& layer = data_.records[SlotOf(*captured)].As<detail::LayerData>();
    // Layers are matched by name when no known id resolves. A captured layer whose name exists in
    // the destination maps to that layer, which keeps its own colour and visibility, and the match
    // is cached for the next reference.
    for (EntityId id : state_.layers) {
      ConstRecordPtr record = state_.entity_table.Find(id);
      if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Layer) continue;
      if (record->As<detail::LayerData>().name == layer.name) {
        modelCache_[*captured] = id;
        return id;
      }
    }
    detail::LayerData copy;
    copy.name = layer.name;
    copy.color = layer.color;
    copy.visible = layer.visible;
    const EntityId created = writer_.CreateEntity(EntityKind::Layer, std::move(copy));
    writer_.SetMember(0, ContextList::Layers, created, true);
    modelCache_[*captured] = created;
    return created;
  }

  /// PasteEntity and the definitions it reaches, depth-first in reference order.
  EntityId PasteEntity(EntityId id, std::uint64_t context) {
    const std::uint32_t slot = SlotOf(id);
    if (slotPasses_[slot] == pass_) return EntityId(newIds_[slot]);
    std::optional<EntityId> result;
    EnterEntity(slot, context);
    while (!stack_.empty()) {
      // The finished frame is popped before Deliver, which writes into the top frame and so must
      // find the parent there. For an edge, the stack grows to edge and start vertex; the vertex
      // has no references and finishes at once, its new id goes into `start`, and the edge moves
      // to step 1.
      if (std::optional<EntityId> done = Advance()) {
        stack_.pop_back();
        if (stack_.empty()) {
          result = done;
        } else {
          Deliver(*done);
        }
      }
    }
    return *result;
  }

  /// Steps 3 to 5: the new entity, registered before its references are pasted.
  void EnterEntity(std::uint32_t slot, std::uint64_t context) {
    ConstRecordRef captured = data_.records[slot];
    // The new record starts with the captured payload, so its reference fields hold captured ids
    // until Advance and Deliver have replaced them one by one.
    const EntityId id = writer_.CreateEntity(captured.Kind(), captured.Payload());
    // A nonzero mark means an earlier pass copied this slot. That pass may still be open further
    // down the stack, so its mapping is saved before it is overwritten.
    if (slotPasses_[slot] != 0) restore_.push_back({slot, newIds_[slot], slotPasses_[slot]});
    // Registering the copy now ends the cycles in the geometry: a loop refers to its edge uses and
    // they refer back to the loop, and the second visit finds this id instead of entering the loop
    // again.
    newIds_[slot] = id.GetValue();
    slotPasses_[slot] = pass_;
    if (auto* plane = writer_.Record(id).If<detail::SectionPlaneData>()) {
      // Only section planes inside pasted definitions keep their active flag.
      if (context == changedContexts_.front()) plane->active = false;
    }
    Frame frame;
    frame.entity = {slot, id, captured.Kind(), context};
    // Pushing can move the frames in memory, so a frame reference held by a caller must not be
    // used after this call. Advance and AdvanceDefinition return right after it.
    stack_.push_back(frame);
  }

  /// One step of the top frame; its result once it is done.
  std::optional<EntityId> Advance() {
    Frame& top = stack_.back();
    if (top.definition) return AdvanceDefinition(top.copy);
    EntityFrame& frame = top.entity;
    const Ref ref = RefAt(writer_.Record(frame.id), frame.kind, frame.step);
    switch (ref.kind) {
      case RefKind::End: return FinishEntity(frame);
      case RefKind::Material:
        if (ref.optional != nullptr) *ref.optional = MapMaterial(*ref.optional);
        // Materials and layers are mapped in place without a frame, so the step moves on here. For
        // entities and definitions Deliver does that.
        ++frame.step;
        return std::nullopt;
      case RefKind::Layer:
        if (ref.optional != nullptr) *ref.optional = MapLayer(*ref.optional);
        ++frame.step;
        return std::nullopt;
      case RefKind::OptionalEntity:
        if (ref.optional == nullptr || !ref.optional->has_value()) {
          ++frame.step;
          return std::nullopt;
        }
        Request(**ref.optional, frame.context);
        return std::nullopt;
      case RefKind::Entity: Request(ref.id.Get(), frame.context); return std::nullopt;
      case RefKind::Definition: RequestDefinition(ref.id.Get(), ref.reuse); return std::nullopt;
    }
    return std::nullopt;
  }

  /// A reference to a captured entity: the copy of this pass, or a new one.
  void Request(EntityId captured, std::uint64_t context) {
    const std::uint32_t slot = SlotOf(captured);
    if (slotPasses_[slot] == pass_) {
      // No frame was pushed, so the top of the stack is still the entity that asked, and it
      // receives the id at once.
      Deliver(EntityId(newIds_[slot]));
      return;
    }
    EnterEntity(slot, context);
  }

  /// The result of the frame just finished goes into its parent's current reference.
  void Deliver(EntityId id) {
    Frame& top = stack_.back();
    // A definition copy needs no ids written back: its contents join its context in FinishEntity,
    // and its position has moved on already.
    if (top.definition) return;
    EntityFrame& frame = top.entity;
    const Ref ref = RefAt(writer_.Record(frame.id), frame.kind, frame.step);
    if (ref.id.Present()) ref.id.Set(id);
    if (ref.optional != nullptr) *ref.optional = id;
    ++frame.step;
  }

  /// Steps 8 and 9: the rewritten record and its list memberships.
  EntityId FinishEntity(const EntityFrame& frame) {
    writer_.Modify(frame.id);
    // The entity joins the list of its own kind and, for the kinds that belong there, the element
    // list too. This happens after its references are done, so referenced entities that were
    // entered from it join their lists first.
    writer_.SetMember(frame.context, detail::ListOfKind(frame.kind), frame.id, true);
    if (detail::IsInElementList(frame.kind)) {
      writer_.SetMember(frame.context, ContextList::Elements, frame.id, true);
    }
    return frame.id;
  }

  /// PasteDefinition steps 1 to 5.
  void RequestDefinition(EntityId captured, bool reuse) {
    // Keyed by the reuse flag as well: two groups of one captured definition share a single copy,
    // while an instance of that definition is resolved separately and may end up with a live one.
    if (const auto cached = definitionCalls_.find({captured, reuse}); cached != definitionCalls_.end()) {
      Deliver(cached->second);
      return;
    }
    if (reuse) {
      if (std::optional<EntityId> known = Known(captured)) {
        Deliver(*known);
        return;
      }
    }
    const auto& definition =
        data_.records[SlotOf(captured)].As<detail::DefinitionData>();
    const std::uint64_t context = writer_.CreateContext();
    changedContexts_.push_back(context);
    contextPairs_.emplace_back(definition.context, context);
    // Copied field by field because the context must be the new one; the captured context number
    // has no meaning in the destination.
    detail::DefinitionData copy;
    copy.name = definition.name;
    copy.context = context;
    copy.faces_camera = definition.faces_camera;
    copy.plugin_data = definition.plugin_data;
    const EntityId id = writer_.CreateEntity(EntityKind::ComponentDefinition, std::move(copy));
    // Entered before the contents are pasted, so a reference back to this definition from inside
    // finds the copy and does not start another.
    definitionCalls_[{captured, reuse}] = id;
    writer_.SetMember(0, ContextList::Definitions, id, true);
    // Only copies made for instances are offered to later pastes; a copy made for a group stays
    // out of the cache.
    if (reuse) modelCache_[captured] = id;

    Frame frame;
    frame.definition = true;
    // The frame records pass_ and the length of restore_ before the new pass starts; taken after
    // the next line, it would return to its own pass.
    frame.copy = {id, context, &data_.context_ids.at(definition.context), 0, pass_, restore_.size()};
    pass_ = nextPass_++;
    // A refused bulk paste returns before it creates anything, so the stepwise path can start from
    // the first entry. After a successful one the position is at the end, and the frame is still
    // pushed so that AdvanceDefinition closes the pass.
    if (settings_.bulk == detail::BulkPaste::Allowed && PasteBulk(*frame.copy.contents, context)) {
      frame.copy.position = frame.copy.contents->size();
    }
    stack_.push_back(frame);
  }

  /// Steps 5 to 8: the contents one by one, then the pass closes.
  std::optional<EntityId> AdvanceDefinition(DefinitionFrame& frame) {
    while (frame.position < frame.contents->size()) {
      // The position moves on before the entity is entered, so the walk resumes with the next one
      // when that frame has finished.
      const std::uint32_t slot = SlotOf((*frame.contents)[frame.position++]);
      // Already copied as a reference of an earlier entry, as a vertex is when its edge comes
      // first in the list.
      if (slotPasses_[slot] == pass_) continue;
      EnterEntity(slot, frame.context);
      return std::nullopt;
    }
    // Undoes this pass's overwrites, newest first. If slot 7 became id 40 in pass 1 and id 55 in
    // pass 2, closing pass 2 puts back id 40 and pass 1, so later references outside the
    // definition reach 40 again.
    while (restore_.size() > frame.restoreLength) {
      const Restore& entry = restore_.back();
      newIds_[entry.slot] = entry.id;
      slotPasses_[entry.slot] = entry.pass;
      restore_.pop_back();
    }
    pass_ = frame.outerPass;
    state_.MarkChanged(serial_, frame.context, kGeometryChange | kContainerChange | kTransformChange);
    return frame.id;
  }

  /// The bulk path of a definition's contents; false when the list is not eligible.
  bool PasteBulk(const std::vector<EntityId>& list, std::uint64_t context);

  ModelState& state_;
  MutationWriter& writer_;
  const Data& data_;
  std::weak_ptr<ModelState> handle_;
  std::uint64_t serial_;
  const detail::PasteSettings& settings_;
  bool sameModel_;
  std::vector<std::uint64_t> newIds_;
  // By slot: the pass in which newIds_ was last set, 0 for not copied. An id counts only while
  // this equals pass_; marks left by closed passes do no harm because each pass takes a new
  // number.
  std::vector<std::uint32_t> slotPasses_;
  std::uint32_t pass_ = 1;
  std::uint32_t nextPass_ = 2;
  std::vector<Restore> restore_;
  std::map<std::pair<EntityId, bool>, EntityId> definitionCalls_;
  std::map<EntityId, EntityId> modelCache_;
  std::vector<std::uint64_t> changedContexts_;
  // Pairs of captured context and the context created for its copy.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> contextPairs_;
  std::vector<std::uint8_t> inResult_;  // by slot: already in the result
  std::vector<DrawingElement> result_;
  std::vector<Frame> stack_;
  // By slot: the position in the list PasteBulk is working on. Every entry is kMissing between
  // calls, which makes it a membership test too.
  std::vector<std::uint32_t> slotToIndex_;
};

/// Calls `visit` on every reference a bulk-eligible record holds to another entity.
template <typename Payload, typename Visit>
void ForEachGeometryReference(Payload& payload, Visit&& visit) {
  detail::VisitPayload(
      [&](auto& data) {
        using T = std::decay_t<decltype(data)>;
        if constexpr (std::is_same_v<T, detail::EdgeData>) {
          visit(data.start);
          visit(data.end);
          auto* extras = data.extras.Find();
          if (extras != nullptr && extras->curve) visit(*extras->curve);
        } else if constexpr (std::is_same_v<T, detail::CurveData> ||
                             std::is_same_v<T, detail::ArcCurveData>) {
          for (auto& e : data.edges) visit(e);
        } else if constexpr (std::is_same_v<T, detail::EdgeUseData>) {
          visit(data.edge);
          visit(data.loop);
          visit(data.face);
        } else if constexpr (std::is_same_v<T, detail::LoopData>) {
          visit(data.face);
          for (auto& use : data.edge_uses) visit(use);
        } else if constexpr (std::is_same_v<T, detail::FaceData>) {
          for (auto& loop : data.loops) visit(loop);
        }
      },
      payload);
}

/// The material and layer fields of the bulk kinds that have them (edges and faces), from
/// their rare fields; none when the payload holds none.
template <typename Payload>
auto PaintOf(Payload& payload)
    -> std::optional<std::pair<decltype(&std::get<detail::EdgeData>(payload).extras.Find()->material),
                               decltype(&std::get<detail::EdgeData>(payload).extras.Find()->layer)>> {
  if (auto* edge = std::get_if<detail::EdgeData>(&payload)) {
    if (auto* extras = edge->extras.Find()) return std::pair{&extras->material, &extras->layer};
  } else if (auto* face = std::get_if<detail::FaceData>(&payload)) {
    if (auto* extras = face->extras.Find()) return std::pair{&extras->material, &extras->layer};
  }
  return std::nullopt;
}

bool Paster::PasteBulk(const std::vector<EntityId>& list, std::uint64_t context) {
  const std::uint64_t n = list.size();
  // An empty definition counts as done, so no context fill is asked for.
  if (n == 0) return true;
  const detail::ThreadStarter start = CallerTakesOver(settings_.threads.start);
  const unsigned hardware = settings_.threads.hardware_threads;
  const auto parallel = [&](const detail::RangeBody& body) {
    detail::ParallelForWith(n, hardware, start, body, detail::WorkerStartFailure::RunOnCaller);
  };
  if (slotToIndex_.empty()) slotToIndex_.assign(data_.ids.size(), Data::kMissing);
  std::vector<std::uint32_t> slots(n);
  std::vector<EntityKind> kinds(n);
  // Phase 1: slots, kinds and the list position of each slot.
  parallel([&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t i = begin; i < end; ++i) {
      slots[i] = SlotOf(list[i]);
      kinds[i] = data_.records[slots[i]].kind;
      // Ranges write without a lock because distinct ids have distinct slots; this relies on the
      // list naming no id twice.
      slotToIndex_[slots[i]] = static_cast<std::uint32_t>(i);
    }
  });
  // Phase 2: eligibility, and the materials and layers the list uses.
  std::atomic<bool> eligible{true};
  // Guards the two maps below. Each range collects into its own sets and takes the lock once, at
  // its end.
  std::mutex mutex;
  std::map<EntityId, std::optional<EntityId>> materials;
  std::map<EntityId, std::optional<EntityId>> layers;
  parallel([&](std::uint64_t begin, std::uint64_t end) {
    std::set<EntityId> ownMaterials;
    std::set<EntityId> ownLayers;
    // The flag only lets the other ranges stop early and publishes no data, so relaxed order is
    // enough.
    for (std::uint64_t i = begin; i < end && eligible.load(std::memory_order_relaxed); ++i) {
      if (!IsBulkKind(kinds[i])) {
        eligible.store(false, std::memory_order_relaxed);
        break;
      }
      const EntityPayload& payload = data_.records[slots[i]].Payload();
      bool inside = true;
      ForEachGeometryReference(payload, [&](const EntityId& r) {
        // Asks the snapshot directly, because the class's own SlotOf would fail its CHECK; here a
        // reference that was not captured only makes the list ineligible. The lookup can hit any
        // position, so phase 1 must be complete.
        const std::uint32_t slot = data_.SlotOf(r);
        inside = inside && slot != Data::kMissing && slotToIndex_[slot] != Data::kMissing;
      });
      if (!inside) {
        eligible.store(false, std::memory_order_relaxed);
        break;
      }
      if (const auto paint = PaintOf(payload)) {
        if (*paint->first) ownMaterials.insert(**paint->first);
        if (*paint->second) ownLayers.insert(**paint->second);
      }
    }
    const std::lock_guard<std::mutex> lock(mutex);
    for (EntityId id : ownMaterials) materials.emplace(id, std::nullopt);
    for (EntityId id : ownLayers) layers.emplace(id, std::nullopt);
  });
  const bool bulk = eligible.load();
  if (bulk) {
    // Mapping can create entities and changes modelCache_, so it runs on the calling thread,
    // before the ranges of phase 3 read the maps. Going through the maps in id order keeps the
    // order of creation independent of thread timing.
    for (auto& [id, mapped] : materials) mapped = MapMaterial(id);
    for (auto& [id, mapped] : layers) mapped = MapLayer(id);
    // The new ids are consecutive in list order. If `first` is 100, the entity at position 3
    // becomes 103, and an edge whose start vertex is at position 2 gets 102 there, without any
    // lookup of created ids.
    const EntityId first = writer_.FillContext(context, kinds, start);
    // Phase 3: each range writes the records of its own new entities.
    parallel([&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) {
        EntityPayload payload = data_.records[slots[i]].Payload();
        // The visitor takes `auto&` so that it binds to the field itself, whichever id type it
        // has, and the assignment changes the payload copy.
        ForEachGeometryReference(payload, [&](auto& r) {
          r = EntityId(first.GetValue() + slotToIndex_[data_.SlotOf(r)]);
        });
        if (const auto paint = PaintOf(payload)) {
          // The key is present: in an eligible list no range stopped early, so phase 2 saw every
          // material and layer.
          if (*paint->first) *paint->first = materials.at(**paint->first);
          if (*paint->second) *paint->second = layers.at(**paint->second);
        }
        state_.RecordAt(EntityId(first.GetValue() + i)).SetPayload(std::move(payload));
      }
    });
  }
  // Resets only the slots this list used, also when it was refused; leftovers would make the next
  // list's membership test accept entities outside it.
  for (std::uint32_t slot : slots) slotToIndex_[slot] = Data::kMissing;
  return bulk;
}

/// Merges each pasted vertex that lands within the distance tolerance of one of the
/// destination's own vertices into it; a merge that MergeVertices refuses leaves both. The
/// result keeps only the elements still live.
void JoinLandedVertices(ModelState& state, Entities destination, ModelOperation& operation,
                        std::vector<DrawingElement>& result) {
  const std::uint64_t context = destination.Context();
  // Holds only vertices of top-level edges, each once although edges share them. Vertices inside
  // copied definitions are not considered.
  std::set<EntityId> pasted;
  for (const DrawingElement& element : result) {
    if (element.Kind() != EntityKind::Edge) continue;
    const auto& edge = state.RecordAt(element.Id()).As<detail::EdgeData>();
    pasted.insert(edge.start);
    pasted.insert(edge.end);
  }
  for (EntityId vertex : pasted) {
    // An earlier merge in this loop may have deleted it.
    if (state.RecordAt(vertex).IsDeleted()) continue;
    const cgmath::Point3<double> at = state.RecordAt(vertex).As<detail::VertexData>().position;
    std::optional<EntityId> landing;
    // The limit is squared because it is compared with squared distances. A gap equal to the
    // tolerance still counts, and between equal gaps the vertex visited later is taken.
    double nearest = cgmath::kSquaredDistanceTolerance;
    for (EntityId other : state.VerticesInBox(context, cgmath::BBox3<double>::FromPoint(at).Widened(cgmath::kBoxPad))) {
      // Pasted vertices are left out as targets, so two of them at the same place are not merged
      // with each other here.
      if (pasted.contains(other) || state.RecordAt(other).IsDeleted()) continue;
      const double gap =
          cgmath::DistanceSquared(at, state.RecordAt(other).As<detail::VertexData>().position);
      if (gap <= nearest) {
        nearest = gap;
        landing = other;
      }
    }
    if (!landing) continue;
    // A refused merge writes nothing, so the paste stands as it was placed.
    (void)destination.MergeVertices(operation, Vertex(destination.State(), *landing),
                                    Vertex(destination.State(), vertex));
  }
  // Merging can delete elements that were pasted, and the caller must not receive those.
  std::erase_if(result, [&](const DrawingElement& element) { return state.RecordAt(element.Id()).IsDeleted(); });
}

ModelError PasteOperationError() {
  return ModelError(ModelError::kInvalidOperation, "Paste requires the active destination operation");
}

}  // namespace

namespace detail {

std::expected<std::vector<DrawingElement>, ModelError> PasteSnapshot(
    const Entities& destination, ModelOperation& operation, const EntitySnapshot& snapshot,
    const cgmath::Affine3<double>& transform, const PasteSettings& settings) {
  const std::shared_ptr<ModelState> state = destination.State().lock();
  if (!destination.IsValid() || !state) return std::unexpected(PasteOperationError());
  // The operation must belong to the same model as the destination and still be active.
  if (operation.State().lock() != state || !state->IsOperationActive(operation.Serial())) {
    return std::unexpected(PasteOperationError());
  }
  if (!IsValidTransformation(transform)) {
    return std::unexpected(
        ModelError(ModelError::kTransform, "Paste requires a finite invertible transform"));
  }
  const Data& data = snapshot.GetData();
  // Nothing has been written before this point. The error returns after it all leave before
  // Commit, MarkChanged and StoreCaches.
  MutationWriter writer(*state);
  Paster paster(*state, writer, data, destination, operation.Serial(), settings);
  // Roots come first, then the captured context's own contents; this is also the order of the
  // result.
  for (EntityId id : data.roots) paster.AddElement(id, destination.Context());
  if (const auto source = data.context_ids.find(data.context_index); source != data.context_ids.end()) {
    for (EntityId id : source->second) paster.AddElement(id, destination.Context());
  }
  // Reusing live definitions can close a cycle, for example when an instance is pasted into the
  // context of its own definition, so this is checked before anything is moved.
  if (std::optional<ModelError> cycle = ValidateDefinitionCycles(*state, paster.ChangedContexts())) {
    return std::unexpected(std::move(*cycle));
  }
  std::vector<DrawingElement>& result = paster.Result();
  if (!result.empty()) {
    Entities target = destination;
    // Only the top-level elements are transformed. The contents of copied definitions keep their
    // own coordinates and follow through their instances and groups.
    if (auto placed = target.ApplyTransform(operation, result, transform, AttachedAnnotations::Stay);
        !placed) {
      return std::unexpected(std::move(placed.error()));
    }
    // Comes after the transform because it compares final positions.
    if (settings.vertices == PastedVertices::JoinLanded) JoinLandedVertices(*state, destination, operation, result);
  }
  if (settings.check == PasteCheck::Validate) {
    if (std::optional<ModelError> problem = ValidateEntities(*state, paster.ChangedContexts(), HoleCheck::Complete)) {
      return std::unexpected(std::move(*problem));
    }
  }
  writer.Commit();
  state->MarkChanged(operation.Serial(), destination.Context(),
                     kGeometryChange | kContainerChange | kTransformChange);
  // Stored only after the commit, so the snapshot does not remember ids from a paste that was
  // given up.
  paster.StoreCaches();
  // `result` refers to the paster's member, so without the move the list would be copied.
  return std::move(result);
}

}  // namespace detail

std::expected<std::vector<DrawingElement>, ModelError> Entities::PasteEntities(ModelOperation& operation,
                                                                               const EntitySnapshot& snapshot,
                                                                               const cgmath::Affine3<double>& transform,
                                                                               PastedVertices vertices) {
  return detail::PasteSnapshot(*this, operation, snapshot, transform,
                               {detail::DefaultSnapshotThreads(), detail::BulkPaste::Allowed, vertices});
}

}  // namespace model
