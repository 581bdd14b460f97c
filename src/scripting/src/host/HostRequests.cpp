// Item deletion and the small exchanges between the host and the application: picked items,
// the view state, camera requests, origins, image stamps and lookups, and the settings made at
// start-up.
#include <nlohmann/json.hpp>

#include <utility>

#include "http/Fetch.h"
#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/HostImpl.h"

namespace scripting {
namespace {

// Carries small exchanges between the application and its plugins. Deleting items is the one that
// runs plugin code, as a job given to the job runner; the rest store or read values in the host's
// record. Origins tie work to a plugin's generation and a model, so that a later check can tell
// whether that plugin has restarted or another model is open.
constexpr std::uint32_t kDeleteItemsAction = 5;

std::unexpected<ScriptError> Refusal(std::string message) {
  return std::unexpected(ScriptError{4, std::move(message), std::nullopt});
}

}  // namespace

// Hands the item ids to the plugin as a JSON array, such as ["a","b"], and leaves the deletion to
// its code. Refusals before the run add no notice, while a failed run adds one and also returns
// its error. An empty list is still dispatched, as "[]".
std::expected<void, ScriptError> PluginHost::DeleteItems(document::TaskHost& taskHost, std::string_view pluginId,
                                                         std::uint64_t generation,
                                                         std::span<const std::string> itemIds,
                                                         const RunOptions& options) {
  Impl& impl = *impl_;
  const std::optional<std::uint64_t> index = impl.Find(pluginId);
  if (!index || !impl.Record(*index).registered || !impl.Record(*index).instance.engine) {
    return Refusal("No plugin '" + std::string(pluginId) + "' is running");
  }
  const PluginRecord& record = impl.Record(*index);
  // Item ids given out by an earlier run of the plugin may mean something else to the new one, so
  // a changed generation stops the call here.
  if (record.status.generation != generation) {
    return Refusal(record.status.manifest.name + " restarted, so its items were left alone");
  }
  nlohmann::json ids = nlohmann::json::array();
  for (const std::string& id : itemIds) ids.push_back(id);
  SurfaceRequest request;
  request.action = kDeleteItemsAction;
  // Invalid UTF-8 in an id is replaced, where the library's default would throw.
  request.inputs = ids.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  request.mode = static_cast<std::uint32_t>(DocumentAccess::RunTask);
  const Job job = [&impl, plugin = *index, &request, name = platform::ToUtf8(record.entryPath)](
                      Lease& lease, const RunOptions& runOptions) {
    std::string ignored;
    return impl.Record(plugin).instance.engine->Dispatch(lease, runOptions, request, ignored, name);
  };
  std::expected<void, ScriptError> ran = RunJob(taskHost, *index, options, job, DocumentAccess::RunTask);
  if (!ran) impl.notices.push_back(impl.Record(*index).status.manifest.name + ": " + ran.error().message);
  return ran;
}

void PluginHost::SetPickedItems(std::vector<PickedItem> items) { impl_->pickedItems = std::move(items); }

void PluginHost::SetViewportState(const ViewportState& state) { impl_->viewportState = state; }

// Taking the request also empties it, so a second call returns nothing until a plugin asks again.
std::optional<PluginCameraRequest> PluginHost::TakeCameraRequest() { return std::exchange(impl_->cameraRequest, {}); }

// Generation 0 marks a plugin that is unknown or not running; the model id is stored as given.
PluginOrigin PluginHost::OriginOf(std::string_view pluginId, std::uint64_t modelId) const {
  PluginOrigin origin{std::string(pluginId), 0, modelId};
  if (const std::optional<std::uint64_t> index = impl_->Find(pluginId)) {
    const PluginRecord& record = *impl_->plugins[*index];
    if (record.registered && record.instance.engine) origin.generation = record.status.generation;
  }
  return origin;
}

// The test for 0 is needed because an origin made while the plugin was stopped would otherwise
// equal a fresh one made while it is still stopped.
bool PluginHost::IsCurrent(const PluginOrigin& origin, std::uint64_t modelId) const {
  if (origin.modelId != modelId || origin.generation == 0) return false;
  const PluginOrigin now = OriginOf(origin.pluginId, modelId);
  return now.generation == origin.generation;
}

std::uint64_t PluginHost::ImageStamp(std::string_view pluginId) const {
  const std::optional<std::uint64_t> index = impl_->Find(pluginId);
  if (!index) return 0;
  const PluginRecord& record = *impl_->plugins[*index];
  // The generation fills the upper 32 bits and the image counter the lower 32, so either one
  // changing changes the stamp. Generation 3 with counter 5 gives 3 * 4294967296 + 5 =
  // 12884901893. The mask keeps a large counter from spilling into the generation.
  return (record.status.generation << 32) | (record.instance.imageCounter & 0xFFFFFFFFu);
}

// Returns shared ownership, so a caller's bitmap stays alive after the plugin's map lets go of it.
// An unknown plugin or handle gives null.
std::shared_ptr<const drawing::ImageBitmap> PluginHost::FindImage(std::string_view pluginId,
                                                                  std::string_view handle) const {
  const std::optional<std::uint64_t> index = impl_->Find(pluginId);
  if (!index) return nullptr;
  const PluginImageMap& images = impl_->plugins[*index]->instance.images;
  const auto found = images.find(handle);
  return found == images.end() ? nullptr : found->second;
}

void PluginHost::SetFetcher(std::unique_ptr<http::Fetcher> fetcher) {
  // The assignment destroys the fetcher owned before, so the raw pointer must be refreshed
  // straight after it. Passing null leaves the host with no fetcher.
  impl_->ownedFetcher = std::move(fetcher);
  impl_->fetcher = impl_->ownedFetcher.get();
}

void PluginHost::SetUiLanguage(std::string language) { impl_->uiLanguage = std::move(language); }

void PluginHost::SetNumberFormat(NumberFormat format) { impl_->numberFormat = std::move(format); }

}  // namespace scripting
