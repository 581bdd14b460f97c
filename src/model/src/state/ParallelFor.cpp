// The parallel loop: plan, worker start, the caller's share and the joins.
#include "model/src/state/ParallelFor.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace model::detail {

ParallelPlan PlanParallelFor(std::uint64_t count, unsigned hardwareThreads) {
  ParallelPlan plan;
  if (count >= kParallelMinItems) {
    plan.threads = std::min<std::uint64_t>(std::max(hardwareThreads, 1U), kParallelMaxThreads);
  }
  plan.chunk = (count + plan.threads - 1) / plan.threads;
  while (plan.chunk > 0 && (plan.workers + 1) * plan.chunk < count) ++plan.workers;
  return plan;
}

ThreadStarter DefaultThreadStarter() {
  return [](std::function<void()> work) { return std::thread(std::move(work)); };
}

void ParallelForWith(std::uint64_t count, unsigned hardwareThreads, const ThreadStarter& start,
                     const RangeBody& body, WorkerStartFailure onStartFailure) {
  const ParallelPlan plan = PlanParallelFor(count, hardwareThreads);
  if (plan.workers == 0) {
    if (count > 0) body(0, count);
    return;
  }

  std::vector<std::exception_ptr> workerErrors(plan.workers);
  std::vector<std::thread> workers;
  workers.reserve(plan.workers);
  // Joins whatever was started, also while an exception leaves this function.
  struct JoinAll {
    std::vector<std::thread>& threads;
    ~JoinAll() {
      for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
      }
    }
  } joinAll{workers};

  std::vector<std::uint64_t> unstarted;  // chunks whose thread could not start
  std::exception_ptr startError;
  for (std::uint64_t k = 0; k < plan.workers && !startError; ++k) {
    const std::uint64_t begin = k * plan.chunk;
    const std::uint64_t end = begin + plan.chunk;
    try {
      std::thread thread = start([&body, &workerErrors, k, begin, end] {
        try {
          body(begin, end);
        } catch (...) {
          workerErrors[k] = std::current_exception();
        }
      });
      if (thread.joinable()) {
        workers.push_back(std::move(thread));
      } else {
        unstarted.push_back(k);
      }
    } catch (...) {
      if (onStartFailure == WorkerStartFailure::Propagate) {
        startError = std::current_exception();
      } else {
        unstarted.push_back(k);
      }
    }
  }
  if (startError) {
    for (std::thread& thread : workers) thread.join();
    std::rethrow_exception(startError);
  }

  std::exception_ptr callerError;
  try {
    for (std::uint64_t k : unstarted) body(k * plan.chunk, (k + 1) * plan.chunk);
    body(plan.workers * plan.chunk, count);
  } catch (...) {
    callerError = std::current_exception();
  }
  for (std::thread& thread : workers) thread.join();  // all joinable: checked when started
  if (callerError) std::rethrow_exception(callerError);
  for (const std::exception_ptr& error : workerErrors) {
    if (error) std::rethrow_exception(error);
  }
}

unsigned HardwareThreadsFor(std::uint64_t count) {
  // Asking costs a system call; below the threshold the answer does not matter.
  return count >= kParallelMinItems ? std::thread::hardware_concurrency() : 1;
}

void ParallelFor(std::uint64_t count, const RangeBody& body) {
  if (count < kParallelMinItems) {
    if (count > 0) body(0, count);
    return;
  }
  static const ThreadStarter kStartThread = DefaultThreadStarter();
  ParallelForWith(count, HardwareThreadsFor(count), kStartThread, body);
}

}  // namespace model::detail
