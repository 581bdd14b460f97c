// The data behind an entity snapshot, and the capture and paste entries that take their
// worker threads and paths as parameters (for tests and benchmarks).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/EntitySnapshot.h"
#include "model/Id.h"
#include "model/src/state/EntityRecord.h"
#include "model/src/state/ParallelFor.h"

namespace model {

struct EntitySnapshot::Data {
  static constexpr std::uint32_t kMissing = 0xFFFFFFFF;

  std::uint64_t model_id = 0;
  std::uint64_t context_index = 0;
  /// Captured ids in capture order; an id's position is its slot.
  std::vector<EntityId> ids;
  std::vector<detail::EntityRecord> records;  // one per slot
  std::uint64_t dense_base = 0;
  std::vector<std::uint32_t> dense_slots;
  std::unordered_map<EntityId, std::uint32_t> sparse_slots;
  /// Per context with captured entities, its captured ids ascending (definitions, materials
  /// and layers stand in no list).
  std::map<std::uint64_t, std::vector<EntityId>> context_ids;
  /// The selected elements in selection order, each once.
  std::vector<EntityId> roots;
  // The paste caches, written by a successful paste while the rest stays as captured. One
  // snapshot is pasted and previewed on one thread only, so they are written without a lock.
  /// Per destination model: captured definition, material or layer → its id there.
  mutable std::map<std::uint64_t, std::map<EntityId, EntityId>> pasted_ids;
  /// Per destination model: (captured definition context, new context) of the last paste.
  mutable std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>>
      pasted_contexts;

  /// The id's slot, or kMissing.
  std::uint32_t SlotOf(EntityId id) const;
};

namespace detail {

/// How capture and paste start worker threads.
struct SnapshotThreads {
  /// The hardware thread count to plan with.
  unsigned hardware_threads = 1;
  /// Starts one worker; a worker that cannot start has its range done by the caller.
  ThreadStarter start;
};

/// The machine's hardware thread count and std::thread.
[[nodiscard]] SnapshotThreads DefaultSnapshotThreads();

[[nodiscard]] std::expected<EntitySnapshot, ModelError> CaptureSnapshot(
    const Entities& context, std::span<const DrawingElement> elements,
    const SnapshotThreads& threads);

/// Whether a definition of plain geometry is pasted in one bulk fill.
enum class BulkPaste { Allowed, Off };

/// Whether the paste validates the contexts it changed, or leaves that to a caller that
/// validates them itself before anything reads them.
enum class PasteCheck { Validate, ByCaller };

struct PasteSettings {
  SnapshotThreads threads;
  BulkPaste bulk = BulkPaste::Allowed;
  PastedVertices vertices = PastedVertices::Apart;
  PasteCheck check = PasteCheck::Validate;
};

[[nodiscard]] std::expected<std::vector<DrawingElement>, ModelError> PasteSnapshot(
    const Entities& destination, ModelOperation& operation, const EntitySnapshot& snapshot,
    const cgmath::Affine3<double>& transform, const PasteSettings& settings);

}  // namespace detail
}  // namespace model
