// Soften Edges and the edge flags: fold angles of a cylinder and of a hole stored like its
// outer loop, the panel's changes sharing one step, and what starts a new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "application/EdgeCommands.h"
#include "application/support/GeometryCommandSupport.h"
#include "model/ModelBuilder.h"

namespace application::testing {
namespace {

// Starts with a closed prism of 24 sides whose edges are all selected. Neighbouring sides meet at
// 360 / 24 = 15 degrees and a side meets a cap at 90, so the angles passed to Panel decide which
// group of edges softens.
class SoftenCommand : public GeometryFixture {
 protected:
  void SetUp() override {
    AddMesh(model::solid_testing::PrismMesh(1.0, 2.0, 24));
    Select(RootEdges());
  }

  /// Vertical sides and rims of the cylinder.
  bool IsSide(const model::Edge& edge) {
    // Rim edges lie in a horizontal plane and have equal z at both ends; the tolerance absorbs
    // rounding.
    return std::abs(edge.Start().Position().z - edge.End().Position().z) > 1e-9;
  }

  // The context is new for each call, but state and edit belong to the fixture and live on between
  // calls, which is what lets successive changes share one undo step.
  std::expected<void, document::DocumentError> Panel(double angle, bool smooth) {
    CommandContext context = Context();
    return state.SoftenEdges(SoftenEdgesAction{angle, smooth, false}, edit, context, host);
  }
};

TEST_F(SoftenCommand, SoftensTheSidesOfACylinderAndKeepsTheRimsHard) {
  // 20 lies between the two fold angles of the prism, 15 and 90, so the sides qualify and the rims
  // do not.
  ASSERT_TRUE(Panel(20.0, true).has_value());
  int sides = 0;
  for (const model::Edge& edge : RootEdges()) {
    const bool side = IsSide(edge);
    // The bool adds 1 for a side and 0 for a rim edge. Without this count the test could pass on a
    // model in which IsSide matched nothing.
    sides += side;
    EXPECT_EQ(edge.IsSoft(), side);
    EXPECT_EQ(edge.IsSmooth(), side);
  }
  EXPECT_EQ(sides, 24);
  EXPECT_EQ(Model().GetUndoName(), "Soften Edges");
  EXPECT_FALSE(outcome.committed);  // the panel reports no commit
  const std::vector<model::Edge> edges = RootEdges();
  for (const auto& angle : EdgeFoldAngles(Root(), edges)) {
    ASSERT_TRUE(angle.has_value());
    EXPECT_TRUE(std::abs(*angle - 15.0) < 1e-9 || std::abs(*angle - 90.0) < 1e-9) << *angle;
  }
}

TEST_F(SoftenCommand, FivePanelChangesAreOneStepThatUndoesToTheStart) {
  const std::string before = Dump();
  const std::uint64_t steps = Model().GetUndoCount();
  // At 95 degrees even the 90-degree rims qualify, and at 10 not even the 15-degree sides do. The
  // last change therefore has to take back flags set by earlier ones within the same step.
  const std::pair<double, bool> changes[] = {{20, true}, {20, false}, {95, false}, {95, true}, {10, false}};
  for (const auto& [angle, smooth] : changes) ASSERT_TRUE(Panel(angle, smooth).has_value());
  EXPECT_EQ(Model().GetUndoCount(), steps + 1);
  for (const model::Edge& edge : RootEdges()) EXPECT_FALSE(edge.IsSoft());  // 10° softens nothing
  // One undo must skip all the intermediate settings and reach the state before the first change.
  ASSERT_TRUE(Model().Undo().has_value());
  EXPECT_EQ(Dump(), before);
}

TEST_F(SoftenCommand, WhatHappensBetweenTwoChangesDecidesTheSteps) {
  struct Case {
    const char* name;
    int between;  // 0 nothing, 1 undo, 2 undo and redo, 3 another edit, 4 another selection,
                  // 5 the edit state reset (as at shutdown)
    std::uint64_t newSteps;
  };
  // newSteps is the net growth of the undo count. After an undo the first change is gone and the
  // second adds one, giving 1; after undo and redo the first is back but can't be extended, giving
  // 2; another edit stands as its own step between the two changes, giving 3.
  const Case cases[] = {{"nothing", 0, 1}, {"undo", 1, 1}, {"undo and redo", 2, 2}, {"another edit", 3, 3},
                        {"another selection", 4, 2}, {"reset", 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    while (Model().GetUndoCount() > 1) ASSERT_TRUE(Model().Undo().has_value());
    // Selecting again for each row matters because the "another selection" row leaves just one
    // edge selected.
    Select(RootEdges());
    const std::uint64_t steps = Model().GetUndoCount();
    ASSERT_TRUE(Panel(20, true).has_value());
    if (c.between == 1 || c.between == 2) ASSERT_TRUE(Model().Undo().has_value());
    if (c.between == 2) ASSERT_TRUE(Model().Redo().has_value());
    if (c.between == 3) {
      CommandContext context = Context();
      // The sides are soft from the Panel call before, so this has something to change and really
      // records a step in between.
      ASSERT_TRUE(state.SetEdgeFlags(SetEdgesSoftAction{false, std::nullopt}, edit, context, host).has_value());
      EXPECT_EQ(Model().GetUndoName(), "Unsoften Edges");
    }
    if (c.between == 4) {
      const std::vector<model::Edge> edges = RootEdges();
      // The edge picked is a side, with a fold of 15, so the 30-degree change that follows still
      // alters it and can record a step.
      Select(std::vector{*std::find_if(edges.begin(), edges.end(), [&](const model::Edge& e) { return IsSide(e); })});
    }
    // The model and the selection stay as they are; losing the remembered edit state is enough to
    // end the shared step.
    if (c.between == 5) state.Reset();
    ASSERT_TRUE(Panel(30, false).has_value());  // every side loses its smoothing
    EXPECT_EQ(Model().GetUndoCount(), steps + c.newSteps);
    EXPECT_EQ(Model().GetUndoName(), "Soften Edges");
  }
}

TEST_F(SoftenCommand, EdgeFlagsNameTheirStepAndNothingToChangeRecordsNothing) {
  struct Case {
    std::optional<bool> soft;
    std::optional<bool> smooth;
    std::optional<std::string> step;  // none: no step
  };
  // The rows run one after another on the same edges, so their order matters. The fourth clears
  // what the first two set, and the fifth repeats it with nothing left to change. When both flags
  // are given, the step takes its name from the soft flag.
  const Case cases[] = {{true, std::nullopt, "Soften Edges"},
                        {std::nullopt, true, "Smooth Edges"},
                        {std::nullopt, std::nullopt, std::nullopt},
                        {false, false, "Unsoften Edges"},
                        {false, false, std::nullopt}};
  for (const Case& c : cases) {
    const std::uint64_t steps = Model().GetUndoCount();
    CommandContext context = Context();
    // A request that changes nothing still succeeds; it shows only in the undo count, which then
    // stays the same.
    ASSERT_TRUE(state.SetEdgeFlags(SetEdgesSoftAction{c.soft, c.smooth}, edit, context, host).has_value());
    EXPECT_EQ(Model().GetUndoCount(), steps + (c.step ? 1 : 0));
    if (c.step) EXPECT_EQ(Model().GetUndoName(), *c.step);
    for (const model::Edge& edge : RootEdges()) {
      // A flag left empty in the request is not compared, since the row makes no claim about it.
      if (c.soft) EXPECT_EQ(edge.IsSoft(), *c.soft);
      if (c.smooth) EXPECT_EQ(edge.IsSmooth(), *c.smooth);
    }
  }
  // The last rows cleared both flags on all root edges, so there is nothing left to offer.
  auto offered = HasSoftOrSmoothEdges(edit);
  ASSERT_TRUE(offered.has_value());
  EXPECT_FALSE(*offered);
}

/// A square face with a square hole filled by a coplanar face; the hole's loop stored in
/// either direction.
TEST(SoftenHole, HoleEdgesFoldByZeroWhicheverWayTheHoleRuns) {
  for (const model::UseDirection holeDirection : {model::UseDirection::Reversed, model::UseDirection::Forward}) {
    model::ModelBuilder builder(model::LengthUnit::Metres, 0, 0, 0, model::ContextReservation{});
    const model::Entities root = builder.RootContext();
    // Makes a loop either from new vertices and edges through points or, when shared is given,
    // from existing edges with points ignored. Sharing the edges is what joins two faces along
    // them.
    auto loop = [&](const std::vector<Point>& points, model::UseDirection direction, std::vector<model::Edge>* made,
                    const std::vector<model::Edge>* shared) {
      std::vector<model::Edge> edges;
      if (shared) {
        edges = *shared;
      } else {
        std::vector<model::Vertex> vertices;
        for (const Point& p : points) vertices.push_back(builder.AddVertex(root, p));
        // The modulo closes the ring: with four points the last edge runs from vertex 3 back to
        // vertex 0.
        for (std::size_t i = 0; i < vertices.size(); ++i) {
          edges.push_back(builder.AddEdge(root, vertices[i], vertices[(i + 1) % vertices.size()], std::nullopt, {}));
        }
      }
      // Going round backwards needs the edges in opposite order as well as reversed uses. Edges e0
      // to e3 become e3, e2, e1, e0, where e3 reversed runs from vertex 0 to 3 and e2 reversed
      // from 3 to 2, so the uses still join end to start.
      if (direction == model::UseDirection::Reversed) std::reverse(edges.begin(), edges.end());
      std::vector<model::EdgeUse> uses;
      for (const model::Edge& edge : edges) uses.push_back(builder.AddEdgeUse(root, edge, direction));
      // The caller gets the edges in the order the loop stores them, which is backwards for a
      // Reversed loop.
      if (made) *made = edges;
      return builder.AddLoop(root, uses);
    };
    std::vector<model::Edge> holeEdges;
    const model::Loop outer = loop({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}, model::UseDirection::Forward, nullptr, nullptr);
    // The hole's points turn the same way as those of the outer loop, so Forward stores it like
    // the outer loop and Reversed stores it the opposite way.
    const model::Loop hole = loop({{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}}, holeDirection, &holeEdges, nullptr);
    // Restores the order in which the edges were made. The filling uses them Forward, and in the
    // backward order those uses would not join end to start.
    if (holeDirection == model::UseDirection::Reversed) std::reverse(holeEdges.begin(), holeEdges.end());
    builder.AddFace(root, std::vector{outer, hole}, std::nullopt, model::Visibility::Visible, std::nullopt);
    // Built on the hole's own edges, so each of them borders both the outer face and the filling.
    const model::Loop filling = loop({}, model::UseDirection::Forward, nullptr, &holeEdges);
    builder.AddFace(root, std::vector{filling}, std::nullopt, model::Visibility::Visible, std::nullopt);
    auto finished = builder.Finish();
    ASSERT_TRUE(finished.has_value()) << finished.error().message;
    model::Model model = std::move(*finished);

    for (const auto& angle : EdgeFoldAngles(model.RootContext(), holeEdges)) {
      ASSERT_TRUE(angle.has_value());
      // Both faces lie in z = 0, so the fold is 0 for either storage; 180 would mean that one
      // normal had been taken as flipped.
      EXPECT_NEAR(*angle, 0.0, 1e-9);
    }
    const std::vector<model::DrawingElement> selected(holeEdges.begin(), holeEdges.end());
    ASSERT_TRUE(SoftenSelectedEdges(model, model.RootContext(), selected, SoftenEdgesAction{20, true, true}, std::nullopt));
    for (const model::Edge& edge : holeEdges) EXPECT_TRUE(edge.IsSoft() && edge.IsSmooth());
  }
}

}  // namespace
}  // namespace application::testing
