// The plenora executable as a child process: exit codes and what reaches each stream.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/support/PlenoraProcess.h"

namespace {

namespace fs = std::filesystem;

using ProgramRun = app_testing::ProcessResult;

/// Runs plenora with `arguments`; `tracy` sets PLENORA_WAIT_FOR_TRACY (no value: unset).
/// Without a display every road that reaches the window ends with the no-display sentence.
ProgramRun RunPlenora(const std::vector<std::string>& arguments, std::optional<std::string> tracy,
                      const fs::path& scratch) {
  // An absent value removes the variable, while an empty string sets it to nothing; the cases
  // below depend on that difference for Tracy. Both display variables are removed, so the result
  // does not depend on the desktop the tests run in.
  return app_testing::RunPlenora(
      arguments, {{"PLENORA_WAIT_FOR_TRACY", tracy}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
      scratch);
}

class ProcessEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` overwrites the trailing X characters in place, so it needs a writable string, and
    // afterwards `pattern` holds the real folder name.
    std::string pattern = (fs::path(::testing::TempDir()) / "plenora-entry-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
  }
  void TearDown() override {
    // TearDown also runs when SetUp has failed. `scratch_` is then empty and nothing is removed;
    // the error code keeps a failed clean-up from throwing.
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }
  fs::path scratch_;
};

TEST_F(ProcessEntryTest, ExitCodesAndStreams) {
  // Reaching this sentence means that every earlier check has passed, so it marks success in the
  // cases below even though the exit code is 1.
  const std::string window =
      "plenora: no display is available to open the window; to render a model without one, run "
      "scripts/with-display plenora --snapshot-viewport out.png MODEL.\n";
  const std::string tracyRefusal =
      "PLENORA_WAIT_FOR_TRACY requires a build with PLENORA_ENABLE_TRACY=ON.\n";
  const fs::path file = scratch_ / "a-file";
  std::ofstream(file) << "x";
  const fs::path taken = scratch_ / "taken";
  // A folder occupies the name used for the write test, so the data folder exists but the test
  // file can't be created in it.
  fs::create_directories(taken / ".plenora-write-test");
  // Neither "new" nor "data" exists yet, so the program has to create both levels.
  const fs::path fresh = scratch_ / "new" / "data";
  const std::string helpStart = "Open and edit Plenora and .skp projects.\n";
  const std::string moreHelp = "Run with --help for more information.\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<std::string> tracy;
    int code;
    std::string out;  // the exact stream text; the help text is matched by its first line
    std::string err;
  };
  // The cases also pin the order of the checks: undecodable arguments fail even before --help,
  // then come help and parse errors, then the Tracy refusal, then the window. Errors found while
  // parsing exit with 105, 107 or 109 and add the hint about --help; later ones exit with 1 and do
  // not. So --app-data naming a file gives 105, but a path below that file fails only when the
  // folder is created, and gives 1.
  const Case cases[] = {
      {"no arguments", {}, std::nullopt, 1, "", window},
      {"a model and an agent", {"house.skp", "--mcp=agent"}, std::nullopt, 1, "", window},
      {"help on standard output", {"--help"}, std::nullopt, 0, helpStart, ""},
      {"help on standard error with mcp", {"--mcp", "input", "--help"}, std::nullopt, 0, "",
       helpStart},
      {"parse error", {"--snapshot-viewport", "a.PNG"}, std::nullopt, 105, "",
       "--snapshot-viewport: snapshot output must use the .png extension\n" + moreHelp},
      {"missing needed option", {"--hide-automation-panel"}, std::nullopt, 107, "",
       "--hide-automation-panel requires --mcp\n" + moreHelp},
      {"tracy wait refused", {}, "1", 1, "", tracyRefusal},
      {"tracy wait refused after parsing", {"house.plen"}, "no", 1, "", tracyRefusal},
      {"help still works with tracy wait", {"--help"}, "1", 0, helpStart, ""},
      {"parse errors come before the tracy check", {"a.skp", "b.skp"}, "1", 109, "",
       "The following argument was not expected: b.skp\n" + moreHelp},
      {"empty tracy value has no effect", {}, "", 1, "", window},
      {"argument that is not UTF-8", {"house\xFF.skp"}, std::nullopt, 1, "",
       "Could not decode a command-line argument.\n"},
      {"undecodable before any option is read", {"--help", "\xC3("}, "1", 1, "",
       "Could not decode a command-line argument.\n"},
      {"empty argument accepted", {""}, std::nullopt, 1, "", window},
      {"app-data on a file", {"--app-data", file.string()}, std::nullopt, 105, "",
       "--app-data: not a folder\n" + moreHelp},
      {"app-data below a file", {"--app-data", (file / "sub").string()}, std::nullopt, 1, "",
       "plenora: --app-data: could not create the data directory " + (file / "sub").string() +
           ": Not a directory\n"},
      {"app-data whose write test is taken", {"--app-data", taken.string()}, std::nullopt, 1, "",
       "plenora: --app-data: cannot write to the data directory " + taken.string() + "\n"},
      {"app-data on a new path", {"--app-data", fresh.string()}, std::nullopt, 1, "", window},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunPlenora(c.arguments, c.tracy, scratch_);
    EXPECT_EQ(run.code, c.code) << run.err;
    // Both streams are checked in every case, so text that lands on the wrong one fails twice.
    for (const auto& [got, expected] : {std::pair{run.out, c.out}, std::pair{run.err, c.err}}) {
      if (expected == helpStart) {
        EXPECT_TRUE(got.starts_with(helpStart)) << got;
        // This option is listed after the opening line, so finding it shows that the help goes on
        // past its first sentence.
        EXPECT_NE(got.find("--hide-automation-panel"), std::string::npos) << got;
      } else {
        EXPECT_EQ(got, expected);
      }
    }
  }
  // The last case ended without a window, yet its data folder must be there, with no trace of the
  // write test.
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_FALSE(fs::exists(fresh / ".plenora-write-test"));
}

}  // namespace
