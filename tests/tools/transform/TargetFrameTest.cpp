// The oriented box around the transform targets: which axes it takes, what it holds, when it
// is refused, and when a camera move makes it stale.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/BBox3.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "tools/Tool.h"
#include "tools/TransformTargets.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Affine = cgmath::Affine3<double>;
using Box = cgmath::BBox3<double>;

// The rotation applies first and the shift second, so the group's own origin lands exactly on (10,
// 0, 0). The point (1, 2, 3) turns to about (-0.134, 2.232, 3) and ends at (9.866, 2.232, 3).
const Affine kTurnedPlacement = Affine::Translation({10, 0, 0}) * Affine::Rotation({0, 0, 1}, std::numbers::pi / 6);

// Root: the face (0, 0)-(2, 2) with its edges and a guide point; `turned`, a group turned 30
// degrees about z and moved to (10, 0, 0), holding the edge (0, 0, 0)-(1, 2, 3) and the soft
// edge (0, 0, 0)-(0, 0, -4); `plain`, a group at (-10, 0, 0) holding (0, 0, 0)-(1, 1, 1);
// `facing`, a camera-facing component at (0, 10, 0) holding (-1, 0, 0)-(1, 0, 2).
struct FrameScene {
  std::vector<model::DrawingElement> square;
  model::Guide guidePoint;
  model::Group turned;
  model::Group plain;
  model::ComponentInstance facing;
  model::Edge plainEdge;
  // Build fills the handles above while this member is being initialised. They must stay declared
  // before it, or their own construction would run afterwards and wipe what Build stored. The
  // paths and the selection come later because they are made from the finished model.
  model::Model model;
  model::InstancePath root;
  model::InstancePath inPlain;
  model::Selection selection;
  viewport::View view;
  // Points into this same object, so a plain copy of the scene would still refer to the root of
  // the one it was copied from.
  const model::InstancePath* path = &root;

  FrameScene()
      : model(Build(*this)), root(*model::InstancePath::Root(model)), inPlain(*root.Append(plain)), selection(root) {
    // The eye stands straight out on the -y side of the sign at (0, 10, 0), so the sign already
    // faces it before any camera move.
    view.Camera() = model::Camera({0, -20, 10}, {0, 10, 0}, {0, 0, 1}, true, 60.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  // Runs from the constructor's initialiser list on a scene that is only partly built: it may
  // write the handles declared before `model` and nothing after them.
  static model::Model Build(FrameScene& s) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities top = b.RootContext();
    const model::Face face = model::testing::AddPolygonFace(b, top, model::testing::Rectangle(0, 0, 2, 2, 0));
    s.square.push_back(face);
    // Takes whatever edges the root holds at this moment, so it has to run while the face's own
    // edges are the only ones there.
    for (const model::Edge& edge : top.Edges()) s.square.push_back(edge);
    // A target with a single position: it moves, but gives a box no extent.
    s.guidePoint = b.AddGuide(top, {5, 5, 0}, {0, 0, 0}, model::Visibility::Visible);

    const model::ComponentDefinition turnedDefinition = b.AddDefinition("Turned", {});
    const model::Entities turnedInside = turnedDefinition.Entities();
    b.AddEdge(turnedInside, b.AddVertex(turnedInside, {0, 0, 0}), b.AddVertex(turnedInside, {1, 2, 3}), std::nullopt,
              {});
    // Reaches below the group's other edge, so the box tells whether soft edges were counted: its
    // lowest z is 0 without this edge and -4 with it.
    b.AddEdge(turnedInside, b.AddVertex(turnedInside, {0, 0, 0}), b.AddVertex(turnedInside, {0, 0, -4}), std::nullopt,
              model::EdgeFlags{.soft = true, .smooth = true});
    s.turned = b.AddGroup(top, "Turned", turnedDefinition, kTurnedPlacement, std::nullopt, model::Visibility::Visible);

    const model::ComponentDefinition plainDefinition = b.AddDefinition("Plain", {});
    const model::Entities plainInside = plainDefinition.Entities();
    s.plainEdge = b.AddEdge(plainInside, b.AddVertex(plainInside, {0, 0, 0}), b.AddVertex(plainInside, {1, 1, 1}),
                            std::nullopt, {});
    s.plain = b.AddGroup(top, "Plain", plainDefinition, Affine::Translation({-10, 0, 0}), std::nullopt,
                         model::Visibility::Visible);

    const model::ComponentDefinition sign = b.AddDefinition("Sign", {});
    b.SetFacingCamera(sign, true);
    const model::Entities signInside = sign.Entities();
    // The edge lies in the sign's local xz plane, which makes its local box flat in y: (-1, 0,
    // 0)-(1, 0, 2).
    b.AddEdge(signInside, b.AddVertex(signInside, {-1, 0, 0}), b.AddVertex(signInside, {1, 0, 2}), std::nullopt, {});
    s.facing = b.AddComponentInstance(top, "Sign", sign, Affine::Translation({0, 10, 0}), std::nullopt,
                                      model::Visibility::Visible);
    auto built = b.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  // Reads `path` at the time of the call, so a context meant for inside a group has to be
  // requested after EditIn.
  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, *path}}; }

  // Moves the path and the selection's context together, so that Context() hands out a matching
  // pair. Only the address of `where` is kept: pass a path that outlives its use here, such as the
  // scene's own `inPlain`, never a temporary.
  void EditIn(const model::InstancePath& where) {
    path = &where;
    ASSERT_TRUE(selection.SetContext(where).has_value());
  }

  // Replaces the earlier selection; an empty list is accepted and leaves nothing selected. A
  // failed ASSERT leaves only this helper, and the calling test goes on.
  void Select(const std::vector<model::DrawingElement>& elements) {
    ASSERT_TRUE(selection.Apply(elements, model::SelectionMode::Replace).has_value());
  }
};

// Boxes the placed points themselves, not the corners of a placed box, which would come out
// larger. For the turned group's edge, x runs from 9.866 to 10, whereas turning the corners of its
// local box would give 9 to 10.866.
Box WorldBox(const Affine& placement, const std::vector<P3>& points, const Affine& toFrame = Affine::Identity()) {
  Box box;
  for (const P3& p : points) box.Extend(toFrame.ApplyPoint(placement.ApplyPoint(p)));
  return box;
}

void ExpectNear(const P3& a, const P3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

// Compares the whole matrix, so a wrong origin fails as well as a wrong axis. The tolerance
// absorbs the rounding that the sine and cosine of the turn bring in.
void ExpectNear(const Affine& a, const Affine& b) {
  const auto x = a.ToArray();
  const auto y = b.ToArray();
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], y[i], 1e-12) << "entry " << i;
}

TEST(TargetFrame, ComputeFrameChoosesTheAxesAndMeasuresTheTargets) {
  enum class Where { Root, InPlain };
  const std::vector<P3> turnedPoints{{0, 0, 0}, {1, 2, 3}};
  const Affine toPlain = Affine::Translation({-10, 0, 0});
  struct Case {
    const char* name;
    Where where;
    // A function rather than a list, because every case builds a new scene and the handles exist
    // only once that is done.
    std::function<std::vector<model::DrawingElement>(const FrameScene&)> select;
    // With 1, a single selected group lends its own axes; several groups, or loose geometry, still
    // get the axes of the edit context. With 0, the context's axes are used even for a single
    // group.
    std::uint32_t useObjectAxes;
    bool showHidden;
    bool usable;
    // Checked only for a usable box.
    Affine frame;
    Box box;
  };
  const Case cases[] = {
      {"no moving point",
       Where::Root,
       [](const FrameScene&) { return std::vector<model::DrawingElement>{}; },
       1,
       false,
       false,
       {},
       {}},
      {"coincident points",
       Where::Root,
       [](const FrameScene& s) { return std::vector<model::DrawingElement>{s.guidePoint}; },
       1,
       false,
       false,
       {},
       {}},
      {"flat targets", Where::Root, [](const FrameScene& s) { return s.square; }, 1, false, true, Affine::Identity(),
       Box{{0, 0, 0}, {2, 2, 0}}},
      {"one turned group, object axes", Where::Root,
       [](const FrameScene& s) { return std::vector<model::DrawingElement>{s.turned}; }, 1, false, true,
       kTurnedPlacement, Box{{0, 0, 0}, {1, 2, 3}}},
      {"one turned group, object axes, soft edges shown", Where::Root,
       [](const FrameScene& s) { return std::vector<model::DrawingElement>{s.turned}; }, 1, true, true,
       kTurnedPlacement, Box{{0, 0, -4}, {1, 2, 3}}},
      {"one turned group, context axes", Where::Root,
       [](const FrameScene& s) { return std::vector<model::DrawingElement>{s.turned}; }, 0, false, true,
       Affine::Identity(), WorldBox(kTurnedPlacement, turnedPoints)},
      {"two groups: context axes", Where::Root,
       [](const FrameScene& s) {
         return std::vector<model::DrawingElement>{s.turned, s.plain};
       },
       1, false, true, Affine::Identity(),
       [&] {
         // The turned group covers x from 9.866 to 10 and the plain one from -10 to -9, so the
         // joined box is about (-10, 0, 0)-(10, 2.232, 3).
         Box box = WorldBox(kTurnedPlacement, turnedPoints);
         box.Extend(WorldBox(toPlain, {{0, 0, 0}, {1, 1, 1}}));
         return box;
       }()},
      {"an edge inside a moved group: the group's context axes", Where::InPlain,
       [](const FrameScene& s) { return std::vector<model::DrawingElement>{s.plainEdge}; }, 1, false, true, toPlain,
       Box{{0, 0, 0}, {1, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameScene s;
    // The order matters: the context is entered before the selection is made, and both are in
    // place before Capture reads them through Context().
    if (c.where == Where::InPlain) s.EditIn(s.inPlain);
    s.view.SetShowsHiddenGeometry(c.showHidden);
    s.Select(c.select(s));
    TransformTargets targets;
    targets.Capture(s.Context(), std::nullopt);
    EXPECT_EQ(targets.ComputeFrame(s.view, c.useObjectAxes), c.usable);
    // The camera is recorded even when the box is refused. This check also guards the dereference
    // in the next one.
    ASSERT_TRUE(targets.frameCamera.has_value());
    EXPECT_EQ(targets.frameCamera->GetEye(), s.view.Camera().GetEye());
    // No case selects the camera-facing sign, so no box here may depend on the camera.
    EXPECT_FALSE(targets.cameraDependent);
    if (!c.usable) continue;
    ExpectNear(targets.frame, c.frame);
    ExpectNear(targets.frameBox.min, c.box.min);
    ExpectNear(targets.frameBox.max, c.box.max);
  }
}

// The sign's front (its -y side) looks toward the eye, seen from above.
void ExpectFacesTheEye(const Affine& frame, const P3& eye) {
  const V3 front = -frame.y_axis;
  const V3 toEye = eye - frame.Origin();
  // Height is left out, since the sign turns about z only. A zero cross product means front and
  // eye direction lie on one line, and the positive dot product rules out the back. With the eye
  // at (25, 10, 10), the direction is (25, 0): a front of (1, 0) gives cross 0 and dot 25, while
  // an unturned front of (0, -1) gives cross 25 and fails.
  const double cross = front.x * toEye.y - front.y * toEye.x;
  const double dot = front.x * toEye.x + front.y * toEye.y;
  EXPECT_NEAR(cross, 0.0, 1e-9);
  EXPECT_GT(dot, 0.0);
}

TEST(TargetFrame, ACameraFacingComponentsBoxTurnsWithTheCamera) {
  FrameScene s;
  s.Select({s.facing});
  TransformTargets targets;
  targets.Capture(s.Context(), std::nullopt);
  ASSERT_TRUE(targets.ComputeFrame(s.view, 1));
  EXPECT_TRUE(targets.cameraDependent);
  ExpectFacesTheEye(targets.frame, s.view.Camera().GetEye());
  // The shown sign in its own turned frame is its local box.
  ExpectNear(targets.frameBox.min, {-1, 0, 0});
  ExpectNear(targets.frameBox.max, {1, 0, 2});
  EXPECT_FALSE(targets.FrameCameraChanged(s.view)) << "camera still";

  // A copy, because the next ComputeFrame overwrites `targets.frame`.
  const Affine before = targets.frame;
  // Moves the eye from the sign's -y side to its +x side, a quarter turn. The x axis goes from (1,
  // 0, 0) to (0, 1, 0), a difference of about 1.41, well over the 0.5 asked for below.
  s.view.Camera().SetEye({25, 10, 10});
  EXPECT_TRUE(targets.FrameCameraChanged(s.view));
  // FrameCameraChanged only reports that the box is stale. Computing the frame again is what
  // refreshes it and records the new camera, after which the report turns false.
  ASSERT_TRUE(targets.ComputeFrame(s.view, 1));
  EXPECT_GT(cgmath::Length(targets.frame.x_axis - before.x_axis), 0.5) << "the box turned";
  ExpectFacesTheEye(targets.frame, s.view.Camera().GetEye());
  ExpectNear(targets.frameBox.min, {-1, 0, 0});
  ExpectNear(targets.frameBox.max, {1, 0, 2});
  EXPECT_FALSE(targets.FrameCameraChanged(s.view));

  // Context axes leave the sign unturned, though its shown box still follows the camera.
  ASSERT_TRUE(targets.ComputeFrame(s.view, 0));
  ExpectNear(targets.frame, Affine::Identity());
  EXPECT_TRUE(targets.cameraDependent);
}

// The comparison is exact, with no tolerance: differences as small as 1e-9 must count, or the box
// would lag behind slow camera moves.
TEST(TargetFrame, FrameCameraChangedComparesEveryCameraValue) {
  const model::Camera recorded({1, 2, 3}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    bool dependent;
    std::optional<model::Camera> frameCamera;
    std::function<void(model::Camera&)> change;
    bool changed;
  };
  const Case cases[] = {
      {"the same camera", true, recorded, [](model::Camera&) {}, false},
      {"not camera dependent, camera moved", false, recorded,
       [](model::Camera& c) {
         // A box that does not depend on the camera is never stale, however far the eye moves.
         c.SetEye({9, 9, 9});
       },
       false},
      {"no camera recorded", true, std::nullopt, [](model::Camera&) {}, true},
      {"eye z", true, recorded,
       [](model::Camera& c) {
         c.SetEye({1, 2, 3.0000001});
       },
       true},
      {"target x", true, recorded,
       [](model::Camera& c) {
         c.SetTarget({1e-9, 0, 0});
       },
       true},
      {"up y", true, recorded,
       [](model::Camera& c) {
         c.SetUp({0, 1e-9, 1});
       },
       true},
      {"projection", true, recorded, [](model::Camera& c) { c.SetPerspective(false); }, true},
      {"field of view", true, recorded, [](model::Camera& c) { c.SetFieldOfView(46.0); }, true},
      {"NaN on both sides", true, model::Camera({nan, 2, 3}, {0, 0, 0}, {0, 0, 1}, true, 45.0),
       [nan](model::Camera& c) {
         // NaN is unequal even to itself, so the same NaN eye on both sides counts as changed, and
         // the box is taken as stale rather than current.
         c.SetEye({nan, 2, 3});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewport::View view;
    view.Camera() = recorded;
    c.change(view.Camera());
    TransformTargets targets;
    // The two fields are set by hand, without Capture or ComputeFrame, so that only the comparison
    // is under test. The view needs no model for it.
    targets.cameraDependent = c.dependent;
    targets.frameCamera = c.frameCamera;
    EXPECT_EQ(targets.FrameCameraChanged(view), c.changed);
  }
}

}  // namespace
}  // namespace tools
