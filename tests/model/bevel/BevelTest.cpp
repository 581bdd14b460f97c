// Bevelling through the public entry points: every applied row is validated, undone to the
// exact dump and redone by the step runner, and its solid must stay closed with the analytic
// volume; every refusal must leave the dump exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "model/Bevel.h"
#include "model/support/BevelSupport.h"

namespace model::bevel_testing {
namespace {

using edit_testing::ExactDump;

// The volume a fillet of radius r in n strips removes from a right-angled edge per unit of
// length: the corner square less the n triangles of the polygon round the arc's centre.
double FilletLoss(double r, int n) { return r * r * (1.0 - 0.5 * n * std::sin(std::numbers::pi / 2.0 / n)); }

// Counts faces with a single loop of three points. A triangle with a hole has a second loop and is
// left out, as is a triangular shape with an extra point on one side.
std::size_t TriangleFaces(TopologyModel& m) {
  std::size_t count = 0;
  for (EntityId face : topology_testing::LiveIds(m.State(), detail::ContextList::Faces)) {
    const auto loops = detail::FaceLoopPoints(m.State(), face, Transform::Identity());
    if (loops.size() == 1 && loops.front().size() == 3) ++count;
  }
  return count;
}

std::size_t SoftSmoothEdges(TopologyModel& m) {
  std::size_t count = 0;
  // Both flags are required, so an edge that is soft but not smooth does not count. The
  // conditional applies to the whole conjunction, which adds one or zero.
  for (const Edge& edge : m.Root().Edges()) count += edge.IsSoft() && edge.IsSmooth() ? 1 : 0;
  return count;
}

// Runs one bevel on the cube's root context through the step runner. The references come before
// the measurement here, the reverse of BevelEdges, so that tests can leave out the measurement,
// which is rarer.
std::expected<void, ModelError> Bevel(Cube& cube, const std::vector<Edge>& edges, const BevelOptions& options,
                                      const std::vector<Face>& references = {},
                                      const Transform& measurement = Transform::Identity()) {
  return edit_testing::Step(cube.m, [&](ModelOperation& operation) {
    return BevelEdges(cube.m.Root(), operation, edges, options, measurement, references);
  });
}

TEST(Bevel, OneEdgeOfAUnitCubeByEachProfile) {
  struct Case {
    const char* name;
    BevelOptions options;
    bool withReference;
    Transform measurement;
    double volume;
    std::size_t faces;
    std::size_t softEdges;
  };
  // The expected volumes are one less the removed prism. Six strips remove 0.04 · (1 - 3 · sin
  // 15°), about 0.00894; one strip removes 0.04 / 2 = 0.02, the same as a chamfer of 0.2. Setbacks
  // of 0.2 and 0.1 remove 0.2 · 0.1 / 2 = 0.01.
  const double r = 0.2;
  const Case cases[] = {
      {"fillet 0.2 in 6 strips", Fillet(r, 6), false, Transform::Identity(),
       1.0 - r * r * (1.0 - 3.0 * std::sin(std::numbers::pi / 12.0)), 12, 5},
      {"fillet 0.2 in 1 strip is a chamfer", Fillet(r, 1), false, Transform::Identity(), 0.98, 7, 0},
      {"chamfer 0.2", Chamfer(0.2), false, Transform::Identity(), 0.98, 7, 0},
      {"bevel 0.2 at 45 degrees", AngledBevel(0.2, std::numbers::pi / 4.0), true, Transform::Identity(), 0.98, 7, 0},
      // An angle that alone would be refused: the second distance replaces it.
      {"bevel 0.2 with second distance 0.1", AngledBevel(0.2, 3.0, 0.1), true, Transform::Identity(), 0.99, 7, 0},
      // Measured in a space twice as large, 0.2 is 0.1 in the context.
      {"chamfer 0.2 measured scaled by 2", Chamfer(0.2), false, Transform::Scaling(2, 2, 2), 1.0 - 0.005, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cube cube;
    const Edge edge = cube.EdgeOf(P(0, 0, 0), P(1, 0, 0));
    std::vector<Face> references;
    // Just the angled rows need a reference; face 2 is the face y = 0, which touches the edge.
    if (c.withReference) references.push_back(cube.FaceOf(2));
    const auto result = Bevel(cube, {edge}, c.options, references, c.measurement);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_NEAR(SolidVolume(cube.m), c.volume, 1e-12);
    // The six cube faces stay in changed form and each strip adds one: 6 + 6 = 12 for the fillet,
    // 6 + 1 = 7 for the flat cuts. Six strips have five lines between them, hence five soft edges.
    EXPECT_EQ(cube.m.Root().Faces().size(), c.faces);
    EXPECT_EQ(SoftSmoothEdges(cube.m), c.softEdges);
    // The bevel replaces the original edge, so a handle taken before it must no longer be used
    // afterwards.
    EXPECT_FALSE(edge.IsValid());
  }
}

TEST(Bevel, AngledBevelSetsBackTheDistanceOnTheReferenceFaceAndTheAngleOnTheOther) {
  struct Case {
    const char* name;
    // The angle is measured at the reference face. On this right-angled edge the other setback is
    // distance · tan(angle): 0.2 at 45 degrees and about 0.115 at 30. A second distance takes the
    // place of that product.
    BevelOptions options;
    double onReference;  // setback on the face y = 0
    double onOther;      // on the face z = 0
  };
  const Case cases[] = {
      {"45 degrees", AngledBevel(0.2, std::numbers::pi / 4.0), 0.2, 0.2},
      {"30 degrees", AngledBevel(0.2, std::numbers::pi / 6.0), 0.2, 0.2 * std::tan(std::numbers::pi / 6.0)},
      {"second distance", AngledBevel(0.2, std::numbers::pi / 4.0, 0.1), 0.2, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cube cube;
    const Edge edge = cube.EdgeOf(P(0, 0, 0), P(1, 0, 0));
    const std::vector<Edge> edges{edge};
    const std::vector<Face> references{cube.FaceOf(2)};
    // The plan is examined without being applied, so the cube still has its original edges and
    // their ids can be compared with those in the plan.
    const auto plan = PrepareBevel(cube.m.Root(), edges, c.options, Transform::Identity(), references);
    ASSERT_TRUE(plan.has_value()) << plan.error().message;
    // The cut points on the side edges at the origin: up the face y = 0, along the face z = 0.
    const EntityId up = cube.m.EdgeAt(P(0, 0, 0), P(0, 0, 1));
    // This edge lies in z = 0, the face opposite the reference across the bevelled edge, so its
    // cut shows the setback that comes from the angle or the second distance.
    const EntityId along = cube.m.EdgeAt(P(0, 0, 0), P(0, 1, 0));
    std::size_t found = 0;
    // Each cut point carries the id of the edge it lies on. Cuts at the far end, x = 1, match
    // neither id and are passed over.
    for (const auto& [point, cutEdge] : (*plan)->cutPoints) {
      if (cutEdge == up) {
        ExpectNear(point, P(0, 0, c.onReference));
        ++found;
      } else if (cutEdge == along) {
        ExpectNear(point, P(0, c.onOther, 0));
        ++found;
      }
    }
    // Without this count a plan lacking the two cuts would pass, because the comparisons sit
    // inside the matches.
    EXPECT_EQ(found, 2u);
    // The two faces at the edge are replaced, and so are the end faces x = 0 and x = 1, which lose
    // a corner each.
    EXPECT_EQ((*plan)->replacedFaces.size(), 4u);
  }
}

TEST(Bevel, FilletStripsMeetAtSoftSmoothEdgesAndKeepTheirLongEdgesHard) {
  Cube cube;
  const Edge edge = cube.EdgeOf(P(0, 0, 0), P(1, 0, 0));
  ASSERT_TRUE(Bevel(cube, {edge}, Fillet(0.2, 6)).has_value());
  // The lines between strips run the length of the edge; the strip boundaries on the two
  // faces are hard, and every vertex of a fillet line lies 0.2 from the arc's axis.
  for (const Edge& e : cube.m.Root().Edges()) {
    const Point a = e.Start().Position();
    const Point b = e.End().Position();
    // The comparison is exact on purpose: both ends of a strip line must have the same y and z to
    // the last bit, or the line would not count as running along the edge.
    const bool alongEdge = a.y == b.y && a.z == b.z && a.x != b.x;
    if (!e.IsSoft()) continue;
    EXPECT_TRUE(e.IsSmooth());
    EXPECT_TRUE(alongEdge);
    // For a right-angled edge the arc's axis is the line y = z = 0.2, which is the radius away
    // from both faces.
    EXPECT_NEAR(std::hypot(a.y - 0.2, a.z - 0.2), 0.2, 1e-12);
    // The fillet touches the two faces at (0.2, 0) and (0, 0.2) in y and z. Requiring both
    // coordinates above zero shows that these boundary lines are not among the soft ones.
    EXPECT_GT(a.y, 0.0);
    EXPECT_GT(a.z, 0.0);
  }
}

TEST(Bevel, FilletOfEveryCubeEdgeGetsSphericalCornerPatches) {
  const double r = 0.1;
  Cube cube;
  const std::vector<Edge> edges = cube.AllEdges();
  ASSERT_EQ(edges.size(), 12u);
  ASSERT_TRUE(Bevel(cube, edges, Fillet(r, 6)).has_value());
  // Six segments divide each side of a corner patch, which gives 6² = 36 triangles at each of the
  // eight corners.
  EXPECT_EQ(TriangleFaces(cube.m), 8u * 36u);
  // The faces are the 6 that remain of the cube, 12 · 6 = 72 strips and 8 · 36 = 288 patch
  // triangles, 366 together.
  EXPECT_EQ(cube.m.Root().Faces().size(), 6u + 12u * 6u + 8u * 36u);
  // The strips cover just the straight part of an edge, 1 - 2 · 0.1 = 0.8 long, because the corner
  // patches take the last 0.1 at both ends. Twelve such edges remove about 0.0215, leaving 0.9785
  // before the corners are counted.
  const double strips = 1.0 - 12.0 * (1.0 - 2.0 * r) * FilletLoss(r, 6);
  const double volume = SolidVolume(cube.m);
  // Each corner keeps at most the sphere's octant of its r-cube, and at least nothing of it.
  EXPECT_GT(volume, strips - 8.0 * r * r * r);
  // A sphere's octant of radius r holds πr³/6, so at least r³ · (1 - π/6) goes at each corner. The
  // flat triangles lie inside the sphere and remove a little more, which makes this bound strict.
  // With r = 0.1 the volume falls between about 0.9705 and 0.9747.
  EXPECT_LT(volume, strips - 8.0 * r * r * r * (1.0 - std::numbers::pi / 6.0));
  // Patch vertices lie on the spheres of radius r round (r, r, r) and its mirror images.
  for (const Vertex& vertex : cube.m.Root().Vertices()) {
    const Point p = vertex.Position();
    // Picks the nearer end in one coordinate: 0.1 below the middle of the cube and 0.9 above it.
    // Three such choices give the sphere centre of the nearest corner.
    const auto centre = [&](double c) { return c < 0.5 ? r : 1.0 - r; };
    const Vector out = p - P(centre(p.x), centre(p.y), centre(p.z));
    // Counts the coordinates in which the vertex is away from the centre. Those with a zero offset
    // are left out of the radius check, which then covers the vertices inside a patch; 1e-12
    // absorbs rounding.
    const int inCorner = (std::abs(out.x) > 1e-12) + (std::abs(out.y) > 1e-12) + (std::abs(out.z) > 1e-12);
    if (inCorner == 3) EXPECT_NEAR(cgmath::Length(out), r, 1e-12);
  }
}

TEST(Bevel, ChamferOfTheThreeEdgesAtACornerCutsOneTriangle) {
  const double d = 0.2;
  Cube cube;
  const std::vector<Edge> edges{cube.EdgeOf(P(0, 0, 0), P(1, 0, 0)), cube.EdgeOf(P(0, 0, 0), P(0, 1, 0)),
                                cube.EdgeOf(P(0, 0, 0), P(0, 0, 1))};
  ASSERT_TRUE(Bevel(cube, edges, Chamfer(d)).has_value());
  // The three cuts meet the faces at (d, d, 0), (d, 0, d) and (0, d, d), and the triangle between
  // these points closes the corner.
  EXPECT_EQ(TriangleFaces(cube.m), 1u);
  // Three prisms of d²/2 over the rest of each edge; inside the corner cube of side d only the
  // tetrahedron beyond the triangle x + y + z = 2d stays.
  const double removed = 3.0 * (1.0 - d) * d * d / 2.0 + d * d * d * 5.0 / 6.0;
  EXPECT_NEAR(SolidVolume(cube.m), 1.0 - removed, 1e-12);
  // Chamfers are meant to look faceted, so no edge they make may be soft and smooth.
  EXPECT_EQ(SoftSmoothEdges(cube.m), 0u);
}

TEST(Bevel, TwoFilletsMeetingAtACornerAndTheEdgeListedTwice) {
  Cube cube;
  const Edge x = cube.EdgeOf(P(0, 0, 0), P(1, 0, 0));
  const Edge y = cube.EdgeOf(P(0, 0, 0), P(0, 1, 0));
  // The repeated edge must count once. Cutting it a second time would either fail or push the
  // volume below the lower bound.
  ASSERT_TRUE(Bevel(cube, {x, y, x}, Fillet(0.2, 4)).has_value());
  // Both fillets run on the bottom face and meet in the mitre x = y. Each removes its
  // cross-section over the edge less the mitre's wedge, which is under a fifth of it.
  const double volume = SolidVolume(cube.m);
  // About 0.0094 for each fillet, which puts the volume between 0.9812 and 0.9850. Two full-length
  // prisms would count their overlap at the corner twice, so the true loss is less than both
  // together.
  const double loss = FilletLoss(0.2, 4);
  EXPECT_LT(volume, 1.0 - 2.0 * loss * 0.8);
  EXPECT_GT(volume, 1.0 - 2.0 * loss);
}

TEST(Bevel, UnequalBevelsMeetingAtACornerCloseTheirGap) {
  Cube cube;
  const std::vector<Edge> edges{cube.EdgeOf(P(0, 0, 0), P(1, 0, 0)), cube.EdgeOf(P(0, 0, 0), P(0, 1, 0))};
  // References are given in the order of the edges here, and each names the face that gets the
  // setback of 0.2; the other face of that edge gets 0.1.
  const std::vector<Face> references{cube.FaceOf(2), cube.FaceOf(0)};
  // The angle of 0 has no effect because a second distance is given.
  const auto result = Bevel(cube, edges, AngledBevel(0.2, 0.0, 0.1), references);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  // Each prism of 0.2 · 0.1 / 2 runs from its mitre; the gap triangle lies in the mitre plane.
  const double volume = SolidVolume(cube.m);
  // Each prism removes at most 0.2 · 0.1 / 2 = 0.01 over the full length, so the volume lies
  // between 0.98 and 0.984.
  EXPECT_LT(volume, 1.0 - 2.0 * 0.01 * 0.8);
  EXPECT_GT(volume, 1.0 - 2.0 * 0.01);
  // The setbacks differ where the two bevels meet, so their end lines do not coincide. One
  // triangle fills the space between them and keeps the solid closed.
  EXPECT_EQ(TriangleFaces(cube.m), 1u);
}

TEST(Bevel, BoxAwayFromTheOrigin) {
  TopologyModel m;
  const std::vector<EntityId> faces = edit_testing::AddBox(m, P(2, 3, 4), P(3, 4, 5));
  // The box is a unit cube again, so the loss is still 0.2² / 2 = 0.02. A mistake that takes
  // positions for offsets from the origin would show up here.
  const std::vector<Edge> edges{Edge(m.GetModel().State(), m.EdgeAt(P(2, 3, 4), P(3, 3, 4)))};
  const auto result = edit_testing::Step(m, [&](ModelOperation& operation) {
    return BevelEdges(m.Root(), operation, edges, Chamfer(0.2), Transform::Identity(), {});
  });
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_NEAR(SolidVolume(m), 0.98, 1e-12);
}

// --- Refusals ------------------------------------------------------------------------------------

struct Refusal {
  // A refusal row holds functions instead of handles, because edge and face ids exist only once
  // the row's own model has been built.
  const char* name;
  std::function<void(TopologyModel&)> build;
  // Picks the edges (and reference faces) from the built model.
  std::function<std::vector<Edge>(TopologyModel&)> edges;
  BevelOptions options;
  Transform measurement;
  ModelErrorCode code;
  // Compared word for word, so a changed error text needs a change here too.
  std::string message;
  // The edge the error names, from the built model; none for no ids.
  std::function<std::optional<EntityId>(TopologyModel&)> named;
  // The reference faces of an angled bevel.
  std::function<std::vector<Face>(TopologyModel&)> references = nullptr;
};

std::function<void(TopologyModel&)> UnitBox() {
  return [](TopologyModel& m) { edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1)); };
}

// The points are captured by value: the returned function runs later, when the parameters are
// gone.
std::function<std::vector<Edge>(TopologyModel&)> EdgeBetween(Point a, Point b) {
  return [a, b](TopologyModel& m) { return std::vector<Edge>{Edge(m.GetModel().State(), m.EdgeAt(a, b))}; };
}

// For refusals that concern the input or the result as a whole; the error's entity list must then
// be empty.
std::optional<EntityId> NoIds(TopologyModel&) { return std::nullopt; }

TEST(Bevel, RefusalsLeaveTheModelAsItWas) {
  const Transform identity = Transform::Identity();
  // Holds just the two positions, so the same function finds the edge in the different model of
  // each row.
  const auto bottomFront = EdgeBetween(P(0, 0, 0), P(1, 0, 0));
  const Refusal cases[] = {
      {"a fillet whose setback passes the far end of a side edge",
       [](TopologyModel& m) { edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 0.1)); }, bottomFront, Fillet(0.2), identity,
       ModelErrorCode::kGeometry, "Bevel distance is too large for the adjacent edges.",
       [](TopologyModel& m) -> std::optional<EntityId> { return m.EdgeAt(P(0, 0, 0), P(0, 0, 0.1)); }},
      {"cuts from both ends of a side edge meet",
       [](TopologyModel& m) { edit_testing::AddBox(m, P(0, 0, 0), P(1, 0.3, 1)); },
       [](TopologyModel& m) {
         // Each chamfer takes 0.2 from the side edge of length 0.3. Either would fit alone, but
         // 0.2 + 0.2 = 0.4 does not, so the cuts have to be checked together.
         return std::vector<Edge>{Edge(m.GetModel().State(), m.EdgeAt(P(0, 0, 0), P(1, 0, 0))),
                                  Edge(m.GetModel().State(), m.EdgeAt(P(0, 0.3, 0), P(1, 0.3, 0)))};
       },
       Chamfer(0.2), identity, ModelErrorCode::kGeometry, "Bevel distance is too large for the adjacent edges.",
       [](TopologyModel& m) -> std::optional<EntityId> { return m.EdgeAt(P(0, 0, 0), P(0, 0.3, 0)); }},
      {"an edge between coplanar faces",
       [](TopologyModel& m) {
         m.Setup([&] {
           m.Face({{P(0, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1, 0, 0)}});
           // The top is divided at x = 0.5 into two faces in one plane; the edge between them is
           // the one to be refused.
           m.Face({{P(0, 0, 1), P(0.5, 0, 1), P(0.5, 1, 1), P(0, 1, 1)}});
           m.Face({{P(0.5, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0.5, 1, 1)}});
           // The point (0.5, 0, 1) lies on a straight side but must be listed, so that this face
           // shares an edge with each half of the top. The face y = 1 does the same.
           m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0.5, 0, 1), P(0, 0, 1)}});
           m.Face({{P(0, 1, 0), P(0, 1, 1), P(0.5, 1, 1), P(1, 1, 1), P(1, 1, 0)}});
           m.Face({{P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)}});
           m.Face({{P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1)}});
         });
       },
       EdgeBetween(P(0.5, 0, 1), P(0.5, 1, 1)), Fillet(0.1), identity, ModelErrorCode::kGeometry,
       "Bevel cannot round an edge between coplanar faces.", NoIds},
      // A sliver prism whose faces at the edge open by 1e-7 radians.
      {"an edge between folded faces",
       [](TopologyModel& m) {
         // The outline's corner at the origin is the sharp one, and the bottom front edge runs
         // through it.
         AddPrism(m, {{0, 0}, {1, 0}, {1, 1e-7}}, 1.0);
       },
       bottomFront, Fillet(0.1), identity, ModelErrorCode::kGeometry,
       "Bevel cannot round an edge between folded faces.", NoIds},
      // The fillet's setback on the top face passes through the top face's hole.
      {"a fillet cutting through a hole of its face",
       [](TopologyModel& m) {
         m.Setup([&] {
           m.Face({{P(0, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1, 0, 0)}});
           // The hole is wound opposite to the outer loop. It spans y from 0.1 to 0.3, so the
           // fillet's boundary at y = 0.2 runs through its middle.
           m.Face({{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)},
                   {P(0.4, 0.1, 1), P(0.4, 0.3, 1), P(0.6, 0.3, 1), P(0.6, 0.1, 1)}});
           m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)}});
           m.Face({{P(0, 1, 0), P(0, 1, 1), P(1, 1, 1), P(1, 1, 0)}});
           m.Face({{P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)}});
           m.Face({{P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1)}});
         });
       },
       EdgeBetween(P(0, 0, 1), P(1, 0, 1)), Fillet(0.2, 3), identity, ModelErrorCode::kGeometry,
       "Bevel would create an invalid face; try a smaller distance.", NoIds},
      // The arc's centre overflows to infinity.
      {"a fillet radius near the largest double", UnitBox(), bottomFront, Fillet(1.7e308, 3), identity,
       ModelErrorCode::kGeometry, "Bevel would create an invalid face; try a smaller distance.", NoIds},
      {"bevel 45 degrees on a 135 degree edge",
       [](TopologyModel& m) {
         // The faces at (1, 0) meet at 135 degrees. A cut starting at angle α on one face reaches
         // the other only when α + 135 < 180, so 45 degrees is just too much.
         AddPrism(m, {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {0, 2}}, 1.0);
       },
       [](TopologyModel& m) { return std::vector<Edge>{Edge(m.GetModel().State(), m.EdgeAt(P(0, 1, 0), P(1, 1, 0)))}; },
       AngledBevel(0.1, std::numbers::pi / 4.0), identity, ModelErrorCode::kGeometry,
       "Bevel angle must be less than 45 degrees for these faces.", NoIds,
       [](TopologyModel& m) {
         // Taking a face from the edge itself makes sure the reference is adjacent, so that the
         // refusal comes from the angle.
         const std::vector<Face> faces = Edge(m.GetModel().State(), m.EdgeAt(P(0, 1, 0), P(1, 1, 0))).Faces();
         return std::vector<Face>{faces.front()};
       }},
      {"an edge of one face",
       [](TopologyModel& m) { m.Setup([&] {
                                m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}});
                              }); },
       bottomFront, Chamfer(0.1), identity, ModelErrorCode::kGeometry, "Bevel needs edges that join exactly two faces.",
       NoIds},
      {"a zero distance", UnitBox(), bottomFront, Chamfer(0.0), identity, ModelErrorCode::kGeometry,
       "Bevel distance must be positive.", NoIds},
      {"a distance that is not a number", UnitBox(), bottomFront, Chamfer(std::nan("")), identity,
       ModelErrorCode::kGeometry, "Bevel distance must be positive.", NoIds},
      {"a fillet of no segments", UnitBox(), bottomFront, Fillet(0.1, 0), identity, ModelErrorCode::kGeometry,
       "Fillet segments must be between 1 and 64.", NoIds},
      {"a fillet of 65 segments", UnitBox(), bottomFront, Fillet(0.1, 65), identity, ModelErrorCode::kGeometry,
       "Fillet segments must be between 1 and 64.", NoIds},
      {"a flat measurement transform", UnitBox(), bottomFront, Chamfer(0.1), Transform::Scaling(1, 1, 0),
       ModelErrorCode::kGeometry, "Bevel requires an invertible measurement transform.", NoIds},
      {"no edges", UnitBox(), [](TopologyModel&) { return std::vector<Edge>{}; }, Chamfer(0.1), identity,
       ModelErrorCode::kGeometry, "Select edges to bevel.", NoIds},
      // Measured along x the edge is 1e-10 long; the measurement is still invertible.
      {"an edge the measurement makes shorter than the tolerance", UnitBox(), bottomFront, Chamfer(0.1),
       Transform::Scaling(1e-10, 1, 1), ModelErrorCode::kGeometry, "Bevel cannot round a zero-length edge.", NoIds},
      // The four bottom edges meet in mitres that cross along every edge; the lowest id is
      // named first.
      {"mitred chamfers longer than their edges", UnitBox(),
       [](TopologyModel& m) {
         // Mitres take 0.6 from both ends of an edge of length 1, which leaves -0.2. The edge
         // expected in the error is second in this list, so the order of the selection does not
         // decide which is named.
         return std::vector<Edge>{Edge(m.GetModel().State(), m.EdgeAt(P(0, 0, 0), P(1, 0, 0))),
                                  Edge(m.GetModel().State(), m.EdgeAt(P(0, 0, 0), P(0, 1, 0))),
                                  Edge(m.GetModel().State(), m.EdgeAt(P(1, 0, 0), P(1, 1, 0))),
                                  Edge(m.GetModel().State(), m.EdgeAt(P(0, 1, 0), P(1, 1, 0)))};
       },
       Chamfer(0.6), identity, ModelErrorCode::kGeometry, "Bevel distance is too large for this edge's length.",
       [](TopologyModel& m) -> std::optional<EntityId> { return m.EdgeAt(P(0, 0, 0), P(0, 1, 0)); }},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    c.build(m);
    const std::vector<Edge> edges = c.edges(m);
    // Taken after the edges are picked and before the operation opens, so the comparison covers
    // all that the refused call did.
    const std::string before = ExactDump(m.State());
    auto operation = m.GetModel().BeginOperation("Fillet");
    ASSERT_TRUE(operation.has_value());
    // An empty std::function is false, so rows without a references function pass an empty list.
    const std::vector<Face> references = c.references ? c.references(m) : std::vector<Face>{};
    // Called directly instead of through the step runner, because the operation has to stay open
    // for the checks below.
    const auto result = BevelEdges(m.Root(), *operation, edges, c.options, c.measurement, references);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().code, c.code);
    const std::optional<EntityId> named = c.named(m);
    // The list must hold exactly the named edge, so additional ids fail as much as a missing one.
    EXPECT_EQ(result.error().entities, named ? std::vector<EntityId>{*named} : std::vector<EntityId>{});
    // The operation is still open here. The call itself must leave nothing behind; ending the
    // operation cannot hide partly written changes.
    EXPECT_EQ(ExactDump(m.State()), before);
  }
}

TEST(Bevel, AngledBevelNeedsAdjacentReferenceFaces) {
  Cube cube;
  const std::vector<Edge> edges{cube.EdgeOf(P(0, 0, 0), P(1, 0, 0))};
  const BevelOptions options = AngledBevel(0.1, std::numbers::pi / 4.0);
  const auto missing = PrepareBevel(cube.m.Root(), edges, options, Transform::Identity(), {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "Bevel needs a reference face for each edge.");
  // The top face is valid and belongs to the same model, but does not touch the bottom front edge.
  const std::vector<Face> top{cube.FaceOf(1)};
  const auto far = PrepareBevel(cube.m.Root(), edges, options, Transform::Identity(), top);
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().message, "Bevel reference faces must be adjacent to their edges.");
  // The cube has no entity with this id. The error is about the handle itself, not about
  // adjacency.
  const std::vector<Face> gone{Face(cube.m.GetModel().State(), EntityId(999'999))};
  const auto invalid = PrepareBevel(cube.m.Root(), edges, options, Transform::Identity(), gone);
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().code, ModelErrorCode::kInvalidEntity);
  EXPECT_EQ(invalid.error().message, "bevel reference face is invalid");
}

TEST(Bevel, EdgesAndContextsFromElsewhereAreRefused) {
  Cube cube;
  Cube other;
  // Both cubes are built alike, so the ids alone cannot show that this edge belongs to another
  // model.
  const std::vector<Edge> foreign{other.EdgeOf(P(0, 0, 0), P(1, 0, 0))};
  const auto refused = PrepareBevel(cube.m.Root(), foreign, Chamfer(0.1), Transform::Identity(), {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, ModelErrorCode::kInvalidEntity);
  EXPECT_EQ(refused.error().message, "edge does not belong to this drawing context");
  EXPECT_EQ(refused.error().entities, std::vector<EntityId>{foreign.front().Id()});
  // The error names the context that was asked, and the root context has the number 0.
  EXPECT_EQ(refused.error().contexts, std::vector<std::uint64_t>{0});

  // An edge of another context of the same model.
  EntityId inner;
  std::uint64_t innerContext = 0;
  edit_testing::Write(cube.m, [&](detail::MutationWriter& writer) {
    innerContext = writer.CreateContext();
    detail::EdgeData data;
    // The first vertex made becomes the start and the second the end, since start is no longer
    // invalid on the second pass. Creating a vertex and listing it in the context are separate
    // calls.
    for (const Point& p : {P(5, 0, 0), P(6, 0, 0)}) {
      const EntityId v = writer.CreateEntity(EntityKind::Vertex, detail::VertexData{p});
      writer.AddToContext(innerContext, v);
      (data.start.IsValid() ? data.end : data.start) = v;
    }
    inner = writer.CreateEntity(EntityKind::Edge, data);
    writer.AddToContext(innerContext, inner);
  });
  const std::vector<Edge> nested{Edge(cube.m.GetModel().State(), inner)};
  const auto outside = PrepareBevel(cube.m.Root(), nested, Chamfer(0.1), Transform::Identity(), {});
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().message, "edge does not belong to this drawing context");
  EXPECT_EQ(outside.error().entities, std::vector<EntityId>{inner});
  // Asked in its own context, the same edge passes the membership check and is refused at the next
  // one, as it has no faces at all.
  const auto alone =
      PrepareBevel(Entities(cube.m.GetModel().State(), innerContext), nested, Chamfer(0.1), Transform::Identity(), {});
  ASSERT_FALSE(alone.has_value());
  EXPECT_EQ(alone.error().message, "Bevel needs edges that join exactly two faces.");

  // No context 7 exists. The foreign edge is passed along as well, so the message also shows that
  // the context is checked before the edges.
  const Entities missing(cube.m.GetModel().State(), 7);
  const auto invalid = PrepareBevel(missing, foreign, Chamfer(0.1), Transform::Identity(), {});
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error().message, "drawing context is invalid");
  EXPECT_EQ(invalid.error().contexts, std::vector<std::uint64_t>{7});
}

// --- Stale plans ---------------------------------------------------------------------------------

class StalePlan : public ::testing::Test {
 protected:
  // Plans a chamfer of the bottom front edge for the cube as it is at the time of the call. A
  // fatal assertion cannot be used in a function that returns a value, so a failure is recorded
  // and a null plan returned.
  std::shared_ptr<const detail::BevelPlanData> Prepare() {
    const std::vector<Edge> edges{cube_.EdgeOf(P(0, 0, 0), P(1, 0, 0))};
    auto plan = PrepareBevel(cube_.m.Root(), edges, Chamfer(0.2), Transform::Identity(), {});
    EXPECT_TRUE(plan.has_value());
    return plan ? *plan : nullptr;
  }

  // Applying inside a new operation is refused as stale and changes nothing.
  void ExpectStale(const std::shared_ptr<const detail::BevelPlanData>& plan, ModelOperation& operation) {
    // The dump is taken with the operation open, so changes made earlier in that operation are
    // part of it and only the refused call is measured.
    const std::string before = ExactDump(cube_.m.State());
    const auto result = ApplyBevel(cube_.m.Root(), operation, plan);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, ModelErrorCode::kInvalidOperation);
    EXPECT_EQ(result.error().message, "bevel plan is expired, foreign or stale");
    EXPECT_EQ(ExactDump(cube_.m.State()), before);
  }

  Cube cube_;
};

TEST_F(StalePlan, AfterAnUndo) {
  Model& model = cube_.m.GetModel();
  const auto plan = Prepare();
  // Preparing a plan records no step, so the undo takes back the one that built the cube.
  ASSERT_TRUE(model.Undo().has_value());
  auto operation = model.BeginOperation("Chamfer");
  ASSERT_TRUE(operation.has_value());
  ExpectStale(plan, *operation);
}

TEST_F(StalePlan, AfterAnEditOfItsContextInTheSameOperation) {
  const auto plan = Prepare();
  // Opening an operation does not make a plan stale by itself; AppliedTwice applies one under the
  // same conditions.
  auto operation = cube_.m.GetModel().BeginOperation("Chamfer");
  ASSERT_TRUE(operation.has_value());
  // Softening an edge far from the bevelled one changes no face, but the context's topology
  // generation moves on.
  ASSERT_TRUE(cube_.EdgeOf(P(0, 1, 1), P(1, 1, 1)).SetSoft(*operation, true).has_value());
  ExpectStale(plan, *operation);
}

TEST_F(StalePlan, AppliedTwice) {
  const auto plan = Prepare();
  auto operation = cube_.m.GetModel().BeginOperation("Chamfer");
  ASSERT_TRUE(operation.has_value());
  ASSERT_TRUE(ApplyBevel(cube_.m.Root(), *operation, plan).has_value());
  // The first application changed the model the plan was made for, even though nothing is
  // committed yet.
  ExpectStale(plan, *operation);
  ASSERT_TRUE(operation->Commit().has_value());
  // The refusal must not spoil the open operation: it commits, with the 0.02 of a single chamfer
  // removed.
  EXPECT_NEAR(SolidVolume(cube_.m), 0.98, 1e-12);
}

TEST_F(StalePlan, ForAnotherModelOrContextOrNone) {
  const auto plan = Prepare();
  Cube other;
  auto operation = other.m.GetModel().BeginOperation("Chamfer");
  ASSERT_TRUE(operation.has_value());
  // One dump serves both refusals, since neither may change the model.
  const std::string before = ExactDump(other.m.State());
  const auto foreign = ApplyBevel(other.m.Root(), *operation, plan);
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(foreign.error().message, "bevel plan is expired, foreign or stale");
  // A null plan gets the same answer as a foreign one, so callers need no separate check for it.
  const auto none = ApplyBevel(other.m.Root(), *operation, nullptr);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "bevel plan is expired, foreign or stale");
  EXPECT_EQ(ExactDump(other.m.State()), before);
}

TEST_F(StalePlan, WithoutTheOpenOperation) {
  const auto plan = Prepare();
  auto operation = cube_.m.GetModel().BeginOperation("Chamfer");
  ASSERT_TRUE(operation.has_value());
  ASSERT_TRUE(operation->Commit().has_value());
  // After the commit this object no longer stands for an open operation. The error speaks of the
  // operation and not of the plan.
  const auto result = ApplyBevel(cube_.m.Root(), *operation, plan);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, ModelErrorCode::kInvalidOperation);
  EXPECT_EQ(result.error().message, "Bevel requires the active model operation.");
}

TEST_F(StalePlan, APlanKeptAcrossFramesAppliesWhileNothingChanged) {
  const auto first = Prepare();
  // Planning leaves the model unchanged, so a second plan does not invalidate the first.
  const auto second = Prepare();
  const auto result = edit_testing::Step(
      cube_.m, [&](ModelOperation& operation) { return ApplyBevel(cube_.m.Root(), operation, first); });
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_NEAR(SolidVolume(cube_.m), 0.98, 1e-12);
  // The second plan was made from the same model, which the first has changed since.
  auto operation = cube_.m.GetModel().BeginOperation("Chamfer");
  ASSERT_TRUE(operation.has_value());
  // Applying the first plan outdated the second, although both describe the same chamfer of the
  // same edge.
  ExpectStale(second, *operation);
}

}  // namespace
}  // namespace model::bevel_testing
