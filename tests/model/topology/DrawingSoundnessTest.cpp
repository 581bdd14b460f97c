// Drawings that once left a wrong model: lines ending on edges at shallow angles, points and
// edges within the tolerance of one another, planes that differ by less than it, holes
// against their outer loop and faces made from chosen edges. After every step the model is
// sound (see DrawingChecks.h) and undo restores it exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "model/src/topology/FaceHealing.h"
#include "model/support/DrawingChecks.h"
#include "model/support/TopologySupport.h"

namespace model {
namespace {

using namespace testing;
using Point = cgmath::Point3<double>;
using Segment = std::pair<Point, Point>;
using Block = std::vector<Segment>;

// Leaving out z puts the point exactly on the plane z = 0. The rows below pass z only for a point
// off that plane, often by 1e-10 to 4e-9, or for a drawing in an upright or sloping plane.
Point P(double x, double y, double z = 0.0) { return {x, y, z}; }

// The modulo joins the last corner back to the first: three corners give the segments 0-1, 1-2 and
// 2-0. Neighbouring segments copy the same corner value, so they meet bit for bit and a row can't
// add a gap by accident. An empty list gives an empty block, because the loop body with its
// division by the size is not entered. A single corner would give one segment of zero length.
Block Loop(const std::vector<Point>& corners) {
  Block block;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    block.push_back({corners[i], corners[(i + 1) % corners.size()]});
  }
  return block;
}

// Counts only entities that are still live, so an edge that was divided or a face that was
// replaced no longer adds to the result. The 0 is the same context argument that every other call
// in these tests passes, so the counts and the drawings speak of one context.
std::size_t LiveCount(CheckedModel& m, detail::ContextList list) { return LiveListIds(m.State(), 0, list).size(); }

// Measures the straight distance between the two end vertices of every live edge. With no live
// edge the result stays infinity, which passes any lower bound, so a bound on its own does not
// prove that edges exist.
double ShortestEdge(CheckedModel& m) {
  double shortest = std::numeric_limits<double>::infinity();
  for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Edges)) {
    // std::get throws if the record holds another payload type. The ids come from the edge list,
    // which is why the type is not tested first.
    const auto& edge = std::get<detail::EdgeData>(m.State().RecordAt(id).payload);
    shortest = std::min(shortest,
                        cgmath::Distance(VertexPosition(m.State(), edge.start), VertexPosition(m.State(), edge.end)));
  }
  return shortest;
}

// What a case asks of the model once all its blocks are drawn. An empty optional means that the
// count is not compared, so a row with {} relies on the checks made at each step alone. Rows fill
// the members by position: {2, 7, 0.0} asks for 2 faces, 7 edges and no particular length.
struct Expected {
  std::optional<std::size_t> faces;
  std::optional<std::size_t> edges;
  // Distances are not negative, so the default of 0.0 holds for every model. A row sets a positive
  // bound where tiny leftover pieces would be the sign of a wrong division.
  double shortestEdge = 0.0;
};

// One row of a table. The tables initialize it by position, so a new member belongs at the end
// with a default, as undoneAfter has; put anywhere else it would shift the values of every row.
struct Case {
  const char* name;
  std::vector<Block> blocks;  // each one committed operation
  std::vector<bool> fill;     // per block; missing means fill on
  Expected expected;
  // Drawn after the counts have been compared, so the edges and faces that it adds must not be
  // included in expected.
  std::optional<Segment> followUp;            // must then be accepted
  // Indexes into blocks, counted from 0. The blocks after an undone one are drawn on the model as
  // it was before that block, so they still run but without its lines.
  std::vector<std::size_t> undoneAfter = {};  // blocks whose operation is undone right after
};

// Runs one row in a model of its own, so that no case depends on the one before it. The order is
// fixed: blocks with their undos first, then the counts and the shortest edge, then the follow-up
// line, which changes the counts.
void DrawCase(const Case& c) {
  SCOPED_TRACE(c.name);
  // Failures that earlier rows of the same test left behind are part of this number. Comparing
  // with it later, instead of with zero, lets this row run in full even if an earlier one failed.
  const int failures = FailureCount();
  CheckedModel m;
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    SCOPED_TRACE(fmt::format("block {}", i));
    // A fill list shorter than the blocks is padded with true. For {true, false} and five blocks,
    // only block 1 is drawn with fill off. A row that wants fill off for a later block has to
    // spell out every entry before it.
    const bool fill = i < c.fill.size() ? c.fill[i] : true;
    const auto drawn = m.Draw(c.blocks[i], fill);
    // A fatal assertion returns only from the function it stands in. Here that is this helper, so
    // a refused drawing ends its own case and the caller's loop goes on with the next row.
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
    // The checks made while drawing can record a failure without returning from here. Stopping at
    // the first block that adds one keeps the report on the step that broke the model, instead of
    // burying it under failures that follow from it.
    if (FailureCount() > failures) return;
    if (std::find(c.undoneAfter.begin(), c.undoneAfter.end(), i) != c.undoneAfter.end()) {
      // This undo goes straight to the model and not through Draw or Step, so the soundness of the
      // restored state has to be asked for explicitly on the next line.
      ASSERT_TRUE(m.GetModel().Undo().has_value());
      ExpectSound(m.State());
    }
  }
  // The optional is tested before it is read. A count of 0 is a real expectation, as in the rows
  // that ask for no faces, and differs from an empty optional, which skips the comparison.
  if (c.expected.faces) {
    EXPECT_EQ(LiveCount(m, detail::ContextList::Faces), *c.expected.faces);
  }
  if (c.expected.edges) {
    EXPECT_EQ(LiveCount(m, detail::ContextList::Edges), *c.expected.edges);
  }
  // This runs for every case, but with the default bound of 0.0 it cannot fail. Only the
  // building-scale triangle sets another bound, 1e-6.
  EXPECT_GE(ShortestEdge(m), c.expected.shortestEdge);
  // The last step checks that the model can still be worked on: a model may look right and yet
  // refuse the next line near the places where the earlier ones met.
  if (c.followUp) {
    SCOPED_TRACE("follow-up line");
    // The braces make a block of a single segment. The fill argument is left to its default here,
    // whatever the fill list of the case says.
    const auto drawn = m.Draw({*c.followUp});
    EXPECT_TRUE(drawn.has_value()) << drawn.error().message;
  }
}

// A line that reaches an edge at a small angle stays close to it for a long way, so a small error
// across the edge moves the meeting point far along it. The first row has a slope of 0.001 / 4 =
// 2.5e-4, at which an error of 1e-9 across the edge is about 4e-6 along it.
TEST(DrawingSoundness, ShallowEndsOnEdges) {
  // The edge counts follow from where the lines end. In the first row the new line divides the old
  // one at (5, 0): 2 + 1 = 3. The rectangle has two of its four sides divided and gains the cut, 4
  // + 2 + 1 = 7, and the triangle likewise gives 3 + 2 + 1 = 6. Both cuts leave two faces. The
  // wall row lies in the plane y = 0, so it also covers a plane other than z = 0.
  const Case cases[] = {
      {"shallow end on an edge",
       {{{P(10, 0), P(0, 0)}}, {{P(1, 0.001), P(5, 0)}}},
       {},
       {std::nullopt, 3, 0.0},
       std::nullopt},
      {"rectangle cut from its left side to its bottom side",
       {Loop({P(0, 0), P(10, 0), P(10, 5), P(0, 5)}), {{P(0, 0.004), P(5, 0)}}},
       {},
       {2, 7, 0.0},
       std::nullopt},
      {"building-scale triangle cut by a shallow line",
       {Loop({P(957.3719809756369, 996.6689557620634), P(8638.087974570903, 2240.563805140946),
              P(5859.566378181744, 1948.7945795262453)}),
        {{P(3408.4691795786903, 1472.7317676441544), P(5725.167909417626, 1768.8153029546936)}}},
       {},
       {2, 6, 1e-6},
       std::nullopt},
      {"shallow lines on a wall",
       {{{P(23.689095821383219, 0, 6.9299342783389619), P(21.000043680071457, 0, 5.0000243321054869)}},
        {{P(21.672306715399397, 0, 5.4825018186638559), P(23.904717075461971, 0, 7.7554757685133566)}},
        {{P(21.000065520107185, 0, 5.0000364981582308), P(21.504240956567411, 0, 5.3618824470242634)}}},
       {},
       {},
       std::nullopt},
  };
  // Each row is traced by its name inside the helper, so a failure in this loop can be told apart
  // without a trace here.
  for (const Case& c : cases) DrawCase(c);
}

// The rows place geometry on both sides of the 1e-9 tolerance within a single drawing, so that two
// lines count as touching in one spot and as apart in another. A change to how points or planes
// are matched has to give the same answer from each line's point of view.
TEST(DrawingSoundness, NearlyIdenticalPlanesAndNearlyCoincidentEdges) {
  // In the first row the third line rises to 2e-9 at y = 2, so it is 1e-9 high at y = 1 and 8e-10
  // high where the follow-up crosses it at y = 0.8. In the second, the two lines are only 1e-5 *
  // 1e-5 / 2 = 5e-11 apart where the third crosses them. In the third, the gap across the lines
  // shrinks from about 1.25e-9 at x = 0 to about 8.3e-10 at the crossing at x = 1.5.
  const Case cases[] = {
      {"three lines, one 2e-9 out of the plane",
       {{{P(0, 1), P(2, 1)}, {P(1, 0), P(2, 2)}, {P(1, 0), P(1, 2, 2e-9)}}},
       {},
       {},
       Segment{P(0.5, 0.8), P(1.8, 0.8)}},
      {"two lines 1e-5 apart at their far ends, crossed near their common end",
       {{{P(0, 0), P(2, 0)}}, {{P(0, 0), P(2, 1e-5)}}, {{P(1e-5, -1), P(1e-5, 1)}}},
       {},
       {},
       std::nullopt},
      {"two lines 1.5e-9 apart at their near ends, crossed",
       {{{P(0, 0), P(3, 2)}, {P(0, 1.5e-9), P(4.5, 3)}}, {{P(1.5, -1), P(1.5, 3)}}},
       {},
       {},
       std::nullopt},
      {"bent triangle cut and crossed",
       {{{P(0, 0), P(2.5000000000208225, 3.4999999994503943)},
         {P(2.5, 3.5), P(3.5, 2, 2e-9)},
         {P(3.5, 2, 2e-9), P(0, 0)},
         {P(2.625, 1.5), P(1.5446392721548874, 0.8826510126599356)}},
        {{P(1.5446392721548874, 0.8826510126599356), P(4, 1)}},
        {{P(2.5000000000052056, 3.499999999862599), P(2.5, 0)}}},
       {true, false, true},
       {},
       Segment{P(1.5, 1.5), P(2.8, 2.6)}},
  };
  for (const Case& c : cases) DrawCase(c);
}

// A hole that touches its outer loop within the tolerance can be taken for a hole, for a notch or
// for a neighbour. These rows set corners and sides of the two loops so close that the answer
// depends on consistent comparisons.
TEST(DrawingSoundness, HolesAgainstTheirOuterLoop) {
  // Near 1e7 neighbouring doubles are about 1.9e-9 apart, which is wider than the 1e-9 tolerance.
  // An offset written as 1e-9 in the rows that use this value is therefore stored as one whole
  // step of 1.9e-9, and one of 2e-9 is stored as the same step.
  const double o = 1e7;
  // In the first row the outer loop's right side leans out by 1.36e-9 over its height, so it lies
  // about 6.8e-10 from the hole's corner at z = 7.5 and about 1.02e-9 from the one at z = 8: one
  // is within 1e-9, the other just outside. In the second row the line is about 2.3e-10 below the
  // plane at the left side of the quadrilateral but about 1.17e-9 below it at the right side. It
  // does not cut the face through, which fits the one face expected.
  const Case cases[] = {
      {"a square hole whose corner lies 1e-10 off, drawn before its outer loop",
       {Loop({P(23.000000000072106, 0, 7.500000000069287), P(23.5, 0, 7.5), P(23.5, 0, 8), P(23, 0, 8)}),
        Loop({P(22.5, 0, 6.5), P(23.5, 0, 6.5), P(23.500000001358117, 0, 8.500000000636799), P(22.5, 0, 8.5)})},
       {},
       {},
       std::nullopt},
      {"a large quadrilateral crossed by a line whose ends lie off its plane",
       {Loop({P(5e5, 0, -7), P(9e5, 1e5, -7), P(8.5e5, 8e5, -7), P(5.5e5, 7e5, -7)}),
        {{P(4e5, 3e5, -7 + 1e-10), P(1e6, 5e5, -7 - 1.5e-9)}}},
       {},
       {1, std::nullopt, 0.0},
       std::nullopt},
      {"nested squares near 1e7",
       {Loop({P(o + 23.000000001, 0, o + 7.500000001), P(o + 23.5, 0, o + 7.5), P(o + 23.5, 0, o + 8),
              P(o + 23, 0, o + 8)}),
        Loop({P(o + 22.5, 0, o + 6.5), P(o + 23.5, 0, o + 6.5), P(o + 23.500000002, 0, o + 8.500000001),
              P(o + 22.5, 0, o + 8.5)})},
       {},
       {},
       std::nullopt},
  };
  // The rows carry mostly no counts, so here the checks made after each block do most of the work.
  for (const Case& c : cases) DrawCase(c);
}

// Found by the randomized drawing test.
TEST(DrawingSoundness, RandomDrawingFindings) {
  // The coordinates are written with up to 17 significant digits because that is what it takes to
  // get the same double back. Shortening one can move a point across the 1e-9 limit, and the row
  // would then pass without testing its subject. Where a count is given it follows from the
  // crossings: two lines that cross near 1e7 give 2 + 2 = 4 edges. The order of the blocks matters
  // as well, since several rows hold the same lines drawn in another order. Only one row undoes a
  // block.
  const Case cases[] = {
      {"a loop back to a vertex 3e-10 beside an end of a shallow cut",
       {{{P(5, 5), P(10, 5)}},
        Loop({P(10, 5), P(4.8700177022374813, 8.8104672680781988), P(5, 6.25), P(8.75, 5), P(5, 5)}),
        {{P(5.5713172848351116, 4.9981971854055605), P(8.3864495638089434, 5)}},
        {{P(9.9999999998274802, 5.0000000002935234), P(3.75, 6.25)}},
        Loop({P(6.4617363429705108, 5.0000000004658087),
              P(4.9734869232398005, 6.7722700913854217, 5.3700903471596844e-10), P(2.5, 7.5), P(10, 5),
              P(5.0000000006594716, 6.2500000004677849)})},
       {true, false},
       {},
       std::nullopt},
      {"a line from the point where an earlier line met an edge 1.3e-9 off it",
       {{{P(7.0410386704525321, 4.1455193344126764, 5.3091163495603899e-10),
          P(7.7798583418792386, 4.5149291710121098, -3.9859988524788075e-10)}},
        {{P(3.75, 6.25), P(7.0410386705580486, 4.1455193352925885, 1.3957253495987015e-11)},
         {P(7.0410386705580486, 4.1455193352925885, 1.3957253495987015e-11),
          P(2.3110642389389255, 3.7500000019701329)}}},
       {false, false},
       {},
       std::nullopt},
      {"a loop corner 1.03e-9 beyond the end of an edge, on the edge that continues it",
       {{{P(6.25, 3.75), P(8.75, 5)}},
        {{P(7.0410386704525321, 4.1455193344126764, 5.3091163495603899e-10),
          P(7.7798583418792386, 4.5149291710121098, -3.9859988524788075e-10)}},
        {{P(3.75, 6.25), P(7.0410386705580486, 4.1455193352925885, 1.3957253495987015e-11)},
         {P(7.0410386705580486, 4.1455193352925885, 1.3957253495987015e-11),
          P(2.3110642389389255, 3.7500000019701329)}}},
       {},
       {},
       std::nullopt},
      {"a line from 1.03e-9 beside the ends of an edge 1.24e-9 long",
       {{{P(7.5, 2.5), P(10, 8.75)},
         {P(9.3979683740160951, 8.4489841874358778, 6.759049510614748e-10), P(10.000000001425654, 8.7499999997961702)}},
        {{P(9.9999999989965058, 8.7499999997793854), P(4.4244109001375982, 1.3770699512553441)}}},
       {},
       {},
       std::nullopt},
      {"a line ending 1.07e-9 from a corner that it crosses an edge 1.31e-9 from",
       {{{P(7.5, 6.25), P(1.25, 3.75)}},
        {{P(1.25, 0), P(7.5000000016095081, 6.250000000582526, 5.5829000383470359e-10)}},
        {{P(7.4818349196707965, 1.1209246092554972), P(7.4999999990754338, 6.2500000005360103)}}},
       {},
       {},
       std::nullopt},
      {"a line past three vertices 1.1e-9 to 1.6e-9 apart that two short edges join",
       {{{P(3.7499999995796851, 9.99999999885042), P(0, 1.25)}},
        {{P(3.7499999985744812, 9.9999999992936388), P(6.1073497763525193, 3.8829522681129536)}},
        {{P(3.75, 10), P(1.6067909676929193, 8.8239938686264487)}}},
       {},
       {},
       std::nullopt},
      {"two lines near 1e7 crossing at 7e-4 rad",
       {{{P(9340956.9647104256, 9282440.6986366324), P(9241414.8493709322, 9325107.9216981716)}},
        {{P(9368775.8213215303, 9270482.1905119959), P(9322806.7080970723, 9290225.6965298261)}}},
       {},
       {std::nullopt, 4, 0.0},
       std::nullopt},
      {"a face near 1e7 crossed at 7e-4 rad by a line drawn before it was closed",
       {{{P(1e7, 9e6), P(9125000, 9375000)}},
        {{P(9125000, 9375000), P(9343750, 9281250)}},
        {{P(9340956.9647104256, 9282440.6986366324), P(9241414.8493667394, 9325107.9216999691)}},
        {{P(9340956.9647104256, 9282440.6986366324), P(9305971.2148213591, 9819502.2815280315)}},
        {{P(9368775.8213215303, 9270482.1905119959), P(9322806.7080970723, 9290225.6965298261)}},
        {{P(9500000, 9000000), P(1e7, 9625000)}, {P(9234375, 9328125), P(9500000, 9000000)}},
        {{P(9750000, 9125000), P(9368775.8213215303, 9270482.1905119959)}}},
       {},
       {},
       std::nullopt},
      {"a line whose start snaps 5.9e-10 down onto an edge, crossing a line that ends 7.2e-10 below",
       {{{P(5.567991966029493, 5.8635983922947075), P(9.7282329420105249, 5.3608642292096196)}},
        {{P(0.80999160093610134, 4.8051278932377688),
          P(9.7282329412370672, 5.3608642282485519, -7.2087794773209396e-10)}},
        {{P(7.3915234722181218, 5.6432381797431086, 5.9343424930886557e-10),
          P(2.8214660356351704, 0.85698396433771573)}}},
       {},
       {},
       std::nullopt},
      {"a line near 1e7 across two edges 1.1e-9 apart, where the crossing rounds onto a vertex",
       {{{P(9375000, 9000000), P(9750000, 9250000)}},
        {{P(9391978.8616278321, 9011319.2410852201), P(9551222.3482498433, 9117481.5654998962)}},
        {{P(9511411.4765943401, 9090940.9843962267), P(9992097.1909536421, 9473203.3545913063)}},
        {{P(9750000, 9250000), P(9462291.5422666278, 9058194.3615110852)}},
        {{P(9574436.3543716185, 9042371.4481867719), P(9314722.6537074391, 9273988.3937785905)}}},
       {},
       {},
       std::nullopt},
      {"a line near 1e7 drawn again with its end 6.5e-10 lower, across an edge that it passed",
       {{{P(9187500, 9687500), P(9000000, 9875000)}},
        {{P(9003603.8898009192, 9465233.4226230364),
          P(9161344.0268731043, 9713655.9731268976, 6.4925597491738683e-10)}},
        {{P(9125000, 9750000.0000000019), P(9258187.0207983702, 9302078.5909554344)}},
        {{P(9003603.8898009192, 9465233.4226230364), P(9161344.0268731043, 9713655.9731268976)}}},
       {},
       {},
       std::nullopt},
      {"a short line near 1e7 along two edges that meet at a shallow angle, crossing both",
       {{{P(9250000, 9875000), P(9624061.899022948, 9357129.0640396252)}},
        {{P(9256189.4716403671, 9866430.9704359919, -8.3841406382329062e-10),
          P(9624061.899022948, 9357129.0640396252)}},
        {{P(9500000, 9625000), P(9250000, 9125000)}},
        {{P(9512483.1426945049, 9511604.5535883773, -1.0653829294916176e-10),
          P(9512452.1827991847, 9511647.4160932414, -1.0662067361349586e-10)}},
        {{P(9505546.96230671, 9521207.3659539241, -1.8535617490442715e-11),
          P(9505512.4088670015, 9521255.2035503443, -1.8535617490543291e-11)}}},
       {},
       {},
       std::nullopt},
      {"a line into a corner of a triangle 1e-5 high whose corners lie up to 7.4e-10 off the plane",
       {{{P(7.6548685282828339, 3.8661835752168852),
          P(5.1228364619993103, 1.9671273445489161, 1.9147143233149719e-10)}},
        {{P(5.1228364619993103, 1.9671273445489161, 1.9147143233149719e-10),
          P(3.4883639227336043, 0.7412729417004339, -7.3511137282854613e-10)}},
        {{P(3.4883639227336043, 0.7412729417004339, -7.3511137282854613e-10),
          P(7.6548685282828339, 3.8661835752168852)}},
        {{P(3.75, 3.75), P(5.1228364620530265, 1.9671273448125735, 4.4535756456481698e-10)}}},
       {},
       {2, 6, 0.0},
       Segment{P(5.1228364620530265, 1.9671273448125735, 4.4535756456481698e-10),
               P(3.4883639227336043, 0.7412729417004339)}},
      {"a triangle 0.02 across closed inside a face by a line whose start lies 9.3e-10 below it",
       {{{P(3.75, 6.25), P(5, 5)}},
        {{P(3.9425559315248302, 6.056719719773846), P(3.9151826382395583, 6.0848052087650579)}},
        {{P(3.9473793089918847, 6.0516917362611471), P(3.9323444162021395, 6.0671969173178235)}},
        {{P(3.8737520817295277, 6.1262437906586324), P(7.8125, 6.875)}},
        {{P(4.7752821495587261, 5.2247178518566857), P(1.8630879582706983, 6.7577641631443717)}},
        {{P(1.8630879582706983, 6.7577641631443717), P(7.4838928407555203, 6.2080711604842973)}},
        {{P(3.938115470662201, 6.061275711857971, -9.3396941414285623e-10),
          P(3.9143655862662001, 6.0856224190079855)}}},
       {},
       {2, std::nullopt, 0.0},
       Segment{P(4.0625, 5.9375), P(3.938115470662201, 6.061275711857971, -9.3396941414285623e-10)}},
      {"a loop closed inside a face through a line that ends 5.2e-10 above it, then a line ending 5.7e-10 above",
       {{{P(3.75, 10), P(8.75, 2.5)}},
        {{P(10, 6.25), P(3.75, 10)}},
        {{P(9.9042251373771073, 8.4143970441131781), P(8.1349473476694278, 2.2223157168429948)}},
        {{P(8.931963866340844, 5.0123976256844722), P(8.0153227515075187, 1.8036296302763128)}},
        {{P(10, 3.75), P(7.5337182125333158, 3.3187105618065753)}},
        {{P(3.75, 10), P(8.9319638673416542, 5.0123976256075178, 5.2235583797853697e-10)}},
        {{P(8.9319638665859546, 5.0123976244224062), P(9.3834295531333289, 3.6421776404516439)}},
        {{P(7.34375, 7.96875), P(7.5, 7.5)}},
        {{P(6.25, 0), P(5.1225335398586003, 9.1764798746108855, 5.6704860319604865e-10)},
         {P(5.1225335398586003, 9.1764798746108855, 5.6704860319604865e-10),
          P(8.4066515600040965, 3.1732204305048759)}}},
       {},
       {},
       std::nullopt,
       {3}},
      {"a triangle drawn inside a face with one corner 9e-10 below it",
       {Loop({P(5, 8.75), P(8.75, 6.25), P(7.5, 3.75)}),
        {{P(8.5, 6), P(3.75, 3.75)}, {P(7.8125, 4.375), P(6.5, 7.5, -9e-10)}, {P(6.5, 7.5, -9e-10), P(8.5, 6)}}},
       {},
       {3, std::nullopt, 0.0},
       std::nullopt},
      {"a sliver triangle with corners up to 7.4e-10 off the plane, cut at a corner and crossed",
       {Loop({P(7.6548685282828339, 3.8661835752168852),
              P(5.1228364619993103, 1.9671273445489161, 1.9147143233149719e-10),
              P(3.4883639227336043, 0.7412729417004339, -7.3511137282854613e-10)}),
        {{P(3.75, 3.75), P(5.1228364620530265, 1.9671273448125735, 4.4535756456481698e-10)},
         {P(3.4883639227336043, 0.7412729417004339), P(8.5796730800468897, 5.6279729229329325)}}},
       {},
       {3, std::nullopt, 0.0},
       std::nullopt},
      {"a line ending 1.04e-9 beside a vertex, 1e-9 below the plane, across an edge from it 3.9e-10 from that vertex",
       {{{P(8.75, 10), P(3.5616352360554098, 2.7362893304775735)}},
        {{P(5.625, 5.625), P(3.5616352365864263, 2.7362893300982751)}},
        {{P(1.25, 6.25), P(8.75, 6.25)}},
        {{P(2.5, 1.25), P(9.5615497291321958, 7.2493423604363301)},
         {P(9.5615497291321958, 7.2493423604363301), P(4.5933176182584114, 4.1806446654930181)}},
        {{P(0, 1.25), P(5.2122833076132125, 3.4835327382439618)},
         {P(5.2122833076132125, 3.4835327382439618),
          P(4.5933176182330033, 4.1806446659485816, -9.6345226096249718e-10)}},
        {{P(5.9751052645950153, 6.1151473680960908), P(5, 5)}}},
       {false, false},
       {5, std::nullopt, 0.0},
       Segment{P(4.5933176190867417, 4.1806446646260715), P(5.4875526322975077, 5.5575736840480454)}},
      {"a line to a vertex past two others 1.02e-9 and 1.48e-9 from it, each within 1e-9 of a piece to the other",
       {{{P(2.5, 2.5), P(4.4926775884409365, 5.3034271460821447)}},
        {{P(2.5000000004318896, 2.5000000009903132), P(1.25, 3.75)}},
        {{P(2.5000000014237278, 2.499999999590111), P(5.0000328721353506, 6.052488093743599)}},
        {{P(9.6117113752168883, 1.3160699754631984), P(2.5, 2.5)}}},
       {true, true, false},
       {0, 9, 0.0},
       std::nullopt},
      {"a loop on from a point 1.19e-9 off a corner, across the edge from the corner to a vertex 1.12e-9 from both",
       {{{P(7.5, 3.75), P(8.1693860350010628, 2.4112279337340197)}},
        {{P(7.5, 3.75), P(2.5, 8.75)}},
        {{P(9.6414911865854158, 7.490009836593349), P(3.75, 0)},
         {P(3.75, 0), P(7.5, 3.75)},
         {P(7.5, 3.75), P(8.0816565000933611, 2.5866869964140342)},
         {P(8.0816565000933611, 2.5866869964140342), P(7.4999999994233884, 3.7500000003342104, 9.853368048908541e-10)},
         {P(7.4999999994233884, 3.7500000003342104, 9.853368048908541e-10), P(9.6414911865854158, 7.490009836593349)}}},
       {},
       {2, 9, 0.0},
       std::nullopt},
      {"a line back along another to 1.48e-9 beside their common end, within 1e-9 of both lines there",
       {{{P(5, 3.4019709106918299, 6.6840552004607652), P(5, 1.417487879454929, 2.7850230001919858)}},
        {{P(5, 3.4019709106918299, 6.6840552004607652), P(8.9946144729328523, 2.349496189325015, 4.6161953276452312)}},
        {{P(8.9946144729328523, 2.349496189325015, 4.6161953276452312),
          P(5.0000000005371579, 3.4019709098883073, 6.6840551993390154)}}},
       {},
       {0, 3, 0.0},
       std::nullopt},
      {"a line along an edge of a triangle from its corner to 1.1e-9 beside it and 9.8e-10 below it, closed inside",
       {Loop({P(7.4999999995833297, 4.5359612140926968, 8.9120736002939474),
              P(4.7915390180480797, 3.8272520146887952, 7.5196303565841713),
              P(8.6721681846823877, 2.7049720204096843, 5.314619899687326)}),
        {{P(7.5, 3.9689660624738017, 7.7980644005375597),
          P(7.4999999995833297, 4.5359612140926959, 8.9120736002939474)}},
        {{P(7.4999999995833297, 4.5359612140926959, 8.9120736002939474),
          P(5.6313038132571256, 4.0469889949786984, 7.9513607084994371)}},
        {{P(5.6313038132571256, 4.0469889949786984, 7.9513607084994371),
          P(7.5, 3.9689660624738017, 7.7980644005375597)}}},
       {},
       {2, 6, 0.0},
       std::nullopt},
      {"the same lines drawn before the triangle, then closed: a line from 1.1e-9 beside the edge, whose line meets it "
       "behind that end",
       {{{P(7.5, 3.9689660624738017, 7.7980644005375597),
          P(7.4999999995833297, 4.5359612140926959, 8.9120736002939474)}},
        {{P(7.4999999995833297, 4.5359612140926959, 8.9120736002939474),
          P(5.6313038132571256, 4.0469889949786984, 7.9513607084994371)}},
        Loop({P(7.4999999995833297, 4.5359612140926968, 8.9120736002939474),
              P(4.7915390180480797, 3.8272520146887952, 7.5196303565841713),
              P(8.6721681846823877, 2.7049720204096843, 5.314619899687326)}),
        {{P(5.6313038132571256, 4.0469889949786984, 7.9513607084994371),
          P(7.5, 3.9689660624738017, 7.7980644005375597)}}},
       {},
       {2, 6, 0.0},
       std::nullopt},
      {"a line across a thin triangle to 1.26e-9 below its edge, closed by a line from there across another edge "
       "1.27e-9 above it",
       {{{P(7.3230163575643168, 1.3438100850095425, 2.6402638420306315),
          P(2.7125769838175064, 0.87459875082904903, 1.7183763440477171)},
         {P(2.7125769838175064, 0.87459875082904903, 1.7183763440477171),
          P(8.3383407031283028, 2.9844013592468039, 5.8636313916861624)},
         {P(8.3383407031283028, 2.9844013592468039, 5.8636313916861624),
          P(0.86823902171250589, 0.07550877110209106, 0.1483565872298114)}},
        {{P(0, 2.2679806071278867, 4.4560368003071771), P(6.9318997733006036, 2.4569507073585104, 4.827317629666541)}},
        {{P(6.9318997733006036, 2.4569507073585104, 4.827317629666541),
          P(5.1287240656237953, 1.7345616064784839, 3.407996665843811)}},
        {{P(5.1287240656237953, 1.7345616064784839, 3.407996665843811), P(0, 2.2679806071278867, 4.4560368003071771)}}},
       {},
       {},
       std::nullopt},
      {"a line into a face tilted by a corner 1.6e-9 above the plane, to the end of an edge that passes 1e-9 below the "
       "face's edge",
       {Loop({P(5.6943995721517506, 0.052721493105878793, 1.6170799860256243e-09),
              P(0.84670769517551214, 1.4817384669551115), P(0.76980360996864172, 1.347156318396191),
              P(0.37057387430554628, 0.64850427979606551), P(10, 10)}),
        {{P(7.5, 3.75), P(0.69374002963243175, 1.2140450530317113)}},
        {{P(0, 6.25), P(7.5, 3.75)}}},
       {true, true, false},
       {},
       std::nullopt},
      {"a line inside a triangle tilted by a corner 3.1e-9 below the plane, to the corner it shares with a region that "
       "it covers only next to that corner",
       {{{P(2.276821828674112, 7.8038653591640141), P(5, 10)}},
        Loop({P(2.499999998345213, 10.000000000229937), P(3.638410914446558, 8.9019326797728606),
              P(2.2529305223968716, 7.4614186305880121, -3.1321272388744261e-09),
              P(2.276821828674112, 7.8038653591640141), P(10, 10)}),
        {{P(2.2708490021048018, 7.7182536770200141), P(3.6384109136224723, 8.9019326801133758)}}},
       {},
       {},
       std::nullopt},
      {"two lines drawn together across a face tilted by a corner 3.8e-9 below the plane, the first passing 1.4e-9 "
       "above an edge of its outline, the second dividing the face",
       {Loop({P(1.5411756414369626, 7.0188726734198621, -3.8421501859572911e-09),
              P(7.4999999999685256, 3.7499999988306918), P(7.2787883903244399, 3.75),
              P(8.1260196830849054, 1.8028827290708704)}),
        {{P(4.8221867770941786, 4.0371569707670734, -2.4814843872241737e-10),
          P(8.0765176023713234, 3.7497084244823209, -1.881472407659456e-10)}},
        {{P(2.5, 2.5), P(8.75, 6.25)},
         {P(5.8657583024926074, 6.3525118481021803), P(6.0943911031130487, 3.0742246993862383)}}},
       {true, false, false},
       {},
       std::nullopt},
      {"then a line from 1.9e-9 beside an end of those lines to a point of the second one inside the face, the region "
       "it closes covering the face next to that point",
       {Loop({P(1.5411756414369626, 7.0188726734198621, -3.8421501859572911e-09),
              P(7.4999999999685256, 3.7499999988306918), P(7.2787883903244399, 3.75),
              P(8.1260196830849054, 1.8028827290708704)}),
        {{P(4.8221867770941786, 4.0371569707670734, -2.4814843872241737e-10),
          P(8.0765176023713234, 3.7497084244823209, -1.881472407659456e-10)}},
        {{P(2.5, 2.5), P(8.75, 6.25)},
         {P(5.8657583024926074, 6.3525118481021803), P(6.0943911031130487, 3.0742246993862383)},
         {P(6.0943911031130487, 3.0742246993862383), P(2.5, 2.5)}},
        {{P(2.5000000012773862, 2.5000000014778418), P(6.0372329029579381, 3.8937964865652237)}}},
       {true, false, false, true},
       {},
       std::nullopt},
      {"a line closing a region along that face's upper edge to a corner they share, then along a line that crosses "
       "the face's lower edge 1e-9 to 2e-9 apart",
       {Loop({P(1.5411756414369626, 7.0188726734198621, -3.8421501859572911e-09),
              P(7.4999999999685256, 3.7499999988306918), P(7.2787883903244399, 3.75),
              P(8.1260196830849054, 1.8028827290708704)}),
        {{P(4.8221867770941786, 4.0371569707670734, -2.4814843872241737e-10),
          P(8.0765176023713234, 3.7497084244823209, -1.881472407659456e-10)}},
        {{P(3.7942298266679648, 3.2764631578181369), P(6.409928844460735, 4.845957306676441)}},
        {{P(8.0765176023713234, 3.7497084244823209), P(3.6637048581245319, 8.5523908552712484)}},
        {{P(4.1905567257578236, 1.5040324178879005), P(5, 10)}}},
       {true, false, false, false, true},
       {},
       std::nullopt},
      {"a line across an edge of a face tilted by a corner 3.2e-9 above the plane, on into it under its next edge, "
       "closing a region with an edge 3.2e-9 below that corner",
       {{{P(4.5709253238270779, 1.0354626617045939), P(9.7866247551417338, 6.191647694073148, 3.1847259045949597e-09)},
         {P(9.7866247551417338, 6.191647694073148, 3.1847259045949597e-09), P(6.5435600563399792, 2.0217800262225212)}},
        {{P(4.9638529244149687, 2.9497519736115643), P(9.4918565873522596, 1.1548316579492699, 7.5922773404098046e-10)},
         {P(9.4918565873522596, 1.1548316579492699, 7.5922773404098046e-10), P(9.7866247551417338, 6.191647694073148)}},
        {{P(9.7866247551417338, 6.191647694073148),
          P(1.1361199562768129, 8.5961090185289422, -2.4879947397800471e-09)}},
        {{P(8.9790277589258984, 9.7441658530807445), P(7.133103760931764, 2.0898515211109316)}}},
       {},
       {},
       std::nullopt},
      {"a line across faces of which one, tilted by a corner 2e-9 below the plane and untouched by the line, crosses "
       "another 1e-9 to 2e-9 apart",
       {Loop({P(3.3284858107844579, 0.46195440530525622, -1.9880556745528664e-09), P(10, 10),
              P(8.0019458281742288, 9.6441210200779768)}),
        {{P(6.6642429053922285, 5.2309772026526282), P(1.25, 3.75)}},
        {{P(5.6783583432297933, 0.066714761018568436, 3.9750958537277134e-10),
          P(8.6784348367021522, 8.821565163733009)}},
        {{P(1.25, 3.75), P(10, 1.25)}},
        {{P(10.000000000798218, 7.5000000005523573), P(1.25, 0)}},
        {{P(7.9667773914681552, 9.5280987208803172), P(6.066726376517602, 0.11123488714347787)}}},
       {},
       {},
       std::nullopt},
      {"a line near 1e7 across an edge whose pieces then run through a vertex 9.9e-10 beside it, toward a line the "
       "whole edge passed 1.02e-9 from",
       {{{P(9935426.1140578054, 9979168.1706142966, 1.6577942099254986e-09), P(9000000, 9375000)}},
        {{P(9707751.850754885, 9807108.2125145569), P(9233856.5285144523, 9526042.0426535737)}},
        {{P(9000000, 9500000), P(9875000, 9875000)}},
        {{P(9125000, 9375000), P(9009240.4732519109, 9398259.2257940825)}}},
       {},
       {},
       std::nullopt},
      {"a line near 1e7 across an edge rising 2.2e-9 off the plane, whose pieces then run through ends 1.3e-9 and "
       "1.6e-9 beside it, the last within 3.4e-10 of a line the edge passed 1.7e-9 from",
       {{{P(9529520.353057228, 9365954.8158338033), P(9250000, 9874999.9999999981)}},
        {{P(9500000.0000000019, 9750000), P(9598868.0275330208, 9134351.2693669368)}},
        {{P(9655143.9192654211, 9052118.98110695), P(9405861.3328089137, 9613910.7187897693, 2.1570966453778728e-09)}},
        {{P(9598624.9831405934, 9179900.5571045801), P(9505579.2379713356, 9389183.0472118687)}},
        {{P(9250000, 9000000), P(9468181.9794230405, 9473462.7843690645)}},
        {{P(9125000, 9250000), P(9572851.8357941955, 9237870.628113674)}}},
       {false},
       {},
       std::nullopt},
      {"a line across a face 1e-9 to 2e-9 below the plane, on to where faces 2e-10 to 7e-10 above it cross that face's "
       "edge 1.2e-9 over it",
       {{{P(7.5, 10), P(10, 7.5)}},
        {{P(7.4999999996226521, 9.9999999986169303), P(7.65625, 8.90625)}},
        {{P(3.3284858107844579, 0.46195440530525622, -1.9880556745528664e-09), P(10, 10)},
         {P(8.0019458281742288, 9.6441210200779768),
          P(3.3284858107844579, 0.46195440530525622, -1.9880556745528664e-09)}},
        {{P(6.6642429053922285, 5.2309772026526282), P(1.25, 3.75)}},
        {{P(4.6373750282339001, 4.7202995323967585),
          P(6.066726376517602, 0.11123488714347787, 2.4764186598008648e-09)}},
        {{P(6.0711242545808455, 5.8505450975341269), P(6.25, 6.25)}},
        {{P(1.25, 3.75), P(10, 1.25)}},
        {{P(10.000000000798218, 7.5000000005523573), P(1.25, 0)}},
        {{P(7.9667773914681552, 9.5280987208803172), P(6.066726376517602, 0.11123488714347787)}},
        {{P(4.344064524530789, 8.8358357845556021), P(5.5345864692199269, 1.8271651474099058)}},
        {{P(3.3158702358365675, 8.0912559912676905, -3.4889727295154977e-09),
          P(6.066726376517602, 0.11123488714347787)}}},
       {},
       {},
       std::nullopt},
      {"loops whose regions cross the outline of a face tilted by a corner 2e-9 below the plane, 1.4e-9 above it, then "
       "a loop across both",
       {Loop({P(3.3284858107844579, 0.46195440530525622, -1.9880556745528664e-09), P(10, 10),
              P(8.0019458281742288, 9.6441210200779768)}),
        Loop({P(6.25, 8.75), P(2.6670860327077186, 9.0727810460741374), P(9.375, 8.125),
              P(4.1255255618861799, 0.14324235706555671)}),
        Loop({P(10.000000000798218, 7.5000000005523573), P(1.25, 0), P(6.25, 8.75),
              P(8.4992134404141275, 9.0007865596374081)}),
        Loop({P(7.5, 7.5), P(4.9963643580883437, 2.8464658039789423), P(10, 7.5), P(8.75, 10)})},
       {},
       {},
       std::nullopt},
      {"a line from a point 1.1e-9 beside two vertices 1.1e-9 apart, along a line through one of them and the end "
       "of another line at the other, each of the three within 1e-9 of the piece between the other two",
       {{{P(0, 0), P(1.25, 7.5)}},
        {{P(9.0236996957327165, 6.9954108610770502),
          P(0.44107065173314375, 2.6464239073584035, 9.3850649370852032e-10)}},
        {{P(0.44107065173314375, 2.6464239073584035),
          P(9.531624625234338, 4.502110550244482, -3.5904526536101476e-09)}},
        {{P(0.44107065225741338, 2.6464239076365921), P(0.020183695326700619, 0.12110217641291603)}}},
       {true, true, false},
       {},
       std::nullopt},
      {"a line along an edge of a triangle tilted by a corner 3.2e-9 below the plane, put on the edge 1.6e-9 above "
       "it, then a line ending 9.3e-10 above the piece from that corner",
       {Loop({P(6.409301743077199, 7.6105309385428246, -3.2428943310008441e-09),
              P(2.5891997854281956, 5.089286943313045), P(8.6054599384287194, 8.9160357618162038)}),
        {{P(3.5442252748404464, 5.7195979421204903), P(4.4992507642526975, 6.3499089409279348)}},
        {{P(6.4738269950181753, 7.6531192717755978), P(5.0491872086061482, 6.7128636404243478)}}},
       {true, false},
       {1, std::nullopt, 0.0},
       std::nullopt},
  };
  // A row that fails does not stop the ones after it, so one run shows every case that a change
  // affects.
  for (const Case& c : cases) DrawCase(c);
}

// Faces made from every edge re-insert each one: near 1e7 an edge from a shared end beside
// another one within 1e-9 of it nearly all the way must come back as it was.
TEST(DrawingSoundness, FacesMadeFromEdgesBesideEachOtherNear1e7) {
  // The model is filled by drawing first and the faces are asked for in a separate step
  // afterwards, so the edges that are chosen are the divided ones and not the lines as drawn.
  CheckedModel m;
  // The second and the third line come down onto the first at angles of about 2.1e-5 and 8e-6 rad,
  // and the fourth runs on along the first from the end of the third. Each is a block of its own,
  // so each meets the edges that the earlier ones left. At such angles two edges with a common end
  // stay within 1e-9 of each other for a length of roughly 5e-5 to 1.2e-4.
  const std::vector<Block> blocks = {
      {{P(9750000, 9375000), P(9250000, 9000000)}},
      {{P(10057416.499130739, 9605575.2459499575), P(9668176.970727466, 9313632.7280455995)}},
      {{P(9765486.8528282847, 9386618.3575216886), P(9512283.6461787559, 9196712.734634066, 1.9147143233149719e-10)}},
      {{P(9512283.6461787559, 9196712.734634066, 1.9147143233149719e-10),
        P(9348836.3921755906, 9074127.2941316925, -7.3511137282854613e-10)}},
  };
  // A refused block ends the test at once, because the faces below only mean something when all
  // four lines are in place.
  for (const Block& block : blocks) ASSERT_TRUE(m.Draw(block).has_value());
  std::vector<Edge> edges;
  // The handles are gathered after the last drawing. Each drawing may divide or replace edges, so
  // ids taken earlier could name edges that are no longer live.
  for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Edges))
    edges.emplace_back(m.GetModel().State(), id);
  // The result of the lambda comes back through Step, so one value tells whether the operation
  // went through and holds the faces that it made.
  const auto made = m.Step([&](ModelOperation& operation) { return m.Root().MakeFaces(operation, edges); });
  ASSERT_TRUE(made.has_value()) << made.error().message;
  // The test sets no number of faces. An empty result passes this loop; what counts is that the
  // step succeeded, the model stayed sound and no returned face was already gone.
  for (const Face& face : *made) EXPECT_TRUE(face.IsValid());
}

// Faces made from every edge, where a region lies 1.5e-9 above a face it covers once projected,
// the face's edges passing the region's corners without touching them: the region is no face of
// its own, so that no later re-insertion finds two faces over one region.
TEST(DrawingSoundness, FacesMadeBesideFacesJustAboveOthers) {
  // Smaller than the table row above: there are no counts and no fill list, so every block is
  // drawn with the default fill.
  struct Scene {
    const char* name;
    std::vector<Block> blocks;
  };
  // The tilt comes from single corners: a face whose corner is 1.6e-9 or 2e-9 off the plane is
  // within 1e-9 of z = 0 in one part and farther away in another. Points written twice, once with
  // and once without such a height, are meant to differ, so they must not be made equal.
  const Scene scenes[] = {
      {"a sliver closed by a line rising to 3.8e-9 off the plane with a face tilted by a corner 1.6e-9 above it",
       {{{P(0, 0), P(5, 8.75)}},
        {{P(5.6943995721517506, 0.052721493105878793, 1.6170799860256243e-09),
          P(0.84670769517551214, 1.4817384669551115)},
         {P(0.37057387430554628, 0.64850427979606551), P(10, 10)},
         {P(10, 10), P(5.6943995721517506, 0.052721493105878793, 1.6170799860256243e-09)}},
        {{P(7.69493514123086, -0.53435837702238587), P(4.2949205704105982, 0.46526405950370792)}},
        {{P(5.6943995721517506, 0.052721493105878793), P(0.40644420616319143, 0.71127735984180951)}},
        {{P(3.75, 6.25), P(5, 3.75)}},
        {{P(5.6943995721517506, 0.052721493105878793), P(6.8091359963262077, 7.7385576943669836)}},
        {{P(0, 7.5), P(7.5, 7.5)},
         {P(7.5, 7.5), P(7.4999999999871587, 3.7499999990894008)},
         {P(7.4999999999871587, 3.7499999990894008), P(5.5656717820284722, 7.254264366404187)}},
        {{P(0.3811848016473019, 0.66707340257412973),
          P(7.0199095696880356, 0.082988687215301296, 3.7824114265812571e-09)}}}},
      {"a thin face from a corner 2e-9 below the plane over a triangle 0.01 across whose edge it passes 1.5e-9 below",
       {{{P(3.3284858107844579, 0.46195440530525622, -1.9880556745528664e-09), P(10, 10)},
         {P(8.0019458281742288, 9.6441210200779768),
          P(3.3284858107844579, 0.46195440530525622, -1.9880556745528664e-09)}},
        {{P(1.25, 3.75), P(10, 1.25)}},
        {{P(10.000000000798218, 7.5000000005523573), P(1.25, 0)},
         {P(1.25, 0), P(6.25, 8.75)},
         {P(6.25, 8.75), P(8.4992134404141275, 9.0007865596374081)},
         {P(8.4992134404141275, 9.0007865596374081), P(10.000000000798218, 7.5000000005523573)}}}},
  };
  // Every scene starts from an empty model, because edges left by the first would take part in the
  // faces of the second.
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    CheckedModel m;
    // This assertion stands in the test body itself, so a refused block ends the whole test and
    // the later scenes do not run, unlike in the tables that go through the helper.
    for (const Block& block : scene.blocks) ASSERT_TRUE(m.Draw(block).has_value());
    std::vector<Edge> edges;
    // All live edges are chosen, including those that already bound a face. That is the point of
    // the scenes: existing faces and regions found anew have to be told apart.
    for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Edges))
      edges.emplace_back(m.GetModel().State(), id);
    // The faces drawn before are still present when this runs, so a region that covers one of them
    // in projection only is where a second face could appear.
    const auto made = m.Step([&](ModelOperation& operation) { return m.Root().MakeFaces(operation, edges); });
    ASSERT_TRUE(made.has_value()) << made.error().message;
    for (const Face& face : *made) EXPECT_TRUE(face.IsValid());
  }
}

// An erased edge leaves its vertices: a later line can end at one that no edge uses, and an
// edge drawn meanwhile through it must then be divided there, also where the two meet at so
// shallow an angle near 1e7 that their crossing rounds beyond the line's end.
TEST(DrawingSoundness, LineEndingAtAVertexAnErasedEdgeLeft) {
  // All of this runs in one model, and each step needs the vertices that the step before it left
  // behind.
  CheckedModel m;
  ASSERT_TRUE(m.Draw({{P(1e7, 9.75e6), P(9.5e6, 9.25e6)}}).has_value());
  // The id is taken before the erasure, while the edge is still in the live list. Exactly one is
  // required, because the erasure below has to remove the whole first line and leave its two ends
  // unused.
  const std::vector<EntityId> erased = LiveListIds(m.State(), 0, detail::ContextList::Edges);
  ASSERT_EQ(erased.size(), 1u);
  // The erasure is made inside a step, so it gets a serial of its own and the same checks as a
  // drawing. The serial ties the change to that operation.
  ASSERT_TRUE(m.Step([&](ModelOperation& operation) {
                 return detail::HealFacesAfterErase(m.GetModel().State(), 0, operation.Serial(), erased);
               }).has_value());
  // For both ends x - y is 250000, as it is for the vertex (9.5e6, 9.25e6) that the erased edge
  // left. The line therefore runs straight through that vertex, which lies between x = 9401024 and
  // x = 9633428.
  ASSERT_TRUE(
      m.Draw({{P(9633428.1382533759, 9383428.1382533759), P(9401024.4483968709, 9151024.4483968709)}}).has_value());
  // Ends at the leftover vertex, at an angle of about 2.7e-3 rad to the line just drawn. The two
  // share that point only if the earlier line is divided there.
  ASSERT_TRUE(m.Draw({{P(9814969.4155523889, 9563251.2393782511), P(9.5e6, 9.25e6)}}).has_value());
  // The second line in two pieces and the third in one. A count of 2 would mean that the second
  // line still runs undivided past the vertex where the third one ends.
  EXPECT_EQ(LiveCount(m, detail::ContextList::Edges), 3u);
}

// The planarity check itself: a face is planar within d where some plane holds every corner
// within d. Slivers and needles whose rounded normal tilts must pass; a raised corner must not.
TEST(DrawingSoundness, PlanarityCheckFindsTheFlattestPlane) {
  // The last member is the expected verdict: true where the corners do not fit any plane within
  // the tolerance.
  struct Row {
    const char* name;
    std::vector<Point> corners;
    bool bent;
  };
  // For the unit square with one corner at 1e-8, the plane z = 5e-9 x + 5e-9 y - 2.5e-9 leaves
  // every corner 2.5e-9 away, by turns above and below. That is more than 1e-9, so the face is
  // bent, though less so than the 1e-8 suggests. The row at 1e7 has the same shape, so a result
  // that changes there comes from lost digits. The last three rows are nearly flat but have short
  // or nearly parallel sides, from which a normal is hard to compute.
  const Row rows[] = {
      {"a square with one corner 1e-8 up (2.5e-9 from the flattest plane)",
       {P(0, 0), P(1, 0), P(1, 1, 1e-8), P(0, 1)},
       true},
      {"a square at 1e7 with one corner 1e-8 up",
       {P(1e7, 1e7), P(1e7 + 1, 1e7), P(1e7 + 1, 1e7 + 1, 1e-8), P(1e7, 1e7 + 1)},
       true},
      {"a sliver 5e-9 wide in a tilted plane",
       {P(1.4728894686773424, -1, 4.3789037495104806), P(1.4728894722036863, -0.9999999989445395, 4.3789037535156581),
        P(1.8515052030496069, -0.59777708600280244, 5.0922249382697338),
        P(1.8515052014920865, -0.59777708555570408, 5.0922249373962742)},
       false},
      {"a needle of nearly collinear corners in a tilted plane",
       {P(1.9406444933375728, 1.0000025810462783, 6.734079792245045),
        P(2.7107441219472781, 2.0817519510345281, 8.4434831840985218), P(2.6525446911829667, 2, 8.3142969707801413),
        P(1.9406444245329966, 1.0000025086901561, 6.7340796633397382)},
       false},
      {"corners up to 9.5e-10 either side of a sloping plane",
       {P(4.9769885643588001, 2.2833965778428968, 4.4863254776453561),
        P(3.8043659533284937, 2.1200825330363915, 4.1654526295516492),
        P(3.8043659518292827, 2.1200825308833893, 4.1654526287548306),
        P(3.6759637689508535, 2.0230113118089679, 3.974731009499946),
        P(3.5467207672074244, 1.9253044371157895, 3.7827604860014103),
        P(3.4375000001127729, 1.8427342425175934, 3.6205299005675045),
        P(5.1637423072635409, 2.2444380959157919, 4.4097814240473294),
        P(5.2123337666652887, 2.3215812372486186, 4.5613491559714987)},
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<double> spread = PlanarSpread({row.corners});
    // The value is optional, so it is tested before it is read below; a row without a result ends
    // the test here.
    ASSERT_TRUE(spread.has_value());
    // Comparing two truth values checks both directions with one line: a flat row must stay within
    // the tolerance and a bent one must exceed it. The spread is printed because the verdict alone
    // would not show how close it was.
    EXPECT_EQ(*spread > cgmath::kDistanceTolerance, row.bent) << *spread;
  }
  // The rows only tell on which side of the tolerance a spread falls. This repeats the first one
  // to pin the number itself, so that a check that reports 1e-8 or 5e-9, which would also call it
  // bent, does not pass.
  const std::optional<double> square = PlanarSpread({{P(0, 0), P(1, 0), P(1, 1, 1e-8), P(0, 1)}});
  ASSERT_TRUE(square.has_value());
  // The margin of 1e-11 is 0.4 percent of the expected value: wide enough for rounding, far too
  // narrow for another choice of plane.
  EXPECT_NEAR(*square, 2.5e-9, 1e-11);
}

// The overlap check itself: a thin triangle lying in a square's plane within 1e-9 while its
// own plane tilts by 4.5e-7, so that the square's far corners lie more than 1e-6 off it.
TEST(DrawingSoundness, OverlapCheckFindsAThinFaceInsideALargerOne) {
  // Both rows use the same two shapes and differ only in the shift, so a changed result can come
  // only from where the triangle lies.
  struct Row {
    const char* name;
    double shift;  // of the triangle along x
    bool overlap;
  };
  // With a shift of 5 the triangle spans x = 6 to 7, clear of the square, which ends at x = 4.
  // This row guards against a check that reports any two faces in nearly the same plane.
  const Row rows[] = {{"the triangle inside the square", 0.0, true}, {"the triangle beside the square", 5.0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The faces are put in directly and not drawn, because the check needs a model with an overlap
    // in it to find.
    topology_testing::TopologyModel m;
    m.Setup([&] {
      m.Face({{P(0, 0), P(4, 0), P(4, 4), P(0, 4)}});
      // The third corner is 9e-10 down over a width of 0.002, which gives the slope 9e-10 / 0.002
      // = 4.5e-7. Carried on to the square's side at y = 4, three units away, that plane is
      // 1.35e-6 off. Measuring the square against the triangle's plane would thus miss the
      // overlap, while the triangle's own corners are all within 1e-9 of the square.
      m.Face({{P(1 + row.shift, 1), P(2 + row.shift, 1), P(2 + row.shift, 1.002, -9e-10)}});
    });
    EXPECT_EQ(FindOverlappingFaces(m.State(), 0).has_value(), row.overlap);
  }
}

// Two faces that share only part of their area, so that neither one's inner point lies in the
// other: the check probes beside their edges.
TEST(DrawingSoundness, OverlapCheckFindsFacesSharingPartOfTheirArea) {
  // The second square is the first one moved by this shift, so the shared area can be read from
  // the numbers: it is (4 - dx) by (4 - dy) where both are positive.
  struct Row {
    const char* name;
    double dx, dy;  // shift of the second square
    bool overlap;
  };
  // The four rows share an area of 1 by 1, a strip of 0.001 by 3.5, a side without any area, and
  // nothing. The strip shows that the probes beside the edges are close enough to them, and the
  // shared side that touching alone is not reported.
  const Row rows[] = {{"squares overlapping at a corner", 3.0, 3.0, true},
                      {"squares overlapping in a strip 1e-3 wide", 3.999, 0.5, true},
                      {"squares sharing a side", 4.0, 0.0, false},
                      {"squares apart", 5.0, 5.0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new model for each row, as a third square from another row would add overlaps of its own.
    topology_testing::TopologyModel m;
    m.Setup([&] {
      m.Face({{P(0, 0), P(4, 0), P(4, 4), P(0, 4)}});
      m.Face({{P(row.dx, row.dy), P(row.dx + 4, row.dy), P(row.dx + 4, row.dy + 4), P(row.dx, row.dy + 4)}});
    });
    // Only whether an overlap is found is compared, not which pair of faces is reported.
    EXPECT_EQ(FindOverlappingFaces(m.State(), 0).has_value(), row.overlap);
  }
}

// Faces that cover each other share an area only where they lie within 1e-9 of each other:
// farther apart they pass each other by, as points do. A face that tilts against the other
// one shares the part where it is near.
TEST(DrawingSoundness, OverlapCheckCountsFacesWithinTheToleranceOfEachOther) {
  // Giving two heights lets one row describe a level square, with both the same, or one that tilts
  // about the y direction.
  struct Row {
    const char* name;
    double low, high;  // heights of the smaller square's sides at x = 1 and x = 3
    bool overlap;
  };
  // The square that rises from 0 to 4e-9 between x = 1 and x = 3 climbs 2e-9 per unit, so it is
  // within 1e-9 of the larger one up to x = 1.5 and shares that strip. Starting at 1.2e-9 it is
  // too far away everywhere, although it rises to the same height. The two level rows at 1.5e-9
  // check that the limit holds above and below alike.
  const Row rows[] = {{"a square 5e-10 above a larger one", 5e-10, 5e-10, true},
                      {"a square 1.5e-9 above a larger one", 1.5e-9, 1.5e-9, false},
                      {"a square 1.5e-9 below a larger one", -1.5e-9, -1.5e-9, false},
                      {"a square rising from 0 to 4e-9 over a larger one", 0.0, 4e-9, true},
                      {"a square rising from 1.2e-9 to 4e-9 over a larger one", 1.2e-9, 4e-9, false}};
  // Everything is repeated at 1e7, where x and y are stored in steps of about 1.9e-9. The offset
  // is added to x and y only. The heights stay near 0 and keep their full precision, so the
  // expected results are the same at both places.
  for (const double offset : {0.0, 1e7}) {
    for (const Row& row : rows) {
      // The offset is part of the trace, because the same row name appears once for each of them.
      SCOPED_TRACE(fmt::format("{} at {}", row.name, offset));
      topology_testing::TopologyModel m;
      const double o = offset;
      m.Setup([&] {
        m.Face({{P(o, o), P(o + 4, o), P(o + 4, o + 4), P(o, o + 4)}});
        // The smaller square lies fully inside the outline of the larger one, with a margin of 1
        // on each side, so only the heights decide the result.
        m.Face({{P(o + 1, o + 1, row.low), P(o + 3, o + 1, row.high), P(o + 3, o + 3, row.high),
                 P(o + 1, o + 3, row.low)}});
      });
      EXPECT_EQ(FindOverlappingFaces(m.State(), 0).has_value(), row.overlap);
    }
  }
}

// Faces made from one dangling edge 8.6e-9 long among vertices a few 1e-9 apart, outside the
// faces: the cycle around it runs along a face whose outline passes within 1.8e-9 of it, and
// the region that cycle bounds holds that face as a hole. The region is no face of its own,
// nothing is made and the faces stay as they were.
TEST(DrawingSoundness, FacesMadeFromADanglingEdgeBesideANeedle) {
  // This test checks for a result that changes nothing: the call has to succeed, return an empty
  // list and leave the number of faces as it was.
  CheckedModel m;
  // Several lines end at (3.75, 10) or about 2e-9 from it, in different blocks, so small pieces
  // are left there when they divide each other. The short edge that the test is about is one of
  // these pieces and not a line of its own in any block.
  const std::vector<Block> blocks = {
      {{P(10, 3.75), P(3.75, 10)}},
      {{P(2.5, 0), P(5, 8.75)}, {P(10, 2.5), P(3.75, 10)}},
      {{P(7.2830421629211575, 6.4159670459358047), P(3.749999998554717, 9.9999999987735553)},
       {P(3.749999998554717, 9.9999999987735553), P(6.40625, 6.875)}},
      {{P(3.75, 10), P(10, 0)},
       {P(10, 0), P(8.5057666041437141, 5.6778078805309677)},
       {P(8.5057666041437141, 5.6778078805309677), P(4.9999999982251646, 8.7499999995248814)},
       {P(4.9999999982251646, 8.7499999995248814), P(3.75, 10)}},
  };
  for (const Block& block : blocks) ASSERT_TRUE(m.Draw(block).has_value());
  // Taken after the drawing and before the faces are asked for, so it can be compared with the
  // count at the end.
  const std::size_t faces = LiveCount(m, detail::ContextList::Faces);
  // The edge is looked up by the positions of its ends, since ids depend on how many entities the
  // drawing made before it.
  std::vector<Edge> chosen;
  for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Edges)) {
    const auto& edge = std::get<detail::EdgeData>(m.State().RecordAt(id).payload);
    // The start is not a point of any block but comes from dividing the lines, so a change in how
    // crossings are computed can shift it and leave nothing chosen. The direction counts too: an
    // edge stored from the other end would not match.
    if (VertexPosition(m.State(), edge.start) == P(3.7500000045982516, 9.9999999926427972) &&
        VertexPosition(m.State(), edge.end) == P(3.749999998554717, 9.9999999987735553)) {
      chosen.emplace_back(m.GetModel().State(), id);
    }
  }
  // Without this an empty choice would also make no faces, and the test would pass without having
  // tried the dangling edge.
  ASSERT_EQ(chosen.size(), 1U);
  const auto made = m.Step([&](ModelOperation& operation) { return m.Root().MakeFaces(operation, chosen); });
  ASSERT_TRUE(made.has_value()) << made.error().message;
  // An edge that bounds no new face is not an error: the call above succeeds and says so with an
  // empty list.
  EXPECT_TRUE(made->empty());
  EXPECT_EQ(LiveCount(m, detail::ContextList::Faces), faces);
}

// A line ending 1.6e-9 beside two vertices 1.03e-9 apart that it passes, each of the three
// within 1e-9 of the piece between the other two (found by the randomized drawing test with
// points off the drawing's plane): the drawn end merges into the nearer vertex instead of
// leaving one of them on the last piece.
TEST(DrawingSoundness, LineEndingBesideTwoVerticesItPasses) {
  // The steps build up a state that one drawing alone does not give: two vertices 1.03e-9 apart,
  // joined by an edge, with nothing else near them.
  CheckedModel m;
  // Fill is off for the first two lines, as this test is about edges and vertices only.
  ASSERT_TRUE(m.Draw({{P(8.75, 1.25), P(10, 10)}}, false).has_value());
  ASSERT_TRUE(m.Draw({{P(9.3582974988261611, 5.5080824849628156, 4.7688058793985235e-10),
                       P(8.9478873305269158, 2.6352113173099729)}},
                     false)
                  .has_value());
  // Starts about 1.03e-9 from the end of the second line, just outside the tolerance, so the two
  // points stay separate vertices.
  ASSERT_TRUE(m.Draw({{P(8.9478873304092694, 2.6352113162816222), P(10, 10)}}).has_value());
  // The piece from the second line's end to the first one's divided end, which leaves the two
  // vertices 1.03e-9 apart joined by an edge of their own.
  std::vector<EntityId> erased;
  // The start is known exactly, since it is the drawn end of the second line. The other end is a
  // computed point, so it is matched by a range of y from 3 to 4, between the second line's ends
  // at about 2.64 and 5.51. That leaves out the short edge, whose ends both lie near y = 2.64.
  for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Edges)) {
    const auto& edge = std::get<detail::EdgeData>(m.State().RecordAt(id).payload);
    if (VertexPosition(m.State(), edge.start) == P(8.9478873305269158, 2.6352113173099729) &&
        VertexPosition(m.State(), edge.end).y > 3.0 && VertexPosition(m.State(), edge.end).y < 4.0) {
      erased.push_back(id);
    }
  }
  // More than one match would erase too much and none would leave the unwanted piece in place;
  // either way the final count would no longer say anything about the last line.
  ASSERT_EQ(erased.size(), 1u);
  ASSERT_TRUE(m.Step([&](ModelOperation& operation) {
                 return detail::HealFacesAfterErase(m.GetModel().State(), 0, operation.Serial(), erased);
               }).has_value());
  // Fixes the starting point for the count at the end, so that a mistake in the setup is not taken
  // for one in the last drawing.
  ASSERT_EQ(LiveCount(m, detail::ContextList::Edges), 4u);
  // The drawn end lies about 1.58e-9 from the start of the third line and about 1.65e-9 from the
  // end of the second. The first of these is the nearer vertex, though only by 7e-11, so rounding
  // the literals could change which one it merges into.
  const auto drawn = m.Draw({{P(0.90548694822990039, 9.9598891432127328, -2.3635556335050581e-09),
                              P(8.9478873319739609, 2.6352113165086566)}},
                            false);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
  // One new edge to the first vertex passed; the edge between the two is reused.
  EXPECT_EQ(LiveCount(m, detail::ContextList::Edges), 5u);
}

// Faces made from every edge of a context: the re-insertion of a later edge can replace a
// face that an earlier one made, and only faces that still exist may come back.
TEST(DrawingSoundness, MadeFacesAreLive) {
  // The drawings are a rectangle with a divider, a square with both diagonals and a rectangle
  // across them, and a grid of 3 by 3 cells. In each of them many edges border two regions, so
  // putting one edge in again can affect a face that was made for another.
  const std::vector<Block> drawings = {
      {{P(0, 0), P(4, 0)}, {P(4, 0), P(4, 2)}, {P(4, 2), P(0, 2)}, {P(0, 2), P(0, 0)}, {P(2, 0), P(2, 2)}},
      {{P(0, 0), P(4, 0)},
       {P(4, 0), P(4, 4)},
       {P(4, 4), P(0, 4)},
       {P(0, 4), P(0, 0)},
       {P(0, 0), P(4, 4)},
       {P(0, 4), P(4, 0)},
       {P(1, 1.5), P(3, 1.5)},
       {P(3, 1.5), P(3, 2.5)},
       {P(3, 2.5), P(1, 2.5)},
       {P(1, 2.5), P(1, 1.5)}},
      {{P(0, 0), P(3, 0)},
       {P(3, 0), P(3, 3)},
       {P(3, 3), P(0, 3)},
       {P(0, 3), P(0, 0)},
       {P(1, 0), P(1, 3)},
       {P(2, 0), P(2, 3)},
       {P(0, 1), P(3, 1)},
       {P(0, 2), P(3, 2)}},
  };
  for (std::size_t d = 0; d < drawings.size(); ++d) {
    SCOPED_TRACE(fmt::format("drawing {}", d));
    CheckedModel m;
    // Fill is off so that the faces come from the call below. The comparison at the end of the
    // loop depends on this: a face left over from drawing would be live without having been made.
    ASSERT_TRUE(m.Draw(drawings[d], false).has_value());
    std::vector<Edge> edges;
    for (EntityId id : LiveListIds(m.State(), 0, detail::ContextList::Edges)) {
      edges.emplace_back(m.GetModel().State(), id);
    }
    const auto made = m.Step([&](ModelOperation& operation) { return m.Root().MakeFaces(operation, edges); });
    ASSERT_TRUE(made.has_value()) << made.error().message;
    // The loop below passes on an empty list, so this is what makes sure that there is something
    // to check.
    EXPECT_FALSE(made->empty());
    std::set<EntityId> seen;
    for (const Face& face : *made) {
      EXPECT_TRUE(face.IsValid()) << "face " << face.Id().GetValue();
      // insert reports false for an id that is already in the set, so a face returned twice fails
      // here.
      EXPECT_TRUE(seen.insert(face.Id()).second);
    }
    // Together with the checks in the loop, equal numbers mean that the list holds each live face
    // once. No count is written down for any drawing, so another one can be added without working
    // out its regions.
    EXPECT_EQ(made->size(), LiveCount(m, detail::ContextList::Faces));
  }
}

}  // namespace
}  // namespace model
