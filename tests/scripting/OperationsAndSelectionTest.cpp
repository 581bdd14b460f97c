// Named operations, undo and redo, the selection and the model's lists from scripts, judged by
// the model's whole state after each step.
#include <gtest/gtest.h>

#include "model/ModelOperation.h"
#include "model/support/Dump.h"
#include "scripting/Engine.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

// Puts the model and its entities on globalThis as m and e, and offers two views of a step: what
// the console answered and what the model then contains.
class OperationsAndSelectionTest : public ScriptingTest {
 protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    ASSERT_EQ(Outcome("globalThis.m = plenora.activeModel; globalThis.e = m.entities; 0"), "0\n");
  }
  /// The console result of `text`, or the first line of its error.
  std::string Outcome(const std::string& text, scripting::DocumentAccess access = scripting::DocumentAccess::RunTask) {
    // The access level decides what the code may do to the model and the selection. Tests pass
    // ReadTask to try the same expressions without the right to write.
    const auto ran = runtime_.RunConsole(host_, text, {}, access);
    // Success gives the printed result, which is empty when the value is undefined, so "" in a
    // table means success without a value. Errors are recognisable by their name at the start.
    if (ran) return runtime_.ConsoleText();
    return ran.error().message.substr(0, ran.error().message.find('\n'));
  }
  /// The model's whole state without the records that aborted operations leave as
  /// tombstones (ids are never reused, so their count grows).
  std::string Dump() {
    // Two dumps can be compared as equal only without the traces of aborted work. An operation
    // that draws an edge and is rolled back leaves a record marked deleted and a higher entity
    // count, although nothing visible has changed.
    const std::string full = model::testing::Dump(*host_.Model().State());
    std::string live;
    for (std::size_t start = 0; start < full.size();) {
      // For a last line without a line break find returns npos, and min turns that into the end of
      // the text. start then moves past full.size() and the loop ends.
      const std::size_t end = std::min(full.find('\n', start), full.size());
      // A view into full, which stays alive and unchanged for the whole loop.
      const std::string_view line(full.data() + start, end - start);
      if (!line.ends_with(": deleted") && !line.starts_with("entities ")) live.append(line).append("\n");
      start = end + 1;
    }
    return live;
  }
};

// Runs one sequence of inputs on the same model, so a row relies on the history left by those
// above it. After every row the model must match one of two known states.
TEST_F(OperationsAndSelectionTest, OperationsCommitWholeOrLeaveTheModelAsItWas) {
  // Taken before the first row, so it is the state to which refused, thrown and undone operations
  // must return.
  const std::string empty = Dump();
  // Each row runs in turn; `state` names the dump the model must have afterwards.
  enum class State { Empty, OneLine };
  struct Row {
    const char* text;
    const char* outcome;
    State state;
  };
  // Failures come first and must leave nothing to undo. 'Caught' returns 7 although its edits were
  // rolled back: the body's result and the fate of its edits are separate. The row "second" then
  // reads the message that body stored. 'Line' is the only operation that commits; the undo and
  // redo after it move between the two states, and a further redo finds nothing.
  const Row rows[] = {
      {"m.undo()", "ModelError: there is no model operation to undo", State::Empty},
      {"m.redo()", "ModelError: there is no model operation to redo", State::Empty},
      {"m.operation('', () => 1)", "ModelError: model operation name cannot be empty", State::Empty},
      {"m.operation('Outer', () => { e.addEdges([[0, 0, 0], [1, 0, 0]]); m.operation('Inner', () => 1); })",
       "ModelError: Operations cannot be nested", State::Empty},
      // The first failed edit rolls back at once, even when caught; later edits are refused.
      {"m.operation('Caught', () => { e.addEdges([[0, 0, 0], [1, 0, 0]]);"
       " try { e.addEdges([[0, 0, 0], 'x']); } catch {}"
       " try { e.addEdges([[5, 0, 0], [6, 0, 0]]); } catch (error) { globalThis.second = error.message; }"
       " return 7; })",
       "7\n", State::Empty},
      {"second", "\"Mutation requires an active model.operation()\"\n", State::Empty},
      {"m.operation('Async', async () => { e.addEdges([[0, 0, 0], [1, 0, 0]]); })",
       "ModelError: Operation bodies must be synchronous; await outside model.operation()", State::Empty},
      {"m.operation('Throws', () => { e.addEdges([[0, 0, 0], [1, 0, 0]]); throw new RangeError('mine'); })",
       "RangeError: mine", State::Empty},
      {"m.operation(1, () => 1)", "TypeError: Operation names must be strings", State::Empty},
      {"m.operation('Line', 1)", "TypeError: model.operation expects a function", State::Empty},
      {"m.operation('Line', () => e.addEdges([[0, 0, 0], [1, 0, 0]]).length)", "1\n", State::OneLine},
      {"m.operation('Undo inside', () => { m.undo(); })", "ModelError: History is unavailable inside an operation",
       State::OneLine},
      {"m.undo()", "", State::Empty},
      {"m.redo()", "", State::OneLine},
      {"m.redo()", "ModelError: there is no model operation to redo", State::OneLine},
  };
  // Empty until the first row that expects the line. That row records the dump, and later ones,
  // such as the redo, must reproduce it exactly.
  std::optional<std::string> oneLine;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Outcome(row.text), row.outcome);
    const std::string now = Dump();
    if (row.state == State::Empty) {
      EXPECT_EQ(now, empty);
    } else if (oneLine) {
      EXPECT_EQ(now, *oneLine);
    } else {
      // The first dump with the line has nothing to be compared with, so it is checked by being
      // different from the empty one and by its single edge.
      EXPECT_NE(now, empty);
      EXPECT_EQ(host_.Model().RootContext().Edges().size(), 1u);
      oneLine = now;
    }
  }
  // After the last redo the history holds 'Line' alone, so none of the refused operations, nor the
  // undo attempted inside one, added a step.
  EXPECT_EQ(host_.Model().GetUndoName(), "Line");
  EXPECT_EQ(host_.Model().GetUndoCount(), 1u);
}

// With joinSteps set on a lease, the operations of one run share an undo step that keeps the first
// one's name.
TEST_F(OperationsAndSelectionTest, JoinedStepsAmendOneUndoStepUntilAnUndoComesBetween) {
  // A separate engine is used because the test has to change the lease before the code runs, which
  // it does in the callback given to Execute.
  scripting::Engine engine;
  ASSERT_FALSE(engine.CreationError());
  const auto run = [&](const std::string& text) {
    return runtime_.Execute(
        host_, {}, "join",
        [&](scripting::Lease& lease, const scripting::RunOptions& options) {
          // Must be set before the evaluation, since the operations commit while the text runs.
          lease.joinSteps = true;
          return engine.EvaluateConsole(lease, options, text);
        },
        scripting::DocumentAccess::RunTask);
  };
  const char* draw =
      "const m = plenora.activeModel; m.operation('First', () => m.entities.addEdges([[0, 0, 0], [1, 0, 0]]));"
      " m.operation('Second', () => m.entities.addEdges([[0, 1, 0], [1, 1, 0]]));";
  // The braces make m local to a block. Without them the second run, which declares const m again
  // in the same engine, would fail on the repeated declaration.
  ASSERT_TRUE(run(std::string("{") + draw + "}"));
  // Two operations were committed, but 'Second' was added to the step of 'First'.
  EXPECT_EQ(host_.Model().GetUndoCount(), 1u);
  EXPECT_EQ(host_.Model().GetUndoName(), "First");
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 2u);
  ASSERT_TRUE(
      run("{ const m = plenora.activeModel; m.operation('Third', () => m.entities.addEdges([[0, 2, 0], [1, 2, 0]]));"
          " m.undo(); m.operation('Fourth', () => m.entities.addEdges([[0, 3, 0], [1, 3, 0]])); }"));
  // A new lease starts a new step; the undo between Third and Fourth makes Fourth one more.
  EXPECT_EQ(host_.Model().GetUndoCount(), 2u);
  // 'Third' opened this run's step and was undone, so 'Fourth' had no step to join and became one
  // itself. The history is now 'First', 'Fourth'.
  EXPECT_EQ(host_.Model().GetUndoName(), "Fourth");
  // Two edges from the first run and one from 'Fourth'; the edge of 'Third' went with the undo.
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 3u);
  // One undo removes 'Fourth' only and leaves both edges of the joined step.
  ASSERT_TRUE(host_.Model().Undo());
  EXPECT_EQ(host_.Model().GetUndoName(), "First");
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 2u);
}

// Checks the selection as scripts see it, then what happens to it when a selected edge is erased
// without the selection being told.
TEST_F(OperationsAndSelectionTest, TheSelectionAndTheModelLists) {
  ASSERT_EQ(Outcome("m.operation('Draw', () => { globalThis.a = e.addEdges([[0, 0, 0], [1, 0, 0]])[0];"
                    " globalThis.b = e.addEdges([[0, 1, 0], [1, 1, 0]])[0]; }); 0"),
            "0\n");
  // Selecting is not an edit, so this dump must still match after the whole table has run.
  const std::string before = Dump();
  struct Row {
    const char* text;
    const char* outcome;
  };
  // The selection keeps the order of adding: after a and b, at(0) is a and at(-1), counted from
  // the end, is b. add and remove return whether anything changed, so a repeated call gives false.
  // An index out of range gives undefined, as at(2) does here, while a fractional one is an error.
  const Row rows[] = {
      {"[m.selection.length, m.selection.at(0), m.selection.at(-1)]", "[0, undefined, undefined]\n"},
      {"[m.selection.add(a), m.selection.add(a), m.selection.add(b)]", "[true, false, true]\n"},
      {"[m.selection.has(a), m.selection.length, m.selection.at(-1) === b, m.selection.at(0) === a]",
       "[true, 2, true, true]\n"},
      {"m.selection.at(1.5)", "TypeError: Index must be an integer"},
      {"m.selection.at(2)", ""},
      {"m.selection.toArray().map(String).join() === [a, b].join() && JSON.stringify(m.selection) === "
       "JSON.stringify([a, b]) && [...m.selection][1] === b",
       "true\n"},
      {"[m.selection.remove(a), m.selection.remove(a), m.selection.length]", "[true, false, 1]\n"},
      {"m.selection.add(m)", "TypeError: Expected a Plenora entity"},
      {"m.selection.clear(); m.selection.length", "0\n"},
      {"Object.isFrozen(m.selection) && m.selection === m.selection && m.layers.length === 0 &&"
       " Object.isFrozen(m.definitions) && m.definitions.length === 0 && m.materials.length === 0",
       "true\n"},
      {"new m.selection.constructor()", "TypeError: Illegal constructor"},
  };
  for (const Row& row : rows) EXPECT_EQ(Outcome(row.text), row.outcome) << row.text;
  EXPECT_EQ(Dump(), before);
  EXPECT_TRUE(host_.Selection().Elements().empty());

  // Read-only code lists only live elements and leaves a stale one in the selection.
  ASSERT_EQ(Outcome("m.selection.add(a); m.selection.add(b); 0"), "0\n");
  {
    auto operation = host_.Model().BeginOperation("Erase");
    ASSERT_TRUE(operation);
    // The span passed to EraseEdges refers to this vector, so it has to be a named variable. Its
    // first element is the edge that scripts know as a.
    const std::vector<model::Edge> edges = host_.Model().RootContext().Edges();
    ASSERT_TRUE(host_.Model().RootContext().EraseEdges(*operation, std::span(edges).first(1)));
    ASSERT_TRUE(operation->Commit());
  }
  // Two elements are stored but only b is alive, so the length is 1 and b moves up to index 0.
  EXPECT_EQ(Outcome("[m.selection.length, m.selection.at(0) === b]", scripting::DocumentAccess::ReadTask),
            "[1, true]\n");
  EXPECT_EQ(host_.Selection().Elements().size(), 2u);
  // b is already selected and adding it would change nothing, yet it is refused: read-only access
  // is enough reason. The 11 characters compared are "ModelError:" with its colon.
  EXPECT_EQ(Outcome("m.selection.add(b)", scripting::DocumentAccess::ReadTask).substr(0, 11), "ModelError:");
  EXPECT_EQ(Outcome("m.selection.clear()", scripting::DocumentAccess::ReadTask).substr(0, 11), "ModelError:");
  EXPECT_EQ(host_.Selection().Elements().size(), 2u);
  // Code that may write prunes it.
  EXPECT_EQ(Outcome("m.selection.length"), "1\n");
  EXPECT_EQ(host_.Selection().Elements().size(), 1u);
  // Asking about a deleted entity is an error, not false, so scripts cannot confuse it with one
  // that is merely unselected.
  EXPECT_EQ(Outcome("m.selection.has(a)"), "ReferenceError: Entity has been deleted");
}

// Builds a document that already has layers, a material and a definition, then reads its lists
// through scripts and compares them with the model itself.
TEST_F(OperationsAndSelectionTest, ListsWrapTheModelsDefinitionsMaterialsAndLayers) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  builder.AddLayer("Walls", model::Color{1, 0, 0, 1}, model::Visibility::Visible);
  builder.AddLayer("Roof", model::Color{0, 1, 0, 1}, model::Visibility::Visible);
  builder.AddMaterial("Brick", model::Color{1, 0.5f, 0, 1}, std::nullopt);
  builder.AddDefinition("Chair", {});
  auto finished = builder.Finish();
  ASSERT_TRUE(finished) << finished.error().message;
  // The finished model moves into a host of its own, so this test has two documents: this one and
  // that of the fixture's host_.
  scripting_testing::FakeTaskHost host(std::move(*finished));
  // The names m and e declared here hide the fixture's globals in later inputs, which is why the
  // last step spells out plenora.activeModel. roof goes to globalThis for that step. The
  // comparisons with === require the same wrapper object for a layer, whether it comes from the
  // list or from the edge.
  const auto ran = runtime_.RunConsole(host,
                                       "const m = plenora.activeModel; const e = m.entities;"
                                       " const edge = m.operation('Line', () => e.addEdges([[0, 0, 0], [1, 0, 0]])[0]);"
                                       " const [walls, roof] = m.layers; globalThis.roof = roof;"
                                       " m.operation('Layer', () => { edge.layer = roof; });"
                                       " [m.layers.map(String).length, m.layers.map((l) => l.type).join(),"
                                       " m.materials[0].type, m.definitions.map((d) => d.type).join(),"
                                       " m.layers[1] === roof, edge.layer === roof, walls.type]",
                                       {}, scripting::DocumentAccess::RunTask);
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(runtime_.ConsoleText(),
            "[2, \"Layer,Layer\", \"Material\", \"ComponentDefinition\", true, true, \"Layer\"]\n");
  const model::Edge edge = host.Model().RootContext().Edges().at(0);
  ASSERT_TRUE(edge.Layer());
  // Confirms in the model what the script reported: index 1 is the second layer added, Roof.
  EXPECT_EQ(edge.Layer()->Id(), host.Model().Layers().at(1).Id());
  // A layer of another document is refused and the operation is undone.
  EXPECT_EQ(Outcome("plenora.activeModel.operation('Foreign', () => {"
                    " plenora.activeModel.entities.addEdges([[0, 0, 0], [1, 0, 0]])[0].layer = roof; })"),
            "ReferenceError: Entity belongs to a document that is no longer open");
  // The edge was drawn before the foreign layer was assigned to it, so zero edges shows that the
  // whole operation was undone.
  EXPECT_EQ(host_.Model().RootContext().Edges().size(), 0u);
}

}  // namespace
