// The Sweep tool on a small square profile facing along x, beside free edge runs, loops, a
// path face and path groups: tracing (orientation, runs, branches, cutting back, closing,
// the edge bound, Backspace), preselected paths and their refusals, the resolution kept while
// nothing changes, and commits that undo exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/Sweep.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/BuilderSupport.h"
#include "model/support/EditSupport.h"
#include "tools/SweepTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;

// Compared with the tool's message in full, so any change of wording there must be made here too.
// The same text answers two cases below: a path that would have to choose between edges, and a
// trace that would grow past 4095 edges.
constexpr std::string_view kBranchNotice = "Touch the next connected edge; choose branches explicitly.";
constexpr std::string_view kClosedNotice = "The path is closed. Click to finish or trace backward to shorten it.";
constexpr std::string_view kDisconnected = "Select one connected path without disconnected edges.";
constexpr std::string_view kOnePathFace = "Select one path face, optionally with its boundary edges.";
constexpr std::string_view kNotEdges =
    "Select path edges, one path face, or one edge-only path group. Clear the selection to trace a path.";

// Handles to what Build puts in the model. Build fills them while the builder is still at work,
// and the tests go on using them with the finished model.
struct Built {
  model::Face profile;
  model::Face pathFace;
  /// t0 (0.5, 0, 0.5) to t3 (2, 0, 0.5) along x; the first edge is stored from t1 to t0.
  std::vector<model::Edge> run;
  /// From t3: on along x, and off along y.
  model::Edge onward, aside;
  /// A square loop in z = 0.5 beyond y = -1, from (0.5, -1).
  std::vector<model::Edge> loop;
  /// A loop whose first listed edge at its start leaves parallel to the profile.
  std::vector<model::Edge> sideways;
  // From the far end of onward to (3, 0, 0.5). It is joined to the run only through onward, so
  // reaching it from the run means passing t3, where two edges go on.
  model::Edge farEdge;
  model::Group pathGroup, faceGroup, emptyGroup;
  /// In the profile's plane x = 0: a chain whose ends are 1 and 1.5 from the profile's
  /// centroid, and a square loop whose corners are all √2 from it.
  std::vector<model::Edge> inPlaneChain, inPlaneLoop;
};

// Makes all the vertices first and then joins neighbours, so edge i runs from point i to point i +
// 1 and the edges come back in walking order. Closing adds one more edge from the last point to
// the first: 4 points give 3 edges open and 4 closed. A closed chain needs at least one point.
std::vector<model::Edge> Chain(model::ModelBuilder& b, const model::Entities& context, const std::vector<P3>& points,
                               bool closed) {
  std::vector<model::Vertex> vs;
  for (const P3& p : points) vs.push_back(b.AddVertex(context, p));
  std::vector<model::Edge> edges;
  // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an empty
  // list.
  for (std::size_t i = 0; i + 1 < vs.size(); ++i) {
    edges.push_back(b.AddEdge(context, vs[i], vs[i + 1], std::nullopt, {}));
  }
  if (closed) edges.push_back(b.AddEdge(context, vs.back(), vs.front(), std::nullopt, {}));
  return edges;
}

// Every edge use can be Forward because a closed Chain stores its edges head to tail. The order of
// the points therefore sets the winding of the face.
model::Face Polygon(model::ModelBuilder& b, const model::Entities& context, const std::vector<P3>& points) {
  const std::vector<model::Edge> edges = Chain(b, context, points, true);
  std::vector<model::EdgeUse> uses;
  for (const model::Edge& edge : edges) uses.push_back(b.AddEdgeUse(context, edge, model::UseDirection::Forward));
  const model::Loop loop = b.AddLoop(context, uses);
  return b.AddFace(context, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible,
                   std::nullopt);
}

// Fills s as a side effect and returns the model that its handles belong to. Vertices are made in
// the order written, and one test relies on that order to settle a tie.
model::Model Build(Built& s) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  // A 0.2 square in the plane x = 0 with its centroid at (0, 0, 0.5). The plane and the centroid
  // decide where a path starts, so moving the square changes the starts the tests expect.
  s.profile = Polygon(b, root, {{0, -0.1, 0.4}, {0, 0.1, 0.4}, {0, 0.1, 0.6}, {0, -0.1, 0.6}});
  {
    const model::Vertex t0 = b.AddVertex(root, {0.5, 0, 0.5});
    const model::Vertex t1 = b.AddVertex(root, {1, 0, 0.5});
    const model::Vertex t2 = b.AddVertex(root, {1.5, 0, 0.5});
    const model::Vertex t3 = b.AddVertex(root, {2, 0, 0.5});
    // At t1 and t2 just two edges meet, so a trace can run on through them. Once onward and aside
    // are added, three meet at t3 and it has to stop there.
    s.run = {b.AddEdge(root, t1, t0, std::nullopt, {}), b.AddEdge(root, t1, t2, std::nullopt, {}),
             b.AddEdge(root, t2, t3, std::nullopt, {})};
    const model::Vertex t4 = b.AddVertex(root, {2.5, 0, 0.5});
    s.onward = b.AddEdge(root, t3, t4, std::nullopt, {});
    s.aside = b.AddEdge(root, t3, b.AddVertex(root, {2, 0.5, 0.5}), std::nullopt, {});
    s.farEdge = b.AddEdge(root, t4, b.AddVertex(root, {3, 0, 0.5}), std::nullopt, {});
  }
  s.loop = Chain(b, root, {{0.5, -1, 0.5}, {1.5, -1, 0.5}, {1.5, -2, 0.5}, {0.5, -2, 0.5}}, true);
  // The start (0.5, 3, 0.5) has two edges: the first listed, along y and so parallel to the
  // profile's plane, and the closing edge, along x. Only a walk that sets out by the closing edge
  // can be swept.
  s.sideways = Chain(b, root, {{0.5, 3, 0.5}, {0.5, 3.5, 0.5}, {1.5, 3.5, 0.5}, {1.5, 3, 0.5}}, true);
  // Both ends lie in the plane x = 0, so their plane distances tie at 0. The farther end is made
  // first, so a start chosen by vertex order alone would give 1.5 and not 1. The middle point
  // stands out to x = 0.5, which keeps both edges from being parallel to the plane.
  s.inPlaneChain = Chain(b, root, {{0, 1.5, 0.5}, {0.5, 1.25, 0.5}, {0, 1, 0.5}}, false);
  // Each corner is 1 away in y and 1 away in z from the centroid (0, 0, 0.5), hence √2 for all
  // four.
  s.inPlaneLoop = Chain(b, root, {{0, 1, 1.5}, {0, -1, 1.5}, {0, -1, -0.5}, {0, 1, -0.5}}, true);
  s.pathFace = Polygon(b, root, {{0.5, 1.5, 0.2}, {1.5, 1.5, 0.2}, {1.5, 2.5, 0.2}, {0.5, 2.5, 0.2}});
  {
    // The chain is drawn at the origin of its own definition and placed by the group. Its first
    // point (0, 0, 0) lands at (0.5, -4, 0.5), which shows whether the tool applies the group's
    // transformation.
    const model::ComponentDefinition own = b.AddDefinition("", {});
    Chain(b, own.Entities(), {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}}, false);
    s.pathGroup = b.AddGroup(root, "", own, cgmath::Affine3<double>::Translation({0.5, -4, 0.5}), std::nullopt,
                             model::Visibility::Visible);
  }
  {
    const model::ComponentDefinition own = b.AddDefinition("", {});
    Polygon(b, own.Entities(), {{0, 0, 0}, {0.2, 0, 0}, {0.2, 0.2, 0}});
    s.faceGroup = b.AddGroup(root, "", own, cgmath::Affine3<double>::Translation({4, -4, 0}), std::nullopt,
                             model::Visibility::Visible);
  }
  s.emptyGroup = b.AddGroup(root, "", b.AddDefinition("", {}), cgmath::Affine3<double>::Translation({5, -4, 0}),
                            std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

// One model with its view, selection and tool, new for each test or loop pass. The helpers turn
// world positions into pointer events, so the tests say which edge is touched and not which pixel.
struct Sweeping {
  Built s;
  // Build writes into s while this member is being initialised, so s has to be declared before it.
  // The root path and the selection below are in turn made from the finished model.
  model::Model model{Build(s)};
  model::InstancePath root{*model::InstancePath::Root(model)};
  model::Selection selection{root};
  viewport::View view;
  SweepTool tool;
  std::string before;
  std::uint64_t tableBefore = 0;
  std::uint64_t undoBefore = 0;

  Sweeping() {
    // All picking in this fixture goes through this camera and the size below. Moving either can
    // bring another edge or face under a point that a test aims at.
    view.Camera() = model::Camera({-2.5, -2, 2.5}, {1, 0, 0.5}, {0, 0, 1}, true, 60.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and cannot
    // be used in a constructor.
    EXPECT_TRUE(view.BindModel(model).has_value());
    before = model::edit_testing::ExactDump(*model.State());
    tableBefore = model.State()->EntityCount();
    undoBefore = model.GetUndoCount();
  }

  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, root}}; }
  // A point that cannot be projected fails the test, but a default point is still returned so that
  // the caller can go on.
  P2 Screen(const P3& p) const {
    const std::optional<P2> screen = view.ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(P2{});
  }
  // Aims halfway along the edge, clear of the end vertices it shares with its neighbours. The
  // stored direction of the edge makes no difference to the midpoint.
  P2 Middle(const model::Edge& edge) const {
    return Screen(cgmath::Midpoint(edge.Start().Position(), edge.End().Position()));
  }
  // Inside the square but away from its centroid: 0.03 along y and 0.02 up, where each side is 0.1
  // from the centre.
  P2 ProfilePoint() const { return Screen({0, 0.03, 0.52}); }
  // When an event has committed a change, gives the view a query scene for the changed model, so
  // that later picks see it. Errors and answers without a change set pass straight through.
  ToolAnswer Synced(ToolAnswer answer) {
    if (answer && answer->changeSet) {
      auto next = view.PrepareQueryScene(model, &*answer->changeSet);
      EXPECT_TRUE(next.has_value());
      if (next) view.InstallQueryScene(std::move(*next));
    }
    return answer;
  }
  ToolAnswer Move(P2 p) { return tool.OnPointerMove(Context(), 0, p); }
  ToolAnswer Press(P2 p) { return Synced(tool.OnLeftButtonDown(Context(), 0, p)); }
  ToolAnswer Release(P2 p) { return Synced(tool.OnLeftButtonUp(Context(), 0, p)); }
  ToolAnswer Key(ToolKey key, bool repeat = false) { return Synced(tool.OnKeyDown(Context(), key, repeat, 0)); }
  /// A click on the profile with nothing selected: tracing starts.
  void StartTracing() {
    // A failed ASSERT leaves this helper and not the test that called it, so the test runs on
    // after the failure is recorded. The same holds for the other helpers that use ASSERT.
    const P2 at = ProfilePoint();
    ASSERT_TRUE(Move(at).has_value());
    ASSERT_TRUE(Press(at).has_value());
    ASSERT_TRUE(Release(at).has_value());
    ASSERT_TRUE(tool.Tracing()) << tool.Message();
  }
  // Only moves the pointer, with no button pressed: while tracing, a hover is enough to lengthen
  // or shorten the path. Whether the edge was accepted is left to the caller to check.
  void Touch(const model::Edge& edge) {
    const ToolAnswer moved = Move(Middle(edge));
    ASSERT_TRUE(moved.has_value()) << moved.error().message;
  }
  // Replaces what was selected, so a test can call this again without clearing the earlier
  // selection.
  void Select(const std::vector<model::DrawingElement>& elements) {
    ASSERT_TRUE(selection.Apply(elements, model::SelectionMode::Replace).has_value());
  }
  std::vector<P3> Points(const std::vector<model::Vertex>& vertices) const {
    std::vector<P3> points;
    for (const model::Vertex& v : vertices) points.push_back(v.Position());
    return points;
  }
  // For changes that did not come from one of the tool's answers, such as an undo or an edit made
  // directly. There is no change set to pass on, hence the null pointer where Synced passes one.
  void CatchUp() {
    auto next = view.PrepareQueryScene(model, nullptr);
    ASSERT_TRUE(next.has_value());
    view.InstallQueryScene(std::move(*next));
  }
  /// A committed step of another kind: a free edge out of the way.
  void AddFarEdge() {
    // Adds an undo step of its own that undoBefore does not count, so ExpectOneSweepUndoneExactly
    // would fail in a test that has called this.
    auto operation = model.BeginOperation("Line");
    ASSERT_TRUE(operation.has_value());
    model::Entities context = root.Context();
    ASSERT_TRUE(context.AddEdge(*operation, {8, 8, 0}, {9, 8, 0}, std::nullopt, {}).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
    CatchUp();
  }
  // Uses the entity count taken at construction, so that the text can be compared with the dump
  // stored in before.
  std::string Dump() const { return model::edit_testing::ExactDump(*model.State(), tableBefore); }
  void ExpectValid() {
    const auto error = model::detail::ValidateModel(*model.State(), model::detail::HoleCheck::Complete);
    // The message is read only when the check fails, which is just when there is an error to read
    // it from.
    EXPECT_FALSE(error.has_value()) << error->message;
  }
  /// The step is one "Sweep", valid, and one undo gives back the exact dump.
  void ExpectOneSweepUndoneExactly() {
    // The count, the name and the validity have to be checked before the undo, which takes the
    // step away. The view is not brought up to date afterwards, so this belongs at the end of a
    // test or loop pass.
    EXPECT_EQ(model.GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(model.GetUndoName(), "Sweep");
    ExpectValid();
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_EQ(Dump(), before);
  }
};

// Keeps the order given, so a case can select edges in an order other than the one they are walked
// in.
std::vector<model::DrawingElement> Elements(const std::vector<model::Edge>& edges) {
  return {edges.begin(), edges.end()};
}

TEST(SweepTool, HoveringShowsTheProfileOrRefusesAnOutline) {
  Sweeping w;
  ASSERT_TRUE(w.Move(w.ProfilePoint()).has_value());
  ASSERT_TRUE(w.tool.Profile().has_value());
  EXPECT_EQ(w.tool.Profile()->Id(), w.s.profile.Id());
  EXPECT_EQ(w.tool.StatusText(), "Click a profile to trace a path, or preselect the path first.");
  EXPECT_EQ(w.tool.Guidance().currentStep, 0u);
  // With nothing selected, a lone edge under the pointer is refused as a profile, and the face
  // found by the move before is dropped with it.
  ASSERT_TRUE(w.Move(w.Middle(w.s.run[1])).has_value());
  EXPECT_FALSE(w.tool.Profile().has_value());
  EXPECT_EQ(w.tool.Message(), "The profile must be a face. This outline has no face to sweep.");
  EXPECT_TRUE(w.tool.Guidance().promptIsMessage);
}

TEST(SweepTool, TracingOrientsTheFirstEdgeAwayFromTheProfileAndFollowsUnbranchedRuns) {
  Sweeping w;
  w.StartTracing();
  EXPECT_EQ(w.tool.StatusText(), "Move to the first path edge.");
  EXPECT_EQ(w.tool.Guidance().keyHints.size(), 1u);
  w.Touch(w.s.run[0]);
  ASSERT_EQ(w.tool.PathEdges().size(), 1u) << w.tool.Message();
  // Stored from t1 to t0, the edge is walked from t0, the end nearer the profile's plane.
  EXPECT_EQ(w.tool.PathPoints(), (std::vector<P3>{{0.5, 0, 0.5}, {1, 0, 0.5}}));
  EXPECT_NE(w.tool.Preview(), nullptr);
  EXPECT_EQ(w.tool.StatusText(), "Trace connected edges; click to finish.");
  w.Touch(w.s.run[2]);  // two edges on along the unbranched run
  EXPECT_EQ(w.tool.PathEdges().size(), 3u) << w.tool.Message();
  EXPECT_EQ(w.tool.PathPoints().back(), (P3{2, 0, 0.5}));
  // The tool gives the path both as vertices and as positions; the two have to stay in step as the
  // path grows.
  EXPECT_EQ(w.Points(w.tool.PathVertices()), w.tool.PathPoints());
  w.Touch(w.s.farEdge);  // beyond t3, where two edges go on
  EXPECT_EQ(w.tool.Message(), kBranchNotice);
  EXPECT_EQ(w.tool.PathEdges().size(), 3u);
  w.Touch(w.s.aside);  // an edge at the last vertex is the user's choice of branch
  EXPECT_EQ(w.tool.PathEdges().size(), 4u) << w.tool.Message();
  EXPECT_TRUE(w.tool.Message().empty());
  // Four edges go down to two because the touched edge itself is kept: run[0] and run[1] remain,
  // with the three points t0, t1 and t2.
  w.Touch(w.s.run[1]);  // an earlier edge cuts the path back to it
  EXPECT_EQ(w.tool.PathEdges().size(), 2u);
  EXPECT_EQ(w.tool.PathPoints().size(), 3u);
  EXPECT_NE(w.tool.Preview(), nullptr);
}

TEST(SweepTool, AFirstEdgeThePlannerRefusesLeavesThePathEmpty) {
  Sweeping w;
  w.StartTracing();
  // Tracing has only the touched edge to go by, so this is refused. The same loop, when
  // preselected, can be walked the other way and is accepted in the table below.
  w.Touch(w.s.sideways[0]);  // along y: parallel to the profile's plane
  EXPECT_TRUE(w.tool.PathEdges().empty());
  EXPECT_TRUE(w.tool.PathPoints().empty());
  EXPECT_EQ(w.tool.Preview(), nullptr);
  EXPECT_EQ(w.tool.Message(), "The starting path edge is parallel to the profile plane.");
  ASSERT_TRUE(w.Key(ToolKey::Enter).has_value());
  EXPECT_EQ(w.Dump(), w.before) << "nothing to commit";
}

TEST(SweepTool, BackspaceShortensAndEmptiesThePath) {
  Sweeping w;
  w.StartTracing();
  // A trace can begin in the middle of the run. It starts from t1, the end nearer the profile's
  // plane, and run[0] behind it is left out.
  w.Touch(w.s.run[1]);
  ASSERT_EQ(w.tool.PathEdges().size(), 1u);
  w.Touch(w.s.run[2]);
  ASSERT_EQ(w.tool.PathEdges().size(), 2u);
  ASSERT_TRUE(w.Key(ToolKey::Backspace, true).has_value());
  EXPECT_EQ(w.tool.PathEdges().size(), 1u) << "held Backspace goes on";
  EXPECT_EQ(w.tool.PathPoints().size(), 2u);
  // Removing the last edge clears its points and vertices too, with no lone start point left
  // behind. Tracing itself stays on, so another first edge can be touched.
  ASSERT_TRUE(w.Key(ToolKey::Backspace, true).has_value());
  EXPECT_TRUE(w.tool.PathEdges().empty());
  EXPECT_TRUE(w.tool.PathVertices().empty());
  EXPECT_TRUE(w.tool.PathPoints().empty());
  EXPECT_EQ(w.tool.Preview(), nullptr);
  EXPECT_TRUE(w.tool.Tracing());
}

TEST(SweepTool, AClickAfterClosingTheLoopSweeps) {
  Sweeping w;
  w.StartTracing();
  w.Touch(w.s.loop[0]);
  // Goes from one edge to three, as loop[1] is taken on the way. The touch after it adds the
  // closing edge, and the path then has five points, the first given again at the end.
  w.Touch(w.s.loop[2]);
  w.Touch(w.s.loop[3]);
  ASSERT_EQ(w.tool.PathEdges().size(), 4u) << w.tool.Message();
  ASSERT_NE(w.tool.Preview(), nullptr) << w.tool.Message();
  EXPECT_EQ(w.tool.PathPoints().front(), w.tool.PathPoints().back());
  w.Touch(w.s.run[1]);
  EXPECT_EQ(w.tool.Message(), kClosedNotice);
  // A copy, taken before the click that ends the trace, because Preview() only lends a pointer to
  // the tool's own plan.
  const std::vector<model::SweepPolygonSet> planned = *w.tool.Preview();
  // The notice invites a click: one away from every edge finishes the sweep.
  const P2 away{790, 10};
  ASSERT_TRUE(w.Move(away).has_value());
  // The press alone commits the sweep. No release follows, and the tool has already let go of the
  // path and the profile.
  const ToolAnswer pressed = w.Press(away);
  ASSERT_TRUE(pressed.has_value()) << pressed.error().message;
  EXPECT_TRUE(pressed->changeSet.has_value());
  EXPECT_FALSE(w.tool.Tracing());
  EXPECT_FALSE(w.tool.Profile().has_value());
  EXPECT_FALSE(planned.empty());
  w.ExpectOneSweepUndoneExactly();
}

TEST(SweepTool, EnterAfterTheBranchNoticeSweepsThePathShown) {
  Sweeping w;
  w.StartTracing();
  w.Touch(w.s.run[0]);
  w.Touch(w.s.run[2]);
  ASSERT_EQ(w.tool.PathEdges().size(), 3u) << w.tool.Message();
  // The refused edge puts up the notice but leaves the three edges already traced, and those are
  // what Enter sweeps.
  w.Touch(w.s.farEdge);
  ASSERT_EQ(w.tool.Message(), kBranchNotice);
  ASSERT_TRUE(w.Key(ToolKey::Enter, true).has_value());
  EXPECT_EQ(w.model.GetUndoCount(), w.undoBefore) << "an auto-repeated Enter does nothing";
  const ToolAnswer entered = w.Key(ToolKey::Enter);
  ASSERT_TRUE(entered.has_value()) << entered.error().message;
  EXPECT_TRUE(entered->changeSet.has_value());
  w.ExpectOneSweepUndoneExactly();
}

TEST(SweepTool, ADragFromTheProfileAlongThePathSweepsAtTheRelease) {
  // Two releases 0.01 pixel apart in distance from the press. With no path edge touched, both have
  // to leave the tool tracing and the model unchanged.
  for (const float apart : {4.0f, 4.01f}) {
    SCOPED_TRACE(apart);
    Sweeping w;
    const P2 at = w.ProfilePoint();
    ASSERT_TRUE(w.Move(at).has_value());
    ASSERT_TRUE(w.Press(at).has_value());
    ASSERT_TRUE(w.tool.Tracing());
    const ToolAnswer released = w.Release({at.x + apart, at.y});
    ASSERT_TRUE(released.has_value());
    EXPECT_TRUE(w.tool.Tracing()) << "no edge at the release: nothing to sweep either way";
    EXPECT_FALSE(released->changeSet.has_value());
  }
  Sweeping w;
  const P2 at = w.ProfilePoint();
  ASSERT_TRUE(w.Move(at).has_value());
  ASSERT_TRUE(w.Press(at).has_value());
  // The button is still down here, so the path grows during the drag just as it does between
  // clicks.
  w.Touch(w.s.run[0]);
  // Released over the next edge and not the one touched. The test asks for one sweep that undoes
  // exactly, not for how many edges it used.
  const ToolAnswer released = w.Release(w.Middle(w.s.run[1]));
  ASSERT_TRUE(released.has_value()) << released.error().message;
  ASSERT_TRUE(released->changeSet.has_value()) << w.tool.Message();
  w.ExpectOneSweepUndoneExactly();
}

TEST(SweepTool, UndoWhileTracingResetsAtTheNextEvent) {
  Sweeping w;
  // Gives the undo below a step to take back; the trace itself has committed nothing.
  w.AddFarEdge();
  w.StartTracing();
  w.Touch(w.s.run[0]);
  ASSERT_EQ(w.tool.PathEdges().size(), 1u);
  ASSERT_TRUE(w.model.Undo().has_value());
  w.CatchUp();
  // The tool is not told of the undo and finds out at this event. It drops the trace and reports
  // the move as not handled, so the edge under the pointer does not begin a new path.
  const ToolAnswer moved = w.Move(w.Middle(w.s.run[1]));
  ASSERT_TRUE(moved.has_value());
  EXPECT_FALSE(moved->handled);
  EXPECT_FALSE(w.tool.Tracing());
  EXPECT_TRUE(w.tool.PathEdges().empty());
}

TEST(SweepTool, AChainOfTheMostEdgesIsTracedAndOneMoreIsRefused) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  const model::Face profile =
      Polygon(b, root, {{0, -0.01, -0.01}, {0, 0.01, -0.01}, {0, 0.01, 0.01}, {0, -0.01, 0.01}});
  std::vector<P3> points;
  // 4097 points make 4096 edges, one more than a path may have. The small step in y makes the
  // chain turn at every vertex, so no two neighbouring edges are in line.
  for (int i = 0; i <= 4096; ++i) points.push_back({0.05 + 0.01 * i, 0.002 * (i % 2), 0});
  const std::vector<model::Edge> edges = Chain(b, root, points, false);
  auto built = b.Finish();
  ASSERT_TRUE(built.has_value());
  model::Model model = std::move(*built);
  const model::InstancePath path = *model::InstancePath::Root(model);
  model::Selection selection(path);
  viewport::View view;
  view.Camera() = model::Camera({-0.2, -0.15, 0.15}, {0.04, 0, 0}, {0, 0, 1}, true, 60.0);
  view.SetSize({800, 600}, {800, 600}, 1.0f);
  ASSERT_TRUE(view.BindModel(model).has_value());
  const ToolContext context{view, EditBinding{model, selection, path}};
  SweepTool tool;
  const P2 at = *view.ProjectToScreen({0, 0.003, 0.003});
  ASSERT_TRUE(tool.OnPointerMove(context, 0, at).has_value());
  ASSERT_TRUE(tool.OnLeftButtonDown(context, 0, at).has_value());
  ASSERT_TRUE(tool.OnLeftButtonUp(context, 0, at).has_value());
  ASSERT_TRUE(tool.Tracing());
  // Projects at the moment of the call, so the same helper works before and after the camera is
  // moved.
  const auto touch = [&](std::size_t i) {
    const P2 p = *view.ProjectToScreen(cgmath::Midpoint(points[i], points[i + 1]));
    ASSERT_TRUE(tool.OnPointerMove(context, 0, p).has_value());
  };
  touch(0);
  ASSERT_EQ(tool.PathEdges().size(), 1u) << tool.Message();
  // The last edge can be seen only from afar; the path follows the run up to the bound.
  view.Camera() = model::Camera({20.5, -30, 30}, {20.5, 0, 0}, {0, 0, 1}, true, 60.0);
  // Index 4094 is the 4095th edge, so one touch adds 4094 edges to the one already there and
  // reaches the bound exactly.
  touch(4094);
  EXPECT_EQ(tool.PathEdges().size(), 4095u) << tool.Message();
  EXPECT_NE(tool.Preview(), nullptr) << tool.Message();
  // The one edge left over would make 4096. The path stays as it was, and the answer is the branch
  // notice although nothing branches here.
  touch(4095);
  EXPECT_EQ(tool.PathEdges().size(), 4095u);
  EXPECT_EQ(tool.Message(), kBranchNotice);
  (void)edges;
  (void)profile;
}

/// A selection, the pointer over the profile, and what the hover makes of it.
struct SelectionCase {
  const char* name;
  // A function and not a list, because the table exists before any model does. Each case picks its
  // elements from the Built of its own fixture.
  std::vector<model::DrawingElement> (*selected)(const Built&);
  std::string message;    ///< empty: a preview, no message
  std::vector<P3> start;  ///< the first path points expected
};

const std::vector<SelectionCase> kSelectionCases = {
    {"an open chain, from the end nearer the profile",
     [](const Built& s) {
       // Selected from the far end back to the near one, so the expected start at t0 cannot come
       // from the order of selection.
       return Elements({s.run[2], s.run[1], s.run[0]});
     },
     "",
     {{0.5, 0, 0.5}, {1, 0, 0.5}}},
    {"a face's outer boundary with one of its edges",
     [](const Built& s) {
       std::vector<model::DrawingElement> e{s.pathFace};
       e.push_back(s.pathFace.OuterLoop().EdgeUses().front().Edge());
       return e;
     },
     "",
     {{0.5, 1.5, 0.2}}},
    {"a face with a foreign edge",
     [](const Built& s) {
       return std::vector<model::DrawingElement>{s.pathFace, s.run[0]};
     },
     std::string(kOnePathFace),
     {}},
    {"two faces",
     [](const Built& s) {
       // The profile is one of the two, yet the answer is about the number of faces and not about
       // needing a separate profile.
       return std::vector<model::DrawingElement>{s.pathFace, s.profile};
     },
     std::string(kOnePathFace),
     {}},
    {"the profile as the path face",
     [](const Built& s) { return std::vector<model::DrawingElement>{s.profile}; },
     "Click a separate profile to sweep along the selected face's outer boundary.",
     {}},
    {"an edge-only group, placed by its transformation",
     [](const Built& s) { return std::vector<model::DrawingElement>{s.pathGroup}; },
     "",
     {{0.5, -4, 0.5}, {1, -4, 0.5}}},
    {"a group with a face",
     [](const Built& s) { return std::vector<model::DrawingElement>{s.faceGroup}; },
     std::string(kNotEdges),
     {}},
    {"an empty group",
     [](const Built& s) { return std::vector<model::DrawingElement>{s.emptyGroup}; },
     "The selected path group is empty.",
     {}},
    {"two groups",
     [](const Built& s) {
       // One of the two is empty, but the refusal is the general one: the message about an empty
       // group is for a single group.
       return std::vector<model::DrawingElement>{s.pathGroup, s.emptyGroup};
     },
     std::string(kNotEdges),
     {}},
    {"a group and an edge",
     [](const Built& s) {
       return std::vector<model::DrawingElement>{s.pathGroup, s.run[0]};
     },
     std::string(kNotEdges),
     {}},
    {"a T junction",
     [](const Built& s) {
       // All three edges meet at t3, and a chain or loop can have at most two at a vertex.
       return Elements({s.run[2], s.onward, s.aside});
     },
     "The selected path branches; select a single chain or loop.",
     {}},
    {"two separate chains",
     [](const Built& s) {
       // No vertex here has more than two of the chosen edges, so nothing branches. What is wrong
       // is the gap between t1 and t3, and the loop edge that touches neither part.
       return Elements({s.run[0], s.onward, s.farEdge, s.loop[0]});
     },
     std::string(kDisconnected),
     {}},
    {"a chain beside a loop",
     [](const Built& s) {
       // The loop has no ends and the single edge has two, so counting ends would give the same
       // answer as for one open chain. The case is refused only if connection is checked as well.
       std::vector<model::Edge> e = s.loop;
       e.push_back(s.farEdge);
       return Elements(e);
     },
     std::string(kDisconnected),
     {}},
    {"a loop whose first direction is refused, walked the other way",
     [](const Built& s) { return Elements(s.sideways); },
     "",
     {{0.5, 3, 0.5}, {1.5, 3, 0.5}, {1.5, 3.5, 0.5}}},
};

TEST(SweepTool, PreselectedPathsResolveOrAreRefusedWithTheirMessages) {
  for (const SelectionCase& c : kSelectionCases) {
    SCOPED_TRACE(c.name);
    Sweeping w;
    w.Select(c.selected(w.s));
    // The selection is resolved by this hover over a profile, so the message, the points and the
    // preview can all be read before any click.
    ASSERT_TRUE(w.Move(w.ProfilePoint()).has_value());
    ASSERT_TRUE(w.tool.Profile().has_value());
    EXPECT_EQ(w.tool.Message(), c.message);
    EXPECT_EQ(w.tool.Preview() != nullptr, c.message.empty());
    // Guards the indexing in the next line. Only the first points are compared, so a case need not
    // list its whole path, and a refused case lists none.
    ASSERT_GE(w.tool.PathPoints().size(), c.start.size());
    for (std::size_t i = 0; i < c.start.size(); ++i) EXPECT_EQ(w.tool.PathPoints()[i], c.start[i]) << i;
    // Refused cases end here. The others go on to a real commit and its undo, so an accepted path
    // has to be one that can be swept and not just previewed.
    if (!c.message.empty()) continue;
    EXPECT_EQ(w.tool.StatusText(), "Click the profile to sweep along the selected path.");
    EXPECT_EQ(w.tool.Guidance().stepNames.front(), "Path");
    const std::vector<model::SweepPolygonSet> planned = *w.tool.Preview();
    const ToolAnswer pressed = w.Press(w.ProfilePoint());
    ASSERT_TRUE(pressed.has_value()) << pressed.error().message;
    ASSERT_TRUE(pressed->changeSet.has_value());
    EXPECT_FALSE(w.tool.Profile().has_value());
    w.ExpectOneSweepUndoneExactly();
  }
}

TEST(SweepTool, TheWalkStartsNearestTheProfilesCentroidWhenThePlaneDistancesTie) {
  Sweeping w;
  // The points alone are checked in this test, and no preview is asked for: the loop used further
  // down lies wholly in the profile's plane.
  w.Select(Elements(w.s.inPlaneChain));
  ASSERT_TRUE(w.Move(w.ProfilePoint()).has_value());
  ASSERT_FALSE(w.tool.PathPoints().empty()) << w.tool.Message();
  EXPECT_EQ(w.tool.PathPoints().front(), (P3{0, 1, 0.5})) << "the end 1 from the centroid, not 1.5";
  EXPECT_EQ(w.tool.PathPoints().back(), (P3{0, 1.5, 0.5}));

  // Every corner is as far from the centroid: the lowest vertex id starts, the first made.
  w.Select(Elements(w.s.inPlaneLoop));
  ASSERT_TRUE(w.Move(w.ProfilePoint()).has_value());
  // Four corners and the first one again make five points.
  ASSERT_EQ(w.tool.PathPoints().size(), 5u) << w.tool.Message();
  EXPECT_EQ(w.tool.PathPoints().front(), (P3{0, 1, 1.5}));
  EXPECT_EQ(w.tool.PathPoints().back(), (P3{0, 1, 1.5})) << "a loop ends where it starts";
}

TEST(SweepTool, HoveringTheSelectedFaceItselfAsksForASeparateProfile) {
  Sweeping w;
  w.Select({w.s.pathFace});
  ASSERT_TRUE(w.Move(w.Screen({1, 2, 0.2})).has_value());
  // The face is still reported as the profile although it is refused, so the message is what tells
  // the two states apart. The press below then answers without an error and changes nothing.
  ASSERT_TRUE(w.tool.Profile().has_value());
  EXPECT_EQ(w.tool.Profile()->Id(), w.s.pathFace.Id());
  EXPECT_EQ(w.tool.Message(), "Click a separate profile to sweep along the selected face's outer boundary.");
  ASSERT_TRUE(w.Press(w.Screen({1, 2, 0.2})).has_value());
  EXPECT_EQ(w.Dump(), w.before);
}

TEST(SweepTool, TheMostSelectedEdgesGoOnToPlanningAndOneMoreIsRefusedFirst) {
  for (const int count : {4095, 4096}) {
    SCOPED_TRACE(count);
    model::ModelBuilder b = model::testing::MakeBuilder();
    const model::Entities root = b.RootContext();
    Polygon(b, root, {{0, -0.01, -0.01}, {0, 0.01, -0.01}, {0, 0.01, 0.01}, {0, -0.01, 0.01}});
    std::vector<P3> points;
    // One point more than count, so that the chain has exactly count edges.
    for (int i = 0; i <= count; ++i) points.push_back({0.01 * (i + 1), 0.002 * (i % 2), 0});
    std::vector<model::Edge> edges = Chain(b, root, points, false);
    // A branch at the far end: refused as too many before any branch test.
    edges.push_back(b.AddEdge(root, b.AddVertex(root, points[count - 1] + cgmath::Vector3<double>{0, 0, 0.01}),
                              b.AddVertex(root, {0, 0, 5}), std::nullopt, {}));
    auto built = b.Finish();
    ASSERT_TRUE(built.has_value());
    model::Model model = std::move(*built);
    const model::InstancePath path = *model::InstancePath::Root(model);
    model::Selection selection(path);
    // Selects the chain's edges only; the extra edge added last is left out.
    std::vector<model::DrawingElement> chosen(edges.begin(), edges.begin() + count);
    ASSERT_TRUE(selection.Apply(chosen, model::SelectionMode::Replace).has_value());
    viewport::View view;
    view.Camera() = model::Camera({-0.5, -0.3, 0.3}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    ASSERT_TRUE(view.BindModel(model).has_value());
    SweepTool tool;
    ASSERT_TRUE(
        tool.OnPointerMove({view, EditBinding{model, selection, path}}, 0, *view.ProjectToScreen({0, 0.003, 0.003}))
            .has_value());
    ASSERT_TRUE(tool.Profile().has_value());
    if (count == 4096) {
      // Unlike a trace that reaches the bound, which keeps its edges and shows the branch notice,
      // a selection over it gets a message of its own and no path at all.
      EXPECT_EQ(tool.Message(), "Choose a path with at most 4095 segments.");
      EXPECT_TRUE(tool.PathPoints().empty());
    } else {
      EXPECT_NE(tool.Preview(), nullptr) << tool.Message();
      EXPECT_EQ(tool.PathPoints().size(), 4096u);
    }
  }
}

TEST(SweepTool, TheResolutionIsKeptUntilTheSelectionOrTheModelChanges) {
  Sweeping w;
  w.Select(Elements({w.s.run[0], w.s.run[1]}));
  ASSERT_TRUE(w.Move(w.ProfilePoint()).has_value());
  // Kept as a pointer on purpose: the same address after the next move shows that the tool has not
  // built its plan again.
  const std::vector<model::SweepPolygonSet>* first = w.tool.Preview();
  ASSERT_NE(first, nullptr) << w.tool.Message();
  // Two pixels to the side is still on the profile, so neither the profile, the selection nor the
  // model has changed.
  ASSERT_TRUE(w.Move({w.ProfilePoint().x + 2, w.ProfilePoint().y}).has_value());
  EXPECT_EQ(w.tool.Preview(), first) << "nothing changed: the same plan";
  EXPECT_EQ(w.tool.PathPoints().size(), 3u);

  // A changed selection is resolved afresh.
  w.Select(Elements({w.s.run[0], w.s.run[1], w.s.run[2]}));
  ASSERT_TRUE(w.Move(w.ProfilePoint()).has_value());
  ASSERT_NE(w.tool.Preview(), nullptr);
  EXPECT_EQ(w.tool.PathPoints().size(), 4u);
  // So is a changed model, even with the same selection and profile.
  const std::vector<model::SweepPolygonSet>* kept = w.tool.Preview();
  w.AddFarEdge();
  ASSERT_TRUE(w.Move(w.ProfilePoint()).has_value());
  EXPECT_NE(w.tool.Preview(), kept) << "planned again at the new revision";
  // And a move off the profile drops it.
  ASSERT_TRUE(w.Move({790, 10}).has_value());
  EXPECT_FALSE(w.tool.Profile().has_value());
  EXPECT_EQ(w.tool.Preview(), nullptr);
}

TEST(SweepTool, DrawShowsTheProfileThenThePreviewAndThePath) {
  Sweeping w;
  // Clears the overlay before each draw so that the items belong to that draw alone, and copies
  // them so that the first result outlives the second clearing. Overlay items of other kinds are
  // skipped.
  const auto drawn = [&w] {
    w.view.ResetOverlay();
    w.tool.Draw(w.Context());
    std::vector<viewport::OverlayPrimitive> items;
    for (const viewport::OverlayItem& item : w.view.OverlayItems()) {
      if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) items.push_back(*primitive);
    }
    return items;
  };
  w.StartTracing();
  const std::vector<viewport::OverlayPrimitive> profile = drawn();
  ASSERT_EQ(profile.size(), 1u) << "the profile's one loop";
  EXPECT_EQ(profile[0].points.size(), 5u) << "closed";
  EXPECT_EQ(profile[0].color, (viewport::Rgba{0.1f, 0.5f, 1.0f, 1.0f}));
  w.Touch(w.s.run[0]);
  ASSERT_NE(w.tool.Preview(), nullptr);
  const std::vector<viewport::OverlayPrimitive> traced = drawn();
  // One planned face can have several loops, so the loops are summed over all the faces and not
  // taken as one for each.
  std::size_t loops = 0;
  for (const model::SweepPolygonSet& face : *w.tool.Preview()) loops += face.size();
  // The total leaves no room for the profile's own outline: it is drawn while there is no preview,
  // and the planned loops take its place.
  ASSERT_EQ(traced.size(), loops + 1) << "every planned loop and the path";
  // The path comes last in the overlay, after the preview, and with one traced edge it has two
  // points.
  EXPECT_EQ(traced.back().color, (viewport::Rgba{0.95f, 0.15f, 0.1f, 1.0f}));
  EXPECT_EQ(traced.back().lineWidth, 3.0f);
  EXPECT_EQ(traced.back().points.size(), 2u);
}

}  // namespace
}  // namespace tools
