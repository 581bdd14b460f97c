// Usage statistics end to end against the local server: start, launch and stop arrive, and
// Python's json reads each body's members in the order they were written.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "http/UsageStatistics.h"
#include "support/ScratchFolder.h"
#include "http/support/LocalServer.h"

namespace {

namespace fs = std::filesystem;

// One run against a live local server: the reporter is polled like an application would do it,
// frame by frame, then shut down. Only after that are the recorded requests compared by path,
// member order, method and content type.
TEST(UsageServerTest, SessionStartLaunchAndStop) {
  const http_testing::LocalServer server;
  const testing_support::ScratchFolder scratch("plenora-usage-e2e");
  const fs::path& folder = scratch.path();
  {
    // The inner scope destroys the reporter before the requests are read, while the server
    // outlives it.
    auto reporter = telemetry::MakeUsageStatistics(folder / "analytics.txt", server.Url("/keep"),
                                                   "linux", "0.25", "off");
    ASSERT_NE(reporter, nullptr);
    // Waits for the launch event, with at most 400 sleeps of 5 ms, about 2 seconds. Without the
    // limit a lost event would hang the test.
    for (int frame = 0; frame < 400 && server.RequestsFor("/keep/events").empty(); ++frame) {
      reporter->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reporter->Shutdown();
  }
  const std::vector<http_testing::SeenRequest> seen = server.RequestsFor("/keep/");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/keep/sessions/start");
  EXPECT_EQ(seen[1].path, "/keep/events");
  EXPECT_EQ(seen[2].path, "/keep/sessions/stop");
  // Vectors compare element by element, so a reordered member fails as well as a missing one.
  const std::vector<std::string> session{"installation_id", "session_id", "elapsed_seconds",
                                         "version",         "platform",   "os"};
  const std::vector<std::string> event{"installation_id", "session_id", "event",   "first",
                                       "version",         "platform",   "os",      "mcp_mode"};
  EXPECT_EQ(seen[0].jsonKeys, session);
  EXPECT_EQ(seen[1].jsonKeys, event);
  EXPECT_EQ(seen[2].jsonKeys, session);
  for (const auto& request : seen) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
  }
}

}  // namespace
