// Fetching over the network: the request is checked, carried out by the platform's HTTP
// exchange and its answer turned into a response.
#include "http/NetworkFetch.h"

#include <algorithm>
#include <chrono>

#include "http/WorkerFetcher.h"
#include "http/src/ExchangeText.h"
#include "platform/HttpExchange.h"

namespace http {
namespace {

// Carries out one HTTP fetch on the calling thread and reports failures as text in the result.
// FetchFromNetwork checks the URL, the method and the headers before the network is touched, runs
// the platform's exchange under a single deadline, and splits the raw header block of the reply
// into name and value pairs. MakeWorkerFetcher hands that function to a WorkerFetcher.
bool IsTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool HoldsLineBreakOrNul(std::string_view text) {
  // The length is given explicitly because a view made from the literal alone would end at the NUL
  // and not search for it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Works on ASCII letters only, so the result does not depend on the locale.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::unique_ptr<Fetcher> MakeWorkerFetcher() {
  return std::make_unique<WorkerFetcher>(&FetchFromNetwork);
}

std::expected<UrlParts, std::string> CrackUrl(std::string_view url) {
  auto address = platform::SplitHttpAddress(url);
  if (!address) {
    return std::unexpected(address.error() == platform::AddressError::NotHttp ? detail::kNotHttp
                                                                              : detail::kNotAUrl);
  }
  return UrlParts{std::move(address->host), address->port, std::move(address->object),
                  address->secure};
}

std::expected<void, std::string> CheckRequestHead(std::string_view method,
                                                  const Headers& headers) {
  // The emptiness test is needed because all_of holds for an empty range.
  if (method.empty() || !std::ranges::all_of(method, IsTokenCharacter)) {
    return std::unexpected("the request method is not a valid HTTP token");
  }
  for (const auto& [name, value] : headers) {
    // A line break inside a name or value could end the header early and start another one in the
    // request.
    if (HoldsLineBreakOrNul(name) || HoldsLineBreakOrNul(value)) {
      return std::unexpected("a request header holds a line break or a NUL character");
    }
  }
  return {};
}

// Names come out in lower case, so lookups can compare them directly. Repeated headers stay
// separate entries in the order they arrived.
Headers ParseResponseHeaders(std::string_view raw) {
  Headers headers;
  while (!raw.empty()) {
    const std::size_t end = raw.find("\r\n");
    const std::string_view line = raw.substr(0, end);
    // A last line without CRLF is taken whole; npos + 2 would wrap round to 1 and cut the text in
    // the wrong place.
    raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 2);
    const std::size_t colon = line.find(':');
    // A status line is skipped by its prefix, as its reason phrase could hold a colon and pass for
    // a header.
    if (line.empty() || colon == std::string_view::npos || line.starts_with("HTTP/")) continue;
    std::string name(line.substr(0, colon));
    std::ranges::transform(name, name.begin(), LowerAscii);
    std::string_view value = line.substr(colon + 1);
    // For a value of blanks only the search gives npos; min turns that into the full length and
    // the value becomes empty.
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    headers.emplace_back(std::move(name), std::string(value));
  }
  return headers;
}

FetchResult FetchFromNetwork(const FetchRequest& request, const std::atomic<bool>& cancelled) {
  // Taken before the checks, so the timeout covers the whole call.
  const auto start = std::chrono::steady_clock::now();
  // Only the verdict is used here; the exchange gets the complete URL.
  if (auto address = CrackUrl(request.url); !address) return std::unexpected(address.error());
  if (auto head = CheckRequestHead(request.method, request.headers); !head) {
    return std::unexpected(head.error());
  }
  const platform::HttpExchange exchange{
      .method = request.method,
      .url = request.url,
      .headers = request.headers,
      .body = request.body,
      .deadline = start + request.timeout,
      .maxBodyBytes = request.max_response_bytes,
      .responseBody = platform::ResponseBody::Keep,
  };
  auto reply = platform::PerformHttpExchange(exchange, cancelled);
  if (!reply) {
    return std::unexpected(detail::ExchangeErrorText(reply.error(), request.max_response_bytes));
  }
  // A reply with any status is a response, not an error; judging a 404 is left to the caller.
  return FetchResponse{static_cast<std::int32_t>(reply->status),
                       ParseResponseHeaders(reply->rawHeaders), std::move(reply->body)};
}

}  // namespace http
