// What the user asks of a plugin: running one of its commands, turning it on or off, and
// granting or revoking its permissions.
#include <algorithm>
#include <utility>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/PluginPermissionChecks.h"
#include "scripting/src/host/HostImpl.h"
#include "scripting/src/host/NetworkRequests.h"

namespace scripting {
namespace {

// Refusals made here have kind 4, which keeps them apart from kind 3, which PollRequests retries,
// and kinds 5 and 6, after which RunJob restarts the plugin.
std::unexpected<ScriptError> Refusal(std::string message) {
  return std::unexpected(ScriptError{4, std::move(message), std::nullopt});
}

std::unexpected<ScriptError> NotInstalled(std::string_view pluginId) {
  return Refusal("No plugin '" + std::string(pluginId) + "' is installed");
}

/// The start's failure, kept in the status, as the outcome of the change.
std::expected<void, ScriptError> ErrorOutcome(const PluginStatus& status) {
  if (status.error) return Refusal(*status.error);
  return {};
}

}  // namespace

std::expected<void, ScriptError> UnsavedChangeMessage(std::expected<void, ScriptError> outcome,
                                                      const std::expected<void, std::string>& saved,
                                                      std::string_view pluginName) {
  // A failure of the change itself comes first and hides a failed save. The save is reported only
  // when the change took effect.
  if (!outcome) return outcome;
  if (saved) return {};
  return Refusal("The change to " + std::string(pluginName) +
                 " applies now, but couldn't be saved, so it won't last after a restart: " + saved.error());
}

std::expected<void, ScriptError> PluginHost::RunCommand(document::TaskHost& taskHost, std::string_view pluginId,
                                                        std::string_view commandId, RunOptions options) {
  Impl& impl = *impl_;
  const std::optional<std::uint64_t> index = impl.Find(pluginId);
  if (!index) return NotInstalled(pluginId);
  const PluginStatus& status = impl.Record(*index).status;
  // Tested before the engine: a plugin that is turned off has no engine either and would otherwise
  // be reported as not loaded.
  if (!status.enabled) return Refusal("The plugin '" + status.manifest.name + "' is turned off");
  if (!impl.Record(*index).instance.engine) return Refusal("The plugin '" + status.manifest.name + "' did not load");
  // The list belongs to the current run, since StopPlugin empties it, so a command that only an
  // earlier run registered is refused here.
  const bool registered =
      std::ranges::any_of(status.commands, [&](const PluginCommand& command) { return command.id == commandId; });
  if (!registered) {
    return Refusal("The plugin '" + status.manifest.name + "' has no command '" + std::string(commandId) + "'");
  }
  // The job finds the engine when it runs: a restart replaces it.
  const Job job = [&impl, plugin = *index, id = std::string(commandId),
                   name = platform::ToUtf8(impl.Record(*index).entryPath)](Lease& lease, const RunOptions& runOptions) {
    return impl.Record(plugin).instance.engine->RunPluginCommand(lease, runOptions, id, name);
  };
  // RunJob also caps the memory limit, charges the time to the frame budget and restarts the
  // plugin after some failures.
  return RunJob(taskHost, *index, options, job, DocumentAccess::RunTask);
}

std::expected<void, ScriptError> PluginHost::SetEnabled(document::TaskHost& taskHost, std::string_view pluginId,
                                                        bool enabled, const RunOptions& options) {
  Impl& impl = *impl_;
  const std::optional<std::uint64_t> index = impl.Find(pluginId);
  if (!index) return NotInstalled(pluginId);
  PluginRecord& record = impl.Record(*index);
  PluginStatus& status = record.status;
  // Asking for the state it already has does nothing, so enabling a plugin whose start failed
  // doesn't retry it; turning it off and on does.
  if (status.enabled == enabled) return {};
  status.enabled = enabled;
  if (enabled) {
    impl.disabled.erase(status.manifest.id);
  } else {
    impl.disabled.insert(status.manifest.id);
  }
  // Saved before any plugin code runs, so the choice is kept even when the start or the
  // deactivation fails. The result is held until the end.
  const std::expected<void, std::string> saved = SaveState();

  std::expected<void, ScriptError> outcome;
  if (enabled) {
    // Without an entry source there is nothing to start, and the registration error already in the
    // status becomes the outcome.
    if (!record.entrySource.empty()) status.error = StartPlugin(taskHost, *index, options, DocumentAccess::RunTask);
    outcome = ErrorOutcome(status);
  } else {
    if (record.instance.engine) {
      Engine& engine = *record.instance.engine;
      const std::string name = platform::ToUtf8(record.entryPath);
      // Holding the engine by reference works here because Execute is called directly. RunJob
      // could restart the plugin and replace the engine.
      const Job deactivate = [&engine, &name](Lease& lease, const RunOptions& runOptions) {
        return engine.DeactivatePlugin(lease, runOptions, name);
      };
      RunOptions clamped;
      ClampPluginRunOptions(clamped, options);
      outcome = impl.runtime->Execute(taskHost, std::move(clamped), name, deactivate, DocumentAccess::RunTask);
    }
    // The plugin stops even when its deactivation failed; that failure is still returned as the
    // outcome.
    StopPlugin(*index);
    // An error from a run goes away with the run. A registration error, known by the empty entry
    // source, stays because enabling the plugin again would not cure it.
    if (status.error && !record.entrySource.empty()) status.error.reset();
  }
  return UnsavedChangeMessage(std::move(outcome), saved, status.manifest.name);
}

std::expected<void, ScriptError> PluginHost::SetPermissionsGranted(document::TaskHost& taskHost,
                                                                   std::string_view pluginId, bool granted,
                                                                   const RunOptions& options) {
  Impl& impl = *impl_;
  const std::optional<std::uint64_t> index = impl.Find(pluginId);
  if (!index) return NotInstalled(pluginId);
  PluginRecord& record = impl.Record(*index);
  PluginStatus& status = record.status;
  // Grants don't apply to built-in plugins, so the call succeeds without changing or saving
  // anything.
  if (status.builtIn) return {};
  if (granted) {
    // The grant is a copy of the permissions the manifest lists now, not a general yes.
    impl.granted[status.manifest.id] = status.manifest.permissions;
  } else {
    impl.granted.erase(status.manifest.id);
    // The requests are cancelled but stay in flight with a queued failure, so the plugin learns of
    // each one at a later poll.
    RevokeRequests(impl, status.manifest.id);
  }
  ApplyGrants(record, impl.granted);
  const std::expected<void, std::string> saved = SaveState();

  std::expected<void, ScriptError> outcome;
  const bool stateful =
      std::ranges::any_of(status.commands, [](const PluginCommand& command) { return command.stateful; });
  // A grant gives an enabled plugin that isn't running another chance to start. One that is
  // running keeps its engine and state and is at most notified.
  if (granted && status.enabled && !record.instance.engine && !record.entrySource.empty()) {
    status.error = StartPlugin(taskHost, *index, options, DocumentAccess::RunTask);
    outcome = ErrorOutcome(status);
  } else if (record.instance.engine && stateful) {
    // Only plugins with a stateful command are notified, as their commands' state may depend on
    // the permissions. In the remaining cases the outcome stays a success.
    const Job notify = [&impl, plugin = *index, name = platform::ToUtf8(record.entryPath)](
                           Lease& lease, const RunOptions& runOptions) {
      return impl.Record(plugin).instance.engine->Notify(lease, runOptions, {}, name);
    };
    outcome = RunJob(taskHost, *index, options, notify, DocumentAccess::ReadTask);
  }
  return UnsavedChangeMessage(std::move(outcome), saved, status.manifest.name);
}

}  // namespace scripting
