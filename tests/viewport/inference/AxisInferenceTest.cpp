// The axis and direction pass: when the remembered edge is forgotten, which directions are
// tried, and which axis candidates reach the axis slot.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <vector>

#include "cgmath/Affine3.h"
#include "cgmath/Plane3.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/AxisInference.h"
#include "viewport/InputPoint.h"
#include "viewport/QueryValidation.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using A3 = cgmath::Affine3<double>;
using Plane = cgmath::Plane3<double>;
using K = InferenceKind;

// Both components of a unit vector along (1, 1, 0) or (1, -1, 0): 0.5 + 0.5 = 1.
const double kH = std::sqrt(0.5);

// Sets valid explicitly, because these tests pass a default InputPoint to mean that there is no
// From point. The inferences decide which edge or face the From point lies on; with none it is a
// bare position.
InputPoint FromPoint(const P3& position, std::vector<Inference> inferences = {}) {
  InputPointData record;
  record.valid = true;
  record.position = position;
  record.inferences = std::move(inferences);
  return InputPoint(std::move(record));
}

// A lock as the direction tests need it: the kind and the line carry the meaning, while path,
// vertex, edge, face and normal stay empty.
Candidate LockLine(K kind, const P3& origin, const V3& direction) {
  return Candidate(origin, kind, 0, FLT_MAX, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, A3{},
                   std::nullopt, origin, direction);
}

// An edge along (1, 1, 0) from the origin, and a floor at z = 5 over everything, bound to a
// view that looks down from (0, 0, 10) at 90 degrees over 200 × 200 pixels: z = 0 shows 10
// pixels a unit with the origin at (100, 100), and every point of it lies under the floor.
struct Axes {
  model::Model model;
  model::Edge diagonal;
  View view;
  // Not owned; it is what the last LookFrom got from ValidateQuery, so read it again after moving
  // the camera.
  QueryScene* scene = nullptr;

  // The model and the edge handle come out of one builder run, so Make returns them together and
  // the private constructor splits them into the members.
  Axes() : Axes(Make()) {}
  void LookFrom(const P3& eye) {
    view.Camera() = model::Camera(eye, {0, 0, 0}, {0, 0, 1}, true, 90.0);
    // From straight above, the blue up vector would be parallel to the line of sight and leave the
    // camera's roll undefined, so green takes its place.
    if (eye.x == 0 && eye.y == 0) view.Camera() = model::Camera(eye, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    // Validation comes after the camera is set, so that scene belongs to the view the test is
    // about to query.
    auto validated = ValidateQuery(view, model::InstancePath::Root(model).value());
    EXPECT_TRUE(validated.has_value());
    scene = *validated;
  }
  // Dereferences the projection unchecked, so p has to be a point that the current camera can
  // project. From above, (3, 0, 0) lands on (130, 100).
  cgmath::Point2<float> At(const P3& p) const { return *view.ProjectToScreen(p); }

 private:
  struct Parts {
    model::Model model;
    model::Edge diagonal;
  };
  // Static, because it runs before any member of Axes exists.
  static Parts Make() {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities root = b.RootContext();
    const model::Edge diagonal =
        b.AddEdge(root, b.AddVertex(root, {0, 0, 0}), b.AddVertex(root, {1, 1, 0}), std::nullopt, {});
    // Candidates are still expected at points beneath this face, so the axis pass must not drop a
    // point because something covers it.
    model::testing::AddPolygonFace(b, root, model::testing::Rectangle(-50, -50, 50, 50, 5));
    return {*b.Finish(), diagonal};
  }
  explicit Axes(Parts parts) : model(std::move(parts.model)), diagonal(parts.diagonal) {
    // At 90 degrees the half width seen at distance 10 is 10 units, and it fills 100 of the 200
    // pixels: 10 pixels a unit.
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    LookFrom({0, 0, 10});
  }
};

// The cases bracket the tolerance: a shift of 5e-8 keeps the edge and one of 2e-7 drops it, so the
// limit lies between the two. A missing From point counts as moved.
TEST(AxisInferenceTest, TheRememberedEdgeIsForgottenWhenTheFromPointMovesOrGoes) {
  const P3 anchor{1, 2, 3};
  struct Case {
    const char* name;
    InputPoint from;
    bool kept;
  };
  const Case cases[] = {
      {"at the anchor", FromPoint(anchor), true},
      {"moved by 5e-8", FromPoint({1, 2, 3 + 5e-8}), true},
      {"moved by 2e-7", FromPoint({1, 2 + 2e-7, 3}), false},
      {"no From point", InputPoint(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case, since the call clears the remembered edge in place.
    InferenceState state;
    state.rememberedEdge = RememberedEdge{anchor, {1, 0, 0}};
    ForgetMovedRememberedEdge(state, c.from);
    EXPECT_EQ(state.rememberedEdge.has_value(), c.kept);
  }
  // With nothing remembered the call must leave the state empty, even for a valid From point.
  InferenceState none;
  ForgetMovedRememberedEdge(none, FromPoint(anchor));
  EXPECT_FALSE(none.rememberedEdge.has_value());
}

// Checks content and order. A lock replaces the whole list, and without a lock or a From point the
// list is empty even if an edge is remembered. Otherwise the three axes come first, then
// perpendiculars that are not parallel to a direction already listed.
TEST(AxisInferenceTest, TheDirectionListFollowsTheLockTheFromPointAndTheRememberedEdge) {
  const Axes a;
  const model::InstancePath root = *model::InstancePath::Root(a.model);
  const OnEdgeInference diagonal{a.diagonal, root, {}};
  // Unequal scales show that the directions are passed on unnormalised: red comes back as (2, 0,
  // 0). The lock's (0, 5, 0) keeps its length in the same way.
  const A3 scaled = A3::Scaling(2, 3, 4);
  const std::vector<DirectionEntry> axes{{K::RedAxis, {1, 0, 0}}, {K::GreenAxis, {0, 1, 0}}, {K::BlueAxis, {0, 0, 1}}};
  // Appends after the axes, because the loop below compares the lists index by index.
  const auto with = [&](std::vector<DirectionEntry> more) {
    std::vector<DirectionEntry> all = axes;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const std::optional<RememberedEdge> sloped = RememberedEdge{{}, {1, 1, 1}};
  // Opposite in sense to (1, 1, 0) and three times as long, yet its perpendicular is the same
  // line, so no second entry may appear.
  const std::optional<RememberedEdge> alongDiagonal = RememberedEdge{{}, {-3, -3, 0}};
  // What remains of blue without its part along (1, 1, 1): (0, 0, 1) - (1, 1, 1)/3 = (-1, -1,
  // 2)/3, scaled to unit length. It is square to the sloped edge and to (1, -1, 0).
  const V3 slopedUp{-1 / std::sqrt(6.0), -1 / std::sqrt(6.0), 2 / std::sqrt(6.0)};
  struct Case {
    const char* name;
    std::optional<Candidate> lock;
    A3 axes;
    std::optional<Plane> plane;
    InputPoint from;
    std::optional<RememberedEdge> remembered;
    std::vector<DirectionEntry> entries;
  };
  // The default reference normal acts like blue: (1, 1, 0) × (0, 0, 1) = (1, -1, 0), or (kH, -kH,
  // 0) at unit length. The sloped edge gives that same level direction, so after the diagonal it
  // adds just slopedUp.
  const Case cases[] = {
      {"a lock line alone",
       LockLine(K::GreenAxis, {1, 1, 1}, {0, 5, 0}),
       A3{},
       std::nullopt,
       FromPoint({}, {diagonal}),
       sloped,
       {{K::GreenAxis, {0, 5, 0}}}},
      {"no From point", std::nullopt, A3{}, std::nullopt, InputPoint(), sloped, {}},
      {"the axes as they are",
       std::nullopt,
       scaled,
       std::nullopt,
       FromPoint({}),
       std::nullopt,
       {{K::RedAxis, {2, 0, 0}}, {K::GreenAxis, {0, 3, 0}}, {K::BlueAxis, {0, 0, 4}}}},
      {"the From point's edge", std::nullopt, A3{}, std::nullopt, FromPoint({}, {diagonal}), std::nullopt,
       with({{K::PerpendicularToEdge, {kH, -kH, 0}}})},
      {"then the remembered edge", std::nullopt, A3{}, std::nullopt, FromPoint({}, {diagonal}), sloped,
       with({{K::PerpendicularToEdge, {kH, -kH, 0}}, {K::PerpendicularToEdge, slopedUp}})},
      {"a remembered edge along the From point's adds nothing", std::nullopt, A3{}, std::nullopt,
       FromPoint({}, {diagonal}), alongDiagonal, with({{K::PerpendicularToEdge, {kH, -kH, 0}}})},
      {"a remembered edge alone", std::nullopt, A3{}, std::nullopt, FromPoint({}), sloped,
       with({{K::PerpendicularToEdge, {kH, -kH, 0}}, {K::PerpendicularToEdge, slopedUp}})},
      // Against a wall facing green, the diagonal's perpendicular in the wall is blue.
      {"the constraint plane's normal", std::nullopt, A3{}, Plane{{}, {0, 1, 0}}, FromPoint({}, {diagonal}),
       std::nullopt, axes},
      {"the From point's face normal", std::nullopt, A3{}, std::nullopt,
       FromPoint({}, {diagonal, OnFaceInference{{}, root, {}, {0, 1, 0}}}), std::nullopt, axes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InferenceState state;
    state.rememberedEdge = c.remembered;
    const std::vector<DirectionEntry> entries = BuildDirectionList(c.lock, c.axes, c.plane, c.from, state);
    // Stops the test on a size mismatch, since the loop indexes both lists by one counter.
    ASSERT_EQ(entries.size(), c.entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].kind, c.entries[i].kind);
      // Compares whole vectors, so a perpendicular of reversed sign fails too; 1e-12 leaves room
      // for the rounding of the square roots.
      EXPECT_NEAR(cgmath::Distance(cgmath::AsPoint(entries[i].direction), cgmath::AsPoint(c.entries[i].direction)), 0.0,
                  1e-12);
    }
  }
}

// Unlocked, a line counts within a reach that lies between 7.5 and 8.5 pixels; a lock lifts that
// limit. A constraint plane admits a direction that runs within it, whatever the length of its
// normal.
TEST(AxisInferenceTest, AnAxisLineIsOfferedNearTheCursorOrEverywhereWhenLocked) {
  const std::vector<DirectionEntry> red{{K::RedAxis, {1, 0, 0}}};
  const std::vector<DirectionEntry> blue{{K::BlueAxis, {0, 0, 1}}};
  const std::vector<DirectionEntry> perpendicular{{K::PerpendicularToEdge, {kH, -kH, 0}}};
  const std::vector<DirectionEntry> both{{K::GreenAxis, {0, 1, 0}}, {K::RedAxis, {1, 0, 0}}};
  const Plane ground{{0, 0, 0}, {0, 0, 1}};
  struct Case {
    const char* name;
    P3 eye;
    P3 origin;
    std::vector<DirectionEntry> entries;
    bool locked;
    std::optional<Plane> plane;
    P3 cursorAt;   // the cursor lies over this point...
    float offset;  // ...moved this many pixels down the screen
    std::optional<K> kind;
    P3 position{};
    float distance = 0.0f;  // pixels from the cursor to where the candidate projects
  };
  const P3 above{0, 0, 10};
  // From here blue no longer points at the eye and shows as a line, so a missing blue candidate is
  // due to the constraint plane.
  const P3 slant{10, -10, 10};
  // Lines run both ways from their origin: (-2, 1, 0) lies behind (1, 1, 0) along red. In the
  // perpendicular case the cursor is at (130, 132); the nearest point of the line's image is (131,
  // 131), which is (3.1, -3.1, 0) in the model and √2 pixels away.
  const Case cases[] = {
      {"7.5 pixels off red", above, {}, red, false, std::nullopt, {3, 0, 0}, 7.5f, K::RedAxis, {3, 0, 0}, 7.5f},
      {"8.5 pixels off red", above, {}, red, false, std::nullopt, {3, 0, 0}, 8.5f, std::nullopt},
      {"red locked, 50 pixels off", above, {}, red, true, std::nullopt, {3, 0, 0}, 50.0f, K::RedAxis, {3, 0, 0}, 50.0f},
      {"red through another origin",
       above,
       {1, 1, 0},
       red,
       false,
       std::nullopt,
       {-2, 1, 0},
       3.0f,
       K::RedAxis,
       {-2, 1, 0},
       3.0f},
      {"blue pointing at the eye, even locked", above, {}, blue, true, std::nullopt, {0, 0, 0}, 0.0f, std::nullopt},
      {"a perpendicular direction keeps its kind",
       above,
       {},
       perpendicular,
       false,
       std::nullopt,
       {3, -3, 0},
       2.0f,
       K::PerpendicularToEdge,
       {3.1, -3.1, 0},
       std::sqrt(2.0f)},
      {"the nearer of two lines", above, {}, both, false, std::nullopt, {3, 0.4, 0}, 0.0f, K::RedAxis, {3, 0, 0}, 4.0f},
      {"red in the constraint plane", slant, {}, red, false, ground, {3, 0, 0}, 0.0f, K::RedAxis, {3, 0, 0}},
      {"blue out of it", slant, {}, blue, false, ground, {0, 0, 3}, 0.0f, std::nullopt},
      {"blue without it", slant, {}, blue, false, std::nullopt, {0, 0, 3}, 0.0f, K::BlueAxis, {0, 0, 3}},
      {"blue in a plane that holds it",
       slant,
       {},
       blue,
       false,
       Plane{{0, 0, 0}, {1, 1, 0}},
       {0, 0, 3},
       0.0f,
       K::BlueAxis,
       {0, 0, 3}},
      {"an unnormalised plane normal",
       slant,
       {},
       blue,
       false,
       Plane{{0, 0, 0}, {0, 0, 9}},
       {0, 0, 3},
       0.0f,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Axes a;
    a.LookFrom(c.eye);
    cgmath::Point2<float> cursor = a.At(c.cursorAt);
    // Screen y grows downwards, so a positive offset moves the cursor to smaller green values when
    // seen from above.
    cursor.y += c.offset;
    // Starts empty in each case, so whatever it holds afterwards was offered by this call.
    std::optional<Candidate> axisBest;
    OfferAxisCandidates(axisBest, a.view, *a.scene, cursor, c.origin, c.entries, c.locked, c.plane);
    ASSERT_EQ(axisBest.has_value(), c.kind.has_value());
    if (!axisBest) continue;
    EXPECT_EQ(axisBest->kind, *c.kind);
    EXPECT_NEAR(cgmath::Distance(axisBest->position, c.position), 0.0, 1e-6);
    EXPECT_EQ(axisBest->rank, 0u);
    EXPECT_NEAR(axisBest->screenDistance, c.distance, 1e-3);
    // The line keeps the origin it was given, not the point found on it.
    EXPECT_EQ(axisBest->lineOrigin, c.origin);
    // An axis candidate belongs to no model element, hence the empty handles and the identity
    // transform.
    EXPECT_FALSE(axisBest->path || axisBest->vertex || axisBest->edge || axisBest->face || axisBest->normal);
    EXPECT_EQ(axisBest->transform, A3::Identity());
  }
}

TEST(AxisInferenceTest, ThePassOffersNothingWithoutAFromPointOrALock) {
  Axes a;
  InferenceState state;
  std::optional<Candidate> axisBest;
  // Exactly on red's image, so distance cannot be the reason that nothing is offered.
  const cgmath::Point2<float> onRed = a.At({3, 0, 0});
  CollectAxisCandidates(axisBest, a.view, *a.scene, state, onRed, {}, std::nullopt, A3{}, std::nullopt, InputPoint());
  EXPECT_FALSE(axisBest.has_value());

  // A red lock needs neither, and reaches across the screen.
  const std::optional<Candidate> lock = LockLine(K::RedAxis, {}, {1, 0, 0});
  // The cursor is 80 pixels above red's image at y = 100, far outside the unlocked reach. The
  // nearest point of that image is (130, 100), which is (3, 0, 0).
  CollectAxisCandidates(axisBest, a.view, *a.scene, state, {130, 20}, {}, lock, A3{}, std::nullopt, InputPoint());
  ASSERT_TRUE(axisBest.has_value());
  EXPECT_EQ(axisBest->kind, K::RedAxis);
  EXPECT_NEAR(cgmath::Distance(axisBest->position, {3, 0, 0}), 0.0, 1e-6);
}

// Covers the order inside the pass: the remembered edge has to be dropped before the directions
// are built, or its perpendicular would be offered once more.
TEST(AxisInferenceTest, AMovedFromPointLosesTheRememberedEdgesPerpendicular) {
  Axes a;
  InferenceState state;
  state.rememberedEdge = RememberedEdge{{0, 0, 0}, {1, 1, 0}};
  // On the screen image of the line through the origin along (1, -1, 0), 30 pixels from red and green.
  const cgmath::Point2<float> cursor = a.At({3, -3, 0});
  std::optional<Candidate> axisBest;
  CollectAxisCandidates(axisBest, a.view, *a.scene, state, cursor, {}, std::nullopt, A3{}, std::nullopt,
                        FromPoint({0, 0, 0}));
  ASSERT_TRUE(axisBest.has_value());
  EXPECT_EQ(axisBest->kind, K::PerpendicularToEdge);
  EXPECT_TRUE(state.rememberedEdge.has_value());

  // The slot is passed in and out, so the first candidate has to go before the second call can
  // show that it offers none.
  axisBest.reset();
  // Origin and From point move together by 2e-7, about 2e-6 pixels on screen. The cursor would
  // still be on the perpendicular, so its absence comes from the forgotten edge.
  CollectAxisCandidates(axisBest, a.view, *a.scene, state, cursor, {2e-7, 0, 0}, std::nullopt, A3{}, std::nullopt,
                        FromPoint({2e-7, 0, 0}));
  EXPECT_FALSE(state.rememberedEdge.has_value());
  EXPECT_FALSE(axisBest.has_value());
}

}  // namespace
}  // namespace viewport::detail
