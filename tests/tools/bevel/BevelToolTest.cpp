// The Fillet, Chamfer and Bevel tools on the unit cube seen from the front at a slant: a fillet
// by click, move and click, a pointer past the limit clamped and a typed value past it
// refused, typed values of each profile, segments, amends (one undo step, a refused or failed
// amend keeping the earlier bevel), the preselection, the reference faces and Escape.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/BevelSupport.h"
#include "model/support/EditSupport.h"
#include "tools/BevelTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

/// Applies like the real tool, and fails on demand once armed.
class FailingBevelTool : public BevelTool {
 public:
  using BevelTool::BevelTool;
  bool failApply = false;

 protected:
  std::expected<void, model::ModelError> ApplyPlan(
      const model::Entities& context, model::ModelOperation& operation,
      const std::shared_ptr<const model::detail::BevelPlanData>& plan) override {
    // Returns before the base class gets the operation, so nothing is written to it here. A plan
    // already exists when this runs, which sets this failure apart from a refusal by the planner.
    if (failApply) return std::unexpected(model::ModelError(model::ModelError::kGeometry, "apply refused"));
    return BevelTool::ApplyPlan(context, operation, plan);
  }
};

// Holds one test's model, view and tool. Members are initialised in the order they are declared:
// the model reference points into cube, and root, selection, topFront and tableBefore read the
// model, so none may move above what it uses. A copy would still refer to the first object's
// model, so each test builds its own.
struct Bevelling {
  model::bevel_testing::Cube cube;
  model::Model& model = cube.m.GetModel();
  model::InstancePath root{*model::InstancePath::Root(model)};
  model::Selection selection{root};
  viewport::View view;
  FailingBevelTool tool;
  ToolTime now{std::chrono::seconds(100)};
  // Looked up while the cube is whole. An apply deletes this edge, and the handle then reports
  // itself invalid, which the first test checks.
  model::Edge topFront = cube.EdgeOf({0, 0, 1}, {1, 0, 1});
  std::uint64_t tableBefore = model.State()->EntityCount();
  std::string before;
  std::uint64_t undoBefore = 0;

  explicit Bevelling(model::BevelProfile profile = model::BevelProfile::Fillet) : tool(profile) {
    // The eye stands at (2.5, -5, 3) and looks at the cube's centre, so the front (y = 0), the top
    // (z = 1) and the side x = 1 are turned to it. The choice of reference face depends on this.
    view.Camera() = model::Camera({2.5, -5, 3}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45.0);
    view.SetSize({600, 600}, {600, 600}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    before = Dump();
    undoBefore = model.GetUndoCount();
  }

  /// The records that existed before the test (undo leaves later ones deleted).
  std::string Dump() const { return model::edit_testing::ExactDump(*model.State(), tableBefore); }
  // Made anew for each call. The clock function captures this and reads now when it is called, so
  // a change of now takes effect at once, and the context must not outlive the Bevelling.
  ToolContext Context() {
    return ToolContext{view, EditBinding{model, selection, root}, [this] { return now; }};
  }
  // A point that can't be projected records a failure and gives P2{}, so the call can stand inside
  // an expression; the test then runs on with a meaningless point.
  P2 Screen(const P3& p) const {
    const std::optional<P2> screen = view.ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(P2{});
  }
  // Brings the view's query scene up to date with a change the tool has just made; otherwise later
  // picks would use the geometry from before the apply. Release and Key pass through here. A
  // direct model.Undo() does not, so a test that goes on using the tool after one has to install a
  // scene itself.
  ToolAnswer Synced(ToolAnswer answer) {
    if (answer && answer->changeSet) {
      auto next = view.PrepareQueryScene(model, &*answer->changeSet);
      EXPECT_TRUE(next.has_value());
      if (next) view.InstallQueryScene(std::move(*next));
    }
    return answer;
  }
  ToolAnswer Move(P2 p) { return tool.OnPointerMove(Context(), 0, p); }
  // Moves first, as a real mouse would, so the tool has its hover at p before the button goes
  // down. If the move fails, its error is returned and no press is sent.
  ToolAnswer Press(P2 p) {
    if (auto moved = Move(p); !moved) return moved;
    return tool.OnLeftButtonDown(Context(), 0, p);
  }
  ToolAnswer Release(P2 p) { return Synced(tool.OnLeftButtonUp(Context(), 0, p)); }
  ToolAnswer Click(P2 p) {
    if (auto down = Press(p); !down) return down;
    return Release(p);
  }
  ToolAnswer Key(ToolKey key) { return Synced(tool.OnKeyDown(Context(), key, false, 0)); }
  // Sends one character event per byte, so the text must be ASCII. The cast to unsigned char keeps
  // a byte above 127 from turning into a huge code through sign extension.
  void Type(std::string_view text) {
    for (const char c : text) EXPECT_TRUE(tool.OnCharacter(Context(), static_cast<unsigned char>(c)).has_value());
  }
  std::string Format(double metres) const {
    ValueEntry entry;
    entry.units = model.UnitSettings();
    return entry.FormatLength(metres);
  }
  void ExpectValid() {
    const auto error = model::detail::ValidateModel(*model.State(), model::detail::HoleCheck::Complete);
    EXPECT_FALSE(error.has_value()) << (error ? error->message : "");
  }

  /// The top front edge, its screen midpoint, and a point in front of it.
  model::Edge TopFront() const { return topFront; }
  P2 OnTopFront() const { return Screen({0.5, 0, 1}); }
  /// Clicks the top front edge and moves the pointer to `world`'s screen point.
  void ChooseTopFrontAndMoveTo(const P3& world) {
    ASSERT_TRUE(Click(OnTopFront()).has_value());
    ASSERT_EQ(tool.State(), BevelState::SetDistance);
    ASSERT_TRUE(Move(Screen(world)).has_value());
  }
  static P3 P(double x, double y, double z) { return {x, y, z}; }
};

TEST(BevelTool, ClickMoveClickFilletsTheEdgeAsOneUndoStep) {
  Bevelling b;
  ASSERT_TRUE(b.Move(b.OnTopFront()).has_value());
  ASSERT_EQ(b.tool.HoverEdges().size(), 1u);
  EXPECT_EQ(b.tool.HoverEdges()[0], b.TopFront());
  // The second point lies 0.1 m in front of the edge at the same height. The radius is bounded
  // loosely, above 0.01 and below 0.1, because it comes from a projected pointer position and not
  // from a typed number.
  b.ChooseTopFrontAndMoveTo({0.5, -0.1, 1.0});
  EXPECT_TRUE(b.tool.HasPlan());
  const double radius = b.tool.CurrentSettings().distance;
  EXPECT_GT(radius, 0.01);
  EXPECT_LT(radius, 0.1);
  EXPECT_FALSE(b.tool.PreviewLoops().empty());
  EXPECT_EQ(b.Dump(), b.before);  // planning changes nothing
  auto applied = b.Click(b.Screen({0.5, -0.1, 1.0}));
  ASSERT_TRUE(applied.has_value());
  ASSERT_TRUE(applied->changeSet.has_value());
  EXPECT_EQ(b.tool.State(), BevelState::Adjust);
  EXPECT_EQ(b.model.GetUndoCount(), b.undoBefore + 1);
  EXPECT_EQ(b.model.GetUndoName(), "Fillet");
  EXPECT_FALSE(b.TopFront().IsValid());
  b.ExpectValid();
  ASSERT_TRUE(b.model.Undo().has_value());
  EXPECT_EQ(b.Dump(), b.before);
}

TEST(BevelTool, APointerPastTheLimitIsClampedWithTheLimitingEdgesInRed) {
  Bevelling b;
  // Three metres in front of a 1 m cube asks for far more than the neighbouring faces can give.
  // The tool still plans, with the largest distance that fits, which lies between 0.9 and 1.
  b.ChooseTopFrontAndMoveTo({0.5, -3.0, 1.0});
  ASSERT_TRUE(b.tool.HasPlan());
  const double clamped = b.tool.CurrentSettings().distance;
  EXPECT_LT(clamped, 1.0);
  EXPECT_GT(clamped, 0.9);
  EXPECT_EQ(b.tool.LimitNote(), "Limited to " + b.Format(clamped) + " by the short edge in red.");
  EXPECT_FALSE(b.tool.LimitEdges().empty());
  EXPECT_EQ(b.tool.StatusText(), b.tool.LimitNote());
  EXPECT_EQ(b.tool.ValueBox().message, "Limited by the edge in red");
  ASSERT_TRUE(b.tool.LimitCache().has_value());
  ASSERT_TRUE(b.tool.LimitCache()->limit.has_value());
  EXPECT_DOUBLE_EQ(b.tool.LimitCache()->limit->maxDistance, clamped);
  // A second move past the limit answers from the remembered search.
  ASSERT_TRUE(b.Move(b.Screen({0.5, -4.0, 1.0})).has_value());
  EXPECT_DOUBLE_EQ(b.tool.CurrentSettings().distance, clamped);
  auto applied = b.Click(b.Screen({0.5, -4.0, 1.0}));
  ASSERT_TRUE(applied.has_value());
  ASSERT_TRUE(applied->changeSet.has_value());
  EXPECT_DOUBLE_EQ(b.tool.CurrentSettings().distance, clamped);
  b.ExpectValid();
}

// A pointer past the limit is clamped and keeps a plan; a typed value past it leaves no plan and
// gives a message naming the maximum. The message says radius for a fillet and distance for a
// chamfer, hence the noun in each pair.
TEST(BevelTool, ATypedValuePastTheLimitIsRefusedAndEnterAppliesNothing) {
  for (const auto& [profile, noun] :
       {std::pair{model::BevelProfile::Fillet, "radius"}, std::pair{model::BevelProfile::Chamfer, "distance"}}) {
    Bevelling b(profile);
    ASSERT_TRUE(b.Click(b.OnTopFront()).has_value());
    b.Type("5");
    EXPECT_FALSE(b.tool.HasPlan());
    ASSERT_TRUE(b.tool.LimitCache() && b.tool.LimitCache()->limit);
    const std::string maximum = b.Format(b.tool.LimitCache()->limit->maxDistance);
    EXPECT_EQ(b.tool.Message(),
              std::string("Too large: the edge in red allows a ") + noun + " of at most " + maximum + ".");
    EXPECT_FALSE(b.tool.LimitEdges().empty());
    auto entered = b.Key(ToolKey::Enter);
    ASSERT_TRUE(entered.has_value());
    // A refusal is a normal answer without a change set, not an error, and the tool stays in
    // SetDistance so the text can be corrected.
    EXPECT_FALSE(entered->changeSet.has_value());
    EXPECT_EQ(b.Dump(), b.before);
    EXPECT_EQ(b.tool.State(), BevelState::SetDistance);
  }
}

TEST(BevelTool, TypedValuesOfEachProfileInTheValueBox) {
  struct Case {
    model::BevelProfile profile;
    std::string_view text;
    std::uint8_t state;
    std::string message;  // "{d}" stands for the formatted 20 mm
  };
  // A fillet also takes a count ending in s. A bevel takes a second part after the comma: a bare
  // number or one ending in deg is an angle, one with a length unit a second distance. The angle
  // must lie strictly between 0 and 180. An unfinished text such as "20mm," stays in the typing
  // state with a hint. "{s}" stands for the formatted 10 mm.
  const std::vector<Case> cases = {
      {model::BevelProfile::Fillet, "20mm", ValueBoxState::kTyping, "→ {d}"},
      {model::BevelProfile::Fillet, "8s", ValueBoxState::kTyping, "→ 8 segments"},
      {model::BevelProfile::Fillet, "70s", ValueBoxState::kRefused, "Segments must be 1 to 64"},
      {model::BevelProfile::Fillet, "0s", ValueBoxState::kRefused, "Segments must be 1 to 64"},
      {model::BevelProfile::Fillet, "8xs", ValueBoxState::kRefused, "Segments must be 1 to 64"},
      {model::BevelProfile::Fillet, "0", ValueBoxState::kRefused, "Not a positive length"},
      {model::BevelProfile::Chamfer, "20mm, 10mm", ValueBoxState::kRefused, "Not a positive length"},
      {model::BevelProfile::Bevel, "20mm", ValueBoxState::kTyping, "→ {d}"},
      {model::BevelProfile::Bevel, "20mm,", ValueBoxState::kTyping, "Add an angle or second distance"},
      {model::BevelProfile::Bevel, "20mm, 30", ValueBoxState::kTyping, "→ {d} at 30°"},
      {model::BevelProfile::Bevel, "20mm, 30deg", ValueBoxState::kTyping, "→ {d} at 30°"},
      {model::BevelProfile::Bevel, "20mm, 10mm", ValueBoxState::kTyping, "→ {d} × {s}"},
      // With a blank before it, "deg" stays part of the text, which no length reads.
      {model::BevelProfile::Bevel, "20mm, 30 deg", ValueBoxState::kRefused, "Not an angle or distance"},
      {model::BevelProfile::Bevel, "20mm, 0", ValueBoxState::kRefused, "Angle must be 0 to 180"},
      {model::BevelProfile::Bevel, "20mm, 180", ValueBoxState::kRefused, "Angle must be 0 to 180"},
      {model::BevelProfile::Bevel, "20mm, 0mm", ValueBoxState::kRefused, "Not an angle or distance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    Bevelling b(c.profile);
    ASSERT_TRUE(b.Click(b.OnTopFront()).has_value());
    b.Type(c.text);
    const ValueBoxState box = b.tool.ValueBox();
    std::string expected = c.message;
    // Both marks are three characters long, hence the 3. A row may lack either one, and replace
    // would throw on npos, so the result of find is checked first.
    if (auto at = expected.find("{d}"); at != std::string::npos) expected.replace(at, 3, b.Format(0.02));
    if (auto at = expected.find("{s}"); at != std::string::npos) expected.replace(at, 3, b.Format(0.01));
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.state, c.state);
    EXPECT_EQ(box.message, expected);
    // A refused text shows in the value box only.
    if (c.state == ValueBoxState::kRefused) {
      EXPECT_FALSE(b.tool.Guidance().promptIsMessage);
    }
  }
}

TEST(BevelTool, ATypedAngleIsRememberedAndALengthAloneKeepsIt) {
  Bevelling b(model::BevelProfile::Bevel);
  ASSERT_TRUE(b.Click(b.OnTopFront()).has_value());
  b.Type("20mm, 30");
  ASSERT_TRUE(b.Key(ToolKey::Enter).has_value());
  ASSERT_EQ(b.tool.State(), BevelState::Adjust);
  // Typed degrees are kept in radians: 30 becomes pi / 6, about 0.5236. The value text gives
  // degrees again.
  EXPECT_NEAR(b.tool.CurrentSettings().angle, std::numbers::pi / 6, 1e-12);
  EXPECT_EQ(b.tool.ValueText(), b.Format(0.02) + ", 30");
  b.ExpectValid();
  // An amend by a length alone keeps the 30 degrees.
  b.Type("10mm");
  ASSERT_TRUE(b.Key(ToolKey::Enter).has_value());
  EXPECT_EQ(b.tool.ValueText(), b.Format(0.01) + ", 30");
  EXPECT_EQ(b.model.GetUndoCount(), b.undoBefore + 1);
}

TEST(BevelTool, SegmentKeysAndTypedCountsStayWithinOneTo64) {
  Bevelling b;
  ASSERT_TRUE(b.Click(b.OnTopFront()).has_value());
  // The range has 63 steps from end to end, so 70 presses reach the end from any start in it and
  // then push against it at least seven times; the count must stop there and not wrap.
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(b.Key(ToolKey::Plus).has_value());
  EXPECT_EQ(b.tool.CurrentSettings().segments, 64);
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(b.Key(ToolKey::Minus).has_value());
  EXPECT_EQ(b.tool.CurrentSettings().segments, 1);
  b.Type("8s");
  EXPECT_EQ(b.tool.ValueLabel(), "Segments");
  // Entering a count sets the segments and clears the text but applies nothing, so the tool stays
  // in SetDistance until a distance is given.
  ASSERT_TRUE(b.Key(ToolKey::Enter).has_value());
  EXPECT_EQ(b.tool.CurrentSettings().segments, 8);
  EXPECT_FALSE(b.tool.IsTypingValue());
  EXPECT_EQ(b.tool.State(), BevelState::SetDistance);
  b.Type("70s");
  ASSERT_TRUE(b.Key(ToolKey::Enter).has_value());
  EXPECT_EQ(b.tool.CurrentSettings().segments, 8);
  EXPECT_EQ(b.tool.Message(), "Enter 1 to 64 segments, e.g. 8s.");
  EXPECT_EQ(b.tool.StatusText(), "Click to set the radius.");  // the text is still typed
  EXPECT_EQ(b.Dump(), b.before);
}

TEST(BevelTool, ATypedValueInAdjustAmendsTheStepJustApplied) {
  Bevelling b;
  ASSERT_TRUE(b.Click(b.OnTopFront()).has_value());
  b.Type("20mm");
  ASSERT_TRUE(b.Key(ToolKey::Enter).has_value());
  ASSERT_EQ(b.tool.State(), BevelState::Adjust);
  const std::string first = b.Dump();
  b.Type("5mm");
  auto amended = b.Key(ToolKey::Enter);
  ASSERT_TRUE(amended.has_value());
  ASSERT_TRUE(amended->changeSet.has_value());
  EXPECT_EQ(b.tool.State(), BevelState::Adjust);
  EXPECT_DOUBLE_EQ(b.tool.CurrentSettings().distance, 0.005);
  EXPECT_NE(b.Dump(), first);
  EXPECT_EQ(b.model.GetUndoCount(), b.undoBefore + 1);
  b.ExpectValid();
  // One Undo must bring back the whole cube. Had the amend been added as a second step, this would
  // bring back the 20 mm fillet instead.
  ASSERT_TRUE(b.model.Undo().has_value());
  EXPECT_EQ(b.Dump(), b.before);
}

TEST(BevelTool, AnAmendThatIsRefusedOrFailsKeepsTheEarlierBevelAndReturnsToAdjust) {
  struct Case {
    std::string_view name;
    std::string_view text;
    bool failApply;
  };
  for (const Case& c : {Case{"planner refuses", "5", false}, Case{"apply fails", "5mm", true}}) {
    SCOPED_TRACE(std::string(c.name));
    Bevelling b;
    ASSERT_TRUE(b.Click(b.OnTopFront()).has_value());
    b.Type("20mm");
    ASSERT_TRUE(b.Key(ToolKey::Enter).has_value());
    const std::string first = b.Dump();
    b.tool.failApply = c.failApply;
    b.Type(c.text);
    auto amended = b.Key(ToolKey::Enter);
    ASSERT_TRUE(amended.has_value());
    // Even when ApplyPlan returns an error, the answer itself is a success without a change set;
    // the failure reaches the user through Message.
    EXPECT_FALSE(amended->changeSet.has_value());
    EXPECT_EQ(b.tool.State(), BevelState::Adjust);
    EXPECT_EQ(b.tool.ValueText(), b.Format(0.02));
    EXPECT_FALSE(b.tool.Message().empty());
    EXPECT_EQ(b.tool.StatusText(), b.tool.Message());
    EXPECT_EQ(b.Dump(), first);
    EXPECT_EQ(b.model.GetUndoCount(), b.undoBefore + 1);
    // A later amend still works on the bevel that stayed.
    b.tool.failApply = false;
    b.Type("10mm");
    auto retried = b.Key(ToolKey::Enter);
    ASSERT_TRUE(retried.has_value());
    EXPECT_TRUE(retried->changeSet.has_value());
    EXPECT_EQ(b.model.GetUndoCount(), b.undoBefore + 1);
    b.ExpectValid();
  }
}

TEST(BevelTool, APreselectedFaceGivesEachOfItsEdgesOnceInLoopOrder) {
  Bevelling b;
  const model::Face top = b.cube.FaceOf(1);
  const model::Face front = b.cube.FaceOf(2);
  ASSERT_TRUE(
      b.selection.Apply(std::vector<model::DrawingElement>{b.TopFront(), top, front}, model::SelectionMode::Replace)
          .has_value());
  // The sight line through (3, 3, 3) stays at the eye's height of 3 and passes above the cube, so
  // no edge is under the pointer and the tool falls back to the selection.
  ASSERT_TRUE(b.Move(b.Screen({3, 3, 3})).has_value());
  std::vector<model::Edge> expected = {b.TopFront()};
  const auto addLoops = [&](const model::Face& face) {
    for (const model::Loop& loop : face.Loops()) {
      for (const model::EdgeUse& use : loop.EdgeUses()) {
        if (std::find(expected.begin(), expected.end(), use.Edge()) == expected.end()) expected.push_back(use.Edge());
      }
    }
  };
  addLoops(top);
  addLoops(front);
  // Four edges for the top and four for the front, with the one they share counted once: 4 + 4 - 1
  // = 7.
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(b.tool.HoverEdges(), expected);
  // A press on empty space chooses them; the anchor is the edge nearest the pointer's ray.
  ASSERT_TRUE(b.Press(b.Screen({0.5, -0.5, 0.0})).has_value());
  // The sight line through (0.5, -0.5, 0) meets the front plane y = 0 at z = -1/3, below the cube,
  // so it hits nothing. The press alone makes the choice, before any release.
  EXPECT_EQ(b.tool.State(), BevelState::SetDistance);
  EXPECT_EQ(b.tool.Edges(), expected);
}

TEST(BevelTool, BevelReferenceFacesFaceTheViewerAndAltTakesTheOtherOnes) {
  Bevelling b(model::BevelProfile::Bevel);
  const model::Face top = b.cube.FaceOf(1);
  const model::Face front = b.cube.FaceOf(2);
  ASSERT_TRUE(b.Click(b.OnTopFront()).has_value());
  // The camera looks down at the front: the front face is turned more towards it.
  ASSERT_EQ(b.tool.ReferenceFaces().size(), 1u);
  // From the middle of the edge, (0.5, 0, 1), to the eye is (2, -5, 2): 5 along the front's
  // outward normal but 2 along the top's, so the front wins.
  EXPECT_EQ(b.tool.ReferenceFaces()[0], front);
  ASSERT_TRUE(b.tool.OnKeyDown(b.Context(), ToolKey::Alt, false, 0).has_value());
  EXPECT_TRUE(b.tool.OtherFace());
  EXPECT_EQ(b.tool.ReferenceFaces()[0], top);
  EXPECT_TRUE(b.tool.Guidance().toggles[0].on);
  // A selected face of the edge wins.
  ASSERT_TRUE(b.tool.OnKeyDown(b.Context(), ToolKey::Alt, false, 0).has_value());
  // The second Alt press has switched back to the front, so if the top comes up next it is due to
  // the selection and not to the toggle. Cancel drops the chosen edge, and the click below starts
  // again.
  b.tool.Cancel(b.Context(), CancelReason{});
  ASSERT_TRUE(b.selection.Apply(std::vector<model::DrawingElement>{b.TopFront(), top}, model::SelectionMode::Replace)
                  .has_value());
  ASSERT_TRUE(b.Click(b.OnTopFront()).has_value());
  ASSERT_FALSE(b.tool.ReferenceFaces().empty());
  EXPECT_EQ(b.tool.ReferenceFaces()[0], top);
}

TEST(BevelTool, ADoubleClickAfterAnApplyRepeatsTheLastDistance) {
  Bevelling b;
  ASSERT_TRUE(b.Click(b.OnTopFront()).has_value());
  b.Type("20mm");
  ASSERT_TRUE(b.Key(ToolKey::Enter).has_value());
  // The middle of the cube's bottom front edge, which the fillet on the top edge leaves in place
  // for a second one.
  const P2 vertical = b.Screen({0.5, 0, 0});
  ASSERT_TRUE(b.Click(vertical).has_value());
  ASSERT_EQ(b.tool.State(), BevelState::SetDistance);
  // The clock is moved by hand: 300 ms later and 2 pixels to the side still counts as a
  // double-click.
  b.now += std::chrono::milliseconds(300);
  auto repeated = b.Click({vertical.x + 2, vertical.y});
  ASSERT_TRUE(repeated.has_value());
  ASSERT_TRUE(repeated->changeSet.has_value());
  EXPECT_DOUBLE_EQ(b.tool.CurrentSettings().distance, 0.02);
  EXPECT_EQ(b.model.GetUndoCount(), b.undoBefore + 2);
  b.ExpectValid();
}

TEST(BevelTool, EscapeDuringADragAndAnUndoAfterAnApplyLeaveTheModelAndResetTheTool) {
  Bevelling b;
  ASSERT_TRUE(b.Press(b.OnTopFront()).has_value());
  ASSERT_TRUE(b.Move(b.Screen({0.5, -0.2, 1.0})).has_value());
  ASSERT_TRUE(b.tool.HasPlan());
  b.tool.Cancel(b.Context(), CancelReason{});
  EXPECT_EQ(b.tool.State(), BevelState::ChooseEdge);
  auto released = b.Release(b.Screen({0.5, -0.2, 1.0}));
  ASSERT_TRUE(released.has_value());
  // The release belongs to a press that Cancel has ended, so the tool must leave it alone;
  // handling it could apply the dropped plan.
  EXPECT_FALSE(released->handled);
  EXPECT_EQ(b.Dump(), b.before);
  // A drag from the edge applies at the release.
  ASSERT_TRUE(b.Press(b.OnTopFront()).has_value());
  ASSERT_TRUE(b.Move(b.Screen({0.5, -0.2, 1.0})).has_value());
  auto dragged = b.Release(b.Screen({0.5, -0.2, 1.0}));
  ASSERT_TRUE(dragged.has_value());
  ASSERT_TRUE(dragged->changeSet.has_value());
  ASSERT_TRUE(b.model.Undo().has_value());
  // The Undo above bypassed Synced, so the view's scene is replaced here by hand, prepared without
  // a change set.
  auto next = b.view.PrepareQueryScene(b.model, nullptr);
  ASSERT_TRUE(next.has_value());
  b.view.InstallQueryScene(std::move(*next));
  b.Type("5mm");
  // The step that would be amended is gone, so the typed 5mm has nothing to act on and the tool is
  // back at choosing an edge.
  EXPECT_EQ(b.tool.State(), BevelState::ChooseEdge);
  EXPECT_EQ(b.Dump(), b.before);
}

TEST(BevelTool, DrawShowsTheReferenceFaceThePlannedFacesAndTheLimitingEdgesInRed) {
  Bevelling b(model::BevelProfile::Bevel);
  // Draws once on an emptied overlay and returns the primitives in draw order, which the index
  // checks below rely on. Other kinds of overlay item are left out.
  const auto drawn = [&b] {
    b.view.ResetOverlay();
    b.tool.Draw(b.Context());
    std::vector<viewport::OverlayPrimitive> items;
    for (const viewport::OverlayItem& item : b.view.OverlayItems()) {
      if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) items.push_back(*primitive);
    }
    return items;
  };
  ASSERT_TRUE(b.Move(b.OnTopFront()).has_value());
  std::vector<viewport::OverlayPrimitive> hover = drawn();
  ASSERT_EQ(hover.size(), 1u);
  EXPECT_EQ(hover[0].kind, viewport::OverlayPrimitiveKind::Lines);
  EXPECT_EQ(hover[0].points.size(), 2u);
  EXPECT_EQ(hover[0].color, (viewport::Rgba{0.15f, 0.40f, 0.90f, 1.0f}));

  b.ChooseTopFrontAndMoveTo({0.5, -3.0, 1.0});
  ASSERT_TRUE(b.tool.HasPlan());
  ASSERT_FALSE(b.tool.LimitEdges().empty());
  const std::vector<std::vector<P3>> loops = b.tool.PreviewLoops();
  ASSERT_FALSE(loops.empty());
  std::size_t triangles = 0;
  // A face with n corners is filled by n - 2 triangles of three points each, so a four-cornered
  // one adds 6.
  for (const auto& loop : loops) triangles += 3 * (loop.size() - 2);
  const std::vector<viewport::OverlayPrimitive> items = drawn();
  using Kind = viewport::OverlayPrimitiveKind;
  // One dashed strip for the reference face, one primitive for all the triangles, one outline per
  // loop and one for the red edges.
  ASSERT_EQ(items.size(), 1 + 1 + loops.size() + 1);
  // The front face, the reference face turned to the viewer, dashed orange and closed.
  EXPECT_EQ(items[0].kind, Kind::LineStrip);
  EXPECT_EQ(items[0].points.size(), 5u);
  EXPECT_EQ(items[0].color, (viewport::Rgba{0.95f, 0.55f, 0.10f, 1.0f}));
  EXPECT_EQ(items[0].lineStyle, viewport::LineStyle::Dashed);
  EXPECT_EQ(items[1].kind, Kind::Triangles);
  EXPECT_EQ(items[1].points.size(), triangles);
  for (std::size_t i = 0; i < loops.size(); ++i) {
    EXPECT_EQ(items[2 + i].kind, Kind::LineStrip);
    EXPECT_EQ(items[2 + i].points.size(), loops[i].size() + 1);
  }
  const viewport::OverlayPrimitive& red = items.back();
  EXPECT_EQ(red.kind, Kind::Lines);
  EXPECT_EQ(red.points.size(), 2 * b.tool.LimitEdges().size());
  EXPECT_EQ(red.color, (viewport::Rgba{0.9f, 0.1f, 0.1f, 1.0f}));
  EXPECT_EQ(red.lineWidth, 4.0f);
  // The preview lies at the cut: within the clamped distance of the edge, on the cube.
  const double d = b.tool.CurrentSettings().distance;
  for (const auto& loop : loops) {
    for (const P3& p : loop) {
      EXPECT_GE(p.y, -1e-9);
      EXPECT_LE(p.y, d + 1e-9);
      EXPECT_GE(p.z, 1.0 - d - 1e-9);
      EXPECT_LE(p.z, 1.0 + 1e-9);
    }
  }
  // After an apply nothing is drawn.
  ASSERT_TRUE(b.Click(b.Screen({0.5, -3.0, 1.0})).has_value());
  ASSERT_EQ(b.tool.State(), BevelState::Adjust);
  EXPECT_TRUE(drawn().empty());
}

}  // namespace
}  // namespace tools
