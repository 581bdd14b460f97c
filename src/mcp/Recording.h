// An explainer recording of an agent session: numbered PNG frames on a frame-rate grid,
// written by a pool of writer threads with back-pressure, the injected input as
// "inputs.jsonl", and "storyboard.json" with the captions, marks, start camera and durations.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mcp/Input.h"
#include "mcp/Request.h"
#include "mcp/Results.h"
#include "model/Camera.h"

namespace mcp {

/// Makes one frame file's bytes, or says why it could not. It runs on a writer thread, so
/// it may read only what it owns.
using FrameEncoder = std::function<std::expected<std::vector<std::uint8_t>, std::string>()>;

/// Writer threads for `hardwareThreads` reported processors (0 counts as 1): half of them,
/// at least one, below ten; four from ten on.
[[nodiscard]] unsigned RecordingWriterThreads(unsigned hardwareThreads);

/// "frame-", the number zero-padded to at least six digits, ".png".
[[nodiscard]] std::string RecordingFrameName(std::uint64_t frame);

/// At most one recording at a time. Every call runs on the one thread that owns the
/// recording; times are steady-clock milliseconds from the same clock for every call.
class Recording {
 public:
  class FrameWriters;

  Recording();
  /// Writes the frames still queued, then ends the writer threads. An active recording
  /// leaves no storyboard.
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  /// @name State and timing
  [[nodiscard]] bool IsActive() const;
  /// The start, a mark or a logged input forces the next frame; otherwise frames fall on the
  /// grid of 1000 / fps ms after the start, each due up to 4 ms early.
  [[nodiscard]] bool FrameDue(std::int64_t nowMs) const;
  /// Replaces the status's error text, whether or not a recording runs.
  void SetFinishReason(std::string text);
  /// While active, the duration is the time since the start.
  [[nodiscard]] RecordingStatus Status(std::int64_t nowMs) const;

  /// @name Start, marks and finish
  /// Starts the writer threads, creates the new directory `request.outputDirectory` (with
  /// missing parents) and opens its input log. Fails, leaving the previous recording as it
  /// was, with "a recording is already active", "recording requires valid dimensions and FPS
  /// from 1 to 60", "could not start recording frame writers: …", "could not resolve recording
  /// directory: …", "recording requires a new output directory: <absolute path>" or "could not
  /// open recording input log".
  std::expected<void, std::string> Start(const Request& request, std::int32_t width, std::int32_t height,
                                         const model::Camera& camera, bool includeInterface, std::string version,
                                         std::int64_t nowMs);
  /// Sets the caption and label of later frames and adds a marker; "no recording is active".
  std::expected<void, std::string> Mark(const Request& request, std::int64_t nowMs);
  /// Waits for the writers, settles the storyboard and writes "storyboard.json". Ends the
  /// recording whatever it reports: the writers' first failure or "could not finalize
  /// recording artifacts", after the finish reason; "no recording is active" when idle.
  std::expected<void, std::string> Finish(std::int64_t nowMs);

  /// @name Input log
  /// Appends the event to "inputs.jsonl" while a recording runs (nothing otherwise), with the
  /// active request's `sequence` when there is one; "could not write recording input log".
  std::expected<void, std::string> LogInput(const InputEvent& event, std::optional<std::uint64_t> sequence,
                                            std::int64_t nowMs);
  /// "Ctrl", "Shift", "A", "F12", "Left arrow", …; "Unknown" for a code without a key.
  [[nodiscard]] static std::string KeyLabel(KeyCode key);

  /// @name Frames
  /// Stores a frame whose PNG bytes exist already; the file gets exactly these bytes.
  std::expected<void, std::string> Capture(std::vector<std::uint8_t> png, std::uint64_t renderedFrame,
                                           const InteractionState& state, std::int64_t nowMs);
  /// Admits a frame that `encoder` makes on a writer thread, charged at three times
  /// `byteCount`. Waits while 12 frames are on their way or the charges would pass 1 GiB (an
  /// idle pool takes any frame). Fails with "no recording is active", "recording frame has no
  /// encoder", the writers' first failure, "out of memory writing a recording frame" or "out
  /// of memory queuing a recording frame", changing nothing.
  std::expected<void, std::string> CaptureFrame(FrameEncoder encoder, std::uint64_t byteCount,
                                                std::uint64_t renderedFrame, const InteractionState& state,
                                                std::int64_t nowMs);

  /// @name Storyboard durations
  /// Gives the last frame entry its final duration: the time since the first frame to the
  /// nearest 10 ms, less what earlier frames were given, at least 10 ms.
  void CloseLastFrame(std::int64_t nowMs);
  /// Removes the entries of `failed` (ascending frame numbers), giving their time to the
  /// frame shown before them, or at the start to the first frame kept.
  void DropFailedFrames(const std::vector<std::uint64_t>& failed);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mcp
