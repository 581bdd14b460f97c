// The registry: registration refusals, the call order of every tool switch, pointer capture,
// dispatch to the tool operations, next tools, Escape, unregistering, clearing, moving and
// starting a paste.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/PasteTool.h"
#include "tools/Tools.h"
#include "tools/framework/RecordingTool.h"
#include "viewport/View.h"

namespace tools {
namespace {

using testing::CallLog;
using testing::RecordingPasteTool;
using testing::RecordingTool;

constexpr ToolId kOrbit = 1;
constexpr ToolId kSelect = 3;
constexpr ToolId kLine = 4;
constexpr ToolId kRectangle = 5;
// BeginPaste takes no id: it activates the tool registered under this one, so the value here has
// to match the registry's.
constexpr ToolId kPaste = 15;
constexpr cgmath::Point2<float> kPoint{10.0f, 20.0f};

// The label is made from the id, so a test can tell which descriptor it got back: id 4 gives "tool
// 4".
ToolDescriptor Descriptor(ToolId id, std::int32_t order = 0) {
  ToolDescriptor descriptor;
  descriptor.id = id;
  descriptor.label = "tool " + std::to_string(id);
  descriptor.order = order;
  return descriptor;
}

// The order of the members matters. They are destroyed from last to first, so `tools` goes before
// `log`, and the recording tools can still write their "destroyed" entries while the registry is
// taken down.
struct Registry : ::testing::Test {
  viewport::View view;
  ToolContext context{view, std::nullopt};
  CallLog log;
  Tools tools;

  RecordingTool& Add(ToolId id, const std::string& name) {
    auto tool = std::make_unique<RecordingTool>(name, log);
    // The reference is taken before the pointer is moved away. The tool itself doesn't move, so
    // the reference stays good until the registry destroys the tool.
    RecordingTool& kept = *tool;
    // An ASSERT can't be used in a function that returns a value, so a failed registration is
    // reported but doesn't stop the test here.
    EXPECT_TRUE(tools.Register(Descriptor(id), std::move(tool)).has_value());
    return kept;
  }

  /// The calls logged since the last look.
  CallLog Calls() { return std::exchange(log, {}); }
};

// For the registry's own operations, which give no value on success. The overload below does the
// same for the answers to events. Both compare the code and the whole message, since one code can
// come with different texts.
void ExpectError(const std::expected<void, ToolError>& result, std::uint32_t code, const std::string& message) {
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), (ToolError{code, message}));
}

void ExpectError(const ToolAnswer& answer, std::uint32_t code, const std::string& message) {
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), (ToolError{code, message}));
}

TEST_F(Registry, RegisterRefusesInvalidIdsNullToolsAndDuplicatesInThatOrder) {
  // Both arguments are wrong here, and the error names the id, so the id is checked before the
  // tool.
  ExpectError(tools.Register(Descriptor(0), nullptr), 0, "tool ID must be valid");
  ExpectError(tools.Register(Descriptor(kLine), nullptr), 2, "tool instance must not be null");
  Add(kLine, "Line");
  ExpectError(tools.Register(Descriptor(kLine), std::make_unique<RecordingTool>("Other", log)), 1,
              "tool ID is already registered");
  EXPECT_EQ(Calls(), (CallLog{"Other destroyed"}));  // the refused tool is not kept
  EXPECT_EQ(tools.ActiveToolId(), 0u);               // registering activates nothing
  EXPECT_EQ(tools.CurrentTool(), nullptr);
  // The label also shows that the refused duplicate didn't replace the first registration.
  ASSERT_NE(tools.FindDescriptor(kLine), nullptr);
  EXPECT_EQ(tools.FindDescriptor(kLine)->label, "tool 4");
  EXPECT_EQ(tools.FindDescriptor(kRectangle), nullptr);
}

TEST_F(Registry, DescriptorsAreSortedByOrderThenId) {
  // Ids 9 and 7 share order 2 and are registered with the larger first, so 7 can come before 9
  // only through the comparison of ids. The negative order shows that orders are compared as
  // signed numbers.
  const std::vector<std::pair<ToolId, std::int32_t>> registered = {{9, 2}, {4, -1}, {7, 2}, {2, 0}};
  for (const auto& [id, order] : registered) {
    ASSERT_TRUE(tools.Register(Descriptor(id, order), std::make_unique<RecordingTool>("t", log)).has_value());
  }
  std::vector<ToolId> ids;
  for (const ToolDescriptor* d : tools.Descriptors()) ids.push_back(d->id);
  EXPECT_EQ(ids, (std::vector<ToolId>{4, 2, 7, 9}));
}

// The five transitions, with temporary tools present where they change the order.
TEST_F(Registry, TransitionsCallTheToolsInTheirOrder) {
  // A is the first active tool, N the one that replaces it, and T1 and T2 are temporary. The steps
  // below build on each other, so changing one changes the tools that the next starts with.
  Add(kSelect, "A");
  Add(kLine, "N");
  Add(kOrbit, "T1");
  Add(2, "T2");

  ASSERT_TRUE(tools.Activate(context, kSelect).has_value());
  EXPECT_EQ(Calls(), (CallLog{"A Activate"}));

  // PushTemporary: the current tool is suspended, the pushed one activated.
  ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
  // T1 is on top by now, so it is the one suspended. A was suspended by the first push and isn't
  // called again.
  ASSERT_TRUE(tools.PushTemporary(context, 2).has_value());
  EXPECT_EQ(Calls(), (CallLog{"A Suspend", "T1 Activate", "T1 Suspend", "T2 Activate"}));
  // The current tool is the top of the temporary stack, while the active tool is the one below all
  // of them. Events go to the current one.
  EXPECT_EQ(tools.CurrentToolId(), 2u);
  EXPECT_EQ(tools.ActiveToolId(), kSelect);

  // PopTemporary: no Cancel, and the tool below resumes.
  ASSERT_TRUE(tools.PopTemporary(context).has_value());
  EXPECT_EQ(Calls(), (CallLog{"T2 Deactivate", "T1 Resume"}));
  EXPECT_EQ(tools.CurrentToolId(), kOrbit);

  // Activate another tool over temporaries.
  ASSERT_TRUE(tools.PushTemporary(context, 2).has_value());
  Calls();
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  // The stack is taken down from the top. T1 gets no Resume in between, because it is leaving too;
  // only A, at the bottom, is resumed before it is deactivated. A gets no Cancel, unlike the
  // temporary tools.
  EXPECT_EQ(Calls(), (CallLog{"T2 Cancel(reselected)", "T2 Deactivate", "T1 Cancel(reselected)", "T1 Deactivate",
                              "A Resume", "A Deactivate", "N Activate"}));
  EXPECT_EQ(tools.CurrentToolId(), kLine);

  // Activate the active tool over a temporary: cancelled, not deactivated.
  ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
  Calls();
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  // Choosing the active tool again restarts it: it resumes and then gets a Cancel, but no
  // Deactivate and no second Activate.
  EXPECT_EQ(Calls(), (CallLog{"T1 Cancel(reselected)", "T1 Deactivate", "N Resume", "N Cancel(reselected)"}));

  // Without temporaries no Resume.
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  EXPECT_EQ(Calls(), (CallLog{"N Cancel(reselected)"}));

  // CancelCurrent with a temporary tool, the active tool naming no tool.
  ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
  Calls();
  tools.CancelCurrent(context, CancelReason::History);
  // The active tool is asked for a follow-up only after its own Cancel. T1 isn't asked, although
  // it was the current tool.
  EXPECT_EQ(Calls(), (CallLog{"T1 Cancel(history)", "T1 Deactivate", "N Resume", "N Cancel(history)",
                              "N ToolAfterCancel(history)"}));
  EXPECT_EQ(tools.CurrentToolId(), kLine);

  // Clear: temporaries cancelled (focusLost), the active tool deactivated, every tool destroyed.
  ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
  Calls();
  tools.Clear(context);
  // The first four calls have a fixed order. The order in which the tools are destroyed isn't
  // tested, so the rest is compared as a set, and its size shows that no tool was logged twice.
  CallLog calls = Calls();
  const CallLog head(calls.begin(), calls.begin() + 4);
  EXPECT_EQ(head, (CallLog{"T1 Cancel(focusLost)", "T1 Deactivate", "N Resume", "N Deactivate"}));
  const CallLog destroyed(calls.begin() + 4, calls.end());
  EXPECT_EQ(std::set<std::string>(destroyed.begin(), destroyed.end()),
            (std::set<std::string>{"A destroyed", "N destroyed", "T1 destroyed", "T2 destroyed"}));
  EXPECT_EQ(destroyed.size(), 4u);
  EXPECT_EQ(tools.ActiveToolId(), 0u);
  EXPECT_EQ(tools.CurrentTool(), nullptr);
  EXPECT_TRUE(tools.Descriptors().empty());
}

TEST_F(Registry, SwitchingRefusalsChangeNothing) {
  Add(kLine, "N");
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  Calls();
  // The id has to be looked up before any tool is called; otherwise Line would already have lost
  // its state when the switch is refused.
  ExpectError(tools.Activate(context, kRectangle), 3, "tool is not registered");
  ExpectError(tools.PushTemporary(context, kRectangle), 3, "tool is not registered");
  ExpectError(tools.PopTemporary(context), 4, "no temporary tool is active");
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(tools.CurrentToolId(), kLine);
}

// The same id may be pushed twice; each pop resumes the tool below.
TEST_F(Registry, TheSameTemporaryToolMayBePushedTwice) {
  Add(kLine, "N");
  Add(kOrbit, "O");
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
  ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
  ASSERT_TRUE(tools.PopTemporary(context).has_value());
  EXPECT_EQ(tools.CurrentToolId(), kOrbit);
  ASSERT_TRUE(tools.PopTemporary(context).has_value());
  EXPECT_EQ(tools.CurrentToolId(), kLine);
  // The second push suspends Orbit and then activates it again, and the first pop deactivates it
  // and then resumes it. A tool used this way must cope with Activate while suspended and Resume
  // after Deactivate.
  EXPECT_EQ(Calls(), (CallLog{"N Activate", "N Suspend", "O Activate", "O Suspend", "O Activate", "O Deactivate",
                              "O Resume", "O Deactivate", "N Resume"}));
}

TEST_F(Registry, EscapeWithOrbitPushedOverLineCancelsBothAndAnswersHandled) {
  Add(kLine, "Line");
  Add(kOrbit, "Orbit");
  // Sets a lock so that the check further down can show that Escape clears it.
  view.SetInferenceLock(viewport::InferenceLock::BlueAxis);
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
  // Orbit handles this press, so the pointer is captured when Escape arrives, as in the middle of
  // a drag.
  ASSERT_TRUE(tools.PointerDown(context, kMiddleButton, 0, kPoint).has_value());
  ASSERT_TRUE(tools.IsPointerCaptured());
  Calls();

  const ToolAnswer answer = tools.KeyDown(context, ToolKey::Escape, false, 0);
  ASSERT_TRUE(answer.has_value());
  // Handled, though the log below has no OnKeyDown: the registry deals with Escape itself and
  // doesn't pass the press to a tool.
  EXPECT_TRUE(answer->handled);
  EXPECT_EQ(Calls(), (CallLog{"Orbit Cancel(escape)", "Orbit Deactivate", "Line Resume", "Line Cancel(escape)",
                              "Line ToolAfterCancel(escape)"}));
  EXPECT_EQ(tools.CurrentToolId(), kLine);
  EXPECT_FALSE(tools.IsPointerCaptured());
  EXPECT_FALSE(view.IsInferenceLocked());

  // The release of Escape reaches the tool.
  ASSERT_TRUE(tools.KeyUp(context, ToolKey::Escape, 0).has_value());
  EXPECT_EQ(Calls(), (CallLog{"Line OnKeyUp(escape)"}));
}

TEST_F(Registry, EscapeWithoutAToolIsUnhandled) {
  // With nothing to cancel the key isn't used up, so the caller can still act on it.
  const ToolAnswer answer = tools.KeyDown(context, ToolKey::Escape, false, 0);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->handled);
}

TEST_F(Registry, ToolAfterCancelNamingAToolActivatesIt) {
  RecordingTool& line = Add(kLine, "Line");
  Add(kSelect, "Select");
  // The recording tool gives this id when it is asked for the tool after a cancel.
  line.script.afterCancel = kSelect;
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  Calls();
  tools.CancelCurrent(context, CancelReason::Escape);
  // The follow-up switch deactivates Line without a second Cancel, as it has just had one.
  EXPECT_EQ(Calls(),
            (CallLog{"Line Cancel(escape)", "Line ToolAfterCancel(escape)", "Line Deactivate", "Select Activate"}));
  EXPECT_EQ(tools.ActiveToolId(), kSelect);

  // An unregistered tool named after a cancel is dropped silently.
  RecordingTool& select = *static_cast<RecordingTool*>(tools.CurrentTool());
  select.script.afterCancel = 99;
  tools.CancelCurrent(context, CancelReason::Escape);
  EXPECT_EQ(tools.ActiveToolId(), kSelect);
}

TEST_F(Registry, ANextToolIsActivatedAfterTheEventHandledOrNot) {
  RecordingTool& line = Add(kLine, "Line");
  Add(kSelect, "Select");
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  // The event is deliberately left unhandled: the next tool must be followed all the same.
  ToolResult result(false);
  result.nextTool = kSelect;
  line.script.answer = result;
  Calls();
  const ToolAnswer answer = tools.PointerMove(context, 0, kPoint);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->handled);
  // The id stays in the answer after the switch, so the caller can see that the tool has changed.
  EXPECT_EQ(answer->nextTool, std::optional<ToolId>(kSelect));
  EXPECT_EQ(Calls(), (CallLog{"Line OnPointerMove", "Line Deactivate", "Select Activate"}));
  EXPECT_EQ(tools.ActiveToolId(), kSelect);
}

TEST_F(Registry, AnUnregisteredNextToolTurnsTheAnswerIntoCode3) {
  RecordingTool& line = Add(kLine, "Line");
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  ToolResult result(true);
  result.nextTool = kRectangle;
  line.script.answer = result;
  // The tool's answer said handled, but the failed switch replaces it with the error. Line stays
  // active, since the refused switch touches nothing.
  ExpectError(tools.Wheel(context, 0, 1.0f, kPoint), 3, "tool is not registered");
  EXPECT_EQ(tools.ActiveToolId(), kLine);
}

TEST_F(Registry, AToolErrorIsPassedOnUnchanged) {
  RecordingTool& line = Add(kLine, "Line");
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  // The code and the text must come back as the tool gave them, and no tool switch follows.
  line.script.answer = std::unexpected(ToolError{6, "the face is degenerate"});
  ExpectError(tools.Character(context, 'x'), 6, "the face is degenerate");
}

// Each dispatch reaches its operation; a button outside 0 to 2 reaches nothing.
TEST_F(Registry, EveryEventReachesItsToolOperation) {
  RecordingTool& line = Add(kLine, "Line");
  // A handled left press would capture the pointer, and the middle press after it would then never
  // reach the tool. Unhandled presses keep the cases independent.
  line.script.handlesPresses = false;
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  Calls();
  struct Case {
    // The call is wrapped in a function so that it runs in the loop, one case at a time. Made
    // while the table is built, all the calls would land in the log together.
    std::function<ToolAnswer()> dispatch;
    std::string call;
  };
  const std::vector<Case> cases = {
      {[&] { return tools.PointerDown(context, kLeftButton, 0, kPoint); }, "Line OnLeftButtonDown"},
      {[&] { return tools.PointerDown(context, kMiddleButton, 0, kPoint); }, "Line OnMiddleButtonDown"},
      {[&] { return tools.PointerDown(context, kRightButton, 0, kPoint); }, "Line OnRightButtonDown"},
      {[&] { return tools.PointerUp(context, kLeftButton, 0, kPoint); }, "Line OnLeftButtonUp"},
      {[&] { return tools.PointerUp(context, kMiddleButton, 0, kPoint); }, "Line OnMiddleButtonUp"},
      {[&] { return tools.PointerUp(context, kRightButton, 0, kPoint); }, "Line OnRightButtonUp"},
      {[&] { return tools.PointerMove(context, 0, kPoint); }, "Line OnPointerMove"},
      {[&] { return tools.Wheel(context, 0, -1.0f, kPoint); }, "Line OnWheel"},
      {[&] { return tools.KeyDown(context, ToolKey::L, false, 0); }, "Line OnKeyDown(l)"},
      {[&] { return tools.KeyUp(context, ToolKey::Shift, 0); }, "Line OnKeyUp(shift)"},
      {[&] { return tools.Character(context, 'a'); }, "Line OnCharacter"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.dispatch().has_value());
    EXPECT_EQ(Calls(), (CallLog{c.call}));
  }
  // Button 3 is the first value past the valid range. It gives an answer without an error, and the
  // log below shows that no operation was called for it.
  EXPECT_TRUE(tools.PointerDown(context, 3, 0, kPoint).has_value());
  EXPECT_TRUE(tools.PointerUp(context, 3, 0, kPoint).has_value());
  EXPECT_TRUE(tools.ShowsCursor(context, kPoint));
  EXPECT_EQ(Calls(), (CallLog{"Line ShowsCursor"}));
}

TEST_F(Registry, WithoutACurrentToolEveryDispatchGivesTheEmptyResult) {
  Add(kLine, "Line");  // registered, not active
  const std::vector<ToolAnswer> answers = {tools.PointerDown(context, kLeftButton, 0, kPoint),
                                           tools.PointerUp(context, kLeftButton, 0, kPoint),
                                           tools.PointerMove(context, 0, kPoint),
                                           tools.Wheel(context, 0, 1.0f, kPoint),
                                           tools.KeyDown(context, ToolKey::A, false, 0),
                                           tools.KeyUp(context, ToolKey::A, 0),
                                           tools.Character(context, 'a')};
  for (const ToolAnswer& answer : answers) {
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->handled);
  }
  // Without a tool the answer is false, while a tool that doesn't override ShowsCursor answers
  // true.
  EXPECT_FALSE(tools.ShowsCursor(context, kPoint));
  EXPECT_FALSE(tools.IsPointerCaptured());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Registry, ARightPressDuringAHandledLeftDragReachesNoTool) {
  Add(kLine, "Line");
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  Calls();
  // The recording tool handles presses unless told otherwise, so this one starts a capture tied to
  // the left button.
  ASSERT_TRUE(tools.PointerDown(context, kLeftButton, 0, kPoint).has_value());
  EXPECT_TRUE(tools.IsPointerCaptured());

  // During the capture both the press and the release of another button are kept from the tool. It
  // would otherwise see a second gesture begin inside its drag.
  const ToolAnswer rightDown = tools.PointerDown(context, kRightButton, 0, kPoint);
  const ToolAnswer rightUp = tools.PointerUp(context, kRightButton, 0, kPoint);
  ASSERT_TRUE(rightDown.has_value() && rightUp.has_value());
  EXPECT_FALSE(rightDown->handled);
  EXPECT_FALSE(rightUp->handled);
  ASSERT_TRUE(tools.PointerMove(context, 0, kPoint).has_value());  // moves still reach the tool
  EXPECT_TRUE(tools.IsPointerCaptured());
  // The release of the button that started the capture ends it, and the tool still gets that
  // release.
  ASSERT_TRUE(tools.PointerUp(context, kLeftButton, 0, kPoint).has_value());
  EXPECT_FALSE(tools.IsPointerCaptured());
  EXPECT_EQ(Calls(), (CallLog{"Line OnLeftButtonDown", "Line OnPointerMove", "Line OnLeftButtonUp"}));
}

TEST_F(Registry, AnUnhandledPressStartsNoCapture) {
  RecordingTool& line = Add(kLine, "Line");
  line.script.handlesPresses = false;
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  Calls();
  ASSERT_TRUE(tools.PointerDown(context, kLeftButton, 0, kPoint).has_value());
  EXPECT_FALSE(tools.IsPointerCaptured());
  // The left button is still down, but nothing was captured, so the right press gets through to
  // the tool.
  ASSERT_TRUE(tools.PointerDown(context, kRightButton, 0, kPoint).has_value());
  EXPECT_EQ(Calls(), (CallLog{"Line OnLeftButtonDown", "Line OnRightButtonDown"}));
}

TEST_F(Registry, EveryToolSwitchEndsTheCapture) {
  Add(kLine, "Line");
  Add(kOrbit, "Orbit");
  // The order matters, because the registry carries over from one entry to the next. The second
  // entry leaves Orbit pushed, so there is still a temporary tool for the fourth one to clear.
  const std::vector<std::function<void()>> switches = {
      [&] { EXPECT_TRUE(tools.Activate(context, kLine).has_value()); },
      [&] { EXPECT_TRUE(tools.PushTemporary(context, kOrbit).has_value()); },
      [&] { EXPECT_TRUE(tools.PopTemporary(context).has_value()); },
      [&] { tools.ClearTemporaryTools(context, CancelReason::FocusLost); },
      [&] { tools.CancelCurrent(context, CancelReason::FocusLost); },
  };
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  for (size_t i = 0; i < switches.size(); ++i) {
    // The pop needs a tool to remove. The push has to come before the press, since a push ends the
    // capture itself and would hide what the pop does.
    if (i == 2) {
      ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
    }
    ASSERT_TRUE(tools.PointerDown(context, kLeftButton, 0, kPoint).has_value());
    ASSERT_TRUE(tools.IsPointerCaptured());
    switches[i]();
    EXPECT_FALSE(tools.IsPointerCaptured()) << "switch " << i;
  }
}

TEST_F(Registry, UnregisterRefusalsAndRemovals) {
  Add(kLine, "Line");
  Add(kSelect, "Select");
  Add(kOrbit, "Orbit");
  ExpectError(tools.Unregister(context, kLine, kLine), 0, "a tool can't fall back to itself");
  // Here the id is unregistered and also its own fallback. The answer is code 3, so the
  // registration is checked before the fallback.
  ExpectError(tools.Unregister(context, kRectangle, kRectangle), 3, "tool is not registered");
  ExpectError(tools.Unregister(context, kRectangle, kSelect), 3, "tool is not registered");
  EXPECT_NE(tools.FindDescriptor(kLine), nullptr);

  // Neither active nor temporary: simply removed.
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  Calls();
  // Fallback 0 is no valid tool, which doesn't matter: the fallback counts only when the active
  // tool is removed.
  ASSERT_TRUE(tools.Unregister(context, kOrbit, 0).has_value());
  EXPECT_EQ(Calls(), (CallLog{"Orbit destroyed"}));

  // The active tool: cancelled, deactivated, the fallback activated, then destroyed.
  ASSERT_TRUE(tools.PointerDown(context, kLeftButton, 0, kPoint).has_value());
  Calls();
  ASSERT_TRUE(tools.Unregister(context, kLine, kSelect).has_value());
  // Line is resumed first even though no temporary tool covers it, so a Resume may come without a
  // Suspend before it. It is destroyed last, after Select has taken over, so the registry never
  // has a destroyed tool as its active one.
  EXPECT_EQ(Calls(), (CallLog{"Line Resume", "Line Cancel(reselected)", "Line Deactivate", "Select Activate",
                              "Line destroyed"}));
  EXPECT_EQ(tools.ActiveToolId(), kSelect);
  EXPECT_FALSE(tools.IsPointerCaptured());
  EXPECT_EQ(tools.FindDescriptor(kLine), nullptr);

  // The active tool with an unregistered fallback: no tool is active afterwards.
  ASSERT_TRUE(tools.Unregister(context, kSelect, kLine).has_value());
  EXPECT_EQ(Calls(), (CallLog{"Select Resume", "Select Cancel(reselected)", "Select Deactivate", "Select destroyed"}));
  EXPECT_EQ(tools.ActiveToolId(), 0u);
}

TEST_F(Registry, UnregisteringATemporaryToolClearsTheStack) {
  Add(kLine, "Line");
  Add(kOrbit, "Orbit");
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
  Calls();
  // The fallback, 104, isn't registered, and it isn't needed: Orbit is only temporary, so Line
  // resumes below it and stays active.
  ASSERT_TRUE(tools.Unregister(context, kOrbit, kLine + 100).has_value());
  EXPECT_EQ(Calls(), (CallLog{"Orbit Cancel(reselected)", "Orbit Deactivate", "Line Resume", "Orbit destroyed"}));
  EXPECT_EQ(tools.CurrentToolId(), kLine);
}

TEST_F(Registry, AMoveHandsEverythingOverAndLeavesTheSourceEmpty) {
  Add(kLine, "Line");
  Add(kOrbit, "Orbit");
  ASSERT_TRUE(tools.Activate(context, kLine).has_value());
  ASSERT_TRUE(tools.PushTemporary(context, kOrbit).has_value());
  ASSERT_TRUE(tools.PointerDown(context, kMiddleButton, 0, kPoint).has_value());
  Calls();

  // Made in the middle of a drag with a temporary tool pushed, so that the tools, the active id,
  // the stack and the capture all have something to hand over.
  Tools moved(std::move(tools));
  EXPECT_TRUE(Calls().empty());  // no tool is called or destroyed
  EXPECT_EQ(moved.ActiveToolId(), kLine);
  EXPECT_EQ(moved.CurrentToolId(), kOrbit);
  EXPECT_TRUE(moved.IsPointerCaptured());
  EXPECT_EQ(moved.Descriptors().size(), 2u);
  // The source must be empty and not just valid: an id left behind would name a tool that it no
  // longer owns.
  EXPECT_EQ(tools.ActiveToolId(), 0u);  // NOLINT(bugprone-use-after-move): the source's state is specified
  EXPECT_EQ(tools.CurrentToolId(), 0u);
  EXPECT_FALSE(tools.IsPointerCaptured());
  EXPECT_TRUE(tools.Descriptors().empty());

  Tools assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.CurrentToolId(), kOrbit);
  EXPECT_EQ(moved.CurrentToolId(), 0u);  // NOLINT(bugprone-use-after-move)
  // The release goes to Orbit through the new owner, so after two moves the registry still finds
  // the same tool object.
  ASSERT_TRUE(assigned.PointerUp(context, kMiddleButton, 0, kPoint).has_value());
  EXPECT_EQ(Calls(), (CallLog{"Orbit OnMiddleButtonUp"}));
}

// Adds a paste tool to the registry fixture. `keeps` decides whether that tool holds on to the
// content it is given, which is what the two outcomes of BeginPaste depend on.
struct Paste : Registry {
  RecordingPasteTool& AddPaste(bool keeps) {
    auto tool = std::make_unique<RecordingPasteTool>("Paste", log, keeps);
    RecordingPasteTool& kept = *tool;
    EXPECT_TRUE(tools.Register(Descriptor(kPaste), std::move(tool)).has_value());
    return kept;
  }

  static PlacementOptions Placement(std::string name) {
    PlacementOptions placement;
    placement.operationName = std::move(name);
    return placement;
  }

  std::expected<void, ToolError> Begin(PlacementOptions options) {
    // The snapshot is empty because the content plays no part here: whether it is accepted depends
    // on the recording tool's flag alone.
    return tools.BeginPaste(context, model::EntitySnapshot(nullptr), cgmath::Affine3<double>::Identity(), kPoint,
                            std::move(options));
  }
};

TEST_F(Paste, BeginPasteHandsTheContentToThePasteTool) {
  Add(kSelect, "Select");
  RecordingPasteTool& paste = AddPaste(true);
  ASSERT_TRUE(tools.Activate(context, kSelect).has_value());
  Calls();
  ASSERT_TRUE(Begin(Placement("Import")).has_value());
  // The paste tool is activated before it gets the content, so its Activate may clear old state
  // without losing the new content.
  EXPECT_EQ(Calls(), (CallLog{"Select Deactivate", "Paste Activate", "Paste Begin(Import)"}));
  EXPECT_EQ(tools.ActiveToolId(), kPaste);
  EXPECT_TRUE(paste.HasContent());
}

TEST_F(Paste, ContentThePasteToolRefusesLeavesSelectActive) {
  Add(kSelect, "Select");
  AddPaste(false);
  ASSERT_TRUE(Begin(PlacementOptions{}).has_value());
  // The name in Begin(Paste) comes from the default options. The tool has no content afterwards,
  // so Select is activated in its place, although it was never active in this test.
  EXPECT_EQ(Calls(), (CallLog{"Paste Activate", "Paste Begin(Paste)", "Paste Deactivate", "Select Activate"}));
  EXPECT_EQ(tools.ActiveToolId(), kSelect);
}

TEST_F(Paste, BeginPasteRefusals) {
  ExpectError(Begin(PlacementOptions{}), 3, "tool is not registered");
  Add(kPaste, "NotPaste");
  // The code is the same as for an absent tool, so only the message tells the two apart.
  ExpectError(Begin(PlacementOptions{}), 3, "Paste is not the registered placement tool");
  // The tool is activated before its type is checked, and this refusal doesn't undo the switch. A
  // caller can't take an error from BeginPaste to mean that the active tool is unchanged.
  EXPECT_EQ(tools.ActiveToolId(), kPaste);  // stays active
}

}  // namespace
}  // namespace tools
