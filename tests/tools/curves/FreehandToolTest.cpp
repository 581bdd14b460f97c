// The Freehand tool: a stroke becomes one sound "Draw freehand" curve that undo takes back;
// a stroke back to its start closes exactly and fills a face; Ctrl "+"/"-" amend the same
// step within their bounds; a stale stamp, the plane lock and the sample on an edge shared
// by two faces; and the stroke reduction against a plain reading of its rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/ModelOperation.h"
#include "tools/FreehandTool.h"
#include "tools/curves/CurvesSupport.h"

namespace tools {
namespace {

using namespace curves_testing;

/// The reduction as its rule reads: rescan every interval for each inserted sample.
std::vector<std::size_t> PlainStrokeIndices(const std::vector<P3>& samples, const std::vector<std::uint64_t>& kept,
                                            std::uint64_t segments) {
  const std::size_t n = samples.size();
  // Without two samples or at least one segment there is no line to reduce, so the result is
  // empty. This return also keeps n - 1 below from wrapping round for an empty stroke.
  if (n < 2 || segments == 0) return {};
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  // A stroke of n samples has n - 1 gaps, so asking for that many segments or more keeps every
  // index and needs no search.
  if (segments >= n - 1) return all;
  // The ordered set keeps neighbours adjacent for the interval scan and absorbs a kept index that
  // is repeated or is already an end. Every kept index must be below n, since it is used to
  // subscript the samples.
  std::set<std::size_t> k = {0, n - 1};
  for (const std::uint64_t i : kept) k.insert(i);
  // A line of `segments` pieces needs segments + 1 indices. Kept samples count towards that total
  // but are never removed: with six samples, kept {1, 3} and one segment, the set starts as {0, 1,
  // 3, 5}, already above 2, and the loop does not run.
  while (k.size() < segments + 1 && k.size() >= 2) {
    // Starting below zero lets a sample that lies exactly on its chord, at distance 0, still be
    // chosen. Straight or repeated samples therefore still fill up the requested count.
    double best = -1.0;
    std::size_t chosen = 0;
    bool found = false;
    for (auto it = k.begin(); std::next(it) != k.end(); ++it) {
      const std::size_t a = *it, b = *std::next(it);
      for (std::size_t j = a + 1; j < b; ++j) {
        const V3 ab = samples[b] - samples[a];
        const double l2 = cgmath::LengthSquared(ab);
        double d = 0;
        // When the interval's ends coincide, as in a stroke that returns to its start, the chord
        // has no direction and dividing by l2 would fail. The distance to the shared end is used
        // instead.
        if (l2 <= 1e-18) {
          d = cgmath::LengthSquared(samples[j] - samples[a]);
        } else {
          // Clamping measures to the segment, not to its endless line, so a sample that overshoots
          // an end is as far as its distance to that end.
          const double t = std::clamp(cgmath::Dot(samples[j] - samples[a], ab) / l2, 0.0, 1.0);
          d = cgmath::LengthSquared(samples[j] - (samples[a] + ab * t));
        }
        // Intervals and samples are visited in rising order, so the strict comparison gives a tie
        // to the lowest index. With >= the last of the equal samples would win and the expected
        // indices would change.
        if (d > best) {
          best = d;
          chosen = j;
          found = true;
        }
      }
    }
    if (!found) break;
    k.insert(chosen);
  }
  return {k.begin(), k.end()};
}

TEST(StrokeReduction, KeepsTheSameSamplesAsThePlainRuleOnRandomStrokes) {
  // The fixed seed repeats the same sequence of generator values on each run, so a failing round
  // can be reached again by its traced number.
  std::mt19937 random(69);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 2 + random() % 200;
    // Half the strokes lie on a coarse grid, so that equally far samples tie.
    const bool grid = round % 2 == 0;
    std::uniform_real_distribution<double> step(-1.0, 1.0);
    std::vector<P3> samples{{0, 0, 0}};
    for (std::size_t i = 1; i < n; ++i) {
      V3 d{step(random), step(random), round % 3 == 0 ? step(random) : 0.0};
      // Steps in -1 to 1 become whole numbers from -2 to 2. A step may be zero, so repeated
      // samples occur here too.
      if (grid) d = V3{std::round(d.x * 2), std::round(d.y * 2), std::round(d.z * 2)};
      samples.push_back(samples.back() + d);
    }
    std::vector<std::uint64_t> kept;
    // Up to three kept indices, unsorted and possibly repeated or equal to an end; the reduction
    // has to cope with each of these.
    for (std::size_t i = 0, count = random() % 4; i < count; ++i) kept.push_back(random() % n);
    // The range 0 to n takes in the empty result at 0 and both counts that return every sample, n
    // - 1 and n.
    const std::uint64_t segments = random() % (n + 1);
    EXPECT_EQ(StrokeIndices(samples, kept, segments), PlainStrokeIndices(samples, kept, segments))
        << n << " samples to " << segments;
  }
}

TEST(StrokeReduction, SmallCases) {
  // The ends lie on the x axis, so index 2, at distance 1, is picked first. Then index 3 is about
  // 0.72 from the chord between 2 and 5, while index 1 is about 0.54 from the chord between 0 and
  // 2, which gives {0, 2, 3, 5} for three segments.
  const std::vector<P3> zigzag = {{0, 0, 0}, {1, 0.1, 0}, {2, -1, 0}, {3, 0.3, 0}, {4, 0, 0}, {4, 0, 0}};
  struct Case {
    const char* name;
    std::vector<P3> samples;
    std::vector<std::uint64_t> kept;
    std::uint64_t segments;
    std::vector<std::size_t> indices;
    std::size_t points;  // after dropping repeats
  };
  const Case cases[] = {
      {"one sample", {{0, 0, 0}}, {}, 3, {}, 0},
      {"no segments", zigzag, {}, 0, {}, 0},
      {"every sample when segments reach them", zigzag, {}, 5, {0, 1, 2, 3, 4, 5}, 6},
      {"farthest first, repeats dropped", zigzag, {}, 2, {0, 2, 5}, 3},
      {"kept beyond the count stay", zigzag, {1, 3}, 1, {0, 1, 3, 5}, 4},
      {"two farthest", zigzag, {}, 3, {0, 2, 3, 5}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StrokeIndices(c.samples, c.kept, c.segments), c.indices);
    EXPECT_EQ(SimplifyStroke(c.samples, c.kept, c.segments).size(), c.points);
  }
}

class FreehandFixture : public CurvesFixture {
 protected:
  void SetUp() override {
    LookDown({1, 0.5, 0}, 40);
    // With equal x values the builder adds no face, so strokes start over an empty model.
    Use(RectangleWithEdges(0, 0, 0, 0));
  }

  /// Press at the first point, move through the others, release at the last.
  ToolAnswer Stroke(const std::vector<P3>& points) {
    EXPECT_TRUE(tool.OnPointerMove(Context(), 0, ScreenOf(points.front())).has_value());
    const ToolAnswer down = tool.OnLeftButtonDown(Context(), 0, ScreenOf(points.front()));
    EXPECT_TRUE(down && down->handled);
    EXPECT_TRUE(tool.WantsEveryPointerMove());
    for (std::size_t i = 1; i < points.size(); ++i) {
      const ToolAnswer moved = tool.OnPointerMove(Context(), 0, ScreenOf(points[i]));
      EXPECT_TRUE(moved.has_value());
    }
    ToolAnswer up = tool.OnLeftButtonUp(Context(), 0, ScreenOf(points.back()));
    EXPECT_FALSE(tool.WantsEveryPointerMove());
    // The query scene must follow the commit before the next event; otherwise later pointer moves
    // would be resolved against the geometry from before the stroke.
    CatchUp(up);
    return up;
  }

  // Both ends are included, so `count` must be at least 2; a count of 1 would divide zero by zero.
  static std::vector<P3> Line(const P3& a, const P3& b, int count) {
    std::vector<P3> points;
    for (int i = 0; i < count; ++i) points.push_back(a + (b - a) * (static_cast<double>(i) / (count - 1)));
    return points;
  }

  /// A wavy open stroke of `count` points, none in line with its neighbours.
  static std::vector<P3> Wave(int count) {
    std::vector<P3> points;
    for (int i = 0; i < count; ++i) points.push_back({0.2 + 0.1 * i, 0.5 + 0.15 * std::sin(i * 1.3), 0});
    return points;
  }

  // Only edges that belong to a curve are counted, so the plain border edges of a face do not
  // disturb the comparison with the segment count.
  std::size_t CurveEdges() {
    std::size_t count = 0;
    for (const model::Edge& edge : model.RootContext().Edges()) count += edge.Curve().has_value() ? 1 : 0;
    return count;
  }

  FreehandTool tool;
};

TEST_F(FreehandFixture, AClickWithoutDraggingChangesNothing) {
  const std::uint64_t tableEnd = TableEnd();
  const std::string before = Dump(tableEnd);
  const ToolAnswer up = Stroke({{1, 0.5, 0}});
  ASSERT_TRUE(up && up->handled);
  EXPECT_FALSE(up->changeSet.has_value());
  EXPECT_EQ(Dump(tableEnd), before);
  EXPECT_FALSE(tool.IsStroking());
  EXPECT_FALSE(tool.IsLastCurveAdjustable());
  EXPECT_EQ(tool.ValueText(), "");
}

TEST_F(FreehandFixture, AStrokeBackToItsStartClosesExactlyAndFillsAFace) {
  const std::uint64_t tableEnd = TableEnd();
  const std::string before = Dump(tableEnd);
  std::vector<P3> points;
  for (int i = 0; i <= 40; ++i) {
    // Dividing by 42 while i stops at 40 leaves the circle open by two steps, a gap of about
    // 0.149. Only the point appended after the loop, about 0.058 from the start, comes back near
    // enough to close it.
    const double a = 2 * std::numbers::pi * i / 42.0;
    points.push_back({1 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a), 0});
  }
  points.push_back(points.front() + V3{0.05, 0.03, 0});  // released within 8 pixels of the start
  const ToolAnswer up = Stroke(points);
  ASSERT_TRUE(up.has_value()) << up.error().message;
  ASSERT_TRUE(up->changeSet.has_value());
  EXPECT_EQ(model.GetUndoCount(), 1u);
  EXPECT_EQ(model.GetUndoName(), "Draw freehand");
  const std::vector<P3>& curve = tool.LastCurvePoints();
  ASSERT_GT(curve.size(), 30u);
  // The comparison is exact: the curve must end on the first point itself, not at the nearby place
  // of release.
  EXPECT_EQ(curve.back(), curve.front());
  EXPECT_EQ(tool.SegmentCount(), tool.Samples().size() - 1);  // the first commit keeps every sample
  EXPECT_EQ(CurveEdges(), tool.SegmentCount());
  EXPECT_EQ(model.RootContext().Faces().size(), 1u);
  model::testing::ExpectSound(State());
  // A closed stroke goes no lower than three segments.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(Key(tool, ToolKey::Minus, kCtrl).has_value());
  // Forty presses are more than the reduction needs, so this also shows that presses at the lower
  // bound still succeed and change nothing.
  EXPECT_EQ(tool.SegmentCount(), 3u);
  EXPECT_EQ(CurveEdges(), 3u);
  EXPECT_EQ(model.GetUndoCount(), 1u);
  // The undo count stayed at 1 through all the amendments, so a single undo must remove the stroke
  // together with every later change to it.
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(Dump(tableEnd), before);
}

TEST_F(FreehandFixture, CtrlPlusAndMinusAmendTheStepWithinTheirBounds) {
  const std::uint64_t tableEnd = TableEnd();
  const std::string before = Dump(tableEnd);
  const ToolAnswer up = Stroke(Wave(16));
  ASSERT_TRUE(up && up->changeSet);
  ASSERT_EQ(tool.Samples().size(), 16u);
  ASSERT_EQ(tool.SegmentCount(), 15u);
  struct Step {
    ToolKey key;
    Modifiers modifiers;
    bool handled;
    std::uint64_t count;
  };
  // The change per press shrinks with the count: 15 to 12 takes off three, 12 to 10 two, and from
  // 8 downwards one. Super acts as Ctrl does, a bare minus is left unhandled, and a press at
  // either bound is handled without changing the count.
  const Step steps[] = {
      {ToolKey::Plus, kCtrl, true, 15},  // the upper bound: no step
      {ToolKey::Minus, kCtrl, true, 12}, {ToolKey::Minus, kSuper, true, 10}, {ToolKey::Plus, kCtrl, true, 12},
      {ToolKey::Minus, kCtrl, true, 10}, {ToolKey::Minus, kCtrl, true, 8},   {ToolKey::Minus, 0, false, 8},
      {ToolKey::Minus, kCtrl, true, 7},  {ToolKey::Minus, kCtrl, true, 6},   {ToolKey::Minus, kCtrl, true, 5},
      {ToolKey::Minus, kCtrl, true, 4},  {ToolKey::Minus, kCtrl, true, 3},   {ToolKey::Plus, kCtrl, true, 4},
      {ToolKey::Minus, kCtrl, true, 3},  {ToolKey::Minus, kCtrl, true, 2},   {ToolKey::Minus, kCtrl, true, 1},
      {ToolKey::Minus, kCtrl, true, 1},  // the lower bound of an open stroke
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.count);
    const ToolAnswer answer = Key(tool, s.key, s.modifiers);
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(answer->handled, s.handled);
    EXPECT_EQ(tool.SegmentCount(), s.count);
    EXPECT_EQ(CurveEdges(), s.count);
    // An open curve has one more point than it has segments; at the lower bound of 1 just the two
    // ends remain.
    EXPECT_EQ(tool.LastCurvePoints().size(), s.count + 1);
    EXPECT_EQ(model.GetUndoCount(), 1u);
    EXPECT_EQ(model.GetUndoName(), "Draw freehand");
    model::testing::ExpectSound(State());
  }
  EXPECT_EQ(tool.ValueText(), "1");
  ASSERT_TRUE(model.Undo().has_value());
  EXPECT_EQ(Dump(tableEnd), before);
}

TEST_F(FreehandFixture, AfterAnUndoTheLastCurveIsNoLongerAdjustable) {
  ASSERT_TRUE(Stroke(Wave(8))->changeSet.has_value());
  ASSERT_TRUE(tool.IsLastCurveAdjustable());
  // The undo goes straight to the model and the tool is not told, so the tool has to find out by
  // itself, at the next key, that its curve is gone.
  auto undone = model.Undo();
  ASSERT_TRUE(undone.has_value());
  // CatchUp takes a tool's answer, and this change set comes from the model, so the scene is
  // brought up to date by hand.
  auto scene = view.PrepareQueryScene(model, &*undone);
  ASSERT_TRUE(scene.has_value());
  view.InstallQueryScene(std::move(*scene));
  // Taken after the undo, so the dump also covers the rows the undone stroke left behind, and an
  // amendment touching them would show.
  const std::uint64_t tableEnd = TableEnd();
  const std::string before = Dump(tableEnd);
  const ToolAnswer answer = Key(tool, ToolKey::Minus, kCtrl);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->handled);
  EXPECT_FALSE(tool.IsLastCurveAdjustable());
  EXPECT_EQ(Dump(tableEnd), before);
}

TEST_F(FreehandFixture, ArrowsLockThePlaneOfTheNextStroke) {
  struct Step {
    ToolKey key;
    bool repeat;
    std::uint32_t lock;
  };
  // The same arrow pressed again releases its lock, another arrow replaces it, and Down clears it.
  // An auto-repeat is ignored, or holding the key would switch the lock on and off. The last entry
  // leaves 26 set for the stroke below.
  const Step steps[] = {{ToolKey::Right, false, 26}, {ToolKey::Right, true, 26}, {ToolKey::Right, false, 0},
                        {ToolKey::Left, false, 25},  {ToolKey::Up, false, 27},   {ToolKey::Down, false, 0},
                        {ToolKey::Right, false, 26}};
  for (const Step& s : steps) {
    const ToolAnswer answer = Key(tool, s.key, 0, s.repeat);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->handled, !s.repeat);
    EXPECT_EQ(tool.PlaneLock(), s.lock);
  }
  EXPECT_EQ(view.CursorTooltip(), "Drawing plane locked");
  // A face under the stroke: with the red lock the stroke stays on the upright plane through
  // its first sample.
  Use(RectangleWithEdges(0, -1, 2, 2));
  // From straight above, the upright plane would be seen almost edge-on and pointer rays would
  // meet it poorly, so the eye moves to the side.
  view.Camera() = model::Camera({1, -6, 5}, {1, 0.5, 0}, {0, 0, 1}, true, 40.0);
  const P3 start{1.3, 0.2, 0};
  EXPECT_TRUE(tool.OnPointerMove(Context(), 0, ScreenOf(start)).has_value());
  ASSERT_TRUE(tool.OnLeftButtonDown(Context(), 0, ScreenOf(start)).has_value());
  ASSERT_TRUE(tool.IsStroking());
  // The absolute value accepts a normal facing either way along x.
  EXPECT_NEAR(std::abs(tool.PlaneNormal().x), 1.0, 1e-15);
  // An arrow while stroking is not handled.
  const ToolAnswer arrow = Key(tool, ToolKey::Up);
  ASSERT_TRUE(arrow.has_value());
  EXPECT_FALSE(arrow->handled);
  for (const P3& p : Line({1.4, 0.3, 0}, {1.9, 1.4, 0}, 12)) {
    ASSERT_TRUE(tool.OnPointerMove(Context(), 0, ScreenOf(p)).has_value());
    EXPECT_EQ(view.CursorTooltip(), "Drawing plane locked");
  }
  const ToolAnswer up = tool.OnLeftButtonUp(Context(), 0, ScreenOf({1.9, 1.4, 0}));
  ASSERT_TRUE(up && up->changeSet);
  ASSERT_GT(tool.Samples().size(), 5u);
  // Compared with the first sample and not with 1.3, because the start went through float screen
  // coordinates and need not come back exactly.
  for (const P3& p : tool.Samples()) EXPECT_NEAR(p.x, tool.Samples().front().x, 1e-9);
  // The ray from the eye at (1, -6, 5) towards (1.9, 1.4, 0) reaches x = 1.3 a third of the way
  // along, at a height of about 3.3. A stroke that had stayed on the face would end at 0.
  EXPECT_GT(tool.Samples().back().z, 0.1);  // off the face, on the locked plane
  EXPECT_EQ(tool.PlaneLock(), 0u);          // a commit ends the lock
  model::testing::ExpectSound(State());
}

TEST_F(FreehandFixture, AStrokeAcrossTwoFacesKeepsItsSampleOnTheSharedEdge) {
  Use(RectangleWithEdges(0, 0, 2, 1));
  {
    auto operation = model.BeginOperation("Split");
    ASSERT_TRUE(operation.has_value());
    model::FaceFill fill;
    fill.fill = true;
    ASSERT_TRUE(model.RootContext().AddEdge(*operation, {1, 0, 0}, {1, 1, 0}, std::nullopt, fill).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
    // This edit did not pass through the tool, so the view is bound again to let the stroke meet
    // both faces.
    ASSERT_TRUE(view.BindModel(model).has_value());
  }
  ASSERT_EQ(model.RootContext().Faces().size(), 2u);
  const ToolAnswer up = Stroke(Line({0.25, 0.4, 0}, {1.75, 0.62, 0}, 15));
  ASSERT_TRUE(up.has_value()) << up.error().message;
  ASSERT_TRUE(up->changeSet.has_value());
  ASSERT_EQ(tool.KeptIndices().size(), 1u);
  const P3 crossing = tool.Samples()[tool.KeptIndices().front()];
  // Exact, since the shared edge lies at x = 1; a sample merely near the edge would not do.
  EXPECT_EQ(crossing.x, 1.0);
  // The crossing is halfway along the stroke, 0.75 of 1.5 in x, so y is about 0.4 + 0.11 = 0.51.
  EXPECT_NEAR(crossing.y, 0.4 + 0.22 * 0.5, 0.02);
  // Reduced as far as it goes, the stroke keeps its ends and the crossing.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(Key(tool, ToolKey::Minus, kCtrl).has_value());
  // An open stroke can otherwise go down to one segment; the kept crossing adds a third point and
  // so raises the bound to two.
  EXPECT_EQ(tool.SegmentCount(), 2u);
  ASSERT_EQ(tool.LastCurvePoints().size(), 3u);
  EXPECT_EQ(tool.LastCurvePoints()[1], crossing);
  model::testing::ExpectSound(State());
}

TEST_F(FreehandFixture, APointerAboveTheHorizonAddsNoSampleAndASuspendDropsTheStroke) {
  // Looking level along +y: a pointer above the horizon meets the ground behind the eye.
  view.Camera() = model::Camera({1, -5, 1}, {1, 5, 1}, {0, 0, 1}, true, 45.0);
  const P3 start{1, 0, 0};
  ASSERT_TRUE(tool.OnPointerMove(Context(), 0, ScreenOf(start)).has_value());
  ASSERT_TRUE(tool.OnLeftButtonDown(Context(), 0, ScreenOf(start)).has_value());
  ASSERT_TRUE(tool.IsStroking());
  ASSERT_TRUE(tool.OnPointerMove(Context(), 0, ScreenOf({1.2, 0.5, 0})).has_value());
  ASSERT_EQ(tool.Samples().size(), 2u);
  // The camera looks level, so the horizon runs through the middle of the 400 pixel view, at 200,
  // and a y of 20 is well above it.
  const Screen sky{200, 20};
  const ToolAnswer moved = tool.OnPointerMove(Context(), 0, sky);
  ASSERT_TRUE(moved && moved->handled);
  // The move is still handled, because the stroke goes on, but it yields no point and leaves the
  // two samples and the one segment shown as they were.
  EXPECT_FALSE(moved->inputPoint.has_value());
  EXPECT_FALSE(tool.CurrentPoint().IsValid());
  EXPECT_EQ(tool.Samples().size(), 2u);
  EXPECT_EQ(tool.ValueText(), "1");

  // A temporary tool pushed over the stroke drops it; its release reaches no stroke.
  const std::uint64_t tableEnd = TableEnd();
  const std::string before = Dump(tableEnd);
  tool.Suspend(Context());
  EXPECT_FALSE(tool.IsStroking());
  EXPECT_FALSE(tool.WantsEveryPointerMove());
  EXPECT_TRUE(tool.Samples().empty());
  // The button was pressed before the suspend, so its release arrives with no stroke to finish: it
  // must go unhandled and commit nothing.
  const ToolAnswer up = tool.OnLeftButtonUp(Context(), 0, ScreenOf({1.2, 0.5, 0}));
  ASSERT_TRUE(up.has_value());
  EXPECT_FALSE(up->handled);
  EXPECT_EQ(Dump(tableEnd), before);
}

}  // namespace
}  // namespace tools
