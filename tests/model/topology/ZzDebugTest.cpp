/*
 * Draws three segments whose ends nearly meet into one model, printing its edges after the second
 * and third.
 */
#include <gtest/gtest.h>
#include "model/support/DrawingChecks.h"
namespace model { namespace {
using namespace testing;
using Point = cgmath::Point3<double>;
Point P(double x, double y, double z = 0.0) { return {x, y, z}; }
void DumpAll(CheckedModel& m) {
  auto& st = m.State();
  for (EntityId e : LiveListIds(st, 0, detail::ContextList::Edges)) {
    auto& d = std::get<detail::EdgeData>(st.RecordAt(e).payload);
    auto a = VertexPosition(st, d.start), b = VertexPosition(st, d.end);
    // Seventeen significant digits identify a double exactly; z gets only three.
    printf("edge %lu: %lu (%.17g,%.17g,%.3g) - %lu (%.17g,%.17g,%.3g)\n", e.GetValue(), d.start.GetValue(), a.x,a.y,a.z, d.end.GetValue(), b.x,b.y,b.z);
  }
}
TEST(ZzDebug, R) {
  CheckedModel m;
  m.Draw({{P(10, 0, 0),P(2.5, 10, 0)}});
  // Ends about 1.12e-9 from the first segment's start.
  m.Draw({{P(3.75, 3.75, 0),P(9.9999999990180015, 5.4634841047175396e-10, 0)}});
  DumpAll(m);
  // Ends about 1.14e-9 from (3.75, 3.75, 0), slightly below z = 0.
  m.Draw({{P(0, 5, 0),P(3.7499999991217021, 3.7500000004085967, -6.0379703299183041e-10)}});
  DumpAll(m);
}
}}
