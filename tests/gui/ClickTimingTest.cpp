// Double-clicks counted by the presses' arrival times: slow frames do not split a quick
// double-click, fast frames do not join two slow clicks, and presses without a time keep
// ImGui's frame-clock count.
#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "gui/support/GuiHarness.h"

namespace {

using gui_test::GuiHarness;
using platform::EventType;

/// A GUI with nothing drawn that records, per frame, the left button's click count.
struct ClickRig {
  GuiHarness harness{gui_test::PanelOnly()};
  std::vector<int> counts;  ///< one entry per frame in which a click was handled
  ClickRig() {
    harness.extra = [this] {
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        counts.push_back(ImGui::GetIO().MouseClickedCount[ImGuiMouseButton_Left]);
      }
    };
    (void)harness.Event(gui_test::MouseEvent(EventType::MouseMove, 50, 50));
    harness.Frame();
  }
  void Press(double time, float x = 50) {
    for (const EventType type : {EventType::MouseDown, EventType::MouseUp}) {
      platform::WindowEvent event = gui_test::MouseEvent(type, x, 50);
      event.time = time;
      (void)harness.Event(event);
    }
  }
  /// Frames of `seconds` each until ImGui has handled every queued press.
  void Frames(double seconds, int count = 6) {
    for (int i = 0; i < count; ++i) harness.Frame({}, seconds);
  }
};

TEST(GuiClickTiming, RepeatedClicksCountByArrivalTimeWhateverTheFrameRate) {
  struct Row {
    const char* name;
    std::vector<double> times;  ///< arrival of each click, all queued before one run of frames
    double frameSeconds;
    std::vector<int> counts;
  };
  const std::vector<Row> rows{
      // ImGui handles one press per frame: on its clock these are 0.8 s apart.
      {"quick double-click in slow frames", {100.0, 100.08}, 0.4, {1, 2}},
      {"quick triple-click in slow frames", {100.0, 100.08, 100.16}, 0.4, {1, 2, 3}},
      // On its clock these are 1/30 s apart.
      {"two slow clicks in fast frames", {100.0, 100.6}, 1.0 / 60.0, {1, 1}},
      {"a slow click after a double-click", {100.0, 100.1, 100.9}, 1.0 / 60.0, {1, 2, 1}},
      // No arrival times: ImGui's own count stands.
      {"untimed presses in fast frames", {0.0, 0.0}, 1.0 / 60.0, {1, 2}},
      {"untimed presses in slow frames", {0.0, 0.0}, 0.4, {1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClickRig rig;
    for (const double time : row.times) rig.Press(time);
    rig.Frames(row.frameSeconds, 2 * static_cast<int>(row.times.size()) + 2);
    EXPECT_EQ(rig.counts, row.counts);
  }
}

TEST(GuiClickTiming, AQuickSecondClickAwayFromTheFirstIsASingleClick) {
  ClickRig rig;
  rig.Press(100.0, 50);
  rig.Press(100.08, 90);
  rig.Frames(0.4);
  EXPECT_EQ(rig.counts, (std::vector<int>{1, 1}));
}

TEST(GuiClickTiming, PressesInSeparateRunsOfFramesPairAcrossThem) {
  // The second press arrives after ImGui handled the first, and a repeated press while the
  // button is down (which ImGui drops) leaves the pairing alone.
  ClickRig rig;
  rig.Press(100.0);
  rig.Frames(0.4, 3);
  platform::WindowEvent down = gui_test::MouseEvent(EventType::MouseDown, 50, 50);
  down.time = 100.1;
  (void)rig.harness.Event(down);
  down.time = 100.15;
  (void)rig.harness.Event(down);  // dropped: already down
  (void)rig.harness.Event(gui_test::MouseEvent(EventType::MouseUp, 50, 50));
  rig.Frames(0.4, 3);
  rig.Press(100.25);
  rig.Frames(0.4);
  EXPECT_EQ(rig.counts, (std::vector<int>{1, 2, 3}));
}

}  // namespace
