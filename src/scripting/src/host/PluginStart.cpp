// Starting and stopping plugins, and the job runner every piece of plugin code goes through.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"
#include "scripting/src/host/ModuleReaders.h"
#include "scripting/src/host/NetworkRequests.h"

namespace scripting {

// Ends a run without calling into the plugin; callers that want it deactivated do so first. It
// also works on a record that has no engine, as StartPlugin calls it before every start and again
// after a failed one.
void PluginHost::StopPlugin(std::uint64_t index) {
  PluginRecord& record = impl_->Record(index);
  // The engine goes first because it may hold a pointer to the context inside the instance, which
  // the next line replaces.
  record.instance.engine.reset();
  record.instance = PluginInstance{};
  // The host has a single camera request for all plugins, so it is cleared only if this plugin
  // made it. The tool request below follows the same rule.
  if (impl_->cameraRequest && impl_->cameraRequest->origin.pluginId == record.status.manifest.id) {
    impl_->cameraRequest.reset();
  }
  // Storage released, not kept: nothing may point into a stopped run's registrations.
  record.status.commands = std::vector<PluginCommand>();
  // Its waiting dialogs are never shown and its formats go with the run.
  std::erase_if(impl_->fileDialogRequests, [&](const PluginFileDialog& request) {
    return request.pluginId == record.status.manifest.id;
  });
  record.status.fileFormats = std::vector<PluginFileFormat>();
  StopRequests(*impl_, record.status.manifest.id);
  record.status.surfaces = std::vector<PluginSurface>();
  record.retryAfter.clear();
  if (impl_->toolRequest && impl_->toolRequest->origin.pluginId == record.status.manifest.id) {
    impl_->toolRequest.reset();
  }
}

// Returns nullopt on success, or the reason after leaving the plugin stopped. Storing that reason
// in status.error is up to the caller.
std::optional<std::string> PluginHost::StartPlugin(document::TaskHost& taskHost, std::uint64_t index,
                                                   const RunOptions& options, DocumentAccess access) {
  Impl& impl = *impl_;
  StopPlugin(index);
  // Checked at every start, not just at registration, and after the stop, so a refusal leaves no
  // earlier run going.
  if (std::optional<std::string> refused = VerifyInstalledFiles(index)) return refused;
  PluginRecord& record = impl.Record(index);
  PluginStatus& status = record.status;
  // A fresh start turns everything back on. RunJob puts these values back after a restart that
  // follows a failure.
  record.timersOff = false;
  record.viewportOff = false;
  record.eventsOff = false;
  record.stoppedSurfaces.clear();
  // Raised before the context copies it, so requests of the new run carry the new number and
  // results for earlier runs can be told apart.
  ++status.generation;

  record.instance.engine = std::make_unique<Engine>();
  Engine& engine = *record.instance.engine;
  // Built-in and installed packages run from the files held in memory, the others from their
  // folder. Taking the entry from the same map as the imports keeps edits on disk from mixing into
  // the run.
  const bool fromFiles = status.builtIn || status.packageInstalled;
  if (fromFiles) {
    engine.SetHostCallback(SnapshotReader(record.files, status.folder));
    const auto entry = record.files.find(PluginFileKey(platform::PathFromUtf8(status.manifest.entry)));
    if (entry != record.files.end()) record.entrySource = entry->second;
  } else {
    engine.SetHostCallback(FolderReader(status.folder));
  }

  std::optional<std::string> failure = engine.CreationError();
  if (!failure) {
    // The context lives in the instance because the engine keeps its address. Most fields point at
    // host or record data, so later changes show through, while the generation and the folders are
    // copies fixed for this run.
    PluginNativeContext& context = record.instance.context;
    context = PluginNativeContext{};
    context.record = &record;
    if (!status.builtIn) context.folder = status.folder;
    context.commands = &status.commands;
    context.notices = &impl.notices;
    context.settings = &record.settings;
    context.saveState = [this] { (void)SaveState(); };
    context.permissions = &status.permissions;
    context.generation = status.generation;
    if (!impl.dataFolder.empty()) context.dataFolder = impl.dataFolder / platform::PathFromUtf8(status.manifest.id);
    // The address of the host's pointer, not the fetcher itself, so a fetcher set later is seen.
    context.fetcher = &impl.fetcher;
    if (fromFiles) context.files = &record.files;
    context.uiLanguage = &impl.uiLanguage;
    context.numberFormat = &impl.numberFormat;
    context.images = &record.instance.images;
    context.nextImageId = &record.instance.nextImageId;
    context.imageCounter = &record.instance.imageCounter;
    context.fileDialogs = &impl.fileDialogRequests;
    context.chosenFiles = &record.instance.chosenFiles;
    context.fileFormats = &status.fileFormats;
    context.network = &impl.network;
    context.timerDue = &record.instance.timerDue;
    context.viewportState = &impl.viewportState;
    context.cameraRequest = &impl.cameraRequest;
    context.pickedItems = &impl.pickedItems;
    context.surfaces = &status.surfaces;
    context.openPanels = &impl.openPanels;
    context.toolRequest = &impl.toolRequest;
    // When nativeIndex is set, its result for this plugin takes the place of the context's
    // address.
    engine.SetPluginIndex(impl.nativeIndex ? impl.nativeIndex(index) : &context);

    const PluginInfo info{status.manifest.id, status.manifest.name, status.manifest.version};
    const Job start = [&engine, &info, &record](Lease& lease, const RunOptions& runOptions) {
      return engine.StartPlugin(lease, runOptions, info, record.entryPath, record.entrySource);
    };
    RunOptions clamped;
    ClampPluginRunOptions(clamped, options);
    // Execute is called directly because RunJob answers some failures by calling StartPlugin,
    // which could make a failing start repeat itself.
    std::expected<void, ScriptError> ran =
        impl.runtime->Execute(taskHost, std::move(clamped), platform::ToUtf8(record.entryPath), start, access);
    if (!ran) failure = std::move(ran.error().message);
  }
  // Removes commands, surfaces and formats that the entry module registered before it failed.
  if (failure) StopPlugin(index);
  return failure;
}

// Runs the job once. After a restart the job isn't repeated, and the caller still receives the
// original failure with a note about the restart.
std::expected<void, ScriptError> PluginHost::RunJob(document::TaskHost& taskHost, std::uint64_t index,
                                                    const RunOptions& options, const Job& job, DocumentAccess access) {
  Impl& impl = *impl_;
  // Charged however the run ends, the restart included.
  struct ChargeToFrame {
    Impl& impl;
    std::int64_t started = impl.steadyNow();
    // The destructor covers every return: a job begun at 1000 and finished, restart included, at
    // 5000 adds 4000 to the time spent.
    ~ChargeToFrame() { impl.frameBudget.spent += impl.steadyNow() - started; }
  } charge{impl};

  PluginRecord& record = impl.Record(index);
  RunOptions clamped;
  ClampPluginRunOptions(clamped, options);
  std::expected<void, ScriptError> ran =
      impl.runtime->Execute(taskHost, std::move(clamped), platform::ToUtf8(record.entryPath), job, access);
  // Only kinds 5 and 6 cost the plugin its engine. Other failures return with the run and its
  // state intact.
  if (ran || (ran.error().kind != 5 && ran.error().kind != 6)) return ran;

  // StartPlugin clears these, so they are saved here and put back even when the restart fails.
  // Otherwise a failing plugin would regain what had been switched off with each restart.
  const bool timersOff = record.timersOff;
  const bool viewportOff = record.viewportOff;
  const bool eventsOff = record.eventsOff;
  std::set<std::string> stoppedSurfaces = record.stoppedSurfaces;
  // A job run as ReadTask restarts under RunBackgroundTask; any other access is passed on
  // unchanged.
  const DocumentAccess restartAccess = access == DocumentAccess::ReadTask ? DocumentAccess::RunBackgroundTask : access;
  std::optional<std::string> restartFailure = StartPlugin(taskHost, index, options, restartAccess);
  record.timersOff = timersOff;
  record.viewportOff = viewportOff;
  record.eventsOff = eventsOff;
  record.stoppedSurfaces = std::move(stoppedSurfaces);
  if (!restartFailure) {
    ran.error().message += "\nThe plugin was restarted, so its earlier state is gone";
  } else {
    record.status.error = restartFailure;
    ran.error().message += "\nThe plugin could not restart: " + *restartFailure;
  }
  return ran;
}

}  // namespace scripting
