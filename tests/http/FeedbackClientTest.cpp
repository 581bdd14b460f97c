// The feedback client: the multipart body byte for byte and as Python's email parser splits
// it, the boundary, the answers, and one report in flight at a time.
#include "http/FeedbackClient.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "document/Sha256.h"
#include "support/ScratchFolder.h"
#include "http/support/FakeTransport.h"
#include "http/support/LocalServer.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The view's length decides how much is copied. A plain literal ends at its first NUL, so content
// with a NUL inside has to come as a std::string built with an explicit length.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The contents hold line breaks, a NUL and a line that begins like a delimiter, so they only
// survive if the body copies them unchanged. The quote in the file name is the one character here
// that must not reach the body as it is.
feedback::FeedbackReport FullReport() {
  feedback::FeedbackReport report;
  report.message = "The \"Push\" tool\r\nfroze.";
  report.email = "me@example.org";
  report.platform = "linux";
  report.viewport_width = 1600;
  report.viewport_height = 900;
  report.screenshot_png = Bytes("\x89PNG\r\n--not-a-boundary");
  report.model_file = Bytes(std::string("M\0\r\nZ", 5));
  report.model_file_name = "ho\"use.plen";
  return report;
}

TEST(FeedbackClientTest, BodyByteForByte) {
  const http::Request request =
      feedback::BuildMultipartBody(FullReport(), "http://feedback.invalid/feedback", "plenora-B");
  EXPECT_EQ(request.url, "http://feedback.invalid/feedback");
  EXPECT_EQ(request.content_type, "multipart/form-data; boundary=plenora-B");
  EXPECT_EQ(request.timeout, std::chrono::milliseconds(60000));
  // The line break before each delimiter belongs to the delimiter and not to the content, which is
  // why the message's own line break stays inside its part and one more follows the last byte. The
  // closing delimiter has two extra dashes. The file name's quote arrives as an underscore, since
  // it would otherwise end the quoted name early.
  const std::string expected = std::string(
      "--plenora-B\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\n"
      "The \"Push\" tool\r\nfroze.\r\n"
      "--plenora-B\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\nme@example.org\r\n"
      "--plenora-B\r\nContent-Disposition: form-data; name=\"platform\"\r\n\r\nlinux\r\n"
      "--plenora-B\r\nContent-Disposition: form-data; name=\"viewport\"\r\n\r\n1600x900\r\n"
      "--plenora-B\r\nContent-Disposition: form-data; name=\"screenshot\"; "
      "filename=\"screenshot.png\"\r\nContent-Type: image/png\r\n\r\n"
      "\x89PNG\r\n--not-a-boundary\r\n"
      "--plenora-B\r\nContent-Disposition: form-data; name=\"model\"; filename=\"ho_use.plen\""
      "\r\nContent-Type: application/octet-stream\r\n\r\n") +
      std::string("M\0\r\nZ", 5) + "\r\n--plenora-B--\r\n";
  // Both sides are compared with their lengths, so the NUL in the model does not cut the
  // comparison short.
  EXPECT_EQ(std::string(request.body.begin(), request.body.end()), expected);
}

TEST(FeedbackClientTest, TextPartsOnlyAndFileNames) {
  feedback::FeedbackReport report;
  report.message = "hi";
  report.platform = "linux";
  // Without a screenshot and a model their parts are left out altogether, while an empty e-mail
  // and a viewport of 0x0 are still sent as parts.
  const http::Request plain = feedback::BuildMultipartBody(report, "u", "b");
  EXPECT_EQ(std::string(plain.body.begin(), plain.body.end()),
            "--b\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nhi\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\n\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"platform\"\r\n\r\nlinux\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"viewport\"\r\n\r\n0x0\r\n--b--\r\n");

  // An empty name falls back to a fixed one. A quote, a backslash and a control byte each become
  // one underscore, and the bytes of a UTF-8 letter pass unchanged.
  const std::pair<const char*, const char*> names[] = {
      {"", "model.skp"}, {"a\"b", "a_b"}, {"a\\b\x01.skp", "a_b_.skp"}, {"h\xC3\xBCtte.plen",
       "h\xC3\xBCtte.plen"}};
  for (const auto& [name, header] : names) {
    // One byte of content is enough to make the model part appear.
    report.model_file = Bytes("x");
    report.model_file_name = name;
    const http::Request request = feedback::BuildMultipartBody(report, "u", "b");
    const std::string body(request.body.begin(), request.body.end());
    EXPECT_NE(body.find(fmt::format("name=\"model\"; filename=\"{}\"\r\n", header)),
              std::string::npos)
        << name;
  }
}

TEST(FeedbackClientTest, PythonsEmailParserSplitsTheBody) {
  // The fixed seed gives the same 200,000 bytes on every run, so a failure can be repeated.
  std::mt19937 random(3);
  feedback::FeedbackReport report = FullReport();
  report.model_file.resize(200000);
  for (std::uint8_t& byte : report.model_file) byte = static_cast<std::uint8_t>(random());
  report.model_file_name = "big model.plen";
  const http::Request request = feedback::BuildMultipartBody(report, "u", feedback::NewBoundary());

  const testing_support::ScratchFolder scratch("plenora-multipart");
  const fs::path& folder = scratch.path();
  std::ofstream(folder / "body.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(request.body.data()),
             static_cast<std::streamsize>(request.body.size()));
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  // The content type holds a semicolon and a space. Without the single quotes the shell would end
  // the command there and the script would never see the boundary.
  const std::string command = fmt::format(
      "python3 '{}/tests/http/support/split_multipart.py' '{}' '{}' > '{}'",
      source ? source : ".", (folder / "body.bin").string(), request.content_type,
      (folder / "parts.jsonl").string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::vector<json> parts;
  std::ifstream in(folder / "parts.jsonl");
  for (std::string line; std::getline(in, line);) parts.push_back(json::parse(line));
  // Must hold before the loop and the checks below, which index up to the sixth part.
  ASSERT_EQ(parts.size(), 6u);
  // The script reports a digest of each part, so binary content can be compared through lines of
  // JSON.
  const auto sha = [](const std::vector<std::uint8_t>& bytes) {
    return util::Sha256Hex(std::span<const std::uint8_t>(bytes));
  };
  const std::string names[] = {"message", "email", "platform", "viewport", "screenshot", "model"};
  for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i]["name"], names[i]);
  // The digest covers the message's CRLF, so a converted line ending would fail here.
  EXPECT_EQ(parts[0]["sha256"], sha(Bytes(report.message)));
  EXPECT_EQ(parts[3]["sha256"], sha(Bytes("1600x900")));
  EXPECT_EQ(parts[4]["filename"], "screenshot.png");
  EXPECT_EQ(parts[4]["type"], "image/png");
  EXPECT_EQ(parts[4]["sha256"], sha(report.screenshot_png));
  EXPECT_EQ(parts[5]["filename"], "big model.plen");
  EXPECT_EQ(parts[5]["type"], "application/octet-stream");
  EXPECT_EQ(parts[5]["bytes"], report.model_file.size());
  EXPECT_EQ(parts[5]["sha256"], sha(report.model_file));
}

TEST(FeedbackClientTest, BoundariesAreFreshAndWellFormed) {
  const std::regex form("plenora-[0-9a-f]{32}");
  const std::string a = feedback::NewBoundary();
  const std::string b = feedback::NewBoundary();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  // Eight characters of prefix and 32 hexadecimal digits.
  EXPECT_EQ(a.size(), 40u);
  EXPECT_NE(a, b);
}

TEST(FeedbackClientTest, Answers) {
  struct Case {
    http::PostOutcome outcome;
    std::optional<std::string> error;
  };
  // Any status from 200 to 299 counts as sent. 429 has a text of its own, other codes are named in
  // the message, and status 0 stands for no answer at all. A transport's own error text is passed
  // on unchanged.
  const Case cases[] = {
      {200, std::nullopt},
      {204, std::nullopt},
      {299, std::nullopt},
      {429, "too many reports were sent recently"},
      {503, "the feedback service answered 503"},
      {404, "the feedback service answered 404"},
      {0, "the feedback service could not be reached"},
      {std::unexpected(std::string("the request timed out")), "the request timed out"},
  };
  for (const Case& c : cases) {
    // The log is shared with the transport, so the answer can be queued here before the client
    // takes the transport over.
    auto log = std::make_shared<http_testing::FakeTransportLog>();
    log->answers.push_back(c.outcome);
    feedback::FeedbackClient client(std::make_unique<http_testing::FakeTransport>(log), "u");
    EXPECT_FALSE(client.TakeResult().has_value());  // nothing in flight
    client.Send(FullReport());
    // The result has two layers: the outer optional is empty while nothing has finished, and the
    // inner value tells success from failure. The fake has its answer ready, so one call is enough
    // and no polling is needed.
    const auto result = client.TakeResult();
    ASSERT_TRUE(result.has_value());
    if (c.error) {
      ASSERT_FALSE(result->has_value());
      EXPECT_EQ(result->error(), *c.error);
    } else {
      EXPECT_TRUE(result->has_value());
    }
    EXPECT_FALSE(client.IsSending());
  }
}

TEST(FeedbackClientTest, OneReportInFlightReachesTheServer) {
  const http_testing::LocalServer server;
  feedback::FeedbackClient client(http::MakeThreadedTransport(), server.Url("/status/204"));
  client.Send(FullReport());
  client.Send(FullReport());  // ignored while the first is in flight
  std::optional<std::expected<void, std::string>> result;
  // Polls for up to 2000 × 5 ms, about ten seconds, and stops at the first result.
  for (int i = 0; i < 2000 && !result; ++i) {
    result = client.TakeResult();
    if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(result.has_value());
  // The streamed error() is evaluated only if the expectation fails, which matters because a
  // successful result has no error to read.
  EXPECT_TRUE(result->has_value()) << result->error();
  const auto seen = server.RequestsFor("/status/204");
  // A single request on the server shows that the second Send was dropped and not queued.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].Header("Content-Type").value_or("").rfind("multipart/form-data; boundary=plenora-", 0),
            0u);
  EXPECT_EQ(seen[0].bodyBytes,
            feedback::BuildMultipartBody(FullReport(), "u", std::string(40, 'b')).body.size());
}

}  // namespace
