// The candidate planes of a new segment: the edges at its vertices and along its line past its
// ends, one candidate per plane taken by falling spread, each oriented and ordered by the
// lowest-id edge of the context that lies in it.
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "model/src/geometry/PlanarMeasures.h"
#include "model/support/TopologySupport.h"

namespace model {
namespace {

using namespace topology_testing;
using Vector = cgmath::Vector3<double>;

constexpr double kPi = 3.14159265358979323846;

// The stage's planes for the segment A–B, already an edge of the root context; nothing is
// written (the stage's writer is never committed).
std::vector<detail::Plane> CandidatesOf(TopologyModel& m, EntityId segment, const Point& a,
                                        const Point& b) {
  auto operation = m.GetModel().BeginOperation("planes");
  EXPECT_TRUE(operation.has_value());
  const std::shared_ptr<ModelState> state = m.GetModel().State();
  const detail::SplitFacesOptions options;
  detail::SplitFacesState split(state, 0, a, b, options);
  split.new_edges = {segment};
  detail::FindCandidatePlanes(split);
  return split.planes;
}

Vector UnitNormal(const Point& a, const Point& b, const Point& s, const Point& e) {
  const Vector n = cgmath::Cross(b - a, e - s);
  return n / cgmath::Length(n);
}

void ExpectPlane(const detail::Plane& plane, const Point& a, const Vector& normal) {
  EXPECT_EQ(plane.origin, a);
  EXPECT_NEAR(plane.xAxis.x, 1.0, 1e-15);
  EXPECT_NEAR(plane.normal.x, normal.x, 1e-12);
  EXPECT_NEAR(plane.normal.y, normal.y, 1e-12);
  EXPECT_NEAR(plane.normal.z, normal.z, 1e-12);
}

// A chain along the x axis with the segment (0,0,0)–(1,0,0) in it; an edge at the chain's far
// end that only the walk along the line reaches; a fan of twelve edges around the line at
// (-1,0,0); edges of the z = 0 plane, the first of all made far away. Twelve planes in all,
// so that more of them are founded than the stage picks one by one.
TEST(CandidatePlanes, FollowTheLineAndRunInTheOrderOfTheirLowestEdges) {
  for (const bool reversedFirst : {false, true}) {
    SCOPED_TRACE(reversedFirst ? "first edge reversed" : "first edge forward");
    TopologyModel m;
    const Point a = P(0, 0);
    const Point b = P(1, 0);
    EntityId segment;
    // (start, end) of the lowest-id edge of each plane, in the order made.
    std::vector<std::pair<Point, Point>> lowest;
    m.Setup([&] {
      const Point s = reversedFirst ? P(11, 7) : P(10, 5);
      const Point e = reversedFirst ? P(10, 5) : P(11, 7);
      m.EdgeBetween(s, e);
      lowest.push_back({s, e});
      for (int x = -3; x < 3; ++x) {
        const EntityId piece = m.EdgeBetween(P(x, 0), P(x + 1, 0));
        if (x == 0) segment = piece;
      }
      m.EdgeBetween(P(-3, 0), P(-3, 0, 2));
      lowest.push_back({P(-3, 0), P(-3, 0, 2)});
      // Wider than the edges above but never the lowest of their planes: they define those
      // candidates and must not orient them.
      m.EdgeBetween(P(2, 0), P(2, -3));
      m.EdgeBetween(P(-1, 0), P(-1, 0, -3));
      for (int i = 1; i <= 11; ++i) {
        if (i == 6) continue;  // the x–z plane, made above
        const double angle = i * kPi / 12.0;
        const Point far = P(-1, (1.0 + 0.1 * i) * std::cos(angle), (1.0 + 0.1 * i) * std::sin(angle));
        m.EdgeBetween(P(-1, 0), far);
        lowest.push_back({P(-1, 0), far});
      }
    });
    const std::vector<detail::Plane> planes = CandidatesOf(m, segment, a, b);
    ASSERT_EQ(planes.size(), lowest.size());
    for (std::size_t i = 0; i < planes.size(); ++i) {
      SCOPED_TRACE(i);
      ExpectPlane(planes[i], a, UnitNormal(a, b, lowest[i].first, lowest[i].second));
    }
  }
}

// An edge of spread 1 whose end lies 1e-10 off z = 0 tilts its own plane by 1e-10: the wide
// edge's far end lies 1e-7 off it. Taken first, the wide edge founds z = 0 and the short one
// joins it; taken by id, the short one would found a second candidate.
TEST(CandidatePlanes, AShortEdgeJoinsThePlaneOfAWiderEdgeItLiesIn) {
  for (const bool shortFirst : {true, false}) {
    SCOPED_TRACE(shortFirst ? "short edge made first" : "wide edge made first");
    TopologyModel m;
    const Point a = P(0, 0);
    const Point b = P(1, 0);
    EntityId segment;
    m.Setup([&] {
      segment = m.EdgeBetween(a, b);
      if (shortFirst) m.EdgeBetween(P(0, 0), P(0, 1, 1e-10));
      m.EdgeBetween(P(1, 0), P(1, 1000));
      if (!shortFirst) m.EdgeBetween(P(0, 0), P(0, 1, 1e-10));
    });
    const std::vector<detail::Plane> planes = CandidatesOf(m, segment, a, b);
    ASSERT_EQ(planes.size(), 1u);
    EXPECT_EQ(planes[0].normal, (Vector{0, 0, 1}));
  }
}

TEST(CandidatePlanes, NoneWhereEveryEdgeRunsAlongTheLine) {
  TopologyModel m;
  EntityId segment;
  m.Setup([&] {
    for (int x = -2; x < 3; ++x) {
      const EntityId piece = m.EdgeBetween(P(x, 0), P(x + 1, 0));
      if (x == 0) segment = piece;
    }
    m.EdgeBetween(P(5, 1), P(6, 2));  // in the z = 0 plane but far from the line
  });
  EXPECT_TRUE(CandidatesOf(m, segment, P(0, 0), P(1, 0)).empty());
}

// A chain along the x axis through the segment (0,0,0)–(1,0,0) with an edge in z = 0 at its
// far end, then, one step at a time: an edge in the x–z plane at the chain's other end, and
// the first far edge's end moved 0.1 out of z = 0 (its plane then still holds its start
// within the tolerance when the line tilts by 2e-9). Every step is its own committed
// operation.
struct ChainModel {
  TopologyModel m;
  EntityId segment;
};

// Step 1 or 2 of the edits above.
void EditChain(TopologyModel& m, int step) {
  m.Setup([&] {
    if (step == 1) {
      m.EdgeBetween(P(-2, 0), P(-2, 0, 1));
    } else {
      const EntityId far = m.Vertex(P(3, 1));
      detail::MutationWriter writer(m.State());
      writer.Modify(far).As<detail::VertexData>().position = P(3, 1, 0.1);
      writer.Commit();
    }
  });
}

void BuildChain(ChainModel& chain, int steps) {
  TopologyModel& m = chain.m;
  m.Setup([&] {
    for (int x = -2; x < 3; ++x) {
      const EntityId piece = m.EdgeBetween(P(x, 0), P(x + 1, 0));
      if (x == 0) chain.segment = piece;
    }
    m.EdgeBetween(P(3, 0), P(3, 1));
  });
  for (int step = 1; step <= steps; ++step) EditChain(m, step);
}

bool SamePlanes(const std::vector<detail::Plane>& x, const std::vector<detail::Plane>& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].origin != y[i].origin || x[i].normal != y[i].normal || x[i].xAxis != y[i].xAxis ||
        x[i].yAxis != y[i].yAxis) {
      return false;
    }
  }
  return true;
}

// The stage asked again and again from the same vertices along one line, between edits of the
// chain far from the segment and with a line that leaves the chain, answers each time as it
// does in a model built afresh to the same state.
TEST(CandidatePlanes, AskedAgainAlongTheSameChainTheyFollowEveryEditAndTheLine) {
  const Point a = P(0, 0);
  const Point b = P(1, 0);
  // Off the chain's line by 2e-9 at x = 1: the walk stops at the segment's ends.
  const Point tilted = P(1, 2e-9);
  std::vector<std::vector<detail::Plane>> expected;
  std::vector<std::vector<detail::Plane>> expectedTilted;
  // Each the first walk in a model of its own.
  for (int steps = 0; steps <= 2; ++steps) {
    ChainModel fresh;
    BuildChain(fresh, steps);
    expected.push_back(CandidatesOf(fresh.m, fresh.segment, a, b));
    ChainModel freshTilted;
    BuildChain(freshTilted, steps);
    expectedTilted.push_back(CandidatesOf(freshTilted.m, freshTilted.segment, a, tilted));
  }
  ASSERT_EQ(expected[0].size(), 1u);
  ASSERT_EQ(expected[1].size(), 2u);
  ASSERT_EQ(expected[2].size(), 2u);
  EXPECT_FALSE(SamePlanes(expected[1], expected[2]));
  // The far edges lie beyond where the tilted line leaves the chain.
  EXPECT_LT(expectedTilted[1].size(), expected[1].size());
  EXPECT_LT(expectedTilted[2].size(), expected[2].size());

  ChainModel edited;
  BuildChain(edited, 0);
  for (int steps = 0; steps <= 2; ++steps) {
    SCOPED_TRACE(steps);
    if (steps > 0) {
      edited.m.Setup([&] {});  // an operation that changes nothing in between
      EditChain(edited.m, steps);
    }
    // Each round starts right after the last round's walk along the same line and its edit.
    EXPECT_TRUE(SamePlanes(CandidatesOf(edited.m, edited.segment, a, b), expected[steps]));
    EXPECT_TRUE(SamePlanes(CandidatesOf(edited.m, edited.segment, a, b), expected[steps]));
    EXPECT_TRUE(SamePlanes(CandidatesOf(edited.m, edited.segment, a, tilted), expectedTilted[steps]));
    EXPECT_TRUE(SamePlanes(CandidatesOf(edited.m, edited.segment, a, b), expected[steps]));
  }
}

}  // namespace
}  // namespace model

namespace model {
namespace {

using namespace topology_testing;

// The candidates `planes` oriented and ordered by a walk over the context's whole edge list:
// each turned to the first edge that lies in it and is not parallel to the segment, and kept
// in the order of those edges.
std::vector<detail::Plane> OrientedByWalk(const detail::SplitFacesState& split,
                                          std::vector<detail::Plane> planes) {
  std::vector<std::pair<EntityId, detail::Plane>> kept;
  for (detail::Plane plane : planes) {
    for (EntityId id : split.contents->edges) {
      if (!detail::EdgeLiesInPlane(split, plane, id)) continue;
      const std::optional<detail::Plane> own = detail::PlaneThroughSegmentAndEdge(split, id);
      if (!own) continue;
      if (cgmath::Dot(own->normal, plane.normal) < 0.0) {
        plane.normal = -plane.normal;
        plane.yAxis = -plane.yAxis;
      }
      kept.push_back({id, plane});
      break;
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<detail::Plane> result;
  for (const auto& [id, plane] : kept) result.push_back(plane);
  return result;
}

// Points of a 4 x 4 x 4 lattice, each on the lattice or lifted off it in z by a little less or
// a little more than the tolerance, so that many edges share planes and some lie just inside or
// just outside them.
Point LatticePoint(std::mt19937& random) {
  std::uniform_int_distribution<int> coordinate(0, 3);
  static constexpr double kLifts[] = {0.0, 0.0, 0.9e-9, -0.9e-9, 1.1e-9};
  std::uniform_int_distribution<std::size_t> lift(0, std::size(kLifts) - 1);
  const double x = coordinate(random);
  const double y = coordinate(random);
  const double z = coordinate(random) + kLifts[lift(random)];
  return P(x, y, z);
}

// Draws edges, erases some, moves vertices, undoes and redoes; after every step, for random
// segments and planes through them (most holding edges of the context, some flipped, some
// holding none), the candidates come out oriented and ordered as the walk over the whole edge
// list gives them. The ids run past several blocks of the boxes, and undone steps leave
// holes in them.
TEST(CandidatePlanes, OrientedAsAWalkOverTheWholeEdgeListOrientsThem) {
  std::mt19937 random(20240611);
  TopologyModel m;
  std::size_t planesKept = 0;
  std::size_t planesDropped = 0;
  const auto check = [&](int round) {
    SCOPED_TRACE(round);
    auto operation = m.GetModel().BeginOperation("planes");
    ASSERT_TRUE(operation.has_value());
    const std::shared_ptr<ModelState> state = m.GetModel().State();
    const std::vector<EntityId> edges = LiveIds(*state, detail::ContextList::Edges);
    if (edges.empty()) return;
    std::uniform_int_distribution<std::size_t> anyEdge(0, edges.size() - 1);
    std::bernoulli_distribution flip(0.5);
    for (int trial = 0; trial < 12; ++trial) {
      const Point a = LatticePoint(random);
      Point b = LatticePoint(random);
      if (cgmath::Distance(a, b) < 0.5) b = b + Vector{0.5, 0.25, 0.0};
      const detail::SplitFacesOptions options;
      detail::SplitFacesState split(state, 0, a, b, options);
      std::vector<detail::Plane> planes;
      for (int k = 0; k < 8; ++k) {
        std::optional<detail::Plane> plane = detail::PlaneThroughSegmentAndEdge(split, edges[anyEdge(random)]);
        if (!plane) continue;
        if (flip(random)) {
          plane->normal = -plane->normal;
          plane->yAxis = -plane->yAxis;
        }
        planes.push_back(*plane);
      }
      // A plane through the line tilted away from every lattice plane.
      if (std::optional<detail::Plane> tilted = detail::MakePlane(a, b - a, Vector{0.3, 0.7, 0.11})) {
        planes.push_back(*tilted);
      }
      const std::vector<detail::Plane> expected = OrientedByWalk(split, planes);
      split.planes = planes;
      detail::OrientCandidatePlanes(split);
      ASSERT_TRUE(SamePlanes(split.planes, expected)) << "trial " << trial;
      planesKept += expected.size();
      planesDropped += planes.size() - expected.size();
    }
  };
  for (int round = 0; round < 14; ++round) {
    m.Setup([&] {
      for (int i = 0; i < 50; ++i) {
        const Point a = LatticePoint(random);
        const Point b = LatticePoint(random);
        if (a != b) m.EdgeBetween(a, b);
      }
      detail::MutationWriter writer(m.State());
      std::vector<EntityId> edges = LiveIds(m.State(), detail::ContextList::Edges);
      std::shuffle(edges.begin(), edges.end(), random);
      for (std::size_t i = 0; i < std::min<std::size_t>(10, edges.size()); ++i) writer.DeleteEntity(edges[i]);
      // Moved vertices keep their edges, whose boxes must follow them.
      const std::vector<EntityId> vertices = LiveIds(m.State(), detail::ContextList::Vertices);
      std::uniform_int_distribution<std::size_t> anyVertex(0, vertices.size() - 1);
      for (int i = 0; i < 6; ++i) {
        const EntityId vertex = vertices[anyVertex(random)];
        writer.Modify(vertex).As<detail::VertexData>().position =
            LatticePoint(random) + Vector{0.0, 0.0, 4.0};
      }
      writer.Commit();
    });
    check(round);
    if (round % 3 == 2) {
      ASSERT_TRUE(m.GetModel().Undo().has_value());
      check(round);
      ASSERT_TRUE(m.GetModel().Undo().has_value());
      check(round);
      ASSERT_TRUE(m.GetModel().Redo().has_value());
      check(round);
    }
  }
  // The cases were not vacuous: most planes found their edge, some found none.
  EXPECT_GT(planesKept, 200u);
  EXPECT_GT(planesDropped, 20u);
}

}  // namespace
}  // namespace model
