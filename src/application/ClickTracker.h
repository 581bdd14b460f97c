// Click tracking in the viewport: a click told from a drag, and repeated clicks on one element
// counted within half a second and 4 view units.
#pragma once

#include <cstdint>
#include <optional>

#include "application/InputRouting.h"
#include "application/ViewportInput.h"
#include "cgmath/Point3.h"
#include "model/Entity.h"

namespace application {

/// Two clicks count as one sequence when at most this far apart in time (nanoseconds) ...
inline constexpr std::int64_t kRepeatClickNs = 500'000'000;
/// ... and in view units; a press that moves further before its release is a drag.
inline constexpr float kClickSlop = 4.0f;

/// One per session, beside its context navigation. Everything starts zero, false or empty.
struct ClickTracker {
  /// A left press without modifiers and without interface capture was seen and not cancelled.
  bool leftDown = false;
  /// Clicks counted on the same element.
  std::uint32_t count = 0;
  std::optional<model::DrawingElement> lastElement;
  cgmath::Point2<float> pressPoint{};  ///< view units
  /// The left button is down; a move beyond the slop is a drag.
  bool pressed = false;
  cgmath::Point2<float> lastPoint{};
  std::int64_t lastTimeNs = 0;

  /// Feeds one input record (position in view units); true when the click sequence broke.
  static bool Observe(ClickTracker& tracker, const ViewportInput& input, GuiCapture capture,
                      cgmath::Point2<float> position);
  /// Forgets the sequence and the press; the last point and time stay.
  static void Reset(ClickTracker& tracker);
  /// Counts a click on `element` (or on nothing) at `point` and `timeNs`; the new count.
  static std::uint32_t Count(ClickTracker& tracker, const std::optional<model::DrawingElement>& element,
                             cgmath::Point2<float> point, std::int64_t timeNs);
};

}  // namespace application
