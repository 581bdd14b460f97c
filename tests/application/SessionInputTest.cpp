// Viewport input reaching the session: before initialisation, under the Make Component prompt,
// the view size and pointer it keeps, and what a press clears.
#include <gtest/gtest.h>

#include "application/support/SessionFixture.h"

namespace application {
namespace {

ViewportInput Input(ViewportInputKind kind, float x = 0.0f, float y = 0.0f) {
  ViewportInput input;
  input.kind = kind;
  input.x = x;
  input.y = y;
  return input;
}

ViewportInput Key(ViewportKey key, ViewportInputKind kind = ViewportInputKind::KeyDown) {
  ViewportInput input;
  input.kind = kind;
  input.key = key;
  return input;
}

class SessionInputTest : public SessionFixture {
 protected:
  void Send(const ViewportInput& input, std::uint16_t capture = kCaptureNone) {
    session.HandleViewportInput(input, capture, 1200, 900, 1.5f);
  }

  /// Selects one edge of the model and opens the Make Component prompt.
  void OpenPrompt() {
    AddEdge({0.0, 0.0, 0.0}, {1.0, 0.0, 0.0});
    Frame();
    const std::vector<model::Edge> edges = session.GetModel().RootContext().Edges();
    ASSERT_FALSE(edges.empty());
    ASSERT_TRUE(session.GetSelection().Add(model::DrawingElement(edges.front())).has_value());
    ASSERT_TRUE(session.Execute(RequestMakeComponentAction{}).has_value());
    ASSERT_TRUE(session.ComponentPrompt().has_value());
  }
};

TEST_F(SessionInputTest, ThePointerAndTheViewSizeFollowTheInputInViewUnits) {
  Send(Input(ViewportInputKind::MouseEnter, 30.0f, 60.0f), kCapturePointer);
  EXPECT_EQ(session.View().Size().width, 800);
  EXPECT_EQ(session.View().Size().height, 600);
  EXPECT_TRUE(session.Pointer().inside);
  EXPECT_EQ(session.Pointer().x, 20.0f);
  EXPECT_EQ(session.Pointer().y, 40.0f);
  EXPECT_EQ(session.Pointer().capture, kCapturePointer);

  Send(Input(ViewportInputKind::MouseMove, 300.0f, 150.0f));
  EXPECT_EQ(session.Pointer().x, 200.0f);
  EXPECT_EQ(session.Pointer().y, 100.0f);
  // A key carries no position: the pointer stays where it was.
  Send(Key(ViewportKey::A));
  EXPECT_EQ(session.Pointer().x, 200.0f);
  Send(Input(ViewportInputKind::FocusLost));
  EXPECT_FALSE(session.Pointer().inside);
  Send(Input(ViewportInputKind::MouseEnter, 3.0f, 3.0f));
  Send(Input(ViewportInputKind::MouseLeave));
  EXPECT_FALSE(session.Pointer().inside);

  // With no tool, every move may be merged and the cursor is the default one.
  EXPECT_FALSE(session.WantsEveryPointerMove());
  EXPECT_EQ(session.UpdateCursor(), ViewportCursor{});
  EXPECT_EQ(session.GetInputFeedback(), InputFeedback{});
}

// The interface's rectangle is the view's canvas: its size, the frame's corner in the
// window, and pointer input read from that corner.
TEST_F(SessionInputTest, TheViewportRectangleIsTheViewsCanvas) {
  Send(Input(ViewportInputKind::MouseEnter, 30.0f, 60.0f));
  session.SetViewportRect(ScreenRect{150.0f, 90.0f, 600.0f, 450.0f});
  EXPECT_EQ(session.View().Size().width, 400) << "applies at once, in view units";
  EXPECT_EQ(session.View().Size().height, 300);
  EXPECT_EQ(session.View().FramebufferSize().width, 600);
  EXPECT_EQ(session.GetViewportRect(), (ScreenRect{150.0f, 90.0f, 600.0f, 450.0f}));
  const drawing::FrameSnapshot frame = session.BuildFrameSnapshot();
  EXPECT_EQ(frame.framebuffer_x, 150);
  EXPECT_EQ(frame.framebuffer_y, 90);
  EXPECT_EQ(frame.framebuffer_width, 600u);
  EXPECT_EQ(frame.framebuffer_height, 450u);

  Send(Input(ViewportInputKind::MouseMove, 450.0f, 390.0f));
  EXPECT_EQ(session.Pointer().x, 200.0f) << "(450 - 150) / 1.5";
  EXPECT_EQ(session.Pointer().y, 200.0f) << "(390 - 90) / 1.5";
  EXPECT_EQ(session.View().Size().width, 400) << "an input's canvas keeps the rectangle";

  // Unset, the view takes the whole canvas again.
  session.SetViewportRect(std::nullopt);
  EXPECT_EQ(session.View().Size().width, 800);
  EXPECT_EQ(session.BuildFrameSnapshot().framebuffer_x, 0);
  Send(Input(ViewportInputKind::MouseMove, 450.0f, 390.0f));
  EXPECT_EQ(session.Pointer().x, 300.0f);
}

TEST_F(SessionInputTest, TheComponentPromptHoldsTheViewportUntilEscape) {
  OpenPrompt();
  const std::string proposed = *session.ComponentPrompt();
  Send(Input(ViewportInputKind::MouseDown, 90.0f, 90.0f));
  Send(Key(ViewportKey::Escape, ViewportInputKind::KeyUp));
  Send(Key(ViewportKey::A));
  EXPECT_EQ(session.ComponentPrompt(), proposed) << "only an Escape press closes the prompt";
  EXPECT_NE(session.Pointer().x, 60.0f) << "nothing reaches the viewport under the prompt";
  Send(Key(ViewportKey::Escape));
  EXPECT_FALSE(session.ComponentPrompt().has_value());
  Send(Input(ViewportInputKind::MouseDown, 90.0f, 90.0f));
  EXPECT_EQ(session.Pointer().x, 60.0f);
}

TEST(SessionInputBeforeInitialisation, IsIgnored) {
  RecordingPresenter presenter;
  DocumentSession session{presenter};
  session.HandleViewportInput(Input(ViewportInputKind::MouseEnter, 50.0f, 50.0f), kCaptureNone, 640, 480, 1.0f);
  EXPECT_FALSE(session.Pointer().inside);
  EXPECT_EQ(session.View().Size().width, viewport::PixelSize{}.width);
}

}  // namespace
}  // namespace application
