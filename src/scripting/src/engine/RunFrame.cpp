// The run frame every entry point shares: begin, interrupt, jobs, settling, finish, and the
// conversion of JavaScript errors into text with a script line.
#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "scripting/src/engine/EngineImpl.h"
#include "scripting/src/natives/Call.h"

namespace scripting {
namespace {

constexpr auto kCancelPollInterval = std::chrono::milliseconds(50);

/// The line of `place` ("file:line:column") when its file is `name`.
std::optional<std::int32_t> LineIn(std::string_view place, const std::string& name) {
  const std::size_t last = place.rfind(':');
  if (last == std::string_view::npos || last == 0) return std::nullopt;
  const std::size_t second = place.rfind(':', last - 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (place.substr(0, second) != name) return std::nullopt;
  const std::string_view digits = place.substr(second + 1, last - second - 1);
  std::int64_t line = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), line);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty()) {
    return std::nullopt;
  }
  if (line < 1 || line > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(line);
}

std::optional<std::int32_t> FirstLineIn(std::string_view stack, const std::string& name) {
  while (!stack.empty()) {
    const std::size_t end = stack.find('\n');
    std::string_view line = stack.substr(0, end);
    stack = end == std::string_view::npos ? std::string_view{} : stack.substr(end + 1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.starts_with("at ")) continue;
    line.remove_prefix(3);
    std::string_view place = line;
    if (line.size() > 1 && line.back() == ')') {
      if (const std::size_t open = line.find(" ("); open != std::string_view::npos) {
        place = line.substr(open + 2, line.size() - open - 3);
      }
    }
    if (const auto found = LineIn(place, name)) return found;
  }
  return std::nullopt;
}

/// "1 GiB", "64 MiB", or bytes for a limit of neither.
std::string MemoryText(std::uint64_t bytes) {
  constexpr std::uint64_t kMebibyte = 1048576;
  if (bytes % (1024 * kMebibyte) == 0) return fmt::format("{} GiB", bytes / (1024 * kMebibyte));
  if (bytes % kMebibyte == 0) return fmt::format("{} MiB", bytes / kMebibyte);
  return fmt::format("{} bytes", bytes);
}

}  // namespace

void Engine::Impl::ClearRejections() {
  for (auto& [promise, reason] : rejections) {
    JS_FreeValue(context, promise);
    JS_FreeValue(context, reason);
  }
  rejections.clear();
}

void Engine::Impl::BeginRun(Lease& lease, const RunOptions& runOptions) {
  ClearRejections();
  JS_SetAccessRestriction(runtime, 0);
  host.lease = &lease;
  options = &runOptions;
  stop.reset();
  memoryRefused = false;
  deadline.reset();
  nextCancelPoll = {};
  running = true;
  JS_SetMemoryLimit(runtime, runOptions.memoryLimit == 0 ? std::numeric_limits<std::size_t>::max()
                                                         : static_cast<std::size_t>(runOptions.memoryLimit));
  if (runOptions.timeLimit) {
    // A limit past the clock's range means no deadline in practice; adding it would wrap.
    const auto now = std::chrono::steady_clock::now();
    const auto room =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::time_point::max() - now);
    deadline =
        *runOptions.timeLimit >= room ? std::chrono::steady_clock::time_point::max() : now + *runOptions.timeLimit;
  }
  // The native stack limit counts from this frame.
  JS_UpdateStackTop(runtime);
}

bool Engine::Impl::Interrupt() {
  // The limits hold from BeginRun to FinishRun, also for code run while the run settles
  // (a thrown value's toString, a stack getter, the console formatter).
  if (options == nullptr) return false;
  if (stop) return true;
  const auto now = std::chrono::steady_clock::now();
  if (deadline && now >= *deadline) {
    stop = 5;
    return true;
  }
  if (options->cancel && now >= nextCancelPoll) {
    nextCancelPoll = now + kCancelPollInterval;
    // The callback is called from inside the engine's C frames, which no exception may cross:
    // one that fails stops the run as a cancel would.
    try {
      if (options->cancel()) stop = 6;
    } catch (...) {
      stop = 6;
    }
  }
  return stop.has_value();
}

std::string Engine::Impl::DescribeValue(JSValue value) {
  std::size_t length = 0;
  const char* text = JS_ToCStringLen(context, &length, value);
  if (text == nullptr) {
    JS_FreeValue(context, JS_GetException(context));
    return "<unprintable value>";
  }
  std::string result = ToValidUtf8(std::string_view(text, length));
  JS_FreeCString(context, text);
  return result;
}

RunFailure Engine::Impl::ExceptionToError(JSValue value, const std::string& name) {
  RunFailure failure;
  failure.lost = JS_IsNull(value);
  std::string message = DescribeValue(value);
  std::string stack;
  if (JS_IsError(context, value)) {
    JSValue stackValue = JS_GetPropertyStr(context, value, "stack");
    if (JS_IsException(stackValue)) {
      JS_FreeValue(context, JS_GetException(context));
    } else if (JS_IsString(stackValue)) {
      stack = DescribeValue(stackValue);
    }
    JS_FreeValue(context, stackValue);
  }
  if (const auto line = FirstLineIn(stack, name)) {
    failure.location = ScriptErrorLocation{*line, message};
  }
  if (!stack.empty()) message += "\n" + stack;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  failure.message = std::move(message);
  return failure;
}

RunFailure Engine::Impl::TakeException(const std::string& name) {
  JSValue exception = JS_GetException(context);
  RunFailure failure = ExceptionToError(exception, name);
  JS_FreeValue(context, exception);
  return failure;
}

std::optional<RunFailure> Engine::Impl::RunJobs(const std::string& name) {
  // A throwing job does not end the loop: the run drains its own jobs, so none of them runs
  // later under another run's lease; the first failure is the one reported.
  std::optional<RunFailure> failure;
  while (!stop) {
    JSContext* jobContext = nullptr;
    const int ran = JS_ExecutePendingJob(runtime, &jobContext);
    if (ran == 0) break;
    if (ran < 0) {
      RunFailure thrown = TakeException(name);
      thrown.fromJob = true;
      if (!failure) failure = std::move(thrown);
    }
  }
  return failure;
}

std::optional<RunFailure> Engine::Impl::FirstRejection(const std::string& name) {
  if (rejections.empty()) return std::nullopt;
  RunFailure failure = ExceptionToError(rejections.front().second, name);
  failure.message = "Unhandled promise rejection: " + failure.message;
  return failure;
}

std::optional<RunFailure> Engine::Impl::DrainJobs(JSValue value, const std::string& name,
                                                  const std::function<void(JSValue)>& fulfilled) {
  if (JS_IsException(value)) {
    std::optional<RunFailure> failure = TakeException(name);
    (void)RunJobs(name);
    running = false;
    return failure;
  }
  // A promise the entry already rejected holds the run's first failure; the jobs still run.
  std::optional<RunFailure> failure;
  if (JS_PromiseState(context, value) == JS_PROMISE_REJECTED) {
    JSValue reason = JS_PromiseResult(context, value);
    failure = ExceptionToError(reason, name);
    JS_FreeValue(context, reason);
    (void)RunJobs(name);
    running = false;
    JS_FreeValue(context, value);
    return failure;
  }
  failure = RunJobs(name);
  running = false;
  if (failure || stop) {
    JS_FreeValue(context, value);
    return failure;
  }
  switch (JS_PromiseState(context, value)) {
    case JS_PROMISE_PENDING:
      failure = RunFailure{host.plugin == nullptr
                               ? "Script did not finish: a top-level await is waiting for a promise that never "
                                 "settles"
                               : "Plugin code did not finish: it waits for a promise that doesn't settle during "
                                 "this run; only a command's run can await fetch or a file dialog, and other "
                                 "code starts them without awaiting",
                           std::nullopt};
      break;
    case JS_PROMISE_FULFILLED:
      if (fulfilled) {
        JSValue result = JS_PromiseResult(context, value);
        fulfilled(result);
        JS_FreeValue(context, result);
      }
      break;
    case JS_PROMISE_REJECTED: {
      JSValue reason = JS_PromiseResult(context, value);
      failure = ExceptionToError(reason, name);
      JS_FreeValue(context, reason);
      break;
    }
    default:
      break;
  }
  if (!failure && !stop) failure = FirstRejection(name);
  JS_FreeValue(context, value);
  return failure;
}

std::optional<ScriptError> Engine::Impl::FinishRun(std::optional<RunFailure> failure) {
  running = false;
  host.lease = nullptr;
  host.ReleaseUnadopted();
  const RunOptions* runOptions = options;
  options = nullptr;
  // Out of memory the engine throws null, as it cannot allocate an error object. Thrown by the
  // entry, that is the engine's out-of-memory error; thrown by a job or as a job's rejection it
  // ends a chain of jobs that grew until the limit (which of the two depends on the allocation
  // the limit refused).
  bool overLimit = false;
  if (failure && failure->lost && memoryRefused && runOptions != nullptr && runOptions->memoryLimit != 0) {
    if (failure->message == "null" && !failure->fromJob) {
      failure->message = "InternalError: out of memory";
    } else {
      overLimit = true;
    }
  }
  // Jobs a stopped run left behind are dropped unrun, so that none of them runs in the
  // engine's next run under its lease.
  JS_DiscardPendingJobs(runtime);
  // No key a native reported is waiting to be wrapped now.
  host.ReleaseCollectedWrappers();
  JS_SetMemoryLimit(runtime, std::numeric_limits<std::size_t>::max());
  JS_SetAccessRestriction(runtime, 0);
  if (stop) {
    if (*stop == 6) return ScriptError{6, "Script canceled", std::nullopt};
    const double seconds = runOptions != nullptr && runOptions->timeLimit
                               ? static_cast<double>(runOptions->timeLimit->count()) / 1000.0
                               : 0.0;
    return ScriptError{5, fmt::format("Script stopped: it ran longer than its {:g} s time limit", seconds),
                       std::nullopt};
  }
  if (!failure) return std::nullopt;
  if (overLimit) {
    return ScriptError{
        4, fmt::format("Script stopped: it used more than its {} memory limit", MemoryText(runOptions->memoryLimit)),
        std::nullopt};
  }
  if (failure->message.size() > 12 && failure->message.find("out of memory") != std::string::npos &&
      runOptions != nullptr && runOptions->memoryLimit != 0) {
    failure->message +=
        fmt::format("\nScripts may use up to {} MiB of JavaScript memory", runOptions->memoryLimit / 1048576);
  }
  return ScriptError{4, std::move(failure->message), std::move(failure->location)};
}

}  // namespace scripting
