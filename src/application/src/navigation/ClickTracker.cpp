/*
 * Counts repeated clicks on one element and tells a click from a drag. Observe follows the input
 * events and forgets the sequence when something interrupts it, while Count is given each click
 * and returns its number in the sequence. Both work on the tracker passed in, so clearing
 * lastElement in Observe is what makes the next Count start afresh.
 */
#include "application/ClickTracker.h"

#include <cmath>

namespace application {
namespace {

using Kind = ViewportInputKind;

float Distance(cgmath::Point2<float> a, cgmath::Point2<float> b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

bool IsLeftDown(const ViewportInput& input) {
  return input.kind == Kind::MouseDown && input.button == ViewportButton::Left;
}

/// A move of the pressed button beyond the slop: the sequence and the press are forgotten.
bool DragBreaks(ClickTracker& t, const ViewportInput& input, cgmath::Point2<float> position) {
  // A move of exactly the slop still belongs to a click. Clearing the press below makes one drag
  // report true only once.
  if (input.kind != Kind::MouseMove || !t.pressed || Distance(t.pressPoint, position) <= kClickSlop) return false;
  t.leftDown = false;
  t.count = 0;
  t.lastElement.reset();
  t.pressed = false;
  return true;
}

}  // namespace

bool ClickTracker::Observe(ClickTracker& t, const ViewportInput& input, GuiCapture capture,
                           cgmath::Point2<float> position) {
  // Set for any left press, but cleared again below if the press is captured or modified.
  if (IsLeftDown(input)) t.leftDown = true;
  const bool captured = capture.mouse || capture.keyboard;
  const bool modified = (input.modifiers & 0xFu) != 0;
  const bool breaking = input.kind == Kind::MouseLeave || input.kind == Kind::MouseScroll ||
                        input.kind == Kind::FocusLost || (input.kind == Kind::MouseDown && !IsLeftDown(input));
  // On this path lastElement is kept, so plain presses, releases and small moves do not end a
  // sequence.
  if (!captured && !modified && !breaking) {
    if (IsLeftDown(input)) {
      t.pressed = true;
      t.pressPoint = position;
      return false;
    }
    if (input.kind == Kind::MouseUp) {
      t.pressed = false;
      return false;
    }
    return DragBreaks(t, input, position);
  }
  // Captured, modified, or an event that breaks a sequence.
  t.lastElement.reset();
  // The count itself is left alone: without lastElement the next Count cannot repeat and sets it
  // anew.
  t.leftDown = false;
  if (captured) {
    t.pressed = false;
    return true;
  }
  switch (input.kind) {
    case Kind::MouseLeave:
    case Kind::FocusLost:
      t.pressed = false;
      return true;
    case Kind::MouseDown:
      // A left press with a modifier ends the sequence but is still remembered, so that a drag
      // from it is noticed.
      if (IsLeftDown(input)) {
        t.pressed = true;
        t.pressPoint = position;
      }
      return false;
    case Kind::MouseUp:
      t.pressed = false;
      return false;
    default:
      // Scrolling also arrives here and gives false, since only a move can break as a drag.
      return DragBreaks(t, input, position);
  }
}

void ClickTracker::Reset(ClickTracker& t) {
  t.leftDown = false;
  t.count = 0;
  t.lastElement.reset();
  t.pressed = false;
}

// A click repeats if it hits the same element, in time and within the slop of the previous click,
// not of the first. Three such clicks return 1, 2, 3. A click on nothing returns 0 and the next
// one on an element 1. A time that runs backwards starts over.
std::uint32_t ClickTracker::Count(ClickTracker& t, const std::optional<model::DrawingElement>& element,
                                  cgmath::Point2<float> point, std::int64_t timeNs) {
  const bool repeats = element && t.lastElement && *element == *t.lastElement && timeNs >= t.lastTimeNs &&
                       timeNs - t.lastTimeNs <= kRepeatClickNs && Distance(t.lastPoint, point) <= kClickSlop;
  if (repeats) {
    ++t.count;
  } else {
    t.count = element ? 1u : 0u;
  }
  t.lastElement = element;
  t.lastPoint = point;
  t.lastTimeNs = timeNs;
  return t.count;
}

}  // namespace application
