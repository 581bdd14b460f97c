// Requests carried out over the network on the calling thread, the fetcher bound to them, and
// the address and header helpers that the transport shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "http/Fetch.h"

namespace http {

/// @name The network fetcher
/// A `WorkerFetcher` whose fetch function is `FetchFromNetwork`. Starts no thread; never null.
[[nodiscard]] std::unique_ptr<Fetcher> MakeWorkerFetcher();

/// One complete request. The timeout bounds the whole exchange; `cancelled` ends it in any
/// phase with "the request was cancelled". TLS is always verified; redirects are returned,
/// not followed; no cookies or credentials are sent. A malformed method or header fails
/// before anything is sent. Throws nothing.
[[nodiscard]] FetchResult FetchFromNetwork(const FetchRequest& request,
                                           const std::atomic<bool>& cancelled);

/// @name Shared steps
/// The parts of an http or https address.
struct UrlParts {
  std::string host;
  std::uint16_t port = 0;  ///< the address's own, else 80 for http and 443 for https
  std::string object;      ///< path and query as requested
  bool secure = false;     ///< https
};

/// "the address is not a valid URL" or "only http and https addresses can be fetched" on
/// failure.
[[nodiscard]] std::expected<UrlParts, std::string> CrackUrl(std::string_view url);

/// Refuses a method that is no HTTP token ("the request method is not a valid HTTP token")
/// and a header name or value holding CR, LF or NUL ("a request header holds a line break or
/// a NUL character"), so that nothing can add lines to a request.
[[nodiscard]] std::expected<void, std::string> CheckRequestHead(std::string_view method,
                                                                const Headers& headers);

/// The header lines of a raw block ("\r\n" between lines): status lines, empty lines and
/// lines without ':' are skipped; names are lower-cased (ASCII letters), values lose the
/// spaces and tabs at their start and the spaces at their end.
[[nodiscard]] Headers ParseResponseHeaders(std::string_view raw);

}  // namespace http
