// The native call frame as scripts meet it: readers and their messages, the mutation gate,
// keys of another document, strings and print's cap.
#include <gtest/gtest.h>

#include "document/ProjectFormat.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

// Reduces a console run to one line of text, so a test can compare success and failure in the same
// way. What an input prints is not part of the result; tests that need it read ConsoleText
// themselves.
class NativeFrameTest : public ScriptingTest {
 protected:
  /// The error text a console input ends with, or "ok".
  std::string Outcome(const std::string& text) {
    const auto ran = Console(text);
    if (ran) return "ok";
    // Keeps the message up to its first line break. Without a line break find returns npos and
    // substr keeps the whole text.
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }
};

// Pairs a JavaScript expression for the second point of an edge with the exact error it must
// cause. The first point is valid, so the error can only come from the second.
TEST_F(NativeFrameTest, PointReadersRefuseBadValuesWithoutRunningScriptCode) {
  struct Row {
    const char* point;
    const char* error;
  };
  // Only real arrays pass as arrays: a typed array, a Proxy around an array and a plain object
  // with x, y and z are refused by kind. A hole counts as a value that is not a number, whether
  // written as [1, , 3] or made by raising length from 2 to 3. Lowering length from 4 to 3 leaves
  // three proper numbers, so that row succeeds.
  const Row rows[] = {
      {"[1, 2]", "TypeError: Expected three coordinates"},
      {"[1, 2, '3']", "TypeError: Coordinates must be numbers"},
      {"[1, 2, Infinity]", "RangeError: Coordinates must be finite"},
      {"[1, 2, NaN]", "RangeError: Coordinates must be finite"},
      {"{ x: 1, y: 2, z: 3 }", "TypeError: Expected a Point3d, Vector3d, or array of three numbers"},
      {"new Float64Array(3)", "TypeError: Expected a Point3d, Vector3d, or array of three numbers"},
      {"new Proxy([1, 2, 3], {})", "TypeError: Expected a Point3d, Vector3d, or array of three numbers"},
      {"(() => { const a = [1, 2, 3]; Object.defineProperty(a, 1, { get() { globalThis.ran = "
       "true; return 2; } }); return a; })()",
       "TypeError: Coordinates must be numbers"},
      {"[1, , 3]", "TypeError: Coordinates must be numbers"},
      {"(() => { const a = [1, 2]; a.length = 3; return a; })()", "TypeError: Coordinates must be numbers"},
      {"(() => { const a = [1, 2, 3, 4]; a.length = 3; return a; })()", "ok"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.point);
    // The flag is reset in the same input that may set it, so a getter run in one row cannot be
    // blamed on another.
    EXPECT_EQ(Outcome(std::string("globalThis.ran = false; plenora.activeModel.operation('t', () => "
                                  "plenora.activeModel.entities.addEdges([[0, 0, 0], ") +
                      row.point + "]))"),
              row.error);
    // Needs an input of its own, because in the refused rows the previous one ended with an error
    // and nothing after the call would have run.
    EXPECT_EQ(Outcome("if (ran) throw new Error('a getter ran')"), "ok");
  }
}

// Puts the getter on the last coordinate, so the reader has already accepted two numbers when it
// meets it.
TEST_F(NativeFrameTest, AGetterThatEditsMidReadNeverRuns) {
  // The getter would draw through the same operation while the outer native reads; it is
  // refused as a value instead, and the operation is abandoned whole.
  EXPECT_EQ(Outcome("const ents = plenora.activeModel.entities;\n"
                    "plenora.activeModel.operation('t', () => {\n"
                    "  ents.addEdges([[5, 5, 5], [6, 5, 5]]);\n"
                    "  const p = [0, 0, 0];\n"
                    "  Object.defineProperty(p, 2, { get() { ents.addEdges([[9, 9, 9], [8, 9, 9]]); return 0; } });\n"
                    "  ents.addEdges([[1, 0, 0], p]);\n"
                    "})"),
            "TypeError: Coordinates must be numbers");
  // Zero covers two things: the getter drew nothing, and the edge from (5, 5, 5), drawn
  // successfully before the bad point, was rolled back.
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 0u);
  // The engine must still accept input after the abandoned operation.
  EXPECT_EQ(Outcome("1"), "ok");
}

// Edits need an open operation. The three parts try an edit with none open, one after a failed
// edit has closed it, and one in a run that is stopped by its time limit.
TEST_F(NativeFrameTest, TheMutationGate) {
  EXPECT_EQ(Outcome("plenora.activeModel.entities.addEdges([[0, 0, 0], [1, 0, 0]])"),
            "ModelError: Mutation requires an active model.operation()");
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 0u);
  // A bad argument inside an operation undoes what it drew; the next edit is refused.
  EXPECT_EQ(Outcome("const e = plenora.activeModel.entities; let second;\n"
                    "plenora.activeModel.operation('t', () => {\n"
                    "  e.addEdges([[0, 0, 0], [1, 0, 0]]);\n"
                    "  try { e.addEdges([[0, 0, 0], 'no']); } catch {}\n"
                    "  try { e.addEdges([[0, 0, 0], [0, 1, 0]]); } catch (error) { second = error.message; }\n"
                    "});\n"
                    "if (second !== 'Mutation requires an active model.operation()') throw new Error(second);"),
            "ok");
  // The body caught both errors and returned normally, yet its first edge is gone. Catching an
  // error does not bring the rolled-back operation back to life.
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 0u);
  // The rolled-back operation must not leave an empty undo step either.
  EXPECT_FALSE(host_.Model().CanUndo());
  // An operation left open by a stopped run is aborted when the run ends.
  const auto stopped = Console(
      "plenora.activeModel.operation('t', () => {\n"
      "  plenora.activeModel.entities.addEdges([[0, 0, 0], [1, 0, 0]]);\n"
      "  for (;;) {}\n"
      "})",
      TimeLimit(100));
  // The loop has no exit, so the run can only end through the limit passed to Console.
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, 5u);
  // The edge was drawn before the loop began, so it would still be here if the open operation had
  // been left or committed.
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 0u);
  EXPECT_FALSE(host_.Model().CanUndo());
  // An operation still open from the stopped run would make this one fail as nested.
  EXPECT_EQ(Outcome("plenora.activeModel.operation('u', () => {})"), "ok");
}

// Covers a successful commit first, then the refusals that depend on the name, the nesting and the
// kind of body.
TEST_F(NativeFrameTest, OperationsCommitOneStep) {
  EXPECT_EQ(Outcome("plenora.activeModel.operation('Two edges', () => {\n"
                    "  const e = plenora.activeModel.entities;\n"
                    "  e.addEdges([[0, 0, 0], [1, 0, 0], [1, 1, 0]]);\n"
                    "})"),
            "ok");
  // The points form a chain, so three points give two edges, both in a single undo step.
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 2u);
  EXPECT_EQ(host_.Model().GetUndoName(), "Two edges");
  EXPECT_EQ(Outcome("plenora.activeModel.operation('', () => {})"), "ModelError: model operation name cannot be empty");
  EXPECT_EQ(Outcome("plenora.activeModel.operation('a', () => plenora.activeModel.operation('b', () => {}))"),
            "ModelError: Operations cannot be nested");
  // An async function returns a promise at its first await, so its remaining edits would come
  // after the operation had ended.
  EXPECT_EQ(Outcome("plenora.activeModel.operation('a', async () => {})"),
            "ModelError: Operation bodies must be synchronous; await outside model.operation()");
}

// The doubled backslash leaves the escape for JavaScript to read, which makes a string with half a
// surrogate pair. Such a half has no valid UTF-8 form.
TEST_F(NativeFrameTest, LoneSurrogatesReachTheModelAsReplacementCharacters) {
  ASSERT_EQ(Outcome("plenora.activeModel.operation('a\\uD800', () => "
                    "plenora.activeModel.entities.addEdges([[0, 0, 0], [1, 0, 0]]))"),
            "ok");
  const auto name = host_.Model().GetUndoName();
  ASSERT_TRUE(name);
  // The letter a stays one byte and the lone surrogate becomes U+FFFD, whose UTF-8 form is the
  // three bytes EF BF BD.
  EXPECT_EQ(*name, "a\xEF\xBF\xBD");
  EXPECT_TRUE(document::IsValidUtf8(name->data(), name->size()));
}

// The face is kept on globalThis, which outlives a console input, and is then used while another
// host supplies the document.
TEST_F(NativeFrameTest, KeysOfAReplacedDocumentAreRefused) {
  ASSERT_EQ(Outcome("globalThis.face = plenora.activeModel.operation('f', () => "
                    "plenora.activeModel.entities.addFace([[0, 0, 0], [1, 0, 0], [1, 1, 0]]))"),
            "ok");
  scripting_testing::FakeTaskHost other;
  // The same runtime with a different host: the script still finds face, but the model it belongs
  // to is not the one now open.
  const auto ran = runtime_.RunConsole(other, "face.area", {}, scripting::DocumentAccess::RunTask);
  ASSERT_FALSE(ran);
  EXPECT_TRUE(ran.error().message.starts_with("ReferenceError: Entity belongs to a document that is no longer open"))
      << ran.error().message;
  // The stored handle still answers what needs no model.
  const auto identity = runtime_.RunConsole(other, "face.type + face.entityId", {}, scripting::DocumentAccess::RunTask);
  ASSERT_TRUE(identity) << identity.error().message;
  // The result is a string, printed with its opening quote. Only the start is compared, since the
  // entity id follows it.
  EXPECT_TRUE(runtime_.ConsoleText().starts_with("\"Face")) << runtime_.ConsoleText();
}

// The cap is 1048576 bytes, counted in UTF-8 and including line breaks; the notice comes on top of
// it.
TEST_F(NativeFrameTest, PrintCapsTheOutputAtWholeCharacters) {
  // A line is 1023 characters plus its line break, 1024 bytes, so 1024 lines fill the cap exactly
  // and the other half of the 2048 is dropped.
  ASSERT_EQ(Outcome("const line = 'x'.repeat(1023); for (let i = 0; i < 2048; ++i) console.log(line)"), "ok");
  const std::string notice = "\xE2\x80\xA6 further output was dropped\n";
  const std::string& text = runtime_.ConsoleText();
  ASSERT_EQ(text.size(), 1048576u + notice.size());
  EXPECT_TRUE(text.ends_with(notice));
  // A three-byte character across the cap is left out whole.
  ASSERT_EQ(Outcome("console.log('x'.repeat(1048574) + '\\u20AC' + 'y')"), "ok");
  const std::string& cut = runtime_.ConsoleText();
  // After 1048574 bytes two are left, too few for the three-byte euro sign. The y would fit but is
  // dropped as well, because nothing is written after the first character that does not.
  EXPECT_EQ(cut, std::string(1048574, 'x') + notice);
  EXPECT_TRUE(document::IsValidUtf8(cut.data(), cut.size()));
  // The room minus one byte fits with its newline.
  ASSERT_EQ(Outcome("console.log('x'.repeat(1048575))"), "ok");
  // 1048575 characters and the line break make exactly 1048576 bytes, so no notice is added.
  EXPECT_EQ(runtime_.ConsoleText().size(), 1048576u);
}

}  // namespace
