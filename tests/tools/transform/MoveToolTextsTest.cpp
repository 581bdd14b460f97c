// Screen texts under the Move tool: a text move by pixels in one "Move" step whose labels stay
// inside the view, a click too close to the start that changes nothing, texts moved beside a
// face by the projected distance of the move, copies that leave the texts alone, and where an
// offset puts a text's label for a view of any size.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/Entities.h"
#include "scene/AnnotationLabels.h"
#include "tools/MoveTool.h"
#include "tools/transform/MoveSupport.h"

namespace tools {
namespace {

using namespace transform_testing;
using P2 = cgmath::Point2<double>;
using State = MoveTool::State;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

/// Two screen texts, the second near the right edge, and a root face, seen from above.
struct TextScene {
  model::Text left;
  model::Text right;
  model::Face face;
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;

  // Members are initialised in declaration order, so left, right and face already exist when
  // Build(*this) fills them. Declared after model, they would be constructed too late for Build to
  // assign them. Root and selection likewise need a finished model.
  TextScene() : model(Build(*this)), root(*model::InstancePath::Root(model)), selection(root) {
    view.Camera() = model::Camera({0, 0, 20}, {0, 0, 0}, {0, 1, 0}, true, 60.0);
    view.SetSize({kWidth, kHeight}, {kWidth, kHeight}, 1.0f);
    // The changes still pending from the build are dropped once the view is bound, so the first
    // CatchUp hands over only what a later edit did.
    EXPECT_TRUE(view.BindModel(model).has_value());
    (void)model.TakeChanges();
  }
  static model::Model Build(TextScene& s) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities top = b.RootContext();
    // Screen positions are fractions of the view, measured from its left and top edges: 0.2, 0.3
    // is pixel 160, 180 in the 800 by 600 view.
    s.left = b.AddText(top, "Plan", {0, 0, 0}, {0, 0, 0}, P2{0.2, 0.3}, model::Visibility::Visible, {});
    s.right = b.AddText(top, "North elevation", {0, 0, 0}, {0, 0, 0}, P2{0.85, 0.6}, model::Visibility::Visible, {});
    s.face = model::testing::AddPolygonFace(b, top, model::testing::Rectangle(0, 0, 2, 2, 0));
    auto built = b.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }
  Pixel ScreenOf(const P3& p) const { return *view.ProjectToScreen(p); }
  // Feeds the edits since the last call into the view's query scene, so that later picks see the
  // edited model. With no changes it leaves the scene as it is.
  void CatchUp() {
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    if (!changes) return;
    auto next = view.PrepareQueryScene(model, &*changes);
    ASSERT_TRUE(next.has_value()) << next.error().message;
    view.InstallQueryScene(std::move(*next));
  }
  void Select(const std::vector<model::DrawingElement>& elements) {
    ASSERT_TRUE(selection.Apply(elements, model::SelectionMode::Replace).has_value());
  }
  std::string Dump() { return model::edit_testing::ExactDump(*model.State()); }
};

struct TextRig {
  TextScene s;
  MoveTool tool;
  // The driver is built from the scene and the tool, so it has to be declared after both.
  MoveDriver<TextScene> d{s, tool};
};

/// The width of a text's label in pixels.
double LabelWidth(const model::Text& text) {
  // Only the box size is read, so the anchor passed here does not matter. Measuring with the label
  // code keeps the expected edges independent of any fixed font width.
  return scene::MakeAnnotationLabel(text.Content(), {0, 0}, text.Style()).boxSize.x;
}

TEST(MoveToolTexts, TwoScreenTextsFollowTheClicksInPixelsAndStayInsideTheView) {
  TextRig r;
  r.s.Select({r.s.left, r.s.right});
  // The entity count before the move bounds the dump taken after the undo, which must equal this
  // first dump.
  const std::uint64_t tableEnd = r.s.model.State()->EntityCount();
  const std::string before = r.s.Dump();
  const Pixel start{300, 200};
  ASSERT_TRUE(r.d.Click(start).has_value());
  ASSERT_EQ(r.tool.CurrentState(), State::Destination);
  ASSERT_TRUE(r.tool.IsTextMode());
  EXPECT_EQ(r.tool.Guidance().prompt, "Click where to place the text.");
  EXPECT_FALSE(r.tool.ReferencePoint().has_value());
  // Neither typing nor Ctrl is taken in text mode.
  EXPECT_FALSE(r.d.Type("2")->handled);
  EXPECT_FALSE(r.d.Key(ToolKey::Ctrl)->handled);

  ASSERT_TRUE(r.d.Move({start.x + 100, start.y}).has_value());
  r.d.Draw();
  // Each label's glyphs in orange, anchored where the text will go.
  std::vector<cgmath::Point2<float>> previews;
  for (const viewport::OverlayItem& item : r.s.view.OverlayItems()) {
    const auto* shape = std::get_if<viewport::OverlayScreenPrimitive>(&item);
    if (shape && shape->color == viewport::Rgba{1.0f, 0.55f, 0.0f, 1.0f})
      previews.push_back(shape->anchor.viewFraction);
  }
  ASSERT_EQ(previews.size(), 2u);
  // Exact equality works because the expectation is computed in the same steps: 100 / 800 is
  // 0.125, which a float holds exactly, added to 0.2 as a double and only then narrowed to float.
  EXPECT_EQ(previews[0].x, static_cast<float>(0.2 + double(100.0f / float(kWidth))));
  EXPECT_EQ(previews[0].y, 0.3f);
  // Unclamped, the anchor would reach 0.975, leaving 20 pixels to the right edge. The long label
  // needs more than that, so its preview has to stop earlier.
  EXPECT_LT(previews[1].x, 0.85f + 0.125f);

  const ToolAnswer committed = r.d.Click({start.x + 100, start.y});
  ASSERT_TRUE(committed.has_value()) << committed.error().message;
  ASSERT_TRUE(committed->changeSet.has_value());
  // A text move has no model point to report, unlike a move with geometry, whose answer carries
  // the destination.
  EXPECT_FALSE(committed->inputPoint.has_value());
  EXPECT_EQ(r.s.model.GetUndoName(), "Move");
  EXPECT_EQ(r.tool.CurrentState(), State::Reference);
  const P2 left = *r.s.left.ScreenPosition();
  EXPECT_EQ(left.x, 0.2 + double(100.0f / float(kWidth)));
  EXPECT_EQ(left.y, 0.3);
  // The long label stops at the right edge.
  const P2 right = *r.s.right.ScreenPosition();
  // The clamp puts the label's right end exactly on the view's edge: anchor plus label width over
  // 800 equals 1.
  EXPECT_NEAR(right.x, 1.0 - LabelWidth(r.s.right) / kWidth, 1e-12);
  EXPECT_LT(right.x, 0.85 + 0.125);
  EXPECT_EQ(right.y, 0.6);
  model::topology_testing::ExpectValid(*r.s.model.State());
  ASSERT_TRUE(r.s.model.Undo().has_value());
  EXPECT_EQ(model::edit_testing::ExactDump(*r.s.model.State(), tableEnd), before);
}

TEST(MoveToolTexts, ASecondClickWithinHalfAPixelChangesNothing) {
  TextRig r;
  r.s.Select({r.s.left});
  ASSERT_TRUE(r.d.Click({300, 200}).has_value());
  const std::string before = r.s.Dump();
  // The offset is 0.4 by 0.2 pixels, a distance of about 0.45 and so under the half pixel. The
  // click is handled but commits nothing, and the tool goes on waiting for a destination.
  const ToolAnswer close = r.d.Click({300.4f, 200.2f});
  ASSERT_TRUE(close.has_value());
  EXPECT_TRUE(close->handled);
  EXPECT_FALSE(close->changeSet.has_value());
  EXPECT_EQ(r.tool.CurrentState(), State::Destination);
  EXPECT_EQ(r.s.Dump(), before);
  EXPECT_EQ(r.s.model.GetUndoCount(), 0u);
}

TEST(MoveToolTexts, BesideAFaceATextMovesByTheProjectedDistanceAndCopiesLeaveItAlone) {
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "copy mode" : "a plain move");
    TextRig r;
    // One face in the selection is enough to leave text mode: the clicks then pick model points,
    // and the text follows along.
    r.s.Select({r.s.face, r.s.left});
    if (copy) {
      ASSERT_TRUE(r.d.Key(ToolKey::Ctrl).has_value());
    }
    const P3 from{-3, -3, 0};
    ASSERT_TRUE(r.d.ClickAt(from).has_value());
    ASSERT_FALSE(r.tool.IsTextMode());
    // The displacement is measured between the points the tool reports, not the ones asked for,
    // because a point that goes through a pixel need not come back exactly.
    const P3 reference = r.tool.ReferencePoint()->Position();
    const ToolAnswer committed = r.d.ClickAt(from + V3{1.5, 0.5, 0});
    ASSERT_TRUE(committed.has_value()) << committed.error().message;
    ASSERT_TRUE(committed->changeSet.has_value());
    const P3 destination = committed->inputPoint->position;
    const V3 d = destination - reference;
    bool cornerMoved = false;
    bool cornerStayed = false;
    for (const model::Vertex& v : r.s.model.RootContext().Vertices()) {
      // The face corner at the origin serves as the marker. A plain move leaves a vertex only at
      // d; a copy leaves one at d and one still at the origin.
      if (cgmath::Length(v.Position() - (P3{0, 0, 0} + d)) < 1e-12) cornerMoved = true;
      if (v.Position() == P3{0, 0, 0}) cornerStayed = true;
    }
    EXPECT_TRUE(cornerMoved);
    EXPECT_EQ(cornerStayed, copy);
    const P2 text = *r.s.left.ScreenPosition();
    if (copy) {
      EXPECT_EQ(text.x, 0.2);
      EXPECT_EQ(text.y, 0.3);
    } else {
      const Pixel a = r.s.ScreenOf(reference);
      const Pixel b = r.s.ScreenOf(destination);
      // The expected shift is the screen distance between the two projected points, divided by the
      // view size to turn pixels into fractions.
      EXPECT_NEAR(text.x, 0.2 + (b.x - a.x) / kWidth, 1e-6);
      EXPECT_NEAR(text.y, 0.3 + (b.y - a.y) / kHeight, 1e-6);
      EXPECT_GT(text.x, 0.2);
      EXPECT_LT(text.y, 0.3);  // up the screen
    }
    model::topology_testing::ExpectValid(*r.s.model.State());
  }
}

TEST(MovedTextPosition, KeepsTheLabelInsideTheView) {
  TextScene s;
  const double width = LabelWidth(s.left);
  // Offsets become fractions of the view: -80 / 800 is -0.1 and 60 / 600 is 0.1. Going past an
  // edge stops the label there. When the label is wider than the view, the right limit 1 - width /
  // 20 is negative and the left edge wins, giving 0. A view of size zero has no fractions to
  // divide by, so the text keeps its position.
  const struct {
    const char* name;
    viewport::PixelSize size;
    Pixel offset;
    P2 expected;
  } cases[] = {
      {"inside", {kWidth, kHeight}, {-80, 60}, {0.2 - 0.1, 0.3 + 0.1}},
      {"past the left and top edges", {kWidth, kHeight}, {-1000, -1000}, {0, 0}},
      {"past the right edge", {kWidth, kHeight}, {1000, 0}, {1 - width / kWidth, 0.3}},
      {"a view narrower than the label", {20, kHeight}, {5, 0}, {0, 0.3}},
      {"no view", {0, 0}, {300, 300}, {0.2, 0.3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The view is resized for each case while the text stays the same, since MovedTextPosition
    // returns the new place without writing it to the model.
    s.view.SetSize(c.size, c.size, 1.0f);
    const P2 moved = MovedTextPosition(s.left, c.offset, s.view);
    EXPECT_NEAR(moved.x, c.expected.x, 1e-7);
    EXPECT_NEAR(moved.y, c.expected.y, 1e-7);
  }
}

}  // namespace
}  // namespace tools
