// Navigation clicks: the click tracker's counting and its breaks, the classification of a
// reported click, Change Axes, and through the session Escape inside a group, the double-
// and triple-click selections, the text and section-plane double clicks, the right click
// with its menu target, and taking a hit's edit state through the navigation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/ClickTracker.h"
#include "application/ContextNavigation.h"
#include "application/EditState.h"
#include "application/NavigationClicks.h"
#include "application/support/GeometryCommandSupport.h"
#include "application/support/SessionFixture.h"
#include "application/support/ViewportInputs.h"
#include "document/Document.h"
#include "model/Entities.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/support/BuilderSupport.h"
#include "viewport/View.h"

namespace application {
namespace {

using Kind = ViewportInputKind;
using P3 = cgmath::Point3<double>;
using Pixel = cgmath::Point2<float>;
using testing::Key;
using testing::Pointer;
using testing::Wheel;

// Times are whole nanoseconds, so the half-second limit can be tested exactly: 500,000,000 is
// still inside and 500,000,001 is outside.
constexpr std::int64_t kSecond = 1'000'000'000;

// A model with a face and a text at the root, and a group holding a face.
struct ClickModel {
  // The handles come first: Build fills them while `model` is made.
  model::Face face;
  // Lies at x 3 to 4 inside the group's definition, clear of the root face at x 0 to 1, so a box
  // around the group can't be mistaken for one around the root's geometry.
  model::Face inner;
  model::Group group;
  model::Text text;
  model::SectionPlane plane;
  model::ComponentInstance instance;
  model::Model model;

  // Members are initialised in the order they are declared. Were the model declared above the
  // handles, their own initialisation would run after Build and wipe what it stored.
  ClickModel() : model(Build(*this)) {}

  static model::Model Build(ClickModel& m) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities root = b.RootContext();
    m.face = model::testing::AddPolygonFace(b, root, model::testing::Rectangle(0, 0, 1, 1, 0));
    const model::ComponentDefinition own = b.AddDefinition("", {});
    m.inner = model::testing::AddPolygonFace(b, own.Entities(), model::testing::Rectangle(3, 0, 4, 1, 0));
    m.group = b.AddGroup(root, "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
    // This definition gets no geometry; the tests use its instance only for its kind and its path.
    const model::ComponentDefinition shared = b.AddDefinition("Part", {});
    m.instance = b.AddComponentInstance(root, "", shared, cgmath::Affine3<double>::Identity(), std::nullopt,
                                        model::Visibility::Visible);
    m.text = b.AddText(root, "Note", {-2, 0, 0}, {0, 0, 0}, std::nullopt, model::Visibility::Visible, {});
    m.plane = b.AddSectionPlane(root, cgmath::Plane3<double>{{-4, 0, 0}, {1, 0, 0}}, "A", "A",
                                model::SectionActivity::Inactive, model::Visibility::Visible);
    auto built = b.Finish();
    // A fatal assertion returns without a value, so it can't be used in a function that returns a
    // model.
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
  }

  model::InstancePath Root() const { return *model::InstancePath::Root(model); }
};

// Feeds a clean left press and release at `point` to the tracker.
void Press(ClickTracker& tracker, Pixel point, std::uint32_t modifiers = 0) {
  (void)ClickTracker::Observe(tracker, Pointer(Kind::MouseDown, point.x, point.y, ViewportButton::Left, modifiers), {},
                              point);
  (void)ClickTracker::Observe(tracker, Pointer(Kind::MouseUp, point.x, point.y, ViewportButton::Left, modifiers), {},
                              point);
}

// Both limits are inclusive, and a second click outside either one starts a new sequence at 1
// instead of dropping to 0.
TEST(ClickTrackerTest, RepeatedClicksCountWithinHalfASecondAndFourUnitsOnOneElement) {
  ClickModel m;
  struct Case {
    const char* name;
    std::int64_t secondAfter;
    Pixel secondPoint;
    bool sameElement;
    std::uint32_t secondCount;
  };
  // In the first row the clicks fall at 10 s and 10.5 s, at (10, 10) and (14, 10), exactly 4 units
  // apart, and count 2. Each following row breaks a single condition and leaves the others
  // satisfied.
  const Case cases[] = {
      {"0.5 s and 4.0 units apart", kSecond / 2, {14, 10}, true, 2},
      {"0.500000001 s apart", kSecond / 2 + 1, {10, 10}, true, 1},
      {"4.01 units apart", 0, {14.01f, 10}, true, 1},
      {"two elements", 0, {10, 10}, false, 1},
      {"a clock running back", -1, {10, 10}, true, 1},
  };
  for (const Case& c : cases) {
    ClickTracker tracker;
    // Starting at 10 s leaves room for the clock that runs back: its second click comes one
    // nanosecond earlier and still has a positive time.
    const std::int64_t first = 10 * kSecond;
    EXPECT_EQ(ClickTracker::Count(tracker, m.face, {10, 10}, first), 1u) << c.name;
    // Both branches of the conditional need a common type, so the face is converted explicitly and
    // the text follows.
    const model::DrawingElement second = c.sameElement ? model::DrawingElement(m.face) : m.text;
    EXPECT_EQ(ClickTracker::Count(tracker, second, c.secondPoint, first + c.secondAfter), c.secondCount) << c.name;
  }
  ClickTracker tracker;
  EXPECT_EQ(ClickTracker::Count(tracker, std::nullopt, Pixel{0, 0}, 0), 0u) << "a click on nothing counts nothing";
}

TEST(ClickTrackerTest, ModifiersCaptureAndDragsBreakTheSequence) {
  struct Case {
    const char* name;
    std::vector<ViewportInput> inputs;
    GuiCapture capture;
    bool leftDown;
    bool broke;
  };
  // Every row that ends with leftDown false also loses the sequence, but not every one reports it.
  // The captured press, the drag and the leaving pointer answer true, while shift, the wheel and
  // another button end the sequence and answer false.
  const Case cases[] = {
      {"a clean press", {Pointer(Kind::MouseDown, 0, 0, ViewportButton::Left)}, {}, true, false},
      {"a shift press", {Pointer(Kind::MouseDown, 0, 0, ViewportButton::Left, tools::kShift)}, {}, false, false},
      {"a press the interface captures",
       {Pointer(Kind::MouseDown, 0, 0, ViewportButton::Left)},
       {true, false},
       false,
       true},
      {"a press moved 4.0",
       {Pointer(Kind::MouseDown, 0, 0, ViewportButton::Left), Pointer(Kind::MouseMove, 4, 0)},
       {},
       true,
       false},
      {"a press moved 4.01",
       {Pointer(Kind::MouseDown, 0, 0, ViewportButton::Left), Pointer(Kind::MouseMove, 4.01f, 0)},
       {},
       false,
       true},
      {"the wheel", {Pointer(Kind::MouseDown, 0, 0, ViewportButton::Left), Wheel(0, 0, 1)}, {}, false, false},
      {"another button",
       {Pointer(Kind::MouseDown, 0, 0, ViewportButton::Left), Pointer(Kind::MouseDown, 0, 0, ViewportButton::Middle)},
       {},
       false,
       false},
      {"the pointer leaving",
       {Pointer(Kind::MouseDown, 0, 0, ViewportButton::Left), Pointer(Kind::MouseLeave, 0, 0)},
       {},
       false,
       true},
  };
  ClickModel m;
  for (const Case& c : cases) {
    ClickTracker tracker;
    // One click is counted first so that the tracker holds an element which the inputs can make it
    // forget.
    ASSERT_EQ(ClickTracker::Count(tracker, m.face, {0, 0}, 0), 1u);
    bool broke = false;
    for (const ViewportInput& input : c.inputs) {
      // Each input overwrites the answer, so the expected value is that of the last input in the
      // row. The row's capture applies to all its inputs.
      broke = ClickTracker::Observe(tracker, input, c.capture, {input.x, input.y});
    }
    EXPECT_EQ(tracker.leftDown, c.leftDown) << c.name;
    EXPECT_EQ(broke, c.broke) << c.name;
    // A break forgets the element, so the next click on it counts 1 again.
    const bool kept = tracker.lastElement.has_value();
    // Whether the element was kept is read before this call, because counting records the face
    // again. Place and time equal the first click's, so a kept sequence must reach 2.
    EXPECT_EQ(ClickTracker::Count(tracker, m.face, {0, 0}, 0), kept ? 2u : 1u) << c.name;
    EXPECT_EQ(kept, c.leftDown) << c.name;
  }
}

// A view looking down on the model from z = 10: 200 x 200 pixels, 90 degrees.
struct LookingDown {
  viewport::View view;
  LookingDown() {
    // The eye is 10 above the plane z = 0 and sees 90 degrees, so that plane spans 20 units across
    // 200 pixels: 10 pixels per unit, with the origin at (100, 100).
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
  }
  // The projection is dereferenced unchecked, so pass only points in front of the camera.
  Pixel At(const P3& p) const { return *view.ProjectToScreen(p); }
};

// Clicks `element` `times` times at one point and moment and returns the last classification.
NavigationClick ClickTimes(ClickTracker& tracker, const document::EditContext& edit, const viewport::View& view,
                           const ContextBoundary& boundary, std::optional<model::DrawingElement> element, int times,
                           Pixel point = {100, 100}) {
  NavigationClick click;
  for (int i = 0; i < times; ++i) {
    // The press has to reach the tracker before the click is classified, since a click counts only
    // after a clean left press.
    Press(tracker, point);
    // Point and time are the same on every round, so neither limit can split the sequence and the
    // count equals the number of rounds.
    click = ContextNavigation::ClassifyClick(tracker, edit, view, boundary, ClickReport{element, point, false},
                                             5 * kSecond);
  }
  return click;
}

TEST(ClassifyClickTest, TheCountAndTheElementsKindGiveTheClick) {
  ClickModel m;
  LookingDown d;
  const document::EditContext edit(m.Root());
  using K = NavigationClickKind;
  struct Case {
    const char* name;
    model::DrawingElement element;
    int clicks;
    K kind;
  };
  // Past the second click the kinds differ: faces stay at the triple kind for a fourth click,
  // while a third click on a text or a group gives nothing.
  const Case cases[] = {
      {"a single click on a face", m.face, 1, K::None},
      {"a double click on a face", m.face, 2, K::EdgeFaceDouble},
      {"a triple click on a face", m.face, 3, K::EdgeFaceTriple},
      {"a fourth click on a face", m.face, 4, K::EdgeFaceTriple},
      {"a double click on an edge", m.face.OuterLoop().EdgeUses().front().Edge(), 2, K::EdgeFaceDouble},
      {"a double click on a text", m.text, 2, K::AnnotationDouble},
      {"a triple click on a text", m.text, 3, K::None},
      {"a double click on a section plane", m.plane, 2, K::SectionPlaneDouble},
      {"a double click on a group", m.group, 2, K::Enter},
      {"a triple click on a group", m.group, 3, K::None},
      {"a double click on a component", m.instance, 2, K::Enter},
  };
  for (const Case& c : cases) {
    // Each row needs its own tracker. With a shared one, the single click on the face would carry
    // over and make the next row's two clicks the second and third.
    ClickTracker tracker;
    const NavigationClick click = ClickTimes(tracker, edit, d.view, {}, c.element, c.clicks);
    EXPECT_EQ(click.kind, c.kind) << c.name;
    if (c.kind == K::Enter) {
      // Entering is answered with a path, the root extended by the clicked element; the other
      // kinds answer with the element itself.
      EXPECT_EQ(click.path, *m.Root().Append(c.element)) << c.name;
    } else if (c.kind != K::None) {
      EXPECT_EQ(click.element, c.element) << c.name;
    }
  }
}

TEST(ClassifyClickTest, AShiftClickOrANamedItemNeverCounts) {
  ClickModel m;
  LookingDown d;
  const document::EditContext edit(m.Root());
  ClickTracker tracker;
  (void)ClickTimes(tracker, edit, d.view, {}, m.group, 1);
  // This would be the second click on the group and would enter it; the shift press keeps it from
  // counting.
  Press(tracker, {100, 100}, tools::kShift);
  EXPECT_EQ(ContextNavigation::ClassifyClick(tracker, edit, d.view, {}, {m.group, {100, 100}, false}, 5 * kSecond).kind,
            NavigationClickKind::None);
  // A click that named a plugin item resets the count: the next click is a first one.
  (void)ClickTimes(tracker, edit, d.view, {}, m.group, 1);
  Press(tracker, {100, 100});
  EXPECT_EQ(ContextNavigation::ClassifyClick(tracker, edit, d.view, {}, {m.group, {100, 100}, true}, 5 * kSecond).kind,
            NavigationClickKind::None);
  // The count drops to 0, not 1, so the next click on the group is a first one. Had the earlier
  // click survived, that next click would enter the group.
  EXPECT_EQ(tracker.count, 0u);
  EXPECT_EQ(ClickTimes(tracker, edit, d.view, {}, m.group, 1).kind, NavigationClickKind::None);
}

TEST(ClassifyClickTest, AClickOnNothingLeavesOnlyWhenItsRayMissesTheBoundary) {
  ClickModel m;
  LookingDown d;
  document::EditContext inside(*m.Root().Append(m.group));
  ContextBoundary boundary;
  // The box is given by hand and matches the face inside the group, x 3 to 4 and y 0 to 1.
  boundary.bounds = cgmath::BBox3<double>{{3, 0, 0}, {4, 1, 0}};
  struct Case {
    const char* name;
    bool open;
    P3 point;
    NavigationClickKind kind;
  };
  // A single click on nothing is enough to leave. The first point hits no element either, yet its
  // ray passes through the box, so the group stays open. The last row uses the second row's point
  // at the root, where there is nothing to leave.
  const Case cases[] = {
      {"inside the open group's box", true, {3.5, 0.5, 0}, NavigationClickKind::None},
      {"outside the open group's box", true, {-3, -3, 0}, NavigationClickKind::Leave},
      {"at the root", false, {-3, -3, 0}, NavigationClickKind::None},
  };
  for (const Case& c : cases) {
    ClickTracker tracker;
    const document::EditContext root(m.Root());
    const NavigationClick click =
        ClickTimes(tracker, c.open ? inside : root, d.view, boundary, std::nullopt, 1, d.At(c.point));
    EXPECT_EQ(click.kind, c.kind) << c.name;
  }
}

TEST(ChangeAxesTest, OnlyOneSelectedComponentStartsTheChangeAxesTool) {
  document::Document document(model::Model::CreateEmpty(), {});
  model::Model& model = document.Model();
  auto op = model.BeginOperation("setup");
  ASSERT_TRUE(op.has_value());
  auto group = model.RootContext().AddGroup(*op);
  ASSERT_TRUE(group.has_value());
  auto line = model.RootContext().AddEdge(*op, {0, 0, 0}, {1, 0, 0}, std::nullopt, model::FaceFill{});
  ASSERT_TRUE(line.has_value());
  const std::vector<model::DrawingElement> lineElements{line->edges.front()};
  auto made = model.RootContext().MakeContainer(*op, lineElements, model::EntityKind::ComponentInstance, "Part");
  ASSERT_TRUE(made.has_value());
  // The container comes back as a general element, so a typed handle is made from its state and id
  // to reach the definition.
  const model::ComponentInstance first(made->State(), made->Id(), model::EntityKind::ComponentInstance);
  // Both instances share one definition, so that row is refused for the number selected and not
  // for mixing different components.
  auto second =
      model.RootContext().AddInstance(*op, first.Definition(), cgmath::Affine3<double>::Translation({2, 0, 0}));
  ASSERT_TRUE(second.has_value());
  ASSERT_TRUE(op->Commit().has_value());
  struct Case {
    const char* name;
    std::vector<model::DrawingElement> selected;
    bool starts;
  };
  const Case cases[] = {
      {"nothing", {}, false},
      {"a group", {*group}, false},
      {"two instances", {first, *second}, false},
      {"one instance", {first}, true},
  };
  for (const Case& c : cases) {
    // A fresh context for each row keeps selections from piling up; otherwise the last row would
    // hold more than its one instance.
    document::EditContext edit(*model::InstancePath::Root(model));
    for (const model::DrawingElement& e : c.selected) ASSERT_TRUE(edit.selection.Add(e).has_value()) << c.name;
    testing::RecordingHost host;
    EditState state;
    const auto done = state.ChangeAxes(edit, host);
    if (c.starts) {
      EXPECT_EQ(host.activated, std::optional<tools::ToolId>{22}) << c.name;
    } else {
      ASSERT_FALSE(done.has_value()) << c.name;
      EXPECT_EQ(done.error(), (document::DocumentError{document::DocumentErrorCode::kFailed,
                                                       "Select one component to change its axes"}))
          << c.name;
      // A refusal must leave the current tool alone, so the host may not have been asked to
      // activate anything.
      EXPECT_FALSE(host.activated.has_value()) << c.name;
    }
  }
}

TEST(RayOnFacePlaneTest, TheMenusHitPointLiesOnThePlacedFacesPlane) {
  ClickModel m;
  using Affine = cgmath::Affine3<double>;
  struct Case {
    const char* name;
    Affine transform;
    cgmath::Ray<double> ray;
    std::optional<P3> hit;
  };
  // The slanted ray starts at height 4 and moves 0.5 in x for each unit down, so it lands at x =
  // 2. That is outside the face, which ends at x = 1: the plane counts, not the outline. A ray
  // within the plane has no single hit point, and scaling y to 0 squeezes the face to a line with
  // no plane of its own.
  const Case cases[] = {
      {"straight down", Affine::Identity(), {{0.5, 0.5, 5}, {0, 0, -1}, 0}, P3{0.5, 0.5, 0}},
      {"a raised placement", Affine::Translation({0, 0, 2}), {{0.25, 0.5, 5}, {0, 0, -1}, 0}, P3{0.25, 0.5, 2}},
      {"a slanted ray", Affine::Identity(), {{0, 0, 4}, {0.5, 0, -1}, 0}, P3{2, 0, 0}},
      {"a ray along the plane", Affine::Identity(), {{0, 0, 0}, {1, 0, 0}, 0}, std::nullopt},
      {"a placement that flattens the face", Affine::Scaling(1, 0, 1), {{0.5, 0, 5}, {0, 0, -1}, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<P3> hit = RayOnFacePlane(m.face, c.transform, c.ray);
    // Presence is compared fatally first, so the expected point may be dereferenced whenever a hit
    // was returned.
    ASSERT_EQ(hit.has_value(), c.hit.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_NEAR(hit->x, c.hit->x, 1e-12) << c.name;
    EXPECT_NEAR(hit->y, c.hit->y, 1e-12) << c.name;
    EXPECT_NEAR(hit->z, c.hit->z, 1e-12) << c.name;
  }
}

TEST(TakeEditStateTest, AHitInAnotherContextMovesTheEditPathThroughTheNavigation) {
  ClickModel m;
  LookingDown d;
  ASSERT_TRUE(d.view.BindModel(m.model).has_value());
  ContextNavigation navigation;
  document::EditContext edit(m.Root());
  // The navigation starts at the root, so what is checked below can only come from the move into
  // the group.
  navigation.SetEditPath(edit, d.view, m.Root());
  document::EditContext next(*m.Root().Append(m.group));
  // The incoming state carries a selection as well as a path, and both have to arrive. Changing
  // the path must not leave the selection empty.
  ASSERT_TRUE(next.selection.Add(m.inner).has_value());
  TakeEditState(navigation, edit, d.view, next);
  EXPECT_EQ(edit.path, next.path);
  EXPECT_EQ(edit.selection.Elements(), std::vector<model::DrawingElement>{m.inner});
  // The navigation follows the new path: its definition and the box around the group's face.
  EXPECT_EQ(navigation.DefinitionIds(), std::vector<model::Id<model::EntityIdTag>>{m.group.Definition().Id()});
  ASSERT_TRUE(navigation.Boundary().bounds.has_value());
  // The box starts at 3 because the group's only face spans x 3 to 4 and the group is placed
  // without a shift.
  EXPECT_EQ(navigation.Boundary().bounds->min.x, 3.0);
}

// The session on a model seen from above: two faces sharing the edge x = 2, a textured face,
// a group holding a square, a text and a section plane seen edge on.
class NavigationSessionTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    // The session takes its time from the `clock` member, so time stands still until a test adds
    // to it. Clicks sent in a row therefore happen at the same instant.
    session.SetClock([this] { return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(clock)); });
    ASSERT_TRUE(session.SetCamera(model::Camera({1, 3, 20}, {1, 3, 0}, {0, 1, 0}, true, 45.0)).has_value());
    model::Model& model = session.GetModel();
    auto op = model.BeginOperation("Setup");
    ASSERT_TRUE(op.has_value());
    // A fatal assertion in here leaves only the lambda, not SetUp. The modulo closes the outline:
    // the fourth edge runs from corner 3 back to corner 0.
    const auto square = [&](model::Entities context, double x0, double y0, double x1, double y1) {
      const std::array<P3, 4> corners = {P3{x0, y0, 0}, P3{x1, y0, 0}, P3{x1, y1, 0}, P3{x0, y1, 0}};
      for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(
            context.AddEdge(*op, corners[i], corners[(i + 1) % 4], std::nullopt, model::FaceFill{true}).has_value());
      }
    };
    model::Entities root = model.RootContext();
    square(root, 0, 0, 2, 2);
    // This square draws the edge at x = 2 a second time. The tests count seven edges for the pair,
    // 4 + 4 - 1, so the two squares must end up sharing it.
    square(root, 2, 0, 4, 2);
    // Stands apart from the other two, so selecting connected geometry from them doesn't reach it.
    square(root, -4, 0, -2, 2);
    auto group = root.AddGroup(*op);
    ASSERT_TRUE(group.has_value());
    // The local variable hides the member of the same name, so the member has to be reached
    // through `this`.
    this->group = *group;
    square(group->Definition().Entities(), 0, 4, 2, 6);
    auto brick =
        model.CreateMaterial(*op, "Brick", {0.5f, 0.2f, 0.1f, 1.0f}, model::ImageTexture{{1, 2, 3, 4}, 1.0, 1.0});
    ASSERT_TRUE(brick.has_value());
    for (const model::Face& f : root.Faces()) {
      // Faces that point down are turned over before painting, so that every face shows its front
      // to the camera above.
      if (f.Normal()->z < 0) ASSERT_TRUE(f.Reverse(*op).has_value());
      // The left square is the only root face with negative x, and all its corners are negative,
      // so it doesn't matter which vertex comes first.
      if (f.OuterLoop().EdgeUses().front().Start().Position().x < 0) {
        ASSERT_TRUE(f.SetMaterial(*op, *brick).has_value());
        textured = f;
      }
    }
    auto text = root.AddText(*op, "Note", {-3, 5, 0}, {0, 0, 0}, model::TextStyle{});
    ASSERT_TRUE(text.has_value());
    this->text = *text;
    auto plane = root.AddSectionPlane(*op, {6, 1, 0}, {1, 0, 0}, "A", "A");
    ASSERT_TRUE(plane.has_value());
    this->plane = *plane;
    ASSERT_TRUE(op->Commit().has_value());
    Frame();
    Send(Pointer(Kind::MouseEnter, 400, 300));
  }

  void Send(const ViewportInput& input, std::uint16_t capture = kCaptureNone) {
    session.HandleViewportInput(input, capture, kWidth, kHeight, 1.0f);
  }
  // Projects on each call with the camera of that moment, so tests can name model points instead
  // of pixels.
  Pixel At(const P3& p) { return *session.View().ProjectToScreen(p); }
  void Click(const P3& p, int times = 1) {
    // The point is projected once, so all the presses share one pixel; with the clock standing
    // still, two rounds make a double click.
    const Pixel at = At(p);
    for (int i = 0; i < times; ++i) {
      Send(Pointer(Kind::MouseDown, at.x, at.y, ViewportButton::Left));
      Send(Pointer(Kind::MouseUp, at.x, at.y, ViewportButton::Left));
    }
  }
  void RightClick(const P3& p) {
    const Pixel at = At(p);
    Send(Pointer(Kind::MouseDown, at.x, at.y, ViewportButton::Right));
    Send(Pointer(Kind::MouseUp, at.x, at.y, ViewportButton::Right));
  }
  // Returns the live selection, which changes with the next click. Copy it to compare a before and
  // an after.
  const std::vector<model::DrawingElement>& Selected() { return session.GetSelection().Elements(); }
  std::size_t SelectedOfKind(model::EntityKind kind) {
    return static_cast<std::size_t>(
        std::ranges::count_if(Selected(), [&](const model::DrawingElement& e) { return e.Kind() == kind; }));
  }

  // Add to this between clicks to keep them apart; more than half a second starts a new sequence.
  std::int64_t clock = 100 * kSecond;
  model::Group group;
  model::Face textured;
  model::Text text;
  model::SectionPlane plane;
};

TEST_F(NavigationSessionTest, ADoubleClickEntersTheGroupAndEscapeInSelectLeavesIt) {
  const model::InstancePath root = session.EditPath();
  Click({1, 5, 0}, 2);
  EXPECT_EQ(session.EditPath(), *root.Append(group));
  EXPECT_TRUE(Selected().empty()) << "entering empties the selection";
  Click({1, 5, 0});
  EXPECT_FALSE(Selected().empty()) << "inside, a click selects the group's geometry";
  // Escape leaves the group at the first press, even though something is selected inside it.
  Send(Key(ViewportKey::Escape));
  EXPECT_EQ(session.EditPath(), root);
  // At the root Escape reaches the Select tool and nothing leaves.
  Send(Key(ViewportKey::Escape));
  EXPECT_EQ(session.EditPath(), root);
}

TEST_F(NavigationSessionTest, TwoClicksTooFarApartInTimeAreTwoSingleClicks) {
  const model::InstancePath root = session.EditPath();
  Click({1, 5, 0});
  clock += kSecond / 2 + 1;
  Click({1, 5, 0});
  EXPECT_EQ(session.EditPath(), root);
  // The half second runs from the second click, which became the first of a new pair when it came
  // one nanosecond too late.
  clock += kSecond / 2;
  Click({1, 5, 0});
  EXPECT_EQ(session.EditPath(), *root.Append(group)) << "half a second is still a double click";
}

TEST_F(NavigationSessionTest, DoubleAndTripleClicksSelectNeighboursAndConnectedGeometry) {
  struct Case {
    const char* name;
    P3 point;
    int clicks;
    std::size_t faces;
    std::size_t edges;
  };
  // The textured square touches neither of these faces, so the triple click stops at two faces and
  // seven edges.
  const Case cases[] = {
      {"a double click on the shared edge: the edge and its two faces", {2, 1, 0}, 2, 2, 1},
      {"a double click on a face: the face and its four edges", {1, 1, 0}, 2, 1, 4},
      {"a triple click on a face: both faces and their seven edges", {1, 1, 0}, 3, 2, 7},
  };
  for (const Case& c : cases) {
    // The second and third rows click the same point, so without the pause the third row's clicks
    // would continue the second row's sequence.
    clock += 10 * kSecond;
    Click(c.point, c.clicks);
    EXPECT_EQ(SelectedOfKind(model::EntityKind::Face), c.faces) << c.name;
    EXPECT_EQ(SelectedOfKind(model::EntityKind::Edge), c.edges) << c.name;
  }
}

TEST_F(NavigationSessionTest, ADoubleClickCrossesSoftEdgesOnlyWhileHiddenGeometryIsNotShown) {
  model::Model& model = session.GetModel();
  auto op = model.BeginOperation("Soften");
  ASSERT_TRUE(op.has_value());
  bool softened = false;
  for (const model::Edge& edge : model.RootContext().Edges()) {
    // Requiring both ends at x = 2 picks the shared edge alone; the horizontal edges that meet it
    // have just one end there.
    if (edge.Start().Position().x == 2 && edge.End().Position().x == 2) {
      ASSERT_TRUE(edge.SetSoft(*op, true).has_value());
      softened = true;
    }
  }
  // Guards against a search that matched nothing, which would leave the shared edge hard and the
  // first row's expectation unfounded.
  ASSERT_TRUE(softened);
  ASSERT_TRUE(op->Commit().has_value());
  Frame();
  struct Case {
    const char* name;
    bool hiddenGeometry;
    std::size_t faces;
    std::size_t edges;
  };
  // With the soft edge crossed, a double click reaches as far as a triple click does across a hard
  // one, and the soft edge itself is among the seven.
  const Case cases[] = {
      {"hidden geometry off: both faces across the soft edge, all seven edges", false, 2, 7},
      {"hidden geometry shown: the face and its four edges", true, 1, 4},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(session.Execute(RevealHiddenAction{c.hiddenGeometry, false, true}).has_value()) << c.name;
    clock += 10 * kSecond;
    Click({1, 1, 0}, 2);
    EXPECT_EQ(SelectedOfKind(model::EntityKind::Face), c.faces) << c.name;
    EXPECT_EQ(SelectedOfKind(model::EntityKind::Edge), c.edges) << c.name;
  }
}

TEST_F(NavigationSessionTest, ADoubleClickOnATextAsksForItsEditAndOnASectionPlaneTogglesItsCut) {
  model::Model& model = session.GetModel();
  // The request counter is compared with its value before the click, so the check doesn't depend
  // on what came earlier.
  const std::uint64_t edits = session.TextEditRequests();
  Click({-3, 5, 0}, 2);
  EXPECT_EQ(session.TextEditRequests(), edits + 1);
  EXPECT_EQ(Selected(), std::vector<model::DrawingElement>{text});

  ASSERT_FALSE(plane.IsActive());
  // Counting the steps before and after shows that the toggle adds exactly one, which the single
  // undo below then takes back.
  const std::uint64_t undoSteps = model.GetUndoCount();
  clock += 10 * kSecond;
  Click({6, 1, 0}, 2);
  EXPECT_EQ(Selected(), std::vector<model::DrawingElement>{plane});
  EXPECT_TRUE(plane.IsActive());
  EXPECT_EQ(model.GetUndoCount(), undoSteps + 1) << "the toggle is one undo step";
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
  EXPECT_FALSE(plane.IsActive());
}

TEST_F(NavigationSessionTest, ARightClickSelectsWhatItHitsAndRecordsTheMenusTarget) {
  clock += 10 * kSecond;
  Click({1, 1, 0}, 3);
  const std::vector<model::DrawingElement> connected = Selected();
  // Two faces and seven edges make nine, with the face about to be right-clicked among them.
  ASSERT_EQ(connected.size(), 9u);
  // This point is on the second square, which the triple click already selected.
  RightClick({3, 1, 0});
  EXPECT_EQ(Selected(), connected) << "a hit inside the selection keeps it";
  ASSERT_TRUE(session.ContextMenuTarget().has_value());
  const std::uint64_t first = session.ContextMenuTarget()->serial;
  EXPECT_FALSE(session.ContextMenuTarget()->hitValid) << "an untextured face has no hit point";

  // While the menu is open the viewport ignores input; a request closes it.
  Click({1, 5, 0}, 2);
  // Had the double click got through, it would have entered the group and emptied the selection.
  EXPECT_EQ(Selected(), connected);
  ASSERT_TRUE(session.Execute(DismissContextMenuAction{}).has_value());
  EXPECT_FALSE(session.ContextMenuTarget().has_value());

  RightClick({-3, 1, 0});
  ASSERT_TRUE(session.ContextMenuTarget().has_value());
  // The number rises by one for each menu opened, and the ignored clicks in between didn't raise
  // it.
  EXPECT_EQ(session.ContextMenuTarget()->serial, first + 1);
  EXPECT_EQ(SelectedOfKind(model::EntityKind::Face), 1u) << "an unselected face replaces the selection";
  EXPECT_TRUE(session.GetSelection().Contains(textured));
  ASSERT_TRUE(session.ContextMenuTarget()->hitValid);
  const std::array<double, 3> hit = session.ContextMenuTarget()->hitPoint;
  // The point went through a screen position and back, so x and y get a loose tolerance. The
  // height comes from the face's own plane and must be nearly exact.
  EXPECT_NEAR(hit[0], -3.0, 0.05);
  EXPECT_NEAR(hit[1], 1.0, 0.05);
  EXPECT_NEAR(hit[2], 0.0, 1e-9);

  // A focus change closes the menu and cancels the tool's operation.
  Send(Pointer(Kind::FocusLost, 0, 0));
  EXPECT_FALSE(session.ContextMenuTarget().has_value());
  Click({1, 5, 0});
  EXPECT_TRUE(session.GetSelection().Contains(group)) << "input reaches the viewport again";
}

TEST_F(NavigationSessionTest, OneRecordGathersWhatToolsAndCommandsAnsweredUntilItIsReset) {
  // Setting up already sent input to the session, so the record is cleared before the clicks under
  // test.
  session.ResetOutcome();
  Click({1, 1, 0});
  EXPECT_TRUE(session.Outcome().handled);
  EXPECT_FALSE(session.Outcome().committed) << "a selection click edits nothing";
  Send(Key(ViewportKey::B));  // Paint
  Click({1, 1, 0});
  EXPECT_TRUE(session.Outcome().committed);
  const Pixel away = At({-8, 8, 0});
  Send(Pointer(Kind::MouseMove, away.x, away.y));
  // The record accumulates: the move commits nothing itself, and the flag from the painting stays
  // until a reset.
  EXPECT_TRUE(session.Outcome().committed) << "a later move does not hide the edit";
  EXPECT_EQ(session.GetInputFeedback(), session.Outcome()) << "the feedback is the same record";
  // Resetting the feedback empties the outcome too, since both read the same record.
  session.ResetInputFeedback();
  EXPECT_EQ(session.Outcome(), InputOutcome{});
}

TEST_F(NavigationSessionTest, AnOutlinerMenuRequestOpensTheMenuUntilTheNextRequest) {
  const model::InstancePath inGroup = *session.EditPath().Append(group);
  ASSERT_TRUE(session.Execute(OpenOutlinerMenuAction{inGroup, 120.0f, 80.0f}).has_value());
  ASSERT_TRUE(session.ContextMenuTarget().has_value());
  EXPECT_EQ(session.ContextMenuTarget()->point, (std::array<float, 2>{120.0f, 80.0f}));
  EXPECT_TRUE(session.GetSelection().Contains(group)) << "the clicked instance is selected";
  // This request has nothing to do with the menu, which shows that the menu closes on other
  // requests and not just on its own dismissal.
  ASSERT_TRUE(session.Execute(ClearSelectionAction{}).has_value());
  EXPECT_FALSE(session.ContextMenuTarget().has_value());
}

TEST_F(NavigationSessionTest, TheMenuOfATexturedFaceOffersItsTextureAndShowsAtThePointer) {
  // The view lies 40 pixels right of and 60 below the canvas's corner, at UI scale 2: the
  // interface places its windows in window pixels over that scale.
  constexpr float kScale = 2.0f;
  session.SetViewportRect(ViewportRect{40, 60, kWidth - 40, kHeight - 60});
  // The scale has to reach the session before a point is projected, because the projection answers
  // in view units at the current scale.
  session.Update(kWidth, kHeight, kScale);
  const auto rightClick = [&](const P3& p) {
    const Pixel at = At(p);  // view units
    for (const Kind kind : {Kind::MouseDown, Kind::MouseUp}) {
      // Turns view units into window pixels by scaling and then adding the view's corner. View
      // point (100, 50) becomes 40 + 200 = 240 and 60 + 100 = 160.
      session.HandleViewportInput(Pointer(kind, 40 + at.x * kScale, 60 + at.y * kScale, ViewportButton::Right),
                                  kCaptureNone, kWidth, kHeight, kScale);
    }
    return at;
  };
  const auto menu = [&]() -> std::optional<ViewportMenuState> { return session.GetPresentationState().contextMenu; };

  const Pixel at = rightClick({-3, 1, 0});
  std::optional<ViewportMenuState> shown = menu();
  ASSERT_TRUE(shown.has_value());
  // The window pixel is 40 + 2x, and dividing by the scale of 2 gives x + 20; in the same way 60 +
  // 2y gives y + 30.
  EXPECT_NEAR(shown->point[0], at.x + 20, 1e-3) << "at the pointer, in the interface's units";
  EXPECT_NEAR(shown->point[1], at.y + 30, 1e-3);
  ASSERT_TRUE(shown->texture.has_value()) << "a textured face offers its texture";
  EXPECT_EQ(shown->texture->face, model::DrawingElement(textured));
  EXPECT_NEAR(shown->texture->hit.point[0], -3.0, 0.05);
  EXPECT_NEAR(shown->texture->hit.point[1], 1.0, 0.05);
  EXPECT_FALSE(shown->texture->resetAllowed) << "the face keeps the default placement";
  EXPECT_FALSE(shown->textureMode.has_value());

  // Chosen, the record's face and hit start the Position Texture tool there.
  ASSERT_TRUE(session.Execute(PositionTextureAction{shown->texture->face, shown->texture->hit}).has_value());
  EXPECT_EQ(session.CurrentToolId(), 36u);
  ASSERT_TRUE(session.Execute(TexturePositionCommandAction{0}).has_value());  // Done
  // The positioning has to end first, because a right click during it opens the tool's own menu
  // instead of the one tested here.
  ASSERT_NE(session.CurrentToolId(), 36u);

  // A placement of its own allows a reset.
  {
    auto op = session.GetModel().BeginOperation("Place");
    ASSERT_TRUE(op.has_value());
    model::UvTransform shifted;
    // One changed entry is enough for the placement to differ from the default.
    shifted.m[6] = 5.0;
    ASSERT_TRUE(textured.SetTexturePlacement(*op, shifted).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  session.Update(kWidth, kHeight, kScale);
  rightClick({-3, 1, 0});
  shown = menu();
  ASSERT_TRUE(shown && shown->texture);
  EXPECT_TRUE(shown->texture->resetAllowed);
  // An open menu keeps input from the viewport, so it must be closed before the next right click
  // can open another.
  ASSERT_TRUE(session.Execute(DismissContextMenuAction{}).has_value());

  rightClick({1, 1, 0});
  shown = menu();
  ASSERT_TRUE(shown.has_value());
  EXPECT_FALSE(shown->texture.has_value()) << "an untextured face offers none";
  ASSERT_TRUE(session.Execute(DismissContextMenuAction{}).has_value());

  // The material loses its texture while the menu is open: the entry goes with it.
  rightClick({-3, 1, 0});
  {
    auto op = session.GetModel().BeginOperation("Plain");
    ASSERT_TRUE(op.has_value());
    // The face keeps its material and only the image goes, so the offer has to depend on the
    // texture and not on whether the face is painted.
    ASSERT_TRUE(textured.Material()->SetTexture(*op, std::nullopt).has_value());
    ASSERT_TRUE(op->Commit().has_value());
  }
  // The update lets the open menu be shown against the changed model, without another right click.
  session.Update(kWidth, kHeight, kScale);
  shown = menu();
  ASSERT_TRUE(shown.has_value()) << "the menu stays open";
  EXPECT_FALSE(shown->texture.has_value());
}

TEST_F(NavigationSessionTest, TheTextureMenuShowsTheFixedPinsModeOfThePositioning) {
  ASSERT_TRUE(
      session.Execute(PositionTextureAction{textured, ContextMenuHit{{-3.0, 1.0, 0.0}, {0.0f, 0.0f}}}).has_value());
  RightClick({-3, 1, 0});
  std::optional<ViewportMenuState> shown = session.GetPresentationState().contextMenu;
  ASSERT_TRUE(shown && shown->textureMode);
  EXPECT_TRUE(shown->fixedPins) << "pins start fixed";
  EXPECT_FALSE(shown->texture.has_value()) << "the tool's options, not the Texture submenu";
  // The command toggles the pins and closes the menu as well, so a second right click is needed to
  // read the new state.
  ASSERT_TRUE(session.Execute(TexturePositionCommandAction{7}).has_value());  // Fixed Pins
  EXPECT_FALSE(session.ContextMenuTarget().has_value()) << "the command closes the menu";
  RightClick({-3, 1, 0});
  shown = session.GetPresentationState().contextMenu;
  ASSERT_TRUE(shown && shown->textureMode);
  EXPECT_FALSE(shown->fixedPins) << "toggled off";
}

TEST_F(NavigationSessionTest, WhilePositioningATextureARightClickOpensTheTextureMenuAtOnce) {
  ASSERT_TRUE(
      session.Execute(PositionTextureAction{textured, ContextMenuHit{{-3.0, 1.0, 0.0}, {0.0f, 0.0f}}}).has_value());
  ASSERT_EQ(session.CurrentToolId(), 36u);
  // A copy, because the accessor returns a reference to the live selection and would compare equal
  // to itself.
  const std::vector<model::DrawingElement> before = Selected();
  // The click lands on a different face from the one being positioned; outside this tool it would
  // select that face.
  RightClick({1, 1, 0});
  ASSERT_TRUE(session.ContextMenuTarget().has_value());
  EXPECT_EQ(session.ContextMenuTarget()->textureMode, std::optional<std::uint8_t>{1});
  EXPECT_EQ(Selected(), before) << "the texture menu picks nothing";
  EXPECT_EQ(session.CurrentToolId(), 36u) << "nor does it cancel the positioning";
}

}  // namespace
}  // namespace application
