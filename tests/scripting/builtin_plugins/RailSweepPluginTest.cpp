// The rail sweep tool through the host: picks by clicks, the sweep's volume for one profile and
// for a wider end, outward faces whichever way the profiles run, the messages and typed sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltInPluginFixture.h"

namespace {

using plugincontract::PluginToolEventKind;
using scripting_testing::BuiltInPluginTest;
using scripting_testing::TestMesh;
using Point = cgmath::Point3<double>;

// Compared as a whole string, so any change to the tool's wording has to be made here too.
constexpr const char* kReady = "Press Enter or double-click to add the sweep. Type a number of sections like 24s.";

// Each test calls PickAll first, which builds a model, loads it and leaves the tool's state after
// the last pick in state_. The tests then press Enter or type through Tool and read the result
// back with Volume, Dump or Outcome.
class RailSweepPluginTest : public BuiltInPluginTest {
 protected:
  // Filled by position, so the field order matters. A non-empty `end` wins over `openEnd`; with
  // both empty, PickAll presses Enter to sweep the start profile alone.
  struct Scene {
    std::vector<Point> start;  ///< a face's corners
    std::vector<Point> end;    ///< a face's corners, or none for a single-profile sweep
    std::vector<Point> rail1;
    std::vector<Point> rail2;
    std::vector<Point> openEnd;  ///< an open end profile instead of `end`
  };
  /// Loads the scene and picks the profiles and rails by clicks.
  void PickAll(const Scene& scene) {
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    const model::Entities root = builder.RootContext();
    // One polygon through the corners in the order given, so reversing the list turns the face
    // round.
    const auto face = [&](const std::vector<Point>& corners) {
      TestMesh mesh{corners, {{}}};
      for (std::uint32_t i = 0; i < corners.size(); ++i) mesh.polygons[0].push_back(i);
      return scripting_testing::AddMesh(builder, root, mesh).at(0);
    };
    // Needs at least two points. Returns only the first edge, so one click on it stands for
    // picking the whole chain.
    const auto chain = [&](const std::vector<Point>& points) {
      std::vector<model::Vertex> vertices;
      for (const Point& p : points) vertices.push_back(builder.AddVertex(root, p));
      model::Edge first = builder.AddEdge(root, vertices[0], vertices[1], std::nullopt, {});
      for (std::size_t i = 1; i + 1 < vertices.size(); ++i) builder.AddEdge(root, vertices[i], vertices[i + 1], std::nullopt, {});
      return first;
    };
    const model::Face start = face(scene.start);
    std::optional<model::Face> end;
    std::optional<model::Edge> openEnd;
    if (!scene.end.empty()) end = face(scene.end);
    if (!scene.openEnd.empty()) openEnd = chain(scene.openEnd);
    const model::Edge rail1 = chain(scene.rail1);
    const model::Edge rail2 = chain(scene.rail2);
    auto built = builder.Finish();
    // A failed ASSERT leaves only this helper, not the calling test, so state_ may still be empty
    // when the test goes on.
    ASSERT_TRUE(built.has_value()) << built.error().message;
    LoadBuiltIns(std::move(*built));
    ASSERT_TRUE(pluginHost_->SetSurfaceOpen(*document_, "rail-sweep", "@tool/rail-sweep", true, Limited(5000)));
    auto state = Tool("rail-sweep", "rail-sweep", {Event(PluginToolEventKind::Activate)});
    EXPECT_EQ(state->status, "Click the start profile: a face, curve or chain of edges.");
    state = Tool("rail-sweep", "rail-sweep", {Release(start)});
    EXPECT_EQ(state->status,
              "Click the end profile, or click the start profile again or press Enter to sweep one profile.");
    // The end profile step is passed in one of three ways: a face, the first edge of an open
    // chain, or Enter for none.
    std::vector<plugincontract::PluginToolEvent> next;
    if (end) next.push_back(Release(*end));
    else if (openEnd) next.push_back(Release(*openEnd));
    else next.push_back(Key("enter"));
    state = Tool("rail-sweep", "rail-sweep", next);
    EXPECT_EQ(state->status, "Click rail 1: a curve or chain of edges.");
    // Both rails go in one batch, so only the state after the second pick is kept.
    state_ = Tool("rail-sweep", "rail-sweep", {Release(rail1), Release(rail2)});
  }
  // Reads the first selected entity, so it relies on the tool selecting what it made. std::stod
  // ignores the newline after the number and throws if the console printed no number.
  double Volume() { return std::stod(Outcome(*document_, "plenora.activeModel.selection.at(0).volume")); }
  std::optional<plugincontract::PluginToolState> state_;
};

// A unit square in the plane y = 0; the rails start at its two lower corners and run 2 m along y.
const std::vector<Point> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
const std::vector<Point> kRail1 = {{0, 0, 0}, {0, 2, 0}};
const std::vector<Point> kRail2 = {{1, 0, 0}, {1, 2, 0}};

TEST_F(RailSweepPluginTest, OneProfileAlongTwoParallelRails) {
  PickAll({kSquare, {}, kRail1, kRail2, {}});
  ASSERT_TRUE(state_);
  EXPECT_EQ(state_->status, kReady);
  EXPECT_EQ(state_->measurementLabel, "Sections");
  EXPECT_EQ(state_->measurement, "1");
  const Widgets options = Draw("rail-sweep", "@tool/rail-sweep");
  EXPECT_EQ(Find(options, "End")->text, "Same as start");
  EXPECT_EQ(Find(options, "Rail 2")->text, "Picked");
  // Taken after the picks, so the undo check covers just the step that Enter makes.
  const std::string before = Dump();
  Tool("rail-sweep", "rail-sweep", {Key("enter")});
  EXPECT_EQ(Model().GetUndoName(), "Rail Sweep");
  EXPECT_EQ(Invalid(), std::nullopt);
  // Area 1 swept along 2 m.
  EXPECT_NEAR(Volume(), 2, 1e-9);
  ExpectOneUndoRestores(before);
}

// The end square twice as wide gives a square frustum of volume 2/3 (1 + 4 + 2); drawn either
// way round, the faces still point outward.
TEST_F(RailSweepPluginTest, AWiderEndMakesAFrustumFacingOutEitherWay) {
  // Areas 1 and 4 at a distance of 2 give 2/3 x (1 + 4 + sqrt(1 x 4)) = 14/3.
  const std::vector<Point> wide = {{0, 2, 0}, {2, 2, 0}, {2, 2, 2}, {0, 2, 2}};
  const std::vector<Point> rail2 = {{1, 0, 0}, {2, 2, 0}};
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    std::vector<Point> start = kSquare;
    std::vector<Point> end = wide;
    std::vector<Point> rail = rail2;
    // Only the start profile and rail 2 are turned round, so the two profiles run in opposite
    // directions, and so do the two rails.
    if (reversed) {
      std::reverse(start.begin(), start.end());
      std::reverse(rail.begin(), rail.end());
    }
    PickAll({start, end, kRail1, rail, {}});
    ASSERT_EQ(state_->status, kReady);
    Tool("rail-sweep", "rail-sweep", {Key("enter")});
    EXPECT_EQ(Invalid(), std::nullopt);
    EXPECT_NEAR(Volume(), 2.0 / 3.0 * 7.0, 1e-9);
  }
}

TEST_F(RailSweepPluginTest, SweepsThatCannotBeMadeSayWhy) {
  // Rail 2 starts at y = 0.5, half a metre off the start profile's plane.
  PickAll({kSquare, {}, kRail1, {{1, 0.5, 0}, {1, 2, 0}}, {}});
  EXPECT_EQ(state_->status, "Rail 2 doesn't touch the start profile. Press Escape to start over.");
  EXPECT_EQ(Texts(Draw("rail-sweep", "@tool/rail-sweep")),
            std::vector<std::string>{"Rail 2 doesn't touch the start profile."});
  EXPECT_TRUE(Find(Draw("rail-sweep", "@tool/rail-sweep"), "Sweep")->disabled);
  // Three points make an open chain of two edges, against the closed square.
  PickAll({kSquare, {}, kRail1, kRail2, {{0, 2, 0}, {1, 2, 0}, {1, 2, 1}}});
  EXPECT_EQ(state_->status, "Both profiles must be closed, or both open. Press Escape to start over.");
  // Enter with unusable picks must leave the model as it was.
  const std::string before = Dump();
  Tool("rail-sweep", "rail-sweep", {Key("enter")});
  EXPECT_EQ(Dump(), before);
  const auto state = Tool("rail-sweep", "rail-sweep", {Event(PluginToolEventKind::Cancel)});
  EXPECT_EQ(state->status, "Click the start profile: a face, curve or chain of edges.");
}

TEST_F(RailSweepPluginTest, TypedSections) {
  PickAll({kSquare, {}, kRail1, kRail2, {}});
  struct Row {
    const char* text;
    const char* measurement;
    const char* message;
  };
  // The rows share one tool session, so order matters: 5000 is cut to 1000 without a notice, and
  // "abc" then keeps that 1000. "7 S" shows that a space and a capital are accepted.
  const Row rows[] = {{"24s", "24", nullptr},
                      {"5000", "1000", nullptr},
                      {"abc", "1000", "Can't use \"abc\" as a number of sections"},
                      {"7 S", "7", nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    (void)TakeNotices();
    const auto state = Tool("rail-sweep", "rail-sweep", {Typed(row.text)});
    EXPECT_EQ(state->measurement, row.measurement);
    EXPECT_EQ(TakeNotices(), row.message == nullptr ? std::vector<std::string>{} : std::vector<std::string>{row.message});
  }
  // The count and Enter arrive in one batch, so the typed value must take effect before the sweep
  // is made.
  Tool("rail-sweep", "rail-sweep", {Typed("1000"), Key("enter")});
  EXPECT_NEAR(Volume(), 2, 1e-9);
  EXPECT_EQ(Invalid(), std::nullopt);
  // Four sides x 1000 sections + 2 end caps = 4002 faces; the flat strips are not merged.
  EXPECT_EQ(Outcome(*document_, "plenora.activeModel.selection.at(0).entities.ofType('Face').length"), "4002\n");
}

}  // namespace
