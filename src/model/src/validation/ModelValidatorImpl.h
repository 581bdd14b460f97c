// The validator object behind ModelValidator.h and its parallel list scan; private to the
// validator's sources.
//
// Which file defines which members:
//   ModelValidator.cpp   entry points, Validate, pass 1, owner table, labels
//   ValidatorChecks.cpp  passes 2 and 3: references, topology, faces, curves, containers
//   DefinitionCycles.cpp ValidateCycles, the search and its container steps
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/EntityKind.h"
#include "model/Id.h"
#include "model/ModelError.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/RecordPrefetch.h"
#include "model/src/validation/CoplanarOverlap.h"
#include "model/src/validation/ModelValidator.h"
#include "model/src/validation/ParallelArray.h"

namespace model::detail {

struct FlatLoopPoints;

/// Where pass 1 met an id: in a list of `context`, live and of `kind`. Four bytes, as the
/// dense table has one per entity id: the context above the kind's four bits. Validate checks
/// that every context index fits.
struct ListedSlot {
  static constexpr std::uint32_t kKindBits = 4;
  static constexpr std::uint32_t kNone = ~std::uint32_t{0} >> kKindBits;

  ListedSlot() = default;
  ListedSlot(std::uint64_t context, EntityKind kind)
      : bits((static_cast<std::uint32_t>(context) << kKindBits) | static_cast<std::uint32_t>(kind)) {}

  /// The context, or kNoContext for a slot pass 1 has not filled.
  [[nodiscard]] std::uint64_t Context() const {
    const std::uint32_t context = bits >> kKindBits;
    return context == kNone ? kNoContext : context;
  }
  [[nodiscard]] EntityKind Kind() const { return static_cast<EntityKind>(bits & ((1U << kKindBits) - 1)); }

  std::uint32_t bits = ~std::uint32_t{0};
};
static_assert(sizeof(ListedSlot) == 4);
static_assert(static_cast<std::uint32_t>(EntityKind::SectionPlane) < (1U << ListedSlot::kKindBits));

/// The scratch of one run: which contexts are validated and which context owns each id.
struct ValidatorRun {
  bool whole = false;
  /// The validated contexts, ascending.
  std::vector<std::uint64_t> contexts;
  /// Dense owner table (one slot per entity id) or, when `dense` is false, the hashed one.
  bool dense = true;
  ParallelArray<ListedSlot> owners;
  std::unordered_map<std::uint64_t, ListedSlot> hashedOwners;
  /// Where the face checks of pass 3 keep each face's frame for the coplanar overlap search of
  /// its context, or null when there is no search.
  ListFrames* faceFrames = nullptr;

  /// The slot of an id that pass 1 found in a list, or null. A slot stands for a live record
  /// of its kind, so the checks after pass 1 need not read the record for that.
  [[nodiscard]] const ListedSlot* Listed(EntityId id) const {
    const std::uint64_t value = id.GetValue();
    const ListedSlot* slot = nullptr;
    if (dense) {
      if (value < owners.size()) slot = &owners[value];
    } else if (const auto it = hashedOwners.find(value); it != hashedOwners.end()) {
      slot = &it->second;
    }
    return slot != nullptr && slot->Context() != kNoContext ? slot : nullptr;
  }
};

/// The position no list reaches: where no failure was found.
inline constexpr std::uint64_t kNoPosition = std::numeric_limits<std::uint64_t>::max();

// The first failure in list order of `judge(id, record)` over the live ids of `list` (removed
// slots and deleted records are passed over), judged in parallel ranges. Ranges run in order,
// so a range that reaches the lowest failure found so far can only find later ones and stops.
// The parallel loop joins every started worker before it returns, also when one cannot be
// started; that range then runs here.
template <typename Judge>
[[nodiscard]] std::optional<ModelError> FirstFailureInListOrder(const EntityTable& table,
                                                                const ValidatorThreads& threads, const IdList& list,
                                                                FetchDepth depth, const Judge& judge) {
  const detail::IdSlots slots = list.Slots();
  std::atomic<std::uint64_t> lowestFailure{kNoPosition};
  std::mutex resultMutex;
  std::optional<ModelError> result;
  // The ids are read a stretch at a time, with as many past it as the fetches ahead reach.
  constexpr std::size_t kStretch = 256;
  constexpr std::size_t kReach = 2 * kPrefetchDistance;
  const auto scan = [&](std::uint64_t begin, std::uint64_t end) {
    std::array<EntityId, kStretch + kReach> read;
    for (std::uint64_t start = begin; start < end; start += kStretch) {
      const std::uint64_t stop = std::min<std::uint64_t>(end, start + kStretch);
      const std::uint64_t readEnd = std::min<std::uint64_t>(end, stop + kReach);
      slots.Read(start, readEnd, read.data());
      const detail::IdSlots stretch(std::span<const EntityId>(read.data(), readEnd - start));
      for (std::uint64_t position = start; position < stop; ++position) {
        if (position >= lowestFailure.load(std::memory_order_acquire)) return;
        FetchAhead(table, stretch, position - start, readEnd - start, depth);
        if (list.IsRemovedSlot(position)) continue;
        const EntityId id = read[position - start];
        ConstRecordPtr record = table.Find(id);
        if (record != nullptr && record->IsDeleted()) continue;
        std::optional<ModelError> error = judge(id, record);
        if (!error) continue;
        const std::lock_guard<std::mutex> lock(resultMutex);
        if (position < lowestFailure.load(std::memory_order_relaxed)) {
          lowestFailure.store(position, std::memory_order_release);
          result = std::move(error);
        }
        return;
      }
    }
  };
  ParallelForWith(slots.size(), threads.hardware_threads, threads.start, scan);
  return result;
}

/// What a run covers: the given contexts, or the whole model (retired contexts included,
/// with the whole-model rules).
enum class ValidationScope { Contexts, WholeModel };

/// One element's check inside a list scan: the element's first problem, or nothing.
using ElementCheck = std::function<std::optional<ModelError>(EntityId)>;

class ModelValidator {
 public:
  ModelValidator(const ModelState& state, HoleCheck holeCheck,
                 ValidatorThreads threads = DefaultValidatorThreads(),
                 PlanarityCheck planarity = PlanarityCheck::Checked)
      : state_(state), holeCheck_(holeCheck), threads_(std::move(threads)), planarity_(planarity) {}

  /// Work run beside the overlap search and the cycle check (see ValidateModel); not kept.
  void RunBesideLastChecks(const std::function<void()>* alongside) { alongside_ = alongside; }

  [[nodiscard]] std::optional<ModelError> Validate(std::span<const std::uint64_t> contexts,
                                                   ValidationScope scope) const;
  [[nodiscard]] std::optional<ModelError> ValidateCycles(std::span<const std::uint64_t> contexts,
                                                         ValidationScope scope) const;

  /// "entity " and the id in decimal.
  [[nodiscard]] static std::string EntityLabel(std::uint64_t id);
  [[nodiscard]] static std::string EntityLabel(EntityId id) { return EntityLabel(id.GetValue()); }

 private:
  // ModelValidator.cpp
  /// Pass 1: list membership, then per-entity geometry of vertices, guides and annotations.
  [[nodiscard]] std::optional<ModelError> PassOne(ValidatorRun& run, std::uint64_t context) const;
  /// CheckMembership for each live id of `ids`, then `extra` (when set) for it.
  [[nodiscard]] std::optional<ModelError> CheckListMembers(ValidatorRun& run,
                                                           const IdList& ids,
                                                           EntityKind kind, std::uint64_t context,
                                                           const ElementCheck& extra) const;
  /// CheckListMembers into the dense table, every position on worker threads.
  [[nodiscard]] std::optional<ModelError> ClaimListMembers(ValidatorRun& run, const IdList& ids, EntityKind kind,
                                                           std::uint64_t context, const ElementCheck& extra) const;
  [[nodiscard]] std::optional<ModelError> CheckVertexGeometry(EntityId vertex,
                                                              std::uint64_t context) const;
  [[nodiscard]] std::optional<ModelError> CheckGuideGeometry(EntityId guide,
                                                             std::uint64_t context) const;
  /// Texts, dimensions and section planes, at most one of them an active section plane.
  [[nodiscard]] std::optional<ModelError> CheckAnnotationList(ValidatorRun& run,
                                                              std::uint64_t context) const;
  [[nodiscard]] std::optional<ModelError> CheckCurveList(ValidatorRun& run,
                                                         std::uint64_t context) const;
  [[nodiscard]] std::optional<ModelError> CheckMembership(ValidatorRun& run, EntityId id,
                                                          EntityKind kind,
                                                          std::uint64_t context) const;
  /// The error of a listed id that is not a live record of the list's kind.
  [[nodiscard]] static ModelError InvalidMember(EntityId id, std::uint64_t context);
  /// The owner table's part of CheckMembership, for an id known to be live and of `kind`.
  [[nodiscard]] std::optional<ModelError> ClaimSlot(ValidatorRun& run, EntityId id, EntityKind kind,
                                                    std::uint64_t context) const;
  [[nodiscard]] std::uint64_t OwnerContextOf(const ValidatorRun& run, EntityId id) const;
  /// The error at the lowest failing position of `list` of `check(id, record)`, `record` the
  /// one the scan found for `id` (null when there is none); tombstones are skipped.
  template <typename Check>
  [[nodiscard]] std::optional<ModelError> ScanList(const IdList& list, const Check& check,
                                                   FetchDepth depth = FetchDepth::Record) const {
    return FirstFailureInListOrder(state_.entity_table, threads_, list, depth, check);
  }
  /// The record a scan found for a listed id, or the table's slot where it found none (which
  /// pass 1 rules out for every list it walked).
  [[nodiscard]] ConstRecordRef RecordOf(EntityId id, ConstRecordPtr record) const {
    return record != nullptr ? *record : state_.RecordAt(id);
  }
  /// The live record of `id`, or null (invalid, out of range, page missing or deleted).
  [[nodiscard]] ConstRecordPtr Live(EntityId id) const;

  // ValidatorChecks.cpp
  [[nodiscard]] std::optional<ModelError> PassTwo(const ValidatorRun& run,
                                                  std::uint64_t context) const;
  /// Pass 3 up to the coplanar overlap search: edges, edge uses, loops and faces.
  [[nodiscard]] std::optional<ModelError> PassThreeTopology(const ValidatorRun& run, std::uint64_t context) const;
  /// Pass 3 after the coplanar overlap search: curves and containers.
  [[nodiscard]] std::optional<ModelError> PassThreeRest(const ValidatorRun& run, std::uint64_t context) const;
  [[nodiscard]] std::optional<ModelError> CheckReference(EntityId referenced, EntityKind kind,
                                                         EntityId from,
                                                         std::uint64_t context) const;
  /// CheckReference, answered from the run's slot when pass 1 listed the id.
  [[nodiscard]] std::optional<ModelError> CheckReference(const ValidatorRun& run,
                                                         EntityId referenced, EntityKind kind,
                                                         EntityId from,
                                                         std::uint64_t context) const;
  [[nodiscard]] std::optional<ModelError> CheckSameContext(const ValidatorRun& run,
                                                           EntityId referenced, EntityId from,
                                                           std::uint64_t context) const;
  /// CheckReference, then CheckSameContext for the same id.
  [[nodiscard]] std::optional<ModelError> CheckLocalReference(const ValidatorRun& run,
                                                              EntityId referenced,
                                                              EntityKind kind, EntityId from,
                                                              std::uint64_t context) const;
  /// `record` is the element's live record, or null.
  [[nodiscard]] std::optional<ModelError> CheckLayerReferences(EntityId element, ConstRecordPtr record,
                                                               std::uint64_t context, ContextList list) const;
  [[nodiscard]] std::optional<ModelError> CheckEdges(const ValidatorRun& run, EntityId edge, ConstRecordRef record,
                                                     std::uint64_t context) const;
  [[nodiscard]] std::optional<ModelError> CheckEdgeUses(const ValidatorRun& run, EntityId use, ConstRecordRef record,
                                                        std::uint64_t context) const;
  [[nodiscard]] std::optional<ModelError> CheckLoops(const ValidatorRun& run, EntityId loop, ConstRecordRef record,
                                                     std::uint64_t context) const;
  [[nodiscard]] std::optional<ModelError> CheckFaces(const ValidatorRun& run, EntityId face, ConstRecordRef record,
                                                     std::uint64_t context) const;
  /// Some plane holds every vertex of the face within 1e-9 (FindPointOffFlattestPlane);
  /// `corners` are the face's loops as the flat FaceLoopPositions gives them, `outerSum` the
  /// outer loop's NewellSum (read only for three corners or more).
  [[nodiscard]] std::optional<ModelError> CheckFacePlanarity(EntityId face, std::uint64_t context,
                                                             const FlatLoopPoints& corners,
                                                             const cgmath::Vector3<double>& outerSum) const;
  /// No two faces of the context lie on one side of an edge they share, in one plane there:
  /// each face within 1e-9 of the other's plane over its extent. `frames` holds the frames the
  /// face checks kept.
  [[nodiscard]] std::optional<ModelError> CheckCoplanarOverlaps(std::uint64_t context,
                                                                const ListFrames& frames) const;
  [[nodiscard]] std::optional<ModelError> CheckCurves(const ValidatorRun& run, EntityId curve, ConstRecordRef record,
                                                      std::uint64_t context) const;
  [[nodiscard]] std::optional<ModelError> CheckContainer(EntityId container,
                                                         std::uint64_t context) const;

  // DefinitionCycles.cpp
  struct CycleSearch;
  [[nodiscard]] std::optional<ModelError> Visit(CycleSearch& search, std::uint64_t context,
                                                EntityId enteredThrough) const;
  /// Checks one container met by the search in `context`'s list of `kind` and names the
  /// definition it places; nothing to follow for a tombstone.
  struct Placement {
    EntityId definition;
    std::uint64_t context = 0;
  };
  [[nodiscard]] std::expected<std::optional<Placement>, ModelError> StepIntoContainer(
      std::uint64_t context, EntityId container, EntityKind kind) const;

  const ModelState& state_;
  HoleCheck holeCheck_;
  ValidatorThreads threads_;
  PlanarityCheck planarity_;
  const std::function<void()>* alongside_ = nullptr;
};

}  // namespace model::detail
