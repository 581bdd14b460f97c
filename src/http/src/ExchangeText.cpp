// Error phrases of network exchanges.
#include "http/src/ExchangeText.h"

#include <fmt/format.h>

namespace http::detail {

// Maps each failure kind to a lower-case phrase: fixed text for most, a byte count for the two
// size failures, and the error's own detail for a network failure.
std::string ExchangeErrorText(const platform::ExchangeError& error, std::uint64_t limit) {
  switch (error.failure) {
    case platform::ExchangeFailure::Cancelled:
      return "the request was cancelled";
    case platform::ExchangeFailure::TimedOut:
      return "the request timed out";
    case platform::ExchangeFailure::BodyTooLarge:
      return fmt::format("the response is larger than {} bytes", limit);
    case platform::ExchangeFailure::HeadersTooLarge:
      return fmt::format("the response headers are larger than {} bytes",
                         platform::kMaxResponseHeaderBytes);
    case platform::ExchangeFailure::NotAUrl:
      return kNotAUrl;
    case platform::ExchangeFailure::NotHttp:
      return kNotHttp;
    case platform::ExchangeFailure::Network:
      // An empty detail gets a general phrase, so that the message is not blank.
      return error.detail.empty() ? std::string("the request failed") : error.detail;
  }
  // Reached only when the value matches no case above.
  return error.detail;
}

}  // namespace http::detail
