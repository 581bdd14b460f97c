// Random drawing through the public calls, with points on, near and just beside existing
// geometry: after every step the model is sound and undo restores it exactly (DrawingChecks.h).
// PLENORA_DRAWING_SEEDS=N runs N seeds per surface instead of those that `make test` runs;
// PLENORA_DRAWING_FIRST_SEED=F starts them at seed F and PLENORA_DRAWING_SURFACE=name keeps
// one surface, so a long run can be split (scripts/drawing-long-run) and one seed drawn again.
#include <gtest/gtest.h>

#include <string>

#include "model/support/RandomDrawing.h"

namespace model {
namespace {

using namespace testing;
using namespace drawing_testing;

void RunSeeds(const Surface& surface, Points points, unsigned seeds, int steps) {
  if (!SurfaceKept(surface)) return;
  const unsigned first = FirstSeed();
  SCOPED_TRACE(surface.name);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    RandomDrawing drawing(seed, surface, points);
    drawing.Run(steps);
  }
}

// One case per surface, so that CTest runs the surfaces side by side.
class DrawingRandomized : public ::testing::TestWithParam<std::size_t> {
 protected:
  static Surface Drawn() { return Surfaces()[GetParam()]; }
};

TEST_P(DrawingRandomized, PlainPointsLeaveASoundModel) { RunSeeds(Drawn(), Points::Plain, SeedCount(2), 30); }

TEST_P(DrawingRandomized, NearCoincidentPointsLeaveASoundModel) {
  RunSeeds(Drawn(), Points::NearCoincident, SeedCount(60), 30);
}

TEST_P(DrawingRandomized, OffPlanePointsLeaveASoundModel) { RunSeeds(Drawn(), Points::OffPlane, SeedCount(60), 30); }

// Seeds that once left a wrong model, drawn again whatever the long-run variables say.
TEST(DrawingRandomizedFindings, SeedsThatFailedOnce) {
  struct Row {
    const char* surface;  // null: every surface
    Points points;
    unsigned seed;
  };
  const Row rows[] = {
      // The segment's end matched the last of three existing vertices 1e-9 to 1.3e-9 apart
      // that it passes, each within 1e-9 of the piece between the other two.
      {"fold", Points::NearCoincident, 872},
      // A drawn end made 1.6e-9 beside two existing vertices that the segment passes.
      {"xy plane", Points::OffPlane, 5},
      // A loop with a corner 2.2e-9 off the plane, tilting its region so that its edge from
      // there passes 1.1e-9 below an edge it crosses: the region is no face.
      {"xy plane", Points::OffPlane, 17},
      // A face tilted by a corner 3.3e-9 off the plane that would cover another face only next
      // to a corner they share.
      {"xy plane", Points::OffPlane, 29},
      {"xy plane", Points::OffPlane, 19},
      // A face tilted by a corner 2.9e-9 off the plane passes 1.6e-9 above a sliver it covers.
      {"xy plane", Points::OffPlane, 26},
      // Loops against a face tilted by a corner 3.8e-9 below the plane: a loose piece of an
      // earlier line of the drawing crossing its outline, a region whose corner lies inside
      // it, and a region whose angle at a shared straight corner crosses the face's.
      {nullptr, Points::OffPlane, 55},
      {nullptr, Points::OffPlane, 56},
      {nullptr, Points::OffPlane, 61},
      {nullptr, Points::OffPlane, 70},
      // A line on under the next edge of a face tilted by a corner 3.2e-9 above the plane,
      // after crossing one of its edges.
      {nullptr, Points::OffPlane, 35},
      // Near 1e7, a divided edge's pieces routed through vertices 1e-9 to 1.6e-9 beside it,
      // toward a line that the whole edge passed 1e-9 to 2e-9 from.
      {"far xy plane", Points::OffPlane, 73},
      {"far xy plane", Points::OffPlane, 76},
      // A sliver 1.5e-9 above a face it covers, made from every edge.
      {nullptr, Points::OffPlane, 63},
      // Regions 1.4e-9 above a face tilted by a corner 2e-9 below the plane, crossing its
      // outline without holding a corner of it or it one of theirs; a later loop across both
      // found them in one plane.
      {nullptr, Points::OffPlane, 49},
      {nullptr, Points::OffPlane, 147},
      {"xy plane", Points::OffPlane, 232},
      {"wall", Points::OffPlane, 232},
      // A drawn end 1.1e-9 beside two vertices 1.1e-9 apart that no edge joins, the three each
      // within 1e-9 of the piece between the other two.
      {"xy plane", Points::OffPlane, 545},
      // A line end 9.3e-10 above a piece of an edge of a face tilted by a corner 3.2e-9 below
      // the plane, whose other pieces run through points drawn 1.6e-9 above the edge.
      {"xy plane", Points::OffPlane, 345},
      // Faces made over a face tilted by a corner 3.9e-9 above the plane, whose plane holds the
      // pieces of two lines across it that run to a face 2e-9 below it.
      {"xy plane", Points::OffPlane, 411},
      {"wall", Points::OffPlane, 404},
      // A line end 1.2e-9 beside a vertex, within 1e-9 of every edge there.
      {"xy plane", Points::OffPlane, 687},
      // Near 1e7, a region in a plane made from a short edge, tilted far against a face beside
      // it that holds the region within 1e-9.
      {"far xy plane", Points::OffPlane, 355},
      {"far xy plane", Points::OffPlane, 545},
      // An edge erased beside a face with a corner 1.7e-9 off the plane, which the plane of the
      // face on its other side does not hold.
      {"xy plane", Points::OffPlane, 848},
      {"wall", Points::OffPlane, 704},
      // Two lines to one end, 1.3e-9 apart along the normal where a later line crosses both at
      // one point of it, and runs through only one of the crossing vertices.
      {"xy plane", Points::OffPlane, 1567},
      {"tilted plane", Points::OffPlane, 1567},
      {"wall", Points::OffPlane, 1567},
      // Near 1e7, a triangle 1.8e-9 high that a face's split found to be a hole: its area was
      // taken about the origin.
      {"far xy plane", Points::OffPlane, 1328},
      // A line 2e-9 above an edge of a triangle tilted a few 1e-10, crossing two lines that pass
      // 1.9e-9 and 2e-9 above the edge: each could join it alone, not both.
      {"fold", Points::OffPlane, 1407},
      // A line into a triangle tilted by a corner 3e-9 up, over a face 1.6e-9 to 1.9e-9 below it
      // that the line's plane holds with the triangle: two layers, of which the line divides one.
      {"xy plane", Points::OffPlane, 1620},
      {"tilted plane", Points::OffPlane, 1620},
      {"wall", Points::OffPlane, 1620},
      {"far xy plane", Points::OffPlane, 1620},
      // A line ending 5.5e-10 from a vertex beside two others 1e-9 and 1.6e-9 from it, after
      // crossing an edge 1e-9 before its end; later a line far from the face whose edge passes
      // just clear of that vertex in the face's plane.
      {"fold", Points::OffPlane, 1750},
      // Long faces with a corner a few 1e-9 off the plane, whose flattest plane turns
      // steeply across their length: the shape check searched too few tilts to find it.
      {"xy plane", Points::OffPlane, 2641},
      {"far xy plane", Points::OffPlane, 2641},
      {"tilted plane", Points::OffPlane, 3397},
      {"far xy plane", Points::OffPlane, 4465},
      {"far xy plane", Points::OffPlane, 5841},
      {"fold", Points::OffPlane, 7929},
      {"xy plane", Points::OffPlane, 8315},
      // A line ending 8.4e-10 beside an edge of a face that holds a corner 1.8e-9 above
      // another: the end kept its drawn point on the edge and bent the face.
      {"xy plane", Points::OffPlane, 4647},
      {"wall", Points::OffPlane, 4647},
      // A line from 1.04e-9 beside a vertex that joined an edge of a face tilted by a corner
      // 1.8e-9 up: its start lay on the piece from that vertex and bent the face.
      {"fold", Points::OffPlane, 6560},
      // A loop closed by one plane of a line over a face that another plane of the same line
      // divided: no edge of the loop comes near the face.
      {nullptr, Points::OffPlane, 6193},
      // A loop closed inside a tilted face, far from its outline, that no edge or corner of the
      // loop touches and the line's plane does not hold: the face passes 0.9e-9 to 1.5e-9 from
      // the loop over its inside.
      {"tilted plane", Points::OffPlane, 2395},
      {"tilted plane", Points::OffPlane, 4317},
      {"tilted plane", Points::OffPlane, 5091},
      {nullptr, Points::OffPlane, 7839},
      // A face tilted by a corner 2.4e-9 to 3.9e-9 off the plane whose part, with corners the
      // division adds off its surface, would lie within 1e-9 of a face under or over it.
      {nullptr, Points::OffPlane, 2321},
      {nullptr, Points::OffPlane, 3461},
      {nullptr, Points::OffPlane, 9783},
      {nullptr, Points::OffPlane, 9986},
      {"fold", Points::OffPlane, 5127},
      // A region filled around a sliver with a corner 7.8e-10 off the plane, the sliver's own
      // plane tilted too far to hold the region's corners though one plane holds both: the
      // region covered the sliver, and a later line into both found them overlapping.
      {"xy plane", Points::OffPlane, 5138},
      {"tilted plane", Points::OffPlane, 5138},
      {"xy plane", Points::OffPlane, 5608},
      {"tilted plane", Points::OffPlane, 5608},
      {"xy plane", Points::OffPlane, 9339},
      {"tilted plane", Points::OffPlane, 9339},
      {"wall", Points::OffPlane, 9339},
      {"far xy plane", Points::OffPlane, 2357},
      {"far xy plane", Points::OffPlane, 4047},
      {"far xy plane", Points::OffPlane, 4210},
      // Make faces covering a sliver 3.6e-6 wide the same way, from near-coincident points.
      {"fold", Points::NearCoincident, 3746},
      // A line from a vertex 1.2e-9 beside an edge's end, crossing that edge 1.6e-9 from the
      // vertex: passing the vertex by on the edge, which its faces' planes put back on it.
      {"fold", Points::NearCoincident, 1624},
      // A line to a corner among three vertices 1e-9 to 1.5e-9 apart, of which one lies 1.24e-9
      // beside the corner's edge, in its face's plane within 1e-9 of it, and drew the other in.
      {"xy plane", Points::OffPlane, 7396},
      {"tilted plane", Points::OffPlane, 7396},
      {"wall", Points::OffPlane, 7396},
      // A line from a vertex 1.3e-9 beside two others, crossing an edge from one of them
      // 3.8e-9 along it; the face-plane test puts the line's start on the edge between those
      // two, and a bypass takes it off again.
      {"xy plane", Points::OffPlane, 8383},
      {"tilted plane", Points::OffPlane, 8383},
      {"wall", Points::OffPlane, 8383},
      // Near 1e7, lines 1e5 to 1e6 long that pass an edge or a piece within 1e-12 of 1e-9.
      {"far xy plane", Points::OffPlane, 2543},
      {"far xy plane", Points::OffPlane, 3382},
      {"far xy plane", Points::OffPlane, 3738},
      {"far xy plane", Points::OffPlane, 4323},
      {"far xy plane", Points::OffPlane, 4488},
      {"far xy plane", Points::OffPlane, 5039},
      {"far xy plane", Points::OffPlane, 5102},
      {"far xy plane", Points::OffPlane, 5940},
      {"far xy plane", Points::OffPlane, 6960},
      {"far xy plane", Points::OffPlane, 7136},
      {"far xy plane", Points::OffPlane, 9218},
      // Faces intersected near 1e7, where a piece 1.2e-9 long rounds to ends 1e-9 apart.
      {"far xy plane", Points::OffPlane, 9689},
      // Near 1e7, a sliver 2e-9 wide that one rebuild of its plane took as a face and a hole of
      // the face around it, by its area from projected points, and the next rebuild dropped.
      {"far xy plane", Points::NearCoincident, 6190},
      // A loop with a corner 1.2e-9 under a face tilted by a corner 2.5e-9 up, where the loop's
      // own surface lies within 1e-9 of the face's.
      {"xy plane", Points::OffPlane, 7288},
      {"tilted plane", Points::OffPlane, 7288},
      {"wall", Points::OffPlane, 7288},
      // A line across a face whose hole touches its outline, by a corner with a vertex 1.17e-9
      // off it along the normal from which a chain runs into the hole: the trace through them
      // closed the hole with a larger region beside the one it lies in.
      {"wall", Points::OffPlane, 2784},
      // Near 1e7, slivers between edges that run within rounding of each other, which the face
      // beside them holds only by that rounding.
      {"far xy plane", Points::OffPlane, 1914},
      {"far xy plane", Points::OffPlane, 6334},
      {"far xy plane", Points::OffPlane, 6663},
      // A line from 8.2e-10 beside a vertex, past two others 1.1e-9 and 1.4e-9 from it, two of
      // the three each within 1e-9 of the piece from the other to the third.
      {"fold", Points::OffPlane, 4991},
      // A divided edge's piece crossing a short edge beyond the line's reach, where the new
      // vertex lay 5.9e-10 beside another short edge.
      {"xy plane", Points::OffPlane, 8716},
      {"tilted plane", Points::OffPlane, 8716},
      {"wall", Points::OffPlane, 8716},
      // A line from among three vertices 1.1e-9 apart, each within 1e-9 of the piece between
      // the other two, started at one of them farther from its drawn point than another.
      {"fold", Points::OffPlane, 3104},
      // A face tilted by a corner 2.4e-9 to 2.6e-9 off the plane, its edge divided beside a
      // corner of a face 1.3e-9 to 1.8e-9 under it, so that it would tilt onto that face.
      {"wall", Points::OffPlane, 2641},
      {"tilted plane", Points::OffPlane, 2641},
      {"tilted plane", Points::OffPlane, 8735},
      // A face 1.7e-9 wide, 3e-9 above a face that holds it, along an edge of that face and
      // between lines drawn within 3e-9 of it.
      {"tilted plane", Points::OffPlane, 1394},
      // The region of a face whose edge was divided through a vertex 1.9e-9 off the plane
      // reached past that edge, over another face.
      {"tilted plane", Points::OffPlane, 8315},
      {"far xy plane", Points::OffPlane, 8735},
      {"xy plane", Points::OffPlane, 1830},
      {"far xy plane", Points::OffPlane, 3326},
      // Lines between vertices 1.1e-9 to 1.9e-9 apart along the normal whose traced regions
      // would take a hole along their face's outline, filled by a face of its own or holding
      // the whole outline: the insertion gives the hole back, or keeps whole a face whose
      // parts would not cover its area.
      {"wall", Points::OffPlane, 1830},
      {"tilted plane", Points::OffPlane, 3556},
      {"xy plane", Points::OffPlane, 6241},
      // Two faces that would overlap in one plane, the covered one removed at commit.
      {"far xy plane", Points::OffPlane, 7290},
      // Regions over a face that stays whole where its parts would not cover its area: a face
      // whose part would lie over it stays whole too, and a new region there is not filled.
      {nullptr, Points::OffPlane, 1770},
      {nullptr, Points::OffPlane, 2420},
      {nullptr, Points::OffPlane, 4177},
      {nullptr, Points::OffPlane, 4403},
      {nullptr, Points::OffPlane, 4704},
      {nullptr, Points::OffPlane, 4822},
      {nullptr, Points::NearCoincident, 2360},
      // A face made whose outline crosses that of a face whose edges there pass more than 2e-9
      // off the plane, the two surfaces within 1e-9 of each other at the crossing.
      {nullptr, Points::OffPlane, 3154},
      // A line ending 1.5e-9 above an edge of a face, beside it in the face's plane, where the
      // edge's piece from there, bent on through a crossing, met an edge of a face 2e-9 above it
      // that its outline crosses: at that vertex the two faces would cover each other.
      {nullptr, Points::OffPlane, 4909},
  };
  for (const Row& row : rows) {
    for (const Surface& surface : Surfaces()) {
      if (row.surface != nullptr && std::string(surface.name) != row.surface) continue;
      SCOPED_TRACE(fmt::format("{} seed {}", surface.name, row.seed));
      RandomDrawing drawing(row.seed, surface, row.points);
      drawing.Run(30);
      EXPECT_EQ(drawing.RefusalCount(), 0) << "a step was refused";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, DrawingRandomized, ::testing::Range<std::size_t>(0, Surfaces().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name = Surfaces()[info.param].name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
}  // namespace model
