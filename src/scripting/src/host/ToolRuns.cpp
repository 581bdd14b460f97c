// Plugin tools and viewport drawings: tool events delivered to their tools, the tool a plugin
// asked to select, and the drawings of every plugin with viewport hooks, once a frame.
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/JsonText.h"
#include "platform/PathText.h"
#include "plugincontract/PluginShapes.h"
#include "plugincontract/PluginToolEvents.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"
#include "scripting/src/natives/PluginCalls.h"

namespace scripting {
namespace {

// Runs plugin code for tools and viewport overlays and turns the JSON text it returns into typed
// results. RunTools handles its inputs in the order given and leaves out those whose plugin is not
// running or whose run fails. DrawViewport visits the plugins in the frame budget's rotating
// order, reusing a plugin's last overlay when it gets no turn or returns the same text. Both put
// failures in the host's shared notices. Both also look the plugin record up again after a job,
// because a job can replace the instance.
constexpr std::uint32_t kToolAction = 2;
constexpr std::uint32_t kViewportAction = 4;
constexpr std::chrono::milliseconds kViewportTimeLimit{1000};
// Used only in the notices; the size tests compare bytes.
constexpr std::uint64_t kDrawingMebibytes = kPluginDrawingBytes / 1048576;
constexpr const char* kOverlaysOff = "\nIts overlays are off until it is turned off and on again or reloads";

// Both conditions are needed: the jobs below dereference the engine without testing it again.
bool Runs(const PluginRecord& record) { return record.registered && record.instance.engine != nullptr; }

}  // namespace

std::vector<ToolOutput> PluginHost::RunTools(document::TaskHost& taskHost, std::span<const ToolInput> inputs,
                                             const RunOptions& options) {
  Impl& impl = *impl_;
  std::vector<ToolOutput> outputs;
  for (const ToolInput& input : inputs) {
    const std::optional<std::uint64_t> index = impl.Find(input.pluginId);
    // Tested for each input, since an earlier input's job may have changed what is running.
    if (!index || !Runs(impl.Record(*index))) continue;
    SurfaceRequest request;
    request.action = kToolAction;
    request.target = input.toolId;
    request.inputs = plugincontract::ToolEventsToJson(input.events);
    request.mode = static_cast<std::uint32_t>(DocumentAccess::RunQuietTask);
    std::string text;
    // Copied out of the record, because the job uses the name while the record may change.
    const std::string name = platform::ToUtf8(impl.Record(*index).entryPath);
    // The job finds the engine when it runs; a restart replaces the instance.
    const Job job = [&impl, plugin = *index, &request, &text, &name](Lease& lease, const RunOptions& runOptions) {
      text.clear();
      return impl.Record(plugin).instance.engine->Dispatch(lease, runOptions, request, text, name);
    };
    const std::expected<void, ScriptError> ran = RunJob(taskHost, *index, options, job, DocumentAccess::RunQuietTask);
    // Looked up after the job, so the reference is to the record as the job left it.
    const std::string& pluginName = impl.Record(*index).status.manifest.name;
    if (!ran) {
      impl.notices.push_back(pluginName + ": " + ran.error().message);
      continue;
    }
    // Checked before parsing, so oversized output is never parsed. Exactly kPluginDrawingBytes is
    // still accepted.
    if (text.size() > kPluginDrawingBytes) {
      impl.notices.push_back(pluginName + ": its tool drew more than " + std::to_string(kDrawingMebibytes) + " MiB");
      continue;
    }
    std::expected<plugincontract::PluginToolState, std::string> state = plugincontract::ParseToolState(text);
    if (!state) {
      impl.notices.push_back(pluginName + ": its tool drew something malformed: " + state.error());
      continue;
    }
    outputs.push_back({input.pluginId, input.toolId, std::move(*state)});
  }
  return outputs;
}

// The exchange leaves an empty value behind, so each request is handed out once. Moving from an
// optional alone would leave it engaged.
std::optional<PluginToolRequest> PluginHost::TakeToolRequest() { return std::exchange(impl_->toolRequest, {}); }

std::vector<ViewportOutput> PluginHost::DrawViewport(document::TaskHost& taskHost, const RunOptions& options) {
  Impl& impl = *impl_;
  RunOptions lowered = options;
  // A shorter limit from the caller stands: 200 ms stays, while 5000 ms or none becomes 1000 ms.
  if (!lowered.timeLimit || *lowered.timeLimit > kViewportTimeLimit) lowered.timeLimit = kViewportTimeLimit;

  const std::uint64_t count = impl.plugins.size();
  // Indexed by plugin, not by step, so the output order stays put while the drawing order rotates.
  // If three plugins are visited as 1, 2, 0, the results still come out as 0, 1, 2.
  std::vector<std::optional<ViewportOutput>> slots(count);
  SurfaceRequest request;
  request.action = kViewportAction;
  request.mode = static_cast<std::uint32_t>(DocumentAccess::ReadTask);
  for (std::uint64_t step = 0; step < count; ++step) {
    const std::uint64_t index = impl.frameBudget.RotatedIndex(step, count);
    {
      const PluginRecord& record = impl.Record(index);
      if (!Runs(record) || !record.instance.viewportHooks || record.viewportOff) continue;
      if (!impl.frameBudget.TakeTurn(record.status.manifest.id + "\nviewport")) {
        // Without a turn the overlay from an earlier draw stays on show; a plugin that has none
        // leaves its slot empty.
        slots[index] = record.instance.lastOverlay;
        continue;
      }
    }
    std::string text;
    const std::string name = platform::ToUtf8(impl.Record(index).entryPath);
    const Job job = [&impl, index, &request, &text, &name](Lease& lease, const RunOptions& runOptions) {
      text.clear();
      return impl.Record(index).instance.engine->Dispatch(lease, runOptions, request, text, name);
    };
    std::expected<void, ScriptError> ran = RunJob(taskHost, index, lowered, job, DocumentAccess::ReadTask);
    // A time-out or cancel restarted the plugin: its instance is a new one now.
    PluginRecord& record = impl.Record(index);
    const std::string& pluginName = record.status.manifest.name;
    if (!ran) {
      // The document refused, so the whole frame yields no overlays, including slots filled so
      // far.
      if (ran.error().kind == 3) return {};
      std::string notice = pluginName + ": " + ran.error().message;
      // These kinds turn the overlays off, so the plugin is skipped from the next frame on. After
      // any other failure it is tried again.
      if (ran.error().kind == 5 || ran.error().kind == 6) {
        record.viewportOff = true;
        notice += kOverlaysOff;
      }
      impl.notices.push_back(std::move(notice));
      continue;
    }
    if (text.size() > kPluginDrawingBytes) {
      record.viewportOff = true;
      impl.notices.push_back(pluginName + ": its overlays drew more than " + std::to_string(kDrawingMebibytes) +
                             " MiB" + kOverlaysOff);
      continue;
    }
    PluginInstance& instance = record.instance;
    // The same text means the same overlay, so the parsed one is shared again. This also keeps the
    // notices for its `errors` from being added every frame.
    if (instance.lastOverlay && text == instance.lastOverlayJson) {
      slots[index] = instance.lastOverlay;
      continue;
    }
    const std::int64_t started = impl.steadyNow();
    // The plugin's own error strings are reported apart from the overlay itself: they do not turn
    // it off, and entries that are not strings are skipped.
    if (const nlohmann::json parsed = base::ParseJson(text); parsed.is_object()) {
      if (const auto errors = parsed.find("errors"); errors != parsed.end() && errors->is_array()) {
        for (const nlohmann::json& error : *errors) {
          if (error.is_string()) (void)AppendNotice(impl.notices, pluginName + ": " + error.get<std::string>());
        }
      }
    }
    std::expected<plugincontract::PluginViewport, std::string> viewport = plugincontract::ParseOverlay(text);
    if (!viewport) {
      record.viewportOff = true;
      impl.notices.push_back(pluginName + ": its overlays drew something malformed: " + viewport.error() +
                             kOverlaysOff);
    } else {
      instance.lastOverlay =
          ViewportOutput{record.status.manifest.id, record.status.generation,
                         std::make_shared<const plugincontract::PluginViewport>(std::move(*viewport))};
      // Kept together with `lastOverlay` and only after a successful parse, because the comparison
      // above relies on the two belonging to each other.
      instance.lastOverlayJson = std::move(text);
      slots[index] = instance.lastOverlay;
    }
    // The parsing above runs outside the job, so its time is charged to the frame here.
    impl.frameBudget.spent += impl.steadyNow() - started;
  }

  std::vector<ViewportOutput> outputs;
  for (std::optional<ViewportOutput>& slot : slots) {
    if (slot) outputs.push_back(std::move(*slot));
  }
  return outputs;
}

}  // namespace scripting
