// Plugin requests through the host: deliveries of responses, failures and closed models to the
// code that awaits them, bodies taken only during their job, requests dropped with their run,
// cancelled when the plugin is turned off or its grant revoked, held while the frame budget or
// the document refuses; and against local servers, that only the checked host is reached.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HostRun.h"
#include "NetworkRun.h"
#include "http/NetworkFetch.h"
#include "http/support/LocalServer.h"
#include "http/support/Wait.h"

namespace {

using scripting_testing::FakeTaskHost;
using scripting_testing::Finish;
using scripting_testing::HostRunTest;
using scripting_testing::NetworkManifest;
using scripting_testing::RecordingFetcher;

/// Plugin code that sends `url` with `options` and shows what the awaiting code sees: the
/// status, the ok flag, the body text and the headers, or the error.
const char* kSender = R"(
globalThis.send = (tag, url, options = {}) => context.fetch(url, options).then(
  (response) => {
    if (tag === "keep") {
      globalThis.kept = response;
      context.showMessage(`keep: ${response.status}`);
      return;
    }
    const text = String.fromCharCode(...new Uint8Array(response.bytes()));
    let again = "";
    try { response.bytes(); } catch (error) { again = error.message; }
    context.showMessage(`${tag}: ${response.status} ${response.ok} ${text} ` +
                        `${JSON.stringify(response.headers.entries())} | ${again}`);
  },
  (error) => {
    let document = "";
    try { context.documentData.get(); } catch (failure) { document = " | " + failure.message; }
    context.showMessage(`${tag}: ${error.name}: ${error.message}${document}`);
  });
context.registerCommand({ id: "later", title: "Later", run() {
  try { globalThis.kept.bytes(); } catch (error) { context.showMessage(`later: ${error.message}`); }
} });
)";

// Sends requests from plugin code and checks what comes back to the code awaiting them, with a
// recording fetcher standing in for the network. A test loads plugins, runs a command that sends,
// puts results into `fetched_` as the network would, and polls a frame so that the host delivers
// them. The plugin code reports what it saw as messages, which the test takes and compares.
// Results can be finished in an order other than that of sending, and the host's own request
// tables are inspected where messages can't show the state.
class NetworkRequestsTest : public HostRunTest {
 protected:
  void SetUp() override {
    HostRunTest::SetUp();
    // The host takes ownership of the fetcher, while its record stays in `fetched_`, where the
    // test reads what was started and adds what finished.
    auto fetcher = std::make_unique<RecordingFetcher>(fetched_);
    plugins_.SetFetcher(std::move(fetcher));
  }

  /// A built-in plugin `id` declaring (and so holding) `hosts`, whose command "go" runs `go`.
  scripting::PluginFolder Sender(const std::string& id, const std::vector<std::string>& hosts, const std::string& go) {
    // `go` is pasted in as the body of run(), so it must be plain statements. The shared code
    // comes before it within activate(), which puts send() and `context` within its reach.
    const std::string source = "export function activate(context) {\n" + std::string(kSender) +
                               "context.registerCommand({ id: 'go', title: 'Go', run() {\n" + go + "\n} });\n}\n";
    return {scratch_ / id, NetworkManifest(id, hosts), std::map<std::string, std::string>{{"index.js", source}}};
  }
  /// The same plugin as a folder on disk, which holds only what the user grants.
  scripting::PluginFolder OnDisk(const std::string& id, const std::vector<std::string>& hosts, const std::string& go) {
    // Starts from the built-in form and writes its manifest and source into the scratch folder.
    // The files are complete on return, since each temporary stream closes at the end of its
    // statement.
    scripting::PluginFolder folder = Sender(id, hosts, go);
    std::filesystem::create_directories(folder.folder);
    std::ofstream(folder.folder / "plugin.json") << folder.manifestText;
    std::ofstream(folder.folder / "index.js") << folder.builtInFiles->at("index.js");
    // Dropping the in-memory files is what makes this a plugin on disk, which needs a grant before
    // it may connect. They have to be written out before this.
    folder.builtInFiles.reset();
    return folder;
  }

  std::expected<void, scripting::ScriptError> Go(const std::string& id, const std::string& command = "go") {
    return plugins_.RunCommand(host_, id, command, Limited(5000));
  }
  // Runs one frame's deliveries and returns true when one ran; false means that nothing was
  // finished or that what was finished is still held. BeginFrame() comes first so that each call
  // counts as a new frame. Passing another host stands for a different model being open.
  bool Poll(document::TaskHost& taskHost) {
    plugins_.BeginFrame();
    return plugins_.PollRequests(taskHost, Limited(5000));
  }
  bool Poll() { return Poll(host_); }
  // The fetcher's id of a request, by its place in the order of sending over all plugins. A
  // request that never reached the fetcher makes at() throw.
  std::uint64_t Started(std::size_t index) { return fetched_.started.at(index).first; }

  // `started` and `cancelled` are filled by the host's calls, `finished` by the test.
  RecordingFetcher::State fetched_;
};

TEST_F(NetworkRequestsTest, DeliversResponsesFailuresAndStatusesToTheAwaitingCode) {
  Load({Sender("p", {"granted.test"},
               "send('a', 'http://granted.test/a'); send('b', 'http://granted.test/b');"
               "send('c', 'http://granted.test/c'); send('keep', 'http://granted.test/d');")},
       host_);
  ASSERT_TRUE(Go("p").has_value());
  ASSERT_EQ(fetched_.started.size(), 4u);
  EXPECT_FALSE(Poll());  // nothing finished yet
  // The results are finished as c, b, a, keep, unlike the order of sending, so the expected
  // messages show which order the host follows.
  Finish(fetched_, Started(2), 500, "oops");
  // A failure without any status rejects the promise, whereas the 500 above resolves it with `ok`
  // false.
  fetched_.finished.emplace_back(Started(1), std::unexpected("the request timed out"));
  // The header given twice reaches the plugin as one entry with its values joined, "1, 2".
  Finish(fetched_, Started(0), 200, "hello", {{"content-type", "text/plain"}, {"x-twice", "1"}, {"x-twice", "2"}});
  Finish(fetched_, Started(3), 201, "unread");
  // Discards what was heard so far, so the next comparison sees only the deliveries.
  TakeHeard();
  EXPECT_TRUE(Poll());
  // In the order the fetcher finished them; a 500 is a response.
  EXPECT_EQ(
      TakeHeard(),
      (std::vector<std::string>{
          "c: 500 false oops [] | A response's body reads only once",
          "b: TypeError: The request failed: the request timed out",
          R"(a: 200 true hello [["content-type","text/plain"],["x-twice","1, 2"]] | A response's body reads only once)",
          "keep: 201",
      }));
  EXPECT_TRUE(Impl().network.requestsInFlight.empty());
  // The body of "keep" was never read, yet it is dropped with the others once its delivery ends.
  EXPECT_TRUE(Impl().network.responseBodies.empty());
  EXPECT_FALSE(Poll());
  // The body was only there while its delivery ran.
  ASSERT_TRUE(Go("p", "later").has_value());
  EXPECT_EQ(
      TakeHeard(),
      (std::vector<std::string>{"later: Read a response's body in the code that awaits it; it isn't kept for later"}));
}

TEST_F(NetworkRequestsTest, ARequestFromAModelNoLongerOpenIsRejectedAndCannotReadTheDocument) {
  Load({Sender("p", {"granted.test"}, "send('a', 'http://granted.test/a');")}, host_);
  ASSERT_TRUE(Go("p").has_value());
  Finish(fetched_, Started(0), 200, "body");
  // A host with another model, as if the user had switched documents while the request was under
  // way.
  FakeTaskHost other;
  ASSERT_NE(other.Model().GetId(), host_.Model().GetId());
  TakeHeard();
  // The request succeeded, but its code gets a rejection, and that counts as a delivery. Its error
  // handler then tries the document data as well, which must be refused during this run.
  EXPECT_TRUE(Poll(other));
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{
                             "a: ReferenceError: The model the request was sent from is no longer open | The model "
                             "this work was started in is no longer open"}));
  EXPECT_TRUE(Impl().network.responseBodies.empty());
  // The flag ends with the delivery: the next run reads the document again.
  ASSERT_TRUE(Go("p").has_value());
  Finish(fetched_, Started(1), 404, "none");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"a: 404 false none [] | A response's body reads only once"}));
}

TEST_F(NetworkRequestsTest, ADeliveredRequestNoLongerCountsTowardTheEight) {
  // Nine sends in one run: the ninth throws at the call itself, so `sent` is 8 in the message.
  Load({Sender("p", {"granted.test"},
               "let sent = 0;\n"
               "for (let i = 0; i < 9; ++i) {\n"
               "  try { send(`r${i}`, 'http://granted.test/'); ++sent; }\n"
               "  catch (error) { context.showMessage(`${sent}: ${error.message}`); }\n"
               "}")},
       host_);
  TakeHeard();
  ASSERT_TRUE(Go("p").has_value());
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"8: A plugin may have at most 8 requests in flight"}));
  // The refused request never got as far as the fetcher.
  EXPECT_EQ(fetched_.started.size(), 8u);
  // An empty body leaves two spaces between "true" and the header list in the message.
  Finish(fetched_, Started(3), 204);
  EXPECT_TRUE(Poll());
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"r3: 204 true  [] | A response's body reads only once"}));
  // A delivered request no longer counts: one more may start, and then no more.
  ASSERT_TRUE(Go("p").has_value());
  // The first send takes the freed place, so `sent` is 1 when the next one throws. The remaining
  // sends fail alike, and looking at the first message is enough.
  EXPECT_EQ(TakeHeard().front(), "1: A plugin may have at most 8 requests in flight");
  EXPECT_EQ(fetched_.started.size(), 9u);
  // 8 in flight, less the one delivered, plus the one just started.
  EXPECT_EQ(Impl().network.requestsInFlight.size(), 8u);
}

TEST_F(NetworkRequestsTest, TurningOffCancelsItsRequestsAndNothingOfThemArrivesLater) {
  // The sends are numbered over both plugins: 0 and 1 belong to p, 2 to q.
  Load({Sender("p", {"granted.test"}, "send('a', 'http://granted.test/a'); send('b', 'http://granted.test/b');"),
        Sender("q", {"granted.test"}, "send('q', 'http://granted.test/q');")},
       host_);
  ASSERT_TRUE(Go("p").has_value());
  ASSERT_TRUE(Go("q").has_value());
  // Finished at the fetcher but not polled yet, so for the host this request is still in flight
  // when the plugin is turned off.
  Finish(fetched_, Started(0), 200, "early");
  ASSERT_TRUE(plugins_.SetEnabled(host_, "p", false, Limited(5000)).has_value());
  EXPECT_EQ(fetched_.cancelled, (std::vector<std::uint64_t>{Started(0), Started(1)}));
  EXPECT_EQ(Impl().network.requestsInFlight.size(), 1u);
  // Turned on again before the late result arrives: there is a running plugin it could wrongly
  // reach.
  ASSERT_TRUE(plugins_.SetEnabled(host_, "p", true, Limited(5000)).has_value());
  // A result the fetcher hands out late for a cancelled request finds no request.
  fetched_.finished.emplace_back(Started(1), http::FetchResponse{200, {}, {}});
  TakeHeard();
  // Neither the early result of the first request nor the late one of the second leads to a
  // delivery.
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(TakeHeard().empty());
  // The other plugin's request is untouched.
  Finish(fetched_, Started(2), 200, "q's");
  EXPECT_TRUE(Poll());
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"q: 200 true q's [] | A response's body reads only once"}));
}

TEST_F(NetworkRequestsTest, ARestartedRunGetsNothingOfTheRunBefore) {
  Load({Sender("p", {"granted.test"}, "send('a', 'http://granted.test/a');")}, host_);
  ASSERT_TRUE(Go("p").has_value());
  // Finished and held while the document refuses, then the plugin restarts.
  Finish(fetched_, Started(0), 200, "old");
  // While the host refuses access, a poll takes the result from the fetcher but can't deliver it,
  // so it waits in `finishedRequests`.
  host_.refusal = document::DocumentError{document::DocumentErrorCode::kUnavailable, "busy"};
  EXPECT_FALSE(Poll());
  host_.refusal.reset();
  EXPECT_EQ(Impl().network.finishedRequests.size(), 1u);
  // Restarts the plugin in place, which begins a new generation while the old run's result is
  // still waiting.
  ASSERT_TRUE(scripting::PluginHostTesting::StartPlugin(plugins_, host_, 0, Limited(5000),
                                                        scripting::DocumentAccess::RunTask) == std::nullopt);
  TakeHeard();
  // The poll drops the stale result without delivering it, so it returns false although the queue
  // had an entry.
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(TakeHeard().empty());
  EXPECT_TRUE(Impl().network.finishedRequests.empty());
  // The new run numbers its requests from 1 again.
  ASSERT_TRUE(Go("p").has_value());
  // Both runs number their first request 1, so the number alone can't tell them apart; the
  // generation, now 2, does. The fetcher's id, used as the key, keeps counting across runs.
  EXPECT_EQ(Impl().network.requestsInFlight.at(Started(1)).number, 1u);
  EXPECT_EQ(Impl().network.requestsInFlight.at(Started(1)).generation, 2u);
}

TEST_F(NetworkRequestsTest, HeldDeliveriesWaitForLaterFramesInTheOrderTheyFinished) {
  Load({Sender("p", {"granted.test"},
               "send('a', 'http://granted.test/a'); send('b', 'http://granted.test/b');"
               "send('c', 'http://granted.test/c');")},
       host_);
  ASSERT_TRUE(Go("p").has_value());
  // Every run takes 10 ms of a 10 ms budget on a clock the test moves.
  std::int64_t now = 0;
  // Each reading moves the clock on by 10,000,000 ns, which is 10 ms. One delivery therefore uses
  // up the frame's whole budget.
  Impl().steadyNow = [&now] { return now += 10'000'000; };
  plugins_.SetFrameBudget(std::chrono::milliseconds(10));
  Finish(fetched_, Started(2), 200, "c");
  Finish(fetched_, Started(0), 200, "a");
  Finish(fetched_, Started(1), 200, "b");
  TakeHeard();
  std::vector<std::string> heard;
  // One delivery per frame: a spent budget holds back the rest, but the first always goes through,
  // so the queue keeps moving.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_TRUE(Poll()) << frame;
    const std::vector<std::string> delivered = TakeHeard();
    ASSERT_EQ(delivered.size(), 1u) << frame;
    // The first letter is the tag, enough to tell the order.
    heard.push_back(delivered[0].substr(0, 1));
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_FALSE(Poll());
}

TEST_F(NetworkRequestsTest, RevokingFailsThePluginsRequestsAndLeavesOthersAlone) {
  // p is on disk because its grant can be given and revoked; q is built in and holds its hosts
  // from the start.
  Load({OnDisk("p", {"granted.test"}, "send('p1', 'http://granted.test/1'); send('p2', 'http://granted.test/2');"),
        Sender("q", {"granted.test"}, "send('q', 'http://granted.test/q');")},
       host_);
  ASSERT_TRUE(plugins_.SetPermissionsGranted(host_, "p", true, Limited(5000)).has_value());
  ASSERT_TRUE(Go("p").has_value());
  ASSERT_TRUE(Go("q").has_value());
  // Kept to show later that revoking doesn't restart the plugin.
  const std::uint64_t generation = Record(0).status.generation;
  // p's first request finished and is held because the document refused its delivery.
  Finish(fetched_, Started(0), 200, "held");
  // Refusing one poll leaves p with a finished but undelivered request and another still in
  // flight, so revoking has to deal with both.
  host_.refusal = document::DocumentError{document::DocumentErrorCode::kUnavailable, "busy"};
  EXPECT_FALSE(Poll());
  host_.refusal.reset();

  ASSERT_TRUE(plugins_.SetPermissionsGranted(host_, "p", false, Limited(5000)).has_value());
  // The held request is cancelled too, although its response had already come in.
  EXPECT_EQ(fetched_.cancelled, (std::vector<std::uint64_t>{Started(0), Started(1)}));
  // A reference to the live queue, read before the poll below empties it.
  const auto& finished = Impl().network.finishedRequests;
  ASSERT_EQ(finished.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(finished[i].first, Started(i));
    // The held 200 has been replaced by an error, so no response gets through after the grant is
    // gone. This must be an assertion, because error() may not be called on a result that holds a
    // value.
    ASSERT_FALSE(finished[i].second);
    EXPECT_EQ(finished[i].second.error(), "the permission was revoked");
  }
  EXPECT_TRUE(Impl().network.requestsInFlight.contains(Started(2)));
  // Not restarted: the next call sees the grant gone.
  EXPECT_EQ(Record(0).status.generation, generation);
  Finish(fetched_, Started(2), 200, "q's");
  TakeHeard();
  EXPECT_TRUE(Poll());
  // Unlike turning the plugin off, revoking leaves it running, so its awaiting code is told of the
  // failure through a rejection.
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{
                             "p1: TypeError: The request failed: the permission was revoked",
                             "p2: TypeError: The request failed: the permission was revoked",
                             "q: 200 true q's [] | A response's body reads only once",
                         }));
  // The command itself still starts; it is the fetch inside it that throws, and that error comes
  // back as the command's result.
  const auto refused = Go("p");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find(
                "PermissionError: Plugin p needs the \"network\" permission, which you can grant in Extensions > "
                "Manage Extensions"),
            std::string::npos)
      << refused.error().message;
  // The two of p and the one of q: the refused call started nothing.
  EXPECT_EQ(fetched_.started.size(), 3u);
}

TEST_F(NetworkRequestsTest, AFailedDeliveryIsANotice) {
  // The callback throws and nothing catches it, so the promise chain ends rejected.
  Load({Sender("p", {"granted.test"},
               "context.fetch('http://granted.test/').then(() => { throw new RangeError('no thanks'); });")},
       host_);
  ASSERT_TRUE(Go("p").has_value());
  Finish(fetched_, Started(0), 200);
  TakeHeard();
  // The delivery counts as done even though the plugin's code failed in it.
  EXPECT_TRUE(Poll());
  const std::vector<std::string> notices = TakeHeard();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].starts_with("Plugin p: ")) << notices[0];
  EXPECT_NE(notices[0].find("no thanks"), std::string::npos) << notices[0];
}

/// Against two local servers: the plugin may reach the first one's port only.
class ServerRequestsTest : public NetworkRequestsTest {
 protected:
  void SetUp() override {
    // Calls the base's SetUp() past the parent's, so the recording fetcher is never installed.
    // Results come from real connections here, and `fetched_` stays empty.
    HostRunTest::SetUp();
    plugins_.SetFetcher(http::MakeWorkerFetcher());
  }
  static std::string Port(const http_testing::LocalServer& server) {
    const std::string url = server.Url("");
    return url.substr(url.rfind(':') + 1);
  }
  /// Polls until `count` messages arrived (bounded); them.
  std::vector<std::string> Await(std::size_t count) {
    std::vector<std::string> heard;
    // Each try runs a whole frame and collects its messages. The wait's outcome isn't passed on,
    // so a caller has to check the number of messages; there may be more than `count` when several
    // arrive in one frame.
    http_testing::WaitUntil([&] {
      Poll();
      for (std::string& message : TakeHeard()) heard.push_back(std::move(message));
      return heard.size() >= count;
    });
    return heard;
  }

  // Both servers are on the same address and differ in their port alone, so a check of the host
  // name without the port would let the second one through.
  http_testing::LocalServer granted_;
  http_testing::LocalServer other_;
};

TEST_F(ServerRequestsTest, OnlyTheGrantedHostAndPortAreReached) {
  const std::string a = "127.0.0.1:" + Port(granted_);
  const std::string b = "127.0.0.1:" + Port(other_);
  // Only the first server is granted. "moved" is redirected to the second, "query" names it after
  // "?@", where it is part of the query and not the host, and "other" addresses it directly.
  Load({Sender("p", {a},
               "send('echo', 'http://" + a +
                   "/echo', { method: 'post', headers: { 'X-Test': 1 }, body: 'abc' });\n"
                   "send('status', 'http://" +
                   a +
                   "/status/500');\n"
                   "send('moved', 'http://" +
                   a + "/redirect?to=http://" + b +
                   "/target');\n"
                   "send('query', 'http://" +
                   a + "?@" + b +
                   "/');\n"
                   "try { send('other', 'http://" +
                   b + "/'); } catch (error) { context.showMessage(error.message); }")},
       host_);
  TakeHeard();
  ASSERT_TRUE(Go("p").has_value());
  // The direct attempt throws at the call, so its message is there before any response. The port
  // is part of what it reports.
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"This plugin may not connect to " + b +
                                                   "; add it to \"network\" in the permissions of its plugin.json"}));
  std::vector<std::string> heard = Await(4);
  ASSERT_EQ(heard.size(), 4u);
  // Responses arrive in no fixed order; sorting by text puts the tags as echo, moved, query,
  // status.
  std::ranges::sort(heard);
  EXPECT_TRUE(heard[0].starts_with("echo: 200 true {")) << heard[0];
  // The redirect isn't followed: the plugin gets the 302 itself, with the target in its location
  // header.
  EXPECT_TRUE(heard[1].starts_with("moved: 302 false moved [")) << heard[1];
  EXPECT_NE(heard[1].find("[\"location\",\"http://" + b + "/target\"]"), std::string::npos) << heard[1];
  EXPECT_TRUE(heard[2].starts_with("query: 404 false")) << heard[2];
  EXPECT_TRUE(heard[3].starts_with("status: 500 false status 500")) << heard[3];

  const std::vector<http_testing::SeenRequest> echo = granted_.RequestsFor("/echo");
  ASSERT_EQ(echo.size(), 1u);
  // The lower-case "post" is sent in capitals, and the number 1 given as a header value arrives as
  // text.
  EXPECT_EQ(echo[0].method, "POST");
  EXPECT_EQ(echo[0].Header("X-Test"), "1");
  EXPECT_EQ(echo[0].bodyBytes, 3u);
  EXPECT_EQ(granted_.RequestsFor("/?@").size(), 1u);
  // The granted server received the second one's address as plain query text, with the missing
  // slash of the path added before the "?".
  EXPECT_EQ(granted_.RequestsFor("/?@")[0].path, "/?@" + b + "/");
  // Covers all three attempts at once: the redirect, the address in the query and the direct
  // request.
  EXPECT_TRUE(other_.Requests().empty());
}

}  // namespace
