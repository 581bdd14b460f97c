// Capture control: the recording requests through a runtime, the framing that a recording
// freezes, and the finish at shutdown or after a failure.
#include <gtest/gtest.h>

#include "mcp/CaptureControl.h"
#include "mcp/Runtime.h"
#include "support/Lines.h"
#include "support/RecordingFixture.h"

namespace {

using mcp_test::StartRequest;

// Bundles a runtime, the control under test and a hand-driven clock. The clock lambdas capture
// this, so they refer to the object they were built in, and a copied or moved Fixture would still
// use the clock of the first.
struct Fixture {
  mcp_test::Lines lines;
  std::int64_t nowNs = 0;
  // The clock's second function moves nowNs forward instead of sleeping, so tests that hold an
  // answer for a duration run without real waiting.
  mcp::Runtime runtime{lines.Writer(), mcp::Mode::Agent,
                       mcp::Clock{[this] { return nowNs; }, [this](std::int64_t ns) { nowNs += ns; }}};
  mcp::CaptureControl control;
  testing_support::ScratchFolder scratch{"capture-control"};

  // Hands the control the runtime's own time, turned from nanoseconds into milliseconds, so both
  // agree on the moment. The default size stands for the window and differs from the canvas sizes
  // that the tests configure.
  std::expected<void, std::string> Handle(const mcp::Request& request, mcp::CaptureControl::Size size = {1024, 768}) {
    return control.HandleRequest(request, runtime, size, model::Camera(), "0.25", nowNs / 1000000);
  }
};

// Fields other than the kind keep their defaults; callers set what their request needs.
mcp::Request Kind(mcp::RequestKind kind) {
  mcp::Request request;
  request.kind = kind;
  return request;
}

mcp::Request Configure(std::uint32_t width, std::uint32_t height, bool includeInterface, bool hide) {
  mcp::Request request = Kind(mcp::RequestKind::CaptureConfigure);
  request.width = width;
  request.height = height;
  request.includeInterface = includeInterface;
  request.hideAutomation = hide;
  return request;
}

TEST(CaptureControlTest, TheCanvasFollowsTheWindowUntilConfiguredAndThenKeepsIt) {
  Fixture f;
  EXPECT_EQ(f.control.CanvasSizeOr({800, 600}), (mcp::CaptureControl::Size{800, 600}));
  EXPECT_EQ(f.control.UiScaleOr(1.5f), 1.5f);
  EXPECT_TRUE(f.control.IncludeInterface());
  // Tests for a missing value: before any configuration the optional is empty. After Configure it
  // holds a value, so the check below compares it with false instead of testing for presence.
  EXPECT_FALSE(f.control.AutomationFlags());

  ASSERT_TRUE(f.Handle(Configure(1920, 1080, false, false)).has_value());
  // Once configured, the size passed in is ignored, whether it is smaller or larger than the
  // canvas. The interface scale is likewise held at 1, whatever the window's scale.
  EXPECT_EQ(f.control.CanvasSizeOr({800, 600}), (mcp::CaptureControl::Size{1920, 1080}));
  EXPECT_EQ(f.control.CanvasSizeOr({3000, 2000}), (mcp::CaptureControl::Size{1920, 1080}));
  EXPECT_EQ(f.control.UiScaleOr(2.0f), 1.0f);
  EXPECT_FALSE(f.control.IncludeInterface());
  EXPECT_EQ(f.control.AutomationFlags(), false);

  // A later configuration replaces all three settings.
  ASSERT_TRUE(f.Handle(Configure(1280, 720, true, true)).has_value());
  EXPECT_EQ(f.control.CanvasSizeOr({800, 600}), (mcp::CaptureControl::Size{1280, 720}));
  EXPECT_TRUE(f.control.IncludeInterface());
  EXPECT_EQ(f.control.AutomationFlags(), true);
}

TEST(CaptureControlTest, OtherKindsChangeNothing) {
  Fixture f;
  // Kinds that the control does not handle are accepted without error and without output, so a
  // caller can pass it every request.
  for (const mcp::RequestKind kind : {mcp::RequestKind::Screenshot, mcp::RequestKind::MouseClick,
                                      mcp::RequestKind::CameraGet, mcp::RequestKind::StateGet}) {
    EXPECT_TRUE(f.Handle(Kind(kind)).has_value());
  }
  EXPECT_EQ(f.control.CanvasSizeOr({800, 600}), (mcp::CaptureControl::Size{800, 600}));
  EXPECT_FALSE(f.control.AutomationFlags());
  EXPECT_FALSE(f.control.GetRecording().IsActive());
  EXPECT_TRUE(f.lines.sent.empty());
}

TEST(CaptureControlTest, ARecordingFreezesTheFramingAndTakesTheFixedCanvas) {
  Fixture f;
  // The framing has to be set before the start, because a configuration is refused while a
  // recording is active.
  ASSERT_TRUE(f.Handle(Configure(800, 600, false, false)).has_value());
  ASSERT_TRUE(f.Handle(StartRequest(f.scratch.path() / "take")).has_value());
  EXPECT_TRUE(f.control.GetRecording().IsActive());
  const auto refused = f.Handle(Configure(1280, 720, true, true));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "stop recording before changing capture framing");
  // The fallback 1x1 matches no configured size, so 800x600 can come only from the stored setting.
  // The refused request changed none of the three settings.
  EXPECT_EQ(f.control.CanvasSizeOr({1, 1}), (mcp::CaptureControl::Size{800, 600}));
  EXPECT_FALSE(f.control.IncludeInterface());
  EXPECT_EQ(f.control.AutomationFlags(), std::optional<bool>(false));

  ASSERT_TRUE(f.Handle(Kind(mcp::RequestKind::RecordingStop)).has_value()) << "the shell finishes after the frame";
  EXPECT_TRUE(f.control.GetRecording().IsActive());
  // The stop request merely checks that a recording is active and leaves it running, so the test
  // ends it here itself.
  ASSERT_TRUE(f.control.GetRecording().Finish(10).has_value());
  const auto storyboard = mcp_test::ReadJson(f.scratch.path() / "take" / "storyboard.json");
  // Handle passed a window of 1024x768 with the start, yet the storyboard has the configured
  // 800x600.
  EXPECT_EQ(storyboard["capture_size"], nlohmann::json({{"height", 600}, {"width", 800}}));
  EXPECT_EQ(storyboard["include_interface"], false);

  // With the recording finished, a further stop is an error, while unrelated requests still
  // succeed.
  const auto idle = f.Handle(Kind(mcp::RequestKind::RecordingStop));
  ASSERT_FALSE(idle.has_value());
  EXPECT_EQ(idle.error(), "no recording is active");
  EXPECT_TRUE(f.Handle(Kind(mcp::RequestKind::StateGet)).has_value());
}

TEST(CaptureControlTest, AMarkHoldsItsAnswerForItsDuration) {
  Fixture f;
  mcp::Request mark = Kind(mcp::RequestKind::RecordingMark);
  mark.durationMs = 1500;
  // Without a recording the mark is refused at once, whatever its duration.
  const auto refused = f.Handle(mark);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "no recording is active");

  ASSERT_TRUE(f.Handle(StartRequest(f.scratch.path() / "take")).has_value());
  // The same mark, sent as a protocol line this time, so that the runtime has an active request
  // whose answer can be held.
  f.runtime.OnInput(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"recording_mark",)"
                    R"("arguments":{"caption":"Step 1","durationMs":1500}}})"
                    "\n");
  // The order matters: injection makes the queued call the active request, and a counted frame
  // then makes it ready to complete. Only after that does the test hand it to the control.
  f.runtime.InjectPendingInput(640, 480);
  ASSERT_NE(f.runtime.ActiveRequest(), nullptr);
  f.runtime.CountFrame();
  ASSERT_TRUE(f.runtime.ReadyToComplete());
  ASSERT_TRUE(f.Handle(*f.runtime.ActiveRequest()).has_value());
  // Handling the mark takes the readiness back until 1500 ms have passed on the fake clock. At
  // 1499 ms it is still held, and at exactly 1500 ms it is released.
  EXPECT_FALSE(f.runtime.ReadyToComplete());
  f.nowNs += 1499 * 1000000LL;
  EXPECT_FALSE(f.runtime.ReadyToComplete());
  f.nowNs += 1000000LL;
  EXPECT_TRUE(f.runtime.ReadyToComplete());
}

TEST(CaptureControlTest, FinishRecordingGivesTheReasonAndSucceedsWhenIdle) {
  Fixture f;
  ASSERT_TRUE(f.control.FinishRecording("nothing runs", 0).has_value());
  // Even with nothing to finish, the reason is kept and shows up in the status.
  EXPECT_EQ(f.control.GetRecording().Status(0).error, "nothing runs");
  ASSERT_TRUE(f.Handle(StartRequest(f.scratch.path() / "take")).has_value());
  // The reason is recorded as the storyboard's error, but the call itself succeeds: it reports
  // whether finishing worked, not why it was asked for.
  ASSERT_TRUE(f.control.FinishRecording("application closed before recording_stop", 40).has_value());
  EXPECT_FALSE(f.control.GetRecording().IsActive());
  EXPECT_EQ(mcp_test::ReadJson(f.scratch.path() / "take" / "storyboard.json")["error"],
            "application closed before recording_stop");
}

}  // namespace
