// Plugins that make network requests: a fetcher that keeps what it was handed and finishes
// requests only when the test says so, and plugin folders that declare network hosts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "http/Fetch.h"
#include "scripting/PluginRecord.h"

namespace scripting_testing {

/// Keeps every request started, in order, and finishes them as the test asks; a cancelled
/// request is never finished, as the fetcher interface promises.
class RecordingFetcher : public http::Fetcher {
 public:
  struct State {
    std::vector<std::pair<std::uint64_t, http::FetchRequest>> started;
    std::vector<std::uint64_t> cancelled;
    std::vector<std::pair<std::uint64_t, http::FetchResult>> finished;  ///< not taken yet
  };

  explicit RecordingFetcher(State& state) : state_(state) {}

  std::uint64_t Start(http::FetchRequest request) override {
    const std::uint64_t id = ++lastId_;
    state_.started.emplace_back(id, std::move(request));
    return id;
  }
  void Cancel(std::uint64_t id) override {
    state_.cancelled.push_back(id);
    std::erase_if(state_.finished, [id](const auto& entry) { return entry.first == id; });
  }
  std::vector<std::pair<std::uint64_t, http::FetchResult>> TakeCompleted() override {
    return std::exchange(state_.finished, {});
  }

 private:
  State& state_;
  std::uint64_t lastId_ = 0;
};

/// Finishes the started request `id` with `status` and `body` (a response) in `state`.
inline void Finish(RecordingFetcher::State& state, std::uint64_t id, std::int32_t status, std::string body = "",
                   http::Headers headers = {}) {
  if (std::ranges::find(state.cancelled, id) != state.cancelled.end()) return;
  state.finished.emplace_back(id, http::FetchResponse{status, std::move(headers), {body.begin(), body.end()}});
}

/// The manifest of plugin `id` named "Plugin <id>" that declares the network hosts `hosts`.
inline std::string NetworkManifest(const std::string& id, const std::vector<std::string>& hosts) {
  std::string list;
  for (const std::string& host : hosts) list += (list.empty() ? "\"" : ",\"") + host + "\"";
  return R"({"id":")" + id + R"(","name":"Plugin )" + id +
         R"(","version":"1.0","apiVersion":1,"permissions":{"network":[)" + list + "]}}";
}

}  // namespace scripting_testing
