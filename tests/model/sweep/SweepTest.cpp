// Sweeps committed through the entry points: every commit is validated, its shells must be
// closed and outward with the volume computed here, and undo and redo must give back the exact
// dumps; every refusal leaves the model exactly as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "model/Sweep.h"
#include "model/src/sweep/SweepPlan.h"
#include "model/support/EditSupport.h"
#include "model/support/SweepSupport.h"

namespace model::sweep_testing {
namespace {

using edit_testing::ClosedShells;
using edit_testing::ExactDump;
using edit_testing::SignedVolume;
using topology_testing::FaceStyle;
using topology_testing::LiveIds;
using topology_testing::P;
using topology_testing::TopologyModel;

const Vector kX{1, 0, 0};
const Vector kY{0, 1, 0};
const Vector kZ{0, 0, 1};

// The handle is looked up by id inside the step, so an id whose face is already gone reaches
// SweepFace as a dead handle and gets the ordinary refusal.
std::expected<void, ModelError> Commit(TopologyModel& m, EntityId profile, const Loop& path) {
  return edit_testing::Step(m, [&](ModelOperation& operation) {
    return SweepFace(FaceOf(m, profile), operation, path);
  });
}

// Gives the plan without committing it, so a test can check the replaced faces and the order of
// the new ones before Commit carries out the same sweep.
std::expected<detail::SweepPlan, ModelError> Plan(TopologyModel& m, EntityId profile, const Loop& path) {
  return detail::PlanSweep(FaceOf(m, profile), m.GetModel().State(), path);
}

// The one closed shell of the root context and its volume.
double ClosedVolume(TopologyModel& m) {
  // The volume is signed, so a shell turned inside out comes out negative and fails the
  // comparison. A function that returns a value cannot use ASSERT, hence the fallback to 0 when no
  // shell is closed.
  const std::vector<edit_testing::Shell> shells = ClosedShells(m.State());
  EXPECT_EQ(shells.size(), 1u);
  return shells.empty() ? 0.0 : SignedVolume(m.State(), shells.front().faces);
}

void ExpectRefused(const std::expected<void, ModelError>& result, std::string_view message,
                   ModelErrorCode code = ModelErrorCode::kGeometry) {
  // Stops here on an unexpected success, because error() may be read only when there is no value.
  // It leaves just this helper; the calling test goes on.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, message);
  EXPECT_EQ(result.error().code, code);
}

// The corners run counter-clockwise about u × v, so kY, kZ gives a face looking along +x, and
// swapping the two vectors turns it round. The side is twice `half`.
Loop Square(double half, const Point& centre, const Vector& u, const Vector& v) {
  return {centre - u * half - v * half, centre + u * half - v * half, centre + u * half + v * half,
          centre - u * half + v * half};
}

// A polygonal ring of `n` segments about the z axis, first point repeated at the end.
Loop Ring(double radius, int n) {
  // The result has n + 1 points; the repeated one closes the path.
  Loop ring = RegularPolygon(P(0, 0, 0), radius, n, kX, kY);
  ring.push_back(ring.front());
  return ring;
}

TEST(Sweep, FreeProfilesBecomeClosedOutwardSolidsOfTheirVolume) {
  const double circle = RegularPolygonArea(0.1, 64);
  // A revolve about the z axis: each wedge between two mitre planes holds the profile's area
  // times cos(π/n), times its centroid's chord 2·0.2·sin(π/n): n·A·ρ·sin(2π/n) in all.
  const double revolve = 64 * (0.4 * 0.5) * 0.2 * std::sin(2.0 * std::numbers::pi / 64);
  struct Case {
    const char* name;
    Loop profile;
    Loop path;
    double volume;
  };
  // A profile centred on the path loses on the inside of a mitred bend what it gains on the
  // outside, so the volume is area times path length: 0.04 × 2 = 0.08 for the square. Turning the
  // profile round or placing it away from the start must not change that.
  const Case kCases[] = {
      {"64-gon centred on an L path", RegularPolygon(P(0, 0, 0), 0.1, 64, kY, kZ),
       {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)}, circle * 2.0},
      {"the 64-gon facing against the path", RegularPolygon(P(0, 0, 0), 0.1, 64, kZ, kY),
       {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)}, circle * 2.0},
      {"0.2 square on the L path", Square(0.1, P(0, 0, 0), kY, kZ), {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)}, 0.08},
      {"profile away from the path's start", Square(0.1, P(-3, 0, 0), kY, kZ),
       {P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)}, 0.08},
      {"revolve about an axis through two vertices",
       {P(0, 0, 0), P(0.4, 0, 0), P(0.4, 0, 0.5), P(0, 0, 0.5)}, Ring(0.3, 64), revolve},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    EntityId profile;
    m.Setup([&] { profile = m.Face({c.profile}); });
    const auto result = Commit(m, profile, c.path);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    // A free profile is replaced by the start cap, so its old id must be dead after the commit.
    EXPECT_FALSE(FaceOf(m, profile).IsValid());
    EXPECT_NEAR(ClosedVolume(m), c.volume, 1e-12);
  }
}

TEST(Sweep, SweptFacesCarryTheProfilesAttributesButNoTexturePlacement) {
  TopologyModel m;
  FaceStyle style;
  EntityId profile;
  m.Setup([&] {
    style.material = m.Material("brick");
    style.layer = m.Layer("walls");
    style.hidden = true;
    style.plugin = topology_testing::Plugin({{"@x", "1"}});
    // The painted copy differs from `style` only by its texture placement. The profile gets the
    // copy and the swept faces are compared with `style`, so a placement carried over would show.
    FaceStyle painted = style;
    painted.texture = UvTransform{};
    profile = m.Face({Square(0.1, P(0, 0, 0), kY, kZ)}, painted);
  });
  ASSERT_TRUE(Commit(m, profile, {P(0, 0, 0), P(1, 0, 0)}).has_value());
  // Two caps and four sides; the profile itself is no longer among them.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces).size(), 6u);
  topology_testing::ExpectFacesCarry(m, style, true);
}

// The unit box, faces outward, with its top face split into a ring and an inner square.
struct SplitTopBox {
  EntityId bottom;
  EntityId ring;
  EntityId inner;
};

// Everything is added in one Setup. The returned ids name the faces that the sweeps open or
// replace; the four side walls are not needed by id.
SplitTopBox AddSplitTopBox(TopologyModel& m, const FaceStyle& bottomStyle = {}) {
  SplitTopBox box;
  m.Setup([&] {
    box.bottom = m.Face({{P(0, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1, 0, 0)}}, bottomStyle);
    m.Face({{P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)}});
    m.Face({{P(0, 1, 0), P(0, 1, 1), P(1, 1, 1), P(1, 1, 0)}});
    m.Face({{P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)}});
    m.Face({{P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1)}});
    const Loop inner = Square(0.25, P(0.5, 0.5, 1), kX, kY);
    // The hole is the inner square walked backwards, so ring and inner square use their four
    // common edges in opposite directions, as neighbours in a closed shell must.
    box.ring = m.Face({{P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)}, Loop(inner.rbegin(), inner.rend())});
    box.inner = m.Face({inner});
  });
  return box;
}

TEST(Sweep, BoxFaceSweptOutwardHasNoStartCapAndClosesTheBox) {
  TopologyModel m;
  const std::vector<EntityId> box = edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1));
  // The expectations rest on index 1 being the face at z = 1.
  const EntityId top = box[1];
  const Loop path{P(0.5, 0.5, 1), P(0.5, 0.5, 2)};
  const auto plan = Plan(m, top, path);
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  EXPECT_EQ(plan->replacedFaces, std::set<EntityId>{top});
  ASSERT_EQ(plan->faces.size(), 5u);  // four sides on the top's own edges and the end cap
  EXPECT_NEAR(plan->faces.back().loops.front().front().z, 2.0, 1e-15);
  ASSERT_TRUE(Commit(m, top, path).has_value());
  EXPECT_FALSE(FaceOf(m, top).IsValid());
  // The unit box and a unit cube on top of it form one shell. A leftover face at z = 1 would keep
  // that shell from being a plain closed solid.
  EXPECT_NEAR(ClosedVolume(m), 2.0, 1e-12);
}

TEST(Sweep, InwardToTheOppositeFaceCutsAHoleThroughTheBox) {
  TopologyModel m;
  FaceStyle bottomStyle;
  bottomStyle.hidden = true;
  bottomStyle.plugin = topology_testing::Plugin({{"@floor", "yes"}});
  const SplitTopBox box = AddSplitTopBox(m, bottomStyle);
  // The path ends exactly in the plane of the bottom face, which is what opens that face instead
  // of leaving an end cap.
  const Loop path{P(0.5, 0.5, 1), P(0.5, 0.5, 0)};
  const auto plan = Plan(m, box.inner, path);
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  EXPECT_EQ(plan->replacedFaces, (std::set<EntityId>{box.bottom, box.inner}));
  ASSERT_EQ(plan->faces.size(), 5u);  // the opened bottom, then four sides and no end cap
  // The outer boundary and the new hole.
  EXPECT_EQ(plan->faces.front().loops.size(), 2u);
  EXPECT_TRUE(plan->faces.front().hidden);
  EXPECT_EQ(plan->faces.front().pluginData, bottomStyle.plugin);
  // The opened bottom keeps its own attributes, while the walls of the hole take those of the
  // profile, which is not hidden.
  for (std::size_t i = 1; i < plan->faces.size(); ++i) EXPECT_FALSE(plan->faces[i].hidden);

  ASSERT_TRUE(Commit(m, box.inner, path).has_value());
  // The inner square has side 0.5, so the hole removes 0.25 × 1 from the unit box.
  EXPECT_NEAR(ClosedVolume(m), 0.75, 1e-12);
  // The split box has 7 faces; 2 are replaced and 5 are written, which leaves 10.
  EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Faces).size(), 10u);
}

TEST(Sweep, InwardStoppingInsideTheBoxKeepsItsEndCap) {
  TopologyModel m;
  const SplitTopBox box = AddSplitTopBox(m);
  // Stops 0.4 above the bottom, so the bottom is not touched and only the profile is replaced.
  const Loop path{P(0.5, 0.5, 1), P(0.5, 0.5, 0.4)};
  const auto plan = Plan(m, box.inner, path);
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  EXPECT_EQ(plan->replacedFaces, std::set<EntityId>{box.inner});
  ASSERT_EQ(plan->faces.size(), 5u);
  // The end cap comes last and forms the floor of the pocket.
  EXPECT_NEAR(plan->faces.back().loops.front().front().z, 0.4, 1e-15);
  ASSERT_TRUE(Commit(m, box.inner, path).has_value());
  // A pocket of area 0.25 and depth 0.6 leaves 0.85.
  EXPECT_NEAR(ClosedVolume(m), 1.0 - 0.25 * 0.6, 1e-12);
}

TEST(Sweep, FaceFillingTheHoleGoesWithTheProfile) {
  TopologyModel m;
  EntityId profile, filler;
  const Loop hole = Square(0.5, P(0, 0, 0), kX, kY);
  m.Setup([&] {
    // A 3 × 3 square with a 1 × 1 hole, which the second face fills exactly. If the filler stayed,
    // each edge of the hole would carry three faces, the cap, the inner wall and the filler, and
    // the tube would not be a clean closed shell.
    profile = m.Face({Square(1.5, P(0, 0, 0), kX, kY), Loop(hole.rbegin(), hole.rend())});
    filler = m.Face({hole});
  });
  const Loop path{P(0, 0, 0), P(0, 0, 2)};
  const auto plan = Plan(m, profile, path);
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  EXPECT_EQ(plan->replacedFaces, (std::set<EntityId>{profile, filler}));
  ASSERT_TRUE(Commit(m, profile, path).has_value());
  EXPECT_FALSE(FaceOf(m, filler).IsValid());
  EXPECT_NEAR(ClosedVolume(m), (9.0 - 1.0) * 2.0, 1e-12);
}

TEST(Sweep, AttachedProfileCannotTrimAPathSheet) {
  TopologyModel m;
  const std::vector<EntityId> box = edit_testing::AddBox(m, P(0, 0, 0), P(1, 1, 1));
  // One edge of the triangle, from z = 1.2 to z = 1.8, lies on the path, which makes the triangle
  // a path sheet. The swept shell is open at the box's top because an attached profile has no
  // start cap, so it cannot be used to trim the sheet.
  m.Setup([&] { m.Face({{P(0.5, 0.5, 1.2), P(0.5, 0.5, 1.8), P(3, 3, 1.5)}}); });
  ExpectRefused(Commit(m, box[1], {P(0.5, 0.5, 1), P(0.5, 0.5, 2)}),
                "Sweep cannot integrate a path sheet with an open swept shell.");
}

TEST(Sweep, PathAlongAFloorEdgeTrimsTheFloor) {
  TopologyModel m;
  EntityId floor, profile, aside;
  FaceStyle floorStyle;
  floorStyle.plugin = topology_testing::Plugin({{"@floor", "1"}});
  m.Setup([&] {
    // The extra point (0, 0.5, 0) lies on a straight side. It makes the profile's lower edge an
    // edge of the floor too, and the path runs along the floor's edge at y = 0.
    floor = m.Face({{P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 0), P(0, 0.5, 0)}}, floorStyle);
    profile = m.Face({{P(0, 0, 0), P(0, 0.5, 0), P(0, 0.5, 0.5), P(0, 0, 0.5)}});
    // Lies in the floor's plane but far from the path, so it must survive untouched.
    aside = m.Face({{P(5, 5, 0), P(6, 5, 0), P(6, 6, 0), P(5, 6, 0)}});
  });
  const Loop path{P(0, 0, 0), P(2, 0, 0)};
  const auto plan = Plan(m, profile, path);
  ASSERT_TRUE(plan.has_value()) << plan.error().message;
  EXPECT_TRUE(plan->integratesPathSheet);
  EXPECT_EQ(plan->replacedFaces, (std::set<EntityId>{floor, profile}));
  ASSERT_EQ(plan->faces.size(), 7u);  // start cap, four sides, end cap, the floor's remains
  EXPECT_EQ(plan->faces.back().pluginData, floorStyle.plugin);

  ASSERT_TRUE(Commit(m, profile, path).has_value());
  std::vector<EntityId> solid;
  double floorArea = 0.0;
  for (EntityId face : LiveIds(m.State(), detail::ContextList::Faces)) {
    // The floor's remains keep its plugin data, which tells them from the solid's faces once the
    // old ids are gone.
    if (m.FaceRecord(face).PluginData() == floorStyle.plugin) {
      floorArea += topology_testing::FaceArea(m.State(), face);
    } else if (face != aside) {
      solid.push_back(face);
    }
  }
  // The solid stands on the strip 0 ≤ y ≤ 0.5 along the whole length of 2, which takes 1 from the
  // floor's 4.
  EXPECT_NEAR(floorArea, 4.0 - 1.0, 1e-12);
  EXPECT_EQ(solid.size(), 6u);
  EXPECT_NEAR(SignedVolume(m.State(), solid), 0.5 * 0.5 * 2.0, 1e-12);
  EXPECT_TRUE(FaceOf(m, aside).IsValid());
}

// Points closer than the sweep's 1e-8 weld to one vertex in publication; what collapses is left out.
TEST(Sweep, NearDegenerateProfilesAndPathsWeldIntoValidSolids) {
  struct Case {
    const char* name;
    Loop profile;
    Loop path;
    std::size_t vertices;
    double volume;
  };
  // In the first case two of the five profile points become one, so two sections of four corners
  // leave 8 vertices. In the second the jog is longer than 1e-8 and counts as a real segment: four
  // sections of four corners give 16 vertices, and the jog's length adds 0.04 × 1.5e-8 to the
  // volume.
  const Case kCases[] = {
      {"two profile points 5e-9 apart",
       {P(0, -0.1, -0.1), P(0, 0.1, -0.1), P(0, 0.1, 0.1), P(0, 0.1 - 5e-9, 0.1), P(0, -0.1, 0.1)},
       {P(0, 0, 0), P(2, 0, 0)}, 8, 0.08},
      {"a jog of 1.5e-8 in the path", Square(0.1, P(0, 0, 0), kY, kZ),
       {P(0, 0, 0), P(1, 0, 0), P(1, 1.5e-8, 0), P(2, 1.5e-8, 0)}, 16, 0.08 + 0.04 * 1.5e-8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    EntityId profile;
    m.Setup([&] { profile = m.Face({c.profile}); });
    const auto result = Commit(m, profile, c.path);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(LiveIds(m.State(), detail::ContextList::Vertices).size(), c.vertices);
    EXPECT_NEAR(ClosedVolume(m), c.volume, 1e-12);
  }
}

TEST(Sweep, RefusalsLeaveTheModelAsItWas) {
  const Loop lPath{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0)};
  Loop longPath;
  // With the 50-point profile this gives 50 × 2,001 = 100,050, just above the limit.
  for (int i = 0; i < 2001; ++i) longPath.push_back(P(0.001 * i, 0, 0));
  struct Case {
    const char* name;
    Loop profile;
    Loop path;
    std::string message;
  };
  // The path of 4,097 equal points also has zero-length segments, yet the count is reported, so
  // the count is checked first. In the first case the inner corner at y = 1.2 would be mitred to x
  // = 1 - 1.2 = -0.2, behind the start of the path.
  const Case kCases[] = {
      {"profile crossing the bend", Square(1.2, P(0, 0, 0), kY, kZ), lPath,
       "Profile crosses the inside of this bend or the rotation axis."},
      {"profile across the rotation axis", {P(-0.1, 0, 0), P(0.4, 0, 0), P(0.4, 0, 0.5), P(-0.1, 0, 0.5)},
       Ring(0.3, 64), "Profile crosses the inside of this bend or the rotation axis."},
      {"50 profile points along 2,001 path points", RegularPolygon(P(0, 0, 0), 0.1, 50, kY, kZ), longPath,
       "This sweep exceeds the 100,000 side-face limit."},
      {"a path in the profile's plane", Square(0.1, P(0, 0, 0), kY, kZ), {P(0, 0, 0), P(0, 1, 0)},
       "The starting path edge is parallel to the profile plane."},
      {"4097 path points", Square(0.1, P(0, 0, 0), kY, kZ), Loop(4097, P(0, 0, 0)),
       "Choose a connected path with 1 to 4095 segments."},
      {"one path point", Square(0.1, P(0, 0, 0), kY, kZ), {P(0, 0, 0)},
       "Choose a connected path with 1 to 4095 segments."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TopologyModel m;
    EntityId profile;
    m.Setup([&] { profile = m.Face({c.profile}); });
    const std::string before = ExactDump(m.State());
    // The preview must refuse with the same message as the commit, so a user sees the reason
    // before anything is written.
    const auto preview = SweepAlongPath(FaceOf(m, profile), c.path);
    ASSERT_FALSE(preview.has_value());
    EXPECT_EQ(preview.error().message, c.message);
    ExpectRefused(Commit(m, profile, c.path), c.message);
    // The dump was taken after the setup, so it also shows that the refused operation left nothing
    // behind.
    EXPECT_EQ(ExactDump(m.State()), before);
  }
}

TEST(Sweep, SweepIntoAnotherFaceIsRefused) {
  TopologyModel m;
  EntityId profile, wall, far;
  m.Setup([&] {
    profile = m.Face({Square(0.1, P(0, 0, 0), kY, kZ)});
    // Stands across the path at x = 1. The sweep to x = 2 would pierce it, while the one to x =
    // 0.5 stops short and must succeed in the same model.
    wall = m.Face({Square(0.5, P(1, 0, 0), kY, kZ)});
    // Its box comes within 2e-9 of the swept faces' boxes, but it only runs beside them.
    far = m.Face({{P(0, 0.1 + 1.5e-9, -0.1), P(1, 0.1 + 1.5e-9, -0.1), P(1, 0.1 + 1.5e-9, 0.1)}});
  });
  ExpectRefused(Commit(m, profile, {P(0, 0, 0), P(2, 0, 0)}),
                "Sweep would intersect existing geometry. Choose a path with a clear exit.");
  ASSERT_TRUE(Commit(m, profile, {P(0, 0, 0), P(0.5, 0, 0)}).has_value());
  EXPECT_TRUE(FaceOf(m, wall).IsValid());
  EXPECT_TRUE(FaceOf(m, far).IsValid());
}

TEST(Sweep, PreviewShowsTheFacesTheCommitWrites) {
  TopologyModel m;
  EntityId profile;
  m.Setup([&] { profile = m.Face({RegularPolygon(P(0, 0, 0), 0.1, 16, kY, kZ)}); });
  const Loop path{P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(1, 1, 1)};
  const std::uint64_t revision = m.State().revision;
  const auto preview = SweepAlongPath(FaceOf(m, profile), path);
  ASSERT_TRUE(preview.has_value()) << preview.error().message;
  // An unchanged revision shows that the preview did not write to the model.
  EXPECT_EQ(m.State().revision, revision);
  // Ids are handed out in rising order, so the count before the commit separates the faces it
  // creates from older ones.
  const std::uint64_t firstNew = m.State().EntityCount();
  ASSERT_TRUE(Commit(m, profile, path).has_value());
  std::vector<EntityId> created;
  for (EntityId face : LiveIds(m.State(), detail::ContextList::Faces)) {
    if (face.GetValue() >= firstNew) created.push_back(face);
  }
  ASSERT_EQ(created.size(), preview->size());
  for (std::size_t i = 0; i < created.size(); ++i) {
    SCOPED_TRACE(i);
    // The tolerance is zero and the order must match: the commit has to write the very points the
    // preview showed, with no further rounding.
    EXPECT_TRUE(SameLoops(detail::FaceLoopPoints(m.State(), created[i], cgmath::Affine3<double>::Identity()),
                          (*preview)[i], 0.0));
  }
}

TEST(Sweep, EntryPointsNeedALiveProfileAndTheOpenOperation) {
  TopologyModel m;
  EntityId profile, other;
  m.Setup([&] {
    profile = m.Face({Square(0.1, P(0, 0, 0), kY, kZ)});
    other = m.Face({Square(0.1, P(5, 0, 0), kY, kZ)});
  });
  const Loop path{P(0, 0, 0), P(1, 0, 0)};
  const std::string before = ExactDump(m.State());
  constexpr std::string_view kNeedsOperation = "Sweep requires the active model operation.";

  TopologyModel stranger;
  // This operation is active, but it belongs to another model than the profile.
  auto foreign = stranger.GetModel().BeginOperation("foreign");
  ASSERT_TRUE(foreign.has_value());
  ExpectRefused(SweepFace(FaceOf(m, profile), *foreign, path), kNeedsOperation, ModelErrorCode::kInvalidOperation);

  auto finished = m.GetModel().BeginOperation("finished");
  ASSERT_TRUE(finished.has_value());
  // The operation belongs to the right model but is no longer active, and it gets the same refusal
  // as a foreign one.
  finished->Abort();
  ExpectRefused(SweepFace(FaceOf(m, profile), *finished, path), kNeedsOperation, ModelErrorCode::kInvalidOperation);
  EXPECT_EQ(ExactDump(m.State()), before);

  // A deleted profile in a live model, inside the open operation; the path count comes later.
  ASSERT_TRUE(Commit(m, other, {P(5, 0, 0), P(6, 0, 0)}).has_value());
  ExpectRefused(Commit(m, other, Loop(4097, P(0, 0, 0))), "Sweep requires a live profile face.");
  const auto preview = SweepAlongPath(FaceOf(m, other), path);
  ASSERT_FALSE(preview.has_value());
  EXPECT_EQ(preview.error().message, "Sweep requires a live profile face.");

  // A profile whose model is gone.
  Face orphan;
  {
    // The model is destroyed at the end of this block while the handle taken from it lives on.
    TopologyModel gone;
    EntityId id;
    gone.Setup([&] { id = gone.Face({Square(0.1, P(0, 0, 0), kY, kZ)}); });
    orphan = FaceOf(gone, id);
  }
  auto open = m.GetModel().BeginOperation("open");
  ASSERT_TRUE(open.has_value());
  // With its model gone, the profile cannot match any operation, so the operation check refuses
  // first. The preview below takes no operation and therefore reports the dead profile.
  ExpectRefused(SweepFace(orphan, *open, path), kNeedsOperation, ModelErrorCode::kInvalidOperation);
  const auto orphanPreview = SweepAlongPath(orphan, path);
  ASSERT_FALSE(orphanPreview.has_value());
  EXPECT_EQ(orphanPreview.error().message, "Sweep requires a live profile face.");
}

}  // namespace
}  // namespace model::sweep_testing
