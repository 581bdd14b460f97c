// Double-clicks counted by when the presses arrived rather than by frame time.
#pragma once

#include <array>
#include <deque>

#include <imgui.h>

namespace gui {

/// ImGui counts repeated clicks by its frame clock, and it spreads presses that arrive
/// within one frame over the next frames. When frames are slow, a quick double-click then
/// spans more than the double-click time and counts as two single clicks. This class keeps
/// each queued press's arrival time and, after `ImGui::NewFrame`, recounts the click that
/// frame handled from those times. Presses without a time keep ImGui's own count.
class ClickTiming {
 public:
  /// After a press of `button` was offered to ImGui: records `time` (seconds, steady clock;
  /// 0 when unknown) when ImGui queued the press.
  void Offered(int button, double time, int queuedBefore);
  /// After `ImGui::NewFrame`: corrects the click count of each button pressed this frame.
  void Recount();

 private:
  struct Button {
    std::deque<double> queued;  ///< arrival times of presses ImGui has queued, oldest first
    double lastClick = 0.0;     ///< arrival time of the last counted click; 0 when unknown
    ImVec2 lastPosition{};
    int lastCount = 0;
  };
  std::array<Button, ImGuiMouseButton_COUNT> buttons_{};
};

}  // namespace gui
