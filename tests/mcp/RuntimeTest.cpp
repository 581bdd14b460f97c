// The runtime stepped frame by frame with a fake writer and clock.
#include <gtest/gtest.h>

#include "mcp/Runtime.h"
#include "support/Lines.h"

namespace {

using nlohmann::json;

// Time in nanoseconds that moves only when a test sets it or the runtime sleeps. The functions
// handed out by Clock() hold a pointer to this object, so it must outlive the runtime; the tests
// declare it first for that reason.
struct FakeClock {
  std::int64_t now = 1000;
  std::vector<std::int64_t> sleeps;
  mcp::Clock Clock() {
    return {[this] { return now; }, [this](std::int64_t ns) {
              sleeps.push_back(ns);
              now += ns;
            }};
  }
};

// The arguments are pasted in as raw JSON, so they must be valid JSON themselves. The closing
// newline matters: the session acts on a line only once it is complete, and several calls can be
// joined into one input.
std::string Call(int id, const char* tool, const char* arguments = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
         R"(","arguments":)" + arguments + "}}\n";
}

/// One frame as the shell runs it: activation, completion when ready, the count.
void Frame(mcp::Runtime& runtime) {
  runtime.InjectPendingInput(640, 480);
  // Readiness is read before the frame is counted but acted on after, so an answer carries the
  // number of the frame it was active in. For the first frame that is 1, not 0.
  const bool ready = runtime.ReadyToComplete();
  runtime.CountFrame();
  if (ready) {
    mcp::InteractionResult result;
    result.renderedFrame = runtime.RenderedFrames();
    runtime.CompleteActiveRequest(result);
  }
}

TEST(AgentRuntime, ActivatesOneRequestPerFrameAndAnswersInCallOrder) {
  mcp_test::Lines lines;
  FakeClock clock;
  mcp::Runtime runtime(lines.Writer(), mcp::Mode::Agent, clock.Clock());
  // A ping needs no frame and is answered inside OnInput, while the three tool calls queue until
  // frames run.
  runtime.OnInput(Call(1, "state_get") + Call(2, "camera_get") + Call(3, "state_get") +
                  R"({"jsonrpc":"2.0","id":4,"method":"ping"})" + "\n");
  ASSERT_EQ(lines.sent.size(), 1u);
  EXPECT_EQ(json::parse(lines.sent[0])["id"], 4) << "the ping overtakes the queued calls";
  std::vector<int> answered;
  // Six frames are more than three calls need, so a call answered twice would also show up in the
  // list.
  for (int frame = 0; frame < 6; ++frame) {
    const std::size_t before = lines.sent.size();
    Frame(runtime);
    EXPECT_LE(lines.sent.size(), before + 1) << "at most one answer per frame";
  }
  // The ping's answer is at index 0, so the tool answers start at 1.
  for (std::size_t i = 1; i < lines.sent.size(); ++i) answered.push_back(json::parse(lines.sent[i])["id"].get<int>());
  EXPECT_EQ(answered, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(json::parse(lines.sent[1])["result"]["structuredContent"]["renderedFrame"], 1)
      << "a request active in a frame is answered after that frame";
}

TEST(AgentRuntime, QuitIsAnsweredAtOnceAndTheRestAtShutdown) {
  mcp_test::Lines lines;
  FakeClock clock;
  mcp::Runtime runtime(lines.Writer(), mcp::Mode::Agent, clock.Clock());
  // One frame is counted beforehand so that the quit answer has a nonzero renderedFrame to report.
  runtime.CountFrame();
  runtime.OnInput(Call(1, "quit") + Call(2, "state_get") + Call(3, "run_script", R"({"source":"1"})"));
  // Injecting input both activates and answers the quit, with no completion call from the shell.
  // The two calls behind it stay unanswered until Shutdown.
  runtime.InjectPendingInput(640, 480);
  ASSERT_EQ(lines.sent.size(), 1u);
  EXPECT_EQ(lines.sent[0],
            R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"ok","type":"text"}],"resultType":"complete","structuredContent":{"committed":false,"handled":false,"renderedFrame":1}}})"
            "\n");
  EXPECT_TRUE(runtime.TakeQuitRequest());
  // Taking the quit request clears it, so the shell sees it once.
  EXPECT_FALSE(runtime.TakeQuitRequest());
  runtime.Shutdown();
  ASSERT_EQ(lines.sent.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    const json answer = json::parse(lines.sent[i]);
    // The remaining calls are answered in call order: index 1 holds id 2 and index 2 holds id 3.
    EXPECT_EQ(answer["id"], static_cast<int>(i + 1));
    EXPECT_EQ(answer["result"]["content"][0]["text"], "application is shutting down");
    EXPECT_EQ(answer["result"]["isError"], true);
  }
}

TEST(AgentRuntime, PostponementCountsFromTheFirstAndEndsAtTheLimit) {
  mcp_test::Lines lines;
  FakeClock clock;
  mcp::Runtime runtime(lines.Writer(), mcp::Mode::Agent, clock.Clock());
  runtime.OnInput(Call(1, "state_get"));
  runtime.InjectPendingInput(640, 480);
  ASSERT_TRUE(runtime.ReadyToComplete());
  // The limit is given in milliseconds and the clock runs in nanoseconds, so 500 means 500000000
  // on top of this start.
  const std::int64_t start = clock.now;
  EXPECT_TRUE(runtime.PostponeCompletion(500));
  EXPECT_FALSE(runtime.ReadyToComplete()) << "a postponement waits for the next frame";
  runtime.CountFrame();
  // One nanosecond before the limit a further postponement is still granted. Had the second call
  // restarted the count, the refusal below would not come at start + 500000000.
  clock.now = start + 499999999;
  EXPECT_TRUE(runtime.PostponeCompletion(500)) << "later postponements do not restart the limit";
  runtime.CountFrame();
  clock.now = start + 500000000;
  EXPECT_FALSE(runtime.PostponeCompletion(500));
  // A refused postponement leaves the request ready in the same frame, so it can be completed
  // without waiting for another one.
  EXPECT_TRUE(runtime.ReadyToComplete());
}

TEST(AgentRuntime, CompleteWithTextNeedsAnActiveRequest) {
  mcp_test::Lines lines;
  FakeClock clock;
  mcp::Runtime runtime(lines.Writer(), mcp::Mode::Agent, clock.Clock());
  // With no active request there is no call to address, so the text is dropped.
  runtime.CompleteWithText("nothing to answer");
  EXPECT_TRUE(lines.sent.empty());
  runtime.OnInput(Call(1, "camera_fit", R"({"target":"selection"})"));
  runtime.InjectPendingInput(640, 480);
  ASSERT_NE(runtime.ActiveRequest(), nullptr);
  // Completing with text answers the call as an error and clears the active request, which frees
  // the slot for the next call.
  runtime.CompleteWithText("Nothing with bounds is selected.");
  ASSERT_EQ(lines.sent.size(), 1u);
  const json answer = json::parse(lines.sent[0])["result"];
  EXPECT_EQ(answer["content"][0]["text"], "Nothing with bounds is selected.");
  EXPECT_EQ(answer["isError"], true);
  EXPECT_EQ(runtime.ActiveRequest(), nullptr);
}

TEST(AgentRuntime, SleepsToTheDeadlineOnlyWhileNothingWaits) {
  mcp_test::Lines lines;
  FakeClock clock;
  mcp::Runtime runtime(lines.Writer(), mcp::Mode::Agent, clock.Clock());
  // The argument is a point in time, while the clock's sleep takes a duration: the deadline lies
  // 16667000 ns ahead, and that difference is what gets recorded.
  runtime.SleepUntilDue(clock.now + 16667000);
  EXPECT_EQ(clock.sleeps, (std::vector<std::int64_t>{16667000}));
  runtime.OnInput(Call(1, "state_get"));
  runtime.SleepUntilDue(clock.now + 16667000);
  EXPECT_EQ(clock.sleeps.size(), 1u) << "a queued request skips the wait";
  // The request now moves from the queue to active, so the next call tests a different reason not
  // to sleep.
  runtime.InjectPendingInput(640, 480);
  runtime.SleepUntilDue(clock.now + 16667000);
  EXPECT_EQ(clock.sleeps.size(), 1u) << "a ready request skips the wait";
  // Five milliseconds are 5000000 ns, less than the 16667000 ns left to the deadline, so the
  // shorter wait wins.
  runtime.HoldFor(5);
  runtime.SleepUntilDue(clock.now + 16667000);
  EXPECT_EQ(clock.sleeps.back(), 5000000) << "a hold before the deadline wakes the frame early";
}

}  // namespace
