// Random drawing through the public calls, with points on, near and just beside existing
// geometry: after every step the model is sound and undo restores it exactly (DrawingChecks.h).
// PLENORA_DRAWING_SEEDS=N runs N seeds per surface instead of those that `make test` runs;
// PLENORA_DRAWING_FIRST_SEED=F starts them at seed F and PLENORA_DRAWING_SURFACE=name keeps
// one surface, so a long run can be split (scripts/drawing-long-run) and one seed drawn again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "model/FaceOccurrence.h"
#include "model/src/topology/FaceHealing.h"
#include "model/support/DrawingChecks.h"

namespace model {
namespace {

using namespace testing;
using Point = cgmath::Point3<double>;
using Vector = cgmath::Vector3<double>;
using Point2 = cgmath::Point2<double>;

// A plane of the drawing: 2D (x, y) maps to origin + x·X + y·Y, y ≥ 0 only where a fold
// shares its y = 0 line with the next frame.
struct Frame {
  Point origin;
  Vector x, y;
  double scale;  // size of the drawing area
  Point At(const Point2& p) const { return origin + p.x * x + p.y * y; }
  Vector Normal() const { return cgmath::Cross(x, y); }
};

struct Surface {
  const char* name;
  std::vector<Frame> frames;
};

std::vector<Surface> Surfaces() {
  const double c = std::cos(0.7), s = std::sin(0.7);
  const double f = std::cos(1.1), g = std::sin(1.1);
  return {
      {"xy plane", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10.0}}},
      {"tilted plane", {{{1, -2, 3}, {c, 0, s}, {-s * 0.6, 0.8, c * 0.6}, 10.0}}},
      {"fold", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 10.0}, {{0, 0, 0}, {1, 0, 0}, {0, f, g}, 10.0}}},
      {"wall", {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, 30.0}}},
      {"far xy plane", {{{9e6, 9e6, 0}, {1, 0, 0}, {0, 1, 0}, 1e6}}},
  };
}

// Plain points lie on the grid, at drawn ends, on drawn segments or anywhere; near points
// also lie 1e-10 to 2e-9 beside drawn ends and segments; off-plane points are near points
// of which those anywhere lie up to 4e-9 off the drawing's plane half the time.
enum class Points { Plain, NearCoincident, OffPlane };

class RandomDrawing {
 public:
  RandomDrawing(unsigned seed, const Surface& surface, Points points)
      : random_(seed), points_(points), frames_(surface.frames), segments_(frames_.size()) {}

  void Run(int steps) {
    const int failures = FailureCount();
    for (int step = 0; step < steps; ++step) {
      const int kind = Uniform(0, 99);
      SCOPED_TRACE(fmt::format("step {} kind {}", step, kind));
      if (kind < 65) {
        DrawSegment();
      } else if (kind < 77) {
        DrawLoop();
      } else if (kind < 85) {
        EraseEdge();
      } else if (kind < 90) {
        MakeAllFaces();
      } else if (kind < 95) {
        IntersectAllFaces();
      } else {
        UndoLast();
      }
      if (FailureCount() > failures) {
        std::string text;
        for (const std::string& line : history_) text += line + "\n";
        ADD_FAILURE() << "steps so far:\n" << text;
        return;
      }
    }
  }

 private:
  int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  double Real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }

  // 1e-10 to 2e-9, in a random direction of the frame's plane, sometimes with a part off it.
  Vector NearOffset(const Frame& frame) {
    const double length = Real(1e-10, 2e-9);
    const double angle = Real(0.0, 6.283185307179586);
    Vector offset = length * (std::cos(angle) * frame.x + std::sin(angle) * frame.y);
    if (Uniform(0, 4) == 0) offset += Real(-1e-9, 1e-9) * frame.Normal();
    return offset;
  }

  Point2 GridPoint(const Frame& frame) {
    const double step = frame.scale / 8.0;
    return {Uniform(0, 8) * step, Uniform(frames_.size() > 1 ? 0 : 0, 8) * step};
  }

  // A point of one frame: on the grid, at a drawn end, on a drawn segment, near either, or
  // anywhere.
  Point NextPoint(std::size_t k) {
    const Frame& frame = frames_[k];
    const std::vector<std::pair<Point2, Point2>>& drawn = segments_[k];
    const int kind = Uniform(0, 99);
    if (drawn.empty() || kind < 25) return frame.At(GridPoint(frame));
    const auto& [a, b] = drawn[static_cast<std::size_t>(Uniform(0, static_cast<int>(drawn.size()) - 1))];
    if (kind < 45) return frame.At(Uniform(0, 1) ? a : b);
    if (kind < 60) return frame.At(a + (Uniform(1, 3) / 4.0) * (b - a));
    const bool near = points_ != Points::Plain;
    if (kind < 72) return frame.At(Uniform(0, 1) ? a : b) + (near ? NearOffset(frame) : Vector{0, 0, 0});
    if (kind < 84) {
      const Point on = frame.At(a + Real(0.0, 1.0) * (b - a));
      return near ? on + NearOffset(frame) : on;
    }
    const Point anywhere = frame.At({Real(0.0, frame.scale), Real(0.0, frame.scale)});
    if (points_ == Points::OffPlane && Uniform(0, 1) == 0) return anywhere + Real(-4e-9, 4e-9) * frame.Normal();
    return anywhere;
  }

  // Kept in frame coordinates for the next points; near points land on their base.
  void Remember(std::size_t k, const Point& a, const Point& b) {
    const Frame& frame = frames_[k];
    auto flat = [&](const Point& p) {
      const Vector d = p - frame.origin;
      return Point2{cgmath::Dot(d, frame.x), cgmath::Dot(d, frame.y)};
    };
    segments_[k].push_back({flat(a), flat(b)});
  }

  void Draw(std::size_t k, const std::vector<std::pair<Point, Point>>& segments) {
    SCOPED_TRACE(fmt::format("plane {}", k));
    std::string text;
    for (const auto& [a, b] : segments) {
      text += fmt::format("({:.17g}, {:.17g}, {:.17g})-({:.17g}, {:.17g}, {:.17g}) ", a.x, a.y, a.z, b.x, b.y, b.z);
    }
    SCOPED_TRACE(text);
    history_.push_back(fmt::format("draw plane {}: {}", k, text));
    const bool fill = Uniform(0, 5) != 0;
    if (!fill) history_.back() += "(fill off)";
    const auto drawn = model_.Draw(segments, fill);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message;
    for (const auto& [a, b] : segments) Remember(k, a, b);
  }

  void DrawSegment() {
    const std::size_t k = static_cast<std::size_t>(Uniform(0, static_cast<int>(frames_.size()) - 1));
    const Frame& frame = frames_[k];
    Point a = NextPoint(k);
    Point b = NextPoint(k);
    if (Uniform(0, 3) == 0 && !segments_[k].empty()) {
      // A line ending on a drawn segment at a shallow angle.
      const auto& [p, q] =
          segments_[k][static_cast<std::size_t>(Uniform(0, static_cast<int>(segments_[k].size()) - 1))];
      const Point2 end = p + Real(0.1, 0.9) * (q - p);
      const cgmath::Vector2<double> along = q - p;
      const double slope = std::pow(10.0, Real(-6.0, -2.0));
      const cgmath::Vector2<double> side{-along.y * slope, along.x * slope};
      const Point2 start = end - Real(0.2, 0.8) * along + (Uniform(0, 1) ? 1.0 : -1.0) * Real(0.2, 0.8) * side;
      a = frame.At(start);
      b = frame.At(end);
    }
    if (!(cgmath::Distance(a, b) > 1e-6 * frame.scale)) return;
    Draw(k, {{a, b}});
  }

  void DrawLoop() {
    const std::size_t k = static_cast<std::size_t>(Uniform(0, static_cast<int>(frames_.size()) - 1));
    const int corners = Uniform(3, 5);
    std::vector<Point> points;
    for (int i = 0; i < corners; ++i) points.push_back(NextPoint(k));
    std::vector<std::pair<Point, Point>> segments;
    for (int i = 0; i < corners; ++i) {
      const Point& a = points[static_cast<std::size_t>(i)];
      const Point& b = points[static_cast<std::size_t>((i + 1) % corners)];
      if (!(cgmath::Distance(a, b) > 1e-6 * frames_[k].scale)) return;
      segments.push_back({a, b});
    }
    Draw(k, segments);
  }

  std::vector<EntityId> LiveEdges() { return LiveListIds(model_.State(), 0, detail::ContextList::Edges); }

  void EraseEdge() {
    const std::vector<EntityId> edges = LiveEdges();
    if (edges.empty()) return;
    const EntityId edge = edges[static_cast<std::size_t>(Uniform(0, static_cast<int>(edges.size()) - 1))];
    SCOPED_TRACE(fmt::format("erasing edge {}", edge.GetValue()));
    const auto& data = std::get<detail::EdgeData>(model_.State().RecordAt(edge).payload);
    const Point a = VertexPosition(model_.State(), data.start);
    const Point b = VertexPosition(model_.State(), data.end);
    history_.push_back(fmt::format("erase edge {}: ({:.17g}, {:.17g}, {:.17g})-({:.17g}, {:.17g}, {:.17g})",
                                   edge.GetValue(), a.x, a.y, a.z, b.x, b.y, b.z));
    const auto erased = model_.Step([&](ModelOperation& operation) {
      const std::vector<EntityId> list{edge};
      return detail::HealFacesAfterErase(model_.GetModel().State(), 0, operation.Serial(), list);
    });
    ASSERT_TRUE(erased.has_value()) << erased.error().message;
  }

  void MakeAllFaces() {
    std::vector<Edge> edges;
    for (EntityId id : LiveEdges()) edges.emplace_back(model_.GetModel().State(), id);
    if (edges.empty()) return;
    SCOPED_TRACE("making faces");
    history_.push_back("make faces");
    const auto made = model_.Step([&](ModelOperation& operation) { return model_.Root().MakeFaces(operation, edges); });
    ASSERT_TRUE(made.has_value()) << made.error().message;
    for (const Face& face : *made) EXPECT_TRUE(face.IsValid()) << "face " << face.Id().GetValue();
  }

  void IntersectAllFaces() {
    std::vector<FaceOccurrence> faces;
    for (EntityId id : LiveListIds(model_.State(), 0, detail::ContextList::Faces)) {
      faces.push_back({Face(model_.GetModel().State(), id), cgmath::Affine3<double>::Identity(), 0});
    }
    if (faces.empty()) return;
    SCOPED_TRACE("intersecting faces");
    history_.push_back("intersect faces");
    const auto edges =
        model_.Step([&](ModelOperation& operation) { return model_.Root().IntersectFaces(operation, faces, faces); });
    ASSERT_TRUE(edges.has_value()) << edges.error().message;
    for (const Edge& edge : *edges) EXPECT_TRUE(edge.IsValid());
  }

  void UndoLast() {
    if (!model_.GetModel().CanUndo()) return;
    SCOPED_TRACE("undo");
    history_.push_back("undo");
    ASSERT_TRUE(model_.GetModel().Undo().has_value());
    ExpectSound(model_.State());
  }

  std::mt19937 random_;
  Points points_;
  std::vector<Frame> frames_;
  std::vector<std::vector<std::pair<Point2, Point2>>> segments_;
  CheckedModel model_;
  std::vector<std::string> history_;
};

unsigned SeedCount(unsigned fallback) {
  if (const char* text = std::getenv("PLENORA_DRAWING_SEEDS"))
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  return fallback;
}

unsigned FirstSeed() {
  if (const char* text = std::getenv("PLENORA_DRAWING_FIRST_SEED"))
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  return 1;
}

bool SurfaceKept(const Surface& surface) {
  const char* name = std::getenv("PLENORA_DRAWING_SURFACE");
  return name == nullptr || std::string(name) == surface.name;
}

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
  };
  for (const Row& row : rows) {
    for (const Surface& surface : Surfaces()) {
      if (row.surface != nullptr && std::string(surface.name) != row.surface) continue;
      SCOPED_TRACE(fmt::format("{} seed {}", surface.name, row.seed));
      RandomDrawing drawing(row.seed, surface, row.points);
      drawing.Run(30);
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
