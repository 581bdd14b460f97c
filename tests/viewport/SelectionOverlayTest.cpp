// The selection highlight: what a rebuild collects, when the cache is reused, the boxes of
// camera-facing components, and what a frame records.
#include "viewport/SelectionOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "model/Entities.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelChangeSet.h"
#include "model/ModelBuilder.h"
#include "model/ModelOperation.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "scene/BoxEdges.h"
#include "viewport/View.h"

namespace viewport {
namespace {

using Affine = cgmath::Affine3<double>;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;
using Box = cgmath::BBox3<double>;

// The linear part stays the identity, so a box placed with this is shifted and never scaled or
// turned. Any turn seen in a recorded box therefore comes from the camera.
Affine Moved(double x, double y, double z) {
  Affine t = Affine::Identity();
  t.translation = {x, y, z};
  return t;
}

// Root: a unit square face, a hard, a soft and a hidden-layer edge, a guide line and point,
// a section plane and a text; a group of a unit box at (5, 0, 0); an instance of the
// camera-facing "Tree" (a 2 m wide, 2 m tall cross in x and z) at (3, 0, 0); a group at
// (0, 5, 0) holding a Tree; and a camera-facing "Sign" at (0, -5, 0) holding a Tree.
struct Fixture {
  // The initializer in MakeFixture names these fields in order, and designated initializers must
  // follow declaration order, so a reordering here has to be made there too. The handles come from
  // the builder and are used after the model has been moved in here.
  model::Model model;
  model::Face face;
  model::Edge hardEdge;
  model::Edge softEdge;
  model::Edge hiddenLayerEdge;
  model::Guide guideLine;
  model::Guide guidePoint;
  model::SectionPlane plane;
  model::Text text;
  model::Group group;
  // Lies in the group's definition, not in the root, so selecting it takes a context path that
  // goes through `group`.
  model::Edge cubeDiagonal;
  model::ComponentInstance tree;
  model::Group holder;
  model::ComponentInstance sign;
  // Lies in the Sign's definition, so it is selected with a context path through `sign`.
  model::ComponentInstance treeInSign;
  // Handed straight to AppendCameraFacingBox by the test of degenerate scales, which needs the
  // definition and not its placed group.
  model::ComponentDefinition holderDefinition;
};

Fixture MakeFixture() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  // Both end vertices are added anew on each call. That suits the loose edges here; MakeGrid adds
  // its vertices first because its faces have to share them.
  const auto edge = [&b](const model::Entities& context, const P3& from, const P3& to, bool soft = false) {
    return b.AddEdge(context, b.AddVertex(context, from), b.AddVertex(context, to), std::nullopt,
                     model::EdgeFlags{.soft = soft});
  };

  // The cross spans x -1..1 and z 0..2 but has no depth in y. That flatness makes a turn visible:
  // seen from the side, the box is flat in x instead.
  const model::ComponentDefinition tree = b.AddDefinition("Tree", {});
  b.SetFacingCamera(tree, true);
  edge(tree.Entities(), {-1, 0, 0}, {1, 0, 0});
  edge(tree.Entities(), {0, 0, 0}, {0, 0, 2});

  // One diagonal from (0, 0, 0) to (1, 1, 1) is enough to give the definition the bounds of a unit
  // cube.
  const model::ComponentDefinition cube = b.AddDefinition("", {});
  const model::Edge cubeDiagonal = edge(cube.Entities(), {0, 0, 0}, {1, 1, 1});

  // The holder is not set to face the camera; only the Tree in it is. Its box must still change
  // with the view, because its content does.
  const model::ComponentDefinition holder = b.AddDefinition("", {});
  b.AddComponentInstance(holder.Entities(), "", tree, Affine::Identity(), std::nullopt, model::Visibility::Visible);

  const model::ComponentDefinition sign = b.AddDefinition("Sign", {});
  b.SetFacingCamera(sign, true);
  // Raised by 1, so with the Sign at (0, -5, 0) the unturned Tree covers z 1..3 in the world.
  const model::ComponentInstance treeInSign = b.AddComponentInstance(sign.Entities(), "", tree, Moved(0, 0, 1),
                                                                     std::nullopt, model::Visibility::Visible);

  const model::Face face = model::testing::AddPolygonFace(b, root, model::testing::Rectangle(0, 0, 1, 1, 0));
  // The three edges lie at heights 3, 4 and 5, away from the face at 0, so recorded points tell
  // which of them was drawn.
  const model::Edge hardEdge = edge(root, {0, 0, 3}, {1, 0, 3});
  const model::Edge softEdge = edge(root, {0, 0, 4}, {1, 0, 4}, true);
  const model::Edge hiddenLayerEdge = edge(root, {0, 0, 5}, {1, 0, 5});
  // The edge itself stays visible and only its layer is hidden, so a test that drops it exercises
  // the layer's visibility.
  const model::Layer hidden = b.AddLayer("Hidden", {0.5f, 0.5f, 0.5f, 1.0f}, model::Visibility::Hidden);
  EXPECT_TRUE(b.SetLayer(hiddenLayerEdge, hidden).has_value());
  const model::Guide guideLine = b.AddGuide(root, {0, 0, 0}, {1, 0, 0}, model::Visibility::Visible);
  // A zero direction makes the guide a point; the one above, with direction (1, 0, 0), is a line.
  const model::Guide guidePoint = b.AddGuide(root, {2, 2, 2}, {0, 0, 0}, model::Visibility::Visible);
  const model::SectionPlane plane = b.AddSectionPlane(root, {{0, 0, 0.5}, {0, 0, 1}}, "Cut", "A",
                                                      model::SectionActivity::Active, model::Visibility::Visible);
  const model::Text text =
      b.AddText(root, "Note", {0, 0, 0}, {0, 0, 1}, std::nullopt, model::Visibility::Visible, {});
  const model::Group group = b.AddGroup(root, "", cube, Moved(5, 0, 0), std::nullopt, model::Visibility::Visible);
  const model::ComponentInstance treeAtRoot =
      b.AddComponentInstance(root, "", tree, Moved(3, 0, 0), std::nullopt, model::Visibility::Visible);
  const model::Group holderGroup =
      b.AddGroup(root, "", holder, Moved(0, 5, 0), std::nullopt, model::Visibility::Visible);
  const model::ComponentInstance signAtRoot =
      b.AddComponentInstance(root, "", sign, Moved(0, -5, 0), std::nullopt, model::Visibility::Visible);
  auto finished = b.Finish();
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one. The other helpers that return something do the same.
  EXPECT_TRUE(finished.has_value()) << (finished ? "" : finished.error().message);
  return {.model = std::move(*finished),
          .face = face,
          .hardEdge = hardEdge,
          .softEdge = softEdge,
          .hiddenLayerEdge = hiddenLayerEdge,
          .guideLine = guideLine,
          .guidePoint = guidePoint,
          .plane = plane,
          .text = text,
          .group = group,
          .cubeDiagonal = cubeDiagonal,
          .tree = treeAtRoot,
          .holder = holderGroup,
          .sign = signAtRoot,
          .treeInSign = treeInSign,
          .holderDefinition = holder};
}

model::InstancePath Root(const model::Model& model) { return *model::InstancePath::Root(model); }

// The selection keeps the context path it is built with, and the elements must belong to that
// context: root elements with Root(), nested ones with an appended path. A refused Apply is
// reported as a test failure here.
model::Selection Select(const model::InstancePath& context, const std::vector<model::DrawingElement>& elements) {
  model::Selection selection(context);
  EXPECT_TRUE(selection.Apply(elements, model::SelectionMode::Replace).has_value());
  return selection;
}

// Looking at `target` from `eye`, z up, on 400 x 300 pixels.
View ViewFrom(const P3& eye, const P3& target) {
  View view;
  view.SetSize({400, 300}, {400, 300}, 1.0f);
  view.Camera() = model::Camera(eye, target, {0, 0, 1}, true, 60.0);
  return view;
}

// Eye and target are both at height 1, so the view runs level along +y. A camera-facing component
// modelled across x then appears unturned.
View FrontView() { return ViewFrom({0, -20, 1}, {0, 0, 1}); }

// The points of every recorded world item of `kind`, in order.
std::vector<P3> WorldPoints(const drawing::OverlayRecorder& recorder, OverlayPrimitiveKind kind) {
  std::vector<P3> points;
  for (const OverlayItem& item : recorder.Items()) {
    // Items holding another alternative of the variant give a null pointer and are passed over.
    // Selected guides, recorded as OverlayLines and OverlayPoints, thus never count as `Lines`
    // here.
    if (const auto* primitive = std::get_if<OverlayPrimitive>(&item); primitive && primitive->kind == kind) {
      points.insert(points.end(), primitive->points.begin(), primitive->points.end());
    }
  }
  return points;
}

// `alternative` is the index in the OverlayItem variant, so reordering the variant's types changes
// what the callers count. The tests pass 1 for screen items.
size_t CountOf(const drawing::OverlayRecorder& recorder, size_t alternative) {
  size_t count = 0;
  for (const OverlayItem& item : recorder.Items()) count += item.index() == alternative ? 1 : 0;
  return count;
}

// With no points the result is a default-constructed box, so tests that could get an empty list
// check its size as well.
Box BoundsOf(const std::vector<P3>& points) {
  Box box;
  for (const P3& p : points) box.Extend(p);
  return box;
}

void ExpectBox(const Box& actual, const Box& expected) {
  // Turned boxes pass through a rotation and pick up rounding, so they are compared within a
  // tolerance. Boxes that are only shifted by whole numbers are compared exactly elsewhere.
  constexpr double kTolerance = 1e-9;
  EXPECT_NEAR(actual.min.x, expected.min.x, kTolerance);
  EXPECT_NEAR(actual.min.y, expected.min.y, kTolerance);
  EXPECT_NEAR(actual.min.z, expected.min.z, kTolerance);
  EXPECT_NEAR(actual.max.x, expected.max.x, kTolerance);
  EXPECT_NEAR(actual.max.y, expected.max.y, kTolerance);
  EXPECT_NEAR(actual.max.z, expected.max.z, kTolerance);
}

// Records one frame into a fresh recorder.
drawing::OverlayRecorder Frame(SelectionOverlay& overlay, const model::Selection& selection, const View* view) {
  // The recorder is new but the overlay is the caller's, so calling this repeatedly with one
  // overlay exercises its cache while the items returned belong to a single frame.
  drawing::OverlayRecorder recorder;
  RecordFrameAnnotations(overlay, recorder, selection, view, model::UnitSettings{});
  return recorder;
}

TEST(SelectionOverlayTest, NothingSelectedRecordsOnlyTheStyle) {
  Fixture f = MakeFixture();
  const View view = FrontView();
  // A null view is a supported input and is run beside a real one; each pass gets its own overlay
  // so that the second cannot lean on the first's cache.
  for (const View* v : {&view, static_cast<const View*>(nullptr)}) {
    SelectionOverlay overlay;
    const drawing::OverlayRecorder recorder = Frame(overlay, Select(Root(f.model), {}), v);
    EXPECT_TRUE(recorder.Items().empty());
    EXPECT_EQ(recorder.Color(), (Rgba{1.0f, 0.45f, 0.0f, 1.0f}));
    EXPECT_EQ(recorder.LineWidth(), 2.0f);
    EXPECT_EQ(recorder.StyleWord(), 0u);
    // An empty result is still a valid cache entry: having nothing to draw is not the same as not
    // having been built.
    EXPECT_TRUE(overlay.valid);
  }
}

TEST(SelectionOverlayTest, FacesEdgesAndGuidesAreRecordedInTheirStyles) {
  Fixture f = MakeFixture();
  const View view = FrontView();
  SelectionOverlay overlay;
  const drawing::OverlayRecorder recorder =
      Frame(overlay, Select(Root(f.model), {f.face, f.hardEdge, f.guideLine, f.guidePoint}), &view);
  // Four selected elements give four items because each falls into a different list: face
  // triangles, edge lines, guide lines, guide points, recorded in that order. The indices below
  // depend on it.
  ASSERT_EQ(recorder.Items().size(), 4u);

  const auto& faces = std::get<OverlayPrimitive>(recorder.Items()[0]);
  EXPECT_EQ(faces.kind, OverlayPrimitiveKind::Triangles);
  // The square face is split into two triangles of three corners, 2 x 3 = 6 points.
  EXPECT_EQ(faces.points.size(), 6u);
  // Faces differ from edges in two ways: an alpha of 0.9 instead of 1, and style word 1 instead of
  // 0.
  EXPECT_EQ(faces.color, (Rgba{1.0f, 0.45f, 0.0f, 0.9f}));
  EXPECT_EQ(faces.styleWord, 1u);
  EXPECT_EQ(BoundsOf(faces.points), (Box{{0, 0, 0}, {1, 1, 0}}));

  const auto& lines = std::get<OverlayPrimitive>(recorder.Items()[1]);
  EXPECT_EQ(lines.kind, OverlayPrimitiveKind::Lines);
  // Lines are stored as pairs of points, one pair per segment, so a single edge gives two.
  EXPECT_EQ(lines.points, (std::vector<P3>{{0, 0, 3}, {1, 0, 3}}));
  EXPECT_EQ(lines.color, (Rgba{1.0f, 0.45f, 0.0f, 1.0f}));
  EXPECT_EQ(lines.lineWidth, 2.0f);
  EXPECT_EQ(lines.styleWord, 0u);

  const auto& guides = std::get<OverlayLines>(recorder.Items()[2]);
  EXPECT_EQ(guides.lines, (std::vector<OverlayLine>{{{0, 0, 0}, {1, 0, 0}}}));
  const auto& points = std::get<OverlayPoints>(recorder.Items()[3]);
  EXPECT_EQ(points.points, (std::vector<P3>{{2, 2, 2}}));
  EXPECT_EQ(points.size, 9.0f);
}

// Sharing is checked by buffer and not by value, since equal points would also result from a copy
// or a rebuild.
TEST(SelectionOverlayTest, ReusedFramesHandTheCachedListsOverWithoutACopy) {
  Fixture f = MakeFixture();
  const View view = FrontView();
  SelectionOverlay overlay;
  const model::Selection selection = Select(Root(f.model), {f.face, f.hardEdge, f.guideLine, f.guidePoint});
  const drawing::OverlayRecorder first = Frame(overlay, selection, &view);
  const drawing::OverlayRecorder second = Frame(overlay, selection, &view);
  ASSERT_EQ(second.Items().size(), 4u);
  // Makes sure there is a real buffer to compare before sharing is tested.
  ASSERT_FALSE(overlay.faceTriangles.empty());
  // Returns the list by value. That copy shares the buffer of the recorded one, so the comparison
  // with the overlay's list still holds.
  const auto pointsOf = [](const drawing::OverlayRecorder& recorder, size_t i) {
    return std::get<OverlayPrimitive>(recorder.Items()[i]).points;
  };
  for (const drawing::OverlayRecorder* recorder : {&first, &second}) {
    EXPECT_TRUE(pointsOf(*recorder, 0).SharesBufferWith(overlay.faceTriangles));
    EXPECT_TRUE(pointsOf(*recorder, 1).SharesBufferWith(overlay.lines));
    EXPECT_TRUE(std::get<OverlayLines>(recorder->Items()[2]).lines.SharesBufferWith(overlay.guideLines));
    EXPECT_TRUE(std::get<OverlayPoints>(recorder->Items()[3]).points.SharesBufferWith(overlay.guidePoints));
  }

  // A rebuild makes new lists; the items already recorded keep the old ones.
  const SharedPoints before = overlay.faceTriangles;
  auto op = f.model.BeginOperation("Hide");
  // Hiding the edge changes the model's revision but leaves the selected face as it was. The face
  // list should therefore come out equal in content while sitting in a new buffer.
  ASSERT_TRUE(op && f.hardEdge.SetHidden(*op, true) && op->Commit());
  const drawing::OverlayRecorder rebuilt = Frame(overlay, selection, &view);
  EXPECT_FALSE(overlay.faceTriangles.SharesBufferWith(before));
  EXPECT_EQ(overlay.faceTriangles, before);
  EXPECT_TRUE(pointsOf(rebuilt, 0).SharesBufferWith(overlay.faceTriangles));
  // The earlier recorder still holds the old buffer, so a recorded frame stays intact when the
  // overlay moves on.
  EXPECT_TRUE(pointsOf(second, 0).SharesBufferWith(before));
}

TEST(SelectionOverlayTest, ASelectionInsideAGroupIsDrawnInWorldCoordinates) {
  Fixture f = MakeFixture();
  // The path carries the group's placement. The diagonal is stored as (0, 0, 0) to (1, 1, 1) and
  // is drawn 5 further along x, from (5, 0, 0) to (6, 1, 1).
  const model::InstancePath inside = *Root(f.model).Append(f.group);
  SelectionOverlay overlay;
  const drawing::OverlayRecorder recorder = Frame(overlay, Select(inside, {f.cubeDiagonal}), nullptr);
  EXPECT_EQ(WorldPoints(recorder, OverlayPrimitiveKind::Lines), (std::vector<P3>{{5, 0, 0}, {6, 1, 1}}));
}

TEST(SelectionOverlayTest, ASoftEdgeShowsOnlyWithHiddenGeometryOrWithoutAView) {
  Fixture f = MakeFixture();
  struct Case {
    const char* name;
    std::optional<bool> showsHiddenGeometry;  // none: no view
    size_t points;
  };
  // Two points mean that the one soft edge was drawn, zero that it was left out.
  const Case cases[] = {
      {"hidden geometry off", false, 0}, {"hidden geometry on", true, 2}, {"no view", std::nullopt, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The view is made in the no-view case too, but a null pointer is passed in its place below.
    View view = FrontView();
    if (c.showsHiddenGeometry) view.SetShowsHiddenGeometry(*c.showsHiddenGeometry);
    SelectionOverlay overlay;
    const drawing::OverlayRecorder recorder =
        Frame(overlay, Select(Root(f.model), {f.softEdge}), c.showsHiddenGeometry ? &view : nullptr);
    EXPECT_EQ(WorldPoints(recorder, OverlayPrimitiveKind::Lines).size(), c.points);
  }
}

TEST(SelectionOverlayTest, WithoutAViewGuidesPlanesAndHiddenPathsAreIncludedAndNoLabelIsOutlined) {
  Fixture f = MakeFixture();
  // With no view there are no display settings to leave things out, so this selection of normally
  // switchable or hidden elements is collected whole.
  const model::Selection selection =
      Select(Root(f.model), {f.guideLine, f.guidePoint, f.plane, f.hiddenLayerEdge, f.text});

  SelectionOverlay without;
  const drawing::OverlayRecorder recorded = Frame(without, selection, nullptr);
  EXPECT_EQ(without.guideLines.size(), 1u);
  EXPECT_EQ(without.guidePoints.size(), 1u);
  // The plane's outline (4 sides and 4 arrows of 3 segments) and the edge.
  EXPECT_EQ(without.lines.size(), 32u + 2u);
  // The text is collected even without a view. Only recording its outline waits for one, as the
  // count of screen items shows.
  EXPECT_EQ(without.labelElements.size(), 1u);
  EXPECT_EQ(CountOf(recorded, 1), 0u) << "no screen items without a view";

  View view = FrontView();
  view.SetShowsGuides(false);
  view.SetShowsSectionPlanes(false);
  SelectionOverlay with;
  const drawing::OverlayRecorder shown = Frame(with, selection, &view);
  EXPECT_TRUE(with.guideLines.empty());
  EXPECT_TRUE(with.guidePoints.empty());
  // Both kinds of line are gone: the plane because its display is off, and the edge because its
  // layer is hidden and the view does not show hidden objects. Turning off the plane alone would
  // have left the edge's two points.
  EXPECT_TRUE(with.lines.empty());
  // Collecting labels does not depend on the view, so the count is the same as without one.
  EXPECT_EQ(with.labelElements.size(), 1u);
  EXPECT_GT(CountOf(shown, 1), 0u) << "the text's label is outlined with a view";
}

// The uncommitted state has to be drawn too, so the cache is not trusted while an operation is
// open. After the commit the overlay becomes reusable again.
TEST(SelectionOverlayTest, DuringAnOpenOperationTheHighlightFollowsEveryFrame) {
  Fixture f = MakeFixture();
  const model::Selection selection = Select(Root(f.model), {f.group});
  const View view = FrontView();
  SelectionOverlay overlay;
  EXPECT_EQ(BoundsOf(WorldPoints(Frame(overlay, selection, &view), OverlayPrimitiveKind::Lines)),
            (Box{{5, 0, 0}, {6, 1, 1}}));

  auto op = f.model.BeginOperation("Move");
  ASSERT_TRUE(op.has_value());
  // Transform adds to the placement the group already has, and the loop moves it by 1 each time,
  // so `x` is the total so far: the box starts at 5 + 1 = 6 and then at 5 + 2 = 7.
  for (double x : {1.0, 2.0}) {
    SCOPED_TRACE(x);
    ASSERT_TRUE(f.group.Transform(*op, Moved(1, 0, 0)).has_value());
    EXPECT_EQ(BoundsOf(WorldPoints(Frame(overlay, selection, &view), OverlayPrimitiveKind::Lines)),
              (Box{{5 + x, 0, 0}, {6 + x, 1, 1}}));
    // The frame was built from a state that can change again before the commit, so it must not be
    // marked reusable.
    EXPECT_FALSE(overlay.valid);
  }
  ASSERT_TRUE(op->Commit().has_value());
  // The commit moves nothing further; the box stays where the second step left it, at x 7..8.
  EXPECT_EQ(BoundsOf(WorldPoints(Frame(overlay, selection, &view), OverlayPrimitiveKind::Lines)),
            (Box{{7, 0, 0}, {8, 1, 1}}));
  EXPECT_TRUE(overlay.valid);
}

// A cached overlay whose lines are replaced by a marker after the first frame: the marker is
// recorded again exactly when the cache is reused.
TEST(SelectionOverlayTest, TheCacheIsReusedUntilItsKeyChanges) {
  // These coordinates occur nowhere in the fixture, so a rebuild cannot produce them by chance.
  const std::vector<P3> marker{{99, 99, 99}, {98, 98, 98}};
  struct Case {
    const char* name;
    std::function<void(Fixture&, View&, model::Selection&)> change;
    bool reused;
  };
  // The camera case counts as reuse because neither selected element faces the camera. The view's
  // display settings count as a change even when, as with guides and section planes here, nothing
  // selected is affected by them.
  const Case cases[] = {
      {"nothing changed", [](Fixture&, View&, model::Selection&) {}, true},
      {"the camera moved", [](Fixture&, View& v, model::Selection&) { v.Camera().SetEye({3, -30, 2}); }, true},
      {"a model edit",
       [](Fixture& f, View&, model::Selection&) {
         // The operation must be committed: an open one would leave the overlay invalid, and the
         // check of `valid` at the end would fail.
         auto op = f.model.BeginOperation("Move");
         ASSERT_TRUE(op.has_value());
         ASSERT_TRUE(f.group.Transform(*op, Moved(0, 0, 1)).has_value());
         ASSERT_TRUE(op->Commit().has_value());
       },
       false},
      {"another element selected",
       [](Fixture& f, View&, model::Selection& s) { ASSERT_TRUE(s.Add(f.hardEdge).has_value()); }, false},
      {"the same elements in another order",
       [](Fixture& f, View&, model::Selection& s) {
         // The selection starts as group, then soft edge; this puts in the same two the other way
         // round, so the key depends on order and not just on membership.
         ASSERT_TRUE(s.Apply({f.softEdge, f.group}, model::SelectionMode::Replace).has_value());
       },
       false},
      {"another context",
       [](Fixture& f, View&, model::Selection& s) { ASSERT_TRUE(s.SetContext(*Root(f.model).Append(f.group))); },
       false},
      {"hidden geometry shown", [](Fixture&, View& v, model::Selection&) { v.SetShowsHiddenGeometry(true); }, false},
      {"hidden objects shown", [](Fixture&, View& v, model::Selection&) { v.SetShowsHiddenObjects(true); }, false},
      {"guides hidden", [](Fixture&, View& v, model::Selection&) { v.SetShowsGuides(false); }, false},
      {"section planes hidden", [](Fixture&, View& v, model::Selection&) { v.SetShowsSectionPlanes(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case keeps one case's edit or setting from changing the key in the next.
    Fixture f = MakeFixture();
    View view = FrontView();
    model::Selection selection = Select(Root(f.model), {f.group, f.softEdge});
    SelectionOverlay overlay;
    Frame(overlay, selection, &view);
    ASSERT_TRUE(overlay.valid);
    // Writing to the list directly leaves the key and the valid flag alone, so the next frame has
    // no reason to rebuild on account of the marker.
    overlay.lines = marker;
    c.change(f, view, selection);
    const std::vector<P3> recorded = WorldPoints(Frame(overlay, selection, &view), OverlayPrimitiveKind::Lines);
    EXPECT_EQ(recorded == marker, c.reused);
    // Holds in both outcomes: a reused cache stays valid and a rebuilt one becomes so.
    EXPECT_TRUE(overlay.valid);
  }
}

TEST(SelectionOverlayTest, ASelectedPlaneFollowsThePlaneDisplay) {
  Fixture f = MakeFixture();
  const model::Selection selection = Select(Root(f.model), {f.plane});
  View view = FrontView();
  SelectionOverlay overlay;
  // One overlay goes through on, off and on again, so lists from an earlier setting must neither
  // linger nor stay missing.
  for (const bool shows : {true, false, true}) {
    SCOPED_TRACE(shows);
    view.SetShowsSectionPlanes(shows);
    // The plane's outline has 4 sides and 4 arrows of 3 segments, (4 + 12) x 2 = 32 points.
    EXPECT_EQ(WorldPoints(Frame(overlay, selection, &view), OverlayPrimitiveKind::Lines).size(), shows ? 32u : 0u);
  }
}

TEST(SelectionOverlayTest, OnceTheModelIsGoneNothingIsDrawnAndNothingIsReused) {
  SelectionOverlay overlay;
  {
    // The inner scope destroys the model while the overlay outlives it, still marked valid and
    // holding the edge's line.
    Fixture f = MakeFixture();
    Frame(overlay, Select(Root(f.model), {f.hardEdge}), nullptr);
    EXPECT_TRUE(overlay.valid);
  }
  // The model is gone: the revision is absent, and a stale edge adds nothing.
  model::Selection stale = [] {
    Fixture f = MakeFixture();
    return Select(Root(f.model), {f.hardEdge});
  }();
  // The overlay was filled from one destroyed model and the selection comes from another. An empty
  // recording shows that the stored line was not handed out again.
  const drawing::OverlayRecorder recorder = Frame(overlay, stale, nullptr);
  EXPECT_TRUE(recorder.Items().empty());
  EXPECT_FALSE(overlay.revision.has_value());
}

// The box follows the camera although neither the model nor the selection changes, so one overlay
// is used throughout: the turned edges have to be brought up to date without help from the main
// cache key.
TEST(SelectionOverlayTest, ACameraFacingInstanceTurnsItsBoxWithTheCamera) {
  Fixture f = MakeFixture();
  const model::Selection selection = Select(Root(f.model), {f.tree});
  SelectionOverlay overlay;
  struct Step {
    const char* name;
    std::optional<P3> eye;  // none: no view
    Box box;
  };
  // The Tree's cross is 2 m wide across x at (3, 0, 0); from the side it turns to face +x.
  const Step steps[] = {
      {"from the front", P3{3, -20, 1}, {{2, 0, 0}, {4, 0, 2}}},
      {"from the side", P3{23, 0, 1}, {{3, -1, 0}, {3, 1, 2}}},
      {"without a view", std::nullopt, {{2, 0, 0}, {4, 0, 2}}},
      {"from the side again", P3{23, 0, 1}, {{3, -1, 0}, {3, 1, 2}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Without an eye a placeholder position is used to build the view, which is then not passed
    // on.
    const View view = ViewFrom(step.eye.value_or(P3{}), {3, 0, 1});
    const std::vector<P3> lines =
        WorldPoints(Frame(overlay, selection, step.eye ? &view : nullptr), OverlayPrimitiveKind::Lines);
    // A box has 12 edges, so 24 points, even when it is flat and some edges coincide or shrink to
    // a point.
    EXPECT_EQ(lines.size(), 24u);
    ExpectBox(BoundsOf(lines), step.box);
  }
  EXPECT_TRUE(overlay.lines.empty()) << "the turned box is kept apart from the fixed lines";

  // The turned edges are kept while the camera stays and worked out again when it moves.
  const std::vector<P3> marker{{99, 99, 99}, {98, 98, 98}};
  // A different View object, but with the same camera as the last step. Getting the marker back
  // shows that the camera's values are compared and not the view's identity.
  View view = ViewFrom({23, 0, 1}, {3, 0, 1});
  overlay.cameraLines = marker;
  EXPECT_EQ(WorldPoints(Frame(overlay, selection, &view), OverlayPrimitiveKind::Lines), marker);
  // Eye and target stay where they are; a change in field of view alone is enough to have the
  // turned edges worked out again.
  view.Camera().SetFieldOfView(61.0);
  EXPECT_NE(WorldPoints(Frame(overlay, selection, &view), OverlayPrimitiveKind::Lines), marker);
}

TEST(SelectionOverlayTest, SeenFromInsideACameraFacingComponentTheBoxStaysFixed) {
  Fixture f = MakeFixture();
  // The context path runs through the Sign, which itself faces the camera, and the selected Tree
  // lies inside it.
  const model::Selection selection = Select(*Root(f.model).Append(f.sign), {f.treeInSign});
  SelectionOverlay overlay;
  // The two eyes look from directions a quarter turn apart, so any turning would swap the box's
  // extent between x and y.
  for (const P3& eye : {P3{0, -25, 2}, P3{20, -5, 2}}) {
    const View view = ViewFrom(eye, {0, -5, 1});
    const std::vector<P3> lines = WorldPoints(Frame(overlay, selection, &view), OverlayPrimitiveKind::Lines);
    EXPECT_EQ(lines.size(), 24u);
    // The Sign at (0, -5, 0) plus the Tree at (0, 0, 1) places the cross at x -1..1, y -5 and z
    // 1..3.
    ExpectBox(BoundsOf(lines), {{-1, -5, 1}, {1, -5, 3}});
  }
  // The box was stored with the fixed lines, leaving no entry to turn per frame.
  EXPECT_TRUE(overlay.cameraBoxes.empty());
}

TEST(SelectionOverlayTest, AGroupHoldingACameraFacingComponentGrowsItsBox) {
  Fixture f = MakeFixture();
  const model::Selection selection = Select(Root(f.model), {f.holder});
  SelectionOverlay overlay;
  struct Step {
    P3 eye;
    Box box;
  };
  // The Tree turns about its own origin at (0, 5, 0). From the front it spans x -1..1 at y 5; from
  // +x it spans y 4..6 at x 0, and the group's box takes on exactly that extent.
  const Step steps[] = {{{0, -20, 1}, {{-1, 5, 0}, {1, 5, 2}}}, {{20, 5, 1}, {{0, 4, 0}, {0, 6, 2}}}};
  for (const Step& step : steps) {
    const View view = ViewFrom(step.eye, {0, 5, 1});
    const std::vector<P3> lines = WorldPoints(Frame(overlay, selection, &view), OverlayPrimitiveKind::Lines);
    EXPECT_EQ(lines.size(), 24u);
    ExpectBox(BoundsOf(lines), step.box);
  }
  ASSERT_EQ(overlay.cameraBoxes.size(), 1u);
  // The group does not turn as a whole; the entry carries a definition so that the bounds can be
  // taken from the contents as they stand for the current camera.
  EXPECT_TRUE(overlay.cameraBoxes[0].definition.has_value());
}

TEST(SelectionOverlayTest, AContainerScaledToNothingGetsItsBoxUnturned) {
  Fixture f = MakeFixture();
  const View view = ViewFrom({20, 5, 1}, {0, 5, 1});
  const Box box{{-1, 0, 0}, {1, 0, 2}};
  // The first placement flattens x and has no inverse. The second can be inverted, but its
  // determinant is only 1e-18, so it has to be treated as degenerate as well.
  for (const Affine& w : {Affine::Scaling(0, 1, 1), Affine::Scaling(1e-6, 1e-6, 1e-6)}) {
    SelectionOverlay overlay;
    std::vector<P3> lines;
    // Called directly and not through a frame, so the placement can be chosen freely without
    // building a model around it.
    AppendCameraFacingBox(overlay, lines, {box, w, f.holderDefinition}, &view);
    std::vector<P3> expected;
    // The expected edges are the unturned box taken through the placement, compared exactly
    // because no rotation should have touched them.
    scene::CollectEdgeSegments(expected, box, w);
    EXPECT_EQ(lines, expected);
    // Dividing by the vanished scale would show up here as an infinity or a NaN.
    for (const P3& p : lines) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
}


// A 3 x 3 grid of unit faces sharing vertices and edges, with a guide point and a text beside it.
struct Grid {
  model::Model model;
  // Stored row by row, four to a row, so the vertex at (x, y) has index y * 4 + x; vertices[5] is
  // (1, 1).
  std::vector<model::Vertex> vertices;
  // The 12 edges along x come first, then the 12 along y. So edges[7] runs from (1, 2) to (2, 2).
  std::vector<model::Edge> edges;
  // Stored row by row, three to a row; faces[4] is the middle one.
  std::vector<model::Face> faces;
  // The order in which the elements are selected, and so the order the highlight's lists follow.
  // It holds 24 edges, 9 faces, the guide and the text, 35 in all.
  std::vector<model::DrawingElement> all;
};

Grid MakeGrid() {
  constexpr std::uint32_t kSide = 3;
  model::ModelBuilder b = model::testing::MakeBuilder();
  const model::Entities root = b.RootContext();
  std::vector<model::Vertex> vertices;
  for (std::uint32_t y = 0; y <= kSide; ++y) {
    for (std::uint32_t x = 0; x <= kSide; ++x) vertices.push_back(b.AddVertex(root, {double(x), double(y), 0}));
  }
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return vertices[y * (kSide + 1) + x]; };
  std::vector<model::Edge> across;
  std::vector<model::Edge> up;
  for (std::uint32_t y = 0; y <= kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) across.push_back(b.AddEdge(root, at(x, y), at(x + 1, y), std::nullopt, {}));
  }
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x <= kSide; ++x) up.push_back(b.AddEdge(root, at(x, y), at(x, y + 1), std::nullopt, {}));
  }
  std::vector<model::Face> faces;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      // The loop runs counterclockwise: bottom and right edges forward, top and left reversed. For
      // the middle face (x = 1, y = 1) that is across[4], up[6], across[7], up[5]. Two
      // neighbouring faces use their common edge in opposite directions.
      const model::EdgeUse uses[] = {b.AddEdgeUse(root, across[y * kSide + x], model::UseDirection::Forward),
                                     b.AddEdgeUse(root, up[y * (kSide + 1) + x + 1], model::UseDirection::Forward),
                                     b.AddEdgeUse(root, across[(y + 1) * kSide + x], model::UseDirection::Reversed),
                                     b.AddEdgeUse(root, up[y * (kSide + 1) + x], model::UseDirection::Reversed)};
      const model::Loop loop = b.AddLoop(root, uses);
      // One loop makes a face without holes. The span only points at `loop`, which has to live
      // until the call returns.
      faces.push_back(b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt,
                                model::Visibility::Visible, std::nullopt));
    }
  }
  std::vector<model::Edge> edges = across;
  edges.insert(edges.end(), up.begin(), up.end());
  const model::Guide guide = b.AddGuide(root, {5, 5, 1}, {0, 0, 0}, model::Visibility::Visible);
  const model::Text text = b.AddText(root, "Note", {4, 0, 0}, {0, 0, 1}, std::nullopt, model::Visibility::Visible, {});
  auto finished = b.Finish();
  EXPECT_TRUE(finished.has_value()) << (finished ? "" : finished.error().message);
  // Faces and edges interleaved, so that a change in the middle of the list is patched there.
  std::vector<model::DrawingElement> all;
  // The first nine edges are each followed by a face, and edges 9 to 23 come after them without
  // one.
  for (std::size_t i = 0; i < edges.size(); ++i) {
    all.push_back(edges[i]);
    if (i < faces.size()) all.push_back(faces[i]);
  }
  all.push_back(guide);
  all.push_back(text);
  return {.model = std::move(*finished),
          .vertices = std::move(vertices),
          .edges = std::move(edges),
          .faces = std::move(faces),
          .all = std::move(all)};
}

// Compares the drawn lists and also the elements, shares and revision, so a patched overlay cannot
// look right now while differing in what it keeps for later. Camera boxes are compared by count
// only; the grid has none.
void ExpectSameHighlight(const SelectionOverlay& kept, const SelectionOverlay& fresh) {
  EXPECT_EQ(kept.lines, fresh.lines);
  EXPECT_EQ(kept.faceTriangles, fresh.faceTriangles);
  EXPECT_EQ(kept.guideLines, fresh.guideLines);
  EXPECT_EQ(kept.guidePoints, fresh.guidePoints);
  EXPECT_EQ(kept.labelElements, fresh.labelElements);
  EXPECT_EQ(kept.cameraBoxes.size(), fresh.cameraBoxes.size());
  EXPECT_EQ(kept.elements, fresh.elements);
  EXPECT_EQ(kept.shares, fresh.shares);
  EXPECT_EQ(kept.revision, fresh.revision);
}

// One highlight kept through a run of selection changes and edits, fed the model's changes as
// the session feeds it, against one built afresh after each: they agree, and where a change
// leaves a list's entries alone the kept list is not built again.
TEST(SelectionOverlayTest, AKeptHighlightEqualsAFreshOneThroughSelectionChangesEditsUndoAndRedo) {
  Grid g = MakeGrid();
  const View view = ViewFrom({1.5, -10, 6}, {1.5, 1.5, 0});
  model::Selection selection(Root(g.model));
  // Each call commits one operation and so makes one undo step, which the undo and redo steps
  // further down count on. An ASSERT failing in here leaves only the lambda.
  const auto edit = [&g](const std::function<bool(model::ModelOperation&)>& change) {
    auto op = g.model.BeginOperation("Edit");
    ASSERT_TRUE(op.has_value());
    ASSERT_TRUE(change(*op));
    ASSERT_TRUE(op->Commit().has_value());
  };
  const auto move = [&](double dx) {
    edit([&](model::ModelOperation& op) {
      // The vertex at (1, 1) is a corner of four faces and an end of four edges, so one move
      // changes entries spread over both lists. With dx = 0.25 it goes to (1.25, 1.1).
      const model::Vertex centre[] = {g.vertices[5]};
      const cgmath::Vector3<double> offset[] = {{dx, 0.1, 0}};
      return g.model.RootContext().MoveVertices(op, centre, offset).has_value();
    });
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    // Whether the list must still sit in the same buffer after the step. A false entry is checked
    // as strictly as a true one: the buffer must then have changed.
    bool keepsLines;
    bool keepsFaces;
  };
  // The steps build on each other and cannot be reordered freely: the line has to be undone before
  // the move, being the later operation, and the redo needs that undo.
  const Step steps[] = {
      {"select all", [&] { ASSERT_TRUE(selection.Apply(g.all, model::SelectionMode::Replace)); }, false, false},
      {"a face toggled off", [&] { ASSERT_TRUE(selection.Toggle(g.faces[4])); }, true, false},
      {"an edge toggled off", [&] { ASSERT_TRUE(selection.Toggle(g.edges[7])); }, false, true},
      {"the face toggled on again", [&] { ASSERT_TRUE(selection.Toggle(g.faces[4])); }, true, false},
      {"a vertex of selected edges and faces moved", [&] { move(0.25); }, false, false},
      {"a line drawn beside the grid",
       [&] {
         // The new edge is not selected. The model's revision changes, but neither list does, so
         // the overlay has to take on the revision without building anything.
         edit([&](model::ModelOperation& op) {
           return g.model.RootContext().AddEdge(op, {-5, -5, 0}, {-4, -5, 0}, std::nullopt, model::FaceFill{})
               .has_value();
         });
       },
       true, true},
      {"the line undone", [&] { ASSERT_TRUE(g.model.Undo().has_value()); }, true, true},
      {"the move undone", [&] { ASSERT_TRUE(g.model.Undo().has_value()); }, false, false},
      {"the move redone", [&] { ASSERT_TRUE(g.model.Redo().has_value()); }, false, false},
      {"a selected face erased",
       [&] { edit([&](model::ModelOperation& op) { return g.model.RootContext().Erase(op, g.faces[0]).has_value(); }); },
       true, false},
      {"select all again",
       [&] {
         std::vector<model::DrawingElement> left;
         // The face erased in the step before is still in `all`, so elements that are no longer
         // valid are left out before selecting.
         std::ranges::copy_if(g.all, std::back_inserter(left), [](const auto& e) { return e.IsValid(); });
         ASSERT_TRUE(selection.Apply(left, model::SelectionMode::Replace));
       },
       false, false},
  };
  SelectionOverlay kept;
  // Starts from a valid overlay of an empty selection, so the first step is already a change to a
  // kept highlight.
  Frame(kept, selection, &view);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // These copies also keep the old buffers alive through the step, so a new buffer cannot land
    // at the same address and pass for the old one.
    const SharedPoints lines = kept.lines;
    const SharedPoints faces = kept.faceTriangles;
    step.change();
    // Changes are taken after the step and passed on before the frame. Steps that only touch the
    // selection need no such report; the frame finds those from the selection itself.
    if (const std::optional<model::ModelChangeSet> changes = g.model.TakeChanges()) {
      NoteModelChanges(kept, g.model, *changes);
    }
    const drawing::OverlayRecorder keptFrame = Frame(kept, selection, &view);
    SelectionOverlay fresh;
    const drawing::OverlayRecorder freshFrame = Frame(fresh, selection, &view);
    ExpectSameHighlight(kept, fresh);
    for (const OverlayPrimitiveKind kind : {OverlayPrimitiveKind::Triangles, OverlayPrimitiveKind::Lines}) {
      EXPECT_EQ(WorldPoints(keptFrame, kind), WorldPoints(freshFrame, kind));
    }
    EXPECT_EQ(keptFrame.Items().size(), freshFrame.Items().size());
    EXPECT_EQ(kept.lines.SharesBufferWith(lines), step.keepsLines);
    EXPECT_EQ(kept.faceTriangles.SharesBufferWith(faces), step.keepsFaces);
    EXPECT_TRUE(kept.valid);
  }
}

// Changes the highlight cannot follow entry by entry, or that do not lead from its revision,
// make the next frame build it again.
TEST(SelectionOverlayTest, ChangesThatReachEveryEntryOrSkipARevisionRebuildTheHighlight) {
  struct Case {
    const char* name;
    std::function<void(Grid&, SelectionOverlay&)> change;
  };
  // In both cases only edges are edited. Had the overlay been patched, the face list would have
  // kept its buffer, and that is how the check at the end tells a rebuild from a patch.
  const Case cases[] = {
      {"a layer made and an edge put on it",
       [](Grid& g, SelectionOverlay& overlay) {
         auto op = g.model.BeginOperation("Layer");
         ASSERT_TRUE(op.has_value());
         auto layer = g.model.CreateLayer(*op, "Other", {0.5f, 0.5f, 0.5f, 1.0f});
         ASSERT_TRUE(layer.has_value());
         ASSERT_TRUE(g.edges[0].SetLayer(*op, *layer).has_value());
         ASSERT_TRUE(op->Commit().has_value());
         NoteModelChanges(overlay, g.model, *g.model.TakeChanges());
       }},
      {"a change the highlight was not told of",
       [](Grid& g, SelectionOverlay& overlay) {
         // This first edit's changes are taken and thrown away, so the overlay stays at the
         // revision before it.
         auto op = g.model.BeginOperation("Hide");
         ASSERT_TRUE(op.has_value());
         ASSERT_TRUE(g.edges[1].SetHidden(*op, true).has_value());
         ASSERT_TRUE(op->Commit().has_value());
         (void)g.model.TakeChanges();
         auto again = g.model.BeginOperation("Hide");
         ASSERT_TRUE(again.has_value());
         ASSERT_TRUE(g.edges[2].SetHidden(*again, true).has_value());
         ASSERT_TRUE(again->Commit().has_value());
         // The reported changes begin at a revision the overlay never reached. Applying them would
         // update edges[2] and leave edges[1] drawn although it is hidden.
         NoteModelChanges(overlay, g.model, *g.model.TakeChanges());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid g = MakeGrid();
    const View view = ViewFrom({1.5, -10, 6}, {1.5, 1.5, 0});
    const model::Selection selection = Select(Root(g.model), g.all);
    SelectionOverlay kept;
    Frame(kept, selection, &view);
    const SharedPoints faces = kept.faceTriangles;
    c.change(g, kept);
    Frame(kept, selection, &view);
    SelectionOverlay fresh;
    Frame(fresh, selection, &view);
    ExpectSameHighlight(kept, fresh);
    EXPECT_FALSE(kept.faceTriangles.SharesBufferWith(faces)) << "built again";
  }
}
}  // namespace
}  // namespace viewport
