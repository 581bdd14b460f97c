// The lock-line filter: candidates kept, moved onto the locked line or dropped, and the
// constraint plane; the crossing of a candidate's line with the lock line near the cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/LockLineFilter.h"
#include "viewport/QueryScene.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Kind = InferenceKind;

// Comparisons with NaN are false, so a tolerance check can let it through depending on how it is
// phrased; the cases using this value expect a refusal.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A few edges in the root context and a 200 × 200 view looking straight down from z = 100
// in parallel projection, so that the plane z = 0 is seen face on.
struct Fixture {
  // The edge and vertex handles below come from the builder that produced this model, so they are
  // to be resolved against it and not against another one.
  model::Model model;
  model::InstancePath root;
  View view;
  model::Vertex corner;
  // Crosses the red axis at (3, 0, 0), halfway along.
  model::Edge across;
  // Would meet the red axis beyond its end, at s = 1.01.
  model::Edge shortOfAxis;
  // Parallel to the red axis, one unit off it.
  model::Edge parallel;
  // Passes one unit above the red axis: the same screen image as `across`, no crossing.
  model::Edge above;
  // Crosses x = 0 halfway; moved 3 along x by a candidate's transform it crosses at (3, 0, 0).
  model::Edge atOrigin;
};

// The eye sits at z = 100 and looks down at the origin with y up. With `perspective` true, points
// with z above 100 are behind the eye; the visibility test depends on that.
Fixture MakeFixture(bool perspective = false) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities& root = b.RootContext();
  // Each call adds two vertices of its own, so no two edges are joined through a vertex passed
  // here.
  auto edge = [&](const P3& s, const P3& f) {
    return b.AddEdge(root, b.AddVertex(root, s), b.AddVertex(root, f), std::nullopt, {});
  };
  const model::Vertex corner = b.AddVertex(root, {5, 3, 0});
  const model::Edge across = edge({3, -2, 0}, {3, 2, 0});
  // The edge runs one unit along y, so the point at s is y = -1.01 + s: the end, s = 1, stops at
  // -0.01 and the axis is reached only at 1.01.
  const model::Edge shortOfAxis = edge({3, -1.01, 0}, {3, -0.01, 0});
  const model::Edge parallel = edge({0, 1, 0}, {5, 1, 0});
  const model::Edge above = edge({3, -2, 1}, {3, 2, 1});
  const model::Edge atOrigin = edge({0, -1, 0}, {0, 1, 0});
  model::Model model = *b.Finish();
  // The path is made from the model while the local still holds it; only then are both moved into
  // the fixture.
  model::InstancePath path = *model::InstancePath::Root(model);
  View view;
  view.SetSize({200, 200}, {200, 200}, 1.0f);
  view.Camera() = model::Camera({0, 0, 100}, {0, 0, 0}, {0, 1, 0}, perspective, 60.0);
  return Fixture{std::move(model), std::move(path), std::move(view), corner,  across,
                 shortOfAxis,      parallel,        above,           atOrigin};
}

// 2.5 and 42 are marker values for screen distance and depth. Tests look for them afterwards to
// show that the filter passed them through, so changing them here means changing those checks too.
Candidate Make(const P3& position, Kind kind) {
  Candidate c(position, kind, 0, 2.5f, 42.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
              cgmath::Affine3<double>::Identity(), std::nullopt, P3{}, V3{});
  return c;
}

// The kind is RedAxis whatever the direction, and the direction is stored as given, so a test can
// lock to a zero-length or NaN line.
Candidate LockLine(const P3& origin, const V3& direction) {
  Candidate c = Make(origin, Kind::RedAxis);
  c.lineOrigin = origin;
  c.lineDirection = direction;
  return c;
}

// The position is free of the edge's geometry: a test may offer `parallel`, which lies at y = 1,
// with a position on the red axis. The transform stays identity unless the test sets it.
Candidate EdgeCandidate(const Fixture& f, const model::Edge& edge, const P3& position) {
  Candidate c = Make(position, Kind::OnEdge);
  c.edge = edge;
  c.path = f.root;
  return c;
}

Candidate LineCandidate(Kind kind, const P3& origin, const V3& direction) {
  Candidate c = Make(origin, kind);
  c.lineOrigin = origin;
  c.lineDirection = direction;
  return c;
}

// A line snap covers origin + s × direction. Bounded, s stays within 0 to 1, so the length of
// `direction` is the length of the segment; a nonzero `unbounded` lifts that limit.
Candidate LineSnap(const P3& origin, const V3& direction, std::uint8_t unbounded) {
  Candidate c = LineCandidate(Kind::Custom, origin, direction);
  c.snapShape = 1;
  c.unbounded = unbounded;
  c.label = "Rail";
  return c;
}

// The solver's objects, which the filter refers to.
struct Solve {
  // Empty means nothing is locked. Likewise, an empty `plane` means no constraint plane. A filter
  // built from these members sees later changes, so the Solve has to outlive it.
  std::optional<Candidate> lockLine;
  cgmath::Point2<float> lockCursor{100.0f, 100.0f};
  cgmath::Affine3<double> active = cgmath::Affine3<double>::Identity();
  std::optional<cgmath::Plane3<double>> plane;
};

// The filter is built and called within one expression while `s` is alive. The candidate is taken
// by value, so a caller's own copy stays available for comparison.
std::optional<Candidate> Filter(const Fixture& f, const Solve& s, Candidate c) {
  return LockLineFilter(s.lockLine, f.view, s.lockCursor, s.active, s.plane)(std::move(c));
}

cgmath::Point2<float> ScreenOf(const View& view, const P3& p) { return ProjectWithView(view, p).screen; }

constexpr P3 kRedLockOrigin{0, 0, 0};
constexpr V3 kRed{1, 0, 0};

// With neither a lock line nor a plane the filter is a pass-through. The offered kinds include a
// point, a face point, an edge and a line snap, and none may gain a reference.
TEST(LockLineFilterTest, WithNothingLockedEveryCandidateComesBackAsItWas) {
  const Fixture f = MakeFixture();
  const Solve s;
  std::vector<Candidate> offered{Make({5, 3, 4}, Kind::Endpoint), Make({1, 2, 3}, Kind::OnFace),
                                 EdgeCandidate(f, f.across, {3, 1, 0}), LineSnap({7, 7, 7}, {0, 1, 0}, 0),
                                 Make({-2, 8, 1}, Kind::GuidePoint)};
  for (const Candidate& c : offered) {
    SCOPED_TRACE(InferenceKindId(c.kind));
    const std::optional<Candidate> kept = Filter(f, s, c);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->position, c.position);
    EXPECT_EQ(kept->kind, c.kind);
    EXPECT_FALSE(kept->reference.has_value());
    EXPECT_EQ(kept->edge, c.edge);
    EXPECT_EQ(kept->label, c.label);
    EXPECT_EQ(kept->screenDistance, c.screenDistance);
    EXPECT_EQ(kept->depth, c.depth);
  }
}

// The plane z = 0 allows 1e-9 × max(1, distance from its point): 5e-9 at (3, 4).
TEST(LockLineFilterTest, TheConstraintPlaneHoldsWithItsRelativeTolerance) {
  const Fixture f = MakeFixture();
  struct Case {
    const char* name;
    P3 position;
    cgmath::Plane3<double> plane;
    bool kept;
  };
  // Each position at (3, 4) is 5 away from the origin, which puts 4.9e-9 inside and 5.1e-9
  // outside. With normal (0, 0, 2) a height of 3e-9 counts as 6e-9 and is refused, though a unit
  // normal would let it pass. The plane through (9, -9, 2) shows that height is measured from the
  // plane's own point.
  const Case cases[] = {
      {"within tolerance", {3, 4, 1e-10}, {{0, 0, 0}, {0, 0, 1}}, true},
      {"just inside the scaled tolerance", {3, 4, 4.9e-9}, {{0, 0, 0}, {0, 0, 1}}, true},
      {"beyond the scaled tolerance", {3, 4, 5.1e-9}, {{0, 0, 0}, {0, 0, 1}}, false},
      {"well off the plane", {3, 4, 1e-6}, {{0, 0, 0}, {0, 0, 1}}, false},
      {"below the plane", {3, 4, -1e-6}, {{0, 0, 0}, {0, 0, 1}}, false},
      {"on a plane through another point", {3, 4, 2}, {{9, -9, 2}, {0, 0, 1}}, true},
      {"the normal is used as stored, not normalised", {3, 4, 3e-9}, {{0, 0, 0}, {0, 0, 2}}, false},
      {"a position that is not finite", {kNaN, 4, 0}, {{0, 0, 0}, {0, 0, 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s;
    s.plane = c.plane;
    EXPECT_EQ(Filter(f, s, Make(c.position, Kind::OnFace)).has_value(), c.kept);
  }
}

// A point candidate off the red lock moves to its foot and remembers where it was, what it was
// and the axis of the active transform along which it moved, if any.
TEST(LockLineFilterTest, APointCandidateMovesToItsFootWithAReference) {
  const Fixture f = MakeFixture();
  // A quarter turn about z carries red onto world y. The same move from (5, 3, 0) to (5, 0, 0) is
  // then along red, where the identity transform calls it green.
  const cgmath::Affine3<double> quarterTurn = cgmath::Affine3<double>::Rotation({0, 0, 1}, std::numbers::pi / 2);
  struct Case {
    const char* name;
    P3 position;
    cgmath::Affine3<double> active;
    P3 moved;
    std::optional<Kind> axis;
  };
  // The last two rows bracket the axis tolerance. A move of 3 in y with 2e-7 in z strays by about
  // 6.7e-8 of its length and still counts as green; 5e-7 strays by about 1.7e-7 and counts as no
  // axis. The candidate moves either way; only the axis is left out.
  const Case cases[] = {
      {"along green", {5, 3, 0}, cgmath::Affine3<double>::Identity(), {5, 0, 0}, Kind::GreenAxis},
      {"along blue", {5, 0, -4}, cgmath::Affine3<double>::Identity(), {5, 0, 0}, Kind::BlueAxis},
      {"along no single axis", {5, 3, 4}, cgmath::Affine3<double>::Identity(), {5, 0, 0}, std::nullopt},
      // The active transform's red is world y.
      {"along a turned red", {5, 3, 0}, quarterTurn, {5, 0, 0}, Kind::RedAxis},
      {"along green, near the tolerance",
       {5, 3, 2e-7},
       cgmath::Affine3<double>::Identity(),
       {5, 0, 0},
       Kind::GreenAxis},
      {"along no axis, past the tolerance", {5, 3, 5e-7}, cgmath::Affine3<double>::Identity(), {5, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s;
    s.lockLine = LockLine(kRedLockOrigin, kRed);
    s.active = c.active;
    Candidate endpoint = Make(c.position, Kind::Endpoint);
    // These handles do not match the position in every row. They are there to show that vertex,
    // edge and path reach the remembered source.
    endpoint.vertex = f.corner;
    endpoint.edge = f.across;
    endpoint.path = f.root;
    const std::optional<Candidate> moved = Filter(f, s, endpoint);
    ASSERT_TRUE(moved.has_value());
    EXPECT_NEAR(cgmath::Length(moved->position - c.moved), 0.0, 1e-12);
    EXPECT_EQ(moved->kind, Kind::Endpoint);
    // Measured before the move; the filter does not measure again.
    EXPECT_EQ(moved->screenDistance, 2.5f);
    EXPECT_EQ(moved->depth, 42.0);
    ASSERT_TRUE(moved->reference.has_value());
    // The exact position before the move, not a value worked back from the foot, hence the strict
    // comparison.
    EXPECT_EQ(moved->reference->point, c.position);
    EXPECT_EQ(moved->reference->axis, c.axis);
    // get_if gives null when the source is another alternative, so the ASSERT has to come before
    // the payload is read.
    const auto* source = std::get_if<EndpointInference>(&moved->reference->source);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->vertex, f.corner);
    EXPECT_EQ(source->edge, f.across);
    EXPECT_EQ(source->path, f.root);
  }
}

// Each point kind becomes its own source alternative: origin 0, endpoint 1, midpoint 2,
// intersection 3.
TEST(LockLineFilterTest, EachPointKindIsRememberedAsItsOwnSource) {
  const Fixture f = MakeFixture();
  const cgmath::Affine3<double> moved = cgmath::Affine3<double>::Translation({0, 0, 7});
  struct Case {
    Kind kind;
    std::size_t source;
  };
  // These are the FromSource indices, which differ from the order of kinds: intersection comes
  // after midpoint here but before it among the inferences.
  const Case cases[] = {{Kind::Origin, 0}, {Kind::Endpoint, 1}, {Kind::Midpoint, 2}, {Kind::Intersection, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(InferenceKindId(c.kind));
    Solve s;
    s.lockLine = LockLine(kRedLockOrigin, kRed);
    // Off the line by 6, so every kind is really moved, to (2, 0, 0); a point already on the line
    // would get no reference to inspect.
    Candidate point = Make({2, -6, 0}, c.kind);
    point.edge = f.across;
    point.path = f.root;
    point.transform = moved;
    const std::optional<Candidate> result = Filter(f, s, point);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->reference.has_value());
    EXPECT_EQ(result->reference->source.index(), c.source);
    // All four alternatives have a transform, so one generic visitor can check it whichever was
    // chosen.
    std::visit([&](const auto& payload) { EXPECT_EQ(payload.transform, moved); }, result->reference->source);
  }
}

TEST(LockLineFilterTest, ACandidateOnTheLockLineIsKeptWithoutAReference) {
  const Fixture f = MakeFixture();
  struct Case {
    const char* name;
    Candidate candidate;
  };
  // The edge row uses an edge that runs at y = 1 and does not meet the red axis. It is kept
  // because its position is already on the line, so that check must come before any search for a
  // crossing.
  const Case cases[] = {
      {"an endpoint on the line", Make({5, 0, 0}, Kind::Endpoint)},
      // 1e-7 × |P − O| = 1e-5 at x = 100.
      {"an endpoint within the relative tolerance", Make({100, 9e-6, 0}, Kind::Endpoint)},
      {"a face point on the line", Make({-4, 0, 0}, Kind::OnFace)},
      {"a guide point on the line", Make({8, 0, 0}, Kind::GuidePoint)},
      {"an edge point on the line", EdgeCandidate(f, f.parallel, {2, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s;
    s.lockLine = LockLine(kRedLockOrigin, kRed);
    const std::optional<Candidate> kept = Filter(f, s, c.candidate);
    ASSERT_TRUE(kept.has_value());
    // Exactly equal: the endpoint at y = 9e-6 is accepted as it is and not pulled onto the line.
    EXPECT_EQ(kept->position, c.candidate.position);
    EXPECT_FALSE(kept->reference.has_value());
  }
}

TEST(LockLineFilterTest, WhatCannotMoveOntoTheLineIsDropped) {
  const Fixture f = MakeFixture();
  // A plugin snap of shape 0 has no line to cross with the lock, and Custom is not one of the
  // kinds that move to a foot.
  Candidate pointSnap = Make({5, 3, 0}, Kind::Custom);
  pointSnap.snapShape = 0;
  struct Case {
    const char* name;
    Candidate candidate;
    Candidate lockLine;
  };
  // The 1e-8 direction is refused although the candidate sits on the lock's origin, so the
  // direction is judged apart from the distance. In the last row the dot product of (1e308, 1e308)
  // with (1, 1) is 2e308, beyond the largest double, and the foot becomes infinite.
  const Case cases[] = {
      {"an On Face point off the line", Make({5, 3, 0}, Kind::OnFace), LockLine(kRedLockOrigin, kRed)},
      {"a guide point off the line", Make({5, 3, 0}, Kind::GuidePoint), LockLine(kRedLockOrigin, kRed)},
      {"a perpendicular off the line", Make({5, 3, 0}, Kind::Perpendicular), LockLine(kRedLockOrigin, kRed)},
      {"a plugin point snap off the line", pointSnap, LockLine(kRedLockOrigin, kRed)},
      {"an On Section point off the line", Make({5, 3, 0}, Kind::OnSection), LockLine(kRedLockOrigin, kRed)},
      {"a lock line of no length, even through the point", Make({0, 0, 0}, Kind::Endpoint),
       LockLine(kRedLockOrigin, V3{1e-8, 0, 0})},
      {"a lock line that is not finite", Make({5, 0, 0}, Kind::Endpoint), LockLine(kRedLockOrigin, V3{kNaN, 0, 0})},
      {"a point whose foot is not finite", Make({1e308, 1e308, 0}, Kind::Endpoint),
       LockLine(kRedLockOrigin, V3{1, 1, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s;
    s.lockLine = c.lockLine;
    EXPECT_FALSE(Filter(f, s, c.candidate).has_value());
  }
}

// The red lock through the origin; the crossing is (3, 0, 0) and the lock cursor sits the
// stated number of pixels beside its screen point.
TEST(LockLineFilterTest, AnEdgeOrLineMovesToItsCrossingNearTheLockCursor) {
  const Fixture f = MakeFixture();
  // The edge itself crosses the lock line at the origin. Only with the translation applied does it
  // pass through (3, 0, 0), halfway along.
  Candidate translated = EdgeCandidate(f, f.atOrigin, {3, 0.5, 0});
  translated.transform = cgmath::Affine3<double>::Translation({3, 0, 0});
  // Two ways to have no geometry: no edge set at all, and a default-constructed edge that the
  // model cannot resolve. Both must drop the candidate instead of failing.
  Candidate noEdge = Make({3, 1, 0}, Kind::OnEdge);
  Candidate unresolved = EdgeCandidate(f, model::Edge{}, {3, 1, 0});
  struct Case {
    const char* name;
    Candidate candidate;
    float pixels;
    bool moved;
  };
  // The limit on the distance to the lock cursor lies between 7 and 9 pixels. The On Line row has
  // the same start and direction as `shortOfAxis` but no end, so s = 1.01 counts. `above` looks
  // the same on screen from straight overhead; only its gap of one unit in space rules it out.
  const Case cases[] = {
      {"an edge crossing 7 pixels from the cursor", EdgeCandidate(f, f.across, {3, 1, 0}), 7.0f, true},
      {"an edge crossing 9 pixels from the cursor", EdgeCandidate(f, f.across, {3, 1, 0}), 9.0f, false},
      {"an edge through its candidate's transform", translated, 0.0f, true},
      {"an edge meeting the line past its end", EdgeCandidate(f, f.shortOfAxis, {3, -0.5, 0}), 0.0f, false},
      {"an On Line in the same place", LineCandidate(Kind::OnLine, {3, -1.01, 0}, {0, 1, 0}), 0.0f, true},
      {"an edge parallel to the line", EdgeCandidate(f, f.parallel, {2, 1, 0}), 0.0f, false},
      {"an edge passing above the line", EdgeCandidate(f, f.above, {3, 1, 1}), 0.0f, false},
      {"a bounded plugin line past its end", LineSnap({3, -1.01, 0}, {0, 1, 0}, 0), 0.0f, false},
      {"a bounded plugin line across", LineSnap({3, -1, 0}, {0, 2, 0}, 0), 0.0f, true},
      {"an unbounded plugin line past its end", LineSnap({3, -1.01, 0}, {0, 1, 0}, 1), 0.0f, true},
      {"an edge candidate with no edge", noEdge, 0.0f, false},
      {"an edge that does not resolve", unresolved, 0.0f, false},
  };
  const P3 crossing{3, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s;
    s.lockLine = LockLine(kRedLockOrigin, kRed);
    const cgmath::Point2<float> at = ScreenOf(f.view, crossing);
    // Offset in y from the crossing's own screen point, so `pixels` is the exact distance the
    // filter has to judge.
    s.lockCursor = {at.x, at.y + c.pixels};
    Candidate offered = c.candidate;
    const std::optional<Candidate> result = Filter(f, s, std::move(offered));
    ASSERT_EQ(result.has_value(), c.moved);
    // Rows that expect a drop end here; the checks below would read an empty optional.
    if (!result) continue;
    EXPECT_NEAR(cgmath::Length(result->position - crossing), 0.0, 1e-12);
    EXPECT_EQ(result->kind, c.candidate.kind);
    // Unlike a point moved to its foot, an edge or line slides along itself, so nothing is
    // remembered as a source.
    EXPECT_FALSE(result->reference.has_value());
    EXPECT_EQ(result->screenDistance, 2.5f);
    EXPECT_EQ(result->depth, 42.0);
  }
}

// The answer is the point on the lock line, not the nearest point of the candidate's line.
TEST(LockLineFilterTest, TheCrossingLiesOnTheLockLine) {
  const Fixture f = MakeFixture();
  // Lines 1e-8 apart: they meet within 1e-7 × max(1, …).
  const Candidate line = LineCandidate(Kind::OnLine, {3, -1, 1e-8}, {0, 1, 0});
  // Calls the crossing function directly, with the cursor on the expected point so that pixel
  // distance plays no part.
  const std::optional<P3> crossing = CrossLockLine(f.view, line, kRedLockOrigin, kRed, ScreenOf(f.view, {3, 0, 0}));
  ASSERT_TRUE(crossing.has_value());
  // The candidate's line runs at z = 1e-8. Exactly 0 here shows that the result was computed from
  // the lock line's origin and direction.
  EXPECT_EQ(crossing->z, 0.0);
  EXPECT_NEAR(crossing->x, 3.0, 1e-12);
  EXPECT_EQ(crossing->y, 0.0);
}

// A crossing behind a perspective eye does not project and is refused; in front it is kept.
TEST(LockLineFilterTest, ACrossingMustBeVisible) {
  const Fixture f = MakeFixture(/*perspective=*/true);
  const V3 blue{0, 0, 1};
  // The blue axis runs through the eye and the view's target, so its points in front of the eye
  // share this screen point. The crossing at z = 50 is then 0 pixels away, while the one at z =
  // 150 lies behind the eye at z = 100.
  const cgmath::Point2<float> centre = ScreenOf(f.view, {0, 0, 0});
  EXPECT_TRUE(CrossLockLine(f.view, LineCandidate(Kind::OnLine, {0, -1, 50}, {0, 1, 0}), kRedLockOrigin, blue, centre)
                  .has_value());
  EXPECT_FALSE(CrossLockLine(f.view, LineCandidate(Kind::OnLine, {0, -1, 150}, {0, 1, 0}), kRedLockOrigin, blue, centre)
                   .has_value());
}

// A point moved onto the lock line must still lie on the constraint plane.
TEST(LockLineFilterTest, AMovedCandidateMustLieOnTheConstraintPlane) {
  const Fixture f = MakeFixture();
  struct Case {
    const char* name;
    Candidate candidate;
    bool kept;
  };
  // The plane is x = 0. The foot of (5, 3, 0) is (5, 0, 0), 5 off the plane; that of (0, 3, 0) is
  // the origin, on it. The edge crosses at (3, 0, 0), 3 off. A filter that left the plane
  // unchecked after a move would keep all four.
  const Case cases[] = {
      {"a point moved off the plane", Make({5, 3, 0}, Kind::Endpoint), false},
      {"a point moved onto the plane", Make({0, 3, 0}, Kind::Endpoint), true},
      {"a crossing off the plane", EdgeCandidate(f, f.across, {3, 1, 0}), false},
      {"a point already on the line and the plane", Make({0, 0, 0}, Kind::Endpoint), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s;
    s.lockLine = LockLine(kRedLockOrigin, kRed);
    // Puts the cursor on the edge's crossing, so that row can be dropped for the plane only and
    // not for its pixel distance.
    s.lockCursor = ScreenOf(f.view, {3, 0, 0});
    s.plane = cgmath::Plane3<double>{{0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(Filter(f, s, c.candidate).has_value(), c.kept);
  }
}

// Through the offer step the filter's move is what is kept; copies of the filter read the
// solver's objects as they are when called.
TEST(LockLineFilterTest, TheOfferStepKeepsWhatTheFilterMoved) {
  Fixture f = MakeFixture();
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Model empty = *b.Finish();
  auto scene = BuildQueryScene(empty, nullptr, nullptr);
  // `scene` is an optional around a pointer-like value, so this must hold before the double
  // dereference below.
  ASSERT_TRUE(scene.has_value());
  Solve s;
  const CandidateFilter filter = LockLineFilter(s.lockLine, f.view, s.lockCursor, s.active, s.plane);
  // Set after the filter was made. The filter, and any copy the offer step takes, must look at `s`
  // when called; one that had copied the empty lock line would leave the endpoint at (5, 3, 0).
  s.lockLine = LockLine(kRedLockOrigin, kRed);
  std::optional<Candidate> best;
  // The cursor is over the endpoint's place before the move, which is where the user would be
  // pointing.
  const cgmath::Point2<float> cursor = ScreenOf(f.view, {5, 3, 0});
  OfferCandidate(f.view, **scene, cursor, Make({5, 3, 0}, Kind::Endpoint), best, 8.0f, true, filter);
  ASSERT_TRUE(best.has_value());
  // `best` must hold what the filter returned, the foot on the red axis, and not the candidate as
  // offered. The reference travels with it: the move of 3 in y is along green.
  EXPECT_EQ(best->position, (P3{5, 0, 0}));
  ASSERT_TRUE(best->reference.has_value());
  EXPECT_EQ(best->reference->axis, Kind::GreenAxis);
}

}  // namespace
}  // namespace viewport::detail
