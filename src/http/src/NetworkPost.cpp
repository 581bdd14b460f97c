// Posting over the network: the platform's HTTP exchange, ended once the answer's headers
// are in.
#include <chrono>

#include "http/NetworkFetch.h"
#include "http/Transport.h"
#include "http/src/ExchangeText.h"
#include "platform/HttpExchange.h"

namespace http {

// Sends one request as an HTTP POST on the calling thread and returns the status code or an error
// text; the threaded transport runs it in the background. The URL and header checks are the ones
// fetches use, and the body of the answer is discarded because only the status counts.
std::unique_ptr<Transport> MakeThreadedTransport() {
  return std::make_unique<ThreadedTransport>(&PostToNetwork);
}

PostOutcome PostToNetwork(const Request& request) {
  const auto start = std::chrono::steady_clock::now();
  if (auto address = CrackUrl(request.url); !address) return std::unexpected(address.error());
  const Headers headers{{"Content-Type", request.content_type}, {"Accept", "application/json"}};
  if (auto head = CheckRequestHead("POST", headers); !head) return std::unexpected(head.error());
  // Never set, so a post cannot be cancelled from outside. The deadline is what bounds the wait of
  // a caller that joins the send thread.
  const std::atomic<bool> never{false};
  const platform::HttpExchange exchange{
      .method = "POST",
      .url = request.url,
      .headers = headers,
      .body = request.body,
      .deadline = start + request.timeout,
      .maxBodyBytes = 0,
      .responseBody = platform::ResponseBody::Discard,
  };
  auto reply = platform::PerformHttpExchange(exchange, never);
  if (!reply) return std::unexpected(detail::ExchangeErrorText(reply.error(), 0));
  return reply->status;
}

}  // namespace http
