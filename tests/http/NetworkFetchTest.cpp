// Fetching over the network from the local test server: statuses, redirects, headers, body
// limits, time limits, TLS, refused requests and cancelling in every phase.
#include "http/NetworkFetch.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http/support/LocalServer.h"
#include "http/support/Wait.h"

namespace {

using http::FetchRequest;
using http::FetchResult;
using http_testing::SharedServer;

// For the fetches that must run into their time limit.
constexpr auto kShortTimeout = std::chrono::milliseconds(700);
// Ten minutes, far longer than a test waits, so a fetch with this limit that ends early was ended
// by cancelling.
constexpr auto kHangTimeout = std::chrono::milliseconds(600'000);

// Blocks the test's own thread until the fetch ends. The flag is never set, so an answer, an error
// or the request's time limit has to end it.
FetchResult Fetch(const FetchRequest& request) {
  const std::atomic<bool> cancelled{false};
  return http::FetchFromNetwork(request, cancelled);
}

FetchRequest Get(std::string url) {
  FetchRequest request;
  request.url = std::move(url);
  return request;
}

// Gives the first match and compares exactly, so the name must be passed in lower case, the form
// in which response headers are delivered.
std::optional<std::string> HeaderOf(const http::Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

TEST(NetworkFetchTest, Answers) {
  const auto& server = SharedServer();
  // The mode selects how the end of the body is marked: by a length, by chunks or by closing the
  // connection. The limit is the largest size still accepted.
  const auto bytes = [&](int n, const char* mode, std::uint64_t limit) {
    FetchRequest request = Get(server.Url("/bytes/" + std::to_string(n) + "?mode=" + mode));
    request.max_response_bytes = limit;
    return request;
  };
  const auto timed = [](std::string url) {
    FetchRequest request = Get(std::move(url));
    request.timeout = kShortTimeout;
    return request;
  };
  FetchRequest head = Get(server.Url("/headers"));
  head.method = "HEAD";
  // A 307 asks the client to repeat the same method and body at the new address. The check after
  // the loop shows that this does not happen.
  FetchRequest post307 = Get(server.Url("/status/307"));
  post307.method = "POST";
  post307.body = {'r', 'e', 'p', 'o', 'r', 't'};

  struct Row {
    const char* name;
    FetchRequest request;
    std::optional<int> status;  // nullopt: the fetch fails with `error`
    std::string error;
    std::optional<std::size_t> bodyBytes;
  };
  const std::string tooLarge = "the response is larger than 4095 bytes";
  const std::string timedOut = "the request timed out";
  // The same 4096 bytes pass at a limit of 4096 and fail at 4095, whichever way the body ends.
  // Chunks and a closing connection announce no total, so there the bytes have to be counted as
  // they arrive. The lying answer sends only 100 bytes, which would fit, so its announced length
  // alone gets it refused. The trickle delivers a byte every 100 ms: a limit on silence would
  // never expire, so the timeout has to cover the whole request.
  const Row rows[] = {
      {"404", Get(server.Url("/status/404")), 404, "", 10},
      {"503", Get(server.Url("/status/503")), 503, "", 10},
      {"302 not followed", Get(server.Url("/status/302")), 302, "", 10},
      {"307 after a POST not followed", post307, 307, "", 10},
      {"HEAD reads no body", head, 200, "", 0},
      {"limit with a length", bytes(4096, "length", 4096), 200, "", 4096},
      {"limit chunked", bytes(4096, "chunked", 4096), 200, "", 4096},
      {"limit ended by the connection", bytes(4096, "close", 4096), 200, "", 4096},
      {"one byte more with a length", bytes(4096, "length", 4095), std::nullopt, tooLarge, {}},
      {"one byte more chunked", bytes(4096, "chunked", 4095), std::nullopt, tooLarge, {}},
      {"one byte more ended by the connection", bytes(4096, "close", 4095), std::nullopt,
       tooLarge, {}},
      {"a length far beyond the body", bytes(100, "lying", 4095), std::nullopt, tooLarge, {}},
      {"headers then silence", timed(server.Url("/silence")), std::nullopt, timedOut, {}},
      {"connection never answered", timed(server.SilentUrl()), std::nullopt, timedOut, {}},
      {"one byte per 100 ms", timed(server.Url("/trickle")), std::nullopt, timedOut, {}},
      {"ftp address", Get("ftp://127.0.0.1/file"), std::nullopt,
       "only http and https addresses can be fetched", {}},
      {"no scheme", Get("example"), std::nullopt, "the address is not a valid URL", {}},
      {"no host", Get("http://"), std::nullopt, "the address is not a valid URL", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FetchResult result = Fetch(row.request);
    if (!row.status) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), row.error);
      // A failed result holds no response, so the checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->status, *row.status);
    if (row.bodyBytes) {
      EXPECT_EQ(result->body.size(), *row.bodyBytes);
    }
  }
  EXPECT_TRUE(server.RequestsFor("/target").empty());  // no redirect was followed
}

TEST(NetworkFetchTest, BodyAtTheLimitArrivesWhole) {
  const auto& server = SharedServer();
  for (const char* mode : {"length", "chunked", "close"}) {
    SCOPED_TRACE(mode);
    FetchRequest request = Get(server.Url(std::string("/bytes/300000?mode=") + mode));
    request.max_response_bytes = 300000;
    const FetchResult result = Fetch(request);
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(result->body.size(), 300000u);
    // Byte i is i modulo 256, so a piece that is lost, repeated or out of place generally shifts
    // the pattern, which the size alone would not reveal.
    for (std::size_t i = 0; i < result->body.size(); ++i) {
      ASSERT_EQ(result->body[i], static_cast<std::uint8_t>(i % 256)) << "at " << i;
    }
  }
}

TEST(NetworkFetchTest, ResponseHeadersAreLowerCaseTrimmedAndInOrder) {
  const FetchResult result = Fetch(Get(SharedServer().Url("/headers")));
  ASSERT_TRUE(result.has_value()) << result.error();
  // A name that occurs twice stays as two entries in the order received; the values are not
  // joined.
  const http::Headers expected{{"x-mixed-case", "padded value"}, {"x-tabbed", "tabbed value"},
                               {"x-twice", "first"},          {"x-twice", "second"},
                               {"set-cookie", "session=abc"},  {"content-length", "2"}};
  EXPECT_EQ(result->headers, expected);
  const std::string body(result->body.begin(), result->body.end());
  EXPECT_EQ(body, "ok");
}

// The answer's headers are bounded in total, interim answers included: 2,700 lines of 100
// bytes pass every per-line bound and the library's own total, yet exceed ours.
TEST(NetworkFetchTest, HeadersBeyondTheirBoundFailClearly) {
  const std::string tooLarge = "the response headers are larger than 262144 bytes";
  // The total is 256 KiB. 2,500 lines of 100 bytes make 250,000 and fit; 2,700 make 270,000 and do
  // not. The count of 2501 includes one header besides the numbered ones. In the last row 900
  // lines come to only 90,000 bytes, so it can fail only if the interim answers add to the same
  // total.
  const struct {
    const char* name;
    const char* path;
    std::optional<std::size_t> headers;  // answered: the header count; else the failure
  } rows[] = {
      {"under the bound", "/many-headers/2500", 2501},
      {"just over the bound", "/many-headers/2700", std::nullopt},
      {"far over the bound", "/many-headers/5000", std::nullopt},
      {"interim answers count", "/many-headers/900?interim=2", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const FetchResult result = Fetch(Get(SharedServer().Url(row.path)));
    if (row.headers) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->headers.size(), *row.headers);
      EXPECT_EQ(std::string(result->body.begin(), result->body.end()), "ok");
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), tooLarge);
    }
  }
}

TEST(NetworkFetchTest, ParsesRawHeaderBlocks) {
  struct Row {
    const char* name;
    const char* raw;
    http::Headers expected;
  };
  // The parser works on text alone, without a connection. It removes blanks and tabs after the
  // colon but keeps those at the end of a value, accepts a last line without a line break, and
  // lower-cases byte by byte, so the two bytes of a UTF-8 letter stay as they are.
  const Row rows[] = {
      {"status line skipped", "HTTP/1.1 200 OK\r\nA: b\r\n", {{"a", "b"}}},
      {"no colon and empty lines skipped", "\r\nnoise\r\nB:c\r\n\r\n", {{"b", "c"}}},
      {"tabs kept at the end only", "C: \t v \t", {{"c", "v \t"}}},
      {"first colon splits", "D: e: f", {{"d", "e: f"}}},
      {"empty value", "E:", {{"e", ""}}},
      {"only ASCII letters lower-cased", "X-\xC3\x84Z: 1", {{"x-\xC3\x84z", "1"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(http::ParseResponseHeaders(row.raw), row.expected);
  }
}

TEST(NetworkFetchTest, SendsWhatWasAskedAndNothingElse) {
  const auto& server = SharedServer();
  // A cookie set by one answer is never sent with the next request.
  ASSERT_TRUE(Fetch(Get(server.Url("/echo?first"))).has_value());

  FetchRequest request = Get(server.Url("/echo?q=1&name=two#fragment"));
  request.method = "PUT";
  // A header with an empty value must still arrive. Further down, an empty string from Header
  // means present and empty, while no value means absent.
  request.headers = {{"X-One", "1"}, {"X-Empty", ""}, {"X-Two", "2"}};
  request.body = std::vector<std::uint8_t>(3000, 'b');
  const FetchResult result = Fetch(request);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The answer's body is JSON in which the server describes the request it received.
  const auto echo = nlohmann::json::parse(result->body);
  EXPECT_EQ(echo["method"], "PUT");
  EXPECT_EQ(echo["path"], "/echo?q=1&name=two");  // the query arrives, the fragment does not
  EXPECT_EQ(echo["body_bytes"], 3000);

  // The start of the path is enough to find the request, and the query keeps the earlier call to
  // the same page out of the result.
  const auto seen = server.RequestsFor("/echo?q=1");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("User-Agent"), "Plenora");
  EXPECT_EQ(seen[0].Header("X-Empty"), "");
  // HTTP libraries often add headers such as these on their own, for instance Expect with a larger
  // body. Each must be missing because the request did not ask for it.
  EXPECT_FALSE(seen[0].Header("Cookie"));
  EXPECT_FALSE(seen[0].Header("Expect"));
  EXPECT_FALSE(seen[0].Header("Accept"));
  EXPECT_FALSE(seen[0].Header("Content-Type"));
  EXPECT_FALSE(seen[0].Header("Authorization"));
  std::vector<std::string> order;
  // Only the test's own headers are collected, as others may stand between them.
  for (const auto& [name, value] : seen[0].headers) {
    if (name.starts_with("X-")) order.push_back(name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"X-One", "X-Empty", "X-Two"}));
}

TEST(NetworkFetchTest, CredentialsInTheAddressAreNeverSent) {
  const auto& server = SharedServer();
  std::string url = server.Url("/echo?credentials");
  url.replace(url.find("127.0.0.1"), 0, "user:secret@");
  ASSERT_TRUE(Fetch(Get(url)).has_value());
  // The request still reaches the server, so the credentials are dropped and the address is not
  // refused.
  const auto seen = server.RequestsFor("/echo?credentials");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].Header("Authorization"));
}

TEST(NetworkFetchTest, SelfSignedCertificateFailsWithoutStatus) {
  const auto& server = SharedServer();
  const FetchResult result = Fetch(Get(server.SecureUrl("/echo?tls")));
  ASSERT_FALSE(result.has_value());
  // Only the presence of a message is checked, not its wording.
  EXPECT_FALSE(result.error().empty());
  // The connection ends during the handshake, before any HTTP request is sent.
  EXPECT_TRUE(server.RequestsFor("/echo?tls").empty());
}

TEST(NetworkFetchTest, MalformedRequestsAreRefusedUnsent) {
  const auto& server = SharedServer();
  // All rows use one path, so a single look at the server's log after the loop covers them all.
  const auto with = [&](std::string method, http::Headers headers) {
    FetchRequest request = Get(server.Url("/echo?refused"));
    request.method = std::move(method);
    request.headers = std::move(headers);
    return request;
  };
  const std::string badHeader = "a request header holds a line break or a NUL character";
  const std::string badMethod = "the request method is not a valid HTTP token";
  struct Row {
    const char* name;
    FetchRequest request;
    std::string error;
  };
  // A line break in a value or in the method would start a new line of the request, turning one
  // header into two. The NUL row passes its length explicitly, because the literal alone would end
  // after the first letter. A blank and an opening parenthesis are not allowed in an HTTP token,
  // and a token needs at least one character.
  const Row rows[] = {
      {"CR LF in a value", with("GET", {{"X-Note", "a\r\nX-Injected: 1"}}), badHeader},
      {"LF in a name", with("GET", {{"X-\nName", "v"}}), badHeader},
      {"NUL in a value", with("GET", {{"X-Note", std::string("a\0b", 3)}}), badHeader},
      {"space in the method", with("GET /other HTTP/1.1\r\n", {}), badMethod},
      {"empty method", with("", {}), badMethod},
      {"separator in the method", with("GE(T", {}), badMethod},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FetchResult result = Fetch(row.request);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), row.error);
  }
  EXPECT_TRUE(server.RequestsFor("/echo?refused").empty());
}

TEST(NetworkFetchTest, CancelEndsEveryPhase) {
  const auto& server = SharedServer();
  struct Row {
    const char* name;
    std::string url;
    const char* seenPath;  // the request the server must have seen first; nullptr: none
  };
  // The second row takes the port after the last colon of the silent address and speaks TLS to it,
  // so the client waits for a handshake reply that never comes. This needs an address that ends
  // with its port.
  const Row rows[] = {
      {"never answered", server.SilentUrl(), nullptr},
      {"TLS handshake never answered",
       "https://127.0.0.1:" + server.SilentUrl().substr(server.SilentUrl().rfind(':') + 1),
       nullptr},
      {"waiting for the body", server.Url("/silence?cancel"), "/silence?cancel"},
      {"reading a slow body", server.Url("/trickle?cancel"), "/trickle?cancel"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FetchRequest request = Get(row.url);
    request.timeout = kHangTimeout;
    // The flag and the result are shared pointers, and the thread's function copies them along
    // with the request, so it holds no reference to this loop's variables.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<std::optional<FetchResult>>();
    std::thread fetch([=] { *result = http::FetchFromNetwork(request, *cancelled); });
    // Cancelling before the request has arrived would test an earlier phase. Where the server
    // never sees a request there is nothing to wait for, so a short pause gives the connection
    // time to start.
    if (row.seenPath != nullptr) {
      EXPECT_TRUE(server.WaitForRequest(row.seenPath));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    cancelled->store(true);
    // The join has to finish within the helper's bound, and only after it may the result be read,
    // since the thread writes it without a lock.
    EXPECT_TRUE(http_testing::ReturnsWithin([&fetch] { fetch.join(); }));
    ASSERT_TRUE(result->has_value());
    ASSERT_FALSE(result->value().has_value());
    EXPECT_EQ(result->value().error(), "the request was cancelled");
  }
}

TEST(NetworkFetchTest, DestroyingTheFetcherEndsHungRequests) {
  const auto& server = SharedServer();
  auto fetcher = http::MakeWorkerFetcher();
  for (const std::string& url : {server.Url("/silence?destroy"), server.SilentUrl()}) {
    FetchRequest request = Get(url);
    request.timeout = kHangTimeout;
    fetcher->Start(std::move(request));
  }
  // Only this request can be confirmed from the server's side; the other one waits on an address
  // that never answers.
  ASSERT_TRUE(server.WaitForRequest("/silence?destroy"));
  // Destroying the fetcher has to end both running fetches itself, since their own limit is ten
  // minutes away.
  EXPECT_TRUE(http_testing::ReturnsWithin([&fetcher] { fetcher.reset(); }));
}

TEST(NetworkFetchTest, WorkerFetcherDeliversNetworkResults) {
  const auto& server = SharedServer();
  auto fetcher = http::MakeWorkerFetcher();
  const std::uint64_t id = fetcher->Start(Get(server.Url("/status/404")));
  std::vector<std::pair<std::uint64_t, FetchResult>> taken;
  // A finished result is handed over once, so it is kept in a variable outside the lambda.
  // Overwriting it on each poll loses nothing, because polling stops at the first list that is not
  // empty.
  ASSERT_TRUE(http_testing::WaitUntil([&] {
    taken = fetcher->TakeCompleted();
    return !taken.empty();
  }));
  ASSERT_EQ(taken[0].first, id);
  ASSERT_TRUE(taken[0].second.has_value()) << taken[0].second.error();
  EXPECT_EQ(taken[0].second->status, 404);
  EXPECT_EQ(HeaderOf(taken[0].second->headers, "content-length"), "10");
}

TEST(NetworkFetchTest, CrackUrlSplitsAddresses) {
  // The host keeps its capitals, the port follows from the scheme, and the object holds the path
  // and query without the fragment.
  const auto plain = http::CrackUrl("http://Example.org/a/b?x=1#top");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->host, "Example.org");
  EXPECT_EQ(plain->port, 80);
  EXPECT_EQ(plain->object, "/a/b?x=1");
  EXPECT_FALSE(plain->secure);
  // A port in the address replaces the scheme's default, and a missing path becomes a single
  // slash.
  const auto secure = http::CrackUrl("https://127.0.0.1:8443");
  ASSERT_TRUE(secure.has_value());
  EXPECT_EQ(secure->port, 8443);
  EXPECT_EQ(secure->object, "/");
  EXPECT_TRUE(secure->secure);
  EXPECT_EQ(http::CrackUrl("file:///etc/passwd").error(),
            "only http and https addresses can be fetched");
  EXPECT_EQ(http::CrackUrl("http://host/a b").error(), "the address is not a valid URL");
}

}  // namespace
