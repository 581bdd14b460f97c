// The agent runtime: the session on the standard streams joined to the frame loop, one active
// request at a time, answered after a rendered frame.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/Input.h"
#include "mcp/Mode.h"
#include "mcp/Request.h"
#include "mcp/Results.h"
#include "mcp/Session.h"

namespace mcp {

/// The steady clock in nanoseconds and the wait on it; tests replace both.
struct Clock {
  std::function<std::int64_t()> nowNs;
  std::function<void(std::int64_t)> sleepNs;
};
/// The process's steady clock and a sleep in whole milliseconds rounded up.
Clock SteadyClock();

class Runtime {
 public:
  /// Takes over the standard streams (see platform::OpenAgentPipe) and makes the runtime.
  static std::expected<std::unique_ptr<Runtime>, std::string> StartStdio(Mode mode);

  Runtime(Writer writer, Mode mode, Clock clock = SteadyClock());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// Reads what the input holds without blocking and feeds it to the session.
  void PollInput();
  /// Gives one chunk to the session and queues the requests it produced.
  void OnInput(std::string_view chunk);
  /// Activates the next queued request when none is active: "quit" is answered at once, an
  /// input request becomes queued events (or is refused, for a point outside the canvas, an
  /// unknown key or text that is not UTF-8). Returns the events due this frame, in order: a
  /// run of moves, a run of characters, or one event of another type.
  std::vector<InputEvent> InjectPendingInput(std::int32_t canvasWidth, std::int32_t canvasHeight);
  [[nodiscard]] const Request* ActiveRequest() const;

  /// The active request waits for nothing more: its frame is rendered and no hold is pending.
  [[nodiscard]] bool ReadyToComplete() const;
  /// Moves a ready request to the next frame, until `limitMs` after its first postponement.
  bool PostponeCompletion(std::uint64_t limitMs);
  [[nodiscard]] bool WantsCapture() const;
  void HoldFor(std::int32_t ms);

  void CountFrame();
  [[nodiscard]] std::uint64_t RenderedFrames() const;

  void CompleteActiveRequest(const InteractionResult& result);
  void CompleteScreenshot(const std::vector<std::uint8_t>& png, const InteractionResult& result);
  /// Answers the active request as failed, discards its events and releases held input;
  /// nothing happens without one.
  void CompleteWithText(std::string_view text);
  /// Queues releases of every held button and key at the pointer.
  void ReleaseHeldInput();
  /// The synthetic pointer in canvas pixels, once a move of it was released.
  [[nodiscard]] std::optional<std::array<float, 2>> PointerPosition() const;
  /// The synthetic pointer as stored: (0, 0) before any event.
  [[nodiscard]] std::array<float, 2> LastPointerPosition() const;
  /// Whether a "quit" was answered since the last call.
  bool TakeQuitRequest();

  /// The end-of-frame wait: until `deadlineNs`, an earlier hold deadline, or not at all while
  /// a request is queued or waits for a frame.
  void SleepUntilDue(std::int64_t deadlineNs);
  /// Answers every open request "application is shutting down" and closes the protocol output.
  /// Returns the releases of held input, for the shell to deliver.
  std::vector<InputEvent> Shutdown();
  /// The input ended or failed; nothing more is read.
  [[nodiscard]] bool InputClosed() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace mcp
