// Background HTTP downloads for main-thread code: the request and response records and the
// fetcher interface that runs them and hands back finished results.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace http {

/// Header lines as (name, value) pairs, in sending or receiving order.
using Headers = std::vector<std::pair<std::string, std::string>>;

/// @name Records
struct FetchRequest {
  /// An HTTP token; "HEAD" reads no body. Anything else is sent as the verb unchanged.
  std::string method = "GET";
  std::string url;  ///< UTF-8, an absolute http or https address
  Headers headers;  ///< no name or value may hold CR, LF or NUL
  std::vector<std::uint8_t> body;  ///< empty: no body is sent
  /// Bounds the whole request, from its start to the end of the body.
  std::chrono::milliseconds timeout{30000};
  /// A body beyond this many bytes fails the request; exactly this many succeed.
  std::uint64_t max_response_bytes = 0x4000000;
};

struct FetchResponse {
  std::int32_t status = 0;  ///< any status (3xx, 4xx, 5xx too) is a successful fetch
  Headers headers;          ///< lower-case names, trimmed values; repeated names repeat
  std::vector<std::uint8_t> body;  ///< empty for "HEAD"
};

/// A response, or a short lower-case phrase without a final period ("the request timed out").
using FetchResult = std::expected<FetchResponse, std::string>;

/// Runs one request on a worker thread; must return soon after `cancelled` becomes true and
/// must not throw.
using FetchFunction =
    std::function<FetchResult(const FetchRequest& request, const std::atomic<bool>& cancelled)>;

/// @name The fetcher
/// Called from one thread (the main thread); never blocks on network work.
class Fetcher {
 public:
  virtual ~Fetcher() = default;

  /// Queues `request` and returns its id at once; ids start at 1 and are never reused.
  virtual std::uint64_t Start(FetchRequest request) = 0;
  /// Forgets the request wherever it is; afterwards `TakeCompleted` never yields `id`.
  /// Unknown and already taken ids are ignored.
  virtual void Cancel(std::uint64_t id) = 0;
  /// Every finished result not yet taken, in order of completion; cancelled requests give none.
  virtual std::vector<std::pair<std::uint64_t, FetchResult>> TakeCompleted() = 0;
};

}  // namespace http
