// The Section Plane tool on a small bound model: the hover plane and its orientation, the
// Shift hold and the axis locks, placing active planes with free symbols, naming inside the
// plane's step, planes in a moved group, and creations the model refuses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/Entity.h"
#include "tools/SectionPlaneTool.h"
#include "tools/annotate/AnnotateSupport.h"

namespace tools {
namespace {

using annotate_testing::AnnotateScene;
using annotate_testing::Camera;
using annotate_testing::P3;
using annotate_testing::Pixel;
using annotate_testing::V3;

// Ties one tool instance to the annotated scene so that a test can drive it like a user. Each
// helper builds a new Context() for its event. Releases, keys and characters can change the model,
// so their answers pass through Synced, while pointer moves and presses are returned as they come.
struct Sectioning : AnnotateScene {
  using AnnotateScene::AnnotateScene;
  SectionPlaneTool tool;

  ToolAnswer Move(const P3& p) { return tool.OnPointerMove(Context(), 0, At(p)); }
  // Sends move, press and release at one pixel, since the plane to place comes from the hover
  // state. The first handler that fails ends the sequence and its answer is returned, so a test
  // sees the original error.
  ToolAnswer Click(const P3& p) {
    if (auto moved = Move(p); !moved) return moved;
    if (auto down = tool.OnLeftButtonDown(Context(), 0, At(p)); !down) return down;
    return Synced(tool.OnLeftButtonUp(Context(), 0, At(p)));
  }
  ToolAnswer Key(ToolKey key, bool repeat = false) { return Synced(tool.OnKeyDown(Context(), key, repeat, 0)); }
  // Sends one byte per code point, so the text must be ASCII. The cast to unsigned char keeps a
  // negative char from turning into a huge code point. A failed ASSERT leaves only this helper,
  // and the calling test goes on.
  void Type(std::string_view text) {
    for (const char c : text) {
      const ToolAnswer typed = Synced(tool.OnCharacter(Context(), static_cast<unsigned char>(c)));
      ASSERT_TRUE(typed.has_value()) << typed.error().message;
      EXPECT_TRUE(typed->handled);
    }
  }
  // Uses EXPECT because ASSERT cannot appear in a function that returns a value. Without a hover
  // plane the failure is recorded and a default vector returned, so the empty optional is not
  // dereferenced.
  V3 HoverNormal() const {
    EXPECT_TRUE(tool.HoverPlane().has_value());
    return tool.HoverPlane() ? tool.HoverPlane()->normal : V3{};
  }
  // Reads the context at the end of the current path: the root's planes at first, the group's once
  // EnterGroup has run.
  std::vector<model::SectionPlane> Planes() { return path.Context().SectionPlanes(); }
};

// Compares signed components, so a normal that points the opposite way fails.
void ExpectVector(const V3& actual, const V3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

TEST(SectionPlaneTool, TheHoverPlaneLiesOnTheFaceAndFacesAwayFromTheCamera) {
  {
    SCOPED_TRACE("a wall seen from the front");
    Sectioning s(Camera::Front);
    ASSERT_TRUE(s.Move({0, 12, 2}).has_value());
    ExpectVector(s.HoverNormal(), {0, 1, 0});
    // The tolerance is looser than for the normal because the point is recovered from a projected
    // pixel, whereas the orientation comes from the face.
    EXPECT_NEAR(s.tool.HoverPlane()->origin.y, 12, 1e-6);
  }
  {
    SCOPED_TRACE("the floor seen from above");
    Sectioning s;
    ASSERT_TRUE(s.Move({4, 6, 0}).has_value());
    ExpectVector(s.HoverNormal(), {0, 0, -1});
  }
  {
    SCOPED_TRACE("empty ground: a horizontal plane");
    Sectioning s;
    ASSERT_TRUE(s.Move({-5, 5, 0}).has_value());
    ExpectVector(s.HoverNormal(), {0, 0, -1});
  }
}

// The steps run in order on one tool, and each starts from the lock that the step before it left.
// Pressing the same arrow twice unlocks, while a different arrow replaces the lock directly: red,
// none, red, blue, green.
TEST(SectionPlaneTool, ArrowsLockAnAxisAndShiftHoldsTheOrientation) {
  Sectioning s(Camera::Front);
  ASSERT_TRUE(s.Move({0, 12, 2}).has_value());
  struct Step {
    const char* name;
    ToolKey key;
    // Empty when the step should leave no axis locked; the expected normal is then the wall's own,
    // (0, 1, 0).
    std::optional<V3> lock;
    V3 normal;
  };
  const Step steps[] = {
      {"right locks red", ToolKey::Right, V3{1, 0, 0}, {1, 0, 0}},
      {"right again unlocks", ToolKey::Right, std::nullopt, {0, 1, 0}},
      {"right locks red again", ToolKey::Right, V3{1, 0, 0}, {1, 0, 0}},
      {"up switches to blue", ToolKey::Up, V3{0, 0, 1}, {0, 0, 1}},
      {"left switches to green", ToolKey::Left, V3{0, 1, 0}, {0, 1, 0}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const ToolAnswer answer = s.Key(step.key);
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->handled);
    // The last step's green normal equals the wall's, so only this check tells a green lock from
    // no lock at all.
    EXPECT_EQ(s.tool.AxisLock().has_value(), step.lock.has_value());
    if (step.lock && s.tool.AxisLock()) ExpectVector(*s.tool.AxisLock(), *step.lock);
    // No pointer move comes between the key and this check, so the key press itself has to turn
    // the hover plane.
    ExpectVector(s.HoverNormal(), step.normal);
  }
  // Down belongs to no axis. It is left unhandled and the green lock stays, which is why Left
  // unlocks further down.
  const ToolAnswer down = s.Key(ToolKey::Down);
  ASSERT_TRUE(down.has_value());
  EXPECT_FALSE(down->handled);

  // While an axis is locked Shift holds nothing.
  ASSERT_TRUE(s.Key(ToolKey::Shift).has_value());
  EXPECT_FALSE(s.tool.IsHeld());
  ASSERT_TRUE(s.Key(ToolKey::Left).has_value());  // unlock
  ASSERT_FALSE(s.tool.AxisLock().has_value());

  // Shift over the wall, then the pointer moves to the floor: the wall's orientation stays.
  ASSERT_TRUE(s.Move({0, 12, 2}).has_value());
  const ToolAnswer shift = s.Key(ToolKey::Shift);
  ASSERT_TRUE(shift.has_value());
  EXPECT_TRUE(shift->handled);
  EXPECT_TRUE(s.tool.IsHeld());
  // An auto-repeated Shift is not handled, and it must not toggle the hold off: the wall's normal
  // is still expected after the next move.
  const ToolAnswer repeated = s.Key(ToolKey::Shift, true);
  ASSERT_TRUE(repeated.has_value());
  EXPECT_FALSE(repeated->handled);
  ASSERT_TRUE(s.Move({-3, 12, 0.5}).has_value());
  ExpectVector(s.HoverNormal(), {0, 1, 0});
  // The release ends the hold although it is reported as not handled, so the answer's flag alone
  // does not tell whether the tool's state changed.
  const ToolAnswer up = s.tool.OnKeyUp(s.Context(), ToolKey::Shift, 0);
  ASSERT_TRUE(up.has_value());
  EXPECT_FALSE(up->handled);
  EXPECT_FALSE(s.tool.IsHeld());
}

// Placing the plane and typing its name share one undo step, so a single Undo at the end must
// bring back the dump taken before the click.
TEST(SectionPlaneTool, AClickPlacesTheActivePlaneAndTypingNamesItInOneStep) {
  Sectioning s(Camera::Front);
  const std::string before = s.Dump();
  const ToolAnswer placed = s.Click({0, 12, 2});
  ASSERT_TRUE(placed.has_value()) << placed.error().message;
  EXPECT_TRUE(placed->changeSet.has_value());
  ASSERT_EQ(s.Planes().size(), 1u);
  const model::SectionPlane plane = s.Planes().front();
  EXPECT_TRUE(plane.IsActive());
  EXPECT_EQ(plane.Symbol(), "1");
  EXPECT_EQ(plane.Name(), "");
  ExpectVector(plane.Plane().normal, {0, 1, 0});
  EXPECT_TRUE(s.tool.IsTypingValue());
  EXPECT_EQ(s.tool.ValueBox().message, "Type the plane's name");

  // Each letter edits the plane that the click created. A second plane or a second undo step here
  // would mean the typing was not folded into the placement.
  s.Type("AB");
  ASSERT_EQ(s.Planes().size(), 1u);
  EXPECT_EQ(s.Planes().front().Name(), "AB");
  EXPECT_TRUE(s.Planes().front().IsActive());
  EXPECT_EQ(s.model.GetUndoCount(), 1u);
  EXPECT_EQ(s.model.GetUndoName(), "Section Plane");
  ASSERT_TRUE(s.Key(ToolKey::Backspace).has_value());
  EXPECT_EQ(s.Planes().front().Name(), "A");

  ASSERT_TRUE(s.Key(ToolKey::Enter).has_value());
  EXPECT_FALSE(s.tool.IsTypingValue());
  // Enter has closed the naming, so the character is passed on unhandled and the undo count stays
  // at 1.
  const ToolAnswer after = s.Synced(s.tool.OnCharacter(s.Context(), 'x'));
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->handled);
  EXPECT_EQ(s.model.GetUndoCount(), 1u);
  ASSERT_TRUE(s.model.Undo().has_value());
  EXPECT_EQ(s.Dump(), before);
}

// No Enter is pressed between the planes: the second click itself closes the first naming. Each
// plane then has its own undo step with its typing folded in, two in all.
TEST(SectionPlaneTool, AClickWhileNamingPlacesASecondPlaneAndKeepsTheFirstName) {
  Sectioning s(Camera::Front);
  ASSERT_TRUE(s.Click({0, 12, 2}).has_value());
  s.Type("A");
  ASSERT_TRUE(s.Click({-3, 12, 0.5}).has_value());
  std::vector<model::SectionPlane> planes = s.Planes();
  ASSERT_EQ(planes.size(), 2u);
  EXPECT_EQ(planes[0].Name(), "A");
  EXPECT_EQ(planes[0].Symbol(), "1");
  // Placing the second plane takes the active state away from the first.
  EXPECT_FALSE(planes[0].IsActive());
  EXPECT_EQ(planes[1].Symbol(), "2");
  EXPECT_TRUE(planes[1].IsActive());
  s.Type("B");
  EXPECT_EQ(s.Planes()[0].Name(), "A");
  EXPECT_EQ(s.Planes()[1].Name(), "B");
  EXPECT_EQ(s.model.GetUndoCount(), 2u);
}

// Two clicks end with four planes, so two come with the scene that the second argument asks for.
// The list for this context jumps from 3 to 5, because a number used in another context is not
// free either.
TEST(SectionPlaneTool, SymbolsTakeTheSmallestFreeNumberAcrossAllContexts) {
  Sectioning s(Camera::Top, true);
  ASSERT_TRUE(s.Click({4, 6, 0}).has_value());
  ASSERT_TRUE(s.Key(ToolKey::Enter).has_value());
  ASSERT_TRUE(s.Click({5, 6, 0}).has_value());
  std::vector<std::string> symbols;
  for (const model::SectionPlane& plane : s.Planes()) symbols.push_back(plane.Symbol());
  EXPECT_EQ(symbols, (std::vector<std::string>{"1", "2", "3", "5"}));
}

// The group is shifted by 1 along x, so the world point (-5, -6) is stored as (-6, -6). The shift
// does not turn the normal, which stays (0, 0, -1).
TEST(SectionPlaneTool, APlaneInAMovedGroupIsStoredAndActiveInTheGroup) {
  Sectioning s;
  s.EnterGroup();
  ASSERT_TRUE(s.Click({-5, -6, 0}).has_value());
  ASSERT_EQ(s.Planes().size(), 1u);
  EXPECT_TRUE(s.root.Context().SectionPlanes().empty());
  const model::SectionPlane plane = s.Planes().front();
  EXPECT_TRUE(plane.IsActive());
  ASSERT_TRUE(s.path.Context().ActiveSectionPlane().has_value());
  EXPECT_EQ(*s.path.Context().ActiveSectionPlane(), plane);
  EXPECT_NEAR(plane.Plane().origin.x, -6, 1e-6);
  EXPECT_NEAR(plane.Plane().origin.y, -6, 1e-6);
  ExpectVector(plane.Plane().normal, {0, 0, -1});
}

// A lock outlives the click and the Enter that ends naming, so several planes can be placed with
// one orientation; both kinds of cancel tested here drop it.
TEST(SectionPlaneTool, CancelDropsTheAxisLockWhileEnterKeepsIt) {
  Sectioning s(Camera::Front);
  ASSERT_TRUE(s.Move({0, 12, 2}).has_value());
  ASSERT_TRUE(s.Key(ToolKey::Right).has_value());
  ASSERT_TRUE(s.Click({0, 12, 2}).has_value());
  // The wall alone would give (0, 1, 0); the red lock overrides it.
  ExpectVector(s.Planes().front().Plane().normal, {1, 0, 0});
  ASSERT_TRUE(s.Key(ToolKey::Enter).has_value());
  EXPECT_TRUE(s.tool.AxisLock().has_value());
  s.tool.Cancel(s.Context(), CancelReason::Escape);
  EXPECT_FALSE(s.tool.AxisLock().has_value());

  // An undo reaches the tool as a cancel too.
  ASSERT_TRUE(s.Key(ToolKey::Up).has_value());
  s.tool.Cancel(s.Context(), CancelReason::History);
  EXPECT_FALSE(s.tool.AxisLock().has_value());
}

TEST(SectionPlaneTool, AFailedCreationEndsNamingAndLeavesTheEarlierEditAlone) {
  Sectioning s(Camera::Front);
  // Leaves one undo step that is not the tool's. If the failed creation took back the latest step
  // anyway, this edge would vanish and the dump below would differ.
  s.DrawUnrelatedEdge();
  const std::string drawn = s.Dump();
  ASSERT_TRUE(s.Move({0, 12, 2}).has_value());
  {
    // An open operation makes the model refuse another one. The press still succeeds, and only the
    // release, which creates the plane, fails.
    auto held = s.model.BeginOperation("Held");
    ASSERT_TRUE(held.has_value());
    ASSERT_TRUE(s.tool.OnLeftButtonDown(s.Context(), 0, s.At({0, 12, 2})).has_value());
    const ToolAnswer failed = s.tool.OnLeftButtonUp(s.Context(), 0, s.At({0, 12, 2}));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, ToolError::kModelOperation);
    EXPECT_EQ(failed.error().message, "model operations cannot be nested");
    held->Abort();
  }
  EXPECT_FALSE(s.tool.IsTypingValue());
  // The held operation is aborted by now, so the model would accept an edit. The character is
  // unhandled because naming has ended, not because the model is blocked.
  const ToolAnswer typed = s.Synced(s.tool.OnCharacter(s.Context(), 'A'));
  ASSERT_TRUE(typed.has_value());
  EXPECT_FALSE(typed->handled);
  EXPECT_EQ(s.Dump(), drawn);
  EXPECT_EQ(s.model.GetUndoCount(), 1u);
  EXPECT_EQ(s.model.GetUndoName(), "Draw line");
}

TEST(SectionPlaneTool, DrawsThePreviewWhileHoveringAndNothingWhileNaming) {
  Sectioning s(Camera::Front);
  // Clears the overlay first, so the count covers just the items of this one Draw call.
  const auto drawn = [&] {
    s.view.ResetOverlay();
    s.tool.Draw(s.Context());
    return s.view.OverlayItems().size();
  };
  ASSERT_TRUE(s.Move({0, 12, 2}).has_value());
  EXPECT_GT(drawn(), 0u);
  ASSERT_TRUE(s.Click({0, 12, 2}).has_value());
  EXPECT_EQ(drawn(), 0u);
}

}  // namespace
}  // namespace tools
