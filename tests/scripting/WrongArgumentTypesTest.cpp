// Every method of the scripting API called with arguments of the wrong kind: each throws an
// Error or answers a value, never null, and the engine lives on.
#include <gtest/gtest.h>

#include "support/ScriptingFixture.h"

namespace {

class WrongArgumentTypesTest : public scripting_testing::ScriptingTest {};

// One sample of each class, then every method of its prototype chain called with each wrong
// argument list in an operation that is thrown away afterwards. The second pass also gives
// methods of two or more parameters a plausible first argument and a wrong second one.
constexpr const char* kProbe = R"js(
const m = plenora.activeModel; const e = m.entities; const P = plenora;
let g, face, edge, vertex, loop, use, def, inst, mat, layer, guide, text, dim, section, arc;
m.operation('Setup', () => {
  g = e.addGroup();
  g.entities.addRectangle([0, 0, 0], 4, 3).extrude(2);
  face = g.entities.ofType('Face')[0]; loop = face.outerLoop; edge = loop.edges[0]; vertex = edge.start;
  use = loop.edgeUses[0];
  mat = m.addMaterial('Red'); layer = m.addLayer('L');
  guide = e.addGuideLine([0, 0, 0], [1, 0, 0]); text = e.addText('hi', [0, 0, 0]);
  dim = e.addDimension([0, 0, 0], [1, 0, 0], [0, 1, 0]); section = e.addSectionPlane([0, 0, 1], [0, 0, 1]);
  arc = e.addCircle([20, 0, 0], 1).outerLoop.edges[0].curve;
  inst = e.addComponent([e.addGroup()], 'C'); def = inst.definition;
});
const samples = {
  Point3d: new P.Point3d(1, 2, 3), Vector3d: new P.Vector3d(1, 0, 0), Transformation: new P.Transformation(),
  BoundingBox: new P.BoundingBox([0, 0, 0], [1, 1, 1]), MeshBuilder: new P.MeshBuilder(), Camera: m.activeView.camera,
  View: m.activeView, Vertex: vertex, Edge: edge, Face: face, Loop: loop, EdgeUse: use, ArcCurve: arc, Group: g,
  ComponentInstance: inst, ComponentDefinition: def, Material: mat, Layer: layer, Guide: guide, Text: text,
  LinearDimension: dim, SectionPlane: section, Entities: e, Selection: m.selection, Model: m,
};
const wrong = {
  undefined: [undefined], number: [5], object: [{}], array: [[{}, 'x']], string: ['x'], nan: [NaN],
  function: [() => 1], entity: [face], entities: [[face, edge]], objects: [{}, {}], mixed: [5, {}, 'x'],
};
const firsts = [face, edge, def, mat, [0, 0, 0], new P.Point3d(1, 1, 0), new P.Vector3d(0, 0, 1), 1, 0.5, 'x', [edge],
  [[0, 0, 0], [1, 0, 0]]];
const skipped = ['operation', 'undo', 'redo'];
const nulls = [];
const notErrors = [];
let calls = 0;
const discard = {};
const probe = (label, call) => {
  let result;
  let thrown = discard;
  ++calls;
  try {
    m.operation('Probe', () => { result = call(); throw discard; });
  } catch (x) { thrown = x; }
  if (thrown === discard && result === null) nulls.push(label);
  if (thrown !== discard && !(thrown instanceof Error)) notErrors.push(`${label}: ${String(thrown)}`);
};
for (const [name, sample] of Object.entries(samples)) {
  const seen = new Set(skipped);
  for (let p = Object.getPrototypeOf(sample); p !== null && p !== Object.prototype; p = Object.getPrototypeOf(p)) {
    for (const key of Object.getOwnPropertyNames(p)) {
      const method = Object.getOwnPropertyDescriptor(p, key).value;
      if (key === 'constructor' || seen.has(key) || typeof method !== 'function') continue;
      seen.add(key);
      for (const [kind, args] of Object.entries(wrong)) probe(`${name}.${key}(${kind})`, () => sample[key](...args));
      if (method.length < 2) continue;
      firsts.forEach((first, i) => {
        for (const [kind, args] of Object.entries(wrong)) {
          probe(`${name}.${key}(#${i}, ${kind})`, () => sample[key](first, ...args));
        }
      });
    }
  }
}
JSON.stringify({ many: calls > 5000, nulls, notErrors, valid: face.isValid && g.entities.ofType('Face').length })
)js";

TEST_F(WrongArgumentTypesTest, EveryMethodThrowsOrAnswersForArgumentsOfTheWrongKind) {
  // The two nulls take an argument of their own kind that names nothing: an id that is not a
  // number of an entity, and a text that is no length.
  EXPECT_EQ(Outcome(host_, kProbe),
            "\"{\\\"many\\\":true,\\\"nulls\\\":[\\\"Model.findEntity(nan)\\\",\\\"Model.parseLength(string)\\\"],"
            "\\\"notErrors\\\":[],\\\"valid\\\":6}\"\n");
}

}  // namespace
