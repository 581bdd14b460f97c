// The curve bend tool through the host on a 10 x 1 x 1 box group: typed angles and lengths, the
// vertices where the bend puts them, the slices of a segmented bend, and refused values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "BuiltInPluginFixture.h"

namespace {

using plugincontract::PluginToolEventKind;
using scripting_testing::AddMeshGroup;
using scripting_testing::BoxOf;
using scripting_testing::BuiltInPluginTest;
using Point = cgmath::Point3<double>;
constexpr double kPi = std::numbers::pi;

class CurveBendPluginTest : public BuiltInPluginTest {
 protected:
  void SetUp() override {
    BuiltInPluginTest::SetUp();
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    AddMeshGroup(builder, {BoxOf({0, 0, 0}, {10, 1, 1})});
    auto built = builder.Finish();
    ASSERT_TRUE(built.has_value());
    LoadBuiltIns(std::move(*built));
    ASSERT_TRUE(Selection().SelectOnly(Model().RootContext().Groups().at(0)).has_value());
    ASSERT_TRUE(pluginHost_->SetSurfaceOpen(*document_, "curve-bend", "@tool/bend", true, Limited(5000)));
    state_ = Tool("curve-bend", "bend", {Event(PluginToolEventKind::Activate)});
  }
  std::vector<Point> Vertices() {
    std::vector<Point> points;
    for (const model::Vertex& vertex : Model().RootContext().Groups().at(0).Definition().Entities().Vertices()) {
      points.push_back(vertex.Position());
    }
    return points;
  }
  /// Where the bend by `angle` (toward -y, the box's front) puts `p`, with `slices` straight
  /// slices or none.
  static Point Bent(const Point& p, double angle, int slices) {
    const double length = 10;
    const double radius = length / angle;
    // middle (5, 0, 0), xAxis (1, 0, 0), normal (0, -1, 0), zAxis (0, 0, -1)
    const double ox = p.x - 5;
    const double on = -p.y;
    const double oz = -p.z;
    const double along = ox / radius;
    double distance = radius - on;
    if (slices > 0) {
      const double step = angle / slices;
      const int k = std::clamp(static_cast<int>(std::floor((along + angle / 2) / step)), 0, slices - 1);
      const double chord = -angle / 2 + (k + 0.5) * step;
      distance = distance * std::cos(step / 2) / std::cos(along - chord);
    }
    const double cx = 5;
    const double cy = -radius;
    const double x = cx + distance * std::sin(along);
    const double y = cy + distance * std::cos(along);
    return {x, y, -oz};
  }
  /// Whether every vertex has a point of `expected` within 1e-9 and the counts agree.
  static void ExpectSamePoints(std::vector<Point> actual, std::vector<Point> expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (const Point& p : expected) {
      const auto near = std::find_if(actual.begin(), actual.end(),
                                     [&](const Point& q) { return cgmath::Length(p - q) < 1e-9; });
      ASSERT_NE(near, actual.end()) << p.x << " " << p.y << " " << p.z;
      actual.erase(near);
    }
  }
  std::optional<plugincontract::PluginToolState> state_;
};

TEST_F(CurveBendPluginTest, ATypedQuarterTurnPutsEachSliceVertexOnItsChord) {
  ASSERT_TRUE(state_);
  EXPECT_EQ(state_->status, "Click and move to bend, or type an angle. Press Enter or double-click to apply.");
  EXPECT_EQ(state_->measurementLabel, "Angle");
  EXPECT_EQ(state_->measurement, "0.0°");
  const std::string before = Dump();
  auto state = Tool("curve-bend", "bend", {Typed("90")});
  EXPECT_EQ(state->measurement, "90.0°");
  state = Tool("curve-bend", "bend", {Key("enter")});
  EXPECT_EQ(Model().GetUndoName(), "Bend");
  EXPECT_EQ(Invalid(), std::nullopt);
  EXPECT_EQ(state->measurement, "0.0°") << "set up again with no bend";
  std::vector<Point> expected;
  for (int i = 0; i <= 24; ++i) {
    for (const double y : {0.0, 1.0}) {
      for (const double z : {0.0, 1.0}) expected.push_back(Bent({10.0 * i / 24, y, z}, kPi / 2, 24));
    }
  }
  ExpectSamePoints(Vertices(), expected);
  EXPECT_EQ(Model().RootContext().Groups().at(0).Definition().Entities().Faces().size(), 2u + 4u * 24u)
      << "23 planes slice the sides; no face is left across the box";
  EXPECT_EQ(Model().RootContext().Groups().size(), 1u) << "the cutting squares are gone";
  ExpectOneUndoRestores(before);
}

TEST_F(CurveBendPluginTest, ATrueCurveMovesOnlyTheSliceVertices) {
  const Widgets options = Draw("curve-bend", "@tool/bend");
  ASSERT_NE(Find(options, "Segmented"), nullptr);
  (void)Draw("curve-bend", "@tool/bend", {Set(options, "Segmented", false)});
  Tool("curve-bend", "bend", {Typed("4s"), Typed("180deg"), Key("enter")});
  std::vector<Point> expected;
  for (int i = 0; i <= 4; ++i) {
    for (const double y : {0.0, 1.0}) {
      for (const double z : {0.0, 1.0}) expected.push_back(Bent({10.0 * i / 4, y, z}, kPi, 0));
    }
  }
  ExpectSamePoints(Vertices(), expected);
  EXPECT_EQ(Invalid(), std::nullopt);
  EXPECT_EQ(Outcome(*document_, "plenora.activeModel.entities.at(0).entities.ofType('Edge').filter((e) => e.soft && "
                                 "e.smooth).length"),
            "12\n");
}

// Typed values: the largest length and beyond give a full circle, 400 is refused, and text that
// is neither an angle nor a length shows the message.
TEST_F(CurveBendPluginTest, TypedValues) {
  struct Row {
    const char* text;
    const char* measurement;
    const char* message;
  };
  const Row rows[] = {
      {"90", "90.0°", nullptr},         {"45,5°", "45.5°", nullptr},   {"400", "45.5°", "Can't bend by \"400\""},
      {"0", "45.5°", "Can't bend by \"0\""}, {"20m", "360.0°", nullptr}, {"abc", "360.0°", "Can't bend by \"abc\""},
      {"1.5m", "169.6°", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    (void)TakeNotices();
    const auto state = Tool("curve-bend", "bend", {Typed(row.text)});
    ASSERT_TRUE(state);
    EXPECT_EQ(state->measurement, row.measurement);
    EXPECT_EQ(TakeNotices(), row.message == nullptr ? std::vector<std::string>{} : std::vector<std::string>{row.message});
  }
  const Widgets options = Draw("curve-bend", "@tool/bend");
  ASSERT_NE(Find(options, "Radius"), nullptr);
  // 1.5 m of the largest amount 10 / pi bends by 0.3 pi^2 radians: a radius of 10 / (0.3 pi^2).
  EXPECT_EQ(Find(options, "Radius")->text, "3.377 m");
}

// The largest amount closes the box into a full ring: both ends land in the same place.
TEST_F(CurveBendPluginTest, TheLargestAmountBendsAFullCircle) {
  Tool("curve-bend", "bend", {Typed("360"), Key("enter")});
  EXPECT_EQ(Model().GetUndoName(), "Bend");
  const Point start = Bent({0, 0, 0}, 2 * kPi, 24);
  const Point end = Bent({10, 0, 0}, 2 * kPi, 24);
  EXPECT_LT(cgmath::Length(start - end), 1e-9);
  int atStart = 0;
  for (const Point& p : Vertices()) atStart += cgmath::Length(p - start) < 1e-9 ? 1 : 0;
  EXPECT_EQ(atStart, 2);
}

// A bend cut by the run's time limit inside its operation leaves the model exactly as it was,
// shows the limit's notice rather than a bend error, and the restarted tool bends the box on the
// next try.
TEST_F(CurveBendPluginTest, ABendCutByTheTimeLimitIsRolledBack) {
  Tool("curve-bend", "bend", {Typed("360s"), Typed("90")});
  const std::string before = Dump();
  const auto undoBefore = Model().GetUndoName();
  (void)TakeNotices();
  Tool("curve-bend", "bend", {Key("enter")}, 1);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Model().GetUndoName(), undoBefore);
  EXPECT_EQ(Invalid(), std::nullopt);
  EXPECT_EQ(TakeNotices(),
            std::vector<std::string>{"Curve Bend: Script stopped: it ran longer than its 0.001 s time limit\n"
                                     "The plugin was restarted, so its earlier state is gone"});
  Tool("curve-bend", "bend", {Event(PluginToolEventKind::Activate), Typed("90"), Key("enter")});
  EXPECT_EQ(Model().GetUndoName(), "Bend");
  EXPECT_NE(Dump(), before);
  EXPECT_EQ(Invalid(), std::nullopt);
  ExpectOneUndoRestores(before);
}

// Clicking elsewhere with no bend picks nothing and leaves no setup.
TEST_F(CurveBendPluginTest, ClickingEmptySpaceClearsTheSetup) {
  plugincontract::PluginToolEvent release = Event(PluginToolEventKind::Up);
  const auto state = Tool("curve-bend", "bend", {release});
  EXPECT_EQ(state->status, "Click a group or component to bend it.");
  EXPECT_EQ(state->measurement, "");
  EXPECT_TRUE(Selection().Elements().empty());
  EXPECT_EQ(Texts(Draw("curve-bend", "@tool/bend")), std::vector<std::string>{"Click a group or component to bend it."});
}

}  // namespace

namespace {

// A box at the bottom of 3,000 nested groups: setting up, the preview and the bend walk every
// level without running out of the engine's stack.
TEST_F(BuiltInPluginTest, CurveBendWalksDeepNesting) {
  constexpr int kLevels = 3000;
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  model::ComponentDefinition inner = builder.AddDefinition("", {});
  scripting_testing::AddMesh(builder, inner.Entities(), BoxOf({0, 0, 0}, {10, 1, 1}));
  for (int level = 1; level < kLevels; ++level) {
    const model::ComponentDefinition outer = builder.AddDefinition("", {});
    builder.AddGroup(outer.Entities(), "", inner, cgmath::Affine3<double>{}, std::nullopt, model::Visibility::Visible);
    inner = outer;
  }
  builder.AddGroup(builder.RootContext(), "", inner, cgmath::Affine3<double>{}, std::nullopt,
                   model::Visibility::Visible);
  auto built = builder.Finish();
  ASSERT_TRUE(built.has_value());
  LoadBuiltIns(std::move(*built));
  ASSERT_TRUE(Selection().SelectOnly(Model().RootContext().Groups().at(0)).has_value());
  auto state = Tool("curve-bend", "bend", {Event(PluginToolEventKind::Activate), Typed("90")});
  ASSERT_TRUE(state);
  EXPECT_EQ(state->measurement, "90.0°");
  // The preview cuts the four edges along the box at the 23 planes; the other eight stay whole.
  std::size_t pieces = 0;
  for (const plugincontract::PluginToolShape& shape : state->shapes) {
    if (shape.color.r == 0.5f && shape.color.g == 0.0f) pieces += shape.points.size() / 2;
  }
  EXPECT_EQ(pieces, 4u * 24u + 8u);
  state = Tool("curve-bend", "bend", {Key("enter")});
  EXPECT_EQ(Model().GetUndoName(), "Bend");
  EXPECT_EQ(Invalid(), std::nullopt);
}

// A full circle sends the front of a box exactly as deep as the circle's radius to the circle's
// centre, where its slices' edges along the box would shrink to points. The model refuses the
// move inside the bend, the tool says why, and the model is as it was.
TEST_F(BuiltInPluginTest, ABendTheModelRefusesSaysWhyAndLeavesTheModelAsItWas) {
  constexpr double kRadius = 10 / (2 * kPi);
  model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
  scripting_testing::AddMeshGroup(builder, {BoxOf({0, -kRadius, 0}, {10, 1, 1})});
  auto built = builder.Finish();
  ASSERT_TRUE(built.has_value());
  LoadBuiltIns(std::move(*built));
  ASSERT_TRUE(Selection().SelectOnly(Model().RootContext().Groups().at(0)).has_value());
  ASSERT_TRUE(pluginHost_->SetSurfaceOpen(*document_, "curve-bend", "@tool/bend", true, Limited(5000)));
  auto state = Tool("curve-bend", "bend", {Event(PluginToolEventKind::Activate), Typed("360")});
  ASSERT_TRUE(state);
  EXPECT_EQ(state->measurement, "360.0°");
  const std::string before = Dump();
  const auto undoBefore = Model().GetUndoName();
  (void)TakeNotices();
  state = Tool("curve-bend", "bend", {Key("enter")});
  EXPECT_EQ(TakeNotices(), std::vector<std::string>{"Can't bend it: move would collapse an edge"});
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Model().GetUndoName(), undoBefore);
  EXPECT_EQ(Invalid(), std::nullopt);
  // The box is still set up, and a bend the model accepts works and undoes.
  state = Tool("curve-bend", "bend", {Typed("90"), Key("enter")});
  EXPECT_EQ(Model().GetUndoName(), "Bend");
  EXPECT_EQ(Invalid(), std::nullopt);
  ExpectOneUndoRestores(before);
}

}  // namespace
