// Viewport input routing: the right click and its slop, the middle-button temporary Orbit,
// the wheel zoom fallback, the held modifier, the shortcut letters, the session shortcuts and
// what the GUI's capture holds back, judged by the outcome and the registry's calls.
#include "application/InputRouting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "model/InstancePath.h"
#include "model/Model.h"
#include "model/ModelBuilder.h"
#include "model/Selection.h"
#include "application/support/ViewportInputs.h"
#include "model/support/BuilderSupport.h"
#include "tools/framework/RecordingTool.h"
#include "viewport/View.h"

namespace application {
namespace {

using tools::testing::CallLog;
using tools::testing::RecordingTool;
using Kind = ViewportInputKind;

// These ids have to match the ones the router asks for by itself: a middle press activates id 1
// and the letter B activates id 17. With other values here those tests would look for a tool that
// the router never names.
constexpr tools::ToolId kOrbit = 1;
constexpr tools::ToolId kLine = 4;
constexpr tools::ToolId kPaint = 17;

/// A recording tool whose typing flag the test sets.
class TypingTool : public RecordingTool {
 public:
  using RecordingTool::RecordingTool;
  // Tests flip this through Router::line between two events, so the same key can be routed both
  // ways without registering another tool.
  bool typing = false;
  bool IsTypingValue() const override { return typing; }
};

using testing::Key;
using testing::Pointer;
using testing::Wheel;

tools::ToolDescriptor Descriptor(tools::ToolId id) {
  tools::ToolDescriptor descriptor;
  descriptor.id = id;
  descriptor.label = "tool " + std::to_string(id);
  return descriptor;
}

// A view of 400 x 300 units at pixel scale 2, looking at the origin from 10 units away, an
// empty editable model, and a registry whose active tool is a recording Line tool.
struct Router : ::testing::Test {
  // Members are built in declaration order: root needs the model, selection needs root, and
  // context binds view, model, selection and root. Moving one above what it uses would read an
  // object that is not constructed yet.
  model::Model model = std::move(*model::testing::MakeBuilder().Finish());
  model::InstancePath root = *model::InstancePath::Root(model);
  model::Selection selection{root};
  viewport::View view;
  // The optional binding stands for an editable document; a test resets it to route input without
  // one.
  tools::ToolContext context{view, tools::EditBinding{model, selection, root}};
  // Declared before the registry so that it is destroyed after the tools that were handed it.
  CallLog log;
  tools::Tools tools;
  // Not owned: it points at the tool held by the registry, and lets a test script that tool's
  // answers and typing flag.
  TypingTool* line = nullptr;
  // Carries what one event leaves for the next, such as an armed right press, the temporary Orbit
  // or a held modifier. It lasts for the whole test, so the cases of a loop share it.
  InputRoutingState state;
  RoutedInput outcome;

  Router() {
    // The eye lies on the y axis at -10 with the target at the origin, so a zoom toward the target
    // can be read from the eye's y alone.
    view.Camera() = model::Camera({0, -10, 0}, {0, 0, 0}, {0, 0, 1}, true, 60.0);
    // Events arrive in framebuffer pixels and are halved into view units: pixel (200, 200) is view
    // point (100, 100).
    view.SetSize({400, 300}, {800, 600}, 2.0f);
    EXPECT_TRUE(view.BindModel(model).has_value());
    line = &Add<TypingTool>(kLine, "Line");
    EXPECT_TRUE(tools.Activate(context, kLine).has_value());
    // Orbit is registered but not activated, so Line stays the active tool until a middle press.
    Add<RecordingTool>(kOrbit, "Orbit");
    // Drops what activating Line recorded, so each test starts from an empty log.
    log.clear();
  }
  // The body runs before any member is destroyed, so the tools are cleared while the context, view
  // and model they may be given still exist.
  ~Router() override { tools.Clear(context); }

  // Registers a tool and returns a reference to it. Moving the unique_ptr hands over ownership
  // without moving the object, so the reference holds for as long as the registry keeps the tool.
  template <typename T>
  T& Add(tools::ToolId id, const std::string& name) {
    auto tool = std::make_unique<T>(name, log);
    // Taken before the move below, after which the local pointer is null.
    T& kept = *tool;
    EXPECT_TRUE(tools.Register(Descriptor(id), std::move(tool)).has_value());
    return kept;
  }

  // Routes one event and returns a reference into the shared outcome. The next call writes to the
  // same object, so a test must read the result first. In the capture argument the first flag is
  // the mouse, the second the keyboard.
  const RoutedInput::Value& Route(const ViewportInput& input, GuiCapture capture = {}) {
    RouteViewportInput(state, outcome, tools, context, input, capture);
    return outcome.Get();
  }

  // Returns the calls since the last time and empties the log, so each expectation covers just the
  // events routed in between.
  CallLog Calls() { return std::exchange(log, {}); }
};

// Looks through two variants: the outcome must hold an AppRequest, and that request must hold the
// given action.
template <typename Action>
bool IsRequest(const RoutedInput::Value& value) {
  const auto* request = std::get_if<gui::AppRequest>(&value);
  return request != nullptr && std::holds_alternative<Action>(*request);
}

// False for an ignored event, for an answer that carries an error, and for an outcome of another
// kind.
bool IsHandledAnswer(const RoutedInput::Value& value) {
  const auto* answer = std::get_if<tools::ToolAnswer>(&value);
  return answer != nullptr && answer->has_value() && (*answer)->handled;
}

TEST_F(Router, ARightClickWithinFourUnitsOpensTheContextMenuAndNeverReachesATool) {
  struct Case {
    const char* name;
    float releaseX;  // framebuffer pixels; the press is at (200, 200), view (100, 100)
    bool bound;
    bool opens;
  };
  // The slop is measured in view units and its limit is inclusive: 208 - 200 = 8 pixels is 4.0
  // units and still a click, while 8.02 pixels is 4.01 units and no longer one.
  const Case cases[] = {
      {"4.0 units", 208.0f, true, true},
      {"4.01 units", 208.02f, true, false},
      {"4.0 units without an editable document", 208.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The binding is not restored afterwards, so the case without a document has to stay last.
    if (!c.bound) context.binding.reset();
    // The press only arms the menu; index 0 means that the event produced no outcome.
    EXPECT_EQ(Route(Pointer(Kind::MouseDown, 200, 200, ViewportButton::Right)).index(), 0u);
    EXPECT_EQ(Route(Pointer(Kind::MouseUp, c.releaseX, 200, ViewportButton::Right)).index(), c.opens ? 3u : 0u);
    // The menu opens at the release point, not at the press: 208 / 2 = 104 and 200 / 2 = 100.
    if (c.opens) EXPECT_EQ(std::get<ContextMenuPoint>(outcome.Get()).position, (cgmath::Point2<float>{104.0f, 100.0f}));
    // The release disarms whether or not the menu opened, so a later release cannot open it.
    EXPECT_FALSE(state.rightPressArmed);
    EXPECT_EQ(Calls(), CallLog{});
  }
}

TEST_F(Router, AnEventBetweenTheRightPressAndReleaseDisarmsTheMenu) {
  struct Case {
    const char* name;
    ViewportInput between;
    GuiCapture capture;
  };
  // The far move covers 9 pixels, which is 4.5 units and over the limit of 4. The last case does
  // not move at all: the GUI's hold on the mouse is enough to disarm.
  const Case cases[] = {
      {"a wheel step", Wheel(200, 200, 1.0f), {}},
      {"a key press", Key(ViewportKey::Q), {}},
      {"a left press", Pointer(Kind::MouseDown, 200, 200, ViewportButton::Left), {}},
      {"a move 4.5 units away", Pointer(Kind::MouseMove, 209, 200), {}},
      {"a move while the GUI takes the mouse", Pointer(Kind::MouseMove, 200, 200), {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Route(Pointer(Kind::MouseDown, 200, 200, ViewportButton::Right));
    // Without this check a press that failed to arm would let every case pass for the wrong
    // reason.
    ASSERT_TRUE(state.rightPressArmed);
    Route(c.between, c.capture);
    EXPECT_FALSE(state.rightPressArmed);
    Route(Pointer(Kind::MouseUp, 200, 200, ViewportButton::Left));  // ends a left press's capture
    EXPECT_EQ(Route(Pointer(Kind::MouseUp, 200, 200, ViewportButton::Right)).index(), 0u);
  }
  // A small move keeps it armed.
  Route(Pointer(Kind::MouseDown, 200, 200, ViewportButton::Right));
  // 6 pixels are 3 units, inside the slop, so the release at the same point still opens the menu
  // (index 3).
  Route(Pointer(Kind::MouseMove, 206, 200));
  EXPECT_EQ(Route(Pointer(Kind::MouseUp, 206, 200, ViewportButton::Right)).index(), 3u);
}

TEST_F(Router, AMiddleDragOrbitsThroughATemporaryOrbitToolPoppedOnRelease) {
  Route(Pointer(Kind::MouseDown, 100, 100, ViewportButton::Middle));
  EXPECT_EQ(state.temporaryOrbit, 1u);
  // The temporary tool shows up as the current tool, and the press that brought it in is already
  // answered by it.
  EXPECT_EQ(tools.CurrentToolId(), kOrbit);
  EXPECT_TRUE(IsHandledAnswer(outcome.Get()));
  Route(Pointer(Kind::MouseMove, 140, 100));
  Route(Pointer(Kind::MouseUp, 140, 100, ViewportButton::Middle));
  EXPECT_EQ(state.temporaryOrbit, 0u);
  EXPECT_EQ(tools.CurrentToolId(), kLine);
  // Line is suspended and resumed, never deactivated. The press reaches Orbit after its
  // activation, and the release reaches it before it is popped.
  EXPECT_EQ(Calls(), (CallLog{"Line Suspend", "Orbit Activate", "Orbit OnMiddleButtonDown", "Orbit OnPointerMove",
                              "Orbit OnMiddleButtonUp", "Orbit Deactivate", "Line Resume"}));
  // The last pointer position is kept in view units: pixel (140, 100) becomes (70, 50).
  EXPECT_EQ(state.lastPointer, (cgmath::Point2<float>{70.0f, 50.0f}));
}

TEST_F(Router, EscapeDuringAMiddleDragCancelsTheTemporaryToolAndTheReleasePopsNothing) {
  Route(Pointer(Kind::MouseDown, 100, 100, ViewportButton::Middle));
  // Discards the calls of the press, so that the next reading holds those of Escape alone.
  Calls();
  Route(Key(ViewportKey::Escape));
  EXPECT_EQ(state.temporaryOrbit, 0u);
  EXPECT_EQ(tools.CurrentToolId(), kLine);
  const CallLog cancelled = Calls();
  // Looks for this one call only and leaves the others that Escape causes unchecked.
  EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), "Orbit Deactivate"), cancelled.end());
  Route(Pointer(Kind::MouseUp, 100, 100, ViewportButton::Middle));
  EXPECT_EQ(tools.CurrentToolId(), kLine);
  EXPECT_EQ(Calls(), (CallLog{"Line OnMiddleButtonUp"}));  // the release reaches the tool; no pop
}

TEST_F(Router, TheWheelZoomsWhenTheToolIgnoresItAndAZeroDeltaReachesNobody) {
  // Copied by value, since the view's own camera is what a zoom would change.
  const model::Camera before = view.Camera();
  // Pixel (400, 300) is the middle of the 800 x 600 framebuffer, which puts the pointer over the
  // camera's target.
  EXPECT_EQ(Route(Wheel(400, 300, 0.0f)).index(), 0u);
  EXPECT_EQ(Calls(), CallLog{});
  EXPECT_EQ(view.Camera().GetFieldOfView(), before.GetFieldOfView());

  // The Line tool ignores the wheel: over the target, +1 divides the distance by 1.2.
  EXPECT_TRUE(IsHandledAnswer(Route(Wheel(400, 300, 1.0f))));
  EXPECT_EQ(Calls(), (CallLog{"Line OnWheel"}));
  const auto eye = view.Camera().GetEye();
  // The distance goes from 10 to 10 / 1.2, about 8.333, and the eye stays on the negative side of
  // y.
  EXPECT_NEAR(eye.y, -10.0 / 1.2, 1e-9);

  // A tool that handles the wheel keeps the camera.
  line->script.answer = tools::ToolResult(true);
  const auto kept = view.Camera().GetEye();
  EXPECT_TRUE(IsHandledAnswer(Route(Wheel(400, 300, 1.0f))));
  // Compared exactly: the camera must be left untouched, not merely end up close.
  EXPECT_EQ(view.Camera().GetEye().y, kept.y);
  // The GUI holding the mouse keeps the wheel from the viewport.
  EXPECT_EQ(Route(Wheel(400, 300, 1.0f), {true, false}).index(), 0u);
}

TEST_F(Router, AHandledCtrlIsSentAgainWhenItTurnsOutToBeAChord) {
  line->script.answer = tools::ToolResult(true);
  Route(Key(ViewportKey::Control, Kind::KeyDown, tools::kCtrl));
  EXPECT_EQ(state.heldModifier, ViewportKey::Control);
  // The tool that handled the modifier is remembered together with the key.
  EXPECT_EQ(state.heldModifierTool, kLine);
  Route(Key(ViewportKey::Z, Kind::KeyDown, tools::kCtrl));
  // The first ctrl is the press itself. The second is sent again just before z, once Z shows that
  // the two form a chord.
  EXPECT_EQ(Calls(), (CallLog{"Line OnKeyDown(ctrl)", "Line OnKeyDown(ctrl)", "Line OnKeyDown(z)"}));
  // Sending it again uses up the held modifier, so a further key would not repeat it.
  EXPECT_EQ(state.heldModifier, ViewportKey::None);

  // Released before the next key: nothing is sent again.
  Route(Key(ViewportKey::Control, Kind::KeyDown, tools::kCtrl));
  Route(Key(ViewportKey::Control, Kind::KeyUp));
  // Z still carries the Ctrl flag here, but the release has already cleared the held key. The
  // repeat therefore depends on the remembered press and not on the event's flags.
  Route(Key(ViewportKey::Z, Kind::KeyDown, tools::kCtrl));
  EXPECT_EQ(Calls(), (CallLog{"Line OnKeyDown(ctrl)", "Line OnKeyUp(ctrl)", "Line OnKeyDown(z)"}));

  // A Ctrl the tool ignores is not remembered.
  line->script.answer = tools::ToolResult{};
  Route(Key(ViewportKey::Control, Kind::KeyDown, tools::kCtrl));
  EXPECT_EQ(state.heldModifier, ViewportKey::None);
}

TEST_F(Router, AShortcutLetterSwitchesToolsUnlessTheToolIsTypingAValue) {
  Add<RecordingTool>(kPaint, "Paint");
  Calls();
  line->typing = true;
  Route(Key(ViewportKey::B));
  EXPECT_EQ(tools.ActiveToolId(), kLine);
  // While a value is being typed the letter is delivered as an ordinary key and the active tool
  // does not change.
  EXPECT_EQ(Calls(), (CallLog{"Line OnKeyDown(b)"}));

  line->typing = false;
  // A successful switch yields no outcome, and the log below shows that neither tool received the
  // letter as a key.
  EXPECT_EQ(Route(Key(ViewportKey::B)).index(), 0u);
  EXPECT_EQ(tools.ActiveToolId(), kPaint);
  EXPECT_EQ(Calls(), (CallLog{"Line Deactivate", "Paint Activate"}));

  // Z names the Zoom tool, which is not registered here: the registry's error is the answer.
  const auto* answer = std::get_if<tools::ToolAnswer>(&Route(Key(ViewportKey::Z)));
  ASSERT_NE(answer, nullptr);
  ASSERT_FALSE(answer->has_value());
  EXPECT_EQ(answer->error(), (tools::ToolError{3, "tool is not registered"}));
  // A failed switch leaves the previous tool active.
  EXPECT_EQ(tools.ActiveToolId(), kPaint);
}

TEST_F(Router, BackspaceGoesToTheToolFirstAndDeleteNever) {
  // Typing: the tool takes Backspace.
  line->script.answer = tools::ToolResult(true);
  EXPECT_TRUE(IsHandledAnswer(Route(Key(ViewportKey::Backspace))));
  EXPECT_EQ(Calls(), (CallLog{"Line OnKeyDown(backspace)"}));

  // From here the tool ignores its keys, so Backspace falls through to the router's own handling.
  line->script.answer = tools::ToolResult{};
  struct Case {
    const char* name;
    ViewportInput input;
    GuiCapture capture;
    std::size_t index;  // 0 nothing, 2 delete request, 4 consumed
    CallLog calls;
  };
  // A delete request needs a fresh press without a GUI keyboard hold. A repeated Backspace is
  // still offered to the tool but then consumed, so holding the key cannot delete again. The log
  // stays empty in all Delete rows.
  const Case cases[] = {
      {"Backspace with nothing typed", Key(ViewportKey::Backspace), {}, 2, {"Line OnKeyDown(backspace)"}},
      {"Backspace released", Key(ViewportKey::Backspace, Kind::KeyUp), {}, 0, {"Line OnKeyUp(backspace)"}},
      {"Backspace repeated", Key(ViewportKey::Backspace, Kind::KeyDown, 0, true), {}, 4, {"Line OnKeyDown(backspace)"}},
      {"Backspace while the GUI types", Key(ViewportKey::Backspace), {false, true}, 4, {}},
      {"Delete", Key(ViewportKey::Delete), {}, 2, {}},
      {"Delete with Shift", Key(ViewportKey::Delete, Kind::KeyDown, tools::kShift), {}, 4, {}},
      {"Delete released", Key(ViewportKey::Delete, Kind::KeyUp), {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RoutedInput::Value& routed = Route(c.input, c.capture);
    EXPECT_EQ(routed.index(), c.index);
    if (c.index == 2) EXPECT_TRUE(IsRequest<DeleteSelectionAction>(routed));
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(Router, SessionChordsBecomeRequestsOnlyWhileTheGuiDoesNotHoldTheKeyboard) {
  struct Case {
    const char* name;
    ViewportInput input;
    GuiCapture capture;
    std::optional<std::size_t> request;  // the AppRequest alternative, none for no outcome
  };
  // Expected requests are compared by alternative index, which checks the kind of action and not
  // its contents.
  const std::size_t copy = gui::AppRequest(CopyAction{}).index();
  const Case cases[] = {
      {"Ctrl+A", Key(ViewportKey::A, Kind::KeyDown, tools::kCtrl), {}, gui::AppRequest(SelectAllAction{}).index()},
      {"Ctrl+C", Key(ViewportKey::C, Kind::KeyDown, tools::kCtrl), {}, copy},
      {"Ctrl+X", Key(ViewportKey::X, Kind::KeyDown, tools::kCtrl), {}, gui::AppRequest(CutAction{}).index()},
      {"Ctrl+V", Key(ViewportKey::V, Kind::KeyDown, tools::kCtrl), {}, gui::AppRequest(PasteAction{}).index()},
      {"Ctrl+Shift+V", Key(ViewportKey::V, Kind::KeyDown, tools::kCtrl | tools::kShift), {},
       gui::AppRequest(PasteInPlaceAction{}).index()},
      {"Ctrl+G", Key(ViewportKey::G, Kind::KeyDown, tools::kCtrl), {}, gui::AppRequest(MakeGroupAction{}).index()},
      {"G", Key(ViewportKey::G), {}, gui::AppRequest(RequestMakeComponentAction{}).index()},
      {"Shift+Z", Key(ViewportKey::Z, Kind::KeyDown, tools::kShift), {}, gui::AppRequest(ZoomExtentsAction{}).index()},
      {"Ctrl+C while a GUI field has the keyboard", Key(ViewportKey::C, Kind::KeyDown, tools::kCtrl), {false, true},
       std::nullopt},
      {"Ctrl+C repeated", Key(ViewportKey::C, Kind::KeyDown, tools::kCtrl, true), {}, std::nullopt},
      {"Ctrl+C released", Key(ViewportKey::C, Kind::KeyUp, tools::kCtrl), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RoutedInput::Value& routed = Route(c.input, c.capture);
    if (c.request) {
      // Two indices are involved: the outer one, 2, says that the outcome is an AppRequest, the
      // inner one says which action it holds.
      ASSERT_EQ(routed.index(), 2u);
      EXPECT_EQ(std::get<gui::AppRequest>(routed).index(), *c.request);
    } else {
      EXPECT_EQ(routed.index(), 0u);
    }
    // This covers the refused rows too: a chord that is repeated, released or held back by the GUI
    // is dropped, not passed on to the tool.
    EXPECT_EQ(Calls(), CallLog{}) << "a chord never reaches the tool";
  }
  // Shift+Z while typing goes to the tool as z with Shift.
  line->typing = true;
  Route(Key(ViewportKey::Z, Kind::KeyDown, tools::kShift));
  EXPECT_EQ(Calls(), (CallLog{"Line OnKeyDown(z)"}));
}

TEST_F(Router, ReleasingEnterPlusOrMinusOverAToolThatIgnoresItYieldsNothing) {
  for (ViewportKey key : {ViewportKey::Enter, ViewportKey::Equal, ViewportKey::Minus}) {
    line->script.answer = tools::ToolResult{};
    // The tool does get the release; only its ignored answer is turned into no outcome.
    EXPECT_EQ(Route(Key(key, Kind::KeyUp)).index(), 0u);
    line->script.answer = tools::ToolResult(true);
    EXPECT_TRUE(IsHandledAnswer(Route(Key(key, Kind::KeyUp))));
    // One call for the ignored release and one for the handled one, which shows that both reached
    // the tool.
    EXPECT_EQ(Calls().size(), 2u);
  }
  // Another key's ignored release is still the tool's answer.
  line->script.answer = tools::ToolResult{};
  // Index 1 is a tool answer, here one that says the key was ignored.
  EXPECT_EQ(Route(Key(ViewportKey::Q, Kind::KeyUp)).index(), 1u);
}

TEST_F(Router, PointerLeaveAndFocusLossCancelTheToolWithFocusLost) {
  for (Kind kind : {Kind::MouseLeave, Kind::FocusLost}) {
    Route(Pointer(Kind::MouseEnter, 10, 10));
    EXPECT_TRUE(state.pointerInside);
    // Starts a middle drag, so that leaving or losing focus has a temporary tool to end.
    Route(Pointer(Kind::MouseDown, 100, 100, ViewportButton::Middle));
    Calls();
    EXPECT_EQ(Route(Pointer(kind, 0, 0)).index(), 0u);
    EXPECT_FALSE(state.pointerInside);
    EXPECT_EQ(state.temporaryOrbit, 0u);
    EXPECT_EQ(tools.CurrentToolId(), kLine);
    const CallLog calls = Calls();
    // Line, the tool beneath Orbit, has to receive the cancel as well; its place among the other
    // calls is not checked.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Line Cancel(focusLost)"), calls.end());
    EXPECT_FALSE(tools.IsPointerCaptured());
  }
}

TEST(ToToolKey, MapsEveryKeyButDeleteToItsOwnToolKey) {
  EXPECT_EQ(ToToolKey(0), tools::ToolKey::None);
  // 42 is one past the last key code, so numbers outside the range map to None instead of some
  // key.
  EXPECT_EQ(ToToolKey(42), tools::ToolKey::None);
  EXPECT_EQ(ToToolKey(static_cast<std::uint32_t>(ViewportKey::Delete)), tools::ToolKey::None);
  EXPECT_EQ(ToToolKey(static_cast<std::uint32_t>(ViewportKey::Backspace)), tools::ToolKey::Backspace);
  EXPECT_EQ(ToToolKey(static_cast<std::uint32_t>(ViewportKey::Y)), tools::ToolKey::Y);
  EXPECT_EQ(ToToolKey(static_cast<std::uint32_t>(ViewportKey::Super)), tools::ToolKey::Command);
  EXPECT_EQ(ToToolKey(static_cast<std::uint32_t>(ViewportKey::Enter)), tools::ToolKey::Enter);
  std::set<tools::ToolKey> seen;
  // Codes 1 to 41 without Delete are 40 keys. The set drops duplicates, so a size of 40 proves
  // that each has a tool key of its own.
  for (std::uint32_t code = 1; code <= 41; ++code) {
    if (code == static_cast<std::uint32_t>(ViewportKey::Delete)) continue;
    EXPECT_NE(ToToolKey(code), tools::ToolKey::None) << code;
    seen.insert(ToToolKey(code));
  }
  EXPECT_EQ(seen.size(), 40u) << "no two keys share a tool key";
}

TEST(IsEscapePress, OnlyAFreshEscapePressWhileTheGuiDoesNotHoldTheKeyboard) {
  EXPECT_TRUE(IsEscapePress(Key(ViewportKey::Escape), {}));
  // A GUI that holds only the mouse does not stop Escape; holding the keyboard does.
  EXPECT_TRUE(IsEscapePress(Key(ViewportKey::Escape), {true, false}));
  EXPECT_FALSE(IsEscapePress(Key(ViewportKey::Escape), {false, true}));
  EXPECT_FALSE(IsEscapePress(Key(ViewportKey::Escape, Kind::KeyDown, 0, true), {}));
  EXPECT_FALSE(IsEscapePress(Key(ViewportKey::Escape, Kind::KeyUp), {}));
  EXPECT_FALSE(IsEscapePress(Key(ViewportKey::Q), {}));
}

TEST(ApplyViewSize, DividesTheFramebufferByTheScaleOfAtLeastOneHundredth) {
  struct Case {
    float scale;
    float used;
    viewport::PixelSize size;
  };
  // 800 / 1.5 = 533.3 gives 533 units. A scale of 0 is raised to 0.01, which avoids a division by
  // zero and gives 800 / 0.01 = 80000.
  const Case cases[] = {{1.5f, 1.5f, {533, 400}}, {1.0f, 1.0f, {800, 600}}, {0.0f, 0.01f, {80000, 60000}}};
  for (const Case& c : cases) {
    viewport::View view;
    // The return value is the scale really used after the lower limit, the same one the view
    // stores.
    EXPECT_EQ(ApplyViewSize(view, 800, 600, c.scale), c.used);
    EXPECT_EQ(view.Size().width, c.size.width);
    EXPECT_EQ(view.Size().height, c.size.height);
    EXPECT_EQ(view.PixelScale(), c.used);
  }
}

TEST(LayOutViewArea, TheRectangleInWholePixelsInsideTheCanvasElseTheWholeCanvas) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    std::optional<ScreenRect> rect;
    ViewArea area;
  };
  const ViewArea whole{0, 0, 800, 600};
  // Edges are rounded, and the size is their difference: 10.4 + 100.2 = 110.6 rounds to 111, and
  // 111 - 10 = 101 wide. In the next row -50 to 850 is cut to 0 to 800, and 500 to 800 is cut to
  // 500 to 600. A rectangle with nothing left, or with a number that is not finite, falls back to
  // the whole canvas.
  const Case cases[] = {
      {std::nullopt, whole},
      {ScreenRect{0.0f, 84.0f, 617.0f, 482.0f}, {0, 84, 617, 482}},
      {ScreenRect{10.4f, 20.6f, 100.2f, 50.0f}, {10, 21, 101, 50}},      // edges rounded
      {ScreenRect{-50.0f, 500.0f, 900.0f, 300.0f}, {0, 500, 800, 100}},  // kept inside
      {ScreenRect{100.0f, 100.0f, 0.2f, 50.0f}, whole},                  // under a pixel wide
      {ScreenRect{900.0f, 100.0f, 50.0f, 50.0f}, whole},                 // outside
      {ScreenRect{kInf, 0.0f, 10.0f, 10.0f}, whole},
      {ScreenRect{0.0f, std::nanf(""), 10.0f, 10.0f}, whole},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayOutViewArea(800, 600, c.rect), c.area)
        << (c.rect ? c.rect->x : -1.0f) << " " << (c.rect ? c.rect->y : -1.0f);
  }
}

}  // namespace
}  // namespace application
