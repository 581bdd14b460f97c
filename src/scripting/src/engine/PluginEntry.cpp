// The plugin entry points: start, commands, notifications, host requests and stop.
#include <array>
#include <utility>

#include "scripting/Engine.h"
#include "scripting/src/engine/EngineImpl.h"

namespace scripting {
namespace {

// Each entry point of a plugin opens a RunScope for its lease, calls into JavaScript, settles the
// result through DrainJobs and returns through Finish. StartPlugin must come first: it evaluates
// the entry module, and ActivatePlugin then fills the dispatch, notify, surface and deactivate
// slots that the later entry points call. Starts, commands and requests outside mode 1 end with a
// CallNotify without event names, unless the run was stopped.
constexpr std::array<const char*, 9> kActionNames = {"draw",        "close",      "tool",  "timers",    "viewport",
                                                     "deleteItems", "fileFormat", "fetch", "fileDialog"};

// Takes ownership of `value`. The slot holds the new value before the old one is freed, so code
// that runs during the free never finds a freed value in it.
void Replace(JSContext* context, JSValue& slot, JSValue value) { JS_FreeValue(context, std::exchange(slot, value)); }

// The length is passed along, so a NUL byte inside the text does not end the string early.
JSValue NewString(JSContext* context, const std::string& text) {
  return JS_NewStringLen(context, text.data(), text.size());
}

}  // namespace

// Runs once the module's evaluation has settled. A missing `deactivate` is accepted, while a
// missing `activate` is a failure. The slots are filled before `activate` is called, and its
// result goes through DrainJobs, so an async `activate` has to settle within this run.
std::optional<RunFailure> Engine::Impl::ActivatePlugin(JSModuleDef* definition, const PluginInfo& plugin,
                                                       const std::string& name) {
  JSValue space = JS_GetModuleNamespace(context, definition);
  if (JS_IsException(space)) {
    running = false;
    return TakeException(name);
  }
  JSValue activate = JS_GetPropertyStr(context, space, "activate");
  JSValue deactivateValue = JS_GetPropertyStr(context, space, "deactivate");
  JS_FreeValue(context, space);
  // Either getter may throw. Freeing the exception marker does nothing, so both values can be
  // released without asking which one failed.
  if (JS_IsException(activate) || JS_IsException(deactivateValue)) {
    JS_FreeValue(context, activate);
    JS_FreeValue(context, deactivateValue);
    running = false;
    return TakeException(name);
  }
  Replace(context, deactivate, deactivateValue);
  if (!JS_IsFunction(context, activate)) {
    JS_FreeValue(context, activate);
    return RunFailure{"The plugin's entry module must export a function named activate", std::nullopt};
  }
  JSValue info = JS_NewObject(context);
  JS_DefinePropertyValueStr(context, info, "id", NewString(context, plugin.id), JS_PROP_C_W_E);
  JS_DefinePropertyValueStr(context, info, "name", NewString(context, plugin.name), JS_PROP_C_W_E);
  JS_DefinePropertyValueStr(context, info, "version", NewString(context, plugin.version), JS_PROP_C_W_E);
  // The DrainJobs call that settled the module left `running` false, so it is set again before
  // more script runs; the failure path below clears it.
  running = true;
  JSValue made = JS_Call(context, host.pluginContextFactory, JS_UNDEFINED, 1, &info);
  JS_FreeValue(context, info);
  if (JS_IsException(made)) {
    JS_FreeValue(context, activate);
    running = false;
    return TakeException(name);
  }
  Replace(context, dispatch, JS_GetPropertyStr(context, made, "dispatch"));
  Replace(context, notify, JS_GetPropertyStr(context, made, "notify"));
  Replace(context, surface, JS_GetPropertyStr(context, made, "surface"));
  JSValue pluginContext = JS_GetPropertyStr(context, made, "context");
  JS_FreeValue(context, made);
  JSValue result = JS_Call(context, activate, JS_UNDEFINED, 1, &pluginContext);
  JS_FreeValue(context, pluginContext);
  JS_FreeValue(context, activate);
  return DrainJobs(result, name);
}

// Calls the plugin's notify function with the event names as one array, which may be empty. The
// lease is read-only until DrainJobs returns, so jobs queued by listeners are held to it too, and
// then gets its earlier value back.
std::optional<RunFailure> Engine::Impl::CallNotify(Lease& lease, std::span<const std::string> events,
                                                   const std::string& name) {
  const bool readOnly = std::exchange(lease.readOnly, true);
  JSValue array = JS_NewArray(context);
  std::uint32_t i = 0;
  for (const std::string& event : events) {
    // The array takes over the new string, so only the array is freed later.
    JS_SetPropertyUint32(context, array, i++, NewString(context, event));
  }
  running = true;
  JSValue result = JS_Call(context, notify, JS_UNDEFINED, 1, &array);
  JS_FreeValue(context, array);
  std::optional<RunFailure> failure = DrainJobs(result, name);
  lease.readOnly = readOnly;
  return failure;
}

std::optional<ScriptError> Engine::StartPlugin(Lease& lease, const RunOptions& options, const PluginInfo& plugin,
                                               const std::filesystem::path& entry, const std::string& contents) {
  Impl& impl = *impl_;
  const std::string name = entry.string();
  RunScope scope(impl, lease, options);
  JSValue module = impl.CompileModule(name, contents, true);
  std::optional<RunFailure> failure;
  if (JS_IsException(module)) {
    failure = impl.DrainJobs(module, name);
  } else {
    // The runtime keeps every module it compiled until it is freed.
    auto* definition = static_cast<JSModuleDef*>(JS_VALUE_GET_PTR(module));
    // JS_EvalFunction consumes `module`, which is why `definition` is taken from it first. The
    // drain lets a top-level await settle before the exports are read.
    failure = impl.DrainJobs(JS_EvalFunction(impl.context, module), name);
    // A stopped run can come back from DrainJobs without a failure, so `stop` is checked as well
    // before more plugin code is called.
    if (!failure && !impl.stop) failure = impl.ActivatePlugin(definition, plugin, name);
    if (!failure && !impl.stop) failure = impl.CallNotify(lease, {}, name);
  }
  return scope.Finish(std::move(failure));
}

std::optional<ScriptError> Engine::RunPluginCommand(Lease& lease, const RunOptions& options,
                                                    const std::string& commandId, const std::string& name) {
  Impl& impl = *impl_;
  RunScope scope(impl, lease, options);
  JSValue id = NewString(impl.context, commandId);
  JSValue result = JS_Call(impl.context, impl.dispatch, JS_UNDEFINED, 1, &id);
  JS_FreeValue(impl.context, id);
  std::optional<RunFailure> failure = impl.DrainJobs(result, name);
  // Listeners are notified even after a failed command, as it may have changed something before it
  // failed. The command's own failure is the one reported; that of the notification counts only
  // when the command had none.
  if (!impl.stop) {
    std::optional<RunFailure> notified = impl.CallNotify(lease, {}, name);
    if (!failure) failure = std::move(notified);
  }
  return scope.Finish(std::move(failure));
}

std::optional<ScriptError> Engine::Notify(Lease& lease, const RunOptions& options, std::span<const std::string> events,
                                          const std::string& name) {
  Impl& impl = *impl_;
  RunScope scope(impl, lease, options);
  return scope.Finish(impl.CallNotify(lease, events, name));
}

std::optional<ScriptError> Engine::Dispatch(Lease& lease, const RunOptions& options, const SurfaceRequest& request,
                                            std::string& result, const std::string& name) {
  Impl& impl = *impl_;
  RunScope scope(impl, lease, options);
  const bool readOnly = lease.readOnly;
  // Mode 1 makes the lease read-only for the request and its jobs, and also skips the notification
  // at the end.
  if (request.mode == 1) lease.readOnly = true;
  // An index past the table falls back to "draw": 7 gives "fetch", while 9 is out of range and
  // gives "draw".
  const char* action = request.action < kActionNames.size() ? kActionNames[request.action] : "draw";
  JSValue arguments[] = {JS_NewString(impl.context, action), NewString(impl.context, request.target),
                         NewString(impl.context, request.inputs)};
  JSValue value = JS_Call(impl.context, impl.surface, JS_UNDEFINED, 3, arguments);
  for (JSValue& argument : arguments) JS_FreeValue(impl.context, argument);
  // The callback runs only for a fulfilled promise, so `result` keeps the caller's text when the
  // request fails, is stopped or stays pending.
  std::optional<RunFailure> failure = impl.DrainJobs(value, name, [&](JSValue fulfilled) {
    const char* text = JS_ToCString(impl.context, fulfilled);
    if (text == nullptr) {
      // The pending exception is taken and freed so that it does not linger in the context;
      // `result` stays as it was.
      JS_FreeValue(impl.context, JS_GetException(impl.context));
      return;
    }
    result = text;
    JS_FreeCString(impl.context, text);
  });
  // Restored before CallNotify, which saves and restores the value it finds here.
  lease.readOnly = readOnly;
  impl.host.closed = false;
  if (request.mode != 1 && !impl.stop) {
    std::optional<RunFailure> notified = impl.CallNotify(lease, {}, name);
    if (!failure) failure = std::move(notified);
  }
  return scope.Finish(std::move(failure));
}

std::optional<ScriptError> Engine::DeactivatePlugin(Lease& lease, const RunOptions& options, const std::string& name) {
  Impl& impl = *impl_;
  RunScope scope(impl, lease, options);
  std::optional<RunFailure> failure;
  // The slot holds a function only if the module exported one; otherwise the run finishes without
  // calling anything.
  if (JS_IsFunction(impl.context, impl.deactivate)) {
    failure = impl.DrainJobs(JS_Call(impl.context, impl.deactivate, JS_UNDEFINED, 0, nullptr), name);
  }
  return scope.Finish(std::move(failure));
}

}  // namespace scripting
