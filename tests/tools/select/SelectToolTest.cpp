// The Select tool: what a click, a window and a crossing pick, how Shift, Ctrl and Cmd
// combine the pick with the selection and the selected pickables, the drawn rectangle, the
// context navigation request of a plain click, and the refusals that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "tools/SelectTool.h"
#include "plugincontract/PluginContract.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using Pixel = cgmath::Point2<float>;
using model::DrawingElement;

// K-low and K-high each take half of this number, so it has to stay even for them to have equal
// halves.
constexpr int kCurveEdges = 8;

// Seen from (0, 0, 10) looking down, 90 degrees in 200 pixels: 10 pixels a unit at z = 0.
//   A: root face (−9, −9)–(−1, −1); its edge along y = −9 is hidden;
//   K: a closed curve of 8 root edges around (5, −5), radius 3, with no face;
//   G: group holding face C (1, 1)–(9, 9) and its edges;
//   H: group holding an edge (−8, 5)–(−2, 5) and, in the guide scene, a guide line along x;
//   the pickable "marker": a segment (2, 0)–(4, 0).
struct SelectScene {
  // The fields from here to `h` must stay declared above `model`. Members are initialised in the
  // order of declaration, and Build fills these five while `model` is being initialised. Placed
  // below it, they would be written before they exist and then initialised again.
  model::Face a;
  std::vector<model::Edge> aEdges;  // the hidden one first
  std::vector<model::Edge> curve;
  model::Group g;
  model::Group h;
  model::Model model;
  model::InstancePath root;
  model::Selection selection;
  viewport::View view;

  // Build receives an object that is still under construction, so it may touch just the fields
  // declared above `model`. The root path is then made from the finished model, and the selection
  // from that path.
  explicit SelectScene(bool guideLine = false)
      : model(Build(*this, guideLine)), root(*model::InstancePath::Root(model)), selection(root) {
    view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    // The marker lies in a gap: K reaches up to y = −2 and G starts at y = 1. Clicks less than a
    // unit below the marker therefore meet no model geometry, and the pickable's reach alone
    // decides them.
    view.SetPluginPickables({{"marker", {{2, 0, 0}, {4, 0, 0}}, {}}});
  }

  static model::Model Build(SelectScene& s, bool guideLine) {
    using model::testing::Rectangle;
    model::ModelBuilder m = model::testing::MakeBuilder();
    const model::Entities root = m.RootContext();
    {
      const model::testing::Loop3 corners = Rectangle(-9, -9, -1, -1, 0);
      std::vector<model::Vertex> vertices;
      // The corners are added in loop order, so edge i runs from corner i to the next one and
      // every use below can be Forward.
      for (const P3& p : corners) vertices.push_back(m.AddVertex(root, p));
      std::vector<model::EdgeUse> uses;
      for (std::size_t i = 0; i < vertices.size(); ++i) {
        model::EdgeFlags flags;
        // Edge 0 is hidden so that a pick of the visible edges differs from a pick of the whole
        // outline: a click on A is expected to take three edges, not four.
        flags.hidden = i == 0;
        // The modulo closes the outline: with four corners, edge 3 runs from corner 3 back to
        // corner 0.
        s.aEdges.push_back(m.AddEdge(root, vertices[i], vertices[(i + 1) % vertices.size()], std::nullopt, flags));
        uses.push_back(m.AddEdgeUse(root, s.aEdges.back(), model::UseDirection::Forward));
      }
      const model::Loop loop = m.AddLoop(root, uses);
      s.a = m.AddFace(root, std::span(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
    }
    {
      std::vector<model::Vertex> ring;
      for (int i = 0; i < kCurveEdges; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / kCurveEdges;
        // The vertices are 45 degrees apart. Vertex 0 is at (8, −5), the very point that the curve
        // click case presses, and vertex 2 at (5, −2) is the top of the curve.
        ring.push_back(m.AddVertex(root, {5 + 3 * std::cos(angle), -5 + 3 * std::sin(angle), 0}));
      }
      for (int i = 0; i < kCurveEdges; ++i) {
        s.curve.push_back(m.AddEdge(root, ring[i], ring[(i + 1) % kCurveEdges], std::nullopt, {}));
      }
      // The eight edges are tied together as one curve here; the click case on a single spot of it
      // expects all of them.
      m.AddCurve(root, s.curve);
    }
    const model::ComponentDefinition own = m.AddDefinition("", {});
    model::testing::AddPolygonFace(m, own.Entities(), Rectangle(1, 1, 9, 9, 0));
    // The group is placed with the identity, so coordinates inside its definition are also root
    // coordinates and the gestures can use them directly.
    s.g = m.AddGroup(root, "", own, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
    const model::ComponentDefinition other = m.AddDefinition("", {});
    m.AddEdge(other.Entities(), m.AddVertex(other.Entities(), {-8, 5, 0}), m.AddVertex(other.Entities(), {-2, 5, 0}),
              std::nullopt, {});
    // The guide has a point and a direction but no ends. It goes into H's definition, so the
    // window case that encloses H's edge from (−8, 5) to (−2, 5) still expects nothing.
    if (guideLine) m.AddGuide(other.Entities(), {-5, 8, 0}, {1, 0, 0}, model::Visibility::Visible);
    s.h = m.AddGroup(root, "", other, cgmath::Affine3<double>::Identity(), std::nullopt, model::Visibility::Visible);
    auto built = m.Finish();
    // ASSERT macros return from the function without a value, so they cannot be used in one that
    // returns a Model; EXPECT records the failure instead.
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  // The tool changes this scene's own selection through the binding, which is why the tests can
  // read the outcome from `selection` after an event.
  ToolContext Bound() { return ToolContext{view, EditBinding{model, selection, root}}; }
  // One model unit is 10 pixels and screen y grows downward, so (1.5, −1.5) is 15 pixels right of
  // the view's centre and 15 below it. The point must project, since the optional is read
  // unchecked.
  Pixel At(double x, double y) const { return *view.ProjectToScreen({x, y, 0}); }

  /// The elements a label stands for: "A" the face, "A-edges" its visible edges, "A-two"
  /// the first two of them, "K" every curve edge, "K-low" and "K-high" its first and last four.
  std::vector<DrawingElement> Elements(const std::string& label) const {
    if (label == "A") return {a};
    // Index 0 is left out because it is the hidden edge.
    if (label == "A-edges") return {aEdges[1], aEdges[2], aEdges[3]};
    if (label == "A-two") return {aEdges[1], aEdges[2]};
    if (label == "G") return {g};
    if (label == "H") return {h};
    const auto first = curve.begin();
    // An iterator is not a DrawingElement, so these braces choose the vector's range constructor
    // and convert each Edge on the way in.
    if (label == "K") return {first, curve.end()};
    if (label == "K-low") return {first, first + kCurveEdges / 2};
    if (label == "K-high") return {first + kCurveEdges / 2, curve.end()};
    // A misspelt label fails the test here; the empty list alone could pass for "nothing
    // selected".
    ADD_FAILURE() << "unknown label " << label;
    return {};
  }

  std::vector<DrawingElement> Elements(const std::vector<std::string>& labels) const {
    std::vector<DrawingElement> all;
    for (const std::string& label : labels) {
      for (const DrawingElement& e : Elements(label)) all.push_back(e);
    }
    return all;
  }

  // Ids in a set make the comparison independent of the order in which a pick adds its elements.
  // The order is checked in the test that clicks inside a group.
  std::set<std::uint64_t> SelectedIds() const {
    std::set<std::uint64_t> ids;
    for (const DrawingElement& e : selection.Elements()) ids.insert(e.Id().GetValue());
    return ids;
  }
};

std::set<std::uint64_t> IdsOf(const std::vector<DrawingElement>& elements) {
  std::set<std::uint64_t> ids;
  for (const DrawingElement& e : elements) ids.insert(e.Id().GetValue());
  return ids;
}

/// Where a gesture goes, in model units on z = 0 plus a pixel offset.
struct Spot {
  // The offset is added after projection, so a case can ask for a fraction of a pixel such as
  // 4.01. A positive y offset moves down the screen.
  double x = 0;
  double y = 0;
  Pixel offset{};
};

// None means that the release asks for no context navigation. Plain expects a request whose
// namedItem is false, Named one whose namedItem is true because a pickable was hit.
enum class Request { None, Plain, Named };

// The cases use designated initialisers, which must follow the order of these fields. A field left
// out keeps its default, and that default is an expectation too: no `after` means that the
// selection must end empty, and no `request` that none may be made.
struct Case {
  const char* name;
  bool guideLine = false;
  bool showsHiddenGeometry = false;
  std::vector<std::string> before;       // selected at the start
  std::vector<std::string> namesBefore;  // selected pickables at the start
  Spot press;
  std::vector<Spot> moves;  // pointer moves with the button held
  Spot release;
  // The moves are sent with the press modifiers as well. How the pick is combined follows the
  // modifiers at the release: Ctrl at the press alone still replaces. A plain click asks for
  // navigation when neither end has a modifier.
  Modifiers atPress = 0;
  Modifiers atRelease = 0;
  std::vector<std::string> after;
  std::vector<std::string> namesAfter;
  Request request = Request::None;
  // When this is unset and `after` is empty, the request must carry no target. When it is unset
  // and something is selected, as for the curve click, the target is not checked.
  std::optional<std::string> requestTarget;  // label of the request's element
  std::optional<viewport::LineStyle> drawn;  // the rectangle drawn after the last move
};

TEST(SelectToolTest, GesturesPickAndCombineAsTheirModifiersSay) {
  // A's centre, a point of empty space, the corners of boxes around K, G and H.
  const Spot aCentre{-5, -5};
  // A's upper edge at y = −1 is 10 pixels below this point, H's edge is 50 above and the marker
  // starts 70 to the right, so a click here hits nothing.
  const Spot empty{-5, 0};
  // The rows pin down the limits. A pointer 4.0 pixels from the press still clicks, 4.01 drags,
  // and a drag stays one even when it returns to its start. Dragging right or straight down makes
  // a window, which takes what it encloses; dragging left makes a crossing, which also takes what
  // it touches. On a Shift click the face and its edges count as one: all selected, they go; one
  // missing, all are added. A Shift drag toggles element by element, so K-low turns into K-high.
  const std::vector<Case> cases = {
      {.name = "4.0 pixels from the press is a click on the face and its visible edges",
       .before = {"G"},
       .press = {-5, -5, {-4, 0}},
       .moves = {{-5, -5}},
       .release = aCentre,
       .after = {"A", "A-edges"},
       .request = Request::Plain,
       .requestTarget = "A"},
      {.name = "4.01 pixels is a drag: a window inside the face takes nothing",
       .before = {"G"},
       .press = {-5, -5, {-4.01f, 0}},
       .release = aCentre},
      {.name = "a drag that comes back to its press point is still a rectangle",
       .before = {"G"},
       .press = aCentre,
       .moves = {{-5, -5, {10, 0}}, aCentre},
       .release = aCentre},
      {.name = "a window to the lower right around the curve, drawn solid",
       .press = {1.5, -1.5},
       .moves = {{8.5, -8.5}},
       .release = {8.5, -8.5},
       .after = {"K"},
       .drawn = viewport::LineStyle::Solid},
      {.name = "a vertical drag through the curve is a window: it takes nothing",
       .press = {5, -1.5},
       .moves = {{5, -1.5, {0, 70}}},
       .release = {5, -1.5, {0, 70}},
       .drawn = viewport::LineStyle::Solid},
      {.name = "a window over half of a group takes nothing of it",
       .press = {0.5, 9.5},
       .moves = {{5, 0.5}},
       .release = {5, 0.5}},
      {.name = "a window around the whole group takes the group",
       .press = {0.5, 9.5},
       .moves = {{9.5, 0.5}},
       .release = {9.5, 0.5},
       .after = {"G"}},
      {.name = "a crossing to the upper left over part of a group takes the group, drawn dashed",
       .press = {5, 0.5},
       .moves = {{0.5, 9.5}},
       .release = {0.5, 9.5},
       .after = {"G"},
       .drawn = viewport::LineStyle::Dashed},
      {.name = "a crossing inside a face takes the face alone",
       .press = {-3, -3},
       .moves = {{-7, -7}},
       .release = {-7, -7},
       .after = {"A"},
       .drawn = viewport::LineStyle::Dashed},
      {.name = "a window around a group holding a guide line takes nothing",
       .guideLine = true,
       .press = {-9.5, 9.5},
       .moves = {{-0.5, 0.5}},
       .release = {-0.5, 0.5}},
      {.name = "a crossing over that group's edge takes the group",
       .guideLine = true,
       .press = {-4, 6},
       .moves = {{-6, 4}},
       .release = {-6, 4},
       .after = {"H"}},
      {.name = "a click on a curve edge takes the whole curve",
       .press = {8, -5},
       .release = {8, -5},
       .after = {"K"},
       .request = Request::Plain},
      {.name = "with hidden geometry shown a click on a face takes the face alone",
       .showsHiddenGeometry = true,
       .press = aCentre,
       .release = aCentre,
       .after = {"A"},
       .request = Request::Plain,
       .requestTarget = "A"},
      {.name = "a plain click on empty space clears both selections",
       .before = {"G"},
       .namesBefore = {"marker"},
       .press = empty,
       .release = empty,
       .request = Request::Plain},
      {.name = "an Alt click on empty space clears both, with no request",
       .before = {"G"},
       .namesBefore = {"marker"},
       .press = empty,
       .release = empty,
       .atPress = kAlt,
       .atRelease = kAlt},
      {.name = "a Shift click on empty space changes nothing",
       .before = {"G"},
       .namesBefore = {"marker"},
       .press = empty,
       .release = empty,
       .atPress = kShift,
       .atRelease = kShift,
       .after = {"G"},
       .namesAfter = {"marker"}},
      {.name = "a Ctrl click on empty space changes nothing",
       .before = {"G"},
       .namesBefore = {"marker"},
       .press = empty,
       .release = empty,
       .atPress = kCtrl,
       .atRelease = kCtrl,
       .after = {"G"},
       .namesAfter = {"marker"}},
      {.name = "a Cmd click on empty space changes nothing",
       .before = {"G"},
       .namesBefore = {"marker"},
       .press = empty,
       .release = empty,
       .atPress = kSuper,
       .atRelease = kSuper,
       .after = {"G"},
       .namesAfter = {"marker"}},
      {.name = "Shift click on a selected face with its edges removes them all",
       .before = {"G", "A", "A-edges"},
       .press = aCentre,
       .release = aCentre,
       .atPress = kShift,
       .atRelease = kShift,
       .after = {"G"}},
      {.name = "Shift click when one edge is not selected adds them all",
       .before = {"A", "A-two"},
       .press = aCentre,
       .release = aCentre,
       .atPress = kShift,
       .atRelease = kShift,
       .after = {"A", "A-edges"}},
      {.name = "Shift click with a face selected but not its edges adds the rest",
       .before = {"A"},
       .press = aCentre,
       .release = aCentre,
       .atRelease = kShift,
       .after = {"A", "A-edges"}},
      {.name = "Ctrl click adds",
       .before = {"G"},
       .press = aCentre,
       .release = aCentre,
       .atRelease = kCtrl,
       .after = {"G", "A", "A-edges"}},
      {.name = "Shift+Cmd click removes",
       .before = {"G", "A", "A-edges"},
       .press = aCentre,
       .release = aCentre,
       .atRelease = kShift | kSuper,
       .after = {"G"}},
      {.name = "Shift+Ctrl drag removes what the window takes",
       .before = {"G", "K"},
       .press = {1.5, -1.5},
       .moves = {{8.5, -8.5}},
       .release = {8.5, -8.5},
       .atRelease = kShift | kCtrl,
       .after = {"G"}},
      {.name = "Shift drag toggles each element on its own",
       .before = {"G", "K-low"},
       .press = {1.5, -1.5},
       .moves = {{8.5, -8.5}},
       .release = {8.5, -8.5},
       .atPress = kShift,
       .atRelease = kShift,
       .after = {"G", "K-high"}},
      {.name = "a click within 8 pixels of a pickable takes its name and clears the model selection",
       .before = {"G"},
       .press = {3, -0.75},
       .release = {3, -0.75},
       .namesAfter = {"marker"},
       .request = Request::Named},
      {.name = "8.5 pixels from it is a click on empty space",
       .before = {"G"},
       .namesBefore = {"marker"},
       .press = {3, -0.85},
       .release = {3, -0.85},
       .request = Request::Plain},
      {.name = "Ctrl click on a pickable adds its name and keeps the model selection",
       .before = {"G"},
       .press = {3, -0.5},
       .release = {3, -0.5},
       .atRelease = kCtrl,
       .after = {"G"},
       .namesAfter = {"marker"}},
      {.name = "Shift click on a selected pickable removes its name",
       .before = {"G"},
       .namesBefore = {"marker"},
       .press = {3, -0.5},
       .release = {3, -0.5},
       .atRelease = kShift,
       .after = {"G"}},
      {.name = "a window around the pickable takes its name",
       .before = {"G"},
       .press = {1.5, 0.5},
       .moves = {{4.5, -0.5}},
       .release = {4.5, -0.5},
       .namesAfter = {"marker"}},
      {.name = "Shift drag toggles a selected pickable off",
       .before = {"G"},
       .namesBefore = {"marker"},
       .press = {1.5, 0.5},
       .moves = {{4.5, -0.5}},
       .release = {4.5, -0.5},
       .atRelease = kShift,
       .after = {"G"}},
      {.name = "a modifier at the press alone still replaces but asks nothing",
       .before = {"G"},
       .press = aCentre,
       .release = aCentre,
       .atPress = kCtrl,
       .after = {"A", "A-edges"}},
      {.name = "Alt at the release alone replaces but asks nothing",
       .before = {"G"},
       .press = aCentre,
       .release = aCentre,
       .atRelease = kAlt,
       .after = {"A", "A-edges"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene and a new tool for each case keep selections, pickables and drag state from
    // leaking into the next one.
    SelectScene s(c.guideLine);
    s.view.SetShowsHiddenGeometry(c.showsHiddenGeometry);
    // Replace with the elements of `before` also covers the cases that start empty.
    ASSERT_TRUE(s.selection.Apply(s.Elements(c.before), model::SelectionMode::Replace).has_value());
    s.view.SetSelectedPickables(c.namesBefore);
    // Projects first and shifts afterwards. The checks below reuse this function, so the expected
    // pixels are computed exactly as the ones sent to the tool.
    const auto at = [&](const Spot& spot) {
      const Pixel p = s.At(spot.x, spot.y);
      return Pixel{p.x + spot.offset.x, p.y + spot.offset.y};
    };
    SelectTool tool;
    // An error answer is turned into a default result, so it fails the check on `handled` instead
    // of being read as a value.
    ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), c.atPress, at(c.press)).value_or(ToolResult()).handled);
    for (const Spot& move : c.moves) {
      EXPECT_TRUE(tool.OnPointerMove(s.Bound(), c.atPress, at(move)).value_or(ToolResult()).handled);
    }
    // Emptying the overlay first means that whatever is counted below came from this Draw.
    s.view.ResetOverlay();
    tool.Draw(s.Bound());
    if (c.drawn) {
      ASSERT_EQ(s.view.OverlayItems().size(), 1u);
      const auto* outline = std::get_if<viewport::OverlayScreenPrimitive>(&s.view.OverlayItems().front());
      ASSERT_NE(outline, nullptr);
      EXPECT_EQ(outline->lineStyle, *c.drawn);
      EXPECT_EQ(outline->kind, viewport::OverlayPrimitiveKind::LineStrip);
      EXPECT_EQ(outline->color, (viewport::Rgba{0.15f, 0.15f, 0.15f, 1.0f}));
      // The outline is expected from its smallest corner, around and back to it: five points
      // whichever way the drag went. The crossing from (5, 0.5) to (0.5, 9.5) ends at its upper
      // left, so there `lo` comes from the last move and `hi` from the press, 45 pixels wide and
      // 90 high. Exact equality holds because both sides start from the same projected pixels.
      const Pixel p = at(c.press);
      const Pixel q = at(c.moves.back());
      const Pixel lo{std::min(p.x, q.x), std::min(p.y, q.y)};
      const Pixel hi{std::max(p.x, q.x), std::max(p.y, q.y)};
      EXPECT_EQ(outline->points, (std::vector<Pixel>{lo, {hi.x, lo.y}, hi, {lo.x, hi.y}, lo}));
    } else if (c.moves.empty()) {
      // This also covers the 4.01 pixel case, which sends no move: its drag shows first at the
      // release, so nothing may be drawn before that.
      EXPECT_TRUE(s.view.OverlayItems().empty()) << "no rectangle before the pointer moves";
    }
    // The pick happens here, with the release's point and modifiers. A drag without any move has
    // to be recognised from the distance between this point and the press.
    const ToolAnswer answer = tool.OnLeftButtonUp(s.Bound(), c.atRelease, at(c.release));
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_TRUE(answer->handled);
    // Selecting is not an edit of the model, so there is no change set to pass on.
    EXPECT_FALSE(answer->changeSet.has_value());
    // Draw is not called again before this check, so the release itself must have emptied the
    // overlay.
    EXPECT_TRUE(s.view.OverlayItems().empty()) << "the release clears the rectangle";
    EXPECT_EQ(s.SelectedIds(), IdsOf(s.Elements(c.after)));
    EXPECT_EQ(s.view.SelectedPickables(), c.namesAfter);
    // get_if gives null when the answer holds some other kind of request or none, and that null is
    // what the None cases expect.
    const auto* request = std::get_if<ContextNavigationRequest>(&answer->request);
    switch (c.request) {
      case Request::None:
        EXPECT_EQ(request, nullptr);
        break;
      case Request::Plain:
      case Request::Named:
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->namedItem, c.request == Request::Named);
        // The request carries the release point, not the press point; the two differ in the 4.0
        // pixel case.
        EXPECT_EQ(request->screenPoint, at(c.release));
        if (c.requestTarget) {
          ASSERT_TRUE(request->target.has_value());
          // For "A" the first element is the face, so the target is the face and not one of the
          // edges picked along with it.
          EXPECT_EQ(request->target->Id(), s.Elements(*c.requestTarget).front().Id());
        } else if (c.after.empty()) {
          EXPECT_FALSE(request->target.has_value());
        }
        break;
    }
  }
}

// Runs press, move, draw, cancel, draw, release and move in turn. The drag encloses the curve K,
// so a release that still worked would replace G with it; G staying selected proves that the
// cancel ended the gesture.
TEST(SelectToolTest, EscapeDuringADragClearsTheRectangleAndSelectsNothing) {
  SelectScene s;
  ASSERT_TRUE(s.selection.Apply({s.g}, model::SelectionMode::Replace).has_value());
  SelectTool tool;
  ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), 0, s.At(1.5, -1.5)).has_value());
  ASSERT_TRUE(tool.OnPointerMove(s.Bound(), 0, s.At(8.5, -8.5)).has_value());
  tool.Draw(s.Bound());
  // A rectangle must be showing before the cancel, or the empty overlay after it would prove
  // nothing.
  ASSERT_FALSE(s.view.OverlayItems().empty());
  tool.Cancel(s.Bound(), CancelReason::Escape);
  EXPECT_TRUE(s.view.OverlayItems().empty());
  tool.Draw(s.Bound());
  EXPECT_TRUE(s.view.OverlayItems().empty()) << "nothing is drawn once the drag is cancelled";
  const ToolAnswer release = tool.OnLeftButtonUp(s.Bound(), 0, s.At(8.5, -8.5));
  ASSERT_TRUE(release.has_value());
  EXPECT_FALSE(release->handled) << "a release after the cancel has no press";
  EXPECT_EQ(s.SelectedIds(), IdsOf({s.g}));
  // The fallback is a handled result here, the reverse of the other checks: the move is expected
  // to be unhandled, so an error must not slip through as one.
  EXPECT_FALSE(tool.OnPointerMove(s.Bound(), 0, s.At(0, 0)).value_or(ToolResult(true)).handled);
}

TEST(SelectToolTest, RefusalsLeaveBothSelectionsAsTheyWere) {
  // Without a bound model a release is handled and changes nothing.
  {
    SelectScene s;
    ASSERT_TRUE(s.selection.Apply({s.g}, model::SelectionMode::Replace).has_value());
    s.view.SetSelectedPickables({"marker"});
    SelectTool tool;
    const ToolContext unbound{s.view, std::nullopt};
    // On a bound model a plain click at this spot clears both selections, so finding both
    // unchanged afterwards shows that the missing binding stopped it.
    ASSERT_TRUE(tool.OnLeftButtonDown(unbound, 0, s.At(-5, 0)).has_value());
    const ToolAnswer answer = tool.OnLeftButtonUp(unbound, 0, s.At(-5, 0));
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->handled);
    // The monostate alternative means no request at all, although a plain click on empty space
    // normally asks for navigation.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(answer->request));
    EXPECT_EQ(s.SelectedIds(), IdsOf({s.g}));
    EXPECT_EQ(s.view.SelectedPickables(), std::vector<std::string>{"marker"});
  }
  // A rectangle with a bound that is not finite: the pick's refusal, code 5.
  {
    SelectScene s;
    ASSERT_TRUE(s.selection.Apply({s.g}, model::SelectionMode::Replace).has_value());
    SelectTool tool;
    ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), 0, s.At(-5, 0)).has_value());
    // This finite move of 100 pixels makes the gesture a drag before the NaN arrives, so the
    // release is taken as a rectangle and does not hang on measuring a distance to NaN.
    ASSERT_TRUE(tool.OnPointerMove(s.Bound(), 0, s.At(5, 0)).has_value());
    const ToolAnswer answer = tool.OnLeftButtonUp(s.Bound(), 0, Pixel{NAN, 50});
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), (ToolError{5, "rectangle bounds are invalid"}));
    EXPECT_EQ(s.SelectedIds(), IdsOf({s.g}));
  }
  // A selection held in another context refuses the root's face: code 6, names unchanged.
  {
    SelectScene s;
    auto inside = s.root.Append(s.g);
    ASSERT_TRUE(inside.has_value());
    // The selection now belongs to G's context while the binding still names the root as the
    // active path. The click therefore picks A from the root, and the selection cannot hold it.
    ASSERT_TRUE(s.selection.SetContext(*inside).has_value());
    s.view.SetSelectedPickables({"marker"});
    SelectTool tool;
    ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), 0, s.At(-5, -5)).has_value());
    const ToolAnswer answer = tool.OnLeftButtonUp(s.Bound(), 0, s.At(-5, -5));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, 6u);
    EXPECT_NE(answer.error().message.find("does not belong to the active context"), std::string::npos)
        << answer.error().message;
    EXPECT_TRUE(s.selection.Elements().empty());
    EXPECT_EQ(s.view.SelectedPickables(), std::vector<std::string>{"marker"});
  }
}

TEST(SelectToolTest, AClickInsideAGroupBeingEditedPicksItsOwnElements) {
  // Editing G: a click on its face takes the face and its edges, not the group.
  SelectScene s;
  auto inside = s.root.Append(s.g);
  ASSERT_TRUE(inside.has_value());
  // The selection and the binding both use G's path. They have to agree, since a selection held in
  // another context refuses the pick, as the test above shows.
  model::Selection selection(*inside);
  SelectTool tool;
  const ToolContext context{s.view, EditBinding{s.model, selection, *inside}};
  ASSERT_TRUE(tool.OnLeftButtonDown(context, 0, s.At(5, 5)).has_value());
  const ToolAnswer answer = tool.OnLeftButtonUp(context, 0, s.At(5, 5));
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  // The face comes first and its four edges follow. None of C's edges is hidden, so the count is
  // one more than for A, where a click takes three.
  ASSERT_EQ(selection.Elements().size(), 5u);
  EXPECT_EQ(selection.Elements().front().Kind(), model::EntityKind::Face);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(selection.Elements()[i].Kind(), model::EntityKind::Edge);
  // A click on the group from the root takes the group itself.
  ASSERT_TRUE(tool.OnLeftButtonDown(s.Bound(), 0, s.At(5, 5)).has_value());
  // The same tool and pixel now take the whole group, because the context passed with the event
  // names the root. The scene's own selection was still empty: the first click went to the local
  // one.
  ASSERT_TRUE(tool.OnLeftButtonUp(s.Bound(), 0, s.At(5, 5)).has_value());
  EXPECT_EQ(s.SelectedIds(), IdsOf({s.g}));
}

TEST(SelectToolTest, DescribesItself) {
  SelectTool tool;
  // The status text and the guidance prompt are separate strings with different wording, so a
  // change to one needs its own change to the other.
  EXPECT_EQ(tool.StatusText(),
            "Click to select. Drag right to enclose, left to cross. Shift toggles; Ctrl/Cmd adds; Shift+Ctrl/Cmd "
            "removes.");
  const ToolGuidance guidance = tool.Guidance();
  EXPECT_EQ(guidance.prompt, "Click to select; drag right to enclose, left to cross.");
  ASSERT_EQ(guidance.keyHints.size(), 3u);
  EXPECT_EQ(guidance.keyHints[0].key, "SHIFT");
  EXPECT_EQ(guidance.keyHints[0].action, "Toggle");
  EXPECT_EQ(guidance.keyHints[1].key, "CTRL");
  EXPECT_EQ(guidance.keyHints[1].action, "Add");
  EXPECT_EQ(guidance.keyHints[2].key, "SHIFT");
  // A hint for two keys held together puts the other key in `second`: this one reads as Shift with
  // Ctrl. The hints name Ctrl alone, while the status text also mentions Cmd.
  EXPECT_EQ(guidance.keyHints[2].second, "CTRL");
  EXPECT_EQ(guidance.keyHints[2].action, "Remove");
  EXPECT_FALSE(guidance.promptIsMessage);
}

}  // namespace
}  // namespace tools
