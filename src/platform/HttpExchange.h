// One HTTP exchange over the network, carried out on the calling thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// @name Addresses
/// An absolute http or https address split into what a connection needs.
struct HttpAddress {
  std::string host;        ///< the host name; an IPv6 literal keeps its brackets
  std::uint16_t port = 0;  ///< the address's own port, else 80 for http and 443 for https
  std::string object;      ///< path and query as requested ("/" for an empty path)
  bool secure = false;     ///< https
};

enum class AddressError {
  NotAUrl,  ///< the text is no absolute address (no scheme, no host, spaces, control bytes)
  NotHttp,  ///< a well-formed address of another scheme
};

/// Splits `url`. User names, passwords and fragments are dropped: they are never sent.
[[nodiscard]] std::expected<HttpAddress, AddressError> SplitHttpAddress(std::string_view url);

/// @name Exchanges
/// What happens to the body of the answer.
enum class ResponseBody {
  Keep,     ///< read it up to `maxBodyBytes` (nothing is read for the method "HEAD")
  Discard,  ///< the exchange ends with the answer's headers; the body is never read
};

/// One request. The connection verifies TLS peers against the system's certificate store,
/// speaks only http and https, follows no redirect, keeps no cookie, sends no credential of its
/// own and takes its proxy from the environment ("http_proxy", "https_proxy", "no_proxy").
/// `method` must be an HTTP token and no header may hold CR, LF or NUL: callers check them.
struct HttpExchange {
  std::string_view method;
  std::string_view url;
  std::span<const std::pair<std::string, std::string>> headers;  ///< sent in this order
  std::span<const std::uint8_t> body;                            ///< empty: none is sent
  std::chrono::steady_clock::time_point deadline;  ///< the whole exchange ends by then
  std::uint64_t maxBodyBytes = 0;                  ///< a longer answer body fails
  ResponseBody responseBody = ResponseBody::Keep;
};

/// The most header bytes (status lines and header lines with their line ends, interim 1xx
/// answers included) that one exchange accepts; more fail with `HeadersTooLarge`.
inline constexpr std::uint64_t kMaxResponseHeaderBytes = 256 * 1024;

/// The final answer (interim 1xx answers are skipped).
struct HttpReply {
  long status = 0;
  /// Its status line and header lines as received, each ending in "\r\n".
  std::string rawHeaders;
  std::vector<std::uint8_t> body;
};

enum class ExchangeFailure {
  Cancelled,     ///< the cancel flag was seen set
  TimedOut,      ///< the deadline passed
  BodyTooLarge,  ///< the body, or its announced length, exceeds `maxBodyBytes`
  HeadersTooLarge,  ///< the answers' headers exceed `kMaxResponseHeaderBytes`
  NotAUrl,       ///< as `AddressError::NotAUrl`; nothing was sent
  NotHttp,       ///< as `AddressError::NotHttp`; nothing was sent
  Network,       ///< any other failure; `detail` holds the library's short text
};

struct ExchangeError {
  ExchangeFailure failure = ExchangeFailure::Network;
  std::string detail;
};

/// Runs `exchange` to its end. `cancelled` is read without a lock, often enough that a set flag
/// ends the exchange in any phase (name lookup, connecting, TLS, waiting, reading) within
/// about 50 ms; the deadline is kept as closely. Nothing of a failed exchange is kept.
[[nodiscard]] std::expected<HttpReply, ExchangeError> PerformHttpExchange(
    const HttpExchange& exchange, const std::atomic<bool>& cancelled);

}  // namespace platform
