// Guides, texts and their styles, dimensions and section planes from scripts; lengths in the
// model's units.
#include <gtest/gtest.h>

#include "model/ModelBuilder.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

using AnnotationNativesTest = ScriptingTest;

// The rows form one continuous session and depend on their order: the first declares `op`, `fails`
// and `e` for all that follow, and `note`, `a` and `b` are kept on the global object for later
// rows to change.
TEST_F(AnnotationNativesTest, ReadAndChangeAnnotations) {
  // Refused edits must leave the old value. Of the sizes 3.9, 4, 400 and 401 only the middle two
  // are taken, so a later row still reads 400. Colours are stored in single precision, so 0.1
  // reads back as 0.10000000149011612, and a missing alpha counts as 1. The dimension from (0, 0,
  // 0) to (3, 4, 0) has length 5. Activating plane `b` makes `a` inactive, because the entities
  // have one active plane at most.
  ExpectRows(
      host_,
      {
          {"const m = plenora.activeModel; const e = m.entities; const op = (body) => m.operation('Edit', body);"
           " const fails = (body) => { try { op(body); return 'no error'; } catch (x) { return String(x); } };"
           " globalThis.note = op(() => e.addText('Note', [1, 2, 3], [0, 0, 1])); 0",
           "0\n"},
          {"const p = op(() => e.addGuidePoint([1, 2, 3])), l = op(() => e.addGuideLine([0, 0, 0], [0, 0, 5]));"
           " [p.isPoint, p.direction.toArray(), p.position.toArray(), l.isPoint, l.direction.length > 0]",
           "[true, [0, 0, 0], [1, 2, 3], false, true]\n"},
          {"[note.text, note.point.toArray(), note.leader.toArray(), note.screenPosition, note.isScreenText,"
           " note.font, note.size]",
           "[\"Note\", [1, 2, 3], [0, 0, 1], null, false, \"\", 14]\n"},
          {"const s = op(() => e.addScreenText('Title', { x: 0.25, y: 0.75 }));"
           " [s.isScreenText, s.screenPosition, Object.isFrozen(s.screenPosition)]",
           "[true, {\"x\":0.25,\"y\":0.75}, true]\n"},
          // Sizes from 4 to 400; the colour must be opaque, each component from 0 to 1.
          {"[3.9, 4, 400, 401].map((size) => fails(() => { note.size = size; }))",
           "[\"RangeError: Text size must be from 4 to 400 pixels and its color opaque\", \"no error\", \"no error\","
           " \"RangeError: Text size must be from 4 to 400 pixels and its color opaque\"]\n"},
          {"[fails(() => { note.color = { r: 1, g: 0, b: 0, a: 0.5 }; }),"
           " fails(() => { note.color = { r: 2, g: 0, b: 0 }; }), fails(() => { note.color = { r: 1, g: 0, b: 0 }; })]",
           "[\"RangeError: Text size must be from 4 to 400 pixels and its color opaque\","
           " \"RangeError: Color components must be from 0 to 1\", \"no error\"]\n"},
          {"op(() => { note.color = { r: 0.1, g: 0.2, b: 0.3 }; }); [note.color.r, note.color.a, note.size]",
           "[0.10000000149011612, 1, 400]\n"},
          {"fails(() => { note.text = ''; })", "\"ModelError: text must not be empty\"\n"},
          // A non-string font is refused before the operation is touched; a bad size inside it.
          {"op(() => { let refusal; try { note.font = 12; } catch (x) { refusal = String(x); }"
           " note.font = 'system/Arial/Bold'; return refusal; })",
           "\"TypeError: Text fonts must be font id strings\"\n"},
          {"[note.font, fails(() => { note.size = 'x'; })]",
           "[\"system/Arial/Bold\", \"TypeError: Text size must be numbers\"]\n"},
          {"const d = op(() => e.addDimension([0, 0, 0], [3, 4, 0], [0, 0, 1])); op(() => { d.text = 'Width <>'; });"
           " [d.text, d.length, d.start.toArray(), d.offset.toArray()]",
           "[\"Width <>\", 5, [0, 0, 0], [0, 0, 1]]\n"},
          {"globalThis.a = op(() => e.addSectionPlane([0, 0, 1], [0, 0, 2], { name: 'A', symbol: 'S1' }));"
           " globalThis.b = op(() => e.addSectionPlane([0, 0, 2], [0, 1, 0])); op(() => { a.active = 1; });"
           " [a.active, a.name, a.symbol, a.normal.toArray(), e.activeSectionPlane === a]",
           "[true, \"A\", \"S1\", [0, 0, 1], true]\n"},
          {"op(() => { b.active = true; }); [a.active, b.active, e.activeSectionPlane === b]", "[false, true, true]\n"},
          {"op(() => { b.active = false; }); e.activeSectionPlane", "null\n"},
          {"op(() => a.reverse()); const once = a.normal.z; op(() => a.reverse()); [once, a.normal.z]", "[-1, 1]\n"},
          {"op(() => { a.name = 7; a.symbol = 'B'; }); [a.name, a.symbol]", "[\"7\", \"B\"]\n"},
      });
}

}  // namespace

namespace {

// Returns a model without geometry that differs from others only in how it shows lengths, which is
// all the formatting and parsing rows need.
model::Model ModelShowing(model::LengthUnit unit, std::uint32_t decimals, bool suffix) {
  model::ModelBuilder builder(unit, 0, 0, 0, model::ContextReservation{});
  // The settings hold the unit as a plain number, hence the cast. It is the same unit the builder
  // was given.
  EXPECT_TRUE(builder.SetUnitSettings({static_cast<std::uint32_t>(unit), decimals, suffix}).has_value());
  return std::move(*builder.Finish());
}

// Checks that formatting turns metres into the model's unit and that parsing goes the other way,
// always returning metres.
TEST_F(AnnotationNativesTest, LengthsShownAndTypedInTheModelsUnits) {
  struct Row {
    model::LengthUnit unit;
    std::uint32_t decimals;
    bool suffix;
    // The script to run. It is wrapped in braces below, so its `const` names are local to the
    // block and the value of its last expression is the outcome.
    const char* text;
    // A printed value ends in a line break; the text of a thrown error has none.
    const char* outcome;
  };
  // In millimetres, 0.0254 m is 25.4 and shows as 25 with no decimals; a bare '2' means 2 mm, or
  // 0.002, while '18cm' keeps its own unit. 5' 3 1/2" is 63.5 inches, and 63.5 · 0.0254 = 1.6129.
  // One metre is 3.2808 feet, shown as 3.28. -0.0004 rounds to zero and must lose its minus sign.
  // Text that is no length gives null, whereas an argument of the wrong type throws.
  const Row rows[] = {
      {model::LengthUnit::Metres, 3, true,
       "const m = plenora.activeModel; [m.formatLength(1.2), m.formatArea(6), m.formatVolume(2), "
       "m.formatLength(-0.0004),"
       " m.units]",
       "[\"1.200 m\", \"6.000 m²\", \"2.000 m³\", \"0.000 m\", "
       "{\"lengthUnit\":\"m\",\"decimals\":3,\"showSuffix\":true}]\n"},
      {model::LengthUnit::Millimetres, 0, true,
       "const m = plenora.activeModel; [m.formatLength(0.0254), m.parseLength('2'), m.parseLength('18cm'),"
       " m.parseLength(\"5' 3 1/2\\\"\"), m.parseLength('wide')]",
       "[\"25 mm\", 0.002, 0.18, 1.6129, null]\n"},
      {model::LengthUnit::Feet, 2, false, "plenora.activeModel.formatLength(1)", "\"3.28\"\n"},
      {model::LengthUnit::Metres, 3, true, "plenora.activeModel.formatLength('1')",
       "TypeError: Lengths must be numbers"},
      {model::LengthUnit::Metres, 3, true, "plenora.activeModel.formatVolume(Infinity)",
       "RangeError: Volumes must be finite"},
      {model::LengthUnit::Metres, 3, true, "plenora.activeModel.parseLength(5)",
       "TypeError: parseLength expects a string"},
  };
  for (const Row& row : rows) {
    // Each row needs a host of its own because the unit settings are part of the model it opens.
    scripting_testing::FakeTaskHost host(ModelShowing(row.unit, row.decimals, row.suffix));
    EXPECT_EQ(Outcome(host, std::string("{") + row.text + "}"), row.outcome) << row.text;
  }
}

}  // namespace
