// The runtime's state, shared by its sources: the request slots, completion rules, the event
// queue of synthetic input and the held input.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "mcp/Input.h"
#include "mcp/Runtime.h"

namespace mcp {

/// A queued event and its release delay in microseconds after the event before it.
struct QueuedEvent {
  InputEvent event;
  std::int64_t delayUs = 0;
};

struct Runtime::State {
  State(Writer writer, Mode mode, Clock c) : session(std::move(writer), mode), clock(std::move(c)) {}
  Session session;
  std::deque<Request> queue;
  std::optional<Request> active;
  std::optional<std::uint64_t> completion_frame;
  bool awaiting_completion = false;
  std::int64_t postponement_start = 0;
  bool postponed = false;
  std::uint64_t rendered_frames = 0;
  std::int64_t hold_deadline = 0;
  bool input_closed = false;
  bool quit_requested = false;
  int input_fd = -1;
  int output_fd = -1;
  Clock clock;
  // Synthetic input.
  std::deque<QueuedEvent> events;
  std::int64_t last_release_ns = 0;
  float pointer_x = 0;
  float pointer_y = 0;
  bool pointer_known = false;
  std::uint32_t held = 0;

  void AwaitCompletion() {
    completion_frame = rendered_frames;
    awaiting_completion = true;
  }
  void ClearActive() {
    active.reset();
    awaiting_completion = false;
  }

  // Injection.cpp
  /// Queues the events of an input request; the refusal's text when it is refused.
  std::optional<std::string> QueueRequestInput(const Request& request, std::int32_t width, std::int32_t height);
  /// Takes the events due now out of the queue, with their motion and held bits.
  std::vector<InputEvent> ReleaseDue();
  /// Queues releases of every held button and key, at the pointer.
  void QueueReleaseOfHeldInput();
  /// When the front event falls due on the steady clock.
  [[nodiscard]] std::int64_t FrontDueNs(std::int64_t now) const;
  /// A failed answer: the text, the queue discarded and the held input released.
  void Fail(std::string_view text);
};

/// The held-input bit an event sets or clears; 0 when it holds nothing.
[[nodiscard]] std::uint32_t HeldBitOf(const InputEvent& event);

/// The input kinds, whose requests become synthetic events.
[[nodiscard]] bool IsInputKind(RequestKind kind);

}  // namespace mcp
