// An idle window draws no frames, yet answers at once: the first input after a rest is drawn
// without any other input, and a tooltip due after the pointer rests, or the caret of the
// text field being typed into, still shows and blinks with no input at all. Screens are read
// with xwd, which does not wake the application as the harness's questions do.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/support/BoxProject.h"
#include "app/support/ScreenArea.h"
#include "app/support/ScreenPixels.h"
#include "app/support/WindowActions.h"
#include "app/support/WindowHarness.h"
#include "model/Camera.h"
#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kConsoleEntry = "\xEE\x80\x85  Script Console";

/// A rectangle of the screen: x0, y0, x1, y1.
using Area = std::array<int, 4>;

class IdleWindowTest : public ::testing::Test {
 protected:
  void Start() {
    const fs::path project = scratch_.path() / "box.plen";
    app_testing::WriteProjectAt(project, app_testing::BoxModel({0, 0, 0}, {2, 2, 2}, {0.8, 0.8, 0.8, 1}),
                                model::Camera({1, -7, 6}, {1, 1, 0.5}, {0, 0, 1}, true, 40.0));
    channel_ = scratch_.path() / "channel";
    fs::create_directories(channel_);
    app_ = std::make_unique<app_testing::WindowHarness>(PLENORA_WINDOW_HARNESS, channel_, project,
                                                        app_testing::ScratchEnvironment(scratch_.path()));
    ASSERT_TRUE(app_->WaitReady()) << app_testing::ReadFile(channel_ / "stderr.txt");
    const std::optional<std::array<int, 2>> top = app_->ScreenOf(1, 1, 2);
    const std::optional<std::array<int, 2>> ground = app_->ScreenOf(1, -3, 0);
    ASSERT_TRUE(top && ground);
    top_ = *top;
    ground_ = *ground;
  }
  void TearDown() override {
    if (app_) (void)app_->Ask("quit");
  }

  /// The frame a sync was answered in.
  std::optional<long> SyncFrame() {
    const std::string answer = app_->Ask("sync").value_or("");
    if (answer.rfind("frame ", 0) != 0) return std::nullopt;
    return std::stol(answer.substr(6));
  }
  /// The screen now, without asking the application anything.
  std::optional<app_testing::GrabImage> Screen() {
    const fs::path path = scratch_.path() / "screen.ppm";
    const std::string command = "xwd -root -silent | xwdtopnm > '" + path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return app_testing::ReadGrab(path);
  }
  /// Pixels of the area that differ from `before` by more than a trace.
  static int Changed(const app_testing::GrabImage& before, const app_testing::GrabImage& after, const Area& area) {
    int count = 0;
    for (int y = std::max(area[1], 0); y < std::min(area[3], before.height); ++y) {
      for (int x = std::max(area[0], 0); x < std::min(area[2], before.width); ++x) {
        count += app_testing::Distance(before.At(x, y), after.At(x, y)) > 24 ? 1 : 0;
      }
    }
    return count;
  }
  /// Two 0xRRGGBB pixels that differ by more than a trace in some channel.
  static bool Distinct(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > 24 || d < -24) return true;
    }
    return false;
  }
  /// Grabs the screen until the area differs from `before` in at least `pixels` pixels or
  /// `limit` has passed; the time it took, or none.
  std::optional<double> WaitForChange(const app_testing::GrabImage& before, const Area& area, int pixels,
                                      std::chrono::milliseconds limit) {
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < limit) {
      const std::optional<app_testing::GrabImage> now = Screen();
      if (now && Changed(before, *now, area) >= pixels) {
        return std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    return std::nullopt;
  }
  /// Rests the pointer over empty ground (`step` pixels below its point, as a move to where
  /// the pointer already is waits for a motion that never comes) and lets the window go idle.
  void Rest(int step = 0) {
    ASSERT_TRUE(app_->MoveTo(ground_[0], ground_[1] + step));
    ASSERT_TRUE(app_->Sync());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }

  /// Opens the script console and clicks its field, which takes the keys; rests the pointer
  /// away from the field and notes the field's area.
  void TypeIntoTheConsole() {
    ASSERT_TRUE(app_testing::ClickMenuPath(*app_, {"Scripting", kConsoleEntry}));
    ASSERT_TRUE(app_->WaitForItem("##Input"));
    ASSERT_TRUE(app_->ClickItem("##Input"));
    ASSERT_TRUE(app_->Sync());
    ASSERT_NE(app_->Ask("activefield").value_or("none"), "none") << "the console's field did not take the keys";
    const std::optional<std::array<double, 4>> field = app_->ItemRect("##Input");
    ASSERT_TRUE(field);
    ASSERT_TRUE(app_->MoveTo(ground_[0], ground_[1]));
    ASSERT_TRUE(app_->Sync());
    field_ = {static_cast<int>((*field)[0]), static_cast<int>((*field)[1]), static_cast<int>((*field)[0] + (*field)[2]),
              static_cast<int>((*field)[1] + (*field)[3])};
  }
  /// With no input at all, only the caret changes in the field, again and again. ImGui's caret
  /// shows for 0.8 s of every 1.2 s; each change is given many periods, since a caret that
  /// stopped never changes and a starved machine (the whole suite under a sanitizer, the
  /// built-in plugins starting beside it) can hold frames back for seconds. A failure says
  /// what held the field.
  void WatchTheCaret() {
    const Area& area = field_;
    // The field's area is read straight from the server every few milliseconds: whole-screen
    // grabs on a loaded machine can take as long as the caret's phases and keep landing in one.
    std::optional<std::vector<std::uint32_t>> shown = app_testing::ReadScreenArea(area[0], area[1], area[2], area[3]);
    ASSERT_TRUE(shown);
    for (int change = 0; change < 3; ++change) {
      SCOPED_TRACE(change);
      const std::vector<std::uint32_t> before = *shown;
      bool changed = false;
      for (const Clock::time_point start = Clock::now();
           !changed && Clock::now() - start < std::chrono::milliseconds(30000);) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        shown = app_testing::ReadScreenArea(area[0], area[1], area[2], area[3]);
        ASSERT_TRUE(shown && shown->size() == before.size());
        int differing = 0;
        for (std::size_t i = 0; i < before.size(); ++i) differing += Distinct(before[i], (*shown)[i]) ? 1 : 0;
        changed = differing >= 4;
      }
      ASSERT_TRUE(changed) << "the caret stopped blinking; field " << app_->Ask("activefield").value_or("?")
                           << ", message " << app_->Ask("message").value_or("?") << ", plugins "
                           << app_->Ask("plugins").value_or("?");
    }
  }

  testing_support::ScratchFolder scratch_{"idle-window"};
  fs::path channel_;
  std::unique_ptr<app_testing::WindowHarness> app_;
  std::array<int, 2> top_{};
  std::array<int, 2> ground_{};
  Area field_{};
};

TEST_F(IdleWindowTest, AnIdleWindowDrawsNoFramesAndDrawsTheNextClickAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Rest());
  // Three seconds without input: only the frames the two syncs ask for themselves.
  const std::optional<long> first = SyncFrame();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::optional<long> second = SyncFrame();
  ASSERT_TRUE(first && second);
  EXPECT_LE(*second - *first, 10) << "the window kept drawing while nothing happened";

  // After a rest, one click on the face selects it, and the selection shows with no other
  // input and no question to the application.
  ASSERT_NO_FATAL_FAILURE(Rest(10));
  const std::optional<app_testing::GrabImage> before = Screen();
  ASSERT_TRUE(before);
  ASSERT_TRUE(app_->MoveTo(top_[0], top_[1]));
  ASSERT_TRUE(app_->Burst("click 1"));
  const Area face{top_[0] - 12, top_[1] - 6, top_[0] + 12, top_[1] + 6};
  const std::optional<double> drawn = WaitForChange(*before, face, 20, std::chrono::milliseconds(3000));
  EXPECT_TRUE(drawn) << "the click after a rest was not drawn until the application was asked";
  EXPECT_NE(app_->Ask("selection").value_or("").find("face"), std::string::npos);
}

TEST_F(IdleWindowTest, ATooltipShowsWhileThePointerRestsOnAToolButton) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::vector<std::array<double, 4>> buttons = app_->ItemRects("##tool");
  ASSERT_FALSE(buttons.empty());
  const std::array<double, 4> button = buttons.front();
  const int x = static_cast<int>(button[0] + button[2] / 2);
  const int y = static_cast<int>(button[1] + button[3] / 2);
  // The pointer rests on the empty end of the menu bar, long enough for ImGui to forget any
  // hover delay it had counted (its clear time is 0.25 s), so the tooltip has to wait for its
  // own delay.
  ASSERT_TRUE(app_->MoveTo(900, 10));
  ASSERT_TRUE(app_->Sync());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_TRUE(app_->Sync());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const std::optional<app_testing::GrabImage> before = Screen();
  ASSERT_TRUE(before);
  // The tooltip opens below and right of the pointer once it has rested for the hover delay;
  // nothing else in that area changes.
  ASSERT_TRUE(app_->MoveTo(x, y));
  const int below = static_cast<int>(button[1] + button[3]) + 3;
  const Area tip{x + 16, below, x + 120, below + 14};
  EXPECT_TRUE(WaitForChange(*before, tip, 40, std::chrono::milliseconds(3000)))
      << "no tooltip showed while the pointer rested on the button";
}

TEST_F(IdleWindowTest, TheCaretOfTheFieldBeingTypedIntoKeepsBlinking) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(TypeIntoTheConsole());
  ASSERT_NO_FATAL_FAILURE(WatchTheCaret());
}

TEST_F(IdleWindowTest, TheCaretKeepsBlinkingWhenEveryFrameIsSlow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(TypeIntoTheConsole());
  // Frames that each take longer than the caret's hidden phase, as on a starved machine: a
  // wait for the next blink that started only when the frame ended would land every frame in
  // the shown phase.
  ASSERT_EQ(app_->Ask("slowframes", "800").value_or(""), "ok");
  ASSERT_TRUE(app_->Sync());
  ASSERT_NO_FATAL_FAILURE(WatchTheCaret());
}

}  // namespace
