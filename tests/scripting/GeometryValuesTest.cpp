// Points, vectors, transformations, boxes and mesh builders in scripts, and the geometry
// natives on a bare context (they need no document).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <sstream>

#include "scripting/src/natives/Call.h"
#include "support/BareContext.h"
#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

// Tests that run a script expression and compare its printed text with an expected string. Results
// and thrown errors come back through the same text, so one table can mix values and refusals.
class GeometryValuesTest : public ScriptingTest {
 protected:
  /// The value of `expression` as a string, or the thrown error as "Name: message".
  std::string Outcome(const std::string& expression) {
    // The expression is pasted into a fixed script that gives the plenora classes the one-letter
    // names used in the tables. String() turns the value into text, so an object is compared
    // through its own string form. The try block catches what the expression throws, but an
    // expression that doesn't parse fails the whole run instead.
    const auto ran = RunSource(
        "const { Point3d: P, Vector3d: V, Transformation: T, BoundingBox: B, MeshBuilder: M } = plenora;\n"
        "let out;\n"
        "try { out = String(" +
        expression +
        "); } catch (e) { out = `${e.name}: ${e.message}`; }\n"
        "console.log(out);\n");
    // The prefix keeps a failed run apart from an error the expression threw, so it can't match an
    // expected outcome by accident.
    if (!ran) return "run failed: " + ran.error().message;
    // The tables call Outcome repeatedly within one test and compare the whole text, so the
    // console must hold just this run's output here.
    std::string text = runtime_.ConsoleText();
    // Removes the one line feed that console.log adds. Any further line feeds belong to the value
    // and stay in the comparison.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
};

// One table entry: script source and the exact text Outcome must return for it. Both point to
// string literals, which live as long as the program, so rows can be copied freely.
struct Row {
  const char* expression;
  const char* outcome;
};

TEST_F(GeometryValuesTest, PointsAndVectors) {
  // The expected digits pin down the arithmetic. Normalizing (3, 0, 4) gives 0.6000000000000001
  // because 3 is multiplied by 1/5; dividing 3 by 5 would print 0.6. Squaring 1e200 overflows to
  // infinity, and that is refused just like a zero length. Equality has no tolerance, so 3.0000001
  // differs from 3, while -0 equals 0. Angles of 0 and Math.PI are expected exactly, which acos of
  // a slightly rounded cosine could miss. Rows of the form "isFrozen(...) && x" print "false" when
  // the object isn't frozen.
  const Row rows[] = {
      {"new P()", "Point3d(0, 0, 0)"},
      {"new P(1)", "Point3d(1, 0, 0)"},
      {"new P('1', 0, 0)", "TypeError: Coordinates must be numbers"},
      {"new P(NaN)", "RangeError: Coordinates must be finite"},
      {"new V(0, Infinity)", "RangeError: Coordinates must be finite"},
      {"P.from([1, 2])", "TypeError: Expected three coordinates"},
      {"P.from('abc')", "TypeError: Expected a Point3d or a three-number array"},
      {"V.from(null)", "TypeError: Expected a Vector3d or a three-number array"},
      {"P.from({ x: 1, y: 2, z: 3 })", "TypeError: Expected a Point3d or a three-number array"},
      {"P.from(new Float64Array([1, 2, 3]))", "Point3d(1, 2, 3)"},
      {"P.from([1, 2, '3'])", "TypeError: Coordinates must be numbers"},
      {"(() => { const p = new P(1, 2, 3); return P.from(p) === p; })()", "true"},
      {"P.from(new V(1, 2, 3)) instanceof V", "false"},
      {"Object.isFrozen(new P(1, 2, 3)) && Object.keys(new V()).join()", "x,y,z"},
      {"(() => { const [x, y, z] = new P(1, 2, 3); return `${x}${y}${z}`; })()", "123"},
      {"JSON.stringify([new P(1, 2, 3), new V(4, 5, 6)])", "[[1,2,3],[4,5,6]]"},
      {"new P(1, 2, 3).offset([1, 1, 1])", "Point3d(2, 3, 4)"},
      {"new P(1, 2, 3).vectorTo(new P(0, 0, 0))", "Vector3d(-1, -2, -3)"},
      {"new P(1, 1, 1).distance([4, 5, 1])", "5"},
      {"new P(-0, 0, 0).equals([0, 0, 0])", "true"},
      {"new P(1, 2, 3).equals([1, 2, 3.0000001])", "false"},
      {"new P().transform([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0])", "TypeError: Expected a Transformation"},
      {"new V(3, 4, 0).length", "5"},
      {"new V(1, 2, 3).add([1, 1, 1]).subtract(new V(0, 0, 1)).negate()", "Vector3d(-2, -3, -3)"},
      {"new V(1, 2, 3).scale(2)", "Vector3d(2, 4, 6)"},
      {"new V(1, 2, 3).scale('2')", "TypeError: Scale factors must be numbers"},
      {"new V(1, 2, 3).scale(NaN)", "RangeError: Scale factors must be finite"},
      {"new V(1, 2, 3).dot([4, 5, 6])", "32"},
      {"new V(1, 0, 0).cross([0, 1, 0])", "Vector3d(0, 0, 1)"},
      {"new V(0, 1, 0).cross([1, 0, 0])", "Vector3d(0, 0, -1)"},
      {"new V(3, 0, 4).normalize()", "Vector3d(0.6000000000000001, 0, 0.8)"},
      {"new V(0, 0, 0).normalize()", "RangeError: A zero vector has no direction"},
      {"new V(1e200, 0, 0).normalize()", "RangeError: A zero vector has no direction"},
      {"new V(1, 0, 0).angleBetween([-1, 0, 0]) === Math.PI", "true"},
      {"new V(1, 2, 3).angleBetween([1, 2, 3])", "0"},
      {"Math.abs(new V(1, 0, 0).angleBetween([0, 1, 0]) - Math.PI / 2) < 1e-15", "true"},
      {"new V(1, 0, 0).angleBetween([1e-9, 1, 0]) < Math.PI / 2", "true"},
      {"new V(1, 0, 0).angleBetween([0, 0, 0])", "RangeError: A zero vector has no direction"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row, each
  // with its expression.
  for (const Row& row : rows) EXPECT_EQ(Outcome(row.expression), row.outcome) << row.expression;
}

// The twelve numbers are three rows of four: the axes are the first three columns and the
// translation sits at indices 3, 7 and 11. Points take the translation and vectors don't, so
// translating by (1, 2, 3) moves the point (1, 1, 1) to (2, 3, 4) but leaves the vector (1, 1, 1)
// alone.
TEST_F(GeometryValuesTest, Transformations) {
  // Rounded to 12 places, -0 printed as 0.
  const std::string round = "((p) => [p.x, p.y, p.z].map((v) => Math.round(v * 1e12) / 1e12 + 0).join())";
  // Compares two transformations entry by entry with a tolerance of 1e-12, since sines and cosines
  // of angles a full turn apart differ in their last digits.
  const std::string close = "((a, b) => a.toArray().every((v, i) => Math.abs(v - b.toArray()[i]) < 1e-12))";
  // Scaling by 2 about (1, 1, 1) sends the origin to 1 + 2 * (0 - 1) = -1 on each axis. The limit
  // of inverse() follows the range of a double: a factor of 1e-100 cubed is 1e-300, still above
  // zero, while 1e-200 cubed underflows to zero and counts as singular. The entries of the first
  // inverse are near 1e100, so dividing by 1e88, rounding and dividing by 1e12 prints them as 1. A
  // scaling argument that isn't a number is read as three factors, which is why '2' gets the
  // vector message.
  const Row rows[] = {
      {"new T()", "Transformation(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0)"},
      {"T.translation([1, 2, 3])", "Transformation(1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3)"},
      {"T.translation([1, 2, 3]).multiply(new P(1, 1, 1))", "Point3d(2, 3, 4)"},
      {"T.translation([1, 2, 3]).multiply(new V(1, 1, 1))", "Vector3d(1, 1, 1)"},
      {"new V(1, 1, 1).transform(T.scaling(2))", "Vector3d(2, 2, 2)"},
      {"new T().multiply([1, 2, 3])",
       "TypeError: Transformation.multiply expects a Transformation, Point3d, or Vector3d"},
      {"T.prototype.multiply.call({}, new P())", "TypeError: Expected a Transformation"},
      {"Object.isFrozen(new T()) && Reflect.ownKeys(new T()).length", "0"},
      {"(() => { const t = new T(); const a = t.toArray(); a[0] = 5; return t.toArray()[0]; })()", "1"},
      {"JSON.stringify(T.translation([0, 0, 1]))", "[1,0,0,0,0,1,0,0,0,0,1,1]"},
      {"[new T().equals(new T()), new T().equals({}), new T().equals(T.translation([0, 0, 1]))].join()",
       "true,false,false"},
      {"T.rotation([0, 0, 0], [0, 0, 0], 1)", "RangeError: A zero vector has no direction"},
      {"T.rotation([0, 0, 0], [0, 0, 1], NaN)", "RangeError: Angles must be finite"},
      {"T.rotation([0, 0, 0], [0, 0, 1], '1')", "TypeError: Angles must be numbers"},
      {"T.scaling(0).inverse()", "RangeError: Transformation is singular"},
      {"T.scaling(1e-100).inverse().toArray().map((v) => Math.round(v / 1e88) / 1e12).join()",
       "1,0,0,0,0,1,0,0,0,0,1,0"},
      {"T.scaling(1e-200).inverse()", "RangeError: Transformation is singular"},
      {"T.scaling(2, [1, 1, 1]).origin", "Point3d(-1, -1, -1)"},
      {"T.scaling(2, [1, 1, 1]).multiply(new P(1, 1, 1))", "Point3d(1, 1, 1)"},
      {"T.scaling([1, -1, 2])", "Transformation(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0)"},
      {"T.scaling([1, NaN, 1])", "RangeError: Scale factors must be finite"},
      {"T.scaling('2')", "TypeError: Expected a Vector3d or a three-number array"},
      {"T.axes([1, 2, 3], [0, 1, 0], [-1, 0, 0], [0, 0, 2])", "Transformation(0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 2, 3)"},
      {"T.axes([0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0])", "RangeError: The axes must not lie in one plane"},
      {"T.translation([1, 2, 3]).inverse().multiply(new P(1, 2, 3))", "Point3d(0, 0, 0)"},
  };
  for (const Row& row : rows) EXPECT_EQ(Outcome(row.expression), row.outcome) << row.expression;
  // Rotations: a quarter turn, a full turn and more, a fixed point on the axis.
  EXPECT_EQ(Outcome(round + "(T.rotation([0, 0, 0], [0, 0, 1], Math.PI / 2).multiply(new P(1, 0, 0)))"), "0,1,0");
  // xAxis is the first column, which is where the unit x vector ends up, so it must agree with the
  // mapped point (1, 0, 0) above.
  EXPECT_EQ(Outcome(round + "(T.rotation([0, 0, 0], [0, 0, 1], Math.PI / 2).xAxis)"), "0,1,0");
  // Fixes the direction of rotation as right-handed: a quarter turn about x takes y to z, not to
  // -z.
  EXPECT_EQ(Outcome(round + "(T.rotation([0, 0, 0], [1, 0, 0], Math.PI / 2).multiply(new V(0, 1, 0)))"), "0,0,1");
  // The axis (1, 1, 0) isn't of unit length and the center is off the origin, so both the
  // normalizing and the shift to and from the center affect the compared entries.
  EXPECT_EQ(Outcome(close + "(T.rotation([1, 2, 3], [1, 1, 0], 2 * Math.PI + 0.3), "
                            "T.rotation([1, 2, 3], [1, 1, 0], 0.3))"),
            "true");
  // The counterpart of the check above: an angle off by 0.1 must not count as close, which shows
  // that the helper can tell two rotations apart.
  EXPECT_EQ(Outcome(close + "(T.rotation([1, 2, 3], [1, 1, 0], 2 * Math.PI + 0.3), "
                            "T.rotation([1, 2, 3], [1, 1, 0], 0.4))"),
            "false");
  EXPECT_EQ(Outcome(round + "(T.rotation([1, 0, 0], [0, 1, 1], 1.2).multiply(new P(1, 0, 0)))"), "1,0,0");
  // Composition applies the right operand first.
  EXPECT_EQ(Outcome("(() => { const a = T.rotation([0, 0, 0], [0, 0, 1], Math.PI / 2);"
                    " const b = T.translation([1, 0, 0]); return " +
                    round + "(a.multiply(b).multiply(new P(0, 0, 0))); })()"),
            "0,1,0");
}

// Compares multiply() with a product worked out here in C++ from the same numbers, for random
// matrices with no special structure. Swapped operands or mixed-up rows and columns, which could
// go unnoticed with simple matrices, show up here.
TEST_F(GeometryValuesTest, ProductsMatchTheMatrixProduct) {
  // The fixed seed repeats the same draws on each run with the same standard library, so a
  // reported trial number can be reproduced.
  std::mt19937 random(86);
  std::uniform_real_distribution<double> number(-10, 10);
  using Matrix = std::array<double, 12>;
  // Captures the generator by reference, so each call moves it on and the matrices differ.
  // Changing the number or order of draws changes the inputs of all later trials.
  const auto make = [&] {
    Matrix m;
    for (double& v : m) v = number(random);
    return m;
  };
  // Writes a matrix as a T.axes call. The arguments are the origin and then the x, y and z axes,
  // so the row-ordered array is read by column: 3, 7, 11 for the origin and 0, 4, 8 for the x
  // axis. T.axes refuses axes that lie in one plane, so the matrix must be invertible.
  const auto axes = [](const Matrix& m) {
    std::ostringstream text;
    // Seventeen significant digits bring a double back unchanged. With the default six, the script
    // would multiply slightly different numbers and miss the 1e-9 tolerance.
    text.precision(17);
    text << "T.axes([" << m[3] << "," << m[7] << "," << m[11] << "],[" << m[0] << "," << m[4] << "," << m[8] << "],["
         << m[1] << "," << m[5] << "," << m[9] << "],[" << m[2] << "," << m[6] << "," << m[10] << "])";
    return text.str();
  };
  for (int trial = 0; trial < 20; ++trial) {
    const Matrix a = make();
    const Matrix b = make();
    // Values in braces are evaluated left to right, so the three draws have a fixed order.
    const double p[3] = {number(random), number(random), number(random)};
    Matrix product{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
        // The unwritten fourth row of b is 0, 0, 0, 1, so a's translation is added in the last
        // column alone. If a scales by 2 and shifts by 1, and b shifts by 3, the combined shift is
        // 2 * 3 + 1 = 7.
        product[r * 4 + c] = sum + (c == 3 ? a[r * 4 + 3] : 0);
      }
    }
    std::ostringstream point;
    // The point needs the same round-trip precision as the matrices, because its mapped
    // coordinates are compared just as closely.
    point.precision(17);
    point << "new P(" << p[0] << "," << p[1] << "," << p[2] << ")";
    // One script returns both results as nested arrays: twelve matrix entries, then the three
    // coordinates of the mapped point.
    const std::string got = Outcome("JSON.stringify([" + axes(a) + ".multiply(" + axes(b) + ").toArray(), " + axes(a) +
                                    ".multiply(" + point.str() + ").toArray()])");
    double values[15];
    // JSON.stringify writes no spaces, so the format can spell out the brackets and commas
    // exactly. An error text converts nothing, and the count then ends the test before the
    // uninitialized entries of values are read.
    ASSERT_EQ(std::sscanf(got.c_str(), "[[%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf],[%lf,%lf,%lf]]", &values[0],
                          &values[1], &values[2], &values[3], &values[4], &values[5], &values[6], &values[7],
                          &values[8], &values[9], &values[10], &values[11], &values[12], &values[13], &values[14]),
              15)
        << got;
    // Entries can reach about 3 * 10 * 10 + 10 = 310, where rounding errors stay far below 1e-9,
    // so a mismatch means a wrong formula.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(values[i], product[i], 1e-9) << "trial " << trial << " entry " << i;
    for (int r = 0; r < 3; ++r) {
      // The same mapping written out by hand: row r times the point, plus that row's translation.
      // The script's coordinates follow the matrix entries, hence the index 12 + r.
      const double mapped = a[r * 4] * p[0] + a[r * 4 + 1] * p[1] + a[r * 4 + 2] * p[2] + a[r * 4 + 3];
      EXPECT_NEAR(values[12 + r], mapped, 1e-9) << "trial " << trial << " row " << r;
    }
  }
}

TEST_F(GeometryValuesTest, BoxesAndMeshBuilders) {
  // The box of size 2, 4, 4 has the diagonal sqrt(4 + 16 + 16) = 6, and contains() includes the
  // faces but allows no tolerance. addPoint returns the index of an equal point instead of storing
  // it twice, with -0 equal to 0, so five calls leave two points. A refused polygon keeps the
  // points its corners added: the counts are 1 and 0 after the corner error and 3 and 0 after the
  // material error. In the last polygon row, corners 1 and 2 reuse points and (1, 1, 0) becomes
  // the fourth.
  const Row rows[] = {
      {"new B([1, 0, 0], [0, 1, 1])", "RangeError: A bounding box's min can't exceed its max"},
      {"new B([0, 0, 0], [1, 'a', 1])", "TypeError: Coordinates must be numbers"},
      {"(() => { const b = new B([0, 0, 0], [2, 4, 4]);"
       " return [b.center, b.width, b.depth, b.height, b.diagonal, b.min, b.max].join(' '); })()",
       "Point3d(1, 2, 2) 2 4 4 6 Point3d(0, 0, 0) Point3d(2, 4, 4)"},
      {"[[1, 2, 3], [0, 0, 0], [1, 0.5, 3], [1, 2, 3.000001], [-1e-9, 1, 1]]"
       ".map((p) => new B([0, 0, 0], [1, 2, 3]).contains(p)).join()",
       "true,true,true,false,false"},
      {"JSON.stringify(new B([0, 0, 0], [1, 1, 1]))", "{\"min\":[0,0,0],\"max\":[1,1,1]}"},
      {"new B([0, 0, 0], [1, 1, 1])", "BoundingBox(Point3d(0, 0, 0), Point3d(1, 1, 1))"},
      {"Object.isFrozen(new B([0, 0, 0], [1, 1, 1])) && Object.isFrozen(new M())", "true"},
      {"(() => { const m = new M(); return [m.addPoint([0, 0, 0]), m.addPoint([0, 0, 0]), "
       "m.addPoint([-0, 0, 0]), m.addPoint(new P(0, 0.5, 1)), m.addPoint([0, 0.5, 1]), m.pointCount].join(); })()",
       "0,0,0,1,1,2"},
      {"new M().addPolygon([0, 1, 2])", "RangeError: Polygon corners must be points or indices of added points"},
      {"(() => { const m = new M(); [[0, 0, 0], [1, 0, 0], [0, 1, 0]].forEach((p) => m.addPoint(p));"
       " return m.addPolygon([0, 1]); })()",
       "RangeError: A polygon needs three corners"},
      {"(() => { const m = new M(); [[0, 0, 0], [1, 0, 0], [0, 1, 0]].forEach((p) => m.addPoint(p));"
       " return m.addPolygon([0, 1.5, 2]); })()",
       "RangeError: Polygon corners must be points or indices of added points"},
      {"(() => { const m = new M(); try { m.addPolygon([[5, 5, 5], 0]); } catch (e) {"
       " return `${e.message} ${m.pointCount} ${m.polygonCount} ${m.addPoint([5, 5, 5])}`; } })()",
       "A polygon needs three corners 1 0 0"},
      {"(() => { const m = new M(); try { m.addPolygon([[0, 0, 0], [1, 0, 0], [0, 1, 0]], { material: 'red' }); }"
       " catch (e) { return `${e.name}: ${e.message} ${m.pointCount} ${m.polygonCount}`; } })()",
       "TypeError: A polygon's material must be a Material or null 3 0"},
      {"(() => { const m = new M(); const a = m.addPolygon([[0, 0, 0], [1, 0, 0], [0, 1, 0]]);"
       " const b = m.addPolygon([1, [1, 1, 0], 2], { material: null }); return [a, b, m.pointCount, "
       "m.polygonCount].join(); })()",
       "0,1,4,2"},
      {"['meshOf' in M, Object.getOwnPropertyNames(M).sort().join()].join(' ')", "false length,name,prototype"},
  };
  for (const Row& row : rows) EXPECT_EQ(Outcome(row.expression), row.outcome) << row.expression;
}

/// The geometry natives called straight from their table on a bare context.
class GeometryNativeTableTest : public scripting_testing::BareContextTest {
 protected:
  /// Calls native `name` with the elements of the array `arguments`; its result as JSON, or
  /// "kind: message" of its refusal.
  std::string Call(const char* name, const std::string& arguments) {
    // Finds the native by name. The scan doesn't stop at a match, so the last entry of that name
    // would be called, and an unknown name gives "no native", which no row expects.
    scripting::NativeBody body = nullptr;
    for (const scripting::NativeFunction& entry : scripting::MathFunctions()) {
      if (std::string_view(entry.name) == name) body = entry.function;
    }
    if (body == nullptr) return "no native";
    // The arguments are script source rather than JSON, so rows can pass NaN, Infinity or a
    // Float64Array. The list is an owned reference, released at the end of this method.
    JSValue list = Eval(arguments);
    std::vector<JSValue> args;
    // The length of an array is a plain number that holds no reference, so this value needs no
    // JS_FreeValue.
    JSValue lengthValue = JS_GetPropertyStr(context_, list, "length");
    std::uint32_t length = 0;
    JS_ToUint32(context_, &length, lengthValue);
    // Each read returns a new reference that args owns until the loop after the catch block
    // releases it.
    for (std::uint32_t i = 0; i < length; ++i) args.push_back(JS_GetPropertyUint32(context_, list, i));
    std::string result;
    try {
      // args is filled before its data pointer is handed over. Adding an element later could move
      // the storage and leave the call with a stale pointer.
      scripting::Call call(context_, static_cast<int>(args.size()), args.data());
      // A refusal leaves here as a C++ exception, before value, json or text exist, so the catch
      // block has nothing of theirs to release.
      JSValue value = body(call);
      JSValue json = JS_JSONStringify(context_, value, JS_UNDEFINED, JS_UNDEFINED);
      const char* text = JS_ToCString(context_, json);
      // Copies the characters into result, since the pointer is no longer valid after
      // JS_FreeCString.
      result = text;
      JS_FreeCString(context_, text);
      JS_FreeValue(context_, json);
      JS_FreeValue(context_, value);
    } catch (const scripting::ScriptException& exception) {
      result = std::to_string(exception.kind) + ": " + exception.message;
    }
    // Placed after the catch block so that a refused call releases its arguments just as a
    // successful one does.
    for (JSValue arg : args) JS_FreeValue(context_, arg);
    JS_FreeValue(context_, list);
    return result;
  }
};

// Rows with two bad arguments show which check comes first. For distance, 'b' is reported before
// the missing coordinate of [0, 0], so both arguments are checked for their kind before their
// coordinates are read. For rotation, the NaN angle is reported before the center 'o'. Reordering
// the reads inside a native changes these messages even when valid calls give the same results.
TEST_F(GeometryNativeTableTest, ArgumentsAreReadInOrderAndRefusedWithTheirMessages) {
  // Unlike Row, this keeps the native's name apart from its arguments, because Call looks up the
  // one and evaluates the other.
  struct NativeRow {
    const char* name;
    const char* arguments;
    const char* outcome;
  };
  // Kinds: 0 TypeError, 1 RangeError, 3 ModelError.
  const NativeRow rows[] = {
      {"distance", "[[0, 0, 0], [3, 4, 12]]", "13"},
      {"distance", "[[0, 0], 'b']", "0: Expected a Point3d, Vector3d, or array of three numbers"},
      {"distance", "[new Float64Array(3), [0, 0, 0]]", "0: Expected a Point3d, Vector3d, or array of three numbers"},
      {"distance", "[[0, 0, 0], [1, 2]]", "0: Expected three coordinates"},
      {"distance", "[[0, 0, 0], [1, 2, '3']]", "0: Coordinates must be numbers"},
      {"distance", "[[0, 0, 0], [1, 2, NaN]]", "1: Coordinates must be finite"},
      {"distance", "[[1e200, 0, 0], [-1e200, 0, 0]]", "null"},  // Infinity writes as null
      {"length", "[[2, 3, 6]]", "7"},
      {"normalize", "[[0, 0, 0]]", "1: A zero vector has no direction"},
      {"normalize", "[[0, 0, 2]]", "[0,0,1]"},
      {"angleBetween", "[[1, 0, 0], [0, 0, 0]]", "1: A zero vector has no direction"},
      {"angleBetween", "[[0, 0, 0], 'b']", "0: Expected a Point3d, Vector3d, or array of three numbers"},
      {"identity", "[]", "[1,0,0,0,0,1,0,0,0,0,1,0]"},
      {"translation", "[[1, 2, 3]]", "[1,0,0,1,0,1,0,2,0,0,1,3]"},
      {"scaling", "[3]", "[3,0,0,0,0,3,0,0,0,0,3,0]"},
      {"scaling", "[Infinity]", "1: Values must be finite"},
      {"scaling", "['3']", "0: Expected a number"},
      {"rotation", "['o', [0, 0, 0], NaN]", "1: Values must be finite"},
      {"rotation", "[[0, 0, 0], [0, 0, 0], 1]", "1: A zero vector has no direction"},
      {"rotation", "[[0, 0, 0], [0, 0, 1e200], 0]", "1: A zero vector has no direction"},
      {"rotation", "[[0, 0, 0], [0, 0, 5], 0]", "[1,0,0,0,0,1,0,0,0,0,1,0]"},
      {"multiply", "[[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], []]", "0: Expected a Transformation"},
      {"multiply", "[{}, []]", "0: Expected a Transformation"},
      {"multiply", "[[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, '0'], []]", "0: Coordinates must be numbers"},
      {"multiply", "[[2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0], [1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0]]",
       "[2,0,0,1,0,2,0,2,0,0,2,0]"},
      {"transformPoint", "[[2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0], [1, 1, 1]]", "[3,2,2]"},
      {"transformVector", "[[2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0], [1, 1, 1]]", "[2,2,2]"},
      {"transformPoint", "[[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0], [1, 1]]", "0: Expected three coordinates"},
      {"inverse", "[[2, 0, 0, 1, 0, 4, 0, 0, 0, 0, 8, 0]]", "[0.5,0,0,-0.5,0,0.25,0,0,0,0,0.125,0]"},
      {"inverse", "[[1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0]]", "1: Transformation is singular"},
      {"offsetContours", "[{}, true, [0, 0, 1], 1]", "0: Expected an array of contours"},
      {"offsetContours", "[[[[0, 0, 0]], 'x'], true, [0, 0, 1], 1]", "0: Expected an iterable of points"},
      {"offsetContours", "[[[[0, 0, 0]]], 1, [0, 0, 1], 1]", "0: Expected a boolean"},
      // An empty list never reads the flag.
      {"offsetContours", "[[], 1, [0, 0, 1], 1]", "3: Enter a nonzero offset distance for a planar boundary."},
      {"offsetContours", "[[[]], true, [0, 0, 1], 1]", "3: Offset boundary is empty."},
      {"offsetContours", "[[[[0, 0, 0], [1, 0, 0], [1, 1, 0]]], true, [0, 0, 1], Infinity]",
       "1: Values must be finite"},
      {"offsetContours", "[[[[0, 0, 0], [1, 0, 0], [1, 1, 0]]], true, [0, 0, 0], '1']", "0: Expected a number"},
      // The normal is read after the contours and the distance.
      {"offsetContours", "[[[[0, 0, 0], [1, 0, 0], [1, 1, 0]]], true, [0, 0, 0], 1]",
       "1: A zero vector has no direction"},
      {"offsetContours", "[[[new Float64Array(3)]], true, [0, 0, 0], 1]",
       "0: Expected a Point3d, Vector3d, or array of three numbers"},
      {"offsetContours", "[[[[0, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0]]], true, [0, 0, 1], -5]",
       "3: The offset collapses this boundary. Use a smaller distance."},
  };
  for (const NativeRow& row : rows) {
    EXPECT_EQ(Call(row.name, row.arguments), row.outcome) << row.name << " " << row.arguments;
  }
}

// The normal (0, 0, 3) has length 3, yet a distance of 1 must move each side by exactly 1, so x
// and y run from 0 - 1 = -1 to 2 + 1 = 3. This shows that the length of the normal doesn't scale
// the offset.
TEST_F(GeometryNativeTableTest, ContoursOffsetInThePlane) {
  // A 2 m square grown by 1: a 4 m square, closed, its first point not repeated.
  const std::string grown =
      Call("offsetContours", "[[[[0, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0]]], true, [0, 0, 3], 1]");
  // Evaluates the JSON text back into a value to confirm that it is an array. A refusal comes back
  // as text starting with its kind, and the failure message then shows it.
  JSValue value = Eval("(" + grown + ")");
  ASSERT_TRUE(JS_IsArray(context_, value)) << grown;
  // Checks each corner against the allowed coordinates rather than a fixed list, so the contour
  // may start at another corner or run the other way round. The length of 4 also rules out a
  // repeated closing point.
  JSValue check = Eval(
      "((c) => c.length === 1 && c[0].length === 4 && c[0].every((p) => p.length === 3 && p[2] === 0 && "
      "(p[0] === -1 || p[0] === 3) && (p[1] === -1 || p[1] === 3)))(" +
      grown + ")");
  EXPECT_TRUE(JS_ToBool(context_, check)) << grown;
  // Eval returns owned references, so both are released before the fixture takes down the context.
  JS_FreeValue(context_, check);
  JS_FreeValue(context_, value);
}

}  // namespace
