// The runtime's queue, activation, completion rules, frame wait and shutdown.
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "mcp/Runtime.h"
#include "mcp/src/RuntimeState.h"
#include "platform/AgentPipe.h"

namespace mcp {

namespace {

constexpr std::int64_t kNsPerMs = 1000000;

}  // namespace

Clock SteadyClock() {
  Clock clock;
  clock.nowNs = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  clock.sleepNs = [](std::int64_t ns) {
    const std::int64_t ms = std::min<std::int64_t>((ns + kNsPerMs - 1) / kNsPerMs, 86400000);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  return clock;
}

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::StartStdio(Mode mode) {
  auto pipe = platform::OpenAgentPipe();
  if (!pipe) return std::unexpected(pipe.error());
  const int output = pipe->output;
  auto runtime = std::make_unique<Runtime>([output](std::string_view line) { platform::WriteAgentLine(output, line); },
                                           mode);
  runtime->state_->input_fd = pipe->input;
  runtime->state_->output_fd = output;
  return runtime;
}

Runtime::Runtime(Writer writer, Mode mode, Clock clock)
    : state_(std::make_unique<State>(std::move(writer), mode, std::move(clock))) {}

Runtime::~Runtime() {
  if (!state_) return;
  state_->events.clear();
  state_->active.reset();
  state_->queue.clear();
}

void Runtime::PollInput() {
  State& s = *state_;
  if (s.input_fd < 0 || s.input_closed) return;
  if (!platform::DrainAgentInput(s.input_fd, [this](std::string_view chunk) { OnInput(chunk); })) s.input_closed = true;
}

void Runtime::OnInput(std::string_view chunk) {
  State& s = *state_;
  s.session.Feed(chunk);
  for (Request& request : s.session.TakePendingRequests()) s.queue.push_back(std::move(request));
}

std::vector<InputEvent> Runtime::InjectPendingInput(std::int32_t canvasWidth, std::int32_t canvasHeight) {
  State& s = *state_;
  if (!s.active && !s.queue.empty()) {
    s.hold_deadline = 0;
    s.postponed = false;
    s.active = std::move(s.queue.front());
    s.queue.pop_front();
    const RequestKind kind = s.active->kind;
    if (kind == RequestKind::Quit) {
      s.QueueReleaseOfHeldInput();
      InteractionResult result;
      result.renderedFrame = s.rendered_frames;
      MakeToolResult(s.session, s.active->sequence, result);
      s.ClearActive();
      s.quit_requested = true;
    } else if (IsInputKind(kind)) {
      if (const std::optional<std::string> refused = s.QueueRequestInput(*s.active, canvasWidth, canvasHeight)) {
        s.events.clear();
        s.QueueReleaseOfHeldInput();
        MakeTextResult(s.session, s.active->sequence, *refused);
        s.ClearActive();
      }
    }
    if (s.active && s.events.empty()) s.AwaitCompletion();
  }
  std::vector<InputEvent> released = s.ReleaseDue();
  if (!released.empty() && s.events.empty() && s.active) s.AwaitCompletion();
  return released;
}

const Request* Runtime::ActiveRequest() const { return state_->active ? &*state_->active : nullptr; }

bool Runtime::ReadyToComplete() const {
  const State& s = *state_;
  return s.active && s.events.empty() && s.awaiting_completion && s.completion_frame && s.rendered_frames >= *s.completion_frame &&
         s.clock.nowNs() >= s.hold_deadline;
}

bool Runtime::PostponeCompletion(std::uint64_t limitMs) {
  State& s = *state_;
  if (!ReadyToComplete()) return false;
  const std::int64_t now = s.clock.nowNs();
  if (s.postponed) {
    if (now - s.postponement_start >= static_cast<std::int64_t>(limitMs) * kNsPerMs) return false;
  } else {
    s.postponed = true;
    s.postponement_start = now;
  }
  s.completion_frame = s.rendered_frames + 1;
  return true;
}

bool Runtime::WantsCapture() const {
  return ReadyToComplete() && (state_->active->capture || state_->active->kind == RequestKind::Screenshot);
}

void Runtime::HoldFor(std::int32_t ms) { state_->hold_deadline = state_->clock.nowNs() + std::int64_t{ms} * kNsPerMs; }

void Runtime::CountFrame() { ++state_->rendered_frames; }
std::uint64_t Runtime::RenderedFrames() const { return state_->rendered_frames; }

void Runtime::CompleteActiveRequest(const InteractionResult& result) {
  State& s = *state_;
  if (!s.active) return;
  MakeToolResult(s.session, s.active->sequence, result);
  s.ClearActive();
}

void Runtime::CompleteWithText(std::string_view text) { state_->Fail(text); }

bool Runtime::TakeQuitRequest() { return std::exchange(state_->quit_requested, false); }

void Runtime::SleepUntilDue(std::int64_t deadlineNs) {
  State& s = *state_;
  const std::int64_t now = s.clock.nowNs();
  std::int64_t target = deadlineNs;
  if (!s.active) {
    if (!s.queue.empty()) return;
  } else if (!s.events.empty()) {
    target = std::min(s.FrontDueNs(now), deadlineNs);
  } else {
    const bool held = s.awaiting_completion && s.completion_frame && s.rendered_frames >= *s.completion_frame &&
                      now < s.hold_deadline;
    if (!held) return;
    target = std::min(s.hold_deadline, deadlineNs);
  }
  if (target <= now) return;
  s.clock.sleepNs(target - now);
}

std::vector<InputEvent> Runtime::Shutdown() {
  State& s = *state_;
  s.events.clear();
  s.QueueReleaseOfHeldInput();
  std::vector<InputEvent> releases;
  for (const QueuedEvent& queued : s.events) {
    InputEvent event = queued.event;
    s.held &= ~HeldBitOf(event);
    event.modifiers = s.held;
    releases.push_back(event);
  }
  s.events.clear();
  constexpr std::string_view kClosing = "application is shutting down";
  if (s.active) MakeTextResult(s.session, s.active->sequence, kClosing);
  for (const Request& request : s.queue) MakeTextResult(s.session, request.sequence, kClosing);
  s.ClearActive();
  s.queue.clear();
  if (s.output_fd >= 0) {
    platform::CloseAgentDescriptor(s.output_fd);
    s.output_fd = -1;
  }
  return releases;
}

bool Runtime::InputClosed() const { return state_->input_closed; }

}  // namespace mcp
