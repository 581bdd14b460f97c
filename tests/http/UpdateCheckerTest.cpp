// The update checker on a scripted fetcher and a clock of the test's own: offers, asked
// checks, failures, skipping, "Not now" and the schedule as one table of step sequences; then
// the request it sends to the local server.
#include "http/UpdateChecker.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "document/TextFiles.h"
#include "http/support/LocalServer.h"
#include "http/support/Wait.h"

namespace {

using namespace std::chrono_literals;
using http::FetchRequest;
using http::FetchResponse;
using http::FetchResult;
using updates::CheckState;

// A fetcher that runs nothing: the test completes each request itself.
class ScriptedFetcher final : public http::Fetcher {
 public:
  // What the test and the fetcher share. The checker owns the fetcher, so the test reads started
  // requests and queues results through this log instead.
  struct Log {
    std::vector<FetchRequest> started;
    std::vector<std::pair<std::uint64_t, FetchResult>> completed;
    std::uint64_t lastId = 0;
  };
  explicit ScriptedFetcher(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  std::uint64_t Start(FetchRequest request) override {
    log_->started.push_back(std::move(request));
    // Ids start at 1, so a lastId of 0 means that nothing was ever started. Harness::Run relies on
    // this before it completes a request.
    return ++log_->lastId;
  }
  void Cancel(std::uint64_t id) override {
    // Drops a result that was queued but not yet taken, so a cancelled request doesn't reach the
    // checker through the next TakeCompleted.
    std::erase_if(log_->completed, [id](const auto& entry) { return entry.first == id; });
  }
  std::vector<std::pair<std::uint64_t, FetchResult>> TakeCompleted() override {
    // Hands over the queue and leaves it empty, so a result is delivered once even if the checker
    // polls again.
    return std::exchange(log_->completed, {});
  }

 private:
  std::shared_ptr<Log> log_;
};

// A 200 answer with the text as its body bytes. The text may be broken JSON, which is how the
// unreadable answers are made.
FetchResult Answer(const std::string& json) {
  return FetchResponse{200, {{"content-type", "application/json"}}, {json.begin(), json.end()}};
}
FetchResult Release(const std::string& version) {
  return Answer(R"({"version":")" + version + R"(","download_url":"https://d.example/)" +
                version + R"("})");
}
FetchResult Status(int status) { return FetchResponse{status, {}, {}}; }
// A request that got no HTTP answer at all, unlike Status(503), where the service did reply. The
// checker words the two failures differently.
FetchResult Down(const std::string& text) { return std::unexpected(text); }

// The things a table row can do. Complete and Poll are the ones that poll the checker; Advance
// just moves the clock, so a row needs a Poll after it before a check that has come due can start.
enum class Act { Poll, CheckNow, Complete, Advance, Dismiss, Skip, SetAutomatic, SetManual, Reset };
// One entry of a row's step list, normally made by the small functions below. Run reads answer for
// Complete and advance for Advance, and ignores them otherwise.
struct Step {
  Act act;
  FetchResult answer = Status(0);  // Complete: the running request's result, then a Poll
  // Whole minutes are fine enough for the schedule: hours convert without loss, and 23h + 59min
  // becomes 1439, one minute short of a day.
  std::chrono::minutes advance{0};
};
Step Poll() { return {Act::Poll}; }
Step CheckNow() { return {Act::CheckNow}; }
Step Complete(FetchResult result) { return {Act::Complete, std::move(result)}; }
Step Advance(std::chrono::minutes by) { return {Act::Advance, Status(0), by}; }
Step Dismiss() { return {Act::Dismiss}; }
Step Skip() { return {Act::Skip}; }
Step TurnOn() { return {Act::SetAutomatic}; }
Step TurnOff() { return {Act::SetManual}; }
Step Reset() { return {Act::Reset}; }

// One checker with its scripted fetcher, clock and settings file.
class Harness {
 public:
  explicit Harness(const std::filesystem::path& settingsPath, updates::UpdateSettings settings = {})
      : log_(std::make_shared<ScriptedFetcher::Log>()),
        checker_(std::make_unique<ScriptedFetcher>(log_), "https://updates.example/latest",
                 updates::Version{0, 25, 0}, settingsPath, std::move(settings),
                 [this] { return now_; }) {}

  // Carries out one step. It returns void because the ASSERT macros leave a function with a plain
  // return. A failed ASSERT ends just this call, and the caller goes on with its next step.
  void Run(const Step& step) {
    switch (step.act) {
      case Act::Poll: return checker_.Poll();
      case Act::CheckNow: return checker_.CheckNow();
      case Act::Complete:
        // Without any request the id would be 0, which Start never returns, and the row would test
        // nothing.
        ASSERT_GT(log_->lastId, 0u) << "no request to complete";
        // The answer goes to the request started last. The poll that follows is what makes the
        // checker collect it, so the row needs no Poll step of its own.
        log_->completed.emplace_back(log_->lastId, step.answer);
        return checker_.Poll();
      case Act::Advance: now_ += step.advance; return;
      case Act::Dismiss: return checker_.DismissAvailableUpdate();
      // Skip and the two switches write the settings file and have to succeed here. A test that
      // expects the write to fail calls the checker directly.
      case Act::Skip: ASSERT_TRUE(checker_.SkipAvailableVersion().has_value()); return;
      case Act::SetAutomatic: ASSERT_TRUE(checker_.SetAutomaticChecks(true).has_value()); return;
      case Act::SetManual: ASSERT_TRUE(checker_.SetAutomaticChecks(false).has_value()); return;
      case Act::Reset: return checker_.ResetState();
    }
  }

  updates::UpdateChecker& Checker() { return checker_; }
  const ScriptedFetcher::Log& Requests() const { return *log_; }

 private:
  // The test's clock. It moves by Advance steps alone, so a day's wait takes no real time. The
  // checker's clock function reads it through this, so a Harness must stay at one address.
  std::chrono::nanoseconds now_ = 1000h;
  // Has to stay above checker_: members are built in the order of their declaration, and the
  // checker's fetcher is given this pointer.
  std::shared_ptr<ScriptedFetcher::Log> log_;
  updates::UpdateChecker checker_;
};

class UpdateCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests apart, even when several test processes
    // run at once.
    folder_ = std::filesystem::temp_directory_path() /
              ("plenora-checker-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path SettingsPath() const { return folder_ / "updates.txt"; }

  std::filesystem::path folder_;
};

TEST_F(UpdateCheckerTest, AnswersAndSchedule) {
  // Errors in the answer's content get this prefix in front of the parser's own text. Status
  // errors and transport failures have wordings of their own.
  const std::string prefixRead = "Plenora couldn't read the update service's answer: ";
  const updates::UpdateSettings manual{false, ""};
  // A row runs its steps on a fresh checker and then compares the final state, message, offer and
  // number of requests. What happens between the steps isn't checked, except through the request
  // count.
  struct Row {
    const char* name;
    updates::UpdateSettings settings;
    std::vector<Step> steps;
    CheckState state;
    std::string message;
    std::optional<std::string> offer;  // the offered version, if any
    std::size_t requests;              // requests started in all
  };
  // State and message belong to asked checks, the offer mainly to automatic ones. An automatic
  // 0.26 is offered and the state stays Idle; an asked 0.26 gives Available and no offer, unless
  // it replaces one already standing. A check asked for during an automatic request starts no
  // second one but turns its answer into an asked one. For the schedule, take a check at hour 0
  // and an asked one at hour 12: polling at hour 24 starts nothing, and at hour 36 the third
  // request goes out.
  const Row rows[] = {
      {"first frame starts a check", {}, {Poll()}, CheckState::Idle, "", {}, 1},
      {"automatic checks off: none until asked", manual, {Poll(), Advance(48h), Poll()},
       CheckState::Idle, "", {}, 0},
      {"automatic newer answer is offered", {}, {Poll(), Complete(Release("0.26"))},
       CheckState::Idle, "", "0.26", 1},
      {"asked newer answer: available, no offer", {}, {CheckNow(), Complete(Release("0.26"))},
       CheckState::Available, "", {}, 1},
      {"asked equal version", {}, {CheckNow(), Complete(Release("0.25"))}, CheckState::UpToDate,
       "", {}, 1},
      {"older answer withdraws the offer", {},
       {Poll(), Complete(Release("0.26")), Advance(24h), Poll(), Complete(Release("0.24"))},
       CheckState::Idle, "", {}, 2},
      {"equal answer withdraws the offer", {},
       {Poll(), Complete(Release("0.26")), CheckNow(), Complete(Release("0.25.0"))},
       CheckState::UpToDate, "", {}, 2},
      {"1.0 is newer than 0.25", {}, {Poll(), Complete(Release("1.0"))}, CheckState::Idle, "",
       "1.0", 1},
      {"0.3 is older than 0.25", {}, {CheckNow(), Complete(Release("0.3"))}, CheckState::UpToDate,
       "", {}, 1},
      {"beta version", {}, {CheckNow(), Complete(Release("1.2.3-beta"))}, CheckState::Failed,
       prefixRead + "the update service sent an unknown version number", {}, 1},
      {"leading v", {}, {CheckNow(), Complete(Release("v1.0"))}, CheckState::Failed,
       prefixRead + "the update service sent an unknown version number", {}, 1},
      {"seven digits", {}, {CheckNow(), Complete(Release("1234567.0"))}, CheckState::Failed,
       prefixRead + "the update service sent an unknown version number", {}, 1},
      {"ftp download link", {},
       {CheckNow(), Complete(Answer(R"({"version":"0.26","download_url":"ftp://d.example"})"))},
       CheckState::Failed, prefixRead + "the update service sent no download link", {}, 1},
      {"http download link counts as missing", {},
       {CheckNow(), Complete(Answer(R"({"version":"0.26","download_url":"http://d.example"})"))},
       CheckState::Failed, prefixRead + "the update service sent no download link", {}, 1},
      {"JSON array", {}, {CheckNow(), Complete(Answer("[]"))}, CheckState::Failed,
       prefixRead + "the update service sent an answer Plenora can't read", {}, 1},
      {"not JSON", {}, {CheckNow(), Complete(Answer("<html>"))}, CheckState::Failed,
       prefixRead + "the update service sent an answer Plenora can't read", {}, 1},
      {"404", {}, {CheckNow(), Complete(Status(404))}, CheckState::Failed,
       "There is no download for this platform yet.", {}, 1},
      {"503", {}, {CheckNow(), Complete(Status(503))}, CheckState::Failed,
       "The update service answered with status 503.", {}, 1},
      {"transport failure", {}, {CheckNow(), Complete(Down("the request timed out"))},
       CheckState::Failed, "Plenora couldn't reach the update service: the request timed out", {},
       1},
      {"automatic failure shows nothing and retries after an hour", {},
       {Poll(), Complete(Status(503)), Advance(59min), Poll(), Advance(1min), Poll()},
       CheckState::Idle, "", {}, 2},
      {"asked failure also moves the automatic retry to an hour", {},
       {Poll(), Complete(Release("0.25")), Advance(2h), CheckNow(), Complete(Down("offline")),
        Advance(59min), Poll(), Advance(1min), Poll()},
       CheckState::Failed, "Plenora couldn't reach the update service: offline", {}, 3},
      {"next automatic check 24 hours after the last start", {},
       {Poll(), Complete(Release("0.25")), Advance(23h + 59min), Poll(), Advance(1min), Poll()},
       CheckState::Idle, "", {}, 2},
      {"an asked check pushes the automatic one a day ahead", {},
       {Poll(), Complete(Release("0.25")), Advance(12h), CheckNow(), Complete(Release("0.25")),
        Reset(), Advance(12h), Poll(), Advance(12h), Poll()},
       CheckState::Idle, "", {}, 3},
      {"asking during an automatic request waits for its answer", {},
       {Poll(), CheckNow(), CheckNow(), Complete(Release("0.26"))}, CheckState::Available, "", {},
       1},
      {"an existing offer is replaced, also by an asked check", {},
       {Poll(), Complete(Release("0.26")), CheckNow(), Complete(Release("0.27"))},
       CheckState::Available, "", "0.27", 2},
      {"automatic answer after checks were turned off", {},
       {Poll(), TurnOff(), Complete(Release("0.26"))}, CheckState::Idle, "", {}, 1},
      {"skipped version is not offered again", {},
       {Poll(), Complete(Release("0.26")), Skip(), Advance(24h), Poll(), Complete(Release("0.26"))},
       CheckState::Idle, "", {}, 2},
      {"skipped version matches by value", {},
       {Poll(), Complete(Release("0.26")), Skip(), Advance(24h), Poll(),
        Complete(Release("0.26.0"))},
       CheckState::Idle, "", {}, 2},
      {"a later version than the skipped one is offered", {},
       {Poll(), Complete(Release("0.26")), Skip(), Advance(24h), Poll(),
        Complete(Release("0.27"))},
       CheckState::Idle, "", "0.27", 2},
      {"skipped in an earlier run", {true, "0.26"}, {Poll(), Complete(Release("0.26"))},
       CheckState::Idle, "", {}, 1},
      {"not now holds for this run", {},
       {Poll(), Complete(Release("0.26")), Dismiss(), Advance(24h), Poll(),
        Complete(Release("0.26"))},
       CheckState::Idle, "", {}, 2},
      {"not now does not hold for a later version", {},
       {Poll(), Complete(Release("0.26")), Dismiss(), Advance(24h), Poll(),
        Complete(Release("0.27"))},
       CheckState::Idle, "", "0.27", 2},
      {"turned on in a run without checks: next frame", manual, {Poll(), TurnOn(), Poll()},
       CheckState::Idle, "", {}, 1},
      {"turned on 3 hours after a check: 24 hours after its start", manual,
       {CheckNow(), Complete(Release("0.25")), Reset(), Advance(3h), TurnOn(), Poll(),
        Advance(20h + 59min), Poll(), Advance(1min), Poll()},
       CheckState::Idle, "", {}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Skipping and switching write this file, so a row must not find the one left by the row
    // before. Removing a file that isn't there is no error.
    std::filesystem::remove(SettingsPath());
    // The settings are handed in directly, so a row such as "skipped in an earlier run" needs no
    // file.
    Harness harness(SettingsPath(), row.settings);
    for (const Step& step : row.steps) harness.Run(step);
    updates::UpdateChecker& checker = harness.Checker();
    EXPECT_EQ(checker.State(), row.state);
    EXPECT_EQ(checker.Message(), row.message);
    // Null means that there is no offer. It is turned into an empty optional so that one
    // comparison covers both cases and a failure prints both sides.
    const updates::ReleaseInfo* offer = checker.AvailableUpdate();
    EXPECT_EQ(offer != nullptr ? std::optional<std::string>(offer->version) : std::nullopt,
              row.offer);
    // This is what proves the schedule: a check started too early, too late or twice changes the
    // count even when the final state looks right.
    EXPECT_EQ(harness.Requests().started.size(), row.requests);
  }
}

TEST_F(UpdateCheckerTest, AsksTheEndpointForJsonWithItsLimits) {
  Harness harness(SettingsPath());
  harness.Run(Poll());
  // Has to stop the test on failure, because the next line takes a reference to the first element.
  ASSERT_EQ(harness.Requests().started.size(), 1u);
  const FetchRequest& request = harness.Requests().started[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.url, "https://updates.example/latest");
  // Compares the whole list, so an added header would fail here. The User-Agent that the local
  // server sees in the last test is therefore not set by the checker.
  EXPECT_EQ(request.headers, (http::Headers{{"Accept", "application/json"}}));
  EXPECT_TRUE(request.body.empty());
  // These limits are passed with the request, so enforcing them is left to the fetcher; the
  // scripted one ignores them.
  EXPECT_EQ(request.timeout, 15000ms);
  EXPECT_EQ(request.max_response_bytes, 65536u);
}

TEST_F(UpdateCheckerTest, OfferKeepsItsLinks) {
  Harness harness(SettingsPath());
  harness.Run(Poll());
  harness.Run(Complete(Answer(
      R"({"version":"0.26","download_url":"https://d.example/p","notes_url":"http://n.example"})")));
  const updates::ReleaseInfo* offer = harness.Checker().AvailableUpdate();
  // Ends the test before the pointer is followed; AvailableUpdate returns null when nothing is
  // offered.
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->download_url, "https://d.example/p");
  EXPECT_EQ(offer->notes_url, "");  // an unencrypted notes link is dropped
  // The last release has to be the parsed form too, with the notes link already dropped, not the
  // text as it was sent.
  EXPECT_EQ(harness.Checker().LastRelease(), *offer);
}

TEST_F(UpdateCheckerTest, ChoicesAreKeptInTheSettingsFile) {
  {
    // Lives in a block of its own, so this checker is gone before the second one reads the file,
    // as between two runs of the program.
    Harness harness(SettingsPath());
    harness.Run(Poll());
    harness.Run(Complete(Release("0.26")));
    harness.Run(Skip());
    // Skipping writes the complete settings, including the automatic switch that nobody touched.
    EXPECT_EQ(document::ReadTextFile(SettingsPath()),
              "automatic_checks=on\nskipped_version=0.26\n");
    // The file is rewritten as a whole, so the skipped version has to survive a change of the
    // other setting.
    harness.Run(TurnOff());
    EXPECT_EQ(document::ReadTextFile(SettingsPath()),
              "automatic_checks=off\nskipped_version=0.26\n");
  }
  // A checker of a later run reads them back; "Not now" was never stored.
  auto checker = updates::MakeUpdateChecker(SettingsPath(), "https://updates.example", "0.25");
  // MakeUpdateChecker returns null for a version or an endpoint it can't use, so this is checked
  // before the first call.
  ASSERT_NE(checker, nullptr);
  // The default is on, so off can only have come from the file.
  EXPECT_FALSE(checker->AutomaticChecks());
  // Making a checker has to leave the stored choices as they were.
  EXPECT_EQ(updates::ReadSettings(SettingsPath()), (updates::UpdateSettings{false, "0.26"}));
}

TEST_F(UpdateCheckerTest, UnwritableSettingsReportTheErrorAndKeepTheChoice) {
  // The parent folder doesn't exist, so writing the settings fails while everything else works as
  // usual.
  Harness harness(folder_ / "missing-folder" / "updates.txt");
  harness.Run(Poll());
  harness.Run(Complete(Release("0.26")));
  // Called directly because Harness::Run would fail the test when the write is refused. The choice
  // takes effect in memory all the same, and the offer disappears.
  EXPECT_FALSE(harness.Checker().SkipAvailableVersion().has_value());
  EXPECT_EQ(harness.Checker().AvailableUpdate(), nullptr);
  // A day later the next automatic check is due, and the same version comes back. It stays hidden
  // although the file never recorded the skip.
  harness.Run(Advance(24h));
  harness.Run(Poll());
  harness.Run(Complete(Release("0.26")));
  EXPECT_EQ(harness.Checker().AvailableUpdate(), nullptr);  // still skipped in this run
  // Comes last on purpose: with automatic checks off, the Poll above would start no second
  // request.
  EXPECT_FALSE(harness.Checker().SetAutomaticChecks(false).has_value());
  EXPECT_FALSE(harness.Checker().AutomaticChecks());
}

TEST_F(UpdateCheckerTest, NoCheckerWithoutAnEndpointOrAVersion) {
  EXPECT_EQ(updates::MakeUpdateChecker(SettingsPath(), "", "0.25"), nullptr);
  // The program's own version follows the same rules as the service's, so a leading "v" is
  // refused. Without a version there is nothing to compare an answer with.
  EXPECT_EQ(updates::MakeUpdateChecker(SettingsPath(), "https://u.example", "v0.25"), nullptr);
  EXPECT_NE(updates::MakeUpdateChecker(SettingsPath(), "https://u.example", "0.25"), nullptr);

  // Clears a value that may have come from the environment the tests were started in.
  ASSERT_EQ(::unsetenv("PLENORA_UPDATES_URL"), 0);
  EXPECT_EQ(updates::UpdatesEndpointFromEnvironment(), std::nullopt);
  // A variable that is set but empty counts as not set. The last argument, 1, makes setenv replace
  // an existing value.
  ASSERT_EQ(::setenv("PLENORA_UPDATES_URL", "", 1), 0);
  EXPECT_EQ(updates::UpdatesEndpointFromEnvironment(), std::nullopt);
  ASSERT_EQ(::setenv("PLENORA_UPDATES_URL", "http://127.0.0.1:9/releases/latest/linux", 1), 0);
  // The address is returned as it stands. Plain http is accepted here, unlike in the links of an
  // answer.
  EXPECT_EQ(updates::UpdatesEndpointFromEnvironment(), "http://127.0.0.1:9/releases/latest/linux");
  ::unsetenv("PLENORA_UPDATES_URL");
}

// Makes a text fit for a query value. The JSON body holds quotes, braces and slashes, and a bare
// '&' or '#' would end the value early.
std::string PercentEncoded(std::string_view text) {
  std::string encoded;
  // unsigned char matters: a byte above 127 could be negative as a plain char, and std::isalnum is
  // undefined for such values.
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      encoded += static_cast<char>(c);
    } else {
      // Two upper-case hex digits, padded with a zero: a quote becomes %22, '{' becomes %7B and a
      // line feed %0A.
      encoded += fmt::format("%{:02X}", c);
    }
  }
  return encoded;
}

TEST_F(UpdateCheckerTest, ChecksTheLocalServer) {
  const auto& server = http_testing::SharedServer();
  const std::string body = R"({"version":"0.26","download_url":"https://d.example/p"})";
  // Written before the checker is made, which reads its settings from this file. With automatic
  // checks on, the first Poll sends the request without being asked.
  ASSERT_TRUE(document::WriteTextFile(SettingsPath(), "automatic_checks=on\n").has_value());
  // The query carries the answer that the server should send back, so the whole path from request
  // to offer runs over a real connection.
  auto checker = updates::MakeUpdateChecker(
      SettingsPath(), server.Url("/respond?checker=1&body=" + PercentEncoded(body)), "0.25");
  ASSERT_NE(checker, nullptr);
  ASSERT_TRUE(http_testing::WaitUntil([&] {
    // The first call starts the request and a later one picks up the answer, so polling has to go
    // on until the offer appears.
    checker->Poll();
    return checker->AvailableUpdate() != nullptr;
  }));
  EXPECT_EQ(checker->AvailableUpdate()->version, "0.26");

  // The argument is just the beginning of the address that was requested, without the encoded
  // body.
  const auto seen = server.RequestsFor("/respond?checker=1");
  // Many polls while the answer was on its way must still add up to one request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].Header("Accept"), "application/json");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Plenora");
  EXPECT_FALSE(seen[0].Header("Cookie"));
}

}  // namespace
