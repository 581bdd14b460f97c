// The window harness itself, with a stand-in shell in place of the application: it turns on
// the validation after every commit, and a child that reports an invalid commit fails the test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/support/WindowHarness.h"
#include "support/ScratchFolder.h"

namespace {

/// Starts a shell with `script` as the harness would start the application, waits for it to
/// end and lets the harness go.
void RunStandIn(const std::string& script, const app_testing::WindowHarness::Environment& environment) {
  testing_support::ScratchFolder scratch("window-harness");
  // The shell runs `script` with "sh" as $0; the program, the folder and no project follow.
  app_testing::WindowHarness app("unused-program", scratch.path(), std::nullopt, environment,
                                 {"/bin/sh", "-c", script, "sh"});
  ASSERT_TRUE(app.Started());
  EXPECT_EQ(app.Process().Wait(std::chrono::seconds(30)).code, 0);
}

// What the application writes when a commit leaves a model the validator refuses, as the
// every-commit check prints it when PLENORA_VALIDATE_COMMITS is 1.
constexpr const char* kReportingChild =
    "echo 'starting' >&2; "
    "if [ \"$PLENORA_VALIDATE_COMMITS\" = 1 ]; then "
    "echo 'plenora: invalid model after \"Line\": entity 12 lies out of plane' >&2; fi; "
    "echo 'after' >&2";

TEST(WindowHarnessTest, AChildReportingAnInvalidCommitFailsTheTest) {
  // The harness turns the check on without being asked, and names the report in the failure.
  EXPECT_NONFATAL_FAILURE(RunStandIn(kReportingChild, {}),
                          "plenora: invalid model after \"Line\": entity 12 lies out of plane");
}

TEST(WindowHarnessTest, AChildWithoutTheReportPassesAndATestMayTurnTheCheckOff) {
  struct Case {
    const char* name;
    const char* script;
    app_testing::WindowHarness::Environment environment;
  };
  const std::vector<Case> cases = {
      {"other error output", "echo 'plenora: could not load the model' >&2; echo 'invalid model' >&2", {}},
      {"the check turned off", kReportingChild, {{"PLENORA_VALIDATE_COMMITS", "0"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    RunStandIn(test.script, test.environment);
  }
}

}  // namespace
