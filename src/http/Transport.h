// Posting request bodies to a service on a send thread and collecting only the status.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace http {

/// @name Records
struct Request {
  std::string url;           ///< UTF-8, an absolute http or https address
  std::string content_type;  ///< the "Content-Type" value; no CR, LF or NUL
  std::vector<std::uint8_t> body;
  /// Bounds the whole post, so a send never outlasts it.
  std::chrono::milliseconds timeout{60000};
};

/// The HTTP status (any status), or the error phrase of the fetch functions.
using PostOutcome = std::expected<long, std::string>;
using PostFunction = std::function<PostOutcome(const Request& request)>;

/// @name The transport
/// Called from one thread (the sender's).
class Transport {
 public:
  virtual ~Transport() = default;
  /// Posts `request` on a new thread, after waiting for the previous send to end.
  virtual void Send(Request request) = 0;
  /// The outcome of the last finished send, once; empty while it runs or when already taken.
  virtual std::optional<PostOutcome> TakeResult() = 0;
};

/// Runs each send on a thread of its own; at most one send runs and one outcome waits (a
/// later outcome replaces one never taken). The destructor waits for a running send, which
/// its timeout bounds.
class ThreadedTransport final : public Transport {
 public:
  explicit ThreadedTransport(PostFunction post);
  ~ThreadedTransport() override;
  ThreadedTransport(const ThreadedTransport&) = delete;
  ThreadedTransport& operator=(const ThreadedTransport&) = delete;

  /// Throws the standard resource-deadlock error when called from the send thread itself and
  /// the thread-start error when no thread can be started (the request is then dropped).
  void Send(Request request) override;
  std::optional<PostOutcome> TakeResult() override;

 private:
  PostFunction post_;
  std::thread thread_;
  std::mutex mutex_;  // guards result_
  std::optional<PostOutcome> result_;
};

/// A `ThreadedTransport` whose post function is `PostToNetwork`. Starts no thread.
[[nodiscard]] std::unique_ptr<Transport> MakeThreadedTransport();

/// One synchronous POST with "Content-Type" and "Accept: application/json"; the answer's body
/// is never read. Verifies TLS, follows no redirect, sends no cookie or credential. Throws
/// nothing.
[[nodiscard]] PostOutcome PostToNetwork(const Request& request);

}  // namespace http
