// The recording's frame writers: admission with back-pressure, the writer loop and the drain.
#include "mcp/src/recording/FrameWriters.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

namespace mcp {

namespace {

// A job is charged three times its byte count: 8294400 bytes count as 24883200. Counts too large
// to triple are charged the maximum instead of wrapping to a small number.
std::uint64_t Charge(std::uint64_t byteCount) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return byteCount > kMax / 3 ? kMax : byteCount * 3;
}

}  // namespace

// The threads use the members of this object, so they have to end before those are destroyed.
Recording::FrameWriters::~FrameWriters() { Stop(); }

void Recording::FrameWriters::StartThreads(unsigned count) {
  try {
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
  } catch (...) {
    // When a later thread can't be started, the earlier ones are joined here; destroying a running
    // std::thread would end the program.
    Stop();
    throw;
  }
}

// Queues a frame for the writers and blocks while too many frames or bytes are in flight. Once any
// frame has failed, it returns that error and takes no more; the test sits in the loop so that a
// waiting caller notices it too.
std::expected<void, std::string> Recording::FrameWriters::Admit(std::uint64_t frame, std::filesystem::path path,
                                                                FrameEncoder encoder, std::uint64_t byteCount) {
  std::unique_lock lock(mutex_);
  const std::uint64_t charge = Charge(byteCount);
  for (;;) {
    if (!error_.empty()) return std::unexpected(error_);
    if (messageLost_) return std::unexpected(std::string("out of memory writing a recording frame"));
    // With nothing in flight a frame is let in whatever its size; one above the byte limit would
    // otherwise wait for ever.
    if (jobs_.empty() && busy_ == 0) break;
    const bool roomForFrame = jobs_.size() + busy_ < kMaxFramesInFlight;
    // Written as a subtraction so that the sum can't overflow. The first test guards it, since a
    // lone large frame may have pushed pendingBytes_ over the limit.
    if (roomForFrame && pendingBytes_ <= kMaxChargedBytes && charge <= kMaxChargedBytes - pendingBytes_) break;
    changed_.wait(lock);
  }
  try {
    // Room for every admitted frame's failure, so that a writer never allocates to record
    // one; grown by doubling, so that admission stays constant time over a long recording.
    if (failedFrames_.capacity() < submitted_ + 1) {
      failedFrames_.reserve(std::max<std::size_t>({submitted_ + 1, failedFrames_.capacity() * 2, 64}));
    }
    jobs_.push_back(FrameJob{frame, std::move(path), std::move(encoder), charge});
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory queuing a recording frame"));
  }
  // Counted only after the job is in the queue, so a failed allocation leaves the totals as they
  // were.
  ++submitted_;
  pendingBytes_ += charge;
  lock.unlock();
  changed_.notify_all();
  return {};
}

// Waits until every queued frame is finished, then reports. The threads keep running and the
// failures are copied, not taken, so a later call lists them again. They are sorted because
// writers finish in any order.
Recording::FrameWriters::Outcome Recording::FrameWriters::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && busy_ == 0; });
  Outcome outcome;
  outcome.failedFrames = failedFrames_;
  std::sort(outcome.failedFrames.begin(), outcome.failedFrames.end());
  if (!error_.empty()) {
    outcome.error = error_;
  } else if (messageLost_) {
    outcome.error = "out of memory writing a recording frame";
  }
  return outcome;
}

// Frames already queued are still written, since Run leaves only when the queue is empty. A second
// call finds no threads and does nothing.
void Recording::FrameWriters::Stop() {
  {
    // Set under the lock, so that a writer between its test and its wait can't miss the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

std::size_t Recording::FrameWriters::FailedFramesCapacity() const {
  std::lock_guard lock(mutex_);
  return failedFrames_.capacity();
}

void Recording::FrameWriters::Run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
    if (jobs_.empty()) return;
    FrameJob job = std::move(jobs_.front());
    jobs_.pop_front();
    // Raised under the same lock that took the job out, so Drain can't see an empty queue and no
    // busy writer while a frame is in hand.
    ++busy_;
    lock.unlock();

    std::optional<Failure> failure = WriteFrame(job);
    const std::uint64_t charge = job.chargedBytes;
    // The pixels go before the charge is given back.
    job.encoder = nullptr;

    lock.lock();
    --busy_;
    pendingBytes_ -= charge;
    if (failure) {
      failedFrames_.push_back(job.frame);  // within the capacity reserved at admission
      if (!failure->text) {
        messageLost_ = true;
      } else if (error_.empty()) {
        // Only the first message is kept; later failures add just their frame number.
        error_ = std::move(*failure->text);
      }
    }
    lock.unlock();
    changed_.notify_all();
  }
}

// Writes to a ".part" file and renames it when it is complete, so a half-written frame never
// appears under the final name. Nothing may be thrown from here, as an exception leaving the
// thread would end the program.
std::optional<Recording::FrameWriters::Failure> Recording::FrameWriters::WriteFrame(FrameJob& job) {
  std::filesystem::path part;
  std::optional<Failure> failure;
  // Each text is composed inside the try: when even that runs out of memory the frame fails
  // without one.
  const auto fail = [&failure](const char* prefix, const std::string& detail) {
    failure = Failure{};
    try {
      failure->text = std::string(prefix) + detail;
    } catch (...) {
      failure->text.reset();
    }
  };
  try {
    part = job.path;
    part += ".part";
    std::expected<std::vector<std::uint8_t>, std::string> bytes = job.encoder();
    if (!bytes) {
      fail("could not encode recording frame: ", bytes.error());
    } else {
      std::FILE* file = std::fopen(part.c_str(), "wb");
      if (file == nullptr) {
        fail("could not write recording frame", "");
      } else {
        const bool written = bytes->empty() || std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
        // The file is closed even after a short write, and the result counts: buffered data may
        // only fail to reach the disk here.
        const bool closed = std::fclose(file) == 0;
        if (!written) {
          fail("could not write recording frame", "");
        } else if (!closed) {
          fail("could not finish recording frame", "");
        } else {
          std::error_code renamed;
          std::filesystem::rename(part, job.path, renamed);
          if (renamed) fail("could not finish recording frame", "");
        }
      }
    }
  } catch (const std::exception& error) {
    const char* what = error.what();
    fail("could not write recording frame: ", what != nullptr && *what != '\0' ? what : "unknown error");
  } catch (...) {
    fail("could not write recording frame: unknown error", "");
  }
  // `part` is empty if copying the path already failed. A file that was never created makes remove
  // do nothing, and its error is ignored so that the first failure stands.
  if (failure && !part.empty()) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
  }
  return failure;
}

}  // namespace mcp
