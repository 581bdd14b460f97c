// Plugin timers: the per-frame step that runs the due timers of every running plugin, one
// timers job each, in the frame budget's rotating order.
#include <chrono>
#include <string>
#include <utility>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {
namespace {

constexpr std::chrono::milliseconds kTimersTimeLimit{1000};
constexpr std::uint32_t kTimersAction = 3;

}  // namespace

bool PluginHost::RunTimers(document::TaskHost& taskHost, const RunOptions& options) {
  Impl& impl = *impl_;
  RunOptions lowered = options;
  if (!lowered.timeLimit || *lowered.timeLimit > kTimersTimeLimit) lowered.timeLimit = kTimersTimeLimit;
  // One reading for every plugin of the frame.
  const std::int64_t now = impl.steadyNow();

  SurfaceRequest request;
  request.action = kTimersAction;
  request.mode = static_cast<std::uint32_t>(DocumentAccess::RunBackgroundTask);

  bool ran = false;
  const std::uint64_t count = impl.plugins.size();
  for (std::uint64_t step = 0; step < count; ++step) {
    const std::uint64_t index = impl.frameBudget.RotatedIndex(step, count);
    const PluginRecord& record = impl.Record(index);
    if (!record.instance.engine || record.timersOff || !record.instance.timerDue || *record.instance.timerDue > now) {
      continue;
    }
    if (!impl.frameBudget.TakeTurn(record.status.manifest.id + "\ntimers")) continue;
    const std::string name = platform::ToUtf8(record.entryPath);
    // The job finds the engine when it runs, and nothing below keeps `record`: a time-out
    // restarts the plugin and replaces its instance and native context.
    const Job timers = [&impl, index, &request, &name](Lease& lease, const RunOptions& runOptions) {
      std::string ignored;
      return impl.Record(index).instance.engine->Dispatch(lease, runOptions, request, ignored, name);
    };
    std::expected<void, ScriptError> job = RunJob(taskHost, index, lowered, timers, DocumentAccess::RunBackgroundTask);
    if (!job && job.error().kind == 3) break;  // the document refused: every timer waits for a later frame
    ran = true;
    if (job) continue;
    PluginRecord& after = impl.Record(index);
    std::string notice = after.status.manifest.name + ": " + job.error().message;
    if (job.error().kind == 5 || job.error().kind == 6) {
      after.timersOff = true;
      notice += "\nIts timers are off until it is turned off and on again or reloads";
    }
    impl.notices.push_back(std::move(notice));
  }
  return ran;
}

}  // namespace scripting
