// The Rectangle tool on a bound model seen from above at a slant: clicked and typed
// rectangles, centre mode, the square hint, the upright plane, the plane locks, the re-sized
// rectangle that stays one step, drags, and a model call that fails.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cgmath/Tolerance.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "model/support/DrawingChecks.h"
#include "model/support/EditSupport.h"
#include "tools/RectangleTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

// The first click in nearly all the tests lands here, so the red and green axes through the first
// corner are the x and y axes, and a pointer's x and y read directly as width and depth.
constexpr P3 kOrigin{0, 0, 0};

// A free edge standing on the ground far from the drawing, and, when asked, a post whose
// lower end lies 1 m above the ground 2 m along green.
model::Model Build(bool post) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  if (post) {
    // Only the lower end at (0, 2, 1) matters to the tests. It is a vertex to snap to that is off
    // the ground plane, while the post adds an edge but no face.
    b.AddEdge(root, b.AddVertex(root, {0, 2, 1}), b.AddVertex(root, {0, 2, 2}), std::nullopt, model::EdgeFlags{});
  }
  auto built = b.Finish();
  // The error is read only when the build has failed, because a result that holds a value has no
  // error to read.
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

// One model, view and tool wired together by hand, with no session in between. Tests feed it
// points in model space, which Screen turns into pixels. Releases and key presses pass through
// Synced, so that the next pick sees what the tool has just changed. A test makes a new Drawing
// for each case, since the tool keeps its first corner, typed text and plane lock from one event
// to the next.
struct Drawing {
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;
  RectangleTool tool;

  // Members are initialised in the order they are declared, so the model exists before root is
  // taken from it, and root before the selection. Reordering the fields would break this.
  explicit Drawing(bool post = false) : model(Build(post)), root(*model::InstancePath::Root(model)), selection(root) {
    // The eye at (1, -9, 12) lies off the planes x = 0, y = 0 and z = 0, so none of them is seen
    // edge-on. The lock tests rely on the pick ray being able to meet more than one of them.
    view.Camera() = model::Camera({1, -9, 12}, {0.5, 1, 0}, {0, 0, 1}, true, 45.0);
    // Both sizes agree and the factor is 1, so the drag test can add its offsets to a projected
    // point without converting them.
    view.SetSize({600, 600}, {600, 600}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }

  // A point that cannot be projected fails the test here and then yields pixel (0, 0), so callers
  // can go on without reading an empty optional.
  P2 Screen(const P3& p) const {
    const std::optional<P2> screen = view.ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(P2{});
  }

  // What the session does after a tool's change set: the query scene catches up.
  ToolAnswer Synced(ToolAnswer answer) {
    // An error, or an answer without a change set, goes straight back. Only a real change to the
    // model needs a new query scene.
    if (answer && answer->changeSet) {
      // The new scene is prepared first and installed only if that worked, so a failure is
      // reported and the old scene stays in place.
      auto next = view.PrepareQueryScene(model, &*answer->changeSet);
      EXPECT_TRUE(next.has_value());
      if (next) view.InstallQueryScene(std::move(*next));
    }
    return answer;
  }

  // Moves and presses are passed on without Synced. In these tests the change sets come from
  // releases and keys.
  ToolAnswer Move(const P3& p) { return tool.OnPointerMove(Context(), 0, Screen(p)); }
  // Takes pixels rather than model points, so that press and release can differ, as in a drag, and
  // so that a test can click without a further move. A failed press is returned at once and the
  // release is not sent.
  ToolAnswer ClickAt(P2 press, P2 release) {
    if (auto down = tool.OnLeftButtonDown(Context(), 0, press); !down) return down;
    return Synced(tool.OnLeftButtonUp(Context(), 0, release));
  }
  // The move comes first, so that the tool has already resolved the point under the pointer when
  // the button goes down.
  ToolAnswer Click(const P3& p) {
    if (auto moved = Move(p); !moved) return moved;
    return ClickAt(Screen(p), Screen(p));
  }
  // The modifier argument stays 0 even for Ctrl, so centre mode has to come from the key itself.
  // Pass true for repeat to imitate a key held down.
  ToolAnswer Key(ToolKey key, bool repeat = false) { return Synced(tool.OnKeyDown(Context(), key, repeat, 0)); }
  // Sends one event per character and no Enter, so the text stays pending until the test applies
  // it. The cast keeps a char with its high bit set from turning into a negative code.
  void Type(std::string_view text) {
    for (const char c : text) EXPECT_TRUE(tool.OnCharacter(Context(), static_cast<unsigned char>(c)).has_value());
  }
  std::vector<viewport::OverlayPrimitive> Drawn() {
    // Without the reset, strips from an earlier Draw could be counted again.
    view.ResetOverlay();
    tool.Draw(Context());
    std::vector<viewport::OverlayPrimitive> strips;
    for (const viewport::OverlayItem& item : view.OverlayItems()) {
      // Strips are copied in the order they were drawn, and other kinds of overlay item are
      // skipped. The square test depends on that order: outline first, then diagonal.
      if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) strips.push_back(*primitive);
    }
    return strips;
  }
  std::size_t NumEdges() const { return root.Context().Edges().size(); }
  std::size_t NumFaces() const { return root.Context().Faces().size(); }
  // Reads the first face only, so it suits a model with a single face. With no face it gives 0,
  // which fails the area check instead of reading an empty vector.
  double FaceArea() const {
    const std::vector<model::Face> faces = root.Context().Faces();
    return faces.empty() ? 0.0 : faces.front().Area(cgmath::Affine3<double>::Identity());
  }
};

// Uses EXPECT, so all three coordinates are reported when several are off. A tolerance of 0 asks
// for equal values.
void ExpectNear(const P3& a, const P3& b, double tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Corners are compared by index, so a rectangle of the right shape with c1 and c3 exchanged fails.
// The ASSERT leaves only this helper, and the calling test runs on.
void ExpectCorners(const RectangleTool& tool, const RectangleCorners& expected, double tolerance) {
  ASSERT_TRUE(tool.MadeCorners().has_value());
  const char* names[] = {"c0", "c1", "c2", "c3"};
  for (int i = 0; i < 4; ++i) ExpectNear((*tool.MadeCorners())[i], expected[i], tolerance, names[i]);
}

// The colour channels allow for float rounding, while alpha must be exactly 1, that is, opaque.
bool SameColour(const viewport::Rgba& colour, float r, float g, float b) {
  return std::abs(colour[0] - r) < 1e-6f && std::abs(colour[1] - g) < 1e-6f && std::abs(colour[2] - b) < 1e-6f &&
         colour[3] == 1.0f;
}

// The plain case the other tests vary. From the origin to (3, 2, 0), c1 lies 3 along red, c2 is
// the pointer and c3 lies 2 along green.
TEST(RectangleTool, TwoClicksMakeOneFilledRectangleAsOneStep) {
  Drawing d;
  // Counts are compared with the value before drawing, so the test does not depend on what
  // building the model leaves on the undo stack.
  const std::uint64_t undoBefore = d.model.GetUndoCount();
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  EXPECT_TRUE(d.tool.HasFirstPoint());
  ASSERT_TRUE(d.Move({3, 2, 0}).has_value());
  // The size is already shown while the pointer moves, before the second click has made anything.
  EXPECT_EQ(d.tool.ValueText(), "3.000 m, 2.000 m");
  const ToolAnswer made = d.Click({3, 2, 0});
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_TRUE(made->handled);
  EXPECT_TRUE(made->changeSet.has_value());
  EXPECT_TRUE(d.tool.IsMade());
  // A clicked corner passes through a float pixel and back along a pick ray, hence 1e-5. Typed
  // sizes skip that path and are checked to 1e-9.
  ExpectCorners(d.tool, {P3{0, 0, 0}, P3{3, 0, 0}, P3{3, 2, 0}, P3{0, 2, 0}}, 1e-5);
  EXPECT_EQ(d.NumEdges(), 4u);
  EXPECT_EQ(d.NumFaces(), 1u);
  // 3 × 2 = 6. Sides off by 1e-5 would shift the area by about (3 + 2) × 1e-5 = 5e-5, which is
  // inside this tolerance.
  EXPECT_NEAR(d.FaceArea(), 6.0, 1e-4);
  // Four edges and a face, yet only one undo step.
  EXPECT_EQ(d.model.GetUndoCount(), undoBefore + 1);
  EXPECT_EQ(d.model.GetUndoName(), "Draw rectangle");
  EXPECT_EQ(d.tool.ValueText(), "3.000 m, 2.000 m");
  EXPECT_EQ(d.tool.StatusText(), "Type a size, or click to start another.");
  model::testing::ExpectSound(*d.model.State());
}

// At (3, 0, 0) the depth is zero, and at (0, 2, 0) the width is. Neither spans an area, so the
// click and Enter must both leave the model alone.
TEST(RectangleTool, APointerOnAnAxisLineThroughTheFirstCornerGivesNoRectangle) {
  for (const P3 onAxis : {P3{3, 0, 0}, P3{0, 2, 0}}) {
    SCOPED_TRACE(onAxis.x != 0 ? "red axis" : "green axis");
    Drawing d;
    ASSERT_TRUE(d.Click(kOrigin).has_value());
    ASSERT_TRUE(d.Move(onAxis).has_value());
    // The point itself is valid, which shows that the rectangle is missing because of its zero
    // side and not because nothing was picked.
    ASSERT_TRUE(d.tool.CurrentPoint().IsValid());
    // An outline is a strip of five points, as the square test checks. Other strips may still be
    // drawn, so only that length is ruled out.
    for (const viewport::OverlayPrimitive& strip : d.Drawn()) EXPECT_NE(strip.points.size(), 5u) << "an outline";
    const std::uint64_t revision = d.model.GetRevision();
    const ToolAnswer clicked = d.Click(onAxis);
    ASSERT_TRUE(clicked.has_value());
    EXPECT_FALSE(clicked->changeSet.has_value());
    const ToolAnswer entered = d.Key(ToolKey::Enter);
    ASSERT_TRUE(entered.has_value());
    EXPECT_FALSE(entered->changeSet.has_value());
    // The revision must stand still too, so a step that was opened and taken back would not go
    // unnoticed if it moved the revision.
    EXPECT_EQ(d.model.GetRevision(), revision);
    EXPECT_FALSE(d.tool.IsMade());
    // The first corner is kept, so the user can move off the axis and finish the rectangle.
    EXPECT_TRUE(d.tool.HasFirstPoint());
  }
}

TEST(RectangleTool, EqualSidesShowTheSquareTooltipAndADottedDiagonal) {
  struct Case {
    const char* name;
    P3 pointer;
    bool square;
  };
  // From the origin, (2, 2) has equal sides and (2, 1.5) has not. The second case checks that the
  // hint stays away.
  const Case cases[] = {{"square", {2, 2, 0}, true}, {"oblong", {2, 1.5, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    ASSERT_TRUE(d.Click(kOrigin).has_value());
    ASSERT_TRUE(d.Move(c.pointer).has_value());
    EXPECT_EQ(d.view.CursorTooltip() == "Square", c.square) << d.view.CursorTooltip();
    const std::vector<viewport::OverlayPrimitive> strips = d.Drawn();
    ASSERT_FALSE(strips.empty());
    const viewport::OverlayPrimitive& outline = strips.front();
    ASSERT_EQ(outline.points.size(), 5u);
    EXPECT_EQ(outline.kind, viewport::OverlayPrimitiveKind::LineStrip);
    EXPECT_TRUE(SameColour(outline.color, 0.1f, 0.25f, 0.9f)) << "a ground rectangle is drawn blue";
    EXPECT_EQ(outline.lineWidth, 3.0f);
    // The size is tested before strips[1] is read. A second strip counts as the diagonal only when
    // it has exactly two points.
    const bool diagonal = strips.size() > 1 && strips[1].points.size() == 2;
    EXPECT_EQ(diagonal, c.square);
    if (diagonal) {
      EXPECT_TRUE(SameColour(strips[1].color, 0.0f, 0.0f, 1.0f));
      EXPECT_EQ(strips[1].lineStyle, viewport::LineStyle::Dotted);
      EXPECT_EQ(strips[1].lineWidth, 1.5f);
      // Tolerance 0, since the diagonal must run between the very corners of the outline and not
      // between recomputed ones.
      ExpectNear(strips[1].points[0], outline.points[0], 0.0, "diagonal from c0");
      ExpectNear(strips[1].points[1], outline.points[2], 0.0, "diagonal to c2");
    }
  }
}

// With the centre at the origin and the pointer at (2, 1), the half sizes are 2 and 1. That gives
// 4 m × 2 m, corners from (-2, -1) to (2, 1) and an area of 8.
TEST(RectangleTool, CentreModeTakesTheFirstClickAsTheCentre) {
  Drawing d;
  // Ctrl is pressed before the first click, because that click has to be read as the centre.
  ASSERT_TRUE(d.Key(ToolKey::Ctrl).has_value());
  EXPECT_TRUE(d.tool.IsCentreMode());
  EXPECT_EQ(d.tool.StatusText(), "Click the rectangle center.");
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  ASSERT_TRUE(d.Move({2, 1, 0}).has_value());
  EXPECT_EQ(d.tool.ValueText(), "4.000 m, 2.000 m");
  ASSERT_TRUE(d.Click({2, 1, 0}).has_value());
  ExpectCorners(d.tool, {P3{-2, -1, 0}, P3{2, -1, 0}, P3{2, 1, 0}, P3{-2, 1, 0}}, 1e-5);
  EXPECT_NEAR(d.FaceArea(), 8.0, 1e-4);
  EXPECT_TRUE(d.tool.IsCentreMode()) << "centre mode survives a made rectangle";
}

// The typed numbers give the lengths and the pointer gives the signs. At (-1, 1) it is on the
// negative side of red and the positive side of green, so 4 and 3 lead to the far corner (-4, 3).
TEST(RectangleTool, ATypedSizeRunsIntoThePointersQuadrant) {
  Drawing d;
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  ASSERT_TRUE(d.Move({-1, 1, 0}).has_value());
  d.Type("4m, 3m");
  EXPECT_TRUE(d.tool.IsTypingValue());
  const ValueBoxState box = d.tool.ValueBox();
  EXPECT_EQ(box.state, ValueBoxState::kTyping);
  // The box shows the size as it was understood before Enter applies it.
  EXPECT_EQ(box.message, "→ 4.000 m × 3.000 m");
  const ToolAnswer made = d.Key(ToolKey::Enter);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  ASSERT_TRUE(made->changeSet.has_value());
  ExpectCorners(d.tool, {P3{0, 0, 0}, P3{-4, 0, 0}, P3{-4, 3, 0}, P3{0, 3, 0}}, 1e-9);
  EXPECT_NEAR(d.FaceArea(), 12.0, 1e-9);
  model::testing::ExpectSound(*d.model.State());
}

// The pointer has not moved since the first click, so both sides are zero and there is no sign to
// give a typed length.
TEST(RectangleTool, TypingBeforeAQuadrantIsShownIsRefusedWithAMessage) {
  Drawing d;
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  // Called directly instead of through Type, which drops the answer. The character is reported as
  // handled although no typing starts.
  const ToolAnswer typed = d.tool.OnCharacter(d.Context(), '4');
  ASSERT_TRUE(typed.has_value());
  EXPECT_TRUE(typed->handled);
  EXPECT_FALSE(d.tool.IsTypingValue());
  EXPECT_EQ(d.tool.StatusText(), "Move the pointer to indicate a rectangle quadrant before typing width, depth.");
  EXPECT_TRUE(d.tool.Guidance().promptIsMessage);
}

// The three texts are stages of entering one size. An unfinished one still counts as typing and
// asks for the rest, a trailing comma is refused, and a complete one shows the size.
TEST(RectangleTool, TypedTextsThatAreNoSizeShowWhyInTheValueBox) {
  struct Case {
    const char* text;
    std::uint8_t state;
    const char* message;
  };
  const Case cases[] = {{"4m", ValueBoxState::kTyping, "Add a comma, then the depth"},
                        {"4m,", ValueBoxState::kRefused, "Not a width, depth"},
                        {"4m, 3m", ValueBoxState::kTyping, "→ 4.000 m × 3.000 m"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new tool for each text, since typed characters add up.
    Drawing d;
    ASSERT_TRUE(d.Click(kOrigin).has_value());
    ASSERT_TRUE(d.Move({2, 1, 0}).has_value());
    d.Type(c.text);
    const ValueBoxState box = d.tool.ValueBox();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.state, c.state);
    EXPECT_EQ(box.message, c.message);
  }
}

TEST(RectangleTool, BackspaceAndRepeatedKeysEditAndApplyTheSizeOnce) {
  Drawing d;
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  ASSERT_TRUE(d.Move({2, 1, 0}).has_value());
  d.Type("4m, 3m");
  // The held Enter is handled, so it goes no further, but it must neither make the rectangle nor
  // clear the text. The Backspace check below finds the text still there.
  const ToolAnswer repeated = d.Key(ToolKey::Enter, true);
  ASSERT_TRUE(repeated.has_value());
  EXPECT_TRUE(repeated->handled);
  EXPECT_FALSE(repeated->changeSet.has_value()) << "a held Enter applies nothing";
  EXPECT_FALSE(d.tool.IsMade());
  ASSERT_TRUE(d.Key(ToolKey::Backspace).has_value());
  EXPECT_EQ(d.tool.ValueText(), "4m, 3");
  // "4m, 3m" has six characters. One was removed above, so five more empty the text and typing
  // ends.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(d.Key(ToolKey::Backspace).has_value());
  EXPECT_FALSE(d.tool.IsTypingValue());
  EXPECT_EQ(d.tool.ValueText(), "2.000 m, 1.000 m") << "the pointer's size shows again";

  d.Type("1m, 1m");
  ASSERT_TRUE(d.Key(ToolKey::Enter).has_value());
  ASSERT_TRUE(d.tool.IsMade());
  const std::uint64_t revision = d.model.GetRevision();
  // With nothing typed there is no new size to apply, so Enter is passed on unhandled and the
  // revision stays as it was.
  const ToolAnswer again = d.Key(ToolKey::Enter);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->handled) << "Enter without a typed size leaves the made rectangle";
  EXPECT_EQ(d.model.GetRevision(), revision);
}

// A size typed after the second click amends the rectangle just made. It keeps the first corner
// and the quadrant, so 3 m × 2 m becomes 4 m × 3 m with c0 still at the origin.
TEST(RectangleTool, ASizeTypedAfterARectangleReplacesItInTheSameStep) {
  Drawing d;
  const std::string before = model::edit_testing::ExactDump(*d.model.State());
  // Kept for the dump after the undo, which is limited to this many entities so that it can be
  // compared with the dump taken before drawing.
  const std::uint64_t tableBefore = d.model.State()->EntityCount();
  const std::uint64_t undoBefore = d.model.GetUndoCount();
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  ASSERT_TRUE(d.Click({3, 2, 0}).has_value());
  ASSERT_TRUE(d.tool.IsMade());
  d.Type("4m, 3m");
  const ToolAnswer amended = d.Key(ToolKey::Enter);
  ASSERT_TRUE(amended.has_value()) << amended.error().message;
  ASSERT_TRUE(amended->changeSet.has_value());
  EXPECT_TRUE(d.tool.IsMade());
  ExpectCorners(d.tool, {P3{0, 0, 0}, P3{4, 0, 0}, P3{4, 3, 0}, P3{0, 3, 0}}, 1e-9);
  EXPECT_EQ(d.NumEdges(), 4u) << "the first rectangle is gone";
  EXPECT_EQ(d.NumFaces(), 1u);
  EXPECT_NEAR(d.FaceArea(), 12.0, 1e-9);
  // Still one more than before, not two: the 4 m × 3 m rectangle takes over the step of the first
  // one.
  EXPECT_EQ(d.model.GetUndoCount(), undoBefore + 1);
  EXPECT_EQ(d.model.GetUndoName(), "Draw rectangle");
  model::testing::ExpectSound(*d.model.State());

  // Amending again keeps to the one step too.
  d.Type("1m, 1m");
  ASSERT_TRUE(d.Key(ToolKey::Enter).has_value());
  EXPECT_EQ(d.model.GetUndoCount(), undoBefore + 1);
  EXPECT_NEAR(d.FaceArea(), 1.0, 1e-9);

  // A single undo must go back to the empty model, past both amendments, and not to one of the
  // earlier sizes.
  ASSERT_TRUE(d.model.Undo().has_value());
  EXPECT_EQ(d.NumEdges(), 0u);
  EXPECT_EQ(d.NumFaces(), 0u);
  EXPECT_EQ(model::edit_testing::ExactDump(*d.model.State(), tableBefore), before);
  EXPECT_EQ(d.model.GetUndoCount(), undoBefore);
}

// The vertex (0, 2, 1) is 2 along green and 1 up from the first corner, with no extent along red.
// Without a lock the rectangle therefore stands in the plane x = 0. With the blue lock it must
// stay on the ground, so the point under the pointer is used and not the vertex.
TEST(RectangleTool, APointerOnAVertexOffThePlaneStandsTheRectangleUpUnlessAPlaneIsLocked) {
  struct Case {
    const char* name;
    bool blueLock;
  };
  const Case cases[] = {{"no lock: upright", false}, {"blue lock: projected", true}};
  const P3 vertex{0, 2, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d(true);
    ASSERT_TRUE(d.Click(kOrigin).has_value());
    if (c.blueLock) {
      ASSERT_TRUE(d.Key(ToolKey::Up).has_value());
      // Up locks the blue axis, which AxisLock reports as 3. Right gives 1 for red, and 0 means no
      // lock.
      EXPECT_EQ(d.tool.AxisLock(), 3u);
    }
    ASSERT_TRUE(d.Move(vertex).has_value());
    ASSERT_TRUE(d.tool.CurrentPoint().IsValid());
    if (c.blueLock) {
      const auto ray = d.view.PickRay(d.Screen(vertex));
      ASSERT_TRUE(ray.has_value());
      // Solves origin.z + t × direction.z = 0. The line from the eye (1, -9, 12) through (0, 2, 1)
      // reaches the ground near (-0.09, 3, 0), so both sides are non-zero and a rectangle can be
      // made.
      const double t = -ray->origin.z / ray->direction.z;
      const P3 hit = ray->origin + ray->direction * t;
      // The expected point comes from the same pixel as the tool's, so float rounding of the pixel
      // affects both alike and the tolerance can be tight.
      ExpectNear(d.tool.CurrentPoint().Position(), hit, 1e-9, "the ray meets the ground");
      ASSERT_TRUE(d.ClickAt(d.Screen(vertex), d.Screen(vertex)).has_value());
      ExpectCorners(d.tool, {P3{0, 0, 0}, P3{hit.x, 0, 0}, P3{hit.x, hit.y, 0}, P3{0, hit.y, 0}}, 1e-9);
    } else {
      // A snapped point takes the position of the vertex itself, with no detour through the pixel,
      // hence 1e-12.
      ExpectNear(d.tool.CurrentPoint().Position(), vertex, 1e-12, "snapped to the vertex");
      ASSERT_TRUE(d.ClickAt(d.Screen(vertex), d.Screen(vertex)).has_value());
      ExpectCorners(d.tool, {P3{0, 0, 0}, P3{0, 2, 0}, P3{0, 2, 1}, P3{0, 0, 1}}, 1e-12);
    }
    EXPECT_EQ(d.NumFaces(), 1u);
    model::testing::ExpectSound(*d.model.State());
  }
}

TEST(RectangleTool, TheArrowKeysLockAndUnlockTheDrawingPlane) {
  Drawing d;
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  // Halfway from the eye (1, -9, 12) to this point the ray crosses x = 0, at (0, -3.75, 6).
  const P3 pointer{-1, 1.5, 0};  // the eye lies at x = 1: the ray meets x = 0 in front of it
  ASSERT_TRUE(d.Move(pointer).has_value());
  ASSERT_TRUE(d.Key(ToolKey::Right).has_value());
  EXPECT_EQ(d.tool.AxisLock(), 1u);
  EXPECT_EQ(d.tool.Guidance().toggles[1].label, "Red lock");
  // No pointer move follows the key press, so the tool must resolve the point again by itself when
  // the lock changes.
  ASSERT_TRUE(d.tool.CurrentPoint().IsValid());
  EXPECT_NEAR(d.tool.CurrentPoint().Position().x, 0.0, 1e-9) << "held to the plane across the red axis";
  const std::vector<viewport::OverlayPrimitive> strips = d.Drawn();
  ASSERT_FALSE(strips.empty());
  // The outline takes the colour of the locked axis, here red instead of the blue used on the
  // ground.
  EXPECT_TRUE(SameColour(strips.front().color, 0.85f, 0.1f, 0.1f));
  // If repeats counted as presses, holding the key would switch the lock on and off.
  ASSERT_TRUE(d.Key(ToolKey::Right, true).has_value());
  EXPECT_EQ(d.tool.AxisLock(), 1u) << "a repeat changes nothing";
  // A second real press of the same arrow releases the lock, and the point returns to where the
  // pointer was before it.
  ASSERT_TRUE(d.Key(ToolKey::Right).has_value());
  EXPECT_EQ(d.tool.AxisLock(), 0u);
  EXPECT_NEAR(d.tool.CurrentPoint().Position().z, 0.0, 1e-9) << "back on the ground";
  EXPECT_NEAR(d.tool.CurrentPoint().Position().x, pointer.x, 1e-4);
  // Down has no lock of its own and is left for others to handle.
  const ToolAnswer down = d.Key(ToolKey::Down);
  ASSERT_TRUE(down.has_value());
  EXPECT_FALSE(down->handled);
}

// Ctrl drops the tool's hold on the finished rectangle and its first corner, so the next click is
// a new centre. The model keeps its face.
TEST(RectangleTool, CtrlAfterARectangleStartsAfreshInCentreMode) {
  Drawing d;
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  ASSERT_TRUE(d.Click({3, 2, 0}).has_value());
  ASSERT_TRUE(d.tool.IsMade());
  ASSERT_TRUE(d.Key(ToolKey::Ctrl).has_value());
  EXPECT_FALSE(d.tool.IsMade());
  EXPECT_FALSE(d.tool.HasFirstPoint());
  EXPECT_TRUE(d.tool.IsCentreMode());
  EXPECT_EQ(d.tool.StatusText(), "Click the rectangle center.");
  EXPECT_EQ(d.NumFaces(), 1u) << "the rectangle made stays";
}

TEST(RectangleTool, ADragPlacesNoFirstCorner) {
  struct Case {
    const char* name;
    float dx;
    bool placed;
  };
  // Four pixels between press and release still count as a click. The second case is 0.01 beyond
  // that, which is well above float rounding at these coordinates.
  const Case cases[] = {{"4 px: a click", 4.0f, true}, {"4.01 px: a drag", 4.01f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    const P2 press = d.Screen({1, 1, 0});
    ASSERT_TRUE(d.tool.OnPointerMove(d.Context(), 0, press).has_value());
    // The offset is horizontal only, so the distance moved equals dx.
    ASSERT_TRUE(d.ClickAt(press, P2{press.x + c.dx, press.y}).has_value());
    EXPECT_EQ(d.tool.HasFirstPoint(), c.placed);
  }
}

// A second click that cannot open its operation must report the error and lose nothing. The same
// click then works once the other operation is gone.
TEST(RectangleTool, AFailingModelCallLeavesModelAndToolAsTheyWere) {
  Drawing d;
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  ASSERT_TRUE(d.Move({3, 2, 0}).has_value());
  const std::string before = model::edit_testing::ExactDump(*d.model.State());
  const std::uint64_t revision = d.model.GetRevision();
  {
    // Another operation is open, so the tool's cannot begin.
    auto other = d.model.BeginOperation("Other");
    ASSERT_TRUE(other.has_value());
    // ClickAt sends no move, so the point resolved before the other operation began is the one
    // being used.
    const ToolAnswer made = d.ClickAt(d.Screen({3, 2, 0}), d.Screen({3, 2, 0}));
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().code, ToolError::kModelOperation);
    EXPECT_FALSE(made.error().message.empty());
    // Closed before the comparisons below, and aborted so that it leaves no change of its own in
    // the dump or the revision.
    other->Abort();
  }
  EXPECT_EQ(model::edit_testing::ExactDump(*d.model.State()), before);
  EXPECT_EQ(d.model.GetRevision(), revision);
  EXPECT_TRUE(d.tool.HasFirstPoint());
  EXPECT_FALSE(d.tool.IsMade());
  // The user can retry.
  const ToolAnswer retried = d.Click({3, 2, 0});
  ASSERT_TRUE(retried.has_value()) << retried.error().message;
  EXPECT_TRUE(d.tool.IsMade());
  EXPECT_EQ(d.NumFaces(), 1u);
}

// The undo goes to the model directly, and the tool is not told. It finds out at the next event,
// here the pointer move, and forgets both the rectangle and the first corner.
TEST(RectangleTool, AModelChangedUnderTheToolResetsIt) {
  Drawing d;
  ASSERT_TRUE(d.Click(kOrigin).has_value());
  ASSERT_TRUE(d.Click({3, 2, 0}).has_value());
  ASSERT_TRUE(d.tool.IsMade());
  auto undone = d.model.Undo();
  ASSERT_TRUE(undone.has_value());
  // Wraps the change set of the undo in a tool result, so that Synced can bring the query scene up
  // to date as it does after a tool's own change.
  ToolResult undo;
  undo.changeSet = std::move(*undone);
  d.Synced(undo);
  ASSERT_TRUE(d.Move({1, 1, 0}).has_value());
  EXPECT_FALSE(d.tool.IsMade());
  EXPECT_FALSE(d.tool.HasFirstPoint());
  const ToolAnswer typed = d.tool.OnCharacter(d.Context(), '4');
  ASSERT_TRUE(typed.has_value());
  // With no rectangle and no first corner left there is nothing to size, so the character is
  // passed on.
  EXPECT_FALSE(typed->handled) << "no size replaces a rectangle that undo took back";
}

}  // namespace
}  // namespace tools
