// Whether a reporter is made at start-up, and the per-frame milestones.
#include "http/UsageStartup.h"

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScratchFolder.h"
#include "http/support/FakeTransport.h"

namespace {

namespace fs = std::filesystem;
using telemetry::AgentMode;
using telemetry::Milestone;

// Each refusing row changes one fact of the plain start: no data folder, input mode, a snapshot,
// an opt-out word in any case, or no service address. An unset word permits the reporter just as
// "on" and "1" do.
TEST(UsageStartupTest, DecideReporter) {
  const fs::path data = "/data/plenora";
  const std::string url = "http://127.0.0.1:9/stats/";
  struct Case {
    const char* name;
    telemetry::StartupFacts facts;
    std::optional<telemetry::ReporterSetup> expected;
  };
  // "off" is the agent mode passed on to the reporter; it does not mean that statistics are off.
  const telemetry::ReporterSetup off{data / "analytics.txt", url, "off"};
  const Case cases[] = {
      {"plain start", {data, AgentMode::Off, false, std::nullopt, url}, off},
      {"agent mode", {data, AgentMode::Agent, false, std::nullopt, url},
       telemetry::ReporterSetup{data / "analytics.txt", url, "agent"}},
      {"no data folder", {std::nullopt, AgentMode::Off, false, std::nullopt, url}, std::nullopt},
      {"input mode", {data, AgentMode::Input, false, std::nullopt, url}, std::nullopt},
      {"snapshot", {data, AgentMode::Off, true, std::nullopt, url}, std::nullopt},
      {"off", {data, AgentMode::Off, false, "off", url}, std::nullopt},
      {"OFF", {data, AgentMode::Off, false, "OFF", url}, std::nullopt},
      {"0", {data, AgentMode::Off, false, "0", url}, std::nullopt},
      {"False", {data, AgentMode::Off, false, "False", url}, std::nullopt},
      {"no", {data, AgentMode::Off, false, "no", url}, std::nullopt},
      {"on", {data, AgentMode::Off, false, "on", url}, off},
      {"1", {data, AgentMode::Off, false, "1", url}, off},
      {"no service address", {data, AgentMode::Off, false, std::nullopt, std::nullopt},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(telemetry::DecideReporter(c.facts), c.expected);
  }
}

// Environment variables belong to the whole process, so they are removed again before the test
// ends. The second read then shows that an unset address arrives as nullopt.
TEST(UsageStartupTest, ReadsTheEnvironment) {
  setenv("PLENORA_ANALYTICS", "off", 1);
  setenv("PLENORA_ANALYTICS_URL", "http://127.0.0.1:1/x", 1);
  const telemetry::StartupFacts facts =
      telemetry::ReadStartupFacts(fs::path("/d"), AgentMode::Agent, false);
  EXPECT_EQ(facts.analytics, "off");
  EXPECT_EQ(facts.analytics_url, "http://127.0.0.1:1/x");
  unsetenv("PLENORA_ANALYTICS");
  unsetenv("PLENORA_ANALYTICS_URL");
  EXPECT_EQ(telemetry::ReadStartupFacts(fs::path("/d"), AgentMode::Off, false).analytics_url,
            std::nullopt);
}

TEST(UsageStartupTest, MilestonesOfAFrame) {
  const testing_support::ScratchFolder scratch("plenora-frame");
  const fs::path& folder = scratch.path();
  // Shared with the transport, which moves into the reporter; the test keeps its own handle to see
  // what was sent.
  auto log = std::make_shared<http_testing::FakeTransportLog>();
  telemetry::SendingState sending;
  sending.transport = std::make_unique<http_testing::FakeTransport>(log);
  sending.base_url = "http://stats.invalid";
  // A clock that stands still never makes a heartbeat due, so the log holds just the session start
  // and the events.
  sending.clock = [] { return std::chrono::steady_clock::time_point{}; };
  telemetry::Settings settings = telemetry::LoadSettings(folder / "analytics.txt");
  // The id has to be copied before settings is moved into the reporter below.
  sending.installation_id = settings.installation_id;
  telemetry::UsageStatistics reporter(folder / "analytics.txt", std::move(settings),
                                      std::move(sending));

  // Each of the first four plugins differs from running in exactly one flag: builtIn in the first,
  // disabled in the second, failed in the third and neverStarted in the fourth. Together they show
  // that each flag alone keeps the plugin milestone from being recorded.
  const telemetry::PluginActivity builtIn{true, true, false, true};
  const telemetry::PluginActivity failed{false, true, true, true};
  const telemetry::PluginActivity neverStarted{false, true, false, false};
  const telemetry::PluginActivity disabled{false, false, false, true};
  const telemetry::PluginActivity running{false, true, false, true};
  const std::vector<telemetry::PluginActivity> quiet{builtIn, failed, neverStarted, disabled};
  telemetry::ReportMilestones(&reporter, {}, quiet, false);
  EXPECT_FALSE(reporter.HasMilestone(Milestone::Plugin));
  EXPECT_FALSE(reporter.HasMilestone(Milestone::Mcp));
  // The session start has gone out, while the launch event still waits in the queue.
  EXPECT_EQ(log->sent.size(), 1u);  // one message a frame

  std::vector<telemetry::PluginActivity> withPlugin = quiet;
  withPlugin.push_back(running);
  // The third counter and the format stand for an import. With the running plugin and the last
  // argument true, one call records three milestones, although they leave one by one.
  telemetry::ReportMilestones(&reporter, {0, 0, 1, "stl"}, withPlugin, true);
  EXPECT_TRUE(reporter.HasMilestone(Milestone::Plugin));
  EXPECT_TRUE(reporter.HasMilestone(Milestone::Mcp));
  EXPECT_TRUE(reporter.HasMilestone(Milestone::Import));
  // Ten more frames are enough to send what is queued. Repeating the same facts must add no second
  // event.
  for (int frame = 0; frame < 10; ++frame) telemetry::ReportMilestones(&reporter, {0, 0, 1, "stl"}, withPlugin, true);
  std::vector<std::string> events;
  for (const http::Request& request : log->sent) {
    const std::string body(request.body.begin(), request.body.end());
    const auto at = body.find("\"event\":\"");
    // The searched text is 9 characters long, so at + 9 is where the value begins, and the length
    // runs to the next quote. The session start has no event member and is passed over.
    if (at != std::string::npos) events.push_back(body.substr(at + 9, body.find('"', at + 9) - at - 9));
  }
  // Order counts here: launch was queued when the reporter was made, then import, plugin and mcp
  // follow in the order they were recorded.
  EXPECT_EQ(events, (std::vector<std::string>{"app_launched", "app_file_imported",
                                              "app_plugin_loaded", "app_mcp_attached"}));
  telemetry::ReportMilestones(nullptr, {1, 1, 1, ""}, withPlugin, true);  // no reporter: nothing
}

}  // namespace
