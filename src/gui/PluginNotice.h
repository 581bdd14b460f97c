// The plugin host's latest notice, shown for four seconds in a small box at the bottom centre
// of the 3D view, over everything, fading out in its last half second.
#pragma once

#include <cstdint>
#include <optional>

#include <imgui.h>

#include "application/PresentationState.h"

namespace gui {

/// Where and how a notice was drawn.
struct PluginNoticeBox {
  ImVec2 min;
  ImVec2 max;
  float wrapWidth = 0.0f;
  float opacity = 0.0f;
};

class PluginNotice {
 public:
  static constexpr double kShownSeconds = 4.0;
  static constexpr float kMaxWrapWidth = 560.0f;
  static constexpr float kSideMargin = 48.0f;
  static constexpr float kPaddingX = 18.0f;
  static constexpr float kPaddingY = 12.0f;
  static constexpr float kGapBelow = 24.0f;

  /// Inside a frame, with the view's rectangle in screen coordinates. A change of the state's
  /// notice count shows its notice for four seconds from now; the box drawn, if any.
  std::optional<PluginNoticeBox> Draw(const application::PresentationState& state, float left, float top,
                                      float right, float bottom);

 private:
  std::uint64_t lastCount_ = 0;
  double shownAt_ = 0.0;
};

}  // namespace gui
