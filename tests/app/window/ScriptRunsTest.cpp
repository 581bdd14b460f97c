// The frame's script step on an application without a window: the running-script title and
// its Escape check, console input, a chosen script file, the command-line script, the agent's
// script and the plugin pump's order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppImpl.h"
#include "app/support/AppSessionTest.h"

namespace {

namespace fs = std::filesystem;

// Titles are compared whole, so this must match the appended text byte for byte, including the
// leading space and the em dash.
constexpr const char* kSuffix = " \u2014 Running script, press Esc to stop";

/// A clock that moves on by a step at every reading, and a key read from a script of states.
struct FakeRunHooks {
  // Time in nanoseconds that the next reading returns; a test may set it directly instead of using
  // the step.
  std::int64_t now = 0;
  // Zero keeps the clock still between readings.
  std::int64_t step = 0;
  std::vector<bool> keys;  ///< Escape's state at each poll; the last one repeats
  // Goes on counting past the end of the key list, so it tells how often the key was read, not
  // which state was used.
  std::size_t polls = 0;
  // Titles in the order they were set; an empty list proves the window's title was not touched.
  std::vector<std::string> titles;

  // The three lambdas hold this object's address, so it must stay in place and outlive the title
  // made from them. Changes to the clock or the keys after this call are still seen.
  ScriptRunTitle::Hooks Make() {
    return {.setTitle = [this](const std::string& title) { titles.push_back(title); },
            .nowNs =
                [this] {
                  // Returns the time before the step: with a step of 250 ms from 0, the readings
                  // are 0, 250 and 500 ms.
                  const std::int64_t at = now;
                  now += step;
                  return at;
                },
            .escapeDown =
                [this] {
                  // With no states the key counts as up, and the size is not reduced below zero.
                  // Otherwise the index stops at the last state: three states polled a fifth time
                  // give index 2.
                  const bool down = keys.empty() ? false : keys[std::min(polls, keys.size() - 1)];
                  ++polls;
                  return down;
                }};
  }
};

TEST(ScriptRunTitleTest, ShowsTheSuffixAfterASecondAndRestoresIt) {
  FakeRunHooks hooks;
  {
    // Made while the clock stands at 0, so the times set below, 0.9 s and 1.2 s, are the run's age
    // on either side of one second.
    ScriptRunTitle title("Box.plen - Plenora", hooks.Make());
    hooks.now = 900'000'000;
    EXPECT_FALSE(title.Poll());
    EXPECT_TRUE(hooks.titles.empty());
    hooks.now = 1'200'000'000;
    EXPECT_FALSE(title.Poll());
    // A second poll past the limit must not set the title again, which the count of one title
    // checks.
    EXPECT_FALSE(title.Poll());
    ASSERT_EQ(hooks.titles.size(), 1u);
    EXPECT_EQ(hooks.titles[0], std::string("Box.plen - Plenora") + kSuffix);
  }
  // The scope's end destroyed the title object, and its destructor put the plain title back.
  ASSERT_EQ(hooks.titles.size(), 2u);
  EXPECT_EQ(hooks.titles[1], "Box.plen - Plenora");

  // A short run leaves the title alone, also when it ends.
  FakeRunHooks shortRun;
  { ScriptRunTitle title("T", shortRun.Make()); }
  EXPECT_TRUE(shortRun.titles.empty());
}

TEST(ScriptRunTitleTest, EscapeCountsOnlyAfterItWasSeenUp) {
  struct Case {
    const char* name;
    std::vector<bool> keys;
    // Expected answer of each poll, place by place with the key states.
    std::vector<bool> stops;
  };
  const Case cases[] = {
      {"held from the start, released, pressed again", {true, true, false, true}, {false, false, false, true}},
      {"pressed after the start", {false, true, true}, {false, true, true}},
      {"never pressed", {false, false, false}, {false, false, false}},
      {"held throughout", {true, true, true}, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRunHooks hooks;
    hooks.keys = c.keys;
    ScriptRunTitle title("T", hooks.Make());
    std::vector<bool> stops;
    // One poll reads one key state, so both lists stay aligned. In the first case the press at
    // index 3 counts because index 2 was seen up; the presses at 0 and 1 do not.
    for (std::size_t i = 0; i < c.keys.size(); ++i) stops.push_back(title.Poll());
    EXPECT_EQ(stops, c.stops);
  }
}

// Runs the script step on an application whose title, clock and Escape key are faked. The runtime
// is not started during set-up, so a test can also check what happens without one.
class ScriptRunsTest : public app_testing::AppSessionTest {
 protected:
  ScriptRunsTest() : AppSessionTest("app-scripts") {}

  void SetUp() override {
    AppSessionTest::SetUp();
    // A fatal failure in the base returns from the base's function alone, so it has to be checked
    // here before the application is used.
    if (HasFatalFailure()) return;
    app_.script_title_hooks = hooks_.Make();
  }
  void TearDown() override {
    // Stops scripting while the hooks still exist: they belong to this class and are destroyed
    // before the inherited application that points to them.
    app_.StopScripting();
    AppSessionTest::TearDown();
  }
  void StartScripting() {
    app_.StartScripting();
    // The console exists once the runtime has started; otherwise the session's message gives the
    // reason.
    ASSERT_TRUE(app_.console) << app_.session.Message();
  }
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = scratch_.path() / name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Binary mode keeps the line ends as written.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  FakeRunHooks hooks_;
};

TEST_F(ScriptRunsTest, ConsoleInputsOfOneFrameRunInOrderInOneEngine) {
  StartScripting();
  Dispatch(application::SubmitConsoleLineAction{.line = "globalThis.n = 41;"});
  Dispatch(application::SubmitConsoleLineAction{.line = "console.log('n is ' + (n + 1));"});
  // One call runs both lines. The assignment prints its value, 41; the log call prints its text
  // and nothing for its undefined result. The second line finds n only if both share an engine.
  app_.RunScripts();
  EXPECT_FALSE(app_.console->HasQueuedInput());
  const std::string& text = *app_.console->Text();
  // Both echoes come as they were typed, then each run's output in turn.
  EXPECT_EQ(text, "> globalThis.n = 41;\n> console.log('n is ' + (n + 1));\n41\nn is 42\n");

  // The frame shows the console's state.
  application::PresentationState presentation;
  app_.PresentScripts(presentation);
  EXPECT_TRUE(presentation.scriptingAvailable);
  // Compares pointers: the frame refers to the console's own text, not to a copy.
  EXPECT_EQ(presentation.consoleText, app_.console->Text());
  EXPECT_EQ(presentation.consoleRevision, app_.console->Revision());
  Dispatch(application::ClearConsoleAction{});
  // An unfinished array literal: the console asks for more input as soon as the line is submitted,
  // without a script step in between.
  Dispatch(application::SubmitConsoleLineAction{.line = "[1,"});
  app_.PresentScripts(presentation);
  EXPECT_TRUE(presentation.consoleContinuation);
  EXPECT_EQ(*presentation.consoleText, "> [1,\n");
}

TEST_F(ScriptRunsTest, EscapeStopsAnEndlessRunAndTheTitleComesBack) {
  StartScripting();
  app_.window_title = "Untitled - Plenora";
  // Every reading of the clock moves it on by 250 ms; Escape is held when the run starts, then
  // released and pressed again.
  hooks_.step = 250'000'000;
  // The key is first seen up at index 3, so the press at index 5, the sixth poll, is the one that
  // may stop the loop. Four clock steps make a second, which lets the suffix appear before that.
  hooks_.keys = {true, true, true, false, false, true};
  app_.script_title_hooks = hooks_.Make();
  Dispatch(application::RunInConsoleAction{.script = "for (;;) {}"});
  app_.RunScripts();
  EXPECT_GE(hooks_.polls, 6u);
  EXPECT_FALSE(app_.console->HasQueuedInput());
  const std::vector<std::string> expected = {std::string("Untitled - Plenora") + kSuffix, "Untitled - Plenora"};
  // Exactly two changes: the suffix set once, then the old title restored.
  EXPECT_EQ(hooks_.titles, expected);
  EXPECT_NE(app_.console->Text()->find("Script canceled"), std::string::npos) << *app_.console->Text();
}

TEST_F(ScriptRunsTest, AChosenScriptThatFailsShowsItsMessageAndIsRecorded) {
  StartScripting();
  const fs::path script = Write("broken.js", "const a = 1;\nconst b = 2;\nnotDefined();\n");
  // Given relative to the working directory, to show that the record stores an absolute path.
  app_.queued_script = App::Impl::QueuedScript{.script = fs::relative(script), .show_errors = true};
  app_.RunScripts();
  EXPECT_FALSE(app_.queued_script);
  EXPECT_NE(app_.session.Message().find("notDefined"), std::string::npos) << app_.session.Message();
  EXPECT_EQ(app_.last_script_run.runCount, 1u);
  // Built the same way as the recorded path, because making a path absolute does not remove its
  // ".." parts.
  EXPECT_EQ(app_.last_script_run.path, fs::absolute(fs::relative(script)));
  EXPECT_EQ(app_.last_script_run.errorLine, std::optional<std::uint32_t>(3));
  EXPECT_NE(app_.last_script_run.errorText.find("notDefined"), std::string::npos);

  // Queued by a request (no errors shown): it fails silently, but the record follows it; a
  // later good run clears the error.
  app_.session.ShowMessage("");
  Dispatch(application::RunScriptFileAction{.path = script});
  app_.RunScripts();
  // The message was emptied before the run, so text here could only come from this failure.
  EXPECT_EQ(app_.session.Message(), "");
  EXPECT_EQ(app_.last_script_run.runCount, 2u);
  app_.queued_script = App::Impl::QueuedScript{.script = Write("fine.js", "1;\n"), .show_errors = true};
  app_.RunScripts();
  EXPECT_EQ(app_.last_script_run.runCount, 3u);
  EXPECT_FALSE(app_.last_script_run.errorLine);
  EXPECT_EQ(app_.last_script_run.errorText, "");
}

TEST_F(ScriptRunsTest, WithoutARuntimeScriptsAreDroppedAndTheCommandLineFails) {
  app_.queued_script = App::Impl::QueuedScript{.script = Write("x.js", "1;\n"), .show_errors = true};
  Dispatch(application::SubmitConsoleLineAction{.line = "1"});
  app_.RunScripts();
  EXPECT_FALSE(app_.queued_script);
  // A dropped script does not count as a run.
  EXPECT_EQ(app_.last_script_run.runCount, 0u);
  application::PresentationState presentation;
  app_.PresentScripts(presentation);
  EXPECT_FALSE(presentation.scriptingAvailable);
  EXPECT_EQ(presentation.consoleText, nullptr);

  app_.options.script_path = Write("cli.js", "1;\n");
  app_.capture_queue.push_back(CaptureRequest{.path = scratch_.path() / "out.png"});
  app_.RunScripts();
  // Unlike a queued script, a command-line script that cannot run fails the whole program and
  // drops its waiting captures.
  EXPECT_TRUE(app_.exit_failure);
  EXPECT_TRUE(app_.capture_queue.empty());
}

TEST_F(ScriptRunsTest, TheCommandLineScriptRunsOnceAfterTheModelAndFailsTheRun) {
  StartScripting();
  app_.options.script_path =
      Write("cli.js", "globalThis.runs = (globalThis.runs || 0) + 1;\nthrow new Error('cli failed');\n");
  app_.capture_queue.push_back(CaptureRequest{.path = scratch_.path() / "out.png"});
  // Not while the command-line model waits to be opened.
  app_.pending_open = scratch_.path() / "model.plen";
  app_.RunScripts();
  // Staying false is what lets a later frame run the script once the model is open.
  EXPECT_FALSE(app_.command_line_script_done);
  app_.pending_open.reset();
  app_.RunScripts();
  // A second frame must not run it again; the run count of 1 below would otherwise be 2.
  app_.RunScripts();
  EXPECT_TRUE(app_.command_line_script_done);
  EXPECT_TRUE(app_.exit_failure);
  EXPECT_TRUE(app_.capture_queue.empty());
  EXPECT_NE(app_.session.Message().find("cli failed"), std::string::npos) << app_.session.Message();
  EXPECT_EQ(app_.last_script_run.runCount, 1u);
}

TEST_F(ScriptRunsTest, AModelThatDidNotLoadStopsTheCommandLineScript) {
  StartScripting();
  // A model was asked for, yet none is open and none is waiting: that state stands for a failed
  // load.
  app_.options.model_path = scratch_.path() / "missing.plen";
  app_.options.script_path = Write("cli.js", "console.log('ran');\n");
  app_.capture_queue.push_back(CaptureRequest{.path = scratch_.path() / "out.png"});
  app_.RunScripts();
  EXPECT_TRUE(app_.exit_failure);
  EXPECT_TRUE(app_.capture_queue.empty());
  EXPECT_EQ(app_.last_script_run.runCount, 0u);
  EXPECT_EQ(app_.console->Text()->find("ran"), std::string::npos);
}

// Offers whatever request the test sets and records the answers, so a test can tell an immediate
// answer from none.
class FakeAgent : public AgentRuntime {
 public:
  std::optional<AgentScriptRequest> ActiveScriptRequest() const override { return request; }
  void CompleteWithText(std::uint64_t id, const std::string& text, bool failed) override {
    answers.push_back({id, text, failed});
  }
  struct Answer {
    std::uint64_t id;
    std::string text;
    bool failed;
  };
  std::optional<AgentScriptRequest> request;
  std::vector<Answer> answers;
};

TEST(AgentScriptCodeTest, OnlyALeadingDirectiveMakesTheBlockStrict) {
  struct Case {
    const char* source;
    const char* code;
  };
  const Case cases[] = {
      {"  \n'use strict'; x = 1", "\"use strict\";{  \n'use strict'; x = 1\n}"},
      {"\"use strict\"", "\"use strict\";{\"use strict\"\n}"},
      {"// note\n'use strict'; x", "{// note\n'use strict'; x\n}"},
      {"'use strict", "{'use strict\n}"},
      {"", "{\n}"},
      {" \t\r\n", "{ \t\r\n\n}"},
  };
  // The block keeps a script's declarations to itself, but a directive inside a block has no
  // effect, so a leading one is repeated before it. A comment ahead of it or a missing end quote
  // means no directive. The prefix adds no line, so line numbers hold, and the newline before the
  // brace keeps a final line comment from swallowing it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(AgentScriptCode(c.source), c.code);
  }
}

class AgentScriptTest : public ScriptRunsTest {
 protected:
  void SetUp() override {
    ScriptRunsTest::SetUp();
    auto fake = std::make_unique<FakeAgent>();
    // The application takes ownership on the next line; this plain pointer stays valid while it
    // keeps that agent.
    agent_ = fake.get();
    app_.agent = std::move(fake);
  }
  // Plays one request through a frame. The active request and the pending entry carry the same id,
  // without which the script would go unanswered.
  void Run(std::uint64_t id, std::string source) {
    agent_->request = AgentScriptRequest{.id = id, .source = std::move(source), .timeout = std::chrono::seconds(5)};
    app_.pending_agent_script = {.id = id, .queued = true};
    app_.RunScripts();
  }
  FakeAgent* agent_ = nullptr;
};

TEST_F(AgentScriptTest, WithoutARuntimeTheAnswerSaysSo) {
  Run(7, "1");
  ASSERT_EQ(agent_->answers.size(), 1u);
  EXPECT_EQ(agent_->answers[0].id, 7u);
  EXPECT_EQ(agent_->answers[0].text, "Scripting is unavailable");
  EXPECT_TRUE(agent_->answers[0].failed);
  // Cleared although nothing ran, so the next frame does not answer the same request again.
  EXPECT_FALSE(app_.pending_agent_script.queued);
}

TEST_F(AgentScriptTest, RunsInTheConsoleEngineAndReportsWhetherItChangedTheModel) {
  StartScripting();
  // A request that is no longer the active one is not answered.
  agent_->request = AgentScriptRequest{.id = 2, .source = "1"};
  app_.pending_agent_script = {.id = 1, .queued = true};
  app_.RunScripts();
  EXPECT_TRUE(agent_->answers.empty());
  EXPECT_FALSE(app_.shell_request_id);

  // Globals carry over to the next script; declarations inside the block do not.
  Run(3, "globalThis.kept = 5; let local = 1; console.log('first');");
  // A successful run is not answered directly: its id and output are left in the application's
  // shell request fields.
  ASSERT_EQ(app_.shell_request_id, std::optional<std::uint64_t>(3));
  EXPECT_EQ(app_.shell_request_text, "first\n");
  EXPECT_FALSE(app_.shell_interaction.committed);
  Run(4, "console.log(kept, typeof local);");
  EXPECT_EQ(app_.shell_request_text, "5 undefined\n");

  // An edit of the open model is committed.
  Run(5,
      "const e = plenora.activeModel.entities;\n"
      "plenora.activeModel.operation('Face', () => e.addFace([[0, 0, 0], [1, 0, 0], [1, 1, 0]]));\n");
  ASSERT_EQ(app_.shell_request_id, std::optional<std::uint64_t>(5));
  EXPECT_TRUE(app_.shell_interaction.committed) << app_.shell_request_text;
  EXPECT_TRUE(agent_->answers.empty());

  // A failure is answered at once, with the output or the error's message.
  Run(6, "console.log('before'); throw new Error('agent failed');");
  // The successful runs before this added no answers, so the single one belongs to request 6.
  ASSERT_EQ(agent_->answers.size(), 1u);
  EXPECT_TRUE(agent_->answers[0].failed);
  EXPECT_NE(agent_->answers[0].text.find("before"), std::string::npos) << agent_->answers[0].text;
}

struct RecordingPump : App::Impl::PluginPump {
  void AnimateCamera() override { calls.push_back("animate"); }
  void Load() override { calls.push_back("load"); }
  void Update() override { calls.push_back("update"); }
  std::vector<std::string> calls;
};

TEST_F(ScriptRunsTest, PluginsLoadOnlyOnceTheCommandLineModelIsOpen) {
  auto pump = std::make_unique<RecordingPump>();
  // Kept because ownership moves to the application, while the recorded calls are still read here.
  RecordingPump* calls = pump.get();
  app_.plugins = std::move(pump);
  app_.pending_open = scratch_.path() / "model.plen";
  app_.RunScripts();
  // Waiting for the model holds back loading alone; the camera and the updates go on.
  EXPECT_EQ(calls->calls, (std::vector<std::string>{"animate", "update"}));
  calls->calls.clear();
  app_.pending_open.reset();
  app_.RunScripts();
  // Loading comes before the update, so plugins are loaded by the time this frame updates them.
  EXPECT_EQ(calls->calls, (std::vector<std::string>{"animate", "load", "update"}));
}

}  // namespace
