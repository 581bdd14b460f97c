// Planar region discovery over arrangements of edges: regions, nesting and holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "model/src/state/History.h"
#include "model/src/state/ModelState.h"
#include "model/src/state/MutationWriter.h"
#include "model/src/geometry/PlanarPrimitives.h"
#include "model/src/geometry/PlanarRegions.h"
#include "model/src/validation/FaceHoleValidation.h"

namespace model::detail {
namespace {

using P2 = cgmath::Point2<double>;
using P3 = cgmath::Point3<double>;

// An arrangement built by hand: vertices by name, edges in input order.
class Arrangement {
 public:
  Arrangement& Vertex(const std::string& name, double x, double y) {
    const EntityId id(100 + vertices_.size());
    vertices_[name] = {id, P3{x, y, 0}};
    return *this;
  }
  Arrangement& Edge(const std::string& from, const std::string& to) {
    const auto& [a, pa] = vertices_.at(from);
    const auto& [b, pb] = vertices_.at(to);
    edges_.push_back({EntityId(1000 + edges_.size()), a, b, pa, pb});
    return *this;
  }
  // A closed chain of new vertices named prefix0, prefix1, ...
  Arrangement& Loop(const std::string& prefix, std::vector<P2> points) {
    for (std::size_t i = 0; i < points.size(); ++i) Vertex(prefix + std::to_string(i), points[i].x, points[i].y);
    for (std::size_t i = 0; i < points.size(); ++i) {
      Edge(prefix + std::to_string(i), prefix + std::to_string((i + 1) % points.size()));
    }
    return *this;
  }
  std::vector<PlanarRegion> Discover() const { return DiscoverPlanarRegions(edges_, XyPlane()); }
  static EntityId EdgeId(std::size_t k) { return EntityId(1000 + k); }
  const std::vector<ArrangementEdge>& edges() const { return edges_; }

  static Plane XyPlane() { return *MakePlane({0, 0, 0}, {1, 0, 0}, {0, 1, 0}); }

 private:
  std::map<std::string, std::pair<EntityId, P3>> vertices_;
  std::vector<ArrangementEdge> edges_;
};

std::vector<P2> Square(double x, double y, double size) {
  return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

struct ExpectedRegion {
  double area;
  std::size_t edgeCount;
  std::optional<std::size_t> parent;
  std::vector<std::size_t> holeEdgeCounts;
};

struct Case {
  const char* name;
  Arrangement arrangement;
  std::vector<ExpectedRegion> regions;
};

// Every region must be a closed counter-clockwise walk over the given edges whose points are
// the entering vertices, with its interior point inside; every hole a closed clockwise walk.
void ExpectWellFormed(const Arrangement& arrangement, const PlanarRegion& region) {
  std::map<EntityId, const ArrangementEdge*> byId;
  for (const ArrangementEdge& e : arrangement.edges()) byId[e.edge] = &e;
  auto walk = [&](const EdgeLoop& loop, std::vector<P2>* points) {
    ASSERT_EQ(loop.edges.size(), loop.reversed.size());
    ASSERT_FALSE(loop.edges.empty());
    for (std::size_t k = 0; k < loop.edges.size(); ++k) {
      const ArrangementEdge& e = *byId.at(loop.edges[k]);
      const ArrangementEdge& next = *byId.at(loop.edges[(k + 1) % loop.edges.size()]);
      const EntityId exit = loop.reversed[k] ? e.start : e.end;
      const EntityId nextEntry = loop.reversed[(k + 1) % loop.edges.size()] ? next.end : next.start;
      EXPECT_EQ(exit, nextEntry) << "loop breaks after edge " << k;
      const P3& entry = loop.reversed[k] ? e.endPosition : e.startPosition;
      if (points) points->push_back({entry.x, entry.y});
    }
  };
  std::vector<P2> points;
  walk(region.boundary, &points);
  EXPECT_EQ(points, region.points);
  EXPECT_GT(region.area, 0.0);
  EXPECT_DOUBLE_EQ(region.area, SignedArea2D(region.points));
  EXPECT_TRUE(PointInPolygon2D(region.points, region.interiorPoint));
  for (const EdgeLoop& hole : region.holes) {
    std::vector<P2> holePoints;
    walk(hole, &holePoints);
    EXPECT_LT(SignedArea2D(holePoints), 0.0);
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"square", Arrangement().Loop("a", Square(0, 0, 1)), {{1.0, 4, {}, {}}}});
  cases.push_back({"square with a hole",
                   Arrangement().Loop("a", Square(0, 0, 4)).Loop("b", Square(1, 1, 2)),
                   {{16.0, 4, {}, {4}}, {4.0, 4, 0, {}}}});
  cases.push_back({"island in a hole in a square",
                   Arrangement().Loop("a", Square(0, 0, 6)).Loop("b", Square(1, 1, 4)).Loop("c", Square(2, 2, 2)),
                   {{36.0, 4, {}, {4}}, {16.0, 4, 0, {4}}, {4.0, 4, 1, {}}}});
  cases.push_back({"two squares sharing an edge",
                   Arrangement()
                       .Vertex("a", 0, 0).Vertex("b", 1, 0).Vertex("c", 2, 0)
                       .Vertex("d", 2, 1).Vertex("e", 1, 1).Vertex("f", 0, 1)
                       .Edge("a", "b").Edge("b", "c").Edge("c", "d").Edge("d", "e")
                       .Edge("e", "f").Edge("f", "a").Edge("b", "e"),
                   {{1.0, 4, {}, {}}, {1.0, 4, {}, {}}}});
  cases.push_back({"T-junction splitting a rectangle",
                   Arrangement()
                       .Vertex("a", 0, 0).Vertex("b", 1, 0).Vertex("c", 2, 0)
                       .Vertex("d", 2, 1).Vertex("e", 1, 1).Vertex("f", 0, 1)
                       .Edge("a", "b").Edge("b", "c").Edge("c", "d").Edge("d", "f")
                       .Edge("f", "a").Edge("b", "e"),
                   // The stem ends at e on the top edge, which is not split there: e is
                   // dangling, so the stem is a bridge and the rectangle stays whole.
                   {{2.0, 5, {}, {}}}});
  cases.push_back({"T-junction with the top split",
                   Arrangement()
                       .Vertex("a", 0, 0).Vertex("b", 1, 0).Vertex("c", 2, 0)
                       .Vertex("d", 2, 1).Vertex("e", 1, 1).Vertex("f", 0, 1)
                       .Edge("a", "b").Edge("b", "c").Edge("c", "d").Edge("d", "e")
                       .Edge("e", "f").Edge("f", "a").Edge("e", "b"),
                   {{1.0, 4, {}, {}}, {1.0, 4, {}, {}}}});
  cases.push_back({"collinear overlapping edge from a corner",
                   Arrangement().Loop("a", Square(0, 0, 1)).Vertex("m", 0.5, 0).Edge("a0", "m"),
                   {{1.0, 4, {}, {}}}});
  cases.push_back({"duplicate edge between two vertices",
                   Arrangement().Loop("a", Square(0, 0, 1)).Edge("a0", "a1"),
                   {{1.0, 4, {}, {}}}});
  cases.push_back({"dangling edges inward and outward",
                   Arrangement()
                       .Loop("a", Square(0, 0, 1))
                       .Vertex("in", 0.5, 0.5).Vertex("out", 2, 2).Vertex("out2", 3, 2)
                       .Edge("a0", "in").Edge("a2", "out").Edge("out", "out2"),
                   {{1.0, 4, {}, {}}}});
  cases.push_back({"two squares joined by a bridge",
                   Arrangement().Loop("a", Square(0, 0, 1)).Loop("b", Square(3, 0, 1)).Edge("a1", "b0"),
                   {{1.0, 4, {}, {}}, {1.0, 4, {}, {}}}});
  cases.push_back({"square divided by a diagonal",
                   Arrangement().Loop("a", Square(0, 0, 1)).Edge("a0", "a2"),
                   {{0.5, 3, {}, {}}, {0.5, 3, {}, {}}}});
  cases.push_back({"two squares touching at a corner inside a square",
                   Arrangement()
                       .Loop("o", Square(0, 0, 10))
                       .Vertex("p", 2, 2).Vertex("q", 4, 2).Vertex("r", 4, 4).Vertex("s", 2, 4)
                       .Vertex("t", 6, 4).Vertex("u", 6, 6).Vertex("v", 4, 6)
                       .Edge("p", "q").Edge("q", "r").Edge("r", "s").Edge("s", "p")
                       .Edge("r", "t").Edge("t", "u").Edge("u", "v").Edge("v", "r"),
                   {{100.0, 4, {}, {4, 4}}, {4.0, 4, 0, {}}, {4.0, 4, 0, {}}}});
  // The ring's face passes the shared corner twice; it is split there into its outline and
  // its hole rather than lost.
  cases.push_back({"hole touching the outline at a corner",
                   Arrangement()
                       .Loop("a", Square(0, 0, 4))
                       .Vertex("p", 2, 1).Vertex("q", 1, 2)
                       .Edge("a0", "p").Edge("p", "q").Edge("q", "a0"),
                   {{16.0, 4, {}, {3}}, {1.5, 3, 0, {}}}});
  cases.push_back({"corner vertices 0.5e-9 apart stay apart",
                   Arrangement().Loop("a", Square(0, 0, 1)).Loop("b", Square(1 + 0.5e-9, 0, 1)),
                   {{1.0, 4, {}, {}}, {1.0, 4, {}, {}}}});
  cases.push_back({"corner vertices 2e-9 apart stay apart",
                   Arrangement().Loop("a", Square(0, 0, 1)).Loop("b", Square(1 + 2e-9, 0, 1)),
                   {{1.0, 4, {}, {}}, {1.0, 4, {}, {}}}});
  cases.push_back({"corner made of two vertices 0.5e-9 apart",
                   Arrangement().Loop("a", {{0, 0}, {1, 0}, {1 + 0.5e-9, 0}, {1, 1}, {0, 1}}),
                   {{1.0 + 0.25e-9, 5, {}, {}}}});
  cases.push_back({"sliver 0.5e-9 high",
                   Arrangement().Loop("a", {{0, 0}, {1, 0}, {0.5, 0.5e-9}}), {}});
  cases.push_back({"sliver 4e-9 high",
                   Arrangement().Loop("a", {{0, 0}, {1, 0}, {0.5, 4e-9}}), {{2e-9, 3, {}, {}}}});
  cases.push_back({"square beside a loop through a NaN vertex",
                   Arrangement()
                       .Loop("a", Square(0, 0, 1))
                       .Loop("b", {{3, 0}, {4, 0}, {std::nan(""), 1}, {3.5, 2}, {3, 1}}),
                   {{1.0, 4, {}, {}}}});
  cases.push_back({"empty", Arrangement(), {}});
  return cases;
}

TEST(PlanarRegions, ArrangementTable) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<PlanarRegion> regions = c.arrangement.Discover();
    ASSERT_EQ(regions.size(), c.regions.size());
    for (std::size_t r = 0; r < regions.size(); ++r) {
      SCOPED_TRACE(r);
      const ExpectedRegion& expected = c.regions[r];
      EXPECT_NEAR(regions[r].area, expected.area, 1e-15 + expected.area * 1e-12);
      EXPECT_EQ(regions[r].boundary.edges.size(), expected.edgeCount);
      EXPECT_EQ(regions[r].parent, expected.parent);
      std::vector<std::size_t> holeCounts;
      for (const EdgeLoop& hole : regions[r].holes) holeCounts.push_back(hole.edges.size());
      EXPECT_EQ(holeCounts, expected.holeEdgeCounts);
      ExpectWellFormed(c.arrangement, regions[r]);
    }
  }
}

TEST(PlanarRegions, SquareRunsCounterClockwiseFromTheFirstHalfEdge) {
  const Arrangement square = Arrangement().Loop("a", Square(0, 0, 1));
  const std::vector<PlanarRegion> regions = square.Discover();
  ASSERT_EQ(regions.size(), 1U);
  const std::vector<EntityId> edges{Arrangement::EdgeId(0), Arrangement::EdgeId(1),
                                    Arrangement::EdgeId(2), Arrangement::EdgeId(3)};
  EXPECT_EQ(regions[0].boundary.edges, edges);
  EXPECT_EQ(regions[0].boundary.reversed, std::vector<bool>(4, false));
  EXPECT_EQ(regions[0].points, Square(0, 0, 1));
  EXPECT_EQ(regions[0].interiorPoint, (P2{0.5, 1e-7}));

  // The same square given clockwise is traced through its reversed half-edges.
  const Arrangement clockwise = Arrangement().Loop("a", {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
  const std::vector<PlanarRegion> again = clockwise.Discover();
  ASSERT_EQ(again.size(), 1U);
  EXPECT_EQ(again[0].boundary.reversed, std::vector<bool>(4, true));
  EXPECT_DOUBLE_EQ(again[0].area, 1.0);
}

TEST(PlanarRegions, RepeatedEdgesLieSideBySide) {
  // The bottom side exists twice, in either direction: the two copies must not cross at their
  // ends (that would pinch the square's cycle at a vertex and lose it). The later copy lies
  // inside, next to the square; the earlier one bounds the outside; their digon is dropped.
  for (const bool flipped : {false, true}) {
    SCOPED_TRACE(flipped);
    Arrangement twice = Arrangement().Loop("a", Square(0, 0, 1));
    if (flipped) {
      twice.Edge("a1", "a0");
    } else {
      twice.Edge("a0", "a1");
    }
    const std::vector<PlanarRegion> regions = twice.Discover();
    ASSERT_EQ(regions.size(), 1U);
    const std::vector<EntityId> edges{Arrangement::EdgeId(1), Arrangement::EdgeId(2),
                                      Arrangement::EdgeId(3), Arrangement::EdgeId(4)};
    EXPECT_EQ(regions[0].boundary.edges, edges);
    EXPECT_EQ(regions[0].boundary.reversed, (std::vector<bool>{false, false, false, flipped}));
    // Either way round the input order decides, so the result repeats exactly.
    EXPECT_EQ(twice.Discover()[0].boundary, regions[0].boundary);
  }
}

TEST(PlanarRegions, LongChainsStayOffTheCallStack) {
  // A square with a 100,000-edge chain (all bridges) hanging from a corner: the bridge search
  // walks the whole chain as one depth-first path, far deeper than a call stack allows.
  std::vector<ArrangementEdge> edges;
  const std::vector<P2> square = Square(-1, 0, 1);
  auto vertex = [](std::size_t i) { return EntityId(10 + i); };
  for (std::size_t i = 0; i < 4; ++i) {
    const P2 a = square[i];
    const P2 b = square[(i + 1) % 4];
    edges.push_back({EntityId(edges.size()), vertex(i), vertex((i + 1) % 4), {a.x, a.y, 0}, {b.x, b.y, 0}});
  }
  const std::size_t n = 100000;
  P3 previous{0, 0, 0};  // square corner 1
  for (std::size_t i = 1; i <= n; ++i) {
    const P3 next{static_cast<double>(i) * 1e-3, static_cast<double>(i % 2) * 1e-3, 0};
    edges.push_back({EntityId(edges.size()), i == 1 ? vertex(1) : vertex(3 + i), vertex(4 + i), previous, next});
    previous = next;
  }
  const std::vector<PlanarRegion> regions = DiscoverPlanarRegions(edges, Arrangement::XyPlane());
  ASSERT_EQ(regions.size(), 1U);
  EXPECT_DOUBLE_EQ(regions[0].area, 1.0);
  EXPECT_EQ(regions[0].boundary.edges.size(), 4U);
}

TEST(PlanarRegions, GridCellsNestNowhereAndHolesFindTheirHosts) {
  // A 30 x 30 grid of unit cells inside a frame: the frame's ring region holds the grid's
  // outside as its one hole; every cell's parent is the frame's inner square.
  Arrangement grid;
  const int n = 30;
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) grid.Vertex(std::to_string(x) + "," + std::to_string(y), x, y);
  }
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) {
      const std::string here = std::to_string(x) + "," + std::to_string(y);
      if (x < n) grid.Edge(here, std::to_string(x + 1) + "," + std::to_string(y));
      if (y < n) grid.Edge(here, std::to_string(x) + "," + std::to_string(y + 1));
    }
  }
  grid.Loop("frame", Square(-5, -5, n + 10));
  const std::vector<PlanarRegion> regions = grid.Discover();
  ASSERT_EQ(regions.size(), static_cast<std::size_t>(n * n + 1));
  std::size_t frame = regions.size();
  for (std::size_t r = 0; r < regions.size(); ++r) {
    if (regions[r].area > 2.0) frame = r;
  }
  ASSERT_LT(frame, regions.size());
  EXPECT_DOUBLE_EQ(regions[frame].area, (n + 10.0) * (n + 10.0));
  EXPECT_FALSE(regions[frame].parent);
  ASSERT_EQ(regions[frame].holes.size(), 1U);
  EXPECT_EQ(regions[frame].holes[0].edges.size(), static_cast<std::size_t>(4 * n));
  for (std::size_t r = 0; r < regions.size(); ++r) {
    if (r == frame) continue;
    EXPECT_NEAR(regions[r].area, 1.0, 1e-12);
    EXPECT_EQ(regions[r].parent, frame);
    EXPECT_TRUE(regions[r].holes.empty());
  }
}

TEST(PlanarRegions, ReadsEdgesFromAModelState) {
  ModelState state;
  state.history->active.emplace();
  MutationWriter writer(state);
  std::vector<EntityId> vertices;
  for (const P2& p : Square(0, 0, 2)) vertices.push_back(writer.CreateEntity(EntityKind::Vertex, VertexData{{p.x, p.y, 0}}));
  std::vector<EntityId> edges;
  for (std::size_t i = 0; i < 4; ++i) {
    EdgeData edge;
    edge.start = vertices[i];
    edge.end = vertices[(i + 1) % 4];
    edges.push_back(writer.CreateEntity(EntityKind::Edge, std::move(edge)));
  }
  const std::vector<PlanarRegion> regions = DiscoverPlanarRegions(state, edges, Arrangement::XyPlane());
  ASSERT_EQ(regions.size(), 1U);
  EXPECT_EQ(regions[0].boundary.edges, edges);
  EXPECT_DOUBLE_EQ(regions[0].area, 4.0);
  // An id that is not an edge is a caller's error and throws.
  const std::vector<EntityId> wrong{vertices[0]};
  EXPECT_THROW((void)DiscoverPlanarRegions(state, wrong, Arrangement::XyPlane()), std::bad_variant_access);
}

TEST(PlanarRegions, ReverseLoopInvertsOrderAndFlags) {
  EdgeLoop loop{{EntityId(1), EntityId(2), EntityId(3)}, {false, false, true}};
  ReverseLoop(loop);
  EXPECT_EQ(loop.edges, (std::vector<EntityId>{EntityId(3), EntityId(2), EntityId(1)}));
  EXPECT_EQ(loop.reversed, (std::vector<bool>{false, true, true}));
  EdgeLoop empty;
  ReverseLoop(empty);
  EXPECT_TRUE(empty.edges.empty());
}

// A hole whose edge runs 2e-9 from the middle of the outline's first edge: the interior point
// beside that edge lies between the two, not in the hole.
TEST(PlanarRegions, InteriorPointLiesOutsideTheHoles) {
  const std::vector<P2> hole{{1, 2e-9}, {3, 2e-9}, {2, 1}};
  const Arrangement arrangement = Arrangement().Loop("a", Square(0, 0, 4)).Loop("b", hole);
  const std::vector<PlanarRegion> regions = arrangement.Discover();
  const auto outer = std::find_if(regions.begin(), regions.end(), [](const PlanarRegion& r) { return !r.holes.empty(); });
  ASSERT_NE(outer, regions.end());
  EXPECT_TRUE(PointInPolygon2D(outer->points, outer->interiorPoint));
  EXPECT_FALSE(PointInPolygon2D(hole, outer->interiorPoint));
}

// A drawing in a wall where two vertices lie at one point of the plane, 1.17e-9 apart along
// its normal: one a corner of two regions, the other the middle of a chain that runs from the
// one region into the other there. The loop traced through them passes vertices twice and
// closes the outlines of both regions and a triangle that touches the smaller one's outline
// from inside; the triangle is a hole of the region it lies in, not of the larger one.
TEST(PlanarRegions, HolesOfALoopPassingVerticesTwiceGoToTheRegionTheyLieIn) {
  const std::map<std::uint64_t, P3> vertices = {
      {0, {4.2511957018199515, -1.1683454900066774e-09, 15.703705623006757}},
      {1, {22.5, 0, 7.5}},
      {3, {7.5, 0, 3.75}},
      {11, {17.456894821696508, 0, 26.133520377587502}},
      {12, {4.2511957018199524, 0, 15.703705623006757}},
      {14, {18.75, 0, 6.5625}},
      {24, {7.0699972391014487, -1.5463898107610759e-10, 5.3321594497830755}},
      {25, {2.8954112723065446, 0, 4.8924196226223531}},
      {41, {4.3147728023533656, 0, 15.753918593571775}},
      {42, {4.3038711308022588, 0, 15.670494820398172}},
      {43, {5.6916392186568814, 0, 26.290228650757946}},
      {51, {4.7218294182026455, 0, 15.406980494086017}},
      {52, {4.293525245481713, 0, 15.591324136690151}},
      {53, {9.1698476679381962, 0, 13.49253758470028}},
      {84, {4.3923246470428889, 0, 15.81516876795825}},
      {85, {4.3283618212026767, 0, 15.857906979281468}},
      {86, {5.1923578051201176, -9.4478779445706843e-10, 15.280608486633234}},
      {87, {5.51260585109583, 0, 15.066627498692684}},
      {88, {0, 0, 18.75}},
      {130, {3.7499999999999996, 0, 16.244352534354206}},
      {131, {3.75, 0, 26.25}},
      {132, {3.75, 0, 15}},
      {137, {4.1788878453410057, 0, 14.714074769772665}},
      {155, {4.3849295128744696, -1.1202517051349696e-09, 15.211643170958155}},
      {156, {4.8079844389408306, 0, 15.352661479646942}},
      {157, {4.8305544973851475, 0, 15.360184832461716}},
      {158, {4.9924813687953229, -7.0874655600003398e-10, 15.41416045626511}},
      {159, {4.237486683520701, 0, 15.162495561173566}},
      {160, {26.25, 0, 22.5}},
      {161, {4.9366644453857766, -1.0055235785149987e-09, 15.395554815128595}},
  };
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> ends = {
      {1, 14}, {14, 3}, {3, 24}, {14, 24}, {24, 25}, {41, 12}, {12, 42}, {53, 1}, {42, 51}, {52, 42}, {52, 51},
      {11, 84}, {84, 41}, {41, 85}, {85, 43}, {86, 53}, {87, 53}, {87, 86}, {84, 85}, {85, 130}, {130, 88},
      {131, 130}, {130, 132}, {25, 137}, {132, 137}, {24, 155}, {155, 0}, {51, 156}, {156, 14}, {0, 161},
      {161, 86}, {51, 157}, {157, 87}, {86, 158}, {158, 84}, {137, 159}, {160, 158}, {158, 161}, {161, 157},
      {157, 156}, {156, 155}, {155, 159}, {159, 132}};
  std::vector<ArrangementEdge> edges;
  for (const auto& [a, b] : ends) {
    edges.push_back({EntityId(1000 + edges.size()), EntityId(a), EntityId(b), vertices.at(a), vertices.at(b)});
  }
  const Plane wall = *MakePlane({26.25, 0, 22.5}, {-3, 0, -1}, {-1, 0, 3});
  const std::vector<PlanarRegion> regions = DiscoverPlanarRegions(edges, wall);
  std::size_t holes = 0;
  for (const PlanarRegion& region : regions) {
    for (const EdgeLoop& hole : region.holes) {
      std::vector<P2> points;
      for (std::size_t k = 0; k < hole.edges.size(); ++k) {
        const ArrangementEdge& e = edges[hole.edges[k].GetValue() - 1000];
        points.push_back(wall.Project(hole.reversed[k] ? e.endPosition : e.startPosition));
      }
      EXPECT_FALSE(LoopHasSampleIn(points, region.points, LoopSide::Outside))
          << "a hole of " << hole.edges.size() << " edges outside its region of area " << region.area;
      ++holes;
    }
  }
  EXPECT_GT(holes, 0U);
}

}  // namespace
}  // namespace model::detail
