// The session's plugin services: plugin tools in the tool registry and their event queue,
// states handed back to the tools, the plugins' drawings in the frame and the view, the
// selected plugin items, and the deletions and selection commands that act on them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "application/DocumentSession.h"
#include "application/PluginServices.h"
#include "application/support/SessionFixture.h"
#include "application/support/SessionTesting.h"
#include "application/support/ViewportInputs.h"
#include "document/ExternalTool.h"
#include "render/ImageBitmap.h"

namespace application {
namespace {

using Kind = plugincontract::PluginToolEventKind;
using Drawing = std::shared_ptr<const plugincontract::PluginViewport>;

// Plugin ids start at 1000, so this built-in id cannot be mistaken for one. The tests expect the
// session to fall back to it whenever the active plugin tool goes away.
constexpr tools::ToolId kSelect = 3;

// Reduces a run to its kinds in queue order. Comparing the whole list makes a missing, extra or
// reordered event fail; positions and reasons are checked separately.
std::vector<Kind> KindsOf(const PluginToolInput& input) {
  std::vector<Kind> kinds;
  for (const plugincontract::PluginToolEvent& event : input.events) kinds.push_back(event.kind);
  return kinds;
}

// The item is a unit segment along x with a point at its start: x = 2 gives a segment from (2,0,0)
// to (3,0,0). Callers step x by two, so items differ in geometry and do not touch. The id is the
// bare one, without its plugin, unless a test writes straight into the view.
plugincontract::PluginPickable Item(std::string id, double x) {
  return {std::move(id), {{x, 0, 0}, {x + 1, 0, 0}}, {{x, 0, 0}}};
}

/// A drawing of `items` with one screen line and one snap point.
Drawing DrawingOf(std::vector<plugincontract::PluginPickable> items, std::string snapLabel = "snap") {
  // Every call makes a new object, even for equal content. A test that has to show the same
  // drawing twice must keep the returned pointer.
  auto drawing = std::make_shared<plugincontract::PluginViewport>();
  plugincontract::PluginToolShape line;
  line.points = {{1, 1, 0}, {20, 20, 0}};
  // Marks the points as screen coordinates. The frame test looks for them as the 2D points (1,1)
  // and (20,20) of a screen primitive, with z gone.
  line.screen = true;
  drawing->shapes.push_back(line);
  plugincontract::PluginSnap snap;
  snap.label = std::move(snapLabel);
  drawing->snaps.push_back(snap);
  drawing->items = std::move(items);
  return drawing;
}

// Keeps the view's order, so comparisons with the result also check the order in which drawings
// and items were taken over.
std::vector<std::string> PickableNames(const viewport::View& view) {
  std::vector<std::string> names;
  for (const plugincontract::PluginPickable& item : view.PluginPickables()) names.push_back(item.id);
  return names;
}

// The name an item carries in the view: plugin and item joined by the 0x1F separator. Two plugins
// can therefore both draw an item "a".
std::string Name(const std::string& plugin, const std::string& item) { return PluginItemName(plugin, item); }

// Drives the session through the calls a host would make, while DocumentSessionTesting is used to
// look inside it or to set up states those calls do not reach directly.
class PluginServices : public SessionFixture {
 protected:
  // A failure is reported with EXPECT, because ASSERT cannot be used in a function that returns a
  // value. The test then goes on with id 0.
  tools::ToolId Register(std::string plugin, std::string tool) {
    auto id = session.RegisterPluginTool(std::move(plugin), std::move(tool), "Plugin tool", false);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }

  // A failed ASSERT leaves only this helper; the calling test keeps running with the earlier tool
  // active.
  void Activate(tools::ToolId id) { ASSERT_TRUE(session.Host().ActivateTool(id).has_value()); }

  void Move(float x, float y) {
    session.HandleViewportInput(testing::Pointer(ViewportInputKind::MouseMove, x, y), 0, kWidth, kHeight, 1.0f);
  }

  // The list is the full set of drawings, not an addition: a plugin left out of the next call
  // loses its items. Each entry holds the plugin, its generation and its drawing, which may be
  // null.
  void Show(std::vector<PluginViewportOutput> outputs) { session.SetPluginViewports(outputs); }
};

// ---- Plugin tools ------------------------------------------------------------------------------

TEST_F(PluginServices, PluginToolIdsStartAt1000AndAFailedRegistrationUsesItsIdUp) {
  // Takes the third id in advance, so that the third registration below collides with it.
  ASSERT_TRUE(DocumentSessionTesting::Occupy(session, 1002));
  EXPECT_EQ(Register("p", "first"), 1000u);
  EXPECT_EQ(Register("p", "second"), 1001u);

  // The counter stands at 1002 here. The refusal still moves it on, which is why the next tool
  // gets 1003; a counter that stayed put would run into the same taken id on every later attempt.
  const auto refused = session.RegisterPluginTool("p", "third", "Third", true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, document::DocumentErrorCode::kInvalidArgument);
  EXPECT_EQ(refused.error().message, "tool ID is already registered");
  EXPECT_EQ(DocumentSessionTesting::PluginTool(session, 1002), nullptr);

  EXPECT_EQ(Register("p", "fourth"), 1003u);
  const PluginToolAdapter* second = DocumentSessionTesting::PluginTool(session, 1001);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->PluginId(), "p");
  EXPECT_EQ(second->ToolId(), "second");
  Activate(1001);
  EXPECT_EQ(session.ActiveToolId(), 1001u);
  EXPECT_EQ(session.CurrentToolId(), 1001u);
  EXPECT_EQ(DocumentSession::DefaultToolId(), kSelect);
}

// Covers both ways an id can be no plugin tool: 3 belongs to a built-in tool and 4242 was not
// handed out. Neither may disturb the active tool or its queued events.
TEST_F(PluginServices, UnregisteringAnUnknownIdDoesNothing) {
  const tools::ToolId a = Register("p", "a");
  Activate(a);
  session.UnregisterPluginTool(kSelect);
  session.UnregisterPluginTool(4242);
  EXPECT_EQ(session.ActiveToolId(), a);
  const std::vector<PluginToolInput> inputs = session.TakePluginToolInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(KindsOf(inputs[0]), (std::vector<Kind>{Kind::Activate}));
}

TEST_F(PluginServices, UnregisteringTheActivePluginToolSelectsSelectAndDropsOnlyItsEvents) {
  // Two tools of one plugin: only the tool id tells their events apart.
  const tools::ToolId a = Register("p", "a");
  const tools::ToolId b = Register("p", "b");
  Activate(b);
  // Switching from b to a first sends b a Cancel with the reason "reselected" and a Deactivate.
  // The queue then holds three events for b followed by those for a, and only b's may survive the
  // unregistering.
  Activate(a);
  Move(10, 10);
  session.UnregisterPluginTool(a);

  EXPECT_EQ(session.ActiveToolId(), kSelect);
  EXPECT_EQ(DocumentSessionTesting::PluginTool(session, a), nullptr);
  const std::vector<PluginToolInput> inputs = session.TakePluginToolInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].pluginId, "p");
  EXPECT_EQ(inputs[0].toolId, "b");
  EXPECT_EQ(KindsOf(inputs[0]), (std::vector<Kind>{Kind::Activate, Kind::Cancel, Kind::Deactivate}));
  EXPECT_EQ(inputs[0].events[1].reason, "reselected");
  // Unregistered twice: the second time it is unknown.
  session.UnregisterPluginTool(a);
  EXPECT_TRUE(session.TakePluginToolInputs().empty());
}

TEST_F(PluginServices, EventsAreHandedOutPerRunOfOneTool) {
  // Two plugins' tools with the same tool id.
  DocumentSessionTesting::QueueToolEvent(session, "p", "t", Kind::Activate);
  DocumentSessionTesting::QueueToolEvent(session, "p", "t", Kind::Move);
  DocumentSessionTesting::QueueToolEvent(session, "q", "t", Kind::Down);
  DocumentSessionTesting::QueueToolEvent(session, "p", "t", Kind::Up);

  // The queue p, p, q, p comes out as three runs, not two: p's last event is not joined to its
  // first ones. Joining them would lose the fact that q's Down came before p's Up.
  const std::vector<PluginToolInput> inputs = session.TakePluginToolInputs();
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(inputs[0].pluginId, "p");
  EXPECT_EQ(KindsOf(inputs[0]), (std::vector<Kind>{Kind::Activate, Kind::Move}));
  EXPECT_EQ(inputs[1].pluginId, "q");
  EXPECT_EQ(KindsOf(inputs[1]), (std::vector<Kind>{Kind::Down}));
  EXPECT_EQ(inputs[2].pluginId, "p");
  EXPECT_EQ(KindsOf(inputs[2]), (std::vector<Kind>{Kind::Up}));
  EXPECT_TRUE(session.TakePluginToolInputs().empty());
}

TEST_F(PluginServices, ToolInputReachesTheQueueThroughTheRegistry) {
  const tools::ToolId a = Register("p", "t");
  const tools::ToolId b = Register("q", "t");
  Activate(a);
  Move(10, 20);
  Move(30, 40);  // merged into the latest move
  // Leaving a appends Cancel and Deactivate to its run before b's Activate. Both tools are called
  // "t", so the run can only end here because the plugin differs.
  Activate(b);

  const std::vector<PluginToolInput> inputs = session.TakePluginToolInputs();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].pluginId, "p");
  EXPECT_EQ(KindsOf(inputs[0]), (std::vector<Kind>{Kind::Activate, Kind::Move, Kind::Cancel, Kind::Deactivate}));
  // The merged move carries the later position, (30,40); the first one, (10,20), is not handed
  // out.
  EXPECT_EQ(inputs[0].events[1].x, 30.0f);
  EXPECT_EQ(inputs[0].events[1].y, 40.0f);
  EXPECT_EQ(inputs[1].pluginId, "q");
  EXPECT_EQ(KindsOf(inputs[1]), (std::vector<Kind>{Kind::Activate}));
}

TEST_F(PluginServices, AStateReachesOnlyTheToolItNames) {
  const tools::ToolId a = Register("p", "a");
  const tools::ToolId b = Register("p", "b");
  session.UnregisterPluginTool(a);

  plugincontract::PluginToolState gone;
  gone.status = "for the tool that is gone";
  // The tool is no longer registered, so the state is dropped without an error. Its plugin still
  // has b, which must not receive it instead.
  session.ApplyPluginToolState("p", "a", gone);
  const PluginToolAdapter* kept = DocumentSessionTesting::PluginTool(session, b);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->State().status, "");

  plugincontract::PluginToolState state;
  state.status = "Pick a point";
  state.measurement = "12 m";
  session.ApplyPluginToolState("p", "b", state);
  // The state was applied while b was inactive. It is kept across the activation, and the
  // session's status and value texts then come from it.
  Activate(b);
  EXPECT_EQ(session.ToolStatusText(), "Pick a point");
  EXPECT_EQ(session.ToolValueText(), "12 m");
}

// ---- Images ------------------------------------------------------------------------------------

struct ImageCase {
  const char* name;
  // Whether an image callback is installed on the session at all.
  bool resolver;
  // Whether the callback returns a bitmap or null. It must be false when there is no resolver,
  // since ExpectResolved expects the found bitmap whenever it is true.
  bool answers;
};

class PluginImages : public PluginServices, public ::testing::WithParamInterface<ImageCase> {
 protected:
  // The two bitmaps are equally empty and are told apart by pointer. The fixture has to own them:
  // shapes refer to a bitmap weakly, so without an owner lock() would give null and the checks
  // would mean nothing.
  std::shared_ptr<const drawing::ImageBitmap> stale = std::make_shared<drawing::ImageBitmap>();
  std::shared_ptr<const drawing::ImageBitmap> found = std::make_shared<drawing::ImageBitmap>();
  // Each question put to the callback, as plugin and image name, in order. Strings are stored
  // because the views passed in need not outlive the call.
  std::vector<std::pair<std::string, std::string>> asked;

  void SetUp() override {
    PluginServices::SetUp();
    if (!GetParam().resolver) return;
    session.SetPluginCallback([this](std::string_view plugin, std::string_view image) {
      asked.emplace_back(plugin, image);
      return GetParam().answers ? found : nullptr;
    });
  }

  /// A text shape and an image shape still holding a stale bitmap.
  std::vector<plugincontract::PluginToolShape> Shapes() const {
    // The text shape also names an image and holds a bitmap, so that only its kind can keep it
    // from being resolved.
    plugincontract::PluginToolShape text;
    text.kind = plugincontract::PluginShapeKind::Text;
    text.image = "not an image";
    text.imageData = stale;
    plugincontract::PluginToolShape image;
    image.kind = plugincontract::PluginShapeKind::Image;
    image.image = "logo";
    image.imageData = stale;
    return {text, image};
  }

  // Shared by the tool state and drawing tests; `plugin` is the one the callback must have been
  // asked for.
  void ExpectResolved(const std::vector<plugincontract::PluginToolShape>& shapes, const std::string& plugin) {
    ASSERT_EQ(shapes.size(), 2u);
    // Only image shapes are resolved.
    EXPECT_EQ(shapes[0].imageData.lock(), stale);
    // With no resolver or a null answer the stale bitmap must be cleared, not kept: the weak
    // reference then locks to null.
    EXPECT_EQ(shapes[1].imageData.lock(), GetParam().answers ? found : nullptr);
    if (GetParam().resolver) {
      // Exactly one question: none for the text shape, and no second one for the image.
      EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{plugin, "logo"}}));
    }
  }
};

TEST_P(PluginImages, ToolStateImagesComeFromTheResolver) {
  const tools::ToolId id = Register("p", "t");
  plugincontract::PluginToolState state;
  state.shapes = Shapes();
  session.ApplyPluginToolState("p", "t", std::move(state));
  ExpectResolved(DocumentSessionTesting::PluginTool(session, id)->State().shapes, "p");
}

TEST_P(PluginImages, DrawingImagesComeFromTheResolver) {
  auto drawing = std::make_shared<plugincontract::PluginViewport>();
  drawing->shapes = Shapes();
  // No tool is registered for "q": drawings are resolved for the plugin named in the output,
  // independent of the tool registry.
  Show({{"q", 1, drawing}});
  const std::span<const plugincontract::PluginToolShape> shapes = session.PluginToolShapes();
  ExpectResolved({shapes.begin(), shapes.end()}, "q");
  // The drawing itself stays as the plugin made it.
  EXPECT_EQ(drawing->shapes[1].imageData.lock(), stale);
}

// Runs each image test once per case. The case name becomes part of the test name, so it may hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Resolvers, PluginImages,
                         ::testing::Values(ImageCase{"NoResolver", false, false},
                                           ImageCase{"AnswersNothing", true, false},
                                           ImageCase{"AnswersAnImage", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Drawings ----------------------------------------------------------------------------------

TEST_F(PluginServices, DrawingsNameTheirItemsAndGoIntoTheFrame) {
  // The null drawing in the middle adds no items, snaps or shapes and leaves the order of its
  // neighbours alone. Both "p" and "q" draw an "a", which only the qualified names keep apart.
  Show({{"p", 3, DrawingOf({Item("a", 0), Item("b", 2)}, "p snap")},
        {"empty", 4, nullptr},
        {"q", 5, DrawingOf({Item("a", 4)}, "q snap")}});

  EXPECT_EQ(PickableNames(session.View()), (std::vector<std::string>{Name("p", "a"), Name("p", "b"), Name("q", "a")}));
  // Only the id is rewritten on the way into the view; the geometry used for picking stays as
  // drawn.
  EXPECT_EQ(session.View().PluginPickables()[2].segments, Item("a", 4).segments);
  EXPECT_EQ(session.View().PluginPickables()[2].points, Item("a", 4).points);
  ASSERT_EQ(session.View().PluginSnaps().size(), 2u);
  EXPECT_EQ(session.View().PluginSnaps()[0].label, "p snap");
  EXPECT_EQ(session.View().PluginSnaps()[1].label, "q snap");
  ASSERT_EQ(session.PluginToolShapes().size(), 2u);

  // Both screen lines are in the frame's overlay, in drawing order.
  const drawing::FrameSnapshot frame = session.BuildFrameSnapshot();
  std::size_t lines = 0;
  for (const viewport::OverlayItem& item : frame.view_items) {
    const auto* screen = std::get_if<viewport::OverlayScreenPrimitive>(&item);
    // The overlay may hold other items too, so the lines are counted by type and exact points
    // instead of by the list's size.
    if (screen != nullptr && screen->points == std::vector<cgmath::Point2<float>>{{1, 1}, {20, 20}}) ++lines;
  }
  EXPECT_EQ(lines, 2u);
}

TEST_F(PluginServices, TheSameDrawingsAgainLeaveTheViewAloneAndAChangedOneRebuildsIt) {
  const Drawing p = DrawingOf({Item("a", 0), Item("b", 2)});
  const Drawing q = DrawingOf({Item("c", 4)});
  Show({{"p", 1, p}, {"q", 1, q}});
  session.View().SetSelectedPickables({Name("p", "b")});
  // Marks in the view that only a rebuild replaces.
  session.View().SetPluginPickables({Item("marker", 9)});
  session.View().SetPluginSnaps({});
  session.View().SetSelectedPickables({"marker"});

  // The generations differ but the drawing objects are the same ones. Objects decide whether the
  // view is rebuilt, so the marks must survive.
  Show({{"p", 2, p}, {"q", 2, q}});
  EXPECT_EQ(PickableNames(session.View()), (std::vector<std::string>{"marker"}));
  EXPECT_EQ(session.View().SelectedPickables(), (std::vector<std::string>{"marker"}));
  EXPECT_TRUE(session.View().PluginSnaps().empty());
  // The shapes and generations are taken every time.
  EXPECT_EQ(session.PluginToolShapes().size(), 2u);

  struct Change {
    const char* name;
    std::vector<PluginViewportOutput> outputs;
    std::vector<std::string> names;
  };
  const Drawing changed = DrawingOf({Item("a", 0)});
  // The rows build on each other: each is a change only against the row before it. The last two
  // show that a null drawing counts as part of the set, since adding or removing it rebuilds the
  // view although the names stay the same.
  const std::vector<Change> changes{
      {"one drawing fewer", {{"p", 2, p}}, {Name("p", "a"), Name("p", "b")}},
      {"a new drawing object", {{"p", 2, changed}}, {Name("p", "a")}},
      {"a null drawing more", {{"p", 2, changed}, {"q", 2, nullptr}}, {Name("p", "a")}},
      {"the null drawing gone", {{"p", 2, changed}}, {Name("p", "a")}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // Planted again for every row. If the session skipped the rebuild, the view would still answer
    // "marker" instead of the expected names.
    session.View().SetPluginPickables({Item("marker", 9)});
    Show(change.outputs);
    EXPECT_EQ(PickableNames(session.View()), change.names);
  }
}

TEST_F(PluginServices, ARebuildKeepsTheSelectionOfItemsThatStay) {
  Show({{"p", 1, DrawingOf({Item("a", 0), Item("b", 2)})}});
  session.View().SetSelectedPickables({Name("p", "b"), Name("p", "a")});
  // Selection is matched by name, not by drawing object: "b" is in both drawings and stays
  // selected, "a" is gone and drops out, and the new "c" does not become selected.
  Show({{"p", 1, DrawingOf({Item("b", 2), Item("c", 4)})}});
  EXPECT_EQ(session.View().SelectedPickables(), (std::vector<std::string>{Name("p", "b")}));
}

// ---- Selected items, deletions and selection commands ---------------------------------------

TEST(PluginItemNames, SplitAtTheFirstSeparator) {
  struct Case {
    std::string name;
    std::string plugin;
    std::string item;
  };
  // The literals are broken after \x1F because a hex escape takes in every hex digit that follows:
  // "\x1Fa" would be read as one character, 0x1FA. The rows also fix the edge cases: later
  // separators belong to the item, either side may be empty, and a name without a separator is
  // returned as both plugin and item.
  const std::vector<Case> cases{
      {"p\x1F"
       "a",
       "p", "a"},
      {"p\x1F"
       "a\x1F"
       "b",
       "p",
       "a\x1F"
       "b"},
      {"\x1F"
       "a",
       "", "a"},
      {"p\x1F", "p", ""},
      {"plain", "plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitPluginItemName(c.name), std::make_pair(c.plugin, c.item)) << c.name;
  }
  EXPECT_EQ(PluginItemName("p", "a"), std::string("p\x1F"
                                                  "a"));
}

TEST_F(PluginServices, SelectedPluginItemsSplitEachNameAtItsFirstSeparator) {
  Show({{"p", 1,
         DrawingOf({Item("a\x1F"
                         "b",
                         0),
                    Item("c", 2)})},
        {"q", 1, DrawingOf({Item("d", 4)})}});
  // Selected in the opposite order to the drawings. The references must follow the selection, and
  // the item id must keep its own separator.
  session.View().SetSelectedPickables({Name("q", "d"), Name("p",
                                                            "a\x1F"
                                                            "b")});
  EXPECT_EQ(session.SelectedPluginItems(), (std::vector<PluginItemRef>{{"q", "d"},
                                                                       {"p",
                                                                        "a\x1F"
                                                                        "b"}}));
}

TEST_F(PluginServices, DeletingOnlyPluginItemsQueuesThemWithTheirGenerationAndMakesNoModelStep) {
  // Gives the model some content and history, so that a deletion wrongly reaching it has something
  // to change.
  AddEdge({0, 0, 0}, {1, 0, 0});
  const std::uint64_t revision = session.GetModel().GetRevision();
  const std::uint64_t undoSteps = session.GetModel().GetUndoCount();
  const UsageCounters before = session.UsageCounters();
  Show({{"p", 7, DrawingOf({Item("a", 0), Item("b", 2)})}, {"q", 9, DrawingOf({Item("c", 4)})}});
  // An item no drawing of this frame named: its plugin has no generation.
  std::vector<plugincontract::PluginPickable> items = session.View().PluginPickables();
  // Written into the view directly, because the session must not have seen a drawing from "r".
  items.push_back(Item(Name("r", "z"), 6));
  session.View().SetPluginPickables(items);
  session.View().SetSelectedPickables({Name("q", "c"), Name("p", "b"), Name("r", "z"), Name("p", "a")});

  ASSERT_TRUE(session.Execute(DeleteSelectionAction{}).has_value());
  // One deletion per plugin, ordered by the plugin's first selected item, with its items in
  // selection order. The selection q:c, p:b, r:z, p:a thus gives q {c}, p {b, a}, r {z}.
  // Generations are those of the drawings shown, 9 and 7, and 0 where there was none.
  EXPECT_EQ(session.TakeQueuedDeletions(),
            (std::vector<PluginItemDeletion>{{"q", 9, {"c"}}, {"p", 7, {"b", "a"}}, {"r", 0, {"z"}}}));
  EXPECT_TRUE(session.TakeQueuedDeletions().empty());
  EXPECT_TRUE(session.View().SelectedPickables().empty());
  EXPECT_EQ(session.GetModel().GetRevision(), revision);
  EXPECT_EQ(session.GetModel().GetUndoCount(), undoSteps);
  EXPECT_EQ(session.UsageCounters().edits, before.edits);
}

TEST_F(PluginServices, InvertingSelectsTheOtherItemsInNamedItemOrder) {
  Show({{"p", 1, DrawingOf({Item("a", 0), Item("b", 2), Item("c", 4), Item("d", 6), Item("e", 8)})}});
  // Selected out of order on purpose: the result a, c, e follows the drawing, not the earlier
  // selection.
  session.View().SetSelectedPickables({Name("p", "d"), Name("p", "b")});
  ASSERT_TRUE(session.Execute(InvertSelectionAction{}).has_value());
  EXPECT_EQ(session.View().SelectedPickables(),
            (std::vector<std::string>{Name("p", "a"), Name("p", "c"), Name("p", "e")}));
}

TEST_F(PluginServices, SelectionCommandsClearTheSelectedItems) {
  // Select all is in the list too: it does not take in plugin items but drops the ones selected.
  const std::vector<std::pair<const char*, gui::AppRequest>> requests{
      {"clear", ClearSelectionAction{}}, {"all", SelectAllAction{}}, {"related", SelectRelatedAction{}}};
  Show({{"p", 1, DrawingOf({Item("a", 0), Item("b", 2)})}});
  for (const auto& [name, request] : requests) {
    SCOPED_TRACE(name);
    // Each command clears the selection, so it is set again before the next one.
    session.View().SetSelectedPickables({Name("p", "a")});
    ASSERT_TRUE(session.Execute(request).has_value());
    EXPECT_TRUE(session.View().SelectedPickables().empty());
    EXPECT_TRUE(session.TakeQueuedDeletions().empty());
  }
}

// ---- Lifecycle ---------------------------------------------------------------------------------

TEST_F(PluginServices, ANewDocumentDropsQueuedInputDeletionsAndTheViewsItems) {
  const Drawing drawing = DrawingOf({Item("a", 0)});
  Show({{"p", 1, drawing}});
  const tools::ToolId id = Register("p", "t");
  Activate(id);
  Move(5, 5);
  session.View().SetSelectedPickables({Name("p", "a")});
  ASSERT_TRUE(session.Execute(DeleteSelectionAction{}).has_value());

  ASSERT_TRUE(session.RequestReplacement(NewDocumentReplacement{}).has_value());
  EXPECT_TRUE(session.TakeQueuedDeletions().empty());
  EXPECT_TRUE(session.View().PluginPickables().empty());
  // The lifecycle events stay; the pointer move is gone.
  const std::vector<PluginToolInput> inputs = session.TakePluginToolInputs();
  ASSERT_EQ(inputs.size(), 1u);
  // Leans on the enum's order: kinds below Down are taken to be lifecycle events. Which of them
  // the replacement adds is left open.
  for (const plugincontract::PluginToolEvent& event : inputs[0].events) EXPECT_LT(event.kind, Kind::Down);
  EXPECT_EQ(inputs[0].events.front().kind, Kind::Activate);
  // The same drawing object goes to the new view.
  Show({{"p", 1, drawing}});
  // The view is new and empty, so the rule that unchanged drawings leave the view alone must not
  // carry over from the old document; otherwise the items would stay missing.
  EXPECT_EQ(PickableNames(session.View()), (std::vector<std::string>{Name("p", "a")}));
}

TEST_F(PluginServices, StartingToLoadAFileDropsTheQueuedInputAndTheInstallTheDeletions) {
  const testing_support::TempDir folder;
  const std::filesystem::path path = folder.Path() / "other.plen";
  const model::Model other = model::Model::CreateEmpty();
  WriteProjectAt(path, other, std::nullopt);
  Show({{"p", 1, DrawingOf({Item("a", 0)})}});
  const tools::ToolId id = Register("p", "t");
  Activate(id);
  Move(5, 5);
  Move(6, 6);

  session.View().SetSelectedPickables({Name("p", "a")});
  ASSERT_TRUE(session.Execute(DeleteSelectionAction{}).has_value());

  // Only starts the load; the new document is installed in FinishLoad.
  ASSERT_TRUE(session.Open(path).has_value());
  // Before the load ends: the move is gone, the activation and the load's cancel stay.
  std::vector<PluginToolInput> inputs = session.TakePluginToolInputs();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(KindsOf(inputs[0]), (std::vector<Kind>{Kind::Activate, Kind::Cancel}));
  EXPECT_EQ(inputs[0].events[1].reason, "focusLost");

  // Input that arrives while the load is running. It must not reach the plugin after the install,
  // where its position would refer to the old document.
  Move(7, 7);
  ASSERT_TRUE(FinishLoad());
  EXPECT_EQ(session.LoadStatus(), LoadStatus::Installed);
  // Checked only now, because taking the deletions earlier would empty the queue and this line
  // would pass whatever the install does.
  EXPECT_TRUE(session.TakeQueuedDeletions().empty());
  inputs = session.TakePluginToolInputs();
  ASSERT_EQ(inputs.size(), 1u);
  for (const plugincontract::PluginToolEvent& event : inputs[0].events) EXPECT_LT(event.kind, Kind::Down);
}

TEST_F(PluginServices, ShutdownAndAFreshStartForgetThePluginTools) {
  const tools::ToolId id = Register("p", "t");
  session.Shutdown();
  plugincontract::PluginToolState state;
  state.status = "after shutdown";
  // The tool went with the shutdown, so the late state finds no receiver and is ignored.
  session.ApplyPluginToolState("p", "t", state);
  EXPECT_EQ(DocumentSessionTesting::PluginTool(session, id), nullptr);

  // Registered while stopped, then the start replaces the registry.
  const tools::ToolId early = Register("p", "early");
  ASSERT_TRUE(session.Initialize().has_value());
  EXPECT_EQ(DocumentSessionTesting::PluginTool(session, early), nullptr);
  session.ApplyPluginToolState("p", "early", state);
  // The id was valid before the start but is unknown to the new registry, so this has no effect
  // and the default tool stays active.
  session.UnregisterPluginTool(early);
  EXPECT_EQ(session.ActiveToolId(), kSelect);
  // Ids are never given twice.
  EXPECT_EQ(Register("p", "again"), early + 1);
}

}  // namespace
}  // namespace application
