// The usage statistics reporter with a fake transport and clock: the bodies byte for byte,
// the order of messages, milestones once per run, the switch, and shutdown.
#include "http/UsageStatistics.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ScratchFolder.h"

#include "http/support/FakeTransport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using telemetry::Milestone;

// Binary mode, so the comparisons below see the exact bytes. A missing file gives an empty string
// instead of an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Body(const http::Request& request) {
  return std::string(request.body.begin(), request.body.end());
}

/// Session ids are random: tests compare bodies with the id replaced by "SID".
std::string WithoutSessionId(std::string body) {
  static const std::regex id("\"session_id\":\"[0-9a-f-]{36}\"");
  return std::regex_replace(body, id, "\"session_id\":\"SID\"");
}

// Returns the captured 36 characters, or an empty string when the body has no session id.
std::string SessionIdOf(const std::string& body) {
  static const std::regex id("\"session_id\":\"([0-9a-f-]{36})\"");
  std::smatch match;
  return std::regex_search(body, match, id) ? match[1].str() : std::string();
}

// Holds the temporary folder, the transport log and the fake time that the reporters share. A
// reporter's clock captures the fixture, so a reporter must not outlive it; as locals of the test
// body they are destroyed first.
class UsageStatisticsTest : public ::testing::Test {
 protected:

  /// A reporter over `settingsText` (none: no file), with the fake transport and clock.
  std::unique_ptr<telemetry::UsageStatistics> Make(std::optional<std::string> settingsText,
                                                   std::string version = "0.25",
                                                   std::string mcpMode = "off") {
    // The temporary stream replaces the old contents and closes before the load on the next line.
    // Without a text, a file left by an earlier reporter in the same test stays and is read again.
    if (settingsText) std::ofstream(path_) << *settingsText;
    telemetry::Settings settings = telemetry::LoadSettings(path_);
    telemetry::SendingState sending;
    sending.transport = std::make_unique<http_testing::FakeTransport>(log_);
    sending.base_url = "http://stats.invalid/v1";
    // Copied here because settings is moved away in the return statement.
    sending.installation_id = settings.installation_id;
    sending.version = std::move(version);
    sending.platform = "linux";
    sending.os = "Linux 6.1.0";
    sending.mcp_mode = std::move(mcpMode);
    // Reads now_ at each call, so a test moves time forward just by adding to it.
    sending.clock = [this] { return now_; };
    return std::make_unique<telemetry::UsageStatistics>(path_, std::move(settings),
                                                        std::move(sending));
  }

  /// Frames until the queue is empty; the paths posted meanwhile.
  std::vector<std::string> Drain(telemetry::UsageStatistics& reporter) {
    std::vector<std::string> paths;
    // The limit of 50 frames ends the loop even if a post is never answered. An empty queue is not
    // enough to stop: the last message may still be in flight.
    for (int frame = 0; frame < 50; ++frame) {
      // Taken before the poll, so that only the messages this frame adds to the log are returned.
      const std::size_t before = log_->sent.size();
      reporter.Poll();
      for (std::size_t i = before; i < log_->sent.size(); ++i) paths.push_back(log_->sent[i].url);
      if (reporter.Sending().pending.empty() && !reporter.Sending().in_flight) break;
    }
    return paths;
  }

  // Has to be declared before folder_ and path_, which are initialised from it.
  testing_support::ScratchFolder scratch_{"plenora-stats"};
  const fs::path& folder_ = scratch_.path();
  const fs::path path_ = folder_ / "analytics.txt";
  std::shared_ptr<http_testing::FakeTransportLog> log_ =
      std::make_shared<http_testing::FakeTransportLog>();
  // Starts away from zero, so the elapsed time of 0.000 in the first body shows that it is counted
  // from the session start and not from the clock's own origin.
  std::chrono::steady_clock::time_point now_{std::chrono::seconds(1000)};
};

TEST(JsonQuoteTest, EscapesAndCuts) {
  EXPECT_EQ(telemetry::JsonQuote("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(telemetry::JsonQuote("line\nfeed\x01"), R"("line\u000afeed\u0001")");
  // The delete character and bytes above it pass through unchanged.
  EXPECT_EQ(telemetry::JsonQuote("\x7F\xC3\xA9"), "\"\x7F\xC3\xA9\"");
  // The limit is 200 bytes of input; the surrounding quotes come on top.
  EXPECT_EQ(telemetry::JsonQuote(std::string(300, 'v')), "\"" + std::string(200, 'v') + "\"");
  // Bytes 200 and 201 are one two-byte character: the cut moves before it.
  const std::string split = std::string(199, 'v') + "\xC3\xA9" + "tail";
  EXPECT_EQ(telemetry::JsonQuote(split), "\"" + std::string(199, 'v') + "\"");
  // A three-byte character over the cut.
  const std::string three = std::string(198, 'v') + "\xE2\x82\xAC" + "x";
  // 198 + 3 = 201 bytes, one over the limit, so the whole character goes and 198 remain.
  EXPECT_EQ(telemetry::JsonQuote(three), "\"" + std::string(198, 'v') + "\"");
}

TEST_F(UsageStatisticsTest, FirstStartWithoutAFile) {
  auto reporter = Make(std::nullopt);
  const std::string id = reporter->CurrentSettings().installation_id;
  ASSERT_EQ(id.size(), 36u);
  // Read before the first poll: making the reporter already records launch and saves it, whether
  // or not the service can be reached.
  EXPECT_EQ(ReadAll(path_),
            "installation_id=" + id + "\nusage_statistics=on\nmilestones=launch\n");
  EXPECT_EQ(Drain(*reporter), (std::vector<std::string>{"http://stats.invalid/v1/sessions/start",
                                                        "http://stats.invalid/v1/events"}));
  ASSERT_EQ(log_->sent.size(), 2u);
  EXPECT_EQ(log_->sent[0].content_type, "application/json");
  EXPECT_EQ(log_->sent[0].timeout, 2000ms);
  EXPECT_EQ(WithoutSessionId(Body(log_->sent[0])),
            "{\"installation_id\":\"" + id +
                "\",\"session_id\":\"SID\",\"elapsed_seconds\":0.000,\"version\":\"0.25\","
                "\"platform\":\"linux\",\"os\":\"Linux 6.1.0\"}");
  EXPECT_EQ(WithoutSessionId(Body(log_->sent[1])),
            "{\"installation_id\":\"" + id +
                "\",\"session_id\":\"SID\",\"event\":\"app_launched\",\"first\":true,"
                "\"version\":\"0.25\",\"platform\":\"linux\",\"os\":\"Linux 6.1.0\","
                "\"mcp_mode\":\"off\"}");
  // Both messages belong to one session. The comparisons above fail if an id is missing, so two
  // empty strings cannot slip through here.
  EXPECT_EQ(SessionIdOf(Body(log_->sent[0])), SessionIdOf(Body(log_->sent[1])));
}

TEST_F(UsageStatisticsTest, OffInTheFileSendsNothingButSavesMilestones) {
  auto reporter = Make("installation_id=abc\nusage_statistics=off\nmilestones=launch\n");
  // The first counter stands for created geometry. The milestone is new, so it must reach the file
  // even though no event is sent.
  reporter->ObserveCounters({1, 0, 0, ""});
  Drain(*reporter);
  // Far beyond the heartbeat interval, which shows that the switch also silences heartbeats.
  now_ += 10min;
  Drain(*reporter);
  EXPECT_TRUE(log_->sent.empty());
  EXPECT_EQ(ReadAll(path_),
            "installation_id=abc\nusage_statistics=off\nmilestones=launch,geometry\n");
}

TEST_F(UsageStatisticsTest, WithoutAMilestonesLineEveryEventIsNotFirst) {
  // Without the line it is unknown what was reached before, so all milestones count as reached and
  // no event may claim to be the first.
  auto reporter = Make("installation_id=abc\nusage_statistics=on\n");
  reporter->ObserveCounters({1, 1, 1, "obj"});
  Drain(*reporter);
  ASSERT_EQ(log_->sent.size(), 5u);  // start, launch, geometry, save, import
  for (std::size_t i = 1; i < log_->sent.size(); ++i) {
    EXPECT_NE(Body(log_->sent[i]).find("\"first\":false"), std::string::npos) << i;
  }
  // The import event carries the format as its last member, after mcp_mode; the closing brace in
  // the searched text pins that position.
  EXPECT_NE(Body(log_->sent[4]).find(",\"mcp_mode\":\"off\",\"format\":\"obj\"}"),
            std::string::npos);
}

TEST_F(UsageStatisticsTest, EachMilestoneOncePerRun) {
  auto reporter = Make(std::nullopt);
  Drain(*reporter);
  reporter->ObserveCounters({1, 0, 0, ""});
  Drain(*reporter);
  // Neither a higher counter nor a direct call may add a message beyond this count.
  const std::size_t afterFirstEdit = log_->sent.size();
  EXPECT_NE(Body(log_->sent.back()).find("\"event\":\"app_geometry_created\",\"first\":true"),
            std::string::npos);
  // The same milestone arrives by both routes, from a counter that rose to 2 and from an explicit
  // record.
  reporter->ObserveCounters({2, 0, 0, ""});
  reporter->RecordMilestone(Milestone::Geometry);
  Drain(*reporter);
  EXPECT_EQ(log_->sent.size(), afterFirstEdit);
  EXPECT_TRUE(reporter->HasMilestone(Milestone::Geometry));
  EXPECT_FALSE(reporter->HasMilestone(Milestone::Save));
}

TEST_F(UsageStatisticsTest, UnreachableServiceKeepsOneHeartbeat) {
  log_->answer_every_post = false;  // the first post never comes back
  auto reporter = Make(std::nullopt);
  // A heartbeat becomes due in each of these minutes, but the unanswered start blocks sending.
  // Only one may wait, or the queue would grow for as long as the service is away.
  for (int minute = 0; minute < 10; ++minute) {
    now_ += 1min;
    reporter->Poll();
  }
  reporter->ObserveCounters({1, 1, 0, ""});
  now_ += 1min;
  reporter->Poll();
  const auto& pending = reporter->Sending().pending;
  const auto heartbeats = std::count_if(pending.begin(), pending.end(), [](const auto& entry) {
    return entry.first == "sessions/heartbeat";
  });
  EXPECT_EQ(heartbeats, 1);
  EXPECT_EQ(log_->sent.size(), 1u);  // only the start went out
  // The upper bound is one heartbeat plus one event for each of the six milestones, however long
  // the service stays silent.
  EXPECT_LE(pending.size(), 1u + 6u);
}

TEST_F(UsageStatisticsTest, HeartbeatEveryMinuteWithElapsedTime) {
  auto reporter = Make(std::nullopt);
  Drain(*reporter);
  // One second short of the interval, so nothing is sent yet.
  now_ += 59s;
  Drain(*reporter);
  EXPECT_EQ(log_->sent.size(), 2u);
  // 59 s + 1.5 s = 60.5 s, written with three decimals as 60.500. The body reports the real
  // elapsed time and not the rounded minute.
  now_ += 1500ms;
  Drain(*reporter);
  ASSERT_EQ(log_->sent.size(), 3u);
  EXPECT_EQ(log_->sent[2].url, "http://stats.invalid/v1/sessions/heartbeat");
  EXPECT_NE(Body(log_->sent[2]).find("\"elapsed_seconds\":60.500,"), std::string::npos);
}

TEST_F(UsageStatisticsTest, LongAndBrokenIdentityTexts) {
  // The 300 nines are cut to 200, which also removes the line feed behind them; escaping is
  // therefore tested with a second, short version.
  auto reporter = Make(std::nullopt, std::string(300, '9') + "\nx", "agent");
  Drain(*reporter);
  // Index 1 is the launch event, since the session start has no mcp_mode.
  const std::string body = Body(log_->sent.at(1));
  EXPECT_NE(body.find("\"version\":\"" + std::string(200, '9') + "\","), std::string::npos);
  EXPECT_NE(body.find("\"mcp_mode\":\"agent\""), std::string::npos);
  // Emptied so that index 0 below is the session start of the second reporter.
  log_->sent.clear();
  auto unknown = Make(std::nullopt, "line\nfeed");
  Drain(*unknown);
  EXPECT_NE(Body(log_->sent.at(0)).find("\"version\":\"line\\u000afeed\""), std::string::npos);
}

TEST_F(UsageStatisticsTest, OffAndOnStartsANewSession) {
  auto reporter = Make(std::nullopt);
  Drain(*reporter);
  const std::string first = SessionIdOf(Body(log_->sent[0]));
  reporter->SetEnabled(false);
  // The switch is saved at once, without waiting for a poll.
  EXPECT_NE(ReadAll(path_).find("usage_statistics=off"), std::string::npos);
  Drain(*reporter);
  // Switching off sends nothing more, not even a stop for the running session.
  EXPECT_EQ(log_->sent.size(), 2u);
  reporter->SetEnabled(true);
  Drain(*reporter);
  // Switching on again sends a start and a launch event, as a new run would. The launch is no
  // longer the first, because the milestone was already saved.
  ASSERT_EQ(log_->sent.size(), 4u);
  EXPECT_EQ(log_->sent[2].url, "http://stats.invalid/v1/sessions/start");
  EXPECT_NE(SessionIdOf(Body(log_->sent[2])), first);
  EXPECT_NE(Body(log_->sent[3]).find("\"event\":\"app_launched\",\"first\":false"),
            std::string::npos);
}

TEST_F(UsageStatisticsTest, ShutdownQueuesStopAfterWaitingEvents) {
  log_->answer_every_post = false;
  auto reporter = Make(std::nullopt);
  reporter->ObserveCounters({0, 1, 0, ""});
  // The start is in flight; launch and save wait. Then the service answers everything.
  reporter->Poll();
  // Changed only after the poll: the start must be in flight and the events still queued when the
  // shutdown begins.
  log_->answer_every_post = true;
  reporter->FinalHeartbeat(3000ms);
  // Start, launch, save and stop. The stop goes behind the waiting events, so the session does not
  // close before they are delivered.
  ASSERT_EQ(log_->sent.size(), 4u);
  EXPECT_NE(Body(log_->sent[1]).find("app_launched"), std::string::npos);
  EXPECT_NE(Body(log_->sent[2]).find("app_project_saved"), std::string::npos);
  EXPECT_EQ(log_->sent[3].url, "http://stats.invalid/v1/sessions/stop");
  EXPECT_TRUE(reporter->Sending().pending.empty());
}

TEST_F(UsageStatisticsTest, ShutdownReturnsWhenTheTransportNeverAnswers) {
  log_->answer_every_post = false;
  auto reporter = Make(std::nullopt);
  reporter->Poll();
  // Real time, because now_ stands still in this test: the wait has to end without the reporter's
  // fake clock moving.
  const auto start = std::chrono::steady_clock::now();
  reporter->FinalHeartbeat(100ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 100ms);
  // Generous, so that a slow machine does not fail the test; it only has to show that the call
  // returns.
  EXPECT_LT(waited, 5s);
  EXPECT_EQ(log_->sent.size(), 1u);
  // The stop was queued last but never sent, as the unanswered start still holds the transport.
  EXPECT_EQ(reporter->Sending().pending.back().first, "sessions/stop");
}

}  // namespace
