// Command-line parsing: parsed fields, help output and the refusals with their exit codes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppOptions.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

/// Runs the parser in-process on a command line (program path added) and keeps both streams.
struct ParseRun {
  // Holds the options when the program should go on, otherwise the exit code. That code is 0 after
  // help, so an error here does not always mean a failure.
  std::expected<AppOptions, int> result;
  std::string out;
  std::string err;
};

ParseRun Parse(const std::vector<std::string>& arguments) {
  // The parser expects the program's name first, as main receives it.
  std::vector<const char*> argv{"plenora"};
  // Only pointers are stored, so the strings in the caller's vector have to stay alive and
  // unchanged until the parser returns.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out;
  std::ostringstream err;
  // Both streams are local strings, so a test can check what was written, and also that nothing
  // was, without touching the process's own output.
  auto result = ParseAppOptionsTo(static_cast<int>(argv.size()), argv.data(), out, err);
  return {std::move(result), out.str(), err.str()};
}

/// A scratch folder, made the working directory for the test, with a script file, a plain
/// file and a subfolder.
class AppOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the six X characters, so the string must be
    // writable, and it holds the finished path afterwards.
    std::string pattern = (fs::path(::testing::TempDir()) / "plenora-options-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The old working directory is saved before the change so that TearDown can go back to it.
    // Relative arguments in the cases, such as notes.txt or portable/data, are resolved against
    // root_.
    previous_ = fs::current_path();
    fs::current_path(root_);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before a test looks at it.
    std::ofstream(root_ / "script.js") << "print('hi');\n";
    std::ofstream(root_ / "notes.txt") << "not a folder\n";
    fs::create_directory(root_ / "folder");
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted, since otherwise later tests would start
    // in a working directory that no longer exists.
    fs::current_path(previous_);
    std::error_code ignored;
    // This overload reports through the error code instead of throwing, so a failed clean-up does
    // not fail the test.
    fs::remove_all(root_, ignored);
  }

  std::string Script() const { return (root_ / "script.js").string(); }

  fs::path root_;
  fs::path previous_;
};

// Turns the path's char8_t text into an ordinary string of the same bytes, which the test macros
// can compare and print.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

TEST_F(AppOptionsTest, AcceptedCommandLinesFillTheRecord) {
  const std::string script = Script();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    AppOptions expected;
  };
  // Starts from a default record and lets the case change only the fields it is about. As the loop
  // compares all the listed fields, a field that an option sets by mistake fails the case too.
  auto options = [](auto&& fill) {
    AppOptions o;
    fill(o);
    return o;
  };
  const Case cases[] = {
      {"no arguments", {}, AppOptions{}},
      {"model only", {"house.skp"}, options([](AppOptions& o) { o.model_path = "house.skp"; })},
      {"empty model argument", {""}, AppOptions{}},
      {"UTF-8 model path", {"Mod\xC3\xA8le \xE2\x80\x94 1.plen"}, options([](AppOptions& o) {
         // The argument is written as bytes and the expectation as UTF-8 text: C3 A8 is è and E2
         // 80 94 is the long dash. They match only if the parser reads the argument as UTF-8.
         o.model_path = fs::path(u8"Modèle — 1.plen");
       })},
      {"script without timeout", {"--run-script", script}, options([&](AppOptions& o) { o.script_path = script; })},
      {"fractional timeout", {"--run-script", script, "--script-timeout", "2.5"}, options([&](AppOptions& o) {
         o.script_path = script;
         o.script_timeout = milliseconds(2500);
       })},
      {"timeout truncates toward zero",
       {"--run-script", script, "--script-timeout=0.0019"},
       options([&](AppOptions& o) {
         // 0.0019 s is 1.9 ms, which is cut to 1 and not rounded to 2.
         o.script_path = script;
         o.script_timeout = milliseconds(1);
       })},
      {"timeout below a millisecond is still set",
       {"--run-script", script, "--script-timeout", "0.0004"},
       options([&](AppOptions& o) {
         // 0.0004 s is 0.4 ms and is cut to 0. The value is still accepted, because the check for
         // a positive number is on the seconds as given and not on the milliseconds that result.
         o.script_path = script;
         o.script_timeout = milliseconds(0);
       })},
      {"timeout beyond the count saturates",
       {"--run-script", script, "--script-timeout", "1e300"},
       options([&](AppOptions& o) {
         // 1e300 is still a finite double, so it passes as a positive number and is held at the
         // largest count. 1e999 does not fit a double and is refused in the next test.
         o.script_path = script;
         o.script_timeout = milliseconds::max();
       })},
      {"background with model, script and timeout",
       {"model.plen", "--background", "--run-script", script, "--script-timeout", "3"},
       options([&](AppOptions& o) {
         o.model_path = "model.plen";
         o.script_path = script;
         o.script_timeout = milliseconds(3000);
         o.background = true;
       })},
      {"background with its own value", {"--background=true", "--run-script", script}, options([&](AppOptions& o) {
         o.script_path = script;
         // Writing out the flag's own value is allowed, while --background=false is refused in the
         // next test.
         o.background = true;
       })},
      {"mcp input", {"--mcp", "input"}, options([](AppOptions& o) { o.mcp_mode = McpMode::Input; })},
      {"mcp agent with hidden panel", {"--mcp=agent", "--hide-automation-panel"}, options([](AppOptions& o) {
         o.mcp_mode = McpMode::Agent;
         o.hide_automation_panel = true;
       })},
      {"viewport snapshot comes first whatever the order given",
       {"--snapshot-ui", "ui.png", "--snapshot-viewport", "out/view.png"},
       options([](AppOptions& o) {
         // The interface snapshot is typed first but expected second, and the vectors are compared
         // element by element, so the order counts.
         o.snapshots = {{"out/view.png", SnapshotKind::Viewport, true}, {"ui.png", SnapshotKind::Interface, true}};
       })},
      {"interface snapshot alone", {"--snapshot-ui", "./ui.png"}, options([](AppOptions& o) {
         // The path is kept as typed, with its leading "./", although the check for equal outputs
         // sees through such spellings.
         o.snapshots = {{"./ui.png", SnapshotKind::Interface, true}};
       })},
      {"snapshot paths differing only in letter case",
       {"--snapshot-viewport", "Shot.png", "--snapshot-ui", "shot.png"},
       options([](AppOptions& o) {
         // Names that differ only in case count as two files here, so the pair is accepted.
         o.snapshots = {{"Shot.png", SnapshotKind::Viewport, true}, {"shot.png", SnapshotKind::Interface, true}};
       })},
      {"app data folder that does not exist yet is made absolute",
       {"--app-data", "portable/data"},
       options([&](AppOptions& o) { o.app_data_dir = root_ / "portable/data"; })},
      {"existing app data folder", {"--app-data", (root_ / "folder").string()}, options([&](AppOptions& o) {
         o.app_data_dir = root_ / "folder";
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseRun run = Parse(c.arguments);
    // The streamed text is evaluated only when the assertion fails, so error() is never read from
    // a result that holds options.
    ASSERT_TRUE(run.result.has_value()) << "exit " << run.result.error() << ": " << run.err;
    const AppOptions& got = *run.result;
    EXPECT_EQ(Utf8(got.model_path), Utf8(c.expected.model_path));
    EXPECT_EQ(got.script_path, c.expected.script_path);
    EXPECT_EQ(got.script_timeout, c.expected.script_timeout);
    EXPECT_EQ(got.snapshots, c.expected.snapshots);
    EXPECT_EQ(got.mcp_mode, c.expected.mcp_mode);
    EXPECT_EQ(got.app_data_dir, c.expected.app_data_dir);
    // Holds for every case: the folder is either unset or absolute, so a later change of working
    // directory cannot move it.
    EXPECT_TRUE(got.app_data_dir.empty() || got.app_data_dir.is_absolute());
    EXPECT_EQ(got.hide_automation_panel, c.expected.hide_automation_panel);
    EXPECT_EQ(got.background, c.expected.background);
    // An accepted command line is silent on both streams.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(AppOptionsTest, RefusedCommandLinesReportOnStandardErrorWithTheParserCode) {
  const std::string script = Script();
  // The numbers are written out so that a change in the exit codes, which calling scripts can see,
  // fails the test.
  constexpr int kConversion = 104;
  constexpr int kValidation = 105;
  constexpr int kRequires = 107;
  constexpr int kExcludes = 108;
  constexpr int kExtras = 109;
  constexpr int kMismatch = 114;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::string message;           // the first line of the report
    // True for a message that ends in text from the operating system. Only the part before it is
    // then compared.
    bool messageIsPrefix = false;  // the rest is the system's own wording
  };
  // Zero, negative, infinite, not-a-number and overflowing values all give this message, and so
  // does a plain word. "2abc", which begins with a number, is reported as a failed conversion
  // instead.
  const std::string seconds = "--script-timeout: must be a positive number of seconds";
  const std::string png = "snapshot output must use the .png extension";
  // Each case is meant to break one rule. The cases where --background excludes another option
  // therefore also pass a script, since without it the missing --run-script would be a second
  // reason to refuse. The 5000-character name is too long to look up, which is a different failure
  // from a file that does not exist. In the quote case a backslash before the closing quote
  // escapes it on a Windows command line, so the quote becomes part of the argument.
  const Case cases[] = {
      {"timeout without script", {"--script-timeout", "2"}, kRequires, "--script-timeout requires --run-script"},
      {"background without script", {"--background"}, kRequires, "--background requires --run-script"},
      {"hidden panel without mcp", {"--hide-automation-panel"}, kRequires, "--hide-automation-panel requires --mcp"},
      {"zero timeout", {"--run-script", script, "--script-timeout", "0"}, kValidation, seconds},
      {"negative timeout", {"--run-script", script, "--script-timeout=-1"}, kValidation, seconds},
      {"word timeout", {"--run-script", script, "--script-timeout", "soon"}, kValidation, seconds},
      {"infinite timeout", {"--run-script", script, "--script-timeout", "inf"}, kValidation, seconds},
      {"not-a-number timeout", {"--run-script", script, "--script-timeout", "nan"}, kValidation, seconds},
      {"overflowing timeout", {"--run-script", script, "--script-timeout", "1e999"}, kValidation, seconds},
      {"timeout with trailing text",
       {"--run-script", script, "--script-timeout", "2abc"},
       kConversion,
       "Could not convert: --script-timeout = 2abc"},
      {"script is a folder",
       {"--run-script", (root_ / "folder").string()},
       kValidation,
       "--run-script: '" + (root_ / "folder").string() + "' is a folder"},
      {"script is a device",
       {"--run-script", "/dev/null"},
       kValidation,
       "--run-script: '/dev/null' is not a regular file"},
      {"script is missing", {"--run-script", "missing.js"}, kValidation, "--run-script: file does not exist"},
      {"script path the system refuses to look up",
       {"--run-script", std::string(5000, 'x')},
       kValidation,
       "--run-script: cannot read the file's status: ",
       true},
      {"mcp in capitals", {"--mcp", "Agent"}, kValidation, "--mcp: Agent not in {input,agent}"},
      {"mcp with extra characters", {"--mcp=agents"}, kValidation, "--mcp: agents not in {input,agent}"},
      {"empty mcp value", {"--mcp", ""}, kValidation, "--mcp:  not in {input,agent}"},
      {"mcp with a viewport snapshot",
       {"--mcp", "input", "--snapshot-viewport", "a.png"},
       kExcludes,
       "--mcp excludes --snapshot-viewport"},
      {"interface snapshot with mcp",
       {"--snapshot-ui", "a.png", "--mcp", "agent"},
       kExcludes,
       "--mcp excludes --snapshot-ui"},
      {"background with app data",
       {"--run-script", script, "--background", "--app-data", "d"},
       kExcludes,
       "--background excludes --app-data"},
      {"background with mcp",
       {"--run-script", script, "--background", "--mcp", "input"},
       kExcludes,
       "--background excludes --mcp"},
      {"background with a snapshot",
       {"--run-script", script, "--background", "--snapshot-ui", "a.png"},
       kExcludes,
       "--background excludes --snapshot-ui"},
      {"background with another value",
       {"--background=false", "--run-script", script},
       kMismatch,
       "background was given a disallowed flag override"},
      {"upper-case extension", {"--snapshot-viewport", "shot.PNG"}, kValidation, "--snapshot-viewport: " + png},
      {"other extension", {"--snapshot-ui", "shot.jpg"}, kValidation, "--snapshot-ui: " + png},
      {"no extension", {"--snapshot-ui", "png"}, kValidation, "--snapshot-ui: " + png},
      {"same snapshot file through ./",
       {"--snapshot-viewport", "a.png", "--snapshot-ui", "./a.png"},
       kValidation,
       "--snapshot-ui: snapshot output paths must be different"},
      {"same snapshot file through ..",
       {"--snapshot-viewport", "out/../a.png", "--snapshot-ui", (root_ / "a.png").string()},
       kValidation,
       "--snapshot-ui: snapshot output paths must be different"},
      {"empty app data", {"--app-data", ""}, kValidation, "--app-data: folder must not be empty"},
      {"app data ending in a quote",
       {"--app-data", "D:\\portable\\\""},
       kValidation,
       "--app-data: folder contains a quote; remove the backslash before the closing quote, as "
       "in \"%~dp0data\" rather than \"%~dp0\""},
      {"app data is a file", {"--app-data", "notes.txt"}, kValidation, "--app-data: not a folder"},
      {"two models", {"a.skp", "b.skp"}, kExtras, "The following argument was not expected: b.skp"},
      {"unknown option", {"--verbose"}, kExtras, "The following argument was not expected: --verbose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseRun run = Parse(c.arguments);
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error(), c.code);
    // Only the first line is compared. If there is no newline, find returns npos and substr keeps
    // the whole text.
    const std::string firstLine = run.err.substr(0, run.err.find('\n'));
    if (c.messageIsPrefix) {
      EXPECT_TRUE(firstLine.starts_with(c.message)) << firstLine;
      // The text must go on past the prefix, so an empty system reason fails even though the
      // prefix matches.
      EXPECT_GT(firstLine.size(), c.message.size()) << "the reason is missing";
    } else {
      EXPECT_EQ(firstLine, c.message);
    }
    // A refusal leaves standard output empty, so a program reading that stream never receives the
    // error text.
    EXPECT_EQ(run.out, "");
  }
}

// Help is returned as an error with code 0, so a caller that exits with the code it is given ends
// successfully without starting the program.
TEST_F(AppOptionsTest, HelpListsEveryOptionInOrderOnTheChosenStream) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool onStandardError;
  };
  // The word --mcp anywhere on the line moves the help to standard error. The last case shows how
  // literal this is: after "--" it is only a positional text, yet it still counts.
  const Case cases[] = {
      {"plain help", {"--help"}, false},
      {"short help", {"-h"}, false},
      {"help with mcp", {"--mcp=agent", "--help"}, true},
      {"help with a separate mcp value", {"--mcp", "input", "-h"}, true},
      // The stream is chosen by text alone, before parsing.
      {"mcp as a positional text", {"--help", "--", "--mcp"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseRun run = Parse(c.arguments);
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error(), 0);
    const std::string& help = c.onStandardError ? run.err : run.out;
    // The other stream has to stay empty, so help written to both would fail.
    EXPECT_EQ(c.onStandardError ? run.out : run.err, "");
    EXPECT_TRUE(help.starts_with("Open and edit Plenora and .skp projects.\n")) << help;
    EXPECT_NE(help.find("Usage: plenora [OPTIONS] [model]"), std::string::npos) << help;
    // Each search starts where the previous entry was found, so an entry that exists but stands
    // too early is reported as missing. Adding an option means adding it here at its place in the
    // help.
    std::size_t position = 0;
    for (const char* entry : {"model FILE", "-h,--help", "--run-script FILE:Existing file",
                              "--script-timeout SECONDS:Positive seconds", "--background", "--mcp MODE:{input,agent}",
                              "--snapshot-viewport FILE:PNG output path", "--snapshot-ui FILE:PNG output path",
                              "--app-data DIR:Folder", "--hide-automation-panel", "Examples:\n  plenora\n"}) {
      const std::size_t found = help.find(entry, position);
      ASSERT_NE(found, std::string::npos) << entry << " missing or out of order in\n" << help;
      position = found;
    }
    EXPECT_NE(help.find("Print this help message and exit"), std::string::npos);
    // The two literals join into one sentence, so this also checks that the help text is not
    // wrapped in the middle of it.
    EXPECT_NE(help.find("Snapshot outputs overwrite existing files, and Plenora exits after "
                        "completing all requested captures."),
              std::string::npos);
  }
}

}  // namespace
