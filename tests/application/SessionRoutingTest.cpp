// Viewport input through the session to the built-in tools: the registry filled at start and
// emptied at shutdown, a middle drag orbiting, shortcut letters, Paint's edit kept in step with
// the scene, a session chord executed, a failed tool input shown as tool text, and the
// session's own activation and cancel.
#include <gtest/gtest.h>

#include "app/support/BoxProject.h"
#include "application/support/SessionFixture.h"
#include "application/support/ViewportInputs.h"
#include "model/Entities.h"
#include "support/ScratchFolder.h"

namespace application {
namespace {

using Kind = ViewportInputKind;

// The ids must match those the built-in tools register under, because the tests compare them with
// CurrentToolId(). None is 0, the value that call gives once the registry is empty.
constexpr tools::ToolId kSelect = 3;
constexpr tools::ToolId kOrbit = 1;
constexpr tools::ToolId kZoom = 7;
constexpr tools::ToolId kPaint = 17;

using testing::Key;
using testing::Pointer;

// Each test starts with the box loaded and the pointer already inside the viewport, so the first
// input a test sends is the one it is about.
class SessionRoutingTest : public SessionFixture {
 protected:
  void SetUp() override {
    // The base class goes first, since the session it prepares is used below.
    SessionFixture::SetUp();
    // A unit box at the origin, seen from the front and a little above.
    const std::filesystem::path box = scratch.path() / "box.plen";
    // The camera stands at y = -6, so the box face at y = -0.5 is turned towards it. The paint
    // test relies on that when it clicks at (400, 300).
    app_testing::WriteProjectAt(box, app_testing::BoxModel({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}, {1, 0, 0, 1}),
                                model::Camera({0, -6, 1}, {0, 0, 0}, {0, 0, 1}, true, 45.0));
    ASSERT_TRUE(session.Open(box).has_value());
    // A successful Open is not enough. The load must also finish before any input is sent, or a
    // test could meet a model without the box.
    ASSERT_TRUE(FinishLoad());
    Send(Pointer(Kind::MouseEnter, 400, 300));
  }
  // As a member the folder exists before SetUp runs and lasts for the whole test.
  testing_support::ScratchFolder scratch{"session-routing"};

  // The defaults describe an ordinary view without capture at scale 1. A test passes its own width
  // and height only to get a view of another size.
  void Send(const ViewportInput& input, std::uint16_t capture = kCaptureNone, std::int32_t width = kWidth,
            std::int32_t height = kHeight) {
    session.HandleViewportInput(input, capture, width, height, 1.0f);
  }
  // Press and release share one point with no move between them, so the tool sees a click and not
  // a drag.
  void Click(float x, float y) {
    Send(Pointer(Kind::MouseDown, x, y, ViewportButton::Left));
    Send(Pointer(Kind::MouseUp, x, y, ViewportButton::Left));
  }
};

TEST_F(SessionRoutingTest, AMiddleDragOrbitsWithTheTemporaryOrbitToolAndNavigatesWithoutAnEdit) {
  // Held by value, so the comparison after the drag is with the camera as it was.
  const model::Camera before = session.GetCamera();
  const auto revision = session.GetModel().GetRevision();
  EXPECT_EQ(session.CurrentToolId(), kSelect) << "the session starts with Select";
  Send(Pointer(Kind::MouseDown, 100, 100, ViewportButton::Middle));
  EXPECT_EQ(session.CurrentToolId(), kOrbit);
  EXPECT_EQ(session.UpdateCursor(), (ViewportCursor{CursorKind::Tool, kOrbit}));
  // 40 pixels to the right is enough movement for the eye to end up somewhere else.
  Send(Pointer(Kind::MouseMove, 140, 100));
  Send(Pointer(Kind::MouseUp, 140, 100, ViewportButton::Middle));
  // The release alone brings Select back; no tool is activated by the test.
  EXPECT_EQ(session.CurrentToolId(), kSelect);
  EXPECT_NE(session.GetCamera().GetEye(), before.GetEye());
  // Orbiting changes the camera but not the model, so the revision stays and the document does not
  // count as modified.
  EXPECT_EQ(session.GetModel().GetRevision(), revision);
  EXPECT_FALSE(session.IsModified());
}

TEST_F(SessionRoutingTest, ShortcutLettersActivateTheBuiltInTools) {
  Send(Key(ViewportKey::Z));
  EXPECT_EQ(session.CurrentToolId(), kZoom);
  Send(Key(ViewportKey::O));
  EXPECT_EQ(session.CurrentToolId(), kOrbit);
  Send(Key(ViewportKey::B));
  EXPECT_EQ(session.CurrentToolId(), kPaint);
}

TEST_F(SessionRoutingTest, APaintClickIsOneUndoStepAndTheSceneFollowsIt) {
  Send(Key(ViewportKey::B));
  model::Model& model = session.GetModel();
  // These face handles are fetched once, before the click, and used again after both the paint and
  // the undo.
  const std::vector<model::Face> faces = model.RootContext().Faces();
  ASSERT_EQ(faces.size(), 6u);
  // The material of the first face stands for all six. The search below finds the painted face
  // only if they start out alike.
  const auto before = faces.front().Material();
  Click(400, 300);  // the front face, y = -0.5
  // Material() is asked again through the old handles and gives the new value, so a handle follows
  // the model instead of keeping a copy.
  const auto front = std::ranges::find_if(faces, [&](const model::Face& f) { return f.Material() != before; });
  ASSERT_NE(front, faces.end()) << "one face took the paint";
  EXPECT_EQ(model.GetUndoName(), "Paint");
  ASSERT_TRUE(session.PresentedScene().has_value());
  EXPECT_EQ(session.PresentedScene()->modelRevision, model.GetRevision()) << "synchronised after the change set";
  EXPECT_TRUE(session.GetInputFeedback().committed);
  // A single undo has to restore the material, which shows that press and release together made
  // one step.
  ASSERT_TRUE(session.Execute(UndoAction{}).has_value());
  EXPECT_EQ(front->Material(), before);
}

TEST_F(SessionRoutingTest, AChordIsExecutedAsARequest) {
  // The selection must be empty first, otherwise the check after the chord would prove nothing.
  ASSERT_TRUE(session.GetSelection().Elements().empty());
  Send(Key(ViewportKey::A, Kind::KeyDown, tools::kCtrl));
  EXPECT_FALSE(session.GetSelection().Elements().empty());
}

TEST_F(SessionRoutingTest, AFailedToolInputIsShownAsToolTextUntilTheNextPress) {
  // A view without size has no pick ray, so the wheel zoom fails.
  ViewportInput wheel = Pointer(Kind::MouseScroll, 0, 0);
  // Pointer takes no wheel amount, so it is set by hand.
  wheel.scroll_y = 1.0f;
  Send(wheel, kCaptureNone, 0, 0);
  EXPECT_FALSE(session.ToolText().empty());
  EXPECT_EQ(session.GetInputFeedback().message, session.ToolText());
  // A key press is enough to clear the text; no mouse button is needed.
  Send(Key(ViewportKey::Q));
  EXPECT_TRUE(session.ToolText().empty());
}

TEST_F(SessionRoutingTest, TheSessionActivatesAndCancelsThroughTheRegistry) {
  // 99 is an id no tool is registered under. The refusal comes back as an error value with a code
  // and a message.
  auto refused = session.Host().ActivateTool(99);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, document::DocumentErrorCode::kInvalidArgument);
  EXPECT_EQ(refused.error().message, "Tool is not registered");
  // Zoom and not Select is made the current tool, so that falling back to the previous tool can be
  // told from falling back to the start tool.
  ASSERT_TRUE(session.Host().ActivateTool(kZoom).has_value());
  EXPECT_EQ(session.CurrentToolId(), kZoom);

  // A cancel during a middle drag drops the temporary Orbit; the release then pops nothing.
  Send(Pointer(Kind::MouseDown, 100, 100, ViewportButton::Middle));
  ASSERT_EQ(session.CurrentToolId(), kOrbit);
  session.Host().CancelToolOperation(tools::CancelReason::Escape);
  EXPECT_EQ(session.CurrentToolId(), kZoom);
  Send(Pointer(Kind::MouseUp, 100, 100, ViewportButton::Middle));
  // If the release popped once more, Zoom would be lost here.
  EXPECT_EQ(session.CurrentToolId(), kZoom);
}

TEST_F(SessionRoutingTest, ShutdownEmptiesTheRegistryAndInitializeFillsItAgain) {
  // Paint is active before the shutdown, so finding Select after Initialize shows that the old
  // tool is not carried over.
  Send(Key(ViewportKey::B));
  session.Shutdown();
  EXPECT_EQ(session.CurrentToolId(), 0u);
  ASSERT_TRUE(session.Initialize().has_value());
  EXPECT_EQ(session.CurrentToolId(), kSelect);
  // Activating a tool by id works only if it is registered, so this shows the registry is filled
  // and not just that Select is current.
  ASSERT_TRUE(session.Host().ActivateTool(kPaint).has_value());
}

}  // namespace
}  // namespace application
