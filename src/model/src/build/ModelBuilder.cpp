// The model builder: writes a new model state directly (no writer, no journal), numbering
// entities in call order, and validates the whole state once when it is finished.
#include "model/ModelBuilder.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/Check.h"
#include "model/src/entities/AnnotationEdits.h"
#include "model/src/entities/HandleAccess.h"
#include "model/src/state/DerivedGeometry.h"
#include "model/src/state/EntityRecordRef.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/state/TemporaryOperation.h"
#include "model/src/topology/FaceMend.h"
#include "model/src/topology/HoleNormalization.h"
#include "model/src/validation/ModelValidator.h"

namespace model {
namespace {

bool IsHidden(Visibility visibility) { return visibility == Visibility::Hidden; }

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// A copy of a shared plugin map (or a new empty one) that the caller may change. A plain
// function: clang 16 emitted make_shared's control block incompletely inside the generic
// lambda below, and the program did not link.
std::shared_ptr<detail::PluginDataMap> WritablePluginData(const detail::SharedPluginData& shared) {
  return shared ? std::make_shared<detail::PluginDataMap>(*shared) : std::make_shared<detail::PluginDataMap>();
}

constexpr std::string_view kPluginDataKinds =
    "Only faces, edges, groups, components, definitions and materials hold plugin data";

// The context of `problem` when it is a face's hole fault (ValidateFaceHoles' "face N ..."
// error). The validator checks holes last: every list of the model, and every edge, edge use
// and loop of that context, has passed by then.
std::optional<std::uint64_t> HoleFaultContext(const detail::ModelState& state, const ModelError& problem) {
  if (problem.code != ModelError::kGeometry || problem.entities.size() != 1 || problem.contexts.size() != 1) {
    return std::nullopt;
  }
  const std::string prefix = "face " + std::to_string(problem.entities.front().GetValue()) + " ";
  if (!problem.message.starts_with(prefix)) return std::nullopt;
  const std::uint64_t context = problem.contexts.front();
  if (context >= state.ContextCount()) return std::nullopt;
  return context;
}

// The live faces of `context`, a context whose loops the validator has passed, that name only
// loops of their own: those the hole mend can read whole.
std::vector<EntityId> FacesOverCheckedLoops(const detail::ModelState& state, std::uint64_t context) {
  std::vector<EntityId> faces;
  for (EntityId face : state.contexts[context].faces) {
    detail::ConstRecordPtr record = state.entity_table.Find(face);
    if (record == nullptr || record->IsDeleted() || record->Kind() != EntityKind::Face) continue;
    const auto& loops = record->As<detail::FaceData>().loops;
    const bool own = !loops.empty() && std::ranges::all_of(loops, [&](EntityId loop) {
      detail::ConstRecordPtr found = state.entity_table.Find(loop);
      return found != nullptr && !found->IsDeleted() && found->Kind() == EntityKind::Loop &&
             found->As<detail::LoopData>().face == face && state.FindOwnerContext(loop) == context;
    });
    if (own) faces.push_back(face);
  }
  return faces;
}

}  // namespace

class ModelBuilder::Impl {
 public:
  explicit Impl(std::uint64_t inputCapacity)
      : state(std::make_shared<detail::ModelState>()), reservation_budget(inputCapacity) {}

  std::shared_ptr<detail::ModelState> state;
  std::optional<ModelError> first_error;
  /// Ids that reservations may still claim; every reservation draws from it.
  std::uint64_t reservation_budget;
  /// Whether an entity's plugin data was written: otherwise no record holds any, and Finish
  /// need not visit them all to count it.
  bool entity_plugin_data = false;

  /// Ids listed in a context's kind lists: [first, end) owned by `context`.
  struct OwnerRun {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t context = 0;
  };
  /// The owners of the listed ids, in runs in id order, for Finish to set without reading the
  /// lists; dropped (and the lists read) once a writer has changed the lists or an id was
  /// listed out of order.
  std::vector<OwnerRun> owner_runs;
  bool owner_runs_kept = true;

  void NoteOwners(std::uint64_t context, std::uint64_t first, std::uint64_t n) {
    if (n == 0 || !owner_runs_kept) return;
    if (!owner_runs.empty() && first < owner_runs.back().end) {
      owner_runs_kept = false;
      owner_runs = {};
      return;
    }
    if (!owner_runs.empty() && owner_runs.back().end == first && owner_runs.back().context == context) {
      owner_runs.back().end = first + n;
    } else {
      owner_runs.push_back({first, first + n, context});
    }
  }

  /// The owner entries of every id from the noted runs: what RebuildOwnerContexts gives.
  void SetOwnerContexts() {
    detail::ModelState& s = State();
    if (!owner_runs_kept) {
      s.RebuildOwnerContexts();
      return;
    }
    ++s.owner_rebuild_count;
    s.owner_contexts.assign(s.EntityCount(), detail::kNoContext);
    for (const OwnerRun& run : owner_runs) s.owner_contexts.SetRun(run.first, run.end, run.context);
    s.owner_contexts.Compact();
  }

  detail::ModelState& State() {
    CHECK(state != nullptr, "the model builder was used after Finish");
    return *state;
  }

  void RecordError(std::string message, std::vector<EntityId> entities, std::vector<std::uint64_t> contexts) {
    if (first_error) return;
    first_error.emplace(ModelError::kInvalidEntity, std::move(message), std::move(entities), std::move(contexts));
  }

  /// The builder holds its state, so a handle that shares its control block refers to it;
  /// comparing control blocks takes no reference (no atomic count change per call).
  bool IsOurs(const std::weak_ptr<detail::ModelState>& other) {
    State();
    return !other.owner_before(state) && !state.owner_before(other);
  }

  /// `entityCount`: the count when the handle was checked, for a second look after a
  /// record was added.
  bool Owns(const Entity& handle, std::optional<std::uint64_t> entityCount = std::nullopt) {
    return IsOurs(handle.State()) && handle.Id().IsValid() &&
           handle.Id().GetValue() < entityCount.value_or(state->EntityCount());
  }

  bool CheckOwned(const Entity& handle, std::string_view label) {
    if (Owns(handle)) return true;
    RecordError(fmt::format("{} uses an entity from another model", label), {handle.Id()}, {});
    return false;
  }

  /// The index of the context when it is this builder's; the context's alive flag is not
  /// consulted.
  std::optional<std::uint64_t> CheckContext(const Entities& context) {
    if (IsOurs(context.State()) && context.Context() < state->ContextCount()) {
      return context.Context();
    }
    RecordError("drawing context does not belong to this model builder", {}, {context.Context()});
    return std::nullopt;
  }

  std::uint64_t Claim(std::uint64_t count) {
    const std::uint64_t granted = std::min(count, reservation_budget);
    reservation_budget -= granted;
    return granted;
  }

  void Reserve(detail::IdList& list, std::uint64_t count) {
    const std::uint64_t granted = Claim(count);
    if (granted > list.capacity()) list.reserve(granted);
  }

  /// Room in the record index and the slots for `entities` more records up front, `uses` of
  /// them edge uses, so that the build neither grows them step by step nor waits on page
  /// faults while it writes them.
  void ReservePages(std::uint64_t entities, std::uint64_t uses = 0) {
    detail::EntityTable& table = state->entity_table;
    const std::uint64_t granted = Claim(entities);
    const std::uint64_t records = SaturatingAdd(table.entity_count, granted);
    table.ReservePages(records / detail::kRecordsPerPage + 1);
    const std::uint64_t grantedUses = std::min(uses, granted);
    table.ReserveSlots(granted - grantedUses, grantedUses);
  }

  static std::uint64_t EntitiesOf(const ContextReservation& r) {
    std::uint64_t total = 0;
    for (const std::uint64_t count :
         {r.vertices, r.edges, r.curves, r.edge_uses, r.loops, r.faces, r.instances, r.groups}) {
      total = SaturatingAdd(total, count);
    }
    return total;
  }

  void ReserveContext(detail::DrawingContextData& contents, const ContextReservation& r) {
    Reserve(contents.vertices, r.vertices);
    Reserve(contents.edges, r.edges);
    Reserve(contents.curves, r.curves);
    Reserve(contents.edge_uses, r.edge_uses);
    Reserve(contents.loops, r.loops);
    Reserve(contents.faces, r.faces);
    Reserve(contents.instances, r.instances);
    Reserve(contents.groups, r.groups);
    const std::uint64_t elements = SaturatingAdd(SaturatingAdd(r.edges, r.faces), SaturatingAdd(r.instances, r.groups));
    Reserve(contents.elements, elements);
    ReservePages(EntitiesOf(r), r.edge_uses);
  }

  EntityId Create(EntityKind kind, detail::EntityPayload payload) {
    detail::ModelState& s = State();
    const EntityId id(s.EntityCount());
    s.entity_table.Append(detail::EntityRecord{kind, 0, std::move(payload)});
    CoverBounds(kind);
    return id;
  }

  /// Gives the ids made since the last call their bounds slots, all of them of `kind` or of
  /// kinds that keep no bounds as it does not: while the kind is at hand, so that the
  /// finished model's first bounds update need not read every record for it. Ids alike in
  /// that wait to be covered together, a long run of batches in one pass over its slots.
  void CoverBounds(EntityKind kind) {
    const bool keeps = detail::EntityBounds::Keeps(kind);
    if (keeps != uncovered_keeps) FlushBounds();
    uncovered_keeps = keeps;
    uncovered_end = state->EntityCount();
  }
  /// Covers the ids waiting for their bounds slots.
  void FlushBounds() {
    if (uncovered_end > state->entity_bounds.size()) state->entity_bounds.CoverRun(uncovered_end, uncovered_keeps);
  }
  /// The ids below this wait for their slots (those from the covered count on), each keeping
  /// bounds or not as `uncovered_keeps` says.
  std::uint64_t uncovered_end = 0;
  bool uncovered_keeps = false;

  /// Create for the batches: the payload is made in its slot, and the caller covers the
  /// bounds once the batch is made.
  template <typename Payload, typename... Args>
  EntityId Emplace(EntityKind kind, Args&&... args) {
    detail::EntityTable& table = state->entity_table;
    const EntityId id(table.entity_count);
    detail::RecordRef record = table.NextSlot(kind);
    record.EmplacePayload<Payload>(std::forward<Args>(args)...);
    record.SetDeleted(false);
    record.SetKind(kind);
    ++table.entity_count;
    return id;
  }

  /// Makes `n` records of `kind` at the next ids, record i from `make(i)`, on worker threads
  /// for a large batch: each record is written in its own slot of pages made beforehand. The
  /// caller has checked the inputs.
  template <typename Payload, typename Make>
  void EmplaceBatch(EntityKind kind, std::uint64_t n, const Make& make) {
    detail::EntityTable& table = state->entity_table;
    const std::uint64_t first = table.entity_count;
    table.MakePages(first, first + n, [kind](std::uint64_t) { return kind; });
    detail::ParallelFor(n, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) {
        detail::RecordRef record = table.At(EntityId(first + i));
        record.EmplacePayload<Payload>(make(i));
        record.SetDeleted(false);
        record.SetKind(kind);
      }
    });
    table.entity_count = first + n;
  }

  /// The first of `n` inputs that `fails(i)` (records its error), looked for in parallel.
  template <typename Fails>
  static std::uint64_t FirstFailing(std::uint64_t n, const Fails& fails) {
    std::atomic<std::uint64_t> firstFailing{n};
    detail::ParallelFor(n, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end && i < firstFailing.load(std::memory_order_relaxed); ++i) {
        if (fails(i)) {
          std::uint64_t seen = firstFailing.load(std::memory_order_relaxed);
          while (i < seen && !firstFailing.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
          }
          return;
        }
      }
    });
    return firstFailing.load();
  }

  /// Lists the `n` new ids from `first` on, of `kind`, in `context`.
  void ListBatch(const std::optional<std::uint64_t>& context, EntityKind kind, std::uint64_t first, std::uint64_t n) {
    if (!context) return;
    detail::DrawingContextData& contents = state->contexts[*context];
    detail::IdList& list =
        contents.*(detail::kContextLists[static_cast<std::uint32_t>(detail::ListOfKind(kind))].member);
    list.reserve(list.size() + n);
    list.AppendRun(EntityId(first), n);
    NoteOwners(*context, first, n);
    if (!detail::IsInElementList(kind)) return;
    contents.elements.reserve(contents.elements.size() + n);
    contents.elements.AppendRun(EntityId(first), n);
  }

  /// Whether `id` was given when the count was `count`.
  static bool GivenBefore(EntityId id, std::uint64_t count) { return id.IsValid() && id.GetValue() < count; }

  /// Whether `id` is one this builder gave; records the error otherwise. The kind is not read.
  bool CheckGiven(EntityId id, std::string_view label) {
    if (id.IsValid() && id.GetValue() < state->EntityCount()) return true;
    RecordError(fmt::format("{} names an entity this builder did not make", label), {id}, {});
    return false;
  }

  std::optional<EntityId> MaterialId(const std::optional<EntityId>& material, std::string_view label) {
    if (material) CheckGiven(*material, label);
    return material;
  }

  /// Sets the face of each loop in `loops` and of the loops' edge uses; ids beyond the
  /// builder's and records of other kinds are passed over.
  void SetFaceOfLoops(std::span<const EntityId> loops, EntityId face) {
    for (EntityId loopId : loops) {
      auto* loop = PayloadOf<detail::LoopData>(loopId);
      if (loop == nullptr) continue;
      loop->face = face;
      for (EntityId useId : loop->edge_uses) {
        if (auto* use = PayloadOf<detail::EdgeUseData>(useId)) use->face = face;
      }
    }
  }

  /// Lists a new entity in the lists of its kind (and the element list) of `context`.
  void List(const std::optional<std::uint64_t>& context, EntityKind kind, EntityId id) {
    if (!context) return;
    detail::DrawingContextData& contents = state->contexts[*context];
    const detail::ContextList list = detail::ListOfKind(kind);
    (contents.*(detail::kContextLists[static_cast<std::uint32_t>(list)].member)).push_back(id);
    if (list != detail::ContextList::Elements) NoteOwners(*context, id.GetValue(), 1);
    if (detail::IsInElementList(kind)) contents.elements.push_back(id);
  }

  /// The record of an id this builder owns (checked by the caller).
  detail::RecordRef RecordOf(const Entity& handle) { return state->RecordAt(handle.Id()); }

  template <typename Payload>
  Payload* PayloadOf(EntityId id) {
    detail::RecordPtr record = State().entity_table.Find(id);
    return record != nullptr ? record->If<Payload>() : nullptr;
  }

  std::optional<EntityId> MaterialReference(const std::optional<Material>& material, std::string_view label) {
    if (!material) return std::nullopt;
    CheckOwned(*material, label);
    return material->Id();
  }

  /// AddFaces for a large batch, on worker threads: the records, lists, refusal and loop and
  /// edge use faces that the face-by-face path gives.
  void AddFacesInRanges(const std::optional<std::uint64_t>& context, std::span<const FaceInput> faces,
                        const ConcatenatedLists<EntityId>& loops);

  [[nodiscard]] std::expected<void, ModelError> SetEntityPluginData(const Entity& entity, std::string pluginId,
                                                                    std::string data, std::string_view label);

  EntityId AddContainer(EntityKind kind, const Entities& context, std::string name,
                        const ComponentDefinition& definition, const cgmath::Affine3<double>& transformation,
                        const std::optional<Material>& material, Visibility visibility,
                        std::string_view definitionLabel, std::string_view materialLabel);

  EntityId AddCurveRecord(EntityKind kind, const Entities& context, std::span<const Edge> edges, std::string_view label,
                          detail::EntityPayload payload);
};

[[nodiscard]] std::expected<void, ModelError> ModelBuilder::Impl::SetEntityPluginData(const Entity& entity,
                                                                                      std::string pluginId,
                                                                                      std::string data,
                                                                                      std::string_view label) {
  State();
  if (pluginId.empty()) {
    return std::unexpected(detail::OperationError("Plugin data needs a plugin id"));
  }
  if (!CheckOwned(entity, label)) return {};
  entity_plugin_data = true;
  detail::RecordRef record = RecordOf(entity);
  return detail::VisitPayload(
      [&](auto& payload) -> std::expected<void, ModelError> {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, detail::EdgeData> || std::is_same_v<T, detail::FaceData>) {
          // Shared maps are read-only: other holders keep seeing the map they have.
          std::shared_ptr<detail::PluginDataMap> copy = WritablePluginData(payload.PluginData());
          copy->insert_or_assign(std::move(pluginId), std::move(data));
          payload.SetPluginData(std::move(copy));
          return {};
        } else if constexpr (std::is_same_v<T, detail::DefinitionData> || std::is_same_v<T, detail::ContainerData> ||
                             std::is_same_v<T, detail::MaterialData>) {
          payload.plugin_data.insert_or_assign(std::move(pluginId), std::move(data));
          return {};
        } else {
          return std::unexpected(detail::OperationError(std::string(kPluginDataKinds)));
        }
      },
      record.MutablePayload());
}

EntityId ModelBuilder::Impl::AddContainer(EntityKind kind, const Entities& context, std::string name,
                                          const ComponentDefinition& definition,
                                          const cgmath::Affine3<double>& transformation,
                                          const std::optional<Material>& material, Visibility visibility,
                                          std::string_view definitionLabel, std::string_view materialLabel) {
  State();
  CheckOwned(definition, definitionLabel);
  const std::optional<EntityId> materialId = MaterialReference(material, materialLabel);
  detail::ContainerData data{std::move(name), definition.Id(), transformation, materialId, IsHidden(visibility), {},
                             std::nullopt};
  const EntityId id = Create(kind, std::move(data));
  List(CheckContext(context), kind, id);
  return id;
}

EntityId ModelBuilder::Impl::AddCurveRecord(EntityKind kind, const Entities& context, std::span<const Edge> edges,
                                            std::string_view label, detail::EntityPayload payload) {
  bool allOwned = true;
  for (const Edge& edge : edges) allOwned = CheckOwned(edge, label) && allOwned;
  const std::uint64_t checkedCount = state->EntityCount();
  const EntityId id = Create(kind, std::move(payload));
  List(CheckContext(context), kind, id);
  for (const Edge& edge : edges) {
    if (!allOwned && !Owns(edge, checkedCount)) continue;
    if (auto* data = PayloadOf<detail::EdgeData>(edge.Id())) data->SetCurve(id);
  }
  return id;
}

void ModelBuilder::Impl::AddFacesInRanges(const std::optional<std::uint64_t>& context, std::span<const FaceInput> faces,
                                          const ConcatenatedLists<EntityId>& loops) {
  // Face i may name what was made before it: the ids below first + i.
  const std::uint64_t first = state->EntityCount();
  const std::uint64_t n = faces.size();
  const std::uint64_t failing = FirstFailing(n, [&](std::uint64_t i) {
    const std::uint64_t count = first + i;
    return std::ranges::any_of(loops.List(i), [&](EntityId loop) { return !GivenBefore(loop, count); }) ||
           (faces[i].material && !GivenBefore(*faces[i].material, count));
  });
  if (failing < n) {
    const std::uint64_t count = first + failing;
    const std::span<const EntityId> named = loops.List(failing);
    const auto loop = std::ranges::find_if(named, [&](EntityId id) { return !GivenBefore(id, count); });
    if (loop != named.end()) {
      RecordError("face names an entity this builder did not make", {*loop}, {});
    } else {
      RecordError("face material names an entity this builder did not make", {*faces[failing].material}, {});
    }
  }
  EmplaceBatch<detail::FaceData>(EntityKind::Face, n, [&](std::uint64_t i) {
    const FaceInput& face = faces[i];
    detail::FaceData data;
    const std::span<const EntityId> faceLoops = loops.List(i);
    data.loops.reserve(faceLoops.size());
    for (EntityId loop : faceLoops) data.loops.push_back(loop);
    // A face of neither keeps no box for them, and is not made to try one.
    if (face.material) data.SetMaterial(face.material);
    data.hidden = IsHidden(face.visibility);
    if (face.texture_placement) data.SetTexturePlacement(face.texture_placement);
    return data;
  });
  // One by one, the last face to name a loop (the highest id) is the loop's face and its edge
  // uses'. Ranges may name the same loop (a bad input), so each face is set only over a face of
  // an earlier call or a lower face of this batch. Ids from `first` on are this batch's faces
  // or not made yet: no loop among them.
  const std::uint64_t end = first + n;
  const auto claim = [&]<typename Slot>(Slot& slot, EntityId face) {
    std::atomic_ref<Slot> shared(slot);
    Slot seen = shared.load(std::memory_order_relaxed);
    while (!(seen.GetValue() >= first && seen.GetValue() < end && seen.GetValue() >= face.GetValue()) &&
           !shared.compare_exchange_weak(seen, face, std::memory_order_relaxed)) {
    }
  };
  detail::EntityTable& table = state->entity_table;
  detail::ParallelFor(n, [&](std::uint64_t begin, std::uint64_t rangeEnd) {
    for (std::uint64_t i = begin; i < rangeEnd; ++i) {
      const EntityId face(first + i);
      for (EntityId loopId : loops.List(i)) {
        if (!GivenBefore(loopId, first)) continue;
        detail::RecordPtr loopRecord = table.Find(loopId);
        detail::LoopData* loop =
            loopRecord != nullptr ? loopRecord->If<detail::LoopData>() : nullptr;
        if (loop == nullptr) continue;
        claim(loop->face, face);
        for (EntityId useId : loop->edge_uses) {
          detail::RecordPtr useRecord = GivenBefore(useId, first) ? table.Find(useId) : nullptr;
          if (useRecord == nullptr) continue;
          if (auto* use = useRecord->If<detail::EdgeUseData>()) claim(use->face, face);
        }
      }
    }
  });
  ListBatch(context, EntityKind::Face, first, n);
  CoverBounds(EntityKind::Face);
}

// --- Construction and finishing ----------------------------------------------------------

ModelBuilder::ModelBuilder(LengthUnit lengthUnit, std::uint64_t definitionCount, std::uint64_t materialCount,
                           std::uint64_t otherEntityCount, const ContextReservation& root, std::uint64_t inputCapacity)
    : impl_(std::make_unique<Impl>(inputCapacity)) {
  detail::ModelState& state = *impl_->state;
  state.unit_settings.length_unit = static_cast<std::uint32_t>(lengthUnit);
  // Every count may come from a file: the sum saturates instead of wrapping, and no more is
  // reserved than the input can describe.
  const std::uint64_t entities =
      std::min(SaturatingAdd(SaturatingAdd(otherEntityCount, definitionCount), materialCount), inputCapacity);
  const std::uint64_t pages = entities / detail::kRecordsPerPage + (entities % detail::kRecordsPerPage != 0 ? 1 : 0);
  state.entity_table.ReservePages(pages);
  impl_->Reserve(state.definitions, definitionCount);
  impl_->Reserve(state.materials, materialCount);
  impl_->ReserveContext(state.contexts[0], root);
  impl_->ReservePages(entities);
}

ModelBuilder::~ModelBuilder() = default;

Entities ModelBuilder::RootContext() const {
  impl_->State();
  return Entities(impl_->state, 0);
}

std::expected<std::uint64_t, ModelError> ModelBuilder::NormalizeFaces() {
  detail::ModelState& state = impl_->State();
  if (impl_->first_error) return std::unexpected(*impl_->first_error);
  impl_->FlushBounds();
  // Normalisation writes through a mutation writer, whose bookkeeping reads the owner table
  // and the topology indexes; building keeps neither, so both are made afresh first.
  state.RebuildOwnerContexts();
  impl_->owner_runs_kept = false;
  impl_->owner_runs = {};
  state.context_indexes = detail::ContextIndexStore{};
  std::expected<std::size_t, ModelError> changed = detail::NormalizeAllFaces(impl_->state);
  if (!changed) return std::unexpected(std::move(changed.error()));
  return static_cast<std::uint64_t>(*changed);
}

std::expected<FaceMends, ModelError> ModelBuilder::MendFaces() {
  detail::ModelState& state = impl_->State();
  if (impl_->first_error) return std::unexpected(*impl_->first_error);
  impl_->FlushBounds();
  // The mend writes through a mutation writer, as normalisation does.
  state.RebuildOwnerContexts();
  impl_->owner_runs_kept = false;
  impl_->owner_runs = {};
  state.context_indexes = detail::ContextIndexStore{};
  const detail::TemporaryOperation operation(state);
  detail::MutationWriter writer(state);
  FaceMends mended;
  // Hole faults are mended as a commit mends them, one context at a time, while they are the
  // first problem; any other problem, or a hole fault the mend leaves, refuses the model.
  while (std::optional<ModelError> problem = detail::ValidateModelStructure(state)) {
    const std::optional<std::uint64_t> context = HoleFaultContext(state, *problem);
    if (!context) return std::unexpected(std::move(*problem));
    const std::vector<EntityId> faces = FacesOverCheckedLoops(state, *context);
    const std::uint64_t deleted = detail::MendHoleFaults(state, writer, *context, faces);
    if (deleted == 0) return std::unexpected(std::move(*problem));
    mended.covered += deleted;
  }
  for (std::uint64_t context = 0; context < state.contexts.size(); ++context) {
    if (auto done = detail::MendContextFaces(state, writer, context, mended); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  writer.Commit();
  return mended;
}

namespace {

// The end pages of every context, read on a thread of their own beside `alongside` (which
// only reads the state too), or after it when no thread starts.
template <typename Alongside>
std::vector<detail::EdgeEndPages> TakeEndPagesBeside(const detail::ModelState& state, const Alongside& alongside) {
  std::vector<detail::EdgeEndPages> pages(state.contexts.size());
  std::exception_ptr failed;
  const auto take = [&] {
    try {
      for (std::uint64_t context = 0; context < pages.size(); ++context) {
        pages[context] = state.TakeEdgeEndPages(context);
      }
    } catch (...) {
      failed = std::current_exception();
    }
  };
  std::thread taker;
  try {
    taker = std::thread(take);
  } catch (const std::system_error&) {
    // No thread: the pages are read after.
  }
  alongside();
  if (taker.joinable()) {
    taker.join();
  } else {
    take();
  }
  if (failed) std::rethrow_exception(failed);
  return pages;
}

}  // namespace

std::expected<Model, ModelError> ModelBuilder::Finish() {
  detail::ModelState& state = impl_->State();
  if (impl_->first_error) return std::unexpected(*impl_->first_error);
  std::optional<ModelError> problem;
  // The last bounds slots and the model's derived bounds are worked out beside the
  // validator's last checks, which read neither; a model it refuses gets its derived records
  // back as they were, so that a mend and a second Finish start from the same place.
  std::vector<detail::DerivedContextRecord> recordsBefore = state.derived_records;
  std::vector<detail::DerivedContextChanges> changesBefore = state.derived_changes;
  bool boundsDone = false;
  const std::function<void()> prepareBounds = [&] {
    impl_->FlushBounds();
    detail::PrepareDerivedGeometry(state);
    impl_->SetOwnerContexts();
    boundsDone = true;
  };
  std::vector<detail::EdgeEndPages> endPages = TakeEndPagesBeside(
      state, [&] { problem = detail::ValidateModel(state, detail::HoleCheck::Complete, prepareBounds); });
  if (problem) {
    state.derived_records = std::move(recordsBefore);
    state.derived_changes = std::move(changesBefore);
    return std::unexpected(std::move(*problem));
  }
  if (!boundsDone) {
    impl_->FlushBounds();
    impl_->SetOwnerContexts();
  }
  state.context_indexes = detail::ContextIndexStore{};
  // The first lookups of edges at vertices answer from the pages while the topology is not built.
  for (std::uint64_t context = 0; context < endPages.size(); ++context) {
    state.context_indexes.At(context).end_pages = std::move(endPages[context]);
  }
  state.plugin_data_bytes.clear();
  for (const auto& [pluginId, data] : state.plugin_data) {
    state.CountPluginData(pluginId, data.size(), true);
  }
  if (impl_->entity_plugin_data) {
    for (std::uint64_t value = 0; value < state.EntityCount(); ++value) {
      state.CountRecordPluginData(state.RecordAt(EntityId(value)), true);
    }
  }
  return Model(std::move(impl_->state));
}

// --- Model-wide settings -------------------------------------------------------------------

std::expected<void, ModelError> ModelBuilder::SetUnitSettings(const UnitSettings& settings) {
  detail::ModelState& state = impl_->State();
  if (!settings.IsValid()) return std::unexpected(detail::OperationError("Invalid unit settings"));
  state.unit_settings = settings;
  return {};
}

std::expected<void, ModelError> ModelBuilder::SetSceneTransition(const SceneTransition& transition) {
  detail::ModelState& state = impl_->State();
  if (!transition.IsValid()) {
    return std::unexpected(detail::OperationError("Invalid scene transition"));
  }
  state.scene_transition = transition;
  return {};
}

std::expected<void, ModelError> ModelBuilder::SetScenes(std::vector<Scene> scenes) {
  detail::ModelState& state = impl_->State();
  for (const Scene& scene : scenes) {
    if (!scene.IsValid()) return std::unexpected(detail::OperationError("Invalid scene"));
  }
  state.scenes = std::move(scenes);
  return {};
}

std::expected<void, ModelError> ModelBuilder::SetModelPluginData(std::string pluginId, std::string data) {
  detail::ModelState& state = impl_->State();
  if (pluginId.empty()) {
    return std::unexpected(detail::OperationError("Plugin data needs a plugin id"));
  }
  state.plugin_data.insert_or_assign(std::move(pluginId), std::move(data));
  return {};
}

std::expected<void, ModelError> ModelBuilder::SetPluginData(const Entity& entity, std::string pluginId,
                                                            std::string data) {
  return impl_->SetEntityPluginData(entity, std::move(pluginId), std::move(data), "plugin data container");
}

std::expected<void, ModelError> ModelBuilder::SetDefinitionPluginData(const ComponentDefinition& definition,
                                                                      std::string pluginId, std::string data) {
  return impl_->SetEntityPluginData(definition, std::move(pluginId), std::move(data), "plugin data definition");
}

std::expected<void, ModelError> ModelBuilder::SetMaterialPluginData(const Material& material, std::string pluginId,
                                                                    std::string data) {
  return impl_->SetEntityPluginData(material, std::move(pluginId), std::move(data), "plugin data material");
}

// --- Materials, layers and definitions -------------------------------------------------------

Material ModelBuilder::AddMaterial(std::string name, const Color& color, std::optional<ImageTexture> texture) {
  std::shared_ptr<const ImageTexture> shared;
  if (texture) shared = std::make_shared<const ImageTexture>(std::move(*texture));
  const EntityId id =
      impl_->Create(EntityKind::Material, detail::MaterialData{std::move(name), color, std::move(shared), {}});
  impl_->state->materials.push_back(id);
  // The project file stores only normalized colours: refusing here keeps every finished
  // model saveable.
  if (!detail::IsNormalizedColor(color)) {
    impl_->RecordError("material color must be finite and normalized", {id}, {});
  }
  return Material(impl_->state, id);
}

Layer ModelBuilder::AddLayer(std::string name, const Color& color, Visibility visibility) {
  const EntityId id =
      impl_->Create(EntityKind::Layer, detail::LayerData{std::move(name), color, !IsHidden(visibility)});
  impl_->state->layers.push_back(id);
  if (!detail::IsNormalizedColor(color)) {
    impl_->RecordError("layer color must be finite and normalized", {id}, {});
  }
  return Layer(impl_->state, id);
}

std::expected<void, ModelError> ModelBuilder::SetLayer(const DrawingElement& element, const Layer& layer) {
  impl_->State();
  const bool elementOwned = impl_->CheckOwned(element, "layer element");
  const bool layerOwned = impl_->CheckOwned(layer, "element layer");
  if (!elementOwned || !layerOwned) {
    return std::unexpected(ModelError(ModelError::kInvalidEntity, "layer and element must belong to this builder"));
  }
  detail::RecordRef record = impl_->RecordOf(element);
  const bool set = detail::VisitPayload(
      [&](auto& payload) {
        if constexpr (detail::HasLayerField<std::decay_t<decltype(payload)>>) {
          detail::SetElementLayer(payload, layer.Id());
          return true;
        } else {
          return false;
        }
      },
      record.MutablePayload());
  if (!set) {
    return std::unexpected(detail::OperationError("only drawing elements can be on a layer"));
  }
  return {};
}

ComponentDefinition ModelBuilder::AddDefinition(std::string name, const ContextReservation& reservation) {
  detail::ModelState& state = impl_->State();
  const std::uint64_t context = state.contexts.size();
  state.contexts.emplace_back();
  impl_->ReserveContext(state.contexts.back(), reservation);
  const EntityId id =
      impl_->Create(EntityKind::ComponentDefinition, detail::DefinitionData{std::move(name), context, false, {}});
  state.definitions.push_back(id);
  return ComponentDefinition(impl_->state, id);
}

void ModelBuilder::SetFacingCamera(const ComponentDefinition& definition, bool facingCamera) {
  impl_->State();
  if (!impl_->CheckOwned(definition, "camera facing definition")) return;
  if (auto* data = impl_->PayloadOf<detail::DefinitionData>(definition.Id())) {
    data->faces_camera = facingCamera;
  }
}

// --- Contents of a drawing context ------------------------------------------------------------

Vertex ModelBuilder::AddVertex(const Entities& context, const cgmath::Point3<double>& position) {
  const EntityId id = impl_->Create(EntityKind::Vertex, detail::VertexData{position});
  impl_->List(impl_->CheckContext(context), EntityKind::Vertex, id);
  return Vertex(impl_->state, id);
}

Guide ModelBuilder::AddGuide(const Entities& context, const cgmath::Point3<double>& position,
                             const cgmath::Vector3<double>& direction, Visibility visibility) {
  const EntityId id =
      impl_->Create(EntityKind::Guide, detail::GuideData{position, direction, IsHidden(visibility), std::nullopt});
  impl_->List(impl_->CheckContext(context), EntityKind::Guide, id);
  return Guide(impl_->state, id);
}

Text ModelBuilder::AddText(const Entities& context, std::string text, const cgmath::Point3<double>& point,
                           const cgmath::Vector3<double>& leader, std::optional<cgmath::Point2<double>> screenPosition,
                           Visibility visibility, TextStyle style) {
  const EntityId id =
      impl_->Create(EntityKind::Text, detail::TextData{std::move(text), point, leader, screenPosition,
                                                       IsHidden(visibility), std::nullopt, std::move(style)});
  impl_->List(impl_->CheckContext(context), EntityKind::Text, id);
  return Text(impl_->state, id);
}

LinearDimension ModelBuilder::AddLinearDimension(const Entities& context, const cgmath::Point3<double>& start,
                                                 const cgmath::Point3<double>& end,
                                                 const cgmath::Vector3<double>& offset, std::string text,
                                                 Visibility visibility) {
  const EntityId id =
      impl_->Create(EntityKind::LinearDimension,
                    detail::DimensionData{start, end, detail::PerpendicularDimensionOffset(start, end, offset),
                                          std::move(text), IsHidden(visibility), std::nullopt});
  impl_->List(impl_->CheckContext(context), EntityKind::LinearDimension, id);
  return LinearDimension(impl_->state, id);
}

SectionPlane ModelBuilder::AddSectionPlane(const Entities& context, const cgmath::Plane3<double>& plane,
                                           std::string name, std::string symbol, SectionActivity activity,
                                           Visibility visibility) {
  const EntityId id =
      impl_->Create(EntityKind::SectionPlane,
                    detail::SectionPlaneData{plane, std::move(name), std::move(symbol),
                                             activity == SectionActivity::Active, IsHidden(visibility), std::nullopt});
  impl_->List(impl_->CheckContext(context), EntityKind::SectionPlane, id);
  return SectionPlane(impl_->state, id);
}

Edge ModelBuilder::AddEdge(const Entities& context, const Vertex& start, const Vertex& end,
                           const std::optional<Material>& material, EdgeFlags flags) {
  impl_->State();
  impl_->CheckOwned(start, "edge start");
  impl_->CheckOwned(end, "edge end");
  const std::optional<EntityId> materialId = impl_->MaterialReference(material, "edge material");
  const EntityId id =
      impl_->Create(EntityKind::Edge, detail::EdgeData::With(start.Id(), end.Id(), materialId, std::nullopt, flags.soft,
                                                       flags.smooth, flags.hidden, nullptr, std::nullopt));
  impl_->List(impl_->CheckContext(context), EntityKind::Edge, id);
  return Edge(impl_->state, id);
}

EdgeUse ModelBuilder::AddEdgeUse(const Entities& context, const Edge& edge, UseDirection direction) {
  impl_->State();
  impl_->CheckOwned(edge, "edge use");
  const EntityId id = impl_->Create(
      EntityKind::EdgeUse,
      detail::EdgeUseData{edge.Id(), EntityId::Invalid(), EntityId::Invalid(), direction == UseDirection::Reversed});
  impl_->List(impl_->CheckContext(context), EntityKind::EdgeUse, id);
  return EdgeUse(impl_->state, id);
}

Loop ModelBuilder::AddLoop(const Entities& context, std::span<const EdgeUse> edgeUses) {
  impl_->State();
  detail::LoopData data;
  data.edge_uses.reserve(edgeUses.size());
  bool allOwned = true;
  for (const EdgeUse& use : edgeUses) {
    allOwned = impl_->CheckOwned(use, "loop") && allOwned;
    data.edge_uses.push_back(use.Id());
  }
  const std::uint64_t checkedCount = impl_->state->EntityCount();
  const EntityId id = impl_->Create(EntityKind::Loop, std::move(data));
  impl_->List(impl_->CheckContext(context), EntityKind::Loop, id);
  for (const EdgeUse& use : edgeUses) {
    if (!allOwned && !impl_->Owns(use, checkedCount)) continue;
    if (auto* payload = impl_->PayloadOf<detail::EdgeUseData>(use.Id())) payload->loop = id;
  }
  return Loop(impl_->state, id);
}

Face ModelBuilder::AddFace(const Entities& context, std::span<const Loop> loops,
                           const std::optional<Material>& material, Visibility visibility,
                           const std::optional<UvTransform>& texturePlacement) {
  impl_->State();
  detail::FaceData data;
  data.loops.reserve(loops.size());
  bool allOwned = true;
  for (const Loop& loop : loops) {
    allOwned = impl_->CheckOwned(loop, "face") && allOwned;
    data.loops.push_back(loop.Id());
  }
  data.SetMaterial(impl_->MaterialReference(material, "face material"));
  data.hidden = IsHidden(visibility);
  data.SetTexturePlacement(texturePlacement);
  const std::uint64_t checkedCount = impl_->state->EntityCount();
  const EntityId id = impl_->Create(EntityKind::Face, std::move(data));
  impl_->List(impl_->CheckContext(context), EntityKind::Face, id);
  for (const Loop& handle : loops) {
    if (!allOwned && !impl_->Owns(handle, checkedCount)) continue;
    auto* loop = impl_->PayloadOf<detail::LoopData>(handle.Id());
    if (loop == nullptr) continue;
    loop->face = id;
    for (EntityId useId : loop->edge_uses) {
      if (auto* use = impl_->PayloadOf<detail::EdgeUseData>(useId)) use->face = id;
    }
  }
  return Face(impl_->state, id);
}

ComponentInstance ModelBuilder::AddComponentInstance(const Entities& context, std::string name,
                                                     const ComponentDefinition& definition,
                                                     const cgmath::Affine3<double>& transformation,
                                                     const std::optional<Material>& material, Visibility visibility) {
  const EntityId id =
      impl_->AddContainer(EntityKind::ComponentInstance, context, std::move(name), definition, transformation, material,
                          visibility, "component instance definition", "component instance material");
  return ComponentInstance(impl_->state, id, EntityKind::ComponentInstance);
}

Group ModelBuilder::AddGroup(const Entities& context, std::string name, const ComponentDefinition& definition,
                             const cgmath::Affine3<double>& transformation, const std::optional<Material>& material,
                             Visibility visibility) {
  const EntityId id = impl_->AddContainer(EntityKind::Group, context, std::move(name), definition, transformation,
                                          material, visibility, "group definition", "group material");
  return Group(impl_->state, id);
}

Curve ModelBuilder::AddCurve(const Entities& context, std::span<const Edge> edges) {
  impl_->State();
  detail::CurveData data;
  data.edges.reserve(edges.size());
  for (const Edge& edge : edges) data.edges.push_back(edge.Id());
  const EntityId id = impl_->AddCurveRecord(EntityKind::Curve, context, edges, "curve", std::move(data));
  return Curve(impl_->state, id, EntityKind::Curve);
}

ArcCurve ModelBuilder::AddArcCurve(const Entities& context, std::span<const Edge> edges,
                                   const cgmath::Point3<double>& center, double radius,
                                   const cgmath::Vector3<double>& normal, const cgmath::Vector3<double>& xAxis,
                                   double startAngle, double endAngle, bool fullCircle) {
  impl_->State();
  detail::ArcCurveData data;
  data.edges.reserve(edges.size());
  for (const Edge& edge : edges) data.edges.push_back(edge.Id());
  data.center = center;
  data.radius = radius;
  data.normal = normal;
  data.x_axis = xAxis;
  data.start_angle = startAngle;
  data.end_angle = endAngle;
  data.full_circle = fullCircle;
  const EntityId id = impl_->AddCurveRecord(EntityKind::ArcCurve, context, edges, "arc curve", std::move(data));
  return ArcCurve(impl_->state, id);
}

// --- Batches by id ----------------------------------------------------------------------------

EntityId ModelBuilder::AddVertices(const Entities& context, std::span<const cgmath::Point3<double>> positions) {
  const EntityId first(impl_->State().EntityCount());
  if (positions.empty()) return first;
  const std::optional<std::uint64_t> c = impl_->CheckContext(context);
  if (positions.size() >= detail::kParallelMinItems) {
    impl_->EmplaceBatch<detail::VertexData>(EntityKind::Vertex, positions.size(),
                                            [&](std::uint64_t i) { return detail::VertexData{positions[i]}; });
    impl_->ListBatch(c, EntityKind::Vertex, first.GetValue(), positions.size());
    impl_->CoverBounds(EntityKind::Vertex);
    return first;
  }
  for (const cgmath::Point3<double>& position : positions) {
    impl_->List(c, EntityKind::Vertex, impl_->Emplace<detail::VertexData>(EntityKind::Vertex, position));
  }
  impl_->CoverBounds(EntityKind::Vertex);
  return first;
}

EntityId ModelBuilder::AddEdges(const Entities& context, std::span<const EdgeInput> edges) {
  const EntityId first(impl_->State().EntityCount());
  if (edges.empty()) return first;
  const std::optional<std::uint64_t> c = impl_->CheckContext(context);
  if (edges.size() >= detail::kParallelMinItems) {
    // Edge i may name what was made before it: the ids below first + i.
    const std::uint64_t from = first.GetValue();
    const auto given = [&](std::uint64_t i, const std::optional<EntityId>& id) {
      return !id || Impl::GivenBefore(*id, from + i);
    };
    const std::uint64_t failing = Impl::FirstFailing(edges.size(), [&](std::uint64_t i) {
      return !given(i, edges[i].start) || !given(i, edges[i].end) || !given(i, edges[i].material);
    });
    if (failing < edges.size()) {
      const EdgeInput& edge = edges[failing];
      const std::uint64_t count = from + failing;
      const char* label = !Impl::GivenBefore(edge.start, count) ? "edge start"
                          : !Impl::GivenBefore(edge.end, count) ? "edge end"
                                                                : "edge material";
      const EntityId named = !Impl::GivenBefore(edge.start, count) ? edge.start
                             : !Impl::GivenBefore(edge.end, count) ? edge.end
                                                                   : *edge.material;
      impl_->RecordError(fmt::format("{} names an entity this builder did not make", label), {named}, {});
    }
    impl_->EmplaceBatch<detail::EdgeData>(EntityKind::Edge, edges.size(), [&](std::uint64_t i) {
      const EdgeInput& edge = edges[i];
      return detail::EdgeData::With(edge.start, edge.end, edge.material, std::nullopt, edge.flags.soft,
                                    edge.flags.smooth, edge.flags.hidden, nullptr, std::nullopt);
    });
    impl_->ListBatch(c, EntityKind::Edge, from, edges.size());
    impl_->CoverBounds(EntityKind::Edge);
    return first;
  }
  for (const EdgeInput& edge : edges) {
    impl_->CheckGiven(edge.start, "edge start");
    impl_->CheckGiven(edge.end, "edge end");
    const std::optional<EntityId> material = impl_->MaterialId(edge.material, "edge material");
    const EntityId id = impl_->Emplace<detail::EdgeData>(
        EntityKind::Edge, detail::EdgeData::With(edge.start, edge.end, material, std::nullopt, edge.flags.soft,
                                           edge.flags.smooth, edge.flags.hidden, nullptr, std::nullopt));
    impl_->List(c, EntityKind::Edge, id);
  }
  impl_->CoverBounds(EntityKind::Edge);
  return first;
}

std::vector<EntityId> ModelBuilder::AddLoops(const Entities& context, const ConcatenatedLists<EdgeUseInput>& loops) {
  impl_->State();
  CHECK(!loops.starts.empty() && loops.starts.front() == 0 && loops.starts.back() == loops.items.size() &&
            std::is_sorted(loops.starts.begin(), loops.starts.end()),
        "loop batch lists do not cover their edge uses");
  std::vector<EntityId> ids;
  ids.reserve(loops.Count());
  if (loops.Count() == 0) return ids;
  const std::optional<std::uint64_t> c = impl_->CheckContext(context);
  if (loops.Count() >= detail::kParallelMinItems) {
    // Loop i's uses take the ids from first + starts[i] + i on, the loop the one after them;
    // a use may name what was made before it.
    const std::uint64_t first = impl_->state->EntityCount();
    const std::uint64_t n = loops.Count();
    const auto useId = [&](std::uint64_t i, std::uint64_t k) { return first + loops.starts[i] + i + k; };
    const std::uint64_t failing = Impl::FirstFailing(n, [&](std::uint64_t i) {
      const std::span<const EdgeUseInput> uses = loops.List(i);
      for (std::size_t k = 0; k < uses.size(); ++k) {
        if (!Impl::GivenBefore(uses[k].edge, useId(i, k))) return true;
      }
      return false;
    });
    if (failing < n) {
      const std::span<const EdgeUseInput> uses = loops.List(failing);
      for (std::size_t k = 0; k < uses.size(); ++k) {
        if (!Impl::GivenBefore(uses[k].edge, useId(failing, k))) {
          impl_->RecordError("edge use names an entity this builder did not make", {uses[k].edge}, {});
          break;
        }
      }
    }
    const std::uint64_t total = first + loops.items.size() + n;
    detail::EntityTable& table = impl_->state->entity_table;
    // The loops' uses and then each loop, from loop i's first use on.
    std::uint64_t loop = 0;
    table.MakePages(first, total, [&](std::uint64_t id) {
      if (id == useId(loop, loops.List(loop).size())) {
        ++loop;
        return EntityKind::Loop;
      }
      return EntityKind::EdgeUse;
    });
    detail::ParallelFor(n, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) {
        const std::span<const EdgeUseInput> uses = loops.List(i);
        const EntityId loop(useId(i, uses.size()));
        detail::LoopData data;
        data.edge_uses.reserve(uses.size());
        for (std::size_t k = 0; k < uses.size(); ++k) {
          const EntityId id(useId(i, k));
          detail::RecordRef record = table.At(id);
          record.EmplacePayload<detail::EdgeUseData>(detail::EdgeUseData{
              uses[k].edge, loop, EntityId::Invalid(), uses[k].direction == UseDirection::Reversed});
          record.SetDeleted(false);
          record.SetKind(EntityKind::EdgeUse);
          data.edge_uses.push_back(id);
        }
        detail::RecordRef record = table.At(loop);
        record.EmplacePayload<detail::LoopData>(std::move(data));
        record.SetDeleted(false);
        record.SetKind(EntityKind::Loop);
      }
    });
    table.entity_count = total;
    // Neither kind is in the element list. The uses fill every id from `first` on but the
    // loops', each loop's id following its uses.
    if (c) {
      detail::DrawingContextData& contents = impl_->state->contexts[*c];
      const auto inRanges = [](std::uint64_t count, const auto& body) {
        // The ranges are of whole groups, ParallelFor's threshold counted in ids.
        constexpr std::uint64_t kGroup = detail::kIdGroupSlots;
        detail::ParallelFor(count * kGroup, [&](std::uint64_t low, std::uint64_t high) {
          body((low + kGroup - 1) / kGroup, (high + kGroup - 1) / kGroup);
        });
      };
      const std::span<const std::uint64_t> starts = loops.starts;
      contents.edge_uses.AppendFilled(
          loops.items.size(),
          [&](std::size_t from, std::size_t to, EntityId* out) {
            // The loop of use `from`: the last that starts at or before it.
            auto loop = static_cast<std::uint64_t>(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin() - 1);
            for (std::size_t k = from; k < to; ++k) {
              while (starts[loop + 1] <= k) ++loop;
              *out++ = EntityId(first + k + loop);
            }
          },
          inRanges);
      contents.loops.AppendFilled(
          n,
          [&](std::size_t from, std::size_t to, EntityId* out) {
            for (std::size_t i = from; i < to; ++i) *out++ = EntityId(first + starts[i + 1] + i);
          },
          inRanges);
      impl_->NoteOwners(*c, first, total - first);
    }
    ids.resize(n);
    detail::ParallelFor(n, [&](std::uint64_t begin, std::uint64_t end) {
      for (std::uint64_t i = begin; i < end; ++i) ids[i] = EntityId(first + loops.starts[i + 1] + i);
    });
    impl_->CoverBounds(EntityKind::Loop);
    return ids;
  }
  for (std::size_t i = 0; i < loops.Count(); ++i) {
    const std::span<const EdgeUseInput> uses = loops.List(i);
    detail::LoopData data;
    data.edge_uses.reserve(uses.size());
    for (const EdgeUseInput& use : uses) {
      impl_->CheckGiven(use.edge, "edge use");
      const EntityId useId = impl_->Emplace<detail::EdgeUseData>(
          EntityKind::EdgeUse, detail::EdgeUseData{use.edge, EntityId::Invalid(), EntityId::Invalid(),
                                                   use.direction == UseDirection::Reversed});
      impl_->List(c, EntityKind::EdgeUse, useId);
      data.edge_uses.push_back(useId);
    }
    const EntityId id(impl_->state->EntityCount());
    for (EntityId useId : data.edge_uses) {
      impl_->state->RecordAt(useId).As<detail::EdgeUseData>().loop = id;
    }
    impl_->Emplace<detail::LoopData>(EntityKind::Loop, std::move(data));
    impl_->List(c, EntityKind::Loop, id);
    ids.push_back(id);
  }
  // Neither edge uses nor loops keep bounds.
  impl_->CoverBounds(EntityKind::Loop);
  return ids;
}

EntityId ModelBuilder::AddFaces(const Entities& context, std::span<const FaceInput> faces,
                                const ConcatenatedLists<EntityId>& loops) {
  const EntityId first(impl_->State().EntityCount());
  CHECK(!loops.starts.empty() && loops.Count() == faces.size() && loops.starts.front() == 0 &&
            loops.starts.back() == loops.items.size() && std::is_sorted(loops.starts.begin(), loops.starts.end()),
        "face batch lists do not match its faces");
  if (faces.empty()) return first;
  const std::optional<std::uint64_t> c = impl_->CheckContext(context);
  if (faces.size() >= detail::kParallelMinItems) {
    impl_->AddFacesInRanges(c, faces, loops);
    return first;
  }
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const std::span<const EntityId> faceLoops = loops.List(i);
    const FaceInput& face = faces[i];
    detail::FaceData data;
    data.loops.reserve(faceLoops.size());
    for (EntityId loop : faceLoops) {
      impl_->CheckGiven(loop, "face");
      data.loops.push_back(loop);
    }
    data.SetMaterial(impl_->MaterialId(face.material, "face material"));
    data.hidden = IsHidden(face.visibility);
    data.SetTexturePlacement(face.texture_placement);
    const EntityId id = impl_->Emplace<detail::FaceData>(EntityKind::Face, std::move(data));
    impl_->List(c, EntityKind::Face, id);
    impl_->SetFaceOfLoops(faceLoops, id);
  }
  impl_->CoverBounds(EntityKind::Face);
  return first;
}

}  // namespace model
