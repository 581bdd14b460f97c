// The Line tool on a bound model and view seen from above: clicks and drags, chains that
// continue after each commit and close on their first point, typed lengths, points and
// offsets (in a rotated group too), snapping a typed end onto a vertex, the direction
// message, repeated Enter, and the reset after an undo.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cgmath/Affine3.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "tools/LineTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

// Root: a marker edge from `marker` up by 5 m, and a group turned a quarter turn about z and
// moved to (−4, 0, 0), holding one edge of its own from (0, 3, 0) to (1, 3, 0).
struct Drawing {
  P3 marker;
  model::Group group;
  model::Model model;
  model::InstancePath root;
  model::InstancePath inGroup;
  model::Selection selection;
  viewport::View view;
  LineTool tool;

  explicit Drawing(const P3& markerStart = {8, 8, 0})
      : marker(markerStart),
        model(Build(*this)),
        root(*model::InstancePath::Root(model)),
        inGroup(*root.Append(group)),
        selection(root) {
    view.Camera() = model::Camera({0, 0, 20}, {0, 0, 0}, {0, 1, 0}, true, 60.0);
    view.SetSize({400, 400}, {400, 400}, 1.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    (void)model.TakeChanges();
  }

  static model::Model Build(Drawing& d) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    const auto root = b.RootContext();
    b.AddEdge(root, b.AddVertex(root, d.marker), b.AddVertex(root, d.marker + V3{0, 5, 0}), std::nullopt,
              model::EdgeFlags{});
    const model::ComponentDefinition own = b.AddDefinition("", {});
    b.AddEdge(own.Entities(), b.AddVertex(own.Entities(), {0, 3, 0}), b.AddVertex(own.Entities(), {1, 3, 0}),
              std::nullopt, model::EdgeFlags{});
    const auto placement = cgmath::Affine3<double>::Translation({-4, 0, 0}) *
                           cgmath::Affine3<double>::Rotation({0, 0, 1}, std::numbers::pi / 2);
    d.group = b.AddGroup(root, "", own, placement, std::nullopt, model::Visibility::Visible);
    auto built = b.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }

  const model::InstancePath* path = &root;
  ToolContext Context() { return ToolContext{view, EditBinding{model, selection, *path}}; }

  P2 ScreenOf(const P3& p) const { return *view.ProjectToScreen(p); }

  /// What the session does after each tool event: the query scene catches up with the changes.
  void CatchUp() {
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    if (!changes) return;
    auto next = view.PrepareQueryScene(model, &*changes);
    ASSERT_TRUE(next.has_value()) << next.error().message;
    view.InstallQueryScene(std::move(*next));
  }

  /// One event as the session delivers it.
  ToolAnswer Event(const std::function<ToolAnswer(const ToolContext&)>& event) {
    const ToolAnswer answer = event(Context());
    CatchUp();
    return answer;
  }
  ToolAnswer Move(P2 at) {
    return Event([&](const ToolContext& c) { return tool.OnPointerMove(c, 0, at); });
  }
  ToolAnswer Press(P2 at) {
    return Event([&](const ToolContext& c) { return tool.OnLeftButtonDown(c, 0, at); });
  }
  ToolAnswer Release(P2 at) {
    return Event([&](const ToolContext& c) { return tool.OnLeftButtonUp(c, 0, at); });
  }
  ToolAnswer Click(P2 at) {
    EXPECT_TRUE(Move(at).has_value());
    EXPECT_TRUE(Press(at).has_value());
    return Release(at);
  }
  ToolAnswer ClickAt(const P3& p) { return Click(ScreenOf(p)); }
  ToolAnswer Key(ToolKey key, bool repeat = false) {
    return Event([&](const ToolContext& c) { return tool.OnKeyDown(c, key, repeat, 0); });
  }
  /// Each character in turn; the answer to the last.
  ToolAnswer Type(std::string_view text) {
    ToolAnswer answer = ToolResult{};
    for (const char c : text) {
      answer =
          Event([&](const ToolContext& context) { return tool.OnCharacter(context, static_cast<unsigned char>(c)); });
    }
    return answer;
  }
  /// Points the rubber band from the start point toward `p`, then types `text` and Enter.
  ToolAnswer TypeToward(const P3& p, std::string_view text) {
    EXPECT_TRUE(Move(ScreenOf(p)).has_value());
    EXPECT_TRUE(Type(text).has_value());
    return Key(ToolKey::Enter);
  }

  model::Entities Root() const { return model.RootContext(); }
};

struct Segment {
  P3 a, b;
};

/// The edges of a context as point pairs.
std::vector<Segment> Segments(const model::Entities& context) {
  std::vector<Segment> segments;
  for (const model::Edge& edge : context.Edges()) segments.push_back({edge.Start().Position(), edge.End().Position()});
  return segments;
}

/// The edge from a to b (either way round) is there, ends matching within `tolerance`.
bool HasEdge(const model::Entities& context, const P3& a, const P3& b, double tolerance = 1e-9) {
  for (const Segment& s : Segments(context)) {
    if ((cgmath::Distance(s.a, a) <= tolerance && cgmath::Distance(s.b, b) <= tolerance) ||
        (cgmath::Distance(s.a, b) <= tolerance && cgmath::Distance(s.b, a) <= tolerance)) {
      return true;
    }
  }
  return false;
}

constexpr P3 kOrigin{0, 0, 0};
// The marker edge and the group's edge.
constexpr std::size_t kFixtureRootEdges = 1;

TEST(LineTool, ClicksMakeOneChainThatGoesOnFromEachEnd) {
  Drawing d;
  // A zigzag of five edges through free points; each click after the first commits one. No
  // edge points at the view's centre, where vertical lines from its start would show.
  const P3 corners[] = {{-3, -5, 0}, {-1, -6, 0}, {1, -4, 0}, {3, -6, 0}, {4, -3, 0}, {6, -1, 0}};
  for (std::size_t i = 0; i < std::size(corners); ++i) {
    SCOPED_TRACE(i);
    const ToolAnswer answer = d.ClickAt(corners[i]);
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_TRUE(answer->handled);
    EXPECT_EQ(answer->changeSet.has_value(), i > 0);
    EXPECT_EQ(d.tool.StatusText(), "Click the end point.");
  }
  EXPECT_EQ(d.model.GetUndoCount(), 5u);
  EXPECT_EQ(d.model.GetUndoName(), "Draw line");
  const std::vector<Segment> drawn = Segments(d.Root());
  ASSERT_EQ(drawn.size(), kFixtureRootEdges + 5);
  // One chain: the five new edges share their inner ends, so six vertices were added.
  EXPECT_EQ(d.Root().Vertices().size(), 2u + 6u);
  for (std::size_t i = 0; i + 1 < std::size(corners); ++i) {
    EXPECT_TRUE(HasEdge(d.Root(), corners[i], corners[i + 1], 1e-3)) << "edge " << i;
  }
}

TEST(LineTool, ReleaseDistanceFromThePressDecidesBetweenClickAndDrag) {
  struct Case {
    float dx, dy;
    bool places;
  };
  for (const Case c : {Case{4.0f, 0.0f, true}, Case{0.0f, -4.0f, true}, Case{4.01f, 0.0f, false},
                       Case{2.9f, 2.9f, false}, Case{0.0f, 0.0f, true}}) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    Drawing d;
    const P2 press = d.ScreenOf({-2, -4, 0});
    ASSERT_TRUE(d.Move(press).has_value());
    ASSERT_TRUE(d.Press(press).has_value());
    const ToolAnswer released = d.Release({press.x + c.dx, press.y + c.dy});
    ASSERT_TRUE(released.has_value());
    EXPECT_TRUE(released->handled);
    EXPECT_EQ(d.tool.StatusText(), c.places ? "Click the end point." : "Click the start point.");
    // Only a pending press counts: a second release does nothing.
    const ToolAnswer again = d.Release(press);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->handled);
  }
}

TEST(LineTool, TypedLengthsRunAlongThePointerAndASquareClosesItsChain) {
  Drawing d;
  ASSERT_TRUE(d.ClickAt(kOrigin).has_value());
  ASSERT_EQ(d.tool.StatusText(), "Click the end point.");
  const P3 corners[] = {{2, 0, 0}, {2, -2, 0}, {0, -2, 0}, {0, 0, 0}};
  P3 from = kOrigin;
  for (const P3& corner : corners) {
    SCOPED_TRACE(testing::Message() << corner.x << ", " << corner.y);
    // The pointer goes past the corner; only its direction counts.
    const P3 toward = from + 1.5 * (corner - from);
    const ToolAnswer answer = d.TypeToward(toward, "2");
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    ASSERT_TRUE(answer->changeSet.has_value());
    ASSERT_TRUE(answer->inputPoint.has_value());
    EXPECT_EQ(answer->inputPoint->position, corner);
    EXPECT_TRUE(HasEdge(d.Root(), from, corner));
    from = corner;
  }
  // Ending on the first point closed the chain, and the loop became a face.
  EXPECT_EQ(d.tool.StatusText(), "Click the start point.");
  EXPECT_EQ(d.tool.Guidance().currentStep, 0u);
  EXPECT_EQ(d.Root().Faces().size(), 1u);
  EXPECT_EQ(d.model.GetUndoCount(), 4u);
  // The next click starts a new chain instead of adding an edge.
  const ToolAnswer next = d.ClickAt({-2, -6, 0});
  ASSERT_TRUE(next.has_value());
  EXPECT_FALSE(next->changeSet.has_value());
  EXPECT_EQ(d.tool.StatusText(), "Click the end point.");
}

TEST(LineTool, TypedValuesOnTheStartPoint) {
  // The pointer rests on the start point, so no direction is known.
  struct Case {
    const char* text;
    bool accepted;  // the first character was taken
    bool commits;   // Enter adds an edge
    P3 end;         // where it ends
    const char* status;
  };
  const Case cases[] = {
      {"2", false, false, {}, "Move the pointer to indicate a direction before typing a length."},
      {".5", false, false, {}, "Move the pointer to indicate a direction before typing a length."},
      {"[1,2,0]", true, true, {1, 2, 0}, "Click the end point."},
      {"<1,-2,0>", true, true, {1, -2, 0}, "Click the end point."},
      {"[,,1]", true, true, {0, 0, 1}, "Click the end point."},
      {"[0,0,0]", true, false, {}, "Click the end point."},
      {"[1,2", true, false, {}, "Click the end point."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Drawing d;
    ASSERT_TRUE(d.ClickAt(kOrigin).has_value());
    const ToolAnswer first = d.Type(std::string_view(c.text, 1));
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->handled);
    EXPECT_EQ(d.tool.IsTypingValue(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(d.tool.StatusText(), c.status);
      EXPECT_TRUE(d.tool.Guidance().promptIsMessage);
      EXPECT_FALSE(first->inputPoint.has_value());
      continue;
    }
    ASSERT_TRUE(d.Type(std::string_view(c.text).substr(1)).has_value());
    EXPECT_EQ(d.tool.ValueText(), c.text);
    const ToolAnswer entered = d.Key(ToolKey::Enter);
    ASSERT_TRUE(entered.has_value());
    EXPECT_TRUE(entered->handled);
    EXPECT_EQ(entered->changeSet.has_value(), c.commits);
    EXPECT_EQ(d.tool.StatusText(), c.status);
    if (c.commits) {
      EXPECT_TRUE(HasEdge(d.Root(), kOrigin, c.end));
      EXPECT_FALSE(d.tool.IsTypingValue());
    } else {
      EXPECT_EQ(Segments(d.Root()).size(), kFixtureRootEdges);
      EXPECT_TRUE(d.tool.IsTypingValue());  // the refused text stays for editing
      EXPECT_EQ(d.tool.ValueBox().state, ValueBoxState::kRefused);
    }
  }
}

TEST(LineTool, PointsAndOffsetsAreOnTheEditedGroupsAxes) {
  // The group is turned a quarter turn about z: its own x axis is the model's y. Each line
  // starts on an end of the group's edge (0, 3, 0)–(1, 3, 0), at (−7, 0, 0) and (−7, 1, 0).
  struct Case {
    const char* text;
    P3 localStart;
    P3 localEnd;
  };
  const Case cases[] = {
      {"<1,0,0>", {1, 3, 0}, {2, 3, 0}}, {"<-1,0,0>", {0, 3, 0}, {-1, 3, 0}}, {"<0,1,0>", {0, 3, 0}, {0, 4, 0}},
      {"[,,1]", {0, 3, 0}, {0, 3, 1}},   {"[,5,]", {1, 3, 0}, {1, 5, 0}},     {"[2m,50cm,0]", {0, 3, 0}, {2, 0.5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Drawing d;
    d.path = &d.inGroup;
    const cgmath::Affine3<double> toModel = d.inGroup.Transformation();
    ASSERT_TRUE(d.ClickAt(toModel * c.localStart).has_value());
    ASSERT_EQ(d.tool.StatusText(), "Click the end point.");
    ASSERT_TRUE(d.Type(c.text).has_value());
    EXPECT_EQ(d.tool.ValueBox().state, ValueBoxState::kTyping);
    EXPECT_EQ(d.tool.ValueBox().message, std::string("→ ") + c.text);
    const ToolAnswer entered = d.Key(ToolKey::Enter);
    ASSERT_TRUE(entered.has_value()) << entered.error().message;
    ASSERT_TRUE(entered->changeSet.has_value());
    ASSERT_TRUE(entered->inputPoint.has_value());
    EXPECT_LT(cgmath::Distance(entered->inputPoint->position, toModel * c.localEnd), 1e-9);
    const model::Entities local = d.inGroup.Context();
    EXPECT_EQ(local.Edges().size(), 2u);
    EXPECT_TRUE(HasEdge(local, c.localStart, c.localEnd));
    EXPECT_EQ(Segments(d.Root()).size(), kFixtureRootEdges);
  }
}

TEST(LineTool, ATypedEndWithinAMicrometreOfAVertexLandsOnIt) {
  struct Case {
    double offset;  // of the marker edge's lower end from (3, 0, 0)
    P3 end;
  };
  for (const Case c : {Case{4e-7, {3, 4e-7, 0}}, Case{-9e-7, {3, -9e-7, 0}}, Case{2e-6, {3, 0, 0}}}) {
    SCOPED_TRACE(c.offset);
    Drawing d({3, c.offset, 0});
    ASSERT_TRUE(d.ClickAt(kOrigin).has_value());
    const ToolAnswer entered = d.TypeToward({1.5, 0, 0}, "3");
    ASSERT_TRUE(entered.has_value()) << entered.error().message;
    ASSERT_TRUE(entered->changeSet.has_value());
    EXPECT_TRUE(HasEdge(d.Root(), kOrigin, c.end, 0.0));
    // Landing on the vertex reuses it: no second vertex beside it.
    EXPECT_EQ(d.Root().Vertices().size(), 2u + (c.end.y == 0.0 ? 2u : 1u));
  }
}

TEST(LineTool, ARepeatedEnterCommitsNothing) {
  Drawing d;
  ASSERT_TRUE(d.ClickAt(kOrigin).has_value());
  ASSERT_TRUE(d.Move(d.ScreenOf({1, 0, 0})).has_value());
  ASSERT_TRUE(d.Type("2").has_value());
  ASSERT_EQ(d.tool.ValueBox().state, ValueBoxState::kTyping);
  // Enter held down from before: its repeats apply nothing.
  const ToolAnswer held = d.Key(ToolKey::Enter, true);
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(held->handled);
  EXPECT_FALSE(held->changeSet.has_value());
  EXPECT_TRUE(d.tool.IsTypingValue());
  EXPECT_EQ(d.model.GetUndoCount(), 0u);

  ASSERT_TRUE(d.Key(ToolKey::Enter)->changeSet.has_value());
  EXPECT_EQ(d.model.GetUndoCount(), 1u);
  // The pointer shows a new end; the key's repeats still add nothing, a fresh press does.
  ASSERT_TRUE(d.Move(d.ScreenOf({2, -3, 0})).has_value());
  for (int i = 0; i < 3; ++i) {
    const ToolAnswer repeat = d.Key(ToolKey::Enter, true);
    ASSERT_TRUE(repeat.has_value());
    EXPECT_FALSE(repeat->changeSet.has_value());
  }
  EXPECT_EQ(d.model.GetUndoCount(), 1u);
  EXPECT_TRUE(d.Key(ToolKey::Enter)->changeSet.has_value());
  EXPECT_EQ(d.model.GetUndoCount(), 2u);
}

TEST(LineTool, AnUndoBetweenClicksResetsAtTheNextEvent) {
  enum class Next { PointerMove, Draw, Character, ArrowKey, Resume };
  struct Case {
    const char* name;
    bool undo;
    Next next;
  };
  const Case cases[] = {
      {"move, no undo", false, Next::PointerMove}, {"move", true, Next::PointerMove}, {"frame", true, Next::Draw},
      {"character", true, Next::Character},        {"arrow", true, Next::ArrowKey},   {"resume", true, Next::Resume},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    ASSERT_TRUE(d.ClickAt(kOrigin).has_value());
    ASSERT_TRUE(d.TypeToward({1, 0, 0}, "2")->changeSet.has_value());
    ASSERT_EQ(d.tool.Guidance().currentStep, 1u);
    if (c.undo) {
      ASSERT_TRUE(d.model.Undo().has_value());
      d.CatchUp();
    }
    const P2 pointer = d.ScreenOf({2, -3, 0});
    switch (c.next) {
      case Next::PointerMove:
        ASSERT_TRUE(d.Move(pointer).has_value());
        break;
      case Next::Draw:
        d.tool.Draw(d.Context());
        break;
      case Next::Character: {
        const ToolAnswer typed = d.Type("[");
        ASSERT_TRUE(typed.has_value());
        EXPECT_EQ(typed->handled, !c.undo);
        break;
      }
      case Next::ArrowKey:
        ASSERT_TRUE(d.Key(ToolKey::Right).has_value());
        break;
      case Next::Resume:
        d.tool.Resume(d.Context());
        break;
    }
    EXPECT_EQ(d.tool.Guidance().currentStep, c.undo ? 0u : 1u);
    EXPECT_EQ(d.tool.IsTypingValue(), !c.undo && c.next == Next::Character);
    if (c.undo) {
      EXPECT_EQ(d.tool.StatusText(), "Click the start point.");
      EXPECT_FALSE(d.view.IsInferenceLocked());
      // The next click starts a chain instead of ending an edge at the undone one's end.
      const ToolAnswer click = d.ClickAt({2, -3, 0});
      ASSERT_TRUE(click.has_value());
      EXPECT_FALSE(click->changeSet.has_value());
      EXPECT_EQ(Segments(d.Root()).size(), kFixtureRootEdges);
    }
  }
}

TEST(LineTool, AFailedModelOperationIsCode6AndKeepsTheTypedValue) {
  Drawing d;
  ASSERT_TRUE(d.ClickAt(kOrigin).has_value());
  ASSERT_TRUE(d.Move(d.ScreenOf({1.5, 0, 0})).has_value());
  ASSERT_TRUE(d.Type("2").has_value());
  {
    // Another operation is open, so the tool's own cannot begin.
    auto other = d.model.BeginOperation("Other");
    ASSERT_TRUE(other.has_value());
    const ToolAnswer refused = d.Key(ToolKey::Enter);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, 6u);
    EXPECT_EQ(refused.error().message, "model operations cannot be nested");
    other->Abort();
  }
  EXPECT_EQ(d.model.GetUndoCount(), 0u);
  EXPECT_EQ(d.tool.ValueText(), "2");
  EXPECT_EQ(d.tool.StatusText(), "Click the end point.");
  const ToolAnswer entered = d.Key(ToolKey::Enter);
  ASSERT_TRUE(entered.has_value());
  ASSERT_TRUE(entered->changeSet.has_value());
  EXPECT_TRUE(HasEdge(d.Root(), kOrigin, {2, 0, 0}));
}

TEST(LineTool, TheRubberBandTakesTheAxisColour) {
  struct Case {
    const char* name;
    P3 pointer;
    ToolKey lock;  // None for no lock
    std::array<float, 4> color;
    float width;
  };
  const Case cases[] = {
      {"along red", {1.5, 0, 0}, ToolKey::None, {0.85f, 0.1f, 0.1f, 1}, 3.0f},
      {"along green", {0, -1.5, 0}, ToolKey::None, {0.1f, 0.65f, 0.15f, 1}, 3.0f},
      {"free", {-1.5, -2.5, 0}, ToolKey::None, {0.1f, 0.1f, 0.1f, 1}, 1.5f},
      {"green lock", {-1.5, -2.5, 0}, ToolKey::Left, {0.1f, 0.65f, 0.15f, 1}, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    ASSERT_TRUE(d.ClickAt(kOrigin).has_value());
    ASSERT_TRUE(d.Move(d.ScreenOf(c.pointer)).has_value());
    if (c.lock != ToolKey::None) {
      ASSERT_TRUE(d.Key(c.lock)->handled);
    }
    d.view.ResetOverlay();
    d.tool.Draw(d.Context());
    const viewport::OverlayPrimitive* band = nullptr;
    for (const viewport::OverlayItem& item : d.view.OverlayItems()) {
      if (const auto* lines = std::get_if<viewport::OverlayPrimitive>(&item);
          lines && lines->kind == viewport::OverlayPrimitiveKind::Lines && lines->points.size() == 2 &&
          lines->points[0] == kOrigin) {
        band = lines;
        break;
      }
    }
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->color, c.color);
    EXPECT_EQ(band->lineWidth, c.width);
    EXPECT_EQ(band->lineStyle, viewport::LineStyle::Solid);
  }
}

TEST(LineTool, BackspaceToAnEmptyTextFollowsThePointerAgain) {
  Drawing d;
  ASSERT_TRUE(d.ClickAt(kOrigin).has_value());
  ASSERT_TRUE(d.Move(d.ScreenOf({1.5, 0, 0})).has_value());
  ASSERT_TRUE(d.Type("2x").has_value());
  EXPECT_EQ(d.tool.ValueBox().state, ValueBoxState::kRefused);
  EXPECT_EQ(d.tool.ValueBox().message, "Not a positive length");
  EXPECT_FALSE(d.Key(ToolKey::Enter)->changeSet.has_value());
  ASSERT_TRUE(d.Key(ToolKey::Backspace).has_value());
  EXPECT_EQ(d.tool.ValueText(), "2");
  EXPECT_EQ(d.tool.ValueBox().state, ValueBoxState::kTyping);
  const ToolAnswer emptied = d.Key(ToolKey::Backspace, true);
  ASSERT_TRUE(emptied.has_value());
  EXPECT_FALSE(d.tool.IsTypingValue());
  // The point was picked again where the pointer is: the band shows its length.
  ASSERT_TRUE(emptied->inputPoint.has_value());
  EXPECT_LT(cgmath::Distance(emptied->inputPoint->position, {1.5, 0, 0}), 1e-2);
  EXPECT_EQ(d.tool.ValueBox().state, ValueBoxState::kShowing);
  EXPECT_EQ(d.tool.ValueText().substr(0, 3), "1.5");
}

}  // namespace
}  // namespace tools
