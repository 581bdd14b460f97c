// The feedback service client: one user report as a multipart form, and its answer as
// success or a short message.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/Transport.h"

namespace feedback {

struct FeedbackReport {
  std::string message;
  std::string email;  ///< may be empty
  std::string platform;
  std::uint32_t viewport_width = 0;  ///< of the captured screenshot; 0 without one
  std::uint32_t viewport_height = 0;
  std::vector<std::uint8_t> screenshot_png;  ///< empty for none
  std::vector<std::uint8_t> model_file;      ///< empty for none
  std::string model_file_name;               ///< no folders
};

/// The request for `report`: a POST of "multipart/form-data" to `endpoint` with the parts
/// "message", "email", "platform", "viewport", then "screenshot" and "model" when present.
[[nodiscard]] http::Request BuildMultipartBody(const FeedbackReport& report,
                                               std::string_view endpoint,
                                               std::string_view boundary);

/// "plenora-" and 32 random lower-case hexadecimal digits.
[[nodiscard]] std::string NewBoundary();

/// Success for 2xx, otherwise the user's short message for the status.
[[nodiscard]] std::expected<void, std::string> DescribeFeedbackStatus(std::uint32_t status);

class FeedbackClient {
 public:
  FeedbackClient(std::unique_ptr<http::Transport> transport, std::string endpoint);

  /// Starts sending `report` unless one is in flight; returns at once.
  void Send(const FeedbackReport& report);
  /// The outcome of the report in flight once it has arrived; empty before.
  [[nodiscard]] std::optional<std::expected<void, std::string>> TakeResult();
  [[nodiscard]] bool IsSending() const { return sending_; }

 private:
  std::unique_ptr<http::Transport> transport_;
  std::string endpoint_;
  bool sending_ = false;
};

[[nodiscard]] FeedbackClient MakeFeedbackClient(std::unique_ptr<http::Transport> transport,
                                                std::string endpoint);

/// A client for PLENORA_FEEDBACK_URL, or none when it is not set (there is no built-in
/// address).
[[nodiscard]] std::optional<FeedbackClient> MakeFeedbackClientFromEnvironment();

}  // namespace feedback
