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

/// The workers' ranges of one loop: range k is [k·chunk, (k+1)·chunk). Pool threads and the
/// waiting caller claim ranges one at a time until none is left.
struct PoolBatch {
  const RangeBody* body = nullptr;
  std::uint64_t chunk = 0;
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
        (*body)(k * chunk, (k + 1) * chunk);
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

  /// Queues `batch` for up to `helpers` threads, starting threads up to that many.
  void Submit(const std::shared_ptr<PoolBatch>& batch, std::uint64_t helpers) {
    const std::lock_guard guard(lock_);
    while (threads_.size() < std::min(helpers, kParallelMaxThreads - 1)) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads: the caller runs what they do not take
      }
      started_.store(threads_.size(), std::memory_order_relaxed);
    }
    queue_.push_back(batch);
    wake_.notify_all();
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
  std::vector<std::thread> threads_;
  std::atomic<std::uint64_t> started_{0};
};

void ParallelForOnPool(std::uint64_t count, const ParallelPlan& plan, const RangeBody& body) {
  auto batch = std::make_shared<PoolBatch>();
  batch->body = &body;
  batch->chunk = plan.chunk;
  batch->ranges = plan.workers;
  batch->errors.resize(plan.workers);
  WorkerPool& pool = WorkerPool::Shared();
  pool.Submit(batch, plan.workers);

  std::exception_ptr callerError;
  try {
    body(plan.workers * plan.chunk, count);
  } catch (...) {
    callerError = std::current_exception();
  }
  batch->RunRanges();  // the ranges no worker has taken yet
  batch->WaitForAll();
  pool.Withdraw(batch);
  if (callerError) std::rethrow_exception(callerError);
  for (const std::exception_ptr& error : batch->errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace

std::uint64_t PoolThreadCount() { return WorkerPool::Shared().Started(); }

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

unsigned HardwareThreadsFor(std::uint64_t count) {
  // Asked once: each ask reads the system's list of processors, which cost the short pool
  // loops of an index patch several system calls apiece.
  static const unsigned threads = std::thread::hardware_concurrency();
  return count >= kParallelMinItems ? threads : 1;
}

void ParallelFor(std::uint64_t count, const RangeBody& body) {
  if (count < kParallelMinItems) {
    if (count > 0) body(0, count);
    return;
  }
  ParallelForWith(count, HardwareThreadsFor(count), ThreadStarter{}, body);
}

}  // namespace model::detail
