// The Position Texture tool's start in the registry: its refusals, the way back when nothing
// can be positioned, and Select as the tool to return to when none was recorded; and the
// context stamp it keeps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "tools/ContextStamp.h"
#include "tools/TexturePositionTool.h"
#include "tools/Tools.h"
#include "tools/framework/RecordingTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using testing::CallLog;
using testing::RecordingTool;

// Drives the positioning tool through a real tool registry in which recording tools fill two other
// ids, then checks the context stamp without any registry. One scene supplies the model, the view
// and the faces, and builds the context that each call is given, with or without an edit binding.
// A start either answers an error or makes the positioning tool current; the tests then fetch it
// from the registry and send it pointer, key and command input. The stamp cases follow a fixed
// order: capture, change the model, bind the view again, ask for a match.
constexpr ToolId kSelect = 3;
constexpr ToolId kZoom = 7;

// The label is the same for each tool, so the tests tell tools apart by id alone.
ToolDescriptor Descriptor(ToolId id) {
  ToolDescriptor descriptor;
  descriptor.id = id;
  descriptor.label = "tool";
  return descriptor;
}

// Root: a textured face T, an untextured face U, a textured sliver S whose outer loop is
// degenerate, and a group G holding a copy of T.
struct Scene {
  // These four handles must stay declared before model. Members are initialized in declaration
  // order and Build, which runs as model's initializer, assigns to them; declared later, they
  // would be constructed after Build had filled them.
  model::Face textured;
  model::Face untextured;
  model::Face sliver;
  model::Group group;
  // The members from here on depend on those above: root is taken from model, inGroup from root
  // and group, and selection from root.
  model::Model model;
  model::InstancePath root;
  model::InstancePath inGroup;
  model::Selection selection;
  viewport::View view;

  // Build gets a scene whose construction is still under way, which works because it touches only
  // the handles that are already constructed.
  Scene()
      : model(Build(*this)), root(*model::InstancePath::Root(model)), inGroup(*root.Append(group)), selection(root) {
    // Looks straight down from height 10 at (2, 2), the middle of the 4 by 4 textured face, with y
    // upwards on screen, so the pins near the origin project into the 200 by 200 view.
    view.Camera() = model::Camera({2, 2, 10}, {2, 2, 0}, {0, 1, 0}, true, 45.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  // Returns the model and, as a side effect, stores the handles of the faces and the group in the
  // scene passed in.
  static model::Model Build(Scene& s) {
    using model::testing::AddPolygonFace;
    using model::testing::Rectangle;
    model::ModelBuilder b = model::testing::MakeBuilder();
    // A single pixel is enough of an image to make a material textured; Plain passes no image and
    // supplies the untextured case.
    const model::Material brick =
        b.AddMaterial("Brick", {0.5f, 0.2f, 0.1f, 1}, model::ImageTexture{{1, 2, 3, 4}, 1, 1});
    const model::Material plain = b.AddMaterial("Plain", {0.1f, 0.2f, 0.3f, 1}, std::nullopt);
    s.textured = AddPolygonFace(b, b.RootContext(), Rectangle(0, 0, 4, 4, 0), {}, brick);
    s.untextured = AddPolygonFace(b, b.RootContext(), Rectangle(5, 0, 6, 1, 0), {}, plain);
    // The three points lie on one line, so the loop encloses no area and gives no direction for a
    // normal.
    s.sliver = AddPolygonFace(b, b.RootContext(), {{7, 0, 0}, {8, 0, 0}, {9, 0, 0}}, {}, brick);
    const model::ComponentDefinition own = b.AddDefinition("", {});
    AddPolygonFace(b, own.Entities(), Rectangle(0, 0, 1, 1, 0), {}, brick);
    // The translation puts the group's unit face at x 10 to 11, clear of the root's faces. The
    // group also provides a second edit context for the stamp cases.
    s.group = b.AddGroup(b.RootContext(), "", own, cgmath::Affine3<double>::Translation({10, 0, 0}), std::nullopt,
                         model::Visibility::Visible);
    auto built = b.Finish();
    // A gtest ASSERT needs a function returning void, so a failed build is reported here with
    // EXPECT and the builder's own message.
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  // The path alone decides the edit context: root and inGroup share the model, view and selection
  // but make two different bindings.
  ToolContext Bound(const model::InstancePath& path) { return ToolContext{view, EditBinding{model, selection, path}}; }
  ToolContext Bound() { return Bound(root); }
  // Keeps the view but has no binding, which is how a context that can't be edited looks to the
  // tool.
  ToolContext Unbound() { return ToolContext{view, std::nullopt}; }
};

// Starts with Select and Zoom registered but the positioning id left free, so each test decides
// what, if anything, is registered there.
class TexturePositionStart : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const ToolId id : {kSelect, kZoom}) {
      ASSERT_TRUE(tools.Register(Descriptor(id), std::make_unique<RecordingTool>("t", log)).has_value());
    }
  }
  void RegisterPositioning() {
    ASSERT_TRUE(
        tools.Register(Descriptor(TexturePositionTool::kId), std::make_unique<TexturePositionTool>()).has_value());
  }

  Scene scene;
  CallLog log;
  // Members are destroyed in reverse order, so the registry and the recording tools in it go
  // before the log those tools were given.
  Tools tools;
};

// Each case breaks one precondition of the start and compares the whole error, code and text. The
// text matters because cases share codes: both registry failures answer 3 and the other three
// answer 6.
TEST_F(TexturePositionStart, RefusalsNameTheirReasonAndLeaveThePreviousToolActive) {
  struct Case {
    const char* name;
    bool registerTool;  // the real tool under 36 (else a recording tool, or nothing)
    bool otherClass;    // a recording tool holds 36
    bool bound;         // the context has an edit binding
    // A pointer to member, because the table only names the face; it is looked up in the fixture's
    // scene when the case runs.
    model::Face Scene::*face;
    ToolError error;
  };
  const Case cases[] = {
      {"untextured face",
       true,
       false,
       true,
       &Scene::untextured,
       {6, "Only a face with a textured material can be positioned."}},
      {"36 not registered", false, false, true, &Scene::textured, {3, "tool is not registered"}},
      {"36 of another class", false, true, true, &Scene::textured, {3, "Texture positioning is not registered"}},
      {"no editable context",
       true,
       false,
       false,
       &Scene::textured,
       {6, "A texture can only be positioned in an editable drawing context."}},
      {"a face without a normal",
       true,
       false,
       true,
       &Scene::sliver,
       {6, "The face has no normal, so its texture can't be positioned."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tools fresh;
    // Moving an empty registry in drops the tools of the previous case. gtest calls SetUp once per
    // test, not once per case, so it is called again by hand to register Select and Zoom.
    tools = std::move(fresh);
    SetUp();
    if (c.registerTool) RegisterPositioning();
    if (c.otherClass) {
      ASSERT_TRUE(
          tools.Register(Descriptor(TexturePositionTool::kId), std::make_unique<RecordingTool>("o", log)).has_value());
    }
    const ToolContext context = c.bound ? scene.Bound() : scene.Unbound();
    // Zoom and not Select is made active, so that staying on the previous tool can be told from
    // falling back to Select.
    ASSERT_TRUE(tools.Activate(context, kZoom).has_value());
    const auto begun = TexturePositionTool::BeginFromSelection(tools, context, scene.*c.face, std::nullopt);
    EXPECT_FALSE(begun.has_value());
    if (!begun) {
      EXPECT_EQ(begun.error(), c.error);
    }
    // Where a recording tool holds the positioning id, only the error is checked and not which
    // tool is active.
    if (!c.otherClass) {
      EXPECT_EQ(tools.ActiveToolId(), kZoom) << "the previous tool is active";
    }
    // Empties the registry while this case's context still exists, before the next case replaces
    // the registry.
    tools.Clear(context);
  }
}

// Covers both ways to finish, the Enter key and the Done command, and a restart made while the
// tool is already active.
TEST_F(TexturePositionStart, WithoutAPreviousToolFinishingActivatesSelect) {
  RegisterPositioning();
  const ToolContext context = scene.Bound();
  // An active id of 0 means that no tool has been activated yet, so the start has no previous tool
  // to record.
  ASSERT_EQ(tools.ActiveToolId(), 0u);
  ASSERT_TRUE(TexturePositionTool::BeginFromSelection(tools, context, scene.textured, std::nullopt).has_value());
  ASSERT_EQ(tools.ActiveToolId(), TexturePositionTool::kId);
  // The registry owns the tool. The pointer is borrowed, and the cast also proves that the current
  // tool is of the real class.
  auto* tool = dynamic_cast<TexturePositionTool*>(tools.CurrentTool());
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->PositionedFace(), scene.textured);
  // Pins on the tile around the face's first point (0, 0): the default mapping's corners.
  EXPECT_EQ(tool->PinTextureCoordinates()[0], (cgmath::Point2<double>{0, 0}));
  // Pins are numbered along x first, then y: 0 is (0, 0), 1 is (1, 0), 2 is (0, 1) and 3 is (1,
  // 1). Index 3 is therefore the corner opposite pin 0, and the blue pin clicked below is index 2.
  EXPECT_EQ(tool->PinTextureCoordinates()[3], (cgmath::Point2<double>{1, 1}));
  EXPECT_EQ(tool->Guidance().toggles[0].label, "Fixed pins");
  EXPECT_TRUE(tool->Guidance().toggles[0].on);
  // A click on the blue pin picks it up.
  const cgmath::Point2<float> blue = *scene.view.ProjectToScreen({0, 1, 0});
  // Press and release fall on the same pixel, which makes this a click and not a drag; the pin
  // then stays picked up after the button is released.
  ASSERT_TRUE(tools.PointerDown(context, kLeftButton, 0, blue).has_value());
  ASSERT_TRUE(tools.PointerUp(context, kLeftButton, 0, blue).has_value());
  EXPECT_EQ(tool->StatusText(), "Click to place the pin on the texture. Escape finishes.");
  // Enter goes through the registry, which carries out the switch, so the result shows in the
  // active tool id.
  ASSERT_TRUE(tools.KeyDown(context, ToolKey::Enter, false, 0).has_value());
  EXPECT_EQ(tools.ActiveToolId(), kSelect);

  // Starting again while positioning returns to Select too, not to positioning itself.
  ASSERT_TRUE(TexturePositionTool::BeginFromSelection(tools, context, scene.textured, P3{2.5, 3.5, 0}).has_value());
  tool = dynamic_cast<TexturePositionTool*>(tools.CurrentTool());
  ASSERT_NE(tool, nullptr);
  // The positioning tool is itself active at this second start. Recording it as the tool to return
  // to would make finishing lead back to positioning.
  ASSERT_TRUE(TexturePositionTool::BeginFromSelection(tools, context, scene.textured, P3{2.5, 3.5, 0}).has_value());
  // The point (2.5, 3.5) lies in the tile from (2, 3) to (3, 4), whose lowest corner is pin 0.
  EXPECT_EQ(tool->PinTextureCoordinates()[0], (cgmath::Point2<double>{2, 3})) << "the tile around the given point";
  // The command is sent to the tool directly, so the test reads the next tool from the answer and
  // does not look at the registry's active id.
  EXPECT_EQ(tool->HandleCommand(context, TexturePositionTool::kDone)->nextTool, kSelect);
  tools.Clear(context);
}

// One tool instance serves all cases, so the pin mode carries over from case to case and the loop
// switches it only when the next case needs the other mode.
TEST_F(TexturePositionStart, DrawShowsTheTileOutlineAndThePinsInTheirColours) {
  RegisterPositioning();
  const ToolContext context = scene.Bound();
  ASSERT_TRUE(TexturePositionTool::BeginFromSelection(tools, context, scene.textured, std::nullopt).has_value());
  auto* tool = dynamic_cast<TexturePositionTool*>(tools.CurrentTool());
  ASSERT_NE(tool, nullptr);
  const viewport::Rgba red{0.9f, 0.15f, 0.15f, 1.0f};
  const viewport::Rgba green{0.15f, 0.75f, 0.2f, 1.0f};
  const viewport::Rgba blue{0.2f, 0.35f, 0.95f, 1.0f};
  const viewport::Rgba yellow{0.95f, 0.85f, 0.1f, 1.0f};
  // The pins stand on the tile (0, 0)-(1, 1) of the default mapping.
  const std::array<P3, 4> corners = {P3{0, 0, 0}, P3{1, 0, 0}, P3{0, 1, 0}, P3{1, 1, 0}};

  struct Case {
    const char* name;
    bool freePins;
    // Index of the pin expected to be drawn enlarged. Without halfway it also says where the
    // pointer goes.
    std::optional<std::size_t> hovered;
    std::array<viewport::Rgba, 4> colors;
    // Seen from far away, the pointer halfway between pins 0 and 1, both within reach.
    bool halfway = false;
  };
  const Case cases[] = {
      {"fixed pins", false, std::nullopt, {red, green, blue, yellow}},
      {"fixed pins, green hovered", false, 1, {red, green, blue, yellow}},
      {"free pins", true, std::nullopt, {yellow, yellow, yellow, yellow}},
      {"two pins equally near: the later one", false, 1, {red, green, blue, yellow}, true},
  };
  // A copy, because the loop overwrites the view's camera and has to restore it for cases seen
  // from near.
  const model::Camera nearCamera = scene.view.Camera();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mode 0 is the free pins mode, and the command toggles. The third case switches to free pins
    // and the fourth switches back.
    if ((tool->Mode() == 0) != c.freePins) {
      ASSERT_TRUE(tool->HandleCommand(context, TexturePositionTool::kFixedPins).has_value());
    }
    scene.view.Camera() = c.halfway ? model::Camera({0.5, 2, 60}, {0.5, 2, 0}, {0, 1, 0}, true, 45.0) : nearCamera;
    // Near a corner of the view and away from the pins, so that nothing is hovered unless the case
    // says so.
    cgmath::Point2<float> pointer{199, 199};
    if (c.hovered) pointer = *scene.view.ProjectToScreen(corners[*c.hovered]);
    if (c.halfway) {
      const cgmath::Point2<float> a = *scene.view.ProjectToScreen(corners[0]);
      const cgmath::Point2<float> b = *scene.view.ProjectToScreen(corners[1]);
      // The pointer goes midway between the pins, so a gap under 20 pixels puts each less than 10
      // away. Without this the tie between them would not be tested.
      ASSERT_LT(b.x - a.x, 20.0f) << "both pins within 10 pixels of the pointer";
      pointer = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
    ASSERT_TRUE(tools.PointerMove(context, 0, pointer).has_value());
    // Hover is set by the pointer move, so that comes before Draw. The reset removes what the
    // previous case drew, so the first overlay item is this case's outline.
    scene.view.ResetOverlay();
    tool->Draw(context);

    const std::vector<viewport::OverlayItem>& items = scene.view.Overlay().Items();
    ASSERT_FALSE(items.empty());
    const auto* outline = std::get_if<viewport::OverlayPrimitive>(&items.front());
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->lineStyle, viewport::LineStyle::Dashed);
    // Points are read in pairs, one pair per edge. The walk round the tile is 0, 1, 3, 2 and back
    // to 0, because pins 2 and 3 are numbered along x and not round the outline.
    const std::vector<P3> tile = {corners[0], corners[1], corners[1], corners[3],
                                  corners[3], corners[2], corners[2], corners[0]};
    EXPECT_EQ(std::vector<P3>(outline->points.begin(), outline->points.end()), tile);

    std::vector<const viewport::OverlayScreenPrimitive*> fans;
    for (const viewport::OverlayItem& item : items) {
      const auto* screen = std::get_if<viewport::OverlayScreenPrimitive>(&item);
      // Pins are the filled shapes in screen space; other screen items, such as lines, are passed
      // over so that exactly four remain, in pin order.
      if (screen != nullptr && screen->kind == viewport::OverlayPrimitiveKind::Triangles) fans.push_back(screen);
    }
    ASSERT_EQ(fans.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(fans[i]->color, c.colors[i]) << "pin " << i;
      const cgmath::Point2<float> centre = *scene.view.ProjectToScreen(corners[i]);
      EXPECT_EQ(fans[i]->points.front(), centre);
      const float dx = fans[i]->points[1].x - centre.x;
      const float dy = fans[i]->points[1].y - centre.y;
      // The first point of a fan is its centre and the second lies on its rim, so their distance
      // is the radius. An empty hovered compares unequal to each index, which makes 6.5 the
      // expected radius for all four pins.
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), c.hovered == i ? 8.5f : 6.5f, 1e-4f) << "pin " << i;
    }
  }
  tools.Clear(context);
}

// A match needs a view scene that is current and, once captured, the same context, an unmoved
// placement and the recorded revision.
TEST(ContextStamp, MatchesOnlyTheContextRevisionAndSceneItWasTakenIn) {
  struct Case {
    const char* name;
    bool capture;
    // Applied after the capture; answers the context Matches is asked with.
    std::function<ToolContext(Scene&, ContextStamp&)> change;
    bool matches;
    model::InstancePath Scene::*captured = &Scene::root;  // the context of the capture
  };
  // Changes only a face in the root, so the group and its placement are untouched. The view still
  // shows the model as it was before the commit until it is bound again.
  const auto commit = [](Scene& s) {
    auto op = s.model.BeginOperation("Edit");
    EXPECT_TRUE(op.has_value());
    EXPECT_TRUE(s.textured.SetTexturePlacement(*op, model::UvTransform{{2, 0, 0, 0, 2, 0, 0, 0, 1}}).has_value());
    EXPECT_TRUE(op->Commit().has_value());
  };
  // Brings the view's scene up to the model's present state. Leaving it out is what makes the
  // stale scene case fail to match.
  const auto rebind = [](Scene& s) { EXPECT_TRUE(s.view.BindModel(s.model).has_value()); };
  const Case cases[] = {
      {"fresh, scene current", false, [](Scene& s, ContextStamp&) { return s.Bound(); }, true},
      {"fresh, no binding", false, [](Scene& s, ContextStamp&) { return s.Unbound(); }, false},
      {"captured, unchanged", true, [](Scene& s, ContextStamp&) { return s.Bound(); }, true},
      {"captured, stale scene", true,
       [&](Scene& s, ContextStamp&) {
         commit(s);
         return s.Bound();
       },
       false},
      {"captured, changed elsewhere", true,
       [&](Scene& s, ContextStamp&) {
         commit(s);
         rebind(s);
         return s.Bound();
       },
       false},
      {"captured, own commit recorded", true,
       [&](Scene& s, ContextStamp& stamp) {
         commit(s);
         rebind(s);
         // Recorded after the commit and the rebind, so the stamp takes over the revision that the
         // tool's own change produced.
         stamp.UpdateRevision(s.Bound());
         return s.Bound();
       },
       true},
      {"captured, own commit recorded, then undone", true,
       [&](Scene& s, ContextStamp& stamp) {
         commit(s);
         rebind(s);
         stamp.UpdateRevision(s.Bound());
         // The undo comes after the revision was recorded, so it counts as a change by someone
         // else even though the face looks as it did at the capture.
         EXPECT_TRUE(s.model.Undo().has_value());
         rebind(s);
         return s.Bound();
       },
       false},
      {"captured, another context", true, [](Scene& s, ContextStamp&) { return s.Bound(s.inGroup); }, false},
      {"captured in the group, the group moved by 1e-12", true,
       [&](Scene& s, ContextStamp& stamp) {
         auto op = s.model.BeginOperation("Move");
         EXPECT_TRUE(op.has_value());
         EXPECT_TRUE(
             s.group.SetTransformation(*op, cgmath::Affine3<double>::Translation({10 + 1e-12, 0, 0})).has_value());
         EXPECT_TRUE(op->Commit().has_value());
         rebind(s);
         stamp.UpdateRevision(s.Bound(s.inGroup));
         return s.Bound(s.inGroup);
       },
       false, &Scene::inGroup},
      {"captured in the group, own commit recorded", true,
       [&](Scene& s, ContextStamp& stamp) {
         commit(s);
         rebind(s);
         stamp.UpdateRevision(s.Bound(s.inGroup));
         return s.Bound(s.inGroup);
       },
       true, &Scene::inGroup},
      {"captured, then reset", true,
       [&](Scene& s, ContextStamp& stamp) {
         // After a reset nothing captured is left to compare, so a changed revision and even
         // another context match, provided that the scene is current.
         stamp.Reset();
         commit(s);
         rebind(s);
         return s.Bound(s.inGroup);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The changes commit to the model, so each case needs a scene and a stamp of its own.
    Scene scene;
    ContextStamp stamp;
    if (c.capture) stamp.Capture(scene.Bound(scene.*c.captured));
    const ToolContext asked = c.change(scene, stamp);
    EXPECT_EQ(stamp.Matches(asked), c.matches);
  }
}

}  // namespace
}  // namespace tools
