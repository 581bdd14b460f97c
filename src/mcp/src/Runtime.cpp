// The runtime's queue, activation, completion rules, frame wait and shutdown.
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "mcp/Runtime.h"
#include "platform/AgentPipe.h"

namespace mcp {

namespace {

// Serves tool requests one at a time for a host that draws frames. OnInput feeds bytes to the
// session and queues the requests it yields; InjectPendingInput moves the front one into the
// active slot, answering quit and unserved kinds at once. Other requests wait until
// ReadyToComplete holds, then the host calls one of the Complete methods, which answers and frees
// the slot for the next. Times are nanoseconds from the runtime's clock. No locks are taken, so
// calls must not overlap across threads.
constexpr std::int64_t kNsPerMs = 1000000;

/// The tool's name for a kind that has one.
std::string_view ToolName(RequestKind kind) {
  // Indexed by the numeric value of RequestKind, so the order must follow the enum. Values past
  // the end fall back to "tool".
  static constexpr std::string_view kNames[] = {
      "screenshot",      "mouse_move",     "mouse_click",    "mouse_button",      "mouse_drag", "mouse_scroll",
      "key",             "type_text",      "quit",           "recording_start",   "recording_stop",
      "recording_mark",  "capture_configure", "camera_get",  "camera_set",        "camera_fit", "state_get",
      "run_script",      "open_model",     "save_model",     "scene_show"};
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(kNames) ? kNames[index] : std::string_view("tool");
}

/// The kinds this build serves; the others are refused when they become active.
bool IsServed(RequestKind kind) {
  // A kind listed here, other than Quit, stays active until the host completes it, so adding one
  // needs a host that answers it.
  return kind == RequestKind::Quit || kind == RequestKind::CameraGet || kind == RequestKind::StateGet ||
         kind == RequestKind::RunScript || kind == RequestKind::RecordingStart ||
         kind == RequestKind::RecordingStop || kind == RequestKind::RecordingMark;
}

}  // namespace

Clock SteadyClock() {
  Clock clock;
  clock.nowNs = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  clock.sleepNs = [](std::int64_t ns) {
    // Rounds up to whole milliseconds so that the sleep does not end before the due time: 1 ns
    // becomes 1 ms and 1500000 ns becomes 2 ms. The cap is one day, so a longer wait returns early
    // and the caller must check the time again.
    const std::int64_t ms = std::min<std::int64_t>((ns + kNsPerMs - 1) / kNsPerMs, 86400000);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  return clock;
}

struct Runtime::State {
  State(Writer writer, Mode mode, Clock c) : session(std::move(writer), mode), clock(std::move(c)) {}
  Session session;
  std::deque<Request> queue;
  std::optional<Request> active;
  // The value rendered_frames must reach before the active request may complete.
  std::optional<std::uint64_t> completion_frame;
  bool awaiting_completion = false;
  // Meaningful only while postponed is true.
  std::int64_t postponement_start = 0;
  bool postponed = false;
  std::uint64_t rendered_frames = 0;
  std::int64_t hold_deadline = 0;
  bool input_closed = false;
  bool quit_requested = false;
  // -1 means no descriptor. A runtime built with its own writer keeps both at -1 and gets its
  // input through OnInput.
  int input_fd = -1;
  int output_fd = -1;
  Clock clock;

  void AwaitCompletion() {
    // Uses the present count, so no new frame is required: with 7 frames drawn, 7 >= 7 holds at
    // once unless a hold or postponement intervenes.
    completion_frame = rendered_frames;
    awaiting_completion = true;
  }
  void ClearActive() {
    active.reset();
    awaiting_completion = false;
  }
};

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::StartStdio(Mode mode) {
  auto pipe = platform::OpenAgentPipe();
  if (!pipe) return std::unexpected(pipe.error());
  const int output = pipe->output;
  // The descriptor is captured by value because pipe is local to this function while the writer
  // lives on in the runtime.
  auto runtime = std::make_unique<Runtime>([output](std::string_view line) { platform::WriteAgentLine(output, line); },
                                           mode);
  runtime->state_->input_fd = pipe->input;
  runtime->state_->output_fd = output;
  return runtime;
}

Runtime::Runtime(Writer writer, Mode mode, Clock clock)
    : state_(std::make_unique<State>(std::move(writer), mode, std::move(clock))) {}

// Drops outstanding requests without answering them; Shutdown is what sends the closing answers.
Runtime::~Runtime() {
  if (!state_) return;
  state_->active.reset();
  state_->queue.clear();
}

void Runtime::PollInput() {
  State& s = *state_;
  if (s.input_fd < 0 || s.input_closed) return;
  // A false return marks the input closed for good, so later polls do nothing. Requests already
  // queued can still be served.
  if (!platform::DrainAgentInput(s.input_fd, [this](std::string_view chunk) { OnInput(chunk); })) s.input_closed = true;
}

void Runtime::OnInput(std::string_view chunk) {
  State& s = *state_;
  s.session.Feed(chunk);
  for (Request& request : s.session.TakePendingRequests()) s.queue.push_back(std::move(request));
}

void Runtime::InjectPendingInput(std::int32_t, std::int32_t) {
  State& s = *state_;
  if (s.active || s.queue.empty()) return;
  // Clears the previous request's hold and postponement, so HoldFor must be called after
  // activation to have an effect on this request.
  s.hold_deadline = 0;
  s.postponed = false;
  s.active = std::move(s.queue.front());
  s.queue.pop_front();
  const RequestKind kind = s.active->kind;
  if (kind == RequestKind::Quit) {
    InteractionResult result;
    result.renderedFrame = s.rendered_frames;
    // The answer comes before ClearActive, which destroys the sequence it needs, and before the
    // flag that lets the host see the quit.
    MakeToolResult(s.session, s.active->sequence, result);
    s.ClearActive();
    s.quit_requested = true;
    return;
  }
  if (!IsServed(kind)) {
    MakeTextResult(s.session, s.active->sequence, std::string(ToolName(kind)) + " is not available yet");
    s.ClearActive();
    return;
  }
  s.AwaitCompletion();
}

// The pointer refers to the active slot and is not valid once the request is completed.
const Request* Runtime::ActiveRequest() const { return state_->active ? &*state_->active : nullptr; }

bool Runtime::ReadyToComplete() const {
  const State& s = *state_;
  return s.active && s.awaiting_completion && s.completion_frame && s.rendered_frames >= *s.completion_frame &&
         s.clock.nowNs() >= s.hold_deadline;
}

// Puts completion off by one frame per call, up to a limit counted from the first postponement.
// With limitMs 500, calls at 0 and 480 ms return true and one at 500 ms returns false, leaving the
// request ready to complete. A limit of 0 still grants the first postponement. False also comes
// back when the request was not ready.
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

// Replaces any earlier hold rather than adding to it; zero or a negative value leaves nothing to
// wait for.
void Runtime::HoldFor(std::int32_t ms) { state_->hold_deadline = state_->clock.nowNs() + std::int64_t{ms} * kNsPerMs; }

void Runtime::CountFrame() { ++state_->rendered_frames; }
std::uint64_t Runtime::RenderedFrames() const { return state_->rendered_frames; }

// Does not test ReadyToComplete, so the caller must. The slot is freed even if the session no
// longer has the call pending.
void Runtime::CompleteActiveRequest(const InteractionResult& result) {
  State& s = *state_;
  if (!s.active) return;
  MakeToolResult(s.session, s.active->sequence, result);
  s.ClearActive();
}

void Runtime::CompleteScreenshot(const std::vector<std::uint8_t>& png, const InteractionResult& result) {
  State& s = *state_;
  if (!s.active) return;
  MakeImageResult(s.session, s.active->sequence, png, result);
  s.ClearActive();
}

void Runtime::CompleteWithText(std::string_view text) {
  State& s = *state_;
  if (!s.active) return;
  MakeTextResult(s.session, s.active->sequence, text);
  s.ClearActive();
}

// Reads and resets the flag, so one quit is reported once.
bool Runtime::TakeQuitRequest() { return std::exchange(state_->quit_requested, false); }

void Runtime::SleepUntilDue(std::int64_t deadlineNs) {
  State& s = *state_;
  const std::int64_t now = s.clock.nowNs();
  std::int64_t target = deadlineNs;
  if (!s.active) {
    // A waiting request can be activated right away, so there is no sleep.
    if (!s.queue.empty()) return;
  } else {
    // The same tests as ReadyToComplete with the time test reversed: the request waits on its hold
    // alone. If it still needs a frame or is ready now, sleeping would delay it.
    const bool held = s.awaiting_completion && s.completion_frame && s.rendered_frames >= *s.completion_frame &&
                      now < s.hold_deadline;
    if (!held) return;
    // With the hold due in 40 ms and the deadline in 16 ms, the sleep is 16 ms.
    target = std::min(s.hold_deadline, deadlineNs);
  }
  if (target <= now) return;
  s.clock.sleepNs(target - now);
}

void Runtime::Shutdown() {
  State& s = *state_;
  constexpr std::string_view kClosing = "application is shutting down";
  // The active request is answered first, then the queue in order, all before the output is
  // closed. Setting output_fd to -1 keeps a second call from closing it again.
  if (s.active) MakeTextResult(s.session, s.active->sequence, kClosing);
  for (const Request& request : s.queue) MakeTextResult(s.session, request.sequence, kClosing);
  s.ClearActive();
  s.queue.clear();
  if (s.output_fd >= 0) {
    platform::CloseAgentDescriptor(s.output_fd);
    s.output_fd = -1;
  }
}

bool Runtime::InputClosed() const { return state_->input_closed; }

}  // namespace mcp
