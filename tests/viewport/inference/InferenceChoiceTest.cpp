// The choice of the solver's answer from its slots: what combines with an axis, what wins
// alone, the lock-line reference, the free point, and the record's kinds, freedom, label,
// face record and remembered edge.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/InferenceCandidates.h"
#include "viewport/InferenceChoice.h"
#include "viewport/LockLineFilter.h"
#include "viewport/QueryScene.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Kind = InferenceKind;
using model::testing::AddPolygonFace;

// Unit vectors along x and y. A test compares an answered axis direction with kRed by plain
// equality, so the vector has to come through the choice unchanged.
constexpr V3 kRed{1, 0, 0};
constexpr V3 kGreen{0, 1, 0};

// An edge from (5, 0, 0) up to (5, 5, 0), an edge across the green axis from (-2, 3, 0) to
// (2, 3, 0), one along it from (0, 6, 0) to (0, 9, 0), a floor face over [10, 20] × [-5, 5] at
// z = 0 and a wall at x = 30 over y, z in [-5, 5]. The view looks down at it obliquely.
struct Fixture {
  // The scene is built from the model before the model is moved in here, so the tests rely on the
  // handles, the path and the scene staying usable after that move.
  model::Model model;
  std::unique_ptr<QueryScene> scene;
  View view;
  // The path of the model's root, which the helpers below give to candidates that lie on geometry,
  // and which the choice also receives as its context.
  model::InstancePath root;
  model::Vertex corner;
  model::Edge upright;
  model::Edge across;
  model::Edge along;
  model::Face floor;
  model::Face wall;
};

// Builds the model, then the scene, view and root path from it, and moves the lot into the fixture
// last. The scene and the path both read the local model, so they must be made before the return
// statement moves it away.
Fixture MakeFixture() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities& root = b.RootContext();
  const model::Vertex corner = b.AddVertex(root, {5, 0, 0});
  const model::Edge upright = b.AddEdge(root, corner, b.AddVertex(root, {5, 5, 0}), std::nullopt, {});
  const model::Edge across =
      b.AddEdge(root, b.AddVertex(root, {-2, 3, 0}), b.AddVertex(root, {2, 3, 0}), std::nullopt, {});
  const model::Edge along =
      b.AddEdge(root, b.AddVertex(root, {0, 6, 0}), b.AddVertex(root, {0, 9, 0}), std::nullopt, {});
  const model::Face floor = AddPolygonFace(b, root, model::testing::Rectangle(10, -5, 20, 5, 0));
  const model::Face wall = AddPolygonFace(b, root, {{30, -5, -5}, {30, 5, -5}, {30, 5, 5}, {30, -5, 5}});
  model::Model model = *b.Finish();
  auto scene = BuildQueryScene(model, nullptr, nullptr);
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function has to
  // return a Fixture.
  EXPECT_TRUE(scene.has_value());
  View view;
  view.SetSize({400, 300}, {400, 300}, 1.0f);
  // The eye is at y = -60 and z = 50, looking at (10, 0, 0). No coordinate axis through the origin
  // passes through the eye, so each of them shows on screen as a line and not as a single point.
  view.Camera() = model::Camera({10, -60, 50}, {10, 0, 0}, {0, 0, 1}, false, 60.0);
  model::InstancePath path = *model::InstancePath::Root(model);
  return Fixture{std::move(model),
                 std::move(*scene),
                 std::move(view),
                 std::move(path),
                 corner,
                 upright,
                 across,
                 along,
                 floor,
                 wall};
}

// The common base of the candidates: vertex, edge, face, path and normal are empty, the transform
// is the identity, the line fields are zero and the depth is 50. The helpers below fill in what
// their kind needs, so a field they leave alone reaches the choice empty.
Candidate Make(const P3& position, Kind kind, std::uint32_t rank) {
  return Candidate(position, kind, rank, 1.0f, 50.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   cgmath::Affine3<double>::Identity(), std::nullopt, P3{}, V3{});
}

// The position and the line are given separately, so a caller has to pick a position that lies on
// the line through origin along direction. The choice reads the line when it combines the axis
// with an edge or a face.
Candidate Axis(Kind kind, const P3& position, const V3& direction, const P3& origin = {0, 0, 0}) {
  Candidate c = Make(position, kind, 0);
  c.lineOrigin = origin;
  c.lineDirection = direction;
  return c;
}

// The handles are those of the corner at (5, 0, 0) whatever the position is. Rows such as (5, 0.3,
// 0) or (7, 3, 0) use this to put an endpoint where the model has no vertex.
Candidate Endpoint(const Fixture& f, const P3& position) {
  Candidate c = Make(position, Kind::Endpoint, 0);
  c.vertex = f.corner;
  c.edge = f.upright;
  c.path = f.root;
  return c;
}

// The position should lie on the given edge. The candidate's own line fields stay zero, so the
// edge's direction can be had from the handle alone.
Candidate OnEdge(const Fixture& f, const model::Edge& edge, const P3& position) {
  Candidate c = Make(position, Kind::OnEdge, 2);
  c.edge = edge;
  c.path = f.root;
  return c;
}

// The normal is passed by hand and must fit the face, since position and normal together give the
// plane that an axis is tested against: (0, 0, 1) for the floor, (-1, 0, 0) for the wall.
Candidate OnFace(const Fixture& f, const model::Face& face, const P3& position, const V3& normal) {
  Candidate c = Make(position, Kind::OnFace, 3);
  c.face = face;
  c.path = f.root;
  c.normal = normal;
  return c;
}

Candidate FreePoint(const Fixture& f, const P3& position) {
  Candidate c = Make(position, Kind::Free, 6);
  c.path = f.root;
  return c;
}

// Shape 0 is a point snap and gets rank 1; another shape is a line snap and gets rank 2, the same
// as an edge. The line fields are set for both, so a line direction alone must not turn a point
// snap into a line.
Candidate Snap(const P3& position, std::uint32_t shape, std::string label) {
  Candidate c = Make(position, Kind::Custom, shape == 0 ? 1 : 2);
  c.snapShape = shape;
  c.label = std::move(label);
  c.lineOrigin = position;
  c.lineDirection = {0, 1, 0};
  return c;
}

// Reduces the answer to its kinds in their stored order, so comparing two lists checks the order
// as well as the contents.
std::vector<Kind> KindsOf(const InputPointData& data) {
  std::vector<Kind> kinds;
  for (const Inference& inference : data.inferences) kinds.push_back(KindOf(inference));
  return kinds;
}

// The inputs of one choice, with defaults for the plain case: axes at the world origin, a valid
// From point there, no constraint plane and no lock. It refers to the fixture without owning it,
// so the fixture has to outlive it.
struct Solve {
  const Fixture& f;
  cgmath::Affine3<double> axes = cgmath::Affine3<double>::Identity();
  P3 origin{0, 0, 0};
  InputPoint from{P3{0, 0, 0}};
  std::optional<cgmath::Plane3<double>> plane;
  bool locked = false;
  cgmath::Point2<float> cursor{};
  // The choice writes the remembered edge in here, so the tests read it after Choose. A fresh
  // Solve for each row keeps one row's remembered edge out of the next.
  InferenceState state;

  // The setting is put together on each call, so a test may change the fields above up to the
  // moment it calls this. The slots are passed as a mutable reference, which is why tests with
  // constant rows copy them first.
  InputPointData Choose(InferenceSlots& slots) {
    const ChoiceSetting setting{f.view, *f.scene, f.root, axes, cursor, origin, from, plane, locked};
    return ChooseInference(setting, slots, state);
  }
};

// Projects a world point to get a cursor position, so the rows can name the cursor in model
// coordinates and don't depend on the window size.
cgmath::Point2<float> ScreenOf(const View& view, const P3& p) { return ProjectWithView(view, p).screen; }

TEST(InferenceChoiceTest, TheAnswerItsKindsFreedomAndLabel) {
  const Fixture f = MakeFixture();
  struct Case {
    const char* name;
    std::optional<Candidate> best;
    std::optional<Candidate> axisBest;
    std::optional<Candidate> freePoint;
    // The model point the cursor is placed over. It can differ from the candidates: in the green
    // crossing row the edge candidate is at x = 0.2, the cursor at 0.1 and the expected answer at
    // 0.
    P3 cursorAt;
    P3 position;
    std::vector<Kind> kinds;
    std::uint32_t freedom;
    std::string label;
  };
  // Freedom counts the directions left to move in. The edge along y = 3 crosses the green axis at
  // (0, 3, 0) and leaves 0, while the edge lying on that axis leaves 1. The plane z = 0 contains
  // the red axis, so the floor point (15, 2, 0) gives way to (15, 0, 0) and leaves 1. The wall x =
  // 30 is met at the single point (30, 0, 0) and leaves 0.
  const Case cases[] = {
      {"an endpoint on the red axis",
       Endpoint(f, {5, 0, 0}),
       Axis(Kind::RedAxis, {5, 0, 0}, kRed),
       std::nullopt,
       {5, 0, 0},
       {5, 0, 0},
       {Kind::Endpoint, Kind::RedAxis},
       0,
       "Endpoint · On Red Axis"},
      {"an endpoint beside the red axis wins alone",
       Endpoint(f, {5, 0.3, 0}),
       Axis(Kind::RedAxis, {5, 0, 0}, kRed),
       std::nullopt,
       {5, 0.3, 0},
       {5, 0.3, 0},
       {Kind::Endpoint},
       0,
       "Endpoint"},
      {"an edge crossing the green axis",
       OnEdge(f, f.across, {0.2, 3, 0}),
       Axis(Kind::GreenAxis, {0, 3, 0}, kGreen),
       std::nullopt,
       {0.1, 3, 0},
       {0, 3, 0},
       {Kind::OnEdge, Kind::GreenAxis},
       0,
       "On Edge · On Green Axis"},
      {"an edge along the green axis",
       OnEdge(f, f.along, {0, 7, 0}),
       Axis(Kind::GreenAxis, {0, 7, 0}, kGreen),
       std::nullopt,
       {0, 7, 0},
       {0, 7, 0},
       {Kind::OnEdge, Kind::GreenAxis},
       1,
       "On Edge · On Green Axis"},
      {"a floor near the red axis, which runs in its plane",
       OnFace(f, f.floor, {15, 2, 0}, {0, 0, 1}),
       Axis(Kind::RedAxis, {15, 0, 0}, kRed),
       std::nullopt,
       {15, 0, 0},
       {15, 0, 0},
       {Kind::OnFace, Kind::RedAxis},
       1,
       "On Face · On Red Axis"},
      {"a wall the red axis pierces",
       OnFace(f, f.wall, {30, 0, 1}, {-1, 0, 0}),
       Axis(Kind::RedAxis, {30, 0, 0}, kRed),
       std::nullopt,
       {30, 0, 0},
       {30, 0, 0},
       {Kind::OnFace, Kind::RedAxis},
       0,
       "On Face · On Red Axis"},
      {"the axis point on nothing",
       std::nullopt,
       Axis(Kind::RedAxis, {7, 0, 0}, kRed),
       std::nullopt,
       {7, 0, 0},
       {7, 0, 0},
       {Kind::RedAxis},
       1,
       "On Red Axis"},
      {"nothing under the cursor",
       std::nullopt,
       std::nullopt,
       FreePoint(f, {3, -3, 0}),
       {3, -3, 0},
       {3, -3, 0},
       {Kind::Free},
       2,
       ""},
      {"a plugin point snap alone pins the point",
       Snap({2, -2, 0}, 0, "Peg"),
       std::nullopt,
       std::nullopt,
       {2, -2, 0},
       {2, -2, 0},
       {Kind::Custom},
       0,
       "Peg"},
      {"a plugin line snap alone leaves a line",
       Snap({2, -2, 0}, 1, "Rail"),
       std::nullopt,
       std::nullopt,
       {2, -2, 0},
       {2, -2, 0},
       {Kind::Custom},
       1,
       "Rail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s{f};
    s.cursor = ScreenOf(f.view, c.cursorAt);
    // The last two slots, the face under the cursor and the lock line, stay empty, so the floor
    // and wall rows get their On Face inference from the best slot.
    InferenceSlots slots{c.best, c.axisBest, c.freePoint, std::nullopt, std::nullopt};
    const InputPointData result = s.Choose(slots);
    ASSERT_TRUE(result.valid);
    // Compared within 1e-9 because a combined position is worked out from an intersection and
    // needn't match the row bit for bit.
    EXPECT_NEAR(cgmath::Length(result.position - c.position), 0.0, 1e-9);
    EXPECT_EQ(KindsOf(result), c.kinds);
    EXPECT_EQ(result.freedom, c.freedom);
    EXPECT_EQ(result.label, c.label);
    EXPECT_FALSE(result.fixed);
  }
}

// The axis inference carries the axis line, the point inference the winner's handles.
TEST(InferenceChoiceTest, EachKindTakesItsInferenceFromItsOwnSlot) {
  const Fixture f = MakeFixture();
  Solve s{f};
  s.cursor = ScreenOf(f.view, {5, 0, 0});
  // Both candidates sit at (5, 0, 0), so they combine and the answer holds an inference from each
  // slot.
  InferenceSlots slots{Endpoint(f, {5, 0, 0}), Axis(Kind::RedAxis, {5, 0, 0}, kRed, {0, 0, 0}), std::nullopt,
                       std::nullopt, std::nullopt};
  const InputPointData result = s.Choose(slots);
  // ASSERT, since the lines below index into the list. The point comes first and the axis second.
  ASSERT_EQ(result.inferences.size(), 2u);
  const auto* endpoint = std::get_if<EndpointInference>(&result.inferences[0]);
  ASSERT_NE(endpoint, nullptr);
  EXPECT_EQ(endpoint->vertex, f.corner);
  EXPECT_EQ(endpoint->edge, f.upright);
  const auto* axis = std::get_if<RedAxisInference>(&result.inferences[1]);
  ASSERT_NE(axis, nullptr);
  EXPECT_EQ(axis->direction, kRed);
  // The endpoint's path is the root path, which goes through no component instance, hence depth 0.
  EXPECT_EQ(result.pathDepth, 0u);
}

// Under the red lock the filter moves an endpoint onto the axis; the answer says where it came
// from, and what the moved point lies on exactly comes first.
TEST(InferenceChoiceTest, APointMovedOntoTheLockLineIsAnsweredFromItsReference) {
  const Fixture f = MakeFixture();
  struct Case {
    const char* name;
    P3 endpoint;
    std::vector<Kind> kinds;
  };
  // Both endpoints drop straight onto the red axis. (5, 3, 0) lands on (5, 0, 0), where the
  // upright edge starts, so the list gains an Endpoint. (7, 3, 0) lands on (7, 0, 0), where the
  // fixture has no geometry because the floor begins at x = 10.
  const Case cases[] = {
      {"onto the end of another edge", {5, 3, 0}, {Kind::Endpoint, Kind::FromPoint, Kind::RedAxis}},
      {"onto nothing", {7, 3, 0}, {Kind::FromPoint, Kind::RedAxis}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s{f};
    s.locked = true;
    s.cursor = ScreenOf(f.view, c.endpoint);
    InferenceSlots slots;
    slots.lockLine = Axis(Kind::RedAxis, {0, 0, 0}, kRed);
    // The cursor hovers over the endpoint, while the filter gets the screen point of its foot on
    // the axis, for instance (5, 0, 0) for (5, 3, 0).
    const cgmath::Point2<float> lockCursor = ScreenOf(f.view, {c.endpoint.x, 0, 0});
    const LockLineFilter filter(slots.lockLine, f.view, lockCursor, s.axes, s.plane);
    // The filter has to run before the choice, because the choice expects the best slot to hold
    // the moved point together with the reference it was moved from. It returns an optional, empty
    // when it rejects the candidate.
    slots.best = filter(Endpoint(f, c.endpoint));
    ASSERT_TRUE(slots.best.has_value());
    const InputPointData result = s.Choose(slots);
    ASSERT_TRUE(result.valid);
    EXPECT_EQ(result.position, (P3{c.endpoint.x, 0, 0}));
    EXPECT_EQ(KindsOf(result), c.kinds);
    EXPECT_EQ(result.freedom, 0u);
    // Both rows expect the same text. The Endpoint found at the landing place is in the list of
    // kinds but isn't joined into the label.
    EXPECT_EQ(result.label, "From Endpoint · On Red Axis");
    // The From Point entry stands just before the axis in both lists, at index 1 of 3 or 0 of 2,
    // so it is counted from the end.
    const auto& reference = std::get<FromPointInference>(result.inferences[result.inferences.size() - 2]);
    EXPECT_EQ(reference.point, c.endpoint);
    // Going from (5, 3, 0) to (5, 0, 0) changes y alone, so the reference runs along the green
    // axis although the lock is on the red one.
    EXPECT_EQ(reference.axis, Kind::GreenAxis);
    EXPECT_FALSE(result.face.has_value());
    // The reference answer leaves the remembered edge alone.
    EXPECT_FALSE(s.state.rememberedEdge.has_value());
  }
}

// A lock has to be met by an axis point: with the lock on, neither the free point nor the face
// under the cursor may stand in for it. Without a lock, an empty set of slots or a NaN coordinate
// also ends in an invalid answer.
TEST(InferenceChoiceTest, WhatLeavesNoAnswer) {
  const Fixture f = MakeFixture();
  struct Case {
    const char* name;
    bool locked;
    InferenceSlots slots;
  };
  const Case cases[] = {
      // The axis pass found nothing: the lock axis points at the eye.
      {"locked without an axis point", true,
       InferenceSlots{std::nullopt, std::nullopt, FreePoint(f, {3, -3, 0}), std::nullopt,
                      Axis(Kind::RedAxis, {0, 0, 0}, kRed)}},
      {"locked, a face under the cursor but no axis point", true,
       InferenceSlots{std::nullopt, std::nullopt, FreePoint(f, {15, 0, 0}), OnFace(f, f.floor, {15, 0, 0}, {0, 0, 1}),
                      std::nullopt}},
      {"no slot holds anything", false, InferenceSlots{}},
      {"a winner that is not finite", false,
       InferenceSlots{Make({std::nan(""), 0, 0}, Kind::Endpoint, 0), std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s{f};
    s.locked = c.locked;
    InferenceSlots slots = c.slots;
    const InputPointData result = s.Choose(slots);
    // An invalid answer has a fixed form: no inferences, an empty label and freedom 3, the value
    // the table gives for no kind at all.
    EXPECT_FALSE(result.valid);
    EXPECT_TRUE(result.inferences.empty());
    EXPECT_EQ(result.freedom, 3u);
    EXPECT_EQ(result.label, "");
  }
}

// A best point off the constraint plane is dropped before the choice: the free point answers.
TEST(InferenceChoiceTest, ABestPointOffTheConstraintPlaneIsDropped) {
  const Fixture f = MakeFixture();
  Solve s{f};
  // The plane z = 0. The free point lies in it, so it remains available when the best point is
  // dropped.
  s.plane = cgmath::Plane3<double>{{0, 0, 0}, {0, 0, 1}};
  InferenceSlots slots{Endpoint(f, {5, 0, 1e-6}), std::nullopt, FreePoint(f, {3, -3, 0}), std::nullopt, std::nullopt};
  const InputPointData dropped = s.Choose(slots);
  ASSERT_TRUE(dropped.valid);
  EXPECT_EQ(KindsOf(dropped), std::vector<Kind>{Kind::Free});

  // The two heights bracket the tolerance: 1e-6 above the plane is dropped and 1e-12 is kept, so
  // rounding noise doesn't cost the user an endpoint.
  InferenceSlots onPlane{Endpoint(f, {5, 0, 1e-12}), std::nullopt, FreePoint(f, {3, -3, 0}), std::nullopt,
                         std::nullopt};
  EXPECT_EQ(KindsOf(s.Choose(onPlane)), std::vector<Kind>{Kind::Endpoint});
}

// The face under the answer is recorded even when no On Face inference was chosen.
TEST(InferenceChoiceTest, TheFaceUnderTheAnswerIsRecorded) {
  const Fixture f = MakeFixture();
  Solve s{f};
  // The free point wins because best and axis are empty. The face in the fourth slot lies at the
  // same position, so it counts as being under the answer.
  InferenceSlots slots{std::nullopt, std::nullopt, FreePoint(f, {15, 1, 0}), OnFace(f, f.floor, {15, 1, 0}, {0, 0, 1}),
                       std::nullopt};
  const InputPointData result = s.Choose(slots);
  ASSERT_TRUE(result.valid);
  ASSERT_TRUE(result.face.has_value());
  EXPECT_EQ(result.face->face, f.floor);
}

// A valid answer from a valid From point remembers the direction it was snapped along, unless
// it is an endpoint.
TEST(InferenceChoiceTest, TheRememberedEdgeFollowsAnEdgeButNotAnEndpoint) {
  const Fixture f = MakeFixture();
  struct Case {
    const char* name;
    bool fromValid;
    InferenceSlots slots;
    std::optional<V3> remembered;
  };
  // The remembered direction is the edge's own vector, not the axis and not normalised: from (-2,
  // 3, 0) to (2, 3, 0) gives (4, 0, 0).
  const Case cases[] = {
      {"an edge crossing the green axis", true,
       InferenceSlots{OnEdge(f, f.across, {0.2, 3, 0}), Axis(Kind::GreenAxis, {0, 3, 0}, kGreen)}, V3{4, 0, 0}},
      {"an edge without a From point", false,
       InferenceSlots{OnEdge(f, f.across, {0.2, 3, 0}), Axis(Kind::GreenAxis, {0, 3, 0}, kGreen)}, std::nullopt},
      {"an endpoint", true, InferenceSlots{Endpoint(f, {5, 0, 0}), Axis(Kind::RedAxis, {5, 0, 0}, kRed)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solve s{f};
    // A default InputPoint is not a valid From point, and without one there is no anchor to
    // remember a direction from.
    s.from = c.fromValid ? InputPoint(P3{0, 0, 0}) : InputPoint();
    s.cursor = ScreenOf(f.view, {0.1, 3, 0});
    InferenceSlots slots = c.slots;
    // Checked first, so that a row expecting no remembered edge can't pass merely because the
    // choice failed.
    ASSERT_TRUE(s.Choose(slots).valid);
    ASSERT_EQ(s.state.rememberedEdge.has_value(), c.remembered.has_value());
    if (!c.remembered) continue;
    // The From point and the axis line's origin are both at (0, 0, 0) here, so this row doesn't
    // tell which of the two the anchor is taken from.
    EXPECT_EQ(s.state.rememberedEdge->anchor, (P3{0, 0, 0}));
    EXPECT_EQ(s.state.rememberedEdge->direction, *c.remembered);
  }
}

// A free point and a custom inference with an empty label add neither text nor a separator, so the
// five entries at the end give three parts joined by two dots.
TEST(InferenceChoiceTest, LabelsJoinTheInferencesOwnLabels) {
  std::vector<Inference> inferences;
  EXPECT_EQ(JoinInferenceLabels(inferences), "");
  inferences.emplace_back(FreeInference{});
  EXPECT_EQ(JoinInferenceLabels(inferences), "");
  inferences.emplace_back(EndpointInference{});
  inferences.emplace_back(CustomInference{"Hinge"});
  inferences.emplace_back(CustomInference{""});
  inferences.emplace_back(BlueAxisInference{});
  EXPECT_EQ(JoinInferenceLabels(inferences), "Endpoint · Hinge · On Blue Axis");
}

// The table gives the freedom of a kind by itself: 0 for a point, 1 for a line, 2 for a surface or
// a free point, 3 for none. Custom counts as a line here, so the 0 of a lone point snap in the
// first test has to come from the snap's shape.
TEST(InferenceChoiceTest, KindFreedomFollowsTheTable) {
  const std::vector<Kind> pins{Kind::Origin, Kind::Endpoint, Kind::Perpendicular, Kind::GuidePoint,
                               Kind::EqualCornerDistance};
  const std::vector<Kind> lines{
      Kind::OnEdge, Kind::RedAxis, Kind::FromPoint, Kind::PerpendicularToEdge, Kind::TangentToBothEdges, Kind::Custom};
  for (const Kind k : pins) EXPECT_EQ(KindFreedom(k), 0u) << InferenceKindId(k);
  for (const Kind k : lines) EXPECT_EQ(KindFreedom(k), 1u) << InferenceKindId(k);
  EXPECT_EQ(KindFreedom(Kind::OnFace), 2u);
  EXPECT_EQ(KindFreedom(Kind::Free), 2u);
  EXPECT_EQ(KindFreedom(Kind::None), 3u);
  // 36 is one past the last kind, and a value outside the enum is treated like None instead of
  // failing.
  EXPECT_EQ(KindFreedom(static_cast<Kind>(36)), 3u);
}

}  // namespace
}  // namespace viewport::detail
