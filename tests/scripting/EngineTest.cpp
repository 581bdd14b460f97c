// The engine's run frame: errors with their lines, settling, limits, cancellation, and what
// a run leaves for the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "scripting/Engine.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

class EngineTest : public ScriptingTest {};

TEST_F(EngineTest, ErrorsCarryTheirTextStackAndScriptLine) {
  const auto ran = RunSource("\n\n\n\n\n\nnull.x;\n");
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().kind, 4u);
  ASSERT_TRUE(ran.error().location);
  EXPECT_EQ(ran.error().location->line, 7);
  EXPECT_TRUE(ran.error().location->message.starts_with("TypeError: ")) << ran.error().location->message;
  EXPECT_EQ(ran.error().message.substr(0, ran.error().location->message.size() + 1),
            ran.error().location->message + "\n");
  EXPECT_NE(ran.error().message.find("main.js:7"), std::string::npos);
}

TEST_F(EngineTest, OnlyFramesOfTheMainScriptGiveTheLine) {
  Write("lib.js", "export function fail() {\n  throw new Error('inside');\n}\n");
  const auto called = RunSource("import { fail } from './lib.js';\n\nfail();\n");
  ASSERT_FALSE(called);
  ASSERT_TRUE(called.error().location);
  EXPECT_EQ(called.error().location->line, 3);

  Write("top.js", "throw new Error('at load');\n");
  const auto loaded = RunSource("import './top.js';\n");
  ASSERT_FALSE(loaded);
  EXPECT_FALSE(loaded.error().location);
  EXPECT_TRUE(loaded.error().message.starts_with("Error: at load")) << loaded.error().message;
}

TEST_F(EngineTest, ThrownValuesAreDescribed) {
  struct Row {
    const char* source;
    const char* message;
  };
  const Row rows[] = {
      {"throw 42;", "42"},
      {"throw null;", "null"},
      {"throw { toString() { throw new Error('no'); } };", "<unprintable value>"},
      {"throw Symbol('s');", "<unprintable value>"},
      {"await new Promise(() => {});",
       "Script did not finish: a top-level await is waiting for a promise that never settles"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    const auto ran = RunSource(row.source);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().kind, 4u);
    EXPECT_EQ(ran.error().message, row.message);
    EXPECT_FALSE(ran.error().location);
  }
}

TEST_F(EngineTest, UnhandledRejectionsAreReportedUnlessHandledInTheRun) {
  const auto unhandled = RunSource("Promise.reject(new RangeError('lost'));\n");
  ASSERT_FALSE(unhandled);
  EXPECT_TRUE(unhandled.error().message.starts_with("Unhandled promise rejection: RangeError: lost\n"))
      << unhandled.error().message;
  ASSERT_TRUE(unhandled.error().location);
  EXPECT_EQ(unhandled.error().location->line, 1);
  EXPECT_TRUE(RunSource("const p = Promise.reject(new Error('x'));\np.catch(() => {});\n"));
}

TEST_F(EngineTest, ADynamicImportThatThrowsIsOnlyUnhandledWhenTheScriptLeavesItSo) {
  Write("broken.js", "throw new Error('module broke');\n");
  Write("late.js", "await Promise.resolve();\nthrow new Error('late break');\n");
  struct Row {
    const char* source;
    const char* printed;
  };
  const Row handled[] = {
      {"try { await import('./broken.js'); } catch (e) { console.log('caught', e.message); }\n",
       "caught module broke\n"},
      {"await import('./broken.js').catch((e) => console.log('caught', e.message));\n", "caught module broke\n"},
      {"import('./broken.js').then(() => {}, (e) => console.log('caught', e.message));\n", "caught module broke\n"},
      {"try { await import('./late.js'); } catch (e) { console.log('caught', e.message); }\n", "caught late break\n"},
      // A second import of a failed module gives its error again.
      {"for (const n of [1, 2]) {\n  try { await import('./broken.js'); } catch (e) { console.log(n, e.message); "
       "}\n}\n",
       "1 module broke\n2 module broke\n"},
  };
  for (const Row& row : handled) {
    SCOPED_TRACE(row.source);
    const auto ran = RunSource(row.source);
    ASSERT_TRUE(ran) << ran.error().message;
    EXPECT_EQ(runtime_.ConsoleText(), row.printed);
  }
  // Left without a handler, the import's rejection is the run's failure.
  for (const char* source : {"import('./broken.js');\n", "import('./late.js');\n"}) {
    SCOPED_TRACE(source);
    const auto ran = RunSource(source);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().kind, 4u);
    EXPECT_TRUE(ran.error().message.starts_with("Unhandled promise rejection: Error: ")) << ran.error().message;
  }
  // A module that throws while loading statically still fails the run with its own error.
  const auto loaded = RunSource("import './broken.js';\n");
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().message.starts_with("Error: module broke")) << loaded.error().message;
}

TEST_F(EngineTest, MemoryLimitEndsTheRunWithTheHint) {
  scripting::RunOptions options;
  options.memoryLimit = 64 * 1048576;
  const auto ran = RunSource("const a = []; for (;;) a.push({ n: a.length, s: 'x' + a.length });", std::move(options));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().kind, 4u);
  EXPECT_NE(ran.error().message.find("out of memory"), std::string::npos) << ran.error().message;
  EXPECT_TRUE(ran.error().message.ends_with("\nScripts may use up to 64 MiB of JavaScript memory"))
      << ran.error().message;
  // The limit was lifted: the next run of a new engine starts with its own.
  EXPECT_TRUE(RunSource("const b = new Array(1000).fill(1);"));
}

TEST_F(EngineTest, EachLimitStopsAMicrotaskLoop) {
  // Jobs that queue the next job never return to a loop of the script's own: the run's
  // memory limit, time limit and cancel check must each end them with their own message.
  struct Row {
    const char* source;
    bool grows;  ///< each job keeps the promise before it
  };
  const Row rows[] = {
      {"const spin = () => Promise.resolve().then(spin); spin();", true},
      {"(async () => { for (;;) await null; })();", false},
  };
  for (const auto& [source, grows] : rows) {
    SCOPED_TRACE(source);
    if (grows) {
      scripting::RunOptions memory;
      memory.memoryLimit = 16 * 1048576;
      const auto full = RunSource(source, std::move(memory));
      ASSERT_FALSE(full);
      EXPECT_EQ(full.error().kind, 4u);
      EXPECT_EQ(full.error().message, "Script stopped: it used more than its 16 MiB memory limit");
    }
    scripting::RunOptions timed = TimeLimit(200);
    timed.memoryLimit = 1024 * 1048576;
    const auto late = RunSource(source, std::move(timed));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, 5u);
    EXPECT_EQ(late.error().message, "Script stopped: it ran longer than its 0.2 s time limit");

    scripting::RunOptions canceled;
    canceled.memoryLimit = 1024 * 1048576;
    const auto start = std::chrono::steady_clock::now();
    canceled.cancel = [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); };
    const auto stopped = RunSource(source, std::move(canceled));
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, 6u);
    EXPECT_EQ(stopped.error().message, "Script canceled");
  }
}

TEST_F(EngineTest, TheTimeLimitHoldsUntilTheRunEnds) {
  // Code that runs while the run settles (a thrown value's text, a stack getter, the
  // console formatter) is held to the limit too.
  const char* sources[] = {
      "for (;;) {}",
      "throw { toString() { for (;;) {} } };",
      "const e = new Error('x'); Object.defineProperty(e, 'stack', { get() { for (;;) {} } }); throw e;",
      "await Promise.resolve(); for (;;) {}",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    const auto ran = RunSource(source, TimeLimit(100));
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().kind, 5u);
    EXPECT_EQ(ran.error().message, "Script stopped: it ran longer than its 0.1 s time limit");
  }
  const auto console = Console("({ toString() { for (;;) {} } })", TimeLimit(100));
  ASSERT_FALSE(console);
  EXPECT_EQ(console.error().kind, 5u);
}

TEST_F(EngineTest, ATimeLimitBeyondTheClocksRangeNeverStopsARunEarly) {
  // Seconds of 9e9 and more overflow the clock's nanoseconds when added to the time now.
  const std::chrono::milliseconds limits[] = {std::chrono::seconds(9'000'000'000), std::chrono::seconds(10'000'000'000),
                                              std::chrono::seconds(1'000'000'000'000),
                                              std::chrono::milliseconds::max()};
  for (const std::chrono::milliseconds limit : limits) {
    SCOPED_TRACE(limit.count());
    scripting::RunOptions options;
    options.timeLimit = limit;
    const auto ran = RunSource("let n = 0; for (let i = 0; i < 2e6; ++i) n += i;", std::move(options));
    EXPECT_TRUE(ran) << (ran ? std::string() : ran.error().message);
  }
}

TEST_F(EngineTest, TheStackLimitCountsFromTheRunsFrame) {
  // The engine is made on this stack and run on another thread's: plain code must run, and
  // deep recursion must end in the engine's stack error rather than overrun the stack.
  model::Model model = scripting_testing::EmptyModel();
  document::EditContext context{model::InstancePath{}};
  model::Selection selection{model::InstancePath{}};
  document::DocumentTask task{model, selection, context, {}};
  scripting::Engine engine;
  std::string output;
  std::optional<scripting::ScriptError> plain;
  std::optional<scripting::ScriptError> deep;
  std::thread([&] {
    scripting::Lease lease(task, output, false);
    plain = engine.EvaluateConsole(lease, {}, "[1, 2].map((x) => x * 2).join()");
    scripting::Lease again(task, output, false);
    deep = engine.EvaluateConsole(again, {}, "const f = (n) => f(n + 1) + 1; f(0)");
  }).join();
  EXPECT_FALSE(plain) << plain->message;
  EXPECT_EQ(output, "\"2,4\"\n");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->kind, 4u);
  EXPECT_NE(deep->message.find("stack overflow"), std::string::npos) << deep->message;
}

TEST_F(EngineTest, CancelIsAskedAtTheFirstCheck) {
  int asked = 0;
  scripting::RunOptions options;
  options.cancel = [&] {
    ++asked;
    return true;
  };
  const auto ran = RunSource("for (;;) {}", std::move(options));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().kind, 6u);
  EXPECT_EQ(ran.error().message, "Script canceled");
  EXPECT_EQ(asked, 1);
}

TEST_F(EngineTest, ACancelCallbackThatThrowsStopsTheRun) {
  // The callback runs inside the engine's C frames: its exception must end there as a cancel,
  // and the engine runs again afterwards.
  int asked = 0;
  scripting::RunOptions options;
  options.cancel = [&]() -> bool {
    ++asked;
    throw std::runtime_error("no answer");
  };
  const auto ran = RunSource("let n = 0; for (;;) { n += 1; }", std::move(options));
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().kind, 6u);
  EXPECT_EQ(ran.error().message, "Script canceled");
  EXPECT_EQ(asked, 1);
  const auto again = RunSource("console.log(6 * 7);");
  ASSERT_TRUE(again) << again.error().message;
}

TEST_F(EngineTest, ARunDrainsItsOwnJobsAndTheFirstFailureWins) {
  // The entry throws after queuing a job: the job runs in this run, and the next run of the
  // same console engine starts with none left.
  const auto first = Console(
      "globalThis.count = 0; Promise.resolve().then(() => { count += 1; "
      "throw new Error('second'); }); throw new Error('first');");
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().message.starts_with("Error: first")) << first.error().message;
  ASSERT_TRUE(Console("count"));
  EXPECT_EQ(runtime_.ConsoleText(), "1\n");
  // A stopped run's jobs are dropped, not run later in the same engine.
  model::Model model = scripting_testing::EmptyModel();
  document::EditContext context{model::InstancePath{}};
  model::Selection selection{model::InstancePath{}};
  document::DocumentTask task{model, selection, context, {}};
  scripting::Engine engine;
  std::string output;
  {
    scripting::Lease lease(task, output, false);
    const auto stopped = engine.EvaluateConsole(
        lease, TimeLimit(50), "globalThis.count = 0; Promise.resolve().then(() => { count += 10; }); for (;;) {}");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->kind, 5u);
  }
  scripting::Lease lease(task, output, false);
  EXPECT_FALSE(engine.EvaluateConsole(lease, {}, "count"));
  EXPECT_EQ(output, "0\n");
}

TEST_F(EngineTest, ARunLeftByAnExceptionStillEndsItsLimits) {
  // The console's result reaches the output callback from the run frame itself: a callback
  // that throws leaves the entry point by an exception, and the run's memory limit must not
  // outlive it. An unterminated string of 48 MiB reads as incomplete only without the limit.
  model::Model model = scripting_testing::EmptyModel();
  document::EditContext context{model::InstancePath{}};
  model::Selection selection{model::InstancePath{}};
  document::DocumentTask task{model, selection, context, {}};
  scripting::Engine engine;
  std::string output;
  const std::string unterminated = "'" + std::string(48u << 20, 'x');
  ASSERT_FALSE(engine.IsCompleteInput(unterminated));
  {
    scripting::Lease lease(task, output, false);
    lease.onOutput = [](std::string_view) { throw std::runtime_error("no room"); };
    scripting::RunOptions options;
    options.memoryLimit = 32u << 20;
    EXPECT_THROW((void)engine.EvaluateConsole(lease, options, "6 * 7"), std::runtime_error);
  }
  EXPECT_FALSE(engine.IsCompleteInput(unterminated));
  scripting::Lease lease(task, output, false);
  EXPECT_FALSE(engine.EvaluateConsole(lease, {}, "6 * 7"));
  EXPECT_TRUE(output.ends_with("42\n")) << output;
}

TEST_F(EngineTest, AfterAFailureTheNextRunStartsClean) {
  ASSERT_FALSE(Console("Promise.reject(1); for (;;) {}", TimeLimit(50)));
  ASSERT_FALSE(Console("Promise.reject(2)"));
  const auto clean = Console("3");
  ASSERT_TRUE(clean) << clean.error().message;
  EXPECT_EQ(runtime_.ConsoleText(), "3\n");
}

TEST_F(EngineTest, Base64FunctionsFollowTheWeb) {
  const auto ran = RunSource(
      "const check = (a, b) => { if (a !== b) throw new Error(`${a} !== ${b}`); };\n"
      "check(btoa('Man'), 'TWFu');\n"
      "check(btoa('Ma'), 'TWE=');\n"
      "check(atob('TWE='), 'Ma');\n"
      "check(atob(' TW Fu '), 'Man');\n"
      "check(Array.from(Uint8Array.fromBase64('AP8=')).join(), '0,255');\n"
      "check(new Uint8Array([0, 255, 1]).toBase64(), 'AP8B');\n"
      "check(new Uint8Array([251]).toBase64({ alphabet: 'base64url', omitPadding: true }), '-w');\n"
      "let failed = false; try { atob('*'); } catch (e) { failed = e.name === 'InvalidCharacterError'; }\n"
      "check(failed, true);\n"
      "failed = false; try { btoa('\\u0100'); } catch (e) { failed = true; }\n"
      "check(failed, true);\n");
  EXPECT_TRUE(ran) << ran.error().message;
}

}  // namespace
