// Rectangle picking: window and crossing selection of edges, faces and guides, reported as the
// top-level elements of the active context, with section cuts, hidden elements and the
// rectangle's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/ModelChangeSet.h"
#include "model/ModelOperation.h"
#include "model/support/BuilderSupport.h"
#include "viewport/PickHelper.h"
#include "viewport/View.h"
#include "viewport/support/CommittedEdit.h"

namespace viewport {
namespace {

using P3 = cgmath::Point3<double>;
using Elements = std::vector<model::DrawingElement>;
using model::testing::Rectangle;

constexpr std::uint32_t kWindow = 0;
constexpr std::uint32_t kCrossing = 1;

// Everything lies at z = 0, seen from z = 10 with a 90 degree field of view on 200 x 200
// pixels: (x, y, 0) lands on (100 + 10x, 100 - 10y).
struct PickScene {
  model::Model model;
  model::InstancePath root;
  View view;

  static PickScene Make(const std::function<void(model::ModelBuilder&, const model::Entities&)>& fill) {
    model::ModelBuilder builder = model::testing::MakeBuilder();
    fill(builder, builder.RootContext());
    auto finished = builder.Finish();
    EXPECT_TRUE(finished.has_value()) << (finished ? "" : finished.error().message);
    model::Model model = std::move(*finished);
    model::InstancePath root = *model::InstancePath::Root(model);
    PickScene scene{std::move(model), std::move(root), View()};
    scene.view.SetSize({200, 200}, {200, 200}, 1.0f);
    scene.view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
    EXPECT_TRUE(scene.view.BindModel(scene.model).has_value());
    return scene;
  }

  // The elements picked in the root context, or the error's message.
  std::expected<Elements, ViewportError> Pick(const ScreenRectangle& rectangle, std::uint32_t mode,
                                              const model::InstancePath* context = nullptr) const {
    const PickHelper helper(&view, context ? *context : root);
    auto picked = helper.PickRectangle(rectangle, mode);
    if (!picked) return std::unexpected(std::move(picked.error()));
    return picked->Elements();
  }
};

Elements Sorted(Elements elements) {
  std::ranges::sort(elements, {}, [](const model::DrawingElement& e) { return e.Id().GetValue(); });
  return elements;
}

model::Edge AddEdge(model::ModelBuilder& builder, const model::Entities& context, const P3& a, const P3& b,
                    model::EdgeFlags flags = {}) {
  return builder.AddEdge(context, builder.AddVertex(context, a), builder.AddVertex(context, b), std::nullopt, flags);
}

model::Group AddGroup(model::ModelBuilder& builder, const model::Entities& context,
                      const std::function<void(const model::Entities&)>& fill) {
  const model::ComponentDefinition definition = builder.AddDefinition("Group", model::ContextReservation{});
  fill(definition.Entities());
  return builder.AddGroup(context, "Group", definition, cgmath::Affine3<double>::Identity(), std::nullopt,
                          model::Visibility::Visible);
}

// Screen x 85..115, y 75..115.
constexpr ScreenRectangle kAroundMiddle{85, 75, 30, 40};

TEST(RectanglePickTest, WindowTakesWhatLiesWhollyInsideAndCrossingWhatTouches) {
  model::Edge edge;
  model::Edge hiddenEdge;
  model::Edge edgeOnHiddenLayer;
  model::Group inside;
  model::Group across;
  model::Group nested;
  model::Face faceOfInside;
  PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
    edge = AddEdge(b, root, {-1, -1, 0}, {1, -1, 0});
    hiddenEdge = AddEdge(b, root, {-1, -0.5, 0}, {1, -0.5, 0}, {.hidden = true});
    edgeOnHiddenLayer = AddEdge(b, root, {-1, 0, 0}, {1, 0, 0});
    const model::Layer off = b.AddLayer("Off", model::Color{}, model::Visibility::Hidden);
    EXPECT_TRUE(b.SetLayer(edgeOnHiddenLayer, off).has_value());
    inside = AddGroup(b, root, [&](const model::Entities& in) {
      faceOfInside = model::testing::AddPolygonFace(b, in, Rectangle(-1, 1, 1, 2, 0));
    });
    // Screen x 130..160: across the border of a rectangle reaching x = 135.
    across = AddGroup(
        b, root, [&](const model::Entities& in) { model::testing::AddPolygonFace(b, in, Rectangle(3, -1, 6, 1, 0)); });
    // A group in a group, with one edge inside the rectangle.
    nested = AddGroup(b, root, [&](const model::Entities& in) {
      AddGroup(b, in, [&](const model::Entities& deeper) { AddEdge(b, deeper, {-0.5, 0.2, 0}, {0.5, 0.2, 0}); });
    });
  });
  struct Case {
    const char* name;
    ScreenRectangle rectangle;
    std::uint32_t mode;
    bool showsHiddenGeometry;
    Elements expected;
  };
  const Case cases[] = {
      {"window", kAroundMiddle, kWindow, false, {edge, inside, nested}},
      {"window with hidden geometry", kAroundMiddle, kWindow, true, {edge, hiddenEdge, inside, nested}},
      {"window over the border of a group", {85, 75, 50, 40}, kWindow, false, {edge, inside, nested}},
      {"crossing over the border of a group", {85, 75, 50, 40}, kCrossing, false, {edge, inside, across, nested}},
      {"crossing one face edge of a group", {95, 89, 10, 2}, kCrossing, false, {inside}},
      {"window around one face edge of a group", {85, 89, 30, 2}, kWindow, false, {}},
      {"crossing a degenerate rectangle", {100, 105, 0, 10}, kCrossing, false, {edge}},
      {"crossing with the width 0 between two edges", {100, 102, 0, 2}, kCrossing, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.view.SetShowsHiddenGeometry(c.showsHiddenGeometry);
    const auto picked = s.Pick(c.rectangle, c.mode);
    ASSERT_TRUE(picked.has_value()) << picked.error().message;
    EXPECT_EQ(*picked, Sorted(c.expected));
  }

  // Inside the group its face and edges are reported as themselves.
  const model::InstancePath groupPath = *s.root.Append(inside);
  const auto picked = s.Pick(kAroundMiddle, kWindow, &groupPath);
  ASSERT_TRUE(picked.has_value());
  Elements expected{faceOfInside};
  for (const model::EdgeUse& use : faceOfInside.Loops().front().EdgeUses()) expected.push_back(use.Edge());
  EXPECT_EQ(*picked, Sorted(expected));
}

// Scenes made after each edit from the one before still leave out what is hidden, and only that:
// hidden flags, layers and the layers' visibility all change between picks.
TEST(RectanglePickTest, HiddenElementsAndLayersStayLeftOutAcrossEdits) {
  model::Edge a;
  model::Edge b;
  model::Face face;
  model::Layer layer;
  PickScene s = PickScene::Make([&](model::ModelBuilder& builder, const model::Entities& root) {
    a = AddEdge(builder, root, {-1, -1, 0}, {1, -1, 0});
    b = AddEdge(builder, root, {-1, -0.5, 0}, {1, -0.5, 0});
    face = model::testing::AddPolygonFace(builder, root, Rectangle(-1, 1, 1, 2, 0));
    layer = builder.AddLayer("Layer", model::Color{}, model::Visibility::Visible);
  });
  Elements faceEdges;
  for (const model::EdgeUse& use : face.Loops().front().EdgeUses()) faceEdges.push_back(use.Edge());
  const auto with = [&](Elements elements) {
    elements.insert(elements.end(), faceEdges.begin(), faceEdges.end());
    return Sorted(std::move(elements));
  };
  using Operation = model::ModelOperation;
  struct Step {
    const char* name;
    std::function<std::expected<void, model::ModelError>(Operation&)> edit;
    Elements expected;
  };
  const Step steps[] = {
      {"hide an edge", [&](Operation& op) { return a.SetHidden(op, true); }, with({b, face})},
      {"move an edge to a layer", [&](Operation& op) { return b.SetLayer(op, layer); }, with({b, face})},
      {"hide the layer", [&](Operation& op) { return layer.SetVisible(op, false); }, with({face})},
      {"hide the face", [&](Operation& op) { return face.SetHidden(op, true); }, with({})},
      {"erase the layer", [&](Operation& op) { return s.model.EraseLayer(op, layer); }, with({b})},
      {"show the edge and the face",
       [&](Operation& op) -> std::expected<void, model::ModelError> {
         if (auto shown = a.SetHidden(op, false); !shown) return shown;
         return face.SetHidden(op, false);
       },
       with({a, b, face})},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const model::ModelChangeSet changes = testing::Edit(s.model, step.edit);
    auto next = s.view.PrepareQueryScene(s.model, &changes);
    ASSERT_TRUE(next.has_value()) << next.error().message;
    s.view.InstallQueryScene(std::move(*next));
    s.root = *model::InstancePath::Root(s.model);
    const auto picked = s.Pick({0, 0, 200, 200}, kCrossing);
    ASSERT_TRUE(picked.has_value()) << picked.error().message;
    EXPECT_EQ(*picked, step.expected);
  }
}

// Rows of short edges and small faces far longer than a page of records, and a group with
// such a row broken by a gap: pages wholly inside the rectangle, pages across its sides and
// pages outside give what each element's own test gives, hidden elements left out wherever
// they are.
TEST(RectanglePickTest, LongRowsPickTheSameInsideAndAcrossTheRectanglesSides) {
  constexpr int kCount = 5000;
  constexpr int kGroupCount = 3000;
  constexpr int kGroupGapAfter = 2047;
  constexpr double kStep = 0.0036;
  constexpr double kLength = 0.0011;
  const auto startOf = [&](int i) { return -9.0 + kStep * double(i); };
  const auto groupStartOf = [&](int i) { return startOf(i) + (i > kGroupGapAfter ? 1.0 : 0.0); };
  std::vector<model::Edge> edges;
  std::vector<model::Face> faces;
  model::Group group;
  PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
    for (int i = 0; i < kCount; ++i) {
      const double x = startOf(i);
      edges.push_back(AddEdge(b, root, {x, 0, 0}, {x + kLength, 0, 0}, {.hidden = i % 7 == 3}));
    }
    for (int i = 0; i < kCount; ++i) {
      const double x = startOf(i);
      faces.push_back(model::testing::AddPolygonFace(b, root, Rectangle(x, 2, x + kLength, 2 + kLength, 0)));
    }
    group = AddGroup(b, root, [&](const model::Entities& in) {
      for (int i = 0; i < kGroupCount; ++i) {
        AddEdge(b, in, {groupStartOf(i), -1, 0}, {groupStartOf(i) + kLength, -1, 0});
      }
    });
  });
  // Screen x = 100 + 10 x and y = 100 - 10 y: the lone edges at y 100, the faces at 80, the
  // group's edges at 110, its gap from screen x 83.7 to 93.7.
  const auto screenX = [](double x) { return 100.0 + 10.0 * x; };
  // Halfway between element k and the next of the full rows, far from both in float.
  const auto sideAfter = [&](int k) { return float(screenX(startOf(k) + (kStep + kLength) / 2)); };
  const auto between = [&](float left, float right, float top, float height) {
    return ScreenRectangle{left, top, right - left, height};
  };
  struct Case {
    const char* name;
    ScreenRectangle rectangle;
  };
  const Case cases[] = {
      {"the middle", between(sideAfter(374), sideAfter(3961), 70.0f, 45.0f)},
      {"the left end, up to the group's gap", between(0.0f, sideAfter(2166), 70.0f, 45.0f)},
      {"the whole rows", between(0.0f, 200.0f, 70.0f, 45.0f)},
      {"the middle of the lone edges", between(sideAfter(374), sideAfter(3961), 95.0f, 10.0f)},
  };
  for (const Case& c : cases) {
    const ScreenRectangle& r = c.rectangle;
    // Whether the element from x at screen height y is inside or touched.
    const auto passes = [&](double x, double y, bool crossing) {
      const double a = screenX(x);
      const double b = screenX(x + kLength);
      if (!(r.y <= y && y <= r.y + r.height)) return false;
      return crossing ? a <= r.x + r.width && r.x <= b : r.x <= a && b <= r.x + r.width;
    };
    for (const std::uint32_t mode : {kWindow, kCrossing}) {
      SCOPED_TRACE(std::string(c.name) + (mode == kCrossing ? ", crossing" : ", window"));
      const bool crossing = mode == kCrossing;
      Elements expected;
      for (int i = 0; i < kCount; ++i) {
        if (i % 7 != 3 && passes(startOf(i), 100.0, crossing)) expected.push_back(edges[i]);
        if (passes(startOf(i), 80.0, crossing)) {
          // A face is picked with its edges.
          expected.push_back(faces[i]);
          for (const model::EdgeUse& use : faces[i].Loops().front().EdgeUses()) expected.push_back(use.Edge());
        }
      }
      bool groupPicked = !crossing;
      for (int i = 0; i < kGroupCount; ++i) {
        const bool part = passes(groupStartOf(i), 110.0, crossing);
        groupPicked = crossing ? groupPicked || part : groupPicked && part;
      }
      if (groupPicked) expected.push_back(group);
      ASSERT_FALSE(expected.empty());
      const auto picked = s.Pick(r, mode);
      ASSERT_TRUE(picked.has_value()) << picked.error().message;
      EXPECT_EQ(*picked, Sorted(expected));
    }
  }
}

// A hidden layer made before anything else, whose id is the lowest of the model.
// Squares laid column by column, each face made right after its four edges, so that edge and
// face ids alternate over several pages of each, and the pages lie left of, across and right
// of the rectangle's side at x = 0.25 (screen x 102.5).
TEST(RectanglePickTest, EdgesAndFacesOfAlternatingIdsPickedOverManyPages) {
  constexpr int kColumns = 44;
  constexpr int kRows = 25;
  Elements made;
  PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
    for (int column = 0; column < kColumns; ++column) {
      for (int row = 0; row < kRows; ++row) {
        const double x = -8.8 + 0.4 * column;
        const double y = -5.0 + 0.4 * row;
        made.push_back(model::testing::AddPolygonFace(b, root, Rectangle(x, y, x + 0.3, y + 0.3, 0)));
      }
    }
  });
  const std::size_t faces = made.size();
  for (std::size_t i = 0; i < faces; ++i) {
    for (const model::EdgeUse& use : model::Face(made[i].State(), made[i].Id()).Loops().front().EdgeUses()) {
      made.push_back(use.Edge());
    }
  }
  ASSERT_EQ(made.size(), std::size_t{kColumns * kRows * 5});
  constexpr double kSide = 0.25;
  Elements window;
  Elements crossing;
  for (const model::DrawingElement& element : made) {
    const std::optional<cgmath::BBox3<double>> bounds = element.Bounds();
    ASSERT_TRUE(bounds.has_value());
    if (bounds->max.x < kSide) window.push_back(element);
    if (bounds->min.x < kSide) crossing.push_back(element);
  }
  ASSERT_LT(window.size(), crossing.size());
  for (const std::uint32_t mode : {kWindow, kCrossing}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(s.Pick({0, 0, 200, 200}, mode), Sorted(made));
    EXPECT_EQ(s.Pick({0, 0, 100 + 10 * kSide, 200}, mode), Sorted(mode == kWindow ? window : crossing));
  }
}

TEST(RectanglePickTest, TheFirstLayerMadeHidesItsElementsToo) {
  model::Edge shown;
  PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
    const model::Layer off = b.AddLayer("Off", model::Color{}, model::Visibility::Hidden);
    const model::Edge onLayer = AddEdge(b, root, {-1, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(b.SetLayer(onLayer, off).has_value());
    shown = AddEdge(b, root, {-1, 1, 0}, {1, 1, 0});
  });
  for (const std::uint32_t mode : {kWindow, kCrossing}) {
    EXPECT_EQ(s.Pick({0, 0, 200, 200}, mode), Elements{shown});
    EXPECT_EQ(s.Pick({50, 50, 100, 100}, mode), Elements{shown});
  }
}

TEST(RectanglePickTest, CrossingSelectsAFaceThatCoversTheRectangle) {
  model::Face face;
  model::Group group;
  PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
    face = model::testing::AddPolygonFace(b, root, Rectangle(-50, -50, 50, 50, 0));
    // A face of a group below the big face's middle, far from the rectangle's corners.
    group = AddGroup(b, root, [&](const model::Entities& in) {
      model::testing::AddPolygonFace(b, in, Rectangle(-30, 20, 30, 40, 0));
    });
  });
  const ScreenRectangle small{95, 95, 10, 10};
  EXPECT_EQ(s.Pick(small, kCrossing), Elements{face});
  EXPECT_EQ(s.Pick(small, kWindow), Elements{});
  // A rectangle inside the group's face, whose corners fall in it.
  EXPECT_EQ(s.Pick({90, -290, 20, 20}, kCrossing), Sorted({face, group}));
}

TEST(RectanglePickTest, EachPlacementOfAComponentIsPickedWhereItLies) {
  std::vector<model::ComponentInstance> placed;
  PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
    const model::ComponentDefinition definition = b.AddDefinition("Bar", model::ContextReservation{});
    model::testing::AddPolygonFace(b, definition.Entities(), Rectangle(0, 0, 1, 0.5, 0));
    for (const double x : {-1.0, 4.0}) {
      placed.push_back(b.AddComponentInstance(root, "", definition, cgmath::Affine3<double>::Translation({x, 1, 0}),
                                              std::nullopt, model::Visibility::Visible));
    }
  });
  // The first placement covers screen x 90..100, y 85..90; the second x 140..150.
  EXPECT_EQ(s.Pick({89, 84, 12, 7}, kWindow), Elements{placed[0]});
  EXPECT_EQ(s.Pick({139, 84, 12, 7}, kWindow), Elements{placed[1]});
  EXPECT_EQ(s.Pick({95, 80, 50, 20}, kCrossing), Sorted({placed[0], placed[1]}));
  EXPECT_EQ(s.Pick({105, 80, 30, 20}, kCrossing), Elements{});
}

// Direct elements and containers made interleaved come back as one list in ascending id, with
// few runs to merge and with many.
TEST(RectanglePickTest, EverythingPickedComesInAscendingId) {
  for (const int groups : {3, 40, 150}) {
    SCOPED_TRACE(groups);
    Elements made;
    std::vector<model::Face> faces;
    PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
      for (int i = 0; i < groups; ++i) {
        const double x = -4.0 + 8.0 * double(i) / double(groups);
        faces.push_back(model::testing::AddPolygonFace(b, root, Rectangle(x, -4, x + 0.01, -3, 0)));
        made.push_back(AddGroup(b, root, [&](const model::Entities& in) { AddEdge(b, in, {x, 1, 0}, {x, 2, 0}); }));
        made.push_back(AddEdge(b, root, {x, 3, 0}, {x, 3.5, 0}));
      }
    });
    for (const model::Face& face : faces) {
      made.push_back(face);
      for (const model::EdgeUse& use : face.Loops().front().EdgeUses()) made.push_back(use.Edge());
    }
    for (const std::uint32_t mode : {kWindow, kCrossing}) {
      const auto picked = s.Pick({0, 0, 200, 200}, mode);
      ASSERT_TRUE(picked.has_value()) << picked.error().message;
      EXPECT_EQ(*picked, Sorted(made));
    }
  }
}

TEST(RectanglePickTest, GuideLinesAreNeverInsideARectangle) {
  model::Guide point;
  model::Guide line;
  model::Group groupWithLine;
  model::Group plainGroup;
  PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
    point = b.AddGuide(root, {0.5, 0.5, 0}, {0, 0, 0}, model::Visibility::Visible);
    line = b.AddGuide(root, {0, -1.5, 0}, {1, 0, 0}, model::Visibility::Visible);
    groupWithLine = AddGroup(b, root, [&](const model::Entities& in) {
      AddEdge(b, in, {-1, 1, 0}, {1, 1, 0});
      b.AddGuide(in, {0, 1.5, 0}, {1, 0, 0}, model::Visibility::Visible);
    });
    plainGroup = AddGroup(b, root, [&](const model::Entities& in) { AddEdge(b, in, {-1, 0, 0}, {1, 0, 0}); });
  });
  struct Case {
    const char* name;
    bool showsGuides;
    std::uint32_t mode;
    Elements expected;
  };
  const Case cases[] = {
      {"window, guides shown", true, kWindow, {point, plainGroup}},
      {"crossing, guides shown", true, kCrossing, {point, line, groupWithLine, plainGroup}},
      {"window, guides hidden", false, kWindow, {groupWithLine, plainGroup}},
      {"crossing, guides hidden", false, kCrossing, {groupWithLine, plainGroup}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.view.SetShowsGuides(c.showsGuides);
    EXPECT_EQ(s.Pick(kAroundMiddle, c.mode), Sorted(c.expected));
  }
  // Not even a rectangle far larger than the view holds a guide line.
  s.view.SetShowsGuides(true);
  EXPECT_EQ(s.Pick({-1000, -1000, 3000, 3000}, kWindow), Sorted({point, plainGroup}));
}

TEST(RectanglePickTest, WhatASectionCutsAwayDoesNotCount) {
  model::Group withCutEdge;
  model::Group cutFace;
  PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
    // Keeps x <= 1.2 (screen x <= 112).
    b.AddSectionPlane(root, cgmath::Plane3<double>{{1.2, 0, 0}, {-1, 0, 0}}, "Cut", "S1",
                      model::SectionActivity::Active, model::Visibility::Visible);
    withCutEdge = AddGroup(b, root, [&](const model::Entities& in) {
      AddEdge(b, in, {-1, 1, 0}, {1, 1, 0});
      AddEdge(b, in, {3, 0, 0}, {5, 0, 0});
    });
    // Reaches x = 4 (screen 140); cut at x = 1.2 it fits the rectangle.
    cutFace = AddGroup(
        b, root, [&](const model::Entities& in) { model::testing::AddPolygonFace(b, in, Rectangle(-1, -1, 4, 0, 0)); });
  });
  // The plane's outline, seen edge on, would be selected too: only the cut is tested here.
  s.view.SetShowsSectionPlanes(false);
  const ScreenRectangle aroundCutEdge{125, 95, 30, 10};
  struct Case {
    const char* name;
    bool showsSectionCuts;
    ScreenRectangle rectangle;
    std::uint32_t mode;
    Elements expected;
  };
  const Case cases[] = {
      {"window, cuts shown", true, kAroundMiddle, kWindow, {withCutEdge, cutFace}},
      {"window, cuts off", false, kAroundMiddle, kWindow, {}},
      {"crossing the cut-away edge, cuts shown", true, aroundCutEdge, kCrossing, {}},
      {"crossing the cut-away edge, cuts off", false, aroundCutEdge, kCrossing, {withCutEdge, cutFace}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.view.SetShowsSectionCuts(c.showsSectionCuts);
    EXPECT_EQ(s.Pick(c.rectangle, c.mode), Sorted(c.expected));
  }
}

TEST(RectanglePickTest, EndsBehindTheEyeAreNeverInsideButCanTouch) {
  // The same edge twice, once from each end.
  Elements edges;
  PickScene s = PickScene::Make([&](model::ModelBuilder& b, const model::Entities& root) {
    edges.push_back(AddEdge(b, root, {1, 0, 0}, {1, 0, 20}));
    edges.push_back(AddEdge(b, root, {1, 0, 20}, {1, 0, 0}));
  });
  // In front of the eye the edge runs from screen (110, 100) out to the right; its far end,
  // projected through the eye, would land left of the middle at (90, 100).
  EXPECT_EQ(s.Pick({0, 0, 200, 200}, kWindow), Elements{});
  EXPECT_EQ(s.Pick({105, 95, 10, 10}, kCrossing), edges);
  EXPECT_EQ(s.Pick({150, 95, 10, 10}, kCrossing), edges);
  EXPECT_EQ(s.Pick({85, 95, 10, 10}, kCrossing), Elements{});
}

TEST(RectanglePickTest, BadCallsFailInOrder) {
  PickScene s = PickScene::Make([](model::ModelBuilder& b, const model::Entities& root) {
    AddEdge(b, root, {-1, -1, 0}, {1, -1, 0});
  });
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  const ScreenRectangle invalid[] = {
      {0, 0, -1, 10},         {0, 0, 10, -0.5f}, {kNaN, 0, 10, 10},
      {0, kInfinity, 10, 10}, {0, 0, kNaN, 10},  {3e38f, 0, 3e38f, 10},
  };
  for (const ScreenRectangle& rectangle : invalid) {
    for (const std::uint32_t mode : {kWindow, kCrossing}) {
      const auto picked = s.Pick(rectangle, mode);
      ASSERT_FALSE(picked.has_value());
      EXPECT_EQ(picked.error().code, 3u);
      EXPECT_EQ(picked.error().message, "rectangle bounds are invalid");
    }
  }

  const PickHelper noView(nullptr, s.root);
  const auto withoutView = noView.PickRectangle({0, 0, -1, 10}, kWindow);
  ASSERT_FALSE(withoutView.has_value());
  EXPECT_EQ(withoutView.error().message, "pick helper has no view");

  // The query is validated before the rectangle, the projection after it.
  View unbound;
  const auto stale = PickHelper(&unbound, s.root).PickRectangle({0, 0, -1, 10}, kWindow);
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().code, 0u);
  s.view.SetSize({0, 0}, {0, 0}, 1.0f);
  const auto noSize = s.Pick({0, 0, 10, 10}, kWindow);
  ASSERT_FALSE(noSize.has_value());
  EXPECT_EQ(noSize.error().message, "view dimensions must be non-empty");
  EXPECT_EQ(s.Pick({0, 0, -1, 10}, kWindow).error().message, "rectangle bounds are invalid");
}

}  // namespace
}  // namespace viewport
