// The crossing of a solved point's line or surface with plugin plane targets: which targets
// count, where the point moves, and what becomes of its inferences, kinds and freedom.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/InferenceChoice.h"
#include "viewport/InferenceFromCandidate.h"
#include "viewport/PlaneSnapCrossing.h"
#include "plugincontract/PluginContract.h"
#include "viewport/PointClassification.h"
#include "viewport/QueryScene.h"
#include "viewport/SceneLookups.h"
#include "viewport/View.h"

namespace viewport::detail {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Kind = InferenceKind;
using model::testing::AddPolygonFace;
using model::testing::Rectangle;
using plugincontract::PluginSnap;
using plugincontract::PluginSnapKind;

// A floor at z = 0 over [-5, 5]², a roof at z = 10 over [40, 50] × [-5, 5] hiding what lies under
// it, and an edge from (0, 1, 0) to (2.9, 1, 0). A 200 × 200 parallel view looks straight down.
struct Fixture {
  model::Model model;
  std::unique_ptr<QueryScene> scene;
  View view;
  model::InstancePath root;
  model::Face floor;
  model::Edge edge;
};

// The edge stops at x = 2.9, just short of the plane at x = 3 that many cases use. That gap is
// what separates a bounded line from an unbounded one in the tests below.
Fixture MakeFixture() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities& root = b.RootContext();
  const model::Face floor = AddPolygonFace(b, root, Rectangle(-5, -5, 5, 5, 0));
  AddPolygonFace(b, root, Rectangle(40, -5, 50, 5, 10));
  const model::Edge edge =
      b.AddEdge(root, b.AddVertex(root, {0, 1, 0}), b.AddVertex(root, {2.9, 1, 0}), std::nullopt, {});
  model::Model model = *b.Finish();
  auto scene = BuildQueryScene(model, nullptr, nullptr);
  EXPECT_TRUE(scene.has_value());
  View view;
  view.SetSize({200, 200}, {200, 200}, 1.0f);
  view.Camera() = model::Camera({0, 0, 100}, {0, 0, 0}, {0, 1, 0}, false, 60.0);
  model::InstancePath path = *model::InstancePath::Root(model);
  // The face and edge handles were taken from the builder, and the scene and path from the model
  // before this move. The tests use all of them afterwards.
  return Fixture{std::move(model), std::move(*scene), std::move(view), std::move(path), floor, edge};
}

Candidate Make(const P3& position, Kind kind) {
  return Candidate(position, kind, 0, 0.0f, 0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   cgmath::Affine3<double>::Identity(), std::nullopt, P3{}, V3{});
}

// The normal is stored as given, without scaling. The cases make use of this by passing a zero
// normal and one of length 4.
PluginSnap Plane(const P3& point, const P3& normal, std::string label) {
  PluginSnap snap;
  snap.kind = PluginSnapKind::Plane;
  snap.first = point;
  snap.normal = normal;
  snap.label = std::move(label);
  return snap;
}

// Both points are filled in, so the same snap can serve as a Point or a Line target. It lies at x
// = 3, within reach of the answer at 2.5, so it would be close enough to attract the point if its
// kind counted.
PluginSnap Other(PluginSnapKind kind) {
  PluginSnap snap;
  snap.kind = kind;
  snap.first = {3, 0, 0};
  snap.second = {3, 1, 0};
  snap.label = "Other";
  return snap;
}

// A solved point as the choice leaves it before the crossing.
struct Answer {
  InputPointData result;
  std::vector<Kind> kinds;
  Candidate winner;
  std::optional<Candidate> axisBest;
};

Answer FreeAnswer(const Fixture& f, const P3& at) {
  Answer a{InputPointData{}, {Kind::Free}, Make(at, Kind::Free), std::nullopt};
  a.winner.path = f.root;
  a.result.valid = true;
  a.result.position = at;
  a.result.inferences.push_back(MakeInference(a.winner));
  // Set to 1 so that a crossing, which is expected to leave 0, can be told from an answer that was
  // not touched.
  a.result.pathDepth = 1;
  a.result.freedom = 2;
  return a;
}

Answer FaceAnswer(const Fixture& f, const P3& at) {
  // The floor as the scene describes it at that point.
  std::optional<Candidate> onFloor;
  // The candidate is filled by the scene's own classification and not by hand, so it carries the
  // face, path and geometry the crossing needs to work with the floor.
  ClassifyPoint(onFloor, f.view, *f.scene, f.root, cgmath::Affine3<double>::Identity(), at);
  EXPECT_TRUE(onFloor && onFloor->kind == Kind::OnFace && onFloor->face == f.floor);
  Answer a{InputPointData{}, {Kind::OnFace}, *onFloor, std::nullopt};
  a.result.valid = true;
  a.result.position = at;
  a.result.inferences.push_back(MakeInference(a.winner));
  a.result.freedom = 2;
  return a;
}

Answer AxisAnswer(const P3& at) {
  Candidate axis = Make(at, Kind::RedAxis);
  axis.lineOrigin = {0, 0, 0};
  axis.lineDirection = {1, 0, 0};
  // The same candidate serves as winner and as best axis, as the point lies on nothing else. Its
  // freedom is 1, movement along the line.
  Answer a{InputPointData{}, {Kind::RedAxis}, axis, axis};
  a.result.valid = true;
  a.result.position = at;
  a.result.inferences.push_back(MakeInference(axis));
  a.result.freedom = 1;
  return a;
}

// The two variants describe the same stretch, from (0, 1, 0) to (2.9, 1, 0). The edge takes its
// ends from the model and ignores the unbounded argument; the plugin line takes them from its
// origin and direction.
Answer LineAnswer(const Fixture& f, const P3& at, bool edge, std::uint8_t unbounded) {
  Candidate winner = Make(at, edge ? Kind::OnEdge : Kind::Custom);
  if (edge) {
    winner.edge = f.edge;
    winner.path = f.root;
  } else {
    winner.snapShape = 1;
    winner.unbounded = unbounded;
    winner.label = "Rail";
    winner.lineOrigin = {0, 1, 0};
    // The length matters here: origin plus direction gives the end of the segment, so a unit
    // vector would end it at x = 1.
    winner.lineDirection = {2.9, 0, 0};
  }
  Answer a{InputPointData{}, {winner.kind}, winner, std::nullopt};
  a.result.valid = true;
  a.result.position = at;
  a.result.inferences.push_back(MakeInference(winner));
  a.result.freedom = 1;
  return a;
}

// The order of the inferences is kept, so comparing with this list also checks that the snap comes
// last.
std::vector<Kind> KindsOf(const InputPointData& data) {
  std::vector<Kind> kinds;
  for (const Inference& inference : data.inferences) kinds.push_back(KindOf(inference));
  return kinds;
}

// It looks at the last inference alone, where a crossing puts its target, and returns null if that
// is missing or of another type. The pointer leads into the data passed in, so that data must
// outlive it.
const std::string* SnapLabel(const InputPointData& data) {
  if (data.inferences.empty()) return nullptr;
  const auto* snap = std::get_if<CustomInference>(&data.inferences.back());
  return snap ? &snap->label : nullptr;
}

void Cross(Fixture& f, Answer& a, std::vector<PluginSnap> targets,
           const std::optional<cgmath::Plane3<double>>& plane = std::nullopt,
           const std::optional<Candidate>& nearestFace = std::nullopt) {
  // The targets reach the crossing through the view, which is why the fixture is not const and why
  // they have to be set before the call.
  f.view.SetPluginSnaps(std::move(targets));
  CrossPlaneSnapTargets(a.result, a.kinds, a.winner, a.axisBest, plane, nearestFace, f.view, *f.scene);
}

// Units to pixels along x at the view's centre.
double PixelsPerUnit(const View& view) {
  return ProjectWithView(view, {1, 0, 0}).screen.x - ProjectWithView(view, {0, 0, 0}).screen.x;
}

TEST(PlaneSnapCrossingTest, WhatMovesTheAnswerAndWhereTo) {
  Fixture f = MakeFixture();
  const P3 gate{3, 0, 0};
  const P3 east{1, 0, 0};
  struct Case {
    const char* name;
    Answer answer;
    std::vector<PluginSnap> targets;
    std::optional<cgmath::Plane3<double>> plane;
    // When this is empty the loop compares the answer with its own state before the crossing. The
    // kinds, freedom and path depth listed in such a case are then not read.
    std::optional<P3> moved;  // empty: nothing changes
    std::vector<Kind> kinds;
    std::uint32_t freedom;
    std::uint32_t pathDepth;
  };
  // A free or face point goes to the foot of the perpendicular on the target. For the plane x + z
  // = 3 and the point (2.5, 0, 0) that is (2.75, 0, 0.25). A point on a line moves along it
  // instead, so the edge at y = 1 meets x = 2.8 in (2.8, 1, 0). The case that is too far puts its
  // plane 0.01 units beyond 8 pixels.
  const Case cases[] = {
      {"no targets", FreeAnswer(f, {2.5, 0, 0}), {}, std::nullopt, std::nullopt, {}, 0, 0},
      {"only point and line targets",
       FreeAnswer(f, {2.5, 0, 0}),
       {Other(PluginSnapKind::Point), Other(PluginSnapKind::Line)},
       std::nullopt,
       std::nullopt,
       {},
       0,
       0},
      {"a free point and a plane seen edge-on",
       FreeAnswer(f, {2.5, 0, 0}),
       {Plane(gate, east, "Gate")},
       std::nullopt,
       P3{3, 0, 0},
       {Kind::Custom},
       2,
       0},
      {"a plane facing the eye",
       FreeAnswer(f, {2.5, 0, 1}),
       {Plane({0, 0, 0}, {0, 0, 1}, "Gate")},
       std::nullopt,
       std::nullopt,
       {},
       0,
       0},
      {"a plane of no normal",
       FreeAnswer(f, {2.5, 0, 0}),
       {Plane(gate, {0, 0, 0}, "Gate")},
       std::nullopt,
       std::nullopt,
       {},
       0,
       0},
      {"a crossing hidden under the roof",
       FreeAnswer(f, {42.5, 0, 0}),
       {Plane({43, 0, 0}, east, "Gate")},
       std::nullopt,
       std::nullopt,
       {},
       0,
       0},
      {"a crossing off the constraint plane",
       FreeAnswer(f, {2.5, 0, 0}),
       {Plane(gate, {1, 0, 1}, "Gate")},
       cgmath::Plane3<double>{{0, 0, 0}, {0, 0, 1}},
       std::nullopt,
       {},
       0,
       0},
      {"a crossing too far on screen",
       FreeAnswer(f, {0, 0, 0}),
       {Plane({8 / PixelsPerUnit(f.view) + 0.01, 0, 0}, east, "Gate")},
       std::nullopt,
       std::nullopt,
       {},
       0,
       0},
      {"a point on an axis and a plane across it",
       AxisAnswer({2.5, 0, 0}),
       {Plane(gate, east, "Gate")},
       std::nullopt,
       P3{3, 0, 0},
       {Kind::RedAxis, Kind::Custom},
       0,
       0},
      {"an axis along the plane",
       AxisAnswer({2.5, 0, 0}),
       {Plane(gate, {0, 1, 0}, "Gate")},
       std::nullopt,
       std::nullopt,
       {},
       0,
       0},
      {"an edge that ends before the plane",
       LineAnswer(f, {2.5, 1, 0}, true, 0),
       {Plane(gate, east, "Gate")},
       std::nullopt,
       std::nullopt,
       {},
       0,
       0},
      {"an edge that reaches the plane",
       LineAnswer(f, {2.5, 1, 0}, true, 0),
       {Plane({2.8, 0, 0}, east, "Gate")},
       std::nullopt,
       P3{2.8, 1, 0},
       {Kind::OnEdge, Kind::Custom},
       0,
       0},
      {"a plugin segment that ends before the plane",
       LineAnswer(f, {2.5, 1, 0}, false, 0),
       {Plane(gate, east, "Gate")},
       std::nullopt,
       std::nullopt,
       {},
       0,
       0},
      {"an unbounded plugin line",
       LineAnswer(f, {2.5, 1, 0}, false, 1),
       {Plane(gate, east, "Gate")},
       std::nullopt,
       P3{3, 1, 0},
       {Kind::Custom, Kind::Custom},
       0,
       0},
      {"a face point and a plane across the face",
       FaceAnswer(f, {2.5, 0, 0}),
       {Plane(gate, east, "Gate")},
       std::nullopt,
       P3{3, 0, 0},
       {Kind::OnFace, Kind::Custom},
       1,
       0},
      // The moved point leaves the floor's plane.
      {"a face point and a slanted plane",
       FaceAnswer(f, {2.5, 0, 0}),
       {Plane(gate, {1, 0, 1}, "Gate")},
       std::nullopt,
       P3{2.75, 0, 0.25},
       {Kind::Custom},
       2,
       0},
      // The crossing at x = 6 lies beyond the floor: the On Face inference goes.
      {"a face point on the axis and a plane past the face",
       [&] {
         // The point lies on the floor and the axis at once: the floor is the winner and the axis
         // is kept in axisBest. From 4.5 the crossing at x = 6 is about 2.6 pixels away, so it is
         // in reach, but the floor ends at x = 5.
         Answer a = AxisAnswer({4.5, 0, 0});
         a.kinds = {Kind::OnFace, Kind::RedAxis};
         a.winner = FaceAnswer(f, {4.5, 0, 0}).winner;
         // Inserted in front so that the inferences follow the order of the kinds, face before
         // axis.
         a.result.inferences.insert(a.result.inferences.begin(), MakeInference(a.winner));
         return a;
       }(),
       {Plane({6, 0, 0}, east, "Gate")},
       std::nullopt,
       P3{6, 0, 0},
       {Kind::RedAxis, Kind::Custom},
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is const and the crossing changes its arguments, so each case works on a copy.
    Answer a = c.answer;
    const InputPointData before = a.result;
    const std::vector<Kind> kindsBefore = a.kinds;
    Cross(f, a, c.targets, c.plane);
    // A target that does not count must leave the answer wholly as it was, including the path
    // depth and freedom, which a crossing would otherwise rewrite.
    if (!c.moved) {
      EXPECT_EQ(a.result.position, before.position);
      EXPECT_EQ(KindsOf(a.result), KindsOf(before));
      EXPECT_EQ(a.kinds, kindsBefore);
      EXPECT_EQ(a.result.freedom, before.freedom);
      EXPECT_EQ(a.result.pathDepth, before.pathDepth);
      continue;
    }
    EXPECT_NEAR(cgmath::Length(a.result.position - *c.moved), 0.0, 1e-9);
    EXPECT_EQ(KindsOf(a.result), c.kinds);
    // The kinds are a separate list from the inferences just checked, and the crossing has to
    // update both alike.
    EXPECT_EQ(a.kinds, c.kinds);
    EXPECT_EQ(a.result.freedom, c.freedom);
    EXPECT_EQ(a.result.pathDepth, c.pathDepth);
    ASSERT_NE(SnapLabel(a.result), nullptr);
    EXPECT_EQ(*SnapLabel(a.result), "Gate");
  }
}

// Nearer on screen wins; at equal distances the later target.
TEST(PlaneSnapCrossingTest, TheNearestTargetWinsAndTheLaterOfEquals) {
  Fixture f = MakeFixture();
  // Dividing by the scale places the planes at exact pixel distances: 5 pixels are about 2.9 units
  // and 3 pixels about 1.7.
  const double ppu = PixelsPerUnit(f.view);
  const P3 east{1, 0, 0};
  const PluginSnap at5 = Plane({5 / ppu, 0, 0}, east, "Five");
  const PluginSnap at3 = Plane({3 / ppu, 0, 0}, east, "Three");
  const PluginSnap at3West = Plane({-3 / ppu, 0, 0}, east, "Three west");
  struct Case {
    const char* name;
    std::vector<PluginSnap> targets;
    const char* label;
  };
  // Each pair is tried in both orders. The nearer one wins in either, so order plays no part
  // there, while between equals the result changes with the order.
  const Case cases[] = {
      {"nearer after farther", {at5, at3}, "Three"},
      {"farther after nearer", {at3, at5}, "Three"},
      {"equal distances", {at3, at3West}, "Three west"},
      {"equal distances the other way", {at3West, at3}, "Three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The origin lands on the centre of the view, so the planes at 3 pixels to the east and to the
    // west are equally far from it.
    Answer a = FreeAnswer(f, {0, 0, 0});
    Cross(f, a, c.targets);
    ASSERT_NE(SnapLabel(a.result), nullptr);
    EXPECT_EQ(*SnapLabel(a.result), c.label);
  }
}

// The face record is made again for the moved point from the nearest face: set when the
// crossing lies in front of that face, cleared without one.
TEST(PlaneSnapCrossingTest, TheFaceRecordIsMadeAgainForTheMovedPoint) {
  Fixture f = MakeFixture();
  Candidate nearest = FaceAnswer(f, {4.5, 0, 0}).winner;
  // The depth is set to that of the floor point under this view, as the face record depends on
  // whether the moved point lies in front of the nearest face.
  nearest.depth = ProjectWithView(f.view, {4.5, 0, 0}).depth;
  // The plane is x + z = 4.7. From (4.5, 0, 0) the foot of the perpendicular is (4.6, 0, 0.1), so
  // the point rises 0.1 above the floor and towards the eye.
  const std::vector<PluginSnap> slant{Plane({4.7, 0, 0}, {1, 0, 1}, "Slant")};

  Answer unrecorded = FreeAnswer(f, {4.5, 0, 0});
  ASSERT_FALSE(unrecorded.result.face.has_value());
  Cross(f, unrecorded, slant, std::nullopt, nearest);
  // Moved up off the floor's plane, in front of the floor.
  ASSERT_GT(unrecorded.result.position.z, 0.05);
  ASSERT_TRUE(unrecorded.result.face.has_value());
  EXPECT_EQ(unrecorded.result.face->face, f.floor);

  Answer recorded = FreeAnswer(f, {4.5, 0, 0});
  // Gives the answer a record to begin with. Without it, the empty record after the crossing would
  // prove nothing.
  RecordFaceUnderPoint(recorded.result, f.view, nearest, recorded.result.position);
  ASSERT_TRUE(recorded.result.face.has_value());
  // No nearest face is passed this time, so the old record has nothing to be made again from and
  // must not survive the move.
  Cross(f, recorded, slant);
  EXPECT_FALSE(recorded.result.face.has_value());
}

// Seen obliquely, a target in the floor's own plane crosses it everywhere: the point stays on
// the floor with both inferences, and it is still free on the surface.
TEST(PlaneSnapCrossingTest, ATargetInTheFacesOwnPlaneLeavesTheSurfaceFree) {
  Fixture f = MakeFixture();
  // The eye looks down at 45 degrees. Seen from straight above, a plane at z = 0 faces the eye and
  // is not counted as a target, as the first test shows.
  f.view.Camera() = model::Camera({0, -60, 60}, {0, 0, 0}, {0, 0, 1}, false, 60.0);
  struct Case {
    const char* name;
    PluginSnap target;
    std::uint32_t freedom;
  };
  // The level targets pass through (-3, 2, 0), away from the answer but in the same plane, and the
  // second has a normal that is reversed and four times as long. Neither the direction nor the
  // length may change the outcome. The plane at x = 2.6 meets the floor in a line, which leaves a
  // freedom of 1.
  const Case cases[] = {
      {"the floor's plane", Plane({-3, 2, 0}, {0, 0, 1}, "Level"), 2},
      {"the floor's plane, normal reversed", Plane({-3, 2, 0}, {0, 0, -4}, "Level"), 2},
      {"a plane across the floor", Plane({2.6, 0, 0}, {1, 0, 0}, "Level"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = FaceAnswer(f, {2.5, 0, 0});
    Cross(f, a, {c.target});
    // The kinds are the same in all three cases, so the freedom is what tells a coincident plane
    // from one that cuts across.
    EXPECT_EQ(KindsOf(a.result), (std::vector<Kind>{Kind::OnFace, Kind::Custom}));
    EXPECT_EQ(a.result.freedom, c.freedom);
  }
}

// Through the choice: the axis point on the floor crosses a plugin plane inside the floor, and
// the label names its target after the floor and the axis.
TEST(PlaneSnapCrossingTest, TheChoiceLabelsTheCrossing) {
  Fixture f = MakeFixture();
  f.view.SetPluginSnaps({Plane({3, 0, 0}, {1, 0, 0}, "Gate")});
  Candidate axis = Make({2.5, 0, 0}, Kind::RedAxis);
  axis.lineDirection = {1, 0, 0};
  // The axis is the sole candidate handed over. The On Face part of the label must therefore come
  // from the choice finding the floor under the point.
  InferenceSlots slots{std::nullopt, axis, std::nullopt, std::nullopt, std::nullopt};
  const cgmath::Affine3<double> axes = cgmath::Affine3<double>::Identity();
  const P3 origin{0, 0, 0};
  const InputPoint from;
  const std::optional<cgmath::Plane3<double>> plane;
  InferenceState state;
  // The cursor is set where the axis point lands, at x = 2.5, so the plane at x = 3 is less than a
  // pixel away.
  const ChoiceSetting setting{f.view, *f.scene, f.root, axes, ProjectWithView(f.view, {2.5, 0, 0}).screen,
                              origin, from,     plane,  false};
  const InputPointData result = ChooseInference(setting, slots, state);
  ASSERT_TRUE(result.valid);
  EXPECT_NEAR(result.position.x, 3.0, 1e-12);
  // Face, axis and target together fix the point, so no freedom is left.
  EXPECT_EQ(result.freedom, 0u);
  // The parts follow the order of the inferences, and the target is named by its own label.
  EXPECT_EQ(result.label, "On Face · On Red Axis · Gate");
}

}  // namespace
}  // namespace viewport::detail
