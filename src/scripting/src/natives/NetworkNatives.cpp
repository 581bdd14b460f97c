// Network requests of plugins: fetch checks the address, the host's grant, the method, the
// headers and the body before anything reaches the fetcher; takeResponseBody hands over the
// body a delivery job holds.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/JsonText.h"
#include "http/Fetch.h"
#include "scripting/PluginNetwork.h"
#include "scripting/PluginPermissionChecks.h"
#include "scripting/src/natives/PluginCalls.h"
#include "scripting/src/natives/Readers.h"

namespace scripting {
namespace {

// Compared exactly, without folding case, so "get" is refused while "GET" passes.
constexpr std::array<std::string_view, 7> kMethods = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
// Entries must be lower case, because AddHeader looks up the lowered name.
constexpr std::array<std::string_view, 6> kForbiddenHeaders = {
    "host", "content-length", "connection", "transfer-encoding", "expect", "upgrade"};

// Accepts the characters HTTP allows in a header name, but letters only in lower case: the name
// must go through LowerAscii first.
bool IsHeaderNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+.^_`|~-").find(c) != std::string_view::npos;
}

// Changes only A to Z, whatever the locale. Other bytes stay as they are, so a name with non-ASCII
// letters fails the character test.
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

/// Throws the PermissionError for a host the plugin may not reach now.
void RequireHost(const PluginNativeContext& plugin, const std::string& host) {
  // The current grant decides. The manifest is consulted only after a refusal, to choose the
  // error.
  if (plugin.permissions != nullptr && AllowsHost(*plugin.permissions, host)) return;
  const bool declared = plugin.record != nullptr && AllowsHost(plugin.record->status.manifest.permissions, host);
  if (!declared) {
    throw MakePermissionError(fmt::format(
        "This plugin may not connect to {}; add it to \"network\" in the permissions of its plugin.json", host));
  }
  // Reached when the manifest names the host but the current grant doesn't cover it.
  RequirePermission(plugin, false, "network");
}

/// One header of the request, checked.
void AddHeader(http::Headers& headers, const std::string& name, const nlohmann::json& value) {
  // Values other than strings travel as compact JSON text: 5 becomes "5" and true becomes "true".
  // The replace handler keeps dump from throwing on invalid UTF-8.
  std::string text = value.is_string() ? value.get<std::string>()
                                       : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::string lower = LowerAscii(name);
  // A line break in the value would end the header early and turn the rest into another line of
  // the request.
  if (lower.empty() || !std::ranges::all_of(lower, IsHeaderNameCharacter) ||
      text.find_first_of("\r\n") != std::string::npos) {
    throw MakeTypeError(fmt::format("'{}' is not a header a request can carry", name));
  }
  if (std::ranges::find(kForbiddenHeaders, lower) != kForbiddenHeaders.end()) {
    throw MakeTypeError(fmt::format("Plugins can't set the {} header", name));
  }
  // The name goes out as the plugin wrote it; the lowered copy serves the checks only.
  headers.emplace_back(name, std::move(text));
}

/// The headers of the JSON text: an object's members in byte order of their names, an
/// array's elements named by their index, any other value as one item without a name.
http::Headers ReadHeaders(const std::string& text) {
  // The size is tested before parsing, so oversized text costs no parse.
  RequireAtMost(text, kMaxRequestHeadersBytes, "Headers");
  const nlohmann::json parsed = base::ParseJson(text);
  if (parsed.is_discarded()) throw MakeTypeError("Headers must be JSON values");
  http::Headers headers;
  if (parsed.is_object()) {
    for (const auto& [name, value] : parsed.items()) AddHeader(headers, name, value);
  } else if (parsed.is_array()) {
    // The list ["a", "b"] becomes header 0 with value a and header 1 with value b.
    for (std::size_t i = 0; i < parsed.size(); ++i) AddHeader(headers, std::to_string(i), parsed[i]);
  } else {
    // AddHeader refuses an empty name, so a bare value such as 5 ends in its TypeError.
    AddHeader(headers, "", parsed);
  }
  return headers;
}

std::vector<std::uint8_t> ReadBody(const Call& call) {
  const JSValueConst value = call.Arg(3);
  if (JS_IsUndefined(value) || JS_IsNull(value)) return {};
  const auto tooLarge = [] {
    return MakeRangeError(fmt::format("A request body may hold at most {} bytes", kMaxRequestBodyBytes));
  };
  if (JS_IsString(value)) {
    const std::string text = call.ArgString(3);
    // The limit counts bytes of the converted string, not script characters.
    if (text.size() > kMaxRequestBodyBytes) throw tooLarge();
    return {text.begin(), text.end()};
  }
  const ByteView bytes = ArgByteArray(call, 3);
  if (bytes.size > kMaxRequestBodyBytes) throw tooLarge();
  // The request outlives this call, so it needs its own copy of the script's bytes.
  return bytes.Copy();
}

}  // namespace

namespace natives {

JSValue Fetch(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "make network requests");
  std::expected<FetchUrl, std::string> address = CheckFetchUrl(call.ArgString(1));
  if (!address) throw MakeTypeError(std::move(address.error()));
  // The host is checked before the fetcher, so a plugin without the grant gets the permission
  // error even where no requests can be made.
  RequireHost(plugin, address->host);
  http::Fetcher* fetcher = plugin.fetcher != nullptr ? *plugin.fetcher : nullptr;
  if (fetcher == nullptr || plugin.network == nullptr) {
    throw ScriptException{4, "This build of Plenora can't make network requests"};
  }
  PluginNetwork& network = *plugin.network;
  const std::string pluginId = plugin.record != nullptr ? plugin.record->status.manifest.id : std::string();
  // Requests are counted by plugin id and generation; a plugin already at the limit is refused
  // before its method, headers or body are read.
  if (network.InFlight(pluginId, plugin.generation) >= kMaxRequestsInFlight) {
    throw MakeRangeError(fmt::format("A plugin may have at most {} requests in flight", kMaxRequestsInFlight));
  }

  http::FetchRequest request;
  request.timeout = std::chrono::milliseconds(kRequestTimeoutMs);
  request.max_response_bytes = kMaxResponseBodyBytes;
  request.method = call.ArgString(0);
  if (std::ranges::find(kMethods, request.method) == kMethods.end()) {
    throw MakeTypeError(fmt::format("Plugins can't send {} requests", request.method));
  }
  request.url = std::move(address->url);
  request.headers = ReadHeaders(call.ArgString(2));
  request.body = ReadBody(call);

  // Taken only after the checks above, so a refused request uses up no number.
  const std::uint64_t number = ++plugin.nextRequestId;
  // Filled in before Start, so a failure while collecting these values leaves nothing sent.
  const PendingFetch pending{pluginId, plugin.generation, number, call.ModelOf().GetId()};
  const std::uint64_t id = fetcher->Start(std::move(request));
  // Filed under the fetcher's id, while the script gets the plugin's own number; the pending entry
  // links the two.
  network.requestsInFlight.emplace(id, pending);
  return call.MakeNumber(static_cast<double>(number));
}

JSValue TakeResponseBody(Call& call) {
  const PluginNativeContext& plugin = CallingPlugin(call, "read responses");
  const double number = call.ArgNumber(0);
  // Request numbers are whole and below 2^53; anything else matches none.
  if (plugin.network == nullptr || plugin.record == nullptr || !(number >= 0 && number <= 9007199254740992.0)) {
    return JS_NULL;
  }
  auto& bodies = plugin.network->responseBodies;
  // The key includes the plugin's id, so a number used by another plugin finds nothing here.
  const auto found = bodies.find({plugin.record->status.manifest.id, static_cast<std::uint64_t>(number)});
  if (found == bodies.end()) return JS_NULL;
  JSValue buffer = JS_NewArrayBufferCopy(call.Context(), found->second.data(), found->second.size());
  // The body is dropped only once the copy exists. If the copy fails, it stays for another try;
  // after a success, a second call returns null.
  if (!JS_IsException(buffer)) bodies.erase(found);
  return buffer;
}

}  // namespace natives
}  // namespace scripting
