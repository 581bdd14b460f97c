// The view's own queries: plugin pickables under the pointer and in a rectangle, the
// selected pickables, the visible bounds under a path and the nearest edge end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/support/BuilderSupport.h"
#include "viewport/View.h"

namespace viewport {
namespace {

using P3 = cgmath::Point3<double>;
using Pickable = plugincontract::PluginPickable;
using Ids = std::vector<std::string>;

// Looking down the z axis from z = 10 with a 90 degree field of view on 200 x 200 pixels:
// a point (x, y, 0) lands on (100 + 10x, 100 - 10y).
View TopView() {
  View view;
  view.SetSize({200, 200}, {200, 200}, 1.0f);
  // At z = 0 half the view is 10 * tan(45 degrees) = 10 units high over 100 pixels, which gives
  // the 10 pixels per unit. Up is y because the line of sight runs along z.
  view.Camera() = model::Camera({0, 0, 10}, {0, 0, 0}, {0, 1, 0}, true, 90.0);
  return view;
}

// Builds and installs the first query scene of `model`.
bool Bind(View& view, const model::Model& model) { return view.BindModel(model).has_value(); }

// A missing projection is recorded as a failure and replaced by a default point, so the caller
// never reads an empty optional.
cgmath::Point2<float> Screen(const View& view, const P3& p) {
  const auto screen = view.ProjectToScreen(p);
  EXPECT_TRUE(screen.has_value());
  return screen.value_or(cgmath::Point2<float>{});
}

TEST(ViewQueriesTest, APickableIsFoundWithinEightPixels) {
  View view = TopView();
  // Behind the eye a point has no screen position (the projection reports it at (0, 0)).
  view.SetPluginPickables({Pickable{"line", {P3{-1, 0, 0}, P3{1, 0, 0}}, {}}, Pickable{"point", {}, {P3{0, 5, 0}}},
                           Pickable{"behind the eye", {P3{0, 1, 20}, P3{1, 1, 20}}, {P3{0, 0, 20}}}});
  // The origin lands on (100, 100), so the segment covers x from 90 to 110 there. The point lands
  // on (100, 50), too far off for the two to compete.
  const cgmath::Point2<float> line = Screen(view, {0, 0, 0});
  const cgmath::Point2<float> point = Screen(view, {0, 5, 0});
  struct Case {
    const char* name;
    cgmath::Point2<float> at;
    std::optional<std::string> expected;
  };
  // A distance of exactly 8 pixels still counts, also past the segment's end at x = 110, where 118
  // is the limit. The last case probes where dividing by a negative depth would put the third
  // item: (0, 1, 20) would give (100, 110) and (1, 1, 20) would give (90, 110), with (95, 110)
  // between them. That spot is 10 pixels from the real segment, so nothing answers.
  const Case cases[] = {
      {"8.0 px below the segment", {line.x, line.y + 8.0f}, "line"},
      {"8.5 px below the segment", {line.x, line.y + 8.5f}, std::nullopt},
      {"8.0 px past the segment's end", {Screen(view, {1, 0, 0}).x + 8.0f, line.y}, "line"},
      {"8.0 px beside the point", {point.x + 8.0f, point.y}, "point"},
      {"8.5 px beside the point", {point.x - 8.5f, point.y}, std::nullopt},
      {"where a point behind the eye would project", {0, 0}, std::nullopt},
      {"where a segment behind the eye would project, mirrored", {95, 110}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view.FindPickableAt(c.at), c.expected);
  }
}

TEST(ViewQueriesTest, TheNearestPickableWinsAndATieGoesToTheLaterOne) {
  View view = TopView();
  const Pickable near{"near", {P3{-1, 0, 0}, P3{1, 0, 0}}, {}};
  const Pickable far{"far", {P3{-1, 0.5, 0}, P3{1, 0.5, 0}}, {}};
  const Pickable twin{"twin", {P3{-1, 0, 0}, P3{1, 0, 0}}, {}};
  // Lands on y = 102, so near at y = 100 is 2 pixels away and far at y = 95 is 7. Both are within
  // reach, and the distance has to decide.
  const cgmath::Point2<float> at = Screen(view, {0, -0.2, 0});
  view.SetPluginPickables({near, far});
  EXPECT_EQ(view.FindPickableAt(at), "near");
  view.SetPluginPickables({far, near});
  EXPECT_EQ(view.FindPickableAt(at), "near");
  // twin has the same segment as near, so their distances are equal and the later one wins. far
  // comes last of all and still loses, since the position in the list counts only among equals.
  view.SetPluginPickables({near, twin, far});
  EXPECT_EQ(view.FindPickableAt(at), "twin");
  view.SetPluginPickables({twin, near});
  EXPECT_EQ(view.FindPickableAt(at), "near");
}

TEST(ViewQueriesTest, PickablesInARectangle) {
  View view = TopView();
  // On screen, the segment of "inside" runs from (90, 100) to (110, 100) and its point is at (100,
  // 90). "across" runs at y = 110 from x = 90 to 150 and leaves through the right side, and
  // "corner point" falls exactly on (80, 80). The two items named for the eye have one position at
  // z = 20, behind the camera at z = 10.
  view.SetPluginPickables({
      Pickable{"inside", {P3{-1, 0, 0}, P3{1, 0, 0}}, {P3{0, 1, 0}}},
      Pickable{"across", {P3{-1, -1, 0}, P3{5, -1, 0}}, {}},
      Pickable{"behind the eye", {P3{-1, 1, 0}, P3{1, 1, 0}, P3{0, 0, 0}, P3{0, 0, 20}}, {}},
      Pickable{"point behind the eye", {P3{-1, 0.5, 0}, P3{1, 0.5, 0}}, {P3{0, 0, 20}}},
      Pickable{"outside", {P3{6, 6, 0}, P3{7, 7, 0}}, {P3{8, 8, 0}}},
      Pickable{"empty", {}, {}},
      Pickable{"corner point", {}, {P3{-2, 2, 0}}},
  });
  // Pixels 80..120 both ways: x and y from -2 to 2, bounds included.
  const ScreenRectangle rectangle{80, 80, 40, 40};
  // With false an item must lie wholly inside, and a single position behind the eye is enough to
  // exclude it. With true any touching part will do, so those items come back. Results keep the
  // order of the pickables, and an item without geometry is in neither list.
  EXPECT_EQ(view.SelectPickablesInRectangle(rectangle, false), (Ids{"inside", "corner point"}));
  EXPECT_EQ(view.SelectPickablesInRectangle(rectangle, true),
            (Ids{"inside", "across", "behind the eye", "point behind the eye", "corner point"}));
  // A rectangle of width 0 touches the segment at y = 95 with its end.
  EXPECT_EQ(view.SelectPickablesInRectangle({100, 95, 0, 2}, true), Ids{"point behind the eye"});
  // "across" ends at (150, 110), above this square, so an item that comes near without touching is
  // not returned.
  EXPECT_EQ(view.SelectPickablesInRectangle({150, 150, 10, 10}, true), Ids{});
}

TEST(ViewQueriesTest, TheSelectionKeepsOnlyIdsThatNamePickablesInTheirOrder) {
  View view;
  // No pickables are set yet, so the id names nothing and is not reported.
  view.SetSelectedPickables({"a"});
  EXPECT_EQ(view.SelectedPickables(), Ids{});
  view.SetPluginPickables({Pickable{"a", {}, {}}, Pickable{"b", {}, {}}, Pickable{"c", {}, {}}});
  // Ids match as a whole: "ab" is dropped although it begins with the known "a". The result keeps
  // the order of this call, not that of the pickables.
  view.SetSelectedPickables({"c", "x", "a", "b", "ab"});
  EXPECT_EQ(view.SelectedPickables(), (Ids{"c", "a", "b"}));
  // Replacing the pickables prunes the stored selection as well. "c" stays ahead of "b" although
  // the new list has "b" first.
  view.SetPluginPickables({Pickable{"b", {}, {}}, Pickable{"c", {}, {}}});
  EXPECT_EQ(view.SelectedPickables(), (Ids{"c", "b"}));
  view.SetPluginPickables({});
  EXPECT_EQ(view.SelectedPickables(), Ids{});
  EXPECT_TRUE(view.PluginPickables().empty());
}

TEST(ViewQueriesTest, ALongSelectionKeepsItsOrder) {
  View view;
  std::vector<Pickable> items;
  Ids sent;
  Ids kept;
  // The sent numbers fall by two from 3999 to 1. Those up to i = 999, where the number is 2001,
  // name no item; from i = 1000 on they run 1999, 1997 and so on down to 1. So kept ends with 1000
  // ids, in the reverse of the items' order.
  for (int i = 0; i < 2000; ++i) {
    items.push_back(Pickable{"item " + std::to_string(i), {}, {}});
    sent.push_back("item " + std::to_string(3999 - 2 * i));
    if (3999 - 2 * i < 2000) kept.push_back(sent.back());
  }
  view.SetPluginPickables(std::move(items));
  view.SetSelectedPickables(sent);
  EXPECT_EQ(view.SelectedPickables(), kept);
}

TEST(ViewQueriesTest, PluginSnapsAreStoredAsGiven) {
  View view;
  plugincontract::PluginSnap snap;
  snap.kind = plugincontract::PluginSnapKind::Line;
  snap.first = {1, 2, 3};
  snap.second = {4, 5, 6};
  snap.label = "Rail";
  view.SetPluginSnaps({snap});
  ASSERT_EQ(view.PluginSnaps().size(), 1u);
  EXPECT_EQ(view.PluginSnaps()[0].label, "Rail");
  EXPECT_EQ(view.PluginSnaps()[0].second, (P3{4, 5, 6}));
}

// The root holds a unit square face at z = 0; a group moved by (10, 0, 0) holds one soft edge
// from (0, 0, 0) to (1, 2, 3).
struct BoundsModel {
  // The two paths belong to this model, and the view refuses a path that has outlived its model,
  // so keep the struct alive while they are in use.
  model::Model model;
  model::InstancePath root;
  model::InstancePath group;
  model::Face square;

  static BoundsModel Make() {
    model::ModelBuilder builder = model::testing::MakeBuilder();
    const model::Entities root = builder.RootContext();
    const model::Face square = model::testing::AddPolygonFace(builder, root, model::testing::Rectangle(0, 0, 1, 1, 0));
    const model::ComponentDefinition definition = builder.AddDefinition("Soft", model::ContextReservation{});
    const model::Entities inner = definition.Entities();
    // A soft edge shows only with hidden geometry on, so by default the group has nothing visible
    // to measure.
    builder.AddEdge(inner, builder.AddVertex(inner, {0, 0, 0}), builder.AddVertex(inner, {1, 2, 3}), std::nullopt,
                    model::EdgeFlags{.soft = true, .smooth = true});
    cgmath::Affine3<double> moved = cgmath::Affine3<double>::Identity();
    // Puts the edge's ends at (10, 0, 0) and (11, 2, 3) in world coordinates, the values that the
    // tests expect.
    moved.translation = {10, 0, 0};
    const model::Group group =
        builder.AddGroup(root, "Soft", definition, moved, std::nullopt, model::Visibility::Visible);
    auto finished = builder.Finish();
    EXPECT_TRUE(finished.has_value()) << (finished ? "" : finished.error().message);
    model::Model model = std::move(*finished);
    model::InstancePath rootPath = *model::InstancePath::Root(model);
    model::InstancePath groupPath = *rootPath.Append(group);
    // The model is moved before the later members are initialized, so both paths have to exist by
    // now.
    return BoundsModel{std::move(model), std::move(rootPath), std::move(groupPath), square};
  }
};

// ASSERT returns from this helper only, so the calling test goes on after a missing box. The
// corners are compared exactly: expected values must be free of rounding or computed by the same
// steps as the view's.
void ExpectBox(const std::optional<cgmath::BBox3<double>>& box, const P3& min, const P3& max) {
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->min, min);
  EXPECT_EQ(box->max, max);
}

TEST(ViewQueriesTest, VisibleBoundsCoverWhatIsShownUnderThePath) {
  BoundsModel m = BoundsModel::Make();
  View view = TopView();
  // A view without a bound model gives no box at all, not an empty one.
  EXPECT_FALSE(view.VisibleBounds(m.root, cgmath::Affine3<double>::Identity()).has_value());
  ASSERT_TRUE(Bind(view, m.model));

  cgmath::Affine3<double> lifted = cgmath::Affine3<double>::Identity();
  lifted.translation = {0, 0, 5};
  // The transform is applied to what is measured, so z = 0 becomes 5. The group's edge would
  // stretch x to 11, but it is soft and stays out while hidden geometry is off.
  ExpectBox(view.VisibleBounds(m.root, lifted), {0, 0, 5}, {1, 1, 5});
  EXPECT_FALSE(view.VisibleBounds(m.group, cgmath::Affine3<double>::Identity()).has_value());

  view.SetShowsHiddenGeometry(true);
  // The box includes the group's own translation, so x starts at 10 and not at the definition's 0.
  ExpectBox(view.VisibleBounds(m.group, cgmath::Affine3<double>::Identity()), {10, 0, 0}, {11, 2, 3});
  ExpectBox(view.VisibleBounds(m.root, cgmath::Affine3<double>::Identity()), {0, 0, 0}, {11, 2, 3});

  // Hidden: the face and its edges drop out until hidden geometry shows.
  auto op = m.model.BeginOperation("Hide");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(m.square.SetHidden(*op, true).has_value());
  // Edges carry their own hidden flag. Left visible, these would still span the unit square and
  // give the same box as the face.
  for (const model::EdgeUse& use : m.square.Loops().front().EdgeUses()) {
    ASSERT_TRUE(use.Edge().SetHidden(*op, true).has_value());
  }
  ASSERT_TRUE(op->Commit().has_value());
  // Taken anew because m.root was made before the commit; the refusal on the next line then comes
  // from the view's scene and not from the path.
  const model::InstancePath root = *model::InstancePath::Root(m.model);
  EXPECT_FALSE(view.VisibleBounds(root, cgmath::Affine3<double>::Identity()).has_value()) << "stale scene";
  // Binding again gives the view a scene of the committed state; until then it returns no box
  // rather than the earlier one.
  ASSERT_TRUE(Bind(view, m.model));
  ExpectBox(view.VisibleBounds(root, cgmath::Affine3<double>::Identity()), {0, 0, 0}, {11, 2, 3});
  view.SetShowsHiddenGeometry(false);
  EXPECT_FALSE(view.VisibleBounds(root, cgmath::Affine3<double>::Identity()).has_value());
}

TEST(ViewQueriesTest, VisibleBoundsOutsideLeaveTheSkippedSubtreesOut) {
  BoundsModel m = BoundsModel::Make();
  View view = TopView();
  ASSERT_TRUE(Bind(view, m.model));
  view.SetShowsHiddenGeometry(true);
  const cgmath::Affine3<double> identity = cgmath::Affine3<double>::Identity();
  // Each entry removes the whole subtree under its path. Without the group's edge x ends at 1
  // instead of 11, and with an empty list the box is the one VisibleBounds gives.
  const model::InstancePath skipGroup[] = {m.group};
  ExpectBox(view.VisibleBoundsOutside(m.root, identity, skipGroup), {0, 0, 0}, {1, 1, 0});
  ExpectBox(view.VisibleBoundsOutside(m.root, identity, {}), {0, 0, 0}, {11, 2, 3});
  // Skipping the path itself leaves nothing.
  const model::InstancePath skipRoot[] = {m.root};
  EXPECT_FALSE(view.VisibleBoundsOutside(m.root, identity, skipRoot).has_value());
}

// A group of more edges than the view measures in one range: the box equals the one made
// point by point from the shown edges, each extreme in another part of the list, soft and
// hidden edges lying far out until hidden geometry shows.
TEST(ViewQueriesTest, VisibleBoundsOfALargeGroupEqualTheBoxOfItsShownEdges) {
  constexpr int kEdges = 100'000;
  model::ModelBuilder builder = model::testing::MakeBuilder();
  const model::ComponentDefinition definition = builder.AddDefinition("Many", model::ContextReservation{});
  const model::Entities inner = definition.Entities();
  std::vector<model::Edge> edges;
  for (int i = 0; i < kEdges; ++i) {
    // The two rules overlap, for example at i = 46, where 46 % 5 = 1 and 46 % 11 = 2. So soft
    // edges, hidden edges and edges that are both occur throughout the list.
    const bool soft = i % 5 == 1;
    const bool hidden = i % 11 == 2;
    const double far = soft || hidden ? 1000.0 : 1.0;
    // Shown extremes: the lowest x near the end, the highest y near the start, z in the middle.
    const P3 a{(i % 997) * 0.01 - (i == kEdges - 3 ? 7.0 : 0.0) * far, i * 1e-5 + (i == 4 ? 3.0 * far : 0.0),
               i == kEdges / 2 ? -5.0 * far : 0.0};
    // This end lies 0.5 further along x and 1 higher in z, so the upper bounds of x and z come
    // from such ends. The other extremes come from single edges: at i = 99997 a.x is 2.97 - 7 =
    // -4.03, at i = 50000 a.z is -5, and at i = 4 y is 3.00004, above the 0.99999 of the last
    // edge.
    const P3 b{a.x + 0.5, a.y, a.z + 1.0};
    edges.push_back(builder.AddEdge(inner, builder.AddVertex(inner, a), builder.AddVertex(inner, b), std::nullopt,
                                    model::EdgeFlags{.soft = soft, .hidden = hidden}));
  }
  cgmath::Affine3<double> moved = cgmath::Affine3<double>::Identity();
  moved.translation = {10, -2, 1};
  builder.AddGroup(builder.RootContext(), "Many", definition, moved, std::nullopt, model::Visibility::Visible);
  auto finished = builder.Finish();
  ASSERT_TRUE(finished.has_value()) << finished.error().message;
  const model::Model model = std::move(*finished);
  const model::InstancePath root = *model::InstancePath::Root(model);
  View view = TopView();
  ASSERT_TRUE(Bind(view, model));
  cgmath::Affine3<double> lifted = cgmath::Affine3<double>::Identity();
  lifted.translation = {0, 0, 5};
  for (const bool hiddenGeometry : {false, true}) {
    SCOPED_TRACE(hiddenGeometry);
    view.SetShowsHiddenGeometry(hiddenGeometry);
    cgmath::BBox3<double> expected;
    for (const model::Edge& edge : edges) {
      // Soft and hidden edges are treated alike: either flag keeps an edge out until hidden
      // geometry shows.
      if (!hiddenGeometry && (edge.IsSoft() || edge.IsHidden())) continue;
      // The group's own transform comes first, then the caller's. Keep this order and grouping,
      // because ExpectBox allows no difference from rounding.
      for (const model::Vertex& end : {edge.Start(), edge.End()}) expected.Extend(lifted * (moved * end.Position()));
    }
    ExpectBox(view.VisibleBounds(root, lifted), expected.min, expected.max);
  }
}

TEST(ViewQueriesTest, TheNearestEdgeEndLiesWithinTheRadiusUnderThePath) {
  const BoundsModel m = BoundsModel::Make();
  View view = TopView();
  EXPECT_FALSE(view.NearestEdgeEndpoint({1, 1, 0}, 1.0, m.root).has_value()) << "unbound";
  ASSERT_TRUE(Bind(view, m.model));
  struct Case {
    const char* name;
    P3 point;
    double radius;
    const model::InstancePath* path;
    std::optional<P3> expected;
  };
  // The radius is inclusive, so 0 finds an end at the very point, while 0.4 from the middle of the
  // square misses corners 0.707 away. Points and results are in world coordinates whatever the
  // path, which only limits the edges searched. The group's edge is soft and hidden geometry is
  // off, yet its ends are found, unlike in VisibleBounds.
  const Case cases[] = {
      {"radius 0 at an end", {1, 1, 0}, 0.0, &m.root, P3{1, 1, 0}},
      {"radius 0 beside an end", {1, 1, 1e-12}, 0.0, &m.root, std::nullopt},
      {"the nearer of two ends", {0.9, 0.6, 0}, 0.5, &m.root, P3{1, 1, 0}},
      {"nothing within the radius", {0.5, 0.5, 0}, 0.4, &m.root, std::nullopt},
      {"an end inside the group, world coordinates", {11, 2, 3.01}, 0.1, &m.root, P3{11, 2, 3}},
      {"the root's edges are not under the group", {1, 1, 0}, 0.5, &m.group, std::nullopt},
      {"the group's edge under its own path", {10.1, 0, 0}, 0.5, &m.group, P3{10, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view.NearestEdgeEndpoint(c.point, c.radius, *c.path), c.expected);
  }
}

TEST(ViewQueriesTest, TheNearestEdgeEndRefusesAnotherModelsPathOfTheSameRevision) {
  const BoundsModel bound = BoundsModel::Make();
  const BoundsModel other = BoundsModel::Make();
  // Both models are built by the same steps and share a revision, so that number cannot tell their
  // paths apart. If the revisions differed, the refusal below could come from them alone.
  ASSERT_EQ(bound.root.ModelRevision(), other.root.ModelRevision());
  View view = TopView();
  ASSERT_TRUE(Bind(view, bound.model));
  EXPECT_EQ(view.NearestEdgeEndpoint({1, 1, 0}, 0.5, bound.root), P3(1, 1, 0));
  // The other model has the same corner at (1, 1, 0), so a view that took this root for its own
  // would return a hit.
  EXPECT_EQ(view.NearestEdgeEndpoint({1, 1, 0}, 0.5, other.root), std::nullopt);
}

TEST(ViewQueriesTest, TheNearestEdgeEndRefusesAStaleOrInvalidPath) {
  BoundsModel m = BoundsModel::Make();
  View view = TopView();
  ASSERT_TRUE(Bind(view, m.model));
  // The temporary model is destroyed at the end of this statement, so the path outlives the model
  // it was made for.
  const model::InstancePath gone = BoundsModel::Make().root;
  EXPECT_EQ(view.NearestEdgeEndpoint({1, 1, 0}, 0.5, gone), std::nullopt);
  auto op = m.model.BeginOperation("Hide");
  ASSERT_TRUE(op.has_value());
  ASSERT_TRUE(m.square.SetHidden(*op, true).has_value());
  ASSERT_TRUE(op->Commit().has_value());
  // Only the face was hidden, and the square's corner is still in the model. The empty answer
  // therefore comes from the commit made since Bind; the path itself is fresh.
  EXPECT_EQ(view.NearestEdgeEndpoint({1, 1, 0}, 0.5, *model::InstancePath::Root(m.model)), std::nullopt);
}

}  // namespace
}  // namespace viewport
