// Reloading the plugins whose folders changed, at most once a second, and the flag that turns
// it on.
#include <string>
#include <utility>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {
namespace {

constexpr std::int64_t kReloadInterval = 1'000'000'000;  // ns

}  // namespace

bool PluginHost::ReloadChangedPlugins(document::TaskHost& taskHost, const RunOptions& options) {
  Impl& impl = *impl_;
  const std::int64_t now = impl.steadyNow();
  if (!impl.reloadOnChange || now < impl.nextReloadCheck) return false;
  impl.nextReloadCheck = now + kReloadInterval;

  bool reloaded = false;
  for (std::uint64_t index = 0; index < impl.plugins.size(); ++index) {
    {
      const PluginRecord& record = impl.Record(index);
      if (record.status.builtIn || !record.status.enabled) continue;
      if (TakeFolderSnapshot(record.status.folder) == record.snapshot) continue;
    }
    // The job looks for the engine when it runs; a plugin that does not run has nothing to end.
    const std::string name = platform::ToUtf8(impl.Record(index).entryPath);
    const Job deactivate = [&impl, &name, index](Lease& lease, const RunOptions& runOptions) -> std::optional<ScriptError> {
      Engine* engine = impl.Record(index).instance.engine.get();
      if (engine == nullptr) return std::nullopt;
      return engine->DeactivatePlugin(lease, runOptions, name);
    };
    RunOptions clamped;
    ClampPluginRunOptions(clamped, options);
    const std::expected<void, ScriptError> ended =
        impl.runtime->Execute(taskHost, std::move(clamped), name, deactivate, DocumentAccess::RunTask);
    if (!ended && ended.error().kind == 3) continue;  // the document refused; the next scan tries again
    StopPlugin(index);

    const std::filesystem::path folder = impl.Record(index).status.folder;
    const PluginFolder again{folder, ReadFileText(folder / "plugin.json", kPluginFileReadLimit).value_or(std::string()),
                             std::nullopt};
    if (AddPlugin(index, again)) {
      impl.Record(index).status.error = StartPlugin(taskHost, index, options, DocumentAccess::RunTask);
    }
    const PluginStatus& status = impl.Record(index).status;
    if (status.error) {
      impl.notices.push_back(status.manifest.name + " did not reload: " + *status.error);
    } else {
      impl.notices.push_back("Reloaded " + status.manifest.name);
    }
    reloaded = true;
  }
  return reloaded;
}

bool PluginHost::ReloadOnChange() const { return impl_->reloadOnChange; }

void PluginHost::SetReloadOnChange(bool reload) {
  if (impl_->reloadOnChange == reload) return;
  impl_->reloadOnChange = reload;
  (void)SaveState();
}

}  // namespace scripting
