// The model validator: whether a model state is structurally sound, and if not, the first
// problem found. Reads the state only; the state must not change during a call.
//
// A run checks, context by context and pass by pass: list membership and per-entity
// geometry, layer references, the references and topology of edges, edge uses, loops, faces
// (their holes, and every vertex within 1e-9 of one plane) and curves, containers, and
// finally definition cycles. Lists of 65,536 ids or more are scanned on up to 16 threads;
// the error reported is always the one at the lowest list position, whatever the thread
// count.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "model/ModelError.h"
#include "model/src/state/ParallelFor.h"
#include "model/src/validation/FaceHoleValidation.h"

namespace model::detail {

class ModelState;

/// How list scans start their worker threads.
struct ValidatorThreads {
  /// The hardware thread count to plan with; 0 counts as 1, more than 16 as 16.
  unsigned hardware_threads = 1;
  /// Starts one worker; a worker that cannot start has its range scanned by the caller. Empty:
  /// the ranges run on the shared pool (ParallelFor).
  ThreadStarter start;
};

/// Whether faces are tested for lying in one plane (and coplanar faces for overlapping).
enum class PlanarityCheck { Checked, Skipped };

/// The machine's hardware thread count and the shared pool.
[[nodiscard]] ValidatorThreads DefaultValidatorThreads();

/// Every drawing context, retired ones included, with whole-model rules. `holeCheck` is
/// handed to ValidateFaceHoles.
[[nodiscard]] std::optional<ModelError> ValidateModel(const ModelState& state, HoleCheck holeCheck);
[[nodiscard]] std::optional<ModelError> ValidateModel(const ModelState& state, HoleCheck holeCheck,
                                                      const ValidatorThreads& threads);
/// ValidateModel that runs `alongside` on a thread of its own beside the coplanar overlap
/// search and the cycle check, once every other check of every context has passed: from then
/// on the records, lists and contexts hold together, though the model may still be refused.
/// `alongside` may write only what those two checks do not read; it has finished (or was not
/// run: no thread started, or an earlier check failed) when this returns, and its exception is
/// rethrown here.
[[nodiscard]] std::optional<ModelError> ValidateModel(const ModelState& state, HoleCheck holeCheck,
                                                      const std::function<void()>& alongside);

/// ValidateModel with complete hole checks but without the planarity tests: whether the
/// model's structure is sound enough for faces to be mended.
[[nodiscard]] std::optional<ModelError> ValidateModelStructure(const ModelState& state);

/// ValidateEntities without the planarity tests.
[[nodiscard]] std::optional<ModelError> ValidateEntitiesStructure(const ModelState& state,
                                                                  std::span<const std::uint64_t> contexts);

/// The given contexts (sorted, repeats dropped); a retired or unknown context is an error.
[[nodiscard]] std::optional<ModelError> ValidateEntities(const ModelState& state,
                                                         std::span<const std::uint64_t> contexts, HoleCheck holeCheck);
[[nodiscard]] std::optional<ModelError> ValidateEntities(const ModelState& state,
                                                         std::span<const std::uint64_t> contexts, HoleCheck holeCheck,
                                                         const ValidatorThreads& threads);

/// The definition-cycle search alone, from `contexts` in the given order (repeats kept).
[[nodiscard]] std::optional<ModelError> ValidateDefinitionCycles(const ModelState& state,
                                                                 std::span<const std::uint64_t> contexts);

}  // namespace model::detail
