// The multipart body of a report and the service's answer.
#include "http/FeedbackClient.h"

#include <random>
#include <system_error>

#include <fmt/format.h>

#include "platform/Environment.h"

namespace feedback {
namespace {

// Turns a feedback report into a multipart/form-data request, hands it to a transport and turns
// the outcome into something the caller can show. Send builds the body under a fresh boundary and
// marks a post as running; TakeResult is then polled until the transport gives up an outcome,
// which ends that state. While a post is running, further reports are not accepted. Status codes
// become success or an error text in one place, DescribeFeedbackStatus.
void Append(std::vector<std::uint8_t>& body, std::string_view text) {
  body.insert(body.end(), text.begin(), text.end());
}

// The empty line ends the part's header, and the CRLF after the value belongs to the next
// delimiter, so a receiver does not count it as part of the value. The value is copied without
// escaping, which works as long as the boundary does not occur in it.
void AppendTextPart(std::vector<std::uint8_t>& body, std::string_view boundary,
                    std::string_view name, std::string_view value) {
  Append(body, fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n", boundary,
                           name));
  Append(body, value);
  Append(body, "\r\n");
}

// The names and the type go into the header as they are, so the caller must pass text without
// quotes or line breaks; HeaderFileName prepares a file name for this.
void AppendFilePart(std::vector<std::uint8_t>& body, std::string_view boundary,
                    std::string_view name, std::string_view fileName, std::string_view type,
                    const std::vector<std::uint8_t>& bytes) {
  Append(body, fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"{}\""
                           "\r\nContent-Type: {}\r\n\r\n",
                           boundary, name, fileName, type));
  body.insert(body.end(), bytes.begin(), bytes.end());
  Append(body, "\r\n");
}

/// The name as it may stand between quotes in a part header.
std::string HeaderFileName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    // A control character could end the header line and a quote could end the name early, so
    // a"b.skp is sent as a_b.skp. The cast keeps the bytes of UTF-8 names, negative where char is
    // signed, from counting as less than 0x20.
    if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') c = '_';
  }
  return safe.empty() ? "model.skp" : safe;
}

}  // namespace

// The four text parts are written even when their values are empty; the two file parts appear only
// when there are bytes to send.
http::Request BuildMultipartBody(const FeedbackReport& report, std::string_view endpoint,
                                 std::string_view boundary) {
  http::Request request;
  request.url = std::string(endpoint);
  request.content_type = fmt::format("multipart/form-data; boundary={}", boundary);
  std::vector<std::uint8_t>& body = request.body;
  // The extra 1024 bytes leave room for delimiters and part headers. This only saves
  // reallocations; the body still grows if they need more.
  body.reserve(report.message.size() + report.email.size() + report.screenshot_png.size() +
               report.model_file.size() + 1024);
  AppendTextPart(body, boundary, "message", report.message);
  AppendTextPart(body, boundary, "email", report.email);
  AppendTextPart(body, boundary, "platform", report.platform);
  AppendTextPart(body, boundary, "viewport",
                 fmt::format("{}x{}", report.viewport_width, report.viewport_height));
  if (!report.screenshot_png.empty()) {
    AppendFilePart(body, boundary, "screenshot", "screenshot.png", "image/png",
                   report.screenshot_png);
  }
  if (!report.model_file.empty()) {
    AppendFilePart(body, boundary, "model", HeaderFileName(report.model_file_name),
                   "application/octet-stream", report.model_file);
  }
  // The two dashes after the boundary mark the end of the whole body; without them a receiver
  // would wait for another part.
  Append(body, fmt::format("--{}--\r\n", boundary));
  return request;
}

std::string NewBoundary() {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::random_device device;
  std::string boundary = "plenora-";
  // The mask keeps the index within the 16 digits, and 32 of them give 128 random bits, so a clash
  // with the content is not a practical concern. With its prefix the boundary has 40 characters,
  // below the 70 that multipart allows.
  for (int i = 0; i < 32; ++i) boundary += kDigits[device() & 0xF];
  return boundary;
}

std::expected<void, std::string> DescribeFeedbackStatus(std::uint32_t status) {
  if (status >= 200 && status <= 299) return {};
  if (status == 429) return std::unexpected("too many reports were sent recently");
  // Zero is no HTTP status; TakeResult passes it for a number that cannot be one.
  if (status == 0) return std::unexpected("the feedback service could not be reached");
  return std::unexpected(fmt::format("the feedback service answered {}", status));
}

FeedbackClient::FeedbackClient(std::unique_ptr<http::Transport> transport, std::string endpoint)
    : transport_(std::move(transport)), endpoint_(std::move(endpoint)) {}

void FeedbackClient::Send(const FeedbackReport& report) {
  // A report given while another is on its way is dropped, not queued.
  if (sending_) return;
  try {
    transport_->Send(BuildMultipartBody(report, endpoint_, NewBoundary()));
    // Set only once the transport has taken the request: if Send throws, the flag stays false and
    // TakeResult does not wait for an outcome that will never come.
    sending_ = true;
  } catch (const std::system_error&) {
    // No thread for the post; the form stays ready to send again.
  }
}

// The outer optional is empty while nothing is running or the post has not ended; the inner value
// tells success from failure. Each outcome is handed out once, and taking it allows the next Send.
std::optional<std::expected<void, std::string>> FeedbackClient::TakeResult() {
  if (!sending_) return std::nullopt;
  std::optional<http::PostOutcome> outcome = transport_->TakeResult();
  if (!outcome) return std::nullopt;
  sending_ = false;
  if (!*outcome) return std::unexpected(std::move(outcome->error()));
  const long status = **outcome;
  // The range is checked before narrowing, since the cast would wrap: 4294967496 would otherwise
  // turn into 200 and read as success.
  return DescribeFeedbackStatus(status < 0 || status > 0xFFFFFFFFL ? 0u
                                                                   : static_cast<std::uint32_t>(status));
}

FeedbackClient MakeFeedbackClient(std::unique_ptr<http::Transport> transport,
                                  std::string endpoint) {
  return FeedbackClient(std::move(transport), std::move(endpoint));
}

// Gives no client when the variable is not set or no transport could be made, so callers must be
// ready to do without one.
std::optional<FeedbackClient> MakeFeedbackClientFromEnvironment() {
  std::optional<std::string> endpoint = platform::GetEnvironmentVariable("PLENORA_FEEDBACK_URL");
  if (!endpoint) return std::nullopt;
  std::unique_ptr<http::Transport> transport = http::MakeThreadedTransport();
  if (!transport) return std::nullopt;
  return MakeFeedbackClient(std::move(transport), std::move(*endpoint));
}

}  // namespace feedback
