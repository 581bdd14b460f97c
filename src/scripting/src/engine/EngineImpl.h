// The engine's record: the QuickJS runtime and context, the host state natives read, and
// the run frame every entry point shares (RunFrame.cpp).
#pragma once

#include <quickjs.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/Camera.h"
#include "model/Entities.h"
#include "model/Entity.h"
#include "scripting/Engine.h"
#include "scripting/src/natives/HostState.h"

namespace scripting {

struct RunFailure {
  std::string message;
  std::optional<ScriptErrorLocation> location;
  bool lost = false;     ///< the thrown value is null: what an error the engine could not allocate becomes
  bool fromJob = false;  ///< thrown by a queued job, not by the run's entry
};

struct Engine::Impl {
  JSRuntime* runtime = nullptr;
  JSContext* context = nullptr;
  HostState host;
  ModuleReader moduleReader;
  std::optional<std::string> creationError;
  const RunOptions* options = nullptr;
  std::vector<std::pair<JSValue, JSValue>> rejections;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::chrono::steady_clock::time_point nextCancelPoll{};
  std::optional<std::uint32_t> stop;
  bool memoryRefused = false;  ///< the memory limit refused an allocation during the run
  bool running = false;
  JSValue dispatch = JS_UNDEFINED;
  JSValue notify = JS_UNDEFINED;
  JSValue surface = JS_UNDEFINED;
  JSValue deactivate = JS_UNDEFINED;

  // RunFrame.cpp
  void BeginRun(Lease& lease, const RunOptions& runOptions);
  /// Runs pending jobs until none is left or the run stops; a throwing job is the failure.
  std::optional<RunFailure> RunJobs(const std::string& name);
  /// Settles what an entry point started; `fulfilled` gets a fulfilled promise's result.
  std::optional<RunFailure> DrainJobs(JSValue value, const std::string& name,
                                      const std::function<void(JSValue)>& fulfilled = {});
  std::optional<ScriptError> FinishRun(std::optional<RunFailure> failure);
  /// The first unhandled rejection as a failure, or nothing.
  std::optional<RunFailure> FirstRejection(const std::string& name);
  RunFailure TakeException(const std::string& name);
  RunFailure ExceptionToError(JSValue value, const std::string& name);
  std::string DescribeValue(JSValue value);
  void ClearRejections();
  bool Interrupt();

  // Modules.cpp
  /// Compiles a module without evaluating it and sets its import.meta; JS_EXCEPTION on
  /// failure.
  JSValue CompileModule(const std::string& name, const std::string& contents, bool main);
  std::uint64_t ReadLimit() const;

  // PluginEntry.cpp
  std::optional<RunFailure> ActivatePlugin(JSModuleDef* module, const PluginInfo& plugin, const std::string& name);
  std::optional<RunFailure> CallNotify(Lease& lease, std::span<const std::string> events, const std::string& name);
};

/// Begins a run and makes sure it ends: Finish reports the run's error; a scope left without
/// Finish (an exception) still clears the lease, options, limits and flags.
class RunScope {
 public:
  RunScope(Engine::Impl& impl, Lease& lease, const RunOptions& options) : impl_(impl) {
    impl_.BeginRun(lease, options);
  }
  ~RunScope() {
    if (!finished_) (void)impl_.FinishRun(std::nullopt);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
  std::optional<ScriptError> Finish(std::optional<RunFailure> failure) {
    finished_ = true;
    return impl_.FinishRun(std::move(failure));
  }

 private:
  Engine::Impl& impl_;
  bool finished_ = false;
};

/// The text of the prelude, embedded at build time.
std::string_view PreludeText();

}  // namespace scripting
