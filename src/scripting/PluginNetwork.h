// Plugin network requests: the one address check that plugin requests and the catalog address
// go through, the limits of a plugin's requests, and the host's record of the requests in
// flight, the finished ones waiting for delivery and the bodies a delivery job may take.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/Fetch.h"

namespace scripting {

/// @name Addresses
/// @{

/// An address that passed the check.
struct FetchUrl {
  /// What is sent: the scheme, `host`, then the path and query as written (at least "/"),
  /// never a fragment.
  std::string url;
  /// The lower-case host name, then ":" and the port when it is not the scheme's default;
  /// network permissions are matched against it.
  std::string host;

  bool operator==(const FetchUrl&) const = default;
};

/// Checks an http or https address and rebuilds it from its checked parts, so that what is
/// sent names exactly the host that was checked. The error is a sentence for the plugin.
[[nodiscard]] std::expected<FetchUrl, std::string> CheckFetchUrl(std::string_view address);

/// @}
/// @name Limits of a plugin run's requests
/// @{
inline constexpr std::uint64_t kMaxRequestsInFlight = 8;
inline constexpr std::uint64_t kMaxRequestBodyBytes = 268435456;
inline constexpr std::uint64_t kMaxResponseBodyBytes = 67108864;
inline constexpr std::uint64_t kMaxRequestHeadersBytes = 65536;
inline constexpr std::int64_t kRequestTimeoutMs = 30000;
/// The most time one delivery job may take.
inline constexpr std::int64_t kDeliveryTimeLimitMs = 1000;
/// @}

/// One request in flight, by the fetcher's id.
struct PendingFetch {
  std::string pluginId;
  std::uint64_t generation = 0;  ///< the plugin's generation when it was sent
  std::uint64_t number = 0;      ///< the request number the plugin's code received
  std::uint64_t modelId = 0;     ///< the model the sending call ran against

  bool operator==(const PendingFetch&) const = default;
};

/// The host's record of plugin requests (the fetcher itself is the host's), reached by the
/// natives through their plugin's context. Used on the application thread only.
struct PluginNetwork {
  std::map<std::uint64_t, PendingFetch> requestsInFlight;
  /// Bodies by {plugin id, request number}; one exists only while its delivery job runs.
  std::map<std::pair<std::string, std::uint64_t>, std::vector<std::uint8_t>> responseBodies;
  /// Finished requests a poll could not deliver yet, in the order they are offered again.
  std::vector<std::pair<std::uint64_t, http::FetchResult>> finishedRequests;

  /// How many requests of `pluginId` in `generation` are in flight.
  [[nodiscard]] std::uint64_t InFlight(std::string_view pluginId, std::uint64_t generation) const;
};

}  // namespace scripting
