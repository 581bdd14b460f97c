// The shared tool helpers: the Shift and arrow-key locks on a view, the arrow keys' axes and
// the lock labels, the result and report of an input point, the point rounding, the kind
// test, the click-or-drag test and the two error constructors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/ModelError.h"
#include "tools/ToolHelpers.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace tools {
namespace {

using namespace viewport::detail;  // NOLINT(google-build-using-namespace): the inference alternatives
using viewport::InferenceLock;
using viewport::InputPoint;
using P3 = cgmath::Point3<double>;

// Fills in the record by hand instead of running inference on a view, so a test decides exactly
// which candidates the point holds and in which order.
InputPoint Solved(std::vector<Inference> inferences, P3 position = {1, 2, 3}) {
  InputPointData record;
  record.valid = true;
  record.position = position;
  record.inferences = std::move(inferences);
  return InputPoint(std::move(record));
}

// The position (2, 0, 0) has y and z at zero, so it really lies on the line through the origin
// along x that the inference describes.
InputPoint OnRedAxis() { return Solved({RedAxisInference{{0, 0, 0}, {1, 0, 0}}}, {2, 0, 0}); }

// The steps of a case build on each other: the view and the flag carry over from one step to the
// next, and both are checked after every step.
TEST(InferenceLockKeys, ShiftAndArrowsLockAndReleaseAsTheKeysSay) {
  struct Step {
    bool up;  // key up instead of key down
    ToolKey key;
    bool validPoint;     // the current point lies on the red axis, else it is empty
    // In the table, 0 goes with a key that is not handled, 1 with Shift, even when it locks
    // nothing, and 2 with an arrow that sets or clears a lock. Ignored when `up` is true.
    std::uint32_t down;  // answer of a key down
    // True only when the release actually ended a lock. Ignored when `up` is false.
    bool released;       // answer of a key up
    InferenceLock lock;  // the view's lock afterwards
    // Tells whether the present lock belongs to Shift. The lock alone cannot say so, since a red
    // lock may come from Shift or from the Right arrow, and only Shift's own lock may end with its
    // release.
    bool shiftLock;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Take the case of Shift over an arrow lock: Up sets blue with the flag false, Shift then
  // answers 1 but leaves both as they are, and its release finds the flag false and keeps blue. In
  // the next case Left replaces Shift's red by green and clears the flag, so the release keeps
  // green.
  const Case cases[] = {
      {"shift with an empty point is swallowed",
       {{false, ToolKey::Shift, false, 1, false, InferenceLock::None, false},
        {true, ToolKey::Shift, false, 0, false, InferenceLock::None, false}}},
      {"shift locks what the point lies on until released",
       {{false, ToolKey::Shift, true, 1, false, InferenceLock::RedAxis, true},
        {true, ToolKey::Shift, true, 0, true, InferenceLock::None, false}}},
      {"left twice toggles green",
       {{false, ToolKey::Left, true, 2, false, InferenceLock::GreenAxis, false},
        {false, ToolKey::Left, true, 2, false, InferenceLock::None, false}}},
      {"right after left replaces green by red",
       {{false, ToolKey::Left, true, 2, false, InferenceLock::GreenAxis, false},
        {false, ToolKey::Right, true, 2, false, InferenceLock::RedAxis, false}}},
      {"up locks blue", {{false, ToolKey::Up, true, 2, false, InferenceLock::BlueAxis, false}}},
      {"down and other keys are not handled",
       {{false, ToolKey::Down, true, 0, false, InferenceLock::None, false},
        {false, ToolKey::Ctrl, true, 0, false, InferenceLock::None, false},
        {false, ToolKey::Enter, true, 0, false, InferenceLock::None, false},
        {false, ToolKey::L, true, 0, false, InferenceLock::None, false}}},
      {"shift over an arrow lock changes nothing, and its release keeps the lock",
       {{false, ToolKey::Up, true, 2, false, InferenceLock::BlueAxis, false},
        {false, ToolKey::Shift, true, 1, false, InferenceLock::BlueAxis, false},
        {true, ToolKey::Shift, true, 0, false, InferenceLock::BlueAxis, false}}},
      {"an arrow ends a shift lock's claim on the release",
       {{false, ToolKey::Shift, true, 1, false, InferenceLock::RedAxis, true},
        {false, ToolKey::Left, true, 2, false, InferenceLock::GreenAxis, false},
        {true, ToolKey::Shift, true, 0, false, InferenceLock::GreenAxis, false}}},
      {"releasing another key does nothing",
       {{false, ToolKey::Shift, true, 1, false, InferenceLock::RedAxis, true},
        {true, ToolKey::Left, true, 0, false, InferenceLock::RedAxis, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view and a cleared flag for each case, so that no lock leaks into the next one.
    viewport::View view;
    bool shiftLock = false;
    for (const Step& step : c.steps) {
      const InputPoint point = step.validPoint ? OnRedAxis() : InputPoint();
      if (step.up) {
        EXPECT_EQ(HandleInferenceLockKeyUp(shiftLock, view, step.key), step.released);
      } else {
        // The handler updates `shiftLock` as well as the view, so the caller has to keep the flag
        // alive between the key down and the key up.
        EXPECT_EQ(HandleInferenceLockKey(shiftLock, view, step.key, point), step.down);
      }
      EXPECT_EQ(view.InferenceLockKind(), step.lock);
      EXPECT_EQ(shiftLock, step.shiftLock);
    }
  }
}

TEST(InferenceLockKeys, ArrowsNameTheSameAxesAsLocksAndIndexes) {
  struct Case {
    ToolKey key;
    InferenceLock lock;
    int index;
  };
  // The indexes follow red, green, blue as 0, 1, 2, so Left gives 1 and Right gives 0. A key
  // without an axis gives -1, which a caller must rule out before using it as an index.
  const Case cases[] = {
      {ToolKey::Left, InferenceLock::GreenAxis, 1}, {ToolKey::Right, InferenceLock::RedAxis, 0},
      {ToolKey::Up, InferenceLock::BlueAxis, 2},    {ToolKey::Down, InferenceLock::None, -1},
      {ToolKey::Shift, InferenceLock::None, -1},    {ToolKey::None, InferenceLock::None, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArrowKeyAxisLock(c.key), c.lock) << static_cast<int>(c.key);
    EXPECT_EQ(ArrowKeyAxisIndex(c.key), c.index) << static_cast<int>(c.key);
  }
  // The last entry is a raw 6 cast to the enum; like None it must give an empty label.
  const std::pair<InferenceLock, std::string_view> labels[] = {
      {InferenceLock::None, ""},
      {InferenceLock::RedAxis, "Red lock"},
      {InferenceLock::GreenAxis, "Green lock"},
      {InferenceLock::BlueAxis, "Blue lock"},
      {InferenceLock::Face, "Face lock"},
      {InferenceLock::Perpendicular, "Perpendicular lock"},
      {static_cast<InferenceLock>(6), ""},
  };
  for (const auto& [lock, label] : labels) EXPECT_EQ(AxisLockLabel(lock), label);
}

TEST(ToolHelpers, ResultWithInputPointReportsOnlyAValidPoint) {
  // Two inferences go in and two kind numbers come out, so the report covers all of the point's
  // candidates and not just the first.
  const InputPoint onEdge = Solved({OnEdgeInference{}, RedAxisInference{}}, {1, 2, 3});
  const ToolAnswer answer = ResultWithInputPoint(onEdge);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->handled);
  // Reporting a point must not look like a change to the model.
  EXPECT_FALSE(answer->changeSet.has_value());
  ASSERT_TRUE(answer->inputPoint.has_value());
  EXPECT_EQ(answer->inputPoint->kinds, (std::vector<std::uint32_t>{7, 14}));
  EXPECT_EQ(answer->inputPoint->position, (P3{1, 2, 3}));

  // A point made from a bare position is valid but has no inferences, so there is a report, with a
  // position and an empty list of kinds.
  const InputPoint typed(P3{4, 5, 6});
  ASSERT_TRUE(ReportOf(typed).has_value());
  EXPECT_TRUE(ReportOf(typed)->kinds.empty());
  EXPECT_EQ(ReportOf(typed)->position, (P3{4, 5, 6}));

  // A default InputPoint is not valid. The input still counts as handled; only the report is left
  // out.
  const ToolAnswer empty = ResultWithInputPoint(InputPoint());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->handled);
  EXPECT_FALSE(empty->inputPoint.has_value());
}

TEST(ToolHelpers, RoundPointSnapsEachCoordinateOnItsOwn) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double in;
    double out;
  };
  // Only noise close to a grid value is removed: -1.0000000000005 is 5e-13 off and becomes -1,
  // while 0.3000000001 is 1e-10 off and stays. The sum 0.1 + 0.7 falls just below 0.8 in binary
  // and must come back as the literal. Huge and infinite values pass through unchanged.
  const Case cases[] = {
      {0.30000000000000004, 0.3},
      {0.3000000001, 0.3000000001},
      {-1.0000000000005, -1.0},
      {2.0000000005, 2.0000000005},  // half a step away: far from the grid
      {1e-13, 0.0},
      {1.0000000000001, 1.0},
      {0.1 + 0.7, 0.8},
      {1e300, 1e300},
      {inf, inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // x varies while y is a value that must stay and z one that must snap. An infinite or huge x
    // therefore may not disturb its neighbours.
    const P3 rounded = RoundPoint({c.in, 0.3000000001, 0.30000000000000004});
    // Exact comparison on purpose: a tolerance would also accept the unrounded input.
    EXPECT_EQ(rounded.x, c.out);
    EXPECT_EQ(rounded.y, 0.3000000001);
    EXPECT_EQ(rounded.z, 0.3);
  }
  // Kept out of the table because NaN is unequal to itself, so EXPECT_EQ could not confirm it.
  EXPECT_TRUE(std::isnan(RoundPoint({std::nan(""), 0, 0}).x));
}

TEST(ToolHelpers, InputPointHasKindTakesPointsEdgesAndLinesOnly) {
  struct Case {
    const char* name;
    InputPoint point;
    bool has;
  };
  // The last case has On Face first and still answers true, so a qualifying candidate counts in a
  // later place too. From Point with an axis shows that two candidates that do not qualify stay
  // false together.
  const Case cases[] = {
      {"no candidate", InputPoint(P3{1, 0, 0}), false},
      {"On Face", Solved({OnFaceInference{}}), false},
      {"On Red Axis", Solved({RedAxisInference{}}), false},
      {"From Point on an axis", Solved({FromPointInference{}, BlueAxisInference{}}), false},
      {"Perpendicular", Solved({PerpendicularInference{}}), false},
      {"Free", Solved({FreeInference{}}), false},
      {"Origin", Solved({OriginInference{}}), true},
      {"Endpoint", Solved({EndpointInference{}}), true},
      {"Midpoint", Solved({MidpointInference{}}), true},
      {"On Edge", Solved({OnEdgeInference{}}), true},
      {"Guide Point", Solved({GuidePointInference{}}), true},
      {"On Line", Solved({OnLineInference{}}), true},
      {"a plugin snap", Solved({CustomInference{"snap"}}), true},
      {"On Face, then Center", Solved({OnFaceInference{}, CenterInference{}}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(InputPointHasKind(c.point), c.has) << c.name;
}

TEST(ToolHelpers, AReleaseMoreThanFourPixelsAwayIsADrag) {
  struct Case {
    cgmath::Point2<float> release;
    bool drag;
  };
  // The distance is the straight line, and exactly 4 is still a click: (104, 100) is no drag,
  // (104.01, 100) is. (103, 103) moves only 3 along each axis but about 4.24 in all, so it is a
  // drag; (96.9, 97.5) moves 3.1 and 2.5, about 3.98, so it is not.
  const Case cases[] = {
      {{100, 100}, false},       {{104, 100}, false}, {{104.01f, 100}, true},  {{100, 95.99f}, true},
      {{102.8f, 102.8f}, false}, {{103, 103}, true},  {{96.9f, 97.5f}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDrag({100, 100}, c.release), c.drag) << c.release.x << ", " << c.release.y;
  }
}

// The code tells where an error came from: 6 for one from the model, 5 for one from the viewport.
TEST(ToolHelpers, ErrorsCarryTheirCodeAndTheMessageUnchanged) {
  const ToolError model = ToolError::FromModelError(model::MakeModelError("edge is too short"));
  EXPECT_EQ(model, (ToolError{6, "edge is too short"}));
  // The viewport error's own code, 1, is replaced by 5; only its message survives.
  const ToolError pick = ToolError::WithCode5(viewport::ViewportError{1, "viewport queries are stale"});
  EXPECT_EQ(pick, (ToolError{5, "viewport queries are stale"}));
}

}  // namespace
}  // namespace tools
