// Solid tools and face intersections from scripts, judged by volumes the test computes from
// the boxes it draws.
#include <gtest/gtest.h>

#include "model/src/state/ModelState.h"
#include "model/support/EditSupport.h"
#include "support/ScriptingFixture.h"

namespace {

using SolidNativesTest = scripting_testing::ScriptingTest;

// box(x, y, z, w, d, h): a closed box group with its corner at (x, y, z).
constexpr const char* kSetUp =
    "const m = plenora.activeModel; const e = m.entities; const op = (body) => m.operation('Edit', body);"
    " const fails = (body) => { try { op(body); return 'no error'; } catch (x) { return String(x); } };"
    " const box = (x, y, z, w, d, h) => op(() => { const f = e.addFace([[x, y, z], [x, y + d, z], [x + w, y + d, z],"
    " [x + w, y, z]]); f.extrude(-h); return e.addGroup(e.toArray().filter((el) => el.type !== 'Group')); });"
    " const near = (a, b) => Math.abs(a - b) < 1e-9; 0";

// The rows run in order on one host and share one script scope: the first defines `op`, `near` and
// `box` for the rest, and a later row reads `a` and `b` through `globalThis`. That is why each
// `const` has a name of its own (`a2`, `a3`, `a4`) and why each tool gets newly drawn boxes
// instead of ones an earlier tool has already worked on.
TEST_F(SolidNativesTest, ToolsGiveTheVolumesOfTheirInputs) {
  // With volumes of 8 and an overlap of 4, union gives 8 + 8 - 4 = 12, subtract and trim give 8 -
  // 4 = 4, and split gives three parts of 4: the first box alone, the second alone and the
  // overlap. The outer shell of two unit boxes overlapping by half gives 1 + 1 - 0.5 = 1.5. Trim
  // and `modifySolid` must leave their second solid valid, and a solid wholly inside its cutter
  // trims to null.
  ExpectRows(
      host_,
      {
          {kSetUp, "0\n"},
          // Two 2 m cubes overlapping by 1 m along x: each 8, the overlap 4.
          {"globalThis.a = box(0, 0, 0, 2, 2, 2); globalThis.b = box(1, 0, 0, 2, 2, 2); [a.volume, b.volume]",
           "[8, 8]\n"},
          {"near(op(() => e.union([a, b])).volume, 12)", "true\n"},
          {"const a2 = box(0, 0, 0, 2, 2, 2), b2 = box(1, 0, 0, 2, 2, 2); near(op(() => e.subtract(a2, b2)).volume, 4)",
           "true\n"},
          {"const a3 = box(0, 0, 0, 2, 2, 2), b3 = box(1, 0, 0, 2, 2, 2);"
           " op(() => e.split(a3, b3)).map((g) => Math.round(g.volume * 1e9) / 1e9)",
           "[4, 4, 4]\n"},
          {"const a4 = box(0, 0, 0, 2, 2, 2), b4 = box(1, 0, 0, 2, 2, 2); const trimmed = op(() => e.trim(a4, b4));"
           " [near(trimmed.volume, 4), b4.isValid]",
           "[true, true]\n"},
          // (a ∩ b) ∩ c with c shifted along y: 1 × 1 × 2.
          {"const [p, q, r] = [box(0, 0, 0, 2, 2, 2), box(1, 0, 0, 2, 2, 2), box(0, 1, 0, 2, 2, 2)];"
           " near(op(() => e.intersect([p, q, r])).volume, 2)",
           "true\n"},
          {"const s = box(0, 0, 0, 2, 2, 2), t = box(1, 0, 0, 2, 2, 2); op(() => e.modifySolid(s, t, 'intersect'));"
           " [near(s.volume, 4), t.isValid]",
           "[true, true]\n"},
          {"const big = box(-1, -1, -1, 5, 5, 5), small = box(0, 0, 0, 1, 1, 1); op(() => e.trim(small, big))",
           "null\n"},
          {"const u = box(0, 0, 0, 1, 1, 1), v = box(0.5, 0, 0, 1, 1, 1); near(op(() => e.outerShell([u, v])).volume, "
           "1.5)",
           "true\n"},
      });
}

TEST_F(SolidNativesTest, RefusalsLeaveTheModelAsItWas) {
  ASSERT_EQ(Outcome(host_, kSetUp), "0\n");
  // The boxes come before the loose face because `box` groups every element of the model's
  // entities that is not a Group, so a face drawn earlier would end up inside the next box.
  // `inner` is nested in `a`, which puts it outside the context `e` that the rows call.
  ASSERT_EQ(Outcome(host_,
                    "globalThis.a = box(0, 0, 0, 2, 2, 2); globalThis.b = box(1, 0, 0, 2, 2, 2);"
                    " globalThis.inner = op(() => a.entities.addGroup()); globalThis.face = op(() =>"
                    " e.addFace([[10, 0, 0], [11, 0, 0], [10, 1, 0]])); 0"),
            "0\n");
  // `edit` is a script expression, or a block in braces when a row needs several statements.
  // `outcome` is the error as `String(x)` gives it; the loop adds the quotes and newline that
  // `Outcome` prints around a string.
  struct Row {
    const char* edit;
    const char* outcome;
  };
  // The two unions of `face` and `inner` differ only in order: the first unsuitable element
  // decides which error is reported. Quotes inside a message are escaped twice, since the printed
  // string has a backslash before each.
  const Row rows[] = {
      {"e.union([])", "RangeError: This solid tool needs at least 1 solids"},
      {"e.union(a)", "RangeError: This solid tool needs at least 1 solids"},
      {"e.intersect([a])", "RangeError: This solid tool needs at least 2 solids"},
      {"e.union([face, inner])", "TypeError: Solid tools take Group and ComponentInstance values"},
      {"e.union([inner, face])", "RangeError: A solid is outside this context"},
      {"e.modifySolid(a, b, 'Union')", "RangeError: Expected \\\"union\\\", \\\"subtract\\\" or \\\"intersect\\\""},
      {"e.modifySolid(a, b, 1)", "TypeError: Expected a string"},
      {"e.subtract(b, b)", "ModelError: a solid boolean needs two different solids"},
      {"e.intersectWith([inner])", "RangeError: Elements to intersect must belong to this context"},
      // An edit before the refusal goes with it, and the body's next edit meets the gate.
      {"{ e.addEdges([[20, 0, 0], [21, 0, 0]]); try { e.union([]); } catch {} e.addEdges([[20, 1, 0], [21, 1, 0]]); }",
       "ModelError: Mutation requires an active model.operation()"},
  };
  // All rows use the same `a`, `b`, `inner` and `face`, so a row that changed the model would also
  // disturb the rows after it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.edit);
    const model::detail::ModelState& state = *host_.Model().State();
    // Taken before the edit, so the second dump is given the count from before the row even if the
    // edit created entities before it was refused.
    const std::uint64_t end = state.EntityCount();
    const std::string before = model::edit_testing::ExactDump(state);
    EXPECT_EQ(Outcome(host_, std::string("fails(() => ") + row.edit + ")"), std::string("\"") + row.outcome + "\"\n");
    EXPECT_EQ(model::edit_testing::ExactDump(state, end), before);
  }
}

TEST_F(SolidNativesTest, IntersectWithOneListOrTwo) {
  ExpectRows(host_,
             {
                 {kSetUp, "0\n"},
                 // A floor and a wall crossing it, intersected as one list, as the same list twice, and
                 // against nothing.
                 {"globalThis.floor = op(() => e.addFace([[0, 0, 0], [4, 0, 0], [4, 4, 0], [0, 4, 0]]));"
                  " globalThis.wall = op(() => e.addFace([[2, -1, -1], [2, 5, -1], [2, 5, 1], [2, -1, 1]]));"
                  " op(() => e.intersectWith([floor, wall], [])).length",
                  "0\n"},
                 {"const cut = op(() => e.intersectWith([floor, wall])); [cut.length, cut[0].length]", "[1, 4]\n"},
                 {"const low = op(() => e.addFace([[10, 0, 0], [14, 0, 0], [14, 4, 0], [10, 4, 0]]));"
                  " const high = op(() => e.addFace([[12, -1, -1], [12, 5, -1], [12, 5, 1], [12, -1, 1]]));"
                  " const both = [low, high]; const cross = op(() => e.intersectWith(both, both)); [cross.length, "
                  "cross[0].length]",
                  "[1, 4]\n"},
                 // Crossings already drawn come back too: the second run draws nothing new.
                 {"const faces = () => e.ofType('Face').filter((f) => f.outerLoop.edges.every((x) => x.start.position.x > 19));"
                  " op(() => e.addFace([[20, 0, 0], [24, 0, 0], [24, 4, 0], [20, 4, 0]]));"
                  " op(() => e.addFace([[22, -1, -1], [22, 5, -1], [22, 5, 1], [22, -1, 1]]));"
                  " const count = e.ofType('Edge').length; const drawn = op(() => e.intersectWith(faces()));"
                  " const again = op(() => e.intersectWith(faces()));"
                  " [drawn.length, again.length, again.every((x) => drawn.includes(x)), e.ofType('Edge').length - count]",
                  "[1, 1, true, 3]\n"},
             });
}

}  // namespace
