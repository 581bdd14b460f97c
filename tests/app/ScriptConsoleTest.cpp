// The script console's transcript: echoes, input gathering, queues, revisions, the size cut
// and runs through the console engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ScriptConsole.h"
#include "scripting/support/ScriptingFixture.h"

namespace {

// Gives each test a runtime and a console that works on it. Both are optionals because they can
// only be built in SetUp, once Create has succeeded. The console is declared after the runtime it
// refers to and is therefore destroyed before it.
class ScriptConsoleTest : public scripting_testing::ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    auto created = scripting::Runtime::Create();
    ASSERT_TRUE(created) << created.error().message;
    runtime_.emplace(std::move(*created));
    console_.emplace(*runtime_);
  }
  scripting_testing::FakeTaskHost host_;
  std::optional<scripting::Runtime> runtime_;
  std::optional<ConsoleTranscript> console_;
};

struct InputCase {
  const char* name;
  std::vector<std::string> lines;  ///< typed lines; a line starting with "\x01" is a block
  std::string transcript;
  bool pending;
  bool queued;
};

TEST_F(ScriptConsoleTest, EchoesGathersAndQueuesInput) {
  // The block marker stands in a literal of its own because a hex escape takes in every hex digit
  // after it: "\x01a" would be the single character 0x1A.
  const std::vector<InputCase> cases = {
      {"complete line", {"1 + 1"}, "> 1 + 1\n", false, true},
      {"three-line function",
       {"function f() {", "  return 7;", "}"},
       "> function f() {\n...   return 7;\n... }\n",
       false,
       true},
      {"entry ended by an empty line", {"if (true) {", ""}, "> if (true) {\n... \n", false, true},
      {"blank line without an entry", {"   "}, ">    \n", false, false},
      {"open entry", {"[1,"}, "> [1,\n", true, false},
      {"block with trailing blank lines",
       {"\x01"
        "a = 1;\nb = 2;\nc = 3;  \n\n\n"},
       "> a = 1;\n... b = 2;\n... c = 3;  \n",
       false,
       true},
      {"block drops an open entry unechoed",
       {"[1,",
        "\x01"
        "x = 5"},
       "> [1,\n> x = 5\n",
       false,
       true},
      {"blank block",
       {"\x01"
        " \t\n\n"},
       "",
       false,
       false},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own console, so no open entry or queue carries over. Nothing is run here;
    // the transcript holds echoes only.
    ConsoleTranscript console(*runtime_);
    for (const std::string& line : c.lines) {
      // A typed line may be empty, which is how an open entry is ended, so emptiness is tested
      // before the first character is looked at.
      if (!line.empty() && line[0] == '\x01') {
        console.SubmitBlock(std::string_view(line).substr(1));
      } else {
        console.SubmitLine(line);
      }
    }
    EXPECT_EQ(*console.Text(), c.transcript);
    EXPECT_EQ(console.HasPendingInput(), c.pending);
    EXPECT_EQ(console.HasQueuedInput(), c.queued);
  }
}

TEST_F(ScriptConsoleTest, QueuedInputsRunInOrderInOneEngine) {
  // Set on globalThis so that the next input, evaluated separately, can read it. Output of "then
  // first" proves both the order and the shared engine.
  console_->SubmitLine("globalThis.seen = 'first';");
  console_->SubmitLine("console.log('then ' + seen);");
  ASSERT_TRUE(console_->HasQueuedInput());
  console_->RunQueued(host_, {});
  EXPECT_FALSE(console_->HasQueuedInput());
  const std::string& text = *console_->Text();
  const std::size_t first = text.find("> globalThis.seen = 'first';\n");
  const std::size_t second = text.find("> console.log('then ' + seen);\n");
  const std::size_t output = text.find("then first\n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  ASSERT_NE(output, std::string::npos) << text;
  // Both echoes precede the output because a line is echoed when it is submitted, while its code
  // runs only in RunQueued.
  EXPECT_LT(first, second);
  EXPECT_LT(second, output);
}

TEST_F(ScriptConsoleTest, AGatheredEntryRunsAsTheJoinedLines) {
  console_->SubmitLine("function seven() {");
  console_->SubmitLine("  return 7;");
  // Two lines leave the function's brace open, so they are held back as one entry; the closing
  // brace below completes and queues it.
  EXPECT_FALSE(console_->HasQueuedInput());
  console_->SubmitLine("}");
  console_->SubmitBlock("console.log('got ' + seven());\n\n");
  console_->RunQueued(host_, {});
  EXPECT_NE(console_->Text()->find("got 7\n"), std::string::npos) << *console_->Text();
}

TEST_F(ScriptConsoleTest, AnEntryEndedEarlyRunsAndReportsItsSyntaxError) {
  console_->SubmitLine("if (true) {");
  // The empty line queues the entry although its brace is still open, and the engine is left to
  // report what is wrong with it.
  console_->SubmitLine("");
  console_->RunQueued(host_, {});
  const std::string& text = *console_->Text();
  EXPECT_NE(text.find("SyntaxError"), std::string::npos) << text;
}

TEST_F(ScriptConsoleTest, RunFileWritesItsHeaderAndReturnsTheResult) {
  const auto good = Write("ok.js", "console.log('hello');\n");
  ASSERT_TRUE(console_->RunFile(host_, good, {}));
  const auto bad = Write("dir/bad.js", "\n\nthrow new Error('boom');\n");
  const auto failed = console_->RunFile(host_, bad, {});
  ASSERT_FALSE(failed);
  ASSERT_TRUE(failed.error().location);
  EXPECT_EQ(failed.error().location->line, 3);
  const std::string& text = *console_->Text();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The header names the file without its folder, as "dir/bad.js" shows below.
  EXPECT_EQ(text.rfind("// Running ok.js\nhello\n", 0), 0u) << text;
  EXPECT_NE(text.find("// Running bad.js\n"), std::string::npos) << text;
  EXPECT_NE(text.find("boom"), std::string::npos) << text;
}

TEST_F(ScriptConsoleTest, AppendKeepsWholeLinesWithinTheLimit) {
  const std::size_t limit = ConsoleTranscript::kMaxTextBytes;
  // Appending an empty text changes nothing.
  console_->Append("");
  EXPECT_EQ(console_->Revision(), 0u);
  console_->Append("no break");
  EXPECT_EQ(*console_->Text(), "no break\n");
  EXPECT_EQ(console_->Revision(), 1u);

  // Filling past the limit drops the oldest whole lines, never part of one.
  const std::string line(99, 'x');  // 100 bytes with its break
  // Holds on to the text as it is now, so that the last check of this part can show that later
  // appends don't alter it.
  const std::shared_ptr<const std::string> before = console_->Text();
  // Five lines more than fit. If the limit were 1000, 15 lines would come to 1500 bytes, and the
  // newest ten would stay.
  for (std::size_t i = 0; i < limit / 100 + 5; ++i) console_->Append(line);
  const std::string& text = *console_->Text();
  EXPECT_LE(text.size(), limit);
  // Less than one line's room may be left unused, so no more lines are dropped than needed. The
  // remainder check that follows shows that none was cut in the middle.
  EXPECT_GT(text.size(), limit - 100);
  EXPECT_EQ(text.size() % 100, 0u);
  EXPECT_EQ(text.find("no break"), std::string::npos);
  EXPECT_EQ(*before, "no break\n");  // a reader's copy stays as it was

  // One line longer than the limit leaves nothing, and still counts as a change.
  const std::uint64_t revision = console_->Revision();
  console_->Append(std::string(limit + 1, 'y'));
  EXPECT_EQ(*console_->Text(), "");
  EXPECT_EQ(console_->Revision(), revision + 1);
}

TEST_F(ScriptConsoleTest, ClearDropsTheEntryAndBumpsTheRevisionOnlyForText) {
  console_->SubmitLine("[1,");  // opens an entry, echoes
  console_->Clear();
  EXPECT_FALSE(console_->HasPendingInput());
  EXPECT_EQ(*console_->Text(), "");
  // One step for the echo and one for the clearing of the text. Dropping the open entry adds none.
  EXPECT_EQ(console_->Revision(), 2u);

  console_->SubmitLine("2");  // a fresh entry, not a continuation
  EXPECT_EQ(*console_->Text(), "> 2\n");
  console_->Clear();
  const std::uint64_t revision = console_->Revision();
  console_->SubmitBlock("1");  // queued
  console_->Clear();
  console_->Clear();  // already empty
  // The block's echo and the first Clear count one each; the second Clear finds no text and
  // changes nothing.
  EXPECT_EQ(console_->Revision(), revision + 2);
  EXPECT_TRUE(console_->HasQueuedInput());  // the queue stays
}

}  // namespace
