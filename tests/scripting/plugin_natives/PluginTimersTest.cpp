// Plugin timers through the real natives, the real prelude and a real document session: the
// due times setTimerDue stores, timers that run once a frame when due, a looping timer that
// is stopped and turns the plugin's timers off while the others still run, a throwing
// callback, a document that refuses the task, and the frame budget's turns and rotation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "HostRun.h"
#include "PluginRun.h"

namespace {

using scripting_testing::HostRunTest;
using scripting_testing::NativeCallTest;
using Heard = std::vector<std::string>;

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

class PluginTimersTest : public HostRunTest {
 protected:
  /// One frame as the coordinator starts it: the session's frame, the budget's, the view state,
  /// then the timers under the coordinator's 5000 ms.
  bool TimersFrame() {
    session_.Update(kWidth, kHeight, 1.0f);
    plugins_.BeginFrame();
    plugins_.SetViewportState(View());
    return plugins_.RunTimers(session_, Limited(5000));
  }
  /// A plugin whose interval of 0 ms shows "{id}:tick" at every frame.
  scripting::PluginFolder Ticking(const std::string& id) {
    return Plugin(id, "context.setInterval(() => context.showMessage('" + id + ":tick'), 0);");
  }
  /// The frame counter set so that the next frame's rotating order starts at `index`.
  void StartNextFrameAt(std::uint64_t index) {
    const std::uint64_t count = Impl().plugins.size();
    Impl().frameBudget.frame = (index + count - 1) % count;
  }
  /// The first line of every notice, in order.
  std::vector<std::string> FirstLines() {
    std::vector<std::string> lines;
    for (const std::string& notice : TakeHeard()) lines.push_back(notice.substr(0, notice.find('\n')));
    return lines;
  }
};

// The due time in nanoseconds: truncated toward zero, the largest value from 2^62 ns on, and
// cleared by a negative value or NaN (a due time set before is dropped, not kept).
TEST_F(NativeCallTest, SetTimerDueStoresNanosecondsOrNothing) {
  std::optional<std::int64_t> due;
  scripting::PluginNativeContext plugin;
  plugin.timerDue = &due;
  state_.plugin = &plugin;
  struct Row {
    const char* argument;
    std::optional<std::int64_t> stored;
  };
  const std::vector<Row> rows = {
      {"[0]", 0},
      {"[0.0000015]", 1},
      {"[2.5]", 2500000},
      {"[1e13]", kNever},
      {"[4611686018427.388]", kNever},
      {"[123456789.25]", 123456789250000},
      {"[-1]", std::nullopt},
      {"[-0.5]", std::nullopt},
      {"[NaN]", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argument);
    due = 123;
    const Outcome outcome = CallNative("setTimerDue", row.argument);
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    EXPECT_TRUE(outcome.undefined);
    EXPECT_EQ(due, row.stored);
  }
  due = 123;
  const Outcome wrong = CallNative("setTimerDue", "['5']");
  ASSERT_TRUE(wrong.error);
  EXPECT_EQ(wrong.error->message, "Expected a number");
  EXPECT_EQ(due, 123);
}

// A timeout of 0 ms runs in the first frame and is gone; one of 1e13 ms is stored as never due
// and no frame runs it; an interval keeps the plugin due at every frame.
TEST_F(PluginTimersTest, DueTimersRunOnceAFrameAndReportTheNextDueTime) {
  Load({Plugin("once", "context.setTimeout(() => context.showMessage('once:ran'), 0);\n"
                       "context.setTimeout(() => context.showMessage('once:late'), 1e13);"),
        Plugin("never", "context.setTimeout(() => context.showMessage('never:ran'), 1e13);"), Ticking("tick")});
  ASSERT_TRUE(Record(0).instance.timerDue.has_value());
  EXPECT_LT(*Record(0).instance.timerDue, kNever);
  EXPECT_EQ(Record(1).instance.timerDue, kNever);

  EXPECT_TRUE(TimersFrame());
  Heard heard = TakeHeard();
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (Heard{"once:ran", "tick:tick"}));
  // What is left: the 1e13 ms timeout, never due.
  EXPECT_EQ(Record(0).instance.timerDue, kNever);
  EXPECT_EQ(Record(1).instance.timerDue, kNever);
  EXPECT_FALSE(Impl().frameBudget.asked.contains("never\ntimers"));

  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_TRUE(TimersFrame());
    EXPECT_EQ(TakeHeard(), Heard{"tick:tick"});
    EXPECT_FALSE(Impl().frameBudget.asked.contains("once\ntimers"));
  }

  // Clearing the last timer leaves nothing due and no job runs.
  ASSERT_TRUE(plugins_.SetEnabled(session_, "tick", false, Limited(5000)).has_value());
  EXPECT_FALSE(TimersFrame());
  EXPECT_EQ(TakeHeard(), Heard{});
}

// A timer callback that never returns is stopped after 1 s: the plugin restarts, its timers
// stay off though the restart set a due time again, and the plugins after it in the frame's
// order still run their timers in that frame. Turning it off and on brings the timers back.
TEST_F(PluginTimersTest, ALoopingTimerTurnsThatPluginsTimersOffAndTheOthersRun) {
  Load({Ticking("a"), Plugin("loop", "context.setTimeout(() => { for (;;) {} }, 0);"), Ticking("b")});
  StartNextFrameAt(1);  // the looping plugin first, both others after its restart
  EXPECT_TRUE(TimersFrame());
  const std::vector<std::string> notices = TakeHeard();
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0],
            "Plugin loop: Script stopped: it ran longer than its 1 s time limit\n"
            "The plugin was restarted, so its earlier state is gone\n"
            "Its timers are off until it is turned off and on again or reloads");
  EXPECT_EQ((Heard{notices[1], notices[2]}), (Heard{"b:tick", "a:tick"}));
  EXPECT_TRUE(Record(1).timersOff);
  EXPECT_EQ(Record(1).status.generation, 2u);
  EXPECT_TRUE(Record(1).instance.timerDue.has_value());  // the restart's activate set it
  EXPECT_FALSE(Record(0).timersOff);
  EXPECT_FALSE(Record(2).timersOff);

  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_TRUE(TimersFrame());
    Heard heard = TakeHeard();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (Heard{"a:tick", "b:tick"}));
    EXPECT_FALSE(Impl().frameBudget.asked.contains("loop\ntimers"));
  }

  ASSERT_TRUE(plugins_.SetEnabled(session_, "loop", false, Limited(5000)).has_value());
  ASSERT_TRUE(plugins_.SetEnabled(session_, "loop", true, Limited(5000)).has_value());
  EXPECT_FALSE(Record(1).timersOff);
  TimersFrame();
  EXPECT_TRUE(Impl().frameBudget.asked.contains("loop\ntimers"));
  EXPECT_TRUE(Record(1).timersOff);  // it looped again
}

// A callback that throws is one notice of the plugin's name and the error; the plugin's other
// timers keep running, and the failed one is dropped.
TEST_F(PluginTimersTest, AThrowingCallbackIsANoticeAndTheOtherTimersGoOn) {
  Load({Plugin("t", "context.setTimeout(() => { throw new Error('boom'); }, 0);\n"
                    "context.setInterval(() => context.showMessage('t:tick'), 0);")});
  EXPECT_TRUE(TimersFrame());
  EXPECT_EQ(FirstLines(), (Heard{"t:tick", "Plugin t: Error: boom"}));
  EXPECT_FALSE(Record(0).timersOff);
  EXPECT_EQ(Record(0).status.generation, 1u);
  EXPECT_TRUE(TimersFrame());
  EXPECT_EQ(TakeHeard(), Heard{"t:tick"});
}

// While the document refuses tasks no timer runs and no notice is made; the loop stops at the
// first refusal, and the due times stay for a later frame.
TEST_F(PluginTimersTest, ARefusingDocumentStopsTheFrameSilently) {
  scripting_testing::FakeTaskHost document;
  Load({Ticking("a"), Ticking("b")}, document);
  const std::optional<std::int64_t> due = Record(0).instance.timerDue;
  ASSERT_TRUE(due.has_value());
  document.refusal = document::DocumentError{document::DocumentErrorCode::kUnavailable, "loading"};
  for (int frame = 0; frame < 2; ++frame) {
    plugins_.BeginFrame();
    EXPECT_FALSE(plugins_.RunTimers(document, Limited(5000)));
    EXPECT_EQ(TakeHeard(), Heard{});
    EXPECT_EQ(Impl().frameBudget.asked.size(), 1u);  // the second plugin was not tried
    EXPECT_EQ(Record(0).instance.timerDue, due);
  }
  document.refusal.reset();
  plugins_.BeginFrame();
  EXPECT_TRUE(plugins_.RunTimers(document, Limited(5000)));
  Heard heard = TakeHeard();
  std::sort(heard.begin(), heard.end());
  EXPECT_EQ(heard, (Heard{"a:tick", "b:tick"}));
}

// A frame budget used up by the first plugin's job: the second waits for the next frame, where
// it goes first, so the two take turns.
TEST_F(PluginTimersTest, AUsedUpBudgetPostponesTheSecondPluginAndTheOrderRotates) {
  Load({Ticking("a"), Ticking("b")});
  plugins_.SetFrameBudget(std::chrono::milliseconds(1));
  // Every clock reading lies 2 ms after the last: each job costs at least the whole budget.
  const std::function<std::int64_t()> real = Impl().steadyNow;
  std::int64_t offset = 0;
  Impl().steadyNow = [&] { return real() + (offset += 2'000'000); };
  StartNextFrameAt(0);
  for (const char* expected : {"a:tick", "b:tick", "a:tick", "b:tick"}) {
    SCOPED_TRACE(expected);
    EXPECT_TRUE(TimersFrame());
    EXPECT_EQ(TakeHeard(), Heard{expected});
  }
  Impl().steadyNow = real;
}

}  // namespace
