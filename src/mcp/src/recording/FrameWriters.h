// The writer pool of one recording: admitted frames wait in a queue that a few threads take
// from, encode, write under a ".part" name and rename into place; failures are kept for the
// recording's next capture and its finish.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mcp/Recording.h"

namespace mcp {

/// What the pool admits at once: 12 frames, or charges up to 1 GiB (an idle pool takes any).
inline constexpr std::uint64_t kMaxFramesInFlight = 12;
inline constexpr std::uint64_t kMaxChargedBytes = std::uint64_t{1} << 30;

class Recording::FrameWriters {
 public:
  /// What the drain found: the failed frame numbers, ascending, and the first failure.
  struct Outcome {
    std::vector<std::uint64_t> failedFrames;
    std::optional<std::string> error;
  };

  FrameWriters() = default;
  /// Stops the pool: the queued frames are written first.
  ~FrameWriters();
  FrameWriters(const FrameWriters&) = delete;
  FrameWriters& operator=(const FrameWriters&) = delete;

  /// Starts `count` threads running Run. When one cannot start, those started are stopped
  /// and joined and the exception leaves.
  void StartThreads(unsigned count);
  /// Queues frame `frame` for `path`, charged at three times `byteCount` (saturating), once
  /// the limits allow; fails with the first failure recorded so far or "out of memory queuing
  /// a recording frame", queuing nothing.
  std::expected<void, std::string> Admit(std::uint64_t frame, std::filesystem::path path, FrameEncoder encoder,
                                         std::uint64_t byteCount);
  /// Waits until nothing is queued or being written.
  [[nodiscard]] Outcome Drain();
  /// Ends the threads once the queue is empty and joins them.
  void Stop();
  /// The body of every writer thread.
  void Run();

  /// Room kept for failures: never less than the frames admitted.
  [[nodiscard]] std::size_t FailedFramesCapacity() const;

 private:
  struct FrameJob {
    std::uint64_t frame = 0;
    std::filesystem::path path;
    FrameEncoder encoder;
    std::uint64_t chargedBytes = 0;
  };
  /// Why a frame failed: a text, or none when composing the text failed too.
  struct Failure {
    std::optional<std::string> text;
  };

  [[nodiscard]] static std::optional<Failure> WriteFrame(FrameJob& job);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<FrameJob> jobs_;
  std::uint64_t busy_ = 0;
  std::uint64_t pendingBytes_ = 0;
  bool stopping_ = false;
  std::string error_;
  bool messageLost_ = false;
  std::vector<std::uint64_t> failedFrames_;
  std::uint64_t submitted_ = 0;
  std::vector<std::thread> threads_;  ///< touched only by the owning thread
};

}  // namespace mcp
