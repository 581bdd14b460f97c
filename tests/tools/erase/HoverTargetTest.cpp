// Hover targets: the stretching edges at moving vertices (the same as a walk over every edge
// of the context, on random models), container outlines edge by edge or as boxes, facing
// instances placed by TransformPoints, guides, and the cache that keeps a target.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "model/FacingCamera.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "tools/HoverTarget.h"
#include "viewport/View.h"

namespace tools {
namespace {

using P3 = cgmath::Point3<double>;
using Affine = cgmath::Affine3<double>;

// A model made by `build`, a root path and a view from above bound to it.
struct HoverScene {
  // The root path is made from the model, and members are initialised in declaration order, so
  // `model` has to stay declared ahead of `root`.
  model::Model model;
  model::InstancePath root;
  viewport::View view;

  // `Build` is static, so it can run in the initialiser list before any member exists. The
  // callback runs exactly once, inside this constructor; tests therefore declare their handles
  // before the scene and let the callback fill them by reference.
  explicit HoverScene(const std::function<void(model::ModelBuilder&)>& build)
      : model(Build(build)), root(*model::InstancePath::Root(model)) {
    view.Camera() = model::Camera({0.5, -20, 3}, {0.5, 0, 0.5}, {0, 0, 1}, true, 60.0);
    view.SetSize({200, 200}, {200, 200}, 1.0f);
    // EXPECT is used here because gtest's ASSERT macros return from the enclosing function and do
    // not compile in a constructor.
    EXPECT_TRUE(view.BindModel(model).has_value());
  }

  // The callback adds geometry to a fresh builder, then `Finish` turns it into a model that is
  // moved out to the caller. A refused build is recorded as a test failure together with the
  // builder's message.
  static model::Model Build(const std::function<void(model::ModelBuilder&)>& build) {
    model::ModelBuilder b = model::testing::MakeBuilder();
    build(b);
    auto built = b.Finish();
    EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().message);
    return std::move(*built);
  }
};

// Edges given by vertex index pairs over shared vertices.
struct Star {
  std::vector<model::Vertex> vertices;
  std::vector<model::Edge> edges;
};

Star AddStar(model::ModelBuilder& b, const model::Entities& context, const std::vector<P3>& points,
             const std::vector<std::pair<int, int>>& pairs, const std::vector<model::EdgeFlags>& flags = {}) {
  // Vertices are added once per point and shared by index, so pairs that name the same index
  // really meet there. Two pairs {0, 1} and {1, 2} give edges joined at vertex 1, which the
  // stretching tests depend on.
  Star star;
  for (const P3& p : points) star.vertices.push_back(b.AddVertex(context, p));
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // `flags` may be shorter than `pairs`: edges past its end get default flags. With no flags
    // given, every edge is plain.
    const model::EdgeFlags f = i < flags.size() ? flags[i] : model::EdgeFlags{};
    star.edges.push_back(
        b.AddEdge(context, star.vertices[pairs[i].first], star.vertices[pairs[i].second], std::nullopt, f));
  }
  // Edges come back in the order of `pairs`, so `edges[i]` is the edge made from `pairs[i]`.
  return star;
}

TEST(HoverTarget, NothingGivenGivesAnEmptyTarget) {
  // The context holds an edge on purpose: an empty target then means that nothing was gathered,
  // not that there was nothing to gather.
  HoverScene s([](model::ModelBuilder& b) { AddStar(b, b.RootContext(), {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}); });
  EXPECT_EQ(ResolveHoverTarget({}, s.root, s.view, std::nullopt), HoverTarget{});
}

// Points 0 (0,0) 1 (1,0) 2 (1,1) 3 (0,1) 4 (2,0) 5 (-1,0) 6 (5,5) 7 (6,5); edges: a 0-1
// (given), b 1-2, c 0-3, soft 1-4, hidden 0-5, far 6-7.
TEST(HoverTarget, AGivenEdgeStretchesTheShownEdgesAtItsEnds) {
  // Declared outside the callback because its edges are passed to `ResolveHoverTarget` after the
  // model is finished.
  Star star;
  HoverScene s([&](model::ModelBuilder& b) {
    star = AddStar(
        b, b.RootContext(), {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {-1, 0, 0}, {5, 5, 0}, {6, 5, 0}},
        {{0, 1}, {1, 2}, {0, 3}, {1, 4}, {0, 5}, {6, 7}}, {{}, {}, {}, {.soft = true}, {.hidden = true}, {}});
  });
  // The same scene is resolved twice and only the view's setting changes between the passes, so a
  // difference in the result comes from that setting alone.
  for (const bool hiddenGeometry : {false, true}) {
    SCOPED_TRACE(hiddenGeometry);
    s.view.SetShowsHiddenGeometry(hiddenGeometry);
    const HoverTarget target = ResolveHoverTarget({star.edges[0]}, s.root, s.view, std::nullopt);
    // Points come in pairs, start then end, one pair per edge in the order the edges were added.
    // The given edge 0-1 leads, then 1-2, then 0-3. Edge 6-7 touches neither moving vertex and is
    // absent in both passes.
    std::vector<P3> points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}};
    // One flag per point, true where the vertex belongs to the given edge. For edge 1-2 that is
    // true for (1,0,0) and false for (1,1,0), so the segment stretches instead of moving whole.
    std::vector<bool> moves = {true, true, true, false, true, false};
    if (hiddenGeometry) {
      // The soft edge 1-4 and the hidden edge 0-5 follow at the end because they were added after
      // the plain ones. Their far ends, (2,0,0) and (-1,0,0), stay put.
      points.insert(points.end(), {{1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {-1, 0, 0}});
      moves.insert(moves.end(), {true, false, true, false});
    }
    EXPECT_EQ(target.stretchPoints, points);
    EXPECT_EQ(target.stretchMoves, moves);
    // The rigid part holds just the given edge's own ends, whether or not hidden geometry is
    // shown.
    EXPECT_EQ(target.rigidPoints, (std::vector<P3>{{0, 0, 0}, {1, 0, 0}}));
    EXPECT_TRUE(target.outline.empty());
  }
}

TEST(HoverTarget, AGivenFaceIsRigidAndItsNeighboursStretch) {
  model::Face face;
  Star spoke;
  HoverScene s([&](model::ModelBuilder& b) {
    face = model::testing::AddPolygonFace(b, b.RootContext(), model::testing::Rectangle(0, 0, 1, 1, 0));
    // The new edge starts at the face's own vertex, not at a second vertex in the same place;
    // sharing it is what makes the edge a neighbour. The assertions below expect this corner at
    // (1,0,0).
    const model::Vertex corner = face.OuterLoop().EdgeUses()[1].Start();
    b.AddEdge(b.RootContext(), corner, b.AddVertex(b.RootContext(), {3, 0, 0}), std::nullopt, {});
  });
  const HoverTarget target = ResolveHoverTarget({face}, s.root, s.view, std::nullopt);
  // Four boundary edges with two points each make 8 rigid points. The stretching list has those 8
  // and 2 more for the added edge, which comes last at indices 8 and 9.
  EXPECT_EQ(target.rigidPoints.size(), 8u);
  ASSERT_EQ(target.stretchPoints.size(), 10u);
  EXPECT_EQ(target.stretchPoints[8], (P3{1, 0, 0}));
  EXPECT_EQ(target.stretchPoints[9], (P3{3, 0, 0}));
  // The outer end (3,0,0) is no vertex of the face, so it stays while the corner moves.
  EXPECT_EQ(target.stretchMoves[9], false);
}

// A group of `edges` parallel edges in the root; `flags` on the first one.
struct GroupCase {
  // Each row gives the group's make-up, the view's settings and the number of outline points
  // expected: two per edge drawn, or 24 for a box, which has twelve edges of two points.
  std::string name;
  int edges = 2;
  model::EdgeFlags flags;
  model::Visibility visibility = model::Visibility::Visible;
  bool onHiddenLayer = false;
  bool showHidden = false;  // hidden geometry and objects
  std::size_t outlinePoints;
};

TEST(HoverTarget, GroupsAreOutlinedEdgeByEdgeUpToTheLimitThenAsBoxes) {
  // The last two rows sit on either side of the limit: 1,024 edges still give 2 x 1,024 = 2,048
  // points, while one more edge collapses the outline to the 24 points of a box.
  const std::vector<GroupCase> cases = {
      {"two edges", 2, {}, model::Visibility::Visible, false, false, 4},
      {"a soft edge left out", 2, {.soft = true}, model::Visibility::Visible, false, false, 2},
      {"a hidden edge left out", 2, {.hidden = true}, model::Visibility::Visible, false, false, 2},
      {"a soft edge shown with hidden geometry", 2, {.soft = true}, model::Visibility::Visible, false, true, 4},
      {"a hidden group skipped", 2, {}, model::Visibility::Hidden, false, false, 0},
      {"a hidden group shown with hidden objects", 2, {}, model::Visibility::Hidden, false, true, 4},
      {"a group on a hidden layer always skipped", 2, {}, model::Visibility::Visible, true, true, 0},
      {"1,024 edges edge by edge", 1024, {}, model::Visibility::Visible, false, false, 2048},
      {"1,025 edges as one box", 1025, {}, model::Visibility::Visible, false, false, 24},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    model::Group group;
    HoverScene s([&](model::ModelBuilder& b) {
      const model::ComponentDefinition own = b.AddDefinition("", {});
      for (int i = 0; i < c.edges; ++i) {
        // The edges are vertical and 1 mm apart, so with 1,025 of them the last lies at x = 1.024.
        // The box check further down relies on that figure.
        const double x = i * 0.001;
        b.AddEdge(own.Entities(), b.AddVertex(own.Entities(), {x, 0, 0}), b.AddVertex(own.Entities(), {x, 0, 1}),
                  std::nullopt, i == 0 ? c.flags : model::EdgeFlags{});
      }
      // The group is placed without any offset, so coordinates in the definition are also
      // coordinates in the root.
      group = b.AddGroup(b.RootContext(), "", own, Affine::Translation({0, 0, 0}), std::nullopt, c.visibility);
      // Layer visibility is a separate case from the group's own: a hidden group comes back when
      // hidden objects are shown, but one on a hidden layer stays out even then.
      if (c.onHiddenLayer) {
        const model::Layer layer = b.AddLayer("Off", {1, 1, 1, 1}, model::Visibility::Hidden);
        EXPECT_TRUE(b.SetLayer(group, layer).has_value());
      }
    });
    s.view.SetShowsHiddenGeometry(c.showHidden);
    s.view.SetShowsHiddenObjects(c.showHidden);
    const HoverTarget target = ResolveHoverTarget({group}, s.root, s.view, std::nullopt);
    EXPECT_EQ(target.outline.size(), c.outlinePoints);
    EXPECT_TRUE(target.facingRanges.empty());
    // Only the box row expects 24 points. Ordering points by x + z picks two opposite corners of
    // an axis-aligned box: the smallest sum has both least coordinates, the largest has both
    // greatest.
    if (c.outlinePoints == 24) {
      // The model-axis box of what the scene shows: x from 0 to 1.024, z from 0 to 1.
      const auto [lo, hi] = std::ranges::minmax(target.outline, {}, [](const P3& p) { return p.x + p.z; });
      EXPECT_NEAR(lo.x, 0.0, 1e-9);
      EXPECT_NEAR(hi.x, 1.024, 1e-9);
      EXPECT_NEAR(hi.z, 1.0, 1e-9);
    }
  }
}

// The outline of a group edge by edge, by a walk over the definition's whole edge list.
std::vector<P3> WholeListOutline(const model::Entities& context, const Affine& placement, bool hiddenGeometry) {
  // This is the plain reference result that the real outline is compared with. It keeps list
  // order, because the comparison is of whole vectors and a different order would fail.
  std::vector<P3> outline;
  for (const model::Edge& edge : context.Edges()) {
    // An edge on a hidden layer is dropped whatever the setting; the hidden and soft tests on the
    // next line apply only while hidden geometry is off.
    if (!edge.IsLayerVisible()) continue;
    if (!hiddenGeometry && (edge.IsHidden() || edge.IsSoft())) continue;
    // The definition stores its edges in its own coordinates, so the group's placement is applied
    // to reach the root's.
    outline.push_back(placement * edge.Start().Position());
    outline.push_back(placement * edge.End().Position());
  }
  return outline;
}

// Groups of more edges than one page of the outline's walk, some soft or hidden, read before
// and after erasing edges around the page boundaries, after the undo and after the redo.
TEST(HoverTarget, AGroupOutlineEqualsTheWalkOverItsWholeEdgeList) {
  struct Case {
    std::string name;
    int edges;
    // A positive n makes edges with i % n == 1 soft: for 3 these are 1, 4, 7 and so on. A negative
    // n makes all but the multiples soft: for -3, edges 0, 3, 6 stay hard.
    int softEvery;   // every n-th edge soft (0: none)
    bool showHidden;
  };
  // The rows fall on both sides of the limit. As built, the first shows 914 edges (1,828 points)
  // and the last 886 (1,772 points), after soft and hidden ones are left out. The second shows
  // 1,072 edges (2,144 points) and the third all 1,600, so both of these become boxes.
  const std::vector<Case> cases = {
      {"1,600 edges, a third soft", 1600, 3, false},
      {"2,500 edges, half soft", 2500, 2, false},
      {"1,600 edges, soft ones shown", 1600, 3, true},
      {"3,100 edges, two in three soft", 3100, -3, false},
  };
  const Affine placement = Affine::Translation({1, 2, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Group group;
    // Kept outside the callback since the test reads and erases the definition's edges directly,
    // not through the group.
    model::ComponentDefinition own;
    std::vector<model::Edge> edges;
    HoverScene s([&](model::ModelBuilder& b) {
      own = b.AddDefinition("", {});
      for (int i = 0; i < c.edges; ++i) {
        const double x = i * 0.001;
        const bool soft = c.softEvery > 0 ? i % c.softEvery == 1 : c.softEvery < 0 && i % -c.softEvery != 0;
        edges.push_back(b.AddEdge(own.Entities(), b.AddVertex(own.Entities(), {x, 0, 0}),
                                  b.AddVertex(own.Entities(), {x, 0, 1}), std::nullopt,
                                  {.soft = soft, .hidden = i % 7 == 3}));
      }
      group = b.AddGroup(b.RootContext(), "", own, placement, std::nullopt, model::Visibility::Visible);
    });
    s.view.SetShowsHiddenGeometry(c.showHidden);
    // Compares the resolved outline with a fresh walk of the model as it is now. The view is bound
    // once and not brought up to date after the erase, so `sceneCurrent` is true only for the
    // first call; later, a box can come from older geometry and its exact size is not demanded.
    const auto check = [&](const char* when, bool sceneCurrent) {
      SCOPED_TRACE(when);
      const std::vector<P3> whole = WholeListOutline(own.Entities(), placement, c.showHidden);
      const HoverTarget target = ResolveHoverTarget({group}, s.root, s.view, std::nullopt);
      if (whole.size() <= kHoverOutlineLimit) {
        EXPECT_EQ(target.outline, whole);
      } else if (sceneCurrent) {
        EXPECT_EQ(target.outline.size(), 24u);  // one box
      } else {
        EXPECT_LE(target.outline.size(), 24u);  // no edges: the box is the bound scene's
      }
    };
    check("as built", true);
    // Erase edges on both sides of each 1,024th listed edge and the first and last ones.
    std::vector<model::Edge> erased = {edges.front(), edges.back()};
    // For at = 1024 this erases 1021, 1023, 1025 and 1027 and leaves their neighbours, so gaps
    // fall on both sides of the boundary. The bound `at + 3` keeps the indices inside the list:
    // 1,600 edges have one such boundary, 2,500 have two.
    for (std::size_t at = 1024; at + 3 < edges.size(); at += 1024) {
      for (std::size_t i = at - 3; i <= at + 3; i += 2) erased.push_back(edges[i]);
    }
    auto op = s.model.BeginOperation("Erase");
    ASSERT_TRUE(op.has_value());
    // All erasures go into one operation, so the single undo below brings every edge back and the
    // single redo removes them again.
    ASSERT_TRUE(own.Entities().EraseEdges(*op, erased).has_value());
    ASSERT_TRUE(op->Commit().has_value());
    check("after erasing", false);
    ASSERT_TRUE(s.model.Undo().has_value());
    check("after the undo", false);
    ASSERT_TRUE(s.model.Redo().has_value());
    check("after the redo", false);
  }
}

TEST(HoverTarget, AFacingInstanceKeepsFacingWhenMoved) {
  model::ComponentInstance instance;
  const Affine placement = Affine::Translation({2, 0, 0});
  HoverScene s([&](model::ModelBuilder& b) {
    const model::ComponentDefinition sign = b.AddDefinition("Sign", {});
    b.SetFacingCamera(sign, true);
    AddStar(b, sign.Entities(), {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, {{0, 1}, {1, 2}});
    instance = b.AddComponentInstance(b.RootContext(), "", sign, placement, std::nullopt, model::Visibility::Visible);
  });
  // The camera is moved off to one side so that facing it needs a real turn about the instance.
  s.view.Camera() = model::Camera({-10, -10, 3}, {2, 0, 0}, {0, 0, 1}, true, 60.0);
  const HoverTarget target = ResolveHoverTarget({instance}, s.root, s.view, std::nullopt);
  ASSERT_EQ(target.facingRanges.size(), 1u);
  // A single range covers all four outline points of the two edges and carries the instance's
  // unmoved placement, from which the turn can be worked out again after a move.
  EXPECT_EQ(target.facingRanges[0], (HoverFacingRange{0, 4, placement, true}));
  const std::vector<P3> local = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 1}};
  for (const Affine& move : {Affine::Identity(), Affine::Translation({0, 5, 1})}) {
    const std::vector<P3> placed = TransformPoints(target.outline, target.facingRanges, move, s.view);
    const Affine moved = move * placement;
    // The turn is computed from the moved placement, not the original one: shifted by (0,5,1), the
    // instance sees the camera in another direction. Reusing the first rotation would pass for the
    // identity move and fail for this one.
    const Affine shown = model::FacingCameraRotation(moved, s.view.Camera()) * moved;
    ASSERT_EQ(placed.size(), local.size());
    for (std::size_t i = 0; i < local.size(); ++i) {
      const P3 want = shown * local[i];
      EXPECT_NEAR(placed[i].x, want.x, 1e-9);
      EXPECT_NEAR(placed[i].y, want.y, 1e-9);
      EXPECT_NEAR(placed[i].z, want.z, 1e-9);
    }
  }
}

TEST(HoverTarget, GuidesGiveALineOrAPointAndAMovingSegment) {
  model::Guide line;
  model::Guide point;
  HoverScene s([&](model::ModelBuilder& b) {
    // A direction that is not zero makes a line guide; the zero direction below makes a point
    // guide.
    line = b.AddGuide(b.RootContext(), {1, 2, 3}, {0, 0, 2}, model::Visibility::Visible);
    point = b.AddGuide(b.RootContext(), {4, 5, 6}, {0, 0, 0}, model::Visibility::Visible);
  });
  const HoverTarget target = ResolveHoverTarget({line, point}, s.root, s.view, std::nullopt);
  // The line's direction is expected back as given, (0,0,2), without being scaled to unit length.
  EXPECT_EQ(target.guideLines, (std::vector<HoverGuideLine>{{{1, 2, 3}, {0, 0, 2}}}));
  EXPECT_EQ(target.singlePoints, (std::vector<P3>{{4, 5, 6}}));
  // Each guide also gives a segment whose two ends coincide at its position. Both ends move, so
  // the segment travels with the drag and does not stretch.
  EXPECT_EQ(target.stretchPoints, (std::vector<P3>{{1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {4, 5, 6}}));
  EXPECT_EQ(target.stretchMoves, (std::vector<bool>(4, true)));
}

TEST(HoverTarget, LabelsAndSectionPlanesMoveRigidly) {
  model::Text text;
  model::SectionPlane plane;
  HoverScene s([&](model::ModelBuilder& b) {
    text = b.AddText(b.RootContext(), "Note", {0, 0, 0}, {0, 0, 1}, std::nullopt, model::Visibility::Visible, {});
    plane = b.AddSectionPlane(b.RootContext(), {{0, 0, 0}, {0, -1, 0}}, "Cut", "A", model::SectionActivity::Inactive,
                              model::Visibility::Visible);
  });
  // The elements are passed plane first to show that the order of the result does not follow the
  // order of the input.
  const HoverTarget target = ResolveHoverTarget({plane, text}, s.root, s.view, std::nullopt);
  // The text's leader first (texts and dimensions come before section planes), then the plane.
  ASSERT_GT(target.stretchPoints.size(), 2u);
  EXPECT_EQ(target.stretchPoints.front(), (P3{0, 0, 0}));
  // Nothing here is anchored to a vertex that stays behind, so the stretching points are the rigid
  // ones and all of them are marked as moving.
  EXPECT_EQ(target.rigidPoints, target.stretchPoints);
  EXPECT_EQ(target.stretchMoves, std::vector<bool>(target.stretchPoints.size(), true));
  EXPECT_TRUE(target.outline.empty());
}

// The edges with an end among the vertices, by a walk over every edge of the context.
std::vector<model::EntityId> FullWalk(const model::Entities& context, const std::set<model::EntityId>& vertices) {
  std::vector<model::EntityId> ids;
  for (const model::Edge& edge : context.Edges()) {
    // An edge with both ends in the set is still listed once, and the ids come out in the
    // context's edge order, which the test requires of the real gather as well.
    if (vertices.contains(edge.Start().Id()) || vertices.contains(edge.End().Id())) ids.push_back(edge.Id());
  }
  return ids;
}

TEST(HoverTarget, TheGatherAtMovingVerticesEqualsTheFullWalkOnRandomModels) {
  // The fixed seed repeats the same models from run to run with a given standard library, so a
  // failing round can be reproduced by its number.
  std::mt19937 random(66);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Gives 6 to 25 vertices, so the vertex lists are never empty and `front()` and the modulo
    // below are valid.
    const int count = 6 + static_cast<int>(random() % 20);
    std::vector<model::Vertex> vertices;
    std::vector<model::Vertex> groupVertices;
    HoverScene s([&](model::ModelBuilder& b) {
      std::uniform_real_distribution<double> coordinate(-5, 5);
      const auto fill = [&](const model::Entities& context, std::vector<model::Vertex>& into) {
        for (int i = 0; i < count; ++i) {
          into.push_back(b.AddVertex(context, {coordinate(random), coordinate(random), coordinate(random)}));
        }
        // Keys hold the smaller index first, so 2-5 and 5-2 count as the same edge. Repeats and
        // pairs with equal ends are skipped, which makes 2 x count the upper bound on the edges
        // made.
        std::set<std::pair<int, int>> made;
        for (int i = 0; i < count * 2; ++i) {
          int a = static_cast<int>(random() % count);
          int c = static_cast<int>(random() % count);
          if (a == c || !made.insert({std::min(a, c), std::max(a, c)}).second) continue;
          b.AddEdge(context, into[a], into[c], std::nullopt, {});
        }
      };
      fill(b.RootContext(), vertices);
      const model::ComponentDefinition own = b.AddDefinition("", {});
      fill(own.Entities(), groupVertices);
      b.AddGroup(b.RootContext(), "", own, Affine::Identity(), std::nullopt, model::Visibility::Visible);
    });
    // Some root vertices and, as another context's vertex would be, one of the group's.
    std::vector<model::Vertex> moving;
    std::set<model::EntityId> ids;
    for (const model::Vertex& v : vertices) {
      // Takes about a third of the vertices. The id is inserted only when the draw succeeds, so
      // `ids` and `moving` describe the same set.
      if (random() % 3 == 0 && ids.insert(v.Id()).second) moving.push_back(v);
    }
    // This vertex's edges live in the group's definition, so it must add nothing to the root's
    // result.
    moving.push_back(groupVertices.front());
    ids.insert(groupVertices.front().Id());
    std::vector<model::EntityId> gathered;
    for (const model::Edge& e : EdgesAtVertices(s.model.RootContext(), moving)) gathered.push_back(e.Id());
    // Equality of vectors checks three things at once: no edge is missing, none is repeated and
    // the order is the context's.
    EXPECT_EQ(gathered, FullWalk(s.model.RootContext(), ids));

    // Through ResolveHoverTarget: a dragged vertex alone gives one segment per such edge.
    const model::Vertex dragged = vertices[round % vertices.size()];
    const HoverTarget target = ResolveHoverTarget({}, s.root, s.view, dragged);
    std::vector<P3> expected;
    for (const model::EntityId id : FullWalk(s.model.RootContext(), {dragged.Id()})) {
      const model::Edge edge(s.model.State(), id);
      expected.push_back(edge.Start().Position());
      expected.push_back(edge.End().Position());
    }
    // Both ends of an edge are expected although only the dragged one moves. A vertex without
    // edges gives an empty list on both sides.
    EXPECT_EQ(target.stretchPoints, expected);
  }
}

TEST(HoverTargetCache, KeepsATargetUntilTheCameraTurnsAFacingInstance) {
  model::ComponentInstance facing;
  model::Group plain;
  HoverScene s([&](model::ModelBuilder& b) {
    const model::ComponentDefinition sign = b.AddDefinition("Sign", {});
    b.SetFacingCamera(sign, true);
    AddStar(b, sign.Entities(), {{0, 0, 0}, {1, 0, 0}}, {{0, 1}});
    facing = b.AddComponentInstance(b.RootContext(), "", sign, Affine::Translation({2, 0, 0}), std::nullopt,
                                    model::Visibility::Visible);
    const model::ComponentDefinition own = b.AddDefinition("", {});
    AddStar(b, own.Entities(), {{0, 0, 0}, {0, 1, 0}}, {{0, 1}});
    plain = b.AddGroup(b.RootContext(), "", own, Affine::Identity(), std::nullopt, model::Visibility::Visible);
  });
  struct Case {
    model::DrawingElement element;
    bool followsCamera;
  };
  // The same steps run for both elements, and only the count after the camera moves differs: 2 for
  // the facing instance, 1 for the plain group.
  for (const Case& c : {Case{facing, true}, Case{plain, false}}) {
    SCOPED_TRACE(c.followsCamera);
    // A new cache for each element starts the count at zero.
    HoverTargetCache cache;
    const std::vector<model::DrawingElement> elements = {c.element};
    cache.Resolve(elements, s.root, s.view);
    cache.Resolve(elements, s.root, s.view);
    EXPECT_EQ(cache.Resolutions(), 1u);
    s.view.Camera().SetEye({-10, -10, 3});
    // The result is compared before the next `Resolve`, which may replace what the cache holds.
    const HoverTarget& kept = cache.Resolve(elements, s.root, s.view);
    EXPECT_EQ(cache.Resolutions(), c.followsCamera ? 2u : 1u);
    // Resolving directly gives the reference. For the plain group this shows that the target kept
    // from the earlier camera is still correct.
    const HoverTarget fresh = ResolveHoverTarget(elements, s.root, s.view, std::nullopt);
    EXPECT_EQ(kept, fresh);
    EXPECT_EQ(cache.PlacedOutline(), TransformPoints(fresh.outline, fresh.facingRanges, Affine::Identity(), s.view));
    // The eye goes back to its starting place so that the second element begins under the same
    // view as the first.
    s.view.Camera().SetEye({0.5, -20, 3});
    cache.Resolve({}, s.root, s.view);  // other elements
    // After the empty list took the cache's place, asking for the first elements again must give
    // their target and not the empty one.
    EXPECT_EQ(cache.Resolve(elements, s.root, s.view), ResolveHoverTarget(elements, s.root, s.view, std::nullopt));
  }
}

}  // namespace
}  // namespace tools
