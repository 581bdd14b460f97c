// The one parallel loop of the model's bulk passes: contiguous ranges on worker threads of one
// shared bounded pool (or on threads a caller starts), every range finished before the loop
// returns.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace model::detail {

/// Items from which the parallel loop starts worker threads, and the most threads it uses.
inline constexpr std::uint64_t kParallelMinItems = 65'536;
inline constexpr std::uint64_t kParallelMaxThreads = 16;

/// How ParallelFor splits `count` items: `threads` threads (the caller included) over
/// contiguous chunks of `chunk` items; workers take [k·chunk, (k+1)·chunk) while
/// (k+1)·chunk < count and the caller takes the rest.
struct ParallelPlan {
  std::uint64_t threads = 1;
  std::uint64_t chunk = 0;
  std::uint64_t workers = 0;
};
[[nodiscard]] ParallelPlan PlanParallelFor(std::uint64_t count, unsigned hardwareThreads);

/// Pieces a grain of a grained loop is cut into.
inline constexpr std::uint64_t kGrainPieces = 8;

/// The plan of a loop whose threads each take at least `grain` items (0 counts as 1):
/// `threads`, one for each whole grain of the items, at most `hardwareThreads` (at least 1)
/// and 16; `workers`, the pool threads asked for, one less; `chunk`, the items of a range:
/// all of them on one thread, else grain / kGrainPieces (at least 1).
[[nodiscard]] ParallelPlan PlanGrainedParallelFor(std::uint64_t count, std::uint64_t grain,
                                                  unsigned hardwareThreads);

/// Starts a thread running `work`; may throw (as std::thread does when no thread can start).
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
using RangeBody = std::function<void(std::uint64_t begin, std::uint64_t end)>;

/// The hardware thread count, asked only when `count` items would start workers (1 otherwise).
[[nodiscard]] unsigned HardwareThreadsFor(std::uint64_t count);

/// Starts threads with std::thread.
[[nodiscard]] ThreadStarter DefaultThreadStarter();

/// The threads the shared pool has started so far (at most 15). A loop's caller starts one
/// of those it lacks and each new thread the next, so the count grows while loops run.
[[nodiscard]] std::uint64_t PoolThreadCount();

/// What the loop does when a worker thread cannot be started.
enum class WorkerStartFailure {
  /// The range runs on the calling thread; the loop still processes every item.
  RunOnCaller,
  /// No further worker is started and the caller's range is not run; once every started
  /// worker has been joined, the start error is rethrown.
  Propagate,
};

/// Runs `body` over [0, count) in ranges, on worker threads from 65,536 items (at most 16
/// threads, the caller included) and on the caller alone below that. Every started worker is
/// joined before it returns, also when a body throws: the first exception (the caller's
/// before the workers') is rethrown after the joins. Bodies of different ranges run
/// concurrently: each must write only what belongs to its own range.
void ParallelFor(std::uint64_t count, const RangeBody& body);

/// ParallelFor for loops whose items each cost far more than a record's copy, planned by
/// PlanGrainedParallelFor for `grain` items a thread: from 2·grain items the caller and up to
/// the plan's workers of the shared pool claim its short ranges, [k·chunk, min((k+1)·chunk,
/// count)), one at a time, so that a thread the system holds back holds little of the work.
/// Every range has finished when it returns; then the first exception, by range, is rethrown.
void ParallelForGrained(std::uint64_t count, std::uint64_t grain, const RangeBody& body);

/// Starts, without waiting for them, the pool threads that ParallelForGrained(count, grain, ...)
/// would ask for, so that a caller with serial work ahead of such a loop finds them ready.
/// A loop too small for workers starts none; threads already there are left as they are.
void ReadyPoolForGrained(std::uint64_t count, std::uint64_t grain);

/// ParallelFor with the hardware thread count, the thread starter and the start-failure
/// policy given (for tests, the validator and the writer's bulk fill).
void ParallelForWith(std::uint64_t count, unsigned hardwareThreads, const ThreadStarter& start, const RangeBody& body,
                     WorkerStartFailure onStartFailure = WorkerStartFailure::RunOnCaller);

}  // namespace model::detail
