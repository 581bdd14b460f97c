// Window events through the application: mouse moves merged per frame, the quit rule and
// drops, on a session drawn by a renderer in a hidden window's context.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/AppImpl.h"
#include "app/support/AppSessionTest.h"
#include "app/support/BoxProject.h"
#include "app/support/RecordingGui.h"
#include "platform/KeyCodes.h"

namespace {

namespace fs = std::filesystem;
using platform::EventType;
using platform::WindowEvent;

// Feeds hand-built window events straight to the shell's OnEvent and reads the outcome from the
// shell's own fields, the session's pointer and messages, and ImGui's state. No window loop runs
// behind these tests, so whatever needs a frame, a session update or a finished load has to be
// driven by the test itself after the event.
class AppEventsTest : public app_testing::AppSessionTest {
 protected:
  AppEventsTest() : AppSessionTest("app-events") {}

  // The position and the movement are set independently, so the movement has to be chosen to fit
  // the previous position where a test depends on both.
  static WindowEvent Move(float x, float y, float dx, float dy) {
    WindowEvent event;
    event.type = EventType::MouseMove;
    event.mouse_x = x;
    event.mouse_y = y;
    event.mouse_dx = dx;
    event.mouse_dy = dy;
    return event;
  }
  static WindowEvent Drop(std::vector<std::string> paths) {
    WindowEvent event;
    event.type = EventType::FilesDropped;
    event.dropped_files = std::move(paths);
    return event;
  }
};

TEST_F(AppEventsTest, MovesOfOneFrameAreHeldAsOneWithTheirSummedMovement) {
  app_.OnEvent(Move(10, 10, 1, 2));
  app_.OnEvent(Move(12, 15, 2, 5));
  app_.OnEvent(Move(20, 18, 8, 3));
  // The last position wins while the movements add up: 1 + 2 + 8 = 11 across and 2 + 5 + 3 = 10
  // down. Keeping just the last movement would lose part of the motion.
  ASSERT_EQ(app_.pending_input.size(), 1u);
  const WindowEvent& held = app_.pending_input.back().event;
  EXPECT_EQ(held.mouse_x, 20.0f);
  EXPECT_EQ(held.mouse_y, 18.0f);
  EXPECT_EQ(held.mouse_dx, 11.0f);
  EXPECT_EQ(held.mouse_dy, 10.0f);
  EXPECT_TRUE(app_.HasPendingInput());
  EXPECT_FALSE(app_.session.Pointer().inside) << "the held move has not reached the view";

  // Any other event hands the held move on first, then goes itself.
  WindowEvent key;
  key.type = EventType::KeyDown;
  key.key_code = platform::key::kEscape;
  // Cleared so that the check at the end can pass only through a time set while the key is
  // handled.
  app_.last_input_ns = 0;
  app_.OnEvent(key);
  EXPECT_TRUE(app_.pending_input.empty());
  EXPECT_FALSE(app_.HasPendingInput());
  // An empty queue would also fit a move that was thrown away; the pointer at 20 shows it was
  // delivered.
  EXPECT_EQ(app_.session.Pointer().x, 20.0f);
  EXPECT_GT(app_.last_input_ns, 0);
}

TEST_F(AppEventsTest, KeyReleasesDoNotCountAsInput) {
  WindowEvent up;
  up.type = EventType::KeyUp;
  up.key_code = platform::key::kEscape;
  app_.OnEvent(up);
  EXPECT_EQ(app_.last_input_ns, 0);
  WindowEvent character;
  character.type = EventType::Char;
  character.char_code = 'a';
  // The character does set the time, so the zero above comes from the release being passed over.
  app_.OnEvent(character);
  EXPECT_GT(app_.last_input_ns, 0);
}

TEST_F(AppEventsTest, AQuitIsHeldBackWhileTheDocumentIsModifiedAndStaysHeld) {
  WindowEvent quit;
  quit.type = EventType::QuitRequested;
  app_.OnEvent(quit);
  EXPECT_FALSE(app_.quit_requested) << "nothing unsaved: the window closes";

  DrawLine();
  app_.OnEvent(quit);
  EXPECT_TRUE(app_.quit_requested);
  // A repeated quit must neither clear the flag nor get past the wait.
  app_.OnEvent(quit);
  EXPECT_TRUE(app_.quit_requested);
  // While the quit waits, drops do nothing.
  app_.OnEvent(Drop({"a.txt", "b.txt"}));
  // Two paths normally bring up this message, so its absence shows the drop was ignored.
  EXPECT_NE(app_.session.Message(), "Drop one file at a time.");
}

TEST_F(AppEventsTest, AHeldBackQuitReleasesTheButtonsAndKeysTheInterfaceHolds) {
  app_.gui.Initialize(1, gui::GuiOptions{}, scratch_.path() / "layout.ini", false);
  // ImGui queues input events and applies them in NewFrame, so a state read after OnEvent is
  // current only once a frame has run.
  const auto frame = [this] {
    app_.gui.NewFrame({1280, 800, 1.0 / 60.0, 1.0f});
    (void)app_.gui.Draw(application::PresentationState{}, std::nullopt);
    app_.gui.Render();
  };
  frame();
  // The button goes down over the menu bar, with shift held.
  WindowEvent shift;
  shift.type = EventType::KeyDown;
  shift.key_code = platform::key::kLeftShift;
  shift.modifiers = platform::kModifierShift;
  app_.OnEvent(shift);
  WindowEvent press;
  press.type = EventType::MouseDown;
  press.mouse_button = platform::MouseButton::Left;
  press.mouse_x = 400.0f;
  press.mouse_y = 6.0f;
  press.modifiers = platform::kModifierShift;
  // The same size as the frames are given, so the press lands at the same point in the interface.
  press.framebuffer_width = 1280;
  press.framebuffer_height = 800;
  app_.OnEvent(press);
  // ImGui takes a key and a button of one frame in two frames.
  frame();
  frame();
  // Without a button and key really held here, the release checks below would pass with nothing to
  // release.
  ASSERT_TRUE(ImGui::IsMouseDown(ImGuiMouseButton_Left));
  ASSERT_TRUE(ImGui::GetIO().KeyShift);

  DrawLine();
  WindowEvent quit;
  quit.type = EventType::QuitRequested;
  // No mouse-up or key-up event is sent, so the releases seen in the next frame come from handling
  // the quit.
  app_.OnEvent(quit);
  ASSERT_TRUE(app_.quit_requested);
  frame();
  EXPECT_FALSE(ImGui::IsMouseDown(ImGuiMouseButton_Left)) << "the interface saw the button released";
  EXPECT_FALSE(ImGui::GetIO().KeyShift) << "and the key";
  // ImGui keeps the shift modifier apart from the left shift key, so both are checked.
  EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_LeftShift));
  app_.gui.Shutdown();
}

TEST_F(AppEventsTest, DropsOpenOneModelImportMeshesAndRefuseTheRest) {
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    const char* message;
  };
  const Case kCases[] = {
      {"two files", {"a.plen", "b.plen"}, "Drop one file at a time."},
      {"nothing imports it", {"notes.txt"}, "Choose a .skp or .plen file, or a file Plenora or a plugin imports."},
      {"no extension", {"README"}, "Choose a .skp or .plen file, or a file Plenora or a plugin imports."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The last two cases expect the same text, so only a higher serial proves that the second of
    // them showed its own message.
    const std::uint64_t serial = app_.session.MessageSerial();
    app_.OnEvent(Drop(c.paths));
    EXPECT_EQ(app_.session.Message(), c.message);
    EXPECT_GT(app_.session.MessageSerial(), serial);
    EXPECT_FALSE(app_.session.IsLoading());
  }

  // A mesh format without options starts its placed import at once; a missing file fails when
  // its preparation ends.
  {
    const std::uint64_t serial = app_.session.MessageSerial();
    app_.OnEvent(Drop({"scene.glb"}));
    EXPECT_TRUE(app_.session.IsPreparingImport());
    // The preparation is taken up through Update; the bound keeps one that never ends from hanging
    // the test.
    for (int i = 0; i < 100000 && app_.session.IsPreparingImport(); ++i) {
      std::this_thread::yield();
      app_.session.Update(64, 64, 1.0f);
    }
    EXPECT_EQ(app_.session.Message(),
              "Could not import the model: failed to read 'scene.glb': the file does not exist");
    EXPECT_GT(app_.session.MessageSerial(), serial);
  }

  // A format with options asks the interface for them and imports nothing before the answer.
  auto recording = std::make_unique<app_testing::RecordingGui>();
  // Taken before the pointer is moved; it stays valid for as long as the shell keeps this
  // interface object.
  const app_testing::RecordingGui& asked = *recording;
  app_.shell_gui = std::move(recording);
  const std::uint64_t serial = app_.session.MessageSerial();
  app_.OnEvent(Drop({"model.OBJ"}));
  ASSERT_EQ(asked.importOptions.size(), 1u);
  EXPECT_EQ(asked.importOptions[0].first, fs::path("model.OBJ"));
  EXPECT_EQ(asked.importOptions[0].second, "obj");
  EXPECT_EQ(app_.session.MessageSerial(), serial) << app_.session.Message();
  EXPECT_FALSE(app_.session.IsLoading());

  // The extension is compared in lower case; the folder becomes the dialogs' start.
  const fs::path box = scratch_.path() / "Box.PLEN";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
  app_.OnEvent(Drop({box.string()}));
  // Checked before the load is finished: the folder is already set when the drop has been handled.
  EXPECT_EQ(app_.dialog_folder, scratch_.path());
  FinishLoad();
  EXPECT_EQ(app_.session.LoadStatus(), application::LoadStatus::Installed);
  // The box's six faces show that the file's content arrived, beyond the status alone.
  EXPECT_EQ(app_.session.GetModel().RootContext().Faces().size(), 6u);
}

}  // namespace

TEST_F(AppEventsTest, ViewportEventsReachTheSessionWithTheirCanvasAndCaptures) {
  WindowEvent enter;
  enter.type = EventType::MouseEnter;
  enter.mouse_x = 40.0f;
  enter.mouse_y = 30.0f;
  enter.framebuffer_width = 320;
  enter.framebuffer_height = 200;
  app_.OnEvent(enter);
  EXPECT_TRUE(app_.session.Pointer().inside);
  EXPECT_EQ(app_.session.Pointer().x, 40.0f);
  EXPECT_EQ(app_.session.View().Size().width, 320);
  EXPECT_EQ(app_.session.Pointer().capture, application::kCaptureNone);

  // While a model is on its way the viewport is held: both captures are set.
  const fs::path box = scratch_.path() / "held.plen";
  app_testing::WriteProjectAt(box, app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}), std::nullopt);
  // Setting the waiting path by hand is enough to hold the viewport; no load has to run.
  app_.pending_open = box;
  app_.OnEvent(Move(50, 60, 10, 30));
  WindowEvent press;
  press.type = EventType::MouseDown;
  press.mouse_button = platform::MouseButton::Left;
  press.mouse_x = 70.0f;
  press.framebuffer_width = 320;
  press.framebuffer_height = 200;
  app_.OnEvent(press);
  EXPECT_EQ(app_.session.Pointer().capture, application::kCaptureBoth);
  // The press first hands on the held move to 50, then applies its own position, so the pointer
  // ends at 70.
  EXPECT_EQ(app_.session.Pointer().x, 70.0f);
  app_.pending_open.reset();
}
