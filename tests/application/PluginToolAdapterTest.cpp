// The plugin tool adapter in the real tool registry, over a view of a model holding one edge:
// the events it queues for each input (double-click timing, merged moves, typed values, keys,
// inference locks, the cancel before a deactivate), the point and entity they carry, and
// what it shows from the states it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/PluginToolAdapter.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "model/support/BuilderSupport.h"
#include "plugincontract/PluginToolEvents.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace application {
namespace {

using Kind = plugincontract::PluginToolEventKind;
using P2 = cgmath::Point2<float>;
using P3 = cgmath::Point3<double>;
using plugincontract::PluginToolEvent;
using tools::ToolKey;

// The two ids only have to differ. Tests activate kOther to make the registry deactivate the tool
// under test.
constexpr tools::ToolId kTool = 1000;
constexpr tools::ToolId kOther = 1001;
// Far from the edge: nothing is picked there.
constexpr P2 kEmpty{50.0f, 50.0f};

tools::ToolDescriptor Descriptor(tools::ToolId id, std::string label) {
  tools::ToolDescriptor descriptor;
  descriptor.id = id;
  descriptor.label = std::move(label);
  return descriptor;
}

// The edge handle travels with its model, so tests can compare the ids in events with the edge's
// own ids after the model has been moved into a Bench.
struct EdgeModel {
  model::Model model;
  model::Edge edge;
};

EdgeModel BuildEdgeModel() {
  model::ModelBuilder b = model::testing::MakeBuilder();
  const auto root = b.RootContext();
  // The edge runs along the x axis from (0, 0, 0) to (4, 0, 0), which makes (4, 0, 0) its End().
  // The language leaves open which AddVertex argument is evaluated first, so tests read the vertex
  // id from the edge and assume no numbering.
  const model::Edge edge =
      b.AddEdge(root, b.AddVertex(root, {0, 0, 0}), b.AddVertex(root, {4, 0, 0}), std::nullopt, model::EdgeFlags{});
  auto built = b.Finish();
  EXPECT_TRUE(built.has_value());
  return {std::move(*built), edge};
}

/// A registry with the tool under test (plugin "p", tool "t") and another plugin tool to
/// switch to, a view from above the model, and a clock the test sets.
struct Bench {
  // All members are initialised before this body runs, so Context() can already be used for the
  // activation at its end. withModel only decides whether contexts carry an edit binding; the view
  // is bound to the model either way.
  explicit Bench(bool snap, bool withModel = true)
      : built(BuildEdgeModel()), root(*model::InstancePath::Root(built.model)), selection(root), hasModel(withModel) {
    // The eye is straight above the middle of the edge and looks down at it, so the edge crosses
    // the centre of the 400 x 400 view, well away from kEmpty at (50, 50).
    view.Camera() = model::Camera({2, 0, 20}, {2, 0, 0}, {0, 1, 0}, true, 60.0);
    view.SetSize({400, 400}, {400, 400}, 1.0f);
    EXPECT_TRUE(view.BindModel(built.model).has_value());
    auto tool = std::make_unique<PluginToolAdapter>("p", "t", snap, &queue);
    // The plain pointer is taken before ownership moves into the registry. It may be used only as
    // long as the registry holds the tool.
    adapter = tool.get();
    EXPECT_TRUE(registry.Register(Descriptor(kTool, "Plugin tool"), std::move(tool)).has_value());
    // This adapter writes to the same queue under other ids, which is why Taken() has to filter.
    EXPECT_TRUE(registry.Register(Descriptor(kOther, "Other"), std::make_unique<PluginToolAdapter>("q", "o", false, &queue))
                    .has_value());
    // Activation queues an activate event. A test that compares a whole queue must first take this
    // one out.
    EXPECT_TRUE(registry.Activate(Context(), kTool).has_value());
  }
  // The queue is declared after the registry and so is destroyed before it. Clearing here, before
  // any member goes, lets the tools finish while the queue and the view still exist.
  ~Bench() { registry.Clear(Context()); }

  // Every call builds a new context, but the clock callback reads `now` through `this`, so a time
  // set with At() counts from the next input on.
  tools::ToolContext Context() {
    std::optional<tools::EditBinding> binding;
    // Without a model the binding stays empty. This is the only difference between the two kinds
    // of bench.
    if (hasModel) binding = tools::EditBinding{built.model, selection, root};
    return tools::ToolContext(view, binding, [this] { return tools::ToolTime(now); });
  }

  // The result is dereferenced unchecked, so the point must be one that the view can project.
  P2 ScreenOf(const P3& p) const { return *view.ProjectToScreen(p); }

  tools::ToolAnswer Down(P2 at, tools::Modifiers modifiers = 0) {
    return registry.PointerDown(Context(), tools::kLeftButton, modifiers, at);
  }
  tools::ToolAnswer Up(P2 at) { return registry.PointerUp(Context(), tools::kLeftButton, 0, at); }
  void Click(P2 at) {
    (void)Down(at);
    (void)Up(at);
  }
  tools::ToolAnswer Move(P2 at) { return registry.PointerMove(Context(), 0, at); }
  tools::ToolAnswer Key(ToolKey key, bool repeat = false) { return registry.KeyDown(Context(), key, repeat, 0); }
  tools::ToolAnswer KeyUp(ToolKey key) { return registry.KeyUp(Context(), key, 0); }
  void Type(std::string_view text) {
    // The cast to unsigned char keeps a character above 127 from turning into a huge code where
    // char is signed.
    for (char c : text) (void)registry.Character(Context(), static_cast<unsigned char>(c));
  }
  // Sets the clock to an absolute time and does not advance it, so a row may go back before the
  // ten seconds at which a bench starts. Only the gaps between presses matter to the rows.
  void At(std::chrono::milliseconds time) { now = time; }

  /// The events of "p"/"t" queued since the last call, as the plugin would read them.
  std::string Taken() {
    std::vector<PluginToolEvent> events;
    for (QueuedPluginToolEvent& queued : queue) {
      // Events of the other tool are dropped here, such as those from switching to it, so expected
      // lists name only the tool under test.
      if (queued.pluginId == "p" && queued.toolId == "t") events.push_back(std::move(queued.event));
    }
    // Emptying the queue makes each call report only what came after the one before.
    queue.clear();
    return plugincontract::ToolEventsToJson(events);
  }

  // The order of these first members matters: the root path is made from the model and the
  // selection from the root path, and members are initialised in the order they are declared.
  EdgeModel built;
  model::InstancePath root;
  model::Selection selection;
  bool hasModel = true;
  viewport::View view;
  tools::Tools registry;
  std::vector<QueuedPluginToolEvent> queue;
  // Borrowed from the registry, which owns the tool.
  PluginToolAdapter* adapter = nullptr;
  std::chrono::nanoseconds now{std::chrono::seconds(10)};
};

// Fields not set here keep their defaults, so an expected event also states that it has no point,
// no picked entity and no modifiers.
PluginToolEvent E(Kind kind, P2 at = {0, 0}) {
  PluginToolEvent event;
  event.kind = kind;
  event.x = at.x;
  event.y = at.y;
  return event;
}
// A key event carries the last pointer position. The default (0, 0) fits rows in which the pointer
// has not moved yet.
PluginToolEvent KeyEvent(Kind kind, std::string key, P2 at = {0, 0}, bool repeat = false) {
  PluginToolEvent event = E(kind, at);
  event.key = std::move(key);
  event.repeat = repeat;
  return event;
}
PluginToolEvent Cancel(std::string reason, P2 at = {0, 0}) {
  PluginToolEvent event = E(Kind::Cancel, at);
  event.reason = std::move(reason);
  return event;
}
PluginToolEvent Value(std::string text, P2 at = {0, 0}) {
  PluginToolEvent event = E(Kind::Value, at);
  event.text = std::move(text);
  return event;
}
// Both sides of a comparison pass through the same serialiser, so a failure prints the two event
// lists in readable form.
std::string Json(std::vector<PluginToolEvent> events) { return plugincontract::ToolEventsToJson(events); }

// The expected events come from a function because some positions and ids are known only once the
// bench has its view and model. It is called after the input has run.
struct EventRow {
  const char* name;
  bool snap;
  bool withModel;
  std::function<void(Bench&)> input;
  std::function<std::vector<PluginToolEvent>(Bench&)> expected;
};

// The lambdas that use the local points capture them by value, since the rows outlive this call; a
// reference would dangle.
std::vector<EventRow> EventRows() {
  const P2 a = kEmpty;
  const P2 near{53.0f, 50.0f};
  const P2 far{55.0f, 50.0f};
  using std::chrono::milliseconds;
  return {
      {"presses 300 ms and 3 px apart pair; a third 300 ms later does not", false, true,
       [=](Bench& b) {
         // The second press comes 300 ms later and 3 px away, so a double click follows its down
         // event and precedes its up event. The third press is as close to the second in time and
         // lies on the same spot, yet stays single: a press that completed a pair does not start
         // another.
         b.At(milliseconds(1000));
         b.Click(a);
         b.At(milliseconds(1300));
         b.Click(near);
         b.At(milliseconds(1600));
         b.Click(near);
       },
       [=](Bench&) {
         return std::vector{E(Kind::Down, a),    E(Kind::Up, a),   E(Kind::Down, near), E(Kind::DoubleClick, near),
                            E(Kind::Up, near), E(Kind::Down, near), E(Kind::Up, near)};
       }},
      {"presses 500 ms apart do not pair", false, true,
       [=](Bench& b) {
         // The place is the same, so time alone decides. Together with the row above, this puts
         // the limit above 300 ms and no higher than 500 ms.
         b.At(milliseconds(1000));
         b.Click(a);
         b.At(milliseconds(1500));
         b.Click(a);
       },
       [=](Bench&) { return std::vector{E(Kind::Down, a), E(Kind::Up, a), E(Kind::Down, a), E(Kind::Up, a)}; }},
      {"presses 5 px apart do not pair", false, true,
       [=](Bench& b) {
         // A gap of 100 ms is short enough to pair, so the distance of 5 px is what keeps these
         // presses apart.
         b.At(milliseconds(1000));
         b.Click(a);
         b.At(milliseconds(1100));
         b.Click(far);
       },
       [=](Bench&) { return std::vector{E(Kind::Down, a), E(Kind::Up, a), E(Kind::Down, far), E(Kind::Up, far)}; }},
      {"a first press near the clock's zero and the origin pairs with nothing", false, true,
       [](Bench& b) {
         // The press is 100 ms from time zero and about 2.8 px from (0, 0). It would pair with a
         // remembered press that merely started out as zeros, so "no press yet" must be a state of
         // its own.
         b.At(milliseconds(100));
         b.Click({2, 2});
       },
       [](Bench&) { return std::vector{E(Kind::Down, {2, 2}), E(Kind::Up, {2, 2})}; }},
      {"three moves merge into the last; a move after a key is kept apart", false, true,
       [](Bench& b) {
         b.Move({10, 10});
         b.Move({20, 10});
         b.Move({30, 10});
         // The key event ends the run of merged moves. If the move to (40, 10) were merged into
         // the one before the key, the key would seem to come after it; as it is, the key carries
         // (30, 10).
         b.Key(ToolKey::A);
         b.Move({40, 10});
       },
       [](Bench&) {
         return std::vector{E(Kind::Move, {30, 10}), KeyEvent(Kind::KeyDown, "a", {30, 10}), E(Kind::Move, {40, 10})};
       }},
      {"1 2 Enter gives one value; a held Enter nothing; Enter alone a key", false, true,
       [](Bench& b) {
         b.Type("12");
         // Typed digits queue nothing themselves; Enter turns them into one value event. The
         // repeats of that same press are swallowed, so holding the key does not send the plugin
         // an Enter as well.
         b.Key(ToolKey::Enter);
         b.Key(ToolKey::Enter, true);
         b.Key(ToolKey::Enter, true);
         b.KeyUp(ToolKey::Enter);
         // Nothing is typed now and the earlier press was released, so this Enter and its repeat
         // go out as ordinary key events.
         b.Key(ToolKey::Enter);
         b.Key(ToolKey::Enter, true);
       },
       [](Bench&) {
         return std::vector{Value("12"), KeyEvent(Kind::KeyUp, "enter"), KeyEvent(Kind::KeyDown, "enter"),
                            KeyEvent(Kind::KeyDown, "enter", {0, 0}, true)};
       }},
      {"Backspace edits the typed text and queues nothing", false, true,
       [](Bench& b) {
         // "1.5" becomes "1." and then "1", as a repeated Backspace also deletes. Adding "7" gives
         // "17".
         b.Type("1.5");
         b.Key(ToolKey::Backspace);
         b.Key(ToolKey::Backspace, true);
         b.Type("7");
         b.Key(ToolKey::Enter);
       },
       [](Bench&) { return std::vector{Value("17")}; }},
      {"a character that starts no value is not typed", false, true, [](Bench& b) { b.Type("x"); },
       [](Bench&) { return std::vector<PluginToolEvent>{}; }},
      {"space and an unknown key are sent by name", false, true,
       [](Bench& b) {
         b.Key(ToolKey::Space);
         // Values without a name, here 99 and 0, are still sent, as "unknown".
         b.Key(static_cast<ToolKey>(99));
         b.KeyUp(static_cast<ToolKey>(0));
       },
       [](Bench&) {
         return std::vector{KeyEvent(Kind::KeyDown, "space"), KeyEvent(Kind::KeyDown, "unknown"),
                            KeyEvent(Kind::KeyUp, "unknown")};
       }},
      {"without snapping Shift and the arrows are plain keys", false, true,
       [](Bench& b) {
         b.Key(ToolKey::Shift);
         b.KeyUp(ToolKey::Shift);
         b.Key(ToolKey::Left);
         b.KeyUp(ToolKey::Left);
       },
       [](Bench&) {
         return std::vector{KeyEvent(Kind::KeyDown, "shift"), KeyEvent(Kind::KeyUp, "shift"),
                            KeyEvent(Kind::KeyDown, "left"), KeyEvent(Kind::KeyUp, "left")};
       }},
      {"a Shift that took no lock: no key down, its repeats and release are sent", true, false,
       [](Bench& b) {
         // There is no model and so nothing to lock to. The first press is still kept back, while
         // the repeat and the release reach the plugin; after a successful lock the release is
         // kept back too.
         b.Key(ToolKey::Shift);
         b.Key(ToolKey::Shift, true);
         b.KeyUp(ToolKey::Shift);
       },
       [](Bench&) {
         return std::vector{KeyEvent(Kind::KeyDown, "shift", {0, 0}, true), KeyEvent(Kind::KeyUp, "shift")};
       }},
      {"the down arrow locks nothing and is sent", true, false, [](Bench& b) { b.Key(ToolKey::Down); },
       [](Bench&) { return std::vector{KeyEvent(Kind::KeyDown, "down")}; }},
      {"Escape sends one cancel; Deactivate after it sends only deactivate", false, true,
       [](Bench& b) {
         // Escape has already cancelled, so the switch to the other tool adds no second cancel.
         b.Key(ToolKey::Escape);
         (void)b.registry.Activate(b.Context(), kOther);
       },
       [](Bench&) { return std::vector{Cancel("escape"), E(Kind::Deactivate)}; }},
      {"Deactivate otherwise sends a cancel first", false, true,
       [](Bench& b) {
         // The move gives the adapter a pointer position, which the cancel and the deactivate then
         // carry.
         b.Move(kEmpty);
         (void)b.registry.Activate(b.Context(), kOther);
       },
       [](Bench&) {
         return std::vector{E(Kind::Move, kEmpty), Cancel("reselected", kEmpty), E(Kind::Deactivate, kEmpty)};
       }},
      {"a press on the edge names it", false, true,
       [](Bench& b) { (void)b.Down(b.ScreenOf({2, 0, 0}), tools::kShift | tools::kSuper); },
       [](Bench& b) {
         // Picking does not depend on snapping: the tool was made without it, so the event has no
         // point but still names the edge. The super modifier is reported as ctrl.
         PluginToolEvent down = E(Kind::Down, b.ScreenOf({2, 0, 0}));
         down.shift = true;
         down.ctrl = true;
         down.picked = plugincontract::PluginPickedEntity{b.built.edge.Id(), {}};
         return std::vector{down};
       }},
      {"with no model nothing is picked or snapped", true, false,
       [](Bench& b) {
         // With a model, this spot would snap to the end of the edge. Both events stay bare
         // because the context has no edit binding, though the view still shows the edge.
         b.Move(b.ScreenOf({4, 0, 0}));
         (void)b.Down(b.ScreenOf({2, 0, 0}));
       },
       [](Bench& b) { return std::vector{E(Kind::Move, b.ScreenOf({4, 0, 0})), E(Kind::Down, b.ScreenOf({2, 0, 0}))}; }},
  };
}

TEST(PluginToolAdapter, QueuesTheEventsOfEachInput) {
  for (const EventRow& row : EventRows()) {
    SCOPED_TRACE(row.name);
    Bench bench(row.snap, row.withModel);
    // The activate event is taken out before the row's input. Each row has its own bench, so no
    // press, typed text or lock carries over.
    ASSERT_EQ(bench.Taken(), Json({E(Kind::Activate)}));
    row.input(bench);
    EXPECT_EQ(bench.Taken(), Json(row.expected(bench)));
  }
}

TEST(PluginToolAdapter, ASnappedPointCarriesItsInferencesAndEntities) {
  Bench bench(true);
  (void)bench.Taken();
  // The pointer is exactly on the end of the edge, so the snapped point names both the vertex and
  // the edge, while the picked entity is the edge.
  const P2 end = bench.ScreenOf({4, 0, 0});
  const tools::ToolAnswer answer = bench.Move(end);
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->inputPoint.has_value());
  EXPECT_EQ(answer->inputPoint->position, (P3{4, 0, 0}));

  PluginToolEvent move = E(Kind::Move, end);
  plugincontract::PluginToolPoint point;
  point.position = {4, 0, 0};
  point.inferences = {plugincontract::PluginInference::Endpoint};
  point.vertex = bench.built.edge.End().Id();
  point.edge = bench.built.edge.Id();
  move.point = point;
  move.picked = plugincontract::PluginPickedEntity{bench.built.edge.Id(), {}};
  EXPECT_EQ(bench.Taken(), Json({move}));
  EXPECT_FALSE(bench.view.CursorTooltip().empty());
}

TEST(PluginToolAdapter, ShiftLocksToThePointAndItsReleaseSendsNothing) {
  Bench bench(true);
  // Along the green axis from the state's reference point.
  plugincontract::PluginToolState state;
  state.reference = P3{0, 0, 0};
  bench.adapter->SetState(state);
  // The point (0, 3, 0) is off the edge but straight along y from the reference, so the green axis
  // is the inference that Shift finds to lock to.
  bench.Move(bench.ScreenOf({0, 3, 0}));
  ASSERT_TRUE(bench.adapter->Input().HasInference(viewport::InferenceKind::GreenAxis));
  (void)bench.Taken();
  ASSERT_TRUE(bench.Key(ToolKey::Shift).has_value());
  EXPECT_EQ(bench.view.InferenceLockKind(), viewport::InferenceLock::GreenAxis);
  ASSERT_TRUE(bench.KeyUp(ToolKey::Shift).has_value());
  EXPECT_FALSE(bench.view.IsInferenceLocked());
  // An empty list shows that neither the press nor the release was passed on, and that locking
  // queued no move.
  EXPECT_EQ(bench.Taken(), "[]");
}

TEST(PluginToolAdapter, ArrowsToggleAxisLocksAndRepickAtThePointer) {
  struct Row {
    ToolKey key;
    viewport::InferenceLock lock;
  };
  for (const Row& row : {Row{ToolKey::Left, viewport::InferenceLock::GreenAxis},
                         Row{ToolKey::Right, viewport::InferenceLock::RedAxis},
                         Row{ToolKey::Up, viewport::InferenceLock::BlueAxis}}) {
    Bench bench(true);
    // The arrow key brings no position of its own, so the new pick has to use the pointer
    // remembered from this move.
    bench.Move(kEmpty);
    (void)bench.Taken();
    ASSERT_TRUE(bench.Key(row.key).has_value());
    EXPECT_EQ(bench.view.InferenceLockKind(), row.lock);
    // One move at the remembered pointer; a second press of the same arrow unlocks.
    const std::string taken = bench.Taken();
    // Only part of the text is searched for, as the locked point in the same event depends on the
    // projection.
    EXPECT_NE(taken.find(R"("type":"move","x":50.0,"y":50.0)"), std::string::npos) << taken;
    EXPECT_EQ(taken.find("keyDown"), std::string::npos) << taken;
    ASSERT_TRUE(bench.Key(row.key).has_value());
    EXPECT_EQ(bench.view.InferenceLockKind(), viewport::InferenceLock::None);
  }
}

TEST(PluginToolAdapter, AnswersHandledExceptForSpaceAndKeyReleases) {
  Bench bench(false);
  EXPECT_TRUE(bench.Key(ToolKey::A)->handled);
  // Space and key releases are queued for the plugin like other keys, but answered as unhandled.
  EXPECT_FALSE(bench.Key(ToolKey::Space)->handled);
  EXPECT_FALSE(bench.KeyUp(ToolKey::A)->handled);
  EXPECT_TRUE(bench.Move(kEmpty)->handled);
  // A handled press captures the pointer until its release.
  EXPECT_TRUE(bench.Down(kEmpty)->handled);
  EXPECT_TRUE(bench.registry.IsPointerCaptured());
  EXPECT_TRUE(bench.Up(kEmpty)->handled);
}

TEST(PluginToolAdapter, ShowsTheStateAndTheTypedValue) {
  Bench bench(false);
  EXPECT_EQ(bench.adapter->ValueLabel(), "Value");
  EXPECT_EQ(bench.adapter->ValueBox().state, tools::ValueBoxState::kEmpty);

  plugincontract::PluginToolState state;
  // One status string feeds both the status text and the guidance prompt.
  state.status = "Pick the second corner";
  state.measurement = "1.2 m";
  bench.adapter->SetState(state);
  EXPECT_EQ(bench.adapter->StatusText(), "Pick the second corner");
  EXPECT_EQ(bench.adapter->Guidance().prompt, "Pick the second corner");
  tools::ValueBoxState box = bench.adapter->ValueBox();
  EXPECT_EQ(box.label, "Value");
  // With nothing typed the box shows the plugin's measurement, and an empty label falls back to
  // "Value".
  EXPECT_EQ(box.text, "1.2 m");
  EXPECT_EQ(box.state, tools::ValueBoxState::kShowing);

  state.measurementLabel = "Width";
  bench.adapter->SetState(state);
  // Typed text takes the place of the measurement, which is still set in the state.
  bench.Type("2");
  EXPECT_TRUE(bench.adapter->IsTypingValue());
  box = bench.adapter->ValueBox();
  EXPECT_EQ(box.label, "Width");
  EXPECT_EQ(box.text, "2");
  EXPECT_EQ(box.state, tools::ValueBoxState::kTyping);
  // A cancel empties the typed value.
  bench.Key(ToolKey::Escape);
  EXPECT_FALSE(bench.adapter->IsTypingValue());
}

TEST(PluginToolAdapter, InferenceStartsFromTheStatesReferenceAndADroppedOneClearsTheLock) {
  Bench bench(true);
  plugincontract::PluginToolState state;
  state.reference = P3{0, 0, 0};
  bench.adapter->SetState(state);
  ASSERT_TRUE(bench.adapter->Reference().has_value());
  EXPECT_EQ(bench.adapter->Reference()->Position(), (P3{0, 0, 0}));
  bench.Move(kEmpty);
  ASSERT_TRUE(bench.Key(ToolKey::Right).has_value());
  ASSERT_EQ(bench.view.InferenceLockKind(), viewport::InferenceLock::RedAxis);
  // Locked to red from the reference: the point lies on the x axis.
  EXPECT_NEAR(bench.adapter->Input().Position().y, 0.0, 1e-9);

  // A state that keeps its reference keeps the lock.
  bench.adapter->SetState(state);
  bench.adapter->Draw(bench.Context());
  EXPECT_EQ(bench.view.InferenceLockKind(), viewport::InferenceLock::RedAxis);

  bench.adapter->SetState(plugincontract::PluginToolState{});
  EXPECT_FALSE(bench.adapter->Reference().has_value());
  // The reference goes at once but the lock stays for now: SetState is given no context, and the
  // lock lives in the view. The next Draw, which has a context, removes it.
  EXPECT_EQ(bench.view.InferenceLockKind(), viewport::InferenceLock::RedAxis);
  bench.adapter->Draw(bench.Context());
  EXPECT_EQ(bench.view.InferenceLockKind(), viewport::InferenceLock::None);
}

TEST(PluginToolAdapter, TypingStopsRepicksAndLockKeys) {
  Bench bench(true);
  bench.Move(kEmpty);
  const P3 before = bench.adapter->Input().Position();
  bench.Type("3");
  // While a value is being typed the input point is frozen, so moving the pointer must not change
  // what the value will apply to.
  bench.Move({300, 300});
  EXPECT_EQ(bench.adapter->Input().Position(), before);
  (void)bench.Taken();
  // During typing the arrow takes no lock and goes to the plugin as a plain key.
  bench.Key(ToolKey::Left);
  EXPECT_EQ(bench.view.InferenceLockKind(), viewport::InferenceLock::None);
  const std::string taken = bench.Taken();
  EXPECT_NE(taken.find(R"("key":"left")"), std::string::npos) << taken;
}

}  // namespace
}  // namespace application
