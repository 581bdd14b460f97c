// The parallel loop: plan, worker start, the caller's share and the joins.
#include "model/src/state/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace model::detail {

namespace {

/// The workers' ranges of one loop: range k is [k·chunk, min((k+1)·chunk, end)). Pool threads
/// and the waiting caller claim ranges one at a time until none is left.
struct PoolBatch {
  const RangeBody* body = nullptr;
  std::uint64_t chunk = 0;
  std::uint64_t end = 0;
  std::uint64_t ranges = 0;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> finished{0};
  std::vector<std::exception_ptr> errors;
  std::mutex lock;
  std::condition_variable allFinished;

  bool Exhausted() const { return next.load(std::memory_order_relaxed) >= ranges; }

  void RunRanges() {
    for (;;) {
      const std::uint64_t k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= ranges) return;
      try {
        (*body)(k * chunk, std::min((k + 1) * chunk, end));
      } catch (...) {
        errors[k] = std::current_exception();
      }
      if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == ranges) {
        const std::lock_guard guard(lock);
        allFinished.notify_all();
      }
    }
  }

  void WaitForAll() {
    std::unique_lock guard(lock);
    allFinished.wait(guard, [&] { return finished.load(std::memory_order_acquire) == ranges; });
  }
};

/// The process's worker threads; they live until the process ends. A thread keeps the batch
/// it works on alive, so that a caller may return while a worker still looks at it.
class WorkerPool {
 public:
  static WorkerPool& Shared() {
    // Never destroyed: its threads wait for work until the process ends.
    static WorkerPool* const pool = new WorkerPool();
    return *pool;
  }

  /// Queues `batch` for up to `helpers` threads, starting threads up to that many. The caller
  /// starts one; each new thread starts the next before it looks for work, so that the
  /// caller's share runs while the rest start.
  void Submit(const std::shared_ptr<PoolBatch>& batch, std::uint64_t helpers) {
    bool grow = false;
    {
      const std::lock_guard guard(lock_);
      grow = Want(helpers);
      queue_.push_back(batch);
      wake_.notify_all();
    }
    if (grow) Grow();
  }

  /// Starts threads up to `helpers` as Submit does, with no batch to run.
  void Ready(std::uint64_t helpers) {
    bool grow = false;
    {
      const std::lock_guard guard(lock_);
      grow = Want(helpers);
    }
    if (grow) Grow();
  }

  /// Takes `batch` off the queue when it is still there.
  void Withdraw(const std::shared_ptr<PoolBatch>& batch) {
    const std::lock_guard guard(lock_);
    const auto at = std::find(queue_.begin(), queue_.end(), batch);
    if (at != queue_.end()) queue_.erase(at);
  }

  std::uint64_t Started() const { return started_.load(std::memory_order_relaxed); }

 private:
  WorkerPool() = default;

  // With lock_ held: wants at least `helpers` threads (at most 15); true when the caller is
  // to start the next, no thread being about to.
  bool Want(std::uint64_t helpers) {
    wanted_ = std::max(wanted_, std::min(helpers, kParallelMaxThreads - 1));
    const bool grow = !growing_ && count_ < wanted_;
    growing_ = growing_ || grow;
    return grow;
  }

  // Starts one more thread while fewer than wanted run; the new thread grows the pool the
  // same way before it works.
  void Grow() {
    {
      const std::lock_guard guard(lock_);
      if (count_ >= wanted_) {
        growing_ = false;
        return;
      }
      ++count_;
    }
    try {
      std::thread([this] {
        Grow();
        Work();
      }).detach();
      started_.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::system_error&) {
      // Fewer threads: the callers run what they do not take. A later loop tries again.
      const std::lock_guard guard(lock_);
      --count_;
      wanted_ = count_;
      growing_ = false;
    }
  }

  void Work() {
    for (;;) {
      std::shared_ptr<PoolBatch> batch;
      {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [&] { return !queue_.empty(); });
        batch = queue_.front();
        if (batch->Exhausted()) {
          queue_.pop_front();
          continue;
        }
      }
      batch->RunRanges();
      Withdraw(batch);
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<PoolBatch>> queue_;
  // Threads started or starting, the most any loop asked for, and whether a thread is
  // starting the next.
  std::uint64_t count_ = 0;
  std::uint64_t wanted_ = 0;
  bool growing_ = false;
  std::atomic<std::uint64_t> started_{0};
};

// Runs `ranges` ranges of `chunk` items up to `end` on up to `helpers` pool threads and the
// caller, which first runs [end, count) itself; returns once every range has finished, then
// rethrows the first exception, the caller's before the ranges' in their order.
void RunOnPool(const RangeBody& body, std::uint64_t chunk, std::uint64_t ranges, std::uint64_t end,
               std::uint64_t count, std::uint64_t helpers) {
  auto batch = std::make_shared<PoolBatch>();
  batch->body = &body;
  batch->chunk = chunk;
  batch->end = end;
  batch->ranges = ranges;
  batch->errors.resize(ranges);
  WorkerPool& pool = WorkerPool::Shared();
  pool.Submit(batch, helpers);

  std::exception_ptr callerError;
  if (end < count) {
    try {
      body(end, count);
    } catch (...) {
      callerError = std::current_exception();
    }
  }
  batch->RunRanges();  // the ranges no worker has taken yet
  batch->WaitForAll();
  pool.Withdraw(batch);
  if (callerError) std::rethrow_exception(callerError);
  for (const std::exception_ptr& error : batch->errors) {
    if (error) std::rethrow_exception(error);
  }
}

void ParallelForOnPool(std::uint64_t count, const ParallelPlan& plan, const RangeBody& body) {
  RunOnPool(body, plan.chunk, plan.workers, plan.workers * plan.chunk, count, plan.workers);
}

ParallelPlan PlanOnThreads(std::uint64_t count, std::uint64_t threads) {
  ParallelPlan plan;
  plan.threads = threads;
  plan.chunk = (count + plan.threads - 1) / plan.threads;
  while (plan.chunk > 0 && (plan.workers + 1) * plan.chunk < count) ++plan.workers;
  return plan;
}

std::uint64_t UsableThreads(unsigned hardwareThreads) {
  return std::min<std::uint64_t>(std::max(hardwareThreads, 1U), kParallelMaxThreads);
}

unsigned HardwareThreads() {
  // Asked once: each ask reads the system's list of processors, which cost the short pool
  // loops of an index patch several system calls apiece.
  static const unsigned threads = std::thread::hardware_concurrency();
  return threads;
}

}  // namespace

std::uint64_t PoolThreadCount() { return WorkerPool::Shared().Started(); }

ParallelPlan PlanParallelFor(std::uint64_t count, unsigned hardwareThreads) {
  return PlanOnThreads(count, count >= kParallelMinItems ? UsableThreads(hardwareThreads) : 1);
}

ParallelPlan PlanGrainedParallelFor(std::uint64_t count, std::uint64_t grain, unsigned hardwareThreads) {
  grain = std::max<std::uint64_t>(grain, 1);
  ParallelPlan plan;
  plan.threads = std::clamp<std::uint64_t>(count / grain, 1, UsableThreads(hardwareThreads));
  plan.chunk = plan.threads == 1 ? count : std::max<std::uint64_t>(grain / kGrainPieces, 1);
  plan.workers = plan.threads - 1;
  return plan;
}

ThreadStarter DefaultThreadStarter() {
  return [](std::function<void()> work) { return std::thread(std::move(work)); };
}

void ParallelForGrained(std::uint64_t count, std::uint64_t grain, const RangeBody& body) {
  const ParallelPlan plan = PlanGrainedParallelFor(count, grain, HardwareThreads());
  if (plan.workers == 0) {
    if (count > 0) body(0, count);
    return;
  }
  RunOnPool(body, plan.chunk, (count + plan.chunk - 1) / plan.chunk, count, count, plan.workers);
}

void ReadyPoolForGrained(std::uint64_t count, std::uint64_t grain) {
  const ParallelPlan plan = PlanGrainedParallelFor(count, grain, HardwareThreads());
  if (plan.workers > 0) WorkerPool::Shared().Ready(plan.workers);
}

void ParallelForWith(std::uint64_t count, unsigned hardwareThreads, const ThreadStarter& start, const RangeBody& body,
                     WorkerStartFailure onStartFailure) {
  const ParallelPlan plan = PlanParallelFor(count, hardwareThreads);
  if (plan.workers == 0) {
    if (count > 0) body(0, count);
    return;
  }
  if (!start) {
    ParallelForOnPool(count, plan, body);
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

unsigned HardwareThreadsFor(std::uint64_t count) { return count >= kParallelMinItems ? HardwareThreads() : 1; }

void ParallelFor(std::uint64_t count, const RangeBody& body) {
  if (count < kParallelMinItems) {
    if (count > 0) body(0, count);
    return;
  }
  ParallelForWith(count, HardwareThreadsFor(count), ThreadStarter{}, body);
}

}  // namespace model::detail
