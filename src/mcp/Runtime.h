// The agent runtime: the session on the standard streams joined to the frame loop, one active
// request at a time, answered after a rendered frame.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  /// Activates the next queued request when none is active. Tools this build does not serve
  /// yet are answered "<tool> is not available yet"; "quit" is answered at once.
  void InjectPendingInput(std::int32_t canvasWidth, std::int32_t canvasHeight);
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
  /// Answers the active request as failed; nothing happens without one.
  void CompleteWithText(std::string_view text);
  /// Whether a "quit" was answered since the last call.
  bool TakeQuitRequest();

  /// The end-of-frame wait: until `deadlineNs`, an earlier hold deadline, or not at all while
  /// a request is queued or waits for a frame.
  void SleepUntilDue(std::int64_t deadlineNs);
  /// Answers every open request "application is shutting down" and closes the protocol output.
  void Shutdown();
  /// The input ended or failed; nothing more is read.
  [[nodiscard]] bool InputClosed() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mcp
