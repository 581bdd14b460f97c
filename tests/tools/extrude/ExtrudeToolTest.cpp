// The Extrude tool on a 1 m box seen from the front at a slant, beside free edges, a free
// square, a face parallel to the box's front and a group: drags, clicks and double-clicks,
// typed and amended distances, axis locks and their refusals, several faces, edge
// extrusions, snapping and Shift, stale state, nested operations, a refused selection after
// a commit, and the screen fallback of a parallel view.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Occurrences.h"
#include "model/Selection.h"
#include "model/src/validation/ModelValidator.h"
#include "model/support/BuilderSupport.h"
#include "model/support/EditSupport.h"
#include "tools/ExtrudeTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Where the extra geometry lies (metres).
constexpr P3 kBlueEdge[] = {{3, -1, 0}, {3, -1, 1}};
// Runs along x at a constant height, so locking the red axis leaves it no sideways movement; the
// refusal test uses that.
constexpr P3 kRedEdge[] = {{3, -2, 2}, {4, -2, 2}};
// This and the next edge are parallel, 1 m apart and both at z = 0, so together they lie in the
// ground and share its normal as their direction.
constexpr P3 kPairA[] = {{-3, 0, 0}, {-2, 0, 0}};
constexpr P3 kPairB[] = {{-3, 1, 0}, {-2, 1, 0}};
// Stands 2.5 m in front of the plane y = 0. Projected on the front face's normal, either of its
// ends gives a distance of 2.5, whatever its x and z.
constexpr P3 kMarker[] = {{-1, -2.5, 0.5}, {-1, -2.5, 0.8}};

// Handles to the geometry made by `Build`, kept so that tests can select elements directly without
// picking them on screen.
struct Built {
  model::Face front, top, square, parallel;
  model::Edge blue, red, pairA, pairB, outline, arc, marker;
  std::size_t arcEdges = 0;
  model::Group group;
};

// Returns the model and fills `s` along the way. Besides the box, every piece has vertices of its
// own, so an extrusion of one piece does not drag another along.
model::Model Build(Built& s) {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  std::vector<model::Vertex> v;
  // The bits of the index are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z. Index 5 is
  // thus the corner (1,0,1), and the corner lists below can be read the same way.
  for (int i = 0; i < 8; ++i)
    v.push_back(b.AddVertex(root, {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)}));
  // Corner indices, counter-clockwise seen from outside: bottom, top, front (y = 0), back,
  // left, right.
  const std::array<std::array<int, 4>, 6> corners{
      {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  // Remembers each edge with the direction in which it was first made. The six faces ask for 24
  // sides and share 12 edges, which is what joins them into a closed box.
  std::vector<std::pair<std::pair<int, int>, model::Edge>> edges;
  // Reports how the face runs along the edge it gets. The bottom makes 0-2 forward; the left face
  // later walks from 2 to 0, finds the same edge and uses it reversed. Making a second edge there
  // instead would leave the faces unjoined.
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
      // The modulo closes the outline: for i = 3 the side runs from the last corner back to the
      // first.
      const auto [edge, direction] = edgeOf(face[i], face[(i + 1) % 4]);
      uses.push_back(b.AddEdgeUse(root, edge, direction));
    }
    const model::Loop loop = b.AddLoop(root, uses);
    faces.push_back(b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible,
                              std::nullopt));
  }
  // The indices follow the order of `corners`, so reordering that table means changing these two
  // lines as well.
  s.top = faces[1];
  s.front = faces[2];
  s.square = model::testing::AddPolygonFace(b, root, model::testing::Rectangle(2, 2, 3, 3, 0));
  // Lies in the plane y = -2, exactly 2 m in front of the box's front, with its corners ordered so
  // that it faces the same way. The snapping test expects this distance.
  s.parallel = model::testing::AddPolygonFace(b, root, {{-3, -2, 0}, {-2, -2, 0}, {-2, -2, 1}, {-3, -2, 1}});
  // Makes two new vertices for every edge, even where a position might coincide with another, so
  // the edge starts out unconnected.
  const auto addEdge = [&](const P3(&ends)[2]) {
    return b.AddEdge(root, b.AddVertex(root, ends[0]), b.AddVertex(root, ends[1]), std::nullopt, {});
  };
  s.blue = addEdge(kBlueEdge);
  s.red = addEdge(kRedEdge);
  s.pairA = addEdge(kPairA);
  s.pairB = addEdge(kPairB);
  s.marker = addEdge(kMarker);
  // An open outline in the plane x = 5 as one curve.
  {
    // Three points make an L of two edges. One edge alone has no plane; the two together fix x =
    // 5, whose normal becomes the natural direction.
    const std::vector<model::Vertex> o = {b.AddVertex(root, {5, -1, 0}), b.AddVertex(root, {5, 0, 0}),
                                          b.AddVertex(root, {5, 0, 1})};
    const std::vector<model::Edge> chain = {b.AddEdge(root, o[0], o[1], std::nullopt, {}),
                                            b.AddEdge(root, o[1], o[2], std::nullopt, {})};
    // Joining the chain as a curve is what lets a hover over one edge pick up both.
    b.AddCurve(root, chain);
    s.outline = chain[0];
  }
  // A quarter arc of six edges around (5, -3, 0) in the ground.
  {
    std::vector<model::Vertex> points;
    // Seven points bound six edges, 15 degrees apart: i = 0 is at (6,-3,0), i = 3 at 45 degrees
    // and i = 6 at (5,-2,0).
    for (int i = 0; i <= 6; ++i) {
      const double a = std::numbers::pi / 2 * i / 6;
      points.push_back(b.AddVertex(root, {5 + std::cos(a), -3 + std::sin(a), 0}));
    }
    std::vector<model::Edge> chain;
    for (int i = 0; i < 6; ++i) chain.push_back(b.AddEdge(root, points[i], points[i + 1], std::nullopt, {}));
    b.AddArcCurve(root, chain, {5, -3, 0}, 1, {0, 0, 1}, {1, 0, 0}, 0, std::numbers::pi / 2, false);
    // The third edge, from 30 to 45 degrees. The count beside it is the number of edges in the
    // whole arc.
    s.arc = chain[2];
    s.arcEdges = chain.size();
  }
  const model::ComponentDefinition own = b.AddDefinition("", {});
  b.AddEdge(own.Entities(), b.AddVertex(own.Entities(), {0, 0, 0}), b.AddVertex(own.Entities(), {1, 0, 0}),
            std::nullopt, {});
  // Placed at y = 6, behind the box as the camera sees it, and used as a different editing context
  // for the selection.
  s.group = b.AddGroup(root, "", own, cgmath::Affine3<double>::Translation({0, 6, 0}), std::nullopt,
                       model::Visibility::Visible);
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
  return std::move(*built);
}

struct Extruding {
  // Declared first because `Build(s)` writes into it while `model` is being initialised. The later
  // members depend on earlier ones too: the path needs the model and the selection needs the path.
  Built s;
  model::Model model{Build(s)};
  model::InstancePath root{*model::InstancePath::Root(model)};
  model::Selection selection{root};
  viewport::View view;
  ExtrudeTool tool;
  // A clock set by hand. Tests advance it explicitly, so double-click timing does not depend on
  // how fast the machine runs.
  ToolTime now{std::chrono::seconds(100)};
  std::string before;
  std::uint64_t tableBefore = 0;
  std::uint64_t undoBefore = 0;

  Extruding() {
    // The eye is in front of the box, to its right and above it, so the front and top are both
    // visible and the front's normal has a clear direction on screen.
    view.Camera() = model::Camera({2.5, -5, 3}, {0.5, 0.5, 0.5}, {0, 0, 1}, true, 45.0);
    view.SetSize({600, 600}, {600, 600}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    // These three are recorded before the tool does anything; tests compare against them to show
    // that a cancelled or undone extrusion leaves nothing behind.
    before = model::edit_testing::ExactDump(*model.State());
    tableBefore = model.State()->EntityCount();
    undoBefore = model.GetUndoCount();
  }

  // Built anew for each event. The clock callback reads `now` when it is called, so a time
  // advanced between two events is seen by the next one.
  ToolContext Context() {
    return ToolContext{view, EditBinding{model, selection, root}, [this] { return now; }};
  }

  // Lets tests name pointer positions by points in the model, so pixel coordinates follow from the
  // camera. A point that cannot be projected fails the test and gives the origin.
  P2 Screen(const P3& p) const {
    const std::optional<P2> screen = view.ProjectToScreen(p);
    EXPECT_TRUE(screen.has_value());
    return screen.value_or(P2{});
  }

  // What the session does after a tool's change set: the query scene catches up.
  ToolAnswer Synced(ToolAnswer answer) {
    // Only a successful answer that carries a change set alters the scene; errors and plain
    // answers pass straight through. Without this step, later picks would hit the geometry as it
    // was before the extrusion.
    if (answer && answer->changeSet) {
      auto next = view.PrepareQueryScene(model, &*answer->changeSet);
      EXPECT_TRUE(next.has_value());
      if (next) view.InstallQueryScene(std::move(*next));
    }
    return answer;
  }
  // For changes made on the model directly, such as an undo, where no tool answer supplies a
  // change set. The scene is then prepared from the model alone.
  void CatchUp() {
    auto next = view.PrepareQueryScene(model, nullptr);
    ASSERT_TRUE(next.has_value());
    view.InstallQueryScene(std::move(*next));
  }

  ToolAnswer Move(P2 p, Modifiers modifiers = 0) { return tool.OnPointerMove(Context(), modifiers, p); }
  // Moves the pointer first, because the press acts on what the move found under it. A failed move
  // is returned and the button is not pressed.
  ToolAnswer Press(P2 p) {
    if (auto moved = Move(p); !moved) return moved;
    return tool.OnLeftButtonDown(Context(), 0, p);
  }
  // The release may commit, so its answer goes through `Synced`; so does the answer to a key,
  // since Enter can commit as well.
  ToolAnswer Release(P2 p) { return Synced(tool.OnLeftButtonUp(Context(), 0, p)); }
  // Press and release at one point, which leaves the extrusion running and following the pointer
  // instead of finishing it.
  ToolAnswer Click(P2 p) {
    if (auto down = Press(p); !down) return down;
    return Release(p);
  }
  ToolAnswer Key(ToolKey key, Modifiers modifiers = 0) {
    return Synced(tool.OnKeyDown(Context(), key, false, modifiers));
  }
  // Feeds the text one character at a time, as typing would. It stops at no refusal: whether the
  // text makes a length is judged later, from the value box or on Enter.
  void Type(std::string_view text) {
    for (const char c : text) EXPECT_TRUE(tool.OnCharacter(Context(), static_cast<unsigned char>(c)).has_value());
  }
  ToolAnswer TypeAndEnter(std::string_view text) {
    Type(text);
    return Key(ToolKey::Enter);
  }

  // Formats through the same value entry and the model's own units, so expected texts stay right
  // whatever units the builder sets.
  std::string Format(double metres) const {
    ValueEntry entry;
    entry.units = model.UnitSettings();
    return entry.FormatLength(metres);
  }

  /// The box's front: the least y of the root's vertices that lie in x, z ∈ [0, 1].
  double FrontY() const {
    // Starting from 0 means that only a pull toward the viewer shows: a front at y = -0.5 gives
    // -0.5, while one pushed inward still gives 0. The x and z limits keep out the free square and
    // the parallel face, which would otherwise decide the result.
    double y = 0.0;
    for (const model::Face& face : root.Context().Faces()) {
      for (const auto& loop : model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity())) {
        for (const P3& p : loop) {
          if (p.x >= -1e-9 && p.x <= 1 + 1e-9 && p.z >= -1e-9 && p.z <= 1 + 1e-9 && p.y <= 1) y = std::min(y, p.y);
        }
      }
    }
    return y;
  }
  // The counterpart for the top: the greatest z among vertices above the box's footprint. The
  // range reaches forward to y = -5 so that the top is still found after the front has been pulled
  // out.
  double TopZ() const {
    double z = 0.0;
    for (const model::Face& face : root.Context().Faces()) {
      for (const auto& loop : model::FaceLoopPoints(face, cgmath::Affine3<double>::Identity())) {
        for (const P3& p : loop) {
          if (p.x >= -1e-9 && p.x <= 1 + 1e-9 && p.y >= -5 && p.y <= 1 + 1e-9) z = std::max(z, p.z);
        }
      }
    }
    return z;
  }

  void ExpectValid() {
    const auto error = model::detail::ValidateModel(*model.State(), model::detail::HoleCheck::Complete);
    // The message is read only when the check fails, since gtest evaluates streamed values only on
    // failure; with no error there is nothing to dereference.
    EXPECT_FALSE(error.has_value()) << error->message;
  }
  // Performs one undo and expects the very state the fixture started with, so it fits only tests
  // that recorded a single step. It changes the model and therefore belongs at the end.
  void ExpectUndoGivesBefore() {
    ASSERT_TRUE(model.Undo().has_value());
    // Passes the entity count taken at the start, so that the dump can be compared with the
    // earlier one even if the extrusion added entities to the table.
    EXPECT_EQ(model::edit_testing::ExactDump(*model.State(), tableBefore), before);
    EXPECT_EQ(model.GetUndoCount(), undoBefore);
  }
};

const P3 kFrontCentre{0.5, 0, 0.5};
const P3 kTopCentre{0.5, 0.5, 1};

TEST(ExtrudeTool, ADragPullsTheFrontFaceByTheShownValueAsOneStep) {
  Extruding e;
  // The pixel is taken once, before the face moves, and the later positions are offsets from it.
  const P2 press = e.Screen(kFrontCentre);
  ASSERT_TRUE(e.Press(press).has_value());
  ASSERT_EQ(e.tool.State(), ExtrudeState::Extruding);
  EXPECT_EQ(e.tool.DisplaySign(), 1.0) << "the viewer looks at the front";
  // Seen from above, the front's normal points down the screen.
  for (int step = 1; step <= 4; ++step) ASSERT_TRUE(e.Move({press.x, press.y + 25.0f * step}).has_value());
  // Read after the last move. The release below happens at that same position, 4 x 25 = 100 pixels
  // down, so the committed distance must equal this value.
  const double shown = e.tool.Distance() * e.tool.DisplaySign();
  EXPECT_EQ(e.tool.ValueText(), e.Format(shown));
  EXPECT_GT(shown, 0.05) << "moving down pulls the face toward the viewer";
  ASSERT_TRUE(e.tool.CurrentPreview().has_value());
  const ToolAnswer released = e.Release({press.x, press.y + 100.0f});
  ASSERT_TRUE(released.has_value()) << released.error().message;
  EXPECT_TRUE(released->changeSet.has_value());
  EXPECT_EQ(e.tool.State(), ExtrudeState::Done);
  // The front's outward normal is -y, so a pull by the shown distance puts it at y = -shown.
  EXPECT_NEAR(e.FrontY(), -shown, 1e-9);
  EXPECT_EQ(e.model.GetUndoCount(), e.undoBefore + 1);
  EXPECT_EQ(e.model.GetUndoName(), "Extrude");
  // The remembered value carries the sign the user saw, which a later double-click on another face
  // will repeat.
  EXPECT_EQ(e.tool.LastDistance(), shown);
  e.ExpectValid();
  e.ExpectUndoGivesBefore();
}

TEST(ExtrudeTool, ATypedDistanceAppliesAndTheNextOneAmendsTheSameStep) {
  Extruding e;
  ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
  ASSERT_EQ(e.tool.State(), ExtrudeState::Extruding) << "a click keeps the distance following the pointer";
  // The unit is converted: 50cm moves the front to y = -0.5 in a model measured in metres.
  const ToolAnswer first = e.TypeAndEnter("50cm");
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(first->changeSet.has_value());
  EXPECT_NEAR(e.FrontY(), -0.5, 1e-9);
  // The second distance replaces the first and is not added to it: the front ends at -1.0, not at
  // -1.5. The undo count still shows one step for both.
  const ToolAnswer second = e.TypeAndEnter("1m");
  ASSERT_TRUE(second.has_value()) << second.error().message;
  ASSERT_TRUE(second->changeSet.has_value());
  EXPECT_NEAR(e.FrontY(), -1.0, 1e-9);
  EXPECT_EQ(e.model.GetUndoCount(), e.undoBefore + 1);
  e.ExpectValid();
  // Pressing Enter again must not repeat the last distance; with nothing typed it has no change
  // set to offer.
  const ToolAnswer nothing = e.Key(ToolKey::Enter);
  ASSERT_TRUE(nothing.has_value());
  EXPECT_FALSE(nothing->changeSet.has_value()) << "Enter in Done with nothing typed";
  e.ExpectUndoGivesBefore();
}

TEST(ExtrudeTool, EscapeDuringADragLeavesTheModelAndNoStep) {
  Extruding e;
  const P2 press = e.Screen(kFrontCentre);
  ASSERT_TRUE(e.Press(press).has_value());
  ASSERT_TRUE(e.Move({press.x, press.y - 60}).has_value());
  // The press and move have already produced an extrusion in progress. The exact dump and the undo
  // count show that none of it had been written to the model.
  e.tool.Cancel(e.Context(), CancelReason::Escape);
  EXPECT_EQ(e.tool.State(), ExtrudeState::Idle);
  EXPECT_EQ(model::edit_testing::ExactDump(*e.model.State()), e.before);
  EXPECT_EQ(e.model.GetUndoCount(), e.undoBefore);
}

TEST(ExtrudeTool, APressAndReleaseWithinFourPixelsIsAClick) {
  struct Case {
    const char* name;
    float apart;
    ExtrudeState after;
  };
  // The limit itself still counts as a click. The first row releases at exactly 4 pixels and keeps
  // the extrusion open; the second goes 0.01 further and commits.
  const Case cases[] = {{"4.0 pixels: a click", 4.0f, ExtrudeState::Extruding},
                        {"4.01 pixels: a drag", 4.01f, ExtrudeState::Done}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extruding e;
    const P2 press = e.Screen(kFrontCentre);
    ASSERT_TRUE(e.Press(press).has_value());
    // The pointer goes straight from press to release with no move between, so the release
    // position alone must decide between click and drag.
    const ToolAnswer released = e.Release({press.x, press.y - c.apart});
    ASSERT_TRUE(released.has_value()) << released.error().message;
    EXPECT_EQ(e.tool.State(), c.after);
    EXPECT_EQ(released->changeSet.has_value(), c.after == ExtrudeState::Done);
  }
}

TEST(ExtrudeTool, ADoubleClickRepeatsTheLastFaceDistanceWithinItsWindowAndLimits) {
  // After a pull shown as 2 m (or a push shown as -2 m on the free square), two clicks on
  // the front face: within 500 ms they repeat it, 600 ms apart they take the pointer's
  // distance, and a push beyond the box's depth is refused with the message.
  struct Case {
    const char* name;
    bool pushSquareFirst;
    std::chrono::milliseconds apart;
    float offset;  // pixels up from the first press for the second click
  };
  const Case cases[] = {{"within the window", false, std::chrono::milliseconds(500), 2.0f},
                        {"600 ms apart", false, std::chrono::milliseconds(600), 3.0f},
                        {"beyond the limits", true, std::chrono::milliseconds(100), 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extruding e;
    // The square is joined to nothing, so it accepts a push of 2 m. That leaves -2 as the last
    // distance, which the 1 m deep box cannot take.
    if (c.pushSquareFirst) {
      ASSERT_TRUE(e.Click(e.Screen({2.5, 2.5, 0})).has_value());
      ASSERT_TRUE(e.TypeAndEnter("-2").has_value());
      ASSERT_EQ(e.tool.LastDistance(), -2.0);
    } else {
      ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
      ASSERT_TRUE(e.TypeAndEnter("2").has_value());
      ASSERT_EQ(e.tool.LastDistance(), 2.0);
    }
    const std::uint64_t undoCount = e.model.GetUndoCount();
    const double frontBefore = e.FrontY();
    // Aims at the centre of the front where it is now: after a pull of 2 m that is y = -2, and
    // aiming at the old centre could miss it.
    const P2 press = e.Screen({0.5, frontBefore, 0.5});
    ASSERT_TRUE(e.Click(press).has_value());
    // The time passes between the first release and the second press, so this is the gap the tool
    // measures.
    e.now += c.apart;
    const P2 second{press.x, press.y - c.offset};
    ASSERT_TRUE(e.Press(second).has_value());
    // Read before the release, because the slow case commits this value and the tool's distance
    // may change once it has.
    const double pointerDistance = e.tool.Distance();
    const ToolAnswer released = e.Release(second);
    ASSERT_TRUE(released.has_value()) << released.error().message;
    if (c.pushSquareFirst) {
      EXPECT_EQ(e.tool.Message(), "The face can't be extruded by the last distance, " + e.Format(-2.0) + ".");
      // A refused repeat is not an end: the extrusion stays open with nothing committed, so the
      // user can still choose another distance.
      EXPECT_EQ(e.tool.State(), ExtrudeState::Extruding);
      EXPECT_EQ(e.model.GetUndoCount(), undoCount);
    } else if (c.apart.count() <= 500) {
      EXPECT_NEAR(e.FrontY(), frontBefore - 2.0, 1e-9);
      EXPECT_EQ(e.model.GetUndoCount(), undoCount + 1);
    } else {
      // Makes sure the pointer had really moved the face, since a distance of zero would let the
      // next check pass without proving anything.
      EXPECT_GT(std::abs(pointerDistance), 1e-3);
      EXPECT_NEAR(e.FrontY(), frontBefore - pointerDistance, 1e-9);
    }
  }
}

TEST(ExtrudeTool, TypedTextPreviewsWithTheDirectionOfTheMoveAndRefusesWhatIsNoLength) {
  struct Case {
    const char* name;
    double along;  // where the pointer goes on the axis, metres along the normal
    std::string typed;
    std::uint8_t boxState;
    std::string boxMessage;
  };
  // Serves only to format the expected texts, which are needed before the loop makes its own
  // fixtures.
  Extruding probe;
  const std::vector<Case> cases = {
      {"a pull previews +2 m", 0.4, "2", ValueBoxState::kTyping, "→ " + probe.Format(2.0)},
      {"a push previews -2 m", -0.4, "2", ValueBoxState::kTyping, "→ " + probe.Format(-2.0)},
      {"no length", 0.4, "2q", ValueBoxState::kRefused, "Not a length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extruding e;
    ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
    // The front's normal is -y, so a distance along it of 0.4 is the point y = -0.4, and -0.4 lies
    // inside the box at y = 0.4.
    ASSERT_TRUE(e.Move(e.Screen({0.5, -c.along, 0.5})).has_value());
    // A positive product means that the distance has the sign of the intended move; the typed
    // number then takes its direction from it, so plain "2" means -2 m during a push.
    ASSERT_GT(e.tool.Distance() * c.along, 0.0);
    // Refused only as the first character. Once a digit stands there a letter can begin a unit,
    // which is why "2q" below can be typed and is judged as a whole.
    EXPECT_FALSE(e.tool.OnCharacter(e.Context(), 'a')->handled) << "a letter cannot start a length";
    e.Type(c.typed);
    EXPECT_TRUE(e.tool.IsTypingValue());
    const ValueBoxState box = e.tool.ValueBox();
    EXPECT_EQ(box.state, c.boxState);
    EXPECT_EQ(box.message, c.boxMessage);
    if (c.boxState == ValueBoxState::kRefused) {
      // Enter on such a text explains what is expected and keeps the extrusion open, without an
      // error and without a change to the model.
      ASSERT_TRUE(e.Key(ToolKey::Enter).has_value());
      EXPECT_EQ(e.tool.Message(), "Enter a distance, optionally followed by mm, cm, m, in, ft, or yd.");
      EXPECT_EQ(e.tool.State(), ExtrudeState::Extruding);
      EXPECT_FALSE(e.tool.Guidance().promptIsMessage) << "the ordinary prompt shows while the text is no length";
      EXPECT_EQ(model::edit_testing::ExactDump(*e.model.State()), e.before);
    }
  }
}

/// The least y of the planned preview's points: where it shows the box's front.
std::optional<double> PreviewFrontY(const ExtrudeTool& tool) {
  // Without a preview there is no value. Callers fall back to 0, which differs from every position
  // they expect, so a missing preview fails their checks.
  if (!tool.CurrentPreview()) return std::nullopt;
  std::optional<double> least;
  for (const model::PreviewPolygonSet& set : tool.CurrentPreview()->polygonSets) {
    for (const model::PreviewLoop& loop : set) {
      for (const P3& p : loop) least = least ? std::min(*least, p.y) : p.y;
    }
  }
  return least;
}

TEST(ExtrudeTool, ThePreviewFollowsATypedDistanceAndTheBoxKeepsTheDistanceApplied) {
  Extruding e;
  ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
  ASSERT_TRUE(e.Move(e.Screen({0.5, -0.4, 0.5})).has_value());
  // The distance at the moment typing begins. The steps below expect the preview to return to this
  // value, not to wherever the pointer has gone since.
  const double pointer = e.tool.Distance() * e.tool.DisplaySign();
  ASSERT_GT(pointer, 0.1);
  ASSERT_NEAR(PreviewFrontY(e.tool).value_or(0.0), -pointer, 1e-9);

  // Typed lengths move the preview, a text that is no length leaves the pointer's, and the
  // pointer no longer moves it.
  struct Step {
    std::string typed;
    double front;
  };
  // The third row adds a letter that spoils the length, and the fourth takes it away again. The
  // preview must fall back to the pointer's distance and then return to 2.5.
  const Step steps[] = {{"2", -2.0}, {"2.5", -2.5}, {"2.5q", -pointer}, {"2.5", -2.5}};
  std::string text;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed);
    // Erases until the text is a beginning of the next one, then types just the rest. From "2" to
    // "2.5" nothing is erased and ".5" is typed; from "2.5q" to "2.5" one character goes and none
    // is added.
    while (!text.empty() && !step.typed.starts_with(text)) {
      ASSERT_TRUE(e.Key(ToolKey::Backspace).has_value());
      text.pop_back();
    }
    e.Type(step.typed.substr(text.size()));
    text = step.typed;
    // Moves to a place that would give about 0.7 m, so a preview that still followed the pointer
    // would be noticed.
    ASSERT_TRUE(e.Move(e.Screen({0.5, -0.7, 0.5})).has_value());
    EXPECT_NEAR(PreviewFrontY(e.tool).value_or(0.0), step.front, 1e-9);
  }
  // Erased, the preview is the pointer's again.
  for (std::size_t i = 0; i < text.size(); ++i) ASSERT_TRUE(e.Key(ToolKey::Backspace).has_value());
  // The distance is still the one from before typing, since no move has come after the last
  // character was erased.
  EXPECT_NEAR(PreviewFrontY(e.tool).value_or(0.0), -pointer, 1e-9);

  // Applied, the box shows the distance until another one is typed.
  const ToolAnswer applied = e.TypeAndEnter("2.5");
  ASSERT_TRUE(applied.has_value()) << applied.error().message;
  ASSERT_EQ(e.tool.State(), ExtrudeState::Done);
  EXPECT_NEAR(e.FrontY(), -2.5, 1e-9);
  // Read in the finished state: the box shows the applied distance in the model's format, not the
  // raw text that was typed.
  ValueBoxState box = e.tool.ValueBox();
  EXPECT_EQ(box.text, e.Format(2.5));
  EXPECT_EQ(box.state, ValueBoxState::kShowing);
  EXPECT_EQ(box.message, "");
  e.Type("3");
  box = e.tool.ValueBox();
  EXPECT_EQ(box.text, "3");
  EXPECT_EQ(box.state, ValueBoxState::kTyping);
}

TEST(ExtrudeTool, ArrowsLockAndUnlockAxesButNotForSeveralFaces) {
  Extruding e;
  ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
  // The same arrow twice locks and then unlocks, with -1 meaning no lock. Left to Up goes from
  // green straight to blue, with no unlocking in between.
  const std::pair<ToolKey, int> steps[] = {
      {ToolKey::Right, 0}, {ToolKey::Right, -1}, {ToolKey::Left, 1}, {ToolKey::Up, 2}};
  for (const auto& [key, axis] : steps) {
    ASSERT_TRUE(e.Key(key).has_value());
    EXPECT_EQ(e.tool.Axis(), axis);
  }
  EXPECT_EQ(e.tool.Direction(), (V3{0, 0, 1}));

  Extruding several;
  ASSERT_TRUE(several.selection.Add(several.s.front).has_value());
  ASSERT_TRUE(several.selection.Add(several.s.top).has_value());
  ASSERT_TRUE(several.Click(several.Screen(kFrontCentre)).has_value());
  // Pressing on one selected face takes the other along, and with two faces there is no single
  // normal for a lock to replace. The arrow is therefore left unhandled and the axis stays at -1.
  ASSERT_EQ(several.tool.Faces().size(), 2u);
  const ToolAnswer arrow = several.Key(ToolKey::Right);
  ASSERT_TRUE(arrow.has_value());
  EXPECT_FALSE(arrow->handled);
  EXPECT_EQ(several.tool.Axis(), -1);
}

TEST(ExtrudeTool, ALockedAxisThatCannotMoveTheTargetIsExplainedAndNothingIsPlanned) {
  const std::string inPlane = "A face can't be extruded along its own plane. Press another arrow key.";
  const std::string joined = "A face joined to other faces can only be extruded outward along an axis.";
  const std::string alongEdge =
      "Edges can't be extruded along their own direction. Press an arrow key to choose another axis.";
  struct Case {
    const char* name;
    P3 press;
    ToolKey key;
    std::optional<P3> pointer;
    std::string message;
  };
  // The first and third rows are refused by the lock alone, since the axis lies in the face or
  // along the edge. The second depends on the side: blue is the top's own normal, and only the
  // pointer below the face makes it an inward push.
  const Case cases[] = {
      {"red on the horizontal top", kTopCentre, ToolKey::Right, std::nullopt, inPlane},
      {"the joined top pushed in along blue", kTopCentre, ToolKey::Up, P3{0.5, 0.0, 0.5}, joined},
      {"an edge along the red axis", P3{3.5, -2, 2}, ToolKey::Right, std::nullopt, alongEdge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extruding e;
    ASSERT_TRUE(e.Click(e.Screen(c.press)).has_value());
    ASSERT_EQ(e.tool.State(), ExtrudeState::Extruding);
    ASSERT_TRUE(e.Key(c.key).has_value());
    // Rows without a pointer leave it where the click was, so the message must come from the key
    // press itself.
    if (c.pointer) ASSERT_TRUE(e.Move(e.Screen(*c.pointer)).has_value());
    EXPECT_EQ(e.tool.Message(), c.message);
    EXPECT_TRUE(e.tool.Guidance().promptIsMessage);
    EXPECT_FALSE(e.tool.CurrentPreview().has_value());
    EXPECT_TRUE(e.tool.EdgeQuads().empty());
    // A typed distance does not get round the refusal: Enter succeeds as an event, yet the model's
    // dump is unchanged.
    const ToolAnswer enter = e.TypeAndEnter("1");
    ASSERT_TRUE(enter.has_value());
    EXPECT_EQ(model::edit_testing::ExactDump(*e.model.State()), e.before) << "a refused direction writes nothing";
  }
}

TEST(ExtrudeTool, SeveralSelectedFacesMoveTogetherWithoutLimitsAndAltReachesThePlanner) {
  Extruding e;
  ASSERT_TRUE(e.selection.Add(e.s.front).has_value());
  ASSERT_TRUE(e.selection.Add(e.s.top).has_value());
  ASSERT_TRUE(e.Move(e.Screen(kFrontCentre)).has_value());
  // Hovering one face of the selection highlights both, which tells the user before the press that
  // they will move together.
  EXPECT_EQ(e.tool.HoveredFaces().size(), 2u);
  EXPECT_EQ(e.tool.Guidance().toggles[0].label, "Separate faces");
  ASSERT_TRUE(e.Press(e.Screen(kFrontCentre)).has_value());
  ASSERT_TRUE(e.Release(e.Screen(kFrontCentre)).has_value());
  // Limits are kept for a single face; here neither end of the range is set.
  EXPECT_FALSE(e.tool.MinDistance().has_value());
  EXPECT_FALSE(e.tool.MaxDistance().has_value());
  ASSERT_TRUE(e.Move(e.Screen({0.5, -0.3, 0.5})).has_value());
  ASSERT_TRUE(e.tool.CurrentPreview().has_value());
  // Counted with the faces still joined, as the figure that the separate plan must differ from.
  const std::size_t joinedSets = e.tool.CurrentPreview()->polygonSets.size();
  ASSERT_TRUE(e.Key(ToolKey::Alt).has_value());
  EXPECT_TRUE(e.tool.SeparateFaces());
  ASSERT_TRUE(e.tool.CurrentPreview().has_value());
  EXPECT_NE(e.tool.CurrentPreview()->polygonSets.size(), joinedSets) << "separate faces plan apart";
  // Alt is a switch and not a held key, so a second press returns to joined faces before the
  // distance is applied.
  ASSERT_TRUE(e.Key(ToolKey::Alt).has_value());
  const ToolAnswer done = e.TypeAndEnter("0.5");
  ASSERT_TRUE(done.has_value()) << done.error().message;
  ASSERT_TRUE(done->changeSet.has_value());
  // Each face moves along its own normal by 0.5: the front from y = 0 to -0.5 and the top from z =
  // 1 to 1.5.
  EXPECT_NEAR(e.FrontY(), -0.5, 1e-9);
  EXPECT_NEAR(e.TopZ(), 1.5, 1e-9);
  EXPECT_EQ(e.selection.Elements().size(), 2u) << "the moved faces are selected";
  e.ExpectValid();
  e.ExpectUndoGivesBefore();
}

TEST(ExtrudeTool, FreeEdgesTakeTheirNaturalDirection) {
  struct Case {
    const char* name;
    P3 press;
    V3 direction;
    std::size_t edges;
  };
  // The last row aims at 5/24 of pi, or 37.5 degrees, the middle of the arc's third edge. That
  // point is on the true circle, about 9 mm outside the straight edge, which is close enough to
  // pick it.
  const Case cases[] = {
      {"along blue: red", P3{3, -1, 0.5}, V3{1, 0, 0}, 1},
      {"along red: blue", P3{3.5, -2, 2}, V3{0, 0, 1}, 1},
      {"a planar outline: its plane's normal", P3{5, -0.5, 0}, V3{1, 0, 0}, 2},
      {"one edge of an arc: the whole arc, in the ground's normal",
       P3{5 + std::cos(std::numbers::pi * 5 / 24), -3 + std::sin(std::numbers::pi * 5 / 24), 0}, V3{0, 0, 1}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Extruding e;
    ASSERT_TRUE(e.Move(e.Screen(c.press)).has_value());
    ASSERT_EQ(e.tool.HoveredEdges().size(), c.edges);
    // Calls the button handler directly because the move has already been made and its hover
    // checked.
    ASSERT_TRUE(e.tool.OnLeftButtonDown(e.Context(), 0, e.Screen(c.press)).has_value());
    EXPECT_EQ(e.tool.Edges().size(), c.edges);
    // The absolute value accepts either sense of the direction. A result of 1 also needs both
    // vectors to be of unit length.
    EXPECT_NEAR(std::abs(cgmath::Dot(e.tool.Direction(), c.direction)), 1.0, 1e-12);
  }
}

TEST(ExtrudeTool, TwoSelectedFreeEdgesMakeTwoFacesAndSelectTheirTopEdges) {
  Extruding e;
  ASSERT_TRUE(e.selection.Add(e.s.pairA).has_value());
  ASSERT_TRUE(e.selection.Add(e.s.pairB).has_value());
  // Clicks the middle of one edge only; the second joins in because it is selected too.
  ASSERT_TRUE(e.Click(e.Screen({-2.5, 0, 0})).has_value());
  ASSERT_EQ(e.tool.Edges().size(), 2u);
  ASSERT_EQ(e.tool.Direction(), (V3{0, 0, 1}));
  const ToolAnswer done = e.TypeAndEnter("1");
  ASSERT_TRUE(done.has_value()) << done.error().message;
  ASSERT_TRUE(done->changeSet.has_value());
  const std::vector<model::DrawingElement>& selected = e.selection.Elements();
  ASSERT_EQ(selected.size(), 2u);
  for (const model::DrawingElement& element : selected) {
    ASSERT_EQ(element.Kind(), model::EntityKind::Edge);
    const model::Edge edge(element.State(), element.Id());
    // The heights are compared exactly. An edge at z = 1 is a new one, so this also shows that the
    // original edges at z = 0 are no longer selected.
    EXPECT_EQ(edge.Start().Position().z, 1.0);
    EXPECT_EQ(edge.End().Position().z, 1.0);
    // One face each means that the two side faces were made apart, with nothing spanning the gap
    // between the edges.
    EXPECT_EQ(edge.Faces().size(), 1u);
  }
  e.ExpectValid();
  e.ExpectUndoGivesBefore();
}

// What Draw records for an edge extrusion: the edge in the 3-wide highlight, its side quad
// filled translucent (two triangles) and outlined 2 wide, then the axis: dashed dark grey
// while free, solid green 3 wide once green is locked. A stale tool draws nothing.
TEST(ExtrudeTool, DrawShowsTheEdgesTheirSideQuadsAndTheAxis) {
  Extruding e;
  ASSERT_TRUE(e.Click(e.Screen({3, -1, 0.5})).has_value());
  // Moving 0.4 m along red, the edge's natural direction, gives its side quad an area; the quad is
  // needed for the second and third items below.
  ASSERT_TRUE(e.Move(e.Screen({3.4, -1, 0.5})).has_value());
  ASSERT_EQ(e.tool.EdgeQuads().size(), 1u);
  // Clears the overlay before drawing, so each call returns one drawing's worth and nothing left
  // from the previous one. Overlay items of other types are passed over.
  const auto drawn = [&e] {
    e.view.ResetOverlay();
    e.tool.Draw(e.Context());
    std::vector<viewport::OverlayPrimitive> items;
    for (const viewport::OverlayItem& item : e.view.OverlayItems()) {
      if (const auto* primitive = std::get_if<viewport::OverlayPrimitive>(&item)) items.push_back(*primitive);
    }
    return items;
  };
  using Kind = viewport::OverlayPrimitiveKind;
  struct Expected {
    Kind kind;
    std::size_t points;
    viewport::Rgba color;
    float width;
    viewport::LineStyle style;
  };
  const viewport::Rgba highlight{0.1f, 0.35f, 1.0f, 1.0f};
  // The order matters, as the lists are compared index by index. Point counts follow from the
  // shapes: 2 for the edge, 2 triangles x 3 = 6 for the fill, 4 sides x 2 = 8 for the outline and
  // 2 for the axis.
  const std::vector<Expected> free = {
      {Kind::Lines, 2, highlight, 3.0f, viewport::LineStyle::Solid},
      {Kind::Triangles, 6, {0.2f, 0.5f, 1.0f, 0.25f}, 3.0f, viewport::LineStyle::Solid},
      {Kind::Lines, 8, highlight, 2.0f, viewport::LineStyle::Solid},
      {Kind::LineStrip, 2, {0.2f, 0.2f, 0.2f, 1.0f}, 2.0f, viewport::LineStyle::Dashed},
  };
  const auto check = [](const std::vector<viewport::OverlayPrimitive>& items, const std::vector<Expected>& expected) {
    // Stops this check when the counts differ, since the loop indexes both lists. The return
    // leaves only the lambda, and the test goes on.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(items[i].kind, expected[i].kind);
      EXPECT_EQ(items[i].points.size(), expected[i].points);
      EXPECT_EQ(items[i].color, expected[i].color);
      // Width has no meaning for filled triangles, so it is not compared there.
      if (expected[i].kind != Kind::Triangles) EXPECT_EQ(items[i].lineWidth, expected[i].width);
      EXPECT_EQ(items[i].lineStyle, expected[i].style);
    }
  };
  check(drawn(), free);
  ASSERT_TRUE(e.Key(ToolKey::Left).has_value());
  // Locking the axis is expected to change the last item alone; the edge and its quad keep their
  // look.
  std::vector<Expected> locked = free;
  locked.back() = {Kind::LineStrip, 2, {0.1f, 0.65f, 0.15f, 1.0f}, 3.0f, viewport::LineStyle::Solid};
  check(drawn(), locked);

  // An undo of an unrelated step makes the state stale: nothing is drawn and the tool resets.
  Extruding stale;
  // Extruding the square first provides a step to undo that has nothing to do with the edge being
  // extruded afterwards.
  ASSERT_TRUE(stale.Click(stale.Screen({2.5, 2.5, 0})).has_value());
  ASSERT_TRUE(stale.TypeAndEnter("1").has_value());
  ASSERT_TRUE(stale.Click(stale.Screen({3, -1, 0.5})).has_value());
  ASSERT_TRUE(stale.model.Undo().has_value());
  stale.CatchUp();
  stale.view.ResetOverlay();
  // No pointer event comes between the undo and the drawing, so `Draw` itself has to notice the
  // change and reset the tool.
  stale.tool.Draw(stale.Context());
  EXPECT_TRUE(stale.view.OverlayItems().empty());
  EXPECT_EQ(stale.tool.State(), ExtrudeState::Idle);
}

// After an orbit (Suspend, Resume) during click, move, click the distance goes on from
// where it was instead of jumping to the pointer's new place.
TEST(ExtrudeTool, ResumingContinuesFromTheDistanceReached) {
  Extruding e;
  ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
  // A point away from the face's centre, at which the pull has reached a distance that can be
  // compared after the break.
  ASSERT_TRUE(e.Move(e.Screen({0.45, -0.3, 0.55})).has_value());
  const double reached = e.tool.Distance();
  ASSERT_GT(reached, 0.1);
  e.tool.Suspend(e.Context());
  e.tool.Resume(e.Context());
  const P2 first = e.Screen({0.45, -0.3, 0.55});
  const P2 elsewhere{first.x + 6, first.y + 12};
  // The first move after resuming sets a new starting point for the pointer. Twelve pixels down
  // would otherwise lengthen the pull at once.
  const ToolAnswer moved = e.Move(elsewhere);
  ASSERT_TRUE(moved.has_value());
  // A snap would set the distance by itself and make the comparison below meaningless, so the test
  // first makes sure there is none.
  ASSERT_FALSE(moved->inputPoint.has_value()) << "no snap there";
  EXPECT_NEAR(e.tool.Distance(), reached, 1e-9);
  // Eight more pixels down, measured from that new starting point, now add to the distance.
  ASSERT_TRUE(e.Move({elsewhere.x, elsewhere.y + 8}).has_value());
  EXPECT_GT(e.tool.Distance(), reached) << "and follows the pointer from there";
}

TEST(ExtrudeTool, AnEdgeExtrusionAtZeroWritesNothing) {
  Extruding e;
  ASSERT_TRUE(e.Click(e.Screen({3, -1, 0.5})).has_value());
  ASSERT_EQ(e.tool.Edges().size(), 1u);
  // A side face of zero height cannot be made, so the entry counts as handled but ends the
  // extrusion without a change set or an undo step.
  const ToolAnswer done = e.TypeAndEnter("0");
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_TRUE(done->handled);
  EXPECT_FALSE(done->changeSet.has_value());
  EXPECT_EQ(e.tool.State(), ExtrudeState::Idle);
  EXPECT_EQ(e.model.GetUndoCount(), e.undoBefore);
  EXPECT_EQ(model::edit_testing::ExactDump(*e.model.State()), e.before);
}

TEST(ExtrudeTool, TheDistanceSnapsToPointsAndParallelFacesAndShiftHoldsIt) {
  Extruding e;
  ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
  // An endpoint of the marker edge: its projection on the axis, reported with kind 23.
  const ToolAnswer onEndpoint = e.Move(e.Screen(kMarker[1]));
  ASSERT_TRUE(onEndpoint.has_value());
  // Tested before the list of kinds is read, because that list exists only when a snap is
  // reported.
  ASSERT_TRUE(onEndpoint->inputPoint.has_value());
  const std::vector<std::uint32_t>& kinds = onEndpoint->inputPoint->kinds;
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), 23u);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), 3u), kinds.end());
  // The endpoint is at y = -2.5 and the face starts at y = 0, so its projection on the normal
  // gives 2.5 although it lies well to the side.
  EXPECT_NEAR(e.tool.Distance(), 2.5, 1e-9);
  EXPECT_EQ(e.view.CursorTooltip(), "Perpendicular to face");

  // Shift holds it while the pointer moves on.
  ASSERT_TRUE(e.Key(ToolKey::Shift, kShift).has_value());
  // Without Shift this position would give about 0.2 m; the distance staying at 2.5 shows that it
  // is held and not measured again.
  ASSERT_TRUE(e.Move(e.Screen({0.5, -0.2, 0.5}), kShift).has_value());
  EXPECT_NEAR(e.tool.Distance(), 2.5, 1e-9);
  // Releases the hold, so that the next move is free to find the parallel face.
  ASSERT_TRUE(e.tool.OnKeyUp(e.Context(), ToolKey::Shift, 0).has_value());

  // Inside the face parallel to the front, 2 m in front of it: its plane.
  const ToolAnswer onParallel = e.Move(e.Screen({-2.5, -2, 0.5}));
  ASSERT_TRUE(onParallel.has_value());
  // The pointer is inside that face and near none of its points, so the distance comes from its
  // plane at y = -2.
  EXPECT_NEAR(e.tool.Distance(), 2.0, 1e-9);
  ASSERT_TRUE(onParallel->inputPoint.has_value());
  EXPECT_EQ(onParallel->inputPoint->kinds.back(), 23u);

  // Over the pushed face itself only points snap: the pointer's distance, no report.
  const ToolAnswer onItself = e.Move(e.Screen({0.4, 0, 0.6}));
  ASSERT_TRUE(onItself.has_value());
  EXPECT_FALSE(onItself->inputPoint.has_value());
}

TEST(ExtrudeTool, UndoMakesTheToolStaleAndANestedOperationIsRefused) {
  Extruding e;
  // This first extrusion exists to be undone while the second is still running.
  ASSERT_TRUE(e.Click(e.Screen({2.5, 2.5, 0})).has_value());
  ASSERT_TRUE(e.TypeAndEnter("1").has_value());
  ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
  ASSERT_EQ(e.tool.State(), ExtrudeState::Extruding);
  // Done on the model behind the tool's back. The tool learns of it at its next event, where it
  // gives up its extrusion and reports the move as not handled.
  ASSERT_TRUE(e.model.Undo().has_value());
  e.CatchUp();
  const ToolAnswer stale = e.Move(e.Screen({0.5, -0.2, 0.5}));
  ASSERT_TRUE(stale.has_value());
  EXPECT_FALSE(stale->handled);
  EXPECT_EQ(e.tool.State(), ExtrudeState::Idle);

  ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
  const std::string dump = model::edit_testing::ExactDump(*e.model.State());
  {
    // Holds an operation open while the tool tries to commit its own. The block ends without a
    // commit, and the dump after it must equal the one taken before.
    auto open = e.model.BeginOperation("Other");
    ASSERT_TRUE(open.has_value());
    const ToolAnswer nested = e.TypeAndEnter("1");
    ASSERT_FALSE(nested.has_value());
    EXPECT_EQ(nested.error().code, 6u);
    EXPECT_EQ(nested.error().message, "model operations cannot be nested");
    // The refusal comes back as an error, yet the extrusion is kept, so the user does not lose it
    // to something else's open operation.
    EXPECT_EQ(e.tool.State(), ExtrudeState::Extruding);
  }
  EXPECT_EQ(model::edit_testing::ExactDump(*e.model.State()), dump);
}

// The selection moved to the group while the face was being pulled: it refuses the moved
// face, yet the pull stands, so the session must get its change set and the tool the new
// revision (a typed distance then amends it).
TEST(ExtrudeTool, ASelectionThatRefusesTheNewFaceLeavesTheCommitStanding) {
  Extruding e;
  ASSERT_TRUE(e.selection.Add(e.s.front).has_value());
  ASSERT_TRUE(e.Click(e.Screen(kFrontCentre)).has_value());
  // `Faces` is filled when several faces move together; a selection of one is treated like no
  // selection at all.
  ASSERT_TRUE(e.tool.Faces().empty()) << "one selected face extrudes alone";
  const model::InstancePath inGroup = *e.root.Append(e.s.group);
  // Changing the context in the middle of the extrusion is what makes the later attempt to select
  // the moved face fail, since that face is in the root.
  ASSERT_TRUE(e.selection.SetContext(inGroup).has_value());
  const ToolAnswer done = e.TypeAndEnter("1");
  ASSERT_TRUE(done.has_value()) << done.error().message;
  EXPECT_TRUE(done->changeSet.has_value());
  // The refusal is told to the user as a message and not as an error, because an error would hide
  // the change set that the view needs.
  EXPECT_FALSE(e.tool.Message().empty());
  EXPECT_EQ(e.tool.State(), ExtrudeState::Done);
  EXPECT_NEAR(e.FrontY(), -1.0, 1e-9);
  // Amending works only if the tool took note of the model's state after the first commit.
  // Otherwise it would see itself as stale, and the count below could not stay at one step.
  const ToolAnswer amended = e.TypeAndEnter("2");
  ASSERT_TRUE(amended.has_value()) << amended.error().message;
  EXPECT_TRUE(amended->changeSet.has_value());
  EXPECT_NEAR(e.FrontY(), -2.0, 1e-9);
  EXPECT_EQ(e.model.GetUndoCount(), e.undoBefore + 1);
}

// Looking straight at the front face through a parallel camera, the axis points at the
// viewer, so the distance follows the pointer's height at the view's one scale:
// 2 |eye - target| tan(fov / 2) / height per pixel, whatever the anchor's depth.
TEST(ExtrudeTool, AParallelViewMeasuresTheScreenFallbackAtTheViewsScale) {
  Extruding e;
  // The `false` selects a parallel projection. Eye and target are 14 m apart along y, while the
  // face at y = 0 is only 10 m from the eye, so a scale taken from the face's depth would differ
  // from the view's.
  e.view.Camera() = model::Camera({0.5, -10, 0.5}, {0.5, 4, 0.5}, {0, 0, 1}, false, 45.0);
  const P2 press = e.Screen({0.45, 0, 0.55});
  ASSERT_TRUE(e.Press(press).has_value());
  ASSERT_TRUE(e.Move({press.x, press.y - 10}).has_value());
  // Works out to 2 x 14 x 0.4142 / 600, or about 0.0193 m per pixel, so 10 pixels up give about
  // 0.193 m. Using the face's depth of 10 m would give about 0.138 m and fail.
  const double pixel = 2.0 * 14.0 * std::tan(std::numbers::pi / 8) / 600.0;
  EXPECT_NEAR(e.tool.Distance() * e.tool.DisplaySign(), 10 * pixel, 1e-9);
}

}  // namespace
}  // namespace tools
