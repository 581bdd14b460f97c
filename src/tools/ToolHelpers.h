// Helpers the interactive tools share: the Shift and arrow-key inference locks and their
// labels, the handled result carrying the input point, the rounding of computed points, the
// test of an input point's kinds, and the click-or-drag test.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "cgmath/Point3.h"
#include "tools/Tool.h"
#include "tools/ToolId.h"
#include "viewport/InputPoint.h"
#include "viewport/View.h"

namespace tools {

/// 0 not handled, 1 handled (Shift), 2 handled, re-solve the point at the last pointer position.
[[nodiscard]] std::uint32_t HandleInferenceLockKey(bool& shiftLock, viewport::View& view, ToolKey key,
                                                   const viewport::InputPoint& current);
/// Releasing Shift ends a lock that Shift made; true when it did.
[[nodiscard]] bool HandleInferenceLockKeyUp(bool& shiftLock, viewport::View& view, ToolKey key);
/// Left green, right red, up blue; none for any other key.
[[nodiscard]] viewport::InferenceLock ArrowKeyAxisLock(ToolKey key);
/// Left 1, right 0, up 2; -1 for any other key.
[[nodiscard]] int ArrowKeyAxisIndex(ToolKey key);
/// "Red lock" ... "Perpendicular lock"; empty for none and unknown values.
[[nodiscard]] std::string_view AxisLockLabel(viewport::InferenceLock lock);
/// Handled, no change set, with the report of a valid point.
[[nodiscard]] ToolAnswer ResultWithInputPoint(const viewport::InputPoint& point);
/// Each coordinate within 1e-12 of a multiple of 1e-9 becomes that multiple.
[[nodiscard]] cgmath::Point3<double> RoundPoint(const cgmath::Point3<double>& p);
/// Some inference of the point is a point kind, an edge or a guide line (not a face or a
/// relation to another point).
[[nodiscard]] bool InputPointHasKind(const viewport::InputPoint& point);
/// The report {kinds as u32, position} of a valid point; none otherwise.
[[nodiscard]] std::optional<InputPointReport> ReportOf(const viewport::InputPoint& point);
/// Press and release more than 4 px apart (Euclidean, screen units): the release is a drag.
[[nodiscard]] bool IsDrag(cgmath::Point2<float> press, cgmath::Point2<float> release);

}  // namespace tools
