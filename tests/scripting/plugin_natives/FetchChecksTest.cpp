// What fetch checks before a request reaches the fetcher: the address check and its rebuilt
// address, the host against the grant and the declaration, the method, the headers and the
// body, and the limit of requests in flight; called straight, with arguments a plugin's
// prelude would never pass.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "NetworkRun.h"
#include "PluginRun.h"
#include "scripting/PluginNetwork.h"

namespace {

using scripting_testing::NativeCallTest;
using scripting_testing::RecordingFetcher;

constexpr const char* kUserName = "URLs with user names, passwords or IP version 6 addresses can't be fetched";
constexpr const char* kSpaces = "URLs can't hold spaces, control characters or backslashes; encode them";
constexpr const char* kScheme = "Plugins fetch only http:// and https:// URLs";

struct AddressRow {
  const char* address;
  const char* url;   ///< null: refused
  const char* host;  ///< the checked host, or the refusal's sentence
};

const AddressRow kAddresses[] = {
    {"HTTPS://LocalHost:443/a/b?c=d#frag", "https://localhost/a/b?c=d", "localhost"},
    {"http://localhost:0080", "http://localhost/", "localhost"},
    {"http://localhost:8080/x", "http://localhost:8080/x", "localhost:8080"},
    {"https://Example.COM:80/", "https://example.com:80/", "example.com:80"},
    {"http://localhost:443/", "http://localhost:443/", "localhost:443"},
    {"http://localhost?x=1", "http://localhost/?x=1", "localhost"},
    {"http://localhost#top", "http://localhost/", "localhost"},
    {"http://127.0.0.1:5000/", "http://127.0.0.1:5000/", "127.0.0.1:5000"},
    {"http://a-b.c0.test/%41\xC3\xA9", "http://a-b.c0.test/%41\xC3\xA9", "a-b.c0.test"},
    // The query keeps what looks like another authority; the rebuilt address gets its own "/".
    {"http://127.0.0.1:41000?@127.0.0.1:42000/", "http://127.0.0.1:41000/?@127.0.0.1:42000/", "127.0.0.1:41000"},
    {"http://127.0.0.1:41000/?@127.0.0.1:42000/", "http://127.0.0.1:41000/?@127.0.0.1:42000/", "127.0.0.1:41000"},
    {"http://localhost/a#b c", "http://localhost/a", "localhost"},
    {"http://localhost:0/", nullptr, "'0' is not a port"},
    {"http://localhost:65536/", nullptr, "'65536' is not a port"},
    {"http://localhost:123456/", nullptr, "'123456' is not a port"},
    {"http://localhost:/", nullptr, "'' is not a port"},
    {"http://localhost:8o/", nullptr, "'8o' is not a port"},
    {"http://localhost:65535/", "http://localhost:65535/", "localhost:65535"},
    {"http://user@localhost/", nullptr, kUserName},
    {"http://user:secret@localhost/", nullptr, kUserName},
    {"http://[::1]/", nullptr, kUserName},
    {"http://localhost\\/x", nullptr, kUserName},
    {"http://localhost/a b", nullptr, kSpaces},
    {"http://localhost/a #b", nullptr, kSpaces},
    {"http://localhost/a\\b", nullptr, kSpaces},
    {"http://localhost/a\x7F", nullptr, kSpaces},
    {"http://localhost/a\tb", nullptr, kSpaces},
    {"ftp://localhost/", nullptr, kScheme},
    {"https:/x", nullptr, kScheme},
    {"localhost/", nullptr, kScheme},
    {"http://", nullptr, "'' is not a host name"},
    {"http:///x", nullptr, "'' is not a host name"},
    {"http://a_b.test/", nullptr, "'a_b.test' is not a host name"},
    {"http://localhost./", nullptr, "'localhost.' is not a host name"},
    {"http://Bad_Host:80/", nullptr, "'Bad_Host:80' is not a host name"},
    {"http://a..b/", nullptr, "'a..b' is not a host name"},
    {"http://-a.test/", nullptr, "'-a.test' is not a host name"},
    {"http://a-.test/", nullptr, "'a-.test' is not a host name"},
    {"http://local host/", nullptr, "'local host' is not a host name"},
};

TEST(CheckFetchUrl, AcceptsAndRebuildsOrRefusesWithTheSentence) {
  for (const AddressRow& row : kAddresses) {
    SCOPED_TRACE(row.address);
    const auto checked = scripting::CheckFetchUrl(row.address);
    if (row.url == nullptr) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error(), row.host);
    } else {
      ASSERT_TRUE(checked) << checked.error();
      EXPECT_EQ(checked->url, row.url);
      EXPECT_EQ(checked->host, row.host);
    }
  }
  // A NUL byte is a control character, not the end of the address.
  const auto withNul = scripting::CheckFetchUrl(std::string_view("http://localhost/a\0b", 20));
  ASSERT_FALSE(withNul);
  EXPECT_EQ(withNul.error(), kSpaces);
}

/// Direct calls of fetch from a plugin that declares several hosts and was granted some.
class FetchNativeTest : public NativeCallTest {
 protected:
  void SetUp() override {
    NativeCallTest::SetUp();
    record_.status.manifest.id = "net";
    record_.status.manifest.name = "Net";
    record_.status.manifest.permissions.network = {"granted.test", "*.svc.test", "declared.test", "localhost:8080"};
    granted_.network = {"granted.test", "*.svc.test", "localhost:8080"};
    plugin_.record = &record_;
    plugin_.permissions = &granted_;
    plugin_.generation = 3;
    plugin_.fetcher = &fetcherInUse_;
    plugin_.network = &network_;
    state_.plugin = &plugin_;
    state_.lease = &lease_;
  }

  /// The error of fetch with these arguments (a JavaScript array text), or none.
  std::optional<scripting::ScriptException> Refusal(const std::string& arguments) {
    return CallNative("fetch", arguments).error;
  }

  scripting_testing::FakeTaskHost host_;
  document::DocumentTask task_{host_.Model(), host_.Selection(), host_.Context(), nullptr};
  std::string output_;
  scripting::Lease lease_{task_, output_, false};
  scripting::PluginRecord record_;
  scripting::PluginPermissions granted_;
  scripting::PluginNativeContext plugin_;
  scripting::PluginNetwork network_;
  RecordingFetcher::State fetched_;
  RecordingFetcher fetcher_{fetched_};
  http::Fetcher* fetcherInUse_ = &fetcher_;
};

TEST_F(FetchNativeTest, RefusesWithThePartsMessagesBeforeAnythingIsSent) {
  struct Row {
    const char* arguments;
    std::uint32_t kind;
    const char* message;
  };
  const Row rows[] = {
      {R"(["GET", "ftp://granted.test/", "{}", null])", 0, kScheme},
      {R"(["GET", "http://other.test/", "{}", null])", 5,
       "This plugin may not connect to other.test; add it to \"network\" in the permissions of its plugin.json"},
      {R"(["GET", "http://svc.test/", "{}", null])", 5,
       "This plugin may not connect to svc.test; add it to \"network\" in the permissions of its plugin.json"},
      {R"(["GET", "http://api.svc.test:8443/", "{}", null])", 5,
       "This plugin may not connect to api.svc.test:8443; add it to \"network\" in the permissions of its "
       "plugin.json"},
      {R"(["GET", "http://localhost/", "{}", null])", 5,
       "This plugin may not connect to localhost; add it to \"network\" in the permissions of its plugin.json"},
      {R"(["GET", "http://declared.test/", "{}", null])", 5,
       "Net needs the \"network\" permission, which you can grant in Extensions > Manage Extensions"},
      {R"(["get", "http://granted.test/", "{}", null])", 0, "Plugins can't send get requests"},
      {R"(["CONNECT", "http://granted.test/", "{}", null])", 0, "Plugins can't send CONNECT requests"},
      {R"(["GET", "http://granted.test/", "{nope", null])", 0, "Headers must be JSON values"},
      {R"(["GET", "http://granted.test/", "{\"Host\": \"other.test\"}", null])", 0,
       "Plugins can't set the Host header"},
      {R"(["GET", "http://granted.test/", "{\"Content-Length\": 1}", null])", 0,
       "Plugins can't set the Content-Length header"},
      {R"(["GET", "http://granted.test/", "{\"TRANSFER-ENCODING\": \"x\"}", null])", 0,
       "Plugins can't set the TRANSFER-ENCODING header"},
      {R"(["GET", "http://granted.test/", "{\"X Test\": \"1\"}", null])", 0,
       "'X Test' is not a header a request can carry"},
      {R"(["GET", "http://granted.test/", "{\"X-Test\": \"a\\nInjected: 1\"}", null])", 0,
       "'X-Test' is not a header a request can carry"},
      {R"(["GET", "http://granted.test/", "{\"X-Test\": \"a\\r\"}", null])", 0,
       "'X-Test' is not a header a request can carry"},
      {R"(["GET", "http://granted.test/", "{\"\": \"a\"}", null])", 0, "'' is not a header a request can carry"},
      {R"(["GET", "http://granted.test/", "\"just text\"", null])", 0, "'' is not a header a request can carry"},
      {R"(["GET", "http://granted.test/", "{}", 5])", 0, "Expected a Uint8Array or ArrayBuffer"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const auto refused = Refusal(row.arguments);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, row.kind);
    EXPECT_EQ(refused->message, row.message);
  }
  EXPECT_TRUE(fetched_.started.empty());
  EXPECT_TRUE(network_.requestsInFlight.empty());

  // Without a fetcher nothing can be sent, after the host checks.
  fetcherInUse_ = nullptr;
  const auto noFetcher = Refusal(R"(["GET", "http://granted.test/", "{}", null])");
  ASSERT_TRUE(noFetcher);
  EXPECT_EQ(noFetcher->kind, 4u);
  EXPECT_EQ(noFetcher->message, "This build of Plenora can't make network requests");
  EXPECT_EQ(Refusal(R"(["GET", "http://other.test/", "{}", null])")->kind, 5u);
}

TEST_F(FetchNativeTest, SendsTheCheckedRequestAndRecordsItsOrigin) {
  const Outcome sent = CallNative(
      "fetch",
      R"(["POST", "HTTP://API.svc.test/a?b=c#d", "{\"X-Test\": 1, \"b\": true, \"a\": {\"k\": [1]}, \"x-test\": \"two\"}", "h\u00e9"])");
  ASSERT_FALSE(sent.error) << sent.error->message;
  ASSERT_EQ(fetched_.started.size(), 1u);
  const http::FetchRequest& request = fetched_.started[0].second;
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "http://api.svc.test/a?b=c");
  // Names in byte order as written, both cases of one name kept; values as text.
  const http::Headers expected = {{"X-Test", "1"}, {"a", R"({"k":[1]})"}, {"b", "true"}, {"x-test", "two"}};
  EXPECT_EQ(request.headers, expected);
  EXPECT_EQ(request.body, (std::vector<std::uint8_t>{'h', 0xC3, 0xA9}));
  EXPECT_EQ(request.timeout, std::chrono::milliseconds(30000));
  EXPECT_EQ(request.max_response_bytes, 67108864u);
  ASSERT_EQ(network_.requestsInFlight.size(), 1u);
  EXPECT_EQ(network_.requestsInFlight.begin()->first, fetched_.started[0].first);
  EXPECT_EQ(network_.requestsInFlight.begin()->second, (scripting::PendingFetch{"net", 3, 1, host_.Model().GetId()}));

  // An array's elements are named by their index; a host with a port is matched with it.
  ASSERT_FALSE(CallNative("fetch", R"(["GET", "http://localhost:8080/", "[\"v\"]", null])").error);
  EXPECT_EQ(fetched_.started.back().second.headers, (http::Headers{{"0", "v"}}));
  EXPECT_TRUE(fetched_.started.back().second.body.empty());
  EXPECT_EQ(network_.requestsInFlight.rbegin()->second.number, 2u);
}

TEST_F(FetchNativeTest, HoldsEightRequestsOfTheRunInFlight) {
  // Two of an earlier run of the plugin and one of another plugin do not count.
  network_.requestsInFlight[100] = {"net", 2, 1, 1};
  network_.requestsInFlight[101] = {"net", 2, 2, 1};
  network_.requestsInFlight[102] = {"other", 3, 1, 1};
  for (int i = 0; i < 8; ++i) {
    ASSERT_FALSE(CallNative("fetch", R"(["GET", "http://granted.test/", "{}", null])").error) << i;
  }
  const auto ninth = Refusal(R"(["GET", "http://granted.test/", "{}", null])");
  ASSERT_TRUE(ninth);
  EXPECT_EQ(ninth->kind, 1u);
  EXPECT_EQ(ninth->message, "A plugin may have at most 8 requests in flight");
  EXPECT_EQ(fetched_.started.size(), 8u);
  network_.requestsInFlight.erase(fetched_.started[0].first);
  ASSERT_FALSE(CallNative("fetch", R"(["GET", "http://granted.test/", "{}", null])").error);
  EXPECT_EQ(network_.requestsInFlight.at(fetched_.started.back().first).number, 9u);
}

TEST_F(FetchNativeTest, BoundsTheHeadersTextAndTheBody) {
  // 65,536 bytes of headers text pass; one more is refused before it is parsed.
  const std::string prefix = R"({"X-Fill": ")";
  const std::string fill(65536 - prefix.size() - 2, 'f');
  const std::string atLimit = prefix + fill + "\"}";
  ASSERT_EQ(atLimit.size(), 65536u);
  const std::string call = "[\"GET\", \"http://granted.test/\", " + nlohmann::json(atLimit).dump() + ", null]";
  ASSERT_FALSE(CallNative("fetch", call).error);
  const std::string over = prefix + fill + "f\"}";
  const auto tooLong = Refusal("[\"GET\", \"http://granted.test/\", " + nlohmann::json(over).dump() + ", null]");
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(tooLong->kind, 1u);
  EXPECT_EQ(tooLong->message, "Headers can't be longer than 65536 bytes");

  // A body of exactly 256 MiB is sent; one byte more is refused.
  fetched_.started.clear();
  ASSERT_FALSE(CallNative("fetch", R"(["PUT", "http://granted.test/", "{}", new ArrayBuffer(268435456)])").error);
  ASSERT_EQ(fetched_.started.size(), 1u);
  EXPECT_EQ(fetched_.started[0].second.body.size(), 268435456u);
  fetched_.started.clear();
  const auto body = Refusal(R"(["PUT", "http://granted.test/", "{}", new Uint8Array(268435457)])");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->kind, 1u);
  EXPECT_EQ(body->message, "A request body may hold at most 268435456 bytes");
  const auto text = Refusal(R"(["PUT", "http://granted.test/", "{}", "x".repeat(268435457)])");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->message, "A request body may hold at most 268435456 bytes");
  EXPECT_TRUE(fetched_.started.empty());
}

TEST_F(FetchNativeTest, UsesUpTheNumberWhenTheDocumentIsGone) {
  state_.lease = nullptr;
  const auto refused = Refusal(R"(["GET", "http://granted.test/", "{}", null])");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "The script's document lease has expired");
  EXPECT_TRUE(fetched_.started.empty());
  state_.lease = &lease_;
  ASSERT_FALSE(CallNative("fetch", R"(["GET", "http://granted.test/", "{}", null])").error);
  EXPECT_EQ(network_.requestsInFlight.begin()->second.number, 2u);
}

TEST_F(FetchNativeTest, TakesAStoredBodyOnce) {
  network_.responseBodies[{"net", 4}] = {1, 2, 3};
  network_.responseBodies[{"other", 5}] = {9};
  EXPECT_TRUE(CallNative("takeResponseBody", "[5]").null);  // another plugin's number
  EXPECT_TRUE(CallNative("takeResponseBody", "[-1]").null);
  const Outcome taken = CallNative("takeResponseBody", "[4]");
  EXPECT_FALSE(taken.error);
  EXPECT_FALSE(taken.null);
  EXPECT_FALSE(network_.responseBodies.contains({"net", 4}));
  EXPECT_TRUE(network_.responseBodies.contains({"other", 5}));
  EXPECT_TRUE(CallNative("takeResponseBody", "[4]").null);
}

}  // namespace
