// The solver: the lock setting (reference origin, lock line, constraint plane), the lock
// cursor, unusable locks, a whole solve through the input point's picks (the line tool's
// hover over an endpoint on the red axis, locks, constraint planes, path depth) and the move
// onto a plugin's plane targets.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/InferenceSolver.h"
#include "viewport/InputPoint.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Plane = cgmath::Plane3<double>;
using Kind = InferenceKind;
using model::testing::AddPolygonFace;

// Checks how a cursor becomes a solved point, from the small parts up to whole picks. The first
// test turns lock states into an origin, a lock line and a plane without any view. Later tests
// build a scene, project a known world point to get the cursor, pick there, and compare position,
// kinds, label and freedom with that geometry. The view holds the lock, the remembered edge and
// the plugin targets, so these must be set before the pick that should use them. Distance is the
// plain length between two points, for comparisons within a tolerance.
double Distance(const P3& a, const P3& b) { return std::sqrt(cgmath::DistanceSquared(a, b)); }

// ---------------------------------------------------------------------------------------------
// Lock setting

const cgmath::Affine3<double> kAxes{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {2, 3, 0}};  // turned, moved

// One lock state with its optional inputs, followed by the expected setting. An empty optional
// means that input is not given. The rows are filled by position, so adding or moving a field
// shifts the values in all of them.
struct LockCase {
  const char* name;
  InferenceLock lock;
  std::optional<P3> lockOrigin;
  std::optional<V3> lockNormal;
  std::optional<V3> perpendicular;
  std::optional<P3> from;
  std::optional<Plane> plane;
  // Expected:
  P3 origin;
  // Goes together with the lock line: true in the rows that expect a line, false in those that do
  // not, including a perpendicular lock that has no direction.
  bool axisLocked;
  Kind lineKind;  // None: no lock line
  V3 lineDirection;
  std::optional<Plane> effectivePlane;
};

TEST(LockSetting, OriginLineAndPlaneFollowTheLock) {
  // Differs from the locked plane in both origin and normal, so a row that expects one of them
  // cannot pass with the other.
  const Plane argument{{0, 0, 5}, {0, 0, 2}};
  const Plane locked{{1, 1, 1}, {0, 1, 0}};
  // The rows fix an order of precedence. With a lock line the origin is the lock origin, then the
  // from point, then the context origin. Without one the lock origin is ignored, even when set,
  // and only the last two count. For the plane, a given argument beats the locked plane, which
  // itself needs both an origin and a normal.
  const std::vector<LockCase> cases = {
      {"nothing locked, no from: the context origin",
       InferenceLock::None,
       {},
       {},
       {},
       {},
       {},
       {2, 3, 0},
       false,
       Kind::None,
       {},
       {}},
      {"nothing locked, from: its position",
       InferenceLock::None,
       {},
       {},
       {},
       P3{7, 7, 7},
       argument,
       {7, 7, 7},
       false,
       Kind::None,
       {},
       argument},
      {"red lock without from or origin: through the context origin along its red axis",
       InferenceLock::RedAxis,
       {},
       {},
       {},
       {},
       {},
       {2, 3, 0},
       true,
       Kind::RedAxis,
       {0, 1, 0},
       {}},
      {"green lock: the lock origin wins over from",
       InferenceLock::GreenAxis,
       P3{9, 9, 9},
       {},
       {},
       P3{7, 7, 7},
       {},
       {9, 9, 9},
       true,
       Kind::GreenAxis,
       {-1, 0, 0},
       {}},
      {"blue lock without origin: from",
       InferenceLock::BlueAxis,
       {},
       {},
       {},
       P3{7, 7, 7},
       {},
       {7, 7, 7},
       true,
       Kind::BlueAxis,
       {0, 0, 1},
       {}},
      {"face lock with origin and normal: the locked plane",
       InferenceLock::Face,
       locked.origin,
       locked.normal,
       {},
       {},
       {},
       {2, 3, 0},
       false,
       Kind::None,
       {},
       locked},
      {"face lock with a plane argument: the argument wins",
       InferenceLock::Face,
       locked.origin,
       locked.normal,
       {},
       {},
       argument,
       {2, 3, 0},
       false,
       Kind::None,
       {},
       argument},
      {"face lock without origin: no plane even with a normal",
       InferenceLock::Face,
       {},
       locked.normal,
       {},
       {},
       {},
       {2, 3, 0},
       false,
       Kind::None,
       {},
       {}},
      {"face lock without origin: the argument",
       InferenceLock::Face,
       {},
       locked.normal,
       {},
       {},
       argument,
       {2, 3, 0},
       false,
       Kind::None,
       {},
       argument},
      {"face lock with origin but no normal: none",
       InferenceLock::Face,
       locked.origin,
       {},
       {},
       {},
       {},
       {2, 3, 0},
       false,
       Kind::None,
       {},
       {}},
      {"perpendicular lock: its line through the lock origin",
       InferenceLock::Perpendicular,
       P3{4, 4, 4},
       {},
       V3{1, 1, 0},
       P3{7, 7, 7},
       {},
       {4, 4, 4},
       true,
       Kind::PerpendicularToEdge,
       {1, 1, 0},
       {}},
      {"perpendicular lock without direction: no line, no axis lock",
       InferenceLock::Perpendicular,
       P3{4, 4, 4},
       {},
       {},
       {},
       {},
       {2, 3, 0},
       false,
       Kind::None,
       {},
       {}},
      {"face lock and from: the origin is from's",
       InferenceLock::Face,
       P3{4, 4, 4},
       V3{0, 0, 1},
       {},
       P3{7, 7, 7},
       {},
       {7, 7, 7},
       false,
       Kind::None,
       {},
       Plane{{4, 4, 4}, {0, 0, 1}}},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    InferenceState state;
    state.lock = c.lock;
    state.lockOrigin = c.lockOrigin;
    state.lockNormal = c.lockNormal;
    state.perpendicularDirection = c.perpendicular;
    // A default-constructed InputPoint stands for having no reference point.
    const InputPoint from = c.from ? InputPoint(*c.from) : InputPoint();
    const LockSetting setting = MakeLockSetting(state, kAxes, from, c.plane);
    // Exact comparison: these values are expected to be passed through, not recomputed.
    EXPECT_EQ(setting.origin, c.origin);
    EXPECT_EQ(setting.axisLocked, c.axisLocked);
    EXPECT_EQ(setting.effectivePlane, c.effectivePlane);
    if (c.lineKind == Kind::None) {
      EXPECT_FALSE(setting.lockLine.has_value());
      // The remaining checks read the line's fields, which do not exist in these rows.
      continue;
    }
    ASSERT_TRUE(setting.lockLine.has_value());
    EXPECT_EQ(setting.lockLine->kind, c.lineKind);
    EXPECT_EQ(setting.lockLine->rank, 0u);
    // The line's position and its origin are both the setting's origin, so a change to the
    // precedence moves all three together.
    EXPECT_EQ(setting.lockLine->position, c.origin);
    EXPECT_EQ(setting.lockLine->lineOrigin, c.origin);
    EXPECT_EQ(setting.lockLine->lineDirection, c.lineDirection);
    // A lock line is not taken from the model, so it names neither a path nor an edge.
    EXPECT_FALSE(setting.lockLine->path.has_value());
    EXPECT_FALSE(setting.lockLine->edge.has_value());
  }
}

// ---------------------------------------------------------------------------------------------
// Scene: a line start at (1, 1, 0) with an edge from (6, 9, 0) ending at (6, 1, 0) on the red axis through it,
// an edge inside a group moved to (0, 8, 0), and a floor face over [10, 20] × [-8, -2] at z = 0.
// The camera looks down at it obliquely.

struct Scene {
  explicit Scene(model::Model built) : model(std::move(built)) {}
  // Declared before the view that is bound to it, so it is destroyed after the view.
  model::Model model;
  View view;
  model::InstancePath root;
  model::Vertex target;
  model::Edge targetEdge;
  model::Vertex nested;
  model::Edge nestedEdge;
  model::Face floor;

  P3 Start() const { return {1, 1, 0}; }
  // Drops the visibility flag, so pass only points in front of the camera. The result is in float
  // pixels, and that rounding is why picked positions are compared with a looser tolerance than
  // values fixed by a plane or an axis.
  cgmath::Point2<float> ScreenOf(const P3& p) const { return ProjectWithView(view, p).screen; }
};

// Returned through a pointer so that the model keeps its address: the view is bound to the model
// inside the Scene, and the root path is made from it. Both steps therefore come after the model
// has been moved into place.
std::unique_ptr<Scene> MakeScene() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities& root = b.RootContext();
  // Shares y = 1 and z = 0 with Start(), which puts it on the red direction through the line
  // start, 5 units away.
  const model::Vertex target = b.AddVertex(root, {6, 1, 0});
  const model::Edge targetEdge = b.AddEdge(root, b.AddVertex(root, {6, 9, 0}), target, std::nullopt, {});
  const model::ComponentDefinition inner = b.AddDefinition("", {});
  // The group's shift of 8 in y puts this edge at (−2, 8, 0) to (−2, 12, 0) in the world, with its
  // midpoint at (−2, 10, 0).
  const model::Vertex nested = b.AddVertex(inner.Entities(), {-2, 0, 0});
  const model::Edge nestedEdge =
      b.AddEdge(inner.Entities(), nested, b.AddVertex(inner.Entities(), {-2, 4, 0}), std::nullopt, {});
  b.AddGroup(root, "", inner, cgmath::Affine3<double>::Translation({0, 8, 0}), std::nullopt,
             model::Visibility::Visible);
  const model::Face floor = AddPolygonFace(b, root, model::testing::Rectangle(10, -8, 20, -2, 0));
  auto s = std::make_unique<Scene>(*b.Finish());
  s->target = target;
  s->targetEdge = targetEdge;
  s->nested = nested;
  s->nestedEdge = nestedEdge;
  s->floor = floor;
  s->view.SetSize({400, 300}, {400, 300}, 1.0f);
  // Has the same x as its target, so the red axis appears horizontal on the screen. Some cursor
  // offsets and the planes that face the eye depend on this position.
  s->view.Camera() = model::Camera({3, -20, 25}, {3, 1, 0}, {0, 0, 1}, true, 60.0);
  // EXPECT because this function returns a value; GoogleTest's fatal assertions need a void
  // function.
  EXPECT_TRUE(s->view.BindModel(s->model).has_value());
  s->root = *model::InstancePath::Root(s->model);
  return s;
}

std::vector<Kind> KindsOf(const InputPoint& point) { return point.InferenceKinds(); }

TEST(SolveInference, LineStartHoverOverAnEndpointOnTheRedAxis) {
  const auto s = MakeScene();
  const InputPoint start(s->Start());
  InputPoint point;
  ASSERT_TRUE(point.PickFrom(s->view, s->root, s->ScreenOf({6, 1, 0}), start).has_value());
  EXPECT_TRUE(point.IsValid());
  // The order counts: the model point comes first and the direction from the reference second, and
  // the label joins them in the same order.
  EXPECT_EQ(KindsOf(point), (std::vector<Kind>{Kind::Endpoint, Kind::RedAxis}));
  EXPECT_LT(Distance(point.Position(), {6, 1, 0}), 1e-9);
  // Mode is the remaining freedom, and an endpoint leaves none.
  EXPECT_EQ(point.Mode(), 0u);
  EXPECT_EQ(point.Label(), "Endpoint · On Red Axis");
  EXPECT_EQ(point.Vertex(), s->target);
  EXPECT_EQ(point.Record().pathDepth, 0u);

  // Without the line start the same endpoint is only an endpoint.
  ASSERT_TRUE(point.Pick(s->view, s->root, s->ScreenOf({6, 1, 0})).has_value());
  EXPECT_EQ(KindsOf(point), (std::vector<Kind>{Kind::Endpoint}));
  EXPECT_EQ(point.Label(), "Endpoint");
}

TEST(SolveInference, PathDepthCountsTheWinnersContainers) {
  const auto s = MakeScene();
  InputPoint point;
  ASSERT_TRUE(point.Pick(s->view, s->root, s->ScreenOf({-2, 10, 0})).has_value());
  EXPECT_EQ(KindsOf(point), (std::vector<Kind>{Kind::Midpoint}));
  EXPECT_EQ(point.Edge(), s->nestedEdge);
  // One group lies between the root and the edge.
  EXPECT_EQ(point.Record().pathDepth, 1u);
  EXPECT_LT(Distance(point.Position(), {-2, 10, 0}), 1e-9);
  // An end of that edge lies in the group too.
  ASSERT_TRUE(point.Pick(s->view, s->root, s->ScreenOf({-2, 8, 0})).has_value());
  EXPECT_EQ(KindsOf(point), (std::vector<Kind>{Kind::Endpoint}));
  EXPECT_EQ(point.Vertex(), s->nested);
  EXPECT_EQ(point.Record().pathDepth, 1u);
  EXPECT_FALSE(point.IsInContext(s->root));
  ASSERT_TRUE(point.Pick(s->view, s->root, s->ScreenOf({6, 5, 0})).has_value());
  EXPECT_EQ(KindsOf(point), (std::vector<Kind>{Kind::Midpoint}));
  // This midpoint, (6, 5, 0), is on the edge drawn directly in the root. Picking again with the
  // same InputPoint must also replace the depth of 1 left by the group's vertex.
  EXPECT_EQ(point.Record().pathDepth, 0u);
}

TEST(SolveInference, OpenSpaceGivesTheFreePointOnTheWorkingPlane) {
  const auto s = MakeScene();
  InputPoint point;
  // Away from the edges and outside the floor, so there is nothing to snap to.
  ASSERT_TRUE(point.Pick(s->view, s->root, s->ScreenOf({-6, -4, 0})).has_value());
  EXPECT_EQ(KindsOf(point), (std::vector<Kind>{Kind::Free}));
  EXPECT_EQ(point.Mode(), 2u);
  EXPECT_EQ(point.Label(), "");
  EXPECT_LT(Distance(point.Position(), {-6, -4, 0}), 1e-4);
  EXPECT_FALSE(point.IsDisplayable());

  // Held to a raised plane, the same cursor lands on that plane.
  ASSERT_TRUE(
      point.PickFromOnPlane(s->view, s->root, s->ScreenOf({-6, -4, 0}), InputPoint(), Plane{{0, 0, 3}, {0, 0, 1}})
          .has_value());
  // Only z is checked. The slanted sight line meets the raised plane at another x and y than it
  // meets z = 0.
  EXPECT_NEAR(point.Position().z, 3.0, 1e-9);
  EXPECT_EQ(point.Mode(), 2u);
}

TEST(SolveInference, FaceLockHoldsThePointToTheLockedPlaneUnlessAPlaneIsGiven) {
  const auto s = MakeScene();
  // A reference into the view's own state, so the assignments below are what the next Pick uses.
  InferenceState& state = s->view.Inference();
  state.lock = InferenceLock::Face;
  state.lockOrigin = P3{0, 0, 2};
  state.lockNormal = V3{0, 0, 1};
  InputPoint point;
  ASSERT_TRUE(point.Pick(s->view, s->root, s->ScreenOf({-6, -4, 0})).has_value());
  EXPECT_TRUE(point.IsValid());
  EXPECT_NEAR(point.Position().z, 2.0, 1e-9);
  // The lock is still set, yet the plane passed in at z = −1 replaces the locked one at z = 2.
  ASSERT_TRUE(
      point.PickFromOnPlane(s->view, s->root, s->ScreenOf({-6, -4, 0}), InputPoint(), Plane{{0, 0, -1}, {0, 0, 1}})
          .has_value());
  EXPECT_NEAR(point.Position().z, -1.0, 1e-9);
}

TEST(SolveInference, RedLockHoldsThePointOnTheContextsRedAxis) {
  const auto s = MakeScene();
  s->view.SetInferenceLock(InferenceLock::RedAxis);
  // 30 pixels above the axis, nothing near: the point slides along the red axis.
  cgmath::Point2<float> cursor = s->ScreenOf({-5, 0, 0});
  // Screen y grows downwards, so subtracting moves the cursor up.
  cursor.y -= 30.0f;
  InputPoint point;
  ASSERT_TRUE(point.Pick(s->view, s->root, cursor).has_value());
  ASSERT_TRUE(point.IsValid());
  EXPECT_TRUE(point.HasInference(Kind::RedAxis));
  // No lock origin is set and no reference is passed, so the axis runs through the context origin,
  // where y and z are 0.
  EXPECT_NEAR(point.Position().y, 0.0, 1e-9);
  EXPECT_NEAR(point.Position().z, 0.0, 1e-9);
  // A loose bound: the point should land near x = −5, and this rules out one that fell back to the
  // origin.
  EXPECT_LT(point.Position().x, -1.0);
  // One freedom is left, sliding along the axis.
  EXPECT_EQ(point.Mode(), 1u);
  EXPECT_EQ(s->view.InferenceLockKind(), InferenceLock::RedAxis);  // the solve leaves the lock alone
}

TEST(SolveInference, UnusableLockLinesGiveAnInvalidPointAndChangeNothing) {
  struct Case {
    const char* name;
    P3 origin;
    V3 direction;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {"direction of squared length 1e-15", {1, 1, 0}, {std::sqrt(1e-15), 0, 0}},
      {"origin not finite", {nan, 1, 0}, {1, 0, 0}},
      {"direction not finite", {1, 1, 0}, {INFINITY, 0, 0}},
  };
  const auto s = MakeScene();
  const InputPoint start(s->Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InferenceState state;
    state.lock = InferenceLock::Perpendicular;
    state.lockOrigin = c.origin;
    state.perpendicularDirection = c.direction;
    state.rememberedEdge = RememberedEdge{{1, 1, 0}, {0, 1, 0}};
    // The copy shows that a refused solve leaves the state as it was. The lock origin is not among
    // the compared fields; in the second row it holds a NaN, which is unequal even to itself.
    const InferenceState before = state;
    // Calls the solver directly with a local state, so the view's own lock plays no part.
    const InputPointData data =
        SolveInference(s->view, *BoundQueryScene(s->view), state, s->root, s->ScreenOf({6, 1, 0}), start, std::nullopt);
    EXPECT_FALSE(data.valid);
    EXPECT_TRUE(data.inferences.empty());
    // An invalid result reports the full three freedoms together with an empty label and no
    // inferences.
    EXPECT_EQ(data.freedom, 3u);
    EXPECT_EQ(data.label, "");
    EXPECT_EQ(state.lock, before.lock);
    EXPECT_EQ(state.perpendicularDirection, before.perpendicularDirection);
    ASSERT_TRUE(state.rememberedEdge.has_value());
    EXPECT_EQ(state.rememberedEdge->direction, before.rememberedEdge->direction);
  }
  // A usable line through the same origin solves.
  InferenceState usable;
  // The counterpart to the rows above: same scene, cursor and start, with only the lock line made
  // usable, so their invalid results come from the line and not from the setup.
  usable.lock = InferenceLock::Perpendicular;
  usable.lockOrigin = P3{1, 1, 0};
  usable.perpendicularDirection = V3{1, 0, 0};
  EXPECT_TRUE(
      SolveInference(s->view, *BoundQueryScene(s->view), usable, s->root, s->ScreenOf({6, 1, 0}), start, std::nullopt)
          .valid);
}

TEST(SolveInference, TheEdgeSlidAlongIsRemembered) {
  const auto s = MakeScene();
  const InputPoint start(s->Start());
  InputPoint point;
  // On the edge that runs from y = 9 to y = 1, and clear of its midpoint at y = 5 and its end at y
  // = 1, either of which would take the point away from On Edge.
  ASSERT_TRUE(point.PickFrom(s->view, s->root, s->ScreenOf({6, 3.2, 0}), start).has_value());
  ASSERT_TRUE(point.HasInference(Kind::OnEdge)) << point.Label();
  const auto& remembered = s->view.Inference().rememberedEdge;
  ASSERT_TRUE(remembered.has_value());
  // The anchor is the line's start, not the place on the edge where the cursor was.
  EXPECT_EQ(remembered->anchor, s->Start());
  // The direction keeps the edge's length, 9 − 1 = 8, and is not normalised. Its sign depends on
  // which end comes first, so only the size is compared.
  EXPECT_NEAR(std::abs(remembered->direction.y), 8.0, 1e-9);
  EXPECT_NEAR(remembered->direction.x, 0.0, 1e-9);
}

TEST(LockCursor, FootOnTheLinesImageOrTheCursorWhenSeenEndOn) {
  const auto s = MakeScene();
  InferenceState state;
  state.lock = InferenceLock::RedAxis;
  // With identity axes and no reference, the lock line is the world's red axis through the origin.
  const LockSetting red = MakeLockSetting(state, cgmath::Affine3<double>::Identity(), InputPoint(), std::nullopt);
  const cgmath::Point2<float> onLine = s->ScreenOf({4, 0, 0});
  const cgmath::Point2<float> foot = LockCursor(s->view, *red.lockLine, {onLine.x, onLine.y - 40.0f});
  // The foot lies on the image of the axis, within a pixel of the point below the cursor.
  const cgmath::Point2<float> a = s->ScreenOf({0, 0, 0});
  const cgmath::Point2<float> b = s->ScreenOf({1, 0, 0});
  const float cross = (b.x - a.x) * (foot.y - a.y) - (b.y - a.y) * (foot.x - a.x);
  // Dividing the cross product by the length of the a–b segment gives the foot's distance from the
  // line in pixels, so the tolerance is a hundredth of a pixel.
  EXPECT_NEAR(cross / std::hypot(b.x - a.x, b.y - a.y), 0.0f, 1e-2f);
  // The axis appears horizontal from this camera, so the foot lies straight below the cursor.
  EXPECT_NEAR(foot.x, onLine.x, 1.0f);

  // Looking straight down the blue axis, its image is a point: the cursor stays.
  View top;
  top.SetSize({400, 300}, {400, 300}, 1.0f);
  // The up vector is y here, since z would be parallel to the viewing direction and could not
  // define an orientation.
  top.Camera() = model::Camera({0, 0, 30}, {0, 0, 0}, {0, 1, 0}, true, 60.0);
  state.lock = InferenceLock::BlueAxis;
  const LockSetting blue = MakeLockSetting(state, cgmath::Affine3<double>::Identity(), InputPoint(), std::nullopt);
  const cgmath::Point2<float> cursor{123.0f, 45.0f};
  // Exact equality, because the cursor must come back untouched. With an image of zero length
  // there is no direction to project onto.
  EXPECT_EQ(LockCursor(top, *blue.lockLine, cursor), cursor);
}

// ---------------------------------------------------------------------------------------------
// Plugin plane targets

plugincontract::PluginSnap PlaneTarget(const P3& point, const V3& normal, std::string label) {
  plugincontract::PluginSnap snap;
  snap.kind = plugincontract::PluginSnapKind::Plane;
  snap.first = point;
  // The snap stores its normal as a point type, so the vector is copied component by component.
  snap.normal = P3{normal.x, normal.y, normal.z};
  snap.label = std::move(label);
  return snap;
}

// The two points are the ends of a bounded segment, not just two points on an endless line; the
// last test depends on that.
plugincontract::PluginSnap LineTarget(const P3& a, const P3& b, std::string label) {
  plugincontract::PluginSnap snap;
  snap.kind = plugincontract::PluginSnapKind::Line;
  snap.first = a;
  snap.second = b;
  snap.label = std::move(label);
  return snap;
}

// The targets, the cursor's world point and an optional reference, then the expected result. The
// hover point is projected to a pixel before the pick, so it says where the cursor is, not where
// the solved point must be.
struct PlaneCase {
  const char* name;
  std::vector<plugincontract::PluginSnap> snaps;
  P3 hover;                // where the cursor is put
  std::optional<P3> from;  // the reference point
  // Expected:
  P3 position;
  std::vector<Kind> kinds;
  std::string label;
  std::uint32_t freedom;
};

TEST(SolveInference, PlaneTargetsMoveALineOrSurfacePointOntoThem) {
  // Normal of the upright planes x = constant, which cross the ground and the floor face in lines
  // parallel to y.
  const V3 x{1, 0, 0};
  const V3 tilted{std::sqrt(0.5), 0, -std::sqrt(0.5)};  // the moved point stays above the floor
  // Points from (15.2, −5, 0) to the eye at (3, −20, 25), so a plane with this normal is seen
  // face-on from there. These numbers repeat the camera position in MakeScene and must change with
  // it.
  const V3 towardEye = *cgmath::Normalized(V3{3 - 15.2, -20 + 5, 25});
  // The moves can be checked by hand. A free point goes straight to the plane: x = −5.2 becomes
  // −5. A point held to an axis or a face stays on it, so from (1, 1, 0) the red axis meets x = −5
  // at (−5, 1, 0). For the slanted plane z = x − 15, the nearest point to (15.2, −5, 0) is (15.1,
  // −5, 0.1), which is off the floor, so On Face is dropped.
  const std::vector<PlaneCase> cases = {
      {"no targets: the free point", {}, {-5.2, -4, 0}, {}, {-5.2, -4, 0}, {Kind::Free}, "", 2},
      {"only point and line targets elsewhere: nothing changes",
       {LineTarget({-20, 20, 0}, {-19, 20, 0}, "far")},
       {-5.2, -4, 0},
       {},
       {-5.2, -4, 0},
       {Kind::Free},
       "",
       2},
      {"free point near a plane: onto it, only the snap left",
       {PlaneTarget({-5, 0, 0}, x, "Wall")},
       {-5.2, -4, 0},
       {},
       {-5, -4, 0},
       {Kind::Custom},
       "Wall",
       2},
      {"a plane facing the eye is never crossed",
       {PlaneTarget({-5.2, -4, 0.1}, *cgmath::Normalized(V3{3 + 5.2, -20 + 4, 25}), "Facing")},
       {-5.2, -4, 0},
       {},
       {-5.2, -4, 0},
       {Kind::Free},
       "",
       2},
      {"the nearer of two planes",
       {PlaneTarget({-5, 0, 0}, x, "Far"), PlaneTarget({-5.1, 0, 0}, x, "Near")},
       {-5.2, -4, 0},
       {},
       {-5.1, -4, 0},
       {Kind::Custom},
       "Near",
       2},
      {"equally near planes: the later",
       {PlaneTarget({-5.1, 0, 0}, x, "First"), PlaneTarget({-5.1, 0, 0}, x, "Second")},
       {-5.2, -4, 0},
       {},
       {-5.1, -4, 0},
       {Kind::Custom},
       "Second",
       2},
      {"on the red axis from a point: the crossing, freedom 0",
       {PlaneTarget({-5, 0, 0}, x, "Wall")},
       {-5.2, 1, 0},
       P3{1, 1, 0},
       {-5, 1, 0},
       {Kind::RedAxis, Kind::Custom},
       "On Red Axis · Wall",
       0},
      {"on a face, a plane across it: stays on the face, freedom 1",
       {PlaneTarget({15, 0, 0}, x, "Cut")},
       {15.2, -5, 0},
       {},
       {15, -5, 0},
       {Kind::OnFace, Kind::Custom},
       "On Face · Cut",
       1},
      {"on a face, a slanted plane: leaves the face, only the snap left",
       {PlaneTarget({15, -5, 0}, tilted, "Slant")},
       {15.2, -5, 0},
       {},
       {15.1, -5, 0.1},
       {Kind::Custom},
       "Slant",
       2},
      {"on a face, a plane facing the eye: nothing changes",
       {PlaneTarget({15.2, -5, 0.1}, towardEye, "Facing")},
       {15.2, -5, 0},
       {},
       {15.2, -5, 0},
       {Kind::OnFace},
       "On Face",
       2},
  };
  for (const PlaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each row, so that no targets or remembered edge are left over from the row
    // before.
    const auto s = MakeScene();
    s->view.SetPluginSnaps(c.snaps);
    const InputPoint from = c.from ? InputPoint(*c.from) : InputPoint();
    InputPoint point;
    ASSERT_TRUE(point.PickFrom(s->view, s->root, s->ScreenOf(c.hover), from).has_value());
    EXPECT_EQ(KindsOf(point), c.kinds);
    // The position went through float pixels and back, hence 1e-4.
    EXPECT_LT(Distance(point.Position(), c.position), 1e-4)
        << point.Position().x << ", " << point.Position().y << ", " << point.Position().z;
    EXPECT_EQ(point.Label(), c.label);
    EXPECT_EQ(point.Mode(), c.freedom);
    // A point left with nothing but the plugin's snap belongs to no container, even if it was on a
    // face before it moved.
    if (c.kinds == std::vector<Kind>{Kind::Custom}) {
      EXPECT_EQ(point.Record().pathDepth, 0u);
    }
  }
}

TEST(SolveInference, BoundedPluginLineCrossesOnlyBetweenItsEnds) {
  struct Case {
    const char* name;
    double planeY;
    P3 position;
    std::vector<Kind> kinds;
  };
  // The rail runs from y = −6 to y = −2 and the cursor is on it at y = −3. The plane at −3.1
  // crosses within that span, so the point moves to the crossing and carries both snaps. The plane
  // at −1.9 would cross 0.1 past the end, so the point stays at −3 with the rail's snap alone.
  const std::vector<Case> cases = {
      {"crossing on the segment", -3.1, {-8, -3.1, 0}, {Kind::Custom, Kind::Custom}},
      {"crossing beyond its end", -1.9, {-8, -3, 0}, {Kind::Custom}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = MakeScene();
    s->view.SetPluginSnaps(
        {LineTarget({-8, -6, 0}, {-8, -2, 0}, "Rail"), PlaneTarget({0, c.planeY, 0}, {0, 1, 0}, "Stop")});
    InputPoint point;
    ASSERT_TRUE(point.Pick(s->view, s->root, s->ScreenOf({-8, -3, 0})).has_value());
    // Both targets report the same kind, so it is the number of entries that tells a crossing from
    // a point on the rail alone.
    EXPECT_EQ(KindsOf(point), c.kinds);
    EXPECT_LT(Distance(point.Position(), c.position), 1e-4) << point.Position().x << ", " << point.Position().y;
  }
}

}  // namespace
}  // namespace viewport::detail
