// Capture framing: the fixed canvas, the interface flag and the automation override.
#include <gtest/gtest.h>

#include "mcp/CaptureControl.h"
#include "mcp/Runtime.h"
#include "support/Lines.h"

namespace {

mcp::Request Configure(std::uint32_t width, std::uint32_t height, bool includeInterface, bool hideAutomation) {
  mcp::Request request;
  request.kind = mcp::RequestKind::CaptureConfigure;
  request.width = width;
  request.height = height;
  request.includeInterface = includeInterface;
  request.hideAutomation = hideAutomation;
  return request;
}

TEST(CaptureControl, FollowsTheWindowUntilConfiguredAndThenKeepsTheCanvas) {
  mcp_test::Lines lines;
  mcp::Runtime runtime(lines.Writer(), mcp::Mode::Agent);
  mcp::CaptureControl capture;
  EXPECT_EQ(capture.CanvasSizeOr({800, 600}), (mcp::CaptureControl::Size{800, 600}));
  EXPECT_EQ(capture.UiScaleOr(1.5f), 1.5f);
  EXPECT_TRUE(capture.IncludeInterface());
  EXPECT_FALSE(capture.AutomationFlags());

  ASSERT_TRUE(capture.HandleRequest(Configure(1920, 1080, false, false), runtime, {800, 600}, {}, "0.25", 0));
  EXPECT_EQ(capture.CanvasSizeOr({800, 600}), (mcp::CaptureControl::Size{1920, 1080}));
  EXPECT_EQ(capture.CanvasSizeOr({3000, 2000}), (mcp::CaptureControl::Size{1920, 1080}));
  EXPECT_EQ(capture.UiScaleOr(2.0f), 1.0f);
  EXPECT_FALSE(capture.IncludeInterface());
  EXPECT_EQ(capture.AutomationFlags(), false);

  // A later configuration replaces all three settings.
  ASSERT_TRUE(capture.HandleRequest(Configure(1280, 720, true, true), runtime, {800, 600}, {}, "0.25", 0));
  EXPECT_EQ(capture.CanvasSizeOr({800, 600}), (mcp::CaptureControl::Size{1280, 720}));
  EXPECT_TRUE(capture.IncludeInterface());
  EXPECT_EQ(capture.AutomationFlags(), true);
}

TEST(CaptureControl, OtherKindsChangeNothing) {
  mcp_test::Lines lines;
  mcp::Runtime runtime(lines.Writer(), mcp::Mode::Agent);
  mcp::CaptureControl capture;
  for (const mcp::RequestKind kind : {mcp::RequestKind::Screenshot, mcp::RequestKind::MouseClick,
                                      mcp::RequestKind::CameraGet, mcp::RequestKind::StateGet}) {
    mcp::Request request;
    request.kind = kind;
    EXPECT_TRUE(capture.HandleRequest(request, runtime, {800, 600}, {}, "0.25", 0));
  }
  EXPECT_EQ(capture.CanvasSizeOr({800, 600}), (mcp::CaptureControl::Size{800, 600}));
  EXPECT_FALSE(capture.AutomationFlags());
  EXPECT_TRUE(lines.sent.empty());
}

}  // namespace
