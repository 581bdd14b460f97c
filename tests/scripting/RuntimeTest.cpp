// The runtime's front door: Execute's refusals and errors, file runs, the console engine, and
// output heard as it is printed.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/Engine.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

// These tests drive one runtime through file runs, console runs and bare jobs handed to Execute,
// and read back the returned error and ConsoleText. That text belongs to the latest run that was
// let in: each new run starts it afresh, and a failing run ends it with its error. The error kinds
// checked here are 1 for the wrong thread, 2 for a run already going, 3 for a host that refuses, 4
// for a script that can't be read or throws, 5 for the time limit, 7 for a failed sync after the
// run and 8 for a job that throws.
class RuntimeTest : public ScriptingTest {};

TEST_F(RuntimeTest, TypeScriptIsRefusedByExactExtensionWithoutReading) {
  // No file exists: the refusal comes before reading.
  for (const char* name : {"x.ts", "x.mts", "x.cts", "x.tsx"}) {
    SCOPED_TRACE(name);
    // Had the runtime tried to read first, the missing file would give the "Could not read script"
    // message instead, also of kind 4, so the message check below is what tells the two apart.
    const auto ran = runtime_.RunFile(host_, scratch_ / name, {});
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().kind, 4u);
    EXPECT_EQ(ran.error().message, std::string("Plenora runs JavaScript: compile '") + name +
                                       "' with tsc against plenora.d.ts and run the emitted .js file");
  }
  // Upper case is JavaScript: read and run.
  const auto upper = RunSource("console.log('ran');", {}, "y.TS");
  ASSERT_TRUE(upper) << upper.error().message;
  EXPECT_EQ(runtime_.ConsoleText(), "ran\n");
}

TEST_F(RuntimeTest, UnreadableScriptsNameTheirPath) {
  const auto missing = runtime_.RunFile(host_, scratch_ / "missing.js", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, 4u);
  EXPECT_EQ(missing.error().message, "Could not read script '" + (scratch_ / "missing.js").string() + "'");
  // A device is not a regular file: refused at once instead of read forever.
  const auto device = runtime_.RunFile(host_, "/dev/zero", {});
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().message, "Could not read script '/dev/zero'");
}

TEST_F(RuntimeTest, RelativePathsRunAsAbsolutePaths) {
  Write("rel.js", "\n\nthrow new TypeError('here');\n");
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(scratch_);
  const auto ran = runtime_.RunFile(host_, "rel.js", {});
  // The working folder belongs to the whole process, so it is put back before the first ASSERT,
  // which would leave the test early on failure.
  std::filesystem::current_path(old);
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().message.find((scratch_ / "rel.js").string() + ":3"), std::string::npos) << ran.error().message;
  ASSERT_TRUE(ran.error().location);
  EXPECT_EQ(ran.error().location->line, 3);
}

TEST_F(RuntimeTest, ARunStartedInsideAJobIsRefusedAndLeavesTheTextAlone) {
  // Filled only when the nested run is refused, so it also shows that the job got as far as
  // trying.
  std::optional<scripting::ScriptError> inner;
  // The job writes to the lease's output itself, which gives the outer run some text that the
  // refused inner run could wipe. An empty optional as the return value means the job succeeded.
  const scripting::Job job = [&](scripting::Lease& lease, const scripting::RunOptions&) {
    *lease.output += "first\n";
    const auto nested = runtime_.RunConsole(host_, "1", {}, scripting::DocumentAccess::RunTask);
    if (!nested) inner = nested.error();
    return std::optional<scripting::ScriptError>{};
  };
  const auto ran = runtime_.Execute(host_, {}, "outer", job, scripting::DocumentAccess::RunTask);
  ASSERT_TRUE(ran);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->kind, 2u);
  EXPECT_EQ(inner->message, "A script is already running");
  EXPECT_EQ(runtime_.ConsoleText(), "first\n");
}

// Only ReadTask gives the job a read-only lease. The value 9, which matches none of the four rows
// before it, is run as RunTask.
TEST_F(RuntimeTest, AccessChoosesTheHostEntryAndReadOnly) {
  struct Row {
    scripting::DocumentAccess access;
    const char* entry;
    bool readOnly;
  };
  const Row rows[] = {{scripting::DocumentAccess::RunTask, "RunTask", false},
                      {scripting::DocumentAccess::ReadTask, "ReadTask", true},
                      {scripting::DocumentAccess::RunQuietTask, "RunQuietTask", false},
                      {scripting::DocumentAccess::RunBackgroundTask, "RunBackgroundTask", false},
                      {static_cast<scripting::DocumentAccess>(9), "RunTask", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry);
    // Starts as the opposite of what is expected, so a job that never ran would fail the check
    // below.
    bool readOnly = !row.readOnly;
    const auto ran = runtime_.Execute(
        host_, {}, "x",
        [&](scripting::Lease& lease, const scripting::RunOptions&) {
          readOnly = lease.readOnly;
          return std::optional<scripting::ScriptError>{};
        },
        row.access);
    ASSERT_TRUE(ran);
    EXPECT_EQ(host_.lastEntry, row.entry);
    EXPECT_EQ(readOnly, row.readOnly);
  }
}

TEST_F(RuntimeTest, HostFailuresBecomeKinds) {
  // A refusal comes before the job runs: the text is the host's message alone, without the result
  // 2 of the expression.
  host_.refusal =
      document::DocumentError{document::DocumentErrorCode::kUnavailable, "Document is unavailable for a task"};
  const auto refused = Console("1 + 1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, 3u);
  EXPECT_EQ(runtime_.ConsoleText(), "Document is unavailable for a task");

  host_.refusal.reset();
  // This failure comes after the job has run, so what the script printed stays in the text and the
  // message follows it.
  host_.afterwards = document::DocumentError{document::DocumentErrorCode::kSyncFailed, "Could not catch up"};
  const auto sync = Console("console.log('x')");
  ASSERT_FALSE(sync);
  EXPECT_EQ(sync.error().kind, 7u);
  EXPECT_EQ(runtime_.ConsoleText(), "x\nCould not catch up");

  host_.afterwards.reset();
  const auto thrown = runtime_.Execute(
      host_, {}, "x",
      [](scripting::Lease&, const scripting::RunOptions&) -> std::optional<scripting::ScriptError> {
        // An exception that leaves the job doesn't pass through Execute; it comes back as an error
        // with the exception's own text.
        throw std::runtime_error("broken");
      },
      scripting::DocumentAccess::RunTask);
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().kind, 8u);
  EXPECT_EQ(runtime_.ConsoleText(), "broken");
  // The runtime is idle again.
  EXPECT_TRUE(Console("2"));
}

// A script that throws leaves the console engine and its variables in place, so `kept` is still 41
// and the next line prints 42. Running out of time discards the engine, and the error message says
// so.
TEST_F(RuntimeTest, ConsoleKeepsVariablesUntilATimeLimitResetsIt) {
  ASSERT_TRUE(Console("var kept = 41"));
  const auto thrown = Console("throw new Error('no')");
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().kind, 4u);
  // A failing run's text ends with its error.
  EXPECT_TRUE(runtime_.ConsoleText().ends_with(thrown.error().message));
  ASSERT_TRUE(Console("kept + 1"));
  EXPECT_EQ(runtime_.ConsoleText(), "42\n");

  // The limit is given in milliseconds and reported in seconds: 100 becomes 0.1 s.
  const auto looped = Console("for (;;) {}", TimeLimit(100));
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error().kind, 5u);
  EXPECT_EQ(looped.error().message,
            "Script stopped: it ran longer than its 0.1 s time limit\nThe console was reset, so "
            "earlier variables are gone");
  ASSERT_TRUE(Console("typeof kept"));
  // A string result is printed with its quotes, so this is the text that typeof returned and not
  // the value undefined.
  EXPECT_EQ(runtime_.ConsoleText(), "\"undefined\"\n");
}

TEST_F(RuntimeTest, SilentRunsPrintNothing) {
  ASSERT_TRUE(RunSource("const a = 1;"));
  EXPECT_EQ(runtime_.ConsoleText(), "");
}

/// What the runtime logs while `run` runs.
template <typename Run>
std::vector<std::string> Logged(Run run) {
  // The ring keeps the last 16 messages, far more than the one message a run is expected to log.
  const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  const auto previous = spdlog::default_logger();
  // The runtime's messages are caught by swapping spdlog's default logger, which is shared by the
  // whole process; the earlier one goes back once `run` has returned.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("runtime", sink));
  run();
  spdlog::set_default_logger(previous);
  return sink->last_formatted();
}

TEST_F(RuntimeTest, AnOutputCallbackHearsEachPrintAsItIsPrintedAndTheRunLogsNothing) {
  // Each printed line arrives as one piece, in order.
  std::vector<std::string> pieces;
  const auto runWithOutput = [&](const std::string& source) {
    // Cleared for each run, so the pieces compared afterwards come from that run alone.
    pieces.clear();
    scripting::RunOptions options;
    options.output = [&pieces](std::string_view piece) { pieces.emplace_back(piece); };
    return RunSource(source, std::move(options));
  };
  std::expected<void, scripting::ScriptError> ran;
  const std::vector<std::string> quiet =
      Logged([&] { ran = runWithOutput("console.log('one');\nconsole.log('two', 2);\nnull.x;\n"); });
  ASSERT_FALSE(ran);
  // The TypeError from null.x is not among the pieces: the callback hears what is printed, while
  // the error reaches the caller through the result and the console text.
  EXPECT_EQ(pieces, (std::vector<std::string>{"one\n", "two 2\n"}));
  // The console text still holds it all, the error last; the caller reports the run.
  EXPECT_TRUE(runtime_.ConsoleText().starts_with("one\ntwo 2\nTypeError: ")) << runtime_.ConsoleText();
  // The streamed front() is evaluated only when the expectation fails, and then the list has an
  // element.
  EXPECT_TRUE(quiet.empty()) << quiet.front();

  // Capped output: the cut piece arrives with the closing notice, and nothing after it.
  ASSERT_TRUE(
      runWithOutput("const big = 'x'.repeat(700000);\nconsole.log(big);\nconsole.log(big);\n"
                    "console.log('late');\n"));
  // Going over the cap doesn't fail the run. The first line fits whole, 700000 characters and a
  // line feed; the second is cut, and 'late' produces no piece at all.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 700001u);
  EXPECT_TRUE(pieces[1].ends_with("\xE2\x80\xA6 further output was dropped\n"));
  // The callback and the console text are cut at the same place, closing notice included, so their
  // sizes agree.
  EXPECT_EQ(pieces[0].size() + pieces[1].size(), runtime_.ConsoleText().size());

  // A console result is heard too.
  pieces.clear();
  scripting::RunOptions options;
  options.output = [&pieces](std::string_view piece) { pieces.emplace_back(piece); };
  ASSERT_TRUE(Console("console.log('x'); 6 * 7", std::move(options)));
  EXPECT_EQ(pieces, (std::vector<std::string>{"x\n", "42\n"}));

  // Without a callback, the run's text and its error are logged once, together.
  const std::vector<std::string> logged = Logged([&] { ran = RunSource("console.log('one');\nnull.x;\n"); });
  ASSERT_FALSE(ran);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged.front().find("one\nTypeError: "), std::string::npos) << logged.front();
}

// "1 +" is unfinished, and the idle runtime says so on its own thread. When it can't judge, inside
// a job or on another thread, it answers true.
TEST_F(RuntimeTest, CompletenessNeedsTheOwnerThreadAndAnIdleRuntime) {
  EXPECT_FALSE(runtime_.IsCompleteConsoleInput("1 +"));
  // Starts false, so the true expected below can only come from the call inside the job.
  bool inside = false;
  const auto ran = runtime_.Execute(
      host_, {}, "x",
      [&](scripting::Lease&, const scripting::RunOptions&) {
        inside = runtime_.IsCompleteConsoleInput("1 +");
        return std::optional<scripting::ScriptError>{};
      },
      scripting::DocumentAccess::RunTask);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(inside);
  bool other = false;
  // Joining at once means the other thread has finished writing `other` before it is read.
  std::thread([&] { other = runtime_.IsCompleteConsoleInput("1 +"); }).join();
  EXPECT_TRUE(other);
  std::optional<scripting::ScriptError> wrongThread;
  std::thread([&] {
    // Running from another thread is an error of its own, told apart from a busy runtime by kind 1
    // instead of 2.
    const auto r = runtime_.RunConsole(host_, "1", {}, scripting::DocumentAccess::RunTask);
    if (!r) wrongThread = r.error();
  }).join();
  ASSERT_TRUE(wrongThread);
  EXPECT_EQ(wrongThread->kind, 1u);
  EXPECT_EQ(wrongThread->message, "Scripts must run on the application thread");
}

}  // namespace
