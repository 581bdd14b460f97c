// Plugin tool registration against a session that records its calls: ids kept while nothing
// changes and renewed when a plugin starts again, the active tool kept active, tools of
// plugins turned off or failing to load unregistered or never registered, failures retried
// and logged once per text; and the frame's inputs and the tool a request selects.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "extensions/PluginTools.h"

namespace extensions {
namespace {

/// Records every call; registrations get ids from 1000 on, and fail for the titles listed.
class RecordingSession final : public PluginToolSession {
 public:
  // The call is logged before the failure lookup, so a refused registration still shows up in the
  // calls. The id counter moves only on success: after any number of refusals, the first
  // registration that works still gets 1000.
  std::expected<tools::ToolId, std::string> Register(const std::string& pluginId, const std::string& toolId,
                                                     const std::string& title, bool snap) override {
    calls.push_back("register " + pluginId + "/" + toolId + (snap ? " snap" : ""));
    // Failures are looked up by title, not by tool id, so tools that share a title fail together
    // until the entry is removed.
    if (const auto failing = failures.find(title); failing != failures.end()) {
      return std::unexpected(failing->second);
    }
    const tools::ToolId id = nextId++;
    live.insert(id);
    return id;
  }
  // Taking away the active tool makes the select tool active. A restart therefore loses the active
  // tool at this point unless it is selected again under its new id.
  void Unregister(tools::ToolId id) override {
    calls.push_back("unregister " + std::to_string(id));
    live.erase(id);
    if (active == id) active = kSelectToolId;
  }
  tools::ToolId ActiveToolId() const override { return active; }
  // A refused selection is logged too, but leaves the active tool as it was.
  std::expected<void, std::string> Select(tools::ToolId id) override {
    calls.push_back("select " + std::to_string(id));
    if (refuseSelect) return std::unexpected(std::string("the document is busy"));
    active = id;
    return {};
  }

  // Hands over the calls and leaves the log empty, so that the next check sees just what happened
  // since this one.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  std::map<std::string, std::string> failures;
  // Ids registered and not yet unregistered; comparing it with the expected set shows a
  // registration left behind, which the ids PluginTools reports would not reveal.
  std::set<tools::ToolId> live;
  tools::ToolId nextId = 1000;
  tools::ToolId active = kSelectToolId;
  bool refuseSelect = false;
};

/// Captures warnings of the default logger while it lives.
class LogCapture {
 public:
  // The previous default logger is fetched before it is replaced, so that the destructor can put
  // it back. The pattern keeps the bare message, without time or level, so lines compare as plain
  // text; the ring holds the last 64 messages.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)), previous_(spdlog::default_logger()) {
    sink_->set_pattern("%v");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink_));
  }
  // Without this, tests that run later in the same process would go on logging into this sink.
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = sink_->last_formatted();
    // The sink returns each message with the line ending its formatter added; it is cut off so
    // that expected texts need none.
    for (std::string& line : lines) {
      if (line.ends_with('\n')) line.pop_back();
    }
    return lines;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  std::shared_ptr<spdlog::logger> previous_;
};

PluginToolSource Plugin(std::string id, std::uint64_t generation, std::vector<PluginToolDeclaration> tools,
                        bool running = true) {
  return {std::move(id), running, generation, std::move(tools)};
}

// The last field is the snap flag, which the recording session shows as " snap": this tool logs
// "register p/box snap", the next one "register p/wall".
const PluginToolDeclaration kBox{"box", "Box", true};
const PluginToolDeclaration kWall{"wall", "Wall", false};

class PluginToolRegistration : public ::testing::Test {
 protected:
  // Each call passes the complete list of plugins as it should be now, not a change to the list
  // before.
  void Sync(const std::vector<PluginToolSource>& plugins) { tools.Restart(session, plugins); }

  // GoogleTest builds a new fixture for each test, so ids start again at 1000 and no failure or
  // log line carries over.
  RecordingSession session;
  PluginTools tools;
  LogCapture log;
};

TEST_F(PluginToolRegistration, IdsStayWhileTheGenerationStays) {
  Sync({Plugin("p", 1, {kBox, kWall})});
  EXPECT_EQ(session.Take(), (std::vector<std::string>{"register p/box snap", "register p/wall"}));
  EXPECT_EQ(tools.Find("p", "box"), 1000u);
  EXPECT_EQ(tools.Find("p", "wall"), 1001u);
  // Same plugin, same generation, same tools: three more passes must make no call at all, so that
  // the ids handed out stay valid.
  for (int i = 0; i < 3; ++i) Sync({Plugin("p", 1, {kBox, kWall})});
  EXPECT_TRUE(session.Take().empty());
  EXPECT_EQ(tools.Find("p", "box"), 1000u);
}

TEST_F(PluginToolRegistration, ARestartRenewsIdsAndKeepsTheActiveToolActive) {
  Sync({Plugin("p", 1, {kBox, kWall})});
  // Set directly rather than through Select, so that no select call enters the log.
  session.active = 1001;  // Wall
  session.Take();
  Sync({Plugin("p", 2, {kBox, kWall})});
  // Each tool is replaced in turn, old id out before the new one comes in, and the selection
  // follows once both are registered. Unregistering 1001 has dropped the session to the select
  // tool by then, so Wall is active again only through the last call, under 1003.
  EXPECT_EQ(session.Take(), (std::vector<std::string>{"unregister 1000", "register p/box snap", "unregister 1001",
                                                      "register p/wall", "select 1003"}));
  EXPECT_EQ(tools.Find("p", "box"), 1002u);
  EXPECT_EQ(tools.Find("p", "wall"), 1003u);
  EXPECT_EQ(session.active, 1003u);
  EXPECT_EQ(session.live, (std::set<tools::ToolId>{1002, 1003}));
}

TEST_F(PluginToolRegistration, ARestartWithAnotherToolActiveLeavesItActive) {
  Sync({Plugin("p", 1, {kBox}), Plugin("q", 1, {kWall})});
  session.active = *tools.Find("q", "wall");
  session.Take();
  // Only p's generation moves on. The tool of q keeps its id 1001, and since it was never
  // unregistered, no select call is expected either.
  Sync({Plugin("p", 2, {kBox}), Plugin("q", 1, {kWall})});
  EXPECT_EQ(session.Take(), (std::vector<std::string>{"unregister 1000", "register p/box snap"}));
  EXPECT_EQ(session.active, 1001u);
}

TEST_F(PluginToolRegistration, AFailedReselectionIsLoggedAndTheNewToolStays) {
  Sync({Plugin("p", 1, {kBox})});
  session.active = 1000;
  // The restart gives Box the id 1001, then its selection is refused. The refusal costs only the
  // selection: the registration is kept and the reason is logged.
  session.refuseSelect = true;
  Sync({Plugin("p", 2, {kBox})});
  EXPECT_EQ(tools.Find("p", "box"), 1001u);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Plugin tool 'Box' did not restart: the document is busy"}));
}

TEST_F(PluginToolRegistration, TurningOffUnregistersAndTurningOnRegistersAfresh) {
  Sync({Plugin("p", 1, {kBox, kWall})});
  session.Take();
  // The generation and the tools are unchanged; the running flag alone takes both tools out.
  Sync({Plugin("p", 1, {kBox, kWall}, false)});
  EXPECT_EQ(session.Take(), (std::vector<std::string>{"unregister 1000", "unregister 1001"}));
  EXPECT_TRUE(tools.Registered().empty());
  // The same generation again: nothing remembers the old registration.
  Sync({Plugin("p", 1, {kBox, kWall})});
  EXPECT_EQ(tools.Find("p", "box"), 1002u);
  EXPECT_EQ(tools.Find("p", "wall"), 1003u);
}

TEST_F(PluginToolRegistration, ToolsOfAPluginThatFailedToLoadAreNeverRegistered) {
  std::vector<scripting::PluginStatus> statuses(2);
  statuses[0].manifest.id = "broken";
  statuses[0].error = "SyntaxError: unexpected token";
  statuses[1].manifest.id = "off";
  statuses[1].enabled = false;
  // Both plugins declare a complete tool, so that nothing but the load error of the first and the
  // disabled state of the second can keep it from being registered.
  for (scripting::PluginStatus& status : statuses) {
    scripting::PluginCommand tool;
    tool.id = "box";
    tool.title = "Box";
    tool.isTool = true;
    status.commands.push_back(tool);
  }
  scripting::PluginStatus good;
  good.manifest.id = "good";
  good.generation = 4;
  scripting::PluginCommand command;
  command.id = "hello";
  good.commands.push_back(command);
  scripting::PluginCommand tool;
  tool.id = "wall";
  tool.title = "Wall";
  tool.isTool = true;
  tool.snap = false;
  good.commands.push_back(tool);
  statuses.push_back(good);

  Sync(ToolSourcesOf(statuses));
  // The command "hello" is not marked as a tool and yields no registration; "wall" has snap off,
  // hence no " snap" in the call.
  EXPECT_EQ(session.Take(), (std::vector<std::string>{"register good/wall"}));
  EXPECT_EQ(tools.Registered().size(), 1u);
}

TEST_F(PluginToolRegistration, AFailureIsRetriedEveryTimeAndLoggedOncePerText) {
  session.failures["Box"] = "tool ID is already registered";
  for (int i = 0; i < 3; ++i) Sync({Plugin("p", 1, {kBox})});
  // Three passes make three attempts but one log line, because the text stayed the same. A new
  // text is logged once more, and the pass after it adds nothing.
  EXPECT_EQ(session.Take(), (std::vector<std::string>(3, "register p/box snap")));
  EXPECT_FALSE(tools.Find("p", "box").has_value());
  session.failures["Box"] = "tool instance must not be null";
  Sync({Plugin("p", 1, {kBox})});
  Sync({Plugin("p", 1, {kBox})});
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Plugin tool 'Box' did not load: tool ID is already registered",
                                                   "Plugin tool 'Box' did not load: tool instance must not be null"}));
  session.failures.clear();
  Sync({Plugin("p", 1, {kBox})});
  EXPECT_EQ(tools.Find("p", "box"), 1000u);
}

TEST_F(PluginToolRegistration, TwoPluginsWithOneToolIdGetTwoTools) {
  // Tools are told apart by plugin id and tool id together, so the same tool id in two plugins is
  // no clash.
  Sync({Plugin("p", 1, {kBox}), Plugin("q", 1, {kBox})});
  EXPECT_EQ(tools.Find("p", "box"), 1000u);
  EXPECT_EQ(tools.Find("q", "box"), 1001u);
  // A tool the plugin no longer declares goes; the other plugin's stays.
  Sync({Plugin("p", 1, {}), Plugin("q", 1, {kBox})});
  EXPECT_FALSE(tools.Find("p", "box").has_value());
  EXPECT_EQ(tools.Find("q", "box"), 1001u);
  EXPECT_EQ(session.live, (std::set<tools::ToolId>{1001}));
}

// ---- Frames and requests ----------------------------------------------------------------------

TEST_F(PluginToolRegistration, ARefreshAsksOnlyTheActivePluginToolToDrawAgain) {
  Sync({Plugin("p", 1, {kBox, kWall})});
  const tools::ToolId wall = *tools.Find("p", "wall");

  // With no queued events, a refresh yields one input for the active plugin tool, with an empty
  // event list: the tool runs just to draw.
  const std::vector<scripting::ToolInput> refreshed = tools.FrameInputs({}, true, wall);
  ASSERT_EQ(refreshed.size(), 1u);
  EXPECT_EQ(refreshed[0].pluginId, "p");
  EXPECT_EQ(refreshed[0].toolId, "wall");
  EXPECT_TRUE(refreshed[0].events.empty());
  // A built-in tool active, or no refresh asked for: nothing to run.
  EXPECT_TRUE(tools.FrameInputs({}, true, kSelectToolId).empty());
  EXPECT_TRUE(tools.FrameInputs({}, false, wall).empty());

  // Queued events run alone, in their order.
  std::vector<application::PluginToolInput> queued(2);
  // Queued inputs pass through as they are, even for a tool that is not registered here. Although
  // a refresh is asked for and Wall is active, no third input is added for it.
  queued[0] = {"q", "x", {plugincontract::PluginToolEvent{}}};
  queued[1] = {"p", "box", {}};
  const std::vector<scripting::ToolInput> inputs = tools.FrameInputs(queued, true, wall);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].toolId, "x");
  EXPECT_EQ(inputs[0].events.size(), 1u);
  EXPECT_EQ(inputs[1].toolId, "box");
}

TEST_F(PluginToolRegistration, RequestsAndCommandsNameRegisteredToolsOnly) {
  Sync({Plugin("p", 1, {kBox})});
  // An empty tool id asks for the select tool. Other ids must belong to a registered tool of that
  // very plugin, otherwise there is no result.
  EXPECT_EQ(tools.RequestedTool("p", ""), kSelectToolId);
  EXPECT_EQ(tools.RequestedTool("p", "box"), 1000u);
  EXPECT_FALSE(tools.RequestedTool("q", "box").has_value());
  EXPECT_FALSE(tools.RequestedTool("p", "wall").has_value());
  // A command whose id is a registered tool's selects it.
  EXPECT_EQ(tools.Find("p", "box"), 1000u);
  EXPECT_FALSE(tools.Find("p", "hello").has_value());
}

}  // namespace
}  // namespace extensions
