// The per-frame recording: guides, labels and section plane symbols with their colours, the
// selected pickables' highlight, the tool's preview once per frame, the edit context, and the
// walk that leaves out subtrees holding nothing to draw.
#include "application/FrameRecording.h"
#include "application/ContextNavigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "application/src/session/FrameRecordingCache.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/Occurrences.h"
#include "model/Selection.h"
#include "scene/AnnotationLabels.h"
#include "tools/framework/RecordingTool.h"
#include "viewport/SelectionOverlay.h"
#include "viewport/View.h"

namespace application {
namespace {

using tools::testing::CallLog;
using tools::testing::RecordingTool;
using P3 = cgmath::Point3<double>;
using V3 = cgmath::Vector3<double>;

constexpr tools::ToolId kToolId = 4;
// The expected colours are compared for exact equality, component by component, so a changed shade
// in the recording has to be changed here as well.
constexpr viewport::Rgba kOrange{1.0f, 0.45f, 0.0f, 1.0f};
constexpr viewport::Rgba kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr viewport::Rgba kGuide{0.35f, 0.35f, 0.35f, 1.0f};
constexpr viewport::Rgba kHidden{0.55f, 0.55f, 0.55f, 1.0f};
constexpr viewport::Rgba kDimension{0.12f, 0.12f, 0.12f, 1.0f};
constexpr viewport::Rgba kActivePlane{1.0f, 0.5f, 0.0f, 1.0f};
constexpr viewport::Rgba kInactivePlane{0.45f, 0.45f, 0.5f, 1.0f};
constexpr viewport::Rgba kBox{1.0f, 1.0f, 1.0f, 0.85f};

/// Draws one screen line and notes the style the view's recorder had when it was handed over.
class DrawingTool : public RecordingTool {
 public:
  using RecordingTool::RecordingTool;
  int draws = 0;
  viewport::Rgba colorAtDraw{};
  float widthAtDraw = 0.0f;
  void Draw(const tools::ToolContext& context) override {
    ++draws;
    viewport::ViewOverlay& overlay = context.view.get().Overlay();
    // Colour and width are read before the line is added, so they show the state in which the
    // recorder reached the tool and not something the tool set itself.
    colorAtDraw = overlay.Color();
    widthAtDraw = overlay.LineWidth();
    const std::vector<cgmath::Point2<float>> line{{1, 1}, {2, 2}};
    overlay.AddScreen(viewport::OverlayPrimitiveKind::Lines, line);
  }
};

// Copies out the items of one alternative and keeps their order. An index into the result counts
// items of that type only, so it says nothing about how they interleave with items of other types.
template <typename T>
std::vector<T> ItemsOf(const std::vector<viewport::OverlayItem>& items) {
  std::vector<T> found;
  for (const viewport::OverlayItem& item : items) {
    if (const T* typed = std::get_if<T>(&item)) found.push_back(*typed);
  }
  return found;
}

/// The colours of the world line items, in order.
std::vector<viewport::Rgba> LineColors(const std::vector<viewport::OverlayItem>& items) {
  std::vector<viewport::Rgba> colors;
  for (const viewport::OverlayPrimitive& p : ItemsOf<viewport::OverlayPrimitive>(items)) colors.push_back(p.color);
  return colors;
}

bool HasScreenTriangles(const std::vector<viewport::OverlayItem>& items, const viewport::Rgba& color) {
  const auto screens = ItemsOf<viewport::OverlayScreenPrimitive>(items);
  return std::any_of(screens.begin(), screens.end(), [&](const viewport::OverlayScreenPrimitive& p) {
    return p.kind == viewport::OverlayPrimitiveKind::Triangles && p.color == color;
  });
}

// An empty model seen from 10 units in front, a view of 800 x 600, and a registry whose
// current tool draws.
struct FrameRecording : ::testing::Test {
  // The order of declaration is the order of construction: the root path is taken from the model
  // and the selection from that path. `log` comes before `tools` because the tool handed to the
  // registry was given a reference to it.
  model::Model model = model::Model::CreateEmpty();
  model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection{root};
  viewport::View view;
  CallLog log;
  tools::Tools tools;
  // Not owned: the registry holds the tool, and this pointer is good for reading the tool's notes
  // until the registry lets it go in the destructor.
  DrawingTool* tool = nullptr;

  FrameRecording() {
    // The camera looks along +y with z up, so x runs across the view and points with y below -10
    // lie behind the eye. Several tests rely on this for their projected positions.
    view.Camera() = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    auto owned = std::make_unique<DrawingTool>("Drawing", log);
    // The pointer is taken before ownership moves into the registry; afterwards `owned` is null.
    tool = owned.get();
    tools::ToolDescriptor descriptor;
    descriptor.id = kToolId;
    EXPECT_TRUE(tools.Register(descriptor, std::move(owned)).has_value());
    EXPECT_TRUE(tools.Activate(Unbound(), kToolId).has_value());
  }
  // The registry is cleared here, while the view that the context refers to is still alive.
  ~FrameRecording() override { tools.Clear(Unbound()); }

  tools::ToolContext Bound() { return tools::ToolContext{view, tools::EditBinding{model, selection, root}}; }
  tools::ToolContext Unbound() { return tools::ToolContext{view, std::nullopt}; }

  // Without a cache nothing survives from one call to the next, so a plain Frame() serves
  // throughout as the fresh result that frames recorded with a cache must equal.
  drawing::FrameSnapshot Frame(FrameRecordingCache* cache = nullptr) {
    return RecordViewportFrame(tools, Bound(), nullptr, {}, cache);
  }

  /// Runs `edit` inside one committed operation.
  template <typename Body>
  void Edit(Body&& edit) {
    // An ASSERT that fails inside `edit` returns from that lambda only: the commit below still
    // runs and the test goes on, marked as failed.
    auto op = model.BeginOperation("edit");
    ASSERT_TRUE(op.has_value());
    edit(*op);
    ASSERT_TRUE(op->Commit().has_value());
  }

  model::Group AddGroup(model::ModelOperation& op, model::Entities context, const V3& offset) {
    auto group = context.AddGroup(op);
    // EXPECT rather than ASSERT, because the fatal macros need a function that returns void and
    // this one returns the group.
    EXPECT_TRUE(group.has_value());
    EXPECT_TRUE(group->SetTransformation(op, cgmath::Affine3<double>::Translation(offset)).has_value());
    return *group;
  }

  void AddPickable(std::string id, std::vector<P3> segments, std::vector<P3> points) {
    // The view takes the whole list at once, so the present items are copied, extended and set
    // again. Ids are not checked for duplicates, which the test of the selection order uses.
    std::vector<plugincontract::PluginPickable> items = view.PluginPickables();
    items.push_back({std::move(id), std::move(segments), std::move(points)});
    view.SetPluginPickables(std::move(items));
  }
};

// --- Without an editable document ------------------------------------------------------------

TEST_F(FrameRecording, WithoutBindingOnlyTheViewItemsAreRecorded) {
  // The guide, the text and the selected pickable exist on purpose: the first two have to be
  // missing from the frame because the context carries no edit binding, not because there is
  // nothing to record.
  Edit([&](model::ModelOperation& op) {
    ASSERT_TRUE(model.RootContext().AddGuide(op, {0, 0, 0}, {1, 0, 0}).has_value());
    ASSERT_TRUE(model.RootContext().AddText(op, "note", {0, 0, 0}, {0, 0, 1}, {}).has_value());
  });
  AddPickable("a", {{0, 0, 0}, {1, 0, 0}}, {});
  view.SetSelectedPickables({"a"});

  const drawing::FrameSnapshot frame = RecordViewportFrame(tools, Unbound(), nullptr, {});

  EXPECT_TRUE(frame.frame_annotation_items.empty());
  EXPECT_TRUE(frame.guide_items.empty());
  EXPECT_TRUE(frame.label_items.empty());
  // The highlight, then the tool's line.
  const auto screens = ItemsOf<viewport::OverlayScreenPrimitive>(frame.view_items);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].color, kOrange);
  EXPECT_EQ(screens[1].points, (std::vector<cgmath::Point2<float>>{{1, 1}, {2, 2}}));
}

// --- The tool's preview -----------------------------------------------------------------------

TEST_F(FrameRecording, TheToolDrawsOncePerFrameIntoAFreshOverlayInBlack) {
  view.AddOverlayText({5, 5}, "left from before");
  AddPickable("a", {{0, 0, 0}, {1, 0, 0}}, {});
  view.SetSelectedPickables({"a"});

  for (int frame = 1; frame <= 3; ++frame) {
    const drawing::FrameSnapshot snapshot = Frame();
    EXPECT_EQ(tool->draws, frame);
    EXPECT_TRUE(ItemsOf<viewport::OverlayText>(snapshot.view_items).empty());
    // One highlight and one tool line in each of the three frames. If the overlay were not emptied
    // between frames, the count would grow to 4 and then 6, and the old text would still be there.
    EXPECT_EQ(ItemsOf<viewport::OverlayScreenPrimitive>(snapshot.view_items).size(), 2u);
  }
  // The highlight recorded just before the tool uses orange and a width of 3, so the recorder's
  // style has to be put back before the tool draws.
  EXPECT_EQ(tool->colorAtDraw, kBlack);
  EXPECT_EQ(tool->widthAtDraw, 1.0f);
}

// --- Guides -----------------------------------------------------------------------------------

TEST_F(FrameRecording, GuidesFollowTheirFlagsLayersAndGroups) {
  model::Group group;
  model::Group hiddenGroup;
  Edit([&](model::ModelOperation& op) {
    model::Entities rootContext = model.RootContext();
    auto hiddenLayer = model.CreateLayer(op, "off", {0.5f, 0.5f, 0.5f, 1.0f});
    ASSERT_TRUE(hiddenLayer.has_value());
    ASSERT_TRUE(hiddenLayer->SetVisible(op, false).has_value());
    ASSERT_TRUE(rootContext.AddGuide(op, {1, 0, 0}, {0, 0, 0}).has_value());  // shown point
    // A zero direction makes a guide point, any other direction a guide line. This point has its
    // own hidden flag, while the next one is visible itself but sits on a hidden layer.
    auto hidden = rootContext.AddGuide(op, {2, 0, 0}, {0, 0, 0});
    ASSERT_TRUE(hidden.has_value());
    ASSERT_TRUE(hidden->SetHidden(op, true).has_value());
    auto onHiddenLayer = rootContext.AddGuide(op, {3, 0, 0}, {0, 0, 0});
    ASSERT_TRUE(onHiddenLayer.has_value());
    ASSERT_TRUE(onHiddenLayer->SetLayer(op, *hiddenLayer).has_value());
    group = AddGroup(op, rootContext, {10, 0, 0});
    ASSERT_TRUE(group.Definition().Entities().AddGuide(op, {0, 1, 0}, {0, 0, 0}).has_value());
    // The group lies 10 along x, so this line is expected through (10, 0, 1). Its direction stays
    // (0, 2, 0): a translation does not move directions, and the length is not normalised.
    ASSERT_TRUE(group.Definition().Entities().AddGuide(op, {0, 0, 1}, {0, 2, 0}).has_value());
    hiddenGroup = AddGroup(op, rootContext, {20, 0, 0});
    // This point would land at (20, 0, 0). It is missing from both cases below, since showing
    // hidden geometry does not bring back the contents of a hidden group; that has a setting of
    // its own.
    ASSERT_TRUE(hiddenGroup.Definition().Entities().AddGuide(op, {0, 0, 0}, {0, 0, 0}).has_value());
    ASSERT_TRUE(hiddenGroup.SetHidden(op, true).has_value());
  });

  // With hidden geometry shown, the point at x = 2 joins the list in its place in the walk. The
  // one at x = 3 stays out either way, because its layer is off.
  struct Case {
    bool hiddenGeometry;
    std::vector<P3> points;
  };
  const Case cases[] = {
      {false, {{1, 0, 0}, {10, 1, 0}}},
      {true, {{1, 0, 0}, {2, 0, 0}, {10, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hiddenGeometry);
    view.SetShowsHiddenGeometry(c.hiddenGeometry);
    const drawing::FrameSnapshot frame = Frame();
    const auto points = ItemsOf<viewport::OverlayPoints>(frame.guide_items);
    // The points of the root and of the group are gathered into a single item, already transformed
    // to world coordinates, and the lines likewise.
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].points, c.points);
    EXPECT_EQ(points[0].size, 7.0f);
    EXPECT_EQ(points[0].color, kGuide);
    const auto lines = ItemsOf<viewport::OverlayLines>(frame.guide_items);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].lines, (std::vector<viewport::OverlayLine>{{{10, 0, 1}, {0, 2, 0}}}));
    EXPECT_EQ(lines[0].color, kGuide);
    EXPECT_EQ(lines[0].lineWidth, 1.0f);
    EXPECT_EQ(lines[0].lineStyle, viewport::LineStyle::Dashed);
    EXPECT_TRUE(frame.show_guides);
  }
  // The view's switch reaches the frame as a flag, which is what is checked here; whether the
  // guide items are still collected is left open.
  view.SetShowsGuides(false);
  EXPECT_FALSE(Frame().show_guides);
}

// --- Labels and section planes ----------------------------------------------------------------

TEST_F(FrameRecording, LabelsTakeTheirColourHiddenGreyOrDimensionGrey) {
  const model::TextStyle red{"", 14.0, {1.0f, 0.0f, 0.0f, 1.0f}};
  model::Text hiddenText;
  Edit([&](model::ModelOperation& op) {
    model::Entities rootContext = model.RootContext();
    ASSERT_TRUE(rootContext.AddText(op, "red", {0, 0, 0}, {0, 0, 1}, red).has_value());
    ASSERT_TRUE(rootContext.AddLinearDimension(op, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, "").has_value());
    auto text = rootContext.AddText(op, "hidden", {0, 0, 0}, {0, 0, -1}, red);
    ASSERT_TRUE(text.has_value());
    ASSERT_TRUE(text->SetHidden(op, true).has_value());
  });

  const drawing::FrameSnapshot shown = Frame();
  EXPECT_TRUE(HasScreenTriangles(shown.label_items, kBox));
  EXPECT_TRUE(HasScreenTriangles(shown.label_items, {1.0f, 0.0f, 0.0f, 1.0f}));
  // One line item per label, texts before dimensions. The dimension has no colour of its own and
  // takes the fixed grey.
  EXPECT_EQ(LineColors(shown.label_items), (std::vector<viewport::Rgba>{{1.0f, 0.0f, 0.0f, 1.0f}, kDimension}));
  EXPECT_FALSE(HasScreenTriangles(shown.label_items, kHidden));

  view.SetShowsHiddenGeometry(true);
  const drawing::FrameSnapshot all = Frame();
  // The hidden text appears second because it was added as the second text; its own red gives way
  // to the hidden grey.
  EXPECT_EQ(LineColors(all.label_items),
            (std::vector<viewport::Rgba>{{1.0f, 0.0f, 0.0f, 1.0f}, kHidden, kDimension}));
  EXPECT_TRUE(HasScreenTriangles(all.label_items, kHidden));
}

TEST_F(FrameRecording, SectionPlanesAreOrangeWhenActiveBlueGreyElseAndVanishWithTheirFlag) {
  Edit([&](model::ModelOperation& op) {
    model::Entities rootContext = model.RootContext();
    auto active = rootContext.AddSectionPlane(op, {0, 0, 0}, {1, 0, 0}, "A", "A");
    ASSERT_TRUE(active.has_value());
    ASSERT_TRUE(active->SetActive(op, true).has_value());
    ASSERT_TRUE(rootContext.AddSectionPlane(op, {0, 0, 1}, {0, 0, 1}, "B", "B").has_value());
    auto hidden = rootContext.AddSectionPlane(op, {0, 1, 0}, {0, 1, 0}, "C", "C");
    ASSERT_TRUE(hidden.has_value());
    ASSERT_TRUE(hidden->SetHidden(op, true).has_value());
  });

  EXPECT_EQ(LineColors(Frame().label_items), (std::vector<viewport::Rgba>{kActivePlane, kInactivePlane}));
  view.SetShowsHiddenGeometry(true);
  // The hidden plane joins in the order of creation, and being hidden decides its colour.
  EXPECT_EQ(LineColors(Frame().label_items), (std::vector<viewport::Rgba>{kActivePlane, kInactivePlane, kHidden}));
  // Hidden geometry is still shown at this point, so the switch for section planes wins over it
  // and removes all three.
  view.SetShowsSectionPlanes(false);
  EXPECT_TRUE(Frame().label_items.empty());
}

// --- Selected pickables -----------------------------------------------------------------------

TEST_F(FrameRecording, SelectedPickablesAreHighlightedInSelectionOrder) {
  // Seen from (0, -10, 0): the origin projects to the view's centre.
  AddPickable("odd", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {0, -20, 0}});
  // Added between two items with the same id. The selection below names "second" first, so the
  // expected order follows the selection and not this list, and for "odd" the first of the two
  // items is the one drawn.
  AddPickable("second", {{0, 0, 1}, {1, 0, 1}}, {});
  AddPickable("odd", {{5, 0, 0}, {6, 0, 0}}, {});
  view.SetSelectedPickables({"second", "odd"});

  const auto screens = ItemsOf<viewport::OverlayScreenPrimitive>(Frame().view_items);
  // "second" lines; the first "odd": one segment, one square (its second point lies behind
  // the eye); then the tool's line.
  ASSERT_EQ(screens.size(), 4u);
  const cgmath::Point2<float> a = *view.ProjectToScreen({0, 0, 1});
  EXPECT_EQ(screens[0].points.front(), a);
  EXPECT_EQ(screens[1].kind, viewport::OverlayPrimitiveKind::Lines);
  EXPECT_EQ(screens[1].points.size(), 2u);
  EXPECT_EQ(screens[1].points.front(), *view.ProjectToScreen({0, 0, 0}));
  EXPECT_EQ(screens[2].kind, viewport::OverlayPrimitiveKind::Triangles);
  const cgmath::Point2<float> c = *view.ProjectToScreen({0, 0, 0});
  // A square of 9 pixels around the projected point, as two triangles that share the diagonal from
  // the top left to the bottom right corner.
  EXPECT_EQ(screens[2].points, (std::vector<cgmath::Point2<float>>{{c.x - 4.5f, c.y - 4.5f},
                                                                    {c.x + 4.5f, c.y - 4.5f},
                                                                    {c.x + 4.5f, c.y + 4.5f},
                                                                    {c.x - 4.5f, c.y - 4.5f},
                                                                    {c.x + 4.5f, c.y + 4.5f},
                                                                    {c.x - 4.5f, c.y + 4.5f}}));
  // The fourth item is the tool's own line in black, so the loop stops before it.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(screens[i].color, kOrange);
    EXPECT_EQ(screens[i].lineWidth, 3.0f);
  }
}

TEST_F(FrameRecording, ThePickableIndexIsRebuiltOnlyWhenTheItemsChange) {
  FrameRecordingCache cache;
  AddPickable("a", {{0, 0, 0}, {1, 0, 0}}, {});
  AddPickable("b", {{0, 0, 1}, {1, 0, 1}}, {});
  view.SetSelectedPickables({"a"});
  (void)Frame(&cache);
  (void)Frame(&cache);
  // Two frames over the same items build the index once; selecting an item does not count as a
  // change of the items.
  EXPECT_EQ(cache.Kept().pickableBuilds, 1u);

  // The same ids in another order: the highlight follows the item now named "a".
  view.SetPluginPickables({{"b", {{0, 0, 0}, {1, 0, 0}}, {}}, {"a", {{0, 0, 1}, {1, 0, 1}}, {}}});
  // "a" has moved from the first place to the second. An index kept by mistake would still point
  // at the first item and start the highlight at the origin instead of at (0, 0, 1).
  view.SetSelectedPickables({"a"});
  const auto screens = ItemsOf<viewport::OverlayScreenPrimitive>(Frame(&cache).view_items);
  EXPECT_EQ(cache.Kept().pickableBuilds, 2u);
  ASSERT_FALSE(screens.empty());
  EXPECT_EQ(screens[0].points.front(), *view.ProjectToScreen({0, 0, 1}));
}

// --- Edit context -----------------------------------------------------------------------------

// --- The selection highlight -------------------------------------------------------------------

TEST_F(FrameRecording, FramesShareTheKeptHighlightsPointsInsteadOfCopyingThem) {
  std::vector<model::DrawingElement> edges;
  Edit([&](model::ModelOperation& op) {
    auto edge = model.RootContext().AddEdge(op, {0, 0, 0}, {1, 0, 0}, std::nullopt, {});
    ASSERT_TRUE(edge.has_value());
    edges.assign(edge->edges.begin(), edge->edges.end());
  });
  ASSERT_TRUE(selection.Apply(edges, model::SelectionMode::Replace));
  // The overlay lives outside the frames and keeps the highlight from the first call to the
  // second; both frames are expected to refer to its buffer.
  viewport::SelectionOverlay overlay;
  const drawing::FrameSnapshot first = RecordViewportFrame(tools, Bound(), &overlay, {});
  const drawing::FrameSnapshot second = RecordViewportFrame(tools, Bound(), &overlay, {});
  for (const drawing::FrameSnapshot* frame : {&first, &second}) {
    const auto lines = ItemsOf<viewport::OverlayPrimitive>(frame->frame_annotation_items);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points, (std::vector<P3>{{0, 0, 0}, {1, 0, 0}}));
    // Equal points alone would also pass for a copy, so the identity of the buffer is checked too.
    EXPECT_TRUE(lines[0].points.SharesBufferWith(overlay.lines));
  }
}

TEST_F(FrameRecording, TheEditContextGivesThePathsTransformationAndIds) {
  drawing::FrameSnapshot frame = Frame();
  // The root path has no steps, so no ids are recorded and there is no context boundary to draw.
  RecordEditContext(frame, root, ContextNavigation{});
  EXPECT_TRUE(frame.edit_path_ids.empty());
  EXPECT_TRUE(frame.boundary_items.empty());

  model::Group outer;
  model::Group inner;
  Edit([&](model::ModelOperation& op) {
    outer = AddGroup(op, model.RootContext(), {1, 0, 0});
    inner = AddGroup(op, outer.Definition().Entities(), {0, 2, 0});
  });
  const model::InstancePath path = *root.Append(outer)->Append(inner);
  // The same snapshot is written a second time. The transformation is the product along the path:
  // the origin of the inner group goes to (0, 2, 0) in the outer group and from there to (1, 2, 0)
  // in the world.
  RecordEditContext(frame, path, ContextNavigation{});
  EXPECT_EQ(frame.edit_path_ids, (std::vector<std::uint64_t>{outer.Id().GetValue(), inner.Id().GetValue()}));
  EXPECT_EQ(frame.edit_path_transformation * P3(0, 0, 0), P3(1, 2, 0));
  EXPECT_TRUE(frame.boundary_items.empty());
}

// --- The walk ---------------------------------------------------------------------------------

// A root with bare component instances, a group holding a text beside them, a component of a
// text placed twice, a hidden group with a text and a nested group whose plane and guide lie
// two levels down.
struct AnnotatedModel : FrameRecording {
  // Counts all instances of the bare component, including the one that AddComponent itself leaves
  // in place; the loop that adds the rest therefore starts at 1.
  static constexpr int kBareInstances = 200;

  AnnotatedModel() {
    Edit([&](model::ModelOperation& op) {
      model::Entities rootContext = model.RootContext();
      auto edge = rootContext.AddEdge(op, {0, 0, 0}, {1, 0, 0}, std::nullopt, {});
      ASSERT_TRUE(edge.has_value());
      const std::vector<model::DrawingElement> edges(edge->edges.begin(), edge->edges.end());
      // Its definition holds nothing but the edge, so none of its 200 instances leads to a label
      // or a guide. Some tests find this definition again as that of the root's first instance, so
      // it has to be created before the other components.
      auto bare = rootContext.AddComponent(op, edges, "bare");
      ASSERT_TRUE(bare.has_value());
      for (int i = 1; i < kBareInstances; ++i) {
        ASSERT_TRUE(
            rootContext.AddInstance(op, bare->Definition(), cgmath::Affine3<double>::Translation({0, 0, 2.0 * i}))
                .has_value());
      }
      const model::Group noted = AddGroup(op, rootContext, {3, 0, 0});
      ASSERT_TRUE(noted.Definition().Entities().AddText(op, "in group", {0, 0, 0}, {0, 0, 1}, {}).has_value());
      // The text starts in the root and is moved into a component, which leaves one instance in
      // its place. The second instance, 3 further along y, makes the same text appear twice in the
      // frame.
      auto label = rootContext.AddText(op, "component", {0, 0, 0}, {1, 0, 1}, {});
      ASSERT_TRUE(label.has_value());
      const std::vector<model::DrawingElement> labelled{*label};
      auto first = rootContext.AddComponent(op, labelled, "labelled");
      ASSERT_TRUE(first.has_value());
      ASSERT_TRUE(rootContext.AddInstance(op, first->Definition(), cgmath::Affine3<double>::Translation({0, 3, 0}))
                      .has_value());
      const model::Group hidden = AddGroup(op, rootContext, {-3, 0, 0});
      ASSERT_TRUE(hidden.Definition().Entities().AddText(op, "hidden group", {0, 0, 0}, {0, 0, 1}, {}).has_value());
      ASSERT_TRUE(hidden.SetHidden(op, true).has_value());
      // Neither this group nor its definition draws anything itself. It has to be visited all the
      // same because the inner group does, so a walk that looked one level deep would lose the
      // dimension, the guide and the plane.
      const model::Group outer = AddGroup(op, rootContext, {0, 0, -3});
      const model::Group inner = AddGroup(op, outer.Definition().Entities(), {1, 0, 0});
      ASSERT_TRUE(inner.Definition()
                      .Entities()
                      .AddLinearDimension(op, {0, 0, 0}, {1, 0, 0}, {0, 0, 0.5}, "<> long")
                      .has_value());
      ASSERT_TRUE(inner.Definition().Entities().AddGuide(op, {0, 0, 0}, {1, 1, 0}).has_value());
      auto plane = inner.Definition().Entities().AddSectionPlane(op, {0, 0, 0}, {0, 0, 1}, "P", "P");
      ASSERT_TRUE(plane.has_value());
      ASSERT_TRUE(plane->SetActive(op, true).has_value());
    });
  }

  /// What the walk records when it visits every occurrence.
  std::pair<drawing::OverlayRecorder, drawing::OverlayRecorder> FullWalk() {
    // The reference for the shortened walk: it uses the same per-occurrence recording but skips
    // nothing, so a difference from the frame points at the choice of subtrees, not at how a label
    // is drawn.
    drawing::OverlayRecorder labels;
    drawing::OverlayRecorder guides;
    std::vector<P3> points;
    std::vector<drawing::InfiniteLine> lines;
    const auto projection =
        viewport::detail::MakeViewProjection(view.Camera(), {view.Size().width, view.Size().height});
    EXPECT_TRUE(projection.has_value());
    EXPECT_TRUE(model::VisitContextOccurrences(root, [&](const model::ContextOccurrence& occurrence) {
                  detail::RecordOccurrenceAnnotations(labels, occurrence, model.UnitSettings(), view, &*projection);
                  detail::CollectOccurrenceGuides(occurrence, view, points, lines);
                }).has_value());
    // Guides are gathered over the whole walk and added afterwards as one item each for lines and
    // points, in the same grouping the frame uses.
    guides.AddInfiniteLines(lines);
    guides.AddPoints(points, 7.0f);
    return {std::move(labels), std::move(guides)};
  }
};

TEST_F(AnnotatedModel, SkippingBareSubtreesRecordsTheSameItems) {
  for (const bool hiddenObjects : {false, true}) {
    SCOPED_TRACE(hiddenObjects);
    // With hidden objects shown, the hidden group's text must appear in both results; otherwise it
    // must be missing from both.
    view.SetShowsHiddenObjects(hiddenObjects);
    const auto [labels, guides] = FullWalk();
    ASSERT_FALSE(labels.Items().empty());
    const drawing::FrameSnapshot frame = Frame();
    EXPECT_EQ(frame.label_items, labels.Items());
    const auto recordedLines = ItemsOf<viewport::OverlayLines>(frame.guide_items);
    ASSERT_EQ(recordedLines.size(), 1u);
    // The model's one guide is a line in the inner group, so comparing the lines covers all
    // guides.
    EXPECT_EQ(recordedLines[0].lines, ItemsOf<viewport::OverlayLines>(guides.Items())[0].lines);
  }
}

TEST_F(AnnotatedModel, TheWalkVisitsOnlyOccurrencesOnTheWayToSomethingToDraw) {
  FrameRecordingCache cache;
  const auto count = [&] {
    // The callback does nothing; the number of occurrences visited is the return value. A walk
    // without skipping would pass 200 bare instances on top.
    return detail::VisitAnnotatedOccurrences(cache, model, view, [](const model::ContextOccurrence&) {});
  };
  // Root, the noted group, two labelled instances, the outer and the inner group; the hidden
  // group only while hidden objects show.
  EXPECT_EQ(count(), 6u);
  view.SetShowsHiddenObjects(true);
  EXPECT_EQ(count(), 7u);
  // One build serves both walks: which definitions lead to something drawable does not depend on
  // what the view shows, so hiding is decided during the walk.
  EXPECT_EQ(cache.Kept().contextBuilds, 1u);
}

TEST_F(AnnotatedModel, TheKeptContextsFollowTheRevision) {
  FrameRecordingCache cache;
  const std::size_t before = Frame(&cache).label_items.size();
  // A text inside the bare definition shows on all its instances.
  Edit([&](model::ModelOperation& op) {
    // Finds the bare definition through the root's first instance. The definition was skipped
    // until now, so a kept answer about it would hide the new text on each of its instances.
    const model::ComponentDefinition bare = model.RootContext().Instances().front().Definition();
    ASSERT_TRUE(bare.Entities().AddText(op, "now", {0, 0, 0}, {0, 0, 0.5}, {}).has_value());
  });
  const drawing::FrameSnapshot after = Frame(&cache);
  EXPECT_EQ(cache.Kept().contextBuilds, 2u);
  // Greater rather than a fixed number: the instances reach up to z = 398, far outside what a
  // camera 10 units away sees, and labels outside the view are not recorded.
  EXPECT_GT(after.label_items.size(), before);
  const auto [labels, guides] = FullWalk();
  EXPECT_EQ(after.label_items, labels.Items());
}

// Labels kept across frames are appended as they were while nothing they depend on changed,
// and laid out again, equal to a fresh walk, after each change that moves or alters them.
TEST_F(AnnotatedModel, KeptLabelsAreLaidOutAgainAfterEachChangeThatAltersThem) {
  FrameRecordingCache cache;
  std::vector<viewport::OverlayItem> previous = Frame(&cache).label_items;
  ASSERT_FALSE(previous.empty());
  std::uint64_t builds = cache.Kept().labelBuilds;
  // For a step that altered nothing: the labels have to be equal, and the build counter must stand
  // still, which shows they were kept and not laid out again with the same result.
  const auto unchanged = [&](const char* step) {
    SCOPED_TRACE(step);
    const drawing::FrameSnapshot frame = Frame(&cache);
    EXPECT_EQ(cache.Kept().labelBuilds, builds);
    EXPECT_EQ(frame.label_items, previous);
  };
  // For a step that must alter the labels. The comparison with `previous` guards the test itself:
  // if a step had no visible effect, labels kept by mistake would still equal the fresh walk. The
  // new state then becomes the base for the next step, so the order of the steps matters.
  const auto changed = [&](const char* step) {
    SCOPED_TRACE(step);
    const drawing::FrameSnapshot frame = Frame(&cache);
    EXPECT_EQ(frame.label_items, FullWalk().first.Items());
    EXPECT_NE(frame.label_items, previous);
    EXPECT_GT(cache.Kept().labelBuilds, builds);
    builds = cache.Kept().labelBuilds;
    previous = frame.label_items;
  };
  unchanged("the same frame again");
  view.Camera() = model::Camera({1, -10, 0.5}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
  changed("the camera moved");
  unchanged("after the camera stopped");
  view.Camera().SetFieldOfView(40.0);
  changed("the field of view");
  view.SetSize({640, 480}, {640, 480}, 1.0f);
  changed("the view resized");
  Edit([&](model::ModelOperation& op) {
    // Goes through the root's own groups only, which is enough because the text with this content
    // lies directly inside one of them.
    for (const model::Group& group : model.RootContext().Groups()) {
      for (const model::Text& text : group.Definition().Entities().Texts()) {
        if (text.Content() == "in group") {
          ASSERT_TRUE(text.SetContent(op, "renamed").has_value());
        }
      }
    }
  });
  changed("a text changed");
  view.SetShowsHiddenObjects(true);
  changed("hidden objects show");
  view.SetShowsSectionPlanes(false);
  changed("section planes hidden");
  model::UnitSettings units = model.UnitSettings();
  // Relative to the present value, so the dimension's text gets a different number of decimals
  // whatever the default is.
  units.decimals = units.decimals + 2;
  Edit([&](model::ModelOperation& op) { ASSERT_TRUE(model.SetUnitSettings(op, units).has_value()); });
  changed("the units changed");
  // Takes back the units, the last operation on the model. The view's settings are not part of the
  // undo history, so hidden objects stay shown and section planes stay off.
  ASSERT_TRUE(model.Undo().has_value());
  changed("the units change undone");
  unchanged("after the undo");
}

// --- Many labels --------------------------------------------------------------------------------

// Enough texts and dimensions to be placed in ranges on several threads: the labels come in the
// walk's order (texts, then dimensions), each equal to the label placed alone; hidden ones are
// left out, or shown grey while hidden geometry shows. Runs of one length alternate with lengths
// that change each label, and texts of one content alternate between sizes.
TEST_F(FrameRecording, LabelsPlacedInRangesEqualEachLabelPlacedAlone) {
  constexpr int kDimensions = 9'000;
  constexpr int kTexts = 600;
  Edit([&](model::ModelOperation& op) {
    model::Entities rootContext = model.RootContext();
    for (int i = 0; i < kTexts; ++i) {
      model::TextStyle style;
      // The size alternates while most texts read "note", so a layout reused for equal content
      // alone would come out in the wrong size for every other one.
      style.size = i % 2 == 0 ? 12.0 : 30.0;
      auto text = rootContext.AddText(op, i % 5 == 0 ? "a longer note " + std::to_string(i) : "note",
                                      {0.01 * i, 0, 2}, {0, 0, i % 3 == 0 ? 0.5 : 0.0}, style);
      ASSERT_TRUE(text.has_value());
      // Hides numbers 0, 13, 26 and so on up to 598, which is 47 texts.
      if (i % 13 == 0) ASSERT_TRUE(text->SetHidden(op, true).has_value());
    }
    for (int i = 0; i < kDimensions; ++i) {
      const double x = 0.01 * i;
      // Every fourth dimension has a length of its own, for example 0.504 for i = 4; the three
      // between measure exactly 1. Reusing a label from a neighbour is thus right within a run and
      // wrong at its edges.
      const double length = i % 4 == 0 ? 0.5 + 0.001 * i : 1.0;
      auto dimension =
          rootContext.AddLinearDimension(op, {x, 0, 0}, {x + length, 0, 0}, {0, 0, i % 2 == 0 ? 0.5 : 0.0},
                                         i % 7 == 0 ? "<> wide" : "");
      ASSERT_TRUE(dimension.has_value());
      // Hides numbers 0, 11, 22 and so on up to 8998, which is 819 dimensions.
      if (i % 11 == 0) ASSERT_TRUE(dimension->SetHidden(op, true).has_value());
    }
  });
  for (const bool hiddenGeometry : {false, true}) {
    SCOPED_TRACE(hiddenGeometry ? "hidden geometry shown" : "hidden geometry not shown");
    view.SetShowsHiddenGeometry(hiddenGeometry);
    std::optional<model::ContextOccurrence> rootOccurrence;
    ASSERT_TRUE(model::VisitContextOccurrences(root, [&](const model::ContextOccurrence& occurrence) {
                  // The occurrence without steps is the root itself, which holds all the labels of
                  // this test.
                  if (occurrence.path.Steps().empty()) rootOccurrence = occurrence;
                }).has_value());
    ASSERT_TRUE(rootOccurrence.has_value());
    const model::Entities context = model.RootContext();
    const cgmath::Affine3<double> transformation = view.OccurrenceTransform(*rootOccurrence);
    std::vector<std::pair<std::uint64_t, scene::PlacedAnnotationLabel>> alone;
    const auto placeAlone = [&](const model::DrawingElement& element) {
      // The same visibility rule as in the view, applied one element at a time. Hidden elements
      // add no entry, so the positions in `alone` match those in the placed list.
      if (!viewport::detail::IsElementShown(view, element)) return;
      std::optional<scene::PlacedAnnotationLabel> label =
          scene::PlaceAnnotationLabel(element, transformation, model.UnitSettings());
      ASSERT_TRUE(label.has_value());
      alone.emplace_back(element.Id().GetValue(), *std::move(label));
    };
    // Texts first, then dimensions: the lists are compared by position, so this order is part of
    // what is tested.
    for (const model::Text& text : context.Texts()) placeAlone(text);
    for (const model::LinearDimension& dimension : context.Dimensions()) placeAlone(dimension);
    // The added ones stand for element 0, which the divisions do not count: 46 + 1 + 818 + 1 =
    // 866, leaving 8,734 of 9,600 labels. This holds as long as neither count is a multiple of its
    // divisor.
    const std::size_t hidden = kTexts / 13 + 1 + kDimensions / 11 + 1;
    ASSERT_EQ(alone.size(), hiddenGeometry ? kTexts + kDimensions : kTexts + kDimensions - hidden);

    std::vector<detail::PlacedAnnotation> placed;
    detail::PlaceOccurrenceAnnotations(placed, *rootOccurrence, model.UnitSettings(), view);
    ASSERT_EQ(placed.size(), alone.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& [id, expected] = alone[i];
      // Fatal, because after one missing or swapped label each later comparison would be against
      // the wrong element.
      ASSERT_EQ(placed[i].element, id);
      ASSERT_NE(placed[i].label, nullptr);
      const scene::PlacedAnnotationLabel& got = *placed[i].label;
      EXPECT_EQ(got.label.text, expected.label.text);
      EXPECT_EQ(got.label.size, expected.label.size);
      EXPECT_EQ(got.label.boxSize, expected.label.boxSize);
      EXPECT_EQ(got.label.boxOffset, expected.label.boxOffset);
      EXPECT_EQ(got.label.anchor.point, expected.label.anchor.point);
      EXPECT_EQ(got.label.glyphs, expected.label.glyphs);
      EXPECT_EQ(got.segments, expected.segments);
      EXPECT_EQ(got.arrowheads, expected.arrowheads);
      EXPECT_EQ(got.lineStart, expected.lineStart);
      EXPECT_EQ(got.lineEnd, expected.lineEnd);
    }
  }
}

// --- Labels across camera moves ----------------------------------------------------------------

// A row of 41 dimensions along x, two apart, from -40 to 40.
struct DimensionRow : FrameRecording {
  static constexpr int kCount = 41;

  DimensionRow() {
    Edit([&](model::ModelOperation& op) {
      for (int i = 0; i < kCount; ++i) {
        // 41 / 2 is 20 in integers, so i = 0 gives -40, i = 20 gives 0 and i = 40 gives 40. Each
        // dimension is 1 long, which leaves a gap of 1 before the next.
        const double x = 2.0 * (i - kCount / 2);
        ASSERT_TRUE(
            model.RootContext().AddLinearDimension(op, {x, 0, 0}, {x + 1, 0, 0}, {0, 0, 0.5}, "").has_value());
      }
    });
  }
};

// After each camera move the kept labels are recorded again from where they were placed,
// equal to a fresh recording; no text is placed again.
TEST_F(DimensionRow, LabelsAfterCameraMovesEqualAFreshRecording) {
  FrameRecordingCache cache;
  ASSERT_FALSE(Frame(&cache).label_items.empty());
  struct Step {
    const char* name;
    model::Camera camera;
  };
  const std::vector<Step> steps = {
      {"panned right", model::Camera({30, -10, 0}, {30, 0, 0}, {0, 0, 1}, true, 60.0)},
      {"orbited to look along the row", model::Camera({-60, -4, 3}, {0, 0, 0}, {0, 0, 1}, true, 60.0)},
      {"from behind the row", model::Camera({0, 10, 2}, {0, 0, 0}, {0, 0, 1}, true, 60.0)},
      {"parallel", model::Camera({5, -10, 2}, {5, 0, 0}, {0, 0, 1}, false, 60.0)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The cameras differ in what they put at risk: panning changes which labels are in view,
    // orbiting and looking from behind change the direction of the lines on screen, and the last
    // step switches to a parallel projection.
    view.Camera() = step.camera;
    const drawing::FrameSnapshot kept = Frame(&cache);
    EXPECT_EQ(kept.label_items, Frame().label_items);
  }
  view.SetSize({640, 480}, {640, 480}, 1.0f);
  EXPECT_EQ(Frame(&cache).label_items, Frame().label_items);
  // Placing turns each dimension into text and lines in world coordinates, which neither a camera
  // nor a view size alters, so the first frame's placement serves all the later ones.
  EXPECT_EQ(cache.Kept().placementBuilds, 1u);
  // One recording for the first frame, one for each of the four cameras and one for the new size:
  // six in all.
  EXPECT_EQ(cache.Kept().labelBuilds, steps.size() + 2);
}

// Frames that keep their labels share the kept list instead of copying it.
TEST_F(DimensionRow, KeptLabelsAreHandedToTheFrameWithoutACopy) {
  FrameRecordingCache cache;
  const drawing::FrameSnapshot one = Frame(&cache);
  const drawing::FrameSnapshot two = Frame(&cache);
  ASSERT_FALSE(one.label_items.empty());
  // The buffer's identity is compared and not just its content, since equal copies would hide the
  // cost this test is about.
  EXPECT_TRUE(one.label_items.SharesBufferWith(cache.Kept().labelItems));
  EXPECT_TRUE(two.label_items.SharesBufferWith(one.label_items));
  view.Camera() = model::Camera({1, -10, 0}, {1, 0, 0}, {0, 0, 1}, true, 60.0);
  const drawing::FrameSnapshot moved = Frame(&cache);
  // Two earlier frames still hold the old list, so the new recording has to go into a buffer of
  // its own; the next line shows that it left theirs alone.
  EXPECT_FALSE(moved.label_items.SharesBufferWith(one.label_items));
  EXPECT_EQ(one.label_items, two.label_items);
}

// After a camera move the labels are recorded into the last list's buffer once no frame reads
// it; a frame that still holds its list keeps it as it was.
TEST_F(DimensionRow, LabelsAreRecordedAgainIntoTheBufferNoFrameReads) {
  FrameRecordingCache cache;
  const drawing::FrameSnapshot held = Frame(&cache);
  ASSERT_FALSE(held.label_items.empty());
  // A real copy as a vector. Comparing `held` with another shared list could miss a write, because
  // both might refer to the same buffer.
  const std::vector<viewport::OverlayItem> heldItems = held.label_items;
  view.Camera() = model::Camera({1, -10, 0}, {1, 0, 0}, {0, 0, 1}, true, 60.0);
  // Used for comparing addresses only; the list it points into is never read through it after the
  // block.
  const viewport::OverlayItem* buffer = nullptr;
  {
    // The block ends this frame's share of its buffer. After that the cache is the remaining
    // holder, which is the condition for writing into the buffer again.
    const drawing::FrameSnapshot moved = Frame(&cache);
    EXPECT_FALSE(moved.label_items.SharesBufferWith(held.label_items));
    EXPECT_EQ(held.label_items, heldItems) << "the held frame's labels are not written";
    EXPECT_EQ(moved.label_items, Frame().label_items);
    buffer = moved.label_items.data();
  }
  view.Camera() = model::Camera({2, -10, 0}, {2, 0, 0}, {0, 0, 1}, true, 60.0);
  const drawing::FrameSnapshot again = Frame(&cache);
  // The same address shows that the buffer was reused, while `held`, still alive from the first
  // frame, keeps its own.
  EXPECT_EQ(again.label_items.data(), buffer);
  EXPECT_EQ(again.label_items, Frame().label_items);
  EXPECT_EQ(held.label_items, heldItems);
}

/// Whether segment a-b, in view pixels, meets the rectangle from the origin to `size`.
bool SegmentMeetsView(cgmath::Point2<float> a, cgmath::Point2<float> b, cgmath::Point2<float> size) {
  // Clips the segment's parameter range against the four sides in turn, in the manner of Liang and
  // Barsky. With a size of 800 x 600, (-100, 300) to (100, 300) enters at the left side at t = 100
  // / 200 = 0.5 and would leave at the right at 4.5, so the range 0.5 to 1 remains and the segment
  // meets the view.
  double t0 = 0.0;
  double t1 = 1.0;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const std::array<double, 4> p{-dx, dx, -dy, dy};
  const std::array<double, 4> q{a.x, size.x - a.x, a.y, size.y - a.y};
  for (int k = 0; k < 4; ++k) {
    // Parallel to this pair of sides: dividing would be by zero, so the position alone decides.
    // Such a segment is either outside for its whole length or not limited by this side.
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    // A negative p means the segment comes in across this side and raises the start of the range;
    // a positive one means it goes out and lowers the end.
    if (p[k] < 0.0) t0 = std::max(t0, t);
    if (p[k] > 0.0) t1 = std::min(t1, t);
  }
  return t0 <= t1;
}

/// Whether anything the items draw may reach the view: a world segment that meets it or does
/// not project, or a screen shape whose bounds meet it.
bool ReachesView(const std::vector<viewport::OverlayItem>& items, const viewport::detail::ViewProjection& projection) {
  // Errs on the side of reaching the view. The test uses it to prove that labels which were left
  // out had nothing to show, so a doubtful case must come out as true and not excuse the omission.
  const cgmath::Point2<float> size{static_cast<float>(projection.size.width), static_cast<float>(projection.size.height)};
  for (const viewport::OverlayPrimitive& lines : ItemsOf<viewport::OverlayPrimitive>(items)) {
    const std::vector<P3>& points = lines.points.Vector();
    // The points are the ends of separate segments, two by two, not a connected line.
    for (std::size_t k = 0; k + 1 < points.size(); k += 2) {
      const auto a = viewport::detail::ProjectPoint(projection, points[k]);
      const auto b = viewport::detail::ProjectPoint(projection, points[k + 1]);
      // An end that does not project, such as one behind the eye, gives no usable screen position,
      // so the segment counts as reaching the view without further calculation.
      if (!a.visible || !b.visible || SegmentMeetsView(a.screen, b.screen, size)) return true;
    }
  }
  for (const viewport::OverlayScreenPrimitive& shape : ItemsOf<viewport::OverlayScreenPrimitive>(items)) {
    const auto anchor = viewport::detail::ProjectPoint(projection, shape.anchor.point);
    // The bounds below are offsets from the anchor's place on screen. Without an anchor, or with
    // one that does not project, they cannot be placed and the shape counts as reaching the view.
    if (!shape.anchor.anchored || !anchor.visible) return true;
    const std::vector<cgmath::Point2<float>> points = viewport::ScreenPoints(shape);
    if (points.empty()) continue;
    float left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
    for (const cgmath::Point2<float>& q : points) {
      left = std::min(left, q.x);
      right = std::max(right, q.x);
      top = std::min(top, q.y);
      bottom = std::max(bottom, q.y);
    }
    // Overlap of the shape's bounding box with the view, where touching an edge is enough. A box
    // can overlap although the shape inside it does not, which again errs towards true.
    if (anchor.screen.x + right >= 0 && anchor.screen.x + left <= size.x && anchor.screen.y + bottom >= 0 &&
        anchor.screen.y + top <= size.y) {
      return true;
    }
  }
  return false;
}

// Labels wholly outside the view are left out of the frame; every label that reaches into it
// is recorded as it is alone, in order.
TEST_F(DimensionRow, LabelsOutsideTheViewAreLeftOutAndTheRestRecordedAsAlone) {
  // The frame is searched in this order, so it relies on the model listing the dimensions in the
  // order in which they are recorded.
  const std::vector<model::LinearDimension> dimensions = model.RootContext().Dimensions();
  ASSERT_EQ(dimensions.size(), static_cast<std::size_t>(kCount));
  struct Case {
    const char* name;
    model::Camera camera;
    // False merely drops the check that some labels are missing; the comparison of content and
    // order applies to all cases.
    bool leavesSomeOut;
  };
  const std::vector<Case> cases = {
      {"the middle of the row", model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0), true},
      {"panned right", model::Camera({30, -6, 0}, {30, 0, 0}, {0, 0, 1}, true, 60.0), true},
      {"along the row", model::Camera({-60, -4, 3}, {0, 0, 0}, {0, 0, 1}, true, 60.0), false},
      {"parallel", model::Camera({5, -10, 2}, {5, 0, 0}, {0, 0, 1}, false, 30.0), true},
      {"one dimension line crossing the view, its ends and text outside",
       model::Camera({0.1, -0.3, 0.5}, {0.1, 0, 0.5}, {0, 0, 1}, true, 40.0), true},
      {"from beside the row's end, some ends behind the eye",
       model::Camera({44, -0.5, 0.5}, {0, 0, 0.5}, {0, 0, 1}, true, 60.0), false},
  };
  // Shared by all cases, so a label left out for one camera must come back when a later camera
  // shows it.
  FrameRecordingCache cache;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.Camera() = c.camera;
    const auto projection = view.Projection();
    ASSERT_TRUE(projection.has_value());
    const std::vector<viewport::OverlayItem> frame = Frame(&cache).label_items.Vector();
    // Position in the frame up to which the items have been accounted for. Each dimension either
    // matches the items that start here and moves it on, or has to be shown to lie outside the
    // view.
    std::size_t at = 0;
    std::size_t kept = 0;
    for (const model::LinearDimension& dimension : dimensions) {
      // The dimensions lie directly in the root, so their transformation is the identity.
      const auto placed = scene::PlaceAnnotationLabel(dimension, cgmath::Affine3<double>::Identity(), model.UnitSettings());
      ASSERT_TRUE(placed.has_value());
      drawing::OverlayRecorder alone;
      scene::DrawPlacedLabel(alone, *placed, kDimension, *projection);
      const std::vector<viewport::OverlayItem>& items = alone.Items();
      // The length is checked first, so the comparison does not read past the end of the frame's
      // list.
      const bool recorded = at + items.size() <= frame.size() &&
                            std::equal(items.begin(), items.end(), frame.begin() + static_cast<std::ptrdiff_t>(at));
      if (recorded) {
        at += items.size();
        ++kept;
      } else {
        // No match at this position means the label was left out or recorded differently; both are
        // accepted only when nothing of it could reach the view.
        EXPECT_FALSE(ReachesView(items, *projection)) << "dimension " << dimension.Start().x;
      }
    }
    // All items are used up: the frame holds no leftovers, duplicates or labels out of order.
    EXPECT_EQ(at, frame.size());
    if (c.leavesSomeOut) EXPECT_LT(kept, dimensions.size());
  }
}

// An image of another shape records its own labels for its size, as a view of that size
// records them: a wider image shows labels beyond the view's sides. The labels placed for the
// view serve it, and the view's recorded labels stay as they were.
TEST_F(DimensionRow, AnImageOfAnotherShapeRecordsItsOwnLabels) {
  // A narrow view of the same height as the image asked for below, so the two differ in how far
  // they see to the sides and the image must contain more of the row.
  view.SetSize({300, 600}, {300, 600}, 1.0f);
  FrameRecordingCache cache;
  const drawing::FrameSnapshot window = Frame(&cache);
  const std::uint64_t builds = cache.Kept().labelBuilds;
  // The cache is passed along for the labels already placed in the world. What is recorded from
  // them belongs to the image and must not replace the view's own list, as the build count and the
  // shared buffer show below.
  const viewport::SharedList<viewport::OverlayItem> image = RecordLabelsForSize(model, view, {1200, 600}, &cache);
  EXPECT_EQ(cache.Kept().placementBuilds, 1u);
  EXPECT_EQ(cache.Kept().labelBuilds, builds);
  EXPECT_TRUE(Frame(&cache).label_items.SharesBufferWith(window.label_items));
  // The view takes on the image's size only now, to produce the reference through a frame recorded
  // without the cache.
  view.SetSize({1200, 600}, {1200, 600}, 1.0f);
  EXPECT_EQ(image, Frame().label_items);
  EXPECT_GT(image.size(), window.label_items.size());
}

// Labels inside a component that faces the camera turn with it: after a camera move they
// equal a fresh recording.
TEST_F(FrameRecording, LabelsInAComponentFacingTheCameraFollowEachCameraMove) {
  Edit([&](model::ModelOperation& op) {
    model::Entities rootContext = model.RootContext();
    ASSERT_TRUE(rootContext.AddEdge(op, {2, 0, 0}, {4, 0, 0}, std::nullopt, model::FaceFill{}).has_value());
    // At this moment the root holds just what the edge call created, so taking all its elements
    // makes the component from that alone; the labels are added to the definition afterwards.
    auto sign = rootContext.AddComponent(op, rootContext.Elements(), "Sign");
    ASSERT_TRUE(sign.has_value()) << sign.error().message;
    ASSERT_TRUE(sign->Definition().SetFacingCamera(op, true).has_value());
    // Off the component's origin, so that turning it moves them.
    model::Entities inside = sign->Definition().Entities();
    ASSERT_TRUE(inside.AddLinearDimension(op, {2, 0, 0}, {4, 0, 0}, {0, 0, 0.5}, "").has_value());
    ASSERT_TRUE(inside.AddText(op, "sign", {3, 0, 1}, {0, 0, 0.5}, {}).has_value());
  });
  FrameRecordingCache cache;
  ASSERT_FALSE(Frame(&cache).label_items.empty());
  for (const double angle : {0.5, 1.2, 2.0}) {
    SCOPED_TRACE(angle);
    // Moves the camera on a circle of radius 10 at height 1; 0.5 puts it at about (4.79, -8.78,
    // 1). The component turns with each step, so here a camera move changes where the labels lie
    // in the world, and placements kept from the last camera would be wrong.
    view.Camera() = model::Camera({10 * std::sin(angle), -10 * std::cos(angle), 1}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
    const drawing::FrameSnapshot kept = Frame(&cache);
    EXPECT_EQ(kept.label_items, Frame().label_items);
  }
}

// --- Labels placed again after changes ----------------------------------------------------------

// A row of dimensions in the root, one of them on a layer, a group holding a dimension and a
// text, and an edge with a dimension along it. The cache is told of each change as the session
// tells it.
struct ChangedLabels : FrameRecording {
  static constexpr int kRow = 30;
  // Handles to the elements that the steps change one by one. Each step uses an index of its own,
  // so that it acts on a label no earlier step has moved or hidden.
  std::vector<model::LinearDimension> row;
  model::Group group;
  model::Layer layer;
  std::vector<model::DrawingElement> edge;
  FrameRecordingCache cache;

  ChangedLabels() {
    Edit([&](model::ModelOperation& op) {
      model::Entities rootContext = model.RootContext();
      for (int i = 0; i < kRow; ++i) {
        // 30 / 2 is 15, so the row starts at x = -15 and ends at x = 14.
        const double x = i - kRow / 2;
        auto dimension = rootContext.AddLinearDimension(op, {x, 0, 0}, {x + 0.5, 0, 0}, {0, 0, 0.5}, "");
        ASSERT_TRUE(dimension.has_value());
        row.push_back(*dimension);
      }
      auto created = model.CreateLayer(op, "notes", {0.5f, 0.5f, 0.5f, 1.0f});
      ASSERT_TRUE(created.has_value());
      layer = *created;
      // The one label on this layer, so switching the layer off takes away a single label of the
      // row.
      ASSERT_TRUE(row[5].SetLayer(op, layer).has_value());
      group = AddGroup(op, rootContext, {0, 0, 3});
      model::Entities inside = group.Definition().Entities();
      ASSERT_TRUE(inside.AddLinearDimension(op, {0, 0, 0}, {2, 0, 0}, {0, 0, 0.5}, "<> wide").has_value());
      ASSERT_TRUE(inside.AddText(op, "in group", {1, 0, 0}, {0, 0, 1}, {}).has_value());
      auto line = rootContext.AddEdge(op, {0, 0, -3}, {2, 0, -3}, std::nullopt, {});
      ASSERT_TRUE(line.has_value());
      edge.assign(line->edges.begin(), line->edges.end());
      // Measures between the ends of the edge above it. When the edge moves later, this dimension
      // follows although the operation names just the edge.
      ASSERT_TRUE(rootContext.AddLinearDimension(op, {0, 0, -3}, {2, 0, -3}, {0, 0, -0.5}, "").has_value());
    });
    (void)model.TakeChanges();
  }

  // Takes the changes gathered since the last call and passes them to the cache. It belongs after
  // an edit and before the next frame; without a change to take, the assertion fails.
  void Note() {
    std::optional<model::ModelChangeSet> changes = model.TakeChanges();
    ASSERT_TRUE(changes.has_value());
    NoteLabelChanges(cache, model, *changes);
  }

  /// Moves the root's elements by `offset` in one operation.
  void Move(std::vector<model::DrawingElement> elements, const V3& offset) {
    Edit([&](model::ModelOperation& op) {
      ASSERT_TRUE(
          model.RootContext().TransformEntities(op, elements, cgmath::Affine3<double>::Translation(offset)).has_value());
    });
  }
};

// After each change the labels equal a fresh placement, and only the labels of what the change
// wrote are placed again: the others are kept from before.
TEST_F(ChangedLabels, LabelsAfterEachChangeEqualAFreshPlacementPlacingOnlyWhatChanged) {
  std::optional<model::LinearDimension> added;
  struct Step {
    const char* name;
    std::function<void()> change;
    /// Labels placed again; none: every shown label.
    std::optional<std::uint64_t> placed;
  };
  const std::vector<Step> steps = {
      {"one dimension moved", [&] { Move({row[3]}, {0, 1, 0}); }, 1},
      {"one dimension erased",
       [&] {
         Edit([&](model::ModelOperation& op) {
           // Taking a label away places nothing: the others are kept, hence the expected 0.
           const std::vector<model::DrawingElement> erased{row[7]};
           ASSERT_TRUE(model.RootContext().EraseElements(op, erased).has_value());
         });
       },
       0},
      {"one dimension added",
       [&] {
         Edit([&](model::ModelOperation& op) {
           auto dimension = model.RootContext().AddLinearDimension(op, {0, 2, 1}, {1, 2, 1}, {0, 0, 0.5}, "new");
           ASSERT_TRUE(dimension.has_value());
           added = *dimension;
         });
       },
       1},
      {"the addition undone", [&] { ASSERT_TRUE(model.Undo().has_value()); }, 0},
      {"the addition redone", [&] { ASSERT_TRUE(model.Redo().has_value()); }, 1},
      {"a dimension's text set",
       [&] {
         Edit([&](model::ModelOperation& op) { ASSERT_TRUE(row[9].SetText(op, "<> set").has_value()); });
       },
       1},
      {"a dimension hidden",
       [&] {
         // Hiding works like erasing for the labels: one drops out of the list, and no other is
         // touched.
         Edit([&](model::ModelOperation& op) { ASSERT_TRUE(row[11].SetHidden(op, true).has_value()); });
       },
       0},
      {"the group moved, its labels with it", [&] { Move({group}, {1, 0, 0}); }, 2},
      {"the group's text changed",
       [&] {
         Edit([&](model::ModelOperation& op) {
           // One label is placed, although the group also holds a dimension. Moving the whole
           // group in the step before cost two, because both labels changed their place in the
           // world.
           ASSERT_TRUE(group.Definition().Entities().Texts().front().SetContent(op, "renamed").has_value());
         });
       },
       1},
      {"a text made a component, walked before the group",
       [&] {
         Edit([&](model::ModelOperation& op) {
           model::Entities rootContext = model.RootContext();
           // Created in the root and moved into a component within one operation. The new instance
           // is walked before the group, so the group's kept labels move to a later place in the
           // order and must still be found without being placed again.
           auto text = rootContext.AddText(op, "sign", {2, 0, 2}, {0, 0, 0.5}, {});
           ASSERT_TRUE(text.has_value());
           const std::vector<model::DrawingElement> elements{*text};
           ASSERT_TRUE(rootContext.AddComponent(op, elements, "Sign").has_value());
         });
       },
       1},
      {"the component hidden, the group walked where it was",
       [&] {
         Edit([&](model::ModelOperation& op) {
           // Removes the occurrence that stood before the group, so the group's kept labels move
           // back to their earlier place and nothing is placed.
           ASSERT_TRUE(model.RootContext().Instances().front().SetHidden(op, true).has_value());
         });
       },
       0},
      {"the edge moved, the dimension along it following", [&] { Move(edge, {0, 0, -1}); }, 1},
      {"the layer hidden",
       [&] {
         // A layer can hold elements anywhere in the model, and a change to it names none of them.
         // All shown labels are therefore placed again, although a single one is on this layer.
         Edit([&](model::ModelOperation& op) { ASSERT_TRUE(layer.SetVisible(op, false).has_value()); });
       },
       std::nullopt},
      {"the layer shown again", [&] { ASSERT_TRUE(model.Undo().has_value()); }, std::nullopt},
  };
  // Fills the cache before the first change. Without this placement to follow on from, the first
  // step would place every label and miss its expected count of 1.
  ASSERT_EQ(Frame(&cache).label_items, Frame().label_items);
  // The steps build on each other and cannot be reordered freely: each undo takes back the step
  // before it, and the component hidden later is the one made earlier.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    Note();
    // Read after the change has been noted and just before the frame, so the difference below
    // counts the labels placed by this frame. The reference frame uses no cache and does not add
    // to it.
    const std::uint64_t before = cache.Kept().labelsPlaced;
    const drawing::FrameSnapshot frame = Frame(&cache);
    EXPECT_EQ(frame.label_items, Frame().label_items);
    std::uint64_t shown = 0;
    for (const detail::PlacedOccurrence& occurrence : cache.Kept().placed) shown += occurrence.placed.size();
    // Where no number is given, the count must equal all labels now shown, added up over the kept
    // occurrences.
    EXPECT_EQ(cache.Kept().labelsPlaced - before, step.placed.value_or(shown));
  }
}

// Changes the cache was not told of, or that do not follow on from its placement, place every
// label again.
TEST_F(ChangedLabels, ChangesNotFollowingOnFromThePlacementPlaceEveryLabel) {
  // The first frame gives the cache a placement, without which placing every label below would
  // prove nothing.
  ASSERT_FALSE(Frame(&cache).label_items.empty());
  const auto everyLabelPlaced = [&](const char* name) {
    SCOPED_TRACE(name);
    const std::uint64_t before = cache.Kept().labelsPlaced;
    const drawing::FrameSnapshot frame = Frame(&cache);
    EXPECT_EQ(frame.label_items, Frame().label_items);
    std::uint64_t shown = 0;
    for (const detail::PlacedOccurrence& occurrence : cache.Kept().placed) shown += occurrence.placed.size();
    // The labels would be right even if too few had been placed by luck, so the count is compared
    // with all the labels now shown.
    EXPECT_EQ(cache.Kept().labelsPlaced - before, shown);
  };
  Move({row[1]}, {0, 1, 0});
  everyLabelPlaced("a change it was not told of");
  // These changes are taken from the model and dropped, so the next set begins after this move.
  // The cache hears about row[4] but its placement dates from before row[2] moved; trusting that
  // set would leave row[2]'s label at its old place.
  Move({row[2]}, {0, 1, 0});
  (void)model.TakeChanges();
  Move({row[4]}, {0, 1, 0});
  Note();
  everyLabelPlaced("a change after one it was not told of");
  Move({row[6]}, {0, 1, 0});
  Note();
  // The noted change fits the placement, but the labels were also placed under another setting.
  // The change set says nothing about labels that become visible through the view, so it is not
  // enough to go by.
  view.SetShowsHiddenGeometry(true);
  everyLabelPlaced("a change with the view's settings changed too");
  model::UnitSettings units = model.UnitSettings();
  // The number of decimals enters the text of measured lengths throughout the model, without any
  // single dimension being written.
  units.decimals = units.decimals + 1;
  Edit([&](model::ModelOperation& op) { ASSERT_TRUE(model.SetUnitSettings(op, units).has_value()); });
  Note();
  everyLabelPlaced("the units changed");
}

}  // namespace
}  // namespace application
