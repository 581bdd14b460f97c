// Adding meshes: shared sides become one edge, warped polygons become fans with soft
// diagonals, softening by angle and by name, and refusals (also of self-crossing polygons)
// before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "model/Entities.h"
#include "model/support/EditSupport.h"

namespace model::edit_testing {
namespace {

using topology_testing::LiveIds;

const detail::EdgeData& EdgeRecord(TopologyModel& m, EntityId id) {
  return m.State().RecordAt(id).As<detail::EdgeData>();
}

// An edge counts only when it is both soft and smooth. The ids come in the order LiveIds gives,
// which the tests compare with ascending lists.
std::vector<EntityId> SoftEdges(TopologyModel& m) {
  std::vector<EntityId> soft;
  for (EntityId id : LiveIds(m.State(), detail::ContextList::Edges)) {
    if (EdgeRecord(m, id).soft && EdgeRecord(m, id).smooth) soft.push_back(id);
  }
  return soft;
}

TEST(AddMeshTest, TwoQuadsShareOneEdge) {
  TopologyModel m;
  const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  // The first polygon repeats its first corner at the end and must still come out as a plain quad,
  // with no extra side of zero length.
  const std::vector<MeshPolygon> polygons = {{{0, 1, 4, 3, 0}, {}}, {{1, 2, 5, 4}, {}}};
  const auto faces = Step(m, [&](ModelOperation& op) { return m.Root().AddMesh(op, points, polygons, {}); });
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
  EXPECT_EQ(faces->size(), 2u);
  // Two quads have 4 + 4 sides, and the one they share is counted once, which leaves 7 edges.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), 7u);
  const EntityId shared = m.EdgeAt({1, 0, 0}, {1, 1, 0});
  EXPECT_EQ(m.State().EdgeUsesOfEdge(0, shared).size(), 2u);
  EXPECT_TRUE(SoftEdges(m).empty());
}

TEST(AddMeshTest, AWarpedConvexQuadBecomesTwoTrianglesWithASoftDiagonal) {
  TopologyModel m;
  // Three corners lie at z = 0 and the third one at 0.2, so no plane holds all four.
  const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.2}, {0, 1, 0}};
  const std::vector<MeshPolygon> polygons = {{{0, 1, 2, 3}, {}}};
  const auto faces = Step(m, [&](ModelOperation& op) { return m.Root().AddMesh(op, points, polygons, {}); });
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
  EXPECT_EQ(faces->size(), 2u);
  // The fan starts at the polygon's first corner, so the diagonal joins corners 0 and 2. It must
  // be the sole soft edge: the four outer sides stay hard.
  EXPECT_EQ(SoftEdges(m), std::vector<EntityId>{m.EdgeAt({0, 0, 0}, {1, 1, 0.2})});
}

TEST(AddMeshTest, SofteningByAngleAndByName) {
  struct Case {
    const char* name;
    double degrees;  // between the two faces' normals
    double smoothDegrees;
    bool named;
    bool soft;
  };
  // An angle limit of 0 turns softening by angle off, so "off" stays hard at 5 degrees and "named"
  // can be soft only because its side is named.
  const Case cases[] = {{"5 under 10", 5, 10, false, true},
                        {"20 over 10", 20, 10, false, false},
                        {"off", 5, 0, false, false},
                        {"named", 20, 0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const double a = c.degrees * std::numbers::pi / 180.0;
    // Both quads share the side between points 0 and 1 on the y axis. The first lies flat towards
    // negative x, the second is turned by `a` about that axis, so `a` is also the angle between
    // their normals.
    const std::vector<Point> points = {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {-1, 1, 0},
                                       {std::cos(a), 0, std::sin(a)}, {std::cos(a), 1, std::sin(a)}};
    const std::vector<MeshPolygon> polygons = {{{0, 2, 3, 1}, {}}, {{0, 1, 5, 4}, {}}};
    // The larger index comes first here, so a side has to be found whichever way round its two
    // points are given.
    const std::pair<std::uint32_t, std::uint32_t> named[] = {{1, 0}};
    MeshOptions options;
    options.smoothAngle = c.smoothDegrees * std::numbers::pi / 180.0;
    if (c.named) options.softEdges = named;
    const auto faces = Step(m, [&](ModelOperation& op) { return m.Root().AddMesh(op, points, polygons, options); });
    ASSERT_TRUE(faces.has_value()) << faces.error().message;
    EXPECT_EQ(SoftEdges(m).size(), c.soft ? 1u : 0u);
  }
}

// Angle-based softening takes only a side that exactly two faces share: two nearly flush
// quads soften their side, and a third or fourth face on that side keeps it hard.
TEST(AddMeshTest, OnlyASideOfTwoFacesIsSoftenedByAngle) {
  const double a = 5.0 * std::numbers::pi / 180.0;
  const std::vector<Point> points = {{0, 0, 0},  {0, 1, 0},  {-1, 0, 0}, {-1, 1, 0}, {std::cos(a), 0, std::sin(a)},
                                     {std::cos(a), 1, std::sin(a)}, {0, 0, 1}, {0, 1, 1}, {0, 0, -1}, {0, 1, -1}};
  // All four quads contain the side between points 0 and 1. The first two meet at 5 degrees, the
  // others stand straight up and down from it.
  const std::vector<MeshPolygon> fin = {{{0, 2, 3, 1}, {}}, {{0, 1, 5, 4}, {}}, {{0, 6, 7, 1}, {}}, {{0, 1, 9, 8}, {}}};
  for (const std::size_t faces : {2u, 3u, 4u}) {
    SCOPED_TRACE(faces);
    TopologyModel m;
    // Takes the first 2, 3 or 4 quads, so the nearly flush pair is there each time and only the
    // number of faces on the side changes.
    const std::vector<MeshPolygon> polygons(fin.begin(), fin.begin() + static_cast<std::ptrdiff_t>(faces));
    MeshOptions options;
    options.smoothAngle = 10.0 * std::numbers::pi / 180.0;
    const auto made = Step(m, [&](ModelOperation& op) { return m.Root().AddMesh(op, points, polygons, options); });
    ASSERT_TRUE(made.has_value()) << made.error().message;
    const EntityId side = m.EdgeAt({0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(m.State().EdgeUsesOfEdge(0, side).size(), faces);
    // With three or four faces the 5 degree bend is still below the limit of 10, yet the side must
    // stay hard.
    EXPECT_EQ(SoftEdges(m), faces == 2 ? std::vector<EntityId>{side} : std::vector<EntityId>{});
  }
}

// Each side is softened for its own reason, whatever its place among the mesh's sides: a
// strip of three quads bending by 5 and then 20 degrees, the second bend named, beside a
// warped quad whose fan has a diagonal.
TEST(AddMeshTest, EachSoftenedSideIsTheOneItsReasonNames) {
  // Angles are measured from the first quad's direction: the second quad rises at 5 degrees and
  // the third at 25, so the second bend is 25 - 5 = 20 degrees, above the limit of 10.
  const double bend = 5.0 * std::numbers::pi / 180.0;
  const double further = 25.0 * std::numbers::pi / 180.0;
  const Point b0{std::cos(bend), 0, std::sin(bend)};
  const Point b1{std::cos(bend), 1, std::sin(bend)};
  const cgmath::Vector3<double> step{std::cos(further), 0, std::sin(further)};
  const std::vector<Point> points = {{-1, 0, 0}, {-1, 1, 0}, {0, 0, 0},   {0, 1, 0},   b0,          b1,
                                     b0 + step,  b1 + step,  {5, 0, 0},   {6, 0, 0},   {6, 1, 0.2}, {5, 1, 0}};
  const std::vector<MeshPolygon> polygons = {
      {{0, 2, 3, 1}, {}}, {{2, 4, 5, 3}, {}}, {{4, 6, 7, 5}, {}}, {{8, 9, 10, 11}, {}}};
  const std::pair<std::uint32_t, std::uint32_t> named[] = {{5, 4}};
  // The first bend lies between polygons 0 and 1. Clearing the flag of polygon 0 is enough to keep
  // it hard, although polygon 1 is still flagged.
  const bool firstNotFlagged[] = {false, true, true, true};
  struct Case {
    const char* name;
    std::span<const bool> softening;
    bool byAngle;
  };
  // An empty span of flags means that every polygon takes part in softening by angle.
  const Case cases[] = {{"every polygon flagged", {}, true}, {"the first polygon not flagged", firstNotFlagged, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    MeshOptions options;
    options.smoothAngle = 10.0 * std::numbers::pi / 180.0;
    options.softEdges = named;
    options.softening = c.softening;
    const auto faces = Step(m, [&](ModelOperation& op) { return m.Root().AddMesh(op, points, polygons, options); });
    ASSERT_TRUE(faces.has_value()) << faces.error().message;
    // These two are soft in both cases: the second bend because it is named, the diagonal of the
    // warped quad because it comes from the fan.
    std::vector<EntityId> expected = {m.EdgeAt(b0, b1), m.EdgeAt({5, 0, 0}, {6, 1, 0.2})};
    if (c.byAngle) expected.push_back(m.EdgeAt({0, 0, 0}, {0, 1, 0}));
    // SoftEdges lists by id, while the expected edges were gathered by reason, so they are sorted
    // before the comparison.
    std::ranges::sort(expected);
    EXPECT_EQ(SoftEdges(m), expected);
  }
}

// Each case breaks one rule and must return its exact error, kind and message alike, and leave the
// model empty.
TEST(AddMeshTest, RefusalsWriteNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The fifth point is not finite and no polygon uses it, so the refusal shows that all points are
  // checked, not just the ones referred to. `finite` drops it for the cases that test something
  // else.
  const std::vector<Point> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, nan}};
  const std::vector<Point> finite(square.begin(), square.end() - 1);
  const std::vector<Point> folded = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, -1}, {0.5, 0.5, 3}};
  // The polygon goes from point 4 at (1, 2) down to point 3 and back to point 4, so it passes one
  // point twice.
  const std::vector<Point> repeat = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}};
  // Side 1-2 crosses side 3-0 at (3/7, 6/7). The two lobes differ in size, so the signed area is 1
  // rather than 0 and the polygon isn't refused for spanning no area.
  const std::vector<Point> bowTie = {{0, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 2, 0}};
  // Two flags against a single polygon, so the counts differ.
  const bool oneFlag[] = {true, true};
  struct Case {
    const char* name;
    std::vector<Point> points;
    std::vector<MeshPolygon> polygons;
    std::span<const bool> flags;
    ModelError expected;
  };
  const char* crossing = "a mesh polygon must not cross itself or pass a point twice";
  // In "missing", index 4 is the first one past the four finite points. In "collinear", the
  // corners 0, 1, 1, 0 come down to two distinct points.
  const Case cases[] = {
      {"nan unused", square, {{{0, 1, 2}, {}}}, {}, {ModelError::kGeometry, "mesh points must be finite"}},
      {"flags", finite, {{{0, 1, 2}, {}}}, oneFlag, {ModelError::kGeometry, "a mesh needs one softening flag per polygon"}},
      {"missing", finite, {{{0, 1, 4}, {}}}, {}, {ModelError::kGeometry, "a mesh polygon refers to a missing point"}},
      {"collinear", finite, {{{0, 1, 1, 0}, {}}}, {}, {ModelError::kGeometry, "a mesh polygon needs three points that span an area"}},
      {"folded", folded, {{{0, 1, 4, 2, 3}, {}}}, {}, {ModelError::kGeometry, "a mesh polygon that isn't planar must be convex"}},
      {"bow tie", bowTie, {{{0, 1, 2, 3}, {}}}, {}, {ModelError::kGeometry, crossing}},
      {"passes a point twice", repeat, {{{0, 1, 2, 4, 3, 4, 5}, {}}}, {}, {ModelError::kGeometry, crossing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    const auto result = Step(m, [&](ModelOperation& op) {
      MeshOptions options;
      options.softening = c.flags;
      return m.Root().AddMesh(op, c.points, c.polygons, options);
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
    // The model starts empty, so a single entity here would have been written by the refused call.
    EXPECT_EQ(m.State().EntityCount(), 0u);
  }
}

// Forty triangles meet at point 0. Their 120 sides must give 80 edges: 40 spokes, each shared by
// two triangles, and 40 on the rim.
TEST(AddMeshTest, AHighValencePointStillGetsOneEdgePerSide) {
  TopologyModel m;
  std::vector<Point> points = {{0, 0, 0}};
  std::vector<MeshPolygon> polygons;
  const int n = 40;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    points.push_back({std::cos(a), std::sin(a), 0});
  }
  // Rim points start at index 1, and the modulo closes the ring: for i = 39 the triangle is 0, 40,
  // 1, which shares its last spoke with the first triangle.
  for (int i = 0; i < n; ++i) polygons.push_back({{0, std::uint32_t(1 + i), std::uint32_t(1 + (i + 1) % n)}, {}});
  const auto faces = Step(m, [&](ModelOperation& op) { return m.Root().AddMesh(op, points, polygons, {}); });
  ASSERT_TRUE(faces.has_value()) << faces.error().message;
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Edges).size(), std::size_t(2 * n));
}

}  // namespace
}  // namespace model::edit_testing
