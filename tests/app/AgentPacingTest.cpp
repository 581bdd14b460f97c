// The shell's frame pacing and script step under an agent, over a runtime with a fake clock
// and writer: an idle agent waits out the frame, a queued request does not wait, and a script
// request is seen and answered through the runtime.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/AgentBridge.h"
#include "app/AppImpl.h"

namespace {

// Sleeping is recorded and moves the clock on by the same amount, so no real time passes. The
// callbacks given to the runtime capture this object's address, so it must stay where it is while
// the runtime can call them.
struct Agent {
  std::int64_t now = 5000000000;
  std::vector<std::int64_t> sleeps;
  std::vector<std::string> lines;
  std::unique_ptr<mcp::Runtime> Make() {
    return std::make_unique<mcp::Runtime>(
        [this](std::string_view line) { lines.emplace_back(line); }, mcp::Mode::Agent,
        mcp::Clock{[this] { return now; }, [this](std::int64_t ns) {
                     sleeps.push_back(ns);
                     now += ns;
                   }});
  }
};

// Builds one request line ending in a newline. The arguments are pasted in as they are and must
// already be valid JSON.
std::string Call(int id, const char* tool, const char* arguments = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
         R"(","arguments":)" + arguments + "}}\n";
}

TEST(AgentPacing, AnIdleAgentWaitsOutTheFrameAndAQueuedRequestDoesNot) {
  App::Impl app{AppOptions{}};
  Agent agent;
  app.mcp_runtime = agent.Make();
  // The frame began 4 ms ago, so 16,667,000 − 4,000,000 = 12,667,000 ns remain to wait.
  const std::int64_t start = agent.now - 4000000;
  app.PaceFrame(start);
  EXPECT_EQ(agent.sleeps, (std::vector<std::int64_t>{12667000})) << "the wait ends 16.667 ms after the frame began";
  EXPECT_EQ(agent.now, start + App::Impl::kAgentFrameNs);
  app.PaceFrame(start);
  EXPECT_EQ(agent.sleeps.size(), 1u) << "a frame past its deadline does not wait";
  app.mcp_runtime->OnInput(Call(1, "state_get"));
  // The frame starts now, so a whole period would be left to wait. Only the queued request
  // explains why no second sleep is recorded.
  app.PaceFrame(agent.now);
  EXPECT_EQ(agent.sleeps.size(), 1u) << "a queued request is activated in the next frame at once";
}

TEST(AgentPacing, TheScriptStepSeesTheActiveScriptAndAnswersItOnce) {
  App::Impl app{AppOptions{}};
  Agent agent;
  app.mcp_runtime = agent.Make();
  app.agent = MakeAgentRuntime(*app.mcp_runtime);
  EXPECT_FALSE(app.agent->ActiveScriptRequest());
  app.mcp_runtime->OnInput(Call(4, "run_script", R"({"source":"1 + 1","timeoutMs":250})"));
  // Takes up the queued call. Before this step there is no active request for the script step to
  // see.
  app.mcp_runtime->InjectPendingInput(640, 480);
  const std::optional<AgentScriptRequest> request = app.agent->ActiveScriptRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->source, "1 + 1");
  EXPECT_EQ(request->timeout, std::chrono::milliseconds(250));
  // An id that does not match leaves the active request open, so it can still be answered below.
  app.agent->CompleteWithText(request->id + 1, "not this one", true);
  EXPECT_TRUE(agent.lines.empty()) << "an answer for another request sends nothing";
  // Without a script runtime the step answers at once.
  app.pending_agent_script = {.id = request->id, .queued = true};
  app.RunScripts();
  ASSERT_EQ(agent.lines.size(), 1u);
  const nlohmann::json answer = nlohmann::json::parse(agent.lines[0]);
  // The failure comes back under the caller's id as a result marked isError, not as a protocol
  // error.
  EXPECT_EQ(answer["id"], 4);
  EXPECT_EQ(answer["result"]["isError"], true);
  EXPECT_EQ(answer["result"]["content"][0]["text"], "Scripting is unavailable");
  // Sending the answer also ends the request.
  EXPECT_EQ(app.mcp_runtime->ActiveRequest(), nullptr);
}

}  // namespace
