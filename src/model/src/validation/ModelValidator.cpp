// The model validator: entry points, the run, pass 1 (membership and per-entity geometry),
// the owner table and the parallel list scan.
#include "model/src/validation/ModelValidator.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>

#include "base/Check.h"
#include "model/src/validation/AnnotationValidity.h"
#include "model/src/validation/ModelValidatorImpl.h"

namespace model::detail {

namespace {

// Runs the whole validation and returns the first problem in a fixed order, whatever the number of
// threads. The entry points build a list of contexts and hand it to Validate, which sizes an owner
// table, lets pass 1 claim every listed entity for its context, and then runs the later passes,
// the coplanar overlap search and the cycle search. CheckListMembers spreads a list over threads,
// while annotations and curves, whose lists mix kinds, are walked one by one. OwnerContextOf reads
// the claims back, so it depends on pass 1 having finished for all contexts.
constexpr double kShortestGuideDirectionSquared = 1e-24;

/// Owner-table slots per thread that fills the table. Its first writes are page faults more
/// than stores, and threads faulting in pages of one table wait on one another: a thread per
/// 1 MiB of table gains as much as more would, and below 2 MiB the caller fills it alone.
constexpr std::uint64_t kOwnerSlotsPerThread = std::uint64_t{1} << 18;

[[nodiscard]] ModelError InvalidContext(std::uint64_t context) {
  return ModelError(ModelError::kInvalidEntity, "invalid drawing context", {}, {context});
}

bool IsFinite(const cgmath::Vector3<double>& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

ValidatorThreads DefaultValidatorThreads() { return {std::thread::hardware_concurrency(), ThreadStarter{}}; }

[[nodiscard]] std::optional<ModelError> ValidateModel(const ModelState& state, HoleCheck holeCheck) {
  return ValidateModel(state, holeCheck, DefaultValidatorThreads());
}

[[nodiscard]] std::optional<ModelError> ValidateModel(const ModelState& state, HoleCheck holeCheck,
                                                      const ValidatorThreads& threads) {
  // Every context number from 0 up, already ascending and without repeats, as the entry points for
  // chosen contexts have to arrange by sorting.
  std::vector<std::uint64_t> contexts(state.ContextCount());
  std::iota(contexts.begin(), contexts.end(), std::uint64_t{0});
  return ModelValidator(state, holeCheck, threads).Validate(contexts, ValidationScope::WholeModel);
}

[[nodiscard]] std::optional<ModelError> ValidateModel(const ModelState& state, HoleCheck holeCheck,
                                                      const std::function<void()>& alongside) {
  std::vector<std::uint64_t> contexts(state.ContextCount());
  std::iota(contexts.begin(), contexts.end(), std::uint64_t{0});
  ModelValidator validator(state, holeCheck, DefaultValidatorThreads());
  // The validator keeps only the address of `alongside`. That holds because the validator is a
  // local that ends before the caller's function object can.
  validator.RunBesideLastChecks(&alongside);
  return validator.Validate(contexts, ValidationScope::WholeModel);
}

[[nodiscard]] std::optional<ModelError> ValidateModelStructure(const ModelState& state) {
  std::vector<std::uint64_t> contexts(state.ContextCount());
  std::iota(contexts.begin(), contexts.end(), std::uint64_t{0});
  // With planarity skipped, Validate keeps no face frames and runs no coplanar overlap search.
  return ModelValidator(state, HoleCheck::Complete, DefaultValidatorThreads(), PlanarityCheck::Skipped)
      .Validate(contexts, ValidationScope::WholeModel);
}

[[nodiscard]] std::optional<ModelError> ValidateEntitiesStructure(const ModelState& state,
                                                                  std::span<const std::uint64_t> contexts) {
  std::vector<std::uint64_t> sorted(contexts.begin(), contexts.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return ModelValidator(state, HoleCheck::Complete, DefaultValidatorThreads(), PlanarityCheck::Skipped)
      .Validate(sorted, ValidationScope::Contexts);
}

[[nodiscard]] std::optional<ModelError> ValidateEntities(const ModelState& state,
                                                         std::span<const std::uint64_t> contexts, HoleCheck holeCheck) {
  return ValidateEntities(state, contexts, holeCheck, DefaultValidatorThreads());
}

[[nodiscard]] std::optional<ModelError> ValidateEntities(const ModelState& state,
                                                         std::span<const std::uint64_t> contexts, HoleCheck holeCheck,
                                                         const ValidatorThreads& threads) {
  // Ascending order makes the problem reported independent of the order the caller listed the
  // contexts in, and dropping repeats saves checking one twice: {3, 1, 3} becomes {1, 3}.
  std::vector<std::uint64_t> sorted(contexts.begin(), contexts.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return ModelValidator(state, holeCheck, threads).Validate(sorted, ValidationScope::Contexts);
}

std::string ModelValidator::EntityLabel(std::uint64_t id) { return fmt::format("entity {}", id); }

// Missing and deleted both come back as null. Code that must skip deleted entities but report
// missing ones has to call Find itself.
ConstRecordPtr ModelValidator::Live(EntityId id) const {
  ConstRecordPtr record = state_.entity_table.Find(id);
  return record == nullptr || record->IsDeleted() ? nullptr : record;
}

std::optional<ModelError> ModelValidator::Validate(std::span<const std::uint64_t> contexts,
                                                   ValidationScope scope) const {
  const std::uint64_t contextCount = state_.ContextCount();
  ValidatorRun run;
  run.whole = scope == ValidationScope::WholeModel;
  run.contexts.assign(contexts.begin(), contexts.end());
  // OwnerContextOf searches this copy by bisection, so it must be sorted even if a caller's list
  // is not.
  std::sort(run.contexts.begin(), run.contexts.end());

  std::uint64_t listed = 0;
  for (std::uint64_t c : contexts) {
    // Only the size estimate passes over a context out of range; PassOne reports it.
    if (c >= contextCount) continue;
    for (const ContextListMember& list : kContextLists) listed += (state_.contexts[c].*list.member).size();
  }
  // The dense table pays off once at least one entity in eight is listed. With 10,000 entities,
  // 1,250 listed ids give 10,000 and choose the table, while 1,249 give 9,992 and choose the hash
  // map.
  run.dense = run.whole || listed * 8 >= state_.EntityCount();
  // kNone is the mark of an unclaimed slot, so no real context may reach that number.
  CHECK(contextCount < ListedSlot::kNone, "more than {} drawing contexts", ListedSlot::kNone - 1);
  // A slot per entity id, written on a thread per kOwnerSlotsPerThread slots.
  if (run.dense) {
    const std::uint64_t slots = state_.EntityCount();
    // The division rounds down and the clamp lifts 0 to 1: 100 slots take one thread, 1,048,576
    // slots take four if the machine has them. hardware_concurrency may return 0, and the inner
    // max keeps the upper bound from falling below the lower one.
    const auto fillThreads = static_cast<unsigned>(
        std::clamp<std::uint64_t>(slots / kOwnerSlotsPerThread, 1, std::max(threads_.hardware_threads, 1U)));
    run.owners = ParallelArray<ListedSlot>(slots, ListedSlot{}, fillThreads, threads_.start);
  }

  // Each pass finishes every context before the next pass starts.
  for (std::uint64_t c : contexts) {
    if (auto error = PassOne(run, c)) return error;
  }
  for (std::uint64_t c : contexts) {
    if (auto error = PassTwo(run, c)) return error;
  }
  // Pass 3 without the coplanar overlap search, which reads no owner table: the table goes
  // before the search builds its own, and the search runs over each context that pass 3 has
  // cleared up to it. A context's search comes between its face checks and its curve checks,
  // so an overlap there or in an earlier context is the problem a walk in order meets first.
  // The face checks keep the frames of each searched context's faces for its search.
  std::optional<ModelError> passThree;
  std::vector<std::uint64_t> overlapContexts;
  std::vector<ListFrames> overlapFrames;
  for (std::uint64_t c : contexts) {
    // The pointer is set afresh for each context, since the next emplace_back may move the
    // vector's elements and leave the old one dangling.
    run.faceFrames = nullptr;
    if (planarity_ == PlanarityCheck::Checked) run.faceFrames = &overlapFrames.emplace_back(state_.contexts[c].faces);
    if ((passThree = PassThreeTopology(run, c))) break;
    // Reached only when the face checks passed. After a topology failure overlapFrames therefore
    // holds one entry more than overlapContexts, which is why the search loop counts by
    // overlapContexts. A failure in PassThreeRest comes after this line, so that context is still
    // searched and its overlap is reported first.
    if (planarity_ == PlanarityCheck::Checked) overlapContexts.push_back(c);
    if ((passThree = PassThreeRest(run, c))) break;
  }
  // Nothing below may use `run`: its owner table and its context list are gone from here on.
  run = ValidatorRun{};
  // Work beside the last checks starts once nothing before them has failed, and is joined
  // on every way out.
  struct Beside {
    std::thread thread;
    std::exception_ptr failed;
    // Covers exits that skip `joined`, such as an exception from a check. Destroying a joinable
    // std::thread ends the program, and the thread writes to `failed`, so it has to finish while
    // this object still exists.
    ~Beside() {
      if (thread.joinable()) thread.join();
    }
  } beside;
  // A known pass 3 failure keeps the work from starting, though an overlap or a cycle may still be
  // found while it runs.
  if (alongside_ != nullptr && *alongside_ && !passThree) {
    try {
      beside.thread = std::thread([&beside, &work = *alongside_] {
        try {
          work();
        } catch (...) {
          // An exception that left the thread function would terminate the process, so it is
          // carried over to the calling thread.
          beside.failed = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread: the work is left undone, as its caller allows.
    }
  }
  const auto joined = [&beside](std::optional<ModelError> result) {
    // The join comes before `failed` is read: it is what makes the other thread's write visible
    // here. An exception from the work then takes precedence over any validation result.
    if (beside.thread.joinable()) beside.thread.join();
    if (beside.failed) std::rethrow_exception(beside.failed);
    return result;
  };
  // The searched contexts all come no later than the one where pass 3 stopped, so an overlap found
  // here outranks `passThree`.
  for (std::size_t k = 0; k < overlapContexts.size(); ++k) {
    if (auto error = CheckCoplanarOverlaps(overlapContexts[k], overlapFrames[k])) return joined(std::move(error));
    // Frees the frames of a searched context at once instead of holding them all until the end.
    overlapFrames[k] = ListFrames();
  }
  // Needs no join, because no thread is started when pass 3 has failed.
  if (passThree) return passThree;
  // The argument is evaluated before `joined` is entered, so the cycle search runs beside the work
  // and the wait comes after it.
  return joined(ValidateCycles(contexts, scope));
}

std::optional<ModelError> ModelValidator::CheckMembership(ValidatorRun& run, EntityId id, EntityKind kind,
                                                          std::uint64_t context) const {
  // A deleted entity counts as invalid here, so the list walks skip deleted records before they
  // call this.
  ConstRecordPtr record = Live(id);
  if (record == nullptr || record->Kind() != kind) return InvalidMember(id, context);
  return ClaimSlot(run, id, kind, context);
}

ModelError ModelValidator::InvalidMember(EntityId id, std::uint64_t context) {
  return ModelError(ModelError::kInvalidEntity, "drawing context contains an invalid " + EntityLabel(id), {id},
                    {context});
}

// Records `context` as the owner of `id`, or reports the two contexts that both list it, the
// earlier claim first. The caller must have resolved the id already, since the dense table is
// indexed by it without a range check.
std::optional<ModelError> ModelValidator::ClaimSlot(ValidatorRun& run, EntityId id, EntityKind kind,
                                                    std::uint64_t context) const {
  ListedSlot* slot = nullptr;
  if (run.dense) {
    slot = &run.owners[id.GetValue()];
  } else {
    slot = &run.hashedOwners.try_emplace(id.GetValue()).first->second;
  }
  // Only a claim by another context conflicts. An id met again in the same context passes, and the
  // slot then holds the kind of the later claim.
  if (slot->Context() != kNoContext && slot->Context() != context) {
    return ModelError(ModelError::kInvalidEntity, EntityLabel(id) + " belongs to multiple drawing contexts", {id},
                      {slot->Context(), context});
  }
  *slot = ListedSlot{context, kind};
  return std::nullopt;
}

// Gives the context that owns an entity within this run, or kNoContext for an id that is out of
// range, unowned, or owned by a context outside the run.
std::uint64_t ModelValidator::OwnerContextOf(const ValidatorRun& run, EntityId id) const {
  const std::uint64_t value = id.GetValue();
  if (run.dense) {
    const std::uint64_t owner = value < run.owners.size() ? run.owners[value].Context() : kNoContext;
    // In a whole run the table is the final word. In a partial run an empty slot may just mean
    // that the entity is not in the lists read, so the state is asked below.
    if (run.whole || owner != kNoContext) return owner;
  } else if (const auto it = run.hashedOwners.find(value);
             it != run.hashedOwners.end() && it->second.Context() != kNoContext) {
    return it->second.Context();
  }
  if (!id.IsValid()) return kNoContext;
  const std::optional<std::uint64_t> owner = state_.FindOwnerContext(id);
  // An owner outside the contexts under validation is treated as none.
  if (owner && std::binary_search(run.contexts.begin(), run.contexts.end(), *owner)) return *owner;
  return kNoContext;
}

std::optional<ModelError> ModelValidator::PassOne(ValidatorRun& run, std::uint64_t c) const {
  if (c >= state_.ContextCount()) return InvalidContext(c);
  const DrawingContextData& contents = state_.contexts[c];
  // A whole run passes over every context number, so it also meets contexts that are no longer
  // alive and checks their lists; naming such a context in a partial run is an error.
  if (!run.whole && !contents.alive) return InvalidContext(c);

  // The order of these lists decides which problem is reported when several have one: a bad vertex
  // comes before a bad edge of the same context.
  if (auto error = CheckListMembers(run, contents.vertices, EntityKind::Vertex, c,
                                    [&](EntityId id) { return CheckVertexGeometry(id, c); })) {
    return error;
  }
  if (auto error = CheckListMembers(run, contents.edges, EntityKind::Edge, c, nullptr)) {
    return error;
  }
  if (auto error = CheckListMembers(run, contents.guides, EntityKind::Guide, c,
                                    [&](EntityId id) { return CheckGuideGeometry(id, c); })) {
    return error;
  }
  if (auto error = CheckAnnotationList(run, c)) return error;
  if (auto error = CheckCurveList(run, c)) return error;
  for (const auto& [ids, kind] :
       {std::pair{&contents.edge_uses, EntityKind::EdgeUse}, std::pair{&contents.loops, EntityKind::Loop},
        std::pair{&contents.faces, EntityKind::Face}, std::pair{&contents.instances, EntityKind::ComponentInstance},
        std::pair{&contents.groups, EntityKind::Group}}) {
    if (auto error = CheckListMembers(run, *ids, kind, c, nullptr)) return error;
  }
  return std::nullopt;
}

std::optional<ModelError> ModelValidator::ClaimListMembers(ValidatorRun& run, const IdList& ids, EntityKind kind,
                                                           std::uint64_t c, const ElementCheck& extra) const {
  // Every slot this list claims gets the same value, and a slot of another context is never
  // written here: whether a position conflicts depends only on the lists validated before, so
  // the problem at the lowest failing position is the one a walk in list order meets first.
  // Claims past that position are left behind with the failed run.
  const ListedSlot claim(c, kind);
  return FirstFailureInListOrder(
      state_.entity_table, threads_, ids, FetchDepth::Record,
      [&](EntityId id, ConstRecordPtr record) -> std::optional<ModelError> {
        if (record == nullptr || record->Kind() != kind) return InvalidMember(id, c);
        // An id repeated in the list can bring two workers to one slot, hence the atomic access. A
        // separate load and store is enough because both would write the same claim, and relaxed
        // order is enough because the slot publishes no other data.
        std::atomic_ref<ListedSlot> slot(run.owners[id.GetValue()]);
        const ListedSlot seen = slot.load(std::memory_order_relaxed);
        if (seen.Context() != kNoContext && seen.Context() != c) {
          return ModelError(ModelError::kInvalidEntity, EntityLabel(id) + " belongs to multiple drawing contexts",
                            {id}, {seen.Context(), c});
        }
        slot.store(claim, std::memory_order_relaxed);
        // The claim comes first, so an entity that is both owned elsewhere and geometrically bad
        // is reported for its ownership.
        if (extra) return extra(id);
        return std::nullopt;
      });
}

// `extra` may run on several threads at once and must give the same answer when asked again,
// because a failing element is checked a second time to build its error.
std::optional<ModelError> ModelValidator::CheckListMembers(ValidatorRun& run, const IdList& ids, EntityKind kind,
                                                           std::uint64_t c, const ElementCheck& extra) const {
  if (run.dense) return ClaimListMembers(run, ids, kind, c, extra);
  // The records are read on worker threads, each position's verdict going to its own entry;
  // the owner table is then filled here in list order up to the first failing position, so
  // that the problem reported is the one a walk in list order meets first.
  enum Verdict : std::uint8_t { kPassed, kListed, kInvalid, kExtraFails };
  const detail::IdSlots slots = ids.Slots();
  // kPassed stands for nothing to claim: a removed slot, a deleted entity, or a position no worker
  // judged. Bytes are separate memory locations, so workers can write neighbouring entries without
  // a lock.
  std::vector<std::uint8_t> verdicts(slots.size(), kPassed);
  std::atomic<std::uint64_t> lowestFailure{kNoPosition};
  const auto judge = [&](std::uint64_t begin, std::uint64_t end) {
    for (std::uint64_t position = begin; position < end; ++position) {
      // A worker stops only at or beyond a known failure, so every position before the final
      // lowest one is sure to be judged.
      if (position >= lowestFailure.load(std::memory_order_acquire)) return;
      FetchAhead(state_.entity_table, slots, position, end, FetchDepth::Record);
      if (ids.IsRemovedSlot(position)) continue;
      const EntityId id = slots[position];
      ConstRecordPtr record = state_.entity_table.Find(id);
      if (record != nullptr && record->IsDeleted()) continue;
      Verdict verdict = kListed;
      if (record == nullptr || record->Kind() != kind) {
        verdict = kInvalid;
      } else if (extra && extra(id)) {
        verdict = kExtraFails;
      }
      verdicts[position] = verdict;
      if (verdict == kListed) continue;
      std::uint64_t lowest = lowestFailure.load(std::memory_order_relaxed);
      // Lowers the shared minimum and never raises it. If 40 is stored and a worker fails at 12,
      // it becomes 12; a later failure at 25 leaves it alone. A failed exchange reloads `lowest`,
      // so the comparison is repeated against the current value.
      while (position < lowest && !lowestFailure.compare_exchange_weak(lowest, position, std::memory_order_acq_rel)) {
      }
      // The rest of this range lies at higher positions and cannot hold an earlier failure.
      return;
    }
  };
  ParallelForWith(slots.size(), threads_.hardware_threads, threads_.start, judge);

  const std::uint64_t failure = lowestFailure.load();
  // The failing position itself is included: a failure at 12 gives an end of 13, and positions 0
  // to 11 are claimed before it is reported.
  const std::uint64_t end = failure == kNoPosition ? slots.size() : failure + 1;
  for (std::uint64_t position = 0; position < end; ++position) {
    const EntityId id = slots[position];
    switch (verdicts[position]) {
      case kPassed:
        break;
      case kInvalid:
        return InvalidMember(id, c);
      case kListed:
        // An ownership conflict shows up only now, and one at a lower position wins over the
        // failure the workers found.
        if (auto error = ClaimSlot(run, id, kind, c)) return error;
        break;
      case kExtraFails:
        // Claiming before the geometry error keeps the same precedence as ClaimListMembers, so
        // both tables report the same problem.
        if (auto error = ClaimSlot(run, id, kind, c)) return error;
        return extra(id);
    }
  }
  return std::nullopt;
}

std::optional<ModelError> ModelValidator::CheckVertexGeometry(EntityId id, std::uint64_t c) const {
  // RecordAt is reached only after the list check has confirmed that the id resolves to a vertex.
  const VertexData& vertex = state_.RecordAt(id).As<VertexData>();
  if (cgmath::IsFinite(vertex.position)) return std::nullopt;
  return ModelError(ModelError::kGeometry, EntityLabel(id) + " has a non-finite position", {id}, {c});
}

std::optional<ModelError> ModelValidator::CheckGuideGeometry(EntityId id, std::uint64_t c) const {
  const GuideData& guide = state_.RecordAt(id).As<GuideData>();
  const cgmath::Vector3<double>& d = guide.direction;
  const double squared = d.x * d.x + d.y * d.y + d.z * d.z;
  // A direction of exactly zero passes; one that is merely tiny does not. (0, 0, 0) has a square
  // of 0 and is accepted, while (1e-13, 0, 0) has about 1e-26, below the limit, and is reported
  // with the same message as a non-finite one.
  if (cgmath::IsFinite(guide.point) && IsFinite(d) && !(squared > 0.0 && squared < kShortestGuideDirectionSquared)) {
    return std::nullopt;
  }
  return ModelError(ModelError::kGeometry, EntityLabel(id) + " has non-finite guide geometry", {id}, {c});
}

std::optional<ModelError> ModelValidator::CheckAnnotationList(ValidatorRun& run, std::uint64_t c) const {
  const DrawingContextData& contents = state_.contexts[c];
  // Counts within this context only, so different contexts may each have an active section plane.
  bool activeSectionPlane = false;
  for (EntityId id : contents.annotations) {
    ConstRecordPtr record = state_.entity_table.Find(id);
    const auto invalidAnnotation = [&] {
      return ModelError(ModelError::kInvalidEntity, "drawing context contains an invalid annotation", {id}, {c});
    };
    if (record == nullptr) return invalidAnnotation();
    if (record->IsDeleted()) continue;
    if (record->Kind() != EntityKind::Text && record->Kind() != EntityKind::LinearDimension &&
        record->Kind() != EntityKind::SectionPlane) {
      return invalidAnnotation();
    }
    // Ownership is settled before geometry, as in the lists of a single kind.
    if (auto error = CheckMembership(run, id, record->Kind(), c)) return error;
    bool valid = false;
    bool active = false;
    switch (record->Kind()) {
      case EntityKind::Text:
        valid = IsValidTextData(record->As<TextData>());
        break;
      case EntityKind::LinearDimension:
        valid = IsValidDimensionData(record->As<DimensionData>());
        break;
      case EntityKind::SectionPlane: {
        const SectionPlaneData& plane = record->As<SectionPlaneData>();
        valid = IsValidPlane(plane.plane);
        active = plane.active;
        break;
      }
      // The kind test above has already turned these away. They are spelled out with no default,
      // so a compiler that warns about unhandled enumerators will point here when a kind is added.
      case EntityKind::Vertex:
      case EntityKind::Edge:
      case EntityKind::Curve:
      case EntityKind::ArcCurve:
      case EntityKind::Loop:
      case EntityKind::EdgeUse:
      case EntityKind::Face:
      case EntityKind::ComponentDefinition:
      case EntityKind::ComponentInstance:
      case EntityKind::Group:
      case EntityKind::Material:
      case EntityKind::Guide:
      case EntityKind::Layer:
        return invalidAnnotation();
    }
    if (!valid) {
      return ModelError(ModelError::kGeometry, EntityLabel(id) + " has invalid annotation geometry", {id}, {c});
    }
    if (active) {
      // The error names the second active plane in list order, not the first.
      if (activeSectionPlane) {
        return ModelError(ModelError::kGeometry, "drawing context has more than one active section plane", {id}, {c});
      }
      activeSectionPlane = true;
    }
  }

  return std::nullopt;
}

std::optional<ModelError> ModelValidator::CheckCurveList(ValidatorRun& run, std::uint64_t c) const {
  const DrawingContextData& contents = state_.contexts[c];
  for (EntityId id : contents.curves) {
    ConstRecordPtr record = state_.entity_table.Find(id);
    if (record != nullptr && record->IsDeleted()) continue;
    if (record == nullptr || (record->Kind() != EntityKind::Curve && record->Kind() != EntityKind::ArcCurve)) {
      return ModelError(ModelError::kInvalidEntity, "drawing context contains an invalid curve", {id}, {c});
    }
    // The slot is claimed under the record's own kind, so plain curves and arc curves stay
    // distinct in the owner table.
    if (auto error = CheckMembership(run, id, record->Kind(), c)) return error;
  }
  return std::nullopt;
}

}  // namespace model::detail
