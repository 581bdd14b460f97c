// Delivering finished plugin requests, one job per response in the plugin's engine, and what
// stopping a plugin or revoking its grant does to its requests.
#include "scripting/src/host/NetworkRequests.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/PathText.h"
#include "scripting/Engine.h"
#include "scripting/PluginHost.h"
#include "scripting/src/host/CatalogReads.h"

namespace scripting {
namespace {

using Finished = std::pair<std::uint64_t, http::FetchResult>;

/// The message the plugin's dispatch entry receives for one finished request.
std::string DeliveryText(const PendingFetch& request, bool closed, const http::FetchResult& result) {
  nlohmann::json input = nlohmann::json::object();
  input["id"] = request.number;
  // Checked before the result, so a closed document gives only the id and this flag, even when the
  // fetch failed or came back with a status.
  if (closed) {
    input["closed"] = true;
  } else if (!result) {
    input["error"] = result.error();
  } else {
    nlohmann::json headers = nlohmann::json::array();
    // Each header becomes a two-element array, such as ["etag", "x"], so repeated names all
    // survive in their order.
    for (const auto& [name, value] : result->headers) headers.push_back({name, value});
    input["headers"] = std::move(headers);
    input["status"] = result->status;
  }
  // Header values and error texts can hold bytes that are not UTF-8. The replace handler writes
  // U+FFFD for them, where the default handler would throw.
  return input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void StopRequests(PluginHost::Impl& impl, std::string_view pluginId) {
  PluginNetwork& network = impl.network;
  // The predicate cancels as it erases. A result already waiting in finishedRequests stays there,
  // and PollRequests drops it because its id is no longer in flight.
  std::erase_if(network.requestsInFlight, [&](const auto& entry) {
    if (entry.second.pluginId != pluginId) return false;
    if (impl.ownedFetcher) impl.ownedFetcher->Cancel(entry.first);
    return true;
  });
  std::erase_if(network.responseBodies, [&](const auto& entry) { return entry.first.first == pluginId; });
}

void RevokeRequests(PluginHost::Impl& impl, std::string_view pluginId) {
  if (impl.fetcher == nullptr) return;
  PluginNetwork& network = impl.network;
  for (const auto& [id, request] : network.requestsInFlight) {
    if (request.pluginId != pluginId) continue;
    impl.fetcher->Cancel(id);
    // An id keeps one queued entry: a result that had arrived but was not delivered gives way to
    // the failure. PollRequests looks at this queue before the fetcher's new completions.
    std::erase_if(network.finishedRequests, [id](const Finished& entry) { return entry.first == id; });
    network.finishedRequests.emplace_back(id, std::unexpected("the permission was revoked"));
  }
}

// Returns true when a plugin received a message or the catalog's answer was taken. Results that
// are dropped or put back for later don't count.
bool PluginHost::PollRequests(document::TaskHost& taskHost, const RunOptions& options) {
  Impl& impl = *impl_;
  if (!impl.ownedFetcher) return false;
  PluginNetwork& network = impl.network;
  // The queue is emptied first, so entries put back inside the loop wait for the next poll and are
  // not met again in this one.
  std::vector<Finished> entries = std::exchange(network.finishedRequests, {});
  for (Finished& entry : impl.ownedFetcher->TakeCompleted()) entries.push_back(std::move(entry));

  RunOptions lowered = options;
  const std::chrono::milliseconds most(kDeliveryTimeLimitMs);
  // A missing or longer limit becomes kDeliveryTimeLimitMs; a shorter one from the caller stays.
  if (!lowered.timeLimit || *lowered.timeLimit > most) lowered.timeLimit = most;

  bool delivered = false;
  for (Finished& entry : entries) {
    // The catalog read shares the fetcher but has no entry in requestsInFlight, so the lookup
    // below would discard its answer.
    if (TakeCatalogAnswer(impl, entry.first, entry.second)) {
      delivered = true;
      continue;
    }
    const auto found = network.requestsInFlight.find(entry.first);
    if (found == network.requestsInFlight.end()) continue;
    // A copy, because the job erases the map entry and then still needs the plugin id, number and
    // model id.
    const PendingFetch request = found->second;
    const std::optional<std::uint64_t> index = impl.Find(request.pluginId);
    // StartPlugin raises the generation, so a request made by run 2 is dropped once run 3 has
    // begun, as is one whose plugin has no engine.
    if (!index || !impl.Record(*index).instance.engine || impl.Record(*index).status.generation != request.generation) {
      network.requestsInFlight.erase(found);
      continue;
    }
    // Without a turn the entry goes back to the queue and its request stays in flight, so a later
    // poll can try again.
    if (!impl.frameBudget.TakeTurn(request.pluginId + "\nfetch")) {
      network.finishedRequests.push_back(std::move(entry));
      continue;
    }
    // The job finds the engine when it runs: a restart replaces it.
    const std::string name = platform::ToUtf8(impl.Record(*index).entryPath);
    const Job deliver = [&impl, &network, &entry, &request, &name, plugin = *index](
                            Lease& lease, const RunOptions& runOptions) -> std::optional<ScriptError> {
      // Erased inside the job, not before it, so a job that is refused before it begins leaves the
      // request in place for the retry below.
      network.requestsInFlight.erase(entry.first);
      const bool closed = lease.task.model.GetId() != request.modelId;
      const std::string text = DeliveryText(request, closed, entry.second);
      // The body travels outside the JSON message, under the plugin id and request number, and is
      // held only while the delivery runs.
      if (!closed && entry.second) {
        network.responseBodies.insert_or_assign({request.pluginId, request.number}, std::move(entry.second->body));
      }
      Engine& engine = *impl.Record(plugin).instance.engine;
      engine.SetDispatching(closed);
      std::string result;
      std::optional<ScriptError> failure =
          engine.Dispatch(lease, runOptions, SurfaceRequest{7, "", text, 0}, result, name);
      engine.SetDispatching(false);
      return failure;
    };
    std::expected<void, ScriptError> ran =
        RunJob(taskHost, *index, lowered, deliver, DocumentAccess::RunBackgroundTask);
    // Kind 3 is the document's refusal to run the job, so the result is queued again and no notice
    // is given.
    if (!ran && ran.error().kind == 3) {
      network.finishedRequests.push_back(std::move(entry));
      continue;
    }
    network.responseBodies.erase({request.pluginId, request.number});
    delivered = true;
    // Any other failure counts as delivered: the plugin isn't sent the message again, and the user
    // gets a notice.
    if (!ran) impl.notices.push_back(impl.Record(*index).status.manifest.name + ": " + ran.error().message);
  }
  return delivered;
}

}  // namespace scripting
