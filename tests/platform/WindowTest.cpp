// The GLFW window: callback order, the context it makes current, sizes and quitting.
#include "platform/Window.h"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using platform::RunWindow;
using platform::Window;
using platform::WindowDesc;
using platform::WindowVisibility;

// The common start for these tests: nothing appears on the screen, and a swap interval of 0 keeps
// buffer swaps from waiting for the display, so the pacing tests measure the loop's own waits.
WindowDesc HiddenWindow() {
  WindowDesc desc;
  desc.visibility = WindowVisibility::Hidden;
  desc.swap_interval = 0;
  return desc;
}

TEST(WindowTest, RunsInitFramesAndCleanupInOrderUntilQuit) {
  std::vector<std::string> calls;
  WindowDesc desc = HiddenWindow();
  desc.init = [&](Window&) { calls.push_back("init"); };
  desc.frame = [&](Window& window) {
    calls.push_back("frame " + std::to_string(window.FrameCount()));
    // Quit lets the current frame finish and prevents the next one: the count starts at 0, so
    // three frames run before cleanup.
    if (window.FrameCount() == 2) window.Quit();
  };
  desc.cleanup = [&](Window&) { calls.push_back("cleanup"); };
  ASSERT_TRUE(RunWindow(desc).has_value());
  EXPECT_EQ(calls, (std::vector<std::string>{"init", "frame 0", "frame 1", "frame 2", "cleanup"}));
}

// Cleanup is still owed once init has run, even if no frame follows.
TEST(WindowTest, QuitDuringInitRunsNoFrame) {
  int frames = 0;
  bool cleanedUp = false;
  WindowDesc desc = HiddenWindow();
  desc.init = [](Window& window) { window.Quit(); };
  desc.frame = [&](Window&) { ++frames; };
  desc.cleanup = [&](Window&) { cleanedUp = true; };
  ASSERT_TRUE(RunWindow(desc).has_value());
  EXPECT_EQ(frames, 0);
  EXPECT_TRUE(cleanedUp);
}

TEST(WindowTest, OpensACoreContextOfTheRequestedSizeAndSamples) {
  // The starting values differ from the expected ones, so the checks fail if init never ran.
  struct Seen {
    int major = 0, minor = 0, profile = 0, samples = -1;
    int windowWidth = 0, windowHeight = 0, framebufferWidth = 0, framebufferHeight = 0;
    float scale = 0.0f;
  } seen;
  WindowDesc desc = HiddenWindow();
  desc.init = [&](Window& window) {
    // GLFW's own view of the current context is used, which shows that the context is already
    // current on this thread when init is called.
    GLFWwindow* current = glfwGetCurrentContext();
    ASSERT_NE(current, nullptr);
    seen.major = glfwGetWindowAttrib(current, GLFW_CONTEXT_VERSION_MAJOR);
    seen.minor = glfwGetWindowAttrib(current, GLFW_CONTEXT_VERSION_MINOR);
    seen.profile = glfwGetWindowAttrib(current, GLFW_OPENGL_PROFILE);
    glGetIntegerv(GL_SAMPLES, &seen.samples);
    seen.windowWidth = window.WindowWidth();
    seen.windowHeight = window.WindowHeight();
    seen.framebufferWidth = window.FramebufferWidth();
    seen.framebufferHeight = window.FramebufferHeight();
    seen.scale = window.DpiScale();
    window.Quit();
  };
  ASSERT_TRUE(RunWindow(desc).has_value());
  // Major and minor are joined into one number, so 4.1 becomes 41 and any later version also
  // passes.
  EXPECT_GE(seen.major * 10 + seen.minor, 41);
  EXPECT_EQ(seen.profile, GLFW_OPENGL_CORE_PROFILE);
  // The samples here and the sizes below come from the defaults of WindowDesc, since HiddenWindow
  // sets neither.
  EXPECT_EQ(seen.samples, 4);
  // The virtual display has a content scale of 1, so the window keeps its requested size.
  EXPECT_EQ(seen.windowWidth, 960);
  EXPECT_EQ(seen.windowHeight, 640);
  EXPECT_EQ(seen.framebufferWidth, 960);
  EXPECT_EQ(seen.framebufferHeight, 640);
  EXPECT_FLOAT_EQ(seen.scale, 1.0f);
}

TEST(WindowTest, TakesIconsAndTitlesAndSkipsMalformedIcons) {
  // 16 x 16 pixels of four bytes are 1024 bytes. The second icon claims 32 x 32, which would take
  // 4096, so reading it by its stated size would run past the end.
  const std::vector<std::uint8_t> pixels(16 * 16 * 4, 0x80);
  const std::array<platform::IconImage, 2> icons{{{16, 16, pixels}, {32, 32, pixels}}};  // the second is short
  bool ran = false;
  WindowDesc desc = HiddenWindow();
  desc.init = [&](Window& window) {
    window.SetIcon(icons);
    window.SetTitle("Plenora - box.plen");
    ran = true;
    window.Quit();
  };
  ASSERT_TRUE(RunWindow(desc).has_value());
  EXPECT_TRUE(ran);
}

TEST(WindowTest, NamesTheLayoutsCharacterOfPrintableKeysOnly) {
  // Both start at 1, which is neither expected result, so a callback that did not run cannot pass.
  std::uint32_t letter = 1, escape = 1;
  WindowDesc desc = HiddenWindow();
  desc.init = [&](Window& window) {
    letter = window.LayoutCharacter(GLFW_KEY_Q, glfwGetKeyScancode(GLFW_KEY_Q));
    escape = window.LayoutCharacter(GLFW_KEY_ESCAPE, glfwGetKeyScancode(GLFW_KEY_ESCAPE));
    window.Quit();
  };
  ASSERT_TRUE(RunWindow(desc).has_value());
  EXPECT_EQ(letter, static_cast<std::uint32_t>('q'));  // the virtual display's US layout
  EXPECT_EQ(escape, 0u);
}

using SteadyClock = std::chrono::steady_clock;

double SecondsBetween(SteadyClock::time_point a, SteadyClock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

TEST(WindowPacingTest, FramesWithoutVerticalSyncComeAtMostSixtyTimesASecond) {
  WindowDesc desc = HiddenWindow();
  SteadyClock::time_point start;
  int frames = 0;
  desc.frame = [&](Window& window) {
    // The clock starts in the first frame, which keeps the time taken to open the window out of
    // the count.
    if (frames++ == 0) start = SteadyClock::now();
    if (SecondsBetween(start, SteadyClock::now()) >= 0.5) window.Quit();
  };
  ASSERT_TRUE(RunWindow(desc).has_value());
  // Half a second at 60 a second is 30 frames, and the one that ends the run.
  EXPECT_LE(frames, 32);
  EXPECT_GE(frames, 10) << "without a wait asked for, frames follow one another";
}

// Four frames: the first asks for two timed waits, the second waits without a time limit, the
// third asks for a wait and then cancels it, and the fourth quits.
TEST(WindowPacingTest, AFrameWaitsForItsTimeOrARequestFromAnotherThread) {
  WindowDesc desc = HiddenWindow();
  std::vector<SteadyClock::time_point> starts;
  std::thread waker;
  desc.frame = [&](Window& window) {
    starts.push_back(SteadyClock::now());
    switch (starts.size()) {
      case 1:
        window.WaitForEvents(0.4);
        window.WaitForEvents(0.3);  // the shorter wait holds
        break;
      case 2:
        // With no time limit, the next frame depends on the request from the other thread.
        window.WaitForEvents(std::numeric_limits<double>::infinity());
        // The thread captures its own copy of the Window, as the callback's reference may not
        // outlive the frame.
        waker = std::thread([window] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          window.RequestFrame();
        });
        break;
      case 3:
        // Asked for and then overridden in the same frame.
        window.WaitForEvents(5.0);
        // The order matters: the request comes after the wait and cancels it, so the next frame
        // must not take 5 seconds.
        window.RequestFrame();
        break;
      default:
        window.Quit();
    }
  };
  ASSERT_TRUE(RunWindow(desc).has_value());
  // A std::thread destroyed while still joinable ends the program. It is not joinable if the
  // second frame never ran.
  if (waker.joinable()) waker.join();
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_GE(SecondsBetween(starts[0], starts[1]), 0.29);
  // The upper limit lies below 0.4, so the test fails if the first, longer wait is the one that
  // holds.
  EXPECT_LT(SecondsBetween(starts[0], starts[1]), 0.39);
  EXPECT_GE(SecondsBetween(starts[1], starts[2]), 0.19) << "the frame did not wait for the request";
  EXPECT_LT(SecondsBetween(starts[2], starts[3]), 1.0) << "a request in the frame cancels its wait";
}

TEST(WindowPacingTest, AWaitIsCountedFromTheFrameStartAndTheDurationSpansStartToStart) {
  WindowDesc desc = HiddenWindow();
  std::vector<SteadyClock::time_point> starts;
  std::vector<double> durations;
  desc.frame = [&](Window& window) {
    starts.push_back(SteadyClock::now());
    durations.push_back(window.FrameDuration());
    switch (starts.size()) {
      case 1:
        window.WaitForEvents(0.3);
        break;
      case 2:
        // A slow frame: most of its wait has passed by the time it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        // Counted from the frame's start, 0.1 seconds remain after the 0.4 of sleep and the next
        // frame comes at about 0.5. Counted from its end it would come at about 0.9, well past the
        // limit of 0.75 below.
        window.WaitForEvents(0.5);
        break;
      case 3:
        // A frame slower than its wait: the next one follows at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The 0.3 seconds of sleep already exceed this wait, so the next start is due at about 0.3
        // seconds.
        window.WaitForEvents(0.1);
        break;
      default:
        window.Quit();
    }
  };
  ASSERT_TRUE(RunWindow(desc).has_value());
  ASSERT_EQ(starts.size(), 4u);
  // A timer read at a frame's start comes due on time, not a frame's length late.
  EXPECT_GE(SecondsBetween(starts[1], starts[2]), 0.49);
  EXPECT_LT(SecondsBetween(starts[1], starts[2]), 0.75) << "the wait was counted from the frame's end";
  EXPECT_GE(SecondsBetween(starts[2], starts[3]), 0.29);
  EXPECT_LT(SecondsBetween(starts[2], starts[3]), 0.55) << "a wait already past still held the next frame";
  // Timers that grow with the duration see the wait just taken and the last frame's own
  // time, and no time twice.
  EXPECT_DOUBLE_EQ(durations[0], 1.0 / 60.0);
  EXPECT_GE(durations[1], 0.29) << "the wait before this frame is missing";
  EXPECT_GE(durations[2], 0.49) << "the last frame's work and the wait after it are missing";
  // Begins at 1 because each duration is held against the gap before its frame. Counting the slow
  // frame's 0.4 seconds on top of the 0.5 between starts would give 0.9 and fail.
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_LE(durations[i], SecondsBetween(starts[i - 1], starts[i]) + 0.05) << "frame " << i;
  }
}

}  // namespace
