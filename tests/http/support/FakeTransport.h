// A transport for tests: keeps every request it is given and answers only when told to.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "http/Transport.h"

namespace http_testing {

/// What the test sees of a `FakeTransport` after handing the transport itself away.
struct FakeTransportLog {
  std::vector<http::Request> sent;
  std::deque<http::PostOutcome> answers;  ///< handed out one per TakeResult, oldest first
  bool answer_every_post = true;          ///< answer 200 at once when no answer is queued
};

class FakeTransport final : public http::Transport {
 public:
  explicit FakeTransport(std::shared_ptr<FakeTransportLog> log) : log_(std::move(log)) {}
  void Send(http::Request request) override {
    log_->sent.push_back(std::move(request));
    waiting_ = true;
  }
  std::optional<http::PostOutcome> TakeResult() override {
    if (!waiting_) return std::nullopt;
    if (!log_->answers.empty()) {
      waiting_ = false;
      http::PostOutcome outcome = std::move(log_->answers.front());
      log_->answers.pop_front();
      return outcome;
    }
    if (!log_->answer_every_post) return std::nullopt;
    waiting_ = false;
    return http::PostOutcome(200);
  }

 private:
  std::shared_ptr<FakeTransportLog> log_;
  bool waiting_ = false;
};

}  // namespace http_testing
