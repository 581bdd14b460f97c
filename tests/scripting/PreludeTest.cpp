// The prelude's frame: the frozen namespace, construction, wrappers, console and units.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/ModelBuilder.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

class PreludeTest : public ScriptingTest {};

TEST_F(PreludeTest, ScriptExpectations) {
  // Each line throws when its expectation fails.
  const auto ran = RunSource(R"js(
const check = (got, want) => { if (got !== want) throw new Error(`${got} !== ${want}`); };
const throws = (body, type, message) => {
  try { body(); } catch (e) {
    check(e instanceof type, true);
    check(e.message, message);
    return;
  }
  throw new Error('did not throw: ' + body);
};
check(Object.isFrozen(plenora), true);
throws(() => { plenora.foo = 1; }, TypeError, "object is not extensible");
throws(() => { plenora.mm = null; }, TypeError, "'mm' is read-only");
check(Reflect.defineProperty(globalThis, 'plenora', { value: 1 }), false);
check(plenora.inches(1), 0.0254);
check(plenora.toMm(0.0254), 25.4);
check(plenora.mm(1000), 1);
check(Math.abs(plenora.toInches(0.0254) - 1) < 1e-12, true);
throws(() => plenora.mm('1'), TypeError, 'Lengths must be numbers');
throws(() => plenora.inches(NaN), RangeError, 'Lengths must be finite');
for (const name of ['Entity', 'Face', 'Edge', 'Entities', 'Model']) {
  throws(() => new plenora[name](), TypeError, 'Illegal constructor');
}
check(new plenora.ModelError('m').name, 'ModelError');
check(new plenora.ModelError('m') instanceof Error, true);
const types = ['Vertex', 'Edge', 'Face', 'Loop', 'EdgeUse', 'Curve', 'ArcCurve',
  'ComponentDefinition', 'ComponentInstance', 'Group', 'Material', 'Layer', 'Guide', 'Text',
  'LinearDimension', 'SectionPlane'];
for (const name of types) check(plenora[name].prototype.type, name);
check(plenora.activeModel, plenora.activeModel);
check(plenora.activeModel.entities, plenora.activeModel.entities);
check(String(plenora.activeModel.entities), 'Entities(0)');
const face = plenora.activeModel.operation('f', () =>
  plenora.activeModel.entities.addFace([[0, 0, 0], [2, 0, 0], [2, 1, 0], [0, 1, 0]]));
check(face, plenora.activeModel.entities.ofType('Face')[0]);
check(String(face), `Face(${face.entityId})`);
check(JSON.stringify(face), `{"type":"Face","entityId":${face.entityId}}`);
check(face.isValid, true);
check(face.isDeleted, false);
check(plenora.activeModel.entities.at(-1) instanceof plenora.DrawingElement, true);
throws(() => plenora.activeModel.entities.at(1.5), TypeError, 'Index must be an integer');
check([...plenora.activeModel.entities].length, 5);
check(plenora.activeModel.entities.at(-1), plenora.activeModel.entities.toArray()[4]);
check(plenora.activeModel.entities.at(2), plenora.activeModel.entities.toArray()[2]);
check(plenora.activeModel.entities.at(5), undefined);
check(plenora.activeModel.entities.at(-6), undefined);
// A setter's failure inside an operation undoes it and the error reaches the script.
throws(() => plenora.activeModel.operation('g', () => {
  plenora.activeModel.entities.addEdges([[5, 5, 5], [6, 6, 6]]);
  plenora.activeModel.entities.addEdges([[0, 0, 0], 'no']);
}), TypeError, 'Expected a Point3d, Vector3d, or array of three numbers');
check(plenora.activeModel.entities.length, 5);
globalThis.console = { log() {} };
)js");
  EXPECT_TRUE(ran) << ran.error().message;
}

/// A model of `count` separate edges in its root context, made in one batch.
model::Model ModelWithSeparateEdges(std::uint64_t count) {
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  std::vector<cgmath::Point3<double>> positions;
  for (std::uint64_t i = 0; i < count; ++i) {
    positions.push_back({double(i), 0, 0});
    positions.push_back({double(i), 1, 0});
  }
  const model::Entities root = builder.RootContext();
  const model::EntityId first = builder.AddVertices(root, positions);
  std::vector<model::EdgeInput> edges;
  for (std::uint64_t i = 0; i < count; ++i) {
    edges.push_back({model::EntityId(first.GetValue() + 2 * i), model::EntityId(first.GetValue() + 2 * i + 1),
                     std::nullopt, model::EdgeFlags{}});
  }
  (void)builder.AddEdges(root, edges);
  auto finished = builder.Finish();
  if (!finished) ADD_FAILURE() << finished.error().message;
  return std::move(*finished);
}

TEST_F(PreludeTest, WrappersKeepTheirIdentityPastTheRecentSet) {
  // Listing 100002 edges wraps each once, so the first ones leave the strongly held recent
  // set while the script still holds them; listing again must give the same objects.
  scripting_testing::FakeTaskHost host(ModelWithSeparateEdges(100002));
  const auto ran = runtime_.RunFile(host, Write("main.js", R"js(
const all = plenora.activeModel.entities.toArray();
if (all.length !== 100002) throw new Error(`${all.length} elements`);
if (new Set(all).size !== all.length) throw new Error('two elements share a wrapper');
const again = plenora.activeModel.entities.toArray();
for (let i = 0; i < all.length; ++i) {
  if (again[i] !== all[i]) throw new Error(`element ${i} has a new wrapper`);
}
if (plenora.activeModel.entities.at(0) !== all[0]) throw new Error('the first edge has a new wrapper');
)js"),
                                    {});
  EXPECT_TRUE(ran) << ran.error().message;
}

TEST_F(PreludeTest, WrappersFreedPastTheRecentSetAreMadeAgainAndHeldOnesStay) {
  // Listing 100002 edges pushes the first two out of the recent set, so listing again frees
  // the wrappers of the edges after them as it goes: those edges get new wrappers, and the two
  // the script holds keep theirs through the collection the listings cause.
  scripting_testing::FakeTaskHost host(ModelWithSeparateEdges(100002));
  const auto ran = runtime_.RunFile(host, Write("main.js", R"js(
const check = (ok, what) => { if (!ok) throw new Error(what); };
const root = plenora.activeModel.entities;
let all = root.toArray();
const tags = new WeakMap();
all.forEach((wrapper, i) => tags.set(wrapper, i));
const ids = all.map((wrapper) => wrapper.entityId);
const [first, second] = all;
all = null;
const again = root.toArray();
check(again[0] === first && again[1] === second, 'a held wrapper was replaced');
check(tags.get(again[2]) === undefined && tags.get(again[100001]) === undefined, 'a freed wrapper came back');
check(new Set(again).size === again.length, 'two elements share a wrapper');
again.forEach((wrapper, i) => {
  check(wrapper instanceof plenora.Edge && wrapper.entityId === ids[i], `element ${i} is another entity`);
});
// The release job runs; the wrappers the script holds keep their keys.
await null;
const third = root.toArray();
third.forEach((wrapper, i) => check(wrapper === again[i], `element ${i} has a new wrapper after the job`));
)js"),
                                    {});
  EXPECT_TRUE(ran) << ran.error().message;
}

TEST_F(PreludeTest, TheKeyOfAnErasedEntityGoesToANewEntityWithItsOwnWrapper) {
  // The erased edge's wrapper leaves the recent set and is freed; the run's end releases its
  // key, and the entities made next take the free keys.
  scripting_testing::FakeTaskHost host(ModelWithSeparateEdges(100002));
  ExpectRows(host,
             {
                 {"const m = plenora.activeModel; const e = m.entities;"
                  " globalThis.victim = m.operation('Edge', () => e.addEdges([[0, 0, 5], [1, 0, 5]]))[0];"
                  " globalThis.victimId = victim.entityId; m.operation('Erase', () => e.erase(victim));"
                  " [victim.isValid, victim.isDeleted]",
                  "[false, true]\n"},
                 {"globalThis.victim = null; e.toArray().length", "100002\n"},
                 {"const face = m.operation('Face', () => e.addFace([[0, 0, 9], [1, 0, 9], [1, 1, 9], [0, 1, 9]]));"
                  " const loop = face.outerLoop;"
                  " const parts = [face, loop, ...loop.edges, ...loop.edgeUses, ...loop.edgeUses.map((u) => u.start)];"
                  " [parts.length, new Set(parts).size, parts.some((p) => p.entityId === victimId),"
                  " parts.every((p) => p instanceof plenora[p.type] && p.isValid),"
                  " loop.edges.every((x, i) => x === loop.edgeUses[i].edge && x.faces[0] === face)]",
                  "[14, 14, false, true, true]\n"},
             });
}

TEST_F(PreludeTest, AMillionWrappersDroppedGiveTheirMemoryBack) {
  // A listing holds its million wrappers at once (about 120 MiB); once it is dropped only the
  // recent set's are left (with its index, about 32 MiB in all), which leaves room under the
  // limit for a buffer that would not fit beside the million.
  scripting_testing::FakeTaskHost host(ModelWithSeparateEdges(1000000));
  scripting::RunOptions options;
  options.memoryLimit = 256 * 1048576;
  const auto ran = runtime_.RunFile(host, Write("main.js", R"js(
const root = plenora.activeModel.entities;
const list = (pass) => {
  const all = root.toArray();
  if (all.length !== 1000000 || !(all[999999] instanceof plenora.Edge)) throw new Error(`pass ${pass}`);
};
for (let pass = 0; pass < 2; ++pass) list(pass);
const room = new ArrayBuffer(176 * 1048576);
)js"),
                                    options);
  EXPECT_TRUE(ran) << ran.error().message;
}

}  // namespace
