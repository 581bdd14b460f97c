// The Offset tool on a 1 m box seen from the front at a slant, beside free edge chains:
// face borders by drag and typed distance, amends, double-click repeats, refusals, edge-only
// hovers, selected chains and their planes, circles kept as circles, and offsets that change
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "model/EdgeInsertion.h"
#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "model/Selection.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/BuilderSupport.h"
#include "model/support/EditSupport.h"
#include "tools/OffsetTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Handles into the model that Build fills in, so a test can name a face or edge without searching
// for it. The free chains stay clear of the box and of each other, so a hover over one cannot
// catch another.
struct Built {
  model::Face top, front;
  model::Edge topBack;
  std::vector<model::Edge> collinear, vertical, square, spokes, skew;
};

// The result is returned by value while the handles go out through `s`, so `s` must already exist
// when the model is being built. Offsetting declares its members in that order.
model::Model Build(Built& s) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  std::vector<model::Vertex> v;
  // The bits of the index are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z. Corner 5 is
  // binary 101, so it lies at (1, 0, 1).
  for (int i = 0; i < 8; ++i)
    v.push_back(b.AddVertex(root, {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)}));
  // Counter-clockwise seen from outside: bottom, top, front (y = 0), back, left, right.
  const std::array<std::array<int, 4>, 6> corners{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  // Two neighbouring faces must share one edge, or the box would be six loose squares. The first
  // face to ask for a pair of corners creates the edge and uses it forward. The second walks the
  // same pair the other way round and gets the same edge back, reversed. The 24 uses of the six
  // faces thus make 12 edges.
  const auto edgeOf = [&](int a, int c) -> std::pair<model::Edge, model::UseDirection> {
    for (const auto& [ends, edge] : edges) {
      if (ends == std::pair{a, c}) return {edge, model::UseDirection::Forward};
      if (ends == std::pair{c, a}) return {edge, model::UseDirection::Reversed};
    }
    edges.push_back({{a, c}, b.AddEdge(root, v[a], v[c], std::nullopt, {})});
    return {edges.back().second, model::UseDirection::Forward};
  };
  std::vector<model::Face> faces;
  for (const auto& face : corners) {
    std::vector<model::EdgeUse> uses;
    for (int i = 0; i < 4; ++i) {
      const auto [edge, direction] = edgeOf(face[i], face[(i + 1) % 4]);
      uses.push_back(b.AddEdgeUse(root, edge, direction));
    }
    const model::Loop loop = b.AddLoop(root, uses);
    faces.push_back(b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible,
                              std::nullopt));
  }
  s.top = faces[1];
  s.front = faces[2];
  // The top face has already made this edge as 7 to 6, so the call only looks it up and adds
  // nothing. It runs from (0, 1, 1) to (1, 1, 1), between the top and the back face.
  s.topBack = edgeOf(6, 7).first;
  // Free polylines: each list of points becomes a chain of edges.
  const auto chain = [&](std::vector<P3> points, bool closed) {
    std::vector<model::Vertex> vs;
    for (const P3& p : points) vs.push_back(b.AddVertex(root, p));
    std::vector<model::Edge> out;
    // An open list of n points gives n - 1 edges. Neighbours share the vertex between them, which
    // is what makes the edges connected; a closed list gets one more edge from the last point back
    // to the first.
    for (std::size_t i = 0; i + 1 < vs.size(); ++i) out.push_back(b.AddEdge(root, vs[i], vs[i + 1], std::nullopt, {}));
    if (closed) out.push_back(b.AddEdge(root, vs.back(), vs.front(), std::nullopt, {}));
    return out;
  };
  s.collinear = chain({{3, 0, 0}, {3.5, 0, 0}, {4, 0, 0}}, false);
  s.vertical = chain({{3, 2, 0}, {3, 2, 0.5}, {3, 2, 1}}, false);
  s.square = chain({{5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}}, true);
  // Three edges of a square whose last point is lifted by 2e-8 in z. It looks flat but is meant to
  // fail the tool's plane check, so that check has to be tighter than 2e-8.
  s.skew = chain({{5, -2, 0}, {6, -2, 0}, {6, -1, 0}, {5, -1, 2e-8}}, false);
  {
    // One vertex shared by three edges, which makes a branch: no walk can pass through all three
    // edges without going over one twice.
    const model::Vertex centre = b.AddVertex(root, {3, -2, 0});
    for (const P3& end : {P3{3.5, -2, 0}, P3{3, -1.5, 0}, P3{2.6, -2.3, 0}}) {
      s.spokes.push_back(b.AddEdge(root, centre, b.AddVertex(root, end), std::nullopt, {}));
    }
  }
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

// The member order matters, because members are initialised in the order they are declared: Build
// writes into `s`, the root path comes from the model, and the selection comes from the root path.
struct Offsetting {
  Built s;
  model::Model model{Build(s)};
  model::InstancePath root{*model::InstancePath::Root(model)};
  model::Selection selection{root};
  viewport::View view;
  OffsetTool tool;
  // The tool reads this value as its clock, so a test sets the time between two clicks by adding
  // to it, and the speed of the machine plays no part.
  ToolTime now{std::chrono::seconds(100)};
  std::string before;
  std::uint64_t tableBefore = 0;
  std::uint64_t undoBefore = 0;

  Offsetting() {
    // The eye is in front of the box (y = -5) and above it (z = 3), so the front and top faces can
    // be hit while the back face is hidden. To the right on the screen is mostly +x, and up the
    // screen on a horizontal plane leads away to +y.
    view.Camera() = model::Camera({2.5, -5, 3}, {1.5, 0.5, 0.5}, {0, 0, 1}, true, 60.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    Snapshot();
  }
  // Sets the state that later comparisons use. The constructor calls it for the untouched scene; a
  // test that first changes the model must call it again, or its checks would compare against the
  // bare scene.
  void Snapshot() {
    before = model::edit_testing::ExactDump(*model.State());
    tableBefore = model.State()->EntityCount();
    undoBefore = model.GetUndoCount();
  }

  // Made anew for each event. The clock function reads `now` when the tool asks for it, so a
  // change to `now` shows up at the next event.
  ToolContext Context() {
    return ToolContext{view, EditBinding{model, selection, root}, [this] { return now; }};
  }

  P2 Screen(const P3& p) const {
    const std::optional<P2> screen = view.ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(P2{});
  }
  // Plays the part of the host after an edit: when the answer carries a change set, the view gets
  // a query scene that matches the new model. Without this, later hovers and presses would hit the
  // old geometry. Errors and answers without a change set pass through untouched.
  ToolAnswer Synced(ToolAnswer answer) {
    if (answer && answer->changeSet) {
      auto next = view.PrepareQueryScene(model, &*answer->changeSet);
      EXPECT_TRUE(next.has_value());
      if (next) view.InstallQueryScene(std::move(*next));
    }
    return answer;
  }
  // For changes that did not come through the tool, such as a curve added directly or an undo.
  // There is no change set to go by, so none is passed.
  void CatchUp() {
    auto next = view.PrepareQueryScene(model, nullptr);
    ASSERT_TRUE(next.has_value());
    view.InstallQueryScene(std::move(*next));
  }
  ToolAnswer Move(P2 p) { return tool.OnPointerMove(Context(), 0, p); }
  // Moves to the point first, as a real pointer would, so the tool has hovered there before the
  // button goes down. If the move fails, its error is returned and the button is never pressed.
  ToolAnswer Press(P2 p) {
    if (auto moved = Move(p); !moved) return moved;
    return tool.OnLeftButtonDown(Context(), 0, p);
  }
  ToolAnswer Release(P2 p) { return Synced(tool.OnLeftButtonUp(Context(), 0, p)); }
  // Enter can commit or amend an offset, so key answers go through Synced just as releases do.
  ToolAnswer Key(ToolKey key) { return Synced(tool.OnKeyDown(Context(), key, false, 0)); }
  // Sends one character event per byte, so the text must be plain ASCII. The answers are dropped;
  // tests read the outcome from the value box or after Enter.
  void Type(std::string_view text) {
    for (const char c : text) (void)tool.OnCharacter(Context(), static_cast<unsigned char>(c));
  }
  void Select(const std::vector<model::Edge>& edges) {
    std::vector<model::DrawingElement> elements(edges.begin(), edges.end());
    ASSERT_TRUE(selection.Apply(elements, model::SelectionMode::Replace).has_value());
  }
  P2 Middle(const model::Edge& edge) {
    return Screen(cgmath::Midpoint(edge.Start().Position(), edge.End().Position()));
  }
  /// Drags from the top face's centre toward its middle's left by `pixels`, and releases.
  void DragTopInward(float pixels) {
    // The point is 0.2 from the border at x = 0 and at least 0.5 from the other three. Moving
    // right on the screen therefore leads away from the nearest border and into the face.
    const P2 press = Screen({0.2, 0.5, 1});
    ASSERT_TRUE(Press(press).has_value());
    ASSERT_EQ(tool.State(), OffsetState::Distance);
    ASSERT_TRUE(Move({press.x + pixels, press.y}).has_value());
    ASSERT_TRUE(Release({press.x + pixels, press.y}).has_value());
  }

  // Compares by position, in either direction, to within 1e-9. An edge therefore has to end
  // exactly at the given points; a longer edge that merely covers the stretch does not count. The
  // box and the free chains are searched alike.
  bool HasEdge(const P3& a, const P3& b) const {
    for (const model::Edge& e : root.Context().Edges()) {
      const P3 p = e.Start().Position();
      const P3 q = e.End().Position();
      const auto same = [](const P3& x, const P3& y) { return cgmath::Length(x - y) < 1e-9; };
      if ((same(p, a) && same(q, b)) || (same(p, b) && same(q, a))) return true;
    }
    return false;
  }
  // Leaves out tombstones past the table size at the last Snapshot. An undone edit leaves such
  // entries behind, and without the limit the text could not equal `before` after an undo.
  std::string Dump() const { return model::edit_testing::ExactDump(*model.State(), tableBefore); }
  void ExpectValid() {
    const auto error = model::detail::ValidateModel(*model.State(), model::detail::HoleCheck::Complete);
    EXPECT_FALSE(error.has_value()) << error->message;
  }
  // Takes back exactly one step and expects the snapshot again. It also fails if the edit was
  // split into two steps, because the undo count would still be one too high.
  void ExpectUndoGivesBefore() {
    ASSERT_TRUE(model.Undo().has_value());
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(model.GetUndoCount(), undoBefore);
  }
};

constexpr std::string_view kChainRefused = "Select two or more connected coplanar edges without branches.";

// The release commits a step straight away, and the length typed afterwards replaces that step's
// distance. The undo count must therefore be one higher than at the start, not two.
TEST(OffsetTool, ADragInwardThenATypedLengthMakesOneStepWithAnInnerLoop) {
  Offsetting o;
  o.DragTopInward(40.0f);
  ASSERT_EQ(o.tool.State(), OffsetState::Adjust) << o.tool.Message();
  EXPECT_LT(o.tool.Distance(), 0.0) << "moving toward the middle offsets inward";
  EXPECT_EQ(o.model.GetUndoName(), "Offset");
  // No sign is typed, so the side chosen by the drag is kept: 10 cm inward gives a distance of
  // -0.1, and the unit square shrinks to 0.1 to 0.9 in x and y.
  o.Type("10cm");
  const ToolAnswer amended = o.Key(ToolKey::Enter);
  ASSERT_TRUE(amended.has_value()) << amended.error().message;
  EXPECT_TRUE(amended->changeSet.has_value());
  EXPECT_EQ(o.model.GetUndoCount(), o.undoBefore + 1) << "the typed length amends the step";
  EXPECT_EQ(o.model.GetUndoName(), "Offset");
  EXPECT_NEAR(o.tool.Distance(), -0.1, 1e-12);
  for (const auto& [a, b] :
       {std::pair{P3{0.1, 0.1, 1}, P3{0.9, 0.1, 1}}, std::pair{P3{0.9, 0.1, 1}, P3{0.9, 0.9, 1}},
        std::pair{P3{0.9, 0.9, 1}, P3{0.1, 0.9, 1}}, std::pair{P3{0.1, 0.9, 1}, P3{0.1, 0.1, 1}}}) {
    EXPECT_TRUE(o.HasEdge(a, b)) << a.x << "," << a.y << " to " << b.x << "," << b.y;
  }
  o.ExpectValid();
  o.ExpectUndoGivesBefore();
}

TEST(OffsetTool, EscapeDuringADragLeavesTheModelAsItWas) {
  Offsetting o;
  const P2 press = o.Screen({0.2, 0.5, 1});
  ASSERT_TRUE(o.Press(press).has_value());
  ASSERT_TRUE(o.Move({press.x + 30, press.y}).has_value());
  EXPECT_FALSE(o.tool.Preview().empty());
  // The button is still down at this point. The release that follows belongs to the dropped drag,
  // so it must be left unhandled and commit nothing.
  o.tool.Cancel(o.Context(), CancelReason::Escape);
  EXPECT_EQ(o.tool.State(), OffsetState::Face);
  EXPECT_TRUE(o.tool.Preview().empty());
  EXPECT_FALSE(o.Release({press.x + 30, press.y})->handled);
  EXPECT_EQ(o.Dump(), o.before);
  EXPECT_EQ(o.model.GetUndoCount(), o.undoBefore);
}

TEST(OffsetTool, AClickWithoutMovingWaitsAndTheSecondClickCommits) {
  Offsetting o;
  const P2 press = o.Screen({0.2, 0.5, 1});
  ASSERT_TRUE(o.Press(press).has_value());
  ASSERT_TRUE(o.Release({press.x + 3, press.y}).has_value());
  EXPECT_EQ(o.tool.State(), OffsetState::Distance) << "3 px is still a click";
  EXPECT_EQ(o.model.GetUndoCount(), o.undoBefore);
  const P2 second{press.x + 40, press.y};
  ASSERT_TRUE(o.Move(second).has_value());
  // The button event is sent directly because the pointer has just been moved there. The press
  // alone must leave the undo count as it is; only the release adds the step.
  ASSERT_TRUE(o.tool.OnLeftButtonDown(o.Context(), 0, second).has_value());
  EXPECT_EQ(o.model.GetUndoCount(), o.undoBefore) << "the second click commits on release";
  ASSERT_TRUE(o.Release(second).has_value());
  EXPECT_EQ(o.tool.State(), OffsetState::Adjust);
  EXPECT_EQ(o.model.GetUndoCount(), o.undoBefore + 1);
  o.ExpectValid();
}

TEST(OffsetTool, TypedTextThatIsNoNonzeroLengthIsRefusedAndCreatesNothing) {
  // A bare zero, a zero with a unit, and a sign with no number. Each gets its own fresh scene, so
  // a refusal cannot carry over into the next text.
  for (const std::string_view text : {"0", "0cm", "-"}) {
    SCOPED_TRACE(text);
    Offsetting o;
    const P2 press = o.Screen({0.2, 0.5, 1});
    ASSERT_TRUE(o.Press(press).has_value());
    // Releasing where the press was makes this a click rather than a drag, so the tool keeps
    // waiting for a distance and the text goes to an offset not yet committed.
    ASSERT_TRUE(o.Release(press).has_value());
    o.Type(text);
    const ValueBoxState box = o.tool.ValueBox();
    EXPECT_EQ(box.state, ValueBoxState::kRefused);
    EXPECT_EQ(box.message, "Not a nonzero length");
    EXPECT_EQ(o.tool.StatusText(), "Click or release to offset.") << "the status keeps the prompt";
    // Enter on refused text is not an error. The offset stays open, so the user can type another
    // length.
    ASSERT_TRUE(o.Key(ToolKey::Enter).has_value());
    EXPECT_EQ(o.tool.State(), OffsetState::Distance);
    EXPECT_EQ(o.Dump(), o.before);
  }
}

TEST(OffsetTool, ANegativeTypedLengthGoesToTheOtherSide) {
  Offsetting o;
  const P2 press = o.Screen({0.2, 0.5, 1});
  ASSERT_TRUE(o.Press(press).has_value());
  ASSERT_TRUE(o.Move({press.x + 40, press.y}).has_value());
  o.Type("-5cm");
  // The value box shows the length without its sign and says in words that the side is flipped.
  // The expected text is formatted with the model's own units, so it does not depend on which
  // units the model uses.
  EXPECT_EQ(
      o.tool.ValueBox().message, "→ " + [&] {
        ValueEntry entry;
        entry.units = o.model.UnitSettings();
        return entry.FormatLength(0.05);
      }() + ", other side");
  ASSERT_TRUE(o.Key(ToolKey::Enter).has_value());
  EXPECT_NEAR(o.tool.Distance(), 0.05, 1e-12) << "the pointer chose inward, the sign flips it";
  // The distance is positive, so the border grows: each side of the unit square moves out by 0.05,
  // and the front one runs from x = -0.05 to 1.05 at y = -0.05.
  EXPECT_TRUE(o.HasEdge({-0.05, -0.05, 1}, {1.05, -0.05, 1}));
  o.ExpectValid();
}

TEST(OffsetTool, ADoubleClickAfterACommitRepeatsTheDistanceOnAnotherFace) {
  Offsetting o;
  o.DragTopInward(40.0f);
  o.Type("10cm");
  ASSERT_TRUE(o.Key(ToolKey::Enter).has_value());
  const std::uint64_t undo = o.model.GetUndoCount();
  const P2 front = o.Screen({0.5, 0, 0.5});
  // The first click of the pair starts an ordinary offset on the front face, which is then waiting
  // for a distance when the second press arrives.
  ASSERT_TRUE(o.Press(front).has_value());
  ASSERT_TRUE(o.Release(front).has_value());
  // Within 300 ms and 2 px the second press counts as a double click, so the last distance of -0.1
  // is used instead of the pointer's. Both clicks together add one step.
  o.now += std::chrono::milliseconds(300);
  ASSERT_TRUE(o.tool.OnLeftButtonDown(o.Context(), 0, {front.x + 2, front.y}).has_value());
  ASSERT_TRUE(o.Release({front.x + 2, front.y}).has_value());
  EXPECT_EQ(o.model.GetUndoCount(), undo + 1);
  EXPECT_NEAR(o.tool.Distance(), -0.1, 1e-12);
  EXPECT_TRUE(o.HasEdge({0.1, 0, 0.1}, {0.9, 0, 0.1}));
  o.ExpectValid();
}

TEST(OffsetTool, ADoubleClickAfterEscapeOnlyStartsAnOffset) {
  Offsetting o;
  o.DragTopInward(40.0f);
  // Escape forgets the distance of the last offset but keeps the committed step. The undo count is
  // therefore read only after it.
  o.tool.Cancel(o.Context(), CancelReason::Escape);
  const std::uint64_t undo = o.model.GetUndoCount();
  const P2 front = o.Screen({0.5, 0, 0.5});
  ASSERT_TRUE(o.Press(front).has_value());
  ASSERT_TRUE(o.Release(front).has_value());
  o.now += std::chrono::milliseconds(300);
  ASSERT_TRUE(o.tool.OnLeftButtonDown(o.Context(), 0, {front.x + 2, front.y}).has_value());
  ASSERT_TRUE(o.Release({front.x + 2, front.y}).has_value());
  // The second press is an ordinary second click: the distance comes from the pointer, 2 px
  // from the press, not from the forgotten last offset.
  EXPECT_EQ(o.model.GetUndoCount(), undo + 1);
  EXPECT_LT(std::abs(o.tool.Distance()), 0.05);
}

TEST(OffsetTool, AnOffsetOntoExistingEdgesChangesNothing) {
  Offsetting o;
  o.DragTopInward(40.0f);
  o.Type("10cm");
  ASSERT_TRUE(o.Key(ToolKey::Enter).has_value());
  // From here on, the model with its inner square is the state that must stay unchanged.
  o.Snapshot();
  // The inner square grown by 10 cm is the box's own top border.
  const P2 inner = o.Screen({0.5, 0.5, 1});
  ASSERT_TRUE(o.Press(inner).has_value());
  ASSERT_TRUE(o.tool.ActiveTarget().has_value());
  // The typed length has no sign, so the pointer has to choose the growing side first. The inner
  // square's sides at 0.1 and 0.9 then move out to 0 and 1, which is where the box's own edges
  // are.
  ASSERT_TRUE(o.Move({inner.x, inner.y - 60}).has_value());
  o.Type("10cm");
  ASSERT_TRUE(o.Key(ToolKey::Enter).has_value());
  EXPECT_EQ(o.tool.Message(), "The offset lies on existing edges, so nothing changed. Try another distance.");
  // The tool does not fall back to picking a face: the offset stays open, as the message invites
  // another distance.
  EXPECT_EQ(o.tool.State(), OffsetState::Distance);
  EXPECT_EQ(o.Dump(), o.before);
  EXPECT_EQ(o.model.GetUndoCount(), o.undoBefore);
}

TEST(OffsetTool, AnEdgeHoverWithNoFaceHitOffersTheEdgesFaceThatFacesTheViewerMost) {
  Offsetting o;
  // Just above the box's top back edge: only the edge is within the aperture.
  const P2 p = o.Middle(o.s.topBack);
  // The line of sight from the eye (2.5, -5, 3) to the edge's middle (0.5, 1, 1) is (-2, 6, -2).
  // Against the normals of the two faces on this edge that gives 6 for the back face and 2 for the
  // top, regardless of sign, so the back face wins although it is turned away.
  ASSERT_TRUE(o.Move({p.x, p.y - 3}).has_value());
  ASSERT_TRUE(o.tool.HoverTarget().has_value());
  const OffsetTool::Target& target = *o.tool.HoverTarget();
  EXPECT_TRUE(target.fromFace);
  // The eye sees the back face's plane (normal y) more squarely than the top's.
  EXPECT_NEAR(std::abs(target.normal.y), 1.0, 1e-12);
  ASSERT_EQ(target.contours.size(), 1u);
  for (const P3& q : target.contours.front().points) EXPECT_NEAR(q.y, 1.0, 1e-12);
}

// A member pointer names the chain instead of holding its edges, because each case builds a new
// scene and edge handles belong to the model they came from.
struct ChainCase {
  const char* name;
  std::vector<model::Edge> Built::*edges;
  bool extra;         // add the first edge of the vertical pair too (two chains)
  std::size_t count;  // how many of the edges to select
};

TEST(OffsetToolChains, SelectionsThatAreNoSingleCoplanarChainAreRefused) {
  const ChainCase cases[] = {
      {"three edges at a vertex", &Built::spokes, false, 3},
      {"two separate chains", &Built::collinear, true, 2},
      {"a chain 2e-8 off its plane", &Built::skew, false, 3},
      {"one edge", &Built::collinear, false, 1},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    Offsetting o;
    std::vector<model::Edge> chosen((o.s.*c.edges).begin(), (o.s.*c.edges).begin() + c.count);
    // Both upright edges go in, so the selection is two chains of two edges each. Either pair
    // would be accepted alone, as ChainsOffsetInTheirPlanes shows; only the gap between them is
    // refused.
    if (c.extra) chosen.insert(chosen.end(), o.s.vertical.begin(), o.s.vertical.end());
    o.Select(chosen);
    // The pointer is right on a selected edge, so the missing target comes from the shape of the
    // selection and not from a miss.
    ASSERT_TRUE(o.Move(o.Middle(chosen.front())).has_value());
    EXPECT_FALSE(o.tool.HoverTarget().has_value());
    EXPECT_EQ(o.tool.Message(), kChainRefused);
    EXPECT_EQ(o.tool.StatusText(), kChainRefused);
  }
}

TEST(OffsetToolChains, ChainsOffsetInTheirPlanes) {
  struct Case {
    const char* name;
    std::vector<model::Edge> Built::*edges;
    V3 normalAxis;
    bool closed;
    std::size_t points;
  };
  // A straight chain lies in endlessly many planes, so the first two cases pin down the one the
  // tool takes: the horizontal plane for edges along x, and the plane with normal x for edges
  // along z. An open chain of two edges has three points; a closed one of four edges has four,
  // with the first not repeated.
  const Case cases[] = {
      {"two collinear horizontal edges", &Built::collinear, {0, 0, 1}, false, 3},
      {"two edges parallel to z", &Built::vertical, {1, 0, 0}, false, 3},
      {"a closed loop", &Built::square, {0, 0, 1}, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Offsetting o;
    // Selection order differs from chain order: the walk still orders the chain.
    std::vector<model::Edge> chosen(o.s.*c.edges);
    // For the square this gives the order 3, 1, 2, 0, in which the first two edges no longer touch
    // at the same ends as in the chain.
    std::swap(chosen.front(), chosen.back());
    o.Select(chosen);
    ASSERT_TRUE(o.Move(o.Middle(chosen.front())).has_value());
    ASSERT_TRUE(o.tool.HoverTarget().has_value()) << o.tool.Message();
    const OffsetTool::Target& target = *o.tool.HoverTarget();
    EXPECT_FALSE(target.fromFace);
    // Either sign of the normal is accepted, since a chain without a face has no outer side.
    EXPECT_NEAR(std::abs(cgmath::Dot(target.normal, c.normalAxis)), 1.0, 1e-12);
    ASSERT_EQ(target.contours.size(), 1u);
    EXPECT_EQ(target.contours.front().closed, c.closed);
    ASSERT_EQ(target.contours.front().points.size(), c.points);
    // Consecutive points are the ends of one selected edge.
    const std::vector<P3>& p = target.contours.front().points;
    // A closed contour has one more segment, from its last point back to the first, which the
    // modulo below reaches.
    const std::size_t segments = c.closed ? p.size() : p.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      EXPECT_TRUE(o.HasEdge(p[i], p[(i + 1) % p.size()])) << i;
    }
  }
}

// With edges selected, a face under the pointer is neither offered nor refused: the message stays
// empty because the selected chain itself is fine.
TEST(OffsetToolChains, AnUnselectedFaceOffersNothingInChainMode) {
  Offsetting o;
  o.Select(o.s.collinear);
  ASSERT_TRUE(o.Move(o.Screen({0.5, 0.5, 1})).has_value());
  EXPECT_FALSE(o.tool.HoverTarget().has_value());
  EXPECT_TRUE(o.tool.Message().empty());
}

TEST(OffsetToolChains, ASelectedChainOffsetsByATypedLength) {
  Offsetting o;
  o.Select(o.s.collinear);
  const P2 p = o.Middle(o.s.collinear.front());
  ASSERT_TRUE(o.Press(p).has_value());
  ASSERT_EQ(o.tool.State(), OffsetState::Distance);
  ASSERT_TRUE(o.Release(p).has_value());
  ASSERT_TRUE(o.Move({p.x, p.y + 30}).has_value());
  o.Type("20cm");
  ASSERT_TRUE(o.Key(ToolKey::Enter).has_value());
  ASSERT_EQ(o.tool.State(), OffsetState::Adjust) << o.tool.Message();
  // Toward the viewer (down the screen) is -y from the chain at y = 0.
  EXPECT_TRUE(o.HasEdge({3, -0.2, 0}, {3.5, -0.2, 0}));
  // The middle vertex at x = 3.5 is carried along, so two collinear edges stay two edges and are
  // not merged into one.
  EXPECT_TRUE(o.HasEdge({3.5, -0.2, 0}, {4, -0.2, 0}));
  o.ExpectValid();
  o.ExpectUndoGivesBefore();
}

TEST(OffsetTool, ACircleBorderOffsetsToAFullCircle) {
  Offsetting o;
  {
    auto operation = o.model.BeginOperation("Circle");
    ASSERT_TRUE(operation.has_value());
    std::vector<P3> points;
    // The last index wraps to 0, so the 25th point equals the first bit for bit. With an angle of
    // 2 pi, rounding would leave a tiny gap.
    for (int i = 0; i <= 24; ++i) {
      const double a = 2 * std::numbers::pi * (i % 24) / 24;
      points.push_back({1.5 + 0.5 * std::cos(a), -2 + 0.5 * std::sin(a), 0});
    }
    // The fill puts a face inside the circle, which gives the press at its centre something to
    // hit.
    model::FaceFill fill;
    fill.fill = true;
    ASSERT_TRUE(o.root.Context().AddCurve(*operation, points, true, fill).has_value());
    auto committed = operation->Commit();
    ASSERT_TRUE(committed.has_value());
  }
  o.CatchUp();
  // Taken after the circle is in, so the final undo has to bring back the circle and not the scene
  // without it.
  o.Snapshot();
  const P2 press = o.Screen({1.5, -2, 0});
  ASSERT_TRUE(o.Press(press).has_value());
  ASSERT_TRUE(o.tool.ActiveTarget().has_value());
  ASSERT_TRUE(o.Release(press).has_value());
  o.Type("10cm");
  ASSERT_TRUE(o.Key(ToolKey::Enter).has_value());
  ASSERT_EQ(o.tool.State(), OffsetState::Adjust) << o.tool.Message();
  bool found = false;
  for (const model::Edge& e : o.root.Context().Edges()) {
    const std::optional<model::Curve> curve = e.Curve();
    if (!curve || curve->Kind() != model::EntityKind::ArcCurve) continue;
    const model::ArcCurve arc(curve->State(), curve->Id());
    // Skips the original border. The pointer never leaves the press point, so the test does not
    // fix the side: a new radius of 0.4 or 0.6 passes.
    if (std::abs(arc.Radius() - 0.5) < 1e-9) continue;
    found = true;
    EXPECT_TRUE(arc.IsCircle());
    EXPECT_NEAR(std::abs(arc.Radius() - 0.5), 0.1, 1e-6);
  }
  // Without this the test would pass even if the offset made no arcs, since the loop would have
  // nothing to check.
  EXPECT_TRUE(found);
  o.ExpectValid();
  o.ExpectUndoGivesBefore();
}

TEST(OffsetTool, AnArcRunStaysOneCurveAndAStraightSideStaysAPlainEdge) {
  Offsetting o;
  {
    // A half disc: an arc of 12 edges as one curve, closed by its diameter.
    auto operation = o.model.BeginOperation("Half disc");
    ASSERT_TRUE(operation.has_value());
    std::vector<P3> arc;
    for (int i = 0; i <= 12; ++i) {
      const double a = std::numbers::pi * i / 12;
      arc.push_back({1.5 + 0.5 * std::cos(a), -2 + 0.5 * std::sin(a), 0});
    }
    model::FaceFill fill;
    fill.fill = true;
    model::Entities root = o.root.Context();
    ASSERT_TRUE(root.AddCurve(*operation, arc, false, fill).has_value());
    ASSERT_TRUE(root.AddEdge(*operation, arc.back(), arc.front(), std::nullopt, fill).has_value());
    ASSERT_TRUE(operation->Commit().has_value());
  }
  o.CatchUp();
  o.Snapshot();
  // New edges are found by comparing with this list, because the scene already holds the box, the
  // chains and the half disc.
  const std::vector<model::Edge> edgesBefore = o.root.Context().Edges();
  const P2 press = o.Screen({1.5, -1.8, 0});
  ASSERT_TRUE(o.Press(press).has_value());
  ASSERT_TRUE(o.tool.ActiveTarget().has_value());
  ASSERT_TRUE(o.Release(press).has_value());
  o.Type("10cm");
  ASSERT_TRUE(o.Key(ToolKey::Enter).has_value());
  ASSERT_EQ(o.tool.State(), OffsetState::Adjust) << o.tool.Message();
  std::vector<model::Edge> added;
  for (const model::Edge& e : o.root.Context().Edges()) {
    if (std::find(edgesBefore.begin(), edgesBefore.end(), e) == edgesBefore.end()) added.push_back(e);
  }
  ASSERT_FALSE(added.empty());
  std::optional<model::Curve> run;
  std::size_t plain = 0;
  for (const model::Edge& e : added) {
    const std::optional<model::Curve> curve = e.Curve();
    if (!curve) {
      ++plain;
      continue;
    }
    if (!run) run = curve;
    EXPECT_EQ(curve->Id(), run->Id()) << "every offset arc edge lies on one curve";
  }
  ASSERT_TRUE(run.has_value());
  // The curve holds all the new arc edges and no others. Their exact number is left open; at least
  // two are needed to show that a run was kept together.
  EXPECT_EQ(run->Edges().size(), added.size() - plain);
  EXPECT_GE(run->Edges().size(), 2u);
  EXPECT_EQ(plain, 1u) << "the diameter's offset is one plain edge";
  o.ExpectValid();
  o.ExpectUndoGivesBefore();
}

TEST(OffsetTool, AltTogglesOverlapsOnlyWhileOffsettingAndEscapeTurnsThemOff) {
  Offsetting o;
  // Alt only has a meaning while an offset is under way. Before that it must stay unhandled, so
  // the host is free to use it.
  EXPECT_FALSE(o.Key(ToolKey::Alt)->handled) << "nothing under way";
  const P2 press = o.Screen({0.2, 0.5, 1});
  ASSERT_TRUE(o.Press(press).has_value());
  ASSERT_TRUE(o.Move({press.x + 30, press.y}).has_value());
  EXPECT_TRUE(o.Key(ToolKey::Alt)->handled);
  EXPECT_TRUE(o.tool.Overlaps());
  const ToolGuidance guidance = o.tool.Guidance();
  EXPECT_EQ(guidance.toggles[0].label, "Overlaps");
  EXPECT_TRUE(guidance.toggles[0].on);
  EXPECT_FALSE(o.tool.Preview().empty()) << "the preview is recomputed at once";
  o.tool.Cancel(o.Context(), CancelReason::Escape);
  EXPECT_FALSE(o.tool.Overlaps());
}

TEST(OffsetTool, AnUndoDuringAnOffsetResetsTheToolAtTheNextEvent) {
  Offsetting o;
  o.DragTopInward(40.0f);
  const P2 front = o.Screen({0.5, 0, 0.5});
  ASSERT_TRUE(o.Press(front).has_value());
  ASSERT_EQ(o.tool.State(), OffsetState::Distance);
  // This removes the first drag's step while a second offset is open on the front face. The tool
  // gets no call about it and has to notice at the next event that the model has changed.
  ASSERT_TRUE(o.model.Undo().has_value());
  o.CatchUp();
  const ToolAnswer moved = o.Move({front.x + 20, front.y});
  ASSERT_TRUE(moved.has_value());
  // The move that uncovers the change only resets the tool; it does not go on with the old offset,
  // whose target may no longer exist.
  EXPECT_FALSE(moved->handled);
  EXPECT_EQ(o.tool.State(), OffsetState::Face);
  EXPECT_FALSE(o.tool.ActiveTarget().has_value());
  EXPECT_EQ(o.Dump(), o.before);
}

}  // namespace
}  // namespace tools
