// The threaded transport with post functions of the tests' own, and posting over the network
// to the local test server.
#include "http/Transport.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "http/support/LocalServer.h"
#include "http/support/Wait.h"

namespace {

using http::PostOutcome;
using http::Request;
using http_testing::SharedServer;
using http_testing::WaitUntil;

// The body is bodyBytes copies of 'x', so its length can tell requests apart: GatedPost answers
// with that length. The timeout keeps the Request default unless a test sets it.
Request PostTo(std::string url, std::size_t bodyBytes = 10) {
  Request request;
  request.url = std::move(url);
  request.content_type = "application/json";
  request.body = std::vector<std::uint8_t>(bodyBytes, 'x');
  return request;
}

// Takes the outcome once it is there (bounded).
std::optional<PostOutcome> WaitForOutcome(http::Transport& transport) {
  std::optional<PostOutcome> outcome;
  // TakeResult gives an outcome away once, so the lambda has to store what it took; testing
  // has_value() on a temporary would lose it. If the wait runs out, the result is empty.
  WaitUntil([&] {
    outcome = transport.TakeResult();
    return outcome.has_value();
  });
  return outcome;
}

// A post function that blocks until the test sets open. The members are atomic because the
// transport runs the function on another thread while the test reads them. Function() captures
// this, so the GatedPost has to outlive the transport; the tests declare it first for that reason.
struct GatedPost {
  std::atomic<bool> open{false};
  std::atomic<int> calls{0};
  std::atomic<int> returned{0};
  http::PostFunction Function() {
    return [this](const Request& request) -> PostOutcome {
      // Counted before the gate, so calls == 1 with open still false means that a send is running
      // and held.
      ++calls;
      WaitUntil([&] { return open.load(); });
      ++returned;
      // The body size stands in for the status: a request made with PostTo("second", 2) yields
      // outcome 2.
      return static_cast<long>(request.body.size());
    };
  }
};

TEST(ThreadedTransportTest, NothingBeforeTheFirstSend) {
  GatedPost post;
  http::ThreadedTransport transport(post.Function());
  EXPECT_FALSE(transport.TakeResult().has_value());
  // Neither building the transport nor asking for a result may call the post function.
  EXPECT_EQ(post.calls.load(), 0);
}

TEST(ThreadedTransportTest, SecondSendWaitsAndItsOutcomeReplacesTheFirst) {
  GatedPost post;
  http::ThreadedTransport transport(post.Function());
  transport.Send(PostTo("first", 1));
  ASSERT_TRUE(WaitUntil([&] { return post.calls.load() == 1; }));
  EXPECT_FALSE(transport.TakeResult().has_value());  // still running

  std::atomic<bool> secondReturned{false};
  // Send blocks while an earlier send is running, so it needs its own thread; on the test's thread
  // nothing would be left to open the gate.
  std::thread second([&] {
    transport.Send(PostTo("second", 2));
    secondReturned = true;
  });
  // Gives the second Send time to return too early. A slow machine can't fail the next check
  // wrongly, as a blocked Send leaves the flag false however long this takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(secondReturned.load());  // waits for the first send
  post.open = true;
  second.join();
  // The second outcome lands right after its post function returns.
  ASSERT_TRUE(WaitUntil([&] { return post.returned.load() == 2; }));
  // returned is raised before the value reaches the transport. Without this pause, TakeResult
  // could still hand out the first outcome, 1, instead of 2.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  const auto outcome = WaitForOutcome(transport);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, PostOutcome(2));
  EXPECT_FALSE(transport.TakeResult().has_value());  // taken once
}

TEST(ThreadedTransportTest, DestructionWaitsForTheRunningSend) {
  GatedPost post;
  // Held by pointer so that another thread can run the destructor while this one watches.
  auto transport = std::make_unique<http::ThreadedTransport>(post.Function());
  transport->Send(PostTo("running"));
  ASSERT_TRUE(WaitUntil([&] { return post.calls.load() == 1; }));
  std::atomic<bool> destroyed{false};
  std::thread destroy([&] {
    transport.reset();
    destroyed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load());
  post.open = true;
  destroy.join();
  EXPECT_TRUE(destroyed.load());
}

TEST(NetworkPostTest, Outcomes) {
  const auto& server = SharedServer();
  Request timed = PostTo(server.SilentUrl());
  timed.timeout = std::chrono::milliseconds(700);
  Request crlf = PostTo(server.Url("/echo?refused-post"));
  crlf.content_type = "text/plain\r\nX-Injected: 1";
  struct Row {
    const char* name;
    Request request;
    PostOutcome expected;
  };
  // A status counts as an outcome even when it reports failure, while the error texts are compared
  // word for word. The /silence row has to give 200 from the status alone.
  const Row rows[] = {
      {"404 is an outcome", PostTo(server.Url("/status/404")), 404},
      {"307 is not followed", PostTo(server.Url("/status/307")), 307},
      {"the body of the answer is never waited for", PostTo(server.Url("/silence?post")), 200},
      {"never answered", timed, std::unexpected("the request timed out")},
      {"unsupported scheme", PostTo("ftp://127.0.0.1/"),
       std::unexpected("only http and https addresses can be fetched")},
      {"CR LF in the content type", crlf,
       std::unexpected("a request header holds a line break or a NUL character")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(http::PostToNetwork(row.request), row.expected);
  }
  EXPECT_TRUE(server.RequestsFor("/target").empty());
  // The content type with a line break has to be refused before anything is sent, so the server
  // never sees this path.
  EXPECT_TRUE(server.RequestsFor("/echo?refused-post").empty());

  const PostOutcome secure = http::PostToNetwork(PostTo(server.SecureUrl("/echo?tls-post")));
  EXPECT_FALSE(secure.has_value());
  EXPECT_TRUE(server.RequestsFor("/echo?tls-post").empty());
}

TEST(NetworkPostTest, SendsTheBodyWithItsTypeAndNoExpect) {
  const auto& server = SharedServer();
  auto transport = http::MakeThreadedTransport();
  // At 200000 bytes, some HTTP clients would first send an Expect header and wait for leave to go
  // on; the check below rules that out.
  transport->Send(PostTo(server.Url("/echo?posted"), 200000));
  const auto outcome = WaitForOutcome(*transport);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, PostOutcome(200));
  const auto seen = server.RequestsFor("/echo?posted");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].bodyBytes, 200000u);
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].Header("Accept"), "application/json");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Plenora");
  EXPECT_FALSE(seen[0].Header("Expect"));
  EXPECT_FALSE(seen[0].Header("Cookie"));
}

TEST(NetworkPostTest, DestroyingTheTransportReturnsWithinTheTimeout) {
  const auto& server = SharedServer();
  auto transport = http::MakeThreadedTransport();
  Request request = PostTo(server.SilentUrl());
  // Destruction waits for the running send, and the server stays silent, so this timeout is what
  // lets reset() return.
  request.timeout = std::chrono::milliseconds(700);
  transport->Send(std::move(request));
  EXPECT_TRUE(http_testing::ReturnsWithin([&transport] { transport.reset(); }));
}

}  // namespace
